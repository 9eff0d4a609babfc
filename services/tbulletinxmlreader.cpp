#include "services/tbulletinxmlreader.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <utility>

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
        const bool parsed = XML_Parse(parser, data.constData(), int(data.size()), XML_TRUE) == XML_STATUS_OK;
        XML_ParserFree(parser);
        if (m_result != TBulletinXmlReader::Read)
            return m_result;
        return parsed ? TBulletinXmlReader::Read : TBulletinXmlReader::Unsure;
    }

private:
    static ExpatReading& of(void* data) { return *static_cast<ExpatReading*>(data); }

    void stop(TBulletinXmlReader::Result result)
    {
        if (m_result != TBulletinXmlReader::Read)
            return;
        m_result = result;
        XML_StopParser(m_parser, XML_FALSE);
    }

    bool stopped() const { return m_result != TBulletinXmlReader::Read; }

    // Names, and values short enough to repeat (a kind, an index, a
    // colour), as shared strings: a bulletin has a few dozen, each written
    // thousands of times. A string made once for each slot of the cache it
    // falls in, until another one takes the slot.
    QString shared(const char* utf8)
    {
        const qsizetype length = qsizetype(std::strlen(utf8));
        if (length == 0 || length > kSharedLength)
            return QString::fromUtf8(utf8, length);
        // Length, first, middle and last byte tell apart most of them.
        const quint32 hash = quint32(length) * 31u + uchar(utf8[0]) * 7u + uchar(utf8[length / 2]) * 3u
            + uchar(utf8[length - 1]);
        Shared& slot = m_shared[hash % kSharedSlots];
        if (slot.bytes.size() != length || std::memcmp(slot.bytes.constData(), utf8, size_t(length)) != 0) {
            slot.bytes = QByteArray(utf8, length);
            slot.string = QString::fromUtf8(utf8, length);
        }
        return slot.string;
    }

    // Hands on the text gathered since the last markup, as the library's
    // reader hands on one text between two pieces of markup.
    void flushText()
    {
        if (m_text.isEmpty() || stopped())
            return;
        if (m_text != m_lastUtf8) {
            m_lastText = QString::fromUtf8(m_text);
            m_lastUtf8 = m_text;
        }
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
        if (++r.m_depth > TBulletinXmlReader::kMaxDepth || std::strchr(name, ':')) {
            r.stop(TBulletinXmlReader::Unsure);
            return;
        }
        r.m_attributes.clear();
        for (const XML_Char** a = attributes; *a; a += 2) {
            if (std::strchr(a[0], ':') || std::strcmp(a[0], "xmlns") == 0) {
                r.stop(TBulletinXmlReader::Unsure);
                return;
            }
            r.m_attributes.append(r.shared(a[0]), r.shared(a[1]));
        }
        const QString element = r.shared(name);
        if (!r.m_handler.startElement(element, r.m_attributes))
            r.stop(TBulletinXmlReader::Refused);
    }

    static void XMLCALL endElement(void* data, const XML_Char* name)
    {
        ExpatReading& r = of(data);
        r.flushText();
        if (r.stopped())
            return;
        --r.m_depth;
        const QString element = r.shared(name);
        r.m_handler.endElement(element);
    }

    static void XMLCALL characters(void* data, const XML_Char* text, int length)
    {
        ExpatReading& r = of(data);
        if (!r.stopped())
            r.m_text.append(text, length);
    }

    // A comment or an instruction ends the text before it; the text after
    // it is one of its own.
    static void XMLCALL comment(void* data, const XML_Char*) { of(data).flushText(); }

    static void XMLCALL instruction(void* data, const XML_Char* target, const XML_Char*)
    {
        // A target with a colon is the library's reader's, which refuses it.
        if (std::strchr(target, ':'))
            of(data).stop(TBulletinXmlReader::Unsure);
        else
            of(data).flushText();
    }

    TBulletinXmlReader::Handler& m_handler;
    XML_Parser m_parser = nullptr;
    TBulletinXmlReader::Result m_result = TBulletinXmlReader::Read;
    int m_depth = 0;
    QXmlStreamAttributes m_attributes;
    static constexpr qsizetype kSharedLength = 24;
    static constexpr quint32 kSharedSlots = 256;
    struct Shared
    {
        QByteArray bytes;
        QString string;
    };
    Shared m_shared[kSharedSlots];
    QByteArray m_text;
    QByteArray m_lastUtf8;
    QString m_lastText;
};

} // namespace

TBulletinXmlReader::Result TBulletinXmlReader::read(const QByteArray& data, Handler& handler)
{
    return ExpatReading(handler).read(data);
}
