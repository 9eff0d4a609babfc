#pragma once
// Reads the XML bulletins are written in with expat, and hands on the
// tokens the library's stream reader (QXmlStreamReader) gives for the same
// text: start and end tags with their attributes as written, and the text
// between markup (line ends and entities resolved, split where a tag, a
// comment or a processing instruction stands, none of it outside the root
// element). The library's reader decodes and copies every character one by
// one, most of the time a long bulletin takes to read; expat works on the
// bytes.
//
// What the two readers would not hand on alike is left to the library's
// reader: a document type, CDATA, a prefixed name, a namespace declaration
// or an instruction's target with a colon (the library's reader checks
// names against namespaces), a declaration of another version or encoding, elements
// nested deeper than kMaxDepth (expat's memory for them grows with each
// level). So is anything expat finds not well-formed: the library's reader
// says where and why. The reading then ends with Unsure, and the caller reads
// the text again with the library's reader.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <QXmlStreamAttributes>

class TBulletinXmlStrings;

// The attributes of a start tag as expat hands them: UTF-8 names and values
// in turn, as written (entities and line ends resolved), ended by a null.
// Read in place: a value is made a string only when asked for.
class TBulletinXmlAttributes
{
public:
    // The value written for name, null when the tag has none.
    const char* value(const char* name) const;
    // The same as a string, empty when not written; a short value written
    // before comes as that one's shared string.
    QString string(const char* name) const;
    // All of them as the library's reader lists them.
    QXmlStreamAttributes toStreamAttributes() const;

private:
    friend class TBulletinXmlStrings;
    TBulletinXmlAttributes(const char* const* list, TBulletinXmlStrings& strings) : m_list(list), m_strings(strings) {}

    const char* const* m_list;
    TBulletinXmlStrings& m_strings;
};

class TBulletinXmlReader
{
public:
    // Deeper elements are the library's reader's to read (or refuse).
    static constexpr int kMaxDepth = 4096;

    // Receives the tokens in the order of the text.
    class Handler
    {
    public:
        virtual ~Handler() = default;
        // False stops the reading (Refused). A name written before is
        // handed on as the same shared string; the attributes are valid
        // for the call only.
        virtual bool startElement(const QString& name, const TBulletinXmlAttributes& attributes) = 0;
        virtual void endElement(const QString& name) = 0;
        // A text like the one before it is handed on as that one's string.
        virtual void characters(const QString& text) = 0;
    };

    enum Result {
        Read,     // the whole text, every token handed on
        Refused,  // the handler stopped it
        Unsure,   // not well-formed, or beyond what is handed on as the library's reader would
    };

    static Result read(const QByteArray& data, Handler& handler);
};
