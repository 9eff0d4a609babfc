// dBASE tables of the demo installation: the customer archive's table of
// tests and the five usage tables, empty, with the layouts of demo/dbf.

#include "demo/packer/dbf_writer.h"
#include "demo/packer/packer.h"

namespace {

int dbfCreate(const QStringList& args)
{
    if (args.size() != 2)
        return 2;
    const QString layoutFile = packer::findDbfLayout(args[0]);
    if (layoutFile.isEmpty()) {
        packer::fail(QStringLiteral("no layout named %1").arg(args[0]));
        return 1;
    }
    packer::DbfLayout layout;
    QString error;
    if (!packer::readDbfLayout(layoutFile, &layout, &error)
        || !packer::createEmptyDbf(args[1], layout.fields, &error)) {
        packer::fail(error);
        return 1;
    }
    return 0;
}

bool buildTables(const QString& srcDir, const QString& installDir)
{
    QString error;
    if (!packer::buildDbfTables(srcDir, installDir, &error))
        return packer::fail(error);
    return true;
}

packer::CommandRegistrar dbfCreateCommand(
    "dbfcreate", "<layout-name|layout-file> <out.dbf>   empty dBASE table (layouts in demo/dbf)", dbfCreate);
packer::BuildStepRegistrar dbfTablesStep("dbase tables", 40, buildTables);

} // namespace
