// The service-function thread's frame: module results, the request word, the
// hand-over of questions and activations to a GUI-side responder, the calls
// it makes in the GUI thread, the time source, the plan of a function and
// the text catalogues of a unit.

#include "core/globals.h"
#include "core/runstate.h"
#include "core/tinifiles.h"
#include "core/tparsestrings.h"
#include "core/util.h"
#include "demo/packer/vehicledb_writer.h"
#include "link/kvomtiming.h"
#include "selection/functionclock.h"
#include "selection/tfunctionthread.h"
#include "services/pokayoke_types.h"
#include "shell/commonarea.h"
#include "tests/support/testsupport.h"
#include "tests/support/offguithread.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "core/guithread.h"

#include <QtTest>

#include <memory>

namespace {

const char kDatabase[] = R"(
maker TESTA | code=TST
fuel 1
model PROVA
version P 1 | id=TS00000000000001
system 1 | text=Motore
ecu maker=MK | name=ENGINE512 | version=1 | systext=512 | variant=B | cable=641
ecu maker=MK | name=ENGINE489 | version=1 | systext=489 | cable=641
system 7 | text=Cambio
ecu maker=MK | name=GEARBOX | version=1 | systext=307 | cable=641
system 246 | text=Servizio
ecu maker=MK | name=SERVICE | version=1 | systext=446 | cable=641
version Q 2 | id=TS00000000000002
system 7 | text=Cambio
ecu maker=MK | name=GEARBOX | version=1 | systext=307 | cable=641
system 246 | text=Servizio
ecu maker=MK | name=SERVICE | version=1 | systext=446 | cable=641
)";

QList<int> systemsOf(const TScanPlantList* plan)
{
    QList<int> out;
    for (const TScanPlantType* plant : *plan)
        out << plant->plantNumber();
    return out;
}

// Runs fn in a thread of its own and waits for it, the GUI event loop
// running meanwhile (the responders live there). The end is read from an
// atomic the worker sets last: QThread::wait() alone orders what fn wrote
// before what the test reads next, but inside Qt where the thread
// sanitizer does not see it.
using testsupport::runBeside;

// A worker for a test that must not process events while it waits (the GUI
// thread is not to look at queued calls); its end is read as in runBeside.
struct Worker
{
    explicit Worker(std::function<void()> fn)
        : thread(QThread::create([this, fn] {
            fn();
            done.store(true);
        }))
    {
        thread->start();
    }
    bool finish()
    {
        QDeadlineTimer deadline(60000);
        while (!done.load()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(1);
        }
        return thread->wait(60000);
    }
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> thread;
};

struct Request {
    QString text;
    int kind;
    int wordAtRequest;
};

} // namespace

class TestFunctionThread : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_root;
    std::unique_ptr<TDbAdEngine> m_engine;

    QString textFolder() const { return m_root + QStringLiteral("plugins/diagnosi/text/ita"); }
    QString functionFolder() const { return m_root + QStringLiteral("plugins/veicoli/auto/function/"); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_root = m_dir.path() + QLatin1Char('/');
        strSubDirFiles = m_root;
        strDbDir = QStringLiteral("plugins/veicoli/");
        strSubDirFilesProduct = QStringLiteral("auto");
        strDirDbProduct.clear();
        subDirLanguage = QStringLiteral("ita");
        strCodecName.clear();
        const QString db = m_root + QStringLiteral("plugins/veicoli/auto/db_autod");
        QString error;
        QVERIFY2(vehicledb::writeDatabase(kDatabase, db, &error), qPrintable(error));
        m_engine = std::make_unique<TDbAdEngine>(db);
        QVERIFY(QDir().mkpath(functionFolder()));
        QVERIFY(QDir().mkpath(textFolder()));
        CommonArea = new TCommonAreaA;
    }

    void cleanupTestCase()
    {
        m_engine.reset();
        delete CommonArea;
        CommonArea = nullptr;
    }

    void cleanup()
    {
        strSubDirFiles = m_root;
        QFile::remove(functionFolder() + QStringLiteral("f12.ini"));
    }

    void init()
    {
        strMacroFunctionSel.clear();
        CommonArea->carDatabase = TCarDatabase::null;
        QVERIFY(m_engine->selectCarById(QStringLiteral("TS00000000000001")));
    }

    // ---- module results and requests ---------------------------------

    void moduleErrorsBecomeResults_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("result");
        // A link that never opened leaves the unit not checked (0), one
        // that went silent gives no answer (11), a fault of the module its
        // own result (15): never done (9), checked (8), already checked (2)
        // or passed over (3, 5, 6, 7).
        const QList<QPair<int, int>> table = {
            {-16, 0}, {-15, 0}, {-14, 13}, {-13, 0}, {-11, 11}, {-5, 11}, {-12, 1}, {-10, 11}, {-8, 11},
            {-9, 11}, {-7, 15}, {-6, 0},   {-4, 15}, {-3, 0},   {-2, 0},  {-1, 0},  {0, 1},    {-17, 1}, {5, 1},
        };
        for (const auto& row : table)
            QTest::addRow("%d", row.first) << row.first << row.second;
    }
    void moduleErrorsBecomeResults()
    {
        QFETCH(int, code);
        QFETCH(int, result);
        QCOMPARE(TFunctionThread::convertKvomError(code), result);
    }

    void aPendingRequestRefusesTheNext()
    {
        TFunctionThread thread;
        QVERIFY(thread.requestForAction(TFunctionThread::actBegin));
        QVERIFY(!thread.requestForAction(TFunctionThread::actGo));
        QCOMPARE(thread.requestedAction(), int(TFunctionThread::actBegin));

        TFunctionThread other;
        QVERIFY(other.requestForAction(TFunctionThread::actActivationDone));
        QVERIFY(!other.requestForAction(TFunctionThread::actStop));
        QCOMPARE(other.requestedAction(), int(TFunctionThread::actActivationDone));
    }

    // ---- hand-over ---------------------------------------------------------

    void twoQuestionsWaitForTheirOwnAnswers()
    {
        TFunctionThread thread;
        thread.setClock(std::make_shared<TVirtualFunctionClock>());
        QList<Request> requests;
        // The form's side: the slot records in the service thread, the GUI
        // answers later.
        QObject gui;
        connect(thread.notificationInterface(), &TNotificationInterface::onMessageRequested, &gui,
                [&](const QString& text, const QString&, int kind) {
                    requests.append({text, kind, getMessageResult()});
                    setMessageResult(requests.size() == 1 ? 1 : 0);
                },
                Qt::QueuedConnection);

        QList<int> answers;
        runBeside([&] {
            answers << TFunctionThread::showUserMessage(QStringLiteral("first"), QStringLiteral("c"), 0);
            answers << TFunctionThread::showUserMessage(QStringLiteral("second"), QStringLiteral("c"), 0);
        });
        QCOMPARE(answers, (QList<int>{1, 0}));
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(1).text, QStringLiteral("second"));
        // The second question did not see the first answer.
        QCOMPARE(requests.at(1).wordAtRequest, kAnswerPending);

        // The activation hand-over answers what the dialog gave.
        connect(thread.notificationInterface(), &TNotificationInterface::onActivationRequested, &gui,
                [](int code, int wait) { setActivationResult(wait == 1 ? -code : 0); }, Qt::QueuedConnection);
        int activation = 0;
        runBeside([&] { activation = TFunctionThread::showActivation(7, 1); });
        QCOMPARE(activation, -7);
    }

    // The answer itself wakes the waiting thread: on a clock where a single
    // look at the answer word every so often would take minutes of real
    // time, both hand-overs still come back as soon as the GUI answers.
    void anAnswerWakesTheWaitAtOnce()
    {
        TFunctionThread thread;
        thread.setClock(std::make_shared<TVirtualFunctionClock>(1000.0));
        QObject gui;
        connect(thread.notificationInterface(), &TNotificationInterface::onMessageRequested, &gui,
                [] { setMessageResult(1); }, Qt::QueuedConnection);
        connect(thread.notificationInterface(), &TNotificationInterface::onActivationRequested, &gui,
                [](int code, int) { setActivationResult(-code); }, Qt::QueuedConnection);
        std::atomic<int> message{-99};
        std::atomic<int> activation{-99};
        std::unique_ptr<QThread> asker(QThread::create([&] {
            message = TFunctionThread::showUserMessage(QStringLiteral("q"), QStringLiteral("c"), 0);
            activation = TFunctionThread::showActivation(5, 1);
        }));
        asker->start();
        QTRY_VERIFY_WITH_TIMEOUT(asker->isFinished(), 60000);
        QCOMPARE(message.load(), 1);
        QCOMPARE(activation.load(), -5);
    }

    void aStopEndsTheWaitAtOnce()
    {
        // Each poll would take minutes of real time: only the stop can end
        // the wait while the test still runs.
        TFunctionThread thread;
        thread.setClock(std::make_shared<TVirtualFunctionClock>(1000.0));
        // Counted in the asking thread as it asks.
        std::atomic<int> asked{0};
        connect(thread.notificationInterface(), &TNotificationInterface::onMessageRequested, this, [&] { ++asked; },
                Qt::DirectConnection);
        int answer = 0;
        Worker worker([&] { answer = TFunctionThread::showUserMessage(QStringLiteral("q"), QStringLiteral("c"), 0); });
        QTRY_COMPARE(asked.load(), 1);
        thread.kill();
        QVERIFY(worker.finish());
        QCOMPARE(answer, kAnswerPending);
    }

    void theThreadBuiltLastServesTheHandOver()
    {
        auto first = std::make_unique<TFunctionThread>();
        TFunctionThread second;
        QSignalSpy viaFirst(first->notificationInterface(), &TNotificationInterface::onMessageRequested);
        QSignalSpy viaSecond(second.notificationInterface(), &TNotificationInterface::onMessageRequested);
        connect(second.notificationInterface(), &TNotificationInterface::onMessageRequested, this,
                [] { setMessageResult(1); }, Qt::DirectConnection);
        QCOMPARE(TFunctionThread::showUserMessage(QStringLiteral("q"), QString(), 0), 1);
        QCOMPARE(viaFirst.size(), 0);
        QCOMPARE(viaSecond.size(), 1);
        // The older one going away leaves the newer one serving.
        first.reset();
        QCOMPARE(TFunctionThread::showUserMessage(QStringLiteral("q"), QString(), 0), 1);
        QCOMPARE(viaSecond.size(), 2);
    }

    // ---- GUI-thread calls and the clock ------------------------------------

    void guiCallsRunInTheGuiThreadOrNotAtAll()
    {
        std::atomic<bool> stop{false};
        QThread* ranIn = nullptr;
        bool ran = false;
        runBeside([&] { ran = runInGuiThread([&] { ranIn = QThread::currentThread(); }, stop); });
        QVERIFY(ran);
        QCOMPARE(ranIn, qApp->thread());

        // Given up before the GUI thread got to it: it never runs.
        bool called = false;
        stop = true;
        Worker worker([&] { ran = runInGuiThread([&] { called = true; }, stop); });
        QVERIFY(worker.finish());
        QCoreApplication::processEvents();
        QVERIFY(!ran);
        QVERIFY(!called);

        std::atomic<bool> later{false};
        Worker waiting([&] { ran = runInGuiThread([&] { called = true; }, later); });
        QTest::qSleep(20);  // the call is queued; the GUI thread does not look
        later = true;
        QVERIFY(waiting.finish());
        QCoreApplication::processEvents();
        QVERIFY(!ran);
        QVERIFY(!called);
    }

    void waitsReadTheThreadsClock()
    {
        auto clock = std::make_shared<TVirtualFunctionClock>();
        TFunctionThread thread;
        thread.setClock(clock);
        thread.setGrabTime(20000);
        // pause() is the thread's own wait, called here from the test.
        guithread::TWaitAllowed threadsWait;
        QCOMPARE(thread.iGrabStart, qint64(0));
        QVERIFY(thread.pause(60000));
        QCOMPARE(thread.now(), qint64(60000));
        thread.setCheckTime(1000);
        QCOMPARE(thread.iCheckStart, qint64(60000));
        QCOMPARE(thread.iCheckTime, 1000);
        thread.kill();
        QVERIFY(!thread.pause(10));
        QCOMPARE(thread.now(), qint64(60000));

        // The real clock runs in the nominal milliseconds of the scale.
        TKvomTiming::setScale(0.01);
        TScaledFunctionClock scaled;
        std::atomic<bool> stop{false};
        QVERIFY(scaled.sleep(5000, stop));
        const qint64 slept = scaled.now();
        QVERIFY(slept >= 5000);
        // A scale set back does not turn the clock back.
        TKvomTiming::setScale(1.0);
        QVERIFY(scaled.now() >= slept);
    }

    // ---- plan of a function --------------------------------------------

    void planOfAFunction_data()
    {
        QTest::addColumn<QString>("car");
        QTest::addColumn<int>("function");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("macro");
        QTest::addColumn<QList<int>>("systems");
        QTest::addColumn<int>("messages");

        const QByteArray all = "[plant]\ncount=3\n1=1\n2=7\n3=246\n";
        QTest::newRow("function 12 runs the service system alone")
            << "TS00000000000001" << 12 << all << QString() << QList<int>{246} << 0;
        QTest::newRow("function 15 as well") << "TS00000000000001" << 15 << all << QString() << QList<int>{246} << 0;
        QTest::newRow("other functions keep every listed system")
            << "TS00000000000001" << 5 << all << QString() << QList<int>{1, 7, 246} << 0;
        QTest::newRow("only listed systems") << "TS00000000000001" << 5 << QByteArray("[plant]\ncount=1\n1=7\n")
                                             << QString() << QList<int>{7} << 0;
        QTest::newRow("135 adds the engine")
            << "TS00000000000002" << 5 << QByteArray("[plant]\ncount=2\n1=135\n2=7\n") << QString()
            << QList<int>{1, 7} << 0;
        QTest::newRow("no function file: the vehicle's systems")
            << "TS00000000000001" << 5 << QByteArray() << QString() << QList<int>{1, 7, 246} << 0;
        QTest::newRow("98 without 21: the service-lamp messages")
            << "TS00000000000001" << 5 << QByteArray("[plant]\ncount=2\n1=98\n2=7\n") << QString() << QList<int>{7}
            << 2;
        QTest::newRow("emission check keeps the engine")
            << "TS00000000000001" << 12 << all << "ITV SCAN DTC" << QList<int>{1} << 0;
    }
    void planOfAFunction()
    {
        QFETCH(QString, car);
        QFETCH(int, function);
        QFETCH(QByteArray, file);
        QFETCH(QString, macro);
        QFETCH(QList<int>, systems);
        QFETCH(int, messages);

        QVERIFY(m_engine->selectCarById(car));
        const QString path = functionFolder() + QStringLiteral("f%1.ini").arg(function);
        QFile::remove(path);
        if (!file.isEmpty())
            QVERIFY(testsupport::writeFile(path, file));
        strMacroFunctionSel = macro;

        TFunctionThread thread;
        thread.setDbadEngine(m_engine.get());
        QList<int> kinds;
        connect(thread.notificationInterface(), &TNotificationInterface::onMessageRequested, this,
                [&](const QString&, const QString&, int kind) {
                    kinds << kind;
                    setMessageResult(1);
                },
                Qt::DirectConnection);
        thread.fillFunctionPlantList(function);
        QFile::remove(path);

        TScanPlantList* plan = thread.getScanPlantList();
        QCOMPARE(systemsOf(plan), systems);
        QCOMPARE(plan->iFunction, function);
        if (messages == 2)
            QCOMPARE(kinds, (QList<int>{kMessageNotice, kMessageQuestion}));
        else
            QCOMPARE(kinds.size(), messages);
        // The lamp's question is answered (yes here) and the answer filed
        // with the plan, which it does not change.
        QCOMPARE(plan->lstAnswers.size(), messages == 2 ? 1 : 0);
        if (messages == 2) {
            QVERIFY(plan->lstAnswers.first().strQuestion.startsWith(QStringLiteral("L'operazione di reset")));
            QVERIFY(plan->lstAnswers.first().blYes);
        }
        // Without a function file nothing is completed.
        if (file.isEmpty())
            QVERIFY(plan->findPlant(1)->pEcuList->isEmpty());
    }

    void emissionCheckTakesTheFirstEngineUnit()
    {
        QVERIFY(testsupport::writeFile(functionFolder() + QStringLiteral("f12.ini"),
                                       "[plant]\ncount=3\n1=1\n2=7\n3=246\n"));
        strMacroFunctionSel = QStringLiteral("ITV SCAN DTC");
        TFunctionThread thread;
        thread.setDbadEngine(m_engine.get());
        thread.fillFunctionPlantList(12);
        QFile::remove(functionFolder() + QStringLiteral("f12.ini"));

        const TScanPlantType* engine = thread.getScanPlantList()->findPlant(1);
        QVERIFY(engine);
        QCOMPARE(engine->pEcuList->count(), 1);
        TScanEcuItem* unit = engine->pEcuList->first();
        QCOMPARE(unit->ecuRecord.text(14, 16), QStringLiteral("ENGINE512"));
        QCOMPARE(unit->systemNumberText(), QStringLiteral("489"));
        QCOMPARE(unit->ecuRecord.data[81], '\0');
        QCOMPARE(unit->ecuDataAsString(), QStringLiteral("gestione motore/controllo emissioni"));
    }

    // The thread works on the copies it took, whatever the screens change
    // in the globals and the shared record meanwhile; a new copy sees them.
    void runReadsItsOwnCopies()
    {
        QVERIFY(testsupport::writeFile(functionFolder() + QStringLiteral("f12.ini"),
                                       "[plant]\ncount=3\n1=1\n2=7\n3=246\n"));
        strMacroFunctionSel = QStringLiteral("ITV SCAN DTC");
        CommonArea->carDatabase.strNumeroSistema = QStringLiteral("223");
        TFunctionThread thread;
        thread.setDbadEngine(m_engine.get());

        QTemporaryDir elsewhere;
        strSubDirFiles = elsewhere.path() + QLatin1Char('/');
        strMacroFunctionSel.clear();
        CommonArea->carDatabase.strNumeroSistema = QStringLiteral("150");
        QCOMPARE(TFunctionSettings::current().subDirFiles, strSubDirFiles);

        thread.fillFunctionPlantList(12);
        QCOMPARE(systemsOf(thread.getScanPlantList()), QList<int>{1});
        thread.loadParsers();
        QCOMPARE(thread.iSystemNumber, 223);
        QCOMPARE(thread.vehicle().strNumeroSistema, QStringLiteral("223"));

        {
            // The plan, built in the thread, reads the installed copy.
            const TFunctionSettings::Scope scope(&thread.settings());
            QCOMPARE(TFunctionSettings::current().subDirFiles, m_root);
            QCOMPARE(TFunctionSettings::current().macroFunctionSel, QStringLiteral("ITV SCAN DTC"));
        }
        QCOMPARE(TFunctionSettings::current().subDirFiles, strSubDirFiles);

        thread.takeSettings();
        thread.loadParsers();
        QCOMPARE(thread.iSystemNumber, 150);
        QCOMPARE(thread.settings().subDirFiles, strSubDirFiles);
    }

    // ---- catalogues --------------------------------------------------------

    void cataloguesOfAUnit_data()
    {
        QTest::addColumn<QString>("errorList");
        QTest::addColumn<QByteArray>("listed");
        QTest::addColumn<bool>("ownMakerList");
        QTest::newRow("maker list") << " 7 " << QByteArray("7;Maker_X;\n") << true;
        QTest::newRow("no error list") << "0" << QByteArray("7;Maker_X;\n") << false;
        QTest::newRow("blank error list") << "  " << QByteArray("7;Maker_X;\n") << false;
        QTest::newRow("name leaving the folder") << "7" << QByteArray("7;../Maker_X;\n") << false;
        QTest::newRow("name with a dot") << "7" << QByteArray("7;maker_x.zip;\n") << false;
        QTest::newRow("catalogue missing") << "7" << QByteArray("7;other;\n") << false;
    }
    void cataloguesOfAUnit()
    {
        QFETCH(QString, errorList);
        QFETCH(QByteArray, listed);
        QFETCH(bool, ownMakerList);

        const QString text = textFolder() + QLatin1Char('/');
        const QString plain = m_root + QStringLiteral("plain.txt");
        QVERIFY(testsupport::writeFile(plain, QByteArray(80, ' ')));
        QVERIFY(cryptFile(plain, text + QStringLiteral("errsae.zip")));
        QVERIFY(cryptFile(plain, text + QStringLiteral("maker_x.zip")));
        QVERIFY(cryptFile(plain, m_root + QStringLiteral("plugins/diagnosi/text/maker_x.zip")));
        QVERIFY(testsupport::writeFile(plain, listed));
        QVERIFY(compressFile(plain, text + QStringLiteral("errlist.zip")));
        QVERIFY(testsupport::writeFile(plain, "1;Centralina;\n"));
        QVERIFY(compressFile(plain, text + QStringLiteral("ecu.zip")));
        QFile::remove(text + QStringLiteral("ecu.txt"));

        CommonArea->carDatabase.strErrlist = errorList;
        CommonArea->carDatabase.strNumeroSistema = QStringLiteral("223");
        TFunctionThread thread;
        thread.iNumErrori = 5;
        thread.blInfoWarned = true;
        thread.loadParsers();

        QCOMPARE(thread.iSystemNumber, 223);
        QCOMPARE(thread.iNumErrori, 0);
        QVERIFY(!thread.blInfoWarned);
        QVERIFY(thread.pErrorsSae && thread.pEcuCatalogue && thread.pStatesCatalogue && thread.pPositionsCatalogue);
        // The control-unit catalogue is unpacked next to its archive and kept.
        QVERIFY(QFile::exists(text + QStringLiteral("ecu.txt")));
        QCOMPARE(thread.pErrorsMaker != thread.pErrorsSae, ownMakerList);
        const QString saeCopy = thread.pErrorsSae->fileName();
        QVERIFY(saeCopy.startsWith(getTemporanyPath()));
        QVERIFY(QFile::exists(saeCopy));
        if (ownMakerList) {
            QVERIFY(thread.pErrorsMaker->fileName().endsWith(QStringLiteral("errmake.txt")));
            QVERIFY(thread.pErrorsMaker->fileName() != saeCopy);
        }

        // The next unit's catalogues are copies of their own; the old ones go.
        thread.loadParsers();
        QVERIFY(thread.pErrorsSae->fileName() != saeCopy);
        QVERIFY(!QFile::exists(saeCopy));
    }

    void missingCataloguesAreEmpty()
    {
        QDir(textFolder()).removeRecursively();
        CommonArea->carDatabase.strErrlist = QStringLiteral("7");
        TFunctionThread thread;
        thread.loadParsers();
        QVERIFY(thread.pErrorsSae);
        QCOMPARE(thread.pErrorsMaker, thread.pErrorsSae);
        QCOMPARE(thread.pEcuCatalogue->getShortDescription(257), QString());
        QVERIFY(QDir().mkpath(textFolder()));
    }
};

QTEST_MAIN(TestFunctionThread)
#include "tst_functionthread.moc"
