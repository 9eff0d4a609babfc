#include "config/treportviewform.h"

TReportViewForm::TReportViewForm(QWidget* parent, const QByteArray& pluginDirectory)
    : TDescribedForm(parent, "ReportViewForm", pluginDirectory, QStringLiteral("/reportview_configuration.xml"))
{
}

TReportViewForm::~TReportViewForm() = default;
