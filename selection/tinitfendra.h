#pragma once
// The category start form: where a vehicle category is chosen before the
// selection.
// For now drawn wholly from its UI description.

#include "shell/describedform.h"

class TInitFendraForm : public TDescribedForm
{
    Q_OBJECT
public:
    TInitFendraForm(QWidget* parent, const QByteArray& pluginDirectory);
    ~TInitFendraForm() override;
};
