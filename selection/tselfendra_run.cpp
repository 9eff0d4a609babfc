// Running a service function from the selection form: the launch, the run
// loop, the hand-over of the thread's requests and the results view. Nothing
// runs yet: a launch only records the chosen function.

#include "selection/tselfendra.h"
#include "core/runstate.h"

void TSelFendraForm::launchServiceFunction(int function)
{
    iFunctionSel = function;
}

void TSelFendraForm::functionManager() {}

void TSelFendraForm::lwFunctionResults_returnPressed(QTreeWidgetItem*) {}
void TSelFendraForm::lwFunctionResults_selectionChanged(QTreeWidgetItem*) {}
void TSelFendraForm::activationSelected() {}
void TSelFendraForm::activationTerminated() {}

void TSelFendraForm::startCheck()
{
    executeAction(QStringLiteral("requestActionEventToMainForm(onSelFendraForm_launchCheck,false);"));
}

void TSelFendraForm::functionThread_onMessageRequested(QString text, QString caption, int kind)
{
    strMessageText = text;
    strMessageCaption = caption;
    iMessageKind = kind;
    blMessageRequested = true;
}

void TSelFendraForm::functionThread_onActivationRequested(int code, int wait)
{
    iActivationCodeReq = code;
    iActivationWait = wait;
    blActivationRequested = true;
}

void TSelFendraForm::functionThread_onManualProcedureRequested(QString)
{
    blManualProcRequested = true;
}

void TSelFendraForm::activationFormSingleShot() {}
