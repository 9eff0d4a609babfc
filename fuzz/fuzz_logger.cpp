// The usage logger over five damaged tables (error, info, test, eobd,
// infotecn: the input's parts), a test logged twice over.
#include "core/tdbfengine.h"
#include "core/ttavixlogger.h"
#include "fuzz/fuzzsupport.h"

// Lays out the log folder from the input, then runs the same sequence of logger calls twice. Each
// round builds its own logger on the same folder, so the second opens the tables as the first left
// them.
TESTERUI_FUZZ_APP(QCoreApplication)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    static const char* const tables[] = {"error", "info", "test", "eobd", "infotecn"};
    const QList<QByteArray> parts = split(bytesOf(data, size));
    const QString dir = freshFolder(QStringLiteral("logger"));
    QDir().mkpath(dir + QStringLiteral("/plugins/log"));
    // A missing part gives an empty array, so all five files are written even for a short input.
    for (int i = 0; i < 5; ++i)
        writeFile(dir + QStringLiteral("/plugins/log/%1.dbf").arg(QLatin1String(tables[i])), parts.value(i));
    for (int round = 0; round < 2; ++round) {
        TTavixLogger log(dir);
        // A logger that stays off ends the whole run, not just this round.
        if (!log.isLoggingOn())
            return 0;
        log.setActualTest(QStringLiteral("SYS%1").arg(round), QStringLiteral("24-01-0%1 10-00-00").arg(round),
                          QStringLiteral("/data/reports/report_%1.html").arg(round), QStringLiteral("auto"));
        log.setActualTestStart(true);
        log.setActualTestStart(false);
        log.addInfo(QStringLiteral("12"), QStringLiteral("value"));
        // The same code goes in twice per round, P0 and P0, then P1 and P1, to exercise a repeated
        // entry.
        log.addUnknownErrorCode(QStringLiteral("P%1").arg(round));
        log.addUnknownErrorCode(QStringLiteral("P%1").arg(round));
        log.addZorViews(QStringLiteral("ZSYS"), ZOR_GENERALI);
        log.addZorViews(QStringLiteral("ZSYS"), ZOR_SCHELETTR);
        log.addEOBDSysLaunch(QStringLiteral("E"), EOBD_START);
        log.addEOBDSysLaunch(QStringLiteral("E"), EOBD_TOT);
    }
    return 0;
}
