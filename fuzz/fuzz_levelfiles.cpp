// The start form's technical-data browser over its level files: the six
// files dati_0.xml to dati_5.xml and a walk through them (each byte of the
// last part a step: high bit set goes up a level, otherwise the row of that
// number, modulo the rows shown, is entered). The browser reads only the
// byte range each chosen entry names, so the ranges, the nesting and the
// missing files are all the input's. After every step the form must show
// one view, its list must be the entries of the level, and the level must be
// the depth of the entry it shows.
#include "core/globals.h"
#include "core/util.h"
#include "fuzz/fuzzsupport.h"
#include "selection/tinitstart.h"
#include "shell/vehiclelist.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tfontcollector.h"
#include "widgets/tkeyselectlistbox.h"

#include <QApplication>
#include <QTextEdit>

TESTERUI_FUZZ_APP(QApplication)

namespace {

const char kDescription[] = R"(<doc>
<characteristic type="items_count" value="2"/>
<characteristic type="item1caption" value="Diagnosi"/>
<characteristic type="item2caption" value="Dati tecnici"/>
<characteristic type="item2action" value="showipdata"/>
</doc>
)";

constexpr int kLevelFiles = 6;
constexpr int kMaxSteps = 64;

QString ipDataFolder()
{
    return fuzzsupport::scratch() + QStringLiteral("/levels/plugins/initfendra/ipdata");
}

// The installation the form reads, made once: its description, the fuel
// names, and the folder of the level files.
TInitStartForm* form()
{
    static TInitStartForm* f = [] {
        using namespace fuzzsupport;
        const QString root = freshFolder(QStringLiteral("levels"));
        QDir::setCurrent(root);
        strSubDirFiles.clear();
        strDbDir = QStringLiteral("plugins/veicoli/");
        strImagesPath = QStringLiteral("img320");
        subDirLanguage = QStringLiteral("ita");
        strReserveLanguage = QStringLiteral("ita");
        scalefactory = 0.4f;
        strConfigurationDirectory = root + QStringLiteral("/conf");
        QDir().mkpath(strConfigurationDirectory);
        QDir().mkpath(root + QStringLiteral("/plugins/text/ita"));
        QDir().mkpath(ipDataFolder());
        writeFile(root + QStringLiteral("/plugins/text/ita/carb.txt"), "1;Benzina;\n2;Diesel;\n");
        writeFile(strConfigurationDirectory + QStringLiteral("/initstart_configuration.xml"),
                  cryptData(QByteArray(kDescription)));
        fc = new TFontCollector(nullptr, "fontcollector");
        // The database box answers at once.
        QGenericFormModal::setModalAnswerer([](QGenericFormModal*) { return TModalAnswer{true, 1, 0}; });
        auto* made = new TInitStartForm(nullptr, QByteArray("plugins/initfendra"));
        made->setGeometry(0, 0, 294, 232);
        return made;
    }();
    return f;
}

int depthOf(const TIP_DataItem* item)
{
    int depth = 0;
    for (; item; item = item->parent)
        ++depth;
    return depth;
}

void checkConsistent(TInitStartForm* f)
{
    using fuzzsupport::require;
    const bool main = !f->lstbxSelectBox->isHidden();
    const bool list = !f->lstbxSelectBoxIpData->isHidden();
    const bool text = f->txtedIpData && !f->txtedIpData->isHidden();
    require(int(main) + int(list) + int(text) == 1, "not exactly one view shown");
    require(f->pIpDataList != nullptr, "no list of the level");
    if (main)
        return;
    require(f->iIpDataLevel >= 0, "a negative level");
    require(depthOf(f->pIpDataList->owner) == f->iIpDataLevel, "the level is not the depth of its entry");
    if (list) {
        require(f->lstbxSelectBoxIpData->count() == f->pIpDataList->size(), "the list is not the level's entries");
        require(!f->pIpDataList->isEmpty(), "an empty list shown");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    TInitStartForm* f = form();
    const QList<QByteArray> parts = split(bytesOf(data, size));
    for (int n = 0; n < kLevelFiles; ++n) {
        const QString file = ipDataFolder() + QStringLiteral("/dati_%1.xml").arg(n);
        if (n < parts.size() - 1 || (parts.size() == 1 && n == 0))
            writeFile(file, parts.at(n));
        else
            QFile::remove(file);
    }
    // Without a walk of its own: the first row at every level.
    const QByteArray route = parts.size() > 1 ? parts.last().left(kMaxSteps) : QByteArray(kLevelFiles + 1, '\0');

    f->executeAction(QStringLiteral("showipdata"));
    checkConsistent(f);
    for (const char step : route) {
        if (!f->lstbxSelectBox->isHidden())
            break;
        const auto b = static_cast<unsigned char>(step);
        if (b & 0x80 || f->lstbxSelectBoxIpData->isHidden()) {
            f->lstbxSelectBoxIpData_leftPressed(0);
        } else {
            const int rows = f->lstbxSelectBoxIpData->count();
            f->lstbxSelectBoxIpData_returnPressed(rows > 0 ? int(b) % rows : 0);
        }
        checkConsistent(f);
    }
    // Back to the main list, level by level.
    for (int i = 0; i < kMaxSteps && f->lstbxSelectBox->isHidden(); ++i) {
        f->lstbxSelectBoxIpData_leftPressed(0);
        checkConsistent(f);
    }
    require(!f->lstbxSelectBox->isHidden(), "the browser does not close by going up");
    return 0;
}
