#include "selection/tinitstart.h"

TInitStartForm::TInitStartForm(QWidget* parent, const QByteArray& pluginDirectory)
    : TDescribedForm(parent, "InitStartForm", pluginDirectory, QStringLiteral("/initstart_configuration.xml"))
{
}

TInitStartForm::~TInitStartForm() = default;
