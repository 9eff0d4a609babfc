// What the diagnosis form of a client-firm session shows beside the live
// values: reference values in the unit column of the parameter page, fault
// analyses as step pages on the error page, the documentation page of the
// system (both prepared off the GUI thread behind the wait box; Escape
// meanwhile gives them up) and the choice of its repair bulletins. Names
// read from data files or list rows never reach outside their folders. The
// four views are saved under build/screens/.

#include "core/globals.h"
#include "core/installedfile.h"
#include "core/offthread.h"
#include "core/tclock.h"
#include "core/util.h"
#include "demo/packer/packer.h"
#include "diagnosis/tdiagnosiform.h"
#include "link/leggikvom1.h"
#include "services/tmendaratextbrowser.h"
#include "services/ttextbrowsermap.h"
#include "shell/commonarea.h"
#include "shell/formregistry.h"
#include "shell/genericpluginform.h"
#include "shell/startup.h"
#include "tests/support/catalogues.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/keypad.h"
#include "tests/support/testsupport.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"
#include "widgets/tselectbox.h"

#include "widgets/ttextedit.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The folder is relative: env.path() turns it into a place inside the test environment for the
// fixtures, while the form is given the same relative name, so both work on the same files.
const QString kData = QStringLiteral("plugins/diagnosi");

// The text goes to a ".plain" file beside the target, and cryptFile() makes the target from it. If
// the write fails nothing is encrypted and the result is false. The plain copy is removed in
// either case, so a folder listing later in a test does not meet it.
bool writeScrambled(const QString& path, const QByteArray& text)
{
    const QString plain = path + QStringLiteral(".plain");
    const bool ok = testsupport::writeFile(plain, text) && cryptFile(plain, path);
    QFile::remove(plain);
    return ok;
}

// Same path as writeScrambled(), but through compressFile(). The two are not interchangeable in
// the fixtures: the step procedures of single error codes are compressed, while the list of codes,
// the reference values and the documentation pages go through cryptFile().
bool writeCompressed(const QString& path, const QByteArray& text)
{
    const QString plain = path + QStringLiteral(".plain");
    const bool ok = testsupport::writeFile(plain, text) && compressFile(plain, path);
    QFile::remove(plain);
    return ok;
}

// Gives bare file names sorted by name, so a test can compare them with a literal list. A folder
// that does not exist gives an empty list, the same as a folder without a match.
QStringList filesIn(const QString& folder, const QString& pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

// A step procedure of three paragraphs: page 0 and two step pages.
const QByteArray kProcedure = "[INTESTAZIONE]\nNUMERO PARAGRAFI=3\nTITOLO PRINCIPALE=100;\n"
                              "TITOLO PARAGRAFO1=101;\nTITOLO PARAGRAFO2=102;\nTITOLO PARAGRAFO3=103;\n"
                              "[PARAGRAFO1]\nNUMERO PARAMETRIPAR1=1\nPAR1PARAMETRO1=201;\n"
                              "[PARAGRAFO2]\nNUMERO PARAMETRIPAR2=1\nPAR2PARAMETRO1=202;\n"
                              "[PARAGRAFO3]\nNUMERO PARAMETRIPAR3=1\nPAR3PARAMETRO1=203;\n";

} // namespace

// A test writes its data files first and then builds the form, because the form starts to read the
// client-firm files as it is constructed. The work runs off the GUI thread, so results are awaited
// with calls that turn the event loop. Modal boxes are answered by the answerer installed in
// initTestCase(), and cleanup() takes away form, module and data files between tests.
class TestDiagnosisReference : public QObject
{
    Q_OBJECT

    dialogtest::Environment env;
    // The global strCliente as it was before the tests, put back by cleanupTestCase().
    QString m_cliente;
    // Owned by the test. makeForm() and cleanup() delete whatever it points to, so a test that
    // deletes the form itself has to set this to null, or the form would be deleted twice.
    TDiagnosiForm* form = nullptr;
    // Owned by the test and lent to the form through CommonArea->pKvomThread. It stays null except
    // in unitColumn().
    kvomThread* module = nullptr;
    // What the boxes showed, and how the next one is answered.
    QStringList boxTexts;
    // The rows of the last selection box answered. They are replaced at each such box, whereas
    // boxTexts grows until init() or the test clears it. The bulletins test has a local of the
    // same name and so writes this->rows.
    QStringList rows;
    // The result given to a box that the answerer closes. In the bulletin box it is the row
    // chosen, counted from 0, and -1 leaves without a choice.
    int answer = 0;
    // Off: a bulletin box waits for keys.
    bool answerSelectBoxes = true;

    // A bulletin read as slowly as the test wants: its reader is held as it
    // opens the file until the test lets it go. Read on the GUI thread,
    // where the test cannot let it go, it goes after a minute anyway, so
    // the test fails instead of hanging.
    class SlowBulletin
    {
    public:
        SlowBulletin(const QString& path, const QByteArray& text)
            : m_path(path), m_text(text)
        {
        }
        // The release comes first, so that a reader still held goes on at once and not after the
        // minute has run out. Then the hook is taken away, so that later openings of files no
        // longer come here.
        ~SlowBulletin()
        {
            release();
            installedfile::setOpenHook(nullptr);
            s_self = nullptr;
        }
        SlowBulletin(const SlowBulletin&) = delete;
        SlowBulletin& operator=(const SlowBulletin&) = delete;

        // Writes the bulletin before it hooks the opening of files, and sets s_self before the
        // hook, since opening() lets a reader pass when s_self is null. If the file can't be
        // written, no hook is installed and the result is false.
        bool start()
        {
            if (!testsupport::writeFile(m_path, m_text))
                return false;
            s_self = this;
            installedfile::setOpenHook(&SlowBulletin::opening);
            return true;
        }
        // Someone opened it for reading.
        bool reading() const { return m_reading.load(); }
        // Its text was let through: whoever read it has it all.
        bool written() const { return m_written.load(); }
        // May be called more than once, as the test and the destructor both do. The flag stays
        // set, so a reader that opens the bulletin after the release passes without waiting.
        void release()
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
            m_wake.notify_all();
        }

    private:
        // Holds the reader of this bulletin, as a slow card would, until
        // released.
        static void opening(const QString& path)
        {
            // The hook is called for other files too. Any path but this bulletin's own returns at
            // once, so the other bulletins are read at normal speed.
            SlowBulletin* self = s_self;
            if (!self || path != self->m_path)
                return;
            // Set before the wait, so that a test polling reading() learns that the reader has
            // arrived and is about to be held.
            self->m_reading.store(true);
            std::unique_lock<std::mutex> lock(self->m_mutex);
            // The predicate covers a release that came before the wait began as well as a wake
            // without a cause. When the 60 seconds run out the call returns too, with m_released
            // still false.
            self->m_wake.wait_for(lock, std::chrono::seconds(60), [self] { return self->m_released; });
            // This is set after a timeout as well as after a release. A test that finds written()
            // true before it has released the bulletin therefore knows that the reader was not
            // held long enough.
            self->m_written.store(true);
        }

        // opening() is static and gets nothing but a path, so it finds its object here. That
        // allows one SlowBulletin at a time.
        static inline SlowBulletin* s_self = nullptr;
        const QString m_path;
        const QByteArray m_text;
        std::mutex m_mutex;
        std::condition_variable m_wake;
        bool m_released = false;
        // The two flags are set on the reading thread and polled by the test without taking the
        // mutex, so they are atomic. m_released is a plain bool because it is touched only under
        // m_mutex.
        std::atomic<bool> m_reading{false};
        std::atomic<bool> m_written{false};
    };

    // Two bulletins with titles, the second with a table.
    static bool writeBulletins(const QString& folder)
    {
        // The paragraph text "Controllare la spia" stands in b.xml alone, so finding it on the
        // page proves that the second bulletin was opened. The titles differ from the file names,
        // which lets a test tell a row whose title has come from one that still shows its name.
        return testsupport::writeFile(folder + QStringLiteral("a.xml"),
                                      "<doc><titolo tipo=\"valore\" costante=\"Cinghia di distribuzione\"/>"
                                      "<paragrafo tipo=\"valore\" costante=\"Sostituire la cinghia\"/></doc>\n")
            && testsupport::writeFile(
                folder + QStringLiteral("b.xml"),
                "<doc><titolo tipo=\"valore\" costante=\"Spia motore\"/>"
                "<paragrafo tipo=\"valore\" costante=\"Controllare la spia\"><tabella border=\"1\">"
                "<cella riga=\"0\" colonna=\"0\" bgcolor=\"#c8d4e8\"><valore tipo=\"valore\" costante=\"P0117\"/></cella>"
                "<cella riga=\"0\" colonna=\"1\"><valore tipo=\"valore\" costante=\"Sensore temperatura\"/></cella>"
                "</tabella></paragrafo></doc>\n");
    }

    // The form with its client-firm files read.
    TDiagnosiForm* makeForm()
    {
        // A test that builds a second form lets the first go.
        delete form;
        // Reading starts in the constructor, and its answer comes through the event loop, so the
        // wait below has to turn that loop. When the minute runs out there is just a warning and
        // the form is returned as it is; the checks of the calling test then fail on the missing
        // values.
        form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, kData.toLatin1()));
        form->resize(320, 240);
        if (!QTest::qWaitFor([this] { return !form->reference.firmFilesReading(); }, 60000))
            qWarning("client-firm files not read");
        return form;
    }

    // The folder name is "vqe" followed by the conversion code. The line s101=A1 in vqe.ini leads
    // from system 101 to vqeA1, and the list of codes inside it is named in the same way,
    // vqeA1.zip.
    QString faultFolder() const { return env.path(kData + QStringLiteral("/vq/vqe/data/vqeA1")); }

    // The reference values of system 101.
    bool writeReference(const QByteArray& ini)
    {
        // The system number is part of the file name. It must match the strNumeroSistema that
        // init() sets to 101, or the form finds no reference values.
        return writeScrambled(env.path(kData + QStringLiteral("/vq/vqp/vqp_101.zip")), ini);
    }

    // Conversion code A1 for system 101, its fault analyses listed for the
    // error codes given and one archive, for P0105, with a shipped page
    // beside it.
    bool writeFaultAnalyses(const QByteArray& codes)
    {
        const QString data = env.path(kData + QStringLiteral("/vq/vqe/data"));
        const QString text = env.path(kData + QStringLiteral("/vq/vqe/text/ita/"));
        // The numbers in kProcedure point into the text files written here: TITOLO PRINCIPALE=100
        // gives "Analisi guasto P0105" from paragrafi.txt, and PAR2PARAMETRO1=202 gives the
        // connector sentence from parametri.txt. The byte \xe8 is è in Latin-1, and
        // faultAnalysis() checks that it reaches the page as that letter.
        return testsupport::writeFile(data + QStringLiteral("/vqe.ini"), "[conversion]\ns101=A1\n")
            && writeScrambled(faultFolder() + QStringLiteral("/vqeA1.zip"), codes)
            && writeCompressed(faultFolder() + QStringLiteral("/P0105.zip"), kProcedure)
            // The same name one folder up: an error code must not reach it.
            && writeCompressed(data + QStringLiteral("/P0105.zip"), kProcedure)
            && testsupport::writeFile(faultFolder() + QStringLiteral("/guida.htm"), "<html>guida</html>\n")
            && testsupport::writeFile(text + QStringLiteral("paragrafi.txt"),
                                      "100$Analisi guasto P0105$\n101$Descrizione$\n102$Passo 1$\n103$Passo 2$\n")
            && testsupport::writeFile(text + QStringLiteral("parametri.txt"),
                                      "201$Il segnale del sensore di pressione \xe8 fuori dai limiti.$\n"
                                      "202$Controllare il connettore del sensore.$\n"
                                      "203$Misurare la tensione di alimentazione.$\n")
            && testsupport::writeFile(text + QStringLiteral("generici.txt"), "1$-$\n")
            && testsupport::writeFile(text + QStringLiteral("unita_misura.txt"), "1$V\n");
    }

    // Puts the codes in the error list and makes page 2, the error page, current by setting the
    // number directly, so no page switch and none of its events take place. The codes are given in
    // capitals while errorCodes() holds them in lower case, so opening an analysis also depends on
    // matching the two.
    void showErrors(const QStringList& codes)
    {
        for (int row = 0; row < codes.size(); ++row)
            form->pages.prlistER_AreaErrori->UpdateDescription(row, codes[row],
                                                               QStringLiteral("Descrizione %1").arg(row));
        form->pages.currentPage = 2;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(env.setUp(1));
        strSubDirFiles.clear();
        subDirLanguage = QStringLiteral("ita");
        // strCliente is global, so the old value is kept before the test's firm replaces it.
        m_cliente = strCliente;
        strCliente = QStringLiteral("Officina Cuspido");
        // Names and units of the parameters, in the texts of the language.
        QTemporaryDir src;
        // The sources of the text catalogues live in this temporary folder, which goes at the end
        // of the function. What the forms read later is what the packer wrote into the
        // environment.
        QVERIFY(src.isValid());
        QVERIFY(testsupport::writeFile(src.filePath(QStringLiteral("text/catalogues.list")),
                                       "languages ita\n"
                                       "parstates plain <lang>/param.txt plugins/diagnosi/text/<lang>/param.txt\n"
                                       "numbered  plain <lang>/umis.txt  plugins/diagnosi/text/<lang>/umis.txt\n"));
        // A line is number;short name;long description. The run of spaces in the description of 13
        // is deliberate input: unitColumn() expects it to be shown as a single space.
        QVERIFY(testsupport::writeFile(src.filePath(QStringLiteral("text/ita/param.txt")),
                                       "11;Giri motore;Regime del motore\n12;Temp. acqua;Temperatura del liquido\n"
                                       "13;Pressione coll.;Pressione assoluta del    collettore\n"
                                       "14;Batteria;Tensione della batteria\n"));
        // Units have no number of their own but go by position from 0, so unit 2 is kPa. The
        // degree sign is written as its two UTF-8 bytes, and the literal is split before the C
        // because C is a hex digit and would otherwise be taken into the \xB0 escape.
        QVERIFY(testsupport::writeFile(src.filePath(QStringLiteral("text/ita/umis.txt")),
                                       "giri/min\n\xC2\xB0" "C\nkPa\nV\n"));
        QVERIFY(packer::runCommand(QStringLiteral("catalogues"), {src.path(), env.path(QString())}) == 0);
        // Every modal box of the form comes here, so a test does not block on one. Selection boxes
        // leave their caption in boxTexts and their rows in rows; message boxes leave
        // "caption|text" in boxTexts. A box of another kind is answered without a record.
        QGenericFormModal::setModalAnswerer([this](QGenericFormModal* dialog) -> TModalAnswer {
            if (auto* select = qobject_cast<TSelectBox*>(dialog)) {
                // An empty answer leaves the box open, so that a test can drive it with keys. It
                // leaves no record in rows or boxTexts either.
                if (!answerSelectBoxes)
                    return {};
                // The titles come off the GUI thread, one bulletin after
                // the other: the rows as they are once all have come.
                if (!QTest::qWaitFor([] { return offthread::running() == 0; }, 60000))
                    qWarning("bulletin titles still being read");
                rows.clear();
                for (int row = 0; row < select->count(); ++row)
                    rows << select->lstbxItems->GetDescription(row);
                boxTexts << select->getCaptionLabel()->text();
            } else if (auto* box = qobject_cast<TMessageBox*>(dialog)) {
                boxTexts << box->getCaptionLabel()->text() + QLatin1Char('|') + box->getTextLabel()->text();
            }
            // Closes the box with the value of answer as its result, read at this moment, so a
            // test sets it before it opens the box.
            return {true, answer, 0};
        });
    }

    void cleanupTestCase()
    {
        // The answerer holds a pointer to this object, so it is taken away before the object goes.
        QGenericFormModal::setModalAnswerer({});
        QGenericForm::destroyCommonParsers();
        strCliente = m_cliente;
    }

    // Qt Test runs this before each test function and also before each row of its data, so no row
    // sees boxes or answers of the one before it. The number 101 is the one that the fixture file
    // names are built on.
    void init()
    {
        CommonArea->carDatabase = TCarDatabase();
        CommonArea->carDatabase.strNumeroSistema = QStringLiteral("101");
        boxTexts.clear();
        rows.clear();
        answer = 0;
    }

    // This also runs after a failed test, which may have stopped anywhere. Actions queued for a
    // box that did not open are dropped first, so they can't act on a box of the next test. The
    // form goes before the module, and the shared pointer is cleared before the module is deleted,
    // so no live form can reach a deleted module through CommonArea.
    void cleanup()
    {
        dialogtest::dropPendingModalActions();
        delete form;
        form = nullptr;
        CommonArea->pKvomThread = nullptr;
        delete module;
        module = nullptr;
        // The data folders are emptied because several tests depend on files being absent:
        // withoutReferenceValues(), for one, writes nothing and expects the form to find nothing.
        QDir(env.path(QStringLiteral("plugins/diagnosi/vq"))).removeRecursively();
        QDir(env.path(QStringLiteral("plugins/diagnosi/docum"))).removeRecursively();
        QDir(env.path(QStringLiteral("plugins/diagnosi/infoservice"))).removeRecursively();
    }

    // A row gives the file, whether loading succeeds, one code with its expected presence and two
    // values, and a code that must be missing. A null QString stands for a key that the file does
    // not have, as distinct from an empty value.
    void referenceTable_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("minacc");
        QTest::addColumn<int>("missingCode");

        // With count=3 the sections par1 to par3 are looked at. par3 does not exist and is skipped
        // without ending the search, and par4 lies beyond the count, so code 14 stays unknown
        // although it has values. Two entries remain, for codes 11 and 13.
        const QByteArray gap = "[numpar]\ncount=3\n[par1]\nid=11\nmin=750\nminacc=900\n"
                               "[par2]\nid=13\nmin=95\nminacc=101\n[par4]\nid=14\nmin=12\nminacc=13\n";
        QTest::newRow("par1, par2, par4 of three") << gap << true << 13 << true << "95" << "101" << 14;
        // Both sections carry id 11. The values expected are 750 and 900 from par1, not 1 and 2
        // from par2.
        QTest::newRow("the first of one code wins")
            << QByteArray("[numpar]\ncount=2\n[par1]\nid=11\nmin=750\nminacc=900\n[par2]\nid=11\nmin=1\nminacc=2\n")
            << true << 11 << true << "750" << "900" << 12;
        QTest::newRow("no min") << QByteArray("[numpar]\ncount=1\n[par1]\nid=11\nminacc=900\n") << true << 11 << true
                                << QString() << "900" << 12;
        // A count of 160 makes loading fail as a whole: even par1, which is complete, leaves no
        // entry. This differs from the counts of 0 below, where loading succeeds with an empty
        // table.
        QTest::newRow("count above 159")
            << QByteArray("[numpar]\ncount=160\n[par1]\nid=11\nmin=750\nminacc=900\n") << false << 11 << false
            << QString() << QString() << 12;
        QTest::newRow("count 0") << QByteArray("[numpar]\ncount=0\n[par1]\nid=11\nmin=750\n") << true << 11 << false
                                 << QString() << QString() << 12;
        // A missing count behaves like a count of 0: loading reports success, and par1 is not
        // looked at.
        QTest::newRow("no count") << QByteArray("[par1]\nid=11\nmin=750\n") << true << 11 << false << QString()
                                  << QString() << 12;
    }

    void referenceTable()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, loaded);
        QFETCH(int, code);
        QFETCH(bool, present);
        QFETCH(QString, min);
        QFETCH(QString, minacc);
        QFETCH(int, missingCode);
        QVERIFY(writeReference(ini));
        makeForm();
        // The file was found: the reference mode is on whatever it holds.
        QCOMPARE(form->reference.customer(), 1);
        QCOMPARE(form->reference.refMode(), 1);
        QVERIFY(form->raisedEvents().contains(QStringLiteral("onSwitchingTextPageToVQ")));
        // The form has already read the file by itself. The call is made again here because its
        // result tells a refused file from an empty one, which refMode() does not.
        QCOMPARE(form->loadVQParameter(), loaded);
        QCOMPARE(form->isVQParameter(code), present);
        QCOMPARE(form->readVQParameterValue(2, code), min);
        // QString compares a null string equal to an empty one, so the line before can't tell them
        // apart. This check makes sure that a missing value comes back null.
        QCOMPARE(form->readVQParameterValue(2, code).isNull(), min.isNull());
        // Only mode 2 gives min. The other modes tried here, 0 and 1 included, give minacc, so a
        // caller has to look at the mode itself before it shows a value.
        for (int mode : {0, 1, 3})
            QCOMPARE(form->readVQParameterValue(mode, code), minacc);
        QVERIFY(!form->isVQParameter(missingCode));
        QVERIFY(form->readVQParameterValue(2, missingCode).isNull());
        // Counts the entries marked present, to show that the absent par3 leaves no filled entry
        // and that par4 was not taken in by mistake. It is compared in the one data row that has
        // such a gap.
        int entries = 0;
        for (const auto& entry : form->reference.refValues())
            entries += entry.present ? 1 : 0;
        if (QTest::currentDataTag() == QLatin1String("par1, par2, par4 of three"))
            QCOMPARE(entries, 2);
    }

    // Follows the unit column through the modes: 1 shows the live units, 2 the min values and 3
    // the minacc values. Two of the four parameters have no reference values, so each step also
    // shows what happens to a row without them.
    void unitColumn()
    {
        QVERIFY(writeReference("[numpar]\ncount=2\n[par1]\nid=11\nmin=750\nminacc=900\n"
                               "[par2]\nid=13\nmin=95\nminacc=101\n"));
        // The thread is not started here. It serves as a holder of parameter data that the test
        // fills in by hand.
        module = new kvomThread(QStringLiteral("#NO_PORT#"));
        // The codes lead to the names in param.txt and the units to the lines of umis.txt, so code
        // 13 with unit 2 is the pressure in kPa. Codes 11 and 13 have reference values in the file
        // above, 12 and 14 do not.
        const struct
        {
            int code;
            int unit;
            float value;
        } values[] = {{11, 0, 812.0f}, {12, 1, 88.0f}, {13, 2, 99.0f}, {14, 3, 13.8f}};
        module->nPar = 4;
        module->nStati = 0;
        for (int i = 0; i < 4; ++i)
            module->parametri[i] = {values[i].value, 0, 1, values[i].code, values[i].unit};
        CommonArea->pKvomThread = module;
        makeForm();
        // The form works on its own list of parameters, so it is filled from the module before
        // setupTextArea() prepares the page and decides which parameters are enabled.
        module->elencoParametri(form->lists.parametri.data(), form->lists.numParametri);
        form->lists.numStati = 0;
        form->setupTextArea();
        // Only the parameters with reference values are polled.
        QCOMPARE(int(form->lists.parametri[0].enabled), 1);
        QCOMPARE(int(form->lists.parametri[1].enabled), 0);
        QCOMPARE(int(form->lists.parametri[2].enabled), 1);
        QCOMPARE(int(form->lists.parametri[3].enabled), 0);

        TParameterList* list = form->pages.prlistPS_AreaText;
        // Reads the column afresh at each call. A change of mode reaches the list through
        // refreshTextView(), so the test calls that before it looks at the units.
        const auto units = [list]() {
            return QStringList{list->GetUnit(0), list->GetUnit(1), list->GetUnit(2), list->GetUnit(3)};
        };
        const QStringList live{QStringLiteral("giri/min"), QStringLiteral("\u00b0C"), QStringLiteral("kPa"),
                               QStringLiteral("V")};
        // Not on the parameter page: the keys do nothing.
        form->pages.currentPage = 2;
        // Page 2 is current, so the call is refused and the mode stays at 1, although reference
        // values are loaded and mode 2 would be valid on page 1.
        QVERIFY(!form->reference.selectVQRefMode(2));
        QCOMPARE(form->reference.refMode(), 1);

        form->pages.currentPage = 1;
        form->refreshTextView();
        QCOMPARE(units(), live);
        QVERIFY(form->reference.selectVQRefMode(2));
        QCOMPARE(form->reference.refMode(), 2);
        // The selection list has its cursor on the row with the number of the mode, 2 or 3. In
        // live mode the cursor is on row 0 and nothing is selected.
        QCOMPARE(form->pages.lstbxTextSelection->currentRow(), 2);
        form->refreshTextView();
        // In a reference mode the unit is replaced by the value. Parameters 12 and 14 have none
        // and get an empty unit, not their live one, so a live unit can't be mistaken for a
        // reference value.
        QCOMPARE(units(), (QStringList{"750", "", "95", ""}));
        list->setSelected(2);
        form->refreshTextView();
        // The description of the selected row carries the same value in brackets: 95 is the min of
        // code 13, and after the move to row 0 it is 750, the min of code 11.
        QCOMPARE(form->pages.lblPS_DescrizioneEstesa->text(), QStringLiteral("Pressione assoluta del collettore(95)"));
        list->setSelected(0);
        form->refreshTextView();
        QCOMPARE(form->pages.lblPS_DescrizioneEstesa->text(), QStringLiteral("Regime del motore(750)"));

        form->pages.lblPS_DescrizioneEstesa->show();
        list->show();
        // Brings the shown list up to date before the picture is taken, since the checks above
        // read the data of the list and not what is painted.
        list->updateBufferData(true);
        QVERIFY(dialogtest::saveScreen(form, QStringLiteral("diagnosis-reference-values")));

        QVERIFY(form->reference.selectVQRefMode(3));
        QCOMPARE(form->reference.refMode(), 3);
        QCOMPARE(form->pages.lstbxTextSelection->currentRow(), 3);
        form->refreshTextView();
        QCOMPARE(units(), (QStringList{"900", "", "101", ""}));
        // The same key again: the live units.
        QVERIFY(form->reference.selectVQRefMode(3));
        QCOMPARE(form->reference.refMode(), 1);
        QCOMPARE(form->pages.lstbxTextSelection->currentRow(), 0);
        QVERIFY(form->pages.lstbxTextSelection->selectedItems().isEmpty());
        form->refreshTextView();
        QCOMPARE(units(), live);

        // Escape returns to the live units, and only once.
        QVERIFY(form->reference.selectVQRefMode(2));
        QVERIFY(form->reference.leaveVQRefMode());
        QCOMPARE(form->reference.refMode(), 1);
        QCOMPARE(form->pages.lstbxTextSelection->currentRow(), 0);
        // With the live units already back there is nothing to leave, so the call returns false
        // and changes nothing.
        QVERIFY(!form->reference.leaveVQRefMode());
        form->refreshTextView();
        QCOMPARE(units(), live);
    }

    // The client firm's archives are read off the GUI thread: the form is
    // made before they are, keys 2 and 0 do nothing meanwhile, and both
    // apply at the answer. A form left and gone before it drops it.
    void firmFilesAtAnswer_data()
    {
        QTest::addColumn<bool>("left");
        QTest::newRow("read") << false;
        QTest::newRow("left meanwhile") << true;
    }

    void firmFilesAtAnswer()
    {
        QFETCH(bool, left);
        QVERIFY(writeReference("[numpar]\ncount=1\n[par1]\nid=11\nmin=750\nminacc=900\n"));
        QVERIFY(writeFaultAnalyses("[error]\ncount=1\nerror1=P0105\n"));
        // The form is built directly because makeForm() would wait until the files are read, and
        // this test looks at the time before that.
        form = new TDiagnosiForm(nullptr, kData.toLatin1());
        form->resize(320, 240);
        QCOMPARE(form->reference.customer(), 1);
        // No event loop has turned since the constructor, so the answer can't have been taken in
        // yet, however fast the reading is. The checks down to the refused key 2 rely on this.
        QVERIFY(form->reference.firmFilesReading());
        QCOMPARE(form->reference.refMode(), 0);
        QCOMPARE(form->reference.faultMode(), 0);
        QVERIFY(form->reference.errorCodes().isEmpty());
        form->pages.currentPage = 1;
        QVERIFY(!form->reference.selectVQRefMode(2));
        if (left) {
            form->show();
            // Keys go to the widget that has the focus, as they would from the keypad. The form is
            // the fallback where no widget of the application has it.
            QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : form;
            QTest::keyPress(focus, Qt::Key_Escape);
            QTest::keyRelease(focus, Qt::Key_Escape);
            QVERIFY(form->blClosing);
            // The form goes while its files may still be in reading. The wait that follows lets
            // the work end with nobody to take the answer, which must neither crash nor hang.
            delete form;
            form = nullptr;
            QTRY_COMPARE_WITH_TIMEOUT(offthread::running(), 0, 60000);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!form->reference.firmFilesReading(), 60000);
        QCOMPARE(form->reference.refMode(), 1);
        QCOMPARE(form->readVQParameterValue(2, 11), QStringLiteral("750"));
        QCOMPARE(form->reference.faultMode(), 1);
        // The file says P0105, and the codes are kept in lower case.
        QCOMPARE(form->reference.errorCodes(), QStringList{QStringLiteral("p0105")});
        QVERIFY(form->raisedEvents().contains(QStringLiteral("onSwitchingTextPageToVQ")));
        QVERIFY(form->raisedEvents().contains(QStringLiteral("onSwitchingErrPageToVQ")));
    }

    // There is no vq folder here, so the mode stays 0, which means no reference values, as opposed
    // to 1 for live units with values at hand. Both selecting and leaving a mode are then refused,
    // even on the parameter page.
    void withoutReferenceValues()
    {
        makeForm();
        QCOMPARE(form->reference.customer(), 1);
        QCOMPARE(form->reference.refMode(), 0);
        form->pages.currentPage = 1;
        QVERIFY(!form->reference.selectVQRefMode(2));
        QVERIFY(!form->reference.leaveVQRefMode());
        QCOMPARE(form->reference.refMode(), 0);
    }

    void faultAnalysis()
    {
        // Three codes are listed but one archive fits: P0300 has none, and ../P0105 would lead to
        // the archive placed one folder up if it were used as a path. P0420, shown further down,
        // is not listed at all.
        QVERIFY(writeFaultAnalyses("[error]\ncount=3\nerror1=P0300\nerror2=P0105\nerror3=../P0105\n"));
        makeForm();
        QCOMPARE(form->reference.faultMode(), 1);
        QCOMPARE(form->reference.errorCodes(), (QStringList{"p0300", "p0105", "../p0105"}));
        showErrors({QStringLiteral("P0300"), QStringLiteral("P0105"), QStringLiteral("../P0105"),
                    QStringLiteral("P0420")});
        // The view replaces this help text while it is open and must put it back as it was, so the
        // text has a line break and a run of spaces that a careless copy would lose.
        const QString help = QStringLiteral("Premere 0 per Analisi Guasto\ne   altro");
        form->pages.lblER_Help->setText(help);

        // Listed, without an archive; and a code that names a path: the box,
        // and the view stays closed.
        for (int row : {0, 2}) {
            form->pages.prlistER_AreaErrori->setSelected(row);
            QVERIFY(!form->pages.lstbxTextErrSelection->isHidden());
            // Cleared in each round, so the comparison also proves that exactly one box came up
            // for this row.
            boxTexts.clear();
            QVERIFY(!form->reference.openVQFaultAnalysis());
            QCOMPARE(boxTexts, QStringList{QStringLiteral(
                                   "Attenzione|Informazione tecnica non disponibile nella lingua selezionata.")});
            QCOMPARE(form->reference.faultMode(), 1);
            QVERIFY(form->pages.textBrowserDatiVQ->isHidden());
        }
        // Not listed: no hint, and the key does nothing.
        form->pages.prlistER_AreaErrori->setSelected(3);
        QVERIFY(form->pages.lstbxTextErrSelection->isHidden());
        boxTexts.clear();
        QVERIFY(!form->reference.openVQFaultAnalysis());
        QVERIFY(boxTexts.isEmpty());

        form->pages.prlistER_AreaErrori->setSelected(1);
        // True means that the preparation has started, not that the view is up. faultMode()
        // becomes 2 once the answer has been taken in.
        QVERIFY(form->reference.openVQFaultAnalysis());
        // Shown at the answer, the wait box up until then.
        QVERIFY(form->reference.faultLoading());
        QVERIFY(form->pages.textBrowserDatiVQ->isHidden());
        QVERIFY(!form->pages.lstbxTextErrSelection->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!form->reference.faultLoading(), 60000);
        QCOMPARE(form->reference.faultMode(), 2);
        QVERIFY(!form->pages.textBrowserDatiVQ->isHidden());
        // form->focusWidget() is the child that would have the focus inside the form, so the check
        // does not depend on the window being active on the desktop.
        QCOMPARE(form->focusWidget(), static_cast<QWidget*>(form->pages.textBrowserDatiVQ));
        QVERIFY(form->pages.lstbxTextErrSelection->isHidden());
        QCOMPARE(form->pages.lblER_Help->text(), QStringLiteral("ESC per tornare al menù precedente"));
        QCOMPARE(form->raisedEvents().last(), QStringLiteral("onSwitchingErrPageToNormal"));
        // Three paragraphs give three pages: index0.htm for the first and one each for steps 1 and
        // 2.
        QCOMPARE(filesIn(faultFolder(), QStringLiteral("index*.htm")),
                 (QStringList{"index0.htm", "index1.htm", "index2.htm"}));
        QVERIFY(form->pages.textBrowserDatiVQ->historyPage(0).endsWith(QLatin1String("/vqeA1/index0.htm")));
        QVERIFY(form->pages.textBrowserDatiVQ->toPlainText().contains(QStringLiteral("Analisi guasto P0105")));
        QVERIFY(form->pages.textBrowserDatiVQ->toPlainText().contains(QStringLiteral("sensore di pressione \u00e8")));
        // Again while open: nothing.
        QVERIFY(!form->reference.openVQFaultAnalysis());
        form->pages.lblER_Help->show();
        QVERIFY(dialogtest::saveScreen(form, QStringLiteral("diagnosis-fault-analysis")));
        // The next step page, by the browser's own key (past the anchors of
        // the first page).
        for (int i = 0; i < 10 && !form->pages.textBrowserDatiVQ->shownName().contains(QLatin1String("index1.htm"));
             ++i)
            QTest::keyClick(form->pages.textBrowserDatiVQ, Qt::Key_Right);
        // The loop above stops as soon as index1.htm is shown and gives up after ten keys, so a
        // browser that does not move on makes this check fail and does not hang the test.
        QVERIFY(form->pages.textBrowserDatiVQ->toPlainText().contains(QStringLiteral("Controllare il connettore")));

        QVERIFY(form->reference.closeVQFaultAnalysis());
        QCOMPARE(form->reference.faultMode(), 1);
        QCOMPARE(form->pages.lblER_Help->text(), help);
        QCOMPARE(form->raisedEvents().last(), QStringLiteral("onSwitchingErrPageToVQ"));
        QVERIFY(form->pages.textBrowserDatiVQ->isHidden());
        // The text is emptied as well as hidden, so an old analysis can't flash up when the view
        // is opened for another code.
        QVERIFY(form->pages.textBrowserDatiVQ->toPlainText().isEmpty());
        // The choice of what to view is back: the view opens again at once.
        QVERIFY(!form->pages.lstbxTextErrSelection->isHidden());
        QCOMPARE(form->focusWidget(), static_cast<QWidget*>(form->pages.prlistER_AreaErrori));
        // The generated pages and the description go, the shipped page stays.
        QCOMPARE(filesIn(faultFolder(), QStringLiteral("*.ht*")), QStringList{QStringLiteral("guida.htm")});
        QVERIFY(!QFile::exists(faultFolder() + QStringLiteral("/index.dat")));
        // A second close finds the view already shut and reports false.
        QVERIFY(!form->reference.closeVQFaultAnalysis());

        // Escape while it is prepared gives it up: keys go nowhere else
        // meanwhile, it never shows, and its files go once written.
        form->pages.prlistER_AreaErrori->setSelected(1);
        QVERIFY(form->reference.openVQFaultAnalysis());
        QVERIFY(form->reference.faultLoading());
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : form;
        // If this key reached the form it could turn the page. The check further down that page 2
        // is still current covers it.
        QTest::keyClick(focus, Qt::Key_Right);
        QTest::keyPress(focus, Qt::Key_Escape);
        QTest::keyRelease(focus, Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(form->reference.faultMode(), 1, 60000);
        QVERIFY(!form->reference.faultLoading());
        // Another one waits until the work given up has ended.
        if (offthread::running() > 0)
            QVERIFY(!form->reference.openVQFaultAnalysis());
        // Once no work is running the answer may still be waiting as an event. Processing events
        // delivers it, so the checks that follow hold for the time after the late answer and not
        // just before it.
        QTRY_COMPARE_WITH_TIMEOUT(offthread::running(), 0, 60000);
        QCoreApplication::processEvents();
        QCOMPARE(form->pages.currentPage, 2);
        QVERIFY(form->pages.textBrowserDatiVQ->isHidden());
        QVERIFY(!form->pages.lstbxTextErrSelection->isHidden());
        QCOMPARE(form->pages.lblER_Help->text(), help);
        QCOMPARE(filesIn(faultFolder(), QStringLiteral("*.ht*")), QStringList{QStringLiteral("guida.htm")});
        QVERIFY(!QFile::exists(faultFolder() + QStringLiteral("/index.dat")));

        // A view left open goes with the form, pages and all; so does one
        // still being prepared, once its work ends.
        for (bool shown : {true, false}) {
            // makeForm() also deletes the form of the round before. In the first round the form
            // goes with the view open, in the second while the pages are still being written; in
            // both the shipped guida.htm must be what is left.
            makeForm();
            showErrors({QStringLiteral("P0300"), QStringLiteral("P0105")});
            form->pages.prlistER_AreaErrori->setSelected(1);
            QVERIFY(form->reference.openVQFaultAnalysis());
            if (shown)
                QTRY_VERIFY_WITH_TIMEOUT(!form->reference.faultLoading(), 60000);
            delete form;
            form = nullptr;
            QTRY_COMPARE_WITH_TIMEOUT(offthread::running(), 0, 60000);
            QCOMPARE(filesIn(faultFolder(), QStringLiteral("*.ht*")), QStringList{QStringLiteral("guida.htm")});
            QVERIFY(!QFile::exists(faultFolder() + QStringLiteral("/index.dat")));
        }
    }

    // A screen that goes dark while a fault analysis is prepared wakes on a
    // key, and the waking key does nothing else (an Escape given to the load
    // would give the view up); the keys the load takes meanwhile still count
    // as the user's, so each starts the idle time again.
    void blankedDuringALoadWakesOnAKey()
    {
        QVERIFY(writeFaultAnalyses("[error]\ncount=1\nerror1=P0105\n"));
        makeForm();
        showErrors({QStringLiteral("P0105")});
        auto clock = std::make_shared<TVirtualClock>();
        TClock::setCurrent(clock);
        // A failed check returns from the function at once, so the real clock is put back by a
        // destructor. The blanker is declared later and so is destroyed earlier, while the virtual
        // clock is still in place.
        struct ClockBack
        {
            ~ClockBack() { TClock::setCurrent(nullptr); }
        } clockBack;
        QList<bool> backlight;
        startup::TIdleBlanker blanker;
        blanker.setBacklightSwitch([&backlight](bool on) { backlight << on; });
        blanker.setInterval(60000);
        blanker.activate();

        form->pages.prlistER_AreaErrori->setSelected(0);
        QVERIFY(form->reference.openVQFaultAnalysis());
        QVERIFY(form->reference.faultLoading());
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : form;
        // After 30000 ms of the 60000 ms interval, 30000 are left. The Down key is swallowed by
        // the load but still counts as use, so the full 60000 are left again.
        clock->advance(30000);
        QCOMPARE(blanker.msToBlank(), 30000);
        QTest::keyClick(focus, Qt::Key_Down);
        QCOMPARE(blanker.msToBlank(), 60000);

        // A whole interval without a key blanks the screen. The Escape that follows lights it
        // again, which gives the backlight record off, on, and it must not reach the load: that is
        // why the view still opens below.
        clock->advance(60000);
        QVERIFY(blanker.isBlanked());
        QTest::keyClick(focus, Qt::Key_Escape);
        QVERIFY(!blanker.isBlanked());
        QCOMPARE(backlight, (QList<bool>{false, true}));
        QCOMPARE(blanker.msToBlank(), 60000);
        // The load goes on to show its view.
        QTRY_VERIFY_WITH_TIMEOUT(!form->reference.faultLoading(), 60000);
        QCOMPARE(form->reference.faultMode(), 2);
        QVERIFY(!form->pages.textBrowserDatiVQ->isHidden());
    }

    // System 101 with letter B looks for 101b first and then for 101. The letters "-" and "/" lead
    // to the plain page although a lettered one is there.
    void documentation_data()
    {
        QTest::addColumn<char>("letter");
        QTest::addColumn<QStringList>("archives");   // written, a "!" before a damaged one
        QTest::addColumn<QString>("shown");

        QTest::newRow("both: the lettered one") << 'B' << QStringList{"101b", "101"} << "lettered page";
        QTest::newRow("only the plain one") << 'B' << QStringList{"101"} << "plain page";
        QTest::newRow("no letter") << '-' << QStringList{"101b", "101"} << "plain page";
        QTest::newRow("a letter that is no name") << '/' << QStringList{"101b", "101"} << "plain page";
        // Without an archive nothing is started, so the test expects documentationLoading() to be
        // false straight after the call, unlike in the other rows.
        QTest::newRow("none") << 'B' << QStringList{} << "";
        // Chosen, since it is there, and shown empty: never the page an
        // earlier run unpacked under its name.
        QTest::newRow("damaged lettered one") << 'B' << QStringList{"!101b", "101"} << "";
    }

    void documentation()
    {
        QFETCH(char, letter);
        QFETCH(QStringList, archives);
        QFETCH(QString, shown);
        const QString folder = env.path(kData + QStringLiteral("/docum/ita/"));
        QVERIFY(QDir().mkpath(folder));
        // The name is taken by value because the mark for a damaged archive is cut off before the
        // file name is built.
        for (QString name : archives) {
            const bool damaged = name.startsWith(QLatin1Char('!'));
            name.remove(QLatin1Char('!'));
            const QByteArray page = name.endsWith(QLatin1Char('b'))
                                        ? QByteArray("<html><body>\n<h2>Sistema 101 B</h2>\n<p>lettered page</p>\n")
                                        : QByteArray("<html><body>\n<h2>Sistema 101</h2>\n<p>plain page</p>\n");
            // Plain words under the .zip name can't be unpacked. The file exists, though, and
            // existence is what decides between the lettered page and the plain one, so there is
            // no falling back to 101.
            if (damaged)
                QVERIFY(testsupport::writeFile(folder + name + QStringLiteral(".zip"), "not an archive"));
            else
                QVERIFY(writeScrambled(folder + name + QStringLiteral(".zip"), page + "</body></html>\n"));
        }
        // Pages an earlier run left in the private folder are never shown.
        const QString temporary = getTemporanyPath();
        // The names are those an unpacked 101b or 101 would have. A reader that unpacked without
        // success and then opened the file by name would show this old text.
        for (const char* stale : {"/101b.htm", "/101.htm"})
            QVERIFY(testsupport::writeFile(temporary + QLatin1String(stale), "<p>old page</p>"));
        makeForm();
        form->systemNumber = 101;
        form->session()->systemVariant = letter;
        // Text from another source, which must be gone as soon as loading starts and not just when
        // the page arrives.
        form->pages.txtBswReportDocum->setText(QStringLiteral("report text"));
        form->reference.loadDocumentation();
        // Prepared off the GUI thread: nothing of the earlier text, and the
        // page at the answer.
        QVERIFY(form->pages.txtBswReportDocum->toPlainText().isEmpty());
        QCOMPARE(form->reference.documentationLoading(), !archives.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!form->reference.documentationLoading(), 60000);
        const QString text = form->pages.txtBswReportDocum->toPlainText();
        if (shown.isEmpty())
            QVERIFY2(text.isEmpty(), qPrintable(text));
        else
            QVERIFY2(text.contains(shown), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("old page")));
        // The page read is deleted, wherever it was unpacked.
        QVERIFY(filesIn(folder, QStringLiteral("*.htm")).isEmpty());
        // Both old pages are still there afterwards, so the page shown was unpacked under another
        // place or name, and its deletion did not touch files of the same name here.
        QCOMPARE(filesIn(temporary, QStringLiteral("101*.htm")), (QStringList{"101.htm", "101b.htm"}));
        // cleanup() removes folders of the plugin but not these files in the temporary folder, so
        // they are removed by hand.
        QFile::remove(temporary + QStringLiteral("/101b.htm"));
        QFile::remove(temporary + QStringLiteral("/101.htm"));
    }

    // Reached by keys, the page is loaded by its event in the description
    // while the switch is still under way: its text shows at the answer.
    void documentationByItsPageEvent()
    {
        // The description has to be in place before the form is made. Its event calls
        // loaddocumentation() when the documentation page, number 7, is switched to.
        QVERIFY(writeScrambled(strConfigurationDirectory + QStringLiteral("/diagnosi_configuration.xml"),
                               "<doc>\n<events>\nevent onSwitchingDocumentationPage{\n\tloaddocumentation();\n}\n"
                               "</events>\n</doc>\n"));
        const QString folder = env.path(kData + QStringLiteral("/docum/ita/"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeScrambled(folder + QStringLiteral("101.zip"), "<html><body><p>Pagina 101</p></body></html>\n"));
        makeForm();
        form->systemNumber = 101;
        // The switch does not turn the event loop: the answer comes after it.
        form->switchToPage(7, true, true);
        // The switch has returned and the work is still open, so the page must not rely on a text
        // being there when its event ends.
        QVERIFY(form->reference.documentationLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!form->reference.documentationLoading(), 60000);
        QCOMPARE(form->pages.currentPage, 7);
        QVERIFY2(form->pages.txtBswReportDocum->toPlainText().contains(QStringLiteral("Pagina 101")),
                 qPrintable(form->pages.txtBswReportDocum->toPlainText()));
        // The description lies outside the folders that cleanup() empties, and a form made later
        // would find it.
        QFile::remove(strConfigurationDirectory + QStringLiteral("/diagnosi_configuration.xml"));
    }

    // Keys while the documentation page is prepared go nowhere; Escape
    // leaves the form, and the late answer shows nothing.
    void documentationLeft()
    {
        const QString folder = env.path(kData + QStringLiteral("/docum/ita/"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeScrambled(folder + QStringLiteral("101.zip"), "<html><body><p>plain page</p></body></html>\n"));
        makeForm();
        form->systemNumber = 101;
        // The "-" stands for a system without a letter, so 101.zip is the archive looked for.
        form->session()->systemVariant = '-';
        form->show();
        form->pages.currentPage = 7;
        form->reference.loadDocumentation();
        QVERIFY(form->reference.documentationLoading());
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : form;
        // Right would move to another page if the form took it; while the document is prepared the
        // page number has to stay at 7.
        QTest::keyClick(focus, Qt::Key_Right);
        QCOMPARE(form->pages.currentPage, 7);
        QTest::keyPress(focus, Qt::Key_Escape);
        QTest::keyRelease(focus, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(form->blClosing, 60000);
        // The load counts as given up at the moment the form starts to close, though its work may
        // still be running. That is why the end of the work is awaited separately before the page
        // is checked for late text.
        QVERIFY(!form->reference.documentationLoading());
        QTRY_COMPARE_WITH_TIMEOUT(offthread::running(), 0, 60000);
        QCoreApplication::processEvents();
        QVERIFY(form->pages.txtBswReportDocum->toPlainText().isEmpty());
    }

    // The screen ends (Inizio, the switch-off) while the documentation page
    // is prepared: its keys are let go, and the late answer shows nothing.
    void documentationEndedWithTheScreen()
    {
        const QString folder = env.path(kData + QStringLiteral("/docum/ita/"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeScrambled(folder + QStringLiteral("101.zip"), "<html><body><p>plain page</p></body></html>\n"));
        makeForm();
        form->systemNumber = 101;
        form->session()->systemVariant = '-';
        form->show();
        form->pages.currentPage = 7;
        form->reference.loadDocumentation();
        QVERIFY(form->reference.documentationLoading());
        // Here the end comes from outside and not from a key. endScreen() has to agree at once,
        // without waiting for the document, and the page must stay empty once the late answer has
        // been delivered.
        QVERIFY(form->endScreen(TEndReason::Home));
        QTRY_COMPARE_WITH_TIMEOUT(offthread::running(), 0, 60000);
        QCoreApplication::processEvents();
        QVERIFY(form->pages.txtBswReportDocum->toPlainText().isEmpty());
        QVERIFY(!form->reference.documentationLoading());
    }

    // A long page comes in a piece per turn of the event loop and ends with
    // the whole text; Escape while it comes in leaves the form, and no later
    // piece changes the page.
    void longDocumentationPageComesInPieces()
    {
        // Enough lines that the page can't come in as one piece. The same sentence is repeated so
        // that counting it tells how much of the page has arrived, from 0 up to 4000.
        constexpr int lines = 4000;
        const QString words = QStringLiteral("centralina di iniezione, connettore a 48 vie");
        QByteArray page = "<html><body>\n";
        for (int i = 0; i < lines; ++i)
            page += "<p>" + words.toLatin1() + "</p>\n";
        const QString folder = env.path(kData + QStringLiteral("/docum/ita/"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeScrambled(folder + QStringLiteral("101.zip"), page + "</body></html>\n"));
        makeForm();
        form->systemNumber = 101;
        form->session()->systemVariant = '-';
        form->show();
        form->pages.currentPage = 7;
        TTextEdit* view = form->pages.txtBswReportDocum;
        form->reference.loadDocumentation();
        // Two conditions are needed: documentationLoading() ends when the text has been prepared,
        // documentationComplete() becomes true when the last piece is in the view.
        QTRY_VERIFY_WITH_TIMEOUT(!form->reference.documentationLoading() && form->reference.documentationComplete(),
                                 60000);
        QCOMPARE(view->toPlainText().count(words), lines);

        bool escaped = false;
        // The keys come between the first screen and the next piece.
        connect(view, &QTextEdit::textChanged, form, [this, view, &escaped] {
            if (escaped || view->toPlainText().isEmpty())
                return;
            escaped = true;
            // The timer of 0 ms sends the keys from the event loop after the current change is
            // finished, not from inside the signal while the view is still being altered.
            QTimer::singleShot(0, form, [this] {
                QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : form;
                QTest::keyPress(focus, Qt::Key_Escape);
                QTest::keyRelease(focus, Qt::Key_Escape);
            });
        });
        form->reference.loadDocumentation();
        QTRY_VERIFY_WITH_TIMEOUT(escaped && form->blClosing, 60000);
        // Giving the page up also ends its building, so documentationComplete() becomes true here
        // although part of the text is missing.
        QTRY_VERIFY_WITH_TIMEOUT(form->reference.documentationComplete(), 60000);
        const QString shown = view->toHtml();
        // Fewer lines than 4000 proves that Escape came in between pieces. The turns of the event
        // loop that follow would each give a remaining piece its chance, and the page has to stay
        // identical to the copy taken before.
        QVERIFY(view->toPlainText().count(words) < lines);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(view->toHtml(), shown);
    }

    void bulletins_data()
    {
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("shown");

        // The list ends at the first empty entry: 5 is empty, so 6 is not listed although it names
        // a good file, and four rows remain.
        const QByteArray four = "[infoservice]\n1=a.xml\n2=b.xml\n3=../secret.xml\n4=rotto.xml\n5=\n6=a.xml\n";
        // A row shows the title where one can be read. The name with .. is not opened and
        // rotto.xml breaks off inside its first title, so these two show their names.
        const QStringList listed{"Cinghia di distribuzione", "Spia motore", "../secret.xml", "rotto.xml"};
        QTest::newRow("the second") << four << 1 << listed << "Controllare la spia";
        // What is not shown says why, never the bulletin seen before.
        QTest::newRow("a name with ..") << four << 2 << listed
                                        << QString::fromUtf8("Il nome del bollettino ../secret.xml non è valido.");
        // The expected text stops after "colonna " because the column reported depends on the
        // parser.
        QTest::newRow("one that does not parse")
            << four << 3 << listed << QString::fromUtf8("Il bollettino rotto.xml è danneggiato (riga 1, colonna ");
        // A refused bulletin is named as the list named it: by its title
        // where one was read before the damage; an empty file is said empty.
        const QByteArray refused = "[infoservice]\n1=titolato.xml\n2=vuoto.xml\n";
        // titolato.xml breaks off after a complete title, so the list can still name it by that
        // title. vuoto.xml has none and keeps its file name.
        const QStringList refusedRows{"Sostituzione cinghia di distribuzione e tendicinghia", "vuoto.xml"};
        QTest::newRow("a damaged one with a title")
            << refused << 0 << refusedRows
            << QString::fromUtf8("Il bollettino Sostituzione cinghia di distribuzione e tendicinghia è danneggiato "
                                 "(riga 1, colonna ");
        QTest::newRow("an empty one") << refused << 1 << refusedRows
                                      << QString::fromUtf8("Il file del bollettino vuoto.xml è vuoto.");
        QTest::newRow("left") << four << -1 << listed << "";
        // The first entry is already empty, so the list has no rows even though the second names a
        // file. The box is opened all the same.
        QTest::newRow("empty index") << QByteArray("[infoservice]\n1=\n2=a.xml\n") << -1 << QStringList{} << "";
    }

    void bulletins()
    {
        QFETCH(QByteArray, index);
        QFETCH(int, choice);
        QFETCH(QStringList, rows);
        QFETCH(QString, shown);
        const QString folder = env.path(QStringLiteral("plugins/diagnosi/infoservice/"));
        QVERIFY(testsupport::writeFile(folder + QStringLiteral("101.ifs"), index));
        QVERIFY(writeBulletins(folder));
        QVERIFY(testsupport::writeFile(folder + QStringLiteral("rotto.xml"), "<doc><titolo tipo=\"valore\""));
        QVERIFY(testsupport::writeFile(folder + QStringLiteral("titolato.xml"),
                                       "<doc><titolo tipo=\"valore\" costante=\"Sostituzione cinghia di distribuzione e "
                                       "tendicinghia\"/><paragrafo"));
        // A blank and a line feed count as empty, so this is reported as an empty file and not as
        // a damaged one.
        QVERIFY(testsupport::writeFile(folder + QStringLiteral("vuoto.xml"), " \n"));
        // This well-formed bulletin lies exactly where ../secret.xml leads from the bulletin
        // folder. If a name from the index were followed out of it, the text would appear, in the
        // list or on the page.
        QVERIFY(testsupport::writeFile(
            env.path(QStringLiteral("plugins/diagnosi/secret.xml")),
            "<doc><titolo tipo=\"valore\" costante=\"Segreto\"/><paragrafo tipo=\"valore\" costante=\"segreto\"/>"
            "</doc>\n"));
        makeForm();
        QCOMPARE(form->pages.pageEnabled[8], true);
        form->pages.txtbwsInfoservice->setText(QStringLiteral("bulletin seen before"));
        // A value from elsewhere, so the check below shows that opening the list points the text
        // database at the bulletin folder.
        mendaraDbPath = QStringLiteral("plugins/mendara/testi.db");
        answer = choice;
        // The row chosen is returned even when its bulletin is refused. The reason is then given
        // on the page and not in a second box, which the single entry in boxTexts confirms.
        QCOMPARE(form->reference.chooseInfoservice(), choice);
        QCOMPARE(boxTexts, QStringList{QStringLiteral("Selezione infoservice")});
        QCOMPARE(this->rows, rows);
        if (!rows.isEmpty())
            QCOMPARE(mendaraDbPath, QStringLiteral("plugins/diagnosi/infoservice/testi.db"));
        if (choice < 0) {
            QVERIFY(form->pages.txtbwsInfoservice->isHidden());
            return;
        }
        QVERIFY(!form->pages.txtbwsInfoservice->isHidden());
        QCOMPARE(form->focusWidget(), static_cast<QWidget*>(form->pages.txtbwsInfoservice));
        const QString text = form->pages.txtbwsInfoservice->toPlainText();
        QVERIFY2(text.contains(shown), qPrintable(text));
        // The search leaves out the first letter so that it finds both "Segreto", the title, and
        // "segreto", the paragraph.
        QVERIFY2(!text.contains(QLatin1String("seen before")) && !text.contains(QLatin1String("egreto")), qPrintable(text));
        // One row of the data opens a good bulletin: choice 1 of the index that starts with a.xml.
        // Choice 1 of the other index is vuoto.xml, so the index has to be looked at as well as
        // the choice.
        const bool refused = choice != 1 || !index.startsWith("[infoservice]\n1=a.xml");
        QCOMPARE(text.contains(QLatin1String("Bollettino non disponibile")), refused);
        if (refused) {
            // The page that says why shows whole, its last line too.
            QTextEdit* view = form->pages.txtbwsInfoservice;
            // The page comes in by pieces, and the range of the scroll bar is final only when the
            // last one is in. A maximum of 0 then means that nothing lies below the visible part.
            QTRY_VERIFY(form->pages.txtbwsInfoservice->isPageComplete());
            QCoreApplication::processEvents();
            QVERIFY2(view->verticalScrollBar()->maximum() == 0,
                     qPrintable(QStringLiteral("%1 px of the page below the view").arg(view->verticalScrollBar()->maximum())));
        }
        if (!refused)
            QVERIFY(dialogtest::saveScreen(form, QStringLiteral("diagnosis-bulletin")));
        if (choice == 3)
            QVERIFY(dialogtest::saveScreen(form, QStringLiteral("diagnosis-bulletin-refused")));
    }

    // The list shows at once and takes keys while a title is still being
    // read: Down moves over rows whose titles have not come, Escape leaves,
    // Return opens the bulletin of such a row. Opened again while that
    // title is read, the list has every title once it is. The diagnosis
    // left while the title is read: it goes nowhere, and the reading ends.
    void bulletinListWhileTitlesCome_data()
    {
        QTest::addColumn<int>("downs");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("shown");
        // One Down puts the cursor on the slow bulletin itself; two put it on b.xml, which has to
        // wait behind the slow one for its title because titles are read one after the other.
        QTest::newRow("Escape leaves") << 1 << int(Qt::Key_Escape) << -1 << QString();
        QTest::newRow("Return on a row still untitled") << 2 << int(Qt::Key_Return) << 2 << "Controllare la spia";
    }

    void bulletinListWhileTitlesCome()
    {
        QFETCH(int, downs);
        QFETCH(int, key);
        QFETCH(int, choice);
        QFETCH(QString, shown);
        const QString folder = env.path(QStringLiteral("plugins/diagnosi/infoservice/"));
        // The slow bulletin stands in the middle on purpose: the title before it comes, its own
        // and the one after it do not, so the list shows both kinds of row at once.
        QVERIFY(testsupport::writeFile(folder + QStringLiteral("101.ifs"),
                                       "[infoservice]\n1=a.xml\n2=lento.xml\n3=b.xml\n"));
        QVERIFY(writeBulletins(folder));
        SlowBulletin slow(folder + QStringLiteral("lento.xml"),
                          "<doc><titolo tipo=\"valore\" costante=\"Lettura lenta\"/></doc>\n");
        QVERIFY(slow.start());
        makeForm();

        // The answerer now leaves the bulletin box open for the keys struck below. It is switched
        // back right after the box closes and before any check, so a failed check does not leave
        // it off for the tests that follow.
        answerSelectBoxes = false;
        bool firstCame = false;
        bool slowStill = false;
        int cursor = -1;
        QStringList seen;
        // Runs while chooseInfoservice() is blocked in its box. Findings are stored in locals and
        // checked after the call, because a failed check in here would only leave the lambda and
        // let the box stand open.
        dialogtest::whenModal([&](QWidget* window) {
            auto* box = qobject_cast<TSelectBox*>(window);
            if (!box)
                return;
            // Waits until the first title is in and the reader is held at the second. The keys are
            // struck from that known state.
            firstCame = QTest::qWaitFor(
                [&] {
                    return slow.reading()
                           && box->lstbxItems->GetDescription(0) == QLatin1String("Cinghia di distribuzione");
                },
                60000);
            for (int i = 0; i < downs; ++i)
                keypad::strike(Qt::Key_Down);
            cursor = box->lstbxItems->Selected();
            for (int row = 0; row < box->count(); ++row)
                seen << box->lstbxItems->GetDescription(row);
            // Taken before the last key: true proves that the box took the keys while the title
            // was still held back.
            slowStill = !slow.written();
            keypad::strike(key);
        });
        const int chosen = form->reference.chooseInfoservice();
        answerSelectBoxes = true;
        QVERIFY(firstCame);
        QVERIFY(slowStill);
        QCOMPARE(cursor, downs);
        // The rows still to come show their bulletins' names.
        QCOMPARE(seen, (QStringList{"Cinghia di distribuzione", "lento.xml", "b.xml"}));
        QCOMPARE(chosen, choice);
        if (choice >= 0) {
            const QString text = form->pages.txtbwsInfoservice->toPlainText();
            QVERIFY2(text.contains(shown), qPrintable(text));
        } else {
            // Reached in the Escape case. The reader of the first opening is still held, so this
            // second list starts with a title missing; releasing the bulletin from inside the box
            // lets the rest arrive while the list is on screen.
            const QStringList titled{"Cinghia di distribuzione", "Lettura lenta", "Spia motore"};
            QStringList again;
            dialogtest::whenModal([&](QWidget* window) {
                auto* box = qobject_cast<TSelectBox*>(window);
                if (!box)
                    return;
                const auto rowsOf = [box] {
                    QStringList texts;
                    for (int row = 0; row < box->count(); ++row)
                        texts << box->lstbxItems->GetDescription(row);
                    return texts;
                };
                slow.release();
                if (!QTest::qWaitFor([&] { return rowsOf() == titled; }, 60000))
                    qWarning("the titles did not come");
                again = rowsOf();
                keypad::strike(Qt::Key_Escape);
            });
            answerSelectBoxes = false;
            QCOMPARE(form->reference.chooseInfoservice(), -1);
            answerSelectBoxes = true;
            QCOMPARE(again, titled);
        }

        // In the Return case the reader is still held here, so the form goes in the middle of the
        // reading. The release after it lets the work end, and waiting for that also keeps the
        // bulletin object alive until no reader uses its mutex.
        delete form;
        form = nullptr;
        slow.release();
        QTRY_COMPARE_WITH_TIMEOUT(offthread::running(), 0, 60000);
    }

    // The demo's client-firm files and documentation pages, as its packer
    // writes them, read by the form.
    void demoFiles()
    {
        // Here the files come from the packer and not from the helpers above, so the test shows
        // that what the packer writes and what the form reads agree in folders, names and format.
        QCOMPARE(packer::runCommand(QStringLiteral("clientfirm"),
                                    {testsupport::sourcePath(QStringLiteral("demo")), env.path(QString())}),
                 0);
        makeForm();
        QCOMPARE(form->reference.refMode(), 1);
        QCOMPARE(form->reference.parameterCount(), 4);
        // Mode 2 gives the min of code 1, and mode 3 in the next line the minacc of code 5.
        QCOMPARE(form->readVQParameterValue(2, 1), QStringLiteral("750"));
        QCOMPARE(form->readVQParameterValue(3, 5), QStringLiteral("13.8"));
        QCOMPARE(form->reference.faultMode(), 1);
        QCOMPARE(form->reference.errorCodes(), (QStringList{"p0100", "p0300"}));
        QVERIFY(QFile::exists(env.path(kData + QStringLiteral("/vq/vqe/data/vqe101/P0100.zip"))));
        QVERIFY(QFile::exists(env.path(QStringLiteral("plugins/diagnosi/infoservice/testi.db"))));

        form->systemNumber = 205;
        form->session()->systemVariant = 'B';
        form->reference.loadDocumentation();
        // The same form shows three documents in turn. Each awaited text belongs to one page only,
        // so a wait can't be satisfied by the page left from the load before.
        QTRY_VERIFY_WITH_TIMEOUT(form->pages.txtBswReportDocum->toPlainText().contains(QStringLiteral("BR 8.0 versione B")), 60000);
        form->systemNumber = 111;
        form->session()->systemVariant = 'D';
        form->reference.loadDocumentation();
        QTRY_VERIFY_WITH_TIMEOUT(form->pages.txtBswReportDocum->toPlainText().contains(QStringLiteral("DT 16C versione D")), 60000);
        form->pages.txtBswReportDocum->show();
        QVERIFY(dialogtest::saveScreen(form, QStringLiteral("diagnosis-documentation")));
        form->systemNumber = 101;
        form->session()->systemVariant = 'A';
        form->reference.loadDocumentation();
        QTRY_VERIFY_WITH_TIMEOUT(form->pages.txtBswReportDocum->toPlainText().contains(QStringLiteral("NORDTEC NT 3.1 - Iniezione")), 60000);
    }

    // Rows for names that come from data files. Two dots are refused anywhere in the name, even in
    // "a..b" where they would not climb a folder, while a single dot as in b101_spia.xml is
    // accepted.
    void plainNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("code") << "P0105" << true;
        QTest::newRow("file") << "b101_spia.xml" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dots") << ".." << false;
        QTest::newRow("dots inside") << "a..b" << false;
        QTest::newRow("slash") << "sub/a.xml" << false;
        QTest::newRow("backslash") << "sub\\a.xml" << false;
        QTest::newRow("line feed") << "a\nb" << false;
        // The control characters are appended as QChar so that they arrive as the code points 7f
        // and 85, without depending on how a narrow literal is decoded.
        QTest::newRow("delete") << QString("a") + QChar(0x7f) << false;
        QTest::newRow("C1 control") << QString("a") + QChar(0x85) << false;
    }

    void plainNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(DiagnosisReference::isPlainName(name), plain);
    }
};

// Provides the main function with a QApplication, which the widgets need. The include after it
// brings in the meta-object code of the class, which moc writes to a .moc file because the class
// is declared in a source file and not in a header.
QTEST_MAIN(TestDiagnosisReference)
#include "tst_diagnosisreference.moc"
