// The verb tables of every screen, walked row by row: each generic verb, each
// message verb and each local query with its answer and what it changes on
// the screen, the record or the disk; every name of a table is walked, no
// name stands twice, and what a table does not know answers as it always did.

#include "core/globals.h"
#include "core/tinifiles.h"
#include "demo/packer/images.h"
#include "shell/commonarea.h"
#include "shell/tbasewidget.h"
#include "shell/tmessageboxlist.h"
#include "shell/txmlparser.h"
#include "tests/support/describedscreen.h"
#include "shell/verbtable.h"
#include "tests/support/testscreen.h"
#include "tests/support/testsupport.h"
#include "widgets/tbuttongroup.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tmovie.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

#include <QtTest>

#include <functional>

namespace {

// The expected results in the rows follow from this start: bar A and its items begin shown, bar B
// begins hidden, and both buttons use strip.png. The movie names missing.gif, a file the test
// never writes, so a row that needs a real animation has to load anim.gif first.
const char* const description = R"(<doc>
<enviroment name="A" visible="true" geometry="0,0,800,100">
  <button name="b1" imagefile="strip.png">a();</button>
  <button name="b2" imagefile="strip.png">a();</button>
  <image name="pic" imagefile="pic.png"/>
  <movie name="anim" imagefile="missing.gif"/>
  <label name="lbl" labelsize="250,50" labeltext="Testo"/>
</enviroment>
<enviroment name="B" visible="false" geometry="0,500,800,100">
  <button name="c1" imagefile="strip.png">a();</button>
</enviroment>
</doc>)";

// A screen with the description's bars, a plain child "X" holding a label
// "L", a text browser "T" and a bare label "TL"; it records the requests it
// sends to the main window.
class TTableScreen : public TBaseWidget
{
public:
    TTableScreen()
        : TBaseWidget(nullptr, "tablescreen", screenFlags, QString())
    {
        // At the test's scale of 0.4 this is a screen of 800 by 600, the size the bars' geometry
        // is written for: 800 * 0.4 = 320 and 600 * 0.4 = 240.
        resize(320, 240);
        testsupport::describeScreen(this, description);
        // The label L is a child of X and not of the screen, which gives the rows a two-step path,
        // X->L, and lets reparentobject move it from X to bar A.
        auto* x = new QWidget(this);
        x->setObjectName(QStringLiteral("X"));
        (new QLabel(x))->setObjectName(QStringLiteral("L"));
        (new QTextBrowser(this))->setObjectName(QStringLiteral("T"));
        new TLabel(this, "TL");
        // The prefix tells the three signals apart in one list. The rows compare the whole list,
        // so a request sent by the wrong signal, or sent twice, fails them.
        connect(this, &TBaseWidget::requestActionToMainForm, this,
                [this](const QString& text) { requests << QStringLiteral("action:") + text; });
        connect(this, &TBaseWidget::requestActionEventToMainForm, this,
                [this](const QString& text) { requests << QStringLiteral("event:") + text; });
        connect(this, &TBaseWidget::requestActionEventToMainFormTimed, this,
                [this](const QString& text) { requests << QStringLiteral("timed:") + text; });
    }

    using TBaseWidget::eventList;
    using TBaseWidget::functionList;
    // Requests in the order they were sent. The list starts empty for each row, because walk
    // builds a new screen.
    QStringList requests;

    // Finds an item by its "bar->item" path. The cast gives null when the item is missing or is no
    // TLabel, and callers that use the result directly rely on the path being in the description.
    TLabel* item(const QString& path) { return qobject_cast<TLabel*>(getItemFromList(path)); }
    // Casts the result of item a second time, so a path to something other than a button, such as
    // A->pic, gives null.
    TButtonImage* button(const QString& path) { return qobject_cast<TButtonImage*>(item(path)); }
    TMovie* movie() { return getMovieFromList(QStringLiteral("A->anim")); }
    template <typename T>
    T* child(const char* name) { return findChild<T*>(QLatin1String(name)); }
};

using Step = std::function<void(TTableScreen&)>;
using Check = std::function<bool(TTableScreen&)>;

// One row: the table name it walks, the line, the answer, what is set up
// before (may be null) and what must show after (null: the answer alone).
struct Row
{
    // Name of the row in the test output. It differs from verb where several rows walk one verb,
    // as with "fileexists" and "fileexists, missing".
    const char* tag;
    // Has to match the name in the verb table exactly, since everyVerbIsWalkedOnce compares the
    // two sets. walk also looks at it to give quitapplication its own event loop.
    QString verb;
    QString line;
    bool answer;
    // Runs once the screen is shown and before the line is executed, so a step may hide the screen
    // or its items again.
    Step before;
    // Looked at only when the answer was the expected one. It may wait for an outside program
    // before it returns.
    Check after;
};

// Asks isHidden and not isVisible, so the result tells whether the widget itself was hidden and
// does not change with the state of its parents.
bool shown(QWidget* w) { return w && !w->isHidden(); }
// Not the plain opposite of shown: for a null widget both give false, so a missing item fails a
// row of either kind.
bool hidden(QWidget* w) { return w && w->isHidden(); }

// Empty until initTestCase fills it. The row builders and stubLog read it at each call, so they
// must not be used for constants set up earlier.
QString g_dir;   // the test's working folder

QString stubLog() { return g_dir + QStringLiteral("/calls.log"); }
// Searches for a part of the log, so a text that ends in a line break also fixes where the
// arguments end: "reboot -d 0\n" does not match a line "reboot -d 01".
bool logHas(const char* text) { return testsupport::readFile(stubLog()).contains(text); }

// The programs a screen started have answered (each process goes after its answer).
bool programsEnded(TTableScreen& screen)
{
    // The wait keeps events running, which the processes need to report their end and be removed.
    // It is true at once when none is left, and false after ten seconds. It also keeps the screen
    // alive until then, as deleting a QProcess kills a program that still runs.
    return QTest::qWaitFor([&screen] { return screen.findChildren<QProcess*>().isEmpty(); }, 10000);
}

// Built anew at each call, because the lines contain the path of the temporary folder. The data
// function and the test function each call it and share only an index, so the order must be the
// same every time. The checks capture paths by value, since they run after this function has
// returned.
QList<Row> genericRows()
{
    const QString file = g_dir + QStringLiteral("/verbs.ini");
    const QString page1 = g_dir + QStringLiteral("/one.html");
    const QString page2 = g_dir + QStringLiteral("/two.html");
    // Items start out shown, so a show verb proves something only after this step. The hide verbs
    // need no such preparation.
    const auto hideAll = [](TTableScreen& s) {
        for (const char* p : {"A->b1", "A->b2", "A->pic", "A->anim"})
            s.item(QLatin1String(p))->hide();
    };
    // The path is relative to the working folder set in initTestCase: "img320" and "/anim.gif"
    // give img320/anim.gif.
    const auto loadMovie = [](TTableScreen& s) { s.movie()->loadMovie(strImagesPath + QStringLiteral("/anim.gif")); };
    return {
        {"closeapplication", "closeapplication", "closeapplication()", true, nullptr,
         [](TTableScreen& s) { return !s.isVisible(); }},
        {"hideapplication", "hideapplication", "hideapplication()", true, nullptr,
         [](TTableScreen& s) { return !s.isVisible(); }},
        {"showapplication", "showapplication", "showapplication()", true, [](TTableScreen& s) { s.hide(); },
         [](TTableScreen& s) { return s.isVisible(); }},
        // Run inside the program's loop, which it ends with 0 (checked by the walk).
        {"quitapplication", "quitapplication", "quitapplication()", true, nullptr, nullptr},
        {"poweroffsystem", "poweroffsystem", "poweroffsystem()", true, nullptr,
         [](TTableScreen&) { return logHas("poweroff"); }},
        {"rebootsystem", "rebootsystem", "rebootsystem()", true, nullptr,
         [](TTableScreen&) { return logHas("reboot -d 0\n"); }},
        {"beep", "beep", "beep()", true, nullptr, nullptr},
        {"beepforshutdown", "beepforshutdown", "beepforshutdown()", true, nullptr, nullptr},
        {"modifyinientry", "modifyinientry", "modifyinientry(" + file + ",false,Sez,Chiave,42)", true, nullptr,
         [file](TTableScreen&) {
             // A new reader opens the file, so the value has to have reached the disk. The line
             // writes Sez and Chiave while the check asks for sez and chiave, so the names must
             // match whatever their case. The empty default cannot be mistaken for 42.
             return TIniFiles(file, false).GetStringValue(QStringLiteral("sez"), QStringLiteral("chiave"), QString())
                    == QLatin1String("42");
         }},
        // Started and answered at once; a script would go on at the
        // program's end, with its exit status.
        {"launchapplication", "launchapplication", "launchapplication(wait,recorder,uno due,,5)", true, nullptr,
         [](TTableScreen& s) { return QTest::qWaitFor([] { return logHas("recorder uno due\n"); }, 10000)
                                      && programsEnded(s); }},
        {"launchapplication, failing program", "launchapplication", "launchapplication(wait,exitwith,3)", true,
         nullptr, programsEnded},
        {"unselectcar", "unselectcar", "unselectcar()", true,
         [](TTableScreen&) {
             // init has emptied the record, so both fields are filled here; without that the check
             // would pass even if the verb did nothing.
             CommonArea->carDatabase.strMarca = QStringLiteral("AURELIA");
             CommonArea->carDatabase.iCarSelected = 1;
         },
         [](TTableScreen&) {
             return CommonArea->carDatabase.strMarca.isEmpty() && CommonArea->carDatabase.iCarSelected == 0;
         }},
        {"hidebutton", "hidebutton", "hidebutton(A->b1)", true, nullptr,
         [](TTableScreen& s) { return hidden(s.item("A->b1")); }},
        {"showbutton", "showbutton", "showbutton(A->b1)", true, hideAll,
         [](TTableScreen& s) { return shown(s.item("A->b1")); }},
        {"hideimage", "hideimage", "hideimage(A->pic)", true, nullptr,
         [](TTableScreen& s) { return hidden(s.item("A->pic")); }},
        {"showimage", "showimage", "showimage(A->pic)", true, hideAll,
         [](TTableScreen& s) { return shown(s.item("A->pic")); }},
        {"hidemovie", "hidemovie", "hidemovie(A->anim)", true, nullptr,
         [](TTableScreen& s) { return hidden(s.item("A->anim")); }},
        {"showmovie", "showmovie", "showmovie(A->anim)", true, hideAll,
         [](TTableScreen& s) { return shown(s.item("A->anim")); }},
        {"hidebuttons", "hidebuttons", "hidebuttons(A->b1,,A->b2)", true, nullptr,
         [](TTableScreen& s) { return hidden(s.item("A->b1")) && shown(s.item("A->b2")); }},
        {"showbuttons", "showbuttons", "showbuttons(A->b1,A->b2)", true, hideAll,
         [](TTableScreen& s) { return shown(s.item("A->b1")) && shown(s.item("A->b2")); }},
        {"hideimages", "hideimages", "hideimages(A->pic)", true, nullptr,
         [](TTableScreen& s) { return hidden(s.item("A->pic")); }},
        {"showimages", "showimages", "showimages(A->pic)", true, hideAll,
         [](TTableScreen& s) { return shown(s.item("A->pic")); }},
        {"hidemovies", "hidemovies", "hidemovies(A->anim)", true, nullptr,
         [](TTableScreen& s) { return hidden(s.item("A->anim")); }},
        {"showmovies", "showmovies", "showmovies(A->anim)", true, hideAll,
         [](TTableScreen& s) { return shown(s.item("A->anim")); }},
        {"enablebutton", "enablebutton", "enablebutton(A->b1,false)", true, nullptr,
         [](TTableScreen& s) { return !s.item("A->b1")->isEnabled(); }},
        {"enableimage", "enableimage", "enableimage(A->pic,false)", true, nullptr,
         [](TTableScreen& s) { return !s.item("A->pic")->isEnabled(); }},
        {"enablemovie", "enablemovie", "enablemovie(A->anim,false)", true, nullptr,
         [](TTableScreen& s) { return !s.item("A->anim")->isEnabled(); }},
        {"startmovie", "startmovie", "startmovie(A->anim,false)", true, loadMovie,
         [](TTableScreen& s) { return s.movie()->stopped; }},
        {"changemovie", "changemovie", "changemovie(A->anim,anim.gif)", true, nullptr,
         [](TTableScreen& s) { return !s.movie()->isEmpty(); }},
        {"changebuttonimage", "changebuttonimage", "changebuttonimage(A->b1,wide.png)", true, nullptr,
         [](TTableScreen& s) { return s.button("A->b1")->upPicture().width() == 50; }},
        {"changebuttonstate", "changebuttonstate", "changebuttonstate(A->b1,DOWN)", true, nullptr,
         [](TTableScreen& s) { return s.button("A->b1")->Toggled(); }},
        {"changeitemtooltip", "changeitemtooltip", "changeitemtooltip(A->b1,Nuovo\\C testo)", true, nullptr,
         [](TTableScreen& s) { return s.item("A->b1")->tooltip() == QLatin1String("Nuovo, testo"); }},
        {"isbuttonenabled", "isbuttonenabled", "isbuttonenabled(A->b1)", true, nullptr, nullptr},
        {"isbuttonenabled, disabled", "isbuttonenabled", "isbuttonenabled(A->b1)", false,
         [](TTableScreen& s) { s.button("A->b1")->EnableButton(false); }, nullptr},
        {"getbuttonup", "getbuttonup", "getbuttonup(A->b1)", true, nullptr, nullptr},
        {"getbuttonup, down", "getbuttonup", "getbuttonup(A->b1)", false,
         [](TTableScreen& s) { s.button("A->b1")->SetStatus(QStringLiteral("DOWN")); }, nullptr},
        {"changeenviromentbuttonsstate", "changeenviromentbuttonsstate", "changeenviromentbuttonsstate(A,DOWN)",
         true, [](TTableScreen& s) { s.button("A->b2")->setCanBringedUp(true); },
         [](TTableScreen& s) { return s.button("A->b2")->Toggled(); }},
        {"hideenviroment", "hideenviroment", "hideenviroment(A)", true, nullptr,
         [](TTableScreen& s) { return hidden(s.getEnviroment(QStringLiteral("A"))); }},
        {"showenviroment", "showenviroment", "showenviroment(B)", true, nullptr,
         [](TTableScreen& s) { return shown(s.getEnviroment(QStringLiteral("B"))); }},
        {"switchenviroment", "switchenviroment", "switchenviroment(A,B)", true, nullptr,
         [](TTableScreen& s) {
             // A starts shown and B hidden, so both bars have to change for this to hold.
             return hidden(s.getEnviroment(QStringLiteral("A"))) && shown(s.getEnviroment(QStringLiteral("B")));
         }},
        {"isvisibleobject", "isvisibleobject", "isvisibleobject(X->L)", true, nullptr, nullptr},
        {"isvisibleobject, missing part", "isvisibleobject", "isvisibleobject(X->nothing)", false, nullptr, nullptr},
        {"reparentobject", "reparentobject", "reparentobject(X->L,A)", true, nullptr,
         [](TTableScreen& s) { return s.child<QLabel>("L")->parentWidget() == s.getEnviroment(QStringLiteral("A")); }},
        {"repositionobject", "repositionobject", "repositionobject(X,400,300,200,100)", true, nullptr,
         [](TTableScreen& s) { return s.child<QWidget>("X")->geometry() == QRect(160, 120, 80, 40); }},
        {"showobject", "showobject", "showobject(X->L,false)", true, nullptr,
         [](TTableScreen& s) { return hidden(s.child<QLabel>("L")); }},
        {"printtextviewer", "printtextviewer", "printtextviewer(T)", true, nullptr, nullptr},
        {"maketextbrowseraction", "maketextbrowseraction", "maketextbrowseraction(T,1)", true,
         [page1, page2](TTableScreen& s) {
             // Two pages are opened to give the browser a history. The action has to go one step
             // back, from two.html to one.html, which the check sees in the source.
             auto* browser = s.child<QTextBrowser>("T");
             browser->setSource(QUrl::fromLocalFile(page1));
             browser->setSource(QUrl::fromLocalFile(page2));
         },
         [page1](TTableScreen& s) { return s.child<QTextBrowser>("T")->source() == QUrl::fromLocalFile(page1); }},
        {"changelabelimage", "changelabelimage", "changelabelimage(TL,pic.png)", true, nullptr,
         [](TTableScreen& s) { return s.child<TLabel>("TL")->pixmap().size() == QSize(11, 7); }},
        {"setimagetext", "setimagetext", "setimagetext(X->L,Uno\\C due,alignright)", true, nullptr,
         [](TTableScreen& s) {
             // Commas separate the arguments of a line, so a comma inside a text is written as \C:
             // "Uno\C due" arrives as "Uno, due". The alignment is compared whole, so the verb has
             // to replace the label's default, which also holds a vertical flag, and not add to
             // it.
             auto* label = s.child<QLabel>("L");
             return label->text() == QLatin1String("Uno, due") && label->alignment() == Qt::AlignRight;
         }},
        {"fileexists", "fileexists", "fileexists(" + page1 + ")", true, nullptr, nullptr},
        {"fileexists, missing", "fileexists", "fileexists(" + g_dir + "/nothing)", false, nullptr, nullptr},
        {"requestactiontomainform", "requestactiontomainform", "requestactiontomainform(runform(x,1))", true,
         nullptr, [](TTableScreen& s) { return s.requests == QStringList{"action:runform(x,1)"}; }},
        {"requestactioneventtomainform", "requestactioneventtomainform", "requestactioneventtomainform(onGo,true)",
         true, nullptr, [](TTableScreen& s) { return s.requests == QStringList{"event:onGo,true"}; }},
        {"requestactioneventtomainformtimed", "requestactioneventtomainformtimed",
         "requestactioneventtomainformtimed(onLater,false)", true, nullptr,
         [](TTableScreen& s) { return s.requests == QStringList{"timed:onLater,false"}; }},
        {"changesubdir", "changesubdir", "changesubdir(" + g_dir + "/,auto,_auto,conf/)", true, nullptr,
         [](TTableScreen&) {
             // The verb changes program-wide settings and nothing on the screen. The configuration
             // folder outlives the row's screen and is put back by cleanup.
             return strSubDirFilesProduct == QLatin1String("auto") && strDirDbProduct == QLatin1String("_auto")
                    && strConfigurationDirectory == QLatin1String("conf/");
         }},
    };
}

QList<Row> messageRows()
{
    const auto boxShown = [](TTableScreen& s) {
        // The list belongs to the row's screen. A box that is not in it comes back as null, which
        // the hidenonblockingmessage row takes as the proof that the box is gone.
        TMessageBox* box = s.getMessageBoxList()->find(QStringLiteral("ID1"));
        return box && box->isVisible();
    };
    return {
        // Closes by itself after 50 ms, which counts as confirmed.
        {"displaymessage", "displaymessage", "displaymessage(Titolo,Testo,-1,50)", true, nullptr, nullptr},
        {"displaynonblockingmessage", "displaynonblockingmessage", "displaynonblockingmessage(ID1,Titolo,Testo,-1,0)",
         true, nullptr, boxShown},
        {"hidenonblockingmessage", "hidenonblockingmessage", "hidenonblockingmessage(ID1)", true,
         [](TTableScreen& s) { s.executeAction(QStringLiteral("displaynonblockingmessage(ID1,T,T,-1,0)")); },
         [](TTableScreen& s) { return !s.getMessageBoxList()->find(QStringLiteral("ID1")); }},
    };
}

// A local query and what makes it true on an empty vehicle record.
struct QueryRow
{
    // Serves both as the row name in the test output and as the query that is asked, so it must be
    // the table's own spelling.
    const char* name;
    // A plain function pointer, so a row's lambda can capture nothing and works only on the record
    // it is given.
    void (*set)(TCarDatabase&);
};

// Returns a reference to a list that lives as long as the program, so a caller may keep a
// reference to one of its rows. genericRows cannot do this, because its rows depend on the
// temporary folder.
const QList<QueryRow>& queryRows()
{
    static const QList<QueryRow> rows = {
        {"enabletechnicalinfos", [](TCarDatabase& c) { c.iTechInfoRefB = 4; }},
        {"enableelectricalschemes", [](TCarDatabase& c) { c.blElectricalSchemes = 1; }},
        {"enableplantselection", [](TCarDatabase& c) { c.blPlantSelection = 1; }},
        {"guidedelectricalmeasure", [](TCarDatabase& c) { c.iGuidedMeasureRef = 2; }},
        {"enableroadtest", [](TCarDatabase& c) { c.blRoadTest = 1; }},
        {"enablediagnosys", [](TCarDatabase& c) { c.blDiagnosis = 1; }},
        {"autovehicleselected",
         [](TCarDatabase& c) {
             // The three vehicle queries need a selected car and a category; their rows differ
             // only in the category word.
             c.iCarSelected = 1;
             c.strCategoria = QStringLiteral("auto");
         }},
        {"motovehicleselected",
         [](TCarDatabase& c) {
             c.iCarSelected = 1;
             c.strCategoria = QStringLiteral("moto");
         }},
        {"truckvehicleselected",
         [](TCarDatabase& c) {
             c.iCarSelected = 1;
             c.strCategoria = QStringLiteral("truck");
         }},
    };
    return rows;
}

// Only the position of a row goes through Qt Test's data table. The test function fetches it under
// the same column name and type and picks the row from a newly built list.
void addRows(const QList<Row>& rows)
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < rows.size(); ++i)
        QTest::newRow(rows.at(i).tag) << i;
}

// Several rows of one verb become one name: the two fileexists rows count once, as the verb does
// in its table.
QSet<QString> verbsOf(const QList<Row>& rows)
{
    QSet<QString> verbs;
    for (const Row& row : rows)
        verbs << row.verb;
    return verbs;
}

// A name that stands twice in a table is lost in the set, which is why the tests ask duplicates()
// separately.
QSet<QString> namesOf(const QStringList& names)
{
    return QSet<QString>(names.cbegin(), names.cend());
}

// The permissions are set only after the file was written, and without the execute right the
// program could not be started. False means that one of the two steps failed.
bool writeScript(const QString& path, const QByteArray& body)
{
    return testsupport::writeFile(path, "#!/bin/sh\n" + body)
           && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// Walks the rows against real screens. initTestCase sets up a working folder with pictures, pages
// and stub programs once; init clears the stub log and the vehicle record before each data row,
// walk builds the screen, and cleanup destroys it and puts back the settings a verb may have
// changed.
class TestVerbTables : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The working folder before the test, needed again so that the process has left the temporary
    // folder when m_dir removes it.
    QString m_previous;
    QByteArray m_path;
    // Saved once, before any row runs, and put back after each one.
    QString m_configuration;
    // The screen of the current row. It outlives walk and is destroyed in cleanup, which also runs
    // when a comparison has ended the row early.
    std::unique_ptr<TTableScreen> m_screen;

    // Runs one row on a fresh, shown screen.
    void walk(const Row& row)
    {
        m_screen = std::make_unique<TTableScreen>();
        // The screen has to be visible first: closeapplication and hideapplication are checked by
        // its not being visible any more, which would hold for a screen never shown.
        m_screen->show();
        if (row.before)
            row.before(*m_screen);
        // False until the verb has answered, so a line that was never executed cannot pass a row
        // that expects true.
        bool answer = false;
        // Test functions run outside the application's event loop, and leaving a loop that is not
        // running has no effect. The zero timer therefore holds the verb back until exec() below
        // has started. The captured references stay valid because exec() does not return before
        // the loop ends.
        if (row.verb == QLatin1String("quitapplication")) {
            // The verb ends the program's loop; a guard ends it otherwise.
            QTimer::singleShot(0, m_screen.get(), [this, &row, &answer] { answer = m_screen->executeAction(row.line); });
            // Without the guard a verb that fails to end the loop would hang the whole test. Its
            // exit code 99 differs from the 0 the verb must give, so the comparison below tells
            // the two apart. As a local object it is gone after this row and cannot end a later
            // loop.
            QTimer guard;
            guard.setSingleShot(true);
            connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
            guard.start(60000);
            QCOMPARE(QCoreApplication::exec(), 0);
        } else {
            answer = m_screen->executeAction(row.line);
        }
        // A failed comparison returns from walk only, which is enough as long as the callers do
        // nothing after it.
        QCOMPARE(answer, row.answer);
        if (row.after)
            QVERIFY2(row.after(*m_screen), qPrintable(row.line));
    }

private slots:
    // The order matters: the old folder and settings are saved before they are changed, g_dir is
    // set before stubLog is used, and the working folder is entered before the relative paths
    // below are written.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        g_dir = m_dir.path();
        m_previous = QDir::currentPath();
        m_configuration = strConfigurationDirectory;
        QDir::setCurrent(m_dir.path());
        // The repositionobject row depends on this factor: 400,300,200,100 in the line becomes
        // 160,120,80,40 on the screen.
        scalefactory = 0.4f;
        strImagesPath = QStringLiteral("img320");
        QVERIFY(QDir().mkpath(QStringLiteral("img320")));
        QVERIFY(packer::writePng(QStringLiteral("img320/strip.png"),
                                 packer::makeButtonStrip(30, 24, packer::StripSymbol::Check, QColor(40, 140, 60))));
        // The width of 50 against the 30 of strip.png is how the changebuttonimage row recognises
        // that the new picture was taken.
        QVERIFY(packer::writePng(QStringLiteral("img320/wide.png"),
                                 packer::makeButtonStrip(50, 24, packer::StripSymbol::Cross, QColor(140, 40, 60))));
        // An uncommon size, so that the changelabelimage row can tell this picture by its 11 by 7
        // pixels. A new QImage has undefined contents, hence the fill before it is written.
        QImage pic(11, 7, QImage::Format_ARGB32);
        pic.fill(Qt::blue);
        QVERIFY(packer::writePng(QStringLiteral("img320/pic.png"), pic));
        QVERIFY(packer::writeAnimatedGif(QStringLiteral("img320/anim.gif"), packer::makeSpinnerFrames(16, 4, Qt::red), 10));
        // The pages serve the text browser's history and the fileexists rows, one of which names
        // one.html relative to the working folder.
        QVERIFY(testsupport::writeFile(QStringLiteral("one.html"), "<p>one</p>"));
        QVERIFY(testsupport::writeFile(QStringLiteral("two.html"), "<p>two</p>"));

        // Outside programs are recording stubs first on PATH.
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        // Each call appends one line with the program's own name and its arguments, so one script
        // body fits every stub: recorder called with "uno" and "due" writes "recorder uno due".
        // Without arguments a blank follows the name, so a check for poweroff must not expect a
        // line break right after it.
        const QByteArray record = "echo \"$(basename \"$0\") $*\" >> '" + stubLog().toUtf8() + "'\n";
        for (const char* name : {"poweroff", "reboot", "recorder"})
            QVERIFY(writeScript(bin + QLatin1Char('/') + QLatin1String(name), record));
        // Ends with its first argument as exit status, 3 in the row that uses it. That row still
        // expects the answer true, as the verb answers when the program is started and not by how
        // it ends.
        QVERIFY(writeScript(bin + QStringLiteral("/exitwith"), "exit \"$1\"\n"));
        m_path = qgetenv("PATH");
        // The stub folder goes in front, so that a program looked up by its bare name, above all
        // poweroff and reboot, is found there before the machine's own. The old value stays behind
        // it because the scripts need basename.
        qputenv("PATH", bin.toLocal8Bit() + ':' + m_path);
    }

    void cleanupTestCase()
    {
        // The stubs go with the temporary folder, so PATH must stop naming it. The shared record
        // is released last, when cleanup has already destroyed the final screen that used it.
        qputenv("PATH", m_path);
        QDir::setCurrent(m_previous);
        releaseSharedRecord();
    }

    void init()
    {
        // A line left by an earlier row would let logHas succeed for a program that was not
        // started. If there is no log yet, the failed removal does not matter.
        QFile::remove(stubLog());
        // The check is for a run in which no screen has been built yet and the shared record may
        // not exist.
        if (CommonArea)
            CommonArea->carDatabase = TCarDatabase::null;
    }

    void cleanup()
    {
        // The screen goes first, so it never sees the settings change back under it.
        m_screen.reset();
        strConfigurationDirectory = m_configuration;
        strSubDirFiles.clear();
    }

    // ---- generic verbs ------------------------------------------------------

    void genericVerbs_data() { addRows(genericRows()); }

    void genericVerbs()
    {
        QFETCH(int, index);
        // The list is a temporary that lives until the end of this statement, which covers the
        // whole walk. A reference to the row kept in a variable of its own would dangle.
        walk(genericRows().at(index));
    }

    void messageVerbs_data() { addRows(messageRows()); }

    void messageVerbs()
    {
        QFETCH(int, index);
        walk(messageRows().at(index));
    }

    void everyVerbIsWalkedOnce()
    {
        // Compares in both directions: a verb added to the table without a row fails here, and so
        // does a row whose verb the table no longer has.
        QCOMPARE(verbsOf(genericRows()), namesOf(TBaseWidget::genericVerbs().names()));
        QCOMPARE(verbsOf(messageRows()), namesOf(TBaseWidget::messageVerbs().names()));
        QVERIFY(TBaseWidget::genericVerbs().duplicates().isEmpty());
        QVERIFY(TBaseWidget::messageVerbs().duplicates().isEmpty());
        QVERIFY(TBaseWidget::localQueries().duplicates().isEmpty());
        // The two tables of a screen never answer the same verb.
        QVERIFY(!namesOf(TBaseWidget::genericVerbs().names()).intersects(namesOf(TBaseWidget::messageVerbs().names())));
        // Names are looked up lower-cased: a row in capitals would never run.
        for (const auto* table : {&TBaseWidget::genericVerbs(), &TBaseWidget::messageVerbs()}) {
            for (const QString& name : table->names())
                QCOMPARE(name, name.toLower());
        }
        for (const QString& name : TBaseWidget::localQueries().names())
            QCOMPARE(name, name.toLower());
    }

    // What no table knows answers false, in any spelling; the generic verbs
    // want their parentheses, the message verbs do not; case never matters.
    void unknownAndSpelling_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("answer");
        QTest::newRow("unknown verb") << "nosuchverb()" << false;
        QTest::newRow("unknown bare word") << "nosuchverb" << false;
        QTest::newRow("empty line") << "" << false;
        // The line is not trimmed before the lookup, so " beep" is another name than "beep".
        QTest::newRow("blank before a verb") << " beep()" << false;
        QTest::newRow("generic verb without parentheses") << "beep" << false;
        // Both parentheses are there, but a generic verb needs the opening one first.
        QTest::newRow("generic verb, closing before opening") << "beep)(" << false;
        QTest::newRow("generic verb in capitals") << "BEEP()" << true;
        QTest::newRow("generic verb, mixed case") << "FileExists(one.html)" << true;
        // No box with this name exists. Hiding it still answers true, so the answer says that the
        // verb is known and not that a box was closed.
        QTest::newRow("message verb in capitals") << "HIDENONBLOCKINGMESSAGE(none)" << true;
        QTest::newRow("message verb without parentheses") << "hidenonblockingmessage" << true;
        // Queries have their own table, reached by executeLocalControl and not by executeAction.
        QTest::newRow("query name is no verb") << "enablediagnosys()" << false;
    }

    void unknownAndSpelling()
    {
        QFETCH(QString, line);
        QFETCH(bool, answer);
        TTableScreen screen;
        QCOMPARE(screen.executeAction(line), answer);
    }

    // ---- local queries ------------------------------------------------------

    void localQueries_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < queryRows().size(); ++i)
            QTest::newRow(queryRows().at(i).name) << i;
    }

    void localQueries()
    {
        QFETCH(int, index);
        const QueryRow& row = queryRows().at(index);
        const QString query = QString::fromLatin1(row.name);
        TTableScreen screen;
        // Done after the screen is built and without a null check: from here on the shared record
        // has to exist. The false answer on the empty record shows that the later true comes from
        // the fields the row sets.
        CommonArea->carDatabase = TCarDatabase::null;
        QVERIFY(!screen.executeLocalControl(query));
        row.set(CommonArea->carDatabase);
        QVERIFY(screen.executeLocalControl(query));
        // Query names are read in any case; a trailing ";" is part of the name.
        QVERIFY(screen.executeLocalControl(query.toUpper()));
        // The record still fulfils the query here, so the false answer comes from the name alone.
        QVERIFY(!screen.executeLocalControl(query + QLatin1Char(';')));
        QVERIFY(!screen.executeLocalControl(QStringLiteral("nosuchquery")));
    }

    void everyQueryIsWalked()
    {
        QSet<QString> walked;
        for (const QueryRow& row : queryRows())
            walked << QString::fromLatin1(row.name);
        // A query added to the table without a row in queryRows fails here, as does a row the
        // table does not know.
        QCOMPARE(walked, namesOf(TBaseWidget::localQueries().names()));
    }

    // ---- the table itself -----------------------------------------------------

    void tableFindsTheFirstRowOfAName()
    {
        // The third row repeats "a" and the fifth repeats "b". find must give the handlers 1 and 2
        // and never 3 or 5, duplicates names each repeated one once, and names keeps all five in
        // row order.
        static const TNameTable<int> table = {{"a", 1}, {"b", 2}, {"a", 3}, {"c", 4}, {"b", 5}};
        QCOMPARE(table.find(QStringLiteral("a"))->handler, 1);
        QCOMPARE(table.find(QStringLiteral("b"))->handler, 2);
        // The table itself compares exactly. Verbs work in any case only because the name is
        // lower-cased before the lookup.
        QVERIFY(!table.find(QStringLiteral("A")));
        QVERIFY(!table.find(QString()));
        QCOMPARE(table.duplicates(), (QStringList{"a", "b"}));
        QCOMPARE(table.names(), (QStringList{"a", "b", "a", "c", "b"}));
    }
};

// Widgets need the QApplication this creates. It does not start the event loop, so rows that
// depend on events have to run or wait in one themselves.
QTEST_MAIN(TestVerbTables)
#include "tst_verbtables.moc"
