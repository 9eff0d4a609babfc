// The demo installation's service functions: plans of functions 11 and 12
// completed on the packed car database, with the packed function folder,
// function archives and notes.

#include "core/globals.h"
#include "core/runstate.h"
#include "core/tdbadengine_unitindex.h"
#include "core/tinifiles.h"
#include "demo/packer/packer.h"
#include "services/pokayoke_types.h"
#include "services/tfunctionfolder.h"
#include "tests/support/demoinstall.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <thread>

// Completes service plans on the installed demo car database and checks the plants, notes and
// archives they end up with. initTestCase enters the installation, sets the global folders and
// opens the engine; planFor then narrows a car's plant list to the function's own and completes
// it, with messages gathered in m_shown. Database paths are relative, so the work has to happen
// between enter and leave. Qt Test runs the slots in declaration order, which keeps the test that
// leaves the installation last.
class TestDemoFunctions : public QObject
{
    Q_OBJECT

    testsupport::DemoInstallation m_install;
    std::unique_ptr<TDbAdEngine> m_engine;
    QStringList m_shown;

    std::unique_ptr<TScanPlantList> planFor(const QString& car, int function)
    {
        // An unknown car gives a null plan, so callers check the result before using it.
        if (!m_engine->selectCarById(car))
            return nullptr;
        auto plan = std::make_unique<TScanPlantList>();
        plan->copyFrom(m_engine->getPlantList(true));
        TIniFiles file(TFunctionFolder::functionFile(function), true);
        const TScanPlantList wanted(&file);
        *plan &= &wanted;
        plan->iFunction = function;
        // The plan gets a plain pointer, so the engine must not be replaced while a plan is in
        // use.
        plan->setDbadEngine(m_engine.get());
        // Set before completeSelection so that its messages are recorded; each is answered with 1
        // and no dialog waits for a user.
        plan->fnShowMessage = [this](const QString& text, const QString&, int) {
            m_shown << text;
            return 1;
        };
        plan->completeSelection();
        plan->sort();
        return plan;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_install.enter());
        strSubDirFiles.clear();
        strDbDir = QStringLiteral("plugins/veicoli/");
        strSubDirFilesProduct = QStringLiteral("auto");
        strDirDbProduct.clear();
        subDirLanguage = QStringLiteral("ita");
        strMacroFunctionSel.clear();
        m_engine = std::make_unique<TDbAdEngine>(QStringLiteral("plugins/veicoli/auto/db_autod"));
    }

    void cleanupTestCase()
    {
        // The engine goes while the installation is still entered. In a full run the last test has
        // already called leave, so the call below is the second.
        m_engine.reset();
        m_install.leave();
    }

    void maintenanceWithNote()
    {
        // Cleared so that the check below shows this plan loaded the note, not an earlier one.
        nota1_loaded = false;
        m_shown.clear();
        auto plan = planFor(QStringLiteral("ZF00000000006001"), 11);
        QVERIFY(plan);
        QCOMPARE(plan->count(), 3);
        QVERIFY(plan->findPlant(98));
        QVERIFY(nota1_loaded);
        const TScanEcuItem* service = plan->findPlant(98)->pEcuList->at(0);
        QCOMPARE(service->lstNotes.size(), 1);
        QVERIFY(service->lstNotes.at(0).startsWith(QStringLiteral("Prima di proseguire")));
        const TScanEcuItem* injection = plan->findPlant(1)->pEcuList->at(0);
        QVERIFY(injection->pSimplePage);
        QVERIFY(injection->pSimplePage->strArchive.endsWith(QStringLiteral("tiposp/function11.zip")));
        QCOMPARE(injection->pSimplePage->lstAttivazioni.count(), 2);
        QCOMPARE(m_shown.size(), 1);
    }

    void checkWithCableAndImpulsive()
    {
        m_shown.clear();
        auto plan = planFor(QStringLiteral("AU00000000001001"), 12);
        QVERIFY(plan);
        QCOMPARE(plan->count(), 3);
        QVERIFY(plan->findPlant(12)->blSkip);
        QCOMPARE(m_shown.size(), 1);
        QVERIFY(m_shown.at(0).contains(QStringLiteral("2 differenti connettori")));
        const TScanEcuItem* injection = plan->findPlant(1)->pEcuList->at(0);
        QVERIFY(injection->pSimplePage);
        QCOMPARE(injection->pSimplePage->iTipoFunction, 4);
        QVERIFY(injection->pSimplePage->strArchive.endsWith(QStringLiteral("function12_1_101.zip")));
        int impulsive = 0;
        // Exactly one unit of the plant may be skipped as impulsive; a second would fail the test
        // as well.
        for (const TScanEcuItem* unit : *plan->findPlant(5)->pEcuList)
            impulsive += unit->iResult == erSkipImpulsive ? 1 : 0;
        QCOMPARE(impulsive, 1);
    }

    // Run last: it leaves the installation. An index save still queued
    // when the installation is left names its file relative to it, so it is
    // done first; held here until the leave has begun, it would otherwise
    // land in the folder the program came from.
    void leavingFinishesTheIndexSaves()
    {
        // Saves queued by earlier tests must be done, or one could write the index again after its
        // removal.
        dbadunits::waitForSaves();
        const QString index = m_install.filePath(QStringLiteral("plugins/veicoli/auto/db_autod/tabCentr.units"));
        QVERIFY(QFile::remove(index));
        QSemaphore gate;
        // The semaphore starts at zero, so this job blocks the save thread and the save asked for
        // below has to wait behind it.
        dbadunits::onSaveThread([&gate] { gate.acquire(); });
        std::thread opener;
        // Covers an early return from a failed check: if opener never started, the gate is
        // released here, otherwise the thread is joined, as destroying a joinable one ends the
        // program. Declared after gate and opener, it runs before they are destroyed.
        const auto freed = qScopeGuard([&] {
            if (opener.joinable())
                opener.join();
            else
                gate.release();
            // The blocked job refers to gate, so it must have finished before gate goes out of
            // scope.
            dbadunits::waitForSaves();
        });
        // A fresh engine finds no index and asks for its save.
        m_engine = std::make_unique<TDbAdEngine>(QStringLiteral("plugins/veicoli/auto/db_autod"));
        QVERIFY(planFor(QStringLiteral("ZF00000000006001"), 11));
        // The delay lets leave begin while the save is still held; the file is there afterwards
        // only if leave waited for it.
        opener = std::thread([&gate] {
            QThread::msleep(200);
            gate.release();
        });
        m_install.leave();
        QVERIFY(QFileInfo::exists(index));
    }
};

QTEST_MAIN(TestDemoFunctions)
#include "tst_demofunctions.moc"
