#include "selection/tselfendra.h"

#include "shell/commonarea.h"

TSelFendraForm::TSelFendraForm(QWidget* parent, const QByteArray& pluginDirectory)
    : TDescribedForm(parent, "SelFendraForm", pluginDirectory, QStringLiteral("/selfendra_configuration.xml"))
{
}

TSelFendraForm::~TSelFendraForm() = default;

bool TSelFendraForm::executeAction(QString line)
{
    if (TDescribedForm::executeAction(line))
        return true;
    QString verb;
    QString arguments;
    splitInstruction(line, &verb, &arguments);
    const auto field = [&arguments](int i) { return arguments.section(QLatin1Char(','), i, i); };
    if (verb == QLatin1String("selectsystem")) {
        if (!CommonArea || field(0).isEmpty())
            return false;
        TCarDatabase car = TCarDatabase::null;
        car.strCategoria = CommonArea->carDatabase.strCategoria;
        car.strNumeroSistema = field(0);
        car.strVariante = field(1).isEmpty() ? QStringLiteral("-") : field(1);
        car.strSettaggioMultiplexer = field(2);
        car.iPlantCode = field(3).toInt();
        car.strDbRelease = field(4);
        car.iCarSelected = 1;
        car.iSystemSelected = 1;
        CommonArea->carDatabase = car;
        CommonArea->applyScanRequestRule();
        return true;
    }
    if (verb == QLatin1String("launchdiagnosis")) {
        emit launchDiagnosis();
        return true;
    }
    if (verb == QLatin1String("launchroadtest")) {
        emit launchRoadTest();
        return true;
    }
    return false;
}
