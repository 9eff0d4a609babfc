#pragma once
// Named waits and time-outs of the module link, and the one time scale that
// tests use to cross them quickly. The constants are the module's real
// timing; only the scale (1.0 outside tests) shortens them.

namespace TKvomTiming {

constexpr int RX_STANDARD_MS = 3000;     // reply to most requests
constexpr int RX_CARD_MS = 5000;         // card, control-unit data and key-table requests
constexpr int RX_UPLOAD_BLOCK_MS = 2000; // one upload block
constexpr int RX_FRAME_GAP_MS = 1000;    // silence allowed inside a frame once it started
constexpr int START_COMM_MS = 5000;      // start-communication requests
constexpr int CONNECTION_PROBE_MS = 600; // connection probe of the module reset
constexpr int INFO_REQUEST_PAUSE_MS = 100;
constexpr int STOP_COMM_WAIT_MS = 5000;  // stopComunicazioneCentralina
constexpr int IDLE_TURN_MS = 300;        // idle turn of the worker loop
constexpr int SCAN_LIST_SETTLE_MS = 20;  // getEcuScanList after the list is complete

// Test-only factor applied to every constant above where it is used.
void setScale(double factor);
double scale();
// ms multiplied by the scale, at least 1 ms for a positive wait.
int scaled(int ms);

// Test-only lower bound of the silences after which an awaited answer is
// given up (0, no bound, outside tests). A short scale keeps the pauses
// quick, but a peer thread of a loaded machine may answer later than a
// scaled time-out; the bound keeps such a late answer from being taken for
// silence. Real time-outs are far above it, so it changes nothing there.
void setReplyFloor(int ms);
int replyFloor();
// A time-out for an awaited answer: scaled(ms), but at least the floor.
int scaledReply(int ms);

}
