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
// cost the stack of whoever walks it.

#include <QString>

class QByteArray;
class QIODevice;
class QXmlStreamAttributes;
class TBaseHtmlElement;
class TDocument;
class myXmlErrorHandler;

class TXmlBollettiniHandler
{
public:
    static constexpr int kMaxDepth = 200;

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

    // Reads a whole bulletin. False on malformed XML, a refusal or no doc;
    // the error then goes to errorHandler (when given) and stays readable in
    // errorString().
    bool parse(QIODevice* device, myXmlErrorHandler* errorHandler = nullptr);
    bool parse(const QByteArray& xml, myXmlErrorHandler* errorHandler = nullptr);
    QString errorString() const { return m_error; }

private:
    // Why startElement refused, for the error text.
    QString m_refusal;
    QString m_error;
};

// Opens the bulletin at path and reads it into doc with a reader whose
// errors are not reported. False when the file cannot be read or the
// reading fails; error (when given) then says why.
bool readBulletin(const QString& path, TDocument* doc, QString* error = nullptr);
