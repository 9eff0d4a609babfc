// The group choice against the in-process module emulator: the group number
// answered digit by digit, the direct mode, a change of group by key, the
// choice left as it opened (the module asked nothing), a group the module
// lacks, Cancel restoring the last group, a link error.

#include "core/globals.h"
#include "core/tparsestrings.h"
#include "dialogs/tsnapform.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/moduledialog.h"
#include "widgets/tlabel.h"
#include "widgets/tparameterlist.h"

#include <QtTest>

#include <functional>

using namespace linktest;

namespace {

// This number names the activation section in groupScenario and is given to the dialog by
// makeDialog. Both must use the same value, or the dialog would ask for an activation the scenario
// does not describe.
constexpr int SNAP_CODE = 40;

// A module with `offered` groups (the first two with lists of their own)
// whose group choice asks `digits` digits and announces `listed` groups.
QByteArray groupScenario(int digits, int offered, int listed)
{
    // The arg chain and toLatin1 bind to the literal alone, so a percent sign inside the fixture's
    // own scenario is never substituted. The %4 marker stands in two steps and one arg fills both,
    // which keeps the announced group count the same before and after a choice.
    return fixture::scenario()
           + QStringLiteral("[groups]\ncount=%1\n"
                            "group=parameters=101,102; states=201\n"
                            "group=parameters=102; states=202\n"
                            "[activation %2]\n"
                            "step=message=0,0x01,0x12,0x21,%3; texts=0:112; values=0,0,%4; on=group>3|nogroup>2\n"
                            "step=message=0,0,0,0x20,0; texts=0:122; on=stay\n"
                            "step=message=0,0x01,0,0x21,0; texts=0:1; values=0,0,%4; on=polls:10\n"
                            "step=message=4,0,0,0x20,0; on=stay\n")
                 .arg(offered)
                 .arg(SNAP_CODE)
                 .arg(digits)
                 .arg(listed)
                 .toLatin1();
}

using dialogtest::Step;

// Reads the descriptions in row order and trims them, so that the tests compare words and not the
// padding of a row.
QStringList rows(const TParameterList* list)
{
    QStringList out;
    for (int i = 0; i < list->Count(); ++i)
        out.append(list->GetDescription(i).trimmed());
    return out;
}

} // namespace

// Each dialog test follows one path: link the emulator with a scenario, build the dialog, drive it
// through run, then compare the dialog's result with what the emulator recorded. Checking both
// sides matters, because a result such as 0 is shared by several endings.
class TestSnapForm : public QObject, protected ModuleBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    // QtTest calls init and cleanup around every test and every data row, so each row gets a newly
    // opened module and newly read texts.
    void init();
    void cleanup();

    void digitsOfTheGroupNumber();
    void noThreadAnswersMinusOne();
    void directModeAnswersTheLastGroupAndCloses_data();
    void directModeAnswersTheLastGroupAndCloses();
    void changeByKeyAndConfirm();
    void leftAsItOpenedAsksNothing_data();
    void leftAsItOpenedAsksNothing();
    void unavailableGroupThenCancelRestores();
    void linkErrorClosesWithZero();

private:
    bool linkModule(const QByteArray& scenario);
    TSnapForm* makeDialog(int lastGroup);
    // Runs exec(direct); each step acts once its condition holds. Answers
    // the result; `done` tells how many steps ran.
    int run(TSnapForm& dialog, bool direct, const QList<Step>& steps, int& done);
    void shot(TSnapForm& dialog, const QString& name);

    dialogtest::Environment env;
    // The dialog gets these three as raw pointers, so they must outlive it. They do, because each
    // test holds its dialog in a local unique_ptr that is gone before cleanup resets them, even
    // when a check fails half-way.
    std::unique_ptr<TParseParStates> parameters;
    std::unique_ptr<TParseParStates> states;
    std::unique_ptr<TParseParStates> activations;
};

void TestSnapForm::initTestCase()
{
    QVERIFY(env.setUp(0));
    // Backgrounds as pictures: the dialog's own ones.
    for (const char* name : {"/f_s-bt.png", "/f_s-as.png", "/f_s-bp.png"}) {
        QPixmap p(40, 20);
        p.fill(QColor(200, 210, 230));
        QVERIFY(p.save(env.imageDir + QLatin1String(name)));
    }
    // Set once for the whole class. No test here changes the scale, so cleanup has nothing to set
    // back.
    TKvomTiming::setScale(0.05);
    // The emulator of a loaded machine may answer later than a scaled
    // time-out: a late answer is not taken for silence.
    TKvomTiming::setReplyFloor(1000);
    subDirLanguage = QStringLiteral("ita");
}

void TestSnapForm::init()
{
    QString error;
    QVERIFY2(openModule(error), qPrintable(error));
    QVERIFY(fixture::write(*data));
    // The sources live only until init returns. The packed results go to strSubDirFiles, which is
    // where the parsers and the dialog read them.
    QTemporaryDir src;
    const QString text = src.path() + QStringLiteral("/text/");
    // Creates text/ together with its language directory, so it has to come before catalogues.list
    // is written there.
    QVERIFY(QDir().mkpath(text + QStringLiteral("ita")));
    QVERIFY(testsupport::writeFile(text + "catalogues.list",
                                   "languages ita\n"
                                   "parstates plain <lang>/param.txt  plugins/diagnosi/text/<lang>/param.txt\n"
                                   "parstates plain <lang>/stati.txt  plugins/diagnosi/text/<lang>/stati.txt\n"
                                   "parstates plain <lang>/attiva.txt plugins/diagnosi/text/<lang>/attiva.txt\n"));
    QVERIFY(testsupport::writeFile(text + "ita/param.txt",
                                   "101;Giri motore;Regime del motore\n112;Tensione batteria;Alimentazione\n"));
    QVERIFY(testsupport::writeFile(text + "ita/stati.txt", "201;Pedale freno;Interruttore\n202;Clima;Richiesta\n"));
    // The three names become the rows of the group list, in this order, when a scenario lists
    // three groups.
    QVERIFY(testsupport::writeFile(text + "ita/attiva.txt",
                                   "3027;Motore;\n3028;Elettrico;\n3029;Cambio;\n"));
    // Packing has to succeed before the parsers below are built, since they open the files it
    // produces.
    QVERIFY(packer::runCommand(QStringLiteral("catalogues"), {src.path(), strSubDirFiles}) == 0);
    const QString dir = strSubDirFiles + QStringLiteral("plugins/diagnosi/text/ita/");
    parameters = std::make_unique<TParseParStates>(dir + "param.txt", false);
    states = std::make_unique<TParseParStates>(dir + "stati.txt", false);
    activations = std::make_unique<TParseParStates>(dir + "attiva.txt", false);
}

void TestSnapForm::cleanup()
{
    dialogtest::dropPendingModalActions();
    parameters.reset();
    states.reset();
    activations.reset();
    closeModule();
}

bool TestSnapForm::linkModule(const QByteArray& scenario)
{
    return dialogtest::linkFixtureModule(*link, t, scenario);
}

// The caller owns the dialog and must delete it. Everything exec needs is set here, so a test
// changes only what it is about, as noThreadAnswersMinusOne does with the thread.
TSnapForm* TestSnapForm::makeDialog(int lastGroup)
{
    auto* d = new TSnapForm(nullptr, nullptr, strSubDirFiles + "plugins/diagnosi/text/ita", env.imageDir, 0.4f,
                            QStringLiteral("Selezione snap"));
    d->setParsers(parameters.get(), states.get(), activations.get());
    // Groups count from 1 while list rows count from 0: last group 2 opens with row 1 selected.
    d->setLastSnapSelected(lastGroup);
    d->setKvomComm(t);
    d->setSnapCode(SNAP_CODE);
    d->moveCenterParentWidget(false);
    return d;
}

// The exec call is handed over as a callable because it blocks until the dialog closes, so the
// steps have to act from within it. A step whose condition never held shows up as a too small
// `done`, which the tests compare.
int TestSnapForm::run(TSnapForm& dialog, bool direct, const QList<Step>& steps, int& done)
{
    return dialogtest::runSteps(dialog, steps, done, [&] { return dialog.exec(direct ? 1 : 0); });
}

void TestSnapForm::shot(TSnapForm& dialog, const QString& name)
{
    // Painted at once, because a step takes its picture right after a key, before the event loop
    // could deliver an ordinary update.
    dialog.repaint();
    dialogtest::saveScreen(&dialog, QStringLiteral("snap-") + name);
}

void TestSnapForm::digitsOfTheGroupNumber()
{
    // The last argument counts from the leftmost digit after padding to the given width: 12 in
    // three digits reads 0, 1, 2.
    QCOMPARE(TSnapForm::groupDigit(12, 2, 0), 1);
    QCOMPARE(TSnapForm::groupDigit(12, 2, 1), 2);
    QCOMPARE(TSnapForm::groupDigit(12, 3, 0), 0);
    QCOMPARE(TSnapForm::groupDigit(12, 3, 2), 2);
    QCOMPARE(TSnapForm::groupDigit(7, 1, 0), 7);
    // Fewer digits than the number: the low ones.
    QCOMPARE(TSnapForm::groupDigit(123, 2, 0), 2);
}

// The module is not linked here at all. The answer -1 keeps this case apart from the 0 of a
// cancelled choice.
void TestSnapForm::noThreadAnswersMinusOne()
{
    std::unique_ptr<TSnapForm> d(makeDialog(1));
    d->setKvomComm(nullptr);
    QCOMPARE(d->exec(0), -1);
    QVERIFY(d->isHidden());
}

void TestSnapForm::directModeAnswersTheLastGroupAndCloses_data()
{
    QTest::addColumn<int>("digits");
    QTest::addColumn<QList<int>>("answers");
    QTest::newRow("two digits") << 2 << QList<int>{1, 2};
    // The module sets the width, so group 12 is answered with a leading zero.
    QTest::newRow("three digits") << 3 << QList<int>{0, 1, 2};
}

void TestSnapForm::directModeAnswersTheLastGroupAndCloses()
{
    QFETCH(int, digits);
    QFETCH(QList<int>, answers);
    // Twelve groups must be offered as well as listed, or the emulator would refuse group 12.
    QVERIFY(linkModule(groupScenario(digits, 12, 12)));
    std::unique_ptr<TSnapForm> d(makeDialog(12));
    // Noted while the dialog is open: after exec returns the lists would count as not visible in
    // any case.
    bool listsShown = false;
    int done = 0;
    const int result = run(*d, true,
                           {{[&] { return d->isVisible(); },
                             [&] {
                                 listsShown = d->snapList()->isVisible() || d->parameterList()->isVisible();
                                 QCOMPARE(d->getTextLabel()->text().simplified(), QStringLiteral("Attendere prego..."));
                                 shot(*d, "direct");
                             }}},
                           done);
    // Direct mode answers 0 although the group was set, so the proof of success is the emulator's
    // active group below. No key is sent either: the dialog closes by itself.
    QCOMPARE(result, 0);
    QCOMPARE(done, 1);
    QVERIFY(!listsShown);
    // Each digit once, though the module repeats its request until answered.
    QCOMPARE(link->sim.activationAnswers(), answers);
    QCOMPARE(link->sim.activeGroup(), 12);
}

void TestSnapForm::changeByKeyAndConfirm()
{
    QVERIFY(linkModule(groupScenario(1, 3, 3)));
    std::unique_ptr<TSnapForm> d(makeDialog(1));
    QStringList groups, firstItems, changedItems;
    // The starting values are the wrong answers, so a step that never ran cannot pass the checks.
    bool okWhileChanging = true;
    int selectedWhileChanging = -1;
    int done = 0;
    const int result = run(
        *d, false,
        {{[&] { return d->isVisible(); }, [&] { shot(*d, "starting"); }},
         {[&] { return d->okEnabled(); },
          [&] {
              groups = rows(d->snapList());
              firstItems = rows(d->parameterList());
              shot(*d, "choosing");
              dialogtest::keyTo(d.get(), Qt::Key_Up);   // first row: nothing
              dialogtest::keyTo(d.get(), Qt::Key_Down); // group 2
              // Read in the same step as the key, before the change can finish and enable OK
              // again.
              okWhileChanging = d->okEnabled();
              dialogtest::keyTo(d.get(), Qt::Key_Down); // not selectable while changing
              selectedWhileChanging = d->snapList()->Selected();
              shot(*d, "changing");
          }},
         {[&] { return d->okEnabled(); },
          [&] {
              // The condition is the same as for the step before, but Down has disabled OK
              // meanwhile, so it holds again only when the change is complete.
              changedItems = rows(d->parameterList());
              shot(*d, "changed");
              dialogtest::keyTo(d.get(), Qt::Key_Return);
          }}},
        done);
    QCOMPARE(done, 3);
    // Row 1 is confirmed and the answer is its group number, 2.
    QCOMPARE(result, 2);
    QCOMPARE(groups, (QStringList{"Motore", "Elettrico", "Cambio"}));
    // What the module polls as the dialog opens: no group chosen yet.
    QCOMPARE(firstItems, (QStringList{"Giri motore", "Tensione batteria", "Pedale freno", "Clima"}));
    QVERIFY(!okWhileChanging);
    // The first Down moved from row 0 to row 1. Had the second one counted, this would be 2.
    QCOMPARE(selectedWhileChanging, 1);
    QCOMPARE(changedItems, (QStringList{"Tensione batteria", "Clima"}));
    // The start asks nothing; the change asks for group 2.
    QCOMPARE(link->sim.activationAnswers(), (QList<int>{2}));
    QCOMPARE(link->sim.activeGroup(), 2);
}

void TestSnapForm::leftAsItOpenedAsksNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 0;
    // Return confirms the group the dialog opened with, while Escape answers 0 for the same
    // untouched choice.
    QTest::newRow("Return") << int(Qt::Key_Return) << 2;
}

void TestSnapForm::leftAsItOpenedAsksNothing()
{
    QFETCH(int, key);
    QVERIFY(linkModule(groupScenario(1, 3, 3)));
    // Opened on group 2 and not 1, so that the selected row and the answer to Return must come
    // from the last group and not from a default first row.
    std::unique_ptr<TSnapForm> d(makeDialog(2));
    QStringList items;
    int selected = -1;
    int done = 0;
    // Up and Down between would each ask the module for a group.
    const int result = run(*d, false,
                           {{[&] { return d->okEnabled(); },
                             [&] {
                                 items = rows(d->parameterList());
                                 selected = d->snapList()->Selected();
                                 dialogtest::keyTo(d.get(), key);
                             }}},
                           done);
    QCOMPARE(done, 1);
    // QTEST compares with the data column of that name, which is why only the key is fetched
    // above.
    QTEST(result, "result");
    QCOMPARE(selected, 1);
    QVERIFY(!items.isEmpty());
    // The module asked nothing: no group chosen, the choice's activation
    // broken off.
    QCOMPARE(link->sim.activationAnswers(), QList<int>{});
    QCOMPARE(link->sim.activeGroup(), 0);
    // The module may end its script after the dialog has returned, hence the wait. The group is
    // checked once more afterwards, because ending the script must not choose one.
    QTRY_COMPARE(link->sim.activationScriptNumber(), -1);
    QCOMPARE(link->sim.activeGroup(), 0);
}

void TestSnapForm::unavailableGroupThenCancelRestores()
{
    // Three groups listed, two offered: the third is refused.
    QVERIFY(linkModule(groupScenario(1, 2, 3)));
    // Group 1 is the one to be restored. The steps accept group 2 first, so that the last accepted
    // group and the one the dialog opened with differ.
    std::unique_ptr<TSnapForm> d(makeDialog(1));
    QStringList refusedItems;
    bool okWhenRefused = true;
    bool listsHiddenWhileRestoring = false;
    int done = 0;
    const int result = run(
        *d, false,
        {{[&] { return d->okEnabled(); }, [&] { d->snapList()->setSelected(1); }},
         {[&] { return d->okEnabled() && link->sim.activeGroup() == 2; }, [&] { d->snapList()->setSelected(2); }},
         {[&] { return d->snapList()->Selectable() == 1 && !d->okEnabled(); },
          [&] {
              // OK is disabled during a change too. The list being selectable again is what tells
              // a refusal from a change still running.
              refusedItems = rows(d->parameterList());
              okWhenRefused = d->okEnabled();
              shot(*d, "unavailable");
              dialogtest::keyTo(d.get(), Qt::Key_Return);   // disabled: nothing
          }},
         // The user reads the texts while the module ends the refused choice.
         {[&] { return link->sim.activationScriptNumber() == -1 && t->iSubState.load() == 4; },
          [&] {
              dialogtest::keyTo(d.get(), Qt::Key_Escape);
              // Checked right after Escape, since the dialog closes by itself once the group is
              // restored.
              listsHiddenWhileRestoring = d->snapList()->isHidden() && d->parameterList()->isHidden();
              shot(*d, "restoring");
          }}},
        done);
    QCOMPARE(done, 4);
    QCOMPARE(result, 0);
    QCOMPARE(refusedItems, (QStringList{"Gruppo parametri/stati non disponibile",
                                        "Selezionare un'altro gruppo parametri/stati"}));
    QVERIFY(!okWhenRefused);
    QVERIFY(listsHiddenWhileRestoring);
    // Group 2 is accepted, group 3 refused, and Escape asks for group 1. Cancel goes back to the
    // group given by setLastSnapSelected, not to the last accepted one.
    QCOMPARE(link->sim.activationAnswers(), (QList<int>{2, 3, 1}));
    QCOMPARE(link->sim.activeGroup(), 1);
}

void TestSnapForm::linkErrorClosesWithZero()
{
    QVERIFY(linkModule(groupScenario(1, 3, 3)));
    std::unique_ptr<TSnapForm> d(makeDialog(1));
    int done = 0;
    const int result = run(*d, false,
                           {{[&] { return d->okEnabled(); },
                             [&] {
                                 // The module falls silent before the row changes, so the request
                                 // for the new group gets no reply. Row 2 is group 3, which this
                                 // scenario does offer, so a refusal cannot be the cause of the
                                 // closing.
                                 link->setFault(&TSimFaults::silent, QStringLiteral("all"));
                                 d->snapList()->setSelected(2);
                             }}},
                           done);
    QCOMPARE(done, 1);
    QCOMPARE(result, 0);
    // The result 0 equals that of a cancel, so the thread's negative error code is what shows that
    // the link failed.
    QVERIFY(t->iErrorCode.load() < 0);
}

QTEST_MAIN(TestSnapForm)
#include "tst_snapform.moc"
