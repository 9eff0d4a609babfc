#pragma once
// The TPMS import's diagnosis walked end to end on the demo installation,
// with the module emulator on the port main.ini names: the import from the
// start form ("Importa TPMS", the key set up as `make run` sets it), the
// diagnosis of the imported vehicle's TPMS system up to its wait for the
// check, and the way back to the start form by keys (km, operator and plate
// given). Keys go where the keypad's go (to the window in front), from a
// driver that answers the boxes as they come, inside their own loops.
// The road's pieces are void functions, so that the QTRY_ checks in them end
// the test; a caller checks QTest::currentTestFailed().

#include "core/util.h"
#include "link/leggikvom1.h"
#include "selection/tinitstart.h"
#include "services/last50index.h"
#include "shell/commonarea.h"
#include "shell/mainform.h"
#include "shell/tourplayer.h"
#include "sim/modulesim.h"
#include "tests/support/demoroad.h"
#include "tests/support/demosession.h"
#include "tests/support/keypad.h"
#include "tests/support/testsupport.h"
#include "widgets/tkeyselectlistbox.h"
#include "widgets/windowkeys.h"

#include "diagnosis/tdiagnosiform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <initializer_list>
#include <memory>

namespace tpmsroad {

// A stroke of the keypad, each half through the window system's interface
// to the window in front when it comes; queued, so a press that opens a box
// does not hold the caller.
inline void postKey(Qt::Key key, const QString& text = QString())
{
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QMetaObject::invokeMethod(
            qApp, [type, key, text] { windowkeys::send(type, key, Qt::NoModifier, text); }, Qt::QueuedConnection);
    }
}

inline void postText(const QString& text)
{
    for (const QChar c : text)
        postKey(c.isDigit() ? Qt::Key(Qt::Key_0 + c.digitValue()) : Qt::Key(c.toUpper().unicode()), QString(c));
}

// Strikes a key (count times) and lets it be taken.
inline void pressKey(Qt::Key key, int count = 1)
{
    for (int i = 0; i < count; ++i)
        postKey(key);
    QTest::qWait(0);
    QCoreApplication::processEvents();
}

using keypad::describe;

// Answers the boxes in front as a mechanic does, each box once: a rule is
// the words the box shows and the keys (and text typed first) it gets.
class BoxAnswers : public QObject
{
public:
    struct Rule
    {
        QString words;
        QList<Qt::Key> keys;
        QString typed;
        std::function<void()> seen;   // called as the box is answered
    };

    BoxAnswers()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start(50);
        m_clock.start();
    }

    void set(const QString& words, QList<Qt::Key> keys, const QString& typed = QString(),
             std::function<void()> seen = {})
    {
        for (Rule& rule : m_rules) {
            if (rule.words == words) {
                rule = {words, keys, typed, seen};
                return;
            }
        }
        m_rules.append({words, keys, typed, seen});
    }
    // The texts of the boxes answered, in turn.
    const QStringList& seen() const { return m_seen; }

private:
    void look()
    {
        QWidget* front = QApplication::activeModalWidget();
        // A walk that went astray must still end: past its time the boxes
        // close, their loops with them, and the test's checks fail.
        if (m_clock.hasExpired(kWalkLimitMs)) {
            if (front)
                front->close();
            return;
        }
        if (!front || !front->isVisible() || front == m_answered)
            return;
        for (const Rule& rule : std::as_const(m_rules)) {
            const QString name = rule.words.startsWith(QLatin1Char('#')) ? rule.words.mid(1) : QString();
            const bool shows = !name.isEmpty()
                                   ? front->objectName() == name || front->findChild<QWidget*>(name)
                                   : TTourPlayer::formShowsText(front, rule.words);
            if (!shows)
                continue;
            m_answered = front;
            m_seen << rule.words;
            if (rule.seen)
                rule.seen();
            postText(rule.typed);
            for (const Qt::Key key : rule.keys)
                postKey(key);
            return;
        }
    }

    static constexpr int kWalkLimitMs = 240000;
    QElapsedTimer m_clock;
    QTimer m_timer;
    QList<Rule> m_rules;
    QPointer<QWidget> m_answered;
    QStringList m_seen;
};

inline const QString kQuestion = QStringLiteral("diversi da quelli memorizzati");
inline const QString kEraseQuestion = QStringLiteral("cancellazione errori");
inline const QString kCodesEqual = QStringLiteral("già memorizzati correttamente");
inline const QString kAnalysis = QStringLiteral("Analisi in corso");
inline const QString kClosing = QStringLiteral("Chiusura comunicazione");
inline const QString kLiveLinkLost = QStringLiteral("lettura dei dati");

inline QString reportText(const char* italian)
{
    return TInternationalizator::getAsciiUnicodedString(QString::fromUtf8(italian));
}


// One walk: the demo session (installation, emulator at the link's time
// scale 0.05, main window), the key and its stand-ins, and the answers.
class Road
{
public:
    // In a test's init(): check QTest::currentTestFailed() afterwards.
    void open()
    {
        m_path = qgetenv("PATH");
        session = std::make_unique<demoroad::DemoSession>(0.05);
        if (QTest::currentTestFailed())
            return;
        const QString install = session->install.path();
        // The key as `make run` sets it up, the board's stand-ins for mount
        // and umount first on PATH.
        QProcess setup;
        setup.start(testsupport::sourcePath(QStringLiteral("scripts/demo-usbkey.sh")),
                    {install, QDir(testsupport::sourcePath()).absolutePath()});
        QVERIFY(setup.waitForFinished(60000));
        QCOMPARE(setup.exitCode(), 0);
        qputenv("PATH", QDir(install).filePath(QStringLiteral("board-stubs")).toLocal8Bit() + ':' + qgetenv("PATH"));

        answers = std::make_unique<BoxAnswers>();
        answers->set(QStringLiteral("Inserire l'USB-KEY"), {Qt::Key_Return});
        answers->set(QStringLiteral("#sbTpmsVehicle"), {Qt::Key_Down, Qt::Key_Return});   // AURELIA, system 4701
        answers->set(QStringLiteral("Sistema scelto"), {Qt::Key_Return});
        answers->set(QStringLiteral("#rdbtnAcceptButton"), {Qt::Key_Right, Qt::Key_Return});
        answers->set(QStringLiteral("Assicurarsi di avere il quadro acceso"), {Qt::Key_Return});
        answers->set(QStringLiteral("Spegnere il quadro"), {Qt::Key_Return});
        answers->set(kLiveLinkLost, {Qt::Key_Return});
        answers->set(QStringLiteral("Inserire il chilometraggio del veicolo"), {Qt::Key_Return}, QStringLiteral("123456"));
        answers->set(QStringLiteral("Nome operatore:"), {Qt::Key_Return});
        answers->set(QStringLiteral("Targa Veicolo"), {Qt::Key_Return}, QStringLiteral("AB123CD"));

        demoroad::openMainWindow(&session->main);
    }

    // In a test's cleanup().
    void close()
    {
        answers.reset();
        // Boxes a failed walk left open go first, their loops with them.
        for (int i = 0; i < 5; ++i) {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            QCoreApplication::processEvents();
        }
        session.reset();
        qputenv("PATH", m_path);
    }

    frmMainForm* main() const { return session ? session->main : nullptr; }
    TModuleSimulator& sim() { return session->sim; }
    TSelFendraForm* selection() const { return qobject_cast<TSelFendraForm*>(main()->selFendraForm); }
    TInitStartForm* start() const { return qobject_cast<TInitStartForm*>(main()->initStartForm); }

    // The keys the next function menu gets: Down to that row, Return.
    void menuChoice(int row)
    {
        QList<Qt::Key> keys(row, Qt::Key_Down);
        keys << Qt::Key_Return;
        answers->set(QStringLiteral("Funzionalità"), keys);
    }

    // F11 and the entry of that row.
    void functionMenu(int row)
    {
        menuChoice(row);
        pressKey(Qt::Key_F11);
    }

    // The start form in front, nothing over it.
    void startFormInFront()
    {
        QTRY_VERIFY_WITH_TIMEOUT(main()->initStartForm && main()->initStartForm->isVisible()
                                     && !QApplication::activeModalWidget() && main()->keyForm() == start(),
                                 30000);
    }

    // The start form in front and the program's ready box, which comes a
    // moment after it (within `readyBoxMs`), gone.
    void startFormReady(int readyBoxMs)
    {
        startFormInFront();
        if (QTest::currentTestFailed())
            return;
        demoroad::readyBoxGone(readyBoxMs);
    }

    // Down (at most `most` times) until the current row of the list reads
    // `text`.
    void downTo(QListWidget* list, const QString& text, int most)
    {
        for (int i = 0;; ++i) {
            if (list->currentItem() && list->currentItem()->text().contains(text, Qt::CaseInsensitive))
                return;
            if (i == most)
                break;
            const int row = list->currentRow();
            postKey(Qt::Key_Down);
            QTRY_VERIFY2(list->currentRow() != row,
                         qPrintable(describe(main()->focusWidget()) + QStringLiteral(" / ")
                                    + describe(QApplication::focusWidget()) + QStringLiteral(" / ")
                                    + describe(main()->keyForm())));
        }
        QFAIL(qPrintable(QStringLiteral("no row %1").arg(text)));
    }

    // A shown list of the form in front with a row that reads text; none
    // while a box is over it.
    QListWidget* listInFront(const QString& text) const
    {
        QGenericForm* front = main()->keyForm();
        if (!front || QApplication::activeModalWidget())
            return nullptr;
        for (QListWidget* list : front->findChildren<QListWidget*>()) {
            if (list->isVisible() && !list->findItems(text, Qt::MatchContains).isEmpty())
                return list;
        }
        return nullptr;
    }

    // In the list in front, the row that reads text, by Down, then Return.
    void choose(const QString& text)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(listInFront(text), qPrintable(text), 30000);
        downTo(listInFront(text), text, 40);
        if (QTest::currentTestFailed())
            return;
        pressKey(Qt::Key_Return);
    }

    // From the start form, once ready, through "Diagnosi" and "Auto", then
    // the selection's rows in turn.
    void chooseFromStart(std::initializer_list<const char*> rows)
    {
        startFormReady(5000);
        if (QTest::currentTestFailed())
            return;
        diagnosisAuto();
        for (const char* row : rows) {
            if (QTest::currentTestFailed())
                return;
            choose(QString::fromLatin1(row));
        }
    }

    // From the start form's own list, "Diagnosi" and "Auto": the selection
    // in front, nothing over it, and `shown` (when given) holds.
    void diagnosisAuto(const std::function<bool()>& shown = {})
    {
        start()->lstbxSelectBox->setCurrentRow(0);
        pressKey(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(main()->initFendraForm && main()->keyForm() == main()->initFendraForm
                                     && !QApplication::activeModalWidget(),
                                 20000);
        pressKey(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(selection() && main()->keyForm() == selection() && !QApplication::activeModalWidget()
                                     && (!shown || shown()),
                                 20000);
    }

    // The selection's "101" pressed as the touch screen presses it, through
    // the window system: the diagnosis form in front.
    void diagnoseByTheSelectionButton()
    {
        auto* button = selection()->findChild<TButtonImage*>(QStringLiteral("btnSelDiagnosi"));
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(main()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          button->mapTo(main(), button->rect().center()));
        QTRY_VERIFY_WITH_TIMEOUT(main()->diagnosiForm && main()->diagnosiForm->isVisible()
                                     && main()->keyForm() == main()->diagnosiForm,
                                 30000);
    }

    // main.ini names `folder` as the key's mount point.
    void keyAt(const QString& folder)
    {
        const QString ini = session->install.filePath(QStringLiteral("main.ini"));
        QByteArray settings = testsupport::readFile(ini);
        const QByteArray mountLine = "usbkey_mountpoint=";
        const qsizetype at = settings.indexOf(mountLine);
        QVERIFY(at >= 0);
        const qsizetype end = settings.indexOf('\n', at);
        settings.replace(at, (end < 0 ? settings.size() : end) - at, mountLine + QFile::encodeName(folder));
        QVERIFY(testsupport::writeFile(ini, settings));
    }

    // From the start form to the diagnosis of the imported vehicle, its
    // TPMS wait ("Analisi in corso") on screen; *out is the form.
    void importAndDiagnose(QPointer<TDiagnosiForm>* out)
    {
        *out = nullptr;
        frmMainForm* window = main();
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(window->initStartForm && window->initStartForm->isVisible()
                                     && !QApplication::activeModalWidget(),
                                 20000);
        for (int i = 0; i < 6; ++i)
            postKey(Qt::Key_Down);
        postKey(Qt::Key_Return);   // "Importa TPMS"
        QTRY_VERIFY_WITH_TIMEOUT(TTourPlayer::screenShowsText(kAnalysis), 90000);
        QVERIFY(CommonArea->blTpmsFlag);
        *out = qobject_cast<TDiagnosiForm*>(window->diagnosiForm);
        QVERIFY(*out);
    }

    // Escape (and the ignition box while the module still talks), km,
    // operator and plate: the start form in front, taking keys.
    void leaveForTheStartForm()
    {
        frmMainForm* window = main();
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget() && window->diagnosiForm
                                     && window->diagnosiForm->isVisible(),
                                 60000);
        postKey(Qt::Key_Escape);
        QTRY_VERIFY2_WITH_TIMEOUT(answers->seen().contains(QStringLiteral("Targa Veicolo")),
                                  qPrintable(answers->seen().join(QLatin1Char('|'))), 60000);
        startFormTakesKeys();
    }

    // The start form in front, nothing over it, and it takes keys; the
    // diagnosis gone with its module thread, the import's vehicle and codes
    // with it.
    void startFormTakesKeys()
    {
        frmMainForm* window = main();
        QTRY_VERIFY_WITH_TIMEOUT(window->initStartForm && window->initStartForm->isVisible()
                                     && !QApplication::activeModalWidget(),
                                 30000);
        auto* start = qobject_cast<TInitStartForm*>(window->initStartForm);
        QVERIFY(start);
        QTRY_VERIFY2_WITH_TIMEOUT(TTourPlayer::boxesBottomUp(window).isEmpty(),
                                  TTourPlayer::screenShowsText(kClosing) ? "the closing box stays over the start form"
                                                                         : "a box stays over the start form",
                                  10000);
        QVERIFY(!TTourPlayer::screenShowsText(kAnalysis));
        QTRY_VERIFY(TTourPlayer::frontIs(window, QStringLiteral("InitiStartForm")));
        const int row = start->lstbxSelectBox->currentRow();
        postKey(Qt::Key_Down);
        QTRY_COMPARE(start->lstbxSelectBox->currentRow(), row + 1);
        postKey(Qt::Key_Up);
        QTRY_COMPARE(start->lstbxSelectBox->currentRow(), row);
        QTRY_VERIFY(!window->diagnosiForm);
        QVERIFY(!CommonArea->pKvomThread);
        QCOMPARE(int(CommonArea->blTpmsFlag), 0);
        QVERIFY(CommonArea->strTpmsIdFrontRight.isEmpty());
        QVERIFY(CommonArea->strReportMarca.isEmpty());
    }

    // The report filed last, as its file says.
    static QString filedReport()
    {
        const TLast50Entry newest = TLast50Index(TLast50Index::Diagnosis).entry(1);
        return QString::fromUtf8(testsupport::readFile(newest.strFile));
    }

    std::unique_ptr<demoroad::DemoSession> session;
    std::unique_ptr<BoxAnswers> answers;

private:
    QByteArray m_path;
};

} // namespace tpmsroad
