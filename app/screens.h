#pragma once
// The program's screens and dialogs, handed to the shell's registry
// (shell/formregistry.h). The application sees every room, so the shell
// itself never has to.

// Fills the registry with the program's screens and dialogs.
void installScreens();
