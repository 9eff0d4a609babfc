/*
 * Checks the pinctl command line against a plain file that takes the place of the GPIO device.
 * runPinctl builds an argv, calls pinctlRun and hands back the exit status with the text it
 * streamed, and the tests compare both with the bytes left in the file. An accepted option leaves
 * one eight-byte record and no text; a refused one leaves the file empty, still with status 0.
 * Usage, open and write failures give status 1. The last test starts the built program to see the
 * same texts on standard output.
 */
#include "gpiotool/pinctl.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sstream>
#include <vector>

namespace {

// Compared whole with the program's output, so the blank lines, which begin after the -charge
// line, count as well.
const char usageText[] =
    "gpio handler Veltrano Spa\n"
    "gpio -shutdown: spegne strumento\n"
    "gpio -backlight [on,off]: accende/spegne backlight lcd\n"
    "gpio -charge [on,off]: fa partire la carica della batteria\n\n"
    "gpio -resetkvom [on,off]: controlla il pin di reset kvom\n\n"
    "gpio -resetlcd [on,off]: controlla il pin di reset lcd\n\n";

struct TRun
{
    int status;
    QByteArray output;
};

TRun runPinctl(const QStringList& args, const QString& device)
{
    // The first entry is the program name, as in main; the options under test start at index 1.
    std::vector<QByteArray> storage{QByteArray("pinctl")};
    for (const QString& a : args)
        storage.push_back(a.toLocal8Bit());
    // The pointers look into storage, which has to outlive the pinctlRun call.
    std::vector<const char*> argv;
    for (const QByteArray& s : storage)
        argv.push_back(s.constData());
    // Ends the array with a null pointer as main's argv does. The count passed on leaves it out:
    // for -charge on it is 3, with four pointers in argv.
    argv.push_back(nullptr);
    std::ostringstream out;
    const int status = pinctlRun(int(storage.size()), argv.data(), device.toStdString(), out);
    return {status, QByteArray::fromStdString(out.str())};
}

} // namespace

class TestPinctl : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // An empty plain file standing in for the GPIO device.
    QString freshDevice(const char* name)
    {
        // Tests reuse one name, so the old file goes first and bytes of an earlier row cannot pass
        // for a new record. A failed write gives a null string, which callers check with
        // isEmpty(), because QVERIFY cannot be used in a function that returns a value.
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        QFile::remove(path);
        if (!testsupport::writeFile(path, QByteArray()))
            return QString();
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void writesOneRecord_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("record");
        // In these records on repeats the first four bytes in the last four, and off leaves the
        // last four zero.
        QTest::newRow("-resetkvom on") << QStringList{"-resetkvom", "on"} << QByteArray::fromHex("0800000008000000");
        QTest::newRow("-resetkvom off") << QStringList{"-resetkvom", "off"} << QByteArray::fromHex("0800000000000000");
        QTest::newRow("-backlight on") << QStringList{"-backlight", "on"} << QByteArray::fromHex("0400000004000000");
        QTest::newRow("-backlight off") << QStringList{"-backlight", "off"} << QByteArray::fromHex("0400000000000000");
        QTest::newRow("-charge on") << QStringList{"-charge", "on"} << QByteArray::fromHex("0100000001000000");
        QTest::newRow("-charge off") << QStringList{"-charge", "off"} << QByteArray::fromHex("0100000000000000");
        QTest::newRow("-resetlcd on") << QStringList{"-resetlcd", "on"} << QByteArray::fromHex("1000000010000000");
        QTest::newRow("-resetlcd off") << QStringList{"-resetlcd", "off"} << QByteArray::fromHex("1000000000000000");
        QTest::newRow("-shutdown") << QStringList{"-shutdown"} << QByteArray::fromHex("0200000002000000");
        // -shutdown takes no state: a following off gives the same record as -shutdown alone.
        QTest::newRow("-shutdown off still on") << QStringList{"-shutdown", "off"} << QByteArray::fromHex("0200000002000000");
        QTest::newRow("extra arguments ignored") << QStringList{"-charge", "on", "off", "x"} << QByteArray::fromHex("0100000001000000");
    }
    void writesOneRecord()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, record);
        const QString device = freshDevice("gpio");
        QVERIFY(!device.isEmpty());
        const TRun r = runPinctl(args, device);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.output, QByteArray());
        // The whole file is compared, so a second record or a stray byte fails too.
        QCOMPARE(testsupport::readFile(device), record);
    }

    void refusesWithoutWriting_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("message");
        // State words are case-sensitive: ON is refused although on is accepted.
        QTest::newRow("-backlight ON") << QStringList{"-backlight", "ON"} << QByteArray("-backlinght: need on or off\n");
        QTest::newRow("-charge alone") << QStringList{"-charge"} << QByteArray("-charge: need on or off\n");
        QTest::newRow("-resetkvom 1") << QStringList{"-resetkvom", "1"} << QByteArray("-resetkvom: need on or off\n");
        QTest::newRow("-resetlcd empty") << QStringList{"-resetlcd", ""} << QByteArray("-resetlcd: need on or off\n");
        // An unknown option, unlike a bad state, is passed over without a message; option names
        // are case-sensitive too.
        QTest::newRow("-RESETLCD unknown") << QStringList{"-RESETLCD", "on"} << QByteArray();
        QTest::newRow("on as option") << QStringList{"on"} << QByteArray();
        QTest::newRow("empty option") << QStringList{""} << QByteArray();
    }
    void refusesWithoutWriting()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, message);
        const QString device = freshDevice("gpio");
        QVERIFY(!device.isEmpty());
        const TRun r = runPinctl(args, device);
        // Refusal is not an error status: a caller can tell it from success by the message at
        // most, and for an unknown option not even by that.
        QCOMPARE(r.status, 0);
        QCOMPARE(r.output, message);
        QCOMPARE(testsupport::readFile(device), QByteArray());
    }

    void usageWithoutArguments()
    {
        // The device is not even opened: a missing one gives the usage, not the open error.
        const QString missing = m_dir.filePath("no-such-gpio");
        const TRun r = runPinctl({}, missing);
        QCOMPARE(r.status, 1);
        QCOMPARE(r.output, QByteArray(usageText));
        QVERIFY(!QFile::exists(missing));
    }

    void deviceThatCannotBeOpened_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("-resetkvom on") << QStringList{"-resetkvom", "on"};
        QTest::newRow("-shutdown") << QStringList{"-shutdown"};
        // The unknown option and the bad state fail with the open error here, not with their usual
        // result: the device is opened before the option is judged.
        QTest::newRow("unknown") << QStringList{"-what"};
        QTest::newRow("bad state") << QStringList{"-charge", "maybe"};
    }
    void deviceThatCannotBeOpened()
    {
        QFETCH(QStringList, args);
        const QString missing = m_dir.filePath("no-such-gpio");
        const TRun r = runPinctl(args, missing);
        QCOMPARE(r.status, 1);
        QCOMPARE(r.output, ("Error opening " + missing + "\n").toLocal8Bit());
        QVERIFY(!QFile::exists(missing)); // never created
    }

    void failedWriteIsReported()
    {
        // On Linux this device opens normally but fails writes for lack of space, which separates
        // a write error from an open error.
        if (!QFile::exists("/dev/full"))
            QSKIP("no /dev/full on this machine");
        const TRun r = runPinctl({"-resetkvom", "on"}, "/dev/full");
        QCOMPARE(r.status, 1);
        QCOMPARE(r.output, QByteArray("Error writing /dev/full\n"));

        // Nothing is written for a refused state, so nothing can fail.
        const TRun refused = runPinctl({"-resetkvom", "maybe"}, "/dev/full");
        QCOMPARE(refused.status, 0);
        QCOMPARE(refused.output, QByteArray("-resetkvom: need on or off\n"));
    }

    void shippedProgramUsesStandardOutput()
    {
        const QString program = testsupport::buildPath("gpiotool/pinctl");
        if (!QFile::exists(program))
            QSKIP("pinctl program not built");
        QProcess p;
        // Without arguments the device is not opened, so this half can run on a real board as
        // well.
        p.start(program, {});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(p.readAllStandardOutput(), QByteArray(usageText));
        QCOMPARE(p.readAllStandardError(), QByteArray());

        if (QFile::exists("/dev/gpio"))
            return; // a real board: leave its lines alone
        // No device is named here, so the message also shows the program's own default path.
        p.start(program, {"-resetkvom", "on"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(p.readAllStandardOutput(), QByteArray("Error opening /dev/gpio\n"));
    }
};

// No widgets are used, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestPinctl)
#include "tst_pinctl.moc"
