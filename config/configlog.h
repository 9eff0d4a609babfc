#pragma once
// The logging category of the configuration editor ("tester.config").

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcConfig)
