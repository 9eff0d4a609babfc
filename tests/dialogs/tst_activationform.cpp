// The activation dialog against the in-process module emulator running
// scripted activations: no thread, the caller's own activation, a key
// choice, an unbound confirm, numeric and string entries, a link error, and
// the saving and loading of control-unit data. Boxes the dialog opens are
// answered by the process-wide modal answerer; the dialog itself by keys.

#include "core/globals.h"
#include "core/tclock.h"
#include "core/util.h"
#include "demo/packer/images.h"
#include "dialogs/tactivationform.h"
#include "link/kvomtiming.h"
#include "shell/commonarea.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/moduledialog.h"
#include "tests/support/modulerig.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/tlineedit.h"
#include "widgets/tselectbox.h"

#include <QtTest>

#include <functional>

using namespace linktest;

namespace {

// Message texts of the test catalogue (codes) and their key maps.
const QByteArray MESSAGES = "1;Attendere prego;\n2;Premere F3 per confermare;\n5;Regolare e confermare;\n"
                            "6;Digitare il codice;\n8;Salvare i dati con F3;\n9;F3 conferma, F4 salva;\n"
                            "11;" + QByteArray("parola ").repeated(40) + ";\n12;" + QByteArray(150, 'W') + ";\n"
                            "13;Premere F3 per confermare, ESC per annullare;\n";
// The number after = picks the button the key is tied to, not the code sent: 4 is confirm, 3 is
// save, 5 is cancel. With #F3=4#F4=3# (message 9) F3 presses confirm and sends 3, F4 presses save
// and sends 4. Messages 1, 11 and 12 have no entry on purpose, so their dialogs show no confirm
// button.
const QByteArray KEY_MAPS = "2;#F3=4#;\n5;#F1=1#F2=2#F3=4#;\n6;#F3=4#;\n8;#F3=3#;\n9;#F3=4#F4=3#;\n13;#F3=4#ESC=5#;\n";

// Twenty-one bytes that all differ, so a lost, doubled or swapped byte shows when the saved file
// is compared with it.
const QByteArray BLOCK = QByteArray::fromHex("0102030405060708090A0B0C0D0E0F101112131415");

using dialogtest::Step;

} // namespace

// A typical test scripts an activation with runModule, makes the dialog with makeDialog, and lets
// run drive it through exec while the module thread talks to the emulator. The checks then look at
// both ends: the dialog's result and fields, and the answers the emulator recorded. Since the
// thread works beside the GUI, what the module does in the end is waited for with QTRY macros and
// not compared at once.
class TestActivationForm : public QObject, protected ModuleBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void withoutThreadAnswersMinusOne();
    void callersActivationIsShownUntilItEnds();
    void keyMapBindsTheConfirmButton();
    void readableOnTheScreen();
    void keysPressTheirButtons_data();
    void keysPressTheirButtons();
    void unboundConfirmSendsOneAndCloses();
    void closeEventAnswersTen();
    void startRunsWithoutWaiting();
    void startWaitIsAStepOnTheClock();
    void closedDuringTheWaitStartsNothing();
    void longTextsAreBrokenAtTheWidth_data();
    void longTextsAreBrokenAtTheWidth();
    void hexadecimalEntry();
    void decimalEntryKeepsOneDigit();
    void stringAnswerIsPadded_data();
    void stringAnswerIsPadded();
    void linkErrorClosesWithMinusOne();
    void keysAfterAStringAnswerReachTheDialog();
    void escapeLeavesTheDialog_data();
    void escapeLeavesTheDialog();

    void fileNameStaysInTheFolder_data();
    void fileNameStaysInTheFolder();
    void sameSecondGetsANewName();
    void repeatedSaveMessageWritesOneFile();
    void unwritableSaveSaysSo();
    void loadWritesTheChosenFile_data();
    void loadWritesTheChosenFile();

private:
    // Must come before the dialog starts: it loads the script and sets the module thread going.
    void runModule(const QByteArray& activations);
    // The dialog has no parent, so the caller owns it; the tests put it in a unique_ptr. Code -1
    // means that the caller starts the activation itself.
    TActivationForm* makeDialog(int code, const QString& title = QStringLiteral("Attivazione"));
    // Answers the dialog's own result, or -99 when the watchdog had to end it. -99 is none of the
    // results the tests expect, so a dialog that hangs fails the comparison.
    int run(TActivationForm& dialog, const QList<Step>& steps, int watchdogMs = 60000);
    QString ecuDir() const { return TActivationForm::ecuDataDirectory(); }

    dialogtest::Environment env;
    // Filled by the modal answerer with the text of each message box, in the order they open; init
    // empties it, so a test sees just its own boxes.
    QStringList boxTexts;
    QStringList selectRows;
    // The row the answerer picks in a select box, counted from 0; -1 stands for a cancelled
    // choice. Set it before run, since the box is answered while exec is still running.
    int selectAnswer = -1;
    // Switch for the screenshots the tests save on the way; no check depends on them.
    bool shots = true;
};

void TestActivationForm::initTestCase()
{
    QVERIFY(env.setUp(1));
    // Waits of the link shrink to a twentieth, so 1000 becomes 50 and the tests need not sit
    // through them. The start wait of the dialog is another matter: tests that care about it use a
    // virtual clock.
    TKvomTiming::setScale(0.05);
    // A loaded machine's emulator may answer later than a scaled time-out.
    TKvomTiming::setReplyFloor(1000);
    // Must match the "ita" folder into which init writes the message texts, and which makeDialog
    // hands to the dialog.
    subDirLanguage = QStringLiteral("ita");
    const struct
    {
        const char* name;
        packer::StripSymbol symbol;
    } strips[] = {{"ok", packer::StripSymbol::Check},       {"pa", packer::StripSymbol::Cross},
                  {"sav", packer::StripSymbol::None},       {"inc", packer::StripSymbol::ArrowUp},
                  {"dec", packer::StripSymbol::ArrowDown}};
    // Written before any dialog exists, into the folder each dialog gets as its image directory.
    // readableOnTheScreen needs real pictures here, as it checks the key name against the mask of
    // the button.
    for (const auto& s : strips)
        QVERIFY(packer::writePng(env.imageDir + QStringLiteral("/f_at-%1.png").arg(QLatin1String(s.name)),
                                 packer::makeButtonStrip(40, 26, s.symbol, QColor(60, 80, 140))));
    // An empty answer leaves the dialog under test to run its own exec and be driven by keys.
    // Other modal forms are answered at once; otherwise they would block inside the dialog's exec
    // with nobody to press their buttons.
    QGenericFormModal::setModalAnswerer([this](QGenericFormModal* d) -> TModalAnswer {
        if (qobject_cast<TActivationForm*>(d))
            return {};
        if (auto* select = qobject_cast<TSelectBox*>(d)) {
            // Cleared first, so the rows are those of the last list shown and not a sum over
            // several boxes.
            selectRows.clear();
            for (int i = 0; i < select->count(); ++i)
                selectRows.append(select->lstbxItems->GetDescription(i));
            return {true, selectAnswer, 0};
        }
        // simplified() turns line breaks and runs of blanks into single blanks, so the tests
        // compare the wording and not the layout of the box.
        if (auto* box = qobject_cast<TMessageBox*>(d))
            boxTexts.append(box->getTextLabel()->text().simplified());
        return {true, 1, 0};
    });
}

void TestActivationForm::cleanupTestCase()
{
    // The answerer captures this object and is process-wide, so it has to go before the object
    // does. The timing settings are shared in the same way and are put back below.
    QGenericFormModal::setModalAnswerer({});
    TKvomTiming::setScale(1.0);
    TKvomTiming::setReplyFloor(0);
}

// Each test gets a freshly opened module. openModule comes first because the data it is followed
// by is dereferenced on the next line, and the texts, the car and the thread pointer are set only
// once it has succeeded.
void TestActivationForm::init()
{
    QString error;
    QVERIFY2(openModule(error), qPrintable(error));
    QVERIFY(fixture::write(*data));
    const QString text = strSubDirFiles + QStringLiteral("plugins/diagnosi/text/");
    QVERIFY(testsupport::writeFile(text + QStringLiteral("ita/messag.txt"), MESSAGES));
    QVERIFY(testsupport::writeFile(text + QStringLiteral("tasti.txt"), KEY_MAPS));
    // The units come packed, as installed: each lookup unpacks and removes them.
    QVERIFY(testsupport::writeFile(text + QStringLiteral("units.txt"), "giri/min\nV\n"));
    // Line numbers in the units file count from 0: giri/min is 0 and V is 1, which is why scripts
    // with unit=1 expect a V in the unit field.
    QVERIFY(compressFile(text + QStringLiteral("units.txt"), text + QStringLiteral("ita/umis.zip")));
    boxTexts.clear();
    selectRows.clear();
    selectAnswer = -1;
    // The car goes into the names of saved files, so one left by an earlier test would show up in
    // the next.
    CommonArea->carDatabase = TCarDatabase::null;
    CommonArea->pKvomThread = t;
}

void TestActivationForm::cleanup()
{
    // linkErrorClosesWithMinusOne takes the floor away in the middle of its run. Putting it back
    // here works even when that test stops at a failed check.
    TKvomTiming::setReplyFloor(1000);
    dialogtest::dropPendingModalActions();
    // Ends a virtual clock a test has installed. If it stayed, the start wait of the next dialog
    // would stand still until somebody called advance().
    TClock::setCurrent(nullptr);
    // The shared pointer is cleared before closeModule, so nothing can reach the thread through it
    // while the module is closed. The guard covers a test whose init failed early.
    if (CommonArea)
        CommonArea->pKvomThread = nullptr;
    closeModule();
}

void TestActivationForm::runModule(const QByteArray& activations)
{
    QVERIFY(loadFixtureSystem(*link, *t, fixture::scenario() + activations, true));
    t->startStopThread(TKvomTypes::RUN_COMMUNICATE);
}

TActivationForm* TestActivationForm::makeDialog(int code, const QString& title)
{
    auto* d = new TActivationForm(nullptr, strSubDirFiles + QStringLiteral("plugins/diagnosi/text/ita"),
                                  env.imageDir, scalefactory, title);
    d->init();
    d->application = qApp;
    d->moveCenterParentWidget(false);
    d->setCommKvom(t);
    // Only stored here; the activation itself starts from exec or start, after the start wait.
    d->setActivationCode(code);
    return d;
}

// Runs exec; each step acts once its condition holds, in order.
int TestActivationForm::run(TActivationForm& dialog, const QList<Step>& steps, int watchdogMs)
{
    // Covers steps whose condition never comes true, and steps left early by a failed check before
    // they sent their key: in both cases exec would otherwise never return.
    dialogtest::ModalWatchdog watchdog(watchdogMs);
    auto* driver = new QTimer(&dialog);
    int next = 0;
    connect(driver, &QTimer::timeout, &dialog, [&]() {
        // At most one step runs per tick, so the dialog handles its events between a step and the
        // next condition. Nothing is done before the dialog is visible, as keys would reach no
        // one.
        if (next < steps.size() && dialog.isVisible() && steps.at(next).ready()) {
            const Step step = steps.at(next++);
            step.act();
        }
    });
    driver->start(20);
    const int result = dialog.exec();
    // The driver belongs to the dialog and outlives this function, while its slot refers to local
    // variables such as next. Without the stop, a later QTRY wait in the test would run the slot
    // on variables that are gone.
    driver->stop();
    // A warning and no failure, because a step may be left over by intent: in
    // escapeLeavesTheDialog the last step never gets ready when the module ends the activation
    // itself.
    if (next != steps.size())
        qWarning("only %d of %d steps ran", next, int(steps.size()));
    return watchdog.fired ? -99 : result;
}

// ---------------------------------------------------------------------------

void TestActivationForm::withoutThreadAnswersMinusOne()
{
    // setCommKvom is left out. init has set the thread in CommonArea, so the -1 also shows that
    // the dialog does not fall back on that one.
    TActivationForm d(nullptr, QStringLiteral("/nowhere"), env.imageDir, scalefactory, QStringLiteral("A"));
    d.setActivationCode(1);
    QCOMPARE(d.exec(), -1);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.start(), -1);
    QVERIFY(!d.isVisible());
}

// With code -1 the dialog is only a window on an activation that somebody else starts. exec then
// does not block: it answers 0 at once and leaves the dialog open until the module ends the
// activation.
void TestActivationForm::callersActivationIsShownUntilItEnds()
{
    runModule("[activation 4]\nstep=message=1,0,0,0x21,0; texts=0:1; on=polls:30\n");
    t->setActivationDialogOpen(true);
    std::unique_ptr<TActivationForm> d(makeDialog(-1));
    // Making the dialog clears the mark set just before, so the caller has to set it again before
    // exec.
    QCOMPARE(t->chActivationDialog.load(), 0);
    t->setActivationDialogOpen(true);
    QCOMPARE(d->exec(), 0);
    QVERIFY(d->isVisible());
    // The poll begins once the start wait is over.
    QTRY_VERIFY_WITH_TIMEOUT(d->pollTimer()->isActive(), 10000);
    // AX would be among the requests if the dialog had started an activation of its own.
    QVERIFY(link->sim.answeredRequests().indexOf(QStringLiteral("AX")) < 0);

    // The caller starts its activation; the dialog shows it and closes
    // with 0 when the module ends it.
    QSignalSpy finished(d.get(), &QDialog::finished);
    t->setActivationCode(4);
    t->startAttivazione();
    QTRY_VERIFY_WITH_TIMEOUT(d->textArea()->text().contains(QStringLiteral("Attendere prego")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(finished.first().first().toInt(), 0);
    QVERIFY(!d->isVisible());
    QCOMPARE(t->chActivationDialog.load(), 0);
}

// Message 2 ties F3 to the confirm button. The button then carries the name F3 and the code 3, and
// in the shown text the key is replaced by the sign of the button. The emulator ends the step on
// key 3 only, so the result 0 proves that the right code arrived.
void TestActivationForm::keyMapBindsTheConfirmButton()
{
    runModule("[activation 1]\nstep=message=1,0x12,1,0x21,0; texts=0:2; values=0,12.5,0; unit=1; on=key:3\n");
    std::unique_ptr<TActivationForm> d(makeDialog(1));
    TButtonImage* confirm = d->button(TActivationForm::KeyConfirm);
    const int result = run(*d, {
        // The values come with the message's second answer.
        {[&] { return !confirm->isHidden() && d->valueField(1)->text() == QLatin1String("12.5"); },
         [&] {
             QCOMPARE(confirm->text(), QStringLiteral("F3"));
             QCOMPARE(d->keyCode(TActivationForm::KeyConfirm), 3);
             QVERIFY(d->textArea()->text().contains(TActivationForm::keySign(TActivationForm::KeyConfirm)));
             QVERIFY(d->button(TActivationForm::KeySave)->isHidden());
             // Display type 2: the second value with one decimal and its unit.
             QVERIFY(!d->valueField(1)->isHidden());
             QVERIFY(d->valueField(0)->isHidden());
             QCOMPARE(d->unitField()->text(), QStringLiteral("V"));
             if (shots)
                 dialogtest::saveScreen(d.get(), QStringLiteral("activation-keys"));
             dialogtest::keyTo(d.get(), Qt::Key_F3);
         }},
    });
    QCOMPARE(result, 0);
    QCOMPARE(link->sim.activationAnswers(), QList<int>{3});
}

// At the tester's size: a caption even when the caller gives none, values
// and entry digits whole in their fields, the text area's frame drawn once.
void TestActivationForm::readableOnTheScreen()
{
    // The empty title makes the dialog take its caption from message 2. Only the words before and
    // after the key are compared below, as the key itself is replaced in the text.
    runModule("[activation 1]\nstep=message=1,0x12,1,0x21,0; texts=0:2; values=0,13.6,0; unit=1; on=key:3\n");
    std::unique_ptr<TActivationForm> d(makeDialog(1, QString()));
    // Whole: a line of the field's font fits inside the border the field
    // draws over its outer pixels, and the text in its width.
    auto whole = [](const TLineEdit* field) {
        const QFontMetrics fm(field->font());
        return field->height() - 2 * field->lineWidth() >= fm.height()
               && field->width() >= fm.horizontalAdvance(field->text());
    };
    // The key's name and a pixel round it lie on the button's picture,
    // which the button is cut to.
    auto nameOnPicture = [](const TButtonImage* b) {
        // Rebuilds where the name is drawn: in the lower right corner, inside the margin. On a
        // button of 40 by 26 with margin 2, a name of 14 by 12 starts at (24, 12). What is left of
        // that rectangle, grown by a pixel, after taking away the mask would be cut off, so
        // nothing may be left.
        const QFontMetrics fm(b->font());
        const QSize box(fm.horizontalAdvance(b->text()), fm.height());
        const QRect name(b->width() - b->margin() - box.width(), b->height() - b->margin() - box.height(),
                         box.width(), box.height());
        return !b->mask().isEmpty() && (QRegion(name.adjusted(-1, -1, 1, 1)) - b->mask()).isEmpty();
    };
    const int result = run(*d, {
        {[&] { return d->valueField(1)->text() == QLatin1String("13.6") && !d->unitField()->isHidden(); },
         [&] {
             // Both rectangles are read before F3 goes out, so nothing the answer does to the
             // dialog can change them.
             const QRect value = d->valueField(1)->geometry();
             const QRect unit = d->unitField()->geometry();
             QVERIFY(d->valueField(0)->isHidden() && d->valueField(2)->isHidden());
             dialogtest::keyTo(d.get(), Qt::Key_F3);   // answered before anything can fail
             QVERIFY(d->getCaptionLabel()->text().startsWith(QStringLiteral("Premere ")));
             QVERIFY(d->getCaptionLabel()->text().endsWith(QStringLiteral(" per confermare")));
             QVERIFY(whole(d->valueField(1)));
             QVERIFY(whole(d->unitField()));
             // ff is the highest value an entry reaches in hexadecimalEntry, so a full two-digit
             // entry has to fit.
             d->entryField(0)->setText(QStringLiteral("ff"));
             QVERIFY(whole(d->entryField(0)));
             // The unit beside its value, the pair in the middle of the row.
             QCOMPARE(unit.y(), value.y());
             // The unit starts to the right of the value, with a gap of at most a quarter of the
             // value field.
             QVERIFY2(unit.left() > value.right() && unit.left() - value.right() <= value.width() / 4,
                      qPrintable(QStringLiteral("value %1-%2, unit from %3").arg(value.left()).arg(value.right()).arg(unit.left())));
             // In a centred pair the space on the left equals the space on the right, so left edge
             // plus right edge gives about the row width. In a row of 600, a pair from 250 to 349
             // gives 599; the 2 allow for rounding.
             QVERIFY(qAbs(value.left() + unit.right() - d->textArea()->width()) <= 2);
             QCOMPARE(d->button(TActivationForm::KeyConfirm)->text(), QStringLiteral("F3"));
             QVERIFY(nameOnPicture(d->button(TActivationForm::KeyConfirm)));
             const QBrush ground = d->textArea()->palette().brush(QPalette::Window);
             // A textured brush repeats itself when it is smaller than the area it fills. Only a
             // picture of exactly the size of the text area shows its frame once.
             QCOMPARE(ground.texture().size(), d->textArea()->size());
         }},
    });
    QCOMPARE(result, 0);
}

// Message 9 has two keys tied to buttons, so a key that reaches the wrong button is told by its
// code: 3 from confirm, 4 from save. Return and F11 are not in the key map and have to find their
// button without it.
void TestActivationForm::keysPressTheirButtons_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("sent");
    QTest::newRow("F3 is the confirm button") << int(Qt::Key_F3) << 3;
    QTest::newRow("Return confirms") << int(Qt::Key_Return) << 3;
    QTest::newRow("F4 is the save button") << int(Qt::Key_F4) << 4;
    QTest::newRow("F11 falls back to save") << int(Qt::Key_F11) << 4;
}

void TestActivationForm::keysPressTheirButtons()
{
    QFETCH(int, key);
    QFETCH(int, sent);
    // on=any ends the step with whatever code comes in, so a wrong key fails the comparison of the
    // answers at once and does not run into the watchdog.
    runModule("[activation 1]\nstep=message=1,0,1,0x21,0; texts=0:9; on=any\n");
    std::unique_ptr<TActivationForm> d(makeDialog(1));
    const int result = run(*d, {
        {[&] { return !d->button(TActivationForm::KeySave)->isHidden(); },
         [&] {
             QCOMPARE(d->button(TActivationForm::KeySave)->text(), QStringLiteral("F4"));
             dialogtest::keyTo(d.get(), key);
         }},
    });
    QCOMPARE(result, 0);
    QCOMPARE(link->sim.activationAnswers(), QList<int>{sent});
}

// Message 1 has no key map, so the confirm button stays hidden with its code at 1. The slot is
// called directly, since a hidden button cannot be pressed. The script keeps its message, so the
// dialog must close by itself and stop the activation at the module.
void TestActivationForm::unboundConfirmSendsOneAndCloses()
{
    runModule("[activation 1]\nstep=message=1,0,1,0x21,0; texts=0:1; on=stay\n");
    std::unique_ptr<TActivationForm> d(makeDialog(1));
    t->setActivationDialogOpen(true);
    const int result = run(*d, {
        {[&] { return d->textArea()->text().contains(QStringLiteral("Attendere prego")) && d->currentMessage().kind == 1; },
         [&] {
             QVERIFY(d->button(TActivationForm::KeyConfirm)->isHidden());
             QCOMPARE(d->keyCode(TActivationForm::KeyConfirm), 1);
             d->Button1_clicked(QString());
         }},
    });
    QCOMPARE(result, 0);
    int answer = -1;
    {
        // The module thread goes on answering the message under the lock.
        QMutexLocker lock(&t->tableMutex());
        answer = t->activationMessage.answer;
    }
    QCOMPARE(answer, 1);
    QCOMPARE(t->chActivationDialog.load(), 0);
    // The activation is stopped at the module.
    QTRY_COMPARE_WITH_TIMEOUT(link->sim.activationScriptNumber(), -1, 5000);
}

// Only the close can end this dialog, as the script stays on its message. The caller gets a result
// of its own for it, the polling ends, and the activation is stopped at the module too.
void TestActivationForm::closeEventAnswersTen()
{
    runModule("[activation 1]\nstep=message=1,0,1,0x21,0; texts=0:2; on=stay\n");
    std::unique_ptr<TActivationForm> d(makeDialog(1));
    const int result = run(*d, {
        {[&] { return !d->button(TActivationForm::KeyConfirm)->isHidden(); }, [&] { d->close(); }},
    });
    QCOMPARE(result, TActivationForm::kResultClosed);
    QVERIFY(!d->pollTimer()->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(link->sim.activationScriptNumber(), -1, 5000);
}

void TestActivationForm::startRunsWithoutWaiting()
{
    runModule("[activation 1]\nstep=message=1,0,0,0x21,0; texts=0:1; on=polls:10\n");
    std::unique_ptr<TActivationForm> d(makeDialog(1));
    QSignalSpy finished(d.get(), &QDialog::finished);
    // -1 means here that there is no result yet. A failed start answers the same number, as
    // withoutThreadAnswersMinusOne shows; what tells them apart is whether the dialog is visible.
    // The real result comes later with finished.
    QCOMPARE(d->start(), -1);
    QVERIFY(d->isVisible());
    // The running activation is marked on the module thread until it ends.
    QCOMPARE(t->chActivationDialog.load(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(finished.first().first().toInt(), 0);
    QVERIFY(!d->isVisible());
    QCOMPARE(t->chActivationDialog.load(), 0);
}

void TestActivationForm::startWaitIsAStepOnTheClock()
{
    runModule("[activation 1]\nstep=message=1,0,0,0x21,0; texts=0:1; on=polls:10\n");
    // The clock is in place before the dialog is made, and from then on the start wait moves only
    // with advance(), so the test can stop just before its end.
    auto clock = std::make_shared<TVirtualClock>();
    TClock::setCurrent(clock);
    std::unique_ptr<TActivationForm> d(makeDialog(1));
    QCOMPARE(d->start(), -1);
    // Back at once, the wait still to come: the activation is marked for the
    // service-function thread but not started yet.
    QVERIFY(d->startWaitTimer()->isActive());
    QCOMPARE(t->chActivationDialog.load(), 1);
    QVERIFY(!d->pollTimer()->isActive());
    QVERIFY(d->button(TActivationForm::KeyCancel)->isHidden());
    // The GUI goes on meanwhile: a key released on the dialog is handled
    // (the hidden cancel button ignores Escape), and a timer of the event
    // loop fires.
    dialogtest::keyTo(d.get(), Qt::Key_Escape);
    // A zero timer of the event loop does not depend on the virtual clock. It fires only if start
    // has really returned and the GUI thread is not held in the wait.
    bool ticked = false;
    QTimer::singleShot(0, this, [&] { ticked = true; });
    QTRY_VERIFY(ticked);
    QVERIFY(d->isVisible());

    // One millisecond short of the wait nothing may have started; the next one completes it. This
    // pins the length of the wait exactly, which a real clock could not do.
    clock->advance(TActivationForm::kStartWaitMs - 1);
    QVERIFY(!d->pollTimer()->isActive());
    clock->advance(1);
    QVERIFY(!d->startWaitTimer()->isActive());
    QVERIFY(d->pollTimer()->isActive());
    QVERIFY(!d->button(TActivationForm::KeyCancel)->isHidden());
    QSignalSpy finished(d.get(), &QDialog::finished);
    // No further advance is needed: once started, the activation runs to its end in real time.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(finished.first().first().toInt(), 0);
}

void TestActivationForm::closedDuringTheWaitStartsNothing()
{
    runModule("[activation 1]\nstep=message=1,0,0,0x21,0; texts=0:1; on=polls:10\n");
    auto clock = std::make_shared<TVirtualClock>();
    TClock::setCurrent(clock);
    std::unique_ptr<TActivationForm> d(makeDialog(1));
    QCOMPARE(d->start(), -1);
    // Closing takes back the mark set by start. The clock is then moved past the end of the wait,
    // to show that the wait was dropped with the dialog and cannot start an activation later.
    d->close();
    QCOMPARE(t->chActivationDialog.load(), 0);
    clock->advance(TActivationForm::kStartWaitMs);
    QVERIFY(!d->pollTimer()->isActive());
    QVERIFY(link->sim.answeredRequests().indexOf(QStringLiteral("AX")) < 0);
}

// Message 11 is forty words with blanks to break at; message 12 is 150 letters without any, which
// can only be broken inside the word.
void TestActivationForm::longTextsAreBrokenAtTheWidth_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("words") << 11;
    QTest::newRow("no blank") << 12;
}

void TestActivationForm::longTextsAreBrokenAtTheWidth()
{
    QFETCH(int, code);
    // Display type 0x12 shows the second value with one decimal, so the 7 appears as 7.0. The test
    // waits for that text, since the values arrive after the first answer to the message.
    runModule("[activation 1]\nstep=message=1,0x12,0,0x21,0; texts=0:" + QByteArray::number(code)
              + "; values=0,7,0; on=stay\n");
    std::unique_ptr<TActivationForm> d(makeDialog(1));
    const int result = run(*d, {
        {[&] { return d->valueField(1)->text() == QLatin1String("7.0"); },
         [&] {
             const QFontMetrics fm(d->textArea()->font());
             // The width the text has inside the dialog: two measures scaled one by one and then
             // subtracted, 754 - 75 = 679 at full size.
             const int available = CalculateScale(754, scalefactory) - CalculateScale(75, scalefactory);
             const QStringList lines = d->textArea()->text().split(QLatin1Char('\n'));
             // Line 0 wrapped, lines 1 to 3 empty, and the final break.
             const int wrapped = int(lines.size()) - 4;
             QVERIFY(wrapped > 1);
             for (const QString& line : lines)
                 QVERIFY2(fm.horizontalAdvance(line) <= available + fm.maxWidth(), qPrintable(line));
             // A break between words takes the place of a blank, a break inside a word takes the
             // place of nothing. Joined accordingly, the lines must give the message back without
             // a lost or doubled letter.
             QString joined = lines.mid(0, wrapped).join(code == 11 ? QStringLiteral(" ") : QString());
             QCOMPARE(joined, code == 11 ? QStringLiteral("parola ").repeated(40).trimmed() : QString(150, QLatin1Char('W')));
             // The value row sits below the text, one line per line of text.
             const int lineHeight = fm.height() + fm.leading();
             // Three wrapped lines and the three empty ones after them put the value row at six
             // line heights, so it can never cover the text.
             QCOMPARE(d->valueField(1)->y(), (wrapped + 3) * lineHeight);
             d->Button2_clicked(QString());   // unbound cancel: ends the activation
         }},
    });
    QCOMPARE(result, 0);
}

void TestActivationForm::hexadecimalEntry()
{
    // Three fields asked one by one; then the module asks for fewer fields
    // than were given, which the confirm answers with its code 9.
    runModule("[activation 2]\n"
              "step=message=1,0,2,0x21,4; texts=0:5; on=answers:3\n"
              "step=message=1,0,2,0x21,3; texts=0:5; on=key:9\n");
    std::unique_ptr<TActivationForm> d(makeDialog(2));
    // The module thread counts an answer as soon as it is sent, but takes the
    // next one only after its pause: the dialog may already show the next
    // field asked while a key would still be turned away.
    auto asked = [&](int index, int count) {
        // index and count are copied because the returned condition is called long after this call
        // has ended; the dialog and the thread live on in the test and are taken by reference.
        // entryCount is the number of entries already given, so it is also the index of the field
        // now asked.
        return [&, index, count] {
            return d->currentMessage().kind == 2 && d->currentMessage().entryCount == index
                   && d->currentMessage().entryLength == count && !d->entryField(0)->isHidden()
                   && t->blAnswerAllowed.load();
        };
    };
    auto visibleFields = [&] {
        int n = 0;
        for (int i = 0; i < TActivationForm::kEntryFields; ++i)
            n += d->entryField(i)->isHidden() ? 0 : 1;
        return n;
    };
    const int result = run(*d, {
        {asked(0, 4),
         [&] {
             QCOMPARE(visibleFields(), 4);
             QCOMPARE(d->entryBase(), 16);
             QCOMPARE(d->keyCode(TActivationForm::KeyConfirm), 9);
             // White marks the field being asked, grey the ones that wait for their turn.
             QCOMPARE(d->entryField(0)->palette().color(QPalette::Base), QColor(255, 255, 255));
             QCOMPARE(d->entryField(1)->palette().color(QPalette::Base), QColor(192, 192, 192));
             dialogtest::keyTo(d.get(), Qt::Key_Down);  // nothing below 0
             QCOMPARE(d->entryField(0)->text(), QStringLiteral("0"));
             // From 0 the field reaches ff after 255 presses. The last press is one too many and
             // must neither wrap round to 0 nor grow a third digit.
             for (int i = 0; i < 256; ++i)
                 dialogtest::keyTo(d.get(), Qt::Key_Up);
             QCOMPARE(d->entryField(0)->text(), QStringLiteral("ff"));  // ff stays
             if (shots)
                 dialogtest::saveScreen(d.get(), QStringLiteral("activation-entry"));
             dialogtest::keyTo(d.get(), Qt::Key_Return);
         }},
        {asked(1, 4),
         [&] {
             // Field 1 starts at 0 and goes up once, so it answers 1; field 2 is confirmed
             // untouched and answers 0.
             dialogtest::keyTo(d.get(), Qt::Key_Up);
             dialogtest::keyTo(d.get(), Qt::Key_Return);
         }},
        {asked(2, 4), [&] { dialogtest::keyTo(d.get(), Qt::Key_Return); }},
        {asked(3, 3),
         [&] {
             QCOMPARE(visibleFields(), 3);
             // The rest of the fields is centred: 60 further right per hidden field.
             QCOMPARE(d->entryField(0)->x(), CalculateScale(4 * 60, scalefactory) + CalculateScale(30, scalefactory));
             dialogtest::keyTo(d.get(), Qt::Key_Return);
         }},
    });
    QCOMPARE(result, 0);
    // Three entry values, then the 9 that confirm sends when no field is left to ask.
    QCOMPARE(link->sim.activationAnswers(), (QList<int>{255, 1, 0, 9}));
}

void TestActivationForm::decimalEntryKeepsOneDigit()
{
    // Kind 0x12 asks for entries in base 10, where kind 2 asks for them in base 16.
    runModule("[activation 2]\nstep=message=1,0,0x12,0x21,1; texts=0:5; on=answers:1\n");
    std::unique_ptr<TActivationForm> d(makeDialog(2));
    const int result = run(*d, {
        {[&] { return !d->entryField(0)->isHidden(); },
         [&] {
             QCOMPARE(d->entryBase(), 10);
             for (int i = 0; i < 9; ++i)
                 dialogtest::keyTo(d.get(), Qt::Key_Up);
             QCOMPARE(d->entryField(0)->text(), QStringLiteral("9"));
             // The tenth press goes from 9 to 1 and not to 0 or 10: the entry keeps a single
             // digit, and counting up starts again at 1. That 1 is what the module receives.
             dialogtest::keyTo(d.get(), Qt::Key_Up);
             QCOMPARE(d->entryField(0)->text(), QStringLiteral("1"));
             dialogtest::keyTo(d.get(), Qt::Key_Return);
         }},
    });
    QCOMPARE(result, 0);
    QCOMPARE(link->sim.activationAnswers(), QList<int>{1});
}

void TestActivationForm::stringAnswerIsPadded_data()
{
    QTest::addColumn<bool>("virtualKeyboard");
    QTest::newRow("typed") << false;
    QTest::newRow("virtual keyboard") << true;
}

void TestActivationForm::stringAnswerIsPadded()
{
    QFETCH(bool, virtualKeyboard);
    runModule("[activation 3]\nstep=message=1,0,0x22,0x21,8; texts=0:6; on=string:8\n");
    std::unique_ptr<TActivationForm> d(makeDialog(3));
    QList<Step> steps;
    // A text set beforehand is answered by the dialog without any key, so no steps are given and
    // exec must come back on its own.
    if (virtualKeyboard) {
        d->setvirtualkeyboardText(QStringLiteral("ABC"));
    } else {
        steps.append({[&] { return !d->inputField()->isHidden(); },
                      [&] {
                          QCOMPARE(d->inputField()->maxLength(), 8);
                          // Focus is asked for only when the window is active, since a window
                          // system may keep a test window in the background.
                          QVERIFY(d->inputField()->hasFocus() || !d->isActiveWindow());
                          QTest::keyClicks(d->inputField(), QStringLiteral("ABC"));
                          if (shots)
                              dialogtest::saveScreen(d.get(), QStringLiteral("activation-string"));
                          dialogtest::keyTo(d.get(), Qt::Key_Return);
                      }});
    }
    QCOMPARE(run(*d, steps), 0);
    // The module waits for exactly eight characters. ABC is filled up with five characters of code
    // 0xFE, so it gets 65, 66, 67 and five times 254.
    const QString expected = QStringLiteral("ABC") + QString(5, QChar(0x00FE));
    QCOMPARE(d->lastStringAnswer(), expected);
    QList<int> sent;
    for (const QChar c : expected)
        sent.append(c.unicode());
    QCOMPARE(link->sim.activationAnswers().mid(0, 8), sent);
}

// The string answered, the module's next message is answered by the
// dialog's keys: the hidden field keeps none of them.
void TestActivationForm::keysAfterAStringAnswerReachTheDialog()
{
    runModule("[activation 3]\nstep=message=1,0,0x22,0x21,8; texts=0:6; on=string:8\n"
              "step=message=1,0,1,0x21,0; texts=0:2; on=stay\n");
    std::unique_ptr<TActivationForm> d(makeDialog(3));
    // Noted inside the step, while the second message is on show, and compared after exec: by then
    // the close has ended the dialog.
    QWidget* keysTo = nullptr;
    const int result = run(*d, {
        {[&] { return !d->inputField()->isHidden(); },
         [&] {
             // Focus is given by hand, so the field surely had it before it was hidden; otherwise
             // the check at the end would prove nothing.
             d->inputField()->setFocus();
             QTest::keyClicks(d->inputField(), QStringLiteral("ABC"));
             dialogtest::keyTo(d.get(), Qt::Key_Return);
         }},
        {[&] { return d->inputField()->isHidden() && !d->button(TActivationForm::KeyConfirm)->isHidden(); },
         [&] {
             keysTo = d->focusWidget();
             d->close();
         }},
    });
    QCOMPARE(result, TActivationForm::kResultClosed);
    QVERIFY(keysTo != d->inputField());
}

void TestActivationForm::linkErrorClosesWithMinusOne()
{
    // The script never leaves its message and no key is sent, so only the lost link can end this
    // dialog.
    runModule("[activation 1]\nstep=message=1,0,1,0x21,0; texts=0:2; on=stay\n");
    std::unique_ptr<TActivationForm> d(makeDialog(1));
    const int result = run(*d, {
        {[&] { return !d->button(TActivationForm::KeyConfirm)->isHidden(); },
         [&] {
             // Nothing answers from here on, so no late answer can be
             // taken for silence: the module's waits need no floor and the
             // loss shows after their scaled length.
             TKvomTiming::setReplyFloor(0);
             link->sim.setVehicleLinkLost(true);
         }},
    });
    QCOMPARE(result, -1);
    QVERIFY(t->iErrorCode.load() < 0);
}

// ---------------------------------------------------------------------------
// Control-unit data

void TestActivationForm::fileNameStaysInTheFolder_data()
{
    QTest::addColumn<QString>("maker");
    // The maker's name goes into a file name, so it must not add a folder level or a hidden file:
    // separators and control characters drop out, and leading dots go too. That is how ../../etc
    // becomes plain etc.
    QTest::addColumn<QString>("part");
    QTest::newRow("plain") << QStringLiteral("AURELIA") << QStringLiteral("AURELIA");
    QTest::newRow("slash") << QStringLiteral("A/B") << QStringLiteral("AB");
    QTest::newRow("climbing") << QStringLiteral("../../etc") << QStringLiteral("etc");
    QTest::newRow("backslash and control") << QStringLiteral("A\\B\nC\t") << QStringLiteral("ABC");
    QTest::newRow("leading dots") << QStringLiteral("..hidden") << QStringLiteral("hidden");
}

void TestActivationForm::fileNameStaysInTheFolder()
{
    QFETCH(QString, maker);
    QFETCH(QString, part);
    TCarDatabase car = TCarDatabase::null;
    car.strMarca = maker;
    car.strModello = QStringLiteral("M/1");
    car.strEcuTitle2 = QStringLiteral("Motore");
    // A fixed moment with single-digit parts, to see that each is written with two digits: names
    // then sort by date and time.
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QString name = TActivationForm::ecuDataFileName(car, when);
    // The slash in M/1 is dropped in the same way as in the maker. The last part, after Motore, is
    // left empty in this car, so only the start and the extension are compared.
    QVERIFY(name.startsWith(QStringLiteral("2026-03-04 05-06-07 ") + part + QStringLiteral("-M1-Motore-")));
    QVERIFY(name.endsWith(QStringLiteral(".bin")));
    QVERIFY(!name.contains(QLatin1Char('/')));
    QVERIFY(!name.contains(QLatin1Char('\\')));
}

void TestActivationForm::sameSecondGetsANewName()
{
    QVERIFY(QDir().mkpath(ecuDir()));
    const QString first = ecuDir() + QStringLiteral("/2026-01-01 00-00-00 A-B-C-D.bin");
    // A free path comes back unchanged. A taken one gets a number before the extension, starting
    // at (2), and counts on until a name is free. The function only looks for a name and creates
    // no file, so the test writes each file before it asks again.
    QCOMPARE(TActivationForm::freeFilePath(first), first);
    QVERIFY(testsupport::writeFile(first, "x"));
    const QString second = TActivationForm::freeFilePath(first);
    QCOMPARE(second, ecuDir() + QStringLiteral("/2026-01-01 00-00-00 A-B-C-D (2).bin"));
    QVERIFY(testsupport::writeFile(second, "y"));
    QCOMPARE(TActivationForm::freeFilePath(first), ecuDir() + QStringLiteral("/2026-01-01 00-00-00 A-B-C-D (3).bin"));
}

void TestActivationForm::repeatedSaveMessageWritesOneFile()
{
    runModule("[activation 3]\nstep=message=1,0,80,0x21,0; texts=0:8; data=" + BLOCK.toHex() + "; on=key:3\n");
    CommonArea->carDatabase.strMarca = QStringLiteral("AUR/ELIA");
    CommonArea->carDatabase.strModello = QStringLiteral("Berlina");
    CommonArea->carDatabase.strEcuTitle2 = QStringLiteral("Motore");
    // The folder must not exist yet, so this also shows that saving creates it.
    QVERIFY(!QFileInfo::exists(ecuDir()));
    std::unique_ptr<TActivationForm> d(makeDialog(3));
    int pollsAfterSave = 0;
    const int result = run(*d, {
        {[&] { return t->iEcuDataState.load() == 3 && !d->button(TActivationForm::KeySave)->isHidden(); },
         [&] { pollsAfterSave = link->sim.answeredRequests().count(QStringLiteral("MSG")); }},
        // The module keeps sending the message for a while.
        {[&] { return link->sim.answeredRequests().count(QStringLiteral("MSG")) > pollsAfterSave + 5; },
         [&] { dialogtest::keyTo(d.get(), Qt::Key_F3); }},
    });
    QCOMPARE(result, 0);
    QCOMPARE(boxTexts.count(QStringLiteral("Dati salvati")), 1);
    const QStringList files = QDir(ecuDir()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY(files.first().contains(QStringLiteral(" AURELIA-Berlina-Motore-")));
    // The file holds the bytes as the module sent them, with nothing added before or after.
    QCOMPARE(testsupport::readFile(ecuDir() + QLatin1Char('/') + files.first()), BLOCK);
    QCOMPARE(d->lastSavedFile(), ecuDir() + QLatin1Char('/') + files.first());
}

void TestActivationForm::unwritableSaveSaysSo()
{
    // A file where the folder should be: nothing can be written.
    QVERIFY(QDir().mkpath(strSubDirFiles + QStringLiteral("plugins/diagnosi")));
    QVERIFY(testsupport::writeFile(ecuDir(), "in the way"));
    runModule("[activation 3]\nstep=message=1,0,80,0x21,0; texts=0:8; data=" + BLOCK.toHex() + "; on=key:3\n");
    std::unique_ptr<TActivationForm> d(makeDialog(3));
    const int result = run(*d, {
        {[&] { return t->iEcuDataState.load() == 3 && !d->button(TActivationForm::KeySave)->isHidden(); },
         [&] { dialogtest::keyTo(d.get(), Qt::Key_F3); }},
    });
    QCOMPARE(result, 0);
    QCOMPARE(boxTexts, QStringList{QStringLiteral("Dati non salvati")});
    QVERIFY(d->lastSavedFile().isEmpty());
    QCOMPARE(testsupport::readFile(ecuDir()), QByteArray("in the way"));
}

void TestActivationForm::loadWritesTheChosenFile_data()
{
    // answer is the row in the sorted list: 0 is the oldest of the three files and 2 the newest.
    // After a cancelled choice, and with a file too large for the buffer, the expected bytes are
    // empty.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("oversized");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("oldest chosen") << 0 << false << QByteArray("old");
    QTest::newRow("newest chosen") << 2 << false << QByteArray("new");
    QTest::newRow("cancelled") << -1 << false << QByteArray();
    QTest::newRow("file over the buffer") << 0 << true << QByteArray();
}

void TestActivationForm::loadWritesTheChosenFile()
{
    QFETCH(int, answer);
    QFETCH(bool, oversized);
    QFETCH(QByteArray, written);
    QVERIFY(QDir().mkpath(ecuDir()));
    const QString dir = ecuDir() + QLatin1Char('/');
    if (oversized) {
        QVERIFY(testsupport::writeFile(dir + QStringLiteral("2026-01-01 10-00-00 A-B-C-D.bin"), QByteArray(300, 'x')));
    } else {
        // Written out of order: the list goes by name, so by date and time.
        QVERIFY(testsupport::writeFile(dir + QStringLiteral("2026-05-01 10-00-00 A-B-C-D.bin"), "new"));
        QVERIFY(testsupport::writeFile(dir + QStringLiteral("2025-12-31 23-59-59 A-B-C-D.bin"), "old"));
        QVERIFY(testsupport::writeFile(dir + QStringLiteral("2026-01-01 10-00-00 A-B-C-D.bin"), "mid"));
        // Must not show up among the rows: only the data files are offered.
        QVERIFY(testsupport::writeFile(dir + QStringLiteral("notes.txt"), "not a dump"));
    }
    selectAnswer = answer;
    runModule("[activation 3]\nstep=message=1,0,81,0x21,0; texts=0:8; on=key:3\n");
    std::unique_ptr<TActivationForm> d(makeDialog(3));
    const int result = run(*d, {
        // Written into the control unit: the dialog has seen it (-1).
        {[&] { return t->iEcuDataState.load() == -1 && !d->button(TActivationForm::KeySave)->isHidden(); },
         [&] { dialogtest::keyTo(d.get(), Qt::Key_F3); }},
    });
    QCOMPARE(result, 0);
    if (oversized) {
        QCOMPARE(selectRows.size(), 1);
        QCOMPARE(boxTexts.size(), 1);
    } else {
        QCOMPARE(selectRows, (QStringList{QStringLiteral("2025-12-31 23-59-59 A-B-C-D.bin"),
                                          QStringLiteral("2026-01-01 10-00-00 A-B-C-D.bin"),
                                          QStringLiteral("2026-05-01 10-00-00 A-B-C-D.bin")}));
        QVERIFY(boxTexts.isEmpty());
    }
    // The write request goes out in each row, also when nothing was chosen or the file was too
    // large. It then carries no bytes, so the module gets its answer and the activation can go on.
    QVERIFY(link->sim.answeredRequests().contains(QStringLiteral("ECUDATAW")));
    QCOMPARE(link->sim.lastEcuDataWritten(), written);
    QCOMPARE(t->iEcuDataLength.load(), written.size());
}

void TestActivationForm::escapeLeavesTheDialog_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("escapes");
    QTest::addColumn<bool>("byModule");
    // The opening question "F3 to confirm, ESC to cancel" (ESC reaches the
    // module as 0).
    const QByteArray ignoring = "[activation 1]\nstep=message=1,0,1,0x21,0; texts=0:13; on=stay\n";
    // This row uses a plain activation section without steps: there the module itself takes the
    // cancel and ends. The other two rows script a step that stays, so the dialog has to do the
    // stopping.
    QTest::newRow("taken by a module without a script")
        << QByteArray("[activation]\nmessage=1,0,1,0x21,0\ntexts=0:13\n") << 1 << true;
    QTest::newRow("not taken: once, the wait over") << ignoring << 1 << false;
    QTest::newRow("not taken: twice") << ignoring << 2 << false;
}

// Escape on an activation's question: the module's cancel goes out; a
// module that takes it ends the activation, one that keeps its message is
// stopped by the dialog once the wait for it is over, or at a second
// Escape. Either way the dialog ends, no key but the cancel went out, and
// the module runs the activation no more.
void TestActivationForm::escapeLeavesTheDialog()
{
    QFETCH(QByteArray, script);
    QFETCH(int, escapes);
    QFETCH(bool, byModule);
    runModule(script);
    auto clock = std::make_shared<TVirtualClock>();
    TClock::setCurrent(clock);
    std::unique_ptr<TActivationForm> d(makeDialog(1));
    TButtonImage* cancel = d->button(TActivationForm::KeyCancel);
    // Time has to be moved from inside the steps, as exec blocks the test and the start wait hangs
    // on the virtual clock.
    const int result = run(*d, {
        {[&] { return d->startWaitTimer()->isActive(); }, [&] { clock->advance(TActivationForm::kStartWaitMs); }},
        {[&] { return !cancel->isHidden() && d->textArea()->text().contains(QStringLiteral("ESC")); },
         [&] { dialogtest::keyTo(d.get(), Qt::Key_Escape); }},
        // A module that keeps its message: Escape again, or the wait for it
        // on the clock.
        {[&] { return !byModule && link->sim.activationAnswers().size() == 1; },
         [&] {
             // After one Escape the dialog must still be there: it gives the module time to take
             // the cancel. Only a second Escape, or the clock moved past that time, may end it.
             QTest::qWait(300);
             QVERIFY(d->isVisible());
             if (escapes == 2)
                 dialogtest::keyTo(d.get(), Qt::Key_Escape);
             else
                 clock->advance(TActivationForm::kStartWaitMs + 3000);
         }},
    }, 20000);
    QCOMPARE(result, 0);
    // One 0 even after two Escapes: the second one stops the activation and sends no further
    // answer to the message.
    QCOMPARE(link->sim.activationAnswers(), QList<int>{0});
    // Tells the two ways out apart, since the result is 0 in both.
    QCOMPARE(d->endedByModule(), byModule);
    QTRY_COMPARE_WITH_TIMEOUT(link->sim.activationScriptNumber(), -1, 5000);
    QCOMPARE(t->chActivationDialog.load(), 0);
}

QTEST_MAIN(TestActivationForm)
#include "tst_activationform.moc"
