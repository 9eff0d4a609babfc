#pragma once
// The words the module link answers with, named once for every caller.

// What one exchange with the module answers: every request, the receive
// step and the reply check speak these four words, and most callers pass
// them on.
namespace TKvomResult {
enum Code : int {
    TIMEOUT = 10,  // no complete frame arrived in time
    DONE = 11,     // the expected reply
    ERROR = 12,    // not sent, malformed, wrong checksum or not the expected reply
    REFUSED = 13   // the module refused the request
};
}

// The module status word (kvomThread::iStatus): 40 is written when a
// communication starts, 41-44 and 47 are the module's own status answers,
// 45 and 46 are set by the thread.
namespace TKvomStatus {
enum Code : int {
    STARTED = 40,       // communication started, nothing heard yet
    POLLING = 41,       // the module is still busy; a polling step ends here
    LINKED = 42,        // the control-unit link is up (also while a scan runs)
    LINK_ENDED = 43,    // the module ended the link
    LINK_ENDED_2 = 44,  // the module ended the link (second form)
    CHOOSE_UNIT = 45,   // the loaded system offers control units to choose from
    SCAN_DONE = 46,     // the scan result list is complete
    KEY_ROW = 47        // the module asks for a key-table row
};
}

// The module thread's error word (kvomThread::iErrorCode): what the
// initialisation and the port opening answer, and what the list getters
// hand back instead of data while a link is broken. Every screen that turns
// the word into a message or a result looks it up in kvomerrortext.h. The
// RESERVED codes are not produced by the link; the screens still give them
// a reading, so they keep a name. -12 is no link error.
namespace TKvomError {
enum Code : int {
    NONE = 0,
    PORT_OPEN = -1,           // the module's port could not be opened
    RESERVED_2 = -2,
    RESERVED_3 = -3,
    CARD_FILE = -4,           // the system file on the module's card was not confirmed
    MODULE_SILENT = -5,       // the module stayed silent or refused a step of the initialisation
    RESERVED_6 = -6,
    SPEED_CHANGE = -7,        // the module or the port did not take the change of line speed
    TESTER_RADIO = -8,        // the tester's radio did not answer its command dialogue
    MODULE_RADIO = -9,        // the module's radio could not be called
    TESTER_RADIO_MISSING = -10, // no radio device of the tester could be opened
    LINK_LOST = -11,          // five failed polls in a row
    RESERVED_13 = -13,
    UPLOAD_FAILED = -14,      // the upload of the system to the module failed
    RESERVED_15 = -15,
    RESERVED_16 = -16,
    UPDATE_PENDING = 256      // a module update takes the thread over; not a failure
};
}

// Why a load failed (kvomThread::iErrorCause), beside the error word: a
// module that stayed silent, one that answered but not as asked, or neither
// known. The error word names the step; the cause tells a silent module
// from a refusing or faulty one, which the screens name differently.
namespace TKvomCause {
enum Code : int {
    NONE = 0,     // no load failed, or the step failed on the tester's side
    SILENT = 1,   // the module did not answer (also: it went silent during the upload)
    REFUSED = 2   // the module answered, but not with the reply asked for
};
}

// The operations kvomThread reports the end of (operationDone).
namespace TKvomOperation {
enum Kind : int {
    OPEN_PORT = 1,           // openKvomComport (openKvomComportAsync)
    RESET = 2,               // resetKVOM (resetKVOMAsync)
    STOP_COMMUNICATION = 3,  // the worker served a request to end the communication
    LOAD = 4                 // the worker ended a load (initialisation and upload)
};
}
