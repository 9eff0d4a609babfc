// The vehicle-selection form: built from its UI description, driven by keys
// through maker, fuel, model and version to the system list and back, the
// vehicle history file and list, the system list with its filter files, and
// the function-menu tables the description declares. Screens are saved
// under build/screens/ as selection-*.png.

#include "core/globals.h"
#include "core/runstate.h"
#include "core/tinifiles.h"
#include "core/ttavixlogger.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "demo/packer/vehicledb_writer.h"
#include "services/tfunctionfolder.h"
#include "selection/tselfendra.h"
#include "shell/commonarea.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/testscreen.h"
#include "tests/support/selectionfixture.h"
#include "tests/support/testsupport.h"
#include "widgets/tconnector.h"
#include "widgets/tfontcollector.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const char kFendraDatabase[] = R"(
maker ALDEBARAN | code=ALD
fuel 1
model ASTRA
version A 1.0 | id=AL00000000000001 | n2=7 | n3=3 | n4=2
system 1 | text=Iniezione
system 98 | text=Servizio
system 950 | text=Configurazione
system 5 | text=ABS | cable=#2
maker BOREALE | code=BOR
fuel 1
model BORA
version B 1.2 | id=BO00000000000001
system 1 | text=Iniezione
fuel 2
model BRINA
version BR 1.6 | id=BO00000000000002
system 1 | text=Iniezione
system 20 | text=Clima
version BR 1.9 | id=BO00000000000003
system 20 | text=Clima
model BREZZA
version BZ 2.0 | id=BO00000000000004
system 5 | text=ABS
maker CORVO | code=COR
fuel 1
model C1
version C 1 | id=CO00000000000001
system 1 | text=Iniezione
version C 2 | id=CO00000000000002
system 1 | text=Iniezione
version C 3 | id=CO00000000000003
system 1 | text=Iniezione
version C 4 | id=CO00000000000004
system 1 | text=Iniezione
version C 5 | id=CO00000000000005
system 1 | text=Iniezione
version C 6 | id=CO00000000000006
system 1 | text=Iniezione
version C 7 | id=CO00000000000007
system 1 | text=Iniezione
version C 8 | id=CO00000000000008
system 1 | text=Iniezione
version C 9 | id=CO00000000000009
system 1 | text=Iniezione
version C 10 | id=CO00000000000010
system 1 | text=Iniezione
)";

QString historyId(int n)
{
    return QStringLiteral("CO%1").arg(n, 14, 10, QLatin1Char('0'));
}

// The visible list of the form, where the keypad's keys go.
TKeySelectListBox* shownList(TSelFendraForm* form)
{
    return form->lstbxSelectBox->isHidden() ? form->lstbxSelectBoxHistory : form->lstbxSelectBox;
}

void press(TSelFendraForm* form, Qt::Key key, int count = 1)
{
    for (int i = 0; i < count; ++i)
        QTest::keyClick(shownList(form), key);
}

QString text(const TLabel* label)
{
    return label->text().simplified();
}

QStringList rows(const TKeySelectListBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->item(i)->text().simplified();
    return list;
}

} // namespace

class TestSelFendra : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_root;
    QString m_saved;
    std::unique_ptr<TFontCollector> m_fonts;

    QString functionFolder() const { return m_root + QStringLiteral("plugins/veicoli/auto/function/"); }

    void writeDescription(const QByteArray& characteristics)
    {
        const QByteArray xml = "<doc>\n" + characteristics
                               + "<events>\nevent onPostInstance{\n\trepositionobject(frmMainFrame,0,0,734,580);\n"
                                 "\tpostinstance();\n}\n</events>\n</doc>\n";
        const QString plain = m_root + QStringLiteral("plain.xml");
        QVERIFY(testsupport::writeFile(plain, xml));
        QVERIFY(cryptFile(plain, strConfigurationDirectory + QStringLiteral("/selfendra_configuration.xml")));
    }

    std::unique_ptr<TSelFendraForm> makeForm()
    {
        auto form = std::make_unique<TSelFendraForm>(nullptr, QByteArray("plugins/selplant"));
        form->setGeometry(0, 0, 294, 232);
        return form;
    }

    void removeFunctionFiles()
    {
        QDir(functionFolder()).removeRecursively();
        QDir().mkpath(functionFolder());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(selectionfixture::enterFolders(m_dir, m_root, m_saved));
        strReserveLanguage = subDirLanguage;
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("img320")));
        QVERIFY(testsupport::writeFile(m_root + QStringLiteral("img320/logopnt.png"), "logo one"));
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("plugins/text/ita")));
        QVERIFY(testsupport::writeFile(m_root + QStringLiteral("plugins/text/ita/carb.txt"), "1;Benzina;\n2;Diesel;\n"));
        QVERIFY(testsupport::writeFile(m_root + QStringLiteral("plugins/text/ita/impianti.txt"),
                                       "1;Iniezione;\n5;ABS;\n20;Clima;\n"));
        QString error;
        QVERIFY2(vehicledb::writeDatabase(kFendraDatabase, m_root + QStringLiteral("plugins/veicoli/auto/db_autod"), &error),
                 qPrintable(error));
        QVERIFY(QDir().mkpath(functionFolder()));

        m_fonts = std::make_unique<TFontCollector>(nullptr, "fontcollector");
        fc = m_fonts.get();
        writeDescription(QByteArray());
    }

    void cleanupTestCase()
    {
        fc = nullptr;
        m_fonts.reset();
        releaseSharedRecord();
        QDir::setCurrent(m_saved);
    }

    void init()
    {
        QFile::remove(QStringLiteral("last50cr.dat"));
        if (CommonArea)
            CommonArea->carDatabase = TCarDatabase::null;
        strGenericFile.clear();
    }

    // ---- Vehicle steps ----------------------------------------------------

    void stepsForwardAndBackByKeys()
    {
        auto form = makeForm();
        form->show();
        QSignalSpy close(form.get(), &TBaseWidget::requestActionEventToMainFormTimed);
        form->runPlugin(0);
        QCOMPARE(form->iStep, 0);
        QCOMPARE(rows(form->lstbxSelectBox), QStringList({"ALDEBARAN", "BOREALE", "CORVO"}));
        QCOMPARE(text(form->lblSelectionType), QStringLiteral("Marca"));
        QVERIFY(form->grab().save(testsupport::screenshotPath(QStringLiteral("selection-makers"))));

        press(form.get(), Qt::Key_Down);
        press(form.get(), Qt::Key_Return);
        QCOMPARE(form->iStep, 1);
        QCOMPARE(rows(form->lstbxSelectBox), QStringList({"Benzina", "Diesel"}));
        QCOMPARE(text(form->lblSelectionInfo1), QStringLiteral("BOREALE"));
        QVERIFY(form->grab().save(testsupport::screenshotPath(QStringLiteral("selection-fuels"))));

        press(form.get(), Qt::Key_Down);
        press(form.get(), Qt::Key_Right);
        QCOMPARE(form->iStep, 2);
        QCOMPARE(form->iCarburanteSel, 2);
        QCOMPARE(rows(form->lstbxSelectBox), QStringList({"BRINA", "BREZZA"}));
        QCOMPARE(text(form->lblSelectionInfo1), QStringLiteral("BOREALE Diesel"));

        press(form.get(), Qt::Key_Return);
        QCOMPARE(form->iStep, 3);
        QCOMPARE(rows(form->lstbxSelectBox), QStringList({"BR 1.6", "BR 1.9"}));
        QCOMPARE(text(form->lblSelectionInfo1), QStringLiteral("BOREALE Diesel BRINA"));
        QVERIFY(form->grab().save(testsupport::screenshotPath(QStringLiteral("selection-versions"))));

        press(form.get(), Qt::Key_Return);
        QCOMPARE(form->iStep, 4);
        QCOMPARE(rows(form->lstbxSelectBox), QStringList({"Iniezione", "Clima"}));
        QCOMPARE(text(form->lblSelectionType), QStringLiteral("Impianto"));
        QCOMPARE(text(form->lblSelectionInfo1), QStringLiteral("BOREALE Diesel BRINA BR 1.6"));
        const TCarDatabase& car = CommonArea->carDatabase;
        QCOMPARE(car.iCarSelected, 1);
        QCOMPARE(car.strIdVettura, QStringLiteral("BO00000000000002"));
        QCOMPARE(car.iCarburante, 2);
        QCOMPARE(car.iSystemSelected, 0);
        QVERIFY(form->grab().save(testsupport::screenshotPath(QStringLiteral("selection-systems"))));

        // Back: versions with the chosen one current, models, fuels, makers.
        press(form.get(), Qt::Key_Left);
        QCOMPARE(form->iStep, 3);
        QCOMPARE(form->lstbxSelectBox->currentRow(), 0);
        QCOMPARE(rows(form->lstbxSelectBox), QStringList({"BR 1.6", "BR 1.9"}));
        QTest::keyClick(form->lstbxSelectBox, Qt::Key_Escape);   // Esc reaches the form
        QCOMPARE(form->iStep, 2);
        QCOMPARE(rows(form->lstbxSelectBox), QStringList({"BRINA", "BREZZA"}));
        press(form.get(), Qt::Key_Left);
        QCOMPARE(form->iStep, 1);
        QCOMPARE(form->lstbxSelectBox->currentRow(), 1);
        press(form.get(), Qt::Key_Left);
        QCOMPARE(form->iStep, 0);
        QCOMPARE(form->lstbxSelectBox->currentRow(), 1);
        QCOMPARE(text(form->lblSelectionInfo1), QStringLiteral("Selezione veicolo"));
        QCOMPARE(close.count(), 0);
        press(form.get(), Qt::Key_Left);
        QCOMPARE(close.count(), 1);
        QCOMPARE(close.at(0).at(0).toString(), QStringLiteral("onSelFendraForm_requestToClose,false"));
        QCOMPARE(CommonArea->carDatabase.iCarSelected, 0);
    }

    void oneFuelIsTakenAtOnceBothWays()
    {
        auto form = makeForm();
        form->runPlugin(0);
        press(form.get(), Qt::Key_Return);   // ALDEBARAN: petrol only
        QCOMPARE(form->iStep, 2);
        QCOMPARE(text(form->lblSelectionInfo1), QStringLiteral("ALDEBARAN Benzina"));
        QCOMPARE(rows(form->lstbxSelectBox), QStringList({"ASTRA"}));
        press(form.get(), Qt::Key_Left);
        QCOMPARE(form->iStep, 0);
        QCOMPARE(form->lstbxSelectBox->currentRow(), 0);
        QCOMPARE(rows(form->lstbxSelectBox).size(), 3);
    }

    void returnOnEmptyListDoesNothing()
    {
        auto form = makeForm();
        form->runPlugin(0);
        form->lstbxSelectBox->clear();
        QVERIFY(form->lstbxSelectBox_returnPressed(-1));
        QCOMPARE(form->iStep, 0);
        QVERIFY(form->lstbxSelectBox_returnPressed(7));
        QCOMPARE(form->iStep, 0);
    }

    void databaseThatDoesNotOpenLeavesTheView()
    {
        const QString saved = strDirDbProduct;
        strDirDbProduct = QStringLiteral("_missing");
        auto form = makeForm();
        form->runPlugin(0);
        strDirDbProduct = saved;
        QCOMPARE(form->iStep, -1);
        QVERIFY(form->lstbxSelectBox->isHidden());
        QCOMPARE(form->lstbxSelectBox->count(), 0);
    }

    // ---- Vehicle history --------------------------------------------------

    void historyMovesTheChosenVehicleOnTop_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QStringList>("expected");
        QStringList seventh;
        seventh << historyId(7);
        for (int i = 1; i <= 6; ++i)
            seventh << historyId(i);
        for (int i = 8; i <= 10; ++i)
            seventh << historyId(i);
        QTest::newRow("entry 7 of 10") << 7 << 10 << seventh;
        QStringList first;
        for (int i = 1; i <= 10; ++i)
            first << historyId(i);
        QTest::newRow("entry 1 stays") << 1 << 10 << first;
        QStringList fresh;
        fresh << historyId(10);
        for (int i = 1; i <= 49; ++i)
            fresh << historyId(i % 9 + 1) + QStringLiteral("x");
        QTest::newRow("new vehicle drops entry 50") << 10 << -50 << fresh;
    }

    void historyMovesTheChosenVehicleOnTop()
    {
        QFETCH(int, chosen);
        QFETCH(int, stored);
        QFETCH(QStringList, expected);
        {
            TIniFiles history(QStringLiteral("last50cr.dat"), false);
            if (stored > 0) {
                for (int i = 1; i <= stored; ++i) {
                    history.WriteStringValue(QStringLiteral("auto%1").arg(i), QStringLiteral("idVettura"), historyId(i));
                    history.WriteStringValue(QStringLiteral("auto%1").arg(i), QStringLiteral("db"), QStringLiteral("auto"));
                }
            } else {
                // Fifty entries the database does not know.
                for (int i = 1; i <= -stored; ++i)
                    history.WriteStringValue(QStringLiteral("auto%1").arg(i), QStringLiteral("idVettura"),
                                             historyId(i % 9 + 1) + QStringLiteral("x"));
            }
        }
        auto form = makeForm();
        form->runPlugin(0);
        form->selectCarData(historyId(chosen));
        QCOMPARE(form->iStep, 4);
        QCOMPARE(CommonArea->carDatabase.strIdVettura, historyId(chosen));
        QStringList ids;
        const TIniFiles history(QStringLiteral("last50cr.dat"), false);
        for (int i = 1; i <= 50; ++i) {
            const QString id = history.GetStringValue(QStringLiteral("Auto%1").arg(i), QStringLiteral("idVettura"), QString());
            if (!id.isEmpty())
                ids << id;
        }
        QCOMPARE(ids, expected);
        QCOMPARE(history.GetStringValue(QStringLiteral("auto1"), QStringLiteral("db"), QString()), QStringLiteral("auto"));
        QCOMPARE(history.GetStringValue(QStringLiteral("auto1"), QStringLiteral("name"), QString()).simplified(),
                 QStringLiteral("CORVO C1"));
    }

    // A vehicle history that cannot be written is said so as the report
    // indexes say theirs, in the screen's language; the choice goes on. A
    // folder in the file's place and a limit on the size of what this
    // process writes stand for a write-protected file and a full disk.
    void unwrittenHistorySaysWhy_data()
    {
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("box");
        const QString notListed = QStringLiteral("Il veicolo scelto non compare in \"Ultimi 50 veicoli\". ");
        QTest::newRow("a folder in its place")
            << QString() << "folder" << notListed + QStringLiteral("Il file last50cr.dat non è scrivibile.");
        QTest::newRow("disk full") << QString() << "full" << notListed + QStringLiteral("Il disco è pieno.");
        QTest::newRow("damaged, no room to keep it aside")
            << QString() << "damaged" << notListed + QStringLiteral("Il disco è pieno.");
        QTest::newRow("in English") << QStringLiteral("english") << "full"
                                    << QStringLiteral("The chosen vehicle is not listed in \"Last 50 vehicles\". "
                                                      "The disk is full.");
    }

    void unwrittenHistorySaysWhy()
    {
        QFETCH(QString, translation);
        QFETCH(QString, fault);
        QFETCH(QString, box);
        QTemporaryDir translations;
        if (!translation.isEmpty()) {
            const QString qm = translations.filePath(translation + QStringLiteral(".qm"));
            if (!testsupport::compileTranslation(
                    testsupport::sourcePath(QStringLiteral("demo/translations/") + translation + QStringLiteral(".ts")), qm))
                QSKIP("lrelease is not installed");
            TTranslator::getInstance()->installTranslator(qm);
        }
        auto untranslate = qScopeGuard([] {
            TTranslator::getInstance()->closeTranslator();
            QDir(QStringLiteral("last50cr.dat")).removeRecursively();
        });
        const QByteArray damaged = "[auto1]\nauto1_idvettura=AL00000000000001\nauto1_db=auto\n"
                                   + QByteArray(3, '\0') + "\n[auto2]\nauto2_idvettura=BO00000000000004\n";
        if (fault == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(QStringLiteral("last50cr.dat")));
        if (fault == QLatin1String("damaged"))
            QVERIFY(testsupport::writeFile(QStringLiteral("last50cr.dat"), damaged));
        auto form = makeForm();
        form->runPlugin(0);
        QStringList boxes;
        QTimer answer;
        connect(&answer, &QTimer::timeout, [&boxes] {
            auto* shown = qobject_cast<TMessageBox*>(QApplication::activeModalWidget());
            if (!shown || !shown->isVisible())
                return;
            boxes << shown->objectName() + QStringLiteral(": ") + shown->getTextLabel()->text().simplified();
            shown->done(1);
        });
        answer.start(20);
        {
            std::unique_ptr<testsupport::FileSizeLimit> limit(
                fault == QLatin1String("folder") ? nullptr : new testsupport::FileSizeLimit(16));
            form->selectCarData(QStringLiteral("BO00000000000002"));
        }
        answer.stop();
        QCOMPARE(boxes, QStringList{"historyNotWritten: " + box});
        QCOMPARE(form->iStep, 4);
        QCOMPARE(CommonArea->carDatabase.strIdVettura, QStringLiteral("BO00000000000002"));
        if (fault == QLatin1String("folder"))
            QVERIFY(QFileInfo(QStringLiteral("last50cr.dat")).isDir());
        if (fault == QLatin1String("damaged"))
            QCOMPARE(testsupport::readFile(QStringLiteral("last50cr.dat")), damaged);
        else if (fault == QLatin1String("full"))
            QVERIFY(!QFile::exists(QStringLiteral("last50cr.dat")));
        QStringList aside = QDir().entryList({QStringLiteral("last50cr.dat.damaged-*")}, QDir::Files);
        QCOMPARE(aside, QStringList());
    }

    void unknownVehicleLeavesHistoryAndSelection()
    {
        auto form = makeForm();
        form->runPlugin(0);
        form->selectCarData(QStringLiteral("XX00000000000000"));
        QCOMPARE(CommonArea->carDatabase.iCarSelected, 0);
        QVERIFY(!QFile::exists(QStringLiteral("last50cr.dat")));
        form->selectCarData(QString());
        QVERIFY(!QFile::exists(QStringLiteral("last50cr.dat")));
    }

    void historyListByKeysAndBack()
    {
        {
            TIniFiles history(QStringLiteral("last50cr.dat"), false);
            const QStringList ids = {QStringLiteral("BO00000000000004"), QStringLiteral("ZZ00000000000000"),
                                     QStringLiteral("AL00000000000001"), QStringLiteral("BO00000000000003")};
            const QStringList dbs = {"auto", "auto", "moto", "auto"};
            for (int i = 0; i < ids.size(); ++i) {
                history.WriteStringValue(QStringLiteral("auto%1").arg(i + 1), QStringLiteral("idVettura"), ids.at(i));
                history.WriteStringValue(QStringLiteral("auto%1").arg(i + 1), QStringLiteral("db"), dbs.at(i));
            }
        }
        auto form = makeForm();
        form->show();
        QSignalSpy close(form.get(), &TBaseWidget::requestActionEventToMainFormTimed);
        form->runPlugin(1);
        QVERIFY(!form->lstbxSelectBoxHistory->isHidden());
        QVERIFY(form->lstbxSelectBox->isHidden());
        // The vehicle gone from the database and the one of another product are skipped.
        QCOMPARE(rows(form->lstbxSelectBoxHistory),
                 QStringList({"BOREALE BREZZA BZ 2.0 Diesel", "BOREALE BRINA BR 1.9 Diesel"}));
        QCOMPARE(vettIdVettura[1].idVettura, QStringLiteral("BO00000000000003"));
        QCOMPARE(text(form->lblSelectionInfo1), QStringLiteral("Ultimi 50 autoveicoli"));
        QVERIFY(form->grab().save(testsupport::screenshotPath(QStringLiteral("selection-history"))));

        press(form.get(), Qt::Key_Down);
        press(form.get(), Qt::Key_Return);
        QCOMPARE(form->iStep, 4);
        QVERIFY(form->lstbxSelectBoxHistory->isHidden());
        QCOMPARE(rows(form->lstbxSelectBox), QStringList({"Clima"}));
        QCOMPARE(CommonArea->carDatabase.strIdVettura, QStringLiteral("BO00000000000003"));

        // Left on the systems goes back to the history, whose Left closes.
        press(form.get(), Qt::Key_Left);
        QVERIFY(!form->lstbxSelectBoxHistory->isHidden());
        QCOMPARE(rows(form->lstbxSelectBoxHistory).first(), QStringLiteral("BOREALE BRINA BR 1.9 Diesel"));
        QCOMPARE(close.count(), 0);
        press(form.get(), Qt::Key_Left);
        QCOMPARE(close.count(), 1);
        QCOMPARE(CommonArea->carDatabase.iCarSelected, 0);

        // The start form's choice: row 1 of the table.
        indexVett = 1;
        form->runPlugin(2);
        QCOMPARE(form->iStep, 4);
        QCOMPARE(CommonArea->carDatabase.strIdVettura, QStringLiteral("BO00000000000004"));
        indexVett = 99;   // outside the table: nothing chosen, nothing read past it
        form->lstbxSelectBoxHistory_returnPressed(indexVett);
        QCOMPARE(CommonArea->carDatabase.strIdVettura, QStringLiteral("BO00000000000004"));
        indexVett = 0;
    }

    void selectedVehicleComesBackToItsSystem()
    {
        auto form = makeForm();
        form->runPlugin(0);
        form->selectCarData(QStringLiteral("BO00000000000002"));
        CommonArea->carDatabase.iSystemSelected = 1;
        CommonArea->carDatabase.iPlantCode = 20;
        auto again = makeForm();
        again->runPlugin(0);
        QCOMPARE(again->iStep, 4);
        QCOMPARE(rows(again->lstbxSelectBox), QStringList({"Iniezione", "Clima"}));
        QCOMPARE(again->lstbxSelectBox->currentRow(), 1);
        // Left rebuilds the chain by name and code.
        press(again.get(), Qt::Key_Left);
        QCOMPARE(again->iStep, 3);
        QCOMPARE(rows(again->lstbxSelectBox), QStringList({"BR 1.6", "BR 1.9"}));
        press(again.get(), Qt::Key_Left);
        QCOMPARE(again->iStep, 2);
        QCOMPARE(rows(again->lstbxSelectBox), QStringList({"BRINA", "BREZZA"}));
    }

    // ---- System list ------------------------------------------------------

    void systemListFilters_data()
    {
        QTest::addColumn<QByteArray>("plantfix");
        QTest::addColumn<QByteArray>("plantout");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<int>("functionMap");
        QTest::newRow("no filter files") << QByteArray() << QByteArray() << QStringList({"Iniezione", "ABS"}) << 1;
        QTest::newRow("fixed list wins") << QByteArray("[plant]\ncount=1\n1=5\n") << QByteArray("[plant]\ncount=2\n1=5\n2=1\n")
                                         << QStringList({"Iniezione"}) << 1;
        QTest::newRow("empty output list") << QByteArray() << QByteArray("[plant]\ncount=0\n") << QStringList() << 0;
    }

    void systemListFilters()
    {
        QFETCH(QByteArray, plantfix);
        QFETCH(QByteArray, plantout);
        QFETCH(QStringList, listed);
        QFETCH(int, functionMap);
        removeFunctionFiles();
        if (!plantfix.isEmpty())
            QVERIFY(testsupport::writeFile(functionFolder() + "plantfix.ini", plantfix));
        if (!plantout.isEmpty())
            QVERIFY(testsupport::writeFile(functionFolder() + "plantout.ini", plantout));
        auto form = makeForm();
        form->runPlugin(0);
        form->selectCarData(QStringLiteral("AL00000000000001"));
        QCOMPARE(rows(form->lstbxSelectBox), listed);
        QCOMPARE(form->iPlantRowCount, listed.size());
        QCOMPARE(form->iFunctionPlantCount, functionMap);
        // Entries 1, 5, 98, 950 sorted: 1 at 0, 5 at 1.
        if (listed.size() == 2) {
            QCOMPARE(form->viPlantRow[0], 0);
            QCOMPARE(form->viPlantRow[1], 1);
        }
        QCOMPARE(form->strVehicleCable, QStringLiteral("#2"));
        QCOMPARE(form->posPlantLst(135), functionMap ? 0 : -1);
        QCOMPARE(form->posPlantLst(5), -1);
        removeFunctionFiles();
    }

    void existPlantInFunctionCountsTheSystemsOfTheMap()
    {
        removeFunctionFiles();
        QVERIFY(testsupport::writeFile(functionFolder() + "f4.ini", "[plant]\ncount=3\n1=1\n2=77\n3=5\n"));
        writeDescription("<characteristic type=\"functional_menu_0_count\" value=\"1\"/>\n"
                         "<characteristic type=\"functional_menu_0_1_action\" value=\"PLANT5\"/>\n");
        auto form = makeForm();
        form->runPlugin(0);
        form->selectCarData(QStringLiteral("AL00000000000001"));
        QCOMPARE(form->iFunctionPlantCount, 2);   // 1 listed, 5 named by the menu
        int codes[TSelFendraForm::kMaxMapEntries] = {};
        QCOMPARE(form->existPlantInFunction(4, codes, true), 2);
        QCOMPARE(codes[0], 1);
        QCOMPARE(codes[1], 5);
        QCOMPARE(form->existPlantInFunction(4, nullptr, false), 2);
        QCOMPARE(form->existPlantInFunction(4, nullptr, true), -1);
        QCOMPARE(form->existPlantInFunction(9, nullptr, false), -1);
        QVERIFY(!form->pFunctionIni);
        writeDescription(QByteArray());
        removeFunctionFiles();
    }

    // ---- UI description ---------------------------------------------------

    void functionMenuTables()
    {
        removeFunctionFiles();
        QVERIFY(testsupport::writeFile(functionFolder() + "f3.ini", "[plant]\ncount=2\n1=31\n2=7\n"));
        writeDescription(
            "<characteristic type=\"functional_menu_1_count\" value=\"4\"/>\n"
            "<characteristic type=\"Functional_Menu_0_Count\" value=\"150\"/>\n"
            "<characteristic type=\"functional_menu_1_count\" value=\"2\"/>\n"
            "<characteristic type=\"functional_menu_0_1_note\" value=\"4\"/>\n"
            "<characteristic type=\"functional_menu_0_1_caption\" value=\"Tagliando\"/>\n"
            "<characteristic type=\"functional_menu_0_1_action\" value=\"PLANT7\"/>\n"
            "<characteristic type=\"functional_menu_0_2_action\" value=\"FUNCTION3\"/>\n"
            "<characteristic type=\"functional_menu_0_2_note\" value=\"9\"/>\n"
            "<characteristic type=\"functional_menu_1_1_action\" value=\"PLANT7\"/>\n"
            "<characteristic type=\"functional_menu_1_3_action\" value=\"MENU0\"/>\n"
            "<characteristic type=\"functional_menu_0_101_caption\" value=\"oltre\"/>\n"
            "<characteristic type=\"functional_menu_0_0_caption\" value=\"zero\"/>\n"
            "<characteristic type=\"functional_menu_7_1_caption\" value=\"senza menu\"/>\n");
        auto form = makeForm();
        QCOMPARE(form->iFunctionMenuCountCfg, 2);
        QCOMPARE(form->viFunctionMenuCountCfg[0], 100);
        QCOMPARE(form->vFunctionMenuCfg[0].size(), 100);
        QCOMPARE(form->viFunctionMenuCountCfg[1], 2);
        QCOMPARE(form->vFunctionMenuCfg[0][0].strCaption, QStringLiteral("Tagliando"));
        QCOMPARE(form->vFunctionMenuCfg[0][0].strAction, QStringLiteral("PLANT7"));
        QCOMPARE(form->vFunctionMenuCfg[0][0].iNote, 0);   // the note came before the action
        QCOMPARE(form->vFunctionMenuCfg[0][1].iNote, 9);
        QCOMPARE(form->vFunctionMenuCfg[1][0].strAction, QStringLiteral("PLANT7"));
        QCOMPARE(form->vFunctionMenuCfg[1][1].strAction, QString());   // entry 3 is above the count
        QCOMPARE(form->iFunctionMenuCount, 0);
        QCOMPARE(form->iPlantInMenuCount, 2);
        QCOMPARE(form->viPlantInMenu[0], 7);
        QCOMPARE(form->viPlantInMenu[1], 31);
        writeDescription(QByteArray());
        removeFunctionFiles();
    }

    void damagedDescriptionGivesNoMenus()
    {
        QVERIFY(testsupport::writeFile(strConfigurationDirectory + "/selfendra_configuration.xml", "not scrambled"));
        auto form = makeForm();
        QCOMPARE(form->iFunctionMenuCountCfg, 0);
        QCOMPARE(form->iPlantInMenuCount, 0);
        QVERIFY(form->findChild<TKeySelectListBox*>(QStringLiteral("lstbxSelectBox")));
        QVERIFY(form->findChild<QWidget*>(QStringLiteral("lblDC_Connessioni")));
        form->runPlugin(0);
        QCOMPARE(form->iStep, 0);
        writeDescription(QByteArray());
    }

    void genericFileMustBeAPlainName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("read");
        QTest::newRow("plain") << QStringLiteral("generic.ini") << true;
        QTest::newRow("parent") << QStringLiteral("../function/generic.ini") << false;
        QTest::newRow("absolute") << (m_root + QStringLiteral("plugins/veicoli/auto/function/generic.ini")) << false;
        QTest::newRow("backslash") << QStringLiteral("..\\generic.ini") << false;
        QTest::newRow("control") << QStringLiteral("generic.ini\n") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void genericFileMustBeAPlainName()
    {
        QFETCH(QString, name);
        QFETCH(bool, read);
        removeFunctionFiles();
        QVERIFY(testsupport::writeFile(functionFolder() + "generic.ini", "[generic]\ncount=3\n1=MOTORE\n3=CAMBIO\n"));
        strGenericFile = name;
        auto form = makeForm();
        QCOMPARE(form->blGenericList, read);
        QCOMPARE(form->lstGenericSystems,
                 read ? QStringList({"MOTORE", QString(), "CAMBIO"}) : QStringList());
        strGenericFile.clear();
        removeFunctionFiles();
    }

    void reportFoldersAndLogoOnce()
    {
        QDir(QStringLiteral("last50ad")).removeRecursively();
        auto form = makeForm();
        for (const char* folder : {"last50td", "last50ad", "last50ck"}) {
            QVERIFY(QFileInfo(QString::fromLatin1(folder)).isDir());
            QCOMPARE(testsupport::readFile(QString::fromLatin1(folder) + "/logopnt.png"), QByteArray("logo one"));
        }
        form.reset();
        QVERIFY(testsupport::writeFile(m_root + QStringLiteral("img320/logopnt.png"), "logo two"));
        auto second = makeForm();
        QCOMPARE(testsupport::readFile(QStringLiteral("last50ck/logopnt.png")), QByteArray("logo one"));
        QVERIFY(testsupport::writeFile(m_root + QStringLiteral("img320/logopnt.png"), "logo one"));
    }

    void hideComponentsLeavesTheLists()
    {
        auto form = makeForm();
        form->runPlugin(0);
        form->connDC_ImageCar3d->show();
        form->lstbxSelectBoxFunction->show();
        form->hideComponents(2);
        QVERIFY(!form->lstbxSelectBox->isHidden());
        QVERIFY(form->connDC_ImageCar3d->isHidden());
        QVERIFY(form->lstbxSelectBoxFunction->isHidden());
        QVERIFY(form->loDot1->isHidden());
        QVERIFY(form->executeAction(QStringLiteral("nosuchverb(1,2)")));
        // The description's short route: a system chosen by its data, launched.
        QSignalSpy launch(form.get(), &TSelFendraForm::launchDiagnosis);
        QVERIFY(form->executeAction(QStringLiteral("selectsystem(101,@A,000F00100000,1,1.0)")));
        QCOMPARE(CommonArea->carDatabase.strNumeroSistema, QStringLiteral("101"));
        QCOMPARE(CommonArea->carDatabase.iSystemSelected, 1);
        QVERIFY(CommonArea->scanRequested());
        QVERIFY(form->executeAction(QStringLiteral("launchdiagnosis()")));
        QCOMPARE(launch.count(), 1);
        CommonArea->carDatabase = TCarDatabase::null;
        CommonArea->applyScanRequestRule();
        QVERIFY(form->endScreen(TEndReason::Back));
        QCOMPARE(form->lstbxSelectBox->count(), 0);
    }

    void languageChangeRewritesTheStepTexts()
    {
        auto form = makeForm();
        form->runPlugin(0);
        press(form.get(), Qt::Key_Down);
        press(form.get(), Qt::Key_Return);
        QCOMPARE(form->iStep, 1);
        form->lstbxSelectBox->item(0)->setText(QStringLiteral("stale"));
        form->lblSelectionType->setText(QStringLiteral("stale"));
        form->languageChange();
        QCOMPARE(rows(form->lstbxSelectBox), QStringList({"Benzina", "Diesel"}));
        QCOMPARE(text(form->lblSelectionType), QStringLiteral("Carburante"));
        QCOMPARE(text(form->lblDC_PosConnettore), QStringLiteral("Posizione connettore"));
    }

    // ---- Function folder and technical-data reader ------------------------

    void countedListsAndPlantChoices()
    {
        removeFunctionFiles();
        QVERIFY(testsupport::writeFile(functionFolder() + "list.ini",
                                       "[plant]\ncount=3\n1=4\n3=9\n01=8\n5=2\n"));
        QCOMPARE(TFunctionFolder::readIntList(functionFolder() + "list.ini", QStringLiteral("plant")),
                 QList<int>({4, 0, 9}));
        QVERIFY(testsupport::writeFile(functionFolder() + "huge.ini", "[plant]\ncount=2000000000\n1=4\n"));
        QCOMPARE(TFunctionFolder::readIntList(functionFolder() + "huge.ini", QStringLiteral("plant")).size(),
                 TFunctionFolder::kMaxListEntries);
        QVERIFY(testsupport::writeFile(functionFolder() + "plantfunction.ini",
                                       "[rename]\n20=12\n[plant]\n1=3;1234\n2=7\n3=5;0\n4=x;9\n5=1;2;44\n"));
        using Pair = QPair<int, int>;
        QCOMPARE(TFunctionFolder::plantChoices(20, QStringLiteral("0400"), {"1", "2", "3", "4", "5"}),
                 QList<Pair>({{12, 400}, {3, 1234}, {3, 7}, {2, 44}}));
        removeFunctionFiles();
        QVERIFY(TFunctionFolder::plantChoices(20, QStringLiteral("1"), {"1"}).isEmpty());
    }
};

QTEST_MAIN(TestSelFendra)
#include "tst_selfendra.moc"
