#pragma once
// The reader of repair bulletins: fed by an XML stream reader, it builds
// the element tree of one bulletin into a document the caller owns.
//
// Element names are compared in lower case, end tags as written. A
// paragraph always goes under the document, and after its end tag it stays
// the element that receives what follows, up to the next paragraph. The
// reader refuses a cell outside a table, a link end outside a diagram link
// and a diagram component outside a diagram: the reading stops there and
// fails, and what was read before stays in the tree. So does a bulletin
// whose elements nest deeper than kMaxDepth, refused before its tree could
// cost the stack of whoever walks it, and one whose tables nest deeper than
// kMaxTableDepth: the viewer's layout of nested tables costs about twice as
// much per level. The viewer lays out the text of a paragraph or a cell as
// one block, and a word that long in a time that grows with its square: a
// bulletin with a word of more than kMaxWordChars characters, or more than
// kMaxBlockChars of text in one paragraph or cell, is refused as well. A
// bulletin longer than kMaxBytes is refused, and nothing of it kept (a file
// before a byte of it is read, a stream once it passes the bound): it is
// read whole before anything is shown, and its tree and page grow with it.
// The reader takes the bulletin's bytes from the device and reads them with
// libxml2 (TBulletinXmlReader), or, when that one is unsure or the bulletin
// is refused, with the library's stream reader, which says where and why.
// No bulletin declares entities or attributes: one that does is refused at
// the declaration, before a use of one (or a default given to every element
// it names) could grow it past any bound, and so is one with a name longer
// than TBulletinXmlReader::kMaxNameChars; a byte that is not UTF-8 is told
// at its own line and column.

#include <QColor>
#include <QString>
#include <QtGlobal>

class QByteArray;
class QIODevice;
class QXmlStreamAttributes;
class QXmlStreamReader;
class TBaseHtmlElement;
class TBulletinAttributes;
struct TBulletinStartRow;
class TDocument;
class myXmlErrorHandler;

// Why a bulletin was not read, kept for the page shown in its place.
struct TBulletinFault
{
    enum Kind {
        None,
        Missing,       // no such file
        Unreadable,    // there, but it does not open
        BadName,       // a name that is not a file of the bulletins' folder
        TooLong,       // more than kMaxBytes
        TooDeep,       // elements nested deeper than kMaxDepth
        TablesTooDeep, // tables nested deeper than kMaxTableDepth
        LongWord,      // a word of more than kMaxWordChars
        LongBlock,     // more than kMaxBlockChars in one paragraph or cell
        Damaged,       // not well-formed, or an element where it cannot be
        Empty,         // nothing but blanks in the file
    };
    Kind kind = None;
    // Where the reading stopped, for a damaged bulletin.
    qint64 line = 0;
    qint64 column = 0;

    // What the mechanic reads, in the language of the screen, about the
    // bulletin of that name; empty for None.
    QString message(const QString& name) const;
};

class TXmlBollettiniHandler
{
public:
    static constexpr int kMaxDepth = 200;
    static constexpr int kMaxTableDepth = 8;
    static constexpr int kMaxWordChars = 1024;
    static constexpr int kMaxBlockChars = 64 * 1024;
    static constexpr qint64 kMaxBytes = 4 * 1024 * 1024;

    TXmlBollettiniHandler() = default;
    virtual ~TXmlBollettiniHandler() = default;
    TXmlBollettiniHandler(const TXmlBollettiniHandler&) = delete;
    TXmlBollettiniHandler& operator=(const TXmlBollettiniHandler&) = delete;

    // Set by the caller before parsing; not owned. The elements read are
    // handed to it (TDocument::adopt).
    TDocument* doc = nullptr;
    // The element that receives new children.
    TBaseHtmlElement* current = nullptr;

    virtual bool startDocument();
    virtual bool startElement(const QString& namespaceURI, const QString& localName, const QString& qName,
                              const QXmlStreamAttributes& attributes);
    virtual bool endElement(const QString& namespaceURI, const QString& localName, const QString& qName);
    virtual bool characters(const QString& text);
    virtual bool processingInstruction(const QString& target, const QString& data);

    // Reads a whole bulletin. False on malformed XML, a refusal, more than
    // kMaxBytes or no doc; the error then goes to errorHandler (when given)
    // and stays readable in errorString().
    bool parse(QIODevice* device, myXmlErrorHandler* errorHandler = nullptr);
    bool parse(const QByteArray& xml, myXmlErrorHandler* errorHandler = nullptr);
    QString errorString() const { return m_error; }
    TBulletinFault fault() const { return m_fault; }

private:
    friend class TBulletinAttributes;
    // A start tag's work, its attributes read from either reader.
    bool start(const QString& qName, const TBulletinAttributes& attributes);
    // False (with the reason set) when text written into the element's
    // block makes that block too long to lay out.
    bool addText(TBaseHtmlElement* block, QStringView text);
    bool parseStream(QIODevice* device, myXmlErrorHandler* errorHandler);
    // The whole of device into data: false when it holds more than
    // kMaxBytes (what is read past the bound is never kept).
    static bool readWhole(QIODevice* device, QByteArray& data);
    // The tokens of a whole bulletin handed to the element callbacks: by
    // libxml2, true when it read all of it and nothing was refused; by the
    // library's reader, which stops at a refusal with its reason.
    bool readTokens(QByteArray data);
    void readTokens(QXmlStreamReader& reader);
    // Refuses a bulletin longer than kMaxBytes: false, nothing of it kept.
    bool refuseTooLong(myXmlErrorHandler* errorHandler);

    // Why startElement refused, for the error text and the fault.
    QString m_refusal;
    TBulletinFault::Kind m_refusalKind = TBulletinFault::Damaged;
    TBulletinFault m_fault;
    QString m_error;
    // Colours read, with the text each was read from: the cells of a
    // bulletin repeat a few.
    struct Colors
    {
        static constexpr int kSlots = 4;
        QString text[kSlots];
        QColor color[kSlots];
        int next = 0;
    } m_colors;
    // The rows of the names met last (null for a name of no element), with
    // the name's string: a bulletin repeats a few names.
    static constexpr int kNameMemo = 8;
    struct NameMemo
    {
        QString name;
        const TBulletinStartRow* row = nullptr;
    } m_names[kNameMemo];
    int m_nextName = 0;
};

// Opens the bulletin at path and reads it into doc with a reader whose
// errors are not reported. False when the file cannot be read or the
// reading fails; error (when given) then says why for the log, and fault
// (when given) for the screen.
bool readBulletin(const QString& path, TDocument* doc, QString* error = nullptr, TBulletinFault* fault = nullptr);
