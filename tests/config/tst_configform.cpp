// The configuration form driven by keys: group texts and the group shown
// last, protection levels (wrong, case-blind right, levels kept, level 5,
// read-only rows), the passwords never on disk or in the log, the serial
// ports offered, the row colours on screen, and closing.

#include "config/tconfigform.h"
#include "config/tlistconfigitem.h"
#include "config/tmodifyparameter.h"
#include "core/ttranslator.h"
#include "tests/config/configfixture.h"
#include "tests/support/boxkeys.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/keypad.h"
#include "widgets/tlabel.h"
#include "widgets/tlineedit.h"

#include <QAbstractButton>

#include <QButtonGroup>
#include <QEventLoop>
#include <QListWidget>
#include <QPointer>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeWidget>

using configtest::Section;
using dialogtest::whenModal;

namespace {

// Texts of the messages logged during the current test. init() empties it, and protectionByKeys()
// searches it for "tre3" without regard to case, which finds both the stored "Tre3" and the typed
// "TRE3".
QStringList g_log;
// The handler that was in force before recordMessage(). It is kept so that messages can be passed
// on, and it is put back in cleanupTestCase().
QtMessageHandler g_previousHandler = nullptr;

// Records first and forwards afterwards, so a logged line reaches g_log and still comes out
// wherever the test's messages normally go.
void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_log << text;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

using Keys = QList<std::pair<QString, QString>>;

// Takes the section by value and returns the extended copy, so the result has to be assigned back
// or the item is lost. Its keys end in the item's number: an extra {"need_reboot", "true"} for n =
// 0 is written as need_reboot_0.
Section item(Section s, int n, const QString& type, const QString& key, const QString& value, const Keys& more = {})
{
    s.keys << std::pair<QString, QString>{QStringLiteral("tipo_config_%1").arg(n), type};
    s.keys << std::pair<QString, QString>{QStringLiteral("sezione_config_%1").arg(n), QStringLiteral("main")};
    // An item with an empty key, here the separator, gets no tag_config_ line.
    if (!key.isEmpty())
        s.keys << std::pair<QString, QString>{QStringLiteral("tag_config_%1").arg(n), key};
    s.keys << std::pair<QString, QString>{QStringLiteral("valore_default_config_%1").arg(n), value};
    // The key doubles as the description, so the rows can be read back as "limit=3" or
    // "name=bench".
    s.keys << std::pair<QString, QString>{QStringLiteral("testo_descrizione_config_ing_%1").arg(n), key};
    for (const auto& k : more)
        s.keys << std::pair<QString, QString>{k.first + QLatin1Char('_') + QString::number(n), k.second};
    return s;
}

// One model serves the whole class. "display" and "workshop" are open groups without tabs;
// "service" asks for level 3, has three tabs with levels of their own and keeps its values in a
// scrambled target. The tests rely on the order of groups and items, so adding one in the middle
// shifts the indexes they use.
QList<Section> model()
{
    // Only group 0 has an "ita" text. The others give "ing" alone, which makes the form fall back
    // to that language while "ita" is set.
    Section groups{"configurazioni",
                   {{"count", "3"},
                    {"tag_configurazione_0", "display"},
                    {"testo_descrizione_configurazione_ita_0", "Schermo"},
                    {"testo_descrizione_configurazione_ing_0", "Display"},
                    {"tag_configurazione_1", "workshop"},
                    {"testo_descrizione_configurazione_ing_1", "Workshop"},
                    {"tag_configurazione_2", "service"},
                    {"livello_protezione_configurazione_2", "3"},
                    {"testo_descrizione_configurazione_ing_2", "Service"}}};
    Section display{"display", {{"count_configs", "4"}, {"file_destinazione_config", "display.ini"}}};
    display = item(display, 0, "bool", "sound", "true");
    display = item(display, 1, "bool", "clock", "false");
    display = item(display, 2, "separator", "", "");
    // Level 100 marks a row that is shown but not editable; rowColours() expects its text in grey.
    display = item(display, 3, "text", "fixed", "v1", {{"livello_protezione_config", "100"}});
    Section workshop{"workshop", {{"count_configs", "2"}, {"file_destinazione_config", "workshop.ini"}}};
    // need_reboot on this item is what makes restartNeededEndsTheLoop() get its restart box after
    // the port is changed.
    workshop = item(workshop, 0, "serialport", "port", "/dev/ttyS0", {{"need_reboot", "true"}});
    workshop = item(workshop, 1, "text", "name", "bench");
    // The tab levels lie on both sides of the group's level 3: 2 is already covered, 4 needs
    // another password, and 5 has no password in init() and opens without one.
    Section service{"service",
                    {{"count_configs", "4"},
                     {"count_tabs", "3"},
                     {"file_destinazione_config", "service.ini"},
                     {"file_crypted", "true"},
                     {"tab_title_ing_0", "Basic"},
                     {"tab_livello_protezione_0", "2"},
                     {"tab_title_ing_1", "Factory"},
                     {"tab_livello_protezione_1", "4"},
                     {"tab_title_ing_2", "Open"},
                     {"tab_livello_protezione_2", "5"}}};
    // tag_title_config ties an item to a tab by number: items 0 and 1 show in tab 0, item 2 in tab
    // 1 and item 3 in tab 2.
    service = item(service, 0, "int", "limit", "3", {{"tag_title_config", "0"}, {"livello_protezione_config", "3"}});
    service = item(service, 1, "text", "locked", "ro", {{"tag_title_config", "0"}, {"livello_protezione_config", "100"}});
    service = item(service, 2, "text", "deep", "d", {{"tag_title_config", "1"}});
    service = item(service, 3, "text", "open", "o", {{"tag_title_config", "2"}});
    return {groups, display, workshop, service};
}

// The scrambled twin that init() produces from passwd.ini: same folder and base name, with the
// ending .zip.
constexpr const char* kPasswords = "plugins/config/passwd.zip";

} // namespace

// Each test gets a fresh folder and password file from init(), then start() writes the model there
// and shows the form. Prompts and boxes run their own event loop inside the call that opens them,
// so an answer is queued with whenModal() before the stroke or call that needs it; queued
// afterwards it would come too late. Results are read from the form's state, its rows and the
// files in the folder.
class TestConfigForm : public dialogtest::DialogTest
{
    Q_OBJECT
private:
    // Owned here and destroyed in cleanup(). formDestroyedWhileThePromptWaits() resets it earlier,
    // from inside a box, so code running after a box there must not use it.
    std::unique_ptr<TConfigForm> m_form;
    // Counts the calls of init() to give each test a folder name of its own: form1, form2 and so
    // on.
    int m_round = 0;

    // Returns null when the model can't be installed or the window doesn't become active, so
    // callers wrap it in QVERIFY. With no lastGroup the form opens on group 0.
    TConfigForm* start(const QString& lastGroup = QString())
    {
        if (!configtest::installModel(model()))
            return nullptr;
        m_form = std::make_unique<TConfigForm>(nullptr, QByteArray(configtest::kPluginDir));
        // Has to be set before runPlugin(), which chooses the group to show; the tests check
        // currentGroup() right after start().
        m_form->settings.lastActiveGroup = lastGroup;
        m_form->resize(320, 240);
        m_form->show();
        m_form->activateWindow();
        if (!QTest::qWaitForWindowActive(m_form.get()))
            return nullptr;
        m_form->runPlugin(0);
        return m_form.get();
    }

    // A key stroke as the keypad gives it: to the focused widget.
    // Focus comes back to the form once it is active again after a box.
    // Waiting for that runs the event loop, so it comes before any answer
    // to a box is queued.
    void ensureActive()
    {
        // A QVERIFY that fails in a helper leaves only the helper. The test is marked as failed
        // but its body runs on.
        if (!m_form->isActiveWindow()) {
            m_form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        }
    }

    void key(int k)
    {
        // After answerPrompt() this finds the form already active and doesn't wait, so the queued
        // answer isn't spent before the stroke is sent.
        ensureActive();
        // focusWidget() of a window names the child that holds its focus, or null when no child
        // has it yet; the stroke then goes to the form itself.
        QWidget* target = m_form->focusWidget() ? m_form->focusWidget() : m_form.get();
        QTest::keyClick(target, Qt::Key(k));
    }

    // Reads the cells' own texts, not what is painted, so a boolean gives "sound=true" in any
    // language.
    QStringList rowValues() const
    {
        QStringList out;
        for (int i = 0; i < m_form->itemList()->topLevelItemCount(); ++i)
            out << m_form->itemList()->topLevelItem(i)->text(0) + QLatin1Char('=')
                       + m_form->itemList()->topLevelItem(i)->text(1);
        return out;
    }

    // Answers the next password prompt with text (Return), checking that no
    // plain copy of the passwords is on disk meanwhile; the caption is kept.
    void answerPrompt(const QString& text, QString* caption = nullptr, bool* onDisk = nullptr,
                      QString* warning = nullptr)
    {
        ensureActive();
        // The action runs later, inside the box's event loop, so the text is captured by value.
        // The pointers must refer to variables that live until the box has been answered.
        whenModal([this, text, caption, onDisk, warning](QWidget* w) {
            auto* prompt = qobject_cast<TModifyParameter*>(w);
            if (!prompt)
                return;
            // Read while the prompt is open, since its labels can't be counted on after the
            // closing stroke.
            if (caption)
                *caption = prompt->getCaptionLabel()->text();
            // True if a plain file lies beside the scrambled passwords while the prompt is
            // waiting. The moment matters: a temporary copy removed when the prompt closes would
            // go unseen by a check made later.
            if (onDisk)
                *onDisk = QFileInfo::exists("plugins/config/tmppwd.dat")
                          || !configtest::filesEndingWith("plugins/config", ".dat").isEmpty()
                          || !configtest::filesEndingWith("plugins/config", ".ini").isEmpty();
            QTest::keyClicks(prompt->valueField(), text);
            // The refusal's box comes once the prompt has closed.
            if (warning)
                answerBox(warning);
            // A null text means cancel: nothing is typed and Esc is sent. An empty text that isn't
            // null would be confirmed with Return. The stroke comes last because it closes the
            // prompt, and the answer to a following box must be queued by then.
            dialogtest::keyTo(w, text.isNull() ? Qt::Key_Escape : Qt::Key_Return);
        });
    }

    // Answers the next message box with Return, keeping its caption.
    void answerBox(QString* caption)
    {
        // Another kind of modal window also gets Return but leaves the caption unset, so the
        // caller's comparison fails instead of the test hanging on it.
        whenModal([caption](QWidget* w) {
            if (auto* box = qobject_cast<TMessageBox*>(w))
                *caption = box->getCaptionLabel()->text();
            dialogtest::keyTo(w, Qt::Key_Return);
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(env.setUp(1));
        // Italian is the form's language here. The expected "Schermo" and the fallback to the
        // "ing" texts depend on it.
        subDirLanguage = QStringLiteral("ita");
        strSubDirFiles.clear();
        g_previousHandler = qInstallMessageHandler(recordMessage);
    }
    void init()
    {
        const QString dir = env.path(QStringLiteral("form%1").arg(++m_round));
        QDir().mkpath(dir);
        // The form and the checks use relative paths such as "plugins/config" and "service.zip",
        // so the current folder decides which files they see.
        QDir::setCurrent(dir);
        // Passwords exist for levels 2 to 4 only. They are in mixed case, so that both a wrong
        // entry ("tre") and a right one in other letters ("TRE3") can be tried.
        QVERIFY(configtest::installScrambled(QStringLiteral("plugins/config/passwd.ini"),
                                             {{"password_2", {{"value", "Due2"}}},
                                              {"password_3", {{"value", "Tre3"}}},
                                              {"password_4", {{"value", "Quattro4"}}}}));
        g_log.clear();
    }
    void cleanup()
    {
        // An answer still queued by a test that failed or expected no box would otherwise be given
        // to the next test's first box.
        dialogtest::dropPendingModalActions();
        m_form.reset();
    }
    // Puts the former handler back before the test object goes, so messages logged later no longer
    // come through recordMessage().
    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }

    void groupTextsAndLastGroup()
    {
        QVERIFY(start(QStringLiteral("workshop")));
        QCOMPARE(m_form->groupList()->count(), 3);
        QCOMPARE(m_form->groupList()->item(0)->text(), QStringLiteral("Schermo"));
        QCOMPARE(m_form->groupList()->item(1)->text(), QStringLiteral("Workshop")); // from "ing"
        QCOMPARE(m_form->currentGroup(), 1);
        QCOMPARE(rowValues(), QStringList({"port=/dev/ttyS0", "name=bench"}));
        // "workshop" has no count_tabs, so there is nothing for a tab bar to offer.
        QVERIFY(m_form->tabBar()->isHidden());
        QVERIFY(dialogtest::saveScreen(m_form.get(), QStringLiteral("config_form_workshop")));

        // A group that is gone: group 0.
        m_form.reset();
        QVERIFY(start(QStringLiteral("vanished")));
        QCOMPARE(m_form->currentGroup(), 0);
    }

    // Follows one login through the form: level 0, refused, level 3, a cancelled request for level
    // 4, then level 5. The steps build on each other, because the level reached in one decides
    // whether the next one asks.
    void protectionByKeys()
    {
        // Lives for the whole test; the check of fired near the end shows that no window was left
        // waiting without an answer.
        dialogtest::ModalWatchdog watchdog;
        QVERIFY(start());
        QVERIFY(m_form->focusWidget() == m_form->groupList());
        QCOMPARE(m_form->currentGroup(), 0);

        // Down twice: the level-3 group asks; a wrong entry is refused.
        key(Qt::Key_Down);
        QCOMPARE(m_form->currentGroup(), 1);
        QString caption;
        QString warning;
        // Starts as true so that the later check also fails if the prompt never appeared and
        // nothing was looked at.
        bool onDisk = true;
        // Two windows are expected from the one stroke: the prompt that takes "tre", then the
        // warning box whose caption ends up in warning.
        answerPrompt(QStringLiteral("tre"), &caption, &onDisk, &warning);
        key(Qt::Key_Down);
        QCOMPARE(caption, translated("Inserire Password livello %1").arg(3));
        QCOMPARE(warning, translated("Attenzione"));
        QVERIFY(!onDisk);
        QCOMPARE(m_form->currentGroup(), 1);
        // The list has already moved its highlight when the password is asked for. After a refusal
        // it must go back to row 1, or it would point at a group whose items aren't shown.
        QCOMPARE(m_form->groupList()->currentItem(), m_form->groupList()->item(1));
        QCOMPARE(m_form->loginLevel(), 0);

        // The same password in other letters passes; tab 0 (level 2) opens
        // without asking.
        answerPrompt(QStringLiteral("TRE3"));
        key(Qt::Key_Down);
        QCOMPARE(m_form->currentGroup(), 2);
        QCOMPARE(m_form->loginLevel(), 3);
        QCOMPARE(m_form->currentTab(), 0);
        // The items "deep" and "open" are missing because they belong to tabs 1 and 2.
        QCOMPARE(rowValues(), QStringList({"limit=3", "locked=ro"}));
        QVERIFY(dialogtest::saveScreen(m_form.get(), QStringLiteral("config_form_service")));

        // Level 4 asks: cancelled, the tab stays.
        caption.clear();
        answerPrompt(QString(), &caption);
        // The tab bar reports the change from within this call, so the prompt has opened and been
        // cancelled by the time it returns.
        m_form->tabBar()->setCurrentIndex(1);
        QCOMPARE(caption, translated("Inserire Password livello %1").arg(4));
        QCOMPARE(m_form->currentTab(), 0);
        // Both the form's tab and the bar's own index must be back at 0, or the highlighted tab
        // wouldn't match the rows.
        QCOMPARE(m_form->tabBar()->currentIndex(), 0);
        QCOMPARE(rowValues(), QStringList({"limit=3", "locked=ro"}));

        // Level 5 opens without a prompt and the level stays.
        m_form->tabBar()->setCurrentIndex(2);
        QCOMPARE(m_form->currentTab(), 2);
        QCOMPARE(rowValues(), QStringList({"open=o"}));
        // Opening a level-5 tab is not a login: the level remains 3 and doesn't rise to 5.
        QCOMPARE(m_form->loginLevel(), 3);

        // Into the list: the level-3 item edits freely, by keys.
        m_form->tabBar()->setCurrentIndex(0);
        key(Qt::Key_Return);
        QVERIFY(m_form->focusWidget() == m_form->itemList());
        whenModal([](QWidget* w) {
            auto* editor = qobject_cast<TModifyParameter*>(w);
            if (!editor)
                return;
            // Without the selection the 9 would be added to the old 3 instead of replacing it.
            editor->valueField()->selectAll();
            QTest::keyClicks(editor->valueField(), QStringLiteral("9"));
            dialogtest::keyTo(w, Qt::Key_Return);
        });
        key(Qt::Key_Return);
        QCOMPARE(rowValues().first(), QStringLiteral("limit=9"));
        // The group is marked file_crypted, so the value has to be in the twin service.zip, and
        // the next check makes sure no plain service.ini is left beside it.
        QCOMPARE(configtest::scrambledValueIn("service.zip", "main", "limit"), QStringLiteral("9"));
        QVERIFY(!QFileInfo::exists("service.ini"));

        // A level-100 row opens nothing.
        bool opened = false;
        // Queued only to notice a window that should not open. Esc would close it, so a failure
        // shows in opened and not as a hanging test.
        whenModal([&opened](QWidget* w) {
            opened = true;
            dialogtest::keyTo(w, Qt::Key_Escape);
        });
        m_form->configurationSelected(m_form->itemList()->topLevelItem(1), true);
        QVERIFY(!opened);
        // The action above was not used. Left in the queue, it would answer the next window that
        // opens.
        dialogtest::dropPendingModalActions();

        // Esc goes back to the group list.
        key(Qt::Key_Escape);
        QVERIFY(m_form->focusWidget() == m_form->groupList());
        QVERIFY(!watchdog.fired);

        // No password text was ever logged.
        for (const QString& line : std::as_const(g_log))
            QVERIFY2(!line.contains(QStringLiteral("tre3"), Qt::CaseInsensitive), qPrintable(line));
    }

    // The form destroyed while the password prompt or a row's editor waits
    // (Inizio, the end of the program) takes it along: nothing of the form
    // is touched after it and the editor is not deleted twice.
    void formDestroyedWhileThePromptWaits_data()
    {
        // The two rows cover two kinds of waiting window: the password prompt of a group and the
        // editor of an item.
        QTest::addColumn<bool>("row");
        QTest::newRow("group password") << false;
        QTest::newRow("row editor") << true;
    }
    void formDestroyedWhileThePromptWaits()
    {
        QFETCH(bool, row);
        QVERIFY(start());
        // Becomes null by itself when the form is deleted, so the end of the form can be checked
        // without touching it.
        const QPointer<TConfigForm> form = m_form.get();
        // The widget to strike is looked up beforehand, because the form may no longer exist once
        // the stroke has returned.
        QWidget* keys = m_form->groupList();
        // The second group asks for the password of level 3.
        key(Qt::Key_Down);
        if (row) {
            // The editor case first needs a login to the "service" group, then Return to move the
            // focus into its rows, where row 0 is current.
            answerPrompt(QStringLiteral("TRE3"));
            key(Qt::Key_Down);
            QCOMPARE(m_form->loginLevel(), 3);
            key(Qt::Key_Return);
            QVERIFY(m_form->focusWidget() == m_form->itemList());
            keys = m_form->itemList();
        }
        // Done before BoxKeys is set up, since waiting for the window runs the event loop.
        ensureActive();
        boxkeys::BoxKeys boxes;
        // Counted from 0, so the form is destroyed while the first window is waiting.
        boxes.destroyAt = 0;
        boxes.destroy = [this] { m_form.reset(); };
        // The form may be gone when the stroke's press returns.
        keypad::strike(row ? Qt::Key_Return : Qt::Key_Down, keys);
        QVERIFY(!form);
        QVERIFY(!boxes.waiting);
        // Exactly one window: the destroyed form must not go on to show the refusal box after its
        // prompt is gone.
        QCOMPARE(boxes.asked.size(), 1);
    }

    void missingPasswordsRefuse()
    {
        dialogtest::ModalWatchdog watchdog;
        // Checked, because the test would prove nothing if the file had not been there to remove.
        QVERIFY(QFile::remove(kPasswords));
        QVERIFY(start());
        QString warning;
        bool prompted = false;
        // Takes whichever window comes first and notes its kind. Asking for a password that can't
        // be compared would set prompted; the warning box is what is expected.
        whenModal([&warning, &prompted](QWidget* w) {
            prompted = qobject_cast<TModifyParameter*>(w) != nullptr;
            if (auto* box = qobject_cast<TMessageBox*>(w))
                warning = box->getCaptionLabel()->text();
            dialogtest::keyTo(w, Qt::Key_Return);
        });
        m_form->groupList()->setCurrentRow(2);
        m_form->lstbxElencoTipiConfigurazioni_selection(m_form->groupList()->currentItem(), false);
        QVERIFY(!prompted);
        QCOMPARE(warning, translated("Attenzione"));
        // The refused group isn't entered even though the list's row was set to 2 just before.
        QCOMPARE(m_form->currentGroup(), 0);
        QCOMPARE(m_form->loginLevel(), 0);
        QVERIFY(!watchdog.fired);
    }

    void serialPortsOffered()
    {
        dialogtest::ModalWatchdog watchdog;
        QVERIFY(start(QStringLiteral("workshop")));
        QStringList offered;
        whenModal([&offered](QWidget* w) {
            auto* editor = qobject_cast<TModifyParameter*>(w);
            if (!editor)
                return;
            // Goes through the choices by id, which relies on the ids running from 0 without a
            // gap.
            for (int id = 0; id < editor->choiceGroup()->buttons().size(); ++id)
                offered << editor->choiceGroup()->button(id)->text();
            dialogtest::saveScreen(w, QStringLiteral("config_form_serialport"));
            dialogtest::keyTo(w, Qt::Key_Escape);
        });
        m_form->configurationSelected(m_form->itemList()->topLevelItem(0), true);
        // The texts are joined into one brace list so that order and number are compared at once.
        // If no editor opened, the result is "{}" and the comparison fails.
        QCOMPARE(QLatin1Char('{') + offered.join(QLatin1Char(':')) + QLatin1Char('}'),
                 QStringLiteral("{/dev/ttyS0:/dev/ttyUSB0:/dev/ttyUSB1:/dev/ttyUSB2:/dev/ttySA1:/dev/ttySA2}"));
        QVERIFY(!watchdog.fired);
    }

    void rowColours()
    {
        QVERIFY(start(QStringLiteral("display")));
        QTreeWidget* list = m_form->itemList();
        QCOMPARE(list->topLevelItemCount(), 4);
        QCoreApplication::processEvents();
        // Colours are read from the painted picture and not from the item's data, so the row
        // delegate is tested as well.
        const QImage shot = list->viewport()->grab().toImage();
        shot.save(testsupport::screenshotPath(QStringLiteral("config_form_rows")));
        auto backgroundAt = [&](int row) {
            const QRect r = list->visualItemRect(list->topLevelItem(row));
            // Two pixels in from the right edge at half height, where the short texts of these
            // rows don't reach.
            return shot.pixelColor(r.right() - 2, r.center().y());
        };
        // Rows 0 and 2 would be light blue, 1 white; the separator is black.
        list->clearSelection();
        list->setCurrentItem(nullptr);
        QCOMPARE(backgroundAt(0), QColor(236, 252, 255));
        QCOMPARE(backgroundAt(1), QColor(Qt::white));
        QCOMPARE(backgroundAt(2), QColor(Qt::black));
        QCOMPARE(backgroundAt(3), QColor(Qt::white));
        // Text colours, by the darkest pixel of a cell (the small text is
        // smoothed into the background): "true" green, "false" red,
        // read-only grey.
        auto ink = [&](int row, int column) {
            // Cut to the picture, because reading a pixel outside it gives an invalid colour.
            const QRect r = list->visualRect(list->model()->index(row, column)).intersected(shot.rect());
            // White is the lightest start, so any drawn pixel replaces it; a cell without ink
            // comes back as white.
            QColor darkest = Qt::white;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (shot.pixelColor(x, y).lightness() < darkest.lightness())
                        darkest = shot.pixelColor(x, y);
            return darkest;
        };
        const QColor green = ink(0, 1);
        // The leading channel must be more than 25 above the other two. For example (100, 140,
        // 100) passes with 40 and (110, 130, 110) fails with 20, which leaves room for smoothing.
        QVERIFY2(green.green() - green.red() > 25 && green.green() - green.blue() > 25, qPrintable(green.name()));
        const QColor red = ink(1, 1);
        QVERIFY2(red.red() - red.green() > 25 && red.red() - red.blue() > 25, qPrintable(red.name()));
        const QColor grey = ink(3, 0);
        // Grey means channels less than 12 apart and a lightness above 80, so that black text
        // doesn't pass for it.
        QVERIFY2(qAbs(grey.red() - grey.green()) < 12 && qAbs(grey.green() - grey.blue()) < 12 && grey.lightness() > 80,
                 qPrintable(grey.name()));
        const QColor black = ink(0, 0);
        QVERIFY2(black.lightness() + 20 < grey.lightness(), qPrintable(black.name()));
    }

    // The two boolean values show in the words of the language; the cells
    // keep "true" and "false" for the editor and the settings file.
    void booleanValuesReadInTheLanguage()
    {
        QVERIFY(start(QStringLiteral("display")));
        QTreeWidget* list = m_form->itemList();
        const auto shown = [list](int row) {
            // The delegate needs the row's item as well as its text; shown() relies on each row
            // asked for being a TListConfigItem.
            const auto* item = dynamic_cast<const TListConfigItem*>(list->topLevelItem(row));
            return TConfigRowDelegate::shownText(item, TListConfigItem::ColValue, item->text(TListConfigItem::ColValue));
        };
        QCOMPARE(list->topLevelItem(0)->text(TListConfigItem::ColValue), QStringLiteral("true"));
        QCOMPARE(shown(0), QStringLiteral("vero"));
        QCOMPARE(shown(1), QStringLiteral("falso"));
        // A text value is shown as it is; only the boolean rows are put into words.
        QCOMPARE(shown(3), QStringLiteral("v1"));
        QTemporaryDir dir;
        const QString ts = dir.filePath(QStringLiteral("english.ts"));
        const QString qm = dir.filePath(QStringLiteral("english.qm"));
        QVERIFY(testsupport::writeFile(
            ts, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"en\">\n"
                "<context>\n<name>TTranslator</name>\n"
                "<message><source>vero</source><translation>true</translation></message>\n"
                "<message><source>falso</source><translation>false</translation></message>\n"
                "</context>\n</TS>\n"));
        // lrelease is an outside tool and may be absent. The Italian checks above have already run
        // by then.
        if (!testsupport::compileTranslation(ts, qm))
            QSKIP("lrelease is not installed");
        TTranslator::getInstance()->installTranslator(qm);
        // Read into a variable and compared only after the translator is closed. A comparison that
        // fails leaves the test at once, and English would then stay installed for the tests after
        // it.
        const QString english = shown(1);
        TTranslator::getInstance()->closeTranslator();
        QCOMPARE(english, QStringLiteral("false"));
    }

    void closeWithoutRestartWritesSettings()
    {
        QVERIFY(start(QStringLiteral("workshop")));
        QEventLoop loop;
        bool boxShown = false;
        // Only there to notice a box that should not come. It stays unused when the test passes,
        // and cleanup() drops it.
        whenModal([&boxShown](QWidget* w) {
            boxShown = true;
            dialogtest::keyTo(w, Qt::Key_Return);
        });
        QTimer::singleShot(0, &loop, [&]() {
            QVERIFY(m_form->endScreen(TEndReason::Back));
            // Reached once endScreen() has returned true; the 7 lets the check on exec() recognise
            // this exit.
            loop.exit(7);
        });
        QCOMPARE(loop.exec(), 7);
        QVERIFY(!boxShown);
        QCOMPARE(configtest::valueIn("config.ini", "Visualization", "lastActiveGroup"), QStringLiteral("workshop"));
    }

    // Last: ending the application's loops leaves them ended for the rest of
    // the program.
    void restartNeededEndsTheLoop()
    {
        dialogtest::ModalWatchdog watchdog;
        QVERIFY(start(QStringLiteral("workshop")));
        whenModal([](QWidget* w) {
            auto* editor = qobject_cast<TModifyParameter*>(w);
            // Button 1 is the second port offered, /dev/ttyUSB0, and so differs from the stored
            // /dev/ttyS0.
            if (editor && editor->choiceGroup()->button(1))
                editor->choiceGroup()->button(1)->click();
            dialogtest::keyTo(w, Qt::Key_Return);
        });
        m_form->configurationSelected(m_form->itemList()->topLevelItem(0), true);
        QCOMPARE(configtest::valueIn("workshop.ini", "main", "port"), QStringLiteral("/dev/ttyUSB0"));
        QVERIFY(m_form->needReboot());

        QString caption;
        QString text;
        QEventLoop loop;
        // Fires as soon as the loop below runs, so endScreen() finds a running loop that it can
        // end.
        QTimer::singleShot(0, &loop, [&]() {
            whenModal([&caption, &text](QWidget* w) {
                if (auto* box = qobject_cast<TMessageBox*>(w)) {
                    caption = box->getCaptionLabel()->text();
                    text = box->getTextLabel()->text();
                    dialogtest::saveScreen(w, QStringLiteral("config_form_restart"));
                }
                dialogtest::keyTo(w, Qt::Key_Return);
            });
            m_form->endScreen(TEndReason::Back);
        });
        // Only a failure waits for this.
        QTimer::singleShot(30000, &loop, [&]() { loop.exit(7); });
        // 0 comes from the form ending the loops after its box; 7 would come from the timer and
        // mean that it didn't.
        QCOMPARE(loop.exec(), 0);
        QCOMPARE(caption, translated("Attenzione"));
        // simplified() removes the line breaks of the box's layout, and the comparison stops
        // before the first accented letter.
        QVERIFY2(text.simplified().startsWith(QStringLiteral("Uno o pi")), qPrintable(text));
        QCOMPARE(configtest::valueIn("config.ini", "Visualization", "lastActiveGroup"), QStringLiteral("workshop"));
    }
};

// Qt Test runs the private slots in the order of their declaration, which keeps
// restartNeededEndsTheLoop() last.
QTEST_MAIN(TestConfigForm)
#include "tst_configform.moc"
