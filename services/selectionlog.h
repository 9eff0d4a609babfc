#pragma once
// The logging category of vehicle selection and the service functions ("tester.selection").
// Enable or silence it with QT_LOGGING_RULES, e.g. "tester.selection.debug=true".

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSelection)
