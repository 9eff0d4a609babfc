// The diagnosis report: the rows the form appends while a session runs (the
// infos, the values saved on request, the first reading after the start),
// the resolution of their placeholders into the texts of the language, the
// document with its head, the file in last50ad/ with its entry in
// last50diagnosi.dat, and leaving the form.
//
// Rows hold placeholders ("#*/" + a kind + an operand) rather than texts, so
// one session's report can be written in whichever language is current when
// the form is left. Every text that comes from outside (catalogues, the
// workshop and operator files, the vehicle record, what the module or the
// user typed) reaches the document escaped, never as markup.

#include "diagnosis/tdiagnosiform.h"

#include "core/globals.h"
#include "core/runstate.h"
#include "core/tinifiles.h"
#include "core/util.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "diagnosis/timagelabels.h"
#include "link/leggikvom1.h"
#include "services/functionreport.h"
#include "services/last50index.h"
#include "services/reportview.h"
#include "shell/commonarea.h"
#include "widgets/tinputdata.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"
#include "widgets/ttextedit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QLoggingCategory>

#include <cstring>

namespace {

Q_LOGGING_CATEGORY(lcDiagReport, "tester.diagnosis.report")

QString reportTr(const QString& text)
{
    return TTranslator::getInstance()->getTranslation(text);
}

// Text the module sends or the user types goes into the page as text: the
// three characters that would open markup are written as entities.
QString reportEscape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

// An operand of a placeholder: a decimal number, anything else 0.
qint64 reportOperand(const QString& text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 10);
    return ok ? n : 0;
}

// Catalogue texts are padded to their field width; the page needs none of it.
QString reportShortText(TParseStrings* catalogue, qint64 code)
{
    return catalogue ? catalogue->getShortDescription(code).trimmed() : QString();
}

const QString kReportOperatorFile = QStringLiteral("./operatore.ini");

// The prompts are frameless windows, as every dialog of the tester.
const Qt::WindowFlags kReportPromptFlags = Qt::CustomizeWindowHint | Qt::FramelessWindowHint;

} // namespace

// ---- Placeholders ------------------------------------------------------------------

QString DiagnosisReport::reportCaption(int number)
{
    // The source texts are the keys of the translation files, so they stay
    // exactly as they are (the blank at the end of 11 included).
    static const char* const captions[] = {
        "INIZIO ORA TEST:",
        "COMUNICAZIONE RIPRISTINATA ORE:",
        "ERRORI PRESENTI ALL'INIZIO DELLA COMUNICAZIONE",
        "Nessun errore presente",
        "PRIMA LETTURA PARAMETRI/STATI",
        "FREEZE PARAMETRI/STATI",
        "FREEZE FRAME RICHIESTO ORE:",
        "Freeze Frame non disponibile",
        "ERRORI CANCELLATI",
        "COMUNICAZIONE INTERROTTA DALL'UTENTE",
        "Errore verificatosi alle ore ",
        "COMUNICAZIONE CON IL MODULO AUTODIAGNOSI INTERROTTA",
        "COMUNICAZIONE CON L'IMPIANTO INTERROTTA",
        "Codice Errore",
        "INFORMAZIONI TECNICHE",
        "In lettura",
        "ID",
        "Targa Veicolo",
        "CODICI IDENTIFICATIVI SENSORI PRIMA DELLA SCRITTURA",
        "CODICI IDENTIFICATIVI SENSORI DOPO LA SCRITTURA",
        "ERRORI PRESENTI PRIMA DELLA CANCELLAZIONE",
        "ERRORI PRESENTI DOPO LA CANCELLAZIONE",
    };
    constexpr int count = int(sizeof(captions) / sizeof(captions[0]));
    if (number < 1 || number > count)
        return QString();
    return QString::fromUtf8(captions[number - 1]);
}

void TDiagnosiForm::elaborateHtmlTranslations(QString& text)
{
    const QString prefix = QStringLiteral("#*/");

    // Captions: a fixed length of six characters.
    {
        const QString marker = prefix + QLatin1Char('?');
        qsizetype from = 0;
        qsizetype at;
        while ((at = text.indexOf(marker, from)) >= 0) {
            bool ok = false;
            const int number = text.mid(at + marker.size(), 2).toInt(&ok, 10);
            QString replacement;
            const QString caption = ok ? DiagnosisReport::reportCaption(number) : QString();
            if (!caption.isEmpty() && !(number == 5 && iSimpleFunctionSel != 0))
                replacement = getAsciiUnicodedString(reportTr(caption));
            text.replace(at, std::min<qsizetype>(6, text.size() - at), replacement);
            // Behind the replacement, which holds no marker: an empty one
            // must not make the search skip what follows it.
            from = at + replacement.size();
        }
    }

    // Lookups: the operand runs up to the first "@".
    const auto lookupPass = [&](QChar kind, const std::function<QString(qint64, const QString&)>& resolve,
                                bool withFlag) {
        const QString marker = prefix + kind;
        qsizetype from = 0;
        qsizetype at;
        while ((at = text.indexOf(marker, from)) >= 0) {
            const qsizetype end = text.indexOf(QLatin1Char('@'), at);
            if (end < 0) {
                // No row writes it; it stays as written and the search moves on.
                from = at + marker.size();
                continue;
            }
            const QString operand = text.mid(at + marker.size(), end - at - marker.size());
            qsizetype length = end + 1 - at;
            QString flag;
            if (withFlag) {
                flag = text.mid(end + 1, 2);
                length += flag.size();
            }
            const QString replacement = getAsciiUnicodedString(resolve(reportOperand(operand), flag));
            text.replace(at, length, replacement);
            from = at + replacement.size();
        }
    };

    lookupPass(QLatin1Char('!'), [this](qint64 code, const QString& flag) {
        if (!CommonArea)
            return QString();
        TerroriA error;
        error.code = int(code);
        error.letterClass = static_cast<unsigned char>(code & 0xFF);
        error.codeLength = static_cast<unsigned char>(reportOperand(flag));
        error.status1 = 0;
        error.status2 = 0;
        QString description, description2, codeText, kindText, shortCode, fullCode;
        CommonArea->errorSettingCode.getCodeError(error, cat().fileErroriSae, cat().fileErroriMake, description,
                                                  description2, codeText, kindText, shortCode, fullCode);
        return description + shortCode;
    }, true);
    const auto catalogue = [](TParseStrings* file) {
        return [file](qint64 code, const QString&) { return reportShortText(file, code); };
    };
    lookupPass(QLatin1Char('^'), catalogue(cat().fileParametri), false);
    lookupPass(QLatin1Char(')'), catalogue(cat().fileUnitaMisura), false);
    lookupPass(QLatin1Char('('), catalogue(cat().fileStati), false);
    lookupPass(QLatin1Char('$'), catalogue(cat().filePossibiliStati), false);
    lookupPass(QLatin1Char('%'), [this](qint64 entry, const QString&) {
        if (entry < 0 || entry >= std::min(lists.numAttivazioni, kMaxActivations))
            return QString();
        return reportShortText(cat().fileAttivazioni, lists.attivazioni[entry].code);
    }, false);
    lookupPass(QChar(0x00A3), catalogue(cat().fileInfo), false);
}

// ---- Rows ------------------------------------------------------------------------------

QString DiagnosisReport::reportValueCell(const TparametriA& parameter, bool simplePage, bool savedRows)
{
    const float value = parameter.value;
    const bool mark = value == TKvomValues::MARKER_FD || value == TKvomValues::MARKER_FE
                      || value == TKvomValues::NOT_AVAILABLE;
    if (value > -1000000.0f && parameter.code > 0 && parameter.enabled != 0 && !mark)
        return QString::number(value, 'f', parameter.decimals);
    // A simple-page label without a text code shows no value at all; its
    // saved row does the same.
    if (savedRows && simplePage && parameter.code <= 0)
        return QStringLiteral("--------");
    if (value == TKvomValues::MARKER_FD)
        return QStringLiteral(">><<");
    if (value == TKvomValues::MARKER_FE && savedRows && !simplePage)
        return QStringLiteral("0");
    return QStringLiteral("--------");
}

QString TDiagnosiForm::errorReportRow(const TerroriA& error) const
{
    QString description, description2, codeText, kindText, shortCode, fullCode;
    if (CommonArea)
        CommonArea->errorSettingCode.getCodeError(error, cat().fileErroriSae, cat().fileErroriMake, description,
                                                  description2, codeText, kindText, shortCode, fullCode);
    const QString open = QStringLiteral("<br><font size=\"5\" face=\"") + fontFamily() + QStringLiteral("\">");
    const QString text = TInternationalizator::getAsciiUnicodedString(description);
    const QString three = QStringLiteral("   ");
    if (CommonArea && CommonArea->errorSettingCode.blThreeByte)
        return open + fullCode + three + text + three + kindText + QStringLiteral("</font>");
    return open + shortCode + three + text + three + fullCode + QStringLiteral("    ") + kindText
           + QStringLiteral("</font>");
}

void TDiagnosiForm::addValueRows(bool simplePage, bool savedRows)
{
    const QString face = fontFamily();
    const QString cell = QStringLiteral("<font size=\"5\" face=\"") + face + QStringLiteral("\">");
    const TparametriA* parameters = simplePage ? lists.parametriSp.data() : lists.parametri.data();
    const TstatiA* states = simplePage ? lists.statiSp.data() : lists.stati.data();
    const RowPair* parameterRows = simplePage ? lists.rowsParametriSp.data() : lists.rowsParametri.data();
    const RowPair* stateRows = simplePage ? lists.rowsStatiSp.data() : lists.rowsStati.data();
    const int parameterCount = std::min(simplePage ? lists.numRowsParametriSp : lists.numRowsParametri, kMaxParameters);
    const int stateCount = std::min(simplePage ? lists.numRowsStatiSp : lists.numRowsStati, kMaxStates);

    for (int r = 0; r < parameterCount; ++r) {
        const RowPair& row = parameterRows[r];
        if (!row.shown || row.index < 0 || row.index >= kMaxParameters)
            continue;
        const TparametriA& p = parameters[row.index];
        report.rows.addItem(QStringLiteral("<tr><td width=\"60%\">") + cell + QStringLiteral("#*/^")
                                + QString::number(p.code) + QStringLiteral("@</font></td>"),
                            false);
        report.rows.addItem(QStringLiteral("<td width=\"20%\">") + cell + DiagnosisReport::reportValueCell(p, simplePage, savedRows)
                                + QStringLiteral("</font></td>"),
                            false);
        report.rows.addItem(QStringLiteral("<td width=\"20%\">") + cell + QStringLiteral("#*/)")
                                + QString::number(p.unit) + QStringLiteral("@</font></td></tr>"),
                            false);
    }
    for (int r = 0; r < stateCount; ++r) {
        const RowPair& row = stateRows[r];
        if (!row.shown || row.index < 0 || row.index >= kMaxStates)
            continue;
        const TstatiA& s = states[row.index];
        report.rows.addItem(QStringLiteral("<tr><td width=\"60%\">") + cell + QStringLiteral("#*/(")
                                + QString::number(s.code) + QStringLiteral("@</font></td>"),
                            false);
        report.rows.addItem(QStringLiteral("<td width=\"20%\">") + cell + QStringLiteral("#*/$")
                                + QString::number(s.value) + QStringLiteral("@</font></td>"),
                            false);
        report.rows.addItem(QStringLiteral("<td width=\"20%\"></td></tr>"), false);
    }
}

void TDiagnosiForm::saveInfoToReport()
{
    const QString face = fontFamily();
    const QString cell = QStringLiteral("<font size=\"5\" face=\"") + face + QStringLiteral("\">");
    report.rows.addItem(QStringLiteral("<br><table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\">"),
                        false);
    report.rows.addItem(QStringLiteral("<tbody>"), false);
    report.rows.addItem(
        QStringLiteral("<tr><td width=\"100%\">") + cell + QStringLiteral("<b>#*/?15</b></font></td></tr>"), false);
    for (int i = 0; i < std::min(lists.numInfo, kMaxInfos); ++i) {
        const TinfoA& item = lists.info[i];
        if (item.enabled == 0)
            continue;
        report.rows.addItem(QStringLiteral("<tr><td width=\"60%\">") + cell + QStringLiteral("#*/") + QChar(0x00A3)
                                + QString::number(item.code) + QStringLiteral("@</font></td>"),
                            false);
        const QString value = QString::fromLatin1(item.text, int(strnlen(item.text, sizeof(item.text))));
        if (value == QLatin1String("#"))
            report.rows.addItem(QStringLiteral("<td width=\"40%\">") + cell + QStringLiteral("#*/?16</font></td>"),
                                false);
        else
            report.rows.addItem(QStringLiteral("<td width=\"40%\">") + cell + reportEscape(value.trimmed())
                                    + QStringLiteral("</font></td>"),
                                false);
        report.rows.addItem(QStringLiteral("</tr>"), false);
    }
    report.rows.addItem(QStringLiteral("</tbody></table>"), false);
}

void TDiagnosiForm::saveDataToReport()
{
    kvomThread* module = thread();
    if (!module || !module->blSystemLoaded.load())
        return;
    if (!module->isRunning()) {
        std::unique_ptr<TMessageBox> box(makeBox(0, QStringLiteral("Attenzione"),
                                                 QStringLiteral("Comunicazione con l'impianto\nnon disponibile.\n"
                                                                "Premere il pulsante\nOn/Off per riattivare la\n"
                                                                "comunicazione.")));
        box->init(true, true, true, true);
        box->exec();
        return;
    }
    addSavedValueRows(QStringLiteral("#*/?06"));

    std::unique_ptr<TMessageBox> box(
        makeBox(0, QStringLiteral("Dati salvati"), QStringLiteral("Dati salvati nel report")));
    box->init(true, true, true, true);
    box->exec();
}

// The values of the page on view under a caption and the time of saving.
void TDiagnosiForm::addSavedValueRows(const QString& caption)
{
    const QString cell = QStringLiteral("<font size=\"5\" face=\"") + fontFamily() + QStringLiteral("\">");
    const QString time = TReportClock::now().time().toString(QStringLiteral("hh:mm"));
    report.rows.addItem(QStringLiteral("<br>"), false);
    report.rows.addItem(QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\">"),
                        false);
    report.rows.addItem(QStringLiteral("<tbody>"), false);
    report.rows.addItem(QStringLiteral("<tr><td width=\"60%\">") + cell + QStringLiteral("<b>") + caption
                            + QStringLiteral("</b></font></td>"),
                        false);
    report.rows.addItem(QStringLiteral("<td width=\"20%\">") + cell + QStringLiteral("<b>") + time
                            + QStringLiteral("</b></font></td>"),
                        false);
    report.rows.addItem(QStringLiteral("<td width=\"20%\"></td></tr>"), false);
    if (lists.useSpLists == 0 || lists.useSpLists == 1)
        addValueRows(lists.useSpLists == 1, true);
    report.rows.addItem(QStringLiteral("</tbody></table>"), false);
}

// ---- First reading ----------------------------------------------------------------------

void TDiagnosiForm::grabValues()
{
    timerGrabValues->stop();
    // In TPMS mode the moment belongs to the check of the sensor codes.
    if (tpms.coding()) {
        tpms.checkTpmsCodes();
        return;
    }
    takeFirstReading();
}

void TDiagnosiForm::takeFirstReading()
{
    const QString face = fontFamily();
    const QString font = QStringLiteral("<font size=\"5\" face=\"") + face + QStringLiteral("\">");
    saveInfoToReport();
    report.rows.addItem(QStringLiteral("<br>") + font + QStringLiteral("<b>#*/?03</b></font>"), false);
    bool anyError = false;
    for (int i = 0; i < std::min(lists.numErrori, kMaxErrors); ++i) {
        if (lists.errori[i].code < 0)
            continue;
        report.rows.addItem(errorReportRow(lists.errori[i]), false);
        anyError = true;
    }
    if (!anyError)
        report.rows.addItem(QStringLiteral("<br>") + font + QStringLiteral("#*/?04</font>"), false);
    report.rows.addItem(QStringLiteral("<br>"), false);
    report.rows.addItem(QStringLiteral("<p>") + font + QStringLiteral("<b>#*/?05</b></font></p>"), false);
    report.rows.addItem(QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\">"),
                        false);
    report.rows.addItem(QStringLiteral("<tbody>"), false);
    if (iSimpleFunctionSel == 0)
        addValueRows(lists.useSpLists != 0, false);
    report.rows.addItem(QStringLiteral("</tbody></table>"), false);
    report.rows.addItem(QStringLiteral("<br>"), false);
    report.blFirstReadingDone = true;
}

// ---- The document ------------------------------------------------------------------------

QString TDiagnosiForm::buildReportDocument()
{
    const QString face = fontFamily();
    const auto enc = [this](const QString& text) { return getAsciiUnicodedString(text); };
    QString doc;
    doc += QStringLiteral("<html><head></head><body>");
    doc += QStringLiteral("<table width=\"100%\" border=\"0\"><tbody>");
    doc += QStringLiteral("<tr><td width=\"100%\"><font size=\"5\" face=\"") + face + QStringLiteral("\"><b>");
    doc += enc(strOwner);
    doc += QStringLiteral("<td width=\"30%\"><div align=\"right\"><img src=\"logopnt.png\"></img></p></div></td></tr>");
    doc += QStringLiteral("</font></td></tr>");
    doc += QStringLiteral("</tbody></table><br>");

    const TWorkshopLines workshop = TWorkshopLines::read(TFunctionReport::kWorkshopFile);
    const auto utf = [this](const QString& text) { return getUtf8UnicodedString(text); };
    doc += QStringLiteral("<table width=\"100%\" border=\"0\"><tbody>");
    doc += QStringLiteral("<tr><td width=\"70%\"><font size=\"4\" face=\"") + face + QStringLiteral("\">");
    doc += utf(workshop.strRagioneSociale) + QStringLiteral("<br>") + utf(workshop.strIndirizzo)
           + QStringLiteral("<br>") + utf(workshop.strCitta) + QStringLiteral(" (") + utf(workshop.strProvincia)
           + QStringLiteral(")<br>") + utf(workshop.strTelefono);
    doc += QStringLiteral("</font></td>");
    doc += QStringLiteral("</tbody></table>");

    const TCarDatabase car = CommonArea ? CommonArea->carDatabase : TCarDatabase();
    if (car.iCarSelected == 1 && !(hideMaker && hideFuel && hideModel && hideVersion)) {
        doc += QStringLiteral("<table width=\"100%\" border=\"0\"><tbody>");
        if (!(hideMaker && hideFuel)) {
            doc += QStringLiteral("<tr><td width=\"50%\"><font size=\"5\" face=\"") + face + QStringLiteral("\"><b>");
            if (!hideMaker)
                doc += enc(car.strMarca) + QLatin1Char(' ');
            if (!hideFuel)
                doc += enc(descrizioneCarburante(car.iCarburante));
            doc += QStringLiteral("</font></td>");
            doc += QStringLiteral("<td width=\"50%\"><font size=\"3\" face=\"") + face + QStringLiteral("\"><b>");
            doc += enc(reportTr(QStringLiteral("ID:")) + car.strEcuKey);
            doc += QStringLiteral("</font></td></tr>");
        }
        if (!(hideModel && hideVersion)) {
            doc += QStringLiteral("<tr><td width=\"50%\"><font size=\"5\" face=\"") + face + QStringLiteral("\"><b>");
            if (!hideModel)
                doc += enc(car.strModello) + QLatin1Char(' ');
            if (!hideVersion)
                doc += enc(car.strVersione);
            doc += QStringLiteral("</font></td>");
            doc += QStringLiteral("<td width=\"50%\"><font size=\"3\" face=\"") + face + QStringLiteral("\"><b>");
            doc += enc(reportTr(QStringLiteral("Versione Autodiagnosi:"))) + QLatin1Char(' ') + enc(strReleaseDbAd);
            doc += QStringLiteral("</font></td></tr>");
            doc += QStringLiteral("<tr><td width=\"100%\"><font size=\"5\" face=\"") + face + QStringLiteral("\"><b>");
            doc += enc(descrizioneImpianto(car.iPlantCode));
            doc += QStringLiteral("</font></td></tr>");

            // Km, operator and plate are asked once per form; a cancelled
            // prompt leaves a blank, so the question does not come back.
            // Every report of the form holds what was given: the last one
            // overwrites the file the earlier ones wrote.
            if (globalConfig.querykm) {
                if (report.strKm.isEmpty()) {
                    TInputData input(this, "inputData3", kReportPromptFlags,
                                     reportTr(QStringLiteral("Inserire il chilometraggio del veicolo")), false);
                    input.exec();
                    if (!input.wasCancelled())
                        report.strKm = input.text();
                    if (report.strKm.isEmpty())
                        report.strKm = QStringLiteral(" ");
                }
                doc += QStringLiteral("<tr><td width=\"60%\"><font size=\"5\" face=\"Arial\"><b>");
                doc += enc(reportTr(QStringLiteral("Km percorsi"))) + QStringLiteral(": ") + reportEscape(report.strKm);
                doc += QStringLiteral("</b></font></td></tr>");
            }
            if (globalConfig.queryoperator) {
                if (!report.operatorAsked) {
                    TIniFiles operatorIni(kReportOperatorFile, false);
                    report.strOperator = operatorIni.GetStringValue(QStringLiteral("operator"),
                                                                    QStringLiteral("operator"), QString());
                    TInputData input(this, "inputData2", kReportPromptFlags, reportTr(QStringLiteral("Nome operatore:")),
                                     false);
                    input.setStringValue(report.strOperator);
                    input.exec();
                    if (!input.wasCancelled())
                        report.strOperator = input.text();
                    operatorIni.WriteStringValue(QStringLiteral("operator"), QStringLiteral("operator"),
                                                 report.strOperator);
                    report.operatorAsked = true;
                }
                doc += QStringLiteral("<tr><td width=\"33%\"><font size=\"5\" face=\"Arial\"><b>");
                doc += enc(reportTr(QStringLiteral("Nome operatore:"))) + enc(report.strOperator);
                doc += QStringLiteral("</b></font></td></tr>");
            }
            if (globalConfig.queryplatenumber) {
                if (report.strPlate.isEmpty()) {
                    TInputData input(this, "inputData3", kReportPromptFlags, reportTr(QStringLiteral("Targa Veicolo")),
                                     false);
                    input.exec();
                    if (!input.wasCancelled())
                        report.strPlate = input.text();
                    if (report.strPlate.isEmpty())
                        report.strPlate = QStringLiteral(" ");
                }
                doc += QStringLiteral("<tr><td width=\"33%\"><font size=\"5\" face=\"Arial\"><b>");
                doc += enc(reportTr(QStringLiteral("Targa Veicolo"))) + QStringLiteral(": ")
                       + reportEscape(report.strPlate);
                doc += QStringLiteral("</b></font></td></tr>");
            }
        }
        doc += QStringLiteral("</tbody></table><p>");
    }

    if (report.rows.count > 0) {
        const TList::Item* item = report.rows.head.get();
        for (int i = 0; i < 5; ++i) {
            if (item) {
                doc += item->text;
                item = item->next.get();
            }
        }
        doc += QStringLiteral("<br>");
        for (; item; item = item->next.get())
            doc += item->text;
    }
    doc += QStringLiteral("</body></html>");
    return doc;
}

void TDiagnosiForm::elaborateReport(const QString& argument)
{
    if (argument == QLatin1String("first_start"))
        return;
    std::unique_ptr<TMessageBox> wait;
    if (runMode >= 0) {
        wait.reset(makeBox(-1, QStringLiteral("Attendere prego"), QStringLiteral("Caricamento dati\nin corso...")));
        wait->init(true, true, true, true);
        wait->show();
        // Painted now: the document is built before the event loop runs again.
        wait->repaint();
    }

    QString document = buildReportDocument();
    elaborateHtmlTranslations(document);

    const QString folder = QFileInfo(report.strReportFile).path();
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    report.written = TFunctionReport::writeDocument(report.strReportFile, document);
    if (!report.written)
        qCWarning(lcDiagReport) << "the diagnosis report could not be written to" << report.strReportFile;

    if (pages.txtBswReportDocum) {
        pages.txtBswReportDocum->setSource(report.strReportFile, QString());
        pages.txtBswReportDocum->zoomTo(8);
        fitReportToNarrowView(pages.txtBswReportDocum->document());
    }
    if (wait)
        wait->hide();
}

// ---- Leaving the form -----------------------------------------------------------------------

void TDiagnosiForm::addReportEntry()
{
    const TCarDatabase car = CommonArea ? CommonArea->carDatabase : TCarDatabase();
    const bool imported = CommonArea && CommonArea->blTpmsFlag;
    const QDateTime when = TReportClock::now();
    TLast50Entry entry;
    entry.strMarca = imported ? CommonArea->strReportMarca : car.strMarca;
    entry.strModello = imported ? CommonArea->strReportModello : car.strModello;
    entry.strVersione = imported ? CommonArea->strReportVersione : car.strVersione;
    entry.iCarburante = car.iCarburante;
    entry.strData = when.date().toString(strDateFormat);
    entry.strOra = when.time().toString(QStringLiteral("hh:mm:ss"));
    entry.iPlant = car.iPlantCode;
    entry.strFile = report.strReportFile;
    TLast50Index index(TLast50Index::Diagnosis);
    index.addEntry(entry);
    report.filed = index.save();
    if (!report.filed)
        qCWarning(lcDiagReport) << "the diagnosis index could not be written:" << index.path();
}

bool TDiagnosiForm::queryClose()
{
    m_poll->stop();
    m_session->timer()->stop();
    timerUpdateDati->stop();
    timerGrabValues->stop();
    m_session->setStep(Step::Idle);
    report.filed = false;

    if (kvomThread* module = thread()) {
        if (module->blSystemLoaded.load() && module->isRunning()) {
            std::unique_ptr<TMessageBox> box(makeBox(
                -1, QStringLiteral("Attendere prego"),
                QStringLiteral("Chiusura comunicazione\ncon impianto centralina\nin corso...")));
            box->init(true, true, true, true);
            module->startStopThread(TKvomTypes::RUN_IDLE);
            box->show();
            box->repaint();
            // The worker ends the link at its next turn; the GUI thread does
            // not wait for its confirmation (the close script ends the thread).
            module->requestStopComunicazione();
            box->hide();
        }
        if (report.blReportPending) {
            elaborateReport(QString());
            report.blReportPending = false;
            report.filedOnClose = report.written;
            if (runMode == 0) {
                // An index entry names a report that exists, or there is none.
                if (report.written)
                    addReportEntry();
                else
                    qCWarning(lcDiagReport) << "no index entry for the unwritten report" << report.strReportFile;
            }
        }
        if (module->blSystemLoaded.load() && module->iErrorCode.load() >= 0)
            module->resetKVOMAsync(nullptr, {});
    }

    for (TParameterList* list : {pages.prlistATS_AreaAttSimple, pages.prlistPS_AreaText, pages.prlistER_AreaErrori,
                                 pages.prlistAT_AreaAttivazioni, pages.prlistIN_AreaInfo})
        if (list)
            list->Clear();
    for (QListWidget* list : {pages.lstbxTextSelection, pages.lstbxTextErrSelection})
        if (list)
            list->clear();
    if (pages.frmSimplePageFrame)
        for (TImageLabels::TLabelItem* label : pages.frmSimplePageFrame->labelItems())
            label->clear();
    if (pages.txtBswReportDocum)
        pages.txtBswReportDocum->clear();
    for (TList* list :
         {&lists.listSnapGroups, &lists.listAttivazioni, &lists.listAttivazioniDesc, &lists.listImpostazioniDesc,
          &lists.listAttSimple, &lists.listImpostazioni, &report.rows, &report.listErroriReport})
        list->clear();
    m_seenErrorCodes.clear();
    return true;
}
