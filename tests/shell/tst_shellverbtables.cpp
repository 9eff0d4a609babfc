// The main window's tables walked row by row: each shell verb with its answer
// and what it does to the forms, the record and the module thread, and each
// form name with the form it builds (kind, plug-in folder, help page). Every
// name of a table is walked, no name stands twice, and what the tables do
// not know answers as it always did.

#include "core/globals.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "shell/formregistry.h"
#include "shell/mainform.h"
#include "shell/verbtable.h"
#include "tests/support/formfixture.h"

#include <QApplication>
#include <QDir>
#include <QSet>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using formtest::RecordingMain;
using formtest::TestForm;

namespace {

// Yields null both for a null form and for one that is not a TestForm. The row checks dereference
// the result at once, so they depend on initTestCase() having registered the test forms before a
// form is built.
TestForm* asTest(QGenericForm* form)
{
    return qobject_cast<TestForm*>(form);
}

// The class names of the modal boxes the closer met, in turn.
QStringList g_modals;

using Step = std::function<void(RecordingMain&)>;
using Check = std::function<bool(RecordingMain&)>;

// One call of executeAction() with its surroundings: before prepares the window, line is executed,
// answer is the expected result, after looks at the effects. Either step may be null, and
// shellVerbs() tests for that first, since calling an empty std::function throws.
struct Row
{
    const char* tag;
    // Kept apart from tag and line because several rows may walk one verb: "checkforminstanced,
    // none" still counts as checkforminstanced in everyShellVerbIsWalked().
    QString verb;   // the table name the row walks
    QString line;
    bool answer;
    Step before;
    Check after;
};

// Leaves the second field, the geometry, empty; formBuilders() fills the same place with
// 10:20:30:40.
void road(RecordingMain& m)
{
    m.instanceFormByName(QStringLiteral("roadtestform,,false"));
}

// Starts the hide, close and destroy rows with both forms built and shown, so a form found hidden
// or gone afterwards was changed by the verb and not merely never shown.
void roadAndConfig(RecordingMain& m)
{
    road(m);
    m.instanceFormByName(QStringLiteral("configform,,false"));
    m.show();
    m.roadTestForm->show();
    m.configForm->show();
}

// Compares the whole list, so exactly one box must have come up: no box, a second one or another
// class all fail.
bool modalWas(const char* className)
{
    return g_modals == QStringList{QString::fromLatin1(className)};
}

// Builds a fresh list on each call. shellVerbs_data() and shellVerbs() call it separately and meet
// only through the row index, so the order must not depend on anything that changes between calls.
QList<Row> shellRows()
{
    return {
        {"changesoftwarelanguage", "changesoftwarelanguage", "changesoftwarelanguage()", true, nullptr,
         [](RecordingMain&) { return modalWas("TLinguaBox"); }},
        {"showabout", "showabout", "showabout(main)", true, nullptr,
         [](RecordingMain&) { return modalWas("TMessageBox"); }},
        {"checkforupdateerror", "checkforupdateerror", "checkforupdateerror()", true,
         [](RecordingMain&) {
             // The marker sits one folder up: the test works in a sub-folder.
             QDir().mkpath(QStringLiteral("sub"));
             // From here relative paths resolve inside sub, in this row's check too: update_log is
             // expected in sub and the marker in the folder above. cleanup() leaves the folder
             // again.
             QDir::setCurrent(QStringLiteral("sub"));
             testsupport::writeFile(QStringLiteral("../update_error"), "x");
         },
         [](RecordingMain&) {
             return modalWas("TMessageBox") && !QFile::exists(QStringLiteral("../update_error"))
                    && QFile::exists(QStringLiteral("update_log"));
         }},
        {"checkforossystemupdate", "checkforossystemupdate", "checkforossystemupdate()", true, nullptr, nullptr},
        {"checkforminstanced", "checkforminstanced", "checkforminstanced(roadtestform)", true, road, nullptr},
        {"checkforminstanced, none", "checkforminstanced", "checkforminstanced(roadtestform)", false, nullptr,
         nullptr},
        {"checkforformsinexecutionandcloseit", "checkforformsinexecutionandcloseit",
         "checkforformsinexecutionandcloseit(roadtestform,configform)", true, roadAndConfig,
         [](RecordingMain& m) {
             // Exactly one question for each form: a form that is skipped or asked twice fails the
             // row.
             return asTest(m.roadTestForm)->closeAsked == 1 && asTest(m.configForm)->closeAsked == 1;
         }},
        {"checkforformsinexecutionandcloseit, refused", "checkforformsinexecutionandcloseit",
         "checkforformsinexecutionandcloseit(roadtestform,configform)", false,
         [](RecordingMain& m) {
             roadAndConfig(m);
             // The first form of the argument refuses to close, so the verb has to answer false
             // and stop there; the check finds that the second form was not asked.
             asTest(m.roadTestForm)->closeAnswer = false;
         },
         [](RecordingMain& m) { return asTest(m.configForm)->closeAsked == 0; }},
        {"hideforms", "hideforms", "hideforms(roadtestform)", true, roadAndConfig,
         [](RecordingMain& m) { return m.roadTestForm->isHidden() && !m.configForm->isHidden(); }},
        {"hideallbut", "hideallbut", "hideallbut(configform)", true, roadAndConfig,
         [](RecordingMain& m) { return m.roadTestForm->isHidden() && !m.configForm->isHidden(); }},
        {"destroyallbut", "destroyallbut", "destroyallbut(configform)", true, roadAndConfig,
         [](RecordingMain& m) { return !m.roadTestForm && m.configForm; }},
        {"destroyallbuttimed", "destroyallbuttimed", "destroyallbuttimed(configform)", true, roadAndConfig,
         [](RecordingMain& m) {
             // Two stages: straight after the verb the form has already left formList while its
             // pointer is still set, and only later, as qWaitFor() runs the event loop for up to
             // ten seconds, does the pointer become null.
             const bool kept = m.formList == (TFormList() << m.configForm) && m.roadTestForm;
             return kept && QTest::qWaitFor([&m] { return !m.roadTestForm; }, 10000) && m.configForm;
         }},
        {"showform", "showform", "showform(roadtestform)", true,
         [](RecordingMain& m) {
             road(m);
             m.show();
             // Hidden again after the main window is shown, so that only the verb can make the
             // form visible.
             m.roadTestForm->hide();
         },
         [](RecordingMain& m) { return !m.roadTestForm->isHidden(); }},
        {"runform", "runform", "runform(RoadTestForm,2)", true, road,
         [](RecordingMain& m) { return asTest(m.roadTestForm)->runs == QList<int>{2} && m.iHelpIndex == 0; }},
        {"runforms", "runforms", "runforms(roadtestform,3)", true, road,
         [](RecordingMain& m) { return asTest(m.roadTestForm)->runs == QList<int>{3}; }},
        {"stopforms", "stopforms", "stopforms(roadtestform,4)", true, road,
         [](RecordingMain& m) { return asTest(m.roadTestForm)->stops == QList<int>{4}; }},
        {"stopform", "stopform", "stopform(roadtestform,5)", true, road,
         [](RecordingMain& m) { return asTest(m.roadTestForm)->stops == QList<int>{5}; }},
        {"destroyforms", "destroyforms", "destroyforms(roadtestform)", true, road,
         [](RecordingMain& m) { return !m.roadTestForm; }},
        {"loadeobdconfig", "loadeobdconfig", "loadeobdconfig(eobd.ini)", true,
         [](RecordingMain&) { testsupport::writeFile(QStringLiteral("eobd.ini"), "[eobd]\neobd_numero_sistema=205\n"); },
         [](RecordingMain&) { return CommonArea->carDatabase.strNumeroSistema == QLatin1String("205"); }},
        {"checklanguagesyscompatibility", "checklanguagesyscompatibility", "checklanguagesyscompatibility()", true,
         nullptr, nullptr},
        {"instanceform", "instanceform", "instanceform(configform,,false)", true, nullptr,
         [](RecordingMain& m) { return m.configForm != nullptr; }},
        {"instanceform, unknown form", "instanceform", "instanceform(nosuchform)", false, nullptr, nullptr},
        {"destroydiagnosisthread", "destroydiagnosisthread", "destroydiagnosisthread()", true,
         [](RecordingMain& m) { m.createDiagnosisThread(0); },
         [](RecordingMain&) { return !CommonArea->pKvomThread; }},
        {"destroygasthreads", "destroygasthreads", "destroygasthreads()", true, nullptr, nullptr},
        {"resetplantselection", "resetplantselection", "resetplantselection()", true, nullptr,
         [](RecordingMain&) {
             // init() sets both selections to 1, which tells the two reset verbs apart: this one
             // clears the system and keeps the car at 1, while resetvehicleselection clears both.
             return CommonArea->carDatabase.iSystemSelected == 0 && CommonArea->carDatabase.iCarSelected == 1;
         }},
        {"resetvehicleselection", "resetvehicleselection", "resetvehicleselection()", true, nullptr,
         [](RecordingMain&) {
             return CommonArea->carDatabase.iSystemSelected == 0 && CommonArea->carDatabase.iCarSelected == 0;
         }},
        {"creatediagnosisthread", "creatediagnosisthread", "creatediagnosisthread(0)", true, nullptr,
         [](RecordingMain&) { return CommonArea->pKvomThread != nullptr; }},
    };
}

// A form name, the system selected when it is asked for, and what it builds.
struct FormRow
{
    const char* name;
    // Written to strNumeroSistema before the form is asked for.
    const char* system;
    // Goes to iFunctionSel before the form is asked for; the functionform row is the one that
    // needs a value other than 0.
    int functionSel;
    TFormRegistry::Kind kind;
    const char* directory;
    int helpIndex;   // 99: left as it was
    // A pointer to the main window's member that must hold the new form, read with ->* on m_main.
    // Two rows may name the same member, as manualprocform and functionform do, because each row
    // runs on a new main window.
    QGenericForm* frmMainForm::*slot;
};

// Returns a reference to a static list, so the row reference taken in formBuilders() stays valid
// for the whole test.
const QList<FormRow>& formRows()
{
    using K = TFormRegistry::Kind;
    using M = frmMainForm;
    // Rows that share a kind and a folder still differ elsewhere: eobdform and diagnosiform build
    // the same kind of form but expect help index 2 and 1 and fill different members.
    static const QList<FormRow> rows = {
        {"eobdform", "44", 0, K::DiagnosiForm, "plugins/diagnosi", 2, &M::eobdForm},
        {"diagnosiform", "44", 0, K::DiagnosiForm, "plugins/diagnosi", 1, &M::diagnosiForm},
        {"manualprocform", "27", 0, K::ManualProcForm, "plugins/man_proc", 5, &M::functionForm},
        {"functionform", "27", 3, K::ManualProcForm, "plugins/man_proc", 5, &M::functionForm},
        {"roadtestform", "44", 0, K::RoadTestForm, "plugins/roadtest", 1, &M::roadTestForm},
        {"infotecnform", "44", 0, K::InfotecnForm, "plugins/infotecn", 0, &M::infotecnForm},
        {"configform", "44", 0, K::ConfigForm, "plugins/config", 0, &M::configForm},
        {"selfendraform", "44", 0, K::SelFendraForm, "plugins/selplant", 99, &M::selFendraForm},
        {"initfendraform", "44", 0, K::InitFendraForm, "plugins/initfendra", 99, &M::initFendraForm},
        {"initstartform", "44", 0, K::InitStartForm, "plugins/initfendra", 99, &M::initStartForm},
        {"selprodform", "44", 0, K::SelProdForm, "plugins/selprod", 99, &M::selProdForm},
        {"reportviewform", "44", 0, K::ReportViewForm, "plugins/reportview", 99, &M::reportViewForm},
    };
    return rows;
}

// A set ignores order and swallows repeated names, which is why the callers ask the table for
// duplicates() separately.
QSet<QString> namesOf(const QStringList& names)
{
    return QSet<QString>(names.cbegin(), names.cend());
}

} // namespace

// Qt Test calls init() and cleanup() around each data row, so each row gets its own installation
// and main window. The timer and the form registration serve the whole run.
class TestShellVerbTables : public QObject
{
    Q_OBJECT

    std::unique_ptr<formtest::Installation> m_install;
    // Owned here and deleted by hand in cleanup(), because the window has to go before the
    // installation it was started in.
    RecordingMain* m_main = nullptr;
    QTimer m_modalCloser;

private slots:
    void initTestCase()
    {
        formtest::registerTestForms();
        // Modal boxes the verbs open are noted and closed as they come.
        m_modalCloser.setInterval(10);
        // A modal box runs its own event loop inside executeAction(), and this timer fires in that
        // loop. Without it the verb would wait for a user and the test would hang.
        connect(&m_modalCloser, &QTimer::timeout, this, [] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                // Noted before the box is closed, while it is still the active modal widget.
                g_modals << QString::fromLatin1(w->metaObject()->className());
                w->close();
                // A box may ignore close(); hiding it as well keeps it from being the active modal
                // widget at the next tick, where it would be noted a second time.
                w->hide();
            }
        });
    }

    void cleanupTestCase() { TFormRegistry::clear(); }

    void init()
    {
        // Comes before the main window, which starts up with this installation in place.
        m_install = std::make_unique<formtest::Installation>();
        m_main = new RecordingMain;
        // The about box's board programs answer nothing.
        m_main->commandStarter = starterFromRunner([](const QString&, const QStringList&, QByteArray*) { return -1; });
        // These values are globals and outlive the window, so without the reset a row would start
        // with what the previous one had selected.
        iFunctionSel = 0;
        iStepFunction = 0;
        CommonArea->carDatabase = TCarDatabase::null;
        // Set after the database is assigned null, which would otherwise wipe them. The two
        // selections are 1 so that the reset verbs have something to clear.
        CommonArea->carDatabase.strNumeroSistema = QStringLiteral("44");
        CommonArea->carDatabase.iCarSelected = 1;
        CommonArea->carDatabase.iSystemSelected = 1;
        // Started before the wait, so a box opened by the startup checks cannot block it.
        m_modalCloser.start();
        QVERIFY(m_main->waitForStartupChecks());
        // Forgets boxes from the startup, since modalWas() expects to find the verb's own box
        // alone in the list.
        g_modals.clear();
    }

    // The order matters: stop the closer, leave any sub-folder a row has entered, delete the
    // window while its installation still exists, and only then release the installation.
    void cleanup()
    {
        m_modalCloser.stop();
        QDir::setCurrent(m_install->path());
        delete m_main;
        m_main = nullptr;
        m_install.reset();
    }

    void shellVerbs_data()
    {
        // Only the index goes through the test table; the row with its std::function steps is
        // fetched again by shellVerbs().
        QTest::addColumn<int>("index");
        const QList<Row> rows = shellRows();
        for (int i = 0; i < rows.size(); ++i)
            QTest::newRow(rows.at(i).tag) << i;
    }

    void shellVerbs()
    {
        QFETCH(int, index);
        // A copy, because the list is a temporary that is gone after this statement; a reference
        // into it would dangle.
        const Row row = shellRows().at(index);
        if (row.before)
            row.before(*m_main);
        // QCOMPARE leaves the function on a mismatch, so the effects are checked only after the
        // right answer.
        QCOMPARE(m_main->executeAction(row.line), row.answer);
        if (row.after)
            QVERIFY2(row.after(*m_main), qPrintable(row.line + QStringLiteral(" (modal boxes: ") + g_modals.join(QLatin1Char(' ')) + QLatin1Char(')')));
    }

    // Every shell verb is walked; the names are lower case (they are looked
    // up lower-cased) and unique, and none is also a generic verb, which
    // would shadow it.
    void everyShellVerbIsWalked()
    {
        QSet<QString> walked;
        for (const Row& row : shellRows())
            walked << row.verb;
        const TVerbTable<frmMainForm>& table = frmMainForm::shellVerbs();
        // Equality works both ways: a verb added to the table without a row fails, and so does a
        // row whose verb has left the table.
        QCOMPARE(walked, namesOf(table.names()));
        QVERIFY(table.duplicates().isEmpty());
        for (const QString& name : table.names())
            QCOMPARE(name, name.toLower());
        QVERIFY(!namesOf(table.names()).intersects(namesOf(TBaseWidget::genericVerbs().names())));
        QVERIFY(!namesOf(table.names()).intersects(namesOf(TBaseWidget::messageVerbs().names())));
    }

    // A shell verb is read up to its first "(" and its argument up to the
    // next parenthesis; a line without "(" is a verb of its whole text; the
    // verb in any case.
    void shellSpelling_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("answer");
        QTest::newRow("unknown") << "nosuchverb(x)" << false;
        QTest::newRow("unknown bare word") << "nosuchverb" << false;
        QTest::newRow("bare verb") << "checkforossystemupdate" << true;
        // Without "(" the whole text is the name, so "checkforossystemupdate;" is looked up with
        // its semicolon and not found.
        QTest::newRow("bare verb with its semicolon") << "checkforossystemupdate;" << false;
        QTest::newRow("capitals") << "DESTROYGASTHREADS()" << true;
        // The argument starts after the first "(" and ends at the second, giving "configform"; the
        // ",,false" behind it is dropped and the form is still built.
        QTest::newRow("argument cut at a parenthesis") << "instanceform(configform(,,false)" << true;
        // The name is not trimmed: " destroygasthreads" with its blank is no entry of the table.
        QTest::newRow("blank before the verb") << " destroygasthreads()" << false;
    }

    void shellSpelling()
    {
        QFETCH(QString, line);
        QFETCH(bool, answer);
        QCOMPARE(m_main->executeAction(line), answer);
    }

    void formBuilders_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < formRows().size(); ++i)
            QTest::newRow(formRows().at(i).name) << i;
    }

    void formBuilders()
    {
        QFETCH(int, index);
        const FormRow& row = formRows().at(index);
        CommonArea->carDatabase.strNumeroSistema = QString::fromLatin1(row.system);
        iFunctionSel = row.functionSel;
        // A value that no builder sets, so a row expecting 99 proves its builder leaves the help
        // index alone.
        m_main->iHelpIndex = 99;
        const QString name = QString::fromLatin1(row.name);
        QGenericForm* form = m_main->instanceFormByName(name + QStringLiteral(",10:20:30:40,false"));
        QVERIFY(form);
        QCOMPARE(m_main->*row.slot, form);
        QCOMPARE(asTest(form)->kind, row.kind);
        QCOMPARE(asTest(form)->directory, QByteArray(row.directory));
        QCOMPARE(m_main->iHelpIndex, row.helpIndex);
        // The four numbers of the request arrive at four tenths of their size: 10:20:30:40 becomes
        // 4, 8, 12, 16.
        QCOMPARE(form->geometry(), QRect(4, 8, 12, 16));
        // Asked again, in capitals: the same form, no second one built.
        const int built = TestForm::built;
        QCOMPARE(m_main->instanceFormByName(name.toUpper()), form);
        QCOMPARE(TestForm::built, built);
    }

    void everyFormNameIsWalked()
    {
        QSet<QString> walked;
        for (const FormRow& row : formRows())
            walked << QString::fromLatin1(row.name);
        // As with the verbs, a builder without a row and a row without a builder both fail.
        QCOMPARE(walked, namesOf(frmMainForm::formBuilders().names()));
        QVERIFY(frmMainForm::formBuilders().duplicates().isEmpty());
        QVERIFY(!m_main->instanceFormByName(QStringLiteral("nosuchform")));
        QVERIFY(!m_main->instanceFormByName(QString()));
        // Each form name is also a name the shell finds its form by.
        for (const FormRow& row : formRows())
            QVERIFY(m_main->getHelpIndexByFormName(QString::fromLatin1(row.name)) >= 0);
    }
};

// The class with Q_OBJECT is declared in this source file, so the moc output has to be included
// below it.
QTEST_MAIN(TestShellVerbTables)
#include "tst_shellverbtables.moc"
