#include "roadtest/troadtestform.h"

TRoadTestForm::TRoadTestForm(QWidget* parent, const QByteArray& pluginDirectory)
    : TDescribedForm(parent, "RoadTestForm", pluginDirectory, QStringLiteral("/roadtest_configuration.xml"))
{
}

TRoadTestForm::~TRoadTestForm() = default;

void TRoadTestForm::setNomeFile(QString file)
{
    m_nomeFile = file;
}
