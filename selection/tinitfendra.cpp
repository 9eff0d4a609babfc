#include "selection/tinitfendra.h"

TInitFendraForm::TInitFendraForm(QWidget* parent, const QByteArray& pluginDirectory)
    : TDescribedForm(parent, "InitFendraForm", pluginDirectory, QStringLiteral("/initfendra_configuration.xml"))
{
}

TInitFendraForm::~TInitFendraForm() = default;
