/*
 * Takes a module thread through loading a system, linking to a unit, choosing among several units,
 * stopping and closing, by short looks from single-shot timers. The functions in modulesession do
 * one look or one piece of work each; TModuleSession keeps the step under way in m_step and lets
 * tick() call the look that belongs to it. The close and the wait for renewed lists have timers of
 * their own and run beside the steps. Signals of the module thread only bring a due look forward,
 * and results reach the owner through m_hooks or a stored continuation. Text tables are read on
 * another thread, and load serials decide which result is kept.
 */
#include "session/tmodulesession.h"

#include "core/globals.h"
#include "core/offthread.h"
#include "core/tclock.h"
#include "core/tparsestrings.h"
#include "core/util.h"
#include "dialogs/activationsetup.h"
#include "dialogs/tactivationform.h"
#include "dialogs/tscanecu.h"
#include "link/kvomcodes.h"
#include "link/leggikvom1.h"
#include "widgets/messageboxes.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <iterator>

#include <memory>
#include <utility>

namespace modulesession {

QString loadText()
{
    return QStringLiteral("Attendere prego.\nAbilitazione in corso...");
}

QString loadWaitText(qint64 busyMs)
{
    return busyMs >= kFinalizingFromMs ? QStringLiteral("Finalizzazione in corso...") : loadText();
}

// The wait goes on for the bare status 12 as for the three named ones; with another status
// lookAtLink() reports the link as settled, whether it came up or failed.
bool linkPending(int status)
{
    return status == 12 || status == TKvomStatus::STARTED || status == TKvomStatus::POLLING
           || status == TKvomStatus::KEY_ROW;
}

// A load is asked for only when no system is loaded and the thread is idle; otherwise queued stays
// false and look() just reports the state it finds. The answer is the delay before the first look:
// kLoadSettleMs after a request, else 0. The module must exist here, while look() copes with none.
int LoadWait::begin(kvomThread* module, int system, char variant, const QString& file, qint64 now)
{
    queued = false;
    busySeen = false;
    start = now;
    if (!module->blSystemLoaded.load() && module->getThreadRunningState() == TKvomTypes::RUN_IDLE) {
        // The system is handed over before the run state changes, so the thread has its order by
        // the time it is told to carry it out.
        module->caricaSistema(system, variant, file, kvomThread::Settings::fromGlobals());
        module->startStopThread(TKvomTypes::RUN_INIT_AND_LOAD);
        queued = true;
        return kLoadSettleMs;
    }
    return 0;
}

// One look without waiting. Again and Busy ask for another look; an answer that carries a word
// ends the wait, the word being the module's error code, kUpdatePending or kModuleSilent.
LoadWait::Look LoadWait::look(kvomThread* module, qint64 now)
{
    Look answer;
    if (!module) {
        answer.word = kModuleSilent;
        return answer;
    }
    // Tested before the running state, so a pending update ends the wait even while the thread is
    // still busy.
    if (module->iErrorCode.load() == kUpdatePending) {
        answer.word = kUpdatePending;
        return answer;
    }
    if (module->getThreadRunningState() != TKvomTypes::RUN_IDLE) {
        answer.firstBusy = !busySeen;
        // The first busy look restarts the clock, so time spent waiting for the thread to begin
        // does not count against the busy limit. Asked at 0 and first seen busy at 3000, the load
        // has busyMs 0 at 3000 and 500 at 3500.
        if (!busySeen) {
            busySeen = true;
            start = now;
        }
        answer.busyMs = now - start;
        if (answer.busyMs > TScanEcu::MODULE_IDLE_LIMIT_MS) {
            // The thread is told to go idle before the wait is given up, so that an overlong load
            // is not left running behind the owner's back.
            module->startStopThread(TKvomTypes::RUN_IDLE);
            answer.word = kModuleSilent;
            return answer;
        }
        answer.kind = Look::Busy;
        return answer;
    }
    // Idle: before the thread took the load up, wait for it to start, to
    // fail or to have loaded; bounded like the busy wait.
    if (queued && !busySeen && module->iErrorCode.load() == 0 && !module->blSystemLoaded.load()) {
        if (now - start > TScanEcu::MODULE_IDLE_LIMIT_MS) {
            answer.word = kModuleSilent;
            return answer;
        }
        answer.kind = Look::Again;
        return answer;
    }
    // The thread is idle and has either been seen busy, loaded a system, reported an error or was
    // never asked to load; the word is 0 when there was no error.
    answer.word = module->iErrorCode.load();
    return answer;
}

// The mechanic's answer is taken first, then the infos, the time limit and last the status. After
// a give-up the infos and count are left as they were; after a timeout they have still been
// refreshed.
LinkLook lookAtLink(kvomThread* module, TMessageBox* box, qint64 elapsed, TinfoA* infos, int& count)
{
    LinkLook look;
    const int answer = box->result();
    // Both values are answers given in the box. prepareLinkWaitBox() sets the result to -2
    // beforehand, so an untouched box does not count as given up.
    if (answer == 1 || answer == -1) {
        look.gaveUp = true;
        return look;
    }
    look.infoResult = module->elencoInfo(infos, count);
    if (elapsed > kLinkLimitMs) {
        // Running out of time is reported as LINK_ENDED, so a caller handles it like a link the
        // module itself gave as ended.
        look.status = TKvomStatus::LINK_ENDED;
        return look;
    }
    // True from exactly kGiveUpButtonMs on. Until then button 1 stays hidden by
    // prepareLinkWaitBox(), and the wait cannot be left with it.
    if (elapsed > kGiveUpButtonMs - 1)
        if (TButtonImage* giveUp = box->getButton(1))
            giveUp->show();
    look.status = module->statoComunicationCentralina();
    // A negative info result ends the wait even when the status alone would keep it going.
    look.pending = linkPending(look.status) && look.infoResult >= 0;
    return look;
}

// Must run before the first lookAtLink() on this box: it sets the neutral result that look relies
// on and hides both buttons, of which only button 1 comes back later.
void prepareLinkWaitBox(TMessageBox* box, const QString& imagesPath)
{
    box->setButtonImage(1, imagesPath + QStringLiteral("/pa.png"));
    box->setResult(-2);
    for (int i = 0; i < 2; ++i)
        if (TButtonImage* button = box->getButton(i))
            button->hide();
}

TSelectBox* openUnitChoice(QWidget* parent, const QString& imagesPath, float scale, const QString& caption)
{
    auto* box = new TSelectBox(parent, imagesPath, scale, caption, 1);
    box->moveCenterParentWidget(false);
    // The rows are made empty once and for all here; fillUnitRows() only rewrites existing ones,
    // so at most 17 units can be shown.
    for (int i = 0; i < 17; ++i)
        box->InserItem(QString());
    box->setSelected(0);
    // Its answer is read by the session's tick; held unseen while a question
    // or another form is in front.
    messagebox::showFor(box, parent);
    return box;
}

// Called at each look while the box is open, so units found meanwhile appear in their rows. Rows
// past the current count keep their last text.
void fillUnitRows(TSelectBox* box, kvomThread* module, TParseParStates* names)
{
    // Static and so shared by all calls: this function must not run on two threads at once.
    static TecuA units[TKvomCapacity::ECUS];
    int count = 0;
    module->elencoCentraline(units, count);
    for (int i = 0; i < count && i < box->count(); ++i)
        box->lstbxItems->UpdateDescription(i, unitRowText(units[i], names), QString());
}

QString unitRowText(const TecuA& unit, TParseParStates* names)
{
    // Byte 0 is the low half and byte 2 the high half: 0x34 and 0x12 give 0x1234, shown as "1234",
    // in lower-case hex without leading zeros.
    const int number = unit.bytes[0] | (unit.bytes[2] << 8);
    const auto nameOf = [names](long code) {
        return names ? names->getShortDescription(code).trimmed() : QString();
    };
    // The chop takes the last character of the name, or the separating space when no name is
    // known: a name "ABC" leaves "1234 AB", an empty one leaves "1234".
    QString a = QString::number(number, 16) + QLatin1Char(' ') + nameOf(number);
    a.chop(1);
    // The second name is looked up above 255, so a byte 3 of 5 asks for code 261. Chopping an
    // empty name does nothing.
    QString b = nameOf(256 + unit.bytes[3]);
    b.chop(1);
    return a + QLatin1Char(' ') + b;
}

QThread* readStartNote(QObject* owner, kvomThread* module, std::function<void(int, const TMessage&)> done)
{
    // The module thread counts the read among its callers' operations, so
    // the handle is not deleted under a read the form no longer waits for.
    return module->messaggioInizialeAsync(owner, std::move(done));
}

QString startNoteText(const TMessage& note, const QString& textDir, TParseStrings* saeErrors,
                      TParseStrings* makerErrors, TParseStrings* messages, TParseStrings* keyMaps)
{
    // The four entries of the note are resolved in turn into the same four strings, which are then
    // joined in order. The three separating spaces are there even when strings stay empty, so the
    // result is never empty.
    QString texts[4];
    QString keys;
    for (int i = 0; i < 4; ++i)
        TActivationForm::GetStringMessage(note.textCode[i], note.textKind[i], note.textTable[i], texts[0], texts[1],
                                          texts[2], texts[3], keys, textDir, saeErrors, makerErrors, messages,
                                          keyMaps);
    return texts[0] + QLatin1Char(' ') + texts[1] + QLatin1Char(' ') + texts[2] + QLatin1Char(' ') + texts[3];
}

// Runs the activation dialog when the module has asked for it. The tick is running again only
// after Resumed; after ListsChanged it is left stopped for the caller to deal with, and after Gone
// neither the tick nor the module may be touched.
ActivationRequest runRequestedActivation(QWidget* parent, kvomThread* module, TClockTimer* tick, int period,
                                         const QString& textDir, const QString& imagesPath, float scale,
                                         const std::function<void(TActivationForm&)>& texts)
{
    if (module->chInitialMessage.load() != 6)
        return ActivationRequest::None;
    module->acceptModuleActivation();
    // Stopped while the dialog is open, so the owner's tick does not go on polling, or find the
    // same request again, underneath it.
    tick->stop();
    // The dialog waits for the mechanic: the screen may be closed meanwhile
    // (Inizio, the switch-off), and with it the dialog, the tick and the
    // module thread; none of them is touched after that.
    const QPointer<kvomThread> moduleAlive = module;
    const QPointer<TClockTimer> tickAlive = tick;
    {
        auto dialog = std::make_unique<TActivationForm>(parent, textDir, imagesPath, scale, QString());
        if (texts)
            texts(*dialog);
        TActivationSetup setup;
        setup.module = module;
        setUpActivationDialog(*dialog, setup);
        dialog->setActivationCode(255);
        // The dialog is given away here, so it must be fully set up before this call and not used
        // after it.
        if (!messagebox::ask(std::move(dialog)))
            return ActivationRequest::Gone;
    }
    if (!moduleAlive || !tickAlive)
        return ActivationRequest::Gone;
    module->clearInitialMessage();
    if (module->blListsChanged.load())
        return ActivationRequest::ListsChanged;
    // The tick is put back as a repeating timer, whatever it was set to before.
    tick->setSingleShot(false);
    tick->start(period);
    return ActivationRequest::Resumed;
}

// Reads the whole set and hands out plain pointers that the caller owns. The session also calls
// this from a worker thread, so it must keep to files and its own objects, and touch neither
// widgets nor session members.
Catalogues loadCatalogues(const QString& folder)
{
    // An archive is unpacked only when its text file is missing: with no "ecu.txt" in the folder,
    // "ecu.zip" is unpacked to it. A text file already there is used as it is, even beside a newer
    // archive.
    for (const char* name : {"/ecu", "/attiva", "/info", "/param", "/posst", "/stati", "/umis", "/messag"}) {
        const QString plain = folder + QLatin1String(name) + QStringLiteral(".txt");
        if (!QFile::exists(plain))
            uncompressFile(folder + QLatin1String(name) + QStringLiteral(".zip"), plain);
    }
    Catalogues c;
    c.ecu = new TParseParStates(folder + QStringLiteral("/ecu.txt"), false);
    c.activations = new TParseParStates(folder + QStringLiteral("/attiva.txt"), false);
    c.infos = new TParseParStates(folder + QStringLiteral("/info.txt"), false);
    c.parameters = new TParseParStates(folder + QStringLiteral("/param.txt"), false);
    c.states = new TParseParStates(folder + QStringLiteral("/stati.txt"), false);
    c.possibleStates = new TParseStrings(folder + QStringLiteral("/posst.txt"), true, 10, false);
    c.units = new TParseStrings(folder + QStringLiteral("/umis.txt"), true, 10, false);
    c.messages = new TParseStrings(folder + QStringLiteral("/messag.txt"), false, 10, false);
    // This table lies in the parent of the given folder and is not among the archives unpacked
    // above.
    c.keyMaps = new TParseStrings(TActivationForm::parentDirectory(folder) + QStringLiteral("/tasti.txt"), false, 10,
                                  false);
    return c;
}

} // namespace modulesession

// ---- TModuleSession ---------------------------------------------------------------

TModuleSession::TModuleSession(QWidget* form, std::function<kvomThread*()> module, const Timing& timing)
    : QObject(nullptr)
    , m_form(form)
    , m_module(std::move(module))
    , m_timing(timing)
    , m_timer(new TClockTimer(this))
{
    // Single shot: each look that wants another one starts the timer itself, so no second look
    // comes due while a hook called by the first is still running.
    m_timer->setSingleShot(true);
    connect(m_timer, &TClockTimer::timeout, this, &TModuleSession::tick);
    listen();
}

// Connections and timers go first, so nothing can call back into the session while its tables and
// boxes are deleted. A box already destroyed with its parent reads as null here, and deleting null
// does nothing.
TModuleSession::~TModuleSession()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_heardConnections))
        QObject::disconnect(connection);
    m_timer->stop();
    if (m_closeTimer)
        m_closeTimer->stop();
    if (m_applyTimer)
        m_applyTimer->stop();
    releaseNoteReader();
    freeCatalogues();
    delete m_waitBox.data();
    delete m_unitBox.data();
    delete m_applyBox.data();
}

// Asks the owner anew at each call, since the module thread may be replaced at any time. On a
// change the old thread's connections are dropped and the new one's made, so the rest of the
// session should reach the thread through this method and not keep the pointer over a turn of the
// event loop.
kvomThread* TModuleSession::module()
{
    kvomThread* current = m_module ? m_module() : nullptr;
    if (current == m_heard.data())
        return current;
    for (const QMetaObject::Connection& connection : std::as_const(m_heardConnections))
        QObject::disconnect(connection);
    m_heardConnections.clear();
    m_heard = current;
    if (current) {
        // Queued, so the slots run later on the session's own thread and never inside the module
        // thread that sent the signal.
        m_heardConnections
            << connect(current, &kvomThread::linkLost, this, &TModuleSession::moduleLinkLost, Qt::QueuedConnection)
            << connect(current, &kvomThread::listsChanged, this, &TModuleSession::moduleListsChanged,
                       Qt::QueuedConnection)
            << connect(current, &kvomThread::operationDone, this, &TModuleSession::moduleOperationDone,
                       Qt::QueuedConnection);
    }
    return current;
}

// A signal still queued from a module thread that was replaced since is
// not about this session's module.
bool TModuleSession::fromModuleHeard() const
{
    // Outside a signal sender() is null, so calling one of these slots directly does nothing.
    return sender() && sender() == m_heard.data();
}

void TModuleSession::moduleLinkLost()
{
    if (!fromModuleHeard())
        return;
    // A running close wait takes the signal first, then the step under way. At most one look is
    // made, and when either took the signal the owner is not told of a lost link.
    if (lookNowAtClose() || lookNow())
        return;
    // A link back already is the tick's business at its usual time.
    kvomThread* current = module();
    if (current && current->statoComunicationCentralina() == TKvomStatus::LINKED)
        return;
    if (m_hooks.linkLost)
        m_hooks.linkLost();
}

// While the session itself waits for the lists, the signal only hastens that wait; the owner's
// hook is called when no such wait is running.
void TModuleSession::moduleListsChanged()
{
    if (!fromModuleHeard())
        return;
    if (lookNowAtLists())
        return;
    if (m_hooks.listsChanged)
        m_hooks.listsChanged();
}

void TModuleSession::moduleOperationDone(int kind, int result)
{
    Q_UNUSED(result);
    if (!fromModuleHeard())
        return;
    // Only the end of a load or a stop can settle a wait early. The result is not needed, as the
    // look asks the module for its state again.
    if ((kind == TKvomOperation::LOAD || kind == TKvomOperation::STOP_COMMUNICATION) && !lookNowAtClose())
        lookNow();
}

// True means that the step under way takes care of the signal, even when its first look is not
// made yet and so nothing happens now. False leaves the signal to the caller.
bool TModuleSession::lookNow()
{
    // Only a look that is due: a step's look under way (its hook in a box
    // of its own) has no look scheduled and is left alone.
    if (!m_timer->isActive())
        return false;
    switch (m_step) {
    case Step::LoadWait:
    case Step::LinkWait:
    case Step::StopWait:
        // A step's first look keeps its time (the link's first period): a
        // signal queued before the step began may be about the link before.
        if (m_looked) {
            // Stopped first: when the look ends the step, nothing starts the timer again, and the
            // old timeout would still fire into the next step.
            m_timer->stop();
            tick();
        }
        return true;
    default:
        return false;
    }
}

bool TModuleSession::lookNowAtClose()
{
    return lookNowInstead(m_closeTimer, &TModuleSession::closeTick);
}

bool TModuleSession::lookNowAtLists()
{
    return lookNowInstead(m_applyTimer, &TModuleSession::applyTick);
}

// Makes the look of a side wait now in place of its next timed one; stopping the timer keeps it
// from being made twice. The timer is null until such a wait has first been started.
bool TModuleSession::lookNowInstead(TClockTimer* poll, void (TModuleSession::*look)())
{
    if (!poll || !poll->isActive())
        return false;
    poll->stop();
    (this->*look)();
    return true;
}

void TModuleSession::tick()
{
    // From here on a signal may bring this step's next look forward; each step start clears the
    // flag again.
    m_looked = true;
    switch (m_step) {
    // These steps have no timed look: a start note, for one, ends through its reader's callback.
    case Step::Idle:
    case Step::NoteWait:
    case Step::ApplyWait:
        return;
    case Step::LoadSettle:
        m_step = Step::LoadWait;
        // The clock starts again after the settle time, so kLoadSettleMs is not taken from the
        // time the thread has to begin the load.
        m_load.start = TClock::current()->now();
        loadTick();
        return;
    case Step::LoadWait:
        loadTick();
        return;
    case Step::LinkWait:
        linkTick();
        return;
    case Step::UnitChoice:
        unitChoiceTick();
        return;
    case Step::StopWait:
        stopTick();
        return;
    }
}

// ---- Load and start note ----------------------------------------------------------

bool TModuleSession::beginLoad(int system)
{
    const int delay = m_load.begin(module(), system, systemVariant, systemFile, TClock::current()->now());
    // When no load was needed the first look still goes through the timer, with delay 0, so the
    // loaded hook is called from tick() as after a real load.
    m_step = m_load.queued ? Step::LoadSettle : Step::LoadWait;
    m_looked = false;
    m_timer->start(delay);
    // Tells the caller whether a load was really asked for; the loaded hook is due in both cases.
    return m_load.queued;
}

void TModuleSession::loadTick()
{
    const auto look = m_load.look(module(), TClock::current()->now());
    switch (look.kind) {
    case modulesession::LoadWait::Look::Again:
        m_timer->start(modulesession::kLoadPollMs);
        return;
    case modulesession::LoadWait::Look::Busy:
        if (m_hooks.loadBusy)
            m_hooks.loadBusy(look);
        // Started only after the hook: should the hook open a box with its own event loop, no look
        // is due meanwhile and lookNow() stays out.
        m_timer->start(modulesession::kLoadPollMs);
        return;
    case modulesession::LoadWait::Look::Done:
        // The step is ended before the hook, because the hook may begin the next step, which this
        // line would otherwise wipe out.
        m_step = Step::Idle;
        if (m_hooks.loaded)
            m_hooks.loaded(look.word);
        return;
    }
}

// Systems above 333 all have a start note, the lower ones only when listed: 288 and 334 do, 289
// and 333 do not.
bool TModuleSession::isStartNoteSystem(int system)
{
    static const int listed[] = {146, 147, 150, 151, 152, 159, 160, 171, 194, 197, 199,
                                 212, 220, 221, 223, 240, 260, 261, 264, 287, 288};
    if (system > 333)
        return true;
    return std::find(std::begin(listed), std::end(listed), system) != std::end(listed);
}

// False means that no read was started and the noteRead hook will not come, so the caller must go
// on by itself. The old note is cleared first, so startNoteText() cannot show one from an earlier
// system.
bool TModuleSession::readStartNote(int system)
{
    m_startNote = TMessage();
    m_startNoteSystem = isStartNoteSystem(system);
    kvomThread* thread = module();
    if (!m_startNoteSystem || !thread)
        return false;
    m_step = Step::NoteWait;
    m_noteReader = modulesession::readStartNote(this, thread, [this](int found, const TMessage& note) {
        // The owner may have ended or moved to another step while the note was read; its answer is
        // then dropped.
        if (m_step != Step::NoteWait)
            return;
        m_step = Step::Idle;
        m_startNote = note;
        if (m_hooks.noteRead)
            m_hooks.noteRead(found);
    });
    return true;
}

QString TModuleSession::startNoteText(const QString& textDir) const
{
    return modulesession::startNoteText(m_startNote, textDir, m_catalogues.fileErroriSae,
                                        m_catalogues.fileErroriMake, m_catalogues.fileMessaggi,
                                        m_catalogues.fileTasti);
}

void TModuleSession::releaseNoteReader()
{
    // The read belongs to the module thread, which counts it among its
    // callers' operations and outlives it, and the reader deletes itself
    // when it ends: the session only stops listening for its answer.
    if (QThread* reader = m_noteReader.data())
        reader->disconnect(this);
    m_noteReader = nullptr;
}

// ---- Link, unit choice, re-link ----------------------------------------------------

void TModuleSession::startLink(int pollMs)
{
    // Without a module the step starts all the same, and the first linkTick() reports it through
    // linkGone. The wait box must be in place by then too.
    if (kvomThread* thread = module())
        thread->startStopThread(TKvomTypes::RUN_COMMUNICATE);
    m_relink = false;
    m_step = Step::LinkWait;
    m_stepStart = TClock::current()->now();
    m_looked = false;
    // Only the first look comes after pollMs; later ones use linkPollMs.
    m_timer->start(pollMs);
}

// Gives the module no run command, unlike startLink(): it only watches the link come back, at the
// pace of relinkPollMs.
void TModuleSession::startRelink(const QString& caption, std::function<void(int)> done)
{
    m_relink = true;
    m_relinkCaption = caption;
    m_linkDone = std::move(done);
    m_step = Step::LinkWait;
    m_stepStart = TClock::current()->now();
    m_looked = false;
    m_timer->start(m_timing.relinkPollMs);
}

void TModuleSession::startRelink(TMessageBox* box, const QString& text, const QString& caption,
                                 std::function<void(int)> done)
{
    // The session takes the new box over and deletes the one it held. The box passed in must
    // therefore not be the one already held, or it would be destroyed before its text is set.
    delete std::exchange(m_waitBox, box).data();
    box->setText(text, false);
    modulesession::prepareLinkWaitBox(box, strImagesPath);
    // The link went while the mechanic may be elsewhere (a prompt of the
    // report, another form): the box waits unseen until its screen is in
    // front, while the link is looked at all the same.
    messagebox::showFor(box, m_form);
    startRelink(caption, std::move(done));
}

void TModuleSession::linkTick()
{
    kvomThread* thread = module();
    const qint64 elapsed = TClock::current()->now() - m_stepStart;
    // The box may have been destroyed with its parent. As at each end of this step, the timer is
    // simply not started again, and what follows is up to the hook.
    if (!thread || !m_waitBox) {
        if (m_hooks.linkGone)
            m_hooks.linkGone();
        return;
    }
    static TinfoA scratch[TKvomCapacity::INFOS];
    int scratchCount = 0;
    // The owner's arrays are filled directly when it gave them; otherwise the infos go to a
    // scratch buffer and only their result code is kept.
    TinfoA* infos = m_linkInfos ? m_linkInfos : scratch;
    int& count = m_linkInfoCount ? *m_linkInfoCount : scratchCount;
    const modulesession::LinkLook look = modulesession::lookAtLink(thread, m_waitBox, elapsed, infos, count);
    if (look.gaveUp) {
        if (m_hooks.linkGaveUp)
            m_hooks.linkGaveUp();
        return;
    }
    m_lastInfoResult = look.infoResult;
    if (look.pending) {
        m_timer->start(m_relink ? m_timing.relinkPollMs : m_timing.linkPollMs);
        return;
    }
    // The box is hidden but still held, so the hook can show it again or replace it.
    messagebox::hideShown(m_waitBox);
    if (m_hooks.linkSettled)
        m_hooks.linkSettled(look.status, look.infoResult);
}

void TModuleSession::openUnitChoice(const QString& caption)
{
    // A choice still open from before is dropped without its end being reported.
    delete m_unitBox.data();
    m_unitBox = modulesession::openUnitChoice(m_form, strImagesPath, scalefactory, caption);
    m_step = Step::UnitChoice;
    m_looked = false;
    m_timer->start(m_timing.unitChoicePollMs);
}

// Ends in one of three ways: Gone when the box or the module vanished, Left on a negative answer,
// Chosen otherwise. The box is deleted before the hook in the last two, so the hook may open the
// next one.
void TModuleSession::unitChoiceTick()
{
    kvomThread* thread = module();
    if (!m_unitBox || !thread) {
        if (m_hooks.unitChoiceEnded)
            m_hooks.unitChoiceEnded(UnitOutcome::Gone);
        return;
    }
    const int answer = m_unitBox->result();
    if (answer == TSelectBox::kResultOpen) {
        modulesession::fillUnitRows(m_unitBox, thread, m_catalogues.fileEcu);
        m_timer->start(m_timing.unitChoicePollMs);
        return;
    }
    m_unitBox->hide();
    if (answer < 0) {
        // Leaving the choice also ends the communication that found the units.
        thread->startStopThread(TKvomTypes::RUN_IDLE);
        delete m_unitBox.data();
        if (m_hooks.unitChoiceEnded)
            m_hooks.unitChoiceEnded(UnitOutcome::Left);
        return;
    }
    // The row marked in the list wins over the box's answer, which counts only when no row is
    // marked: marked 3 with answer 0 selects unit 3, marked -1 with answer 0 selects unit 0. It
    // has to be read before the box is deleted.
    thread->setEcuSelected(m_unitBox->lstbxItems->Selected() >= 0 ? m_unitBox->lstbxItems->Selected() : answer);
    delete m_unitBox.data();
    if (m_hooks.unitChoiceEnded)
        m_hooks.unitChoiceEnded(UnitOutcome::Chosen);
}

// ---- The acquisition tick's link side ---------------------------------------------------

modulesession::ActivationRequest TModuleSession::runRequestedActivation(TClockTimer* tick, int period,
                                                                         const QString& textDir)
{
    kvomThread* thread = module();
    if (!thread)
        return modulesession::ActivationRequest::None;
    return modulesession::runRequestedActivation(m_form, thread, tick, period, textDir, strImagesPath,
                                                 scalefactory,
                                                 [this](TActivationForm& dialog) { giveTextTables(dialog); });
}

// Errors and infos are fetched at each call, whatever the state of the link. Without a module the
// arrays and counts stay as they were and the look keeps its defaults.
TModuleSession::TickLook TModuleSession::lookAtTick(TerroriA* errors, int& errorCount, TinfoA* infos,
                                                    int& infoCount)
{
    TickLook look;
    kvomThread* thread = module();
    if (!thread)
        return look;
    look.status = thread->statoComunicationCentralina();
    thread->elencoErrori(errors, errorCount);
    look.infoResult = thread->elencoInfo(infos, infoCount);
    // A failed info read outranks the status: LINKED with an info result of -1 is Failed. A status
    // not named below leaves the link at its default.
    if (look.infoResult < 0)
        look.link = TickLink::Failed;
    else if (look.status == TKvomStatus::LINKED)
        look.link = TickLink::Linked;
    else if (look.status == TKvomStatus::POLLING)
        look.link = TickLink::Dropped;
    else if (look.status == TKvomStatus::LINK_ENDED || look.status == TKvomStatus::LINK_ENDED_2)
        look.link = TickLink::Lost;
    return look;
}

// ---- Stop and close ------------------------------------------------------------------

void TModuleSession::waitForStop(bool confirmClose, std::function<void(int)> then)
{
    m_stopConfirmsClose = confirmClose;
    m_afterStop = std::move(then);
    m_step = Step::StopWait;
    m_stepStart = TClock::current()->now();
    m_looked = false;
    m_timer->start(0);
}

// Has two ways of waiting. Without confirmation it waits for the thread to be idle, with no time
// limit. With it, the stop must also be served, but only up to closeLimitMs. The continuation gets
// -1 only when a stop to be confirmed was not served in time; one served by a thread still busy at
// the limit gives 0.
void TModuleSession::stopTick()
{
    kvomThread* thread = module();
    const bool idle = !thread || thread->getThreadRunningState() == TKvomTypes::RUN_IDLE;
    bool served = true;
    if (m_stopConfirmsClose) {
        served = !thread || thread->stopComunicazioneServed();
        if ((!served || !idle) && TClock::current()->now() - m_stepStart <= m_timing.closeLimitMs) {
            m_timer->start(m_timing.stopPollMs);
            return;
        }
    } else if (!idle) {
        m_timer->start(m_timing.stopPollMs);
        return;
    }
    m_step = Step::Idle;
    // Taken out before it is called, because it may start another stop wait and store its own
    // continuation here.
    std::function<void(int)> then = std::exchange(m_afterStop, nullptr);
    if (then)
        then(served ? 0 : -1);
}

// Cuts a stop wait short and calls its continuation at once with the state as it stands. In
// another step it does nothing, so it can be called without checking.
void TModuleSession::endStopWait()
{
    if (m_step != Step::StopWait)
        return;
    m_timer->stop();
    m_step = Step::Idle;
    const kvomThread* thread = module();
    const bool served = !m_stopConfirmsClose || !thread || thread->stopComunicazioneServed();
    std::function<void(int)> then = std::exchange(m_afterStop, nullptr);
    if (then)
        then(served ? 0 : -1);
}

// Runs on its own timer and leaves m_step alone, so a close can overlap with a step. A second call
// before the first has ended replaces its continuation, which is then never called.
void TModuleSession::closeUnitLink(std::function<void()> then)
{
    kvomThread* thread = module();
    if (!thread) {
        // With no module the continuation runs inside this call, before the caller's next
        // statement, and it must not be empty.
        then();
        return;
    }
    thread->requestStopComunicazione();
    m_afterClose = std::move(then);
    if (!m_closeTimer) {
        m_closeTimer = new TClockTimer(this);
        m_closeTimer->setSingleShot(true);
        connect(m_closeTimer, &TClockTimer::timeout, this, &TModuleSession::closeTick);
    }
    m_closeStart = TClock::current()->now();
    m_closeTimer->start(0);
}

void TModuleSession::closeTick()
{
    kvomThread* current = module();
    const bool served = !current || current->stopComunicazioneServed();
    if (!served && TClock::current()->now() - m_closeStart <= m_timing.closeLimitMs) {
        m_closeTimer->start(m_timing.stopPollMs);
        return;
    }
    // Past the limit the module thread closes at its next look; the
    // session goes on as after a close.
    std::function<void()> next = std::exchange(m_afterClose, nullptr);
    // The continuation is not told whether the close was served or the limit passed.
    if (next)
        next();
}

// ---- Renewed lists --------------------------------------------------------------------

bool TModuleSession::waitingForLists() const
{
    return m_applyTimer && m_applyTimer->isActive();
}

// A new call replaces a wait still running: its box is deleted and its continuation dropped
// uncalled. Without a makeBox hook the wait runs with no box.
void TModuleSession::waitForListsApplied(std::function<void(bool)> then)
{
    delete m_applyBox.data();
    if (m_hooks.makeBox) {
        m_applyBox = m_hooks.makeBox(-1, QStringLiteral("Attendere prego"),
                                     QString::fromUtf8(kApplyText));
        m_applyBox->init(true, true, true, true);
        // A question or another form in front keeps it unseen until the
        // owner's screen is in front again.
        messagebox::showFor(m_applyBox, m_form);
    }
    m_applyDone = std::move(then);
    if (!m_applyTimer) {
        m_applyTimer = new TClockTimer(this);
        m_applyTimer->setSingleShot(true);
        connect(m_applyTimer, &TClockTimer::timeout, this, &TModuleSession::applyTick);
    }
    m_applyStart = TClock::current()->now();
    m_applyTimer->start(m_timing.applyPollMs);
}

// The continuation is dropped without being called. Harmless when no wait is running.
void TModuleSession::dropListsWait()
{
    if (m_applyTimer)
        m_applyTimer->stop();
    m_applyDone = nullptr;
    delete m_applyBox.data();
}

// Clears the stored continuations without calling them, since they would reach into an owner that
// has ended. A start note still being read finds the step Idle and is dropped as well.
void TModuleSession::ownerEnded()
{
    m_timer->stop();
    m_step = Step::Idle;
    m_relink = false;
    m_afterLoad = nullptr;
    m_linkDone = nullptr;
    m_afterStop = nullptr;
    if (m_closeTimer)
        m_closeTimer->stop();
    m_afterClose = nullptr;
    dropListsWait();
    dropWaitingRun();
    delete m_unitBox.data();
    delete m_waitBox.data();
}

void TModuleSession::applyTick()
{
    kvomThread* thread = module();
    // Both lists must have been applied. No module counts as applied, so the wait does not hold up
    // an owner whose module is gone.
    const bool applied = !thread || (thread->parametriCambiati() && thread->statiCambiati());
    if (!applied && TClock::current()->now() - m_applyStart < m_timing.applyLimitMs) {
        m_applyTimer->start(m_timing.applyPollMs);
        return;
    }
    // Deleted before the hook, so the wait box does not stand beside a box the owner opens there.
    delete m_applyBox.data();
    // A module that never applies the lists: the owner says so, and the
    // session goes on with what it polls.
    if (!applied && m_hooks.listsLate) {
        // The owner's box may outlive the owner, and this session with it.
        const QPointer<TModuleSession> alive(this);
        m_hooks.listsLate();
        if (!alive)
            return;
    }
    std::function<void(bool)> then = std::exchange(m_applyDone, nullptr);
    if (then)
        then(applied);
}

// ---- Catalogues ----------------------------------------------------------------------------

void TModuleSession::loadCatalogues(const QString& folder)
{
    // Reads in the caller's thread and returns only when the new tables are in place. Pointers
    // taken from m_catalogues before this call are dead after it, except those to the error
    // catalogues, which are left alone.
    Catalogues& c = m_catalogues;
    delete c.filePossibiliStati;
    delete c.fileUnitaMisura;
    delete c.fileStati;
    delete c.fileParametri;
    delete c.fileAttivazioni;
    delete c.fileInfo;
    delete c.fileEcu;
    const modulesession::Catalogues tables = modulesession::loadCatalogues(folder);
    c.fileEcu = tables.ecu;
    c.fileAttivazioni = tables.activations;
    c.fileInfo = tables.infos;
    c.fileParametri = tables.parameters;
    c.fileStati = tables.states;
    c.filePossibiliStati = tables.possibleStates;
    c.fileUnitaMisura = tables.units;
    delete c.fileMessaggi;
    delete c.fileTasti;
    c.fileMessaggi = tables.messages;
    c.fileTasti = tables.keyMaps;
}

// What a load read, freed unless the session took it.
struct TModuleSession::LoadedCatalogues
{
    modulesession::Catalogues tables;
    quint64 serial = 0;
    bool withTables = false;
    // Records that a reader ran, so that a reader answering null pointers still counts as a load
    // of the error catalogues.
    bool withErrors = false;
    std::pair<TParseErrors*, TParseErrors*> errors{nullptr, nullptr};
    ~LoadedCatalogues()
    {
        delete tables.ecu;
        delete tables.activations;
        delete tables.infos;
        delete tables.parameters;
        delete tables.states;
        delete tables.possibleStates;
        delete tables.units;
        delete tables.messages;
        delete tables.keyMaps;
        // Both pointers may name the same object, which must be freed only once.
        if (errors.second != errors.first)
            delete errors.second;
        delete errors.first;
    }
};

void TModuleSession::loadCataloguesAsync(const QString& folder, ErrorCatalogueReader readErrors,
                                         std::function<void()> then)
{
    startLoad(folder, true, std::move(readErrors), std::move(then));
}

void TModuleSession::loadErrorCataloguesAsync(ErrorCatalogueReader readErrors, std::function<void()> then)
{
    // The old error catalogues go at once, so both pointers are null until the load has ended.
    // Freeing before startLoad() matters: it marks the current serial, and only a load with a
    // higher one is accepted.
    freeErrorCatalogues();
    startLoad(QString(), false, std::move(readErrors), std::move(then));
}

// Serials and counters are changed only here and in the other session methods, not in the work
// that runs on the other thread. The step given waits for all loads running, not just for this
// one.
void TModuleSession::startLoad(const QString& folder, bool withTables, ErrorCatalogueReader readErrors,
                               std::function<void()> then)
{
    if (then)
        m_afterLoads << std::move(then);
    ++m_loadsRunning;
    const quint64 serial = ++m_loadSerial;
    if (withTables)
        m_tablesSerial = serial;
    if (readErrors)
        m_errorsSerial = serial;
    // Shared by the work and its answer; whichever lets go last frees the tables the session did
    // not take.
    auto loaded = std::make_shared<LoadedCatalogues>();
    loaded->serial = serial;
    loaded->withTables = withTables;
    // The archives can hold many megabytes: unpacked and read on a thread
    // of their own, the screen goes on meanwhile. A form being built loads
    // so too: its first texts come at the answer, and what needs the
    // tables (its run) waits for them.
    offthread::start(
        this,
        [loaded, folder, readErrors = std::move(readErrors)] {
            if (loaded->withTables)
                loaded->tables = modulesession::loadCatalogues(folder);
            // The reader runs on the load's thread, so it must not touch widgets or the session.
            if (readErrors) {
                loaded->withErrors = true;
                loaded->errors = readErrors();
            }
        },
        [this, loaded] { loadEnded(*loaded); });
}

// Puts in place what this load brought at once, but runs the waiting steps only when the last load
// has ended, in the order they were added.
void TModuleSession::loadEnded(LoadedCatalogues& loaded)
{
    --m_loadsRunning;
    install(loaded);
    if (m_loadsRunning > 0)
        return;
    const QPointer<TModuleSession> alive(this);
    // Moved out first, since a step may add new ones to m_afterLoads while this list is being
    // worked through.
    const QList<std::function<void()>> waiting = std::exchange(m_afterLoads, {});
    for (int i = 0; i < waiting.size(); ++i) {
        waiting.at(i)();
        if (!alive)
            return;
        // The steps not yet run go ahead of those added meanwhile: with a, b and c waiting, when a
        // starts a load and adds d, the list becomes b, c, d.
        if (m_loadsRunning > 0) {
            // A step started another load: the rest waits for it.
            m_afterLoads = waiting.mid(i + 1) + m_afterLoads;
            return;
        }
    }
}

// Example for the error catalogues: a load gets serial 5, then setErrorCatalogues() marks 5 as
// set. When the load ends, 5 is not above 5 and its result is refused. Had the mark stayed at 4,
// it would be taken.
void TModuleSession::install(LoadedCatalogues& loaded)
{
    // Only the last load asked of each kind is put in place, whenever it
    // ends; lists set directly after this load was asked are the newer
    // ones. What is not taken is freed with the load.
    if (loaded.withErrors && loaded.serial == m_errorsSerial && loaded.serial > m_errorsSetSerial) {
        const auto errors = std::exchange(loaded.errors, {nullptr, nullptr});
        putErrorCatalogues(errors.first, errors.second);
    }
    if (!loaded.withTables || loaded.serial != m_tablesSerial)
        return;
    // Each table is taken out by an exchange that leaves null behind; without that the load's
    // destructor would free tables the session now uses.
    modulesession::Catalogues& t = loaded.tables;
    replaceCatalogue(&Catalogues::fileEcu, std::exchange(t.ecu, nullptr));
    replaceCatalogue(&Catalogues::fileAttivazioni, std::exchange(t.activations, nullptr));
    replaceCatalogue(&Catalogues::fileInfo, std::exchange(t.infos, nullptr));
    replaceCatalogue(&Catalogues::fileParametri, std::exchange(t.parameters, nullptr));
    replaceCatalogue(&Catalogues::fileStati, std::exchange(t.states, nullptr));
    replaceCatalogue(&Catalogues::filePossibiliStati, std::exchange(t.possibleStates, nullptr));
    replaceCatalogue(&Catalogues::fileUnitaMisura, std::exchange(t.units, nullptr));
    replaceCatalogue(&Catalogues::fileMessaggi, std::exchange(t.messages, nullptr));
    replaceCatalogue(&Catalogues::fileTasti, std::exchange(t.keyMaps, nullptr));
}

void TModuleSession::giveTextTables(TActivationForm& dialog) const
{
    // While a load runs the dialog gets no tables, as those in place are about to be replaced
    // under it.
    if (cataloguesLoading())
        return;
    // The tables stay the session's property; freeCatalogues() deletes them. The index in
    // parStates tells them apart, so the order below must be kept.
    const Catalogues& c = m_catalogues;
    TActivationForm::TTextTables tables;
    tables.messages = c.fileMessaggi;
    tables.keyMaps = c.fileTasti;
    tables.units = c.fileUnitaMisura;
    tables.parStates[0] = c.fileParametri;
    tables.parStates[1] = c.fileStati;
    tables.parStates[2] = c.fileInfo;
    tables.parStates[3] = c.fileAttivazioni;
    dialog.setTextTables(tables);
}

// With no load running the step is run inside this call; otherwise it joins the end of the queue.
void TModuleSession::afterCatalogues(std::function<void()> then)
{
    if (!then)
        return;
    if (m_loadsRunning == 0) {
        then();
        return;
    }
    m_afterLoads << std::move(then);
}

void TModuleSession::runAfterCatalogues(std::function<void()> run)
{
    // Only the last run asked for takes place. With two asked during a load, the first finds its
    // number 1 against a count of 2 and does nothing, and the second runs.
    const int asked = ++m_runsAsked;
    afterCatalogues([this, asked, run = std::move(run)] {
        if (asked == m_runsAsked && run)
            run();
    });
}

void TModuleSession::freeErrorCatalogues()
{
    // Marks the loads asked for so far as outdated, so none of them can bring back catalogues
    // freed here.
    m_errorsSetSerial = m_loadSerial;
    dropErrorCatalogues();
}

void TModuleSession::dropErrorCatalogues()
{
    // One object may serve as both catalogues, and is then deleted only through the other pointer.
    if (m_catalogues.fileErroriMake != m_catalogues.fileErroriSae)
        delete m_catalogues.fileErroriMake;
    delete m_catalogues.fileErroriSae;
    m_catalogues.fileErroriMake = nullptr;
    m_catalogues.fileErroriSae = nullptr;
}

void TModuleSession::setErrorCatalogues(TParseErrors* sae, TParseErrors* maker)
{
    // As in freeErrorCatalogues(), a load asked for earlier must not replace what is set here. The
    // session owns both objects from now on.
    m_errorsSetSerial = m_loadSerial;
    putErrorCatalogues(sae, maker);
}

void TModuleSession::putErrorCatalogues(TParseErrors* sae, TParseErrors* maker)
{
    // Setting the same pair again keeps it. If either differs, both old objects are freed, so a
    // new pair must not reuse just one of the old ones.
    if (sae != m_catalogues.fileErroriSae || maker != m_catalogues.fileErroriMake)
        dropErrorCatalogues();
    m_catalogues.fileErroriSae = sae;
    m_catalogues.fileErroriMake = maker;
}

void TModuleSession::freeCatalogues()
{
    Catalogues& c = m_catalogues;
    delete c.filePossibiliStati;
    delete c.fileUnitaMisura;
    delete c.fileStati;
    delete c.fileParametri;
    delete c.fileAttivazioni;
    delete c.fileInfo;
    delete c.fileMessaggi;
    delete c.fileTasti;
    freeErrorCatalogues();
    delete c.fileEcu;
    // Clears the pointers just freed, so that a second call, or the destructor after an earlier
    // call, does not delete them again.
    c = Catalogues();
}

void TModuleSession::showLoadBox(bool prepared)
{
    delete m_waitBox.data();
    // The makeBox hook must be set here, whereas waitForListsApplied() can do without it.
    m_waitBox = m_hooks.makeBox(-1, QStringLiteral("Startup"), modulesession::loadText());
    if (prepared)
        m_waitBox->init(true, true, true, true);
    showWaitBox();
    // Painted at once, so the text is seen even if the caller keeps the event loop busy next. A
    // box held back behind another form is not visible yet and is left alone.
    if (m_waitBox->isVisible())
        m_waitBox->repaint();
}

void TModuleSession::showWaitBox()
{
    // Each box is handed to showFor() once only; later calls for the same box do nothing, so one
    // hidden since is not brought back by them.
    if (!m_waitBox || m_waitBoxShown == m_waitBox)
        return;
    m_waitBoxShown = m_waitBox;
    messagebox::showFor(m_waitBox, m_form);
}

bool TModuleSession::tickRunning(const TClockTimer* timer)
{
    // A timer not created yet counts as not running.
    return timer && timer->isActive();
}
