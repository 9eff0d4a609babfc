// Plain answers of the work the pages call into before it lands: the
// documentation page, the fault analysis and the bulletin choice. Each body
// goes when its own file brings the real one; until then the page shows
// empty and a key that would start the work does nothing.

#include "diagnosis/tdiagnosiform.h"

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
