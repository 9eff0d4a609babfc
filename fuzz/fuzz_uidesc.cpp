// UI descriptions: read plain and scrambled into every list, then built
// into a screen's bars, layouts and frames.
#include "core/util.h"
#include "fuzz/fuzzsupport.h"
#include "shell/tbasewidget.h"
#include "shell/txmlparser.h"

#include <QApplication>

TESTERUI_FUZZ_APP(QApplication)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    // The shared record the first screen makes stays for the whole run;
    // whatever the screens write goes into the scratch folder.
    static const bool inScratch = QDir::setCurrent(scratch());
    (void)inScratch;
    const QByteArray in = bytesOf(data, size);
    TEnviromentList envs;
    QStringList events;
    QStringList functions;
    QStringList characteristics;
    TLayoutList layouts;
    TFrameList frames;
    TXmlConfigHandler handler(&envs, &events, &functions, &characteristics, &layouts, &frames);
    handler.parse(in);

    // The same as a stored (scrambled) description.
    const QString file = freshFolder(QStringLiteral("uidesc")) + QStringLiteral("/desc.xml");
    writeFile(file, cryptData(in));
    TEnviromentList stored;
    TXmlConfigHandler scrambled(&stored, nullptr, nullptr, nullptr);
    scrambled.parseScrambledFile(file);
    require(envs.size() == stored.size(), "scrambled and plain readings differ");

    TBaseWidget screen(nullptr, "fuzzscreen");
    screen.readEnvList(&envs, &layouts, &frames, &screen);
    return 0;
}
