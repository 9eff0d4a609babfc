// The manual procedure opened while the module is silent, on the real main
// window of the demo installation over the module emulator, keys given as
// the window system gives them: while its port is reopened, F11 reaches the
// function menu and Escape leaves, and Inizio from the menu ends it; either
// way the reopening ends with the procedure (its module thread gone, nothing
// of it shown afterwards). The settings editor opened over a procedure
// whose page comes in meanwhile keeps the keyboard.

#include "config/tconfigform.h"
#include "infotecn/tmanprocform.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "shell/mainform.h"
#include "tests/support/platformkeypad.h"
#include "tests/support/tpmsroad.h"
#include "widgets/tselectbox.h"

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QtTest>

namespace {

using tpmsroad::pressKey;

// The function menu's entries (shell/mainform_menu.cpp), by their rows.
constexpr int kMenuHome = 0;
constexpr int kMenuSettings = 7;

} // namespace

class TestManualProcedureWays : public QObject
{
    Q_OBJECT

    tpmsroad::Road m_road;

    frmMainForm* main() const { return m_road.main(); }

    QListWidget* listInFront(const QString& text) const { return m_road.listInFront(text); }
    void choose(const QString& text) { m_road.choose(text); }

    // ZENIT BANCO PROVA DEMO 1.6, DIAGNOSI, Riscaldatore, TK 2 with the
    // module made silent (by `silence`) just before: the procedure in front,
    // its port being reopened.
    void procedureReopening(const std::function<void()>& silence, QPointer<TManualProcForm>* out)
    {
        openProcedure(silence, out);
        if (QTest::currentTestFailed())
            return;
        QVERIFY((*out)->portReopening());
        QTRY_VERIFY_WITH_TIMEOUT(main()->keyForm() == *out && (*out)->isVisible(), 30000);
    }

    // The same road to TK 2, the module made silent by `silence` when
    // given: *out is the procedure.
    void openProcedure(const std::function<void()>& silence, QPointer<TManualProcForm>* out)
    {
        *out = nullptr;
        m_road.chooseFromStart({"ZENIT", "BANCO PROVA", "DEMO 1.6", "DIAGNOSI", "Riscaldatore"});
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(listInFront(QStringLiteral("TK 2")), "TK 2", 30000);
        if (silence) {
            silence();
            // The reopening at the module's own pace: a silent module takes
            // it half a minute to give up, which the keys come well within
            // however busy the machine.
            TKvomTiming::setScale(1.0);
        }
        choose(QStringLiteral("TK 2"));
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<TManualProcForm*>(main()->functionForm), 30000);
        *out = qobject_cast<TManualProcForm*>(main()->functionForm);
    }

private slots:
    void init()
    {
        m_road.open();
    }
    void cleanup()
    {
        m_road.close();
    }

    // F11 (the menu closed by Escape), then Escape on the procedure or
    // Inizio from the menu: the procedure goes while its port is still
    // being reopened, the screen before it in front, and the reopening
    // with it.
    void keysWhileThePortReopens_data()
    {
        QTest::addColumn<bool>("home");
        QTest::newRow("Escape") << false;
        QTest::newRow("F11, Inizio") << true;
    }
    void keysWhileThePortReopens()
    {
        QFETCH(bool, home);
        if (QTest::currentTestFailed())
            return;
        QPointer<TManualProcForm> procedure;
        procedureReopening([this] { m_road.sim().pauseNow(600000); }, &procedure);
        if (QTest::currentTestFailed())
            return;
        const QPointer<kvomThread> module = CommonArea->pKvomThread;
        QVERIFY(module);

        const qsizetype boxesBefore = m_road.answers->seen().size();
        int menus = 0;
        m_road.answers->set(QStringLiteral("Funzionalità"), {Qt::Key_Escape}, QString(), [&menus] { ++menus; });
        platformkeypad::strike(Qt::Key_F11);
        QTRY_COMPARE(menus, 1);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY2(procedure && procedure->portReopening(), "the port answered before the keys came: no reopening to leave");
        QCOMPARE(main()->keyForm(), procedure.data());

        if (home) {
            m_road.menuChoice(kMenuHome);
            platformkeypad::strike(Qt::Key_F11);
            m_road.startFormInFront();
        } else {
            platformkeypad::strike(Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(main()->selFendraForm && main()->keyForm() == main()->selFendraForm
                                         && !QApplication::activeModalWidget(),
                                     30000);
        }
        QTRY_VERIFY(!procedure);
        QVERIFY(!main()->functionForm);
        QVERIFY(!CommonArea->pKvomThread);
        // The reopening ends with the module thread it ran on.
        QTRY_VERIFY_WITH_TIMEOUT(!module, 60000);
        QCoreApplication::processEvents();
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(main()->findChildren<TManualProcForm*>().isEmpty());
        // Nothing of the procedure asked anything.
        QCOMPARE(m_road.answers->seen().mid(boxesBefore),
                 QStringList(home ? 2 : 1, QStringLiteral("Funzionalità")));
    }

    // The procedure's page on screen: Escape leaves it for the vehicle's
    // systems, and a second Escape, given right after the first or queued
    // behind it while the procedure was being left, leaves them for the
    // version's menus, as it does when given later.
    void twoQuickEscapesLeaveThePageAndTheList_data()
    {
        QTest::addColumn<bool>("queued");
        QTest::newRow("one after the other") << false;
        QTest::newRow("queued together") << true;
    }
    void twoQuickEscapesLeaveThePageAndTheList()
    {
        QFETCH(bool, queued);
        if (QTest::currentTestFailed())
            return;
        QPointer<TManualProcForm> procedure;
        openProcedure({}, &procedure);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(procedure && main()->keyForm() == procedure && !procedure->portReopening() && !procedure->pageLoading()
                                     && !procedure->shownPage().isEmpty() && !QApplication::activeModalWidget(),
                                 60000);

        if (queued)
            platformkeypad::strikesQueued({Qt::Key_Escape, Qt::Key_Escape});
        else
            platformkeypad::strikes({Qt::Key_Escape, Qt::Key_Escape});
        QTRY_VERIFY(!procedure);
        QTRY_VERIFY2_WITH_TIMEOUT(listInFront(QStringLiteral("FUNZIONI DI SERVIZIO")),
                                  qPrintable(keypad::describe(main()->keyForm())), 10000);
        QVERIFY(!listInFront(QStringLiteral("Riscaldatore")));
        QCOMPARE(main()->keyForm(), main()->selFendraForm);
    }

    // F11, "Impostazioni" while the port is reopened: the editor in front.
    // The module answers then, and the procedure's page comes in behind the
    // editor: the editor keeps the keyboard and its list moves by the keys.
    // Left, the editor hands the keyboard back to the procedure.
    void editorOverAProcedureKeepsTheKeys()
    {
        if (QTest::currentTestFailed())
            return;
        QPointer<TManualProcForm> procedure;
        procedureReopening([this] { m_road.sim().setAnswering(false); }, &procedure);
        if (QTest::currentTestFailed())
            return;
        m_road.functionMenu(kMenuSettings);
        QTRY_VERIFY_WITH_TIMEOUT(main()->configForm && main()->keyForm() == main()->configForm
                                     && !QApplication::activeModalWidget(),
                                 30000);
        auto* editor = qobject_cast<TConfigForm*>(main()->configForm);
        QVERIFY(editor);
        QVERIFY2(procedure && procedure->portReopening(), "the port answered before the editor came");

        m_road.sim().setAnswering(true);
        QTRY_VERIFY_WITH_TIMEOUT(procedure && !procedure->portReopening() && !procedure->pageLoading(), 60000);
        QVERIFY2(!procedure->shownPage().isEmpty(), qPrintable(QString::number(procedure->linkState)));
        QCoreApplication::processEvents();
        QCOMPARE(main()->keyForm(), static_cast<QGenericForm*>(editor));
        // The main window's keyboard widget, where Qt hands its keys.
        QWidget* focus = main()->focusWidget();
        QVERIFY2(focus && (focus == editor || editor->isAncestorOf(focus)), qPrintable(keypad::describe(focus)));
        QListWidget* groups = editor->groupList();
        QVERIFY(groups && groups->isVisible() && groups->count() > 1);
        const int row = groups->currentRow();
        platformkeypad::strike(Qt::Key_Down);
        QTRY_VERIFY2(groups->currentRow() != row, qPrintable(keypad::describe(main()->focusWidget())));

        // The editor left: the procedure in front has the keyboard back,
        // and Escape leaves it.
        platformkeypad::strike(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!main()->configForm && main()->keyForm() == procedure.data()
                                     && !QApplication::activeModalWidget(),
                                 30000);
        platformkeypad::strike(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!procedure && main()->selFendraForm && main()->keyForm() == main()->selFendraForm,
                                 30000);
    }
};

QTEST_MAIN(TestManualProcedureWays)
#include "tst_manprocways.moc"
