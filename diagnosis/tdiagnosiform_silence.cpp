// The diagnosis form while the module does not answer: the parameter page
// and the simple page without values, the errors page without errors (and
// no erase offered), the infos page without values, the note on each page,
// the first reading held back until the values are current again and the
// infos asked for again, and the infos a reading found still being read
// taken into it once the module has read them. The same pages once a link
// is lost, and the errors after an erase, which count only once the module
// has read them again.

#include "diagnosis/tdiagnosissilence.h"

#include "diagnosis/tdiagnosiform.h"

#include "core/tclock.h"
#include "diagnosis/timagelabels.h"
#include "dialogs/modulesilence.h"
#include "link/kvomcodes.h"
#include "link/kvomtypes.h"
#include "link/leggikvom1.h"
#include "widgets/tparameterlist.h"

#include <QLabel>

#include <algorithm>
#include <cstring>

DiagnosisSilence::DiagnosisSilence(TDiagnosiForm& form)
    : f(form)
{
}

bool DiagnosisSilence::moduleSilent() const
{
    return modulesilence::overdue(f.thread(), f.refreshPeriod);
}

bool DiagnosisSilence::look()
{
    // The pages a lost link blanked come back as after a silence.
    if (m_linkGone) {
        m_linkGone = false;
        m_shown = true;
    }
    const bool silent = moduleSilent();
    if (silent != m_shown)
        show(silent);
    return silent;
}

void DiagnosisSilence::show(bool silent)
{
    m_shown = silent;
    DiagnosisPages& pages = f.pages;
    if (!silent) {
        m_answeringSince = TClock::current()->now();
        // The rows' own descriptions come back; the values, the errors and
        // the erase hint follow with this tick (the errors' description with
        // the selected error).
        const auto selectedDescription = [](QLabel* label, TParameterList* list) {
            if (label && list)
                label->setText(list->Selected() >= 0 ? list->GetLongDescription(list->Selected()) : QString());
        };
        selectedDescription(pages.lblPS_DescrizioneEstesa, pages.prlistPS_AreaText);
        selectedDescription(pages.lblIN_DescrizioneEstesa, pages.prlistIN_AreaInfo);
        if (pages.lblER_DescrizioneEstesa)
            pages.lblER_DescrizioneEstesa->clear();
        if (m_infosAgain) {
            m_infosAgain = false;
            if (kvomThread* module = f.thread())
                module->InfVis(f.lists.info.data());
        }
        return;
    }
    // What the module said last is gone from the pages: it may have changed.
    blankPages(modulesilence::note());
    // The infos it was to read in the silence are read again when it
    // answers (an info the module answered is not asked for again).
    m_infosAgain = true;
}

void DiagnosisSilence::blankPages(const QString& note)
{
    DiagnosisPages& pages = f.pages;
    f.clearPages();
    if (pages.frmSimplePageFrame)
        for (TImageLabels::TLabelItem* label : pages.frmSimplePageFrame->labelItems())
            label->clear();
    // Errors the module can no longer confirm are not listed, nor offered
    // for an erase; the infos keep their names.
    if (TParameterList* errors = pages.prlistER_AreaErrori) {
        for (int row = 0; row < errors->Count(); ++row) {
            errors->UpdateDescription(row, QString(), QString());
            errors->UpdateValue(row, QString());
            errors->UpdateUnit(row, QString());
        }
        errors->updateBufferData(false);
    }
    // (The fault analysis and the documentation page keep their own hints
    // in that label.)
    if (pages.currentPage == 2 && pages.lblER_Help && f.reference.faultMode() != 2)
        pages.lblER_Help->hide();
    if (TParameterList* infos = pages.prlistIN_AreaInfo) {
        for (int row = 0; row < infos->Count(); ++row)
            infos->UpdateValue(row, QString());
        infos->updateBufferData(false);
    }
    for (QLabel* label : {pages.lblPS_DescrizioneEstesa, pages.lblER_DescrizioneEstesa, pages.lblIN_DescrizioneEstesa})
        if (label)
            label->setText(note);
}

void DiagnosisSilence::linkLost(const QString& note)
{
    // The errors the link left are not known to be there any more: no
    // erase is offered for them, and the pages say why they show nothing.
    f.blErrorsPresent = false;
    m_linkGone = true;
    blankPages(note);
}

void DiagnosisSilence::valuesShown()
{
    takeInfosRead();
    if (!m_firstReadingWaits || m_shown)
        return;
    if (m_answeringSince >= 0 && TClock::current()->now() - m_answeringSince < kRefreshes * f.refreshPeriod)
        return;
    m_firstReadingWaits = false;
    f.report.addFirstReading();
}

void DiagnosisSilence::takeModuleReading()
{
    // The form's copy of the infos is the tick's, and every box of the form
    // (a group or parameter choice, an activation, the freeze frame) holds
    // the tick while the module goes on reading them: the reading takes
    // what the module has now.
    kvomThread* module = f.thread();
    if (!module || module->iErrorCode.load() < 0)
        return;
    // An info the module is reading again (its lists renewed by a group
    // change or an activation) keeps the text it gave before.
    TinfoA infos[TKvomCapacity::INFOS];
    int count = 0;
    if (module->elencoInfo(infos, count) == 1 && count == f.lists.numInfo)
        for (int i = 0; i < std::min(count, DiagnosisLists::kMaxInfos); ++i) {
            const QByteArray text(infos[i].text, int(strnlen(infos[i].text, sizeof infos[i].text)));
            if (infos[i].code == f.lists.info[i].code && !text.trimmed().isEmpty() && text != "#")
                std::memcpy(f.lists.info[i].text, infos[i].text, sizeof infos[i].text);
        }
}

void DiagnosisSilence::takeInfosRead()
{
    // The TPMS infos are sensor codes that the writes change: one read
    // later is no reading of the moment its row stands for.
    if (!f.report.infosOwed() || f.tpms.coding())
        return;
    kvomThread* module = f.thread();
    TinfoA infos[TKvomCapacity::INFOS];
    int count = 0;
    if (module && module->elencoInfo(infos, count) == 1)
        f.report.takeInfosRead(infos, std::min(count, int(TKvomCapacity::INFOS)));
}

void DiagnosisSilence::firstReadingDue()
{
    takeModuleReading();
    if (!moduleSilent()) {
        f.report.addFirstReading();
        return;
    }
    // Values from before the silence are no reading of the control unit.
    m_firstReadingWaits = true;
}

void DiagnosisSilence::firstReadingAtEnd(SessionEnd end)
{
    // What the module read of the unit since a reading that found it still
    // reading goes into that reading.
    takeInfosRead();
    if (!f.report.firstReadingOwed() || f.tpms.coding())
        return;
    f.timerGrabValues->stop();
    using Gap = DiagnosisReport::ReadingGap;
    // It fell due and waited for a module that did not answer.
    if (m_firstReadingWaits) {
        m_firstReadingWaits = false;
        f.report.addFirstReading(Gap::ModuleSilent);
        return;
    }
    if (end == SessionEnd::ModuleLost) {
        f.report.addFirstReading(Gap::ModuleLost);
        return;
    }
    if (end == SessionEnd::VehicleLost) {
        f.report.addFirstReading(Gap::VehicleLost);
        return;
    }
    // Left by the mechanic: what the module has, while it answers.
    const kvomThread* module = f.thread();
    const bool linked = module && module->blSystemLoaded.load() && module->isRunning()
                        && module->iErrorCode.load() >= 0
                        && module->statoComunicationCentralina() == TKvomStatus::LINKED;
    if (!linked) {
        f.report.addFirstReading(module && module->iErrorCode.load() >= 0 ? Gap::VehicleLost : Gap::ModuleLost);
        return;
    }
    takeModuleReading();
    f.report.addFirstReading(moduleSilent() ? Gap::ModuleSilent : Gap::None);
}

void DiagnosisSilence::linkEnded()
{
    if (m_firstReadingWaits) {
        m_firstReadingWaits = false;
        f.report.addFirstReading(DiagnosisReport::ReadingGap::ModuleSilent);
    }
    m_shown = false;
    m_answeringSince = -1;
    // What a new link reads is current; an erase of the old one is over.
    m_errorReadingsAtErase = -1;
    m_eraseUnconfirmed = false;
    m_errorsToErase.clear();
}

void DiagnosisSilence::eraseEnded(bool confirmed, const QSet<int>& present)
{
    const kvomThread* module = f.thread();
    m_errorReadingsAtErase = module ? module->iErrorReadings.load() : -1;
    m_eraseUnconfirmed = !confirmed && module && !present.isEmpty();
    m_errorsToErase = m_eraseUnconfirmed ? present : QSet<int>();
    // The page drops the errors read before the end at once, not with the
    // next tick.
    if (!m_shown)
        f.gestioneCodificaErrori();
}

bool DiagnosisSilence::errorsCurrent() const
{
    if (m_errorReadingsAtErase < 0)
        return true;
    const kvomThread* module = f.thread();
    return !module || module->iErrorReadings.load() != m_errorReadingsAtErase;
}

bool DiagnosisSilence::takeErasedAfterAll(const TerroriA* errors, int count)
{
    if (!m_eraseUnconfirmed || !errorsCurrent())
        return false;
    m_eraseUnconfirmed = false;
    for (int i = 0; i < count; ++i)
        if (errors[i].code >= 0 && m_errorsToErase.contains(errors[i].code))
            return false;
    return true;
}
