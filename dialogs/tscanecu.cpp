/*
 * Runs a modal scan for the control units of a vehicle and answers with the selected row of
 * CommonArea->ecuScanList, or -1. The waits are phases moved on by the single-shot m_step: the
 * system is loaded, the module thread becomes idle, the user turns the key on, the vehicle
 * answers. Then timerUpdateDati polls infos and progress until the scan is reported done, and a
 * last step reads the list. Closing the link is a wait of its own on m_closeLook, with a follow-up
 * run at its end. Boxes run the event loop and may outlive the dialog's stay, so code after them
 * checks that it still exists.
 */
#include "dialogs/tscanecu.h"

#include "core/globals.h"
#include "core/installedfile.h"
#include "core/tclock.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "dialogs/tactivationform.h"
#include "dialogs/tmoduleresult.h"
#include "link/kvomcodes.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "widgets/tbuttonimage.h"
#include "widgets/messageboxes.h"
#include "widgets/tfontcollector.h"
#include "widgets/tlabel.h"
#include "widgets/tparameterlist.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>
#include <memory>

// Shared by all instances and filled by the first constructor; a later dialog with another scale
// or style reuses these pictures.
QPixmap* TScanEcu::pmTitleScanEcu = nullptr;
QPixmap* TScanEcu::pmTextScanEcu = nullptr;
QPixmap* TScanEcu::pmButtonsScanEcu = nullptr;

namespace {

constexpr int BOX_WIDTH = 750;
constexpr int BOX_HEIGHT = 550;
// The button code for boxes the user does not answer: they are shown without blocking and hidden
// by the code.
constexpr int NO_BUTTON = -1;

void setFontOf(QWidget* widget, int size)
{
    // With a font collector that has no such font the widget keeps its own; the plain Arial below
    // serves only when there is no collector at all.
    if (fc) {
        if (QFont* font = fc->getFont(widget, QStringLiteral("Arial"), size, 75, false))
            widget->setFont(*font);
        return;
    }
    QFont font(QStringLiteral("Arial"), size, QFont::Bold);
    widget->setFont(font);
}

// Field by field, the text left out.
bool sameMessage(const TMessage& a, const TMessage& b)
{
    // The arrays are compared whole, byte by byte, so a change in one of the four text parts is
    // enough to make the message a new one.
    return a.number == b.number && a.format == b.format && a.kind == b.kind && a.valueType == b.valueType
           && a.base == b.base && a.decimals == b.decimals
           && std::memcmp(a.textKind, b.textKind, sizeof a.textKind) == 0
           && std::memcmp(a.textTable, b.textTable, sizeof a.textTable) == 0
           && std::memcmp(a.textCode, b.textCode, sizeof a.textCode) == 0 && a.unitCode == b.unitCode
           && a.entryLength == b.entryLength && a.entryCount == b.entryCount && a.answer == b.answer
           && a.value1 == b.value1 && a.value2 == b.value2 && a.value3 == b.value3;
}

QString infoText(const TinfoA& item)
{
    // A text that fills the whole field has no terminating zero, so the length is bounded by the
    // size of the field.
    return QString::fromLatin1(item.text, static_cast<int>(strnlen(item.text, sizeof item.text)));
}

} // namespace

TScanEcu::TScanEcu(QWidget* parent, const QString& imagesPath, float scale, const QString& title)
    : TMessageBox(parent, imagesPath, 800, 600, scale, 2, 0, true)
{
    setObjectName(QStringLiteral("TScanEcu"));
    auto S = [scale](int v) { return CalculateScale(static_cast<float>(v), scale); };
    const int margin = S(10);

    if (!pmTitleScanEcu) {
        if (CommonArea && CommonArea->styleSettings.type != 0) {
            // The drawn pictures take the size of the labels, which the base constructor must have
            // laid out already; the other branch reads them from the images path.
            pmTitleScanEcu = new QPixmap(lblMarca->size());
            initLblTitle(pmTitleScanEcu);
            pmTextScanEcu = new QPixmap(lblText->size());
            initLblText(pmTextScanEcu);
            pmButtonsScanEcu = new QPixmap(lblPulsante->size());
            initLblButtons(pmButtonsScanEcu);
        } else {
            pmTitleScanEcu = new QPixmap(QPixmap::fromImage(installedfile::picture(imagesPath + QStringLiteral("/f_mcv-t.png"))));
            pmTextScanEcu = new QPixmap(QPixmap::fromImage(installedfile::picture(imagesPath + QStringLiteral("/f_mcv-s.png"))));
            pmButtonsScanEcu = new QPixmap(QPixmap::fromImage(installedfile::picture(imagesPath + QStringLiteral("/f_mcv-bp.png"))));
        }
    }
    setTitlePixmap(*pmTitleScanEcu);
    setTextPixmap(*pmTextScanEcu);
    setButtonAreaPixmap(*pmButtonsScanEcu);

    if (Button3)
        Button3->SetBgImage(imagesPath + QStringLiteral("/prip.png"));
    setCaption(title);

    m_layout = new QVBoxLayout(lblText);
    m_layout->setContentsMargins(margin, margin, margin, margin);
    m_layout->setSpacing(0);
    m_layout->setGeometry(lblText->rect().adjusted(margin, margin, -margin, -margin));

    lblMessages = new TLabel(lblText, "lblMessages");
    lblMessages->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    lblMessages->setAlignment(Qt::AlignCenter);
    setFontOf(lblMessages, S(12));
    lblMessages->setText(QString(), 10);
    m_layout->addWidget(lblMessages, 0);

    auto makeCaption = [&](const QString& text) {
        auto* label = new QLabel(lblText);
        label->setObjectName(QStringLiteral("lblInfo"));
        setFontOf(label, S(14));
        label->setText(translated(text));
        // A fixed height of one text line keeps the layout from stretching the caption.
        label->setFixedHeight(QFontMetrics(label->font()).height());
        return label;
    };
    // The mode goes to setSelectable(): 0 for the infos, 1 for the found units, whose selected row
    // becomes the dialog's answer.
    auto makeList = [&](int mode) {
        auto* list = new TParameterList(lblText, "lstbxInfo", 0, 0, 0, 0, 2);
        list->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        QPalette pal = list->palette();
        pal.setColor(QPalette::Window, Qt::white);
        list->setPalette(pal);
        QFont font(QStringLiteral("Arial"), S(12), QFont::Bold);
        if (fc) {
            if (QFont* f = fc->getFont(list, QStringLiteral("Arial"), S(12), 75, false))
                font = *f;
        }
        list->setFont(font);
        list->setSelectable(mode);
        list->setColorItems(QColor(255, 255, 255), QColor(0, 0, 235), QColor(0, 0, 0), QColor(255, 255, 255));
        return list;
    };

    m_infoCaption = makeCaption(QStringLiteral("Dati centralina"));
    m_layout->addWidget(m_infoCaption, 0);
    m_infoCaption->hide();
    m_infoList = makeList(0);
    m_layout->addWidget(m_infoList, 0);
    // Hidden, but still in use: the poll writes its rows, and getItemType() reads their long
    // descriptions.
    m_infoList->hide();
    m_resultCaption = makeCaption(QStringLiteral("Elenco centraline compatibili trovate"));
    m_layout->addWidget(m_resultCaption, 0);
    m_resultList = makeList(1);
    m_layout->addWidget(m_resultList, 0);

    timerUpdateDati = new QTimer(this);
    timerUpdateDati->setObjectName(QStringLiteral("timerUpdateDati"));
    m_step = new TClockTimer(this);
    // One shot per step: each step arms the next, so stopping this timer ends the whole chain.
    m_step->setSingleShot(true);
    connect(m_step, &TClockTimer::timeout, this, &TScanEcu::step);
    // Apart from m_step, so that stopSteps(), called on the way to a close and from done(), does
    // not cut off the wait for the worker's confirmation.
    m_closeLook = new QTimer(this);
    m_closeLook->setSingleShot(true);
    connect(m_closeLook, &QTimer::timeout, this, &TScanEcu::closeStep);

    const QString lang = QGenericForm::getLanguageIdAd();
    const QString dir = strSubDirFiles + QStringLiteral("plugins/diagnosi/text/") + lang;
    TActivationForm::unpackTwin(dir + QStringLiteral("/info.txt"), dir + QStringLiteral("/info.zip"));
    m_infoTexts = new TParseParStates(dir + QStringLiteral("/info.txt"), false);
    TActivationForm::unpackTwin(dir + QStringLiteral("/messag.txt"), dir + QStringLiteral("/messag.zip"));
    m_messageTexts = new TParseStrings(dir + QStringLiteral("/messag.txt"), false, 10, false);
    m_keyTexts = new TParseStrings(strSubDirFiles + QStringLiteral("plugins/diagnosi/text/tasti.txt"), false, 10,
                                   false);
    // Not reset by startEcu(), so a retry in the same dialog does not bring the info warning up
    // again.
    m_infoWarningShown = false;

    connect(m_infoList, &TParameterList::itemSelected, this, &TScanEcu::lstbxInfo_itemSelected);
    connect(timerUpdateDati, &QTimer::timeout, this, &TScanEcu::timerUpdateDati_timeout);
}

TScanEcu::~TScanEcu()
{
    m_step->stop();
    timerUpdateDati->stop();
    m_closeLook->stop();
    // The text tables have no parent and are freed by hand, while the timers are children and go
    // with the dialog.
    delete m_infoTexts;
    delete m_messageTexts;
    delete m_keyTexts;
}

QString TScanEcu::translated(const QString& text)
{
    return TTranslator::getInstance()->getTranslation(text);
}

QString TScanEcu::dataDirectory() const
{
    return strSubDirFiles + QStringLiteral("plugins/diagnosi/text/") + QGenericForm::getLanguageIdAd();
}

kvomThread* TScanEcu::module() const
{
    // Null without a common area or without a module thread. Steps and close follow-ups ask again
    // instead of keeping the pointer of an earlier turn.
    return CommonArea ? CommonArea->pKvomThread : nullptr;
}

// Takes a text that is already translated. False means the box went together with this dialog: the
// caller has to return at once and touch no member.
bool TScanEcu::tell(const QString& text)
{
    std::unique_ptr<TMessageBox> box(makeBox(0));
    box->setText(text, false);
    return messagebox::ask(std::move(box)).has_value();
}

// The caller owns the box and keeps it in a smart pointer. Without a caption it is titled
// "Attenzione"; caption and title are translated here, the text by the caller.
TMessageBox* TScanEcu::makeBox(int buttonCode, const QString& caption)
{
    auto* box = new TMessageBox(this, m_imageDir, BOX_WIDTH, BOX_HEIGHT, m_scale, buttonCode, 0, true);
    // Closing must only hide the box: its smart pointer deletes it, and several boxes are read or
    // shown again after they were closed.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setCaption(translated(caption.isEmpty() ? QStringLiteral("Attenzione") : caption));
    box->moveCenterParentWidget(false);
    box->init(true, true, true, true);
    return box;
}

// ---------------------------------------------------------------------------
// The whole scan

int TScanEcu::runScan(QWidget* parent, const QString& title)
{
    // The answer is an index into CommonArea->ecuScanList, which outlives this dialog; -1 means
    // that no unit was taken.
    TScanEcu dialog(parent, strImagesPath, scalefactory, title);
    dialog.moveCenterParentWidget(false);
    return dialog.exec();
}

// The waits of the scan are steps on the program's clock while the dialog
// runs modally: the load is taken up, the module thread becomes idle, the
// vehicle answers. Each step reads the module thread's words once and
// arms the next; nothing sleeps on the GUI thread.
int TScanEcu::exec()
{
    // Both early returns come before anything is shown, so there is no box or wait to undo.
    if (!CommonArea || CommonArea->scanCarDatabase == TCarDatabase::null)
        return -1;
    kvomThread* t = module();
    if (!t)
        return -1;

    // Accepting and retrying stay off until there is a list or a failure to act on; the cancel
    // button is left as it is.
    DisableButton(0);
    DisableButton(2);
    m_infoList->Clear();
    m_infoList->updateBufferData(true);
    m_resultList->Clear();
    m_resultList->updateBufferData(true);
    show();

    m_errorBox.reset(makeBox(0));
    // A member, because it stays up without blocking: the settling steps change its text and
    // stopSteps() hides it.
    m_startBox.reset(makeBox(NO_BUTTON, QStringLiteral("Startup")));
    m_startBox->setText(translated(QStringLiteral("Attendere prego.\nAbilitazione in corso...")), false);
    m_startBox->show();

    const TCarDatabase& car = CommonArea->scanCarDatabase;
    // A system number that is not decimal becomes 0, and an empty variant becomes a zero
    // character.
    m_system = car.strNumeroSistema.toInt(nullptr, 10);
    m_variant = car.strVariante.isEmpty() ? '\0' : car.strVariante.at(0).toLatin1();
    const QString mux = car.strSettaggioMultiplexer;

    // A failed first connection closes the dialog; a retry's leaves it open.
    m_closeOnFailure = true;
    // A load is asked for only from an idle thread with nothing loaded. In the other cases the
    // settling phase waits until the thread is idle, which also covers one that is still busy with
    // earlier work.
    if (!t->blSystemLoaded.load() && t->getThreadRunningState() == TKvomTypes::RUN_IDLE) {
        // The system must be handed over before the run state changes, since that state is what
        // sends the worker to load it.
        t->caricaSistema(m_system, m_variant, mux, kvomThread::Settings::fromGlobals());
        t->startStopThread(TKvomTypes::RUN_INIT_AND_LOAD);
        enterPhase(Phase::Loading);
        m_step->start(LOAD_SETTLE_MS);
    } else {
        enterPhase(Phase::Settling);
        // Even without a delay the step runs only from the event loop of exec() below. Called
        // directly here, a done() from it would come before the modal loop and be lost.
        m_step->start(0);
    }
    return TMessageBox::exec();
}

void TScanEcu::done(int result)
{
    // Whatever closes the dialog ends its waits and their boxes.
    stopSteps();
    TMessageBox::done(result);
}

// Starts the clocks of a phase: its limits count from m_phaseStart, and m_busyMs adds up the
// stretches between steps from m_lastStep on. Nothing carries over from the phase before.
void TScanEcu::enterPhase(Phase phase)
{
    m_phase = phase;
    m_phaseStart = m_lastStep = TClock::current()->now();
    m_busyMs = 0;
    m_finalising = false;
}

void TScanEcu::stopSteps()
{
    // With the phase at None, step() does nothing even if a time-out still arrives. The boxes may
    // not exist yet when done() comes early, hence the checks below.
    m_phase = Phase::None;
    m_step->stop();
    if (m_startBox)
        m_startBox->hide();
    if (m_waitBox)
        m_waitBox->hide();
}

void TScanEcu::step()
{
    kvomThread* t = module();
    // Without a module thread the waits end, but the dialog stays open for the user to leave.
    if (!t) {
        stopSteps();
        return;
    }
    const qint64 now = TClock::current()->now();
    switch (m_phase) {
    case Phase::None:
        return;
    case Phase::Loading:
        loadStep(t, now);
        return;
    case Phase::Settling:
        settleStep(t, now);
        return;
    case Phase::Connecting:
        connectStep(t, now);
        return;
    case Phase::Listing:
        // Cleared first, because listScan() opens boxes that run the event loop, and no phase may
        // be pending under them.
        m_phase = Phase::None;
        listScan();
        return;
    }
}

// Until the worker takes the load up; bounded like the idle wait.
void TScanEcu::loadStep(kvomThread* t, qint64 now)
{
    // The load counts as taken up when the worker has left idle, set an error or set the loaded
    // flag. The last two catch a load so quick that the thread is idle again at the next look.
    if (t->getThreadRunningState() == TKvomTypes::RUN_IDLE && t->iErrorCode.load() == 0
        && !t->blSystemLoaded.load()) {
        if (now - m_phaseStart > MODULE_IDLE_LIMIT_MS) {
            moduleNeverIdle();
            return;
        }
        m_step->start(STEP_MS);
        return;
    }
    enterPhase(Phase::Settling);
    // Called directly, so a thread that is already idle again costs no further step.
    settleStep(t, now);
}

// Until the module thread is idle again; the time it spends updating the
// module does not count towards the limit.
void TScanEcu::settleStep(kvomThread* t, qint64 now)
{
    const int state = t->getThreadRunningState();
    if (state == TKvomTypes::RUN_IDLE) {
        // Idle is looked at before the limit, so a thread that finishes late but before this look
        // still goes on.
        startAfterLoad(t);
        return;
    }
    // With looks 50 ms apart, two of them busy and a third during programming, m_busyMs is 100
    // although 150 ms have passed.
    if (state != TKvomTypes::RUN_QUERY_PROGRAMMING && state != TKvomTypes::RUN_PROGRAMMING)
        m_busyMs += now - m_lastStep;
    // Moved on during programming too, otherwise the next busy look would add the time that was
    // just left out.
    m_lastStep = now;
    if (m_busyMs > MODULE_IDLE_LIMIT_MS) {
        moduleNeverIdle();
        return;
    }
    if (m_startBox->isHidden())
        m_startBox->show();
    // This goes by the whole time in the phase, programming included, unlike the limit above. The
    // flag has the text set once per phase.
    if (!m_finalising && now - m_phaseStart > FINALISING_AFTER_MS) {
        m_finalising = true;
        m_startBox->setText(translated(QStringLiteral("Finalizzazione in corso...")), false);
    }
    m_step->start(STEP_MS);
}

void TScanEcu::moduleNeverIdle()
{
    // The module never came back: as a module that does not answer.
    stopSteps();
    m_errorBox->setText(translated(TModuleResult::text(TKvomError::MODULE_SILENT)), false);
    // exec() runs an event loop in which the dialog may be deleted, so the guard is read before a
    // member is touched again.
    const QPointer<TScanEcu> self(this);
    m_errorBox->exec();
    if (self)
        done(-1);
}

void TScanEcu::startAfterLoad(kvomThread* t)
{
    stopSteps();
    const int error = t->iErrorCode.load();
    // Any code but 0 ends the start here, whereas the connection steps fail only on negative ones.
    if (error == 0) {
        startEcu();
        return;
    }
    // A module error at the start. The answer is -1, not 0, which the caller
    // would take for the first row of the list.
    m_errorBox->setText(translated(TModuleResult::text(error)), false);
    const QPointer<TScanEcu> self(this);
    m_errorBox->exec();
    if (self)
        done(-1);
}

// One attempt, made first by startAfterLoad() and then by the retry button. True says only that
// the connection steps are armed, not that the vehicle has answered; false that there is no thread
// or that the dialog went during the key box.
bool TScanEcu::startEcu()
{
    kvomThread* t = module();
    if (!t)
        return false;
    stopSteps();
    DisableButton(0);
    DisableButton(2);
    // The finished polls are counted per attempt; a count left over from the last one would upset
    // the comparison in the poll.
    m_scanEndCount = 0;
    m_resultList->Clear();
    m_resultList->updateBufferData(true);
    m_resultList->repaint();

    // Requested before RUN_COMMUNICATE is set below, so the request already stands when the worker
    // begins to communicate.
    t->requestScan();

    const QPointer<TScanEcu> self(this);
    // The same box serves twice: here it blocks until the user confirms the key, then it is
    // dressed anew and stays up unblocked while connectStep() looks at the link.
    m_waitBox.reset(makeBox(0));
    m_waitBox->setText(translated(QStringLiteral("Ruotare la chiave \nin posizione ON")), false);
    m_waitBox->exec();
    if (!self)
        return false;

    // connectStep() takes a result of 1 for the cancel button, so the answer to the key box must
    // be wiped before the box comes up again.
    m_waitBox->setResult(-1);
    m_waitBox->setButtonImage(0, m_imageDir + QStringLiteral("/pa.png"));
    m_waitBox->setCaption(translated(QStringLiteral("Attendere prego")));
    m_waitBox->setText(translated(QStringLiteral("Tentativo di comunicazione\ncon la centralina in corso...")),
                       false);
    // Hidden for now; connectStep() brings the button back once CANCEL_ALLOWED_AFTER_MS have
    // passed.
    if (TButtonImage* cancel = m_waitBox->getButton(0))
        cancel->hide();
    m_waitBox->show();

    m_failBox.reset(makeBox(0));
    t->setInfoRepeat(true);
    t->startStopThread(TKvomTypes::RUN_COMMUNICATE);
    enterPhase(Phase::Connecting);
    m_step->start(0);
    return true;
}

// One look at the vehicle link while the wait box is up.
void TScanEcu::connectStep(kvomThread* t, qint64 now)
{
    if (m_waitBox->result() == 1) {
        // Given up by the user: the dialog stays, ready for a retry.
        stopSteps();
        // The button is enabled at once, but Button3_clicked() ignores it while closing() holds,
        // so a retry cannot overtake the close requested below.
        EnableButton(2);
        t->startStopThread(TKvomTypes::RUN_IDLE);
        stopCommunication(t);
        return;
    }
    int error = 0;
    int status = TKvomStatus::LINK_ENDED;  // also what the time limit counts as
    // Past the limit neither word is read again: error stays 0 and the status above sends
    // connectionEnded() into its broken-link branch.
    if (now - m_phaseStart <= CONNECTION_LIMIT_MS) {
        TButtonImage* cancel = m_waitBox->getButton(0);
        if (now - m_phaseStart >= CANCEL_ALLOWED_AFTER_MS && cancel && cancel->isHidden())
            cancel->show();
        error = t->iErrorCode.load();
        status = t->statoComunicationCentralina();
        // Still trying: no answer yet (a link result in the status word),
        // started, busy, or a key-table row on the way.
        const bool trying = status == TKvomResult::ERROR || status == TKvomStatus::STARTED
                            || status == TKvomStatus::POLLING || status == TKvomStatus::KEY_ROW;
        // A negative error ends the wait even if the status still says the link is being tried.
        if (error >= 0 && trying) {
            m_step->start(STEP_MS);
            return;
        }
    }
    stopSteps();
    connectionEnded(t, error, status);
}

// Three ways out: a module error, a link that stands and hands over to the poll, or a vehicle that
// did not answer, after which the link is closed. The caller has already stopped the steps and
// hidden the wait box.
void TScanEcu::connectionEnded(kvomThread* t, int error, int status)
{
    const QPointer<TScanEcu> self(this);
    if (error < 0) {
        // The module thread is not stopped: its error is the caller's news.
        m_failBox->setText(translated(TModuleResult::text(error)), false);
        m_failBox->exec();
        if (self && m_closeOnFailure)
            done(-1);
        return;
    }
    if (status == TKvomStatus::LINKED || status == TKvomStatus::CHOOSE_UNIT) {
        // Once a link has stood, a failing later attempt no longer closes the dialog.
        m_closeOnFailure = false;
        m_infoList->Clear();
        TinfoA infos[INFO_ROWS];
        int count = 0;
        t->elencoInfo(infos, count);
        // The reported count is used as an index bound, so it is held to the size of the local
        // array.
        count = qBound(0, count, INFO_ROWS);
        if (count < 1) {
            m_infoList->InsertSimpleItem(QStringLiteral("NO INFO"), QString(), QString(), 1);
        } else {
            // The poll updates rows by index and inserts none, so the empty rows it will fill are
            // made here.
            for (int i = 0; i < count; ++i)
                m_infoList->InsertSimpleItem(QString(), QString(), QString(), 1);
        }
        timerUpdateDati->start(POLL_MS);
        return;
    }

    EnableButton(2);
    m_failBox->setButtonImage(0, m_imageDir + QStringLiteral("/pok.png"));
    m_failBox->setText(translated(QStringLiteral("La comunicazione con\nl'impianto veicolo è\ninterrotta.\n"
                                                 "Verificare le connessioni.")),
                       false);
    m_failBox->exec();
    if (!self)
        return;
    t->startStopThread(TKvomTypes::RUN_IDLE);
    // Leaving waits in the follow-up: the dialog closes only when the worker has confirmed the end
    // of the communication or the time for that has run out.
    stopCommunication(t, [this] {
        if (m_closeOnFailure)
            done(-1);
    });
}

// The close is looked at up to the worker's own bound. A worker that did not
// confirm in time serves the request at its next turn, so the dialog goes on
// as after a close: the next start of communication finds the link closed
// either way.
void TScanEcu::stopCommunication(kvomThread* t, std::function<void()> then)
{
    // There is one slot for the follow-up. A second close begun before the first has ended
    // replaces it, and the first one's follow-up never runs; the button handlers check closing()
    // for this reason.
    m_closeThen = std::move(then);
    t->requestStopComunicazione();
    m_closeDeadline = QDeadlineTimer(TKvomTiming::scaled(TKvomTiming::STOP_COMM_WAIT_MS));
    // The first look is made at once, so with a close already served the follow-up runs before
    // this method returns.
    closeStep();
}

void TScanEcu::closeStep()
{
    kvomThread* t = module();
    // A thread that is gone counts as closed; waiting for its confirmation would only use up the
    // deadline.
    if (t && !t->stopComunicazioneServed() && !m_closeDeadline.hasExpired()) {
        m_closeLook->start(CLOSE_LOOK_MS);
        return;
    }
    if (t && !t->stopComunicazioneServed())
        qWarning("the module worker did not confirm the end of the communication in time; it closes at its next turn");
    // Taken out of the slot before it runs: the follow-up may begin another close, whose own
    // follow-up a later reset would wipe out.
    std::function<void()> then = std::move(m_closeThen);
    m_closeThen = nullptr;
    if (then)
        then();
}

bool TScanEcu::closing() const
{
    // True only between two looks. The timer is single-shot, so it is already inactive while the
    // follow-up runs.
    return m_closeLook->isActive();
}

// Returns 0 only if the dialog went during the key-off box, and then the follow-up is not run. A 1
// says that the close has begun or that there was nothing to close, not that it is complete: work
// that needs the closed link belongs in the follow-up.
int TScanEcu::stopEcu(bool keyOff, std::function<void()> then)
{
    kvomThread* t = module();
    if (!t || !t->isRunning()) {
        if (then)
            then();
        return 1;
    }
    // True when the user is not asked to turn the key off, as after a scan that found units.
    blKeyONDone = !keyOff;
    if (keyOff) {
        if (!tell(translated(QStringLiteral("Ruotare la chiave \nin posizione OFF"))))
            return 0;
    }
    m_closeBox.reset(makeBox(NO_BUTTON, QStringLiteral("Attendere prego")));
    m_closeBox->setText(translated(QStringLiteral("Chiusura comunicazione\ncon impianto centralina\nin corso...")),
                        false);
    t->startStopThread(TKvomTypes::RUN_IDLE);
    m_closeBox->show();
    // Painted at once, since the first look at the close follows directly, before the event loop
    // gets a turn.
    m_closeBox->repaint();
    // The follow-up is captured by value because the close usually ends after this call has
    // returned.
    stopCommunication(t, [this, then] {
        if (m_closeBox)
            m_closeBox->hide();
        m_closeBox.reset();
        if (then)
            then();
    });
    return 1;
}

QString TScanEcu::getItemType(int row) const
{
    // The long description holds what info.txt gives for the code of the row; it is empty until a
    // poll has filled the row.
    return m_infoList->GetLongDescription(row);
}

void TScanEcu::lstbxInfo_itemSelected(int)
{
}

// ---------------------------------------------------------------------------
// Poll

int TScanEcu::designatedInfo(int system)
{
    // The info code from whose row on a "not ok" text raises the warning for this system, for
    // example 40 for system 150. Systems that give -1 never warn.
    switch (system) {
    case 146: case 147: case 159: case 160: case 223: return 36;
    case 150: return 40;
    case 151: case 194: case 220: case 221: return 46;
    case 171: return 96;
    case 197: case 212: return 100;
    case 199: return 126;
    default: return -1;
    }
}

void TScanEcu::timerUpdateDati_timeout()
{
    kvomThread* t = module();
    // A box of an earlier tick still open runs the event loop: its ticks
    // wait for it rather than stacking boxes and list reads on top of it.
    if (!t || m_inPoll)
        return;
    // The returns after a box that took the dialog along leave this set, as there is no member
    // left to clear.
    m_inPoll = true;
    const QPointer<TScanEcu> self(this);

    const int status = t->statoComunicationCentralina();
    TinfoA infos[INFO_ROWS];
    int count = 0;
    // The rows show the infos the module polls (all of them while the
    // dialog asks for them again and again).
    const int linkResult = t->elencoInfoPolled(infos, count);
    // A failed read counts as no rows, so the run through showInfoRows() after a link error
    // changes none.
    count = linkResult >= 0 ? qBound(0, count, INFO_ROWS) : 0;

    bool sawEnd = false;
    if (linkResult < 0) {
        timerUpdateDati->stop();
        if (!TModuleResult::showMessage(this, m_imageDir, m_scale, linkResult))
            return;
        t->startStopThread(TKvomTypes::RUN_IDLE);
        done(-1);
    } else if (status == TKvomStatus::LINK_ENDED || status == TKvomStatus::LINK_ENDED_2) {
        timerUpdateDati->stop();
        if (!tell(translated(QStringLiteral("Non è stata trovata nessuna centralina. "
                                            "Verificare la connessione del cavo."))))
            return;
        EnableButton(2);
        stopEcu(true);
        m_inPoll = false;
        return;
    } else if (status == TKvomStatus::SCAN_DONE) {
        // These ticks still go on to refresh the rows and the progress text; the scan ends only at
        // the SCAN_END_POLLS-th of them.
        ++m_scanEndCount;
        sawEnd = true;
    } else if (status != TKvomStatus::LINKED) {
        // In the remaining states the rows stay as they are and the timer simply looks again.
        m_inPoll = false;
        return;
    }

    showInfoRows(infos, count, m_system);
    if (!self)
        return;
    showProgress();
    // A LINKED tick between finished ones does not reset the count; sawEnd keeps such a tick from
    // ending the scan by itself.
    if (sawEnd && m_scanEndCount == SCAN_END_POLLS)
        finishScan();
    if (self)
        m_inPoll = false;
}

void TScanEcu::showInfoRows(const TinfoA* infos, int count, int system)
{
    const int designated = designatedInfo(system);
    bool armed = false;
    int badRow = -1;
    for (int i = 0; i < count; ++i) {
        const TinfoA& item = infos[i];
        // A disabled info keeps the text its row had, and it does not arm the check even if its
        // code is the designated one.
        if (!item.enabled)
            continue;
        const QString text = infoText(item);
        // The check is armed from the designated row on, in list order. For system 150, infos 12,
        // 40 and 41 reading "Not OK", "ok" and "NOT OK" give badRow 2: the first comes before info
        // 40 and is ignored.
        if (designated >= 0 && item.code == designated)
            armed = true;
        if (armed && text.toLower().contains(QLatin1String("not ok")))
            badRow = i;
        m_infoList->UpdateDescription(i, m_infoTexts->getShortDescription(item.code).trimmed(),
                                      m_infoTexts->getLongDescription(item.code).trimmed());
        // A text of just "#" is shown as still being read.
        m_infoList->UpdateValue(i, text == QLatin1String("#") ? translated(QStringLiteral("In lettura"))
                                                               : text.trimmed());
    }
    // Done after the loop, so all rows are up to date before the box runs the event loop.
    if (badRow >= 0 && !m_infoWarningShown) {
        // Set before the box opens: the dialog may be gone afterwards, so no member is touched
        // after it.
        m_infoWarningShown = true;
        // The caller looks whether the dialog is still there after it.
        static_cast<void>(tell(translated(QStringLiteral(
            "Lo strumento ha riconosciuto una info diversa da quella aspettata.Questo indica che "
            "potrebbe esserci un malfunzionamento nella diagnosi della veicolo e potrebbero "
            "verificarsi delle anomalie"))));
    }
}

void TScanEcu::showProgress()
{
    kvomThread* t = module();
    TMessage message;
    t->getEcuScanMessages(message);
    // The texts are looked up again only when the message has changed, not at each tick.
    if (sameMessage(message, m_lastProgress))
        return;
    QString out[4];
    QString keys;
    const QString dir = dataDirectory();
    // Each call gets all four output strings and not the index, so GetStringMessage() decides
    // which of them a part goes to.
    for (int i = 0; i < 4; ++i)
        TActivationForm::GetStringMessage(message.textCode[i], message.textKind[i], message.textTable[i], out[0],
                                          out[1], out[2], out[3], keys, dir, nullptr, nullptr, m_messageTexts,
                                          m_keyTexts);
    lblMessages->setText(out[0] + QLatin1Char(' ') + out[1] + QLatin1Char(' ') + out[2] + QLatin1Char(' ') + out[3],
                         1);
    m_lastProgress = message;
}

QString TScanEcu::rowText(const TEcuScanTypeA& entry, TParseStrings* ecuTexts, TParseStrings* scanTexts)
{
    // Low byte first: data[8] = 0x34 and data[9] = 0x12 give 0x1234. The second code has its low
    // byte in data[10] and its high byte in last.
    const unsigned int first = unsigned(entry.data[8]) | (unsigned(entry.data[9]) << 8);
    const unsigned int secondRaw = unsigned(entry.data[10]) | (unsigned(entry.last) << 8);
    const bool hasFirst = first != 0xFFFF;
    // Tested on the raw value: 0xFFFF means no code, but after the shift below it would be 0x00FF
    // and pass for one.
    const bool hasSecond = secondRaw != 0xFFFF;
    // The second code is looked up 256 higher, within 16 bits: 0x0005 becomes 0x0105, and 0xFF05
    // wraps to 0x0005.
    const unsigned int second = (secondRaw + 256) & 0xFFFF;
    auto ecuText = [ecuTexts](unsigned int code) {
        if (!ecuTexts)
            return QString();
        QString text = ecuTexts->getShortDescription(code).trimmed();
        text.remove(QLatin1Char('@'));
        return text;
    };
    const QString scan = scanTexts ? scanTexts->getShortDescription(entry.id) : QString();
    // At least two hex digits, so 0x0A reads "0A" and 0x1234 keeps its four. Only rows with a
    // first code get this head.
    const QString head = QStringLiteral("%1 ").arg(QString::asprintf("%02X", first));
    if (hasFirst && hasSecond)
        return head + ecuText(first) + QLatin1Char(' ') + ecuText(second) + QLatin1Char(' ') + scan;
    if (hasFirst)
        return head + ecuText(first) + QLatin1Char(' ') + scan;
    if (hasSecond)
        return ecuText(second) + QLatin1Char(' ') + scan;
    return scan;
}

// The module wants a moment after the list is complete before it is read:
// a step of its own, the poll stopped meanwhile.
void TScanEcu::finishScan()
{
    timerUpdateDati->stop();
    stopSteps();
    // Set without enterPhase(), as this phase has no limit to measure: its single step reads the
    // list.
    m_phase = Phase::Listing;
    m_step->start(TKvomTiming::SCAN_LIST_SETTLE_MS);
}

void TScanEcu::listScan()
{
    kvomThread* t = module();
    if (!t)
        return;
    // A reference to the shared list, filled in place: the dialog's answer is an index into it. It
    // is cleared first so that no unit of an earlier attempt remains.
    QList<TEcuScanTypeA>& found = CommonArea->ecuScanList;
    found.clear();
    t->getEcuScanList(found);

    m_resultList->Clear();
    m_resultList->updateBufferData(true);
    m_resultList->repaint();

    if (found.isEmpty()) {
        // This row is a message, not a unit. Button 0 is turned off for it, and an empty list
        // makes Button1_clicked() answer -1.
        m_resultList->InsertSimpleItem(translated(QStringLiteral("Nessuna centralina compatibile trovata")),
                                       QString(), QString(), 1);
        if (!tell(translated(QStringLiteral("Non è stata trovata nessuna centralina. "
                                            "Verificare la connessione del cavo."))))
            return;
        DisableButton(0);
    } else {
        const QString lang = QGenericForm::getLanguageIdAd();
        TParseStrings scanTexts(strSubDirFiles + QStringLiteral("plugins/text/") + lang + QStringLiteral("/scan.txt"),
                                false, 10, false);
        const QString ecuDir = strSubDirFiles + QStringLiteral("plugins/diagnosi/text/") + lang;
        TActivationForm::unpackTwin(ecuDir + QStringLiteral("/ecu.txt"), ecuDir + QStringLiteral("/ecu.zip"));
        {
            // The inner scope frees this table before the stray copy is removed and before the box
            // waits for the user.
            TParseParStates ecuTexts(ecuDir + QStringLiteral("/ecu.txt"), false);
            // One row per entry in list order, with none skipped: the row number must match the
            // index in the list.
            for (const TEcuScanTypeA& entry : std::as_const(found))
                m_resultList->InsertSimpleItem(rowText(entry, &ecuTexts, &scanTexts), QString(), QString(), 1);
        }
        const QString stray = getTemporanyPath() + QStringLiteral("/ecu.txt");
        if (QFile::exists(stray))
            QFile::remove(stray);
        if (!tell(translated(QStringLiteral("Scansione terminata con successo"))))
            return;
        EnableButton(0);
    }
    selectResultRow(0);
    EnableButton(2);
    // With units found the key may stay on and the close begins at once; without any, the user is
    // first asked to turn it off.
    stopEcu(found.isEmpty());
}

void TScanEcu::selectResultRow(int row)
{
    m_resultList->setSelected(row);
}

// ---------------------------------------------------------------------------
// Buttons and keys

void TScanEcu::Button1_clicked(QString)
{
    // The Enter key calls this slot directly, past the button, so its enabled state has to be
    // checked here.
    if (!Button1 || !Button1->isEnabled() || closing())
        return;
    // The boxes below run the event loop: no poll nor step may start under
    // them (a step's own close would take the place of this one).
    timerUpdateDati->stop();
    stopSteps();
    const bool empty = CommonArea->ecuScanList.isEmpty();
    stopEcu(empty, [this, empty] {
        kvomThread* t = module();
        // A negative code means that the link to the module has failed, so no reset is asked of it
        // then.
        if (t && t->iErrorCode.load() >= 0)
            t->resetKVOMAsync(nullptr, {});
        if (empty) {
            done(-1);
            return;
        }
        // Set here as well, because stopEcu() returns before setting it when the module thread is
        // not running.
        blKeyONDone = true;
        done(m_resultList->Selected());
    });
}

void TScanEcu::Button2_clicked(QString)
{
    if (closing())
        return;
    timerUpdateDati->stop();
    stopSteps();
    // Cancelling asks for the key to be turned off whether or not units were found, and answers -1
    // even with a row selected.
    stopEcu(true, [this] {
        kvomThread* t = module();
        if (t && t->iErrorCode.load() >= 0)
            t->resetKVOMAsync(nullptr, {});
        done(-1);
    });
}

void TScanEcu::Button3_clicked(QString)
{
    if (!Button3 || !Button3->isEnabled() || closing())
        return;
    startEcu();
}

void TScanEcu::keyPressEvent(QKeyEvent* event)
{
    // All key presses end here instead of in the base class, so Escape does not close the dialog
    // directly but goes through the cancel button and its close of the link.
    event->accept();
    if (closing())
        return;
    if (event->key() == Qt::Key_Escape && Button2)
        Button2->Click();
}

void TScanEcu::keyReleaseEvent(QKeyEvent* event)
{
    if (closing()) {
        event->accept();
        return;
    }
    const int selected = m_resultList->Selected();
    const int count = m_resultList->Count();
    auto page = [this]() {
        const int line = QFontMetrics(m_resultList->listFont()).height();
        // Each row is taken as the line height plus 2: a list 200 high with lines of 18 has a page
        // of 10. Both bounds of 1 keep the division and the page from becoming zero.
        const int rows = m_resultList->height() / qMax(1, line + 2);
        return qMax(1, rows);
    };
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        Button1_clicked(QString());
        break;
    case Qt::Key_Up:
        event->accept();
        selectResultRow(selected - 1);
        break;
    case Qt::Key_Down:
        event->accept();
        selectResultRow(selected + 1);
        break;
    case Qt::Key_Home:
        event->accept();
        selectResultRow(0);
        break;
    case Qt::Key_End:
        event->accept();
        selectResultRow(count - 1);
        break;
    case Qt::Key_PageUp: {
        event->accept();
        const int p = page();
        // A page up keeps one row of overlap: with a page of 10, row 25 goes to 16, and row 8 goes
        // to 0.
        selectResultRow(selected - p > 0 ? selected - p + 1 : 0);
        break;
    }
    case Qt::Key_PageDown: {
        event->accept();
        const int p = page();
        // The mirror of page up: with 30 rows and a page of 10, row 5 goes to 14, and row 25 stops
        // at the last row, 29.
        selectResultRow(selected + p < count ? selected + p - 1 : count - 1);
        break;
    }
    default:
        TMessageBox::keyReleaseEvent(event);
    }
}
