// System upload of a 256 KB image to the module emulator with its line
// paced at the real rate (115200 baud, 10 bits a byte), against the limit
// the protocol allows: per block of 512 bytes a write frame of 527 bytes,
// the module's reply of 12 bytes and the pause of 7 ms after each frame.

#include "demo/packer/packer.h"
#include "link/kvomdelays.h"
#include "link/leggikvom1.h"
#include "link/seriale1.h"
#include "core/globals.h"
#include "sim/modulesim.h"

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
constexpr double PAUSE_S = TKvomTiming::UPLOAD_BLOCK_PAUSE_MS / 1000.0;

bool writeImage(const QString& root)
{
    const QString target = root + QStringLiteral("kvom/kvom/dgn03/0123____.sys");
    QDir().mkpath(QFileInfo(target).path());
    const QString plain = root + QStringLiteral("image.bin");
    QByteArray image(IMAGE_BYTES, '\0');
    unsigned v = 1;
    for (int i = 0; i < IMAGE_BYTES; ++i) {
        v = v * 1103515245u + 12345u;
        image[i] = static_cast<char>((v >> 16) & 0xFF);
    }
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
    t.iSystem = SYSTEM;
    if (t.getSeriale()->OpenRS232(38400, 'N', 8, 1, port) != 0
        || t.ChangeBaudRate(TKvomTiming::UPLOAD_SPEED) != 11
        || t.getSeriale()->changeBaudRate(TKvomTiming::UPLOAD_SPEED) != 1) {
        state.SkipWithError("the module did not switch to 115200");
        return;
    }

    double seconds = 0;
    int failures = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (t.sendSystem(t.bluetoothHandshake()) != 11)
            ++failures;
        seconds += timer.nsecsElapsed() / 1e9;
    }
    const double achieved = IMAGE_BYTES * state.iterations() / seconds;
    const double blockSeconds = (FRAME_BYTES + REPLY_BYTES) * BITS_PER_BYTE / BAUD + PAUSE_S;
    const double limit = 512.0 / blockSeconds;
    const double lineOnly = 512.0 / ((FRAME_BYTES + REPLY_BYTES) * BITS_PER_BYTE / BAUD);
    state.counters["bytes_per_s"] = achieved;
    state.counters["limit_bytes_per_s"] = limit;
    state.counters["percent_of_limit"] = 100.0 * achieved / limit;
    state.counters["failures"] = failures;
    std::printf("upload of %d bytes at 115200 baud: %.0f bytes/s; protocol limit %.0f bytes/s "
                "(frame + reply + 7 ms pause), %.1f %% of it; the line alone allows %.0f bytes/s\n",
                IMAGE_BYTES, achieved, limit, 100.0 * achieved / limit, lineOnly);
    if (failures > 0 || sim.uploadedImage().size() < IMAGE_BYTES)
        state.SkipWithError("the upload failed");
    else if (achieved < 0.95 * limit)
        state.SkipWithError("the upload stays below 95 % of the protocol limit");
    strSubDirFiles.clear();
}

} // namespace

BENCHMARK(BM_Upload256KAt115200)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
