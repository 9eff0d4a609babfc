// Plain answers of the work the pages call into before it lands: the
// activation and setup lists and their runs, the report rows and the report
// page, the documentation page, the fault analysis and the bulletin choice.
// Each body goes when its own file brings the real one; until then a page
// shows empty and a key that would start the work does nothing.

#include "diagnosis/tdiagnosiform.h"

#include "widgets/tparameterlist.h"

void TDiagnosiForm::setAttivazioniImpostazioni(int)
{
    prlistAT_AreaAttivazioni->Clear();
}

void TDiagnosiForm::executeSelectedActivation(unsigned char) {}

void TDiagnosiForm::executeMoreActivations() {}

void TDiagnosiForm::executeSelectedSetup(int) {}

void TDiagnosiForm::showEraseEcuErrors(bool) {}

bool TDiagnosiForm::showSnapSelection()
{
    return false;
}

void TDiagnosiForm::showFreezeFrame() {}

void TDiagnosiForm::saveInfoToReport() {}

void TDiagnosiForm::saveDataToReport() {}

void TDiagnosiForm::elaborateReport(QString) {}

void TDiagnosiForm::loadDocumentation() {}

// As without fault-analysis data: nothing opens, nothing is open.
void TDiagnosiForm::openFaultAnalysis() {}

void TDiagnosiForm::closeFaultAnalysis()
{
    vqFaultLoaded = vqFaultLoaded == 2 ? 1 : vqFaultLoaded;
}

// As a choice the user left: the page switch goes back.
int TDiagnosiForm::chooseBulletin()
{
    return -1;
}
