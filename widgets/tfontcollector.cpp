/*
 * Serves fonts from a cache: getFont() translates the family through the current language's map,
 * looks it up by key and, on a miss, sizes and builds the font. The size comes from a factor in
 * the match file, from a size remembered there, or from two measuring walks whose result is
 * written back. Requests that name a widget also record it, and setLangId() goes through those
 * records to re-font the widgets under the new map. Until loadSettings() or setLangId() has filled
 * the map, families pass through unchanged. m_lock guards both caches and is not recursive, so a
 * caller already holding it must say so through alreadyLocked.
 */
#include "widgets/tfontcollector.h"

#include "core/globals.h"
#include "core/tinifiles.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QWidget>

#include <QPointer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Sections are the requested families. A key is either "<replacement>-multfactor" or the fontKey()
// of the replacement at the requested size.
const QString kMatchFileName = QStringLiteral("fontmatch_embedded.ini");

// Weights of the settings and UI descriptions against the GUI library's scale.
struct WeightPair { int legacy; QFont::Weight qt; };
// Both columns rise together. The look-ups below replace their best row only on a strictly smaller
// distance, so a tie goes to the lighter weight.
const WeightPair kWeights[] = {
    {0, QFont::Thin},     {12, QFont::ExtraLight}, {25, QFont::Light},
    {50, QFont::Normal},  {57, QFont::Medium},     {63, QFont::DemiBold},
    {75, QFont::Bold},    {81, QFont::ExtraBold},  {87, QFont::Black},
};

int sign(int v) { return (v > 0) - (v < 0); }

QFont makeFont(const QString& family, int pointSize, int weight, bool italic)
{
    // QFont takes a size of zero or less as a request for its default size, so such sizes become 1
    // here.
    QFont font(family, pointSize > 0 ? pointSize : 1, TFontCollector::toQtWeight(weight), italic);
    return font;
}

// Height of the small letter's ink, which follows how large running text looks; lineHeight()
// follows the room a line takes instead. getMatchingSize() walks once with each.
int glyphHeight(const QFont& font)
{
    return QFontMetrics(font).boundingRect(QLatin1Char('o')).height();
}

int lineHeight(const QFont& font)
{
    const QFontMetrics m(font);
    return m.ascent() + m.descent() + 1;
}

} // namespace

// A measure that does not move for a few steps (fonts with few sizes) ends
// the walk.
int TFontCollector::searchMatchingSize(int start, int reference, int jumpAtStall, bool stepBackOnOvershoot,
                                       const std::function<int(int)>& measure)
{
    int a = start;
    bool hasPrev = false;
    int p = 0;
    // Counts repeated measures over the whole walk and is not reset when the measure moves again.
    int stalls = 0;
    int g = 0;
    // The walk always ends on a crossing or on stalls; the bound only keeps a
    // broken font from holding the screen.
    for (int guard = 0; guard < 400; ++guard) {
        // Shrinking has run out of sizes; 1 is the smallest answer.
        if (a < 1)
            return 1;
        g = measure(a);
        if (g == reference)
            break;
        const int d = reference - g;
        // Never 0 once there is a previous step, because an exact match has already left the loop.
        // Differing signs of d and dp therefore mean that the reference lies between the two
        // measures.
        const int dp = hasPrev ? reference - p : 0;
        if (g < reference) {
            // Example: reference 10, size 12 measured 11, size 11 now measures 8. The distances
            // are 1 and 2, so the walk goes back to 12. On equal distances the present size stays.
            if (hasPrev && sign(d) != sign(dp)) {
                // The previous size (one larger) was too large: keep it when it
                // lies nearer the reference than this one.
                if (std::abs(dp) < std::abs(d))
                    a += 1;
                break;
            }
            if (hasPrev && g == p) {
                ++stalls;
                // The step below still follows, so the jump nets two sizes down. A measure stuck
                // under the reference from start 10 with jumpAtStall 5 reaches 15, drops to 13 and
                // ends there, since five stalls also end the walk.
                if (stalls == jumpAtStall)
                    a -= 3;
            }
            a += 1;
        } else {
            if (hasPrev && sign(d) != sign(dp)) {
                // Example: reference 10, size 12 measured 9, size 13 now measures 13. With
                // stepBackOnOvershoot the answer is 12, without it 13.
                if (std::abs(dp) < std::abs(d) && stepBackOnOvershoot)
                    a -= 1;
                break;
            }
            if (hasPrev && g == p) {
                ++stalls;
                if (stalls == jumpAtStall)
                    a += 3;
            }
            a -= 1;
        }
        p = g;
        hasPrev = true;
        // A measure of 0 gives nothing to compare, so the walk gives up at once. By now a has
        // already taken its next step, and that stepped size is what gets returned.
        if (stalls > 4 || g == 0)
            break;
    }
    return a < 1 ? 1 : a;
}

TFontCollector::TFontCollector(QObject* parent, const char* name)
    : QObject(parent)
    , m_currentLanguage(QStringLiteral("ita"))
    , m_matchFile(new TIniFiles(kMatchFileName, false))
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}

TFontCollector::~TFontCollector()
{
    // The widgets belong to their parents; only their records are deleted. Deleting the font
    // entries deletes the QFont objects too, so pointers from getFont() must not be used after
    // this.
    delete m_matchFile;
    qDeleteAll(m_widgets);
    m_widgets.clear();
    qDeleteAll(m_fonts);
    m_fonts.clear();
}

QString TFontCollector::getSettingsFileName()
{
    return QStringLiteral("language.ini");
}

bool TFontCollector::loadSettings()
{
    TIniFiles settings(getSettingsFileName(), false);
    loadSettings(&settings);
    return true;
}

void TFontCollector::loadSettings(TIniFiles* settings)
{
    // A null file leaves the language and the map as they were.
    if (!settings)
        return;
    const int n = settings->GetIntegerValue(QStringLiteral("selected"), QStringLiteral("currentLanguage"), 10, 1);
    const QString section = QStringLiteral("lingua%1").arg(n);
    m_currentLanguage = settings->GetStringValue(section, QStringLiteral("idlingua"), QStringLiteral("ita"));
    m_fontMap.clear();
    settings->matchKey(section, QStringLiteral("fontmap"), &m_fontMap);
}

QStringList TFontCollector::readFontMap(TIniFiles* languageIni, int index)
{
    QStringList map;
    languageIni->matchKey(QStringLiteral("lingua%1").arg(index), QStringLiteral("fontmap"), &map);
    return map;
}

int TFontCollector::getLanguageIndex(const QString& languageId, TIniFiles* languageIni)
{
    if (!languageIni)
        return 0;
    // The section count limits the numbers tried: a lingua section numbered at or above it is not
    // found. The answer 0 stands both for lingua0 and for a language that was not found, and ids
    // are compared with case.
    const int count = static_cast<int>(languageIni->sections());
    for (int i = 0; i < count; ++i) {
        const QString section = QStringLiteral("lingua%1").arg(i);
        if (!languageIni->existsKey(section, QStringLiteral("idlingua")))
            continue;
        if (languageIni->GetStringValue(section, QStringLiteral("idlingua"), QString()) == languageId)
            return i;
    }
    return 0;
}

QString TFontCollector::translateFontFamily(const QString& family, const QStringList& fontMap, bool forward)
{
    // The first matching entry wins, and entries without a colon are skipped. With "arial:Song",
    // forward turns "Arial" into "Song" and backward turns "song" into "arial". A family without
    // an entry comes back as it was given.
    for (const QString& entry : fontMap) {
        const int colon = entry.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString from = entry.left(colon);
        const QString to = entry.mid(colon + 1);
        if (forward) {
            if (from.compare(family, Qt::CaseInsensitive) == 0)
                return to;
        } else if (to.compare(family, Qt::CaseInsensitive) == 0) {
            return from;
        }
    }
    return family;
}

QString TFontCollector::translateFontFamily(const QString& family) const
{
    return translateFontFamily(family, m_fontMap, true);
}

QString TFontCollector::previousFontFamilyTranslation(const QString& family) const
{
    // Only the current map is held in memory, so the previous language's map is read from the file
    // on each call.
    TIniFiles settings(getSettingsFileName(), false);
    const QStringList map = readFontMap(&settings, getLanguageIndex(m_previousLanguage, &settings));
    return translateFontFamily(family, map, true);
}

QString TFontCollector::fontKey(const QString& family, int pointSize, int weight, bool italic)
{
    // For example "Arial:12:50:0". setLangId() splits a key at the colons and reads family and
    // size from the first two fields, so their order must stay.
    return QStringLiteral("%1:%2:%3:%4").arg(family).arg(pointSize).arg(weight).arg(italic ? 1 : 0);
}

QFont::Weight TFontCollector::toQtWeight(int weight)
{
    // Nearest row wins: 60 is 3 away from both 57 and 63 and gives Medium. Converting back yields
    // 57, so only weights listed in the table survive the round trip.
    const WeightPair* best = &kWeights[0];
    for (const WeightPair& p : kWeights)
        if (std::abs(p.legacy - weight) < std::abs(best->legacy - weight))
            best = &p;
    return best->qt;
}

int TFontCollector::fromQtWeight(int qtWeight)
{
    const WeightPair* best = &kWeights[0];
    for (const WeightPair& p : kWeights)
        if (std::abs(int(p.qt) - qtWeight) < std::abs(int(best->qt) - qtWeight))
            best = &p;
    return best->legacy;
}

widgetCacheEntry* TFontCollector::isRegisteredWidget(QWidget* widget, bool alreadyLocked)
{
    // Locking here while the caller holds m_lock would deadlock, hence the flag. The entry
    // returned may be deleted by a later unregisterWidget() or clientDestroyed(), so use it under
    // the lock.
    std::unique_ptr<QMutexLocker<QMutex>> guard;
    if (!alreadyLocked)
        guard.reset(new QMutexLocker<QMutex>(&m_lock));
    for (widgetCacheEntry* e : m_widgets)
        if (e->widget == widget)
            return e;
    return nullptr;
}

fontCacheEntry* TFontCollector::isRegisteredFont(const QString& key, bool alreadyLocked)
{
    std::unique_ptr<QMutexLocker<QMutex>> guard;
    if (!alreadyLocked)
        guard.reset(new QMutexLocker<QMutex>(&m_lock));
    for (fontCacheEntry* e : m_fonts)
        if (e->fontKey.compare(key, Qt::CaseInsensitive) == 0)
            return e;
    return nullptr;
}

bool TFontCollector::unregisterWidget(QWidget* widget, bool alreadyLocked)
{
    std::unique_ptr<QMutexLocker<QMutex>> guard;
    if (!alreadyLocked)
        guard.reset(new QMutexLocker<QMutex>(&m_lock));
    for (int i = 0; i < m_widgets.size(); ++i) {
        if (m_widgets.at(i)->widget == widget) {
            // The destroyed connection made in getFont() remains; clientDestroyed() then simply
            // finds no entry.
            delete m_widgets.takeAt(i);
            return true;
        }
    }
    return false;
}

bool TFontCollector::unregisterFont(const QString& key, bool alreadyLocked)
{
    std::unique_ptr<QMutexLocker<QMutex>> guard;
    if (!alreadyLocked)
        guard.reset(new QMutexLocker<QMutex>(&m_lock));
    for (int i = 0; i < m_fonts.size(); ++i) {
        if (m_fonts.at(i)->fontKey.compare(key, Qt::CaseInsensitive) == 0) {
            // The entry owns its QFont, so pointers that getFont() returned for this key end here.
            delete m_fonts.takeAt(i);
            return true;
        }
    }
    return false;
}

void TFontCollector::clientDestroyed(QObject* object)
{
    QMutexLocker<QMutex> guard(&m_lock);
    disconnect(object, &QObject::destroyed, this, &TFontCollector::clientDestroyed);
    // The object is already in its QObject destructor, so its address may be compared but the
    // widget must not be used. One match is enough, as getFont() records a widget only once.
    for (int i = 0; i < m_widgets.size(); ++i) {
        if (static_cast<QObject*>(m_widgets.at(i)->widget) == object) {
            delete m_widgets.takeAt(i);
            break;
        }
    }
}

// Point size of the replacement family for a request: a fixed factor of the
// match file when one is given, else the measured match.
int TFontCollector::sizeFor(const QString& family, int pointSize, int weight, bool italic,
                            const QString& replacementFamily)
{
    const float factor = static_cast<float>(
        m_matchFile->GetDoubleValue(family, replacementFamily + QStringLiteral("-multfactor"), 0.0));
    // Rounds to the nearest size: 10 with factor 1.25 gives 12.5 and becomes 13. A missing or zero
    // factor falls through to measuring.
    if (factor > 0) {
        const float product = static_cast<float>(pointSize) * factor;
        return static_cast<int>(static_cast<double>(product) + 0.5);
    }
    return getMatchingSize(family, pointSize, weight, italic, replacementFamily, true);
}

QFont* TFontCollector::getFontLocked(const QString& family, int pointSize, int weight, bool italic)
{
    const QString replacement = translateFontFamily(family);
    // The key carries the requested size, not the matched one, so a hit needs no measuring: a 12
    // point request that was matched to 14 is found under 12.
    const QString key = fontKey(replacement, pointSize, weight, italic);
    fontCacheEntry* entry = isRegisteredFont(key, true);
    if (!entry) {
        const int size = sizeFor(family, pointSize, weight, italic, replacement);
        entry = new fontCacheEntry(key, new QFont(makeFont(replacement, size, weight, italic)));
        m_fonts.append(entry);
    }
    return entry->font;
}

QFont* TFontCollector::getFont(const QString& family, int pointSize, int weight, bool italic)
{
    QMutexLocker<QMutex> guard(&m_lock);
    return getFontLocked(family, pointSize, weight, italic);
}

QFont* TFontCollector::getFont(QWidget* widget, const QString& family, int pointSize, int weight, bool italic)
{
    if (!widget)
        return nullptr;
    QMutexLocker<QMutex> guard(&m_lock);
    QFont* font = getFontLocked(family, pointSize, weight, italic);
    // Only the first request is recorded, with the family as asked for rather than its
    // replacement, so that setLangId() can translate it afresh. The direct connection removes the
    // record during the widget's destruction, before its address can be reused.
    if (!isRegisteredWidget(widget, true)) {
        m_widgets.append(new widgetCacheEntry(widget, fontKey(family, pointSize, weight, italic)));
        connect(widget, &QObject::destroyed, this, &TFontCollector::clientDestroyed, Qt::DirectConnection);
    }
    return font;
}

int TFontCollector::getMatchingSize(const QString& family, int pointSize, int weight, bool italic,
                                    const QString& replacementFamily, bool stepBackOnOvershoot)
{
    const QString key = fontKey(replacementFamily, pointSize, weight, italic);
    // A remembered size skips the measuring, also in later runs. The early return below stores
    // nothing, so that size is measured once an application exists.
    if (m_matchFile->existsKey(family, key))
        return m_matchFile->GetIntegerValue(family, key, 10, 1);
    // Measuring needs the window system; before it exists the size is kept.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return pointSize;

    const QFont reference = makeFont(family, pointSize, weight, italic);
    const int g0 = glyphHeight(reference);
    const int h0 = lineHeight(reference);

    const int a = searchMatchingSize(pointSize, g0, 4, stepBackOnOvershoot, [&](int size) {
        return glyphHeight(makeFont(replacementFamily, size, weight, italic));
    });
    const int b = searchMatchingSize(pointSize, h0, 5, stepBackOnOvershoot, [&](int size) {
        return lineHeight(makeFont(replacementFamily, size, weight, italic));
    });
    // The walk that strays less from the requested size wins, and a tie goes to the glyph height:
    // for 12, results of 14 and 11 give 11. An unreplaced family matches at its first step and
    // keeps its size.
    const int result = std::abs(a - pointSize) <= std::abs(b - pointSize) ? a : b;

    m_matchFile->WriteIntegerValue(family, key, result);
    m_matchFile->WriteToFile();
    return result;
}

void TFontCollector::setLangId(const QString& languageId)
{
    m_previousLanguage = m_currentLanguage;
    m_currentLanguage = languageId;
    // Copied before the new map is loaded, because it decides below whether a widget's present
    // font may already be a replacement.
    const QStringList oldMap = m_fontMap;

    {
        TIniFiles settings(getSettingsFileName(), false);
        m_fontMap = readFontMap(&settings, getLanguageIndex(languageId, &settings));
    }
    if (oldMap.isEmpty() && m_fontMap.isEmpty())
        return;

    // Snapshot of the registry: a widget that reacts to its new font may ask
    // the collector again, so the lock is not held while fonts are set.
    struct Client { QPointer<QWidget> widget; QString registrationKey; };
    QList<Client> clients;
    {
        QMutexLocker<QMutex> guard(&m_lock);
        for (widgetCacheEntry* entry : m_widgets)
            clients.append({QPointer<QWidget>(entry->widget), entry->registrationKey});
    }
    for (const Client& client : clients) {
        // Null when the widget has been destroyed since the snapshot, for instance by a reaction
        // to an earlier setFont().
        QWidget* w = client.widget.data();
        if (!w)
            continue;
        const QFont current = w->font();
        const QString currentFamily = current.family();
        const int currentSize = current.pointSize();
        const int weight = fromQtWeight(current.weight());
        const bool italic = current.italic();
        const QString oldKey = fontKey(currentFamily, currentSize, weight, italic);

        QString family;
        int size = currentSize;
        if (!oldMap.isEmpty()) {
            // Back to the family and size the widget first asked for.
            const QStringList fields = client.registrationKey.split(QLatin1Char(':'));
            const QString requested = fields.size() > 1 ? fields.at(0) : QStringLiteral("arial");
            family = translateFontFamily(requested, m_fontMap, true);
            if (fields.size() > 1)
                size = fields.at(1).toInt();
        } else {
            family = translateFontFamily(currentFamily, m_fontMap, true);
            // With no map before, the present family counts as the original. Size matching is
            // needed only when the new map really replaces it; otherwise the present size stays.
            if (family.compare(currentFamily, Qt::CaseInsensitive) != 0) {
                QMutexLocker<QMutex> guard(&m_lock);
                size = sizeFor(currentFamily, currentSize, weight, italic, family);
            }
        }

        const QString newKey = fontKey(family, size, weight, italic);
        // An unchanged font is not set again, which spares the widget a needless font change.
        if (newKey.compare(oldKey, Qt::CaseInsensitive) == 0)
            continue;
        QFont font;
        {
            QMutexLocker<QMutex> guard(&m_lock);
            fontCacheEntry* cached = isRegisteredFont(newKey, true);
            if (!cached) {
                cached = new fontCacheEntry(newKey, new QFont(makeFont(family, size, weight, italic)));
                m_fonts.append(cached);
            }
            // Copied under the lock, so that setFont() below can run without it and the widget may
            // call getFont().
            font = *cached->font;
        }
        w->setFont(font);
    }
}

QFont arialFontFor(QWidget* widget, int pixels, int weight)
{
    const int size = std::max(pixels, 1);
    // A null widget makes getFont() return null, and the plain font below is used as it is without
    // a collector. The caller gets a copy, so changing it leaves the shared font alone.
    if (fc) {
        if (QFont* font = fc->getFont(widget, QStringLiteral("Arial"), size, weight, false))
            return *font;
    }
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(size);
    // Coarser than toQtWeight(): 57 gives Normal here but Medium there.
    font.setWeight(weight >= 75 ? QFont::Bold : weight >= 63 ? QFont::DemiBold : QFont::Normal);
    return font;
}
