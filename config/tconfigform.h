#pragma once
// The configuration form. The shell hands it the settings it loaded from
// config.ini; queryClose writes the form's settings back.
//
// For now drawn wholly from its UI description.

#include "config/tconfig_types.h"
#include "shell/describedform.h"

class TConfigForm : public TDescribedForm
{
    Q_OBJECT
public:
    TConfigForm(QWidget* parent, const QByteArray& pluginDirectory);
    ~TConfigForm() override;

    tConfigSettings settings;
};
