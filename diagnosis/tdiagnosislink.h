#pragma once
// The steps of the diagnosis form's link with the module and the control
// unit: what follows the load and the start note, the link start with the
// control-unit choice and the snapshot group, the re-link, the stop, and
// the refresh tick's look at the link with the renewal of the lists.
//
// The module session of the form calls these steps through the hooks this
// part binds; it works on the form through the form's public members (its
// session, lists, pages, report, timers and page operations).

#include "session/tmodulesession.h"

#include <functional>

class TDiagnosiForm;

class DiagnosisLink
{
public:
    explicit DiagnosisLink(TDiagnosiForm& form);
    DiagnosisLink(const DiagnosisLink&) = delete;
    DiagnosisLink& operator=(const DiagnosisLink&) = delete;

    // The hooks of the form's session, bound to the steps below.
    TModuleSession::Hooks hooks();

    // The load has ended (word 0: loaded) and what follows it.
    void finishInitCom(int word);
    void afterInitCom(int result);
    // After the load that runPlugin started: the link start, or the close.
    void startAfterLoad(int result);
    // Hands the module the enable lists of the simple page's tables or of
    // the text view's.
    void applyDisplayChoice(bool simpleTables);
    bool finishStart(int linked);
    void finishStop(bool wasRunning);
    // The session chain has come to rest with result.
    void settle(int result);

    // Steps of the refresh tick.
    void renewLists(bool afterActivation);
    void refreshTail();

private:
    void afterStartNote(int found);
    void linkSettled(int status, int infoResult);
    void linkEnded(int result);
    void endLinkWait(int result);
    void unitChoiceEnded(TModuleSession::UnitOutcome outcome);
    void showLinkLost();
    // The group the simple page was built for, set again at link start;
    // then() runs once the module applied the new lists (or gave up).
    void runSnapshotStep(std::function<void()> then);
    void renewListsApplied();
    void refreshSimplePage();
    // The box of lists the module did not apply in time.
    void showListsLateBox();

    TDiagnosiForm& f;
};
