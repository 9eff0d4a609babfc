// The live lists of the diagnosis form: the text catalogues of the
// language, the text view of parameters and states, the error list with its
// report rows, the info list, the user's choice of what the text view shows
// and the switch between text view and simple page.
//
// The module thread gives numbers only; every text comes from a catalogue
// and every value is formatted here.

#include "diagnosis/tdiagnosiform.h"

#include "core/globals.h"
#include "core/tclock.h"
#include "core/tparsestrings.h"
#include "core/ttavixlogger.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "diagnosis/timagelabels.h"
#include "diagnosis/tmodulesession.h"
#include "dialogs/tsnapform.h"
#include "link/kvomcodes.h"
#include "link/leggikvom1.h"
#include "selection/functionreport.h"
#include "selection/errorcatalogues.h"
#include "shell/commonarea.h"
#include "widgets/tfontcollector.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"
#include "widgets/tselectbox.h"

#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QTime>

#include <algorithm>

namespace {

QString diagListTr(const QString& text)
{
    return TTranslator::getInstance()->getTranslation(text);
}

// The text view has 17 rows, the error list 7.
constexpr int kTextRows = 17;
constexpr int kErrorRows = 7;

const QString kNotValid = QStringLiteral("--------");

template <typename Catalogue>
QString diagShortText(Catalogue* catalogue, qint64 code)
{
    return catalogue ? catalogue->getShortDescription(code) : QString();
}

template <typename Catalogue>
QString diagLongText(Catalogue* catalogue, qint64 code)
{
    return catalogue ? catalogue->getLongDescription(code) : QString();
}

QString diagInfoText(const TinfoA& info)
{
    return QString::fromLatin1(info.text, int(qstrnlen(info.text, sizeof info.text)));
}

} // namespace

// ---- Value texts --------------------------------------------------------------

QString TDiagnosiForm::textValueText(const TparametriA& parameter)
{
    const float f = parameter.value;
    const bool sentinel =
        f == TKvomValues::NOT_AVAILABLE || f == TKvomValues::MARKER_FD || f == TKvomValues::MARKER_FE;
    QString text = QStringLiteral(" ");
    if (f > -1000000.0f && parameter.code > 0 && parameter.enabled && !sentinel)
        text += QString::number(double(f), 'f', parameter.decimals);
    else if (!parameter.enabled || f == TKvomValues::NOT_AVAILABLE)
        text += kNotValid;
    else if (f == TKvomValues::MARKER_FD)
        text += QStringLiteral(">><<");
    else if (f == TKvomValues::MARKER_FE)
        text += QStringLiteral("0");
    return text;
}

QString TDiagnosiForm::stateValueText(const TstatiA& state, TParseStrings* stateValues)
{
    QString text = QStringLiteral(" ");
    if (state.code >= 1)
        text += state.enabled ? diagShortText(stateValues, state.value) : kNotValid;
    return text;
}

QString TDiagnosiForm::fitToWidth(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    int n = int(text.size());
    while (n > 0 && metrics.horizontalAdvance(text.left(n)) > width)
        --n;
    // Three characters more go for the dots; never below nothing.
    return text.left(std::max(0, n - 3)) + QStringLiteral("...");
}

int TDiagnosiForm::expectedFirstInfo(int system)
{
    struct Entry
    {
        int system;
        int code;
    };
    static const Entry table[] = {{146, 36}, {147, 36}, {159, 36}, {160, 36}, {223, 36}, {150, 40},
                                  {151, 46}, {194, 46}, {220, 46}, {221, 46}, {171, 96}, {197, 100},
                                  {212, 100}, {199, 126}};
    for (const Entry& e : table)
        if (e.system == system)
            return e.code;
    return 0;
}

// ---- Catalogues ----------------------------------------------------------------

void TDiagnosiForm::freeCatalogues()
{
    delete filePossibiliStati;
    delete fileUnitaMisura;
    delete fileStati;
    delete fileParametri;
    delete fileAttivazioni;
    delete fileInfo;
    if (fileErroriMake != fileErroriSae)
        delete fileErroriMake;
    delete fileErroriSae;
    delete fileEcu;
    filePossibiliStati = nullptr;
    fileUnitaMisura = nullptr;
    fileStati = nullptr;
    fileParametri = nullptr;
    fileAttivazioni = nullptr;
    fileInfo = nullptr;
    fileErroriMake = nullptr;
    fileErroriSae = nullptr;
    fileEcu = nullptr;
}

void TDiagnosiForm::languageChange()
{
    QGenericForm::languageChange();
    const bool session = runMode != -1;
    TMessageBox* wait = nullptr;
    if (session) {
        wait = makeBox(-1, QStringLiteral("Attendere prego"), QStringLiteral("Caricamento dati\nin corso..."));
        wait->init(true, true, true, true);
        wait->show();
    }

    freeCatalogues();
    const QString folder = textDir();
    const TCarDatabase car = CommonArea ? CommonArea->carDatabase : TCarDatabase();
    const int system = car.strNumeroSistema.trimmed().toInt();
    const TErrorCatalogues errors = loadErrorCatalogues(
        folder, car.strErrlist.trimmed().toInt(), strSubDirFiles + QStringLiteral("plugins/text/sys_sae.ini"),
        [system](int type) {
            if (CommonArea)
                CommonArea->errorSettingCode.getSettingCodeError(
                    type, system, strSubDirFiles + QStringLiteral("plugins/text/sys_sae.ini"));
        });
    fileErroriSae = errors.sae;
    fileErroriMake = errors.maker;
    modulesession::takeCatalogues(*this, modulesession::loadCatalogues(folder));

    if (!session)
        return;
    strKeyOnHint = blStartNoteSystem ? startNoteText()
                                     : diagListTr(QStringLiteral("Assicurarsi di avere il quadro acceso"));
    if (runMode == 0) {
        lblDescrizioneCentralina->setText(descrizioneImpianto(car.iPlantCode) + QStringLiteral(" - ")
                                          + car.strEcuTitle1 + QLatin1Char(' ') + car.strEcuTitle2
                                          + QLatin1Char(' ') + car.strEcuText147);
    } else {
        lblDescrizioneCentralina->setText(diagListTr(QStringLiteral("SISTEMA EOBD")) + QStringLiteral(" -  "));
    }
    kvomThread* module = thread();
    if (module && module->blSystemLoaded.load()) {
        setupActivationArea();
        for (int r = 0; r < numRowsParametri && r < kTextRows; ++r) {
            const TparametriA& p = parametri[rowsParametri[r].index];
            prlistPS_AreaText->UpdateDescription(r, diagShortText(fileParametri, p.code),
                                                 diagLongText(fileParametri, p.code));
            prlistPS_AreaText->UpdateUnit(r, diagShortText(fileUnitaMisura, p.unit));
        }
        for (int r = 0; r < numRowsStati && numRowsParametri + r < kTextRows; ++r) {
            const TstatiA& st = stati[rowsStati[r].index];
            prlistPS_AreaText->UpdateDescription(numRowsParametri + r, diagShortText(fileStati, st.code),
                                                 diagLongText(fileStati, st.code));
            prlistPS_AreaText->UpdateUnit(numRowsParametri + r, QString());
        }
        prlistPS_AreaText_itemSelected(prlistPS_AreaText->Selected());
        prlistER_AreaErrori_itemSelected(prlistER_AreaErrori->Selected());
        prlistAI_AreaAttivazioniImpostazioni_itemSelected(prlistAT_AreaAttivazioni->Selected());
        prlistPS_AreaText->updateBufferData(false);
    }
    if (fc) {
        const QString before = fc->previousFontFamilyTranslation(QStringLiteral("Arial"));
        const QString now = fc->translateFontFamily(QStringLiteral("Arial"));
        if (!before.isEmpty() && before != now)
            for (TList::Item* item = reportRows.head.get(); item; item = item->next.get()) {
                item->text.replace(before, now);
                item->text2.replace(before, now);
                item->text3.replace(before, now);
            }
    }
    raise(QStringLiteral("onLanguageChanged"));
    delete wait;
}

// ---- Text view -------------------------------------------------------------------

void TDiagnosiForm::setupTextArea()
{
    const int P = std::min(numParametri, kMaxParameters);
    const int S = std::min(numStati, kMaxStates);
    int shownP = numRowsParametri;
    int shownS = numRowsStati;
    if (listSnapGroups.count > 0) {
        shownP = std::min(10, P);
        shownS = std::min(7, S);
        if (shownP + shownS <= 16 && P > 10)
            shownP = 17 - shownS;
        if (shownP + shownS <= 16 && P <= 10 && shownP <= 9 && S > 7 && shownS - shownP + 10 <= 17)
            shownS = shownS - shownP + 10;
    } else {
        shownP = std::min(shownP, P);
        shownS = std::min(shownS, S);
        if (shownP + shownS <= 5) {
            if (shownS <= 1 && P > 4) {
                if (shownP - shownS + 2 <= 6)
                    shownP = shownP - shownS + 2;
            } else if (shownP <= 3 && S > 2) {
                if (shownS - shownP + 4 <= 6)
                    shownS = shownS - shownP + 4;
            }
        }
    }
    shownP = std::clamp(shownP, 0, P);
    shownS = std::clamp(shownS, 0, S);
    numRowsParametri = shownP;
    numRowsStati = shownS;

    int row = 0;
    for (int i = 0; i < P; ++i) {
        rowsParametri[i] = {i, i < shownP};
        TparametriA& p = parametri[i];
        p.enabled = i < shownP ? 1 : 0;
        if (i < shownP && row < kTextRows) {
            prlistPS_AreaText->UpdateDescription(row, diagShortText(fileParametri, p.code),
                                                 diagLongText(fileParametri, p.code));
            prlistPS_AreaText->UpdateUnit(row, p.code > 0 ? diagShortText(fileUnitaMisura, p.unit) : QString());
            ++row;
        }
    }
    // With reference values only the parameters that have one are polled;
    // the others keep their rows.
    if (vqRefLoaded != 0)
        for (int i = 0; i < P; ++i)
            if (!isVQParameter(parametri[i].code))
                parametri[i].enabled = 0;
    for (int i = 0; i < S; ++i) {
        rowsStati[i] = {i, i < shownS};
        TstatiA& st = stati[i];
        st.enabled = i < shownS ? 1 : 0;
        if (i < shownS && row < kTextRows) {
            prlistPS_AreaText->UpdateDescription(row, diagShortText(fileStati, st.code),
                                                 diagLongText(fileStati, st.code));
            prlistPS_AreaText->UpdateUnit(row, QString());
            ++row;
        }
    }
    prlistPS_AreaText->updateBufferData(false);
    prlistPS_AreaText->setSelected(0);
}

void TDiagnosiForm::refreshTextView()
{
    kvomThread* module = thread();
    if (!module)
        return;
    module->elencoParametri(parametri.data(), numParametri);
    module->elencoStati(stati.data(), numStati);
    int row = 0;
    for (int r = 0; r < numRowsParametri && row < kTextRows; ++r) {
        if (!rowsParametri[r].shown)
            continue;
        const TparametriA& p = parametri[rowsParametri[r].index];
        prlistPS_AreaText->UpdateValue(row, textValueText(p));
        if (p.code > 0 && vqRefLoaded >= 2) {
            const QString reference = readVQParameterValue(vqRefLoaded, p.code);
            prlistPS_AreaText->UpdateUnit(row, reference);
            if (row == prlistPS_AreaText->Selected())
                lblPS_DescrizioneEstesa->setText(diagLongText(fileParametri, p.code).simplified() + QLatin1Char('(')
                                                 + reference.simplified() + QLatin1Char(')'));
        } else if (p.code > 0) {
            prlistPS_AreaText->UpdateUnit(row, diagShortText(fileUnitaMisura, p.unit));
        }
        prlistPS_AreaText->UpdateDescription(row, diagShortText(fileParametri, p.code),
                                             diagLongText(fileParametri, p.code));
        ++row;
    }
    for (int r = 0; r < numRowsStati && row < kTextRows; ++r) {
        if (!rowsStati[r].shown)
            continue;
        const TstatiA& st = stati[rowsStati[r].index];
        prlistPS_AreaText->UpdateValue(row, stateValueText(st, filePossibiliStati));
        prlistPS_AreaText->UpdateDescription(row, diagShortText(fileStati, st.code), diagLongText(fileStati, st.code));
        prlistPS_AreaText->UpdateUnit(row, QString());
        ++row;
    }
    for (; row < kTextRows; ++row) {
        prlistPS_AreaText->UpdateDescription(row, QString(), QString());
        prlistPS_AreaText->UpdateValue(row, QString());
        prlistPS_AreaText->UpdateUnit(row, QString());
    }
    if (vqRefLoaded < 2)
        prlistPS_AreaText_itemSelected(prlistPS_AreaText->Selected());
    prlistPS_AreaText->updateBufferData(false);
}

// ---- Errors -------------------------------------------------------------------------

void TDiagnosiForm::gestioneCodificaErrori()
{
    blErrorsPresent = false;
    const int recordedBefore = listErroriReport.count;
    bool newError = false;
    int row = 0;
    const QFontMetrics metrics(prlistER_AreaErrori->listFont());
    for (int i = 0; i < numErrori && i < kMaxErrors && row < kErrorRows; ++i) {
        const TerroriA& error = errori[i];
        if (error.code < 0)
            continue;
        const bool recorded = m_seenErrorCodes.contains(error.code);
        QString description, description2, codeText, kindText, shortCode, fullCode;
        if (CommonArea)
            CommonArea->errorSettingCode.getCodeError(error, fileErroriSae, fileErroriMake, description,
                                                      description2, codeText, kindText, shortCode, fullCode);
        if (error.codeLength == 0 && blEobd && !blEobdCodeWarned
            && (codeText.startsWith(QLatin1String("P1")) || codeText.startsWith(QLatin1String("U1")))) {
            blEobdCodeWarned = true;
            TMessageBox box(this, strImagesPath, 750, 450, scalefactory, 0, 0, true);
            box.setCaption(diagListTr(QStringLiteral("Attenzione")));
            box.setText(diagListTr(QStringLiteral(
                            "Attenzione: Pur non essendo normati nel protocollo EOBD, i codici errori P1XXX, U1XXX, "
                            "sono comunque fornite descrizioni indicative del possibile difetto, per cui si consiglia "
                            "di verificare il componente prima della sostituzione.")),
                        false);
            box.moveCenterParentWidget(false);
            box.init(true, true, true, true);
            box.exec();
        }
        prlistER_AreaErrori->UpdateDescription(row, codeText, description);
        if (description.isEmpty() && CommonArea && CommonArea->pLogger)
            CommonArea->pLogger->addUnknownErrorCode(codeText);
        description = fitToWidth(description, metrics, prlistER_AreaErrori->getLabelValueWidth(row));
        prlistER_AreaErrori->UpdateValue(row, description);
        if (!recorded && kindText != QLatin1String("FREEZE")) {
            newError = true;
            // Past the list's limit the code is remembered all the same, so
            // its report rows are written once.
            m_seenErrorCodes.insert(error.code);
            listErroriReport.addItem(QString::number(error.code), false);
            if (blFirstReadingDone)
                addErrorRows(shortCode, description, codeText, kindText);
        }
        prlistER_AreaErrori->UpdateUnit(row, kindText);
        if (prlistER_AreaErrori->Selected() != -1)
            prlistER_AreaErrori_itemSelected(prlistER_AreaErrori->Selected());
        blErrorsPresent = true;
        ++row;
    }
    const bool anyRow = row > 0;
    for (; row < kErrorRows; ++row) {
        prlistER_AreaErrori->UpdateDescription(row, QString(), QString());
        prlistER_AreaErrori->UpdateValue(row, QString());
        prlistER_AreaErrori->UpdateUnit(row, QString());
    }
    if (!anyRow)
        prlistER_AreaErrori->UpdateDescription(0, diagListTr(QStringLiteral("ERRORI NON PRESENTI")), QString());
    else if (newError && recordedBefore == 0)
        prlistER_AreaErrori->setSelected(0);
    prlistER_AreaErrori->updateBufferData(false);
}

void TDiagnosiForm::addErrorRows(const QString& shortCode, const QString& description, const QString& codeText,
                                 const QString& kindText)
{
    const QString face = fontFamily();
    const QString time = TReportClock::now().time().toString(QStringLiteral("hh:mm"));
    reportRows.addItem(QStringLiteral("<br>"), false);
    reportRows.addItem(QStringLiteral("<font size=\"5\" face=\"") + face + QStringLiteral("\"><b>#*/?11") + time
                           + QStringLiteral("</b></font>"),
                       false);
    reportRows.addItem(QStringLiteral("<br>"), false);
    reportRows.addItem(QStringLiteral("<table style=\"text-align: left; width: 70%;\" border=\"0\" cellspacing=\"1\" "
                                      "cellpadding=\"1\"><tbody>"),
                       false);
    reportRows.addItem(QStringLiteral("<tr><td style=\"width: 20%;\"><font size=\"5\" face=\"") + face
                           + QStringLiteral("\"><b>") + shortCode + QStringLiteral("</b></font></td>"),
                       false);
    reportRows.addItem(QStringLiteral("<td style=\"vertical-align: top; width: 60%;\"><font size=\"5\" face=\"")
                           + face + QStringLiteral("\"><b>") + description + QStringLiteral("   ") + codeText
                           + QStringLiteral("</b></font></td>"),
                       false);
    reportRows.addItem(QStringLiteral("<td style=\"vertical-align: top; width: 20%;\"><font size=\"5\" face=\"")
                           + face + QStringLiteral("\"><b>") + kindText + QStringLiteral("</b></font></td></tr>"),
                       false);
    reportRows.addItem(QStringLiteral("</tbody></table>"), false);
}

void TDiagnosiForm::prlistER_AreaErrori_itemSelected(int row)
{
    if (currentPage != 2 || row < 0 || !lblER_DescrizioneEstesa)
        return;
    if (vqCustomer) {
        lblER_DescrizioneEstesa->setText(prlistER_AreaErrori->GetLongDescription(row) + QStringLiteral(" (")
                                         + prlistER_AreaErrori->GetDescription(row) + QLatin1Char(')'));
        if (vqFaultLoaded == 1 && lstbxTextErrSelection)
            lstbxTextErrSelection->setVisible(
                vqErrorCodes.contains(prlistER_AreaErrori->GetDescription(row).toLower()));
    } else {
        lblER_DescrizioneEstesa->setText(prlistER_AreaErrori->GetLongDescription(row));
    }
}

// ---- Infos ----------------------------------------------------------------------------

void TDiagnosiForm::setupInfoArea()
{
    prlistIN_AreaInfo->Clear();
    for (int i = 0; i < numInfo && i < kMaxInfos; ++i) {
        info[i].enabled = systemNumber == 100 && i > 0 ? 0 : 1;
        prlistIN_AreaInfo->InsertSimpleItem(diagShortText(fileInfo, info[i].code), QString(),
                                            diagLongText(fileInfo, info[i].code), 1);
    }
    prlistIN_AreaInfo->update();
}

void TDiagnosiForm::refreshInfos()
{
    const int count = std::min(numInfo, kMaxInfos);
    if (!blInfoChecked) {
        bool complete = true;
        for (int i = 0; i < count; ++i)
            complete = complete && !diagInfoText(info[i]).trimmed().isEmpty();
        if (complete) {
            if (CommonArea && CommonArea->pLogger)
                for (int i = 0; i < count; ++i)
                    CommonArea->pLogger->addInfo(QString::number(info[i].code), diagInfoText(info[i]));
            blInfoChecked = true;
        }
    }
    const int expected = expectedFirstInfo(systemNumber);
    bool checking = false;
    int failedRow = -1;
    for (int i = 0; i < count; ++i) {
        if (!info[i].enabled)
            continue;
        const QString text = diagInfoText(info[i]);
        if (expected != 0) {
            if (info[i].code == expected)
                checking = true;
            if (checking && text.toLower().contains(QLatin1String("not ok")))
                failedRow = i;
        }
        prlistIN_AreaInfo->UpdateDescription(i, diagShortText(fileInfo, info[i].code).trimmed(),
                                             diagLongText(fileInfo, info[i].code).trimmed());
        prlistIN_AreaInfo->UpdateValue(i, text == QLatin1String("#")
                                              ? diagListTr(QStringLiteral("In lettura"))
                                              : QStringLiteral(" ") + text.trimmed());
    }
    prlistIN_AreaInfo->updateBufferData(false);
    if (failedRow >= 0 && !blWarningShown) {
        blWarningShown = true;
        TMessageBox box(this, strImagesPath, 750, 450, scalefactory, 0, 0, true);
        box.setCaption(diagListTr(QStringLiteral("Attenzione")));
        box.setText(diagListTr(QStringLiteral(
                        "Lo strumento ha riconosciuto una info diversa da quella aspettata.Questo indica che "
                        "potrebbe esserci un malfunzionamento nella diagnosi della veicolo e potrebbero verificarsi "
                        "delle anomalie")),
                    false);
        box.moveCenterParentWidget(false);
        box.init(true, true, true, true);
        box.exec();
    }
}

void TDiagnosiForm::reloadEcuInfos()
{
    for (int i = 0; i < numInfo && i < kMaxInfos; ++i)
        info[i].enabled = 1;
    if (kvomThread* module = thread())
        module->InfVis(info.data());
}

// ---- The user's choice and the view switch ---------------------------------------------

int TDiagnosiForm::showParametersStatesSelection()
{
    kvomThread* module = thread();
    if (!module || !module->blSystemLoaded.load())
        return 0;
    if (module->isRunning()) {
        timerUpdateDati->stop();
        // After a group change the choice waits for the module's new lists.
        const bool goOn = showSnapSelection([this] {
            timerUpdateDati->stop();
            selectParStatiText();
            if (!waitingForApply())
                timerUpdateDati->start(refreshPeriod);
        });
        if (!goOn && !waitingForApply())
            timerUpdateDati->start(refreshPeriod);
        return 1;
    }
    TMessageBox box(this, strImagesPath, 750, 450, scalefactory, 0, 0, true);
    box.setCaption(diagListTr(QStringLiteral("Attenzione")));
    box.setText(diagListTr(QStringLiteral("Comunicazione con l'impianto\nnon disponibile.\nPremere il pulsante\n"
                                          "On/Off per riattivare la\ncomunicazione.")),
                false);
    box.moveCenterParentWidget(false);
    box.init(true, true, true, true);
    box.exec();
    return 0;
}

void TDiagnosiForm::selectParStatiText()
{
    kvomThread* module = thread();
    if (!module)
        return;
    module->setAbleModifyList(false);
    TSelectBox box(this, strImagesPath, scalefactory, diagListTr(QStringLiteral("Selezione parametri/stati")), 1);
    box.moveCenterParentWidget(false);
    box.setMultiSelectable(true);
    box.setMaxSelectable(kTextRows);
    const int P = std::min(numParametri, kMaxParameters);
    const int S = std::min(numStati, kMaxStates);
    const int weight = CalculateScale(24, scalefactory);
    int row = 0;
    const auto add = [&](bool shownPass) {
        for (int i = 0; i < P; ++i)
            if (rowsParametri[i].shown == shownPass) {
                box.InsertTypedItem(diagShortText(fileParametri, parametri[rowsParametri[i].index].code),
                                    QStringLiteral("[P]"), 1, weight);
                if (shownPass)
                    box.lstbxItems->selectIt(row);
                ++row;
            }
        for (int i = 0; i < S; ++i)
            if (rowsStati[i].shown == shownPass) {
                box.InsertTypedItem(diagShortText(fileStati, stati[rowsStati[i].index].code), QStringLiteral("[S]"),
                                    2, weight);
                if (shownPass)
                    box.lstbxItems->selectIt(row);
                ++row;
            }
    };
    add(true);
    add(false);
    // Slot order of the items as listed: the k-th item of a type stands for
    // that type's k-th slot in the order added.
    std::vector<RowPair> parameterSlots;
    std::vector<RowPair> stateSlots;
    for (int i = 0; i < P; ++i)
        if (rowsParametri[i].shown)
            parameterSlots.push_back(rowsParametri[i]);
    for (int i = 0; i < P; ++i)
        if (!rowsParametri[i].shown)
            parameterSlots.push_back(rowsParametri[i]);
    for (int i = 0; i < S; ++i)
        if (rowsStati[i].shown)
            stateSlots.push_back(rowsStati[i]);
    for (int i = 0; i < S; ++i)
        if (!rowsStati[i].shown)
            stateSlots.push_back(rowsStati[i]);

    if (box.exec() != 0) {
        // Left without confirming: nothing changes, and the module may
        // change its lists again.
        module->setAbleModifyList(true);
        return;
    }
    std::vector<RowPair> chosenP, otherP, chosenS, otherS;
    int kP = 0;
    int kS = 0;
    for (int r = 0; r < box.count(); ++r) {
        const bool selected = box.lstbxItems->isSelected(r);
        if (box.getItemType(r) == QLatin1String("1") && kP < int(parameterSlots.size())) {
            (selected ? chosenP : otherP).push_back({parameterSlots[kP++].index, selected});
        } else if (kS < int(stateSlots.size())) {
            (selected ? chosenS : otherS).push_back({stateSlots[kS++].index, selected});
        }
    }
    int i = 0;
    for (const RowPair& pair : chosenP)
        rowsParametri[i++] = pair;
    for (const RowPair& pair : otherP)
        rowsParametri[i++] = pair;
    i = 0;
    for (const RowPair& pair : chosenS)
        rowsStati[i++] = pair;
    for (const RowPair& pair : otherS)
        rowsStati[i++] = pair;
    numRowsParametri = int(chosenP.size());
    numRowsStati = int(chosenS.size());
    for (int k = 0; k < P; ++k)
        parametri[rowsParametri[k].index].enabled = rowsParametri[k].shown ? 1 : 0;
    for (int k = 0; k < S; ++k)
        stati[rowsStati[k].index].enabled = rowsStati[k].shown ? 1 : 0;

    module->ParVis(parametri.data(), blTakeVisibility, true);
    module->StatiVis(stati.data(), blTakeVisibility, true);
    if (lstbxTextSelection)
        lstbxTextSelection->hide();
    raise(QStringLiteral("onSwitchingTextPageToNormal"));
    blParStatiChosen = true;
    waitForListsApplied([this](bool) {
        kvomThread* current = thread();
        if (current)
            current->setAbleModifyList(true);
        if (current && current->isRunning())
            timerUpdateDati->start(refreshPeriod);
    });
}

void TDiagnosiForm::switchTextSpView(int view)
{
    kvomThread* module = thread();
    if (!module || !module->blSystemLoaded.load())
        return;
    timerUpdateDati->stop();
    const bool running = module->isRunning();
    if (running && listSnapGroups.count > 0 && snapGroup != lastSnapGroup) {
        TSnapForm dialog(this, nullptr, textDir(), strImagesPath, scalefactory,
                         diagListTr(QStringLiteral("Selezione snap")));
        dialog.setParsers(fileParametri, fileStati, fileAttivazioni);
        dialog.setLastSnapSelected(view == 0 ? lastSnapGroup : snapGroup);
        dialog.setKvomComm(module);
        dialog.setSnapCode(listSnapGroups.head ? listSnapGroups.head->text2.toInt() : 0);
        dialog.moveCenterParentWidget(false);
        dialog.exec(1);
        module->takeListsChanged();
    }
    const bool simpleOwn = view == 1 && (numRowsParametriSp != 0 || numRowsStatiSp != 0);
    TparametriA* parameters = simpleOwn ? parametriSp.data() : parametri.data();
    TstatiA* states = simpleOwn ? statiSp.data() : stati.data();
    const RowPair* parameterRows = simpleOwn ? rowsParametriSp.data() : rowsParametri.data();
    const RowPair* stateRows = simpleOwn ? rowsStatiSp.data() : rowsStati.data();
    const int parameterCount = simpleOwn ? numRowsParametriSp : numRowsParametri;
    const int stateCount = simpleOwn ? numRowsStatiSp : numRowsStati;
    for (int i = 0; i < kMaxParameters; ++i)
        parameters[i].enabled = 0;
    for (int i = 0; i < kMaxStates; ++i)
        states[i].enabled = 0;
    for (int i = 0; i < parameterCount && i < kMaxParameters; ++i)
        if (parameterRows[i].shown)
            parameters[parameterRows[i].index].enabled = 1;
    for (int i = 0; i < stateCount && i < kMaxStates; ++i)
        if (stateRows[i].shown)
            states[stateRows[i].index].enabled = 1;
    module->ParVis(parameters, blTakeVisibility, true);
    module->StatiVis(states, blTakeVisibility, true);
    refreshPeriod = 200;

    const auto finish = [this, view] {
        if (view == 0) {
            prlistPS_AreaText_itemSelected(prlistPS_AreaText->Selected());
            useSpLists = 0;
        } else {
            useSpLists = 1;
        }
        kvomThread* current = thread();
        if (current && current->isRunning())
            timerUpdateDati->start(refreshPeriod);
    };
    if (running)
        waitForListsApplied([finish](bool) { finish(); });
    else
        finish();
}
