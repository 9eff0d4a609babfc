#include "infotecn/tmanprocform.h"

TManualProcForm::TManualProcForm(QWidget* parent, const QByteArray& pluginDirectory)
    : TDescribedForm(parent, "ManualProcForm", pluginDirectory, QStringLiteral("/manproc_configuration.xml"))
{
}

TManualProcForm::~TManualProcForm() = default;
