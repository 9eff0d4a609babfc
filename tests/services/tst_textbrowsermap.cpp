// The page browser: what the conversion writes beside a page, presses on
// map pictures and measurement links, the step-page keys, the history ring,
// pages it cannot convert, and the demo's scheme page against a real
// browser's reading of the same converted file.

#include "core/globals.h"
#include "demo/packer/packer.h"
#include "services/ttextbrowsermap.h"
#include "tests/support/boxkeys.h"
#include "tests/support/headlessbrowser.h"
#include "tests/support/keypad.h"
#include "tests/support/testsupport.h"
#include "widgets/tinputdata.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Drives one TTextBrowserMap over small pages written into a temporary folder and checks the side
// files, area table, measurement list, scroll position and history it ends up with. Each test
// writes its pages, takes the shared browser, opens a page with setSource or converts it alone
// with parserInit, then sends real mouse and key events. Boxes that block such an event are
// answered by a timer running inside the box's own event loop, and what they showed is kept for
// the test to compare. The parent widget owns the browser and must go before the folder does,
// because the browser removes its side files as it is destroyed.
QByteArray fileBytes(const QString& path)
{
    return testsupport::readFile(path);
}

// A widget that counts the keys its child passes on.
class KeyParent : public QWidget
{
public:
    // Codes in order of arrival. The override below does not call the base class, so a key that
    // gets here stops here; an empty list means the browser kept every key to itself.
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
};

// Puts a slot on one comparable line, such as "10,20,110,80 #Part2 same" or "1,2,3,4 F/d.htm". A
// slot without a link keeps the blank after its numbers, which is why expected texts like "5,6,7,8
// " end in one.
QString areaText(const TTextBrowserMap::AreaSlot& a, const QString& folder)
{
    // A copy, because replace works in place and the slot is const. The temporary folder has
    // another name on each run, so it is written as F.
    QString href = a.href;
    href.replace(folder, QStringLiteral("F"));
    // The link and the mark go in through one arg call, which fills both places in a single pass;
    // a percent sign inside a link is then not taken for a place marker.
    return QStringLiteral("%1,%2,%3,%4 %5%6").arg(a.x1).arg(a.y1).arg(a.x2).arg(a.y2).arg(href, a.sameDocument ? " same" : "");
}

} // namespace

class TestTextBrowserMap : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Owns the browser as its child widget. A test that resets it early must also clear m_browser,
    // or browser() would hand out a deleted widget.
    std::unique_ptr<KeyParent> m_parent;
    // Not owned here; null until browser() is first called in a test.
    TTextBrowserMap* m_browser = nullptr;
    QTimer m_answer;                 // answers the modal dialogs of a test
    QStringList m_asked;             // what they showed
    QString m_typed;                 // what the STEP dialog is given
    // Chooses OK or Cancel for the input dialog only. A message box is accepted whatever this
    // says.
    bool m_confirm = true;

    QString path(const QString& name) const { return m_dir->filePath(name); }
    // A failed QVERIFY in here marks the test as failed but returns from this helper alone, so the
    // calling test runs on.
    void write(const QString& name, const QByteArray& text) { QVERIFY(testsupport::writeFile(path(name), text)); }

    // Builds the parent and the browser at the first call of a test and returns the same pair
    // afterwards. The parent is shown at once, since the tests look for links by pixel and need a
    // viewport that is laid out.
    TTextBrowserMap* browser()
    {
        if (!m_browser) {
            m_parent = std::make_unique<KeyParent>();
            m_parent->resize(420, 320);
            m_browser = new TTextBrowserMap(m_parent.get(), "textBrowserTest");
            m_browser->setGeometry(0, 0, 420, 320);
            m_parent->show();
        }
        return m_browser;
    }

    // The top-left corner of the picture wrapped in the map link, in
    // viewport pixels.
    QPoint pictureCorner()
    {
        // The conversion wraps the picture in a link whose target is the bare map name, so the
        // first pixel answering with that name, row by row from the top, is the corner. The search
        // goes pixel by pixel because the presses are aimed at exact area edges relative to it.
        const QString map = m_browser->mapName();
        for (int y = 0; y < m_browser->viewport()->height(); ++y) {
            for (int x = 0; x < m_browser->viewport()->width(); ++x) {
                if (m_browser->anchorAt(QPoint(x, y)) == map)
                    return {x, y};
            }
        }
        // No such link within the visible part; callers must check for it before adding an offset.
        return {-1, -1};
    }

    // Finds some point of a link, not its corner, so every second pixel is enough. The target must
    // be given as it stands in the converted page, query included, and the link must be scrolled
    // into view.
    QPoint linkPoint(const QString& href)
    {
        for (int y = 0; y < m_browser->viewport()->height(); y += 2) {
            for (int x = 0; x < m_browser->viewport()->width(); x += 2) {
                if (m_browser->anchorAt(QPoint(x, y)) == href)
                    return {x, y};
            }
        }
        return {-1, -1};
    }

    // Goes to the viewport, the child of a scroll area that receives the mouse, and in its
    // coordinates, as the two searches above return them.
    void press(const QPoint& p) { QTest::mouseClick(m_browser->viewport(), Qt::LeftButton, {}, p); }

    // Called on each tick of m_answer. A modal box opened by a key or a press runs its own event
    // loop, the tick arrives in that loop, and closing the box lets the blocked key or press
    // return to the test.
    void answerDialogs()
    {
        // Most ticks find no box. One that is not visible is left for a later tick.
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        if (auto* input = qobject_cast<TInputData*>(w)) {
            // Noted before the field is overwritten, so the record holds what the browser
            // proposed: key 4 gives "inputData:4" whatever m_typed is.
            m_asked << input->objectName() + QLatin1Char(':') + input->field()->text();
            input->field()->setText(m_typed);
            if (m_confirm)
                input->btnOk_clicked(QString());
            else
                input->btnCancel_clicked(QString());
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
            // Title and text are joined by a colon, the form in which the tests expect an entry of
            // m_asked.
            m_asked << box->windowTitle() + QLatin1Char(':') + box->text();
            box->accept();
        }
    }

    // A step folder: index0.htm with three numbered anchors far apart,
    // index1.htm and index2.htm.
    void writeStepPages()
    {
        // Each anchor is followed by 30 paragraphs, 93 in all, so the page is far taller than the
        // 320 pixel browser and each anchor has its own scroll position. The numbering ends at
        // index2.htm, which lets the tests step past the last page.
        QByteArray first = "<html><body>\n";
        for (int a = 0; a < 3; ++a) {
            first += "<p><a name=\"" + QByteArray::number(a) + "\">Punto " + QByteArray::number(a) + "</a></p>\n";
            for (int i = 0; i < 30; ++i)
                first += "<p>riga " + QByteArray::number(i) + "</p>\n";
        }
        write(QStringLiteral("index0.htm"), first + "</body></html>\n");
        write(QStringLiteral("index1.htm"), "<p>uno</p>\n");
        write(QStringLiteral("index2.htm"), "<p>due</p>\n");
    }

private slots:
    // Runs before every test and every data row, so no folder, recorded box or answer carries over
    // from the row before.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_asked.clear();
        m_typed.clear();
        m_confirm = true;
        m_answer.setInterval(10);
        // The timer outlives the single test, so this connection is paired with the disconnect in
        // cleanup; without that, each tick would call the slot once for every test run so far.
        connect(&m_answer, &QTimer::timeout, this, &TestTextBrowserMap::answerDialogs);
        m_answer.start();
    }

    // Runs after a failed test as well. The timer stops first, then the browser goes while its
    // folder still exists, and the folder is removed last.
    void cleanup()
    {
        m_answer.stop();
        disconnect(&m_answer, nullptr, this, nullptr);
        m_parent.reset();
        // The raw pointer is not cleared by the deletion above, and browser() decides by it
        // whether to build a new pair.
        m_browser = nullptr;
        m_dir.reset();
    }

    // ---- conversion -----------------------------------------------------

    void conversion_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QByteArray>("firstPass");
        QTest::addColumn<QByteArray>("converted");     // empty: the same as the first pass
        // One areaText line per slot. Each closed map block adds an end slot after its areas, seen
        // as "0,0,-1,-1 ".
        QTest::addColumn<QStringList>("areas");
        QTest::addColumn<QString>("mapName");
        // The measurement elements as they stood in the page, in the order of the link numbers
        // given to them.
        QTest::addColumn<QStringList>("measures");

        // The area lines and the closing map tag leave the page for the table, and the picture is
        // wrapped in a link to the map's name. "#Part2" is marked as the same document,
        // "d.htm?x=1" loses its query and gains the page's folder, and the area without a link
        // keeps its numbers only.
        QTest::newRow("wrapped picture, both quotes")
            << QByteArray("<map name=\"m1\">\n"
                          "<area shape=\"rect\" coords=\"10,20,110,80\" href=\"#Part2\">\n"
                          "<area shape=\"rect\" coords='1,2,3,4' href=\"d.htm?x=1\">\n"
                          "<area shape=rect coords=\"5,6,7,8\">\n"
                          "</map>\n"
                          "text <img src=\"a.png\" usemap=\"#m1\"> after\n")
            << QByteArray("<map name=\"m1\">\n<a href=\"m1\"><img src=\"a.png\" usemap=\"#m1\"></a> after\n")
            << QByteArray()
            << QStringList{"10,20,110,80 #Part2 same", "1,2,3,4 F/d.htm", "5,6,7,8 ", "0,0,-1,-1 "}
            << "m1" << QStringList();
        // The name becomes known only after the picture has gone by, so nothing wraps it. The area
        // table and the map name are filled all the same.
        QTest::newRow("picture before its map stays plain")
            << QByteArray("<img src=\"a.png\" usemap=\"#m1\">\n<map name=\"m1\">\n<area shape=\"rect\" coords=\"1,1,9,9\">\n</map>\n")
            << QByteArray("<img src=\"a.png\" usemap=\"#m1\">\n<map name=\"m1\">\n")
            << QByteArray() << QStringList{"1,1,9,9 ", "0,0,-1,-1 "} << "m1" << QStringList();
        // Both blocks share one table, two areas and two end slots, but there is a single map name
        // and the later block sets it. Only the picture using "b" is therefore wrapped.
        QTest::newRow("two map blocks, the second one named")
            << QByteArray("<map name=\"a\">\n<area shape=\"rect\" coords=\"0,0,5,5\" href=\"#x\">\n</map>\n"
                          "<map name=\"b\">\n<area shape=\"rect\" coords=\"6,6,9,9\" href=\"#y\">\n</map>\n"
                          "<img usemap=\"#a\">\n<img usemap=\"#b\">\n")
            << QByteArray("<map name=\"a\">\n<map name=\"b\">\n<img usemap=\"#a\">\n<a href=\"b\"><img usemap=\"#b\"></a>\n")
            << QByteArray()
            << QStringList{"0,0,5,5 #x same", "0,0,-1,-1 ", "6,6,9,9 #y same", "0,0,-1,-1 "} << "b" << QStringList();
        // An area keeps what could be read of it: the first slot has its link but the numbers of
        // an end slot, the second its numbers but no link. Neither line stays in the page.
        QTest::newRow("unquoted coords and capital HREF give nothing")
            << QByteArray("<map name=\"m\">\n<area shape=\"rect\" coords=10,20,30,40 href=\"#a\">\n"
                          "<area shape=\"rect\" coords=\"1,2,3,4\" HREF=\"x.htm\">\n</map>\n")
            << QByteArray("<map name=\"m\">\n") << QByteArray()
            << QStringList{"0,0,-1,-1 #a same", "1,2,3,4 ", "0,0,-1,-1 "} << "m" << QStringList();
        // Only the first cell of a line gets the inner element, so B stays plain. Capital TD
        // counts too, and a cell whose end is on the next line is closed there.
        QTest::newRow("cells")
            << QByteArray("<tr><td class=\"c\">A</td><td>B</td>\n<TD>long\ncell</TD>\n")
            << QByteArray("<tr><td class=\"c\"><pippo>A</pippo></td><td>B</td>\n<TD><pippo>long\ncell</pippo></TD>\n")
            << QByteArray() << QStringList() << TTextBrowserMap::kNoMap << QStringList();
        // Only the first element of a line becomes a link, and only if its end is on the same
        // line. Numbers are given to converted elements alone, so C gets misure1 although two
        // elements before it were left as they were.
        QTest::newRow("two measurement elements on a line, one without its end")
            << QByteArray("x <K1>A a</k1> y <k1>B</k1>\n<k1>open\nz</k1>\n<k1>C</k1>\n")
            << QByteArray("x <K1>A a</k1> y <k1>B</k1>\n<k1>open\nz</k1>\n<k1>C</k1>\n")
            << QByteArray("x <a href=##misure0><h9>&#69;&#115;&#101;&#103;&#117;&#105;&#32;&#84;&#101;&#115;&#116;</h9></a> y "
                          "<k1>B</k1>\n<k1>open\nz</k1>\n"
                          "<a href=##misure1><h9>&#69;&#115;&#101;&#103;&#117;&#105;&#32;&#84;&#101;&#115;&#116;</h9></a>\n")
            << QStringList() << TTextBrowserMap::kNoMap << QStringList{"<K1>A a</k1>", "<k1>C</k1>"};
    }

    // parserInit is called on its own first, because it leaves both side files on disk to be read;
    // setSource then repeats the conversion for display and removes the second one.
    void conversion()
    {
        QFETCH(QByteArray, page);
        QFETCH(QByteArray, firstPass);
        QFETCH(QByteArray, converted);
        QFETCH(QStringList, areas);
        QFETCH(QString, mapName);
        QFETCH(QStringList, measures);
        write(QStringLiteral("page.htm"), page);
        const QString file = path(QStringLiteral("page.htm"));
        TTextBrowserMap* b = browser();
        QVERIFY(b->parserInit(file));
        QCOMPARE(fileBytes(file + ".html1"), firstPass);
        QCOMPARE(fileBytes(file + ".html"), converted.isEmpty() ? firstPass : converted);
        QCOMPARE(b->mapName(), mapName);
        QStringList slotTexts;
        // lastAreaSlot is the index of the last used slot, hence the inclusive bound. For a page
        // without a map it has to be below 0, as the rows without areas expect an empty list.
        for (int i = 0; i <= b->lastAreaSlot(); ++i)
            slotTexts << areaText(b->area(i), m_dir->path());
        QCOMPARE(slotTexts, areas);
        QStringList got;
        for (int i = 0; i < b->measureCount(); ++i)
            got << b->measure(i);
        QCOMPARE(got, measures);

        // Shown: the converted file is gone, the first pass stays until the
        // browser goes.
        QVERIFY(b->setSource(file, 3));
        QVERIFY(!QFile::exists(file + ".html"));
        QVERIFY(QFile::exists(file + ".html1"));
        m_parent.reset();
        m_browser = nullptr;
        QVERIFY(!QFile::exists(file + ".html1"));
    }

    // Takes two limits at once: more areas than the table has slots, and a line longer than one
    // read piece.
    void longMapFillsTheTableAndLongLinesArriveInPieces()
    {
        QByteArray page = "<map name=\"big\">\n";
        // The first number of each area is its own index, so a slot or an output line tells which
        // area it came from.
        for (int i = 0; i < 250; ++i)
            page += "<area shape=\"rect\" coords=\"" + QByteArray::number(i) + ",0,1,1\">\n";
        page += "</map>\n" + QByteArray(600, 'x') + "<td>\n";
        write(QStringLiteral("big.htm"), page);
        TTextBrowserMap* b = browser();
        QVERIFY(b->parserInit(path(QStringLiteral("big.htm"))));
        QCOMPARE(b->lastAreaSlot(), TTextBrowserMap::kAreaSlots - 1);
        QCOMPARE(b->area(199).x1, 199);
        const QByteArray out = fileBytes(path(QStringLiteral("big.htm.html1")));
        // Area 199 is the last one taken into the table and gone from the page; area 200 finds no
        // room and passes through unchanged.
        QVERIFY(!out.contains("coords=\"199,"));
        QVERIFY(out.contains("<area shape=\"rect\" coords=\"200,0,1,1\">\n"));
        // With the table full, the closing tag passes through as well, while in a map that fits it
        // is taken out.
        QVERIFY(out.contains("</map>\n"));
        // 499 + 101 bytes: the second piece holds the cell.
        QVERIFY(out.endsWith(QByteArray(499, 'x') + QByteArray(101, 'x') + "<td><pippo>\n"));
    }

    void styledSpansReachTheDocument()
    {
        // Two elements on one line: the first becomes the link, the second stays a k1 element and
        // so shows whether the style sheet rule for it takes effect.
        write(QStringLiteral("s.htm"), "<table><tr><td>cell</td></tr></table>\n<p><k1>M</k1> <k1>loose</k1></p>\n");
        TTextBrowserMap* b = browser();
        QVERIFY(b->setSource(path(QStringLiteral("s.htm")), 3));
        QVERIFY(b->styleSheetText().contains(QStringLiteral(".k1 { font-family:")));
        // The loose element is red italic; the link text red italic too.
        const QTextDocument* doc = b->document();
        // Starts false, so the test also fails when no fragment consists of exactly this word, for
        // example if it were merged with its neighbours.
        bool looseRed = false;
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (f.text() == QStringLiteral("loose"))
                    looseRed = f.charFormat().foreground().color() == QColor(255, 0, 0) && f.charFormat().fontItalic();
            }
        }
        QVERIFY(looseRed);
        QCOMPARE(b->measureCount(), 1);
    }

    // The index pages ask for their links and headings larger than the
    // body ("<h3><font size=5>", "<h2>"); they come out so.
    void headingsAndLinksAreLargerThanTheBody()
    {
        write(QStringLiteral("h.htm"), "<p>Olio motore ogni 15000 km</p>\n"
                                       "<h3><A href=\"index0.htm\"><font size=\"5\" >Motore</font></a></h3>\n"
                                       "<h2>Coppie di serraggio</h2>\n");
        TTextBrowserMap* b = browser();
        QVERIFY(b->setSource(path(QStringLiteral("h.htm")), 3));
        const QTextDocument* doc = b->document();
        // Rendered pixel size by fragment text. A text that never reached the document reads as 0
        // and fails the comparisons below.
        QHash<QString, int> px;
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                // A fragment's format holds only the properties set on it, so the rest is filled
                // in from the document's default font. QFontInfo then gives pixels whether the
                // size was set in points or in pixels.
                px[f.text().trimmed()] = QFontInfo(f.charFormat().font().resolve(doc->defaultFont())).pixelSize();
            }
        }
        const int body = px.value(QStringLiteral("Olio motore ogni 15000 km"));
        // Guards the comparisons that follow: with the body text missing its size would be 0, and
        // any heading would count as larger.
        QVERIFY(body >= 8);
        QVERIFY2(px.value(QStringLiteral("Motore")) > body, qPrintable(QString::number(px.value(QStringLiteral("Motore")))));
        QVERIFY2(px.value(QStringLiteral("Coppie di serraggio")) > body,
                 qPrintable(QString::number(px.value(QStringLiteral("Coppie di serraggio")))));
    }

    // A row the page builder emphasises (layout 3: "<p><h1>" in its table
    // cell) stays a row of its table: bold, at the body's size or one step
    // above, spaced as the other rows; the page's title keeps its size.
    void emphasisedRowStaysInItsTable()
    {
        // The title sits in a table of its own, the emphasised row in the same table as an
        // ordinary row, so both can be measured against "Cilindrata".
        write(QStringLiteral("r.htm"),
              "<table border=\"1\" width=\"100%\"><tr><td width=\"100%\">\n<h1>Dati generali</h1>\n</td></tr></table>\n"
              "<table border=\"1\" width=\"100%\">\n<Tr>\n<td width=\"64%\" valign=top class=\"Normal\">\n"
              "<p>Cilindrata</P>\n</td>\n<td colspan=\"3\" valign=top class=\"Normal\"><p>1242</p>\n</td>\n</tr>\n"
              "<Tr>\n<td width=\"64%\" valign=top class=\"Normal\">\n<p><h1>Coppia massima</h1></P>\n</td>\n"
              "<td colspan=\"3\" valign=top class=\"Normal\"><p>102 Nm</p>\n</td>\n</tr>\n</table>\n");
        TTextBrowserMap* b = browser();
        QVERIFY(b->setSource(path(QStringLiteral("r.htm")), 3));
        const QTextDocument* doc = b->document();
        QHash<QString, QFont> fonts;
        QHash<QString, QTextBlockFormat> blocks;
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                fonts[f.text().trimmed()] = f.charFormat().font().resolve(doc->defaultFont());
                // The spacing belongs to the block, not to the fragment, so it is kept beside the
                // font under the same text.
                blocks[f.text().trimmed()] = block.blockFormat();
            }
        }
        const auto px = [&](const char* text) { return QFontInfo(fonts.value(QString::fromLatin1(text))).pixelSize(); };
        const int body = px("Cilindrata");
        QVERIFY(body >= 8);
        const int row = px("Coppia massima");
        // The upper bound is a fifth above the body plus one pixel for rounding, in whole numbers:
        // a body of 13 gives 13 * 6 / 5 = 15, so 16 is still accepted.
        QVERIFY2(row >= body && row <= body * 6 / 5 + 1, qPrintable(QStringLiteral("%1 px, body %2").arg(row).arg(body)));
        QVERIFY(fonts.value(QStringLiteral("Coppia massima")).bold());
        // A heading normally brings larger margins than a paragraph, which would set this row
        // apart from the others in the table.
        QCOMPARE(blocks.value(QStringLiteral("Coppia massima")).topMargin(),
                 blocks.value(QStringLiteral("Cilindrata")).topMargin());
        QCOMPARE(blocks.value(QStringLiteral("Coppia massima")).bottomMargin(),
                 blocks.value(QStringLiteral("Cilindrata")).bottomMargin());
        QVERIFY2(px("Dati generali") > row, qPrintable(QString::number(px("Dati generali"))));
    }

    // ---- presses --------------------------------------------------------

    void pressesOnTheMapPicture()
    {
        // A real picture of 200 by 100, so that it is laid out at that size and the numbers of the
        // areas are viewport pixels counted from its corner.
        QImage picture(200, 100, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        QVERIFY(picture.save(path(QStringLiteral("p.png"))));
        QByteArray page = "<map name=\"pic\">\n"
                          "<area shape=\"rect\" coords=\"10,20,110,80\" href=\"#Part2\">\n"
                          "<area shape=\"rect\" coords=\"150,20,190,80\" href=\"detail.htm?x=1\">\n"
                          "</map>\n<img src=\"p.png\" usemap=\"#pic\">\n";
        // Enough text to push the anchor below the visible part; the paragraphs after it leave
        // room to scroll it up.
        for (int i = 0; i < 60; ++i)
            page += "<p>riga " + QByteArray::number(i) + "</p>\n";
        page += "<p><a name=\"part2\">part two</a></p>\n";
        for (int i = 0; i < 60; ++i)
            page += "<p>coda " + QByteArray::number(i) + "</p>\n";
        write(QStringLiteral("map.htm"), page);
        write(QStringLiteral("detail.htm"), "<p>detail</p>\n");
        const QString file = path(QStringLiteral("map.htm"));
        TTextBrowserMap* b = browser();
        QVERIFY(b->setSource(file, 3));
        const QPoint corner = pictureCorner();
        QVERIFY(corner.x() >= 0);

        // Outside every area: nothing.
        press(corner + QPoint(120, 50));
        // historyIndex is the place the next entry will take, so after one page it is 1 and the
        // page itself is entry 0.
        QCOMPARE(b->historyIndex(), 1);
        QCOMPARE(b->verticalScrollBar()->value(), 0);

        // Both corners of the first area scroll to its anchor and record it.
        for (const QPoint& at : {QPoint(10, 20), QPoint(110, 80)}) {
            // The corner was measured with the page at the top, so the offsets hold only there. It
            // also keeps the scroll of the previous turn from passing for the effect of this
            // press.
            b->verticalScrollBar()->setValue(0);
            const int before = b->historyIndex();
            press(corner + at);
            QVERIFY2(b->verticalScrollBar()->value() > 0, qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
            QCOMPARE(b->historyIndex(), before + 1);
            // The press wrote its entry at the old index. The area says "#Part2" and the entry
            // says "#part2": the fragment is recorded in lower case.
            QCOMPARE(b->historyPage(before), file + QStringLiteral("#part2"));
        }

        // The other area opens its page of the same folder, "?" cut off.
        b->verticalScrollBar()->setValue(0);
        // Inside the second area, 150 to 190 by 20 to 80, once the page is back at the top.
        press(corner + QPoint(160, 50));
        // shownName gives the converted file, while the history and shownPage keep the page's own
        // name without the added ending.
        QCOMPARE(b->shownName(), path(QStringLiteral("detail.htm.html")));
        QCOMPARE(b->historyPage(b->historyIndex() - 1), path(QStringLiteral("detail.htm")));
        QCOMPARE(b->shownPage(), path(QStringLiteral("detail.htm")));
    }

    void pressesOnLinks()
    {
        // The page has one real measurement, number 0. The handwritten link to number 7 points
        // past the end of the list.
        write(QStringLiteral("m.htm"), "<p>a <k1>MIS 1</k1></p>\n<p><a href=##misure7>bad</a></p>\n"
                                       "<p><a href=\"next.htm?y=2\">next</a></p>\n");
        write(QStringLiteral("next.htm"), "<p>next page</p>\n");
        TTextBrowserMap* b = browser();
        QVERIFY(b->setSource(path(QStringLiteral("m.htm")), 3));
        QSignalSpy selected(b, &TTextBrowserMap::SelectedTest);

        press(linkPoint(QStringLiteral("##misure0")));
        QCOMPARE(selected.count(), 1);
        // The signal carries the element as it stood in the page, not the link number.
        QCOMPARE(selected.at(0).at(0).toString(), QStringLiteral("<k1>MIS 1</k1>"));

        press(linkPoint(QStringLiteral("##misure7")));
        // A number outside the list brings up a box, answered by the timer, and nothing else: the
        // count of signals stays 1 and no history entry is added.
        QCOMPARE(m_asked, QStringList{QStringLiteral("Link Misure:errore nella gestione link misure")});
        QCOMPARE(selected.count(), 1);
        QCOMPARE(b->historyIndex(), 1);

        // The link is found by its full target, but the page is opened without the query.
        press(linkPoint(QStringLiteral("next.htm?y=2")));
        QCOMPARE(b->shownName(), path(QStringLiteral("next.htm.html")));
        QCOMPARE(b->historyIndex(), 2);
    }

    // ---- keys -----------------------------------------------------------

    void rightWalksAnchorsThenPages()
    {
        writeStepPages();
        TTextBrowserMap* b = browser();
        QVERIFY(b->setSource(path(QStringLiteral("index0.htm")), 3));
        QCOMPARE(b->anchorCount(), 3);
        // Below any scroll value, so the first anchor passes even if it lies at the very top; each
        // later one must be lower than the one before.
        int previous = -1;
        for (int a = 0; a < 3; ++a) {
            QTest::keyClick(b, Qt::Key_Right);
            QCOMPARE(b->anchorIndex(), a);
            QVERIFY(b->verticalScrollBar()->value() > previous);
            previous = b->verticalScrollBar()->value();
        }
        // The anchors are used up, so the same key now opens the next page and adds it to the
        // history.
        QTest::keyClick(b, Qt::Key_Right);
        QCOMPARE(b->shownName(), path(QStringLiteral("index1.htm.html")));
        QCOMPARE(b->historyIndex(), 2);
        QTest::keyClick(b, Qt::Key_Right);
        QTest::keyClick(b, Qt::Key_Right);   // no index3.htm: back to the first page
        QCOMPARE(b->shownName(), path(QStringLiteral("index0.htm.html")));
        // The page was opened afresh and no anchor has been visited, so going back wraps to the
        // last of the three.
        QTest::keyClick(b, Qt::Key_Left);    // before any anchor: the last one
        QCOMPARE(b->anchorIndex(), 2);
        QVERIFY(b->verticalScrollBar()->value() > 0);
        // The arrow keys are used up by the browser and not handed to the parent, unlike Return,
        // Enter and Escape.
        QVERIFY(m_parent->keys.isEmpty());
    }

    void leftOpensThePreviousPage()
    {
        writeStepPages();
        TTextBrowserMap* b = browser();
        // This page has no anchors to walk through, so the first press already changes the page.
        QVERIFY(b->setSource(path(QStringLiteral("index2.htm")), 3));
        QTest::keyClick(b, Qt::Key_Left);
        QCOMPARE(b->shownName(), path(QStringLiteral("index1.htm.html")));
    }

    void typedStepNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("shown");
        // The file opened is one above the number typed: 1 opens index2.htm.
        QTest::newRow("existing page") << "1" << true << "index2.htm.html";
        // There is no page for 4, and the browser falls back to index0.htm.
        QTest::newRow("missing page") << "4" << true << "index0.htm.html";
        QTest::newRow("cancelled") << "0" << false << "index1.htm.html";
    }

    void typedStepNumber()
    {
        QFETCH(QString, typed);
        QFETCH(bool, confirm);
        QFETCH(QString, shown);
        writeStepPages();
        TTextBrowserMap* b = browser();
        QVERIFY(b->setSource(path(QStringLiteral("index1.htm")), 3));
        // Both answers must be set before the key is sent, because the key press returns only
        // after the timer has answered the dialog.
        m_typed = typed;
        m_confirm = confirm;
        QTest::keyClick(b, Qt::Key_4);
        // The digit struck opens the prompt and is already in its field.
        QCOMPARE(m_asked, QStringList{QStringLiteral("inputData:4")});
        QCOMPARE(b->shownName(), path(shown));
    }

    // The page's form destroyed while its box waits (the step prompt of a
    // digit key, the box of a measurement link it cannot follow) takes the
    // page and the box along: nothing of the page is touched after it and
    // the box is not deleted twice. Answered by keys, the prompt opens the
    // step and the box leaves the page as it was.
    void pageDestroyedWhileABoxWaits_data()
    {
        QTest::addColumn<bool>("link");
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("step prompt") << false << true;
        QTest::newRow("step prompt answered") << false << false;
        QTest::newRow("link box") << true << true;
        QTest::newRow("link box answered") << true << false;
    }
    void pageDestroyedWhileABoxWaits()
    {
        QFETCH(bool, link);
        QFETCH(bool, destroyed);
        // This test answers its boxes through BoxKeys. Left running, the timer could close a box
        // first.
        m_answer.stop();
        writeStepPages();
        write(QStringLiteral("index1.htm"), "<p>uno <a href=##misure7>bad</a></p>\n");
        // Becomes null when the browser is deleted, which is how the test learns of it without
        // touching the object.
        const QPointer<TTextBrowserMap> b = browser();
        QVERIFY(b->setSource(path(QStringLiteral("index1.htm")), 3));
        m_parent->activateWindow();
        b->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(m_parent.get()));
        boxkeys::BoxKeys boxes;
        boxes.answers = {{QStringLiteral("1")}};
        if (destroyed) {
            boxes.destroyAt = 0;
            // Runs while the box is waiting, so the parent, the page and the box are deleted with
            // the browser's own event handler still on the stack.
            boxes.destroy = [this] { m_parent.reset(); };
        }
        // A press without its release: a full click would go on to send the release to a viewport
        // that may already be deleted.
        if (link)
            QTest::mousePress(b->viewport(), Qt::LeftButton, {}, linkPoint(QStringLiteral("##misure7")));
        else
            keypad::strike(Qt::Key_4, b);   // the page may be gone when the press returns
        QCOMPARE(boxes.asked.size(), 1);
        if (destroyed) {
            QVERIFY(!b);
            QVERIFY(!boxes.waiting);
            // The QPointer has cleared itself, this raw pointer has not.
            m_browser = nullptr;
            return;
        }
        QVERIFY(b);
        if (link) {
            // Completes the click begun above, now that the page is known to exist.
            QTest::mouseRelease(b->viewport(), Qt::LeftButton, {}, linkPoint(QStringLiteral("##misure7")));
            QCOMPARE(b->shownName(), path(QStringLiteral("index1.htm.html")));
        } else {
            QCOMPARE(boxes.asked.first(), QStringLiteral("inputData: STEP"));
            QCOMPARE(b->shownName(), path(QStringLiteral("index2.htm.html")));
        }
    }

    void returnShiftsAndPassesOn()
    {
        QByteArray wide = "<table width=\"1200\"><tr><td>" + QByteArray(50, 'w') + "</td></tr></table>\n";
        write(QStringLiteral("w.htm"), wide);
        TTextBrowserMap* b = browser();
        // Together with the table 1200 wide this makes the content wider than the 420 pixel
        // viewport, so the horizontal bar has a range to move in.
        b->setLineWrapMode(QTextEdit::NoWrap);
        QVERIFY(b->setSource(path(QStringLiteral("w.htm")), 3));
        // Return and Enter work one toggle: the first press moves the view 100 to the right, the
        // next one back to 0, whichever of the two keys it is.
        QTest::keyClick(b, Qt::Key_Return);
        QVERIFY(b->shiftedRight());
        QCOMPARE(b->horizontalScrollBar()->value(), 100);
        QTest::keyClick(b, Qt::Key_Enter);
        QVERIFY(!b->shiftedRight());
        QCOMPARE(b->horizontalScrollBar()->value(), 0);
        QTest::keyClick(b, Qt::Key_Escape);
        // The shift does not use up the key: both presses reach the parent too, in order, as does
        // Escape.
        QCOMPARE(m_parent->keys, (QList<int>{Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}));
    }

    // ---- history --------------------------------------------------------

    void backwardAndForward()
    {
        for (const char* name : {"a.htm", "b.htm", "c.htm"})
            write(QLatin1String(name), QByteArray("<p>") + name + "</p>\n");
        TTextBrowserMap* b = browser();
        // The spies collect every emission. takeLast reads the latest state and removes only that
        // entry, so earlier ones can still be in the list.
        QSignalSpy back(b, &QTextBrowser::backwardAvailable);
        QSignalSpy fwd(b, &QTextBrowser::forwardAvailable);
        QVERIFY(b->setSource(path(QStringLiteral("a.htm")), 3));
        QCOMPARE(back.takeLast().at(0).toBool(), false);
        QCOMPARE(fwd.takeLast().at(0).toBool(), false);
        // Nothing earlier: nothing happens.
        b->backward();
        QCOMPARE(b->historyIndex(), 1);
        QVERIFY(b->setSource(path(QStringLiteral("b.htm")), 0));
        QVERIFY(b->setSource(path(QStringLiteral("c.htm")), 0));
        QCOMPARE(back.takeLast().at(0).toBool(), true);

        b->backward();
        QCOMPARE(b->shownName(), path(QStringLiteral("b.htm.html")));
        // Going from the third page to the second leaves an earlier page, so the state need not be
        // announced again; if anything is in the list, its last entry must say true.
        QVERIFY(back.isEmpty() || back.last().at(0).toBool());
        b->backward();
        QCOMPARE(b->shownName(), path(QStringLiteral("a.htm.html")));
        QCOMPARE(back.takeLast().at(0).toBool(), false);
        QCOMPARE(fwd.takeLast().at(0).toBool(), true);

        b->forward();
        // On the second page again, with the third still ahead.
        QCOMPARE(fwd.takeLast().at(0).toBool(), true);
        b->forward();
        QCOMPARE(b->shownName(), path(QStringLiteral("c.htm.html")));
        QCOMPARE(fwd.takeLast().at(0).toBool(), false);
        b->forward();   // nothing newer
        // One past the entry of c.htm, and unchanged by the press with nothing newer to go to.
        QCOMPARE(b->historyIndex(), 3);
    }

    void homeWithAnchorAndTheRing()
    {
        writeStepPages();
        TTextBrowserMap* b = browser();
        // The anchor scrolls the home page but is not part of its history entry.
        QVERIFY(b->setSource(path(QStringLiteral("index0.htm#2")), 3));
        QVERIFY(b->verticalScrollBar()->value() > 0);
        QCOMPARE(b->historyPage(0), path(QStringLiteral("index0.htm")));
        // The home page is entry 0 and the first nine links fill 1 to 9. The tenth wraps round to
        // 0 and, as 10 % 2 + 1 is 1, leaves index1.htm there with the next place at 1.
        for (int i = 1; i <= 10; ++i)
            QVERIFY(b->setSource(path(QStringLiteral("index%1.htm").arg(i % 2 + 1)), 0));
        // The tenth followed link is written over the home entry.
        QCOMPARE(b->historyIndex(), 1);
        QCOMPARE(b->historyLast(), 0);
        QCOMPARE(b->historyPage(0), path(QStringLiteral("index1.htm")));
    }

    // ---- pages that cannot be shown ------------------------------------

    void pagesThatCannotBeShown()
    {
        write(QStringLiteral("ok.htm"), "<p>ok</p>\n");
        TTextBrowserMap* b = browser();
        QVERIFY(b->setSource(path(QStringLiteral("ok.htm")), 3));
        // Kept to show that a page that fails to open leaves the one on view, and its history
        // index, as they were.
        const QString text = b->toPlainText();

        // Also a demand: QtTest fails the test if the announced message does not come.
        QTest::ignoreMessage(QtDebugMsg, "TTextBrowserMap: parsing html failed!");
        QVERIFY(!b->setSource(path(QStringLiteral("missing.htm")), 0));
        QCOMPARE(b->toPlainText(), text);
        QCOMPARE(b->historyIndex(), 1);
        QVERIFY(!b->setSource(QString(), 3));

        // A read-only page is shown.
        write(QStringLiteral("ro.htm"), "<p>read only</p>\n");
        // Takes away the write permission on the page itself; its folder stays writable.
        QVERIFY(QFile::setPermissions(path(QStringLiteral("ro.htm")), QFile::ReadOwner));
        QVERIFY(b->setSource(path(QStringLiteral("ro.htm")), 0));
        QCOMPARE(b->toPlainText().trimmed(), QStringLiteral("read only"));

        // A mixed-case name is shown under its own name and leaves no
        // converted file behind.
        write(QStringLiteral("Mixed.HTM"), "<p>mixed</p>\n");
        QVERIFY(b->setSource(path(QStringLiteral("Mixed.HTM")), 0));
        QCOMPARE(b->toPlainText().trimmed(), QStringLiteral("mixed"));
        QVERIFY(!QFile::exists(path(QStringLiteral("Mixed.HTM.html"))));

        // A side file's name taken by something the browser did not make (a
        // technician's file, a folder) is left as it is, for either pass:
        // the page is converted in memory and shown all the same, and the
        // browser going removes only the side files it made.
        for (const char* taken : {"taken.htm.html1", "taken.htm.html"}) {
            write(QStringLiteral("taken.htm"), "<p>taken</p>\n");
            write(QLatin1String(taken), "a technician's notes");
            QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.htm.html1")));
            write(QStringLiteral("folder.htm"), "<p>folder</p>\n");
            // Covers a single message, so it is announced anew before each of the two pages.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is not the browser's")));
            QVERIFY(b->setSource(path(QStringLiteral("taken.htm")), 0));
            QCOMPARE(b->toPlainText().trimmed(), QStringLiteral("taken"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is not the browser's")));
            QVERIFY(b->setSource(path(QStringLiteral("folder.htm")), 0));
            QCOMPARE(b->toPlainText().trimmed(), QStringLiteral("folder"));
            // Called directly, so that the same browser can be used for the second turn.
            b->removeSideFiles();
            QCOMPARE(fileBytes(path(QLatin1String(taken))), QByteArray("a technician's notes"));
            QVERIFY(QFileInfo(path(QStringLiteral("folder.htm.html1"))).isDir());
            QVERIFY(!QFile::exists(path(QStringLiteral("folder.htm.html"))));
            // The side file of the pass whose name was free: for "taken.htm.html1" it is
            // "taken.htm.html". The browser made that one, so it must be gone.
            const QString other = QString::fromLatin1(taken).endsWith(QLatin1String("1"))
                                      ? QStringLiteral("taken.htm.html")
                                      : QStringLiteral("taken.htm.html1");
            QVERIFY(!QFile::exists(path(other)));
            // Clears the names for the next turn, where creating the folder again would fail if it
            // were still there.
            QVERIFY(QFile::remove(path(QLatin1String(taken))));
            QVERIFY(QDir(m_dir->path()).rmdir(QStringLiteral("folder.htm.html1")));
        }
    }

    // ---- the demo scheme page --------------------------------------------

    void demoSchemePage()
    {
        // Builds the demo's pages from the source tree into the temporary folder; the rest of the
        // test depends on its result.
        QCOMPARE(packer::runCommand("techdata", {testsupport::sourcePath("demo"), m_dir->path()}), 0);
        const QString folder = m_dir->path() + QLatin1Char('/') + strSubDirFiles + QStringLiteral("plugins/info/ita/infotecn/schemi");
        const QString page = folder + QStringLiteral("/index.htm");
        TTextBrowserMap* b = browser();
        m_parent->resize(800, 600);
        b->setGeometry(0, 0, 800, 600);
        QVERIFY(b->setSource(page, 3));
        QCOMPARE(b->mapName(), QStringLiteral("schema"));
        QCOMPARE(b->measureCount(), 1);
        QVERIFY(m_parent->grab().save(testsupport::screenshotPath(QStringLiteral("textbrowsermap-scheme"))));

        // The control unit's area leads to the step pages.
        const QPoint corner = pictureCorner();
        // Offset from the picture's corner, valid because the page has just been opened and is not
        // scrolled.
        press(corner + QPoint(180, 50));
        QCOMPARE(b->shownName(), folder + QStringLiteral("/index0.htm.html"));
        b->backward();
        QCOMPARE(b->shownName(), page + QStringLiteral(".html"));

        // What the widget made of the converted page against a real browser's
        // reading of the same file.
        QVERIFY(b->parserInit(page));
        const QString converted = page + QStringLiteral(".html");
        const QString shot = testsupport::screenshotPath(QStringLiteral("textbrowsermap-scheme-chromium"));
        QByteArray dom;
        QString error;
        // Comes after the checks on the widget, so these have run even where no browser can be
        // started.
        if (const QString why = testsupport::browserSkipReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY2(testsupport::chromiumDumpDomAndScreenshot(converted, &dom, shot, &error), qPrintable(error));
        const QString html = QString::fromUtf8(dom);
        auto count = [&](const char* pattern) {
            return int(html.count(QRegularExpression(QLatin1String(pattern), QRegularExpression::CaseInsensitiveOption)));
        };
        QTextDocument* doc = b->document();
        int tables = 0, cells = 0, images = 0;
        QStringList links;
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (f.isImageFormat())
                    ++images;
                // A link can be spread over several fragments, so each target is taken once, in
                // the order of first appearance; the other browser's list is built the same way.
                if (f.isAnchor() && !f.anchorHref().isEmpty() && !links.contains(f.anchorHref()))
                    links << f.anchorHref();
            }
        }
        // Looks at the direct children of the root frame only; a table inside a cell would not be
        // counted here.
        for (QTextFrame* frame : doc->rootFrame()->childFrames()) {
            if (auto* table = qobject_cast<QTextTable*>(frame)) {
                ++tables;
                // Counts grid places, which equals the number of cell tags only while no cell
                // spans several columns or rows and no row is short, as the comparison below
                // requires of the demo page.
                cells += table->rows() * table->columns();
            }
        }
        QCOMPARE(tables, count("<table"));
        QCOMPARE(cells, count("<td"));
        QCOMPARE(images, count("<img"));
        QStringList domLinks;
        // The dumped DOM is written out anew with quoted attributes, so links that stand unquoted
        // in the converted file, such as the measurement links, match as well.
        static const QRegularExpression href(QStringLiteral("<a href=\"([^\"]*)\""));
        for (auto it = href.globalMatch(html); it.hasNext();) {
            const QString h = it.next().captured(1);
            if (!domLinks.contains(h))
                domLinks << h;
        }
        // Compares the order of the links as well as their targets.
        QCOMPARE(links, domLinks);
        QVERIFY(!QImage(shot).isNull());
    }
};

QTEST_MAIN(TestTextBrowserMap)
#include "tst_textbrowsermap.moc"
