/*
 * Gives TestForm's shared counts of built and deleted forms their definition.
 */
#include "tests/support/formfixture.h"

int formtest::TestForm::built = 0;
int formtest::TestForm::deleted = 0;
