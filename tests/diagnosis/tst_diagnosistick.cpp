// The refresh tick of a running diagnosis on a virtual clock. The module
// thread is the link's own, its worker not started: the test plays the
// worker by writing the thread's tables and words, so every tick sees
// exactly what the test put there. Boxes are answered, and their texts
// kept, by the process-wide modal answerer.

#include "core/buzzer.h"
#include "core/globals.h"
#include "core/tclock.h"
#include "core/tinifiles.h"
#include "core/tparsestrings.h"
#include "core/util.h"
#include "diagnosis/tdiagnosiform.h"
#include "dialogs/tactivationform.h"
#include "link/kvomcodes.h"
#include "link/kvomtestrig.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "tests/dialogs/textfixture.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/catalogues.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/formmodule.h"
#include "tests/support/listrows.h"
#include "tests/support/testsupport.h"
#include "tests/support/listrows.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"
#include "widgets/tselectbox.h"
#include "widgets/textfit.h"

#include <QFile>
#include <QFontMetrics>
#include <QtTest>

#include <cstring>

using namespace linktest;
using testsupport::rowsHolding;

namespace {

using testsupport::rowsHolding;

// Both box texts are simplified here because the modal answerer stores what it sees simplified:
// line breaks and doubled spaces become single spaces, so "comunicare \ncon" turns into
// "comunicare con". An expected text left unsimplified would never match an entry of boxTexts.
const QString kApplyTimeout =
    QStringLiteral("Comunicazione in timeout!\nImpossibile comunicare \ncon il modulo autodiagnosi.").simplified();
const QString kTickLinkLost = QStringLiteral("La comunicazione con\nl'impianto veicolo è\ninterrotta.\nVerificare le "
                                         "connessioni.\nVerificare la presenza dell'alimentazione\nsulla presa "
                                         "autodiagnosi")
                              .simplified();

// Builds the record that a test writes where the worker would. The default code 101 has a name and
// a unit in the fixture's catalogues, and enabled means that the module polls it.
TparametriA tickParameter(float value, int decimals, int code = 101, bool enabled = true)
{
    TparametriA p;
    p.value = value;
    p.decimals = static_cast<unsigned char>(decimals);
    p.code = code;
    p.enabled = enabled ? 1 : 0;
    return p;
}

// The kind goes into status1. Tests pass code -1 for a record that takes a place in the table but
// is no error.
TerroriA error(int code, unsigned char kind = 0x08)
{
    TerroriA e;
    e.code = code;
    e.status1 = kind;
    return e;
}

} // namespace

// Each test builds its form on the module thread `t`, writes that thread's tables and flags as the
// worker would, and moves the virtual clock; the tick and the poll timers run only inside
// clock->advance(). Advancing by exactly one period is therefore one tick, and what the form
// shows, reports or leaves waiting can be checked between any two ticks. The worker's side of each
// exchange, such as clearing the two "applying" flags, must be played by hand or the form stays in
// its wait.
class TestDiagnosisTick : public QObject, protected FormModuleBench
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(env.setUp(1));
        subDirLanguage = QStringLiteral("ita");
        QGenericFormModal::setModalAnswerer([this](QGenericFormModal* d) -> TModalAnswer {
            // Looked at first, and only while a test has set the hook. Otherwise an activation
            // dialogue falls through to the last answer and is confirmed, which
            // activationAskedByTheModule relies on.
            if (onActivation && qobject_cast<TActivationForm*>(d)) {
                onActivation();
                return {};
            }
            // Selection boxes are answered without being recorded, so boxTexts.size() counts
            // message boxes only.
            if (qobject_cast<TSelectBox*>(d))
                return {true, selectAnswer, 0};
            if (auto* box = qobject_cast<TMessageBox*>(d))
                boxTexts.append(box->getTextLabel()->text().simplified());
            return {true, 1, 0};
        });
        // A plain file in a folder of its own stands in for the device.
        // (Not a QTemporaryFile: its name is only made when asked for, and
        // where the file system refuses that link the name is never there.)
        QVERIFY(beepFolder.isValid());
        beepFile = beepFolder.filePath(QStringLiteral("buzzer"));
        setBuzzerDevice(beepFile);
    }

    void cleanupTestCase()
    {
        // The answerer is process-wide and its lambda holds this test object, so it has to go
        // before the object does.
        QGenericFormModal::setModalAnswerer({});
        QGenericForm::destroyCommonParsers();
        setBuzzerDevice(QStringLiteral("/dev/buzzer"));
    }

    void init()
    {
        QString error;
        QVERIFY2(openFormModule(error), qPrintable(error));
        boxTexts.clear();
        selectAnswer = 0;
        {
            // Opening with Truncate creates the file or empties it, and the end of the block
            // closes it. beepCount() therefore starts from zero in each test.
            QFile device(beepFile);
            QVERIFY(device.open(QIODevice::WriteOnly | QIODevice::Truncate));
        }
        // Made current before a test builds its form, so that the form's timers count on this
        // clock; droppedLinkComesBack compares a timer's deadline with clock->now().
        clock = std::make_shared<TVirtualClock>();
        TClock::setCurrent(clock);
    }

    // The order matters: the form goes first, while the clock its timers use and the module thread
    // it reads are still there, then the clock, and the module last. Qt Test also calls this after
    // a failed check, and form may be null because some tests build none.
    void cleanup()
    {
        dialogtest::dropPendingModalActions();
        delete form;
        form = nullptr;
        TClock::setCurrent(nullptr);
        clock.reset();
        closeFormModule();
    }

    // Each expected text starts with a space, also when nothing follows it. In "rounded", 12.345f
    // is stored slightly above 12.345, so two decimals give 12.35 and not 12.34.
    void valueTexts_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("text");
        QTest::newRow("rounded") << 12.345f << 2 << 101 << true << " 12.35";
        // For the marker values the decimals are ignored: all of these rows ask for two, yet the
        // "fe marker" row expects "0" and not "0.00".
        QTest::newRow("not available") << 4294967296.0f << 2 << 101 << true << " --------";
        QTest::newRow("fd marker") << 4261281280.0f << 2 << 101 << true << " >><<";
        QTest::newRow("fe marker") << 4278124288.0f << 2 << 101 << true << " 0";
        QTest::newRow("not read") << -2000000.0f << 2 << 101 << true << " ";
        // Without a code the row is blank even though the record is enabled and holds a value.
        QTest::newRow("no code") << 55.0f << 0 << 0 << true << " ";
        // The value 55 is present but must not be shown: a parameter the module does not poll gets
        // the same dashes as one that is not available.
        QTest::newRow("not polled") << 55.0f << 0 << 101 << false << " --------";
    }

    void valueTexts()
    {
        QFETCH(float, value);
        QFETCH(int, decimals);
        QFETCH(int, code);
        QFETCH(bool, enabled);
        QFETCH(QString, text);
        QCOMPARE(DiagnosisLists::textValueText(tickParameter(value, decimals, code, enabled)), text);
    }

    // The state stays disabled for both checks. With code 201 that gives dashes; once the code is
    // 0 the text is blank, so a missing code is decided before a missing poll.
    void stateTexts()
    {
        TParseStrings values(false);
        TstatiA state;
        state.code = 201;
        state.enabled = 0;
        QCOMPARE(DiagnosisLists::stateValueText(state, &values), QStringLiteral(" --------"));
        state.code = 0;
        QCOMPARE(DiagnosisLists::stateValueText(state, &values), QStringLiteral(" "));
    }

    // The states give way, not the parameters. With groups, 12 parameters and 3 states all fit,
    // while 8 parameters leave room for 9 of 20 states; without groups, 3 parameters go with only
    // 3 of 10 states.
    void textViewLayout_data()
    {
        QTest::addColumn<bool>("groups");
        QTest::addColumn<int>("parameters");
        QTest::addColumn<int>("states");
        QTest::addColumn<int>("shownParameters");
        QTest::addColumn<int>("shownStates");
        QTest::newRow("groups, few states") << true << 12 << 3 << 12 << 3;
        QTest::newRow("groups, many states") << true << 8 << 20 << 8 << 9;
        QTest::newRow("no groups") << false << 3 << 10 << 3 << 3;
    }

    void textViewLayout()
    {
        QFETCH(bool, groups);
        QFETCH(int, parameters);
        QFETCH(int, states);
        QFETCH(int, shownParameters);
        QFETCH(int, shownStates);
        form = newForm();
        // One entry in the group list is enough to make the form lay out its text view as for a
        // system with groups.
        if (groups)
            form->lists.listSnapGroups.addItem(QStringLiteral("group"), QStringLiteral("4"), false);
        form->lists.numParametri = parameters;
        form->lists.numStati = states;
        for (int i = 0; i < parameters; ++i)
            form->lists.parametri[i] = tickParameter(1.0f, 0, 101 + i);
        form->setupTextArea();
        QCOMPARE(form->lists.numRowsParametri, shownParameters);
        QCOMPARE(form->lists.numRowsStati, shownStates);
        // A shown parameter must stay enabled, or the module would stop polling a row that is on
        // the page. In the rows above every parameter is shown, so each one is expected to be
        // enabled.
        for (int i = 0; i < parameters; ++i)
            QCOMPARE(bool(form->lists.parametri[i].enabled), i < shownParameters);
    }

    // The chosen error list is a number looked up in a table of "number;name;" lines: "7" finds
    // Maker_X, whose catalogue is maker_x.zip in lower case. When a step on that way fails, the
    // SAE catalogue serves for the maker's errors too.
    void makerCatalogue_data()
    {
        QTest::addColumn<QString>("errorList");
        QTest::addColumn<QByteArray>("listed");
        QTest::addColumn<bool>("scrambled");
        QTest::addColumn<bool>("ownMakerList");
        QTest::newRow("maker list") << "7" << QByteArray("7;Maker_X;\n") << true << true;
        QTest::newRow("no error list") << "0" << QByteArray("7;Maker_X;\n") << true << false;
        QTest::newRow("name leaving the folder") << "7" << QByteArray("7;../Maker_X;\n") << true << false;
        QTest::newRow("does not unscramble") << "7" << QByteArray("7;Maker_X;\n") << false << false;
    }

    void makerCatalogue()
    {
        QFETCH(QString, errorList);
        QFETCH(QByteArray, listed);
        QFETCH(bool, scrambled);
        QFETCH(bool, ownMakerList);
        const QString text = strSubDirFiles + QStringLiteral("plugins/diagnosi/text/ita/");
        const QString plain = data->path() + QStringLiteral("/plain.txt");
        QVERIFY(testsupport::writeFile(plain, "256;Errore SAE;\n"));
        // The same plain text becomes the SAE catalogue and, below, the maker's. Both must be
        // written before the plain file is overwritten with the list table.
        QVERIFY(cryptFile(plain, text + QStringLiteral("errsae.zip")));
        if (scrambled)
            QVERIFY(cryptFile(plain, text + QStringLiteral("maker_x.zip")));
        else
            QVERIFY(testsupport::writeFile(text + QStringLiteral("maker_x.zip"), "not an archive"));
        // The list table is only compressed, whereas the catalogues go through cryptFile; the
        // plain file is reused as its source.
        QVERIFY(testsupport::writeFile(plain, listed));
        QVERIFY(compressFile(plain, text + QStringLiteral("errlist.zip")));
        // Has to be set before the form is built, because the catalogues are already checked right
        // after newForm().
        CommonArea->carDatabase.strErrlist = errorList;
        form = newForm();
        const TModuleSession::Catalogues& tables = form->session()->catalogues();
        QVERIFY(tables.fileErroriSae && tables.fileErroriMake && tables.fileParametri && tables.fileUnitaMisura);
        // Pointers are compared, not contents: without a list of its own the maker's pointer is
        // the SAE one, so one parser can stand under both names.
        QCOMPARE(tables.fileErroriMake != tables.fileErroriSae, ownMakerList);
        // A language change reloads them all.
        form->languageChange();
        // The reload runs on after languageChange() returns. The wait turns the event loop in real
        // time, up to 30 s, while the virtual clock stands still.
        QTRY_VERIFY_WITH_TIMEOUT(!form->session()->cataloguesLoading(), 30000);
        QCOMPARE(tables.fileErroriMake != tables.fileErroriSae, ownMakerList);
    }

    // The module asks for activation 255 (request mark 6) and renews its
    // lists: the tick runs the dialog, then waits for the new lists to be
    // applied before it goes on.
    void activationAskedByTheModule()
    {
        form = startLinked();
        KvomTestRig(*t).chInitialMessage() = 6;
        KvomTestRig(*t).blListsChanged() = true;
        // One tick does the whole exchange: it runs the dialogue, which the answerer confirms,
        // takes back the request mark, and stops its own timer because the lists are still being
        // applied.
        clock->advance(form->refreshPeriod);
        QCOMPARE(int(t->chInitialMessage.load()), 0);
        QCOMPARE(t->iSubState.load(), 4);
        QVERIFY(form->session()->waitingForLists());
        QVERIFY(!form->timerUpdateDati->isActive());
        // Plays the worker having taken the new lists. The form's wait ends only when a poll finds
        // the lists applied, so nothing changes before the next kApplyPollMs.
        KvomTestRig(*t).blParamsApplying() = false;
        KvomTestRig(*t).blStatesApplying() = false;
        clock->advance(TDiagnosiForm::kApplyPollMs);
        QVERIFY(!form->session()->waitingForLists());
        QVERIFY(!t->blListsChanged.load());
        QVERIFY(form->timerUpdateDati->isActive());
        QVERIFY(!boxTexts.contains(kApplyTimeout));
    }

    // The form closed while the module's activation dialogue is open (the
    // mechanic's Inizio or switch-off): the dialogue goes with it, and the
    // tick that ran it touches nothing of the form, its timer or the module
    // thread afterwards.
    void formClosedWhileTheModulesActivationIsOpen()
    {
        form = startLinked();
        KvomTestRig(*t).chInitialMessage() = 6;
        // A guarded pointer becomes null when the form is destroyed, by whichever path, so the
        // test can tell without touching the form.
        QPointer<TDiagnosiForm> gone = form;
        QPointer<QDialog> dialog;
        onActivation = [&] {
            dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // The hook is called from inside the form's own tick, so the deletion is put off to
            // the next turn of the event loop, which is the dialogue's. This is a real Qt timer,
            // since the virtual clock is busy in advance() at that moment.
            QTimer::singleShot(0, [this] {
                delete form;
                form = nullptr;
            });
        };
        clock->advance(form ? form->refreshPeriod : 0);
        QTRY_VERIFY(gone.isNull());
        // Emptied so that later activation dialogues are confirmed by the answerer again.
        onActivation = nullptr;
        QVERIFY(dialog.isNull());
    }

    // Every tick shows the value the module thread holds at that tick.
    void everyValueWithinOneTick()
    {
        form = startLinked();
        const int period = form->refreshPeriod;
        for (int step = 0; step < 25; ++step) {
            // Runs from 100.0 to 280.0 in steps of 7.5. These are exact in a float, so the text
            // with one decimal can be compared without allowing for rounding.
            const float value = 100.0f + 7.5f * step;
            setParameter(0, tickParameter(value, 1));
            clock->advance(period);
            QCOMPARE(form->pages.prlistPS_AreaText->GetValue(0), QStringLiteral(" ") + QString::number(value, 'f', 1));
        }
        QCOMPARE(form->pages.prlistPS_AreaText->GetDescription(0).trimmed(), QStringLiteral("Giri F1 motore"));
        QCOMPARE(form->pages.prlistPS_AreaText->GetUnit(0).trimmed(), QStringLiteral("giri/min"));
    }

    void simplePageFollowsTheTick()
    {
        form = startLinked();
        // Set after the start, so only the tick is affected: it now reads the module's values into
        // the Sp lists instead of refreshing the text view, which keeps what it had.
        form->lists.useSpLists = 1;
        setParameter(0, tickParameter(42.0f, 0));
        clock->advance(form->refreshPeriod);
        QCOMPARE(form->lists.parametriSp[0].value, 42.0f);
        // The text view is left as it was.
        QVERIFY(form->pages.prlistPS_AreaText->GetValue(0) != QStringLiteral(" 42"));
    }

    void errorsBeepForTenSeconds()
    {
        form = startLinked();
        setErrors({error(0x0100)});
        clock->advance(30000);
        // Three times the beeping time has passed, so the count shows that the beep stops by
        // itself while the errors are still there.
        QCOMPARE(beepCount(), 50);
        QVERIFY(form->blErrorsPresent);
        QVERIFY(form->raisedEvents().contains(QStringLiteral("onEcuErrorActive")));
        // One tick without errors, then errors again: the beep starts over.
        setErrors({});
        // A single tick without errors is enough to set refreshElapsed back to 0; without that the
        // next errors would find the ten seconds used up and stay silent.
        clock->advance(form->refreshPeriod);
        QVERIFY(!form->blErrorsPresent);
        QCOMPARE(form->refreshElapsed, 0);
        setErrors({error(0x0100)});
        clock->advance(2 * form->refreshPeriod);
        // 50 beeps from the first run and one for each of the two new ticks.
        QCOMPARE(beepCount(), 52);
    }

    // Errors on the error page with an erase at hand: the help comes the
    // way the description asks for it, with the enter key's glyph.
    void eraseHelpOnTheErrorPage()
    {
        form = startLinked();
        form->eraseActivationIndex = 0;
        // The page number is set directly, without a page change, so that the help can only have
        // been brought up by the tick.
        form->pages.currentPage = 2;
        form->pages.lblER_Help->setText(QStringLiteral("Premere ENTER per cancellare"));
        form->pages.lblER_Help->hide();
        setErrors({error(0x0100)});
        clock->advance(form->refreshPeriod);
        // isHidden() reports the label's own state, whereas isVisible() would also be false for as
        // long as the form itself is not on screen.
        QVERIFY(!form->pages.lblER_Help->isHidden());
        QVERIFY(form->raisedEvents().contains(QStringLiteral("onEraseEcuErrorAvailable")));
        QCOMPARE(form->pages.lblER_Help->text(),
                 QStringLiteral("Premere ") + DiagnosisPages::enterGlyph() + QStringLiteral(" per cancellare"));
    }

    void errorListAndItsReportRows()
    {
        form = startLinked();
        form->report.setFirstReadingDone(true);
        // Eight stored errors besides a record that is none: seven rows,
        // the label says which of how many, and the report has all eight.
        QList<TerroriA> errors{error(-1)};
        // Gives codes 0x0100 to 0x0107 after the -1 record, so the table holds nine records and
        // the label must still say 8.
        for (int i = 0; i < 8; ++i)
            errors.append(error(0x0100 + i));
        setErrors(errors);
        clock->advance(form->refreshPeriod);
        // Index 6 is the seventh and last row of the page; the eighth error is known only from the
        // label and the report.
        QCOMPARE(form->pages.prlistER_AreaErrori->GetDescription(6).isEmpty(), false);
        QCOMPARE(form->pages.lblER_Count->text(), QStringLiteral("Errori 1-7 di 8"));
        QCOMPARE(form->report.errorCodes().count, 8);
        const int rowsAfterFirst = rowsHolding(form->report.rows(), QStringLiteral("#*/?11"));
        QCOMPARE(rowsAfterFirst, 8);
        // Seen again in the next ticks: written once.
        clock->advance(5 * form->refreshPeriod);
        QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?11")), rowsAfterFirst);
        // No errors: row 0 says so.
        setErrors({});
        clock->advance(form->refreshPeriod);
        QVERIFY(!form->pages.prlistER_AreaErrori->GetDescription(0).isEmpty());
        QVERIFY(form->pages.prlistER_AreaErrori->GetValue(0).isEmpty());
    }

    // After an erase the tick writes the errors still there, or says there
    // are none.
    void rowsAfterAnErase()
    {
        form = startLinked();
        setErrors({error(0x0100), error(-1), error(0x0200)});
        // The flag works once: the tick that writes the rows clears it, so it has to be raised
        // again before the second round below.
        flag_cancellazione_fatta = true;
        clock->advance(form->refreshPeriod);
        QVERIFY(!flag_cancellazione_fatta);
        // One such row is expected although two real errors are left in the table.
        QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?22")), 1);
        const int before = form->report.rows().count;
        setErrors({});
        flag_cancellazione_fatta = true;
        clock->advance(form->refreshPeriod);
        QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?04")), 1);
        QCOMPARE(form->report.rows().count, before + 3);
    }

    // Past the recorded list's limit a code is still remembered: its
    // report rows are written once.
    void codesPastTheRecordedLimit()
    {
        form = startLinked();
        // Fills the recorded list with codes from 100000 up, which cannot coincide with 0x0777
        // (1911), so that code arrives as a new one and finds the list full.
        for (int i = 0; i < TList::kMaxItems; ++i)
            form->report.noteError(100000 + i);
        form->report.setFirstReadingDone(true);
        setErrors({error(0x0777)});
        clock->advance(4 * form->refreshPeriod);
        // The list has not grown, so the code must be remembered somewhere else; otherwise each of
        // the four ticks would write its row again.
        QCOMPARE(form->report.errorCodes().count, TList::kMaxItems);
        QVERIFY(!form->pages.prlistER_AreaErrori->GetDescription(0).isEmpty());
        QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?11")), 1);
    }

    void descriptionCut()
    {
        const QFontMetrics metrics(QFont(QStringLiteral("Arial"), 12));
        const QString text = QStringLiteral("A long description of a fault that never fits");
        // The width of the first 20 characters. The dots take the place of the last three, which
        // gives "A long descriptio...", again 20 characters.
        const int width = metrics.horizontalAdvance(text.left(20));
        const QString cut = ::fitToWidth(text, metrics, width);
        QCOMPARE(cut, text.left(17) + QStringLiteral("..."));
        // Even where the dots do not fit they are returned, so the result can be wider than asked
        // for.
        QCOMPARE(::fitToWidth(text, metrics, 1), QStringLiteral("..."));
        QCOMPARE(::fitToWidth(QStringLiteral("ok"), metrics, width), QStringLiteral("ok"));
    }

    void infosReadAndChecked()
    {
        form = startLinked();
        form->systemNumber = 171;
        setInfos({{95, "ok"}, {96, "#"}, {97, "NOT OK"}});
        // startLinked() set the form up with no infos, so the new ones are copied into its lists
        // by hand, and only then can setupInfoArea() lay out their rows.
        t->elencoInfo(form->lists.info.data(), form->lists.numInfo);
        form->setupInfoArea();
        clock->advance(form->refreshPeriod);
        QCOMPARE(form->pages.prlistIN_AreaInfo->GetValue(0), QStringLiteral(" ok"));
        // A lone "#" from the module is not shown as it stands.
        QVERIFY(form->pages.prlistIN_AreaInfo->GetValue(1) != QStringLiteral(" #"));
        QVERIFY(form->blInfoChecked);  // no text is blank: logged once
        QCOMPARE(boxTexts.size(), 1);
        clock->advance(5 * form->refreshPeriod);
        QCOMPARE(boxTexts.size(), 1);  // once per form
    }

    // The module polls an info once and then stops (its own flag cleared):
    // the row keeps the answer and the plausibility check still sees it.
    void infoRowsAfterTheFirstAnswer()
    {
        form = startLinked();
        form->systemNumber = 171;
        setInfos({{95, "ok"}, {96, "ECU 1234"}, {97, "NOT OK"}});
        t->elencoInfo(form->lists.info.data(), form->lists.numInfo);
        form->setupInfoArea();
        {
            // Only the thread's own flags are cleared; the form's copies keep theirs. The lock
            // ends with the block, before the clock runs a tick in this same thread.
            QMutexLocker lock(&t->tableMutex());
            for (int i = 0; i < 3; ++i)
                t->info[i].enabled = 0;
        }
        clock->advance(2 * form->refreshPeriod);
        QCOMPARE(form->pages.prlistIN_AreaInfo->GetValue(1), QStringLiteral(" ECU 1234"));
        QCOMPARE(form->pages.prlistIN_AreaInfo->GetValue(2), QStringLiteral(" NOT OK"));
        // The form's copy must stay enabled, or the tick would treat an info already answered as
        // not polled and the check would miss it.
        QVERIFY(bool(form->lists.info[1].enabled));
        QCOMPARE(boxTexts.size(), 1);
    }

    // At link start the simple page's group is not the module's: the form
    // changes group, hands over the group's lists and waits, with its box,
    // until the module took them; only then does the start go on.
    void groupChangeAtLinkStartWaitsForTheLists()
    {
        const QString ini = data->path() + QStringLiteral("/tipo.ini");
        QVERIFY(testsupport::writeFile(ini, "[parametri]\n101_x=1\n101_y=1\n"));
        KvomTestRig(*t).blSystemLoaded() = true;
        {
            QMutexLocker lock(&t->tableMutex());
            t->nPar = 1;
            t->parametri[0] = tickParameter(1.0f, 0);
        }
        form = newForm();
        form->runMode = 0;
        form->strKeyOnHint = QStringLiteral("hint");
        form->iniTipo = new TIniFiles(ini, true);
        form->lists.useSpLists = 1;
        form->lists.listSnapGroups.addItem(QStringLiteral("group"), QStringLiteral("4"), false);
        // The wanted group, 3, differs from the last one, 1, and this is what makes the start go
        // through a group change.
        form->lists.snapGroup = 3;
        form->lists.lastSnapGroup = 1;
        // True means only that the start is under way: the form returns in LinkWait and the rest
        // happens in the link polls.
        QVERIFY(form->startStopAcquireData(true, true));
        QCOMPARE(form->session()->step(), TDiagnosiForm::Step::LinkWait);
        // The worker takes the run state and the control unit answers.
        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_COMMUNICATE;
        KvomTestRig(*t).iStatus() = TKvomStatus::LINKED;
        KvomTestRig(*t).blListsChanged() = true;
        clock->advance(TDiagnosiForm::kLinkPollMs);
        QVERIFY(form->session()->waitingForLists());
        QVERIFY(!form->report.pending());
        QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?01")), 0);
        QVERIFY(!form->timerUpdateDati->isActive());
        // Five more polls with the applying flags still set must not end the wait.
        clock->advance(5 * TDiagnosiForm::kApplyPollMs);
        QVERIFY(form->session()->waitingForLists());
        // Applied: the start goes on.
        KvomTestRig(*t).blParamsApplying() = false;
        KvomTestRig(*t).blStatesApplying() = false;
        clock->advance(TDiagnosiForm::kApplyPollMs);
        QVERIFY(!form->session()->waitingForLists());
        QVERIFY(form->report.pending());
        QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?01")), 1);
        QVERIFY(!t->blListsChanged.load());
        QCOMPARE(form->session()->step(), TDiagnosiForm::Step::Idle);
        QVERIFY(form->timerUpdateDati->isActive());
        QVERIFY(form->timerGrabValues->isActive());
        QVERIFY(!boxTexts.contains(kApplyTimeout));
        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_IDLE;
        KvomTestRig(*t).blSystemLoaded() = false;
    }

    void droppedLinkComesBack()
    {
        form = startLinked();
        // One tick puts the value 1 from startLinked() on the page, so there is an old value to
        // check during and after the drop.
        clock->advance(form->refreshPeriod);
        const int before = form->report.rows().count;
        KvomTestRig(*t).iStatus() = TKvomStatus::POLLING;  // ')'
        clock->advance(form->refreshPeriod);
        QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?13")), 1);
        QVERIFY(form->report.rows().count > before);
        QVERIFY(!form->timerUpdateDati->isActive());
        QCOMPARE(form->session()->step(), TDiagnosiForm::Step::LinkWait);
        QVERIFY(form->session()->waitBox().data() && form->session()->waitBox().data()->isVisible());
        QVERIFY(form->raisedEvents().contains(QStringLiteral("onEcuComunicationDown")));
        // While the form waits for the link no row announces its return, and the last values stay
        // on the page.
        clock->advance(3000);
        QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?02")), 0);
        QCOMPARE(form->pages.prlistPS_AreaText->GetValue(0), QStringLiteral(" 1"));
        KvomTestRig(*t).iStatus() = TKvomStatus::LINKED;
        clock->advance(TDiagnosiForm::kLinkPollMs);
        QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?02")), 1);
        // The values from before the drop are gone until the next tick.
        QCOMPARE(form->pages.prlistPS_AreaText->GetValue(0), QString());
        QVERIFY(form->report.pending());
        QVERIFY(form->timerUpdateDati->isActive());
        QVERIFY(form->timerGrabValues->isActive());
        // The first reading is timed anew from the moment the link came back, not from the
        // original start.
        QCOMPARE(form->timerGrabValues->deadline(), clock->now() + TDiagnosiForm::kFirstReadingMs);
        QVERIFY(form->raisedEvents().endsWith(QStringLiteral("onEcuComunicationUp")));
    }

    void vehicleLinkLost()
    {
        form = startLinked();
        KvomTestRig(*t).iStatus() = TKvomStatus::LINK_ENDED;
        clock->advance(form->refreshPeriod);
        QVERIFY(boxTexts.contains(kTickLinkLost));
        QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?13")), 1);
        QVERIFY(!form->timerUpdateDati->isActive());
        // The end of the control-unit link is asked for (no worker serves it).
        QVERIFY(t->closeRequestPending());
    }

    void moduleLinkFails()
    {
        form = startLinked();
        KvomTestRig(*t).iErrorCode() = -11;
        clock->advance(form->refreshPeriod);
        QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?12")), 1);
        QVERIFY(form->raisedEvents().contains(QStringLiteral("onAdModuleComunicationError")));
        QVERIFY(!form->timerUpdateDati->isActive());
        KvomTestRig(*t).iErrorCode() = 0;
    }

    // A module that never applies renewed lists: the wait ends after 30 s
    // with the time-out box, and the tick runs on.
    void moduleThatNeverApplies()
    {
        form = startLinked();
        KvomTestRig(*t).blListsChanged() = true;
        clock->advance(form->refreshPeriod);
        QVERIFY(form->session()->waitingForLists());
        QVERIFY(!t->parametriCambiati());
        // Stops one poll short of the limit, where no box may have come yet; the next poll reaches
        // the limit and raises it.
        clock->advance(TDiagnosiForm::kApplyLimitMs - TDiagnosiForm::kApplyPollMs);
        QVERIFY(boxTexts.isEmpty());
        clock->advance(TDiagnosiForm::kApplyPollMs);
        QCOMPARE(boxTexts, QStringList{kApplyTimeout});
        QVERIFY(!form->session()->waitingForLists());
        QVERIFY(form->timerUpdateDati->isActive());
        // The flag is dropped on the time-out as well. If it stayed set, the next tick would start
        // the same wait again instead of showing the value 9.
        QVERIFY(!t->blListsChanged.load());
        setParameter(0, tickParameter(9.0f, 0));
        clock->advance(form->refreshPeriod);
        QCOMPARE(form->pages.prlistPS_AreaText->GetValue(0), QStringLiteral(" 9"));
    }

    void choiceAllowsListChangesOnEveryExit()
    {
        form = startLinked();
        // Left without confirming.
        selectAnswer = -1;
        // Leaving the box also answers 1; 0 is kept for a choice that cannot be offered, as in
        // choiceWithoutSession.
        QCOMPARE(form->showParametersStatesSelection(), 1);
        QVERIFY(t->blAbleModifyList.load());
        QVERIFY(form->timerUpdateDati->isActive());
        // Confirmed, the module never applies.
        selectAnswer = 0;
        QCOMPARE(form->showParametersStatesSelection(), 1);
        // The call returns while the module still has the lists to apply, and until that wait ends
        // list changes stay forbidden.
        QVERIFY(!t->blAbleModifyList.load());
        clock->advance(TDiagnosiForm::kApplyLimitMs);
        QCOMPARE(boxTexts, QStringList{kApplyTimeout});
        // The time-out must lift the ban too, otherwise no list could be changed for the rest of
        // the diagnosis.
        QVERIFY(t->blAbleModifyList.load());
        QVERIFY(form->timerUpdateDati->isActive());
        QVERIFY(form->blParStatiChosen);
    }

    void choiceWithoutSession()
    {
        form = newForm();
        // Only the system is marked as loaded; run state and link status are left alone, so the
        // choice is refused with one box.
        KvomTestRig(*t).blSystemLoaded() = true;
        QCOMPARE(form->showParametersStatesSelection(), 0);
        QCOMPARE(boxTexts.size(), 1);
        KvomTestRig(*t).blSystemLoaded() = false;
    }

private:
    // The form has no parent, so the caller owns it. Tests keep it in the member `form`, where
    // cleanup() deletes it.
    TDiagnosiForm* newForm()
    {
        return testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
    }

    // Does not touch nPar: startLinked() sets that to 1, so index 0 is the one the form reads.
    void setParameter(int index, const TparametriA& p)
    {
        QMutexLocker lock(&t->tableMutex());
        t->parametri[index] = p;
    }

    // The count decides which records are valid, so an empty list clears the errors although old
    // records stay in the table. The size is not checked against the table's.
    void setErrors(const QList<TerroriA>& errors)
    {
        QMutexLocker lock(&t->tableMutex());
        t->nErrors = int(errors.size());
        for (int i = 0; i < errors.size(); ++i)
            t->errori[i] = errors[i];
    }

    void setInfos(const QList<QPair<int, const char*>>& infos)
    {
        QMutexLocker lock(&t->tableMutex());
        t->nInfo = int(infos.size());
        for (int i = 0; i < infos.size(); ++i) {
            t->info[i] = TinfoA();
            t->info[i].code = infos[i].first;
            // At most the field's size less one byte is copied, so a longer text is cut and the
            // last byte keeps its value from the freshly reset record.
            std::strncpy(t->info[i].text, infos[i].second, sizeof t->info[i].text - 1);
            t->info[i].enabled = 1;
        }
    }

    // A form whose control unit answers, the tick running: what a link
    // start leaves behind.
    TDiagnosiForm* startLinked()
    {
        KvomTestRig(*t).blSystemLoaded() = true;
        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_COMMUNICATE;
        KvomTestRig(*t).iStatus() = TKvomStatus::LINKED;
        {
            // The tables are filled before the form is set up, because setupOutputParameters()
            // takes its lists from them. The single parameter, 1 without decimals, is the " 1"
            // that some tests find on the page.
            QMutexLocker lock(&t->tableMutex());
            t->nPar = 1;
            t->parametri[0] = tickParameter(1.0f, 0);
            t->nStati = 0;
            t->nErrors = 0;
            t->nInfo = 0;
        }
        TDiagnosiForm* f = newForm();
        f->runMode = 0;
        f->setupOutputParameters(true, false);
        // The worker would apply the enable lists at once.
        KvomTestRig(*t).blParamsApplying() = false;
        KvomTestRig(*t).blStatesApplying() = false;
        f->timerUpdateDati->setSingleShot(false);
        // The timer is started by hand because this helper skips startStopAcquireData(), and with
        // it the link wait and the timed first reading.
        f->timerUpdateDati->start(f->refreshPeriod);
        return f;
    }

    int beepCount() const { return int(QFileInfo(beepFile).size() / 8); }

    dialogtest::Environment env;
    QStringList boxTexts;
    // The entry chosen in a selection box; -1 stands for leaving it unconfirmed.
    int selectAnswer = 0;
    // Run instead of answering when the module's activation dialogue opens.
    std::function<void()> onActivation;
    QTemporaryDir beepFolder;
    QString beepFile;
    // Shared with TClock, which uses it as the current clock; the test keeps its own hold to
    // advance it.
    std::shared_ptr<TVirtualClock> clock;
    // Owned by the test. Code that deletes it early must also set it to null, or cleanup() would
    // delete it twice.
    TDiagnosiForm* form = nullptr;
};

// QTEST_MAIN supplies the application object that the widgets need. The class with its Q_OBJECT
// lives in this source file, so the generated moc code has to be included after it.
QTEST_MAIN(TestDiagnosisTick)
#include "tst_diagnosistick.moc"
