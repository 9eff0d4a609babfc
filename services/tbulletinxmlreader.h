#pragma once
// Reads the XML bulletins are written in with libxml2's SAX2 parser, and
// hands on the tokens the library's stream reader (QXmlStreamReader) gives
// for the same text: start and end tags with their attributes as written,
// and the text between markup (line ends and entities resolved, split where
// a tag, a comment or a processing instruction stands, none of it outside
// the root element). The library's reader decodes and copies every
// character one by one, most of the time a long bulletin takes to read;
// libxml2 works on the bytes, and hands on values where they lie.
//
// What the two readers would not hand on alike is left to the library's
// reader: a document type, CDATA, a prefixed name, a namespace declaration,
// a name beyond ASCII or an instruction's target with a colon (the two
// check names by rules of their own), a name longer than kMaxNameChars (the
// library's reader does not read one whole, and the bulletin reader refuses
// it), a declaration of another version or encoding, a text that is not
// UTF-8, elements nested deeper than kMaxDepth (libxml2's own bound). So is
// anything libxml2 finds not well-formed: the library's reader says where
// and why. The reading then ends with Unsure, and the caller reads the
// text again with the library's reader.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QXmlStreamAttributes>

class TBulletinXmlStrings;

// The attributes of a start tag as libxml2 hands them: five pointers an
// attribute (its name, a prefix and a namespace, none here, then its value
// and the value's end), UTF-8, entities and line ends resolved. Read in
// place: a value is made a string only when asked for.
class TBulletinXmlAttributes
{
public:
    // The value written for name, empty when the tag has none.
    QByteArrayView value(const char* name) const;
    // The same as a string; a short value written before comes as that
    // one's shared string.
    QString string(const char* name) const;
    // All of them as the library's reader lists them.
    QXmlStreamAttributes toStreamAttributes() const;

private:
    friend class TBulletinXmlStrings;
    TBulletinXmlAttributes(const unsigned char* const* list, int count, TBulletinXmlStrings& strings)
        : m_list(list), m_count(count), m_strings(strings)
    {
    }

    const unsigned char* const* m_list;
    int m_count;
    TBulletinXmlStrings& m_strings;
};

class TBulletinXmlReader
{
public:
    // Deeper elements are the library's reader's to read (or refuse):
    // libxml2 refuses them.
    static constexpr int kMaxDepth = 256;
    // The longest name (of an element, an attribute, an instruction's
    // target) the library's reader reads whole; a bulletin with a longer
    // one is refused, whichever reader meets it.
    static constexpr int kMaxNameChars = 4096;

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

    // data is let go as soon as libxml2 holds its own copy: a caller that
    // hands over its only one (std::move) has its memory back for the
    // tree being read, and reads the text again if it needs it.
    static Result read(QByteArray data, Handler& handler);
};
