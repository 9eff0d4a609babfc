#include "shell/shelllog.h"

// Debug traces (the start-up checks' notes, the shut-down steps) stay off
// unless asked for: a plain start prints only what a user should act on.
Q_LOGGING_CATEGORY(lcShell, "tester.shell", QtInfoMsg)
