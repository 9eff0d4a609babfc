#pragma once
// A quick reader of the plain XML bulletins are written in: UTF-8 without a
// document type, elements and attributes of plain names (no prefixes, no
// namespace declarations), the five named entities and character
// references, comments and processing instructions. It works on the bytes
// as they are and makes strings only of what it hands on, where the
// library's stream reader decodes and copies every character one by one:
// most of the time a long bulletin takes to read.
//
// It hands on the tokens the library's stream reader gives for the same
// text (start and end tags with their attributes as written, the text
// between markup with its line ends and entities resolved as that reader
// resolves them, none of it outside the root element), and nothing where
// it is unsure: anything outside what it reads, or anything not
// well-formed, ends the reading with Unsure, and the caller reads the text
// again with the library's reader, which says exactly where and why. It
// never takes a text that reader refuses.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <QXmlStreamAttributes>

class TPlainXmlReader
{
public:
    enum Token { StartElement, EndElement, Characters, EndDocument, Unsure };

    // data must outlive the reader.
    explicit TPlainXmlReader(const QByteArray& data);

    Token readNext();
    // Of the last start or end tag.
    QStringView name() const { return m_name; }
    // Of the last start tag.
    const QXmlStreamAttributes& attributes() const { return m_attributes; }
    // Of the last text.
    QStringView text() const { return m_text; }

private:
    bool validEncoding();
    bool prolog();
    bool misc(bool* sawRoot);
    bool skipSpace();
    bool comment();
    bool instruction();
    bool readName(qsizetype* start, qsizetype* length);
    Token startTag();
    Token endTag();
    Token characters();
    Token epilog();
    // Appends to out the text of [from, to), entities resolved; in an
    // attribute value, line ends and tabs become spaces. False when unsure.
    bool decode(qsizetype from, qsizetype to, bool attribute, QString* out);
    QString attributeName(qsizetype start, qsizetype length);
    Token unsure();

    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    bool m_started = false;
    bool m_unsure = false;
    bool m_rootDone = false;
    bool m_pendingEnd = false;   // an empty-element tag: its end comes next
    QList<std::pair<qsizetype, qsizetype>> m_open;   // names of the open elements, in the data
    QString m_name;
    QString m_text;
    QXmlStreamAttributes m_attributes;
    QList<QString> m_attributeNames;   // names met before, shared by every attribute of that name
};
