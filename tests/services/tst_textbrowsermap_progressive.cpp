// Long pages shown progressively: the document made piece by piece equals
// the one the whole page gives in one import, whatever the page is made of
// (a long table comes in as tables of a piece each: the same as the page
// with the table ended and started again at those rows);
// the page browser shows a first screen before the rest, finds anchors that
// come later, and drops the rest of a page when another one is shown, or
// when its screen was left; a limit ends a longer page with a note, and a
// page over the browser's bound is not shown.

#include "services/tprogressivepage.h"
#include "services/ttextbrowsermap.h"
#include "tests/support/testsupport.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QtTest>

#include <ctime>
#include <functional>

namespace {

QString formatText(const QTextFormat& format)
{
    QString text;
    const QMap<int, QVariant> properties = format.properties();
    for (auto it = properties.begin(); it != properties.end(); ++it)
        text += QString::number(it.key()) + QLatin1Char('=') + it.value().toString() + QLatin1Char(';');
    return text;
}

// Every block, fragment and frame with its formats: two documents that
// print alike are built alike (toHtml() leaves out empty blocks).
QString structure(const QTextDocument& doc)
{
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        out += QStringLiteral("B %1 %2 [%3] [%4]\n")
                   .arg(b.position())
                   .arg(b.length())
                   .arg(formatText(b.blockFormat()), formatText(b.charFormat()));
        for (auto it = b.begin(); !it.atEnd(); ++it)
            out += QStringLiteral("  F '%1' [%2]\n").arg(it.fragment().text(), formatText(it.fragment().charFormat()));
    }
    std::function<void(QTextFrame*)> frames = [&](QTextFrame* f) {
        out += QStringLiteral("Frame %1-%2 [%3]\n").arg(f->firstPosition()).arg(f->lastPosition()).arg(formatText(f->format()));
        for (QTextFrame* child : f->childFrames())
            frames(child);
    };
    frames(doc.rootFrame());
    return out;
}

// A page of `count` sections, each made by `section(i)`.
// The page as one import makes it, in the view's font: what the pieces must
// add up to.
void importWhole(QTextDocument* whole, const QTextEdit& view, const QString& page)
{
    whole->setDefaultFont(view.document()->defaultFont());
    whole->setHtml(page);
}

QString longPage(const QString& head, int count, const std::function<QString(int)>& section)
{
    QString page = head;
    for (int i = 0; i < count; ++i)
        page += section(i);
    return page + QStringLiteral("</body></html>\n");
}

const char* const kHead = "<html><head><title>T</title><style>td { color: #102030; } p.x { font-size: 14pt; }</style>"
                          "</head><body bgcolor=\"#f0f0f0\">\n";

QString sectionOfTable(int i)
{
    return QStringLiteral("<table border=\"1\" width=\"100%\"><tr><td bgcolor=\"#ff0000\"><a name=\"%1\"></a>cell %1"
                          "</td><td><span class=\"pippo\">second</span></td></tr>\n<tr><td colspan=\"2\">row two "
                          "<img src=\"none.png\" width=\"10\" height=\"5\"></td></tr></table>\n")
        .arg(i);
}

// About `chars` characters of text: words of letters, character references,
// inline styles and line breaks, all of which a cut inside the text must
// keep as the whole page has them.
QString longText(int seed, int chars)
{
    QString text;
    for (int w = 0; text.size() < chars; ++w) {
        const QString word = QString(1 + (seed + w * 7) % 40, QChar(u'a' + (w + seed) % 26));
        switch (w % 9) {
        case 3:
            text += QStringLiteral("<b>") + word + QStringLiteral(" bold</b> ");
            break;
        case 5:
            text += word + QStringLiteral("&amp;&#233;t&eacute;") + word + QLatin1Char(' ');
            break;
        case 7:
            text += QStringLiteral("<span class=\"pippo\">") + word + QStringLiteral("</span><br>");
            break;
        default:
            text += word + QStringLiteral("\n");
        }
    }
    return text;
}

// A paragraph of a heading and some tens of thousands of characters, as a
// bulletin writes its paragraphs.
QString longParagraph(int i)
{
    return QStringLiteral("<h2><p>Title %1 ").arg(i) + longText(i, 30000 + 17000 * i) + QStringLiteral("</p></h2>\n");
}

// The page with each of its long tables ended and started again, under its
// own start tag, at the rows given.
QString splitTables(const QString& page, const QList<int>& rows)
{
    QString split = page;
    const QList<TProgressivePage::Cut> cuts = TProgressivePage::cuts(page, nullptr);
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        const auto cut = std::find_if(cuts.begin(), cuts.end(),
                                      [&](const TProgressivePage::Cut& c) { return c.position == rows.at(i); });
        if (cut == cuts.end() || !cut->isRow())
            return QString();
        split.insert(cut->position,
                     QStringLiteral("</table>") + page.mid(cut->tableTag, cut->tableTagEnd - cut->tableTag));
    }
    return split;
}

} // namespace

class TestProgressivePage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    TTextBrowserMap* m_browser = nullptr;

    QString path(const QString& name) const { return m_dir.filePath(name); }
    void write(const QString& name, const QString& text)
    {
        QVERIFY(testsupport::writeFile(path(name), text.toLatin1()));
    }

private slots:
    void init()
    {
        m_browser = new TTextBrowserMap(nullptr, "browser");
        m_browser->resize(320, 240);
        m_browser->show();
    }

    void cleanup()
    {
        delete m_browser;
        m_browser = nullptr;
    }

    void piecesMakeTheWholePage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("split");
        const QString head = QString::fromLatin1(kHead);
        QTest::newRow("tables") << longPage(head, 300, sectionOfTable) << false;
        QTest::newRow("paragraphs and headings") << longPage(head, 600, [](int i) {
            return QStringLiteral("<h2><p>Title %1</p></h2>\n<p class=\"x\">text <b>bold</b> <a name=\"a%1\">here</a></p>"
                                  "\ntext at the top level %1\n")
                .arg(i);
        }) << false;
        QTest::newRow("mixed blocks") << longPage(head, 250, [](int i) {
            return QStringLiteral("<p>before %1</p>%2<hr><div>a division</div><ul><li>one<li>two</ul>"
                                  "<h3>heading</h3><table><tr><td>nested <table><tr><td>in</td></tr></table></td></tr>"
                                  "</table><!-- a <p> in a comment -->\n")
                .arg(i)
                .arg(sectionOfTable(i));
        }) << false;
        QTest::newRow("unclosed paragraphs and cells") << longPage(head, 300, [](int i) {
            return QStringLiteral("<p>open paragraph %1\n<p>another<table><tr><td>cell<td>cell<tr><td>row</table>\n")
                .arg(i);
        }) << false;
        QTest::newRow("no body tag") << QStringLiteral("<html>") + longPage(QString(), 300, sectionOfTable) << false;
        QTest::newRow("one long table") << QStringLiteral("<table>")
                + longPage(QString(), 2000, [](int i) { return QStringLiteral("<tr><td>%1</td></tr>\n").arg(i); })
                + QStringLiteral("</table>") << true;
        // Long tables, cut between their rows or, where their rows are not
        // plain, not at all.
        const auto table = [&head](const QString& start, int rows, const std::function<QString(int)>& row,
                                   const QString& end) {
            QString page = head + QStringLiteral("<p>before</p>\n") + start;
            for (int i = 0; i < rows; ++i)
                page += row(i);
            return page + end;
        };
        const auto richRow = [](int i) {
            return QStringLiteral("<tr><td bgcolor=\"#eeeeee\" valign=\"top\"><a name=\"r%1\"></a>cell %1</td>"
                                  "<td align=\"right\"><b>bold</b> text<br>line <img src=\"none.png\" width=\"10\" "
                                  "height=\"5\"><span class=\"pippo\">k</span></td><td><p>one</p><p class=\"x\">two"
                                  "</p></td></tr>\n")
                .arg(i);
        };
        QTest::newRow("long table of rich rows") << table(QStringLiteral("<table border=\"1\" cellpadding=\"3\">\n"), 3000,
                                                          richRow, QStringLiteral("</table>\n<p>after</p></body></html>")) << true;
        QTest::newRow("long table ending the page")
            << table(QStringLiteral("<table width=\"100%\">"), 4000,
                     [](int i) { return QStringLiteral("<tr><td>%1</td><td>b</td></tr>").arg(i); },
                     QStringLiteral("</table>\n<!-- end -->\n</body>\n</html>\n")) << true;
        QTest::newRow("long tables of unclosed cells in row groups")
            << table(QStringLiteral("<table border=\"1\"><thead><tr><th>h<th>h</thead><tbody>"), 3000,
                     [](int i) { return QStringLiteral("<tr><td>a %1<td><i>b</i>\n").arg(i); },
                     QStringLiteral("</tbody></table><table><tr><td>x<td>y") + QStringLiteral("<tr><td>next<td>table").repeated(2000)
                         + QStringLiteral("</table><h2>end</h2>")) << true;
        QTest::newRow("long table of nested tables")
            << table(QStringLiteral("<table cellspacing=\"4\">"), 1500,
                     [](int i) {
                         return QStringLiteral("<tr><td><table border=\"1\"><tr><td>in %1</td><td colspan=\"2\">x</td>"
                                               "</tr></table>after</td><td>%1</td></tr>\n")
                             .arg(i);
                     },
                     QStringLiteral("</table><p>after</p>")) << true;
        QTest::newRow("long table with spans") << table(QStringLiteral("<table border=\"1\">"), 3000, [](int i) {
            return i % 100 == 99 ? QStringLiteral("<tr><td colspan=\"2\">wide</td></tr>\n")
                                 : QStringLiteral("<tr><td>%1</td><td>b</td></tr>\n").arg(i);
        }, QStringLiteral("</table><p>after</p>")) << false;
        QTest::newRow("long table of uneven rows") << table(QStringLiteral("<table border=\"1\">"), 3000, [](int i) {
            return i == 2500 ? QStringLiteral("<tr><td>1</td><td>2</td><td>3</td></tr>\n")
                             : QStringLiteral("<tr><td>%1</td><td>b</td></tr>\n").arg(i);
        }, QStringLiteral("</table><p>after</p>")) << false;
        QTest::newRow("long table with text after it") << table(QStringLiteral("<table>"), 3000, [](int i) {
            return QStringLiteral("<tr><td>%1</td></tr>\n").arg(i);
        }, QStringLiteral("</table> tail text<p>after</p>")) << false;
        // Blocks longer than a piece, cut inside their text.
        QTest::newRow("long paragraphs") << longPage(head, 6, longParagraph) << false;
        QTest::newRow("long paragraphs in parts of odd sizes") << longPage(head, 3, [](int i) {
            return QStringLiteral("<p align=\"center\">") + longText(i, 50000) + QStringLiteral("<br>end</p>\n")
                + QStringLiteral("<div><p>deep ") + longText(i + 1, 40000) + QStringLiteral("</p></div>\n");
        }) << false;
        // Pieces that end before blocks of every kind, after white space that
        // the page's import drops or keeps (it keeps two characters of it).
        QTest::newRow("blocks of every kind") << longPage(head, 40, [](int i) {
            const QString text = longText(i, 3000 + 1500 * (i % 7)) + QStringLiteral("<br>end");
            static const char* const kinds[][2] = {
                {"<p>", "</p>"}, {"<div>", "</div>"}, {"<h3>", "</h3>"},
                {"<ul><li>", "</li></ul>"}, {"<table><tr><td>", "</td></tr></table>"},
                {"<blockquote>", "</blockquote>"}, {"<center>", "</center>"}, {"<pre>", "</pre>"},
                {"<p align=\"right\">", "</p>\n tail at the top level"}, {"<dl><dd>", "</dd></dl>"},
            };
            const auto& kind = kinds[i % 10];
            const QString gap = i % 3 ? QStringLiteral("\n") : QStringLiteral(" \n\n");
            return QLatin1String(kind[0]) + text + QLatin1String(kind[1]) + gap;
        }) << false;
        QTest::newRow("long table with a cell width") << table(QStringLiteral("<table>"), 3000, [](int i) {
            return i == 2000 ? QStringLiteral("<tr><td width=\"80%\">w</td></tr>\n")
                             : QStringLiteral("<tr><td>%1</td></tr>\n").arg(i);
        }, QStringLiteral("</table>")) << false;
    }

    // The document made piece by piece is the one-shot import's, block for
    // block and format for format, whether the page is handed over whole or
    // in parts of odd sizes; a long table's as it was split.
    void piecesMakeTheWholePage()
    {
        QFETCH(QString, page);
        QFETCH(bool, split);
        const QString css = QStringLiteral("td { font-size: 10pt; } span.pippo { font-style: italic; } a { color: blue; }");
        QTextDocument whole;
        whole.setDefaultStyleSheet(css);
        for (const bool inParts : {false, true}) {
            QTextBrowser view;
            view.document()->setDefaultStyleSheet(css);
            whole.setDefaultFont(view.document()->defaultFont());
            TProgressivePage progress(&view);
            QSignalSpy complete(&progress, &TProgressivePage::pageComplete);
            if (inParts) {
                int given = 777;
                progress.show(page.left(given), [&page, &given]() {
                    const QString part = page.mid(given, 1001);
                    given += int(part.size());
                    return part;
                });
            } else {
                progress.show(page);
            }
            const int firstBlocks = view.document()->blockCount();
            progress.complete();
            QCOMPARE(complete.count(), 1);
            QCOMPARE(!progress.tableSplits().isEmpty(), split);
            whole.setHtml(splitTables(page, progress.tableSplits()));
            QVERIFY(firstBlocks <= whole.blockCount());
            QCOMPARE(view.document()->toHtml(), whole.toHtml());
            QCOMPARE(structure(*view.document()), structure(whole));
        }
    }

    // Pieces are sized by what the turns before cost: where each picture
    // laid out costs some milliseconds of CPU time, the pieces after the
    // first shrink to what fits in a turn, and the page still comes in whole.
    void costlyPiecesShrink()
    {
        class CostlyPictures : public QTextBrowser
        {
        public:
            QVariant loadResource(int type, const QUrl& name) override
            {
                if (type != QTextDocument::ImageResource)
                    return QTextBrowser::loadResource(type, name);
                const auto cpu = [] {
                    timespec t{};
                    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
                    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
                };
                const double until = cpu() + 0.003;
                while (cpu() < until) {
                }
                QImage picture(8, 8, QImage::Format_RGB32);
                picture.fill(Qt::darkGreen);
                return picture;
            }
        };
        const QString page = longPage(QString::fromLatin1(kHead), 600, [](int i) {
            return QStringLiteral("<p>Paragraph %1 with a picture of its own <img src=\"pic%1.png\"> and some words "
                                  "after it, enough to make a line or two of text in a narrow view.</p>")
                .arg(i);
        });
        CostlyPictures view;
        view.resize(320, 240);
        view.show();
        TProgressivePage progress(&view);
        QSignalSpy complete(&progress, &TProgressivePage::pageComplete);
        progress.show(page);
        QList<int> added;
        connect(view.document(), &QTextDocument::contentsChange, &view, [&](int, int, int chars) { added << chars; });
        QVERIFY(complete.wait(120000));
        QVERIFY2(added.size() > 4, qPrintable(QString::number(added.size())));
        // The first piece after the first screen is a whole one; those after
        // it are sized by its cost.
        int largestLater = 0;
        for (int i = 1; i < added.size(); ++i)
            largestLater = qMax(largestLater, added.at(i));
        QVERIFY2(largestLater < TProgressivePage::kPieceChars / 2, qPrintable(QString::number(largestLater)));
        QTextDocument whole;
        importWhole(&whole, view, page);
        QCOMPARE(view.document()->toPlainText(), whole.toPlainText());
    }

    // A page of paragraphs each longer than a piece: no turn appends more
    // than about a piece, and the text shown at the end is the whole page's.
    void longParagraphsComeInPieces()
    {
        const QString page = longPage(QString::fromLatin1(kHead), 4, [](int i) {
            return QStringLiteral("<p>") + longText(i, 200000) + QStringLiteral("</p>\n") + longParagraph(i);
        });
        QTextBrowser view;
        view.resize(320, 240);
        view.show();
        TProgressivePage progress(&view);
        QSignalSpy complete(&progress, &TProgressivePage::pageComplete);
        progress.show(page);
        int largest = view.document()->characterCount();
        int pieces = 1;
        connect(view.document(), &QTextDocument::contentsChange, &view, [&](int, int, int added) {
            largest = qMax(largest, added);
            ++pieces;
        });
        QVERIFY(complete.wait(120000));
        QVERIFY(pieces > page.size() / (2 * TProgressivePage::kPieceChars));
        QVERIFY2(largest <= TProgressivePage::kPieceChars * 3 / 2, qPrintable(QString::number(largest)));
        QTextDocument whole;
        importWhole(&whole, view, page);
        QCOMPARE(view.toPlainText(), whole.toPlainText());
        QCOMPARE(structure(*view.document()), structure(whole));
    }

    // The library lays out again every block a change touches. A turn lays
    // out at most one long block: the piece that brings the rest of a long
    // block ends with it, and a piece that starts a block goes into an empty
    // block left for it, without touching the long block before.
    void aTurnLaysOutOneLongBlock()
    {
        const QString page = longPage(QString::fromLatin1(kHead), 6, [](int i) {
            return QStringLiteral("<p>") + longText(i, 50000) + QStringLiteral("</p>\n");
        });
        QTextBrowser view;
        view.resize(320, 240);
        view.show();
        TProgressivePage progress(&view);
        QSignalSpy complete(&progress, &TProgressivePage::pageComplete);
        progress.show(page);
        int worst = 0;
        int turns = 0;
        connect(view.document(), &QTextDocument::contentsChange, &view, [&](int from, int, int added) {
            int longBlocks = 0;
            for (QTextBlock block = view.document()->findBlock(from); block.isValid() && block.position() <= from + added;
                 block = block.next()) {
                if (block.length() > TProgressivePage::kPieceChars / 4)
                    ++longBlocks;
            }
            worst = qMax(worst, longBlocks);
            ++turns;
        });
        QVERIFY(complete.wait(60000));
        QVERIFY(turns >= 6);
        QCOMPARE(worst, 1);
        QTextDocument whole;
        importWhole(&whole, view, page);
        QCOMPARE(view.document()->toHtml(), whole.toHtml());
    }

    // Text read in parts, split anywhere (inside a comment, a tag, a quoted
    // value, a style), gives the cuts of the whole text.
    void cutsOfTextInParts()
    {
        const QString page = QStringLiteral(
            "<html><head><style>p { color: red; }</style></head><body><p a=\"x>y\">a</p><!-- <p> -->"
            "<table><tr><td>c</td></tr></table><p>b</p><style>td { }</style><h2>h</h2><div>d</div>"
            "<table a='<tr>'><tr><td>1<td>2<tr><td>3<td>4</table><!-- x --> </body></html>");
        const QList<TProgressivePage::Cut> whole = TProgressivePage::cuts(page, nullptr);
        QCOMPARE(whole.size(), 6);   // none before the first block; one row
        QVERIFY(whole.last().isRow());
        for (int split = 1; split < page.size(); ++split) {
            TProgressivePage::Scanner scanner;
            QList<TProgressivePage::Cut> found;
            scanner.scan(page.left(split), &found);
            scanner.finish(page, &found);
            QCOMPARE(found.size(), whole.size());
            for (int i = 0; i < found.size(); ++i) {
                QCOMPARE(found.at(i).position, whole.at(i).position);
                QCOMPARE(found.at(i).rowsEnd, whole.at(i).rowsEnd);
            }
        }
    }

    // Cuts fall before top-level blocks only, never inside a table, an open
    // element, a comment or the head.
    void cutsFallBetweenTopLevelBlocks()
    {
        const QString page = QStringLiteral(
            "<html><head><title><p>t</p></title></head><body><p>a</p><table><tr><td><p>in</p></td></tr></table>"
            "<!-- <p> --><div><p>in</p></div><p>open<p>next<b><p>bold</b><h2>x</h2></body></html>");
        int body = -1;
        const QList<TProgressivePage::Cut> cuts = TProgressivePage::cuts(page, &body);
        QCOMPARE(body, int(page.indexOf(QLatin1String("<p>a"))));
        QStringList at;
        for (const auto& cut : cuts)
            at << page.mid(cut.position, 8) + (cut.table ? QStringLiteral(" table") : QString());
        // "<p>bold" is inside an open "<b>", "<h2>" inside the open "<p>next".
        QCOMPARE(at, QStringList({QStringLiteral("<table>< table"), QStringLiteral("<div><p>"),
                                  QStringLiteral("<p>open<"), QStringLiteral("<p>next<")}));
    }

    // A top-level table is cut before its rows but the first when its rows
    // are plain; the rows of a table inside it, or of one with anything
    // that depends on later rows or follows it on its line, are not.
    void rowCutsOnlyInPlainTables_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("rowCuts");
        QTest::newRow("plain") << QStringLiteral("<table><tr><td>a</td></tr><tr><td>b</td></tr><tr><td>c</td></tr></table>") << 2;
        QTest::newRow("unclosed cells") << QStringLiteral("<table><tr><td>a<td>b<tr><td>c<td>d</table>") << 1;
        QTest::newRow("head rows") << QStringLiteral("<table><thead><tr><td>h<tr><td>h</thead><tr><td>a<tr><td>b</table>") << 2;
        QTest::newRow("body rows") << QStringLiteral("<table><tbody><tr><td>a<tr><td>b</tbody><tbody><tr><td>c</table>") << 2;
        QTest::newRow("nested table")
            << QStringLiteral("<table><tr><td><table><tr><td>1<tr><td>2</table></td></tr><tr><td>b</td></tr></table>") << 1;
        QTest::newRow("row span") << QStringLiteral("<table><tr><td rowspan=2>a<tr><td>b</table>") << 0;
        QTest::newRow("column span") << QStringLiteral("<table><tr><td COLSPAN=2>a<tr><td>b<td>c</table>") << 0;
        QTest::newRow("uneven rows") << QStringLiteral("<table><tr><td>a<tr><td>b<td>c</table>") << 0;
        QTest::newRow("cell width") << QStringLiteral("<table><tr><td>a<tr><td width=9>b</table>") << 0;
        QTest::newRow("foot") << QStringLiteral("<table><tr><td>a<tr><td>b<tfoot><tr><td>c</table>") << 0;
        QTest::newRow("caption") << QStringLiteral("<table><caption>c</caption><tr><td>a<tr><td>b</table>") << 0;
        QTest::newRow("text after") << QStringLiteral("<table><tr><td>a<tr><td>b</table>text") << 0;
        QTest::newRow("inline after") << QStringLiteral("<table><tr><td>a<tr><td>b</table><b>x</b>") << 0;
        QTest::newRow("unclosed table") << QStringLiteral("<table><tr><td>a<tr><td>b") << 0;
        QTest::newRow("inside a division") << QStringLiteral("<div><table><tr><td>a<tr><td>b</table></div>") << 0;
    }

    void rowCutsOnlyInPlainTables()
    {
        QFETCH(QString, table);
        QFETCH(int, rowCuts);
        const QString page = QStringLiteral("<html><body><p>x</p>") + table + QStringLiteral("\n<p>y</p></body></html>");
        int rows = 0;
        for (const auto& cut : TProgressivePage::cuts(page, nullptr)) {
            if (!cut.isRow())
                continue;
            ++rows;
            QCOMPARE(page.mid(cut.position, 3), QStringLiteral("<tr"));
            QCOMPARE(page.mid(cut.tableTag, cut.tableTagEnd - cut.tableTag), QStringLiteral("<table>"));
            QCOMPARE(page.mid(cut.rowsEnd, 8), QStringLiteral("</table>"));
        }
        QCOMPARE(rows, rowCuts);
    }

    // A long page: a first screen at once, the rest on later turns of the
    // event loop, announced once complete.
    void firstScreenBeforeTheRest()
    {
        const QString page = longPage(QString::fromLatin1(kHead), 400, sectionOfTable);
        write(QStringLiteral("long.htm"), page);
        QSignalSpy complete(m_browser, &TTextBrowserMap::pageComplete);
        QVERIFY(m_browser->setSource(path(QStringLiteral("long.htm")), 3));
        QVERIFY(!m_browser->isPageComplete());
        QVERIFY(m_browser->toPlainText().contains(QStringLiteral("cell 0")));
        QVERIFY(!m_browser->toPlainText().contains(QStringLiteral("cell 399")));
        QVERIFY(complete.wait(60000));
        QVERIFY(m_browser->isPageComplete());
        QVERIFY(m_browser->toPlainText().contains(QStringLiteral("cell 399")));
        QCOMPARE(complete.count(), 1);
    }

    // Anchors past the first screen are found: in the page's name, by a "#"
    // link, and by Right on a step page's numbered anchors.
    void anchorsBeyondTheFirstScreen()
    {
        write(QStringLiteral("index0.htm"), longPage(QString::fromLatin1(kHead), 400, sectionOfTable));
        QVERIFY(m_browser->setSource(path(QStringLiteral("index0.htm#350")), 3));
        QVERIFY(m_browser->isPageComplete());
        QVERIFY(m_browser->verticalScrollBar()->value() > 0);

        QVERIFY(m_browser->setSource(path(QStringLiteral("index0.htm")), 3));
        QVERIFY(!m_browser->isPageComplete());
        QCOMPARE(m_browser->verticalScrollBar()->value(), 0);
        // The anchors ahead of the first screen are there without waiting.
        QTest::keyClick(m_browser, Qt::Key_Right);
        QCOMPARE(m_browser->anchorIndex(), 0);
        QVERIFY(!m_browser->isPageComplete());
        m_browser->scrollToAnchor(QString());
        for (int i = 1; i < 400; ++i)
            QTest::keyClick(m_browser, Qt::Key_Right);
        QCOMPARE(m_browser->anchorIndex(), 399);
        QVERIFY(m_browser->isPageComplete());
        QVERIFY(m_browser->verticalScrollBar()->value() > 0);
    }

    // Another page, or a cleared view, drops what was left of the one before.
    void newPageDuringTheAppend()
    {
        write(QStringLiteral("a.htm"), longPage(QString::fromLatin1(kHead), 400, sectionOfTable));
        write(QStringLiteral("b.htm"), QStringLiteral("<html><body><p>short page</p></body></html>"));
        QSignalSpy complete(m_browser, &TTextBrowserMap::pageComplete);
        QVERIFY(m_browser->setSource(path(QStringLiteral("a.htm")), 3));
        QVERIFY(!m_browser->isPageComplete());
        QCoreApplication::processEvents();
        QVERIFY(m_browser->setSource(path(QStringLiteral("b.htm")), 0));
        QVERIFY(m_browser->isPageComplete());
        QCOMPARE(complete.count(), 1);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(m_browser->toPlainText(), QStringLiteral("short page"));

        QVERIFY(m_browser->setSource(path(QStringLiteral("a.htm")), 0));
        QVERIFY(!m_browser->isPageComplete());
        m_browser->clear();
        QVERIFY(m_browser->isPageComplete());
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QVERIFY(m_browser->toPlainText().isEmpty());
    }

    // A limit cuts a longer page at its first cut at or after the limit and
    // ends it with the note; a page within it comes in whole. Either way the
    // page completes once, through the turns or at once.
    void limitEndsALongerPageWithItsNote_data()
    {
        QTest::addColumn<int>("sections");
        QTest::addColumn<bool>("byTurns");
        QTest::newRow("within, by turns") << 1500 << true;
        QTest::newRow("within, at once") << 1500 << false;
        QTest::newRow("over, by turns") << 3000 << true;
        QTest::newRow("over, at once") << 3000 << false;
    }

    void limitEndsALongerPageWithItsNote()
    {
        // Line by line, without the blank a piece's end leaves after its
        // last block.
        const auto lines = [](const QString& text) {
            QStringList out = text.split(QLatin1Char('\n'));
            for (QString& line : out)
                line = line.trimmed();
            return out;
        };
        QFETCH(int, sections);
        QFETCH(bool, byTurns);
        constexpr int limit = 64 * 1024;
        const QString page = longPage(QString::fromLatin1(kHead), sections, [](int i) {
            return QStringLiteral("<p>paragrafo %1 della pagina</p>\n").arg(i);
        });
        QTextBrowser view;
        view.resize(320, 240);
        view.show();
        TProgressivePage progress(&view);
        progress.setLimit(limit, QStringLiteral("<p><b>NOTA</b></p>"));
        QSignalSpy complete(&progress, &TProgressivePage::pageComplete);
        progress.show(page);
        if (byTurns)
            QTRY_VERIFY_WITH_TIMEOUT(progress.isComplete(), 60000);
        else
            progress.complete();
        QCOMPARE(complete.count(), 1);
        const QString text = lines(view.toPlainText()).join(QLatin1Char('\n'));
        QVERIFY(text.startsWith(QStringLiteral("paragrafo 0 della pagina")));
        const bool over = sections > 2000;
        QCOMPARE(page.size() > limit, over);
        QCOMPARE(progress.wasCut(), over);
        if (over) {
            QVERIFY(text.endsWith(QStringLiteral("\nNOTA")));
            // Whole paragraphs up to the cut, the first one past the limit not among them.
            const int shown = int(text.count(QStringLiteral("della pagina")));
            QVERIFY(shown < sections);
            QVERIFY(text.contains(QStringLiteral("paragrafo %1 della pagina\nNOTA").arg(shown - 1)));
            QVERIFY(page.indexOf(QStringLiteral("<p>paragrafo %1 ").arg(shown)) >= limit);
        } else {
            QTextDocument whole;
            importWhole(&whole, view, page);
            QCOMPARE(text, lines(whole.toPlainText()).join(QLatin1Char('\n')));
        }
    }

    // A page no longer wanted (its screen left) takes no later piece: the
    // rest is dropped at the next turn and nothing changes afterwards.
    void pageNoLongerWantedStops()
    {
        const QString page = longPage(QString::fromLatin1(kHead), 400, sectionOfTable);
        QTextBrowser view;
        view.resize(320, 240);
        view.show();
        TProgressivePage progress(&view);
        bool wanted = true;
        progress.setWanted([&wanted] { return wanted; });
        progress.show(page);
        QVERIFY(!progress.isComplete());
        wanted = false;
        const QString shown = view.toHtml();
        QTRY_VERIFY_WITH_TIMEOUT(progress.isComplete(), 60000);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(view.toHtml(), shown);
    }

    // A page over the bound is not converted nor shown: a page in the
    // screen's language says which and why, the history stays as it was,
    // and nothing of the page before stays usable. A page at the bound shows.
    void pageOverTheBoundShowsWhy()
    {
        write(QStringLiteral("home.htm"), QStringLiteral("<html><body><p>home</p></body></html>"));
        QByteArray big = "<html><body>\n";
        while (big.size() < TTextBrowserMap::kMaxPageBytes)
            big += "<p>riga della pagina lunga</p>\n";
        big.truncate(int(TTextBrowserMap::kMaxPageBytes) - 15);
        big += "</body></html>\n";
        QCOMPARE(qint64(big.size()), TTextBrowserMap::kMaxPageBytes);
        QVERIFY(testsupport::writeFile(path(QStringLiteral("atbound.htm")), big));
        QVERIFY(testsupport::writeFile(path(QStringLiteral("over.htm")), big + "\n"));

        QVERIFY(m_browser->setSource(path(QStringLiteral("home.htm")), 3));
        QVERIFY(!m_browser->setSource(path(QStringLiteral("over.htm")), 0));
        QVERIFY(m_browser->isPageComplete());
        const QString text = m_browser->toPlainText();
        QVERIFY2(text.contains(QStringLiteral("Pagina non disponibile")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("over.htm")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Reinstallare il software.")), qPrintable(text));
        QCOMPARE(m_browser->historyIndex(), 1);
        QCOMPARE(m_browser->lastAreaSlot(), -1);
        QVERIFY(!QFile::exists(path(QStringLiteral("over.htm.html"))));

        QVERIFY(m_browser->setSource(path(QStringLiteral("atbound.htm")), 0));
        m_browser->completePage();
        QVERIFY(m_browser->toPlainText().startsWith(QStringLiteral("riga della pagina lunga")));
        QCOMPARE(m_browser->historyIndex(), 2);
    }
};

QTEST_MAIN(TestProgressivePage)
#include "tst_textbrowsermap_progressive.moc"
