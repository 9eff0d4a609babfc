// The plan's cursor: first plant, first unit, next unit, on to the next
// plant at the end of a plant's units, passing over what is marked to skip
// or what the user refused; and the two kinds of messages met on the way,
// the confirmations tied to a system and a function and the notes of a unit.

#include "services/pokayoke_types.h"

#include "core/ttranslator.h"
#include "services/tfunctionfolder.h"
#include "shell/genericpluginform.h"

#include <QFile>

namespace {

const int kNavigationMaintenanceFunction = 11;

// In the screen's language, as the note under it (read from the language's
// own folder) is.
QString attentionCaption()
{
    return translated("Attenzione");
}

} // namespace

int TScanPlantList::showMessage(const QString& text, int kind) const
{
    // Without a way to ask, nothing is refused.
    if (!fnShowMessage)
        return 1;
    return fnShowMessage(text, attentionCaption(), kind);
}

// Moves to the first (or next) plant that is neither marked to skip nor
// refused by its confirmation, and there to its first unit that is not
// passed over; plants without such a unit are left behind the same way.
// At the end of the plan both the current plant and unit are null.
void TScanPlantList::seekPlant(bool first)
{
    for (;;) {
        if (first)
            iPlantIndex = 0;
        else
            ++iPlantIndex;
        first = false;
        pCurrentPlant = at(iPlantIndex);
        if (!pCurrentPlant) {
            pCurrentEcu = nullptr;
            return;
        }
        if (pCurrentPlant->blSkip)
            continue;
        if (checkPlantMessagges() != 1)
            continue;
        if (seekEcuInPlant(true))
            return;
    }
}

// Moves to the first (or next) unit of the current plant that is not passed
// over; false, with no current unit, when the plant has no more.
bool TScanPlantList::seekEcuInPlant(bool first)
{
    TScanEcuList* units = pCurrentPlant->pEcuList;
    for (;;) {
        if (first)
            units->iEcuIndex = 0;
        else
            ++units->iEcuIndex;
        first = false;
        pCurrentEcu = units->at(units->iEcuIndex);
        if (!pCurrentEcu)
            return false;
        if (pCurrentEcu->blSkip) {
            pCurrentEcu->iPhase = kEcuPhaseDone;
            continue;
        }
        if (checkEcuMessagges() != 1) {
            pCurrentEcu->iPhase = kEcuPhaseDone;
            continue;
        }
        return true;
    }
}

TScanPlantType* TScanPlantList::nextPlant(bool first)
{
    seekPlant(first);
    return pCurrentPlant;
}

TScanEcuItem* TScanPlantList::nextEcu(bool first)
{
    if (!pCurrentPlant)
        return nullptr;
    if (!seekEcuInPlant(first))
        seekPlant(false);
    return pCurrentEcu;
}

int TScanPlantList::checkPlantMessagges()
{
    int answer = 1;
    if (!pCurrentPlant)
        return answer;
    const int plant = pCurrentPlant->plantNumber();
    for (const TPlantMessage& message : std::as_const(lstPlantMessages)) {
        if (answer != 1)
            break;
        if (message.blDisabled || !message.lstFunctions.contains(iFunction)
            || !message.lstPlants.contains(plant))
            continue;
        QString text = message.strMessage;
        text.replace(QStringLiteral("%i"), QGenericForm::descrizioneImpianto(plant));
        answer = showMessage(text, message.iKind);
    }
    return answer;
}

int TScanPlantList::checkEcuMessagges()
{
    int answer = 1;
    if (!pCurrentEcu)
        return answer;
    const QStringList notes = pCurrentEcu->lstNotes;
    for (int i = 0; i < notes.size(); ++i) {
        const QString& note = notes.at(i);
        if (lstShownMessages.contains(note))
            continue;
        const int kind = (i == 0 && nota1_loaded) ? kMessageQuestion : kMessageNotice;
        answer = showMessage(note, kind);
        lstShownMessages.append(note);
    }
    return answer;
}

void TScanPlantList::loadPlantMessagges()
{
    TPlantMessage pads;
    pads.lstPlants = {187};
    pads.lstFunctions = {kNavigationMaintenanceFunction};
    pads.strMessage = translated("Si vuole eseguire il reset della spia pastiglie?");
    lstPlantMessages.append(pads);

    TPlantMessage additive;
    additive.lstPlants = {97};
    additive.lstFunctions = {kNavigationMaintenanceFunction};
    additive.strMessage = translated(
        "E' Stato eseguito il rabbocco o sostituzione  del serbatoio additivo gasolio?");
    lstPlantMessages.append(additive);

    const QString trucks = TFunctionSettings::current().functionFile(QStringLiteral("plntruck.ini"));
    if (!QFile::exists(trucks))
        return;
    TPlantMessage prompt;
    prompt.lstPlants = TFunctionFolder::readIntList(trucks, QStringLiteral("plant"));
    prompt.lstFunctions = {kNavigationMaintenanceFunction};
    // The Return key as the keypad shows it: a left arrow and a corner.
    QString key = translated("Return per eseguire").toLower();
    key.replace(QStringLiteral("return"),
                QStringLiteral(" \"") + QChar(0x25C4) + QChar(0x2518) + QStringLiteral("\" "));
    prompt.strMessage = key + QStringLiteral(" %i");
    lstPlantMessages.append(prompt);
}
