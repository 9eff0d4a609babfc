// The results tree of a service-function run, on plans made by hand: the rows
// and pictures while the run goes on and once units are finished, the whole
// text of a row that does not fit, and the choice of a row. Screens are saved
// under build/screens/ as results-*.png.

#include "core/globals.h"
#include "core/runstate.h"
#include "core/util.h"
#include "services/pokayoke_types.h"
#include "selection/tfunctionthread.h"
#include "selection/tscanlistviewitem.h"
#include "selection/tselfendra.h"
#include "shell/commonarea.h"
#include "tests/support/testscreen.h"
#include "tests/support/selectionfixture.h"
#include "tests/support/testsupport.h"
#include "widgets/tfontcollector.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWhatsThis>
#include <QtTest>

#include <memory>

namespace {

TScanEcuItem* addUnit(TScanPlantType* plant, const QString& description)
{
    auto* unit = new TScanEcuItem;
    unit->strEcuDescription = description;
    unit->pPlant = plant;
    plant->pEcuList->append(unit);
    return unit;
}

TScanPlantType* addPlant(TScanPlantList& plan, int number, const QString& description, int units)
{
    auto* plant = new TScanPlantType(number, plan.count(), false);
    plant->strDescription = description;
    for (int i = 0; i < units; ++i)
        addUnit(plant, QStringLiteral("%1 unit %2").arg(description).arg(i + 1));
    plan.append(plant);
    return plant;
}

void finish(TScanEcuItem* unit, int result, int errors = 0)
{
    for (int i = 0; i < errors; ++i)
        unit->lstErrorResults.append(new TScanResultItem(pokayokeError, QStringLiteral("P%1").arg(100 + i), -1, -1));
    unit->iResult = result;
    unit->iPhase = kEcuPhaseDone;
}

using selectionfixture::row;

QString picture(QTreeWidgetItem* item)
{
    return row(item) ? row(item)->pictureName() : QStringLiteral("(not a result row)");
}

QWidget* whatsThisPopup()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && qstrcmp(w->metaObject()->className(), "QWhatsThat") == 0)
            return w;
    }
    return nullptr;
}

} // namespace

class TestFunctionResults : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_root;
    QString m_saved;
    std::unique_ptr<TFontCollector> m_fonts;

    std::unique_ptr<TSelFendraForm> makeForm()
    {
        auto form = std::make_unique<TSelFendraForm>(nullptr, QByteArray("plugins/selplant"));
        form->setGeometry(0, 0, 294, 232);
        form->lwFunctionResults->show();
        return form;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(selectionfixture::enterFolders(m_dir, m_root, m_saved));
        const QString pictures = m_root + QStringLiteral("plugins/selplant/img320/");
        QVERIFY(QDir().mkpath(pictures));
        const QStringList names = {"lente.png", "checkmark.png", "warning.png", "questionmark.png"};
        for (int i = 0; i < names.size(); ++i) {
            QImage image(12, 12, QImage::Format_ARGB32);
            image.fill(QColor::fromHsv(i * 80, 200, 200));
            QVERIFY(image.save(pictures + names.at(i)));
        }
        const QString plain = m_root + QStringLiteral("plain.xml");
        QVERIFY(testsupport::writeFile(plain, "<doc>\n<events>\n</events>\n</doc>\n"));
        QVERIFY(cryptFile(plain, strConfigurationDirectory + QStringLiteral("/selfendra_configuration.xml")));
        m_fonts = std::make_unique<TFontCollector>(nullptr, "fontcollector");
        fc = m_fonts.get();
    }

    void cleanupTestCase()
    {
        fc = nullptr;
        m_fonts.reset();
        releaseSharedRecord();
        QDir::setCurrent(m_saved);
    }

    void cleanup() { QWhatsThis::hideText(); }

    // Before the run: every system with its units, only the first system
    // marked as the one being worked on.
    void treeBeforeTheRun()
    {
        auto form = makeForm();
        TScanPlantList plan;
        addPlant(plan, 1, QStringLiteral("Iniezione"), 2);
        addPlant(plan, 5, QStringLiteral("ABS"), 1);
        addPlant(plan, 20, QStringLiteral("Clima"), 3);
        form->showScanResult(&plan);

        QTreeWidget* tree = form->lwFunctionResults;
        QCOMPARE(tree->topLevelItemCount(), 3);
        const int units[] = {2, 1, 3};
        for (int i = 0; i < 3; ++i) {
            TScanListViewItem* plantRow = row(tree->topLevelItem(i));
            QVERIFY(plantRow);
            QCOMPARE(plantRow->text(0), plan.at(i)->strDescription);
            QCOMPARE(plantRow->pScanPlant, plan.at(i));
            QVERIFY(!plantRow->pScanEcu);
            QCOMPARE(plantRow->childCount(), units[i]);
            QCOMPARE(plantRow->pictureName(), i == 0 ? QStringLiteral("lente.png") : QString());
            for (int k = 0; k < units[i]; ++k) {
                TScanListViewItem* unitRow = row(plantRow->child(k));
                QVERIFY(unitRow);
                QCOMPARE(unitRow->pScanEcu, plan.at(i)->pEcuList->at(k));
                QCOMPARE(unitRow->pScanPlant, plan.at(i));
                QCOMPARE(unitRow->text(0), plan.at(i)->pEcuList->at(k)->ecuDataAsString());
                QVERIFY(unitRow->pictureName().isEmpty());
            }
        }
        QVERIFY(!tree->topLevelItem(0)->icon(0).isNull());
        // An empty plan makes no rows; without a plan nothing happens.
        form->lwFunctionResults->clear();
        TScanPlantList empty;
        form->showScanResult(&empty);
        form->showScanResult(nullptr);
        QCOMPARE(tree->topLevelItemCount(), 0);
    }

    // Pictures of finished units and of their systems, and the error rows
    // made once.
    void picturesOfFinishedUnits()
    {
        auto form = makeForm();
        TScanPlantList plan;
        TScanPlantType* injection = addPlant(plan, 1, QStringLiteral("Iniezione"), 3);
        TScanPlantType* abs = addPlant(plan, 5, QStringLiteral("ABS"), 2);
        TScanPlantType* climate = addPlant(plan, 20, QStringLiteral("Clima"), 2);
        TScanPlantType* airbag = addPlant(plan, 7, QStringLiteral("Airbag"), 1);
        form->showScanResult(&plan);
        QTreeWidget* tree = form->lwFunctionResults;

        // The run is on the second unit of the first system.
        plan.iPlantIndex = 0;
        injection->pEcuList->iEcuIndex = 1;
        finish(injection->pEcuList->at(0), erChecked);
        form->showScanResult(&plan);
        QCOMPARE(picture(tree->topLevelItem(0)->child(0)), QStringLiteral("checkmark.png"));
        QCOMPARE(picture(tree->topLevelItem(0)->child(1)), QStringLiteral("lente.png"));
        QCOMPARE(picture(tree->topLevelItem(0)), QStringLiteral("lente.png"));

        // Two errors: a warning and two error rows, not doubled later; a
        // result that picks no picture keeps the mark of the work.
        finish(injection->pEcuList->at(1), erChecked, 2);
        injection->pEcuList->iEcuIndex = 2;
        form->showScanResult(&plan);
        finish(injection->pEcuList->at(2), erSystemNotEnabled);
        form->showScanResult(&plan);
        form->showScanResult(&plan);
        QTreeWidgetItem* withErrors = tree->topLevelItem(0)->child(1);
        QCOMPARE(picture(withErrors), QStringLiteral("warning.png"));
        QCOMPARE(withErrors->childCount(), 2);
        QCOMPARE(withErrors->child(0)->text(0), QStringLiteral("P100"));
        QCOMPARE(row(withErrors->child(1))->pScanResult, injection->pEcuList->at(1)->lstErrorResults.at(1));
        QCOMPARE(row(withErrors->child(1))->pScanEcu, injection->pEcuList->at(1));
        QCOMPARE(row(withErrors->child(1))->pScanPlant, injection);
        QCOMPARE(picture(tree->topLevelItem(0)->child(2)), QStringLiteral("lente.png"));
        QCOMPARE(picture(tree->topLevelItem(0)), QStringLiteral("warning.png"));

        // Every unit cleared (result 9): the units show the check mark, the
        // system the question mark, since none of them was read.
        plan.iPlantIndex = 1;
        finish(abs->pEcuList->at(0), 9);
        finish(abs->pEcuList->at(1), 9);
        form->showScanResult(&plan);
        QCOMPARE(picture(tree->topLevelItem(1)->child(0)), QStringLiteral("checkmark.png"));
        QCOMPARE(picture(tree->topLevelItem(1)->child(1)), QStringLiteral("checkmark.png"));
        QCOMPARE(picture(tree->topLevelItem(1)), QStringLiteral("questionmark.png"));

        // No answer beside a clean read: the system keeps its mark of the
        // work until its last unit is finished, then has no clean verdict.
        plan.iPlantIndex = 2;
        finish(climate->pEcuList->at(0), erNoAnswer);
        form->showScanResult(&plan);
        QCOMPARE(picture(tree->topLevelItem(2)->child(0)), QStringLiteral("questionmark.png"));
        QCOMPARE(picture(tree->topLevelItem(2)), QStringLiteral("lente.png"));
        finish(climate->pEcuList->at(1), erChecked);
        form->showScanResult(&plan);
        QCOMPARE(picture(tree->topLevelItem(2)->child(1)), QStringLiteral("checkmark.png"));
        QCOMPARE(picture(tree->topLevelItem(2)), QStringLiteral("questionmark.png"));

        plan.iPlantIndex = 3;
        finish(airbag->pEcuList->at(0), erNotOk);
        form->showScanResult(&plan);
        QCOMPARE(picture(tree->topLevelItem(3)->child(0)), QStringLiteral("questionmark.png"));
        QCOMPARE(picture(tree->topLevelItem(3)), QStringLiteral("questionmark.png"));

        tree->expandAll();
        QVERIFY(form->grab().save(testsupport::screenshotPath(QStringLiteral("results-pictures"))));
    }

    // The verdict of a system once all its units are finished, and the
    // picture of each unit: one result per unit, "+N" for N error rows,
    // "skip" for a unit the plan passed over (result 3).
    void systemVerdict_data()
    {
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<QStringList>("unitPictures");
        QTest::addColumn<QString>("systemPicture");
        const QString check = QStringLiteral("checkmark.png");
        const QString warning = QStringLiteral("warning.png");
        const QString question = QStringLiteral("questionmark.png");
        // The module killed during the run: the image of the first unit
        // refused, the second unit lost, the last never reached.
        QTest::newRow("module gone") << QStringList{"13", "11", "0"} << QStringList{question, question, question}
                                     << question;
        QTest::newRow("not recognised alone") << QStringList{"13"} << QStringList{question} << question;
        QTest::newRow("not recognised with errors") << QStringList{"13+1"} << QStringList{warning} << warning;
        QTest::newRow("not checked beside a clean read")
            << QStringList{"8", "0"} << QStringList{check, question} << question;
        QTest::newRow("errors beside no answer") << QStringList{"8+2", "11"} << QStringList{warning, question}
                                                 << warning;
        QTest::newRow("clean reads") << QStringList{"8", "8"} << QStringList{check, check} << check;
        QTest::newRow("cleared and read") << QStringList{"9", "8"} << QStringList{check, check} << check;
        QTest::newRow("all cleared") << QStringList{"9", "9"} << QStringList{check, check} << question;
        QTest::newRow("passed over beside a clean read")
            << QStringList{"8", "skip"} << QStringList{check, QString()} << check;
        QTest::newRow("refused by the user beside a clean read")
            << QStringList{"8", "6"} << QStringList{check, QString()} << question;
        // A fault of the module is no pass over: the unit was not read.
        QTest::newRow("module fault beside a clean read")
            << QStringList{"8", "15"} << QStringList{check, question} << question;
    }
    void systemVerdict()
    {
        QFETCH(QStringList, results);
        QFETCH(QStringList, unitPictures);
        QFETCH(QString, systemPicture);
        auto form = makeForm();
        TScanPlantList plan;
        TScanPlantType* system = addPlant(plan, 1, QStringLiteral("Iniezione"), int(results.size()));
        addPlant(plan, 12, QStringLiteral("Airbag"), 1);
        form->showScanResult(&plan);
        // The run has moved on to the next system.
        plan.iPlantIndex = 1;
        system->pEcuList->iEcuIndex = int(results.size());
        for (int k = 0; k < results.size(); ++k) {
            TScanEcuItem* unit = system->pEcuList->at(k);
            if (results.at(k) == QLatin1String("skip")) {
                unit->blSkip = true;
                finish(unit, erSkipCable);
                continue;
            }
            const QStringList parts = results.at(k).split(QLatin1Char('+'));
            finish(unit, parts.at(0).toInt(), parts.size() > 1 ? parts.at(1).toInt() : 0);
        }
        form->showScanResult(&plan);
        QTreeWidgetItem* systemRow = form->lwFunctionResults->topLevelItem(0);
        for (int k = 0; k < results.size(); ++k)
            QCOMPARE(picture(systemRow->child(k)), unitPictures.at(k));
        QCOMPARE(picture(systemRow), systemPicture);
    }

    // A unit whose result has a reason shows it as its last row, after its
    // errors, once; a reading the link interrupted is never a clean one.
    void reasonsUnderTheirUnits()
    {
        auto form = makeForm();
        TScanPlantList plan;
        TScanPlantType* injection = addPlant(plan, 1, QStringLiteral("Iniezione"), 3);
        TScanPlantType* abs = addPlant(plan, 5, QStringLiteral("ABS"), 1);
        form->showScanResult(&plan);
        plan.iPlantIndex = 1;
        injection->pEcuList->iEcuIndex = 3;
        TScanEcuItem* fault = injection->pEcuList->at(0);
        fault->strResultReason = QStringLiteral("File su card\nmodulo autodiagnosi\ncorrotta.");
        finish(fault, erModuleFault);
        TScanEcuItem* paused = injection->pEcuList->at(1);
        paused->blReadingIncomplete = true;
        paused->strResultReason = QStringLiteral("Lettura incompleta");
        finish(paused, erChecked, 2);
        finish(injection->pEcuList->at(2), erChecked);
        TScanEcuItem* silent = abs->pEcuList->at(0);
        silent->blReadingIncomplete = true;
        silent->strResultReason = QStringLiteral("Nessuna risposta");
        finish(silent, erNoAnswer);
        form->showScanResult(&plan);
        form->showScanResult(&plan);

        QTreeWidget* tree = form->lwFunctionResults;
        QTreeWidgetItem* faultRow = tree->topLevelItem(0)->child(0);
        QCOMPARE(picture(faultRow), QStringLiteral("questionmark.png"));
        QCOMPARE(faultRow->childCount(), 1);
        QCOMPARE(faultRow->child(0)->text(0), QStringLiteral("File su card modulo autodiagnosi corrotta."));
        QCOMPARE(row(faultRow->child(0))->pScanEcu, fault);
        QVERIFY(!row(faultRow->child(0))->pScanResult);
        QVERIFY(faultRow->child(0)->font(0).italic());

        QTreeWidgetItem* pausedRow = tree->topLevelItem(0)->child(1);
        QCOMPARE(picture(pausedRow), QStringLiteral("warning.png"));
        QCOMPARE(pausedRow->childCount(), 3);
        QCOMPARE(pausedRow->child(1)->text(0), QStringLiteral("P101"));
        QCOMPARE(pausedRow->child(2)->text(0), QStringLiteral("Lettura incompleta"));
        QCOMPARE(picture(tree->topLevelItem(0)), QStringLiteral("warning.png"));

        QTreeWidgetItem* silentRow = tree->topLevelItem(1)->child(0);
        QCOMPARE(picture(silentRow), QStringLiteral("questionmark.png"));
        QCOMPARE(silentRow->childCount(), 1);
        QCOMPARE(picture(tree->topLevelItem(1)), QStringLiteral("questionmark.png"));

        tree->expandAll();
        QVERIFY(form->grab().save(testsupport::screenshotPath(QStringLiteral("results-reasons"))));
    }

    // Return on a system row opens it; on a unit row with errors it opens
    // the unit first. Nothing is asked then.
    void returnOpensRows()
    {
        auto form = makeForm();
        TScanPlantList plan;
        TScanPlantType* injection = addPlant(plan, 1, QStringLiteral("Iniezione"), 1);
        form->showScanResult(&plan);
        finish(injection->pEcuList->at(0), erChecked, 1);
        form->showScanResult(&plan);
        QTreeWidgetItem* system = form->lwFunctionResults->topLevelItem(0);
        QVERIFY(!system->isExpanded());
        form->lwFunctionResults_returnPressed(system);
        QVERIFY(system->isExpanded());
        QTreeWidgetItem* unit = system->child(0);
        form->lwFunctionResults_returnPressed(unit);
        QVERIFY(unit->isExpanded());
        QVERIFY(!QApplication::activeModalWidget());
        form->lwFunctionResults_returnPressed(nullptr);
    }

    // The whole text of a row that is wider than the column pops up over the
    // list; a row that fits shows nothing.
    void longTextPopup()
    {
        auto form = makeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        TScanPlantList plan;
        addPlant(plan, 1, QStringLiteral("Iniezione"), 0);
        addPlant(plan, 5, QStringLiteral("Sistema di controllo della stabilità e della trazione con ripartitore "
                                         "elettronico di frenata e assistenza alla partenza in salita, con "
                                         "sensore di imbardata e di accelerazione laterale integrato"), 0);
        form->showScanResult(&plan);
        QTreeWidget* tree = form->lwFunctionResults;

        tree->setCurrentItem(tree->topLevelItem(0));
        QVERIFY(!whatsThisPopup());
        tree->setCurrentItem(tree->topLevelItem(1));
        QTRY_VERIFY(whatsThisPopup());
        QVERIFY(form->grab().save(testsupport::screenshotPath(QStringLiteral("results-longtext"))));
        QWhatsThis::hideText();
        QTRY_VERIFY(!whatsThisPopup());
    }
};

QTEST_MAIN(TestFunctionResults)
#include "tst_functionresults.moc"
