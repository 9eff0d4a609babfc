// The tester switched off, rebooted or quit during a diagnosis of the demo
// installation (module emulator on the port main.ini names): by F11 →
// "Spegnimento strumento" on the real main window, and by the script verbs
// that end the program. The session's report is filed as leaving by Escape
// files it, before the program ends. A service function's results whose
// report could not be filed: the mechanic is asked; Return files it again
// or gives it up, and the program ends; kept, the end is called off. A road
// test recording: the link is stopped and the recording saved or not as
// answered, or the link kept and the end called off. The board's poweroff
// and reboot are recording stand-ins first on PATH.

#include "core/globals.h"
#include "core/tclock.h"
#include "link/leggikvom1.h"
#include "services/last50index.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "shell/mainform.h"
#include "sim/modulesim.h"
#include "tests/support/demoroad.h"
#include "tests/support/demosession.h"
#include "tests/support/keypad.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tconnector.h"
#include "widgets/tinputdata.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tlicenseagreement.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"

#include "diagnosis/tdiagnosiform.h"
#include "roadtest/troadrecording.h"
#include "roadtest/troadtestform.h"
#include "roadtest/troadtestrecordings.h"
#include "selection/tselfendra.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace switchoff {

QString newestReport()
{
    return TLast50Index(TLast50Index::Diagnosis).entry(1).strFile;
}

// The report's text with its character references resolved.
QString plainText(const QByteArray& html)
{
    QString text = QString::fromLatin1(html);
    static const QRegularExpression reference(QStringLiteral("&#(\\d+);"));
    QString out;
    qsizetype at = 0;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(at, m.capturedStart() - at) + QChar(m.captured(1).toInt());
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

} // namespace switchoff

class TestSwitchOff : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void reportFiledBeforeTheEnd_data();
    void reportFiledBeforeTheEnd();
    void unsavedFunctionReport_data();
    void unsavedFunctionReport();
    void roadTestRecording_data();
    void roadTestRecording();
    void hiddenFormsTimersStop();

private:
    TSelFendraForm* runToUnsavedReport(QString* folder);

    QTemporaryDir m_bin;
    QByteArray m_path;
    std::unique_ptr<demoroad::DemoSession> m_session;
};

void TestSwitchOff::initTestCase()
{
    QVERIFY(m_bin.isValid());
    for (const char* name : {"poweroff", "reboot"}) {
        const QString path = m_bin.filePath(QLatin1String(name));
        QVERIFY(testsupport::writeFile(
            path, QStringLiteral("#!/bin/sh\necho \"%1 $*\" >> \"%2\"\n").arg(QLatin1String(name), m_bin.filePath(QStringLiteral("calls"))).toLocal8Bit()));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    m_path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + m_path);
}

void TestSwitchOff::cleanupTestCase()
{
    qputenv("PATH", m_path);
}

void TestSwitchOff::cleanup()
{
    m_session.reset();
    QFile::remove(m_bin.filePath(QStringLiteral("calls")));
}

void TestSwitchOff::reportFiledBeforeTheEnd_data()
{
    QTest::addColumn<QString>("how");
    // "menu": F11, then the last entry of the function menu.
    QTest::newRow("function menu") << "menu";
    QTest::newRow("poweroffsystem") << "poweroffsystem()";
    QTest::newRow("rebootsystem") << "rebootsystem()";
    QTest::newRow("quitapplication") << "quitapplication()";
}

// A diagnosis linked a few seconds, its first reading not yet due: the
// tester is switched off. The report is in the index, with the start, the
// first reading taken then and the stop, before the program ends or the
// board is told to; the diagnosis and its module thread are gone by then.
void TestSwitchOff::reportFiledBeforeTheEnd()
{
    QFETCH(QString, how);
    m_session = std::make_unique<demoroad::DemoSession>(0.5);
    if (QTest::currentTestFailed())
        return;
    QGenericFormModal::setModalAnswerer([](QGenericFormModal* d) -> TModalAnswer {
        // The terms page and the function menu take the keys.
        if (qobject_cast<TSelectBox*>(d) || qobject_cast<TLicenseAgreement*>(d))
            return {};
        return {true, 1, 0};
    });
    // The report's prompts (km, plate) are confirmed as they are.
    QTimer prompts;
    QObject::connect(&prompts, &QTimer::timeout, [] {
        auto* input = qobject_cast<TInputData*>(QApplication::activeModalWidget());
        if (input && input->isVisible())
            keypad::keyClick(input->field(), Qt::Key_Return);
    });
    prompts.start(50);
    TDiagnosiForm* diagnosis = nullptr;
    demoroad::openDiagnosis(&m_session->main, &diagnosis);
    QVERIFY(diagnosis);
    QVERIFY(!diagnosis->report.firstReadingDone());
    // The reading is the end's to take.
    diagnosis->timerGrabValues->stop();
    const QString before = switchoff::newestReport();
    const QPointer<TDiagnosiForm> form = diagnosis;

    QString filedAtTheEnd;
    QString callsAtTheEnd = QStringLiteral("-");
    const QString calls = m_bin.filePath(QStringLiteral("calls"));
    bool leftAlive = true;
    const auto look = [&] {
        filedAtTheEnd = switchoff::newestReport();
        callsAtTheEnd = QString::fromLatin1(testsupport::readFile(calls)).trimmed();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        leftAlive = form || (CommonArea && CommonArea->pKvomThread);
    };
    if (how == QLatin1String("menu") || how == QLatin1String("quitapplication()")) {
        // The program's loop ends: run inside it.
        QTimer menu;
        QObject::connect(&menu, &QTimer::timeout, [] {
            auto* box = qobject_cast<TSystemSelectBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            for (int i = 0; i < 8; ++i)
                keypad::keyClick(box, Qt::Key_Down);
            keypad::keyClick(box, Qt::Key_Return);
        });
        menu.start(50);
        QTimer::singleShot(0, diagnosis, [diagnosis, how, main = m_session->main] {
            if (how == QLatin1String("menu"))
                keypad::keyClick(main, Qt::Key_F11);
            else
                diagnosis->executeAction(how);
        });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(120000);
        connect(qApp, &QCoreApplication::aboutToQuit, this, look);
        const int ended = QCoreApplication::exec();
        disconnect(qApp, &QCoreApplication::aboutToQuit, this, nullptr);
        menu.stop();
        QCOMPARE(ended, 0);
    } else {
        diagnosis->executeAction(how);
        look();
        QVERIFY2(callsAtTheEnd.startsWith(how.left(how.indexOf(QLatin1String("system")))), qPrintable(callsAtTheEnd));
    }
    QVERIFY2(!filedAtTheEnd.isEmpty() && filedAtTheEnd != before, qPrintable(filedAtTheEnd));
    QVERIFY2(!leftAlive, "the diagnosis or its module thread outlived the switch-off");
    const QString report = switchoff::plainText(testsupport::readFile(m_session->install.filePath(filedAtTheEnd)));
    for (const char* text : {"INIZIO ORA TEST", "PRIMA LETTURA PARAMETRI/STATI", "COMUNICAZIONE INTERROTTA DALL"})
        QVERIFY2(report.contains(QLatin1String(text)), qPrintable(QLatin1String(text) + QStringLiteral(" missing in ") + report));
}

// The demo's first service function run to its end by keys, its report
// folder taken by a file, so that the report cannot be filed; *folder is
// that folder.
TSelFendraForm* TestSwitchOff::runToUnsavedReport(QString* folder)
{
    m_session = std::make_unique<demoroad::DemoSession>(0.2);
    if (QTest::currentTestFailed())
        return nullptr;
    demoroad::openMainWindow(&m_session->main);
    frmMainForm* main = m_session->main;
    if (!main)
        return nullptr;
    demoroad::walkToSelection(main);
    if (QTest::currentTestFailed())
        return nullptr;
    auto* selection = qobject_cast<TSelFendraForm*>(main->selFendraForm);
    if (!selection)
        return nullptr;
    for (int i = 0; i < 6 && selection->lstbxSelectBoxFunction->isHidden(); ++i) {
        const int before = selection->iStep;
        keypad::strike(Qt::Key_Return, main);
        if (!QTest::qWaitFor([&] { return !selection->lstbxSelectBoxFunction->isHidden() || selection->iStep != before; },
                             30000))
            return nullptr;
    }
    keypad::strike(Qt::Key_Return, main);   // "Funzioni di servizio"
    if (!QTest::qWaitFor([&] { return selection->iFunctionMenuSel == 1; }, 30000))
        return nullptr;
    keypad::strike(Qt::Key_Return, main);
    if (!QTest::qWaitFor([&] { return selection->iStep == 9 && !selection->connDC_ImageCar3d->isHidden(); }, 60000))
        return nullptr;
    *folder = TLast50Index::reportFolder(TLast50Index::kindOfFunction(iFunctionSel));
    QDir(*folder).removeRecursively();
    if (!testsupport::writeFile(folder->chopped(1), "not a folder"))
        return nullptr;
    keypad::strike(Qt::Key_Return, main);
    if (!QTest::qWaitFor(
            [&] { return selection->blFunctionEnded && !QApplication::activeModalWidget() && selection->reportUnsaved(); },
            120000))
        return nullptr;
    return selection;
}

void TestSwitchOff::unsavedFunctionReport_data()
{
    // Keys on the question "not saved: Return to retry, Escape to leave",
    // then on "leave without saving?"; whether the folder is mended first.
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("mended");
    QTest::addColumn<bool>("filed");
    QTest::addColumn<bool>("ended");
    QTest::newRow("mended, Return files it") << QList<int>{Qt::Key_Return} << true << true << true;
    QTest::newRow("Escape, Return gives it up") << QList<int>{Qt::Key_Escape, Qt::Key_Return} << false << false << true;
    QTest::newRow("Escape, Escape keeps it") << QList<int>{Qt::Key_Escape, Qt::Key_Escape} << false << false << false;
}

// A service function's results whose report was not filed, the tester
// switched off (poweroffsystem, the board's call recorded): the report is
// filed, given up or kept as the mechanic answers, and the board is told
// only when it is not kept.
void TestSwitchOff::unsavedFunctionReport()
{
    QFETCH(QList<int>, keys);
    QFETCH(bool, mended);
    QFETCH(bool, filed);
    QFETCH(bool, ended);
    int asked = 0;
    QGenericFormModal::setModalAnswerer([](QGenericFormModal* d) -> TModalAnswer {
        auto* box = qobject_cast<TMessageBox*>(d);
        if (qobject_cast<TSelectBox*>(d) || qobject_cast<TLicenseAgreement*>(d) || qobject_cast<TInputData*>(d)
            || (box && box->objectName() == QLatin1String("reportLeaveUnsaved"))
            || (box && box->objectName() == QLatin1String("reportNotSaved")
                && box->getTextLabel()->text().contains(QStringLiteral("riprovare"))))
            return {};
        return {true, 1, 0};
    });
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto* page = qobject_cast<TLicenseAgreement*>(modal)) {
            keypad::keyClick(page, Qt::Key_Right);
            keypad::keyClick(page, Qt::Key_Return);
        } else if (auto* input = qobject_cast<TInputData*>(modal)) {
            input->field()->setText(QStringLiteral("AB123CD"));
            input->btnOk_clicked(QString());
        } else if (modal->objectName() == QLatin1String("reportNotSaved")
                   || modal->objectName() == QLatin1String("reportLeaveUnsaved")) {
            // Past the keys of the row, Escape then Return: a question that
            // keeps coming ends in a give-up instead of holding the test.
            const int key = !keys.isEmpty() ? keys.takeFirst() : asked % 2 == 0 ? int(Qt::Key_Escape) : int(Qt::Key_Return);
            ++asked;
            keypad::keyClick(modal, key);
        }
    });
    driver.start(50);
    QString folder;
    TSelFendraForm* selection = runToUnsavedReport(&folder);
    QVERIFY(selection);
    const int rows = selection->lwFunctionResults->topLevelItemCount();
    QVERIFY(rows > 0);
    const QString before = TLast50Index(TLast50Index::kindOfFunction(iFunctionSel)).entry(1).strFile;
    if (mended) {
        QVERIFY(QFile::remove(folder.chopped(1)));
        QVERIFY(QDir().mkpath(folder));
    }
    const int keysGiven = int(keys.size());

    selection->executeAction(QStringLiteral("poweroffsystem()"));
    QVERIFY(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 30000));
    driver.stop();
    QCOMPARE(asked, keysGiven);
    const QString calls = QString::fromLatin1(testsupport::readFile(m_bin.filePath(QStringLiteral("calls")))).trimmed();
    QCOMPARE(calls.startsWith(QLatin1String("poweroff")), ended);
    const QString after = TLast50Index(TLast50Index::kindOfFunction(iFunctionSel)).entry(1).strFile;
    if (filed) {
        QVERIFY2(!after.isEmpty() && after != before, qPrintable(after));
        QVERIFY(QFile::exists(m_session->install.filePath(after)));
        QVERIFY(!selection->reportUnsaved());
    } else {
        QCOMPARE(after, before);
    }
    if (!ended) {
        // Kept: the results stand, and F1 may file them later.
        QVERIFY(selection->reportUnsaved());
        QVERIFY(selection->isVisible());
        QVERIFY(!selection->lwFunctionResults->isHidden());
        QCOMPARE(selection->lwFunctionResults->topLevelItemCount(), rows);
    }
}

void TestSwitchOff::roadTestRecording_data()
{
    // Keys on "stop the link?" and on "save the test?".
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("filed");
    QTest::addColumn<bool>("ended");
    QTest::newRow("Return, Return saves it") << QList<int>{Qt::Key_Return, Qt::Key_Return} << true << true;
    QTest::newRow("Return, Escape does not") << QList<int>{Qt::Key_Return, Qt::Key_Escape} << false << true;
    QTest::newRow("Escape keeps recording") << QList<int>{Qt::Key_Escape} << false << false;
}

// A road test recording on the demo installation ("Prova su strada" of the
// selection's menus, by keys), the tester switched off (poweroffsystem,
// the board's call recorded): the mechanic is asked to stop the link and to
// save; the recording is filed or not as answered, and a link kept calls
// the end off with the recording going on.
void TestSwitchOff::roadTestRecording()
{
    QFETCH(QList<int>, keys);
    QFETCH(bool, filed);
    QFETCH(bool, ended);
    m_session = std::make_unique<demoroad::DemoSession>(0.2);
    if (QTest::currentTestFailed())
        return;
    int asked = 0;
    bool answering = false;
    QGenericFormModal::setModalAnswerer([&answering](QGenericFormModal* d) -> TModalAnswer {
        if (qobject_cast<TSelectBox*>(d) || qobject_cast<TLicenseAgreement*>(d) || qobject_cast<TInputData*>(d)
            || (answering && d->objectName() == QLatin1String("closeQuestion")))
            return {};
        return {true, 1, 0};
    });
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto* page = qobject_cast<TLicenseAgreement*>(modal)) {
            keypad::keyClick(page, Qt::Key_Right);
            keypad::keyClick(page, Qt::Key_Return);
        } else if (auto* input = qobject_cast<TInputData*>(modal)) {
            input->field()->setText(QStringLiteral("prova"));
            input->btnOk_clicked(QString());
        } else if (modal->objectName() == QLatin1String("closeQuestion")) {
            // Past the keys of the row, Escape: nothing more is given up.
            const int key = keys.isEmpty() ? int(Qt::Key_Escape) : keys.takeFirst();
            ++asked;
            keypad::keyClick(modal, key);
        }
    });
    driver.start(50);

    demoroad::openMainWindow(&m_session->main);
    frmMainForm* main = m_session->main;
    QVERIFY(main);
    demoroad::walkToSelection(main);
    if (QTest::currentTestFailed())
        return;
    TRoadTestForm* road = nullptr;
    demoroad::enterRoadTest(main, &road);
    QVERIFY(road);
    const QString before = TLast50Index(TLast50Index::RoadTest).entry(1).strFile;
    const int keysGiven = int(keys.size());

    answering = true;
    road->executeAction(QStringLiteral("poweroffsystem()"));
    QVERIFY(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 30000));
    answering = false;
    driver.stop();
    QCOMPARE(asked, keysGiven);
    const QString calls = QString::fromLatin1(testsupport::readFile(m_bin.filePath(QStringLiteral("calls")))).trimmed();
    QCOMPARE(calls.startsWith(QLatin1String("poweroff")), ended);
    const QString after = TLast50Index(TLast50Index::RoadTest).entry(1).strFile;
    if (filed) {
        // The recording, read back whole.
        QVERIFY2(!after.isEmpty() && after != before, qPrintable(after));
        QByteArray data;
        TRoadRecording saved;
        QVERIFY(RoadTestRecordings::read(after, &data));
        QVERIFY(TRoadRecording::decode(data, &saved));
        QVERIFY2(saved.samples >= 8, qPrintable(QString::number(saved.samples)));
    } else {
        QCOMPARE(after, before);
    }
    if (!ended) {
        // The link kept: the recording goes on.
        const int count = road->chain.count();
        QVERIFY(road->timerUpdateDati->isActive());
        QVERIFY(QTest::qWaitFor([&] { return road->chain.count() > count; }, 30000));
    }
}

// A function form left hidden behind the start form (the report history)
// goes once the event that switches off is over, its module thread at
// once. The switch-off asked for by a script line (poweroffsystem, the
// board's call recorded) whose event goes on in a loop of its own (a box
// the script opens next): none of the form's timers ticks once the call is
// over, although the form is still there, hidden, until the event ends.
void TestSwitchOff::hiddenFormsTimersStop()
{
    m_session = std::make_unique<demoroad::DemoSession>(0.5);
    if (QTest::currentTestFailed())
        return;
    demoroad::openMainWindow(&m_session->main);
    frmMainForm* main = m_session->main;
    QVERIFY(main);
    QTRY_VERIFY_WITH_TIMEOUT(main->initStartForm && main->initStartForm->isVisible(), 20000);
    demoroad::readyBoxGone();
    if (QTest::currentTestFailed())
        return;
    QGenericForm* history = main->instanceFormByName(QStringLiteral("reportviewform"));
    QVERIFY(history);
    history->hide();
    const QPointer<QGenericForm> form = history;

    // Timers of the kinds the forms own: the clock's, as their polls are,
    // and Qt's, as their pages' and dialogs' are.
    bool switchedOff = false;
    int ticksAfter = 0;
    const auto tick = [&switchedOff, &ticksAfter] {
        if (switchedOff)
            ++ticksAfter;
    };
    auto* poll = new TClockTimer(history);
    poll->setInterval(5);
    connect(poll, &TClockTimer::timeout, this, tick);
    auto* page = new QTimer(history);
    page->setInterval(5);
    connect(page, &QTimer::timeout, this, tick);
    poll->start();
    page->start();

    QEventLoop program;
    bool formStayed = false;
    QTimer::singleShot(0, &program, [&] {
        main->executeAction(QStringLiteral("poweroffsystem()"));
        switchedOff = true;
        // The event goes on for twenty turns of a timer as quick as the
        // form's, started once the call is over.
        QEventLoop box;
        QTimer turns;
        turns.setInterval(5);
        int turned = 0;
        connect(&turns, &QTimer::timeout, &box, [&] {
            if (++turned >= 20)
                box.quit();
        });
        turns.start();
        box.exec();
        formStayed = !form.isNull();
        program.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &program, [&program] { program.exit(1); });
    guard.start(120000);
    QCOMPARE(program.exec(), 0);
    guard.stop();

    const QString calls = QString::fromLatin1(testsupport::readFile(m_bin.filePath(QStringLiteral("calls")))).trimmed();
    QVERIFY2(calls.startsWith(QLatin1String("poweroff")), qPrintable(calls));
    QVERIFY2(formStayed, "the form went before its event was over: nothing was looked at");
    QVERIFY2(!main->reportViewForm, "the switch-off left the form in its slot");
    QCOMPARE(ticksAfter, 0);
}

QTEST_MAIN(TestSwitchOff)
#include "tst_switchoff.moc"
