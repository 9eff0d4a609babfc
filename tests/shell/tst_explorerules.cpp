// The random key walker's rules, each shown to fire: a walk on a screen of
// the tester's shape (the main window with a button of its own, the report
// viewer's form in front with a list taking the keys) in which F5 plants the
// fault of the row, and the rule that ends the walk (the filing rule by the
// index it reads; the others of the work behind the screens look at the
// program's own main window: tst_explorework.cpp). Rows with no rule show
// what must pass: a turn stretched by a busy machine, a sample report the
// demo ships in Italian.

#include "core/globals.h"
#include "explore/boardactivation.h"
#include "explore/explorer.h"
#include "explore/explorerwalk.h"
#include "shell/genericpluginform.h"
#include "tests/support/explorewalks.h"
#include "tests/support/testsupport.h"
#include "widgets/paintedtexts.h"
#include "widgets/thelpbox.h"
#include "widgets/ttextedit.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>

using explore::Action;
using explore::Violation;

namespace {

// A text painted by a widget that shows until the walker has read it once,
// then goes: what a box shows for a moment (the link box while the
// emulator links), gone before any second look.
class FleetingText : public QWidget, public TPaintedTexts
{
public:
    FleetingText(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {}
    QList<TPaintedText> paintedTexts() const override
    {
        if (!m_read) {
            m_read = true;
            QMetaObject::invokeMethod(const_cast<FleetingText*>(this), &QWidget::hide, Qt::QueuedConnection);
        }
        return {{rect(), 12, m_text, false}};
    }

private:
    QString m_text;
    mutable bool m_read = false;
};

// Eats Down on its way (the fault of a screen that does not move).
class DownEater : public QObject
{
public:
    bool eat = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (eat && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

// Opens a box on Return's release, as the selection's lists confirm on
// release: the release returns when the box goes.
class ReleaseBox : public QObject
{
public:
    bool opened = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return && !opened) {
            opened = true;
            QDialog box(static_cast<QWidget*>(watched)->window());
            box.setGeometry(40, 40, 200, 100);
            box.exec();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

qint64 threadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

class TestExploreRules : public QObject
{
    Q_OBJECT

private slots:
    void ignoredByName_data()
    {
        QTest::addColumn<QString>("entries");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<bool>("ignored");
        QTest::newRow("a rule's name") << QStringLiteral("box") << QStringLiteral("box") << true;
        QTest::newRow("not the start of one") << QStringLiteral("b") << QStringLiteral("box") << false;
        QTest::newRow("not the start of another") << QStringLiteral("b") << QStringLiteral("behind") << false;
        QTest::newRow("a longer name") << QStringLiteral("boxes") << QStringLiteral("box") << false;
        QTest::newRow("every word") << QStringLiteral("italian") << QStringLiteral("italian:prova") << true;
        QTest::newRow("one word") << QStringLiteral("italian:prova") << QStringLiteral("italian:prova") << true;
        QTest::newRow("another word") << QStringLiteral("italian:prova") << QStringLiteral("italian:stato") << false;
        QTest::newRow("the start of a word") << QStringLiteral("italian:pro") << QStringLiteral("italian:prova") << false;
        QTest::newRow("at its place") << QStringLiteral("key@SelFendra") << QStringLiteral("key") << true;
        QTest::newRow("elsewhere") << QStringLiteral("key@RoadTest") << QStringLiteral("key") << false;
        QTest::newRow("one of a list") << QStringLiteral("crash,stuck") << QStringLiteral("stuck") << true;
    }

    void ignoredByName()
    {
        QFETCH(QString, entries);
        QFETCH(QString, rule);
        QFETCH(bool, ignored);
        QCOMPARE(explore::ruleIgnored(entries.split(QLatin1Char(',')), rule, QStringLiteral("frmMainForm/SelFendraForm/lst")),
                 ignored);
    }

    // The walks' windows activated as the board's platform does: a box that
    // closes hands the keyboard back to the window under it, and a form
    // hidden with the keyboard inside then passes it on to the next widget
    // that takes it, as on the board. Without it (the platform's own
    // activation, offscreen) the main window stays inactive once a box has
    // gone, and the keyboard stays on the hidden form's widget.
    void boardActivation_data()
    {
        QTest::addColumn<bool>("board");
        QTest::newRow("as the board") << true;
        QTest::newRow("the platform's own") << false;
    }

    void boardActivation()
    {
        QFETCH(bool, board);
        std::unique_ptr<TBoardActivation> activation;
        if (board)
            activation = std::make_unique<TBoardActivation>();
        QWidget screen;
        screen.setObjectName(QStringLiteral("frmMainForm"));
        screen.setGeometry(0, 0, 320, 240);
        auto* covered = new QPushButton(QStringLiteral("covered"), &screen);
        covered->setGeometry(0, 0, 100, 40);
        auto* form = new QWidget(&screen);
        form->setGeometry(0, 50, 320, 190);
        auto* list = new QListWidget(form);
        list->setGeometry(0, 0, 300, 100);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        list->setFocus();
        {
            QWidget box(nullptr, Qt::Dialog);
            box.setGeometry(40, 40, 200, 100);
            box.show();
            QTRY_VERIFY(box.isActiveWindow());
        }
        if (board) {
            QTRY_COMPARE(QApplication::activeWindow(), &screen);
        } else {
            QTest::qWait(200);
            QVERIFY(QApplication::activeWindow() != &screen);
        }
        // The form goes with the keyboard inside it.
        form->hide();
        QCOMPARE(screen.focusWidget() == covered, board);
    }

    // A key whose release opens a box (the selection's lists confirm on
    // release): the step settles on the box, it does not run to its time.
    void releaseOpensBox()
    {
        QWidget screen;
        screen.setObjectName(QStringLiteral("frmMainForm"));
        screen.setGeometry(0, 0, 320, 240);
        auto* list = new QListWidget(&screen);
        list->addItems({QStringLiteral("Engine"), QStringLiteral("Brakes")});
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        list->setFocus();
        ReleaseBox opener;
        list->installEventFilter(&opener);
        QTemporaryDir folder;
        TExplorerWalk::Options options;
        explorewalks::quietEmulator(folder, &options);
        if (QTest::currentTestFailed())
            return;
        TExplorerWalk walker(options);
        explorewalks::startEmulator(&walker);
        if (QTest::currentTestFailed())
            return;
        bool finished = false;
        connect(&walker, &TExplorerWalk::finished, this, [&finished] { finished = true; });
        walker.play(&screen, {{Action::Key, Qt::Key_Return}, {Action::Wait, 100}, {Action::Key, Qt::Key_Escape}});
        QVERIFY(QTest::qWaitFor([&finished] { return finished; }, 60000));
        QVERIFY(opener.opened);
        QCOMPARE(walker.unsettledSteps(), 0);
    }

    // The emulator's pause waits for the module to be polled: on a line
    // that reads it falls on a live link, on a silent one after its wait.
    void pauseOnLiveLink_data()
    {
        QTest::addColumn<bool>("polled");
        QTest::newRow("polled") << true;
        QTest::newRow("silent") << false;
    }

    void pauseOnLiveLink()
    {
        QFETCH(bool, polled);
        QWidget screen;
        screen.setObjectName(QStringLiteral("frmMainForm"));
        screen.setGeometry(0, 0, 320, 240);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTemporaryDir folder;
        TExplorerWalk::Options options;
        explorewalks::quietEmulator(folder, &options);
        if (QTest::currentTestFailed())
            return;
        if (polled) {
            // A module whose line is read a few times a second.
            const QString sim = folder.filePath(QStringLiteral("polled.sh"));
            QVERIFY(testsupport::writeFile(sim, "#!/bin/bash\necho ready\nexec 3</dev/urandom\n"
                                                "while :; do read -r -N 16 -u 3 x; sleep 0.1; done\n"));
            QVERIFY(QFile::setPermissions(sim, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            options.simProgram = sim;
        }
        TExplorerWalk walker(options);
        explorewalks::startEmulator(&walker);
        if (QTest::currentTestFailed())
            return;
        bool finished = false;
        connect(&walker, &TExplorerWalk::finished, this, [&finished] { finished = true; });
        walker.play(&screen, {{Action::Wait, 300}, {Action::Pause, 0}, {Action::Resume, 0}});
        QVERIFY(QTest::qWaitFor([&finished] { return finished; }, 60000));
        QCOMPARE(walker.aimedSteps(), 1);
        QCOMPARE(walker.liveAimedSteps(), polled ? 1 : 0);
    }

    void ruleFires_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("start");   // the language shown as the walk starts
        QTest::addColumn<QString>("rule");    // the rule that ends the walk (before ":"), or none
        QTest::newRow("nothing planted") << QStringLiteral("none") << QStringLiteral("eng") << QString();
        QTest::newRow("key: the keyboard left behind the form")
            << QStringLiteral("key") << QStringLiteral("ita") << QStringLiteral("key");
        QTest::newRow("box: opened by the form behind") << QStringLiteral("box") << QStringLiteral("ita") << QStringLiteral("box");
        QTest::newRow("stuck: a box Escape and Return do not leave")
            << QStringLiteral("stuck") << QStringLiteral("ita") << QStringLiteral("stuck");
        QTest::newRow("marker: in a label") << QStringLiteral("marker label") << QStringLiteral("ita") << QStringLiteral("marker");
        QTest::newRow("marker: in a page of text") << QStringLiteral("marker page") << QStringLiteral("ita") << QStringLiteral("marker");
        QTest::newRow("italian: in English") << QStringLiteral("italian") << QStringLiteral("eng") << QStringLiteral("italian");
        QTest::newRow("italian: after a switch to English")
            << QStringLiteral("italian switch") << QStringLiteral("ita") << QStringLiteral("italian");
        QTest::newRow("italian: the link box for a moment")
            << QStringLiteral("italian moment") << QStringLiteral("eng") << QStringLiteral("italian");
        QTest::newRow("italian: a sample report the demo ships")
            << QStringLiteral("report sample") << QStringLiteral("eng") << QString();
        QTest::newRow("italian: a report the walk filed")
            << QStringLiteral("report filed") << QStringLiteral("eng") << QStringLiteral("italian");
        QTest::newRow("index: an entry naming no report") << QStringLiteral("index") << QStringLiteral("ita") << QStringLiteral("index");
        QTest::newRow("filed: two entries name one report")
            << QStringLiteral("filed same file") << QStringLiteral("ita") << QStringLiteral("filed");
        QTest::newRow("filed: two reports of the same bytes")
            << QStringLiteral("filed same bytes") << QStringLiteral("ita") << QStringLiteral("filed");
        QTest::newRow("filed: two reports of the same bytes filed a minute apart")
            << QStringLiteral("filed same bytes apart") << QStringLiteral("ita") << QString();
        QTest::newRow("behind: the screen beside the form")
            << QStringLiteral("behind") << QStringLiteral("ita") << QStringLiteral("behind");
        QTest::newRow("gap: a turn that works long") << QStringLiteral("gap") << QStringLiteral("ita") << QStringLiteral("gap");
        QTest::newRow("gap: a turn a busy machine stretches")
            << QStringLiteral("gap off") << QStringLiteral("ita") << QString();
        QTest::newRow("wait: the wait check logged") << QStringLiteral("wait") << QStringLiteral("ita") << QStringLiteral("wait");
        QTest::newRow("closed: the main window went") << QStringLiteral("closed") << QStringLiteral("ita") << QStringLiteral("closed");
        QTest::newRow("stuckscreen: the list does not move after a way out")
            << QStringLiteral("stuckscreen list") << QStringLiteral("ita") << QStringLiteral("stuckscreen");
        QTest::newRow("stuckscreen: the list moves after a way out")
            << QStringLiteral("stuckscreen list moves") << QStringLiteral("ita") << QString();
        QTest::newRow("stuckscreen: the key reaches a widget outside the form after a way out")
            << QStringLiteral("stuckscreen outside") << QStringLiteral("ita") << QStringLiteral("stuckscreen");
        QTest::newRow("stuckscreen: a form that takes Down itself, its list left as it is")
            << QStringLiteral("stuckscreen form") << QStringLiteral("ita") << QString();
        QTest::newRow("stuckscreen: a box that says to wait takes no keys")
            << QStringLiteral("stuckscreen waiting") << QStringLiteral("ita") << QString();
        QTest::newRow("stuckscreen: the help's page does not scroll")
            << QStringLiteral("stuckscreen help") << QStringLiteral("ita") << QStringLiteral("stuckscreen");
        QTest::newRow("stuckscreen: the help's page scrolls")
            << QStringLiteral("stuckscreen help moves") << QStringLiteral("ita") << QString();
    }

    void ruleFires()
    {
        QFETCH(QString, fault);
        QFETCH(QString, start);
        QFETCH(QString, rule);

        // The walk's folder: the report indexes and pages are read from
        // the working folder, as in an installation.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));
        const QString language = subDirLanguage;
        subDirLanguage = start;
        const QString waitLog = folder.filePath(QStringLiteral("gui-waits.log"));
        qputenv("TESTERUI_GUI_WAIT_LOG", waitLog.toUtf8());
        const auto restore = qScopeGuard([&] {
            QDir::setCurrent(before);
            subDirLanguage = language;
            qunsetenv("TESTERUI_GUI_WAIT_LOG");
        });


        auto* screen = new QWidget;
        const QPointer<QWidget> screenAlive(screen);
        const auto dispose = qScopeGuard([&] { delete screenAlive.data(); });
        screen->setObjectName(QStringLiteral("frmMainForm"));
        screen->setGeometry(0, 0, 320, 240);
        screen->setAutoFillBackground(true);
        auto* button = new QPushButton(QStringLiteral("Diagnosis"), screen);
        button->setObjectName(QStringLiteral("btnDiagnosis"));
        button->setGeometry(0, 100, 60, 40);
        auto* lower = new QGenericForm(screen, "lowerForm", QString());
        lower->setGeometry(screen->rect());
        lower->setAutoFillBackground(true);
        // The report viewer's names, which the walker's allowances name.
        auto* page = new QGenericForm(screen, "ReportViewForm", QString());
        page->setGeometry(screen->rect());
        page->setAutoFillBackground(true);
        auto* list = new QListWidget(page);
        list->setObjectName(QStringLiteral("lstMenu"));
        list->setGeometry(10, 10, 300, 120);
        list->addItems({QStringLiteral("Engine"), QStringLiteral("Brakes")});
        list->setCurrentRow(0);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen));
        screen->activateWindow();
        QTRY_VERIFY(screen->isActiveWindow());
        list->setFocus();

        auto label = [page](const QString& text) {
            auto* l = new QLabel(text, page);
            l->setObjectName(QStringLiteral("lblPlanted"));
            l->setGeometry(10, 140, 300, 20);
            l->show();
        };
        auto report = [page](const QString& file) {
            auto* frame = new QFrame(page);
            frame->setObjectName(QStringLiteral("frmMainFrame"));
            frame->setGeometry(10, 130, 300, 100);
            // The report viewer's page, opened as the viewer opens a report.
            auto* browser = new TTextEdit(frame, "txtedReport");
            browser->setGeometry(frame->rect());
            QDir().mkpath(QFileInfo(file).path());
            testsupport::writeFile(file, "<html><body><p>Diagnosi</p><p>Sistema: errori</p></body></html>");
            browser->setSource(QDir::current().absoluteFilePath(file), QString());
            frame->show();
        };
        QList<Action> walk{{Action::Key, Qt::Key_F5}, {Action::Key, Qt::Key_Down}};
        TExplorerWalk::Options options;
        explorewalks::quietEmulator(folder, &options);
        if (QTest::currentTestFailed())
            return;
        if (fault.startsWith(QLatin1String("gap")))
            options.gapMs = 100;
        if (fault.startsWith(QLatin1String("italian")) || fault.startsWith(QLatin1String("report")) || fault == QLatin1String("none")) {
            QString why;
            QVERIFY2(TExplorerWalk::loadLooks(testsupport::sourcePath(), &options, &why), qPrintable(why));
        }

        explorewalks::F5Plant planter;
        list->installEventFilter(&planter);
        DownEater downEater;
        if (fault == QLatin1String("key")) {
            planter.plant = [button] { button->setFocus(); };
        } else if (fault == QLatin1String("box") || fault == QLatin1String("stuck")) {
            // A plain window as a box: Escape and Return leave it not.
            QGenericForm* owner = fault == QLatin1String("box") ? lower : page;
            planter.plant = [owner] {
                auto* box = new QWidget(owner, Qt::Dialog);
                box->setObjectName(QStringLiteral("box"));
                box->setFocusPolicy(Qt::StrongFocus);
                box->setGeometry(40, 40, 200, 100);
                box->show();
                box->activateWindow();
                box->setFocus();
            };
            if (fault == QLatin1String("stuck")) {
                options.stuckMs = 0;
                for (int n = 0; n < 4; ++n)
                    walk << Action{Action::Key, Qt::Key_Escape} << Action{Action::Key, Qt::Key_Return};
            }
        } else if (fault == QLatin1String("marker label")) {
            planter.plant = [label] { label(QStringLiteral("Engine speed -1000000 rpm")); };
        } else if (fault == QLatin1String("marker page")) {
            planter.plant = [page] {
                auto* browser = new QTextBrowser(page);
                browser->setGeometry(10, 130, 300, 100);
                browser->setHtml(QStringLiteral("<h3>Values</h3><p>Engine speed: 820 rpm</p><p>Coolant: -40.0 °C</p>"));
                browser->show();
            };
        } else if (fault == QLatin1String("italian")) {
            planter.plant = [label] { label(QStringLiteral("Inizializzazione della comunicazione in corso...")); };
        } else if (fault == QLatin1String("italian switch")) {
            planter.plant = [label] {
                subDirLanguage = QStringLiteral("eng");
                label(QStringLiteral("Inizializzazione della comunicazione in corso..."));
            };
        } else if (fault == QLatin1String("italian moment")) {
            planter.plant = [page] {
                auto* text = new FleetingText(QStringLiteral("Inizializzazione della comunicazione in corso..."), page);
                text->setGeometry(10, 140, 300, 20);
                text->show();
            };
        } else if (fault == QLatin1String("report sample")) {
            planter.plant = [report] { report(QStringLiteral("last50ad/report_00.htm")); };
        } else if (fault == QLatin1String("report filed")) {
            planter.plant = [report] { report(QStringLiteral("last50ad/2026-12-17 10-00-00.htm")); };
        } else if (fault == QLatin1String("index")) {
            planter.plant = [] {
                testsupport::writeFile(QStringLiteral("last50diagnosi.dat"),
                                       "[Diagnosi1]\ndiagnosi1_marca=VALTORO\ndiagnosi1_carburante=2\ndiagnosi1_modello=MISTRAL\n"
                                       "diagnosi1_versione=1.9 JTD 85KW\ndiagnosi1_data=05/11/2026\ndiagnosi1_ora=16:40:12\n"
                                       "diagnosi1_file=last50ad/report_gone.htm\ndiagnosi1_plant=1\n");
            };
        } else if (fault.startsWith(QLatin1String("filed"))) {
            // One report filed twice: by the same name, or as a copy of it.
            const bool sameFile = fault == QLatin1String("filed same file");
            const bool apart = fault == QLatin1String("filed same bytes apart");
            planter.plant = [sameFile, apart] {
                const QByteArray page = "<html><body><p>Diagnosis</p></body></html>";
                QDir().mkpath(QStringLiteral("last50ad"));
                testsupport::writeFile(QStringLiteral("last50ad/first.htm"), page);
                testsupport::writeFile(QStringLiteral("last50ad/second.htm"), page);
                if (apart) {
                    // The first run's report, filed a minute before the second's.
                    QFile first(QStringLiteral("last50ad/first.htm"));
                    if (first.open(QIODevice::ReadWrite))
                        first.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
                }
                const QByteArray second = sameFile ? "last50ad/first.htm" : "last50ad/second.htm";
                testsupport::writeFile(QStringLiteral("last50diagnosi.dat"),
                                       "[Diagnosi1]\ndiagnosi1_marca=VALTORO\ndiagnosi1_carburante=2\ndiagnosi1_modello=MISTRAL\n"
                                       "diagnosi1_data=05/11/2026\ndiagnosi1_ora=16:40:12\ndiagnosi1_file=last50ad/first.htm\n"
                                       "diagnosi1_plant=1\n[Diagnosi2]\ndiagnosi2_marca=VALTORO\ndiagnosi2_carburante=2\n"
                                       "diagnosi2_modello=MISTRAL\ndiagnosi2_data=05/11/2026\ndiagnosi2_ora=16:40:12\ndiagnosi2_file="
                                           + second + "\ndiagnosi2_plant=1\n");
            };
        } else if (fault == QLatin1String("behind")) {
            // The form in front short of the screen's edges, the main
            // window's button beside it.
            planter.plant = [page, lower] {
                lower->hide();
                page->setGeometry(26, 8, 294, 232);
            };
        } else if (fault == QLatin1String("gap")) {
            // The GUI thread works 300 ms in one turn.
            planter.plant = [] {
                const qint64 from = threadCpuMs();
                volatile quint64 sink = 0;
                while (threadCpuMs() - from < 300)
                    sink = sink + 1;
            };
        } else if (fault == QLatin1String("gap off")) {
            // The GUI thread kept off the processor for 300 ms in one turn,
            // as a busy machine keeps it.
            planter.plant = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
        } else if (fault == QLatin1String("wait")) {
            planter.plant = [waitLog] {
                QFile log(waitLog);
                if (log.open(QIODevice::Append))
                    log.write("QThread::wait on the GUI thread\n");
            };
        } else if (fault == QLatin1String("closed")) {
            planter.plant = [screen] { screen->deleteLater(); };
        } else if (fault.startsWith(QLatin1String("stuckscreen"))) {
            const bool help = fault.startsWith(QLatin1String("stuckscreen help"));
            // The fault: Down lost on its way to the list or the help.
            if (!fault.endsWith(QLatin1String("moves")) && fault != QLatin1String("stuckscreen outside"))
                downEater.eat = true;
            const bool waiting = fault == QLatin1String("stuckscreen waiting");
            if (fault == QLatin1String("stuckscreen outside"))
                options.ignored = QStringList{QStringLiteral("key")};
            planter.plant = [page, help, waiting, button, list, fault, &downEater] {
                if (help) {
                    // The help over the form, a page longer than it shows.
                    auto* box = new THelpBox(page, QString(), 1.0f, QString());
                    QString text;
                    for (int n = 0; n < 80; ++n)
                        text += QStringLiteral("<p>Riga %1 della guida</p>").arg(n);
                    box->setHelpText(text, QString());
                    box->installEventFilter(&downEater);
                    box->show();
                    box->activateWindow();
                    return;
                }
                // A box Escape leaves: the way out; then the keyboard where
                // the fault leaves it.
                list->installEventFilter(&downEater);
                auto* box = new QDialog(page);
                box->setObjectName(QStringLiteral("box"));
                box->setGeometry(40, 40, 200, 100);
                if (fault == QLatin1String("stuckscreen outside"))
                    QObject::connect(box, &QDialog::rejected, button, [button] { button->setFocus(); });
                if (fault == QLatin1String("stuckscreen form")) {
                    // The keyboard on the form itself (a chart's form, whose
                    // Down is its own), its list beside.
                    QObject::connect(box, &QDialog::rejected, page, [page] {
                        page->setFocusPolicy(Qt::StrongFocus);
                        page->setFocus();
                    });
                }
                if (waiting) {
                    // Left for a box that says to wait, its list deaf
                    // until it has done.
                    QObject::connect(box, &QDialog::rejected, page, [page, &downEater] {
                        auto* wait = new QDialog(page);
                        wait->setGeometry(40, 40, 240, 160);
                        auto* words = new QLabel(QStringLiteral("Attendere prego..."), wait);
                        words->setGeometry(10, 10, 200, 20);
                        auto* rows = new QListWidget(wait);
                        rows->setGeometry(10, 40, 200, 100);
                        rows->addItems({QStringLiteral("Motore"), QStringLiteral("Freni")});
                        rows->setCurrentRow(0);
                        rows->installEventFilter(&downEater);
                        wait->show();
                        wait->activateWindow();
                        rows->setFocus();
                    });
                }
                box->show();
                box->activateWindow();
            };
            if (!help)
                walk = {{Action::Key, Qt::Key_F5}, {Action::Key, Qt::Key_Escape}, {Action::Wait, 300}, {Action::Key, Qt::Key_Down}};
        }

        TExplorerWalk walker(options);
        explorewalks::startEmulator(&walker);
        if (QTest::currentTestFailed())
            return;
        Violation found;
        bool finished = false;
        connect(&walker, &TExplorerWalk::finished, this, [&](const Violation& v) {
            found = v;
            finished = true;
        });
        walker.play(screen, walk);
        QVERIFY(QTest::qWaitFor([&finished] { return finished; }, 120000));
        const QString seen = explore::violationLine(found);
        QVERIFY2(found.rule.section(QLatin1Char(':'), 0, 0) == rule, qPrintable(seen));
        // What the walk stopped at: the step F5 planted the fault at or the
        // key after it (the key rule as the next key is sent); the stuck box
        // after its last Return.
        if (!rule.isEmpty() && rule != QLatin1String("stuck"))
            QVERIFY2(found.step == 0 || found.step == 1 || (rule == QLatin1String("stuckscreen") && found.step == walk.size() - 1),
                     qPrintable(seen));
    }
};

QTEST_MAIN(TestExploreRules)
#include "tst_explorerules.moc"
