// A running diagnosis against the in-process module emulator, its worker
// started: live values reach the text view, an error that appears a while
// after the link and vanishes again, a control unit that stops answering for
// a moment and comes back (the tick re-links), and a vehicle link that ends
// with status 44. The text view, the error list and the simple page are
// saved under build/screens/.

#include "core/globals.h"
#include "core/tclock.h"
#include "diagnosis/tdiagnosiform.h"
#include "diagnosis/tdiagnosistipo.h"
#include "diagnosis/timagelabels.h"
#include "link/kvomtestrig.h"
#include "link/kvomtiming.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "sim/simscenario.h"
#include "tests/dialogs/textfixture.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/diagnosismodule.h"
#include "tests/support/keypad.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/listrows.h"
#include "tests/support/modulerig.h"
#include "tests/support/testsupport.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"

#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

using namespace linktest;
using testsupport::rowsHolding;

namespace {

bool errorShown(TParameterList* list, const QString& code)
{
    for (int row = 0; row < list->Count(); ++row)
        if (list->GetDescription(row).contains(code, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

class TestDiagnosisLive : public QObject, protected DiagnosisModuleBench
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(setUpFormCase(env, [this](QGenericFormModal* d) -> TModalAnswer {
            if (auto* box = qobject_cast<TMessageBox*>(d))
                boxTexts.append(box->getTextLabel()->text().simplified());
            return {true, 1, 0};
        }));
    }

    void cleanupTestCase() { tearDownFormCase(); }

    void init()
    {
        QString error;
        QVERIFY2(openDiagnosisModule(error), qPrintable(error));
        boxTexts.clear();
    }

    void cleanup() { closeDiagnosisModule(); }

    void timedErrorsParse()
    {
        TSimScenario s;
        QString why;
        QVERIFY(TSimScenario::parse("[errors]\n1=0x0420,8,0@500..2000\n2=0x0100@300..\n", s, &why));
        QCOMPARE(s.errors.size(), 2);
        QCOMPARE(s.errors[0].fromMs, 500);
        QCOMPARE(s.errors[0].untilMs, 2000);
        QCOMPARE(s.errors[1].untilMs, -1);
        for (const char* bad : {"[errors]\n1=0x0420@2000..500\n", "[errors]\n1=0x0420@x..\n",
                                "[link]\ndrop_status=45\n"})
            QVERIFY2(!TSimScenario::parse(bad, s, &why), bad);
    }

    void liveSession()
    {
        // Error 0x0420 is stored from 0.4 s to 1.6 s after the link starts;
        // the unit stops answering for a moment after 120 status answers
        // (the module asks for a status request with every value answer).
        newDiagnosis(fixture::scenario()
                     + "[errors]\n3=0x0420,0x08,0x00@400..1600\n"
                       "[link]\nunit_drop_after=120\nunit_back_after=10\n"
                       "[module]\npm_status=true\n");
        form->resize(734, 580);
        QString error;
        QVERIFY2(runUntilSettled(error), qPrintable(error));
        QVERIFY(form->timerUpdateDati->isActive());

        // Values and errors reach the lists.
        TParameterList* text = form->pages.prlistPS_AreaText;
        QTRY_VERIFY_WITH_TIMEOUT(text->GetValue(0).trimmed() == QStringLiteral("812.5"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(form->blErrorsPresent, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(errorShown(form->pages.prlistER_AreaErrori, QStringLiteral("420")), 20000);
        saveList(text, "diagnosis-text-view");
        saveList(form->pages.prlistER_AreaErrori, "diagnosis-error-list");
        QTRY_VERIFY_WITH_TIMEOUT(!errorShown(form->pages.prlistER_AreaErrori, QStringLiteral("420")), 20000);
        // Seen once, recorded once.
        int recorded = 0;
        for (const TList::Item* item = form->report.errorCodes().head.get(); item; item = item->next.get())
            recorded += item->text == QString::number(0x0420) ? 1 : 0;
        QCOMPARE(recorded, 1);

        // The unit goes away (41) and comes back (42): re-linked by the tick.
        QTRY_VERIFY_WITH_TIMEOUT(rowsHolding(form->report.rows(), QStringLiteral("#*/?13")) == 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(rowsHolding(form->report.rows(), QStringLiteral("#*/?02")) == 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(form->timerUpdateDati->isActive(), 10000);
        QVERIFY(form->timerGrabValues->isActive());
        QVERIFY(boxTexts.isEmpty());
    }

    void vehicleLostWithStatus44()
    {
        QString error;
        QVERIFY2(startDiagnosis(fixture::scenario() + "[link]\ndrop_after=40\ndrop_status=44\n"
                                                      "[module]\npm_status=true\n",
                                error, -1),
                 qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(rowsHolding(form->report.rows(), QStringLiteral("#*/?13")) == 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!boxTexts.isEmpty(), 10000);
        QVERIFY(boxTexts.last().startsWith(QStringLiteral("La comunicazione con")));
        QVERIFY(!form->timerUpdateDati->isActive());
    }

    // Return after a lost link, the system no longer loaded (its close was
    // not confirmed): the load's box is up before the key's handling ends,
    // and the load itself starts on a later turn of the event loop.
    void returnAfterLostLinkShowsTheBoxFirst()
    {
        newDiagnosis(fixture::scenario() + "[link]\ndrop_after=40\ndrop_status=44\n"
                                           "[module]\npm_status=true\n");
        form->resize(320, 240);
        form->show();
        QString error;
        QVERIFY2(runUntilSettled(error, -1), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(!boxTexts.isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(form->session()->step() == TDiagnosiForm::Step::Idle && !t->isRunning(), 10000);
        KvomTestRig(*t).blSystemLoaded() = false;
        QSignalSpy settled(form, &TDiagnosiForm::sessionSettled);

        form->setFocus();
        QWidget* target = form->focusWidget() ? form->focusWidget() : form;
        keypad::keyPress(target, Qt::Key_Return);
        keypad::keyRelease(target, Qt::Key_Return);
        QVERIFY(form->session()->waitBox().data());
        QVERIFY(form->session()->waitBox().data()->isVisible());
        QCOMPARE(form->session()->step(), TDiagnosiForm::Step::Idle);
        QVERIFY(!t->blSystemLoaded.load());

        // The load follows, under the same box, and the session starts again.
        QTRY_VERIFY_WITH_TIMEOUT(form->session()->step() != TDiagnosiForm::Step::Idle, 10000);
        QVERIFY(form->session()->waitBox().data() && form->session()->waitBox().data()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!settled.isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(t->blSystemLoaded.load(), 10000);
    }

    // The simple page in simple-function mode: the picture with its labels,
    // their texts following the module's values.
    void simplePageWithLiveValues()
    {
        link->sim.setScenario(parsedScenario(fixture::scenario()));
        t->start();
        const bool normal = blDiagnosiNormal;
        blDiagnosiNormal = false;
        const QString archive =
            diagnosistipo::tipoArchiveFolder(strSubDirFiles + QStringLiteral("plugins/diagnosi")) + "0_7.zip";
        QDir().mkpath(QFileInfo(archive).path());
        const QString ini = data->path() + QStringLiteral("/sp.ini");
        QVERIFY(testsupport::writeFile(ini, "[immagine]\nnome=sp.png\n[configuration]\nsimplep_page=true\n"
                                            "[parametri]\n101_x=2\n101_y=2\n101_showdescription=true\n"
                                            "102_x=2\n102_y=5\n102_shortdescription=V\n"
                                            "[stati]\n201_x=11\n201_y=2\n"));
        QVERIFY(packer::runCommand(QStringLiteral("crypt"), {ini, archive}) == 0);
        const QString pictures = strSubDirFiles + QStringLiteral("plugins/diagnosi/") + strImagesPath;
        QDir().mkpath(pictures);
        QImage picture(320, 180, QImage::Format_RGB32);
        picture.fill(QColor(220, 228, 236));
        QVERIFY(picture.save(pictures + QStringLiteral("/sp.png")));
        CommonArea->carDatabase.iPlantCode = 7;
        CommonArea->carDatabase.strNumeroSistema = QStringLiteral("100");
        form = new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi"));
        blDiagnosiNormal = normal;
        // The configuration is read off the GUI thread: the run asked
        // before its answer starts at it.
        QVERIFY(form->tipoReading());
        QSignalSpy settled(form, &TDiagnosiForm::sessionSettled);
        form->runPlugin(1);
        QCOMPARE(form->runMode, -1);
        QTRY_VERIFY_WITH_TIMEOUT(!settled.isEmpty(), 30000);
        QCOMPARE(form->lists.useSpLists, 1);
        TImageLabels* page = form->pages.frmSimplePageFrame;
        QVERIFY(!page->labelItems().isEmpty());
        QVERIFY(page->labelItem(QStringLiteral("101_pr")));
        QTRY_VERIFY_WITH_TIMEOUT(page->labelItem(QStringLiteral("101_pr"))->text().contains(QStringLiteral("812.5")),
                                 20000);
        page->setGeometry(0, 0, 320, 180);
        page->show();
        QVERIFY(page->grab().save(testsupport::screenshotPath(QStringLiteral("diagnosis-simple-page"))));
    }

private:
    void saveList(TParameterList* list, const char* name)
    {
        list->setGeometry(0, 0, 320, 200);
        list->show();
        list->updateBufferData(true);
        QVERIFY(list->grab().save(testsupport::screenshotPath(QLatin1String(name))));
    }

    QStringList boxTexts;
};

QTEST_MAIN(TestDiagnosisLive)
#include "tst_diagnosislive.moc"
