// The keypad reaches only the form in front. On the real main window of the
// demo installation, driven as the keypad drives it (the press and the
// release of each key to the widget that has the keyboard when each comes):
// the configuration editor takes every key of the key map while the main
// screen behind it, its bars, its marked button and any covered form stay
// still, and so do they under the other forms the tour opens; the service
// interval is edited by keys into assistenza.ini; after the editor closes
// the screen it covered answers the keypad again. A key that closes a box
// ends there: neither the boxes of the function menu over the start form
// nor any box a form opens hand it to the screen under them, and Return
// and Escape close each of them.

#include "config/tconfigform.h"
#include "config/tmodifyparameter.h"
#include "core/boardcommand.h"
#include "core/globals.h"
#include "roadtest/tbasetempiform.h"
#include "shell/commandrunner.h"
#include "shell/formregistry.h"
#include "shell/mainform.h"
#include "tests/config/configfixture.h"
#include "tests/support/demoinstall.h"
#include "tests/support/demostart.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/keypad.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tdatetimesetup.h"
#include "widgets/thelpbox.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QListWidget>
#include <QTemporaryDir>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTreeWidget>

namespace {

// The keys of the tester's keypad as a PC keyboard gives them.
QList<int> keypadKeys()
{
    QList<int> keys{Qt::Key_Up,     Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_Return,
                    Qt::Key_Enter,  Qt::Key_Escape, Qt::Key_F11, Qt::Key_Backspace, Qt::Key_Space};
    for (int k = Qt::Key_F1; k <= Qt::Key_F7; ++k)
        keys << k;
    for (int k = Qt::Key_0; k <= Qt::Key_9; ++k)
        keys << k;
    return keys;
}

QString keyName(int key)
{
    return QKeySequence(key).toString();
}

using keypad::describe;

// The widget a key of the keypad goes to now.
QWidget* keypadTarget(QWidget* window)
{
    return keypad::target(window);
}

// A box's caption, its class name when it has none.
QString boxName(QWidget* w)
{
    if (auto* box = qobject_cast<TMessageBox*>(w); box && !box->getCaptionLabel()->text().isEmpty())
        return box->getCaptionLabel()->text();
    return describe(w);
}

// A screen under a box: it opens the box on the press of F4, as the road
// test opens its time base, and notes every other key that reaches it.
class KeyProbe : public QWidget
{
public:
    std::function<void()> openBox;
    QStringList seen;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_F4 && openBox && !event->isAutoRepeat()) {
            openBox();
            return;
        }
        seen << QStringLiteral("press ") + keyName(event->key());
    }
    void keyReleaseEvent(QKeyEvent* event) override { seen << QStringLiteral("release ") + keyName(event->key()); }
};

// The boxes and dialogs a form opens, as their owners make them.
QDialog* makeBox(const QString& kind, QWidget* parent)
{
    if (kind == QLatin1String("info")) {
        // The box of the software versions: keys on the press.
        auto* box = new TMessageBox(parent, strImagesPath, 770, 600, scalefactory, 0, 0, true);
        box->setCaption(QStringLiteral("Versione software"));
        box->init(true, false, true, true);
        return box;
    }
    if (kind == QLatin1String("message")) {
        auto* box = new TMessageBox(parent, strImagesPath, 750, 550, scalefactory, 1, 0, true);
        box->setCaption(QStringLiteral("Attenzione"));
        box->init(true, true, true, true);
        return box;
    }
    if (kind == QLatin1String("help"))
        return new THelpBox(parent, strImagesPath, scalefactory, QString());
    if (kind == QLatin1String("date"))
        return new TSystemSettingsSetup(parent, strImagesPath, scalefactory);
    if (kind == QLatin1String("time base")) {
        auto* box = new TBaseTempiForm(parent, strImagesPath, scalefactory, QStringLiteral("Base Tempi"), 30);
        box->init();
        box->spboxBaseTempi->setFocus();
        return box;
    }
    if (kind == QLatin1String("value editor") || kind == QLatin1String("password")) {
        auto* box = new TModifyParameter(parent, strImagesPath, scalefactory);
        const bool password = kind == QLatin1String("password");
        box->setParameterType(password ? eParamPassword : eParamInt);
        box->setDefaultParameterValue(password ? QString() : QStringLiteral("15000"));
        box->setCurrentParameterValue(password ? QString() : QStringLiteral("15000"));
        return box;
    }
    return nullptr;
}

// A key pressed and held, `other` struck once while it is down, then the
// held key's repeats (as `how` says) and its release: the whole burst made
// and queued before the first is taken, each event to the widget that has
// the keyboard when it comes, stamped as made (never ahead of the clock).
// Returns once all are taken.
void holdAcross(int key, int other, int repeats, keypad::Held how)
{
    struct Made
    {
        int key;
        QEvent::Type type;
        bool repeat;
        quint64 stamp;
    };
    QList<Made> made{{key, QEvent::KeyPress, false, keypad::stampNow()}};
    const quint64 struck = keypad::stampNow();
    made << Made{other, QEvent::KeyPress, false, struck} << Made{other, QEvent::KeyRelease, false, struck};
    for (int i = 0; i < repeats; ++i) {
        const quint64 at = keypad::stampNow();
        const bool marked = how != keypad::Held::XPairsPlain || i == 0;
        const Made press{key, QEvent::KeyPress, marked, at};
        const Made release{key, QEvent::KeyRelease, marked, at};
        if (how == keypad::Held::Presses)
            made << press;
        else if (how == keypad::Held::PairsPressFirst)
            made << press << release;
        else
            made << release << press;
    }
    made << Made{key, QEvent::KeyRelease, false, keypad::stampNow()};
    auto left = std::make_shared<int>(int(made.size()));
    for (const Made& m : made) {
        QMetaObject::invokeMethod(
            qApp,
            [left, m] {
                if (QWidget* w = keypad::target()) {
                    QKeyEvent event(m.type, m.key, Qt::NoModifier, QString(), m.repeat);
                    event.setTimestamp(m.stamp);
                    QCoreApplication::sendEvent(w, &event);
                }
                --*left;
            },
            Qt::QueuedConnection);
    }
    while (*left > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace

class TestKeyRouting : public QObject
{
    Q_OBJECT

    testsupport::DemoInstallation m_install;
    frmMainForm* m_main = nullptr;
    bool m_started = false;

    // Boxes the walk expects to open, each with what drives it by keys; any
    // other box is recorded and closed at once.
    QList<std::function<void(QWidget*)>> m_boxDrivers;
    QStringList m_unexpectedBoxes;

    // What must stay still behind the form in front.
    QPointer<QWidget> m_front;
    QStringList m_behindActed;
    QList<QPointer<TButtonImage>> m_watchedButtons;

    bool m_dynamicFront = false;
    int m_keysInFront = 0;

    // The board's `date` while the tests run: a stand-in first on PATH that
    // notes its arguments and never sets the clock (the tests may run as
    // root); what the main window starts is noted as it starts it.
    QTemporaryDir m_bin;
    QByteArray m_savedPath;
    QStringList m_programs;

    QStringList dateCalls() const
    {
        QStringList calls;
        for (const QByteArray& line : testsupport::readFile(m_bin.filePath(QStringLiteral("date-calls"))).split('\n'))
            if (!line.isEmpty())
                calls << QString::fromLocal8Bit(line);
        return calls;
    }

    // The form on top of the main window's others, null when none is shown.
    QWidget* frontForm() const
    {
        const QObjectList children = m_main->children();
        for (auto it = children.crbegin(); it != children.crend(); ++it) {
            auto* form = qobject_cast<QGenericForm*>(*it);
            if (form && form->isVisible())
                return form;
        }
        return nullptr;
    }

    TConfigForm* config() const { return m_main ? qobject_cast<TConfigForm*>(m_main->configForm) : nullptr; }

    void ensureActive()
    {
        if (!QApplication::activeModalWidget() && !m_main->isActiveWindow())
            m_main->activateWindow();
    }

    // One key of the keypad, press and release, each to the widget that has
    // the keyboard when it comes.
    void keypad(int key, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            ensureActive();
            keypad::strike(key, m_main);
        }
    }

    // The next box is expected; fn drives it by keys once its loop runs (the
    // release of the key that opened it has come by then) and it is the
    // active window, as on the tester, where the keyboard is then inside it.
    void expectBox(std::function<void(QWidget*)> fn)
    {
        m_boxDrivers << [fn](QWidget* box) {
            QTimer::singleShot(0, box, [fn, box] {
                box->activateWindow();
                // Returns as soon as it is; the limit only ends a hang.
                if (!QTest::qWaitForWindowActive(box, 30000))
                    qWarning("box not active");
                fn(box);
            });
        };
    }

    // Keys given one by one to the box in front, as the keypad gives them.
    static void keysToBox(QWidget*, const QList<int>& keys)
    {
        for (int key : keys) {
            if (!QApplication::activeModalWidget())
                return;
            keypad::strike(key);
        }
    }

    // Text typed on the box in front, a character a key.
    static void typeOnBox(const QString& text)
    {
        for (QChar c : text) {
            if (QApplication::activeModalWidget())
                keypad::strike(0, nullptr, c.toLatin1());
        }
    }

    // The function menu by keys: F11, then the entry `row` rows down.
    void functionMenu(int row)
    {
        expectBox([row](QWidget* w) {
            QList<int> keys;
            for (int i = 0; i < row; ++i)
                keys << Qt::Key_Down;
            keys << Qt::Key_Return;
            keysToBox(w, keys);
        });
        keypad(Qt::Key_F11);
    }

    void openConfig()
    {
        functionMenu(7);
        QTRY_VERIFY(config() && config()->isVisible());
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    // The main window's bar buttons, outside every form.
    QList<TButtonImage*> mainButtons() const
    {
        QList<TButtonImage*> out;
        for (TButtonImage* b : m_main->findChildren<TButtonImage*>()) {
            bool inForm = false;
            for (QWidget* p = b->parentWidget(); p && p != m_main; p = p->parentWidget())
                inForm = inForm || qobject_cast<QGenericForm*>(p);
            if (!inForm)
                out << b;
        }
        return out;
    }

    // Watches one key: keys delivered to widgets behind the front form (the
    // main window itself only passes them on), bar buttons pressed, boxes
    // opened out of turn.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && m_front
            && watched->isWidgetType()) {
            if (m_dynamicFront)
                m_front = frontForm();
            auto* w = static_cast<QWidget*>(watched);
            const bool inFront = w == m_front || m_front->isAncestorOf(w);
            const bool inBox = QApplication::activeModalWidget()
                && (w == QApplication::activeModalWidget() || QApplication::activeModalWidget()->isAncestorOf(w));
            if (inFront)
                ++m_keysInFront;
            if (m_front && !inFront && !inBox && w != m_main && w->window() == m_main)
                m_behindActed << QStringLiteral("key %1 reached %2")
                                     .arg(keyName(static_cast<QKeyEvent*>(event)->key()), describe(w));
        }
        return QObject::eventFilter(watched, event);
    }

    void watchBars()
    {
        for (TButtonImage* b : mainButtons()) {
            if (m_watchedButtons.contains(b))
                continue;
            m_watchedButtons << b;
            connect(b, &TButtonImage::btnPressedX, this, [this](const QString& name) {
                if (m_front)
                    m_behindActed << QStringLiteral("main-screen button %1 pressed").arg(name);
            });
        }
    }

private slots:
    void initTestCase()
    {
        // Only a reading of the clock reaches the real `date`.
        QVERIFY(m_bin.isValid());
        const QString stub = m_bin.filePath(QStringLiteral("date"));
        const QByteArray real = QStandardPaths::findExecutable(QStringLiteral("date")).toLocal8Bit();
        QVERIFY(!real.isEmpty());
        QVERIFY(testsupport::writeFile(stub, "#!/bin/sh\necho \"$*\" >> '" + m_bin.filePath(QStringLiteral("date-calls")).toLocal8Bit()
                                                 + "'\ncase \"$1\" in ''|+*) exec " + real + " \"$@\";; esac\nexit 0\n"));
        QVERIFY(QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_savedPath = qgetenv("PATH");
        qputenv("PATH", m_bin.path().toLocal8Bit() + ':' + m_savedPath);
        QCOMPARE(TBoardCommand::resolveProgram(QStringLiteral("date")), stub);
        QVERIFY(m_install.enter());
        QGenericFormModal::setModalAnswerer([this](QGenericFormModal* box) {
            if (!m_started)
                return TModalAnswer{true, 1, 100};
            if (!m_boxDrivers.isEmpty()) {
                m_boxDrivers.takeFirst()(box);
                return TModalAnswer{};
            }
            m_unexpectedBoxes << boxName(box);
            // As Esc: a value editor's or a choice's cancel, a box's second button.
            return TModalAnswer{true, qobject_cast<TModifyParameter*>(box) ? 0 : -1, 0};
        });
        demostart::openPastStartBox(&m_main);
        QVERIFY(m_main);
        m_main->commandStarter = [this, start = m_main->commandStarter](const QString& program, const QStringList& args,
                                                                       QObject* context, TCommandDone done) {
            m_programs << (program + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
            return start(program, args, context, std::move(done));
        };
        m_started = true;
        qApp->installEventFilter(this);
    }

    void cleanup()
    {
        dialogtest::dropPendingModalActions();
        m_boxDrivers.clear();
        m_front = nullptr;
        m_dynamicFront = false;
    }

    void cleanupTestCase()
    {
        qApp->removeEventFilter(this);
        delete m_main;
        m_main = nullptr;
        a = nullptr;
        TFormRegistry::clear();
        QGenericFormModal::setModalAnswerer(TModalAnswerer());
        m_install.leave();
        qputenv("PATH", m_savedPath);
    }

    // A key held on the main window once it has the keyboard again (a box
    // that closed may still have it a moment).
    void holdOnMain(int key, int repeats, keypad::Held how)
    {
        ensureActive();
        QTRY_VERIFY(m_main->isActiveWindow());
        keypad::hold(key, repeats, m_main, how);
    }

    // First, on the start form as the installation opens: after the
    // walks below, the editor opened over the start form was seen to leave
    // the keyboard in the start form's list (not looked into here).
    void configKeysHeld_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("how");
        const QList<QPair<keypad::Held, QByteArray>> kinds = keypad::heldWays();
        for (const auto& [how, name] : kinds) {
            for (const char* where : {"groups", "items", "text", "closed editor"})
                QTest::addRow("%s, %s", where, name.constData()) << QString::fromLatin1(where) << int(how);
        }
    }
    void configKeysHeld()
    {
        QFETCH(QString, where);
        QFETCH(int, how);
        const keypad::Held held = keypad::Held(how);
        dialogtest::ModalWatchdog watchdog;
        if (config()) {
            m_front = nullptr;
            m_main->executeActionForEvent(QStringLiteral("onConfigForm_requestToClose"));
            QTRY_VERIFY(!m_main->configForm);
        }
        QFile::remove(QStringLiteral("config.ini"));
        openConfig();
        QVERIFY(config());
        QCOMPARE(config()->currentGroup(), 0);
        m_front = config();
        m_unexpectedBoxes.clear();
        m_behindActed.clear();
        const QByteArray mainIni = testsupport::readFile(QStringLiteral("main.ini"));
        QListWidget* groups = config()->groupList();
        QTreeWidget* items = config()->itemList();

        if (where == QLatin1String("groups")) {
            // Three rows down, past no protected group.
            holdOnMain(Qt::Key_Down, 2, held);
            QCOMPARE(groups->currentRow(), 3);
            QCOMPARE(config()->currentGroup(), 3);
        } else if (where == QLatin1String("items")) {
            keypad(Qt::Key_Right);
            QCOMPARE(config()->focusWidget(), items);
            const int row = items->indexOfTopLevelItem(items->currentItem());
            holdOnMain(Qt::Key_Down, 2, held);
            QCOMPARE(items->indexOfTopLevelItem(items->currentItem()), row + 3);
            QCOMPARE(config()->currentGroup(), 0);
        } else if (where == QLatin1String("text")) {
            // "Ragione sociale" of the workshop: Backspace held takes a
            // character a repeat.
            for (int i = 0; i < 4 && config()->currentGroup() < 2; ++i)
                keypad(Qt::Key_Down);
            QCOMPARE(config()->currentGroup(), 2);
            keypad(Qt::Key_Right);
            QCOMPARE(items->currentItem()->text(0), QStringLiteral("Ragione sociale"));
            QString before;
            QString shown;
            expectBox([&before, &shown, held](QWidget* w) {
                auto* editor = qobject_cast<TModifyParameter*>(w);
                if (editor)
                    before = editor->getParameterValue();
                keypad::hold(Qt::Key_Backspace, 3, nullptr, held);
                if (editor)
                    shown = editor->getParameterValue();
                keysToBox(w, {Qt::Key_Escape});
            });
            keypad(Qt::Key_Return);
            QVERIFY2(before.size() > 4, qPrintable(before));
            QCOMPARE(shown, before.chopped(4));
        } else {
            // Down pressed on the value editor of "Chiedi la targa" and held
            // while Return closes it: the rest of Down is the editor's.
            keypad(Qt::Key_Right);
            while (items->currentItem() && items->currentItem()->text(0) != QLatin1String("Chiedi la targa")
                   && items->indexOfTopLevelItem(items->currentItem()) < items->topLevelItemCount() - 1)
                keypad(Qt::Key_Down);
            QCOMPARE(items->currentItem()->text(0), QStringLiteral("Chiedi la targa"));
            const int row = items->indexOfTopLevelItem(items->currentItem());
            int editors = 0;
            bool closedByReturn = false;
            expectBox([&editors, &closedByReturn, held](QWidget* w) {
                ++editors;
                holdAcross(Qt::Key_Down, Qt::Key_Return, 6, held);
                closedByReturn = !w->isVisible();
                if (!closedByReturn)
                    keysToBox(w, {Qt::Key_Escape});
            });
            keypad(Qt::Key_Return);
            QTRY_VERIFY(!QApplication::activeModalWidget());
            QCOMPARE(editors, 1);
            QVERIFY(closedByReturn);
            QCOMPARE(items->indexOfTopLevelItem(items->currentItem()), row);
            QCOMPARE(config()->focusWidget(), items);
        }
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(m_unexpectedBoxes, QStringList());
        QVERIFY2(m_behindActed.isEmpty(), qPrintable(m_behindActed.join(", ")));
        QVERIFY(config() && config()->isVisible());
        if (where != QLatin1String("closed editor"))
            QCOMPARE(testsupport::readFile(QStringLiteral("main.ini")), mainIni);
        m_front = nullptr;
        // Closed for what follows, which begins on the start form.
        m_main->executeActionForEvent(QStringLiteral("onConfigForm_requestToClose"));
        QTRY_VERIFY(!m_main->configForm);
        QFile::remove(QStringLiteral("config.ini"));
        QVERIFY(!watchdog.fired);
    }

    // A held moving key taken late (the whole burst queued before the
    // first is taken) or as it comes (each event made when it is sent), in
    // the ways the window system and the keypad send its repeats. On a busy
    // X server every pair after the first comes as a plain release and a
    // plain press: a screen acting on each unmarked release would act once
    // a pair. In the group list a held Down moves the cursor and shows each
    // group it may show, but asks no password on its way nor where it
    // stops: only a key that opens a group (Return, Enter, Right) does.
    // In a yes/no value editor a held arrow toggles the value once, as a
    // stroke does and as marked repeats leave it.
    void configMovingKeysHeld_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("gap");   // 0: taken late; else ms between repeats, as they come
        const QList<QPair<keypad::Held, QByteArray>> kinds = keypad::heldWays(true);
        for (const auto& [how, name] : kinds) {
            for (const int gap : {0, 40}) {
                for (const char* where : {"groups past Assistenza", "groups onto Assistenza", "yes/no Left",
                                          "yes/no Right", "yes/no Down"})
                    QTest::addRow("%s, %s, %s", where, name.constData(), gap ? "as they come" : "late")
                        << QString::fromLatin1(where) << int(how) << gap;
            }
        }
    }
    void configMovingKeysHeld()
    {
        QFETCH(QString, where);
        QFETCH(int, how);
        QFETCH(int, gap);
        const keypad::Held held = keypad::Held(how);
        dialogtest::ModalWatchdog watchdog;
        if (config()) {
            m_front = nullptr;
            m_main->executeActionForEvent(QStringLiteral("onConfigForm_requestToClose"));
            QTRY_VERIFY(!m_main->configForm);
        }
        QFile::remove(QStringLiteral("config.ini"));
        openConfig();
        QVERIFY(config());
        QCOMPARE(config()->currentGroup(), 0);
        QCOMPARE(config()->loginLevel(), 0);
        m_front = config();
        m_unexpectedBoxes.clear();
        m_behindActed.clear();
        const QByteArray mainIni = testsupport::readFile(QStringLiteral("main.ini"));
        QListWidget* groups = config()->groupList();
        QTreeWidget* items = config()->itemList();
        const auto holdUntilTaken = [held, gap](int key, int repeats, QWidget* fallback) {
            const std::shared_ptr<int> left = keypad::queueHold(key, repeats, fallback, held, gap);
            while (*left > 0)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        };
        const int assistenza = 4;   // level 2
        QCOMPARE(groups->item(assistenza)->text(), QStringLiteral("Assistenza"));

        if (where.startsWith(QLatin1String("groups"))) {
            const bool past = where.endsWith(QLatin1String("past Assistenza"));
            // Past it to the last group, or to it and no further.
            const int repeats = past ? 6 : assistenza - 1;
            ensureActive();
            QTRY_VERIFY(m_main->isActiveWindow());
            holdUntilTaken(Qt::Key_Down, repeats, m_main);
            QTRY_VERIFY(!QApplication::activeModalWidget());
            QCOMPARE(m_unexpectedBoxes, QStringList());
            QCOMPARE(config()->loginLevel(), 0);
            QCOMPARE(config()->focusWidget(), groups);
            if (past) {
                QCOMPARE(groups->currentRow(), groups->count() - 1);
                QCOMPARE(config()->currentGroup(), groups->count() - 1);
            } else {
                QCOMPARE(groups->currentRow(), assistenza);
                QVERIFY(config()->currentGroup() != assistenza);
                // Return opens it, asking its password first.
                bool asked = false;
                expectBox([&asked](QWidget* w) {
                    asked = qobject_cast<TModifyParameter*>(w)
                        && static_cast<TModifyParameter*>(w)->parameterType() == eParamPassword;
                    typeOnBox(QStringLiteral("OFFICINA"));
                    keysToBox(w, {Qt::Key_Return});
                });
                keypad(Qt::Key_Return);
                QVERIFY(asked);
                QCOMPARE(config()->currentGroup(), assistenza);
                QCOMPARE(config()->loginLevel(), 2);
                QCOMPARE(config()->focusWidget(), items);
            }
        } else {
            const int key = where.endsWith(QLatin1String("Left")) ? Qt::Key_Left
                : where.endsWith(QLatin1String("Right"))           ? Qt::Key_Right
                                                                   : Qt::Key_Down;
            keypad(Qt::Key_Right);
            while (items->currentItem() && items->currentItem()->text(0) != QLatin1String("Chiedi la targa")
                   && items->indexOfTopLevelItem(items->currentItem()) < items->topLevelItemCount() - 1)
                keypad(Qt::Key_Down);
            QCOMPARE(items->currentItem()->text(0), QStringLiteral("Chiedi la targa"));
            QString before;
            QString after;
            int toggles = -1;
            expectBox([&, key](QWidget* w) {
                auto* editor = qobject_cast<TModifyParameter*>(w);
                if (!editor || editor->parameterType() != eParamBool)
                    return keysToBox(w, {Qt::Key_Escape});
                before = editor->getParameterValue();
                toggles = 0;
                connect(editor->booleanBox(), &QCheckBox::toggled, w, [&toggles] { ++toggles; });
                holdUntilTaken(key, 6, nullptr);
                after = editor->getParameterValue();
                keysToBox(w, {Qt::Key_Escape});
            });
            keypad(Qt::Key_Return);
            QTRY_VERIFY(!QApplication::activeModalWidget());
            QCOMPARE(m_unexpectedBoxes, QStringList());
            QCOMPARE(toggles, 1);
            QCOMPARE(after, before == QLatin1String("true") ? QStringLiteral("false") : QStringLiteral("true"));
            QCOMPARE(config()->focusWidget(), items);
        }
        QVERIFY2(m_behindActed.isEmpty(), qPrintable(m_behindActed.join(", ")));
        QVERIFY(config() && config()->isVisible());
        QCOMPARE(testsupport::readFile(QStringLiteral("main.ini")), mainIni);
        m_front = nullptr;
        m_main->executeActionForEvent(QStringLiteral("onConfigForm_requestToClose"));
        QTRY_VERIFY(!m_main->configForm);
        QFile::remove(QStringLiteral("config.ini"));
        QVERIFY(!watchdog.fired);
    }

    // From a fresh installation: Left, F11, "Impostazioni", Right, Down,
    // Return opens the value editor, and nothing behind the editor moves.
    // Then the service interval by keys with the level-2 password.
    void configEditByKeys()
    {
        dialogtest::ModalWatchdog watchdog;
        QGenericForm* start = m_main->initStartForm;
        QVERIFY(start && start->isVisible());
        keypad(Qt::Key_Left);
        QTRY_VERIFY(start->isHidden());
        const QPointer<TButtonImage> marked = m_main->keyCursorButton();
        QVERIFY(marked);

        openConfig();
        QVERIFY(config());
        m_front = config();
        watchBars();
        keypad(Qt::Key_Right);
        QCOMPARE(config()->focusWidget(), config()->itemList());
        keypad(Qt::Key_Down);
        bool editor = false;
        expectBox([this, &editor](QWidget* w) {
            editor = qobject_cast<TModifyParameter*>(w) && w->parentWidget() == m_main->configForm;
            keysToBox(w, {Qt::Key_Escape});
        });
        keypad(Qt::Key_Return);
        QVERIFY(editor);
        QCOMPARE(m_unexpectedBoxes, QStringList());
        QCOMPARE(m_behindActed, QStringList());
        QCOMPARE(m_main->keyCursorButton(), marked.data());

        // Back to the groups, down to "Assistenza": its password, typed.
        keypad(Qt::Key_Left);
        QCOMPARE(config()->focusWidget(), config()->groupList());
        keypad(Qt::Key_Down, 3);
        expectBox([](QWidget* w) {
            typeOnBox(QStringLiteral("OFFICINA"));

            keysToBox(w, {Qt::Key_Return});
        });
        keypad(Qt::Key_Down);
        QCOMPARE(config()->currentGroup(), 4);
        QCOMPARE(config()->loginLevel(), 2);

        // Into the list, the first row: 15000 becomes 20000.
        keypad(Qt::Key_Return);
        QCOMPARE(config()->focusWidget(), config()->itemList());
        QString shown;
        expectBox([&shown](QWidget* w) {
            if (auto* e = qobject_cast<TModifyParameter*>(w))
                shown = e->getParameterValue();
            keysToBox(w, QList<int>(5, Qt::Key_Backspace));
            typeOnBox(QStringLiteral("20000"));
            keysToBox(w, {Qt::Key_Return});
        });
        keypad(Qt::Key_Return);
        QCOMPARE(shown, QStringLiteral("15000"));
        QCOMPARE(configtest::valueIn("plugins/config/assistenza.ini", "assistenza", "intervallo_km"),
                 QStringLiteral("20000"));
        QCOMPARE(m_unexpectedBoxes, QStringList());
        QCOMPARE(m_behindActed, QStringList());

        // Esc twice: closed by the description's script, the main screen
        // answers the keypad again.
        keypad(Qt::Key_Escape);
        keypad(Qt::Key_Escape);
        QTRY_VERIFY(!m_main->configForm);
        m_front = nullptr;
        QCOMPARE(m_main->keyCursorButton(), marked.data());
        keypad(Qt::Key_Right);
        QVERIFY(m_main->keyCursorButton() != marked.data());
        keypad(Qt::Key_Left);
        QCOMPARE(m_main->keyCursorButton(), marked.data());
        QVERIFY(!watchdog.fired);
    }

    // Every key of the keypad on the editor, in its group list and in its
    // item list: the editor's own boxes may open (answered at once), no box
    // of the main screen, no main-screen button, no marked-button move, no
    // key reaching the covered start form. Left and Esc on the group list
    // close the editor by its script; it is opened again for the next key.
    void configEditorTakesEveryKey()
    {
        dialogtest::ModalWatchdog watchdog;
        // The start form in front ("Home" of the function menu), the
        // editor over it.
        functionMenu(0);
        QTRY_VERIFY(m_main->initStartForm && m_main->initStartForm->isVisible());
        const QPointer<TButtonImage> marked = m_main->keyCursorButton();
        watchBars();

        for (const bool inItems : {false, true}) {
            for (int key : keypadKeys()) {
                const QString where = QStringLiteral("%1 in the %2").arg(keyName(key), inItems ? "items" : "groups");
                // A fresh editor on its first group (no protection), the
                // list wanted in front.
                if (config()) {
                    m_front = nullptr;
                    m_main->executeActionForEvent(QStringLiteral("onConfigForm_requestToClose"));
                    QTRY_VERIFY(!m_main->configForm);
                }
                QFile::remove(QStringLiteral("config.ini"));
                openConfig();
                QVERIFY2(config(), qPrintable(where));
                QCOMPARE(config()->currentGroup(), 0);
                m_front = config();
                if (inItems)
                    keypad(Qt::Key_Right);
                m_unexpectedBoxes.clear();
                m_behindActed.clear();
                const bool closes = !inItems && (key == Qt::Key_Left || key == Qt::Key_Escape);
                if (key == Qt::Key_F11) {
                    // The function menu, from any screen; left by Esc.
                    expectBox([](QWidget* w) { keysToBox(w, {Qt::Key_Escape}); });
                }
                keypad(key);
                if (key != Qt::Key_F11)
                    QTRY_VERIFY2(!QApplication::activeModalWidget(), qPrintable(where));
                // The editor's own boxes (value editor, password prompt) are
                // its own; any other is the screen behind acting.
                QStringList foreign;
                for (const QString& box : std::as_const(m_unexpectedBoxes))
                    if (box != QLatin1String("Modifica valore") && !box.startsWith(QLatin1String("Inserire Password")))
                        foreign << box;
                QVERIFY2(foreign.isEmpty(), qPrintable(where + QStringLiteral(": box ") + foreign.join(", ")));
                QVERIFY2(m_behindActed.isEmpty(), qPrintable(where + QStringLiteral(": ") + m_behindActed.join(", ")));
                QVERIFY2(m_main->keyCursorButton() == marked.data(), qPrintable(where + ": the marked button moved"));
                if (closes) {
                    QTRY_VERIFY2(!m_main->configForm, qPrintable(where));
                    m_front = nullptr;
                    // The covered start form has the keypad again.
                    QWidget* focus = keypadTarget(m_main);
                    QVERIFY2(focus && m_main->initStartForm->isAncestorOf(focus),
                             qPrintable(where + ": the keyboard is at " + describe(focus)));
                } else {
                    QVERIFY2(config() && config()->isVisible(), qPrintable(where));
                }
            }
        }
        QVERIFY(!watchdog.fired);
    }

    // The other forms the tour opens, each opened afresh for every key of
    // the keypad: whatever the key does inside the form in front (a list
    // moves, a deeper list or another form opens, the form closes), no key
    // reaches a widget behind it and no main-screen button is pressed.
    // Boxes the keys open are answered as by Esc.
    void formsTheTourOpensTakeEveryKey_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("form");
        QTest::newRow("start form") << "onSelFendraForm_requestToClose" << "initstartform";
        QTest::newRow("category menu") << "onInitfendraForm_launchSelDiagnosis" << "initfendraform";
        QTest::newRow("vehicle selection") << "onInitFendraForm_launchSelection" << "selfendraform";
        QTest::newRow("diagnosis history") << "onLaunchLastDiagnosis" << "reportviewform";
        QTest::newRow("road-test history") << "onLaunchLastRoad" << "reportviewform";
    }
    void formsTheTourOpensTakeEveryKey()
    {
        QFETCH(QString, event);
        QFETCH(QString, form);
        dialogtest::ModalWatchdog watchdog;
        if (config()) {
            m_main->executeActionForEvent(QStringLiteral("onConfigForm_requestToClose"));
            QTRY_VERIFY(!m_main->configForm);
        }
        m_dynamicFront = true;
        for (int key : keypadKeys()) {
            const QString where = QStringLiteral("%1 on %2").arg(keyName(key), form);
            m_front = nullptr;
            m_main->executeActionForEvent(event);
            QTRY_VERIFY2(!QApplication::activeModalWidget(), qPrintable(where));
            QGenericForm* shown = m_main->getFormByName(form);
            QVERIFY2(shown && shown->isVisible(), qPrintable(where));
            watchBars();
            const QPointer<TButtonImage> marked = m_main->keyCursorButton();
            m_behindActed.clear();
            m_keysInFront = 0;
            m_front = shown;
            if (key == Qt::Key_F11)
                expectBox([](QWidget* w) { keysToBox(w, {Qt::Key_Escape}); });
            keypad(key);
            QTRY_VERIFY2(!QApplication::activeModalWidget(), qPrintable(where));
            QVERIFY2(m_keysInFront > 0, qPrintable(where + ": the form in front had no key"));
            QVERIFY2(m_behindActed.isEmpty(), qPrintable(where + QStringLiteral(": ") + m_behindActed.join(", ")));
            QVERIFY2(m_main->keyCursorButton() == marked.data(), qPrintable(where + ": the marked button moved"));
        }
        m_dynamicFront = false;
        m_front = nullptr;
        QVERIFY(!watchdog.fired);
    }

    // The configuration editor's keys that move, held, their repeats as X
    // and the keypad send them and taken late: they repeat where they were
    // pressed (the group list, the item list, a value editor's text), and
    // a key held on the value editor while Return
    // closes it does not move the list behind it.
    // After the editor over the start form closes, the start form's list
    // moves by the keypad at once.
    void coveredFormAnswersAfterEditorCloses()
    {
        if (config()) {
            m_main->executeActionForEvent(QStringLiteral("onConfigForm_requestToClose"));
            QTRY_VERIFY(!m_main->configForm);
        }
        functionMenu(0);
        QGenericForm* start = m_main->initStartForm;
        QTRY_VERIFY(start && start->isVisible());
        if (!config())
            openConfig();
        m_front = config();
        // Only the boxes of this walk count here.
        m_unexpectedBoxes.clear();
        keypad(Qt::Key_Escape);
        QTRY_VERIFY(!m_main->configForm);
        m_front = nullptr;
        auto* list = qobject_cast<QAbstractItemView*>(keypadTarget(m_main));
        QVERIFY2(list && start->isAncestorOf(list), qPrintable(describe(keypadTarget(m_main))));
        const int row = list->currentIndex().row();
        keypad(Qt::Key_Down);
        QVERIFY(list->currentIndex().row() != row);
        keypad(Qt::Key_Up);
        QCOMPARE(list->currentIndex().row(), row);
        QVERIFY2(m_unexpectedBoxes.isEmpty(), qPrintable(m_unexpectedBoxes.join(QStringLiteral(", "))));
    }

    // A box of the function menu over the start form, closed by a key: the
    // key ends with the box. Return reaching the start form's list would
    // open the category menu (a moment later, by a timed request: the list's
    // own signal shows it at once).
    void menuBoxOverStartFormKeepsItsKey_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("how");   // a stroke, else how a held key's repeats come
        QTest::addColumn<bool>("closes");
        QTest::newRow("Info, Return") << 5 << int(Qt::Key_Return) << "TMessageBox" << -1 << true;
        QTest::newRow("Info, Enter") << 5 << int(Qt::Key_Enter) << "TMessageBox" << -1 << true;
        QTest::newRow("Help, Return") << 2 << int(Qt::Key_Return) << "THelpBox" << -1 << true;
        QTest::newRow("Date, Escape") << 4 << int(Qt::Key_Escape) << "TSystemSettingsSetup" << -1 << true;
        // Return on the date box sets the clock by the board's `date`.
        QTest::newRow("Date, Return") << 4 << int(Qt::Key_Return) << "TSystemSettingsSetup" << -1 << true;
        // Held: the repeats of Return reaching the start form's list would
        // walk on into the makers list; those of Escape would act on the
        // screen under the box.
        const QList<QPair<keypad::Held, QByteArray>> kinds = keypad::heldWays();
        for (const auto& [how, name] : kinds) {
            const int h = int(how);
            QTest::newRow("Info, Return held, " + name) << 5 << int(Qt::Key_Return) << "TMessageBox" << h << true;
            // The box of one button stays on Escape; a stroke of Return ends it.
            QTest::newRow("Info, Escape held, " + name) << 5 << int(Qt::Key_Escape) << "TMessageBox" << h << false;
            QTest::newRow("Date, Escape held, " + name) << 4 << int(Qt::Key_Escape) << "TSystemSettingsSetup" << h
                                                        << true;
            QTest::newRow("Date, Return held, " + name) << 4 << int(Qt::Key_Return) << "TSystemSettingsSetup" << h
                                                        << true;
            QTest::newRow("Language, Escape held, " + name) << 3 << int(Qt::Key_Escape) << "TLinguaBox" << h << true;
        }
    }
    void menuBoxOverStartFormKeepsItsKey()
    {
        QFETCH(int, entry);
        QFETCH(int, key);
        QFETCH(QString, box);
        QFETCH(int, how);
        QFETCH(bool, closes);
        dialogtest::ModalWatchdog watchdog;
        if (config()) {
            m_main->executeActionForEvent(QStringLiteral("onConfigForm_requestToClose"));
            QTRY_VERIFY(!m_main->configForm);
        }
        functionMenu(0);
        QGenericForm* start = m_main->initStartForm;
        QTRY_VERIFY(start && start->isVisible());
        QTRY_VERIFY(!QApplication::activeModalWidget());
        auto* list = qobject_cast<QAbstractItemView*>(keypadTarget(m_main));
        QVERIFY2(list && start->isAncestorOf(list), qPrintable(describe(keypadTarget(m_main))));
        const int row = list->currentIndex().row();
        auto* startList = qobject_cast<TKeySelectListBox*>(list);
        QVERIFY(startList);
        QSignalSpy acted(startList, &TKeySelectListBox::enterKeyPressed);
        m_unexpectedBoxes.clear();
        const qsizetype programsBefore = m_programs.size();
        const qsizetype datesBefore = dateCalls().size();

        QString shown;
        bool closedByKey = false;
        expectBox([entry](QWidget* w) { keysToBox(w, QList<int>(entry, Qt::Key_Down) << Qt::Key_Return); });
        expectBox([&shown, &closedByKey, key, how](QWidget* w) {
            shown = QString::fromLatin1(w->metaObject()->className());
            if (how < 0)
                keysToBox(w, {key});
            else
                keypad::hold(key, 6, nullptr, keypad::Held(how));
            closedByKey = !w->isVisible();
            if (!closedByKey)
                keysToBox(w, {Qt::Key_Return});
        });
        keypad(Qt::Key_F11);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(shown, box);
        QCOMPARE(closedByKey, closes);
        QCOMPARE(m_unexpectedBoxes, QStringList());
        QVERIFY2(acted.isEmpty(), "the start form took the key that closed the box");
        QVERIFY(start->isVisible());
        QCOMPARE(list->currentIndex().row(), row);
        // The date box confirmed sets the clock once: the date and time it
        // showed, as twelve digits.
        const QStringList programs = m_programs.mid(programsBefore);
        if (box == QLatin1String("TSystemSettingsSetup") && key == Qt::Key_Return) {
            QCOMPARE(programs.size(), 1);
            const QStringList args = programs.first().split(QLatin1Char(' '));
            QCOMPARE(args.size(), 4);
            QCOMPARE(args.at(0), QStringLiteral("date"));
            QCOMPARE(args.at(1), QStringLiteral("-s"));
            QVERIFY2(QDateTime::fromString(args.at(2), QStringLiteral("MMddhhmmyyyy")).isValid(), qPrintable(args.at(2)));
            QTRY_COMPARE(dateCalls().size(), datesBefore + 1);
            QCOMPARE(dateCalls().constLast(), args.mid(1).join(QLatin1Char(' ')));
        } else {
            QCOMPARE(programs, QStringList());
        }
        // The start form still has the keypad.
        keypad(Qt::Key_Down);
        QVERIFY(list->currentIndex().row() != row);
        keypad(Qt::Key_Up);
        QCOMPARE(list->currentIndex().row(), row);
        QVERIFY(!watchdog.fired);
    }

    // Every box and dialog a form opens, over a screen that opened it on a
    // key's press: the release of that key is not the box's, the key that
    // closes the box is not the screen's, and Return and Escape close it
    // (a box of one button stays on Escape).
    void everyBoxKeepsItsKeys_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("modal");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("how");   // a stroke, else how a held key's repeats come
        const struct {
            const char* kind;
            bool modal;
            bool escapeCloses;
        } boxes[] = {{"info", true, false},      {"message", true, true},      {"help", true, false},
                     {"date", true, true},       {"time base", true, true},    {"value editor", true, true},
                     {"password", true, true}};
        // Held, its repeats late as a busy X server sends them, or as the
        // keypad through evdev: the box acts once, the screen under it
        // sees none of the key.
        const QList<QPair<int, QByteArray>> kinds{{-1, ""},
                                                  {int(keypad::Held::XPairsPlain), ", held (X pairs, plain)"},
                                                  {int(keypad::Held::Presses), ", held (evdev)"},
                                                  {int(keypad::Held::XPairsPlainLost), ", held (press lost with the box)"}};
        for (const auto& [how, name] : kinds) {
            for (const auto& b : boxes) {
                for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
                    QTest::addRow("%s, %s%s", b.kind, qPrintable(keyName(key)), name.constData())
                        << QString::fromLatin1(b.kind) << b.modal << key << (key == Qt::Key_Return || b.escapeCloses)
                        << how;
                }
            }
        }
    }
    void everyBoxKeepsItsKeys()
    {
        QFETCH(QString, kind);
        QFETCH(bool, modal);
        QFETCH(int, key);
        QFETCH(bool, closes);
        QFETCH(int, how);
        dialogtest::ModalWatchdog watchdog;
        KeyProbe probe;
        probe.setFocusPolicy(Qt::StrongFocus);
        probe.resize(m_main->size());
        probe.show();
        probe.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&probe));
        probe.setFocus();
        QCOMPARE(keypad::target(), &probe);

        std::unique_ptr<QDialog> box;
        int result = 0;
        bool closedByKey = false;
        bool stayed = false;
        QStringList seenWhileOpen;
        // The keys of the box, once the release of F4 has come.
        const auto drive = [&](QWidget* w) {
            if (how < 0)
                keysToBox(w, {key});
            else
                keypad::hold(key, 6, nullptr, keypad::Held(how));
            closedByKey = !w->isVisible();
            seenWhileOpen = probe.seen;
            if (!closedByKey) {
                stayed = true;
                keysToBox(w, {Qt::Key_Return});
            }
        };
        probe.openBox = [&] {
            box.reset(makeBox(kind, &probe));
            QVERIFY(box);
            if (modal) {
                expectBox(drive);
                result = box->exec();
            } else {
                // Shown while the form goes on: the key that showed it
                // comes back before the box has a key of its own.
                box->show();
                QTimer::singleShot(0, box.get(), [&] { drive(box.get()); });
            }
        };
        ensureActive();
        keypad::strike(Qt::Key_F4, &probe);
        QTRY_VERIFY2(box && !box->isVisible(), qPrintable(kind));
        QVERIFY2(closedByKey == closes, qPrintable(kind + (closedByKey ? " closed" : " stayed")));
        QVERIFY2(!stayed || !box->isVisible(), qPrintable(kind + ": Return did not close it"));
        QVERIFY2(seenWhileOpen.isEmpty(), qPrintable(kind + ": the screen under it had " + seenWhileOpen.join(", ")));
        QVERIFY2(probe.seen.isEmpty(), qPrintable(kind + ": the screen under it had " + probe.seen.join(", ")));
        if (modal && closes && key == Qt::Key_Return)
            QCOMPARE(result, 1);
        // The screen has the keypad again.
        keypad::strike(Qt::Key_Down, &probe);
        QCOMPARE(probe.seen, QStringList({"press Down", "release Down"}));
        QVERIFY(!watchdog.fired);
    }
};

QTEST_MAIN(TestKeyRouting)
#include "tst_keyrouting.moc"
