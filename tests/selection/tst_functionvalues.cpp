// The service-function thread's readings of a control unit against the
// in-process module emulator (message kind 6 and its activation, rebuilt
// list masks, the information check, lost links) and its completion check
// and activations against a module thread in a set state. The thread waits
// on a virtual clock, so its long windows pass in milliseconds.

#include "core/globals.h"
#include "link/kvomcodes.h"
#include "link/kvomtestrig.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "selection/functionclock.h"
#include "selection/tfunctionthread.h"
#include "services/pokayoke_types.h"
#include "shell/commonarea.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/moduledialog.h"
#include "tests/support/offguithread.h"

#include "core/guithread.h"

#include <QtTest>

#include <algorithm>
#include <memory>

using namespace linktest;

namespace {

// A system above 189 (the module thread reads message kind 6 only there)
// that expects information item 36 first.
constexpr int kSystem = 223;

QByteArray listMasks()
{
    return "[A]\nparametri=101;102\nstati=201\ninfo=35;36;37\n";
}

QByteArray scenario(const QByteArray& infos, const QByteArray& extra = QByteArray())
{
    return "[parameters]\n101=812.5,3,1\n102=14.2,5,1\n[states]\n201=1\n[state_values]\nlist=10,11\n"
           "[activations]\nlist=3,255\n[errors]\n1=0x0301,0x08,0x00\n[infos]\n"
           + infos + extra;
}

// Runs fn in a thread of its own and waits for it, the GUI event loop
// running meanwhile (the responders live there). The end is read from an
// atomic the worker sets last: QThread::wait() alone orders what fn wrote
// before what the test reads next, but inside Qt where the thread
// sanitizer does not see it.
using testsupport::runBeside;

// A control unit whose function page has the kind and standard entries.
struct Unit
{
    TScanPlantType plant{kSystem, 0, false};
    TScanEcuItem* item = new TScanEcuItem;

    explicit Unit(int kind, int entries = 0)
    {
        item->pSimplePage = new TScanSimplePageA;
        item->pSimplePage->iTipoFunction = kind;
        for (int i = 0; i < entries; ++i)
            item->pSimplePage->lstAttivazioni.append(new TspAttivaA);
        item->pPlant = &plant;
        plant.pEcuList->append(item);
    }
};

} // namespace

class TestFunctionValues : public QObject, protected ModuleBench
{
    Q_OBJECT

    std::unique_ptr<TFunctionThread> m_thread;
    std::shared_ptr<TVirtualFunctionClock> m_clock;
    QStringList m_messages;

    // The unit's system loaded with the scenario, its control unit polled.
    bool linkUnit(const QByteArray& text)
    {
        // The image names its system, so the emulator answers with that
        // system's sections.
        const QByteArray image = "TEST SYSTEM 0223 " + ModuleData::image(1300, 5);
        if (!data->writeScrambled(kSystem, "____.sys", image)
            || !data->writePlain(kSystem, ".ini", listMasks()))
            return false;
        link->sim.setScenario(dialogtest::parsedScenario(text));
        t->caricaSistema(kSystem, 'A', fixture::muxSetting(), kvomThread::Settings::fromGlobals());
        t->start();
        t->startStopThread(TKvomTypes::RUN_INIT_AND_LOAD);
        if (!QTest::qWaitFor([&] { return t->blSystemLoaded.load() && !t->isRunning(); }, 20000))
            return false;
        t->startStopThread(TKvomTypes::RUN_COMMUNICATE);
        return QTest::qWaitFor(
            [&] { return t->iSubState.load() == 4 && t->statoComunicationCentralina() == TKvomStatus::LINKED; },
            20000);
    }

    void answerMessagesAtOnce()
    {
        connect(m_thread->notificationInterface(), &TNotificationInterface::onMessageRequested, this,
                [this](const QString& text, const QString&, int) {
                    m_messages << text;
                    setMessageResult(1);
                },
                Qt::DirectConnection);
    }

private slots:
    void initTestCase()
    {
        TKvomTiming::setScale(0.05);
        subDirLanguage = QStringLiteral("ita");
        CommonArea = new TCommonAreaA;
    }

    void cleanupTestCase()
    {
        delete CommonArea;
        CommonArea = nullptr;
        TKvomTiming::setScale(1.0);
    }

    void init()
    {
        QString error;
        QVERIFY2(openModule(error), qPrintable(error));
        CommonArea->pKvomThread = t;
        CommonArea->carDatabase = TCarDatabase::null;
        CommonArea->carDatabase.strNumeroSistema = QString::number(kSystem);
        m_clock = std::make_shared<TVirtualFunctionClock>(0.05);
        m_thread = std::make_unique<TFunctionThread>();
        m_thread->setClock(m_clock);
        m_messages.clear();
    }

    void cleanup()
    {
        m_thread.reset();
        CommonArea->pKvomThread = nullptr;
        if (t)
            testsupport::stopModuleOffGui(t);
        closeModule();
    }

    void messageKindSixRunsActivation255AndNewListsAreEnabled()
    {
        // The module asks for activation 255 from the link start; its script
        // ends with new lists, which the tester reads and masks again.
        QVERIFY(linkUnit(scenario("36=ECU\n", "[system 223 link]\nmessage_kind6_after=0\n"
                                              "[system 223 activation 255]\n"
                                              "step=message=4,0,0,0x20,0; on=stay\n")));
        QCOMPARE(link->sim.loadedSystem(), kSystem);
        QTRY_COMPARE(int(t->chInitialMessage.load()), 6);
        t->takeListsChanged();

        Unit unit(0);
        m_thread->pEcuScanned = unit.item;
        m_thread->iStep = TFunctionThread::spValueWindow;
        m_thread->setGrabTime(10000);
        const qint64 firstStart = m_thread->iGrabStart;
        m_clock->advance(1);
        QList<int> codes;
        // The form's side: the activation dialog runs the code to its end.
        QTimer poll;
        connect(m_thread->notificationInterface(), &TNotificationInterface::onActivationRequested, this,
                [&](int code, int wait) {
                    codes << code << wait;
                    t->setActivationCode(code);
                    t->startAttivazione();
                    poll.start(5);
                },
                Qt::QueuedConnection);
        connect(&poll, &QTimer::timeout, this, [&] {
            TMessage m;
            if (t->valoreNewMessage(m) == 0) {
                poll.stop();
                setActivationResult(0);
            }
        });
        link->sim.clearAnswered();

        int result = -1;
        runBeside([&] { result = m_thread->updateValues(); });
        QCOMPARE(result, 0);
        QCOMPARE(codes, (QList<int>{255, 1}));
        // The window starts again, for 20 s, after the activation and the lists.
        QCOMPARE(m_thread->iGrabTime, 20000);
        QVERIFY(m_thread->iGrabStart > firstStart);
        QVERIFY(!t->blListsChanged.load());
        QCOMPARE(m_thread->iNumParametri, 2);
        QCOMPARE(m_thread->iNumStati, 1);
        QCOMPARE(m_thread->iNumAttivazioni, 2);
        // Both enable lists went to the module after the new lists.
        const int ax = link->sim.answeredRequests().indexOf(QStringLiteral("AX"));
        QVERIFY(ax >= 0);
        auto enabledAfter = [&](const char* on, const char* off) {
            const QStringList now = link->sim.answeredRequests();
            return std::max(now.lastIndexOf(QLatin1String(on)), now.lastIndexOf(QLatin1String(off))) > ax;
        };
        QTRY_VERIFY(enabledAfter("PA", "PB"));
        QTRY_VERIFY(enabledAfter("SA", "SB"));
        // Served: the module asks no more.
        QTRY_COMPARE(int(t->chInitialMessage.load()), 0);
    }

    void aNotOkInformationWarnsOncePerUnit_data()
    {
        QTest::addColumn<QByteArray>("infos");
        QTest::addColumn<int>("notices");
        QTest::newRow("after the expected item") << QByteArray("35=ok\n36=ECU\n37=Immo NOT OK\n") << 1;
        QTest::newRow("the expected item itself") << QByteArray("35=ok\n36=not ok\n37=x\n") << 1;
        QTest::newRow("only before it") << QByteArray("35=not ok\n36=ECU\n37=x\n") << 0;
    }
    void aNotOkInformationWarnsOncePerUnit()
    {
        QFETCH(QByteArray, infos);
        QFETCH(int, notices);
        QVERIFY(linkUnit(scenario(infos)));
        // Every item stays enabled and is read again and again.
        t->setInfoRepeat(true);
        TinfoA all[TKvomCapacity::INFOS];
        for (TinfoA& item : all)
            item.enabled = 1;
        t->InfVis(all);
        TinfoA read[TKvomCapacity::INFOS];
        int n = 0;
        QTRY_VERIFY(t->elencoInfo(read, n) == 1 && n == 3 && read[2].text[0] != 0);

        answerMessagesAtOnce();
        Unit unit(0);
        m_thread->pEcuScanned = unit.item;
        m_thread->loadParsers();
        QCOMPARE(m_thread->iSystemNumber, kSystem);
        QCOMPARE(m_thread->updateValues(), 0);
        QCOMPARE(m_thread->updateValues(), 0);
        QCOMPARE(m_messages.size(), notices);
        if (notices)
            QVERIFY(m_messages.first().startsWith(QStringLiteral("Lo strumento ha riconosciuto")));

        // The next unit is warned again.
        m_thread->loadParsers();
        QCOMPARE(m_thread->updateValues(), 0);
        QCOMPARE(m_messages.size(), 2 * notices);
    }

    void readingsOfALostOrFailedLink()
    {
        QVERIFY(linkUnit(scenario("36=ECU\n")));
        Unit unit(4);
        m_thread->pEcuScanned = unit.item;
        m_thread->iStep = TFunctionThread::spValueWindow;
        m_thread->setGrabTime(10000);
        // Errors read on a kind-4 page close the window.
        QTRY_VERIFY(m_thread->updateValues() == 0 && m_thread->iNumErrori == 1);
        QCOMPARE(m_thread->iGrabTime, 1);
        // The unit drops its link.
        link->sim.dropEcuLink();
        QTRY_VERIFY(t->statoComunicationCentralina() == TKvomStatus::LINK_ENDED);
        QCOMPARE(m_thread->updateValues(), TFunctionThread::kResultLinkLost);
        // A module error word fails the reading with its thread result.
        KvomTestRig(*t).iErrorCode() = -9;
        QCOMPARE(m_thread->updateValues(), int(erNoAnswer));
        // A port that no longer opens leaves a unit not checked, yet in the
        // middle of a reading it is a lost link, not a good reading.
        KvomTestRig(*t).iErrorCode() = -1;
        QCOMPARE(m_thread->updateValues(), TFunctionThread::kResultLinkLost);
    }

    void moreThanAHundredErrorsKeepAHundred()
    {
        QByteArray errors = "[errors]\n";
        for (int i = 0; i < 120; ++i)
            errors += QByteArray::number(i + 1) + "=" + QByteArray::number(0x0100 + i) + ",8,0\n";
        QVERIFY(linkUnit(scenario("36=ECU\n").replace("[errors]\n1=0x0301,0x08,0x00\n", errors)));
        Unit unit(0);
        m_thread->pEcuScanned = unit.item;
        QTRY_VERIFY(m_thread->updateValues() == 0 && m_thread->iNumErrori == 100);
        QCOMPARE(m_thread->errori[99].code, 0x0100 + 99);
    }

    void aListRefreshThatNeverEndsFailsTheReading()
    {
        // The function thread's own waits, called here from the test.
        guithread::TWaitAllowed threadsWait;
        // A module thread that never applies the enable lists.
        kvomThread stuck(QStringLiteral("/nonexistent"));
        KvomTestRig(stuck).blListsChanged() = true;
        KvomTestRig(stuck).blParamsApplying() = true;
        m_thread->setModuleThread(&stuck);
        QCOMPARE(m_thread->updateValues(), TFunctionThread::kResultLinkLost);
        QVERIFY(stuck.blListsChanged.load());
        QVERIFY(m_clock->slept() >= TFunctionThread::kListRefreshTimeoutMs);
    }

    void completionCheck_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("moduleRunning");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("done");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("questions");
        QTest::newRow("kind 5, module idle") << 5 << false << 0 << 1 << true << 8 << 0;
        QTest::newRow("kind 2, module running") << 2 << true << 0 << 1 << true << 8 << 0;
        QTest::newRow("kind 2, first look") << 2 << false << 0 << 1 << false << 11 << 0;
        QTest::newRow("kind 2, lamp out") << 2 << false << 11 << 1 << true << 8 << 1;
        QTest::newRow("kind 2, lamp still on") << 2 << false << 11 << 0 << false << 11 << 1;
    }
    void completionCheck()
    {
        QFETCH(int, kind);
        QFETCH(bool, moduleRunning);
        QFETCH(int, before);
        QFETCH(int, answer);
        QFETCH(bool, done);
        QFETCH(int, result);
        QFETCH(int, questions);

        kvomThread module(QStringLiteral("/nonexistent"));
        KvomTestRig(module).iRunState() = moduleRunning ? 1 : 0;
        m_thread->setModuleThread(&module);
        int asked = 0;
        connect(m_thread->notificationInterface(), &TNotificationInterface::onMessageRequested, this,
                [&](const QString& text, const QString&, int kind) {
                    QCOMPARE(text, QStringLiteral("La spia dell'operazione in eseguzione è spenta?"));
                    QCOMPARE(kind, kMessageQuestion);
                    ++asked;
                    setMessageResult(answer);
                },
                Qt::DirectConnection);
        Unit unit(kind);
        unit.item->iResult = before;
        m_thread->pEcuScanned = unit.item;
        QCOMPARE(m_thread->CheckFunction(kind), done);
        QCOMPARE(unit.item->iResult, result);
        QCOMPARE(asked, questions);
    }

    void storedErrorsNotice_data()
    {
        QTest::addColumn<int>("errors");
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("notices");
        QTest::newRow("errors and activations") << 2 << 1 << 0 << 1;
        QTest::newRow("no errors") << 0 << 1 << 0 << 0;
        QTest::newRow("no activations") << 2 << 0 << 0 << 0;
        QTest::newRow("kind 3") << 2 << 1 << 3 << 0;
        QTest::newRow("kind 4") << 2 << 1 << 4 << 0;
        QTest::newRow("kind 5") << 2 << 1 << 5 << 0;
    }
    void storedErrorsNotice()
    {
        QFETCH(int, errors);
        QFETCH(int, entries);
        QFETCH(int, kind);
        QFETCH(int, notices);
        answerMessagesAtOnce();
        Unit unit(kind, entries);
        m_thread->pEcuScanned = unit.item;
        m_thread->iNumErrori = errors;
        QCOMPARE(m_thread->grabValues(), 0);
        QCOMPARE(m_messages.size(), notices);
    }

    void activationsNeedALoadedSystemAndALink()
    {
        kvomThread module(QStringLiteral("/nonexistent"));
        m_thread->setModuleThread(&module);
        QList<int> codes;
        connect(m_thread->notificationInterface(), &TNotificationInterface::onActivationRequested, this,
                [&](int code, int) {
                    codes << code;
                    setActivationResult(-1);
                },
                Qt::DirectConnection);
        TspAttivaA entry;
        entry.iActivationCode = 17;
        QCOMPARE(m_thread->executeActivation(&entry), 14);
        QCOMPARE(m_thread->showEraseEcuErrors(true), 14);

        KvomTestRig(module).blSystemLoaded() = true;
        KvomTestRig(module).iRunState() = 1;
        KvomTestRig(module).iStatus() = TKvomStatus::STARTED;
        QCOMPARE(m_thread->executeActivation(&entry), 1);
        KvomTestRig(module).iStatus() = TKvomStatus::LINKED;
        KvomTestRig(module).iErrorCode() = -3;
        QCOMPARE(m_thread->executeActivation(&entry), 1);
        QVERIFY(codes.isEmpty());

        KvomTestRig(module).iErrorCode() = 0;
        QCOMPARE(m_thread->executeActivation(&entry), 0);
        QCOMPARE(entry.iAnswer, -1);
        QVERIFY(module.blStopActivation.load());
        m_thread->iEraseActivationIndex = 4;
        m_thread->iNumErrori = 3;
        QCOMPARE(m_thread->showEraseEcuErrors(false), 0);
        QCOMPARE(m_thread->iNumErrori, 0);
        QCOMPARE(codes, (QList<int>{17, 4}));
    }
};

QTEST_MAIN(TestFunctionValues)
#include "tst_functionvalues.moc"
