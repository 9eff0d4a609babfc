#pragma once
// The bulletins' XML reader (libxml2) against the library's stream reader:
// the tokens the bulletin reader takes from each, one line a token. Shared
// by the differential test and the bulletin fuzz harness.

#include "services/tbulletinxmlreader.h"

#include <QStringList>
#include <QXmlStreamReader>

namespace xmltokens {

inline QString startLine(QStringView name, const QXmlStreamAttributes& attributes)
{
    QString line = QStringLiteral("start ") + name.toString();
    for (const QXmlStreamAttribute& a : attributes)
        line += QLatin1Char(' ') + a.qualifiedName().toString() + QLatin1Char('=') + a.value().toString();
    return line;
}

// Ends with "error" when the library's reader refuses the text.
inline QStringList library(const QByteArray& xml)
{
    QStringList tokens;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            tokens << startLine(reader.qualifiedName(), reader.attributes());
            break;
        case QXmlStreamReader::EndElement:
            tokens << QStringLiteral("end ") + reader.qualifiedName().toString();
            break;
        case QXmlStreamReader::Characters:
            tokens << QStringLiteral("text ") + reader.text().toString();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        tokens << QStringLiteral("error");
    return tokens;
}

// Ends with "unsure" when libxml2 leaves the text to the library's reader.
inline QStringList libxml2(const QByteArray& xml)
{
    struct Collect : TBulletinXmlReader::Handler
    {
        QStringList tokens;
        bool startElement(const QString& name, const TBulletinXmlAttributes& attributes) override
        {
            tokens << startLine(name, attributes.toStreamAttributes());
            return true;
        }
        void endElement(const QString& name) override { tokens << QStringLiteral("end ") + name; }
        void characters(const QString& text) override { tokens << QStringLiteral("text ") + text; }
    } collect;
    if (TBulletinXmlReader::read(xml, collect) != TBulletinXmlReader::Read)
        collect.tokens << QStringLiteral("unsure");
    return collect.tokens;
}

inline bool unsure(const QStringList& tokens)
{
    return !tokens.isEmpty() && tokens.last() == QLatin1String("unsure");
}

// libxml2 leaves the text to the library's reader, or reads what that one
// reads; it never reads a text that one refuses. Otherwise false, with both
// readers' tokens from a little before the first that differs in why (a
// test's message is cut short).
inline bool agree(const QByteArray& xml, QString* why)
{
    const QStringList byLibxml2 = libxml2(xml);
    if (unsure(byLibxml2))
        return true;
    const QStringList byLibrary = library(xml);
    if (byLibxml2 == byLibrary)
        return true;
    qsizetype first = 0;
    while (first < byLibxml2.size() && first < byLibrary.size() && byLibxml2[first] == byLibrary[first])
        ++first;
    const qsizetype from = qMax<qsizetype>(0, first - 3);
    *why = QStringLiteral("from token %1\nlibrary:\n  ").arg(from)
        + byLibrary.mid(from, 6).join(QStringLiteral("\n  ")) + QStringLiteral("\nlibxml2:\n  ")
        + byLibxml2.mid(from, 6).join(QStringLiteral("\n  "));
    return false;
}

// xml with the which-th of its names made length characters long (counted
// among the runs of letters after "<", "</", "<?" or a space: names of
// elements, instructions and attributes, and words of text), or xml as it
// is when it has fewer. The library's reader reads names up to a bound and
// cuts a longer one.
inline QByteArray withLongName(const QByteArray& xml, int which, int length)
{
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    for (qsizetype i = 1; i < xml.size(); ++i) {
        const char before = xml[i - 1];
        if (!letter(xml[i]) || (before != '<' && before != '/' && before != '?' && before != ' ') || which-- > 0)
            continue;
        qsizetype end = i;
        while (end < xml.size() && (letter(xml[end]) || (xml[end] >= '0' && xml[end] <= '9')))
            ++end;
        if (end - i > length)
            return xml;
        QByteArray longer = xml;
        longer.insert(i + 1, QByteArray(length - (end - i), 'n'));
        // An element's end tag, when it follows, is lengthened alike.
        const QByteArray endTag = "</" + xml.mid(i, end - i) + ">";
        if (before == '<') {
            const qsizetype close = longer.indexOf(endTag, i + length);
            if (close >= 0)
                longer.insert(close + 3, QByteArray(length - (end - i), 'n'));
        }
        return longer;
    }
    return xml;
}

} // namespace xmltokens
