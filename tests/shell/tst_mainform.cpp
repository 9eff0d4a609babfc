// The main window's construction: main.ini settings and the one-time
// serial-port migration, the product choice of les.ini, the main UI
// description's characteristics, the language state and data releases, the
// start-up events, and a close request that never closes.

#include "core/globals.h"
#include "core/targs.h"
#include "core/tinifiles.h"
#include "core/util.h"
#include "demo/packer/packer.h"
#include "shell/commonarea.h"
#include "shell/mainform.h"
#include "shell/tmessageboxlist.h"
#include "tests/support/testsupport.h"
#include "widgets/tbuttongroup.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// A working folder for one main window: the default configuration with the
// given description and characteristics, and whatever ini files the test adds.
class MainFormInstallation
{
public:
    // The current folder is saved before it is changed, because the destructor needs it to go
    // back. From here on relative names such as main.ini, les.ini or cfgB resolve inside the
    // temporary folder, so an installation has to be created before the frmMainForm that reads
    // from it.
    MainFormInstallation()
    {
        m_saved = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        QDir().mkpath(QStringLiteral("default_configuration"));
        strConfigurationDirectory = QStringLiteral("default_configuration");
        // These are program-wide globals, so values left by an earlier main window would otherwise
        // carry over into the next test.
        strSubDirFiles.clear();
        strImagesPath.clear();
    }
    // The body runs before the members are destroyed, so the process has left the temporary folder
    // by the time m_dir removes it. The configuration folder is put back because productChoice can
    // leave it at cfgB.
    ~MainFormInstallation()
    {
        QDir::setCurrent(m_saved);
        strConfigurationDirectory = QStringLiteral("default_configuration");
    }

    // Wraps the body in a doc element, writes it as plain.xml and packs that into the default
    // configuration. Packing is skipped when the write fails, and either failure gives false. Call
    // it before building the form, which takes its description during construction.
    bool description(const QByteArray& body)
    {
        const QString plain = m_dir.filePath(QStringLiteral("plain.xml"));
        return testsupport::writeFile(plain, "<?xml version=\"1.0\"?>\n<doc>\n" + body + "\n</doc>\n")
            && packer::packUiDescription(plain, m_dir.filePath(QStringLiteral("default_configuration/mainform_configuration.xml")));
    }
    bool file(const QString& name, const QByteArray& text) { return testsupport::writeFile(m_dir.filePath(name), text); }
    QByteArray read(const QString& name) const { return testsupport::readFile(m_dir.filePath(name)); }

private:
    QTemporaryDir m_dir;
    QString m_saved;
};

// Key and value are pasted in without XML escaping, so pass text free of quotes, ampersands and
// angle brackets. For example, "moto" and "true" give <characteristic type="moto" value="true"/>.
QByteArray characteristic(const char* key, const char* value)
{
    return QByteArray("<characteristic type=\"") + key + "\" value=\"" + value + "\"/>\n";
}

} // namespace

// Most tests prepare an installation, construct a form on it and then check the form's members and
// the globals it filled. The installation is declared first, so the form is destroyed while its
// folder still exists. The static helpers are tested without an installation.
class TestMainForm : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row. The characteristics end up in
    // globals that outlive the form, so they are reset here, even when a check has ended the test
    // early.
    void cleanup()
    {
        blSolvarOn = false;
        blHideReportError = false;
        strOwner.clear();
    }

    // The number in the device name is not simply the port number: ports 1 and 2 keep theirs,
    // while port 4 becomes ttyUSB2.
    void serialPortMigratedOnce_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("device");
        QTest::newRow("0") << 0 << QStringLiteral("/dev/ttyS0");
        QTest::newRow("1") << 1 << QStringLiteral("/dev/ttySA1");
        QTest::newRow("2") << 2 << QStringLiteral("/dev/ttySA2");
        QTest::newRow("4") << 4 << QStringLiteral("/dev/ttyUSB2");
    }

    // The first start turns the numeric port into a device name under comport_emb and sets the old
    // comport to -1. That -1 marks the migration as done, so a second start has to leave the file
    // byte for byte the same.
    void serialPortMigratedOnce()
    {
        QFETCH(int, port);
        QFETCH(QString, device);
        MainFormInstallation inst;
        // Keys in the file carry their section as a prefix: public_comport under [public] is read
        // back below as section "public", key "comport".
        QVERIFY(inst.file(QStringLiteral("main.ini"),
                          QByteArray("[public]\npublic_comport=") + QByteArray::number(port)
                              + "\npublic_querykm=true\npublic_type_database=USA\n[kvom]\nkvom_delayfordebug=25\n"));
        { frmMainForm form; }
        {
            // Read only after the form is gone, so the comparison sees what the start left on
            // disk. The inner scope ends this reader before the second start.
            TIniFiles ini(QStringLiteral("main.ini"), false);
            QCOMPARE(ini.GetStringValue(QStringLiteral("public"), QStringLiteral("comport_emb"), QString()), device);
            QCOMPARE(ini.GetIntegerValue(QStringLiteral("public"), QStringLiteral("comport"), 10, 0), -1);
        }
        QCOMPARE(int(globalConfig.querykm), 1);
        QCOMPARE(globalConfig.type_database, QStringLiteral("USA"));
        QCOMPARE(iKvomDelayDebug, 25);
        const QByteArray migrated = inst.read(QStringLiteral("main.ini"));
        { frmMainForm form; }
        QCOMPARE(inst.read(QStringLiteral("main.ini")), migrated);   // the second start changes nothing
        // A number with no device gives an empty name.
        QCOMPARE(frmMainForm::serialPortDeviceName(-2), QString());
    }

    // Without a port there is nothing to migrate, so the text must survive unchanged. The database
    // type is EUROPE although the file names none; the migration test before it leaves USA in the
    // same global, so the start itself has to set the default.
    void mainIniWithoutPortIsNotRewritten()
    {
        MainFormInstallation inst;
        const QByteArray text("[public]\npublic_queryoperator=true\n");
        QVERIFY(inst.file(QStringLiteral("main.ini"), text));
        { frmMainForm form; QVERIFY(form.blLanguageNotChosen); }
        QCOMPARE(inst.read(QStringLiteral("main.ini")), text);
        QCOMPARE(globalConfig.type_database, QStringLiteral("EUROPE"));
    }

    // No ini file and no description here, so these are the built-in defaults. The default form
    // geometry ends at 66 + 734 = 800 and 20 + 580 = 600, and the 320 x 240 window is 0.4 of that
    // in both directions, which is the scale factor.
    void screenAndScale()
    {
        MainFormInstallation inst;
        frmMainForm form;
        QCOMPARE(form.size(), QSize(320, 240));
        QCOMPARE(scalefactory, 0.4f);
        QCOMPARE(strImagesPath, QStringLiteral("img320"));
        QCOMPARE(form.objectName(), QStringLiteral("frmMainForm"));
        QCOMPARE(form.defaultFormGeometry, QRect(66, 20, 734, 580));
        // Checked before it is dereferenced: a failed QVERIFY returns from the test instead of
        // crashing on the next line.
        QVERIFY(CommonArea);
        QCOMPARE(CommonArea->carDatabase.strCategoria, QStringLiteral("auto"));
        QVERIFY(form.findChild<QObject*>(QStringLiteral("acClock")));
        QCOMPARE(frmMainForm::getApplicationVersion(), QStringLiteral("7.43"));
    }

    // Mixes well-formed and odd values to fix how each is read. "TRUE" counts as true whatever its
    // case, "yes" does not switch solvaron on, and "maybe" leaves the standard background drawing
    // on.
    void characteristics()
    {
        MainFormInstallation inst;
        QVERIFY(inst.description(characteristic("pathsuffix", "_BW") + characteristic("solvaron", "yes")
                                 + characteristic("standard_background_draw", "maybe")
                                 + characteristic("applicationtitle", "Demo") + characteristic("productowner", "Owner")
                                 + characteristic("hidereporterror", "TRUE") + characteristic("auto", "false")
                                 + characteristic("moto", "true") + characteristic("virtualkeyboard", "x")));
        frmMainForm form;
        // The suffix "_BW" is appended to img320 in lower case, which matters on a case-sensitive
        // file system.
        QCOMPARE(strImagesPath, QStringLiteral("img320_bw"));
        QVERIFY(!blSolvarOn);
        QVERIFY(!form.blPcControlOn);
        QVERIFY(!form.pSolvarThread);
        QVERIFY(form.blStandardBackgroundDraw);
        QCOMPARE(form.strApplicationTitle, QStringLiteral("Demo"));
        QCOMPARE(strOwner, QStringLiteral("Owner"));
        QVERIFY(blHideReportError);
        // "auto" is false and "moto" true, so the category moves away from the "auto" that
        // screenAndScale sees by default.
        QCOMPARE(CommonArea->carDatabase.strCategoria, QStringLiteral("moto"));
    }

    void productChoice_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("code 0 keeps") << QStringLiteral("0") << QStringLiteral("default_configuration");
        QTest::newRow("code 3 switches") << QStringLiteral("3") << QStringLiteral("cfgB");
    }

    // Both values of les.ini are stored through rot13, the folder name in 1_1 and the code in 1_2.
    // The name reaches strConfig in both rows, but the configuration folder follows it with code 3
    // and stays at the default with code 0.
    void productChoice()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        MainFormInstallation inst;
        QDir().mkpath(QStringLiteral("cfgB"));
        QVERIFY(inst.file(QStringLiteral("les.ini"),
                          "[1]\n1_1=" + rot13(QStringLiteral("cfgB")).toLatin1() + "\n1_2=" + rot13(code).toLatin1() + "\n"));
        frmMainForm form;
        QCOMPARE(strConfigurationDirectory, expected);
        QCOMPARE(strConfig, QStringLiteral("cfgB"));
    }

    // The language= argument is matched against the idlingua of each section and gives that
    // section's number; an unknown identifier or no argument falls back to currentLanguage, here
    // 1. lingua2 has no identifier and must not disturb the search.
    void languageIndexFromCommandLine()
    {
        TIniFiles ini(false);
        ini.WriteIntegerValue(QStringLiteral("selected"), QStringLiteral("currentLanguage"), 1);
        ini.WriteStringValue(QStringLiteral("lingua1"), QStringLiteral("idlingua"), QStringLiteral("eng"));
        ini.WriteStringValue(QStringLiteral("lingua2"), QStringLiteral("description"), QStringLiteral("no id"));
        ini.WriteStringValue(QStringLiteral("lingua3"), QStringLiteral("idlingua"), QStringLiteral("ita"));
        ini.WriteStringValue(QStringLiteral("lingua10"), QStringLiteral("idlingua"), QStringLiteral("ita"));
        int index = 0;
        TArgs ita(QStringList{"testerui", "language=ita"});
        frmMainForm::getLanguageIndex(&ini, &ita, &index);
        QCOMPARE(index, 3);   // the lower number of two equal identifiers
        TArgs unknown(QStringList{"testerui", "LANGUAGE=xyz"});
        frmMainForm::getLanguageIndex(&ini, &unknown, &index);
        QCOMPARE(index, 1);
        TArgs none(QStringList{"testerui"});
        frmMainForm::getLanguageIndex(&ini, &none, &index);
        QCOMPARE(index, 1);
    }

    // The selected language, number 2, supplies the date format and codec, and its identifier
    // "cin" picks the keys in syslang.ini: ad_cin gives release 3.5. The reserve language "deu"
    // picks ad_deu in the same way, giving 4. A release with no section, such as the truck one,
    // reads "0".
    void languageStateAndReleases()
    {
        MainFormInstallation inst;
        QVERIFY(inst.file(QStringLiteral("language.ini"),
                          "[selected]\nselected_currentlanguage=2\n"
                          "[lingua1]\nlingua1_idlingua=ita\nlingua1_date_format=dd/MM/yyyy\n"
                          "[lingua2]\nlingua2_idlingua=cin\nlingua2_date_format=yyyy-MM-dd\nlingua2_unicodeCodecName=GB18030\n"
                          "[lingua10]\nlingua10_idlingua=deu\nlingua10_reserve=1\nlingua10_date_format=dd.MM.yyyy\n"
                          "[lingua3]\nlingua3_idlingua=fra\nlingua3_reserve=1\n"));
        QVERIFY(inst.file(QStringLiteral("syslang.ini"),
                          "[ad]\nad_cin=3.5\nad_deu=4\n[zor]\nzor_cin=7\nzor_deu=6\n[admoto_files]\nadmoto_files_cin=2\n"));
        QVERIFY(inst.file(QStringLiteral("main.ini"), "[public]\npublic_language=2\n"));
        frmMainForm form;
        QCOMPARE(form.iLanguageIndex, 2);
        QVERIFY(!form.blLanguageNotChosen);
        QCOMPARE(subDirLanguage, QStringLiteral("cin"));
        QVERIFY(bUnconditionalWrapString);
        QCOMPARE(strDateFormat, QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(strCodecName, QStringLiteral("GB18030"));
        // Sections are taken in text order here, unlike getLanguageIndex, which prefers the lower
        // number.
        QCOMPARE(strReserveLanguage, QStringLiteral("deu"));   // lingua10 sorts before lingua3
        QCOMPARE(strDateFormatReserve, QStringLiteral("dd.MM.yyyy"));
        QCOMPARE(strReleaseDbAd, QStringLiteral("3.5"));
        QCOMPARE(strReleaseDbAdMoto, QStringLiteral("2"));
        QCOMPARE(strReleaseDbAdTruck, QStringLiteral("0"));
        QCOMPARE(strReleaseDbAdReserve, QStringLiteral("4"));
        QCOMPARE(strReleaseZorAd, QStringLiteral("7"));
        QCOMPARE(strReleaseTpmAd, strReleaseZorAd);
        QCOMPARE(strReleaseZorAdReserve, QStringLiteral("6"));
    }

    void startUpEvents_data()
    {
        QTest::addColumn<bool>("workshopKnown");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first execution") << false << QStringLiteral("first");
        QTest::newRow("program ready") << true << QStringLiteral("ready");
    }

    // Whether officina.ini exists decides between onFirstExecution and onProgramReady; the two
    // exclude each other. Each event opens a non-blocking box named after its first argument, so
    // the list of boxes shows which events were raised.
    void startUpEvents()
    {
        QFETCH(bool, workshopKnown);
        QFETCH(QString, expected);
        MainFormInstallation inst;
        if (workshopKnown)
            QVERIFY(inst.file(QStringLiteral("officina.ini"), "[officina]\n"));
        // Data packs of today: no update reminder waits for a key.
        QVERIFY(testsupport::writeCurrentDataPacks(QStringLiteral("syslang.ini")));
        QVERIFY(inst.description("<events>\nevent onPostInstance{displaynonblockingmessage(post,A,B,-1,0);}\n"
                                 "event onFirstChecks{displaynonblockingmessage(checks,A,B,-1,0);}\n"
                                 "event onFirstExecution{displaynonblockingmessage(first,A,B,-1,0);}\n"
                                 "event onProgramReady{displaynonblockingmessage(ready,A,B,-1,0);}\n"
                                 "event onCloseApplication{displaynonblockingmessage(closing,A,B,-1,0);}\n</events>"));
        frmMainForm form;
        TMessageBoxList* boxes = form.getMessageBoxList();
        QVERIFY(boxes->find(QStringLiteral("post")));   // during construction
        // onFirstChecks waits for the event loop, which has not run yet. QTRY_VERIFY below runs it
        // until the expected box appears, and by then the checks box must be there too.
        QVERIFY(!boxes->find(QStringLiteral("checks")));
        QTRY_VERIFY(boxes->find(expected));
        QVERIFY(boxes->find(QStringLiteral("checks")));
        QVERIFY(!boxes->find(workshopKnown ? QStringLiteral("first") : QStringLiteral("ready")));
        // The start-up boxes are hidden, not removed, before the window is shown and asked to
        // close.
        for (int i = 0; i < boxes->count(); ++i)
            boxes->at(i)->hide();

        // A close request raises its event and never closes.
        form.show();
        // close() returns false when the widget refuses the close event, so the window has to stay
        // visible afterwards.
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QVERIFY(boxes->find(QStringLiteral("closing")));
        boxes->find(QStringLiteral("closing"))->hide();
    }

    void kernelVersionThroughTheRunner()
    {
        QTemporaryDir bin;
        QVERIFY(testsupport::writeFile(bin.filePath(QStringLiteral("uname")),
                                       "#!/bin/sh\n[ \"$1\" = \"-r\" ] && printf '5.10.0-test\\nsecond\\n'\n"));
        QVERIFY(QFile::setPermissions(bin.filePath(QStringLiteral("uname")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        // The script's folder goes in front of the old PATH, so it is found before the system's
        // uname.
        qputenv("PATH", bin.path().toLocal8Bit() + ':' + path);
        // It waits for uname: never on the GUI thread.
        QString version;
        // The lambda writes to a local by reference, so wait() has to finish before version is
        // read or goes out of scope. QThread::create hands the thread to the caller, hence the
        // unique_ptr.
        std::unique_ptr<QThread> worker(QThread::create([&version] { version = frmMainForm::getKernelVersion(); }));
        worker->start();
        worker->wait();
        // Restored before the comparison, since a failing QCOMPARE returns at once and would leave
        // the changed PATH to later tests.
        qputenv("PATH", path);
        QCOMPARE(version, QStringLiteral("5.10.0-test"));
    }

    // The ini value 4 applies when no argument is given, and env=7 overrides it. Starting from -1
    // shows that the 4 was really written.
    void startEnvironment()
    {
        TIniFiles ini(false);
        ini.WriteIntegerValue(QStringLiteral("selected"), QStringLiteral("initialEnvironment"), 4);
        int environment = -1;
        TArgs none(QStringList{"testerui"});
        frmMainForm::getStartEnvironment(&ini, &none, &environment);
        QCOMPARE(environment, 4);
        TArgs env(QStringList{"testerui", "env=7"});
        frmMainForm::getStartEnvironment(&ini, &env, &environment);
        QCOMPARE(environment, 7);
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included after it for
// the test slots to be found and linked.
QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
