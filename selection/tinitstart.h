#pragma once
// The start form shown before the category choice.
// For now drawn wholly from its UI description.

#include "shell/describedform.h"

class TInitStartForm : public TDescribedForm
{
    Q_OBJECT
public:
    TInitStartForm(QWidget* parent, const QByteArray& pluginDirectory);
    ~TInitStartForm() override;
};
