#include "services/entryfile.h"

#include "core/atomicfile.h"
#include "core/tinifiles.h"
#include "services/last50index.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcEntryFile, "tester.last50")

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

QByteArrayView trimmed(QByteArrayView line)
{
    while (!line.isEmpty() && isBlank(line.front()))
        line = line.sliced(1);
    while (!line.isEmpty() && isBlank(line.back()))
        line.chop(1);
    return line;
}

// The stored value less its end, so that name=value fits on one line of the
// ini at any of the fifty places; an escape is not cut in two.
void cutToFit(QByteArray* value, qsizetype longest)
{
    value->truncate(longest);
    const qsizetype size = value->size();
    for (qsizetype i = std::max<qsizetype>(0, size - 5); i < size; ++i) {
        if (value->at(i) != '%')
            continue;
        const qsizetype length = i + 1 < size && value->at(i + 1) == 'u' ? 6 : 3;
        if (i + length > size) {
            value->truncate(i);
            break;
        }
    }
}

// A key as found, before it is given to its entry.
struct FoundKey
{
    int position;
    QByteArray name;
    QByteArray value;
    // 0: in its entry's section; 1: in a second section of its entry;
    // 2: anywhere else. A lower rank wins, then the earlier line.
    int rank;
};

} // namespace

int TEntryFile::position(QByteArrayView name, QLatin1String stem)
{
    const qsizetype digits = name.size() - stem.size();
    if (digits < 1 || digits > 2 || name.first(stem.size()) != QByteArrayView(stem.data(), stem.size()))
        return 0;
    int position = 0;
    for (qsizetype i = stem.size(); i < name.size(); ++i) {
        const char c = name.at(i);
        if (c < '0' || c > '9')
            return 0;
        position = position * 10 + (c - '0');
    }
    return name.at(stem.size()) == '0' ? 0 : position;
}

QByteArray TEntryFile::value(const Keys& keys, const char* name, bool* found)
{
    for (const auto& pair : keys) {
        if (pair.first == name) {
            if (found)
                *found = true;
            return pair.second;
        }
    }
    if (found)
        *found = false;
    return QByteArray();
}

TEntryFile::Content TEntryFile::read(const QString& path, QLatin1String stem, const WholeLastLine& whole)
{
    if (!QFile::exists(path))
        return Content();
    QFile file(path);
    QByteArray text;
    if (file.open(QIODevice::ReadOnly)) {
        // The rights of the very file read (through a link, the target's).
        struct stat st;
        const int copyMode = ::fstat(file.handle(), &st) == 0 ? copyModeOf(st.st_mode, st.st_uid, st.st_gid) : 0600;
        text = file.readAll();
        if (file.error() == QFileDevice::NoError) {
            Content content = parse(text, stem, whole);
            content.copyMode = copyMode;
            return content;
        }
    }
    Content content;
    content.damaged = true;
    content.unreadable = true;
    content.faults << QStringLiteral("it cannot be read");
    return content;
}

TEntryFile::Content TEntryFile::parse(const QByteArray& text, QLatin1String stem, const WholeLastLine& whole)
{
    Content content;
    content.text = text;
    auto fault = [&content](const char* what) {
        content.damaged = true;
        const QString text = QString::fromLatin1(what);
        if (!content.faults.contains(text))
            content.faults << text;
    };
    QList<FoundKey> found;
    int section = 0; // the entry whose section is open; 0 for none
    bool secondCopy = false;
    QVector<bool> seen(kEntries + 1, false);
    qsizetype from = 0;
    while (from < text.size()) {
        // A line ends at a line feed, a carriage return and line feed, or a
        // carriage return alone. The writers never put the last: a file
        // that holds one was changed by something else, and the next write
        // would not give it back, but the lines it parts are each read.
        qsizetype end = from;
        while (end < text.size() && text.at(end) != '\n' && text.at(end) != '\r')
            ++end;
        // The writers end every line: one without its break was cut.
        const bool cut = end == text.size();
        qsizetype next = end + 1;
        if (!cut && text.at(end) == '\r') {
            if (end + 1 < text.size() && text.at(end + 1) == '\n')
                ++next;
            else
                fault("a line ends with a carriage return alone");
        }
        const QByteArrayView line = QByteArrayView(text).sliced(from, end - from);
        from = next;
        // What a power cut leaves: whatever stands before the zeros may
        // be cut, so the line is not trusted.
        if (line.contains('\0')) {
            fault("a line holds zero bytes");
            continue;
        }
        const QByteArrayView bare = trimmed(line);
        if (bare.isEmpty())
            continue;
        if (cut)
            fault("its last line has no line break");
        if (bare.front() == ';' || bare.front() == '#')
            continue;
        if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']'
            && std::none_of(bare.begin(), bare.end(), [](char c) { return isBlank(c); })) {
            const QByteArray name = bare.sliced(1, bare.size() - 2).toByteArray().toLower();
            const int at = position(name, stem);
            if (at < 1 || at > kEntries) {
                fault("a section is no entry");
                section = 0;
                continue;
            }
            secondCopy = seen.at(at);
            if (secondCopy)
                fault("an entry has two sections");
            seen[at] = true;
            section = at;
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        const QByteArray name = eq > 0 ? line.first(eq).toByteArray().toLower() : QByteArray();
        const qsizetype underscore = name.indexOf('_');
        const int at = underscore > 0 ? position(QByteArrayView(name).first(underscore), stem) : 0;
        const QByteArray key = at > 0 ? name.mid(underscore + 1) : QByteArray();
        // It must fit on one line under the longest name of its key.
        const qsizetype longest = kLongestLine - (stem.size() + 3 + key.size()) - 1;
        // Bytes over a section line, a key of no entry, or a name the ini
        // could not write again.
        if (at < 1 || at > kEntries || key.isEmpty() || longest < 1 || TIniFiles::sectionOfLine(name)) {
            fault("a line is no key of an entry");
            continue;
        }
        QByteArray value = line.sliced(eq + 1).toByteArray();
        if (cut && !(whole && whole(at, key, value)))
            continue;
        // The ini keeps no empty value.
        if (value.isEmpty())
            continue;
        // A value the ini would read as a section line is escaped, so it is
        // written back and reads as the bytes written.
        if (TIniFiles::sectionOfLine(name + '=' + value))
            value = TLast50Index::storedText(QString::fromLatin1(value));
        if (value.size() > longest) {
            fault("a line is longer than the ini files read");
            cutToFit(&value, longest);
        }
        const int rank = at == section ? (secondCopy ? 1 : 0) : 2;
        if (rank == 2)
            fault("a key stands outside its entry's section");
        found.append({at, key, value, rank});
    }
    for (int rank = 0; rank <= 2; ++rank) {
        for (const FoundKey& key : std::as_const(found)) {
            if (key.rank != rank)
                continue;
            Keys& keys = content.entries[key.position - 1];
            bool known = false;
            const QByteArray had = value(keys, key.name.constData(), &known);
            if (!known)
                keys.append({key.name, key.value});
            else if (had != key.value)
                fault("a key has two values");
        }
    }
    return content;
}

int TEntryFile::copyModeOf(unsigned mode, unsigned owner, unsigned group)
{
    const bool sameGroup = group == unsigned(::getegid());
    unsigned copy = mode & 0666;
    // The copy's owner is this process: of another's file it had only what
    // the file's group or everyone was given.
    if (owner != unsigned(::geteuid())) {
        const unsigned ours = sameGroup ? (mode >> 3) & 06 : mode & 06;
        copy = (copy & ~0600u) | (ours << 6);
    }
    // The copy's group is this process's: what the file gave its own group
    // goes to no other.
    if (!sameGroup)
        copy &= ~0060u;
    return int(copy);
}

QString TEntryFile::keepAside(const QString& path, const QByteArray* content, int copyMode)
{
    const QFileInfo info(path);
    const QString stem = path + QStringLiteral(".damaged-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString aside = stem;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = stem + QLatin1Char('-') + QString::number(n);
    // What was read is copied, and the file stays in place until its new
    // content replaces it; a file that could not be read is moved aside as
    // it is.
    QString error;
    bool kept = false;
    if (content) {
        if (copyMode < 0) {
            struct stat st;
            copyMode = ::stat(QFile::encodeName(path).constData(), &st) == 0
                           ? copyModeOf(st.st_mode, st.st_uid, st.st_gid)
                           : 0600;
        }
        TAtomicFile copy(aside);
        copy.setPermissions(copyMode);
        kept = copy.open() && copy.write(*content) && copy.commit();
        error = copy.errorString();
    } else {
        kept = info.isFile() && QFile::rename(path, aside);
    }
    if (!kept) {
        qCWarning(lcEntryFile) << "the damaged file" << path << "cannot be kept aside as" << aside << error
                               << "; it is not written again";
        return QString();
    }
    qCWarning(lcEntryFile) << "the damaged file" << path << "is kept as" << aside;
    return aside;
}
