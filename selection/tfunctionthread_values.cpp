// One reading of a control unit's values, the end of the value-reading
// window, the completion check and the activations run through the
// selection form's activation dialog.

#include "selection/tfunctionthread.h"

#include "core/ttranslator.h"
#include "link/kvomcodes.h"
#include "link/leggikvom1.h"
#include "services/pokayoke_types.h"

#include <cstring>

namespace {


// The information item a system is expected to report first; -1: none is
// looked at.
int expectedInformation(int system)
{
    switch (system) {
    case 146:
    case 147:
    case 159:
    case 160:
    case 223:
        return 36;
    case 150:
        return 40;
    case 151:
    case 194:
    case 220:
    case 221:
        return 46;
    case 171:
        return 96;
    case 197:
    case 212:
        return 100;
    case 199:
        return 126;
    default:
        return -1;
    }
}

QString itemText(const TinfoA& item)
{
    return QString::fromLatin1(item.text, int(strnlen(item.text, sizeof item.text)));
}

int clampCount(int n, int capacity)
{
    return n < 0 ? 0 : (n > capacity ? capacity : n);
}

bool systemReady(const kvomThread* k)
{
    return k && k->blSystemLoaded.load() && k->isRunning();
}

}

int TFunctionThread::updateValues()
{
    kvomThread* k = moduleThread();
    if (!k)
        return kResultLinkLost;
    const bool inWindow = iStep.load() == spValueWindow;

    if (k->chInitialMessage.load() == 6) {
        // The module asks the tester to run its own activation.
        k->acceptModuleActivation();
        showActivation(kModuleRequestedActivation, 1);
        k->clearInitialMessage();
        if (inWindow)
            setGrabTime(kLongGrabMs);
    }

    if (k->blListsChanged.load()) {
        if (inWindow)
            setGrabTime(kLongGrabMs);
        if (!refreshLists(k))
            return kResultLinkLost;
        k->takeListsChanged();
    }

    const int status = k->statoComunicationCentralina();
    int n = 0;
    if (k->elencoErrori(errori, n) == 1)
        iNumErrori = clampCount(n, TKvomCapacity::ERRORS);
    n = 0;
    // The check of the infos looks at those the module polls.
    const int infoRead = k->elencoInfoPolled(info, n);
    if (infoRead == 1)
        iNumInfo = clampCount(n, TKvomCapacity::INFOS);

    // A broken link in the middle of a reading is a failure whatever its
    // code: a code that leaves the unit "Not checked" must not read as a
    // good reading.
    if (infoRead < 0) {
        const int failure = convertKvomError(infoRead);
        return failure > 0 ? failure : kResultLinkLost;
    }
    if (status == TKvomStatus::LINK_ENDED || status == TKvomStatus::LINK_ENDED_2)
        return kResultLinkLost;
    if (status != TKvomStatus::LINKED)
        return 0;

    const TScanEcuItem* unit = pEcuScanned.load();
    const TScanSimplePageA* page = unit ? unit->pSimplePage : nullptr;
    if (inWindow && page && page->iTipoFunction == 4 && iNumErrori != 0)
        setGrabTime(1);

    checkInformation();
    return 0;
}

bool TFunctionThread::refreshLists(kvomThread* k)
{
    int n = 0;
    if (k->elencoAttivazioni(attivazioni, n) == 1)
        iNumAttivazioni = clampCount(n, TKvomCapacity::ACTIVATIONS);
    n = 0;
    if (k->elencoParametri(parametri, n) == 1)
        iNumParametri = clampCount(n, TKvomCapacity::PARAMETERS);
    n = 0;
    if (k->elencoStati(stati, n) == 1)
        iNumStati = clampCount(n, TKvomCapacity::STATES);
    k->ParVis(parametri, true, true);
    k->StatiVis(stati, true, true);
    k->InfVis(info);

    // A module thread that never applies the lists must not hold the run.
    const qint64 deadline = now() + kListRefreshTimeoutMs;
    while (!(k->parametriCambiati() && k->statiCambiati())) {
        if (now() >= deadline || !pause(kListRefreshPollMs))
            return false;
    }
    return true;
}

void TFunctionThread::checkInformation()
{
    const int expected = expectedInformation(iSystemNumber);
    if (expected < 0)
        return;
    bool looking = false;
    bool remembered = false;
    const int count = clampCount(iNumInfo, TKvomCapacity::INFOS);
    for (int i = 0; i < count; ++i) {
        const TinfoA& item = info[i];
        if (!item.enabled)
            continue;
        if (!looking && item.code == expected)
            looking = true;
        if (looking && itemText(item).toLower().contains(QLatin1String("not ok")))
            remembered = true;
    }
    if (remembered && !blInfoWarned) {
        showUserMessage(translated("Lo strumento ha riconosciuto una info diversa da quella aspettata.Questo "
                                   "indica che potrebbe esserci un malfunzionamento nella diagnosi della "
                                   "veicolo e potrebbero verificarsi delle anomalie"),
                        translated("Attenzione"), kMessageNotice);
        blInfoWarned = true;
    }
}

int TFunctionThread::grabValues()
{
    const TScanEcuItem* unit = pEcuScanned.load();
    const TScanSimplePageA* page = unit ? unit->pSimplePage : nullptr;
    if (iNumErrori != 0 && page && !page->lstAttivazioni.isEmpty()) {
        const int kind = page->iTipoFunction;
        if (kind != 3 && kind != 4 && kind != 5)
            showUserMessage(translated("sono presenti errori memorizzati nelle centraline veicolo, l'operazione "
                                       "richiesta potrebbe non completarsi correttamente."),
                            translated("Attenzione"), kMessageNotice);
    }
    return 0;
}

bool TFunctionThread::CheckFunction(int kind)
{
    TScanEcuItem* unit = pEcuScanned.load();
    if (!unit)
        return true;
    const kvomThread* k = moduleThread();
    if (kind != 2 || (k && k->isRunning())) {
        unit->iResult = erChecked;
        return true;
    }
    // The module has ended the function on its own: on a unit that was
    // already found not completed the user says whether its lamp went out,
    // which is the function's own sign of success.
    if (unit->pPlant && unit->pPlant->pEcuList->count() == 1 && unit->iResult == erNoAnswer) {
        const int answer = showUserMessage(translated("La spia dell'operazione in eseguzione è spenta?"),
                                           translated("Attenzione"), kMessageQuestion);
        if (answer == 1) {
            unit->iResult = erChecked;
            return true;
        }
    }
    unit->iResult = erNoAnswer;
    return false;
}

int TFunctionThread::executeActivation(TspAttivaA* entry)
{
    kvomThread* k = moduleThread();
    if (!systemReady(k))
        return kResultLinkLost;
    if (!entry || k->statoComunicationCentralina() != TKvomStatus::LINKED || k->iErrorCode.load() < 0)
        return 1;
    const int answer = showActivation(entry->iActivationCode, 1);
    k->stopAttivazione();
    entry->iAnswer = answer;
    return 0;
}

int TFunctionThread::showEraseEcuErrors(bool)
{
    kvomThread* k = moduleThread();
    if (!systemReady(k))
        return kResultLinkLost;
    showActivation(iEraseActivationIndex, 1);
    iNumErrori = 0;
    return 0;
}
