// The diagnosis form as it is built: the report name, the per-system
// configuration found by plant and system (pages, simple page, TPMS mode) in
// normal diagnosis and in simple-function mode, the characteristics of its
// description, and the simple page's value labels (placement on the picture
// grid and their texts).

#include "core/globals.h"
#include "core/runstate.h"
#include "core/tinifiles.h"
#include "core/ttavixlogger.h"
#include "core/util.h"
#include "diagnosis/timagelabels.h"
#include "diagnosis/tdiagnosiform.h"
#include "diagnosis/tdiagnosisreport.h"
#include "services/functionreport.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "tests/support/testscreen.h"
#include "tests/support/keypad.h"
#include "widgets/tlabel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// Creates the parent folders first, so callers may name a path whose folders do not exist yet. The
// result is true just when the file opened and write() took the full text; an older file at the
// path is truncated.
bool writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Scrambles text into path as the installation's data files are.
bool writeScrambled(const QString& path, const QByteArray& text)
{
    // The text goes through a plain file beside the target, because cryptFile() works from file to
    // file. writeText() also makes the target's folder on the way. The plain copy is removed
    // whether or not the scrambling worked, so none stays next to the archive.
    const QString plain = path + QStringLiteral(".plain");
    const bool ok = writeText(plain, text) && cryptFile(plain, path);
    QFile::remove(plain);
    return ok;
}

// One character per page, page 0 leftmost, so a failed compare shows at once which page differs:
// "001001100" means pages 2, 5 and 6 are on.
QString pageBits(const TDiagnosiForm& form)
{
    QString bits;
    for (bool on : form.pages.pageEnabled)
        bits += on ? QLatin1Char('1') : QLatin1Char('0');
    return bits;
}

// The keys differ from what the form does without a configuration, so a test can tell that this
// text was read: number=3 turns up as snapGroup 3 instead of -1, and info_page=false goes with
// page 5 being off. tipo_codifica alone does not switch TPMS coding on; the configuration rows
// show that blTpmsFlag is needed too.
const QByteArray kFullTipo = "[immagine]\nnome=null\n"
                             "[configuration]\nsimplep_page=true\np_s_page=true\ndtc_page=true\natt_page=true\n"
                             "imp_page=true\ninfo_page=false\nst_page=true\nfunction=true\n"
                             "[snap]\nnumber=3\n"
                             "[tpms]\ntipo_codifica=2\n";

} // namespace

// The tests run with a temporary folder as the current directory, since the form is given the
// relative path "plugins/diagnosi" and reports go to the relative "last50ad". Inputs reach the
// form through global variables and CommonArea, so a test sets these before it builds a form, and
// cleanup() puts them back after each test and each data row.
class TestDiagnosisForm : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Saved to leave the temporary folder again before m_dir, which deletes it, is destroyed.
    QString m_previousDir;
    // The value of strConfigurationDirectory from before the tests, which replace it with a folder
    // inside m_dir.
    QString m_configuration;

    // Returns a path prefix and not a folder: the trailing "sp" starts the file name. Appending
    // "0_7.zip" gives ".../tiposp/sp0_7.zip", so no slash may be put between the two.
    QString archiveFolder() const
    {
        return m_dir.filePath(QStringLiteral("plugins/diagnosi/auto/tiposp/sp"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_previousDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
        // Has to be saved before the next line overwrites it, as cleanupTestCase() restores from
        // this copy.
        m_configuration = strConfigurationDirectory;
        strConfigurationDirectory = m_dir.filePath(QStringLiteral("config"));
        strSubDirFiles.clear();
        // The same "auto" appears as a folder in archiveFolder(); change the two together.
        strSubDirFilesProduct = QStringLiteral("auto");
        strDirDbProduct.clear();
        // Created just when none exists yet. The object then serves all tests, which is why
        // cleanup() resets its fields one by one.
        if (!CommonArea) {
            CommonArea = new TCommonAreaA();
            CommonArea->pLogger = new TTavixLogger();
        }
    }

    void cleanupTestCase()
    {
        // Restored here and not earlier, because cleanup() deletes the folder this variable names
        // with all its contents. Qt Test calls cleanupTestCase() after the last cleanup(), so the
        // original folder is never the one removed.
        strConfigurationDirectory = m_configuration;
        QGenericForm::destroyCommonParsers();
        releaseSharedRecord();
        QDir::setCurrent(m_previousDir);
    }

    // Qt Test runs this after every test function and after every data row. The archives must go
    // each time: a row such as "no archive" would otherwise find the file that an earlier row
    // wrote.
    void cleanup()
    {
        QDir(m_dir.filePath(QStringLiteral("plugins"))).removeRecursively();
        QDir(strConfigurationDirectory).removeRecursively();
        // Several tests switch to simple-function mode by setting this to false and leave it so;
        // normal diagnosis is the state that each test starts from.
        blDiagnosiNormal = true;
        iSimpleFunctionSel = 0;
        // A fresh record also clears the plant code and the system number, so a test that sets
        // only the plant code does not inherit "101" from the one before.
        CommonArea->carDatabase = TCarDatabase();
        CommonArea->blTpmsFlag = 0;
    }

    void reportFileName()
    {
        // The slash in the make becomes a dash, since it would otherwise split the name into
        // another folder, and the colons of the time become dashes as well.
        QCOMPARE(DiagnosisReport::reportFileName(QStringLiteral("A/B"), QStringLiteral("X"),
                                               QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8))),
                 QStringLiteral("last50ad/A-B X 2024-03-05 06-07-08.htm"));

        CommonArea->carDatabase.strMarca = QStringLiteral("A/B");
        CommonArea->carDatabase.strModello = QStringLiteral("X");
        // The form reads the clock itself, so the exact second is not known here. The name is
        // accepted with the second taken just before the form was built or the one taken after it
        // had finished reading.
        const QDateTime before = QDateTime::currentDateTime();
        TDiagnosiForm form(nullptr, QByteArray("plugins/diagnosi"));
        // The macro keeps the event loop running while it waits, which a plain blocking wait would
        // not do, and the answer of the background reading can arrive. It fails after 60 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!form.tipoReading(), 60000);
        const QDateTime after = QDateTime::currentDateTime();
        QVERIFY2(form.report.file() == DiagnosisReport::reportFileName("A/B", "X", before)
                     || form.report.file() == DiagnosisReport::reportFileName("A/B", "X", after),
                 qPrintable(form.report.file()));
        // Only the length is checked, as the text itself depends on the clock.
        QCOMPARE(form.report.startTime().size(), 17);
        // The start values the form chooses for what it leaves open.
        QCOMPARE(int(form.pages.currentPage), 6);
        QCOMPARE(form.session()->systemVariant, '-');
        QCOMPARE(form.lists.numRowsInfoSp, 0);
        QVERIFY(!form.report.firstReadingDone());
        // -1 means that no run has been started; configurationLeftMeanwhile() relies on the same
        // value.
        QCOMPARE(form.runMode, -1);
        QCOMPARE(form.pages.prlistER_AreaErrori->Count(), 7);
        QCOMPARE(form.pages.prlistPS_AreaText->Count(), 17);
    }

    // Two reports begun in one second, of a vehicle as the database pads
    // it: the second does not take the first one's file.
    void reportsOfOneSecondKeepTheirFiles()
    {
        // The trailing blanks must not reach the file name: the expected name has a single space
        // between make and model.
        CommonArea->carDatabase.strMarca = QStringLiteral("VALTORO            ");
        CommonArea->carDatabase.strModello = QStringLiteral("MISTRAL    ");
        // Holds the clock still, so that both begin() calls fall in the same second and want the
        // same name.
        TReportClock::setFixed(QDateTime(QDate(2026, 12, 16), QTime(0, 12, 6)));
        const DiagnosisLists lists;
        DiagnosisReport first(nullptr, lists, {});
        first.begin();
        QCOMPARE(first.file(), QStringLiteral("last50ad/VALTORO MISTRAL 2026-12-16 00-12-06.htm"));
        // With a document on disk under the first name, the second begin() has to avoid it, and it
        // does so by putting " (2)" before the extension.
        QVERIFY(QDir().mkpath(QStringLiteral("last50ad")));
        QVERIFY(TFunctionReport::writeDocument(first.file(), QStringLiteral("<html>first</html>")));
        DiagnosisReport second(nullptr, lists, {});
        second.begin();
        // The null time replaces the fixed one before the next compare, because a failing QCOMPARE
        // returns from the function at once and would skip it.
        TReportClock::setFixed(QDateTime());
        QCOMPARE(second.file(), QStringLiteral("last50ad/VALTORO MISTRAL 2026-12-16 00-12-06 (2).htm"));
        // cleanup() removes the plugins and configuration folders but not this one.
        QDir(QStringLiteral("last50ad")).removeRecursively();
    }

    void configuration_data()
    {
        QTest::addColumn<QString>("archive");   // "", "plant" or "both"
        QTest::addColumn<bool>("normal");
        QTest::addColumn<int>("simpleFunction");
        QTest::addColumn<bool>("tpmsImport");
        QTest::addColumn<QString>("pages");     // pages 0..8
        QTest::addColumn<int>("snap");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<int>("useSp");
        QTest::addColumn<bool>("tpms");

        // These are the values for a form without configuration: pages 2, 5 and 6 on, no snap
        // group, no TPMS coding. A simple function chosen in normal diagnosis, as in the next row,
        // does not change them.
        QTest::newRow("no archive") << "" << true << 0 << false << "001001100" << -1 << false << 0 << false;
        QTest::newRow("no archive, simple function")
            << "" << true << 4 << false << "001001100" << -1 << false << 0 << false;
        // simplep_page=true does not switch page 0 on in normal diagnosis. The other keys set to
        // true give pages 1, 2, 3, 4, 6 and 7.
        QTest::newRow("plant archive, normal")
            << "plant" << true << 0 << false << "011110110" << 3 << false << 0 << false;
        // The system archive replaces the plant archive and is not merged with it: the snap group
        // is -1 although the plant archive says 3. The page bits equal those of "no archive", so
        // what tells the two cases apart is the check that iniTipo is set.
        QTest::newRow("plant and system archive, normal")
            << "both" << true << 0 << false << "001001100" << -1 << false << 0 << false;
        // Page 0 comes on, and pages 1, 3, 4 and 7 stay off although the archive enables them. The
        // rest of the configuration still counts, as the snap group 3 shows.
        QTest::newRow("plant archive, simple-function mode")
            << "plant" << false << 0 << false << "101001100" << 3 << true << 1 << false;
        // Same archive and mode as the row above; just blTpmsFlag differs, and with it the TPMS
        // coding.
        QTest::newRow("simple-function mode, TPMS import")
            << "plant" << false << 0 << true << "101001100" << 3 << true << 1 << true;
        QTest::newRow("normal, simple function, function=true keeps pages")
            << "plant" << true << 4 << false << "011110110" << 3 << false << 0 << false;
    }

    void configuration()
    {
        QFETCH(QString, archive);
        QFETCH(bool, normal);
        QFETCH(int, simpleFunction);
        QFETCH(bool, tpmsImport);
        QFETCH(QString, pages);
        QFETCH(int, snap);
        QFETCH(bool, forced);
        QFETCH(int, useSp);
        QFETCH(bool, tpms);

        // The plant archive holds the full page set; the plant-and-system
        // one only the error and info pages, so the test sees which was read.
        if (archive == QLatin1String("plant") || archive == QLatin1String("both"))
            QVERIFY(writeScrambled(archiveFolder() + QStringLiteral("0_7.zip"), kFullTipo));
        // The file name carries the system number after the plant code, 0_7_101 for plant 7 and
        // system "101", matching the two fields set below.
        if (archive == QLatin1String("both"))
            QVERIFY(writeScrambled(archiveFolder() + QStringLiteral("0_7_101.zip"),
                                   "[configuration]\ndtc_page=true\ninfo_page=true\n"));
        // All of these have to be set before the form is built, because the constructor already
        // starts the reading that depends on them.
        blDiagnosiNormal = normal;
        iSimpleFunctionSel = simpleFunction;
        CommonArea->blTpmsFlag = tpmsImport ? 1 : 0;
        CommonArea->carDatabase.iPlantCode = 7;
        CommonArea->carDatabase.strNumeroSistema = QStringLiteral("101");

        TDiagnosiForm form(nullptr, QByteArray("plugins/diagnosi"));
        QTRY_VERIFY_WITH_TIMEOUT(!form.tipoReading(), 60000);
        QCOMPARE(pageBits(form), pages);
        QCOMPARE(form.lists.snapGroup, snap);
        QCOMPARE(form.forceSimplePage, forced);
        QCOMPARE(form.lists.useSpLists, useSp);
        QCOMPARE(form.tpms.coding(), tpms);
        // An empty archive name means that no file was written, and then the form must hold no
        // configuration object at all.
        QCOMPARE(form.iniTipo != nullptr, !archive.isEmpty());
        QCOMPARE(form.simpleFunctionMode, normal ? 0 : 1);
    }

    // The configuration is read off the GUI thread: the form is made before
    // it is, and a run asked meanwhile and left by Escape is not started by
    // the late answer. (A run that waits for it: the live-values test.)
    void configurationLeftMeanwhile()
    {
        QVERIFY(writeScrambled(archiveFolder() + QStringLiteral("0_7.zip"), kFullTipo));
        CommonArea->carDatabase.iPlantCode = 7;
        CommonArea->carDatabase.strNumeroSistema = QStringLiteral("101");
        auto form = std::make_unique<TDiagnosiForm>(nullptr, QByteArray("plugins/diagnosi"));
        // Holds because no event loop has run since the constructor; the answer cannot have been
        // taken in yet. Any wait or processEvents() put before these checks would spoil them.
        QVERIFY(form->tipoReading());
        QVERIFY(!form->iniTipo);
        // Asked for during the reading, the run is not started at once, so runMode is still -1 on
        // the next line.
        form->runPlugin(1);
        QCOMPARE(form->runMode, -1);
        form->show();
        // The key goes to the widget with the focus, as a real one would; when nothing has the
        // focus, it goes to the form.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        keypad::keyPress(focus, Qt::Key_Escape);
        keypad::keyRelease(focus, Qt::Key_Escape);
        QVERIFY(form->blClosing);
        // Closing does not break off the reading. The form stays alive, takes the late answer in
        // and shows its pages; only the run that was asked for has to stay away.
        QTRY_VERIFY_WITH_TIMEOUT(!form->tipoReading(), 60000);
        QCOMPARE(pageBits(*form), QStringLiteral("011110110"));
        QVERIFY(form->iniTipo);
        QVERIFY(QFile::exists(getTemporanyPath() + QStringLiteral("/tipo.ini")));
        // Gives a start that the late answer might have queued the chance to run, so that the
        // check of runMode after it means something.
        QCoreApplication::processEvents();
        QCOMPARE(form->runMode, -1);
        QVERIFY(!form->raisedEvents().contains(QStringLiteral("onEcuComunicationDown")));
    }

    // A system number that is not all digits never reaches a path, and an
    // archive that does not unpack leaves no configuration, not the copy an
    // earlier form unpacked.
    void badArchiveInput()
    {
        QVERIFY(writeScrambled(archiveFolder() + QStringLiteral("0_7.zip"), kFullTipo));
        CommonArea->carDatabase.iPlantCode = 7;
        // Used as it stands, this text would climb out of the file name into other folders. The
        // form falls back to the plant archive, recognisable by snap group 3.
        CommonArea->carDatabase.strNumeroSistema = QStringLiteral("101/../1");
        {
            TDiagnosiForm form(nullptr, QByteArray("plugins/diagnosi"));
            QTRY_VERIFY_WITH_TIMEOUT(!form.tipoReading(), 60000);
            QCOMPARE(form.lists.snapGroup, 3); // the plant archive
        }
        // Plain text under the archive's name makes the unpacking fail. The first form is already
        // destroyed, yet its unpacked tipo.ini is still on disk, as the next line makes sure;
        // without it the last check of this test would prove nothing.
        QVERIFY(writeText(archiveFolder() + QStringLiteral("0_7.zip"), "not a scrambled archive"));
        QVERIFY(QFile::exists(getTemporanyPath() + QStringLiteral("/tipo.ini")));
        TDiagnosiForm form(nullptr, QByteArray("plugins/diagnosi"));
        QTRY_VERIFY_WITH_TIMEOUT(!form.tipoReading(), 60000);
        QVERIFY(!form.iniTipo);
        QCOMPARE(pageBits(form), QStringLiteral("001001100"));
        QCOMPARE(form.lists.snapGroup, -1);
        QVERIFY(!QFile::exists(getTemporanyPath() + QStringLiteral("/tipo.ini")));
    }

    void characteristics()
    {
        // The names are written in differing letter case on purpose and are still recognised.
        // "TRUE" counts as true while "yes" does not, and the "x" that is no number leaves
        // firstPageFunction at 0.
        QVERIFY(writeScrambled(strConfigurationDirectory + QStringLiteral("/diagnosi_configuration.xml"),
                               "<doc>\n<characteristic type=\"PAGE_DIAGNOSI\" value=\"3\"/>\n"
                               "<characteristic type=\"page_function\" value=\"x\"/>\n"
                               "<characteristic type=\"HideModel\" value=\"TRUE\"/>\n"
                               "<characteristic type=\"hidefuel\" value=\"yes\"/>\n</doc>\n"));
        TDiagnosiForm form(nullptr, QByteArray("plugins/diagnosi"));
        QTRY_VERIFY_WITH_TIMEOUT(!form.tipoReading(), 60000);
        QCOMPARE(form.pages.firstPageDiagnosi, 3);
        QCOMPARE(form.pages.firstPageFunction, 0);
        QVERIFY(form.hideModel);
        QVERIFY(!form.hideFuel);

        // A damaged description: widgets and defaults all the same.
        QVERIFY(writeText(strConfigurationDirectory + QStringLiteral("/diagnosi_configuration.xml"), "garbage"));
        // No wait for tipoReading() is needed here, since the description is applied while the
        // form is being built. The first page is back at its default of 1, so the 3 read by the
        // earlier form is not carried over.
        TDiagnosiForm damaged(nullptr, QByteArray("plugins/diagnosi"));
        QCOMPARE(damaged.pages.firstPageDiagnosi, 1);
        QVERIFY(damaged.pages.frmSimplePageFrame && damaged.pages.prlistIN_AreaInfo
                && damaged.pages.lblLongDescAttSimple);
    }

    void labelPlacement()
    {
        TImageLabels picture(nullptr, "frmSimplePageFrame");
        picture.resize(400, 300);
        // Qt holds back the resize events of a hidden widget until it is shown. Shown now, the
        // picture gets the later resize at once, and the labels can be checked right after it.
        picture.show();
        QCOMPARE(picture.addLabelItem(QStringLiteral("12_pr"), 3, 4), 0);
        TImageLabels::TLabelItem* label = picture.labelItem(QStringLiteral("12_pr"));
        QVERIFY(label);
        // The picture is divided into 20 columns and 10 rows: at 400 x 300 a cell is 20 x 30, so
        // column 3, row 4 starts at (60, 120) and the label is one row high.
        QCOMPARE(label->pos(), QPoint(60, 120));
        QCOMPARE(label->height(), 30);
        QCOMPARE(label->width(), 50);

        picture.resize(800, 600);
        // At 800 x 600 a cell is 40 x 60, which moves the label to (120, 240) and makes it 60
        // high. The width does not follow the picture; it depends on the text.
        QCOMPARE(label->pos(), QPoint(120, 240));
        QCOMPARE(label->height(), 60);
        QCOMPARE(label->width(), 50);

        // An occupied cell under another name: no new label, and what is
        // stored under the new name is lost.
        QCOMPARE(picture.addLabelItem(QStringLiteral("13_st"), 3, 4), 0);
        QCOMPARE(picture.labelItems().size(), 1);
        QVERIFY(!picture.updateLabelParameter(QStringLiteral("13_st"), QStringLiteral("shortdescription"), "X"));
        QVERIFY(picture.updateLabelParameter(QStringLiteral("12_pr"), QStringLiteral("shortdescription"), "A"));
        // Storing under a key that exists replaces its value: one entry remains, and it reads "B".
        QVERIFY(picture.updateLabelParameter(QStringLiteral("12_pr"), QStringLiteral("shortdescription"), "B"));
        QCOMPARE(label->params.size(), 1);
        QCOMPARE(picture.labelParameter(QStringLiteral("12_pr"), QStringLiteral("shortdescription")), "B");
        QCOMPARE(picture.labelParameter(QStringLiteral("nolabel"), QStringLiteral("shortdescription")), QString());

        QVERIFY(picture.setLabelText(QStringLiteral("12_pr"), QStringLiteral("  RPM   12.5 x1000 ")));
        // Blanks at the ends are cut, but the three inside stay, as they separate the name from
        // the value.
        QCOMPARE(label->text(), QStringLiteral("RPM   12.5 x1000"));
        QCOMPARE(label->width(), QFontMetrics(label->font()).horizontalAdvance(label->text()) + 10);

        picture.removeLabelItems();
        QVERIFY(picture.labelItems().isEmpty());
        // The label widgets must be gone at once and not at the next turn of the event loop. The
        // pointer "label" is not to be used from here on.
        QVERIFY(picture.findChildren<TImageLabels::TLabelItem*>().isEmpty());
    }

    // The module state in its column, as the demo's description makes it
    // (64 x 44 pixels, Arial 6 bold): every line fits, an error's code stays
    // whole, and what the height does not hold ends in an ellipsis. The
    // screen's own font may be drawn larger than the offscreen one (another
    // resolution, Liberation Sans in Arial's place): in larger sizes too the
    // message gives way, never the code.
    void stateLabelFitsItsColumn_data()
    {
        // "pixels" of 0 keeps the font's point size, any other value is a pixel size. "end" is
        // what the fitted text has to finish with, normally the error code in brackets.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<QString>("end");
        const QString error = QStringLiteral("Errore del modulo autodiagnosi (-14)");
        QTest::newRow("italian") << error << 0 << "(-14)";
        QTest::newRow("english") << "Diagnosis module error (-14)" << 0 << "(-14)";
        QTest::newRow("loaded") << "Sistema 150 caricato" << 0 << "caricato";
        QTest::newRow("too long") << "Errore del modulo autodiagnosi durante il caricamento del sistema numero 150 (-14)"
                                  << 0 << "(-14)";
        // With no blank to break at and no code to keep, the word itself is cut and ends in the
        // ellipsis character U+2026.
        QTest::newRow("one long word") << "Autodiagnosiautodiagnosiautodiagnosi" << 0 << QString(QChar(0x2026));
        for (int pixels : {8, 9, 10, 11, 12})
            QTest::addRow("italian, %d px", pixels) << error << pixels << "(-14)";
        QTest::newRow("english, 12 px") << "Diagnosis module error (-14)" << 12 << "(-14)";
        QTest::newRow("long code, 12 px") << "Errore del modulo autodiagnosi (-1234)" << 12 << "(-1234)";
    }

    void stateLabelFitsItsColumn()
    {
        QFETCH(QString, text);
        QFETCH(int, pixels);
        QFETCH(QString, end);
        TDiagnosiForm form(nullptr, QByteArray("plugins/diagnosi"));
        QTRY_VERIFY_WITH_TIMEOUT(!form.tipoReading(), 60000);
        auto* label = new TLabel(&form, "lblStato");
        QFont font(QStringLiteral("Liberation Sans"), 6, QFont::Bold);
        // A pixel size replaces the 6 points given to the constructor.
        if (pixels > 0)
            font.setPixelSize(pixels);
        label->setFont(font);
        label->resize(64, 44);
        // The form finds the label by its name, so this name and the one given to the label above
        // must agree.
        QVERIFY(form.setLabelText(QStringLiteral("lblStato"), text));
        const QFontMetrics fm(label->font());
        // The fitting writes its line breaks into the text itself, so each piece between them can
        // be measured on its own.
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        for (const QString& line : lines)
            QVERIFY2(fm.horizontalAdvance(line) <= label->contentsRect().width(), qPrintable(label->text()));
        // At a line spacing of 14, for example, three lines need 42 pixels and fit into 44, while
        // a fourth would need 56.
        QVERIFY2(lines.size() * fm.lineSpacing() <= label->contentsRect().height(), qPrintable(label->text()));
        QVERIFY2(label->text().endsWith(end), qPrintable(label->text()));
    }

    void labelTexts_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<bool>("polled");
        QTest::addColumn<QString>("expected");
        // The large values are exact as float: between 2^31 and 2^32 floats lie 256 apart, and
        // these literals are multiples of 256. Written with other last digits they would be
        // rounded to a neighbour.
        QTest::newRow("not available") << 4294967296.0f << 0 << true << "--------";
        // Not being polled outweighs the value: 12.5 is valid, but dashes are shown because it
        // would not be kept up to date.
        QTest::newRow("not polled") << 12.5f << 1 << false << "--------";
        QTest::newRow("marker FD") << 4261281280.0f << 0 << true << ">><<";
        QTest::newRow("marker FE") << 4278124288.0f << 0 << true << "0";
        QTest::newRow("not read yet") << -1000000.0f << 0 << true << "--------";
        QTest::newRow("value") << 12.5f << 1 << true << "12.5";
        QTest::newRow("negative, two decimals") << -3.25f << 2 << true << "-3.25";
    }

    void labelTexts()
    {
        QFETCH(float, value);
        QFETCH(int, decimals);
        QFETCH(bool, polled);
        QFETCH(QString, expected);
        TparametriA parameter;
        parameter.value = value;
        parameter.decimals = uchar(decimals);
        parameter.enabled = polled ? 1 : 0;
        parameter.code = 12;
        QCOMPARE(DiagnosisLists::parameterValueText(parameter), expected);
    }

    void labelComposition()
    {
        // The flag picks the name: true takes the long description, false the short one. An empty
        // short name is not replaced by the long one, so "Pressione" does not appear. Name and
        // value are joined by three blanks, value and unit by one, and blanks around the name are
        // cut.
        QCOMPARE(DiagnosisLists::composeParameterLabel(">><<", "bar", false, "Pressione", QString()),
                 QStringLiteral(">><< bar"));
        QCOMPARE(DiagnosisLists::composeParameterLabel("12.5", "x1000", false, "Giri", "RPM"),
                 QStringLiteral("RPM   12.5 x1000"));
        QCOMPARE(DiagnosisLists::composeParameterLabel("12.5", "x1000", true, " Giri motore ", "RPM"),
                 QStringLiteral("Giri motore   12.5 x1000"));
        // For a state the separator shows which name was used: " : " after the short one, " - "
        // after the long one. Without a short name the state stands alone.
        QCOMPARE(DiagnosisLists::composeStateLabel("ON", false, "Pompa", "PUMP"), QStringLiteral("PUMP : ON"));
        QCOMPARE(DiagnosisLists::composeStateLabel("ON", true, "Pompa ", "PUMP"), QStringLiteral("Pompa - ON"));
        QCOMPARE(DiagnosisLists::composeStateLabel("ON", false, "Pompa", QString()), QStringLiteral("ON"));
    }

    // Cells from tipo.ini: a label per configured element, polled exactly
    // when it has one; a cell with x and no y places nothing.
    void simplePageSetup()
    {
        // Element 12 has a full cell, 13 lacks its y, 14 names the same cell as 12, and 20 is a
        // state in a cell of its own.
        QVERIFY(writeScrambled(archiveFolder() + QStringLiteral("0_7.zip"),
                               "[configuration]\nsimplep_page=true\n"
                               "[parametri]\n12_x=3\n12_y=4\n12_shortdescription=RPM\n"
                               "13_x=5\n"
                               "14_x=3\n14_y=4\n"
                               "[stati]\n20_x=1\n20_y=1\n20_showdescription=true\n"));
        blDiagnosiNormal = false;
        CommonArea->carDatabase.iPlantCode = 7;
        TDiagnosiForm form(nullptr, QByteArray("plugins/diagnosi"));
        QTRY_VERIFY_WITH_TIMEOUT(!form.tipoReading(), 60000);
        form.pages.frmSimplePageFrame->resize(400, 300);
        form.lists.numParametriSp = 3;
        form.lists.parametriSp[0].code = 12;
        form.lists.parametriSp[1].code = 13;
        // Starts as polled, so that the 0 expected below proves that setupSpArea() switches off an
        // element without a cell.
        form.lists.parametriSp[1].enabled = 1;
        form.lists.parametriSp[2].code = 14;
        form.lists.numStatiSp = 1;
        form.lists.statiSp[0].code = 20;
        form.lists.numInfoSp = 0;
        QVERIFY(form.setupSpArea());
        // The rows hold positions in parametriSp, not codes: 13 is skipped, so row 1 points to
        // index 2. Element 14 gets its row and is polled although it has no label.
        QCOMPARE(form.lists.numRowsParametriSp, 2);
        QCOMPARE(form.lists.rowsParametriSp[0].index, 0);
        QCOMPARE(form.lists.rowsParametriSp[1].index, 2);
        QCOMPARE(form.lists.parametriSp[1].enabled, uchar(0));
        QCOMPARE(form.lists.parametriSp[2].enabled, uchar(1));
        QCOMPARE(form.lists.numRowsStatiSp, 1);
        QCOMPARE(form.pages.frmSimplePageFrame->labelItems().size(), 2); // 14 shares the cell of 12
        // Labels are named by code and kind: "_pr" for a parameter, "_st" for a state and, in the
        // info test, "_in" for an info.
        QCOMPARE(form.pages.frmSimplePageFrame->labelParameter("12_pr", "shortdescription"), QStringLiteral("RPM"));
        QCOMPARE(form.pages.frmSimplePageFrame->labelParameter("20_st", "showdescription"), QStringLiteral("true"));

        form.lists.parametriSp[0].value = 12.5f;
        form.lists.parametriSp[0].decimals = 1;
        form.updateSpLabels();
        QCOMPARE(form.pages.frmSimplePageFrame->labelItem("12_pr")->text(), QStringLiteral("RPM   12.5"));
    }

    // An info label before the unit's answer, while the unit reads it ("#")
    // and with its text: never a name with nothing after it.
    // An info label says when its info is not read yet; a read one shows in
    // small letters, but the sensor codes of a TPMS coding in capitals, as
    // the import, its write dialogs and the report show them.
    void infoLabelSaysWhenItIsNotReadYet_data()
    {
        QTest::addColumn<bool>("tpmsCoding");
        QTest::addColumn<QString>("read");
        QTest::newRow("diagnosis") << false << QStringLiteral("nt31a00417");
        QTest::newRow("TPMS coding") << true << QStringLiteral("NT31A00417");
    }

    void infoLabelSaysWhenItIsNotReadYet()
    {
        QFETCH(bool, tpmsCoding);
        QFETCH(QString, read);
        // For TPMS coding the cells are not read from [info] but from the section that
        // valori_codici names, here [info_tpms].
        const QByteArray section = tpmsCoding ? "[tpms]\ntipo_codifica=4\nvalori_codici=info_tpms\n[info_tpms]\n" : "[info]\n";
        QVERIFY(writeScrambled(archiveFolder() + QStringLiteral("0_7.zip"),
                               "[configuration]\nsimplep_page=true\n" + section
                                   + "1_x=1\n1_y=9\n1_shortdescription=Codice ricambio\n"));
        blDiagnosiNormal = false;
        CommonArea->blTpmsFlag = tpmsCoding ? 1 : 0;
        CommonArea->carDatabase.iPlantCode = 7;
        TDiagnosiForm form(nullptr, QByteArray("plugins/diagnosi"));
        QTRY_VERIFY_WITH_TIMEOUT(!form.tipoReading(), 60000);
        QCOMPARE(form.tpms.coding(), tpmsCoding);
        form.pages.frmSimplePageFrame->resize(400, 300);
        form.lists.numParametriSp = 0;
        form.lists.numStatiSp = 0;
        form.lists.numInfoSp = 1;
        form.lists.numInfo = 1;
        // infoSp lists what the simple page shows, while the text comes from the entry in info.
        // Both carry the code 1 so that they belong together.
        form.lists.infoSp[0].code = 1;
        form.lists.info[0].code = 1;
        QVERIFY(form.setupSpArea());
        const auto shown = [&](const char* text) {
            // The whole field is cleared first, because memcpy() brings no terminating zero and a
            // shorter text would otherwise keep the end of the one before. The text must be
            // shorter than the field.
            std::memset(form.lists.info[0].text, 0, sizeof form.lists.info[0].text);
            std::memcpy(form.lists.info[0].text, text, std::strlen(text));
            form.updateSpLabels();
            return form.pages.frmSimplePageFrame->labelItem("1_in")->text();
        };
        QCOMPARE(shown(""), QStringLiteral("Codice ricambio : --------"));
        QCOMPARE(shown("#"), QStringLiteral("Codice ricambio : In lettura"));
        // The unit may answer in either letter case; this and the next line expect the same result
        // for both, so the case shown depends on the TPMS coding alone.
        QCOMPARE(shown("NT31A00417"), QStringLiteral("Codice ricambio : ") + read);
        QCOMPARE(shown("nt31a00417"), QStringLiteral("Codice ricambio : ") + read);
    }

    void noCellsMeansNoSimplePage()
    {
        // The page is enabled but the archive gives no cell. setupSpArea() then returns false and
        // makes no rows, which tells the caller that there is nothing to show.
        QVERIFY(writeScrambled(archiveFolder() + QStringLiteral("0_7.zip"), "[configuration]\nsimplep_page=true\n"));
        blDiagnosiNormal = false;
        CommonArea->carDatabase.iPlantCode = 7;
        TDiagnosiForm form(nullptr, QByteArray("plugins/diagnosi"));
        QTRY_VERIFY_WITH_TIMEOUT(!form.tipoReading(), 60000);
        form.lists.numParametriSp = 1;
        form.lists.parametriSp[0].code = 12;
        QVERIFY(!form.setupSpArea());
        QCOMPARE(form.lists.numRowsParametriSp, 0);
    }
};

// Supplies main() with the application object that the widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(TestDiagnosisForm)
#include "tst_diagnosisform.moc"
