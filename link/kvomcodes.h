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
