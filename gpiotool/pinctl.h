#pragma once
// GPIO line switching for the board: one mask-and-value record per call.
#include <iosfwd>
#include <string>

// Runs pinctl with the given arguments (argv[0] is the program name) against
// the device at devicePath. Everything is printed on standard output.
// Answers the process exit code.
int pinctlRun(int argc, const char* const* argv, const std::string& devicePath);

// The same, printing on out instead of standard output.
int pinctlRun(int argc, const char* const* argv, const std::string& devicePath, std::ostream& out);
