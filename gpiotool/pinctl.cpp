#include "gpiotool/pinctl.h"

int pinctlRun(int, const char* const*, const std::string&)
{
    return 1;
}
