#pragma once
// The logging category of the module dialogs ("tester.dialogs").
// Enable or silence it with QT_LOGGING_RULES, e.g. "tester.dialogs.debug=true".

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDialogs)
