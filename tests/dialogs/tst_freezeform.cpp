// The freeze frame against the in-process module emulator: the activation
// dialog while the module collects, then the rows of the error, the
// parameters and the states with their report tokens; the button while the
// module waits for a key; an activation that ends without data, also when
// the form's own poll is the first to hear of the end; the value and code
// texts.

#include "core/globals.h"
#include "core/tclock.h"
#include "core/tparsestrings.h"
#include "dialogs/tactivationform.h"
#include "dialogs/tfreezeform.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/moduledialog.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tparameterlist.h"

#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <functional>

using namespace linktest;

namespace {

constexpr int FREEZE_CODE = 41;

// The module collects (a text message, then `collecting`), then reports
// the frame ready; the control unit has a freeze-frame error P0420.
QByteArray freezeScenario(const QByteArray& collecting, const QByteArray& ready)
{
    return fixture::scenario() + "[errors]\n3=0x0420,3,0\n4=0x0133,3,0\n[activation 41]\n"
           "step=message=0,0,0,0x20,0; texts=0:31; on=polls:2\n"
           "step=" + collecting + "\n" + ready;
}

const QByteArray READY = "step=message=3,0,0,0x20,0; on=stay\n";

float freezeValueFromBits(quint32 bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

using dialogtest::Step;

} // namespace

class TestFreezeForm : public QObject, protected ModuleBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void parameterTexts_data();
    void parameterTexts();
    void errorCodeTexts();
    void noThreadAnswersMinusOne();
    void frameRowsAndTokens();
    void buttonSendsKeyOneWhileTheModuleWaits();
    void activationEndingWithoutDataCloses();
    void endHeardFirstByTheFormCloses();
    void silentModuleLeavesNoValues_data();
    void silentModuleLeavesNoValues();
    void endedLinkLeavesNoValuesForGood_data();
    void endedLinkLeavesNoValuesForGood();

private:
    bool linkModule(const QByteArray& scenario);
    TFreezeForm* makeDialog();
    int run(TFreezeForm& dialog, const QList<Step>& steps, int& done);

    dialogtest::Environment env;
    std::unique_ptr<TParseStrings> parameters;
    std::unique_ptr<TParseStrings> states;
    std::unique_ptr<TParseStrings> stateValues;
};

void TestFreezeForm::initTestCase()
{
    QVERIFY(env.setUp(1));
    TKvomTiming::setScale(0.05);
    // A loaded machine's emulator may answer later than a scaled time-out.
    TKvomTiming::setReplyFloor(1000);
    subDirLanguage = QStringLiteral("ita");
}

void TestFreezeForm::init()
{
    QString error;
    QVERIFY2(openModule(error), qPrintable(error));
    QVERIFY(fixture::write(*data));
    const QString dir = strSubDirFiles + QStringLiteral("plugins/diagnosi/text/ita/");
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(testsupport::writeFile(dir + "messag.txt", "31;Raccolta dati in corso;\n32;Premere OK;\n"));
    QVERIFY(testsupport::writeFile(dir + "param.txt", "101;Giri motore;\n112;Tensione batteria;\n"));
    QVERIFY(testsupport::writeFile(dir + "stati.txt", "201;Pedale freno;\n202;Clima;\n"));
    QVERIFY(testsupport::writeFile(dir + "valstati.txt", "11;Premuto;\n258;Spento;\n"));
    parameters = std::make_unique<TParseStrings>(dir + "param.txt", false, 10, false);
    states = std::make_unique<TParseStrings>(dir + "stati.txt", false, 10, false);
    stateValues = std::make_unique<TParseStrings>(dir + "valstati.txt", false, 10, false);
}

void TestFreezeForm::cleanup()
{
    dialogtest::dropPendingModalActions();
    TClock::setCurrent(nullptr);
    parameters.reset();
    states.reset();
    stateValues.reset();
    closeModule();
}

bool TestFreezeForm::linkModule(const QByteArray& scenario)
{
    return dialogtest::linkFixtureModule(*link, t, scenario);
}

namespace {

// The descriptions of the rows from `first` on, joined by blanks: a text
// laid over several rows reads as one.
QString rowsFrom(const TParameterList& rows, int first)
{
    QStringList texts;
    for (int row = first; row < rows.Count(); ++row)
        texts << rows.GetDescription(row);
    return texts.join(QLatin1Char(' '));
}

} // namespace

TFreezeForm* TestFreezeForm::makeDialog()
{
    auto* d = new TFreezeForm(nullptr, strSubDirFiles + "plugins/diagnosi/text/ita", env.imageDir, 0.4f,
                              QStringLiteral("Freeze Frame"));
    d->application = qApp;
    d->setFileParametri(parameters.get());
    d->setFileStati(states.get());
    d->setFilePossibiliStati(stateValues.get());
    d->setFileErroriSae(nullptr);
    d->setFileErroriMake(nullptr);
    d->moveCenterParentWidget(false);
    d->setCommKvom(t);
    d->setFreezeCode(FREEZE_CODE);
    return d;
}

int TestFreezeForm::run(TFreezeForm& dialog, const QList<Step>& steps, int& done)
{
    return dialogtest::runSteps(dialog, steps, done, [&] { return dialog.exec(); });
}

void TestFreezeForm::parameterTexts_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("value") << 812.5f << 1 << 101 << "812.5";
    QTest::newRow("lowest shown") << -999999.0f << 1 << 101 << "-999999.0";
    QTest::newRow("not read") << -1000000.0f << 1 << 101 << "--------";
    QTest::newRow("no code") << 5.0f << 0 << 0 << "--------";
    QTest::newRow("marker FD") << freezeValueFromBits(0x4F7DFDFE) << 0 << 101 << ">><<";
    QTest::newRow("marker FE") << freezeValueFromBits(0x4F7EFEFF) << 0 << 101 << "0";
    QTest::newRow("not available") << freezeValueFromBits(0x4F800000) << 0 << 101 << "--------";
}

void TestFreezeForm::parameterTexts()
{
    QFETCH(float, value);
    QFETCH(int, decimals);
    QFETCH(int, code);
    QFETCH(QString, text);
    TparametriA p;
    p.value = value;
    p.decimals = static_cast<unsigned char>(decimals);
    p.code = code;
    QCOMPARE(TFreezeForm::parameterText(p), text);
}

void TestFreezeForm::errorCodeTexts()
{
    TerroriA raw;
    raw.code = 0x12AB34;
    raw.codeLength = 1;
    QCOMPARE(TFreezeForm::errorCodeText(raw), QStringLiteral("12AB34"));
    TerroriA body;
    body.letterClass = 8;
    body.code = 0x4123;
    QCOMPARE(TFreezeForm::errorCodeText(body), QStringLiteral("B0123"));
    body.letterClass = 3;   // not a class: P
    QCOMPARE(TFreezeForm::errorCodeText(body), QStringLiteral("P0123"));
}

void TestFreezeForm::noThreadAnswersMinusOne()
{
    std::unique_ptr<TFreezeForm> d(makeDialog());
    d->setCommKvom(nullptr);
    QCOMPARE(d->exec(), -1);
    QVERIFY(d->isHidden());
    QVERIFY(d->activationDialog()->isHidden());
}

void TestFreezeForm::frameRowsAndTokens()
{
    QVERIFY(linkModule(freezeScenario("message=0,0,0,0x20,0; texts=0:31; on=polls:3", READY)));
    std::unique_ptr<TFreezeForm> d(makeDialog());
    QStringList collectingRows;
    bool activationShown = false;
    // The wait box is narrower than the list: no row may show beside it.
    bool rowsBesideTheBox = true;
    int done = 0;
    const int result = run(*d,
                           {{[&] { return d->activationDialog()->isVisible() && d->isVisible(); },
                             [&] {
                                 activationShown = true;
                                 const QWidget* list = d->itemList();
                                 const QRect rows(list->mapToGlobal(QPoint(0, 0)), list->size());
                                 rowsBesideTheBox = list->isVisible()
                                                    && !d->activationDialog()->frameGeometry().contains(rows);
                                 for (int i = 0; i < d->itemList()->Count(); ++i)
                                     collectingRows.append(d->itemList()->GetValue(i));
                                 dialogtest::saveScreen(d->activationDialog(), "freeze-collecting");
                             }},
                            {[&] { return d->itemList()->GetValue(0) == QLatin1String("FREEZE")
                                          && d->itemList()->GetValue(5) != QLatin1String("--------"); },
                             [&] {
                                 d->repaint();
                                 dialogtest::saveScreen(d.get(), "freeze-frame");
                                 d->getButton(0)->Click();
                             }}},
                           done);
    QCOMPARE(done, 2);
    QCOMPARE(result, 0);
    QVERIFY(activationShown);
    QVERIFY(!rowsBesideTheBox);
    // Two empty rows, then the parameters and the states not read yet.
    QCOMPARE(collectingRows, (QStringList{"", "", "--------", "--------", "--------", "--------"}));

    const TParameterList* rows = d->itemList();
    QCOMPARE(rows->Count(), 6);
    // The first freeze-frame error in list order.
    QCOMPARE(rows->GetDescription(0), QStringLiteral("Codice Errore P0420"));
    QCOMPARE(rows->GetDescription(1), QString());
    QCOMPARE(rows->GetDescription(2), QStringLiteral("Giri motore"));
    QCOMPARE(rows->GetValue(2), QStringLiteral("812.5"));
    QCOMPARE(rows->GetDescription(4), QStringLiteral("Pedale freno"));
    QCOMPARE(rows->GetValue(4), QStringLiteral("Premuto"));
    QCOMPARE(rows->GetValue(5), QStringLiteral("Spento"));

    QString code, value;
    d->getFreezeError(code, value);
    QCOMPARE(code, QStringLiteral("P0420"));
    QCOMPARE(value, QStringLiteral("FREEZE"));
    QString names[TFreezeForm::PARAMETERS], values[TFreezeForm::PARAMETERS];
    int count = -1;
    d->getFreezeParameters(names, values, count);
    QCOMPARE(count, 2);
    QCOMPARE(names[0], QStringLiteral("#*/^101@"));
    QCOMPARE(values[0], QStringLiteral("812.5"));
    QCOMPARE(names[1], QStringLiteral("#*/^112@"));
    QCOMPARE(values[1], rows->GetValue(3));
    d->getFreezeStates(names, values, count);
    QCOMPARE(count, 2);
    QCOMPARE(names[0], QStringLiteral("#*/(201@"));
    // The state value itself, not the text of its row.
    QCOMPARE(values[0], QStringLiteral("#*/$11@"));
    QCOMPARE(names[1], QStringLiteral("#*/(202@"));
    QCOMPARE(values[1], QStringLiteral("#*/$258@"));
    // The dialog stopped the activation it started.
    QVERIFY(QTest::qWaitFor([&] { return link->sim.activationScriptNumber() == -1; }, 5000));
}

void TestFreezeForm::buttonSendsKeyOneWhileTheModuleWaits()
{
    QVERIFY(linkModule(freezeScenario("message=0,0,1,0x21,0; texts=0:32; on=stay", READY)));
    std::unique_ptr<TFreezeForm> d(makeDialog());
    int done = 0;
    const int result = run(*d,
                           {{[&] { return d->activationDialog()->currentMessage().kind == 1; },
                             [&] { d->getButton(0)->Click(); }}},
                           done);
    QCOMPARE(done, 1);
    QCOMPARE(result, 0);
    // Key 1 was handed to the thread as the answer before the stop.
    {
        QMutexLocker lock(&t->tableMutex());
        QCOMPARE(t->activationMessage.answer, 1);
    }
    QVERIFY(!t->blAnswerAllowed.load());
    QVERIFY(QTest::qWaitFor([&] { return link->sim.activationScriptNumber() == -1; }, 5000));
}

void TestFreezeForm::activationEndingWithoutDataCloses()
{
    QVERIFY(linkModule(freezeScenario("message=0,0,0,0x20,0; texts=0:31; on=polls:2>end", QByteArray())));
    std::unique_ptr<TFreezeForm> d(makeDialog());
    int done = 0;
    const int result = run(*d, {}, done);
    QCOMPARE(result, 0);
    QString code = "x", value = "y";
    d->getFreezeError(code, value);
    QCOMPARE(code, QString());
    QCOMPARE(value, QString());
    QCOMPARE(d->itemList()->GetValue(0), QString());
    QVERIFY(d->activationDialog()->isHidden());
}

void TestFreezeForm::endHeardFirstByTheFormCloses()
{
    // The module reports an activation's end once. The form and the
    // activation dialog both poll for it, each on its own timer; whichever
    // comes first after the end hears of it, and the other never does.
    QVERIFY(linkModule(freezeScenario("message=0,0,0,0x20,0; texts=0:31; on=polls:1>end", QByteArray())));
    // The start wait holds until the test moves this clock on: the module
    // ends the activation before either poll runs.
    auto clock = std::make_shared<TVirtualClock>();
    TClock::setCurrent(clock);
    std::unique_ptr<TFreezeForm> d(makeDialog());
    int done = 0;
    const int result = run(*d,
                           {{[&] { return t->iActivationEnd.load() != 0; },
                             [&] {
                                 clock->advance(TActivationForm::kStartWaitMs);
                                 QVERIFY(d->pollTimer()->isActive());
                                 QVERIFY(d->activationDialog()->pollTimer()->isActive());
                                 // The form's tick comes before the dialog's.
                                 d->TimerUpdate_timeout();
                             }}},
                           done);
    QCOMPARE(done, 1);
    QCOMPARE(result, 0);
    QVERIFY(d->isHidden());
    QVERIFY(d->activationDialog()->isHidden());
    QVERIFY(!d->activationDialog()->pollTimer()->isActive());
    QVERIFY(!d->pollTimer()->isActive());
    QCOMPARE(d->itemList()->GetValue(0), QString());
}

void TestFreezeForm::silentModuleLeavesNoValues_data()
{
    QTest::addColumn<bool>("closeInTheSilence");
    QTest::newRow("it answers again") << false;
    QTest::newRow("closed while it is silent") << true;
}

// The frame is on show and the module stops (a stopped process): its last
// values are not shown as current, the rows say why, and with its next
// answers they come back. Closed in the silence, what the dialog shows is
// no reading.
void TestFreezeForm::silentModuleLeavesNoValues()
{
    QFETCH(bool, closeInTheSilence);
    QVERIFY(linkModule(freezeScenario("message=0,0,0,0x20,0; texts=0:31; on=polls:3", READY)));
    std::unique_ptr<TFreezeForm> d(makeDialog());
    const TParameterList* rows = d->itemList();
    const QString note = QStringLiteral("Il modulo autodiagnosi non risponde: i valori non sono aggiornati.");
    bool sawSilence = false;
    bool cameBack = false;
    int done = 0;
    const auto frameShown = [&] {
        return rows->GetValue(0) == QLatin1String("FREEZE") && rows->GetValue(2) == QLatin1String("812.5")
               && rows->GetValue(5) == QLatin1String("Spento");
    };
    QList<Step> steps = {
        {frameShown, [&] { link->sim.pauseNow(3000); }},
        {[&] { return d->showsModuleSilent(); },
         [&] {
             sawSilence = true;
             QCOMPARE(rows->GetDescription(0), QStringLiteral("Codice Errore P0420"));
             QCOMPARE(rows->GetDescription(1), note);
             for (int row = 2; row < rows->Count(); ++row)
                 QCOMPARE(rows->GetValue(row), QString());
             if (closeInTheSilence)
                 d->getButton(0)->Click();
         }},
    };
    if (!closeInTheSilence)
        steps.append({[&] { return !link->sim.pausing() && !d->showsModuleSilent() && frameShown(); },
                      [&] {
                          cameBack = true;
                          QCOMPARE(rows->GetDescription(1), QString());
                          d->getButton(0)->Click();
                      }});
    const int result = run(*d, steps, done);
    QCOMPARE(done, int(steps.size()));
    QCOMPARE(result, 0);
    QVERIFY(sawSilence);
    QCOMPARE(cameBack, !closeInTheSilence);
    QCOMPARE(d->showsModuleSilent(), closeInTheSilence);
    QTRY_VERIFY_WITH_TIMEOUT(!link->sim.pausing(), 20000);
}

void TestFreezeForm::endedLinkLeavesNoValuesForGood_data()
{
    // 0: killed.
    QTest::addColumn<int>("pauseMs");
    QTest::newRow("the module killed") << 0;
    QTest::newRow("the module stopped for good") << 600000;
}

// The frame is on show and the module goes, killed or stopped for good:
// once its link is declared lost nothing refreshes the values any more, and
// the silence rule no longer sees them. The rows show none and say that the
// link went, for as long as the dialog stays open, and the dialog tells its
// caller once; what it shows is no reading.
void TestFreezeForm::endedLinkLeavesNoValuesForGood()
{
    QFETCH(int, pauseMs);
    QVERIFY(linkModule(freezeScenario("message=0,0,0,0x20,0; texts=0:31; on=polls:3", READY)));
    std::unique_ptr<TFreezeForm> d(makeDialog());
    QSignalSpy ended(d.get(), &TFreezeForm::linkEnded);
    const TParameterList* rows = d->itemList();
    const QString note =
        QStringLiteral("Comunicazione con il modulo autodiagnosi interrotta: i valori non sono aggiornati.");
    bool heldForGood = false;
    int done = 0;
    const QList<Step> steps = {
        {[&] { return rows->GetValue(0) == QLatin1String("FREEZE") && rows->GetValue(2) == QLatin1String("812.5"); },
         [&] {
             if (pauseMs == 0)
                 link->sim.hangUpAt(QString::fromLatin1(TModuleSimulator::kAnyRequest));
             else
                 link->sim.pauseNow(pauseMs);
         }},
        {[&] { return t->iErrorCode.load() < 0; },
         [&] {
             // Once nothing polls the module for the view any more (its
             // poll and its activation dialog's stopped), nothing can
             // bring a value back.
             QVERIFY(QTest::qWaitFor([&] {
                 return d->showsLinkEnded() && !d->pollTimer()->isActive()
                        && !d->activationDialog()->pollTimer()->isActive();
             }, 20000));
             heldForGood = d->showsLinkEnded() && d->showsNoReading() && !d->pollTimer()->isActive()
                           && rows->GetDescription(0) == QLatin1String("Codice Errore P0420")
                           && rowsFrom(*rows, 1).startsWith(note);
             for (int row = 1; row < rows->Count(); ++row)
                 heldForGood = heldForGood && rows->GetValue(row).isEmpty();
             // At 320x240 the note is read whole: no row of it is cut.
             QCoreApplication::processEvents();
             QVERIFY(!d->grab().isNull());
             for (const TPaintedText& painted : rows->paintedTexts())
                 if (!painted.text.isEmpty() && note.contains(painted.text.simplified()))
                     QVERIFY2(!painted.cut, qPrintable(painted.text));
             d->getButton(0)->Click();
         }},
    };
    const int result = run(*d, steps, done);
    QCOMPARE(done, int(steps.size()));
    QCOMPARE(result, 0);
    QVERIFY(heldForGood);
    QCOMPARE(ended.count(), 1);
}

QTEST_MAIN(TestFreezeForm)
#include "tst_freezeform.moc"
