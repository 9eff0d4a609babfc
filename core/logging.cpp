/*
 * Defines the one lcCore category object that the core's log calls share.
 */
#include "core/logging.h"

Q_LOGGING_CATEGORY(lcCore, "tester.core")
