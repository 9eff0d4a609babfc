// A report fitted to the tester's narrow view: the rows the reports write
// (a heading row over the whole width, then name and value cells by
// percentages, every text at size 5) keep a sensor code on one line, and
// the report's sizes come down to the view's own.

#include "services/reportview.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QtTest>

namespace {

const char* const kCodesTable =
    "<br><table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\"><tbody>"
    "<tr><td width=\"100%\"><font size=\"5\" face=\"Arial\"><b>CODICI DOPO LA SCRITTURA</b></font></td></tr>"
    "<tr><td width=\"60%\"><font size=\"5\" face=\"Arial\">Sensore post. dx</font></td>"
    "<td width=\"40%\"><font size=\"5\" face=\"Arial\">1a2b3c02</font></td></tr>"
    "</tbody></table>"
    "<h3>Small print</h3><font size=\"2\">note</font>";

// Lines of the block that holds text, once the document is laid out at the
// view's width.
int linesOf(QTextDocument& document, const QString& text)
{
    document.documentLayout()->documentSize();
    const QTextBlock block = document.find(text).block();
    return block.isValid() && block.layout() ? block.layout()->lineCount() : -1;
}

int sizeStepOf(QTextDocument& document, const QString& text)
{
    QTextCursor found = document.find(text);
    return found.charFormat().intProperty(QTextFormat::FontSizeAdjustment);
}

} // namespace

class TestReportView : public QObject
{
    Q_OBJECT

private slots:
    void codeOnOneLineAtTheViewsSize()
    {
        QTextDocument document;
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(8);
        document.setDefaultFont(font);
        document.setTextWidth(200);
        document.setHtml(QString::fromLatin1(kCodesTable));
        // As written, the heading row leaves the code a sliver of a column.
        QVERIFY(linesOf(document, QStringLiteral("1a2b3c02")) > 1);

        fitReportToNarrowView(&document);
        QCOMPARE(linesOf(document, QStringLiteral("1a2b3c02")), 1);
        QCOMPARE(linesOf(document, QStringLiteral("Sensore post. dx")), 1);
        QCOMPARE(sizeStepOf(document, QStringLiteral("1a2b3c02")), 0);
        QCOMPARE(sizeStepOf(document, QStringLiteral("CODICI")), 0);
        // Smaller than the view's size stays as it was.
        QCOMPARE(sizeStepOf(document, QStringLiteral("note")), -1);
        QCOMPARE(document.toPlainText().count(QStringLiteral("1a2b3c02")), 1);
    }

    // A page sized by its style sheet in points: the sizes are scaled and
    // the columns follow what they hold.
    void pageSizedInPoints()
    {
        QTextDocument document;
        document.setTextWidth(200);
        document.setDefaultStyleSheet(QStringLiteral("p { font-size: 10pt; font-weight: bold; }"));
        document.setHtml(QStringLiteral(
            "<table width=\"100%\"><tr><td width=\"100%\"><br><h2>Analisi</h2><p>Preparazione</p></td></tr>"
            "<tr><td width=\"12%\"><p>Connettore</p></td><td width=\"24%\"><p>Proseguire</p></td></tr></table>"));
        const auto constraints = [&document] {
            QTextCursor at = document.find(QStringLiteral("Connettore"));
            return at.currentTable() ? at.currentTable()->format().columnWidthConstraints().size() : -1;
        };
        QCOMPARE(constraints(), 2);
        fitPageToNarrowView(&document, 0.7);
        QCOMPARE(constraints(), 0);
        QCOMPARE(document.find(QStringLiteral("Proseguire")).charFormat().fontPointSize(), 7.0);
        QCOMPARE(document.find(QStringLiteral("Preparazione")).charFormat().fontPointSize(), 7.0);
        const QTextCursor heading = document.find(QStringLiteral("Analisi"));
        QCOMPARE(heading.blockFormat().topMargin(), 0.0);
        QVERIFY(heading.blockFormat().headingLevel() == 2);
        // The line break above the heading, alone at the top of its cell,
        // is gone: the heading opens the cell.
        QVERIFY(heading.currentTable());
        const QTextTableCell cell = heading.currentTable()->cellAt(heading);
        QCOMPARE(cell.firstCursorPosition().block().text(), QStringLiteral("Analisi"));
        QCOMPARE(document.find(QStringLiteral("Preparazione")).block().previous().text(), QStringLiteral("Analisi"));
    }

    void nothingToFit()
    {
        fitPageToNarrowView(nullptr, 0.7);
        fitReportToNarrowView(nullptr);
        QTextDocument document;
        fitReportToNarrowView(&document);
        QVERIFY(document.isEmpty());
    }
};

QTEST_MAIN(TestReportView)
#include "tst_reportview.moc"
