#pragma once
// What a screen other than the selection may ask of the service function
// that is running: the shared record points at it (pFunctionThread) while
// it exists. The selection's service-function thread implements it, so the
// screens below the selection reach the run without knowing the thread.

class TServiceFunctionRun
{
public:
    // The user left the manual procedure the run asked for: the run goes on
    // with the next step. Any thread may call it.
    virtual void restartAfterManualProcedure() = 0;
    // The manual procedure the run asked for ended without the user's
    // answer (Inizio, the switch-off, the program's end): the step ends as
    // not done, nothing is asked, and the run goes on to its end and its
    // report. Any thread may call it.
    virtual void manualProcedureNotDone() = 0;

protected:
    // Not deleted through this interface: the selection owns the run.
    ~TServiceFunctionRun() = default;
};
