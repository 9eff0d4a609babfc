/*
 * Does the steps between building an activation dialog and running it; exec and start answer -1 as
 * long as no module thread is bound.
 */
#include "dialogs/activationsetup.h"

#include "dialogs/tactivationform.h"

void setUpActivationDialog(TActivationForm& dialog, const TActivationSetup& setup)
{
    if (setup.layOut)
        dialog.init();
    if (setup.saeErrors)
        dialog.fileErroriSae = setup.saeErrors;
    if (setup.makerErrors)
        dialog.fileErroriMake = setup.makerErrors;
    if (setup.application)
        dialog.application = setup.application;
    dialog.moveCenterParentWidget(false);
    if (setup.module)
        dialog.setCommKvom(setup.module);
}
