// Completing a service-function plan from a writer-made vehicle database:
// units per part number and engine code, the skip marks of the functions,
// system-number rewrites, notes, function archives and their pages, the
// closing messages, and selectDatabase filling the shared record.

#include "core/globals.h"
#include "core/runstate.h"
#include "core/util.h"
#include "demo/packer/vehicledb_writer.h"
#include "services/pokayoke_types.h"
#include "shell/commonarea.h"
#include "tests/support/selectionfixture.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The text writeDatabase turns into the vehicle database; each ecu line belongs to the system line
// above it. Several tests address units by position, such as 0 and 2 in system 50 or 0 and 1 in
// system 60, so new lines belong after the existing ones. All text between the delimiters is data,
// so no comment can go inside.
const char kDatabase[] = R"(
maker TESTA | code=TST
fuel 1
model PROVA
version P 1 | id=TS00000000000001
system 12 | text=Airbag | cable=#2
ecu maker=MK | name=AIRBAG | version=1 | systext=312 | cable=641
system 13 | text=Porte | cable=#5
ecu maker=MK | name=PORTE | version=1 | systext=313 | cable=641
system 20 | text=Clima
ecu maker=MK | name=CLIMA | version=1 | systext=482 | cable=641
system 21 | text=Carrozzeria
ecu maker=MK | name=Alpha | version=1 | systext=101 | cable=641
ecu maker=MK | name=Manual Beta | version=1 | systext=101 | cable=641
ecu maker=MK | name=Gamma | version=1 | systext=101 | cable=641
ecu maker=MK | name=MANUAL DELTA | version=1 | systext=101 | cable=641
system 30 | text=Motore
ecu maker=MK | name=TRIPLE | version=2 | motor=E1 | pn=P1 | type=M1 | systext=130 | cable=641
ecu maker=MK | name=TRIPLE | version=2 | motor=E1 | pn=P1 | type=M2 | systext=130 | cable=641
ecu maker=MK | name=TRIPLE | version=2 | motor=E1 | pn=P2 | type=M1 | systext=130 | cable=641
ecu maker=MK | name=TRIPLE | version=2 | motor=E1 | pn=P2 | type=M2 | systext=130 | cable=641
ecu maker=MK | name=TRIPLE | version=2 | motor=E1 | pn=P3 | type=M1 | systext=130 | cable=641
ecu maker=MK | name=TRIPLE | version=2 | motor=E1 | pn=P3 | type=M2 | systext=130 | cable=641
ecu maker=MK | name=TRIPLE | version=2 | motor=E1 | pn=P3 | type=M2 | systext=130 | cable=641
ecu maker=MK | name=OTHER | version=2 | motor=E1 | pn=Q1 | type=M9 | systext=131 | cable=641
ecu maker=MK | name=OTHER | version=2 | motor=E1 | pn=Q2 | type=M9 | systext=131 | cable=641
system 40 | text=Controllo
ecu maker=MK | name=U299 | version=1 | systext=299 | cable=641
ecu maker=MK | name=UMAN | version=1 | systext=1 | cable=641
ecu maker=MK | name=U641 | version=1 | systext=140 | cable=641
ecu maker=MK | name=UOTHER | version=1 | systext=141 | cable=888
system 50 | text=Impulsivi
ecu maker=MK | name=I88 | version=1 | systext=88 | variant=A | cable=641
ecu maker=MK | name=I90 | version=1 | systext=90 | cable=641
ecu maker=MK | name=I117 | version=1 | systext=117 | variant=A | cable=641
ecu maker=MK | name=R628 | version=1 | systext=628 | variant=B | cable=641
ecu maker=MK | name=MOTORE | version=EOBD | systext=150 | cable=641
system 51 | text=Note
ecu maker=MK | name=NOTE1 | version=1 | systext=151 | cable=641 | note=NOTA1
ecu maker=MK | name=NOTE23 | version=1 | systext=152 | cable=641 | note=NOTA23
ecu maker=MK | name=NOTEUP | version=1 | systext=153 | cable=641 | note=../secret
ecu maker=MK | name=NOTE1 AGAIN | version=1 | systext=154 | cable=641 | note=  NOTA1
system 99 | text=Generico
ecu maker=MK | name=GENA | version=1 | systext=199 | cable=641
ecu maker=MK | name=GENB | version=1 | systext=198 | cable=641
system 60 | text=Selezione
ecu maker=FULL MAKER | name=FULL NAME | version=FULL VER | pn=FULLPN | text61=T61 | systext=101 | variant=@A | mux=03F00100000 | motor=MOT | errlist=011 | connpos=M01 | connpos2=M02 | posimage=3 | connimage=conn_img | text147=T147 | release=1.5 | cable=641 | type=TYPE | scan=100777
ecu maker=PLAIN | name=X | version=1 | sys=102 | variant=B | mux=00F00100000 | cable=641
)";

// The page packed into most archives here. functionPage checks these values one by one: "x" is
// there as a key that is no number, so [attivazioni] yields two entries from three lines.
const QByteArray kPage = "[immagine]\nnome=pic.png\n[configuration]\ntipo_function=4\n"
                         "fast_time_pre_att=false\n[attivazioni]\n3=true\n7=false\nx=true\n"
                         "[attivazioni_adv]\n12=true\n";

// Reads the names from the raw record, 16 bytes from offset 14. strEcuDescription would not do, as
// it also holds maker, version and engine.
QStringList units(const TScanPlantType* plant)
{
    QStringList list;
    for (const TScanEcuItem* unit : *plant->pEcuList)
        list << unit->ecuRecord.text(14, 16);
    return list;
}

// Returns the first match, or null. Many callers use the result without a check, which holds only
// while the name is in kDatabase and completion has not rewritten it in the record.
TScanEcuItem* unitNamed(const TScanPlantType* plant, const QString& name)
{
    for (TScanEcuItem* unit : *plant->pEcuList) {
        if (unit->ecuRecord.text(14, 16) == name)
            return unit;
    }
    return nullptr;
}

// What a plan asked through fnShowMessage. The caption is dropped, as the tests here look only at
// the text and the kind.
struct ShownMessage {
    QString text;
    int kind;
};

} // namespace

// A test usually takes a fresh plan from planOf, completes it and checks the units it was filled
// with. The database and engine are built once and shared; archives are written by the tests that
// need them and wiped by init() before the next.
class TestScanPlanCompletion : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Ends with a slash, as the paths below are formed by plain joining.
    QString m_root;
    QString m_saved;
    // Plans hold only a raw pointer to this engine, so it has to outlive them. cleanupTestCase
    // releases it while the folder with its database still exists.
    std::unique_ptr<TDbAdEngine> m_engine;
    QList<ShownMessage> m_shown;

    // Lies under plugins/veicoli, which init() does not clean. A test that adds a file here has to
    // remove it itself.
    QString functionFolder(const QString& product = QStringLiteral("auto")) const
    {
        return m_root + QStringLiteral("plugins/veicoli/") + product + QStringLiteral("/function/");
    }
    // Lies under plugins/diagnosi, which init() removes as a whole, so each test and data row
    // starts without archives.
    QString archiveFolder(const QString& product = QStringLiteral("auto")) const
    {
        return m_root + QStringLiteral("plugins/diagnosi/") + product + QStringLiteral("/tiposp/");
    }

    // Writes the page in plain text to page.ini and lets cryptFile produce the archive from it.
    // The steps depend on each other in this order, and the first failure stops the rest and
    // returns false. An existing archive at the path is replaced, which several tests use to
    // change a page.
    bool writeArchive(const QString& path, const QByteArray& page)
    {
        const QString plain = m_root + QStringLiteral("page.ini");
        return QDir().mkpath(QFileInfo(path).path()) && testsupport::writeFile(plain, page)
               && cryptFile(plain, path);
    }

    // The vehicle's systems narrowed to the given ones, ready to complete.
    std::unique_ptr<TScanPlantList> planOf(const QList<int>& systems, int function)
    {
        auto plan = std::make_unique<TScanPlantList>();
        // Starts with the systems of the car selected in initTestCase; the intersection below then
        // keeps only the wanted ones. The plan stays in vehicle order, so the order of the numbers
        // passed in has no effect.
        plan->copyFrom(m_engine->getPlantList(true));
        TScanPlantList wanted;
        for (int system : systems)
            wanted.append(new TScanPlantType(system, -1, false));
        *plan &= &wanted;
        // Function and engine have to be in place before the caller completes the plan, as the
        // skip marks, archives and closing messages differ by function.
        plan->iFunction = function;
        plan->setDbadEngine(m_engine.get());
        // Answers 1 to everything, so no unit is lost to a refusal. The lambda captures the test
        // object and not the plan, which lets the plan move out to the caller.
        plan->fnShowMessage = [this](const QString& text, const QString&, int kind) {
            m_shown.append({text, kind});
            return 1;
        };
        return plan;
    }

private slots:
    void initTestCase()
    {
        // Has to come first: it fills m_root, on which all the paths below are built, and m_saved
        // for the way back.
        QVERIFY(selectionfixture::enterFolders(m_dir, m_root, m_saved));

        const QString db = m_root + QStringLiteral("plugins/veicoli/auto/db_autod");
        QString error;
        QVERIFY2(vehicledb::writeDatabase(kDatabase, db, &error), qPrintable(error));
        m_engine = std::make_unique<TDbAdEngine>(db);
        // planOf copies the plant list of the selected car, so without this selection there would
        // be no systems to narrow.
        QVERIFY(m_engine->selectCarById(QStringLiteral("TS00000000000001")));

        QVERIFY(QDir().mkpath(functionFolder()));
        QVERIFY(testsupport::writeFile(functionFolder() + QStringLiteral("impulsive.ini"),
                                       "[sys]\ncount=3\n1=88\n2=90\n3=117\n"));
        const QString notes = m_root + QStringLiteral("plugins/text/ita/note/");
        QVERIFY(QDir().mkpath(notes));
        QVERIFY(testsupport::writeFile(notes + QStringLiteral("NOTA1.txt"), "Chiave su ON\nmotore spento"));
        QVERIFY(testsupport::writeFile(notes + QStringLiteral("NOTA23.txt"), "never loaded"));
        // Exactly where the name "../secret" of unit NOTEUP would lead from the note folder. The
        // file exists, so an empty note list in notes() cannot be put down to a missing file.
        QVERIFY(testsupport::writeFile(m_root + QStringLiteral("plugins/text/ita/secret.txt"), "outside"));

        if (!CommonArea)
            CommonArea = new TCommonAreaA;
    }

    void cleanupTestCase()
    {
        m_engine.reset();
        delete CommonArea;
        // CommonArea is a global, so it must not keep pointing at the deleted object.
        CommonArea = nullptr;
        QDir::setCurrent(m_saved);
    }

    // Puts back the globals that single tests change: the macro name from the impulsive test and
    // the product from marksOfFunction12. Archives and adcable.ini go as well, even when the test
    // that wrote them stopped at a failed check.
    void init()
    {
        m_shown.clear();
        nota1_loaded = false;
        strMacroFunctionSel.clear();
        strSubDirFilesProduct = QStringLiteral("auto");
        QDir(m_root + QStringLiteral("plugins/diagnosi")).removeRecursively();
        QFile::remove(m_root + QStringLiteral("adcable.ini"));
    }

    // ---- Units ------------------------------------------------------------

    void unitsPerPartNumberAndEngineCode()
    {
        auto plan = planOf({30}, 5);
        plan->completeSelection();
        const TScanPlantType* plant = plan->at(0);
        // The seven TRIPLE rows give six units, because P3 with M2 is listed twice and counts
        // once. The two OTHER rows bring the total to eight.
        QCOMPARE(plant->pEcuList->count(), 8);
        QStringList combinations;
        for (int i = 0; i < 6; ++i) {
            const TScanEcuItem* unit = plant->pEcuList->at(i);
            QCOMPARE(unit->strEcuDescription, QStringLiteral("MK TRIPLE 2 (E1)"));
            // The index names the unit in the database and not the position in this list, so all
            // six combinations share 0 and both units of OTHER have 1.
            QCOMPARE(unit->iEcuIndex, 0);
            // strEcuMotorCode comes from the type= value, here M1 or M2. The motor= value E1 shows
            // only in the brackets of the description.
            combinations << unit->strEcuPartNumber + QLatin1Char('/') + unit->strEcuMotorCode;
            // Each item carries the record of its own combination.
            QCOMPARE(unit->ecuRecord.text(46, 15), unit->strEcuPartNumber);
            QCOMPARE(unit->ecuRecord.text(213, 16), unit->strEcuMotorCode);
        }
        // The order is pinned as completion delivers it: M2 before M1 for P1, but M1 before M2 for
        // P2 and P3. Code that picks units by position depends on it.
        QCOMPARE(combinations.mid(0, 2), QStringList({"P1/M2", "P1/M1"}));
        QCOMPARE(combinations.mid(2), QStringList({"P2/M1", "P2/M2", "P3/M1", "P3/M2"}));
        // The second unit is paired with its own part numbers only.
        QCOMPARE(plant->pEcuList->at(6)->strEcuPartNumber, QStringLiteral("Q2"));
        QCOMPARE(plant->pEcuList->at(7)->strEcuPartNumber, QStringLiteral("Q1"));
        QCOMPARE(plant->pEcuList->at(7)->iEcuIndex, 1);
    }

    void manualUnitsOfSystem21GoLast()
    {
        auto plan = planOf({21}, 5);
        plan->completeSelection();
        // The word is found in any letter case, and both groups keep their database order: Alpha
        // and Gamma first, then the two manual units.
        QCOMPARE(units(plan->at(0)), QStringList({"Alpha", "Gamma", "Manual Beta", "MANUAL DELTA"}));
        QCOMPARE(plan->at(0)->pEcuList->at(2)->strEcuDescription, QStringLiteral("MK Manual Beta 1 ()"));
    }

    void genericSystemFilter()
    {
        // Without gen.ini the generic system keeps all its units. This is the baseline for the
        // filtered plan below.
        auto all = planOf({99}, 5);
        all->completeSelection();
        QCOMPARE(units(all->at(0)), QStringList({"GENA", "GENB"}));
        // The first text of the list is its title.
        QVERIFY(testsupport::writeFile(functionFolder() + QStringLiteral("gen.ini"),
                                       "[generic]\ncount=2\n1=GENA\n2=GENB\n"));
        // GENA is the first entry of the list and so counts as the title, not as a name to keep.
        // Only GENB passes the filter, although both names are in the file.
        auto filtered = planOf({99}, 5);
        filtered->completeSelection();
        // Removed before the comparison, because a failed check returns at once and init() does
        // not clean this folder. A leftover list would filter the plans of later tests.
        QVERIFY(QFile::remove(functionFolder() + QStringLiteral("gen.ini")));
        QCOMPARE(units(filtered->at(0)), QStringList({"GENB"}));
    }

    // Each row names a unit of system 40, the result it must end with and whether it gets a page.
    // UOTHER, with cable 888, appears twice: the truck product accepts it and the car product
    // skips it, but its page is loaded either way.
    void marksOfFunction12_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("product");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("page");
        QTest::newRow("299") << "U299" << "auto" << int(erSkip) << false;
        QTest::newRow("manual") << "UMAN" << "auto" << int(erSkipManualProcedure) << false;
        QTest::newRow("cable 641") << "U641" << "auto" << int(erNotChecked) << true;
        QTest::newRow("other cable, trucks") << "UOTHER" << "camion_eu" << int(erNotChecked) << true;
        QTest::newRow("other cable, cars") << "UOTHER" << "auto" << int(erSkipCable) << true;
    }

    void marksOfFunction12()
    {
        QFETCH(QString, unit);
        QFETCH(QString, product);
        QFETCH(int, result);
        QFETCH(bool, page);
        // Set before the archive is written and the plan completed, since the archive is looked up
        // in the product's own folder. init() sets it back to "auto" for the next row.
        strSubDirFilesProduct = product;
        QVERIFY(writeArchive(archiveFolder(product) + QStringLiteral("function12.zip"), kPage));
        auto plan = planOf({40}, 12);
        plan->completeSelection();
        const TScanEcuItem* item = unitNamed(plan->at(0), unit);
        QVERIFY(item);
        QCOMPARE(item->iResult, result);
        // Any result other than erNotChecked goes with the skip mark, so the cursor passes such a
        // unit over.
        QCOMPARE(item->blSkip, result != erNotChecked);
        QCOMPARE(item->pSimplePage != nullptr, page);
        // Skipped units do not take the plant with them.
        QVERIFY(!plan->at(0)->blSkip);
        QVERIFY(m_shown.isEmpty());
    }

    void impulsiveUnitsAndRewrites()
    {
        auto plan = planOf({50}, 11);
        plan->completeSelection();
        const TScanPlantType* plant = plan->at(0);
        // Systems 88, 90 and 117 are all listed in impulsive.ini, but only I88 and I117 have
        // variant A. I90 has no variant and is skipped as impulsive.
        QCOMPARE(unitNamed(plant, QStringLiteral("I88"))->iResult, int(erNotChecked));
        QCOMPARE(unitNamed(plant, QStringLiteral("I117"))->blSkip, false);
        QCOMPARE(unitNamed(plant, QStringLiteral("I90"))->iResult, int(erSkipImpulsive));
        QVERIFY(unitNamed(plant, QStringLiteral("I90"))->blSkip);
        const TScanEcuItem* rewritten = unitNamed(plant, QStringLiteral("R628"));
        // Completion rewrites the raw record: system 628 becomes 489 and the variant B in bytes 81
        // and 82 is blanked.
        QCOMPARE(rewritten->systemNumberText(), QStringLiteral("489"));
        QCOMPARE(rewritten->ecuRecord.text(81, 2), QString());
        const TScanEcuItem* eobd = unitNamed(plant, QStringLiteral("MOTORE"));
        // The fixed text takes the place of the joined identification for the unit with version
        // EOBD. Its name in the record stays MOTORE, so unitNamed still finds it.
        QCOMPARE(eobd->ecuDataAsString(), QStringLiteral("gestione motore/controllo emissioni"));
        // Function 11 closes with its maintenance notice.
        QCOMPARE(m_shown.size(), 1);
        QVERIFY(m_shown.at(0).text.startsWith(QStringLiteral("Verificare di aver eseguite")));
        QCOMPARE(m_shown.at(0).kind, kMessageNotice);

        // The vehicle error erasing runs 88, 117 and 349 under their own
        // system numbers, with the unit name "125" and no variant.
        m_shown.clear();
        strMacroFunctionSel = QStringLiteral("CANCELLAZIONE ERRORI VEICOLO");
        auto erase = planOf({50}, 5);
        erase->completeSelection();
        // Picked by position, as its name in the record is now "125" and unitNamed would return
        // null for "I117". System 117 becomes 1926, and 88 at position 0 becomes 1925.
        const TScanEcuItem* unit117 = erase->at(0)->pEcuList->at(2);
        QCOMPARE(unit117->systemNumberText(), QStringLiteral("1926"));
        QCOMPARE(unit117->ecuRecord.text(81, 2), QString());
        QCOMPARE(unit117->ecuRecord.text(14, 16), QStringLiteral("125"));
        QCOMPARE(erase->at(0)->pEcuList->at(0)->systemNumberText(), QStringLiteral("1925"));
        QCOMPARE(unitNamed(erase->at(0), QStringLiteral("I90"))->iResult, int(erSkipImpulsive));
        QVERIFY(m_shown.isEmpty());
    }

    void notes()
    {
        auto plan = planOf({51}, 5);
        plan->completeSelection();
        const TScanPlantType* plant = plan->at(0);
        // The line break in NOTA1.txt comes back as a space, which makes the note one line.
        QCOMPARE(unitNamed(plant, QStringLiteral("NOTE1"))->lstNotes,
                 QStringList({"Chiave su ON motore spento"}));
        // Loading the note sets the global flag. That is why the message further down is a
        // question and not a notice.
        QVERIFY(nota1_loaded);
        // NOTA23.txt exists in the note folder, so the empty list means that this function leaves
        // the note out, not that the file was missing.
        QVERIFY(unitNamed(plant, QStringLiteral("NOTE23"))->lstNotes.isEmpty());
        // A note name that leaves the note folder counts as a missing note.
        QVERIFY(unitNamed(plant, QStringLiteral("NOTEUP"))->lstNotes.isEmpty());
        QCOMPARE(unitNamed(plant, QStringLiteral("NOTE1 AGAIN"))->lstNotes.size(), 1);

        // The same note text is asked once per plan, as a question now.
        QVERIFY(plan->nextPlant(true));
        // The question belongs to NOTE1, the first unit. Walking on to the end passes NOTE1 AGAIN,
        // whose equal text brings up nothing new.
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown.at(0).kind, kMessageQuestion);
        while (plan->nextEcu(false)) {
        }
        QCOMPARE(m_shown.size(), 1);
    }

    void cableMessages()
    {
        // Systems 12 and 13 carry the cable marks #2 and #5, system 40 has none. Under function 12
        // both marked plants are skipped, yet only one message comes up for the two.
        auto plan = planOf({12, 13, 40}, 12);
        plan->completeSelection();
        QVERIFY(plan->findPlant(12)->blSkip);
        QVERIFY(plan->findPlant(13)->blSkip);
        QVERIFY(!plan->findPlant(40)->blSkip);
        QCOMPARE(plan->findPlant(12)->strPlantCable, QStringLiteral("#2"));
        QCOMPARE(m_shown.size(), 1);
        QVERIFY(m_shown.at(0).text.contains(QStringLiteral("ta il 2000 e il 2003")));
        QCOMPARE(m_shown.at(0).kind, kMessageQuestion);

        m_shown.clear();
        // Under function 15 the same kind of plant brings up a different text, so the message
        // depends on the function as well as on the cable.
        auto other = planOf({13}, 15);
        other->completeSelection();
        QCOMPARE(m_shown.size(), 1);
        QVERIFY(m_shown.at(0).text.startsWith(QStringLiteral("Le funzioni Ricerca Errori Veicolo")));

        // Other functions keep such plants in the plan, without a message.
        m_shown.clear();
        auto plain = planOf({12}, 5);
        plain->completeSelection();
        QVERIFY(!plain->at(0)->blSkip);
        QVERIFY(m_shown.isEmpty());
    }

    // ---- Function archives ------------------------------------------------

    void archiveLookupOrder()
    {
        const QString full = archiveFolder() + QStringLiteral("function11_20_482.zip");
        const QString plant = archiveFolder() + QStringLiteral("function11_20.zip");
        const QString function = archiveFolder() + QStringLiteral("function11.zip");
        // All three candidates exist at first. Removing them one at a time, from the most specific
        // name to the most general, uncovers the next in the lookup order, until an empty path is
        // left.
        for (const QString& path : {full, plant, function})
            QVERIFY(writeArchive(path, kPage));
        QCOMPARE(TScanPlantList::findFunctionArchive(11, 20, QStringLiteral("482")), full);
        // The system number enters the name only as a plain number.
        QCOMPARE(TScanPlantList::findFunctionArchive(11, 20, QStringLiteral("00482")), full);
        // A system text that is no plain number cannot form a file name, so the lookup goes on
        // with the plant's archive.
        QCOMPARE(TScanPlantList::findFunctionArchive(11, 20, QStringLiteral("../4")), plant);
        QVERIFY(QFile::remove(full));
        QCOMPARE(TScanPlantList::findFunctionArchive(11, 20, QStringLiteral("482")), plant);
        QVERIFY(QFile::remove(plant));
        QCOMPARE(TScanPlantList::findFunctionArchive(11, 20, QStringLiteral("482")), function);
        QVERIFY(QFile::remove(function));
        QCOMPARE(TScanPlantList::findFunctionArchive(11, 20, QStringLiteral("482")), QString());

        auto plan = planOf({20}, 11);
        plan->completeSelection();
        // No archive is left at this point, so completion gives the unit no page.
        QVERIFY(!plan->at(0)->pEcuList->at(0)->pSimplePage);
        QVERIFY(writeArchive(plant, kPage));
        // Looks for archives again on a plan already completed. The unit's system is 482, but only
        // the archive for plant 20 exists, so that one supplies the page.
        plan->completeSelectionRicercaEcu();
        const TScanSimplePageA* page = plan->at(0)->pEcuList->at(0)->pSimplePage;
        QVERIFY(page);
        QCOMPARE(page->strArchive, plant);
    }

    // Units of one system share the archive but never a page: the run files
    // each unit's answers into its own page. A later completion reads the
    // archive again.
    void unitsOfOneArchiveOwnTheirPages()
    {
        const QString archive = archiveFolder() + QStringLiteral("function5.zip");
        QVERIFY(writeArchive(archive, kPage));
        auto plan = planOf({30}, 5);
        plan->completeSelection();
        // This local hides the helper units() for the rest of the test.
        const TScanEcuList* units = plan->at(0)->pEcuList;
        QVERIFY(units->count() >= 2);
        TScanSimplePageA* first = units->at(0)->pSimplePage;
        TScanSimplePageA* second = units->at(1)->pSimplePage;
        QVERIFY(first && second && first != second);
        QCOMPARE(second->lstAttivazioni.count(), 2);
        // The entries must be separate objects too. If only the page were copied, both lists would
        // point to the same entries, and the answer 9 written below would show up in the second
        // unit.
        QVERIFY(first->lstAttivazioni.at(0) != second->lstAttivazioni.at(0));
        first->lstAttivazioni.at(0)->iAnswer = 9;
        first->lstAttivazioniAdv.at(0)->blEnabled = false;
        QCOMPARE(second->lstAttivazioni.at(0)->iAnswer, 0);
        QCOMPARE(second->lstAttivazioniAdv.at(0)->iActivationCode, 12);
        QCOMPARE(second->strImmagine, QStringLiteral("pic.png"));

        // The archive keeps its path but now holds an empty page. A copy kept from the first
        // completion would still give type 4 instead of 0.
        QVERIFY(writeArchive(archive, QByteArray()));
        auto again = planOf({30}, 5);
        again->completeSelection();
        QCOMPARE(again->at(0)->pEcuList->at(1)->pSimplePage->iTipoFunction, 0);
        QVERIFY(QFile::remove(archive));
        auto without = planOf({30}, 5);
        without->completeSelection();
        // With the archive gone the unit gets no page, not the one read earlier.
        QVERIFY(!without->at(0)->pEcuList->at(1)->pSimplePage);
    }

    void functionPage()
    {
        const QString archive = archiveFolder() + QStringLiteral("function5.zip");
        QVERIFY(writeArchive(archive, kPage));
        TScanEcuItem unit;
        // Loading needs nothing but the archive's path: this unit belongs to no plant and no plan.
        unit.loadSimplePage(archive);
        QVERIFY(unit.pSimplePage);
        const TScanSimplePageA* page = unit.pSimplePage;
        QCOMPARE(page->strImmagine, QStringLiteral("pic.png"));
        QCOMPARE(page->iTipoFunction, 4);
        // The value has to come from the page, because a page without the key gives true, as the
        // empty page further down shows.
        QCOMPARE(page->blFastTimePreAtt, false);
        // A key that is no number is skipped.
        QCOMPARE(page->lstAttivazioni.count(), 2);
        QCOMPARE(page->lstAttivazioni.at(0)->iActivationCode, 3);
        QCOMPARE(page->lstAttivazioni.at(0)->blEnabled, true);
        QCOMPARE(page->lstAttivazioni.at(1)->iActivationCode, 7);
        QCOMPARE(page->lstAttivazioni.at(1)->blEnabled, false);
        QCOMPARE(page->lstAttivazioni.at(1)->iAnswer, 0);
        QCOMPARE(page->lstAttivazioniAdv.count(), 1);
        QCOMPARE(page->lstAttivazioniAdv.at(0)->iActivationCode, 12);

        // A page without keys; then an archive that does not unscramble
        // leaves the page as it was.
        QVERIFY(writeArchive(archive, QByteArray()));
        // A second load replaces the page's content instead of adding to it: the type falls back
        // to 0 and the activations are gone.
        unit.loadSimplePage(archive);
        QCOMPARE(unit.pSimplePage->blFastTimePreAtt, true);
        QCOMPARE(unit.pSimplePage->iTipoFunction, 0);
        QVERIFY(unit.pSimplePage->lstAttivazioni.isEmpty());
        QVERIFY(testsupport::writeFile(archive, "not an archive at all"));
        const TScanSimplePageA* before = unit.pSimplePage;
        unit.loadSimplePage(archive);
        // Compares the pointers: after a failed load the unit still has the same page object, not
        // a new one.
        QCOMPARE(unit.pSimplePage, before);
        TScanEcuItem fresh;
        fresh.loadSimplePage(archive);
        // A unit that had no page stays without one, both for an unreadable archive and for a
        // missing file.
        QVERIFY(!fresh.pSimplePage);
        fresh.loadSimplePage(archiveFolder() + QStringLiteral("missing.zip"));
        QVERIFY(!fresh.pSimplePage);

        // No unpacked copy stays behind.
        const QStringList left = QDir(getTemporanyPath()).entryList(QDir::Files);
        // The temporary folder may hold files of other programs, so only names containing "tipo"
        // are looked at. A match is listed in the failure text.
        QVERIFY2(left.filter(QStringLiteral("tipo")).isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }

    // ---- Current unit -----------------------------------------------------

    void selectDatabaseFillsTheRecord_data()
    {
        // One row per field, so a failure names the field that went wrong. The expected values are
        // those of the first unit of system 60 in kDatabase; a change there has to be repeated
        // here.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("strEcuKey") << "strEcuKey" << "FULL MAKER";
        QTest::newRow("strEcuTitle2") << "strEcuTitle2" << "FULL VER";
        QTest::newRow("strPartNumber") << "strPartNumber" << "FULLPN";
        QTest::newRow("strEcuText99") << "strEcuText99" << "MOT";
        QTest::newRow("strDbRelease") << "strDbRelease" << "1.5";
        QTest::newRow("strSettaggioMultiplexer") << "strSettaggioMultiplexer" << "03F00100000";
        QTest::newRow("strEcuText61") << "strEcuText61" << "T61";
        QTest::newRow("strNumeroSistema") << "strNumeroSistema" << "101";
        QTest::newRow("strVariante") << "strVariante" << "@A";
        QTest::newRow("strErrlist") << "strErrlist" << "011";
        QTest::newRow("strConnectorPosA") << "strConnectorPosA" << "M01";
        QTest::newRow("strConnectorPosB") << "strConnectorPosB" << "M02";
        QTest::newRow("strConnectorPlace") << "strConnectorPlace" << "3";
        QTest::newRow("strConnectorImage") << "strConnectorImage" << "conn_img";
        QTest::newRow("strEcuText147") << "strEcuText147" << "T147";
        QTest::newRow("strCavo") << "strCavo" << "641";
        QTest::newRow("strEcuCableType") << "strEcuCableType" << "TYPE";
        QTest::newRow("strCableNote") << "strCableNote" << "100777";
        QTest::newRow("iPlantCode") << "iPlantCode" << "60";
        QTest::newRow("blDiagnosis") << "blDiagnosis" << "1";
        // This row and the next cover fields selectDatabase must leave alone: they expect the
        // values the test put in beforehand, not anything from the unit.
        QTest::newRow("strEcuTitle1 kept") << "strEcuTitle1" << "kept";
        QTest::newRow("iSystemSelected kept") << "iSystemSelected" << "1";
    }

    void selectDatabaseFillsTheRecord()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        // The record is shared by all tests, so it is cleared before the two values to be kept are
        // put in.
        CommonArea->carDatabase = TCarDatabase::null;
        CommonArea->carDatabase.strEcuTitle1 = QStringLiteral("kept");
        CommonArea->carDatabase.iSystemSelected = 1;
        auto plan = planOf({60}, 5);
        plan->completeSelection();
        plan->selectDatabase(plan->at(0)->pEcuList->at(0));
        QCOMPARE(plan->pCurrentEcu, plan->at(0)->pEcuList->at(0));
        const TCarDatabase& car = CommonArea->carDatabase;
        // Turns numbers and flags into text, so that a single comparison serves all rows; a true
        // blDiagnosis becomes "1".
        const QMap<QString, QString> values = {
            {"strEcuKey", car.strEcuKey},
            {"strEcuTitle2", car.strEcuTitle2},
            {"strPartNumber", car.strPartNumber},
            {"strEcuText99", car.strEcuText99},
            {"strDbRelease", car.strDbRelease},
            {"strSettaggioMultiplexer", car.strSettaggioMultiplexer},
            {"strEcuText61", car.strEcuText61},
            {"strNumeroSistema", car.strNumeroSistema},
            {"strVariante", car.strVariante},
            {"strErrlist", car.strErrlist},
            {"strConnectorPosA", car.strConnectorPosA},
            {"strConnectorPosB", car.strConnectorPosB},
            {"strConnectorPlace", car.strConnectorPlace},
            {"strConnectorImage", car.strConnectorImage},
            {"strEcuText147", car.strEcuText147},
            {"strCavo", car.strCavo},
            {"strEcuCableType", car.strEcuCableType},
            {"strCableNote", car.strCableNote},
            {"iPlantCode", QString::number(car.iPlantCode)},
            {"blDiagnosis", QString::number(car.blDiagnosis)},
            {"strEcuTitle1", car.strEcuTitle1},
            {"iSystemSelected", QString::number(car.iSystemSelected)},
        };
        // value() returns an empty text for an unknown key, so a misspelt field name is caught
        // here and not reported as a wrong value.
        QVERIFY(values.contains(field));
        QCOMPARE(values.value(field), value);
    }

    void selectDatabaseScanRequestAndCable()
    {
        auto plan = planOf({60}, 5);
        plan->completeSelection();
        TScanEcuItem* scan = plan->at(0)->pEcuList->at(0);
        TScanEcuItem* plain = plan->at(0)->pEcuList->at(1);

        plan->selectDatabase(scan);
        // The first unit has a scan= value, so the scan record becomes a copy of the car record.
        // The second has none, and its selection must reset the scan record instead of leaving the
        // first unit's data there.
        QVERIFY(CommonArea->scanCarDatabase == CommonArea->carDatabase);
        plan->selectDatabase(plain);
        QVERIFY(CommonArea->scanCarDatabase == TCarDatabase::null);
        // A null item works on the current unit.
        plan->selectDatabase(nullptr);
        // plain was selected last, so the null item leaves its data in the record.
        QCOMPARE(CommonArea->carDatabase.strEcuKey, QStringLiteral("PLAIN"));

        // A custom cable: the catalogue entry picked by the setting's second
        // character replaces the setting; without the catalogue or the
        // entry the record's setting stands.
        QVERIFY(testsupport::writeFile(m_root + QStringLiteral("adcable.ini"),
                                       "[custom_camble]\ncable_type= Custom Cable \n"));
        plan->selectDatabase(scan);
        // The custom cable is set up, but the catalogue does not exist yet, so the unit's own
        // setting stays.
        QCOMPARE(CommonArea->carDatabase.strSettaggioMultiplexer, QStringLiteral("03F00100000"));
        const QString catalogue = m_root + QStringLiteral("plugins/text/customcable.zip");
        QVERIFY(writeArchive(catalogue, "2;MUXTWO;\n3;MUXTHREE;\n"));
        plan->selectDatabase(scan);
        // The second character of "03F00100000" is 3, which picks the line "3;MUXTHREE;" and not
        // the one for 2.
        QCOMPARE(CommonArea->carDatabase.strSettaggioMultiplexer, QStringLiteral("MUXTHREE"));
        // Byte 84 "0": the record's setting.
        plan->selectDatabase(plain);
        QCOMPARE(CommonArea->carDatabase.strSettaggioMultiplexer, QStringLiteral("00F00100000"));
        QVERIFY(writeArchive(catalogue, "2;MUXTWO;\n"));
        plan->selectDatabase(scan);
        // The catalogue now has a line for 2 only. With no entry for 3 the record's own setting
        // comes back, and MUXTHREE from the earlier selection does not linger.
        QCOMPARE(CommonArea->carDatabase.strSettaggioMultiplexer, QStringLiteral("03F00100000"));
        QVERIFY(QFile::remove(catalogue));
        QVERIFY(QFile::remove(m_root + QStringLiteral("adcable.ini")));

        const QStringList left = QDir(getTemporanyPath()).entryList(QDir::Files);
        // The catalogue is unpacked to be read, and no file with "cable" in its name may remain in
        // the temporary folder afterwards.
        QVERIFY2(left.filter(QStringLiteral("cable")).isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }
};

QTEST_GUILESS_MAIN(TestScanPlanCompletion)
#include "tst_scanplancompletion.moc"
