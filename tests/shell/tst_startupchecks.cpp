// The main window's start-up checks on a real main window in a private
// working folder: the first-execution event, the swap restore with a
// recording reboot, the update reminder, the language and card clean-ups
// with recording scripts, the update log; and the shut-down: a close request
// leaves the window, quitapplication() ends the program and the destructor
// goes through its steps in order.

#include "core/globals.h"
#include "demo/packer/packer.h"
#include "shell/commonarea.h"
#include "shell/mainform.h"
#include "shell/maintenance.h"
#include "shell/tmessageboxlist.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tlabel.h"
#include "widgets/tlinguabox.h"
#include "widgets/tmessagebox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <QtTest>

namespace {

QByteArray eventsRecordedAsBoxes()
{
    return "<events>\n"
           "event onFirstChecks{displaynonblockingmessage(checks,A,B,-1,0);}\n"
           "event onFirstExecution{displaynonblockingmessage(first,A,B,-1,0);}\n"
           "event onProgramReady{displaynonblockingmessage(ready,A,B,-1,0);}\n"
           "</events>";
}

// A working folder for one main window with the given main description, a
// data-pack file dated today (no reminder) unless told otherwise, and
// recording stand-ins for the board scripts on demand.
class StartupInstallation
{
public:
    explicit StartupInstallation(const QByteArray& description = eventsRecordedAsBoxes(), bool dated = true)
    {
        m_saved = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        QDir().mkpath(QStringLiteral("default_configuration"));
        strConfigurationDirectory = QStringLiteral("default_configuration");
        strSubDirFiles.clear();
        const QString plain = m_dir.filePath(QStringLiteral("plain.xml"));
        m_ok = testsupport::writeFile(plain, "<?xml version=\"1.0\"?>\n<doc>\n" + description + "\n</doc>\n")
            && packer::packUiDescription(
                   plain, m_dir.filePath(QStringLiteral("default_configuration/mainform_configuration.xml")));
        if (dated)
            m_ok = m_ok && testsupport::writeCurrentDataPacks(path("syslang.ini"));
    }
    ~StartupInstallation()
    {
        QDir::setCurrent(m_saved);
        strConfigurationDirectory = QStringLiteral("default_configuration");
    }
    bool ok() const { return m_ok; }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    bool write(const QString& name, const QByteArray& text) const { return testsupport::writeFile(path(name), text); }
    bool sized(const QString& name, qint64 size) const
    {
        QFile f(path(name));
        return f.open(QIODevice::WriteOnly) && f.resize(size);
    }
    bool script(const QString& name) const
    {
        return write(name, "#!/bin/sh\necho \"" + name.toLatin1() + " $*\" >> '" + path("runs.log").toLocal8Bit() + "'\n")
            && QFile::setPermissions(path(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QStringList runs() const
    {
        QStringList lines = QString::fromLocal8Bit(testsupport::readFile(path("runs.log")))
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // A program run without arguments records its name and a blank.
        return lines.replaceInStrings(QRegularExpression(QStringLiteral(" $")), QString());
    }

private:
    QTemporaryDir m_dir;
    QString m_saved;
    bool m_ok = false;
};

// Every modal box answered with Return at once; their object names and
// texts recorded.
struct Answers
{
    QStringList names;
    QStringList texts;
    Answers()
    {
        QGenericFormModal::setModalAnswerer([this](QGenericFormModal* dialog) {
            names << dialog->objectName();
            if (auto* box = qobject_cast<TMessageBox*>(dialog))
                texts << box->getTextLabel()->text().simplified();
            TModalAnswer answer;
            answer.answered = true;
            answer.result = 1;
            return answer;
        });
    }
    ~Answers() { QGenericFormModal::setModalAnswerer(TModalAnswerer()); }
};

// Messages of the shell's category, collected while one lives.
class ShellMessages
{
public:
    ShellMessages()
    {
        instance() = this;
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (instance() && context.category && qstrcmp(context.category, "tester.shell") == 0)
                instance()->lines << text;
        });
    }
    ~ShellMessages()
    {
        qInstallMessageHandler(m_previous);
        instance() = nullptr;
    }
    QStringList lines;

private:
    static ShellMessages*& instance()
    {
        static ShellMessages* current = nullptr;
        return current;
    }
    QtMessageHandler m_previous;
};

// The start-up checks have run once this event's box is up.
bool waitForEvent(frmMainForm& form, const QString& box)
{
    return QTest::qWaitFor([&] { return form.getMessageBoxList()->find(box) != nullptr; }, 20000);
}

void hideBoxes(frmMainForm& form)
{
    TMessageBoxList* boxes = form.getMessageBoxList();
    for (int i = 0; i < boxes->count(); ++i)
        boxes->at(i)->hide();
}

// Notes, at a window's first paint, whether its bar was built by then.
class FirstPaintWatch : public QObject
{
public:
    bool painted = false;
    bool barAtFirstPaint = false;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            barAtFirstPaint = watched->findChild<QObject*>(QStringLiteral("bar")) != nullptr;
        }
        return false;
    }
};

} // namespace

class TestStartupChecks : public QObject
{
    Q_OBJECT

    QTemporaryDir m_bin;
    QByteArray m_path;
    std::unique_ptr<StartupInstallation> m_inst;
    frmMainForm* m_programWindow = nullptr;

private slots:
    void initTestCase()
    {
        // A recording reboot first on PATH: nothing here is ever rebooted.
        QVERIFY(testsupport::writeFile(m_bin.filePath(QStringLiteral("reboot")),
                                       "#!/bin/sh\necho \"reboot $*\" >> \"$PWD/runs.log\"\n"));
        QVERIFY(QFile::setPermissions(m_bin.filePath(QStringLiteral("reboot")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_path = qgetenv("PATH");
        qputenv("PATH", m_bin.path().toLocal8Bit() + ':' + m_path);
        QLoggingCategory::setFilterRules(QStringLiteral("tester.shell.debug=true"));
    }

    void cleanupTestCase() { qputenv("PATH", m_path); }

    void cleanup()
    {
        blSolvarOn = false;
        delete m_programWindow;
        m_programWindow = nullptr;
        m_inst.reset();
    }

    // The program's window paints its background before it builds its bar,
    // and builds it on the next turn of the event loop; the start-up checks
    // follow the bar as they do in a window built at once.
    void programWindowPaintsFirst()
    {
        m_inst = std::make_unique<StartupInstallation>(
            "<enviroment name=\"bar\" visible=\"true\" geometry=\"0,0,800,600\" imagefile=\":color;60;60;90\" "
            "direction=\"verticaldirection\" alignment=\"topalignment\" spacebetween=\"0\"/>\n"
            + eventsRecordedAsBoxes());
        QVERIFY(m_inst->ok());
        QVERIFY(m_inst->write("officina.ini", "[officina]\n"));
        FirstPaintWatch watch;
        m_programWindow = startup::createMainWindow(QColor(Qt::blue));
        m_programWindow->installEventFilter(&watch);
        QVERIFY(!m_programWindow->isMainScreenBuilt());
        QSignalSpy built(m_programWindow, &frmMainForm::mainScreenBuilt);
        int builtAtChecks = -1;
        const QMetaObject::Connection noted = connect(m_programWindow, &frmMainForm::startupChecked, this,
                                                      [&] { builtAtChecks = int(built.count()); });
        QTRY_VERIFY_WITH_TIMEOUT(builtAtChecks >= 0, 60000);
        disconnect(noted);
        m_programWindow->removeEventFilter(&watch);
        QVERIFY(watch.painted);
        QVERIFY(!watch.barAtFirstPaint);
        QCOMPARE(builtAtChecks, 1);
        QVERIFY(m_programWindow->isMainScreenBuilt());
        QVERIFY(m_programWindow->findChild<QObject*>(QStringLiteral("bar")));
        QVERIFY(m_programWindow->getMessageBoxList()->find(QStringLiteral("ready")));
        hideBoxes(*m_programWindow);
    }

    void firstExecutionAndSwapRestore_data()
    {
        QTest::addColumn<bool>("workshopKnown");
        QTest::addColumn<qint64>("swapfile");   // -1: none
        QTest::addColumn<qint64>("swap");       // -1: none
        QTest::addColumn<qint64>("after");
        QTest::addColumn<bool>("reboot");
        const qint64 right = maintenance::kSwapFileSize;
        QTest::newRow("first execution, no swap") << false << qint64(-1) << qint64(-1) << qint64(-1) << false;
        QTest::newRow("right swapfile, other swap") << true << right << qint64(1000) << right << false;
        QTest::newRow("small swapfile, right swap") << true << qint64(1000) << right << right << true;
        QTest::newRow("no swapfile, right swap") << false << qint64(-1) << right << right << true;
        QTest::newRow("small swapfile, wrong swap") << true << qint64(1000) << qint64(4096) << qint64(1000) << false;
    }

    void firstExecutionAndSwapRestore()
    {
        QFETCH(bool, workshopKnown);
        QFETCH(qint64, swapfile);
        QFETCH(qint64, swap);
        QFETCH(qint64, after);
        QFETCH(bool, reboot);
        StartupInstallation inst;
        QVERIFY(inst.ok());
        if (workshopKnown)
            QVERIFY(inst.write("officina.ini", "[officina]\n"));
        if (swapfile >= 0)
            QVERIFY(inst.sized("swapfile", swapfile));
        if (swap >= 0)
            QVERIFY(inst.sized("swap", swap));
        Answers answers;   // the card clean-up's notice, where swap calls for it
        frmMainForm form;
        const QString expected = workshopKnown ? QStringLiteral("ready") : QStringLiteral("first");
        QVERIFY(waitForEvent(form, expected));
        QVERIFY(form.getMessageBoxList()->find(QStringLiteral("checks")));
        QVERIFY(!form.getMessageBoxList()->find(workshopKnown ? QStringLiteral("first") : QStringLiteral("ready")));
        hideBoxes(form);

        const QFileInfo info(inst.path("swapfile"));
        QCOMPARE(info.exists() ? info.size() : qint64(-1), after);
        QCOMPARE(inst.runs().contains(QStringLiteral("reboot")), reboot);
        // The restore box is gone with the checks.
        QVERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget()->isHidden());
    }

    void updateReminderWithoutDates()
    {
        StartupInstallation inst(eventsRecordedAsBoxes(), false);
        QVERIFY(inst.ok());
        Answers answers;
        frmMainForm form;
        QVERIFY(waitForEvent(form, QStringLiteral("first")));
        hideBoxes(form);
        QCOMPARE(answers.names, QStringList{"updateReminder"});
        QVERIFY(answers.texts.first().contains(QStringLiteral("(Auto, Moto, Camion)")));
    }

    void cleanUpsNeedTheirScripts()
    {
        StartupInstallation inst;
        QVERIFY(inst.ok());
        QVERIFY(inst.write("language.ini", "[lingua1]\nlingua1_idlingua=ita\nlingua1_reserve=1\n"
                                           "[lingua2]\nlingua2_idlingua=jap\n[lingua3]\nlingua3_idlingua=eng\n"
                                           "[selected]\nselected_currentlanguage=2\n"));
        QVERIFY(inst.script("unifica.sh"));
        QVERIFY(inst.script("elimina.sh"));   // comp.sh missing
        QVERIFY(inst.write("sys", ""));         // calls for the card clean-up
        Answers answers;
        ShellMessages messages;
        {
            frmMainForm form;
            QSignalSpy checked(&form, &frmMainForm::startupChecked);
            QVERIFY(waitForEvent(form, QStringLiteral("first")));
            // The clean-up scripts end after the event's box came.
            QVERIFY(!checked.isEmpty() || checked.wait(20000));
            hideBoxes(form);
        }
        QVERIFY(messages.lines.contains(QStringLiteral(
            "La procedura di cancellazione richiede i file elimina.sh, unifica.sh, comp.sh sulla memory card")));
        QVERIFY(messages.lines.contains(
            QStringLiteral("La rimozione di SWAP e zeltojap.ttf richiede la presenza del file delete_card.sh")));
        QVERIFY(inst.runs().isEmpty());
        QVERIFY(answers.names.isEmpty());   // no language box, no card box

        // With delete_card.sh, the card clean-up runs (current language jap: "swap").
        QVERIFY(inst.script("delete_card.sh"));
        {
            frmMainForm form;
            QSignalSpy checked(&form, &frmMainForm::startupChecked);
            QVERIFY(waitForEvent(form, QStringLiteral("first")));
            // The clean-up scripts end after the event's box came.
            QVERIFY(!checked.isEmpty() || checked.wait(20000));
            hideBoxes(form);
        }
        QCOMPARE(inst.runs(), QStringList{"delete_card.sh swap"});
        QCOMPARE(answers.names, QStringList{"cardCleanupNotice"});
        QVERIFY(answers.texts.first().startsWith(
            QStringLiteral("Alla pressione del tasto \"\u25C4\u2518\" sarà lanciata la procedura")));

        // With comp.sh too, the language choice runs before the card clean-up.
        QVERIFY(inst.script("comp.sh"));
        QFile::remove(inst.path("runs.log"));
        answers.names.clear();
        {
            frmMainForm form;
            QSignalSpy checked(&form, &frmMainForm::startupChecked);
            QVERIFY(waitForEvent(form, QStringLiteral("first")));
            // The clean-up scripts end after the event's box came.
            QVERIFY(!checked.isEmpty() || checked.wait(20000));
            hideBoxes(form);
        }
        // Italian, the reserve, confirmed: Japanese and English go, and the
        // card clean-up that follows no longer asks for "swap".
        QCOMPARE(inst.runs(), (QStringList{"elimina.sh jap", "elimina.sh eng", "unifica.sh moto_files",
                                           "unifica.sh truck_files", "delete_card.sh"}));
    }

    void updateLogHoldsOneLine()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("update_log"));
        frmMainForm::addUpdateErrorToLog(log);
        frmMainForm::addUpdateErrorToLog(log);
        const QByteArray text = testsupport::readFile(log);
        QCOMPARE(text.count('\n'), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^Update error \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\\n$"))
                    .match(QString::fromLatin1(text))
                    .hasMatch());
    }

    void closeLeavesTheWindowAndQuitEndsInOrder()
    {
        StartupInstallation inst("<characteristic type=\"solvaron\" value=\"true\"/>\n<events>\n"
                          "event onCloseApplication{displaynonblockingmessage(closing,A,B,-1,0);}\n"
                          "event onProgramReady{quitapplication();}\n</events>");
        QVERIFY(inst.ok());
        QVERIFY(inst.write("officina.ini", "[officina]\n"));
        auto* form = new frmMainForm;
        QVERIFY(form->blPcControlOn);
        QVERIFY(form->pSolvarThread);
        form->show();
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        QVERIFY(form->getMessageBoxList()->find(QStringLiteral("closing")));
        hideBoxes(*form);

        // The program's loop ends through the script's verb; a guard ends it
        // otherwise so a failure does not hang.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(60000);
        const int result = QCoreApplication::exec();
        guard.stop();
        QCOMPARE(result, 0);

        ShellMessages messages;
        delete form;
        const QStringList steps = messages.lines.filter(QStringLiteral("shut-down:"));
        QCOMPARE(steps, (QStringList{"shut-down: stopping the PC relay", "shut-down: module thread", "shut-down: shared description tables",
                                     "shut-down: module events, picture cache, serial ports",
                                     "shut-down: shared record", "shut-down: members"}));
        QVERIFY(!CommonArea);
    }
};

QTEST_MAIN(TestStartupChecks)
#include "tst_startupchecks.moc"
