// A running diagnosis whose module stops answering, on the in-process
// emulator: stopped as a process is (a pause of the line) while the values
// are on show, across the first reading, past the end of its link, and gone
// for good. The values it left must not read as live: the page and the state
// label say the module does not answer, key 1 saves nothing, the first
// reading waits or is marked incomplete, and the box of a lost link says
// that the link went, not that a load failed.

#include "tests/support/headlessbrowser.h"
#include "core/globals.h"
#include "core/util.h"
#include "core/tclock.h"
#include "core/ttranslator.h"
#include "diagnosis/tdiagnosiform.h"
#include "link/kvomcodes.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "sim/simscenario.h"
#include "tests/dialogs/textfixture.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/formmodule.h"
#include "tests/support/modulerig.h"
#include "tests/support/testsupport.h"
#include "tests/support/listrows.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace linktest;

namespace {

using testsupport::rowsText;

// The rows of the report from the first reading's caption on.
QString firstReadingRows(const TList& list)
{
    const QString rows = rowsText(list);
    const qsizetype at = rows.indexOf(QStringLiteral("#*/?05"));
    return at < 0 ? QString() : rows.mid(at);
}

const QString kSilentState = QStringLiteral("Il modulo autodiagnosi non risponde");
// (A constant of the file, not a member initialised in the test class: for
// such a class the board's compiler, whose destructors hand the object back,
// takes the deleting destructor for one that uses the object after freeing
// it, and warns.)
const QString kModuleLinkLostBox = QStringLiteral("La comunicazione con il modulo autodiagnosi si è interrotta "
                                                  "durante la lettura dei dati. Verificare il collegamento del modulo.");

} // namespace

class TestDiagnosisSilence : public QObject, protected FormModuleBench
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(env.setUp(1));
        subDirLanguage = QStringLiteral("ita");
        QGenericFormModal::setModalAnswerer([this](QGenericFormModal* d) -> TModalAnswer {
            if (auto* box = qobject_cast<TMessageBox*>(d))
                boxTexts.append(box->getTextLabel()->text().simplified());
            return {true, 1, 0};
        });
    }

    void cleanupTestCase()
    {
        QGenericFormModal::setModalAnswerer({});
        QGenericForm::destroyCommonParsers();
    }

    void init()
    {
        QString error;
        QVERIFY2(openFormModule(error), qPrintable(error));
        QVERIFY(writeEobdSystem());
        boxTexts.clear();
    }

    void cleanup()
    {
        dialogtest::dropPendingModalActions();
        delete form;
        form = nullptr;
        closeFormModule();
        TTranslator::getInstance()->closeTranslator();
        TKvomTiming::setScale(1.0);
    }

    // A pause of 3.5 s while the values are on show: the link survives it
    // (fewer than five steps time out), and the page goes back by itself.
    void keyOneWhileTheModuleIsSilent_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("box");
        QTest::newRow("Italian") << false << kSilentState
                                 << "Il modulo autodiagnosi non risponde: i valori non sono aggiornati. Nessun dato "
                                    "salvato.";
        QTest::newRow("English") << true << "The autodiagnosis module is not answering"
                                 << "The autodiagnosis module is not answering: the values are not current. Nothing "
                                    "was saved.";
    }

    void keyOneWhileTheModuleIsSilent()
    {
        QFETCH(bool, english);
        QFETCH(QString, state);
        QFETCH(QString, box);
        QTemporaryDir translations;
        if (english && !testsupport::installEnglish(translations.path()))
            QSKIP("lrelease is not installed");
        form = startLinked(0.05, "[link]\npause_after_ms=1500\npause_ms=3500\n");
        QVERIFY(form);
        TParameterList* text = form->pages.prlistPS_AreaText;
        QTRY_VERIFY_WITH_TIMEOUT(text->GetValue(0).trimmed() == QStringLiteral("812.5"), 20000);
        const QString live = form->stateText();

        // Silent: no values, the page and the state label say why.
        QTRY_COMPARE_WITH_TIMEOUT(form->stateText(), state, 20000);
        QVERIFY(!link->sim.pausedOnce());
        QCOMPARE(text->GetValue(0), QString());
        QCOMPARE(form->pages.lblPS_DescrizioneEstesa->text().section(QLatin1Char(':'), 0, 0), state);
        // Key 1 saves nothing and says why.
        const int rows = form->report.rows().count;
        boxTexts.clear();
        QTest::keyClick(form, Qt::Key_1);
        QCOMPARE(boxTexts, QStringList{box});
        QCOMPARE(form->report.rows().count, rows);

        // The module answers again: values and state come back by themselves.
        QTRY_VERIFY_WITH_TIMEOUT(link->sim.pausedOnce(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(text->GetValue(0).trimmed() == QStringLiteral("812.5"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(form->stateText(), live, 20000);
        QVERIFY(t->iErrorCode.load() >= 0);
        boxTexts.clear();
        QTest::keyClick(form, Qt::Key_1);
        QCOMPARE(boxTexts.size(), 1);
        QVERIFY(boxTexts.first() != box);
        QVERIFY(rowsText(form->report.rows()).contains(QStringLiteral("#*/?06")));
    }

    // The same pause with the errors page in front, on a unit that offers
    // the erase: the errors the module listed last are neither shown as
    // present nor offered for an erase, the infos page shows no values, both
    // pages say why, and they come back by themselves.
    void errorsAndInfosWhileTheModuleIsSilent_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("notice");
        QTest::newRow("Italian") << false << "Il modulo autodiagnosi non risponde:\ni valori non sono aggiornati.";
        QTest::newRow("English") << true << "The autodiagnosis module is not answering:\nthe values are not current.";
    }

    void errorsAndInfosWhileTheModuleIsSilent()
    {
        QFETCH(bool, english);
        QFETCH(QString, notice);
        QTemporaryDir translations;
        if (english && !testsupport::installEnglish(translations.path()))
            QSKIP("lrelease is not installed");
        form = startLinked(0.05, "[link]\npause_after_ms=1500\npause_ms=3500\n[activations]\nlist=0,501\n");
        QVERIFY(form);
        TParameterList* errors = form->pages.prlistER_AreaErrori;
        TParameterList* infos = form->pages.prlistIN_AreaInfo;
        QLabel* errorNote = form->pages.lblER_DescrizioneEstesa;
        QLabel* infoNote = form->pages.lblIN_DescrizioneEstesa;
        QCOMPARE(form->switchToPage(2, true, true), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!form->pages.lblER_Help->isHidden(), 20000);
        const QString firstError = errors->GetDescription(0);
        QVERIFY(!firstError.trimmed().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(infos->GetValue(0).trimmed(), QStringLiteral("WDB2030461A123456"), 20000);
        const QString firstInfo = infos->GetDescription(0);

        // Silent: no errors listed, no erase offered, no info values. (No
        // event turn from here to the checks: the pages stay as the tick
        // left them.)
        QTRY_VERIFY_WITH_TIMEOUT(form->silence.shown(), 20000);
        for (int row = 0; row < errors->Count(); ++row) {
            QCOMPARE(errors->GetDescription(row).trimmed(), QString());
            QCOMPARE(errors->GetValue(row).trimmed(), QString());
        }
        QCOMPARE(errorNote->text(), notice);
        QVERIFY(form->pages.lblER_Help->isHidden());
        const int rows = form->report.rows().count;
        QTest::keyClick(form, Qt::Key_Return);
        QCOMPARE(link->sim.erasures(), 0);
        QCOMPARE(form->report.rows().count, rows);
        QCOMPARE(form->switchToPage(5, true, true), 1);
        QCOMPARE(infos->GetValue(0).trimmed(), QString());
        QCOMPARE(infos->GetDescription(0), firstInfo);
        QCOMPARE(infoNote->text(), notice);

        // The module answers again.
        QTRY_VERIFY_WITH_TIMEOUT(!form->silence.shown(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(infos->GetValue(0).trimmed(), QStringLiteral("WDB2030461A123456"), 20000);
        QVERIFY(infoNote->text() != notice);
        QCOMPARE(form->switchToPage(2, true, true), 1);
        QTRY_COMPARE_WITH_TIMEOUT(errors->GetDescription(0), firstError, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!form->pages.lblER_Help->isHidden(), 20000);
        QVERIFY(errorNote->text() != notice);
        QVERIFY(t->iErrorCode.load() >= 0);
    }

    // The module stops two seconds before the first reading falls due (at
    // half speed, 10 s after the link) and answers again two seconds after:
    // the reading waits for it and holds the values read afterwards.
    void firstReadingWaitsForThePause()
    {
        form = startLinked(0.5, "[link]\npause_after_ms=7000\npause_ms=5000\n");
        QVERIFY(form);
        QTRY_VERIFY_WITH_TIMEOUT(form->report.firstReadingDone(), 60000);
        QVERIFY(link->sim.pausedOnce());
        QVERIFY(t->iErrorCode.load() >= 0);
        const QString reading = firstReadingRows(form->report.rows());
        QVERIFY2(reading.contains(QStringLiteral(">812.5<")), qPrintable(reading));
        QVERIFY(!reading.contains(QStringLiteral("Lettura incompleta")));
    }

    // The same pause lasts: the link is lost while the first reading waits.
    // The reading goes in marked incomplete, without values, and the box
    // says that the module's link was lost.
    void linkLostWhileTheFirstReadingWaits()
    {
        form = startLinked(0.5, "[link]\npause_after_ms=7000\npause_ms=60000\n");
        QVERIFY(form);
        QTRY_VERIFY_WITH_TIMEOUT(!boxTexts.isEmpty(), 60000);
        QVERIFY2(boxTexts.contains(kModuleLinkLostBox), qPrintable(boxTexts.join(QLatin1Char('|'))));
        QVERIFY(!boxTexts.join(QLatin1Char('|')).contains(QStringLiteral("caricamento")));
        QCOMPARE(t->iErrorCode.load(), int(TKvomError::LINK_LOST));
        QVERIFY(!link->sim.pausedOnce());
        QVERIFY(form->report.firstReadingDone());
        const QString reading = firstReadingRows(form->report.rows());
        QVERIFY2(reading.contains(TInternationalizator::getAsciiUnicodedString(
                     QStringLiteral("Lettura incompleta: il modulo autodiagnosi non rispondeva, valori non letti"))),
                 qPrintable(reading));
        QVERIFY(!reading.contains(QStringLiteral("#*/^")));
        // Then the lost link's own row.
        QVERIFY(reading.indexOf(QStringLiteral("#*/?12")) > 0);
    }

    // The module's process is killed while the values are read.
    void moduleGoneWhileReading_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("box");
        QTest::newRow("Italian") << false << kModuleLinkLostBox;
        QTest::newRow("English") << true << "The link with the autodiagnosis module was lost while the data were "
                                            "being read. Check the connection of the module.";
    }

    void moduleGoneWhileReading()
    {
        QFETCH(bool, english);
        QFETCH(QString, box);
        QTemporaryDir translations;
        if (english && !testsupport::installEnglish(translations.path()))
            QSKIP("lrelease is not installed");
        form = startLinked(0.05, "[link]\nvanish_after=40\n[module]\npm_status=true\n");
        QVERIFY(form);
        QTRY_VERIFY_WITH_TIMEOUT(link->sim.vanished(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!boxTexts.isEmpty(), 30000);
        QVERIFY2(boxTexts.contains(box), qPrintable(boxTexts.join(QLatin1Char('|'))));
        QVERIFY(!boxTexts.join(QLatin1Char('|')).contains(QStringLiteral("caricamento")));
        QVERIFY(rowsText(form->report.rows()).contains(QStringLiteral("#*/?12")));
        QVERIFY(!form->timerUpdateDati->isActive());
    }

    // The module stops right after the link, before it has given the
    // infos, and answers again some seconds later: the infos are read then
    // (the page shows them, the first reading holds them), not left as
    // names without values for the rest of the diagnosis. (The EOBD system
    // asks for its first info only.)
    void infosReadAgainAfterThePause_data()
    {
        QTest::addColumn<QByteArray>("events");
        QTest::addColumn<int>("pauseNowMs");
        QTest::newRow("paused by the scenario") << QByteArray("[link]\npause_after_ms=100\npause_ms=3500\n") << 0;
        QTest::newRow("paused in the test's own time") << QByteArray() << 3500;
    }

    void infosReadAgainAfterThePause()
    {
        QFETCH(QByteArray, events);
        QFETCH(int, pauseNowMs);
        form = startLinked(0.05, events, pauseNowMs);
        QVERIFY(form);
        TParameterList* infos = form->pages.prlistIN_AreaInfo;
        QCOMPARE(form->switchToPage(5, true, true), 1);
        QTRY_VERIFY_WITH_TIMEOUT(link->sim.pausedOnce(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(infos->GetValue(0).trimmed(), QStringLiteral("WDB2030461A123456"), 20000);
        QVERIFY(t->iErrorCode.load() >= 0);
        QMetaObject::invokeMethod(form, "grabValues", Qt::DirectConnection);
        QTRY_VERIFY_WITH_TIMEOUT(form->report.firstReadingDone(), 20000);
        const QString rows = rowsText(form->report.rows());
        QVERIFY2(rows.contains(QStringLiteral(">WDB2030461A123456<")), qPrintable(rows));
    }

    // The link with the module is lost (the module killed, or stopped past
    // the end of its link) while the errors page lists errors: no errors are
    // listed any more, nor is an erase offered, also when the page is left
    // and shown again; the page says which link went; key 1 says that
    // nothing was saved.
    void errorsPageAfterALostLink_data()
    {
        QTest::addColumn<QByteArray>("events");
        QTest::addColumn<int>("pauseNowMs");
        QTest::newRow("killed") << QByteArray("[link]\nvanish_after=60\n[module]\npm_status=true\n") << 0;
        QTest::newRow("paused past the link's end") << QByteArray("[link]\npause_after_ms=1500\npause_ms=20000\n")
                                                    << 0;
    }

    void errorsPageAfterALostLink()
    {
        QFETCH(QByteArray, events);
        QFETCH(int, pauseNowMs);
        form = startLinked(0.05, events + "[activations]\nlist=0,501\n");
        QVERIFY(form);
        TParameterList* errors = form->pages.prlistER_AreaErrori;
        QCOMPARE(form->switchToPage(2, true, true), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!form->pages.lblER_Help->isHidden(), 20000);
        QVERIFY(!errors->GetDescription(0).trimmed().isEmpty());
        if (pauseNowMs > 0)
            link->sim.pauseNow(pauseNowMs);
        QTRY_VERIFY2_WITH_TIMEOUT(boxTexts.contains(kModuleLinkLostBox), qPrintable(boxTexts.join(QLatin1Char('|'))), 60000);
        QCOMPARE(t->iErrorCode.load(), int(TKvomError::LINK_LOST));

        const QString note = QStringLiteral("Comunicazione con il modulo autodiagnosi interrotta:\n"
                                            "i valori non sono aggiornati.");
        const auto pageSaysTheLinkWent = [&] {
            for (int row = 0; row < errors->Count(); ++row) {
                QCOMPARE(errors->GetDescription(row).trimmed(), QString());
                QCOMPARE(errors->GetValue(row).trimmed(), QString());
            }
            QVERIFY(form->pages.lblER_Help->isHidden());
            QCOMPARE(form->pages.lblER_DescrizioneEstesa->text(), note);
        };
        pageSaysTheLinkWent();
        if (QTest::currentTestFailed())
            return;
        // Paged away and back.
        QCOMPARE(form->switchToPage(1, true, false), 1);
        QCOMPARE(form->pages.lblPS_DescrizioneEstesa->text(), note);
        QCOMPARE(form->switchToPage(2, true, true), 1);
        pageSaysTheLinkWent();
        if (QTest::currentTestFailed())
            return;

        const int rows = form->report.rows().count;
        boxTexts.clear();
        QTest::keyClick(form, Qt::Key_1);
        QCOMPARE(boxTexts, QStringList{QStringLiteral("Comunicazione con il modulo autodiagnosi interrotta. Nessun "
                                                      "dato salvato.")});
        QCOMPARE(form->report.rows().count, rows);
    }

private:
    // The EOBD diagnosis linked to the emulator playing the fixture scenario
    // with `extra`, at the time scale `scale`; null when the start failed.
    // pauseAtLinkMs: the module paused that long as the link starts.
    TDiagnosiForm* startLinked(double scale, const QByteArray& extra, int pauseAtLinkMs = 0)
    {
        TKvomTiming::setScale(scale);
        link->sim.setScenario(parsedScenario(fixture::scenario() + extra));
        t->start();
        auto* started = new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi"));
        started->resize(734, 580);
        QSignalSpy settled(started, &TDiagnosiForm::sessionSettled);
        // Paused as the link starts, before the module is asked for much.
        if (pauseAtLinkMs > 0)
            QObject::connect(started, &TDiagnosiForm::sessionSettled, started,
                             [this, pauseAtLinkMs] { link->sim.pauseNow(pauseAtLinkMs); });
        started->runPlugin(1);
        if (!QTest::qWaitFor([&] { return !settled.isEmpty(); }, 30000) || settled.last().first().toInt() != 1) {
            delete started;
            return nullptr;
        }
        return started;
    }

    dialogtest::Environment env;
    QStringList boxTexts;
    TDiagnosiForm* form = nullptr;
};

QTEST_MAIN(TestDiagnosisSilence)
#include "tst_diagnosissilence.moc"
