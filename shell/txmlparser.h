#pragma once
// The UI description of a screen: its button bars (environments) with their
// buttons, pictures, animations and labels, optional layouts and frames,
// named settings (characteristics) and the event and function scripts.
// TXmlConfigHandler only records: it fills item records and string lists
// that belong to the calling screen, which builds the widgets afterwards.

#include <QColor>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QIODevice;
class QXmlStreamAttributes;

// A list that owns its records: emptying or destroying it deletes them.
template <typename T>
class TRecordList : public QList<T*>
{
public:
    TRecordList() = default;
    ~TRecordList() { deleteAll(); }
    TRecordList(const TRecordList&) = delete;
    TRecordList& operator=(const TRecordList&) = delete;

    void deleteAll()
    {
        QList<T*> doomed;
        doomed.swap(*this);
        qDeleteAll(doomed);
    }
};

class TButtonItem;
class TEnviromentItem;
class TLayoutItem;
class TWidgetItem;
class TFrameItem;

using TButtonItemList = TRecordList<TButtonItem>;
using TEnviromentList = TRecordList<TEnviromentItem>;
using TLayoutList = TRecordList<TLayoutItem>;
using TWidgetItemList = TRecordList<TWidgetItem>;
using TFrameList = TRecordList<TFrameItem>;

// One button, picture, animation or label of an environment.
class TButtonItem
{
public:
    QStringList actionList;     // the element's text, one entry per piece
    QString name;
    QString imageFile;
    QString tooltip;
    QString type;               // "BUTTON" (or a button's own type), "IMAGE", "MOVIE", "LABEL"
    QString labelText;
    QString labelFont;          // family, size in design units, weight, italic
    QString cursor;
    bool enabled = true;
    bool visible = true;
    bool canBringedUp = true;
    bool overlapped = false;
    bool ignoreSpaceBetween = false;
    bool wordWrap = false;
    int frameSkip = -1;
    int wordWrapMargin = 0;     // pixels kept free on each side of wrapped text
    int textAlignment = 0x44;   // Qt alignment flags
    QSize size = QSize(10, 10); // labels: scaled when read; others unscaled
};

// One environment: it becomes one button bar.
class TEnviromentItem
{
public:
    enum BackgroundOrigin { WidgetOrigin = 0, ParentOrigin = 1, WindowOrigin = 2, AncestorOrigin = 3 };

    QStringList actionList;     // never filled from a description
    QString name;
    QString background;         // "transparent", empty (the colour), "style(...)" or a picture
    QColor backgroundColor;     // invalid when there is none
    bool visible = false;
    bool setupButtons = false;
    bool masked = false;
    bool smoothBackground = false;
    quint16 spaceBetween = 4;
    QRect geometry;             // design units; 0, 0, -1, -1 without the attribute
    int backgroundOrigin = WidgetOrigin;
    int direction = 0;          // 0 horizontal, 1 vertical
    int alignment = 0;          // 0 left or top, 1 right or bottom, 2 centre
    TButtonItemList items;
    TEnviromentList children;
};

// One placement of a named widget in a layout.
class TWidgetItem
{
public:
    QString name;
    int fromRow = 0;
    int toRow = 0;
    int fromCol = 0;
    int toCol = 0;
    int maxWidth = -1;
    int minWidth = -1;
    int minHeight = -1;
    int maxHeight = -1;
};

// A grid or box layout of existing widgets.
class TLayoutItem
{
public:
    enum Kind { Unknown = 0, Grid = 1, HBox = 2, VBox = 3 };

    QString name;
    QString parent;             // object name of the widget receiving the layout
    int kind = Unknown;
    int spacing = 0;
    int margin = 0;
    int rows = 0;
    int columns = 0;
    TWidgetItemList placements;
};

class TFrameItem
{
public:
    QString name;
    QString parent;
    int style = 0;              // Qt 3 frame shape | shadow numbers

    // ORs in the value of every frame keyword the text holds.
    void setStyle(const QString& style);
};

class TXmlConfigHandler
{
public:
    enum ReadingMode { None, Environment, Item, Events, Functions, Layout, Widget, Frame };

    // Environments nest a few levels in real descriptions; a deeper one is
    // damage, and is refused before it can cost time or stack.
    static constexpr int kMaxNesting = 16;

    // Any list may be null: what would go into it is dropped. Without an
    // environment list the handler makes and owns one.
    TXmlConfigHandler(TEnviromentList* environments, QStringList* events, QStringList* functions,
                      QStringList* characteristics, TLayoutList* layouts = nullptr,
                      TFrameList* frames = nullptr);
    ~TXmlConfigHandler();
    TXmlConfigHandler(const TXmlConfigHandler&) = delete;
    TXmlConfigHandler& operator=(const TXmlConfigHandler&) = delete;

    // Content handler, in the order the reader calls them. Each answers true,
    // but startElement answers false to an environment nested deeper than
    // kMaxNesting: the reading stops there.
    bool startDocument();
    bool startElement(const QString& namespaceURI, const QString& localName, const QString& qName,
                      const QXmlStreamAttributes& attributes);
    bool endElement(const QString& namespaceURI, const QString& localName, const QString& qName);
    bool characters(const QString& text);
    bool processingInstruction(const QString& target, const QString& data);

    // Feeds a whole description through the handler. The reading stops at
    // the first error; what came before it stays recorded. False on an error
    // (see errorString()).
    bool parse(const QByteArray& xml);
    bool parse(QIODevice* device);
    // Unscrambles a stored description in memory and parses it. False when
    // the file is missing, not a scrambled file, or not well formed.
    bool parseScrambledFile(const QString& path);
    QString errorString() const { return m_error; }

    // The list holding the environments of that nesting depth.
    TEnviromentList* getListFromIndent(int depth);
    // Cuts script text into blocks that each start with keyword.
    static void elaborateCodeString(QString text, QStringList* list, const QString& keyword);
    TEnviromentList* getEnviroments() { return m_environments; }

    // The Qt 3 alignment flags of a "labeltextalignment" value.
    static int alignmentFromString(const QString& value);

private:
    TButtonItem* lastItem();
    // Where items go: the innermost open environment, or after it closed
    // the last one of the top level.
    TEnviromentItem* itemOwner() const;
    void readEnviroment(const QXmlStreamAttributes& attributes);
    void readItem(const QString& element, const QXmlStreamAttributes& attributes);
    void readLayout(const QXmlStreamAttributes& attributes);
    void readWidget(const QXmlStreamAttributes& attributes);
    void readFrame(const QXmlStreamAttributes& attributes);
    void readCharacteristic(const QXmlStreamAttributes& attributes);

    TEnviromentList* m_environments;
    bool m_ownsList;
    // The open environments, outermost first: each new element finds its
    // place without walking the tree.
    QList<TEnviromentItem*> m_open;
    ReadingMode m_mode = None;
    QStringList* m_events;
    QStringList* m_functions;
    QStringList* m_characteristics;
    TLayoutList* m_layouts;
    TFrameList* m_frames;
    TLayoutItem* m_currentLayout = nullptr;
    TFrameItem* m_lastFrame = nullptr;
    QString m_error;
    QString m_refusal;
};
