// The TPMS sensor codes of a diagnosis launched by the TPMS import: twenty
// seconds after the control unit first answers, the codes it holds go into
// the report with the errors then present and are compared with the codes of
// the imported vehicle; when they differ the user may have the imported ones
// written through the system's coding activations, each code typed into the
// activation dialog. After writing, the codes read back and, once the erase
// has been offered and run, the errors left go into the report too.
//
// Writing changes what the control unit stores, so it starts only from the
// first button of the question, every write checks the link first, and the
// imported codes reach the module only as the dialog's typed answer.

#include "diagnosis/tdiagnosistpms.h"

#include "diagnosis/tdiagnosiform.h"

#include "core/globals.h"
#include "core/tclock.h"
#include "core/tinifiles.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "diagnosis/timagelabels.h"
#include "dialogs/activationsetup.h"
#include "dialogs/tactivationform.h"
#include "link/kvomcodes.h"
#include "link/leggikvom1.h"
#include "services/functionreport.h"
#include "shell/commonarea.h"
#include "widgets/tfontcollector.h"
#include "widgets/tlabel.h"
#include "widgets/messageboxes.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"

#include <QApplication>
#include <QPair>
#include <QPointer>
#include <QTime>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

QString tpmsTr(const QString& text)
{
    return TTranslator::getInstance()->getTranslation(text);
}

const QString kInfoSection = QStringLiteral("info_tpms");
const QString kParameterSection = QStringLiteral("parametri_tpms");
const QString kStateSection = QStringLiteral("stati_tpms");

// The entry of the info table (infos) or of the parameter table that the
// simple page's cell of a wheel shows; -1 where the page placed no cell for
// the wheel. The row tables are never read past what was placed.
int wheelEntry(const DiagnosisLists& lists, bool infos, int wheel)
{
    if (wheel < 0 || wheel >= (infos ? lists.numRowsInfoSp : lists.numRowsParametriSp))
        return -1;
    const int index = infos ? lists.rowsInfoSp[size_t(wheel)].index : lists.rowsParametriSp[size_t(wheel)].index;
    return index >= 0 && index < (infos ? DiagnosisLists::kMaxInfos : DiagnosisLists::kMaxParameters) ? index : -1;
}

const QString kCodesDiffer = QStringLiteral("I codici identificativi dei sensori sono diversi da quelli memorizzati "
                                            "in centralina. Avviare procedura di scrittura dati in centralina?");
const QString kCodesEqual = QStringLiteral("I codici identificativi sono già memorizzati correttamente in centralina.");
const QString kEraseQuestion =
    QStringLiteral("Procedura di scrittura terminata. Vuoi procedere con la cancellazione errori?");
const QString kWritingDone = QStringLiteral("Procedura di scrittura terminata.");
const QString kNoLink = QStringLiteral("Comunicazione con l'impianto\nnon disponibile.\nPremere il pulsante\n"
                                       "On/Off per riattivare la\ncomunicazione.");
const QString kWait = QStringLiteral("Attendere prego");
const QString kSingleWrite = QStringLiteral("Memorizzazione codici identificativi");
// The result of a write that never went out.
const QString kNotWritten = QStringLiteral("NON SCRITTO");
// The result of a write that went out and that the module never ended, with
// no code read back after it: it went on past the code (stored it), or it
// gave no sign of having taken it.
const QString kStoredNotConfirmed = QStringLiteral("MEMORIZZATO, NON CONFERMATO");
const QString kNotConfirmed = QStringLiteral("NON CONFERMATO");
// What the report says in place of codes the module did not read, and why.
const QString kCodesNotReadLink =
    QStringLiteral("Codici identificativi non letti: comunicazione con la centralina interrotta");
const QString kCodesNotReadLeft = QStringLiteral("Codici identificativi non letti: diagnosi terminata prima della lettura");
const QString kCodesNotGiven = QStringLiteral("Codici identificativi non letti: la centralina non li ha forniti");
const QString kWritingNotStarted =
    QStringLiteral("Scrittura codici non avviata: comunicazione con la centralina interrotta");
// A wheel's cell after writing that the module had not read again.
const QString kNotReadAgain = QStringLiteral("Non riletto dopo la scrittura");
const QString kErrorsNotReadAfterErase = QStringLiteral("Errori non letti dopo la cancellazione");

// Captions of the per-wheel writes, in the order of the wheels.
const char* const kWheelCaptions[DiagnosisTpms::TpmsWheels] = {
    "Scrittura anteriore destro:",
    "Scrittura posteriore destro:",
    "Scrittura posteriore sinistro:",
    "Scrittura anteriore sinistro:",
};

// The module pads an info to its field with blanks; they are not part of
// the text.
QString paddedText(const char (&field)[20])
{
    QString text = QString::fromLatin1(field, int(strnlen(field, sizeof(field))));
    while (!text.isEmpty() && text.back() == QLatin1Char(' '))
        text.chop(1);
    return text;
}

QString infoText(const TinfoA& item)
{
    return paddedText(item.text);
}

// Text that came from the module reaches the report as text.
QString tpmsEscape(const QString& text)
{
    return text.toHtmlEscaped();
}

// The second text of a companion entry read as a decimal number; an entry
// past the end, or one that is no number, reads 0.
int companionIndex(const TList& list, int entry)
{
    const TList::Item* item = list.at(entry);
    return item ? item->text2.toInt() : 0;
}

} // namespace

bool blSalvaReport = false;
bool flag_disabilita_esc = false;
bool flag_cancellazione_fatta = false;
TMessageBox* MbWaitTpms = nullptr;
QString sezione_codifiche_tpms;
bool flag_tpms_canc_errori = true;
int conta_codifiche_tpms = 0;
int indice_codifica_tpms_AD = 0;
int indice_codifica_tpms_PD = 0;
int indice_codifica_tpms_PS = 0;
int indice_codifica_tpms_AS = 0;
int indice_codifica_tpms_unica = 0;

// ---- Set-up ---------------------------------------------------------------------

DiagnosisTpms::DiagnosisTpms(QObject* owner, const DiagnosisLists& lists, Hooks hooks)
    : m_owner(owner)
    , lists(lists)
    , m_hooks(std::move(hooks))
{
}

void DiagnosisTpms::setTimers(TClockTimer* errorTpms, TClockTimer* reprogram)
{
    timerErrorTpms = errorTpms;
    timerErrorTpms->setSingleShot(true);
    timerTpmReprogram = reprogram;
    timerTpmReprogram->setSingleShot(true);
    m_readBackWatch = new TClockTimer(errorTpms->parent());
    QObject::connect(m_readBackWatch, &TClockTimer::timeout, m_readBackWatch, [this] { noteReadBack(); });
}

void DiagnosisTpms::clearFlags()
{
    blSalvaReport = false;
    flag_disabilita_esc = false;
    flag_cancellazione_fatta = false;
}

void DiagnosisTpms::readSettings(TIniFiles& tipo)
{
    TIniFiles* iniTipo = &tipo;
        sezione_codifiche_tpms =
            iniTipo->GetStringValue(QStringLiteral("tpms"), QStringLiteral("valori_codici"), QString());
        flag_tpms_canc_errori = iniTipo->GetBooleanValue(QStringLiteral("tpms"), QStringLiteral("canc_errori"), true);
        conta_codifiche_tpms = iniTipo->GetIntegerValue(QStringLiteral("tpms"), QStringLiteral("tipo_codifica"), 10, 0);
        const QString activations = QStringLiteral("attivazioni_tpms");
        indice_codifica_tpms_AD = iniTipo->GetIntegerValue(activations, QStringLiteral("codifica_ad"), 10, 0);
        indice_codifica_tpms_PD = iniTipo->GetIntegerValue(activations, QStringLiteral("codifica_pd"), 10, 0);
        indice_codifica_tpms_PS = iniTipo->GetIntegerValue(activations, QStringLiteral("codifica_ps"), 10, 0);
        indice_codifica_tpms_AS = iniTipo->GetIntegerValue(activations, QStringLiteral("codifica_as"), 10, 0);
        indice_codifica_tpms_unica = iniTipo->GetIntegerValue(activations, QStringLiteral("codifica_unica"), 10, 0);
}

void DiagnosisTpms::showWaitBox()
{
        m_checkOwed = true;
        m_codesWait.stop();
        delete MbWaitTpms;
        MbWaitTpms = m_hooks.makeBox(-1, QStringLiteral("Attendere prego"), QStringLiteral("Analisi in corso..."), 750, 550);
        MbWaitTpms->init(true, true, true, true);
        // The box goes with the form; the global must not outlive it.
        QObject::connect(MbWaitTpms, &QObject::destroyed, [box = MbWaitTpms] {
            if (MbWaitTpms == box)
                MbWaitTpms = nullptr;
        });
        messagebox::showFor(MbWaitTpms, m_owner);
}

void DiagnosisTpms::endWait()
{
    // The global is cleared as the box goes.
    delete MbWaitTpms;
}

void DiagnosisTpms::linkEnded()
{
    m_codesWait.stop();
    if (m_checkOwed) {
        m_checkOwed = false;
        addCodesNotRead(linkUpWithUnit() ? kCodesNotReadLeft : kCodesNotReadLink);
    }
    // A question about codes is answered only while the link is up: the
    // box goes (the check goes on from its end, without the answer).
    if (m_questionOpen)
        m_questionCut = true;
    if (blSalvaReport) {
        blSalvaReport = false;
        fileTableAfterWriting();
    }
    // Writes whose table is not due yet (a run cut short): their cells
    // stand as the module answered.
    fileWriteResults();
}

bool DiagnosisTpms::takeEraseRowsOwed()
{
    if (!m_eraseRowsOwed)
        return false;
    m_eraseRowsOwed = false;
    flag_cancellazione_fatta = false;
    if (timerErrorTpms)
        timerErrorTpms->stop();
    return true;
}

void DiagnosisTpms::addEraseRowsNotRead()
{
    const QString open = QStringLiteral("<br><font size=\"5\" face=\"") + m_hooks.fontFamily() + QStringLiteral("\">");
    m_hooks.addReportRow(QStringLiteral("<br>"));
    m_hooks.addReportRow(open + QStringLiteral("<b>#*/?22</b></font>"));
    addReportLine(kErrorsNotReadAfterErase);
}

void DiagnosisTpms::addReportLine(const QString& text)
{
    m_hooks.addReportRow(QStringLiteral("<br><font size=\"5\" face=\"") + m_hooks.fontFamily() + QStringLiteral("\">")
                         + TInternationalizator::getAsciiUnicodedString(tpmsTr(text)) + QStringLiteral("</font>"));
}

void DiagnosisTpms::addCodesNotRead(const QString& why)
{
    const QString open = QStringLiteral("<br><font size=\"5\" face=\"") + m_hooks.fontFamily() + QStringLiteral("\">");
    m_hooks.addReportRow(QStringLiteral("<br>"));
    m_hooks.addReportRow(open + QStringLiteral("<b>#*/?19</b></font>"));
    addReportLine(why);
    m_hooks.addReportRow(QStringLiteral("<br>"));
}

// ---- The wheels -----------------------------------------------------------------

QString DiagnosisTpms::tpmsStoredId(int wheel)
{
    if (!CommonArea)
        return QString();
    switch (wheel) {
    case TpmsFrontRight: return CommonArea->strTpmsIdFrontRight;
    case TpmsRearRight: return CommonArea->strTpmsIdRearRight;
    case TpmsRearLeft: return CommonArea->strTpmsIdRearLeft;
    case TpmsFrontLeft: return CommonArea->strTpmsIdFrontLeft;
    default: return QString();
    }
}

int DiagnosisTpms::tpmsWheelActivation(int wheel)
{
    switch (wheel) {
    case TpmsFrontRight: return indice_codifica_tpms_AD;
    case TpmsRearRight: return indice_codifica_tpms_PD;
    case TpmsRearLeft: return indice_codifica_tpms_PS;
    case TpmsFrontLeft: return indice_codifica_tpms_AS;
    default: return -1;
    }
}

// ---- Comparison ---------------------------------------------------------------------

bool DiagnosisTpms::tpmsCell(int wheel, QString* value) const
{
    // The first four cells of the simple page stand for the four wheels. A
    // page that places fewer has no cell for the rest: they are skipped,
    // and the row tables are never read past what was placed.
    if (sezione_codifiche_tpms == kInfoSection) {
        const int index = wheelEntry(lists, true, wheel);
        if (index < 0)
            return false;
        *value = infoText(lists.info[size_t(index)]).toLower();
        // Compared with the translation as it stands, not lower-cased.
        return !value->isEmpty() && *value != tpmsTr(QStringLiteral("NON DISPONIBILE"));
    }
    if (sezione_codifiche_tpms == kParameterSection) {
        const int index = wheelEntry(lists, false, wheel);
        if (index < 0)
            return false;
        const TparametriA& parameter = lists.parametriSp[size_t(index)];
        *value = QString::number(double(parameter.value), 'f', parameter.decimals);
        return true;
    }
    return false;
}

bool DiagnosisTpms::polledInfos(std::vector<TinfoA>* infos) const
{
    kvomThread* module = m_hooks.module();
    if (!module)
        return false;
    infos->assign(size_t(TKvomCapacity::INFOS), TinfoA());
    int count = 0;
    if (module->elencoInfoPolled(infos->data(), count) != 1)
        return false;
    infos->resize(size_t(std::clamp(count, 0, int(TKvomCapacity::INFOS))));
    return true;
}

bool DiagnosisTpms::wheelCodeRead(const std::vector<TinfoA>& infos, int wheel, QString* code) const
{
    // An info the module still has to read is enabled in its table; one it
    // read is not. Its text then is the control unit's answer ("#": the
    // unit is still reading it).
    // (A module that reads its infos over and over keeps them all enabled.)
    const kvomThread* module = m_hooks.module();
    const bool repeating = module && module->blInfoRepeat.load();
    const int index = wheelEntry(lists, true, wheel);
    if (index < 0 || size_t(index) >= infos.size() || (infos[size_t(index)].enabled && !repeating))
        return false;
    const QString text = infoText(infos[size_t(index)]);
    if (text.isEmpty() || text == QLatin1String("#"))
        return false;
    *code = text;
    return true;
}

bool DiagnosisTpms::allCodesRead() const
{
    // Parameters are read over and over while the link is up; infos once,
    // and a cell not read yet holds nothing, or "#".
    if (sezione_codifiche_tpms != kInfoSection)
        return true;
    std::vector<TinfoA> infos;
    if (!polledInfos(&infos))
        return false;
    for (int wheel = 0; wheel < TpmsWheels; ++wheel) {
        const int index = wheelEntry(lists, true, wheel);
        if (index < 0)
            continue;
        // The check compares and files the form's cells, the refresh tick's
        // copy of the module's table: a code the module read since the last
        // tick is not in them yet, and the check waits for the next one.
        QString code;
        if (!wheelCodeRead(infos, wheel, &code) || infoText(lists.info[size_t(index)]) != code)
            return false;
    }
    return true;
}

bool DiagnosisTpms::linkUpWithUnit() const
{
    return tpmsLinkUp() && m_hooks.module()->statoComunicationCentralina() == TKvomStatus::LINKED;
}

QString DiagnosisTpms::codesUnreadWhy() const
{
    if (sezione_codifiche_tpms != kInfoSection && sezione_codifiche_tpms != kParameterSection)
        return QString();
    if (!linkUpWithUnit())
        return kCodesNotReadLink;
    return allCodesRead() ? QString() : kCodesNotGiven;
}

bool DiagnosisTpms::codesToWaitFor()
{
    if (!tpmsLinkUp() || allCodesRead())
        return false;
    if (!m_codesWait.running())
        m_codesWait.start(kCodesWaitMs);
    return m_codesWait.within();
}

bool DiagnosisTpms::tpmsCodesEqual() const
{
    if (sezione_codifiche_tpms == kStateSection)
        return true;
    if (sezione_codifiche_tpms != kInfoSection && sezione_codifiche_tpms != kParameterSection)
        return false;
    // The stored code is taken as imported, letter case included.
    for (int wheel = 0; wheel < TpmsWheels; ++wheel) {
        QString value;
        if (tpmsCell(wheel, &value) && value != tpmsStoredId(wheel))
            return false;
    }
    return true;
}

// ---- The check ----------------------------------------------------------------------

void DiagnosisTpms::checkTpmsCodes()
{
    if (MbWaitTpms)
        messagebox::hideShown(MbWaitTpms);
    m_checkOwed = false;
    m_codesWait.stop();

    // Only codes the module read, with the link up, are compared: cells it
    // never read would hold nothing, or "#", and nothing is asked of them.
    const QString unread = codesUnreadWhy();
    if (!unread.isEmpty()) {
        addCodesNotRead(unread);
        m_hooks.setFirstReadingDone();
        showTpmsLabels();
        m_hooks.showActivationList();
        return;
    }

    bool equal = false;
    if (sezione_codifiche_tpms == kInfoSection) {
        saveInfoToReportTpms(true);
        equal = tpmsCodesEqual();
    } else if (sezione_codifiche_tpms == kParameterSection) {
        if (!saveDataToReportTpms(true))
            return;
        equal = tpmsCodesEqual();
    } else if (sezione_codifiche_tpms == kStateSection) {
        if (!saveDataToReportTpms(true))
            return;
        equal = true;
    }

    const QString open = QStringLiteral("<br><font size=\"5\" face=\"") + m_hooks.fontFamily() + QStringLiteral("\">");
    m_hooks.addReportRow(QStringLiteral("<br>"));
    m_hooks.addReportRow(open + QStringLiteral("<b>#*/?21</b></font>"));
    bool any = false;
    for (int i = 0; i < lists.numErrori && i < kMaxErrors; ++i) {
        if (lists.errori[size_t(i)].code < 0)
            continue;
        m_hooks.addReportRow(m_hooks.errorReportRow(lists.errori[size_t(i)]));
        any = true;
    }
    if (!any)
        m_hooks.addReportRow(open + QStringLiteral("#*/?04</font>"));
    m_hooks.addReportRow(QStringLiteral("<br>"));
    m_hooks.addReportRow(QStringLiteral("<br>"));
    m_hooks.setFirstReadingDone();

    const QPointer<QObject> self(m_owner);
    if (equal) {
        std::unique_ptr<TMessageBox> box(m_hooks.makeBox(0, QStringLiteral("Attenzione"), kCodesEqual, 750, 550));
        box->init(true, false, true, true);
        if (!messagebox::ask(std::move(box), m_owner))
            return;
        showTpmsLabels();
        m_hooks.showActivationList();
        return;
    }

    int answer = 0;
    const bool answered = askQuestion(kCodesDiffer, &answer);
    if (!self)
        return;
    if (!answered) {
        addReportLine(kWritingNotStarted);
        showTpmsLabels();
        m_hooks.showActivationList();
        return;
    }
    if (answer == 1) {
        writeTpmsCodes();
        return;
    }
    // The Escape that answered the box closed it on its press; the key
    // router keeps the rest of that stroke with the box, so the next Escape
    // on the form is the mechanic's own and leaves.
    showTpmsLabels();
    m_hooks.showActivationList();
}

bool DiagnosisTpms::askQuestion(const QString& text, int* answer)
{
    m_questionCut = false;
    // A link already gone is not asked about.
    if (!tpmsLinkUp())
        return false;
    std::unique_ptr<TMessageBox> box(m_hooks.makeBox(1, QStringLiteral("Attenzione"), text, 750, 550));
    box->init(true, false, true, true);
    m_questionOpen = true;
    const std::optional<int> result =
        messagebox::ask(std::move(box), m_owner, [this] { return !m_questionCut; });
    // The form, and this part of it, went with the box: its callers see
    // that themselves and touch nothing.
    if (!result)
        return false;
    m_questionOpen = false;
    const bool cut = m_questionCut || *result == messagebox::kWithdrawn;
    m_questionCut = false;
    *answer = cut ? 0 : *result;
    return !cut;
}

void DiagnosisTpms::showTpmsLabels()
{
    for (QWidget* label : m_hooks.codeLabels())
        label->show();
}

// ---- Writing ------------------------------------------------------------------------

// The per-wheel writes under way: the wait box, the (wheel, entry) pairs
// still due, and whether the module was found lost on the way.
struct DiagnosisTpms::WriteRun
{
    std::unique_ptr<TMessageBox> wait;
    QList<QPair<int, int>> due;
    int next = 0;
    bool lost = false;
};

bool DiagnosisTpms::entryWrites(int entry, int activation) const
{
    const TList::Item* item = lists.listAttSimple.at(entry);
    return item && cat().fileAttivazioni && item->text == cat().fileAttivazioni->getShortDescription(activation);
}

void DiagnosisTpms::markNotWritten(int entry)
{
    // Once the module is lost no write can go out: the wheels still due
    // are put in the report as not written, so it tells which were.
    if (m_hooks.firstReadingDone())
        addNotWrittenRows(companionIndex(lists.listAttSimple, entry));
}

void DiagnosisTpms::writeTpmsCodes()
{
    const int first = flag_tpms_canc_errori ? 1 : 0;
    const int end = first + conta_codifiche_tpms;

    writes.clear();
    m_writesClosed = false;
    for (QString& code : m_readBack)
        code = QString();
    if (conta_codifiche_tpms == 4) {
        auto run = std::make_shared<WriteRun>();
        run->wait.reset(m_hooks.makeBox(-1, kWait, kWait, 560, 520));
        run->wait->init(true, true, true, true);
        messagebox::showFor(run->wait.get(), m_owner);
        // Every matching entry is written, so a wheel whose activation is
        // listed twice is written twice.
        for (int wheel = 0; wheel < TpmsWheels; ++wheel)
            for (int entry = first; entry < end; ++entry)
                if (entryWrites(entry, tpmsWheelActivation(wheel)))
                    run->due.append({wheel, entry});
        m_writeRun = run;
        // Whoever holds the refresh tick from now on, the codes the module
        // reads back are noted.
        if (m_readBackWatch)
            m_readBackWatch->start(kReadBackWatchMs);
        // One write a step of the event loop, never inside one: the wait
        // box is painted and the refresh tick and the keys are served
        // between the writes, and none of them runs in the middle of one.
        if (run->wait->isVisible())
            run->wait->repaint();
        queueWriteStep();
        return;
    }

    const QPointer<QObject> self(m_owner);
    bool lost = false;
    if (conta_codifiche_tpms == 1) {
        for (int entry = first; entry < end; ++entry) {
            if (!entryWrites(entry, indice_codifica_tpms_unica))
                continue;
            lost = lost || !tpmsLinkUp();
            if (lost) {
                markNotWritten(entry);
                continue;
            }
            m_hooks.runActivation(1, static_cast<unsigned char>(entry), QString(), tpmsTr(kSingleWrite));
            if (!self)
                return;
        }
        showTpmsLabels();
        m_hooks.showActivationList();
        return;
    }

    // A coding kind this form does not know: nothing is written.
    m_hooks.showActivationList();
}

void DiagnosisTpms::queueWriteStep()
{
    QMetaObject::invokeMethod(m_owner, [this] { writeStep(); }, Qt::QueuedConnection);
}

void DiagnosisTpms::writeStep()
{
    const std::shared_ptr<WriteRun> run = m_writeRun;
    if (!run)
        return;
    if (run->next >= run->due.size()) {
        finishWheelWrites();
        return;
    }
    const int wheel = run->due.at(run->next).first;
    const int entry = run->due.at(run->next).second;
    ++run->next;
    run->lost = run->lost || !tpmsLinkUp();
    if (run->lost) {
        markNotWritten(entry);
        queueWriteStep();
        return;
    }
    if (wheel == TpmsFrontRight)
        run->wait->setCaption(tpmsTr(QString()));
    run->wait->setText(tpmsTr(QString()), false);
    lastResultRow = -1;
    lastAnswer = WriteAnswer();
    const QPointer<QObject> self(m_owner);
    m_hooks.runActivation(1, static_cast<unsigned char>(entry), tpmsStoredId(wheel),
                          tpmsTr(QString::fromLatin1(kWheelCaptions[wheel])));
    if (!self || m_writeRun != run)
        return;
    if (lastResultRow >= 0) {
        writes.append({lastResultRow, wheel, tpmsStoredId(wheel), lastAnswer});
        // What the module read of the wheel before is not its code now:
        // only an answer it reads from here on is.
        if (lastAnswer.sent) {
            m_readBack[wheel] = QString();
            const kvomThread* module = m_hooks.module();
            m_readBackMark[wheel] = module ? module->iActivationMarks.load() : 0;
        }
    }
    run->wait->setText(tpmsTr(kWait), false);
    queueWriteStep();
}

void DiagnosisTpms::finishWheelWrites()
{
    const std::shared_ptr<WriteRun> run = std::exchange(m_writeRun, nullptr);
    const QPointer<QObject> self(m_owner);
    messagebox::hideShown(run->wait.get());
    showTpmsLabels();

    if (run->lost || !tpmsLinkUp()) {
        // Nothing to erase on a module that is gone and no writing to
        // call finished: the refresh tick takes the lost link up as
        // any other. No code can be read back any more: the table after
        // writing holds those read back before, and each write stands as
        // the module answered it.
        showConfirmedWrites();
        fileTableAfterWriting();
        run->wait.reset();
        m_hooks.showActivationList();
        return;
    }

    if (flag_tpms_canc_errori) {
        int answer = 0;
        const bool answered = askQuestion(kEraseQuestion, &answer);
        if (!self)
            return;
        if (!answered) {
            // The link went with the question: nothing to erase, and the
            // table after writing goes in as far as the codes were read back.
            fileTableAfterWriting();
            run->wait.reset();
            m_hooks.showActivationList();
            return;
        }
        if (answer == 1) {
            m_hooks.runActivation(1, 0, QString(), QString());
            if (!self)
                return;
            // An erase cut by a lost link has no errors after it to wait for.
            if (tpmsLinkUp()) {
                timerErrorTpms->setSingleShot(true);
                timerErrorTpms->start(kErrorTpmsMs);
                m_eraseRowsOwed = true;
            }
        }
    } else {
        std::unique_ptr<TMessageBox> box(m_hooks.makeBox(1, QStringLiteral("Attenzione"), kWritingDone, 750, 550));
        box->init(true, false, true, true);
        if (!messagebox::ask(std::move(box), m_owner))
            return;
    }
    // The wait for the codes read back counts from here: the time the
    // mechanic took over the question, and the erase after it, is not the
    // module's; nor is the time a box or dialog waits for him later on.
    m_readBackWait.start(kReadBackWaitMs);
    blSalvaReport = true;
    run->wait.reset();
    m_hooks.showActivationList();
}

bool DiagnosisTpms::tpmsLinkUp() const
{
    const kvomThread* module = m_hooks.module();
    return module && module->blSystemLoaded.load() && module->isRunning() && module->iErrorCode.load() >= 0;
}

void DiagnosisTpms::addTpmsActivationRows(int index, const WriteAnswer& answer)
{
    lastAnswer = answer;
    lastResultRow = addWriteRows(index, writeResult(answer, QString(), QString()));
}

void DiagnosisTpms::addNotWrittenRows(int index)
{
    lastAnswer = WriteAnswer();
    addWriteRows(index, tpmsTr(kNotWritten));
    lastResultRow = -1;
}

int DiagnosisTpms::addWriteRows(int index, const QString& result)
{
    const QString face = m_hooks.fontFamily();
    const QString cell = QStringLiteral("<font size=\"5\" face=\"") + face + QStringLiteral("\"><b>");
    const QString time = TReportClock::now().time().toString(QStringLiteral("hh:mm"));
    m_hooks.addReportRow(QStringLiteral("<br>"));
    m_hooks.addReportRow(QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\">"));
    m_hooks.addReportRow(QStringLiteral("<tbody>"));
    m_hooks.addReportRow(QStringLiteral("<tr><td width=\"60%\">") + cell + QStringLiteral("#*/%")
                            + QString::number(index) + QStringLiteral("@</b></font></td>"));
    const int resultRow = m_hooks.reportRowCount();
    m_hooks.addReportRow(QStringLiteral("<td width=\"20%\">") + cell + result + QStringLiteral("</b></font></td>"));
    const bool added = m_hooks.reportRowCount() > resultRow;
    m_hooks.addReportRow(QStringLiteral("<td width=\"20%\">") + cell + time + QStringLiteral("</b></font></td></tr>"));
    m_hooks.addReportRow(QStringLiteral("</tbody></table>"));
    return added ? resultRow : -1;
}

QString DiagnosisTpms::writeResult(const WriteAnswer& answer, const QString& code, const QString& readBack) const
{
    if (!answer.sent)
        return tpmsTr(kNotWritten);
    // The code read back after the write is what the control unit holds. A
    // code is hexadecimal text: its letter case does not change it.
    if (!readBack.isNull()) {
        const QString written = code.trimmed();
        const bool equal = !written.isEmpty() && readBack.trimmed().compare(written, Qt::CaseInsensitive) == 0;
        return tpmsTr(equal ? QStringLiteral("OK") : QStringLiteral("NOK"));
    }
    // Not read back: the module's end of the coding is its word that it
    // took the code; without it, what it showed is all there is.
    if (answer.confirmed)
        return tpmsTr(QStringLiteral("OK"));
    return tpmsTr(answer.followed ? kStoredNotConfirmed : kNotConfirmed);
}

// ---- After writing ---------------------------------------------------------------------

void TDiagnosiForm::errorTpms()
{
    tpms.eraseTimedOut();
}

void DiagnosisTpms::eraseTimedOut()
{
    flag_cancellazione_fatta = true;
}

void DiagnosisTpms::saveReportWhenDue()
{
    noteReadBack();
    if (!blSalvaReport)
        return;
    // The table waits for the written wheels' codes read back, for a while.
    if (sezione_codifiche_tpms == kInfoSection && m_readBackWait.within()) {
        for (const Write& write : std::as_const(writes))
            if (write.answer.sent && m_readBack[write.wheel].isNull())
                return;
    }
    blSalvaReport = false;
    saveTpmsReport();
}

bool DiagnosisTpms::takeEraseDone()
{
    if (!flag_cancellazione_fatta)
        return false;
    flag_cancellazione_fatta = false;
    m_eraseRowsOwed = false;
    return true;
}

void DiagnosisTpms::stopEraseTimer()
{
    timerErrorTpms->stop();
}

bool DiagnosisTpms::eraseTimerActive() const
{
    return timerErrorTpms->isActive();
}

bool DiagnosisTpms::takeEscapeSwallowed()
{
    if (!flag_disabilita_esc)
        return false;
    flag_disabilita_esc = false;
    return true;
}

void DiagnosisTpms::saveTpmsReport()
{
    if (sezione_codifiche_tpms == kInfoSection)
        saveInfoToReportTpms(false);
    else if (sezione_codifiche_tpms == kParameterSection && !saveDataToReportTpms(false))
        return;
    fileWriteResults();
    closeWrites();
}

void DiagnosisTpms::fileTableAfterWriting()
{
    noteReadBack();
    // Without a module no parameter is read again: only the infos read
    // back before make a table then.
    if (sezione_codifiche_tpms == kParameterSection && !tpmsLinkUp()) {
        fileWriteResults();
        closeWrites();
        return;
    }
    saveTpmsReport();
}

void DiagnosisTpms::closeWrites()
{
    m_writesClosed = true;
    writes.clear();
    if (m_readBackWatch)
        m_readBackWatch->stop();
}

void DiagnosisTpms::noteReadBack()
{
    if (m_writesClosed || sezione_codifiche_tpms != kInfoSection)
        return;
    kvomThread* module = m_hooks.module();
    if (!module)
        return;
    std::vector<TinfoA> infos(size_t(TKvomCapacity::INFOS));
    int count = 0;
    if (module->elencoInfoRead(infos.data(), count) != 1)
        return;
    infos.resize(size_t(std::clamp(count, 0, int(TKvomCapacity::INFOS))));
    bool noted = false;
    for (const Write& write : std::as_const(writes)) {
        const int wheel = write.wheel;
        const int index = wheelEntry(lists, true, wheel);
        if (!write.answer.sent || !m_readBack[wheel].isNull() || index < 0 || size_t(index) >= infos.size())
            continue;
        // The module's last answer for the wheel, read after its last write;
        // "#" (the unit still reading it) is no answer and leaves no mark.
        const TinfoA& item = infos[size_t(index)];
        if (item.readMark < m_readBackMark[wheel])
            continue;
        const QString code = paddedText(item.readText);
        if (code.isEmpty())
            continue;
        m_readBack[wheel] = code;
        noted = true;
    }
    // The cells say at every moment what the module answered so far.
    if (noted)
        fileWriteResults();
}

QString DiagnosisTpms::readBackOf(const Write& write) const
{
    if (sezione_codifiche_tpms == kInfoSection)
        return m_readBack[write.wheel];
    // Parameters are read over and over while the link is up: the cell is
    // what the control unit holds then.
    QString value;
    if (sezione_codifiche_tpms == kParameterSection && tpmsLinkUp() && tpmsCell(write.wheel, &value))
        return value;
    return QString();
}

void DiagnosisTpms::fileWriteResults()
{
    if (m_writesClosed)
        return;
    for (const Write& write : std::as_const(writes))
        setResultCell(write.resultRow, writeResult(write.answer, write.code, readBackOf(write)));
}

void DiagnosisTpms::setResultCell(int resultRow, const QString& result)
{
    const QString cell = QStringLiteral("<font size=\"5\" face=\"") + m_hooks.fontFamily() + QStringLiteral("\"><b>");
    if (TList::Item* row = m_hooks.reportRow(resultRow))
        row->text = QStringLiteral("<td width=\"20%\">") + cell + result + QStringLiteral("</b></font></td>");
}

void DiagnosisTpms::showConfirmedWrites()
{
    if (!m_hooks.showWheelCode)
        return;
    for (const Write& write : std::as_const(writes))
        if (write.answer.confirmed && !write.code.trimmed().isEmpty())
            m_hooks.showWheelCode(write.wheel, write.code.trimmed());
}

void DiagnosisTpms::setWheelCell(DiagnosisLists& lists, int wheel, const QString& code)
{
    if (wheel < 0 || wheel >= TpmsWheels)
        return;
    if (sezione_codifiche_tpms == kInfoSection) {
        const int index = wheelEntry(lists, true, wheel);
        if (index < 0)
            return;
        char* text = lists.info[size_t(index)].text;
        const QByteArray bytes = code.toLatin1().left(int(sizeof(lists.info[0].text)) - 1);
        std::memset(text, 0, sizeof(lists.info[0].text));
        std::memcpy(text, bytes.constData(), size_t(bytes.size()));
        return;
    }
    if (sezione_codifiche_tpms == kParameterSection) {
        const int index = wheelEntry(lists, false, wheel);
        if (index < 0)
            return;
        bool ok = false;
        const double value = code.toDouble(&ok);
        if (ok)
            lists.parametriSp[size_t(index)].value = float(value);
    }
}

// No operation starts this timer: there is nothing for it to do.
void TDiagnosiForm::timerTpmReprogram_timeout() {}

// ---- Tables of codes -------------------------------------------------------------------

void DiagnosisTpms::saveInfoToReportTpms(bool before)
{
    const QString cell = QStringLiteral("<font size=\"5\" face=\"") + m_hooks.fontFamily() + QStringLiteral("\">");
    m_hooks.addReportRow(QStringLiteral("<br><table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\">"));
    m_hooks.addReportRow(QStringLiteral("<tbody>"));
    m_hooks.addReportRow(QStringLiteral("<tr><td width=\"100%\">") + cell + QStringLiteral("<b>")
                            + (before ? QStringLiteral("#*/?19") : QStringLiteral("#*/?20"))
                            + QStringLiteral("</b></font></td></tr>"));
    for (int r = 0; r < lists.numRowsInfoSp && r < kMaxInfos; ++r) {
        const RowPair& row = lists.rowsInfoSp[size_t(r)];
        if (!row.shown || row.index < 0 || row.index >= kMaxInfos)
            continue;
        const QString name =
            cat().fileInfo ? cat().fileInfo->getShortDescription(lists.infoSp[size_t(row.index)].code) : QString();
        m_hooks.addReportRow(QStringLiteral("<tr><td width=\"60%\">") + cell + TInternationalizator::getAsciiUnicodedString(name)
                               + QStringLiteral("</font></td>"));
        // In capitals, as the import and the simple page show the codes.
        QString value = infoText(lists.info[size_t(row.index)]).toUpper();
        // After writing, a written wheel's cell shows what the module read
        // back, or that it read nothing back.
        bool notReadAgain = false;
        if (!before && r < TpmsWheels) {
            for (const Write& write : std::as_const(writes)) {
                if (write.wheel != r || !write.answer.sent)
                    continue;
                notReadAgain = m_readBack[r].isNull();
                if (!notReadAgain)
                    value = m_readBack[r].toUpper();
            }
        }
        if (notReadAgain)
            m_hooks.addReportRow(QStringLiteral("<td width=\"40%\">") + cell
                                 + TInternationalizator::getAsciiUnicodedString(tpmsTr(kNotReadAgain))
                                 + QStringLiteral("</font></td>"));
        else if (value == QLatin1String("#"))
            m_hooks.addReportRow(QStringLiteral("<td width=\"40%\">") + cell + QStringLiteral("#*/?16</font></td>"));
        else
            m_hooks.addReportRow(QStringLiteral("<td width=\"40%\">") + cell + tpmsEscape(value)
                                    + QStringLiteral("</font></td>"));
        m_hooks.addReportRow(QStringLiteral("</tr>"));
    }
    m_hooks.addReportRow(QStringLiteral("</tbody></table>"));
}

bool DiagnosisTpms::saveDataToReportTpms(bool before)
{
    kvomThread* module = m_hooks.module();
    if (!module || !module->blSystemLoaded.load())
        return true;
    if (!module->isRunning()) {
        std::unique_ptr<TMessageBox> box(m_hooks.makeBox(0, QStringLiteral("Attenzione"), kNoLink, 750, 450));
        box->init(true, true, true, true);
        return messagebox::ask(std::move(box), m_owner).has_value();
    }
    m_hooks.addSavedValueRows(before ? QStringLiteral("#*/?19") : QStringLiteral("#*/?20"));
    return true;
}
