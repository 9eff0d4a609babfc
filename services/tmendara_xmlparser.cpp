#include "services/tmendara_xmlparser.h"

#include "core/ttranslator.h"
#include "services/tmendara_xmlparser_types.h"
#include "services/tbulletinxmlreader.h"
#include "shell/vehiclelist.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>
#include <functional>

namespace {

QStringView bulletinValue(const QXmlStreamAttributes& attributes, const char* name)
{
    return attributes.value(QLatin1String(name));
}

QString bulletinAttribute(const QXmlStreamAttributes& attributes, const char* name)
{
    return bulletinValue(attributes, name).toString();
}

int bulletinInt(QStringView text);

int bulletinNumber(const QXmlStreamAttributes& attributes, const char* name)
{
    return bulletinInt(bulletinValue(attributes, name));
}

// The number written in text, as QStringView::toInt reads it; plain digits,
// what bulletins write, without its general reading.
int bulletinInt(QStringView text)
{
    if (text.isEmpty() || text.size() > 9)
        return text.toInt();
    int n = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return text.toInt();
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

// "A-B" names text A * 1000 + B; "A" alone names A * 1000.
int bulletinTextNumber(QStringView indice)
{
    const qsizetype dash = indice.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return bulletinInt(indice) * 1000;
    QStringView second = indice.mid(dash + 1);
    const qsizetype next = second.indexOf(QLatin1Char('-'));
    if (next >= 0)
        second = second.left(next);
    return bulletinInt(indice.left(dash)) * 1000 + bulletinInt(second);
}

// Kind, number and written text of a text, from "tipo", "indice" and
// "costante"; an unknown "tipo" leaves the kind as it was.
void bulletinFillValue(TValue& value, const QXmlStreamAttributes& attributes)
{
    const QStringView tipo = bulletinValue(attributes, "tipo");
    // Written in lower case, most of the time.
    if (tipo == QLatin1String("valore") || tipo.compare(QLatin1String("valore"), Qt::CaseInsensitive) == 0)
        value.kind = 0;
    else if (tipo == QLatin1String("testo") || tipo.compare(QLatin1String("testo"), Qt::CaseInsensitive) == 0)
        value.kind = 1;
    value.index = bulletinTextNumber(bulletinValue(attributes, "indice"));
    value.value = bulletinAttribute(attributes, "costante");
}

// Every "align" followed by a side it names, in one pass over the text
// where a search for each of the six names took six: a bulletin has one in
// each of its cells.
int bulletinAlignment(QStringView text)
{
    static const std::pair<QLatin1String, int> sides[] = {
        {QLatin1String("left"), Qt::AlignLeft}, {QLatin1String("right"), Qt::AlignRight},
        {QLatin1String("hcenter"), Qt::AlignHCenter}, {QLatin1String("top"), Qt::AlignTop},
        {QLatin1String("bottom"), Qt::AlignBottom}, {QLatin1String("vcenter"), Qt::AlignVCenter},
    };
    const auto startsWith = [](const QChar* at, const QChar* end, QLatin1String word) {
        if (end - at < word.size())
            return false;
        for (const char c : word) {
            if (*at++ != QLatin1Char(c))
                return false;
        }
        return true;
    };
    const QLatin1String align("align");
    int alignment = 0;
    const QChar* const end = text.cend();
    for (const QChar* at = text.cbegin(); at != end; ++at) {
        if (*at != QLatin1Char('a') || !startsWith(at, end, align))
            continue;
        const QChar* rest = at + align.size();
        for (const auto& [side, bit] : sides) {
            if (startsWith(rest, end, side))
                alignment |= bit;
        }
    }
    return alignment;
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

// A start tag's work: false refuses the bulletin (with the reason set).
using BulletinStart = std::function<bool(TXmlBollettiniHandler&, const QXmlStreamAttributes&, QString&)>;

// Start tags that make an element, and so deepen the tree.
bool bulletinDeepens(const QString& name)
{
    static const QStringList names = {
        QStringLiteral("tabella"),  QStringLiteral("cella"),   QStringLiteral("valore"),
        QStringLiteral("immagine"), QStringLiteral("link"),    QStringLiteral("separatore"),
        QStringLiteral("diagram"),  QStringLiteral("diagramcomponent"), QStringLiteral("posizioni"),
    };
    return names.contains(name);
}

struct BulletinStartRow
{
    BulletinStart start;
    bool deepens;
};

// Makes element a child of the current element and the current one.
template <class T> T* bulletinAppend(TXmlBollettiniHandler& h, T* element)
{
    h.doc->adopt(element);
    element->parent = h.current;
    if (h.current)
        h.current->children.append(element);
    h.current = element;
    return element;
}

const QHash<QString, BulletinStartRow>& bulletinStarts()
{
    static const QHash<QString, BulletinStartRow> table = [] {
        QHash<QString, BulletinStart> t;
        const BulletinStart document = [](TXmlBollettiniHandler& h, const QXmlStreamAttributes&, QString&) {
            h.doc->clear();
            h.current = h.doc;
            return true;
        };
        t.insert(QStringLiteral("doc"), document);
        t.insert(QStringLiteral("document"), document);
        t.insert(QStringLiteral("titolo"), [](TXmlBollettiniHandler& h, const QXmlStreamAttributes& a, QString&) {
            bulletinFillValue(h.doc->title, a);
            return true;
        });
        t.insert(QStringLiteral("tabella"), [](TXmlBollettiniHandler& h, const QXmlStreamAttributes& a, QString&) {
            auto* table = bulletinAppend(h, new TTable);
            table->border = bulletinNumber(a, "border");
            table->attributes = a;
            return true;
        });
        t.insert(QStringLiteral("cella"), [](TXmlBollettiniHandler& h, const QXmlStreamAttributes& a, QString& why) {
            if (!h.current || h.current->getType() != TBaseHtmlElement::typeTable) {
                why = QStringLiteral("a cell outside a table");
                return false;
            }
            auto* table = static_cast<TTable*>(h.current);
            auto* cell = h.doc->adopt(new TTableElement);
            cell->row = bulletinNumber(a, "riga");
            cell->column = bulletinNumber(a, "colonna");
            cell->bgColor = QColor::fromString(bulletinValue(a, "bgcolor"));
            cell->fgColor = QColor::fromString(bulletinValue(a, "fgcolor"));
            cell->alignment = bulletinAlignment(bulletinValue(a, "alignment"));
            cell->parent = table;
            table->contents.append(cell);
            h.current = cell;
            return true;
        });
        t.insert(QStringLiteral("valore"), [](TXmlBollettiniHandler& h, const QXmlStreamAttributes& a, QString&) {
            bulletinFillValue(*bulletinAppend(h, new TValue), a);
            return true;
        });
        t.insert(QStringLiteral("paragrafo"), [](TXmlBollettiniHandler& h, const QXmlStreamAttributes& a, QString&) {
            // Always under the document, wherever the reading is.
            auto* paragraph = h.doc->adopt(new TParagrafo);
            bulletinFillValue(paragraph->title, a);
            h.doc->children.append(paragraph);
            h.current = paragraph;
            return true;
        });
        t.insert(QStringLiteral("immagine"), [](TXmlBollettiniHandler& h, const QXmlStreamAttributes& a, QString&) {
            bulletinAppend(h, new TImage)->path = bulletinAttribute(a, "path");
            return true;
        });
        t.insert(QStringLiteral("link"), [](TXmlBollettiniHandler& h, const QXmlStreamAttributes& a, QString&) {
            auto* link = bulletinAppend(h, new TLink);
            link->index = bulletinTextNumber(bulletinValue(a, "indice"));
            link->target = bulletinAttribute(a, "target");
            return true;
        });
        t.insert(QStringLiteral("separatore"), [](TXmlBollettiniHandler& h, const QXmlStreamAttributes&, QString&) {
            bulletinAppend(h, new TSeparator);
            return true;
        });
        t.insert(QStringLiteral("diagram"), [](TXmlBollettiniHandler& h, const QXmlStreamAttributes&, QString&) {
            bulletinAppend(h, new TDiagram);
            return true;
        });
        const auto linkEnd = [](bool start) {
            return [start](TXmlBollettiniHandler& h, const QXmlStreamAttributes& a, QString& why) {
                if (!h.current || h.current->getType() != TBaseHtmlElement::typeDiagramLink) {
                    why = QStringLiteral("a link end outside a diagram link");
                    return false;
                }
                auto* link = static_cast<TDiagramLink*>(h.current);
                TLinkPosition& end = start ? link->start : link->end;
                end.col = bulletinNumber(a, "col");
                end.row = bulletinNumber(a, "row");
                end.pin = bulletinAttribute(a, "pin");
                end.position = quint8(bulletinNumber(a, "position"));
                end.setSide(bulletinAttribute(a, "side").toLower());
                return true;
            };
        };
        t.insert(QStringLiteral("startlink"), linkEnd(true));
        t.insert(QStringLiteral("endlink"), linkEnd(false));
        t.insert(QStringLiteral("diagramcomponent"),
                 [](TXmlBollettiniHandler& h, const QXmlStreamAttributes& a, QString& why) {
                     if (!h.current || h.current->getType() != TBaseHtmlElement::typeDiagram) {
                         why = QStringLiteral("a diagram component outside a diagram");
                         return false;
                     }
                     auto* diagram = static_cast<TDiagram*>(h.current);
                     auto* component = h.doc->adopt(new TDiagramComponent);
                     component->imagePath = bulletinAttribute(a, "imagePath");
                     component->col = bulletinNumber(a, "col");
                     component->row = bulletinNumber(a, "row");
                     component->parent = diagram;
                     diagram->components.append(component);
                     h.current = component;
                     return true;
                 });
        t.insert(QStringLiteral("posizioni"), [](TXmlBollettiniHandler& h, const QXmlStreamAttributes& a, QString&) {
            bulletinAppend(h, new TPosizione)->path = bulletinAttribute(a, "path");
            return true;
        });
        QHash<QString, BulletinStartRow> rows;
        for (auto it = t.cbegin(); it != t.cend(); ++it)
            rows.insert(it.key(), {it.value(), bulletinDeepens(it.key())});
        return rows;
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
    // Most names are written in lower case already: no copy to make.
    const bool lower = std::none_of(qName.cbegin(), qName.cend(), [](QChar c) {
        return c.unicode() >= 0x80 || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    });
    const QString name = lower ? qName : qName.toLower();
    const auto& starts = bulletinStarts();
    auto it = starts.constFind(name);
    if (it == starts.constEnd())
        return true;
    if (it->deepens && bulletinDepth(current) >= kMaxDepth) {
        m_refusal = QStringLiteral("elements nested deeper than %1").arg(kMaxDepth);
        m_refusalKind = TBulletinFault::TooDeep;
        return false;
    }
    if (name == QLatin1String("tabella") && bulletinTableDepth(current) >= kMaxTableDepth) {
        m_refusal = QStringLiteral("tables nested deeper than %1").arg(kMaxTableDepth);
        m_refusalKind = TBulletinFault::TablesTooDeep;
        return false;
    }
    m_refusal.clear();
    // An element where it cannot be.
    m_refusalKind = TBulletinFault::Damaged;
    // Written text: a value's goes into the block of the element it is read
    // in, a paragraph's title opens the paragraph's own.
    if (name == QLatin1String("valore") && !addText(current, bulletinValue(attributes, "costante")))
        return false;
    if (!it->start(*this, attributes, m_refusal))
        return false;
    return name != QLatin1String("paragrafo") || addText(current, bulletinValue(attributes, "costante"));
}

bool TXmlBollettiniHandler::addText(TBaseHtmlElement* block, QStringView text)
{
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kMaxWordChars) {
            m_refusal = QStringLiteral("a word of more than %1 characters").arg(kMaxWordChars);
            m_refusalKind = TBulletinFault::LongWord;
            return false;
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
    // Compared as written: a capitalised end tag is not one of these.
    if (qName == QLatin1String("startlink") || qName == QLatin1String("endlink")
        || qName == QLatin1String("posizione"))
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

bool TXmlBollettiniHandler::readTokens(const QByteArray& data)
{
    struct Tokens : TBulletinXmlReader::Handler
    {
        TXmlBollettiniHandler& h;
        explicit Tokens(TXmlBollettiniHandler& handler) : h(handler) {}
        // The names come shared already.
        bool startElement(const QString& name, const QXmlStreamAttributes& attributes) override
        {
            return h.startElement(QString(), QString(), name, attributes);
        }
        void endElement(const QString& name) override { h.endElement(QString(), QString(), name); }
        void characters(const QString& text) override { h.characters(text); }
    } tokens(*this);
    return TBulletinXmlReader::read(data, tokens) == TBulletinXmlReader::Read;
}

void TXmlBollettiniHandler::readTokens(QXmlStreamReader& reader)
{
    QString lastText;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        // Only the qualified name counts: the others are not made.
        case QXmlStreamReader::StartElement:
            if (!startElement(QString(), QString(), bulletinName(reader.qualifiedName()), reader.attributes())) {
                m_fault.kind = m_refusalKind;
                reader.raiseError(m_refusal);
            }
            break;
        case QXmlStreamReader::EndElement:
            endElement(QString(), QString(), bulletinName(reader.qualifiedName()));
            break;
        case QXmlStreamReader::Characters:
            if (reader.text() != lastText)
                lastText = reader.text().toString();
            characters(lastText);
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
    // The whole bulletin, and one byte more when there is one: that byte
    // tells a bulletin too long, and the rest of it is never read.
    QByteArray data;
    for (;;) {
        char chunk[64 * 1024];
        const qint64 n = device->read(chunk, qMin<qint64>(sizeof chunk, kMaxBytes + 1 - data.size()));
        if (n <= 0)
            break;
        data.append(chunk, n);
        // Too long, whatever its first megabytes hold.
        if (data.size() > kMaxBytes)
            return refuseTooLong(errorHandler);
    }
    // Bulletins are read by expat; one it is unsure of, or one refused on
    // the way, is read again by the library's reader, which tells where and
    // why and leaves the tree as far as it got.
    startDocument();
    doc->blockChars = 0;
    if (readTokens(data))
        return true;
    startDocument();
    doc->blockChars = 0;
    m_refusal.clear();
    m_refusalKind = TBulletinFault::Damaged;
    m_fault = TBulletinFault();
    // The stream reader reads the data from a device a few kilobytes at a
    // time, its text decoded as it goes: handed the whole bulletin in one
    // piece, it decodes and keeps all of it at once, and takes several
    // times as long.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&buffer);
    readTokens(reader);
    if (!reader.hasError())
        return true;
    // Not well-formed, when no refusal stopped it.
    if (m_fault.kind == TBulletinFault::None)
        m_fault.kind = TBulletinFault::Damaged;
    m_fault.line = reader.lineNumber();
    m_fault.column = reader.columnNumber();
    m_error = QStringLiteral("line %1, column %2: %3")
                  .arg(reader.lineNumber())
                  .arg(reader.columnNumber())
                  .arg(reader.errorString());
    if (errorHandler)
        errorHandler->fatalError({reader.lineNumber(), reader.columnNumber(), reader.errorString()});
    return false;
}

bool readBulletin(const QString& path, TDocument* doc, QString* error, TBulletinFault* fault)
{
    TXmlBollettiniHandler handler;
    handler.doc = doc;
    QFile file(path);
    if (fault)
        *fault = TBulletinFault();
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + QStringLiteral(": ") + file.errorString();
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
    case Damaged:
        return translated("Il bollettino %1 è danneggiato (riga %2, colonna %3).")
            .arg(name, QString::number(line), QString::number(column));
    }
    return QString();
}
