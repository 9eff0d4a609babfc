// Chart settings block: defaults and fallbacks of sets past the count, the
// drawn range, label counts, joined measure lines, the autoscale-widened Y
// range, colour mixing, copy and compare, and both ini key sets.

#include "core/globals.h"
#include "core/tinifiles.h"
#include "roadtest/tchartparams.h"

#include <QtTest>

namespace {
// Axis 1 is the Y axis, axis 0 the X axis. Returning both limits as a pair lets one QCOMPARE check
// them together.
QPair<float, float> yRange(const TChartParams& p, unsigned set)
{
    float lo, hi;
    p.axisValues(1, lo, hi, set);
    return {lo, hi};
}
}

// The slots build their own settings blocks and share only the scalefactor global.
class TestChartParams : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the other slots. The factor must be in place before a
    // TChartParams is built, because the default border and margins are design units scaled by it.
    void initTestCase() { scalefactory = 0.4f; }

    void defaultsAndFallbacks()
    {
        TChartParams p("chart");
        QCOMPARE(p.lineWidth(), 3u);
        QCOMPARE(p.dataSets(), 1u);
        unsigned first = 9, end = 9;
        p.chartDataSetRange(first, end);
        QCOMPARE(first, 0u);
        QCOMPARE(end, 0u);
        QCOMPARE(p.backgroundColor(), QColor(Qt::black));
        // 1.0 x 0.4 = 0.4 ends up as 0 whole pixels, while 2.5 x 0.4 gives exactly 1.
        QCOMPARE(p.border(), 0u);              // 1.0 design unit at 0.4
        QCOMPARE(p.globalLeadingTop(), 1u);    // 2.5 design units at 0.4
        // The count is still 1, yet all nine slots already answer with the default Y range.
        for (unsigned s = 0; s < 9; ++s)
            QCOMPARE(yRange(p, s), qMakePair(0.0f, 100.0f));

        p.setDataSets(4, true);
        p.setDataSetColor(2, Qt::blue);
        p.setDataSetColor(7, Qt::blue);   // past the count: ignored
        QCOMPARE(p.dataSetColor(2), QColor(Qt::blue));
        // Getters asked for a set past the count return a fixed fallback colour instead of
        // failing.
        QCOMPARE(p.dataSetColor(7), QColor(Qt::yellow));
        QCOMPARE(p.lowThresholdColor(7), QColor(Qt::green));
        QCOMPARE(p.highThresholdColor(7), QColor(Qt::red));
        QCOMPARE(p.verticalLineColor(7), QColor(Qt::green));
        // Set 3 is in use and has its own default, white; the green for set 7 above is therefore
        // the fallback and not a slot's default.
        QCOMPARE(p.verticalLineColor(3), QColor(Qt::white));
        QVERIFY(!p.isDataSetHidden(7));
        QVERIFY(!p.showVerticalMeasureLine1Label(7));
        QVERIFY(p.showVerticalMeasureLine1Label(3));
        QCOMPARE(p.pixelsPerUnit(2, 0), 1.0f);
        QVERIFY(p.title(1).isNull());

        // Too large a count is cut to nine here, whereas TChartData::setDataSets ignores it and
        // keeps the old count.
        p.setDataSets(40, true);   // more than the slots: nine
        QCOMPARE(p.dataSets(), 9u);
    }

    void drawnRangeAndClear()
    {
        TChartParams p("chart");
        p.setDataSets(4, true);
        unsigned first, end;
        p.chartDataSetRange(first, end);
        QCOMPARE(end, 4u);
        // The drawn end is exclusive and is cut to the count, so 7 becomes 4; the start of 1 is
        // kept.
        p.setChartDataSetRange(1, 7);
        p.chartDataSetRange(first, end);
        QCOMPARE(first, 1u);
        QCOMPARE(end, 4u);

        // Set 3 is the last of the four in use, so a clear that stopped short of the count would
        // leave its title and Y range behind.
        p.setTitle(3, QStringLiteral("rpm"));
        p.setLineWidth(1);
        p.setAxisValues(1, -5.0f, 5.0f, 3);
        p.clear(0, 0);   // end 0: every used set
        QVERIFY(p.title(3).isNull());
        QCOMPARE(p.lineWidth(), 3u);
        QCOMPARE(yRange(p, 3), qMakePair(0.0f, 100.0f));
    }

    void labelCountsFollowTheMode()
    {
        TChartParams p("chart");
        // The 6 is stored at once but reported only in fixed mode; until then the getter answers
        // 10. Switching the mode brings the stored number out.
        p.setAxisLabelsCount(0, 6);
        QCOMPARE(p.axisLabelsCount(0), 10u);
        p.setAxisLabelsMode(0, eAxisLabelsFixed);
        QCOMPARE(p.axisLabelsCount(0), 6u);
        QCOMPARE(p.axisLabelsCount(1), 10u);
        // An axis number that does not exist answers with the automatic mode.
        QCOMPARE(p.axisLabelsMode(5), int(eAxisLabelsAuto));
    }

    void joinedMeasureLines()
    {
        TChartParams p("chart");
        p.setDataSets(4, true);
        // A line's value and its position are separate: the 7.0 stored here must survive the
        // joined position change further down.
        p.setVerticalMeasureLine1Value(7.0f, 3);
        p.setVerticalMeasureLine1(5.0f, 1, Qt::cyan);   // not joined: set 1 only
        QCOMPARE(p.verticalMeasureLine1Position(1), 5.0f);
        QCOMPARE(p.verticalMeasureLine1Position(2), 0.0f);

        p.setJoinVerticalMeasureLine1(true);
        // With the lines joined, a write through set 2 lands in all four sets, colour as well as
        // position.
        p.setVerticalMeasureLine1(12.0f, 2, Qt::red);
        for (unsigned s = 0; s < 4; ++s) {
            QCOMPARE(p.verticalMeasureLine1Position(s), 12.0f);
            QCOMPARE(p.verticalMeasureLine1Color(s), QColor(Qt::red));
        }
        QCOMPARE(p.verticalMeasureLine1Value(3), 7.0f);   // values stay per set
        p.setShowVerticalMeasureLine1(true, 0);
        QVERIFY(p.showVerticalMeasureLine1(3));            // answered from set 0

        p.setJoinVerticalMeasureLine2(true);
        p.setVerticalMeasureLine2(3.0f, 1, Qt::green);
        QCOMPARE(p.verticalMeasureLine2Position(3), 3.0f);
        p.setShowVerticalMeasureLine2(true, 0);
        QVERIFY(!p.showVerticalMeasureLine2(3));           // line 2's shown flag stays per set
        // The set number is checked before the join is applied; otherwise this call would move the
        // line of all four sets to 1.0.
        p.setVerticalMeasureLine1(1.0f, 6, Qt::red);       // past the count: ignored
        QCOMPARE(p.verticalMeasureLine1Position(0), 12.0f);
    }

    void autoscaleWidensTheYRange()
    {
        TChartParams p("chart");
        p.setDataSets(2, true);
        p.setAxisValues(1, 10.0f, 50.0f, 0);
        QCOMPARE(yRange(p, 0), qMakePair(10.0f, 50.0f));
        QCOMPARE(p.autoScaleMinValue(0), 50.0f);   // kept: the Y range moves the autoscaled minimum
        // The 80 is stored but has no effect until the autoscale flag is on. The upper limit then
        // becomes the larger of 50 and 80.
        p.setAutoScaleMaxValue(80.0f, 0);
        QCOMPARE(yRange(p, 0), qMakePair(10.0f, 50.0f));
        p.setAutoScaleMax(true, 0);
        QCOMPARE(yRange(p, 0), qMakePair(10.0f, 80.0f));
        p.setAutoScaleMin(true, 0);
        // The lower limit becomes the smaller of 10 and -4, and axisDelta works on the widened
        // range: 80 - (-4) = 84.
        p.setAutoScaleMinValue(-4.0f, 0);
        QCOMPARE(yRange(p, 0), qMakePair(-4.0f, 80.0f));
        QCOMPARE(p.axisDelta(1, 0), 84.0f);

        p.setAutoScaleMinValue(-9.0f, 5);   // past the count: stores 0.0
        QCOMPARE(p.autoScaleMinValue(5), 0.0f);
        p.setAxisValues(0, 0.0f, 30.0f, 6);  // axis values take any set
        float x0, x1;
        p.axisValues(0, x0, x1, 6);
        QCOMPARE(x1, 30.0f);
        // x1 still holds 30 from the call above, so reading 100 shows that an unknown axis
        // overwrites the outputs with the default range.
        p.axisValues(3, x0, x1, 0);
        QCOMPARE(qMakePair(x0, x1), qMakePair(0.0f, 100.0f));
    }

    void mergeColors()
    {
        // Each channel is a weighted mean: (0 x 1 + 255 x 3) / 4 = 191.25, stored as 191. With
        // equal weights 200 and 0 give 100, 0 and 100 give 50.
        QCOMPARE(TChartParams::mergeColors(Qt::black, Qt::white, 1.0, 3.0), QColor(191, 191, 191));
        QCOMPARE(TChartParams::mergeColors(QColor(200, 0, 10), QColor(0, 100, 10), 1.0, 1.0), QColor(100, 50, 10));
    }

    void copyAndCompare()
    {
        TChartParams a("a");
        a.setDataSets(3, true);
        a.setColors(Qt::gray, Qt::darkBlue);
        a.setTitle(1, QStringLiteral("speed"));
        a.setLowThreshold(3.0f, Qt::magenta, 2);
        a.setVerticalMeasureLine1(20.0f, 0, Qt::white);
        a.setAutoScaleMax(true, 1);
        a.setSaveMode(2);

        TChartParams b("b");
        QVERIFY(!(b == a));
        b.copyFrom(a);
        // Unlike TChartData::copyFrom, this copy takes the name too, so b would now use a's ini
        // section.
        QCOMPARE(b.name(), QStringLiteral("a"));
        QCOMPARE(b.saveMode(), 0u);                          // the save mode stays
        QCOMPARE(b.verticalMeasureLine1Position(0), 0.0f);   // positions stay
        QVERIFY(!b.autoScaleMax(1));                         // autoscale state stays
        QCOMPARE(b.title(1), QStringLiteral("speed"));
        QCOMPARE(b.lowThresholdColor(2), QColor(Qt::magenta));
        // Brings set 0's line to the position that copyFrom left out. The save modes, 2 against 0,
        // and set 1's autoscale flag still differ, so equality below shows that neither is
        // compared.
        b.setVerticalMeasureLine1(20.0f, 0, Qt::white);
        QVERIFY(b == a);

        b.setAxisValues(1, 0.0f, 5.0f, 1);   // ranges and data-set colours are not compared
        b.setDataSetColor(0, Qt::red);
        QVERIFY(b == a);
        b.setDataSetDigits(2, 1);
        QVERIFY(!(b == a));
    }

    void fullKeySetRoundTrip()
    {
        TChartParams a("frmGM");
        a.setDataSets(3, true);
        a.setShowSeparateDataSets(true);
        a.setMargins(4, 5, 6, 7);
        a.setAxisLabelsMode(1, eAxisLabelsFixed);
        a.setAxisLabelsCount(1, 4);
        a.hideDataSet(1);
        // 1.5, 9.25 and the 12.5 below are exact in binary and within six decimals, so they come
        // back from the text unchanged and can be compared for equality.
        a.setLoHiThreshold(1.5f, 9.25f, Qt::green, Qt::red, 2);
        a.setVerticalLine(3.0f, 0, Qt::white);
        a.setVerticalMeasureLine1(12.5f, 2, Qt::white);
        a.setVerticalMeasureLine1FollowValue(true, 0);
        a.setShowVerticalMeasureLine2Label(false, 1);
        a.setAxisValues(0, 0.0f, 30.0f, 2);
        a.setAxisValues(1, -20.0f, 120.0f, 2);
        a.setDataSetDigits(2, 2);
        a.setLblAxisLeftWidth(33, 0);
        a.hideAxisLabels(0, 1);

        TIniFiles ini(true);
        a.saveFull(&ini);
        // The stored form is pinned too: set number after a dot, floats with six decimals,
        // booleans as words.
        QCOMPARE(ini.GetStringValue("frmGM", "fValueHighThreshold.2", QString()), QStringLiteral("9.250000"));
        QCOMPARE(ini.GetStringValue("frmGM", "bSelectedVerticalMeasureLineBottom.1", QString()),
                 QStringLiteral("false"));

        TChartParams b("frmGM");
        b.loadFull(&ini);
        QVERIFY(b == a);
        QVERIFY(b.showSeparateDataSets());
        QCOMPARE(b.axisLabelsCount(1), 4u);
        QVERIFY(b.axisLabelsHidden(0, 1));
        // The comparison above ignores axis ranges, so the loaded Y range needs a check of its
        // own.
        QCOMPARE(yRange(b, 2), qMakePair(-20.0f, 120.0f));
        QVERIFY(b.verticalMeasureLine1FollowValue(0));

        ini.WriteIntegerValue("frmGM", "nDataSets", 55);   // damaged count: nine slots at most
        b.loadFull(&ini);
        QCOMPARE(b.dataSets(), 9u);
    }

    void shortKeySetAndSaveMode()
    {
        TChartParams a("c");
        a.setDataSets(2, true);
        a.hideDataSet(1);
        a.setShowSeparateDataSets(true);
        TIniFiles ini(true);
        a.save(&ini);
        TChartParams b("c");
        // Set 1 has to be inside b's count, because isDataSetHidden answers false for a set past
        // it.
        b.setDataSets(2, true);
        b.load(&ini);
        QVERIFY(b.isDataSetHidden(1));
        QVERIFY(b.showSeparateDataSets());

        TIniFiles none(true);
        a.setSaveMode(1);
        a.save(&none);   // mode 1 writes nothing
        QStringList sections;
        none.getSections(&sections);
        QVERIFY(sections.isEmpty());

        // The file still holds the full short key set from the first save; only the mode and one
        // flag are changed. The flag now contradicts b, so b keeping true proves that load stopped
        // after reading the mode.
        ini.WriteIntegerValue("c", "nSaveMode", 1);
        ini.WriteBooleanValue("c", "bShowSeparateDataSets", false);
        b.load(&ini);   // mode 1 read; nothing else
        QCOMPARE(b.saveMode(), 1u);
        QVERIFY(b.showSeparateDataSets());
    }
};

QTEST_MAIN(TestChartParams)
#include "tst_chartparams.moc"
