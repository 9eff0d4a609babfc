// Packer command and build step of the vehicle database.

#include "demo/packer/packer.h"
#include "demo/packer/vehicledb_writer.h"
#include "core/globals.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

int vehicledbCommand(const QStringList& args)
{
    if (args.size() != 2)
        return 2;
    QString error;
    if (!vehicledb::writeDatabaseFile(args.at(0), args.at(1), &error)) {
        packer::fail(error);
        return 1;
    }
    return 0;
}

struct Product {
    const char* source;   // under demo/vehicledb/
    QString folder;       // product folder under the database root
    QString dbSuffix;     // follows "db_autod"
    bool required;
};

// Cars are the product the tester opens by default, so their folder comes
// from the same settings the selection form uses.
bool buildVehicleDatabases(const QString& srcDir, const QString& installDir)
{
    const Product products[] = {
        {"auto.txt", strSubDirFilesProduct, strDirDbProduct, true},
        {"moto.txt", QStringLiteral("moto"), QStringLiteral("_moto"), false},
        {"camion.txt", QStringLiteral("camion"), QString(), false},
    };
    for (const Product& product : products) {
        const QString source = srcDir + QStringLiteral("/vehicledb/") + QLatin1String(product.source);
        if (!QFileInfo::exists(source)) {
            if (product.required)
                return packer::fail(QStringLiteral("missing %1").arg(source));
            continue;
        }
        const QString target = installDir + QLatin1Char('/') + strSubDirFiles + strDbDir
                               + product.folder + QStringLiteral("/db_autod") + product.dbSuffix;
        QString error;
        if (!vehicledb::writeDatabaseFile(source, target, &error))
            return packer::fail(error);
        QTextStream(stdout) << "demopack:   " << QDir(installDir).relativeFilePath(target) << Qt::endl;
    }
    return true;
}

packer::CommandRegistrar vehicleDbCommand("vehicledb", "<description.txt> <outdir>", vehicledbCommand);
packer::BuildStepRegistrar vehicleDbStep("vehicledb", 30, buildVehicleDatabases);

} // namespace
