// Build step of the service-function archives and the per-system diagnosis
// configurations.
//
// demo/tiposp/<product>/function<F>[_<P>[_<S>]].ini, readable page
// descriptions, are scrambled into
// plugins/diagnosi/<product>/tiposp<word>/function<F>[_<P>[_<S>]].zip for
// every database word of the product; sp0_<P>[_<S>].ini, the diagnosis
// configuration of a plant (and system), into sp<word>0_<P>[_<S>].zip
// beside them.

#include "demo/packer/packer.h"
#include "core/globals.h"
#include "core/util.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

namespace packer {
namespace {

// The car database is installed under the default word and the words the
// start forms choose; the other products only under their default word.
QStringList databaseWords(const QString& product)
{
    if (product == QLatin1String("auto"))
        return {QString(), QStringLiteral("1"), QStringLiteral("8"), QStringLiteral("9")};
    return {QString()};
}

bool packArchives(const QString& srcDir, const QString& installDir)
{
    static const QRegularExpression name(QStringLiteral("^function\\d+(_\\d+(_\\d+)?)?\\.ini$"));
    static const QRegularExpression configuration(QStringLiteral("^sp0_\\d+(_\\d+)?\\.ini$"));
    const QDir source(srcDir + QStringLiteral("/tiposp"));
    for (const QString& product : source.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir pages(source.filePath(product));
        for (const QString& file : pages.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name)) {
            const bool isConfiguration = configuration.match(file).hasMatch();
            if (!isConfiguration && !name.match(file).hasMatch())
                return fail(QStringLiteral("%1: not a function page or configuration name").arg(pages.filePath(file)));
            const QString stem = file.left(file.size() - 4);
            for (const QString& word : databaseWords(product)) {
                // The configuration's name carries the database word too.
                const QString archive = (isConfiguration ? QStringLiteral("sp") + word + stem.mid(2) : stem)
                                        + QStringLiteral(".zip");
                const QString target = installDir + QLatin1Char('/') + strSubDirFiles
                                       + QStringLiteral("plugins/diagnosi/") + product
                                       + QStringLiteral("/tiposp") + word;
                if (!QDir().mkpath(target))
                    return fail(QStringLiteral("cannot create %1").arg(target));
                if (!cryptFile(pages.filePath(file), target + QLatin1Char('/') + archive))
                    return fail(QStringLiteral("cannot pack %1").arg(pages.filePath(file)));
            }
        }
    }
    return true;
}

const BuildStepRegistrar functionArchivesStep(
    "function archives", 36, [](const QString& srcDir, const QString& installDir) {
        return packArchives(srcDir, installDir);
    });

} // namespace
} // namespace packer
