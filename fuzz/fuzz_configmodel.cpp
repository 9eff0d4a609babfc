// The configuration model: the input as the readable ini of
// configs_embedded.ini, scrambled where the installation keeps it
// (plugins/config/configs_embedded.zip), read by the configuration form:
// the groups listed and their target files seeded, then every group (at
// most eight) shown with each of its tabs and its section lists expanded.
// No value is edited.
#include "config/tconfigform.h"
#include "core/util.h"
#include "fuzz/formsupport.h"

#include <QListWidget>
#include <QTabBar>
#include <QTreeWidget>

TESTERUI_FUZZ_APP(QApplication)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    setUpForms();
    const QString root = freshFolder(QStringLiteral("config"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(root);
    QDir().mkpath(QStringLiteral("plugins/config"));
    const QString plain = QStringLiteral("plugins/config/configs_embedded.ini");
    writeFile(plain, bytesOf(data, size));
    require(cryptFile(plain, QStringLiteral("plugins/config/configs_embedded.zip")), "the model cannot be scrambled");
    QFile::remove(plain);

    {
        TConfigForm form(nullptr, QByteArray("plugins/config"));
        form.resize(320, 240);
        form.setLoginLevel(4);
        form.runPlugin(0);
        require(!QFile::exists(plain), "the model's plain copy stays");
        QListWidget* groups = form.groupList();
        for (int g = 0; g < std::min(groups->count(), 8); ++g) {
            form.configurationGroupSelected(groups->item(g), true);
            for (int tab = 0; tab < std::min(form.tabBar()->count(), 6); ++tab) {
                form.selectedTab(tab);
                QTreeWidget* rows = form.itemList();
                for (int r = 0; r < std::min(rows->topLevelItemCount(), 64); ++r)
                    form.expandSectionsFrom(rows->topLevelItem(r));
            }
        }
        form.grab();
    }
    QDir::setCurrent(previous);
    return 0;
}
