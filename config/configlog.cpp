/*
 * Defines the logging category that the header declares for its users.
 */
#include "config/configlog.h"

Q_LOGGING_CATEGORY(lcConfig, "tester.config")
