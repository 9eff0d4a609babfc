// Scripts that call themselves: a function calling itself and a bar switch
// whose start event switches again end at the nesting bound with false and
// one warning, instead of overflowing the stack; nesting below the bound runs
// as before, and the bound is free again afterwards. The two inputs are kept
// in tests/data/damaged/script.

#include "core/globals.h"
#include "demo/packer/packer.h"
#include "shell/describedform.h"
#include "shell/genericpluginform.h"
#include "tests/support/damagedinput.h"
#include "tests/support/testscreen.h"
#include "tests/support/testsupport.h"
#include "widgets/tbuttongroup.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray fixture(const char* name)
{
    return testsupport::readFile(testsupport::sourcePath(QStringLiteral("tests/data/damaged/script/"))
                                 + QLatin1String(name));
}

// The warning of a refused block, naming the block.
void expectDepthWarning(const QString& block)
{
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("nested deeper than %1 in \"%2\"")
                                                .arg(TBaseWidget::kMaxScriptDepth)
                                                .arg(QRegularExpression::escape(block))));
}

} // namespace

class TestScriptDepth : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_configuration;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_configuration = strConfigurationDirectory;
    }

    void cleanup() { strConfigurationDirectory = m_configuration; }

    void cleanupTestCase()
    {
        QGenericForm::destroyCommonParsers();
        releaseSharedRecord();
    }

    // The reproducer: an event whose function calls itself.
    void functionCallingItself()
    {
        const QList<QByteArray> parts = damagedinput::split(fixture("action-self-call"));
        QCOMPARE(parts.size(), 2);
        TTestScreen screen;
        screen.eventList << QString::fromUtf8(parts.at(0));
        screen.functionList << QString::fromUtf8(parts.at(1));
        expectDepthWarning(QStringLiteral("f"));
        QVERIFY(!screen.executeActionForEvent(QStringLiteral("onX")));
        // The bound is given back as the calls unwind: the same event fails
        // the same way again, and a plain one runs.
        expectDepthWarning(QStringLiteral("f"));
        QVERIFY(!screen.executeActionForEvent(QStringLiteral("onX")));
        screen.eventList << QStringLiteral("event onY{a();}  ");
        QVERIFY(screen.executeActionForEvent(QStringLiteral("onY")));
        QCOMPARE(screen.calls, QStringList{"a"});
    }

    // Where it stops: the event is the first level, so the function's own
    // instructions run at every level up to the bound, and nothing after the
    // refused call runs at any level.
    void boundCountsEveryLevel()
    {
        TTestScreen screen;
        screen.eventList << QStringLiteral("event onX{executefunction f;}  ");
        screen.functionList << QStringLiteral("function f{a();executefunction f;b();}  ");
        expectDepthWarning(QStringLiteral("f"));
        QVERIFY(!screen.executeActionForEvent(QStringLiteral("onX")));
        QCOMPARE(screen.calls.count(QStringLiteral("a")), TBaseWidget::kMaxScriptDepth - 1);
        QVERIFY(!screen.calls.contains(QStringLiteral("b")));
    }

    // Deep but finite scripts run as before: calls nested up to the bound,
    // with an if block on the way.
    void nestingBelowTheBoundRuns()
    {
        TTestScreen screen;
        const int calls = TBaseWidget::kMaxScriptDepth - 2;   // event and if block take a level each
        screen.eventList << QStringLiteral("event onX{if(a()==true){executefunction f1;}}  ");
        for (int i = 1; i < calls; ++i)
            screen.functionList << QStringLiteral("function f%1{executefunction f%2;}  ").arg(i).arg(i + 1);
        screen.functionList << QStringLiteral("function f%1{z();}  ").arg(calls);
        QVERIFY(screen.executeActionForEvent(QStringLiteral("onX")));
        QCOMPARE(screen.calls, (QStringList{"a", "z"}));
    }

    // The reproducer: a UI description whose start event switches two bars
    // and whose switch's start event switches them again. The form is built
    // (its start event fails), the bars stay as they were.
    void barSwitchRaisingItself()
    {
        QDir dir(m_dir.path());
        QVERIFY(dir.mkpath(QStringLiteral("conf")));
        const QString plain = m_dir.filePath(QStringLiteral("plain.xml"));
        QVERIFY(testsupport::writeFile(plain, fixture("screen-switch-recursion.xml")));
        QVERIFY(packer::packUiDescription(plain, m_dir.filePath(QStringLiteral("conf/switch.xml"))));
        strConfigurationDirectory = m_dir.filePath(QStringLiteral("conf"));

        expectDepthWarning(QStringLiteral("onStartSwitchEnviroment_A_B"));
        TDescribedForm form(nullptr, "switchform", QByteArray(), QStringLiteral("/switch.xml"));
        TButtonGroup* a = form.getEnviroment(QStringLiteral("A"));
        TButtonGroup* b = form.getEnviroment(QStringLiteral("B"));
        QVERIFY(a && b);
        QVERIFY(!a->isHidden());
        QVERIFY(b->isHidden());

        // Asked again by a script: false, the same warning, nothing switched.
        expectDepthWarning(QStringLiteral("onStartSwitchEnviroment_A_B"));
        QVERIFY(!form.processInstructions(QStringLiteral("switchenviroment(A,B);")));
        QVERIFY(!a->isHidden());
        QVERIFY(b->isHidden());
    }
};

QTEST_MAIN(TestScriptDepth)
#include "tst_scriptdepth.moc"
