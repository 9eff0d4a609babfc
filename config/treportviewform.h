#pragma once
// The report-history form: lists the reports written and can ask the shell
// to replay the road test of one of them.
//
// For now drawn wholly from its UI description.

#include "shell/describedform.h"

class TReportViewForm : public TDescribedForm
{
    Q_OBJECT
public:
    TReportViewForm(QWidget* parent, const QByteArray& pluginDirectory);
    ~TReportViewForm() override;

signals:
    void launchRoadTest(QString file);
};
