// The bulletin element tree on its own: what each kind may hold, what
// clearing keeps, how cells order and tables and texts write themselves,
// the XML writer, and the pin-diagram sides and geometry.

#include "core/globals.h"
#include "core/tparsestrings.h"
#include "services/tmendara_xmlparser_types.h"
#include "shell/genericpluginform.h"
#include "tests/support/testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

// Puts bulletin elements together by hand, then clears, orders, writes or draws them and compares
// the exact result. The elements live on the stack and are linked by plain pointers, so emptying
// or destroying a list must not delete what it held. Texts by number come from a small catalogue
// that initTestCase installs in the static QGenericForm::parseBollettini, which has to stay there
// until cleanupTestCase.
class TestBulletinModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString catalogue = m_dir.filePath("ita.txt");
        // 7000 has no text of its own: the second choice, 7003, answers.
        QVERIFY(testsupport::writeFile(catalogue, "7002;ab;\n7003;Tre;\n8001;Uno;\n8003;Mai;\n9001;\xe8 s\xec;\n"));
        QGenericForm::parseBollettini = new TParseBollettini(catalogue, false, 10, false);
    }

    void cleanupTestCase() { QGenericForm::destroyCommonParsers(); }

    void kindsAndWhatTheyHold()
    {
        TDocument doc;
        TParagrafo paragraph;
        TTableElement cell;
        TValue value;
        TTable table;
        TImage image;
        TLink link;
        TSeparator separator;
        TDiagram diagram;
        TDiagramComponent component;
        TDiagramLink diagramLink;
        TPosizione positions;
        // The numbers are written out rather than read from the enum, so a renumbered kind fails
        // here.
        const QList<QPair<TBaseHtmlElement*, int>> kinds = {
            {&link, 1},     {&cell, 3},       {&value, 4},   {&table, 5},      {&paragraph, 6},   {&doc, 7},
            {&image, 8},    {&separator, 9},  {&diagram, 10}, {&component, 11}, {&diagramLink, 12}, {&positions, 13},
        };
        for (const auto& [element, code] : kinds) {
            QCOMPARE(int(element->getType()), code);
            for (int t = 0; t <= 13; ++t) {
                const auto type = TBaseHtmlElement::emType(t);
                bool expected = false;
                // A document takes everything, even type 0 and another document. A paragraph and a
                // cell refuse 0, a cell (3) and a document (7). The others hold nothing, the table
                // too: its cells go into contents, not children.
                if (element == &doc)
                    expected = true;
                else if (element == &paragraph || element == &cell)
                    expected = t != 0 && t != 3 && t != 7;
                QVERIFY2(element->isChild(type) == expected, qPrintable(QStringLiteral("kind %1 holding %2").arg(code).arg(t)));
            }
        }
        QCOMPARE(table.name, QStringLiteral("Tabella"));
        QCOMPARE(paragraph.name, QStringLiteral("Paragrafo"));
        QCOMPARE(TValue::getSizeStrings(), QStringList({"default", "h1", "h2", "h3", "h4", "h5", "h6"}));
    }

    void clearingKeepsWhatItShould()
    {
        // A value clears its text fields and its children, not its cell fields.
        TValue value;
        // Kind 1 takes its text from the catalogue by index, kind 0 prints value itself. It is set
        // to 0 below so that the return to 1 can be seen.
        QCOMPARE(value.kind, 1);
        value.kind = 0;
        value.value = QStringLiteral("x");
        value.index = 5;
        value.bold = true;
        value.row = 4;
        value.bgColor = Qt::red;
        value.clear();
        QCOMPARE(value.kind, 1);
        QVERIFY(value.value.isEmpty());
        QCOMPARE(value.index, 0);
        QVERIFY(!value.bold);
        QCOMPARE(value.color, QColor(Qt::black));
        QCOMPARE(value.row, 4);
        QCOMPARE(value.bgColor, QColor(Qt::red));

        // A table clears its cells but keeps them; the cells turn white on black.
        TTable table;
        TTableElement cell;
        TValue inCell;
        // Clearing the table reaches the cell through contents, and the cell then drops its own
        // children. inCell is only unlinked; deleting it would free a stack object.
        cell.children << &inCell;
        cell.row = 2;
        cell.alignment = Qt::AlignLeft;
        table.contents << &cell;
        table.border = 3;
        table.text = QStringLiteral("t");
        table.clear();
        // The cell stays in the list but loses its place: row 2 becomes 0, so a cleared table has
        // to be given its positions again.
        QCOMPARE(table.contents.size(), 1);
        QCOMPARE(table.border, 0);
        QVERIFY(table.text.isEmpty());
        QCOMPARE(cell.row, 0);
        QCOMPARE(cell.alignment, 0);
        QCOMPARE(cell.bgColor, QColor(Qt::white));
        QCOMPARE(cell.fgColor, QColor(Qt::black));
        QVERIFY(cell.children.isEmpty());

        // A paragraph keeps its title; a diagram keeps its children.
        TParagrafo paragraph;
        paragraph.title.kind = 0;
        paragraph.title.value = QStringLiteral("P");
        TSeparator separator;
        paragraph.children << &separator;
        paragraph.clear();
        QCOMPARE(paragraph.title.value, QStringLiteral("P"));
        QVERIFY(paragraph.children.isEmpty());

        TDiagram diagram;
        TDiagramComponent component;
        TDiagramLink link;
        diagram.components << &component;
        diagram.links << &link;
        diagram.children << &separator;
        diagram.clear();
        QVERIFY(diagram.components.isEmpty());
        QVERIFY(diagram.links.isEmpty());
        QCOMPARE(diagram.children.size(), 1);

        TLink textLink;
        textLink.target = QStringLiteral("x");
        textLink.index = 4;
        textLink.clear();
        QVERIFY(textLink.target.isEmpty());
        QCOMPARE(textLink.index, 0);
    }

    void cellsOrderByRowThenColumn()
    {
        TTableElement a, b, c;
        a.row = 1;
        a.column = 0;
        b.row = 0;
        b.column = 5;
        c.row = 0;
        c.column = 5;
        QVERIFY(b < a);
        QVERIFY(!(a < b));
        QVERIFY(lessThan(&b, &a));
        QCOMPARE(TTableContents::compareItems(&b, &a), -1);
        QCOMPARE(TTableContents::compareItems(&a, &b), 1);
        // Equal cells are never reported equal.
        QCOMPARE(TTableContents::compareItems(&b, &c), 1);
        // The pointer form: a smaller column or a smaller row.
        QVERIFY(a < &b);
        // Both directions hold at once, a by its column (0 < 5) and b by its row (0 < 1), so the
        // pointer form gives no sorting order.
        QVERIFY(b < &a);
    }

    void textsByNumber_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("html");
        // A whole thousand looks at +1 first, then at +3: 8000 takes 8001 and leaves 8003 alone,
        // while 7000 finds no 7001 and takes 7003. Other numbers get no such help, so 7005 stays
        // empty.
        QTest::newRow("whole thousand falls back to +3") << 7000 << "Tre" << "&#84;&#114;&#101;";
        QTest::newRow("whole thousand prefers +1") << 8000 << "Uno" << "&#85;&#110;&#111;";
        QTest::newRow("second part") << 7002 << "ab" << "&#97;&#98;";
        QTest::newRow("Latin-1 catalogue") << 9000 << QString::fromUtf8("\xc3\xa8 s\xc3\xac") << "&#232;&#32;&#115;&#236;";
        QTest::newRow("no text") << 7005 << "" << "";
        QTest::newRow("zero") << 0 << "" << "";
    }

    void textsByNumber()
    {
        QFETCH(int, index);
        QFETCH(QString, plain);
        QFETCH(QString, html);
        QCOMPARE(findTesto(index, QStringLiteral("ita"), true), plain);
        // Without the third argument the characters become decimal references, T being number 84.
        // The language eng still gets the text of the one catalogue loaded.
        QCOMPARE(findTesto(index, QStringLiteral("eng")), html);
        TValue value;
        value.index = index;
        QCOMPARE(value.toString(), plain);
        QCOMPARE(value.toHtml(), html);
        QCOMPARE(findTesto(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a"));
    }

    void valuesRender_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("html");
        // Written texts stay as they are, markup included.
        QTest::newRow("written") << 0 << false << 0 << "a<i>&amp;</i>";
        QTest::newRow("bold heading") << 0 << true << 3 << "<b><h3>a<i>&amp;</i></h3></b>";
        QTest::newRow("size out of range") << 0 << false << 7 << "a<i>&amp;</i>";
        // A kind other than 0 and 1 has no text, yet the bold and heading tags are still written
        // around nothing.
        QTest::newRow("unknown kind") << 2 << true << 1 << "<b><h1></h1></b>";
    }

    void valuesRender()
    {
        QFETCH(int, kind);
        QFETCH(bool, bold);
        QFETCH(int, size);
        QFETCH(QString, html);
        TValue value;
        value.kind = kind;
        value.bold = bold;
        value.size = size;
        value.value = QStringLiteral("a<i>&amp;</i>");
        QCOMPARE(value.toHtml(), html);
    }

    void xmlWriter()
    {
        TTable table;
        table.border = 2;
        TTableElement plain;
        TTableElement coloured;
        coloured.row = 1;
        coloured.column = 3;
        coloured.bgColor = QColor(0x10, 0x20, 0x30);
        coloured.fgColor = QColor(Qt::white);
        // The flags are joined into one number that keeps no order; the writer names left, then
        // hcenter, then bottom.
        coloured.alignment = Qt::AlignBottom | Qt::AlignLeft | Qt::AlignHCenter;
        TSeparator separator;
        coloured.children << &separator;
        // List order, not sorted.
        table.contents << &coloured << &plain;
        // The blanks and line breaks are part of the comparison. The plain cell, whose colours
        // were never set, gets no bgcolor or fgcolor, but its empty alignment is written all the
        // same.
        QCOMPARE(table.toXml(),
                 QStringLiteral("\n<tabella border=\"2\">"
                                "\n<cella riga=\"1\" colonna=\"3\"  bgcolor=\"#102030\"  fgcolor=\"#ffffff\" "
                                " alignment=\"alignleft|alignhcenter|alignbottom\" >\n\n<separatore/>\n\n\n</cella>"
                                "\n<cella riga=\"0\" colonna=\"0\"  alignment=\"\" >\n\n</cella></tabella>"));
        TLink link;
        link.target = QStringLiteral("b2.xml");
        link.index = 12003;
        QCOMPARE(link.toXml(), QStringLiteral("\n<link target=\"b2.xml\" indice=\"12003\"/>\n"));
        TParagrafo paragraph;
        paragraph.children << &link << &separator;
        // A paragraph puts no tag of its own around its children: the XML of each child is
        // followed by one line break.
        QCOMPARE(paragraph.toXml(), link.toXml() + "\n" + separator.toXml() + "\n");
    }

    void sides_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("side");
        QTest::newRow("north") << "North" << 0;
        QTest::newRow("n") << "n" << 0;
        QTest::newRow("south") << "SOUTH" << 1;
        QTest::newRow("s") << "s" << 1;
        QTest::newRow("east") << "east" << 2;
        QTest::newRow("E") << "E" << 2;
        QTest::newRow("west") << "West" << 3;
        QTest::newRow("w") << "w" << 3;
        QTest::newRow("unknown") << "up" << 0;
        QTest::newRow("empty") << "" << 0;
    }

    void sides()
    {
        QFETCH(QString, text);
        QFETCH(int, side);
        TLinkPosition position;
        // Starts at west so that an unknown or empty text is seen to set north (0) and not to
        // leave the old side.
        position.side = TLinkPosition::west;
        position.setSide(text);
        QCOMPARE(int(position.side), side);
        const char* const longNames[] = {"north", "south", "east", "west"};
        const char* const shortNames[] = {"n", "s", "e", "w"};
        QCOMPARE(position.sideToString(false), QString::fromLatin1(longNames[side]));
        QCOMPARE(position.sideToString(true), QString::fromLatin1(shortNames[side]));
    }

    void sideOutOfRangeHasNoName()
    {
        TLinkPosition position;
        // A side cast from a number may lie past the four known ones; the name must then be empty
        // and no table may be read with it.
        position.side = TLinkPosition::TSide(7);
        QVERIFY(position.sideToString(false).isEmpty());
        QVERIFY(position.sideToString(true).isEmpty());
    }

    void geometry()
    {
        // Blocks are 100 wide, start at 10 and repeat every 200: column 2 gives 10 + 400 = 410,
        // row 1 gives 10 + 200 = 210. QRect counts both corners, hence 509 and 309.
        QCOMPARE(getBlockRect(1, 2), QRect(QPoint(410, 210), QPoint(509, 309)));
        QCOMPARE(getBlockRect(1, 2).size(), QSize(100, 100));
        // The point holds the row in x and the column in y, so this is the same block as
        // getBlockRect(1, 2).
        const QPoint cell(1, 2);
        // Position 25 is 44 units along the side, 6 units from its corner.
        QCOMPARE(getPoint(cell, TLinkPosition::north, 25), QPoint(460, 210));
        QCOMPARE(getPoint(cell, TLinkPosition::south, 25), QPoint(460, 309));
        QCOMPARE(getPoint(cell, TLinkPosition::east, 25), QPoint(509, 260));
        QCOMPARE(getPoint(cell, TLinkPosition::west, 25), QPoint(410, 260));
        QCOMPARE(getPoint(cell, TLinkPosition::north, 1), QPoint(417, 210)); // 88 / 50 truncated
        // The text sits 18 units outside the edge, 210 - 18 = 192; the second and third points
        // below lie 50 outside, 309 + 50 = 359.
        QCOMPARE(getTextPoint(cell, TLinkPosition::north, 25), QPoint(460, 192));
        QCOMPARE(getTextPoint(cell, TLinkPosition::east, 25), QPoint(527, 260));
        QCOMPARE(getSecondPoint(cell, TLinkPosition::south, 25), QPoint(460, 359));
        QCOMPARE(getThirdPoint(cell, TLinkPosition::west, 25), QPoint(360, 260));
        QCOMPARE(getSecondPoint(cell, TLinkPosition::west, 25), getThirdPoint(cell, TLinkPosition::west, 25));

        TDiagram diagram;
        QCOMPARE(diagram.getDrawSize(), QSize(169, 169));
        TDiagramComponent a, b;
        a.col = 2;
        a.row = 1;
        b.col = 0;
        b.row = 3;
        diagram.components << &a << &b;
        // The largest column and the largest row are taken separately, here from a and from b: 169
        // + 2 * 200 = 569 and 169 + 3 * 200 = 769. An empty diagram counts as index 0.
        QCOMPARE(diagram.getDrawSize(), QSize(569, 769));
    }

    void diagramDrawsFramedBlocks()
    {
        TDiagram diagram;
        TDiagramComponent component;
        component.row = 0;
        component.col = 1;
        component.imagePath = QStringLiteral("x/blocco.png");
        diagram.components << &component;
        QImage image(diagram.getDrawSize(), QImage::Format_RGB32);
        image.fill(Qt::gray);
        QPainter painter(&image);
        diagram.draw(&painter);
        painter.end();
        const QRect block = getBlockRect(0, 1);
        // The block covers x 210 to 309 and y 10 to 109. The test makes no picture file, so the
        // white is the block's own fill; (5, 5) lies outside and keeps the gray.
        QCOMPARE(image.pixelColor(block.center()), QColor(Qt::white));
        QCOMPARE(image.pixelColor(block.left(), block.center().y()), QColor(Qt::black));
        QCOMPARE(image.pixelColor(5, 5), QColor(Qt::gray));
        // Only the file name of imagePath is kept, and it is placed under images: the folder x is
        // gone.
        QVERIFY(component.picturePath().endsWith(QLatin1String("/images/blocco.png")));
    }
};

QTEST_MAIN(TestBulletinModel)
#include "tst_bulletinmodel.moc"
