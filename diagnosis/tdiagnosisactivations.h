#pragma once
// What the diagnosis form runs on the control unit besides reading it: the
// activations, the setups, the erase of the stored errors, the freeze frame
// of an error, the choice of the parameter and state group and the TPMS
// writes. It sorts the module's activation table into the lists the pages
// show, runs an entry through the step-by-step activation dialog and has
// the outcome written into the report.
//
// It works on the form it belongs to through the form's public members: the
// lists and pages, the report, the refresh timer and the module thread.

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TActivationForm;
class TClockTimer;
class TDiagnosiForm;
class TMessageBox;
class kvomThread;
struct TActivationSetup;

class DiagnosisActivations
{
public:
    // Kinds of the activation-kind catalogue.
    enum class EntryKind { None, Activation, Setup };

    explicit DiagnosisActivations(TDiagnosiForm& form);
    DiagnosisActivations(const DiagnosisActivations&) = delete;
    DiagnosisActivations& operator=(const DiagnosisActivations&) = delete;

    EntryKind entryKind(int code) const;
    // Sorts the module's table into the page lists and the simple page's.
    void setupActivationArea();
    // The page list of activations (0) or setups (1).
    void setAttivazioniImpostazioni(int kind);
    void executeSelectedActivation(unsigned char simple);
    // Acts only while the page list holds the activations (page 3).
    void executeMoreActivations();
    void executeSelectedSetup(int index);
    void showEraseEcuErrors(bool fromRun);
    // True when the caller may go on with the lists as they are; `then`
    // runs once it may (after a group change, when the module has applied
    // the new lists).
    bool showSnapSelection(std::function<void()> then);
    void showFreezeFrame();
    // Runs entry `entry` of a list (1: the simple page's, 0: the activation
    // page's) with `code` typed into the activation dialog.
    void executeSelectedActivationTPM(unsigned char list, unsigned char entry, const QString& code,
                                      const QString& caption);
    // The lists a freeze frame took are still to be given back.
    bool freezeRestorePending() const { return m_freezeRestorePending; }
    // Nor are they given back, now or when their wait ends: the link stops
    // or the screen ends (a new start hands the module the form's lists).
    void dropFreezeRestore();
    // The freeze frame holds the refresh tick: its view is open, or the
    // lists it took are still to be given back.
    bool freezeHoldsTheTick() const { return m_freezeShowing || m_freezeRestorePending; }

private:
    enum class RunKind { Activation, Setup };
    // The module thread of a loaded system that is running, or null; shows
    // the box of a stopped link (not for a system not loaded).
    kvomThread* runnableThread();
    // The set-up of every activation dialog of the form, bound to module.
    TActivationSetup activationSetup(kvomThread* module) const;
    void configureActivationDialog(TActivationForm& dialog, const QString& name, int index);
    // An activation dialog of the form, set up for module, captioned title.
    std::unique_ptr<TActivationForm> makeDialog(kvomThread* module, const QString& title) const;
    std::unique_ptr<TMessageBox> makeOutcomeBox(RunKind kind, const QString& caption);
    // What the end of an activation dialog's run tells.
    struct DialogEnd
    {
        int code = 0;
        bool cancelledBeforeStart = false;
        bool endUnconfirmed = false;
        bool endedByModule = false;
        bool moduleAnswered = false;
        bool stringAnswerSent = false;
        bool stringAnswerFollowed = false;
        bool stringAnswerTaken = false;
    };
    // Runs the dialog in its own exec; nothing when the form went
    // meanwhile: the caller returns at once.
    std::optional<DialogEnd> runDialog(std::unique_ptr<TActivationForm> dialog);
    // One entry run to its outcome: the run's end, and success true when it
    // worked. askOutcome false takes the dialog's end as success; stopAfter
    // ends the activation on the module when its dialog returns. make
    // builds the dialog of each run (a repeat runs a new one). Nothing when
    // the form went meanwhile.
    struct EntryRun
    {
        DialogEnd end;
        bool success = false;
    };
    std::optional<EntryRun> runEntry(const std::function<std::unique_ptr<TActivationForm>()>& make,
                                     const QString& name, RunKind kind, bool askOutcome, bool stopAfter);
    // The report's rows of an activation's run: its outcome, or, when the
    // module went silent with it running, that it ran and its end is not
    // confirmed.
    void addActivationRows(const EntryRun& run, int index);
    void restoreListsAfterFreeze();
    void showLinkStoppedBox();

    TDiagnosiForm& f;
    bool m_freezeRestorePending = false;
    bool m_freezeShowing = false;
    // The settling time after a freeze frame, then the wait for the lists
    // given back to be applied.
    TClockTimer* m_freezeRestore = nullptr;
    bool m_freezeListsWaiting = false;
};
