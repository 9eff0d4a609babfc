#pragma once
// The reader of the files of numbered entries: the last-fifty report
// indexes (sections "diagnosi1" to "diagnosi50") and the vehicle history
// ("auto1" to "auto50"). Both are ini files whose keys carry their
// section's name ("diagnosi4_file=last50ad/r.htm"), written whole by their
// owners; this reads them line by line, so that damage anywhere costs only
// what it touched.
//
// A line is one of: blank, a comment (";" or "#" first), a section line
// ("[name]" alone on it) or a key line ("<stem><n>_<name>=value"). Each key
// goes to the entry its name gives, wherever it stands; normally that is
// the section it stands in.
//
// The file is damaged when the next write would not give back all it held,
// or when what was read cannot be trusted whole. Then the owner keeps the
// file aside before writing it again. Damage is:
// - a line holding a zero byte (left out: what a power cut leaves);
// - a carriage return that is not followed by a line feed: it ends its line
//   as a line feed would, so the keys on either side of it are each read;
// - a line that is none of the four kinds above (left out: bytes over a
//   section line, a key of no entry); the keys after it still go to the
//   entry their names give;
// - a key standing outside its entry's section (taken into its entry when
//   that has no such key from its own section);
// - a section other than the fifty entries ("diagnosi51", "diagnosi0", a
//   foreign name), which no entry takes, and a second section of one entry
//   (its keys fill only what the first lacks);
// - a key given twice in one entry with two values (the first counts);
// - a line longer than the ini files take (its value cut to fit, so the
//   entry can still be written);
// - a last line without its line break (the file was cut): it is read only
//   when the owner can tell it whole (a report or recording it names is on
//   the disk); otherwise it is left out.
//
// Values are kept as stored; a value the ini would not write back as it
// stands (an older writer's "[85KW]") is kept in
// the escaped form of TLast50Index::storedText, which reads back as the
// bytes written.

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1String>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class TEntryFile
{
public:
    static constexpr int kEntries = 50;
    // The longest line the ini files read whole, line break excluded.
    static constexpr qsizetype kLongestLine = 2047;

    // The keys of one entry: names after the section prefix, in lower
    // case, with their stored values, in file order.
    using Keys = QList<QPair<QByteArray, QByteArray>>;
    // Whether the last line of a cut file is whole: given its entry's
    // position, the key's name (lower case, without prefix) and its value.
    using WholeLastLine = std::function<bool(int position, const QByteArray& name, const QByteArray& value)>;

    struct Content
    {
        QVector<Keys> entries = QVector<Keys>(kEntries); // position 1 at index 0
        bool damaged = false;
        bool unreadable = false; // there, but it could not be read at all
        QByteArray text;         // the file as read
        QStringList faults;      // what made it damaged, for the log
        // The widest rights a copy of the file read may have (see
        // keepAside); -1 when the file was not read.
        int copyMode = -1;
    };

    // Reads path; a missing file is an empty one, not damaged. stem is the
    // sections' name in lower case ("diagnosi", "auto").
    static Content read(const QString& path, QLatin1String stem, const WholeLastLine& whole = WholeLastLine());
    static Content parse(const QByteArray& text, QLatin1String stem, const WholeLastLine& whole = WholeLastLine());

    // The place 1-99 a section or key prefix stem + n stands for (one or
    // two digits, no leading zero); 0 for any other name.
    static int position(QByteArrayView name, QLatin1String stem);
    // The value of a key of an entry; found tells whether it is there.
    static QByteArray value(const Keys& keys, const char* name, bool* found = nullptr);

    // Keeps a damaged file aside under its name + ".damaged-" + the date
    // and time ("-2", "-3", ... after it when that name is taken): content
    // is written there, or, when there is none (the file could not be read),
    // the file itself is moved there. The name it was kept under; empty
    // when it could not be kept.
    //
    // The copy holds what was read, which may be another's file (the index
    // a link to it): it never has wider rights than the file it copies.
    // copyMode is Content::copyMode of the read; -1 takes the rights of the
    // file path names now. A file moved aside keeps its own rights (a link
    // is moved as the link).
    static QString keepAside(const QString& path, const QByteArray* content, int copyMode = -1);
    // The widest rights a copy of a file of these rights, owner and group
    // may have, made by this process: the file's read and write rights, the
    // group's only when the copy's group (this process's) is the file's.
    static int copyModeOf(unsigned mode, unsigned owner, unsigned group);
};
