// The buzzer: one sound is one 8-byte record of two 32-bit integers; a
// device that is not there gives no sound, no file and no error.

#include "core/buzzer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdint>
#include <cstring>

class TestBuzzer : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { setBuzzerDevice(QStringLiteral("/dev/buzzer")); }

    void recordPerSound()
    {
        QTemporaryDir dir;
        const QString device = dir.filePath("buzzer");
        QFile f(device);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        setBuzzerDevice(device);
        QVERIFY(buzzerBeep(100, 10));
        QVERIFY(buzzerBeep(200, 30));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QCOMPARE(bytes.size(), 16);
        std::int32_t values[4];
        std::memcpy(values, bytes.constData(), sizeof values);
        QCOMPARE(values[0], 100);
        QCOMPARE(values[1], 10);
        QCOMPARE(values[2], 200);
        QCOMPARE(values[3], 30);
    }

    void missingDeviceIsSilent()
    {
        QTemporaryDir dir;
        const QString device = dir.filePath("none/buzzer");
        setBuzzerDevice(device);
        QVERIFY(!buzzerBeep());
        QVERIFY(!QFile::exists(device));
    }
};

QTEST_GUILESS_MAIN(TestBuzzer)
#include "tst_buzzer.moc"
