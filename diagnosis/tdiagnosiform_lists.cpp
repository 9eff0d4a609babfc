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
#include "session/tmodulesession.h"
#include "dialogs/tsnapform.h"
#include "link/kvomcodes.h"
#include "link/leggikvom1.h"
#include "services/functionreport.h"
#include "services/errorcatalogues.h"
#include "shell/commonarea.h"
#include "widgets/textfit.h"
#include "widgets/tfontcollector.h"
#include "widgets/tlabel.h"
#include "widgets/messageboxes.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"
#include "widgets/tselectbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QTime>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

QString diagListTr(const QString& text)
{
    return TTranslator::getInstance()->getTranslation(text);
}

// The text view has 17 rows, the error list 7.
constexpr int kTextRows = 17;
// Also the step between error pages: errorsFirst is kept a multiple of it, so the pages start at
// errors 0, 7, 14 and so on. gestioneCodificaErrori and turnErrorPage both do their page
// arithmetic with it.
constexpr int kErrorRows = 7;

// Stands in the value column for a parameter or state that is disabled, and for a parameter whose
// value is NOT_AVAILABLE.
const QString kNotValid = QStringLiteral("--------");

// A null catalogue gives an empty text, so the row loops can pass whatever cat() holds without
// testing it first.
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

// The length is bounded by the size of the array, so a text that fills it without a terminating
// zero is not read past its end. The bytes are taken as Latin-1.
QString diagInfoText(const TinfoA& entry)
{
    return QString::fromLatin1(entry.text, int(qstrnlen(entry.text, sizeof entry.text)));
}

} // namespace

// ---- Value texts --------------------------------------------------------------

QString DiagnosisLists::textValueText(const TparametriA& parameter)
{
    // The order of the tests decides the text. An enabled parameter with a real code and a plain
    // value is formatted, so 12.34 with one decimal gives " 12.3". A disabled one gets the dashes
    // even when its value is a marker. What falls through every test, such as an enabled parameter
    // with code 0 and a plain value, keeps just the blank.
    const float f = parameter.value;
    // These values are codes carried in the float, not measurements, and are compared exactly.
    // They have to be told apart before formatting or they would appear as numbers.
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

// The value of a state is a key into the catalogue of state texts, not a number to print. A code
// below 1 leaves just the blank, a disabled state gets the dashes, and a missing catalogue gives a
// blank with nothing after it.
QString DiagnosisLists::stateValueText(const TstatiA& state, TParseStrings* stateValues)
{
    QString text = QStringLiteral(" ");
    if (state.code >= 1)
        text += state.enabled ? diagShortText(stateValues, state.value) : kNotValid;
    return text;
}


// Gives the info code from which refreshInfos begins to look for a "not ok" text, or 0 for a
// system without such a check. System 150 gives 40 and system 151 gives 46; a system not in the
// table, say 148, gives 0. As 0 means no check, it cannot be used as a code in the table.
int DiagnosisLists::expectedFirstInfo(int system)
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

void TDiagnosiForm::languageChange()
{
    QGenericForm::languageChange();
    // Outside a session no wait box is made, and textsAfterLoad is not run when the catalogues are
    // in place.
    const bool session = runMode != -1;
    TMessageBox* wait = nullptr;
    if (session) {
        wait = makeBox(-1, QStringLiteral("Attendere prego"), QStringLiteral("Caricamento dati\nin corso..."));
        wait->init(true, true, true, true);
        // Held unseen while a question or another form is in front.
        messagebox::showFor(wait, this);
    }

    const QString folder = textDir();
    const TCarDatabase car = CommonArea ? CommonArea->carDatabase : TCarDatabase();
    // An empty or non-numeric field becomes 0 here and for the error list type below. A type of 0
    // then skips the reading of the setting codes.
    const int system = car.strNumeroSistema.trimmed().toInt();
    const int errorListType = car.strErrlist.trimmed().toInt();
    const QString layoutFile = strSubDirFiles + QStringLiteral("plugins/text/sys_sae.ini");
    if (errorListType > 0 && CommonArea && QFile::exists(layoutFile))
        CommonArea->errorSettingCode.getSettingCodeError(errorListType, system, layoutFile);
    // The catalogues are unpacked and read off the screen's thread, also
    // while the form is being built; the form's texts follow when they are
    // in place (the wait box stands).
    const QPointer<TMessageBox> waitBox(wait);
    // The first function runs off the screen's thread and therefore works on its own copies of the
    // folder and the list type, touching nothing of the form. The second carries on with the
    // form's texts. The wait box is held by a QPointer because it may be gone by then; the pointer
    // is null in that case and deleting it does nothing.
    m_session->loadCataloguesAsync(
        folder,
        [folder, errorListType] {
            const TErrorCatalogues errors = readErrorCatalogues(folder, errorListType);
            return std::make_pair(errors.sae, errors.maker);
        },
        [this, session, car, waitBox] {
            if (session)
                textsAfterLoad(car, waitBox);
        });
    // The hints need no catalogue: they change with the page's texts, not
    // at the next page switch. Last, for the erase hint's event may end the
    // form.
    translateShownHints();
}

// Second half of languageChange, run once the new catalogues are loaded. It rewrites the texts
// already on show, brings the report's font into line and takes the wait box away last. The values
// in the rows are left alone, since refreshTextView writes those.
void TDiagnosiForm::textsAfterLoad(const TCarDatabase& car, TMessageBox* wait)
{
    strKeyOnHint = m_session->startNoteSystem() ? m_session->startNoteText(textDir())
                                     : diagListTr(QStringLiteral("Assicurarsi di avere il quadro acceso"));
    // Run mode 0 names the plant and the control unit from the car data; the other session modes
    // show the fixed EOBD title.
    if (runMode == 0) {
        pages.lblDescrizioneCentralina->setText(descrizioneImpianto(car.iPlantCode) + QStringLiteral(" - ")
                                                + car.strEcuTitle1 + QLatin1Char(' ') + car.strEcuTitle2
                                                + QLatin1Char(' ') + car.strEcuText147);
    } else {
        pages.lblDescrizioneCentralina->setText(diagListTr(QStringLiteral("SISTEMA EOBD")) + QStringLiteral(" -  "));
    }
    // Before the system is loaded there are no rows to translate, and setupTextArea will fill them
    // from the new catalogues anyway.
    kvomThread* module = thread();
    if (module && module->blSystemLoaded.load()) {
        setupActivationArea();
        for (int r = 0; r < lists.numRowsParametri && r < kTextRows; ++r) {
            const TparametriA& p = lists.parametri[lists.rowsParametri[r].index];
            pages.prlistPS_AreaText->UpdateDescription(r, diagShortText(cat().fileParametri, p.code),
                                                 diagLongText(cat().fileParametri, p.code));
            pages.prlistPS_AreaText->UpdateUnit(r, diagShortText(cat().fileUnitaMisura, p.unit));
        }
        // The states follow the parameters in the same list, so their rows are offset by the
        // number of parameter rows. With 10 parameters the first state is row 10, and at most 7
        // states fit before row 17.
        for (int r = 0; r < lists.numRowsStati && lists.numRowsParametri + r < kTextRows; ++r) {
            const TstatiA& st = lists.stati[lists.rowsStati[r].index];
            pages.prlistPS_AreaText->UpdateDescription(lists.numRowsParametri + r, diagShortText(cat().fileStati, st.code),
                                                 diagLongText(cat().fileStati, st.code));
            pages.prlistPS_AreaText->UpdateUnit(lists.numRowsParametri + r, QString());
        }
        // The selection handlers run again for the rows already selected, because the long
        // descriptions are written by them and not by the row updates above. The one for the
        // errors does nothing unless page 2 is on show.
        prlistPS_AreaText_itemSelected(pages.prlistPS_AreaText->Selected());
        prlistER_AreaErrori_itemSelected(pages.prlistER_AreaErrori->Selected());
        prlistAI_AreaAttivazioniImpostazioni_itemSelected(pages.prlistAT_AreaAttivazioni->Selected());
        pages.prlistPS_AreaText->updateBufferData(false);
    }
    if (fc) {
        // A language can map Arial to another family. The report is changed over only if there was
        // an earlier mapping and it differs from the present one.
        const QString before = fc->previousFontFamilyTranslation(QStringLiteral("Arial"));
        const QString now = fc->translateFontFamily(QStringLiteral("Arial"));
        if (!before.isEmpty() && before != now)
            report.replaceFont(before, now);
    }
    raise(QStringLiteral("onLanguageChanged"));
    delete wait;
}

// Empty when the names can be read. Otherwise the note also keeps refreshTextView from writing the
// long description of the selected parameter over its label.
QString TDiagnosiForm::unreadableNamesNote() const
{
    // A catalogue without a single name could not be read (an archive that
    // does not unpack, a file that is not there): its rows would show their
    // values without names. It is named as the installation holds it.
    const struct
    {
        TParseStrings* catalogue;
        int rows;
    } used[] = {{cat().fileParametri, lists.numRowsParametri}, {cat().fileStati, lists.numRowsStati}};
    QStringList names;
    QString folder;
    for (const auto& u : used) {
        // A catalogue that is not loaded, or whose list has no rows on show, is not reported: no
        // row is missing its name on that account.
        if (!u.catalogue || u.rows <= 0 || u.catalogue->numRecords() > 0)
            continue;
        // The archive is named only where it is there and the plain file is not. For names.txt
        // that means names.zip if just the archive exists, and names.txt if both exist or neither
        // does.
        const QFileInfo plain(u.catalogue->fileName());
        const QString packed = plain.completeBaseName() + QStringLiteral(".zip");
        const bool packedOnly = !plain.exists() && QFileInfo::exists(plain.path() + QLatin1Char('/') + packed);
        names << (packedOnly ? packed : plain.fileName());
        folder = plain.path();
    }
    if (names.isEmpty())
        return QString();
    const QString text = names.size() == 1 ? diagListTr(QStringLiteral("Elenco dei nomi %1 in %2 non leggibile."))
                                           : diagListTr(QStringLiteral("Elenchi dei nomi %1 in %2 non leggibili."));
    // Both places are filled in one call, so a percent sign with a digit in a file name is not
    // taken for a place to fill by a later one.
    return text.arg(names.join(QStringLiteral(", ")), QDir::toNativeSeparators(folder));
}

// ---- Text view -------------------------------------------------------------------

void TDiagnosiForm::setupTextArea()
{
    // Decides how many parameters and states the text view shows, puts the shown ones in front and
    // marks them enabled for polling. Three things are kept in step: the slots in rowsParametri
    // and rowsStati, the enabled flags, and the list's rows. The counts start from those already
    // held, or from a fixed split when there are snap groups, and the user's choice overrides
    // both.
    const int P = std::min(lists.numParametri, kMaxParameters);
    const int S = std::min(lists.numStati, kMaxStates);
    int shownP = lists.numRowsParametri;
    int shownS = lists.numRowsStati;
    // With snap groups the split starts at 10 parameters and 7 states, and a shortage of one is
    // made up by the other. With 30 parameters and 4 states it becomes 13 and 4; with 6 parameters
    // and 20 states it becomes 6 and 11, since 7 - 6 + 10 is 11. Both fill the 17 rows.
    if (lists.listSnapGroups.count > 0) {
        shownP = std::min(10, P);
        shownS = std::min(7, S);
        if (shownP + shownS <= 16 && P > 10)
            shownP = 17 - shownS;
        if (shownP + shownS <= 16 && P <= 10 && shownP <= 9 && S > 7 && shownS - shownP + 10 <= 17)
            shownS = shownS - shownP + 10;
    } else {
        shownP = std::min(shownP, P);
        shownS = std::min(shownS, S);
        // A layout of five rows or fewer is lengthened where the lists hold more. With 4
        // parameters and 1 state on show and 8 parameters present, 4 - 1 + 2 gives 5 parameters
        // beside the one state.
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
    // The sums above can ask for more items than exist. With snap groups, 11 parameters and 2
    // states, 17 - 2 asks for 15 parameters, and this brings it back to 11. Without it the loops
    // below would mark slots that are not there as shown.
    shownP = std::clamp(shownP, 0, P);
    shownS = std::clamp(shownS, 0, S);
    // The mechanic's choice, where the lists still hold its items, stands
    // for the counts above.
    std::vector<int> orderP;
    std::vector<int> orderS;
    // The loops below read P entries of orderP and S entries of orderS as indexes into the lists,
    // and take the first shownP and shownS of them as the ones on show. The chosen items therefore
    // have to come first.
    const int chosenP = DiagnosisLists::orderChosenFirst(lists.parametri.data(), P, lists.chosenParameterCodes, orderP);
    const int chosenS = DiagnosisLists::orderChosenFirst(lists.stati.data(), S, lists.chosenStateCodes, orderS);
    // A choice of nothing stays nothing; one whose items the lists no
    // longer hold gives way to the layout above.
    const bool choseNothing = lists.chosenParameterCodes.empty() && lists.chosenStateCodes.empty();
    if (lists.choiceHeld && (chosenP + chosenS > 0 || choseNothing)) {
        shownP = chosenP;
        shownS = chosenS;
    } else {
        // Without a choice in force the orders are made again from an empty one, so that a held
        // choice that no longer applies does not leave its mark on the order.
        DiagnosisLists::orderChosenFirst(lists.parametri.data(), P, {}, orderP);
        DiagnosisLists::orderChosenFirst(lists.stati.data(), S, {}, orderS);
    }
    lists.numRowsParametri = shownP;
    lists.numRowsStati = shownS;

    // Counts rows of the list and runs on from the parameters into the states. It stops at 17,
    // while the loops go on so that every slot and flag is still set.
    int row = 0;
    for (int k = 0; k < P; ++k) {
        const int i = orderP[size_t(k)];
        // A slot holds an index into the list of parameters and whether it is shown. The list
        // itself is not reordered; a change of order is made in the slots alone.
        lists.rowsParametri[k] = {i, k < shownP};
        TparametriA& p = lists.parametri[i];
        p.enabled = k < shownP ? 1 : 0;
        if (k < shownP && row < kTextRows) {
            pages.prlistPS_AreaText->UpdateDescription(row, diagShortText(cat().fileParametri, p.code),
                                                 diagLongText(cat().fileParametri, p.code));
            pages.prlistPS_AreaText->UpdateUnit(row, p.code > 0 ? diagShortText(cat().fileUnitaMisura, p.unit) : QString());
            ++row;
        }
    }
    // With reference values only the parameters that have one are polled;
    // the others keep their rows.
    if (reference.refMode() != 0)
        for (int i = 0; i < P; ++i)
            if (!isVQParameter(lists.parametri[i].code))
                lists.parametri[i].enabled = 0;
    // The states come after the reference-value step because that step concerns parameters only.
    // They take the rows that follow the last parameter and have no unit.
    for (int k = 0; k < S; ++k) {
        const int i = orderS[size_t(k)];
        lists.rowsStati[k] = {i, k < shownS};
        TstatiA& st = lists.stati[i];
        st.enabled = k < shownS ? 1 : 0;
        if (k < shownS && row < kTextRows) {
            pages.prlistPS_AreaText->UpdateDescription(row, diagShortText(cat().fileStati, st.code),
                                                 diagLongText(cat().fileStati, st.code));
            pages.prlistPS_AreaText->UpdateUnit(row, QString());
            ++row;
        }
    }
    pages.prlistPS_AreaText->updateBufferData(false);
    pages.prlistPS_AreaText->setSelected(0);
}

// Redraws the text view from the present values. Shown slots are packed from row 0, parameters
// first, in the same order setupTextArea used, so a row keeps its item between refreshes.
void TDiagnosiForm::refreshTextView()
{
    kvomThread* module = thread();
    if (!module)
        return;
    // Both lists go to the module before any row is drawn, because the rows below take their
    // values from these lists.
    module->elencoParametri(lists.parametri.data(), lists.numParametri);
    module->elencoStati(lists.stati.data(), lists.numStati);
    int row = 0;
    for (int r = 0; r < lists.numRowsParametri && row < kTextRows; ++r) {
        if (!lists.rowsParametri[r].shown)
            continue;
        const TparametriA& p = lists.parametri[lists.rowsParametri[r].index];
        pages.prlistPS_AreaText->UpdateValue(row, DiagnosisLists::textValueText(p));
        // From reference mode 2 up the unit column carries the reference value in place of the
        // unit. Below that it goes back to the unit, which also clears a reference value left by
        // an earlier mode.
        if (p.code > 0 && reference.refMode() >= 2) {
            // The local text hides the member of the same name, even within its own initializer,
            // which is why the member is reached through this.
            const QString reference = readVQParameterValue(this->reference.refMode(), p.code);
            pages.prlistPS_AreaText->UpdateUnit(row, reference);
            if (row == pages.prlistPS_AreaText->Selected() && unreadableNamesNote().isEmpty())
                pages.lblPS_DescrizioneEstesa->setText(diagLongText(cat().fileParametri, p.code).simplified()
                                                 + QLatin1Char('(') + reference.simplified() + QLatin1Char(')'));
        } else if (p.code > 0) {
            pages.prlistPS_AreaText->UpdateUnit(row, diagShortText(cat().fileUnitaMisura, p.unit));
        }
        pages.prlistPS_AreaText->UpdateDescription(row, diagShortText(cat().fileParametri, p.code),
                                             diagLongText(cat().fileParametri, p.code));
        ++row;
    }
    for (int r = 0; r < lists.numRowsStati && row < kTextRows; ++r) {
        if (!lists.rowsStati[r].shown)
            continue;
        const TstatiA& st = lists.stati[lists.rowsStati[r].index];
        pages.prlistPS_AreaText->UpdateValue(row, DiagnosisLists::stateValueText(st, cat().filePossibiliStati));
        pages.prlistPS_AreaText->UpdateDescription(row, diagShortText(cat().fileStati, st.code),
                                             diagLongText(cat().fileStati, st.code));
        pages.prlistPS_AreaText->UpdateUnit(row, QString());
        ++row;
    }
    // The rows left over are blanked, otherwise items of a longer layout would stay on show below
    // a shorter one.
    for (; row < kTextRows; ++row) {
        pages.prlistPS_AreaText->UpdateDescription(row, QString(), QString());
        pages.prlistPS_AreaText->UpdateValue(row, QString());
        pages.prlistPS_AreaText->UpdateUnit(row, QString());
    }
    // From reference mode 2 up the long description was written in the parameter loop, together
    // with the reference value. The selection handler is left to do it in the lower modes.
    if (reference.refMode() < 2)
        prlistPS_AreaText_itemSelected(pages.prlistPS_AreaText->Selected());
    pages.prlistPS_AreaText->updateBufferData(false);
}

// ---- Errors -------------------------------------------------------------------------

void TDiagnosiForm::gestioneCodificaErrori()
{
    // Cleared at each pass and set again by the first stored error found. It stays false while the
    // errors are not current, since that branch returns before the list is looked at.
    blErrorsPresent = false;
    if (!silence.errorsCurrent()) {
        // The errors listed are those read before the erase ended: they are
        // no longer known to be there, nor new if they are.
        for (int row = 0; row < kErrorRows; ++row) {
            pages.prlistER_AreaErrori->UpdateDescription(row, QString(), QString());
            pages.prlistER_AreaErrori->UpdateValue(row, QString());
            pages.prlistER_AreaErrori->UpdateUnit(row, QString());
        }
        pages.prlistER_AreaErrori->UpdateDescription(0, diagListTr(QStringLiteral("In lettura")), QString());
        pages.prlistER_AreaErrori->updateBufferData(false);
        // With no errors counted, showErrorCount hides its label and turnErrorPage leaves the keys
        // alone until a fresh reading is in. Nothing is recorded in the report on this path.
        pages.errorsStored = 0;
        pages.errorsFirst = 0;
        showErrorCount();
        return;
    }
    if (silence.takeErasedAfterAll(lists.errori.data(), std::min(lists.numErrori, kMaxErrors))) {
        // The erase the module did not confirm was carried out: the report
        // says so now, and errors seen from now on are new.
        report.addEraseRows(DiagnosisReport::EraseOutcome::Erased);
        report.forgetErrors();
    }
    const int count = std::min(lists.numErrori, kMaxErrors);
    // A negative code marks an entry without an error. Such entries are left out of the count here
    // and skipped in the loop below, so the pages are counted in stored errors and not in entries
    // of the list.
    int stored = 0;
    for (int i = 0; i < count; ++i)
        stored += lists.errori[i].code >= 0 ? 1 : 0;
    // The rows show seven of the errors stored, from the page the keys
    // turned to; every error is recorded, whichever page shows it.
    pages.errorsStored = stored;
    // The page may have gone since the last pass. If it began at error 7 and the errors fell from
    // 9 to 7, 7 is no longer below the count and the view goes back to the first page.
    if (pages.errorsFirst >= stored || pages.errorsFirst % kErrorRows != 0)
        pages.errorsFirst = 0;
    const int first = pages.errorsFirst;
    // Taken before the loop notes new errors. At the end it tells the first errors of a report
    // from later additions.
    const int recordedBefore = report.errorCodes().count;
    bool newError = false;
    int row = 0;
    int place = 0;
    // The descriptions are cut to the width they have in this list's own font, so the measure has
    // to come from that font.
    const QFontMetrics metrics(pages.prlistER_AreaErrori->listFont());
    for (int i = 0; i < count; ++i) {
        const TerroriA& error = lists.errori[i];
        if (error.code < 0)
            continue;
        blErrorsPresent = true;
        // The place counts stored errors over all pages, while the row counts lines of the page on
        // show. With 10 errors and the page starting at 7, places 7 to 9 go to rows 0 to 2.
        const bool onPage = place >= first && place < first + kErrorRows;
        ++place;
        // An error off the page and already recorded needs neither a row nor a report entry, so
        // its texts are not looked up at all. One off the page but not yet recorded goes on, for
        // the report's sake.
        const bool recorded = report.holdsError(error.code);
        if (!onPage && recorded)
            continue;
        QString description, description2, codeText, kindText, shortCode, fullCode;
        if (CommonArea)
            CommonArea->errorSettingCode.getCodeError(error, cat().fileErroriSae, cat().fileErroriMake, description,
                                                      description2, codeText, kindText, shortCode, fullCode);
        if (error.codeLength == 0 && blEobd && !blEobdCodeWarned
            && (codeText.startsWith(QLatin1String("P1")) || codeText.startsWith(QLatin1String("U1")))) {
            // Set before the box opens, so that a later pass does not ask again. If the box
            // answers false the pass ends there, without touching the rows or the form any
            // further.
            blEobdCodeWarned = true;
            if (!messagebox::warn(
                    this, 450,
                    diagListTr(QStringLiteral(
                        "Attenzione: Pur non essendo normati nel protocollo EOBD, i codici errori P1XXX, U1XXX, "
                        "sono comunque fornite descrizioni indicative del possibile difetto, per cui si "
                        "consiglia di verificare il componente prima della sostituzione."))))
                return;
        }
        // An error off the page has no row to measure, so the width of row 0 stands in. The text
        // that goes to the report is the cut one in either case.
        const int widthRow = onPage ? row : 0;
        if (onPage)
            pages.prlistER_AreaErrori->UpdateDescription(row, codeText, description);
        if (description.isEmpty() && CommonArea && CommonArea->pLogger)
            CommonArea->pLogger->addUnknownErrorCode(codeText);
        description = ::fitToWidth(description, metrics, pages.prlistER_AreaErrori->getLabelValueWidth(widthRow));
        if (onPage)
            pages.prlistER_AreaErrori->UpdateValue(row, description);
        // Entries of kind FREEZE get a row on the page but are neither noted nor put in the
        // report, and do not count as new errors.
        if (!recorded && kindText != QLatin1String("FREEZE")) {
            newError = true;
            // The code is noted whether or not the report is due any rows at this moment.
            report.noteError(error.code);
            if (report.errorRowsDue())
                report.addErrorRows(shortCode, description, codeText, kindText);
        }
        if (!onPage)
            continue;
        pages.prlistER_AreaErrori->UpdateUnit(row, kindText);
        if (pages.prlistER_AreaErrori->Selected() != -1)
            prlistER_AreaErrori_itemSelected(pages.prlistER_AreaErrori->Selected());
        ++row;
    }
    // Has to be read before the next loop, which drives the row up to 7 and would make an empty
    // list look filled.
    const bool anyRow = row > 0;
    for (; row < kErrorRows; ++row) {
        pages.prlistER_AreaErrori->UpdateDescription(row, QString(), QString());
        pages.prlistER_AreaErrori->UpdateValue(row, QString());
        pages.prlistER_AreaErrori->UpdateUnit(row, QString());
    }
    if (!anyRow)
        pages.prlistER_AreaErrori->UpdateDescription(0, diagListTr(QStringLiteral("ERRORI NON PRESENTI")), QString());
    else if (newError && recordedBefore == 0)
        pages.prlistER_AreaErrori->setSelected(0);
    pages.prlistER_AreaErrori->updateBufferData(false);
    showErrorCount();
}

// Needs errorsStored and errorsFirst set beforehand, as gestioneCodificaErrori does. Up to seven
// errors fit one page, and then no count is shown.
void TDiagnosiForm::showErrorCount()
{
    const int stored = pages.errorsStored;
    if (stored <= kErrorRows || silence.pagesBlank()) {
        pages.lblER_Count->hide();
        return;
    }
    const int first = pages.errorsFirst;
    // The last page may be short: with 10 errors and the page starting at 7 the end is 10, and the
    // label reads 8-10 of 10.
    const int last = std::min(first + kErrorRows, stored);
    pages.lblER_Count->setText(diagListTr(QStringLiteral("Errori %1-%2 di %3"))
                                   .arg(first + 1)
                                   .arg(last)
                                   .arg(stored));
    pages.lblER_Count->setVisible(pages.currentPage == 2);
}

// Called by the Up and Down keys before they move the selection. True means the page was turned
// and the row chosen here; false leaves the step within the page to the caller.
bool TDiagnosiForm::turnErrorPage(int row, bool up)
{
    const int stored = pages.errorsStored;
    if (stored <= kErrorRows || !silence.errorsCurrent())
        return false;
    const int first = pages.errorsFirst;
    // The last page can hold fewer than seven rows, and its last filled row is where Down leaves
    // it. With 10 errors the second page has 3, so Down turns from row 2.
    const int onPage = std::min(kErrorRows, stored - first);
    int next = 0;
    int select = 0;
    if (up) {
        if (row > 0)
            return false;
        // Up from the first page wraps to the last. With 10 errors (10 - 1) / 7 * 7 is 7, and the
        // row selected is min(7, 3) - 1, which is 2. Taking one off first keeps 14 errors at two
        // pages; 14 / 7 * 7 would start a page with nothing in it.
        next = first > 0 ? first - kErrorRows : (stored - 1) / kErrorRows * kErrorRows;
        select = std::min(kErrorRows, stored - next) - 1;
    } else {
        if (row < onPage - 1)
            return false;
        next = first + kErrorRows < stored ? first + kErrorRows : 0;
        select = 0;
    }
    // The order matters: the redraw takes its page from errorsFirst, and the row can be selected
    // once the new page's texts are in place.
    pages.errorsFirst = next;
    gestioneCodificaErrori();
    pages.prlistER_AreaErrori->setSelected(select);
    return true;
}

void TDiagnosiForm::prlistER_AreaErrori_itemSelected(int row)
{
    // While the module is silent the label says so.
    if (pages.currentPage != 2 || row < 0 || !pages.lblER_DescrizioneEstesa || silence.pagesBlank())
        return;
    // For a customer the code follows the long description in brackets. The list's description
    // column holds that code, as gestioneCodificaErrori put it there.
    if (reference.customer()) {
        pages.lblER_DescrizioneEstesa->setText(pages.prlistER_AreaErrori->GetLongDescription(row) + QStringLiteral(" (")
                                               + pages.prlistER_AreaErrori->GetDescription(row) + QLatin1Char(')'));
        // The selection box is shown just for errors that the fault analysis knows. The code is
        // lowered before the comparison, so the known codes must be held in lower case.
        if (reference.faultMode() == 1 && pages.lstbxTextErrSelection)
            pages.lstbxTextErrSelection->setVisible(
                reference.errorCodes().contains(pages.prlistER_AreaErrori->GetDescription(row).toLower()));
    } else {
        pages.lblER_DescrizioneEstesa->setText(pages.prlistER_AreaErrori->GetLongDescription(row));
    }
}

// ---- Infos ----------------------------------------------------------------------------

void TDiagnosiForm::setupInfoArea()
{
    // The list is emptied first because the items are inserted, not updated. Row i then stands for
    // info i, and refreshInfos depends on that when it updates rows by index.
    pages.prlistIN_AreaInfo->Clear();
    for (int i = 0; i < lists.numInfo && i < kMaxInfos; ++i) {
        // System 100 starts with its first info alone enabled; the others keep a row but are not
        // refreshed until reloadEcuInfos enables them.
        lists.info[i].enabled = systemNumber == 100 && i > 0 ? 0 : 1;
        pages.prlistIN_AreaInfo->InsertSimpleItem(diagShortText(cat().fileInfo, lists.info[i].code), QString(),
                                            diagLongText(cat().fileInfo, lists.info[i].code), 1);
    }
    pages.prlistIN_AreaInfo->update();
}

void TDiagnosiForm::refreshInfos()
{
    const int count = std::min(lists.numInfo, kMaxInfos);
    // The infos go to the log once, in the first pass in which none of them is blank. Until then
    // the test is repeated at each refresh.
    if (!blInfoChecked) {
        bool complete = true;
        for (int i = 0; i < count; ++i)
            complete = complete && !diagInfoText(lists.info[i]).trimmed().isEmpty();
        if (complete) {
            if (CommonArea && CommonArea->pLogger)
                for (int i = 0; i < count; ++i)
                    CommonArea->pLogger->addInfo(QString::number(lists.info[i].code), diagInfoText(lists.info[i]));
            blInfoChecked = true;
        }
    }
    const int expected = DiagnosisLists::expectedFirstInfo(systemNumber);
    bool checking = false;
    int failedRow = -1;
    for (int i = 0; i < count; ++i) {
        if (!lists.info[i].enabled)
            continue;
        const QString text = diagInfoText(lists.info[i]);
        if (expected != 0) {
            // The check begins at the expected code and runs on through the infos after it. A "not
            // ok" in an info listed before that code is passed over, so the order of the list
            // counts.
            if (lists.info[i].code == expected)
                checking = true;
            if (checking && text.toLower().contains(QLatin1String("not ok")))
                failedRow = i;
        }
        pages.prlistIN_AreaInfo->UpdateDescription(i, diagShortText(cat().fileInfo, lists.info[i].code).trimmed(),
                                             diagLongText(cat().fileInfo, lists.info[i].code).trimmed());
        // A lone "#" stands for an info still being read and is replaced by a text that says so.
        pages.prlistIN_AreaInfo->UpdateValue(i, text == QLatin1String("#")
                                              ? diagListTr(QStringLiteral("In lettura"))
                                              : QStringLiteral(" ") + text.trimmed());
    }
    pages.prlistIN_AreaInfo->updateBufferData(false);
    // The flag goes up before the box opens, so the warning comes once however often the infos are
    // refreshed. The box is opened after the rows are done, as the last step.
    if (failedRow >= 0 && !blWarningShown) {
        blWarningShown = true;
        // Nothing follows the box.
        static_cast<void>(messagebox::warn(
            this, 450,
            diagListTr(QStringLiteral("Lo strumento ha riconosciuto una info diversa da quella aspettata.Questo "
                                      "indica che potrebbe esserci un malfunzionamento nella diagnosi della "
                                      "veicolo e potrebbero verificarsi delle anomalie"))));
    }
}

// Called by the keys on arrival at the info page and after an activation from the simple page. It
// lifts the restriction setupInfoArea puts on system 100, then hands the flags to the module if
// there is one.
void TDiagnosiForm::reloadEcuInfos()
{
    for (int i = 0; i < lists.numInfo && i < kMaxInfos; ++i)
        lists.info[i].enabled = 1;
    if (kvomThread* module = thread())
        module->InfVis(lists.info.data());
}

// ---- The user's choice and the view switch ---------------------------------------------

int TDiagnosiForm::showParametersStatesSelection()
{
    // Returns 1 when the module is running, whether or not the choice is then confirmed, and 0
    // when the system is not loaded or the communication is off.
    kvomThread* module = thread();
    if (!module || !module->blSystemLoaded.load())
        return 0;
    if (module->isRunning()) {
        // Refreshing stops while the boxes are open, so the rows do not change under the choice.
        // It is started again below if the selection does not go on and no new lists are awaited.
        timerUpdateDati->stop();
        // After a group change the choice waits for the module's new lists.
        const bool goOn = showSnapSelection([this] {
            timerUpdateDati->stop();
            selectParStatiText();
            if (!m_session->waitingForLists())
                timerUpdateDati->start(refreshPeriod);
        });
        if (!goOn && !m_session->waitingForLists())
            timerUpdateDati->start(refreshPeriod);
        return 1;
    }
    // Nothing of the form's follows the box.
    static_cast<void>(messagebox::warn(
        this, 450,
        diagListTr(QStringLiteral("Comunicazione con l'impianto\nnon disponibile.\nPremere il pulsante\n"
                                  "On/Off per riattivare la\ncomunicazione."))));
    return 0;
}

void TDiagnosiForm::selectParStatiText()
{
    kvomThread* module = thread();
    if (!module)
        return;
    // From here the module may not change its lists, because the slots read below must still fit
    // them when the choice is written back. Each way out after this line has to lift the ban,
    // including the one taken once the new lists are applied.
    module->setAbleModifyList(false);
    auto choice = std::make_unique<TSelectBox>(this, strImagesPath, scalefactory,
                                               diagListTr(QStringLiteral("Selezione parametri/stati")), 1);
    TSelectBox& box = *choice;
    box.moveCenterParentWidget(false);
    box.setMultiSelectable(true);
    // As many items can be ticked as the text view has rows, parameters and states together.
    box.setMaxSelectable(kTextRows);
    const int P = std::min(lists.numParametri, kMaxParameters);
    const int S = std::min(lists.numStati, kMaxStates);
    const int weight = CalculateScale(24, scalefactory);
    int row = 0;
    // Run twice: first the items on show, ticked, then the rest. Within a pass the parameters come
    // before the states, and the type, 1 or 2, tells them apart when the box is read back.
    const auto add = [&](bool shownPass) {
        for (int i = 0; i < P; ++i)
            if (lists.rowsParametri[i].shown == shownPass) {
                box.InsertTypedItem(diagShortText(cat().fileParametri, lists.parametri[lists.rowsParametri[i].index].code),
                                    QStringLiteral("[P]"), 1, weight);
                if (shownPass)
                    box.lstbxItems->selectIt(row);
                ++row;
            }
        for (int i = 0; i < S; ++i)
            if (lists.rowsStati[i].shown == shownPass) {
                box.InsertTypedItem(diagShortText(cat().fileStati, lists.stati[lists.rowsStati[i].index].code),
                                    QStringLiteral("[S]"), 2, weight);
                if (shownPass)
                    box.lstbxItems->selectIt(row);
                ++row;
            }
    };
    add(true);
    add(false);
    // The box marks its current row again when it opens, which in a
    // multiple choice toggles it: the last row ticked goes in unticked so
    // that every row on show opens ticked.
    if (box.lstbxItems->Selected() >= 0)
        box.lstbxItems->deselectIt(box.lstbxItems->Selected());
    // Slot order of the items as listed: the k-th item of a type stands for
    // that type's k-th slot in the order added.
    std::vector<RowPair> parameterSlots;
    std::vector<RowPair> stateSlots;
    // With slots A, B and C of which B is hidden, the box lists A, C and then B, and this makes
    // the same order. A change to the order of the insertions above must be made here too.
    for (int i = 0; i < P; ++i)
        if (lists.rowsParametri[i].shown)
            parameterSlots.push_back(lists.rowsParametri[i]);
    for (int i = 0; i < P; ++i)
        if (!lists.rowsParametri[i].shown)
            parameterSlots.push_back(lists.rowsParametri[i]);
    for (int i = 0; i < S; ++i)
        if (lists.rowsStati[i].shown)
            stateSlots.push_back(lists.rowsStati[i]);
    for (int i = 0; i < S; ++i)
        if (!lists.rowsStati[i].shown)
            stateSlots.push_back(lists.rowsStati[i]);

    // Each row as the mechanic left it: a parameter's or not, ticked or not;
    // nothing when the choice was left without confirming.
    struct Row
    {
        bool parameter;
        bool selected;
    };
    // There are two levels of answer: the outer one is empty when the form went while the box was
    // open, the inner one when the box was left without confirming. The rows are copied out by the
    // function given, so nothing reads the box afterwards.
    const std::optional<std::optional<std::vector<Row>>> answered = messagebox::ask(
        std::move(choice),
        [](TSelectBox& left, int code) -> std::optional<std::vector<Row>> {
            if (code != 0)
                return std::nullopt;
            std::vector<Row> rows;
            for (int r = 0; r < left.count(); ++r)
                rows.push_back({left.getItemType(r) == QLatin1String("1"), left.lstbxItems->isSelected(r)});
            return rows;
        },
        this);
    if (!answered) {
        // The form went with the choice open: nothing of it is touched, and
        // the module, the shell's, may change its lists again.
        if (kvomThread* current = CommonArea ? CommonArea->pKvomThread : nullptr)
            current->setAbleModifyList(true);
        return;
    }
    if (!*answered) {
        // Left without confirming: nothing changes, and the module may
        // change its lists again.
        module->setAbleModifyList(true);
        return;
    }
    // The rows are sorted into ticked and unticked for each type, keeping the order in which they
    // were listed. kP and kS count the items of each type met so far and so find the slot behind a
    // row.
    std::vector<RowPair> chosenP, otherP, chosenS, otherS;
    int kP = 0;
    int kS = 0;
    for (const Row& row : **answered) {
        const bool selected = row.selected;
        if (row.parameter && kP < int(parameterSlots.size())) {
            (selected ? chosenP : otherP).push_back({parameterSlots[kP++].index, selected});
        } else if (kS < int(stateSlots.size())) {
            (selected ? chosenS : otherS).push_back({stateSlots[kS++].index, selected});
        }
    }
    // The ticked slots are written first, so that the first numRowsParametri slots are exactly
    // those on show. With A, B and C listed and A and C ticked, the slots become A, C, B and the
    // count 2. The states follow the same rule.
    int i = 0;
    for (const RowPair& pair : chosenP)
        lists.rowsParametri[i++] = pair;
    for (const RowPair& pair : otherP)
        lists.rowsParametri[i++] = pair;
    i = 0;
    for (const RowPair& pair : chosenS)
        lists.rowsStati[i++] = pair;
    for (const RowPair& pair : otherS)
        lists.rowsStati[i++] = pair;
    lists.numRowsParametri = int(chosenP.size());
    lists.numRowsStati = int(chosenS.size());
    // The former choice goes before the new one is written. What is kept are codes and not
    // indexes, because setupTextArea looks them up again in lists whose order may have changed.
    lists.dropChoice();
    lists.choiceHeld = true;
    for (const RowPair& pair : chosenP)
        lists.chosenParameterCodes.push_back(lists.parametri[pair.index].code);
    for (const RowPair& pair : chosenS)
        lists.chosenStateCodes.push_back(lists.stati[pair.index].code);
    // The flags follow the slots before the lists go to the module, so what is polled matches what
    // is shown.
    for (int k = 0; k < P; ++k)
        lists.parametri[lists.rowsParametri[k].index].enabled = lists.rowsParametri[k].shown ? 1 : 0;
    for (int k = 0; k < S; ++k)
        lists.stati[lists.rowsStati[k].index].enabled = lists.rowsStati[k].shown ? 1 : 0;

    module->ParVis(lists.parametri.data(), blTakeVisibility, true);
    module->StatiVis(lists.stati.data(), blTakeVisibility, true);
    if (pages.lstbxTextSelection)
        pages.lstbxTextSelection->hide();
    raise(QStringLiteral("onSwitchingTextPageToNormal"));
    blParStatiChosen = true;
    // The ban on list changes is lifted and the refresh started when the module has dealt with the
    // new lists, not before. The thread is asked for again because it may no longer be the one the
    // choice began with.
    m_session->waitForListsApplied([this](bool) {
        kvomThread* current = thread();
        if (current)
            current->setAbleModifyList(true);
        if (current && current->isRunning())
            timerUpdateDati->start(refreshPeriod);
    });
}

// View 0 is the text page and 1 the simple page; the arrow keys call it on arrival at either. If
// the system is not loaded nothing changes, useSpLists included.
void TDiagnosiForm::switchTextSpView(int view)
{
    kvomThread* module = thread();
    if (!module || !module->blSystemLoaded.load())
        return;
    timerUpdateDati->stop();
    const bool running = module->isRunning();
    // A differing snap group means the module has to change group before the lists fit the view.
    // The dialog does that, starting from lastSnapGroup for the text view and from snapGroup for
    // the simple page.
    if (running && lists.listSnapGroups.count > 0 && lists.snapGroup != lists.lastSnapGroup) {
        TSnapForm dialog(this, nullptr, textDir(), strImagesPath, scalefactory,
                         diagListTr(QStringLiteral("Selezione snap")));
        dialog.setParsers(cat().fileParametri, cat().fileStati, cat().fileAttivazioni);
        dialog.setLastSnapSelected(view == 0 ? lists.lastSnapGroup : lists.snapGroup);
        dialog.setKvomComm(module);
        dialog.setSnapCode(lists.listSnapGroups.head ? lists.listSnapGroups.head->text2.toInt() : 0);
        dialog.moveCenterParentWidget(false);
        dialog.exec(1);
        module->takeListsChanged();
    }
    // The simple page gets lists of its own if it has rows of its own; otherwise it is served with
    // those of the text view.
    const bool simpleOwn = view == 1 && (lists.numRowsParametriSp != 0 || lists.numRowsStatiSp != 0);
    const auto [parameters, states] = lists.enableRowItems(simpleOwn, true);
    module->ParVis(parameters, blTakeVisibility, true);
    module->StatiVis(states, blTakeVisibility, true);
    refreshPeriod = 200;

    // Completes the switch. useSpLists changes here and not earlier, so until the module has taken
    // the new lists it still names the view before. The timer, stopped at the start, runs again
    // only while the module does.
    const auto finish = [this, view] {
        if (view == 0) {
            prlistPS_AreaText_itemSelected(pages.prlistPS_AreaText->Selected());
            lists.useSpLists = 0;
        } else {
            lists.useSpLists = 1;
        }
        kvomThread* current = thread();
        if (current && current->isRunning())
            timerUpdateDati->start(refreshPeriod);
    };
    // A running module is waited for, so that no refresh is drawn from lists half changed. With a
    // stopped one the switch is completed at once and the timer stays off.
    if (running)
        m_session->waitForListsApplied([finish](bool) { finish(); });
    else
        finish();
}
