// The diagnosis's lists on the real main window, by keys, against the demo
// installation and the module emulator (system 101, which offers a group
// choice): the parameters and states the mechanic ticks are the rows of
// the text view and the items the module polls, the group confirmed as it
// opened leaving the module's lists as they were; the box opens with every row
// on show ticked, and left by Escape it changes nothing. A control unit
// with fourteen stored errors: the errors page of seven rows says how many
// are stored and shows the others by Down.

#include "core/tclock.h"
#include "diagnosis/tdiagnosiform.h"
#include "diagnosis/tdiagnosispages.h"
#include "dialogs/tsnapform.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "shell/mainform.h"
#include "shell/tourplayer.h"
#include "sim/modulesim.h"
#include "sim/simscenario.h"
#include "tests/support/demoroad.h"
#include "tests/support/demosession.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/keypad.h"
#include "tests/support/testsupport.h"
#include "widgets/tparameterlist.h"
#include "widgets/tselectbox.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <set>

namespace {

// The descriptions of the text view's rows, up to the first empty one.
QStringList textRows(TDiagnosiForm* form)
{
    QStringList rows;
    TParameterList* list = form->pages.prlistPS_AreaText;
    for (int r = 0; r < list->Count() && !list->GetDescription(r).trimmed().isEmpty(); ++r)
        rows << list->GetDescription(r).trimmed();
    return rows;
}

// The codes the module polls: its parameters and states marked enabled
// (states 1000 higher).
std::set<int> polledCodes()
{
    kvomThread* module = CommonArea->pKvomThread;
    std::set<int> codes;
    TparametriA parameters[TKvomCapacity::PARAMETERS];
    TstatiA states[TKvomCapacity::STATES];
    int nP = 0;
    int nS = 0;
    module->elencoParametri(parameters, nP);
    module->elencoStati(states, nS);
    for (int i = 0; i < nP; ++i)
        if (parameters[i].enabled)
            codes.insert(parameters[i].code);
    for (int i = 0; i < nS; ++i)
        if (states[i].enabled)
            codes.insert(1000 + states[i].code);
    return codes;
}

// The codes of the text view's rows on show, as polledCodes names them.
std::set<int> shownCodes(TDiagnosiForm* form)
{
    std::set<int> codes;
    for (int r = 0; r < form->lists.numRowsParametri; ++r)
        codes.insert(form->lists.parametri[form->lists.rowsParametri[r].index].code);
    for (int r = 0; r < form->lists.numRowsStati; ++r)
        codes.insert(1000 + form->lists.stati[form->lists.rowsStati[r].index].code);
    return codes;
}

// The rows of a choice box that are ticked.
QList<int> tickedRows(TSelectBox* box)
{
    QList<int> rows;
    for (int r = 0; r < box->count(); ++r)
        if (box->lstbxItems->isSelected(r))
            rows << r;
    return rows;
}

// What one run of the choice saw and did.
struct Choice
{
    QList<int> untick;          // rows of the choice box to untick by keys
    bool confirm = true;        // Return, else Escape
    bool groupConfirmed = false;
    QStringList items;          // the box's items as it opened
    QList<int> ticked;          // and which were ticked
    int shownAtOpening = 0;     // rows of the text view on show then
    bool done = false;
};

} // namespace

class TestDemoDiagnosisLists : public QObject
{
    Q_OBJECT

    std::unique_ptr<demoroad::DemoSession> m_session;

    // Return on the parameters page: the group box is confirmed with the
    // group it offers, then the choice box is answered as `choice` says.
    // Returns once the module's lists after the group choice are taken and
    // the page is live again.
    void runChoice(TDiagnosiForm* form, Choice& choice)
    {
        kvomThread* module = CommonArea->pKvomThread;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&choice, form] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* snap = qobject_cast<TSnapForm*>(modal)) {
                if (!choice.groupConfirmed && snap->isVisible() && snap->okEnabled()) {
                    choice.groupConfirmed = true;
                    keypad::keyClick(snap, Qt::Key_Return);
                }
                return;
            }
            auto* box = qobject_cast<TSelectBox*>(modal);
            if (!box || !box->isVisible() || choice.done)
                return;
            choice.done = true;
            for (int r = 0; r < box->count(); ++r)
                choice.items << box->lstbxItems->GetValue(r).trimmed();
            choice.ticked = tickedRows(box);
            choice.shownAtOpening = form->lists.numRowsParametri + form->lists.numRowsStati;
            // The cursor opens on the first row.
            int at = 0;
            for (int row : choice.untick) {
                while (at < row) {
                    keypad::keyClick(box, Qt::Key_Down);
                    ++at;
                }
                keypad::keyClick(box, Qt::Key_Space);
            }
            keypad::keyClick(box, choice.confirm ? Qt::Key_Return : Qt::Key_Escape);
        });
        driver.start(50);
        dialogtest::ModalWatchdog watchdog;
        keypad::strike(Qt::Key_Return, m_session->main);
        QTRY_VERIFY_WITH_TIMEOUT(choice.done && !QApplication::activeModalWidget(), 60000);
        // The group the box opened on is confirmed: the module keeps its
        // group and its lists, and the form polls on.
        QTRY_VERIFY_WITH_TIMEOUT(!module->blListsChanged.load() && !form->session()->waitingForLists()
                                     && form->timerUpdateDati->isActive(),
                                 60000);
        driver.stop();
        QVERIFY(!watchdog.fired);
        QVERIFY(choice.groupConfirmed);
    }

private slots:
    void cleanup()
    {
        dialogtest::dropPendingModalActions();
        m_session.reset();
    }

    void parameterChoiceByKeys()
    {
        m_session = std::make_unique<demoroad::DemoSession>(0.05);
        if (QTest::currentTestFailed())
            return;
        TDiagnosiForm* form = nullptr;
        demoroad::openDiagnosis(&m_session->main, &form);
        QVERIFY(form);
        QTRY_COMPARE(int(form->pages.currentPage), 1);
        QVERIFY(form->lists.listSnapGroups.count > 0);

        // First choice: every row on show comes ticked, first in the box;
        // the first and the third are unticked.
        Choice first;
        first.untick = {0, 2};
        runChoice(form, first);
        if (QTest::currentTestFailed())
            return;
        // The rows the group lays out are on show as the box opens.
        const int onShow = first.shownAtOpening;
        QVERIFY(onShow >= 3);
        QList<int> leading;
        for (int r = 0; r < onShow; ++r)
            leading << r;
        QCOMPARE(first.ticked, leading);

        QStringList chosen = first.items.mid(0, onShow);
        chosen.removeAt(2);
        chosen.removeAt(0);
        QTRY_COMPARE_WITH_TIMEOUT(textRows(form), chosen, 20000);
        QCOMPARE(shownCodes(form).size(), size_t(chosen.size()));
        QTRY_VERIFY_WITH_TIMEOUT(polledCodes() == shownCodes(form), 20000);
        const std::set<int> chosenCodes = shownCodes(form);
        QVERIFY(TTourPlayer::grabScreen(m_session->main)
                    .save(testsupport::screenshotPath(QStringLiteral("demo-diagnosis-choice"))));

        // Again: the box opens with exactly the chosen rows ticked; left by
        // Escape, the page and the polled items stay as chosen.
        Choice again;
        again.untick = {0};
        again.confirm = false;
        runChoice(form, again);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(again.items.mid(0, chosen.size()), chosen);
        QList<int> chosenRows;
        for (int r = 0; r < chosen.size(); ++r)
            chosenRows << r;
        QCOMPARE(again.ticked, chosenRows);
        QTRY_COMPARE_WITH_TIMEOUT(textRows(form), chosen, 20000);
        QCOMPARE(shownCodes(form), chosenCodes);
        QTRY_VERIFY_WITH_TIMEOUT(polledCodes() == chosenCodes, 20000);
    }

    // The demo's four errors (the misfire six seconds into the link) and
    // ten more: the seven rows show them seven at a time, the label says
    // which of how many, Down from the last row shows the next seven and
    // from the last of all the first again, Up from the first the last.
    void fourteenErrorsOnTheErrorsPage()
    {
        m_session = std::make_unique<demoroad::DemoSession>(0.05);
        if (QTest::currentTestFailed())
            return;
        QByteArray more("\n[errors]\n");
        for (int k = 0; k < 10; ++k)
            more += QByteArray::number(5 + k) + "=0x" + QByteArray::number(0x0101 + k, 16) + ",0x08,0x00\n";
        TSimScenario scenario;
        QString error;
        QVERIFY2(TSimScenario::parse(testsupport::readFile(testsupport::sourcePath(QStringLiteral("demo/kvom/module.ini")))
                                         + more,
                                     scenario, &error),
                 qPrintable(error));
        m_session->sim.setScenario(scenario);
        TDiagnosiForm* form = nullptr;
        demoroad::openDiagnosis(&m_session->main, &form);
        QVERIFY(form);
        frmMainForm* main = m_session->main;
        TParameterList* errors = form->pages.prlistER_AreaErrori;
        QLabel* count = form->findChild<QLabel*>(QStringLiteral("lblER_Count"));
        QVERIFY(count);

        keypad::strike(Qt::Key_Right, main);
        QTRY_COMPARE(int(form->pages.currentPage), 2);
        QTRY_VERIFY_WITH_TIMEOUT(count->isVisible() && count->text() == QStringLiteral("Errori 1-7 di 14"), 60000);
        const auto pageCodes = [errors] {
            QStringList codes;
            for (int r = 0; r < 7; ++r)
                codes << errors->GetDescription(r);
            return codes;
        };
        const QStringList firstPage = pageCodes();
        QVERIFY2(!firstPage.contains(QString()), qPrintable(firstPage.join(' ')));
        QVERIFY(TTourPlayer::grabScreen(main).save(testsupport::screenshotPath(QStringLiteral("demo-diagnosis-errors-1"))));

        for (int k = 0; k < 6; ++k)
            keypad::strike(Qt::Key_Down, main);
        QCOMPARE(errors->Selected(), 6);
        QCOMPARE(count->text(), QStringLiteral("Errori 1-7 di 14"));
        keypad::strike(Qt::Key_Down, main);
        QCOMPARE(count->text(), QStringLiteral("Errori 8-14 di 14"));
        QCOMPARE(errors->Selected(), 0);
        const QStringList secondPage = pageCodes();
        QVERIFY2(!secondPage.contains(QString()), qPrintable(secondPage.join(' ')));
        // The ten codes added are among the fourteen rows of the two pages.
        const QString all = (firstPage + secondPage).join(QLatin1Char(' ')).toUpper();
        for (int k = 0; k < 10; ++k) {
            const QString code = QStringLiteral("%1").arg(0x0101 + k, 4, 16, QLatin1Char('0')).toUpper();
            QVERIFY2(all.contains(code), qPrintable(code + QStringLiteral(" not in ") + all));
        }
        QVERIFY(TTourPlayer::grabScreen(main).save(testsupport::screenshotPath(QStringLiteral("demo-diagnosis-errors-2"))));

        for (int k = 0; k < 7; ++k)
            keypad::strike(Qt::Key_Down, main);
        QCOMPARE(count->text(), QStringLiteral("Errori 1-7 di 14"));
        QCOMPARE(errors->Selected(), 0);
        QCOMPARE(pageCodes(), firstPage);
        keypad::strike(Qt::Key_Up, main);
        QCOMPARE(count->text(), QStringLiteral("Errori 8-14 di 14"));
        QCOMPARE(errors->Selected(), 6);
        QCOMPARE(pageCodes(), secondPage);
    }
};

QTEST_MAIN(TestDemoDiagnosisLists)
#include "tst_demodiagnosislists.moc"
