// The manual-procedure form: which archive a system and variant use, the
// page unpacked off the GUI thread and shown at the answer (and removed
// again; Escape meanwhile leaves and the late page shows nothing), frozen
// pages, missing and damaged archives, scrolling, the outcome written when
// the user leaves, and the port reopening against the module emulator.

#include "core/globals.h"
#include "core/offthread.h"
#include "core/runstate.h"
#include "core/util.h"
#include "infotecn/tmanprocform.h"
#include "link/kvomtiming.h"
#include "selection/tfunctionthread.h"
#include "services/tprogressivepage.h"
#include "shell/commonarea.h"
#include "tests/support/formprobe.h"
#include "tests/support/guigap.h"
#include "tests/support/modulerig.h"
#include "tests/support/testscreen.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/ttextedit.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <climits>

#include <memory>

namespace {

using testsupport::requested;

// The test helper requested() gives a request as its name and argument joined by a comma; the
// tests compare this whole string, so the "false" is part of what the form must send.
const QString kCloseRequest = QStringLiteral("onManualProcForm_requestToClose,false");
const QString kQuestion = QStringLiteral("L'operazione è andata a buon fine?");
// The second question, which the form asks only when the first one was answered no and
// blMultiSelInFunction is set.
const QString kGoOnOrBack = QStringLiteral("Return per proseguire Esc per tornare al menù precedente");
// Expected in two places: on the form's own loading label while a page is unpacked, and as the
// text of the message box shown for a silent module.
const QString kWaitText = QStringLiteral("Caricamento dati in corso...");

// A box that ran modally: its caption, its text on one line, and whether
// its first button was shown.
struct Box
{
    QString caption;
    QString text;
    // False both for a box without a first button and for one whose first button is hidden; the
    // port tests need it true, so that the user can close the box.
    bool button = false;
};

// The page archives of the language folder under the working folder's data.
QString languageFolder(const QString& language)
{
    // strSubDirFiles is emptied in initTestCase, so the path is relative and falls inside the
    // temporary working folder.
    return strSubDirFiles + QStringLiteral("plugins/man_proc/") + language;
}

// Packs the page as the form expects to find it, from a plain file that exists only during the
// call. An archive of the same name is replaced, which pageShowsAtTheAnswer uses to tell a second
// load from the first.
bool writeArchive(const QString& language, const QString& name, const QByteArray& html)
{
    const QString folder = languageFolder(language);
    const QString plain = folder + QStringLiteral("/plain.tmp");
    // The steps are chained, so a folder or file that can't be made stops the compression and the
    // caller sees false; the plain file is removed in either case.
    const bool ok = QDir().mkpath(folder) && testsupport::writeFile(plain, html)
                    && compressFile(plain, folder + QLatin1Char('/') + name + QStringLiteral(".zip"));
    QFile::remove(plain);
    return ok;
}

// Repeats the words as one paragraph each, so page("x", 300) is tall enough to scroll. The closing
// body tag is kept literal because pageFitsWhatTheFormShows inserts its wide line before it.
QByteArray page(const QByteArray& words, int paragraphs = 1)
{
    QByteArray out = "<html><body>";
    for (int i = 0; i < paragraphs; ++i)
        out += "<p>" + words + "</p>";
    return out + "</body></html>";
}

} // namespace

// Drives the real form on real files in a temporary working folder. init() restores the shared
// globals before each test, a modal answerer stands in for the user, and m_boxes and m_answers
// carry the boxes shown and the replies to give. Tests that need no module go through
// makeOpenedForm(); only portReopening builds the form over a link of its own.
class TestManualProcedure : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_saved;
    std::unique_ptr<TTestScreen> m_screen;   // makes the shared record
    // Goes first in cleanup(), since it works with the threads that CommonArea points to.
    std::unique_ptr<TManualProcForm> m_form;
    // Set only for the missing port; the other port cases use the thread that belongs to m_link.
    std::unique_ptr<kvomThread> m_kvom;
    std::unique_ptr<TFunctionThread> m_function;
    // This pointer and the next two are filled by portReopening and handed together to closeRig()
    // in cleanup(); they stay null in the tests without an emulator.
    linktest::ModuleData* m_data = nullptr;
    linktest::BoardStubs* m_stubs = nullptr;
    linktest::ModuleLink* m_link = nullptr;
    // In the order the boxes opened. Only message boxes are recorded, though the answerer replies
    // to other modal dialogs too.
    QList<Box> m_boxes;
    QList<int> m_answers;   // of the next boxes, in turn; then 1
    // An answer that leaves the box waiting and destroys the form under it.
    static constexpr int kDestroyForm = INT_MIN;

    // A form whose port counts as reopened: the constructor's reopening
    // fails without a module thread, and the page then loads as after a
    // reopened port; with wait, its answer is in.
    TManualProcForm* makeOpenedForm(bool wait = true)
    {
        // The new form is built before the assignment destroys an earlier one, but the earlier one
        // is gone by the time runPlugin() asks for the page, so its removal of the unpacked file
        // can't hit the new page.
        m_form = std::make_unique<TManualProcForm>(nullptr, QByteArray("plugins/man_proc"));
        m_form->setGeometry(0, 0, 320, 240);
        // Drops whatever the constructor's failed reopening reported, so a test sees only the
        // boxes that come after this point.
        m_boxes.clear();
        // 0 is the state that portReopening expects after a module has answered, and the one in
        // which runPlugin(0) and a language change load a page.
        m_form->linkState = 0;
        m_form->runPlugin(0);
        // The result is not looked at here: a page that never comes shows up in the caller's own
        // checks of the text or the boxes.
        if (wait)
            pageIn(m_form.get());
        return m_form.get();
    }

    // Whether the page asked last has come (a page or its error box).
    static bool pageIn(TManualProcForm* form)
    {
        // qWaitFor keeps the event loop turning, which lets the answer of the background work
        // arrive. It returns at once when nothing is loading, and false after a minute.
        return QTest::qWaitFor([form] { return !form->pageLoading(); }, 60000);
    }

    // Sets what the form reads for its archive and its title. Plant code 5 matches the single line
    // of impianti.txt written in initTestCase, and the title comes out as "Chiusura centralizzata
    // - Centralina PORTA ANTERIORE", the last two parts in capitals.
    static void selectSystem(const QString& number, const QString& variant)
    {
        TCarDatabase& car = CommonArea->carDatabase;
        car.strNumeroSistema = number;
        car.strVariante = variant;
        car.iPlantCode = 5;
        car.strEcuTitle1 = QStringLiteral("Centralina");
        car.strEcuTitle2 = QStringLiteral("porta");
        car.strEcuText147 = QStringLiteral("anteriore");
    }

    QStringList boxTexts() const
    {
        QStringList out;
        for (const Box& b : m_boxes)
            out << b.text;
        return out;
    }

private slots:
    // The order matters: the working folder and the path globals come first because the files
    // below are written through them, and the description and plant list must be there before a
    // form is built.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_saved = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        strSubDirFiles.clear();
        strImagesPath = QStringLiteral("img320");
        subDirLanguage = QStringLiteral("ita");
        strReserveLanguage = QStringLiteral("ita");
        // The description's frame of 800 by 600 is multiplied by this: 800 x 0.4 = 320 and 600 x
        // 0.4 = 240, the size makeOpenedForm gives the form.
        scalefactory = 0.4f;
        strConfigurationDirectory = m_dir.filePath(QStringLiteral("conf"));
        QVERIFY(QDir().mkpath(strConfigurationDirectory));
        const QString plain = m_dir.filePath(QStringLiteral("plain.xml"));
        QVERIFY(testsupport::writeFile(plain, "<doc>\n<events>\nevent onPostInstance{\n"
                                              "\trepositionobject(frmMainFrame,0,0,800,600);\n}\n</events>\n</doc>\n"));
        // The form's description is read in encrypted form, so the plain text written above is
        // only the source for this step.
        QVERIFY(cryptFile(plain, strConfigurationDirectory + QStringLiteral("/manproc_configuration.xml")));
        QVERIFY(QDir().mkpath(QStringLiteral("plugins/text/ita")));
        QVERIFY(testsupport::writeFile(QStringLiteral("plugins/text/ita/impianti.txt"),
                                       "5;Chiusura centralizzata;\n"));
        // Has to exist before the first init(), which reaches CommonArea through selectSystem().
        m_screen = std::make_unique<TTestScreen>();
        QVERIFY(CommonArea);
        // Called for each modal dialog in place of a user. It records message boxes first and then
        // picks the reply, so a box that is left waiting is still in m_boxes.
        QGenericFormModal::setModalAnswerer([this](QGenericFormModal* dialog) {
            if (auto* box = qobject_cast<TMessageBox*>(dialog)) {
                // The first button may be absent, hence the null test. isHidden() tells whether
                // the button itself was hidden, whatever the state of the dialog around it.
                TButtonImage* first = box->getButton(0);
                m_boxes << Box{box->getCaptionLabel()->text(), box->getTextLabel()->text().simplified(),
                               first && !first->isHidden()};
            }
            // The marker is compared before the normal reply is taken, and removed from the queue
            // so that a following box does not meet it again.
            if (!m_answers.isEmpty() && m_answers.first() == kDestroyForm) {
                // Left waiting; the form goes under it, as Inizio takes it.
                m_answers.takeFirst();
                // The zero timer fires only once the waiting box turns the event loop. Resetting
                // the form right here would destroy it while the call that opens the box is still
                // being set up.
                QTimer::singleShot(0, this, [this] { m_form.reset(); });
                return TModalAnswer{};
            }
            // Replies are used up in order: with {-1, 1} the first question gets no and the second
            // yes. With the queue empty the reply is 1.
            return TModalAnswer{true, m_answers.isEmpty() ? 1 : m_answers.takeFirst(), 0};
        });
        TKvomTiming::setScale(0.05);
    }

    // Undoes initTestCase for the process-wide state. The answerer holds a pointer to this object
    // and must go before it; the screen goes before the shared record it made.
    void cleanupTestCase()
    {
        QGenericFormModal::setModalAnswerer(TModalAnswerer());
        TKvomTiming::setScale(1.0);
        m_screen.reset();
        releaseSharedRecord();
        strConfigurationDirectory = QStringLiteral("default_configuration");
        // Leaves the temporary folder before m_dir's destructor removes it.
        QDir::setCurrent(m_saved);
    }

    // Gives each test, and each data row, the same start: system 26 without variant, no service
    // step, no recorded boxes and no prepared replies.
    void init()
    {
        m_boxes.clear();
        m_answers.clear();
        subDirLanguage = QStringLiteral("ita");
        selectSystem(QStringLiteral("26"), QString());
        iStepFunction = 0;
        blMultiSelInFunction = false;
        // 7 and "before" are values that no outcome writes (those are 0 or 1, "OK" or "NOT OK"),
        // so a test can tell an untouched result from a written one.
        iResultSistemFunction = 7;
        strResultFunction = QStringLiteral("before");
    }

    // Runs after failed tests too, so it must cope with members that were never set. The form goes
    // first, then the shared pointers are cleared, and only then are the threads they pointed to
    // freed.
    void cleanup()
    {
        m_form.reset();
        CommonArea->pKvomThread = nullptr;
        CommonArea->pFunctionThread = nullptr;
        m_function.reset();
        m_kvom.reset();
        linktest::closeRig(m_data, m_stubs, m_link);
        // Removes the archives and unpacked pages, so the next row can't find a variant archive
        // left by this one. The plant list lies in another folder and stays.
        QDir(QStringLiteral("plugins/man_proc")).removeRecursively();
    }

    // ---- The page -----------------------------------------------------------

    void archiveOfSystemAndVariant_data()
    {
        // The columns are the system number, the variant, and the expected path without its
        // extension; an empty path means that no page can be named.
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("page");
        QTest::newRow("no variant") << "26" << "" << "f/26";
        // The variant is added in lower case: "26" and "B" look for f/26b.zip.
        QTest::newRow("variant B with its archive") << "26" << "B" << "f/26b";
        // There is no f/26c.zip, so the page common to the system is used.
        QTest::newRow("variant C without one") << "26" << "C" << "f/26";
        QTest::newRow("dash") << "26" << "-" << "f/26";
        // The number is read as a number and written again, so the blank and the leading zero
        // disappear: " 026" becomes 26.
        QTest::newRow("number written again") << " 026" << "b" << "f/26b";
        QTest::newRow("digit variant") << "27" << "1" << "f/271";
        // Added as it stands, this variant would turn the name into a folder, so the common page
        // is expected.
        QTest::newRow("path character") << "27" << "/" << "f/27";
        // "27" plus "." plus ".zip" is f/27..zip, a file the test does create. The common page
        // therefore shows that the dot is refused as a variant, not just that its archive is
        // absent.
        QTest::newRow("dot") << "27" << "." << "f/27";
        QTest::newRow("not a number") << "x26" << "B" << "";
    }

    // The files hold a single letter and are no real archives: the path is chosen by which files
    // exist, without opening them.
    void archiveOfSystemAndVariant()
    {
        QFETCH(QString, number);
        QFETCH(QString, variant);
        QFETCH(QString, page);
        QVERIFY(QDir().mkpath(QStringLiteral("f")));
        for (const char* name : {"f/26.zip", "f/26b.zip", "f/271.zip", "f/27.zip", "f/27..zip"})
            QVERIFY(testsupport::writeFile(QString::fromLatin1(name), "x"));
        QCOMPARE(TManualProcForm::pagePath(QStringLiteral("f"), number, variant), page);
    }

    // Follows one form through its loads: variant before common page, reload on a language change,
    // the frozen state, and the removal of each unpacked file.
    void showsTheVariantPageAndRemovesItAgain()
    {
        // The common page is there as a decoy: if the variant were ignored, the text would be
        // PAGINA COMUNE instead of VARIANTE ITALIANA.
        QVERIFY(writeArchive(QStringLiteral("ita"), QStringLiteral("26"), page("PAGINA COMUNE")));
        QVERIFY(writeArchive(QStringLiteral("ita"), QStringLiteral("26b"), page("VARIANTE ITALIANA")));
        QVERIFY(writeArchive(QStringLiteral("eng"), QStringLiteral("26b"), page("ENGLISH VARIANT")));
        selectSystem(QStringLiteral("26"), QStringLiteral("B"));
        TManualProcForm* form = makeOpenedForm();
        form->show();
        QVERIFY(m_boxes.isEmpty());
        const QString ita = languageFolder(QStringLiteral("ita")) + QStringLiteral("/26b.htm");
        QCOMPARE(form->pageName, languageFolder(QStringLiteral("ita")) + QStringLiteral("/26b"));
        QCOMPARE(form->shownPage(), ita);
        QVERIFY(QFile::exists(ita));
        QVERIFY(form->textBrowser->toPlainText().contains(QStringLiteral("VARIANTE ITALIANA")));
        // The zoom constant is used as the point size of the browser's font.
        QCOMPARE(form->textBrowser->font().pointSize(), TManualProcForm::kPageZoom);
        QCOMPARE(form->lblDescrizioneImpianto->text(),
                 QStringLiteral("Chiusura centralizzata - Centralina PORTA ANTERIORE"));
        QCOMPARE(form->lbl_Help->text(), QStringLiteral("ESC per tornare al menù precedente"));
        // The description's "onPostInstance" gave the frame the whole screen.
        QCOMPARE(form->frmMainFrame->width(), 320);
        QVERIFY(form->grab().save(testsupport::screenshotPath(QStringLiteral("manproc-page"))));

        // A language change reloads the page; the earlier one goes.
        subDirLanguage = QStringLiteral("eng");
        form->languageChange();
        QVERIFY(pageIn(form));
        QVERIFY(form->textBrowser->toPlainText().contains(QStringLiteral("ENGLISH VARIANT")));
        // The unpacked Italian file goes when the English one replaces it, so a form leaves no
        // more than its current page behind.
        QVERIFY(!QFile::exists(ita));
        const QString eng = languageFolder(QStringLiteral("eng")) + QStringLiteral("/26b.htm");
        QCOMPARE(form->shownPage(), eng);

        // A run with another argument loads once more, then freezes.
        form->runPlugin(1);
        QVERIFY(pageIn(form));
        // In this state the page is frozen: the language change below starts no load, and both the
        // English text and its unpacked file stay.
        QCOMPARE(form->linkState, 1);
        subDirLanguage = QStringLiteral("ita");
        form->languageChange();
        QVERIFY(!form->pageLoading());
        QVERIFY(form->textBrowser->toPlainText().contains(QStringLiteral("ENGLISH VARIANT")));
        QVERIFY(QFile::exists(eng));
        QVERIFY(m_boxes.isEmpty());

        m_form.reset();
        QVERIFY(!QFile::exists(eng));
        // Only the unpacked page belongs to the form; the archive it came from must survive.
        QVERIFY(QFile::exists(languageFolder(QStringLiteral("eng")) + QStringLiteral("/26b.zip")));
    }

    void archiveMissingOrDamaged_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::newRow("missing") << QByteArray();
        // The length is given because the bytes contain zeros, at which a constructor without a
        // length would stop: 4 bytes plus the 17 of the text make 21.
        QTest::newRow("damaged") << QByteArray("\x00\x00\x10\x00not a zlib stream", 21);
    }

    // Loads a good page first, then spoils its archive and loads again, so that the error can be
    // seen to leave the earlier page on screen.
    void archiveMissingOrDamaged()
    {
        QFETCH(QByteArray, archive);
        QVERIFY(writeArchive(QStringLiteral("ita"), QStringLiteral("26"), page("PRIMA")));
        TManualProcForm* form = makeOpenedForm();
        QVERIFY(form->textBrowser->toPlainText().contains(QStringLiteral("PRIMA")));
        const QString zip = languageFolder(QStringLiteral("ita")) + QStringLiteral("/26.zip");
        QVERIFY(QFile::remove(zip));
        // Null, not merely empty, marks the missing row: there the archive stays removed and
        // nothing is written in its place.
        if (!archive.isNull())
            QVERIFY(testsupport::writeFile(zip, archive));
        form->runPlugin(0);
        // Also true when the load ended in an error box, since the wait is for the end of loading
        // and not for a page.
        QVERIFY(pageIn(form));
        QCOMPARE(boxTexts(), QStringList({"FILE NOT FOUND"}));
        QCOMPARE(m_boxes.first().caption, QStringLiteral("Attenzione"));
        // The browser keeps what it showed.
        QVERIFY(form->textBrowser->toPlainText().contains(QStringLiteral("PRIMA")));
    }

    // Only presses are sent, without releases: scrolling happens on the press, while leaving waits
    // for the release.
    void arrowsScrollHalfTheView()
    {
        QVERIFY(writeArchive(QStringLiteral("ita"), QStringLiteral("26"),
                             page("una riga piuttosto lunga della procedura manuale", 300)));
        TManualProcForm* form = makeOpenedForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QScrollBar* bar = form->textBrowser->verticalScrollBar();
        // Guards the numbers below: with less room the second step would stop at the end of the
        // bar and the comparison would fail for the wrong reason.
        QVERIFY(bar->maximum() > form->textBrowser->height());
        QTest::keyPress(form->textBrowser, Qt::Key_Down);
        QTest::keyPress(form->textBrowser, Qt::Key_Down);
        // Each step is the halved height rounded down, so the doubling comes after the division: a
        // view of 181 gives 90 per step and 180 after two, not 181.
        QCOMPARE(bar->value(), 2 * (form->textBrowser->height() / 2));
        QTest::keyPress(form->textBrowser, Qt::Key_Up);
        QCOMPARE(bar->value(), form->textBrowser->height() / 2);
    }

    // The description's script sizes the frame to the whole screen while the
    // shell gives the form less: the title, the key hint and the page stay
    // inside what the form shows, the text wraps there, the hint is large
    // enough to read, and only a page wider than the browser scrolls
    // sideways, by half the browser's width.
    void pageFitsWhatTheFormShows_data()
    {
        QTest::addColumn<QSize>("form");
        QTest::addColumn<bool>("wide");
        QTest::newRow("as the shell places it") << QSize(294, 232) << false;
        QTest::newRow("as the shell places it, a wide line") << QSize(294, 232) << true;
        QTest::newRow("the whole screen, a wide line") << QSize(320, 240) << true;
    }

    void pageFitsWhatTheFormShows()
    {
        QFETCH(QSize, form);
        QFETCH(bool, wide);
        QByteArray html = page("premere il tasto del riscaldatore due volte entro cinque secondi e attendere", 30);
        // Preformatted text does not wrap, so this one line makes the page wider than the browser
        // while the paragraphs above it still wrap.
        if (wide)
            html.replace("</body>", "<pre>schema: 12V -- fusibile F7 -- rele K2 -- pompa dosatrice -- "
                                    "connettore C4 -- massa M1 -- centralina TK 2</pre></body>");
        QVERIFY(writeArchive(QStringLiteral("ita"), QStringLiteral("26"), html));
        TManualProcForm* f = makeOpenedForm();
        f->resize(form);
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        // Makes sure the case is the intended one: the frame is 320 wide while the form may be
        // only 294, so children laid out on the frame alone would stick out.
        QVERIFY(f->frmMainFrame->width() >= form.width());
        for (QWidget* w : {static_cast<QWidget*>(f->lblDescrizioneImpianto), static_cast<QWidget*>(f->lbl_Help),
                           static_cast<QWidget*>(f->textBrowser)}) {
            // The position is mapped to the form's own coordinates, because the widgets may sit
            // inside the wider frame.
            const QRect inForm(w->mapTo(f, QPoint(0, 0)), w->size());
            QVERIFY2(f->rect().contains(inForm), qPrintable(w->objectName()));
        }
        // QFontInfo reports the font really used, which can differ from the size asked for.
        QVERIFY(QFontInfo(f->lbl_Help->font()).pixelSize() >= 8);
        QVERIFY(QFontMetrics(f->lbl_Help->font()).horizontalAdvance(f->lbl_Help->text()) <= f->lbl_Help->width());

        QScrollBar* bar = f->textBrowser->horizontalScrollBar();
        const int half = f->textBrowser->width() / 2;
        if (!wide) {
            // A page of wrapping text must leave nothing to scroll sideways.
            QCOMPARE(bar->maximum(), 0);
            return;
        }
        // Waited for, since the layout may settle after the window is shown. A maximum below half
        // the width would cut the Right step short.
        QTRY_VERIFY2(bar->maximum() >= half, qPrintable(QString::number(bar->maximum())));
        QTest::keyPress(f->textBrowser, Qt::Key_Right);
        QCOMPARE(bar->value(), half);
        QTest::keyPress(f->textBrowser, Qt::Key_Left);
        QCOMPARE(bar->value(), 0);
    }

    // A language change shows the page in the new language at the place
    // it was read at, not at its top.
    void languageChangeKeepsThePlaceRead()
    {
        // Both pages have 300 paragraphs, so the new one is tall enough to hold the old scroll
        // position; a shorter page would cut it to its own maximum.
        QVERIFY(writeArchive(QStringLiteral("ita"), QStringLiteral("26"),
                             page("una riga piuttosto lunga della procedura manuale", 300)));
        QVERIFY(writeArchive(QStringLiteral("eng"), QStringLiteral("26"),
                             page("a rather long line of the manual procedure", 300)));
        TManualProcForm* form = makeOpenedForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QScrollBar* bar = form->textBrowser->verticalScrollBar();
        for (int i = 0; i < 6; ++i)
            QTest::keyPress(form->textBrowser, Qt::Key_Down);
        const int read = bar->value();
        // At 0 the final comparison would hold even if the new page opened at its top.
        QVERIFY(read > 0);
        subDirLanguage = QStringLiteral("eng");
        form->languageChange();
        QVERIFY(pageIn(form));
        QVERIFY(form->textBrowser->toPlainText().startsWith(QStringLiteral("a rather long line")));
        QCOMPARE(bar->value(), read);
        QVERIFY(boxTexts().isEmpty());
    }

    // The page shows at the answer, the loading text in its place until
    // then; keys but Escape are ignored meanwhile. Escape leaves: the page
    // that comes later shows nothing and is removed with the form, as is
    // the page of a form gone before its answer.
    void pageShowsAtTheAnswer()
    {
        QVERIFY(writeArchive(QStringLiteral("ita"), QStringLiteral("26"), page("PRIMA")));
        // Returns without waiting for the answer, so the loading state can be checked below.
        TManualProcForm* form = makeOpenedForm(false);
        form->show();
        QVERIFY(form->pageLoading());
        QVERIFY(form->textBrowser->isHidden());
        QVERIFY(!form->lblLoading->isHidden());
        QCOMPARE(form->lblLoading->text().simplified(), kWaitText);
        QVERIFY(form->textBrowser->toPlainText().isEmpty());
        QVERIFY(form->grab().save(testsupport::screenshotPath(QStringLiteral("manproc-loading"))));
        // The browser is hidden while loading, so the form may have no focus widget; the keys then
        // go to the form itself.
        QWidget* keys = form->focusWidget() ? form->focusWidget() : form;
        QTest::keyClick(keys, Qt::Key_Down);
        // Were this taken as leaving, the browser would still be hidden when the page arrives and
        // the checks below would fail.
        QTest::keyClick(keys, Qt::Key_Return);
        QVERIFY(pageIn(form));
        QVERIFY(form->lblLoading->isHidden());
        QVERIFY(!form->textBrowser->isHidden());
        QVERIFY(form->textBrowser->toPlainText().contains(QStringLiteral("PRIMA")));
        QCOMPARE(form->shownPage(), strSubDirFiles + QStringLiteral("plugins/man_proc/ita/26.htm"));
        // The page takes the focus when it appears, so the arrow keys reach it without a click.
        QCOMPARE(form->focusWidget(), static_cast<QWidget*>(form->textBrowser));
        QVERIFY(m_boxes.isEmpty());

        // Different words in the same archive: if SECONDA turns up later, it can only come from
        // the load that Escape was meant to leave behind.
        QVERIFY(writeArchive(QStringLiteral("ita"), QStringLiteral("26"), page("SECONDA")));
        QSignalSpy close(form, &TBaseWidget::requestActionEventToMainForm);
        form->runPlugin(0);
        QVERIFY(form->pageLoading());
        QWidget* focus = form->focusWidget();
        QTest::keyPress(focus, Qt::Key_Escape);
        QTest::keyRelease(focus, Qt::Key_Escape);
        // The request goes out while the page is still being unpacked; leaving does not wait for
        // the background work.
        QCOMPARE(requested(close), QStringList{kCloseRequest});
        // First the background work has to end, then one more round of events delivers an answer
        // it may have queued. Only after both do the checks show that a late page is ignored.
        QTRY_COMPARE_WITH_TIMEOUT(offthread::running(), 0, 60000);
        QCoreApplication::processEvents();
        QVERIFY(form->textBrowser->isHidden());
        QVERIFY(form->lblLoading->isHidden());
        QVERIFY(!form->textBrowser->toPlainText().contains(QStringLiteral("SECONDA")));
        QCOMPARE(close.size(), 1);
        QVERIFY(m_boxes.isEmpty());
        const QString unpacked = languageFolder(QStringLiteral("ita")) + QStringLiteral("/26.htm");
        // The late load may have unpacked its file although nothing was shown; the form still has
        // to remove it.
        m_form.reset();
        QVERIFY(!QFile::exists(unpacked));

        // Here the form is gone before the answer, so no form is left to remove the file, and yet
        // none may remain once the work has ended.
        makeOpenedForm(false);
        m_form.reset();
        QTRY_COMPARE_WITH_TIMEOUT(offthread::running(), 0, 60000);
        QVERIFY(!QFile::exists(unpacked));
    }

    // A long page comes in a piece per turn of the event loop and ends with
    // the whole text. Escape while it comes in leaves the form at once: no
    // later piece changes the page.
    void longPageComesInPieces()
    {
        constexpr int lines = 4000;
        const QByteArray words = "una riga piuttosto lunga della procedura manuale";
        QVERIFY(writeArchive(QStringLiteral("ita"), QStringLiteral("26"), page(words, lines)));
        TManualProcForm* form = makeOpenedForm(false);
        form->show();
        // Three stages: the unpacking is over, the display object exists, and its last piece is
        // in. The null test comes before the object is used.
        QTRY_VERIFY_WITH_TIMEOUT(!form->pageLoading() && form->pageDisplay && form->pageDisplay->isComplete(), 60000);
        QCOMPARE(form->textBrowser->toPlainText().count(QString::fromLatin1(words)), lines);

        form = makeOpenedForm(false);
        form->show();
        QSignalSpy close(form, &TBaseWidget::requestActionEventToMainForm);
        // Lets the handler act once: the text changes with each piece, and each change would
        // otherwise queue another Escape.
        bool escaped = false;
        // The keys come between the first screen and the next piece.
        connect(form->textBrowser, &QTextEdit::textChanged, form, [form, &escaped] {
            if (escaped || form->textBrowser->toPlainText().isEmpty())
                return;
            escaped = true;
            // Sending the keys from the signal itself would leave the form in the middle of an
            // insertion; the zero timer lets that one finish.
            QTimer::singleShot(0, form, [form] {
                QWidget* focus = form->focusWidget() ? form->focusWidget() : form;
                QTest::keyPress(focus, Qt::Key_Escape);
                QTest::keyRelease(focus, Qt::Key_Escape);
            });
        });
        QTRY_VERIFY_WITH_TIMEOUT(escaped && close.size() == 1, 60000);
        // Leaving also ends the piecewise display, so it counts as complete although the text is
        // not whole.
        QVERIFY(form->pageDisplay->isComplete());
        const QString shown = form->textBrowser->toHtml();
        // Shows that Escape really came midway: with all 4000 lines in, the comparison below would
        // prove nothing.
        QVERIFY(form->textBrowser->toPlainText().count(QString::fromLatin1(words)) < lines);
        // Each turn would bring a further piece if the display were still running.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(form->textBrowser->toHtml(), shown);
        QCOMPARE(close.size(), 1);
    }

    // ---- Leaving ------------------------------------------------------------

    // Ended otherwise than by its own keys (the form destroyed by a script
    // or the program's end): nothing is asked, the step is not done, and
    // the service run waiting on the procedure is told so once, even if
    // the form is destroyed afterwards. Inizio and the switch-off leave a
    // procedure the run waits on to the run's screen, which asks and ends
    // both: the procedure stays, still waiting. A form left by Escape first
    // is not ended again.
    void endedWithoutTheMechanicsAnswer_data()
    {
        // The step column is what iStep must hold afterwards: still running where the run's screen
        // takes over, not done when the form is destroyed, answered when Escape came first.
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("step");
        QTest::newRow("Inizio") << "home" << int(TFunctionThread::spManualRunning);
        QTest::newRow("switch-off") << "switch-off" << int(TFunctionThread::spManualRunning);
        QTest::newRow("destroyed") << "destroyed" << int(TFunctionThread::spManualNotDone);
        QTest::newRow("Escape, then Inizio") << "escape" << int(TFunctionThread::spManualAnswered);
    }

    void endedWithoutTheMechanicsAnswer()
    {
        QFETCH(QString, way);
        QFETCH(int, step);
        QVERIFY(writeArchive(QStringLiteral("ita"), QStringLiteral("26"), page("PAGINA")));
        TManualProcForm* form = makeOpenedForm();
        form->show();
        QVERIFY(!form->pageOnScreen().isEmpty());
        m_function = std::make_unique<TFunctionThread>();
        // Set by hand to the state of a service run that waits for the procedure, so a change of
        // it can only come from the form.
        m_function->iStep.store(TFunctionThread::spManualRunning);
        CommonArea->pFunctionThread = m_function.get();
        iStepFunction = 1;
        if (way == QLatin1String("escape")) {
            QTest::keyClick(form->textBrowser, Qt::Key_Escape);
            QCOMPARE(m_function->iStep.load(), step);
            // Puts the waiting state back after the Escape was answered; endScreen() would have to
            // change it again if it ended the same form twice.
            m_function->iStep.store(TFunctionThread::spManualRunning);
            QVERIFY(form->endScreen(TEndReason::Home));
            QCOMPARE(m_function->iStep.load(), int(TFunctionThread::spManualRunning));
            return;
        }
        if (way == QLatin1String("destroyed"))
            m_form.reset();
        else
            QVERIFY(form->endScreen(way == QLatin1String("home") ? TEndReason::Home : TEndReason::SwitchOff));
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(m_function->iStep.load(), step);
        // For Inizio and the switch-off the page must still be on screen, since the run's own
        // screen decides what happens to it.
        if (step == int(TFunctionThread::spManualRunning)) {
            QVERIFY(!form->pageOnScreen().isEmpty());
            return;
        }
        // The destroyed form reports failure: the starting values 7 and "before" have become 0 and
        // "NOT OK".
        QCOMPARE(iResultSistemFunction, 0);
        QCOMPARE(strResultFunction, QStringLiteral("NOT OK"));
        if (m_form) {
            QVERIFY(form->pageOnScreen().isEmpty());
            // Told once: the form going afterwards tells nothing more.
            m_function->iStep.store(TFunctionThread::spManualRunning);
            m_form.reset();
            QCOMPARE(m_function->iStep.load(), int(TFunctionThread::spManualRunning));
        }
    }

    // In the answers 1 is yes and -1 is no. The result is 1 to go on and 0 to go back, while the
    // text tells how the procedure went, so "NOT OK" can come with either.
    void leavingWritesTheOutcome_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("serviceThread");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        const QList<int> none;
        QTest::newRow("service thread: OK unasked")
            << int(Qt::Key_Escape) << true << 1 << true << none << QStringList() << 1 << "OK";
        // With yes the second question is left out even though several functions are selected.
        QTest::newRow("step, yes") << int(Qt::Key_Return) << false << 2 << true << QList<int>{1}
                                   << QStringList{kQuestion} << 1 << "OK";
        // With a single selection there is nothing to go back to: a no is written as "NOT OK", the
        // result stays 1 and the second question is not asked.
        QTest::newRow("step, no, one selection")
            << int(Qt::Key_Enter) << false << 2 << false << QList<int>{-1} << QStringList{kQuestion} << 1 << "NOT OK";
        QTest::newRow("step, no, several, go on") << int(Qt::Key_Escape) << false << 2 << true << QList<int>{-1, 1}
                                                  << QStringList{kQuestion, kGoOnOrBack} << 1 << "NOT OK";
        // The first -1 makes the text "NOT OK", the second turns the result to 0.
        QTest::newRow("step, no, several, back") << int(Qt::Key_Escape) << false << 2 << true << QList<int>{-1, -1}
                                                 << QStringList{kQuestion, kGoOnOrBack} << 0 << "NOT OK";
        // Without a step nothing is asked or written, so the starting values 7 and "before"
        // remain.
        QTest::newRow("no step: only the close")
            << int(Qt::Key_Escape) << false << 0 << true << none << QStringList() << 7 << "before";
    }

    void leavingWritesTheOutcome()
    {
        QFETCH(int, key);
        QFETCH(bool, serviceThread);
        QFETCH(int, step);
        QFETCH(bool, multi);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, questions);
        QFETCH(int, result);
        QFETCH(QString, text);
        QVERIFY(writeArchive(QStringLiteral("ita"), QStringLiteral("26"), page("PAGINA")));
        TManualProcForm* form = makeOpenedForm();
        form->show();
        // With a service thread present the form sets its step as well, and writes OK without
        // asking.
        if (serviceThread) {
            m_function = std::make_unique<TFunctionThread>();
            CommonArea->pFunctionThread = m_function.get();
        }
        iStepFunction = step;
        blMultiSelInFunction = multi;
        m_answers = answers;
        QSignalSpy close(form, &TBaseWidget::requestActionEventToMainForm);

        // The press stays in the form (the main window's keypad cursor lies
        // under it); the release leaves.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // The event is built and sent by hand so that its accepted flag can be read afterwards.
        QApplication::sendEvent(form->textBrowser, &press);
        QVERIFY(press.isAccepted());
        QTest::keyRelease(form->textBrowser, Qt::Key(key));
        QCOMPARE(boxTexts(), questions);
        QCOMPARE(iResultSistemFunction, result);
        QCOMPARE(strResultFunction, text);
        // Exactly one request: the whole list is compared, so a second close would fail here.
        QCOMPARE(requested(close), QStringList{kCloseRequest});
        QVERIFY(form->textBrowser->isHidden());
        QVERIFY(form->lbl_Help->isHidden());
        if (serviceThread) {
            QCOMPARE(m_function->iStep.load(), int(TFunctionThread::spManualAnswered));
            // A second key before the shell closes the form does nothing.
            m_function->iStep.store(TFunctionThread::spStart);
            QTest::keyClick(form, Qt::Key_Return);
            QCOMPARE(m_function->iStep.load(), int(TFunctionThread::spStart));
            QCOMPARE(close.size(), 1);
        }
    }

    // The form destroyed (Inizio, the switch-off) while an outcome question
    // waits: nothing of the outcome is written and no close is asked.
    void formDestroyedWhileAnOutcomeQuestionWaits_data()
    {
        // The place of the marker decides which question is open when the form goes: first in the
        // list it hits the first question, after a -1 the second.
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("questions");
        QTest::newRow("gone well?") << QList<int>{kDestroyForm} << QStringList{kQuestion};
        QTest::newRow("go on or back?") << QList<int>{-1, kDestroyForm} << QStringList{kQuestion, kGoOnOrBack};
    }
    // The release opens the question, the box's waiting runs the timer that resets m_form, and
    // control comes back through a form that no longer exists. The form must notice this and write
    // nothing.
    void formDestroyedWhileAnOutcomeQuestionWaits()
    {
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, questions);
        QVERIFY(writeArchive(QStringLiteral("ita"), QStringLiteral("26"), page("PAGINA")));
        TManualProcForm* form = makeOpenedForm();
        form->show();
        iStepFunction = 2;
        blMultiSelInFunction = true;
        m_answers = answers;
        QSignalSpy close(form, &TBaseWidget::requestActionEventToMainForm);
        // Becomes null by itself when the form is destroyed. The plain pointer dangles from then
        // on and must not be used after the release.
        const QPointer<TManualProcForm> alive = form;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(form->textBrowser, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(form->textBrowser, &release);
        QVERIFY(!alive);
        QCOMPARE(boxTexts(), questions);
        QCOMPARE(iResultSistemFunction, 7);
        QCOMPARE(strResultFunction, QStringLiteral("before"));
        QVERIFY(close.isEmpty());
    }

    // ---- The port, on the emulator -------------------------------------------

    void portReopening_data()
    {
        // The expected state is 0 for a module that answers, -1 for a port that can't be opened
        // and 4 for a module that stays silent; only the first shows a page.
        QTest::addColumn<QString>("module");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("shown");
        QTest::newRow("module answers") << "answers" << QStringList() << 0 << true;
        QTest::newRow("missing port") << "missing"
                                      << QStringList{"Impossibile comunicare con il modulo autodiagnosi."} << -1
                                      << false;
        QTest::newRow("silent module") << "silent" << QStringList{kWaitText} << 4 << false;
    }

    // The thread and the archive must be in place before the form is built, because the
    // constructor starts the reopening and the page follows it.
    void portReopening()
    {
        QFETCH(QString, module);
        QFETCH(QStringList, texts);
        QFETCH(int, state);
        QFETCH(bool, shown);
        if (module == QLatin1String("missing")) {
            // A port name inside the temporary folder where no such file was made, so opening it
            // fails.
            m_kvom = std::make_unique<kvomThread>(m_dir.filePath(QStringLiteral("no-such-port")));
            CommonArea->pKvomThread = m_kvom.get();
        } else {
            m_data = new linktest::ModuleData;
            QString error;
            // The rig is opened with a module that answers; the fault is set only afterwards, so
            // it affects the form's reopening and not the opening of the rig.
            QVERIFY2(linktest::openRig(*m_data, m_stubs, m_link, TSimScenario(), &error), qPrintable(error));
            if (module == QLatin1String("silent"))
                m_link->setFault(&TSimFaults::silent, QStringLiteral("all"));
            CommonArea->pKvomThread = m_link->thread.get();
        }
        QVERIFY(writeArchive(QStringLiteral("ita"), QStringLiteral("26"), page("PAGINA")));

        // The screen stays live while the module is asked (a silent one
        // takes half a minute at the real pace).
        const double scaleBefore = TKvomTiming::scale();
        // Four times the 0.05 of the other tests; the earlier value is put back once the page has
        // settled.
        TKvomTiming::setScale(0.2);
        // Started before the form is built, so a constructor that blocked would count as a gap
        // too.
        TGuiGapProbe gaps;
        m_form = std::make_unique<TManualProcForm>(nullptr, QByteArray("plugins/man_proc"));
        TManualProcForm* form = m_form.get();
        // The form is built while the port is still being asked.
        QVERIFY(form->portReopening());
        QTRY_VERIFY_WITH_TIMEOUT(!form->portReopening(), 60000);
        // For the missing port and the silent module no page is asked, and this returns at once.
        QVERIFY(pageIn(form));
        TKvomTiming::setScale(scaleBefore);
        const qint64 longest = gaps.longestMs();
        // Only reported, not compared with a limit, since the figure depends on the machine.
        qInfo("longest gap of the event loop through the port reopening: %lld ms", longest);
        QCOMPARE(boxTexts(), texts);
        for (const Box& box : std::as_const(m_boxes)) {
            QCOMPARE(box.caption, QStringLiteral("Attendere prego"));
            QVERIFY(box.button);
        }
        QCOMPARE(form->linkState, state);
        QCOMPARE(form->textBrowser->toPlainText().contains(QStringLiteral("PAGINA")), shown);
        // The page shown is named under the data folder, where the USB copy
        // looks for it.
        QCOMPARE(form->shownPage(), shown ? strSubDirFiles + QStringLiteral("plugins/man_proc/ita/26.htm") : QString());
        // State 4 is final for the form: neither a new run nor a language change opens a box,
        // loads a page or alters the state.
        if (module == QLatin1String("silent")) {
            // The form stays without a page whatever runs next.
            m_boxes.clear();
            form->runPlugin(0);
            form->languageChange();
            QVERIFY(m_boxes.isEmpty());
            QVERIFY(form->textBrowser->toPlainText().isEmpty());
            QCOMPARE(form->linkState, 4);
        }
    }
};

QTEST_MAIN(TestManualProcedure)
#include "tst_manproc.moc"
