#pragma once
// The product-choice form; the choice is written to les.ini, which the main
// window reads at start-up.
// For now drawn wholly from its UI description.

#include "shell/describedform.h"

class TSelProdForm : public TDescribedForm
{
    Q_OBJECT
public:
    TSelProdForm(QWidget* parent, const QByteArray& pluginDirectory);
    ~TSelProdForm() override;
};
