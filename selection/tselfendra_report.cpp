// The report of a finished service-function run and the lubrication-service
// certificate: the inputs the user types, the filing of the document under
// its kind, and the report view that shows it.

#include "selection/tselfendra.h"

#include "core/globals.h"
#include "core/runstate.h"
#include "core/ttranslator.h"
#include "selection/tfunctionthread.h"
#include "services/functionreport.h"
#include "services/last50index.h"
#include "services/pokayoke_types.h"
#include "services/reportview.h"
#include "services/savefailure.h"
#include "shell/commonarea.h"
#include "widgets/messageboxes.h"
#include "widgets/tfontcollector.h"
#include "widgets/tinputdata.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"
#include "widgets/ttextedit.h"

#include <QApplication>
#include <QFont>
#include <QPointer>

#include <memory>
#include <optional>
#include <utility>

namespace {

const char kReportCloseRequest[] = "requestActionEventToMainFormTimed(onSelFendraForm_requestToClose,false);";

// The prompts are frameless windows, as every dialog of the tester.
const Qt::WindowFlags kPromptFlags = Qt::CustomizeWindowHint | Qt::FramelessWindowHint;

QString trReport(const char* italian)
{
    return TTranslator::getInstance()->getTranslation(QString::fromUtf8(italian));
}

} // namespace

// The plan of the run that just ended; an empty one when no thread is left.
const TScanPlantList& TSelFendraForm::reportPlan() const
{
    static const TScanPlantList empty;
    const TScanPlantList* plan = pFunctionThread ? pFunctionThread->getScanPlantList() : nullptr;
    return plan ? *plan : empty;
}

TReportData TSelFendraForm::reportData() const
{
    const TCarDatabase& car = CommonArea->carDatabase;
    TReportData data;
    data.iFunction = iFunctionSel;
    data.strTitle = strMacroFunctionSel;
    data.strOwner = strOwner;
    data.blCarSelected = car.iCarSelected == 1;
    data.strMarca = car.strMarca;
    data.strModello = car.strModello;
    data.strVersione = car.strVersione;
    data.iCarburante = car.iCarburante;
    data.strFuel = descrizioneCarburante(car.iCarburante);
    data.workshop = TWorkshopLines::read(TFunctionReport::kWorkshopFile);
    data.when = TReportClock::now();
    if (threadStatusIn({TFunctionThread::stStopped}))
        data.stoppedAt = m_stopAskedAt.isValid() ? m_stopAskedAt : data.when;
    data.strDateFormat = strDateFormat;
    data.strFont = fc ? fc->translateFontFamily(QStringLiteral("Arial")) : QStringLiteral("Arial");
    return data;
}

void TSelFendraForm::showReportError(const char* text)
{
    if (messagebox::warn(this, 450, trReport(text)))
        executeAction(QString::fromLatin1(kReportCloseRequest));
}

bool TSelFendraForm::fileAndShowReport(TLast50Index::Kind kind, const TReportData& data, const QString& document)
{
    // The boxes below may outlive the form (see SaveReport): once it is
    // gone nothing of it is touched, and false is answered.
    const QPointer<TSelFendraForm> self = this;
    iPrintReportKind = int(kind);
    bool written = false;
    bool listed = false;
    const QString path = TFunctionReport::file(kind, data, document, &written, QString(), &listed);
    if (!written) {
        // The results of the run are all that is left of it: they stay on
        // screen, and the report is kept to be filed again by F1 once the
        // cause is mended. The box names the file the report would have
        // been.
        m_unsavedReport = {true, kind, data, document};
        const QString intended = TFunctionReport::freePath(
            TLast50Index::reportFolder(kind), TFunctionReport::fileName(data.strMarca, data.strModello, data.when));
        if (savefailure::tell(this, trReport("REPORT:WRITE ERROR"), intended, QStringLiteral("reportNotSaved"), 450))
            setRunEndHint(trReport("Report non salvato: premere F1 per riprovare"));
        return false;
    }
    m_unsavedReport = UnsavedReport();
    setRunEndHint(trReport("Premere F1 per visualizzare il report"));
    if (!listed) {
        // The report is shown and kept; only the history lacks it.
        if (!savefailure::tell(this, savefailure::notListedText(kind), TLast50Index::fileName(kind),
                               QStringLiteral("reportNotListed"), 450))
            return false;
    }
    txtedRE_AreaReport->clear();
    if (!txtedRE_AreaReport->setSource(path, QString())) {
        showReportError("REPORT:READ ERROR");
        return false;
    }
    // Text size 8 points: the report's relative sizes scale from it.
    QFont font = txtedRE_AreaReport->font();
    font.setPointSize(8);
    txtedRE_AreaReport->setFont(font);
    fitReportToNarrowView(txtedRE_AreaReport->document());
    return true;
}

bool TSelFendraForm::reportUnsaved() const
{
    return m_unsavedReport.pending;
}

bool TSelFendraForm::fileUnsavedReport()
{
    // The results of the run are all that is left of it: Return files the
    // report again (a failure says so in its own box), only a leave the
    // mechanic confirms gives it up; kept, they call the end off. A form
    // destroyed meanwhile keeps nothing back.
    const QPointer<TSelFendraForm> self = this;
    while (reportUnsaved()) {
        std::unique_ptr<TMessageBox> ask = messagebox::make(
            this, 450, 1, trReport("Attenzione"),
            trReport("Il report non è stato salvato.") + QLatin1Char('\n')
                + trReport("Il report resta in memoria: Invio per riprovare, Esc per uscire senza salvarlo."));
        ask->setObjectName(QStringLiteral("reportNotSaved"));
        ask->init(true, true, false, true);
        const std::optional<int> answer = messagebox::ask(std::move(ask));
        if (!answer)
            return true;
        if (*answer == 1) {
            saveReportAgain();
            if (!self)
                return true;
            continue;
        }
        if (giveUpUnsavedReport() || !self)
            break;
        // Kept: the results and their report stay, and the end is called off.
        return false;
    }
    return true;
}

bool TSelFendraForm::saveReportAgain()
{
    if (!m_unsavedReport.pending)
        return false;
    // A copy: filing it replaces what is kept.
    const UnsavedReport report = m_unsavedReport;
    return fileAndShowReport(report.kind, report.data, report.document);
}

bool TSelFendraForm::giveUpUnsavedReport()
{
    std::unique_ptr<TMessageBox> box =
        messagebox::make(this, 450, 1, trReport("Attenzione"), trReport("Uscire senza salvare il report?"));
    box->setObjectName(QStringLiteral("reportLeaveUnsaved"));
    // Giving up the run's only record takes Return alone: Right, which
    // stands for Return on the other boxes, is pressed on the way to the
    // box's cross, which sits on the right.
    box->init(true, true, false, true);
    // A form gone meanwhile is not left again by the caller.
    return messagebox::ask(std::move(box)) == 1;
}

// The prompts are the form's children: a form destroyed while one waits
// (Inizio, the switch-off, a language change rebuilding it, the end of the
// program) takes it along. Nothing of the form is touched then and nothing
// is filed; the caller sees the form gone by its own pointer.
void TSelFendraForm::SaveReport()
{
    lblSelectionInfo2->show();

    QString plate;
    {
        const std::optional<QString> given = messagebox::ask(
            std::make_unique<TInputData>(this, "inputData", kPromptFlags, QStringLiteral("Targa Veicolo"), false),
            [](TInputData& box, int) { return box.getString(); });
        if (!given)
            return;
        plate = *given;
    }
    if (plate.isEmpty())
        plate = TFunctionReport::kBlankLine;

    int mileage = -1;
    if (iFunctionSel == 10 || iFunctionSel == 11) {
        const std::optional<int> typed = messagebox::ask(std::make_unique<TInputData>(
            this, "inputData", kPromptFlags, trReport("Inserire il chilometraggio del veicolo"), false));
        if (!typed)
            return;
        mileage = *typed;
    }

    // Shown while the report is made; it has no buttons. Its boxes may
    // outlive the form, and the wait box with it.
    const QPointer<TMessageBox> wait = new TMessageBox(this, strImagesPath, 750, 450, scalefactory, 4, 0, false);
    const auto dropWait = qScopeGuard([&wait] { delete wait.data(); });
    wait->setCaption(trReport("Attendere prego"));
    wait->setText(trReport("Caricamento dati\nin corso..."), false);
    wait->moveCenterParentWidget(false);
    wait->show();
    // Painted once before the report is built and filed.
    wait->repaint();

    TReportData data = reportData();
    data.strPlate = plate;
    data.iMileage = mileage;
    const TFunctionReport report(reportPlan());
    if (fileAndShowReport(TLast50Index::kindOfFunction(iFunctionSel), data, report.buildReport(data)) && wait)
        wait->hide();
}

void TSelFendraForm::AttestatoConformita()
{
    lblSelectionInfo2->show();

    // One prompt's text, or nothing when the form went while it waited.
    const auto typed = [this](const char* name, const QString& message) -> std::optional<QString> {
        return messagebox::ask(std::make_unique<TInputData>(this, name, kPromptFlags, message, false),
                               [](TInputData& box, int) { return box.getString(); });
    };

    const std::optional<QString> plate = typed("inputTarga", trReport("Targa Veicolo"));
    if (!plate)
        return;
    // The translation key is the catalogues' text, typing included.
    const std::optional<QString> mileage = typed("inputkm", trReport("Inserire il chilimetraggio del veicolo"));
    if (!mileage)
        return;

    QString oil;
    {
        // Without a list file the box is empty and the certificate shows "-".
        const QStringList names = TFunctionReport::oilNames();
        auto oils = std::make_unique<TSelectBox>(this, strImagesPath, scalefactory, trReport("Tipo di olio"), 1);
        for (const QString& name : names)
            oils->InserItem(name);
        oils->setMultiSelectable(false);
        oils->moveCenterParentWidget(false);
        const std::optional<int> row = messagebox::ask(std::move(oils));
        if (!row)
            return;
        if (*row >= 0)
            oil = names.value(*row);
    }

    const std::optional<QString> quantity = typed("inputQtOlio", trReport("Quantità olio"));
    if (!quantity)
        return;
    // The form is painted again under the closed prompts before the
    // certificate is built and filed.
    repaint();

    TReportData data = reportData();
    data.strPlate = *plate;
    data.strMileage = *mileage;
    data.strOilType = oil;
    data.strOilQuantity = *quantity;
    const TFunctionReport report(reportPlan());
    fileAndShowReport(TLast50Index::Service, data, report.buildCertificate(data));
}
