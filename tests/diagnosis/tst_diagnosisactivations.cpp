// Activations, setups, the error erase, the freeze frame and the group
// choice of a running diagnosis, on a virtual clock. The module thread is
// the link's own with its worker not started: the test writes its tables
// and words. Every dialog is answered by the process-wide modal answerer,
// which plays the user (and, for the freeze frame, the module's ready
// message) and keeps what each dialog was given.

#include "core/globals.h"
#include "core/tclock.h"
#include "demo/packer/packer.h"
#include "diagnosis/tdiagnosiform.h"
#include "diagnosis/tdiagnosistipo.h"
#include "dialogs/tactivationform.h"
#include "dialogs/tfreezeform.h"
#include "dialogs/tsnapform.h"
#include "link/kvomcodes.h"
#include "link/kvomtestrig.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "tests/dialogs/textfixture.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/cataloguemodule.h"
#include "tests/support/catalogues.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/listrows.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/tlicenseagreement.h"
#include "widgets/tlineedit.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"
#include "widgets/tselectbox.h"

#include <QRadioButton>
#include <QtTest>

using namespace linktest;
using testsupport::rowTexts;
using testsupport::rowsHolding;

namespace {

const QString kQuestion = QStringLiteral("buon");

} // namespace

class TestDiagnosisActivations : public QObject, protected CatalogueModuleBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void listsFromTheTable();
    void systemWithoutActivationsOrSetups();
    void languageChangeRedescribesTheSelection();
    void dialogTextsFromTheSessionTables();
    void outcomeRows_data();
    void outcomeRows();
    void rowsBeforeTheFirstReading();
    void severalActivationsOnlyFromTheActivationsPage();
    void secondRunRefused();
    void setupTermsOnceAndDirectIndex();
    void eraseRowsAndRecordedErrors();
    void eraseWithoutAnEraseEntry();
    void freezeFrameRows_data();
    void freezeFrameRows();
    void freezeFrameFromTheActivationsPage();
    void groupChoice();
    void linkStopped();
    void endStopsEveryWait_data();
    void endStopsEveryWait();

private:
    TDiagnosiForm* startLinked(const QList<int>& codes);
    void setTable(const QList<int>& codes);
    void select(TParameterList* list, const QString& name);

    dialogtest::Environment env;
    std::shared_ptr<TVirtualClock> clock;
    TDiagnosiForm* form = nullptr;

    // What the answerer plays and what it saw.
    QList<int> activationResults;   // per activation dialog; 0 when none left
    std::function<void(TActivationForm*)> duringActivation;
    bool moduleEndsActivations = true;  // else a 0 is the user's leaving
    QList<int> outcomes;            // per outcome box; 1 when none left
    QList<int> activationIndexes;
    QStringList activationCaptions;
    QStringList outcomeCaptions;
    QList<int> outcomeButtons;      // visible buttons of each outcome box
    QStringList boxTexts;
    int termsPages = 0;
    bool acceptTerms = true;
    QList<int> selectRows;
    int selectResult = 0;
    QList<int> snapOffered;
    int snapAnswer = 0;
    int freezeParameters = 0;
    int freezeStates = 0;
    bool freezeReady = true;
};

void TestDiagnosisActivations::initTestCase()
{
    QVERIFY(env.setUp(1));
    subDirLanguage = QStringLiteral("ita");
    QGenericFormModal::setModalAnswerer([this](QGenericFormModal* d) -> TModalAnswer {
        if (auto* dialog = qobject_cast<TActivationForm*>(d)) {
            activationIndexes << dialog->activationCode();
            activationCaptions << dialog->getCaptionLabel()->text();
            if (duringActivation)
                duringActivation(dialog);
            const int result = activationResults.isEmpty() ? 0 : activationResults.takeFirst();
            // A run that ends normally is ended by the module.
            if (result == 0 && moduleEndsActivations)
                dialog->activationEnded();
            return {true, result, 0};
        }
        if (auto* page = qobject_cast<TLicenseAgreement*>(d)) {
            ++termsPages;
            page->acceptButton()->setChecked(acceptTerms);
            page->denyButton()->setChecked(!acceptTerms);
            return {true, 1, 0};
        }
        if (auto* box = qobject_cast<TSelectBox*>(d)) {
            for (int row : std::as_const(selectRows))
                box->lstbxItems->selectIt(row);
            return {true, selectResult, 0};
        }
        if (auto* snap = qobject_cast<TSnapForm*>(d)) {
            snapOffered << snap->lastSnapSelected();
            return {true, snapAnswer, 0};
        }
        if (auto* freeze = qobject_cast<TFreezeForm*>(d)) {
            if (freezeReady) {
                // The module has the frame: the ready message and the error.
                {
                    QMutexLocker lock(&t->tableMutex());
                    t->activationMessage.number = TFreezeForm::ICON_DATA_READY;
                    t->nErrors = 1;
                    t->errori[0] = TerroriA();
                    t->errori[0].code = 0x0420;
                    t->errori[0].status1 = TFreezeForm::KIND_FREEZE;
                }
                freeze->TimerUpdate_timeout();
            }
            return {true, 0, 0};
        }
        if (auto* box = qobject_cast<TMessageBox*>(d)) {
            const QString text = box->getTextLabel()->text().simplified();
            if (text.contains(kQuestion)) {
                outcomeCaptions << box->getCaptionLabel()->text().trimmed();
                int shown = 0;
                for (int i = 0; i < 4; ++i)
                    shown += box->getButton(i) && !box->getButton(i)->isHidden() ? 1 : 0;
                outcomeButtons << shown;
                return {true, outcomes.isEmpty() ? 1 : outcomes.takeFirst(), 0};
            }
            boxTexts << text;
        }
        return {true, 1, 0};
    });
}

void TestDiagnosisActivations::cleanupTestCase()
{
    QGenericFormModal::setModalAnswerer({});
    QGenericForm::destroyCommonParsers();
}

void TestDiagnosisActivations::init()
{
    // The activation names and kinds of this test.
    const CatalogueSources sources = {
        {QStringLiteral("catalogues.list"),
         "languages ita\n"
         "parstates plain <lang>/attiva.txt plugins/diagnosi/text/<lang>/attiva.txt\n"
         "tipoatt   plain tipoatt.txt       plugins/diagnosi/text/tipoatt.txt\n"},
        {QStringLiteral("ita/attiva.txt"),
         "0;Cancellazione errori;Cancella gli errori\n"
         "1;Pompa;Pompa carburante\n"
         "2;Codifica;Codifica centralina\n"
         "3;Ventola;Ventola radiatore\n"
         "4;Nessuna;Mai elencata\n"
         "5;Freeze frame;Dati con l'errore\n"
         "30;Adattamento;Adattamento farfalla\n"
         "461;Gruppi;Scelta del gruppo\n"},
        {QStringLiteral("tipoatt.txt"),
         "1;0\n2;1\n3;2\n4;9\n5;0\n30;1\n"},
    };
    QString error;
    QVERIFY2(openModuleWithCatalogues(sources, error), qPrintable(error));
    QVERIFY(testsupport::writeFile(strSubDirFiles + QStringLiteral("plugins/text/ita/license_agreement.htm"),
                                   "<p>Condizioni</p>"));
    QFile::remove(strSubDirFiles + QStringLiteral("plugins/diagnosi/agreement.ini"));

    activationResults.clear();
    duringActivation = nullptr;
    moduleEndsActivations = true;
    outcomes.clear();
    activationIndexes.clear();
    activationCaptions.clear();
    outcomeCaptions.clear();
    outcomeButtons.clear();
    boxTexts.clear();
    termsPages = 0;
    acceptTerms = true;
    selectRows.clear();
    selectResult = 0;
    snapOffered.clear();
    snapAnswer = 0;
    freezeParameters = 0;
    freezeStates = 0;
    freezeReady = true;
    CommonArea->scanCarDatabase = TCarDatabase::null;
    CommonArea->carDatabase = TCarDatabase();
    CommonArea->pKvomThread = t;
    clock = std::make_shared<TVirtualClock>();
    TClock::setCurrent(clock);
}

void TestDiagnosisActivations::cleanup()
{
    dialogtest::dropPendingModalActions();
    delete form;
    form = nullptr;
    TClock::setCurrent(nullptr);
    clock.reset();
    if (CommonArea)
        CommonArea->pKvomThread = nullptr;
    closeModule();
}

void TestDiagnosisActivations::setTable(const QList<int>& codes)
{
    QMutexLocker lock(&t->tableMutex());
    t->nAtt = int(codes.size());
    for (int i = 0; i < codes.size(); ++i)
        t->attivazioni[i].code = codes[i];
}

// A form whose control unit answers and whose tick runs, its lists built
// from an activation table of these codes.
TDiagnosiForm* TestDiagnosisActivations::startLinked(const QList<int>& codes)
{
    KvomTestRig(*t).blSystemLoaded() = true;
    KvomTestRig(*t).iRunState() = TKvomTypes::RUN_COMMUNICATE;
    KvomTestRig(*t).iStatus() = TKvomStatus::LINKED;
    {
        QMutexLocker lock(&t->tableMutex());
        t->nPar = 1;
        t->parametri[0] = TparametriA();
        t->parametri[0].code = 101;
        t->nStati = 0;
        t->nErrors = 0;
        t->nInfo = 0;
    }
    setTable(codes);
    auto* f = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
    f->runMode = 0;
    f->setupOutputParameters(true, false);
    KvomTestRig(*t).blParamsApplying() = false;
    KvomTestRig(*t).blStatesApplying() = false;
    f->timerUpdateDati->setSingleShot(false);
    f->timerUpdateDati->start(f->refreshPeriod);
    return f;
}

void TestDiagnosisActivations::select(TParameterList* list, const QString& name)
{
    for (int row = 0; row < list->Count(); ++row)
        if (list->GetDescription(row).trimmed() == name) {
            list->setSelected(row);
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no row ") + name));
}

// The table sorted into the lists: indexes, not codes, go with the names;
// the freeze frame is listed by its kind as well, a kind of neither lists
// nothing, and tipo.ini puts the erase and the group choice on the simple
// list.
void TestDiagnosisActivations::listsFromTheTable()
{
    const QString archive =
        diagnosistipo::tipoArchiveFolder(strSubDirFiles + QStringLiteral("plugins/diagnosi")) + "0_7.zip";
    QDir().mkpath(QFileInfo(archive).path());
    const QString ini = data->path() + QStringLiteral("/tipo.ini");
    QVERIFY(testsupport::writeFile(ini, "[configuration]\natt_page=true\nimp_page=true\n"
                                        "[attivazioni]\n0=true\n461=true\n3=false\n"));
    QVERIFY(packer::runCommand(QStringLiteral("crypt"), {ini, archive}) == 0);
    CommonArea->carDatabase.iPlantCode = 7;

    form = startLinked({1, 0, 2, 461, 5, 3, 4, 30});
    QVERIFY(form->iniTipo);
    QCOMPARE(rowTexts(form->lists.listAttivazioni), (QStringList{"Pompa/0", "Freeze frame/4", "Ventola/5"}));
    QCOMPARE(rowTexts(form->lists.listAttivazioniDesc),
             (QStringList{"Pompa carburante/0", "Dati con l'errore/4", "Ventola radiatore/5"}));
    QCOMPARE(rowTexts(form->lists.listImpostazioni), (QStringList{"Codifica/2", "Adattamento/7"}));
    QCOMPARE(rowTexts(form->lists.listSnapGroups), QStringList{"Gruppi/3"});
    QCOMPARE(rowTexts(form->lists.listAttSimple), (QStringList{"Cancellazione errori/1", "Gruppi/3"}));
    QCOMPARE(form->pages.prlistATS_AreaAttSimple->Count(), 2);
    QCOMPARE(form->eraseActivationIndex, 1);
    QCOMPARE(form->freezeIndex, 4);
    QCOMPARE(form->lists.lastSnapGroup, 1);
    QCOMPARE(form->lists.snapGroup, 1);
    for (const char* event : {"onFreezeFrameAvailable", "onEraseEcuErrorAvailable", "onSnapSelectionAvailable"})
        QVERIFY2(form->raisedEvents().contains(QLatin1String(event)), event);
    QVERIFY(!form->raisedEvents().contains(QStringLiteral("onFreezeFrameUnavailable")));

    // The page list follows the page's kind.
    form->setAttivazioniImpostazioni(1);
    QCOMPARE(form->pages.prlistAT_AreaAttivazioni->Count(), 2);
    QCOMPARE(form->pages.prlistAT_AreaAttivazioni->GetDescription(1).trimmed(), QStringLiteral("Adattamento"));
    QCOMPARE(form->pages.prlistAT_AreaAttivazioni->GetLongDescription(1).trimmed(),
             QStringLiteral("Adattamento farfalla"));
    form->setAttivazioniImpostazioni(0);
    QCOMPARE(form->pages.prlistAT_AreaAttivazioni->Count(), 3);

    // A reload without those entries leaves the indexes at -1.
    setTable({1});
    form->setupOutputParameters(true, false);
    QCOMPARE(form->eraseActivationIndex, -1);
    QCOMPARE(form->freezeIndex, -1);
    QCOMPARE(form->lists.listSnapGroups.count, 0);
    QCOMPARE(form->raisedEvents().last(), QStringLiteral("onFreezeFrameUnavailable"));
}

void TestDiagnosisActivations::systemWithoutActivationsOrSetups()
{
    form = startLinked({0});
    QVERIFY(DiagnosisLists::countsAsEmpty(form->lists.listAttivazioni));
    QVERIFY(DiagnosisLists::countsAsEmpty(form->lists.listImpostazioni));
    form->setAttivazioniImpostazioni(1);
    QCOMPARE(form->pages.prlistAT_AreaAttivazioni->Count(), 1);
    QCOMPARE(form->pages.prlistAT_AreaAttivazioni->GetDescription(0).trimmed(), QStringLiteral("NON DISPONIBILE"));
    form->pages.prlistAT_AreaAttivazioni->setSelected(0);
    form->executeSelectedSetup(-1);
    form->executeSelectedActivation(0);
    QCOMPARE(termsPages, 0);
    QVERIFY(activationIndexes.isEmpty());
    QCOMPARE(form->report.rows().count, 0);
}

// A language change describes the selected activation anew.
void TestDiagnosisActivations::languageChangeRedescribesTheSelection()
{
    form = startLinked({0, 2, 1});
    form->setAttivazioniImpostazioni(0);
    select(form->pages.prlistAT_AreaAttivazioni, QStringLiteral("Pompa"));
    const int row = form->pages.prlistAT_AreaAttivazioni->Selected();
    form->pages.lblAT_DescrizioneEstesa->setText(QStringLiteral("before the change"));
    form->languageChange();
    QTRY_VERIFY_WITH_TIMEOUT(!form->session()->cataloguesLoading(), 30000);
    QCOMPARE(form->pages.lblAT_DescrizioneEstesa->text(),
             form->pages.prlistAT_AreaAttivazioni->GetLongDescription(row));
    QVERIFY(!form->pages.lblAT_DescrizioneEstesa->text().isEmpty());
}

// An activation dialog of the form shows its texts from the tables the
// session read: with every catalogue file gone after the load, the
// module's message, a parameter, an info and an activation name, the unit
// and the key the message binds are all there.
void TestDiagnosisActivations::dialogTextsFromTheSessionTables()
{
    form = startLinked({0, 2, 1});
    form->setAttivazioniImpostazioni(0);
    select(form->pages.prlistAT_AreaAttivazioni, QStringLiteral("Pompa"));
    const QString dir = form->textDir();
    for (const QString& folder : {dir, TActivationForm::parentDirectory(dir)}) {
        for (const QString& name : QDir(folder).entryList({"*.txt", "*.zip"}, QDir::Files))
            QVERIFY(QFile::remove(folder + QLatin1Char('/') + name));
    }
    QVERIFY(QDir(dir).entryList({"*.txt", "*.zip"}, QDir::Files).isEmpty());

    TMessage message;
    message.kind = 1;
    message.valueType = 2;
    message.decimals = 1;
    message.value1 = 800.0f;
    message.unitCode = 1;
    const int tables[4] = {0, 1, 3, 4};
    const int codes[4] = {2, 101, 301, 1};
    for (int i = 0; i < 4; ++i) {
        message.textKind[i] = static_cast<unsigned char>(tables[i]);
        message.textTable[i] = static_cast<unsigned char>(i);
        message.textCode[i] = codes[i];
    }
    QStringList lines;
    QString unit;
    QString confirmKey;
    duringActivation = [&](TActivationForm* dialog) {
        {
            QMutexLocker lock(&t->tableMutex());
            t->activationMessage = message;
        }
        dialog->TimerUpdate_timeout();
        dialog->pollTimer()->stop();
        lines = dialog->textArea()->text().split(QLatin1Char('\n'));
        unit = dialog->unitField()->text();
        confirmKey = dialog->button(TActivationForm::KeyConfirm)->text();
    };
    form->executeSelectedActivation(0);

    QCOMPARE(activationIndexes.size(), 1);
    const QString confirm = TActivationForm::keySign(TActivationForm::KeyConfirm);
    QCOMPARE(lines.mid(0, 4), (QStringList{QStringLiteral("Premere ") + confirm,
                                           QStringLiteral("Giri ") + confirm + QStringLiteral(" motore"),
                                           QStringLiteral("Telaio"), QStringLiteral("Pompa")}));
    QCOMPARE(unit, QStringLiteral("\u00B0C"));
    QCOMPARE(confirmKey, QStringLiteral("F1"));
}

void TestDiagnosisActivations::outcomeRows_data()
{
    QTest::addColumn<QList<int>>("dialogResults");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("runs");
    QTest::addColumn<QString>("result");
    QTest::newRow("ok") << QList<int>{0} << QList<int>{1} << int(TKvomStatus::LINKED) << 1 << "OK";
    QTest::newRow("not ok") << QList<int>{0} << QList<int>{-1} << int(TKvomStatus::LINKED) << 1 << "NOK";
    QTest::newRow("repeat, then ok") << QList<int>{0, 0} << QList<int>{-2, 1} << int(TKvomStatus::LINKED) << 2
                                     << "OK";
    QTest::newRow("link lost during the run") << QList<int>{-1} << QList<int>{} << int(TKvomStatus::LINKED) << 1
                                              << "NOK";
    QTest::newRow("no control unit") << QList<int>{} << QList<int>{} << int(TKvomStatus::POLLING) << 0 << "NOK";
}

// One activation run to its outcome: the rows name the table index and
// the outcome, only the final one is written, and the module is told to end
// the activation after each dialog.
void TestDiagnosisActivations::outcomeRows()
{
    QFETCH(QList<int>, dialogResults);
    QFETCH(QList<int>, answers);
    QFETCH(int, status);
    QFETCH(int, runs);
    QFETCH(QString, result);
    form = startLinked({0, 2, 1});
    form->report.setFirstReadingDone(true);
    form->setAttivazioniImpostazioni(0);
    select(form->pages.prlistAT_AreaAttivazioni, QStringLiteral("Pompa"));
    activationResults = dialogResults;
    outcomes = answers;
    KvomTestRig(*t).iStatus() = status;
    KvomTestRig(*t).blStopActivation() = false;
    form->executeSelectedActivation(0);

    QCOMPARE(activationIndexes.size(), runs);
    QCOMPARE(outcomeCaptions.size(), answers.size());
    if (runs > 0) {
        QCOMPARE(activationIndexes.first(), 2);
        QCOMPARE(activationCaptions.first(), QStringLiteral("Pompa"));
        QVERIFY(t->blStopActivation.load());
    }
    if (!answers.isEmpty())
        QCOMPARE(outcomeButtons.first(), 3);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/%2@")), 1);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("<b>") + result + QStringLiteral("</b>")), 1);
    QCOMPARE(form->report.rows().count, 7);
    QVERIFY(!form->blActivationRunning);
    QVERIFY(form->timerUpdateDati->isActive());
}

// Before the first reading a single activation, a run of several
// activations and an erase write their rows: the report holds what the
// mechanic ran.
void TestDiagnosisActivations::rowsBeforeTheFirstReading()
{
    form = startLinked({0, 1, 3});
    QVERIFY(!form->report.firstReadingDone());
    form->pages.currentPage = 3;
    form->setAttivazioniImpostazioni(0);
    form->pages.prlistAT_AreaAttivazioni->setSelected(0);
    form->executeSelectedActivation(0);
    QCOMPARE(activationIndexes, QList<int>{1});
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/%1@")), 1);
    QCOMPARE(form->report.rows().count, 7);

    selectRows = {0, 1};
    outcomes = {1, -1};
    form->executeMoreActivations();
    QCOMPARE(activationIndexes, (QList<int>{1, 1, 2}));
    QCOMPARE(activationCaptions.mid(1), (QStringList{"Pompa", "Ventola"}));
    QCOMPARE(outcomeCaptions.mid(1), (QStringList{"Pompa", "Ventola"}));
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/%1@")), 2);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/%2@")), 1);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("<b>NOK</b>")), 1);
    QCOMPARE(form->report.rows().count, 21);

    // An error on the page: the erase is offered.
    form->blErrorsPresent = true;
    form->showEraseEcuErrors(false);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?09")), 1);
    QVERIFY(!form->blActivationRunning);
}

// The several-activations run takes its names from the page list and its
// indexes from the activation list: on the setups page the two disagree,
// so it does nothing there; a cancelled choice runs nothing.
void TestDiagnosisActivations::severalActivationsOnlyFromTheActivationsPage()
{
    form = startLinked({1, 2, 3});
    form->pages.currentPage = 4;
    form->setAttivazioniImpostazioni(1);
    selectRows = {0};
    form->executeMoreActivations();
    QVERIFY(activationIndexes.isEmpty());

    form->pages.currentPage = 3;
    form->setAttivazioniImpostazioni(0);
    selectResult = -1;
    form->executeMoreActivations();
    QVERIFY(activationIndexes.isEmpty());
    QCOMPARE(form->report.rows().count, 0);
    QVERIFY(!form->blActivationRunning);
}

void TestDiagnosisActivations::secondRunRefused()
{
    form = startLinked({0, 1, 2});
    form->report.setFirstReadingDone(true);
    form->pages.currentPage = 3;
    form->setAttivazioniImpostazioni(0);
    form->pages.prlistAT_AreaAttivazioni->setSelected(0);
    form->blActivationRunning = true;
    form->executeSelectedActivation(0);
    form->executeMoreActivations();
    form->showEraseEcuErrors(false);
    form->setAttivazioniImpostazioni(1);
    form->pages.prlistAT_AreaAttivazioni->setSelected(0);
    form->executeSelectedSetup(-1);
    QVERIFY(activationIndexes.isEmpty());
    QCOMPARE(form->report.rows().count, 0);
    QVERIFY(form->blActivationRunning);
}

// The terms come first and only until they are accepted; a refusal runs
// nothing and writes nothing. The setup's outcome box has two buttons and
// its rows the setup's width. By direct index nothing is asked or written.
void TestDiagnosisActivations::setupTermsOnceAndDirectIndex()
{
    form = startLinked({1, 2, 30});
    form->report.setFirstReadingDone(true);
    form->setAttivazioniImpostazioni(1);
    select(form->pages.prlistAT_AreaAttivazioni, QStringLiteral("Adattamento"));
    const QString agreement = strSubDirFiles + QStringLiteral("plugins/diagnosi/agreement.ini");

    acceptTerms = false;
    form->executeSelectedSetup(-1);
    QCOMPARE(termsPages, 1);
    QVERIFY(activationIndexes.isEmpty());
    QCOMPARE(form->report.rows().count, 0);
    QVERIFY(!testsupport::readFile(agreement).contains("agreement_read=true"));
    QVERIFY(!form->blActivationRunning);

    acceptTerms = true;
    form->executeSelectedSetup(-1);
    QCOMPARE(termsPages, 2);
    QVERIFY(testsupport::readFile(agreement).contains("agreement_read=true"));
    QCOMPARE(activationIndexes, QList<int>{2});
    QCOMPARE(outcomeButtons, QList<int>{2});
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/%2@")), 1);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("width=\"20%;\"")), 1);
    QCOMPARE(form->report.rows().count, 7);

    // Accepted once: not asked again. By direct index: no question, no rows.
    form->executeSelectedSetup(1);
    QCOMPARE(termsPages, 2);
    QCOMPARE(activationIndexes, (QList<int>{2, 1}));
    QCOMPARE(outcomeCaptions.size(), 1);
    QCOMPARE(form->report.rows().count, 7);
}

// The erase runs the erase entry, writes its rows and forgets the errors
// recorded so far, so that an error seen again is recorded and reported as
// new. Chosen on the simple list it runs the same way.
void TestDiagnosisActivations::eraseRowsAndRecordedErrors()
{
    form = startLinked({1, 0});
    form->report.setFirstReadingDone(true);
    {
        QMutexLocker lock(&t->tableMutex());
        t->nErrors = 1;
        t->errori[0] = TerroriA();
        t->errori[0].code = 0x0100;
        t->errori[0].status1 = 0x08;
    }
    clock->advance(form->refreshPeriod);
    QCOMPARE(form->report.errorCodes().count, 1);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?11")), 1);

    form->showEraseEcuErrors(false);
    QCOMPARE(activationIndexes, QList<int>{1});
    QCOMPARE(activationCaptions, QStringList{"Cancellazione errori"});
    QVERIFY(outcomeCaptions.isEmpty());
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?09")), 1);
    QCOMPARE(form->report.errorCodes().count, 0);
    QVERIFY(form->timerUpdateDati->isActive());

    // Until the module has read the errors again after the erase, those it
    // read before are no new ones.
    clock->advance(form->refreshPeriod);
    QCOMPARE(form->report.errorCodes().count, 0);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?11")), 1);
    // Still stored after the erase: recorded and reported again.
    ++KvomTestRig(*t).iErrorReadings();
    clock->advance(form->refreshPeriod);
    QCOMPARE(form->report.errorCodes().count, 1);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?11")), 2);

    // The erase put on the simple list by tipo.ini runs from there.
    form->lists.listAttSimple.addItem(QStringLiteral("Cancellazione errori"), QStringLiteral("1"), false);
    form->pages.prlistATS_AreaAttSimple->InsertSimpleItem(QStringLiteral("Cancellazione errori"), QString(), QString(),
                                                          1);
    form->pages.prlistATS_AreaAttSimple->setSelected(0);
    form->executeSelectedActivation(1);
    QCOMPARE(activationIndexes, (QList<int>{1, 1}));
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?09")), 2);
    QVERIFY(!form->blActivationRunning);
}

// Without an erase entry nothing is erased: no dialog, no rows, and the
// recorded errors stay.
void TestDiagnosisActivations::eraseWithoutAnEraseEntry()
{
    form = startLinked({1, 2});
    form->report.setFirstReadingDone(true);
    form->report.noteError(256);
    QCOMPARE(form->eraseActivationIndex, -1);
    form->showEraseEcuErrors(false);
    QVERIFY(activationIndexes.isEmpty());
    QCOMPARE(form->report.rows().count, 0);
    QCOMPARE(form->report.errorCodes().count, 1);
    QVERIFY(!form->blActivationRunning);
}

void TestDiagnosisActivations::freezeFrameRows_data()
{
    QTest::addColumn<int>("parameters");
    QTest::addColumn<int>("states");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<int>("rowsBefore");
    QTest::addColumn<bool>("firstReading");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("valueRows");
    // Rows: table, caption, date, time, error, values, closing.
    QTest::newRow("twelve parameters, three states") << 12 << 3 << true << 0 << true << 4 + 1 + 13 + 1 << 13;
    QTest::newRow("no frame delivered") << 2 << 1 << false << 0 << true << 4 + 1 + 1 << 0;
    QTest::newRow("report nearly full") << 12 << 3 << true << 498 << true << 2 << 0;
    QTest::newRow("before the first reading") << 12 << 3 << true << 0 << false << 0 << 0;
}

// The freeze frame's rows, then, 800 ms later, the form's own lists given
// back to the module, with a bounded wait for their being applied.
void TestDiagnosisActivations::freezeFrameRows()
{
    QFETCH(int, parameters);
    QFETCH(int, states);
    QFETCH(bool, ready);
    QFETCH(int, rowsBefore);
    QFETCH(bool, firstReading);
    QFETCH(int, added);
    QFETCH(int, valueRows);
    form = startLinked({1, 5});
    form->report.setFirstReadingDone(firstReading);
    for (int i = 0; i < rowsBefore; ++i)
        form->report.addRow(QStringLiteral("row"));
    {
        QMutexLocker lock(&t->tableMutex());
        t->nPar = parameters;
        for (int i = 0; i < parameters; ++i) {
            t->parametri[i] = TparametriA();
            t->parametri[i].code = 101 + i;
            t->parametri[i].value = float(i);
        }
        t->nStati = states;
        for (int i = 0; i < states; ++i) {
            t->stati[i] = TstatiA();
            t->stati[i].code = 201 + i;
            t->stati[i].value = unsigned(i);
        }
    }
    freezeReady = ready;
    KvomTestRig(*t).iSubState() = 4;
    form->showFreezeFrame();
    QCOMPARE(form->report.rows().count - rowsBefore, added);
    int values = 0;
    for (const TList::Item* item = form->report.rows().head.get(); item; item = item->next.get())
        values += item->text.contains(QLatin1String("#*/^")) || item->text.contains(QLatin1String("#*/(")) ? 1 : 0;
    QCOMPARE(values, valueRows);
    if (ready && firstReading && rowsBefore == 0) {
        QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("<b>P0420</b>")), 1);
        QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/(203@")), 1);
        QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/^111@")), 0);
    }
    if (!ready && firstReading)
        QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?08")), 1);

    // The lists are given back after the settling time, whatever was written.
    QVERIFY(!form->timerUpdateDati->isActive());
    QVERIFY(form->activations.freezeRestorePending());
    KvomTestRig(*t).blParamsApplying() = false;
    KvomTestRig(*t).blStatesApplying() = false;
    clock->advance(TDiagnosiForm::kFreezeSettleMs - 1);
    QVERIFY(form->activations.freezeRestorePending());
    clock->advance(1);
    QVERIFY(!form->activations.freezeRestorePending());
    QVERIFY(form->session()->waitingForLists());
    KvomTestRig(*t).blParamsApplying() = false;
    KvomTestRig(*t).blStatesApplying() = false;
    clock->advance(TDiagnosiForm::kApplyPollMs);
    QVERIFY(!form->session()->waitingForLists());
    QVERIFY(form->timerUpdateDati->isActive());
}

// Chosen on the activations page, the freeze-frame entry opens the freeze
// frame; an activation outcome is not asked for it.
void TestDiagnosisActivations::freezeFrameFromTheActivationsPage()
{
    form = startLinked({5, 1});
    form->report.setFirstReadingDone(true);
    form->setAttivazioniImpostazioni(0);
    select(form->pages.prlistAT_AreaAttivazioni, QStringLiteral("Freeze frame"));
    form->executeSelectedActivation(0);
    QCOMPARE(rowsHolding(form->report.rows(), QStringLiteral("#*/?07")), 1);
    QVERIFY(outcomeCaptions.isEmpty());
    QVERIFY(!form->blActivationRunning);
    // A second freeze frame waits for the lists of the first to be back.
    const int rows = form->report.rows().count;
    form->showFreezeFrame();
    QCOMPARE(form->report.rows().count, rows);
}

// Group choice: nothing to choose leaves the tick alone; a chosen group
// renews the lists, is offered the next time, and the tick waits until the
// module has applied them (bounded); a choice left changes nothing.
void TestDiagnosisActivations::groupChoice()
{
    form = startLinked({1});
    bool wentOn = false;
    QVERIFY(form->showSnapSelection([&wentOn] { wentOn = true; }));
    QVERIFY(wentOn);
    QVERIFY(snapOffered.isEmpty());
    QVERIFY(form->timerUpdateDati->isActive());
    delete form;

    form = startLinked({1, 461});
    QCOMPARE(form->lists.lastSnapGroup, 1);
    KvomTestRig(*t).iSubState() = 4;
    snapAnswer = 3;
    wentOn = false;
    QVERIFY(form->showSnapSelection([&wentOn] { wentOn = true; }));
    QCOMPARE(snapOffered, QList<int>{1});
    QCOMPARE(form->lists.lastSnapGroup, 3);
    QVERIFY(!wentOn);
    QVERIFY(!form->timerUpdateDati->isActive());
    QVERIFY(form->session()->waitingForLists());
    KvomTestRig(*t).blListsChanged() = true;
    KvomTestRig(*t).blParamsApplying() = false;
    KvomTestRig(*t).blStatesApplying() = false;
    clock->advance(TDiagnosiForm::kApplyPollMs);
    QVERIFY(wentOn);
    // Lists the module renewed meanwhile are the tick's to take.
    QVERIFY(t->blListsChanged.load());
    QVERIFY(form->timerUpdateDati->isActive());

    snapAnswer = 0;
    QVERIFY(!form->showSnapSelection());
    QCOMPARE(snapOffered, (QList<int>{1, 3}));
    QCOMPARE(form->lists.lastSnapGroup, 3);
    QVERIFY(form->timerUpdateDati->isActive());
}

// A module thread that does not run: the box, and nothing runs; a system
// not loaded: not even the box.
void TestDiagnosisActivations::linkStopped()
{
    form = startLinked({0, 1, 5, 461});
    form->setAttivazioniImpostazioni(0);
    form->pages.prlistAT_AreaAttivazioni->setSelected(0);
    KvomTestRig(*t).iRunState() = TKvomTypes::RUN_IDLE;
    form->executeSelectedActivation(0);
    form->showEraseEcuErrors(false);
    form->showFreezeFrame();
    QVERIFY(!form->showSnapSelection());
    QCOMPARE(boxTexts.size(), 4);
    QVERIFY(boxTexts.first().startsWith(QStringLiteral("Comunicazione con l'impianto")));
    KvomTestRig(*t).blSystemLoaded() = false;
    form->executeSelectedActivation(0);
    QCOMPARE(boxTexts.size(), 4);
    QVERIFY(activationIndexes.isEmpty());
    QCOMPARE(form->report.rows().count, 0);
}

void TestDiagnosisActivations::endStopsEveryWait_data()
{
    QTest::addColumn<QString>("wait");
    QTest::newRow("freeze frame, lists to give back") << "freeze";
    QTest::newRow("freeze frame, lists given back being applied") << "freeze applying";
    QTest::newRow("group choice, lists being applied") << "group";
    QTest::newRow("vehicle link lost, its close confirmed") << "close";
}

// The screen ends (Escape, Inizio, the switch-off) while work of the
// diagnosis waits on the clock: when the end returns no timer of it runs,
// and, time passing, nothing of it comes back: no tick (which would re-link
// a unit reported dropped), no lists' box, no row in the report it filed.
void TestDiagnosisActivations::endStopsEveryWait()
{
    QFETCH(QString, wait);
    form = startLinked({1, 5, 461});
    form->report.setFirstReadingDone(true);
    KvomTestRig(*t).iSubState() = 4;
    if (wait.startsWith(QLatin1String("freeze"))) {
        form->showFreezeFrame();
        QVERIFY(form->activations.freezeRestorePending());
        if (wait == QLatin1String("freeze applying")) {
            // Given back: the module takes them up and has not applied them.
            KvomTestRig(*t).blParamsApplying() = false;
            KvomTestRig(*t).blStatesApplying() = false;
            clock->advance(TDiagnosiForm::kFreezeSettleMs);
            QVERIFY(form->session()->waitingForLists());
        }
    } else if (wait == QLatin1String("group")) {
        snapAnswer = 3;
        KvomTestRig(*t).blParamsApplying() = true;
        KvomTestRig(*t).blStatesApplying() = true;
        QVERIFY(form->showSnapSelection([] {}));
        QVERIFY(form->session()->waitingForLists());
    } else {
        // The tick finds the vehicle link gone: the stop, its box, then the
        // close of the unit's link, which the module does not confirm.
        KvomTestRig(*t).iStatus() = TKvomStatus::LINK_ENDED;
        form->timerUpdateDati_timeout();
        QVERIFY(!form->timerUpdateDati->isActive());
    }
    QVERIFY(clock->runningTimers() > 0);
    QVERIFY(form->endScreen(TEndReason::Back));
    const QStringList boxesAtTheEnd = boxTexts;
    QCOMPARE(clock->runningTimers(), 0);
    // A unit reported dropped: a tick would wait for it again.
    KvomTestRig(*t).iStatus() = TKvomStatus::POLLING;
    KvomTestRig(*t).blParamsApplying() = false;
    KvomTestRig(*t).blStatesApplying() = false;
    clock->advance(TDiagnosiForm::kApplyLimitMs + TDiagnosiForm::kCloseLimitMs);
    QCoreApplication::processEvents();
    QVERIFY(!form->timerUpdateDati->isActive());
    QVERIFY(!form->session()->waitingForLists());
    QCOMPARE(form->session()->step(), TModuleSession::Step::Idle);
    QCOMPARE(form->report.rows().count, 0);
    QCOMPARE(boxTexts, boxesAtTheEnd);
    for (TMessageBox* box : form->findChildren<TMessageBox*>())
        QVERIFY2(!box->isVisible(), qPrintable(box->getTextLabel()->text()));
}

QTEST_MAIN(TestDiagnosisActivations)
#include "tst_diagnosisactivations.moc"
