// The road test's recorded channels: the module lists read at the start of a
// session, the button that changes the choice (with the group step of a
// system that offers parameter groups), and the choice dialog, which keeps
// the charts within the screen by weighing curves and text items against a
// budget and restarts the recording with the channels chosen.

#include "roadtest/troadtestform.h"

#include "core/globals.h"
#include "core/tclock.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "dialogs/tsnapform.h"
#include "link/leggikvom1.h"
#include "roadtest/toscilloscope.h"
#include "shell/commonarea.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tfontcollector.h"
#include "widgets/messageboxes.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"
#include "widgets/tselectbox.h"

#include <QScrollBar>

#include <algorithm>
#include <memory>

namespace {

const QString kLinkStoppedText = QStringLiteral(
    "Comunicazione con l'impianto\nnon disponibile.\nPremere il pulsante\nOn/Off per riattivare la\ncomunicazione.");

// Item types of the choice dialog.
constexpr int kParameterItem = 1;
constexpr int kStateItem = 2;
}

// ---- The module lists at a session's start ---------------------------------------

int TRoadTestForm::setupOutputParameters()
{
    kvomThread* module = m_link->module();
    lists.numInfo = lists.numAttivazioni = lists.numErrori = lists.numStati = lists.numParametri = 0;
    if (!module)
        return 0;
    module->elencoErrori(lists.errori.data(), lists.numErrori);
    module->elencoStati(lists.stati.data(), lists.numStati);
    module->elencoParametri(lists.parametri.data(), lists.numParametri);
    module->elencoAttivazioni(lists.attivazioni.data(), lists.numAttivazioni);
    if (module->elencoInfo(lists.info.data(), lists.numInfo) < 0)
        return 0;
    lists.numParametri = std::clamp(lists.numParametri, 0, int(lists.parametri.size()));
    lists.numStati = std::clamp(lists.numStati, 0, int(lists.stati.size()));
    lists.numAttivazioni = std::clamp(lists.numAttivazioni, 0, int(lists.attivazioni.size()));
    // The choice is rebuilt from the module's lists as they are now.
    channels.clearChoice();
    checkForSnap();
    setupGraphicArea();
    module->ParVis(lists.parametri.data(), true, true);
    module->StatiVis(lists.stati.data(), true, true);
    module->InfVis(lists.info.data());
    return 1;
}

// ---- The button ---------------------------------------------------------------------

void TRoadTestForm::btnVS_PF_select_param_clicked(QString)
{
    kvomThread* module = m_link->module();
    if (!module || !module->blSystemLoaded.load() || m_link->waitingForLists())
        return;
    if (!moduleThreadRunning()) {
        std::unique_ptr<TMessageBox> box(m_link->makeBox(0, QStringLiteral("Attenzione"), kLinkStoppedText));
        static_cast<void>(messagebox::ask(std::move(box), this));
        return;
    }
    // Whether the acquisition ticked: it goes on after the boxes, whatever
    // became of the module meanwhile (the tick then tells).
    const bool ticking = timerUpdateDati->isActive();
    holdSampling();

    if (snapCode != -1) {
        // What the module reports as renewed from now on is the group
        // choice's doing.
        module->takeListsChanged();
        int group = 0;
        {
            TSnapForm dialog(this, nullptr, textDir(), strImagesPath, scalefactory,
                             translated(QStringLiteral("Selezione snap")));
            dialog.setParsers(m_session->catalogues().fileParametri, m_session->catalogues().fileStati, m_session->catalogues().fileAttivazioni);
            dialog.setLastSnapSelected(lastGroup);
            dialog.setKvomComm(module);
            dialog.setSnapCode(snapCode);
            dialog.moveCenterParentWidget(false);
            group = dialog.exec(0);
        }
        if (group > 0)
            lastGroup = group;
        // The module polls other lists once it switched groups (also when a
        // choice left after a switch brought the last group back): the
        // channels recorded so far are no longer what it reads, so a new
        // recording starts with the group's default choice, whatever the
        // channel choice then answers.
        if (module->takeListsChanged()) {
            int n = 0;
            if (module->elencoParametri(lists.parametri.data(), n) >= 0)
                lists.numParametri = std::clamp(n, 0, int(lists.parametri.size()));
            n = 0;
            if (module->elencoStati(lists.stati.data(), n) >= 0)
                lists.numStati = std::clamp(n, 0, int(lists.stati.size()));
            channels.setShownCounts(kMaxCharted, 0);
            // The group's lists replace the choice.
            channels.clearChoice();
            setupGraphicArea();
            checkForSnap();
            channels.enableShown(lists);
            module->ParVis(lists.parametri.data(), takeFlags, true);
            module->StatiVis(lists.stati.data(), takeFlags, true);
            module->InfVis(lists.info.data());
            clearChartsForNewRecording(true);
            widgets.btnST_PC->EnableButton(false);
        }
    }

    selectParStati();
    if (!m_link->waitingForLists() && (ticking || moduleThreadRunning()))
        resumeSampling();
}

// ---- The choice dialog -----------------------------------------------------------------

void TRoadTestForm::selectParStati()
{
    kvomThread* module = m_link->module();
    TSelectBox box(this, strImagesPath, scalefactory, translated(QStringLiteral("Selezione parametri/stati")), 1);
    box.setObjectName(QStringLiteral("channelChoice"));
    m_channelBox = &box;
    if (fc) {
        if (QFont* font = fc->getFont(box.lstbxItems, QStringLiteral("Arial"),
                                      std::max(CalculateScale(16.0f, scalefactory), 1), 50, false))
            box.lstbxItems->setFont(*font);
    }
    box.moveCenterParentWidget(false);
    box.setMultiSelectable(true);
    box.setItemsTyped(true);
    box.setMaxSelectable(CalculateScale(float(kChoiceBudget), scalefactory));

    const int P = std::min<int>(std::clamp(lists.numParametri, 0, int(lists.parametri.size())),
                                channels.sceltaParametri().size());
    const int S = std::min<int>(std::clamp(lists.numStati, 0, int(lists.stati.size())), channels.sceltaStati().size());
    const int curveWeight = CalculateScale(float(kCurveWeight), scalefactory);
    const int textWeight = CalculateScale(float(kTextWeight), scalefactory);
    const auto shortText = [](TParseStrings* catalogue, qint64 code) {
        return catalogue ? catalogue->getShortDescription(code) : QString();
    };

    // Shown entries first, then the others, each in the choice's order: the
    // k-th item of a type stands for the k-th entry of this order.
    QVector<ChoiceEntry> parameterOrder;
    QVector<ChoiceEntry> stateOrder;
    for (int pass = 1; pass >= 0; --pass) {
        for (int i = 0; i < P; ++i)
            if (channels.sceltaParametri().at(i).shown == pass)
                parameterOrder.append(channels.sceltaParametri().at(i));
        for (int j = 0; j < S; ++j)
            if (channels.sceltaStati().at(j).shown == pass)
                stateOrder.append(channels.sceltaStati().at(j));
    }
    int lastTicked = -1;
    const auto addParameter = [&](const ChoiceEntry& e, bool select) {
        const int code = lists.parametri[size_t(e.index)].code;
        const bool curve = fileIsto && fileIsto->getLongDescription(code) == QLatin1String("1");
        box.InsertTypedItem(shortText(m_session->catalogues().fileParametri, code),
                            curve ? QStringLiteral("[P]-G") : QStringLiteral("[P]-T"), kParameterItem,
                            curve ? curveWeight : textWeight);
        if (select) {
            box.setSelected(box.count() - 1);
            if (box.lstbxItems->isSelected(box.count() - 1))
                lastTicked = box.count() - 1;
        }
    };
    const auto addState = [&](const ChoiceEntry& e, bool select) {
        box.InsertTypedItem(shortText(m_session->catalogues().fileStati, lists.stati[size_t(e.index)].code), QStringLiteral("[S]"), kStateItem,
                            textWeight);
        if (select) {
            box.setSelected(box.count() - 1);
            if (box.lstbxItems->isSelected(box.count() - 1))
                lastTicked = box.count() - 1;
        }
    };
    for (const ChoiceEntry& e : parameterOrder)
        if (e.shown)
            addParameter(e, true);
    for (const ChoiceEntry& e : stateOrder)
        if (e.shown)
            addState(e, true);
    for (const ChoiceEntry& e : parameterOrder)
        if (!e.shown)
            addParameter(e, false);
    for (const ChoiceEntry& e : stateOrder)
        if (!e.shown)
            addState(e, false);
    // The box marks its current row again when it opens, which in a
    // multiple choice toggles it: the last row ticked goes in unticked so
    // that it opens ticked.
    if (lastTicked >= 0)
        box.lstbxItems->deselectIt(lastTicked);

    const int answer = box.exec();
    m_channelBox = nullptr;
    if (answer != 0)
        return;

    QVector<ChoiceEntry> chosenP, otherP, chosenS, otherS;
    int kP = 0;
    int kS = 0;
    for (int r = 0; r < box.count(); ++r) {
        const bool selected = box.lstbxItems->isSelected(r);
        const int type = box.getItemType(r).toInt();
        if (type == kParameterItem && kP < parameterOrder.size())
            (selected ? chosenP : otherP).append({parameterOrder.at(kP++).index, std::uint8_t(selected ? 1 : 0)});
        else if (type == kStateItem && kS < stateOrder.size())
            (selected ? chosenS : otherS).append({stateOrder.at(kS++).index, std::uint8_t(selected ? 1 : 0)});
    }
    channels.setChoice(chosenP + otherP, chosenS + otherS);
    channels.setShownCounts(int(chosenP.size()), int(chosenS.size()));
    channels.enableShown(lists);

    // A recording never mixes two sets of channels.
    const auto restartWithNewChannels = [this] {
        clearChartsForNewRecording(true);
        widgets.btnST_PC->EnableButton(false);
    };
    const bool ticking = m_answers.holding() || timerUpdateDati->isActive();
    if (!module || !module->isRunning()) {
        // No module to take the lists (it gave up on its line while the box
        // was open): nothing to wait for, the tick tells what became of it.
        restartWithNewChannels();
        if (module && ticking)
            resumeSampling();
        return;
    }
    module->ParVis(lists.parametri.data(), takeFlags, true);
    module->StatiVis(lists.stati.data(), takeFlags, true);
    m_link->waitForListsApplied([this, restartWithNewChannels, ticking](bool) {
        restartWithNewChannels();
        // A module lost meanwhile is the tick's to tell.
        if (ticking || moduleThreadRunning())
            resumeSampling();
    });
}

void TRoadTestForm::clearChartsForNewRecording(bool newChannels)
{
    chain.clear();
    widgets.frmGS_GraficiSingoli->clear();
    widgets.frmGM_GraficoMultiplo->clear();
    widgets.ScrollBar->hide();
    dettaglioParametriStatiGrafico(false);
    clearListeStatiErrori();
    posizionaGraficiSingoli();
    aggiornaTitoloScalaGrafico(newChannels);
}
