// System upload of a 256 KB image to the module emulator with its line
// paced at the real rate (10 bits a byte), as the initialisation runs it:
// the switch to 115200 baud with its pauses, the image in 512-byte write
// frames, the switch back to 38400. Each run is checked byte for byte and set
// against the line's ceiling for this protocol: per block a write frame of
// 527 bytes and the module's reply of 12 bytes back to back (the 7 ms pause
// after a frame passes while the frame is still on the line), 10,943 bytes/s
// at 115200 baud.

#include "demo/packer/packer.h"
#include "link/kvomdelays.h"
#include "link/kvomtestrig.h"
#include "link/leggikvom1.h"
#include "link/seriale1.h"
#include "core/globals.h"
#include "sim/modulesim.h"

#include "ratio_reporter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int SYSTEM = 123;
constexpr int IMAGE_BYTES = 256 * 1024;
constexpr double BAUD = 115200.0;
constexpr double BITS_PER_BYTE = 10.0;
constexpr double FRAME_BYTES = 512 + 15;
constexpr double REPLY_BYTES = 12;

QByteArray imageBytes()
{
    QByteArray image(IMAGE_BYTES, '\0');
    unsigned v = 1;
    for (int i = 0; i < IMAGE_BYTES; ++i) {
        v = v * 1103515245u + 12345u;
        image[i] = static_cast<char>((v >> 16) & 0xFF);
    }
    return image;
}

bool writeImage(const QString& root)
{
    const QString target = root + QStringLiteral("kvom/kvom/dgn03/0123____.sys");
    QDir().mkpath(QFileInfo(target).path());
    const QString plain = root + QStringLiteral("image.bin");
    const QByteArray image = imageBytes();
    QFile f(plain);
    if (!f.open(QIODevice::WriteOnly) || f.write(image) != image.size())
        return false;
    f.close();
    return packer::runCommand(QStringLiteral("crypt"), {plain, target}) == 0;
}

void BM_Upload256KAt115200(benchmark::State& state)
{
    QTemporaryDir dir;
    strSubDirFiles = dir.path() + QStringLiteral("/");
    if (!writeImage(strSubDirFiles)) {
        state.SkipWithError("cannot write the image");
        return;
    }
    const QByteArray image = imageBytes();
    TModuleSimulator sim;
    const QString port = dir.filePath(QStringLiteral("ttyKVOM"));
    if (!sim.start(port)) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    TSimFaults faults = sim.faults();
    faults.slowLine = true;
    sim.setFaults(faults);

    kvomThread t(port);
    KvomTestRig(t).iSystem() = SYSTEM;
    if (t.getSeriale()->OpenRS232(TKvomTiming::LINK_SPEED, 'N', 8, 1, port) != 0) {
        state.SkipWithError("cannot open the port");
        return;
    }

    double seconds = 0;
    int failures = 0;
    int mismatches = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (t.uploadSystem() != 0)
            ++failures;
        seconds += timer.nsecsElapsed() / 1e9;
        state.PauseTiming();
        if (sim.uploadedImage() != image)
            ++mismatches;
        state.ResumeTiming();
    }
    const double achieved = IMAGE_BYTES * state.iterations() / seconds;
    const double blocks = IMAGE_BYTES / 512.0;
    const double lineSeconds = blocks * (FRAME_BYTES + REPLY_BYTES) * BITS_PER_BYTE / BAUD;
    const double ceiling = IMAGE_BYTES / lineSeconds;
    // What the same line allows once the speed switches are counted: their
    // three fixed pauses and the two speed-change exchanges (15-byte request,
    // 11-byte reply), up at 38400 baud and back at 115200.
    const double switchSeconds = 3 * TKvomTiming::SPEED_SWITCH_PAUSE_MS / 1000.0
                                 + (15 + 11) * BITS_PER_BYTE / TKvomTiming::LINK_SPEED
                                 + (15 + 11) * BITS_PER_BYTE / BAUD;
    const double ceilingWithSwitches = IMAGE_BYTES / (lineSeconds + switchSeconds);
    state.counters["bytes_per_s"] = achieved;
    state.counters["line_ceiling_bytes_per_s"] = ceiling;
    state.counters["percent_of_line_ceiling"] = 100.0 * achieved / ceiling;
    state.counters["percent_of_ceiling_with_switches"] = 100.0 * achieved / ceilingWithSwitches;
    state.counters["failures"] = failures;
    state.counters["mismatches"] = mismatches;
    std::printf("upload of %d bytes with the speed switches, %lld runs: %.0f bytes/s; the line's ceiling "
                "%.0f bytes/s (frame + reply at 10 bits a byte, 115200 baud): %.1f %% of it (goal >= 95 %%); with "
                "the switches' pauses and exchanges the line allows %.0f bytes/s: %.1f %% of that\n",
                IMAGE_BYTES, static_cast<long long>(state.iterations()), achieved, ceiling,
                100.0 * achieved / ceiling, ceilingWithSwitches, 100.0 * achieved / ceilingWithSwitches);
    if (failures > 0)
        state.SkipWithError("the upload failed");
    else if (mismatches > 0)
        state.SkipWithError("the module holds another image than the one uploaded");
    else
        std::printf("upload, share of the line's ceiling: %s of the goal (>= 95 %%) %s\n",
                    benchratio::decidingDigits(achieved / ceiling / 0.95, 1.0).c_str(), achieved >= 0.95 * ceiling ? "met" : "NOT met");
    strSubDirFiles.clear();
}

} // namespace

BENCHMARK(BM_Upload256KAt115200)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHRATIO_MAIN_JUDGED("BM_Upload256KAt115200")
