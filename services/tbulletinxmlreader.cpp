#include "services/tbulletinxmlreader.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

// Names, and values short enough to repeat (a kind, an index, a colour),
// as shared strings: a bulletin has a few dozen, each written thousands of
// times. A string made once for each slot of the cache it falls in, until
// another one takes the slot.
class TBulletinXmlStrings
{
public:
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

    // An element's or an attribute's name, which libxml2 keeps once in its
    // dictionary and hands on as the same pointer each time.
    const QString& name(const unsigned char* interned)
    {
        Name& slot = m_names[(quintptr(interned) >> 3) % kNameSlots];
        if (slot.interned != interned) {
            slot.interned = interned;
            slot.string = QString::fromUtf8(reinterpret_cast<const char*>(interned));
        }
        return slot.string;
    }

    TBulletinXmlAttributes attributes(const unsigned char* const* list, int count)
    {
        return TBulletinXmlAttributes(list, count, *this);
    }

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
    static constexpr quintptr kNameSlots = 64;
    struct Name
    {
        const unsigned char* interned = nullptr;
        QString string;
    };
    Name m_names[kNameSlots];
};

QByteArrayView TBulletinXmlAttributes::value(const char* name) const
{
    for (int i = 0; i < m_count; ++i) {
        const char* const written = reinterpret_cast<const char*>(m_list[5 * i]);
        // Most names differ in their first byte.
        if (written[0] == name[0] && std::strcmp(written, name) == 0) {
            const unsigned char* const from = m_list[5 * i + 3];
            return QByteArrayView(from, m_list[5 * i + 4] - from);
        }
    }
    return QByteArrayView();
}

QString TBulletinXmlAttributes::string(const char* name) const
{
    const QByteArrayView written = value(name);
    return m_strings.shared(written.data(), size_t(written.size()));
}

QXmlStreamAttributes TBulletinXmlAttributes::toStreamAttributes() const
{
    QXmlStreamAttributes list;
    list.reserve(m_count);
    for (int i = 0; i < m_count; ++i) {
        const unsigned char* const from = m_list[5 * i + 3];
        // A copy: the value may take a slot the name's string is in.
        const QString name = m_strings.name(m_list[5 * i]);
        list.append(name, m_strings.shared(reinterpret_cast<const char*>(from), size_t(m_list[5 * i + 4] - from)));
    }
    return list;
}

namespace {

class SaxReading
{
public:
    explicit SaxReading(TBulletinXmlReader::Handler& handler) : m_handler(handler) {}

    TBulletinXmlReader::Result read(QByteArray data)
    {
        // Once, before any thread reads: libxml2's tables.
        static std::once_flag initialised;
        std::call_once(initialised, [] { xmlInitParser(); });
        // libxml2 takes a nul for the end of the text and drops a byte order
        // mark past the first character, where the library's reader refuses
        // the one and keeps the other (a zero-width space).
        if (data.contains('\0') || hasMarkPastStart(data))
            return TBulletinXmlReader::Unsure;
        xmlSAXHandler sax;
        std::memset(&sax, 0, sizeof sax);
        sax.initialized = XML_SAX2_MAGIC;
        sax.startDocument = startDocument;
        sax.internalSubset = documentType;
        sax.startElementNs = startElement;
        sax.endElementNs = endElement;
        // Blanks between elements are text as any other.
        sax.characters = characters;
        sax.ignorableWhitespace = characters;
        sax.comment = comment;
        sax.processingInstruction = instruction;
        sax.cdataBlock = cdata;
        sax.reference = reference;
        // What is not well-formed is the library's reader's to tell.
        sax.serror = quiet;
        xmlParserCtxtPtr context =
            data.size() <= INT_MAX ? xmlCreateMemoryParserCtxt(data.constData(), int(data.size())) : nullptr;
        if (!context)
            return TBulletinXmlReader::Unsure;
        // libxml2 reads its own copy: ours goes now, and with it, when
        // the caller handed over its only one, megabytes the tree and its
        // strings take instead.
        data = QByteArray();
        m_context = context;
        // Ours for the reading, as xmlSAXUserParseMemory lends one.
        const xmlSAXHandlerPtr own = context->sax;
        context->sax = &sax;
        context->userData = this;
        // No network, and no document type is ever read (one is left to
        // the library's reader), so the only entities to replace are the
        // five of XML: replaced in values too, not written back as
        // character references.
        xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOENT);
        xmlParseDocument(context);
        const bool wellFormed = context->wellFormed && context->nsWellFormed;
        context->sax = own;
        if (context->myDoc) {
            xmlFreeDoc(context->myDoc);
            context->myDoc = nullptr;
        }
        xmlFreeParserCtxt(context);
        if (m_result != TBulletinXmlReader::Read)
            return m_result;
        return wellFormed ? TBulletinXmlReader::Read : TBulletinXmlReader::Unsure;
    }

private:
    static SaxReading& of(void* data) { return *static_cast<SaxReading*>(data); }

    // A byte order mark after the first byte. Its first byte is rare in a
    // bulletin: memchr finds it faster than a search for the three.
    static bool hasMarkPastStart(const QByteArray& data)
    {
        const char* at = data.constData() + 1;
        const char* const end = data.constData() + data.size();
        while (at < end) {
            at = static_cast<const char*>(std::memchr(at, '\xEF', size_t(end - at)));
            if (!at)
                return false;
            if (end - at >= 3 && at[1] == '\xBB' && at[2] == '\xBF')
                return true;
            ++at;
        }
        return false;
    }

    static int readMore(void* data, char* buffer, int length)
    {
        QByteArrayView& rest = of(data).m_data;
        const qsizetype n = qMin<qsizetype>(length, rest.size());
        std::memcpy(buffer, rest.data(), size_t(n));
        rest = rest.sliced(n);
        return int(n);
    }

    // A name the library's reader would check by rules of its own (a
    // prefix, a character beyond ASCII), or one longer than it reads.
    static bool unplain(const unsigned char* name)
    {
        const unsigned char* const start = name;
        for (; *name; ++name) {
            if (*name == ':' || *name >= 0x80)
                return true;
        }
        return name - start > TBulletinXmlReader::kMaxNameChars;
    }

    void stop(TBulletinXmlReader::Result result)
    {
        if (m_result != TBulletinXmlReader::Read)
            return;
        m_result = result;
        xmlStopParser(m_context);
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

    // After the declaration: a version but 1.0, an encoding but UTF-8, or
    // a text libxml2 converts (UTF-16 and the like) are the library's
    // reader's.
    static void startDocument(void* data)
    {
        SaxReading& r = of(data);
        const xmlParserCtxtPtr c = r.m_context;
        const bool converted = c->input && c->input->buf && c->input->buf->encoder;
        const bool declared = c->input && c->input->encoding;
        if (converted || declared || (c->version && xmlStrcmp(c->version, BAD_CAST "1.0") != 0)
            || (c->encoding && xmlStrcasecmp(c->encoding, BAD_CAST "UTF-8") != 0))
            r.stop(TBulletinXmlReader::Unsure);
    }

    static void documentType(void* data, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        of(data).stop(TBulletinXmlReader::Unsure);
    }

    static void cdata(void* data, const xmlChar*, int) { of(data).stop(TBulletinXmlReader::Unsure); }

    // Only an entity of a document type comes here.
    static void reference(void* data, const xmlChar*) { of(data).stop(TBulletinXmlReader::Unsure); }

    static void quiet(void*, xmlErrorPtr) {}

    static void startElement(void* data, const xmlChar* name, const xmlChar* prefix, const xmlChar*, int namespaces,
                             const xmlChar**, int count, int, const xmlChar** attributes)
    {
        SaxReading& r = of(data);
        r.flushText();
        if (r.stopped())
            return;
        // Prefixes and namespaces are the library's reader's: it checks
        // them by rules of its own.
        if (++r.m_depth > TBulletinXmlReader::kMaxDepth || prefix || namespaces > 0 || unplain(name)) {
            r.stop(TBulletinXmlReader::Unsure);
            return;
        }
        for (int i = 0; i < count; ++i) {
            if (attributes[5 * i + 1] || unplain(attributes[5 * i])) {
                r.stop(TBulletinXmlReader::Unsure);
                return;
            }
        }
        // A copy: an attribute's name may take the slot of the element's.
        const QString element = r.m_strings.name(name);
        if (!r.m_handler.startElement(element, r.m_strings.attributes(attributes, count)))
            r.stop(TBulletinXmlReader::Refused);
    }

    static void endElement(void* data, const xmlChar* name, const xmlChar*, const xmlChar*)
    {
        SaxReading& r = of(data);
        r.flushText();
        if (r.stopped())
            return;
        --r.m_depth;
        r.m_handler.endElement(r.m_strings.name(name));
    }

    static void characters(void* data, const xmlChar* text, int length)
    {
        SaxReading& r = of(data);
        if (!r.stopped())
            r.m_text.append(reinterpret_cast<const char*>(text), size_t(length));
    }

    // A comment or an instruction ends the text before it; the text after
    // it is one of its own.
    static void comment(void* data, const xmlChar*) { of(data).flushText(); }

    static void instruction(void* data, const xmlChar* target, const xmlChar*)
    {
        // A target with a colon is the library's reader's, which refuses
        // it; so is one too long, which the bulletin reader refuses.
        if (unplain(target))
            of(data).stop(TBulletinXmlReader::Unsure);
        else
            of(data).flushText();
    }

    TBulletinXmlReader::Handler& m_handler;
    xmlParserCtxtPtr m_context = nullptr;
    // What libxml2 has not taken yet.
    QByteArrayView m_data;
    TBulletinXmlReader::Result m_result = TBulletinXmlReader::Read;
    int m_depth = 0;
    TBulletinXmlStrings m_strings;
    // The UTF-8 of the text being gathered, and of the last one handed on.
    std::string m_text;
    std::string m_lastUtf8;
    QString m_lastText;
};

} // namespace

TBulletinXmlReader::Result TBulletinXmlReader::read(QByteArray data, Handler& handler)
{
    return SaxReading(handler).read(std::move(data));
}
