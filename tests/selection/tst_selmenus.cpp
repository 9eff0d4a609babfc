// The function menus of the selection form (filter and cascade for a
// vehicle, the tech-data lookups, rows and pictures, dispatch, stack and
// usage notes, the chooser of alternative systems) and its entry modes,
// with the TPMS import from a USB key: the key is a plain file and a
// folder, and stand-ins for fdisk, mkdir, mount and umount come first on
// PATH and note their calls. Screens are saved as selection-menu-*.png.

#include "core/globals.h"
#include "core/runstate.h"
#include "core/tinifiles.h"
#include "core/util.h"
#include "demo/packer/vehicledb_writer.h"
#include "services/techdata.h"
#include "selection/tfunctionthread.h"
#include "selection/tselfendra.h"
#include "shell/commonarea.h"
#include "tests/support/keypad.h"
#include "tests/support/testscreen.h"
#include "tests/support/selectionfixture.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tfontcollector.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"
#include "widgets/ttextedit.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Two vehicles with different equipment. Aldebaran has systems 1, 5 and 20, so PLANT5 and PLANT20
// entries survive the menu filter on it. Boreale has system 1 alone and lacks the n2 and n3
// fields, so it loses PLANT5 and the tech-data pages. The tests that come back to the makers
// expect exactly these two rows, BOREALE second, so another maker here changes them.
const char kMenusDatabase[] = R"(
maker ALDEBARAN | code=ALD
fuel 1
model ASTRA
version A 1.0 | id=AL00000000000001 | n2=7 | n3=3
system 1 | text=Iniezione
system 5 | text=ABS
system 20 | text=Clima
maker BOREALE | code=BOR
fuel 1
model BORA
version B 1.2 | id=BO00000000000001
system 1 | text=Iniezione
)";

// Sixteen characters, the same text as the ids in the database above. They choose the vehicle in
// formOn and are also the keys of the records in the tech-data files, so the three places have to
// change together.
const QString kAldebaran = QStringLiteral("AL00000000000001");
const QString kBoreale = QStringLiteral("BO00000000000001");

// One declared entry: menu, action, caption and note.
struct Entry
{
    int menu;
    const char* action;
    const char* caption;
    // Number of the usage note: 3 leads to notauso3.txt. With 0 characteristics() writes no note
    // line for the entry.
    int note = 0;
};

// Turns the entries into the flat numbered characteristics of the form's description. Menus are
// numbered from 0 but entries from 1 inside their menu, in list order: in kMenus the second entry
// of menu 1 becomes functional_menu_1_2_action = MENU2, and the counts come out as 5, 2 and 1.
// Captions and actions go in unescaped, so they must hold no XML special characters.
QByteArray characteristics(const QList<Entry>& entries)
{
    // The counts need a pass of their own because a menu's entries may lie scattered in the list.
    // The QMap also puts the count lines in menu order.
    QMap<int, int> counts;
    for (const Entry& e : entries)
        ++counts[e.menu];
    QByteArray xml;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        xml += QStringLiteral("<characteristic type=\"functional_menu_%1_count\" value=\"%2\"/>\n")
                   .arg(it.key())
                   .arg(it.value())
                   .toUtf8();
    QMap<int, int> numbers;
    for (const Entry& e : entries) {
        // operator[] starts an unseen menu at 0, so the increment gives its first entry number 1.
        // The row in the list box is one less, as long as the filter removes nothing above it.
        const int i = ++numbers[e.menu];
        const QString prefix = QStringLiteral("functional_menu_%1_%2_").arg(e.menu).arg(i);
        xml += QStringLiteral("<characteristic type=\"%1caption\" value=\"%2\"/>\n")
                   .arg(prefix, QString::fromUtf8(e.caption))
                   .toUtf8();
        xml += QStringLiteral("<characteristic type=\"%1action\" value=\"%2\"/>\n")
                   .arg(prefix, QString::fromUtf8(e.action))
                   .toUtf8();
        if (e.note)
            xml += QStringLiteral("<characteristic type=\"%1note\" value=\"%2\"/>\n").arg(prefix).arg(e.note).toUtf8();
    }
    return xml;
}

// The main menu of most tests: five entries, one submenu with a deeper one.
const QList<Entry> kMenus = {
    {0, "FUNCTION4", "Tagliando"},
    {0, "MENU1", "Dati tecnici"},
    {0, "PLANT5", "Impianto ABS", 3},
    {0, "SEL", "Diagnosi"},
    {0, "ROAD", "Prova su strada"},
    {1, "HTML1", "Dati generali"},
    {1, "MENU2", "Manutenzione"},
    {2, "HTML2", "Ordinaria"},
};

// Reads the rows whether or not the list is on screen, so a test can also look at a hidden list,
// or at rows left standing when a menu had nothing to show.
QStringList menuRows(const QListWidget* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->item(i)->text();
    return list;
}

// Row numbers, from 0, that carry an icon. Only the presence of a picture is compared, not its
// look.
QList<int> pictureRows(const QListWidget* box)
{
    QList<int> list;
    for (int i = 0; i < box->count(); ++i)
        if (!box->item(i)->icon().isNull())
            list << i;
    return list;
}

// The form with the actions it runs noted.
// A service thread that is ready at once: a FUNCTION entry's launch reaches
// its connector screen without a plan being built.
class ReadyThread : public TFunctionThread
{
protected:
    // Reports readiness and returns at once. The test that launches a FUNCTION entry hands this
    // thread to the form through threadFactory.
    void run() override { setStatus(stReady); }
};

class MenuForm : public TSelFendraForm
{
public:
    MenuForm()
        : TSelFendraForm(nullptr, QByteArray("plugins/selplant"))
    {
        setGeometry(0, 0, 294, 232);
    }
    QStringList actions;
    bool executeAction(QString action) override
    {
        actions << action;
        return TSelFendraForm::executeAction(action);
    }
};

// Every modal box gets the answer of its kind; the texts are noted.
struct Answers
{
    QStringList texts;
    // Sent back for message boxes. 1 confirms; the failure test sets -1 for a request that is not
    // confirmed.
    int prompt = 1;       // the boxes with buttons
    // Row taken in a select box, from 0; -1 cancels the choice.
    int selectRow = 0;    // select boxes
    Answers()
    {
        // The answerer is one for the whole program and keeps a pointer to this object. A test
        // therefore has one Answers at a time, and creates it before the step whose boxes it wants
        // to see: for boxes shown while the menus are built, that means before formOn.
        QGenericFormModal::setModalAnswerer([this](QGenericFormModal* d) {
            if (auto* select = qobject_cast<TSelectBox*>(d)) {
                QStringList list;
                // The rows are joined into one string, so a single comparison covers both their
                // text and their order. The prefix tells a chooser without rows, "select:", from a
                // message box without text.
                for (int i = 0; i < select->count(); ++i)
                    list << select->lstbxItems->GetDescription(i);
                texts << QStringLiteral("select:") + list.join(QLatin1Char('|'));
                return TModalAnswer{true, selectRow, 0};
            }
            auto* box = qobject_cast<TMessageBox*>(d);
            // A box of another kind is noted as an empty string, so an unexpected one still
            // changes the count the tests compare.
            texts << (box ? box->getTextLabel()->text() : QString());
            return TModalAnswer{true, prompt, 0};
        });
    }
    // Puts back an empty answerer, since the installed one would go on pointing at a destroyed
    // object. Being in the destructor, it also happens when a failed check leaves the test early.
    ~Answers() { QGenericFormModal::setModalAnswerer(TModalAnswerer()); }
};

} // namespace

// The tests share one temporary installation and the program's global variables. init clears the
// globals that one test could hand to the next, and cleanup puts back PATH, the tech-data files
// and the standard description, so a test may change those freely. Other files a test adds, such
// as main.ini or plantfunction.ini, it removes itself. A test that needs another description
// writes it before calling formOn, because the menus are read and filtered while the form is being
// set up there.
class TestSelMenus : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Ends with a slash: the paths below are made by appending to it directly.
    QString m_root;
    // The working directory from before the tests, restored at the end.
    QString m_saved;
    QByteArray m_path;
    // Owned here, while the global fc holds a plain pointer to it for the forms to use. It has to
    // outlive every form.
    std::unique_ptr<TFontCollector> m_fonts;

    QString dbFolder() const { return m_root + QStringLiteral("plugins/veicoli/auto/db_autod/"); }
    QString functionFolder() const { return m_root + QStringLiteral("plugins/veicoli/auto/function/"); }

    // Wraps the characteristics in a complete description and encrypts it over the form's
    // configuration file. The plain copy is just the input of cryptFile. A QVERIFY that fails in
    // here marks the test as failed but returns from this helper alone, so the caller carries on
    // with its next line.
    void writeDescription(const QByteArray& characteristics)
    {
        const QByteArray xml = "<doc>\n" + characteristics
                               + "<events>\nevent onPostInstance{\n\trepositionobject(frmMainFrame,0,0,734,580);\n"
                                 "}\n</events>\n</doc>\n";
        const QString plain = m_root + QStringLiteral("plain.xml");
        QVERIFY(testsupport::writeFile(plain, xml));
        QVERIFY(cryptFile(plain, strConfigurationDirectory + QStringLiteral("/selfendra_configuration.xml")));
    }

    // The tech-data files: generali.dat and tpms.dat hold Aldebaran; ord.dat
    // holds another vehicle and a stub of a record.
    void writeTechData()
    {
        // A record of a different vehicle comes first in generali.dat and ord.dat, so finding
        // Aldebaran proves that the lookup goes past a key that does not match.
        QByteArray other = techdata::makeRecord(QStringLiteral("ZZ00000000000009"), "altro");
        QVERIFY(testsupport::writeFile(dbFolder() + "generali.dat", other + techdata::makeRecord(kAldebaran, "dati")));
        // Aldebaran's key is there, but the record stops after 97 bytes. The lookup must treat it
        // as absent, which makes every HTML2 entry disappear from the menus without a missing-file
        // box, since the file itself exists.
        QVERIFY(testsupport::writeFile(dbFolder() + "ord.dat", other + techdata::makeRecord(kAldebaran, "x").left(97)));
        QVERIFY(testsupport::writeFile(dbFolder() + "tpms.dat", techdata::makeRecord(kAldebaran, "tpms")));
    }

    // Brings a form to the point where a vehicle is chosen and its menus are built, without
    // walking through the lists. runPlugin(0) starts the form and selectCarData loads the vehicle
    // and filters its menus; boxes about missing files open during this call. The step that would
    // normally switch the function menu on is skipped, so its flag is set by hand afterwards. With
    // iSequenceFunction above 0 runPlugin would return to the last entry instead, which is why
    // init clears it.
    std::unique_ptr<MenuForm> formOn(const QString& id)
    {
        auto form = std::make_unique<MenuForm>();
        form->runPlugin(0);
        form->selectCarData(id);
        // As after the version step.
        form->blFunctionListActive = form->iFunctionMenuCount != 0;
        return form;
    }

    // The stand-ins of the key's board programs; each notes its call in
    // board.log of the test folder.
    void writeStandIns(const QString& folder, const QString& device, const QByteArray& mountBody = QByteArray())
    {
        QDir().mkpath(folder);
        const QString log = m_root + QStringLiteral("board.log");
        const auto script = [&](const char* name, const QByteArray& body) {
            const QString path = folder + QLatin1Char('/') + QLatin1String(name);
            QVERIFY(testsupport::writeFile(path, "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '" + log.toUtf8()
                                                     + "'\n" + body + "exit 0\n"));
            // The file has to be executable, or the search along PATH would pass over it and reach
            // the system's own program.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        // Prints a partition table with a single partition, named after the device with a 1 added:
        // for a device .../sda the import finds .../sda1 and mounts that.
        script("fdisk", "echo '   Device Boot      Start         End      Blocks   Id  System'\necho '"
                            + device.toUtf8() + "1   *   1   123   987966   83  Linux'\n");
        // Creates nothing, and mount attaches nothing either, so a test has to make the key's
        // folder and put the report in it beforehand.
        script("mkdir", "");
        script("mount", mountBody);
        script("umount", "");
    }

private slots:
    // Entering the temporary folder comes first, because later steps and the tests use relative
    // paths and m_root. The font collector has to stand before a form is made, and the files
    // before the first formOn.
    void initTestCase()
    {
        QVERIFY(selectionfixture::enterFolders(m_dir, m_root, m_saved));
        strReserveLanguage = subDirLanguage;
        const QString pictures = m_root + QStringLiteral("plugins/selplant/img320/");
        QVERIFY(QDir().mkpath(pictures));
        QImage mark(12, 12, QImage::Format_RGB32);
        mark.fill(Qt::green);
        QVERIFY(mark.save(pictures + QStringLiteral("markoklist.png")));
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("plugins/text/ita")));
        // Names of the systems by number. 1, 5 and 20 are those of the database; 87 is the system
        // the TPMS import selects; 205 and 206 give the names shown by the chooser of alternative
        // systems.
        QVERIFY(testsupport::writeFile(m_root + QStringLiteral("plugins/text/ita/impianti.txt"),
                                       "1;Iniezione;\n5;ABS;\n20;Clima;\n87;TPMS;\n205;ABS Brandt;\n206;ABS ESP;\n"));
        QString error;
        QVERIFY2(vehicledb::writeDatabase(kMenusDatabase, dbFolder(), &error), qPrintable(error));
        QVERIFY(QDir().mkpath(functionFolder()));
        // FUNCTION4 stays in the menus because this file exists. There is deliberately no f9.ini,
        // so that the filter test can see FUNCTION9 go.
        QVERIFY(testsupport::writeFile(functionFolder() + "f4.ini", "[plant]\ncount=1\n1=1\n"));
        writeTechData();
        m_path = qgetenv("PATH");

        m_fonts = std::make_unique<TFontCollector>(nullptr, "fontcollector");
        fc = m_fonts.get();
        writeDescription(characteristics(kMenus));
    }

    void cleanupTestCase()
    {
        // The global pointer is cleared before its object is destroyed, so nothing can reach the
        // collector through fc in between.
        fc = nullptr;
        m_fonts.reset();
        releaseSharedRecord();
        // Leaves the temporary folder before m_dir removes it along with the test object.
        QDir::setCurrent(m_saved);
    }

    void init()
    {
        QFile::remove(QStringLiteral("last50cr.dat"));
        // Drops the vehicle chosen by the test before. The shared record may not exist yet when
        // the first test starts, hence the check.
        if (CommonArea)
            CommonArea->carDatabase = TCarDatabase::null;
        // Depth of the menu stack, 0 being the main menu. Left above 0 by an earlier test, it
        // would make the next runPlugin(0) run that test's last entry again.
        iSequenceFunction = 0;
        // This and the next switch are turned on by single tests and change the rows or the
        // pictures of every menu built afterwards.
        blDgnSep = false;
        blSolvarOn = false;
    }

    void cleanup()
    {
        qputenv("PATH", m_path);
        writeTechData();
        writeDescription(characteristics(kMenus));
    }

    // ---- Menus of a vehicle ------------------------------------------------

    void mainMenuRowsAndPictures_data()
    {
        QTest::addColumn<bool>("solvar");
        QTest::addColumn<QList<int>>("pictures");
        // The switch decides the picture of row 3, the SEL entry: it has one only while the switch
        // is off. Row 4, the road test, has none in either case.
        QTest::newRow("solvar on") << true << QList<int>{0, 1, 2};
        QTest::newRow("solvar off") << false << QList<int>{0, 1, 2, 3};
    }

    void mainMenuRowsAndPictures()
    {
        QFETCH(bool, solvar);
        QFETCH(QList<int>, pictures);
        blSolvarOn = solvar;
        auto form = formOn(kAldebaran);
        form->show();
        QCOMPARE(form->iFunctionMenuCount, 2);   // menu 2 went
        // Returns the number of entries shown. The captions come out in capitals, whatever their
        // case in the description.
        QCOMPARE(form->setFunctionLst(0), 5);
        QVERIFY(!form->lstbxSelectBoxFunction->isHidden());
        QVERIFY(form->lstbxSelectBox->isHidden());
        QCOMPARE(menuRows(form->lstbxSelectBoxFunction),
                 QStringList({"TAGLIANDO", "DATI TECNICI", "IMPIANTO ABS", "DIAGNOSI", "PROVA SU STRADA"}));
        QCOMPARE(pictureRows(form->lstbxSelectBoxFunction), pictures);
        QCOMPARE(form->lblSelectionType->text(), QStringLiteral("Funzionalità"));
        QVERIFY(form->grab().save(testsupport::screenshotPath(QStringLiteral("selection-menu-main"))));
        // A submenu has no pictures; Aldebaran's ord.dat record is cut short,
        // so menu 2 and the entry naming it went.
        QCOMPARE(form->setFunctionLst(1), 1);
        QCOMPARE(menuRows(form->lstbxSelectBoxFunction), QStringList({"DATI GENERALI"}));
        QVERIFY(pictureRows(form->lstbxSelectBoxFunction).isEmpty());
        // A menu without entries returns 0 and leaves the rows of the menu before it in the list,
        // yet iFunctionMenuSel already moves to the number asked for. The two can therefore
        // disagree after a 0.
        QCOMPARE(form->setFunctionLst(2), 0);
        QCOMPARE(form->iFunctionMenuSel, 2);
        QCOMPARE(menuRows(form->lstbxSelectBoxFunction), QStringList({"DATI GENERALI"}));
    }

    void filterAndCascade_data()
    {
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<QString>("vehicle");
        QTest::addColumn<QStringList>("mainRows");
        QTest::addColumn<int>("menus");
        // Menu 2 holds only an ordinary-maintenance page, menu 1 only the
        // entry to menu 2: without an ord.dat record both go, in two passes.
        const QByteArray cascade = characteristics({{0, "MENU1", "Dati tecnici"},
                                                    {0, "ROAD", "Prova su strada"},
                                                    {1, "MENU2", "Manutenzione"},
                                                    {2, "HTML2", "Ordinaria"}});
        // Traced: ord.dat has no whole record, so HTML2 goes and menu 2 is empty; then MENU2 goes
        // and menu 1 is empty; then MENU1 leaves the main menu. What remains is ROAD in menu 0,
        // one menu. mid(1) cuts the first caption from the expected list, leaving PROVA SU STRADA.
        QTest::newRow("cascade") << cascade << kAldebaran << QStringList({"DATI TECNICI", "PROVA SU STRADA"}).mid(1) << 1;
        // A vehicle without tech data drops the pages without looking.
        QTest::newRow("no tech data") << characteristics(kMenus) << kBoreale
                                      << QStringList({"TAGLIANDO", "DIAGNOSI", "PROVA SU STRADA"}) << 1;
        // PLANT5 and FUNCTION9 (no f9.ini) go; TPMS data are there.
        QTest::newRow("plant and function")
            << characteristics({{0, "PLANT20", "Clima"}, {0, "FUNCTION9", "Nove"}, {0, "HTML3", "TPMS"}, {0, "X", "Altro"}})
            << kAldebaran << QStringList({"CLIMA", "TPMS", "ALTRO"}) << 1;
    }

    void filterAndCascade()
    {
        QFETCH(QByteArray, description);
        QFETCH(QString, vehicle);
        QFETCH(QStringList, mainRows);
        QFETCH(int, menus);
        writeDescription(description);
        // Has to exist before formOn, as the filter runs inside it and a box about a missing file
        // would open there.
        Answers answers;
        auto form = formOn(vehicle);
        QCOMPARE(form->iFunctionMenuCount, menus);
        form->setFunctionLst(0);
        QCOMPARE(menuRows(form->lstbxSelectBoxFunction), mainRows);
        QVERIFY(answers.texts.isEmpty());   // no file was missing
        // The wait box went with the build.
        QVERIFY(!form->findChild<TMessageBox*>(QStringLiteral("mbFunctionMenuWait")));
    }

    // The technical-data files missing for the entries that ask for them are
    // named in one box at the end of the build, each once; the entries go,
    // the menus stand.
    void missingTechDataFilesAreReportedOnce_data()
    {
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QString>("text");
        // With one file missing the heading is singular. The HTML2 entry goes in this row as well,
        // because of the cut record, but its file exists and so it is not named.
        QTest::newRow("one") << QStringList{"generali.dat"}
                             << "Manca il file dei dati tecnici:\ndati generali (generali.dat)\nCONTATTARE SERVICE";
        // With several files missing the heading is plural, and the files follow in the order
        // generali, ord, tpms, not in the order in which they were removed here.
        QTest::newRow("all three") << QStringList{"tpms.dat", "generali.dat", "ord.dat"}
                                   << "Mancano i file dei dati tecnici:\ndati generali (generali.dat)\n"
                                      "manutenzione ordinaria (ord.dat)\ndati TPMS (tpms.dat)\nCONTATTARE SERVICE";
    }

    void missingTechDataFilesAreReportedOnce()
    {
        QFETCH(QStringList, removed);
        QFETCH(QString, text);
        for (const QString& file : removed)
            QVERIFY(QFile::remove(dbFolder() + file));
        // Two entries ask for generali.dat, which would name it twice if the box were filled per
        // entry. SEL needs no file and keeps the menu from ending up empty.
        writeDescription(characteristics({{0, "HTML1", "Dati generali"},
                                          {0, "HTML1", "Ancora"},
                                          {0, "HTML2", "Ordinaria"},
                                          {0, "HTML3", "TPMS"},
                                          {0, "SEL", "Diagnosi"}}));
        Answers answers;
        auto form = formOn(kAldebaran);
        // Compares the whole list, so a second box fails the test as much as a wrong text does.
        QCOMPARE(answers.texts, QStringList{text});
        QVERIFY(form->setFunctionLst(0) > 0);
        QVERIFY(!menuRows(form->lstbxSelectBoxFunction).contains(QStringLiteral("DATI GENERALI")));
        QVERIFY(menuRows(form->lstbxSelectBoxFunction).contains(QStringLiteral("DIAGNOSI")));
        // Asked on its own, a missing file gets its box at once.
        answers.texts.clear();
        QVERIFY(!form->CheckPresenceHtml(1));
        QCOMPARE(answers.texts.size(), 1);
        QVERIFY2(answers.texts.at(0).contains(QStringLiteral("(generali.dat)")), qPrintable(answers.texts.at(0)));
    }

    void techDataLookup()
    {
        auto form = formOn(kAldebaran);
        // The argument picks the file: 1 is generali.dat, 2 ord.dat, 3 tpms.dat. 4 has no file
        // behind it and must simply be refused.
        QVERIFY(form->CheckPresenceHtml(1));
        QVERIFY(!form->CheckPresenceHtml(2));   // only 97 bytes of its record
        QVERIFY(form->CheckPresenceHtml(3));
        QVERIFY(!form->CheckPresenceHtml(4));
        // The record is still in generali.dat, so the refusal that follows can come only from the
        // vehicle's own reference: -1 means it has no tech data, and that is decided before the
        // file counts.
        CommonArea->carDatabase.iTechInfoRefB = -1;
        QVERIFY(!form->CheckPresenceHtml(1));
        // A file that cannot be opened and a vehicle that is not in the file are different
        // results. The missing-file box depends on telling them apart, while a vehicle without a
        // record loses its entry silently.
        QCOMPARE(techdata::findRecord(dbFolder() + "none.dat", kAldebaran), techdata::Unreadable);
        // The id is Aldebaran's without its last character, fifteen instead of sixteen. Keys are
        // compared whole, so a mere beginning matches nothing.
        QCOMPARE(techdata::findRecord(dbFolder() + "generali.dat", QStringLiteral("AL0000000000000")),
                 techdata::NotFound);
        QCOMPARE(techdata::findRecord(dbFolder() + "generali.dat", QString()), techdata::NotFound);
    }

    // The lookup of the menus and the reader of the pages agree on every id:
    // one that no key can hold matches nothing, not the blank keys of the
    // padding records, nor a key that a lossy conversion would give it.
    void techDataLookupAndReaderAgree_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("found");
        // The found input: a limit byte, then one padding record.
        const QByteArray found = testsupport::readFile(
            testsupport::sourcePath(QStringLiteral("tests/data/damaged/techdata/empty-key-record")));
        // Guards the next line: if the stored input changed its size, cutting off one byte would
        // no longer leave exactly one record.
        QCOMPARE(found.size(), 1 + techdata::kRecordSize);
        const QByteArray padding = found.mid(1);
        const QByteArray car = techdata::makeRecord(QStringLiteral("CAR1"), "00000007");
        QTest::newRow("empty id, padding record") << padding << QString() << false;
        QTest::newRow("empty id, padding after a record") << car + padding + padding << QString() << false;
        QTest::newRow("empty id, the input whole") << found << QString() << false;
        // A string holding one NUL character is not empty, so a check for an empty id alone would
        // let it through to the blank keys.
        QTest::newRow("NUL id") << padding << QString(QChar(0)) << false;
        // Seventeen characters, one more than the vehicle ids used above. Such an id must be
        // refused as it is, not shortened until it fits.
        QTest::newRow("id beyond a key") << car << QStringLiteral("CAR1CAR1CAR1CAR1X") << false;
        // The euro sign has no Latin-1 code, and Qt's conversion turns it into a question mark.
        // The file holds a record under exactly that key, so a lookup that converts without
        // checking would find the wrong vehicle.
        QTest::newRow("id outside Latin-1") << techdata::makeRecord(QStringLiteral("?"), "1") << QStringLiteral("\u20AC")
                                            << false;
        QTest::newRow("real id among padding") << padding + car + padding << QStringLiteral("CAR1") << true;
    }

    void techDataLookupAndReaderAgree()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, id);
        QFETCH(bool, found);
        // A folder of its own, so the shared generali.dat stays as the other tests expect it.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("generali.dat"));
        QVERIFY(testsupport::writeFile(path, file));
        QCOMPARE(techdata::findRecord(path, id), found ? techdata::Found : techdata::NotFound);
        QList<techdata::Record> records;
        // The reader succeeds even when nothing matches: its result tells whether the file could
        // be read, and the list tells what was found.
        QVERIFY(techdata::readRecords(path, id, 30, &records));
        QCOMPARE(records.size(), found ? 1 : 0);
        if (found) {
            QCOMPARE(records.at(0).carId, id);
            // The number is parsed from the record's content, "00000007", leading zeros and all.
            QCOMPARE(records.at(0).number, 7);
        }
    }

    // ---- Dispatch and stack --------------------------------------------------

    void entriesDispatchAndTheStackFollows()
    {
        auto form = formOn(kAldebaran);
        form->show();
        // The form does not open pages itself; it asks the main window through this signal, which
        // is what the test watches.
        QSignalSpy events(form.get(), &TBaseWidget::requestActionEventToMainFormTimed);
        form->setFunctionLst(0);

        // MENU: the submenu shows and is pushed; Left goes back.
        form->lstbxSelectBoxFunction_returnPressed(1);
        // The stack is a depth and an array: iSequenceFunction went from 0 to 1, and slot 1 holds
        // this level. Slot 0 belongs to the main menu.
        QCOMPARE(form->iFunctionMenuSel, 1);
        QCOMPARE(iSequenceFunction, 1);
        QCOMPARE(viSequenceFunction[1], 1);
        QVERIFY(form->grab().save(testsupport::screenshotPath(QStringLiteral("selection-menu-sub"))));
        // HTML: the page is asked for; the page opens over the menu, so
        // nothing is pushed and one Left goes back one level.
        form->lstbxSelectBoxFunction_returnPressed(0);
        QCOMPARE(events.count(), 1);
        QCOMPARE(events.at(0).at(0).toString(), QStringLiteral("onSelfendrForm_launchInfoTecnDg,false"));
        QCOMPARE(iSequenceFunction, 1);
        QCOMPARE(form->iFunctionMenuSel, 1);
        QTest::keyClick(form->lstbxSelectBoxFunction, Qt::Key_Left);
        QCOMPARE(iSequenceFunction, 0);
        QCOMPARE(form->iFunctionMenuSel, 0);
        QCOMPARE(menuRows(form->lstbxSelectBoxFunction).size(), 5);

        // FUNCTION: the launch with its number, then the push.
        form->threadFactory = [] { return new ReadyThread; };
        form->lstbxSelectBoxFunction_returnPressed(0);
        // The number comes from the action, FUNCTION4, not from the row, which is 0. The caption
        // is passed on as declared, not in the capitals of the list.
        QCOMPARE(iFunctionSel, 4);
        QCOMPARE(strMacroFunctionSel, QStringLiteral("Tagliando"));
        QCOMPARE(iSequenceFunction, 1);
        QCOMPARE(viSequenceFunction[1], 0);

        // ROAD: the system list for a road test.
        iSequenceFunction = 0;
        form->lstbxSelectBoxFunction_returnPressed(4);
        // The two lists take turns: a system entry hides the function menu and shows the list of
        // systems at step 4. The entry's row is kept in iLastFunction, so that coming back can run
        // it again.
        QVERIFY(form->lstbxSelectBoxFunction->isHidden());
        QVERIFY(!form->lstbxSelectBox->isHidden());
        QCOMPARE(form->iStep, 4);
        QVERIFY(form->blFunctionPlantList);
        QVERIFY(form->blRoadTestRequested);
        QVERIFY(blDiagnosiNormal);
        QCOMPARE(iLastFunction, 4);
        QCOMPARE(iSequenceFunction, 1);

        // Left on the system list of an entry returns to its menu.
        QTest::keyClick(form->lstbxSelectBox, Qt::Key_Left);
        QVERIFY(!form->lstbxSelectBoxFunction->isHidden());
        QCOMPARE(iSequenceFunction, 0);

        // A row past the list or an unknown action.
        form->lstbxSelectBoxFunction_returnPressed(9);
        // The depth is still 0, so neither a row outside the list nor its missing action was
        // pushed.
        QCOMPARE(iSequenceFunction, 0);
    }

    void separatorRowAndMenuWithoutEntries()
    {
        // Set before the list is filled, since the separator is added while the rows are made.
        // init turns it off again for the next test.
        blDgnSep = true;
        writeDescription(characteristics({{0, "MENU0", "Zero"}, {0, "MENU7", "Sette"}, {0, "ROAD", "Strada"},
                                          {0, "SEL", "Diagnosi"}}));
        auto form = formOn(kAldebaran);
        form->show();
        // Counts entries, not rows: the separator makes five rows of four entries. Below it row
        // and entry part ways, so SEL is entry 3 but row 4, and pressing row 4 must still reach
        // it. MENU7 also shows that an entry naming a menu never declared stays in the list, while
        // one whose menu was emptied by the filter goes.
        QCOMPARE(form->setFunctionLst(0), 4);
        // The last entry is a text row: a separator stands above SEL.
        QCOMPARE(menuRows(form->lstbxSelectBoxFunction), QStringList({"ZERO", "SETTE", "STRADA", "", "DIAGNOSI"}));
        // MENU0 and a menu that has no entries do nothing and push nothing;
        // nor does the separator.
        form->lstbxSelectBoxFunction_returnPressed(0);
        form->lstbxSelectBoxFunction_returnPressed(1);
        form->lstbxSelectBoxFunction_returnPressed(3);
        QCOMPARE(iSequenceFunction, 0);
        QVERIFY(form->lstbxSelectBox->isHidden());
        // The same list of systems as for ROAD, but without the road-test request. That flag is
        // what separates the two entries.
        form->lstbxSelectBoxFunction_returnPressed(4);
        QVERIFY(form->blFunctionPlantList);
        QVERIFY(!form->blRoadTestRequested);
        QCOMPARE(iSequenceFunction, 1);
    }

    // With the depth at its highest index, another push would write past the end of
    // viSequenceFunction. The form overwrites the top slot instead and keeps the depth, so one
    // Left afterwards goes down a single level as usual.
    void fullStackReplacesItsTop()
    {
        auto form = formOn(kAldebaran);
        form->setFunctionLst(0);
        for (int i = 0; i < kFunctionMenuStackSize; ++i)
            viSequenceFunction[i] = 0;
        iSequenceFunction = kFunctionMenuStackSize - 1;
        viSequenceFunction[kFunctionMenuStackSize - 1] = 0;
        form->lstbxSelectBoxFunction_returnPressed(1);   // MENU1
        QCOMPARE(iSequenceFunction, kFunctionMenuStackSize - 1);
        QCOMPARE(viSequenceFunction[kFunctionMenuStackSize - 1], 1);
        form->lstbxSelectBoxFunction_leftPressed();
        QCOMPARE(iSequenceFunction, kFunctionMenuStackSize - 2);
        iSequenceFunction = 0;
    }

    void usageNoteBeforeTheEntry()
    {
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("plugins/text/ita/note")));
        // Note 3 belongs to the PLANT5 entry of kMenus. The text has a line break and a tag to
        // show how the form treats both: the break becomes a space and the tag is shown literally,
        // not taken as formatting.
        QVERIFY(testsupport::writeFile(m_root + QStringLiteral("plugins/text/ita/note/notauso3.txt"),
                                       "Collegare il cavo\nall'ABS <b>prima</b>."));
        auto form = formOn(kAldebaran);
        form->show();
        form->setFunctionLst(0);
        form->lstbxSelectBoxFunction->setCurrentRow(2);
        QTest::keyClick(form->lstbxSelectBoxFunction, Qt::Key_Return);
        QVERIFY(form->blNoteShown);
        QVERIFY(!form->txtedRE_AreaReport->isHidden());
        QCOMPARE(form->txtedRE_AreaReport->toPlainText(), QStringLiteral("Collegare il cavo all'ABS <b>prima</b>."));
        // Showing the note is not yet entering the entry, so nothing is pushed. Otherwise Esc on
        // the note would have to take a level back as well.
        QCOMPARE(iSequenceFunction, 0);
        QVERIFY(form->grab().save(testsupport::screenshotPath(QStringLiteral("selection-menu-note"))));
        // Esc returns to the list; the next Return shows the note again.
        QTest::keyClick(form.get(), Qt::Key_Escape);
        QVERIFY(form->txtedRE_AreaReport->isHidden());
        QVERIFY(!form->blNoteShown);
        QCOMPARE(iSequenceFunction, 0);
        QTest::keyClick(form->lstbxSelectBoxFunction, Qt::Key_Return);
        QVERIFY(form->blNoteShown);
        // Return on the note runs the entry: plant 5 chosen from the list.
        QTest::keyClick(form.get(), Qt::Key_Return);
        QVERIFY(form->txtedRE_AreaReport->isHidden());
        QVERIFY(!form->blNoteShown);
        QCOMPARE(iSequenceFunction, 1);
        // A PLANT entry picks its system itself and clears this flag; ROAD, which lets the user
        // choose from the list, leaves it set.
        QVERIFY(!blDiagnosiNormal);

        // Without the note file the entry runs at once.
        QVERIFY(QFile::remove(m_root + QStringLiteral("plugins/text/ita/note/notauso3.txt")));
        // The PLANT5 run left the depth at 1. Without this line runPlugin(0) would run that entry
        // again instead of starting from the main menu.
        iSequenceFunction = 0;
        form->runPlugin(0);
        form->setFunctionLst(0);
        form->lstbxSelectBoxFunction_returnPressed(2);
        QVERIFY(!form->blNoteShown);
        QCOMPARE(iSequenceFunction, 1);
    }

    void alternativeSystems()
    {
        auto form = formOn(kAldebaran);
        Answers answers;
        answers.selectRow = 1;
        QCOMPARE(form->selectFunction(QStringLiteral("#12;7")), 0);   // no plantfunction.ini
        // Written after the form was built and after a first call without it, so the later calls
        // show that the file is read when a choice is asked for, not kept from the start.
        QVERIFY(testsupport::writeFile(functionFolder() + "plantfunction.ini",
                                       "[plant]\n12=3;1234\n7=5;0\n8=206\n9=205;205\n[rename]\n5=206\n"));
        // One choice only: no chooser.
        QCOMPARE(form->selectFunction(QStringLiteral("#12;7")), 0);
        // Neither part of this list is a number, so there is nothing to offer and no box may open.
        QCOMPARE(form->selectFunction(QStringLiteral("#;x")), 0);
        QVERIFY(answers.texts.isEmpty());
        CommonArea->carDatabase.iPlantCode = 5;
        CommonArea->carDatabase.strNumeroSistema = QStringLiteral("205");
        // Row 1 is taken and the call returns 1. The calls above returned 0 because there was
        // nothing to choose, and the cancelled one below returns 0 too, so a caller cannot tell
        // these cases apart by the result.
        QCOMPARE(form->selectFunction(QStringLiteral("#9;8")), 1);
        QCOMPARE(answers.texts, QStringList({"select:ABS ESP|ABS Brandt|ABS Brandt"}));
        QCOMPARE(CommonArea->carDatabase.strNumeroSistema, QStringLiteral("205"));
        answers.selectRow = -1;
        QCOMPARE(form->selectFunction(QStringLiteral("#9;8")), 0);
        QVERIFY(QFile::remove(functionFolder() + "plantfunction.ini"));
    }

    // ---- Entry modes ---------------------------------------------------------

    void comingBackRunsTheLastEntryAgain()
    {
        auto form = formOn(kAldebaran);
        form->setFunctionLst(0);
        // Row 3 is SEL in the unfiltered main menu. Its run leaves depth 1 and the row in
        // iLastFunction, the two globals that the next runPlugin(0) relies on.
        form->lstbxSelectBoxFunction_returnPressed(3);   // SEL
        QCOMPARE(iSequenceFunction, 1);
        QCOMPARE(iLastFunction, 3);
        // The diagnosis ran; the shell runs the form again.
        form->runPlugin(0);
        QVERIFY(form->lstbxSelectBoxFunction->isHidden());
        QVERIFY(!form->lstbxSelectBox->isHidden());
        QVERIFY(form->blFunctionPlantList);
        QVERIFY(form->blFunctionListActive);
        // Still 1: running the entry again must not push it a second time, or the mechanic would
        // need one more Left after each diagnosis.
        QCOMPARE(iSequenceFunction, 1);
        QCOMPARE(menuRows(form->lstbxSelectBox), QStringList({"Iniezione", "ABS", "Clima"}));
    }

    void tpmsImportFromTheKey()
    {
        const QString key = m_root + QStringLiteral("key/");
        const QString device = m_root + QStringLiteral("sda");
        QVERIFY(QDir().mkpath(key));
        QVERIFY(testsupport::writeFile(device, "disk"));
        // The lines before the first row of asterisks form no block, so MARCA=Z must not be
        // offered. One block ends its lines with CR LF and the other with LF alone; both have to
        // be read. The choice lists BRENTA, the later block, first.
        QVERIFY(testsupport::writeFile(
            key + QStringLiteral("REPORT.INF"),
            "intestazione\n[INFO_CAR]\nMARCA=Z\n"
            "*****\r\n[INFO_CAR]\r\nMARCA=AURELIA\r\nMODELLO=CIVETTA\r\nANNO=2008\r\nDATAORA=01/02/2024 10:00\r\n"
            "IDSISTEMA=7001\r\n[TPM_ID]\r\nAD=A1\r\nPD=A2\r\nPS=A3\r\nAS=A4\r\n"
            "*****\n[INFO_CAR]\nMARCA=BRENTA\nMODELLO=BORA\nANNO=2011\nDATAORA=03/04/2024 11:30\nIDSISTEMA=7002\n"
            "[TPM_ID]\nAD=B1\nPD=B2\nPS=B3\nAS=B4\n"));
        QVERIFY(testsupport::writeFile(QStringLiteral("main.ini"), "[usbkey]\nusbkey_device=" + device.toUtf8()
                                                                       + "\nusbkey_mountpoint=" + key.toUtf8() + "\n"));
        // The section is found by the report's IDSISTEMA, 7002, and its two values end up in the
        // vehicle record as multiplexer setting and error list. They are compared below.
        QVERIFY(testsupport::writeFile(QStringLiteral("sp_tpms.ini"), "[7002]\nmux=000F00870000\nerrlist=087\n"));
        // A numbered file left by an interrupted import is not read.
        QVERIFY(testsupport::writeFile(QStringLiteral("REPORT_TPMS.INF"), "[INFO_CAR_1]\nMARCA=VECCHIO\n"));
        const QString standIns = m_root + QStringLiteral("stand-ins");
        writeStandIns(standIns, device);
        qputenv("PATH", standIns.toLocal8Bit() + ':' + m_path);
        QFile::remove(m_root + QStringLiteral("board.log"));

        // A vehicle of the database was chosen before the import.
        auto form = formOn(kAldebaran);
        form->show();
        QSignalSpy launch(form.get(), &TSelFendraForm::launchDiagnosis);
        Answers answers;
        // Mode 10 starts the import and returns before it is finished, so the test waits for the
        // boxes. Two are expected: the request to insert the key and the choice of a report.
        form->runPlugin(10);
        // The key is mounted and released at the answers of its programs.
        QTRY_COMPARE_WITH_TIMEOUT(answers.texts.size(), 2, 60000);
        QVERIFY(answers.texts.at(0).contains(QStringLiteral("Inserire l'USB-KEY")));
        QCOMPARE(answers.texts.at(1), QStringLiteral("select:BRENTA BORA 2011 > 03/04/2024 11:30|"
                                                     "AURELIA CIVETTA 2008 > 01/02/2024 10:00"));
        QCOMPARE(launch.count(), 1);
        const TCommonAreaA& area = *CommonArea;
        // Row 0 was chosen, so all values come from the BRENTA block. ANNO fills
        // strReportVersione, and the TPM_ID keys map to wheels: AD=B1 is front right, AS=B4 front
        // left.
        QCOMPARE(area.strReportMarca, QStringLiteral("BRENTA"));
        QCOMPARE(area.strReportVersione, QStringLiteral("2011"));
        QCOMPARE(area.strTpmsIdFrontRight, QStringLiteral("B1"));
        QCOMPARE(area.strTpmsIdFrontLeft, QStringLiteral("B4"));
        QCOMPARE(area.strTpmsIdSistema, QStringLiteral("7002"));
        QCOMPARE(area.blTpmsFlag, 1);
        QCOMPARE(area.carDatabase.iPlantCode, 87);
        QCOMPARE(area.carDatabase.strNumeroSistema, QStringLiteral("7002"));
        QCOMPARE(area.carDatabase.strSettaggioMultiplexer, QStringLiteral("000F00870000"));
        QCOMPARE(area.carDatabase.strErrlist, QStringLiteral("087"));
        QCOMPARE(area.carDatabase.iSystemSelected, 1);
        QCOMPARE(area.carDatabase.strModello, QStringLiteral("BORA"));
        QVERIFY(!blDiagnosiNormal);
        // Both files were working copies in the current folder, and the import clears them away. A
        // copy left behind could be taken for a new report by the next import.
        QVERIFY(!QFile::exists(QStringLiteral("REPORT.INF")));
        QVERIFY(!QFile::exists(QStringLiteral("REPORT_TPMS.INF")));
        QVERIFY(QFile::exists(key + QStringLiteral("REPORT.INF")));   // the key keeps its report
        const QStringList calls = QString::fromUtf8(testsupport::readFile(m_root + "board.log")).split('\n', Qt::SkipEmptyParts);
        // The whole log is compared, so the order counts: look for the partition, prepare the
        // folder, mount, unmount. The mount is read-only and there is exactly one umount for it.
        QCOMPARE(calls, QStringList({"fdisk -l " + device, "mkdir -p " + key,
                                     "mount -t ext3 -o ro,nosuid,nodev,noexec " + device + "1 " + key,
                                     "umount " + key}));

        // Aldebaran was chosen before the import. Its id must not remain beside the imported make
        // and model, or the record would describe two vehicles at once.
        QVERIFY(area.carDatabase.strIdVettura.isEmpty());

        // The next run forgets the import, and comes back to the makers,
        // not to the vehicle chosen before it.
        form->runPlugin(0);
        QCOMPARE(CommonArea->blTpmsFlag, 0);
        QCOMPARE(form->iStep, 0);
        QCOMPARE(CommonArea->carDatabase.iCarSelected, 0);
        QVERIFY(form->lstbxSelectBoxFunction->isHidden());
        QCOMPARE(menuRows(form->lstbxSelectBox).size(), 2);
        QCOMPARE(menuRows(form->lstbxSelectBox).at(1).trimmed(), QStringLiteral("BOREALE"));

        // A system id that is no short number launches nothing.
        QVERIFY(testsupport::writeFile(key + QStringLiteral("REPORT.INF"),
                                       "*****\n[INFO_CAR]\nMARCA=X\nIDSISTEMA=7;1\n"));
        answers.texts.clear();
        form->runPlugin(10);
        // Three boxes this time: the request, the choice, then the refusal of the id. The launch
        // count below stays at 1 from the first import.
        QTRY_COMPARE_WITH_TIMEOUT(answers.texts.size(), 3, 60000);
        QCOMPARE(launch.count(), 1);
        QVERIFY(answers.texts.at(2).contains(QStringLiteral("non valido")));
        QVERIFY(!QFile::exists(QStringLiteral("REPORT.INF")));

        // A report without blocks gives an empty choice; cancelling leaves the form.
        QVERIFY(testsupport::writeFile(key + QStringLiteral("REPORT.INF"), "[INFO_CAR]\nMARCA=X\n"));
        answers.texts.clear();
        answers.selectRow = -1;
        form->runPlugin(10);
        // value(1) gives an empty string while the second box has not come yet, so the wait can
        // repeat the check; at(1) would stop the program there.
        QTRY_COMPARE_WITH_TIMEOUT(answers.texts.value(1), QStringLiteral("select:"), 60000);
        QCOMPARE(launch.count(), 1);
        QFile::remove(QStringLiteral("main.ini"));
        QFile::remove(QStringLiteral("sp_tpms.ini"));
    }

    // While the key is mounted and read, the form under the wait box takes
    // no key: the mechanic cannot see what a key would do to it.
    void keysWaitWhileTheKeyIsRead()
    {
        const QString key = m_root + QStringLiteral("key3/");
        const QString disk = m_root + QStringLiteral("sdc");
        const QString flag = m_root + QStringLiteral("mount-may-end");
        // A flag left from before would let the mount end at once, and the keys would no longer
        // fall inside the wait.
        QFile::remove(flag);
        QVERIFY(QDir().mkpath(key));
        QVERIFY(testsupport::writeFile(disk, "disk"));
        QVERIFY(testsupport::writeFile(key + "REPORT.INF", "*****\n[INFO_CAR]\nMARCA=X\nIDSISTEMA=1\n"));
        QVERIFY(testsupport::writeFile(QStringLiteral("main.ini"), "[usbkey]\nusbkey_device=" + disk.toUtf8()
                                                                       + "\nusbkey_mountpoint=" + key.toUtf8() + "\n"));
        const QString standIns = m_root + QStringLiteral("stand-ins3");
        writeStandIns(standIns, disk, "while [ ! -f '" + flag.toUtf8() + "' ]; do sleep 0.05; done\n");
        qputenv("PATH", standIns.toLocal8Bit() + ':' + m_path);
        const QString log = m_root + QStringLiteral("board.log");
        QFile::remove(log);

        auto form = formOn(kAldebaran);
        form->show();
        form->activateWindow();
        QSignalSpy launch(form.get(), &TSelFendraForm::launchDiagnosis);
        Answers answers;
        answers.selectRow = -1;
        form->runPlugin(10);
        QTRY_VERIFY_WITH_TIMEOUT(testsupport::readFile(log).contains("mount "), 60000);
        const int step = form->iStep;
        const int selected = CommonArea->carDatabase.iCarSelected;
        const QStringList makers = menuRows(form->lstbxSelectBox);
        const int row = form->lstbxSelectBox->currentRow();
        // Each of these keys could do something on the maker list: move the row, leave, choose or
        // go back. The step, the vehicle, the rows and the current row noted above are compared to
        // catch any of them.
        keypad::strikes({Qt::Key_Down, Qt::Key_Escape, Qt::Key_Return, Qt::Key_Left}, form.get());
        QCOMPARE(form->iStep, step);
        QCOMPARE(CommonArea->carDatabase.iCarSelected, selected);
        QCOMPARE(menuRows(form->lstbxSelectBox), makers);
        QCOMPARE(form->lstbxSelectBox->currentRow(), row);
        // Only the request to insert the key so far: the keys opened no box, and the choice waits
        // for the mount.
        QCOMPARE(answers.texts.size(), 1);

        // The import goes on at the mount's end, its choice in front.
        QVERIFY(testsupport::writeFile(flag, "x"));
        QTRY_COMPARE_WITH_TIMEOUT(answers.texts.size(), 2, 60000);
        QVERIFY2(answers.texts.at(1).startsWith(QStringLiteral("select:X")), qPrintable(answers.texts.at(1)));
        // The choice was cancelled by selectRow = -1, so the import ends without a diagnosis.
        QCOMPARE(launch.count(), 0);
        // No wait box is left over the form.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QFile::remove(QStringLiteral("main.ini"));
    }

    void tpmsImportFailures_data()
    {
        QTest::addColumn<int>("prompt");
        QTest::addColumn<bool>("device");
        QTest::addColumn<bool>("partition");
        QTest::addColumn<bool>("report");
        QTest::addColumn<QString>("message");
        // An empty message means that no box follows the request: the import ends quietly when it
        // is not confirmed.
        QTest::newRow("not confirmed") << -1 << true << true << true << QString();
        QTest::newRow("no key") << 1 << false << true << true << QStringLiteral("USB-KEY non trovato");
        QTest::newRow("no partition") << 1 << true << false << true << QStringLiteral("Copia non avvenuta, verificare");
        QTest::newRow("no report") << 1 << true << true << false << QStringLiteral("File non trovato.");
    }

    void tpmsImportFailures()
    {
        QFETCH(int, prompt);
        QFETCH(bool, device);
        QFETCH(bool, partition);
        QFETCH(bool, report);
        QFETCH(QString, message);
        const QString key = m_root + QStringLiteral("key2/");
        const QString disk = m_root + QStringLiteral("sdb");
        // The rows share this folder and this disk file. What the row before left is removed
        // first, or the rows without a device or a report would find one.
        QDir(key).removeRecursively();
        QFile::remove(disk);
        QVERIFY(QDir().mkpath(key));
        if (device)
            QVERIFY(testsupport::writeFile(disk, "disk"));
        if (report)
            QVERIFY(testsupport::writeFile(key + "REPORT.INF", "*****\n[INFO_CAR]\nMARCA=X\nIDSISTEMA=1\n"));
        QVERIFY(testsupport::writeFile(QStringLiteral("main.ini"), "[usbkey]\nusbkey_device=" + disk.toUtf8()
                                                                       + "\nusbkey_mountpoint=" + key.toUtf8() + "\n"));
        const QString standIns = m_root + QStringLiteral("stand-ins2");
        writeStandIns(standIns, partition ? disk : QStringLiteral("/nothing"));
        qputenv("PATH", standIns.toLocal8Bit() + ':' + m_path);

        // Set to 1 so that the check for 0 at the end proves that the import reset it, rather than
        // finding it untouched.
        CommonArea->carDatabase.iCarSelected = 1;
        auto form = std::make_unique<MenuForm>();
        QSignalSpy launch(form.get(), &TSelFendraForm::launchDiagnosis);
        Answers answers;
        answers.prompt = prompt;
        form->runPlugin(10);
        // One box when the request is not confirmed, otherwise the request and the error. The
        // choice of a report must not appear in any of these rows.
        QTRY_COMPARE_WITH_TIMEOUT(answers.texts.size(), message.isEmpty() ? 1 : 2, 60000);
        QCOMPARE(launch.count(), 0);
        if (!message.isEmpty())
            QVERIFY2(answers.texts.at(1).contains(message), qPrintable(answers.texts.at(1)));
        // Back to the maker list.
        QCOMPARE(CommonArea->carDatabase.iCarSelected, 0);
        QCOMPARE(form->iStep, 0);
        QVERIFY(!QFile::exists(QStringLiteral("REPORT.INF")));
        QFile::remove(QStringLiteral("main.ini"));
    }
};

QTEST_MAIN(TestSelMenus)
#include "tst_selmenus.moc"
