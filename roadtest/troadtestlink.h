#pragma once
// The road test's module session: the system load with its start note, the
// control-unit link with its choice of unit and its re-link, the close of
// the link, and the link handling of the 400 ms acquisition tick.
//
// Every wait is a step of one single-shot timer on the one clock, as in the
// diagnosis session: the GUI thread never sleeps while the module thread
// works, each wait has a bound, and a test on a virtual clock crosses a 60 s
// link wait in a moment. What the session asks of the form (its buttons,
// indicators, lists and charts) goes through the hooks the form hands in.

#include "session/tmodulesession.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;
class TCarDatabase;
class TClockTimer;
class TMessageBox;
class kvomThread;

class RoadTestLink
{
public:
    // The form's buttons the session enables and disables.
    enum class Control { Trigger, Record, Store, Play };

    struct Hooks
    {
        std::function<void(const QString& event)> raise;
        // The start button down (acquiring) or up.
        std::function<void(bool down)> startButton;
        std::function<void(Control control, bool enabled)> enable;
        // The trigger back to free run, its indicators off.
        std::function<void()> triggerOff;
        // A recording is on show that the user may replay; hand it over
        // (announce: say so with the play event).
        std::function<bool()> replayShown;
        std::function<void(bool announce)> handOverReplay;
        // The blinking start marker, the control-unit indicator (shown,
        // running) and the error marker while errors are present.
        std::function<void(bool blink)> blinkStart;
        std::function<void(bool show)> showEcu;
        std::function<void(bool run)> runEcu;
        std::function<void(bool on)> errorMarker;
        // The module lists read at the start: 1 read, 0 when the module
        // failed; the charts shown once they are.
        std::function<int()> readLists;
        std::function<void()> showCharts;
        // The first link of a session: a fresh recording of the unit.
        std::function<void()> firstLinkUp;
        // The module renewed its lists after an activation: the form's
        // copies and choice anew, handed to the module.
        std::function<void()> renewLists;
        // The module's word on the tick, read into the form's lists.
        std::function<TModuleSession::TickLook()> lookAtTick;
        // One sample of the linked unit.
        std::function<void()> sample;
        // The acquisition stopped (then: after the close), or started again.
        std::function<void(std::function<void()> then)> stopAcquiring;
        std::function<void()> startAcquiring;
        // The system the form loads, the acquisition period and the folder
        // of the texts.
        std::function<int()> systemCode;
        std::function<int()> period;
        std::function<QString()> textDir;
    };

    // Waits of the session, on the one clock.
    static constexpr int kFirstLinkPollMs = 10;     // the first link wait
    static constexpr int kRelinkPollMs = 100;       // a re-link wait
    static constexpr int kUnitChoicePollMs = 100;
    static constexpr int kStopPollMs = 10;
    static constexpr int kCloseLimitMs = 5000;      // the module confirms the end of a link within this
    static constexpr int kApplyPollMs = 100;
    static constexpr int kApplyLimitMs = 30000;     // renewed lists applied within this

    // form: the parent of the session's boxes.
    RoadTestLink(QWidget* form, Hooks hooks);
    ~RoadTestLink();
    RoadTestLink(const RoadTestLink&) = delete;
    RoadTestLink& operator=(const RoadTestLink&) = delete;

    TModuleSession* session() const { return m_session.get(); }
    // The module thread of the shared record.
    kvomThread* module() const;
    // The acquisition tick's timer, which a lost link runs at once.
    void setTickTimer(TClockTimer* timer) { m_tickTimer = timer; }

    // The box shown before the link starts.
    const QString& keyOnHint() const { return m_keyOnHint; }
    void setKeyOnHint(const QString& hint) { m_keyOnHint = hint; }

    // A box of the form's look, its caption and text translated.
    TMessageBox* makeBox(int buttons, const QString& caption, const QString& text, int width = 750,
                         int height = 550);

    // The load of the form's system, the car's variant and file; the start
    // note and the lists follow. -1 while it waits (done then gets the
    // result), 0 without a module.
    int load(const TCarDatabase& car, std::function<void(int)> done);
    // The link and the re-link: 1 linked already, 0 no module, -1 while
    // they wait (done then gets the result).
    int link(std::function<void(int)> done);
    int relink(const QString& waitText, std::function<void(int)> done);
    // The link closed (the close may take a while: it is waited for on the
    // clock); then follows.
    void stop(std::function<void()> then);
    // The link handling of one acquisition tick.
    void tick();
    // Shows the change box until the module applies the lists it was
    // handed, within kApplyLimitMs; then(applied) follows.
    void waitForListsApplied(std::function<void(bool)> then);
    bool waitingForLists() const;

private:
    friend class TestRoadTestSession;
    using Step = TModuleSession::Step;
    // The boxes of the link over the form; false when the form (and this
    // link with it) went while one waited: the caller returns at once.
    [[nodiscard]] bool runResultBox(int code, bool duringLoad);
    [[nodiscard]] bool exec(const QString& text);
    void loaded(int word);
    void noteRead(int found);
    void gaveUp();
    void settled(int status, int infoResult);
    void ended(int result);
    void unitChoiceEnded(TModuleSession::UnitOutcome outcome);
    void closed(bool withLink, int closeResult, const std::function<void()>& then);
    void renewLists();
    void lookAtLink();
    void listsLate();

    QWidget* m_form = nullptr;
    Hooks m_hooks;
    std::unique_ptr<TModuleSession> m_session;
    TClockTimer* m_tickTimer = nullptr;
    QString m_keyOnHint;
};
