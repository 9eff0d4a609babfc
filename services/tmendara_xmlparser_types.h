#pragma once
// The element tree of a repair bulletin: a document of paragraphs, texts,
// tables, pictures and separators, each able to write itself as HTML for
// the bulletin viewer. The links, the pin-diagram kinds and the XML writer
// are kept for bulletins that carry them, though no screen shows them.
//
// The lists of the tree (children, contents, links, components) never own
// their elements and clear() only empties them. The elements the reader
// creates are owned by the document they were read into (adopt) and freed
// with it, so a parsed tree lives exactly as long as its document.

#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QXmlStreamAttributes>

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

class QPainter;

class TBaseHtmlElement
{
public:
    enum emType {
        typeLink = 1,
        typeTableElement = 3,
        typeValue = 4,
        typeTable = 5,
        typeParagrafo = 6,
        typeDocument = 7,
        typeImage = 8,
        typeSeparator = 9,
        typeDiagram = 10,
        typeDiagramComponent = 11,
        typeDiagramLink = 12,
        typePosizione = 13,
    };

    TBaseHtmlElement() = default;
    virtual ~TBaseHtmlElement() = default;
    TBaseHtmlElement(const TBaseHtmlElement&) = delete;
    TBaseHtmlElement& operator=(const TBaseHtmlElement&) = delete;

    // Which kinds this element may contain; nothing consults it while reading.
    virtual bool isChild(emType type) = 0;
    virtual emType getType() = 0;
    // The children's HTML, each followed by a line break.
    virtual QString toHtml();
    virtual void loadFromHtml(QString& html) = 0;
    // Clears every child, then forgets them (they are not freed).
    virtual void clear();
    // The children's XML, each followed by a line break.
    virtual QString toXml();

    QString typeAsString() const { return QString(); }

    QString name;
    QString name2;
    QList<TBaseHtmlElement*> children;
    TBaseHtmlElement* parent = nullptr;
    QString text;
    QXmlStreamAttributes attributes;
    // Characters of written text read into this element's block (a
    // paragraph's, a cell's): the reader refuses a block too long to lay out.
    qsizetype blockChars = 0;

protected:
    QString childrenHtml();
    void appendChildrenHtml(QString& html);
};

// A table cell.
class TTableElement : public TBaseHtmlElement
{
public:
    bool isChild(emType type) override;
    emType getType() override { return typeTableElement; }
    void loadFromHtml(QString& html) override { cellText2 = html; }
    void clear() override;

    // Row first, then column.
    bool operator<(const TTableElement& other) const;
    // True when this cell's column or row is smaller than the other's.
    bool operator<(const TTableElement* other) const;

    QString cellText1;
    QString cellText2;
    int row = 0;
    int column = 0;
    int alignment = 0; // Qt::Alignment bits
    QColor bgColor;
    QColor fgColor;
};

bool lessThan(const TTableElement* a, const TTableElement* b);

// A text: written as it is (kind 0) or looked up by its number (kind 1).
class TValue : public TTableElement
{
public:
    TValue() { TValue::clear(); }
    bool isChild(emType) override { return false; }
    emType getType() override { return typeValue; }
    QString toHtml() override;
    void clear() override;
    // The plain text.
    virtual QString toString();

    static QStringList getSizeStrings();

    QColor color;
    bool bold = false;
    int size = 0; // heading level, 0 plain
    int kind = 1;
    QString value;
    int index = 0;
};

// The cells of a table, kept in their own list apart from the children.
class TTableContents : public QList<TTableElement*>
{
public:
    // Row, then column: -1 when a is the smaller, 1 otherwise (never 0).
    static int compareItems(const TTableElement* a, const TTableElement* b);
    void sortCells();
};

class TTable : public TBaseHtmlElement
{
public:
    TTable() { name = QStringLiteral("Tabella"); }
    bool isChild(emType) override { return false; }
    emType getType() override { return typeTable; }
    QString toHtml() override;
    void loadFromHtml(QString&) override {}
    void clear() override;
    QString toXml() override;

    TTableContents contents;
    int border = 0;
};

class TParagrafo : public TBaseHtmlElement
{
public:
    TParagrafo() { name = QStringLiteral("Paragrafo"); }
    bool isChild(emType type) override;
    emType getType() override { return typeParagrafo; }
    QString toHtml() override;
    void loadFromHtml(QString&) override {}

    TValue title;
};

class TDocument : public TBaseHtmlElement
{
public:
    TDocument() = default;
    ~TDocument() override;
    bool isChild(emType) override { return true; }
    emType getType() override { return typeDocument; }
    QString toHtml() override;
    void loadFromHtml(QString&) override {}
    // Resets the title and forgets the tree; the elements this document
    // owns are freed, since no list of it reaches them any more.
    void clear() override;

    // Makes an element the document owns and frees with itself (or at its
    // next clear). A bulletin has tens of thousands: they are laid out in
    // large blocks of the document's, not allocated one by one.
    template <class T> T* make()
    {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        T* element = new (place(sizeof(T))) T;
        m_owned.push_back(element);
        return element;
    }
    std::size_t ownedCount() const { return m_owned.size(); }

    TValue title;

private:
    // Room for size bytes in the last block, or in a new one.
    void* place(std::size_t size);
    void freeOwned();

    std::vector<TBaseHtmlElement*> m_owned;
    std::vector<std::unique_ptr<std::max_align_t[]>> m_blocks;
    // Bytes taken of the last block.
    std::size_t m_taken = 0;
};

class TImage : public TBaseHtmlElement
{
public:
    bool isChild(emType) override { return false; }
    emType getType() override { return typeImage; }
    QString toHtml() override;
    void loadFromHtml(QString&) override {}
    void clear() override;

    // Where the pictures of bulletins are, under the program's directory.
    static QString imagesFolder();

    QString path;
};

class TLink : public TBaseHtmlElement
{
public:
    bool isChild(emType) override { return false; }
    emType getType() override { return typeLink; }
    QString toHtml() override { return QString(); }
    void loadFromHtml(QString&) override {}
    void clear() override;
    QString toXml() override;

    QString target;
    int index = 0;
};

class TSeparator : public TBaseHtmlElement
{
public:
    bool isChild(emType) override { return false; }
    emType getType() override { return typeSeparator; }
    QString toHtml() override { return QStringLiteral("<br>"); }
    void loadFromHtml(QString&) override {}
    QString toXml() override { return QStringLiteral("\n<separatore/>\n"); }
};

// One end of a pin-diagram link.
struct TLinkPosition
{
    // A fixed underlying type: a side read from a file may hold any number.
    enum TSide : int { north = 0, south = 1, east = 2, west = 3 };

    void setSide(const QString& s);
    QString sideToString(bool shortForm) const;

    int row = 0;
    int col = 0;
    TSide side = north;
    quint8 position = 0;
    QString pin;
};

class TDiagramComponent : public TBaseHtmlElement
{
public:
    bool isChild(emType) override { return false; }
    emType getType() override { return typeDiagramComponent; }
    QString toHtml() override { return QString(); }
    void loadFromHtml(QString&) override {}
    void clear() override {}
    // The block as a white square with a black frame. The block's picture
    // is loaded, not painted: the drawing stays the frame alone.
    void draw(QPainter* painter);
    // Where the block's picture is looked for.
    QString picturePath() const;

    QString imagePath;
    int col = 0;
    int row = 0;
};

class TDiagramLink : public TBaseHtmlElement
{
public:
    bool isChild(emType) override { return false; }
    emType getType() override { return typeDiagramLink; }
    QString toHtml() override { return QString(); }
    void loadFromHtml(QString&) override {}
    void clear() override {}
    void draw(QPainter*) {}

    TLinkPosition start;
    TLinkPosition end;
};

class TDiagramLinkList : public QList<TDiagramLink*>
{
public:
    void draw(QPainter*) {}
};

class TDiagramComponentList : public QList<TDiagramComponent*>
{
public:
    void draw(QPainter* painter);
};

class TDiagram : public TBaseHtmlElement
{
public:
    bool isChild(emType) override { return false; }
    emType getType() override { return typeDiagram; }
    QString toHtml() override { return QString(); }
    void loadFromHtml(QString&) override {}
    // Forgets links and components; the children stay.
    void clear() override;
    QSize getDrawSize() const;
    void draw(QPainter* painter);

    TDiagramLinkList links;
    TDiagramComponentList components;
};

struct TPosizioneData
{
    void draw(QPainter*, const QSize&) {}
};

class TPosizione : public TBaseHtmlElement
{
public:
    bool isChild(emType) override { return false; }
    emType getType() override { return typePosizione; }
    QString toHtml() override { return QString(); }
    void loadFromHtml(QString&) override {}
    void clear() override {}
    void draw(QPainter*, const QString&) {}

    QList<TPosizioneData*> data;
    QString path;
};

// Bulletin texts from the bulletin catalogue of the current language.
QString findTesto(QString a, QString b);
// The plain text of number n; a whole thousand (n % 1000 == 0) reads n + 1,
// or n + 3 when that is empty.
QString findTesto(int n, QString language, bool flag);
// The same text as HTML numeric character references.
QString findTesto(int n, QString language);

// Pin-diagram geometry, in design units: 100 x 100 blocks on a 200-unit grid.
QRect getBlockRect(int row, int col);
QPoint getPoint(QPoint p, TLinkPosition::TSide side, int position);
QPoint getTextPoint(QPoint p, TLinkPosition::TSide side, int position);
QPoint getSecondPoint(QPoint p, TLinkPosition::TSide side, int position);
QPoint getThirdPoint(QPoint p, TLinkPosition::TSide side, int position);
