// Style settings: element names, band sizes on the small screen, loading
// style.ini with section-prefixed keys, and what the painter draws.

#include "core/tinifiles.h"
#include "core/globals.h"
#include "tests/support/pixelcheck.h"
#include "tests/support/testsupport.h"
#include "widgets/style_types.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <iterator>

// Checks how tStyleSettings turns names into element numbers, scales band sizes, loads and copies
// settings, mixes colours and paints. Painting goes into images in memory, where single pixels are
// compared with colours computed from the same settings. initTestCase fixes the global scale at
// 0.4 first, because the expected band thicknesses depend on it. The window background is looked
// up relative to the current folder, so tests that touch it switch to a temporary folder and back.
class TestStyle : public QObject
{
    Q_OBJECT

private:
    // Paints one element on a fully transparent image. Pixels it leaves alone keep alpha 0, which
    // lets the tests tell undrawn places from drawn ones of any colour. The painter is ended
    // before the image is returned.
    static QImage paintElement(const tStyleSettings& style, int element, QSize size)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        const QRect r(QPoint(0, 0), size);
        style.paint(&p, &r, element);
        p.end();
        return image;
    }
    static bool columnEmpty(const QImage& image, int x)
    {
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        return true;
    }

private slots:
    void initTestCase()
    {
        scalefactory = 0.4f;
    }

    void elementNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("element");
        // The order of this list is the numbering: each name's index is the number expected for
        // it. Names match exactly, with case and blanks, and anything else gives 0, the same
        // number as eStyleTitle.
        const char* names[] = {"eStyleTitle", "eStyleMiniTitle", "eStyleMiniTitle2", "eStyleLeftBorder",
                               "eStyleRightBorder", "eStyleTopBorder", "eStyleBottomBorder",
                               "eStyleSimmetricBorder", "eStyleMiniLeftBorder", "eStyleMiniRightBorder",
                               "eStyleMiniTopBorder", "eStyleMiniBottomBorder", "eStyleButtonFrame",
                               "eStyleTextFrame", "eStyleRadialGradient"};
        for (int i = 0; i < 15; ++i)
            QTest::newRow(names[i]) << QString::fromLatin1(names[i]) << i;
        QTest::newRow("lower case misses") << QStringLiteral("estyletextframe") << 0;
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("trailing blank") << QStringLiteral("eStyleTextFrame ") << 0;
    }
    void elementNames()
    {
        QFETCH(QString, name);
        QFETCH(int, element);
        QCOMPARE(tStyleSettings::getElementFromString(name), element);
    }

    void bandSizesAtSmallScreen()
    {
        // Sizes are multiplied by the scale and rounded to the nearest whole: 0.4 gives 0, 0.8 and
        // 1.2 give 1, 1.6 and 2.0 give 2, and 32.4 gives 32. A band one unit thick therefore
        // vanishes on the small screen.
        QCOMPARE(tStyleSettings::bandSize(1, 0.4f), 0);
        QCOMPARE(tStyleSettings::bandSize(2, 0.4f), 1);
        QCOMPARE(tStyleSettings::bandSize(3, 0.4f), 1);
        QCOMPARE(tStyleSettings::bandSize(4, 0.4f), 2);
        QCOMPARE(tStyleSettings::bandSize(5, 0.4f), 2);
        QCOMPARE(tStyleSettings::bandSize(81, 0.4f), 32);
        // Halves round up here, unlike the geometry scaling.
        QCOMPARE(tStyleSettings::bandSize(5, 0.5f), 3);
        // Nine colour steps come out as 8 rows, with the first and last steps empty.
        // topBorderBands relies on this when it picks its rows.
        QCOMPARE(tStyleSettings::bandTable(9), (QVector<int>{0, 1, 1, 1, 2, 1, 1, 1, 0}));
        QCOMPARE(tStyleSettings::bandTable(11).size(), 11);
        QCOMPARE(tStyleSettings::bandTable(14).size(), 14);
    }

    void defaults()
    {
        const tStyleSettings s;
        QCOMPARE(s.type, 0);
        QCOMPARE(s.showStripesInLists, false);
        QCOMPARE(s.colorGradient1, QColor(255, 73, 30));
        QCOMPARE(s.colorGradient4, QColor(0, 0, 239));
        QCOMPARE(s.colorGradient5, QColor(250, 250, 10));
        QCOMPARE(s.colorBackground, QColor(212, 212, 212));
        QCOMPARE(s.colorText, QColor(0, 0, 0));
        QCOMPARE(s.colorText1, QColor(255, 255, 255));
    }

    void loadOnlyGradient4()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("style.ini"));
        // The keys repeat the section name as a prefix, so the entry for colorGradient4 is
        // Style_colorGradient4. Colours are written as three numbers with colons between them.
        QVERIFY(testsupport::writeFile(path, "[Style]\nStyle_colorGradient4=10:20:30\n"));
        TIniFiles ini(path, false);
        tStyleSettings s;
        // An untouched copy of the defaults, to show that keys absent from the file leave their
        // values alone.
        const tStyleSettings before;
        s.load(&ini);
        QCOMPARE(s.colorGradient4, QColor(10, 20, 30));
        // The fifth gradient has no key of its own and follows the fourth.
        QCOMPARE(s.colorGradient5, QColor(10, 20, 30));
        QCOMPARE(s.colorGradient1, before.colorGradient1);
        QCOMPARE(s.colorGradient2, before.colorGradient2);
        QCOMPARE(s.colorGradient3, before.colorGradient3);
        QCOMPARE(s.colorBackground, before.colorBackground);
        QCOMPARE(s.colorText, before.colorText);
        QCOMPARE(s.type, 0);
    }

    void loadTwiceOverridesOnlyNamedKeys()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("a.ini"));
        const QString second = dir.filePath(QStringLiteral("b.ini"));
        QVERIFY(testsupport::writeFile(first,
            "[Style]\nStyle_type=2\nStyle_colorText=1:2:3\nStyle_COLORBACKGROUND=9:9:9\n"
            "Style_showStripesInLists=true\nStyle_colorGradient5=7:7:7\n"));
        // Section and key are written in other cases than in the first file and must still be
        // found. The value is treated differently: TRUE is not the word true, so it turns off the
        // stripes the first file turned on.
        QVERIFY(testsupport::writeFile(second, "[style]\nstyle_colortext=4:5:6\nStyle_showStripesInLists=TRUE\n"));
        tStyleSettings s;
        TIniFiles a(first, false);
        s.load(&a);
        QCOMPARE(s.type, 2);
        QCOMPARE(s.colorText, QColor(1, 2, 3));
        QCOMPARE(s.colorBackground, QColor(9, 9, 9));
        QCOMPARE(s.showStripesInLists, true);
        QCOMPARE(s.colorGradient5, QColor(250, 250, 10));   // no key of its own
        TIniFiles b(second, false);
        s.load(&b);
        QCOMPARE(s.colorText, QColor(4, 5, 6));
        // The second file does not name the background or the type, so both keep what the first
        // file gave them. Loading adds to the present settings and does not start again from the
        // defaults.
        QCOMPARE(s.colorBackground, QColor(9, 9, 9));
        QCOMPARE(s.type, 2);
        QCOMPARE(s.showStripesInLists, false);   // only the exact word "true" counts
        // Without a file to read, load() changes nothing.
        s.load(nullptr);
        QCOMPARE(s.colorText, QColor(4, 5, 6));
    }

    void loadDemoStyle()
    {
        // Reads the demo settings in the source tree, so changing the type, text colour or first
        // gradient there means changing the values below.
        TIniFiles ini(testsupport::sourcePath(QStringLiteral("demo/default_configuration/style.ini")), false);
        tStyleSettings s;
        s.load(&ini);
        QCOMPARE(s.type, 1);
        QCOMPARE(s.colorText, QColor(0, 0, 0));
        QCOMPARE(s.colorGradient1, QColor(0, 40, 120));
    }

    void copyFromKeepsTextColours()
    {
        tStyleSettings source;
        source.type = 3;
        source.colorGradient1 = QColor(1, 1, 1);
        source.colorGradient5 = QColor(2, 2, 2);
        source.colorText = QColor(3, 3, 3);
        source.colorText1 = QColor(4, 4, 4);
        tStyleSettings target;
        // The type and first gradient are taken over. The fifth gradient and both text colours
        // keep the target's own values, here the defaults.
        target.copyFrom(&source);
        QCOMPARE(target.type, 3);
        QCOMPARE(target.colorGradient1, QColor(1, 1, 1));
        QCOMPARE(target.colorGradient5, QColor(250, 250, 10));
        QCOMPARE(target.colorText, QColor(0, 0, 0));
        QCOMPARE(target.colorText1, QColor(255, 255, 255));
    }

    void mergeColors()
    {
        // Each channel is the weighted sum, cut to a whole number: 100 and 0 give 50, 200 and 100
        // give 150, and 0 and 255 give 127.5, which becomes 127.
        QCOMPARE(tStyleSettings::mergeColors(QColor(100, 200, 0), QColor(0, 100, 255), 0.5, 0.5),
                 QColor(50, 150, 127));
        // Weights need not sum to one; channels stay within range.
        QCOMPARE(tStyleSettings::mergeColors(QColor(200, 10, 0), QColor(200, 0, 0), 1.0, 1.0),
                 QColor(255, 10, 0));
        // These weights add up to only 0.58, so the result is darker than a full mix: 255 times
        // 0.33 is 84.15, which becomes 84.
        QCOMPARE(tStyleSettings::mergeColors(QColor(255, 255, 255), QColor(0, 0, 0), 0.33, 0.25),
                 QColor(84, 84, 84));
    }

    void elementsThatDrawNothing_data()
    {
        QTest::addColumn<int>("element");
        QTest::newRow("mini top") << 10;
        QTest::newRow("mini bottom") << 11;
        QTest::newRow("15") << 15;
        QTest::newRow("-1") << -1;
        // This element draws nothing only because its picture cannot be found, which is why the
        // test moves to an empty folder.
        QTest::newRow("background without picture") << 14;
    }
    void elementsThatDrawNothing()
    {
        QFETCH(int, element);
        QTemporaryDir dir;
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(dir.path());   // no image folder here
        const QImage image = paintElement(tStyleSettings(), element, QSize(40, 30));
        // The old folder is restored before the comparison. A failing QCOMPARE leaves the function
        // at once, and later tests would then start in a temporary folder that has been removed.
        QDir::setCurrent(cwd);
        QImage empty(40, 30, QImage::Format_ARGB32);
        empty.fill(Qt::transparent);
        QCOMPARE(image, empty);
    }

    void topBorderBands()
    {
        // With f = 0.4 the runs are 0,1,1,1,2,1,1,1,0 rows thick: eight rows
        // each, and the extra band and the closing band are 0 rows.
        tStyleSettings s;
        // The three runs fill rows 0 to 7, 8 to 15 and 16 to 23. They go from dark to background,
        // on to the second gradient, then to the first. The image is 40 rows high, so row 24 can
        // show that the border ends there.
        const QImage image = paintElement(s, eStyleTopBorder, QSize(20, 40));
        const QColor dark = s.colorBackground.darker(200);
        auto rowColour = [&](int y) { return QColor(image.pixel(5, y)); };
        // Computed in float and only then widened. mergeColors cuts its sums to whole numbers, so
        // a slightly different weight could move a channel by one and break the exact comparison.
        const double t1 = double(1.0f * (1.0f / 9.0f));
        QCOMPARE(rowColour(0), tStyleSettings::mergeColors(dark, s.colorBackground, 1 - t1, t1));
        // Step 0 has no rows, so row 0 already shows step 1 and row 3 shows step 4. That step is
        // two rows thick, so row 4 has the same colour. In the same way row 23, the last of the
        // third run, shows step 7.
        const double t4 = double(4.0f * (1.0f / 9.0f));
        QCOMPARE(rowColour(3), tStyleSettings::mergeColors(dark, s.colorBackground, 1 - t4, t4));
        QCOMPARE(rowColour(4), rowColour(3));   // the band of 2 rows
        QCOMPARE(rowColour(8), tStyleSettings::mergeColors(s.colorBackground, s.colorGradient2, 1 - t1, t1));
        const double t7 = double(7.0f * (1.0f / 9.0f));
        QCOMPARE(rowColour(23), tStyleSettings::mergeColors(s.colorGradient2, s.colorGradient1, 1 - t7, t7));
        QCOMPARE(qAlpha(image.pixel(5, 24)), 0);
    }

    void thinBordersDrawFourLines()
    {
        tStyleSettings s;
        // Four lines fill columns 0 to 3, the outermost in the first gradient colour, and column 4
        // stays empty.
        const QImage left = paintElement(s, eStyleMiniLeftBorder, QSize(12, 10));
        for (int x = 0; x < 4; ++x)
            QVERIFY2(!columnEmpty(left, x), qPrintable(QString::number(x)));
        QVERIFY(columnEmpty(left, 4));
        QCOMPARE(QColor(left.pixel(0, 5)), s.colorGradient1);
        // The right border starts one column outside the rectangle.
        const QImage right = paintElement(s, eStyleMiniRightBorder, QSize(12, 10));
        for (int x = 9; x < 12; ++x)
            QVERIFY(!columnEmpty(right, x));
        QVERIFY(columnEmpty(right, 8));
    }

    void buttonFrame()
    {
        tStyleSettings s;
        const QImage image = paintElement(s, eStyleButtonFrame, QSize(30, 20));
        // The outermost pixels are dark in both the top left and bottom right corners, a light
        // line lies inside them at (2, 2), and the middle has the plain background colour.
        QCOMPARE(image.pixel(0, 0), s.colorBackground.darker(300).rgb());
        QCOMPARE(image.pixel(29, 19), s.colorBackground.darker(300).rgb());
        QCOMPARE(image.pixel(2, 2), s.colorBackground.lighter(500).rgb());
        QCOMPARE(image.pixel(10, 10), s.colorBackground.rgb());
    }

    void windowBackgroundPicture()
    {
        QTemporaryDir dir;
        // The picture folder is created below the temporary folder, because strImagesPath is used
        // relative to the current folder when painting.
        QVERIFY(QDir(dir.path()).mkpath(strImagesPath));
        QImage picture(16, 8, QImage::Format_RGB32);
        picture.fill(QColor(10, 200, 30));
        QVERIFY(picture.save(dir.filePath(strImagesPath + QStringLiteral("/sfondo_finestre.png"))));
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        // The area is larger than the 16 by 8 picture. Pixel (15, 7) is the picture's last corner
        // and must be coloured, while (17, 2) lies to its right and must stay transparent: the
        // picture is neither stretched nor repeated to fill the width.
        const QImage image = paintElement(tStyleSettings(), eStyleRadialGradient, QSize(20, 10));
        QDir::setCurrent(cwd);
        QCOMPARE(QColor(image.pixel(15, 7)), QColor(10, 200, 30));
        QCOMPARE(qAlpha(image.pixel(17, 2)), 0);
    }

    void screenshotOfElements()
    {
        tStyleSettings s;
        TIniFiles ini(testsupport::sourcePath(QStringLiteral("demo/default_configuration/style.ini")), false);
        s.load(&ini);
        QImage sheet(320, 240, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter p(&sheet);
        const int elements[] = {eStyleTitle, eStyleMiniTitle, eStyleMiniTitle2, eStyleTopBorder,
                                eStyleBottomBorder, eStyleSimmetricBorder, eStyleButtonFrame, eStyleTextFrame};
        int y = 0;
        for (int element : elements) {
            // Each element gets an image of its own, so lines that start outside the rectangle, as
            // with the right mini border, are cut off at its edge and do not reach a neighbour.
            QImage part(150, 26, QImage::Format_RGB32);
            part.fill(Qt::white);
            QPainter pp(&part);
            const QRect r = part.rect();
            s.paint(&pp, &r, element);
            pp.end();
            p.drawImage(5, y + 2, part);
            // Each slot is 29 rows for a part of 26, starting 2 rows down. The checks below find
            // element i again at i * 29 + 2, so the two have to change together.
            y += 29;
        }
        const int columns[] = {eStyleLeftBorder, eStyleRightBorder, eStyleMiniLeftBorder, eStyleMiniRightBorder};
        int x = 165;
        for (int element : columns) {
            QImage part(34, 230, QImage::Format_RGB32);
            part.fill(Qt::white);
            QPainter pp(&part);
            const QRect r = part.rect();
            s.paint(&pp, &r, element);
            pp.end();
            p.drawImage(x, 5, part);
            // A step of 38 leaves 4 white columns between parts 34 wide. The last part begins at
            // 279 and ends at 312, within the sheet's 320.
            x += 38;
        }
        p.end();
        const QString path = testsupport::screenshotPath(QStringLiteral("widgets_style_elements"));
        QVERIFY(sheet.save(path));

        // What the file shows: every element drew something in its place and
        // nothing outside it, and the button frame has its edge and face.
        const QImage saved(path);
        QCOMPARE(saved.size(), QSize(320, 240));
        for (int i = 0; i < int(std::size(elements)); ++i) {
            const QRect part(5, i * 29 + 2, 150, 26);
            QVERIFY2(pixelcheck::inkPixels(saved, part, Qt::white) > 100, qPrintable(QString::number(elements[i])));
            // Part i ends at row i * 29 + 27 and the next begins at i * 29 + 31, so these three
            // rows are the white gap between them. For the first part they are rows 28 to 30.
            QCOMPARE(pixelcheck::inkPixels(saved, QRect(0, i * 29 + 28, 160, 3), Qt::white), 0);
        }
        for (int i = 0; i < int(std::size(columns)); ++i)
            QVERIFY2(pixelcheck::inkPixels(saved, QRect(165 + i * 38, 5, 34, 230), Qt::white) > 100,
                     qPrintable(QString::number(columns[i])));
        // The wide parts end at column 154 and the tall ones begin at 165, so the ten columns
        // between them must be white over the full height.
        QCOMPARE(pixelcheck::inkPixels(saved, QRect(155, 0, 10, 240), Qt::white), 0);
        // The button frame is entry 6 of the list, so its part begins at row 176. The edge point
        // is its top left corner, and the face point lies 10 pixels further in each way, at (15,
        // 186), past the frame's lines.
        const QPoint frameEdge(5, 6 * 29 + 2);
        const QPoint frameFace(15, 6 * 29 + 12);
        QVERIFY2(saved.pixel(frameEdge) == s.colorBackground.darker(300).rgb(),
                 qPrintable(pixelcheck::describe(saved, frameEdge, s.colorBackground.darker(300))));
        QVERIFY2(saved.pixel(frameFace) == s.colorBackground.rgb(),
                 qPrintable(pixelcheck::describe(saved, frameFace, s.colorBackground)));
    }
};

QTEST_MAIN(TestStyle)
#include "tst_style.moc"
