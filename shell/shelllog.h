#pragma once
// The logging category of the shell and form runtime ("tester.shell").
// Enable or silence it with QT_LOGGING_RULES, e.g. "tester.shell.debug=true".

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcShell)
