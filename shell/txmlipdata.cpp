/*
 * Builds a tree of TIP_DataItem entries from XML. parse() passes the reader's events to
 * startElement(), characters() and endElement(), which share m_current: a start tag hangs a new
 * entry below it and moves into it, text joins its lines, and an end tag climbs back. setList() or
 * setCurrentItem() has to come first, or the entries are dropped.
 */
#include "shell/txmlipdata.h"

#include <QIODevice>
#include <QXmlStreamReader>

bool TXmlIpDataHandler::isEntryElement(const QString& qName)
{
    static const char* const names[] = {"brand", "model", "type", "year", "fuel", "ipdata"};
    for (const char* name : names) {
        if (qName == QLatin1String(name))
            return true;
    }
    return false;
}

bool TXmlIpDataHandler::startElement(const QString& qName, const QXmlStreamAttributes& attributes)
{
    if (!isEntryElement(qName))
        return true;
    auto* item = new TIP_DataItem(attributes.value(QLatin1String("name")).toString(), m_current);
    if (m_current)
        m_current->subItems.append(item);
    else if (m_list)
        m_list->append(item);
    else {
        // Nowhere to keep it: read on without it.
        delete item;
        // m_current stays null and m_depth unraised, so the text and the end tag of this entry are
        // passed over too.
        return true;
    }
    m_current = item;
    ++m_depth;
    return true;
}

bool TXmlIpDataHandler::endElement(const QString& qName)
{
    // An entry closes back to its parent, never above the entry the reading
    // started from.
    if (isEntryElement(qName) && m_current && m_depth > 0) {
        m_current = m_current->parent;
        --m_depth;
    }
    return true;
}

bool TXmlIpDataHandler::characters(const QString& text)
{
    if (!m_current)
        return true;
    // A text of several lines becomes one entry of lines: "a", a line break and "b" are kept as "a
    // b".
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    m_current->lines.append(line.trimmed());
    return true;
}

bool TXmlIpDataHandler::parse(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    // Kept because a damaged file can end with entries still open, and the caller gets its own
    // entry back as current.
    m_base = m_current;
    m_depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            startElement(reader.qualifiedName().toString(), reader.attributes());
            break;
        case QXmlStreamReader::EndElement:
            endElement(reader.qualifiedName().toString());
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isWhitespace())
                characters(reader.text().toString());
            break;
        default:
            break;
        }
    }
    // A damaged file leaves the entries read so far and the starting entry current.
    m_current = m_base;
    m_depth = 0;
    return !reader.hasError();
}

bool TXmlIpDataHandler::parse(QIODevice* device)
{
    if (!device)
        return false;
    return parse(device->readAll());
}
