// Build step "technical data": the technical-data files of the car
// database (generali.dat, ord.dat, tpms.dat; 98-byte records keyed by the
// vehicle id) from the readable list demo/techdata/techdata.txt.

#include "core/globals.h"
#include "demo/packer/packer.h"
#include "selection/techdata.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSaveFile>

namespace packer {
namespace {

bool buildTechData(const QString& srcDir, const QString& installDir)
{
    QFile source(srcDir + QStringLiteral("/techdata/techdata.txt"));
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(source.fileName()));
    const QMap<QString, int> kinds = {{QStringLiteral("generali"), techdata::GeneralData},
                                      {QStringLiteral("ord"), techdata::OrdinaryMaintenance},
                                      {QStringLiteral("tpms"), techdata::TpmsData}};
    QMap<int, QByteArray> files;
    for (const int kind : kinds)
        files.insert(kind, QByteArray());
    int number = 0;
    while (!source.atEnd()) {
        ++number;
        const QString line = QString::fromUtf8(source.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString head = line.section(QLatin1Char('|'), 0, 0).simplified();
        const QString text = line.section(QLatin1Char('|'), 1).trimmed();
        const QString file = head.section(QLatin1Char(' '), 0, 0);
        const QString id = head.section(QLatin1Char(' '), 1, 1);
        if (!kinds.contains(file) || id.isEmpty() || id.size() > techdata::kKeySize)
            return fail(QStringLiteral("%1:%2: expected \"<generali|ord|tpms> <id of up to 16> | <text>\"")
                            .arg(source.fileName())
                            .arg(number));
        files[kinds.value(file)] += techdata::makeRecord(id, text.toLatin1());
    }
    // Beside each copy of the car database: the plain one and those under
    // the words the start forms choose.
    for (const char* word : {"", "1", "8", "9"}) {
        const QString folder = installDir + QLatin1Char('/') + strSubDirFiles + strDbDir
            + QStringLiteral("auto/db_autod") + QLatin1String(word);
        if (!QDir().mkpath(folder))
            return fail(QStringLiteral("cannot create %1").arg(folder));
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QSaveFile out(folder + QLatin1Char('/') + techdata::fileName(it.key()));
            if (!out.open(QIODevice::WriteOnly) || out.write(it.value()) != it.value().size() || !out.commit())
                return fail(QStringLiteral("cannot write %1").arg(out.fileName()));
        }
    }
    return true;
}

const BuildStepRegistrar techDataStep("technical data", 36, buildTechData);

} // namespace
} // namespace packer
