// The diagnosis form while the module does not answer: the parameter page
// and the simple page without values, the errors page without errors (and
// no erase offered), the infos page without values, the note on each page,
// and the first reading held back until the values are current again.

#include "diagnosis/tdiagnosissilence.h"

#include "diagnosis/tdiagnosiform.h"

#include "core/tclock.h"
#include "core/ttranslator.h"
#include "diagnosis/timagelabels.h"
#include "link/leggikvom1.h"
#include "widgets/tparameterlist.h"

#include <QLabel>

namespace {

const QString kSilentPage =
    QStringLiteral("Il modulo autodiagnosi non risponde:\ni valori non sono aggiornati.");

} // namespace

DiagnosisSilence::DiagnosisSilence(TDiagnosiForm& form)
    : f(form)
{
}

bool DiagnosisSilence::moduleSilent() const
{
    const kvomThread* module = f.thread();
    return module && module->answerOverdue(kRefreshes * f.refreshPeriod);
}

bool DiagnosisSilence::look()
{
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
        return;
    }
    // What the module said last is gone from the pages: it may have changed.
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
    const QString note = TTranslator::getInstance()->getTranslation(kSilentPage);
    for (QLabel* label : {pages.lblPS_DescrizioneEstesa, pages.lblER_DescrizioneEstesa, pages.lblIN_DescrizioneEstesa})
        if (label)
            label->setText(note);
}


void DiagnosisSilence::valuesShown()
{
    if (!m_firstReadingWaits || m_shown)
        return;
    if (m_answeringSince >= 0 && TClock::current()->now() - m_answeringSince < kRefreshes * f.refreshPeriod)
        return;
    m_firstReadingWaits = false;
    f.report.addFirstReading();
}

void DiagnosisSilence::firstReadingDue()
{
    if (!moduleSilent()) {
        f.report.addFirstReading();
        return;
    }
    // Values from before the silence are no reading of the control unit.
    m_firstReadingWaits = true;
}

void DiagnosisSilence::linkEnded()
{
    if (m_firstReadingWaits) {
        m_firstReadingWaits = false;
        f.report.addFirstReading(false);
    }
    m_shown = false;
    m_answeringSince = -1;
}
