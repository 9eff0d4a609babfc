/*
 * Runs the command against /dev/gpio and exits with its answer.
 */
#include "gpiotool/pinctl.h"

int main(int argc, char** argv)
{
    return pinctlRun(argc, argv, "/dev/gpio");
}
