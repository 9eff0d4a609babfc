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

#include "diagnosis/tdiagnosisactivations.h"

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
#include <QPointer>
#include <QTime>

#include <algorithm>
#include <memory>
#include <optional>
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

// The session's catalogues for an activation dialog: they are read off the
// screen's thread, so the dialog unpacks and reads no file of its own.
void giveSessionTables(TActivationForm& dialog, const TModuleSession* session)
{
    if (session)
        session->giveTextTables(dialog);
}

} // namespace

DiagnosisActivations::DiagnosisActivations(TDiagnosiForm& form)
    : f(form)
{
}

// ---- The lists ------------------------------------------------------------------

bool DiagnosisLists::isSnapGroupCode(int code)
{
    return code == 461 || code == 463 || code == 464 || code == 479;
}

DiagnosisActivations::EntryKind DiagnosisActivations::entryKind(int code) const
{
    bool ok = false;
    int kind = actShort(f.fileTipoAtt, code).trimmed().toInt(&ok, 10);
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

void DiagnosisActivations::setupActivationArea()
{
    f.pages.prlistATS_AreaAttSimple->Clear();
    f.raise(QStringLiteral("onSnapSelectionUnavailable"));
    f.raise(QStringLiteral("onEraseEcuErrorUnavailable"));
    for (TList* list : {&f.lists.listAttivazioni, &f.lists.listImpostazioni, &f.lists.listAttivazioniDesc,
                        &f.lists.listImpostazioniDesc, &f.lists.listAttSimple, &f.lists.listSnapGroups})
        list->clear();
    f.pages.prlistATS_AreaAttSimple->Clear();
    f.freezeIndex = -1;
    f.eraseActivationIndex = -1;

    const int count = std::clamp(f.lists.numAttivazioni, 0, DiagnosisLists::kMaxActivations);
    for (int i = 0; i < count; ++i) {
        const int code = f.lists.attivazioni[size_t(i)].code;
        const QString index = QString::number(i);
        const QString shortText = actShort(f.session()->catalogues().fileAttivazioni, code);
        bool byKind = true;
        if (code == TDiagnosiForm::kCodeFreezeFrame) {
            // Also listed by its kind below.
            f.raise(QStringLiteral("onFreezeFrameAvailable"));
            f.freezeIndex = i;
        } else if (code == TDiagnosiForm::kCodeErase) {
            f.eraseActivationIndex = i;
            // The page model shows the error page's erase hint on this event.
            f.raise(QStringLiteral("onEraseEcuErrorAvailable"));
            byKind = false;
        } else if (DiagnosisLists::isSnapGroupCode(code)) {
            f.lists.listSnapGroups.addItem(shortText, index, false);
            if (f.lists.snapGroup == -1)
                f.lists.snapGroup = 1;
            f.lists.lastSnapGroup = 1;
            f.raise(QStringLiteral("onSnapSelectionAvailable"));
            byKind = false;
        }
        if (byKind) {
            switch (entryKind(code)) {
            case EntryKind::Setup:
                f.lists.listImpostazioni.addItem(shortText, index, false);
                f.lists.listImpostazioniDesc.addItem(actLong(f.session()->catalogues().fileAttivazioni, code), index, false);
                break;
            case EntryKind::Activation:
                f.lists.listAttivazioni.addItem(shortText, index, false);
                f.lists.listAttivazioniDesc.addItem(actLong(f.session()->catalogues().fileAttivazioni, code), index, false);
                break;
            case EntryKind::None:
                break;
            }
        }
        if (f.iniTipo
            && f.iniTipo->GetBooleanValue(QStringLiteral("attivazioni"), QString::number(code), false)) {
            f.pages.prlistATS_AreaAttSimple->InsertSimpleItem(shortText, QString(), actLong(f.session()->catalogues().fileAttivazioni, code), 1);
            f.lists.listAttSimple.addItem(shortText, index, false);
        }
    }
    if (f.freezeIndex == -1)
        f.raise(QStringLiteral("onFreezeFrameUnavailable"));
    const QString notAvailable = actTr(kNotAvailable);
    for (TList* list : {&f.lists.listAttivazioni, &f.lists.listImpostazioni}) {
        if (list->count != 0)
            continue;
        f.pages.prlistAT_AreaAttivazioni->InsertSimpleItem(notAvailable, QString(), QString(), 1);
        list->addItem(notAvailable, kPlaceholderIndex, false);
    }
    f.pages.prlistAT_AreaAttivazioni->update();
}

void DiagnosisActivations::setAttivazioniImpostazioni(int kind)
{
    f.pages.prlistAT_AreaAttivazioni->Clear();
    const TList* names = kind == 0 ? &f.lists.listAttivazioni : kind == 1 ? &f.lists.listImpostazioni : nullptr;
    const TList* descriptions = kind == 0 ? &f.lists.listAttivazioniDesc : &f.lists.listImpostazioniDesc;
    if (!names)
        return;
    int k = 0;
    for (const TList::Item* item = names->head.get(); item; item = item->next.get(), ++k) {
        const TList::Item* description = descriptions->at(k);
        f.pages.prlistAT_AreaAttivazioni->InsertSimpleItem(item->text, QString(),
                                                         description ? description->text : QString(), 1);
    }
    f.pages.prlistAT_AreaAttivazioni->update();
}

// ---- The run core ---------------------------------------------------------------

void DiagnosisActivations::showLinkStoppedBox()
{
    // Its callers give up right after it, the form there or not.
    static_cast<void>(messagebox::warn(&f, 450, actTr(kLinkStopped)));
}

kvomThread* DiagnosisActivations::runnableThread()
{
    kvomThread* module = f.thread();
    if (!module || !module->blSystemLoaded.load())
        return nullptr;
    if (!module->isRunning()) {
        showLinkStoppedBox();
        return nullptr;
    }
    return module;
}

TActivationSetup DiagnosisActivations::activationSetup(kvomThread* module) const
{
    TActivationSetup setup;
    setup.saeErrors = f.session()->catalogues().fileErroriSae;
    setup.makerErrors = f.session()->catalogues().fileErroriMake;
    setup.application = a;
    setup.module = module;
    return setup;
}

void DiagnosisActivations::configureActivationDialog(TActivationForm& dialog, const QString& name, int index)
{
    dialog.setCaption(name.trimmed());
    dialog.setActivationCode(index);
}

std::unique_ptr<TActivationForm> DiagnosisActivations::makeDialog(kvomThread* module, const QString& title) const
{
    auto dialog = std::make_unique<TActivationForm>(&f, f.textDir(), strImagesPath, scalefactory, title);
    setUpActivationDialog(*dialog, activationSetup(module));
    giveSessionTables(*dialog, f.session());
    return dialog;
}

std::unique_ptr<TMessageBox> DiagnosisActivations::makeOutcomeBox(RunKind kind, const QString& caption)
{
    auto box = std::make_unique<TMessageBox>(&f, strImagesPath, 750, 450, scalefactory,
                                             kind == RunKind::Activation ? 2 : 1, 0, true);
    box->setText(actTr(kOutcomeQuestion), false);
    box->setButtonImage(1, strImagesPath + QStringLiteral("/pnok.png"));
    if (kind == RunKind::Activation)
        box->setButtonImage(2, strImagesPath + QStringLiteral("/prip.png"));
    box->moveCenterParentWidget(false);
    box->init(true, true, true, true);
    box->setCaption(caption);
    return box;
}

std::optional<DiagnosisActivations::DialogEnd> DiagnosisActivations::runDialog(std::unique_ptr<TActivationForm> dialog)
{
    // A dialog in its own exec, not a question: the form's own boxes (a
    // link lost meanwhile) may come over it. It is the form's child: a form
    // destroyed while it runs (Inizio, the switch-off) takes it along.
    const QPointer<TDiagnosiForm> self(&f);
    const QPointer<TActivationForm> held(dialog.get());
    const int code = dialog->exec();
    if (!self || !held) {
        static_cast<void>(dialog.release());
        if (!self)
            return std::nullopt;
        DialogEnd lost;
        lost.code = -1;
        return lost;
    }
    DialogEnd end;
    end.code = code;
    end.cancelledBeforeStart = dialog->cancelledBeforeStart();
    end.endUnconfirmed = dialog->endUnconfirmed();
    end.endedByModule = dialog->endedByModule();
    end.moduleAnswered = dialog->moduleAnswered();
    end.stringAnswerSent = dialog->stringAnswerSent();
    end.stringAnswerFollowed = dialog->stringAnswerFollowed();
    end.stringAnswerTaken = dialog->stringAnswerTaken();
    return end;
}

std::optional<DiagnosisActivations::EntryRun>
DiagnosisActivations::runEntry(const std::function<std::unique_ptr<TActivationForm>()>& make, const QString& name,
                               RunKind kind, bool askOutcome, bool stopAfter)
{
    kvomThread* module = f.thread();
    EntryRun run;
    f.timerUpdateDati->stop();
    for (;;) {
        if (!module)
            break;
        if (kind == RunKind::Activation
            && (module->statoComunicationCentralina() != TKvomStatus::LINKED || module->iErrorCode.load() < 0))
            break;
        const std::optional<DialogEnd> end = runDialog(make());
        // The form went with the dialog open (Inizio, the switch-off): its
        // own end stops the module's work; nothing of it is touched here.
        if (!end)
            return std::nullopt;
        run.end = *end;
        if (stopAfter)
            module->stopAttivazione();
        // The module stopped answering while it ran the entry: nobody can
        // tell whether it worked, or whether it has stopped (the caller's
        // rows say so).
        if (end->code == -1 || end->endUnconfirmed)
            break;
        // Cancelled at the module's opening question: nothing ran to ask
        // about.
        if (end->cancelledBeforeStart)
            break;
        if (!askOutcome) {
            run.success = true;
            break;
        }
        // The list's name keeps its column's padding: the title is centred
        // on the name itself, as the dialog's is.
        const std::optional<int> answer = messagebox::ask(makeOutcomeBox(kind, name.trimmed()), &f);
        if (!answer)
            return std::nullopt;
        if (*answer == -2)
            continue;
        run.success = *answer == 1;
        break;
    }
    f.timerUpdateDati->setSingleShot(false);
    f.timerUpdateDati->start(f.refreshPeriod);
    return run;
}

void DiagnosisActivations::addActivationRows(const EntryRun& run, int index)
{
    if (run.end.cancelledBeforeStart)
        f.report.addNotRunRows(index, false);
    else if (run.end.endUnconfirmed)
        f.report.addUnconfirmedEndRows(index);
    else
        f.report.addOutcomeRows(index, run.success, false);
}

// ---- Activations ------------------------------------------------------------------

void DiagnosisActivations::executeSelectedActivation(unsigned char simple)
{
    if (!runnableThread())
        return;
    const TList& names = simple ? f.lists.listAttSimple : f.lists.listAttivazioni;
    TParameterList* list = simple ? f.pages.prlistATS_AreaAttSimple : f.pages.prlistAT_AreaAttivazioni;
    if (DiagnosisLists::countsAsEmpty(names) || f.blActivationRunning)
        return;
    f.blActivationRunning = true;
    const int row = list->Selected();
    if (row == -1) {
        f.blActivationRunning = false;
        return;
    }
    const QString name = list->GetDescription(row);
    const int index = actItemIndex(names, row);
    const int code =
        index >= 0 && index < DiagnosisLists::kMaxActivations ? f.lists.attivazioni[size_t(index)].code : -1;
    if (code == TDiagnosiForm::kCodeFreezeFrame) {
        showFreezeFrame();
    } else if (code == TDiagnosiForm::kCodeErase) {
        showEraseEcuErrors(true);
    } else {
        const auto make = [this, &name, index] {
            std::unique_ptr<TActivationForm> dialog = makeDialog(f.thread(), name.trimmed());
            configureActivationDialog(*dialog, name, index);
            return dialog;
        };
        const std::optional<EntryRun> run = runEntry(make, name, RunKind::Activation, true, true);
        if (!run)
            return;
        // Filed also before the first reading: the report holds what the
        // mechanic ran.
        addActivationRows(*run, index);
    }
    f.blActivationRunning = false;
}

void DiagnosisActivations::executeMoreActivations()
{
    // The page list gives the rows' texts and the activation list their
    // table indexes: the two agree only while the page shows activations.
    if (f.pages.currentPage != 3)
        return;
    if (!runnableThread() || DiagnosisLists::countsAsEmpty(f.lists.listAttivazioni) || f.blActivationRunning)
        return;
    f.blActivationRunning = true;
    auto choice = std::make_unique<TSelectBox>(&f, strImagesPath, scalefactory,
                                               actTr(QStringLiteral("Selezione ATTIVAZIONI")), 1);
    choice->moveCenterParentWidget(false);
    choice->setMultiSelectable(true);
    const int rows = f.pages.prlistAT_AreaAttivazioni->Count();
    for (int r = 0; r < rows; ++r)
        choice->InserItem(f.pages.prlistAT_AreaAttivazioni->GetDescription(r));
    // The rows ticked, or nothing when the choice was left.
    const std::optional<std::optional<std::vector<int>>> chosen = messagebox::ask(
        std::move(choice),
        [rows](TSelectBox& box, int code) -> std::optional<std::vector<int>> {
            if (code == -1)
                return std::nullopt;
            std::vector<int> ticked;
            for (int r = 0; r < rows && r < box.count(); ++r)
                if (box.lstbxItems->isSelected(r))
                    ticked.push_back(r);
            return ticked;
        },
        &f);
    if (!chosen)
        return;
    if (!*chosen) {
        f.blActivationRunning = false;
        return;
    }
    f.timerUpdateDati->stop();
    for (const int r : **chosen) {
        const QString name = f.pages.prlistAT_AreaAttivazioni->GetDescription(r);
        const int index = actItemIndex(f.lists.listAttivazioni, r);
        const auto make = [this, &name, index] {
            std::unique_ptr<TActivationForm> dialog = makeDialog(f.thread(), QString());
            configureActivationDialog(*dialog, name, index);
            return dialog;
        };
        const std::optional<EntryRun> run = runEntry(make, name, RunKind::Activation, true, false);
        if (!run)
            return;
        f.timerUpdateDati->stop();
        addActivationRows(*run, index);
    }
    f.timerUpdateDati->setSingleShot(false);
    f.timerUpdateDati->start(f.refreshPeriod);
    f.blActivationRunning = false;
}

// ---- Setups -------------------------------------------------------------------------

void DiagnosisActivations::executeSelectedSetup(int index)
{
    if (!runnableThread() || DiagnosisLists::countsAsEmpty(f.lists.listImpostazioni) || f.blActivationRunning)
        return;
    if (!termspage::termsAccepted(&f, QString(), termspage::WithoutTerms::ShowEmpty))
        return;
    f.blActivationRunning = true;
    const int row = f.pages.prlistAT_AreaAttivazioni->Selected();
    if (row == -1 && index == -1) {
        f.blActivationRunning = false;
        return;
    }
    const bool fromList = index == -1;
    const QString name = row >= 0 ? f.pages.prlistAT_AreaAttivazioni->GetDescription(row) : QString();
    if (fromList)
        index = actItemIndex(f.lists.listImpostazioni, row);
    const auto make = [this, &name, index] {
        std::unique_ptr<TActivationForm> dialog = makeDialog(f.thread(), name.trimmed());
        configureActivationDialog(*dialog, name, index);
        return dialog;
    };
    const std::optional<EntryRun> run = runEntry(make, name, RunKind::Setup, fromList, false);
    if (!run)
        return;
    if (fromList && run->end.cancelledBeforeStart)
        f.report.addNotRunRows(index, true);
    else if (fromList)
        f.report.addOutcomeRows(index, run->success, true);
    f.blActivationRunning = false;
}

// ---- Error erase ------------------------------------------------------------------------

void DiagnosisActivations::showEraseEcuErrors(bool fromRun)
{
    if (!runnableThread())
        return;
    if (!fromRun && f.blActivationRunning)
        return;
    // Without an erase entry nothing is erased: no dialog, no rows, and the
    // errors recorded so far stay recorded.
    if (f.eraseActivationIndex < 0)
        return;
    // The errors a silent module no longer lists are not offered for an
    // erase: the page shows none, and the module would not carry it out.
    // Nor is an erase offered on a page that lists no error.
    if (!fromRun && (f.silence.pagesBlank() || !f.blErrorsPresent))
        return;
    const bool held = f.blActivationRunning;
    f.blActivationRunning = true;
    // The errors the unit had at the start go into the report before
    // anything is erased, also when the first reading is still to come.
    f.report.addStartErrorsIfOwed();
    QSet<int> present;
    for (int i = 0; i < std::min(f.lists.numErrori, DiagnosisLists::kMaxErrors); ++i)
        if (f.lists.errori[i].code >= 0)
            present.insert(f.lists.errori[i].code);
    f.timerUpdateDati->stop();
    DiagnosisReport::EraseOutcome outcome = DiagnosisReport::EraseOutcome::Cancelled;
    {
        std::unique_ptr<TActivationForm> dialog =
            makeDialog(f.thread(), actTr(QStringLiteral("Cancellazione errori")));
        dialog->setActivationCode(f.eraseActivationIndex);
        const std::optional<DialogEnd> end = runDialog(std::move(dialog));
        // The form went with the erase open: its end says what it filed.
        if (!end)
            return;
        // The errors are gone only when the module ended the erase itself;
        // a dialog left by a key or closed, or a module that stopped
        // answering, erased nothing the tester knows of.
        kvomThread* module = f.thread();
        // A module that answered the erase and then went may have carried
        // it out: that erase is not confirmed, not undone.
        if (end->code == 0 && end->endedByModule)
            outcome = DiagnosisReport::EraseOutcome::Erased;
        else if (end->code == -1 || !module || module->iErrorCode.load() < 0)
            outcome = end->moduleAnswered ? DiagnosisReport::EraseOutcome::Unconfirmed
                                          : DiagnosisReport::EraseOutcome::NoAnswer;
    }
    // The errors listed from now on are those the module reads after the
    // erase; one it did not confirm may still have been carried out.
    f.silence.eraseEnded(outcome == DiagnosisReport::EraseOutcome::Erased, present);
    f.timerUpdateDati->setSingleShot(false);
    f.timerUpdateDati->start(f.refreshPeriod);
    f.report.addEraseRows(outcome);
    // Errors seen again after an erase are recorded and reported as new;
    // after one that did not happen they are the same errors as before.
    if (outcome == DiagnosisReport::EraseOutcome::Erased)
        f.report.forgetErrors();
    f.blActivationRunning = held && fromRun;
}

// ---- Group choice -------------------------------------------------------------------------

bool DiagnosisActivations::showSnapSelection(std::function<void()> then)
{
    kvomThread* module = f.thread();
    if (!module || !module->blSystemLoaded.load())
        return false;
    if (!module->isRunning()) {
        showLinkStoppedBox();
        return false;
    }
    if (f.lists.listSnapGroups.count == 0) {
        if (then)
            then();
        return true;
    }
    f.timerUpdateDati->stop();
    int group = 0;
    {
        // The dialog is the form's child: a form destroyed while it waits
        // (Inizio, the switch-off) takes it along, and nothing follows.
        auto dialog = std::make_unique<TSnapForm>(&f, nullptr, f.textDir(), strImagesPath, scalefactory,
                                                  actTr(QStringLiteral("Selezione snap")));
        dialog->setParsers(f.session()->catalogues().fileParametri, f.session()->catalogues().fileStati,
                           f.session()->catalogues().fileAttivazioni);
        dialog->setLastSnapSelected(f.lists.lastSnapGroup);
        dialog->setKvomComm(module);
        dialog->setSnapCode(f.lists.listSnapGroups.head->text2.toInt());
        dialog->moveCenterParentWidget(false);
        const QPointer<TDiagnosiForm> self(&f);
        group = dialog->exec(0);
        if (!self) {
            static_cast<void>(dialog.release());
            return false;
        }
    }
    if (group <= 0) {
        f.timerUpdateDati->setSingleShot(false);
        f.timerUpdateDati->start(f.refreshPeriod);
        return false;
    }
    module->elencoParametri(f.lists.parametri.data(), f.lists.numParametri);
    module->elencoStati(f.lists.stati.data(), f.lists.numStati);
    module->elencoParametri(f.lists.parametriSp.data(), f.lists.numParametriSp);
    module->elencoStati(f.lists.statiSp.data(), f.lists.numStatiSp);
    f.lists.numRowsStati = 10;
    f.lists.numRowsStatiSp = 0;
    f.lists.numRowsParametri = 10;
    f.lists.numRowsParametriSp = 9;
    // Another group has other items: its rows start from the group's own
    // layout; the same group again keeps what the mechanic chose.
    if (group != f.lists.lastSnapGroup)
        f.lists.dropChoice();
    f.setupTextArea();
    // Handed over twice, as the module expects around its wait box.
    for (int pass = 0; pass < 2; ++pass) {
        module->ParVis(f.lists.parametri.data(), true, true);
        module->StatiVis(f.lists.stati.data(), true, true);
        module->InfVis(f.lists.info.data());
    }
    f.lists.lastSnapGroup = group;
    // The module reads the new group's lists on its own time, possibly after
    // the dialog closed and the lists above were taken: its lists-changed
    // indication is left to the tick, which then takes them anew.
    f.session()->waitForListsApplied([this, then](bool) {
        f.timerUpdateDati->setSingleShot(false);
        f.timerUpdateDati->start(f.refreshPeriod);
        if (then)
            then();
    });
    return true;
}

// ---- Freeze frame ---------------------------------------------------------------------------

void DiagnosisActivations::showFreezeFrame()
{
    kvomThread* module = f.thread();
    if (!module || !module->blSystemLoaded.load())
        return;
    if (!module->isRunning()) {
        showLinkStoppedBox();
        return;
    }
    // The lists of the last freeze frame are still to be given back.
    if (f.freezeIndex == -1 || m_freezeRestorePending)
        return;
    bool linkEnded = false;
    {
        auto dialog = std::make_unique<TFreezeForm>(&f, f.textDir(), strImagesPath, scalefactory,
                                                    QStringLiteral("Freeze Frame"));
        TFreezeForm* const view = dialog.get();
        view->application = a;
        view->setFileParametri(f.session()->catalogues().fileParametri);
        view->setFileStati(f.session()->catalogues().fileStati);
        view->setFilePossibiliStati(f.session()->catalogues().filePossibiliStati);
        view->setFileErroriSae(f.session()->catalogues().fileErroriSae);
        view->setFileErroriMake(f.session()->catalogues().fileErroriMake);
        giveSessionTables(*view->activationDialog(), f.session());
        view->moveCenterParentWidget(false);
        view->setCommKvom(module);
        view->setFreezeCode(f.freezeIndex);
        // The end of the link is taken up at once, as over the pages: the
        // frame's rows (it shows no values any more), then the form's own
        // end of the link with its box, over the view, which stays open
        // saying which link went.
        QObject::connect(view, &TFreezeForm::linkEnded, &f, [this, view, &linkEnded] {
            linkEnded = true;
            if (f.report.firstReadingDone())
                f.report.addFreezeRows(*view);
            f.link.refreshTail();
        });
        f.timerUpdateDati->stop();
        m_freezeShowing = true;
        // A view in its own exec, not a question: the form's box of a lost
        // link comes over it. The form gone with the view open took the
        // view along and leaves nothing here to give back.
        const QPointer<TDiagnosiForm> self(&f);
        const QPointer<TFreezeForm> held(view);
        view->exec();
        if (!self || !held) {
            static_cast<void>(dialog.release());
            if (!self)
                return;
        }
        m_freezeShowing = false;
        if (held && !linkEnded && f.report.firstReadingDone())
            f.report.addFreezeRows(*view);
    }
    // Nothing to give back to a link that is gone: the tick stays stopped,
    // as after any end of the link.
    if (linkEnded)
        return;
    // The module settles after the freeze-frame activation before it takes
    // the form's own lists again.
    m_freezeRestorePending = true;
    if (!m_freezeRestore) {
        // The form's own timer: the link's stop and the screen's end stop it.
        m_freezeRestore = new TClockTimer(&f);
        m_freezeRestore->setSingleShot(true);
        QObject::connect(m_freezeRestore, &TClockTimer::timeout, &f, [this] { restoreListsAfterFreeze(); });
    }
    m_freezeRestore->start(TDiagnosiForm::kFreezeSettleMs);
}

void DiagnosisActivations::dropFreezeRestore()
{
    if (m_freezeRestore)
        m_freezeRestore->stop();
    m_freezeRestorePending = false;
    if (m_freezeListsWaiting) {
        m_freezeListsWaiting = false;
        f.session()->dropListsWait();
    }
}

void DiagnosisActivations::restoreListsAfterFreeze()
{
    m_freezeRestorePending = false;
    if (f.endState() != TDiagnosiForm::EndState::Live)
        return;
    kvomThread* module = f.thread();
    const auto resume = [this] {
        m_freezeListsWaiting = false;
        f.timerUpdateDati->setSingleShot(false);
        f.timerUpdateDati->start(f.refreshPeriod);
    };
    if (!module || (f.lists.useSpLists != 0 && f.lists.useSpLists != 1)) {
        resume();
        return;
    }
    TparametriA* parameters = f.lists.useSpLists == 0 ? f.lists.parametri.data() : f.lists.parametriSp.data();
    TstatiA* states = f.lists.useSpLists == 0 ? f.lists.stati.data() : f.lists.statiSp.data();
    // A module with a list change still pending refuses the lists: they
    // stay as the module has them.
    if (module->ParVis(parameters, f.blTakeVisibility, true) == 0) {
        resume();
        return;
    }
    module->StatiVis(states, f.blTakeVisibility, true);
    m_freezeListsWaiting = true;
    f.session()->waitForListsApplied([resume](bool) { resume(); });
}

// ---- TPMS writes -------------------------------------------------------------------------

void DiagnosisActivations::executeSelectedActivationTPM(unsigned char list, unsigned char entry, const QString& code,
                                                        const QString& caption)
{
    kvomThread* module = f.thread();
    if (!module || !module->blSystemLoaded.load())
        return;
    if (!module->isRunning()) {
        // The TPMS check's writes come from its timer too: the box waits
        // while a question is in front.
        std::unique_ptr<TMessageBox> box(diagnosisBox(&f, 0, QStringLiteral("Attenzione"), kLinkStopped, 750, 450));
        box->init(true, true, true, true);
        static_cast<void>(messagebox::ask(std::move(box), &f));
        return;
    }
    TParameterList* widget = list == 1 ? f.pages.prlistATS_AreaAttSimple : f.pages.prlistAT_AreaAttivazioni;
    const TList& companion = list == 1 ? f.lists.listAttSimple : f.lists.listAttivazioni;
    if (actItemIndex(companion, 0) == -1 || f.blActivationRunning)
        return;
    const int index = actItemIndex(companion, entry);
    // An index the table cannot hold names no activation.
    if (index < 0 || index >= DiagnosisLists::kMaxActivations)
        return;

    const QPointer<TDiagnosiForm> self(&f);
    f.blActivationRunning = true;
    f.timerUpdateDati->stop();
    QString title;
    // The caption ends at its colon; the code follows after a blank.
    if (!caption.isEmpty())
        title = code.isEmpty() ? caption : caption + QLatin1Char(' ') + code;
    else
        title = widget->GetDescription(entry);

    const int number = f.lists.attivazioni[size_t(index)].code;
    bool ran = false;
    DiagnosisTpms::WriteAnswer answer;
    if (number == TDiagnosiForm::kCodeFreezeFrame) {
        showFreezeFrame();
    } else if (number == TDiagnosiForm::kCodeErase) {
        showEraseEcuErrors(true);
    } else {
        // Checked before each write: a control unit that does not answer
        // is written nothing.
        if (module->statoComunicationCentralina() == TKvomStatus::LINKED && module->iErrorCode.load() >= 0) {
            std::unique_ptr<TActivationForm> dialog = makeDialog(module, title.trimmed());
            dialog->setActivationCode(index);
            dialog->setvirtualkeyboardText(code);
            const std::optional<DialogEnd> end = runDialog(std::move(dialog));
            if (!end || !self)
                return;
            module->stopAttivazione();
            ran = true;
            answer.sent = end->stringAnswerSent;
            answer.followed = end->stringAnswerFollowed;
            answer.confirmed = end->stringAnswerTaken;
        }
        f.timerUpdateDati->setSingleShot(false);
        f.timerUpdateDati->start(f.refreshPeriod);
        // Nobody is asked whether a write worked: its row says what the
        // module answered, and the code read back after it when there is
        // one. One whose dialog never ran was not written.
        if (f.report.firstReadingDone()) {
            if (ran)
                f.tpms.addTpmsActivationRows(index, answer);
            else
                f.tpms.addNotWrittenRows(index);
        }
    }
    if (!self)
        return;
    f.blActivationRunning = false;
    if (f.lists.numInfoSp != 0)
        f.reloadEcuInfos();
}

