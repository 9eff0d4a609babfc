// The bench programs' reporter: a goal whose figure is missing (a benchmark
// renamed, or left out by a filter) fails the program instead of passing
// as "not measured", and a figure judged against a goal is printed with the
// digits that put it on its side of the goal.

#include "bench/ratio_reporter.h"

#include <QtTest>

class TestRatioReporter : public QObject
{
    Q_OBJECT
private slots:
    void missingFiguresFailTheProgram()
    {
        benchratio::Reporter reporter;
        QCOMPARE(reporter.exitCode(), 0);
        QVERIFY(!reporter.limit("a limit", "BM_Renamed", 0.1));
        QCOMPARE(reporter.exitCode(), 1);

        benchratio::Reporter other;
        QVERIFY(!other.ratio("a ratio", "BM_A", "BM_B", true, 1.3));
        QCOMPARE(other.exitCode(), 1);

        benchratio::Reporter own;
        own.notMeasured("a goal judged by the bench itself", "BM_Filtered");
        QCOMPARE(own.exitCode(), 1);
    }

    void figuresShowTheDigitsThatDecide_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("limit");
        QTest::addColumn<QString>("shown");
        QTest::newRow("just over") << 1.3049 << 1.3 << "1.305";
        QTest::newRow("just under") << 1.2996 << 1.3 << "1.2996";
        QTest::newRow("far over") << 2.0 << 1.3 << "2";
        QTest::newRow("at the goal") << 1.3 << 1.3 << "1.3";
        QTest::newRow("three digits decide") << 0.84 << 1.0 << "0.84";
        QTest::newRow("over one, barely") << 1.00002 << 1.0 << "1.00002";
    }

    void figuresShowTheDigitsThatDecide()
    {
        QFETCH(double, value);
        QFETCH(double, limit);
        QFETCH(QString, shown);
        QCOMPARE(QString::fromStdString(benchratio::decidingDigits(value, limit)), shown);
    }
};

QTEST_GUILESS_MAIN(TestRatioReporter)
#include "tst_ratioreporter.moc"
