#ifndef TMODULESESSION_H
#define TMODULESESSION_H

// The waits of a module session that the diagnosis and the road-test form
// both step through on their own timers: the system load, the control-unit
// link, the choice of unit and the start note. What to do next is decided
// here; what each form shows and raises stays with the form.

#include "link/kvomcodes.h"
#include "link/kvomtypes.h"

#include <QString>
#include <QtGlobal>

#include <functional>

class QObject;
class QThread;
class QWidget;
class TClockTimer;
class TMessageBox;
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

// The start note is two link exchanges: a helper thread makes them while
// the module thread is idle and `done` runs on the owner's thread after.
QThread* readStartNote(QObject* owner, kvomThread* module, std::function<void(int found, const TMessage& note)> done);
QString startNoteText(const TMessage& note, const QString& textDir, TParseStrings* saeErrors,
                      TParseStrings* makerErrors);

// The tick's first look: a module that asks for an activation dialogue
// (request mark 6) gets it at once, with the tick held while it is open.
enum class ActivationRequest {
    None,         // nothing asked: the tick goes on as usual
    ListsChanged, // run; the module renewed its lists, the tick stays stopped
    Resumed,      // run; the tick runs again every `period` ms
};
ActivationRequest runRequestedActivation(QWidget* parent, kvomThread* module, TClockTimer* tick, int period,
                                         const QString& textDir, const QString& imagesPath, float scale);

// The name tables of a session's lists, read from the language's folder
// (each unpacked there first when only its archive is present). The caller
// owns them.
struct Catalogues
{
    TParseParStates* ecu = nullptr;
    TParseParStates* activations = nullptr;
    TParseParStates* infos = nullptr;
    TParseParStates* parameters = nullptr;
    TParseParStates* states = nullptr;
    TParseStrings* possibleStates = nullptr;
    TParseStrings* units = nullptr;
};
Catalogues loadCatalogues(const QString& folder);

// Into the members of those names that both session forms have.
template <class Form>
void takeCatalogues(Form& form, const Catalogues& tables)
{
    form.fileEcu = tables.ecu;
    form.fileAttivazioni = tables.activations;
    form.fileInfo = tables.infos;
    form.fileParametri = tables.parameters;
    form.fileStati = tables.states;
    form.filePossibiliStati = tables.possibleStates;
    form.fileUnitaMisura = tables.units;
}

} // namespace modulesession

#endif
