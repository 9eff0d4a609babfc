#pragma once
// The one source of fonts: shared fonts by family, point size, weight and
// italic flag; per-language replacement of families through the font maps of
// language.ini, with the point size of a replacement matched so texts keep
// their size on screen (remembered in fontmatch_embedded.ini); and re-fonting
// of every widget that asked for its font with itself as argument when the
// language changes.

#include <QFont>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class TIniFiles;

// One shared font under its key "family:size:weight:italic".
class fontCacheEntry
{
public:
    fontCacheEntry(const QString& key, QFont* font) : fontKey(key), font(font) {}
    ~fontCacheEntry() { delete font; }
    fontCacheEntry(const fontCacheEntry&) = delete;
    fontCacheEntry& operator=(const fontCacheEntry&) = delete;

    QString fontKey;
    QFont* font;   // owned
};

// A widget that asked for its font, with the key of its first request.
class widgetCacheEntry
{
public:
    widgetCacheEntry(QWidget* w, const QString& key) : widget(w), registrationKey(key) {}

    QWidget* widget;   // not owned
    QString registrationKey;
};

class TFontCollector : public QObject
{
    Q_OBJECT
public:
    explicit TFontCollector(QObject* parent = nullptr, const char* name = nullptr);
    ~TFontCollector() override;

    static QString getSettingsFileName();

    virtual bool loadSettings();
    virtual void loadSettings(TIniFiles* settings);

    static int getLanguageIndex(const QString& languageId, TIniFiles* languageIni);
    void setLangId(const QString& languageId);

    static QString translateFontFamily(const QString& family, const QStringList& fontMap, bool forward);
    QString translateFontFamily(const QString& family) const;
    QString previousFontFamilyTranslation(const QString& family) const;

    // Fonts belong to the collector and live as long as it does.
    QFont* getFont(const QString& family, int pointSize, int weight, bool italic);
    // Also registers the widget for re-fonting; does not set its font.
    QFont* getFont(QWidget* widget, const QString& family, int pointSize, int weight, bool italic);

    int getMatchingSize(const QString& family, int pointSize, int weight, bool italic,
                        const QString& replacementFamily, bool stepBackOnOvershoot);

    widgetCacheEntry* isRegisteredWidget(QWidget* widget, bool alreadyLocked);
    fontCacheEntry* isRegisteredFont(const QString& fontKey, bool alreadyLocked);
    bool unregisterWidget(QWidget* widget, bool alreadyLocked);
    bool unregisterFont(const QString& fontKey, bool alreadyLocked);

    // One walk of the size match: from `start`, step the size until the
    // measure equals `reference` or crosses it; on a crossing the size whose
    // measure lies nearer wins. `jumpAtStall` is the stall count at which the
    // walk jumps three sizes back.
    static int searchMatchingSize(int start, int reference, int jumpAtStall, bool stepBackOnOvershoot,
                                  const std::function<int(int)>& measure);

    static QString fontKey(const QString& family, int pointSize, int weight, bool italic);
    // Weights of the settings (50, 63, 75, 87) and the GUI library's weights.
    static QFont::Weight toQtWeight(int weight);
    static int fromQtWeight(int qtWeight);

    QString currentLanguage() const { return m_currentLanguage; }
    QString previousLanguage() const { return m_previousLanguage; }
    QStringList fontMap() const { return m_fontMap; }
    int registeredWidgetCount() const { return m_widgets.size(); }

public slots:
    void clientDestroyed(QObject* object);

private:
    QFont* getFontLocked(const QString& family, int pointSize, int weight, bool italic);
    int sizeFor(const QString& family, int pointSize, int weight, bool italic,
                const QString& replacementFamily);
    static QStringList readFontMap(TIniFiles* languageIni, int index);

    QList<fontCacheEntry*> m_fonts;
    QList<widgetCacheEntry*> m_widgets;
    QMutex m_lock;
    QString m_currentLanguage;
    QString m_previousLanguage;
    QStringList m_fontMap;
    TIniFiles* m_matchFile;
};

// The "Arial" of a form at a pixel size and a weight of 50, 63 or 75: the
// collector's font (the widget registered for re-fonting) or, without a
// collector, a plain one. A size below one pixel is one pixel.
QFont arialFontFor(QWidget* widget, int pixels, int weight);
