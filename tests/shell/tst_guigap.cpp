// The GUI thread's event loop while the module never answers: a system load,
// a control-unit link, a reset and the close of the module thread (a
// diagnosis or road-test form leaving) each come back at once and leave the
// loop turning. The longest gap between the ticks of a GUI timer is printed
// for each; what is asserted is that each call returned before its outcome.

#include "core/globals.h"
#include "demo/packer/packer.h"
#include "link/kvomcodes.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "shell/mainform.h"
#include "sim/modulesim.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/guigap.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestGuiGap : public QObject
{
    Q_OBJECT

    QTemporaryDir m_install;
    std::unique_ptr<linktest::BoardStubs> m_stubs;
    TModuleSimulator m_sim;
    frmMainForm* m_main = nullptr;

    void selectSystem()
    {
        TCarDatabase car = TCarDatabase::null;
        car.strNumeroSistema = QStringLiteral("101");
        car.strVariante = QStringLiteral("@A");
        car.strSettaggioMultiplexer = QStringLiteral("000F00100000");
        car.iPlantCode = 101;
        car.iSystemSelected = 1;
        car.strMarca = QStringLiteral("AURELIA");
        CommonArea->carDatabase = car;
    }

    static kvomThread* module() { return CommonArea ? CommonArea->pKvomThread : nullptr; }

    static void report(const char* path, const TGuiGapProbe& gaps)
    {
        qInfo("%s: longest gap of the GUI event loop %lld ms", path, gaps.longestMs());
    }

private slots:
    void initTestCase()
    {
        // Time-outs closer to the real ones, so that a wait would show.
        TKvomTiming::setScale(0.2);
        QVERIFY(packer::buildInstallation(testsupport::sourcePath(QStringLiteral("demo")), m_install.path()));
        m_stubs = std::make_unique<linktest::BoardStubs>(m_install.path());
        QString error;
        QVERIFY2(m_sim.loadScenario(testsupport::sourcePath(QStringLiteral("demo/kvom/module.ini")), &error),
                 qPrintable(error));
        QVERIFY2(m_sim.start(m_install.filePath(QStringLiteral("ttyKVOM")), &error), qPrintable(error));
        strConfigurationDirectory = QStringLiteral("default_configuration");
        m_main = new frmMainForm(nullptr, nullptr, Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    }

    void cleanupTestCase()
    {
        delete m_main;
        m_sim.stop();
        m_stubs.reset();
        TKvomTiming::setScale(1.0);
    }

    void cleanup()
    {
        m_sim.setAnswering(true);
        m_main->destroyDiagnosisThread();
    }

    // The load of a system on a module that never answers ends in an error.
    void systemLoad()
    {
        m_sim.setAnswering(false);
        selectSystem();
        TGuiGapProbe gaps;
        m_main->createDiagnosisThread(0);
        kvomThread* t = module();
        QVERIFY(t);
        QVERIFY(!t->blSystemLoaded.load());
        QCOMPARE(t->iErrorCode.load(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(t->iErrorCode.load() != 0, 120000);
        QVERIFY(!t->blSystemLoaded.load());
        report("system load", gaps);
    }

    // The module stops answering once the system is loaded: the link to the
    // control unit is asked for and never made.
    void controlUnitLink()
    {
        selectSystem();
        m_main->createDiagnosisThread(0);
        kvomThread* t = module();
        QVERIFY(t);
        QTRY_VERIFY_WITH_TIMEOUT(t->blSystemLoaded.load() || t->iErrorCode.load() != 0, 60000);
        QVERIFY2(t->blSystemLoaded.load(), qPrintable(QString::number(t->iErrorCode.load())));
        m_sim.setAnswering(false);
        const int frames = m_sim.receivedFrames().size();
        TGuiGapProbe gaps;
        t->startStopThread(TKvomTypes::RUN_COMMUNICATE);
        QCOMPARE(m_sim.receivedFrames().size(), frames);
        // Its tries go unanswered until the worker gives up on the unit.
        QTRY_VERIFY_WITH_TIMEOUT(t->iErrorCode.load() != 0, 120000);
        report("control-unit link", gaps);
    }

    // A reset of a module that never answers.
    void reset()
    {
        m_sim.setAnswering(false);
        CommonArea->carDatabase.iSystemSelected = 0;
        m_main->createDiagnosisThread(0);
        kvomThread* t = module();
        QVERIFY(t);
        QObject receiver;
        int result = -100;
        TGuiGapProbe gaps;
        t->resetKVOMAsync(&receiver, [&result](int r) { result = r; });
        QCOMPARE(result, -100);
        QTRY_VERIFY_WITH_TIMEOUT(result != -100, 120000);
        QTRY_COMPARE(t->callerOperationsRunning(), 0);
        report("reset", gaps);
    }

    // A form that talks to the vehicle leaves while its module thread waits
    // for a module that never answers: the thread is dropped, not waited for.
    void closeWhileTheModuleIsSilent()
    {
        selectSystem();
        m_main->createDiagnosisThread(0);
        QPointer<kvomThread> t = module();
        QVERIFY(t);
        QTRY_VERIFY_WITH_TIMEOUT(t->blSystemLoaded.load() || t->iErrorCode.load() != 0, 60000);
        QVERIFY2(t->blSystemLoaded.load(), qPrintable(QString::number(t->iErrorCode.load())));
        // The link to the control unit is under way, its exchanges unanswered.
        m_sim.setAnswering(false);
        const int frames = m_sim.receivedFrames().size();
        t->startStopThread(TKvomTypes::RUN_COMMUNICATE);
        QTRY_VERIFY_WITH_TIMEOUT(m_sim.receivedFrames().size() > frames + 1, 60000);
        QVERIFY(t->iErrorCode.load() == 0);
        TGuiGapProbe gaps;
        m_main->destroyDiagnosisThread();
        qInfo("close of the module thread: the call held the GUI event loop %lld ms", gaps.longestMs());
        QVERIFY(!module());
        // Back before the thread ended: it goes by itself later.
        QVERIFY(t);
        QTRY_VERIFY_WITH_TIMEOUT(t.isNull(), 60000);
        report("close of the module thread", gaps);
    }

    // A form leaves while its start note is still being read from a module
    // that never answers: the read goes on on its own thread and the module
    // thread, dropped by the form, is deleted only after it (the sanitizer
    // run sees a read of a deleted handle).
    void closeDuringTheStartNoteRead()
    {
        m_sim.setAnswering(false);
        CommonArea->carDatabase.iSystemSelected = 0;
        m_main->createDiagnosisThread(0);
        QPointer<kvomThread> t = module();
        QVERIFY(t);
        QObject receiver;
        int found = -100;
        t->messaggioInizialeAsync(&receiver, [&found](int f, const TMessage&) { found = f; });
        TGuiGapProbe gaps;
        m_main->destroyDiagnosisThread();
        QVERIFY(!module());
        QTRY_VERIFY_WITH_TIMEOUT(found != -100, 120000);
        QTRY_VERIFY_WITH_TIMEOUT(t.isNull(), 60000);
        report("close during the start-note read", gaps);
    }

    // A form that follows at once: the new module thread waits for the old
    // one to be gone before it starts, and the load asked of it meanwhile
    // survives the old one's deletion.
    void nextModuleThreadStartsOnceTheOldIsGone()
    {
        selectSystem();
        m_main->createDiagnosisThread(0);
        QPointer<kvomThread> old = module();
        QTRY_VERIFY_WITH_TIMEOUT(old->blSystemLoaded.load() || old->iErrorCode.load() != 0, 60000);
        m_sim.setAnswering(false);
        const int frames = m_sim.receivedFrames().size();
        old->startStopThread(TKvomTypes::RUN_COMMUNICATE);
        QTRY_VERIFY_WITH_TIMEOUT(m_sim.receivedFrames().size() > frames + 1, 60000);

        m_main->destroyDiagnosisThread();
        m_sim.setAnswering(true);
        m_main->createDiagnosisThread(0);
        kvomThread* next = module();
        QVERIFY(next && next != old.data());
        if (old)
            QVERIFY(!static_cast<QThread*>(next)->isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(old.isNull(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(next->blSystemLoaded.load() || next->iErrorCode.load() != 0, 60000);
        QVERIFY2(next->blSystemLoaded.load(), qPrintable(QString::number(next->iErrorCode.load())));
    }
    // A copy of reports to the USB key, by real programs (the key's own ones
    // stand-ins, cp copying for real): the call returns before its work has
    // ended, and the loop turns while the files are copied.
    void usbCopy()
    {
        QTemporaryDir board;
        QVERIFY(board.isValid());
        const QString disk = board.filePath(QStringLiteral("disk"));
        const QString key = board.filePath(QStringLiteral("key"));
        const QString big = board.filePath(QStringLiteral("report.bin"));
        const QString bin = board.filePath(QStringLiteral("bin"));
        QVERIFY(testsupport::writeFile(disk, "disk"));
        QVERIFY(QDir().mkpath(key) && QDir().mkpath(bin));
        constexpr qint64 kReportBytes = 32 * 1024 * 1024;
        QVERIFY(testsupport::writeFile(big, QByteArray(kReportBytes, 'r')));
        const auto stub = [&bin](const char* name, const QByteArray& body) {
            const QString path = bin + QLatin1Char('/') + QLatin1String(name);
            return testsupport::writeFile(path, "#!/bin/sh\n" + body)
                && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        QVERIFY(stub("fdisk", "echo \"${2}1 1 1000 1000 b W95\"\n"));
        QVERIFY(stub("mount", "exit 0\n"));
        QVERIFY(stub("umount", "exit 0\n"));
        // cp -r -f <folder> <target>/: the folder stands for the big report.
        QVERIFY(stub("cp", "exec /bin/cp -f '" + big.toLocal8Bit() + "' \"$4$(basename \"$3\")\"\n"));
        const QByteArray savedPath = qgetenv("PATH");
        qputenv("PATH", bin.toLocal8Bit() + ':' + savedPath);
        const QByteArray savedIni = testsupport::readFile(QStringLiteral("main.ini"));
        QVERIFY(testsupport::writeFile(QStringLiteral("main.ini"), savedIni + "\n[usbkey]\nusbkey_device=" + disk.toLocal8Bit()
                                                                       + "\nusbkey_mountpoint=" + key.toLocal8Bit() + "\n"));
        QGenericFormModal::setModalAnswerer([](QGenericFormModal*) { return TModalAnswer{true, 1, 0}; });

        int answered = -1;
        TGuiGapProbe gaps;
        m_main->saveToUsbKey(0, [&answered](bool ok) { answered = ok ? 1 : 0; });
        const bool returnedFirst = answered == -1;
        QTRY_VERIFY_WITH_TIMEOUT(answered != -1, 120000);
        report("USB copy (3 x 32 MiB)", gaps);

        QGenericFormModal::setModalAnswerer(TModalAnswerer());
        qputenv("PATH", savedPath);
        QVERIFY(testsupport::writeFile(QStringLiteral("main.ini"), savedIni));
        QVERIFY(returnedFirst);
        QCOMPARE(answered, 1);
        for (const char* folder : {"last50ad", "last50td", "last50ck"})
            QCOMPARE(QFileInfo(key + QLatin1Char('/') + QLatin1String(folder)).size(), kReportBytes);
    }
};

QTEST_MAIN(TestGuiGap)
#include "tst_guigap.moc"
