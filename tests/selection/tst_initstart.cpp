// The start form: the product code of les.ini with its edition and change
// of product, the main list and the last-fifty list with their keys, the
// vehicle history of last50cr.dat, and the technical-data browser over the
// demo's level files (reading only the chosen byte ranges, clamped to the
// file; a missing or empty level shows the database box).

#include "core/globals.h"
#include "core/runstate.h"
#include "core/util.h"
#include "demo/packer/menudata.h"
#include "selection/tinitstart.h"
#include "shell/vehiclelist.h"
#include "tests/support/formprobe.h"
#include "tests/support/testscreen.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tfontcollector.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

using testsupport::requested;
using testsupport::rows;

// The view the form shows, by its widget's name.
QString view(const TInitStartForm& form)
{
    // The casts give the braced list one element type. The test is isHidden() and not isVisible(),
    // because isHidden() tells a widget's own state even while the form itself is not shown. A
    // view pointer may still be null, so it is checked first. If two views were left unhidden, the
    // earlier one in this order would be reported.
    for (QWidget* w : {static_cast<QWidget*>(form.lstbxSelectBox), static_cast<QWidget*>(form.lstbxSelectBoxLast),
                       static_cast<QWidget*>(form.lstbxSelectBoxHistory),
                       static_cast<QWidget*>(form.lstbxSelectBoxIpData), static_cast<QWidget*>(form.txtedIpData)}) {
        if (w && !w->isHidden())
            return w->objectName();
    }
    // With no view showing, the empty name fails a comparison with any widget name.
    return QString();
}

// Items 1 and 4 carry the action "never" so that running it by mistake shows up among the recorded
// events. Item 3 has no action, item 5 opens the browser, and item 6 goes through a function in
// the block below. Tests address these entries by row, counted from 0, so item 6 is row 5;
// reordering them breaks those tests.
const char kDescription[] = R"(<doc>
<characteristic type="items_count" value="6"/>
<characteristic type="item1caption" value="Diagnosi"/>
<characteristic type="item1action" value="requestActionEventToMainFormTimed(never,false);"/>
<characteristic type="item2caption" value="Prova"/>
<characteristic type="item2action" value="requestActionEventToMainFormTimed(prova,false);"/>
<characteristic type="item3caption" value="Servizio"/>
<characteristic type="item4caption" value="Ultimi 50"/>
<characteristic type="item4action" value="requestActionEventToMainFormTimed(never,false);"/>
<characteristic type="item5caption" value="Dati tecnici"/>
<characteristic type="item5action" value="showipdata"/>
<characteristic type="item6caption" value="Altro"/>
<characteristic type="item6action" value="executefunction altro"/>
<functions>
function altro{
	requestActionEventToMainFormTimed(altro,false);
}
</functions>
</doc>
)";

} // namespace

// The tests share process-wide globals and one temporary folder that is also the working
// directory. The form reads its input files and some globals while it is built, so a test writes
// its files and sets its flags before makeForm(). Choosing a product overwrites
// strConfigurationDirectory, where the next form looks for its description, so a test that does so
// has to put the saved value back.
class TestInitStart : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Working directory from before the run, put back in cleanupTestCase().
    QString m_saved;
    // Owns the collector that the global fc points to, so it has to outlive the forms built by the
    // tests.
    std::unique_ptr<TFontCollector> m_fonts;
    QStringList m_boxes;   // captions and texts of the boxes shown

    // An absolute path to the folder the form reaches through the relative "plugins/initfendra";
    // the two meet because the working directory is m_dir.
    QString ipDataFolder() const { return m_dir.filePath(QStringLiteral("plugins/initfendra/ipdata")); }

    // The demo tree's level files, each padded past its last range with an
    // entry and bytes no range names: a reader of the whole file would show
    // the entry or stop at the damage.
    void writeLevelFiles()
    {
        QList<QByteArray> levels;
        QString error;
        QVERIFY2(packer::ipDataLevels(QString::fromUtf8(testsupport::readFile(
                                          testsupport::sourcePath(QStringLiteral("demo/ipdata/tree.txt")))),
                                      &levels, &error),
                 qPrintable(error));
        // Six files, numbered 0 to 5, match the six lists from "Marca" to "Dati Tecnici" that the
        // browser test walks through.
        QCOMPARE(levels.size(), 6);
        // Another test may have left its own level files here, and the folder must hold just the
        // demo's.
        QDir(ipDataFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(ipDataFolder()));
        for (int n = 0; n < levels.size(); ++n) {
            // Level 0 is the starting list, with no earlier choice to supply a byte range, so it
            // gets no padding.
            const QByteArray padding = n == 0 ? QByteArray() : QByteArray("<model name=\"OUTSIDE\"/>\n<broken <<");
            QVERIFY(testsupport::writeFile(ipDataFolder() + QStringLiteral("/dati_%1.xml").arg(n),
                                           levels.at(n) + padding));
        }
    }

    std::unique_ptr<TInitStartForm> makeForm()
    {
        // The form has no parent widget, so the unique_ptr is its sole owner. les.ini,
        // last50cr.dat and blSolvarOn must be in place before this call; changes made to them
        // afterwards do not reach the lists already filled.
        auto form = std::make_unique<TInitStartForm>(nullptr, QByteArray("plugins/initfendra"));
        form->setGeometry(0, 0, 294, 232);
        return form;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_saved = QDir::currentPath();
        // From here on relative paths such as "les.ini" and "plugins/..." resolve inside the
        // temporary folder. This has to come before the relative mkpath and writeFile calls below.
        QDir::setCurrent(m_dir.path());
        strSubDirFiles.clear();
        strDbDir = QStringLiteral("plugins/veicoli/");
        strImagesPath = QStringLiteral("img320");
        subDirLanguage = QStringLiteral("ita");
        strReserveLanguage = QStringLiteral("ita");
        scalefactory = 0.4f;
        strConfigurationDirectory = m_dir.filePath(QStringLiteral("conf"));
        QVERIFY(QDir().mkpath(strConfigurationDirectory));
        QVERIFY(QDir().mkpath(QStringLiteral("plugins/text/ita")));
        // Maps the fuel codes of the level files to words: a fuel entry named "2" is listed as
        // "Diesel".
        QVERIFY(testsupport::writeFile(QStringLiteral("plugins/text/ita/carb.txt"), "1;Benzina;\n2;Diesel;\n"));
        const QString plain = m_dir.filePath(QStringLiteral("plain.xml"));
        QVERIFY(testsupport::writeFile(plain, kDescription));
        // The form gets its description in the form cryptFile() writes, so the plain text is first
        // saved under another name and then converted into the configuration folder.
        QVERIFY(cryptFile(plain, strConfigurationDirectory + QStringLiteral("/initstart_configuration.xml")));
        m_fonts = std::make_unique<TFontCollector>(nullptr, "fontcollector");
        fc = m_fonts.get();
        // Every box answers at once, noting what it said.
        QGenericFormModal::setModalAnswerer([this](QGenericFormModal* dialog) {
            // Other modal forms are answered as well, but only a message box has a caption and
            // text to note. An entry reads "caption: text", which is the shape the browser test
            // compares.
            if (auto* box = qobject_cast<TMessageBox*>(dialog))
                m_boxes << box->getCaptionLabel()->text() + QStringLiteral(": ") + box->getTextLabel()->text();
            return TModalAnswer{true, 1, 0};
        });
    }

    void cleanupTestCase()
    {
        // The installed answerer captured this test object, so an empty one replaces it before the
        // object goes away.
        QGenericFormModal::setModalAnswerer(TModalAnswerer());
        // The global is cleared before its owner is reset, so fc never points to a deleted
        // collector.
        fc = nullptr;
        m_fonts.reset();
        releaseSharedRecord();
        blSelProdLock = false;
        blMultiProd = true;
        blSolvarOn = false;
        strConfigurationDirectory = QStringLiteral("default_configuration");
        // Leaves the temporary folder before m_dir's destructor removes it; some platforms refuse
        // to delete a process's working directory.
        QDir::setCurrent(m_saved);
    }

    // Runs before each test and each data row. The result of remove() is ignored because the file
    // is often not there. Database folders and level files made by an earlier test are not cleared
    // here, so a test that needs them absent must see to it itself.
    void init()
    {
        m_boxes.clear();
        QFile::remove(QStringLiteral("les.ini"));
        QFile::remove(QStringLiteral("last50cr.dat"));
    }

    // ---- Product code ------------------------------------------------------

    void productCodeChoosesEdition_data()
    {
        // An empty "les" stands for no file at all. "db" is the value expected in strDirDbProduct
        // and "configuration" the folder chosen once the product is entered.
        QTest::addColumn<QByteArray>("les");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("configuration");
        QTest::newRow("no les.ini") << QByteArray() << " (Omnivo)" << "1" << "510_configuration";
        QTest::newRow("code 8") << QByteArray("[1]\n1_1=540_pbasvthengvba\n1_2=8\n") << " (Rotenza)" << "4"
                                << "540_configuration";
        // 4 lies between the accepted codes 2 and 8 but names no edition, so the result is the
        // same as with no file. Code 0 and a word in place of the number fall back the same way.
        QTest::newRow("code 4 unknown") << QByteArray("[1]\n1_2=4\n") << " (Omnivo)" << "1" << "510_configuration";
        QTest::newRow("code 0") << QByteArray("[1]\n1_2=0\n") << " (Omnivo)" << "1" << "510_configuration";
        QTest::newRow("code 2") << QByteArray("[1]\n1_2=2\n") << " (Carrelo)" << "2" << "520_configuration";
        QTest::newRow("code 16") << QByteArray("[1]\n1_2=16\n") << " (Scanvio)" << "5" << "550_configuration";
        QTest::newRow("not a number") << QByteArray("[1]\n1_2=otto\n") << " (Omnivo)" << "1"
                                      << "510_configuration";
    }

    void productCodeChoosesEdition()
    {
        QFETCH(QByteArray, les);
        QFETCH(QString, suffix);
        QFETCH(QString, db);
        QFETCH(QString, configuration);
        // Writing an empty array would create an empty les.ini, which is a different case from a
        // missing one.
        if (!les.isEmpty())
            QVERIFY(testsupport::writeFile(QStringLiteral("les.ini"), les));
        auto form = makeForm();
        // The list is checked before runPlugin(), so the caption with its edition must already be
        // there after construction.
        QCOMPARE(form->lstbxSelectBox->item(0)->text(), QStringLiteral("Diagnosi") + suffix);
        QCOMPARE(form->strEditionSuffix, suffix);

        // Entering entry 0 replaces the directory, for instance with "540_configuration", which
        // holds no description here. Without the saved value the next data row would build its
        // form from the wrong folder.
        const QString saved = strConfigurationDirectory;
        QSignalSpy events(form.get(), &TBaseWidget::requestActionEventToMainFormTimed);
        form->runPlugin(0);
        // No row is set first: after runPlugin() the current row is 0, the product entry.
        QTest::keyClick(form->lstbxSelectBox, Qt::Key_Return);
        QCOMPARE(strConfigurationDirectory, configuration);
        QCOMPARE(strSubDirFilesProduct, QStringLiteral("auto"));
        QCOMPARE(strDirDbProduct, db);
        // Entry 0's own action never runs: the product's change does.
        QCOMPARE(requested(events), QStringList({"onInitfendraForm_launchSelDiagnosis,false"}));
        strConfigurationDirectory = saved;
        strDirDbProduct.clear();
    }

    void productLockForgetsLesIni()
    {
        QVERIFY(testsupport::writeFile(QStringLiteral("les.ini"), "[1]\n1_2=8\n"));
        auto form = makeForm();
        // The lock is set after construction, so the form has already read code 8 when runPlugin()
        // deletes the file.
        blSelProdLock = true;
        form->runPlugin(0);
        QVERIFY(!QFile::exists(QStringLiteral("les.ini")));
        // A second run with the file already gone must pass without trouble.
        form->runPlugin(0);
        blSelProdLock = false;
        // The code read at construction stays until the form is built again.
        QCOMPARE(form->iProductCode, 8);
    }

    // ---- Main and last-fifty lists -------------------------------------------

    void mainAndLastFiftyKeys()
    {
        auto form = makeForm();
        form->show();
        // The spy is connected before runPlugin(), so an event sent by the start itself would also
        // be counted.
        QSignalSpy events(form.get(), &TBaseWidget::requestActionEventToMainFormTimed);
        form->runPlugin(0);
        QCOMPARE(rows(form->lstbxSelectBox),
                 QStringList({"Diagnosi (Omnivo)", "Prova", "Servizio", "Ultimi 50", "Dati tecnici", "Altro"}));
        QVERIFY(form->grab().save(testsupport::screenshotPath(QStringLiteral("start-main"))));

        // Sets the row explicitly, since coming back from another view puts the main list on row
        // 0.
        const auto enterRow = [&form](int row) {
            form->lstbxSelectBox->setCurrentRow(row);
            QTest::keyClick(form->lstbxSelectBox, Qt::Key_Return);
        };
        enterRow(1);   // its action, then the selection
        enterRow(2);   // no action of its own: the selection only
        enterRow(5);   // a function of the description, nothing more
        // Row 1 gives two events, its action and then the selection; row 2 gives the selection
        // alone; row 5 gives the one from its function. That makes four, in this order.
        QCOMPARE(requested(events), QStringList({"prova,false", "onInitfendraForm_launchSelDiagnosis,false",
                                                 "onInitfendraForm_launchSelDiagnosis,false", "altro,false"}));
        events.clear();

        // Esc on the main list does nothing; Left asks to close only with a product chosen.
        QTest::keyClick(form->lstbxSelectBox, Qt::Key_Escape);
        // With blMultiProd off there is no product choice to go back to, so Left must stay silent;
        // the same key is then tried with it on.
        blMultiProd = false;
        QTest::keyClick(form->lstbxSelectBox, Qt::Key_Left);
        QVERIFY(events.isEmpty());
        blMultiProd = true;
        QTest::keyClick(form->lstbxSelectBox, Qt::Key_Left);
        QCOMPARE(requested(events), QStringList({"onInitStartForm_requestToClose,false"}));
        QCOMPARE(view(*form), QStringLiteral("lstbxSelectBox"));
        events.clear();

        // Row 3 opens the last-fifty list (its own action never runs):
        // four rows without the PC relay.
        enterRow(3);
        QCOMPARE(view(*form), QStringLiteral("lstbxSelectBoxLast"));
        QCOMPARE(rows(form->lstbxSelectBoxLast),
                 QStringList({"Ultimi 50 veicoli", "Ultime 50 diagnosi", "Ultimi 50 tagliandi", "Ultimi 50 check"}));
        QVERIFY(form->grab().save(testsupport::screenshotPath(QStringLiteral("start-last50"))));
        // Row 0 is left out because it opens the history view instead of sending an event.
        for (int row = 1; row <= 3; ++row) {
            form->lstbxSelectBoxLast->setCurrentRow(row);
            QTest::keyClick(form->lstbxSelectBoxLast, Qt::Key_Return);
        }
        // The list has four rows, so no key can reach index 4; the slot is called directly to show
        // that it checks the row itself.
        form->lstbxSelectBoxLast_returnPressed(4);   // no road row
        QCOMPARE(requested(events), QStringList({"onLaunchLastDiagnosis,false", "onLaunchLastMaintenance,false",
                                                 "onLaunchLastCheck,false"}));
        QTest::keyClick(form->lstbxSelectBoxLast, Qt::Key_Escape);
        QCOMPARE(view(*form), QStringLiteral("lstbxSelectBox"));
        // The list returns on row 0 and not on row 3, from which the last-fifty list was opened.
        QCOMPARE(form->lstbxSelectBox->currentRow(), 0);

        // History and back by Left and Esc.
        enterRow(3);
        // The loop above left this list on row 3. Return opens the history, which is row 0, so
        // reopening the list must have reset its row.
        QTest::keyClick(form->lstbxSelectBoxLast, Qt::Key_Return);
        QCOMPARE(view(*form), QStringLiteral("lstbxSelectBoxHistory"));
        QTest::keyClick(form->lstbxSelectBoxHistory, Qt::Key_Return);   // no history: nothing
        QTest::keyClick(form->lstbxSelectBoxHistory, Qt::Key_Escape);
        QCOMPARE(view(*form), QStringLiteral("lstbxSelectBoxLast"));
        QCOMPARE(form->lstbxSelectBoxLast->currentRow(), 0);
        QTest::keyClick(form->lstbxSelectBoxLast, Qt::Key_Return);
        QTest::keyClick(form->lstbxSelectBoxHistory, Qt::Key_Left);
        QTest::keyClick(form->lstbxSelectBoxLast, Qt::Key_Left);
        QCOMPARE(view(*form), QStringLiteral("lstbxSelectBox"));
        // Still the three launches from rows 1 to 3; moving between the views has added no event.
        QCOMPARE(events.count(), 3);

        // With the PC relay the road row exists.
        blSolvarOn = true;
        // blSolvarOn matters while the form is being built, so it can be switched off again at
        // once and the fifth row stays.
        auto relay = makeForm();
        blSolvarOn = false;
        QCOMPARE(relay->lstbxSelectBoxLast->count(), 5);
        QSignalSpy road(relay.get(), &TBaseWidget::requestActionEventToMainFormTimed);
        relay->lstbxSelectBoxLast_returnPressed(4);
        QCOMPARE(requested(road), QStringList({"onLaunchLastRoad,false"}));

        // Ending the screen empties the main list; a later runPlugin() has to fill it again.
        QVERIFY(form->endScreen(TEndReason::Back));
        QCOMPARE(form->lstbxSelectBox->count(), 0);
    }

    // ---- Vehicle history -----------------------------------------------------

    void historyRowsAndTheirProducts()
    {
        // Five sections give four rows, because auto2 has an empty id and is skipped. The rows
        // after it move up: auto3 becomes row 1, auto4 row 2 and auto5 row 3, and the calls below
        // use these row numbers.
        QVERIFY(testsupport::writeFile(QStringLiteral("last50cr.dat"),
                                       "[auto1]\nauto1_idvettura=A1\nauto1_name=Auto uno\nauto1_db=auto\n"
                                       "[auto2]\nauto2_idvettura=\nauto2_name=Vuoto\nauto2_db=auto\n"
                                       "[auto3]\nauto3_idvettura=C3\nauto3_name=Camion tre\nauto3_db=camion\n"
                                       "[auto4]\nauto4_idvettura=X4\nauto4_name=Strano\n"
                                       "auto4_db=auto);quitapplication(\n"
                                       "[auto5]\nauto5_idvettura=M5\nauto5_name=Moto cinque\nauto5_db=moto\n"));
        // Index 4 is the first slot after the four rows, so this marker shows whether filling the
        // table reaches beyond them. The 9 in indexVett likewise shows that construction resets it
        // to 0.
        vettIdVettura[4].idVettura = QStringLiteral("kept");
        indexVett = 9;
        auto form = makeForm();
        QCOMPARE(indexVett, 0);
        QCOMPARE(rows(form->lstbxSelectBoxHistory), QStringList({"Auto uno", "Camion tre", "Strano", "Moto cinque"}));
        QCOMPARE(form->lstbxSelectBoxHistory->currentRow(), 0);
        // The table follows the visible rows, not the section numbers: slot 1 holds auto3's id
        // because auto2 was dropped.
        QCOMPARE(vettIdVettura[1].idVettura, QStringLiteral("C3"));
        QCOMPARE(vettIdVettura[1].db, QStringLiteral("camion"));
        QCOMPARE(vettIdVettura[3].idVettura, QStringLiteral("M5"));
        QCOMPARE(vettIdVettura[4].idVettura, QStringLiteral("kept"));   // rows after the last stay

        QSignalSpy events(form.get(), &TBaseWidget::requestActionEventToMainFormTimed);
        const QString saved = strConfigurationDirectory;
        // The truck database is missing: the product changes, nothing starts.
        form->lstbxSelectBoxHistory_returnPressed(1);
        QCOMPARE(indexVett, 1);
        QCOMPARE(strSubDirFilesProduct, QStringLiteral("camion"));
        QCOMPARE(strConfigurationDirectory, QStringLiteral("580_configuration"));
        QVERIFY(events.isEmpty());
        // The folder is the one thing that changes between two identical calls, so its presence
        // decides whether the launch event is sent.
        QVERIFY(QDir().mkpath(QStringLiteral("plugins/veicoli/camion/db_autod8")));
        form->lstbxSelectBoxHistory_returnPressed(1);
        QCOMPARE(requested(events), QStringList({"onLaunchVeihicleSelectionLast50,false"}));

        // A product word that is none of the three starts nothing.
        strConfigurationDirectory = saved;
        form->lstbxSelectBoxHistory_returnPressed(2);
        // The chosen index is stored even when the product word is refused, while the
        // configuration stays as it was and the event count remains 1.
        QCOMPARE(indexVett, 2);
        QCOMPARE(strConfigurationDirectory, saved);
        QCOMPARE(events.count(), 1);

        // Cars with the recorded product's database.
        QVERIFY(QDir().mkpath(QStringLiteral("plugins/veicoli/auto/db_autod1")));
        form->lstbxSelectBoxHistory_returnPressed(0);
        // With no les.ini the edition is the default one, whose database is "1", matching the
        // folder db_autod1 made above.
        QCOMPARE(strDirDbProduct, QStringLiteral("1"));
        QCOMPARE(events.count(), 2);
        form->lstbxSelectBoxHistory_returnPressed(3);   // motorbikes: no database here
        QCOMPARE(strSubDirFilesProduct, QStringLiteral("moto"));
        QCOMPARE(events.count(), 2);
        form->lstbxSelectBoxHistory_returnPressed(4);   // no such row
        // An index past the last row returns before indexVett is touched, so it keeps the 3 of the
        // motorbike row.
        QCOMPARE(indexVett, 3);

        strConfigurationDirectory = saved;
        strSubDirFilesProduct = QStringLiteral("auto");
        strDirDbProduct.clear();
    }

    // ---- Technical-data browser ----------------------------------------------

    void browserWalksTheDemoTree()
    {
        // Written before the browser opens, since a missing level 0 would bring up the box instead
        // of the list.
        writeLevelFiles();
        auto form = makeForm();
        form->show();
        form->runPlugin(0);
        QVERIFY(form->executeAction(QStringLiteral("showipdata")));
        QCOMPARE(view(*form), QStringLiteral("lstbxSelectBoxIpData"));
        QVERIFY(!form->lblSelectionType->isHidden());

        // One move through the browser: the row to enter, then the caption and rows expected
        // afterwards.
        struct Step {
            int row;
            QString caption;
            QStringList rows;
        };
        // Row -1 stands for the state just after opening, with no key pressed. The next step
        // enters row 1, VALTORO, and expects its fuels; its row 1, Diesel, then leads to the
        // models. A step's row therefore refers to the list shown by the step before it.
        const QList<Step> steps = {
            {-1, "Marca", {"AURELIA", "VALTORO"}},
            {1, "Carburante", {"Benzina", "Diesel"}},
            {1, "Modello", {"MISTRAL"}},
            {0, "Versione", {"1.9 JTD 85KW", "2.0 JTD 103KW"}},
            {0, "Anno", {"2009"}},
            {0, "Dati Tecnici", {"Motore", "Iniettori"}},
        };
        for (const Step& step : steps) {
            if (step.row >= 0) {
                form->lstbxSelectBoxIpData->setCurrentRow(step.row);
                QTest::keyClick(form->lstbxSelectBoxIpData, Qt::Key_Return);
            }
            QCOMPARE(form->lblSelectionType->text(), step.caption);
            QCOMPARE(rows(form->lstbxSelectBoxIpData), step.rows);
        }
        // Levels count from 0: "Marca" is 0, so "Dati Tecnici", the sixth list, is 5.
        QCOMPARE(form->iIpDataLevel, 5);
        QVERIFY(form->grab().save(testsupport::screenshotPath(QStringLiteral("start-ipdata-list"))));

        // The text of one group, its name as the caption.
        QTest::keyClick(form->lstbxSelectBoxIpData, Qt::Key_Return);
        QCOMPARE(view(*form), QStringLiteral("txtedIpData"));
        QCOMPARE(form->lblSelectionType->text(), QStringLiteral("Motore"));
        QCOMPARE(form->txtedIpData->toPlainText(),
                 QStringLiteral("Cilindrata: 1910 cm3\nPotenza: 85 kW a 4000 giri/min"));
        QVERIFY(form->grab().save(testsupport::screenshotPath(QStringLiteral("start-ipdata-text"))));

        // Up: a released Left from the text, then Left and Esc on the lists,
        // showing what was loaded without reading again.
        QDir(ipDataFolder()).removeRecursively();
        // Just the release is sent, with no press, because the text view acts on the release of
        // Left.
        QTest::keyRelease(form->txtedIpData, Qt::Key_Left);
        QCOMPARE(form->lblSelectionType->text(), QStringLiteral("Dati Tecnici"));
        QCOMPARE(rows(form->lstbxSelectBoxIpData), QStringList({"Motore", "Iniettori"}));
        QTest::keyClick(form->lstbxSelectBoxIpData, Qt::Key_Left);
        QTest::keyClick(form->lstbxSelectBoxIpData, Qt::Key_Escape);
        // Two steps up from level 5 pass "Anno" at 4 and arrive at "Versione" at 3. The two below
        // pass "Modello" and reach "Carburante" at 1.
        QCOMPARE(form->lblSelectionType->text(), QStringLiteral("Versione"));
        QTest::keyClick(form->lstbxSelectBoxIpData, Qt::Key_Left);
        QTest::keyClick(form->lstbxSelectBoxIpData, Qt::Key_Left);
        QCOMPARE(form->lblSelectionType->text(), QStringLiteral("Carburante"));
        QCOMPARE(rows(form->lstbxSelectBoxIpData), QStringList({"Benzina", "Diesel"}));
        QTest::keyClick(form->lstbxSelectBoxIpData, Qt::Key_Left);
        QCOMPARE(rows(form->lstbxSelectBoxIpData), QStringList({"AURELIA", "VALTORO"}));
        // The files were already gone during the whole climb, so a single reread would have left a
        // box here.
        QVERIFY(m_boxes.isEmpty());

        // The level files are gone: entering shows the box and the main list.
        QTest::keyClick(form->lstbxSelectBoxIpData, Qt::Key_Return);
        QCOMPARE(m_boxes, QStringList({"Attenzione: Il database potrebbe essere corrotto o assente."}));
        QCOMPARE(view(*form), QStringLiteral("lstbxSelectBox"));
        QVERIFY(form->lblSelectionType->isHidden());
        // The failed entry also resets the level, so a later opening starts at the first list
        // again.
        QCOMPARE(form->iIpDataLevel, 0);

        // Opening without level file 0: the box, and the view stays.
        QVERIFY(form->executeAction(QStringLiteral("showipdata")));
        QCOMPARE(m_boxes.size(), 2);
        QCOMPARE(view(*form), QStringLiteral("lstbxSelectBox"));
        // An entry's action may open it too.
        form->lstbxSelectBox->setCurrentRow(4);
        // Row 4 is "Dati tecnici", whose action is the same showipdata word, so level 0 is looked
        // for again and a third box appears.
        QTest::keyClick(form->lstbxSelectBox, Qt::Key_Return);
        QCOMPARE(m_boxes.size(), 3);
        // Other unknown actions are accepted without effect.
        QVERIFY(form->executeAction(QStringLiteral("showipdata;")));
        // The trailing semicolon makes it a different word: the call still returns true, but the
        // browser is not tried and no new box appears.
        QCOMPARE(m_boxes.size(), 3);
    }

    void browserRangesAndDamagedFiles()
    {
        // Clears the demo tree so that the two small files written below are the ones the browser
        // finds.
        QDir(ipDataFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(ipDataFolder()));
        const auto level = [this](int n, const QByteArray& bytes) {
            QVERIFY(testsupport::writeFile(ipDataFolder() + QStringLiteral("/dati_%1.xml").arg(n), bytes));
        };
        // Level 1 is 40 bytes: "<fuel name="1"/>" (16) + "<fuel name="2"/>" (16) + 8 more.
        level(0, "<brand name=\"Past the end\">start=\"17\" stop=\"900\"</brand>\n"
                 "<brand name=\"Reversed\">start=\"30\" stop=\"2\"<br/>second line</brand>\n"
                 "<brand name=\"No range\">nothing here</brand>\n"
                 "<brand name=\"Damaged\">start=\"1\" stop=\"41\"</brand>\n");
        // The last 8 bytes are a tag that never closes, so parsing fails there after two complete
        // entries.
        level(1, "<fuel name=\"1\"/><fuel name=\"2\"/><fuel <<");
        auto form = makeForm();
        form->show();
        form->executeAction(QStringLiteral("showipdata"));
        QCOMPARE(rows(form->lstbxSelectBoxIpData), QStringList({"Past the end", "Reversed", "No range", "Damaged"}));

        const auto enter = [&form](int row) {
            form->lstbxSelectBoxIpData->setCurrentRow(row);
            QTest::keyClick(form->lstbxSelectBoxIpData, Qt::Key_Return);
        };
        // Positions count from 1. The first entry fills bytes 1 to 16, so 17 is the start of the
        // second, and the stop of 900 is cut back to the file's 40 bytes. Fuel 2 is listed as
        // Diesel before the broken tag ends the parse.
        enter(0);   // bytes 17 to the end of the file: the second fuel and the rest
        QCOMPARE(rows(form->lstbxSelectBoxIpData), QStringList({"Diesel"}));
        QTest::keyClick(form->lstbxSelectBoxIpData, Qt::Key_Left);
        // Start 30 lies after stop 2, so the range is empty and the view changes to the text. The
        // <br/> in the entry shows up there as a line break.
        enter(1);   // nothing read: the entry's own text
        QCOMPARE(view(*form), QStringLiteral("txtedIpData"));
        QCOMPARE(form->txtedIpData->toPlainText(), QStringLiteral("start=\"30\" stop=\"2\"\nsecond line"));
        QTest::keyClick(form->txtedIpData, Qt::Key_Escape);
        QCOMPARE(view(*form), QStringLiteral("lstbxSelectBoxIpData"));
        enter(2);   // no range: nothing read either
        QCOMPARE(form->txtedIpData->toPlainText(), QStringLiteral("nothing here"));
        QTest::keyClick(form->txtedIpData, Qt::Key_Escape);
        // Stop 41 is one past the 40 bytes, the smallest overshoot, and is clamped too. Both fuels
        // come before the broken tag and are kept.
        enter(3);   // the damage keeps what came before it
        QCOMPARE(rows(form->lstbxSelectBoxIpData), QStringList({"Benzina", "Diesel"}));
        // Entering again reloads the same entries, not twice as many.
        QTest::keyClick(form->lstbxSelectBoxIpData, Qt::Key_Left);
        enter(3);
        QCOMPARE(rows(form->lstbxSelectBoxIpData), QStringList({"Benzina", "Diesel"}));
        QVERIFY(m_boxes.isEmpty());

        // A level 0 without entries: the box, and the browser stays closed.
        QTest::keyClick(form->lstbxSelectBoxIpData, Qt::Key_Left);
        // The first Left goes from the fuels to the brands; this one leaves the top level and
        // closes the browser.
        QTest::keyClick(form->lstbxSelectBoxIpData, Qt::Key_Left);
        QCOMPARE(view(*form), QStringLiteral("lstbxSelectBox"));
        level(0, "not xml at all");
        form->executeAction(QStringLiteral("showipdata"));
        // The ranges above brought up no box, so this is the first, raised by a file that exists
        // but yields no entry.
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(view(*form), QStringLiteral("lstbxSelectBox"));
        QVERIFY(form->lblSelectionType->isHidden());
        // The text view may not have been created, so a null pointer counts as not shown.
        QVERIFY(!form->txtedIpData || form->txtedIpData->isHidden());
    }
};

// The widgets need a QApplication, which this macro creates when Qt Widgets is in use; the guiless
// variant would not do.
QTEST_MAIN(TestInitStart)
#include "tst_initstart.moc"
