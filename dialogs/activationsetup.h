#pragma once
// The set-up every screen gives its activation dialog before running it:
// the frame, the error catalogues of the text lookup, the application
// object, the place on the parent and the module thread.

class QApplication;
class TActivationForm;
class TParseStrings;
class kvomThread;

struct TActivationSetup
{
    // Builds the frame (init); once per dialog, so a dialog kept for
    // reuse passes false after its first set-up.
    bool layOut = true;
    // Each of these left null keeps what the dialog has.
    TParseStrings* saeErrors = nullptr;
    TParseStrings* makerErrors = nullptr;
    QApplication* application = nullptr;
    kvomThread* module = nullptr;
};

// Lays the dialog out, hands it the catalogues and the application, centres
// it on its parent and binds the module thread.
void setUpActivationDialog(TActivationForm& dialog, const TActivationSetup& setup = TActivationSetup());
