#pragma once
// Feeds a whole document to a handler in the manner of the old SAX
// readers (startDocument, startElement, endElement, characters,
// processingInstruction), stopping at the first error, which stays in the
// reader for the caller to report. A handler that answers false to
// startElement refuses the document there (too deep a nesting): the reading
// stops with an error as well. The description reader and the vehicle tree
// reader share it.

#include <QXmlStreamReader>

template <class Handler>
void feedXmlEvents(QXmlStreamReader& reader, Handler& handler)
{
    handler.startDocument();
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (!handler.startElement(reader.namespaceUri().toString(), reader.name().toString(),
                                      reader.qualifiedName().toString(), reader.attributes())) {
                reader.raiseError(QStringLiteral("elements nested too deep"));
                return;
            }
            break;
        case QXmlStreamReader::EndElement:
            handler.endElement(reader.namespaceUri().toString(), reader.name().toString(),
                               reader.qualifiedName().toString());
            break;
        case QXmlStreamReader::Characters:
            handler.characters(reader.text().toString());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            handler.processingInstruction(reader.processingInstructionTarget().toString(),
                                          reader.processingInstructionData().toString());
            break;
        default:
            break;
        }
    }
}
