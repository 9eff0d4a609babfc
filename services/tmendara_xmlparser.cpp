#include "services/tmendara_xmlparser.h"

#include "core/installedfile.h"
#include "core/ttranslator.h"
#include "services/tmendara_xmlparser_types.h"
#include "services/tbulletinxmlreader.h"
#include "shell/vehiclelist.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

// The numbers and names bulletins write are ASCII, the same characters in
// their UTF-8 as in their UTF-16: they are read the same way from either,
// and what is not plain is handed to the library's reading of numbers.
template <class C> using BulletinChars = std::basic_string_view<C>;

QString bulletinString(BulletinChars<char> utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QStringView bulletinString(BulletinChars<char16_t> utf16)
{
    return QStringView(utf16.data(), qsizetype(utf16.size()));
}

// The number written in text, as QStringView::toInt reads it; plain digits,
// what bulletins write, without its general reading.
template <class C> int bulletinInt(BulletinChars<C> text)
{
    const auto general = [text] {
        const auto string = bulletinString(text);
        return QStringView(string).toInt();
    };
    if (text.empty() || text.size() > 9)
        return general();
    int n = 0;
    for (const C c : text) {
        if (c < C('0') || c > C('9'))
            return general();
        n = n * 10 + int(c - C('0'));
    }
    return n;
}

// "A-B" names text A * 1000 + B; "A" alone names A * 1000.
template <class C> int bulletinTextNumber(BulletinChars<C> indice)
{
    const size_t dash = indice.find(C('-'));
    if (dash == BulletinChars<C>::npos)
        return bulletinInt(indice) * 1000;
    BulletinChars<C> second = indice.substr(dash + 1);
    second = second.substr(0, second.find(C('-')));
    return bulletinInt(indice.substr(0, dash)) * 1000 + bulletinInt(second);
}

// Every "align" followed by a side it names, in one pass over the text
// where a search for each of the six names took six: a bulletin has one in
// each of its cells.
template <class C> int bulletinAlignment(BulletinChars<C> text)
{
    static const std::pair<std::string_view, int> sides[] = {
        {"left", Qt::AlignLeft}, {"right", Qt::AlignRight}, {"hcenter", Qt::AlignHCenter},
        {"top", Qt::AlignTop},   {"bottom", Qt::AlignBottom}, {"vcenter", Qt::AlignVCenter},
    };
    const auto startsWith = [text](size_t at, std::string_view word) {
        if (text.size() - at < word.size())
            return false;
        for (const char c : word) {
            if (text[at++] != C(c))
                return false;
        }
        return true;
    };
    constexpr std::string_view align = "align";
    int alignment = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != C('a') || !startsWith(at, align))
            continue;
        for (const auto& [side, bit] : sides) {
            if (startsWith(at + align.size(), side))
                alignment |= bit;
        }
    }
    return alignment;
}

// The kind "tipo" names, or kind when it names none.
template <class C> int bulletinKind(BulletinChars<C> tipo, int kind)
{
    // Written in lower case, most of the time.
    const auto is = [tipo](std::string_view word) {
        if (tipo.size() == word.size() && std::equal(word.begin(), word.end(), tipo.begin(), [](char a, C b) { return C(a) == b; }))
            return true;
        const auto string = bulletinString(tipo);
        return QStringView(string).compare(QLatin1String(word.data(), qsizetype(word.size())), Qt::CaseInsensitive) == 0;
    };
    if (is("valore"))
        return 0;
    if (is("testo"))
        return 1;
    return kind;
}

} // namespace

// The attributes of a start tag, as the library's reader lists them or as
// libxml2 hands them, read alike.
class TBulletinAttributes
{
public:
    using Colors = TXmlBollettiniHandler::Colors;

    TBulletinAttributes(const QXmlStreamAttributes& attributes, Colors& colors) : m_stream(&attributes), m_colors(colors) {}
    TBulletinAttributes(const TBulletinXmlAttributes& attributes, Colors& colors) : m_utf8(&attributes), m_colors(colors) {}

    // Empty when not written.
    QString string(const char* name) const
    {
        return m_stream ? m_stream->value(QLatin1String(name)).toString() : m_utf8->string(name);
    }

    int number(const char* name) const
    {
        return read(name, [](auto text) { return bulletinInt(text); });
    }

    int textNumber(const char* name) const
    {
        return read(name, [](auto text) { return bulletinTextNumber(text); });
    }

    int alignment(const char* name) const
    {
        return read(name, [](auto text) { return bulletinAlignment(text); });
    }

    int kind(const char* name, int kind) const
    {
        return read(name, [kind](auto text) { return bulletinKind(text, kind); });
    }

    QColor color(const char* name) const
    {
        // A short value read by libxml2 comes shared: most of the time the
        // same string as the one remembered.
        const QString text = string(name);
        for (int i = 0; i < Colors::kSlots; ++i) {
            if (m_colors.text[i].isSharedWith(text) || m_colors.text[i] == text)
                return m_colors.color[i];
        }
        const int slot = m_colors.next;
        m_colors.next = (slot + 1) % Colors::kSlots;
        m_colors.text[slot] = text;
        m_colors.color[slot] = QColor::fromString(text);
        return m_colors.color[slot];
    }

    QXmlStreamAttributes all() const { return m_stream ? *m_stream : m_utf8->toStreamAttributes(); }

private:
    // what(text) on the characters written for name, none when not written.
    template <class F> int read(const char* name, F what) const
    {
        if (m_stream) {
            const QStringView value = m_stream->value(QLatin1String(name));
            return what(BulletinChars<char16_t>(reinterpret_cast<const char16_t*>(value.utf16()), size_t(value.size())));
        }
        const QByteArrayView value = m_utf8->value(name);
        return what(BulletinChars<char>(value.data(), size_t(value.size())));
    }

    const QXmlStreamAttributes* m_stream = nullptr;
    const TBulletinXmlAttributes* m_utf8 = nullptr;
    Colors& m_colors;
};

namespace {

// Kind, number and written text of a text, from "tipo", "indice" and the
// "costante" read.
void bulletinFillValue(TValue& value, const TBulletinAttributes& attributes, const QString& written)
{
    value.kind = attributes.kind("tipo", value.kind);
    value.index = attributes.textNumber("indice");
    value.value = written;
}

int bulletinDepth(const TBaseHtmlElement* element)
{
    int depth = 0;
    for (; element; element = element->parent)
        ++depth;
    return depth;
}

int bulletinTableDepth(TBaseHtmlElement* element)
{
    int depth = 0;
    for (; element; element = element->parent) {
        if (element->getType() == TBaseHtmlElement::typeTable)
            ++depth;
    }
    return depth;
}

QString bulletinTooMuchText()
{
    return QStringLiteral("more than %1 characters of text in one paragraph or cell")
        .arg(TXmlBollettiniHandler::kMaxBlockChars);
}

QString bulletinTooLong()
{
    return QStringLiteral("longer than the %1 MB a bulletin may be").arg(TXmlBollettiniHandler::kMaxBytes / (1024 * 1024));
}

QString bulletinDeclaresEntities()
{
    return QStringLiteral("an entity declaration (a bulletin declares none)");
}

QString bulletinDeclaresAttributes()
{
    return QStringLiteral("an attribute list declaration (a bulletin declares none)");
}

// A fault of the text the library's stream reader tells at the wrong place
// or not at all, found before it reads: an entity declaration (it expands
// each use of an entity, bounding each but not their sum: a few hundred
// kilobytes that use one thousands of times grow to gigabytes), an
// attribute list declaration (a default value it declares is given to each
// element it names, and read as a string of its own by the reader), a name
// longer than it reads (it cuts one, and reads what is left as markup,
// at times as a name of its own), and a byte that is not UTF-8 in a text
// read as UTF-8 (it decodes kilobytes at a time, and tells a bad byte where
// the piece it is in begins).
struct BulletinHiddenFault
{
    qsizetype at = -1;
    QString why;
    qint64 line = 0;
    qint64 column = 0;
};

// The characters that end a name for the library's reader; what it counts
// as one goes on up to one of these.
bool bulletinEndsName(uchar c)
{
    switch (c) {
    case '\t': case '\n': case '\r': case ' ': case '&': case '#': case '\'': case '"': case '<': case '>':
    case '[': case ']': case '=': case '%': case '/': case ';': case '?': case '!': case '^': case '|':
    case ',': case '(': case ')': case '+': case '*':
        return true;
    default:
        return false;
    }
}

// The characters of the library's reader (UTF-16 code units) the bytes
// of a text read as UTF-8 make; in any other text one a byte.
qint64 bulletinUnits(uchar c, bool utf8)
{
    if (!utf8 || c < 0x80)
        return 1;
    if (c < 0xC0)
        return 0; // a continuation byte
    return c >= 0xF0 ? 2 : 1;
}

// The offset of the first byte of data that does not begin or go on a
// UTF-8 character as the library's decoder takes them (no overlong form,
// no surrogate, nothing past U+10FFFF), or -1.
qsizetype bulletinFirstNotUtf8(QByteArrayView data)
{
    const auto* const bytes = reinterpret_cast<const uchar*>(data.data());
    const qsizetype n = data.size();
    qsizetype i = 0;
    while (i < n) {
        const uchar c = bytes[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        uchar low = 0x80;
        uchar high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return i;
        }
        if (i + more >= n || bytes[i + 1] < low || bytes[i + 1] > high)
            return i;
        for (int k = 2; k <= more; ++k) {
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF)
                return i;
        }
        i += more + 1;
    }
    return -1;
}

// Line and column of the byte at offset at, counted as the library's
// reader counts them: lines from 1, a CR LF one line end, columns in its
// characters from 1, a byte order mark not counted.
void bulletinPlace(QByteArrayView data, qsizetype at, bool utf8, qint64& line, qint64& column)
{
    line = 1;
    qint64 before = 0;
    qsizetype i = utf8 && data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    for (; i < at; ++i) {
        const uchar c = uchar(data[i]);
        if (c == '\n' || c == '\r') {
            ++line;
            before = 0;
            if (c == '\r' && i + 1 < at && data[i + 1] == '\n')
                ++i;
        } else {
            before += bulletinUnits(c, utf8);
        }
    }
    column = before + 1;
}

// The first entity declaration or name too long in the markup of data,
// past comments, CDATA sections, instructions' data and quoted values.
BulletinHiddenFault bulletinHiddenMarkup(QByteArrayView data, bool utf8)
{
    const qsizetype n = data.size();
    BulletinHiddenFault fault;
    const auto at = [&](qsizetype from, QByteArrayView what) { return data.sliced(from).startsWith(what); };
    // An entity or attribute list declaration at from, refused there.
    const auto declares = [&](qsizetype from) {
        const bool entity = at(from, "<!ENTITY");
        if (!entity && !at(from, "<!ATTLIST"))
            return false;
        fault.at = from;
        fault.why = entity ? bulletinDeclaresEntities() : bulletinDeclaresAttributes();
        return true;
    };
    // Past the name that begins at from.
    const auto name = [&](qsizetype from) {
        qint64 units = 0;
        qsizetype end = from;
        for (; end < n && !bulletinEndsName(uchar(data[end])); ++end)
            units += bulletinUnits(uchar(data[end]), utf8);
        if (units > TBulletinXmlReader::kMaxNameChars && fault.at < 0) {
            fault.at = from;
            fault.why = QStringLiteral("a name of more than %1 characters").arg(TBulletinXmlReader::kMaxNameChars);
        }
        return end;
    };
    // Past the first end after from, or n when there is none.
    const auto past = [&](qsizetype from, QByteArrayView end) {
        const qsizetype found = data.indexOf(end, from);
        return found < 0 ? n : found + end.size();
    };
    const auto instruction = [&](qsizetype from) { return past(name(from + 2), "?>"); };
    qsizetype i = 0;
    while (fault.at < 0 && (i = data.indexOf('<', i)) >= 0) {
        if (at(i, "<!--")) {
            i = past(i + 4, "-->");
        } else if (at(i, "<![CDATA[")) {
            i = past(i + 9, "]]>");
        } else if (at(i, "<?")) {
            i = instruction(i);
        } else if (declares(i)) {
            break;
        } else if (at(i, "<!")) {
            // A document type, to its end past the declarations in it.
            int depth = 0;
            for (i += 2; i < n && fault.at < 0;) {
                const char c = data[i];
                if (declares(i)) {
                    break;
                } else if (at(i, "<!--")) {
                    i = past(i + 4, "-->");
                } else if (at(i, "<?")) {
                    i = instruction(i);
                } else if (c == '"' || c == '\'') {
                    i = past(i + 1, QByteArrayView(&c, 1));
                } else if (c == '>' && depth <= 0) {
                    ++i;
                    break;
                } else if (bulletinEndsName(uchar(c))) {
                    depth += c == '[' ? 1 : c == ']' ? -1 : 0;
                    ++i;
                } else {
                    i = name(i);
                }
            }
        } else {
            // A tag: its name and its attributes' names.
            for (i += 1 + (i + 1 < n && data[i + 1] == '/'); i < n && fault.at < 0;) {
                const char c = data[i];
                if (c == '>') {
                    ++i;
                    break;
                }
                if (c == '<')
                    break;
                if (c == '"' || c == '\'')
                    i = past(i + 1, QByteArrayView(&c, 1));
                else if (bulletinEndsName(uchar(c)))
                    ++i;
                else
                    i = name(i);
            }
        }
    }
    return fault;
}

// Whether the library's reader decodes data as UTF-8: no byte order mark
// or first character of another encoding, and no other encoding declared.
bool bulletinReadAsUtf8(QByteArrayView data)
{
    const auto found = QStringConverter::encodingForData(data, u'<');
    if (found && *found != QStringConverter::Utf8)
        return false;
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    if (!data.startsWith("<?xml"))
        return true;
    const qsizetype end = data.indexOf("?>");
    QByteArrayView declaration = end < 0 ? data : data.first(end);
    const qsizetype encoding = declaration.indexOf("encoding");
    if (encoding < 0)
        return true;
    declaration = declaration.sliced(encoding + 8).trimmed();
    if (!declaration.startsWith('='))
        return true;
    declaration = declaration.sliced(1).trimmed();
    if (declaration.isEmpty() || (declaration[0] != '"' && declaration[0] != '\''))
        return true;
    const qsizetype close = declaration.indexOf(declaration[0], 1);
    const QByteArray name = declaration.sliced(1, (close < 0 ? declaration.size() : close) - 1).toByteArray();
    return QStringConverter::encodingForName(name.constData()) == QStringConverter::Utf8;
}

// The first fault the library's reader would not tell where it is, with its
// place.
BulletinHiddenFault bulletinHiddenFault(QByteArrayView data, bool utf8)
{
    BulletinHiddenFault fault = bulletinHiddenMarkup(data, utf8);
    if (utf8) {
        const qsizetype bad = bulletinFirstNotUtf8(fault.at < 0 ? data : data.first(fault.at));
        if (bad >= 0) {
            fault.at = bad;
            fault.why = QStringLiteral("byte 0x%1 is not UTF-8").arg(uchar(data[bad]), 2, 16, QLatin1Char('0'));
        }
    }
    if (fault.at >= 0)
        bulletinPlace(data, fault.at, utf8, fault.line, fault.column);
    return fault;
}

} // namespace

// A start tag's work, given the "costante" read when the row reads it:
// false refuses the bulletin (with the reason set).
using BulletinStart = bool (*)(TXmlBollettiniHandler&, const TBulletinAttributes&, const QString& written, QString& why);

struct TBulletinStartRow
{
    BulletinStart start = nullptr;
    // Makes an element, and so deepens the tree.
    bool deepens = false;
    bool table = false;
    // Where its written text ("costante") goes: into the block of the
    // element it is read in (a value), or into the block it opens (a
    // paragraph's title).
    enum Text { NoText, TextBefore, TextAfter } text = NoText;
};

namespace {

// Makes element a child of the current element and the current one.
template <class T> T* bulletinAppend(TXmlBollettiniHandler& h)
{
    T* element = h.doc->make<T>();
    element->parent = h.current;
    if (h.current)
        h.current->children.append(element);
    h.current = element;
    return element;
}

bool bulletinDocument(TXmlBollettiniHandler& h, const TBulletinAttributes&, const QString&, QString&)
{
    h.doc->clear();
    h.current = h.doc;
    return true;
}

template <bool start>
bool bulletinLinkEnd(TXmlBollettiniHandler& h, const TBulletinAttributes& a, const QString&, QString& why)
{
    if (!h.current || h.current->getType() != TBaseHtmlElement::typeDiagramLink) {
        why = QStringLiteral("a link end outside a diagram link");
        return false;
    }
    auto* link = static_cast<TDiagramLink*>(h.current);
    TLinkPosition& end = start ? link->start : link->end;
    end.col = a.number("col");
    end.row = a.number("row");
    end.pin = a.string("pin");
    end.position = quint8(a.number("position"));
    end.setSide(a.string("side").toLower());
    return true;
}

const QHash<QString, TBulletinStartRow>& bulletinStarts()
{
    static const QHash<QString, TBulletinStartRow> table = [] {
        QHash<QString, TBulletinStartRow> t;
        t.insert(QStringLiteral("doc"), {bulletinDocument});
        t.insert(QStringLiteral("document"), {bulletinDocument});
        t.insert(QStringLiteral("titolo"), {[](TXmlBollettiniHandler& h, const TBulletinAttributes& a, const QString&, QString&) {
            bulletinFillValue(h.doc->title, a, a.string("costante"));
            return true;
        }});
        t.insert(QStringLiteral("tabella"), {[](TXmlBollettiniHandler& h, const TBulletinAttributes& a, const QString&, QString&) {
            auto* table = bulletinAppend<TTable>(h);
            table->border = a.number("border");
            table->attributes = a.all();
            return true;
        }, true, true});
        t.insert(QStringLiteral("cella"), {[](TXmlBollettiniHandler& h, const TBulletinAttributes& a, const QString&, QString& why) {
            if (!h.current || h.current->getType() != TBaseHtmlElement::typeTable) {
                why = QStringLiteral("a cell outside a table");
                return false;
            }
            auto* table = static_cast<TTable*>(h.current);
            auto* cell = h.doc->make<TTableElement>();
            cell->row = a.number("riga");
            cell->column = a.number("colonna");
            cell->bgColor = a.color("bgcolor");
            cell->fgColor = a.color("fgcolor");
            cell->alignment = a.alignment("alignment");
            cell->parent = table;
            table->contents.append(cell);
            h.current = cell;
            return true;
        }, true});
        t.insert(QStringLiteral("valore"), {[](TXmlBollettiniHandler& h, const TBulletinAttributes& a, const QString& written, QString&) {
            bulletinFillValue(*bulletinAppend<TValue>(h), a, written);
            return true;
        }, true, false, TBulletinStartRow::TextBefore});
        t.insert(QStringLiteral("paragrafo"), {[](TXmlBollettiniHandler& h, const TBulletinAttributes& a, const QString& written, QString&) {
            // Always under the document, wherever the reading is.
            auto* paragraph = h.doc->make<TParagrafo>();
            bulletinFillValue(paragraph->title, a, written);
            h.doc->children.append(paragraph);
            h.current = paragraph;
            return true;
        }, false, false, TBulletinStartRow::TextAfter});
        t.insert(QStringLiteral("immagine"), {[](TXmlBollettiniHandler& h, const TBulletinAttributes& a, const QString&, QString&) {
            bulletinAppend<TImage>(h)->path = a.string("path");
            return true;
        }, true});
        t.insert(QStringLiteral("link"), {[](TXmlBollettiniHandler& h, const TBulletinAttributes& a, const QString&, QString&) {
            auto* link = bulletinAppend<TLink>(h);
            link->index = a.textNumber("indice");
            link->target = a.string("target");
            return true;
        }, true});
        t.insert(QStringLiteral("separatore"), {[](TXmlBollettiniHandler& h, const TBulletinAttributes&, const QString&, QString&) {
            bulletinAppend<TSeparator>(h);
            return true;
        }, true});
        t.insert(QStringLiteral("diagram"), {[](TXmlBollettiniHandler& h, const TBulletinAttributes&, const QString&, QString&) {
            bulletinAppend<TDiagram>(h);
            return true;
        }, true});
        t.insert(QStringLiteral("startlink"), {bulletinLinkEnd<true>});
        t.insert(QStringLiteral("endlink"), {bulletinLinkEnd<false>});
        t.insert(QStringLiteral("diagramcomponent"),
                 {[](TXmlBollettiniHandler& h, const TBulletinAttributes& a, const QString&, QString& why) {
                     if (!h.current || h.current->getType() != TBaseHtmlElement::typeDiagram) {
                         why = QStringLiteral("a diagram component outside a diagram");
                         return false;
                     }
                     auto* diagram = static_cast<TDiagram*>(h.current);
                     auto* component = h.doc->make<TDiagramComponent>();
                     component->imagePath = a.string("imagePath");
                     component->col = a.number("col");
                     component->row = a.number("row");
                     component->parent = diagram;
                     diagram->components.append(component);
                     h.current = component;
                     return true;
                 }, true});
        t.insert(QStringLiteral("posizioni"), {[](TXmlBollettiniHandler& h, const TBulletinAttributes& a, const QString&, QString&) {
            bulletinAppend<TPosizione>(h)->path = a.string("path");
            return true;
        }, true});
        return t;
    }();
    return table;
}

// The names of the elements the reader knows, as shared strings: a name
// read is handed on without a string of its own.
QString bulletinName(QStringView name)
{
    static const QStringList known = [] {
        QStringList names = bulletinStarts().keys();
        names << QStringLiteral("posizione");
        return names;
    }();
    for (const QString& k : known) {
        if (k == name)
            return k;
    }
    return name.toString();
}

} // namespace

bool TXmlBollettiniHandler::startDocument()
{
    if (doc)
        doc->clear();
    current = doc;
    return true;
}

bool TXmlBollettiniHandler::startElement(const QString&, const QString&, const QString& qName,
                                         const QXmlStreamAttributes& attributes)
{
    return start(qName, TBulletinAttributes(attributes, m_colors));
}

bool TXmlBollettiniHandler::start(const QString& qName, const TBulletinAttributes& attributes)
{
    // Both readers hand on a name met before as the same shared string.
    const TBulletinStartRow* it = nullptr;
    int memo = 0;
    while (memo < kNameMemo && !(m_names[memo].name.size() == qName.size() && m_names[memo].name.isSharedWith(qName)))
        ++memo;
    if (memo < kNameMemo) {
        it = m_names[memo].row;
    } else {
        // Most names are written in lower case already: no copy to make.
        const bool lower = std::none_of(qName.cbegin(), qName.cend(), [](QChar c) {
            return c.unicode() >= 0x80 || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        });
        const auto& starts = bulletinStarts();
        const auto found = starts.constFind(lower ? qName : qName.toLower());
        it = found == starts.constEnd() ? nullptr : &*found;
        NameMemo& slot = m_names[m_nextName];
        m_nextName = (m_nextName + 1) % kNameMemo;
        slot.name = qName;
        slot.row = it;
    }
    if (!it)
        return true;
    if (it->deepens && bulletinDepth(current) >= kMaxDepth) {
        m_refusal = QStringLiteral("elements nested deeper than %1").arg(kMaxDepth);
        m_refusalKind = TBulletinFault::TooDeep;
        return false;
    }
    if (it->table && bulletinTableDepth(current) >= kMaxTableDepth) {
        m_refusal = QStringLiteral("tables nested deeper than %1").arg(kMaxTableDepth);
        m_refusalKind = TBulletinFault::TablesTooDeep;
        return false;
    }
    m_refusal.clear();
    // An element where it cannot be.
    m_refusalKind = TBulletinFault::Damaged;
    const QString written = it->text == TBulletinStartRow::NoText ? QString() : attributes.string("costante");
    if (it->text == TBulletinStartRow::TextBefore && !addText(current, written))
        return false;
    if (!it->start(*this, attributes, written, m_refusal))
        return false;
    return it->text != TBulletinStartRow::TextAfter || addText(current, written);
}

bool TXmlBollettiniHandler::addText(TBaseHtmlElement* block, QStringView text)
{
    const auto longWord = [this] {
        m_refusal = QStringLiteral("a word of more than %1 characters").arg(kMaxWordChars);
        m_refusalKind = TBulletinFault::LongWord;
        return false;
    };
    qsizetype run = 0;
    const char16_t* at = text.utf16();
    const char16_t* const end = at + text.size();
    while (at != end) {
        // Printable ASCII but the space, most of a bulletin's text, is
        // tested in blocks the compiler makes a few vector instructions; a
        // block with anything else in it is read a character at a time.
        constexpr qsizetype kBlock = 64;
        const qsizetype n = qMin(kBlock, qsizetype(end - at));
        unsigned other = n < kBlock;
        if (!other) {
            for (qsizetype i = 0; i < kBlock; ++i)
                other |= unsigned(char16_t(at[i] - 0x21) >= 0x5e);
        }
        if (!other) {
            at += kBlock;
            run += kBlock;
            if (run > kMaxWordChars)
                return longWord();
            continue;
        }
        for (const char16_t* const stop = at + n; at != stop; ++at) {
            run = QChar(*at).isSpace() ? 0 : run + 1;
            if (run > kMaxWordChars)
                return longWord();
        }
    }
    block->blockChars += text.size();
    if (block->blockChars > kMaxBlockChars) {
        m_refusal = bulletinTooMuchText();
        m_refusalKind = TBulletinFault::LongBlock;
        return false;
    }
    return true;
}

bool TXmlBollettiniHandler::endElement(const QString&, const QString&, const QString& qName)
{
    // Compared as written: a capitalised end tag is not one of these. The
    // lengths first: most end tags are none of them.
    const qsizetype n = qName.size();
    if ((n == 9 && (qName == QLatin1String("startlink") || qName == QLatin1String("posizione")))
        || (n == 7 && qName == QLatin1String("endlink")))
        return true;
    if (current && current->parent)
        current = current->parent;
    return true;
}

bool TXmlBollettiniHandler::characters(const QString& text)
{
    if (current)
        current->text = text;
    return true;
}

bool TXmlBollettiniHandler::processingInstruction(const QString&, const QString&)
{
    return true;
}

bool TXmlBollettiniHandler::parse(const QByteArray& xml, myXmlErrorHandler* errorHandler)
{
    if (xml.size() > kMaxBytes && doc) {
        startDocument();
        return refuseTooLong(errorHandler);
    }
    QBuffer buffer;
    buffer.setData(xml);
    buffer.open(QIODevice::ReadOnly);
    return parseStream(&buffer, errorHandler);
}

bool TXmlBollettiniHandler::parse(QIODevice* device, myXmlErrorHandler* errorHandler)
{
    if (!device) {
        m_error = QStringLiteral("nothing to read");
        m_fault = TBulletinFault();
        m_fault.kind = TBulletinFault::Unreadable;
        return false;
    }
    return parseStream(device, errorHandler);
}

bool TXmlBollettiniHandler::refuseTooLong(myXmlErrorHandler* errorHandler)
{
    // Nothing of a bulletin too long is kept.
    if (doc)
        doc->clear();
    current = doc;
    m_error = bulletinTooLong();
    m_fault = TBulletinFault();
    m_fault.kind = TBulletinFault::TooLong;
    if (errorHandler)
        errorHandler->fatalError({0, 0, m_error});
    return false;
}

bool TXmlBollettiniHandler::readWhole(QIODevice* device, QByteArray& data)
{
    // The whole bulletin, and one byte more when there is one: that byte
    // tells a bulletin too long, and the rest of it is never read. Read in
    // place, in one piece when the device knows its size.
    data.clear();
    const qint64 known = device->isSequential() ? 0 : qBound<qint64>(0, device->size() - device->pos(), kMaxBytes);
    data.reserve(known + 1);
    for (;;) {
        const qsizetype at = data.size();
        // What is left of the known size and one byte more, which tells
        // whether it grew; 64 kB at a time past it or on a stream.
        const qint64 want = qMin<qint64>(known > 0 && at <= known ? known + 1 - at : 64 * 1024, kMaxBytes + 1 - at);
        data.resize(at + want);
        const qint64 n = device->read(data.data() + at, want);
        data.resize(at + qMax<qint64>(n, 0));
        if (n <= 0)
            return true;
        // Too long, whatever its first megabytes hold.
        if (data.size() > kMaxBytes)
            return false;
    }
}

bool TXmlBollettiniHandler::readTokens(QByteArray data)
{
    struct Tokens : TBulletinXmlReader::Handler
    {
        TXmlBollettiniHandler& h;
        explicit Tokens(TXmlBollettiniHandler& handler) : h(handler) {}
        // The names come shared already.
        bool startElement(const QString& name, const TBulletinXmlAttributes& attributes) override
        {
            return h.start(name, TBulletinAttributes(attributes, h.m_colors));
        }
        void endElement(const QString& name) override { h.endElement(QString(), QString(), name); }
        void characters(const QString& text) override { h.characters(text); }
    } tokens(*this);
    return TBulletinXmlReader::read(std::move(data), tokens) == TBulletinXmlReader::Read;
}

void TXmlBollettiniHandler::readTokens(QXmlStreamReader& reader)
{
    QString lastText;
    // After a document type, an attribute may come from a default it
    // declares.
    bool typed = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        // Only the qualified name counts: the others are not made.
        case QXmlStreamReader::StartElement: {
            const QXmlStreamAttributes attributes = reader.attributes();
            if (typed && std::any_of(attributes.cbegin(), attributes.cend(),
                                     [](const QXmlStreamAttribute& a) { return a.isDefault(); })) {
                m_fault.kind = TBulletinFault::Damaged;
                reader.raiseError(bulletinDeclaresAttributes());
            } else if (!startElement(QString(), QString(), bulletinName(reader.qualifiedName()), attributes)) {
                m_fault.kind = m_refusalKind;
                reader.raiseError(m_refusal);
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            endElement(QString(), QString(), bulletinName(reader.qualifiedName()));
            break;
        case QXmlStreamReader::Characters:
            if (reader.text() != lastText)
                lastText = reader.text().toString();
            characters(lastText);
            break;
        case QXmlStreamReader::DTD:
            // Declarations are found before the reading in a text read as
            // it is; here in one this reader decodes from an encoding that
            // search does not read.
            typed = true;
            if (!reader.entityDeclarations().isEmpty()) {
                m_fault.kind = TBulletinFault::Damaged;
                reader.raiseError(bulletinDeclaresEntities());
            }
            break;
        case QXmlStreamReader::ProcessingInstruction:
            processingInstruction(reader.processingInstructionTarget().toString(),
                                  reader.processingInstructionData().toString());
            break;
        default:
            break;
        }
    }
}

bool TXmlBollettiniHandler::parseStream(QIODevice* device, myXmlErrorHandler* errorHandler)
{
    m_error.clear();
    m_fault = TBulletinFault();
    if (!doc) {
        m_error = QStringLiteral("no document to read into");
        m_fault.kind = TBulletinFault::Unreadable;
        if (errorHandler)
            errorHandler->fatalError({0, 0, m_error});
        return false;
    }
    // A device that can be read again hands its only copy to libxml2,
    // which lets it go once it has its own.
    const qint64 start = device->isSequential() ? -1 : device->pos();
    QByteArray data;
    if (!readWhole(device, data))
        return refuseTooLong(errorHandler);
    // Bulletins are read by libxml2; one it is unsure of, or one refused on
    // the way, is read again by the library's reader, which tells where and
    // why and leaves the tree as far as it got.
    startDocument();
    doc->blockChars = 0;
    if (readTokens(start >= 0 ? std::move(data) : data))
        return true;
    if (start >= 0) {
        data.clear();
        if (!device->seek(start)) {
            startDocument();
            m_error = QStringLiteral("cannot be read again: ") + device->errorString();
            m_fault = TBulletinFault();
            m_fault.kind = TBulletinFault::Unreadable;
            if (errorHandler)
                errorHandler->fatalError({0, 0, m_error});
            return false;
        }
        if (!readWhole(device, data))
            return refuseTooLong(errorHandler);
    }
    startDocument();
    doc->blockChars = 0;
    m_refusal.clear();
    m_refusalKind = TBulletinFault::Damaged;
    m_fault = TBulletinFault();
    // A text in UTF-16 or UTF-32 is read from what it decodes into, UTF-8
    // as any other (its declaration's encoding is then passed over).
    bool decoded = false;
    if (const auto encoding = QStringConverter::encodingForData(data, u'<');
        encoding && *encoding != QStringConverter::Utf8) {
        QStringDecoder decoder(*encoding);
        QString text = decoder(data);
        if (!decoder.hasError()) {
            data = std::move(text).toUtf8();
            decoded = true;
        }
    }
    // A fault the library's reader would not tell, or tell at the wrong
    // place: what comes before it is read, for a fault before it.
    const BulletinHiddenFault hidden =
        bulletinHiddenFault(data, decoded || bulletinReadAsUtf8(data));
    if (hidden.at >= 0)
        data.truncate(hidden.at);
    // The stream reader reads the data from a device a few kilobytes at a
    // time, its text decoded as it goes: handed the whole bulletin in one
    // piece, it decodes and keeps all of it at once, and takes several
    // times as long.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QXmlStreamReader reader;
    if (decoded)
        reader.addData(QString::fromUtf8(data));
    else
        reader.setDevice(&buffer);
    // An entity that grows the text is refused where it is used: its
    // declaration is refused before, in any text but one this reader
    // decodes from an encoding the search before it does not read.
    reader.setEntityExpansionLimit(0);
    readTokens(reader);
    if (!reader.hasError() && hidden.at < 0)
        return true;
    qint64 line = reader.lineNumber();
    qint64 column = reader.columnNumber();
    QString why = reader.errorString();
    if (hidden.at >= 0 && (!reader.hasError() || reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)) {
        // Read up to the fault: nothing before it.
        m_fault.kind = TBulletinFault::Damaged;
        line = hidden.line;
        column = hidden.column;
        why = hidden.why;
    } else if (m_fault.kind == TBulletinFault::None) {
        // Not well-formed, when no refusal stopped it; a file with nothing
        // but blanks in it has no place to name: it is empty.
        m_fault.kind = data.trimmed().isEmpty() ? TBulletinFault::Empty : TBulletinFault::Damaged;
    }
    m_fault.line = line;
    m_fault.column = column;
    m_error = QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(why);
    if (errorHandler)
        errorHandler->fatalError({line, column, why});
    return false;
}

bool readBulletin(const QString& path, TDocument* doc, QString* error, TBulletinFault* fault)
{
    TXmlBollettiniHandler handler;
    handler.doc = doc;
    QFile file(path);
    if (fault)
        *fault = TBulletinFault();
    // A pipe or a device under a bulletin's name is refused, never waited on.
    QString why;
    if (!installedfile::open(file, QIODevice::ReadOnly, &why)) {
        if (error)
            *error = why;
        if (fault)
            fault->kind = file.exists() ? TBulletinFault::Unreadable : TBulletinFault::Missing;
        if (doc)
            doc->clear();
        return false;
    }
    // Refused before a byte of it is read.
    if (file.size() > TXmlBollettiniHandler::kMaxBytes) {
        if (error)
            *error = path + QStringLiteral(": ") + bulletinTooLong();
        if (fault)
            fault->kind = TBulletinFault::TooLong;
        if (doc)
            doc->clear();
        return false;
    }
    myXmlErrorHandler quiet;
    const bool ok = handler.parse(&file, &quiet);
    if (!ok && error)
        *error = path + QStringLiteral(": ") + handler.errorString();
    if (!ok && fault)
        *fault = handler.fault();
    return ok;
}

QString TBulletinFault::message(const QString& name) const
{
    switch (kind) {
    case None:
        return QString();
    case Missing:
        return translated("Manca il file del bollettino %1.").arg(name);
    case Unreadable:
        return translated("Il file del bollettino %1 non si apre.").arg(name);
    case BadName:
        return translated("Il nome del bollettino %1 non è valido.").arg(name);
    case TooLong:
        return translated("Il bollettino %1 supera i %2 MB.")
            .arg(name, QString::number(TXmlBollettiniHandler::kMaxBytes / (1024 * 1024)));
    case TooDeep:
        return translated("Il bollettino %1 ha elementi annidati oltre %2 livelli.")
            .arg(name, QString::number(TXmlBollettiniHandler::kMaxDepth));
    case TablesTooDeep:
        return translated("Il bollettino %1 ha tabelle annidate oltre %2 livelli.")
            .arg(name, QString::number(TXmlBollettiniHandler::kMaxTableDepth));
    case LongWord:
        return translated("Il bollettino %1 ha una parola di oltre %2 caratteri.")
            .arg(name, QString::number(TXmlBollettiniHandler::kMaxWordChars));
    case LongBlock:
        return translated("Il bollettino %1 ha oltre %2 caratteri in un paragrafo o in una cella.")
            .arg(name, QString::number(TXmlBollettiniHandler::kMaxBlockChars));
    case Empty:
        return translated("Il file del bollettino %1 è vuoto.").arg(name);
    case Damaged:
        return translated("Il bollettino %1 è danneggiato (riga %2, colonna %3).")
            .arg(name, QString::number(line), QString::number(column));
    }
    return QString();
}
