#pragma once
// The logging category of the core services ("tester.core"). Enable or
// silence it with QT_LOGGING_RULES, e.g. "tester.core.debug=false".

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCore)
