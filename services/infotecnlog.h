#pragma once
// The logging category of the technical-information pages
// ("tester.infotecn").

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcInfotecn)
