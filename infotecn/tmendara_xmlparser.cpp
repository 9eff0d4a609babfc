/*
 * Runs a stream reader over the whole XML text and passes its tokens to the handler methods. A
 * start tag is looked up in a table of functions; one that makes an element hands it to the
 * document and moves current to it, and an end tag moves current back to the parent. Current is
 * thus the reading's place in the tree, and the functions for cells, link ends and diagram
 * components check its type before they cast it. A refused tag leaves a reason that parse raises
 * as a reader error, so refusals and malformed XML end the loop the same way.
 */
#include "infotecn/tmendara_xmlparser.h"

#include "infotecn/tmendara_xmlparser_types.h"
#include "shell/vehiclelist.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <functional>

namespace {

QString bulletinAttribute(const QXmlStreamAttributes& attributes, const char* name)
{
    // A missing attribute reads as empty text, the same as one written empty.
    return attributes.value(QLatin1String(name)).toString();
}

int bulletinNumber(const QXmlStreamAttributes& attributes, const char* name)
{
    // Missing or non-numeric text gives 0, so callers cannot tell it from a written 0.
    return bulletinAttribute(attributes, name).toInt();
}

// "A-B" names text A * 1000 + B; "A" alone names A * 1000.
int bulletinTextNumber(const QString& indice)
{
    // "12-5" gives 12 * 1000 + 5 = 12005 and "12" gives 12000, as the absent second part counts as
    // 0. Empty text gives 0.
    return indice.section(QLatin1Char('-'), 0, 0).toInt() * 1000 + indice.section(QLatin1Char('-'), 1, 1).toInt();
}

// Kind, number and written text of a text, from "tipo", "indice" and
// "costante"; an unknown "tipo" leaves the kind as it was.
void bulletinFillValue(TValue& value, const QXmlStreamAttributes& attributes)
{
    // Lowered first, so the kind matches in whatever case the bulletin writes it.
    const QString tipo = bulletinAttribute(attributes, "tipo").toLower();
    if (tipo == QLatin1String("valore"))
        value.kind = 0;
    else if (tipo == QLatin1String("testo"))
        value.kind = 1;
    value.index = bulletinTextNumber(bulletinAttribute(attributes, "indice"));
    value.value = bulletinAttribute(attributes, "costante");
}

int bulletinAlignment(const QString& text)
{
    // Names are searched for inside the text, in lower case, so one attribute can set several
    // bits: "alignright alignvcenter" gives AlignRight | AlignVCenter. Text with none of them
    // gives 0.
    static const std::pair<const char*, int> names[] = {
        {"alignleft", Qt::AlignLeft}, {"alignright", Qt::AlignRight},   {"alignhcenter", Qt::AlignHCenter},
        {"aligntop", Qt::AlignTop},   {"alignbottom", Qt::AlignBottom}, {"alignvcenter", Qt::AlignVCenter},
    };
    int alignment = 0;
    for (const auto& [name, bit] : names) {
        if (text.contains(QLatin1String(name)))
            alignment |= bit;
    }
    return alignment;
}

int bulletinDepth(const TBaseHtmlElement* element)
{
    // Counts the element itself and its ancestors, so null gives 0 and an element without a parent
    // gives 1.
    int depth = 0;
    for (; element; element = element->parent)
        ++depth;
    return depth;
}

// A start tag's work: false refuses the bulletin (with the reason set).
using BulletinStart = std::function<bool(TXmlBollettiniHandler&, const QXmlStreamAttributes&, QString&)>;

// Makes element a child of the current element and the current one.
template <class T> T* bulletinAppend(TXmlBollettiniHandler& h, T* element)
{
    // The document takes the element before it is linked into the tree, so h.doc must be set. With
    // no current element it gets no parent and joins no child list, but still becomes the current
    // one.
    h.doc->adopt(element);
    element->parent = h.current;
    if (h.current)
        h.current->children.append(element);
    h.current = element;
    return element;
}

const QHash<QString, BulletinStart>& bulletinStarts()
{
    // Built once, on the first call. The keys must be lower case, because startElement lowers the
    // tag name before it looks here.
    static const QHash<QString, BulletinStart> table = [] {
        QHash<QString, BulletinStart> t;
        const BulletinStart document = [](TXmlBollettiniHandler& h, const QXmlStreamAttributes&, QString&) {
            // Current is set again after the clear, since it may still point into the tree read
            // before. A second such tag in one bulletin therefore starts over with an empty
            // document.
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
            // The type check must come before the cast to TTable below; a cell directly inside
            // another cell is refused too, because current is then the outer cell.
            if (!h.current || h.current->getType() != TBaseHtmlElement::typeTable) {
                why = QStringLiteral("a cell outside a table");
                return false;
            }
            auto* table = static_cast<TTable*>(h.current);
            // bulletinAppend is not used because a cell belongs in the table's contents, not in
            // its children. The parent is still set, so that the cell's end tag leads back to the
            // table.
            auto* cell = h.doc->adopt(new TTableElement);
            cell->row = bulletinNumber(a, "riga");
            cell->column = bulletinNumber(a, "colonna");
            cell->bgColor = QColor(bulletinAttribute(a, "bgcolor"));
            cell->fgColor = QColor(bulletinAttribute(a, "fgcolor"));
            cell->alignment = bulletinAlignment(bulletinAttribute(a, "alignment"));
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
            // The paragraph joins the document's children directly, and current jumps to it from
            // any depth. Unlike bulletinAppend, nothing here sets a parent.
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
            link->index = bulletinTextNumber(bulletinAttribute(a, "indice"));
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
        // Makes the function for either end of a link; the two differ just in the end they fill.
        // The flag is captured by value because the returned function stays in the table after
        // this call is over.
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
                // The cast keeps the low eight bits: 255 stays 255, while 256 becomes 0.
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
                     // As with cells, the component goes into a list of its own and not into
                     // children, so its parent has to be set by hand for the end tag to climb back
                     // to the diagram.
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
        return t;
    }();
    return table;
}

// Start tags that make an element, and so deepen the tree.
bool bulletinDeepens(const QString& name)
{
    // Must be kept in step with the table: a new start function that moves current deeper but is
    // not named here would escape the depth limit. "paragrafo" is absent because it starts again
    // from the document instead of going deeper.
    static const QStringList names = {
        QStringLiteral("tabella"),  QStringLiteral("cella"),   QStringLiteral("valore"),
        QStringLiteral("immagine"), QStringLiteral("link"),    QStringLiteral("separatore"),
        QStringLiteral("diagram"),  QStringLiteral("diagramcomponent"), QStringLiteral("posizioni"),
    };
    return names.contains(name);
}

} // namespace

bool TXmlBollettiniHandler::startDocument()
{
    // Emptying the document first means that a reading never adds to the tree of an earlier one.
    if (doc)
        doc->clear();
    current = doc;
    return true;
}

bool TXmlBollettiniHandler::startElement(const QString&, const QString&, const QString& qName,
                                         const QXmlStreamAttributes& attributes)
{
    const QString name = qName.toLower();
    const auto& starts = bulletinStarts();
    auto it = starts.constFind(name);
    // Tags without a function are accepted and make nothing, so an unknown element does not fail
    // the bulletin.
    if (it == starts.constEnd())
        return true;
    // Checked before the element is made. With current at depth 199 a child may still be added at
    // 200; with current at 200 the next one is refused.
    if (bulletinDeepens(name) && bulletinDepth(current) >= kMaxDepth) {
        m_refusal = QStringLiteral("elements nested deeper than %1").arg(kMaxDepth);
        return false;
    }
    // Emptied so that a refusal carries the reason of this tag alone.
    m_refusal.clear();
    return (*it)(*this, attributes, m_refusal);
}

bool TXmlBollettiniHandler::endElement(const QString&, const QString&, const QString& qName)
{
    // Compared as written: a capitalised end tag is not one of these.
    if (qName == QLatin1String("startlink") || qName == QLatin1String("endlink")
        || qName == QLatin1String("posizione"))
        return true;
    // An element without a parent stays current, so surplus climbing stops at the top and never
    // leaves current null.
    if (current && current->parent)
        current = current->parent;
    return true;
}

bool TXmlBollettiniHandler::characters(const QString& text)
{
    // Assigned, not appended: an element keeps the last run of text that came while it was
    // current.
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
    QXmlStreamReader reader(xml);
    m_error.clear();
    if (!doc) {
        m_error = QStringLiteral("no document to read into");
        if (errorHandler)
            errorHandler->fatalError({0, 0, m_error});
        return false;
    }
    // Comes before the first token, so even a text that fails at once leaves an emptied document
    // and not the previous bulletin.
    startDocument();
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        // Only the qualified name counts: the others are not made.
        case QXmlStreamReader::StartElement:
            if (!startElement(QString(), QString(), reader.qualifiedName().toString(), reader.attributes()))
                reader.raiseError(m_refusal);
            break;
        case QXmlStreamReader::EndElement:
            endElement(QString(), QString(), reader.qualifiedName().toString());
            break;
        case QXmlStreamReader::Characters:
            characters(reader.text().toString());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            processingInstruction(reader.processingInstructionTarget().toString(),
                                  reader.processingInstructionData().toString());
            break;
        default:
            break;
        }
    }
    if (!reader.hasError())
        return true;
    m_error = QStringLiteral("line %1, column %2: %3")
                  .arg(reader.lineNumber())
                  .arg(reader.columnNumber())
                  .arg(reader.errorString());
    if (errorHandler)
        errorHandler->fatalError({reader.lineNumber(), reader.columnNumber(), reader.errorString()});
    return false;
}

bool TXmlBollettiniHandler::parse(QIODevice* device, myXmlErrorHandler* errorHandler)
{
    // Returns before startDocument, so the document keeps what it held. A device that is given
    // must already be open for reading.
    if (!device) {
        m_error = QStringLiteral("nothing to read");
        return false;
    }
    return parse(device->readAll(), errorHandler);
}

bool readBulletin(const QString& path, TDocument* doc, QString* error)
{
    TXmlBollettiniHandler handler;
    handler.doc = doc;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + QStringLiteral(": ") + file.errorString();
        // An unreadable file leaves an empty document, whereas a reading that fails partway keeps
        // the elements read so far.
        if (doc)
            doc->clear();
        return false;
    }
    myXmlErrorHandler quiet;
    const bool ok = handler.parse(&file, &quiet);
    // On success error is left untouched, so a caller that reuses the string has to clear it
    // itself.
    if (!ok && error)
        *error = path + QStringLiteral(": ") + handler.errorString();
    return ok;
}
