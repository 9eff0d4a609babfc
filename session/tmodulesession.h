#ifndef TMODULESESSION_H
#define TMODULESESSION_H

// The waits of a module session that the diagnosis and the road-test form
// both step through on their own timers: the system load, the control-unit
// link, the choice of unit and the start note. What to do next is decided
// here; what each form shows and raises stays with the form.

#include "link/kvomcodes.h"
#include "link/kvomtypes.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <utility>

class QObject;
class TActivationForm;
class QThread;
class QWidget;
class TClockTimer;
class TMessageBox;
class TParseErrors;
class TParseParStates;
class TParseStrings;
class TSelectBox;
class kvomThread;

namespace modulesession {

constexpr int kModuleSilent = TKvomError::MODULE_SILENT;    // the module thread never answered
constexpr int kUpdatePending = TKvomError::UPDATE_PENDING;  // the module's own update takes the thread over
constexpr int kLoadSettleMs = 100;    // after queueing the load
constexpr int kLoadPollMs = 10;
constexpr int kFinalizingFromMs = 28000; // the load's second wait text from here
constexpr int kGiveUpButtonMs = 20000;   // the link wait's give-up button shows after this
constexpr int kLinkLimitMs = 60000;

QString loadText();
QString loadWaitText(qint64 busyMs);

// Link statuses that keep the link wait going.
bool linkPending(int status);

// The load of the chosen system, looked at once a step.
struct LoadWait
{
    bool queued = false;   // this session asked for the load
    bool busySeen = false; // the module thread took it up
    qint64 start = 0;      // of the step, then of the busy time

    // Queues the load when nothing is loaded and the thread is idle;
    // answers the delay before the first look.
    int begin(kvomThread* module, int system, char variant, const QString& file, qint64 now);

    struct Look
    {
        enum Kind { Again, Busy, Done } kind = Done;
        int word = 0;        // Done: the module's error word (0: loaded)
        qint64 busyMs = 0;   // Busy: how long the thread has been at it
        bool firstBusy = false;
    };
    // A module thread busy or silent past the scan dialog's idle limit
    // counts as a silent module.
    Look look(kvomThread* module, qint64 now);
};

// One look at the link wait behind its box: the user's answer first (the
// give-up button or Escape), then the infos, read on every look as the
// module expects them polled, and the link status. The give-up button
// shows from its time on.
struct LinkLook
{
    bool gaveUp = false;
    bool pending = false;
    int status = 0;
    int infoResult = 0;
};
LinkLook lookAtLink(kvomThread* module, TMessageBox* box, qint64 elapsed, TinfoA* infos, int& count);

// The wait box of a link: the give-up picture on the second button, no
// answer yet, both buttons hidden until the give-up time.
void prepareLinkWaitBox(TMessageBox* box, const QString& imagesPath);

// The control-unit choice: a box of 17 rows filled while it is open.
TSelectBox* openUnitChoice(QWidget* parent, const QString& imagesPath, float scale, const QString& caption);
void fillUnitRows(TSelectBox* box, kvomThread* module, TParseParStates* names);
QString unitRowText(const TecuA& unit, TParseParStates* names);

// The start note is two link exchanges, made on a thread of the module
// thread's own (counted with its callers' operations, so the handle outlives
// it); `done` runs on the owner's thread after, not at all once it is gone.
QThread* readStartNote(QObject* owner, kvomThread* module, std::function<void(int found, const TMessage& note)> done);
// messages and keyMaps: the session's, or null to read them from textDir.
QString startNoteText(const TMessage& note, const QString& textDir, TParseStrings* saeErrors,
                      TParseStrings* makerErrors, TParseStrings* messages = nullptr,
                      TParseStrings* keyMaps = nullptr);

// The tick's first look: a module that asks for an activation dialogue
// (request mark 6) gets it at once, with the tick held while it is open.
enum class ActivationRequest {
    None,         // nothing asked: the tick goes on as usual
    ListsChanged, // run; the module renewed its lists, the tick stays stopped
    Resumed,      // run; the tick runs again every `period` ms
    Gone,         // the screen, its module or its tick went while the dialog was open
};
// texts, when given, hands the dialog the tables it reads its texts from.
ActivationRequest runRequestedActivation(QWidget* parent, kvomThread* module, TClockTimer* tick, int period,
                                         const QString& textDir, const QString& imagesPath, float scale,
                                         const std::function<void(TActivationForm&)>& texts = {});

// The name tables of a session's lists, read from the language's folder
// (each unpacked there first when only its archive is present), with the
// module messages and their key maps (the folder above it) that the
// session's activation dialogs show. The caller owns them.
struct Catalogues
{
    TParseParStates* ecu = nullptr;
    TParseParStates* activations = nullptr;
    TParseParStates* infos = nullptr;
    TParseParStates* parameters = nullptr;
    TParseParStates* states = nullptr;
    TParseStrings* possibleStates = nullptr;
    TParseStrings* units = nullptr;
    TParseStrings* messages = nullptr;
    TParseStrings* keyMaps = nullptr;
};
Catalogues loadCatalogues(const QString& folder);

} // namespace modulesession


// One module session of a form: the load of a system, the control-unit link
// with its choice of unit and its re-link, the stop, the start note, the
// catalogue set and the wait for renewed lists. Every wait is a step of its
// own single-shot timer on the one clock, so the GUI thread never waits for
// the module thread. What the form shows and raises at each point it does
// in the hooks; the session only tells it what happened.
class TModuleSession : public QObject
{
    Q_OBJECT
public:
    // The box's text while the module takes other lists (catalogue key).
    static constexpr const char* kApplyText = "Cambio parametri/stati\nin corso...";

    enum class Step {
        Idle,
        LoadSettle, // after queueing the load
        LoadWait,   // the run state falls back to idle
        LinkWait,   // the control unit answers (or the re-link does)
        UnitChoice, // the control-unit choice is open
        StopWait,   // the module thread goes idle (and confirms the close)
        NoteWait,   // the module's start note is read
        ApplyWait,  // the module applies renewed lists (set by the owner)
    };

    // How often the steps look and how long they wait (nominal ms).
    struct Timing
    {
        int linkPollMs = 100;
        int relinkPollMs = 100;
        int unitChoicePollMs = 100;
        int stopPollMs = 10;
        int closeLimitMs = 5000;
        int applyPollMs = 100;
        int applyLimitMs = 30000;
    };

    enum class UnitOutcome { Gone, Left, Chosen };

    // What the owner does when a step reaches a point.
    struct Hooks
    {
        // A box of the owner's look (its caption and text translated).
        std::function<TMessageBox*(int buttons, const QString& caption, const QString& text)> makeBox;
        // The load: the thread is at it (each look), or it ended (0: loaded).
        std::function<void(const modulesession::LoadWait::Look& look)> loadBusy;
        std::function<void(int word)> loaded;
        // The start note was read (found: it holds a note).
        std::function<void(int found)> noteRead;
        // The link wait: the user gave up; the status came to rest (the wait
        // box already hidden); the module or the wait box went away.
        std::function<void()> linkGaveUp;
        std::function<void(int status, int infoResult)> linkSettled;
        std::function<void()> linkGone;
        // The control-unit choice ended; on Left the module thread is
        // already told to idle, on Chosen the unit is set.
        std::function<void(UnitOutcome outcome)> unitChoiceEnded;
        // The renewed lists were not applied within the limit: the owner's box.
        std::function<void()> listsLate;
        // The module thread said so while no step of the session waited on
        // it: the control-unit link is gone (and not back yet), or the
        // module renewed its lists. The owner's own tick would find it at its next look; with
        // these it can look at once.
        std::function<void()> linkLost;
        std::function<void()> listsChanged;
    };

    // The functions a form hands the steps' ends to, the same in every form
    // that owns a session.
    template <typename Form>
    struct FormSteps
    {
        void (Form::*loaded)(int word);
        void (Form::*noteRead)(int found);
        void (Form::*linkSettled)(int status, int infoResult);
        void (Form::*linkEnded)(int result);
        void (Form::*unitChoiceEnded)(UnitOutcome outcome);
        void (Form::*listsLate)();
        // The acquisition tick and its timer: a lost link is taken up at
        // once, not one period later.
        void (Form::*tick)();
        TClockTimer* Form::*tickTimer;
    };
    template <typename Form>
    static Hooks formHooks(Form* form, const FormSteps<Form>& steps)
    {
        Hooks hooks;
        hooks.loaded = [form, steps](int word) { (form->*steps.loaded)(word); };
        hooks.noteRead = [form, steps](int found) { (form->*steps.noteRead)(found); };
        hooks.linkSettled = [form, steps](int status, int info) { (form->*steps.linkSettled)(status, info); };
        hooks.linkGone = [form, steps] { (form->*steps.linkEnded)(0); };
        hooks.unitChoiceEnded = [form, steps](UnitOutcome outcome) { (form->*steps.unitChoiceEnded)(outcome); };
        hooks.listsLate = [form, steps] { (form->*steps.listsLate)(); };
        hooks.linkLost = [form, steps] {
            if (tickRunning(form->*steps.tickTimer))
                (form->*steps.tick)();
        };
        return hooks;
    }

    TModuleSession(QWidget* form, std::function<kvomThread*()> module, const Timing& timing);
    ~TModuleSession() override;

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    // The module thread of the moment; the session listens to its signals
    // (a thread replaced or deleted is left for the new one).
    kvomThread* module();
    // Listens to the module thread of the moment now (every step and look
    // does so too): an owner that waits on its tick calls it when the
    // module thread is made, so a lost link reaches its hook early.
    void listen() { module(); }
    Step step() const { return m_step; }
    void setStep(Step step) { m_step = step; }
    qint64 stepStart() const { return m_stepStart; }
    TClockTimer* timer() const { return m_timer; }
    const Timing& timing() const { return m_timing; }

    // The system chosen for the load.
    char systemVariant = '-';
    QString systemFile;

    // ---- Load and start note ---------------------------------------------
    // Queues the load when nothing is loaded and the thread idles, then
    // looks at it on the clock; loadBusy and loaded follow. True when this
    // session queued it.
    bool beginLoad(int system);
    // What follows the load (and the start note), taken once.
    void setAfterLoad(std::function<void(int)> then) { m_afterLoad = std::move(then); }
    std::function<void(int)> takeAfterLoad() { return std::exchange(m_afterLoad, nullptr); }
    // Whether a system announces a start note of the module.
    static bool isStartNoteSystem(int system);
    // Reads the start note of a system that announces one: true while the
    // read goes on (noteRead follows), false when there is none to read.
    bool readStartNote(int system);
    const TMessage& startNote() const { return m_startNote; }
    bool startNoteSystem() const { return m_startNoteSystem; }
    void dropStartNoteSystem() { m_startNoteSystem = false; }
    // The start note's text in the language of textDir.
    QString startNoteText(const QString& textDir) const;

    // ---- Link, unit choice, re-link -----------------------------------------
    // The wait box of the load and the link: the owner makes it, the
    // session looks at it and deletes it with itself.
    // The load's box in place of the wait box, shown and painted at once
    // while the owner's screen is in front (held unseen until it is, as
    // every box the session shows): the work that follows holds the event
    // loop. prepared: with its button area, answering keys on release.
    void showLoadBox(bool prepared);
    // Shows the wait box as the load's box is shown, once for each box.
    void showWaitBox();
    // The wait box is one showWaitBox (or showLoadBox) showed, in sight or
    // held unseen.
    bool waitBoxShown() const { return m_waitBox && m_waitBoxShown == m_waitBox; }
    // The form's texts, then its run in `mode`, on the next turn: what it
    // shows now is answered and painted first. Nothing when `wanted`, given,
    // says no by then (the screen ended meanwhile).
    template <typename Form>
    static void runOnNextTurn(Form* form, int mode, std::function<bool()> wanted = {})
    {
        QMetaObject::invokeMethod(
            form,
            [form, mode, wanted = std::move(wanted)] {
                if (wanted && !wanted())
                    return;
                form->languageChange();
                form->runPlugin(mode);
            },
            Qt::QueuedConnection);
    }
    QPointer<TMessageBox>& waitBox() { return m_waitBox; }
    TMessageBox* waitBox() const { return m_waitBox.data(); }
    // Where the link wait copies the infos (a scratch table when unset).
    void setLinkInfos(TinfoA* infos, int* count)
    {
        m_linkInfos = infos;
        m_linkInfoCount = count;
    }
    // Starts the module's link and waits for it (pollMs: the first look).
    void startLink(int pollMs);
    // Waits for the control unit again after a dropped link or a unit choice.
    void startRelink(const QString& caption, std::function<void(int)> done);
    // The same with box shown as the wait box, saying text: it takes the
    // place of the one before and is the session's from then on.
    void startRelink(TMessageBox* box, const QString& text, const QString& caption, std::function<void(int)> done);
    bool relinking() const { return m_relink; }
    void endRelink() { m_relink = false; }
    QString relinkCaption() const { return m_relinkCaption; }
    int lastInfoResult() const { return m_lastInfoResult; }
    // What follows the link wait, taken once.
    void setLinkDone(std::function<void(int)> done) { m_linkDone = std::move(done); }
    std::function<void(int)> takeLinkDone() { return std::exchange(m_linkDone, nullptr); }
    // Opens the control-unit choice; unitChoiceEnded follows.
    void openUnitChoice(const QString& caption);
    TSelectBox* unitBox() const { return m_unitBox.data(); }

    // ---- The acquisition tick's link side ---------------------------------------
    // A module that asks for an activation dialogue gets it at once, the
    // tick held while it is open.
    modulesession::ActivationRequest runRequestedActivation(TClockTimer* tick, int period, const QString& textDir);
    // One look of the tick at the link: its status, the errors and infos
    // copied into the owner's tables, and what the owner is to do.
    enum class TickLink {
        Linked,  // the control unit answers: take the values
        Failed,  // the module link failed (infoResult < 0)
        Dropped, // the control unit dropped its link: re-link
        Lost,    // the vehicle link is interrupted
        Waiting, // anything else: nothing this tick
    };
    struct TickLook
    {
        TickLink link = TickLink::Waiting;
        int status = 0;
        int infoResult = 0;
    };
    TickLook lookAtTick(TerroriA* errors, int& errorCount, TinfoA* infos, int& infoCount);

    // ---- Stop and close -------------------------------------------------------
    // Waits for the module thread to idle; with confirmClose also for its
    // confirmed end of link, bounded by closeLimitMs. then(0), or then(-1)
    // when the close was not confirmed in time.
    void waitForStop(bool confirmClose, std::function<void(int)> then);
    // The owner closes for good (it is left) and cannot wait: a stop still
    // waited for ends now, its `then` run as after a stop not confirmed in
    // time when the close was to be confirmed and is not yet.
    void endStopWait();
    // Asks the module thread to end the control-unit link and runs then
    // once it has, or after closeLimitMs.
    void closeUnitLink(std::function<void()> then);

    // ---- Renewed lists ----------------------------------------------------------
    // Shows the change box until the module applied both enable lists;
    // then(true), or then(false) after applyLimitMs and listsLate.
    void waitForListsApplied(std::function<void(bool)> then);
    bool waitingForLists() const;
    // The wait for renewed lists ends without its `then` (the link stops:
    // nothing is to resume); its box goes.
    void dropListsWait();

    // ---- The owner's end ----------------------------------------------------------
    // The owner's screen has ended: every wait of the session stops, no
    // step's continuation runs, its boxes go and a run still waiting for
    // the catalogues is dropped. A stop waited for is ended first by the
    // owner (endStopWait), whose continuation is part of the end.
    void ownerEnded();

    // ---- Catalogues -------------------------------------------------------------
    // The name tables of the session's lists, owned here.
    struct Catalogues
    {
        TParseErrors* fileErroriSae = nullptr;
        TParseErrors* fileErroriMake = nullptr; // fileErroriSae itself when no maker list applies
        TParseParStates* fileEcu = nullptr;
        TParseParStates* fileAttivazioni = nullptr;
        TParseParStates* fileInfo = nullptr;
        TParseParStates* fileParametri = nullptr;
        TParseParStates* fileStati = nullptr;
        TParseStrings* filePossibiliStati = nullptr;
        TParseStrings* fileUnitaMisura = nullptr;
        TParseStrings* fileMessaggi = nullptr; // module messages, "messag"
        TParseStrings* fileTasti = nullptr;    // their key maps, "tasti" of the folder above
    };
    const Catalogues& catalogues() const { return m_catalogues; }
    // Hands an activation dialog the tables it reads its texts from, so it
    // unpacks and reads no file itself. While a load runs the ones held are
    // about to be replaced and freed: the dialog then reads its own.
    void giveTextTables(TActivationForm& dialog) const;
    // Reads the name tables of folder, freeing those before.
    void loadCatalogues(const QString& folder);
    // Takes the error lists, freeing those before; freeErrorCatalogues
    // frees them alone (a maker list's unpacked copy goes with it).
    void setErrorCatalogues(TParseErrors* sae, TParseErrors* maker);
    void freeErrorCatalogues();
    void freeCatalogues();
    // The error lists a load reads: sae and maker (maker may be sae).
    using ErrorCatalogueReader = std::function<std::pair<TParseErrors*, TParseErrors*>()>;
    // Unpacks and reads the name tables of folder, and the error lists by
    // readErrors when given, off the GUI thread, also for a form still
    // being built; they take the place of the ones held (kept meanwhile) at
    // the answer, and then runs. A load asked while one runs follows it;
    // every then waits for the last load. Error lists set directly while a
    // load runs stay: they were asked after the ones it reads.
    void loadCataloguesAsync(const QString& folder, ErrorCatalogueReader readErrors, std::function<void()> then);
    // The error lists alone, read by readErrors off the GUI thread. The
    // lists held go now: until the answer an error shows its code, never
    // another list's text. The new ones are put in place at the answer
    // (unless newer ones were asked or set meanwhile), and then runs.
    void loadErrorCataloguesAsync(ErrorCatalogueReader readErrors, std::function<void()> then);
    bool cataloguesLoading() const { return m_loadsRunning > 0; }
    // then runs now, or after the loads under way.
    void afterCatalogues(std::function<void()> then);
    // A form's run that needs the catalogues: now, or after the loads under
    // way unless a later run or a stop was asked meanwhile (the mechanic who
    // left the screen while it loaded does not get a session started).
    void runAfterCatalogues(std::function<void()> run);
    void dropWaitingRun() { ++m_runsAsked; }
    // Puts table in place of one table of the set (not an error list),
    // freeing the one before.
    template <class T>
    void replaceCatalogue(T* Catalogues::*which, T* table)
    {
        delete (m_catalogues.*which);
        m_catalogues.*which = table;
    }

private:
    // A signal of the module thread: the look a waiting step would take at
    // its next turn is taken now (only when one is due, so never inside a
    // look already under way); the polls stay as they were, for a signal
    // that came before the wait began. True when a step waits (and the
    // signal is its business).
    void moduleLinkLost();
    void moduleListsChanged();
    void moduleOperationDone(int kind, int result);
    bool fromModuleHeard() const;
    bool lookNow();
    bool lookNowAtClose();
    bool lookNowAtLists();
    // The look a waiting poll would take, taken now in its place; false
    // when that poll is not waiting.
    bool lookNowInstead(TClockTimer* poll, void (TModuleSession::*look)());
    void tick();
    void loadTick();
    void linkTick();
    void unitChoiceTick();
    void stopTick();
    void closeTick();
    void applyTick();
    void releaseNoteReader();

    QWidget* m_form;
    std::function<kvomThread*()> m_module;
    QPointer<kvomThread> m_heard;
    QList<QMetaObject::Connection> m_heardConnections;
    Timing m_timing;
    Hooks m_hooks;
    TClockTimer* m_timer;
    Step m_step = Step::Idle;
    bool m_looked = false; // the step took its first look
    qint64 m_stepStart = 0;
    modulesession::LoadWait m_load;
    std::function<void(int)> m_afterLoad;
    TMessage m_startNote{};
    bool m_startNoteSystem = false;
    QPointer<QThread> m_noteReader;
    QPointer<TMessageBox> m_waitBox;
    QPointer<TMessageBox> m_waitBoxShown; // the wait box showWaitBox has shown
    static bool tickRunning(const TClockTimer* timer);
    QPointer<TSelectBox> m_unitBox;
    TinfoA* m_linkInfos = nullptr;
    int* m_linkInfoCount = nullptr;
    int m_lastInfoResult = 0;
    bool m_relink = false;
    QString m_relinkCaption;
    std::function<void(int)> m_linkDone;
    bool m_stopConfirmsClose = false;
    std::function<void(int)> m_afterStop;
    TClockTimer* m_closeTimer = nullptr;
    qint64 m_closeStart = 0;
    std::function<void()> m_afterClose;
    TClockTimer* m_applyTimer = nullptr;
    qint64 m_applyStart = 0;
    std::function<void(bool)> m_applyDone;
    QPointer<TMessageBox> m_applyBox;
    Catalogues m_catalogues;
    struct LoadedCatalogues;
    void install(LoadedCatalogues& loaded);
    void loadEnded(LoadedCatalogues& loaded);
    // Frees the error lists held, without marking them as set directly.
    void dropErrorCatalogues();
    void startLoad(const QString& folder, bool withTables, ErrorCatalogueReader readErrors,
                   std::function<void()> then);
    void putErrorCatalogues(TParseErrors* sae, TParseErrors* maker);
    int m_loadsRunning = 0;
    quint64 m_loadSerial = 0;
    // The last load asked of each kind: only its answer is put in place.
    quint64 m_tablesSerial = 0;
    quint64 m_errorsSerial = 0;
    quint64 m_errorsSetSerial = 0; // the load serial when error lists were last set directly
    QList<std::function<void()>> m_afterLoads;
    int m_runsAsked = 0;
};

#endif
