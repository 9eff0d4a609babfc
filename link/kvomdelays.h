#pragma once
// Waits and intervals of the system upload, the key-table exchange and the
// polling. Like the rest of TKvomTiming they are the module's real timing;
// tests shorten them only through TKvomTiming::setScale.

#include "link/kvomtiming.h"

namespace TKvomTiming {

constexpr int UPLOAD_BLOCK_PAUSE_MS = 7;        // after each write frame
constexpr int UPLOAD_PROBE_PAUSE_MS = 20;       // the same with the block-size probe
constexpr int UPLOAD_STATUS0_WAIT_MS = 2000;    // the module asked for a block again
constexpr int UPLOAD_PROBE_RX_MS = 1000;        // replies 2 to 6 of the block-size probe
constexpr int SPEED_SWITCH_PAUSE_MS = 200;      // around the speed changes of an upload
constexpr int KEY_TABLE_RX_MS = 5000;           // both frames of the key-row exchange
constexpr int ECU_LIST_PAUSE_MS = 300;          // before the control-unit list
constexpr int ECU_SELECT_PAUSE_MS = 1000;       // before selecting the chosen unit
constexpr int POLL_STATUS_INTERVAL_MS = 800;    // status requests of the all-in-one polling
constexpr int POLL_ERROR_INTERVAL_MS = 2000;    // error requests of the all-in-one polling
constexpr int POLL_INFO_INTERVAL_MS = 5000;     // info pass of the all-in-one polling

constexpr unsigned int UPLOAD_BASE_ADDRESS = 0xC80000;
constexpr unsigned int UPLOAD_BLOCK_SIZE = 512;
constexpr int UPLOAD_MAX_FAILED_RECEIVES = 6;
constexpr unsigned int UPLOAD_SPEED = 115200;
constexpr unsigned int LINK_SPEED = 38400;

}
