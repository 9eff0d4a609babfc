/*
 * Takes the road test through load, first link, re-link, acquisition ticks and close, as steps
 * that mostly return at once and go on from callbacks of a TModuleSession. load() leads through
 * loaded() and noteRead() to the after-load callback; link() and relink() lead through settled(),
 * gaveUp() or unitChoiceEnded() to ended(), which reports 1 or 0. The load comes first, as link()
 * shows the hint noteRead() leaves. The form's controls are reached through hooks, and the steps
 * share the session's single wait box. When a box reports that the form is gone, the step returns
 * without touching a member.
 */
#include "roadtest/troadtestlink.h"

#include "core/globals.h"
#include "core/tclock.h"
#include "core/ttranslator.h"
#include "link/kvomcodes.h"
#include "link/kvomerrortext.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "widgets/messageboxes.h"
#include "widgets/tmessagebox.h"

#include <QWidget>

namespace {
// The text of a module result in the road test's boxes: in the load's table
// (duringLoad) or in the link's and the tick's. Empty: the box has neither
// caption nor text.
QString linkResultText(int code, bool duringLoad)
{
    return TKvomErrorText::text(code, duringLoad ? TKvomErrorText::Reader::RoadTestLoad
                                                 : TKvomErrorText::Reader::RoadTestLink);
}

constexpr int kRoadModuleSilent = modulesession::kModuleSilent;
constexpr int kRoadUpdatePending = modulesession::kUpdatePending;
const QString kRoadTimeoutText =
    QStringLiteral("Comunicazione in timeout!\nImpossibile comunicare \ncon il modulo autodiagnosi.");
const QString kRoadLinkLostText =
    QStringLiteral("La comunicazione con\nl'impianto veicolo è\ninterrotta.\nVerificare le connessioni.");
const QString kRoadRelinkText = QStringLiteral(
    "Comunicazione con centralina\ninterrotta.\nNuovo tentativo \ndi comunicazione\ncon la centralina in corso...");
const QString kCaution = QStringLiteral("Attenzione");
} // namespace

RoadTestLink::RoadTestLink(QWidget* form, Hooks hooks)
    : m_form(form)
    , m_hooks(std::move(hooks))
{
    const TModuleSession::Timing timing{kFirstLinkPollMs, kRelinkPollMs, kUnitChoicePollMs, kStopPollMs,
                                        kCloseLimitMs,    kApplyPollMs,  kApplyLimitMs};
    // The session asks for the module through this function instead of being given a pointer, so
    // it gets the one CommonArea holds at that moment, or null.
    m_session = std::make_unique<TModuleSession>(form, [this] { return module(); }, timing);
    using L = RoadTestLink;
    TModuleSession::Hooks steps = TModuleSession::formHooks<L>(
        this, {&L::loaded, &L::noteRead, &L::settled, &L::ended, &L::unitChoiceEnded, &L::listsLate, &L::tick,
               &L::m_tickTimer});
    steps.makeBox = [this](int buttons, const QString& caption, const QString& text) {
        return makeBox(buttons, caption, text);
    };
    steps.loadBusy = [this](const modulesession::LoadWait::Look& look) {
        // A reference: assigning to wait replaces the session's own box. Being a QPointer, it
        // turns null by itself when the box is destroyed, so the delete below needs no check.
        QPointer<TMessageBox>& wait = m_session->waitBox();
        // A restart showed the load's box already: it stays, in sight or
        // held unseen.
        if (look.firstBusy && !m_session->waitBoxShown()) {
            delete wait.data();
            wait = makeBox(-1, QStringLiteral("Startup"), modulesession::loadText());
        }
        // Held unseen while a question or another form is in front.
        m_session->showWaitBox();
        if (wait && look.busyMs >= modulesession::kFinalizingFromMs)
            wait->setText(translated(modulesession::loadWaitText(look.busyMs)), false);
    };
    steps.linkGaveUp = [this] { gaveUp(); };
    m_session->setHooks(std::move(steps));
}

// The session frees its catalogues and boxes; a start-note reader still
// running leaves it and ends on its own.
RoadTestLink::~RoadTestLink() = default;

kvomThread* RoadTestLink::module() const
{
    return CommonArea ? CommonArea->pKvomThread : nullptr;
}

// ---- Boxes --------------------------------------------------------------------------

TMessageBox* RoadTestLink::makeBox(int buttons, const QString& caption, const QString& text, int width, int height)
{
    // release() leaves the box to the caller: runResultBox() and exec() wrap it at once, while
    // wait boxes go to the session's pointer and are deleted by hand. make() takes the height
    // first and the width last, the reverse of this signature.
    return messagebox::make(m_form, height, buttons, caption.isEmpty() ? QString() : translated(caption),
                            text.isEmpty() ? QString() : translated(text), width)
        .release();
}

// False means the box ended without an answer because the form went away. This object may then be
// gone too, so the caller has to return without touching a member.
bool RoadTestLink::runResultBox(int code, bool duringLoad)
{
    const QString text = linkResultText(code, duringLoad);
    return messagebox::ask(std::unique_ptr<TMessageBox>(makeBox(0, text.isEmpty() ? QString() : kCaution, text)),
                           m_form)
        .has_value();
}

bool RoadTestLink::exec(const QString& text)
{
    return messagebox::ask(std::unique_ptr<TMessageBox>(makeBox(0, kCaution, text)), m_form).has_value();
}

void RoadTestLink::listsLate()
{
    static_cast<void>(exec(kRoadTimeoutText));
}

// ---- The load ------------------------------------------------------------------------

int RoadTestLink::load(const TCarDatabase& car, std::function<void(int)> done)
{
    m_session->setAfterLoad(std::move(done));
    const QByteArray variant = car.strVariante.toLatin1();
    // One character stands for the variant: "B2" gives 'B', while an empty text or a leading zero
    // character gives '-'.
    m_session->systemVariant = variant.isEmpty() || variant.at(0) == '\0' ? '-' : variant.at(0);
    m_session->systemFile = car.strSettaggioMultiplexer;
    if (!module()) {
        // Without a module the failure path runs to its end here: the box, then done(0), then the
        // return of 0. The caller must not call done again for that 0.
        loaded(kRoadModuleSilent);
        return 0;
    }
    m_session->beginLoad(m_hooks.systemCode());
    return -1;
}

void RoadTestLink::loaded(int word)
{
    m_session->setStep(Step::Idle);
    // Also when held unseen: it does not come back once the load is over,
    // and the next load makes its own.
    delete m_session->waitBox().data();
    if (word != 0) {
        if (word != kRoadUpdatePending && !runResultBox(word, true))
            return;
        m_hooks.raise(QStringLiteral("onAdModuleComunicationError"));
        m_hooks.startButton(false);
        m_hooks.enable(Control::Record, true);
        // Taken out before the call, so a done that starts another load can store its own callback
        // without the old one being called twice.
        std::function<void(int)> done = m_session->takeAfterLoad();
        if (done)
            done(0);
        return;
    }
    // False means no reader was started, so the next step is called by hand with 0; otherwise the
    // session calls noteRead() when the reader is through.
    if (!m_session->readStartNote(m_hooks.systemCode()))
        noteRead(0);
}

void RoadTestLink::noteRead(int found)
{
    m_session->setStep(Step::Idle);
    if (found != 0) {
        m_keyOnHint = m_session->startNoteText(m_hooks.textDir());
    } else {
        m_keyOnHint = translated(QStringLiteral("Assicurarsi di avere il quadro acceso"));
        m_session->dropStartNoteSystem();
    }
    int result = 1;
    if (m_hooks.readLists() < 1) {
        if (!exec(kRoadTimeoutText))
            return;
        m_hooks.startButton(false);
        m_hooks.raise(QStringLiteral("onAdModuleComunicationError"));
        result = 0;
    } else {
        m_hooks.showCharts();
    }
    std::function<void(int)> done = m_session->takeAfterLoad();
    if (done)
        done(result);
}

// ---- The link and the re-link ----------------------------------------------------

int RoadTestLink::link(std::function<void(int)> done)
{
    // 0 and 1 are complete answers and done is not called for them; -1 means that done follows
    // later, or that the form has gone and nothing follows.
    kvomThread* thread = module();
    if (!thread)
        return 0;
    if (thread->isRunning())
        return 1;
    {
        std::unique_ptr<TMessageBox> prompt(makeBox(0, kCaution, QString(), 750, 320));
        // The hint is already translated or is the start note's own text, so it is set past
        // makeBox(), which would put it through translated() again.
        prompt->setText(m_keyOnHint, false);
        // Gone with the form: as a link still to come, nothing follows.
        if (!messagebox::ask(std::move(prompt), m_form))
            return -1;
    }
    QPointer<TMessageBox>& wait = m_session->waitBox();
    delete wait.data();
    wait = makeBox(1, QStringLiteral("Attendere prego"),
                   QStringLiteral("Inizializzazione della comunicazione in corso"));
    modulesession::prepareLinkWaitBox(wait, strImagesPath);
    // Its give-up button is read by the link's tick; held unseen while a
    // question or another form is in front, the link is looked at all the
    // same.
    messagebox::showFor(wait, m_form);

    m_session->setLinkDone(std::move(done));
    m_session->startLink(kFirstLinkPollMs);
    return -1;
}

int RoadTestLink::relink(const QString& waitText, std::function<void(int)> done)
{
    // Unlike in link(), a missing module is reported both ways: done(0) runs and 0 is returned.
    if (!module()) {
        if (done)
            done(0);
        return 0;
    }
    m_session->startRelink(makeBox(1, QStringLiteral("Attendere prego"), QString()),
                           waitText.isEmpty() ? translated(kRoadRelinkText) : waitText, QString(), std::move(done));
    return -1;
}

void RoadTestLink::gaveUp()
{
    if (kvomThread* thread = module()) {
        thread->startStopThread(TKvomTypes::RUN_IDLE);
        thread->requestStopComunicazione();
    }
    delete m_session->waitBox().data();
    // A re-link can interrupt a running acquisition, so its controls are put back here; after a
    // first link the form's own callback does that on 0. relinking() has to be asked before
    // ended(), which ends the re-link.
    if (m_session->relinking()) {
        m_hooks.enable(Control::Trigger, false);
        m_hooks.triggerOff();
        m_hooks.enable(Control::Record, true);
        m_hooks.handOverReplay(true);
    }
    ended(0);
}

void RoadTestLink::settled(int status, int infoResult)
{
    kvomThread* thread = module();
    const bool relink = m_session->relinking();
    QPointer<TMessageBox>& wait = m_session->waitBox();
    // Judged before status, so a module error wins over a link reported at the same time:
    // infoResult -1 with status LINKED still ends in ended(0).
    if (infoResult < 0) {
        if (!runResultBox(infoResult, false))
            return;
        m_hooks.raise(QStringLiteral("onAdModuleComunicationError"));
        if (relink)
            thread->startStopThread(TKvomTypes::RUN_IDLE);
        m_hooks.startButton(false);
        if (relink) {
            m_hooks.enable(Control::Trigger, false);
            m_hooks.triggerOff();
        }
        m_hooks.enable(Control::Record, true);
        if (relink && m_hooks.replayShown()) {
            m_hooks.enable(Control::Play, true);
            m_hooks.raise(QStringLiteral("onPlayAvailable"));
        }
        delete wait.data();
        ended(0);
        return;
    }
    if (status == TKvomStatus::LINKED) {
        if (!relink)
            m_hooks.firstLinkUp();
        delete wait.data();
        ended(1);
        return;
    }
    // A request to choose a unit counts only on a first link. During a re-link the same status
    // falls through to the lost-link box below.
    if (status == TKvomStatus::CHOOSE_UNIT && !relink) {
        m_session->openUnitChoice(translated(QStringLiteral("Selezione centralina")));
        return;
    }
    // The vehicle link is not there, the 60 s limit included.
    if (!exec(kRoadLinkLostText))
        return;
    thread->startStopThread(TKvomTypes::RUN_IDLE);
    thread->requestStopComunicazione();
    if (relink) {
        m_hooks.enable(Control::Trigger, false);
        m_hooks.triggerOff();
        m_hooks.enable(Control::Record, true);
        m_hooks.handOverReplay(true);
    }
    m_hooks.showEcu(true);
    delete wait.data();
    ended(0);
}

void RoadTestLink::unitChoiceEnded(TModuleSession::UnitOutcome outcome)
{
    switch (outcome) {
    case TModuleSession::UnitOutcome::Gone:
        ended(0);
        return;
    case TModuleSession::UnitOutcome::Left:
        if (kvomThread* thread = module())
            thread->requestStopComunicazione();
        delete m_session->waitBox().data();
        ended(0);
        return;
    case TModuleSession::UnitOutcome::Chosen: {
        delete m_session->waitBox().data();
        // The callback moves from the first link into the re-link, so the form hears only the
        // final result, and hears it once.
        std::function<void(int)> done = m_session->takeLinkDone();
        relink(translated(QStringLiteral("Inizializzazione della comunicazione in corso")), std::move(done));
        return;
    }
    }
}

void RoadTestLink::ended(int result)
{
    // The state is cleared before done runs, because done may begin something new at once: after a
    // drop it starts the acquisition again, which comes back to link().
    m_session->setStep(Step::Idle);
    m_session->endRelink();
    std::function<void(int)> done = m_session->takeLinkDone();
    if (done)
        done(result);
}

// ---- The close -------------------------------------------------------------------

void RoadTestLink::stop(std::function<void()> then)
{
    // Comes before the boxes: they keep the event loop running, and a tick in between would look
    // at a link that is being closed.
    if (m_tickTimer)
        m_tickTimer->stop();
    m_hooks.runEcu(false);
    m_hooks.errorMarker(false);
    m_hooks.startButton(false);
    kvomThread* thread = module();
    if (thread && thread->isRunning()) {
        QPointer<TMessageBox>& wait = m_session->waitBox();
        delete wait.data();
        wait = makeBox(-1, QStringLiteral("Attendere prego"),
                       QStringLiteral("Chiusura comunicazione\ncon impianto centralina\nin corso..."));
        // The form destroyed while the box waits takes this link along.
        if (!exec(QStringLiteral("Spegnere il quadro")))
            return;
        thread->startStopThread(TKvomTypes::RUN_IDLE);
        if (TMessageBox* shown = m_session->waitBox())
            messagebox::showFor(shown, m_form);
        // The module confirms the end of the link on its own turn; the
        // session looks for it on the clock, bounded.
        thread->requestStopComunicazione();
        m_session->waitForStop(true, [this, then = std::move(then)](int closeResult) {
            closed(true, closeResult, then);
        });
        return;
    }
    // With no running thread there is no question and nothing to wait for: closed() runs inside
    // this call, so the continuation is through before stop() returns.
    closed(false, 0, then);
}

void RoadTestLink::closed(bool withLink, int closeResult, const std::function<void()>& then)
{
    if (withLink) {
        if (TMessageBox* wait = m_session->waitBox())
            messagebox::hideShown(wait);
        // -1 stands for a close that was not confirmed in time. Play goes off here, but with a
        // recording on show the hand-over further down turns it on again.
        if (closeResult == -1) {
            if (!exec(kRoadTimeoutText))
                return;
            if (kvomThread* thread = module())
                thread->startStopThread(TKvomTypes::RUN_IDLE);
            m_hooks.enable(Control::Play, false);
            m_hooks.raise(QStringLiteral("onPlayUnAvailable"));
        }
        delete m_session->waitBox().data();
    }
    m_hooks.blinkStart(true);
    if (!m_hooks.replayShown()) {
        m_hooks.enable(Control::Play, false);
        m_hooks.raise(QStringLiteral("onPlayUnAvailable"));
    } else {
        m_hooks.handOverReplay(true);
    }
    m_hooks.raise(QStringLiteral("onEcuComunicationDown"));
    m_hooks.enable(Control::Trigger, false);
    m_hooks.triggerOff();
    m_hooks.enable(Control::Record, true);
    // Last, so what the continuation sets wins over the lines above: after a failed module link
    // the hand-over may enable Play, and lookAtLink()'s continuation switches it off again.
    if (then)
        then();
}

// ---- The acquisition tick ---------------------------------------------------------

void RoadTestLink::tick()
{
    if (!module() || m_session->step() == Step::ApplyWait)
        return;
    // The module may ask for an activation dialogue first.
    switch (m_session->runRequestedActivation(m_tickTimer, m_hooks.period(), m_hooks.textDir())) {
    case modulesession::ActivationRequest::ListsChanged:
        renewLists();
        return;
    // Members stay untouched after this answer: the form, and this object with it, may no longer
    // exist.
    case modulesession::ActivationRequest::Gone:
        return;
    case modulesession::ActivationRequest::None:
    case modulesession::ActivationRequest::Resumed:
        break;
    }
    lookAtLink();
}

void RoadTestLink::renewLists()
{
    m_hooks.renewLists();
    m_session->setStep(Step::ApplyWait);
    // The flag given to the callback is ignored: the acquisition resumes with either value. It
    // goes on with lookAtLink() and not tick(), so no further activation request is run before the
    // look.
    waitForListsApplied([this](bool) {
        m_session->setStep(Step::Idle);
        if (kvomThread* current = module())
            current->takeListsChanged();
        m_tickTimer->setSingleShot(false);
        m_tickTimer->start(m_hooks.period());
        lookAtLink();
    });
}

void RoadTestLink::lookAtLink()
{
    if (!module())
        return;
    const TModuleSession::TickLook look = m_hooks.lookAtTick();
    const int result = look.infoResult;
    switch (look.link) {
    case TModuleSession::TickLink::Linked:
        m_hooks.sample();
        return;
    case TModuleSession::TickLink::Failed:
        // The module link failed.
        m_hooks.blinkStart(true);
        m_tickTimer->stop();
        // The error box waits for the close: this hook runs the whole of stop(), its key question
        // included, and only then the continuation.
        m_hooks.stopAcquiring([this, result] {
            if (!runResultBox(result, false))
                return;
            if (kvomThread* current = module())
                current->startStopThread(TKvomTypes::RUN_IDLE);
            m_hooks.raise(QStringLiteral("onAdModuleComunicationError"));
            m_hooks.startButton(false);
            m_hooks.enable(Control::Trigger, false);
            m_hooks.triggerOff();
            m_hooks.enable(Control::Record, true);
            // The recording so far stays savable, as the button shows.
            m_hooks.enable(Control::Play, false);
        });
        return;
    case TModuleSession::TickLink::Dropped:
        // The control unit dropped its link: wait for it again.
        m_tickTimer->stop();
        m_hooks.showEcu(false);
        m_hooks.runEcu(false);
        m_hooks.errorMarker(false);
        m_hooks.startButton(false);
        m_hooks.raise(QStringLiteral("onEcuComunicationDown"));
        // The acquisition is paused, not closed: stop() is not run, so no key-off question comes
        // up. A non-zero result starts it again, timer included; on 0 gaveUp() or settled() has
        // already put the buttons back, and only the blinking is left.
        relink(QString(), [this](int linked) {
            if (linked != 0)
                m_hooks.startAcquiring();
            else
                m_hooks.blinkStart(true);
        });
        return;
    case TModuleSession::TickLink::Lost:
        // The vehicle link is interrupted.
        m_tickTimer->stop();
        m_hooks.stopAcquiring([this] {
            m_hooks.showEcu(true);
            if (!exec(kRoadLinkLostText))
                return;
            if (kvomThread* current = module()) {
                current->startStopThread(TKvomTypes::RUN_IDLE);
                current->requestStopComunicazione();
            }
            m_hooks.enable(Control::Trigger, false);
            m_hooks.triggerOff();
            m_hooks.enable(Control::Record, true);
            // Off first, then handed over, so Play ends up on only with a recording on show. The
            // hand-over gets false because closed() has already raised the event.
            m_hooks.enable(Control::Play, false);
            m_hooks.handOverReplay(false);
        });
        return;
    // The timer runs on, so the next tick looks again.
    case TModuleSession::TickLink::Waiting:
        return;
    }
}

// ---- Waiting for the module to take new lists ---------------------------------------

bool RoadTestLink::waitingForLists() const
{
    return m_session->waitingForLists();
}

void RoadTestLink::waitForListsApplied(std::function<void(bool)> then)
{
    m_session->waitForListsApplied(std::move(then));
}
