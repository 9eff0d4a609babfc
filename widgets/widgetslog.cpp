/*
 * Defines the single logging category that the header declares for its users.
 */
#include "widgets/widgetslog.h"

Q_LOGGING_CATEGORY(lcWidgets, "tester.widgets")
