// The diagnosis form while the module does not answer: the parameter page
// and the simple page without values, the note on the page, and the first
// reading held back until the values are current again.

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
    if (!silent) {
        m_answeringSince = TClock::current()->now();
        // The row's own description comes back; the values follow with this
        // tick.
        TParameterList* list = f.pages.prlistPS_AreaText;
        if (list && f.pages.lblPS_DescrizioneEstesa)
            f.pages.lblPS_DescrizioneEstesa->setText(list->Selected() >= 0 ? list->GetLongDescription(list->Selected())
                                                                           : QString());
        return;
    }
    // What the module said last is gone from the pages: it may have changed.
    f.clearPages();
    if (f.pages.frmSimplePageFrame)
        for (TImageLabels::TLabelItem* label : f.pages.frmSimplePageFrame->labelItems())
            label->clear();
    if (f.pages.lblPS_DescrizioneEstesa)
        f.pages.lblPS_DescrizioneEstesa->setText(TTranslator::getInstance()->getTranslation(kSilentPage));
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
