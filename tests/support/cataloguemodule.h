#pragma once
// The emulated module of a diagnosis test that brings its own catalogues:
// the fixture system and the module texts installed, then the test's
// catalogue sources (paths below text/, catalogues.list among them) packed
// into the installation as the demo packer packs the demo's. Made in init().

#include "core/globals.h"
#include "demo/packer/packer.h"
#include "tests/dialogs/textfixture.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/modulerig.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <utility>

namespace linktest {

using CatalogueSources = QList<std::pair<QString, QByteArray>>;

class CatalogueModuleBench : protected ModuleBench
{
protected:
    // Use as QVERIFY2(openModuleWithCatalogues(sources, error), qPrintable(error)).
    bool openModuleWithCatalogues(const CatalogueSources& sources, QString& error)
    {
        if (!openModule(error))
            return false;
        if (!fixture::write(*data) || !dialogtest::writeModuleTexts(strSubDirFiles)) {
            error = QStringLiteral("module data not written");
            return false;
        }
        QTemporaryDir src;
        QDir().mkpath(src.filePath(QStringLiteral("text/ita")));
        for (const auto& [path, text] : sources) {
            if (!testsupport::writeFile(src.filePath(QStringLiteral("text/") + path), text)) {
                error = QStringLiteral("catalogue source %1 not written").arg(path);
                return false;
            }
        }
        if (packer::runCommand(QStringLiteral("catalogues"), {src.path(), strSubDirFiles}) != 0) {
            error = QStringLiteral("catalogues not packed");
            return false;
        }
        return true;
    }
};

} // namespace linktest
