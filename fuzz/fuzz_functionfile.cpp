// A service function's files: the plan's systems of f<n>.ini, the counted
// lists the folder reads, and the plan dump written from them.
#include "core/tinifiles.h"
#include "fuzz/fuzzsupport.h"
#include "services/pokayoke_types.h"
#include "services/tfunctionfolder.h"

#include <QDir>

// Loads the input as an ini, builds and sorts the plan, and reads three sections of the same file
// both as numbers and as text. Every list must stay within one shared cap, whatever count the file
// claims.
TESTERUI_FUZZ_APP(QCoreApplication)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    const QString dir = freshFolder(QStringLiteral("function"));
    const QString file = dir + QStringLiteral("/f1.ini");
    writeFile(file, bytesOf(data, size));
    TIniFiles ini(file, false);
    TScanPlantList plan(&ini);
    require(plan.count() <= TFunctionFolder::kMaxListEntries, "plan beyond the cap");
    plan.sort();
    for (const char* section : {"plant", "ecu", "list"}) {
        require(TFunctionFolder::readIntList(file, QString::fromLatin1(section)).size() <= TFunctionFolder::kMaxListEntries,
                "list beyond the cap");
        require(TFunctionFolder::readTextList(file, QString::fromLatin1(section)).size() <= TFunctionFolder::kMaxListEntries,
                "list beyond the cap");
    }
    const QString previous = QDir::currentPath();
    // writeToFile is given no path, so the working folder is moved to this run's folder for the
    // call and put back afterwards for the next run.
    QDir::setCurrent(dir);
    plan.writeToFile();
    QDir::setCurrent(previous);
    return 0;
}
