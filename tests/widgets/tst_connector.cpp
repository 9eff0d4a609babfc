// Connector indicator and line edit: dot places on the 20 x 10 grid, the
// fifty-dot limit, the click; the field's release, focus frame and highlight.

#include "tests/support/dialogfixture.h"
#include "widgets/tconnector.h"
#include "widgets/tlineedit.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {
// Unlike the grey dashboard and the blue dot, so the search below finds only dots drawn in this
// colour.
const QColor kDot(255, 0, 0);

// Returns the first column in row y whose pixel is exactly kDot, or -1 if there is none.
int leftmostDotColumn(const QImage& image, int y)
{
    for (int x = 0; x < image.width(); ++x)
        if (QColor(image.pixel(x, y)) == kDot)
            return x;
    return -1;
}
} // namespace

class TestConnector : public dialogtest::DialogTest
{
    Q_OBJECT
private slots:
    // On 320 x 100 pixels each cell of the grid is 320 / 20 = 16 wide and 100 / 10 = 10 high.
    // Column 19 is the last one and starts at 304; y = 5 runs through the middle of row 0.
    void dotAtColumn19OfA320PixelRow()
    {
        TConnectorIndicator indicator(nullptr, "lblConnettore");
        indicator.resize(320, 100);
        QPixmap dashboard(320, 100);
        dashboard.fill(QColor(200, 200, 200));
        indicator.setPixmap(dashboard);
        indicator.changeScales(10);
        indicator.addPoint(19, 0, kDot);
        indicator.addPoint(3, 5, QColor(0, 0, 255));
        const QImage image = indicator.grab().toImage();
        QCOMPARE(leftmostDotColumn(image, 5), 19 * 16);   // 304
        // Row 5 of 10 on 100 pixels starts at y = 50.
        QCOMPARE(QColor(image.pixel(3 * 16 + 5, 55)), QColor(0, 0, 255));
        // y = 45 lies in row 4, just above the blue dot, where the dashboard must still show.
        QCOMPARE(QColor(image.pixel(3 * 16 + 5, 45)), QColor(200, 200, 200));
        QVERIFY(dialogtest::saveScreen(&indicator, QStringLiteral("connector_dots")));
    }

    // A picture given by file is held at the label's size only, with the
    // pixels a label scaling the whole picture shows; it follows the
    // label's size until the label is given something else.
    void pictureFileIsKeptAtTheLabelsSize()
    {
        QTemporaryDir dir;
        QImage stripes(400, 200, QImage::Format_RGB32);
        // Cells of 7 x 5 pixels alternate in colour. Detail this fine comes out differently under
        // another way of scaling, so the exact comparisons below can tell.
        for (int y = 0; y < stripes.height(); ++y)
            for (int x = 0; x < stripes.width(); ++x)
                stripes.setPixel(x, y, (x / 7 + y / 5) % 2 ? qRgb(200, 30, 30) : qRgb(20, 20, 180));
        const QString file = dir.filePath(QStringLiteral("dashboard.png"));
        QVERIFY(stripes.save(file));
        // Scales afresh from the file each time. A picture enlarged from the 160 x 80 copy would
        // not match it at 200 x 120.
        auto wholeScaled = [&file](QSize size) {
            return QPixmap(file).toImage().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        };

        TConnectorIndicator indicator;
        indicator.setScaledContents(true);
        indicator.resize(160, 80);
        // A visible widget gets its resize event at once, while a hidden one gets it only when
        // shown. The checks right after resize() rely on this.
        indicator.show();
        QVERIFY(indicator.setPictureFile(file));
        QCOMPARE(indicator.pixmap().size(), QSize(160, 80));
        // Layouts give it the room they gave the whole picture.
        QLabel whole;
        whole.setScaledContents(true);
        whole.setPixmap(QPixmap(file));
        QCOMPARE(indicator.sizeHint(), whole.sizeHint());
        QCOMPARE(indicator.minimumSizeHint(), whole.minimumSizeHint());
        QCOMPARE(indicator.pixmap().toImage(), wholeScaled(QSize(160, 80)));
        // QImage comparison also looks at the format, and a grab may come in another one, so both
        // sides are converted first.
        QCOMPARE(indicator.grab().toImage().convertToFormat(QImage::Format_RGB32),
                 wholeScaled(QSize(160, 80)).convertToFormat(QImage::Format_RGB32));

        indicator.resize(200, 120);
        QCOMPARE(indicator.pixmap().toImage(), wholeScaled(QSize(200, 120)));

        // Clearing forgets the file as well, so the resize that follows must not bring the picture
        // back.
        indicator.clear();
        indicator.resize(100, 50);
        QVERIFY(indicator.pixmap().isNull());
        QVERIFY(indicator.pictureFile().isEmpty());

        QVERIFY(indicator.setPictureFile(file));
        // A failed load returns false and also drops the picture that was there.
        QVERIFY(!indicator.setPictureFile(dir.filePath(QStringLiteral("missing.png"))));
        QVERIFY(indicator.pixmap().isNull());
    }

    void fiftyDotsAtMost()
    {
        TConnectorIndicator indicator;
        // Fills rows 0 and 1 and half of row 2; the last dot, i = 49, is at (9, 2). The extra dot
        // goes to the free cell (0, 9), so it is the limit that refuses it and not a cell already
        // taken.
        for (int i = 0; i < 50; ++i)
            indicator.addPoint(i % 20, i / 20, kDot);
        QCOMPARE(indicator.dotCount(), 50);
        indicator.addPoint(0, 9, QColor(0, 255, 0));
        QCOMPARE(indicator.dotCount(), 50);
    }

    void releaseClicks()
    {
        TConnectorIndicator indicator;
        indicator.resize(40, 40);
        QSignalSpy clicked(&indicator, &TConnectorIndicator::clicked);
        // The release alone makes the click; no press comes before it.
        QTest::mouseRelease(&indicator, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(clicked.count(), 1);
    }

    void lineEditReleaseInsideOnly()
    {
        TLineEdit edit(nullptr, "edtValore");
        edit.resize(100, 20);
        QSignalSpy pressed(&edit, &TLineEdit::mousePressed);
        // The field covers 0 to 99 and 0 to 19, but its width and height count as inside. x = 101
        // is the first column that does not.
        QTest::mouseRelease(&edit, Qt::LeftButton, {}, QPoint(100, 20));   // the bounds count
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(pressed.at(0).at(0).toString(), QStringLiteral("edtValore"));
        QTest::mouseRelease(&edit, Qt::LeftButton, {}, QPoint(101, 5));
        QCOMPARE(pressed.count(), 1);
        edit.click();
        QCOMPARE(pressed.count(), 2);
    }

    void lineEditFocusFrameAndHighlight()
    {
        QWidget form;
        auto* plain = new TLineEdit(&form, "edtUno");
        auto* marked = new TLineEdit(&form, "edtDue");
        marked->move(0, 30);
        marked->highlightOnFocus(true);
        marked->setText(QStringLiteral("1234"));
        form.show();
        QApplication::setActiveWindow(&form);
        // Keyboard focus reaches a field only in the active window, so the focus checks have to
        // wait for it.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        marked->setFocus();
        QTRY_VERIFY(marked->hasFocus());
        QSignalSpy focused(plain, &TLineEdit::focused);
        // Taken while the other field has the focus, as the colour to compare with once this one
        // has it.
        const QColor normal = plain->palette().color(QPalette::Base);

        plain->setFocus();
        QTRY_COMPARE(focused.count(), 1);
        QCOMPARE(focused.at(0).at(0).toString(), QStringLiteral("edtUno"));
        // The frame is 2 wide with the focus and 1 without. This field never asked for the
        // highlight, so its background must not change.
        QCOMPARE(plain->lineWidth(), 2);
        QCOMPARE(plain->palette().color(QPalette::Base), normal);

        marked->setFocus();
        QTRY_COMPARE(marked->lineWidth(), 2);
        QCOMPARE(plain->lineWidth(), 1);
        QCOMPARE(marked->palette().color(QPalette::Base), QColor(0, 255, 0));
        QVERIFY(dialogtest::saveScreen(&form, QStringLiteral("lineedit_focus")));
        plain->setFocus();
        QTRY_COMPARE(marked->lineWidth(), 1);
        // Losing the focus has to undo both marks, the wide frame and the green background.
        QCOMPARE(marked->palette().color(QPalette::Base), marked->normalColor());
    }
};

QTEST_MAIN(TestConnector)
#include "tst_connector.moc"
