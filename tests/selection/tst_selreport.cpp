// The selection form's report of a finished service function and its
// lubrication-service certificate: the prompts answered as a user would, the
// file and index entry of each function's kind, the report view, the write
// failure with its boxes and close requests, and the written pages opened
// in a headless browser when one is installed. Screens are saved under
// build/screens/ as report-*.png.

#include "core/globals.h"
#include "core/runstate.h"
#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "services/functionreport.h"
#include "services/pokayoke_types.h"
#include "selection/tfunctionthread.h"
#include "selection/tselfendra.h"
#include "shell/commonarea.h"
#include "tests/support/boxkeys.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/keypad.h"
#include "tests/support/foldersyncfailure.h"
#include "tests/support/headlessbrowser.h"
#include "tests/support/testscreen.h"
#include "tests/support/selectionfixture.h"
#include "tests/support/testsupport.h"
#include "widgets/tfontcollector.h"
#include "widgets/tinputdata.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"
#include "widgets/ttextedit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// Fixed clock for the whole run. The literal names ending in "2024-05-01 10-20-30" and the index
// time "10:20:30" come from this value, so changing it means changing those literals too.
const QDateTime kWhen(QDate(2024, 5, 1), QTime(10, 20, 30));
const char kCloseRequest[] = "onSelFendraForm_requestToClose,false";

// Answers the modal dialogs of one test in order, as a user would, and
// notes what each asked. A prompt gets the next text (typed, then OK or
// Cancel), the oil list the next row (-1 cancels), a message box OK.
class ModalAnswers : public QObject
{
public:
    // ok defaults to true, so an entry written as {{text}} is confirmed, and a default Prompt
    // means empty text with OK.
    struct Prompt { QString text; bool ok = true; };

    QList<Prompt> prompts;
    QList<int> rows;
    QStringList asked;   // objectName: message, of each dialog in turn

    // The dialogs run nested event loops inside the call under test, so the test body is blocked
    // while one is open. The timer still fires in that loop and answers from there, which is why
    // an instance must exist before the call that opens the dialogs.
    ModalAnswers()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this]() { answer(); });
        m_timer.start();
    }

private:
    void answer()
    {
        // Only the active modal widget is looked at, so stacked dialogs are answered from the top
        // down, one per tick.
        QWidget* w = QApplication::activeModalWidget();
        // An answered dialog hides at once: a visible one is a new question,
        // also when one dialog is asked twice.
        if (!w || !w->isVisible())
            return;
        if (auto* input = qobject_cast<TInputData*>(w)) {
            asked << input->objectName() + QStringLiteral(": ") + input->messageLabel()->text();
            // With the list used up, the prompt gets empty text and OK instead of waiting, so a
            // test lists only the answers that matter.
            const Prompt p = prompts.isEmpty() ? Prompt() : prompts.takeFirst();
            // The text is set before the choice between OK and Cancel, so a cancelled prompt has
            // its text in the field as well.
            input->field()->setText(p.text);
            if (p.ok)
                input->btnOk_clicked(QString());
            else
                input->btnCancel_clicked(QString());
        } else if (auto* select = qobject_cast<TSelectBox*>(w)) {
            asked << QStringLiteral("select: ") + select->getCaptionLabel()->text();
            const int row = rows.isEmpty() ? -1 : rows.takeFirst();
            // A row past the end of the list becomes a cancel. With the two oils of
            // oli_motore.txt, row 1 passes and picks the second, while row 2 turns into -1; a
            // queued -1 passes through as it is.
            select->done(row < select->count() ? row : -1);
        } else if (auto* box = qobject_cast<TMessageBox*>(w)) {
            // simplified() folds line breaks and runs of spaces into single spaces, so the
            // expected texts can be written on one line however the box wraps them.
            asked << QStringLiteral("box: ") + box->getTextLabel()->text().simplified();
            box->done(1);
        } else {
            // A dialog of another type is closed so that it cannot hang the test. It leaves no
            // entry in asked.
            w->close();
        }
    }

    QTimer m_timer;
};

QString readText(const QString& path)
{
    return QString::fromUtf8(testsupport::readFile(path));
}

// A page rendered by the browser is more than one colour.
bool hasContent(const QImage& image)
{
    // A picture that is missing or cannot be decoded loads as a null image, which has no pixel (0,
    // 0) to compare with.
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    // Every third pixel in both directions is enough to find text or borders on a page, at a ninth
    // of the reads.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and they share the working folder, the
// globals and the files left in it. The order matters: certificateWithoutOilList expects the page
// that certificate filed, and the browser test opens the copies made by two earlier slots. A new
// test should clear the folder and index it checks.
class TestSelReport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Paths are built by plain concatenation onto this, so it has to end with a separator.
    QString m_root;
    // The folder to go back to in cleanupTestCase.
    QString m_saved;
    // Owns the collector that the global fc points to, so fc has to be cleared before this is
    // reset.
    std::unique_ptr<TFontCollector> m_fonts;
    // Absolute paths of the copies kept for the browser test. They stay empty when the slot that
    // makes the copy did not get that far.
    QString m_reportWritten;
    QString m_certificateWritten;

    // The caller owns the form through the unique_ptr. formDestroyedWhileABoxWaits relies on this
    // to delete it in the middle of a call.
    std::unique_ptr<TSelFendraForm> makeForm()
    {
        auto form = std::make_unique<TSelFendraForm>(nullptr, QByteArray("plugins/selplant"));
        form->setGeometry(0, 0, 294, 232);
        form->show();
        return form;
    }

    // The slash in the make is deliberate: file names must carry "A-B" while the index keeps
    // "A/B". Fuel 1 matches the "1;Benzina;" line of carb.txt. With selected at 0 the fields are
    // still filled, but the certificate must leave the version out.
    void selectCar(int selected = 1)
    {
        TCarDatabase& car = CommonArea->carDatabase;
        car.strMarca = QStringLiteral("A/B");
        car.strModello = QStringLiteral("M");
        car.strVersione = QStringLiteral("V 1.6");
        car.iCarburante = 1;
        car.iCarSelected = selected;
    }

private slots:
    void initTestCase()
    {
        // Comes first, because the files written below go under m_root and the tests then use
        // paths relative to the working folder.
        QVERIFY(selectionfixture::enterFolders(m_dir, m_root, m_saved));
        strReserveLanguage = subDirLanguage;
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("img320")));
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("plugins/text/ita")));
        QVERIFY(testsupport::writeFile(m_root + QStringLiteral("plugins/text/ita/carb.txt"), "1;Benzina;\n2;Diesel;\n"));
        const QString plain = m_root + QStringLiteral("plain.xml");
        QVERIFY(testsupport::writeFile(plain, "<doc>\n<events>\nevent onPostInstance{\n\trepositionobject(frmMainFrame,0,0,"
                                              "734,580);\n\tpostinstance();\n}\n</events>\n</doc>\n"));
        // cryptFile reads plain.xml and writes the configuration under its real name, so the plain
        // file has to be complete before this line.
        QVERIFY(cryptFile(plain, strConfigurationDirectory + QStringLiteral("/selfendra_configuration.xml")));
        // The bytes c3 b2 are the UTF-8 form of "ò". The tests look for "Officina Niccolò" in the
        // page and in the view, which fails if the encoding is lost on the way.
        QVERIFY(testsupport::writeFile(m_root + QStringLiteral("officina.ini"),
                                       "[dati_officina]\ndati_officina_ragione_sociale=Officina Niccol\xc3\xb2\n"
                                       "dati_officina_citta=Torino\ndati_officina_provincia=TO\n"));
        // The order of the lines is the row order: "Olio A 5W-30" is row 0 and "Olio B 0W-20" is
        // row 1 for the certificate tests.
        QVERIFY(testsupport::writeFile(m_root + QStringLiteral("oli_motore.txt"), "Olio A 5W-30\nOlio B 0W-20\n"));

        m_fonts = std::make_unique<TFontCollector>(nullptr, "fontcollector");
        fc = m_fonts.get();
        strOwner = QStringLiteral("Kelvaro");
        strDateFormat = QStringLiteral("dd/MM/yyyy");
        // The report tests search the view for this word.
        strMacroFunctionSel = QStringLiteral("Tagliando");
        TReportClock::setFixed(kWhen);
        QDir().mkpath(testsupport::buildPath(QStringLiteral("screens")));
    }

    void cleanupTestCase()
    {
        TReportClock::setFixed(QDateTime());
        // The global is cleared before its object is deleted, so nothing can reach a dead
        // collector in between.
        fc = nullptr;
        m_fonts.reset();
        releaseSharedRecord();
        // Leaves the temporary folder before m_dir removes it; some platforms refuse to delete the
        // current folder of a process.
        QDir::setCurrent(m_saved);
    }

    // Function 10 asks for plate and mileage and files under last50td. The test follows one report
    // through its prompts, page, index entry and view.
    void serviceReportWithMileage()
    {
        auto form = makeForm();
        selectCar();
        iFunctionSel = 10;
        // The plan of the run that ended, as the thread leaves it.
        TFunctionThread thread;
        auto* plant = new TScanPlantType(1, 0, false);
        plant->strDescription = QStringLiteral("Iniezione");
        auto* unit = new TScanEcuItem;
        unit->pPlant = plant;
        unit->forceEcuData(QStringLiteral("Centralina motore"));
        unit->iResult = erChecked;
        // The angle brackets test the escaping: put into the page unescaped they would be read as
        // a tag, and the view could not show "P0100 <debimetro>" as text.
        unit->lstErrorResults.append(new TScanResultItem(pokayokeError, QStringLiteral("P0100 <debimetro>"), -1, -1));
        plant->pEcuList->append(unit);
        thread.getScanPlantList()->append(plant);
        // The form borrows a thread that lives on this stack and is destroyed before the form, so
        // the pointer is taken back right after the save.
        form->pFunctionThread = &thread;
        QSignalSpy close(form.get(), &TBaseWidget::requestActionEventToMainFormTimed);
        ModalAnswers answers;
        // The plate is confirmed empty and the mileage is 1500. An empty plate must come out as a
        // line of fourteen underscores to fill in by hand, which is the repeated &#95; looked for
        // below.
        answers.prompts = {{QString()}, {QStringLiteral("1500")}};
        form->SaveReport();
        form->pFunctionThread = nullptr;

        QCOMPARE(answers.asked, QStringList({"inputData: Targa Veicolo",
                                             "inputData: Inserire il chilometraggio del veicolo"}));
        // The slash of "A/B" and the colons of the time become dashes, as neither can be used in
        // file names everywhere.
        const QString path = QStringLiteral("last50td/A-B M 2024-05-01 10-20-30.htm");
        QVERIFY(QFile::exists(path));
        const QString html = readText(path);
        QVERIFY(html.startsWith(QStringLiteral("<html><head></head><body>")));
        QVERIFY(html.contains(QStringLiteral("&#95;").repeated(14) + QStringLiteral("</font></td><td")));
        QVERIFY(html.contains(QStringLiteral(">:1500</font>")));
        // The page holds encoded text, so the expected words go through the same encode() before
        // the search.
        QVERIFY(html.contains(TFunctionReport::encode(QStringLiteral("Officina Niccolò"))));
        QVERIFY(html.contains(TFunctionReport::encode(QStringLiteral("Benzina"))));
        QCOMPARE(form->iPrintReportKind, 2);
        TIniFiles index(QStringLiteral("last50tagliandi.dat"), false);
        // The "?" is the value returned for a missing key, so an absent entry fails the comparison
        // with a visible mark.
        QCOMPARE(index.GetStringValue("Diagnosi1", "Marca", "?"), QStringLiteral("A/B"));
        QCOMPARE(index.GetStringValue("Diagnosi1", "File", "?"), path);
        QCOMPARE(index.GetStringValue("Diagnosi1", "Ora", "?"), QStringLiteral("10:20:30"));
        // The view holds the report without its logo cell; nobody asked to close.
        const QString shown = form->txtedRE_AreaReport->toPlainText();
        QVERIFY(shown.contains(QStringLiteral("Tagliando")));
        QVERIFY(shown.contains(QStringLiteral("Officina Niccolò")));
        // The unit was read but carries one error result, which is enough to make its line NOT OK.
        QVERIFY(shown.contains(QStringLiteral("Centralina motore :NOT OK")));
        QVERIFY(shown.contains(QStringLiteral("P0100 <debimetro>")));
        QCOMPARE(form->txtedRE_AreaReport->font().pointSize(), 8);
        QCOMPARE(close.count(), 0);
        form->txtedRE_AreaReport->show();
        QVERIFY(form->grab().save(testsupport::screenshotPath(QStringLiteral("report-view"))));
        // Kept aside: a later report of the same second may take its name.
        m_reportWritten = QDir::current().absoluteFilePath(QStringLiteral("browser-report.htm"));
        // QFile::copy does not overwrite: it fails if the target exists, so this name must be used
        // once per run.
        QVERIFY(QFile::copy(path, m_reportWritten));
    }

    void otherFunctionsAskOnlyThePlate_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("index");
        QTest::addColumn<int>("kind");
        // The function number decides folder, index file and report kind together: 12 goes to
        // last50ck with kind 3, 5 to last50ad with kind 1.
        QTest::newRow("check") << 12 << "last50ck/" << "last50check.dat" << 3;
        QTest::newRow("diagnosis") << 5 << "last50ad/" << "last50diagnosi.dat" << 1;
    }
    void otherFunctionsAskOnlyThePlate()
    {
        QFETCH(int, function);
        QFETCH(QString, folder);
        QFETCH(QString, index);
        QFETCH(int, kind);
        auto form = makeForm();
        selectCar();
        iFunctionSel = function;
        ModalAnswers answers;
        // Typed and then cancelled, with characters that need encoding in the page.
        answers.prompts = {{QStringLiteral("XY<1>"), false}};
        form->SaveReport();
        QCOMPARE(answers.asked, QStringList{"inputData: Targa Veicolo"});
        const QString path = folder + QStringLiteral("A-B M 2024-05-01 10-20-30.htm");
        const QString html = readText(path);
        // A cancelled prompt keeps what was typed; no mileage rows.
        QVERIFY(html.contains(TFunctionReport::encode(QStringLiteral("XY<1>"))));
        QVERIFY(!html.contains(TFunctionReport::encode(QStringLiteral("Km percorsi"))));
        QCOMPARE(form->iPrintReportKind, kind);
        QCOMPARE(TIniFiles(index, false).GetStringValue("Diagnosi1", "File", "?"), path);
    }

    // A report that cannot be written leaves the run's results on screen,
    // the only record of the run: one box says why, in the screen's
    // language, nobody asks to close, and F1 (or its key) files the kept
    // report again, showing it once it is written.
    void failedSaveKeepsTheResultsAndIsSavedAgain_data()
    {
        QTest::addColumn<QString>("translation");
        // "file" puts a plain file where the report folder should be; "full" caps the size of
        // written files. breakIt turns the word into the fault.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("hint");
        QTest::newRow("Italian, folder is a file")
            << QStringLiteral("italiano") << QStringLiteral("file")
            << QStringLiteral("Il report non è stato salvato. La cartella last50ad non è scrivibile.")
            << QStringLiteral("Report non salvato: premere F1 per riprovare");
        QTest::newRow("English, disk full") << QStringLiteral("english") << QStringLiteral("full")
                                            << QStringLiteral("The report was not saved. The disk is full.")
                                            << QStringLiteral("Report not saved: press F1 to try again");
    }

    void failedSaveKeepsTheResultsAndIsSavedAgain()
    {
        QFETCH(QString, translation);
        QFETCH(QString, fault);
        QFETCH(QString, box);
        QFETCH(QString, hint);
        QTemporaryDir translations;
        const QString qm = translations.filePath(translation + QStringLiteral(".qm"));
        // The .qm is built from the .ts source at run time, so the expected sentences are compared
        // with the current translations.
        if (!testsupport::compileTranslation(
                testsupport::sourcePath(QStringLiteral("demo/translations/") + translation + QStringLiteral(".ts")), qm))
            QSKIP("lrelease is not installed");
        TTranslator::getInstance()->installTranslator(qm);
        // A failed QVERIFY returns from the slot at once, so the translator is closed by a guard.
        // Declared before the form, it runs after the form is gone, and before the folder holding
        // the .qm is removed.
        auto untranslate = qScopeGuard([] { TTranslator::getInstance()->closeTranslator(); });

        auto form = makeForm();
        selectCar();
        iFunctionSel = 5;
        // Starts from an empty folder and no index, so the single file and the Diagnosi1 entry
        // checked at the end can only come from this row.
        QDir(QStringLiteral("last50ad")).removeRecursively();
        QFile::remove(QStringLiteral("last50diagnosi.dat"));
        QVERIFY(QDir().mkpath(QStringLiteral("last50ad")));
        // A finished run with its results on screen.
        TFunctionThread thread;
        auto* plant = new TScanPlantType(1, 0, false);
        plant->strDescription = QStringLiteral("Iniezione");
        auto* unit = new TScanEcuItem;
        unit->pPlant = plant;
        unit->forceEcuData(QStringLiteral("Centralina motore"));
        unit->iResult = erChecked;
        plant->pEcuList->append(unit);
        thread.getScanPlantList()->append(plant);
        thread.setStatus(TFunctionThread::stFinished);
        form->pFunctionThread = &thread;
        // Declared after both form and thread, so it runs before either is destroyed, also when a
        // check fails and the slot returns early.
        auto release = qScopeGuard([&form] { form->pFunctionThread = nullptr; });
        form->ShowScanResult();
        form->lwFunctionResults->show();
        form->lblFunctionResultDescription->show();
        // Counted before the failure, so resultsStay can tell whether the list was cleared or
        // refilled.
        const int rows = form->lwFunctionResults->topLevelItemCount();
        QVERIFY(rows > 0);

        // The "full" fault lasts as long as the returned object lives, so the caller has to keep
        // it. The "file" fault is on disk and returns null, and mend has to undo it.
        auto breakIt = [&fault]() -> std::unique_ptr<testsupport::FileSizeLimit> {
            if (fault == QLatin1String("full"))
                return std::make_unique<testsupport::FileSizeLimit>(1024);
            QDir(QStringLiteral("last50ad")).removeRecursively();
            testsupport::writeFile(QStringLiteral("last50ad"), "not a folder");
            return nullptr;
        };
        // Takes the holder by reference to end the caller's limit first; reset() on null does
        // nothing. Only a plain file is removed, so after the "full" fault the folder stays as the
        // failed saves left it, ready to be inspected.
        auto mend = [](std::unique_ptr<testsupport::FileSizeLimit>& limit) {
            limit.reset();
            if (QFileInfo(QStringLiteral("last50ad")).isFile())
                QFile::remove(QStringLiteral("last50ad"));
            QDir().mkpath(QStringLiteral("last50ad"));
        };
        // Leaves out the plate prompt, which is noted in the same list.
        auto boxes = [](const ModalAnswers& answers) { return answers.asked.filter(QStringLiteral("box: ")); };
        // A QVERIFY or QCOMPARE in a lambda returns from the lambda only: a failure is recorded,
        // but the slot goes on.
        auto resultsStay = [&]() {
            QVERIFY(!form->lwFunctionResults->isHidden());
            QCOMPARE(form->lwFunctionResults->topLevelItemCount(), rows);
            QVERIFY(form->txtedRE_AreaReport->isHidden());
            QCOMPARE(form->lblFunctionResultDescription->text(), hint);
        };
        QSignalSpy close(form.get(), &TBaseWidget::requestActionEventToMainFormTimed);
        ModalAnswers answers;
        {
            // The fault must outlast both the first save and the retry by key, hence the scope
            // around the two.
            auto limit = breakIt();
            form->SaveReport();
            // Its key while the cause lasts: the same box again.
            keypad::keyRelease(form.get(), Qt::Key_1);
            mend(limit);
        }
        QCOMPARE(boxes(answers), QStringList({"box: " + box, "box: " + box}));
        QCOMPARE(close.count(), 0);
        resultsStay();
        // Hidden files are listed too, so a half-written or temporary file left by the failed
        // saves would show up here.
        QCOMPARE(QDir(QStringLiteral("last50ad")).entryList(QDir::Files | QDir::Hidden), QStringList());

        // Room made: F1 files the report and shows it.
        keypad::keyRelease(form.get(), Qt::Key_F1);
        const QString path = QStringLiteral("last50ad/A-B M 2024-05-01 10-20-30.htm");
        QVERIFY(readText(path).startsWith(QStringLiteral("<html>")));
        QCOMPARE(TIniFiles(QStringLiteral("last50diagnosi.dat"), false).GetStringValue("Diagnosi1", "File", "?"), path);
        // Still the two boxes of the failed attempts: the successful retry adds none.
        QCOMPARE(boxes(answers).size(), 2);
        QCOMPARE(close.count(), 0);
        QVERIFY(!form->txtedRE_AreaReport->isHidden());
        QVERIFY(form->lwFunctionResults->isHidden());
        QVERIFY(form->txtedRE_AreaReport->toPlainText().contains(QStringLiteral("Centralina motore")));
        QVERIFY(!form->reportUnsaved());
        QFile::remove(path);
    }

    // A folder that cannot be synced after the rename leaves the report
    // and its entry written: the report is filed under its own name, listed
    // and shown, with no box.
    void unsyncedFolderStillFilesTheReport()
    {
        auto form = makeForm();
        selectCar();
        iFunctionSel = 12;
        QDir(QStringLiteral("last50ck")).removeRecursively();
        QFile::remove(QStringLiteral("last50check.dat"));
        QVERIFY(QDir().mkpath(QStringLiteral("last50ck")));
        QSignalSpy close(form.get(), &TBaseWidget::requestActionEventToMainFormTimed);
        ModalAnswers answers;
        {
            // Syncing fails for the life of this object, so the scope ends before the files are
            // checked.
            testsupport::FolderSyncFailure unsynced;
            form->SaveReport();
        }
        const QString path = QStringLiteral("last50ck/A-B M 2024-05-01 10-20-30.htm");
        QCOMPARE(answers.asked, QStringList{"inputData: Targa Veicolo"});
        // Exactly one file, hidden ones included: the report has its final name and no temporary
        // one stays beside it.
        QCOMPARE(QDir(QStringLiteral("last50ck")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"A-B M 2024-05-01 10-20-30.htm"});
        QCOMPARE(TIniFiles(QStringLiteral("last50check.dat"), false).GetStringValue("Diagnosi1", "File", "?"), path);
        QVERIFY(form->txtedRE_AreaReport->toPlainText().contains(QStringLiteral("Tagliando")));
        QVERIFY(!form->reportUnsaved());
        QCOMPARE(close.count(), 0);
        QFile::remove(path);
    }

    // An index that cannot be written leaves the report written and shown:
    // a box says it is not listed and why, and the form stays.
    void unwritableIndexKeepsTheReport()
    {
        auto form = makeForm();
        selectCar();
        iFunctionSel = 12;
        QDir().mkpath(QStringLiteral("last50ck"));
        QFile::remove(QStringLiteral("last50check.dat"));
        // A folder in the index's place: the index cannot be replaced.
        QVERIFY(QDir().mkpath(QStringLiteral("last50check.dat")));
        const QString path = QStringLiteral("last50ck/A-B M 2024-05-01 10-20-30.htm");
        // A page left from the same second would push this report to a numbered name, and the
        // check below would read the old page.
        QFile::remove(path);
        QSignalSpy close(form.get(), &TBaseWidget::requestActionEventToMainFormTimed);
        ModalAnswers answers;
        form->SaveReport();
        // Removed before the first check, since a failing check returns at once and would leave
        // the folder in the way of later index writes.
        QDir(QStringLiteral("last50check.dat")).removeRecursively();

        QCOMPARE(answers.asked,
                 QStringList({"inputData: Targa Veicolo",
                              "box: Il report è salvato, ma non compare in \"Ultimi 50 check\". "
                              "Il file last50check.dat non è scrivibile."}));
        QVERIFY(readText(path).startsWith(QStringLiteral("<html>")));
        QVERIFY(form->txtedRE_AreaReport->toPlainText().contains(QStringLiteral("Tagliando")));
        QCOMPARE(close.count(), 0);
        QFile::remove(path);
    }

    // Function 11 files its certificate in the same folder and index as the service report of
    // function 10, so both are cleared first to get the name without a number and the first index
    // entry.
    void certificate()
    {
        auto form = makeForm();
        selectCar();
        iFunctionSel = 11;
        QDir(QStringLiteral("last50td")).removeRecursively();
        QFile::remove(QStringLiteral("last50tagliandi.dat"));
        QDir().mkpath(QStringLiteral("last50td"));
        ModalAnswers answers;
        // These go to plate, mileage and oil quantity in turn; the oil list opens between the last
        // two but takes its answer from rows. The mileage is cancelled while empty and must appear
        // as "-", and "4,5" must keep its comma.
        answers.prompts = {{QStringLiteral("AB123CD")}, {QString(), false}, {QStringLiteral("4,5")}};
        answers.rows = {1};
        form->AttestatoConformita();

        QCOMPARE(answers.asked, QStringList({"inputTarga: Targa Veicolo",
                                             "inputkm: Inserire il chilimetraggio del veicolo", "select: Tipo di olio",
                                             "inputQtOlio: Quantità olio"}));
        const QString path = QStringLiteral("last50td/A-B M 2024-05-01 10-20-30.htm");
        const QString html = readText(path);
        QVERIFY(html.startsWith(QStringLiteral("<table border=\"1\" width=\"100%\"><tr><td>")));
        QVERIFY(html.contains(QStringLiteral("<td>") + TFunctionReport::encode(QStringLiteral("Targa")) + QStringLiteral("</td><td>")
                              + TFunctionReport::encode(QStringLiteral("AB123CD"))));
        QVERIFY(html.contains(QStringLiteral("<tr><td>Km</td><td>-</td></tr>")));
        QVERIFY(html.contains(QStringLiteral("<td width=\"40%\">") + TFunctionReport::encode(QStringLiteral("Olio B 0W-20"))
                              + QStringLiteral("</td><td width=\"15%\">") + TFunctionReport::encode(QStringLiteral("4,5"))));
        QCOMPARE(form->iPrintReportKind, 2);
        QCOMPARE(TIniFiles(QStringLiteral("last50tagliandi.dat"), false).GetStringValue("Diagnosi1", "File", "?"), path);
        QVERIFY(form->txtedRE_AreaReport->toPlainText().contains(QStringLiteral("ATTESTAZIONE")));
        m_certificateWritten = QDir::current().absoluteFilePath(QStringLiteral("browser-certificate.htm"));
        QVERIFY(QFile::copy(path, m_certificateWritten));
    }

    // Depends on the page that certificate left in last50td: with the clock fixed both want the
    // same name, so this one gets " (2)". Run alone, it would not find that file.
    void certificateWithoutOilList()
    {
        auto form = makeForm();
        selectCar(0);
        // Hides the list by renaming it. It is put back before the checks, because the next test
        // picks an oil from it.
        QVERIFY(QFile::rename(QStringLiteral("oli_motore.txt"), QStringLiteral("oli.bak")));
        ModalAnswers answers;
        // Against an empty list answer() would turn this row into -1, as 0 is not below a count of
        // 0. The prompts have no queued text, so the quantity is empty as well, and both cells
        // show "-".
        answers.rows = {0};
        form->AttestatoConformita();
        QVERIFY(QFile::rename(QStringLiteral("oli.bak"), QStringLiteral("oli_motore.txt")));
        const QString html = readText(QStringLiteral("last50td/A-B M 2024-05-01 10-20-30 (2).htm"));
        QVERIFY(html.contains(QStringLiteral("<td width=\"40%\">-</td><td width=\"15%\">-</td>")));
        QVERIFY(!html.contains(TFunctionReport::encode(QStringLiteral("V 1.6"))));
    }

    // The form destroyed while one of the report's boxes waits (Inizio, the
    // switch-off, the end of the program) takes the box along: nothing of the
    // form is touched after it, the box is not deleted twice, and nothing is
    // filed. Answered by keys, the same boxes file the report.
    void formDestroyedWhileABoxWaits_data()
    {
        QTest::addColumn<bool>("certificate");
        // Counted from 0 in the order the boxes open, so the certificate's oil list is 2 and its
        // quantity 3.
        QTest::addColumn<int>("at");   // the box the form goes at; -1: all answered
        QTest::newRow("report, plate") << false << 0;
        QTest::newRow("report, km") << false << 1;
        QTest::newRow("report answered") << false << -1;
        QTest::newRow("certificate, plate") << true << 0;
        QTest::newRow("certificate, km") << true << 1;
        QTest::newRow("certificate, oils") << true << 2;
        QTest::newRow("certificate, quantity") << true << 3;
        QTest::newRow("certificate answered") << true << -1;
    }
    void formDestroyedWhileABoxWaits()
    {
        QFETCH(bool, certificate);
        QFETCH(int, at);
        QDir(QStringLiteral("last50td")).removeRecursively();
        QFile::remove(QStringLiteral("last50tagliandi.dat"));
        QVERIFY(QDir().mkpath(QStringLiteral("last50td")));
        auto owned = makeForm();
        // A QPointer turns null when the form is deleted, so the test can ask afterwards whether
        // it survived. The raw address could not tell.
        const QPointer<TSelFendraForm> form = owned.get();
        selectCar();
        iFunctionSel = 10;
        boxkeys::BoxKeys boxes;
        // One entry per box, in the order they open. A certificate adds the oil list, where Down
        // and Return end on "Olio A 5W-30", and the quantity.
        boxes.answers = {{QStringLiteral("AB123")}, {QStringLiteral("1500")}};
        if (certificate)
            boxes.answers << boxkeys::Answer{QString(), {Qt::Key_Down, Qt::Key_Return}}
                          << boxkeys::Answer{QStringLiteral("4")};
        boxes.destroyAt = at;
        // Deletes the form from inside the box's event loop, while SaveReport or
        // AttestatoConformita is still on the stack. The call then has to return without using the
        // form.
        boxes.destroy = [&owned] { owned.reset(); };
        if (certificate)
            form->AttestatoConformita();
        else
            form->SaveReport();

        const QStringList written = QDir(QStringLiteral("last50td")).entryList({QStringLiteral("*.htm")});
        if (at >= 0) {
            QVERIFY(!form);
            QVERIFY(!boxes.waiting);
            // With at = 1 the plate and the mileage were asked, so two entries. A third would mean
            // that the call went on asking after the form was gone.
            QCOMPARE(boxes.asked.size(), at + 1);
            QVERIFY2(written.isEmpty(), qPrintable(written.join(QLatin1Char(','))));
            QVERIFY(!QFile::exists(QStringLiteral("last50tagliandi.dat")));
            return;
        }
        QVERIFY(form);
        QCOMPARE(boxes.asked.size(), certificate ? 4 : 2);
        // Also guards written.first() below, which needs a non-empty list.
        QCOMPARE(written.size(), 1);
        const QString html = readText(QStringLiteral("last50td/") + written.first());
        QVERIFY(html.contains(TFunctionReport::encode(QStringLiteral("AB123"))));
        const QString km = TFunctionReport::encode(QStringLiteral("1500"));
        // The two pages lay out the mileage differently: a table row in the certificate, a font
        // cell after a colon in the report.
        QVERIFY(html.contains(certificate ? QStringLiteral("<tr><td>Km</td><td>") + km : QStringLiteral(">:1500</font>")));
        if (certificate)
            QVERIFY(html.contains(TFunctionReport::encode(QStringLiteral("Olio A 5W-30"))));
        QCOMPARE(TIniFiles(QStringLiteral("last50tagliandi.dat"), false).GetStringValue("Diagnosi1", "File", "?"),
                 QStringLiteral("last50td/") + written.first());
    }

    void pagesOpenInAHeadlessBrowser()
    {
        if (const QString why = testsupport::browserSkipReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        // Without the copies of the two earlier slots there is nothing to open, so running this
        // slot alone fails here when a browser is installed.
        QVERIFY(!m_reportWritten.isEmpty());
        QVERIFY(!m_certificateWritten.isEmpty());
        const QList<QPair<QString, QString>> pages = {{m_reportWritten, QStringLiteral("report-browser")},
                                                      {m_certificateWritten, QStringLiteral("certificate-browser")}};
        for (const auto& [page, name] : pages) {
            const QString shot = testsupport::screenshotPath(name);
            // A picture from an earlier run would otherwise pass the content check even if the
            // browser wrote nothing this time.
            QFile::remove(shot);
            QString error;
            QVERIFY2(testsupport::chromiumScreenshot(page, shot, &error), qPrintable(error));
            QVERIFY2(hasContent(QImage(shot)), qPrintable(shot));
        }
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestSelReport)
#include "tst_selreport.moc"
