// The quick reader of plain XML against the library's stream reader: on
// every text it reads to the end, the same tokens (tags with their
// attributes, texts with line ends and entities resolved, nothing outside
// the root); on every text the library's reader refuses, it is unsure
// instead of reading it. Written cases of what bulletins hold and of what
// XML refuses, then the demo's bulletins and the damaged fixtures changed
// byte by byte.

#include "services/tmendara_xmlparser.h"
#include "services/tmendara_xmlparser_types.h"
#include "services/tplainxmlreader.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// The tokens the bulletin reader takes, one line each; "error" ends them
// when the reading fails or is unsure.
QStringList libraryTokens(const QByteArray& xml)
{
    // Tokens gathered before a failure stay in the list, so a refused text gives its readable part
    // and then "error". An empty element such as <a b='1'/> gives two lines, "start a b=1" and
    // "end a".
    QStringList tokens;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            QString line = QStringLiteral("start ") + reader.qualifiedName().toString();
            // Attributes are written in the order the reader gives them and the lines are compared
            // as plain strings, so both readers must keep the same order as well as the same
            // values.
            for (const QXmlStreamAttribute& a : reader.attributes())
                line += QLatin1Char(' ') + a.qualifiedName().toString() + QLatin1Char('=') + a.value().toString();
            tokens << line;
            break;
        }
        case QXmlStreamReader::EndElement:
            tokens << QStringLiteral("end ") + reader.qualifiedName().toString();
            break;
        case QXmlStreamReader::Characters:
            tokens << QStringLiteral("text ") + reader.text().toString();
            break;
        // Declarations, comments, instructions and document types leave no line, so the quick
        // reader need not report them. A failed read lands here too, and atEnd() then ends the
        // loop.
        default:
            break;
        }
    }
    // A text that stops too early counts as an error as well: "<a><b>x</b>" ends with this line
    // although each token before it was good.
    if (reader.hasError())
        tokens << QStringLiteral("error");
    return tokens;
}

QStringList plainTokens(const QByteArray& xml)
{
    QStringList tokens;
    TPlainXmlReader reader(xml);
    // Only EndDocument and Unsure leave this loop; after every other token the reader is asked
    // again.
    for (;;) {
        switch (reader.readNext()) {
        case TPlainXmlReader::StartElement: {
            // name() is set against the library's qualifiedName(). The two can only match for
            // names without a prefix, and the rows below expect the reader to be unsure about
            // prefixed ones.
            QString line = QStringLiteral("start ") + reader.name().toString();
            for (const QXmlStreamAttribute& a : reader.attributes())
                line += QLatin1Char(' ') + a.qualifiedName().toString() + QLatin1Char('=') + a.value().toString();
            tokens << line;
            break;
        }
        case TPlainXmlReader::EndElement:
            tokens << QStringLiteral("end ") + reader.name().toString();
            break;
        case TPlainXmlReader::Characters:
            tokens << QStringLiteral("text ") + reader.text().toString();
            break;
        case TPlainXmlReader::EndDocument:
            return tokens;
        case TPlainXmlReader::Unsure:
            // The tokens read before the doubt are kept, which lets a test see how far the reader
            // got. A text holding this word cannot be mistaken for the marker, since its line
            // would be "text unsure".
            tokens << QStringLiteral("unsure");
            return tokens;
        }
    }
}

// Either reader's tokens, the quick one unsure or reading what the
// library's reads; never a text the library's refuses.
bool agree(const QByteArray& xml, QString* why)
{
    const QStringList library = libraryTokens(xml);
    const QStringList plain = plainTokens(xml);
    // Being unsure passes whatever the library made of the text, so this function alone does not
    // notice a reader that gives up too often. The callers check that themselves.
    if (!plain.isEmpty() && plain.last() == QLatin1String("unsure"))
        return true;
    // The whole lists must match, in order and with text split at the same places. No line of the
    // quick reader can equal "error", so a refused text that it read to the end fails here.
    if (plain == library)
        return true;
    *why = QStringLiteral("library:\n  ") + library.join(QStringLiteral("\n  ")) + QStringLiteral("\nquick:\n  ")
        + plain.join(QStringLiteral("\n  "));
    return false;
}

// A file that cannot be opened and an empty file both give an empty array; the caller has to tell
// them apart.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots as tests, except that sameTokens_data only supplies the rows for
// sameTokens. Because the class is declared in a .cpp file, the moc include at the end is needed
// for Q_OBJECT to link.
class TestPlainXmlReader : public QObject
{
    Q_OBJECT

private slots:
    void sameTokens_data()
    {
        // The column names and types must match the QFETCH lines in sameTokens, or the fetch fails
        // at run time.
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("read");   // the quick reader reads it to the end
        const auto row = [](const char* name, const QByteArray& xml, bool read) {
            QTest::newRow(name) << xml << read;
        };
        row("declaration, bulletin", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc>\n<paragrafo tipo=\"testo\" "
                                     "indice=\"1-2\">\n  <valore tipo='valore' costante=\"12 Nm\"/>\n</paragrafo>\n</doc>\n",
            true);
        row("byte order mark", "\xEF\xBB\xBF<doc>x</doc>", true);
        row("standalone", "<?xml version='1.0' standalone='yes'?><doc/>", true);
        row("space outside the root", "\n  <doc> a </doc>\n\n", true);
        // The value resolves to <>&'"AB. In the text, &#x1F600; lies above U+FFFF and so takes two
        // UTF-16 units in a QString.
        row("entities and references", "<a b=\"&lt;&gt;&amp;&apos;&quot;&#65;&#x42;\">x&amp;y&#233;&#x1F600;z</a>", true);
        // XML turns \r\n and a lone \r into one line feed, so the text becomes "x\ny\nz\n".
        row("line ends in text", "<a>x\r\ny\rz\n</a>", true);
        // In a value, a literal line end or tab becomes a space, and \r\n just one, but a line
        // feed written as &#10; stays. The result is "1 2 3 4", a line feed, then "5 6".
        row("line ends and tabs in values", "<a b=\"1\n2\r\n3\t4&#10;5\r6\"/>", true);
        row("comments and instructions split text", "<a>x<!-- c -->y<?p d?>z<!---->w</a><!-- e --><?q?>", true);
        row("text around elements", "<a>text <b>bold</b> more</a>", true);
        row("names", "<_a.b-c D1='x'></_a.b-c >", true);
        row("greater-than in text and values", "<a b='>'>1 > 0</a>", true);
        // Characters of two, three and four bytes: U+00E9, U+20AC and U+1F600.
        row("UTF-8", "<a b=\"caf\xC3\xA9\">\xE2\x82\xAC \xF0\x9F\x98\x80</a>", true);
        row("carriage return before the root", "\r\n<a/>\r\n", true);
        row("empty comment at the end", "<a/><!---->", true);

        // From here on, false means the quick reader must be unsure, not that the text is bad XML.
        // A document type, a CDATA section and a namespace declaration are all well-formed, and
        // are left to the library's reader.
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
        row("cdata end in a value", "<a b=']]>'/>", false);
        // Only the unbroken "]]>" is barred from text. Here a space parts the brackets and none is
        // followed by ">", so the row is read.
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
        // C0 AF spells "/" (U+002F) in two bytes where one is enough, which UTF-8 forbids. In the
        // next row, ED A0 80 would be U+D800, half of a surrogate pair.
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
        // The length is given because the bytes contain zeros: two for the mark and four
        // characters of two bytes make 10. Without it the array would end at the first zero.
        row("UTF-16", QByteArray("\xFF\xFE<\0a\0/\0>\0", 10), false);
        // The declaration may only stand at the very start. The same leading space is fine when no
        // declaration follows, as in "space outside the root".
        row("space before the declaration", " <?xml version='1.0'?><a/>", false);
        row("instruction without target", "<a><? p?></a>", false);
    }

    void sameTokens()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, read);
        QString why;
        QVERIFY2(agree(xml, &why), qPrintable(why));
        const QStringList plain = plainTokens(xml);
        // Pins down which texts may be given up: agree() has already accepted an unsure reader, so
        // only this line catches one that refuses a text it should read, or reads one it should
        // leave.
        QCOMPARE(plain.isEmpty() || plain.last() != QLatin1String("unsure"), read);
        if (!read)
            return;
        QCOMPARE(plain, libraryTokens(xml));
    }

    // The demo's bulletins and the damaged fixtures, each changed at many
    // places (a byte dropped, doubled or replaced by one that matters to
    // XML): the quick reader never reads what the library's refuses, and
    // reads what it takes as it does.
    void changedBulletins()
    {
        QStringList files;
        for (const QString& folder : {QStringLiteral("demo/bulletins"), QStringLiteral("tests/services/data/bulletin")}) {
            const QDir dir(testsupport::sourcePath(folder));
            for (const QString& name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files))
                files << dir.filePath(name);
        }
        // A missing folder lists no files, and the loop below would then pass without testing
        // anything.
        QVERIFY(files.size() >= 10);
        // "\xC3" and "\xA9" form one character together, but either alone breaks the UTF-8. The
        // longer entries put a whole reference, comment mark or tag in place of one byte.
        const QByteArray bytes[] = {"<", ">", "&", ";", "\"", "'", "=", "/", "!", "?", "-", "]", "\r", "\n", " ", "\x01",
                                    "\xC3", "\xA9", "#", "x", ":", "&amp;", "&#10;", "<!--", "-->", "</a>", "<a>"};
        // The fixed seed repeats the same changes on every run, so a failure can be reproduced.
        // One generator serves all files, so adding a file alters the changes made to those after
        // it.
        QRandomGenerator random(20261216);
        int read = 0;
        for (const QString& file : std::as_const(files)) {
            const QByteArray original = fileBytes(file);
            QVERIFY2(!original.isEmpty() || file.endsWith(QLatin1String("empty.xml")), qPrintable(file));
            QString why;
            QVERIFY2(agree(original, &why), qPrintable(file + QLatin1Char('\n') + why));
            for (int i = 0; i < 300 && !original.isEmpty(); ++i) {
                QByteArray xml = original;
                // Always the index of an existing byte, 0 to size - 1; the loop condition keeps
                // empty files away, as they have no such place.
                const int at = int(random.bounded(xml.size()));
                switch (random.bounded(3)) {
                case 0:
                    xml.remove(at, 1);
                    break;
                case 1:
                    // Doubles a run of one to four bytes, fewer at the end of the text: two bytes
                    // at 1 turn "<doc>" into "<dodoc>".
                    xml.insert(at, xml.mid(at, 1 + int(random.bounded(4))));
                    break;
                default:
                    xml.replace(at, 1, bytes[random.bounded(int(std::size(bytes)))]);
                    break;
                }
                QVERIFY2(agree(xml, &why), qPrintable(file + QStringLiteral(" changed at %1\n").arg(at) + why));
                const QStringList plain = plainTokens(xml);
                if (plain.isEmpty() || plain.last() != QLatin1String("unsure"))
                    ++read;
            }
        }
        // Most changes leave a text both readers read.
        QVERIFY2(read > 100, qPrintable(QString::number(read)));
    }

    // The bulletin reader gives the same tree whichever reader read the
    // text: a bulletin the quick one reads, and the same bulletin with a
    // document type before it, which only the library's reads.
    void sameTreeEitherWay()
    {
        const QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc>\n"
                                "<titolo tipo=\"valore\" costante=\"Cinghia &amp; pompa\"/>\n"
                                "<paragrafo tipo=\"valore\" costante=\"Quando\">\n"
                                "  <valore tipo=\"valore\" costante=\"Sostituire la cinghia&#10;ogni 60000 km\"/>\n"
                                "  <tabella border=\"1\"><cella riga=\"0\" colonna=\"0\" bgcolor=\"#c8dcf0\" "
                                "alignment=\"alignhcenter\"><valore tipo=\"valore\" costante=\"A\"/></cella>"
                                "<cella riga=\"0\" colonna=\"1\"><valore tipo=\"valore\" costante=\"B\"/></cella>"
                                "</tabella>\n  <separatore/>\n</paragrafo>\n</doc>\n";
        QVERIFY(plainTokens(body).last() != QLatin1String("unsure"));
        // The document type has to follow the declaration and precede the root, so it goes in
        // right before "<doc".
        const qsizetype root = body.indexOf("<doc");
        const QByteArray withType = body.left(root) + "<!DOCTYPE doc>\n" + body.mid(root);
        QCOMPARE(plainTokens(withType).last(), QStringLiteral("unsure"));
        TDocument quick;
        TDocument library;
        // Each parse gets its own handler and document, set before parse() is called, so nothing
        // of one tree can reach another.
        TXmlBollettiniHandler first;
        first.doc = &quick;
        QVERIFY(first.parse(body));
        TXmlBollettiniHandler second;
        second.doc = &library;
        QVERIFY(second.parse(withType));
        QCOMPARE(quick.toHtml(), library.toHtml());
        QCOMPARE(quick.title.toString(), QStringLiteral("Cinghia & pompa"));
        // Unsure half way, after the quick reader has made elements: the
        // library's reader starts again from an empty tree.
        QByteArray halfWay = body;
        // An instruction in the middle of the root: the library's reader passes over it, while the
        // quick one stops there with the table already read.
        halfWay.replace("</tabella>", "</tabella><?xml-stylesheet href=\"a.css\"?>");
        QCOMPARE(plainTokens(halfWay).last(), QStringLiteral("unsure"));
        QVERIFY(plainTokens(halfWay).size() > 10);
        QVERIFY(!libraryTokens(halfWay).contains(QStringLiteral("error")));
        TDocument again;
        TXmlBollettiniHandler third;
        third.doc = &again;
        QVERIFY(third.parse(halfWay));
        QCOMPARE(again.toHtml(), quick.toHtml());
        // Elements left over from the abandoned first reading would show as extra children here.
        QCOMPARE(again.children.size(), quick.children.size());
        // Guards against equal but empty pages. The title has "Cinghia" with a capital, so the
        // match has to come from the paragraph's text.
        QVERIFY(quick.toHtml().contains(QStringLiteral("cinghia")));
    }
};

// Starts only a QCoreApplication, which is enough as long as no test here needs fonts or widgets.
QTEST_GUILESS_MAIN(TestPlainXmlReader)
#include "tst_plainxmlreader.moc"
