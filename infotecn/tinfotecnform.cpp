#include "infotecn/tinfotecnform.h"

TInfotecnForm::TInfotecnForm(QWidget* parent, const QByteArray& pluginDirectory)
    : TDescribedForm(parent, "InfotecnForm", pluginDirectory, QStringLiteral("/infotecn_configuration.xml"))
{
}

TInfotecnForm::~TInfotecnForm() = default;
