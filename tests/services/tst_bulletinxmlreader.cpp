// The bulletins' XML reader (libxml2) against the library's stream reader:
// on every text libxml2 reads to the end, the same tokens (tags with their
// attributes, texts with line ends and entities resolved, nothing outside
// the root); on every text the library's reader refuses, libxml2 leaves the
// text to it instead of reading it. Written cases of what bulletins hold
// and of what XML refuses, then the demo's bulletins and the damaged
// fixtures changed byte by byte.

#include "services/tmendara_xmlparser.h"
#include "services/tmendara_xmlparser_types.h"
#include "tests/support/testsupport.h"
#include "tests/support/xmltokens.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestBulletinXmlReader : public QObject
{
    Q_OBJECT

private slots:
    void sameTokens_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("read");   // libxml2 reads it to the end
        const auto row = [](const char* name, const QByteArray& xml, bool read) {
            QTest::newRow(name) << xml << read;
        };
        row("declaration, bulletin", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc>\n<paragrafo tipo=\"testo\" "
                                     "indice=\"1-2\">\n  <valore tipo='valore' costante=\"12 Nm\"/>\n</paragrafo>\n</doc>\n",
            true);
        row("byte order mark", "\xEF\xBB\xBF<doc>x</doc>", true);
        row("standalone", "<?xml version='1.0' standalone='yes'?><doc/>", true);
        row("space outside the root", "\n  <doc> a </doc>\n\n", true);
        row("entities and references", "<a b=\"&lt;&gt;&amp;&apos;&quot;&#65;&#x42;\">x&amp;y&#233;&#x1F600;z</a>", true);
        row("line ends in text", "<a>x\r\ny\rz\n</a>", true);
        row("line ends and tabs in values", "<a b=\"1\n2\r\n3\t4&#10;5\r6\"/>", true);
        row("comments and instructions split text", "<a>x<!-- c -->y<?p d?>z<!---->w</a><!-- e --><?q?>", true);
        row("text around elements", "<a>text <b>bold</b> more</a>", true);
        row("names", "<_a.b-c D1='x'></_a.b-c >", true);
        row("greater-than in text and values", "<a b='>'>1 > 0</a>", true);
        row("UTF-8", "<a b=\"caf\xC3\xA9\">\xE2\x82\xAC \xF0\x9F\x98\x80</a>", true);
        row("carriage return before the root", "\r\n<a/>\r\n", true);
        row("empty comment at the end", "<a/><!---->", true);
        row("UTF-8 in lower case", "<?xml version='1.0' encoding='utf-8' standalone='no'?><a/>", true);
        row("C1 control", "<a>\xC2\x85</a>", true);
        row("names beginning with xml", "<xmlx XMLy='1'/>", true);
        row("deeper than libxml2 reads", QByteArray("<a>").repeated(TBulletinXmlReader::kMaxDepth + 1)
                                          + QByteArray("</a>").repeated(TBulletinXmlReader::kMaxDepth + 1),
            false);

        row("mismatched end", "<a></A>", false);
        row("two roots", "<a/><b/>", false);
        row("text after the root", "<a/>x", false);
        row("no root", "<!-- c -->", false);
        row("empty", "", false);
        row("truncated", "<a><b>x</b>", false);
        row("unknown entity", "<a>&nbsp;</a>", false);
        row("entity without end", "<a>&#65</a>", false);
        row("reference to nothing", "<a>&#0;</a>", false);
        row("reference to a non-character", "<a>&#xFFFE;</a>", false);
        row("upper-case hex reference", "<a>&#X41;</a>", false);
        row("cdata end in text", "<a>]]></a>", false);
        row("cdata end in a value", "<a b=']]>'/>", true);
        row("lone bracket text", "<a>]] ]></a>", true);
        row("less-than in a value", "<a b=\"<\"/>", false);
        row("ampersand alone", "<a>x & y</a>", false);
        row("double dash in a comment", "<a><!-- x -- y --></a>", false);
        row("comment ending in a dash", "<a><!-- x ---></a>", false);
        row("repeated attribute", "<a b='1' b='2'/>", false);
        row("attributes without space", "<a b='1'c='2'/>", false);
        row("attribute without value", "<a b/>", false);
        row("unquoted value", "<a b=1/>", false);
        row("control character", "<a>\x01</a>", false);
        row("byte of no character", "<a>\xFF</a>", false);
        row("overlong UTF-8", "<a>\xC0\xAF</a>", false);
        row("surrogate in UTF-8", "<a>\xED\xA0\x80</a>", false);
        row("U+FFFE", "<a>\xEF\xBF\xBE</a>", false);
        row("version 1.1", "<?xml version=\"1.1\"?><a/>", false);
        row("declaration not first", "<a><?xml version='1.0'?></a>", false);
        row("declaration of another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>", false);
        row("prefixed name", "<x:a xmlns:x='u'/>", false);
        row("namespace declaration", "<a xmlns='u'/>", false);
        row("document type", "<!DOCTYPE a><a/>", false);
        row("cdata section", "<a><![CDATA[x]]></a>", false);
        // Converted by libxml2: left to the library's reader.
        row("UTF-16 with its mark", QByteArray("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18), false);
        row("UTF-16 without a mark", QByteArray("<\0a\0/\0>\0", 8), false);
        row("space before the declaration", " <?xml version='1.0'?><a/>", false);
        // Where libxml2 and the library's reader part: a nul ends the text
        // for libxml2; a byte order mark past the start is a zero-width
        // space to the library's reader, nothing to libxml2.
        row("nul after the root", QByteArray("<a/>\0<b>", 8), false);
        row("nul in a value", QByteArray("<a b='x\0y'/>", 12), false);
        row("byte order mark in text", "<a>x\xEF\xBB\xBFy</a>", false);
        row("byte order mark in a value", "<a b='\xEF\xBB\xBF'/>", false);
        row("instruction without target", "<a><? p?></a>", false);
        // The library's reader reads names up to a bound, and cuts a longer
        // one, reading what is left of it as markup or as a name of its own:
        // that one is left to it (and refused by the bulletin reader).
        const QByteArray atBound(TBulletinXmlReader::kMaxNameChars, 'n');
        const QByteArray pastBound = atBound + 'n';
        row("element's name at the bound", "<" + atBound + " b='1'>x</" + atBound + ">", true);
        row("attribute's name at the bound", "<a " + atBound + "='1'/>", true);
        row("instruction's target at the bound", "<a><?" + atBound + " x?></a>", true);
        row("element's name past the bound", "<" + pastBound + " />", false);
        row("element's name past the bound, then text", "<" + pastBound + " b='1'>x</" + pastBound + ">", false);
        row("attribute's name past the bound", "<a " + pastBound + " ='1'/>", false);
        row("instruction's target past the bound", "<a><?" + pastBound + " ?></a>", false);
        row("instruction's target with a colon", "<a><?x:p q?></a>", false);
    }

    void sameTokens()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, read);
        QString why;
        QVERIFY2(xmltokens::agree(xml, &why), qPrintable(why));
        const QStringList byLibxml2 = xmltokens::libxml2(xml);
        QCOMPARE(!xmltokens::unsure(byLibxml2), read);
        if (!read)
            return;
        QCOMPARE(byLibxml2, xmltokens::library(xml));
    }

    // The demo's bulletins and the damaged fixtures, each changed at many
    // places (a byte dropped, doubled or replaced by one that matters to
    // XML): libxml2 never reads what the library's refuses, and
    // reads what it takes as it does.
    void changedBulletins()
    {
        QStringList files;
        for (const QString& folder : {QStringLiteral("demo/bulletins"), QStringLiteral("tests/services/data/bulletin")}) {
            const QDir dir(testsupport::sourcePath(folder));
            for (const QString& name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files))
                files << dir.filePath(name);
        }
        QVERIFY(files.size() >= 10);
        const QByteArray bytes[] = {"<", ">", "&", ";", "\"", "'", "=", "/", "!", "?", "-", "]", "\r", "\n", " ", "\x01",
                                    "\xC3", "\xA9", "#", "x", ":", "&amp;", "&#10;", "<!--", "-->", "</a>", "<a>"};
        QRandomGenerator random(20261216);
        int read = 0;
        for (const QString& file : std::as_const(files)) {
            const QByteArray original = fileBytes(file);
            QVERIFY2(!original.isEmpty() || file.endsWith(QLatin1String("empty.xml")), qPrintable(file));
            QString why;
            QVERIFY2(xmltokens::agree(original, &why), qPrintable(file + QLatin1Char('\n') + why));
            for (int i = 0; i < 300 && !original.isEmpty(); ++i) {
                QByteArray xml = original;
                const int at = int(random.bounded(xml.size()));
                switch (random.bounded(3)) {
                case 0:
                    xml.remove(at, 1);
                    break;
                case 1:
                    xml.insert(at, xml.mid(at, 1 + int(random.bounded(4))));
                    break;
                default:
                    xml.replace(at, 1, bytes[random.bounded(int(std::size(bytes)))]);
                    break;
                }
                QVERIFY2(xmltokens::agree(xml, &why), qPrintable(file + QStringLiteral(" changed at %1\n").arg(at) + why));
                if (!xmltokens::unsure(xmltokens::libxml2(xml)))
                    ++read;
            }
        }
        // Most changes leave a text both readers read.
        QVERIFY2(read > 100, qPrintable(QString::number(read)));
    }

    // The demo's bulletins with one of their names (or words) made as long
    // as the library's reader reads a name, and one character longer: read
    // alike, or left to that reader.
    void longNames()
    {
        const QDir dir(testsupport::sourcePath(QStringLiteral("demo/bulletins")));
        const QStringList names = dir.entryList({QStringLiteral("*.xml")}, QDir::Files);
        QVERIFY(!names.isEmpty());
        int stretched = 0;
        int read = 0;
        for (const QString& name : names) {
            const QByteArray original = fileBytes(dir.filePath(name));
            for (int which = 0; which < 12; ++which) {
                for (const int length : {TBulletinXmlReader::kMaxNameChars, TBulletinXmlReader::kMaxNameChars + 1}) {
                    const QByteArray xml = xmltokens::withLongName(original, which, length);
                    if (xml == original)
                        continue;
                    ++stretched;
                    QString why;
                    QVERIFY2(xmltokens::agree(xml, &why),
                             qPrintable(name + QStringLiteral(" name %1 of %2\n").arg(which).arg(length) + why));
                    if (!xmltokens::unsure(xmltokens::libxml2(xml)))
                        ++read;
                }
            }
        }
        // Names at the bound are read by libxml2.
        QVERIFY2(stretched > 20 && read > 5, qPrintable(QStringLiteral("%1 %2").arg(stretched).arg(read)));
    }

    // The bulletin reader gives the same tree whichever reader read the
    // text: a bulletin libxml2 reads, and the same bulletin with a document
    // type before it, which only the library's reads.
    void sameTreeEitherWay()
    {
        const QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc>\n"
                                "<titolo tipo=\"valore\" costante=\"Cinghia &amp; pompa\"/>\n"
                                "<paragrafo tipo=\"valore\" costante=\"Quando\">\n"
                                "  <valore tipo=\"valore\" costante=\"Sostituire la cinghia&#10;ogni 60000 km\"/>\n"
                                "  <tabella border=\"1\"><cella riga=\"0\" colonna=\"0\" bgcolor=\"#c8dcf0\" "
                                "alignment=\"alignhcenter\"><valore tipo=\"valore\" costante=\"A\"/></cella>"
                                "<cella riga=\"0\" colonna=\"1\"><valore tipo=\"valore\" costante=\"B\"/></cella>"
                                "</tabella><nota/>\n  <separatore/>\n</paragrafo>\n</doc>\n";
        QVERIFY(!xmltokens::unsure(xmltokens::libxml2(body)));
        const qsizetype root = body.indexOf("<doc");
        const QByteArray withType = body.left(root) + "<!DOCTYPE doc>\n" + body.mid(root);
        QVERIFY(xmltokens::unsure(xmltokens::libxml2(withType)));
        TDocument byLibxml2;
        TDocument byLibrary;
        TXmlBollettiniHandler first;
        first.doc = &byLibxml2;
        QVERIFY(first.parse(body));
        TXmlBollettiniHandler second;
        second.doc = &byLibrary;
        QVERIFY(second.parse(withType));
        QCOMPARE(byLibxml2.toHtml(), byLibrary.toHtml());
        QCOMPARE(byLibxml2.title.toString(), QStringLiteral("Cinghia & pompa"));
        // Unsure half way, after libxml2 has handed on elements (a prefixed
        // name, in place of an unknown element the reader passes over): the
        // library's reader starts again from an empty tree.
        QByteArray halfWay = body;
        halfWay.replace("<nota/>", "<x:nota xmlns:x=\"urn:x\"/>");
        const QStringList tokens = xmltokens::libxml2(halfWay);
        QVERIFY(xmltokens::unsure(tokens));
        QVERIFY(tokens.size() > 10);
        QVERIFY(!xmltokens::library(halfWay).contains(QStringLiteral("error")));
        TDocument again;
        TXmlBollettiniHandler third;
        third.doc = &again;
        QVERIFY(third.parse(halfWay));
        QCOMPARE(again.toHtml(), byLibxml2.toHtml());
        QCOMPARE(again.children.size(), byLibxml2.children.size());
        QVERIFY(byLibxml2.toHtml().contains(QStringLiteral("cinghia")));
    }
};

QTEST_GUILESS_MAIN(TestBulletinXmlReader)
#include "tst_bulletinxmlreader.moc"
