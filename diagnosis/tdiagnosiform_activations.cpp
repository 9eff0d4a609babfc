// What the diagnosis form runs on the control unit besides reading it: the
// activations, the setups, the erase of the stored errors, the freeze frame
// of an error and the choice of the parameter and state group. The module's
// activation table is sorted into the lists the pages show; one entry, a
// set of entries or a setup runs through the step-by-step activation dialog,
// the user says whether it worked, and the outcome goes into the report.
//
// Setups and erases change what the control unit stores, so a setup waits
// for the terms of use to be accepted once, every run asks for its outcome,
// and a run asked for while another is busy is dropped.

#include "diagnosis/tdiagnosiform.h"

#include "core/globals.h"
#include "core/tclock.h"
#include "core/tinifiles.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "dialogs/activationsetup.h"
#include "dialogs/tactivationform.h"
#include "dialogs/tfreezeform.h"
#include "dialogs/tsnapform.h"
#include "link/kvomcodes.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "shell/termspage.h"
#include "widgets/messageboxes.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"
#include "widgets/tselectbox.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <vector>

namespace {

QString actTr(const QString& text)
{
    return TTranslator::getInstance()->getTranslation(text);
}

const QString kNotAvailable = QStringLiteral("NON DISPONIBILE");
const QString kOutcomeQuestion = QStringLiteral("L'operazione è\nandata a buon\nfine?");
const QString kLinkStopped = QStringLiteral("Comunicazione con l'impianto\nnon disponibile.\nPremere il pulsante\n"
                                            "On/Off per riattivare la\ncomunicazione.");
const QString kPlaceholderIndex = QStringLiteral("-1");

template <typename Catalogue>
QString actShort(Catalogue* catalogue, int code)
{
    return catalogue ? catalogue->getShortDescription(code) : QString();
}

template <typename Catalogue>
QString actLong(Catalogue* catalogue, int code)
{
    return catalogue ? catalogue->getLongDescription(code) : QString();
}

// The table index an item of a name list stands for; a missing item runs
// entry 0.
int actItemIndex(const TList& list, int row)
{
    const TList::Item* item = list.at(row);
    return item ? item->text2.toInt() : 0;
}

} // namespace

// ---- The lists ------------------------------------------------------------------

bool DiagnosisLists::isSnapGroupCode(int code)
{
    return code == 461 || code == 463 || code == 464 || code == 479;
}

TDiagnosiForm::EntryKind TDiagnosiForm::entryKind(int code) const
{
    bool ok = false;
    int kind = actShort(fileTipoAtt, code).trimmed().toInt(&ok, 10);
    if (!ok)
        kind = 0;
    switch (kind) {
    case 0:
    case 2:
        return EntryKind::Activation;
    case 1:
        return EntryKind::Setup;
    default:
        return EntryKind::None;
    }
}

bool DiagnosisLists::countsAsEmpty(const TList& list)
{
    return !list.head || list.head->text2 == kPlaceholderIndex;
}

void TDiagnosiForm::setupActivationArea()
{
    pages.prlistATS_AreaAttSimple->Clear();
    raise(QStringLiteral("onSnapSelectionUnavailable"));
    raise(QStringLiteral("onEraseEcuErrorUnavailable"));
    for (TList* list : {&lists.listAttivazioni, &lists.listImpostazioni, &lists.listAttivazioniDesc,
                        &lists.listImpostazioniDesc, &lists.listAttSimple, &lists.listSnapGroups})
        list->clear();
    pages.prlistATS_AreaAttSimple->Clear();
    freezeIndex = -1;
    eraseActivationIndex = -1;

    const int count = std::clamp(lists.numAttivazioni, 0, kMaxActivations);
    for (int i = 0; i < count; ++i) {
        const int code = lists.attivazioni[size_t(i)].code;
        const QString index = QString::number(i);
        const QString shortText = actShort(m_session->catalogues().fileAttivazioni, code);
        bool byKind = true;
        if (code == kCodeFreezeFrame) {
            // Also listed by its kind below.
            raise(QStringLiteral("onFreezeFrameAvailable"));
            freezeIndex = i;
        } else if (code == kCodeErase) {
            eraseActivationIndex = i;
            // The page model shows the error page's erase hint on this event.
            raise(QStringLiteral("onEraseEcuErrorAvailable"));
            byKind = false;
        } else if (DiagnosisLists::isSnapGroupCode(code)) {
            lists.listSnapGroups.addItem(shortText, index, false);
            if (lists.snapGroup == -1)
                lists.snapGroup = 1;
            lists.lastSnapGroup = 1;
            raise(QStringLiteral("onSnapSelectionAvailable"));
            byKind = false;
        }
        if (byKind) {
            switch (entryKind(code)) {
            case EntryKind::Setup:
                lists.listImpostazioni.addItem(shortText, index, false);
                lists.listImpostazioniDesc.addItem(actLong(m_session->catalogues().fileAttivazioni, code), index, false);
                break;
            case EntryKind::Activation:
                lists.listAttivazioni.addItem(shortText, index, false);
                lists.listAttivazioniDesc.addItem(actLong(m_session->catalogues().fileAttivazioni, code), index, false);
                break;
            case EntryKind::None:
                break;
            }
        }
        if (iniTipo
            && iniTipo->GetBooleanValue(QStringLiteral("attivazioni"), QString::number(code), false)) {
            pages.prlistATS_AreaAttSimple->InsertSimpleItem(shortText, QString(), actLong(m_session->catalogues().fileAttivazioni, code), 1);
            lists.listAttSimple.addItem(shortText, index, false);
        }
    }
    if (freezeIndex == -1)
        raise(QStringLiteral("onFreezeFrameUnavailable"));
    const QString notAvailable = actTr(kNotAvailable);
    for (TList* list : {&lists.listAttivazioni, &lists.listImpostazioni}) {
        if (list->count != 0)
            continue;
        pages.prlistAT_AreaAttivazioni->InsertSimpleItem(notAvailable, QString(), QString(), 1);
        list->addItem(notAvailable, kPlaceholderIndex, false);
    }
    pages.prlistAT_AreaAttivazioni->update();
}

void TDiagnosiForm::setAttivazioniImpostazioni(int kind)
{
    pages.prlistAT_AreaAttivazioni->Clear();
    const TList* names = kind == 0 ? &lists.listAttivazioni : kind == 1 ? &lists.listImpostazioni : nullptr;
    const TList* descriptions = kind == 0 ? &lists.listAttivazioniDesc : &lists.listImpostazioniDesc;
    if (!names)
        return;
    int k = 0;
    for (const TList::Item* item = names->head.get(); item; item = item->next.get(), ++k) {
        const TList::Item* description = descriptions->at(k);
        pages.prlistAT_AreaAttivazioni->InsertSimpleItem(item->text, QString(),
                                                         description ? description->text : QString(), 1);
    }
    pages.prlistAT_AreaAttivazioni->update();
}

// ---- The run core ---------------------------------------------------------------

void TDiagnosiForm::showLinkStoppedBox()
{
    messagebox::warn(this, 450, actTr(kLinkStopped));
}

kvomThread* TDiagnosiForm::runnableThread()
{
    kvomThread* module = thread();
    if (!module || !module->blSystemLoaded.load())
        return nullptr;
    if (!module->isRunning()) {
        showLinkStoppedBox();
        return nullptr;
    }
    return module;
}

TActivationSetup TDiagnosiForm::activationSetup(kvomThread* module) const
{
    TActivationSetup setup;
    setup.saeErrors = m_session->catalogues().fileErroriSae;
    setup.makerErrors = m_session->catalogues().fileErroriMake;
    setup.application = a;
    setup.module = module;
    return setup;
}

void TDiagnosiForm::configureActivationDialog(TActivationForm& dialog, const QString& name, int index)
{
    dialog.setCaption(name.trimmed());
    dialog.setActivationCode(index);
}

TMessageBox* TDiagnosiForm::makeOutcomeBox(RunKind kind)
{
    auto* box = new TMessageBox(this, strImagesPath, 750, 450, scalefactory, kind == RunKind::Activation ? 2 : 1, 0,
                                true);
    box->setText(actTr(kOutcomeQuestion), false);
    box->setButtonImage(1, strImagesPath + QStringLiteral("/pnok.png"));
    if (kind == RunKind::Activation)
        box->setButtonImage(2, strImagesPath + QStringLiteral("/prip.png"));
    box->moveCenterParentWidget(false);
    box->init(true, true, true, true);
    return box;
}

bool TDiagnosiForm::runEntry(TActivationForm& dialog, TMessageBox* outcome, RunKind kind, bool askOutcome,
                             bool stopAfter)
{
    kvomThread* module = thread();
    bool success = false;
    timerUpdateDati->stop();
    for (;;) {
        if (!module)
            break;
        if (kind == RunKind::Activation
            && (module->statoComunicationCentralina() != TKvomStatus::LINKED || module->iErrorCode.load() < 0))
            break;
        const int result = dialog.exec();
        if (stopAfter)
            module->stopAttivazione();
        if (result == -1)
            break;
        if (!askOutcome) {
            success = true;
            break;
        }
        const int answer = outcome->exec();
        if (answer == -2)
            continue;
        success = answer == 1;
        break;
    }
    timerUpdateDati->setSingleShot(false);
    timerUpdateDati->start(refreshPeriod);
    return success;
}

// ---- Report rows ------------------------------------------------------------------

// ---- Activations ------------------------------------------------------------------

void TDiagnosiForm::executeSelectedActivation(unsigned char simple)
{
    if (!runnableThread())
        return;
    const TList& names = simple ? lists.listAttSimple : lists.listAttivazioni;
    TParameterList* list = simple ? pages.prlistATS_AreaAttSimple : pages.prlistAT_AreaAttivazioni;
    if (DiagnosisLists::countsAsEmpty(names) || blActivationRunning)
        return;
    blActivationRunning = true;
    const int row = list->Selected();
    if (row == -1) {
        blActivationRunning = false;
        return;
    }
    const QString name = list->GetDescription(row);
    const int index = actItemIndex(names, row);
    const int code = index >= 0 && index < kMaxActivations ? lists.attivazioni[size_t(index)].code : -1;
    if (code == kCodeFreezeFrame) {
        showFreezeFrame();
    } else if (code == kCodeErase) {
        showEraseEcuErrors(true);
    } else {
        TActivationForm dialog(this, textDir(), strImagesPath, scalefactory, name.trimmed());
        setUpActivationDialog(dialog, activationSetup(thread()));
        configureActivationDialog(dialog, name, index);
        std::unique_ptr<TMessageBox> outcome(makeOutcomeBox(RunKind::Activation));
        outcome->setCaption(name);
        const bool success = runEntry(dialog, outcome.get(), RunKind::Activation, true, true);
        if (report.firstReadingDone())
            report.addOutcomeRows(index, success, false);
    }
    blActivationRunning = false;
}

void TDiagnosiForm::executeMoreActivations()
{
    // The page list gives the rows' texts and the activation list their
    // table indexes: the two agree only while the page shows activations.
    if (pages.currentPage != 3)
        return;
    if (!runnableThread() || DiagnosisLists::countsAsEmpty(lists.listAttivazioni) || blActivationRunning)
        return;
    blActivationRunning = true;
    TSelectBox choice(this, strImagesPath, scalefactory, actTr(QStringLiteral("Selezione ATTIVAZIONI")), 1);
    choice.moveCenterParentWidget(false);
    choice.setMultiSelectable(true);
    const int rows = pages.prlistAT_AreaAttivazioni->Count();
    for (int r = 0; r < rows; ++r)
        choice.InserItem(pages.prlistAT_AreaAttivazioni->GetDescription(r));
    if (choice.exec() == -1) {
        blActivationRunning = false;
        return;
    }
    TActivationForm dialog(this, textDir(), strImagesPath, scalefactory, QString());
    setUpActivationDialog(dialog, activationSetup(thread()));
    std::unique_ptr<TMessageBox> outcome(makeOutcomeBox(RunKind::Activation));
    timerUpdateDati->stop();
    for (int r = 0; r < rows && r < choice.count(); ++r) {
        if (!choice.lstbxItems->isSelected(r))
            continue;
        const QString name = pages.prlistAT_AreaAttivazioni->GetDescription(r);
        const int index = actItemIndex(lists.listAttivazioni, r);
        configureActivationDialog(dialog, name, index);
        outcome->setCaption(name);
        const bool success = runEntry(dialog, outcome.get(), RunKind::Activation, true, false);
        timerUpdateDati->stop();
        report.addOutcomeRows(index, success, false);
    }
    timerUpdateDati->setSingleShot(false);
    timerUpdateDati->start(refreshPeriod);
    blActivationRunning = false;
}

// ---- Setups -------------------------------------------------------------------------

void TDiagnosiForm::executeSelectedSetup(int index)
{
    if (!runnableThread() || DiagnosisLists::countsAsEmpty(lists.listImpostazioni) || blActivationRunning)
        return;
    if (!termspage::termsAccepted(this, QString(), termspage::WithoutTerms::ShowEmpty))
        return;
    blActivationRunning = true;
    const int row = pages.prlistAT_AreaAttivazioni->Selected();
    if (row == -1 && index == -1) {
        blActivationRunning = false;
        return;
    }
    const bool fromList = index == -1;
    const QString name = row >= 0 ? pages.prlistAT_AreaAttivazioni->GetDescription(row) : QString();
    if (fromList)
        index = actItemIndex(lists.listImpostazioni, row);
    TActivationForm dialog(this, textDir(), strImagesPath, scalefactory, name.trimmed());
    setUpActivationDialog(dialog, activationSetup(thread()));
    configureActivationDialog(dialog, name, index);
    std::unique_ptr<TMessageBox> outcome(makeOutcomeBox(RunKind::Setup));
    outcome->setCaption(name);
    const bool success = runEntry(dialog, outcome.get(), RunKind::Setup, fromList, false);
    if (fromList)
        report.addOutcomeRows(index, success, true);
    blActivationRunning = false;
}

// ---- Error erase ------------------------------------------------------------------------

void TDiagnosiForm::showEraseEcuErrors(bool fromRun)
{
    if (!runnableThread())
        return;
    if (!fromRun && blActivationRunning)
        return;
    // Without an erase entry nothing is erased: no dialog, no rows, and the
    // errors recorded so far stay recorded.
    if (eraseActivationIndex < 0)
        return;
    const bool held = blActivationRunning;
    blActivationRunning = true;
    timerUpdateDati->stop();
    {
        TActivationForm dialog(this, textDir(), strImagesPath, scalefactory,
                               actTr(QStringLiteral("Cancellazione errori")));
        setUpActivationDialog(dialog, activationSetup(thread()));
        dialog.setActivationCode(eraseActivationIndex);
        dialog.exec();
    }
    timerUpdateDati->setSingleShot(false);
    timerUpdateDati->start(refreshPeriod);
    report.addEraseRows();
    // Errors seen again after the erase are recorded and reported as new.
    report.forgetErrors();
    m_seenErrorCodes.clear();
    blActivationRunning = held && fromRun;
}

// ---- Group choice -------------------------------------------------------------------------

bool TDiagnosiForm::showSnapSelection(std::function<void()> then)
{
    kvomThread* module = thread();
    if (!module || !module->blSystemLoaded.load())
        return false;
    if (!module->isRunning()) {
        showLinkStoppedBox();
        return false;
    }
    if (lists.listSnapGroups.count == 0) {
        if (then)
            then();
        return true;
    }
    timerUpdateDati->stop();
    int group = 0;
    {
        TSnapForm dialog(this, nullptr, textDir(), strImagesPath, scalefactory,
                         actTr(QStringLiteral("Selezione snap")));
        dialog.setParsers(m_session->catalogues().fileParametri, m_session->catalogues().fileStati, m_session->catalogues().fileAttivazioni);
        dialog.setLastSnapSelected(lists.lastSnapGroup);
        dialog.setKvomComm(module);
        dialog.setSnapCode(lists.listSnapGroups.head->text2.toInt());
        dialog.moveCenterParentWidget(false);
        group = dialog.exec(0);
    }
    if (group <= 0) {
        timerUpdateDati->setSingleShot(false);
        timerUpdateDati->start(refreshPeriod);
        return false;
    }
    module->elencoParametri(lists.parametri.data(), lists.numParametri);
    module->elencoStati(lists.stati.data(), lists.numStati);
    module->elencoParametri(lists.parametriSp.data(), lists.numParametriSp);
    module->elencoStati(lists.statiSp.data(), lists.numStatiSp);
    lists.numRowsStati = 10;
    lists.numRowsStatiSp = 0;
    lists.numRowsParametri = 10;
    lists.numRowsParametriSp = 9;
    setupTextArea();
    // Handed over twice, as the module expects around its wait box.
    for (int pass = 0; pass < 2; ++pass) {
        module->ParVis(lists.parametri.data(), true, true);
        module->StatiVis(lists.stati.data(), true, true);
        module->InfVis(lists.info.data());
    }
    lists.lastSnapGroup = group;
    // The module reads the new group's lists on its own time, possibly after
    // the dialog closed and the lists above were taken: its lists-changed
    // indication is left to the tick, which then takes them anew.
    m_session->waitForListsApplied([this, then](bool) {
        timerUpdateDati->setSingleShot(false);
        timerUpdateDati->start(refreshPeriod);
        if (then)
            then();
    });
    return true;
}

// ---- Freeze frame ---------------------------------------------------------------------------

void TDiagnosiForm::showFreezeFrame()
{
    kvomThread* module = thread();
    if (!module || !module->blSystemLoaded.load())
        return;
    if (!module->isRunning()) {
        showLinkStoppedBox();
        return;
    }
    // The lists of the last freeze frame are still to be given back.
    if (freezeIndex == -1 || m_freezeRestorePending)
        return;
    {
        TFreezeForm dialog(this, textDir(), strImagesPath, scalefactory, QStringLiteral("Freeze Frame"));
        dialog.application = a;
        dialog.setFileParametri(m_session->catalogues().fileParametri);
        dialog.setFileStati(m_session->catalogues().fileStati);
        dialog.setFilePossibiliStati(m_session->catalogues().filePossibiliStati);
        dialog.setFileErroriSae(m_session->catalogues().fileErroriSae);
        dialog.setFileErroriMake(m_session->catalogues().fileErroriMake);
        dialog.moveCenterParentWidget(false);
        dialog.setCommKvom(module);
        dialog.setFreezeCode(freezeIndex);
        timerUpdateDati->stop();
        dialog.exec();
        if (report.firstReadingDone())
            report.addFreezeRows(dialog);
    }
    // The module settles after the freeze-frame activation before it takes
    // the form's own lists again.
    m_freezeRestorePending = true;
    TClockTimer::singleShot(kFreezeSettleMs, this, [this] { restoreListsAfterFreeze(); });
}

void TDiagnosiForm::restoreListsAfterFreeze()
{
    m_freezeRestorePending = false;
    kvomThread* module = thread();
    const auto resume = [this] {
        timerUpdateDati->setSingleShot(false);
        timerUpdateDati->start(refreshPeriod);
    };
    if (!module || (lists.useSpLists != 0 && lists.useSpLists != 1)) {
        resume();
        return;
    }
    TparametriA* parameters = lists.useSpLists == 0 ? lists.parametri.data() : lists.parametriSp.data();
    TstatiA* states = lists.useSpLists == 0 ? lists.stati.data() : lists.statiSp.data();
    // A module with a list change still pending refuses the lists: they
    // stay as the module has them.
    if (module->ParVis(parameters, blTakeVisibility, true) == 0) {
        resume();
        return;
    }
    module->StatiVis(states, blTakeVisibility, true);
    m_session->waitForListsApplied([resume](bool) { resume(); });
}
