// The track chart's saved folder: settings and up to four tracks (the
// input's parts, packed as the chart packs them), loaded, painted at two
// sizes, given a far point, saved and loaded again.
#include "fuzz/fuzzsupport.h"
#include "widgets/ttrackchart.h"

#include <QApplication>

TESTERUI_FUZZ_APP(QApplication)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    const QList<QByteArray> parts = split(bytesOf(data, size));
    const QString dir = freshFolder(QStringLiteral("chart"));
    writeFile(dir + QStringLiteral("/tracks_config"), qCompress(parts.value(0)));
    for (int i = 1; i < parts.size() && i <= 4; ++i)
        writeFile(dir + QStringLiteral("/track%1").arg(i), qCompress(parts.at(i)));
    TGraphic chart;
    chart.resize(320, 240);
    chart.setGridDrawing(true);
    chart.setAxisLabelsDrawing(true);
    if (!chart.loadTracksNow(dir)) {
        require(chart.getTracksCount() == 0, "a refused load kept tracks");
        return 0;
    }
    chart.getMaxPointsVisible();
    chart.getMaxTotalPoints();
    for (int i = 0; i < chart.getTracksCount(); ++i) {
        chart.getAbscissaLabelValueFactor(i, true);
        chart.getOrdinateLabelValueFactor(i, true);
        chart.addPoint(unsigned(i), 1.0e30f, -1.0e30f, false);
    }
    chart.getMaxPointsVisible();
    chart.grab();
    chart.resize(100, 60);
    chart.grab();
    const QString out = freshFolder(QStringLiteral("chart2"));
    require(chart.saveTracksToFile(out), "a loaded chart does not save");
    TGraphic again;
    require(again.loadTracksNow(out) && again.getTracksCount() == chart.getTracksCount(),
            "a saved chart does not load back");
    return 0;
}
