#pragma once
// Logging categories of the module link:
// - "tester.link.serial": the serial devices; their debug lines (every port
//   opened and closed) are off unless enabled, e.g. with
//   QT_LOGGING_RULES="tester.link.serial.debug=true";
// - "tester.link.module": the module thread, its requests and uploads;
// - "tester.link.relay": the PC relay thread.
// Warnings of every category stay on.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSerial)
Q_DECLARE_LOGGING_CATEGORY(lcModule)
Q_DECLARE_LOGGING_CATEGORY(lcRelay)
