/*
 * Builds the node tree from the reader's events by moving currentNode down at an opening node
 * element and back to its parent at the closing one. parse() drives this through feedXmlEvents,
 * after the caller has set rootList or currentNode; text goes to the node current at that moment.
 * After an error currentNode stays where the reading broke off, so it must be set again before the
 * next piece.
 */
#include "shell/vehiclelist.h"

#include "shell/xmlevents.h"

#include <QXmlStreamReader>

void TIP_DataItemList::deleteAll()
{
    // The list is emptied before the nodes are deleted, so it never holds pointers to deleted
    // nodes.
    QList<TIP_DataItem*> doomed;
    doomed.swap(*this);
    qDeleteAll(doomed);
}

bool myXmlErrorHandler::warning(const TXmlParseError&)
{
    return true;
}

bool myXmlErrorHandler::error(const TXmlParseError&)
{
    return true;
}

bool myXmlErrorHandler::fatalError(const TXmlParseError&)
{
    return true;
}

QString myXmlErrorHandler::errorString() const
{
    return QString();
}

bool TXmlIpDataHandler::isNodeElement(const QString& qName)
{
    return qName == QLatin1String("brand") || qName == QLatin1String("model") || qName == QLatin1String("type")
        || qName == QLatin1String("year") || qName == QLatin1String("fuel") || qName == QLatin1String("ipdata");
}

bool TXmlIpDataHandler::startDocument()
{
    // Only the depth starts over; currentNode keeps the caller's starting node.
    m_openNodes = 0;
    return true;
}

bool TXmlIpDataHandler::startElement(const QString&, const QString&, const QString& qName,
                                     const QXmlStreamAttributes& attributes)
{
    if (!isNodeElement(qName))
        return true;
    // With 16 nodes open the next one is refused, which makes feedXmlEvents raise an error and
    // parse() answer false.
    if (m_openNodes >= kMaxNesting)
        return false;
    auto* node = new TIP_DataItem(currentNode);
    node->name = attributes.value(QLatin1String("name")).toString();
    if (currentNode)
        currentNode->children.append(node);
    else if (rootList)
        rootList->append(node);
    else {
        // Nowhere to keep it: it would be lost as soon as it closes.
        delete node;
        return true;
    }
    currentNode = node;
    ++m_openNodes;
    return true;
}

bool TXmlIpDataHandler::endElement(const QString&, const QString&, const QString& qName)
{
    if (isNodeElement(qName) && currentNode) {
        currentNode = currentNode->parent;
        if (m_openNodes > 0)
            --m_openNodes;
    }
    return true;
}

bool TXmlIpDataHandler::characters(const QString& text)
{
    if (!currentNode)
        return true;
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    // White space alone still adds an empty line, so the entries count the pieces of text.
    currentNode->textLines.append(line.trimmed());
    return true;
}

bool TXmlIpDataHandler::processingInstruction(const QString&, const QString&)
{
    return true;
}

bool TXmlIpDataHandler::parse(const QByteArray& xml, myXmlErrorHandler* errorHandler)
{
    QXmlStreamReader reader(xml);
    feedXmlEvents(reader, *this);
    if (!reader.hasError())
        return true;
    if (errorHandler)
        errorHandler->fatalError({reader.lineNumber(), reader.columnNumber(), reader.errorString()});
    return false;
}
