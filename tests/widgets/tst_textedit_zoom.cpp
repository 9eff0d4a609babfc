// HTML viewer: text size by points and scrolling by pixels.

#include "widgets/ttextedit.h"

#include <QScrollBar>
#include <QtTest>

class TestTextEditZoom : public QObject
{
    Q_OBJECT
private slots:
    void zoomsToAPointSize()
    {
        TTextEdit view;
        view.setPlainText(QStringLiteral("testo"));
        view.zoomTo(20);
        // The size is read from the widget's font, so zoomTo has to change that font and not just
        // the drawing.
        QCOMPARE(view.font().pointSize(), 20);
        view.zoomTo(0);   // no size: unchanged
        QCOMPARE(view.font().pointSize(), 20);
    }

    void scrollsByPixelsWithinTheRange()
    {
        TTextEdit view;
        view.resize(200, 100);
        QStringList lines;
        for (int i = 0; i < 200; ++i)
            lines << QStringLiteral("riga %1").arg(i);
        view.setPlainText(lines.join(QLatin1Char('\n')));
        view.show();
        // The scroll range depends on the laid-out viewport, so the window must be up before the
        // bar is read.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QScrollBar* bar = view.verticalScrollBar();
        // Guards the next step: with a range under 30 the first scroll would stop short.
        QVERIFY(bar->maximum() > 40);
        view.scrollBy(0, 30);
        QCOMPARE(bar->value(), 30);
        // 30 - 100 would be -70; the bar stops at 0.
        view.scrollBy(0, -100);
        QCOMPARE(bar->value(), 0);
        view.scrollBy(0, 1000000);
        QCOMPARE(bar->value(), bar->maximum());
    }
};

QTEST_MAIN(TestTextEditZoom)
#include "tst_textedit_zoom.moc"
