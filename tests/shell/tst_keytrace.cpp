// The key trace for trying the tester by hand: off unless the environment
// asks for it; on, a line a key as received (its type, key, repeat mark,
// timestamp and widget), "taken" after a key the held-key rule kept from
// the window, and the form in front when it changes.

#include "shell/keytrace.h"
#include "tests/support/testsupport.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include <cstdio>
#include <memory>

class TestKeyTrace : public QObject
{
    Q_OBJECT

private:
    static QString written(std::FILE* file) { return testsupport::readStream(file); }

    static void send(QWidget* to, QEvent::Type type, bool repeat, quint64 stamp)
    {
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, QString(), repeat);
        key.setTimestamp(stamp);
        QCoreApplication::sendEvent(to, &key);
    }

private slots:
    void offUnlessAsked()
    {
        qunsetenv("TESTERUI_KEY_TRACE");
        QVERIFY(!keytrace::installFromEnvironment(nullptr));
        qputenv("TESTERUI_KEY_TRACE", "0");
        QVERIFY(!keytrace::installFromEnvironment(nullptr));
    }

    void keysAndFront()
    {
        QWidget screen;
        screen.setObjectName(QStringLiteral("screen"));
        auto* layout = new QVBoxLayout(&screen);
        auto* caption = new QLabel(QStringLiteral("Selezione <b>veicolo</b>"));
        layout->addWidget(caption);
        screen.resize(320, 240);
        screen.show();
        screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));

        std::FILE* out = std::tmpfile();
        QVERIFY(out);
        qputenv("TESTERUI_KEY_TRACE", "1");
        std::unique_ptr<QObject> trace(keytrace::installFromEnvironment(&screen, out));
        qunsetenv("TESTERUI_KEY_TRACE");
        QVERIFY(trace);

        // The screen in front, by its path and its texts without tags.
        QTRY_VERIFY_WITH_TIMEOUT(written(out).contains(QStringLiteral(" front screen | Selezione veicolo\n")), 10000);

        // A press lets through, then a repeat of Return: the held-key rule
        // never lets a repeat of a key that acts reach the window.
        send(&screen, QEvent::KeyPress, false, 5000);
        send(&screen, QEvent::KeyPress, true, 5040);
        send(&screen, QEvent::KeyRelease, false, 5080);
        QTRY_VERIFY_WITH_TIMEOUT(written(out).count(QStringLiteral("taken\n")) == 1, 10000);
        const QStringList lines = written(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList keys;
        for (const QString& line : lines) {
            const QString what = line.section(QLatin1Char(' '), 2);
            if (what.startsWith(QLatin1String("key ")) || what == QLatin1String("taken"))
                keys << what;
        }
        QCOMPARE(keys, QStringList({QStringLiteral("key press Return repeat=0 stamp=5000 to screen"),
                                    QStringLiteral("key press Return repeat=1 stamp=5040 to screen"),
                                    QStringLiteral("taken"),
                                    QStringLiteral("key release Return repeat=0 stamp=5080 to screen")}));
        trace.reset();
        std::fclose(out);
    }
};

QTEST_MAIN(TestKeyTrace)
#include "tst_keytrace.moc"
