// Build step of the service-function archives.
//
// demo/tiposp/<product>/function<F>[_<P>[_<S>]].ini, readable page
// descriptions, are scrambled into
// plugins/diagnosi/<product>/tiposp<word>/function<F>[_<P>[_<S>]].zip for
// every database word of the product.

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
    const QDir source(srcDir + QStringLiteral("/tiposp"));
    for (const QString& product : source.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir pages(source.filePath(product));
        for (const QString& file : pages.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name)) {
            if (!name.match(file).hasMatch())
                return fail(QStringLiteral("%1: not a function page name").arg(pages.filePath(file)));
            const QString archive = file.left(file.size() - 4) + QStringLiteral(".zip");
            for (const QString& word : databaseWords(product)) {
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
