// Building the plan of a service function and loading the text catalogues
// of each control unit's system.

#include "selection/tfunctionthread.h"

#include "core/globals.h"
#include "core/runstate.h"
#include "core/tdbadengine.h"
#include "core/tinifiles.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "services/cablesettings.h"
#include "services/errorcatalogues.h"
#include "services/pokayoke_types.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"

#include <QFile>
#include <QRegularExpression>

#include <cstring>

namespace {

const QString kItvScanDtc = QStringLiteral("ITV SCAN DTC");
// The engine system the emission check gives its first engine unit.
const char kEmissionSystem[] = "489";
constexpr int kEngineSystem = 1;
constexpr int kSystemListingEngine = 135;
constexpr int kSystemService = 21;
constexpr int kSystemServiceLamp = 98;
constexpr int kSystemOwnRun = 246;
// Byte positions in a control-unit record.
constexpr int kRecordSystemNumber = 76;
constexpr int kRecordVariant = 81;

// Keeps only the first unit of the engine system and makes it the emission
// check's engine unit; then only engine, gearbox, brakes and airbag systems
// with units stay.
void narrowToEmissionCheck(TScanPlantList* plan)
{
    if (TScanPlantType* engine = plan->findPlant(kEngineSystem)) {
        TScanEcuList* units = engine->pEcuList;
        while (units->count() > 1)
            units->removeAt(units->count() - 1);
        if (TScanEcuItem* first = units->first()) {
            if (first->systemNumberText() != QLatin1String(kEmissionSystem)) {
                char* record = first->ecuRecord.data;
                std::memcpy(record + kRecordSystemNumber, kEmissionSystem, 3);
                record[kRecordSystemNumber + 3] = '\0';
                record[kRecordVariant] = '\0';
                first->forceEcuData(translated("gestione motore/controllo emissioni"));
            }
        }
    }
    for (int i = plan->count() - 1; i >= 0; --i) {
        const TScanPlantType* plant = plan->at(i);
        const int n = plant->plantNumber();
        const bool kept = n == 1 || n == 2 || n == 3 || n == 5;
        if (!kept || plant->pEcuList->isEmpty()) {
            if (plan->pCurrentPlant == plant) {
                plan->pCurrentPlant = nullptr;
                plan->pCurrentEcu = nullptr;
            }
            plan->removeAt(i);
        }
    }
}

}

void TFunctionThread::fillFunctionPlantList(int function)
{
    // The plan reads the settings this thread copied, also when called
    // from elsewhere than run().
    const TFunctionSettings::Scope settingsInForce(&settingsCopy);
    TScanPlantList* plan = pScanPlantList;
    // The plan is built afresh: no unit of the old one is being handled.
    pEcuScanned = nullptr;
    plan->setDbadEngine(pDbAdEngine);
    plan->iFunction = function;
    plan->fnShowMessage = [](const QString& text, const QString& caption, int kind) {
        return TFunctionThread::showUserMessage(text, caption, kind);
    };
    plan->copyFrom(pDbAdEngine ? pDbAdEngine->getPlantList(true) : nullptr);

    const QString path = settingsCopy.functionFile(QStringLiteral("f%1.ini").arg(function));
    if (!QFile::exists(path))
        return;

    TIniFiles ini(path, true);
    const TScanPlantList listed(&ini);
    *plan &= &listed;

    if (listed.findPlant(kSystemListingEngine) && !plan->findPlant(kEngineSystem))
        plan->append(new TScanPlantType(kEngineSystem, -1, false));

    if (settingsCopy.macroFunctionSel != kItvScanDtc && (function == 12 || function == 15)) {
        if (const TScanPlantType* own = plan->findPlant(kSystemOwnRun)) {
            const TPlantTyteA record = own->plantRec;
            plan->clear();
            plan->append(new TScanPlantType(&record));
        }
    }

    if (!plan->findPlant(kSystemService) && listed.findPlant(kSystemServiceLamp)) {
        const QString caption = translated("Attenzione");
        showUserMessage(translated("Verificare sul libretto Uso e Manutenzione la procedura per eseguire "
                                   "l'impostazione della spia Service"),
                        caption, kMessageNotice);
        // The plan is not changed by the answer; the answer is the
        // mechanic's work on the lamp, and the report files it.
        const QString question = QStringLiteral("L'operazione di reset è\nandata a buon\nfine?");
        const int answer = showUserMessage(translated(question), caption, kMessageQuestion);
        if (answer != kAnswerPending)
            plan->lstAnswers.append({question, answer == 1});
    }

    plan->completeSelection();

    if (settingsCopy.macroFunctionSel == kItvScanDtc)
        narrowToEmissionCheck(plan);

    plan->sort();
}

void TFunctionThread::loadParsers()
{
    blInfoWarned = false;
    iActivationCursor = 0;
    iNumErrori = 0;
    iNumParametri = 0;
    iNumStati = 0;
    iNumAttivazioni = 0;
    iNumInfo = 0;
    freeParsers();

    const TCarDatabase& car = vehicleCopy;
    // The unit being taken up: the activation step and the information
    // check go by its system.
    iSystemNumber = car.strNumeroSistema.trimmed().toInt();

    const QString text = settingsCopy.subDirFiles + QStringLiteral("plugins/diagnosi") + QStringLiteral("/text/")
                         + settingsCopy.languageIdAd;

    for (const char* name : {"/ecu", "/posst", "/stati"}) {
        const QString plain = text + QLatin1String(name) + QStringLiteral(".txt");
        if (!QFile::exists(plain))
            uncompressFile(text + QLatin1String(name) + QStringLiteral(".zip"), plain);
    }

    pEcuCatalogue = new TParseParStates(text + QStringLiteral("/ecu.txt"), false);
    pPositionsCatalogue = new TParseStrings(text + QStringLiteral("/posst.txt"), true, 10, false);
    pStatesCatalogue = new TParseParStates(text + QStringLiteral("/stati.txt"), false);

    const int system = iSystemNumber;
    // The code layout lives in the shared record: the GUI thread writes it,
    // and this thread's copy with it.
    const TErrorCatalogues errors = loadErrorCatalogues(
        text, car.strErrlist.trimmed().toInt(), settingsCopy.subDirFiles + QStringLiteral("plugins/text/sys_sae.ini"),
        [this, system](int errorList) {
            const QString layout = settingsCopy.subDirFiles + QStringLiteral("plugins/text/sys_sae.ini");
            callInGuiThread([this, layout, errorList, system]() {
                if (CommonArea)
                    CommonArea->errorSettingCode.getSettingCodeError(errorList, system, layout);
                takeVehicle();
            });
        });
    pErrorsSae = errors.sae;
    pErrorsMaker = errors.maker;
}
