// End to end on the demo installation: the TPMS import asked twice from the
// start form before its first prompt came up (Return struck twice, the
// second before the form was left). The second request rebuilds the
// selection form under the first prompt, which goes with it: the program
// stays up, one prompt for the USB key is left in front, and declining it
// leaves the makers list in front, taking keys.

#include "selection/tselfendra.h"
#include "tests/support/tpmsroad.h"

using namespace tpmsroad;

class TestTpmsStart : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_road.open(); }
    void cleanup() { m_road.close(); }
    void importAskedTwice();

private:
    Road m_road;
};

void TestTpmsStart::importAskedTwice()
{
    if (QTest::currentTestFailed())
        return;
    frmMainForm* window = m_road.main();
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->initStartForm && window->initStartForm->isVisible()
                                 && !QApplication::activeModalWidget(),
                             20000);
    m_road.answers->set(QStringLiteral("Inserire l'USB-KEY"), {Qt::Key_Escape});
    postKey(Qt::Key_Up);       // "Importa TPMS", the last row
    postKey(Qt::Key_Return);
    postKey(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(m_road.answers->seen().contains(QStringLiteral("Inserire l'USB-KEY")), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget() && TTourPlayer::boxesBottomUp(window).isEmpty(),
                             30000);
    auto* selection = qobject_cast<TSelFendraForm*>(window->selFendraForm);
    QVERIFY(selection);
    QTRY_VERIFY(selection->isVisible() && TTourPlayer::frontIs(window, QStringLiteral("SelFendraForm")));
    const int row = selection->lstbxSelectBox->currentRow();
    postKey(Qt::Key_Down);
    QTRY_COMPARE(selection->lstbxSelectBox->currentRow(), row + 1);
}

QTEST_MAIN(TestTpmsStart)
#include "tst_tpmsstart.moc"
