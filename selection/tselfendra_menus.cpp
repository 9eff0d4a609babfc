// Function menus of the selection form: the menus the description declares,
// filtered for the chosen vehicle, their stack and usage notes, and the
// chooser of alternative systems. No menu is built yet, so nothing is shown.

#include "selection/tselfendra.h"

int TSelFendraForm::setFunctionLst(int)
{
    return 0;
}

void TSelFendraForm::lstbxSelectBoxFunction_returnPressed(int) {}
void TSelFendraForm::lstbxSelectBoxFunction_leftPressed() {}

int TSelFendraForm::selectFunction(QString)
{
    return 0;
}
