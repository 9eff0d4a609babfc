// Forms by name: the kinds, placing, the manual-procedure set, the road-test
// exclusion, connections made once, the timed requests; and the shell verbs
// that drive forms and the module thread.

#include "core/globals.h"
#include "core/tinifiles.h"
#include "link/leggikvom1.h"
#include "link/tkvomcommandlist.h"
#include "shell/commonarea.h"
#include "shell/formregistry.h"
#include "shell/mainform.h"
#include "tests/support/formfixture.h"

#include <QtTest>

#include <memory>

using formtest::TestForm;

namespace {

// Gives null for a null form and for a form of any other class. Most callers use the result at
// once, so a wrong kind of form in a slot ends the test run instead of failing one check.
TestForm* asTest(QGenericForm* form)
{
    return qobject_cast<TestForm*>(form);
}

// The script the tests' window runs. `seen(x)` leaves x in the window's `seen` list, so a test can
// read which events were raised, how often and in what order. The last handler runs real verbs: it
// shows the selection form and destroys the technical one that asked.
const QByteArray kEvents =
    "event onA{\n\tseen(a)\n}\n"
    "event onB{\n\tseen(b)\n}\n"
    "event onSelfendrForm_launchDiagnosis{\n\tseen(launch)\n}\n"
    "event onDiagnosiForm_requestToClose{\n\tseen(refused)\n}\n"
    "event onSelfendrForm_launchRoadTest_1{\n\tseen(replay)\n}\n"
    "event onInfoTecnForm_requestToClose{\n\tshowform(selfendraform);\n\tdestroyforms(infotecnform);\n}\n";

} // namespace

// Drives the window through `executeAction` and its by-name calls, then reads the form slots, the
// help index, the `seen` list and the shared `CommonArea`. Every test, and every row of a
// data-driven one, gets a new installation and a new window, while the registered test forms last
// for the whole run. Globals outlive a window, so a test calls `select` before it relies on the
// chosen system.
class TestFormRegistry : public QObject
{
    Q_OBJECT

    std::unique_ptr<formtest::Installation> m_install;
    // Owned by the fixture: made in `init`, deleted in `cleanup`. It is a bare pointer so that the
    // order against `m_install` is written out there.
    formtest::RecordingMain* m_main = nullptr;

    // Sets the vehicle choice that decides which form a request gets. The whole record is reset
    // first, so a plant code or variant must be set after this call or it is lost.
    void select(const QString& system, int systemSelected = 0)
    {
        CommonArea->carDatabase = TCarDatabase::null;
        CommonArea->carDatabase.strNumeroSistema = system;
        CommonArea->carDatabase.iSystemSelected = systemSelected;
        // The scan's record is emptied too, so that what `loadEobdConfig` puts there can't come
        // from an earlier test.
        CommonArea->scanCarDatabase = TCarDatabase::null;
    }

private slots:
    void initTestCase() { formtest::registerTestForms(); }
    void cleanupTestCase() { TFormRegistry::clear(); }

    // The installation comes before the window, which runs the events written into it.
    void init()
    {
        m_install = std::make_unique<formtest::Installation>(kEvents);
        m_main = new formtest::RecordingMain;
        // Both are globals. `namesOutsideTheTableAndExclusions` leaves `iFunctionSel` at 3, and
        // the next test must start with no service function chosen.
        iFunctionSel = 0;
        iStepFunction = 0;
    }

    // The reverse of `init`: the window goes while its installation is still there.
    void cleanup()
    {
        delete m_main;
        m_main = nullptr;
        m_install.reset();
    }

    void requestPlacesTheForm_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QRect>("geometry");
        // The request's numbers are x, y, width and height in a larger scale, multiplied by 0.4
        // and rounded to the nearest: 10 gives 4, 86 gives 34.4 and so 34, 580 gives 232, 714
        // gives 285.6 and so 286.
        QTest::newRow("rectangle") << "instanceform(roadtestform,10:86:580:714)" << QRect(4, 34, 232, 286);
        QTest::newRow("default geometry, no wait box") << "instanceform(roadtestform,,false)"
                                                       << QRect(26, 8, 294, 232);
        // A request without a geometry part gets the same default rectangle as one whose geometry
        // is empty, and the letter case of verb and form name doesn't matter.
        QTest::newRow("name alone, upper case") << "INSTANCEFORM(RoadTestForm)" << QRect(26, 8, 294, 232);
        // A part that is missing or no number counts as 0, and the request still succeeds: 10
        // gives x = 4, the other three are 0.
        QTest::newRow("parts missing or not numbers") << "instanceform(roadtestform,10:x)" << QRect(4, 0, 0, 0);
    }

    void requestPlacesTheForm()
    {
        QFETCH(QString, request);
        QFETCH(QRect, geometry);
        // System 27 allows a road test; for system 9 the same request is refused, as
        // `namesOutsideTheTableAndExclusions` checks.
        select(QStringLiteral("27"));
        QVERIFY(m_main->executeAction(request));
        QVERIFY(m_main->roadTestForm);
        QCOMPARE(m_main->roadTestForm->geometry(), geometry);
        QCOMPARE(asTest(m_main->roadTestForm)->directory, QByteArray("plugins/roadtest"));
        QCOMPARE(m_main->iHelpIndex, 1);
    }

    void diagnosisRequestFollowsTheManualProcedureSet_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<bool>("manual");
        // The values stand at the edges of the ranges: 501 and 550 are in while 500 and 551 are
        // out, 1200 is in and 1201 out, 9000 in and 9001 out. Leading zeros are not simply
        // dropped: "0026" counts as "26" does, but "027" is not "27".
        for (const char* s : {"26", "0026", "27", "1", "3", "9", "10", "501", "550", "900", "1200", "6500", "9000"})
            QTest::newRow(s) << s << true;
        for (const char* s : {"027", "2", "500", "551", "1201", "9001", "abc", ""})
            QTest::newRow(s) << s << false;
    }

    void diagnosisRequestFollowsTheManualProcedureSet()
    {
        QFETCH(QString, system);
        QFETCH(bool, manual);
        select(system);
        // The request names the manual procedure in every row, yet the chosen system decides: "26"
        // fills the function slot, "2" fills the diagnosis slot.
        QVERIFY(m_main->executeAction(QStringLiteral("instanceform(manualprocform,,false)")));
        QCOMPARE(bool(m_main->functionForm), manual);
        QCOMPARE(bool(m_main->diagnosiForm), !manual);
        // Takes the form from the slot that should be filled; the two checks above have shown that
        // it is not null.
        QGenericForm* form = manual ? m_main->functionForm : m_main->diagnosiForm;
        QCOMPARE(asTest(form)->kind, manual ? TFormRegistry::ManualProcForm : TFormRegistry::DiagnosiForm);
        QCOMPARE(m_main->iHelpIndex, manual ? 5 : 1);
        // A new module thread in both cases.
        QVERIFY(CommonArea->pKvomThread);
        // Asked again: the same form, whichever slot holds it.
        QCOMPARE(m_main->instanceFormByName(QStringLiteral("diagnosiform")), form);
    }

    // A manual procedure left alive is never the diagnosis of another
    // system: that request builds its own form, and the procedure keeps its
    // slot under its own names.
    void diagnosisOfAnotherSystemIsNotTheProcedure()
    {
        // System 26 is in the manual-procedure set, so asking for a diagnosis builds a procedure
        // and puts it in the function slot.
        select(QStringLiteral("26"));
        QVERIFY(m_main->executeAction(QStringLiteral("instanceform(diagnosiform,,false)")));
        QGenericForm* procedure = m_main->functionForm;
        QVERIFY(procedure);
        // From here on the function slot still holds the old procedure, but the chosen system is
        // an ordinary one. The lookup by the diagnosis name must find nothing, or the procedure of
        // 26 would pass for the diagnosis of 44.
        select(QStringLiteral("44"));
        QVERIFY(!m_main->getFormByName(QStringLiteral("diagnosiForm")));
        QGenericForm* diagnosis = m_main->instanceFormByName(QStringLiteral("diagnosiform"));
        QVERIFY(diagnosis && diagnosis != procedure);
        QCOMPARE(asTest(diagnosis)->kind, TFormRegistry::DiagnosiForm);
        QCOMPARE(m_main->functionForm, procedure);
        QCOMPARE(m_main->getFormByName(QStringLiteral("manualprocform")), procedure);
    }

    // A form left behind the one shown after it (the editor opened by F11
    // over a technical page) asks for its close: the screen its close event
    // shows goes under the one in front, which keeps the keypad, and has
    // it once that one goes. A form in front asking shows it in front.
    void screenLeftBehindStaysBehind()
    {
        // An ordinary system. The three forms are then made first and shown one by one, so the
        // order of the `showform` calls decides which is in front.
        select(QStringLiteral("44"));
        m_main->show();
        for (const char* name : {"selfendraform", "infotecnform", "configform"})
            QVERIFY(m_main->executeAction(QStringLiteral("instanceform(%1,,false)").arg(QLatin1String(name))));
        // The selection is hidden, so it can become visible again only through the close event of
        // the technical form.
        QVERIFY(m_main->executeAction(QStringLiteral("hideforms(selfendraform)")));
        QVERIFY(m_main->executeAction(QStringLiteral("showform(infotecnform)")));
        QVERIFY(m_main->executeAction(QStringLiteral("showform(configform)")));
        QGenericForm* editor = m_main->configForm;
        QGenericForm* selection = m_main->selFendraForm;
        QCOMPARE(m_main->keyForm(), editor);
        const QString close = QStringLiteral("requestActionEventToMainFormTimed(onInfoTecnForm_requestToClose,false);");
        QVERIFY(m_main->infotecnForm->executeAction(close));
        // The request is a timed one, so the form is still there when `executeAction` returns and
        // goes later, from the event loop.
        QTRY_VERIFY(!m_main->infotecnForm);
        QVERIFY(selection->isVisible());
        QCOMPARE(m_main->keyForm(), editor);
        // Qt keeps child widgets in stacking order and moves a raised one to the end of the list,
        // so a lower index means further back.
        const QObjectList stack = m_main->children();
        QVERIFY(stack.indexOf(selection) < stack.indexOf(editor));
        QVERIFY(m_main->executeAction(QStringLiteral("destroyforms(configform)")));
        // No `showform` is run here: once the editor is destroyed, the selection waiting under it
        // takes the keys.
        QCOMPARE(m_main->keyForm(), selection);

        // In front, the same request shows the selection in front.
        QVERIFY(m_main->executeAction(QStringLiteral("instanceform(infotecnform,,false)")));
        // Hides the selection again, so that the technical form is the one in front when it asks
        // for its close.
        QVERIFY(m_main->executeAction(QStringLiteral("hideforms(selfendraform)")));
        QVERIFY(m_main->executeAction(QStringLiteral("showform(infotecnform)")));
        QVERIFY(m_main->infotecnForm->executeAction(close));
        QTRY_VERIFY(!m_main->infotecnForm);
        QCOMPARE(m_main->keyForm(), selection);
    }

    void namesOutsideTheTableAndExclusions()
    {
        select(QStringLiteral("9"));
        QVERIFY(!m_main->executeAction(QStringLiteral("instanceform(nosuchform)")));
        // System 9 has no road test. The refusal must come before the module thread is made, or a
        // request that leads to no form would still start one.
        QVERIFY(!m_main->executeAction(QStringLiteral("instanceform(roadtestform)")));
        QVERIFY(!CommonArea->pKvomThread);   // the road test for system 9 changes nothing
        // A function form only while a service function is chosen.
        QVERIFY(!m_main->executeAction(QStringLiteral("instanceform(functionform)")));
        QVERIFY(!CommonArea->pKvomThread);
        // Any service function chosen lets system 9 have its function form; with 0, the value from
        // `init`, the same request was just refused.
        iFunctionSel = 3;
        QVERIFY(m_main->executeAction(QStringLiteral("instanceform(functionform)")));
        QVERIFY(m_main->functionForm);
        // An ordinary system: the check passes, no form, the thread stays.
        delete m_main->functionForm;
        // The slot is a plain pointer and still holds the address of the form deleted above. It
        // must be emptied by name before the next request looks into it.
        m_main->setNullForm(QStringLiteral("functionform"));
        select(QStringLiteral("44"));
        QVERIFY(!m_main->executeAction(QStringLiteral("instanceform(functionform)")));
        QVERIFY(!m_main->functionForm);
        QVERIFY(CommonArea->pKvomThread);
        // An unknown name gives -1, which can't be mistaken for a help index, since 0 is one in
        // use.
        QCOMPARE(m_main->getHelpIndexByFormName(QStringLiteral("nosuchform")), -1);
        QCOMPARE(m_main->getHelpIndexByFormName(QStringLiteral("SelFendraForm")), 4);
    }

    // Each name finds the form of its own slot and forgets only that one;
    // "diagnosiform" falls back on the function form without a diagnosis form.
    void namesFindAndForgetTheirSlot_data()
    {
        // `held` is the slot that must answer to the name. `alsoHeld` is a second slot filled with
        // another form, or -1 for none.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("alsoHeld");
        // These are indexes into `members` in the test below, so both lists must keep the same
        // order; a slot added to one must be added to the other at the same place.
        enum { Config, Diagnosi, Eobd, Infotecn, Function, RoadTest, SelFendra, InitFendra, InitStart, SelProd,
               ReportView };
        QTest::newRow("config") << "configform" << int(Config) << -1;
        QTest::newRow("eobd") << "eobdform" << int(Eobd) << -1;
        QTest::newRow("infotecn") << "infotecnform" << int(Infotecn) << -1;
        QTest::newRow("function") << "functionform" << int(Function) << -1;
        // Two names share one slot: a manual procedure lives where a function form does, so either
        // name finds it and either name empties it.
        QTest::newRow("manual procedure") << "manualprocform" << int(Function) << -1;
        QTest::newRow("road test") << "roadtestform" << int(RoadTest) << -1;
        QTest::newRow("selection, mixed case") << "SelFendraForm" << int(SelFendra) << -1;
        QTest::newRow("category menu") << "initfendraform" << int(InitFendra) << -1;
        QTest::newRow("start") << "initstartform" << int(InitStart) << -1;
        QTest::newRow("product") << "selprodform" << int(SelProd) << -1;
        QTest::newRow("report view") << "reportviewform" << int(ReportView) << -1;
        // With both slots filled the diagnosis form must win, and forgetting it must leave the
        // function form in place.
        QTest::newRow("diagnosis beside a function form") << "diagnosiform" << int(Diagnosi) << int(Function);
        // For a manual-procedure system the function form stands in for the
        // diagnosis (diagnosisOfAnotherSystemIsNotTheProcedure: only then).
        QTest::newRow("diagnosis, function form alone") << "diagnosiform" << int(Function) << -1;
    }

    void namesFindAndForgetTheirSlot()
    {
        QFETCH(QString, name);
        QFETCH(int, held);
        QFETCH(int, alsoHeld);
        // Pointers to the window's slot members, so that one test body can fill, read and compare
        // whichever slot a row names.
        static QGenericForm* frmMainForm::*const members[] = {
            &frmMainForm::configForm,    &frmMainForm::diagnosiForm,   &frmMainForm::eobdForm,
            &frmMainForm::infotecnForm,  &frmMainForm::functionForm,   &frmMainForm::roadTestForm,
            &frmMainForm::selFendraForm, &frmMainForm::initFendraForm, &frmMainForm::initStartForm,
            &frmMainForm::selProdForm,   &frmMainForm::reportViewForm};
        // Both forms live on the stack and have no parent, so this function alone frees them.
        TestForm form(nullptr, "a", TFormRegistry::ConfigForm);
        TestForm other(nullptr, "b", TFormRegistry::ConfigForm);
        // The window must not free the test's forms, even after a failure.
        struct Release
        {
            frmMainForm* main;
            // Runs when the test leaves by a failed check too. `release` is declared after the
            // forms and so is destroyed before them: no slot is left holding a dead form.
            ~Release()
            {
                for (QGenericForm* frmMainForm::*member : members)
                    main->*member = nullptr;
            }
        } release{m_main};
        // A system of the manual-procedure set. The last row needs it, since for an ordinary
        // system the function form would not answer to "diagnosiform".
        select(QStringLiteral("26"));
        m_main->*members[held] = &form;
        if (alsoHeld >= 0)
            m_main->*members[alsoHeld] = &other;

        QCOMPARE(m_main->getFormByName(name), static_cast<QGenericForm*>(&form));
        QVERIFY(!m_main->getFormByName(QStringLiteral("nosuchform")));
        // An unknown name is accepted and changes nothing. The loop below would show it if the
        // second form's slot had been emptied.
        m_main->setNullForm(QStringLiteral("nosuchform"));
        m_main->setNullForm(name);
        // Goes through all the slots, so emptying one too many is noticed as well as emptying the
        // wrong one. For the row with both forms, index 1 must be null and index 4 must still hold
        // `other`.
        for (int i = 0; i < int(std::size(members)); ++i)
            QCOMPARE(m_main->*members[i], i == alsoHeld ? static_cast<QGenericForm*>(&other) : nullptr);
    }

    void formsAreConnectedOnce()
    {
        QGenericForm* first = m_main->instanceFormByName(QStringLiteral("selfendraform,,false"));
        QVERIFY(first);
        // The second request finds the living form. If it connected the signals again, each signal
        // below would arrive twice and the exact list would no longer match.
        QCOMPARE(m_main->instanceFormByName(QStringLiteral("selfendraform")), first);
        emit first->requestActionToMainForm(QStringLiteral("seen(direct)"));
        emit first->requestActionEventToMainForm(QStringLiteral("onA,false"));
        emit asTest(first)->launchDiagnosis();   // raised 100 ms later
        QTRY_VERIFY(m_main->seen.contains(QStringLiteral("launch")));
        // The whole list is compared, not just its members: "direct" and "a" come at once, in the
        // order sent, and "launch" follows later, each a single time.
        QCOMPARE(m_main->seen, (QStringList{"direct", "a", "launch"}));

        // The report-history form's replay request keeps the file name.
        QGenericForm* history = m_main->instanceFormByName(QStringLiteral("reportviewform,,false"));
        emit asTest(history)->launchRoadTest(QStringLiteral("prova.dat"));
        // The name is there as soon as the signal returns, without waiting, and the replay event
        // has been raised as well.
        QCOMPARE(m_main->strRoadTestFile, QStringLiteral("prova.dat"));
        QCOMPARE(m_main->seen.last(), QStringLiteral("replay"));
    }

    void timedRequestsAreEachRaisedOnce()
    {
        QGenericForm* form = m_main->instanceFormByName(QStringLiteral("infotecnform"));
        QVERIFY(form);
        // A request without the second part is accepted like one with it. The pause that follows
        // puts this event clearly ahead of the others.
        emit form->requestActionEventToMainFormTimed(QStringLiteral("onA"));
        QTest::qWait(50);
        emit form->requestActionEventToMainFormTimed(QStringLiteral("onB,true"));
        // The same events asked straight from the window. Equal names are not merged: "a" and "b"
        // must each come twice, which makes the four entries waited for.
        m_main->executeActionForEventTimed(QStringLiteral("onB"), false);
        m_main->executeActionForEventTimed(QStringLiteral("onA"), false);
        QTRY_COMPARE(m_main->seen.size(), 4);
        QTest::qWait(300);   // nothing fires twice
        QCOMPARE(m_main->seen.count(QStringLiteral("a")), 2);
        QCOMPARE(m_main->seen.count(QStringLiteral("b")), 2);
        QCOMPARE(m_main->seen.first(), QStringLiteral("a"));
    }

    // A form's request dropped (the form closed by Inizio) takes its timer
    // along: the request asked next by another form is raised its full
    // delay after it was asked, not when the dropped one was due.
    void aDroppedRequestLeavesTheNextOnTime()
    {
        QGenericForm* dropped = m_main->instanceFormByName(QStringLiteral("infotecnform"));
        QGenericForm* next = m_main->instanceFormByName(QStringLiteral("selfendraform,,false"));
        QVERIFY(dropped && next && dropped != next);
        emit dropped->requestActionEventToMainFormTimed(QStringLiteral("onA"));
        // Half of the delay has passed when the first request is dropped. With a delay of 100 ms,
        // a timer left running would raise the next request after about 50 ms.
        QTest::qWait(frmMainForm::kTimedEventMs / 2);
        m_main->dropTimedRequestsOf(dropped);
        QElapsedTimer asked;
        asked.start();
        emit next->requestActionEventToMainFormTimed(QStringLiteral("onB"));
        QTRY_VERIFY(m_main->seen.contains(QStringLiteral("b")));
        // The elapsed time is given as the failure text, since the bare comparison would not tell
        // how early the event came.
        QVERIFY2(asked.elapsed() >= frmMainForm::kTimedEventMs, qPrintable(QString::number(asked.elapsed())));
        // "a" is not in the list, so the dropped request was not raised along with the next one.
        QCOMPARE(m_main->seen, QStringList{QStringLiteral("b")});
    }

    void runStopHideAndDestroyVerbs()
    {
        select(QStringLiteral("44"));
        auto* diag = asTest(m_main->instanceFormByName(QStringLiteral("diagnosiform,,false")));
        auto* road = asTest(m_main->instanceFormByName(QStringLiteral("roadtestform,,false")));
        auto* config = asTest(m_main->instanceFormByName(QStringLiteral("configform,,false")));
        QVERIFY(diag && road && config);

        // A number after a form's name is the argument of its run; a name without one runs with 0.
        // So the diagnosis gets 2 and the road test 0.
        QVERIFY(m_main->executeAction(QStringLiteral("runforms(diagnosiform,2,roadtestform)")));
        QCOMPARE(diag->runs, QList<int>{2});
        QCOMPARE(road->runs, QList<int>{0});
        // Names match in any letter case here too.
        QVERIFY(m_main->executeAction(QStringLiteral("stopforms(DiagnosiForm,4,,roadtestform,5)")));
        QCOMPARE(diag->stops, QList<int>{4});
        QVERIFY(road->stops.isEmpty());   // after the empty item nothing is seen

        // runform: help index; the kept file name goes to the road test with 1 only.
        QVERIFY(m_main->executeAction(QStringLiteral("runform(roadtestform,2)")));
        // The form's own mark for a name not set is still there after a run with 2; after the run
        // with 1 it is replaced by the window's kept name, empty here.
        QCOMPARE(road->nomeFile, QStringLiteral("(never set)"));
        QVERIFY(m_main->executeAction(QStringLiteral("runform(roadtestform,1)")));
        QCOMPARE(road->nomeFile, QString());
        // The first 0 comes from `runforms` above, so the list holds the runs of both verbs.
        QCOMPARE(road->runs, (QList<int>{0, 2, 1}));
        QCOMPARE(m_main->iHelpIndex, 0);

        // Both forms exist, yet the two names together answer false, while one name alone, in any
        // case, answers true.
        QVERIFY(!m_main->executeAction(QStringLiteral("checkforminstanced(diagnosiform,roadtestform)")));
        QVERIFY(m_main->executeAction(QStringLiteral("checkforminstanced(DIAGNOSIFORM)")));
        QVERIFY(m_main->executeAction(QStringLiteral("checkforformsinexecutionandcloseit()")));
        road->closeAnswer = false;
        // The road test refuses its close, so the verb answers false and stops there: the
        // configuration form, named after it, is not even asked.
        QVERIFY(!m_main->executeAction(QStringLiteral("checkforformsinexecutionandcloseit(roadtestform,configform)")));
        QCOMPARE(config->closeAsked, 0);

        m_main->show();
        for (QGenericForm* f : {static_cast<QGenericForm*>(diag), static_cast<QGenericForm*>(road),
                                static_cast<QGenericForm*>(config)})
            f->show();
        // As with `stopforms`, an empty item ends the list, so the diagnosis form named after it
        // stays shown.
        QVERIFY(m_main->executeAction(QStringLiteral("hideforms(configform,,diagnosiform)")));
        QVERIFY(config->isHidden());
        QVERIFY(!diag->isHidden());
        QVERIFY(m_main->executeAction(QStringLiteral("hideallbut(roadtestform)")));
        QVERIFY(diag->isHidden());
        QVERIFY(!road->isHidden());

        // destroyallbut asks the configuration form first, then deletes.
        const int deleted = TestForm::deleted;
        // The road test still refuses to close, but being named it is spared. The two deleted are
        // the diagnosis and the configuration form.
        QVERIFY(m_main->executeAction(QStringLiteral("destroyallbut(roadtestform)")));
        QCOMPARE(TestForm::deleted, deleted + 2);
        QVERIFY(!m_main->diagnosiForm && !m_main->configForm);
        QCOMPARE(m_main->roadTestForm, road);
        // destroyforms ends each form first: one kept stays, and the script
        // goes no further.
        QVERIFY(!m_main->executeAction(QStringLiteral("destroyforms(roadtestform,nosuchform)")));
        QCOMPARE(m_main->roadTestForm, road);
        // With the refusal lifted the same script destroys the form, and the unknown name after it
        // does not make the verb fail.
        road->closeAnswer = true;
        QVERIFY(m_main->executeAction(QStringLiteral("destroyforms(roadtestform,nosuchform)")));
        QVERIFY(!m_main->roadTestForm);
    }

    void destroyAllSparesTheKeptConfigurationForm()
    {
        auto* config = asTest(m_main->instanceFormByName(QStringLiteral("configform,,false")));
        auto* info = m_main->instanceFormByName(QStringLiteral("infotecnform"));
        QVERIFY(m_main->executeAction(QStringLiteral("destroyallbuttimed(configform)")));
        // The forms to spare are noted at once, while the deleting waits for the event loop, as
        // the next check shows.
        QCOMPARE(m_main->formList, TFormList() << config);
        QTRY_VERIFY(!m_main->infotecnForm);
        // The form has been deleted by now, so the pointer must not be followed; naming it here
        // just keeps the compiler quiet.
        Q_UNUSED(info);
        QCOMPARE(m_main->configForm, config);
        QCOMPARE(config->closeAsked, 0);
    }

    void moduleThreadVerbs()
    {
        // The plant code and variant are set after this, because `select` clears the record.
        select(QStringLiteral("101"), 1);
        CommonArea->carDatabase.iPlantCode = 101;
        CommonArea->carDatabase.strVariante = QStringLiteral("A");
        // 258 keeps its low eight bits: mode 2, the system told but not loaded.
        QVERIFY(m_main->executeAction(QStringLiteral("creatediagnosisthread(258)")));
        kvomThread* thread = CommonArea->pKvomThread;
        QVERIFY(thread);
        QCOMPARE(thread->iSystem.load(), 101);
        QCOMPARE(thread->chVariant.load(), 'A');
        QCOMPARE(thread->commandList().size(), 0);
        QCOMPARE(strCliente, QStringLiteral("OFFICINA"));
        // Mode 1: the built-in system, loaded at once.
        QVERIFY(m_main->executeAction(QStringLiteral("creatediagnosisthread(1)")));
        QVERIFY(CommonArea->pKvomThread != nullptr);
        // The chosen 101 is left aside: this mode loads system 100 whatever the vehicle record
        // says.
        QCOMPARE(CommonArea->pKvomThread->iSystem.load(), 100);
        QTRY_VERIFY(CommonArea->pKvomThread->iErrorCode.load() < 0);   // no module on an empty port

        // While a service function runs, the module thread stays.
        int dummy = 0;
        // Stands for a running function. The pointer is compared with null and points to no real
        // run, so it must be cleared again before anything could follow it.
        CommonArea->pFunctionThread = reinterpret_cast<TServiceFunctionRun*>(&dummy);
        // The verb answers true although it keeps the thread, so a script calling it goes on.
        QVERIFY(m_main->executeAction(QStringLiteral("destroydiagnosisthread()")));
        QVERIFY(CommonArea->pKvomThread);
        CommonArea->pFunctionThread = nullptr;
        QVERIFY(m_main->executeAction(QStringLiteral("destroydiagnosisthread()")));
        QVERIFY(!CommonArea->pKvomThread);

        QVERIFY(m_main->executeAction(QStringLiteral("resetvehicleselection()")));
        QCOMPARE(CommonArea->carDatabase.iSystemSelected, 0);
        QCOMPARE(CommonArea->carDatabase.iCarSelected, 0);
        // A bare thread: no system, no run state.
        QVERIFY(m_main->executeAction(QStringLiteral("creatediagnosisthread()")));
        QCOMPARE(CommonArea->pKvomThread->commandList().size(), 0);
        QVERIFY(!CommonArea->pKvomThread->blDebugMode.load());
    }

    void loadEobdConfig()
    {
        // Gives the system number, variant and plant number but no multiplexer setting.
        QVERIFY(testsupport::writeFile(m_install->path(QStringLiteral("eobd.ini")),
                                       "[eobd]\neobd_numero_sistema=205\neobd_variante=@B\neobd_plant_description=7\n"));
        select(QStringLiteral("101"), 1);
        QVERIFY(m_main->executeAction(QStringLiteral("loadeobdconfig(eobd.ini)")));
        QCOMPARE(CommonArea->carDatabase.strNumeroSistema, QStringLiteral("205"));
        QCOMPARE(CommonArea->carDatabase.iPlantCode, 7);
        // The file doesn't give this value and `select` has cleared the record, so the verb itself
        // fills it in.
        QCOMPARE(CommonArea->carDatabase.strSettaggioMultiplexer, QStringLiteral("000F00100000"));
        // The scan looks for the EOBD system itself.
        QCOMPARE(CommonArea->scanCarDatabase, CommonArea->carDatabase);
        // A missing file: the default EOBD system, no scan.
        QVERIFY(m_main->executeAction(QStringLiteral("loadeobdconfig(missing.ini)")));
        QCOMPARE(CommonArea->carDatabase.strNumeroSistema, QStringLiteral("100"));
        QVERIFY(CommonArea->scanCarDatabase == TCarDatabase::null);
    }

    void verbsAndQueries()
    {
        QVERIFY(!m_main->executeAction(QStringLiteral("nosuchverb(x)")));
        // The verb is known with or without parentheses, but a trailing semicolon is not cut off
        // here, so the name no longer matches.
        QVERIFY(!m_main->executeAction(QStringLiteral("checkforossystemupdate;")));
        QVERIFY(m_main->executeAction(QStringLiteral("checkforossystemupdate")));
        QVERIFY(m_main->executeAction(QStringLiteral("destroygasthreads()")));
        QVERIFY(m_main->executeAction(QStringLiteral("checkforupdateerror()")));   // no marker: nothing
        QVERIFY(m_main->executeLocalControl(QStringLiteral("FirstLanguageSelected")));
        QVERIFY(!m_main->executeLocalControl(QStringLiteral("nosuchquery")));
    }
};

// Qt Test runs `init` and `cleanup` around every test and every data row, on which the fixture
// relies.
QTEST_MAIN(TestFormRegistry)
#include "tst_formregistry.moc"
