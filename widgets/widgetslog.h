#pragma once
// The logging category of the widgets and dialog boxes ("tester.widgets").
// Enable or silence it with QT_LOGGING_RULES, e.g. "tester.widgets.debug=true".

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWidgets)
