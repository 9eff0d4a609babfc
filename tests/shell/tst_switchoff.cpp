// The tester switched off, rebooted or quit during a diagnosis of the demo
// installation (module emulator on the port main.ini names): by F11 →
// "Spegnimento strumento" on the real main window, and by the script verbs
// that end the program. The session's report is filed as leaving by Escape
// files it, before the program ends. The board's poweroff and reboot are
// recording stand-ins first on PATH.

#include "core/globals.h"
#include "core/tclock.h"
#include "link/leggikvom1.h"
#include "services/last50index.h"
#include "shell/commonarea.h"
#include "shell/mainform.h"
#include "sim/modulesim.h"
#include "tests/support/demoroad.h"
#include "tests/support/demosession.h"
#include "tests/support/keypad.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tinputdata.h"
#include "widgets/tlicenseagreement.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"

#include "diagnosis/tdiagnosiform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace switchoff {

QString newestReport()
{
    return TLast50Index(TLast50Index::Diagnosis).entry(1).strFile;
}

// The report's text with its character references resolved.
QString plainText(const QByteArray& html)
{
    QString text = QString::fromLatin1(html);
    static const QRegularExpression reference(QStringLiteral("&#(\\d+);"));
    QString out;
    qsizetype at = 0;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(at, m.capturedStart() - at) + QChar(m.captured(1).toInt());
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

} // namespace switchoff

class TestSwitchOff : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void reportFiledBeforeTheEnd_data();
    void reportFiledBeforeTheEnd();

private:
    QTemporaryDir m_bin;
    QByteArray m_path;
    std::unique_ptr<demoroad::DemoSession> m_session;
};

void TestSwitchOff::initTestCase()
{
    QVERIFY(m_bin.isValid());
    for (const char* name : {"poweroff", "reboot"}) {
        const QString path = m_bin.filePath(QLatin1String(name));
        QVERIFY(testsupport::writeFile(
            path, QStringLiteral("#!/bin/sh\necho \"%1 $*\" >> \"%2\"\n").arg(QLatin1String(name), m_bin.filePath(QStringLiteral("calls"))).toLocal8Bit()));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    m_path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + m_path);
}

void TestSwitchOff::cleanupTestCase()
{
    qputenv("PATH", m_path);
}

void TestSwitchOff::cleanup()
{
    m_session.reset();
    QFile::remove(m_bin.filePath(QStringLiteral("calls")));
}

void TestSwitchOff::reportFiledBeforeTheEnd_data()
{
    QTest::addColumn<QString>("how");
    // "menu": F11, then the last entry of the function menu.
    QTest::newRow("function menu") << "menu";
    QTest::newRow("poweroffsystem") << "poweroffsystem()";
    QTest::newRow("rebootsystem") << "rebootsystem()";
    QTest::newRow("quitapplication") << "quitapplication()";
}

// A diagnosis linked a few seconds, its first reading not yet due: the
// tester is switched off. The report is in the index, with the start, the
// first reading taken then and the stop, before the program ends or the
// board is told to.
void TestSwitchOff::reportFiledBeforeTheEnd()
{
    QFETCH(QString, how);
    m_session = std::make_unique<demoroad::DemoSession>(0.5);
    if (QTest::currentTestFailed())
        return;
    QGenericFormModal::setModalAnswerer([](QGenericFormModal* d) -> TModalAnswer {
        // The terms page and the function menu take the keys.
        if (qobject_cast<TSelectBox*>(d) || qobject_cast<TLicenseAgreement*>(d))
            return {};
        return {true, 1, 0};
    });
    // The report's prompts (km, plate) are confirmed as they are.
    QTimer prompts;
    QObject::connect(&prompts, &QTimer::timeout, [] {
        auto* input = qobject_cast<TInputData*>(QApplication::activeModalWidget());
        if (input && input->isVisible())
            keypad::keyClick(input->field(), Qt::Key_Return);
    });
    prompts.start(50);
    TDiagnosiForm* diagnosis = nullptr;
    demoroad::openDiagnosis(&m_session->main, &diagnosis);
    QVERIFY(diagnosis);
    QVERIFY(!diagnosis->report.firstReadingDone());
    // The reading is the end's to take.
    diagnosis->timerGrabValues->stop();
    const QString before = switchoff::newestReport();

    QString filedAtTheEnd;
    QString callsAtTheEnd = QStringLiteral("-");
    const QString calls = m_bin.filePath(QStringLiteral("calls"));
    const auto look = [&] {
        filedAtTheEnd = switchoff::newestReport();
        callsAtTheEnd = QString::fromLatin1(testsupport::readFile(calls)).trimmed();
    };
    if (how == QLatin1String("menu") || how == QLatin1String("quitapplication()")) {
        // The program's loop ends: run inside it.
        QTimer menu;
        QObject::connect(&menu, &QTimer::timeout, [] {
            auto* box = qobject_cast<TSystemSelectBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            for (int i = 0; i < 8; ++i)
                keypad::keyClick(box, Qt::Key_Down);
            keypad::keyClick(box, Qt::Key_Return);
        });
        menu.start(50);
        QTimer::singleShot(0, diagnosis, [diagnosis, how] {
            if (how == QLatin1String("menu"))
                keypad::keyClick(diagnosis, Qt::Key_F11);
            else
                diagnosis->executeAction(how);
        });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(120000);
        connect(qApp, &QCoreApplication::aboutToQuit, this, look);
        const int ended = QCoreApplication::exec();
        disconnect(qApp, &QCoreApplication::aboutToQuit, this, nullptr);
        menu.stop();
        QCOMPARE(ended, 0);
    } else {
        diagnosis->executeAction(how);
        look();
        QVERIFY2(callsAtTheEnd.startsWith(how.left(how.indexOf(QLatin1String("system")))), qPrintable(callsAtTheEnd));
    }
    QVERIFY2(!filedAtTheEnd.isEmpty() && filedAtTheEnd != before, qPrintable(filedAtTheEnd));
    const QString report = switchoff::plainText(testsupport::readFile(m_session->install.filePath(filedAtTheEnd)));
    for (const char* text : {"INIZIO ORA TEST", "PRIMA LETTURA PARAMETRI/STATI", "COMUNICAZIONE INTERROTTA DALL"})
        QVERIFY2(report.contains(QLatin1String(text)), qPrintable(QLatin1String(text) + QStringLiteral(" missing in ") + report));
}

QTEST_MAIN(TestSwitchOff)
#include "tst_switchoff.moc"
