// System upload: image choice, write frames, repeats and failures, and the
// speed switch around it, against the module emulator.

#include "core/util.h"
#include "link/kvomcodes.h"
#include "link/kvomimageupload.h"
#include "link/kvomtestrig.h"
#include "tests/link/kvomdatafixture.h"
#include "tests/link/linktestutil.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstring>

#include <thread>

using linktest::hex;
using linktest::ModuleData;

namespace {

constexpr int SYSTEM = 123;  // folder dgn03

QList<unsigned int> addresses(const QList<QByteArray>& writes)
{
    QList<unsigned int> out;
    for (const QByteArray& f : writes)
        out.append(TKvomFrame::be32(reinterpret_cast<const unsigned char*>(f.constData()) + 9));
    return out;
}

QList<unsigned int> blocks(const QList<int>& numbers)
{
    QList<unsigned int> out;
    for (int n : numbers)
        out.append(0xC80000u + 512u * static_cast<unsigned int>(n));
    return out;
}

} // namespace

class TestKvomUpload : public QObject, protected linktest::ModuleBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void imageGoesOutInBlocksAtIncreasingAddresses();
    void scrambledImageIsPreferredAndRemovedAfter();
    void zeroStatusRepeatsThePreviousBlock_data();
    void zeroStatusRepeatsThePreviousBlock();
    void progressCountsTheBlocksOfTheImage();
    void badImagesFailWithoutTraffic_data();
    void badImagesFailWithoutTraffic();
    void blockThatCannotBeReadFailsTheUpload();
    void repliesEndTheUpload_data();
    void repliesEndTheUpload();
    void speedIsSwitchedAroundTheUpload();
    void failuresOfTheLoadGiveTheirCodes();
    void aPauseDuringTheUpload();
    void scenarioDescribesUploadKeysAndChangingValues();
};

void TestKvomUpload::initTestCase()
{
    // 2000 ms waits become 200 ms, the 7 ms pause 1 ms; an answer the
    // emulator's thread gives late on a busy machine is still taken.
    TKvomTiming::setScale(0.1);
    TKvomTiming::setReplyFloor(1000);
}

void TestKvomUpload::init()
{
    QString error;
    QVERIFY2(openModule(error), qPrintable(error));
    KvomTestRig(*t).iSystem() = SYSTEM;
}

void TestKvomUpload::cleanupTestCase()
{
    TKvomTiming::setReplyFloor(0);
    TKvomTiming::setScale(1.0);
}

void TestKvomUpload::cleanup()
{
    closeModule();
    TKvomTiming::setScale(0.1);
}

void TestKvomUpload::imageGoesOutInBlocksAtIncreasingAddresses()
{
    const QByteArray image = ModuleData::image(1025);
    QVERIFY(data->writePlain(SYSTEM, "____.exe", image));
    QVERIFY(data->file(SYSTEM, "____.exe").endsWith(QLatin1String("/kvom/kvom/dgn03/0123____.exe")));

    QCOMPARE(t->sendSystem(t->bluetoothHandshake()), TKvomResult::DONE);

    const QList<QByteArray> writes = link->framesOf(0xAA, 0x57, 0x01);
    QCOMPARE(writes.size(), 3);
    const char* heads[] = {"5B2001 00020F AA5701 00C80000", "5B2001 00020F AA5701 00C80200",
                           "5B2001 00020F AA5701 00C80400"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(writes.at(i).size(), 0x020F);
        QCOMPARE(writes.at(i).left(13).toHex(' '), hex(heads[i]).toHex(' '));
        QCOMPARE(writes.at(i).mid(13, 512), image.mid(512 * i, 512).leftJustified(512, '\xFF'));
    }
    QCOMPARE(link->sim.badFrames(), 0);
    const QByteArray stored = link->sim.uploadedImage();
    QCOMPARE(stored.left(1025), image);
    QCOMPARE(stored.mid(1025), QByteArray(1536 - 1025, '\xFF'));
    QCOMPARE(t->iUploadBlocks.load(), 3);
    QCOMPARE(t->iUploadBlock.load(), 3);
}

void TestKvomUpload::scrambledImageIsPreferredAndRemovedAfter()
{
    const QByteArray scrambled = ModuleData::image(2000, 1);
    QVERIFY(data->writeScrambled(SYSTEM, "____.sys", scrambled));
    QVERIFY(data->writePlain(SYSTEM, "____.exe", ModuleData::image(700, 2)));

    QCOMPARE(t->sendSystem(512), TKvomResult::DONE);
    QCOMPARE(link->sim.uploadedImage().left(2000), scrambled);
    QCOMPARE(link->framesOf(0xAA, 0x57, 0x01).size(), 4);
    // The unscrambled copy does not outlive the upload.
    QVERIFY(QDir(getTemporanyPath()).entryList({QStringLiteral("sys*.exe")}, QDir::Files).isEmpty());
    // The relay may unpack at the same time: each use gets a name of its own.
    TKvomUpload::TemporaryImage a{TKvomUpload::uniqueImagePath()};
    TKvomUpload::TemporaryImage b{TKvomUpload::uniqueImagePath()};
    QVERIFY(!a.path.isEmpty());
    QVERIFY(a.path != b.path);
}

void TestKvomUpload::zeroStatusRepeatsThePreviousBlock_data()
{
    QTest::addColumn<QList<int>>("zeroAt");     // write frames answered with status 0
    QTest::addColumn<QList<int>>("sent");       // blocks in the order they went out
    QTest::addColumn<int>("passes");

    QTest::newRow("status 0 to the third write") << QList<int>{2} << QList<int>{0, 1, 2, 1, 3} << 5;
    QTest::newRow("status 0 to the second write") << QList<int>{1} << QList<int>{0, 1, 0, 2, 3} << 5;
    QTest::newRow("first reply is not examined") << QList<int>{0} << QList<int>{0, 1, 2, 3} << 4;
}

void TestKvomUpload::zeroStatusRepeatsThePreviousBlock()
{
    QFETCH(QList<int>, zeroAt);
    QFETCH(QList<int>, sent);
    QFETCH(int, passes);

    const QByteArray image = ModuleData::image(4 * 512);
    QVERIFY(data->writePlain(SYSTEM, "____.exe", image));
    TSimScenario s = link->sim.scenario();
    s.uploadZeroStatus = zeroAt;
    link->sim.setScenario(s);

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(t->sendSystem(512), TKvomResult::DONE);
    QCOMPARE(addresses(link->framesOf(0xAA, 0x57, 0x01)), blocks(sent));
    QCOMPARE(link->sim.uploadedImage(), image);
    // A repeat adds a pass, not a block: the count ends at the image's blocks.
    QCOMPARE(t->iUploadBlocks.load(), 4);
    QCOMPARE(t->iUploadBlock.load(), 4);
    if (passes > 4)  // the module is given its 2000 ms
        QVERIFY(timer.elapsed() >= TKvomTiming::scaled(2000));
}

void TestKvomUpload::progressCountsTheBlocksOfTheImage()
{
    // A port that answers status 0 to the second write of a 3-block image
    // and records every progress report.
    struct Recorder : TKvomUpload::TUploadPort
    {
        int writes = 0;
        unsigned char answer[12] = {};
        QList<QPair<int, int>> reports;
        bool transmit(const unsigned char*, unsigned int) override { ++writes; return true; }
        int receive(const unsigned char*& reply, int& length) override
        {
            std::memcpy(answer, TKvomUpload::WRITE_REPLY_HEAD, 9);
            answer[9] = writes == 2 ? 0 : 1;
            reply = answer;
            length = 12;
            return TKvomResult::DONE;
        }
        void wait(int) override {}
        void progress(int block, int blocks) override { reports.append({block, blocks}); }
    } port;

    QTemporaryDir dir;
    QFile image(dir.filePath("img.exe"));
    QVERIFY(image.open(QIODevice::WriteOnly));
    image.write(ModuleData::image(3 * 64));
    image.close();
    QVERIFY(image.open(QIODevice::ReadOnly));
    unsigned char tx[1024];
    QCOMPARE(TKvomUpload::sendImage(image, image.size(), 64, tx, port, "test"), TKvomResult::DONE);
    QCOMPARE(port.writes, 4);  // one pass more for the repeat
    for (const auto& r : port.reports) {
        QCOMPARE(r.second, 3);
        QVERIFY(r.first >= 1 && r.first <= 3);
    }
    QCOMPARE(port.reports.last(), qMakePair(3, 3));
}

void TestKvomUpload::badImagesFailWithoutTraffic_data()
{
    QTest::addColumn<QByteArray>("sys");   // scrambled image; "-" for none, "!" for damaged
    QTest::addColumn<QByteArray>("exe");   // plain image; "-" for none
    QTest::addColumn<unsigned int>("blockSize");

    QTest::newRow("no image") << QByteArray("-") << QByteArray("-") << 512u;
    QTest::newRow("empty plain image") << QByteArray("-") << QByteArray() << 512u;
    QTest::newRow("scrambled image of nothing") << QByteArray() << QByteArray("-") << 512u;
    QTest::newRow("damaged scrambled image beside a good plain one")
        << QByteArray("!") << ModuleData::image(600) << 512u;
    QTest::newRow("block size 0") << QByteArray("-") << ModuleData::image(600) << 0u;
    QTest::newRow("block past the frame limit") << QByteArray("-") << ModuleData::image(600) << 1010u;
}

void TestKvomUpload::badImagesFailWithoutTraffic()
{
    QFETCH(QByteArray, sys);
    QFETCH(QByteArray, exe);
    QFETCH(unsigned int, blockSize);

    if (sys == "!")
        QVERIFY(data->writePlain(SYSTEM, "____.sys", QByteArray("\x11\x22 not a scrambled file", 22)));
    else if (sys != "-")
        QVERIFY(data->writeScrambled(SYSTEM, "____.sys", sys));
    if (exe != "-")
        QVERIFY(data->writePlain(SYSTEM, "____.exe", exe));

    QCOMPARE(t->sendSystem(blockSize), TKvomResult::ERROR);
    QVERIFY(link->framesOf(0xAA, 0x57, 0x01).isEmpty());
    QVERIFY(QDir(getTemporanyPath()).entryList({QStringLiteral("sys*.exe")}, QDir::Files).isEmpty());
}

void TestKvomUpload::blockThatCannotBeReadFailsTheUpload()
{
    const QString path = data->file(SYSTEM, "____.exe");
    QVERIFY(data->writePlain(SYSTEM, "____.exe", ModuleData::image(3 * 512)));
    // Five writes go unanswered, one short of what ends an upload: the image
    // is cut short once the first write has arrived, while the upload waits
    // for its answer. At full time scale each silence lasts 2 s, ten seconds
    // in all for the cut to land in, however busy the machine is.
    TKvomTiming::setScale(1.0);
    link->setFault(&TSimFaults::silent, QStringLiteral("WRITE"), 5);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("block 0 of .* cannot be read")));
    std::atomic<int> result{0};
    std::thread upload([&] { result = t->sendSystem(512); });
    const bool firstWriteSeen = QTest::qWaitFor([&] { return !link->framesOf(0xAA, 0x57, 0x01).isEmpty(); }, 60000);
    const bool cut = QFile::resize(path, 100);
    upload.join();
    QVERIFY(firstWriteSeen);
    QVERIFY(cut);
    QCOMPARE(result.load(), TKvomResult::ERROR);
    // The upload stopped at block 0 sent again after a silence, not because
    // six receives failed, and nothing reached the module's memory.
    QVERIFY(link->framesOf(0xAA, 0x57, 0x01).size() < 6);
    QVERIFY(link->sim.uploadedImage().size() < 3 * 512);
}

void TestKvomUpload::repliesEndTheUpload_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("writes");  // write frames that went out
    constexpr int kDone = TKvomResult::DONE;
    constexpr int kError = TKvomResult::ERROR;

    // Six receives in a row fail: the same block is sent six times.
    QTest::newRow("silent from the second write") << "silent_from" << 1 << int(TKvomResult::TIMEOUT) << 1 + 6;
    QTest::newRow("five silent writes, then answers") << "silent_count" << 5 << kDone << 3 + 5;
    QTest::newRow("refused write") << "refuse_at" << 1 << kError << 2;
    QTest::newRow("corrupt reply counts as a failed receive") << "corrupt_count" << 2 << kDone << 3 + 2;
}

void TestKvomUpload::repliesEndTheUpload()
{
    QFETCH(QString, fault);
    QFETCH(int, at);
    QFETCH(int, result);
    QFETCH(int, writes);

    QVERIFY(data->writePlain(SYSTEM, "____.exe", ModuleData::image(3 * 512)));
    TSimScenario s = link->sim.scenario();
    if (fault == QLatin1String("silent_from"))
        s.uploadSilentFrom = at;
    else if (fault == QLatin1String("refuse_at"))
        s.uploadRefuseAt = at;
    link->sim.setScenario(s);
    if (fault == QLatin1String("silent_count"))
        link->setFault(&TSimFaults::silent, QStringLiteral("WRITE"), at);
    if (fault == QLatin1String("corrupt_count"))
        link->setFault(&TSimFaults::corrupt, QStringLiteral("WRITE"), at);

    QCOMPARE(t->sendSystem(512), result);
    QCOMPARE(link->framesOf(0xAA, 0x57, 0x01).size(), writes);
    if (result == TKvomResult::DONE)
        QCOMPARE(link->sim.uploadedImage(), ModuleData::image(3 * 512));
}

void TestKvomUpload::speedIsSwitchedAroundTheUpload()
{
    const QByteArray image = ModuleData::image(1300);
    QVERIFY(data->writeScrambled(SYSTEM, "____.sys", image));

    QCOMPARE(t->uploadSystem(), 0);

    const QStringList ids = link->requestIds();
    QCOMPARE(ids, (QStringList{"4200", "5701", "5701", "5701", "4200"}));
    const QList<QByteArray> speeds = link->framesOf(0xAA, 0x42, 0x00);
    QCOMPARE(speeds.at(0).mid(9, 4).toHex(), QByteArray("0001c200"));
    QCOMPARE(speeds.at(1).mid(9, 4).toHex(), QByteArray("00009600"));
    QCOMPARE(link->sim.currentSpeed(), 38400L);
    QCOMPARE(t->getSeriale()->speed(), 38400L);
    QCOMPARE(link->sim.uploadedImage().left(1300), image);
}

void TestKvomUpload::failuresOfTheLoadGiveTheirCodes()
{
    QVERIFY(data->writePlain(SYSTEM, "____.exe", ModuleData::image(100)));
    int cause = -1;
    link->setFault(&TSimFaults::refuse, QStringLiteral("SPEED"), 1);
    QCOMPARE(t->uploadSystem(&cause), -7);
    QCOMPARE(cause, int(TKvomCause::REFUSED));
    QVERIFY(link->framesOf(0xAA, 0x57, 0x01).isEmpty());

    link->sim.clearReceived();
    link->setFault(&TSimFaults::refuse, QStringLiteral("WRITE"), 1);
    QCOMPARE(t->uploadSystem(&cause), -14);
    QCOMPARE(cause, int(TKvomCause::NONE));
    QCOMPARE(link->framesOf(0xAA, 0x42, 0x00).size(), 1);  // not switched back

    // A module that does not answer the speed change is silent, not faulty.
    t->getSeriale()->changeBaudRate(38400);
    link->setFault(&TSimFaults::silent, QStringLiteral("SPEED"), 1);
    QCOMPARE(t->uploadSystem(&cause), -7);
    QCOMPARE(cause, int(TKvomCause::SILENT));

    // A plain image that is not there fails the same way, never as success.
    QVERIFY(QFile::remove(data->file(SYSTEM, "____.exe")));
    t->getSeriale()->changeBaudRate(38400);
    QCOMPARE(t->uploadSystem(&cause), -14);
    QCOMPARE(cause, int(TKvomCause::NONE));
}

// The module stops at the second block as a stopped process does, shorter
// than the upload waits for a block in all, and answers every write sent
// meanwhile afterwards: the upload goes on and the image arrives whole.
void TestKvomUpload::aPauseDuringTheUpload()
{
    QVERIFY(data->writePlain(SYSTEM, "____.exe", ModuleData::image(3 * 512)));
    TSimScenario s = link->sim.scenario();
    s.uploadPauseAt = 1;
    s.uploadPauseMs = 2500;
    link->sim.setScenario(s);
    int cause = -1;
    QCOMPARE(t->uploadSystem(&cause), 0);
    QVERIFY(link->sim.pausedOnce());
    // The second block went out again while the module was stopped.
    QVERIFY(link->framesOf(0xAA, 0x57, 0x01).size() > 3);
    QCOMPARE(link->sim.uploadedImage(), ModuleData::image(3 * 512));
    QCOMPARE(cause, int(TKvomCause::NONE));
}

void TestKvomUpload::scenarioDescribesUploadKeysAndChangingValues()
{
    TSimScenario s;
    QString error;
    QVERIFY2(TSimScenario::load(testsupport::sourcePath(QStringLiteral("sim/scenarios/upload.ini")), s, &error),
             qPrintable(error));
    QCOMPARE(s.keyRequests, QList<QByteArray>{"1A"});
    QCOMPARE(s.parameters.at(0).periodMs, 4000);
    QCOMPARE(s.parameters.at(0).rampTo, 3200.0f);
    QCOMPARE(s.states.at(0).cycle, (QList<unsigned int>{0, 1}));

    QVERIFY(TSimScenario::parse("[upload]\nzero_status=2,5\nrefuse_at=7\nsilent_from=9\n", s, &error));
    QCOMPARE(s.uploadZeroStatus, (QList<int>{2, 5}));
    QCOMPARE(s.uploadRefuseAt, 7);
    QCOMPARE(s.uploadSilentFrom, 9);

    const char* bad[] = {"[upload]\nrefuse_at=x\n", "[upload]\nlate=1\n", "[keys]\nrequests=1G\n",
                         "[parameters]\n101=5..1/0\n", "[states]\n201=1|x/100\n"};
    for (const char* text : bad) {
        error.clear();
        QVERIFY2(!TSimScenario::parse(text, s, &error), text);
        QVERIFY(error.startsWith(QLatin1String("line 2")));
    }
}

QTEST_GUILESS_MAIN(TestKvomUpload)
#include "tst_kvomupload.moc"
