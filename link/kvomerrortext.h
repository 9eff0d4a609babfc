#pragma once
// What the screens make of the module thread's error word (TKvomError in
// kvomcodes.h): one row per code, one text column per screen that shows a
// message for it, and the service thread's result. The screens word some
// codes differently on purpose (the diagnosis calls every failed load a load
// error, the scan dialog calls every other code a time-out, the road test
// says nothing of a failed upload once the load is over), so each keeps its
// own column instead of sharing one wording.

#include <QString>

namespace TKvomErrorText {

enum class Reader {
    ScanDialog,    // the control-unit scan dialog and the shell's module boxes
    Diagnosis,     // the diagnosis form's result box
    RoadTestLoad,  // the road test at the end of the system load
    RoadTestLink,  // the road test while linking, re-linking and recording
    PortReopen     // the manual procedure reopening the module's port
};

// The untranslated message of a code for a reader; empty when the reader
// shows none for it. The scan dialog gives a code without a row its
// time-out message.
QString text(int code, Reader reader);

// The service thread's result for a code: 0 ("Not checked") when the link
// never opened, 11 ("no answer") when the module or its link went silent,
// 15 ("module fault") for a fault of the module itself (its card's file, a
// change of line speed it did not take), 1 for a code without a row.
int serviceResult(int code);

// The same for a failed load whose cause is known (TKvomCause, the module
// thread's iErrorCause): a module that went silent at any step of the load
// (its speed change, the upload, the card check, the steps after it) reads
// as the silent module of -5 does, since the step it stopped at is not what
// failed; a module that refused a step of its initialisation (-5) is a
// fault of the module, not a silence.
QString text(int code, Reader reader, int cause);
int serviceResult(int code, int cause);

// What the service results, the report and the diagnosis's box say under a
// failed load as its reason: the silent module, the module's refusal, or the
// module's own message of its fault; empty when the result says it all.
QString reason(int code, int cause);

// Whether the code has a row: -16 to -1, except -12.
bool known(int code);

}
