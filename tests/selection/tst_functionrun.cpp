// A service-function run from the selection form with a scripted service
// thread in place of the real one: the launch (terms page, thread
// replacement, bounded preparation), the run loop with its header and
// results, stopping by keys, the end of the run with the buzzer and the key
// boxes, and the hand-over of the thread's messages, activations and manual
// procedures. Screens are saved under build/screens/ as functionrun-*.png.

#include "core/buzzer.h"
#include "core/globals.h"
#include "core/tclock.h"
#include "core/runstate.h"
#include "core/tinifiles.h"
#include "core/util.h"
#include "dialogs/tactivationform.h"
#include "link/kvomtiming.h"
#include "services/pokayoke_types.h"
#include "selection/tfunctionthread.h"
#include "selection/tscanlistviewitem.h"
#include "selection/tselfendra.h"
#include "shell/commonarea.h"
#include "sim/modulesim.h"
#include "tests/support/boxkeys.h"
#include "tests/support/guigap.h"
#include "tests/support/keypad.h"
#include "tests/support/moduledialog.h"
#include "tests/support/modulerig.h"
#include "tests/support/offguithread.h"
#include "tests/support/testscreen.h"
#include "tests/support/selectionfixture.h"
#include "tests/support/testsupport.h"
#include "widgets/tfontcollector.h"
#include "widgets/tinputdata.h"
#include "widgets/ttextedit.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/tselectbox.h"
#include "widgets/messageboxes.h"
#include "widgets/tlabel.h"
#include "widgets/tlicenseagreement.h"
#include "widgets/tmessagebox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <memory>

namespace {

// A service thread that walks the plan it was given: each unit through the
// phases 1 to 6 with the result it was given, on request holding a unit in
// phase 4 or offering advanced activations, and stopping on requests 6 and 7
// as the real one does.
// A run that only asks one message, from its own thread.
class AskingThread : public TFunctionThread
{
public:
    AskingThread(int kind, std::atomic<int>* got)
        : m_kind(kind)
        , m_got(got)
    {
    }

protected:
    void run() override
    {
        m_got->store(showUserMessage(QStringLiteral("Procedere?"), QStringLiteral("Domanda"), m_kind));
    }

private:
    int m_kind;
    std::atomic<int>* m_got;
};

// A run whose preparation asks the mechanic one notice, then is ready; it
// waits for its stop afterwards.
class NoticeFirstThread : public TFunctionThread
{
protected:
    void run() override
    {
        setStatus(stIdle);
        while (!killRequested() && iRequestedAction.load() != actBegin)
            QThread::msleep(5);
        iRequestedAction.store(actNone);
        setStatus(stPreparing);
        showUserMessage(QStringLiteral("Verificare sul libretto"), QStringLiteral("Attenzione"), kMessageNotice);
        if (!killRequested())
            setStatus(stReady);
        while (!killRequested())
            QThread::msleep(5);
    }
};

// A run in the middle of its activations, until it is ended.
class ActivationsThread : public TFunctionThread
{
protected:
    void run() override
    {
        setStatus(stActivations);
        while (!killRequested())
            QThread::msleep(5);
    }
};

class ScriptedThread : public TFunctionThread
{
public:
    std::atomic<bool> hold{false};         // the current unit stays in the error-reading phase
    std::atomic<bool> offerAdvanced{false}; // status 8 until request 5
    std::atomic<bool> neverReady{false};   // the preparation never ends
    // After "activations done" the unit stays in its advanced activations a
    // while (the completion wait of a thread that keeps the status).
    std::atomic<bool> holdAfterDone{false};
    std::atomic<int> activationsDone{0};
    std::atomic<bool> looping{false};      // run() is past its start
    QList<int> results;                    // per unit in plan order, default 8

protected:
    void run() override
    {
        setStatus(stIdle);
        looping.store(true);
        while (!killRequested()) {
            const int action = iRequestedAction.load();
            if (action == actBegin && !neverReady.load()) {
                iRequestedAction.store(actNone);
                setStatus(getScanPlantList()->isEmpty() ? stFinished : stReady);
            } else if (action == actGo) {
                iRequestedAction.store(actNone);
                walk();
            }
            QThread::msleep(5);
        }
    }

private:
    // True when the run is to end (and the status says why).
    bool stopped()
    {
        const int action = iRequestedAction.load();
        if (action == actStop || action == actStopForDiagnosis) {
            iRequestedAction.store(actNone);
            setStatus(action == actStop ? stStopped : stStoppedForDiagnosis);
            return true;
        }
        return killRequested();
    }

    void walk()
    {
        TScanPlantList* plan = getScanPlantList();
        int n = 0;
        for (int i = 0; i < plan->count(); ++i) {
            TScanPlantType* plant = plan->at(i);
            plan->iPlantIndex = i;
            plan->pCurrentPlant = plant;
            for (int k = 0; k < plant->pEcuList->count(); ++k, ++n) {
                TScanEcuItem* unit = plant->pEcuList->at(k);
                plant->pEcuList->iEcuIndex = k;
                plan->pCurrentEcu = unit;
                pEcuScanned.store(unit);
                setStatus(stLoadingSystem);
                for (int phase = kEcuPhasePreparing; phase < kEcuPhaseDone; ++phase) {
                    unit->iPhase = phase;
                    QThread::msleep(10);
                    while (phase == kEcuPhaseReadingErrors && hold.load() && !stopped())
                        QThread::msleep(5);
                    if (phase == kEcuPhaseReadingValues && offerAdvanced.load()) {
                        setStatus(stAdvancedActivations);
                        while (iRequestedAction.load() != actActivationDone && !stopped())
                            QThread::msleep(5);
                        if (iRequestedAction.load() == actActivationDone) {
                            iRequestedAction.store(actNone);
                            ++activationsDone;
                        }
                        while (holdAfterDone.load() && !stopped())
                            QThread::msleep(5);
                        setStatus(stClosingUnit);
                    }
                    if (stopped() || getStatus() == stStopped || getStatus() == stStoppedForDiagnosis)
                        return;
                }
                unit->iResult = n < results.size() ? results.at(n) : erChecked;
                if (unit->iResult == erChecked && n == 0)
                    unit->lstErrorResults.append(new TScanResultItem(pokayokeError, QStringLiteral("P0100"), -1, -1));
                unit->iPhase = kEcuPhaseDone;
            }
        }
        setStatus(stFinished);
    }
};

// The form with the module port given by the test.
class RunForm : public TSelFendraForm
{
public:
    RunForm()
        : TSelFendraForm(nullptr, QByteArray("plugins/selplant"))
    {
    }
    int portResult = 0;
    int portOpened = 0;
    // The module thread of the shared record answers instead.
    bool realPort = false;

protected:
    void openModulePort(std::function<void(int)> done) override
    {
        ++portOpened;
        if (realPort)
            TSelFendraForm::openModulePort(std::move(done));
        else
            done(portResult);
    }
};

TScanPlantType* addPlant(TScanPlantList* plan, int number, const QString& description, int units)
{
    auto* plant = new TScanPlantType(number, plan->count(), false);
    plant->strDescription = description;
    for (int i = 0; i < units; ++i) {
        auto* unit = new TScanEcuItem;
        unit->strEcuDescription = QStringLiteral("%1 %2").arg(description).arg(i + 1);
        unit->pPlant = plant;
        plant->pEcuList->append(unit);
    }
    plan->append(plant);
    return plant;
}

// Every modal box is answered by the test: its caption and text are
// recorded, and the answer is the one the test gave for a text containing a
// word, else 1.
struct BoxAnswers
{
    QStringList seen;
    QList<QPair<QString, int>> answers;
    std::function<void(QGenericFormModal*)> onBox;
    // Boxes, by name, left to run as they do for the mechanic.
    QStringList unanswered;

    // The report's prompts are plain dialogs: the plate is typed.
    QTimer prompts;

    BoxAnswers()
    {
        prompts.setInterval(20);
        QObject::connect(&prompts, &QTimer::timeout, [this] {
            auto* input = qobject_cast<TInputData*>(QApplication::activeModalWidget());
            if (!input || !input->isVisible())
                return;
            seen << input->objectName() + QStringLiteral(": ") + input->messageLabel()->text();
            input->field()->setText(QStringLiteral("AB123CD"));
            input->btnOk_clicked(QString());
        });
        prompts.start();
        QGenericFormModal::setModalAnswerer([this](QGenericFormModal* dialog) {
            TModalAnswer answer;
            if (unanswered.contains(dialog->objectName()))
                return answer;
            answer.answered = true;
            answer.result = 1;
            QString text;
            if (auto* box = qobject_cast<TMessageBox*>(dialog))
                text = box->getCaptionLabel()->text() + QLatin1Char('|') + box->getTextLabel()->text();
            seen << text;
            if (onBox)
                onBox(dialog);
            for (const auto& a : answers) {
                if (text.contains(a.first))
                    answer.result = a.second;
            }
            return answer;
        });
    }
    ~BoxAnswers() { QGenericFormModal::setModalAnswerer({}); }
    int count(const QString& word) const { return seen.filter(word).size(); }
};

using selectionfixture::row;

// Whether the window is the one in front, which a key reaches; asks for it
// when it is not (a later look finds it there).
bool inFront(QWidget* widget)
{
    QWidget* window = widget->window();
    if (QApplication::activeWindow() == window)
        return true;
    window->activateWindow();
    return false;
}

} // namespace

class TestFunctionRun : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_root;
    QString m_saved;
    QString m_buzzer;
    std::unique_ptr<TFontCollector> m_fonts;

    // A form with a scripted thread adopted and prepared (status 2) over a
    // plan of two systems: injection with two units, ABS with one.
    std::unique_ptr<RunForm> preparedForm(ScriptedThread** out)
    {
        auto form = std::make_unique<RunForm>();
        form->setGeometry(0, 0, 294, 232);
        form->show();
        auto* thread = new ScriptedThread;
        addPlant(thread->getScanPlantList(), 1, QStringLiteral("Iniezione"), 2);
        addPlant(thread->getScanPlantList(), 5, QStringLiteral("ABS"), 1);
        form->adoptFunctionThread(thread);
        thread->start();
        thread->requestForAction(TFunctionThread::actBegin);
        if (!QTest::qWaitFor([&] { return thread->getStatus() == TFunctionThread::stReady; }, 10000))
            qWarning("the scripted thread did not get ready");
        *out = thread;
        return form;
    }

    // Runs the form's run to its end: functionManager comes back at once and
    // the run's steps go on from the event loop.
    static void runToTheEndOf(RunForm& form)
    {
        form.functionManager();
        QTRY_VERIFY_WITH_TIMEOUT(!form.runInProgress(), 60000);
    }

    // Launches and waits for the launch's steps to end.
    static void launch(RunForm& form, int function)
    {
        form.launchServiceFunction(function);
        QTRY_VERIFY_WITH_TIMEOUT(!form.launchPending(), 60000);
    }

    QString activationNamesFile() const
    {
        return m_root + QStringLiteral("plugins/diagnosi/text/") + QGenericForm::getLanguageIdAd()
               + QStringLiteral("/attiva.txt");
    }

    // The activations' names the form reads at a language change.
    bool writeActivationNames(const QList<std::pair<int, QByteArray>>& names)
    {
        QByteArray records;
        for (const auto& [code, name] : names) {
            const QByteArray record = QByteArray::number(code).rightJustified(8, ' ') + ';' + name.leftJustified(25) + ';';
            records += record.leftJustified(106) + '\n';
        }
        return testsupport::writeFile(activationNamesFile(), records);
    }

    void removeActivationNames() { QFile::remove(activationNamesFile()); }

    void resetBuzzer()
    {
        QFile::remove(m_buzzer);
        QVERIFY(testsupport::writeFile(m_buzzer, QByteArray()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(selectionfixture::enterFolders(m_dir, m_root, m_saved));
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("plugins/diagnosi")));
        const QString pictures = m_root + QStringLiteral("plugins/selplant/img320/");
        QVERIFY(QDir().mkpath(pictures));
        for (const char* name : {"lente.png", "checkmark.png", "warning.png", "questionmark.png"}) {
            QImage image(12, 12, QImage::Format_ARGB32);
            image.fill(Qt::darkCyan);
            QVERIFY(image.save(pictures + QLatin1String(name)));
        }
        const QString plain = m_root + QStringLiteral("plain.xml");
        QVERIFY(testsupport::writeFile(plain, "<doc>\n<events>\n</events>\n</doc>\n"));
        QVERIFY(cryptFile(plain, strConfigurationDirectory + QStringLiteral("/selfendra_configuration.xml")));
        m_fonts = std::make_unique<TFontCollector>(nullptr, "fontcollector");
        fc = m_fonts.get();
        m_buzzer = m_root + QStringLiteral("buzzer");
        setBuzzerDevice(m_buzzer);
        strMacroFunctionSel = QStringLiteral("TAGLIANDO");
        // The boxes' title bar, text frame and button area, which a box
        // shows once it is set up.
        QVERIFY(QDir().mkpath(strImagesPath));
        for (const char* name : {"/f_m-t.png", "/f_m-s.png", "/f_m-bp.png"}) {
            QImage image(8, 8, QImage::Format_ARGB32);
            image.fill(Qt::darkBlue);
            QVERIFY(image.save(strImagesPath + QLatin1String(name)));
        }
    }

    void cleanupTestCase()
    {
        setBuzzerDevice(QStringLiteral("/dev/buzzer"));
        fc = nullptr;
        m_fonts.reset();
        releaseSharedRecord();
        QDir::setCurrent(m_saved);
    }

    void cleanup()
    {
        TClock::setCurrent(nullptr);
        TKvomTiming::setScale(1.0);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The whole run: the key-on box, the tree with its first system marked,
    // the header with the plant counter, then the end with three sounds,
    // "Spegnere il quadro" and the report hint.
    void runToTheEnd()
    {
        ScriptedThread* thread = nullptr;
        auto form = preparedForm(&thread);
        resetBuzzer();
        BoxAnswers boxes;
        QString header;
        QString firstPicture;
        boxes.onBox = [&](QGenericFormModal*) {};
        thread->hold = true;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (header.isEmpty() && thread->getEcuScanned() && thread->getEcuScanned()->iPhase == kEcuPhaseReadingErrors
                && form->lblSelectionInfo1->text().contains(QLatin1Char('\n'))) {
                header = form->lblSelectionInfo1->text();
                firstPicture = row(form->lwFunctionResults->topLevelItem(0))
                                   ? row(form->lwFunctionResults->topLevelItem(0))->pictureName()
                                   : QString();
                form->grab().save(testsupport::screenshotPath(QStringLiteral("functionrun-running")));
                thread->hold = false;
            }
        });
        watch.start(20);
        form->strMarcaSel = QStringLiteral("ALDEBARAN      ");   // padded, as the database gives it
        form->strModelloSel = QStringLiteral("ASTRA");
        form->strVersioneSel = QStringLiteral("A 1.0");
        runToTheEndOf(*form);
        watch.stop();

        QCOMPARE(form->portOpened, 1);
        QCOMPARE(boxes.count(QStringLiteral("Assicurarsi di avere il quadro acceso")), 1);
        QVERIFY(header.endsWith(QStringLiteral("\nTAGLIANDO 1 di 2")));
        QVERIFY(header.startsWith(QStringLiteral("ALDEBARAN ")));
        QVERIFY2(!header.contains(QStringLiteral("  ")), qPrintable(header));
        QCOMPARE(firstPicture, QStringLiteral("lente.png"));
        QCOMPARE(thread->getStatus(), TFunctionThread::stFinished);
        QVERIFY(form->blFunctionEnded);
        QVERIFY(blMsgExitFunction);
        QCOMPARE(boxes.count(QStringLiteral("Spegnere il quadro")), 1);
        // The sounds follow one another on the clock.
        QTRY_COMPARE(testsupport::readFile(m_buzzer).size(), 3 * 8);
        QCOMPARE(boxes.count(QStringLiteral("inputData: ")), 1);
        QVERIFY(!form->txtedRE_AreaReport->toPlainText().isEmpty());
        // How the run ended heads the screen, what it did stays on its line
        // over the report's hint once the boxes that covered it are gone.
        QVERIFY2(form->lblSelectionInfo1->text().endsWith(QStringLiteral(" - funzione terminata")),
                 qPrintable(form->lblSelectionInfo1->text()));
        QCOMPARE(form->lblFunctionResultDescription->text(),
                 QStringLiteral("Centraline eseguite: 3 di 3\nPremere F1 per visualizzare il report"));
        QVERIFY(!form->lblFunctionResultDescription->isBlinking());
        QVERIFY(!form->lblFunctionResultDescription->isHidden());
        QTreeWidget* tree = form->lwFunctionResults;
        QCOMPARE(tree->topLevelItemCount(), 2);
        QCOMPARE(row(tree->topLevelItem(0))->pictureName(), QStringLiteral("warning.png"));
        QCOMPARE(row(tree->topLevelItem(1))->pictureName(), QStringLiteral("checkmark.png"));
        QCOMPARE(tree->topLevelItem(0)->child(0)->childCount(), 1);
        QVERIFY(form->grab().save(testsupport::screenshotPath(QStringLiteral("functionrun-ended"))));

        // After the end, Return on the error row diagnoses its unit: it is
        // the selected system, named with its number as the shell's
        // message before the diagnosis names it.
        QSignalSpy diagnosis(form.get(), &TSelFendraForm::launchDiagnosis);
        QTreeWidgetItem* error = tree->topLevelItem(0)->child(0)->child(0);
        TScanEcuItem* chosen = row(error)->pScanEcu;
        std::memcpy(chosen->ecuRecord.data + 76, "00101", 5);
        // The run was on a chosen vehicle, with no system selected.
        CommonArea->carDatabase.iCarSelected = 1;
        QCOMPARE(CommonArea->carDatabase.iSystemSelected, 0);
        tree->setCurrentItem(error);
        form->lwFunctionResults_returnPressed(error);
        QCOMPARE(diagnosis.count(), 1);
        QCOMPARE(thread->getScanPlantList()->pCurrentEcu, chosen);
        QCOMPARE(CommonArea->carDatabase.iSystemSelected, 1);
        QCOMPARE(CommonArea->carDatabase.iPlantCode, chosen->pPlant->plantNumber());
        QCOMPARE(form->elaborateText(QStringLiteral("Sistema scelto: [SYSTEM_NAME] - numero [SYSTEM_NUMBER]"), false),
                 QStringLiteral("Sistema scelto: ") + QGenericForm::descrizioneImpianto(chosen->pPlant->plantNumber())
                     + QStringLiteral(" - numero 101"));

        // Esc leaves the results: the thread goes, and with it a request it
        // left behind (no box of the old run over the menu); the function
        // list comes back.
        form->functionThread_onMessageRequested(QStringLiteral("vecchia"), QString(), 1);
        QPointer<QThread> gone(thread);
        form->iStep = 10;
        keypad::keyRelease(form.get(), Qt::Key_Escape);
        QTRY_VERIFY(gone.isNull());
        QVERIFY(!form->blMessageRequested);
        QVERIFY(!form->pFunctionThread);
        QVERIFY(!form->lblSelectionInfo1->text().contains(QStringLiteral("TAGLIANDO")));
        QVERIFY(!form->blFunctionEnded);
        QVERIFY(form->lwFunctionResults->isHidden());
    }

    // Esc during the run asks whether to end it: the second button leaves it
    // going, the first stops it (status 14) and the wait box goes again.
    void stopByEsc()
    {
        ScriptedThread* thread = nullptr;
        auto form = preparedForm(&thread);
        BoxAnswers boxes;
        boxes.answers << qMakePair(QStringLiteral("terminare?"), -1);
        thread->hold = true;
        int asked = 0;
        QTimer keys;
        QObject::connect(&keys, &QTimer::timeout, [&] {
            if (!thread->getEcuScanned() || thread->getEcuScanned()->iPhase != kEcuPhaseReadingErrors || QApplication::activeModalWidget())
                return;
            if (asked == 0) {
                keypad::keyRelease(form.get(), Qt::Key_Escape);
                ++asked;
                QCOMPARE(thread->getStatus(), TFunctionThread::stLoadingSystem);
                boxes.answers.clear();
            } else if (asked == 1) {
                ++asked;
                keypad::keyRelease(form.get(), Qt::Key_F11);
            }
        });
        keys.start(20);
        resetBuzzer();
        runToTheEndOf(*form);
        keys.stop();
        QCOMPARE(asked, 2);
        QCOMPARE(boxes.count(QStringLiteral("terminare?")), 2);
        QCOMPARE(boxes.count(QStringLiteral("TAGLIANDO in corso:")), 2);
        QCOMPARE(thread->getStatus(), TFunctionThread::stStopped);
        QVERIFY(form->blFunctionEnded);
        // The wait box of the stop went with the end of the run.
        const auto stopBoxes = form->findChildren<TMessageBox*>(QStringLiteral("IDMSGSTOP"));
        for (TMessageBox* stopBox : stopBoxes)
            QVERIFY(!stopBox->isVisible());
        QCOMPARE(boxes.count(QStringLiteral("Spegnere il quadro")), 1);
        // The header says the run was stopped, and so does its report,
        // with the time.
        QVERIFY2(form->lblSelectionInfo1->text().endsWith(QStringLiteral("\nTAGLIANDO - funzione interrotta")),
                 qPrintable(form->lblSelectionInfo1->text()));
        QVERIFY2(form->txtedRE_AreaReport->toPlainText().contains(QStringLiteral("FUNZIONE INTERROTTA DALL'UTENTE ")),
                 qPrintable(form->txtedRE_AreaReport->toPlainText()));
        // The sounds follow one another on the clock.
        QTRY_COMPARE(testsupport::readFile(m_buzzer).size(), 3 * 8);
        // F11 after the end stops nothing and goes on to the parent.
        keypad::keyRelease(form.get(), Qt::Key_F11);
        QCOMPARE(thread->requestedAction(), int(TFunctionThread::actNone));
    }

    // Inizio on a run still going, as the shell ends the screen for it: the
    // run's own stop question; a no keeps the run and calls Inizio off, a
    // yes stops the run as its own stop does (its notice and its report,
    // with the stop's line, once) and leaves no thread of it. Another
    // Inizio then asks and files nothing.
    void homeStopsARunningRun()
    {
        ScriptedThread* thread = nullptr;
        auto form = preparedForm(&thread);
        BoxAnswers boxes;
        boxes.unanswered << QStringLiteral("homeStopWait");
        boxes.answers << qMakePair(QStringLiteral("terminare?"), -1);
        thread->hold = true;
        const QPointer<TFunctionThread> running = thread;
        std::optional<bool> kept;
        std::optional<bool> left;
        QTimer home;
        QObject::connect(&home, &QTimer::timeout, [&] {
            if (left || !thread->getEcuScanned() || thread->getEcuScanned()->iPhase != kEcuPhaseReadingErrors
                || QApplication::activeModalWidget())
                return;
            if (!kept) {
                kept = form->endScreen(TEndReason::Home);
                boxes.answers.clear();
                QVERIFY(!form->blFunctionEnded && form->pFunctionThread == thread);
                return;
            }
            left = form->endScreen(TEndReason::Home);
        });
        home.start(20);
        resetBuzzer();
        form->functionManager();
        QTRY_VERIFY_WITH_TIMEOUT(left.has_value(), 60000);
        home.stop();
        QCOMPARE(*kept, false);
        QCOMPARE(*left, true);
        QCOMPARE(boxes.count(QStringLiteral("terminare?")), 2);
        QCOMPARE(boxes.count(QStringLiteral("Spegnere il quadro")), 1);
        QCOMPARE(boxes.seen.filter(QStringLiteral("Targa")).size(), 1);
        QVERIFY2(form->txtedRE_AreaReport->toPlainText().contains(QStringLiteral("FUNZIONE INTERROTTA DALL'UTENTE ")),
                 qPrintable(form->txtedRE_AreaReport->toPlainText()));
        QVERIFY(!form->pFunctionThread);
        QVERIFY(!CommonArea->pFunctionThread);
        QTRY_VERIFY_WITH_TIMEOUT(!running, 30000);

        QVERIFY(form->endScreen(TEndReason::Home));
        QCOMPARE(boxes.count(QStringLiteral("terminare?")), 2);
        QCOMPARE(boxes.count(QStringLiteral("Spegnere il quadro")), 1);
        QCOMPARE(boxes.seen.filter(QStringLiteral("Targa")).size(), 1);
    }

    // The run ends by itself while its stop question waits: the mechanic's
    // yes then stops nothing, and no wait box comes up for an end that has
    // already been (it used to stay up for good).
    void runEndsWhileTheStopQuestionWaits()
    {
        ScriptedThread* thread = nullptr;
        auto form = preparedForm(&thread);
        BoxAnswers boxes;
        thread->hold = true;
        bool endedFirst = false;
        boxes.onBox = [&](QGenericFormModal* dialog) {
            auto* box = qobject_cast<TMessageBox*>(dialog);
            if (!box || !box->getTextLabel()->text().contains(QStringLiteral("terminare?")))
                return;
            thread->hold = false;
            endedFirst = QTest::qWaitFor([&] { return form->blFunctionEnded; }, 60000);
        };
        bool asked = false;
        QTimer keys;
        QObject::connect(&keys, &QTimer::timeout, [&] {
            if (asked || !thread->getEcuScanned() || thread->getEcuScanned()->iPhase != kEcuPhaseReadingErrors
                || QApplication::activeModalWidget())
                return;
            asked = true;
            keypad::keyRelease(form.get(), Qt::Key_Escape);
        });
        keys.start(20);
        resetBuzzer();
        runToTheEndOf(*form);
        QTRY_VERIFY_WITH_TIMEOUT(asked, 60000);
        keys.stop();
        QVERIFY(endedFirst);
        QCOMPARE(boxes.count(QStringLiteral("terminare?")), 1);
        QCOMPARE(thread->getStatus(), TFunctionThread::stFinished);
        QCOMPARE(thread->requestedAction(), int(TFunctionThread::actNone));
        const auto stopBoxes = form->findChildren<TMessageBox*>(QStringLiteral("IDMSGSTOP"));
        for (TMessageBox* stopBox : stopBoxes)
            QVERIFY(!stopBox->isVisible());
    }

    // Return on a unit row during the run asks to stop for a diagnosis of
    // it: the run ends with status 15 and the unit's diagnosis is asked for.
    void stopForDiagnosis()
    {
        ScriptedThread* thread = nullptr;
        auto form = preparedForm(&thread);
        BoxAnswers boxes;
        thread->hold = true;
        bool pressed = false;
        QTimer keys;
        QObject::connect(&keys, &QTimer::timeout, [&] {
            if (pressed || !thread->getEcuScanned() || thread->getEcuScanned()->iPhase != kEcuPhaseReadingErrors)
                return;
            pressed = true;
            QTreeWidget* tree = form->lwFunctionResults;
            tree->setCurrentItem(tree->topLevelItem(0)->child(1));
            form->iStep = 10;
            keypad::keyRelease(form.get(), Qt::Key_Return);
        });
        keys.start(20);
        QSignalSpy diagnosis(form.get(), &TSelFendraForm::launchDiagnosis);
        resetBuzzer();
        runToTheEndOf(*form);
        keys.stop();
        // The box wraps the question where it needs to.
        QCOMPARE(boxes.seen.size(), 2);
        QCOMPARE(boxes.seen.at(1).simplified(),
                 QStringLiteral("Attenzione|Si desidera terminare la funzione TAGLIANDO ed avviare la diagnosi "
                                "dell'impianto Iniezione?"));
        QCOMPARE(thread->getStatus(), TFunctionThread::stStoppedForDiagnosis);
        QCOMPARE(diagnosis.count(), 1);
        QCOMPARE(thread->getScanPlantList()->pCurrentEcu, thread->getScanPlantList()->at(0)->pEcuList->at(1));
        QCOMPARE(boxes.count(QStringLiteral("Spegnere il quadro")), 0);
        QCOMPARE(testsupport::readFile(m_buzzer).size(), 0);
        QVERIFY(form->blFunctionEnded);
    }

    // A module that is not ready (or whose port does not open) leads back
    // to the function menu; the thread is not told to go.
    void moduleNotReady_data()
    {
        QTest::addColumn<int>("port");
        QTest::newRow("no answer") << 4;
        QTest::newRow("port not opened") << -1;
    }

    void moduleNotReady()
    {
        QFETCH(int, port);
        ScriptedThread* thread = nullptr;
        auto form = preparedForm(&thread);
        form->portResult = port;
        BoxAnswers boxes;
        runToTheEndOf(*form);
        QCOMPARE(boxes.seen.size(), 1);
        QVERIFY(boxes.seen.first().startsWith(QStringLiteral("Attenzione|")));
        QCOMPARE(boxes.count(QStringLiteral("Assicurarsi")), 0);
        QCOMPARE(thread->getStatus(), TFunctionThread::stReady);
        QCOMPARE(thread->requestedAction(), int(TFunctionThread::actNone));
        QVERIFY(form->lwFunctionResults->isHidden());
        QVERIFY(!form->lstbxSelectBoxFunction->isHidden());
        QVERIFY(form->blFunctionListActive);
        QCOMPARE(iSequenceFunction, 0);
        QVERIFY(!form->blFunctionEnded);
    }

    // A module that never answers: the port check gives up after its passes
    // while the screen stays live, and the run goes back to the menu.
    void silentModuleLeavesTheScreenLive()
    {
        using namespace linktest;
        const double scaleBefore = TKvomTiming::scale();
        // Long enough that a wait on the GUI thread would show (seconds).
        TKvomTiming::setScale(0.2);
        auto* data = new ModuleData;
        BoardStubs* stubs = nullptr;
        ModuleLink* link = nullptr;
        QString error;
        QVERIFY(data->valid());
        QVERIFY2(openRig(*data, stubs, link, parsedScenario(fixture::scenario()), &error), qPrintable(error));
        stubs->setKernelRelease(QByteArray("2.6.9-intc1"));
        link->setFault(&TSimFaults::silent, QStringLiteral("all"));
        auto freeRig = qScopeGuard([&] {
            if (CommonArea)
                CommonArea->pKvomThread = nullptr;
            closeRig(data, stubs, link);
            TKvomTiming::setScale(scaleBefore);
        });
        ScriptedThread* thread = nullptr;
        auto form = preparedForm(&thread);
        QVERIFY(CommonArea);
        CommonArea->pKvomThread = link->thread.get();
        form->realPort = true;
        BoxAnswers boxes;
        TGuiGapProbe gaps;
        form->functionManager();
        // Keys wait for the answer instead of acting on the screen below.
        QVERIFY(form->runInProgress());
        keypad::keyClick(form.get(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!form->runInProgress(), 60000);
        const qint64 longest = gaps.longestMs();
        qInfo("longest gap of the event loop through the port check: %lld ms", longest);
        QCOMPARE(form->portOpened, 1);
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.count(QStringLiteral("Assicurarsi")), 0);
        QCOMPARE(thread->requestedAction(), int(TFunctionThread::actNone));
        QVERIFY(!form->lstbxSelectBoxFunction->isHidden());
        form.reset();
    }

    // A plan without units: the thread ends the preparation with status 13
    // and the run ends at once with the key box and the report.
    void planWithoutUnits()
    {
        auto form = std::make_unique<RunForm>();
        form->show();
        auto* thread = new ScriptedThread;
        form->adoptFunctionThread(thread);
        thread->start();
        thread->requestForAction(TFunctionThread::actBegin);
        QTRY_COMPARE(thread->getStatus(), TFunctionThread::stFinished);
        BoxAnswers boxes;
        resetBuzzer();
        runToTheEndOf(*form);
        QCOMPARE(boxes.count(QStringLiteral("Spegnere il quadro")), 1);
        QCOMPARE(form->lwFunctionResults->topLevelItemCount(), 0);
        QVERIFY(form->blFunctionEnded);
    }

    // The certificate for its owner after the maintenance function, the
    // report for any other pairing.
    void reportOrCertificate_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("maintenance, owner") << 11 << QStringLiteral("Kelvaro") << QStringLiteral("inputTarga: ");
        QTest::newRow("maintenance, other owner") << 11 << QStringLiteral("OFFICINA") << QStringLiteral("inputData: ");
        QTest::newRow("other function, owner") << 5 << QStringLiteral("Kelvaro") << QStringLiteral("inputData: ");
    }

    void reportOrCertificate()
    {
        QFETCH(int, function);
        QFETCH(QString, owner);
        QFETCH(QString, prompt);
        const QString savedOwner = strOwner;
        strOwner = owner;
        auto form = std::make_unique<RunForm>();
        form->show();
        iFunctionSel = function;
        auto* thread = new ScriptedThread;
        form->adoptFunctionThread(thread);
        thread->start();
        thread->requestForAction(TFunctionThread::actBegin);
        QTRY_COMPARE(thread->getStatus(), TFunctionThread::stFinished);
        BoxAnswers boxes;
        runToTheEndOf(*form);
        strOwner = savedOwner;
        // The plate is asked by the one writer that ran.
        const QString other = prompt.startsWith(QLatin1String("inputData")) ? QStringLiteral("inputTarga: ")
                                                                            : QStringLiteral("inputData: ");
        QVERIFY(boxes.count(prompt) >= 1);
        QCOMPARE(boxes.count(other), 0);
        QVERIFY(form->blFunctionEnded);
        QVERIFY(form->iPrintReportKind != 0);
    }

    // The advanced activations: offered while the thread says so, ended by
    // the list's second button.
    void advancedActivations()
    {
        ScriptedThread* thread = nullptr;
        auto form = preparedForm(&thread);
        TScanEcuItem* unit = thread->getScanPlantList()->at(0)->pEcuList->at(0);
        unit->pSimplePage = new TScanSimplePageA;
        for (int code : {7, 9, 11}) {
            auto* entry = new TspAttivaA;
            entry->iActivationCode = code;
            entry->blEnabled = code != 9;
            entry->iIndex = code == 11 ? 1 : 0;
            unit->pSimplePage->lstAttivazioniAdv.append(entry);
        }
        thread->offerAdvanced = true;
        // Their names are read again as the run starts: the list waits for
        // them and never shows codes in their place.
        QVERIFY(writeActivationNames({{7, "Pompa carburante"}, {11, "Ventola radiatore"}}));
        form->languageChange();
        BoxAnswers boxes;
        int rows = -1;
        QStringList shown;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (rows < 0 && form->pSelectBoxActivation && form->pSelectBoxActivation->isVisible()) {
                rows = form->pSelectBoxActivation->count();
                for (int row = 0; row < rows; ++row)
                    shown << form->pSelectBoxActivation->lstbxItems->GetDescription(row).trimmed();
                thread->offerAdvanced = false;
                form->activationTerminated();
            }
        });
        watch.start(20);
        runToTheEndOf(*form);
        watch.stop();
        QCOMPARE(rows, 2);
        QCOMPARE(shown, QStringList({QStringLiteral("Pompa carburante"), QStringLiteral("Ventola radiatore")}));
        removeActivationNames();
        QCOMPARE(thread->activationsDone.load(), 1);
        QVERIFY(!form->pSelectBoxActivation->isVisible());
        QCOMPARE(form->pSelectBoxActivation->count(), 0);

        // A choice made before any activation request of the thread makes
        // the dialog; the row is matched among the enabled entries only
        // (the disabled one shares the first index), and an entry without
        // an activation starts nothing.
        QVERIFY(!form->pActivationForm);
        thread->getScanPlantList()->pCurrentEcu = unit;
        // Order: 9 (disabled, index 0), 11 (index 1), 7 (index 0).
        unit->pSimplePage->lstAttivazioniAdv.append(unit->pSimplePage->lstAttivazioniAdv.takeAt(0));
        form->pSelectBoxActivation->InserItem(QStringLiteral("uno"));
        form->pSelectBoxActivation->InserItem(QStringLiteral("due"));
        form->pSelectBoxActivation->setSelected(0);
        form->activationSelected();
        QVERIFY(form->pActivationForm);
        QCOMPARE(form->pActivationForm->activationCode(), 7);
        form->pActivationForm->hide();
        unit->pSimplePage->lstAttivazioniAdv.at(1)->iActivationCode = -1;
        form->pSelectBoxActivation->setSelected(1);
        form->activationSelected();
        QCOMPARE(form->pActivationForm->activationCode(), 7);
        QVERIFY(!form->pActivationForm->isVisible());
    }

    // Escape twice on the advanced activations' list, the second while the
    // thread closes them after the first, then a stop confirmed: the stop is
    // taken (the second Escape used to leave a request that held back every
    // one after it, the stop's among them, behind a wait box).
    void twoEscapesOnTheActivationListLeaveTheStopWorking()
    {
        ScriptedThread* thread = nullptr;
        auto form = preparedForm(&thread);
        TScanEcuItem* first = thread->getScanPlantList()->at(0)->pEcuList->at(0);
        first->pSimplePage = new TScanSimplePageA;
        auto* entry = new TspAttivaA;
        entry->iActivationCode = 7;
        entry->blEnabled = true;
        first->pSimplePage->lstAttivazioniAdv.append(entry);
        QVERIFY(writeActivationNames({{7, "Pompa carburante"}}));
        form->languageChange();
        thread->offerAdvanced = true;
        thread->holdAfterDone = true;
        BoxAnswers boxes;
        int stage = 0;
        QTimer keys;
        QObject::connect(&keys, &QTimer::timeout, [&] {
            TSelectBox* list = form->pSelectBoxActivation;
            const bool listUp = list && list->isVisible();
            if (stage == 0 && listUp && inFront(list)) {
                ++stage;
                keypad::keyClick(list, Qt::Key_Escape);
            } else if (stage == 1 && thread->activationsDone.load() == 1 && listUp && inFront(list)) {
                ++stage;
                keypad::keyClick(list, Qt::Key_Escape);
                thread->hold = true;
                thread->offerAdvanced = false;
                thread->holdAfterDone = false;
            } else if (stage == 2 && thread->getEcuScanned() && thread->getEcuScanned() != first
                       && thread->getEcuScanned()->iPhase == kEcuPhaseReadingErrors
                       && !QApplication::activeModalWidget() && inFront(form.get())) {
                ++stage;
                // Escape on the results: "terminare?", answered yes.
                keypad::keyRelease(form.get(), Qt::Key_Escape);
            }
        });
        keys.start(20);
        runToTheEndOf(*form);
        keys.stop();
        QCOMPARE(stage, 3);
        QCOMPARE(thread->activationsDone.load(), 1);
        QCOMPARE(boxes.count(QStringLiteral("terminare?")), 1);
        QCOMPARE(thread->getStatus(), TFunctionThread::stStopped);
        QCOMPARE(thread->requestedAction(), int(TFunctionThread::actNone));
        QCOMPARE(boxes.count(QStringLiteral("Arresto non accettato")), 0);
        removeActivationNames();
    }

    // An activation the texts do not name shows its number on the list,
    // and Return on its row runs it.
    void anActivationWithoutANameIsShownByItsNumber()
    {
        ScriptedThread* thread = nullptr;
        auto form = preparedForm(&thread);
        TScanEcuItem* first = thread->getScanPlantList()->at(0)->pEcuList->at(0);
        first->pSimplePage = new TScanSimplePageA;
        for (int code : {7, 12}) {
            auto* entry = new TspAttivaA;
            entry->iActivationCode = code;
            entry->blEnabled = true;
            entry->iIndex = code == 7 ? 0 : 1;
            first->pSimplePage->lstAttivazioniAdv.append(entry);
        }
        QVERIFY(writeActivationNames({{7, "Pompa carburante"}}));
        form->languageChange();
        thread->offerAdvanced = true;
        BoxAnswers boxes;
        QStringList shown;
        int chosen = -1;
        QTimer keys;
        QObject::connect(&keys, &QTimer::timeout, [&] {
            TSelectBox* list = form->pSelectBoxActivation;
            if (!shown.isEmpty() || !list || !list->isVisible() || !inFront(list))
                return;
            for (int row = 0; row < list->count(); ++row)
                shown << list->lstbxItems->GetDescription(row).trimmed();
            keypad::keyClick(list, Qt::Key_Down);
            keypad::keyClick(list, Qt::Key_Return);
            if (form->pActivationForm) {
                chosen = form->pActivationForm->activationCode();
                form->pActivationForm->hide();
            }
            thread->offerAdvanced = false;
            form->activationTerminated();
        });
        keys.start(20);
        runToTheEndOf(*form);
        keys.stop();
        removeActivationNames();
        QCOMPARE(shown, QStringList({QStringLiteral("Pompa carburante"), QStringLiteral("Attivazione 12")}));
        QCOMPARE(chosen, 12);
    }

    // The end of a run says that it ended and what it did: the header no
    // longer counts a system being worked on, no row keeps the magnifier,
    // the line counts the units worked on, and a run that worked on none
    // says so in a box before "Spegnere il quadro".
    void theEndSaysWhatTheRunDid_data()
    {
        QTest::addColumn<QList<int>>("results");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("nothingBox");
        QTest::newRow("every unit passed over")
            << QList<int>{erSkip, erSkip, erSkip} << QStringLiteral("Nessuna operazione eseguita") << true;
        QTest::newRow("one of three read")
            << QList<int>{erChecked, erSkip, erNoAnswer} << QStringLiteral("Centraline eseguite: 1 di 3") << false;
        QTest::newRow("all read") << QList<int>{} << QStringLiteral("Centraline eseguite: 3 di 3") << false;
    }

    void theEndSaysWhatTheRunDid()
    {
        QFETCH(QList<int>, results);
        QFETCH(QString, line);
        QFETCH(bool, nothingBox);
        ScriptedThread* thread = nullptr;
        auto form = preparedForm(&thread);
        thread->results = results;
        BoxAnswers boxes;
        QString header;
        QString lineAtTheEnd;
        QStringList pictures;
        boxes.onBox = [&](QGenericFormModal* dialog) {
            auto* box = qobject_cast<TMessageBox*>(dialog);
            if (!box || !box->getTextLabel()->text().contains(QStringLiteral("Spegnere il quadro")))
                return;
            header = form->lblSelectionInfo1->text();
            lineAtTheEnd = form->lblFunctionResultDescription->text();
            QTreeWidgetItemIterator it(form->lwFunctionResults);
            for (; *it; ++it) {
                if (TScanListViewItem* r = row(*it))
                    pictures << r->pictureName();
            }
        };
        runToTheEndOf(*form);
        QVERIFY2(header.endsWith(QStringLiteral("\nTAGLIANDO - funzione terminata")), qPrintable(header));
        QCOMPARE(lineAtTheEnd, line);
        QVERIFY2(!pictures.contains(QStringLiteral("lente.png")), qPrintable(pictures.join(QLatin1Char(' '))));
        const auto firstWith = [&](const QString& text) {
            for (int i = 0; i < boxes.seen.size(); ++i) {
                if (boxes.seen.at(i).contains(text))
                    return i;
            }
            return -1;
        };
        const int nothing = firstWith(QStringLiteral("Nessuna operazione eseguita"));
        const int switchOff = firstWith(QStringLiteral("Spegnere il quadro"));
        QVERIFY(switchOff >= 0);
        if (nothingBox)
            QVERIFY2(nothing >= 0 && nothing < switchOff, qPrintable(boxes.seen.join(QStringLiteral(" | "))));
        else
            QCOMPARE(nothing, -1);
    }

    // ---- The hand-over ---------------------------------------------------

    // A question (kind 0) shows two buttons and the thread gets 1 or -1; a
    // notice shows one button.
    void messageHandOver_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("buttonCode");
        QTest::newRow("question, yes") << 0 << 1 << 1;
        QTest::newRow("question, no") << 0 << -1 << 1;
        QTest::newRow("notice") << 1 << 1 << 0;
    }

    void messageHandOver()
    {
        QFETCH(int, kind);
        QFETCH(int, answer);
        QFETCH(int, buttonCode);
        // The program's clock stands still: no timer of the form runs, the
        // request itself has the box shown.
        TClock::setCurrent(std::make_shared<TVirtualClock>());
        auto form = std::make_unique<RunForm>();
        form->show();
        form->adoptFunctionThread(new TFunctionThread);
        BoxAnswers boxes;
        boxes.answers << qMakePair(QStringLiteral("Procedere?"), answer);
        int buttons = -9;
        bool kept = false;
        boxes.onBox = [&](QGenericFormModal* dialog) {
            if (auto* box = qobject_cast<TMessageBox*>(dialog))
                buttons = box->buttonCode();
            kept = form->mbFunctionMessage == dialog;
        };
        std::atomic<int> got{-99};
        std::unique_ptr<QThread> asker(QThread::create([&] {
            got = TFunctionThread::showUserMessage(QStringLiteral("Procedere?"), QStringLiteral("Domanda"), kind);
        }));
        asker->start();
        QTRY_VERIFY_WITH_TIMEOUT(asker->isFinished(), 20000);
        QCOMPARE(got.load(), answer);
        QCOMPARE(boxes.seen, QStringList{QStringLiteral("Domanda|Procedere?")});
        QCOMPARE(buttons, buttonCode);
        QVERIFY(kept);
        QVERIFY(!form->mbFunctionMessage);
    }

    // The form destroyed while the thread's question or notice waits (Inizio,
    // the switch-off, the module lost) takes the box along: the box is not
    // deleted twice, nothing of the form is touched after it, the thread is
    // answered nothing and wakes as the form stops it. Answered by keys, the
    // thread gets the answer.
    void formDestroyedWhileTheMessageWaits_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("question") << 0 << true;
        QTest::newRow("notice") << 1 << true;
        QTest::newRow("question answered") << 0 << false;
    }

    void formDestroyedWhileTheMessageWaits()
    {
        QFETCH(int, kind);
        QFETCH(bool, destroyed);
        TClock::setCurrent(std::make_shared<TVirtualClock>());
        auto form = std::make_unique<RunForm>();
        const QPointer<RunForm> alive = form.get();
        form->show();
        // The message is asked from the run's own thread, as a run asks it:
        // the form retires a running thread instead of deleting it under the
        // question.
        std::atomic<int> got{-99};
        auto* asker = new AskingThread(kind, &got);
        const QPointer<QThread> askerAlive = asker;
        form->adoptFunctionThread(asker);
        boxkeys::BoxKeys boxes;
        boxes.answers = {boxkeys::Answer()};
        if (destroyed) {
            boxes.destroyAt = 0;
            boxes.destroy = [&form] { form.reset(); };
        }
        asker->start();
        QTRY_VERIFY_WITH_TIMEOUT(got.load() != -99 || !askerAlive || askerAlive->isFinished(), 20000);
        if (destroyed)
            QTRY_VERIFY_WITH_TIMEOUT(!askerAlive, 20000);
        QCOMPARE(boxes.asked.size(), 1);
        QVERIFY(boxes.asked.first().endsWith(QStringLiteral("Domanda Procedere?")));
        if (destroyed) {
            QVERIFY(!alive);
            QVERIFY(!boxes.waiting);
            QCOMPARE(got.load(), kAnswerPending);
            QCOMPARE(getMessageResult(), kAnswerPending);
            return;
        }
        QVERIFY(alive);
        QCOMPARE(got.load(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!form->handOverOpen(), 20000);
        QVERIFY(!form->mbFunctionMessage);
    }

    // An activation without waiting answers 0 at once and leaves the dialog
    // on screen; waiting without a module answers the dialog's -1.
    void activationHandOver_data()
    {
        QTest::addColumn<int>("wait");
        QTest::addColumn<int>("answer");
        QTest::newRow("started") << 0 << 0;
        QTest::newRow("waited for, no module") << 1 << -1;
    }

    void activationHandOver()
    {
        QFETCH(int, wait);
        QFETCH(int, answer);
        TClock::setCurrent(std::make_shared<TVirtualClock>());
        auto form = std::make_unique<RunForm>();
        form->show();
        form->adoptFunctionThread(new TFunctionThread);
        std::atomic<int> got{-99};
        std::unique_ptr<QThread> asker(QThread::create([&] { got = TFunctionThread::showActivation(42, wait); }));
        asker->start();
        QTRY_VERIFY_WITH_TIMEOUT(asker->isFinished(), 20000);
        QCOMPARE(got.load(), answer);
        QVERIFY(form->pActivationForm);
        QCOMPARE(form->pActivationForm->activationCode(), 42);
        QCOMPARE(form->pActivationForm->isVisible(), wait == 0);
        form->pActivationForm->hide();
        QVERIFY(!form->handOverOpen());
    }

    // A manual procedure, asked from the service thread, has the shell open
    // the procedure through the diagnosis form.
    void manualProcedureHandOver()
    {
        auto form = std::make_unique<RunForm>();
        auto* thread = new TFunctionThread;
        form->adoptFunctionThread(thread);
        QSignalSpy shell(form.get(), &TBaseWidget::requestActionToMainForm);
        std::unique_ptr<QThread> asker(QThread::create([thread] {
            emit thread->notificationInterface()->onManualProcedureRequested(QStringLiteral("101"));
        }));
        asker->start();
        QTRY_COMPARE(shell.count(), 3);
        QCOMPARE(shell.at(0).at(0).toString(), QStringLiteral("instanceForm(diagnosiForm,0:0:800:600,false)"));
        QCOMPARE(shell.at(1).at(0).toString(), QStringLiteral("showForm(diagnosiForm)"));
        QCOMPARE(shell.at(2).at(0).toString(), QStringLiteral("runForm(diagnosiForm)"));
        QVERIFY(asker->wait(5000));
        QSignalSpy check(form.get(), &TBaseWidget::requestActionEventToMainForm);
        form->startCheck();
        QCOMPARE(check.count(), 1);
        QVERIFY(check.at(0).at(0).toString().startsWith(QStringLiteral("onSelFendraForm_launchCheck")));
        // A request left by a thread that is replaced goes with it.
        form->functionThread_onMessageRequested(QStringLiteral("vecchia"), QString(), 1);
        form->adoptFunctionThread(new TFunctionThread);
        QVERIFY(!form->blMessageRequested);
    }

    // ---- The launch ------------------------------------------------------

    // The terms page before the first launch (accepted: written; declined:
    // asked again), the bare module thread asked of the shell, the connector
    // screen; a second launch replaces the first thread.
    // A thread that ends some time after it is asked to: the form does not
    // wait for it, and the thread that replaces it starts only once it is
    // gone.
    void stoppedThreadIsNotWaitedFor()
    {
        struct Lingering : TFunctionThread
        {
            std::atomic<bool> began{false};
            std::atomic<bool> release{false};
            void run() override
            {
                began = true;
                while (!killRequested() || !release.load())
                    QThread::msleep(2);
            }
        };
        auto form = std::make_unique<RunForm>();
        auto* first = new Lingering;
        form->adoptFunctionThread(first);
        form->startFunctionThread();
        QTRY_VERIFY(first->began.load());
        QPointer<QThread> old(first);

        form->stopFunctionThread();
        // Back while the thread still runs.
        QVERIFY(old);
        QVERIFY(first->isRunning());
        QVERIFY(!form->pFunctionThread);

        auto* second = new Lingering;
        QPointer<QThread> next(second);
        form->adoptFunctionThread(second);
        form->startFunctionThread();
        QVERIFY(!second->isRunning());
        first->release = true;
        QTRY_VERIFY(old.isNull());
        QTRY_VERIFY(second->began.load());
        second->release = true;
        // The form does not wait for it either: it goes once it ends.
        form.reset();
        QTRY_VERIFY(next.isNull());
    }

    // The form goes while its thread still ends: the form does not wait,
    // the thread keeps the vehicle database it works on and deletes itself
    // once it ends (the application would join it at quit).
    void formGoesWhileItsThreadEnds()
    {
        struct Ending : TFunctionThread
        {
            std::atomic<bool> began{false};
            std::atomic<bool> release{false};
            std::atomic<long>* brands = nullptr;
            TDbAdEngine* engine = nullptr;
            void run() override
            {
                began = true;
                while (!killRequested() || !release.load())
                    QThread::msleep(2);
                *brands = long(engine->getNumMarche());
            }
        };
        auto form = std::make_unique<RunForm>();
        auto* thread = new Ending;
        std::atomic<long> brands{-1};
        thread->brands = &brands;
        form->adoptFunctionThread(thread);
        thread->shareDbadEngine(form->m_engine);
        thread->engine = &form->dbAdEngine;
        const long before = long(form->dbAdEngine.getNumMarche());
        form->startFunctionThread();
        QTRY_VERIFY(thread->began.load());
        QPointer<QThread> alive(thread);

        form.reset();
        QVERIFY(alive);
        QVERIFY(thread->isRunning());
        QCOMPARE(TSelFendraForm::lingeringFunctionThreadCount(), 1);
        thread->release = true;
        QTRY_VERIFY(alive.isNull());
        QCOMPARE(brands.load(), before);
        QCOMPARE(TSelFendraForm::lingeringFunctionThreadCount(), 0);
        TSelFendraForm::joinLingeringFunctionThreads();
    }

    void launchAndReplace()
    {
        QVERIFY(testsupport::writeFile(m_root + QStringLiteral("plugins/text/ita/license_agreement.htm"),
                                       "<p>Condizioni</p>"));
        QFile::remove(m_root + QStringLiteral("plugins/diagnosi/agreement.ini"));
        auto form = std::make_unique<RunForm>();
        form->show();
        QList<QPointer<QThread>> made;
        form->threadFactory = [&made] {
            auto* thread = new ScriptedThread;
            addPlant(thread->getScanPlantList(), 1, QStringLiteral("Iniezione"), 1);
            made << QPointer<QThread>(thread);
            return thread;
        };
        QSignalSpy shell(form.get(), &TBaseWidget::requestActionToMainForm);
        BoxAnswers boxes;
        bool accept = false;
        int pages = 0;
        boxes.onBox = [&](QGenericFormModal* dialog) {
            if (auto* page = qobject_cast<TLicenseAgreement*>(dialog)) {
                ++pages;
                page->acceptButton()->setChecked(accept);
                page->denyButton()->setChecked(!accept);
            }
        };
        const QString agreement = m_root + QStringLiteral("plugins/diagnosi/agreement.ini");

        // The last run's line does not show over the new one.
        form->lblFunctionResultDescription->setText(QStringLiteral("Premere F1 per visualizzare il report"));
        launch(*form, 11);
        QCOMPARE(form->lblFunctionResultDescription->text(), QString());
        QCOMPARE(pages, 1);
        QVERIFY(!testsupport::readFile(agreement).contains("agreement_read=true"));
        QCOMPARE(iFunctionSel, 11);
        QCOMPARE(shell.count(), 1);
        QCOMPARE(shell.at(0).at(0).toString(), QStringLiteral("createDiagnosisthread(0)"));
        QVERIFY(form->blFunctionMode);
        QCOMPARE(form->iStep, 9);
        QCOMPARE(made.size(), 1);
        QCOMPARE(form->pFunctionThread, made.at(0).data());
        QCOMPARE(CommonArea->pFunctionThread, form->pFunctionThread);
        QCOMPARE(static_cast<TFunctionThread*>(made.at(0).data())->getStatus(), TFunctionThread::stReady);
        QVERIFY(form->grab().save(testsupport::screenshotPath(QStringLiteral("functionrun-connector"))));

        accept = true;
        launch(*form, 12);
        QCOMPARE(pages, 2);
        QVERIFY(testsupport::readFile(agreement).contains("agreement_read=true"));
        QCOMPARE(made.size(), 2);
        QVERIFY(made.at(0).isNull());
        QCOMPARE(form->pFunctionThread, made.at(1).data());
        QCOMPARE(iFunctionSel, 12);

        launch(*form, 12);
        QCOMPARE(pages, 2);   // accepted once, not asked again
        QVERIFY(made.at(1).isNull());

        // Without a terms file no page shows, accepted or not.
        QFile::remove(agreement);
        QVERIFY(QFile::remove(m_root + QStringLiteral("plugins/text/ita/license_agreement.htm")));
        launch(*form, 12);
        QCOMPARE(pages, 2);
        QVERIFY(form->blFunctionMode);
    }

    // A thread that never gets ready is given up: a notice, the thread
    // stopped and gone, and the function menu.
    // The preparation's first box left open longer than its limit, then
    // answered: the limit counts the thread's work, not the mechanic's
    // time, and the function is ready.
    void preparationWaitsForTheMechanic()
    {
        auto form = std::make_unique<RunForm>();
        form->show();
        auto clock = std::make_shared<TVirtualClock>();
        TClock::setCurrent(clock);
        form->threadFactory = [] { return new NoticeFirstThread; };
        QStringList seen;
        QGenericFormModal::setModalAnswerer([&](QGenericFormModal* dialog) {
            auto* box = qobject_cast<TMessageBox*>(dialog);
            const QString text = box ? box->getTextLabel()->text() : QString();
            seen << text;
            if (text.contains(QStringLiteral("Verificare"))) {
                // Left open: two minutes and more pass on the clock, then
                // the mechanic answers.
                QTimer::singleShot(0, dialog, [&clock] {
                    for (int waited = 0; waited <= TSelFendraForm::kPreparationWaitMs + 5000;
                         waited += TSelFendraForm::kStatusPollMs)
                        clock->advance(TSelFendraForm::kStatusPollMs);
                });
                return TModalAnswer{true, 1, 200};
            }
            return TModalAnswer{true, 1, 0};
        });
        auto answerer = qScopeGuard([] { QGenericFormModal::setModalAnswerer({}); });
        form->launchServiceFunction(5);
        for (int i = 0; i < 400 && !form->blFunctionMode && form->launchPending(); ++i) {
            clock->advance(TSelFendraForm::kStatusPollMs);
            QTest::qWait(10);
        }
        QVERIFY2(form->blFunctionMode, qPrintable(seen.join(QLatin1Char('|'))));
        QVERIFY(!form->launchPending());
        QCOMPARE(seen.filter(QStringLiteral("Verificare")).size(), 1);
        QCOMPARE(seen.filter(QStringLiteral("non riuscita")).size(), 0);
        QVERIFY(form->pFunctionThread);
        QCOMPARE(form->pFunctionThread->getStatus(), TFunctionThread::stReady);
    }

    // The activation a run hands over, its question "F3 to confirm, ESC to
    // cancel" on the emulated module: Escape is the module's cancel and
    // ends it, Return its confirm, after which the module ends it; F11 asks
    // the run's stop, and the stop taken ends the dialog with it. None of
    // them leaves the dialog standing.
    void runsActivationIsLeftByItsKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("sent");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << false;
        QTest::newRow("Return") << int(Qt::Key_Return) << 3 << false;
        QTest::newRow("F11") << int(Qt::Key_F11) << -1 << true;
    }

    void runsActivationIsLeftByItsKeys()
    {
        QFETCH(int, key);
        QFETCH(int, sent);
        QFETCH(bool, stopped);
        using namespace linktest;
        auto* data = new ModuleData;
        BoardStubs* stubs = nullptr;
        ModuleLink* link = nullptr;
        QString error;
        QVERIFY(data->valid());
        TKvomTiming::setScale(0.1);
        QVERIFY2(openRig(*data, stubs, link, parsedScenario(fixture::scenario()), &error), qPrintable(error));
        auto freeRig = qScopeGuard([&] {
            if (CommonArea)
                CommonArea->pKvomThread = nullptr;
            if (link && link->thread)
                testsupport::stopModuleOffGui(link->thread.get());
            closeRig(data, stubs, link);
        });
        QVERIFY(fixture::write(*data));
        QVERIFY(dialogtest::linkFixtureModule(
            *link, link->thread.get(),
            fixture::scenario()
                + "[activation 1]\nstep=message=1,0,1,0x21,0; texts=0:13; on=key:3>2|key:0>end\n"
                  "step=message=1,0,0,0x21,0; texts=0:3; on=polls:5\n"));
        const QString text = strSubDirFiles + QStringLiteral("plugins/diagnosi/text/");
        QVERIFY(testsupport::writeFile(text + QStringLiteral("ita/messag.txt"),
                                       "3;Operazione completata;\n13;Premere F3 per confermare, ESC per annullare;\n"));
        QVERIFY(testsupport::writeFile(text + QStringLiteral("tasti.txt"), "13;#F3=4#ESC=5#;\n"));
        auto form = std::make_unique<RunForm>();
        form->show();
        QVERIFY(CommonArea);
        CommonArea->pKvomThread = link->thread.get();
        auto* thread = new ActivationsThread;
        form->adoptFunctionThread(thread);
        thread->start();
        QStringList seen;
        QGenericFormModal::setModalAnswerer([&](QGenericFormModal* dialog) {
            if (qobject_cast<TActivationForm*>(dialog))
                return TModalAnswer{};
            if (auto* box = qobject_cast<TMessageBox*>(dialog))
                seen << box->getTextLabel()->text();
            return TModalAnswer{true, 1, 0};
        });
        auto answerer = qScopeGuard([] { QGenericFormModal::setModalAnswerer({}); });
        // The key once the module's question is on the dialog.
        bool pressed = false;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            TActivationForm* dialog = form->pActivationForm;
            if (pressed || !dialog || !dialog->isVisible() || dialog->button(TActivationForm::KeyCancel)->isHidden()
                || !dialog->textArea()->text().contains(QStringLiteral("ESC")))
                return;
            pressed = true;
            dialogtest::keyTo(dialog, key);
        });
        driver.start(20);
        std::atomic<int> got{-99};
        std::unique_ptr<QThread> asker(QThread::create([&] { got = TFunctionThread::showActivation(1, 1); }));
        asker->start();
        QTRY_VERIFY_WITH_TIMEOUT(asker->isFinished(), 30000);
        driver.stop();
        QVERIFY(pressed);
        QTRY_VERIFY_WITH_TIMEOUT(!form->handOverOpen(), 20000);
        QVERIFY(!form->pActivationForm->isVisible());
        QCOMPARE(thread->requestedAction() == int(TFunctionThread::actStop), stopped);
        QCOMPARE(seen.filter(QStringLiteral("terminare?")).size(), stopped ? 1 : 0);
        if (sent >= 0) {
            QCOMPARE(got.load(), 0);
            QCOMPARE(link->sim.activationAnswers(), QList<int>{sent});
        }
        QTRY_COMPARE_WITH_TIMEOUT(link->sim.activationScriptNumber(), -1, 10000);
        form.reset();
    }

    // The run's stop question is the form's own box: while another screen
    // covers the run it waits unseen, and it is asked once the run is in
    // front again.
    void stopQuestionWaitsForTheRunInFront()
    {
        ScriptedThread* thread = nullptr;
        auto form = preparedForm(&thread);
        thread->hold = true;
        QObject shell;
        bool inFront = true;
        messagebox::setScreensInFront(&shell, [&](const QObject*) { return inFront; });
        BoxAnswers boxes;
        boxes.answers << qMakePair(QStringLiteral("terminare?"), -1);
        QStringList seenWhileCovered;
        bool asked = false;
        QTimer keys;
        QObject::connect(&keys, &QTimer::timeout, [&] {
            if (asked || !thread->getEcuScanned() || thread->getEcuScanned()->iPhase != kEcuPhaseReadingErrors
                || QApplication::activeModalWidget())
                return;
            asked = true;
            // Another screen over the run, then back in half a second;
            // looked at just before: nothing shown yet.
            inFront = false;
            QTimer::singleShot(500, form.get(), [&] {
                seenWhileCovered = boxes.seen;
                inFront = true;
            });
            keypad::keyRelease(form.get(), Qt::Key_F11);
        });
        keys.start(20);
        form->functionManager();
        QTRY_VERIFY_WITH_TIMEOUT(boxes.count(QStringLiteral("terminare?")) == 1 && inFront, 20000);
        keys.stop();
        messagebox::setScreensInFront(nullptr, {});
        QCOMPARE(seenWhileCovered.filter(QStringLiteral("terminare?")).size(), 0);
        QVERIFY(thread->requestedAction() != int(TFunctionThread::actStop));
        thread->hold = false;
        thread->kill();
        form.reset();
    }

    void preparationIsBounded()
    {
        auto form = std::make_unique<RunForm>();
        form->show();
        QPointer<ScriptedThread> made;
        form->threadFactory = [&made] {
            auto* thread = new ScriptedThread;
            thread->neverReady = true;
            made = thread;
            return thread;
        };
        BoxAnswers boxes;
        // Two minutes of preparation crossed on a virtual clock.
        auto clock = std::make_shared<TVirtualClock>();
        TClock::setCurrent(clock);
        form->launchServiceFunction(5);
        // Back at once: the preparation is followed by steps on the clock,
        // and the screen goes on meanwhile.
        QVERIFY(form->launchPending());
        // Its wait box shows framed, title bar, text and button area painted.
        const TMessageBox* wait = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<TMessageBox*>(w);
            if (box && box->isVisible() && box->getCaptionLabel()->text() == QLatin1String("Attendere prego"))
                wait = box;
        }
        QVERIFY(wait);
        for (const TLabel* area : {wait->getCaptionLabel(), wait->getTextLabel(), wait->getButtonAreaLabel()})
            QVERIFY2(area->autoFillBackground() && !area->palette().brush(QPalette::Window).texture().isNull(),
                     qPrintable(area->objectName()));
        bool ticked = false;
        QTimer::singleShot(0, form.get(), [&] { ticked = true; });
        QTRY_VERIFY(ticked);
        // The thread runs its loop before the time moves (time on this clock
        // passes at once, a started thread's first steps do not).
        QTRY_VERIFY(made && made->looping.load());
        clock->advance(TSelFendraForm::kThreadStartMs + TSelFendraForm::kPreparationWaitMs - 1);
        QVERIFY(form->launchPending());
        QVERIFY(boxes.seen.isEmpty());
        QVERIFY(made);
        clock->advance(TSelFendraForm::kStatusPollMs);
        QVERIFY(!form->launchPending());
        QCOMPARE(boxes.seen.size(), 1);
        QVERIFY(boxes.seen.first().startsWith(QStringLiteral("Attenzione|")));
        QTRY_VERIFY(made.isNull());
        QVERIFY(!form->pFunctionThread);
        QVERIFY(!CommonArea->pFunctionThread);
        QVERIFY(!form->blFunctionMode);
        QVERIFY(!form->lstbxSelectBoxFunction->isHidden());
    }
};

QTEST_MAIN(TestFunctionRun)
#include "tst_functionrun.moc"
