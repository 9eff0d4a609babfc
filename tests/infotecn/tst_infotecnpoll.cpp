// The technical-information form's error poll against the in-process module
// emulator: a control unit with stored errors, then none, then a module
// thread gone idle; each of the four events reaches the description once per
// change of state, however often the poll runs.

#include "core/globals.h"
#include "core/util.h"
#include "infotecn/tinfotecnform.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "sim/modulesim.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/formprobe.h"
#include "tests/support/modulerig.h"
#include "tests/support/testscreen.h"
#include "tests/support/testsupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace linktest;

class TestInfotecnPoll : public QObject, protected ModuleBench
{
    Q_OBJECT

    QTemporaryDir m_config;
    QString m_previousConfiguration;
    std::unique_ptr<TInfotecnForm> m_form;

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        TKvomTiming::setScale(0.05);
        m_previousConfiguration = strConfigurationDirectory;
        strConfigurationDirectory = m_config.path();
        QByteArray description = "<doc>\n<events>\n";
        for (const char* e : {"onEcuComunicationUp", "onEcuComunicationDown", "onEcuErrorActive", "onEcuErrorInactive"})
            description += QByteArray("event ") + e + "{\n\trequestactiontomainform(" + e + ");\n}\n";
        description += "</events>\n</doc>\n";
        const QString path = m_config.filePath(QStringLiteral("infotecn_configuration.xml"));
        QVERIFY(testsupport::writeFile(path + ".plain", description));
        QVERIFY(cryptFile(path + ".plain", path));
    }

    void cleanupTestCase()
    {
        strConfigurationDirectory = m_previousConfiguration;
        TKvomTiming::setScale(1.0);
        QGenericForm::destroyCommonParsers();
        releaseSharedRecord();
    }

    void init()
    {
        QString error;
        QVERIFY2(openModule(error), qPrintable(error));
        QVERIFY(fixture::write(*data));
    }

    void cleanup()
    {
        m_form.reset();
        if (CommonArea)
            CommonArea->pKvomThread = nullptr;
        closeModule();
    }

    void eachEventOncePerChange()
    {
        QVERIFY(loadFixtureSystem(*link, *t, fixture::scenario()));
        t->startStopThread(TKvomTypes::RUN_COMMUNICATE);
        m_form = std::make_unique<TInfotecnForm>(nullptr, QByteArray("plugins/infotecn"));
        CommonArea->pKvomThread = t;
        QSignalSpy events(m_form.get(), &TBaseWidget::requestActionToMainForm);
        auto seen = [&](const char* e) { return testsupport::requested(events).contains(QLatin1String(e)); };
        // The poll starts once the worker has read the unit's errors.
        QVERIFY(QTest::qWaitFor(
            [&] {
                TerroriA list[100];
                int n = 0;
                return t->elencoErrori(list, n) == 1 && n > 0;
            },
            20000));
        m_form->timerUpdateErrori->start();

        QVERIFY(QTest::qWaitFor([&] { return seen("onEcuErrorActive"); }, 20000));

        // The unit's errors are repaired: the next error poll reads none.
        TSimScenario s = link->sim.scenario();
        s.errors.clear();
        link->sim.setScenario(s);
        QVERIFY(QTest::qWaitFor([&] { return seen("onEcuErrorInactive"); }, 20000));

        t->startStopThread(TKvomTypes::RUN_IDLE);
        QVERIFY(QTest::qWaitFor([&] { return seen("onEcuComunicationDown"); }, 20000));
        // Some more polls in the same state raise nothing new.
        QTest::qWait(5 * TInfotecnForm::kErrorPollMs);
        QCOMPARE(testsupport::requested(events),
                 (QStringList{"onEcuComunicationUp", "onEcuErrorActive", "onEcuErrorInactive", "onEcuComunicationDown"}));
    }
};

QTEST_MAIN(TestInfotecnPoll)
#include "tst_infotecnpoll.moc"
