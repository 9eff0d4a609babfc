// The generic verbs of every screen: answers of the verb table, bars
// switched around their events, objects by path, ini entries written in both
// key modes, programs started without a shell, list verbs stopping at an
// empty field, test values, and the product switch under both database
// types.

#include "core/globals.h"
#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "shell/commonarea.h"
#include "shell/languagestate.h"
#include "shell/scriptsuspension.h"
#include "shell/tbasewidget.h"
#include "shell/tmessageboxlist.h"
#include "shell/txmlparser.h"
#include "tests/support/describedscreen.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/testsupport.h"
#include "widgets/tbuttongroup.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include "core/guithread.h"

#include <QtTest>

namespace {

// Bar A starts shown and bar B hidden, which the switch test checks before it begins. Items are
// reached by bar and name, as in "A->b1". The label lbl and the image pic sit beside the buttons
// so that verbs can also be tried on items that are not buttons.
const char* const description = R"(<doc>
<enviroment name="A" visible="true" geometry="0,0,800,100">
  <button name="b1" imagefile="strip.png">a();</button>
  <button name="b2" imagefile="strip.png">a();</button>
  <button name="b3" imagefile="strip.png">a();</button>
  <image name="pic" imagefile="pic.png"/>
  <label name="lbl" labelsize="250,50" labeltext="Testo"/>
</enviroment>
<enviroment name="B" visible="false" geometry="0,500,800,100">
  <button name="c1" imagefile="strip.png">a();</button>
</enviroment>
</doc>)";

// A screen with the test description's bars, a plain child "X" holding a
// label "L", and a few verbs of its own that it records:
//   rec(text)  true, fail()  false.
class TVerbScreen : public TBaseWidget
{
public:
    TVerbScreen()
        : TBaseWidget(nullptr, "verbscreen", screenFlags, QString())
    {
        // The size sets the scale of design units: repositionScalesDesignUnits expects a factor of
        // 0.4 in both directions at 320 by 240. Another size here changes the numbers expected
        // there.
        resize(320, 240);
        testsupport::describeScreen(this, description);
        // X is a plain QWidget, neither bar nor label, so setimagetext(X,text) must answer false,
        // while its child L is reached as "X->L" or "this->X->L".
        auto* x = new QWidget(this);
        x->setObjectName(QStringLiteral("X"));
        auto* l = new QLabel(x);
        l->setObjectName(QStringLiteral("L"));
    }

    // Holds the argument of each rec() in the order the scripts ran them, so a test reads from it
    // which steps ran and which were cut off.
    QStringList calls;
    using TBaseWidget::eventList;
    using TBaseWidget::functionList;

    // The generic table is asked first and the screen's own verbs only after it answers false. A
    // generic verb that fails therefore passes through here too, matches no verb of this screen
    // and still ends in false.
    bool executeAction(QString line) override
    {
        if (TBaseWidget::executeAction(line))
            return true;
        QString verb;
        QString arguments;
        splitInstruction(line, &verb, &arguments);
        if (verb == QLatin1String("rec")) {
            calls << arguments;
            return true;
        }
        // fail() has no branch of its own: it is known neither to the base class nor here, and so
        // reaches this line like an unknown verb.
        return false;
    }

    // The cast gives null when the object at the path is not a TLabel. Callers use the result
    // without a check, so they must pass the path of an item that exists.
    TLabel* item(const QString& path) { return qobject_cast<TLabel*>(getItemFromList(path)); }
};

// The interpreter line is added here, so the body must not bring its own. The owner's execute
// right is set only once the write has succeeded; without it the script could not be started by
// name.
bool writeScript(const QString& path, const QByteArray& body)
{
    return testsupport::writeFile(path, "#!/bin/sh\n" + body)
           && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// Each test builds its own TVerbScreen, but CommonArea, the configuration globals and the files
// under env outlive it. A test has to set the shared values it depends on and cannot count on
// their defaults.
class TestGenericVerbs : public QObject
{
    Q_OBJECT


    dialogtest::Environment env;
    QString m_bin;
    // The recorder writes its working directory and then each argument closed by "|". Inner line
    // ends become blanks, so a call with x and y in /w gives the single line "/w x|y| ", with a
    // blank at the end.
    QString m_log;

    // Arguments of every call of the recording stub, one call a line.
    QStringList recorded() const
    {
        // Each record ends in a line end, so the split leaves an empty last part; skipping it
        // makes the size of the list the number of calls.
        return QString::fromUtf8(testsupport::readFile(m_log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(env.setUp(1));
        m_bin = env.path(QStringLiteral("bin"));
        m_log = env.path(QStringLiteral("calls.log"));
        QVERIFY(QDir().mkpath(m_bin));
        // Outside programs are stubs first on PATH: nothing real is started.
        QVERIFY(writeScript(m_bin + "/recorder",
                            "{ pwd; printf '%s|' \"$@\"; echo; } | tr '\\n' ' ' >> '" + m_log.toUtf8()
                                + "'\necho >> '" + m_log.toUtf8() + "'\n"));
        // The first argument becomes the exit status, so a script line such as
        // launchapplication(wait,exitwith,3) chooses the answer it will get.
        QVERIFY(writeScript(m_bin + "/exitwith", "exit \"$1\"\n"));
        // The rows for poweroffsystem() and rebootsystem() in answers_data need these two; without
        // them the lookup would go on to the machine's own programs.
        QVERIFY(writeScript(m_bin + "/poweroff", "exit 0\n"));
        QVERIFY(writeScript(m_bin + "/reboot", "exit 0\n"));
        // The folder is put in front of PATH and does not replace it, because the scripts
        // themselves still need tools such as tr and sleep from the old entries.
        qputenv("PATH", (m_bin + ":").toLocal8Bit() + qgetenv("PATH"));
    }

    // Runs before every test function and every data row, so recorded() never counts calls left by
    // an earlier one.
    void init() { QFile::remove(m_log); }

    // The answer is what decides whether a script goes on, so the rows fix it for odd input too.
    // Button and bar verbs answer true when their target is missing, whereas object verbs such as
    // showobject and repositionobject answer false.
    void answers_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("answer");
        QTest::newRow("unknown verb") << "nosuchverb()" << false;
        // Without parentheses a line is no verb call: "beep;" and "beep" are refused although
        // beep(anything) is accepted.
        QTest::newRow("verb without parentheses") << "beep;" << false;
        QTest::newRow("verb alone") << "beep" << false;
        QTest::newRow("close without parentheses") << "closeapplication" << false;
        QTest::newRow("beep") << "beep(anything)" << true;
        QTest::newRow("beepforshutdown") << "beepforshutdown()" << true;
        QTest::newRow("power off through the runner") << "poweroffsystem()" << true;
        QTest::newRow("reboot through the runner") << "rebootsystem()" << true;
        QTest::newRow("missing button") << "hidebutton(A->nothing)" << true;
        QTest::newRow("missing bar") << "showenviroment(nothing)" << true;
        // A state query on a missing button answers true, not false. A script that tests it cannot
        // tell a missing button from an enabled one; enableButtonByTestValue shows the false
        // answer of a button that exists and is disabled.
        QTest::newRow("enabled? of missing button") << "isbuttonenabled(A->nothing)" << true;
        QTest::newRow("up? of missing button") << "getbuttonup(A->nothing)" << true;
        QTest::newRow("switch with a missing bar") << "switchenviroment(A,nothing)" << true;
        QTest::newRow("visible object") << "isvisibleobject(this->X->L)" << true;
        QTest::newRow("second part missing") << "isvisibleobject(X->nothing)" << false;
        QTest::newRow("show missing object") << "showobject(nothing)" << false;
        QTest::newRow("reposition missing object") << "repositionobject(nothing,1,2,3,4)" << false;
        QTest::newRow("text viewer found") << "printtextviewer(X)" << true;
        QTest::newRow("browser action on plain widget") << "maketextbrowseraction(X,0)" << true;
        QTest::newRow("label text on non-label") << "setimagetext(X,text)" << false;
        QTest::newRow("button verb on label item") << "enablebutton(A->lbl,false)" << true;
        QTest::newRow("button state on label item") << "changebuttonstate(A->lbl,DOWN)" << true;
        QTest::newRow("up? of label item") << "getbuttonup(A->lbl)" << true;
        QTest::newRow("unknown launch mode") << "launchapplication(now,exitwith,0)" << false;
        // The mode is compared with its blank, so "wait " is as unknown as "now". Upper and lower
        // case make no difference, as the launch tests show with WAIT and DontWait.
        QTest::newRow("mode followed by a blank") << "launchapplication(wait ,exitwith,0)" << false;
        QTest::newRow("dontwait, missing program") << "launchapplication(dontwait,no-such-program,)" << false;
        QTest::newRow("missing file") << "fileexists(/no/such,file)" << false;
    }

    void answers()
    {
        QFETCH(QString, line);
        QFETCH(bool, answer);
        TVerbScreen screen;
        // In Qt a child of a window that is not shown does not count as visible, and the row for
        // this->X->L expects a visible label.
        screen.show();
        QCOMPARE(screen.executeAction(line), answer);
    }

    void fileExistsTakesTheWholeArgument()
    {
        const QString path = env.path(QStringLiteral("a,b.txt"));
        QVERIFY(testsupport::writeFile(path, "x"));
        TVerbScreen screen;
        // The file name holds a comma. Were the argument split into fields, the verb would look
        // for a file ending in "a", which this test does not create, and would answer false.
        QVERIFY(screen.executeAction(QStringLiteral("fileexists(") + path + QStringLiteral(");")));
    }

    void repositionScalesDesignUnits()
    {
        TVerbScreen screen;
        // With the screen at 320 by 240 each number is multiplied by 0.4: 400,300,200,100 becomes
        // 160,120,80,40.
        QVERIFY(screen.executeAction(QStringLiteral("repositionobject(this->X,400,300,200,100);")));
        auto* x = screen.findChild<QWidget*>(QStringLiteral("X"));
        QCOMPARE(x->geometry(), QRect(160, 120, 80, 40));
    }

    void switchEnvironmentAroundItsEvents()
    {
        TVerbScreen screen;
        screen.show();
        // The event name is built from the bar being left and then the bar being shown, so only a
        // switch from A to B finds these blocks. Their rec() calls show that start runs before
        // end.
        screen.eventList << QStringLiteral("event onStartSwitchEnviroment_A_B{rec(start);}  ")
                         << QStringLiteral("event onEndSwitchEnviroment_A_B{rec(end);}  ");
        TButtonGroup* a = screen.getEnviroment(QStringLiteral("A"));
        TButtonGroup* b = screen.getEnviroment(QStringLiteral("B"));
        QVERIFY(a && b && !a->isHidden() && b->isHidden());
        QVERIFY(screen.executeAction(QStringLiteral("switchenviroment(A,B);")));
        QCOMPARE(screen.calls, QStringList({ "start", "end" }));
        QVERIFY(a->isHidden());
        QVERIFY(!b->isHidden());

        // B is now the shown one: its name comes first; no block, true.
        screen.calls.clear();
        // The same line switches back: the verb goes by which bar is shown, not by the order of
        // its fields. The blocks for A to B stay silent because this switch goes from B to A.
        QVERIFY(screen.executeAction(QStringLiteral("switchenviroment(A,B);")));
        QVERIFY(screen.calls.isEmpty());
        QVERIFY(!a->isHidden() && b->isHidden());

        // A failing start block changes nothing.
        screen.eventList.prepend(QStringLiteral("event onStartSwitchEnviroment_A_B{rec(start);fail();}  "));
        // The new block was put in front of the older one with the same name, so it is the one
        // found. It records "start" before it fails, and the missing "end" shows that the second
        // event is not reached.
        QVERIFY(!screen.executeAction(QStringLiteral("switchenviroment(A,B);")));
        QCOMPARE(screen.calls, QStringList({ "start" }));
        QVERIFY(!a->isHidden() && b->isHidden());

        // Both hidden: both shown, no events.
        screen.calls.clear();
        // B is still hidden after the refused switch, so hiding A leaves no shown bar from which
        // an event name could start.
        a->hide();
        QVERIFY(screen.executeAction(QStringLiteral("switchenviroment(A,B);")));
        QVERIFY(screen.calls.isEmpty());
        QVERIFY(!a->isHidden() && !b->isHidden());
    }

    void listVerbsStopAtAnEmptyField()
    {
        TVerbScreen screen;
        screen.show();
        // The third field is empty, so the list ends after b2. b3 stands behind the gap and must
        // stay shown, while the verb still answers true.
        QVERIFY(screen.executeAction(QStringLiteral("hidebuttons(A->b1,A->b2,,A->b3);")));
        QVERIFY(screen.item(QStringLiteral("A->b1"))->isHidden());
        QVERIFY(screen.item(QStringLiteral("A->b2"))->isHidden());
        QVERIFY(!screen.item(QStringLiteral("A->b3"))->isHidden());
        QVERIFY(screen.executeAction(QStringLiteral("showbuttons(A->b2)")));
        QVERIFY(!screen.item(QStringLiteral("A->b2"))->isHidden());
        QVERIFY(screen.executeAction(QStringLiteral("hideimage(A->pic)")));
        QVERIFY(screen.item(QStringLiteral("A->pic"))->isHidden());
    }

    void enableButtonByTestValue()
    {
        TVerbScreen screen;
        screen.functionList << QStringLiteral("function allowed{rec(asked);}  ")
                            << QStringLiteral("function refused{fail();}  ");
        auto* button = qobject_cast<TButtonImage*>(screen.item(QStringLiteral("A->b1")));
        QVERIFY(button);
        const auto enable = [&](const QString& value) {
            button->EnableButton(!button->isEnabled());
            return screen.executeAction(QStringLiteral("enablebutton(A->b1,") + value + QStringLiteral(")"))
                   ? button->isEnabled()
                   : !button->isEnabled();
        };
        // The local query enableroadtest reads this field: 1 must leave the button enabled and 0
        // disabled. It belongs to the shared CommonArea, so it is set before each of the two
        // calls.
        CommonArea->carDatabase.blRoadTest = 1;
        QVERIFY(enable(QStringLiteral("executelocal enableroadtest")));
        CommonArea->carDatabase.blRoadTest = 0;
        QVERIFY(!enable(QStringLiteral("executelocal enableroadtest")));
        QVERIFY(enable(QStringLiteral("executefunction allowed")));
        // The record proves that the function itself was run and its answer used as the value. In
        // the same way refused, whose only step is fail(), must leave the button disabled.
        QCOMPARE(screen.calls, QStringList({ "asked" }));
        QVERIFY(!enable(QStringLiteral("executefunction refused")));
        QVERIFY(enable(QStringLiteral("TRUE")));
        // Only the word true counts, in capitals or not; another word such as "yes" disables the
        // button and is not an error. The query on the next line relies on that disabled state.
        QVERIFY(!enable(QStringLiteral("yes")));
        QVERIFY(!screen.executeAction(QStringLiteral("isbuttonenabled(A->b1)")));

        // A label reached by a button verb stays as it is.
        TLabel* label = screen.item(QStringLiteral("A->lbl"));
        QVERIFY(screen.executeAction(QStringLiteral("enablebutton(A->lbl,false)")));
        QVERIFY(label->isEnabled());
    }

    void objectVerbs()
    {
        TVerbScreen screen;
        screen.show();
        // The second field chooses between showing and hiding. When it is left out, as two lines
        // below, the object is shown.
        QVERIFY(screen.executeAction(QStringLiteral("showobject(X->L,false)")));
        QVERIFY(!screen.executeAction(QStringLiteral("isvisibleobject(X->L)")));
        QVERIFY(screen.executeAction(QStringLiteral("showobject(X->L)")));
        QVERIFY(screen.executeAction(QStringLiteral("isvisibleobject(X->L)")));

        auto* label = screen.findChild<QLabel*>(QStringLiteral("L"));
        // Starts from the opposite side, so that the AlignLeft found later can only come from the
        // verb.
        label->setAlignment(Qt::AlignRight);
        // A comma would end the field, so the script writes it as \C and "Uno\C due" becomes "Uno,
        // due". The parts of the font field are parted by semicolons for the same reason; the
        // second gives the point size and the last the italic style.
        QVERIFY(screen.executeAction(QStringLiteral("setimagetext(X->L,Uno\\C due,AlignLeft,Arial;12;75;true)")));
        QCOMPARE(label->text(), QStringLiteral("Uno, due"));
        QCOMPARE(label->alignment(), Qt::Alignment(Qt::AlignLeft));
        QCOMPARE(label->font().pointSize(), 12);
        QVERIFY(label->font().italic());
        const QFont font = label->font();
        // The empty fourth field must leave the font alone, which is why a copy was taken before
        // the call. The text is still replaced.
        QVERIFY(screen.executeAction(QStringLiteral("setimagetext(X->L,Tre,left,)")));
        QCOMPARE(label->alignment(), Qt::Alignment(Qt::AlignLeft));
        QCOMPARE(label->font(), font);
        QCOMPARE(label->text(), QStringLiteral("Tre"));

        // The child keeps its hidden state and position under its new parent.
        label->hide();
        // QWidget::setParent hides a widget and puts it at (0, 0) of its new parent, so a position
        // other than the origin shows that the verb puts it back.
        label->move(7, 9);
        QVERIFY(screen.executeAction(QStringLiteral("reparentobject(X->L,A)")));
        QCOMPARE(label->parentWidget(), screen.getEnviroment(QStringLiteral("A")));
        QVERIFY(label->isHidden());
        QCOMPARE(label->pos(), QPoint(7, 9));
    }

    void requestsKeepTheirCommas()
    {
        TVerbScreen screen;
        QSignalSpy action(&screen, &TBaseWidget::requestActionToMainForm);
        QSignalSpy event(&screen, &TBaseWidget::requestActionEventToMainForm);
        QSignalSpy timed(&screen, &TBaseWidget::requestActionEventToMainFormTimed);
        // Only the outer parentheses and the closing semicolon are taken off. The inner request,
        // with its own parentheses and comma, has to arrive whole because the receiver runs it as
        // an instruction.
        QVERIFY(screen.executeAction(QStringLiteral("requestactiontomainform(instanceform(diagnosi,1));")));
        QVERIFY(screen.executeAction(QStringLiteral("requestactioneventtomainform(onGo,true);")));
        QVERIFY(screen.executeAction(QStringLiteral("requestactioneventtomainformtimed(onLater,false);")));
        // value() gives an empty default when no signal was caught, so a request that was not sent
        // fails the comparison instead of reading past the end of the list.
        QCOMPARE(action.value(0).value(0).toString(), QStringLiteral("instanceform(diagnosi,1)"));
        QCOMPARE(event.value(0).value(0).toString(), QStringLiteral("onGo,true"));
        QCOMPARE(timed.value(0).value(0).toString(), QStringLiteral("onLater,false"));
    }

    void messageVerbsStillAnswer()
    {
        TVerbScreen screen;
        QVERIFY(screen.executeAction(QStringLiteral("displaynonblockingmessage(ID1,Titolo,Testo,0,0);")));
        QVERIFY(screen.getMessageBoxList()->find(QStringLiteral("ID1")));
        QVERIFY(screen.executeAction(QStringLiteral("hidenonblockingmessage(ID1);")));
        QVERIFY(!screen.getMessageBoxList()->find(QStringLiteral("ID1")));
    }

    void unselectCarKeepsTheRest()
    {
        TVerbScreen screen;
        // A reference to the shared record, not a copy: the verb works on the same object, and
        // what is set here stays for the tests that follow.
        TCarDatabase& car = CommonArea->carDatabase;
        car.strMarca = QStringLiteral("AURELIA");
        car.strVersione = QStringLiteral("1.2");
        car.iCarSelected = 1;
        car.iSystemSelected = 1;
        car.iCarburante = 2;
        QVERIFY(screen.executeAction(QStringLiteral("unselectcar();")));
        QVERIFY(car.strMarca.isEmpty());
        QCOMPARE(car.iCarSelected, 0);
        QCOMPARE(car.iSystemSelected, 0);
        // The unselected value of this field is -1, unlike the two selection flags, which go back
        // to 0.
        QCOMPARE(car.iCarburante, -1);
        QCOMPARE(car.strVersione, QStringLiteral("1.2"));
    }

    void modifyIniEntryInBothKeyModes()
    {
        TVerbScreen screen;
        const QString file = env.path(QStringLiteral("conf.ini"));
        QFile::remove(file);
        // The second field is the key mode. With false the key is stored with its section in
        // front, public_lang=2; with true it is stored bare, key=v;x. Section and key are written
        // in small letters in both modes.
        QVERIFY(screen.executeAction(QStringLiteral("modifyinientry(") + file + QStringLiteral(",false,Public,Lang,2);")));
        QVERIFY(screen.executeAction(QStringLiteral("modifyinientry(") + file + QStringLiteral(",TRUE,Other,Key,v;x);")));
        QVERIFY(screen.executeAction(QStringLiteral("modifyinientry(") + file + QStringLiteral(",true,Other, k,b);")));
        // A reader must be opened in the mode in which the entry was written, hence two readers on
        // one file.
        const TIniFiles prefixed(file, false);
        QCOMPARE(prefixed.GetStringValue(QStringLiteral("public"), QStringLiteral("lang"), QString()),
                 QStringLiteral("2"));
        const TIniFiles plain(file, true);
        QCOMPARE(plain.GetStringValue(QStringLiteral("other"), QStringLiteral("key"), QString()), QStringLiteral("v;x"));
        // A blank after a comma belongs to the next field.
        QCOMPARE(plain.GetStringValue(QStringLiteral("other"), QStringLiteral(" k"), QString()), QStringLiteral("b"));
        // The raw bytes are checked as well, since the readers hide how a key is stored. The line
        // end in front of "key" rules out "other_key=v;x", which also contains "key=v;x".
        const QByteArray text = testsupport::readFile(file);
        QVERIFY(text.contains("public_lang=2"));
        QVERIFY(text.contains("\nkey=v;x"));
    }

    // The tests run as root, so a read-only folder would not stop the write:
    // a folder standing where the file goes does.
    void modifyIniEntryAnswersFalseWhenNothingIsWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<bool>("folderInTheWay");
        QTest::newRow("the file is a folder") << "taken.ini" << ",false,Public,Lang,2" << true;
        // The blank in the section name is what must be refused here: nothing stands in the way of
        // the file, and yet it must not be created.
        QTest::newRow("a section the file cannot hold") << "blank.ini" << ",false,Two words,Lang,2" << false;
    }

    void modifyIniEntryAnswersFalseWhenNothingIsWritten()
    {
        QFETCH(QString, name);
        QFETCH(QString, fields);
        QFETCH(bool, folderInTheWay);
        TVerbScreen screen;
        const QString file = env.path(name);
        // Clears a file left by an earlier run, since the last check needs to find none. It does
        // not remove folders.
        QFile::remove(file);
        if (folderInTheWay)
            QVERIFY(QDir().mkpath(file));
        QVERIFY(!screen.executeAction(QStringLiteral("modifyinientry(") + file + fields + QStringLiteral(");")));
        // In the first row the folder must still be there; in the second nothing may exist at the
        // path, not even an empty file.
        QCOMPARE(QFileInfo(file).isDir(), folderInTheWay);
        QCOMPARE(QFileInfo(file).isFile(), false);
    }

    void launchSplitsArgumentsWithoutAShell()
    {
        TVerbScreen screen;
        const QString work = env.path(QStringLiteral("work dir"));
        QVERIFY(QDir().mkpath(work));
        const QString marker = env.path(QStringLiteral("pwned"));
        // Arguments are parted at single blanks, and the double blank makes an empty one that ends
        // the list, so "skipped" is not passed on. What remains is "a", "$(touch" and the marker
        // path with its ")". The working folder has a blank in its name and still counts as one
        // field.
        QVERIFY(screen.executeAction(QStringLiteral("launchapplication(wait,recorder,a $(touch ") + marker
                                     + QStringLiteral(")  skipped,") + work + QStringLiteral(",5);")));
        QTRY_COMPARE_WITH_TIMEOUT(recorded(), QStringList({ QDir(work).canonicalPath() + QStringLiteral(" a|$(touch|")
                                                            + marker + QStringLiteral(")| ") }), 10000);
        // A shell would have run the touch inside $( ) and created this file.
        QVERIFY(!QFile::exists(marker));

        // Detached: a trailing "&" of a shell line is dropped.
        QFile::remove(m_log);
        // The semicolon inside the parentheses neither ends the instruction nor parts two
        // commands: ";y" arrives as an ordinary argument. No working folder is given, so only the
        // end of the record is compared.
        QVERIFY(screen.executeAction(QStringLiteral("launchapplication(DontWait,recorder,x ;y &,,);")));
        QTRY_COMPARE_WITH_TIMEOUT(recorded().size(), 1, 10000);
        QVERIFY(recorded().first().endsWith(QStringLiteral(" x|;y| ")));
    }

    // A script that waits for a program stops there and goes on at the
    // program's end with its answer (exit status 0), through the blocks and
    // the if choices it stood in; the screen is never held meanwhile.
    void launchWaitGoesOnAtTheProgramsEnd_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("exit 0") << "rec(a);launchapplication(wait,exitwith,0);rec(b);" << QStringList{"a", "b"};
        QTest::newRow("in capitals") << "launchapplication(WAIT,exitwith,0);rec(b);" << QStringList{"b"};
        // A status other than 0 counts as false and ends the script at that line, so b is not
        // recorded. A program that cannot be started, as in the next row, has the same effect.
        QTest::newRow("exit 3") << "rec(a);launchapplication(wait,exitwith,3);rec(b);" << QStringList{"a"};
        QTest::newRow("missing program") << "launchapplication(wait,no-such-program,);rec(b);" << QStringList();
        // The program field is taken whole as a name: "exitwith 0" is not split into a program and
        // its argument, so nothing is started.
        QTest::newRow("program as command line") << "launchapplication(wait,exitwith 0,);rec(b);" << QStringList();
        // Inside a condition a false answer chooses the branch and does not end the script. Exit
        // status 3 leads to "failed", the second wait stands within that branch, and "last" shows
        // that the script finds its way out of the if.
        QTest::newRow("if on the answer")
            << "rec(a);if(launchapplication(wait,exitwith,3)==false){rec(failed);launchapplication(wait,exitwith,0);"
               "rec(again);}else{rec(passed);}rec(last);"
            << QStringList{"a", "failed", "again", "last"};
        QTest::newRow("inside an if block")
            << "if(fileexists(/)==true){launchapplication(wait,exitwith,0);rec(in);}rec(after);"
            << QStringList{"in", "after"};
        QTest::newRow("in a called function")
            << "executefunction g;rec(after);" << QStringList{"g1", "g2", "after"};
        // The failing second wait ends h and also its caller f, so neither h2 nor "after" is
        // recorded.
        QTest::newRow("twice in a called function, the second failing")
            << "executefunction h;rec(after);" << QStringList{"h1"};
    }

    void launchWaitGoesOnAtTheProgramsEnd()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, calls);
        TVerbScreen screen;
        screen.functionList << QStringLiteral("function f{") + body + QLatin1Char('}')
                            << QStringLiteral("function g{launchapplication(wait,exitwith,0);rec(g1);"
                                              "launchapplication(wait,exitwith,0);rec(g2);}")
                            << QStringLiteral("function h{launchapplication(wait,exitwith,0);rec(h1);"
                                              "launchapplication(wait,exitwith,1);rec(h2);}");
        // The answer is true in every row, even where the script will stop later, because the call
        // does not wait for the outcome.
        QVERIFY(screen.executeFunction(QStringLiteral("f")));
        // Later scripts are not held back by the one waiting.
        QVERIFY(screen.executeAction(QStringLiteral("rec(other)")));
        QCOMPARE(screen.calls.last(), QStringLiteral("other"));
        // Each program's process goes after its answer: none left, the
        // script has gone as far as it goes.
        QTRY_VERIFY_WITH_TIMEOUT(screen.findChildren<QProcess*>().isEmpty(), 10000);
        // This record falls between the script's own, as in "a", "other", "b" for the first row,
        // so it is taken out before the order is compared.
        screen.calls.removeAll(QStringLiteral("other"));
        QCOMPARE(screen.calls, calls);
    }

    // The call returns while the program still runs; the rest of the
    // script follows its end.
    void launchWaitReturnsAtOnce()
    {
        TVerbScreen screen;
        QVERIFY(writeScript(m_bin + "/waitflag", "while [ ! -f \"$1\" ]; do sleep 0.05; done\nexit 0\n"));
        const QString flag = env.path(QStringLiteral("flag"));
        // A flag left from an earlier run would let the program end at once, and the test could no
        // longer tell a wait from a call that returned.
        QFile::remove(flag);
        screen.functionList << QStringLiteral("function f{rec(a);launchapplication(wait,waitflag,") + flag
                                   + QStringLiteral(",,10);rec(b);}");
        QVERIFY(screen.executeFunction(QStringLiteral("f")));
        QCOMPARE(screen.calls, QStringList{"a"});
        // The script still has rec(b) to run, yet once the call is back nothing may count as
        // suspended, or later scripts would be taken for part of it.
        QVERIFY(!scriptsuspension::suspended());
        // Writing the flag ends the loop in waitflag with status 0; the polling below then turns
        // the event loop until the rest of the script has run.
        QVERIFY(testsupport::writeFile(flag, "x"));
        QTRY_COMPARE_WITH_TIMEOUT(screen.calls, (QStringList{"a", "b"}), 10000);
    }

    void changeSubDirectoryUnderBothDatabaseTypes_data()
    {
        QTest::addColumn<QString>("databaseType");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("reserveRelease");
        QTest::addColumn<QString>("zorRelease");
        // EUROPE keeps the product name and reads the product's own sections: admoto_files_deu
        // gives 7.0 and zormoto_files_eng gives 5.5. USA adds "_usa" to the name and reads the
        // general ones: ad_deu gives 3.0 and zor_eng gives 2.0.
        QTest::newRow("europe") << "EUROPE" << "moto" << "7.0" << "5.5";
        QTest::newRow("usa") << "USA" << "moto_usa" << "3.0" << "2.0";
    }

    void changeSubDirectoryUnderBothDatabaseTypes()
    {
        QFETCH(QString, databaseType);
        QFETCH(QString, product);
        QFETCH(QString, reserveRelease);
        QFETCH(QString, zorRelease);
        // The slash at the end is needed, since file names are appended to this string directly.
        const QString sub = env.path(QStringLiteral("moto/"));
        QVERIFY(QDir().mkpath(sub));
        // The entry lingua2_reserve=1 makes deu the reserve language, and its date format and
        // codec are taken from the same section.
        QVERIFY(testsupport::writeFile(sub + "language.ini",
                                       "[lingua1]\nlingua1_idlingua=eng\n"
                                       "[lingua2]\nlingua2_idlingua=deu\nlingua2_reserve=1\n"
                                       "lingua2_date_format=dd.MM.yyyy\nlingua2_unicodeCodecName=ISO8859-15\n"));
        QVERIFY(testsupport::writeFile(sub + "syslang.ini",
                                       "[ad]\nad_eng=3.0\nad_deu=3.0\n"
                                       "[admoto_files]\nadmoto_files_eng=6.0\nadmoto_files_deu=7.0\n"
                                       "[adtruck_files]\nadtruck_files_eng=8.0\n"
                                       "[zor]\nzor_eng=2.0\nzor_deu=2.5\n"
                                       "[zormoto_files]\nzormoto_files_eng=5.5\nzormoto_files_deu=5.0\n"));
        // The database type and the current language must be set before the verb runs, because
        // together they decide which sections and keys it reads.
        globalConfig.type_database = databaseType;
        subDirLanguage = QStringLiteral("eng");
        TVerbScreen screen;
        QVERIFY(screen.executeAction(QStringLiteral("changesubdir(") + sub
                                     + QStringLiteral(",moto,_moto,conf/moto/);")));
        QCOMPARE(strSubDirFiles, sub);
        QCOMPARE(strSubDirFilesProduct, product);
        QCOMPARE(CommonArea->carDatabase.strCategoria, product);
        QCOMPARE(strDirDbProduct, QStringLiteral("_moto"));
        QCOMPARE(strConfigurationDirectory, QStringLiteral("conf/moto/"));
        QCOMPARE(strReserveLanguage, QStringLiteral("deu"));
        QCOMPARE(strDateFormatReserve, QStringLiteral("dd.MM.yyyy"));
        QCOMPARE(strCodecNameReserve, QStringLiteral("ISO8859-15"));
        QCOMPARE(strReleaseDbAd, QStringLiteral("3.0"));
        QCOMPARE(strReleaseDbAdMoto, QStringLiteral("6.0"));
        QCOMPARE(strReleaseDbAdTruck, QStringLiteral("8.0"));
        QCOMPARE(strReleaseDbAdReserve, reserveRelease);
        QCOMPARE(strReleaseZorAd, zorRelease);

        // Without a reserve section the reserve language stays, and its
        // releases are read under it.
        QVERIFY(testsupport::writeFile(sub + "language.ini", "[lingua1]\nlingua1_idlingua=eng\n"));
        // Under both database types the releases for auto come from the general sections: ad_deu
        // gives 3.0 and zor_deu gives 2.5.
        QVERIFY(screen.executeAction(QStringLiteral("changesubdir(") + sub + QStringLiteral(",auto,,conf/);")));
        QCOMPARE(strReserveLanguage, QStringLiteral("deu"));
        QCOMPARE(strReleaseDbAdReserve, QStringLiteral("3.0"));
        QCOMPARE(strReleaseZorAdReserve, QStringLiteral("2.5"));
        globalConfig.type_database = QString();
        strSubDirFiles.clear();
    }

    // The demo's main screen: the product left to the start form, a button
    // enabled by a local query, a bar switch, and its tooltips in English
    // after a change of language.
    void demoMainDescription()
    {
        QFile file(testsupport::sourcePath(QStringLiteral("demo/ui/mainform_configuration.xml")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        TVerbScreen screen;
        TEnviromentList envs;
        // The handler puts events and functions straight into the screen's own lists, while the
        // bars go to envs and reach the screen through readEnvList. All of this has to be done
        // before onPostInstance is run.
        TXmlConfigHandler handler(&envs, &screen.eventList, &screen.functionList, nullptr);
        QVERIFY2(handler.parse(file.readAll()), qPrintable(handler.errorString()));
        screen.readEnvList(&envs, &screen);
        screen.show();
        const QString configuration = strConfigurationDirectory;
        // With this flag at 0 the start event must leave btnSchemi disabled, which is checked
        // after the event has run.
        CommonArea->carDatabase.blElectricalSchemes = 0;
        // Its form requests are the main window's verbs, unknown to this screen.
        const QString product = strSubDirFilesProduct;
        screen.executeActionForEvent(QStringLiteral("onPostInstance"));
        // The product is chosen on the start form it asks for: the start
        // leaves it, and the configuration directory, as they were.
        QCOMPARE(strSubDirFilesProduct, product);
        QCOMPARE(strConfigurationDirectory, configuration);
        QVERIFY(!screen.item(QStringLiteral("configbar->btnSchemi"))->isEnabled());

        TButtonGroup* mainbar = screen.getEnviroment(QStringLiteral("mainbar"));
        TButtonGroup* configbar = screen.getEnviroment(QStringLiteral("configbar"));
        QVERIFY(mainbar && configbar && configbar->isHidden());
        QVERIFY(screen.processInstructions(QStringLiteral("switchenviroment(mainbar,configbar);")));
        QVERIFY(mainbar->isHidden() && !configbar->isHidden());
        // Switches back, so that the bars end in the state in which they began.
        QVERIFY(screen.processInstructions(QStringLiteral("switchenviroment(configbar,mainbar);")));
        QVERIFY(!mainbar->isHidden() && configbar->isHidden());

        const QString qm = env.path(QStringLiteral("english.qm"));
        QVERIFY(testsupport::compileTranslation(testsupport::sourcePath(QStringLiteral("demo/translations/english.ts")), qm));
        TTranslator::getInstance()->installTranslator(qm);
        // Installing a translator does not change the texts already shown; the screen has to be
        // told. The same call after closeTranslator brings the Italian source text back.
        screen.languageChange();
        QCOMPARE(screen.item(QStringLiteral("configbar->btnIndietro"))->tooltip(), QStringLiteral("Back"));
        TTranslator::getInstance()->closeTranslator();
        screen.languageChange();
        QCOMPARE(screen.item(QStringLiteral("configbar->btnIndietro"))->tooltip(), QStringLiteral("Indietro"));
        strConfigurationDirectory = configuration;
    }
};

QTEST_MAIN(TestGenericVerbs)
#include "tst_genericverbs.moc"
