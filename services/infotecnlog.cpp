/*
 * Defines the category in one source file, so the header's includers share it.
 */
#include "services/infotecnlog.h"

Q_LOGGING_CATEGORY(lcInfotecn, "tester.infotecn")
