// The diagnosis report: the rows a session appends (the start, the infos,
// the first reading, the values saved on request, errors, activations and
// erases, events of the link), the resolution of their placeholders into
// the texts of the language, the document with its head, the file in
// last50ad/ with its entry in last50diagnosi.dat.
//
// Rows hold placeholders ("#*/" + a kind + an operand) rather than texts, so
// one session's report can be written in whichever language is current when
// the form is left. Every text that comes from outside (catalogues, the
// workshop and operator files, the vehicle record, what the module or the
// user typed) reaches the document escaped, never as markup.

#include "diagnosis/tdiagnosisreport.h"

#include "core/globals.h"
#include "core/runstate.h"
#include "core/tinifiles.h"
#include "core/util.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "dialogs/tfreezeform.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "services/functionreport.h"
#include "services/last50index.h"
#include "services/savefailure.h"
#include "widgets/tfontcollector.h"
#include "widgets/messageboxes.h"
#include "widgets/tinputdata.h"
#include "widgets/tmessagebox.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QTime>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcDiagReport, "tester.diagnosis.report")

QString reportTr(const QString& text)
{
    return TTranslator::getInstance()->getTranslation(text);
}

// Written in the language of the moment, as the outcomes "OK" and "NOK".
const QString kFirstReadingIncomplete =
    QStringLiteral("Lettura incompleta: il modulo autodiagnosi non rispondeva, valori non letti");
const QString kStartedEndUnconfirmed = QStringLiteral("AVVIATA, ARRESTO NON CONFERMATO");
const QString kCancelledBeforeStart = QStringLiteral("ANNULLATA PRIMA DELL'AVVIO");
// The session ended before its first reading, with a link gone.
const QString kFirstReadingModuleLost =
    QStringLiteral("Prima lettura non eseguita: comunicazione con il modulo autodiagnosi interrotta");
const QString kFirstReadingVehicleLost =
    QStringLiteral("Prima lettura non eseguita: comunicazione con l'impianto interrotta");

// Text the module sends or the user types goes into the page as text: the
// three characters that would open markup are written as entities.
QString reportEscape(const QString& text)
{
    // Each character is judged once and its entity goes to a separate string, so the "&" of an
    // entity just written is not escaped again: "a<b&c" becomes "a&lt;b&amp;c". Quotes stay as
    // they are, so the result belongs between tags and not inside an attribute value.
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
    // The whole operand has to be a number: "120" gives 120 and "-1" gives -1, while "", "12x" and
    // a number too large for 64 bits give 0. A lookup then runs with code 0 instead of failing.
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 10);
    return ok ? n : 0;
}

// Catalogue texts are padded to their field width; the page needs none of it.
QString reportShortText(TParseStrings* catalogue, qint64 code)
{
    // A catalogue that is not loaded gives an empty text, so its placeholders vanish from the page
    // and the rest of the report is still written.
    return catalogue ? catalogue->getShortDescription(code).trimmed() : QString();
}

const QString kReportOperatorFile = QStringLiteral("./operatore.ini");

// The prompts are frameless windows, as every dialog of the tester.
const Qt::WindowFlags kReportPromptFlags = Qt::CustomizeWindowHint | Qt::FramelessWindowHint;

// The width carries its own unit ("60%"). The body goes in unchanged, since callers pass markup
// and placeholders in it; text from outside has to be made ready for the page before it comes
// here.
QString actCell(const QString& face, const QString& width, const QString& size, const QString& body)
{
    return QStringLiteral("<td width=\"") + width + QStringLiteral("\"><font size=\"") + size
           + QStringLiteral("\" face=\"") + face + QStringLiteral("\">") + body + QStringLiteral("</font></td>");
}

// The entry of a report in last50diagnosi.dat, dated now.
TLast50Entry diagIndexEntry(const QString& file)
{
    // Without the common area an empty record stands in, so an entry can still be made. With
    // blTpmsFlag set, maker, model and version come from the strReport fields, while fuel and
    // plant code still come from the vehicle record. The clock is read once for date and time, so
    // the two cannot fall on different sides of midnight.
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
    entry.strFile = file;
    return entry;
}

} // namespace

DiagnosisReport::DiagnosisReport(QWidget* owner, const DiagnosisLists& lists, Hooks hooks)
    : m_owner(owner)
    , lists(lists)
    , m_hooks(std::move(hooks))
{
}

void DiagnosisReport::begin()
{
    // One reading of the clock serves both the start time and the file name, so the two name the
    // same second.
    const QDateTime now = TReportClock::now();
    strStartTime = now.toString(QStringLiteral("yy-MM-dd hh-mm-ss"));
    const TCarDatabase car = CommonArea ? CommonArea->carDatabase : TCarDatabase();
    // Two reports begun in one second must not share a file: the second
    // takes the first free name after it.
    const QString name = reportFileName(car.strMarca, car.strModello, now);
    // reportFileName returns the folder with the name behind it, while freePath takes them apart,
    // so the folder's length is cut off the front. With a folder "last50ad/", nine characters,
    // mid(9) leaves the bare file name. This holds as long as both calls use the same reportFolder
    // text.
    const QString folder = TLast50Index::reportFolder(TLast50Index::Diagnosis);
    strReportFile = TFunctionReport::freePath(folder, name.mid(folder.size()));
}

// Does nothing until fileOnClose has set filedOnClose. After that the next session gets its own
// file, and kilometres, operator and plate are asked again, because buildDocument takes an empty
// strKm or strPlate and a false operatorAsked to mean that the question is still open. The rows
// are not touched here; clear() empties them.
void DiagnosisReport::beginAnotherIfFiled()
{
    if (!filedOnClose)
        return;
    filedOnClose = false;
    begin();
    strKm.clear();
    strPlate.clear();
    operatorAsked = false;
}

// The owed infos have to go together with the rows: each one holds the position of a row, and
// after a clear the same position would belong to a row of the next session. With both start-error
// flags down, addStartErrorsIfOwed does nothing until addStartRows or addRelinkRows raises the
// debt again.
void DiagnosisReport::clear()
{
    m_rows.clear();
    m_infosOwed.clear();
    forgetErrors();
    m_startErrorsOwed = false;
    m_startErrorsEarly = false;
}

void DiagnosisReport::replaceFont(const QString& before, const QString& now)
{
    // Rows have the font family written into them when they are appended, so a change of family
    // has to be carried into those already stored. The walk goes from item to item by plain
    // pointers and leaves ownership with the list.
    for (TList::Item* item = m_rows.head.get(); item; item = item->next.get()) {
        item->text.replace(before, now);
        item->text2.replace(before, now);
        item->text3.replace(before, now);
    }
}

bool DiagnosisReport::write(const Hidden& hidden, bool indexed)
{
    // buildDocument may wait in a prompt, and a form destroyed meanwhile takes this object with
    // it. Whether there was an owner is therefore noted in a local first: a null pointer
    // afterwards means "destroyed" only if there had been one. Until the check below has passed,
    // no member may be read or written.
    const bool owned = m_owner != nullptr;
    const QPointer<QWidget> owner = m_owner;
    QString document = buildDocument(hidden);
    if (owned && !owner)
        return false;
    // Resolution works on the local document, and the stored rows keep their placeholders. The
    // same session can thus be written again later, with more rows or in another language.
    resolvePlaceholders(document);

    // The folder is created when it is missing. The result of mkpath is not looked at here:
    // without a folder the write below fails, and that failure is what gets reported.
    const QString folder = QFileInfo(strReportFile).path();
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    // Without the note the report is not written (kept to be written
    // again): nothing would list it.
    m_written = (!indexed || TLast50Index::notePending(TLast50Index::Diagnosis, diagIndexEntry(strReportFile)))
                && TFunctionReport::writeDocument(strReportFile, document);
    // m_written outlives this call: fileOnClose reads it to decide whether the report may be
    // filed, so a failed rewrite also takes back the success of an earlier one.
    if (!m_written)
        qCWarning(lcDiagReport) << "the diagnosis report could not be written to" << strReportFile;
    return m_written;
}

// Call write() first. False has two meanings: either the report is not on disk, and nothing has
// been changed, or it is on disk but the index could not take its entry. m_written tells the two
// apart.
bool DiagnosisReport::fileOnClose(bool indexed)
{
    // A report not written is kept, rows and all, to be written again.
    if (!m_written) {
        qCWarning(lcDiagReport) << "the diagnosis report is not written yet:" << strReportFile;
        return false;
    }
    // Set before the index is tried: the file is already on disk, so a failing index must not make
    // the report count as pending again. filedOnClose lets the next beginAnotherIfFiled choose a
    // new file.
    blReportPending = false;
    filedOnClose = true;
    // A report that is not indexed ends here as a success and leaves m_filed as it was.
    if (!indexed)
        return true;
    TLast50Index index(TLast50Index::Diagnosis);
    m_filed = index.fileReport(diagIndexEntry(strReportFile));
    if (!m_filed)
        qCWarning(lcDiagReport) << "the diagnosis index could not be written:" << index.path();
    return m_filed;
}

// There are three results: true to write again, false to leave without saving, and no value when a
// box went away unanswered. In the last case the owner may be gone and this object with it, so the
// caller should return without touching either.
std::optional<bool> DiagnosisReport::askToTryAgain() const
{
    for (;;) {
        const std::optional<int> answer =
            savefailure::ask(m_owner, reportTr(QStringLiteral("Il report non è stato salvato.")), strReportFile,
                             reportTr(QStringLiteral("Il report resta in memoria: Invio per riprovare, "
                                                     "Esc per uscire senza salvarlo.")),
                             QStringLiteral("reportNotSaved"));
        if (!answer)
            return std::nullopt;
        // The answer 1 is Return. Return on the first box gives true; Esc there and Return on the
        // second gives false; Esc on both comes round to the first box again. One stray Esc
        // therefore does not lose the report.
        if (*answer == 1)
            return true;
        // Esc ends the session's only record: asked once more.
        std::unique_ptr<TMessageBox> box = messagebox::make(
            m_owner, 450, 1, reportTr(QStringLiteral("Attenzione")),
            reportTr(QStringLiteral("Uscire senza salvare il report?")));
        box->setObjectName(QStringLiteral("reportLeaveUnsaved"));
        // Giving up the session's only record takes Return alone: Right,
        // which stands for Return on the other boxes, is pressed on the way
        // to the box's cross, which sits on the right.
        box->init(true, true, false, true);
        const std::optional<int> leave = messagebox::ask(std::move(box));
        if (!leave)
            return std::nullopt;
        if (*leave == 1)
            return false;
    }
}

// The way out after askToTryAgain has answered false. filedOnClose is not set, so
// beginAnotherIfFiled does not take this report for a filed one.
void DiagnosisReport::leaveUnwritten()
{
    blReportPending = false;
    qCWarning(lcDiagReport) << "the diagnosis report was left unwritten:" << strReportFile;
    // Its note goes; a version of it written earlier in the session (the
    // report page shows one) is listed rather than left unnamed.
    TLast50Index(TLast50Index::Diagnosis).completePending();
}

bool DiagnosisReport::tellNotWritten() const
{
    return savefailure::tell(m_owner, reportTr(QStringLiteral("Il report non è stato salvato.")), strReportFile,
                      QStringLiteral("reportNotSaved"));
}

bool DiagnosisReport::tellNotFiled() const
{
    // The report stays where it was written: it can be opened or copied
    // off, only the history does not name it.
    return savefailure::tell(m_owner, savefailure::notListedText(TLast50Index::Diagnosis),
                      TLast50Index::fileName(TLast50Index::Diagnosis), QStringLiteral("reportNotListed"));
}

// Numbers start at 1 and are the positions in the table: 1 is "INIZIO ORA TEST:" and 5 is "PRIMA
// LETTURA PARAMETRI/STATI". Rows hold these numbers as two digits, so a new caption goes at the
// end; one put in the middle would shift the captions of the rows that name later numbers.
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
        "ERRORI NON CANCELLATI",
        "Cancellazione annullata",
        "Il modulo non risponde",
        "Non letto",
        "CANCELLAZIONE ERRORI NON CONFERMATA",
    };
    // The count comes from the table itself, so an added caption is reachable without another
    // change. With 27 entries, 0 and 28 both give an empty text, which resolvePlaceholders takes
    // for "nothing to show".
    constexpr int count = int(sizeof(captions) / sizeof(captions[0]));
    if (number < 1 || number > count)
        return QString();
    return QString::fromUtf8(captions[number - 1]);
}

// Each pass walks the whole document for one kind of placeholder and goes on behind what it has
// just inserted. The captions come first because they have no closing "@"; the kinds that carry an
// operand follow.
void DiagnosisReport::resolvePlaceholders(QString& text) const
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
            // A number that cannot be read or is outside the table leaves the replacement empty,
            // so the six characters disappear from the page. Caption 5 is also dropped while
            // iSimpleFunctionSel is set, matching addFirstReading, which writes no values under it
            // in that case.
            const QString caption = ok ? reportCaption(number) : QString();
            if (!caption.isEmpty() && !(number == 5 && iSimpleFunctionSel != 0))
                replacement = TInternationalizator::getAsciiUnicodedString(reportTr(caption));
            // A marker at the very end of the text may have fewer than six characters left, so the
            // length is cut to what is there.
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
                // The flag is the two characters behind the "@". At the end of the text mid() may
                // return fewer, and the length grows by what was really taken, so the replacement
                // does not run past the end.
                flag = text.mid(end + 1, 2);
                length += flag.size();
            }
            const QString replacement = TInternationalizator::getAsciiUnicodedString(resolve(reportOperand(operand), flag));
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
    // Builds the resolver for a plain catalogue lookup: it keeps the catalogue's pointer and
    // ignores the flag. A null pointer is allowed and gives empty texts through reportShortText.
    const auto catalogue = [](TParseStrings* file) {
        return [file](qint64 code, const QString&) { return reportShortText(file, code); };
    };
    // The kinds have to match what addValueRows writes: "^" is a parameter's name, ")" its unit,
    // "(" a state's name and "$" the text of a state's value. A kind changed here without the row
    // that writes it would leave raw markers on the page.
    lookupPass(QLatin1Char('^'), catalogue(cat().fileParametri), false);
    lookupPass(QLatin1Char(')'), catalogue(cat().fileUnitaMisura), false);
    lookupPass(QLatin1Char('('), catalogue(cat().fileStati), false);
    lookupPass(QLatin1Char('$'), catalogue(cat().filePossibiliStati), false);
    // Unlike the other kinds, this operand is a position in the activation list and not a
    // catalogue code, so it is resolved against the list as it stands when the document is
    // written. A position outside the filled part gives an empty text instead of reading beyond
    // it.
    lookupPass(QLatin1Char('%'), [this](qint64 entry, const QString&) {
        if (entry < 0 || entry >= std::min(lists.numAttivazioni, DiagnosisLists::kMaxActivations))
            return QString();
        return reportShortText(cat().fileAttivazioni, lists.attivazioni[entry].code);
    }, false);
    // The sign is given by its character number, here and in addInfoRows, so the match does not
    // depend on how the source file is encoded.
    lookupPass(QChar(0x00A3), catalogue(cat().fileInfo), false);
}

// A number is printed when the value is above -1000000, the parameter has a code and is enabled,
// and the value is none of the marks: 3.14159 with two decimals gives "3.14". What is left gets a
// sign, and the order of the tests counts: in a saved row, a simple-page label without a code
// shows dashes even when its value is MARKER_FD.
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
    // MARKER_FE becomes "0" in the saved rows of the full page. In a first reading, or on the
    // simple page, it falls through to the dashes.
    if (value == TKvomValues::MARKER_FE && savedRows && !simplePage)
        return QStringLiteral("0");
    return QStringLiteral("--------");
}

QString DiagnosisReport::errorRow(const TerroriA& error) const
{
    // The texts stay empty when there is no common area: the row is still returned, with its
    // blanks and without content.
    QString description, description2, codeText, kindText, shortCode, fullCode;
    if (CommonArea)
        CommonArea->errorSettingCode.getCodeError(error, cat().fileErroriSae, cat().fileErroriMake, description,
                                                  description2, codeText, kindText, shortCode, fullCode);
    const QString open = QStringLiteral("<br><font size=\"5\" face=\"") + fontFamily() + QStringLiteral("\">");
    const QString text = TInternationalizator::getAsciiUnicodedString(description);
    const QString three = QStringLiteral("   ");
    // With three-byte codes the full code leads the row and the short code is left out. Otherwise
    // the short code leads and the full one stands behind the description.
    if (CommonArea && CommonArea->errorSettingCode.blThreeByte)
        return open + fullCode + three + text + three + kindText + QStringLiteral("</font>");
    return open + shortCode + three + text + three + fullCode + QStringLiteral("    ") + kindText
           + QStringLiteral("</font>");
}

// Appends the rows of a table that the caller has already opened and will close. simplePage picks
// one of two parallel sets of lists, and savedRows changes how reportValueCell shows values that
// are no number. Counts are cut to the capacity of the arrays, so a larger count cannot read past
// them.
void DiagnosisReport::addValueRows(bool simplePage, bool savedRows)
{
    const QString face = fontFamily();
    const QString cell = QStringLiteral("<font size=\"5\" face=\"") + face + QStringLiteral("\">");
    const TparametriA* parameters = simplePage ? lists.parametriSp.data() : lists.parametri.data();
    const TstatiA* states = simplePage ? lists.statiSp.data() : lists.stati.data();
    const DiagnosisLists::RowPair* parameterRows = simplePage ? lists.rowsParametriSp.data() : lists.rowsParametri.data();
    const DiagnosisLists::RowPair* stateRows = simplePage ? lists.rowsStatiSp.data() : lists.rowsStati.data();
    const int parameterCount = std::min(simplePage ? lists.numRowsParametriSp : lists.numRowsParametri, DiagnosisLists::kMaxParameters);
    const int stateCount = std::min(simplePage ? lists.numRowsStatiSp : lists.numRowsStati, DiagnosisLists::kMaxStates);

    for (int r = 0; r < parameterCount; ++r) {
        const DiagnosisLists::RowPair& row = parameterRows[r];
        // A row pair links a place on the screen to an entry of the list. The report follows the
        // order of the screen, leaves out hidden rows and skips an index that points outside the
        // list.
        if (!row.shown || row.index < 0 || row.index >= DiagnosisLists::kMaxParameters)
            continue;
        const TparametriA& p = parameters[row.index];
        // One table row is spread over three items: this one opens it, the next holds the value
        // and the third closes it, so they must stay together and in this order. Name and unit are
        // placeholders resolved when the document is written; the value is fixed now as text,
        // because the live one goes on changing.
        m_rows.addItem(QStringLiteral("<tr><td width=\"60%\">") + cell + QStringLiteral("#*/^")
                                + QString::number(p.code) + QStringLiteral("@</font></td>"),
                            false);
        m_rows.addItem(QStringLiteral("<td width=\"20%\">") + cell + reportValueCell(p, simplePage, savedRows)
                                + QStringLiteral("</font></td>"),
                            false);
        m_rows.addItem(QStringLiteral("<td width=\"20%\">") + cell + QStringLiteral("#*/)")
                                + QString::number(p.unit) + QStringLiteral("@</font></td></tr>"),
                            false);
    }
    for (int r = 0; r < stateCount; ++r) {
        const DiagnosisLists::RowPair& row = stateRows[r];
        if (!row.shown || row.index < 0 || row.index >= DiagnosisLists::kMaxStates)
            continue;
        const TstatiA& s = states[row.index];
        m_rows.addItem(QStringLiteral("<tr><td width=\"60%\">") + cell + QStringLiteral("#*/(")
                                + QString::number(s.code) + QStringLiteral("@</font></td>"),
                            false);
        // A state's value is itself a code with a text in a catalogue, so it is stored as a
        // placeholder too. The number is that of this moment, the language that of the writing.
        // States have no unit, hence the empty third cell.
        m_rows.addItem(QStringLiteral("<td width=\"20%\">") + cell + QStringLiteral("#*/$")
                                + QString::number(s.value) + QStringLiteral("@</font></td>"),
                            false);
        m_rows.addItem(QStringLiteral("<td width=\"20%\"></td></tr>"), false);
    }
}

// Tells in advance whether addSavedValueRows would write at least one value. It uses the same
// conditions as that method and addValueRows (the list in use, the row shown, the index in range),
// so a change there has to be made here as well, or the two would disagree about an empty table.
bool DiagnosisReport::hasValueRows() const
{
    if (lists.useSpLists != 0 && lists.useSpLists != 1)
        return false;
    const bool simplePage = lists.useSpLists == 1;
    // The smaller of count and capacity bounds the loop, and a count of zero or less gives false
    // without looking at a row.
    const auto anyShown = [](const DiagnosisLists::RowPair* rows, int count, int capacity) {
        for (int r = 0; r < std::min(count, capacity); ++r)
            if (rows[r].shown && rows[r].index >= 0 && rows[r].index < capacity)
                return true;
        return false;
    };
    return anyShown(simplePage ? lists.rowsParametriSp.data() : lists.rowsParametri.data(),
                    simplePage ? lists.numRowsParametriSp : lists.numRowsParametri, DiagnosisLists::kMaxParameters)
           || anyShown(simplePage ? lists.rowsStatiSp.data() : lists.rowsStati.data(),
                       simplePage ? lists.numRowsStatiSp : lists.numRowsStati, DiagnosisLists::kMaxStates);
}

// The values of the page on view under a caption and the time of saving.
void DiagnosisReport::addSavedValueRows(const QString& caption)
{
    const QString cell = QStringLiteral("<font size=\"5\" face=\"") + fontFamily() + QStringLiteral("\">");
    const QString time = TReportClock::now().time().toString(QStringLiteral("hh:mm"));
    m_rows.addItem(QStringLiteral("<br>"), false);
    m_rows.addItem(QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\">"),
                        false);
    m_rows.addItem(QStringLiteral("<tbody>"), false);
    m_rows.addItem(QStringLiteral("<tr><td width=\"60%\">") + cell + QStringLiteral("<b>") + caption
                            + QStringLiteral("</b></font></td>"),
                        false);
    m_rows.addItem(QStringLiteral("<td width=\"20%\">") + cell + QStringLiteral("<b>") + time
                            + QStringLiteral("</b></font></td>"),
                        false);
    m_rows.addItem(QStringLiteral("<td width=\"20%\"></td></tr>"), false);
    // With a list selection other than 0 or 1 the table holds its caption row and no values.
    if (lists.useSpLists == 0 || lists.useSpLists == 1)
        addValueRows(lists.useSpLists == 1, true);
    m_rows.addItem(QStringLiteral("</tbody></table>"), false);
}

void DiagnosisReport::addStartErrorRows()
{
    const QString font = QStringLiteral("<font size=\"5\" face=\"") + fontFamily() + QStringLiteral("\">");
    m_rows.addItem(QStringLiteral("<br>") + font + QStringLiteral("<b>#*/?03</b></font>"), false);
    bool anyError = false;
    // A negative code marks a place without an error and is passed over. What counts for the line
    // "Nessun errore presente" below is therefore the rows written and not numErrori: a list of
    // three negative codes still gets that line.
    for (int i = 0; i < std::min(lists.numErrori, DiagnosisLists::kMaxErrors); ++i) {
        if (lists.errori[i].code < 0)
            continue;
        m_rows.addItem(errorRow(lists.errori[i]), false);
        anyError = true;
    }
    if (!anyError)
        m_rows.addItem(QStringLiteral("<br>") + font + QStringLiteral("#*/?04</font>"), false);
    m_rows.addItem(QStringLiteral("<br>"), false);
}

void DiagnosisReport::addStartErrorsIfOwed()
{
    // An erase before the first reading would leave that reading nothing
    // to show of the errors the unit had: they are written now, before it.
    if (!m_startErrorsOwed)
        return;
    // The two flags move together: the debt is settled here, and m_startErrorsEarly tells
    // addFirstReading that the block is already in the report. A second erase before the first
    // reading finds nothing owed and adds no second copy.
    m_startErrorsOwed = false;
    m_startErrorsEarly = true;
    addStartErrorRows();
}

// Writes the infos, the errors at the start and the values, in that order. A gap does not stop it:
// infos and errors are written as far as the lists hold them, and a sentence with the reason takes
// the place of the values.
void DiagnosisReport::addFirstReading(ReadingGap gap)
{
    const bool complete = gap == ReadingGap::None;
    const QString face = fontFamily();
    const QString font = QStringLiteral("<font size=\"5\" face=\"") + face + QStringLiteral("\">");
    addInfoRows();
    // Written already when an erase came first.
    if (!m_startErrorsEarly)
        addStartErrorRows();
    // Both flags are put back once the errors are in, so a later erase adds nothing and the next
    // link starts afresh when addStartRows or addRelinkRows sets them.
    m_startErrorsOwed = false;
    m_startErrorsEarly = false;
    m_rows.addItem(QStringLiteral("<p>") + font + QStringLiteral("<b>#*/?05</b></font></p>"), false);
    if (!complete) {
        // Any gap other than the two lost links gets the sentence about an incomplete reading.
        const QString& why = gap == ReadingGap::ModuleLost    ? kFirstReadingModuleLost
                             : gap == ReadingGap::VehicleLost ? kFirstReadingVehicleLost
                                                              : kFirstReadingIncomplete;
        m_rows.addItem(QStringLiteral("<p>") + font + TInternationalizator::getAsciiUnicodedString(reportTr(why))
                           + QStringLiteral("</font></p>"),
                       false);
    }
    m_rows.addItem(QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\">"),
                        false);
    m_rows.addItem(QStringLiteral("<tbody>"), false);
    // Values the module had stopped refreshing are no reading.
    if (iSimpleFunctionSel == 0 && complete)
        addValueRows(lists.useSpLists != 0, false);
    m_rows.addItem(QStringLiteral("</tbody></table>"), false);
    m_rows.addItem(QStringLiteral("<br>"), false);
    // Set after a reading with a gap as well: the section has been written, if with a reason
    // instead of values.
    blFirstReadingDone = true;
}

// What the report names after "ID:": the unit's identification of the
// vehicle database record. A vehicle of a TPMS import is none of the
// database's and has no record: its system is identified by the number the
// import names (the number the selection showed), not by what a vehicle
// chosen earlier left in the record.
QString DiagnosisReport::unitIdentification(const TCarDatabase& car)
{
    if (CommonArea && CommonArea->blTpmsFlag)
        return CommonArea->strTpmsIdSistema.trimmed();
    return car.strEcuKey;
}

// There are three outcomes to keep apart: no value when the box went away, an answer with given
// false when the user cancelled, and given true with the text, which may be empty.
std::optional<DiagnosisReport::Answer> DiagnosisReport::prompt(const char* name, const QString& message,
                                                               const QString& preset) const
{
    // The prompt is the owner's child: a form destroyed while it waits (a
    // script, the main window leaving) takes it along, and with it this
    // report, which the caller then leaves untouched.
    auto input = std::make_unique<TInputData>(m_owner, name, kReportPromptFlags, message, false);
    if (!preset.isEmpty())
        input->setStringValue(preset);
    // ask() takes the box over, so the text is picked up inside the callback, while the box still
    // exists.
    return messagebox::ask(std::move(input), [](TInputData& box, int) {
        Answer answer;
        answer.given = !box.wasCancelled();
        if (answer.given)
            answer.text = box.text();
        return answer;
    });
}

// Puts the head, the workshop, the vehicle and then the rows together, with the placeholders still
// in the text. It may stop to ask the user. An empty result means that a prompt went away with its
// form, and the code on that path touches no member after the wait.
QString DiagnosisReport::buildDocument(const Hidden& hidden)
{
    const QString face = fontFamily();
    const auto enc = [](const QString& text) { return TInternationalizator::getAsciiUnicodedString(text); };
    QString doc;
    doc += QStringLiteral("<html><head></head><body>");
    doc += QStringLiteral("<table width=\"100%\" border=\"0\"><tbody>");
    doc += QStringLiteral("<tr><td width=\"100%\"><font size=\"5\" face=\"") + face + QStringLiteral("\"><b>");
    doc += enc(strOwner);
    doc += QStringLiteral("<td width=\"30%\"><div align=\"right\"><img src=\"logopnt.png\"></img></p></div></td></tr>");
    doc += QStringLiteral("</font></td></tr>");
    doc += QStringLiteral("</tbody></table><br>");

    const TWorkshopLines workshop = TWorkshopLines::read(TFunctionReport::kWorkshopFile);
    const auto utf = [](const QString& text) { return TInternationalizator::getUtf8UnicodedString(text); };
    doc += QStringLiteral("<table width=\"100%\" border=\"0\"><tbody>");
    doc += QStringLiteral("<tr><td width=\"70%\"><font size=\"4\" face=\"") + face + QStringLiteral("\">");
    doc += utf(workshop.strRagioneSociale) + QStringLiteral("<br>") + utf(workshop.strIndirizzo)
           + QStringLiteral("<br>") + utf(workshop.strCitta) + QStringLiteral(" (") + utf(workshop.strProvincia)
           + QStringLiteral(")<br>") + utf(workshop.strTelefono);
    doc += QStringLiteral("</font></td>");
    doc += QStringLiteral("</tbody></table>");

    const TCarDatabase car = CommonArea ? CommonArea->carDatabase : TCarDatabase();
    // The vehicle's table appears when a vehicle has been selected and at least one of its four
    // texts may be shown.
    if (car.iCarSelected == 1 && !(hidden.maker && hidden.fuel && hidden.model && hidden.version)) {
        doc += QStringLiteral("<table width=\"100%\" border=\"0\"><tbody>");
        if (!(hidden.maker && hidden.fuel)) {
            doc += QStringLiteral("<tr><td width=\"50%\"><font size=\"5\" face=\"") + face + QStringLiteral("\"><b>");
            if (!hidden.maker)
                doc += enc(car.strMarca) + QLatin1Char(' ');
            if (!hidden.fuel)
                doc += enc(QGenericForm::descrizioneCarburante(car.iCarburante));
            doc += QStringLiteral("</font></td>");
            doc += QStringLiteral("<td width=\"50%\"><font size=\"3\" face=\"") + face + QStringLiteral("\"><b>");
            doc += enc(reportTr(QStringLiteral("ID:")) + unitIdentification(car));
            doc += QStringLiteral("</font></td></tr>");
        }
        // The questions about kilometres, operator and plate sit inside this block: with both
        // model and version hidden they are neither asked nor written, nor are the plant and the
        // database release.
        if (!(hidden.model && hidden.version)) {
            doc += QStringLiteral("<tr><td width=\"50%\"><font size=\"5\" face=\"") + face + QStringLiteral("\"><b>");
            if (!hidden.model)
                doc += enc(car.strModello) + QLatin1Char(' ');
            if (!hidden.version)
                doc += enc(car.strVersione);
            doc += QStringLiteral("</font></td>");
            doc += QStringLiteral("<td width=\"50%\"><font size=\"3\" face=\"") + face + QStringLiteral("\"><b>");
            doc += enc(reportTr(QStringLiteral("Versione Autodiagnosi:"))) + QLatin1Char(' ') + enc(strReleaseDbAd);
            doc += QStringLiteral("</font></td></tr>");
            doc += QStringLiteral("<tr><td width=\"100%\"><font size=\"5\" face=\"") + face + QStringLiteral("\"><b>");
            doc += enc(QGenericForm::descrizioneImpianto(car.iPlantCode));
            doc += QStringLiteral("</font></td></tr>");

            // Km, operator and plate are asked once per form; a cancelled
            // prompt leaves a blank, so the question does not come back.
            // Every report of the form holds what was given: the last one
            // overwrites the file the earlier ones wrote.
            if (globalConfig.querykm) {
                // An empty strKm means "not asked yet". The single blank stored below, after a
                // cancelled or an empty answer, is what keeps the prompt from returning at the
                // next write. The plate works in the same way.
                if (strKm.isEmpty()) {
                    const std::optional<Answer> answer =
                        prompt("inputData3", reportTr(QStringLiteral("Inserire il chilometraggio del veicolo")));
                    if (!answer)
                        return QString();
                    if (answer->given)
                        strKm = answer->text;
                    if (strKm.isEmpty())
                        strKm = QStringLiteral(" ");
                }
                doc += QStringLiteral("<tr><td width=\"60%\"><font size=\"5\" face=\"Arial\"><b>");
                doc += enc(reportTr(QStringLiteral("Km percorsi"))) + QStringLiteral(": ") + reportEscape(strKm);
                doc += QStringLiteral("</b></font></td></tr>");
            }
            if (globalConfig.queryoperator) {
                // The operator needs a flag of its own, because emptiness would not tell whether
                // the question was put: the name is filled from the file before the prompt and may
                // rightly be empty afterwards.
                if (!operatorAsked) {
                    TIniFiles operatorIni(kReportOperatorFile, false);
                    strOperator = operatorIni.GetStringValue(QStringLiteral("operator"),
                                                                    QStringLiteral("operator"), QString());
                    const std::optional<Answer> answer =
                        prompt("inputData2", reportTr(QStringLiteral("Nome operatore:")), strOperator);
                    // Has to come before the name is stored: with the form gone, strOperator is
                    // gone too, and the file keeps the name it had.
                    if (!answer)
                        return QString();
                    // A cancelled prompt keeps the name read from the file, and that name goes
                    // into the report and back into the file.
                    if (answer->given)
                        strOperator = answer->text;
                    operatorIni.WriteStringValue(QStringLiteral("operator"), QStringLiteral("operator"),
                                                 strOperator);
                    operatorAsked = true;
                }
                doc += QStringLiteral("<tr><td width=\"33%\"><font size=\"5\" face=\"Arial\"><b>");
                // The prompt's text heads the name: a blank between them.
                doc += enc(reportTr(QStringLiteral("Nome operatore:")) + QLatin1Char(' ')) + enc(strOperator);
                doc += QStringLiteral("</b></font></td></tr>");
            }
            if (globalConfig.queryplatenumber) {
                if (strPlate.isEmpty()) {
                    const std::optional<Answer> answer = prompt("inputData3", reportTr(QStringLiteral("Targa Veicolo")));
                    if (!answer)
                        return QString();
                    if (answer->given)
                        strPlate = answer->text;
                    if (strPlate.isEmpty())
                        strPlate = QStringLiteral(" ");
                }
                doc += QStringLiteral("<tr><td width=\"33%\"><font size=\"5\" face=\"Arial\"><b>");
                doc += enc(reportTr(QStringLiteral("Targa Veicolo"))) + QStringLiteral(": ")
                       + reportEscape(strPlate);
                doc += QStringLiteral("</b></font></td></tr>");
            }
        }
        doc += QStringLiteral("</tbody></table><p>");
    }

    if (m_rows.count > 0) {
        const TList::Item* item = m_rows.head.get();
        // The first five items are the ones addStartRows appends: the opening of the table, the
        // caption, the date, the time and the closing. The line break goes after them. If that
        // method wrote one item more or fewer, the break would land inside a table or after the
        // next section's first item. With fewer than five rows the loop just runs out.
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

// Has to add exactly five items and be the first to add some, because buildDocument places a line
// break after the fifth. It also records that the errors at the start are owed: addFirstReading
// writes them, or addStartErrorsIfOwed does when an erase comes sooner.
void DiagnosisReport::addStartRows()
{
    m_startErrorsOwed = true;
    m_startErrorsEarly = false;
    const QDateTime now = TReportClock::now();
    const QString date = now.date().toString(strDateFormat);
    const QString time = now.time().toString(QStringLiteral("hh:mm"));
    m_rows.addItem(
        QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\"><tbody>"), false);
    m_rows.addItem(
        QStringLiteral("<tr><td width=\"60%\"><font size=\"5\" face=\"Arial\"><b>#*/?01</b></font></td>"), false);
    m_rows.addItem(QStringLiteral("<td width=\"20%\"><font size=\"5\" face=\"Arial\"><b>") + date
                            + QStringLiteral("</b></font></td>"),
                        false);
    m_rows.addItem(QStringLiteral("<td width=\"20%\"><font size=\"5\" face=\"Arial\"><b>") + time
                            + QStringLiteral("</b></font></td></tr>"),
                        false);
    m_rows.addItem(QStringLiteral("</tbody></table>"), false);
}

void DiagnosisReport::addEventRows(const QString& caption)
{
    // The font collector may not exist yet, in which case the plain family name is used.
    const QString family = fc ? fc->translateFontFamily(QStringLiteral("Arial")) : QStringLiteral("Arial");
    const QString time = TReportClock::now().time().toString(QStringLiteral("hh:mm"));
    m_rows.addItem(QStringLiteral("<table style=\"text-align: left; width: 50%;\" border=\"0\" "
                                       "cellspacing=\"1\" cellpadding=\"1\">"),
                        false);
    m_rows.addItem(QStringLiteral("<tbody>"), false);
    m_rows.addItem(QStringLiteral("<tr><td style=\"width: 60%;\"><font size=\"5\" face=\"") + family
                            + QStringLiteral("\"><b>") + caption + QStringLiteral("</b></font></td>"),
                        false);
    m_rows.addItem(QStringLiteral("<td style=\"vertical-align: top; width: 20%;\"><font size=\"5\" face=\"")
                            + family + QStringLiteral("\"><b>") + time + QStringLiteral("</b></font></td>"),
                        false);
    m_rows.addItem(QStringLiteral("<td style=\"vertical-align: top; width: 20%;\"><font size=\"5\" face=\"")
                            + family + QStringLiteral("\"></font></td></tr>"),
                        false);
    m_rows.addItem(QStringLiteral("</table></tbody>"), false);
    m_rows.addItem(QStringLiteral("<br>"), false);
}
void DiagnosisReport::addRelinkRows(const QString& caption)
{
    // A restored link starts a new account: the module's errors are owed again, and the next first
    // reading or an erase before it writes them. addEventRows leaves these flags alone, so an
    // ordinary event in between does not bring the error block back.
    m_startErrorsOwed = true;
    m_startErrorsEarly = false;
    const QString family = fontFamily();
    const QDateTime now = TReportClock::now();
    const QString date = now.date().toString(strDateFormat);
    const QString time = now.time().toString(QStringLiteral("hh:mm"));
    m_rows.addItem(QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\">"),
                        false);
    m_rows.addItem(QStringLiteral("<tbody>"), false);
    m_rows.addItem(QStringLiteral("<tr><td width=\"60%\"><font size=\"5\" face=\"") + family
                            + QStringLiteral("\"><b>") + caption + QStringLiteral("</b></font></td>"),
                        false);
    m_rows.addItem(QStringLiteral("<td width=\"20%\"><font size=\"5\" face=\"") + family + QStringLiteral("\"><b>")
                            + date + QStringLiteral("</b></font></td>"),
                        false);
    m_rows.addItem(QStringLiteral("<td width=\"20%\"><font size=\"5\" face=\"") + family + QStringLiteral("\"><b>")
                            + time + QStringLiteral("</b></font></td></tr>"),
                        false);
    m_rows.addItem(QStringLiteral("</tbody></table>"), false);
}

// Lists the errors held in the lists at the time of the call, so they have to be read from the
// module again after the erase and before this. Otherwise the errors from before it would appear
// under the caption for those left.
void DiagnosisReport::addAfterEraseRows()
{
    const QString family = fontFamily();
    const QString open = QStringLiteral("<br><font size=\"5\" face=\"") + family + QStringLiteral("\">");
    m_rows.addItem(QStringLiteral("<br>"), false);
    m_rows.addItem(open + QStringLiteral("<b>#*/?22</b></font>"), false);
    bool any = false;
    for (int i = 0; i < lists.numErrori && i < DiagnosisLists::kMaxErrors; ++i) {
        if (lists.errori[i].code < 0)
            continue;
        m_rows.addItem(errorRow(lists.errori[i]), false);
        any = true;
    }
    if (!any)
        m_rows.addItem(open + QStringLiteral("#*/?04</font>"), false);
}
void DiagnosisReport::addErrorRows(const QString& shortCode, const QString& description, const QString& codeText,
                                 const QString& kindText)
{
    // The four texts are inserted as they come, so the caller hands them over ready for the page.
    // The caption is placeholder 11 with the time directly behind it.
    const QString face = fontFamily();
    const QString time = TReportClock::now().time().toString(QStringLiteral("hh:mm"));
    m_rows.addItem(QStringLiteral("<br>"), false);
    m_rows.addItem(QStringLiteral("<font size=\"5\" face=\"") + face + QStringLiteral("\"><b>#*/?11") + time
                            + QStringLiteral("</b></font>"),
                        false);
    m_rows.addItem(QStringLiteral("<br>"), false);
    m_rows.addItem(QStringLiteral("<table style=\"text-align: left; width: 70%;\" border=\"0\" cellspacing=\"1\" "
                                       "cellpadding=\"1\"><tbody>"),
                        false);
    m_rows.addItem(QStringLiteral("<tr><td style=\"width: 20%;\"><font size=\"5\" face=\"") + face
                            + QStringLiteral("\"><b>") + shortCode + QStringLiteral("</b></font></td>"),
                        false);
    m_rows.addItem(QStringLiteral("<td style=\"vertical-align: top; width: 60%;\"><font size=\"5\" face=\"") + face
                            + QStringLiteral("\"><b>") + description + QStringLiteral("   ") + codeText
                            + QStringLiteral("</b></font></td>"),
                        false);
    m_rows.addItem(QStringLiteral("<td style=\"vertical-align: top; width: 20%;\"><font size=\"5\" face=\"") + face
                            + QStringLiteral("\"><b>") + kindText + QStringLiteral("</b></font></td></tr>"),
                        false);
    m_rows.addItem(QStringLiteral("</tbody></table>"), false);
}
void DiagnosisReport::addOutcomeRows(int index, bool success, bool setup)
{
    // The outcome is translated now and stays in this language, while the activation's name beside
    // it is a placeholder and follows the language of the writing.
    addResultRows(index, reportTr(success ? QStringLiteral("OK") : QStringLiteral("NOK")), setup);
}

void DiagnosisReport::addNotRunRows(int index, bool setup)
{
    addResultRows(index, TInternationalizator::getAsciiUnicodedString(reportTr(kCancelledBeforeStart)), setup);
}

void DiagnosisReport::addUnconfirmedEndRows(int index)
{
    addResultRows(index, TInternationalizator::getAsciiUnicodedString(reportTr(kStartedEndUnconfirmed)), false);
}

void DiagnosisReport::addResultRows(int index, const QString& result, bool setup)
{
    const QString face = fontFamily();
    const QString time = QTime::currentTime().toString(QStringLiteral("hh:mm"));
    m_rows.addItem(QStringLiteral("<br>"), false);
    m_rows.addItem(QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\">"),
                        false);
    m_rows.addItem(QStringLiteral("<tbody>"), false);
    m_rows.addItem(QStringLiteral("<tr>")
                            + actCell(face, QStringLiteral("60%"), QStringLiteral("5"),
                                      QStringLiteral("<b>#*/%") + QString::number(index) + QStringLiteral("@</b>")),
                        false);
    m_rows.addItem(actCell(face, QStringLiteral("20%"), QStringLiteral("5"),
                                QStringLiteral("<b>") + result + QStringLiteral("</b>")),
                        false);
    // The setup's row keeps the width as the report has always written it.
    const QString width = setup ? QStringLiteral("20%;") : QStringLiteral("20%");
    m_rows.addItem(actCell(face, width, QStringLiteral("5"), QStringLiteral("<b>") + time + QStringLiteral("</b>"))
                            + QStringLiteral("</tr>"),
                        false);
    m_rows.addItem(QStringLiteral("</tbody></table>"), false);
}

void DiagnosisReport::addEraseRows(EraseOutcome outcome)
{
    const QString face = fontFamily();
    const QString time = QTime::currentTime().toString(QStringLiteral("hh:mm"));
    // Only an erase the module confirmed says the errors are gone; one it
    // did not says so, and why.
    const QString caption = outcome == EraseOutcome::Erased        ? QStringLiteral("#*/?09")
                            : outcome == EraseOutcome::Unconfirmed ? QStringLiteral("#*/?27")
                                                                   : QStringLiteral("#*/?23");
    // The reason fills the third column: Cancelled gives caption 24 and both NoAnswer and
    // Unconfirmed give 25, so an unconfirmed erase reads as caption 27 with 25 beside it. After a
    // confirmed erase the text stays empty, but the cell is still written and the row keeps its
    // three columns.
    QString reason;
    if (outcome == EraseOutcome::Cancelled)
        reason = QStringLiteral("<b>#*/?24</b>");
    else if (outcome == EraseOutcome::NoAnswer || outcome == EraseOutcome::Unconfirmed)
        reason = QStringLiteral("<b>#*/?25</b>");
    m_rows.addItem(QStringLiteral("<br>"), false);
    m_rows.addItem(QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\">"),
                        false);
    m_rows.addItem(QStringLiteral("<tbody>"), false);
    m_rows.addItem(
        QStringLiteral("<tr>")
            + actCell(face, QStringLiteral("60%"), QStringLiteral("5"),
                      QStringLiteral("<b>") + caption + QStringLiteral("</b>")),
        false);
    m_rows.addItem(actCell(face, QStringLiteral("20%"), QStringLiteral("5"),
                                QStringLiteral("<b>") + time + QStringLiteral("</b>")),
                        false);
    m_rows.addItem(actCell(face, QStringLiteral("20%"), QStringLiteral("5"), reason) + QStringLiteral("</tr>"),
                        false);
    m_rows.addItem(QStringLiteral("</tbody></table>"), false);
    m_rows.addItem(QStringLiteral("<br>"), false);
}

void DiagnosisReport::addFreezeRows(TFreezeForm& dialog)
{
    const QString face = fontFamily();
    // The third cell is empty but needed: it keeps these rows in line with the first one, which
    // has caption, date and time.
    const auto row = [&face](const QString& first, const QString& second) {
        return QStringLiteral("<tr>")
               + actCell(face, QStringLiteral("60%"), QStringLiteral("4"),
                         QStringLiteral("<b>") + first + QStringLiteral("</b>"))
               + actCell(face, QStringLiteral("20%"), QStringLiteral("4"),
                         QStringLiteral("<b>") + second + QStringLiteral("</b>"))
               + actCell(face, QStringLiteral("20%"), QStringLiteral("4"), QStringLiteral("<b></b>"))
               + QStringLiteral("</tr>");
    };
    m_rows.addItem(
        QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\"><tbody>"), false);
    m_rows.addItem(
        QStringLiteral("<tr>")
            + actCell(face, QStringLiteral("60%"), QStringLiteral("5"), QStringLiteral("<b>#*/?07</b>")),
        false);
    m_rows.addItem(
        actCell(face, QStringLiteral("20%"), QStringLiteral("5"),
                QStringLiteral("<b>") + QDate::currentDate().toString(strDateFormat) + QStringLiteral("</b>")),
        false);
    m_rows.addItem(
        actCell(face, QStringLiteral("20%"), QStringLiteral("5"),
                QStringLiteral("<b>") + QTime::currentTime().toString(QStringLiteral("hh:mm")) + QStringLiteral("</b>"))
            + QStringLiteral("</tr>"),
        false);
    QString code;
    QString value;
    dialog.getFreezeError(code, value);
    // An empty code means that the dialog has no freeze frame to give, and the table then holds
    // the single row of caption 8.
    if (!code.isEmpty()) {
        // The two arrays serve first for the parameters and then for the states, so they are as
        // long as the larger of the two. The dialog gets bare pointers without a length and could
        // not notice that they were too short.
        std::vector<QString> names(size_t(std::max(TFreezeForm::PARAMETERS, TFreezeForm::STATES)));
        std::vector<QString> values(names.size());
        int n = 0;
        m_rows.addItem(
            QStringLiteral("<tr>")
                + actCell(face, QStringLiteral("60%"), QStringLiteral("4"), QStringLiteral("<b>#*/?14</b>"))
                + actCell(face, QStringLiteral("20%"), QStringLiteral("4"),
                          QStringLiteral("<b>") + code + QStringLiteral("</b>"))
                + actCell(face, QStringLiteral("20%"), QStringLiteral("4"), QStringLiteral("<b></b>"))
                + QStringLiteral("</tr>"),
            false);
        if (dialog.showsNoReading()) {
            // Values the module had stopped refreshing are no reading.
            m_rows.addItem(row(TInternationalizator::getAsciiUnicodedString(reportTr(kFirstReadingIncomplete)),
                               QString()),
                           false);
        } else {
            // The parameters have to be turned into rows before the states are asked for, because
            // the second call writes into the same arrays and the same count.
            dialog.getFreezeParameters(names.data(), values.data(), n);
            // The report takes at most kFreezeReportItems of each kind, however many the dialog
            // returns.
            for (int i = 0; i < std::min(n, kFreezeReportItems); ++i)
                m_rows.addItem(row(names[size_t(i)], values[size_t(i)]), false);
            dialog.getFreezeStates(names.data(), values.data(), n);
            for (int i = 0; i < std::min(n, kFreezeReportItems); ++i)
                m_rows.addItem(row(names[size_t(i)], values[size_t(i)]), false);
        }
    } else {
        m_rows.addItem(row(QStringLiteral("#*/?08"), QString()), false);
    }
    m_rows.addItem(QStringLiteral("</tbody></table>"), false);
}
QString DiagnosisReport::reportFileName(const QString& maker, const QString& model, const QDateTime& when)
{
    // One file inside the report folder, whatever the vehicle's texts hold;
    // the padding of the database's fixed-width fields is no part of it.
    return TLast50Index::reportFolder(TLast50Index::Diagnosis)
           + TFunctionReport::fileName(maker.trimmed(), model.trimmed(), when);
}
void DiagnosisReport::addInfoRows()
{
    const QString face = fontFamily();
    const QString cell = QStringLiteral("<font size=\"5\" face=\"") + face + QStringLiteral("\">");
    m_rows.addItem(QStringLiteral("<br><table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\">"),
                        false);
    m_rows.addItem(QStringLiteral("<tbody>"), false);
    m_rows.addItem(
        QStringLiteral("<tr><td width=\"100%\">") + cell + QStringLiteral("<b>#*/?15</b></font></td></tr>"), false);
    for (int i = 0; i < std::min(lists.numInfo, DiagnosisLists::kMaxInfos); ++i) {
        const TinfoA& item = lists.info[i];
        if (item.enabled == 0)
            continue;
        m_rows.addItem(QStringLiteral("<tr><td width=\"60%\">") + cell + QStringLiteral("#*/") + QChar(0x00A3)
                                + QString::number(item.code) + QStringLiteral("@</font></td>"),
                            false);
        // The field may be filled to its last byte with no closing zero, so the length is searched
        // for within the size of the field and not beyond it.
        const QString value = QString::fromLatin1(item.text, int(strnlen(item.text, sizeof(item.text))));
        // Still being read, or never given (the module did not answer): said,
        // not left blank as if it had nothing to give, until the module
        // gives it.
        const bool beingRead = value == QLatin1String("#");
        if (beingRead || value.trimmed().isEmpty()) {
            const QString placeholder = beingRead ? QStringLiteral("#*/?16") : QStringLiteral("#*/?26");
            // The count before adding is the place the new item will get: with 12 rows stored, the
            // placeholder becomes row 12, counted from 0. takeInfosRead finds it by that place, so
            // rows may be appended or cleared as a whole, but not inserted or removed in front of
            // it.
            const int row = m_rows.count;
            m_rows.addItem(QStringLiteral("<td width=\"40%\">") + cell + placeholder + QStringLiteral("</font></td>"),
                           false);
            // The debt is noted when the list has really grown. Had the item not been added, the
            // place would belong to whichever row came next.
            if (m_rows.count > row)
                m_infosOwed.append({row, item.code, placeholder});
        } else
            m_rows.addItem(QStringLiteral("<td width=\"40%\">") + cell + reportEscape(value.trimmed())
                                    + QStringLiteral("</font></td>"),
                                false);
        m_rows.addItem(QStringLiteral("</tr>"), false);
    }
    m_rows.addItem(QStringLiteral("</tbody></table>"), false);
}

// Fills in infos that arrive after the first reading. It can be called as often as needed: an info
// that is still empty or "#" stays owed, and one that has a text is written into its row and
// struck off.
void DiagnosisReport::takeInfosRead(const TinfoA* infos, int count)
{
    // Runs from the end because entries are removed on the way: what moves up after a removal has
    // already been dealt with, and no entry is skipped.
    for (qsizetype k = m_infosOwed.size() - 1; k >= 0; --k) {
        // A copy, since the entry itself is removed from the list further down.
        const OwedInfo owed = m_infosOwed.at(k);
        for (int i = 0; i < count; ++i) {
            if (infos[i].code != owed.code)
                continue;
            const QString text =
                QString::fromLatin1(infos[i].text, int(strnlen(infos[i].text, sizeof(infos[i].text)))).trimmed();
            if (text.isEmpty() || text == QLatin1String("#"))
                break;
            // The row is changed if it exists and still holds the placeholder noted for it. The
            // debt is struck off in either case, since a row without it has nothing left to fill
            // in. The text is escaped here as in addInfoRows.
            if (TList::Item* row = m_rows.at(owed.row); row && row->text.contains(owed.placeholder))
                row->text.replace(owed.placeholder, reportEscape(text));
            m_infosOwed.removeAt(k);
            break;
        }
    }
}

