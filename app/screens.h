#pragma once
// The program's screens and dialogs, handed to the shell's registry
// (shell/formregistry.h). The application sees every room, so the shell
// itself never has to.

// Fills the registry with the program's screens and dialogs, after the
// filings of reports and recordings a kill or a power cut stopped are
// completed in the working folder (TLast50Index::completeFilings) and the
// side files of page views it stopped are removed
// (TTextBrowserMap::removeLeftSideFiles).
void installScreens();
