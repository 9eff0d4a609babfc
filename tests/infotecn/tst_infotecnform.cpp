// The technical-information form in a small installation of its own: the
// events its description sees, which record and which document each page
// takes, the boxes it asks, leaving by Esc, and the error poll.

#include "core/globals.h"
#include "core/util.h"
#include "infotecn/tinfotecnform.h"
#include "services/tcreatehtml.h"
#include "services/techdata.h"
#include "services/ttextbrowsermap.h"
#include "shell/commonarea.h"
#include "tests/support/boxkeys.h"
#include "tests/support/formprobe.h"
#include "tests/support/testscreen.h"
#include "tests/support/testsupport.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Names of the events the tests can observe. An event missing here has no entry in the test
// description, so it would not come back to the signal spies, and an expected list would lack it.
const QStringList kFormEvents = {
    "onPostInstance", "onRunPlugin", "onGeneralDataDisabled", "onTpmDataDisabled", "onOrdinaryMaintenanceDisabled",
    "onDistributionDisabled", "onGeneralSheetsDisabled", "onEcuComunicationUp", "onEcuComunicationDown",
    "onEcuErrorActive", "onEcuErrorInactive", "onGeneralDataBackwardDisabled", "onGeneralDataForwardDisabled",
    "onOrdinaryMaintenanceBackwardDisabled", "onOrdinaryMaintenanceForwardDisabled", "onGeneralDataBackwardEnabled",
    "onGeneralDataForwardEnabled"};

// A description whose every event asks the main window for its own name.
QByteArray recordingDescription()
{
    // For onRunPlugin this adds an event block whose body is requestactiontomainform(onRunPlugin),
    // so running the event emits a signal carrying its own name. The order of the signals is then
    // the order in which the form ran its events.
    QByteArray text = "<doc>\n<events>\n";
    for (const QString& e : kFormEvents)
        text += "event " + e.toLatin1() + "{\n\trequestactiontomainform(" + e.toLatin1() + ");\n}\n";
    return text + "</events>\n</doc>\n";
}

// Builds one vehicle record with the fields the tests need; the rest stays zero. The fields have
// fixed places, so a text longer than its slot would run into the next: the folder has the 16
// bytes from 24 to 40, the engine code the 14 from 40 to 54.
QByteArray techRecord(const char* id, const char* folder, const char* engine, const char* year,
                      const char* version = "")
{
    QByteArray body(techdata::kRecordSize - techdata::kKeySize, '\0');
    // Offsets are counted from the start of the whole record, while body begins after the key,
    // hence the 16 taken off: the folder at 24 goes to byte 8 of body. Replacing as many bytes as
    // are inserted keeps the body's length unchanged.
    body.replace(24 - 16, int(qstrlen(folder)), folder);
    body.replace(40 - 16, int(qstrlen(engine)), engine);
    body.replace(54 - 16, int(qstrlen(year)), year);
    body.replace(92 - 16, int(qstrlen(version)), version);
    body.replace(0, 1, "1");
    return techdata::makeRecord(QString::fromLatin1(id), body);
}

} // namespace

// Each test writes record tables and documents into a temporary installation, makes the form
// through form() and drives it with runPlugin, executeAction or keys. Results are read from three
// sides: the events echoed by the recording description, the captions of the boxes collected in
// m_asked, and the files and browsers. The installation is the current directory, so relative
// paths in the tests and in the form meet in the same place. init and cleanup rebuild the
// description, the vehicle and the plugins folder around each test.
class TestInfotecnForm : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // This and the next field hold process-wide settings that initTestCase changes and
    // cleanupTestCase puts back.
    QString m_previousDir;
    QString m_configuration;
    // Made by form() on first use and destroyed by cleanup, or earlier by the test that destroys
    // it while a list waits.
    std::unique_ptr<TInfotecnForm> m_form;
    QTimer m_answer;
    // Captions of the boxes answered so far, in order; tests clear it to look at one step alone.
    QStringList m_asked;
    // Rows for the coming choice lists, taken from the front, one per list. When it is empty, row
    // 0 is chosen.
    QList<int> m_rows;

    // The auto folder matches the vehicle category set in init; another category does not find
    // these tables.
    QString records() const { return m_dir.filePath(QStringLiteral("plugins/veicoli/auto/db_autod/")); }

    // Writes the tables behind page 0 (generali), page 1 (ord) and page 5 (tpms). A failed QVERIFY
    // in a helper like this leaves just the helper: the test is marked failed but its next lines
    // still run.
    void writeRecords(const QByteArray& generali, const QByteArray& ord, const QByteArray& tpms)
    {
        QVERIFY(testsupport::writeFile(records() + "generali.dat", generali));
        QVERIFY(testsupport::writeFile(records() + "ord.dat", ord));
        QVERIFY(testsupport::writeFile(records() + "tpms.dat", tpms));
    }

    // cryptFile works from file to file, so the text goes to a .plain neighbour first, which is
    // removed once the scrambled file exists.
    void writeScrambled(const QString& path, const QByteArray& text)
    {
        QVERIFY(testsupport::writeFile(path + ".plain", text));
        QVERIFY(cryptFile(path + ".plain", path));
        QFile::remove(path + ".plain");
    }

    // A built document (one paragraph) and its text lists in ita.
    // A document of one paragraph (one page), or of two.
    void writeBuiltDocument(const QString& kind, const QString& folder, bool twoPages = false)
    {
        const QString dir = QStringLiteral("plugins/info/infotecn/") + kind + QLatin1Char('/') + folder;
        // The title values are numbers of lines in the text lists written below: 1 gives Titolo
        // and 2 gives Paragrafo, which is how tests recognise the built text. Tests that deal with
        // index1.htm ask for two paragraphs.
        QVERIFY(testsupport::writeFile(dir + "/index.dat",
                                       twoPages ? QByteArray("[INTESTAZIONE]\nNUMERO PARAGRAFI=2\nTITOLO PRINCIPALE=1;\n"
                                                             "TITOLO PARAGRAFO1=2;\nTITOLO PARAGRAFO2=2;\n"
                                                             "[PARAGRAFO1]\nNUMERO PARAMETRIPAR1=0\n"
                                                             "[PARAGRAFO2]\nNUMERO PARAMETRIPAR2=0\n")
                                                : QByteArray("[INTESTAZIONE]\nNUMERO PARAGRAFI=1\nTITOLO PRINCIPALE=1;\n"
                                                             "TITOLO PARAGRAFO1=2;\n[PARAGRAFO1]\nNUMERO PARAMETRIPAR1=0\n")));
        // The lists share the same two lines, so a title number gives the same word whichever list
        // it is looked up in.
        for (const char* list : {"generici.txt", "paragrafi.txt", "parametri.txt", "unita_misura.txt"})
            QVERIFY(testsupport::writeFile(QStringLiteral("plugins/info/infotecn/text/ita/") + QLatin1String(list),
                                           "1$Titolo$\n2$Paragrafo$\n"));
    }

    // Creation waits for the first call, so a test can write its files, damage the description or
    // change the vehicle beforehand. Later calls return the same form.
    TInfotecnForm* form()
    {
        if (!m_form) {
            m_form = std::make_unique<TInfotecnForm>(nullptr, QByteArray("plugins/infotecn"));
            m_form->resize(800, 600);
            m_form->show();
        }
        return m_form.get();
    }

    // Runs from a timer because a modal box holds the test inside its own event loop: without an
    // answer from there, runPlugin or executeAction would not return. The caption is noted before
    // the box is closed.
    void answerDialogs()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        if (auto* select = qobject_cast<TSelectBox*>(w)) {
            QStringList rows;
            for (int i = 0; i < select->count(); ++i)
                rows << select->getItemType(i);
            m_asked << select->getCaptionLabel()->text();
            // The result code handed to done() is the row chosen: with m_rows = {0, 1} the first
            // list gets row 0 and the second row 1.
            const int row = m_rows.isEmpty() ? 0 : m_rows.takeFirst();
            select->done(row);
        } else if (auto* box = qobject_cast<TMessageBox*>(w)) {
            m_asked << box->getCaptionLabel()->text();
            box->done(1);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_previousDir = QDir::currentPath();
        // From here relative paths such as plugins/info or g.dat resolve inside the temporary
        // installation, for the tests and the form alike.
        QVERIFY(QDir::setCurrent(m_dir.path()));
        m_configuration = strConfigurationDirectory;
        strConfigurationDirectory = m_dir.filePath(QStringLiteral("config"));
        strSubDirFiles.clear();
        strDirDbProduct.clear();
        // Documents are looked for in ita first and in eng as the reserve; pagesFindTheirDocuments
        // relies on the two being different.
        subDirLanguage = QStringLiteral("ita");
        strReserveLanguage = QStringLiteral("eng");
        strReleaseZorAd = QStringLiteral("5");
        strReleaseZorAdReserve = QStringLiteral("9");
        // init writes the vehicle through this pointer, so it has to exist before the first test.
        if (!CommonArea)
            CommonArea = new TCommonAreaA();
        // Connected once for the whole run; init and cleanup merely start and stop the timer.
        connect(&m_answer, &QTimer::timeout, this, &TestInfotecnForm::answerDialogs);
    }

    void init()
    {
        // Written again for each test, since cleanup removes the configuration folder and one test
        // replaces the file with garbage.
        writeScrambled(strConfigurationDirectory + QStringLiteral("/infotecn_configuration.xml"), recordingDescription());
        // A fresh record undoes what an earlier test set, such as the category bus or a reference
        // of -1.
        CommonArea->carDatabase = TCarDatabase();
        CommonArea->carDatabase.strIdVettura = QStringLiteral("CAR1");
        CommonArea->carDatabase.strCategoria = QStringLiteral("auto");
        // Any test that wants a vehicle without technical data sets this to -1 before it makes the
        // form.
        CommonArea->carDatabase.iTechInfoRefB = 1;
        m_asked.clear();
        m_rows.clear();
        m_answer.start(10);
    }

    void cleanup()
    {
        // The form goes before the folders it reads, and the timer before both, so no answer
        // arrives during the teardown.
        m_answer.stop();
        m_form.reset();
        QDir(m_dir.filePath(QStringLiteral("plugins"))).removeRecursively();
        QDir(strConfigurationDirectory).removeRecursively();
    }

    void cleanupTestCase()
    {
        strConfigurationDirectory = m_configuration;
        QGenericForm::destroyCommonParsers();
        releaseSharedRecord();
        // Leaves the temporary folder before m_dir removes it; some systems refuse to delete a
        // current directory.
        QDir::setCurrent(m_previousDir);
    }

    void noTechnicalDataDisablesThePagesAndReadsNothing()
    {
        CommonArea->carDatabase.iTechInfoRefB = -1;
        TInfotecnForm* f = form();
        QSignalSpy requests(f, &TBaseWidget::requestActionToMainForm);
        f->runPlugin(0);
        // The five disabling events must come first and in this order, with onRunPlugin after
        // them. Whatever follows the sixth event is not checked.
        QCOMPARE(testsupport::requested(requests).mid(0, 6),
                 (QStringList{"onGeneralDataDisabled", "onTpmDataDisabled", "onOrdinaryMaintenanceDisabled",
                              "onDistributionDisabled", "onGeneralSheetsDisabled", "onRunPlugin"}));
        QCOMPARE(f->pluginLoaded, 1);
        // No box and a single Attenzione are both accepted. ERRORE is not: no record tables exist
        // here, so that box would show that the form had tried to read them.
        QVERIFY(m_asked.isEmpty() || m_asked == QStringList{QStringLiteral("Attenzione")});
        QVERIFY(f->timerUpdateErrori->isActive());
    }

    void missingRecordFileShowsTheErrorBox()
    {
        TInfotecnForm* f = form();
        QSignalSpy requests(f, &TBaseWidget::requestActionToMainForm);
        f->runPlugin(0);
        // init promises technical data but no table was written, so the read fails; the load stops
        // at the box and onRunPlugin is not run.
        QCOMPARE(m_asked, QStringList{QStringLiteral("ERRORE")});
        QVERIFY(!testsupport::requested(requests).contains(QStringLiteral("onRunPlugin")));
        // Loaded already: page 1 only remembers; page 2 reads again.
        f->runPlugin(1);
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(f->lastPluginPage, 1);
        f->runPlugin(2);
        QCOMPARE(m_asked.size(), 2);
    }

    // The tables are in place for auto, yet a vehicle of category bus ends in the same ERRORE box
    // as if they were missing, and no record is kept.
    void unknownVehicleKindFindsNoFiles()
    {
        writeRecords(techRecord("CAR1", "GD0242", "A1", "2001"), techRecord("CAR1", "M212", "A1", "2001"),
                     techRecord("CAR1", "cx0012", "A1", "2001"));
        CommonArea->carDatabase.strCategoria = QStringLiteral("bus");
        form()->runPlugin(0);
        QCOMPARE(m_asked, QStringList{QStringLiteral("ERRORE")});
        QVERIFY(form()->recordsDatiGen.isEmpty());
    }

    void recordsOfTheVehicle()
    {
        // Two records of CAR1, one of another car, a third of CAR1 after it
        // (not read) and a fragment.
        QByteArray gen = techRecord("CAR0", "GD0001", "X", "1999") + techRecord("CAR1", "GD0241", "A1", "2001")
            + techRecord("CAR1", "GD0242", "B2", "2003") + techRecord("CAR2", "GD0003", "Z", "2000")
            + techRecord("CAR1", "GD0009", "C3", "2005") + QByteArray(50, 'x');
        QList<techdata::Record> out;
        QVERIFY(testsupport::writeFile("g.dat", gen));
        // Reading stops at the first foreign record after a match: CAR0 is skipped, GD0241 and
        // GD0242 are taken, and CAR2 ends the run before GD0009. Records of one vehicle therefore
        // have to stand together in the table.
        QVERIFY(techdata::readRecords("g.dat", "CAR1", 30, &out));
        QCOMPARE(out.size(), 2);
        QCOMPARE(out.at(1).folder, QStringLiteral("GD0242"));
        QCOMPARE(out.at(1).year, QStringLiteral("2003"));
        QCOMPARE(out.at(0).number, 1);
        // 97 bytes cut even the first record short. That is no error: the read succeeds, finds
        // nothing for CAR0 and clears the two records left in out by the call before.
        QVERIFY(testsupport::writeFile("short.dat", gen.left(97)));
        QVERIFY(techdata::readRecords("short.dat", "CAR0", 30, &out));
        QVERIFY(out.isEmpty());
        // A missing file, unlike a short one, makes the read fail.
        QVERIFY(!techdata::readRecords("none.dat", "CAR1", 30, &out));
        // The number is the most records taken: CAR1 has two in a row, but a limit of 1 gives one.
        QVERIFY(techdata::readRecords("g.dat", "CAR1", 1, &out));
        QCOMPARE(out.size(), 1);
    }

    // Language documents are ready pages under plugins/info/ita or eng; the others are built from
    // index.dat and the text lists. The rows stand on both sides of the limits: 212 and 213 for
    // maintenance, 241 and 242 for general data, then the high numbers, where the answer turns
    // again. The tests below choose their folder names by this: GD0103 is a language document and
    // GD0301 a built one.
    void documentKinds_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("language");
        QTest::newRow("M212") << 1 << "M212" << true;
        QTest::newRow("M213") << 1 << "M213" << false;
        QTest::newRow("M999992") << 1 << "M999992" << true;
        QTest::newRow("M9999999") << 1 << "M9999999" << true;
        QTest::newRow("M10000000") << 1 << "M10000000" << false;
        QTest::newRow("GD0241") << 0 << "GD0241" << true;
        QTest::newRow("GD0242") << 0 << "GD0242" << false;
        QTest::newRow("GD999979") << 0 << "GD999979" << false;
        QTest::newRow("GD999980") << 0 << "GD999980" << true;
        // The page takes part in the answer: the same folder is a built document on page 0.
        QTest::newRow("GD0242 as maintenance") << 1 << "GD0242" << true;
        // The letter in second place outweighs the number, which at 1 would be low enough for a
        // language document.
        QTest::newRow("second c") << 0 << "Gc0001" << false;
        // With no digits to read, the answer falls on the language side.
        QTest::newRow("one character") << 0 << "G" << true;
        QTest::newRow("negative") << 1 << "M-5" << false;
    }

    void documentKinds()
    {
        QFETCH(int, page);
        QFETCH(QString, folder);
        QFETCH(bool, language);
        QCOMPARE(TInfotecnForm::isLanguageDocument(page, folder), language);
    }

    void tpmsFolder()
    {
        // A leading c has the first two characters replaced by tp, so cx0012 becomes tp0012. An x
        // in front leaves the name alone, and a lone c still gives tp although it has no second
        // character.
        QCOMPARE(TInfotecnForm::tpmsFolder("cx0012"), QStringLiteral("tp0012"));
        QCOMPARE(TInfotecnForm::tpmsFolder("xc0012"), QStringLiteral("xc0012"));
        QCOMPARE(TInfotecnForm::tpmsFolder("c"), QStringLiteral("tp"));
    }

    void pagesFindTheirDocuments()
    {
        // One record per table, so neither an engine code nor a year has to be asked. GD0242 and
        // cx0012 lead to built documents, the latter under tp0012, and M212 to a language
        // document.
        writeRecords(techRecord("CAR1", "GD0242", "A1", "2001"), techRecord("CAR1", "M212", "A1", "2001"),
                     techRecord("CAR1", "cx0012", "A1", "2001"));
        writeBuiltDocument("datigene", "GD0242");
        writeBuiltDocument("datitpm", "tp0012");
        QVERIFY(testsupport::writeFile("plugins/info/ita/infotecn/manutenz/M212/index.htm", "<p>manutenzione</p>\n"));
        TInfotecnForm* f = form();
        f->runPlugin(0);
        // The browser shows a converted copy named after the page with .html added, while
        // lastHtmlPage keeps the name of the page itself, as a relative path.
        QCOMPARE(f->textBrowserDatiGen->shownName(),
                 m_dir.filePath("plugins/info/infotecn/datigene/GD0242/index0.htm.html"));
        QCOMPARE(f->lastHtmlPage, QStringLiteral("plugins/info/infotecn/datigene/GD0242/index0.htm"));
        // Verbs are matched without regard to case: showSelection below does the same.
        QVERIFY(f->executeAction("showselection(1)"));
        QCOMPARE(f->textBrowserManut->shownName(), m_dir.filePath("plugins/info/ita/infotecn/manutenz/M212/index.htm.html"));
        // Showing a language document does not move lastHtmlPage, which follows the built pages:
        // it changes again with the tyre document, two checks below.
        QCOMPARE(f->lastHtmlPage, QStringLiteral("plugins/info/infotecn/datigene/GD0242/index0.htm"));
        QVERIFY(f->executeAction("showSelection(5)"));
        QCOMPARE(f->recordsDatiTpm.at(0).folder, QStringLiteral("tp0012"));
        QCOMPARE(f->lastHtmlPage, QStringLiteral("plugins/info/infotecn/datitpm/tp0012/index0.htm"));
        QVERIFY(m_asked.isEmpty());

        // The language document only in the reserve language.
        QVERIFY(QDir().rename("plugins/info/ita", "plugins/info/eng"));
        f->textBrowserManut->clear();
        // The forced verb looks the document up again; the plain one passes over a page that
        // already shows something.
        QVERIFY(f->executeAction("showforcedselection(1)"));
        QCOMPARE(f->textBrowserManut->shownName(), m_dir.filePath("plugins/info/eng/infotecn/manutenz/M212/index.htm.html"));

        // Verbs: a page that shows a document is not run again by showselection;
        // a word that is no number switches to page 0.
        QVERIFY(f->executeAction("switchtopage(x)"));
        QVERIFY(f->textBrowserDatiGen->isVisible());
        QVERIFY(!f->textBrowserManut->isVisible());
        // An unknown verb is reported by a false result.
        QVERIFY(!f->executeAction("unknownverb(1)"));
    }

    void choiceBoxesAndTheMissingDocument()
    {
        // Engine codes A1, empty, B2: the box lists A1 and B2; A1 has two
        // years.
        writeRecords(techRecord("CAR1", "GD0100", "A1", "2001") + techRecord("CAR1", "GD0101", "", "2002")
                         + techRecord("CAR1", "GD0102", "B2", "2003") + techRecord("CAR1", "GD0103", "A1", "2004"),
                     techRecord("CAR1", "M0001", "A1", "2001"), techRecord("CAR1", "cx0001", "A1", "2001"));
        QVERIFY(testsupport::writeFile("plugins/info/ita/infotecn/datigene/GD0103/index.htm", "<p>2004</p>\n"));
        TInfotecnForm* f = form();
        // Row 0 takes A1, then row 1 takes the later of its years, 2001 and 2004, which leads to
        // GD0103, the one document on disk.
        m_rows = {0, 1};
        f->runPlugin(0);
        QCOMPARE(m_asked, (QStringList{"Selezione Codice Motore", "Selezione Anno"}));
        QCOMPARE(f->textBrowserDatiGen->shownName(), m_dir.filePath("plugins/info/ita/infotecn/datigene/GD0103/index.htm.html"));

        // B2's document is missing in both languages: the box once, the page
        // emptied; again, nothing, the page keeps what it shows.
        m_asked.clear();
        // Row 1 is B2. It has a single year, so no second list follows, and its folder GD0102 has
        // no document.
        m_rows = {1};
        f->executeAction("showforcedselection(0)");
        QCOMPARE(m_asked, (QStringList{"Selezione Codice Motore", "Attenzione"}));
        QVERIFY(f->textBrowserDatiGen->toPlainText().isEmpty());
        // Puts a document back, so that the next failed lookup can be told from one that empties
        // the page.
        f->textBrowserDatiGen->setSource(m_dir.filePath("plugins/info/ita/infotecn/datigene/GD0103/index.htm"), 3);
        m_asked.clear();
        m_rows = {1};
        f->executeAction("showforcedselection(0)");
        QCOMPARE(m_asked, QStringList{"Selezione Codice Motore"});
        QVERIFY(!f->textBrowserDatiGen->toPlainText().isEmpty());
        // A language change re-arms the box and reads the tables again; the
        // engine code chosen stays.
        m_asked.clear();
        // No row is queued and no choice list appears: the lookup repeats with B2, whose document
        // is still missing, and the warning shows once more.
        f->languageChange();
        QCOMPARE(m_asked, QStringList{"Attenzione"});
    }

    // A language change shows again what was read, in the new language:
    // the step page of the general data and the maintenance page, each of
    // the engine code chosen, without asking it again.
    void languageChangeKeepsThePageRead()
    {
        writeRecords(techRecord("CAR1", "GD0300", "A1", "2001") + techRecord("CAR1", "GD0301", "B2", "2003"),
                     techRecord("CAR1", "M0001", "A1", "2001") + techRecord("CAR1", "M0002", "B2", "2003"),
                     techRecord("CAR1", "cx0001", "A1", "2001"));
        // GD0301 is above 241 and so is built; two paragraphs are asked for because the test reads
        // index1.htm.
        writeBuiltDocument("datigene", "GD0301", true);
        // writeBuiltDocument fills ita only. The English words make a page built again
        // distinguishable from one left as it was.
        for (const char* list : {"generici.txt", "paragrafi.txt", "parametri.txt", "unita_misura.txt"})
            QVERIFY(testsupport::writeFile(QStringLiteral("plugins/info/infotecn/text/eng/") + QLatin1String(list),
                                           "1$Title$\n2$Paragraph$\n"));
        QVERIFY(testsupport::writeFile("plugins/info/ita/infotecn/manutenz/M0002/index.htm", "<p>manutenzione B2</p>\n"));
        QVERIFY(testsupport::writeFile("plugins/info/eng/infotecn/manutenz/M0002/index.htm", "<p>maintenance B2</p>\n"));
        const QString step = m_dir.filePath("plugins/info/infotecn/datigene/GD0301/index1.htm");
        TInfotecnForm* f = form();
        // Row 1 is B2, hence GD0301 here and M0002 on the maintenance page.
        m_rows = {1};
        f->runPlugin(0);
        QCOMPARE(m_asked, QStringList{"Selezione Codice Motore"});
        // Moves from the index to the step page, so the test can see that a language change does
        // not fall back to index0.htm.
        f->textBrowserDatiGen->setSource(step, 0);
        QCOMPARE(f->textBrowserDatiGen->shownName(), step + ".html");
        QVERIFY(f->textBrowserDatiGen->toPlainText().contains("Paragrafo"));

        m_asked.clear();
        subDirLanguage = QStringLiteral("eng");
        f->languageChange();
        QCOMPARE(m_asked, QStringList());
        QVERIFY(f->textBrowserDatiGen->isVisible());
        QCOMPARE(f->textBrowserDatiGen->shownName(), step + ".html");
        QVERIFY(f->textBrowserDatiGen->toPlainText().contains("Paragraph"));

        // The maintenance page asks for its own engine code; the choice made on the general data
        // does not carry over.
        m_rows = {1};
        QVERIFY(f->executeAction("switchToPage(1)"));
        QVERIFY(f->executeAction("showSelection(1)"));
        QCOMPARE(m_asked, QStringList{"Selezione Codice Motore"});
        QVERIFY(f->textBrowserManut->toPlainText().contains("maintenance B2"));
        m_asked.clear();
        subDirLanguage = QStringLiteral("ita");
        // The maintenance page is in front now, so it has to be the one still visible afterwards,
        // with the Italian text of B2.
        f->languageChange();
        QCOMPARE(m_asked, QStringList());
        QVERIFY(f->textBrowserManut->isVisible());
        QVERIFY(!f->textBrowserDatiGen->isVisible());
        QVERIFY(f->textBrowserManut->toPlainText().contains("manutenzione B2"));
    }

    // The form destroyed while a choice list waits (Inizio, a language
    // change, the end of the program) takes the list along: nothing of the
    // form is touched after it, the list is not deleted twice and no page is
    // built. Answered by keys, the lists show the record chosen.
    void formDestroyedWhileAListWaits_data()
    {
        QTest::addColumn<int>("at");   // the list the form goes at; -1: both answered
        QTest::newRow("engine code") << 0;
        QTest::newRow("year") << 1;
        QTest::newRow("answered") << -1;
    }
    void formDestroyedWhileAListWaits()
    {
        QFETCH(int, at);
        // The lists are answered by BoxKeys in this test; the timer would close them first and the
        // form would never be destroyed in the middle.
        m_answer.stop();
        writeRecords(techRecord("CAR1", "GD0100", "A1", "2001") + techRecord("CAR1", "GD0102", "B2", "2003")
                         + techRecord("CAR1", "GD0103", "A1", "2004"),
                     techRecord("CAR1", "M0001", "A1", "2001"), techRecord("CAR1", "cx0001", "A1", "2001"));
        QVERIFY(testsupport::writeFile("plugins/info/ita/infotecn/datigene/GD0103/index.htm", "<p>2004</p>\n"));
        // The converted copy exists once the page has been shown, so its absence proves that
        // nothing was built.
        const QString built = m_dir.filePath("plugins/info/ita/infotecn/datigene/GD0103/index.htm.html");
        // Turns null when the form is deleted, so the test can ask about the form without touching
        // freed memory.
        const QPointer<TInfotecnForm> f = form();
        boxkeys::BoxKeys boxes;
        // The second answer goes one row down and confirms, which takes 2004 and so GD0103.
        boxes.answers = {boxkeys::Answer(), boxkeys::Answer{QString(), {Qt::Key_Down, Qt::Key_Return}}};
        boxes.destroyAt = at;
        // Runs while runPlugin is still waiting on the list, so that call returns into a form that
        // no longer exists.
        boxes.destroy = [this] { m_form.reset(); };
        f->runPlugin(0);
        if (at >= 0) {
            QVERIFY(!f);
            QVERIFY(!boxes.waiting);
            // Position 0 means one list was opened and position 1 means two: no further list may
            // open after the form is gone.
            QCOMPARE(boxes.asked.size(), at + 1);
            QVERIFY(!QFile::exists(built));
            return;
        }
        QVERIFY(f);
        QCOMPARE(boxes.asked.size(), 2);
        QCOMPARE(f->textBrowserDatiGen->shownName(), built);
    }

    // Leaving removes the pages this visit built, in every folder it built
    // them in, with the browser's side files; a technician's pages and
    // notes beside them stay, whatever they are named.
    void escRemovesOnlyThePagesOfTheVisit()
    {
        writeRecords(techRecord("CAR1", "GD0242", "A1", "2001"), techRecord("CAR1", "M212", "A1", "2001"),
                     techRecord("CAR1", "cx0012", "A1", "2001"));
        writeBuiltDocument("datigene", "GD0242");
        writeBuiltDocument("datitpm", "tp0012");
        const QString folder = QStringLiteral("plugins/info/infotecn/datigene/GD0242/");
        const QString tpms = QStringLiteral("plugins/info/infotecn/datitpm/tp0012/");
        // Names close to the generated ones: index7.htm looks like a step page and wiring.html1
        // like a side file, but this visit made neither. They are listed in name order, because
        // the folder listing is compared with them directly.
        const QStringList kept{"index7.htm", "motore.png", "note.htm", "notes.html", "wiring.html1"};
        for (const QString& name : kept)
            QVERIFY(testsupport::writeFile(folder + name, "<p>kept</p>"));
        TInfotecnForm* f = form();
        f->runPlugin(0);
        QVERIFY(QFile::exists(folder + "index0.htm"));
        // Builds in a second folder, so that leaving has to remember more than the last page.
        QVERIFY(f->executeAction("showSelection(5)"));
        QVERIFY(QFile::exists(tpms + "index0.htm"));
        QSignalSpy closing(f, &TBaseWidget::requestActionEventToMainForm);
        QTest::keyClick(f, Qt::Key_Escape);
        // The form does not close itself: it asks the main window to. No shell listens here, so f
        // stays valid for what follows.
        QCOMPARE(testsupport::requested(closing), QStringList{"onInfoTecnForm_requestToClose,false"});
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), QStringList{"index.dat"} + kept);
        QCOMPARE(QDir(tpms).entryList(QDir::Files, QDir::Name), QStringList{"index.dat"});
        for (const QString& name : kept)
            QCOMPARE(testsupport::readFile(folder + name), QByteArray("<p>kept</p>"));
    }

    // Files a technician keeps under the names of the pages and of the
    // browser's side files are never written over nor removed: the page
    // whose name is taken is left out, the side files are made in memory.
    // A visit killed before it left keeps its pages known: the next visit
    // builds them again and removes them.
    void visitLeavesWhatItDidNotMake()
    {
        writeRecords(techRecord("CAR1", "GD0242", "A1", "2001"), techRecord("CAR1", "M212", "A1", "2001"),
                     techRecord("CAR1", "cx0012", "A1", "2001"));
        writeBuiltDocument("datigene", "GD0242", true);
        const QString folder = QStringLiteral("plugins/info/infotecn/datigene/GD0242/");
        // The first two take the names of side files of index0.htm, the third that of the second
        // page, the last that of a side file of index1.htm.
        const QList<QPair<QString, QByteArray>> theirs{{"index0.htm.html", "converted by hand"},
                                                       {"index0.htm.html1", "first pass by hand"},
                                                       {"index1.htm", "<p>a technician's page</p>\n"},
                                                       {"index1.htm.html1", "notes"}};
        for (const auto& [name, text] : theirs)
            QVERIFY(testsupport::writeFile(folder + name, text));
        TInfotecnForm* f = form();
        f->runPlugin(0);
        // The page's own name was free, so it is written and shown even though the names of its
        // side files are taken.
        QVERIFY(QFile::exists(folder + "index0.htm"));
        QVERIFY(f->textBrowserDatiGen->toPlainText().contains(QStringLiteral("Titolo")));
        QTest::keyClick(f, Qt::Key_Escape);
        QStringList names{"index.dat"};
        for (const auto& [name, text] : theirs) {
            names << name;
            QCOMPARE(testsupport::readFile(folder + name), text);
        }
        // The listing comes back sorted by name, so the expected names are put in the same order.
        // Hidden files are listed as well, so that a leftover record of the pages would not go
        // unnoticed.
        names.sort();
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);

        // What a visit killed on the page leaves: its page and the record
        // of it. The next visit writes the page again and removes it.
        {
            // The builder lives in this block alone and nobody leaves the page, so its output
            // stays on disk as after a killed visit.
            TCreateHtml builder;
            // Drops the closing slash of folder.
            builder.create(folder.chopped(1), QStringLiteral("plugins/info/infotecn/text/ita"));
        }
        QVERIFY(QFile::exists(folder + TCreateHtml::kPagesRecord));
        QVERIFY(QFile::exists(folder + "index0.htm"));
        // The same form serves as the next visit. Esc has left its page without a document,
        // otherwise this verb would pass over it.
        QVERIFY(f->executeAction("showSelection(0)"));
        QVERIFY2(f->textBrowserDatiGen->toPlainText().contains(QStringLiteral("Titolo")),
                 qPrintable(f->textBrowserDatiGen->toPlainText()));
        QTest::keyClick(f, Qt::Key_Escape);
        // The record of the pages must be gone as well, not just the page it named.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
    }

    // The page's browser history reaches the description as navigation
    // events, and the script's browser verb walks it.
    void navigationEventsAndTheBrowserVerb()
    {
        // Keeps the record tables out of this test; the pages are opened directly in the browser.
        CommonArea->carDatabase.iTechInfoRefB = -1;
        QVERIFY(testsupport::writeFile("a.htm", "<p>a</p>\n"));
        QVERIFY(testsupport::writeFile("b.htm", "<p>b</p>\n"));
        TInfotecnForm* f = form();
        QSignalSpy events(f, &TBaseWidget::requestActionToMainForm);
        QVERIFY(f->textBrowserDatiGen->setSource(m_dir.filePath("a.htm"), 3));
        QVERIFY(f->textBrowserDatiGen->setSource(m_dir.filePath("b.htm"), 0));
        // With 1 the verb goes one step back in the named browser's history, from b.htm to a.htm.
        QVERIFY(f->executeAction("maketextbrowseraction(textBrowserDatiGen,1)"));
        QCOMPARE(f->textBrowserDatiGen->shownName(), m_dir.filePath("a.htm.html"));
        // Two events per step. Opening a.htm disables both directions; b.htm enables backward;
        // going back to a.htm disables backward and enables forward.
        QCOMPARE(testsupport::requested(events),
                 (QStringList{"onGeneralDataForwardDisabled", "onGeneralDataBackwardDisabled",
                              "onGeneralDataBackwardEnabled", "onGeneralDataForwardDisabled",
                              "onGeneralDataBackwardDisabled", "onGeneralDataForwardEnabled"}));
    }

    void errorPollWithoutModule()
    {
        CommonArea->carDatabase.iTechInfoRefB = -1;
        TInfotecnForm* f = form();
        QSignalSpy requests(f, &TBaseWidget::requestActionToMainForm);
        // The slot is called directly instead of waiting for the timer. Three polls give one
        // event: a state that has not changed is not announced again.
        for (int i = 0; i < 3; ++i)
            f->timerUpdateErrori_timeout();
        QCOMPARE(testsupport::requested(requests), QStringList{"onEcuComunicationDown"});
    }

    void damagedDescriptionLeavesAWorkingForm()
    {
        // Replaces the description written by init, and has to come before form(), which makes the
        // form.
        QVERIFY(testsupport::writeFile(strConfigurationDirectory + "/infotecn_configuration.xml", "garbage"));
        CommonArea->carDatabase.iTechInfoRefB = -1;
        TInfotecnForm* f = form();
        // Page 3 is the one with textBrowserSchemi; it must come to the front even though no event
        // could be read.
        f->runPlugin(3);
        QVERIFY(f->textBrowserSchemi->isVisible());
    }
};

// The form and its boxes are widgets, so a full QApplication is needed.
QTEST_MAIN(TestInfotecnForm)
#include "tst_infotecnform.moc"
