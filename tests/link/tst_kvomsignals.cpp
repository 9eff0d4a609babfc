// What the module thread tells its owner: every signal leaves the worker (or
// the operation's own thread) and reaches an owner that lives in another
// thread, in that owner's thread.

#include "link/kvomcodes.h"
#include "link/kvomenable.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "sim/modulesim.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/modulerig.h"

#include <QMutex>
#include <QThread>
#include <QtTest>

#include <memory>
#include <type_traits>
#include <utility>

using namespace linktest;

namespace {

// Outside the thread its words are read-only: a write does not compile.
template <typename Word>
constexpr bool writable = std::is_assignable_v<Word, int> || std::is_assignable_v<Word, bool>;
static_assert(!writable<decltype((std::declval<kvomThread&>().iRunState))>);
static_assert(!writable<decltype((std::declval<kvomThread&>().blListsChanged))>);
static_assert(!writable<decltype((std::declval<kvomThread&>().iActivationCode))>);
static_assert(!writable<decltype((std::declval<kvomThread&>().iEcuDataState))>);
static_assert(!std::is_assignable_v<decltype((std::declval<kvomThread&>().ecuDataBuffer[0])), unsigned char>);

// One signal as the owner heard it.
struct Heard
{
    QString name;
    int kind = 0;
    int result = 0;
    QThread* emitter = nullptr;   // where it was emitted
    QThread* receiver = nullptr;  // where the owner got it
};

// An owner in a thread of its own that notes each signal of a module thread
// with the thread it came from and the thread it was delivered in. Made
// before the module thread's worker starts and dropped after the module
// thread is gone, so no signal finds it half made or gone.
class SignalOwner
{
public:
    explicit SignalOwner(kvomThread& t)
    {
        thread.setObjectName(QStringLiteral("owner"));
        owner.moveToThread(&thread);
        thread.start();
        watch(t, &kvomThread::listsChanged, QStringLiteral("listsChanged"));
        watch(t, &kvomThread::linkLost, QStringLiteral("linkLost"));
        // The emitter's thread is noted at the emit (a direct call there),
        // the delivery in the owner's thread.
        QObject::connect(&t, &kvomThread::operationDone, &t, [this](int, int) { noteEmitter(); },
                         Qt::DirectConnection);
        QObject::connect(&t, &kvomThread::operationDone, &owner, [this](int kind, int result) {
            deliver(QStringLiteral("operationDone"), kind, result);
        });
    }
    ~SignalOwner()
    {
        thread.quit();
        thread.wait();
    }

    QList<Heard> heard(const QString& name)
    {
        QMutexLocker lock(&mutex);
        QList<Heard> out;
        for (const Heard& h : log)
            if (h.name == name)
                out.append(h);
        return out;
    }
    // The first operationDone of `kind`, or an empty entry.
    Heard operation(int kind)
    {
        for (const Heard& h : heard(QStringLiteral("operationDone")))
            if (h.kind == kind)
                return h;
        return Heard();
    }

    QThread thread;

private:
    template <typename Signal>
    void watch(kvomThread& t, Signal signal, const QString& name)
    {
        QObject::connect(&t, signal, &t, [this] { noteEmitter(); }, Qt::DirectConnection);
        QObject::connect(&t, signal, &owner, [this, name] { deliver(name, 0, 0); });
    }
    void noteEmitter()
    {
        QMutexLocker lock(&mutex);
        emitters.append(QThread::currentThread());
    }
    // A queued delivery follows its emit, in the order of the emits.
    void deliver(const QString& name, int kind, int result)
    {
        QMutexLocker lock(&mutex);
        Heard h;
        h.name = name;
        h.kind = kind;
        h.result = result;
        h.emitter = emitters.isEmpty() ? nullptr : emitters.takeFirst();
        h.receiver = QThread::currentThread();
        log.append(h);
    }

    QObject owner;
    QMutex mutex;
    QList<QThread*> emitters;
    QList<Heard> log;
};

} // namespace

class TestKvomSignals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadAndListsComeFromTheWorker();
    void linkLossComesFromTheWorker_data();
    void linkLossComesFromTheWorker();
    void screenOperationsComeFromTheirOwnThread();
    void startNoteReadIsCountedWithThem();

private:
    kvomThread& thread() { return *link->thread; }
    bool loadAndCommunicate(const QByteArray& scenario);

    ModuleData* data = nullptr;
    BoardStubs* stubs = nullptr;
    ModuleLink* link = nullptr;
    std::unique_ptr<SignalOwner> owner;
};

void TestKvomSignals::initTestCase()
{
    TKvomTiming::setScale(0.05);
}

void TestKvomSignals::init()
{
    data = new ModuleData;
    QVERIFY(data->valid());
    QVERIFY(fixture::write(*data));
    QString error;
    QVERIFY2(openRig(*data, stubs, link, parsedScenario(fixture::scenario()), &error), qPrintable(error));
    owner = std::make_unique<SignalOwner>(thread());
}

void TestKvomSignals::cleanup()
{
    closeRig(data, stubs, link);
    owner.reset();
}

bool TestKvomSignals::loadAndCommunicate(const QByteArray& scenario)
{
    kvomThread& t = thread();
    if (!loadFixtureSystem(*link, t, fixture::scenario() + scenario) || !enableAllLists(t))
        return false;
    t.startStopThread(TKvomTypes::RUN_COMMUNICATE);
    TparametriA pars[TKvomCapacity::PARAMETERS];
    return QTest::qWaitFor(
        [&] {
            int n = 0;
            return t.iSubState.load() == 4 && t.elencoParametri(pars, n) == 1 && pars[0].value == 812.5f;
        },
        60000);
}

void TestKvomSignals::loadAndListsComeFromTheWorker()
{
    kvomThread& t = thread();
    // The module renews its lists during an activation.
    QVERIFY(loadAndCommunicate("[activation]\nmessage=4,0,0,2,0\ntexts=0x21:10\n"));

    QTRY_VERIFY_WITH_TIMEOUT(owner->operation(TKvomOperation::LOAD).receiver, 60000);
    const Heard load = owner->operation(TKvomOperation::LOAD);
    QCOMPARE(load.result, 0);
    QCOMPARE(load.emitter, static_cast<QThread*>(&t));
    QCOMPARE(load.receiver, &owner->thread);
    // The lists a load reads are no news.
    QVERIFY(owner->heard(QStringLiteral("listsChanged")).isEmpty());

    t.setActivationCode(1);
    QCOMPARE(t.startAttivazione(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!owner->heard(QStringLiteral("listsChanged")).isEmpty(), 60000);
    const Heard lists = owner->heard(QStringLiteral("listsChanged")).first();
    QCOMPARE(lists.emitter, static_cast<QThread*>(&t));
    QCOMPARE(lists.receiver, &owner->thread);
    // The mark goes with the one who takes it.
    QVERIFY(t.takeListsChanged());
    QVERIFY(!t.takeListsChanged());

    // The end of the communication, served by the worker.
    t.requestStopComunicazione();
    QTRY_VERIFY_WITH_TIMEOUT(owner->operation(TKvomOperation::STOP_COMMUNICATION).receiver, 60000);
    const Heard stop = owner->operation(TKvomOperation::STOP_COMMUNICATION);
    QCOMPARE(stop.result, int(TKvomResult::DONE));
    QCOMPARE(stop.emitter, static_cast<QThread*>(&t));
    QCOMPARE(stop.receiver, &owner->thread);
    QVERIFY(owner->heard(QStringLiteral("linkLost")).isEmpty());
}

void TestKvomSignals::linkLossComesFromTheWorker_data()
{
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<bool>("vehicleLost");
    QTest::addColumn<int>("error");
    // Five failed steps in a row; the control unit ending its link.
    QTest::newRow("steps fail") << QByteArray() << true << int(TKvomError::LINK_LOST);
    QTest::newRow("unit ends the link") << QByteArray("[module]\npm_status=true\n[link]\ndrop_after=12\n") << false
                                        << 0;
}

void TestKvomSignals::linkLossComesFromTheWorker()
{
    QFETCH(QByteArray, scenario);
    QFETCH(bool, vehicleLost);
    QFETCH(int, error);
    kvomThread& t = thread();
    QVERIFY(loadAndCommunicate(scenario));
    if (vehicleLost)
        link->sim.setVehicleLinkLost(true);
    QTRY_COMPARE_WITH_TIMEOUT(owner->heard(QStringLiteral("linkLost")).size(), 1, 60000);
    const Heard lost = owner->heard(QStringLiteral("linkLost")).first();
    QCOMPARE(lost.emitter, static_cast<QThread*>(&t));
    QCOMPARE(lost.receiver, &owner->thread);
    QCOMPARE(t.iErrorCode.load(), error);
    QTRY_COMPARE(int(t.getThreadRunningState()), int(TKvomTypes::RUN_IDLE));
}

void TestKvomSignals::screenOperationsComeFromTheirOwnThread()
{
    kvomThread& t = thread();
    link->sim.setScenario(parsedScenario(fixture::scenario()));
    int callback = -100;
    QObject receiver;
    // The callback still answers, besides the signal.
    t.openKvomComportAsync(&receiver, [&callback](int r) { callback = r; });
    QTRY_VERIFY_WITH_TIMEOUT(owner->operation(TKvomOperation::OPEN_PORT).receiver, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(callback != -100, 60000);
    const Heard open = owner->operation(TKvomOperation::OPEN_PORT);
    QCOMPARE(open.result, callback);
    QCOMPARE(open.result, 0);  // identified

    t.resetKVOMAsync(&receiver, [&callback](int r) { callback = r; });
    QTRY_VERIFY_WITH_TIMEOUT(owner->operation(TKvomOperation::RESET).receiver, 60000);
    const Heard reset = owner->operation(TKvomOperation::RESET);
    QTRY_COMPARE(callback, reset.result);
    QTRY_COMPARE(t.callerOperationsRunning(), 0);

    for (const Heard& h : {open, reset}) {
        QVERIFY(h.emitter);
        QVERIFY(h.emitter != static_cast<QThread*>(&t));  // not the worker
        QVERIFY(h.emitter != QThread::currentThread());    // nor the caller
        QVERIFY(h.emitter != &owner->thread);
        QCOMPARE(h.receiver, &owner->thread);
    }
}

void TestKvomSignals::startNoteReadIsCountedWithThem()
{
    kvomThread& t = thread();
    link->sim.setScenario(parsedScenario(fixture::scenario()));
    // Counted while it runs, so a handle dropped by its screen meanwhile
    // outlives the read; the answer comes in the receiver's thread.
    int found = -100;
    QThread* answeredIn = nullptr;
    QObject receiver;
    QThread* reader = t.messaggioInizialeAsync(&receiver, [&](int f, const TMessage&) {
        found = f;
        answeredIn = QThread::currentThread();
    });
    QVERIFY(reader);
    QVERIFY(reader != QThread::currentThread());
    QTRY_VERIFY_WITH_TIMEOUT(found != -100, 60000);
    QCOMPARE(answeredIn, QThread::currentThread());
    QTRY_COMPARE(t.callerOperationsRunning(), 0);

    // A receiver gone before the end hears nothing.
    bool heard = false;
    auto* gone = new QObject;
    t.messaggioInizialeAsync(gone, [&heard](int, const TMessage&) { heard = true; });
    delete gone;
    QTRY_COMPARE_WITH_TIMEOUT(t.callerOperationsRunning(), 0, 60000);
    QCoreApplication::processEvents();
    QVERIFY(!heard);
}

QTEST_GUILESS_MAIN(TestKvomSignals)
#include "tst_kvomsignals.moc"
