// The module data of the demo installation: the packer's step writes what
// the module thread reads, and system 101 loads into the emulator running
// the demo scenario, as `make run` will do it.

#include "demo/packer/packer.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "link/seriale1.h"
#include "core/globals.h"
#include "sim/modulesim.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/testsupport.h"

#include <QtTest>

class TestKvomDemoData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TKvomTiming::setScale(0.05); }
    void cleanup() { strSubDirFiles.clear(); }
    void imageSourceFormat_data();
    void imageSourceFormat();
    void demoSystemLoadsIntoTheEmulator();
};

void TestKvomDemoData::imageSourceFormat_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("bytes");  // empty: refused

    QTest::newRow("text, bytes and fill") << QByteArray("\"AB\" 00 # note\nfill 3 FF\n  7e\n")
                                          << QByteArray::fromHex("414200FFFFFF7E");
    QTest::newRow("quote in a comment") << QByteArray("01 # \"not text\n") << QByteArray::fromHex("01");
    QTest::newRow("not a byte") << QByteArray("0G\n") << QByteArray();
    QTest::newRow("unterminated text") << QByteArray("\"AB\n") << QByteArray();
    QTest::newRow("fill without byte") << QByteArray("fill 3\n") << QByteArray();
    QTest::newRow("nothing") << QByteArray("# only a comment\n") << QByteArray();
}

void TestKvomDemoData::imageSourceFormat()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("0001.image"));
    const QString out = dir.filePath(QStringLiteral("image.bin"));
    QVERIFY(testsupport::writeFile(in, source));
    const int rc = packer::runCommand(QStringLiteral("sysimage"), {in, out});
    if (bytes.isEmpty()) {
        QCOMPARE(rc, 1);
        QVERIFY(!QFileInfo::exists(out));
    } else {
        QCOMPARE(rc, 0);
        QCOMPARE(testsupport::readFile(out), bytes);
    }
}

void TestKvomDemoData::demoSystemLoadsIntoTheEmulator()
{
    QTemporaryDir install;
    QCOMPARE(packer::runCommand(QStringLiteral("kvom"), {testsupport::sourcePath(QStringLiteral("demo")), install.path()}),
             0);
    strSubDirFiles = install.path() + QLatin1Char('/');
    // Should the module not answer its start requests, the reset meets stand-ins.
    linktest::BoardStubs stubs(install.path());
    for (const char* name : {"kvom/kvom/dgn03/0101____.sys", "kvom/kvom/dgn03/0101____.zip", "kvom/kvom/dgn03/0101.ini",
                             "kvom/kvom/dgn05/0205____.sys", "kvom/kvom/dgn05/0205.ini"})
        QVERIFY2(QFileInfo::exists(strSubDirFiles + QLatin1String(name)), name);

    TModuleSimulator sim;
    QString error;
    QVERIFY2(sim.loadScenario(testsupport::sourcePath(QStringLiteral("demo/kvom/module.ini")), &error),
             qPrintable(error));
    const QString port = install.filePath(QStringLiteral("ttyKVOM"));
    QVERIFY2(sim.start(port, &error), qPrintable(error));

    // System 101 of the demo vehicle database: variant A, its multiplexer setting.
    kvomThread t(port);
    QCOMPARE(t.caricaSistema(101, 'A', QStringLiteral("000F00100000"), kvomThread::Settings::fromGlobals()), 0);
    QVERIFY(t.hasKeyTable());
    QCOMPARE(t.getSeriale()->OpenRS232(38400, 'N', 8, 1, port), 0);
    QCOMPARE(t.InitKVOM(), 0);
    QVERIFY(t.blSystemLoaded.load());
    // The about box shows the demo module's serial number as the module
    // sends it: nine digits, the fifth a 5.
    const QByteArray serial = t.getSerialText();
    QCOMPARE(serial, sim.scenario().serial);
    QCOMPARE(kvomThread::serialNumberForDisplay(serial), QString::fromLatin1(serial));

    const QString source = install.filePath(QStringLiteral("0101.bin"));
    QCOMPARE(packer::runCommand(QStringLiteral("sysimage"),
                                {testsupport::sourcePath(QStringLiteral("demo/kvom/0101.image")), source}),
             0);
    const QByteArray image = testsupport::readFile(source);
    QCOMPARE(sim.uploadedImage().left(image.size()), image);

    // The masks of variant A keep parameters 1 to 6 of the module's seven.
    TparametriA pars[TKvomCapacity::PARAMETERS];
    int n = 0;
    QCOMPARE(t.elencoParametri(pars, n), 1);
    QCOMPARE(n, 6);
    QCOMPARE(pars[5].code, 6);

    // The module asks for key 1A during the link start.
    t.start();
    t.startStopThread(TKvomTypes::RUN_COMMUNICATE);
    QTRY_COMPARE_WITH_TIMEOUT(sim.keyRowsReceived(), QList<QByteArray>{QByteArray::fromHex("0A0B0C0D")}, 5000);
    QVERIFY(t.stopWorker(2000));
    sim.stop();
}

QTEST_GUILESS_MAIN(TestKvomDemoData)
#include "tst_kvomdemodata.moc"
