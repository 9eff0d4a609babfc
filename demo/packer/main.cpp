#include "demo/packer/packer.h"

#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    // Captions of the button strips are drawn with fonts, which need the
    // GUI application; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        QTextStream(stderr) << packer::usageText();
        return 2;
    }
    const QString name = args.takeFirst();
    if (name == QLatin1String("build")) {
        if (args.size() != 2) {
            QTextStream(stderr) << packer::usageText();
            return 2;
        }
        return packer::buildInstallation(args[0], args[1]) ? 0 : 1;
    }
    const int rc = packer::runCommand(name, args);
    if (rc == 2)
        QTextStream(stderr) << packer::usageText();
    return rc;
}
