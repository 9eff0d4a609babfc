#pragma once
// The technical-information form.
// For now drawn wholly from its UI description.

#include "shell/describedform.h"

class TInfotecnForm : public TDescribedForm
{
    Q_OBJECT
public:
    TInfotecnForm(QWidget* parent, const QByteArray& pluginDirectory);
    ~TInfotecnForm() override;
};
