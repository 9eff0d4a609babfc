#include "services/last50index.h"

#include "core/atomicfile.h"
#include "core/globals.h"
#include "core/tinifiles.h"
#include "services/entryfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <climits>

namespace {

Q_LOGGING_CATEGORY(lcLast50, "tester.last50")

// Names of the keys of an entry as stored after the section prefix.
const char kMarca[] = "marca";
const char kCarburante[] = "carburante";
const char kModello[] = "modello";
const char kVersione[] = "versione";
const char kData[] = "data";
const char kOra[] = "ora";
const char kPlant[] = "plant";
const char kFile[] = "file";
const char kCommento[] = "commento";

// The leading decimal number of a value, as the ini reader takes integers:
// 0 when the value begins with none.
int leadingNumber(const QByteArray& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == ' ' || text.at(i) == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == '-' || text.at(i) == '+')) {
        negative = text.at(i) == '-';
        ++i;
    }
    qint64 value = 0;
    bool digits = false;
    while (i < text.size() && text.at(i) >= '0' && text.at(i) <= '9') {
        digits = true;
        value = std::min<qint64>(value * 10 + (text.at(i) - '0'), qint64(1) << 31);
        ++i;
    }
    if (!digits)
        return 0;
    return int(std::clamp<qint64>(negative ? -value : value, INT_MIN, INT_MAX));
}

// The stem of the report indexes' section names.
const QLatin1String kIndexStem("diagnosi");

// The stems of the note of a filing: its entries and the reports dropped.
const QLatin1String kPendingStem("pending");
const QLatin1String kDroppedStem("dropped");

TLast50Index::StepHook stepHook = nullptr;

} // namespace

QString TLast50Index::fileName(Kind kind)
{
    switch (kind) {
    case Service:
        return QStringLiteral("last50tagliandi.dat");
    case Check:
        return QStringLiteral("last50check.dat");
    case RoadTest:
        return QStringLiteral("last50road.dat");
    case Diagnosis:
        break;
    }
    return QStringLiteral("last50diagnosi.dat");
}

QString TLast50Index::reportFolder(Kind kind)
{
    switch (kind) {
    case Service:
        return QStringLiteral("last50td/");
    case Check:
        return QStringLiteral("last50ck/");
    case RoadTest:
        return QString();
    case Diagnosis:
        break;
    }
    return QStringLiteral("last50ad/");
}

TLast50Index::Kind TLast50Index::kindOfFunction(int function)
{
    switch (function) {
    case 10:
    case 11:
        return Service;
    case 12:
    case 15:
        return Check;
    default:
        return Diagnosis;
    }
}

QString TLast50Index::sectionName(int position)
{
    return QStringLiteral("Diagnosi") + QString::number(position);
}

TLast50Index::TLast50Index(Kind kind, const QString& folder)
    : TLast50Index(kind, folder, true)
{
}

TLast50Index::TLast50Index(Kind kind, const QString& folder, bool complete)
    : m_kind(kind)
    , m_path(folder.isEmpty() ? fileName(kind) : QDir(folder).filePath(fileName(kind)))
    , m_entries(kEntries)
{
    load();
    // A filing cut short is completed before anyone reads or writes the
    // index.
    if (complete && QFileInfo::exists(pendingPath(kind, folder)))
        completePending();
}

void TLast50Index::load()
{
    // A cut last line is read only when the report or recording it names
    // is there: then it was cut after its name.
    const auto whole = [this](int, const QByteArray& key, const QByteArray& value) {
        return key == kFile && namedFileExists(readText(value));
    };
    TEntryFile::Content content = TEntryFile::read(m_path, kIndexStem, whole);
    m_entries = content.entries;
    m_copyMode = content.copyMode;
    if (content.damaged) {
        m_damaged = true;
        m_unreadable = content.unreadable;
        m_damagedText = content.text;
        qCWarning(lcLast50) << "the index" << m_path << "is damaged (" << content.faults.join(QStringLiteral("; "))
                            << "); what could be read of it is listed, and it is kept aside before it is written again";
    }
    if (m_kind != RoadTest)
        mendDamagedNames(content.text);
    m_savedFiles = listedFiles();
}

QStringList TLast50Index::unnamedReports() const
{
    const QString folder = reportFolder(m_kind);
    const QDir dir(QDir(QFileInfo(m_path).path()).filePath(folder));
    QStringList named = namedFiles();
    // A report noted for filing is named by its note.
    for (const Keys& noted : readPending().entries)
        named.append(readText(value(noted, kFile)));
    QStringList reports;
    // Hidden files are the copies of saves in progress, never reports.
    for (const QString& name : dir.entryList({QStringLiteral("*.htm")}, QDir::Files)) {
        const QString file = folder + name;
        if (!named.contains(file))
            reports.append(file);
    }
    return reports;
}

void TLast50Index::mendDamagedNames(const QByteArray& text)
{
    // A report's name always ends in ".htm". A name that does not, and
    // names nothing on the disk, was damaged in the file: bytes stood over
    // its end, or the file was cut in it. It is shown as the report it
    // named only where that is certain: the one report of the folder that
    // no entry names whose whole name the damaged one begins with (bytes
    // added), or whose name it is but for the end of ".htm" (cut there).
    // A name cut before (".../r5" beside a technician's "r5-notes.htm")
    // fits reports that are not the entry's. The entry keeps the name it
    // was read with: a report it is shown as is never its own, so nothing
    // is deleted for it when it leaves the index.
    const QString folder = reportFolder(m_kind);
    const QString extension = QStringLiteral(".htm");
    QStringList unnamed;
    bool looked = false;
    for (Keys& keys : m_entries) {
        const QString file = readText(value(keys, kFile));
        if (file.isEmpty() || file.endsWith(extension, Qt::CaseInsensitive) || namedFileExists(file))
            continue;
        if (!looked) {
            unnamed = unnamedReports();
            looked = true;
        }
        QStringList matches;
        if (file.size() > folder.size()) {
            for (const QString& report : std::as_const(unnamed)) {
                const bool over = file.startsWith(report);
                const QString cut = report.startsWith(file) ? report.mid(file.size()) : QString();
                if (over || (!cut.isEmpty() && extension.endsWith(cut, Qt::CaseInsensitive)))
                    matches.append(report);
            }
        }
        if (matches.size() == 1) {
            m_viewNames.insert(file, matches.first());
            unnamed.removeOne(matches.first());
            qCWarning(lcLast50) << "the index" << m_path << "names" << file << "; it is shown as" << matches.first();
        } else {
            qCWarning(lcLast50) << "the index" << m_path << "names" << file << ", which is not on the disk";
        }
        // The entry keeps the name it was read with, and every save
        // writes it again: the file is kept aside once for it, not at
        // every save until the entry leaves the index.
        if (damagedNameKeptAside(value(keys, kFile)))
            continue;
        // Kept aside at the next save, as any damage: it holds the name as
        // it was read.
        if (!m_damaged) {
            m_damaged = true;
            m_damagedText = text;
        }
    }
}

bool TLast50Index::damagedNameKeptAside(const QByteArray& stored) const
{
    const QFileInfo info(m_path);
    const QDir dir = info.dir();
    const QByteArray line = "_file=" + stored + '\n';
    for (const QString& name :
         dir.entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files | QDir::Hidden)) {
        QFile copy(dir.filePath(name));
        // An index holds fifty short entries: a copy far larger is no copy
        // of ours.
        if (copy.size() > (1 << 20) || !copy.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = copy.readAll();
        qsizetype at = text.indexOf(line);
        for (; at >= 0; at = text.indexOf(line, at + 1)) {
            // The key's own name ends where the line's digits end.
            if (at > 0 && text.at(at - 1) >= '0' && text.at(at - 1) <= '9')
                return true;
        }
    }
    return false;
}

bool TLast50Index::namedFileExists(const QString& file) const
{
    if (file.isEmpty())
        return false;
    const QDir folder = QFileInfo(m_path).dir();
    if (m_kind != RoadTest)
        return QFileInfo(folder.filePath(file)).isFile();
    // A recording is kept packed, or plain by an older save.
    const QString plain = folder.filePath(recordingFolder() + QLatin1Char('/') + file);
    return QFileInfo(plain).isFile() || QFileInfo(plain + QStringLiteral(".zip")).isFile();
}

QString TLast50Index::recordingFolder()
{
    return strSubDirFiles + QStringLiteral("plugins/last10road");
}

bool TLast50Index::keepDamagedAside()
{
    if (!m_damaged || !m_keptAside.isEmpty() || !QFile::exists(m_path))
        return true;
    m_keptAside = TEntryFile::keepAside(m_path, m_unreadable ? nullptr : &m_damagedText, m_copyMode);
    return !m_keptAside.isEmpty();
}

QStringList TLast50Index::listedFiles() const
{
    // By the names stored: a damaged name shown as a report does not make
    // that report the entry's.
    QStringList files;
    for (const Keys& keys : m_entries) {
        const QString file = readText(value(keys, kFile));
        if (!file.isEmpty() && !files.contains(file))
            files.append(file);
    }
    return files;
}

QStringList TLast50Index::namedFiles() const
{
    QStringList files;
    for (const Keys& keys : m_entries) {
        const QString file = readText(value(keys, kFile));
        if (!file.isEmpty() && !files.contains(file))
            files.append(file);
    }
    return files;
}

TLast50Entry TLast50Index::entry(int position) const
{
    TLast50Entry e;
    if (position < 1 || position > kEntries)
        return e;
    const Keys& keys = m_entries.at(position - 1);
    auto text = [&keys](const char* name) { return readText(value(keys, name)); };
    auto number = [&keys](const char* name) {
        bool found = false;
        const QByteArray v = value(keys, name, &found);
        return found ? leadingNumber(v) : -1;
    };
    // An older writer stored the vehicle database's padding as well.
    e.strMarca = text(kMarca).trimmed();
    e.iCarburante = number(kCarburante);
    e.strModello = text(kModello).trimmed();
    e.strVersione = text(kVersione).trimmed();
    e.strData = text(kData);
    e.strOra = text(kOra);
    e.iPlant = number(kPlant);
    e.strFile = text(kFile);
    // A damaged name is shown as the report it certainly named.
    e.strFile = m_viewNames.value(e.strFile, e.strFile);
    e.strCommento = text(kCommento);
    return e;
}

QList<TLast50Entry> TLast50Index::entries() const
{
    QList<TLast50Entry> list;
    for (int p = 1; p <= kEntries; ++p)
        list.append(entry(p));
    return list;
}

QList<TLast50Entry> TLast50Index::listedEntries() const
{
    QList<TLast50Entry> list;
    for (int p = 1; p <= kEntries; ++p) {
        const TLast50Entry e = entry(p);
        if (e.isListed())
            list.append(e);
    }
    return list;
}

TLast50Index::Keys TLast50Index::keysOf(const TLast50Entry& entry)
{
    Keys keys;
    // An empty text is not stored, as the ini files never keep empty values.
    auto text = [&keys](const char* name, const QString& v) {
        if (!v.isEmpty())
            keys.append({QByteArray(name), storedText(v)});
    };
    // The vehicle's texts come padded to the width of the database's
    // fields; the padding is no part of them.
    text(kMarca, entry.strMarca.trimmed());
    keys.append({QByteArray(kCarburante), QByteArray::number(entry.iCarburante)});
    text(kModello, entry.strModello.trimmed());
    text(kVersione, entry.strVersione.trimmed());
    text(kData, entry.strData);
    text(kOra, entry.strOra);
    if (entry.iPlant != -1)
        keys.append({QByteArray(kPlant), QByteArray::number(entry.iPlant)});
    text(kFile, entry.strFile);
    text(kCommento, entry.strCommento);
    return keys;
}

void TLast50Index::addEntry(const TLast50Entry& newest)
{
    prependKeys(keysOf(newest));
}

void TLast50Index::prependKeys(const Keys& newest)
{
    // Whole entries move, so no key of an older entry is left behind under
    // a newer one. A free slot still reads as having no fuel.
    m_entries.prepend(newest);
    m_entries.resize(kEntries);
    for (Keys& keys : m_entries) {
        bool found = false;
        value(keys, kCarburante, &found);
        if (!found)
            keys.append({QByteArray(kCarburante), QByteArray("-1")});
    }
}

bool TLast50Index::addRoadTest(const TLast50Entry& newest)
{
    if (!newest.strFile.isEmpty() && entry(1).strFile == newest.strFile)
        return false;
    shiftInRecording(keysOf(newest));
    return true;
}

void TLast50Index::shiftInRecording(const Keys& newest)
{
    // The recordings move down one place up to the first entry without
    // one; the entries after it stay where they are.
    QVector<Keys> entries = m_entries;
    entries[0] = newest;
    for (int p = 1; p < kEntries; ++p) {
        if (entry(p).strFile.isEmpty())
            break;
        entries[p] = m_entries.at(p - 1);
    }
    m_entries = entries;
}

void TLast50Index::insertNoted(const Keys& noted)
{
    // A noted entry goes in as its kind's save would have put it.
    if (m_kind == RoadTest)
        shiftInRecording(noted);
    else
        prependKeys(noted);
}

bool TLast50Index::save()
{
    // Built afresh: a damaged file is replaced whole (after it was kept
    // aside), and the sections come out in the order a load gives them.
    TIniFiles ini(false);
    QList<int> order;
    for (int p = 1; p <= kEntries; ++p)
        order.append(p);
    std::sort(order.begin(), order.end(),
              [](int a, int b) { return QByteArray::number(a) < QByteArray::number(b); });
    for (int p : order) {
        const QString section = sectionName(p);
        for (const auto& pair : m_entries.at(p - 1)) {
            // Stored texts always fit; only an overlong one is refused, and
            // an entry without its file must not be written as if whole.
            if (!ini.writeKey(section, QString::fromLatin1(pair.first), pair.second))
                return false;
        }
    }
    // A damaged file is kept before anything is written over it.
    if (!keepDamagedAside())
        return false;
    // The write syncs the folder after the rename: a report removed below
    // is gone for good, so the index that no longer names it must be too.
    bool syncPending = false;
    if (!TAtomicFile::writeFile(m_path, ini.text(), nullptr, TAtomicFile::Durability::Synced, &syncPending))
        return false;
    // Only what the index named when it was read and names no more has
    // left it: a file the index never named (a missing or damaged index,
    // an entry that lost its name) is not known to be a dropped report and
    // stays.
    const QStringList named = namedFiles();
    m_dropped.clear();
    for (const QString& file : std::as_const(m_savedFiles)) {
        if (!named.contains(file))
            m_dropped.append(file);
    }
    m_savedFiles = listedFiles();
    m_damaged = false;
    m_unreadable = false;
    m_damagedText.clear();
    // The index is written and lists its entries; but until its folder is
    // on the disk a power cut may bring back the old one, which still names
    // the dropped reports: they stay, and nobody is told to remove them.
    m_synced = !syncPending;
    if (syncPending) {
        if (!m_dropped.isEmpty())
            qCWarning(lcLast50) << "the folder of" << m_path << "could not be synced; kept:" << m_dropped;
        m_dropped.clear();
        return true;
    }
    removeDroppedReports(m_dropped);
    return true;
}

QString TLast50Index::ownedReport(const QString& file) const
{
    const QString folder = reportFolder(m_kind);
    if (folder.isEmpty() || file.isEmpty())
        return QString();
    const QString clean = QDir::cleanPath(file);
    if (!clean.startsWith(folder) || clean.size() == folder.size() || clean.indexOf(QLatin1Char('/'), folder.size()) >= 0)
        return QString();
    return QDir(QFileInfo(m_path).path()).filePath(clean);
}

QStringList TLast50Index::ownedFiles(const QString& file) const
{
    if (m_kind == RoadTest) {
        // A recording is a plain name in the recordings' folder, kept
        // packed or, by an older save, plain.
        if (file.isEmpty() || file.contains(QLatin1Char('/')) || file == QLatin1String(".")
            || file == QLatin1String(".."))
            return {};
        const QString plain =
            QDir::cleanPath(QDir(QFileInfo(m_path).path()).filePath(recordingFolder() + QLatin1Char('/') + file));
        return {plain + QStringLiteral(".zip"), plain};
    }
    // Only reports: the folder holds the logo the pages show as well.
    const QString report = ownedReport(file);
    if (report.isEmpty() || !report.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive))
        return {};
    return {QDir::cleanPath(report)};
}

void TLast50Index::removeDroppedReports(const QStringList& files) const
{
    QSet<QString> named;
    for (const Keys& keys : m_entries) {
        for (const QString& owned : ownedFiles(readText(value(keys, kFile))))
            named.insert(owned);
    }
    for (const QString& file : files) {
        for (const QString& owned : ownedFiles(file)) {
            if (!named.contains(owned) && QFileInfo(owned).isFile() && QFile::remove(owned))
                qCInfo(lcLast50) << owned << "left the index" << m_path << "; removed";
        }
    }
}

QString TLast50Index::pendingPath(Kind kind, const QString& folder)
{
    const QString name = fileName(kind) + QStringLiteral(".pending");
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

void TLast50Index::setStepHook(StepHook hook)
{
    stepHook = hook;
}

TLast50Index::Pending TLast50Index::readPending() const
{
    Pending pending;
    const QString path = pendingPath(m_kind, QFileInfo(m_path).path());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return pending;
    // Written whole and synced, so never cut; lines of the other stem are
    // no keys of the one read.
    const QByteArray text = file.readAll();
    for (const Keys& keys : TEntryFile::parse(text, kPendingStem).entries) {
        if (!keys.isEmpty())
            pending.entries.append(keys);
    }
    for (const Keys& keys : TEntryFile::parse(text, kDroppedStem).entries) {
        const QString dropped = readText(value(keys, kFile));
        if (!dropped.isEmpty())
            pending.dropped.append(dropped);
    }
    return pending;
}

bool TLast50Index::writePending(const Pending& pending) const
{
    QByteArray text;
    auto section = [&text](QLatin1String stem, int n, const Keys& keys) {
        const QByteArray prefix = QByteArray(stem.data(), stem.size()) + QByteArray::number(n);
        text += '[' + prefix + "]\n";
        for (const auto& pair : keys)
            text += prefix + '_' + pair.first + '=' + pair.second + '\n';
    };
    for (int n = 1; n <= pending.entries.size(); ++n)
        section(kPendingStem, n, pending.entries.at(n - 1));
    for (int n = 1; n <= pending.dropped.size(); ++n)
        section(kDroppedStem, n, Keys{{QByteArray(kFile), storedText(pending.dropped.at(n - 1))}});
    return TAtomicFile::writeFile(pendingPath(m_kind, QFileInfo(m_path).path()), text);
}

bool TLast50Index::notePending(Kind kind, const TLast50Entry& entry, const QString& folder)
{
    // The index as it is: the notes there are completed with this one.
    return TLast50Index(kind, folder, false).noteEntry(entry);
}

bool TLast50Index::noteEntry(const TLast50Entry& entry)
{
    Pending pending = readPending();
    const Keys keys = keysOf(entry);
    pending.entries.erase(std::remove_if(pending.entries.begin(), pending.entries.end(),
                                         [&entry](const Keys& k) { return readText(value(k, kFile)) == entry.strFile; }),
                          pending.entries.end());
    pending.entries.append(keys);
    // The note reads as the index's entries: no more than it holds.
    if (pending.entries.size() > kEntries)
        pending.entries.remove(0, pending.entries.size() - kEntries);
    // What the index drops once it lists every noted entry.
    const QVector<Keys> entries = m_entries;
    const QStringList listed = listedFiles();
    for (const Keys& noted : std::as_const(pending.entries)) {
        if (!namedFiles().contains(readText(value(noted, kFile))))
            insertNoted(noted);
    }
    const QStringList named = namedFiles();
    m_entries = entries;
    for (const QString& file : listed) {
        if (!named.contains(file) && !pending.dropped.contains(file) && pending.dropped.size() < kEntries)
            pending.dropped.append(file);
    }
    const bool noted = writePending(pending);
    if (!noted)
        qCWarning(lcLast50) << "the filing of" << entry.strFile << "could not be noted beside" << m_path;
    else if (stepHook)
        stepHook(Step::Noted, m_path);
    return noted;
}

bool TLast50Index::completePending()
{
    const QString note = pendingPath(m_kind, QFileInfo(m_path).path());
    if (!QFileInfo::exists(note))
        return true;
    const Pending pending = readPending();
    bool added = false;
    for (const Keys& noted : pending.entries) {
        const QString file = readText(value(noted, kFile));
        // A report the kill came before is not there: nothing to list.
        if (namedFileExists(file) && !namedFiles().contains(file)) {
            insertNoted(noted);
            added = true;
        }
    }
    m_notedUnsaved = m_notedUnsaved || added;
    if (m_notedUnsaved || !pending.dropped.isEmpty()) {
        if (stepHook)
            stepHook(Step::IndexDue, m_path);
        // Written again also when it lists them already: the reports it
        // dropped go only once it is on the disk.
        if (!save()) {
            qCWarning(lcLast50) << "the index" << m_path << "could not be written; its filing stays noted";
            return false;
        }
        m_notedUnsaved = false;
        if (stepHook)
            stepHook(Step::IndexWritten, m_path);
        if (!m_synced)
            return true;
        removeDroppedReports(pending.dropped);
        if (stepHook)
            stepHook(Step::Removed, m_path);
    }
    QFile::remove(note);
    return true;
}

bool TLast50Index::fileReport(const TLast50Entry& entry)
{
    if (!completePending())
        return false;
    if (names(entry.strFile))
        return true;
    if (m_kind == RoadTest)
        addRoadTest(entry);
    else
        addEntry(entry);
    return save();
}

void TLast50Index::completeFilings(const QString& folder)
{
    for (const Kind kind : {Diagnosis, Service, Check, RoadTest}) {
        if (QFileInfo::exists(pendingPath(kind, folder))) {
            // Opening the index completes its note.
            [[maybe_unused]] const TLast50Index completed(kind, folder);
        }
    }
}

QByteArray TLast50Index::storedText(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u > 0xFF) {
            out += "%u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(u >> shift) & 0xF];
        } else if (u == '%' || u == '[' || u == ']' || u < 0x20 || u == 0x7F) {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0xF];
        } else {
            out += char(u);
        }
    }
    return out;
}

QString TLast50Index::readText(const QByteArray& stored)
{
    auto hexValue = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const char c = stored.at(i);
        if (c == '%' && i + 5 < stored.size() && stored.at(i + 1) == 'u') {
            int u = 0;
            bool ok = true;
            for (int k = 2; k < 6; ++k) {
                const int h = hexValue(stored.at(i + k));
                ok = ok && h >= 0;
                u = u * 16 + h;
            }
            if (ok && u > 0xFF) {
                out += QChar(ushort(u));
                i += 5;
                continue;
            }
        }
        if (c == '%' && i + 2 < stored.size()) {
            const int high = hexValue(stored.at(i + 1));
            const int low = hexValue(stored.at(i + 2));
            const int u = high * 16 + low;
            // Only what storedText escapes is read back; any other "%"
            // (an older entry's text) stays as it is.
            if (high >= 0 && low >= 0 && (u == '%' || u == '[' || u == ']' || u < 0x20 || u == 0x7F)) {
                out += QChar(ushort(u));
                i += 2;
                continue;
            }
        }
        out += QChar(uchar(c));
    }
    return out;
}
