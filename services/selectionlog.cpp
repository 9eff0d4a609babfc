/*
 * Defines the category "tester.selection" that the selection code logs through.
 */
#include "services/selectionlog.h"

Q_LOGGING_CATEGORY(lcSelection, "tester.selection")
