// Reading bulletins: where each element lands in the tree and what page it
// makes, the reader's three refusals, damaged files (kept as small
// fixtures), pictures and their sizes, and a tree freed with its document.

#include "core/globals.h"
#include "core/tparsestrings.h"
#include "services/tbulletinxmlreader.h"
#include "services/tmendara_xmlparser.h"
#include "services/tmendara_xmlparser_types.h"
#include "shell/genericpluginform.h"
#include "shell/vehiclelist.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QIODevice>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstring>

namespace {

const QString kCellAttributes = QStringLiteral(" bgcolor=\"#ffffff\"  color=\"#000000\" ");
const QString kTableStart =
    QStringLiteral("\n<table  border=\"0\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\">");
const QString kTableEnd = QStringLiteral("</td></tr></table>");

QString page(const QString& body, const QString& title = QString())
{
    return QStringLiteral("<html>\n<title>") + title + QStringLiteral("</title>\n<body>") + body
        + QStringLiteral("</body>\n</html>");
}

QString textCell(const QString& text)
{
    return QStringLiteral("\n<p>") + text + QStringLiteral("\n</p>\n");
}

// Counts the refusals and errors a reading reports.
class CountingErrors : public myXmlErrorHandler
{
public:
    bool fatalError(const TXmlParseError& error) override
    {
        ++fatal;
        last = error.message;
        return true;
    }
    int fatal = 0;
    QString last;
};

// A device that hands over a few bytes at each read, as a pipe may.
class Trickle : public QIODevice
{
public:
    explicit Trickle(const QByteArray& data) : m_data(data) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    qint64 reads = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min({maxSize, qint64(3), qint64(m_data.size() - m_at)});
        if (n <= 0)
            return -1;
        ++reads;
        std::memcpy(data, m_data.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_at = 0;
};

} // namespace

class TestBulletinReader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_previousDir;
    float m_previousScale = 0;

    bool read(const QByteArray& xml, TDocument& doc, QString* error = nullptr)
    {
        TXmlBollettiniHandler handler;
        handler.doc = &doc;
        const bool ok = handler.parse(xml);
        if (error)
            *error = handler.errorString();
        return ok;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Pictures are looked for under the program's directory.
        m_previousDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
        const QString images = m_dir.filePath("plugins/diagnosi/infoservice/images");
        QVERIFY(QDir().mkpath(images));
        QImage big(100, 40, QImage::Format_RGB32);
        big.fill(Qt::blue);
        QVERIFY(big.save(images + "/big.png"));
        QImage small(40, 20, QImage::Format_RGB32);
        small.fill(Qt::green);
        QVERIFY(small.save(images + "/small.png"));
        QImage tall(30, 60, QImage::Format_RGB32);
        tall.fill(Qt::red);
        QVERIFY(tall.save(images + "/tall.png"));
        QVERIFY(testsupport::writeFile(images + "/broken.png", "not a picture"));
        const QString catalogue = m_dir.filePath("plugins/diagnosi/infoservice/ita.txt");
        QVERIFY(testsupport::writeFile(catalogue, "7001;T;\n7002;ab;\n"));
        QGenericForm::parseBollettini = new TParseBollettini(catalogue, false, 10, false);
        m_previousScale = scalefactory;
        scalefactory = 320.0f / 800.0f;
    }

    void cleanupTestCase()
    {
        QGenericForm::destroyCommonParsers();
        scalefactory = m_previousScale;
        QDir::setCurrent(m_previousDir);
    }

    void titleOnly()
    {
        TDocument doc;
        QVERIFY(read("<doc><titolo tipo=\"valore\" costante=\"T\"/></doc>", doc));
        QCOMPARE(doc.toHtml(), QStringLiteral("<html>\n<title>T</title>\n<body></body>\n</html>"));
        QCOMPARE(doc.title.toString(), QStringLiteral("T"));
    }

    void pages_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("html");

        QTest::newRow("title by number") << QByteArray("<document><titolo tipo=\"TESTO\" indice=\"7-2\"/></document>")
                                         << page(QString(), "&#97;&#98;");
        QTest::newRow("unknown tipo keeps a number")
            << QByteArray("<doc><titolo tipo=\"other\" indice=\"7\" costante=\"x\"/></doc>") << page(QString(), "&#84;");
        QTest::newRow("names in any case")
            << QByteArray("<DOC><Titolo tipo=\"valore\" costante=\"T\"/><SEPARATORE></SEPARATORE></DOC>")
            << page("<br>\n", "T");
        QTest::newRow("paragraphs always under the document")
            << QByteArray("<doc><paragrafo tipo=\"valore\" costante=\"A\"><paragrafo tipo=\"valore\" costante=\"B\"/>"
                          "</paragrafo></doc>")
            << page("<h2><p>A</p></h2>\n<h2><p>B</p></h2>\n");
        // The paragraph stays current after its end tag.
        QTest::newRow("table after a paragraph's end")
            << QByteArray("<doc><paragrafo tipo=\"valore\" costante=\"P\"></paragrafo><tabella/></doc>")
            << page("<h2><p>P" + kTableStart + kTableEnd + "\n</p></h2>\n");
        QTest::newRow("cells sorted")
            << QByteArray("<doc><tabella>"
                          "<cella riga=\"1\" colonna=\"0\"><valore tipo=\"valore\" costante=\"c10\"/></cella>"
                          "<cella riga=\"0\" colonna=\"1\"><valore tipo=\"valore\" costante=\"c01\"/></cella>"
                          "<cella riga=\"0\" colonna=\"0\"><valore tipo=\"valore\" costante=\"c00\"/></cella>"
                          "</tabella></doc>")
            << page(kTableStart + "<tr><td " + kCellAttributes + " >" + textCell("c00") + "</td><td " + kCellAttributes
                    + " >" + textCell("c01") + "</td></tr><tr><td " + kCellAttributes + " >" + textCell("c10")
                    + kTableEnd + "\n");
        QTest::newRow("cells sharing a place share a cell")
            << QByteArray("<doc><tabella border=\"2\">"
                          "<cella riga=\"0\" colonna=\"0\"><valore tipo=\"valore\" costante=\"a\"/></cella>"
                          "<cella riga=\"0\" colonna=\"0\"><valore tipo=\"valore\" costante=\"a\"/></cella>"
                          "</tabella></doc>")
            << page("\n<table  border=\"2\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr><td "
                    + kCellAttributes + " >" + textCell("a") + textCell("a") + kTableEnd + "\n");
        QTest::newRow("cell attributes")
            << QByteArray("<doc><tabella><cella riga=\"0\" colonna=\"0\" bgcolor=\"#C8DCF0\" fgcolor=\"red\" "
                          "alignment=\"alignright|alignvcenter|alignleft\"/></tabella></doc>")
            << page(kTableStart
                    + "<tr><td  bgcolor=\"#c8dcf0\"  color=\"#ff0000\"  align=\"left\"  valign=\"middle\"  >"
                    + "\n<p></p>\n" + kTableEnd + "\n");
        QTest::newRow("black or unset background is white")
            << QByteArray("<doc><tabella><cella riga=\"0\" colonna=\"0\" bgcolor=\"#000000\" fgcolor=\"nonsense\" "
                          "alignment=\"ALIGNLEFT alignbottom,alignhcenter\"/>"
                          "<cella riga=\"0\" colonna=\"1\" alignment=\"aligntop|alignbottom\"/></tabella></doc>")
            << page(kTableStart + "<tr><td " + kCellAttributes + " align=\"center\"  valign=\"bottom\"  >"
                    + "\n<p></p>\n</td><td " + kCellAttributes + " valign=\"top\"  >" + "\n<p></p>\n" + kTableEnd
                    + "\n");
        QTest::newRow("written text unescaped, number as references")
            << QByteArray("<doc><paragrafo tipo=\"testo\" indice=\"7\"><valore tipo=\"valore\" "
                          "costante=\"&lt;i&gt;x&lt;/i&gt;\"/><valore tipo=\"testo\" indice=\"9-1\"/></paragrafo></doc>")
            << page("<h2><p>&#84;<i>x</i>\n\n</p></h2>\n");
        QTest::newRow("links and diagrams draw nothing")
            << QByteArray("<doc><link indice=\"3\" target=\"b.xml\"/><diagram><diagramcomponent imagePath=\"a.png\" "
                          "col=\"1\" row=\"2\"/></diagram><posizioni path=\"p\"><posizione/></posizioni></doc>")
            << page("\n\n\n");
        QTest::newRow("unknown elements ignored")
            << QByteArray("<?xml version=\"1.0\"?><?style x?><doc><!-- c --><nota a=\"b\">x</nota><separatore/></doc>")
            << page("<br>\n");
    }

    void pages()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, html);
        TDocument doc;
        QString error;
        QVERIFY2(read(xml, doc, &error), qPrintable(error));
        QCOMPARE(doc.toHtml(), html);
    }

    void treeShape()
    {
        TDocument doc;
        QVERIFY(read("<doc><paragrafo tipo=\"valore\" costante=\"P\">one<!-- c -->two</paragrafo>"
                     "<tabella border=\"x\" extra=\"1\"><cella riga=\"3\" colonna=\"2\">in</cella></tabella>"
                     "<diagram><diagramcomponent imagePath=\"d/a.png\" col=\"4\" row=\"5\"/></diagram></doc>",
                     doc));
        QCOMPARE(doc.children.size(), 1);
        auto* paragraph = static_cast<TParagrafo*>(doc.children[0]);
        QCOMPARE(paragraph->getType(), TBaseHtmlElement::typeParagrafo);
        QVERIFY(!paragraph->parent);
        // The last piece of text wins.
        QCOMPARE(paragraph->text, QStringLiteral("two"));
        QCOMPARE(paragraph->children.size(), 2);
        auto* table = static_cast<TTable*>(paragraph->children[0]);
        QCOMPARE(table->border, 0);
        QCOMPARE(table->attributes.size(), 2);
        QCOMPARE(table->attributes.value("extra"), QStringLiteral("1"));
        QVERIFY(table->children.isEmpty());
        QCOMPARE(table->contents.size(), 1);
        QCOMPARE(table->contents[0]->parent, table);
        QCOMPARE(table->contents[0]->row, 3);
        QCOMPARE(table->contents[0]->column, 2);
        QCOMPARE(table->contents[0]->text, QStringLiteral("in"));
        // A new cell has no colours until the bulletin gives some.
        QVERIFY(!table->contents[0]->bgColor.isValid());
        auto* diagram = static_cast<TDiagram*>(paragraph->children[1]);
        QVERIFY(diagram->children.isEmpty());
        QCOMPARE(diagram->components.size(), 1);
        QCOMPARE(diagram->components[0]->imagePath, QStringLiteral("d/a.png"));
        QCOMPARE(diagram->components[0]->col, 4);
        QCOMPARE(diagram->components[0]->row, 5);
    }

    void endTagsAsWritten_data()
    {
        QTest::addColumn<QByteArray>("inner");
        QTest::addColumn<bool>("ok");
        // The lower-case end of a "posizione" is passed over; any other end
        // tag moves up to the parent, so the cell after it finds no table.
        QTest::newRow("posizione") << QByteArray("<posizione></posizione>") << true;
        QTest::newRow("Posizione") << QByteArray("<Posizione></Posizione>") << false;
        QTest::newRow("ignored element") << QByteArray("<nota/>") << false;
    }

    void endTagsAsWritten()
    {
        QFETCH(QByteArray, inner);
        QFETCH(bool, ok);
        TDocument doc;
        QString error;
        QCOMPARE(read("<doc><paragrafo tipo=\"valore\" costante=\"P\"><tabella>" + inner
                          + "<cella riga=\"0\" colonna=\"0\"/></tabella></paragrafo></doc>",
                      doc, &error),
                 ok);
        auto* table = static_cast<TTable*>(static_cast<TParagrafo*>(doc.children[0])->children[0]);
        QCOMPARE(table->contents.size(), ok ? 1 : 0);
        if (!ok)
            QVERIFY2(error.contains(QLatin1String("cell outside a table")), qPrintable(error));
    }

    void refusalsStopTheReading_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("childrenKept");
        QTest::newRow("cell under the document")
            << QByteArray("<doc><separatore/><cella riga=\"0\" colonna=\"0\"/><separatore/></doc>") << "cell" << 1;
        QTest::newRow("cell under a cell")
            << QByteArray("<doc><tabella><cella riga=\"0\" colonna=\"0\"><cella/></cella></tabella></doc>") << "cell"
            << 1;
        QTest::newRow("link end outside a link")
            << QByteArray("<doc><diagram><startlink side=\"n\"/></diagram></doc>") << "link end" << 1;
        QTest::newRow("link end in capitals")
            << QByteArray("<doc><separatore/><EndLink/></doc>") << "link end" << 1;
        QTest::newRow("component outside a diagram")
            << QByteArray("<doc><separatore/><separatore/><diagramcomponent/></doc>") << "diagram component" << 2;
    }

    void refusalsStopTheReading()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, reason);
        QFETCH(int, childrenKept);
        TDocument doc;
        TXmlBollettiniHandler handler;
        handler.doc = &doc;
        CountingErrors errors;
        QVERIFY(!handler.parse(xml, &errors));
        QCOMPARE(errors.fatal, 1);
        QVERIFY2(errors.last.contains(reason), qPrintable(errors.last));
        QVERIFY2(handler.errorString().contains(reason), qPrintable(handler.errorString()));
        QCOMPARE(doc.children.size(), childrenKept);
    }

    void damagedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::newRow("truncated") << "truncated.xml" << "Troncato";
        QTest::newRow("crossed end tags") << "mismatched.xml" << "Chiusure incrociate";
        QTest::newRow("cell outside a table") << "cell_outside_table.xml" << "Cella sola";
        QTest::newRow("link end outside a link") << "link_end_outside.xml" << "Schema";
        QTest::newRow("component outside a diagram") << "component_outside.xml" << "Blocco";
        QTest::newRow("two roots") << "two_roots.xml" << "Primo";
        // Bytes that are no text stop the reading where they stand.
        QTest::newRow("binary") << "binary.xml" << "Binario";
        QTest::newRow("empty") << "empty.xml" << "";
        QTest::newRow("undefined entity") << "bad_entity.xml" << "";
        QTest::newRow("missing") << "no_such_bulletin.xml" << "";
        // Tables nested deeper than the viewer lays out cheaply.
        QTest::newRow("tables nested 12 deep") << "nested-tables-12.xml" << "";
        QTest::newRow("tables nested 20 deep") << "nested-tables-20.xml" << "";
    }

    void damagedFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, title);
        TDocument doc;
        // A document used before keeps nothing of its last bulletin.
        QVERIFY(read("<doc><titolo tipo=\"valore\" costante=\"old\"/><separatore/></doc>", doc));
        QString error;
        const QString path = testsupport::sourcePath("tests/services/data/bulletin/" + file);
        QVERIFY(!readBulletin(path, &doc, &error));
        QVERIFY2(error.startsWith(path + ": ") && error.size() > path.size() + 2, qPrintable(error));
        // A file there is read again by the library's reader, which says
        // where.
        if (QFile::exists(path))
            QVERIFY2(error.startsWith(path + QStringLiteral(": line ")), qPrintable(error));
        // What was read before the damage stays: the form lists the title.
        QCOMPARE(doc.title.toString(), title);
        (void)doc.toHtml();
    }

    void deepNestingIsRefused()
    {
        QByteArray xml = "<doc>";
        for (int i = 0; i < 5000; ++i)
            xml += "<valore tipo=\"valore\" costante=\"v\">";
        for (int i = 0; i < 5000; ++i)
            xml += "</valore>";
        xml += "</doc>";
        TDocument doc;
        QString error;
        QVERIFY(!read(xml, doc, &error));
        QVERIFY2(error.contains(QLatin1String("nested")), qPrintable(error));
        QCOMPARE(doc.children.size(), 1);
        // Within the limit a deep tree reads and clears.
        QByteArray fine = "<doc>";
        for (int i = 0; i < TXmlBollettiniHandler::kMaxDepth - 2; ++i)
            fine += "<valore>";
        for (int i = 0; i < TXmlBollettiniHandler::kMaxDepth - 2; ++i)
            fine += "</valore>";
        fine += "</doc>";
        QVERIFY(read(fine, doc, &error));
        doc.clear();
        QCOMPARE(doc.ownedCount(), std::size_t(0));
    }

    // Tables nest up to the bound, counted through cells and values, and
    // tables side by side do not add up.
    void tableNestingIsBounded()
    {
        const auto nested = [](int depth, const QByteArray& inCell) {
            QByteArray xml = "<doc><titolo tipo=\"valore\" costante=\"T\"/><paragrafo tipo=\"valore\" costante=\"P\">";
            for (int i = 0; i < depth; ++i)
                xml += "<tabella><cella riga=\"0\" colonna=\"0\">" + inCell;
            xml += "<valore tipo=\"valore\" costante=\"in\"/>";
            for (int i = 0; i < depth; ++i)
                xml += inCell.isEmpty() ? "</cella></tabella>" : "</valore></cella></tabella>";
            return xml + "</paragrafo></doc>";
        };
        const int bound = TXmlBollettiniHandler::kMaxTableDepth;
        for (const QByteArray& inCell : {QByteArray(), QByteArray("<valore tipo=\"valore\" costante=\"v\">")}) {
            TDocument doc;
            QString error;
            QVERIFY2(read(nested(bound, inCell), doc, &error), qPrintable(error));
            QVERIFY(doc.toHtml().contains(QLatin1String("in")));
            QVERIFY(!read(nested(bound + 1, inCell), doc, &error));
            QVERIFY2(error.contains(QLatin1String("tables nested deeper than")), qPrintable(error));
            // The title read before the refusal stays for the list.
            QCOMPARE(doc.title.toString(), QStringLiteral("T"));
        }
        QByteArray side = "<doc><paragrafo tipo=\"valore\" costante=\"P\"><tabella><cella riga=\"0\" colonna=\"0\">";
        for (int i = 0; i < 3 * bound; ++i)
            side += "<tabella><cella riga=\"0\" colonna=\"0\"/></tabella>";
        side += "</cella></tabella></paragrafo></doc>";
        TDocument doc;
        QVERIFY(read(side, doc));
    }

    // Text the viewer would take long to lay out: a word longer than a
    // bulletin may have, or more text in one paragraph or cell (values and
    // the paragraph's title together) than one may hold.
    void textTooLongToLayOutIsRefused_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("reason");
        const int word = TXmlBollettiniHandler::kMaxWordChars;
        const int block = TXmlBollettiniHandler::kMaxBlockChars;
        const auto value = [](const QByteArray& text) {
            return "<valore tipo=\"valore\" costante=\"" + text + "\"/>";
        };
        const QByteArray words = (QByteArray(99, 'w') + ' ').repeated(block / 100);
        QTest::newRow("one long word") << "<doc><paragrafo tipo=\"testo\" indice=\"6-10\">" + value(QByteArray(word + 1, 'x'))
                + "</paragrafo></doc>" << "word";
        QTest::newRow("a long word in a title") << "<doc><paragrafo tipo=\"valore\" costante=\"" + QByteArray(word + 1, 'x')
                + "\"></paragrafo></doc>" << "word";
        // Letters beyond ASCII, and a long word starting anywhere after
        // shorter ones, count alike.
        QTest::newRow("a long word not in ASCII") << "<doc>" + value(QByteArray("\xC3\xA9").repeated(word + 1)) + "</doc>"
                                                  << "word";
        QTest::newRow("a long word after short ones") << "<doc>" + value("a bc d\tef\xC2\xA0g " + QByteArray(word - 2, 'x')
                                                                          + "\xC3\xA9yz") + "</doc>"
                                                      << "word";
        QTest::newRow("a paragraph of much text") << "<doc><paragrafo tipo=\"valore\" costante=\"" + QByteArray(40, 't')
                + "\">" + value(words) + "</paragrafo></doc>" << "text in one paragraph or cell";
        QTest::newRow("a cell of much text") << "<doc><tabella><cella riga=\"0\" colonna=\"0\">" + value(words) + value(words)
                + "</cella></tabella></doc>" << "text in one paragraph or cell";
    }

    void textTooLongToLayOutIsRefused()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, reason);
        TDocument doc;
        QString error;
        QVERIFY(!read(xml, doc, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
    }

    // Each refusal says which it is, for the page shown in the bulletin's
    // place; a damaged one where the reading stopped.
    void faultKinds_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("line");
        const auto deep = [](int depth, const QByteArray& open, const QByteArray& close) {
            return "<doc>" + open.repeated(depth) + close.repeated(depth) + "</doc>";
        };
        const auto value = [](const QByteArray& text) {
            return "<valore tipo=\"valore\" costante=\"" + text + "\"/>";
        };
        QTest::newRow("good") << QByteArray("<doc><separatore/></doc>") << int(TBulletinFault::None) << 0;
        QTest::newRow("truncated") << QByteArray("<doc>\n<separatore/>\n<titolo tipo=\"valore\"")
                                   << int(TBulletinFault::Damaged) << 3;
        QTest::newRow("cell outside a table") << QByteArray("<doc>\n\n<cella/></doc>") << int(TBulletinFault::Damaged)
                                              << 3;
        QTest::newRow("elements too deep")
            << deep(TXmlBollettiniHandler::kMaxDepth, "<valore>", "</valore>") << int(TBulletinFault::TooDeep) << 1;
        QTest::newRow("tables too deep")
            << deep(TXmlBollettiniHandler::kMaxTableDepth + 1, "<tabella><cella>", "</cella></tabella>")
            << int(TBulletinFault::TablesTooDeep) << 1;
        QTest::newRow("a long word") << "<doc>" + value(QByteArray(TXmlBollettiniHandler::kMaxWordChars + 1, 'x'))
                + "</doc>" << int(TBulletinFault::LongWord) << 1;
        const QByteArray words = (QByteArray(99, 'w') + ' ').repeated(TXmlBollettiniHandler::kMaxBlockChars / 100);
        QTest::newRow("much text in a cell") << "<doc><tabella><cella>" + value(words) + value(words)
                + "</cella></tabella></doc>" << int(TBulletinFault::LongBlock) << 1;
        QTest::newRow("too long") << QByteArray(TXmlBollettiniHandler::kMaxBytes + 1, ' ')
                                  << int(TBulletinFault::TooLong) << 0;
    }

    void faultKinds()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, kind);
        QFETCH(int, line);
        TDocument doc;
        TXmlBollettiniHandler handler;
        handler.doc = &doc;
        QCOMPARE(handler.parse(xml), kind == TBulletinFault::None);
        QCOMPARE(int(handler.fault().kind), kind);
        QCOMPARE(handler.fault().line, qint64(line));
        // A reading after a refused one starts clean.
        QVERIFY(handler.parse(QByteArray("<doc/>")));
        QCOMPARE(handler.fault().kind, TBulletinFault::None);
    }

    // Faults the library's stream reader tells at the wrong place, or does
    // not tell, are refused at their own line and column: an entity
    // declaration (a bulletin that used one thousands of times grew to
    // gigabytes: the reader bounds each use, not their sum) or one of
    // attributes (a default given to every element it names), a byte that is
    // not UTF-8 (told where the kilobytes decoded with it begin), a name
    // longer than that reader reads (cut, and the rest read as markup or as
    // a name of its own). A fault before them is told first, and what was
    // read before them stays; the page shown in place of the bulletin says
    // where.
    void faultsToldWhereTheyAre_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("title"); // read before the fault
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        const QByteArray title = "<titolo tipo=\"valore\" costante=\"T\"/>\n";
        const QByteArray entity = "  <!ENTITY e \"" + QByteArray(4000, 'x') + "\">\n";
        const auto amplified = [&](qsizetype size) {
            const QByteArray start = head + "<!DOCTYPE doc [\n" + entity + "]>\n<doc>";
            const QByteArray end = "</doc>\n";
            return start + QByteArray("&e;").repeated((size - start.size() - end.size()) / 3) + end;
        };
        const QString entities = QStringLiteral("entity declaration");
        QTest::newRow("entity used 100,000 times, 300 KB") << amplified(300 * 1000) << 3 << 3 << entities << "";
        QTest::newRow("entity used a million times, 4 MB")
            << amplified(TXmlBollettiniHandler::kMaxBytes - 100) << 3 << 3 << entities << "";
        QTest::newRow("entity used in the document type")
            << head + "<!DOCTYPE doc [\n" + entity + "<!ATTLIST doc a CDATA \"" + QByteArray("&e;").repeated(100000)
                + "\">\n]>\n<doc/>\n"
            << 3 << 3 << entities << "";
        QTest::newRow("parameter entity, after a comment naming one")
            << head + "<!DOCTYPE doc [\n<!-- <!ENTITY e \"x\"> -->\n\t<!ENTITY % p \"x\">\n]>\n<doc/>\n" << 4 << 2
            << entities << "";
        // A default is given to every element it names (a paragraph's text
        // here, each a string of its own).
        QTest::newRow("attribute's default")
            << head + "<!DOCTYPE doc [\n<!ELEMENT doc ANY>\n<!ATTLIST paragrafo costante CDATA \"" + QByteArray(1000, 'x')
                + "\">\n]>\n<doc>" + QByteArray("<paragrafo/>").repeated(1000) + "</doc>\n"
            << 4 << 1 << QStringLiteral("attribute list declaration") << "";
        const QString utf16 = QStringLiteral("<!DOCTYPE doc [\r\n<!ENTITY e \"x\">]><doc>&e;</doc>");
        QTest::newRow("entity in UTF-16")
            << QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2) << 2
            << 1 << entities << "";

        const QString notUtf8 = QStringLiteral("not UTF-8");
        // Past the first kilobytes, which the library's reader decodes at
        // once; an "è" of two bytes is one character of the column.
        const QByteArray row = "<valore tipo=\"valore\" costante=\"Riga di testo\"/>\n";
        QTest::newRow("Latin-1 at line 401, column 41")
            << head + "<doc>\n" + title + row.repeated(397) + "<valore tipo=\"valore\" costante=\"Ruota \xC3\xA8 \xE9\"/>\n</doc>\n"
            << 401 << 41 << notUtf8 << "T";
        QTest::newRow("Latin-1 on line 4")
            << head + "<doc>\n" + title + "<valore tipo=\"valore\" costante=\"Caff\xE9\"/>\n</doc>\n" << 4 << 37 << notUtf8
            << "T";
        QTest::newRow("after CR LF and four bytes of one character")
            << QByteArray("<doc>\r\n\xF0\x9F\x98\x80\xE9</doc>") << 2 << 3 << notUtf8 << "";
        QTest::newRow("in a name") << QByteArray("<doc>\n<separatore/><separ\xE9tore/></doc>") << 2 << 20 << notUtf8 << "";
        QTest::newRow("overlong form") << QByteArray("<doc a=\"\xC0\xAF\"/>") << 1 << 9 << notUtf8 << "";
        QTest::newRow("cut by the end") << QByteArray("<doc>x\xC3") << 1 << 7 << notUtf8 << "";
        QTest::newRow("after a byte order mark") << QByteArray("\xEF\xBB\xBF<doc>\xE9</doc>") << 1 << 6 << notUtf8 << "";
        QTest::newRow("after a fault of its own") << QByteArray("<doc>\n<a></b>\n\xE9</doc>") << 2 << 7
                                                  << QStringLiteral("mismatch") << "";

        const QString longName = QStringLiteral("a name of more than 4096 characters");
        const QByteArray name(TBulletinXmlReader::kMaxNameChars + 1, 'n');
        QTest::newRow("attribute's name") << "<doc>\n<separatore " + name + "=\"1\"/></doc>" << 2 << 13 << longName << "";
        QTest::newRow("instruction's target") << "<doc><?" + name + " x?></doc>" << 1 << 8 << longName << "";
        QTest::newRow("end tag's name") << "<doc></" + name + "></doc>" << 1 << 8 << longName << "";
        QTest::newRow("document type's name") << "<!DOCTYPE " + name + ">\n<doc/>" << 1 << 11 << longName << "";
    }

    void faultsToldWhereTheyAre()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(QString, reason);
        QFETCH(QString, title);
        TDocument doc;
        TXmlBollettiniHandler handler;
        handler.doc = &doc;
        CountingErrors errors;
        QVERIFY(!handler.parse(xml, &errors));
        QCOMPARE(int(handler.fault().kind), int(TBulletinFault::Damaged));
        QCOMPARE(handler.fault().line, qint64(line));
        QCOMPARE(handler.fault().column, qint64(column));
        QVERIFY2(handler.errorString().startsWith(QStringLiteral("line %1, column %2: ").arg(line).arg(column))
                     && handler.errorString().contains(reason, Qt::CaseInsensitive),
                 qPrintable(handler.errorString()));
        QCOMPARE(errors.fatal, 1);
        QCOMPARE(doc.title.toString(), title);
        // From a file, as the bulletin list reads it.
        const QString path = m_dir.filePath(QStringLiteral("fault.xml"));
        QVERIFY(testsupport::writeFile(path, xml));
        TDocument fromFile;
        TBulletinFault fault;
        QVERIFY(!readBulletin(path, &fromFile, nullptr, &fault));
        QVERIFY2(fault.message(QStringLiteral("b.xml")).contains(QStringLiteral("(riga %1, colonna %2)").arg(line).arg(column)),
                 qPrintable(fault.message(QStringLiteral("b.xml"))));
        QCOMPARE(fromFile.title.toString(), title);
        QVERIFY(QFile::remove(path));
    }

    // Names as long as the library's reader reads are read, and one
    // character more is refused where the name begins, whichever reader
    // reads the bulletin (a document type leaves it to the library's).
    void namesUpToTheBound()
    {
        for (const int length : {TBulletinXmlReader::kMaxNameChars, TBulletinXmlReader::kMaxNameChars + 1}) {
            const QByteArray name(length, 'n');
            const QByteArray body = "<doc>\n<titolo tipo=\"valore\" costante=\"T\"/>\n<" + name + " " + name + "=\"1\"><?"
                + name + " x?></" + name + ">\n</doc>\n";
            for (const QByteArray& prolog : {QByteArray(), QByteArray("<!DOCTYPE doc>\n")}) {
                TDocument doc;
                TXmlBollettiniHandler handler;
                handler.doc = &doc;
                const bool read = handler.parse(prolog + body);
                QVERIFY2(read == (length <= TBulletinXmlReader::kMaxNameChars), qPrintable(handler.errorString()));
                QCOMPARE(doc.title.toString(), QStringLiteral("T"));
                if (read)
                    continue;
                QCOMPARE(handler.fault().kind, TBulletinFault::Damaged);
                QCOMPARE(handler.fault().line, prolog.isEmpty() ? 3 : 4);
                QCOMPARE(handler.fault().column, 2);
                QVERIFY2(handler.errorString().contains(QLatin1String("a name of more than 4096 characters")),
                         qPrintable(handler.errorString()));
            }
        }
    }

    // A file that is not there, one that does not open, one too long to
    // read: told apart before a byte is parsed.
    void fileFaults()
    {
        const QString longFile = m_dir.filePath(QStringLiteral("long.xml"));
        QVERIFY(testsupport::writeFile(longFile, QByteArray(TXmlBollettiniHandler::kMaxBytes + 1, ' ')));
        const QList<std::pair<QString, TBulletinFault::Kind>> files = {
            {m_dir.filePath(QStringLiteral("none.xml")), TBulletinFault::Missing},
            {m_dir.path(), TBulletinFault::Unreadable},
            {longFile, TBulletinFault::TooLong},
            {testsupport::sourcePath("tests/services/data/bulletin/truncated.xml"), TBulletinFault::Damaged},
        };
        for (const auto& [path, kind] : files) {
            TDocument doc;
            TBulletinFault fault;
            fault.kind = TBulletinFault::BadName;
            QVERIFY(!readBulletin(path, &doc, nullptr, &fault));
            QVERIFY2(fault.kind == kind, qPrintable(path));
        }
        TDocument doc;
        TBulletinFault fault;
        fault.kind = TBulletinFault::Damaged;
        QVERIFY(readBulletin(testsupport::sourcePath("demo/bulletins/b101_spia.xml"), &doc, nullptr, &fault));
        QCOMPARE(fault.kind, TBulletinFault::None);
        QVERIFY(QFile::remove(longFile));
    }

    // The text of each fault names the bulletin and the bound it passed; a
    // name with a place marker in it stays as written.
    void faultMessages()
    {
        TBulletinFault fault;
        QVERIFY(fault.message(QStringLiteral("a.xml")).isEmpty());
        fault.kind = TBulletinFault::Damaged;
        fault.line = 12;
        fault.column = 7;
        QCOMPARE(fault.message(QStringLiteral("a%2.xml")),
                 QString::fromUtf8("Il bollettino a%2.xml è danneggiato (riga 12, colonna 7)."));
        fault.kind = TBulletinFault::LongBlock;
        QCOMPARE(fault.message(QStringLiteral("b.xml")),
                 QStringLiteral("Il bollettino b.xml ha oltre 65536 caratteri in un paragrafo o in una cella."));
        for (int kind = TBulletinFault::Missing; kind <= TBulletinFault::Damaged; ++kind) {
            fault.kind = TBulletinFault::Kind(kind);
            QVERIFY2(fault.message(QStringLiteral("c.xml")).contains(QLatin1String("c.xml")),
                     qPrintable(QString::number(kind)));
        }
    }

    // Up to the bounds the same text reads: words as long as they may be,
    // as much text in each of two cells, and in each of two paragraphs.
    void textUpToTheBoundsReads()
    {
        const QByteArray word = QByteArray(TXmlBollettiniHandler::kMaxWordChars, 'x') + ' ';
        // Spaces beyond ASCII end a word as well.
        const QByteArray nbsp = "\xC2\xA0";
        const QByteArray text = word.repeated(TXmlBollettiniHandler::kMaxBlockChars / word.size() - 2) + "ab "
            + QByteArray(TXmlBollettiniHandler::kMaxWordChars, 'y') + nbsp + QByteArray(17, 'z');
        const QByteArray value = "<valore tipo=\"valore\" costante=\"" + text + "\"/>";
        const QByteArray xml = "<doc><paragrafo tipo=\"valore\" costante=\"\">" + value + "<tabella><cella riga=\"0\" "
                               "colonna=\"0\">" + value + "</cella><cella riga=\"0\" colonna=\"1\">" + value
            + "</cella></tabella></paragrafo><paragrafo tipo=\"valore\" costante=\"\">" + value + "</paragrafo></doc>";
        TDocument doc;
        QString error;
        QVERIFY2(read(xml, doc, &error), qPrintable(error));
        QCOMPARE(doc.children.size(), 2);
    }

    // A bulletin longer than the bound is refused before it is read, in
    // both shapes of the long bulletins (many short paragraphs; one long
    // value); one at the bound reads.
    void longBulletinsAreRefused()
    {
        const qint64 bound = TXmlBollettiniHandler::kMaxBytes;
        const QByteArray para = "<paragrafo tipo=\"testo\" indice=\"6-10\"><valore tipo=\"valore\" costante=\"Riga\"/>"
                                "<tabella border=\"0\"><cella riga=\"0\" colonna=\"0\"><valore tipo=\"valore\" "
                                "costante=\"A\"/></cella></tabella></paragrafo>\n";
        const auto paragraphs = [&](qint64 size) {
            QByteArray xml = "<doc><titolo tipo=\"valore\" costante=\"Lungo\"/>\n";
            while (xml.size() + para.size() + 7 <= size)
                xml += para;
            xml += "</doc>\n";
            return xml + QByteArray(size - xml.size(), ' ');
        };
        const auto oneValue = [](qint64 size) {
            const QByteArray start = "<doc><paragrafo tipo=\"testo\" indice=\"6-10\"><valore tipo=\"valore\" costante=\"";
            const QByteArray end = "\"/></paragrafo></doc>";
            return start + QByteArray(size - start.size() - end.size(), 'x') + end;
        };
        const QString path = m_dir.filePath(QStringLiteral("long.xml"));
        for (const QByteArray& xml : {paragraphs(bound + 1), oneValue(bound + 1)}) {
            QVERIFY(testsupport::writeFile(path, xml));
            TDocument doc;
            QVERIFY(read("<doc><titolo tipo=\"valore\" costante=\"old\"/><separatore/></doc>", doc));
            QString error;
            QVERIFY(!readBulletin(path, &doc, &error));
            QVERIFY2(error.startsWith(path + ": ") && error.contains(QLatin1String("longer than")), qPrintable(error));
            QCOMPARE(doc.children.size(), 0);
            QVERIFY(doc.title.toString().isEmpty());
            TXmlBollettiniHandler handler;
            handler.doc = &doc;
            CountingErrors errors;
            QVERIFY(!handler.parse(xml, &errors));
            QCOMPARE(errors.fatal, 1);
        }
        QVERIFY(testsupport::writeFile(path, paragraphs(bound)));
        TDocument doc;
        QString error;
        QVERIFY2(readBulletin(path, &doc, &error), qPrintable(error));
        QCOMPARE(doc.title.toString(), QStringLiteral("Lungo"));
    }

    // A bulletin read from a device that gives its bytes a few at a time
    // reads as from the bytes whole: the same tree, the same fault where it
    // is damaged; one longer than the bound is too long whatever its first
    // bytes hold, and nothing of it is kept.
    void devicesReadInPieces_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("kind");
        const QByteArray good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc><titolo tipo=\"valore\" "
                                "costante=\"Titolo \xc3\xa8\"/>\n<paragrafo tipo=\"valore\" costante=\"P\"><valore "
                                "tipo=\"valore\" costante=\"Coppia 25 Nm\"/><tabella border=\"1\"><cella riga=\"0\" "
                                "colonna=\"0\"><valore tipo=\"valore\" costante=\"A\"/></cella></tabella><separatore/>"
                                "</paragrafo>\n</doc>\n<!-- fine -->\n";
        QTest::newRow("good") << good << int(TBulletinFault::None);
        QTest::newRow("content after the end") << good + "<doc/>" << int(TBulletinFault::Damaged);
        QTest::newRow("truncated") << good.left(good.indexOf("<separatore/>")) << int(TBulletinFault::Damaged);
        QTest::newRow("too long, damaged early")
            << "<doc><cella/>" + QByteArray(TXmlBollettiniHandler::kMaxBytes, ' ') + "</doc>"
            << int(TBulletinFault::TooLong);
        QTest::newRow("too long, good at first") << good + QByteArray(TXmlBollettiniHandler::kMaxBytes, ' ')
                                                 << int(TBulletinFault::TooLong);
    }

    void devicesReadInPieces()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, kind);
        TDocument whole;
        TXmlBollettiniHandler wholeReader;
        wholeReader.doc = &whole;
        QCOMPARE(wholeReader.parse(xml), kind == TBulletinFault::None);
        QCOMPARE(int(wholeReader.fault().kind), kind);

        Trickle device(xml);
        TDocument doc;
        QVERIFY(read("<doc><titolo tipo=\"valore\" costante=\"old\"/><separatore/></doc>", doc));
        TXmlBollettiniHandler handler;
        handler.doc = &doc;
        QCOMPARE(handler.parse(&device), kind == TBulletinFault::None);
        QVERIFY(device.reads > 1);
        QCOMPARE(int(handler.fault().kind), kind);
        QCOMPARE(handler.fault().line, wholeReader.fault().line);
        QCOMPARE(handler.fault().column, wholeReader.fault().column);
        QCOMPARE(handler.errorString(), wholeReader.errorString());
        QCOMPARE(doc.toHtml(), whole.toHtml());
        if (kind == TBulletinFault::TooLong)
            QCOMPARE(doc.ownedCount(), std::size_t(0));
    }

    void noDocumentNoReading()
    {
        TXmlBollettiniHandler handler;
        CountingErrors errors;
        QVERIFY(!handler.parse(QByteArray("<doc/>"), &errors));
        QCOMPARE(errors.fatal, 1);
        QVERIFY(!handler.errorString().isEmpty());
    }

    void theDocumentOwnsItsTree()
    {
        TDocument doc;
        const QByteArray xml = "<doc><paragrafo tipo=\"valore\" costante=\"P\"><tabella><cella riga=\"0\" colonna=\"0\">"
                               "<valore/><immagine path=\"a\"/></cella></tabella></paragrafo><separatore/></doc>";
        QVERIFY(read(xml, doc));
        QCOMPARE(doc.ownedCount(), std::size_t(6));
        // A second reading into the same document starts from nothing; a
        // "doc" tag inside a bulletin starts it over as well.
        QVERIFY(read("<doc><separatore/><paragrafo tipo=\"valore\" costante=\"P\"><doc/><separatore/></paragrafo>"
                     "</doc>",
                     doc));
        QCOMPARE(doc.ownedCount(), std::size_t(1));
        QCOMPARE(doc.toHtml(), page("<br>\n"));
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("too wide is stretched to the box") << "bulletins/101/big.png" << "big.png" << 48 << 20;
        QTest::newRow("small keeps its size") << "small.png" << "small.png" << 40 << 20;
        // Not in proportion: one side too large gives the whole box.
        QTest::newRow("too tall") << "tall.png" << "tall.png" << 48 << 20;
        QTest::newRow("missing") << "none.png" << "none.png" << 0 << 0;
        QTest::newRow("not a picture") << "broken.png" << "broken.png" << 0 << 0;
        QTest::newRow("no way out of the folder") << "../../../../small.png" << "small.png" << 40 << 20;
    }

    void pictures()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(int, width);
        QFETCH(int, height);
        TImage image;
        image.path = path;
        const QString file = QDir::currentPath() + "/plugins/diagnosi/infoservice/images/" + name;
        QCOMPARE(image.toHtml(), QStringLiteral("<img src=\"%1\" width=\"%2\"  height=\"%3\" />")
                                     .arg(file)
                                     .arg(width)
                                     .arg(height));
    }
};

QTEST_MAIN(TestBulletinReader)
#include "tst_bulletinreader.moc"
