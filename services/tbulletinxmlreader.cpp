#include "services/tbulletinxmlreader.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <string>

// Names, and values short enough to repeat (a kind, an index, a colour),
// as shared strings: a bulletin has a few dozen, each written thousands of
// times. A string made once for each slot of the cache it falls in, until
// another one takes the slot.
class TBulletinXmlStrings
{
public:
    const QString& shared(const char* utf8) { return shared(utf8, std::strlen(utf8)); }

    const QString& shared(const char* utf8, size_t length)
    {
        if (length == 0)
            return m_empty;
        if (length > size_t(kSharedLength)) {
            m_long = QString::fromUtf8(utf8, qsizetype(length));
            return m_long;
        }
        // Length, first, middle and last byte tell apart most of them.
        const quint32 hash = quint32(length) * 31u + uchar(utf8[0]) * 7u + uchar(utf8[length / 2]) * 3u
            + uchar(utf8[length - 1]);
        Shared& slot = m_shared[hash % kSharedSlots];
        if (slot.bytes.size() != length || std::memcmp(slot.bytes.data(), utf8, length) != 0) {
            // The bytes' own buffer is kept for the next one.
            slot.bytes.assign(utf8, length);
            slot.string = QString::fromUtf8(utf8, qsizetype(length));
        }
        return slot.string;
    }

    TBulletinXmlAttributes attributes(const char* const* list) { return TBulletinXmlAttributes(list, *this); }

private:
    static constexpr qsizetype kSharedLength = 24;
    static constexpr quint32 kSharedSlots = 256;
    struct Shared
    {
        std::string bytes;
        QString string;
    };
    Shared m_shared[kSharedSlots];
    const QString m_empty;
    QString m_long;
};

const char* TBulletinXmlAttributes::value(const char* name) const
{
    // Most names differ in their first byte.
    for (const char* const* a = m_list; *a; a += 2) {
        if ((*a)[0] == name[0] && std::strcmp(*a, name) == 0)
            return a[1];
    }
    return nullptr;
}

QString TBulletinXmlAttributes::string(const char* name) const
{
    const char* const written = value(name);
    return written ? m_strings.shared(written) : QString();
}

QXmlStreamAttributes TBulletinXmlAttributes::toStreamAttributes() const
{
    QXmlStreamAttributes list;
    for (const char* const* a = m_list; *a; a += 2) {
        // A copy: the value may take the name's slot.
        const QString name = m_strings.shared(a[0]);
        list.append(name, m_strings.shared(a[1]));
    }
    return list;
}

namespace {

class ExpatReading
{
public:
    explicit ExpatReading(TBulletinXmlReader::Handler& handler) : m_handler(handler) {}

    TBulletinXmlReader::Result read(const QByteArray& data)
    {
        // UTF-8 whatever the text declares: a declaration of another
        // encoding is the library's reader's (xmlDeclaration), and so is a
        // text in UTF-16, which expat then finds not well-formed.
        XML_Parser parser = data.size() <= INT_MAX ? XML_ParserCreate("UTF-8") : nullptr;
        if (!parser)
            return TBulletinXmlReader::Unsure;
        m_parser = parser;
        XML_SetUserData(parser, this);
        XML_SetXmlDeclHandler(parser, xmlDeclaration);
        XML_SetStartDoctypeDeclHandler(parser, documentType);
        XML_SetElementHandler(parser, startElement, endElement);
        XML_SetCharacterDataHandler(parser, characters);
        XML_SetCommentHandler(parser, comment);
        XML_SetProcessingInstructionHandler(parser, instruction);
        XML_SetStartCdataSectionHandler(parser, cdata);
        XML_SetSkippedEntityHandler(parser, skippedEntity);
        // In one piece: expat counts lines and columns over each piece
        // before the last, the longest part of its work on a long text.
        const bool parsed = XML_Parse(parser, data.constData(), int(data.size()), XML_TRUE) == XML_STATUS_OK;
        XML_ParserFree(parser);
        if (m_result != TBulletinXmlReader::Read)
            return m_result;
        return parsed ? TBulletinXmlReader::Read : TBulletinXmlReader::Unsure;
    }

private:
    static ExpatReading& of(void* data) { return *static_cast<ExpatReading*>(data); }

    // Names are short: a loop of our own costs less than a call.
    static bool hasColon(const char* name)
    {
        for (; *name; ++name) {
            if (*name == ':')
                return true;
        }
        return false;
    }

    void stop(TBulletinXmlReader::Result result)
    {
        if (m_result != TBulletinXmlReader::Read)
            return;
        m_result = result;
        XML_StopParser(m_parser, XML_FALSE);
    }

    bool stopped() const { return m_result != TBulletinXmlReader::Read; }

    // Hands on the text gathered since the last markup, as the library's
    // reader hands on one text between two pieces of markup.
    void flushText()
    {
        if (m_text.empty() || stopped())
            return;
        if (m_text != m_lastUtf8) {
            m_lastText = QString::fromUtf8(m_text.data(), qsizetype(m_text.size()));
            m_lastUtf8.assign(m_text);
        }
        // Both keep their buffers for the texts after it.
        m_text.clear();
        m_handler.characters(m_lastText);
    }

    static void XMLCALL xmlDeclaration(void* data, const XML_Char* version, const XML_Char* encoding, int)
    {
        ExpatReading& r = of(data);
        if ((version && std::strcmp(version, "1.0") != 0) || (encoding && qstricmp(encoding, "UTF-8") != 0))
            r.stop(TBulletinXmlReader::Unsure);
    }

    static void XMLCALL documentType(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        of(data).stop(TBulletinXmlReader::Unsure);
    }

    static void XMLCALL cdata(void* data) { of(data).stop(TBulletinXmlReader::Unsure); }

    static void XMLCALL skippedEntity(void* data, const XML_Char*, int) { of(data).stop(TBulletinXmlReader::Unsure); }

    static void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        ExpatReading& r = of(data);
        r.flushText();
        if (r.stopped())
            return;
        // Prefixes and namespaces are the library's reader's: it checks
        // them, expat (without its namespace processing) does not.
        if (++r.m_depth > TBulletinXmlReader::kMaxDepth || hasColon(name)) {
            r.stop(TBulletinXmlReader::Unsure);
            return;
        }
        for (const XML_Char** a = attributes; *a; a += 2) {
            if (hasColon(*a) || std::strcmp(*a, "xmlns") == 0) {
                r.stop(TBulletinXmlReader::Unsure);
                return;
            }
        }
        // A copy: a value read from the attributes may take the name's slot.
        const QString element = r.m_strings.shared(name);
        if (!r.m_handler.startElement(element, r.m_strings.attributes(attributes)))
            r.stop(TBulletinXmlReader::Refused);
    }

    static void XMLCALL endElement(void* data, const XML_Char* name)
    {
        ExpatReading& r = of(data);
        r.flushText();
        if (r.stopped())
            return;
        --r.m_depth;
        r.m_handler.endElement(r.m_strings.shared(name));
    }

    static void XMLCALL characters(void* data, const XML_Char* text, int length)
    {
        ExpatReading& r = of(data);
        if (!r.stopped())
            r.m_text.append(text, size_t(length));
    }

    // A comment or an instruction ends the text before it; the text after
    // it is one of its own.
    static void XMLCALL comment(void* data, const XML_Char*) { of(data).flushText(); }

    static void XMLCALL instruction(void* data, const XML_Char* target, const XML_Char*)
    {
        // A target with a colon is the library's reader's, which refuses it.
        if (hasColon(target))
            of(data).stop(TBulletinXmlReader::Unsure);
        else
            of(data).flushText();
    }

    TBulletinXmlReader::Handler& m_handler;
    XML_Parser m_parser = nullptr;
    TBulletinXmlReader::Result m_result = TBulletinXmlReader::Read;
    int m_depth = 0;
    TBulletinXmlStrings m_strings;
    // The UTF-8 of the text being gathered, and of the last one handed on.
    std::string m_text;
    std::string m_lastUtf8;
    QString m_lastText;
};

} // namespace

TBulletinXmlReader::Result TBulletinXmlReader::read(const QByteArray& data, Handler& handler)
{
    return ExpatReading(handler).read(data);
}
