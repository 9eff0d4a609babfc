// Track chart: value mapping, points in abscissa order, scrolling and
// auto-scaling, and the saved folder: a compressed round trip of settings,
// tracks and points, the exact configuration layout, no save without
// tracks, no tracks left over from a longer save, and damaged files; the
// load off the GUI thread (nothing changes before its answer, only the last
// load asked counts, a chart gone meanwhile); the axis names in a new
// language.

#include "core/offthread.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "tests/support/dialogfixture.h"
#include "widgets/ttrackchart.h"

#include <QSignalSpy>
#include <QtEndian>

#include <cstring>

namespace {
// Reads four bytes at any alignment. There is no bounds check, so the caller checks the size first
// or knows that at + 4 fits.
quint32 le32(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

float leFloat(const QByteArray& b, int at)
{
    const quint32 bits = le32(b, at);
    float f;
    // Copies the bits, since reading the integer through a float pointer would break the aliasing
    // rules.
    std::memcpy(&f, &bits, 4);
    return f;
}

// Builds the chart the save tests share: track one always, with 41 points; track two from tracks =
// 2, with one point; any further track stays empty. The settings differ from one another where
// they can, so that swapped fields show up in the saved bytes.
void fill(TGraphic& chart, int tracks)
{
    chart.setMaxPoints(250);
    chart.setAxisLabelsDrawing(true);
    chart.setGridDrawing(true);
    chart.setAutoScrollPoints(true);
    chart.setAbscissaMainSectionsValue(6);
    chart.setAbscissaSubSectionsValue(1);
    chart.setOrdinateMainSectionsValue(4);
    chart.setOrdinateSubSectionsValue(1);
    chart.setAbscissaLabelDecimals(0);
    chart.setOrdinateLabelDecimals(1);
    chart.setAbscissaMinMaxValues(0.0f, 60.0f);
    chart.setAbscissaAxisName(QStringLiteral("Tempo (s)"));
    chart.addTrack(0, 0, 60.0f, 0.0f, 6000.0f, 0.0f, 2, QColor(255, 255, 0), QColor(255, 255, 255),
                   QBrush(QColor(0, 0, 128), Qt::SolidPattern));
    chart.setAxisNamesForTrack(0, QStringLiteral("Giri motore"), QStringLiteral("giri/min"));
    // Abscissas 0 to 40, ordinates from 800 to 800 + 90 * 10 = 1700, inside the 0 to 6000 range.
    // Only point 7 is flagged, so a round trip meets both flag values.
    for (int i = 0; i <= 40; ++i)
        chart.addPoint(0, float(i), 800.0f + 90.0f * float(i % 11), i == 7);
    if (tracks > 1) {
        chart.addTrack(1, 1, 60.0f, 0.0f, 120.0f, -20.0f, 1, QColor(0, 255, 255), QColor(200, 200, 200), QBrush());
        // The degree sign is there to test the encoding of names: roundTrip expects it as one byte
        // in the file.
        chart.setAxisNamesForTrack(1, QStringLiteral("Temperatura \u00b0C"), QStringLiteral("\u00b0C"));
        chart.addPoint(1, 0.5f, 21.5f, false);   // a track with a single point
    }
    for (int t = 2; t < tracks; ++t)
        chart.addTrack(0, 0, 60.0f, 0.0f, 10.0f, 0.0f, 1, Qt::green, Qt::white, QBrush());
}
}

// The save tests go the same way: folder gives an empty directory, fill a known chart,
// saveTracksToFile the files, and the load is then made either through loadAndWait, which runs the
// event loop until the answer, or through loadTracksNow, which is done when it returns.
class TestTrackChart : public dialogtest::DialogTest
{
    Q_OBJECT
private:
    // A load through the chart's own call: the chart is the same until the
    // answer, which *loaded receives (left as it is when refused at once).
    static void loadAndWait(TGraphic& chart, const QString& dir, bool* started, bool* loaded)
    {
        // The spy is in place before the load starts, so the answer cannot slip by unseen.
        QSignalSpy answered(&chart, &TGraphic::tracksLoaded);
        const int before = chart.getTracksCount();
        *started = chart.loadTracksToFile(dir);
        if (!*started)
            return;
        // A failed check in here leaves only this helper, and *loaded keeps the caller's value;
        // callers therefore preset it to the opposite of what they expect.
        QVERIFY(chart.tracksLoading());
        QCOMPARE(chart.getTracksCount(), before);
        // The waiting turns the event loop, which the answer needs to reach the chart on this
        // thread.
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, 60000);
        QVERIFY(!chart.tracksLoading());
        *loaded = answered.first().first().toBool();
    }

    // Empties the directory first: files from an earlier run would upset the exact file lists that
    // the tests compare.
    QString folder(const QString& name)
    {
        const QString path = env.path(name);
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        return path;
    }

private slots:
    void mapping()
    {
        TGraphic chart;
        // A height of 201 makes the lowest pixel row 200, so the vertical scale comes out in whole
        // numbers.
        chart.resize(300, 201);
        chart.addTrack(0, 0, 60.0f, 0.0f, 100.0f, 0.0f, 1, Qt::green, Qt::white, QBrush());
        // 30 of 60 over 300 pixels is 150.
        QCOMPARE(chart.translateAbscissaValueToAxisValue(0, 30.0f, false), 150);
        // Pixel rows grow downwards: the minimum lies on the bottom row 200, the maximum on row 0.
        QCOMPARE(chart.translateOrdinateValueToAxisValue(0, 0.0f, false), 200);
        QCOMPARE(chart.translateOrdinateValueToAxisValue(0, 100.0f, false), 0);
        // With true the result is the height above the bottom, 25 / 100 * 200 = 50; as a row it
        // would be 150.
        QCOMPARE(chart.translateOrdinateValueToAxisValue(0, 25.0f, true), 50);
        // There is no track 3: an unknown index gives 0 instead of reading outside the list.
        QCOMPARE(chart.translateAbscissaValueToAxisValue(3, 30.0f, false), 0);
        // A range of no width maps everything to its start.
        chart.addTrack(0, 0, 5.0f, 5.0f, 1.0f, 1.0f, 1, Qt::green, Qt::white, QBrush());
        QCOMPARE(chart.translateAbscissaValueToAxisValue(1, 9.0f, false), 0);
        QCOMPARE(chart.translateOrdinateValueToAxisValue(1, 9.0f, false), 200);
        QCOMPARE(TGraphic::getAbsoluteNegativeValue(3.0f), -3.0f);
        QCOMPARE(TGraphic::getAbsolutePositiveValue(-3.0f), 3.0f);
    }

    void pointsScrollingAndAutoScale()
    {
        TGraphic chart;
        chart.resize(300, 200);
        chart.addTrack(0, 0, 60.0f, 0.0f, 100.0f, 0.0f, 1, Qt::green, Qt::white, QBrush());
        chart.addPoint(0, 10.0f, 50.0f, false);
        chart.addPoint(0, 9.0f, 50.0f, false);    // left of the last one
        chart.addPoint(0, 10.0f, 60.0f, false);   // same abscissa is fine
        // Three points were offered and two kept: 9 lies left of 10 and is refused, as abscissas
        // may repeat but not go back.
        QCOMPARE(chart.getPoinstCountForTrack(0), 2u);
        chart.addPoint(0, 20.0f, 50.0f, true);
        QCOMPARE(chart.track(0)->points.last().ordinate, 50.0f);   // half the range
        QCOMPARE(chart.track(0)->points.last().flag, quint8(1));
        // 20 s is 100 px, well inside the 300 px width, so nothing has shifted yet.
        QCOMPARE(chart.track(0)->drawOffset, 0u);
        // 5 pixels a second: a point at 70 s lies 350 px out, the curve
        // shifts so that it sits at the right edge.
        chart.addPoint(0, 70.0f, 50.0f, false);
        // 350 - 250 = 100, which draws the newest point at x = 250.
        QCOMPARE(chart.track(0)->drawOffset, unsigned(350 - (300 - 50)));
        chart.setDrawOffsetForTrack(0, 400);
        // 400 is cut to 100, the offset that the newest point needs; a smaller value, as the 20
        // below, is taken as it is.
        QCOMPARE(chart.track(0)->drawOffset, 100u);
        chart.setDrawOffsetForTrack(0, 20);
        QCOMPARE(chart.track(0)->drawOffset, 20u);

        chart.setAutoScaleOrdinateAxis(true);
        chart.addPoint(0, 71.0f, 150.0f, false);
        // 150 is above the track's maximum of 100, so the shown range grows to meet it; the window
        // then reaches above row 0.
        QCOMPARE(chart.track(0)->shownOrdinateMax, 150.0f);
        QVERIFY(chart.track(0)->window.top() < 0);
        chart.addPoint(0, 72.0f, -50.0f, false);
        QCOMPARE(chart.track(0)->shownOrdinateMin, -50.0f);
        // The same downwards: -50 is under the minimum of 0, and the window passes the last row,
        // 199.
        QVERIFY(chart.track(0)->window.bottom() > 199);
        chart.clearTrackPoints(0);
        QCOMPARE(chart.getPoinstCountForTrack(0), 0u);
        // The offset goes back with the points; a kept one would push the next curve out of view.
        QCOMPARE(chart.track(0)->drawOffset, 0u);
    }

    void roundTrip()
    {
        const QString dir = folder(QStringLiteral("chart"));
        TGraphic chart;
        chart.resize(320, 200);
        fill(chart, 2);
        chart.show();
        QVERIFY(dialogtest::saveScreen(&chart, QStringLiteral("trackchart")));
        QVERIFY(chart.saveTracksToFile(dir));
        // One file per track, numbered from 1 although track indexes start at 0. The list is
        // exact, so a stray temporary file would fail here too.
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList({"track1", "track2", "tracks_config"}));

        // The configuration: 63 bytes, little-endian, compressed.
        QByteArray config;
        QVERIFY(uncompressFile(dir + QStringLiteral("/tracks_config"), env.path(QStringLiteral("config.plain"))));
        config = testsupport::readFile(env.path(QStringLiteral("config.plain")));
        // Three single bytes, then four-byte fields from offset 3; the last one checked starts at
        // 59 and ends at 63. A field added or moved makes folders already saved unreadable.
        QCOMPARE(config.size(), TGraphic::kConfigSize);
        QCOMPARE(int(config.at(0)), 1);   // auto-scroll
        QCOMPARE(int(config.at(1)), 0);
        QCOMPARE(int(config.at(2)), 0);
        QCOMPARE(le32(config, 3), 250u);
        QCOMPARE(le32(config, 11), 1u);
        QCOMPARE(le32(config, 15), 6u);
        QCOMPARE(le32(config, 23), 4u);
        QCOMPARE(leFloat(config, 31), 60.0f);
        QCOMPARE(leFloat(config, 35), 0.0f);
        QCOMPARE(le32(config, 39), 0u);
        QCOMPARE(leFloat(config, 47), 60.0f);
        QCOMPARE(le32(config, 59), 0u);

        // A track file: the fixed head, the names, 9 bytes a point.
        QVERIFY(uncompressFile(dir + QStringLiteral("/track2"), env.path(QStringLiteral("track2.plain"))));
        // Track two is the one taken apart because its single point makes the file's length easy
        // to work out.
        const QByteArray second = testsupport::readFile(env.path(QStringLiteral("track2.plain")));
        QCOMPARE(second.mid(60, 7), QByteArray("#00ffff"));
        // The sum is 85, where the fixed head ends and the first name's length begins;
        // damagedFiles cuts a file at this same offset.
        const int nameAt = 4 + 4 + 16 + 16 + 16 + 4 + 7 + 7 + 4 + 7;
        // 14 bytes for 14 characters: the name is stored in a one-byte encoding, where UTF-8 would
        // need 15.
        QCOMPARE(le32(second, nameAt), 14u);
        // The literal is split because C is a hex digit and would be read as part of the \xb0
        // escape.
        QCOMPARE(second.mid(nameAt + 4, 14), QByteArray("Temperatura \xb0" "C"));
        // 85 + 4 + 14 + 4 + 2 + 9 = 118: each name follows its length, and the one point closes
        // the file, with nothing after it.
        QCOMPARE(second.size(), nameAt + 4 + 14 + 4 + 2 + 9);

        TGraphic loaded;
        // Same size as the saved chart, since the track windows compared at the end are in pixels.
        loaded.resize(320, 200);
        bool started = false;
        bool done = false;
        loadAndWait(loaded, dir, &started, &done);
        QVERIFY(started && done);
        QCOMPARE(loaded.getTracksCount(), 2);
        QCOMPARE(loaded.maxPoints(), 250u);
        QVERIFY(loaded.autoScrollPoints());
        QCOMPARE(loaded.abscissaMainSections(), 6u);
        QCOMPARE(loaded.ordinateSubSections(), 1u);
        QCOMPARE(loaded.ordinateLabelDecimals(), 1u);
        QCOMPARE(loaded.getAbscissaMaxValue(), 60.0f);
        QCOMPARE(loaded.initialAbscissaMax(), 60.0f);
        for (int i = 0; i < 2; ++i) {
            const TGraphic::TTrackItemA* a = chart.track(i);
            const TGraphic::TTrackItemA* b = loaded.track(i);
            QCOMPARE(b->abscissaName, a->abscissaName);
            QCOMPARE(b->ordinateName, a->ordinateName);
            QCOMPARE(b->lineColour, a->lineColour);
            QCOMPARE(b->labelColour, a->labelColour);
            // Track two has an empty brush, so the style has to survive as well as the colour.
            QCOMPARE(b->labelBrush.style(), a->labelBrush.style());
            QCOMPARE(b->labelBrush.color(), a->labelBrush.color());
            QCOMPARE(b->lineWidth, a->lineWidth);
            QCOMPARE(b->abscissaDecimals, a->abscissaDecimals);
            QCOMPARE(b->ordinateMax, a->ordinateMax);
            QCOMPARE(b->ordinateMin, a->ordinateMin);
            QCOMPARE(b->shownOrdinateMax, a->shownOrdinateMax);
            QCOMPARE(b->points.size(), a->points.size());
            for (int p = 0; p < a->points.size(); ++p) {
                QCOMPARE(b->points.at(p).abscissa, a->points.at(p).abscissa);
                QCOMPARE(b->points.at(p).ordinate, a->points.at(p).ordinate);
                QCOMPARE(b->points.at(p).flag, a->points.at(p).flag);
            }
            // Pixel positions are not in the file, as the length above shows; the load must work
            // them out again, one for each point.
            QCOMPARE(b->pixelPoints.size(), b->points.size());
            QCOMPARE(b->window, a->window);
        }
    }

    void languageChangeRedrawsTheNames()
    {
        const QString ts = env.path(QStringLiteral("chart_en.ts"));
        const QString qm = env.path(QStringLiteral("chart_en.qm"));
        QVERIFY(testsupport::writeFile(ts, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                                           "<TS version=\"2.1\" language=\"en\"><context><name>TTranslator</name>"
                                           "<message><source>Tempo (s)</source>"
                                           "<translation>Elapsed time</translation></message>"
                                           "</context></TS>\n"));
        // The source text in the file must equal the axis name set in fill, as it is the key of
        // the lookup.
        QVERIFY(testsupport::compileTranslation(ts, qm));
        TGraphic chart;
        chart.resize(320, 200);
        fill(chart, 1);
        chart.show();
        const QImage italian = chart.grab().toImage();
        TTranslator::getInstance()->installTranslator(qm);
        // Lets the language change and the repaint it causes run before the second picture is
        // taken.
        QCoreApplication::processEvents();
        const QImage english = chart.grab().toImage();
        // Closed before the comparison, so that a failure there does not leave the other tests in
        // English.
        TTranslator::getInstance()->closeTranslator();
        QVERIFY(english != italian);
        QCoreApplication::processEvents();
        // Equal to the first picture again: the chart keeps the source name and not its
        // translation, otherwise there would be no way back.
        QCOMPARE(chart.grab().toImage(), italian);
    }

    void nothingSavedWithoutTracks()
    {
        const QString dir = folder(QStringLiteral("empty"));
        TGraphic chart;
        // The save reports failure and leaves the directory empty, without even a configuration.
        QVERIFY(!chart.saveTracksToFile(dir));
        QVERIFY(QDir(dir).entryList(QDir::Files).isEmpty());
    }

    void shorterSaveLeavesNoOldTracks()
    {
        const QString dir = folder(QStringLiteral("reuse"));
        TGraphic three;
        fill(three, 3);
        QVERIFY(three.saveTracksToFile(dir));
        TGraphic two;
        fill(two, 2);
        QVERIFY(two.saveTracksToFile(dir));
        // The second save clears the third file of the first one; left there, it would sit beside
        // a configuration it does not belong to.
        QVERIFY(!QFile::exists(dir + QStringLiteral("/track3")));
        TGraphic loaded;
        QVERIFY(loaded.loadTracksNow(dir));
        QCOMPARE(loaded.getTracksCount(), 2);
    }

    // Only the last load asked is put in place; a chart gone before the
    // answer takes none, and the answer of a load overtaken by one done at
    // once is dropped.
    void laterLoadsAndGoneCharts()
    {
        const QString one = folder(QStringLiteral("one"));
        const QString three = folder(QStringLiteral("three"));
        TGraphic source;
        fill(source, 1);
        QVERIFY(source.saveTracksToFile(one));
        TGraphic more;
        fill(more, 3);
        QVERIFY(more.saveTracksToFile(three));

        TGraphic chart;
        // The count runs through both halves of the test, so it shows answers that should not have
        // come.
        QSignalSpy answered(&chart, &TGraphic::tracksLoaded);
        QVERIFY(chart.loadTracksToFile(three));
        // The two folders hold different numbers of tracks, so the count tells which load was put
        // in place.
        QVERIFY(chart.loadTracksToFile(one));
        // Waits for all the work to end, not just for an answer: the load overtaken may finish
        // last, and its result must be seen to be dropped.
        QTRY_COMPARE_WITH_TIMEOUT(offthread::running(), 0, 60000);
        QCOMPARE(answered.size(), 1);
        QCOMPARE(chart.getTracksCount(), 1);

        QVERIFY(chart.loadTracksToFile(three));
        QVERIFY(chart.loadTracksNow(one));
        QTRY_COMPARE_WITH_TIMEOUT(offthread::running(), 0, 60000);
        // Still one: loadTracksNow gives its result by return value and sends no signal, and the
        // load it overtook stays silent.
        QCOMPARE(answered.size(), 1);
        QCOMPARE(chart.getTracksCount(), 1);

        auto* gone = new TGraphic;
        QVERIFY(gone->loadTracksToFile(three));
        // Deleted while its load may still be running; the work must end without touching the
        // chart.
        delete gone;
        QTRY_COMPARE_WITH_TIMEOUT(offthread::running(), 0, 60000);
    }

    void damagedFiles()
    {
        const QString dir = folder(QStringLiteral("damaged"));
        TGraphic chart;
        fill(chart, 3);
        QVERIFY(chart.saveTracksToFile(dir));

        TGraphic target;
        // One track as a marker: it shows whether a failed load left the chart alone.
        target.addTrack(0, 0, 1.0f, 0.0f, 1.0f, 0.0f, 1, Qt::green, Qt::white, QBrush());
        // No folder, or a configuration that does not unpack: nothing
        // changes, refused at once or at the answer.
        bool started = true;
        bool loaded = true;
        loadAndWait(target, env.path(QStringLiteral("nowhere")), &started, &loaded);
        // No folder is found out before any work starts, so no answer comes and loaded keeps its
        // value.
        QVERIFY(!started);
        const QByteArray config = testsupport::readFile(dir + QStringLiteral("/tracks_config"));
        QVERIFY(testsupport::writeFile(dir + QStringLiteral("/tracks_config"), "not a chart"));
        loadAndWait(target, dir, &started, &loaded);
        // A folder with a bad configuration does start a load; the failure comes with the answer,
        // and the marker track is still there.
        QVERIFY(started && !loaded);
        QCOMPARE(target.getTracksCount(), 1);
        // Puts the good configuration back, so that the next failures come from the track files
        // alone.
        QVERIFY(testsupport::writeFile(dir + QStringLiteral("/tracks_config"), config));

        // A point cut short is dropped.
        QVERIFY(uncompressFile(dir + QStringLiteral("/track1"), env.path(QStringLiteral("t1.plain"))));
        QByteArray first = testsupport::readFile(env.path(QStringLiteral("t1.plain")));
        // Five bytes are less than the nine of a point, so they form an incomplete one at the end.
        QVERIFY(testsupport::writeFile(dir + QStringLiteral("/track1"), qCompress(first + QByteArray(5, '\x01'))));
        // A damaged second track ends the loading there.
        QVERIFY(testsupport::writeFile(dir + QStringLiteral("/track2"), QByteArray("\x00\x00\x10\x00garbage", 11)));
        loadAndWait(target, dir, &started, &loaded);
        QVERIFY(started && loaded);
        // The third file is still good but is not reached, and the tracks before the damage count
        // as a successful load.
        QCOMPARE(target.getTracksCount(), 1);
        // The 41 points of fill, 0 to 40, without the five odd bytes.
        QCOMPARE(target.getPoinstCountForTrack(0), 41u);

        // A name longer than its file is refused, not read past the end.
        QByteArray bad = first.left(85) + QByteArray("\xff\xff\x00\x00", 4);
        // The head is whole up to byte 85, then the length says 65535 with no byte behind it.
        QVERIFY(testsupport::writeFile(dir + QStringLiteral("/track1"), qCompress(bad)));
        loadAndWait(target, dir, &started, &loaded);
        QVERIFY(started && !loaded);
        // Unlike a bad configuration, a bad first track empties the chart: the marker track is
        // gone though the load reports failure.
        QCOMPARE(target.getTracksCount(), 0);
    }
};

QTEST_MAIN(TestTrackChart)
#include "tst_trackchart.moc"
