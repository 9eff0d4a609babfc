#pragma once
// The vehicle tree of the technical-data browser: brand, model, type, year
// and fuel, kept one level per file. A level file is read a piece at a time
// (the children of the entry chosen on the level above), wrapped in a "doc"
// element; TXmlIpDataHandler turns such a piece into nodes under the chosen
// entry. myXmlErrorHandler is the handler the readers of these files and of
// the bulletins install so that XML errors are not reported: a damaged piece
// gives the nodes read before the damage.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QXmlStreamAttributes;
class TIP_DataItem;

// The nodes of one level, in file order; owns them, so a node deletes its
// subtree. owner is the node these are the children of (null for the
// browser's top list), so the browser can step back up.
class TIP_DataItemList : public QList<TIP_DataItem*>
{
public:
    explicit TIP_DataItemList(TIP_DataItem* owner = nullptr) : owner(owner) {}
    ~TIP_DataItemList() { deleteAll(); }
    TIP_DataItemList(const TIP_DataItemList&) = delete;
    TIP_DataItemList& operator=(const TIP_DataItemList&) = delete;

    void deleteAll();

    TIP_DataItem* owner;
};

class TIP_DataItem
{
public:
    explicit TIP_DataItem(TIP_DataItem* parent = nullptr) : children(this), parent(parent) {}

    QString name;                // the element's "name" attribute
    TIP_DataItemList children;
    TIP_DataItem* parent;        // null at the top of what was read
    QStringList textLines;       // one per piece of text read while this node was current
};

// Where a reader stopped on bad input.
struct TXmlParseError
{
    qint64 line = 0;
    qint64 column = 0;
    QString message;
};

// Reports nothing: every call answers true, errorString() is empty.
class myXmlErrorHandler
{
public:
    virtual ~myXmlErrorHandler() = default;
    virtual bool warning(const TXmlParseError& error);
    virtual bool error(const TXmlParseError& error);
    virtual bool fatalError(const TXmlParseError& error);
    virtual QString errorString() const;
};

class TXmlIpDataHandler
{
public:
    // The tree has six levels; a piece nesting nodes deeper than this below
    // its starting node is damage, refused before it can cost stack.
    static constexpr int kMaxNesting = 16;

    TXmlIpDataHandler() = default;
    // Frees nothing: the nodes belong to the lists that hold them.
    virtual ~TXmlIpDataHandler() = default;

    // Filled by the caller before parsing: the list that receives the nodes
    // read while no node is current, and the node to start from (may be null).
    TIP_DataItemList* rootList = nullptr;
    TIP_DataItem* currentNode = nullptr;

    // Content handler; each answers true, except startElement for a node
    // nested deeper than kMaxNesting below the starting node (the reading
    // stops there).
    virtual bool startDocument();
    virtual bool startElement(const QString& namespaceURI, const QString& localName, const QString& qName,
                              const QXmlStreamAttributes& attributes);
    virtual bool endElement(const QString& namespaceURI, const QString& localName, const QString& qName);
    virtual bool characters(const QString& text);
    virtual bool processingInstruction(const QString& target, const QString& data);

    // Feeds xml through this handler, white-space-only text included. At
    // the first error the reading stops, the error goes to errorHandler (when
    // given) and the nodes read so far stay. False on an error.
    bool parse(const QByteArray& xml, myXmlErrorHandler* errorHandler = nullptr);

    // The six element names that make nodes, compared exactly.
    static bool isNodeElement(const QString& qName);

private:
    int m_openNodes = 0; // nodes opened by this reading and not yet closed
};
