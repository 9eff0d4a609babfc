// Build step "service reports": the engine-oil list the lubrication-service
// certificate offers, copied into the installation's root. The workshop
// lines of the reports come with the settings (officina.ini).

#include "demo/packer/packer.h"

#include <QFile>
#include <QSaveFile>

namespace packer {
namespace {

bool copyOilList(const QString& srcDir, const QString& installDir)
{
    QFile in(srcDir + QStringLiteral("/reports/oli_motore.txt"));
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(in.fileName()));
    QSaveFile out(installDir + QStringLiteral("/oli_motore.txt"));
    if (!out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0 || !out.commit())
        return fail(QStringLiteral("cannot write %1").arg(out.fileName()));
    return true;
}

const BuildStepRegistrar reportsStep("service reports", 64, copyOilList);

} // namespace
} // namespace packer
