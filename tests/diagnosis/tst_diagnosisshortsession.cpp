// What the report of the demo diagnosis of system 101 files of what the
// module gave and the mechanic did, on the emulator playing the demo
// scenario: the first reading taken while a box of the form holds the
// refresh tick or after an activation, sessions that end before the first
// reading (left by Escape, the module lost), activations cancelled before
// the module started them, and Return on an errors page that lists no error.

#include "core/globals.h"
#include "dialogs/tactivationform.h"
#include "dialogs/tsnapform.h"
#include "link/kvomtypes.h"
#include "link/leggikvom1.h"
#include "services/last50index.h"
#include "shell/commonarea.h"
#include "sim/modulesim.h"
#include "sim/simscenario.h"
#include "tests/support/demoroad.h"
#include "tests/support/demosession.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/keypad.h"
#include "tests/support/listrows.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tinputdata.h"
#include "widgets/tlabel.h"
#include "widgets/tlicenseagreement.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"
#include "widgets/tselectbox.h"

#include "diagnosis/tdiagnosiform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using testsupport::rowsText;

namespace shortsession {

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

// The report the diagnosis index names newest.
QString newestReport()
{
    return TLast50Index(TLast50Index::Diagnosis).entry(1).strFile;
}

void key(QWidget* w, Qt::Key k)
{
    keypad::keyClick(w->focusWidget() ? w->focusWidget() : w, k);
}

template <typename Dialog>
Dialog* shown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

bool shows(TActivationForm* d, const char* text)
{
    return d && d->textArea()->text().contains(QString::fromUtf8(text));
}

// The first info as the module thread holds it.
QString moduleInfo()
{
    TinfoA infos[TKvomCapacity::INFOS];
    int count = 0;
    if (!CommonArea->pKvomThread || CommonArea->pKvomThread->elencoInfo(infos, count) != 1 || count == 0)
        return QString();
    return QString::fromLatin1(infos[0].text).trimmed();
}

} // namespace shortsession

class TestDiagnosisShortSession : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void firstReadingWithABoxOpen_data();
    void firstReadingWithABoxOpen();
    void sessionEndsBeforeTheFirstReading_data();
    void sessionEndsBeforeTheFirstReading();
    void activationCancelledBeforeItsStart_data();
    void activationCancelledBeforeItsStart();
    void returnOnAnErrorsPageWithoutErrors();

private:
    // The demo scenario, each pair of `replace` applied to its text.
    void playDemoScenario(const QList<QPair<QByteArray, QByteArray>>& replace);
    // The demo diagnosis on the session's main window; boxes but the
    // activation dialogs are confirmed, the outcome questions noted. The
    // first reading is the test's: its timer is stopped.
    TDiagnosiForm* openDiagnosis();
    bool play(const std::function<void()>& run, const QList<demoroad::Step>& steps);
    // The text of the diagnosis report filed last.
    QString filedReport() const;

    std::unique_ptr<demoroad::DemoSession> m_session;
    QStringList m_outcomes;
    bool m_keysOnChoices = false;
    QTimer m_prompts;
};

void TestDiagnosisShortSession::cleanup()
{
    m_prompts.stop();
    m_session.reset();
    m_outcomes.clear();
    m_keysOnChoices = false;
}

void TestDiagnosisShortSession::playDemoScenario(const QList<QPair<QByteArray, QByteArray>>& replace)
{
    QByteArray scenario = testsupport::readFile(testsupport::sourcePath(QStringLiteral("demo/kvom/module.ini")));
    for (const auto& [from, to] : replace) {
        QVERIFY2(scenario.contains(from), from.constData());
        scenario.replace(from, to);
    }
    TSimScenario parsed;
    QString why;
    QVERIFY2(TSimScenario::parse(scenario, parsed, &why), qPrintable(why));
    m_session->sim.setScenario(parsed);
}

TDiagnosiForm* TestDiagnosisShortSession::openDiagnosis()
{
    QGenericFormModal::setModalAnswerer([this](QGenericFormModal* d) -> TModalAnswer {
        // The choices of the diagnosis take the test's keys; those on the
        // way to it are confirmed.
        if (qobject_cast<TActivationForm*>(d) || qobject_cast<TLicenseAgreement*>(d)
            || (m_keysOnChoices && (qobject_cast<TSnapForm*>(d) || qobject_cast<TSelectBox*>(d))))
            return {};
        if (auto* box = qobject_cast<TMessageBox*>(d); box && box->getTextLabel()->text().contains(QLatin1String("buon")))
            m_outcomes << box->getCaptionLabel()->text().trimmed();
        return {true, 1, 0};
    });
    // The report's prompts (km, plate) are confirmed as they are.
    m_prompts.disconnect();
    QObject::connect(&m_prompts, &QTimer::timeout, [] {
        auto* input = qobject_cast<TInputData*>(QApplication::activeModalWidget());
        if (input && input->isVisible())
            keypad::keyClick(input->field(), Qt::Key_Return);
    });
    m_prompts.start(50);
    TDiagnosiForm* diagnosis = nullptr;
    demoroad::openDiagnosis(&m_session->main, &diagnosis);
    if (!diagnosis)
        return nullptr;
    m_keysOnChoices = true;
    if (!diagnosis->report.firstReadingDone() && diagnosis->timerGrabValues->isActive()) {
        diagnosis->timerGrabValues->stop();
        return diagnosis;
    }
    qWarning("the first reading came before the test could hold it");
    return nullptr;
}

bool TestDiagnosisShortSession::play(const std::function<void()>& run, const QList<demoroad::Step>& steps)
{
    int next = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (next < steps.size() && steps.at(next).ready()) {
            const demoroad::Step step = steps.at(next++);
            step.act();
        }
    });
    driver.start(20);
    dialogtest::ModalWatchdog watchdog;
    run();
    driver.stop();
    if (next != steps.size())
        qWarning("%d of %d steps ran", next, int(steps.size()));
    return !watchdog.fired && next == steps.size();
}

QString TestDiagnosisShortSession::filedReport() const
{
    const TLast50Entry newest = TLast50Index(TLast50Index::Diagnosis).entry(1);
    if (newest.strFile.isEmpty())
        return QString();
    return shortsession::plainText(testsupport::readFile(m_session->install.filePath(newest.strFile)));
}

void TestDiagnosisShortSession::firstReadingWithABoxOpen_data()
{
    QTest::addColumn<QString>("box");
    // Info answers after the link that say "being read".
    QTest::addColumn<int>("beingRead");
    QTest::newRow("group choice") << "group" << 9;
    QTest::newRow("parameter choice") << "parameters" << 9;
    QTest::newRow("fuel pump running") << "pump running" << 9;
    QTest::newRow("fuel pump ended before, no box") << "pump ended" << 21;
}

// The module is still reading the control unit's identity when the first
// reading falls due with a box of the form holding the refresh tick: the
// parameter choice (the module reads on meanwhile and has it at the
// reading), the group choice and the fuel pump (activations of the module:
// nothing is read while they run, the identity comes after them), or after
// a pump run with the infos still being read. The report files the identity
// the module gave in the session, never "being read".
void TestDiagnosisShortSession::firstReadingWithABoxOpen()
{
    QFETCH(QString, box);
    QFETCH(int, beingRead);
    m_session = std::make_unique<demoroad::DemoSession>(0.5);
    if (QTest::currentTestFailed())
        return;
    playDemoScenario({{"info_reading=4\n", QByteArray("info_reading=") + QByteArray::number(beingRead) + '\n'}});
    if (QTest::currentTestFailed())
        return;
    TDiagnosiForm* diagnosis = openDiagnosis();
    QVERIFY(diagnosis);
    frmMainForm* main = m_session->main;
    const QString filedBefore = shortsession::newestReport();
    const QString identity = QStringLiteral("NT31A00417");
    const auto formInfo = [diagnosis] { return QString::fromLatin1(diagnosis->lists.info[0].text); };
    // The page says "being read" when the box opens.
    QTRY_COMPARE_WITH_TIMEOUT(formInfo(), QStringLiteral("#"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(shortsession::moduleInfo(), QStringLiteral("#"), 20000);
    QString readAt;
    const auto takeReading = [&] {
        readAt = formInfo() + QLatin1Char('/') + shortsession::moduleInfo();
        QMetaObject::invokeMethod(diagnosis, "grabValues", Qt::DirectConnection);
    };
    if (box == QLatin1String("group")) {
        QCOMPARE(int(diagnosis->pages.currentPage), 1);
        QVERIFY(play([diagnosis] { keypad::keyClick(diagnosis, Qt::Key_Return); },
                     {{[] {
                           TSnapForm* snap = shortsession::shown<TSnapForm>();
                           return snap && snap->okEnabled();
                       },
                       [&] {
                           takeReading();
                           shortsession::key(shortsession::shown<TSnapForm>(), Qt::Key_Escape);
                       }}}));
        QCOMPARE(readAt, QStringLiteral("#/#"));
    } else if (box == QLatin1String("parameters")) {
        QVERIFY(play(
            [diagnosis] {
                // As the page's own way to it: the tick held while it is open.
                diagnosis->timerUpdateDati->stop();
                diagnosis->selectParStatiText();
                diagnosis->timerUpdateDati->start(diagnosis->refreshPeriod);
            },
            {{[&identity] { return shortsession::shown<TSelectBox>() && shortsession::moduleInfo() == identity; },
              [&] {
                  takeReading();
                  shortsession::key(shortsession::shown<TSelectBox>(), Qt::Key_Escape);
              }}}));
        QCOMPARE(readAt, QStringLiteral("#/") + identity);
    } else {
        const bool running = box == QLatin1String("pump running");
        diagnosis->setAttivazioniImpostazioni(0);
        diagnosis->pages.prlistAT_AreaAttivazioni->setSelected(0);
        QVERIFY(play([diagnosis] { diagnosis->executeSelectedActivation(0); },
                     {{[] { return shortsession::shows(shortsession::shown<TActivationForm>(), "Premere"); },
                       [] { shortsession::key(shortsession::shown<TActivationForm>(), Qt::Key_F3); }},
                      {[] { return shortsession::shows(shortsession::shown<TActivationForm>(), "Pompa attiva"); },
                       [&] {
                           if (running)
                               takeReading();
                           shortsession::key(shortsession::shown<TActivationForm>(), Qt::Key_F3);
                       }}}));
        QCOMPARE(m_outcomes, QStringList{"Pompa carburante"});
        if (!running) {
            // About 7 s of the module's time (the link runs at half) after
            // the run, no box open, the module still reading.
            QElapsedTimer ended;
            ended.start();
            QTRY_VERIFY_WITH_TIMEOUT(ended.elapsed() >= 3500 && !QApplication::activeModalWidget(), 30000);
            takeReading();
        }
        QCOMPARE(readAt, QStringLiteral("#/#"));
    }
    QVERIFY(diagnosis->report.firstReadingDone());
    // The module has the identity in the session; the mechanic leaves.
    QTRY_COMPARE_WITH_TIMEOUT(formInfo().trimmed(), identity, 60000);
    keypad::keyClick(diagnosis, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!main->diagnosiForm, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!shortsession::newestReport().isEmpty() && shortsession::newestReport() != filedBefore, 30000);
    const QString report = filedReport();
    QCOMPARE(report.count(QStringLiteral("PRIMA LETTURA PARAMETRI/STATI")), 1);
    for (const QString& info : {identity, QStringLiteral("SW 3.1.07"), QStringLiteral("ZAR00000000012345")})
        QVERIFY2(report.contains(QLatin1Char('>') + info + QLatin1Char('<')), qPrintable(info + QStringLiteral(" missing in ") + report));
    for (int caption : {16, 26})
        QVERIFY2(!report.contains(DiagnosisReport::reportCaption(caption)), qPrintable(report));
}

void TestDiagnosisShortSession::sessionEndsBeforeTheFirstReading_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("holds");
    QTest::addColumn<QStringList>("lacks");
    const QString reading = QStringLiteral("PRIMA LETTURA PARAMETRI/STATI");
    const QString notTaken = QStringLiteral("Prima lettura non eseguita: comunicazione con il modulo autodiagnosi interrotta");
    QTest::newRow("left by Escape")
        << "escape"
        << QStringList{reading, QStringLiteral("ERRORI PRESENTI ALL"), QStringLiteral("P0100"),
                       QStringLiteral("INFORMAZIONI TECNICHE"), QStringLiteral("COMUNICAZIONE INTERROTTA DALL")}
        << QStringList{notTaken, QStringLiteral("Nessun errore presente")};
    QTest::newRow("fuel pump run, then left by Escape")
        << "pump"
        << QStringList{QStringLiteral("Pompa carburante"), QStringLiteral("<b>OK</b>"), reading, QStringLiteral("P0100")}
        << QStringList{notTaken};
    QTest::newRow("module lost, then left")
        << "killed"
        << QStringList{reading, notTaken, QStringLiteral("COMUNICAZIONE CON IL MODULO AUTODIAGNOSI INTERROTTA")}
        << QStringList{};
}

// The session ends before its first reading fell due: the report holds the
// reading taken then from the module that still answers, or says it was not
// taken and why; what the mechanic ran before it is filed.
void TestDiagnosisShortSession::sessionEndsBeforeTheFirstReading()
{
    QFETCH(QString, how);
    QFETCH(QStringList, holds);
    QFETCH(QStringList, lacks);
    m_session = std::make_unique<demoroad::DemoSession>(0.5);
    if (QTest::currentTestFailed())
        return;
    TDiagnosiForm* diagnosis = openDiagnosis();
    QVERIFY(diagnosis);
    frmMainForm* main = m_session->main;
    const QString filedBefore = shortsession::newestReport();
    if (how == QLatin1String("pump")) {
        diagnosis->setAttivazioniImpostazioni(0);
        diagnosis->pages.prlistAT_AreaAttivazioni->setSelected(0);
        QVERIFY(play([diagnosis] { diagnosis->executeSelectedActivation(0); },
                     {{[] { return shortsession::shows(shortsession::shown<TActivationForm>(), "Premere"); },
                       [] { shortsession::key(shortsession::shown<TActivationForm>(), Qt::Key_F3); }},
                      {[] { return shortsession::shows(shortsession::shown<TActivationForm>(), "Pompa attiva"); },
                       [] { shortsession::key(shortsession::shown<TActivationForm>(), Qt::Key_F3); }}}));
        QCOMPARE(m_outcomes, QStringList{"Pompa carburante"});
    }
    QVERIFY(!diagnosis->report.firstReadingDone());
    if (how == QLatin1String("killed")) {
        m_session->sim.hangUpAt(QString::fromLatin1(TModuleSimulator::kAnyRequest));
        QTRY_VERIFY_WITH_TIMEOUT(CommonArea->pKvomThread->iErrorCode.load() < 0, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!diagnosis->timerUpdateDati->isActive() && !QApplication::activeModalWidget(), 30000);
    } else {
        // The errors the unit has are on the page.
        QTRY_VERIFY_WITH_TIMEOUT(diagnosis->blErrorsPresent, 20000);
    }
    keypad::keyClick(diagnosis, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!main->diagnosiForm, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!shortsession::newestReport().isEmpty() && shortsession::newestReport() != filedBefore, 30000);
    const QString report = filedReport();
    QVERIFY(report.contains(QStringLiteral("INIZIO ORA TEST")));
    for (const QString& text : holds)
        QVERIFY2(report.contains(text), qPrintable(text + QStringLiteral(" missing in ") + report));
    for (const QString& text : lacks)
        QVERIFY2(!report.contains(text), qPrintable(text + QStringLiteral(" in ") + report));
    // One reading, and the activation before it.
    QCOMPARE(report.count(QStringLiteral("PRIMA LETTURA PARAMETRI/STATI")), 1);
    if (how == QLatin1String("pump"))
        QVERIFY(report.indexOf(QStringLiteral("Pompa carburante")) < report.indexOf(QStringLiteral("PRIMA LETTURA")));
}

void TestDiagnosisShortSession::activationCancelledBeforeItsStart_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("name");
    QTest::newRow("fuel pump") << 0 << "Premere" << "#*/%1@";
    QTest::newRow("data copy") << 1 << "" << "#*/%3@";
}

// Escape at the module's opening question of an activation: the module
// never starts it, nobody is asked whether it worked, and the report files
// it as not run.
void TestDiagnosisShortSession::activationCancelledBeforeItsStart()
{
    QFETCH(int, row);
    QFETCH(QString, question);
    QFETCH(QString, name);
    m_session = std::make_unique<demoroad::DemoSession>(0.5);
    if (QTest::currentTestFailed())
        return;
    TDiagnosiForm* diagnosis = openDiagnosis();
    QVERIFY(diagnosis);
    diagnosis->report.setFirstReadingDone(true);
    diagnosis->setAttivazioniImpostazioni(0);
    diagnosis->pages.prlistAT_AreaAttivazioni->setSelected(row);
    QVERIFY(play([diagnosis] { diagnosis->executeSelectedActivation(0); },
                 {{[&question] {
                       TActivationForm* d = shortsession::shown<TActivationForm>();
                       return d && d->moduleAnswered() && d->button(TActivationForm::KeyCancel)->isVisible()
                              && (question.isEmpty() || shortsession::shows(d, qPrintable(question)));
                   },
                   [] { shortsession::key(shortsession::shown<TActivationForm>(), Qt::Key_Escape); }}}));
    QVERIFY2(m_outcomes.isEmpty(), qPrintable(m_outcomes.join(QLatin1Char(','))));
    const QString rows = shortsession::plainText(rowsText(diagnosis->report.rows()).toLatin1());
    QVERIFY2(rows.contains(name), qPrintable(rows));
    QVERIFY2(rows.contains(QStringLiteral("ANNULLATA PRIMA DELL")), qPrintable(rows));
    QVERIFY2(!rows.contains(QStringLiteral("<b>OK</b>")) && !rows.contains(QStringLiteral("<b>NOK</b>")), qPrintable(rows));
}

// Return on the errors page of a unit without errors ("ERRORI NON PRESENTI")
// starts no erase and writes no row.
void TestDiagnosisShortSession::returnOnAnErrorsPageWithoutErrors()
{
    m_session = std::make_unique<demoroad::DemoSession>(0.5);
    if (QTest::currentTestFailed())
        return;
    playDemoScenario({{"1=0x0100,0x08,0x00\n2=0x0300,0x28,0x01\n", ""},
                      {"3=0x0420,3,0\n", ""},
                      {"4=0x0300,0x08,0x00@6000..\n", ""}});
    if (QTest::currentTestFailed())
        return;
    TDiagnosiForm* diagnosis = openDiagnosis();
    QVERIFY(diagnosis);
    diagnosis->report.setFirstReadingDone(true);
    // To the errors page by Right.
    QTRY_VERIFY_WITH_TIMEOUT(!diagnosis->reference.documentationLoading(), 60000);
    keypad::keyClick(diagnosis, Qt::Key_Right);
    QCOMPARE(int(diagnosis->pages.currentPage), 2);
    QTRY_COMPARE_WITH_TIMEOUT(diagnosis->pages.prlistER_AreaErrori->GetDescription(0), QStringLiteral("ERRORI NON PRESENTI"),
                              20000);
    const int rowsBefore = diagnosis->report.rows().count;
    bool eraseShown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (TActivationForm* d = shortsession::shown<TActivationForm>()) {
            eraseShown = true;
            d->close();
        }
    });
    watch.start(20);
    keypad::keyClick(diagnosis, Qt::Key_Return);
    watch.stop();
    QVERIFY(!eraseShown);
    QCOMPARE(m_session->sim.erasures(), 0);
    QCOMPARE(diagnosis->report.rows().count, rowsBefore);
}

QTEST_MAIN(TestDiagnosisShortSession)
#include "tst_diagnosisshortsession.moc"
