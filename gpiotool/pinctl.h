#pragma once
// GPIO line switching for the board: one mask-and-value record per call.
#include <string>

// Runs pinctl with the given arguments against the device at devicePath.
// Messages go to out/err; answers the process exit code.
int pinctlRun(int argc, const char* const* argv, const std::string& devicePath);
