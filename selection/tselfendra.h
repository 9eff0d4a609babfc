#pragma once
// The vehicle-selection form. It sets the selected vehicle of the shared
// record (and the scan request that goes with it) and tells the shell what
// the user wants next through its launch signals.
//
// For now a short route stands in for the vehicle steps: the buttons of its
// UI description choose a system by its data and ask for its diagnosis.

#include "shell/describedform.h"

class TSelFendraForm : public TDescribedForm
{
    Q_OBJECT
public:
    TSelFendraForm(QWidget* parent, const QByteArray& pluginDirectory);
    ~TSelFendraForm() override;

    // The form's own verbs after the generic ones:
    //   selectsystem(number,variant,multiplexer,plant code[,release])
    //     makes that system of an unnamed vehicle the selected one;
    //   launchdiagnosis, launchroadtest: the launch signals.
    bool executeAction(QString line) override;

signals:
    void launchDiagnosis();
    void launchRoadTest();
    void LaunchPrintReport(int kind);
    void launchCheck();   // never emitted
};
