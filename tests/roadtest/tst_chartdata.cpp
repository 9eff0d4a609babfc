// Chart sample store: set count and shape, the written range of a set, the
// cells that may and may not be addressed, minimum and maximum, the
// quadratic fill, copy and compare, and the ini round trip with damaged
// counts and shapes.

#include "core/tinifiles.h"
#include "roadtest/tchartdata.h"

#include <QtTest>

namespace {
// A block of `sets` sets of `columns` columns, cell value = 100 x set + column.
void fillNumbered(TChartData& d, unsigned sets, int columns)
{
    // The count goes in before the shape because setDataSets zeroes rows and columns; the other
    // way round the shape would be lost before the first write.
    d.setDataSets(sets);
    d.setSize(100, columns);
    for (unsigned s = 0; s < sets; ++s) {
        for (int c = 0; c < columns; ++c)
            d.setValue(s, c, float(100 * s + c));
        // Each setValue drags the set's end along, to 74 with 75 columns, so the range is put back
        // to 0, 0 and a later stray write shows up in it.
        d.setDataSetRange(0, 0, s);
    }
}

// A refused set leaves both outputs alone, so the result stays 777, 777 and cannot be mistaken for
// a zeroed range of 0, 0.
QPair<unsigned, unsigned> rangeOf(const TChartData& d, unsigned set)
{
    unsigned start = 777, end = 777;
    d.dataSetRange(start, end, set);
    return {start, end};
}
}

// Qt Test runs the private slots as tests; a slot ending in _data supplies the rows for the slot
// of the same name without the suffix.
class TestChartData : public QObject
{
    Q_OBJECT
private slots:
    void setCountAndShape()
    {
        TChartData d("chart");
        QCOMPARE(d.dataSets(), 0u);
        QVERIFY(!d.hasValidDataRange(0));
        d.setDataSets(4);
        d.setSize(100, 75);
        d.setDataSetRange(3, 9, 2);

        d.setDataSets(10);   // more than the block holds: nothing changes
        QCOMPARE(d.dataSets(), 4u);
        QCOMPARE(d.data(), 75);
        // cols() is the last column index, one less than the column count in data().
        QCOMPARE(d.cols(), 74);
        QCOMPARE(rangeOf(d, 2), qMakePair(3u, 9u));

        // The count is already 4 here, so the reset happens even when the number stays the same.
        d.setDataSets(4);    // a new count zeroes the shape and the ranges
        QCOMPARE(d.rows(), 0);
        QCOMPARE(d.data(), 0);
        QCOMPARE(rangeOf(d, 2), qMakePair(0u, 0u));
        QVERIFY(d.hasValidDataRange(3));
        QVERIFY(!d.hasValidDataRange(4));
        QVERIFY(!d.hasValidDataRange(12));
        QCOMPARE(rangeOf(d, 4), qMakePair(777u, 777u));   // outputs untouched
    }

    void writtenRangeFollowsTheWrites()
    {
        TChartData d("chart");
        d.setDataSets(2);
        d.setSize(100, 75);
        d.setValue(0, 5, 1.0f);
        d.setValue(0, 2, 2.0f);
        QCOMPARE(rangeOf(d, 0), qMakePair(0u, 2u));   // start only moves down, end follows the last write

        // Set 1 begins at 10 so that the start can be seen moving: after column 20 the range is 10
        // to 20, after 12 it is 10 to 12, after 4 it is 4 to 4.
        d.setDataSetRange(10, 10, 1);
        d.setValue(1, 20, 1.0f);
        d.setValue(1, 12, 1.0f);
        d.setValue(1, 4, 1.0f);
        QCOMPARE(rangeOf(d, 1), qMakePair(4u, 4u));
    }

    void cellsOutsideTheRowAreRefused_data()
    {
        QTest::addColumn<unsigned>("set");
        QTest::addColumn<int>("col");
        // Sets lie one after another: cell = set x columns + column. With 75 columns, set 0 column
        // 75 would be cell 75, the first of set 1, and set 1 column -1 would be cell 74, the last
        // of set 0. A check against the matrix size alone would let both through.
        QTest::newRow("column = columns (next set's column 0)") << 0u << 75;
        QTest::newRow("column past the row") << 0u << 76;
        QTest::newRow("negative column") << 1u << -1;
        QTest::newRow("set past the count") << 2u << 0;
        QTest::newRow("set past the slots") << 40u << 0;
    }

    void cellsOutsideTheRowAreRefused()
    {
        QFETCH(unsigned, set);
        QFETCH(int, col);
        TChartData d("chart");
        fillNumbered(d, 2, 75);
        d.setValue(set, col, -5.0f);
        for (unsigned s = 0; s < 2; ++s) {
            QCOMPARE(rangeOf(d, s), qMakePair(0u, 0u));
            for (int c = 0; c < 75; ++c)
                QCOMPARE(*d.cell(s, c), float(100 * s + c));
        }
        QVERIFY(!d.cell(set, col));

        d.seek(1, 3);
        // Cell (1, 3) holds 103; a cursor that had moved to set 0, column 75 would read 100
        // instead.
        d.seek(set, col);   // refused: the cursor stays
        QCOMPARE(d.getValue(), 103.0f);
    }

    void shapeLargerThanTheMatrixStaysInside()
    {
        // The shape is stored unchecked; nothing may reach past the matrix.
        TChartData d("chart", 600);
        // Nine sets of 100 columns ask for 900 cells while the matrix has 600: sets 0 to 5 fit, 6
        // to 8 lie wholly outside.
        d.setDataSets(9);
        d.setSize(1, 100);
        d.setValue(5, 99, 1.0f);   // cell 599: the last one
        d.setValue(6, 0, 2.0f);    // cell 600: outside
        QCOMPARE(*d.cell(5, 99), 1.0f);
        QVERIFY(!d.cell(6, 0));
        d.clearAllValues();
        QCOMPARE(*d.cell(5, 99), 0.0f);
        float v;
        int c;
        // Set 8 is inside the count but has no cells, so the answer is column 0, not the -1 that a
        // set past the count gets.
        d.maxValue(v, c, 8);
        QCOMPARE(c, 0);
        QCOMPARE(v, 0.0f);
        d.setDataSetEnd(5000, 5);
        d.intrpf(5);   // stops at the row's end
        TChartData copy("copy", 600);
        copy.copyFrom(d);
        QVERIFY(copy == d);
    }

    void minimumAndMaximum()
    {
        TChartData d("chart");
        d.setDataSets(2);
        d.setSize(1, 6);
        const float row[6] = {3.0f, -1.0f, 7.0f, -1.0f, 7.0f, 0.0f};
        for (int c = 0; c < 6; ++c)
            d.setValue(0, c, row[c]);
        for (int c = 0; c < 6; ++c)
            d.setValue(1, c, 4.0f);
        float v;
        int col;
        d.minValue(v, col, 0);
        QCOMPARE(v, -1.0f);
        QCOMPARE(col, 1);   // ties keep the first column
        d.maxValue(v, col, 0);
        QCOMPARE(v, 7.0f);
        QCOMPARE(col, 2);
        d.minValue(v, col, 1);
        QCOMPARE(col, 0);
        d.minValue(v, col, 9);
        QCOMPARE(col, -1);
        QCOMPARE(v, 0.0f);
    }

    void setPointerStartsAtColumnOne()
    {
        TChartData d("chart");
        fillNumbered(d, 2, 75);
        float* p = d.getDataSet(1);
        QVERIFY(p);
        // p[i] is column i + 1, so p[39] is column 40. The call also leaves the cursor on column
        // 1, which getValue reads below.
        QCOMPARE(p[0], 101.0f);
        QCOMPARE(p[40 - 1], 140.0f);
        QCOMPARE(d.getValue(), 101.0f);
        QVERIFY(!d.getDataSet(2));
    }

    void quadraticFill()
    {
        TChartData d("chart");
        d.setDataSets(1);
        d.setSize(1, 10);
        for (int c = 0; c < 10; ++c)
            d.setValue(0, c, c < 3 ? float(c * c) : -1.0f);

        // The end has to be set after the writes, since the last setValue left it at 9.
        d.setDataSetEnd(3, 0);
        d.intrpf(0);   // an end of 3 or less fills nothing
        QCOMPARE(*d.cell(0, 3), -1.0f);

        d.setDataSetEnd(7, 0);
        d.intrpf(0);   // each cell from the three before it at abscissae 1, 2, 3, taken at its own column
        // Column 3 fits 0, 1, 4 at 1, 2, 3, that is (x - 1) squared, which is 4 at x = 3. Column 4
        // uses 1, 4, 4, the fresh cell included, and gives 1 at x = 4. Then 4, 4, 1 gives -14 at
        // 5, and 4, 1, -14 gives -131 at 6.
        const float filled[4] = {4.0f, 1.0f, -14.0f, -131.0f};
        for (int c = 3; c < 7; ++c)
            QCOMPARE(*d.cell(0, c), filled[c - 3]);
        // The end is exclusive: 7 fills columns 3 to 6 and leaves the -1 marker in column 7.
        QCOMPARE(*d.cell(0, 7), -1.0f);
        d.intrpf(4);   // a set past the count
    }

    void copyAndCompare()
    {
        TChartData a("a");
        fillNumbered(a, 3, 50);
        a.setDataSetRange(2, 40, 1);
        TChartData b("b");
        b.copyFrom(a);
        QVERIFY(b == a);
        QCOMPARE(b.name(), QStringLiteral("b"));
        b.setValue(2, 49, 0.5f);
        QVERIFY(!(b == a));
        b.copyFrom(a);
        // The second copy made the cells agree again, so the end of 41 against 40 is what makes
        // the two differ.
        b.setDataSetRange(2, 41, 1);
        QVERIFY(!(b == a));
    }

    void iniRoundTripKeepsShapeAndRangesNotCells()
    {
        TChartData a("frmChart");
        fillNumbered(a, 3, 75);
        a.setDataSetRange(4, 60, 2);
        TIniFiles ini(true);
        a.save(&ini);
        QCOMPARE(ini.GetIntegerValue("frmChart", "nData", 10, 0), 75);
        QCOMPARE(ini.GetIntegerValue("frmChart", "nDataSetEnd.2", 10, 0), 60);

        // The name doubles as the ini section, so b needs the same one to find the keys.
        TChartData b("frmChart");
        b.load(&ini);
        QCOMPARE(b.rows(), 100);
        QCOMPARE(b.data(), 75);
        QCOMPARE(b.dataSets(), 3u);
        QVERIFY(b.hasValidDataRange(2));
        QCOMPARE(rangeOf(b, 2), qMakePair(4u, 60u));
        QCOMPARE(*b.cell(1, 10), 0.0f);
    }

    void loadClampsDamagedCounts_data()
    {
        QTest::addColumn<int>("sets");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("end");
        QTest::addColumn<unsigned>("wantSets");
        QTest::addColumn<int>("wantColumns");
        QTest::addColumn<unsigned>("wantEnd");
        QTest::newRow("count above nine") << 50 << 100 << 20 << 9u << 100 << 20u;
        // With the count clamped to 0, even set 0 is refused and rangeOf keeps its 777.
        QTest::newRow("negative count") << -3 << 100 << 20 << 0u << 100 << 777u;
        // The end is held to the last column of the clamped shape, 1125 - 1 = 1124.
        QTest::newRow("shape past the matrix") << 4 << 100000 << 99999 << 4u << 1125 << 1124u;
        QTest::newRow("negative shape and end") << 2 << -8 << -4 << 2u << 0 << 0u;
    }

    void loadClampsDamagedCounts()
    {
        QFETCH(int, sets);
        QFETCH(int, columns);
        QFETCH(int, end);
        TIniFiles ini(true);
        ini.WriteIntegerValue("c", "nRows", 100);
        ini.WriteIntegerValue("c", "nData", columns);
        ini.WriteIntegerValue("c", "nDataSets", sets);
        ini.WriteIntegerValue("c", "nDataSetEnd.0", end);
        TChartData d("c");
        d.load(&ini);
        QTEST(d.dataSets(), "wantSets");
        QTEST(d.data(), "wantColumns");
        QTEST(rangeOf(d, 0).second, "wantEnd");
        // Whatever came in, every cell operation stays inside.
        for (unsigned s = 0; s < 9; ++s) {
            // For a set that is accepted, this write also moves the end to the last column, so
            // intrpf then works along the row up to there.
            d.setValue(s, d.cols(), 1.0f);
            d.intrpf(int(s));
        }
        d.clearAllValues();
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output must be included below; without it
// the meta-object code would be missing at link time.
QTEST_MAIN(TestChartData)
#include "tst_chartdata.moc"
