#pragma once
// The function and manual-procedure form: systems without autodiagnosis and
// the service functions.
// For now drawn wholly from its UI description.

#include "shell/describedform.h"

class TManualProcForm : public TDescribedForm
{
    Q_OBJECT
public:
    TManualProcForm(QWidget* parent, const QByteArray& pluginDirectory);
    ~TManualProcForm() override;
};
