// Configuration model and target files: the brace lists, seeding, the rows
// of a tab (positions, masks, nested sections, section lists), storing an
// edit, scrambled targets on every path, and damaged or missing input.

#include "config/tconfigform.h"
#include "config/tconfigtarget.h"
#include "config/tlistconfigitem.h"
#include "config/tmodifyparameter.h"
#include "tests/config/configfixture.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/filesizelimit.h"
#include "widgets/tlineedit.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"

#include <QListWidget>
#include <QRegularExpression>
#include <QTreeWidget>

using configtest::Section;
using dialogtest::whenModal;
using testsupport::FileSizeLimit;

namespace {

// Builds the section that lists the groups: a count, and for each a tag naming its section. No
// protection level is given, so these tests meet no password prompt.
Section groups(const QStringList& sections)
{
    Section s{QStringLiteral("configurazioni"), {{"count", QString::number(sections.size())}}};
    for (int g = 0; g < sections.size(); ++g) {
        s.keys << std::pair<QString, QString>{QStringLiteral("tag_configurazione_%1").arg(g), sections[g]};
        s.keys << std::pair<QString, QString>{QStringLiteral("testo_descrizione_configurazione_ing_%1").arg(g),
                                              QStringLiteral("Group %1").arg(g)};
    }
    return s;
}

// One item: type, target section, key, default, and more keys as given.
void addItem(Section& s, int n, const QString& type, const QString& key, const QString& defaultValue,
             const QList<std::pair<QString, QString>>& more = {})
{
    s.keys << std::pair<QString, QString>{QStringLiteral("tipo_config_%1").arg(n), type};
    // A null key leaves out both the target section and the tag, as separators and nested sections
    // need. An empty but not null key would still be written.
    if (!key.isNull()) {
        s.keys << std::pair<QString, QString>{QStringLiteral("sezione_config_%1").arg(n), QStringLiteral("main")};
        s.keys << std::pair<QString, QString>{QStringLiteral("tag_config_%1").arg(n), key};
    }
    // Null and empty differ here too: null writes no default at all, while "" writes an empty one.
    if (!defaultValue.isNull())
        s.keys << std::pair<QString, QString>{QStringLiteral("valore_default_config_%1").arg(n), defaultValue};
    // The text depends only on the item's number, so items of different sections can share a
    // description such as "Item 0"; rowAt() tells them apart by position.
    s.keys << std::pair<QString, QString>{QStringLiteral("testo_descrizione_config_ing_%1").arg(n),
                                          QStringLiteral("Item %1").arg(n)};
    for (const auto& k : more)
        s.keys << std::pair<QString, QString>{k.first + QLatin1Char('_') + QString::number(n), k.second};
}

} // namespace

// A test describes its model with groups() and addItem(), and run() installs it in a fresh folder
// and lets the form read it. Running the form also fills the target files with defaults, so many
// checks look at the files right after run(). The form is not shown here: edit() opens a row's
// editor by a direct call and answers it through whenModal(), and rows() gives the list back as
// text.
class TestConfigModel : public dialogtest::DialogTest
{
    Q_OBJECT
private:
    // Replaced by each run() and destroyed in cleanup(), so a test may run several models in turn.
    std::unique_ptr<TConfigForm> m_form;
    QString m_work;

    // A fresh working folder per test, as the installation's root.
    void freshFolder()
    {
        // Static, so the number goes on rising over all tests and data rows and no folder is used
        // twice.
        static int round = 0;
        m_work = env.path(QStringLiteral("run%1").arg(++round));
        QDir().mkpath(m_work);
        // Targets in the models are relative names such as "work.ini"; they end up in this folder.
        QDir::setCurrent(m_work);
    }

    // Null is returned only if the model couldn't be written. Files placed in the folder before
    // the call are what the form finds as already stored values.
    TConfigForm* run(const QList<Section>& model, const QString& lastGroup = QString())
    {
        if (!configtest::installModel(model))
            return nullptr;
        m_form = std::make_unique<TConfigForm>(nullptr, QByteArray(configtest::kPluginDir));
        m_form->settings.lastActiveGroup = lastGroup;
        m_form->runPlugin(0);
        return m_form.get();
    }

    // One text per row in the form description=value@position, for example "Item 0=diesel@000".
    // Column 4 holds the position as text, padded to at least three digits.
    QStringList rows() const
    {
        QStringList out;
        QTreeWidget* list = m_form->itemList();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* r = list->topLevelItem(i);
            out << r->text(0) + QLatin1Char('=') + r->text(1) + QLatin1Char('@') + r->text(4);
        }
        return out;
    }

    // Gives the first match only, so it suits models whose descriptions don't repeat. Null for no
    // match, which edit() turns into -1.
    QTreeWidgetItem* rowOf(const QString& description) const
    {
        QTreeWidget* list = m_form->itemList();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == description)
                return list->topLevelItem(i);
        return nullptr;
    }

    QTreeWidgetItem* rowAt(const QString& sortKey) const
    {
        QTreeWidget* list = m_form->itemList();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(4) == sortKey)
                return list->topLevelItem(i);
        return nullptr;
    }

    // Edits a row as the keys would, typing text into the editor.
    int edit(const QString& description, const QString& text) { return edit(rowOf(description), text); }
    // Returns 1 once the editor has opened and been confirmed, and -1 if there is no such row or
    // no editor came. The 1 says nothing about the value reaching the disk; tests read the file
    // for that.
    int edit(QTreeWidgetItem* row, const QString& text)
    {
        if (!row)
            return -1;
        int answer = -1;
        // Must be queued before configurationSelected(), which doesn't return until the editor is
        // closed.
        whenModal([text, &answer](QWidget* w) {
            auto* editor = qobject_cast<TModifyParameter*>(w);
            if (!editor)
                return;
            editor->valueField()->setText(text);
            dialogtest::keyTo(w, Qt::Key_Return);
            // Touches only the local result, since the stroke before it may already have closed
            // the editor.
            answer = 1;
        });
        m_form->configurationSelected(row, false);
        return answer;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(env.setUp(1));
        // The models give their texts as "ing" only, so with this setting every description read
        // here comes through the fallback language.
        subDirLanguage = QStringLiteral("ita");
        strSubDirFiles.clear();
    }
    void init() { freshFolder(); }
    void cleanup()
    {
        // Drops answers that no window has taken, so they can't reach the next test, and only then
        // destroys the form.
        dialogtest::dropPendingModalActions();
        m_form.reset();
    }

    void braceLists_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("second");
        QTest::newRow("plain") << "{a:b:c}" << "b" << 1 << "b";
        QTest::newRow("blanks around") << "  {a:b:c}\t" << "c" << 2 << "b";
        // Entries are compared with their case, so "B" is not found although "b" is there.
        QTest::newRow("case counts") << "{a:b:c}" << "B" << -1 << "b";
        // Without braces the text is no list at all: nothing is found and there is no second
        // entry.
        QTest::newRow("no braces") << "a:b:c" << "a" << -1 << QString();
        // An empty entry counts as one. It has index 1 and is returned as an empty text that isn't
        // null.
        QTest::newRow("empty entry") << "{a::c}" << "" << 1 << "";
        // The list ends at the first closing brace. Were it to end at the last, the second entry
        // would be "b}c".
        QTest::newRow("text after the brace") << "{a:b}c}" << "c" << -1 << "b";
    }
    void braceLists()
    {
        QFETCH(QString, list);
        QFETCH(QString, value);
        QFETCH(int, index);
        QFETCH(QString, second);
        QCOMPARE(TConfigForm::getValueIndex(list, value), index);
        QCOMPARE(TConfigForm::getValueAt(list, 1), second);
        // Qt treats a null and an empty string as equal, so the comparison above can't tell "no
        // such entry" from "empty entry"; this one does.
        QCOMPARE(TConfigForm::getValueAt(list, 1).isNull(), second.isNull());
        QVERIFY(TConfigForm::getValueAt(list, 9).isNull());
    }

    void seedingWritesDefaultsAndKeepsValues()
    {
        Section display{"display", {{"count_configs", "5"}, {"file_destinazione_config", "settings/display.ini"}}};
        addItem(display, 0, "int", "bright", "7");
        addItem(display, 1, "separator", QString(), QString());
        addItem(display, 2, "text", "name", "tester");
        addItem(display, 3, "utf8", "city", QStringLiteral("Forlì"));
        // An item may name a target of its own, which takes the place of the group's for that item
        // alone.
        addItem(display, 4, "text", "own", "x", {{"file_destinazione_config", "settings/own.ini"}});
        // Written before the form runs, so that seeding meets a key that already has a value:
        // "bench 2" must win over the default "tester".
        QVERIFY(configtest::writeIni("settings/display.ini", {{"main", {{"name", "bench 2"}}}}));
        TConfigForm* form = run({groups({"display"}), display});
        QVERIFY(form);

        QCOMPARE(configtest::valueIn("settings/display.ini", "main", "bright"), QStringLiteral("7"));
        QCOMPARE(configtest::valueIn("settings/display.ini", "main", "name"), QStringLiteral("bench 2"));
        QCOMPARE(configtest::valueIn("settings/display.ini", "main", "city"), QStringLiteral("Forlì"));
        QCOMPARE(configtest::valueIn("settings/own.ini", "main", "own"), QStringLiteral("x"));
        // The marker is what valueIn() gives for an absent key: the item with its own target must
        // not be written to the group's file as well.
        QCOMPARE(configtest::valueIn("settings/display.ini", "main", "own"), QStringLiteral("<missing key>"));
        // Section-prefixed lines, and nothing for the separator.
        const QByteArray text = testsupport::readFile("settings/display.ini");
        // Each key is stored with its section's name in front, so "bright" of section "main"
        // becomes main_bright.
        QVERIFY2(text.startsWith("[main]\n") && text.contains("\nmain_bright=7\n"), text.constData());
        // One line each for bright, name and city. A fourth would mean that the separator or "own"
        // had been seeded here too.
        QCOMPARE(text.count('='), 3);
        // The model's plain copy is gone once the groups are listed.
        QVERIFY(!QFileInfo::exists(configtest::modelPlain()));
        QVERIFY(QFileInfo::exists(configtest::modelTwin()));
    }

    void rowsPositionsAndMasks()
    {
        // A count of 1000 with only five items described; the numbers in between have no keys and
        // must give no rows.
        Section s{"big", {{"count_configs", "1000"}, {"file_destinazione_config", "big.ini"}}};
        addItem(s, 0, "text", "a", "va");
        addItem(s, 1, "text", QString(), "hidden"); // no tag_config_: no row, its position stays free
        addItem(s, 2, "password", "pw", "abc");
        // For a nested section the default value holds the name of the section to show in its
        // place.
        addItem(s, 998, "section", QString(), "tail"); // one position more from here on
        addItem(s, 999, "text", "z999", "v999");
        Section tail{"tail", {{"count_configs", "1"}}};
        addItem(tail, 0, "text", "t", "vt");
        run({groups({"big"}), s, tail});
        // A position is the item's number plus the counts of the nested sections before it: the
        // item of "tail" gets 998 + 0 and item 999 gets 999 + 1 = 1000. As text "1000" would sort
        // before "998", so the order has to be the numeric one. The password shows one star for
        // each of its three characters.
        QCOMPARE(rows(), QStringList({"Item 0=va@000", "Item 2=***@002", "Item 0=vt@998", "Item 999=v999@1000"}));
        QCOMPARE(m_form->currentGroup(), 0);
        // -1 stands for a group without tabs.
        QCOMPARE(m_form->currentTab(), -1);
    }

    void tabsChooseTheirItems()
    {
        Section tabs{"tabs", {{"count_configs", "2"}, {"count_tabs", "3"}, {"file_destinazione_config", "t.ini"}}};
        // Neither item names a tab, so in a group that has tabs they show in none of the three.
        addItem(tabs, 0, "text", "a", "1");
        addItem(tabs, 1, "text", "b", "2");
        Section flat{"flat", {{"count_configs", "2"}, {"file_destinazione_config", "t.ini"}}};
        addItem(flat, 0, "text", "a", "1");
        // The reverse case: the item names tab 0 in a group without tabs and is left out as well.
        addItem(flat, 1, "text", "b", "2", {{"tag_title_config", "0"}});
        run({groups({"tabs", "flat"}), tabs, flat});
        for (int t = 0; t < 3; ++t) {
            m_form->selectedTab(t);
            QCOMPARE(rows(), QStringList());
        }
        QVERIFY(!m_form->tabBar()->isHidden());
        QCOMPARE(m_form->tabBar()->count(), 3);
        m_form->configurationGroupSelected(m_form->groupList()->item(1), false);
        QCOMPARE(rows(), QStringList({"Item 0=1@000"}));
        // The three tabs of the first group must be removed, not just hidden with the bar.
        QCOMPARE(m_form->tabBar()->count(), 0);
        QVERIFY(m_form->tabBar()->isHidden());
    }

    void sectionListSwitchesNestedSections()
    {
        // Item 0 chooses the nested section of items 1 and 3 by its value.
        Section g{"engine", {{"count_configs", "4"}, {"file_destinazione_config", "engine.ini"}}};
        // The lists go together by index: "diesel" is entry 1 of listconfig, so entry 1 of
        // listsections, sez_diesel, is used. tag_section names the items whose nested section is
        // replaced, here 1 and 3.
        addItem(g, 0, "sectionlist", "kind", "petrol",
                {{"listconfig", "{petrol:diesel}"}, {"listsections", "{sez_petrol:sez_diesel}"},
                 {"tag_section", "{1:3}"}});
        addItem(g, 1, "section", QString(), "none");
        addItem(g, 2, "text", "after", "x");
        addItem(g, 3, "section", QString(), "none");
        Section petrol{"sez_petrol", {{"count_configs", "1"}}};
        addItem(petrol, 0, "text", "octane", "95");
        // Unlike sez_petrol this section has its own target, and its two items against one make
        // the positions after it move when the choice changes.
        Section diesel{"sez_diesel", {{"count_configs", "2"}, {"file_destinazione_config", "diesel.ini"}}};
        addItem(diesel, 0, "text", "cetane", "51");
        addItem(diesel, 1, "text", "filter", "yes");
        // The stored "diesel" must decide the sections, not the default "petrol".
        QVERIFY(configtest::writeIni("engine.ini", {{"main", {{"kind", "diesel"}}}}));
        run({groups({"engine"}), g, petrol, diesel});

        // Each nested section reserves its count of positions.
        QCOMPARE(rows(), QStringList({"Item 0=diesel@000", "Item 0=51@001", "Item 1=yes@002", "Item 2=x@004",
                                      "Item 0=51@005", "Item 1=yes@006"}));
        // A nested section with no target of its own reads, and stores into,
        // the group's target.
        QVERIFY(configtest::writeIni("engine.ini", {{"main", {{"kind", "petrol"}, {"octane", "98"}}}}));
        // The file was changed behind the form's back; choosing the tab again makes it read the
        // values anew. -1 is used because the group has no tabs.
        m_form->selectedTab(-1);
        // With one petrol item the positions close up: item 2 is at 2 + 1 = 003 and the second
        // section at 3 + 1 = 004. The 98 comes from engine.ini, not from the default 95.
        QCOMPARE(rows(), QStringList({"Item 0=petrol@000", "Item 0=98@001", "Item 2=x@003", "Item 0=98@004"}));
        // Looked up by position, since "Item 0" now stands in the list three times.
        QCOMPARE(edit(rowAt("001"), "100"), 1);
        QCOMPARE(configtest::valueIn("engine.ini", "main", "octane"), QStringLiteral("100"));
        // A value not among the choices leaves the sections as they were.
        QVERIFY(configtest::writeIni("engine.ini", {{"main", {{"kind", "lpg"}}}}));
        m_form->selectedTab(-1);
        // Four rows as before: "lpg" has no index in the list, so the petrol sections remain while
        // the row itself shows the unknown value.
        QCOMPARE(rows().size(), 4);
        QVERIFY(rows().contains("Item 0=lpg@000"));
    }

    void storingAnEdit()
    {
        Section g{"work", {{"count_configs", "3"}, {"file_destinazione_config", "work.ini"}}};
        addItem(g, 0, "utf8", "shop", QStringLiteral("Officina"));
        addItem(g, 1, "bool", "beep", "true", {{"need_reboot", "true"}});
        addItem(g, 2, "password", "pin", "abc");
        run({groups({"work"}), g});
        QVERIFY(!m_form->needReboot());

        QCOMPARE(edit("Item 0", QStringLiteral("Città")), 1);
        QCOMPARE(configtest::valueIn("work.ini", "main", "shop"), QStringLiteral("Città"));
        // Counts the raw bytes, which valueIn() can't show: the accented letter must be stored as
        // UTF-8, once.
        QCOMPARE(testsupport::readFile("work.ini").count("Citt\xC3\xA0"), 1);
        // The first item has no need_reboot, so its edit must not ask for a restart; only the edit
        // of item 1 does.
        QVERIFY(!m_form->needReboot());

        QCOMPARE(edit("Item 1", QStringLiteral("FALSE")), 1);
        // "FALSE" is brought to lower case before it is stored, and the cell gets the same text as
        // the file.
        QCOMPARE(configtest::valueIn("work.ini", "main", "beep"), QStringLiteral("false"));
        QCOMPARE(rowOf("Item 1")->text(1), QStringLiteral("false"));
        QVERIFY(m_form->needReboot());

        QCOMPARE(edit("Item 2", QStringLiteral("secret")), 1);
        // The cell shows six stars for "secret", while the file keeps the real text.
        QCOMPARE(rowOf("Item 2")->text(1), QStringLiteral("******"));
        QCOMPARE(configtest::valueIn("work.ini", "main", "pin"), QStringLiteral("secret"));
    }

    void scrambledTargetOnlyTwinOnDisk()
    {
        Section g{"secret", {{"count_configs", "2"}, {"file_destinazione_config", "hidden.ini"}, {"file_crypted", "true"}}};
        addItem(g, 0, "text", "code", "1234");
        addItem(g, 1, "text", "name", "shop");
        run({groups({"secret"}), g});
        // Seeding made the twin; no plain copy anywhere.
        QVERIFY(!QFileInfo::exists("hidden.ini"));
        QCOMPARE(configtest::scrambledValueIn("hidden.zip", "main", "code"), QStringLiteral("1234"));
        QCOMPARE(rows(), QStringList({"Item 0=1234@000", "Item 1=shop@001"}));
        // Checked again after the rows were read, because showing the values must not leave an
        // unpacked copy either.
        QVERIFY(!QFileInfo::exists("hidden.ini"));

        QCOMPARE(edit("Item 0", "4321"), 1);
        QVERIFY(!QFileInfo::exists("hidden.ini"));
        QCOMPARE(configtest::scrambledValueIn("hidden.zip", "main", "code"), QStringLiteral("4321"));

        // Cancelled: nothing changes, no plain copy.
        whenModal([](QWidget* w) { dialogtest::keyTo(w, Qt::Key_Escape); });
        m_form->configurationSelected(rowOf("Item 1"), false);
        QVERIFY(!QFileInfo::exists("hidden.ini"));

        // A failed write keeps the old twin and leaves no plain copy.
        const QByteArray before = testsupport::readFile("hidden.zip");
        {
            // A value that does not compress, so the new twin is too big.
            QString noise;
            // A fixed seed gives the same text in every run, so the size of the new twin doesn't
            // vary.
            quint32 seed = 12345;
            for (int i = 0; i < 600; ++i) {
                // The unsigned 32-bit arithmetic is meant to wrap around.
                seed = seed * 1103515245u + 12345u;
                // The upper half of the number is used, because the low bits of such a generator
                // repeat after a few steps. The first round gives 3554416254, then 54236 after the
                // shift, and 54236 % 26 = 0, so the text begins with "a".
                noise += QLatin1Char(char('a' + (seed >> 16) % 26));
            }
            // Random letters carry about 4.7 bits each, so 600 of them need some 350 bytes even
            // when packed well, and 200 are not enough. The block keeps the limit to this one
            // edit.
            FileSizeLimit limit(200);
            QVERIFY(limit.ok());
            QCOMPARE(edit("Item 1", noise), 1);
        }
        // Compared byte by byte: a write that stops halfway must not have touched the old twin.
        QCOMPARE(testsupport::readFile("hidden.zip"), before);
        QVERIFY(!QFileInfo::exists("hidden.ini"));
        QCOMPARE(configtest::filesEndingWith(".", ".ini"), QStringList());
    }

    // Models of the audit: sections naming each other, a count of two
    // thousand million. Each section is shown once on a path, a cycle is
    // logged and left out, a count is bounded; the editor opens with the
    // rows that remain.
    void hostileModels_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("logged");
        const QStringList one{QStringLiteral("Voce 0=true@000")};
        // Used as a regular expression later on, hence the ".*" for the path of sections between
        // the two names.
        const QString cycle = QStringLiteral("configuration model: section %1 names itself through .*; left out");
        QTest::newRow("self-reference") << "config-cycle-single.ini" << one << cycle.arg("g");
        QTest::newRow("twelve self-references") << "config-cycle-fanout.ini" << one << cycle.arg("g");
        // No rows are expected here, whereas the other models keep the one ordinary item they
        // contain.
        QTest::newRow("a pair naming each other") << "config-cycle-pair.ini" << QStringList() << cycle.arg("g");
        QTest::newRow("huge count") << "config-count-huge.ini" << one
                                    << "configuration model: count_configs of section g is 2000000000; 1000 used";
    }
    void hostileModels()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, expected);
        QFETCH(QString, logged);
        QVERIFY(QDir().mkpath(QString::fromLatin1(configtest::kPluginDir)));
        QVERIFY(QFile::copy(testsupport::sourcePath(QStringLiteral("tests/data/damaged/config/") + file),
                            configtest::modelPlain()));
        // The sample is copied in as the plain model, scrambled, and the plain copy removed, so
        // the form starts with the twin alone.
        QVERIFY(cryptFile(configtest::modelPlain(), configtest::modelTwin()));
        QVERIFY(QFile::remove(configtest::modelPlain()));
        const QByteArray twin = testsupport::readFile(configtest::modelTwin());

        // Does more than silence the message: Qt Test fails the test if a warning matching the
        // pattern never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));
        m_form = std::make_unique<TConfigForm>(nullptr, QByteArray(configtest::kPluginDir));
        m_form->runPlugin(0);
        QCOMPARE(m_form->groupList()->count(), 1);
        QCOMPARE(rows(), expected);
        // Shown again: the same rows.
        m_form->selectedTab(-1);
        // Reading the model a second time must not lose rows or add some, as a record of visited
        // sections kept from the first pass would do.
        QCOMPARE(rows(), expected);
        // Reading a model must not write to it, even when parts are left out.
        QCOMPARE(testsupport::readFile(configtest::modelTwin()), twin);
    }

    void damagedOrMissingInput()
    {
        // A damaged scrambled target: its twin stays as it was, defaults shown.
        Section g{"secret", {{"count_configs", "1"}, {"file_destinazione_config", "hidden.ini"}, {"file_crypted", "true"}}};
        addItem(g, 0, "text", "code", "1234");
        // The twin exists but can't be unpacked. Seeding must not take it for an absent file and
        // replace it with defaults.
        QVERIFY(testsupport::writeFile("hidden.zip", "not a scrambled file"));
        run({groups({"secret"}), g});
        QCOMPARE(testsupport::readFile("hidden.zip"), QByteArray("not a scrambled file"));
        QCOMPARE(rows(), QStringList({"Item 0=1234@000"}));
        QVERIFY(!QFileInfo::exists("hidden.ini"));
        // The answer is not looked at; what counts is that an edit doesn't overwrite the damaged
        // twin.
        edit("Item 0", "9");
        QCOMPARE(testsupport::readFile("hidden.zip"), QByteArray("not a scrambled file"));

        // A plain copy without its twin is read and becomes the twin.
        m_form.reset();
        // The damaged twin goes first, so that the plain file is the only source of the value 77.
        QFile::remove("hidden.zip");
        QVERIFY(configtest::writeIni("hidden.ini", {{"main", {{"code", "77"}}}}));
        run({groups({"secret"}), g});
        QVERIFY(!QFileInfo::exists("hidden.ini"));
        QCOMPARE(configtest::scrambledValueIn("hidden.zip", "main", "code"), QStringLiteral("77"));

        // A damaged, missing or empty model: no groups, and a box that names
        // the file; the damaged one is kept.
        m_form.reset();
        // Sixty-four bytes of "x" take the place of the model that run() installed, and the form
        // is then made by hand, because run() would write a good one again.
        QVERIFY(testsupport::writeFile(configtest::modelTwin(), QByteArray(64, 'x')));
        m_form = std::make_unique<TConfigForm>(nullptr, QByteArray(configtest::kPluginDir));
        // Runs the same form again and returns the box as "caption|text". An empty result means
        // that no message box came.
        const auto runAndRead = [this]() {
            QString text;
            whenModal([&text](QWidget* w) {
                if (auto* box = qobject_cast<TMessageBox*>(w))
                    text = box->getCaptionLabel()->text() + QLatin1Char('|') + box->getTextLabel()->text();
                dialogtest::keyTo(w, Qt::Key_Return);
            });
            m_form->runPlugin(0);
            return text;
        };
        // Has to be announced before the run that logs it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be unpacked"));
        QString box = runAndRead();
        QVERIFY2(box.startsWith("Attenzione|") && box.contains("configs_embedded.zip") && box.contains("danneggiato"),
                 qPrintable(box));
        QCOMPARE(m_form->groupList()->count(), 0);
        QCOMPARE(m_form->itemList()->topLevelItemCount(), 0);
        QCOMPARE(testsupport::readFile(configtest::modelTwin()), QByteArray(64, 'x'));

        QFile::remove(configtest::modelTwin());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("configs_embedded.zip missing"));
        box = runAndRead();
        QVERIFY2(box.contains("Manca il file") && box.contains("configs_embedded.zip"), qPrintable(box));
        QCOMPARE(m_form->groupList()->count(), 0);

        // A model that can be read but lists no groups gets a message of its own, different from
        // the missing and the damaged one.
        QVERIFY(configtest::installModel({{"configurazioni", {{"count", "0"}}}}));
        box = runAndRead();
        QVERIFY2(box.contains("non contiene gruppi"), qPrintable(box));
    }

    void settingsRoundTrip()
    {
        tConfigSettings settings;
        settings.lastActiveGroup = QStringLiteral("display");
        {
            // The block ends the writer's life before the file is read back.
            TIniFiles ini(QStringLiteral("config.ini"), false);
            settings.save(&ini);
        }
        // The whole file is compared: section and key are stored in lower case, with the section's
        // name in front of the key.
        QCOMPARE(testsupport::readFile("config.ini"),
                 QByteArray("[visualization]\nvisualization_lastactivegroup=display\n\n"));
        tConfigSettings read;
        read.lastActiveGroup = QStringLiteral("kept");
        TIniFiles empty(false);
        // A file without the key must leave the present value alone and not clear it.
        read.load(&empty);
        QCOMPARE(read.lastActiveGroup, QStringLiteral("kept"));
        TIniFiles file(QStringLiteral("config.ini"), false);
        read.load(&file);
        QCOMPARE(read.lastActiveGroup, QStringLiteral("display"));
        // load() and save() are also called with null and have to return without using it.
        read.load(nullptr);
        settings.save(nullptr);
    }
};

QTEST_MAIN(TestConfigModel)
#include "tst_configmodel.moc"
