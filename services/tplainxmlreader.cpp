/*
 * A pull reader for a plain subset of XML held in memory as UTF-8. readNext() hands out one token
 * at a time: its first call runs prolog(), which also checks the encoding of the whole buffer, and
 * later calls pick a tag, text or epilog() routine by the bytes at m_pos. m_open holds the names
 * of the elements still open, and decode() turns raw bytes into text for both texts and attribute
 * values. What falls outside the subset, malformed or merely unusual, ends in Unsure, which stays
 * the answer from then on.
 */
#include "services/tplainxmlreader.h"

#include <cstring>

namespace {

// Single bits, so one table lookup answers several questions at once: '\n' is space, plain and
// special in a value, yet not special in text.
enum : unsigned char {
    kSpace = 1,
    kNameStart = 2,
    kName = 4,
    kTextSpecial = 8,    // ends a plain run of text: '&', '\r', '<', ']'
    kValueSpecial = 16,  // ends a plain run of an attribute value: those, '\n', '\t'
    kPlainByte = 32,     // a character of its own that needs no check: printable ASCII, '\n', '\t'
};

// Bytes from 0x80 up keep class 0: they are neither plain nor special nor part of a name. An
// accented letter in a tag name therefore ends the name early, and the tag comes out as Unsure.
struct ByteClasses
{
    unsigned char of[256] = {};
    ByteClasses()
    {
        for (int c = 0x20; c < 0x7F; ++c)
            of[c] |= kPlainByte;
        // '\r' is space but never gets kPlainByte, because decode() has to rewrite it;
        // validEncoding() lets it through by a test of its own.
        for (const char c : {' ', '\n', '\t', '\r'})
            of[uchar(c)] |= kSpace;
        of[uchar('\n')] |= kPlainByte | kValueSpecial;
        of[uchar('\t')] |= kPlainByte | kValueSpecial;
        for (int c = 'a'; c <= 'z'; ++c)
            of[c] |= kNameStart | kName;
        for (int c = 'A'; c <= 'Z'; ++c)
            of[c] |= kNameStart | kName;
        of[uchar('_')] |= kNameStart | kName;
        for (int c = '0'; c <= '9'; ++c)
            of[c] |= kName;
        of[uchar('-')] |= kName;
        of[uchar('.')] |= kName;
        for (const char c : {'&', '\r', '<', ']'})
            of[uchar(c)] |= kTextSpecial | kValueSpecial;
    }
};

const ByteClasses kBytes;

// The cast to uchar matters here and in the two tests below: where char is signed, a byte above
// 0x7F would index before the table.
bool isSpace(char c)
{
    return kBytes.of[uchar(c)] & kSpace;
}

bool isNameStart(char c)
{
    return kBytes.of[uchar(c)] & kNameStart;
}

bool isNameChar(char c)
{
    return kBytes.of[uchar(c)] & kName;
}

// A character XML lets a document hold; the controls from DEL on are left
// to the library's reader as well.
bool isDocumentChar(char32_t c)
{
    // Leaves out the surrogates D800 to DFFF, and FFFE and FFFF. It judges both the raw characters
    // in validEncoding() and the numeric references in decode(), so "&#0;" is refused like a raw
    // zero byte.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xD7FF)
        || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Appends the UTF-16 of the valid UTF-8 [p, end) at out, and answers where
// it ended.
QChar* appendUtf8(const unsigned char* p, const unsigned char* end, QChar* out)
{
    // Reads continuation bytes without looking at end, so the range must not cut a sequence.
    // decode() keeps to this by splitting its runs at ASCII bytes, after validEncoding() has
    // passed the whole buffer.
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            *out++ = QChar(c);
            ++p;
            continue;
        }
        // The lead byte gives the length and the top bits, each following byte six more: E2 82 AC
        // gives 0x2000 | 0x80 | 0x2C = 0x20AC.
        char32_t u;
        if (c < 0xE0) {
            u = char32_t(c & 0x1F) << 6 | (p[1] & 0x3F);
            p += 2;
        } else if (c < 0xF0) {
            u = char32_t(c & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            p += 3;
        } else {
            u = char32_t(c & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
            p += 4;
        }
        // Beyond 0xFFFF a character takes two UTF-16 units: U+1F600 is written as D83D DE00.
        if (u >= 0x10000) {
            *out++ = QChar(QChar::highSurrogate(u));
            *out++ = QChar(QChar::lowSurrogate(u));
        } else {
            *out++ = QChar(char16_t(u));
        }
    }
    return out;
}

} // namespace

// Keeps a pointer into data, not a copy: the byte array must outlive the reader and stay
// unmodified while tokens are read.
TPlainXmlReader::TPlainXmlReader(const QByteArray& data) : m_data(data.constData()), m_size(data.size()) {}

// The one way out on doubt. The flag makes readNext() answer Unsure on later calls too, so reading
// can't resume in the middle of a tag.
TPlainXmlReader::Token TPlainXmlReader::unsure()
{
    m_unsure = true;
    m_open.clear();
    return Unsure;
}

// Strict UTF-8 of document characters only, checked once for the whole
// text: the tokens after it decode without a check.
bool TPlainXmlReader::validEncoding()
{
    const auto* p = reinterpret_cast<const unsigned char*>(m_data);
    const auto* end = p + m_size;
    while (p < end) {
        const unsigned char c = *p;
        if (kBytes.of[c] & kPlainByte) {
            ++p;
            continue;
        }
        if (c < 0x80) {
            if (c != '\r')
                return false;
            ++p;
            continue;
        }
        // more is the number of continuation bytes, least the smallest character that needs this
        // length. C3 A9 starts with u = 3, then becomes 3 << 6 | 0x29 = 0xE9, which is not below
        // 0x80 and passes.
        int more;
        char32_t u;
        char32_t least;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            u = c & 0x1F;
            least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            u = c & 0x0F;
            least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            u = c & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        // The sequence takes more + 1 bytes, so exactly more bytes left is already one too few.
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            u = u << 6 | (p[i] & 0x3F);
        }
        // Below least the character was written longer than needed: E0 80 80 decodes to 0. F4 90
        // 80 80 gives 0x110000, which isDocumentChar() turns down.
        if (u < least || (u >= 0xD800 && u <= 0xDFFF) || !isDocumentChar(u))
            return false;
        p += more + 1;
    }
    return true;
}

// Tells whether it moved, since some callers require a space (between attributes) and others
// merely allow one (around '=').
bool TPlainXmlReader::skipSpace()
{
    const qsizetype from = m_pos;
    while (m_pos < m_size && isSpace(m_data[m_pos]))
        ++m_pos;
    return m_pos > from;
}

// Leaves m_pos just after the name. On false, m_pos may already have moved and the outputs may be
// set, so callers give up instead of trying something else from there.
bool TPlainXmlReader::readName(qsizetype* start, qsizetype* length)
{
    if (m_pos >= m_size || !isNameStart(m_data[m_pos]))
        return false;
    *start = m_pos;
    while (m_pos < m_size && isNameChar(m_data[m_pos]))
        ++m_pos;
    *length = m_pos - *start;
    // Names with a prefix, or of the reserved "xml" kind, are the library's.
    if (m_pos < m_size && m_data[m_pos] == ':')
        return false;
    // Case is ignored and a prefix is enough: "xml", "XmlData" and "xmlns" are all refused. This
    // also turns away a second XML declaration, which would otherwise pass as an instruction.
    return !(*length >= 3 && qstrnicmp(m_data + *start, "xml", 3) == 0);
}

// "<!--" at m_pos: the comment, up to and past its "-->".
bool TPlainXmlReader::comment()
{
    // The search starts after the opening "<!--", so the dashes of "<!-->" can't close the comment
    // they open. Callers have checked that these four bytes are there.
    const qsizetype from = m_pos + 4;
    const char* found = static_cast<const char*>(memmem(m_data + from, size_t(m_size - from), "--", 2));
    if (!found)
        return false;
    // The first "--" must be the one of "-->": "<!-- a -- b -->" is refused, as XML forbids a
    // double dash within a comment.
    const qsizetype at = found - m_data;
    if (at + 2 >= m_size || m_data[at + 2] != '>')
        return false;
    m_pos = at + 3;
    return true;
}

// "<?" at m_pos: a processing instruction, up to and past its "?>".
bool TPlainXmlReader::instruction()
{
    m_pos += 2;
    qsizetype start;
    qsizetype length;
    if (!readName(&start, &length))
        return false;
    if (m_pos + 1 < m_size && m_data[m_pos] == '?' && m_data[m_pos + 1] == '>') {
        m_pos += 2;
        return true;
    }
    // A target followed by neither "?>" nor space, such as "<?a+b?>", is refused.
    if (!skipSpace())
        return false;
    const char* found = static_cast<const char*>(memmem(m_data + m_pos, size_t(m_size - m_pos), "?>", 2));
    if (!found)
        return false;
    m_pos = found - m_data + 2;
    return true;
}

// Space, comments and processing instructions up to the next element (or
// the end); false when something else is there.
bool TPlainXmlReader::misc(bool* sawElement)
{
    *sawElement = false;
    for (;;) {
        skipSpace();
        if (m_pos >= m_size)
            return true;
        if (m_data[m_pos] != '<' || m_pos + 1 >= m_size)
            return false;
        const char next = m_data[m_pos + 1];
        if (next == '?') {
            if (!instruction())
                return false;
        } else if (next == '!') {
            // Of the "<!" constructs only comments pass; a document type declaration makes the
            // reader unsure.
            if (m_pos + 3 >= m_size || m_data[m_pos + 2] != '-' || m_data[m_pos + 3] != '-' || !comment())
                return false;
        } else {
            *sawElement = true;
            return true;
        }
    }
}

// An optional byte order mark and declaration of version 1.0 in UTF-8, then
// what may come before the root element.
bool TPlainXmlReader::prolog()
{
    // Comes before anything else, because decode() and appendUtf8() rely on the check having
    // covered the whole buffer.
    if (!validEncoding())
        return false;
    if (m_size >= 3 && memcmp(m_data, "\xEF\xBB\xBF", 3) == 0)
        m_pos = 3;
    // The space after "<?xml" is part of the test: "<?xml-stylesheet" is no declaration and goes
    // on to misc(), where readName() refuses it.
    if (m_size - m_pos >= 6 && memcmp(m_data + m_pos, "<?xml", 5) == 0 && isSpace(m_data[m_pos + 5])) {
        m_pos += 5;
        // Pseudo-attributes in their order: version, then encoding and
        // standalone when there.
        const auto pseudo = [this](const char* name, std::initializer_list<const char*> values, bool* present) {
            // An absent pseudo-attribute is no failure: m_pos returns to before the space, which
            // the next call needs for its own skipSpace(). With version then standalone, the
            // encoding call rewinds and the standalone call matches. False is kept for a malformed
            // one or a value not in the list.
            const qsizetype back = m_pos;
            *present = false;
            if (!skipSpace()) {
                m_pos = back;
                return true;
            }
            const qsizetype n = qsizetype(strlen(name));
            if (m_size - m_pos < n || memcmp(m_data + m_pos, name, size_t(n)) != 0) {
                m_pos = back;
                return true;
            }
            m_pos += n;
            skipSpace();
            if (m_pos >= m_size || m_data[m_pos] != '=')
                return false;
            ++m_pos;
            skipSpace();
            if (m_pos >= m_size || (m_data[m_pos] != '"' && m_data[m_pos] != '\''))
                return false;
            const char quote = m_data[m_pos++];
            const char* close = static_cast<const char*>(memchr(m_data + m_pos, quote, size_t(m_size - m_pos)));
            if (!close)
                return false;
            const QByteArray value(m_data + m_pos, close - (m_data + m_pos));
            m_pos = close - m_data + 1;
            for (const char* v : values) {
                if (value.compare(v, Qt::CaseInsensitive) == 0) {
                    *present = true;
                    return true;
                }
            }
            return false;
        };
        bool version = false;
        bool other = false;
        // version must be there, so its flag is tested; the other two may be missing, so theirs is
        // ignored. Values compare without case: "utf-8" is accepted.
        if (!pseudo("version", {"1.0"}, &version) || !version || !pseudo("encoding", {"UTF-8", "UTF8"}, &other)
            || !pseudo("standalone", {"yes", "no"}, &other))
            return false;
        skipSpace();
        if (m_size - m_pos < 2 || m_data[m_pos] != '?' || m_data[m_pos + 1] != '>')
            return false;
        m_pos += 2;
    }
    bool element = false;
    // Without a root element there is no document: an empty buffer, or one of comments alone, ends
    // as Unsure.
    return misc(&element) && element;
}

// Produces the next token. The order of the tests matters: the sticky Unsure first, the prolog
// once, then an end tag still owed, then the bytes at m_pos.
TPlainXmlReader::Token TPlainXmlReader::readNext()
{
    if (m_unsure)
        return Unsure;
    if (!m_started) {
        m_started = true;
        if (!prolog())
            return unsure();
    }
    // "<a/>" yields two tokens from one tag: startTag() sets the flag and this call supplies the
    // EndElement, with m_name still that of the start. The element never entered m_open, so an
    // empty list here means it was the root.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        if (m_open.isEmpty())
            m_rootDone = true;
        return EndElement;
    }
    for (;;) {
        if (m_rootDone)
            return epilog();
        // The data ran out with the root still open, which is not a proper end.
        if (m_pos >= m_size)
            return unsure();
        if (m_data[m_pos] != '<')
            return characters();
        if (m_pos + 1 >= m_size)
            return unsure();
        const char next = m_data[m_pos + 1];
        if (next == '/')
            return endTag();
        // '?' and '!' fall through to be skipped, and the loop then looks at what follows them;
        // any other byte after '<' must start a tag. A CDATA section fails the two-dash test below
        // and makes the reader unsure.
        if (next != '?' && next != '!')
            return startTag();
        // A comment or an instruction inside the root ends the text before
        // it; the text after it is a token of its own.
        const bool done = next == '?' ? instruction()
                                      : m_pos + 3 < m_size && m_data[m_pos + 2] == '-' && m_data[m_pos + 3] == '-'
                && comment();
        if (!done)
            return unsure();
    }
}

// Hands out a shared string for a name met before, sparing an allocation per attribute in
// documents that repeat the same few names.
QString TPlainXmlReader::attributeName(qsizetype start, qsizetype length)
{
    const QLatin1StringView name(m_data + start, length);
    for (const QString& known : std::as_const(m_attributeNames)) {
        if (known == name)
            return known;
    }
    QString made = name.toString();
    // The list is searched from the front each time, so its length is capped; names beyond 64
    // still work, each made anew.
    if (m_attributeNames.size() < 64)
        m_attributeNames.append(made);
    return made;
}

// Reads a whole start tag with its attributes. m_attributes is emptied here and not at the end
// tag, so the attributes stay readable until the next start tag.
TPlainXmlReader::Token TPlainXmlReader::startTag()
{
    ++m_pos;
    qsizetype start;
    qsizetype length;
    if (!readName(&start, &length))
        return unsure();
    m_name = QLatin1StringView(m_data + start, length);
    m_attributes.clear();
    for (;;) {
        const bool spaced = skipSpace();
        if (m_pos >= m_size)
            return unsure();
        const char c = m_data[m_pos];
        if (c == '>') {
            ++m_pos;
            // Stores where the name lies in the buffer, not a copy; endTag() compares the bytes
            // there.
            m_open.append({start, length});
            return StartElement;
        }
        if (c == '/') {
            if (m_pos + 1 >= m_size || m_data[m_pos + 1] != '>')
                return unsure();
            m_pos += 2;
            m_pendingEnd = true;
            return StartElement;
        }
        qsizetype attrStart;
        qsizetype attrLength;
        // Attributes need space between them: a="1"b="2" is refused at b.
        if (!spaced || !readName(&attrStart, &attrLength))
            return unsure();
        const QLatin1StringView attr(m_data + attrStart, attrLength);
        if (attr == QLatin1StringView("xmlns"))
            return unsure();
        // A name given twice in one tag is an error in XML, so neither value is chosen over the
        // other.
        for (const QXmlStreamAttribute& a : std::as_const(m_attributes)) {
            if (a.qualifiedName() == attr)
                return unsure();
        }
        skipSpace();
        if (m_pos >= m_size || m_data[m_pos] != '=')
            return unsure();
        ++m_pos;
        skipSpace();
        if (m_pos >= m_size || (m_data[m_pos] != '"' && m_data[m_pos] != '\''))
            return unsure();
        const char quote = m_data[m_pos++];
        const char* close = static_cast<const char*>(memchr(m_data + m_pos, quote, size_t(m_size - m_pos)));
        if (!close)
            return unsure();
        const qsizetype end = close - m_data;
        QString value;
        // The quote search stops at the matching quote only, so the value may hold the other kind
        // of quote. A raw '<' in it makes decode() fail.
        if (!decode(m_pos, end, true, &value))
            return unsure();
        m_pos = end + 1;
        m_attributes.append(attributeName(attrStart, attrLength), value);
    }
}

// An end tag must close the element opened last, byte for byte: "<a><b></a>" and "<a></A>" both
// end as Unsure.
TPlainXmlReader::Token TPlainXmlReader::endTag()
{
    m_pos += 2;
    qsizetype start;
    qsizetype length;
    if (m_open.isEmpty() || !readName(&start, &length))
        return unsure();
    skipSpace();
    if (m_pos >= m_size || m_data[m_pos] != '>')
        return unsure();
    ++m_pos;
    const auto [openStart, openLength] = m_open.takeLast();
    if (openLength != length || memcmp(m_data + openStart, m_data + start, size_t(length)) != 0)
        return unsure();
    m_name = QLatin1StringView(m_data + start, length);
    // The last open element was the root; from the next call on, epilog() takes over.
    if (m_open.isEmpty())
        m_rootDone = true;
    return EndElement;
}

// Text up to the next '<', white space alone included. Text with no '<' after it means the root is
// never closed.
TPlainXmlReader::Token TPlainXmlReader::characters()
{
    const char* lt = static_cast<const char*>(memchr(m_data + m_pos, '<', size_t(m_size - m_pos)));
    if (!lt)
        return unsure();
    const qsizetype end = lt - m_data;
    // Unlike clear(), resize(0) lets the string keep its buffer for the next text.
    m_text.resize(0);
    if (!decode(m_pos, end, false, &m_text))
        return unsure();
    m_pos = end;
    return Characters;
}

// Appends the bytes [from, to) to out, with references resolved and line ends normalised. On
// false, out may hold a half-written tail, so callers drop it.
bool TPlainXmlReader::decode(qsizetype from, qsizetype to, bool attribute, QString* out)
{
    // Most texts and values are plain ASCII, nothing in them to resolve.
    const unsigned char special = attribute ? kValueSpecial : kTextSpecial;
    qsizetype plain = from;
    // The mask demands plain and not special in one comparison. A byte from 0x80 up fails it too
    // and leads to the slower path below.
    while (plain < to && (kBytes.of[uchar(m_data[plain])] & (kPlainByte | special)) == kPlainByte)
        ++plain;
    if (plain == to) {
        out->append(QLatin1StringView(m_data + from, to - from));
        return true;
    }
    // References shrink as well: "&lt;" is 4 bytes for one unit. The room taken here is thus
    // enough for the raw writes through w, and truncate() gives back the rest.
    const qsizetype before = out->size();
    // UTF-16 is never longer than the UTF-8 it comes from.
    out->resize(before + (to - from));
    QChar* begin = out->data();
    QChar* w = begin + before;
    const auto* bytes = reinterpret_cast<const unsigned char*>(m_data);
    qsizetype run = from;   // the start of the plain bytes not copied yet
    for (qsizetype i = from; i < to; ++i) {
        const char c = m_data[i];
        // Bytes that are not special, multi-byte characters included, stay in the current run and
        // are converted together at the next special byte or at the end.
        if (!(kBytes.of[uchar(c)] & special))
            continue;
        w = appendUtf8(bytes + run, bytes + i, w);
        run = i + 1;
        if (c == '<')
            return false;
        if (c == ']') {
            // "]]>" may not stand in text (nor, to be safe, in a value).
            if (i + 2 < m_size && m_data[i + 1] == ']' && m_data[i + 2] == '>')
                return false;
            *w++ = QLatin1Char(']');
            continue;
        }
        // "a\r\nb" gives "a\nb" in text and "a b" in a value: i steps onto the '\n' and run past
        // it, so the pair counts once.
        if (c == '\r') {
            // A line end of "\r\n" or "\r" alone reads as "\n".
            if (i + 1 < to && m_data[i + 1] == '\n')
                run = ++i + 1;
            *w++ = attribute ? QLatin1Char(' ') : QLatin1Char('\n');
            continue;
        }
        // What is left here is a raw '\n' or '\t', special in values alone, where it reads as a
        // space. A reference such as "&#10;" is written further down and stays a real line break.
        if (c != '&') {
            *w++ = QLatin1Char(' ');
            continue;
        }
        // The search is bounded so that a stray '&' doesn't scan a long text. The longest
        // reference accepted, "#x" with 7 digits, needs 10 bytes with its ';'.
        const char* semi = static_cast<const char*>(memchr(m_data + i + 1, ';', size_t(qMin<qsizetype>(to - i - 1, 12))));
        if (!semi)
            return false;
        const QByteArrayView ref(m_data + i + 1, semi - (m_data + i + 1));
        char32_t u = 0;
        if (ref == "lt")
            u = '<';
        else if (ref == "gt")
            u = '>';
        else if (ref == "amp")
            u = '&';
        else if (ref == "apos")
            u = '\'';
        else if (ref == "quot")
            u = '"';
        else if (ref.size() >= 2 && ref.at(0) == '#') {
            const bool hex = ref.at(1) == 'x';
            const QByteArrayView digits = ref.sliced(hex ? 2 : 1);
            // Seven digits can't overflow 32 bits: the largest value is 0xFFFFFFF. Values above
            // 0x10FFFF are then refused by isDocumentChar().
            if (digits.isEmpty() || digits.size() > 7)
                return false;
            for (const char d : digits) {
                int v;
                if (d >= '0' && d <= '9')
                    v = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    v = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    v = d - 'A' + 10;
                else
                    return false;
                u = u * (hex ? 16 : 10) + char32_t(v);
            }
            if (!isDocumentChar(u))
                return false;
        } else {
            return false;
        }
        if (u >= 0x10000) {
            *w++ = QChar(QChar::highSurrogate(u));
            *w++ = QChar(QChar::lowSurrogate(u));
        } else {
            *w++ = QChar(char16_t(u));
        }
        // Continues after the ';'. The resolved character is not looked at again, so "&amp;lt;"
        // gives the text "&lt;" and not '<'.
        i = semi - m_data;
        run = i + 1;
    }
    w = appendUtf8(bytes + run, bytes + to, w);
    out->truncate(w - begin);
    return true;
}

// After the root just space, comments and instructions may follow; text or a second root is
// Unsure. At the end of the data m_pos no longer moves, so further calls answer EndDocument again.
TPlainXmlReader::Token TPlainXmlReader::epilog()
{
    bool element = false;
    return misc(&element) && !element ? EndDocument : unsure();
}
