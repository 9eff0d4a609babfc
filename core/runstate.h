#pragma once
// Process-wide state of a vehicle selection and of a service-function run:
// written by the selection screens, read by the shell, the module dialogs,
// the diagnosis screen and the manual-procedure screen. Everything starts at
// zero, false or empty.

#include <QString>

// Depth of the function-menu stack and number of rows of the history table.
constexpr int kFunctionMenuStackSize = 50;
constexpr int kVehicleHistorySize = 50;

// Function-menu stack: the numbers of the menus the user went through; the
// entry at iSequenceFunction is the menu shown.
extern int viSequenceFunction[kFunctionMenuStackSize];
extern int iSequenceFunction;
extern int iLastFunction;          // row of the function-menu entry chosen last
extern int iFunctionSel;           // number of the service function of the run
extern int iSimpleFunctionSel;
extern QString strResultFunction;
// Outcome of the current function step, written by the manual procedure:
// 1 go on, 0 back to the previous menu.
extern int iResultSistemFunction;
extern int iSisGeneric;            // generic systems done
extern QString strFunctionSel;
extern QString strMacroFunctionSel; // translated name of the running function
extern QString stringa_nota;       // note name of the chosen control unit
extern bool bleccezione;           // the cable warning of system 32 was given
extern QString strCableType;       // cable type, lower case, without blanks

// Cleared by the run-state reset of the selection form.
extern bool blMultiSelInFunction;
extern bool blKeyONDone;        // defined with the settings (core/globals)
extern bool blLaunchSystem;
extern int nStepInFunction;
extern int iStepFunction;
extern bool blGenericSystem;
extern bool blSkipMsgCable;
extern bool blEndPartNumber;
extern bool blMsgExitFunction;     // the run ended normally
extern int iPointToLastDbSel;
extern int iLastNote;

// True while the report history lists the road tests; the road-test form
// reads and clears it to know that its close must also close the history.
extern bool roadOn;

// Set by the start forms from their UI descriptions.
extern QString strGenericFile;     // name of the generic-systems file of the function folder
extern bool blDgnSep;

// The vehicle history as the last history list showed it: row k of a list is
// row k of the table. Both history lists refill it from row 0; rows after the
// last one filled keep their former contents.
struct TVettIdVettura
{
    QString idVettura;
    QString db;
};
extern TVettIdVettura vettIdVettura[kVehicleHistorySize];
extern int indexVett;              // the row the start form's history list chose
