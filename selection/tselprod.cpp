#include "selection/tselprod.h"

TSelProdForm::TSelProdForm(QWidget* parent, const QByteArray& pluginDirectory)
    : TDescribedForm(parent, "SelProdForm", pluginDirectory, QStringLiteral("/selprod_configuration.xml"))
{
}

TSelProdForm::~TSelProdForm() = default;
