// The road-test charts: a chart's settings and data blocks as their ini
// section keeps them (the input's first part, read in the full and the
// short key set), filled with the samples of a recording (second part: a
// packed recording as the history keeps it, or, when it is none, the bytes
// as floats), laid out and painted at the form's sizes, measure lines and
// thresholds moved over the samples, stored and read back.
#include "core/tinifiles.h"
#include "fuzz/formsupport.h"
#include "roadtest/toscilloscope.h"
#include "roadtest/troadrecording.h"

#include <cstring>
#include <vector>

TESTERUI_FUZZ_APP(QApplication)

namespace {

// The samples of set s, column c: values[c * sets + s].
struct Samples
{
    int sets = 0;
    std::vector<float> values;
};

Samples samplesOf(const QByteArray& bytes)
{
    Samples out;
    // A packed recording: a big-endian length (bounded as the form bounds
    // it), then zlib.
    if (bytes.size() >= 4) {
        const auto* h = reinterpret_cast<const unsigned char*>(bytes.constData());
        const quint32 length = (quint32(h[0]) << 24) | (quint32(h[1]) << 16) | (quint32(h[2]) << 8) | h[3];
        TRoadRecording r;
        if (length > 0 && length <= 4u * 1024 * 1024 && TRoadRecording::decode(qUncompress(bytes), &r)
            && !r.parameters.isEmpty()) {
            out.sets = int(r.parameters.size());
            out.values = r.parameterValues;
            return out;
        }
    }
    out.sets = bytes.isEmpty() ? 0 : 1 + bytes.at(0) % 9;
    const qsizetype count = std::min<qsizetype>((bytes.size() - 1) / 4, 9 * 4500);
    out.values.resize(size_t(std::max<qsizetype>(count, 0)));
    if (count > 0)
        std::memcpy(out.values.data(), bytes.constData() + 1, size_t(count) * 4);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    setUpForms();
    const QList<QByteArray> parts = split(bytesOf(data, size));
    TIniFiles ini(true);
    ini.LoadFromData(parts.value(0));

    TOscilloscope chart(nullptr, "chart");
    chart.resize(188, 140);
    chart.params().loadFull(&ini);
    chart.load(&ini);
    chart.chartData().load(&ini);

    const Samples samples = samplesOf(parts.value(1));
    const int columns = std::max(chart.chartData().data(), 0);
    const int sets = int(std::min<uint>(chart.dataSets(), TChartParams::kMaxDataSets));
    if (samples.sets > 0 && !samples.values.empty()) {
        const int have = int(samples.values.size()) / samples.sets;
        for (int c = 0; c < std::min(columns, have); ++c)
            for (int s = 0; s < std::min(sets, samples.sets); ++s)
                chart.setData(uint(s), c, samples.values[size_t(c) * size_t(samples.sets) + size_t(s)]);
        // Past the end: the chart scrolls.
        for (int s = 0; s < std::min(sets, samples.sets); ++s)
            chart.appendData(uint(s), samples.values.back());
    }

    chart.init(188, 140);
    chart.paint(nullptr, nullptr);
    for (int s = 0; s < sets; ++s) {
        chart.calculateLabels(0);
        chart.calculateLabels(1);
        chart.minValue(s);
        chart.maxValue(s);
        chart.showVerticalMeasureLine1(uint(s));
        chart.moveVerticalMeasureLine1ToMax(uint(s));
        chart.moveVerticalMeasureLine2ToMin(uint(s));
        chart.setLoHiThreshold(chart.minValue(s), chart.maxValue(s), Qt::green, Qt::red, uint(s));
        chart.showLowThreshold(uint(s));
        chart.showHighThreshold(uint(s));
    }
    chart.paint(nullptr, nullptr);
    chart.setShowSeparateDataSets(!chart.showSeparateDataSets());
    chart.init(470, 349);
    chart.paint(nullptr, nullptr);
    chart.init(80, 30);
    chart.paint(nullptr, nullptr);
    chart.grab();

    // Stored, each block in a file of its own (both name their count
    // alike), and read back into another chart.
    TIniFiles settings(true);
    TIniFiles store(true);
    chart.params().saveFull(&settings);
    chart.chartData().save(&store);
    TOscilloscope again(nullptr, "chart");
    again.params().loadFull(&settings);
    again.chartData().load(&store);
    require(again.dataSets() == chart.dataSets(), "a stored chart reads back another count of sets");
    again.init(188, 140);
    again.paint(nullptr, nullptr);
    return 0;
}
