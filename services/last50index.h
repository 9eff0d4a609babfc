#pragma once
// The last-fifty report indexes: one ini file per kind of report, newest
// entry first, read by the report history and written by the service
// reports, the diagnosis and the road test.
//
// An entry is the section "Diagnosi<N>" (N from 1, the newest, to 50) with
// the keys Marca, Carburante, Modello, Versione, Data, Ora, Plant, File and,
// in the road-test index, Commento. The files use section-prefixed keys
// ("diagnosi1_marca"). A missing index is empty. Sections other than the
// fifty entries (a position beyond fifty, a foreign name) are no entries:
// the next save leaves them out, after keeping the file aside. The report
// history lists what this class reads, so the history shows what the next
// save keeps.
//
// A damaged index (a power cut can leave zero bytes in it, bytes can stand
// over a line, the file can be cut) is read as far as it can be
// (TEntryFile): every line the damage did not touch is read, and the keys
// of an entry whose section line it took still go to that entry. A
// damaged index, or one that holds what the next save would not write back
// (a section beyond the fifty, a second copy of an entry), is kept aside,
// under its name followed by ".damaged-" and the date and time
// ("last50road.dat.damaged-20261216-001206"), before the save writes it
// again; a save that cannot keep it aside writes nothing. A cut last line
// is read only when the report or recording it names is on the disk.
//
// A report's name that damage changed (bytes over its end, the name cut:
// it no longer ends in ".htm" and names nothing on the disk) makes the
// file damaged as well. The history shows it as the report it named where
// that is certain (one report of the folder alone, named by no entry,
// whose whole name the damaged one holds, or that it names but for the
// end of ".htm"); otherwise it stays as read and the history says the
// report is missing when its line is opened. Either way the entry keeps
// the name as read: a report it is shown as is not the entry's own, and
// nothing is deleted for it when the entry leaves.
//
// The vehicle database pads its texts to the width of their fields: Marca,
// Modello and Versione are stored and read without leading or trailing
// blanks, also those an older writer stored padded.
//
// Texts are stored so that the ini keeps them: "%", "[", "]" and control
// characters as "%XX", characters beyond Latin-1 as "%uXXXX"; any other
// text is stored as it is, so ordinary entries read the same everywhere.
//
// The index owns the reports it lists: a report whose listed entry drops
// out (past the fiftieth place) is deleted at the save, by the name the
// entry gave, once the new index and its folder are on the disk; so is a
// road test's recording (packed, or plain from an older save). A file no
// listed entry names is never deleted: a missing index names nothing, a
// damaged one only what could be read of it, and a section that is no
// entry (beyond the fifty, before the first) names nothing the history
// ever showed.
//
// A report (or a road test's recording) is filed in steps: its file, the
// index that lists it, the removal of the report the index dropped for it. A kill or a power cut can
// come between any two. So before the report is written its entry is noted
// beside the index ("last50diagnosi.dat.pending": written whole and
// synced), with the reports the index will drop when it takes it; once all
// is done the note goes. Every index opened (at the start, before each save)
// first completes a note it finds: a noted entry whose report is on the
// disk and that the index does not name yet is listed (as the kind's save
// lists it: the road test's shift keeps its free slots), the noted reports
// the index no longer names are removed (the rules above: reports of the
// kind's folder only), and the note goes. A report whose note is gone and
// that no entry names was written by someone else: it stays.
//
// An entry line that an older writer left with a bracketed word in its value
// ("diagnosi2_versione=1.9 JTD [85KW]") is read as the key it was written
// as, not as the section line the ini would take it for.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include "services/entryfile.h"

struct TLast50Entry
{
    QString strMarca;
    int iCarburante = -1;
    QString strModello;
    QString strVersione;
    QString strData;
    QString strOra;
    int iPlant = -1;       // -1: the entry records no system
    QString strFile;       // report path relative to the working folder, or a recording's name
    QString strCommento;   // road-test recordings only

    // The report history lists every entry that names a file: a diagnosis
    // started by its system number or as EOBD has no vehicle, and its
    // report is found all the same (by its system and its date). An entry
    // without a file is a free slot.
    bool isListed() const { return !strFile.isEmpty(); }
    // Whether the entry names a vehicle: a maker, a model or a version.
    bool hasVehicle() const { return !strMarca.isEmpty() || !strModello.isEmpty() || !strVersione.isEmpty(); }
};

class TLast50Index
{
public:
    // The kinds of the service reports are the print kinds of their reports.
    enum Kind {
        Diagnosis = 1, // last50diagnosi.dat, reports in last50ad/
        Service = 2,   // last50tagliandi.dat, reports in last50td/
        Check = 3,     // last50check.dat, reports in last50ck/
        RoadTest = 4,  // last50road.dat, recordings named alone
    };
    static constexpr int kEntries = 50;

    static QString fileName(Kind kind);
    // The report folder with its trailing "/"; empty for the road test.
    static QString reportFolder(Kind kind);
    // The index of a service function's report: 10 and 11 service, 12 and
    // 15 check, every other function diagnosis.
    static Kind kindOfFunction(int function);
    // "Diagnosi<position>".
    static QString sectionName(int position);

    // The index of a kind in a folder (the working folder when empty).
    explicit TLast50Index(Kind kind, const QString& folder = QString());
    TLast50Index(const TLast50Index&) = delete;
    TLast50Index& operator=(const TLast50Index&) = delete;

    QString path() const { return m_path; }
    Kind kind() const { return m_kind; }
    // The file existed but could not be read whole: what could be read is
    // in the entries, and the file is kept aside at the next save.
    bool wasDamaged() const { return m_damaged; }
    // Where a save kept the damaged file aside; empty while none did.
    QString keptAside() const { return m_keptAside; }

    // Position 1 to 50; a missing text reads as empty, a missing
    // Carburante or Plant as -1.
    TLast50Entry entry(int position) const;
    // The fifty positions, free slots included.
    QList<TLast50Entry> entries() const;
    // The entries the report history shows, newest first.
    QList<TLast50Entry> listedEntries() const;

    // A new report: every entry moves down one place with its own keys (the
    // fiftieth is dropped) and the new one becomes entry 1. Each entry keeps
    // exactly its own keys, so a Plant stays with the diagnosis entry that
    // recorded it and a report without one gets none.
    void addEntry(const TLast50Entry& newest);
    // A new road-test recording: nothing changes when the newest entry
    // names the same file (false); otherwise the new recording and the
    // entries up to the first one without a file become entries 1, 2, ...
    bool addRoadTest(const TLast50Entry& newest);

    // Keeps a damaged file aside, writes the index through a temporary file
    // renamed into place, syncs its folder, then deletes the reports of the
    // listed entries that left it since it was read or last saved
    // (droppedFiles).
    // False, and nothing deleted, when a text cannot be stored, a damaged
    // file cannot be kept aside, or the file cannot be written. A file
    // written whose folder could not be synced is saved (true), but nothing
    // is deleted and droppedFiles is empty: a power cut could still bring
    // back the index that names them.
    bool save();
    // The files the listed entries that left the index at the last save
    // named: the report paths, or the road test's recording names.
    QStringList droppedFiles() const { return m_dropped; }

    // ---- Filing a report -----------------------------------------------------
    // The note beside an index of a kind (in the working folder when empty).
    static QString pendingPath(Kind kind, const QString& folder = QString());
    // Notes entry (a report of the kind's folder or a recording, not
    // written yet) with the reports the index will drop for it (that the
    // road test's shift drops); an earlier note of the same file
    // is replaced, other notes stay (they are completed with it). False
    // when the note cannot be written: the report is then not written
    // either (nothing could list it once the folder takes files again).
    static bool notePending(Kind kind, const TLast50Entry& entry, const QString& folder = QString());
    // Lists the noted entries whose reports are on the disk and that the
    // index does not name yet, saves the index, removes the noted reports it
    // no longer names and the note. False when the index had to be written
    // and could not be: the note stays, so the next index opened tries
    // again. Also true when there is no note.
    bool completePending();
    // Files the report of entry, noted and written since: completes the
    // notes, then adds entry (addEntry, or addRoadTest for the road test)
    // when no entry names its file yet (its note could not be written) and
    // saves. True when the index names it.
    bool fileReport(const TLast50Entry& entry);
    // Whether an entry names file.
    bool names(const QString& file) const { return namedFiles().contains(file); }
    // Completes the notes of every kind of report in folder (the working
    // folder when empty): what the start of the tester does.
    static void completeFilings(const QString& folder = QString());
    // The steps of a filing, for the tests that stop one at each: a hook
    // called after the note is written, before the index is, after the
    // index is, and after the reports are removed. Null for none.
    enum class Step { Noted, IndexDue, IndexWritten, Removed };
    using StepHook = void (*)(Step step, const QString& index);
    static void setStepHook(StepHook hook);

    // The folder of the road test's recordings, relative to the working
    // folder; a recording is kept there packed (name + ".zip") or plain.
    static QString recordingFolder();

    // A text as stored in an index value, and back; readText(storedText(t))
    // gives t for every text.
    static QByteArray storedText(const QString& text);
    static QString readText(const QByteArray& stored);

private:
    // complete: a note found is completed first.
    TLast50Index(Kind kind, const QString& folder, bool complete);
    bool noteEntry(const TLast50Entry& entry);
    // A noted entry added as its kind adds a new one: prependKeys, or the
    // road test's shift.
    void insertNoted(const TEntryFile::Keys& noted);
    // The road test's shift (addRoadTest) of keys.
    void shiftInRecording(const TEntryFile::Keys& newest);
    // entry 1 becomes keys, every entry moving down one place.
    void prependKeys(const TEntryFile::Keys& keys);

    // The stored keys of one entry (names without the section prefix, in
    // lower case) with their values as bytes, in file order.
    using Keys = TEntryFile::Keys;

    void load();
    // Shows a report's name that damage changed (bytes over its end, the
    // name cut) as the report it certainly named; either way the file
    // counts as damaged. text: the file as read.
    void mendDamagedNames(const QByteArray& text);
    // Whether a copy kept aside of this index already holds a report name
    // stored so (the damage it shows was kept once).
    bool damagedNameKeptAside(const QByteArray& stored) const;
    // The reports of the kind's folder that no entry and no note names.
    QStringList unnamedReports() const;
    // Keeps the damaged file aside before it is written again.
    bool keepDamagedAside();
    static Keys keysOf(const TLast50Entry& entry);
    static QByteArray value(const Keys& keys, const char* name, bool* found = nullptr)
    {
        return TEntryFile::value(keys, name, found);
    }
    // The report path of an entry's file when it is one of this kind's
    // report folder (a plain name inside it); empty otherwise.
    QString ownedReport(const QString& file) const;
    // The files on the disk that an entry's file value owns and that may be
    // removed once no entry names it: a report of the kind's folder, or a
    // recording packed and plain. Clean paths; empty for anything else.
    QStringList ownedFiles(const QString& file) const;
    // Every file the entries name, each once.
    QStringList namedFiles() const;
    // The files of the entries the history lists, each once.
    QStringList listedFiles() const;
    // Whether the report or recording a file value names is on the disk.
    bool namedFileExists(const QString& file) const;
    // Deletes the reports (or recordings) of files that no entry names.
    void removeDroppedReports(const QStringList& files) const;
    // The note as read: its entries (oldest first) and the noted reports.
    struct Pending
    {
        QVector<Keys> entries;
        QStringList dropped;
    };
    Pending readPending() const;
    bool writePending(const Pending& pending) const;

    Kind m_kind;
    QString m_path;
    QVector<Keys> m_entries; // position 1 at index 0
    bool m_damaged = false;
    bool m_unreadable = false; // the file was there but could not be read at all
    QByteArray m_damagedText;  // what a damaged file held, as read
    int m_copyMode = -1;       // the widest rights of a copy of it
    QString m_keptAside;
    // What the listed entries named when the file was read or last written.
    QStringList m_savedFiles;
    QStringList m_dropped;
    // The last save synced its folder: what it dropped may be removed.
    bool m_synced = false;
    // Noted entries were added that no save has written yet.
    bool m_notedUnsaved = false;
    // Damaged report names read, and the reports they certainly named: how
    // entry() shows them; the entries keep the names as read.
    QHash<QString, QString> m_viewNames;
};
