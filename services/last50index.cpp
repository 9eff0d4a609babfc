#include "services/last50index.h"

#include "core/atomicfile.h"
#include "core/tinifiles.h"

#include <QDateTime>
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

// The place 1-99 a section named stem + n stands for (the stem in lower
// case and one or two digits, no leading zero); 0 for any other name.
int entryPosition(const QString& section, QLatin1String stem = kIndexStem)
{
    if (!section.startsWith(stem) || section.size() < stem.size() + 1 || section.size() > stem.size() + 2)
        return 0;
    int position = 0;
    for (qsizetype i = stem.size(); i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c < u'0' || c > u'9')
            return 0;
        position = position * 10 + (c.unicode() - u'0');
    }
    return section.at(stem.size()) == u'0' ? 0 : position;
}

// An entry line whose value holds a bracketed word, as a writer that did not
// escape brackets left it ("diagnosi2_versione=1.9 JTD [85KW]"), opens a
// section when the ini reads it, and the rest of its entry, file name
// included, falls out of the entry. Such a line is given to the ini as the
// key it was written as, its value escaped as storedText escapes it, so
// readText gives back exactly the bytes written. Only a line naming a key of
// the entry it stands in is taken so; any other section line stays one.
QByteArray keepBracketedValues(const QByteArray& text, QLatin1String stem)
{
    // Lines that would not be read whole as one piece are left to the ini.
    constexpr qsizetype kLongestLine = 2047;
    QByteArray out;
    out.reserve(text.size() + 64);
    QByteArray section;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += '\n';
        QByteArray line = lines.at(i);
        const bool cr = line.endsWith('\r');
        if (cr)
            line.chop(1);
        if (line.size() >= kLongestLine) {
            // Its pieces may open a section: which one stands open after it
            // is not followed, and no line is rescued until the next.
            section.clear();
            out += lines.at(i);
            continue;
        }
        QByteArray opened;
        if (!TIniFiles::sectionOfLine(line, &opened)) {
            out += lines.at(i);
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        const QByteArray name = eq > 0 ? line.left(eq).toLower() : QByteArray();
        const int position = entryPosition(QString::fromLatin1(section), stem);
        const QByteArray prefix = section + '_';
        if (position >= 1 && position <= TLast50Index::kEntries && name.size() > prefix.size()
            && name.startsWith(prefix) && !TIniFiles::sectionOfLine(line.left(eq + 1))) {
            out += line.left(eq + 1);
            out += TLast50Index::storedText(QString::fromLatin1(line.mid(eq + 1)));
            if (cr)
                out += '\r';
            continue;
        }
        section = opened;
        out += lines.at(i);
    }
    return out;
}

// The whole file, or false when it cannot be opened or read to its end.
bool readBytes(const QString& path, QByteArray* text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *text = file.readAll();
    return file.error() == QFileDevice::NoError;
}

// The text less its lines that hold a zero byte (what a power cut leaves
// in a file: zeros appended, or a block of them over the text). Such a line
// cannot be trusted to be whole, whatever stands before its zeros; every
// other line is read as it is. whole tells whether any line was left out.
QByteArray readableLines(const QByteArray& text, bool* whole)
{
    *whole = !text.contains('\0');
    if (*whole)
        return text;
    QByteArray out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype end = text.indexOf('\n', from);
        end = end < 0 ? text.size() : end + 1;
        const QByteArrayView line = QByteArrayView(text).sliced(from, end - from);
        if (!line.contains('\0'))
            out += line;
        from = end;
    }
    return out;
}

// The place 1-50 and the short name of an entry key ("diagnosi7_file" is
// 7 and "file"); 0 for any other name.
int keyPosition(const QByteArray& name, QByteArray* shortName)
{
    const qsizetype underscore = name.indexOf('_');
    if (underscore < 0 || underscore + 1 >= name.size())
        return 0;
    const int position = entryPosition(QString::fromLatin1(name.left(underscore)), kIndexStem);
    if (position < 1 || position > TLast50Index::kEntries)
        return 0;
    *shortName = name.mid(underscore + 1);
    return position;
}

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
    : m_kind(kind)
    , m_path(folder.isEmpty() ? fileName(kind) : QDir(folder).filePath(fileName(kind)))
    , m_entries(kEntries)
{
    load();
}

void TLast50Index::load()
{
    if (!QFile::exists(m_path))
        return;
    QByteArray raw;
    if (!readBytes(m_path, &raw)) {
        m_damaged = true;
        m_unreadable = true;
        qCWarning(lcLast50) << "the index" << m_path << "cannot be read; it lists nothing";
        return;
    }
    bool whole = true;
    TIniFiles ini(false);
    ini.LoadFromData(keepBracketedValues(readableLines(raw, &whole), kIndexStem));
    if (!whole) {
        m_damaged = true;
        m_damagedText = raw;
        qCWarning(lcLast50) << "the index" << m_path << "holds zero bytes; the lines around them are left out";
    }
    QVector<Keys> entries(kEntries);
    QStringList beyond;
    // Keys found in a section not their own: in a damaged file the line of
    // their section may be what the damage took.
    QList<QPair<int, QPair<QByteArray, QByteArray>>> strays;
    for (unsigned s = 0; s < ini.sections(); ++s) {
        const QString name = ini.sectionName(s);
        const int position = entryPosition(name);
        const TIniHeader* header = ini.getHeader(name);
        const QByteArray prefix = name.toLatin1() + '_';
        // Not one of the fifty: left out at the next save. An entry beyond
        // the fifty has fallen out, and the report it names goes with it.
        if (position > kEntries && header) {
            if (const TIniKey* file = header->find(prefix + kFile))
                beyond.append(readText(file->value()));
        }
        for (int k = 0; header && k < header->count(); ++k) {
            const TIniKey* key = header->key(k);
            if (!key->hasName())
                continue;
            if (position < 1 || position > kEntries || !key->name().startsWith(prefix)) {
                QByteArray shortName;
                const int own = whole ? 0 : keyPosition(key->name(), &shortName);
                if (own > 0)
                    strays.append({own, {shortName, key->value()}});
                continue;
            }
            Keys& keys = entries[position - 1];
            const QByteArray shortName = key->name().mid(prefix.size());
            bool known = false;
            value(keys, shortName.constData(), &known);
            // The reader answers the first of two equal keys.
            if (!shortName.isEmpty() && !known)
                keys.append({shortName, key->value()});
        }
    }
    // A key in its own section wins over one that strayed.
    for (const auto& stray : std::as_const(strays)) {
        Keys& keys = entries[stray.first - 1];
        bool known = false;
        value(keys, stray.second.first.constData(), &known);
        if (!known)
            keys.append(stray.second);
    }
    m_entries = entries;
    m_savedFiles = namedFiles();
    for (const QString& file : std::as_const(beyond)) {
        if (!file.isEmpty() && !m_savedFiles.contains(file))
            m_savedFiles.append(file);
    }
}

bool TLast50Index::readIndexFile(const QString& path, TIniFiles* ini, bool* whole)
{
    return readEntryFile(path, kIndexStem, ini, whole);
}

bool TLast50Index::readEntryFile(const QString& path, QLatin1String stem, TIniFiles* ini, bool* whole)
{
    QByteArray raw;
    if (!readBytes(path, &raw))
        return false;
    bool all = true;
    ini->LoadFromData(keepBracketedValues(readableLines(raw, &all), stem));
    if (whole)
        *whole = all;
    return true;
}

QString TLast50Index::keepAside(const QString& path, const QByteArray* content)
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
    const bool kept = content ? TAtomicFile::writeFile(aside, *content, &error)
                              : info.isFile() && QFile::rename(path, aside);
    if (!kept) {
        qCWarning(lcLast50) << "the damaged file" << path << "cannot be kept aside as" << aside << error
                            << "; it is not written again";
        return QString();
    }
    qCWarning(lcLast50) << "the damaged file" << path << "is kept as" << aside;
    return aside;
}

bool TLast50Index::keepDamagedAside()
{
    if (!m_damaged || !m_keptAside.isEmpty() || !QFile::exists(m_path))
        return true;
    m_keptAside = keepAside(m_path, m_unreadable ? nullptr : &m_damagedText);
    return !m_keptAside.isEmpty();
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

QByteArray TLast50Index::value(const Keys& keys, const char* name, bool* found)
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
    // Whole entries move, so no key of an older entry is left behind under
    // a newer one. A free slot still reads as having no fuel.
    m_entries.prepend(keysOf(newest));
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
    // The recordings move down one place up to the first entry without
    // one; the entries after it stay where they are.
    QVector<Keys> entries = m_entries;
    entries[0] = keysOf(newest);
    for (int p = 1; p < kEntries; ++p) {
        if (entry(p).strFile.isEmpty())
            break;
        entries[p] = m_entries.at(p - 1);
    }
    m_entries = entries;
    return true;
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
    m_savedFiles = named;
    m_damaged = false;
    m_unreadable = false;
    m_damagedText.clear();
    // The index is written and lists its entries; but until its folder is
    // on the disk a power cut may bring back the old one, which still names
    // the dropped reports: they stay, and nobody is told to remove them.
    if (syncPending) {
        if (!m_dropped.isEmpty())
            qCWarning(lcLast50) << "the folder of" << m_path << "could not be synced; kept:" << m_dropped;
        m_dropped.clear();
        return true;
    }
    removeDroppedReports();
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

void TLast50Index::removeDroppedReports() const
{
    QSet<QString> named;
    for (const Keys& keys : m_entries) {
        const QString report = ownedReport(readText(value(keys, kFile)));
        if (!report.isEmpty())
            named.insert(QDir::cleanPath(report));
    }
    for (const QString& file : m_dropped) {
        const QString report = ownedReport(file);
        // Only reports: the folder holds the logo the pages show as well.
        if (report.isEmpty() || !report.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive)
            || named.contains(QDir::cleanPath(report)))
            continue;
        if (QFileInfo(report).isFile())
            QFile::remove(report);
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
