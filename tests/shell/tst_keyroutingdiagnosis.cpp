// A box over the errors page of a diagnosis, closed by a key: the key ends
// with the box. Return reaching the errors page under it would start the
// erase of the stored errors. The demo installation with the module
// emulator, the diagnosis of system 101 entered, keys as the keypad gives
// them (each half to the widget that has the keyboard when it comes).

#include "core/globals.h"
#include "diagnosis/tdiagnosiform.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "diagnosis/tdiagnosispages.h"
#include "shell/mainform.h"
#include "shell/tourplayer.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/demoroad.h"
#include "tests/support/demosession.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/keypad.h"
#include "tests/support/platformkeypad.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tselectbox.h"
#include "widgets/tinputdata.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QtTest>

#include <functional>
#include <memory>

class TestKeyRoutingDiagnosis : public QObject
{
    Q_OBJECT

    std::unique_ptr<demoroad::DemoSession> m_session;

private slots:
    void cleanup()
    {
        dialogtest::dropPendingModalActions();
        m_session.reset();
    }

    // F11, "Info", Return (and the same by Enter): the version box closes
    // on the press; its release is not the errors page's.
    void infoBoxOverErrorsPage_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }
    void infoBoxOverErrorsPage()
    {
        QFETCH(int, key);
        m_session = std::make_unique<demoroad::DemoSession>(0.05);
        if (QTest::currentTestFailed())
            return;
        TDiagnosiForm* diagnosis = nullptr;
        demoroad::openDiagnosis(&m_session->main, &diagnosis);
        QVERIFY(diagnosis);
        frmMainForm* main = m_session->main;

        keypad::strike(Qt::Key_Right, main);
        QTRY_COMPARE(int(diagnosis->pages.currentPage), 2);
        TParameterList* errors = diagnosis->pages.prlistER_AreaErrori;
        QTRY_VERIFY(errors->Count() > 0);
        const int errorRows = errors->Count();

        // The menu and the version box are driven by keys; any other box is
        // noted and closed.
        QList<std::function<void(QWidget*)>> drivers;
        drivers << [](QWidget*) { keypad::strikes(QList<int>(5, Qt::Key_Down) << Qt::Key_Return); };
        QString shown;
        bool closedByKey = false;
        drivers << [&shown, &closedByKey, key](QWidget* w) {
            if (auto* box = qobject_cast<TMessageBox*>(w))
                shown = box->getCaptionLabel()->text();
            keypad::strike(key);
            closedByKey = !w->isVisible();
        };
        QStringList others;
        QGenericFormModal::setModalAnswerer([&](QGenericFormModal* box) -> TModalAnswer {
            if (drivers.isEmpty()) {
                auto* message = qobject_cast<TMessageBox*>(box);
                others << (message ? message->getCaptionLabel()->text() : QString::fromLatin1(box->metaObject()->className()));
                return {true, 0, 0};
            }
            const std::function<void(QWidget*)> drive = drivers.takeFirst();
            QTimer::singleShot(0, box, [drive, box] { drive(box); });
            return {};
        });
        dialogtest::ModalWatchdog watchdog;
        keypad::strike(Qt::Key_F11, main);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(!watchdog.fired);
        QVERIFY(drivers.isEmpty());
        QCOMPARE(shown, QStringLiteral("Versione software"));
        QVERIFY(closedByKey);
        QVERIFY2(others.isEmpty(), qPrintable(others.join(" | ")));
        QCOMPARE(int(diagnosis->pages.currentPage), 2);
        QCOMPARE(errors->Count(), errorRows);
    }

    // A key held down over a box on the errors page, its repeats as the
    // keypad and X send them, late: only its first press counts, and the repeats and
    // the release stay with the box. Return held over the version box
    // (closed on the press) reaching the page would start the erase;
    // Escape held over the function menu (closed at the release of a
    // repeat) reaching the form would leave the diagnosis.
    void heldKeyOverBox_data()
    {
        QTest::addColumn<QList<int>>("menuKeys");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("how");
        const QList<int> toInfo = QList<int>(5, Qt::Key_Down) << Qt::Key_Return;
        const QList<QPair<keypad::Held, QByteArray>> kinds = keypad::heldWays();
        for (const auto& [how, name] : kinds) {
            QTest::newRow("Return over the version box, " + name) << toInfo << int(Qt::Key_Return) << int(how);
            QTest::newRow("Escape over the function menu, " + name) << QList<int>() << int(Qt::Key_Escape) << int(how);
        }
    }
    void heldKeyOverBox()
    {
        QFETCH(QList<int>, menuKeys);
        QFETCH(int, key);
        QFETCH(int, how);
        m_session = std::make_unique<demoroad::DemoSession>(0.05);
        if (QTest::currentTestFailed())
            return;
        TDiagnosiForm* diagnosis = nullptr;
        demoroad::openDiagnosis(&m_session->main, &diagnosis);
        QVERIFY(diagnosis);
        frmMainForm* main = m_session->main;
        keypad::strike(Qt::Key_Right, main);
        QTRY_COMPARE(int(diagnosis->pages.currentPage), 2);
        TParameterList* errors = diagnosis->pages.prlistER_AreaErrori;
        QTRY_VERIFY(errors->Count() > 0);
        const int errorRows = errors->Count();

        QList<std::function<void(QWidget*)>> drivers;
        bool closedByKey = false;
        const auto holdKey = [&closedByKey, key, how](QWidget* w) {
            keypad::hold(key, 6, nullptr, keypad::Held(how));
            closedByKey = !w->isVisible();
        };
        if (!menuKeys.isEmpty())
            drivers << [menuKeys](QWidget*) { keypad::strikes(menuKeys); };
        drivers << holdKey;
        QStringList others;
        QGenericFormModal::setModalAnswerer([&](QGenericFormModal* box) -> TModalAnswer {
            if (drivers.isEmpty()) {
                auto* message = qobject_cast<TMessageBox*>(box);
                others << (message ? message->getCaptionLabel()->text() : QString::fromLatin1(box->metaObject()->className()));
                return {true, 0, 0};
            }
            const std::function<void(QWidget*)> drive = drivers.takeFirst();
            QTimer::singleShot(0, box, [drive, box] { drive(box); });
            return {};
        });
        const QPointer<TDiagnosiForm> form(diagnosis);
        dialogtest::ModalWatchdog watchdog;
        keypad::strike(Qt::Key_F11, main);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(!watchdog.fired);
        QVERIFY(drivers.isEmpty());
        QVERIFY(closedByKey);
        QVERIFY2(others.isEmpty(), qPrintable(others.join(" | ")));
        // A repeat that reached the form would have begun leaving it.
        QVERIFY(form && !form->blClosing && form->isVisible());
        QCOMPARE(int(diagnosis->pages.currentPage), 2);
        QCOMPARE(errors->Count(), errorRows);
    }

    // Return held on "Spegnere il quadro" while the diagnosis is left: the
    // box ends on the press, and the rest of the key, coming while the link
    // closes and the report is filed, answers none of the report's questions
    // (km, operator, plate) that come up meanwhile.
    void heldReturnOnSwitchOff_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("pairs press first") << int(keypad::Held::PairsPressFirst);
        QTest::newRow("X pairs") << int(keypad::Held::XPairs);
        QTest::newRow("X pairs, plain") << int(keypad::Held::XPairsPlain);
        QTest::newRow("presses (evdev)") << int(keypad::Held::Presses);
    }
    void heldReturnOnSwitchOff()
    {
        QFETCH(int, how);
        // The rest of the key comes spread over its time, on timers; those
        // past two seconds are coarse, so the key's release can come before
        // the last pair, whose release is then one without its press (as
        // when Qt drops a press): on a slow run the first question is up by
        // then, and the release must not answer it.
        m_session = std::make_unique<demoroad::DemoSession>(0.05);
        if (QTest::currentTestFailed())
            return;
        TDiagnosiForm* diagnosis = nullptr;
        demoroad::openDiagnosis(&m_session->main, &diagnosis);
        QVERIFY(diagnosis);
        frmMainForm* main = m_session->main;

        std::shared_ptr<int> left;
        QStringList boxes;
        QGenericFormModal::setModalAnswerer([&](QGenericFormModal* box) -> TModalAnswer {
            auto* message = qobject_cast<TMessageBox*>(box);
            const QString text = message ? message->getTextLabel()->text().simplified()
                                         : QString::fromLatin1(box->metaObject()->className());
            boxes << text;
            if (!left && text == QLatin1String("Spegnere il quadro")) {
                // Held well past the box, as a finger that stays on the key.
                QTimer::singleShot(0, box, [&left, how] {
                    left = keypad::queueHold(Qt::Key_Return, 60, nullptr, keypad::Held(how), 40);
                });
                return {};
            }
            return {true, 1, 0};
        });
        // The report's questions: each must still be up when the whole key
        // has come, and is then answered by a stroke of Return.
        QStringList asked;
        QStringList answeredByTheHold;
        QPointer<TInputData> prompt;
        QString promptText;
        bool heldWhileAsked = false;
        QTimer prompts;
        QObject::connect(&prompts, &QTimer::timeout, [&] {
            if (!prompt && !promptText.isEmpty()) {
                answeredByTheHold << promptText;
                promptText.clear();
            }
            auto* input = qobject_cast<TInputData*>(QApplication::activeModalWidget());
            if (input && input != prompt && input->isVisible()) {
                prompt = input;
                promptText = input->messageLabel()->text();
                asked << promptText;
                heldWhileAsked = heldWhileAsked || (left && *left > 0);
            }
            if (prompt && prompt->isVisible() && left && *left == 0) {
                promptText.clear();
                keypad::keyClick(prompt->field(), Qt::Key_Return);
            } else if (prompt && !prompt->isVisible() && !promptText.isEmpty()) {
                answeredByTheHold << promptText;
                promptText.clear();
            }
        });
        prompts.start(20);
        dialogtest::ModalWatchdog watchdog;
        keypad::strike(Qt::Key_Escape, main);
        QTRY_VERIFY_WITH_TIMEOUT(!main->diagnosiForm, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(left && *left == 0, 30000);
        prompts.stop();
        QVERIFY(!watchdog.fired);
        QCOMPARE(boxes.value(0), QStringLiteral("Spegnere il quadro"));
        QCOMPARE(boxes.count(QStringLiteral("Spegnere il quadro")), 1);
        QVERIFY2(answeredByTheHold.isEmpty(), qPrintable(answeredByTheHold.join(" | ")));
        QVERIFY2(!asked.isEmpty(), "no question of the report came");
        QCOMPARE(asked, QStringList({"Inserire il chilometraggio del veicolo", "Nome operatore:", "Targa Veicolo"}));
        // The leaving waits for the key's release, so the questions come
        // after it; only a plain release that the window system sent while
        // the key was still down lets them come while it is held.
        if (keypad::Held(how) == keypad::Held::XPairsPlain)
            QVERIFY2(heldWhileAsked, "the key was let go before the first question came");
    }

    // A diagnosis left by Escape with the module gone quiet: once the last
    // of the report's questions (the plate) is answered, the form is on its
    // way out. A key given at once goes nowhere in it, however long the
    // close takes, and the selection comes in front.
    void keyAfterTheLastQuestionOfALeftDiagnosis_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Down") << int(Qt::Key_Down);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void keyAfterTheLastQuestionOfALeftDiagnosis()
    {
        QFETCH(int, key);
        m_session = std::make_unique<demoroad::DemoSession>(0.05);
        if (QTest::currentTestFailed())
            return;
        TDiagnosiForm* diagnosis = nullptr;
        demoroad::openDiagnosis(&m_session->main, &diagnosis);
        QVERIFY(diagnosis);
        frmMainForm* main = m_session->main;
        const QPointer<TDiagnosiForm> form(diagnosis);

        QStringList boxes;
        QGenericFormModal::setModalAnswerer([&boxes](QGenericFormModal* box) -> TModalAnswer {
            auto* message = qobject_cast<TMessageBox*>(box);
            boxes << (message ? message->getTextLabel()->text().simplified()
                              : QString::fromLatin1(box->metaObject()->className()));
            return {true, 1, 0};
        });
        // Every key that comes to the form or a widget in it, once the
        // plate is answered, past the window's own key handling.
        struct KeysOfForm : QObject {
            QStringList got;
            void watch(QWidget* form)
            {
                form->installEventFilter(this);
                for (QWidget* w : form->findChildren<QWidget*>())
                    w->installEventFilter(this);
            }
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::KeyPress && watched->isWidgetType())
                    got << keypad::describe(static_cast<QWidget*>(watched));
                return false;
            }
        } keysOfForm;
        QStringList asked;
        QPointer<TInputData> prompt;
        bool keyGiven = false;
        QTimer prompts;
        QObject::connect(&prompts, &QTimer::timeout, [&] {
            auto* input = qobject_cast<TInputData*>(QApplication::activeModalWidget());
            if (!input || input == prompt || !input->isVisible())
                return;
            prompt = input;
            const QString text = input->messageLabel()->text();
            asked << text;
            keypad::keyClick(input->field(), Qt::Key_Return);
            if (text != QLatin1String("Targa Veicolo"))
                return;
            // Given as soon as the question has gone, as a finger does.
            QTimer::singleShot(0, qApp, [&keysOfForm, form] {
                if (form)
                    keysOfForm.watch(form);
            });
            for (int ms = 0; ms <= 90; ms += 30)
                QTimer::singleShot(ms, qApp, [&keyGiven, key, last = ms == 90] {
                    keypad::sendHalf(QEvent::KeyPress, key);
                    keypad::sendHalf(QEvent::KeyRelease, key);
                    keyGiven = last;
                });
        });
        // The module stops answering before the diagnosis is left: its
        // link takes the long way to close.
        m_session->sim.pauseNow(600000);
        prompts.start(20);
        dialogtest::ModalWatchdog watchdog;
        keypad::strike(Qt::Key_Escape, main);
        QTRY_VERIFY_WITH_TIMEOUT(keyGiven, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!main->diagnosiForm, 30000);
        prompts.stop();
        QVERIFY(!watchdog.fired);
        QCOMPARE(asked, QStringList({"Inserire il chilometraggio del veicolo", "Nome operatore:", "Targa Veicolo"}));
        QVERIFY2(keysOfForm.got.isEmpty(), qPrintable(keysOfForm.got.join(" | ")));
        QCOMPARE(boxes.count(QStringLiteral("Spegnere il quadro")), 1);
        if (key == Qt::Key_Escape) {
            // The selection comes the moment the plate is answered: Escapes
            // given after that are its own and may take it back a level or
            // more. A screen of the selection's road is in front.
            QTRY_VERIFY(main->keyForm() && main->keyForm()->isVisible());
            return;
        }
        QTRY_VERIFY(main->selFendraForm && main->selFendraForm->isVisible());
        QCOMPARE(main->keyForm(), main->selFendraForm);
    }

    // A diagnosis left by Escape: the moment the last of the report's
    // questions (the plate) is answered, the selection is in front, and
    // the emptied form is never painted. A key given right then, as the
    // window system gives it, is the selection's and never the ending
    // form's: F11 opens the function menu over the selection, not over the
    // form in its end.
    void keyAsTheLastQuestionGoesIsTheSelections_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("F11") << int(Qt::Key_F11);
        QTest::newRow("Down") << int(Qt::Key_Down);
    }
    void keyAsTheLastQuestionGoesIsTheSelections()
    {
        QFETCH(int, key);
        m_session = std::make_unique<demoroad::DemoSession>(0.05);
        if (QTest::currentTestFailed())
            return;
        TDiagnosiForm* diagnosis = nullptr;
        demoroad::openDiagnosis(&m_session->main, &diagnosis);
        QVERIFY(diagnosis);
        frmMainForm* main = m_session->main;
        const QPointer<TDiagnosiForm> form(diagnosis);
        const QPointer<QGenericForm> selection(main->selFendraForm);
        QVERIFY(selection);

        // The function menu is closed without a choice; it notes the form
        // in front as it opens.
        QList<QPointer<QGenericForm>> menusOver;
        QGenericFormModal::setModalAnswerer([main, &menusOver](QGenericFormModal* box) -> TModalAnswer {
            if (qobject_cast<TSystemSelectBox*>(box)) {
                menusOver << main->keyForm();
                return {true, -1, 0};
            }
            return {true, 1, 0};
        });
        // The key presses and the paints of a form and the widgets in it
        // (not its boxes, windows of their own).
        struct Watch : QObject {
            QList<int> keys;
            int paints = 0;
            void watch(QWidget* form)
            {
                form->installEventFilter(this);
                for (QWidget* w : form->findChildren<QWidget*>())
                    if (w->window() == form->window())
                        w->installEventFilter(this);
            }
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::KeyPress)
                    keys << static_cast<QKeyEvent*>(event)->key();
                else if (event->type() == QEvent::Paint)
                    ++paints;
                return false;
            }
        } ending, next;
        next.watch(selection);
        QStringList asked;
        QPointer<TInputData> prompt;
        bool keyGiven = false;
        QTimer prompts;
        QObject::connect(&prompts, &QTimer::timeout, [&] {
            auto* input = qobject_cast<TInputData*>(QApplication::activeModalWidget());
            if (!input || input == prompt || !input->isVisible())
                return;
            prompt = input;
            const QString text = input->messageLabel()->text();
            asked << text;
            const bool last = text == QLatin1String("Targa Veicolo");
            if (last)
                ending.watch(form);
            keypad::keyClick(input->field(), Qt::Key_Return);
            if (!last)
                return;
            // Given as soon as the question has gone, as a finger does.
            QTimer::singleShot(0, qApp, [&keyGiven, key] {
                platformkeypad::strike(key);
                keyGiven = true;
            });
        });
        prompts.start(20);
        dialogtest::ModalWatchdog watchdog;
        // A loaded machine may still be settling the window in front as the
        // test begins: the Escape is given again until the diagnosis takes
        // it, never once its end has begun.
        QTRY_VERIFY_WITH_TIMEOUT(main->keyForm() == form.data() && !QApplication::activeModalWidget(), 60000);
        for (int tries = 0; tries < 20 && form && form->endState() == TDiagnosiForm::EndState::Live; ++tries) {
            platformkeypad::strike(Qt::Key_Escape);
            if (QTest::qWaitFor([&] { return !form || form->endState() != TDiagnosiForm::EndState::Live; }, 3000))
                break;
        }
        QTRY_VERIFY_WITH_TIMEOUT(keyGiven, 300000);
        prompts.stop();
        QVERIFY(!watchdog.fired);
        QCOMPARE(asked, QStringList({"Inserire il chilometraggio del veicolo", "Nome operatore:", "Targa Veicolo"}));
        QTRY_VERIFY(!main->diagnosiForm && !form);
        QCOMPARE(ending.keys, QList<int>());
        QCOMPARE(ending.paints, 0);
        QVERIFY(next.keys.contains(key));
        QCOMPARE(menusOver, key == Qt::Key_F11 ? QList<QPointer<QGenericForm>>{selection}
                                               : QList<QPointer<QGenericForm>>());
        QCOMPARE(main->keyForm(), selection.data());
    }

    // Inside the main window, as for its boxes: a key the window system
    // queued before a form was shown (the program late) was aimed at the
    // screen before it and does nothing on the form, its release included.
    // Right on the diagnosis moves a page on; a press made after the form
    // came does.
    void pressMadeBeforeAFormShowedIsNotTheForms()
    {
        m_session = std::make_unique<demoroad::DemoSession>(0.05);
        if (QTest::currentTestFailed())
            return;
        TDiagnosiForm* diagnosis = nullptr;
        demoroad::openDiagnosis(&m_session->main, &diagnosis);
        QVERIFY(diagnosis);
        frmMainForm* main = m_session->main;
        const auto stroke = [main](quint64 stamp) {
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent event(type, Qt::Key_Right, Qt::NoModifier);
                event.setTimestamp(type == QEvent::KeyPress ? stamp : stamp + 1);
                QCoreApplication::sendEvent(keypad::target(main), &event);
            }
        };
        QStringList boxes;
        QGenericFormModal::setModalAnswerer([&boxes](QGenericFormModal* box) -> TModalAnswer {
            boxes << QString::fromLatin1(box->metaObject()->className());
            return {true, 0, 0};
        });
        // Made as it is taken: the form's.
        const int page = int(diagnosis->pages.currentPage);
        stroke(keypad::stampNow());
        QTRY_COMPARE(int(diagnosis->pages.currentPage), page + 1);
        // Made, then the form shown again (raised by showform), then taken.
        QTest::qWait(20);
        const quint64 early = keypad::stampNow();
        QTest::qWait(30);
        main->executeAction(QStringLiteral("showform(diagnosiform)"));
        QVERIFY(diagnosis->isVisible());
        stroke(early);
        QTest::qWait(100);
        QCOMPARE(int(diagnosis->pages.currentPage), page + 1);
        // The next stroke is the form's again.
        stroke(keypad::stampNow());
        QTRY_COMPARE(int(diagnosis->pages.currentPage), page + 2);
        QCOMPARE(boxes, QStringList());
    }

    // Escape held on the question after an activation ("L'operazione è
    // andata a buon fine?"): the question is answered once, and the rest of
    // the key, coming over the activations page, does not leave the
    // diagnosis ("Spegnere il quadro").
    void heldEscapeOnActivationQuestion_data()
    {
        heldReturnOnSwitchOff_data();
        // The pair whose release answers the question loses its press with
        // the box; the next pair's release comes to the page on its own.
        QTest::newRow("X pairs, plain, press lost with the box") << int(keypad::Held::XPairsPlainLost);
    }
    void heldEscapeOnActivationQuestion()
    {
        QFETCH(int, how);
        m_session = std::make_unique<demoroad::DemoSession>(0.05);
        if (QTest::currentTestFailed())
            return;
        TDiagnosiForm* diagnosis = nullptr;
        demoroad::openDiagnosis(&m_session->main, &diagnosis);
        QVERIFY(diagnosis);
        frmMainForm* main = m_session->main;
        keypad::strikes({Qt::Key_Right, Qt::Key_Right}, main);
        QTRY_COMPARE(int(diagnosis->pages.currentPage), 3);

        const QString question = QStringLiteral("L'operazione è andata a buon fine?");
        bool driven = false;
        bool cameUp = false;
        std::shared_ptr<int> left;
        QStringList boxes;
        QGenericFormModal::setModalAnswerer([&](QGenericFormModal* box) -> TModalAnswer {
            const QString name = QString::fromLatin1(box->metaObject()->className());
            if (!driven && name == QLatin1String("TActivationForm")) {
                driven = true;
                // The pump started (F3), then stopped by Escape: an
                // activation the module ran is asked about; one left at its
                // opening question is not.
                QTimer::singleShot(0, box, [&, box] {
                    cameUp = QTest::qWaitFor(
                        [box] { return box->isVisible() && TTourPlayer::screenShowsText(QStringLiteral("Premere")); },
                        30000);
                    if (cameUp)
                        keypad::strike(Qt::Key_F3);
                    cameUp = cameUp && QTest::qWaitFor(
                        [box] { return box->isVisible() && TTourPlayer::screenShowsText(QStringLiteral("Pompa attiva")); },
                        30000);
                    if (cameUp)
                        keypad::strike(Qt::Key_Escape);
                });
                return {};
            }
            auto* message = qobject_cast<TMessageBox*>(box);
            const QString text = message ? message->getTextLabel()->text().simplified() : name;
            boxes << text;
            if (!left && text == question) {
                QTimer::singleShot(0, box, [&left, how] {
                    left = keypad::queueHold(Qt::Key_Escape, 20, nullptr, keypad::Held(how), 40);
                });
                return {};
            }
            return {true, 0, 0};
        });
        dialogtest::ModalWatchdog watchdog;
        keypad::strike(Qt::Key_Return, main);
        QTRY_VERIFY_WITH_TIMEOUT(left && *left == 0, 60000);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // Whatever the rest of the key would start has had its time.
        QTest::qWait(300);
        QVERIFY(!watchdog.fired);
        QVERIFY(cameUp);
        QCOMPARE(boxes.join(" | "), question);
        QVERIFY(main->diagnosiForm && diagnosis->isVisible() && !diagnosis->blClosing);
        QCOMPARE(int(diagnosis->pages.currentPage), 3);
    }

    // The module dialogs of the activations page, opened by Return on their
    // row and closed by a key: the freeze frame closes on the press of
    // Return, whose release on the page would run the row again; Escape on
    // the fuel pump's dialog reaching the form would start leaving the
    // diagnosis ("Spegnere il quadro"). Boxes of the flow that follow are
    // answered as by Escape.
    void moduleDialogOverActivationsPage_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("ready");
        QTest::addColumn<QStringList>("follows");
        QTest::addColumn<bool>("held");
        QTest::newRow("freeze frame, Return") << 2 << "TFreezeForm" << int(Qt::Key_Return) << QString() << QStringList()
                                              << false;
        // Held: X's pairs, plain when the X server is short of time.
        QTest::newRow("freeze frame, Return held")
            << 2 << "TFreezeForm" << int(Qt::Key_Return) << QString() << QStringList() << true;
        // Its buttons once the module asks for the key that starts the pump:
        // left there, the pump never ran and nobody is asked how it went.
        QTest::newRow("activation, Escape")
            << 0 << "TActivationForm" << int(Qt::Key_Escape) << "Premere" << QStringList() << false;
        QTest::newRow("activation, Escape held")
            << 0 << "TActivationForm" << int(Qt::Key_Escape) << "Premere" << QStringList() << true;
    }

    // Return held on the fuel pump's dialog starts the pump once: the
    // dialog stays (the pump runs) until Escape stops it, and the question
    // of the activation comes once, after that.
    void heldReturnStartsThePumpOnce_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("X pairs") << int(keypad::Held::XPairs);
        QTest::newRow("X pairs, plain") << int(keypad::Held::XPairsPlain);
        QTest::newRow("presses (evdev)") << int(keypad::Held::Presses);
    }
    void heldReturnStartsThePumpOnce()
    {
        QFETCH(int, how);
        m_session = std::make_unique<demoroad::DemoSession>(0.05);
        if (QTest::currentTestFailed())
            return;
        TDiagnosiForm* diagnosis = nullptr;
        demoroad::openDiagnosis(&m_session->main, &diagnosis);
        QVERIFY(diagnosis);
        frmMainForm* main = m_session->main;
        keypad::strikes({Qt::Key_Right, Qt::Key_Right}, main);
        QTRY_COMPARE(int(diagnosis->pages.currentPage), 3);

        bool driven = false;
        bool cameUp = false;
        bool runningAfterHold = false;
        bool closed = false;
        QStringList others;
        QGenericFormModal::setModalAnswerer([&](QGenericFormModal* box) -> TModalAnswer {
            const QString name = QString::fromLatin1(box->metaObject()->className());
            if (!driven && name == QLatin1String("TActivationForm")) {
                driven = true;
                QTimer::singleShot(0, box, [&, box] {
                    cameUp = QTest::qWaitFor(
                        [box] { return box->isVisible() && TTourPlayer::screenShowsText(QStringLiteral("Premere")); },
                        30000);
                    if (!cameUp)
                        return;
                    const QPointer<QGenericFormModal> open(box);
                    keypad::hold(Qt::Key_Return, 8, nullptr, keypad::Held(how));
                    // Whatever a second confirmation would do has had its
                    // time; the pump runs on meanwhile.
                    QTest::qWait(300);
                    runningAfterHold = open && open->isVisible();
                    if (!runningAfterHold)
                        return;
                    keypad::strike(Qt::Key_Escape);
                    closed = QTest::qWaitFor([open] { return !open || !open->isVisible(); }, 30000);
                });
                return {};
            }
            auto* message = qobject_cast<TMessageBox*>(box);
            others << name + QLatin1Char(' ') + (message ? message->getTextLabel()->text().simplified() : QString());
            return {true, 0, 0};
        });
        dialogtest::ModalWatchdog watchdog;
        keypad::strike(Qt::Key_Return, main);
        QTRY_VERIFY(driven && !QApplication::activeModalWidget());
        QVERIFY(!watchdog.fired);
        QVERIFY(cameUp);
        QVERIFY2(runningAfterHold, qPrintable(others.join(" | ")));
        QVERIFY(closed);
        QCOMPARE(others.join(" | "), QStringLiteral("TMessageBox L'operazione è andata a buon fine?"));
        QVERIFY(main->diagnosiForm && diagnosis->isVisible());
    }
    void moduleDialogOverActivationsPage()
    {
        QFETCH(int, row);
        QFETCH(QString, dialog);
        QFETCH(int, key);
        QFETCH(QString, ready);
        QFETCH(QStringList, follows);
        QFETCH(bool, held);
        m_session = std::make_unique<demoroad::DemoSession>(0.05);
        if (QTest::currentTestFailed())
            return;
        TDiagnosiForm* diagnosis = nullptr;
        demoroad::openDiagnosis(&m_session->main, &diagnosis);
        QVERIFY(diagnosis);
        frmMainForm* main = m_session->main;
        keypad::strikes({Qt::Key_Right, Qt::Key_Right}, main);
        QTRY_COMPARE(int(diagnosis->pages.currentPage), 3);
        keypad::strikes(QList<int>(row, Qt::Key_Down), main);

        QString shown;
        bool cameUp = false;
        bool closedByKey = false;
        bool driven = false;
        QStringList others;
        QGenericFormModal::setModalAnswerer([&](QGenericFormModal* box) -> TModalAnswer {
            const QString name = QString::fromLatin1(box->metaObject()->className());
            if (!driven && name == dialog) {
                driven = true;
                QTimer::singleShot(0, box, [&, box, name] {
                    shown = name;
                    // Once the dialog is up and running; only a hang ends
                    // the wait, and then no key goes to a dialog not seen.
                    cameUp = QTest::qWaitFor(
                        [box, ready] { return box->isVisible() && (ready.isEmpty() || TTourPlayer::screenShowsText(ready)); },
                        30000);
                    if (!cameUp)
                        return;
                    if (held)
                        keypad::hold(key, 8, nullptr, keypad::Held::XPairsPlain);
                    else
                        keypad::strike(key);
                    // A module dialog may end its exchange first; only a
                    // hang ends the wait.
                    const QPointer<QGenericFormModal> open(box);
                    closedByKey = QTest::qWaitFor([open] { return !open || !open->isVisible(); }, 30000);
                });
                return {};
            }
            auto* message = qobject_cast<TMessageBox*>(box);
            others << name + QLatin1Char(' ')
                    + (message ? message->getTextLabel()->text().simplified() : QString());
            return {true, 0, 0};
        });
        dialogtest::ModalWatchdog watchdog;
        keypad::strike(Qt::Key_Return, main);
        QTRY_VERIFY(driven && !QApplication::activeModalWidget());
        QVERIFY(!watchdog.fired);
        QCOMPARE(shown, dialog);
        QVERIFY2(cameUp, "the dialog never showed what it is ready with");
        QVERIFY(closedByKey);
        QCOMPARE(others.join(" | "), follows.join(" | "));
        QVERIFY(main->diagnosiForm && diagnosis->isVisible());
        QCOMPARE(int(diagnosis->pages.currentPage), 3);
    }
};

QTEST_MAIN(TestKeyRoutingDiagnosis)
#include "tst_keyroutingdiagnosis.moc"
