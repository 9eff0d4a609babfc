/*
 * Defines the three logging categories; lcSerial alone starts at warning level.
 */
#include "link/linklog.h"

Q_LOGGING_CATEGORY(lcSerial, "tester.link.serial", QtWarningMsg)
Q_LOGGING_CATEGORY(lcModule, "tester.link.module")
Q_LOGGING_CATEGORY(lcRelay, "tester.link.relay")
