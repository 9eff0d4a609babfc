#pragma once
// Waits of the module thread's run loop, its initialisation, the hardware
// reset, the activation channel and the control-unit scan. Like the rest of
// TKvomTiming they are the module's real timing; tests shorten them only
// through TKvomTiming::setScale.

#include "link/kvomtiming.h"

namespace TKvomTiming {

constexpr int PORT_PASS_PAUSE_MS = 100;       // before each pass of the port check
constexpr int START_RETRY_PAUSE_MS = 100;     // between the two start requests of a pass
constexpr int AFTER_START_MS = 1000;          // after a start request was answered
constexpr int MUX_STATE_POLL_MS = 100;        // between multiplexer state requests
constexpr int CARD_CHECK_PAUSE_MS = 200;      // before the card check
constexpr int INIT_TAIL_PAUSE_MS = 300;       // before the variant, lists and release
constexpr int RESET_PULSE_MS = 500;           // reset line held, then released
constexpr int RESET_SETTLE_MS = 2300;         // the module starts after its reset
constexpr int BOARD_COMMAND_BOUND_MS = 10000; // a board command of the reset
constexpr int ACTIVATION_ANSWER_PAUSE_MS = 50; // after an answer of an activation

constexpr int PORT_PASSES = 3;
constexpr int IDENTIFICATION_TRIES = 4;
constexpr int MUX_TRIES = 3;
constexpr int MUX_STATE_POLLS = 10;
constexpr int CARD_CHECK_TRIES = 3;
constexpr int CLOSE_TRIES = 3;
constexpr int FAILED_STEPS_LINK_LOST = 5;
constexpr int SCAN_STATUS_BEFORE_LIST = 10;   // from this status answer on, LINKED fetches the list

}
