/*
 * Holds the single definition of the run-state globals, so all screens that include the header
 * share one copy. Nothing here resets them: code that starts a new selection or run must clear the
 * values it depends on.
 */
#include "core/runstate.h"

int viSequenceFunction[kFunctionMenuStackSize] = {};
int iSequenceFunction = 0;
int iLastFunction = 0;
int iFunctionSel = 0;
int iSimpleFunctionSel = 0;
QString strResultFunction;
int iResultSistemFunction = 0;
int iSisGeneric = 0;
QString strFunctionSel;
QString strMacroFunctionSel;
QString stringa_nota;
bool bleccezione = false;
QString strCableType;

bool blMultiSelInFunction = false;
bool blLaunchSystem = false;
int nStepInFunction = 0;
int iStepFunction = 0;
bool blGenericSystem = false;
bool blSkipMsgCable = false;
bool blEndPartNumber = false;
bool blMsgExitFunction = false;
int iPointToLastDbSel = 0;
int iLastNote = 0;

bool roadOn = false;

QString strGenericFile;
bool blDgnSep = false;

TVettIdVettura vettIdVettura[kVehicleHistorySize];
int indexVett = 0;
