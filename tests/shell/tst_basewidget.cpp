// The screen base: the shared record made by the first screen, bars built
// from a UI description (nesting, pictures, labels, backgrounds), lookups by
// name, clicks (dropped while another runs, failing entries, a screen deleted
// during its own click), tooltips after a change, moving widgets, frames and
// layouts, the message verbs and the board commands.

#include "core/globals.h"
#include "core/ttavixlogger.h"
#include "core/util.h"
#include "demo/packer/images.h"
#include "shell/commonarea.h"
#include "shell/tmessageboxlist.h"
#include "tests/support/testscreen.h"
#include "tests/support/testsupport.h"
#include "widgets/tbuttongroup.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tmovie.h"

#include <QDir>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Builds screens from UI descriptions and checks the widgets that come out, how they are found by
// path, and what happens when they are clicked, moved or sent messages. initTestCase() prepares a
// temporary directory with pictures, makes it the current one and sets the scale; build() then
// parses the common description into a fresh screen, which many of the tests start from. The tests
// share process-wide state: the current directory, the scale, the configuration directory and the
// CommonArea record. The check that the first screen creates this record needs to run before any
// other screen is made.
QImage plain(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(QColor(10, 120, 200));
    return image;
}

// Positions and sizes are in unscaled units, and the tests expect them times 0.4. The bar "second"
// leaves out its visible attribute on purpose of the visibility check, and "inner" is nested to
// test parents and paths. In this raw literal \C reaches the parser as two characters.
const char* const mainDescription = R"xml(<doc>
<enviroment name="top" visible="true" geometry="0,0,800,100" imagefile=":color=0;0;255" setupbuttons="true">
  <button name="b1" imagefile="strip.png" tooltip="Modello [VEHICLE_MODEL]">a();</button>
  <image name="rootpic" imagefile="root/pic.png"/>
  <image name="otherpic" imagefile="other/pic.png"/>
  <image name="localpic" imagefile="pic.png"/>
  <movie name="anim" imagefile="anim.gif" frameskip="2"/>
  <label name="lbl" labelsize="250,50" labeltext="Versione\C uno" labeltextalignment="alignleft|aligntop"
         labelfont="Arial,30,75,true"/>
  <enviroment name="inner" visible="true" geometry="100,10,200,50">
    <button name="b2" imagefile="strip.png">b();</button>
  </enviroment>
</enviroment>
<enviroment name="second" geometry="0,500,800,100" imagefile=":style(eStyleTitle)"/>
</doc>)xml";

} // namespace

class TestBaseWidget : public QObject
{
    Q_OBJECT
private:
    // Holds the pictures and the plugin folders; it is deleted together with the test object.
    QTemporaryDir m_dir;
    // The directory to go back to before m_dir is deleted.
    QString m_previous;

    // A screen built from the main description, with its data directory.
    TTestScreen* build(const QString& dataDirectory = QStringLiteral("plugins/diagnosi"))
    {
        // The screen has no parent, so whoever calls build() has to own it or see to its deletion.
        auto* screen = new TTestScreen(nullptr, dataDirectory);
        // 320 by 240 is 800 by 600 at the scale of 0.4, so the 800 wide bars fill the screen's
        // width.
        screen->resize(320, 240);
        TEnviromentList envs;
        // Bars go into the local list, while events and functions go straight into the screen's
        // own lists.
        TXmlConfigHandler handler(&envs, screen->getEventList(), screen->getFunctionList(), nullptr);
        // QVERIFY returns without a value and cannot be used in a function that returns a pointer,
        // so a description that does not parse ends the program instead.
        if (!handler.parse(QByteArray(mainDescription)))
            qFatal("test description does not parse");
        screen->readEnvList(&envs, screen);
        return screen;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_previous = QDir::currentPath();
        // The paths from here on are relative, both those written below and those the screens look
        // up, so the change of directory has to come first.
        QDir::setCurrent(m_dir.path());
        // Every expected size in these tests follows from this factor: 250 by 50 in the
        // description becomes 100 by 20.
        scalefactory = 0.4f;
        strImagesPath = QStringLiteral("img320");
        QVERIFY(QDir().mkpath(QStringLiteral("img320")));
        QVERIFY(QDir().mkpath(QStringLiteral("plugins/diagnosi/img320")));
        QVERIFY(QDir().mkpath(QStringLiteral("other/img320")));
        QVERIFY(packer::writePng(QStringLiteral("img320/strip.png"),
                                 packer::makeButtonStrip(30, 24, packer::StripSymbol::Check, QColor(40, 140, 60))));
        // The three files named pic.png differ in size, 11 by 7, 13 by 9 and 17 by 5, so that the
        // size of a loaded picture tells which folder it came from.
        QVERIFY(packer::writePng(QStringLiteral("img320/pic.png"), plain(11, 7)));
        QVERIFY(packer::writePng(QStringLiteral("plugins/diagnosi/img320/pic.png"), plain(13, 9)));
        QVERIFY(packer::writePng(QStringLiteral("other/img320/pic.png"), plain(17, 5)));
        QVERIFY(packer::writeAnimatedGif(QStringLiteral("plugins/diagnosi/img320/anim.gif"),
                                         packer::makeSpinnerFrames(16, 4, Qt::red), 10));
    }

    void cleanupTestCase()
    {
        // Leaves the temporary directory before it is removed, and gives later code its old
        // current directory back.
        QDir::setCurrent(m_previous);
        releaseSharedRecord();
    }

    // Clears the vehicle data only. Before the first test the record does not exist, and it must
    // not be made here, since that test checks for its absence.
    void init()
    {
        if (CommonArea)
            CommonArea->carDatabase = TCarDatabase::null;
    }

    void firstScreenMakesSharedRecord()
    {
        // Holds only as long as no screen has been made in this process. Qt Test runs the slots in
        // the order of their declaration, so a test that builds a screen has to stay below this
        // one.
        QVERIFY(!CommonArea);
        TTestScreen first;
        QVERIFY(CommonArea);
        QVERIFY(CommonArea->pLogger);
        QCOMPARE(CommonArea->carDatabase.iCarSelected, 0);
        QCOMPARE(first.palette().color(QPalette::WindowText), CommonArea->styleSettings.colorText);
        TCommonAreaA* record = CommonArea;
        TTestScreen second;
        // Comparing the pointer shows that the second screen takes over the existing record
        // instead of replacing it.
        QCOMPARE(CommonArea, record);
        QCOMPARE(second.getDataDirectory(), QString());
    }

    void barsNestAndFindPictures()
    {
        std::unique_ptr<TTestScreen> screen(build());
        const TButtonGroupList& bars = screen->getEnviromentList();
        // Nested bars stand in the same flat list, each after the bar that holds it, so the two
        // outer bars and the inner one make three.
        QCOMPARE(bars.size(), 3);
        QCOMPARE(bars.at(0)->objectName(), QStringLiteral("top"));
        QCOMPARE(bars.at(1)->objectName(), QStringLiteral("inner"));
        QCOMPARE(bars.at(2)->objectName(), QStringLiteral("second"));
        TButtonGroup* top = screen->getEnviroment(QStringLiteral("top"));
        TButtonGroup* inner = screen->getEnviroment(QStringLiteral("inner"));
        QCOMPARE(top->parentWidget(), screen.get());
        QCOMPARE(inner->parentWidget(), top);
        // 800 by 100 times 0.4 gives 320 by 40; for the inner bar 100,10,200,50 becomes
        // 40,4,80,20.
        QCOMPARE(top->geometry(), QRect(0, 0, 320, 40));
        QCOMPARE(inner->geometry(), QRect(40, 4, 80, 20));   // relative to its bar
        // The screen itself is never shown, so isVisible() would be false for each bar.
        // isVisibleTo() asks whether the bar would appear along with the screen.
        QVERIFY(!bars.at(2)->isVisibleTo(screen.get()));
        QCOMPARE(top->palette().color(QPalette::Window), QColor(0, 0, 255));
        QVERIFY(top->setUpButtonsOnClick());

        // Picture references: "root/" is the picture folder whatever the data
        // directory; another folder part has its own picture folder; a bare
        // name lies under the data directory.
        QCOMPARE(top->getItem(QStringLiteral("rootpic"))->size(), QSize(11, 7));
        QCOMPARE(top->getItem(QStringLiteral("otherpic"))->size(), QSize(17, 5));
        QCOMPARE(top->getItem(QStringLiteral("localpic"))->size(), QSize(13, 9));

        auto* b1 = qobject_cast<TButtonImage*>(top->getItem(QStringLiteral("b1")));
        QVERIFY(b1);
        QCOMPARE(b1->type(), QStringLiteral("BUTTON"));
        QCOMPARE(b1->getActionList(), QStringList{ QStringLiteral("a();") });
        // Movies are found by the same arrow path as buttons: the bar's name, then the item's.
        TMovie* movie = screen->getMovieFromList(QStringLiteral("top->anim"));
        QVERIFY(movie);
        QCOMPARE(movie->frameSkip, 2);
        QVERIFY(!movie->isEmpty());

        TLabel* label = qobject_cast<TLabel*>(top->getItem(QStringLiteral("lbl")));
        QCOMPARE(label->type(), QStringLiteral("LABEL"));
        QCOMPARE(label->size(), QSize(100, 20));
        // The \C of the description has become a comma, which shows that label texts go through
        // the text escapes.
        QCOMPARE(label->text(), QStringLiteral("Versione, uno"));
        QCOMPARE(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
        // The font text "Arial,30,75,true" has to give a font that is both bold and italic.
        QVERIFY(label->font().italic());
        QVERIFY(label->font().bold());
        // The picture is kept for looking at; nothing is compared with it.
        screen->grab().save(testsupport::screenshotPath(QStringLiteral("basewidget-bars")));
    }

    void lookupsByName()
    {
        std::unique_ptr<TTestScreen> screen(build());
        TButtonGroup* top = screen->getEnviroment(QStringLiteral("top"));
        TButtonGroup* inner = screen->getEnviroment(QStringLiteral("inner"));
        QVERIFY(!screen->getEnviroment(QStringLiteral("nothing")));
        QObject* b1 = top->getItem(QStringLiteral("b1"));
        QObject* b2 = inner->getItem(QStringLiteral("b2"));
        QCOMPARE(screen->getItemFromList(QStringLiteral("top->b1")), b1);
        // A bar that matches answers for itself, even when the item is elsewhere.
        QVERIFY(!screen->getItemFromList(QStringLiteral("top->b2")));
        // Only the first two parts of the path count here: the bar and its item. What follows the
        // item is ignored.
        QCOMPARE(screen->getItemFromList(QStringLiteral("top->b1->ignored")), b1);
        // A name without a bar is searched for in all bars, so b2 is found although it lies in the
        // nested one; "this" in place of a bar does the same.
        QCOMPARE(screen->getItemFromList(QStringLiteral("b2")), b2);
        QCOMPARE(screen->getItemFromList(QStringLiteral("this->b2")), b2);
        // "this" means the screen, even when the search starts from a bar inside it.
        QCOMPARE(screen->getObjectFromName(inner, QStringLiteral("this")), screen.get());
        // Unlike getItemFromList(), this lookup walks down through nested objects, one per part of
        // the path.
        QCOMPARE(screen->getObjectFromName(screen.get(), QStringLiteral("top->inner->b2")), b2);
        QVERIFY(!screen->getObjectFromName(nullptr, QStringLiteral("b2")));
        // The search goes downwards only: b1 lies in the outer bar and is not seen from the inner
        // one.
        QVERIFY(!screen->getObjectFromName(inner, QStringLiteral("b1")));

        QCOMPARE(screen->getButtonFromList(QStringLiteral("top->b1")), b1);
        // A label passes as a button because it can be clicked in the same way; the movie and the
        // picture below are refused.
        QCOMPARE(screen->getButtonFromList(QStringLiteral("top->lbl")), top->getItem(QStringLiteral("lbl")));
        QVERIFY(!screen->getButtonFromList(QStringLiteral("top->anim")));
        QVERIFY(!screen->getButtonFromList(QStringLiteral("top->rootpic")));
        QVERIFY(!screen->getMovieFromList(QStringLiteral("top->b1")));
        // An object that is not a bar item has no type.
        QVERIFY(!screen->getButtonFromList(QStringLiteral("top")));
    }

    void clicksRunActionsAndDropReentry()
    {
        std::unique_ptr<TTestScreen> screen(build());
        auto* b1 = qobject_cast<TButtonImage*>(screen->getItemFromList(QStringLiteral("top->b1")));
        auto* b2 = qobject_cast<TButtonImage*>(screen->getItemFromList(QStringLiteral("inner->b2")));
        QVERIFY(b1 && b2);
        // Goes the whole way from the widget's own click to the screen, which runs the item's
        // action list.
        b1->Click();
        QCOMPARE(screen->calls, QStringList{ QStringLiteral("a") });

        // While b1's actions wait in an event loop, a click on b2 is dropped.
        b1->setActionList({ QStringLiteral("spin();"), QStringLiteral("c();") });
        // Starts as true, so that finding it false afterwards proves the dropped click has written
        // its answer.
        bool secondDone = true;
        // The nested event loop stands for an action that waits, such as one with a dialog. The
        // timer fires inside it, so both attempts on b2 fall into the middle of b1's click: one
        // through the widget, one straight at the handler.
        screen->hooks[QStringLiteral("spin")] = [&] {
            QVERIFY(screen->isClickRunning());
            QEventLoop loop;
            QTimer::singleShot(0, &loop, [&] {
                b2->Click();
                screen->enviroment_button_clicked(b2, &secondDone);
                loop.quit();
            });
            loop.exec();
        };
        screen->calls.clear();
        b1->Click();
        // "b" is missing, so both attempts were dropped and not queued, and b1's list went on with
        // c() after the wait.
        QCOMPARE(screen->calls, (QStringList{ QStringLiteral("spin"), QStringLiteral("c") }));
        QVERIFY(!secondDone);
        // The mark of a running click has to be taken back at the end; if it stayed, each later
        // click would be dropped.
        QVERIFY(!screen->isClickRunning());
        // The next click runs normally.
        screen->calls.clear();
        b2->Click();
        QCOMPARE(screen->calls, QStringList{ QStringLiteral("b") });
    }

    void failingEntryEndsListAndSetsButtonUp()
    {
        std::unique_ptr<TTestScreen> screen(build());
        auto* b1 = qobject_cast<TButtonImage*>(screen->getItemFromList(QStringLiteral("top->b1")));
        b1->setActionList({ QStringLiteral("a();"), QStringLiteral("fail();"), QStringLiteral("c();") });
        // The button is pressed first, as the UP checked below would otherwise prove nothing.
        b1->SetStatus(QStringLiteral("DOWN"));
        bool done = false;
        screen->enviroment_button_clicked(b1, &done);
        // done tells that the click was worked through, not that its actions succeeded: it is true
        // although fail() ended the list before c().
        QVERIFY(done);
        QCOMPARE(screen->calls, (QStringList{ QStringLiteral("a"), QStringLiteral("fail") }));
        QCOMPARE(b1->status(), QStringLiteral("UP"));
        QVERIFY(!b1->Toggled());

        // An entry may hold several lines.
        screen->calls.clear();
        // A line break inside one entry separates instructions, so this single entry gives two
        // calls.
        b1->setActionList({ QStringLiteral("a();\nb();") });
        screen->enviroment_button_clicked(b1, &done);
        QCOMPARE(screen->calls, (QStringList{ QStringLiteral("a"), QStringLiteral("b") }));
    }

    void screenDeletedDuringItsOwnClick()
    {
        // A deferred delete delivered during the click waits for its end.
        QPointer<TTestScreen> screen(build());
        TLabel* b1 = qobject_cast<TLabel*>(screen->getItemFromList(QStringLiteral("top->b1")));
        b1->setActionList({ QStringLiteral("bye();"), QStringLiteral("c();") });
        screen->hooks[QStringLiteral("bye")] = [&] {
            // Sending the event directly delivers it at once, in the middle of the action, where
            // deleteLater() would wait for an event loop.
            QEvent deferred(QEvent::DeferredDelete);
            QCoreApplication::sendEvent(screen.data(), &deferred);
            // The screen must survive the event here, because its click handler is still on the
            // stack and has c() left to run.
            QVERIFY(screen);
        };
        bool done = false;
        screen->enviroment_button_clicked(b1, &done);
        QVERIFY(done);
        QVERIFY(screen);
        QCOMPARE(screen->calls, (QStringList{ QStringLiteral("bye"), QStringLiteral("c") }));
        // The postponed deletion comes with the event loop, which QTRY_VERIFY keeps running until
        // the pointer clears. Just after the click the screen was still there.
        QTRY_VERIFY(!screen);

        // Deleted outright by one of its own actions: the click stops there.
        QPointer<TTestScreen> doomed(build());
        // The pointer is fetched before the click, as the item goes away together with its screen.
        TLabel* item = qobject_cast<TLabel*>(doomed->getItemFromList(QStringLiteral("top->b1")));
        item->setActionList({ QStringLiteral("kill();"), QStringLiteral("c();") });
        TTestScreen* raw = doomed.data();
        // Captures the plain pointer by value: the screen is destroyed while this action runs, and
        // with it the hook's own storage.
        doomed->hooks[QStringLiteral("kill")] = [raw] { delete raw; };
        done = false;
        raw->enviroment_button_clicked(item, &done);
        QVERIFY(!doomed);
        // Once the screen is gone the handler returns without running c() and without touching
        // done, which keeps the false set above.
        QVERIFY(!done);
    }

    void tooltipsFollowLanguageChange()
    {
        std::unique_ptr<TTestScreen> screen(build());
        TLabel* b1 = qobject_cast<TLabel*>(screen->getItemFromList(QStringLiteral("top->b1")));
        // Without a vehicle the macro is empty, and the blank before it stays in the tooltip.
        QCOMPARE(b1->tooltip(), QStringLiteral("Modello "));
        CommonArea->carDatabase.iCarSelected = 1;
        CommonArea->carDatabase.strModello = QStringLiteral("Uno");
        // The tooltip is worked out anew from the text of the description, so the macro picks up
        // the vehicle chosen since the screen was built.
        screen->languageChange();
        QCOMPARE(b1->tooltip(), QStringLiteral("Modello Uno"));
    }

    void reparentKeepsHiddenAndPosition()
    {
        std::unique_ptr<TTestScreen> screen(build());
        auto* widget = new QLabel(screen.get());
        widget->setObjectName(QStringLiteral("moving"));
        widget->move(5, 6);
        widget->hide();
        TButtonGroup* inner = screen->getEnviroment(QStringLiteral("inner"));
        QVERIFY(screen->reparentObject(QStringLiteral("moving"), QStringLiteral("inner")));
        QCOMPARE(widget->parentWidget(), inner);
        // QWidget::setParent() moves a widget to 0,0 in its new parent, so the old position has to
        // be put back after the move.
        QCOMPARE(widget->pos(), QPoint(5, 6));
        QVERIFY(widget->isHidden());
        // Moving a widget to the parent it already has is refused with false, as is a target that
        // cannot be found.
        QVERIFY(!screen->reparentObject(widget, inner));
        QVERIFY(!screen->reparentObject(QStringLiteral("moving"), QStringLiteral("nowhere")));
        // The source may be a path through nested bars, and "this" as the target brings the widget
        // back onto the screen.
        QVERIFY(screen->reparentObject(QStringLiteral("top->inner->moving"), QStringLiteral("this")));
        QCOMPARE(widget->parentWidget(), screen.get());
        QVERIFY(widget->isHidden());
    }

    void framesAndLayouts()
    {
        TTestScreen screen;
        auto* panel = new QWidget(&screen);
        panel->setObjectName(QStringLiteral("panel"));
        auto* w1 = new QLabel(&screen);
        w1->setObjectName(QStringLiteral("w1"));
        auto* w2 = new QLabel(&screen);
        w2->setObjectName(QStringLiteral("w2"));
        TEnviromentList envs;
        TLayoutList layouts;
        TFrameList frames;
        // Layouts and frames are collected only when lists for them are passed. Events and
        // functions are not needed, so their places stay null.
        TXmlConfigHandler handler(&envs, nullptr, nullptr, nullptr, &layouts, &frames);
        QVERIFY(handler.parse(R"(<doc>
  <layout name="grid" parent="panel" type="grid" spacing="7" margin="3" rows="2" cols="2">
    <widget name="w1" position="0:0,0:1" maxwidth="100" minheight="0"/>
    <widget name="absent" position="1:1,1:1"/>
  </layout>
  <layout name="box" parent="nobody" type="hbox"><widget name="w2"/></layout>
  <frame name="f" parent="panel" style="groupboxpanel sunken"/>
  <frame name="lost" parent="nobody" style="hline"/>
</doc>)"));
        // Has to be announced before the description is read. Qt Test also fails the test if the
        // warning does not come, so this checks the message for the lost frame too.
        QTest::ignoreMessage(QtWarningMsg, "UI description: frame lost has no parent nobody");
        screen.readEnvList(&envs, &layouts, &frames, &screen);

        auto* grid = qobject_cast<QGridLayout*>(panel->layout());
        QVERIFY(grid);
        QCOMPARE(grid->objectName(), QStringLiteral("grid"));
        QCOMPARE(grid->spacing(), 7);   // not scaled
        QCOMPARE(grid->contentsMargins(), QMargins(3, 3, 3, 3));
        // The label was a child of the screen; being placed in the layout moved it under the panel
        // that owns the layout.
        QCOMPARE(w1->parentWidget(), panel);
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(grid->indexOf(w1), &row, &column, &rowSpan, &columnSpan);
        // The position "0:0,0:1" names the first and the last cell as row and column, so it
        // becomes row 0, column 0, one row high and two columns wide.
        QCOMPARE(QList<int>({ row, column, rowSpan, columnSpan }), QList<int>({ 0, 0, 1, 2 }));
        // A widget's limits are scaled, 100 to 40, whereas the spacing and the margin of the
        // layout are taken as written.
        QCOMPARE(w1->maximumWidth(), 40);
        QCOMPARE(w1->minimumHeight(), 0);
        // A layout whose parent is not found goes on the screen.
        QVERIFY(qobject_cast<QBoxLayout*>(screen.layout()));
        QCOMPARE(w2->parentWidget(), &screen);

        auto* frame = panel->findChild<QFrame*>(QStringLiteral("f"));
        QVERIFY(frame);
        QCOMPARE(frame->frameShape(), QFrame::StyledPanel);
        QCOMPARE(frame->frameShadow(), QFrame::Sunken);
        QCOMPARE(frame->focusPolicy(), Qt::StrongFocus);
        // A frame with an unknown parent is dropped with a warning, while a layout in the same
        // case falls back to the screen.
        QVERIFY(!screen.findChild<QFrame*>(QStringLiteral("lost")));
        QCOMPARE(TBaseWidget::frameStyleForQt(0xF8), int(QFrame::StyledPanel | QFrame::Plain));
    }

    void descriptionFromConfigurationDirectory()
    {
        QTemporaryDir config;
        // A global that readUiDescription() puts before the file name, which is why the names
        // below begin with a slash.
        strConfigurationDirectory = config.path();
        // The file is stored in the form cryptData() gives it, as the reader expects; plain XML
        // would not do here.
        QVERIFY(testsupport::writeFile(config.filePath(QStringLiteral("mainform_configuration.xml")),
                                       cryptData(mainDescription)));
        TTestScreen screen;
        TEnviromentList envs;
        QStringList characteristics;
        QVERIFY(screen.readUiDescription(QStringLiteral("/mainform_configuration.xml"), &envs, &characteristics));
        // Two and not three: the list holds the outer bars only, and the nested one hangs below
        // its parent.
        QCOMPARE(envs.size(), 2);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("UI description: cannot read .*")));
        QVERIFY(!screen.readUiDescription(QStringLiteral("/missing_configuration.xml"), &envs, &characteristics));
        // A file that cannot be read empties the list, so the two bars of the read before do not
        // remain.
        QVERIFY(envs.isEmpty());
        QVERIFY(testsupport::writeFile(config.filePath(QStringLiteral("broken.xml")),
                                       cryptData("<doc><enviroment name=\"kept\"/><enviroment")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("UI description: .*broken.xml.*")));
        QVERIFY(!screen.readUiDescription(QStringLiteral("/broken.xml"), &envs, &characteristics));
        // A parse error answers false but keeps what was complete before it: the bar "kept" stays,
        // the one cut off does not. Callers have to go by the answer, not by the list being
        // filled.
        QCOMPARE(envs.size(), 1);
        // The directory is deleted at the end of this test, so the global must not go on naming
        // it.
        strConfigurationDirectory.clear();
    }

    void messageVerbsAnswerThroughTheBase()
    {
        TTestScreen screen;
        QVERIFY(screen.executeAction(QStringLiteral("displaynonblockingmessage(IDWAIT,Attendere,Prego,-1,0);")));
        // The first argument of the message verb is the name under which the box is kept and found
        // again.
        TMessageBox* box = screen.getMessageBoxList()->find(QStringLiteral("IDWAIT"));
        QVERIFY(box);
        QVERIFY(box->isVisible());
        // With false the box is only hidden and stays in the list, so the pointer may still be
        // used in the next check. Without the second argument, as below, it is taken off the list.
        QVERIFY(screen.executeAction(QStringLiteral("hidenonblockingmessage(IDWAIT,false);")));
        QVERIFY(!box->isVisible());
        QCOMPARE(screen.getMessageBoxList()->count(), 1);
        QVERIFY(screen.executeAction(QStringLiteral("hidenonblockingmessage(IDWAIT);")));
        QCOMPARE(screen.getMessageBoxList()->count(), 0);
        // The qualified call goes round the verbs TTestScreen adds, so it shows what the base
        // alone answers to verbs it does not carry out: false.
        QVERIFY(!screen.TBaseWidget::executeAction(QStringLiteral("fileexists(yes);")));
        QVERIFY(!screen.TBaseWidget::executeAction(QStringLiteral("closeapplication")));
    }

    void boardCommandsThroughTheRunner()
    {
        QTemporaryDir bin;
        const QString log = bin.filePath(QStringLiteral("calls.log"));
        // Two small scripts stand in for the system commands. Each writes its own path and its
        // arguments to the log; poweroff ends with 3 and reboot with 0, so a passed-on exit code
        // can be recognised.
        for (const char* name : { "poweroff", "reboot" }) {
            const QString path = bin.filePath(QLatin1String(name));
            QVERIFY(testsupport::writeFile(path, QByteArray("#!/bin/sh\necho \"$0 $*\" >> '") + log.toUtf8()
                                                     + "'\nexit " + (qstrcmp(name, "poweroff") == 0 ? "3" : "0")
                                                     + "\n"));
            // Without the right to execute, the scripts would be passed over in the search along
            // PATH.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QByteArray oldPath = qgetenv("PATH");
        // The scripts' folder goes first so that they are found before the real commands; without
        // this line the test would try to switch off the machine it runs on.
        qputenv("PATH", bin.path().toUtf8() + ":" + oldPath);
        TTestScreen screen;
        // 3 is the exit code of the script, so the result of the command comes back unchanged.
        QCOMPARE(screen.shutdownSystem(), 3);
        screen.rebootSystem();
        // Put back before the checks that follow, so that a failure among them does not leave the
        // changed PATH behind.
        qputenv("PATH", oldPath);
        const QStringList lines = QString::fromUtf8(testsupport::readFile(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        // The script prints its path, a blank and its arguments, so the blank at the end means
        // poweroff was called with none.
        QVERIFY(lines.at(0).endsWith(QLatin1String("/poweroff ")));
        QVERIFY(lines.at(1).endsWith(QLatin1String("/reboot -d 0")));
    }
};

QTEST_MAIN(TestBaseWidget)
#include "tst_basewidget.moc"
