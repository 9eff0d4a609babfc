#include "config/tconfigform.h"

TConfigForm::TConfigForm(QWidget* parent, const QByteArray& pluginDirectory)
    : TDescribedForm(parent, "ConfigForm", pluginDirectory, QStringLiteral("/config_configuration.xml"))
{
}

TConfigForm::~TConfigForm() = default;
