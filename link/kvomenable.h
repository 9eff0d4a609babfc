#pragma once
// Switching on every parameter, state and info of the loaded system, as the
// diagnosis does before the communication starts polling values.

class kvomThread;

// Takes each list out of the thread, enables every item and hands the lists
// back. False when a list cannot be read or is refused.
bool enableAllLists(kvomThread& thread);
