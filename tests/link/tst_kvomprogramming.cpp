// Reprogramming the module (firmware and boot loader) against the emulator's
// boot loader: the frames with their sequence numbers, the events of the
// event manager, and every error the run can end with.

#include "link/kvomtestrig.h"
#include "link/tkvomcommandlist.h"
#include "link/tkvomeventmanager.h"
#include "tests/link/kvomdatafixture.h"
#include "tests/link/linktestutil.h"

#include <QtTest>

using linktest::hex;
using linktest::ModuleData;

namespace {

// A program file: the bytes, then their 16-bit sum, low byte first.
QByteArray programFile(const QByteArray& program, int sumOffset = 0)
{
    // sumOffset shifts only the stored sum: programFile(p, 1) gives a file whose sum is one too
    // high while its program bytes stay intact.
    unsigned int sum = 0;
    // Each byte counts as 0 to 255; a plain char above 0x7F could be negative and would lower the
    // sum.
    for (char c : program)
        sum += static_cast<unsigned char>(c);
    // Only the low 16 bits are kept: a total of 0x12345 becomes 0x2345 and is stored as 45 23.
    sum = (sum + static_cast<unsigned int>(sumOffset)) & 0xFFFF;
    return program + QByteArray(1, static_cast<char>(sum & 0xFF)) + QByteArray(1, static_cast<char>(sum >> 8));
}

// What the event manager told, one line per event.
class EventLog : public QObject
{
public:
    // With AutoConnection the slots run in the thread this object lives in: directly when the test
    // itself calls programModule(), queued when the worker emits. answer is the reply given to
    // each programming question.
    explicit EventLog(Qt::ConnectionType type = Qt::AutoConnection, bool answer = true)
    {
        TKvomEventManager* m = TKvomEventManager::getInstance();
        connect(m, &TKvomEventManager::queryProgramming, this, [this, answer] {
            add(QStringLiteral("query"));
            // add() takes the same mutex, which is not recursive, so the lock starts only after
            // it. It is released again so that the manager is not called with the log locked.
            QMutexLocker lock(&mutex);
            queryThread = QThread::currentThread();
            lock.unlock();
            TKvomEventManager::getInstance()->answerProgramming(answer);
        }, type);
        connect(m, &TKvomEventManager::startProgramming, this, [this] { add(QStringLiteral("start")); }, type);
        connect(m, &TKvomEventManager::erasingFlash, this,
                [this](unsigned char b) { add(QStringLiteral("erase %1").arg(b)); }, type);
        connect(m, &TKvomEventManager::erasingDone, this,
                [this](unsigned char b) { add(QStringLiteral("erased %1").arg(b)); }, type);
        connect(m, &TKvomEventManager::writingBlock, this,
                [this](unsigned int w, unsigned int t) { add(QStringLiteral("block %1/%2").arg(w).arg(t)); }, type);
        // The error is logged as its number, which the error column of the data table is compared
        // with.
        connect(m, &TKvomEventManager::programmingError, this,
                [this](TKvomEventManager::KvomProgrammingError e) { add(QStringLiteral("error %1").arg(int(e))); },
                type);
        connect(m, &TKvomEventManager::programmingDone, this, [this] { add(QStringLiteral("done")); }, type);
    }
    QStringList events()
    {
        QMutexLocker lock(&mutex);
        return list;
    }
    // The thread the question was answered in.
    QThread* answeredIn()
    {
        QMutexLocker lock(&mutex);
        return queryThread;
    }

private:
    void add(const QString& e)
    {
        QMutexLocker lock(&mutex);
        list.append(e);
    }
    QMutex mutex;
    QStringList list;
    QThread* queryThread = nullptr;
};

// Empties the queue and returns the commands in the order they came out, so a second call sees
// only what was queued in between.
QList<int> drainQueue(kvomThread* t)
{
    QList<int> out;
    TKvomCommandList* q = &t->commandList();
    for (int s = q->getCommand(); s != TKvomTypes::RUN_QUEUE_EMPTY; s = q->getCommand())
        out.append(s);
    return out;
}

} // namespace

class TestKvomProgramming : public QObject, protected linktest::ModuleBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firmwareIsWrittenWithItsEvents();
    void bootLoaderFollowsTheFirmware();
    void busyModuleIsWaitedFor();
    void errorsEndTheRun_data();
    void errorsEndTheRun();
    void questionBeforeProgramming();
    void pendingUpdateRunsFromTheWorker();

private:
    // strSubDirFiles has to end with a separator, since the folder is appended as it is. A failed
    // QVERIFY leaves only this helper; the test is marked as failed but runs on.
    void writeProgram(const char* name, const QByteArray& bytes)
    {
        const QString path = strSubDirFiles + QStringLiteral("kvom/kvom/firmware/") + QLatin1String(name);
        QDir().mkpath(QFileInfo(path).path());
        QVERIFY(testsupport::writeFile(path, bytes));
    }
    // Picks the frames that share the running sequence number (byte 3) by their identifiers (bytes
    // 6 to 8): those starting with AA, plus 3F3030. The speed request AA4200 goes out with number
    // 00 outside that count and would upset the check of number against position.
    QList<QByteArray> programmingFrames() const
    {
        QList<QByteArray> out;
        for (const QByteArray& f : link->sim.receivedFrames()) {
            const QByteArray ids = f.mid(6, 3);
            if (ids.startsWith('\xAA') && ids != hex("AA4200"))
                out.append(f);
            else if (ids == hex("3F3030"))
                out.append(f);
        }
        return out;
    }
};

void TestKvomProgramming::initTestCase()
{
    // 3000 ms waits become 150 ms, the 1000 ms pause after erasing 50 ms.
    TKvomTiming::setScale(0.05);
}

void TestKvomProgramming::init()
{
    QString error;
    QVERIFY2(openModule(error), qPrintable(error));
    // Commands left over from opening would otherwise show up in the exact queue comparisons of
    // the tests.
    drainQueue(t);
}

void TestKvomProgramming::cleanup()
{
    // The module is closed while the manager still exists; the next test then starts with a new
    // manager instance.
    closeModule();
    TKvomEventManager::destroyInstance();
}

void TestKvomProgramming::firmwareIsWrittenWithItsEvents()
{
    // 1300 bytes give two full blocks and one of 276, hence the running totals 512, 1024 and 1300
    // below.
    const QByteArray program = ModuleData::image(1300);
    writeProgram("firmware.exe", programFile(program));
    t->setFirmwareUpdate(true, QStringLiteral("new firmware"));
    QVERIFY(t->isModuleUpdatePending());
    EventLog log;

    // programModule() is called straight from the test thread, so each signal reaches the log
    // before the call returns and no event loop is needed.
    KvomTestRig(*t).iRunState() = TKvomTypes::RUN_PROGRAMMING;
    t->programModule();

    // The total is 1300 and not 1302: the two sum bytes of the file are not part of what is
    // written.
    QCOMPARE(log.events(), (QStringList{QStringLiteral("start"), QStringLiteral("erase 0"), QStringLiteral("erased 0"),
                                        QStringLiteral("block 512/1300"), QStringLiteral("block 1024/1300"),
                                        QStringLiteral("block 1300/1300"), QStringLiteral("block 0/1300"),
                                        QStringLiteral("done")}));
    QVERIFY(!t->blFirmwareUpdate.load());
    QCOMPARE(drainQueue(t), QList<int>{TKvomTypes::RUN_INIT_AND_LOAD});
    QCOMPARE(link->sim.bootloaderAnswers(), 1);
    QCOMPARE(link->sim.erasedBlocks(), QList<int>{0});

    // The program at 0xFE0010 in blocks of 512, then the end-of-write mark.
    const QList<TModuleSimulator::ProgramWrite> writes = link->sim.programmingWrites();
    QCOMPARE(writes.size(), 4);
    QByteArray written;
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(writes.at(i).address, 0xFE0010u + 512u * static_cast<unsigned int>(i));
        written += writes.at(i).data;
    }
    QCOMPARE(written, program);
    QCOMPARE(writes.at(3).address, 0xFE0002u);
    QCOMPARE(writes.at(3).data, hex("AA55"));

    // Every good exchange moves the sequence number on by one.
    const QList<QByteArray> frames = programmingFrames();
    // Keeps the loop below from passing on a list that is too short to prove anything.
    QVERIFY(frames.size() > 8);
    QCOMPARE(frames.first(), linktest::withSum("5B2001 00 000B AA4B00"));
    QCOMPARE(frames.at(1).left(9), hex("5B2001 01 000B 3F3030"));
    for (int i = 0; i < frames.size(); ++i)
        QCOMPARE(static_cast<int>(static_cast<unsigned char>(frames.at(i).at(3))), i);
    QCOMPARE(frames.last().mid(6, 3), hex("AA4B00"));
    // The speed asked of the module, and the port back at the link speed.
    QCOMPARE(link->framesOf(0xAA, 0x42, 0x00), QList<QByteArray>{linktest::withSum("5B2001 00 000F AA4200 0000E100")});
    QCOMPARE(t->getSeriale()->speed(), 38400L);
}

void TestKvomProgramming::bootLoaderFollowsTheFirmware()
{
    writeProgram("firmware.exe", programFile(ModuleData::image(100, 1)));
    const QByteArray boot = ModuleData::image(600, 2);
    writeProgram("bootload.exe", programFile(boot));
    t->setFirmwareUpdate(true, QString());
    t->setBootloaderUpdate(true, QString());
    EventLog log;

    // One call handles one file: with both updates pending it writes the firmware, queues
    // RUN_PROGRAMMING for the boot loader and holds back the done event.
    t->programModule();
    QCOMPARE(drainQueue(t), QList<int>{TKvomTypes::RUN_PROGRAMMING});
    QVERIFY(!log.events().contains(QStringLiteral("done")));
    QVERIFY(t->blBootloaderUpdate.load());

    // Setting the boot loader anew also clears what the emulator recorded, which is why the
    // firmware's erased block and writes are missing from the lists below.
    link->sim.setBootloader(TSimBootloader());
    t->programModule();
    QCOMPARE(drainQueue(t), QList<int>{TKvomTypes::RUN_INIT_AND_LOAD});
    QCOMPARE(log.events().last(), QStringLiteral("done"));
    QVERIFY(!t->isModuleUpdatePending());
    QCOMPARE(link->sim.erasedBlocks(), (QList<int>{2, 3, 4}));
    const QList<TModuleSimulator::ProgramWrite> writes = link->sim.programmingWrites();
    // No end-of-write mark for the boot loader.
    QCOMPARE(writes.size(), 2);
    // 600 bytes are split into 512 and 88, so the second block starts 0x200 further on.
    QCOMPARE(writes.at(0).address, 0xFF8000u);
    QCOMPARE(writes.at(1).address, 0xFF8200u);
    QCOMPARE(writes.at(0).data + writes.at(1).data, boot);

    // Nothing pending: straight back to the initialisation.
    t->programModule();
    QCOMPARE(drainQueue(t), QList<int>{TKvomTypes::RUN_INIT_AND_LOAD});
    QCOMPARE(log.events().last(), QStringLiteral("done"));
}

void TestKvomProgramming::busyModuleIsWaitedFor()
{
    writeProgram("firmware.exe", programFile(ModuleData::image(1100)));
    TSimBootloader boot;
    boot.eraseBusyPolls = 3;
    // Writes are counted from 0, so this is the second of the three blocks (512, 512 and 76
    // bytes).
    boot.busyWriteAt = 1;
    link->sim.setBootloader(boot);
    t->setFirmwareUpdate(true, QString());
    EventLog log;
    t->programModule();
    QCOMPARE(log.events().last(), QStringLiteral("done"));
    // Three busy answers and the free one after the erase, two after the busy write.
    QCOMPARE(link->framesOf(0xAA, 0x45, 0x3F).size(), 4 + 2);
}

void TestKvomProgramming::errorsEndTheRun_data()
{
    QTest::addColumn<QByteArray>("file");  // empty: no file
    QTest::addColumn<QString>("fault");    // a request the emulator does not answer
    QTest::addColumn<bool>("announce");
    // Position of the write that gets no answer, counted from 0; -1 silences none.
    QTest::addColumn<int>("silentWrite");
    QTest::addColumn<int>("error");
    const QByteArray good = programFile(ModuleData::image(1200));
    QTest::newRow("check sum") << programFile(ModuleData::image(1200), 1) << QString() << true << -1 << 0;
    // Two zero bytes are the correct sum of an empty program, so this row tests the missing
    // program and not a wrong sum.
    QTest::newRow("no program bytes") << QByteArray(2, '\0') << QString() << true << -1 << 0;
    QTest::newRow("no file") << QByteArray() << QString() << true << -1 << 1;
    QTest::newRow("boot loader reset") << good << QStringLiteral("BOOTRESET") << true << -1 << 2;
    // Here the reset is answered but the boot loader does not announce itself afterwards, which
    // has its own error number.
    QTest::newRow("boot loader silent") << good << QString() << false << -1 << 4;
    QTest::newRow("stay-alive") << good << QStringLiteral("STAYALIVE") << true << -1 << 3;
    QTest::newRow("speed") << good << QStringLiteral("SPEED") << true << -1 << 3;
    QTest::newRow("erase") << good << QStringLiteral("ERASE") << true << -1 << 3;
    QTest::newRow("second block") << good << QString() << true << 1 << 3;
}

void TestKvomProgramming::errorsEndTheRun()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, fault);
    QFETCH(bool, announce);
    QFETCH(int, silentWrite);
    QFETCH(int, error);
    if (!file.isEmpty())
        writeProgram("firmware.exe", file);
    if (!fault.isEmpty())
        link->setFault(&TSimFaults::silent, fault);
    TSimBootloader boot;
    boot.announce = announce;
    boot.silentWriteAt = silentWrite;
    link->sim.setBootloader(boot);
    t->setFirmwareUpdate(true, QString());
    // A waiting command and a programming state are planted here, so that the empty queue and the
    // idle state checked at the end are the work of the failed run.
    t->commandList().addCommand(TKvomTypes::RUN_COMMUNICATE);
    KvomTestRig(*t).iRunState() = TKvomTypes::RUN_PROGRAMMING;
    EventLog log;

    t->programModule();

    const QStringList events = log.events();
    QCOMPARE(events.first(), QStringLiteral("start"));
    QCOMPARE(events.last(), QStringLiteral("error %1").arg(error));
    QVERIFY(!events.contains(QStringLiteral("done")));
    QCOMPARE(t->iRunState.load(), int(TKvomTypes::RUN_IDLE));
    QVERIFY(drainQueue(t).isEmpty());
    // The request stays: the next initialisation asks again.
    QVERIFY(t->isModuleUpdatePending());
    // Errors 0 and 1 come from the file alone and have to be found before the first frame goes
    // out.
    if (error <= 1)
        QVERIFY(link->sim.receivedFrames().isEmpty());
    if (fault == QLatin1String("BOOTRESET"))
        QCOMPARE(link->framesOf(0xAA, 0x4B, 0x00).size(), 4);
}

void TestKvomProgramming::questionBeforeProgramming()
{
    {
        // Nobody answers: the question is asked again at the next turn.
        t->queryProgramming();
        QCOMPARE(drainQueue(t), QList<int>{TKvomTypes::RUN_QUERY_PROGRAMMING});
    }
    {
        // The block ends this log and its connections before the next one is made; with both alive
        // the question would get two answers.
        EventLog no(Qt::AutoConnection, false);
        t->queryProgramming();
        QCOMPARE(no.events(), QStringList{QStringLiteral("query")});
        // A refusal queues the same command as no answer at all.
        QCOMPARE(drainQueue(t), QList<int>{TKvomTypes::RUN_QUERY_PROGRAMMING});
    }
    EventLog yes;
    t->queryProgramming();
    QCOMPARE(yes.events(), QStringList{QStringLiteral("query")});
    QCOMPARE(drainQueue(t), QList<int>{TKvomTypes::RUN_PROGRAMMING});
}

void TestKvomProgramming::pendingUpdateRunsFromTheWorker()
{
    writeProgram("firmware.exe", programFile(ModuleData::image(700)));
    t->setFirmwareUpdate(true, QString());
    // The worker asks from its own thread; the answer is given in the
    // receiver's thread (here the test's, as a screen's would be) and the
    // worker waits for it.
    EventLog log;
    t->start();
    t->startStopThread(TKvomTypes::RUN_INIT_AND_LOAD);
    // The macro keeps this thread's event loop running while it waits. Without it the queued
    // question would not be delivered and the worker would go on waiting for its answer.
    QTRY_VERIFY_WITH_TIMEOUT(log.events().contains(QStringLiteral("done")), 20000);
    QCOMPARE(log.events().first(), QStringLiteral("query"));
    QCOMPARE(log.answeredIn(), QThread::currentThread());
    QVERIFY(!t->isModuleUpdatePending());
    // 700 bytes make blocks of 512 and 188, and the end-of-write mark is the third write.
    QCOMPARE(link->sim.programmingWrites().size(), 3);
    t->stopWorker(5000);
}

QTEST_GUILESS_MAIN(TestKvomProgramming)
#include "tst_kvomprogramming.moc"
