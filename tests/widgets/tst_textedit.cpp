// Page viewer: both written forms of the logo cell go, other forms stay, a
// missing file leaves the page on view, and the arrow keys reach the form.

#include "tests/support/dialogfixture.h"
#include "widgets/ttextedit.h"

#include <QKeyEvent>

namespace {
// The long form carries a stray </p> and swallows the row's own </tr>, so taking it out also takes
// the row end.
const char* const kRowCell =
    "<td width=\"30%\"><div align=\"right\"><img src=\"logopnt.png\"></img></p></div></td></tr>";
const char* const kCell = "<td width=\"30%\"><div align=\"right\"><img src=\"logopnt.png\"></img></div></td>";

// Counts the arrow keys that its child left to it.
class Form : public QWidget
{
public:
    QList<int> keys;

protected:
    // Counts presses only, though keyClick also sends a release for each key.
    void keyPressEvent(QKeyEvent* e) override { keys << e->key(); }
};
} // namespace

class TestTextEdit : public dialogtest::DialogTest
{
    Q_OBJECT
private slots:
    void removesBothLogoCells()
    {
        // %1 stands twice and %2 once, so the page holds the long form in rows one and three and
        // the short form in row two.
        const QString page = QStringLiteral("<table><tr><td width=\"70%\">Officina Rossi</td>%1<tr><td>a</td>%2"
                                            "</tr><tr><td>b</td>%1</table>")
                                 .arg(QLatin1String(kRowCell), QLatin1String(kCell));
        const QString stripped = TTextEdit::removeLogoCells(page);
        QVERIFY(!stripped.contains(QStringLiteral("logopnt.png")));
        // Only row two still has its </tr>: the short form ends at </td>, while the long form took
        // the row end of the other two.
        QCOMPARE(stripped, QStringLiteral("<table><tr><td width=\"70%\">Officina Rossi</td><tr><td>a</td></tr>"
                                          "<tr><td>b</td></table>"));

        // A cell ending in </div></td></tr> loses the cell but keeps its </tr>.
        const QString noParagraph = QString::fromLatin1(kCell) + QStringLiteral("</tr>");
        QCOMPARE(TTextEdit::removeLogoCells(noParagraph), QStringLiteral("</tr>"));
        // Any other spelling stays.
        const QString other = QStringLiteral("<td width='30%'><img src=\"logopnt.png\"></td>");
        // Single quotes and no div: the match is on the exact text, so the cell stays although it
        // names the same picture.
        QCOMPARE(TTextEdit::removeLogoCells(other), other);
    }

    void showsAFileAndKeepsThePageWhenOneIsMissing()
    {
        const QString file = env.path(QStringLiteral("report.html"));
        const QString page = QStringLiteral("<html><body><table><tr><td width=\"70%\"><b>RAPPORTO DIAGNOSI</b>"
                                            "<br>Centralina motore: nessun errore</td>%1</table>"
                                            "<p>Temperatura: 90 °C</p></body></html>")
                                 .arg(QLatin1String(kRowCell));
        QVERIFY(testsupport::writeFile(file, page.toUtf8()));
        TTextEdit view(nullptr, "txtbwsReport", env.path(QString()));
        view.resize(320, 200);
        QVERIFY(view.setSource(file, QString()));
        QVERIFY(view.toPlainText().contains(QStringLiteral("RAPPORTO DIAGNOSI")));
        QVERIFY(view.toPlainText().contains(QStringLiteral("90 °C")));
        // The name must be gone from the document itself, not merely fail to draw as a picture.
        QVERIFY(!view.toHtml().contains(QStringLiteral("logopnt")));
        view.show();
        QVERIFY(dialogtest::saveScreen(&view, QStringLiteral("textedit_report")));

        // Taken from the view and not from page, because toHtml writes the document out in Qt's
        // own markup, which never equals the source text.
        const QString before = view.toHtml();
        QVERIFY(!view.setSource(env.path(QStringLiteral("missing.html")), QString()));
        QCOMPARE(view.toHtml(), before);
    }

    void arrowKeysGoToTheForm()
    {
        Form form;
        // The form owns the view and, as its parent, is offered the key events that the view
        // ignores.
        auto* view = new TTextEdit(&form, "txtbwsPage");
        view->setPlainText(QStringLiteral("testo"));
        form.show();
        for (Qt::Key key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down})
            QTest::keyClick(view, key);
        QCOMPARE(form.keys, (QList<int>{Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down}));
        QTest::keyClick(view, Qt::Key_PageDown);
        // Still four: Page Down is used by the view for its own scrolling and does not travel up
        // to the form.
        QCOMPARE(form.keys.size(), 4);
    }
};

QTEST_MAIN(TestTextEdit)
#include "tst_textedit.moc"
