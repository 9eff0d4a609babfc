// Keys held over the boxes of the vehicle selection, on the demo
// installation with the module emulator: the AURELIA CIVETTA 1.2 8V, its
// system 1, whose one control unit has a usage note ("Attenzione": the
// engine to be warm) shown before the connector screen; Return on the
// connector screen shows the chosen system ("Sistema scelto") before the
// diagnosis starts, whose terms page comes first while the terms are not
// accepted. Return or Escape held over the note or the chosen system, its
// repeats as X and the keypad send them, all taken late or as they come:
// the box takes the key once and the rest of it goes nowhere else, not to
// the connector screen (Return there starts the diagnosis, Escape goes back
// to the lists), not to the terms page after the box, and never on to a
// second note or another connector screen.

#include "core/globals.h"
#include "link/leggikvom1.h"
#include "selection/tselfendra.h"
#include "shell/mainform.h"
#include "tests/support/demoroad.h"
#include "tests/support/demosession.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/keypad.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tconnector.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tmessagebox.h"

#include <QApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

class TestSelHeldKeys : public QObject
{
    Q_OBJECT

    std::unique_ptr<demoroad::DemoSession> m_session;
    frmMainForm* m_main = nullptr;

    // Boxes driven by the test, in turn; every box that opens is noted.
    QList<std::function<void(QWidget*)>> m_drivers;
    QStringList m_boxes;

    TSelFendraForm* selection() const { return m_main ? qobject_cast<TSelFendraForm*>(m_main->selFendraForm) : nullptr; }

    static QString describe(QWidget* box)
    {
        if (auto* message = qobject_cast<TMessageBox*>(box))
            return message->getCaptionLabel()->text() + QStringLiteral(": ")
                   + message->getTextLabel()->text().simplified();
        return QString::fromLatin1(box->metaObject()->className());
    }

    void press(int k, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            keypad::strike(k, m_main);
    }

    // Where the selection is, for a failure's message.
    QString where() const
    {
        TSelFendraForm* form = selection();
        QWidget* focus = form ? form->focusWidget() : nullptr;
        return form ? QStringLiteral("step %1, list shown %2, row %3, keyboard at %4")
                          .arg(form->iStep)
                          .arg(form->lstbxSelectBox->isVisible())
                          .arg(form->lstbxSelectBox->currentRow())
                          .arg(focus ? focus->objectName() + QLatin1Char(' ') + focus->metaObject()->className()
                                     : QStringLiteral("none"))
                    : QStringLiteral("no selection");
    }

    // Back to the systems list from the connector screen or the vehicle's
    // function menu, where a diagnosis not begun leaves the selection.
    void toSystems()
    {
        TSelFendraForm* form = selection();
        QTRY_VERIFY(!QApplication::activeModalWidget());
        if (form->iStep == 9)
            press(Qt::Key_Escape);
        if (form->focusWidget() == form->lstbxSelectBoxFunction) {
            while (form->lstbxSelectBoxFunction->currentRow() > 0)
                press(Qt::Key_Up);
            press(Qt::Key_Down, 3);
            QCOMPARE(form->lstbxSelectBoxFunction->currentItem()->text(), QStringLiteral("DIAGNOSI"));
            press(Qt::Key_Return);
        }
        QTRY_VERIFY2(onSystems(), qPrintable(where()));
    }

    // On the systems list of the CIVETTA 1.2 8V, system 1 current.
    bool onSystems() const
    {
        TSelFendraForm* form = selection();
        return form && form->isVisible() && form->lstbxSelectBox->isVisible() && form->iStep == 4
               && form->lstbxSelectBox->currentRow() == 0 && form->focusWidget() == form->lstbxSelectBox;
    }

private slots:
    void initTestCase()
    {
        m_session = std::make_unique<demoroad::DemoSession>(0.05);
        QVERIFY(!QTest::currentTestFailed());
        QGenericFormModal::setModalAnswerer([this](QGenericFormModal* box) -> TModalAnswer {
            m_boxes << describe(box);
            if (m_drivers.isEmpty())
                return {true, 1, 0};
            const std::function<void(QWidget*)> drive = m_drivers.takeFirst();
            QTimer::singleShot(0, box, [drive, box] { drive(box); });
            return {};
        });
        demoroad::openMainWindow(&m_session->main);
        m_main = m_session->main;
        QVERIFY(m_main);
        demoroad::walkToSelection(m_main);
        QVERIFY(selection());
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // AURELIA (the first maker), its CIVETTA 1.2, the 1.2 8V, the
        // "Diagnosi" entry of its menu: the systems.
        press(Qt::Key_Return, 3);
        QTRY_VERIFY(selection()->lstbxSelectBoxFunction->isVisible());
        press(Qt::Key_Down, 3);
        QCOMPARE(selection()->lstbxSelectBoxFunction->currentItem()->text(), QStringLiteral("DIAGNOSI"));
        press(Qt::Key_Return);
        QTRY_VERIFY(onSystems());
        QCOMPARE(selection()->lstbxSelectBox->currentItem()->text(), QStringLiteral("Iniezione"));
        QCOMPARE(m_boxes, QStringList());
    }

    // Each row retires the module thread of the one before: it ends by
    // itself, never ended by force (which, taking the wrong thread or a
    // thread waiting for a lock, could bring the whole program down).
    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("ended by force|did not stop in time|did not end")));
    }

    void cleanupTestCase()
    {
        dialogtest::dropPendingModalActions();
        m_session.reset();
    }

    // Return or Escape held over the note or the chosen system. The
    // note's box has two buttons (Escape closes it too); the chosen system's
    // one (it stays on Escape and a stroke of Return ends it once the key
    // is let go). The terms page after the chosen system is refused by a
    // stroke of Return once the whole key is taken, which brings the
    // systems back.
    void heldKeyOverSelectionBox_data()
    {
        QTest::addColumn<bool>("note");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("gap");
        const QList<QPair<keypad::Held, QByteArray>> kinds = keypad::heldWays();
        for (const bool note : {true, false}) {
            for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
                for (const auto& [how, name] : kinds) {
                    for (const int gap : {0, 40}) {
                        QTest::addRow("%s, %s, %s, %s", note ? "note" : "chosen system",
                                      key == Qt::Key_Return ? "Return" : "Escape", name.constData(),
                                      gap ? "as it comes" : "taken late")
                            << note << key << int(how) << gap;
                    }
                }
            }
        }
    }
    void heldKeyOverSelectionBox()
    {
        QFETCH(bool, note);
        QFETCH(int, key);
        QFETCH(int, how);
        QFETCH(int, gap);
        dialogtest::ModalWatchdog watchdog;
        TSelFendraForm* form = selection();
        QVERIFY(form);
        toSystems();
        if (QTest::currentTestFailed())
            return;
        QSignalSpy launched(form, &TSelFendraForm::launchDiagnosis);
        QSignalSpy roadTest(form, &TSelFendraForm::launchRoadTest);

        std::shared_ptr<int> left;
        QPointer<QWidget> held;
        bool heldBoxStruck = false;
        QPointer<QWidget> terms;
        bool termsClosedWhileHeld = false;
        bool termsStruck = false;
        // Closes what the key leaves open once the whole of it is taken.
        QTimer poller;
        QObject::connect(&poller, &QTimer::timeout, [&] {
            if (!left || *left > 0)
                return;
            if (held && held->isVisible() && !heldBoxStruck && QApplication::activeModalWidget() == held) {
                heldBoxStruck = true;
                keypad::strike(Qt::Key_Return);
            } else if (terms && terms->isVisible() && !termsStruck && QApplication::activeModalWidget() == terms) {
                termsStruck = true;
                keypad::strike(Qt::Key_Return);
            }
        });
        poller.start(10);
        // The whole key is queued on the box as it shows; the box's own
        // loop takes it, and what is left when the box goes comes to the
        // screen or the box after it.
        const auto holdOnBox = [&](QWidget* box) {
            held = box;
            left = keypad::queueHold(key, 8, nullptr, keypad::Held(how), gap);
        };
        m_drivers.clear();
        m_boxes.clear();
        if (note) {
            m_drivers << holdOnBox;
        } else {
            m_drivers << [](QWidget*) { keypad::strike(Qt::Key_Return); };
            m_drivers << holdOnBox;
            m_drivers << [&](QWidget* page) {
                terms = page;
                connect(qobject_cast<QDialog*>(page), &QDialog::finished, page,
                        [&] { termsClosedWhileHeld = !termsStruck; });
            };
        }

        // The engine type, then the control unit: its note first.
        press(Qt::Key_Return);
        QTRY_COMPARE(form->iStep, 5);
        press(Qt::Key_Return);
        if (note)
            QTRY_VERIFY_WITH_TIMEOUT(left && *left == 0, 20000);
        else {
            // On the connector screen: Return shows the chosen system.
            QTRY_VERIFY(form->connDC_ImageCar3d->isVisible() && !QApplication::activeModalWidget());
            QCOMPARE(launched.size(), 0);
            press(Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(left && *left == 0, 20000);
            QTRY_VERIFY_WITH_TIMEOUT(termsStruck && !QApplication::activeModalWidget(), 20000);
        }
        QTRY_VERIFY(!QApplication::activeModalWidget());
        poller.stop();
        QVERIFY(!watchdog.fired);
        QVERIFY(m_drivers.isEmpty());
        const QString noteText = QStringLiteral("Attenzione: Prima della diagnosi portare il motore a temperatura. "
                                                "La centralina risponde solo a quadro acceso.");
        // The box takes the key once: Return ends either, Escape the note.
        QCOMPARE(heldBoxStruck, !(key == Qt::Key_Return || note));
        QCOMPARE(roadTest.size(), 0);
        if (note) {
            // The connector screen, as the note left it.
            QCOMPARE(m_boxes, QStringList{noteText});
            QCOMPARE(launched.size(), 0);
            QCOMPARE(form->iStep, 9);
            QVERIFY(form->connDC_ImageCar3d->isVisible());
            QVERIFY(!m_main->diagnosiForm || !m_main->diagnosiForm->isVisible());
        } else {
            QCOMPARE(m_boxes, (QStringList{noteText, QStringLiteral("Diagnosi: Sistema scelto: Iniezione - numero 101"),
                                           QStringLiteral("Condizioni d'uso: ")}));
            QCOMPARE(launched.size(), 1);
            QVERIFY2(!termsClosedWhileHeld, "the rest of the key closed the terms page");
            // The terms refused: the systems again.
            QTRY_VERIFY(form->isVisible());
            QVERIFY(!m_main->diagnosiForm || !m_main->diagnosiForm->isVisible());
        }
        QVERIFY(m_drivers.isEmpty());
    }
};

QTEST_MAIN(TestSelHeldKeys)
#include "tst_selheldkeys.moc"
