// End to end on the demo installation: F11 and "Impostazioni" open the
// configuration form; the protected group refuses a wrong password with a
// box and opens with the right one; a value is edited into its target file;
// Esc twice closes the form through the main description, which writes
// config.ini. Screens under build/screens/demo-config-*.png.

#include "config/tconfigform.h"
#include "config/tmodifyparameter.h"
#include "core/globals.h"
#include "demo/packer/packer.h"
#include "shell/formregistry.h"
#include "shell/mainform.h"
#include "shell/tourplayer.h"
#include "tests/config/configfixture.h"
#include "tests/support/demoinstall.h"
#include "tests/support/demostart.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/keypad.h"
#include "tests/support/testsupport.h"
#include "widgets/tlabel.h"
#include "widgets/tlineedit.h"
#include "widgets/tmessagebox.h"

#include <QAbstractScrollArea>
#include <QListWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeWidget>

using dialogtest::whenModal;

class TestConfigDemo : public QObject
{
    Q_OBJECT

    testsupport::DemoInstallation m_install;
    frmMainForm* m_main = nullptr;
    bool m_started = false;

    TConfigForm* config() const { return qobject_cast<TConfigForm*>(m_main->configForm); }

    // A key as the keypad gives it: to the widget of the form that has the focus.
    // Focus comes back once the window is active again after a box; waiting
    // for that runs the event loop, so it comes before an answer is queued.
    void ensureActive()
    {
        if (!m_main->isActiveWindow()) {
            m_main->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_main));
        }
    }

    void answer(std::function<void(QWidget*)> fn)
    {
        ensureActive();
        whenModal(std::move(fn));
    }

    void key(Qt::Key k)
    {
        ensureActive();
        QWidget* target = config() && config()->focusWidget() ? config()->focusWidget() : m_main;
        keypad::keyClick(target, k);
    }

    // The shown widgets of the form that reach past the form or the screen.
    QStringList outside() const
    {
        QStringList out;
        const QRect screen(0, 0, 320, 240);
        const QRect form(config()->mapTo(m_main, QPoint(0, 0)), config()->size());
        for (QWidget* w : config()->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->width() == 0 || w->height() == 0)
                continue;
            // What a scrolled view shows of its contents is clipped by it.
            if (qobject_cast<QAbstractScrollArea*>(w->parentWidget()))
                continue;
            const QRect r(w->mapTo(m_main, QPoint(0, 0)), w->size());
            if (!screen.contains(r) || !form.contains(r))
                out << QStringLiteral("%1 %2,%3 %4x%5")
                           .arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                          : w->objectName())
                           .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        }
        return out;
    }

    void shot(const char* name)
    {
        QVERIFY(TTourPlayer::grabScreen(m_main).save(
            testsupport::screenshotPath(QStringLiteral("demo-config-%1").arg(QLatin1String(name)))));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_install.enter());
        // Only the start box is answered for the person; the others by keys.
        QGenericFormModal::setModalAnswerer([this](QGenericFormModal*) {
            return m_started ? TModalAnswer{} : TModalAnswer{true, 1, 100};
        });
        demostart::openPastStartBox(&m_main);
        m_started = true;
    }

    void cleanupTestCase()
    {
        dialogtest::dropPendingModalActions();
        delete m_main;
        m_main = nullptr;
        TFormRegistry::clear();
        QGenericFormModal::setModalAnswerer(TModalAnswerer());
        m_install.leave();
    }

    void settingsTour()
    {
        QVERIFY(m_main);
        dialogtest::ModalWatchdog watchdog;

        // F11, then the eighth entry, "Impostazioni".
        answer([](QWidget* w) {
            for (int i = 0; i < 7; ++i)
                keypad::keyClick(w, Qt::Key_Down);
            keypad::keyClick(w, Qt::Key_Return);
        });
        keypad::keyClick(m_main, Qt::Key_F11);
        QTRY_VERIFY(config() && config()->isVisible());
        QCOMPARE(config()->groupList()->count(), 6);
        QCOMPARE(config()->groupList()->item(0)->text(), QStringLiteral("Visualizzazione"));
        QCOMPARE(config()->groupList()->item(5)->text(), QStringLiteral("Veicoli"));
        shot("groups");

        // Down to "Codici" (scrambled target): only its twin is on disk.
        for (int i = 0; i < 3; ++i)
            key(Qt::Key_Down);
        QCOMPARE(config()->currentGroup(), 3);
        QVERIFY(QFileInfo::exists("plugins/config/riservato.zip"));
        QVERIFY(!QFileInfo::exists("plugins/config/riservato.ini"));
        QCOMPARE(config()->itemList()->topLevelItem(1)->text(1), QStringLiteral("****"));

        // Escape held on the prompt for "Assistenza", its repeats as a busy
        // X server sends them: the prompt is cancelled once; the editor
        // stays, on the group shown before.
        answer([](QWidget* w) {
            if (qobject_cast<TModifyParameter*>(w))
                keypad::hold(Qt::Key_Escape, 8, nullptr, keypad::Held::XPairsPlain);
        });
        key(Qt::Key_Down);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(config() && config()->isVisible());
        QCOMPARE(config()->currentGroup(), 3);
        QCOMPARE(config()->groupList()->currentRow(), 3);
        QVERIFY(config()->loginLevel() < 2);
        QCOMPARE(config()->itemList()->topLevelItem(1)->text(1), QStringLiteral("****"));

        // "Assistenza" asks for level 2: a wrong entry shows a box.
        QString warning;
        answer([&warning](QWidget* w) {
            auto* prompt = qobject_cast<TModifyParameter*>(w);
            if (!prompt)
                return;
            keypad::keyClicks(prompt->valueField(), QStringLiteral("sbagliata"));
            whenModal([&warning](QWidget* box) {
                if (auto* b = qobject_cast<TMessageBox*>(box))
                    warning = b->getCaptionLabel()->text();
                keypad::keyClick(box, Qt::Key_Return);
            });
            dialogtest::keyTo(w, Qt::Key_Return);
        });
        key(Qt::Key_Down);
        QCOMPARE(warning, QStringLiteral("Attenzione"));
        QCOMPARE(config()->currentGroup(), 3);

        // The right one, in capitals.
        answer([this](QWidget* w) {
            auto* prompt = qobject_cast<TModifyParameter*>(w);
            if (!prompt)
                return;
            keypad::keyClicks(prompt->valueField(), QStringLiteral("OFFICINA"));
            shot("password");
            dialogtest::keyTo(w, Qt::Key_Return);
        });
        key(Qt::Key_Down);
        QCOMPARE(config()->currentGroup(), 4);
        QCOMPARE(config()->loginLevel(), 2);
        shot("service");
        // It fits the screen, its three tabs included: as the description
        // places it, and in the main window's form area.
        QCOMPARE(config()->tabBar()->count(), 3);
        QCOMPARE(outside(), QStringList());
        const QRect placed = config()->geometry();
        config()->setGeometry(26, 8, 294, 232);
        QCOMPARE(outside(), QStringList());
        for (int t = 0; t < 3; ++t)
            QVERIFY(config()->tabBar()->rect().contains(config()->tabBar()->tabRect(t)));
        config()->setGeometry(placed);

        // Into the list and edit the first value.
        key(Qt::Key_Return);
        QCOMPARE(config()->focusWidget(), config()->itemList());
        answer([this](QWidget* w) {
            auto* editor = qobject_cast<TModifyParameter*>(w);
            if (!editor)
                return;
            editor->valueField()->selectAll();
            keypad::keyClicks(editor->valueField(), QStringLiteral("20000"));
            shot("edit");
            dialogtest::keyTo(w, Qt::Key_Return);
        });
        key(Qt::Key_Return);
        QCOMPARE(configtest::valueIn("plugins/config/assistenza.ini", "assistenza", "intervallo_km"),
                 QStringLiteral("20000"));

        // Esc to the groups, Esc to close: config.ini keeps the group.
        key(Qt::Key_Escape);
        QCOMPARE(config()->focusWidget(), config()->groupList());
        key(Qt::Key_Escape);
        QTRY_VERIFY(!m_main->configForm);
        QCOMPARE(configtest::valueIn("config.ini", "Visualization", "lastActiveGroup"), QStringLiteral("assistenza"));
        QVERIFY(!watchdog.fired);
    }
};

QTEST_MAIN(TestConfigDemo)
#include "tst_configdemo.moc"
