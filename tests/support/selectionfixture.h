#pragma once
// What the tests of the selection forms share: the test moves into its own
// temporary folder, and the process-wide folders the forms read from
// (vehicle database, product, pictures, language, configuration) point
// inside it, laid out as on the tester.

#include "core/globals.h"
#include "selection/tscanlistviewitem.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace selectionfixture {

// Enters `dir` (the folder left is kept in `saved`, to go back to in
// cleanupTestCase), sets `root` to its path with a trailing slash and points
// the selection folders there; the configuration folder is created. False
// when the folder is unusable.
inline bool enterFolders(const QTemporaryDir& dir, QString& root, QString& saved)
{
    if (!dir.isValid())
        return false;
    root = dir.path() + QLatin1Char('/');
    saved = QDir::currentPath();
    QDir::setCurrent(dir.path());

    strSubDirFiles = root;
    strDbDir = QStringLiteral("plugins/veicoli/");
    strSubDirFilesProduct = QStringLiteral("auto");
    strDirDbProduct.clear();
    strImagesPath = QStringLiteral("img320");
    imageType = QStringLiteral(".png");
    subDirLanguage = QStringLiteral("ita");
    strCodecName.clear();
    scalefactory = 0.4f;
    strConfigurationDirectory = root + QStringLiteral("default_configuration");
    return QDir().mkpath(strConfigurationDirectory);
}

// The function list's row of `item`, or null for another kind of item.
inline TScanListViewItem* row(QTreeWidgetItem* item)
{
    return item && item->type() == TScanListViewItem::kType ? static_cast<TScanListViewItem*>(item) : nullptr;
}

} // namespace selectionfixture
