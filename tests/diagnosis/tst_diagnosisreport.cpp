// The diagnosis report: placeholders resolved into the texts of the
// language, the value cells, the rows of the infos, of the values saved on
// request and of the first reading, the document with its head and its
// prompts, and leaving the form with the file and its last50diagnosi.dat
// entry. The last test runs a whole session on the module emulator with a
// fixed report clock and compares the report with a golden file byte for
// byte, then opens it in a headless browser (screens under build/screens/).
//
// Prompts (plain dialogs) are answered with keys as a user would; boxes by
// the process-wide modal answerer, which keeps their texts.

#include "core/globals.h"
#include "core/runstate.h"
#include "core/tclock.h"
#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "diagnosis/tdiagnosiform.h"
#include "link/kvomtestrig.h"
#include "link/kvomtiming.h"
#include "services/functionreport.h"
#include "services/last50index.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "tests/dialogs/textfixture.h"
#include "tests/link/kvominstallation.h"
#include "tests/support/catalogues.h"
#include "tests/support/keypad.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/filingsteps.h"
#include "tests/support/foldersyncfailure.h"
#include "tests/support/formmodule.h"
#include "tests/support/headlessbrowser.h"
#include "tests/support/modulerig.h"
#include "tests/support/listrows.h"
#include "widgets/tinputdata.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/ttextedit.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

using namespace linktest;

namespace {

using testsupport::rowsText;

const QDateTime kWhen(QDate(2024, 5, 1), QTime(10, 20, 30));
const QString kGolden = QStringLiteral("tests/diagnosis/diagnosisreport.golden.htm");

// The text a numeric-reference form stands for; everything else as it is.
QString decoded(const QString& html)
{
    static const QRegularExpression reference(QStringLiteral("&#(\\d+);"));
    QString out;
    qsizetype from = 0;
    for (auto it = reference.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out += html.mid(from, m.capturedStart() - from);
        out += QChar(char16_t(m.captured(1).toUInt()));
        from = m.capturedEnd();
    }
    return out + html.mid(from);
}

TparametriA parameter(float value, int decimals, int code, bool enabled = true)
{
    TparametriA p;
    p.value = value;
    p.decimals = static_cast<unsigned char>(decimals);
    p.code = code;
    p.unit = 1;
    p.enabled = enabled ? 1 : 0;
    return p;
}

// A browser's page is more than one colour.
bool hasContent(const QImage& image)
{
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

// Answers the prompts as the keypad does: the text typed into the field
// (replacing a preset), then Return; or Escape. Notes what each asked.
class PromptKeys : public QObject
{
public:
    struct Answer
    {
        QString text;
        bool ok = true;
    };
    QList<Answer> answers;
    QStringList asked;
    // Called on each question before it is answered; true leaves it
    // unanswered (the caller dealt with it).
    std::function<bool(TInputData*)> instead;

    PromptKeys()
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] { answer(); });
        m_timer.start();
    }

private:
    void answer()
    {
        auto* input = qobject_cast<TInputData*>(QApplication::activeModalWidget());
        // An answered prompt hides at once: a visible one is a new question.
        if (!input || !input->isVisible())
            return;
        asked << input->objectName() + QStringLiteral(": ") + input->messageLabel()->text();
        if (instead && instead(input))
            return;
        const Answer a = answers.isEmpty() ? Answer{QString(), false} : answers.takeFirst();
        if (!a.ok) {
            keypad::keyClick(input, Qt::Key_Escape);
            return;
        }
        input->field()->selectAll();
        keypad::keyClicks(input->field(), a.text);
        keypad::keyClick(input->field(), Qt::Key_Return);
    }

    QTimer m_timer;
};

} // namespace

class TestDiagnosisReport : public QObject, protected ModuleBench
{
    Q_OBJECT

    dialogtest::Environment env;
    TDiagnosiForm* form = nullptr;
    std::unique_ptr<PromptKeys> prompts;
    QStringList boxTexts;
    // The answer to a box by its name; Return when none is set. kByKeys
    // leaves the box to the keys a test strikes.
    static constexpr int kByKeys = INT_MIN;
    std::function<int(const QString& name)> boxAnswer;
    QPixmap retryShot;

    void writeTexts()
    {
        QVERIFY(dialogtest::writeModuleTexts(strSubDirFiles));
        const QString diag = strSubDirFiles + QStringLiteral("plugins/diagnosi/text/ita/");
        {
            // The activation names as the installation ships them.
            QTemporaryDir src;
            QVERIFY(QDir().mkpath(src.filePath(QStringLiteral("text/ita"))));
            QVERIFY(testsupport::writeFile(src.filePath(QStringLiteral("text/catalogues.list")),
                                           "languages ita\nparstates plain <lang>/attiva.txt "
                                           "plugins/diagnosi/text/<lang>/attiva.txt\n"));
            QVERIFY(testsupport::writeFile(src.filePath(QStringLiteral("text/ita/attiva.txt")),
                                           "501;Pompa <carburante>;Pompa del carburante\n502;Ventola;Ventola\n"));
            QCOMPARE(packer::runCommand(QStringLiteral("catalogues"), {src.path(), strSubDirFiles}), 0);
        }
        QVERIFY(testsupport::writeFile(diag + QStringLiteral("posst.txt"), "Spento\nAcceso\nGuasto\n"));
        const QString text = strSubDirFiles + QStringLiteral("plugins/text/ita/");
        QVERIFY(QDir().mkpath(text));
        QVERIFY(testsupport::writeFile(text + QStringLiteral("carb.txt"), "1;Benzina;\n2;Diesel;\n"));
        QVERIFY(testsupport::writeFile(text + QStringLiteral("impianti.txt"), "7;Iniezione diesel;\n"));
        QVERIFY(testsupport::writeFile(strSubDirFiles + QStringLiteral("plugins/diagnosi/agreement.ini"),
                                       "[agreement]\nagreement_read=true\n"));
    }

    void selectVehicle()
    {
        TCarDatabase& car = CommonArea->carDatabase;
        car = TCarDatabase();
        // Padded as the vehicle database's fields are.
        car.strMarca = QStringLiteral("VALTORO   ");
        car.strModello = QStringLiteral("MISTRAL      ");
        car.strVersione = QStringLiteral("1.9 JTD");
        car.iCarburante = 2;
        car.iPlantCode = 7;
        car.strEcuKey = QStringLiteral("ECU<1>");
        car.iCarSelected = 1;
    }

    TDiagnosiForm* newForm()
    {
        form = testsupport::withCatalogues(new TDiagnosiForm(nullptr, QByteArray("plugins/diagnosi")));
        return form;
    }

    // The diagnosis index full, saved with its reports ("old 1" the oldest)
    // in last50ad/; false when one of them was not written.
    static bool saveFullDiagnosisIndex()
    {
        if (!QDir().mkpath(QStringLiteral("last50ad")))
            return false;
        TLast50Index index(TLast50Index::Diagnosis);
        for (int n = 1; n <= TLast50Index::kEntries; ++n) {
            TLast50Entry old;
            old.strMarca = QStringLiteral("OLD");
            old.strModello = QString::number(n);
            old.strVersione = QStringLiteral("V");
            old.strFile = QStringLiteral("last50ad/old %1.htm").arg(n);
            if (!testsupport::writeFile(old.strFile, "<html></html>"))
                return false;
            index.addEntry(old);
        }
        return index.save();
    }

    static QString readReport(const QString& path) { return QString::fromUtf8(testsupport::readFile(path)); }

    static void setQueries(bool on)
    {
        globalConfig.querykm = on ? 1 : 0;
        globalConfig.queryoperator = on ? 1 : 0;
        globalConfig.queryplatenumber = on ? 1 : 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(setUpFormCase(env, [this](QGenericFormModal* d) -> TModalAnswer {
            if (auto* box = qobject_cast<TMessageBox*>(d)) {
                boxTexts.append(box->getTextLabel()->text().simplified());
                // The longest box of leaving, kept for a look at 320x240;
                // saved at the end: a full disk may be what it says.
                if (box->objectName() == QLatin1String("reportNotSaved")
                    && boxTexts.last().contains(QLatin1String("Invio per riprovare")))
                    retryShot = box->grab();
                if (boxAnswer) {
                    const int answer = boxAnswer(box->objectName());
                    if (answer != kByKeys)
                        return {true, answer, 0};
                    return {};
                }
            }
            return {true, 1, 0};
        }));
        strReserveLanguage = subDirLanguage;
        strDateFormat = QStringLiteral("dd/MM/yyyy");
        strOwner = QStringLiteral("Kelvaro Diagnostica");
        strReleaseDbAd = QStringLiteral("7.2");
        TReportClock::setFixed(kWhen);
    }

    void cleanupTestCase()
    {
        if (!retryShot.isNull())
            retryShot.save(testsupport::screenshotPath(QStringLiteral("diagnosis-report-retry")));
        tearDownFormCase();
        TReportClock::setFixed(QDateTime());
        setQueries(false);
    }

    void init()
    {
        QString error;
        QVERIFY2(openModule(error), qPrintable(error));
        QVERIFY(fixture::write(*data));
        writeTexts();
        boxTexts.clear();
        boxAnswer = nullptr;
        setQueries(false);
        iSimpleFunctionSel = 0;
        CommonArea->scanCarDatabase = TCarDatabase::null;
        CommonArea->blTpmsFlag = 0;
        selectVehicle();
        CommonArea->pKvomThread = t;
        QDir(QStringLiteral("last50ad")).removeRecursively();
        QFile::remove(QStringLiteral("last50ad"));
        QDir(QStringLiteral("last50diagnosi.dat")).removeRecursively();
        for (const char* name : {"last50diagnosi.dat", "officina.ini", "operatore.ini"})
            QFile::remove(QLatin1String(name));
        QVERIFY(testsupport::writeFile(QStringLiteral("officina.ini"),
                                       "[dati_officina]\ndati_officina_ragione_sociale=Officina Niccol\xc3\xb2 & C.\n"
                                       "dati_officina_indirizzo=Via Po 1\ndati_officina_citta=Torino\n"
                                       "dati_officina_provincia=TO\ndati_officina_telefono=011 555\n"));
        QVERIFY(testsupport::writeFile(QStringLiteral("operatore.ini"), "[operator]\noperator_operator=Mario\n"));
        prompts = std::make_unique<PromptKeys>();
    }

    void cleanup()
    {
        prompts.reset();
        dialogtest::dropPendingModalActions();
        delete form;
        form = nullptr;
        TClock::setCurrent(nullptr);
        if (t) {
            KvomTestRig(*t).iRunState() = TKvomTypes::RUN_IDLE;
            KvomTestRig(*t).blSystemLoaded() = false;
        }
        if (CommonArea)
            CommonArea->pKvomThread = nullptr;
        closeModule();
        iSimpleFunctionSel = 0;
        QFile::remove(QStringLiteral("last50ad"));
    }

    // ---- Placeholders ------------------------------------------------------------

    void placeholders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("simpleFunction");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("caption") << "<b>#*/?04</b>" << 0 << "<b>Nessun errore presente</b>";
        QTest::newRow("caption keeps its blank") << "[#*/?11]" << 0 << "[Errore verificatosi alle ore ]";
        QTest::newRow("info never read") << "#*/?26" << 0 << "Non letto";
        QTest::newRow("captions outside 01-27") << "a#*/?00b#*/?28c#*/?99d#*/?xyz" << 0 << "abcdz";
        QTest::newRow("erase not done, and why") << "#*/?23|#*/?24|#*/?25" << 0
                                                 << "ERRORI NON CANCELLATI|Cancellazione annullata|Il modulo non risponde";
        QTest::newRow("erase not confirmed") << "#*/?27" << 0 << "CANCELLAZIONE ERRORI NON CONFERMATA";
        QTest::newRow("caption cut by the end") << "x#*/?" << 0 << "x";
        QTest::newRow("caption 05 in simple-function mode") << "#*/?05#*/?04" << 1 << "Nessun errore presente";
        QTest::newRow("caption 05") << "#*/?05" << 0 << "PRIMA LETTURA PARAMETRI/STATI";
        QTest::newRow("parameter") << "#*/^101@" << 0 << "Giri F1 motore";
        QTest::newRow("unit") << "#*/)1@" << 0 << "\u00B0C";
        QTest::newRow("operand no number reads 0") << "#*/)x1@" << 0 << "giri/min";
        QTest::newRow("state") << "(#*/(201@)" << 0 << "(UP DN S)";
        QTest::newRow("state value") << "#*/$2@" << 0 << "Guasto";
        QTest::newRow("info") << "#*/\u00A3301@" << 0 << "Telaio";
        QTest::newRow("activation entry") << "#*/%0@ #*/%1@" << 0 << "Pompa <carburante> Ventola";
        QTest::newRow("activation entry outside") << "[#*/%2@|#*/%-1@|#*/%99999999999@]" << 0 << "[||]";
        QTest::newRow("unknown code") << "[#*/^999@|#*/(5@|#*/\u00A3999@]" << 0 << "[||]";
        QTest::newRow("no @ stays") << "#*/(201@#*/^12" << 0 << "UP DN S#*/^12";
        QTest::newRow("every kind in one text")
            << "#*/?15:#*/^101@=#*/)0@;#*/(201@=#*/$1@;#*/%1@;#*/\u00A3302@" << 0
            << "INFORMAZIONI TECNICHE:Giri F1 motore=giri/min;UP DN S=Acceso;Ventola;Software";
    }

    void placeholders()
    {
        QFETCH(QString, text);
        QFETCH(int, simpleFunction);
        QFETCH(QString, resolved);
        newForm();
        form->lists.numAttivazioni = 2;
        form->lists.attivazioni[0].code = 501;
        form->lists.attivazioni[1].code = 502;
        iSimpleFunctionSel = simpleFunction;
        QString html = text;
        form->elaborateHtmlTranslations(html);
        QCOMPARE(decoded(html), resolved);
        // Resolved texts reach the page as character references only.
        QVERIFY(!html.contains(QLatin1Char('<')) || text.contains(QLatin1Char('<')));
    }

    void errorPlaceholder()
    {
        newForm();
        TerroriA error;
        error.code = 0x4123;
        error.letterClass = 0x23;
        error.codeLength = 1;
        QString description, description2, codeText, kindText, shortCode, fullCode;
        const TModuleSession::Catalogues& tables = form->session()->catalogues();
        CommonArea->errorSettingCode.getCodeError(error, tables.fileErroriSae, tables.fileErroriMake, description,
                                                  description2, codeText, kindText, shortCode, fullCode);
        QVERIFY(!(description + shortCode).isEmpty());
        // The two digits behind "@" are the raw-code flag, and go with it.
        QString html = QStringLiteral("[#*/!16675@01]");
        form->elaborateHtmlTranslations(html);
        QCOMPARE(decoded(html), QLatin1Char('[') + description + shortCode + QLatin1Char(']'));
    }

    // ---- Value cells -------------------------------------------------------------------

    void valueCells_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("savedText");
        QTest::addColumn<QString>("savedSimple");
        QTest::addColumn<QString>("firstReading");
        QTest::newRow("valid") << 12.345f << 101 << true << "12.35" << "12.35" << "12.35";
        QTest::newRow("fd mark") << 4261281280.0f << 101 << true << ">><<" << ">><<" << ">><<";
        QTest::newRow("fe mark") << 4278124288.0f << 101 << true << "0" << "--------" << "--------";
        QTest::newRow("not available") << 4294967296.0f << 101 << true << "--------" << "--------" << "--------";
        QTest::newRow("not read") << -2000000.0f << 101 << true << "--------" << "--------" << "--------";
        QTest::newRow("not polled") << 12.0f << 101 << false << "--------" << "--------" << "--------";
        QTest::newRow("no code") << 12.0f << 0 << true << "--------" << "--------" << "--------";
        QTest::newRow("no code, fd mark") << 4261281280.0f << 0 << true << ">><<" << "--------" << ">><<";
        QTest::newRow("no code, fe mark") << 4278124288.0f << 0 << true << "0" << "--------" << "--------";
    }

    void valueCells()
    {
        QFETCH(float, value);
        QFETCH(int, code);
        QFETCH(bool, enabled);
        QFETCH(QString, savedText);
        QFETCH(QString, savedSimple);
        QFETCH(QString, firstReading);
        const TparametriA p = parameter(value, 2, code, enabled);
        QCOMPARE(DiagnosisReport::reportValueCell(p, false, true), savedText);
        QCOMPARE(DiagnosisReport::reportValueCell(p, true, true), savedSimple);
        QCOMPARE(DiagnosisReport::reportValueCell(p, false, false), firstReading);
        QCOMPARE(DiagnosisReport::reportValueCell(p, true, false), firstReading);
    }

    // ---- Rows -----------------------------------------------------------------------------

    void infoRows()
    {
        newForm();
        form->lists.numInfo = 4;
        form->lists.info[0].code = 301;
        std::strcpy(form->lists.info[0].text, "  WDB<2>&  ");
        form->lists.info[0].enabled = 1;
        form->lists.info[1].code = 302;
        std::strcpy(form->lists.info[1].text, "#");
        form->lists.info[1].enabled = 1;
        form->lists.info[2].code = 36;
        std::strcpy(form->lists.info[2].text, "hidden");
        // One the module never gave is said to be not read, not left blank.
        form->lists.info[3].code = 303;
        std::strcpy(form->lists.info[3].text, "  ");
        form->lists.info[3].enabled = 1;
        form->saveInfoToReport();
        const QString rows = rowsText(form->report.rows());
        QVERIFY2(rows.contains(QStringLiteral("#*/\u00A3301@</font></td>\n<td width=\"40%\"><font size=\"5\" "
                                              "face=\"Arial\">WDB&lt;2&gt;&amp;</font></td>\n</tr>")),
                 qPrintable(rows));
        QVERIFY(rows.contains(QStringLiteral("#*/\u00A3302@</font></td>\n<td width=\"40%\"><font size=\"5\" "
                                             "face=\"Arial\">#*/?16</font></td>")));
        QVERIFY(rows.contains(QStringLiteral("#*/\u00A3303@</font></td>\n<td width=\"40%\"><font size=\"5\" "
                                             "face=\"Arial\">#*/?26</font></td>")));
        QVERIFY(!rows.contains(QStringLiteral("#*/\u00A336@")));
        QVERIFY(rows.startsWith(QStringLiteral("<br><table")));
        QVERIFY(rows.endsWith(QStringLiteral("</tbody></table>\n")));
    }

    void savedValues_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("values");
        QTest::newRow("text view") << 0 << "12.5|0|#*/$2@";
        QTest::newRow("simple page") << 1 << "7.0|--------|#*/$1@";
        QTest::newRow("no view") << 2 << "";
    }

    void savedValues()
    {
        QFETCH(int, view);
        QFETCH(QString, values);
        newForm();
        // Not talking to the control unit: a box says so, and nothing is saved.
        KvomTestRig(*t).blSystemLoaded() = true;
        form->saveDataToReport();
        QCOMPARE(form->report.rows().count, 0);
        QCOMPARE(boxTexts.size(), 1);
        QVERIFY(boxTexts.first().startsWith(QStringLiteral("Comunicazione con l'impianto")));

        KvomTestRig(*t).iRunState() = TKvomTypes::RUN_COMMUNICATE;
        form->lists.useSpLists = view;
        form->lists.parametri[3] = parameter(12.5f, 1, 101);
        form->lists.parametri[4] = parameter(4278124288.0f, 1, 101);
        form->lists.stati[0].code = 201;
        form->lists.stati[0].value = 2;
        form->lists.rowsParametri[0] = {3, true};
        form->lists.rowsParametri[1] = {0, false};
        form->lists.rowsParametri[2] = {4, true};
        form->lists.rowsStati[0] = {0, true};
        form->lists.numRowsParametri = 3;
        form->lists.numRowsStati = 1;
        form->lists.parametriSp[0] = parameter(7.0f, 1, 101);
        form->lists.parametriSp[1] = parameter(4278124288.0f, 1, 101);
        form->lists.statiSp[0].code = 201;
        form->lists.statiSp[0].value = 1;
        form->lists.rowsParametriSp[0] = {0, true};
        form->lists.rowsParametriSp[1] = {1, true};
        form->lists.rowsStatiSp[0] = {0, true};
        form->lists.numRowsParametriSp = 2;
        form->lists.numRowsStatiSp = 1;
        boxTexts.clear();
        form->saveDataToReport();
        if (values.isEmpty()) {
            // Nothing to save: said, and no empty section filed.
            QCOMPARE(boxTexts, QStringList{QStringLiteral("Nessun parametro o stato da salvare. Nessun dato salvato.")});
            QCOMPARE(form->report.rows().count, 0);
            return;
        }
        QCOMPARE(boxTexts, QStringList{QStringLiteral("Dati salvati nel report")});
        const QString rows = rowsText(form->report.rows());
        QVERIFY(rows.contains(QStringLiteral("<b>#*/?06</b></font></td>\n<td width=\"20%\"><font size=\"5\" "
                                             "face=\"Arial\"><b>10:20</b></font></td>\n")));
        QStringList cells;
        static const QRegularExpression cell(QStringLiteral("<td width=\"20%\"><font size=\"5\" face=\"Arial\">"
                                                            "([^<#]*|#\\*/\\$\\d+@)</font></td>\n"));
        for (auto it = cell.globalMatch(rows); it.hasNext();)
            cells << it.next().captured(1);
        QCOMPARE(cells.join(QLatin1Char('|')), values);
        QVERIFY(rows.endsWith(QStringLiteral("</tbody></table>\n")));
    }

    void firstReading_data()
    {
        QTest::addColumn<QList<int>>("errors");
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("simpleFunction");
        QTest::addColumn<QString>("part");
        QTest::newRow("errors and text view")
            << QList<int>{0x0301, -1, 0x0420} << 0 << 0
            << "#*/^101@</font></td>\n<td width=\"20%\"><font size=\"5\" face=\"Arial\">--------</font></td>";
        QTest::newRow("only negative codes") << QList<int>{-5, -1} << 0 << 0 << "<br><font size=\"5\" "
                                                                                "face=\"Arial\">#*/?04</font>\n";
        QTest::newRow("simple page rows") << QList<int>{} << 1 << 0
                                          << "<tbody>\n<tr><td width=\"60%\"><font size=\"5\" face=\"Arial\">#*/^102@";
        QTest::newRow("simple-function mode") << QList<int>{} << 0 << 1
                                              << "#*/?05</b></font></p>\n<table width=\"100%\" border=\"0\" "
                                                 "cellspacing=\"1\" cellpadding=\"1\">\n<tbody>\n</tbody></table>\n"
                                                 "<br>\n";
    }

    void firstReading()
    {
        QFETCH(QList<int>, errors);
        QFETCH(int, view);
        QFETCH(int, simpleFunction);
        QFETCH(QString, part);
        newForm();
        iSimpleFunctionSel = simpleFunction;
        form->lists.numErrori = int(errors.size());
        for (int i = 0; i < errors.size(); ++i)
            form->lists.errori[i].code = errors.at(i);
        form->lists.useSpLists = view;
        form->lists.parametri[0] = parameter(4278124288.0f, 1, 101);
        form->lists.rowsParametri[0] = {0, true};
        form->lists.numRowsParametri = 1;
        form->lists.numRowsStati = 0;
        form->lists.parametriSp[0] = parameter(3.0f, 1, 102);
        form->lists.rowsParametriSp[0] = {0, true};
        form->lists.numRowsParametriSp = 1;
        form->lists.numRowsStatiSp = 0;
        form->timerGrabValues->start(TDiagnosiForm::kFirstReadingMs);
        QMetaObject::invokeMethod(form, "grabValues");
        QVERIFY(form->report.firstReadingDone());
        QVERIFY(!form->timerGrabValues->isActive());
        const QString rows = rowsText(form->report.rows());
        QVERIFY2(rows.contains(part), qPrintable(rows));
        QVERIFY(rows.contains(QStringLiteral("#*/?15")));
        QCOMPARE(rows.count(QStringLiteral("#*/?04")), errors.contains(0x0301) ? 0 : 1);
        if (errors.contains(0x0301)) {
            // One row for each error of a code not below 0, in list order.
            const QString first = form->report.errorRow(form->lists.errori[0]);
            const QString second = form->report.errorRow(form->lists.errori[2]);
            QVERIFY(rows.contains(first + QLatin1Char('\n') + second + QLatin1Char('\n')));
        }
        QCOMPARE(rows.contains(QStringLiteral("#*/^102@")), view != 0);
    }

    void tpmsModeTakesNoReading()
    {
        newForm();
        form->tpms.setCoding(true);
        QMetaObject::invokeMethod(form, "grabValues");
        // The moment belongs to the check of the sensor codes: its errors
        // come under their own caption, and no reading of values is taken.
        bool sensorCheck = false;
        for (const TList::Item* item = form->report.rows().head.get(); item; item = item->next.get()) {
            QVERIFY(!item->text.contains(QLatin1String("#*/?03")));
            QVERIFY(!item->text.contains(QLatin1String("#*/?05")));
            sensorCheck = sensorCheck || item->text.contains(QLatin1String("#*/?21"));
        }
        QVERIFY(sensorCheck);
    }

    // ---- The document ------------------------------------------------------------------

    void body_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("ending");
        QTest::newRow("no rows") << 0 << "</tbody></table><p></body></html>";
        QTest::newRow("three rows") << 3 << "</tbody></table><p>r1r2r3<br></body></html>";
        QTest::newRow("seven rows") << 7 << "</tbody></table><p>r1r2r3r4r5<br>r6r7</body></html>";
    }

    void body()
    {
        QFETCH(int, rows);
        QFETCH(QString, ending);
        newForm();
        for (int i = 1; i <= rows; ++i)
            form->report.addRow(QStringLiteral("r%1").arg(i));
        form->elaborateReport(QString());
        QVERIFY(form->report.written());
        const QString html = readReport(form->report.file());
        QVERIFY2(html.endsWith(ending), qPrintable(html.right(120)));
        // Writing the report changes none of its rows.
        QCOMPARE(form->report.rows().count, rows);
    }

    void headAndVehicle()
    {
        newForm();
        form->elaborateReport(QStringLiteral("first_start"));
        QVERIFY(!QFile::exists(form->report.file()));
        QCOMPARE(form->report.file(), QStringLiteral("last50ad/VALTORO MISTRAL 2024-05-01 10-20-30.htm"));

        form->elaborateReport(QString());
        const QString html = readReport(form->report.file());
        QVERIFY(html.startsWith(QStringLiteral("<html><head></head><body><table width=\"100%\" border=\"0\"><tbody>")));
        // The page shows runs of blanks as one.
        const QString text = decoded(html).simplified();
        QVERIFY(text.contains(QStringLiteral("<b>Kelvaro Diagnostica<td width=\"30%\">")));
        QVERIFY(text.contains(QStringLiteral("Officina Niccolò & C.<br>Via Po 1<br>Torino (TO)<br>011 555")));
        QVERIFY(text.contains(QStringLiteral("<b>VALTORO Diesel</font>")));
        QVERIFY(text.contains(QStringLiteral("<b>ID:ECU<1></font>")));
        QVERIFY(text.contains(QStringLiteral("<b>MISTRAL 1.9 JTD</font>")));
        QVERIFY(text.contains(QStringLiteral("Versione Autodiagnosi: 7.2</font>")));
        QVERIFY(text.contains(QStringLiteral("<b>Iniezione diesel</font>")));
        // Outside texts reach the page only as character references.
        QVERIFY(!html.contains(QStringLiteral("ECU<1>")));
        QVERIFY(!html.contains(QStringLiteral("& C.")));
        QVERIFY(prompts->asked.isEmpty());
        QCOMPARE(form->pages.txtBswReportDocum->font().pointSize(), 8);
        QVERIFY(form->pages.txtBswReportDocum->toPlainText().contains(QStringLiteral("MISTRAL 1.9 JTD")));
    }

    // A vehicle of a TPMS import has no record in the database: the report
    // identifies its system by the number the import names, not by the
    // record a vehicle chosen before left behind.
    void importedVehicleIsIdentifiedByItsSystem()
    {
        CommonArea->blTpmsFlag = 1;
        CommonArea->strTpmsIdSistema = QStringLiteral("4701");
        newForm();
        form->elaborateReport(QString());
        const QString text = decoded(readReport(form->report.file())).simplified();
        QVERIFY2(text.contains(QStringLiteral("<b>ID:4701</font>")), qPrintable(text.left(900)));
        QVERIFY(!text.contains(QStringLiteral("ECU<1>")));
    }

    void promptsAskedOncePerForm()
    {
        setQueries(true);
        newForm();
        prompts->answers = {{QStringLiteral("1&2<3>")}, {QStringLiteral("Luigi")}, {QStringLiteral("AB<1>&")}};
        form->elaborateReport(QString());
        QCOMPARE(prompts->asked, QStringList({"inputData3: Inserire il chilometraggio del veicolo",
                                              "inputData2: Nome operatore:", "inputData3: Targa Veicolo"}));
        QString html = readReport(form->report.file());
        QVERIFY2(html.contains(QStringLiteral(": 1&amp;2&lt;3&gt;</b>")), qPrintable(html));
        QVERIFY(html.contains(QStringLiteral(": AB&lt;1&gt;&amp;</b>")));
        QVERIFY(decoded(html).contains(QStringLiteral("<b>Nome operatore: Luigi</b>")));
        QCOMPARE(TIniFiles(QStringLiteral("operatore.ini"), false)
                     .GetStringValue(QStringLiteral("operator"), QStringLiteral("operator"), QString()),
                 QStringLiteral("Luigi"));

        // A later report of the same form asks nothing again and holds what
        // was given.
        prompts->asked.clear();
        form->elaborateReport(QString());
        QVERIFY(prompts->asked.isEmpty());
        html = readReport(form->report.file());
        QVERIFY(html.contains(QStringLiteral(": 1&amp;2&lt;3&gt;</b>")));
        QVERIFY(html.contains(QStringLiteral(": AB&lt;1&gt;&amp;</b>")));
        QVERIFY(decoded(html).contains(QStringLiteral("<b>Nome operatore: Luigi</b>")));
    }

    // The form destroyed while one of its prompts waits (a script, the main
    // window leaving) takes the prompt along: nothing of the form is touched
    // after it, the prompt is not deleted twice, and nothing is written.
    void formDestroyedDuringPrompt_data()
    {
        QTest::addColumn<int>("at");
        QTest::newRow("km") << 0;
        QTest::newRow("operator") << 1;
        QTest::newRow("plate") << 2;
    }

    void formDestroyedDuringPrompt()
    {
        QFETCH(int, at);
        setQueries(true);
        newForm();
        form->report.addRow(QStringLiteral("r1"));
        const QString file = form->report.file();
        prompts->answers = {{QStringLiteral("120")}, {QStringLiteral("Luigi")}, {QStringLiteral("AB123")}};
        QPointer<TInputData> prompt;
        prompts->instead = [&](TInputData* input) {
            if (prompts->asked.size() != at + 1)
                return false;
            prompt = input;
            delete form;
            form = nullptr;
            return true;
        };
        form->elaborateReport(QString());
        QVERIFY(!form);
        QVERIFY(!prompt);
        QCOMPARE(prompts->asked.size(), at + 1);
        QVERIFY(!QFile::exists(file));
    }

    // The report page wrote the report with the km and the plate typed; the
    // report saved on leaving, which takes its place, holds them too, in
    // the language then shown, and the operator is not asked a second time.
    void leavingKeepsWhatWasTyped_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("km");
        QTest::addColumn<QString>("plate");
        QTest::newRow("Italian") << false << QStringLiteral("Km percorsi: 123456")
                                 << QStringLiteral("Targa Veicolo: AB123CD");
        QTest::newRow("English") << true << QStringLiteral("Kilometres driven: 123456")
                                 << QStringLiteral("Number plate: AB123CD");
    }

    void leavingKeepsWhatWasTyped()
    {
        QFETCH(bool, english);
        QFETCH(QString, km);
        QFETCH(QString, plate);
        setQueries(true);
        newForm();
        form->runMode = 0;
        form->report.setPending(true);
        prompts->answers = {{QStringLiteral("123456")}, {QStringLiteral("Luigi")}, {QStringLiteral("AB123CD")}};
        form->elaborateReport(QString());
        QCOMPARE(prompts->asked.size(), 3);
        QVERIFY(decoded(readReport(form->report.file())).contains(QStringLiteral("Km percorsi: 123456")));

        QTemporaryDir translations;
        if (english) {
            const QString ts = translations.filePath(QStringLiteral("english.ts"));
            const QString qm = translations.filePath(QStringLiteral("english.qm"));
            QVERIFY(testsupport::writeFile(
                ts, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"en\">\n"
                    "<context>\n<name>TTranslator</name>\n"
                    "<message><source>Km percorsi</source><translation>Kilometres driven</translation></message>\n"
                    "<message><source>Targa Veicolo</source><translation>Number plate</translation></message>\n"
                    "<message><source>Nome operatore:</source><translation>Operator name:</translation></message>\n"
                    "</context>\n</TS>\n"));
            if (!testsupport::compileTranslation(ts, qm))
                QSKIP("lrelease is not installed");
            TTranslator::getInstance()->installTranslator(qm);
        }
        const bool closed = form->endScreen(TEndReason::Back);
        if (english)
            TTranslator::getInstance()->closeTranslator();
        QVERIFY(closed);
        QCOMPARE(prompts->asked.size(), 3);
        QVERIFY(form->report.filed());
        const QString saved = TLast50Index(TLast50Index::Diagnosis).entry(1).strFile;
        QCOMPARE(saved, form->report.file());
        const QString text = decoded(readReport(saved));
        QVERIFY2(text.contains(km), qPrintable(text));
        QVERIFY(text.contains(plate));
        QVERIFY(text.contains(english ? QStringLiteral("Operator name: Luigi") : QStringLiteral("Nome operatore: Luigi")));
    }

    // The demo's English translation gives every heading of the report its
    // English text ("ID" reads the same).
    void demoTranslatesEveryHeading()
    {
        QTemporaryDir dir;
        const QString qm = dir.filePath(QStringLiteral("english.qm"));
        if (!testsupport::compileTranslation(testsupport::sourcePath(QStringLiteral("demo/translations/english.ts")), qm))
            QSKIP("lrelease is not installed");
        TTranslator* translator = TTranslator::getInstance();
        translator->installTranslator(qm);
        QStringList italian;
        for (int n = 1; !DiagnosisReport::reportCaption(n).isEmpty(); ++n) {
            const QString caption = DiagnosisReport::reportCaption(n);
            if (caption != QLatin1String("ID") && translator->getTranslation(caption) == caption)
                italian << caption;
        }
        translator->closeTranslator();
        QVERIFY2(italian.isEmpty(), qPrintable(italian.join(QStringLiteral(" | "))));
    }

    // A form used again after it filed its report (the TPMS road keeps the
    // form) writes another file and asks for the vehicle data again; the
    // report filed first stays as it was.
    void formUsedAgainStartsAnotherReport()
    {
        TClock::setCurrent(std::make_shared<TVirtualClock>());
        setQueries(true);
        newForm();
        form->runMode = 0;
        form->report.setPending(true);
        prompts->answers = {{QStringLiteral("111")}, {QStringLiteral("Luigi")}, {QStringLiteral("AA111AA")}};
        QVERIFY(form->endScreen(TEndReason::Back));
        QVERIFY(form->report.filed());
        const QString first = form->report.file();

        // Started again without a module: the load fails at once.
        TReportClock::setFixed(kWhen.addSecs(600));
        CommonArea->pKvomThread = nullptr;
        form->runPlugin(0);
        CommonArea->pKvomThread = t;
        TReportClock::setFixed(kWhen);
        QVERIFY(form->report.file() != first);
        form->report.setPending(true);
        prompts->answers = {{QStringLiteral("222")}, {QStringLiteral("Anna")}, {QStringLiteral("BB222BB")}};
        QVERIFY(form->endScreen(TEndReason::Back));
        QCOMPARE(prompts->asked.size(), 6);
        const TLast50Index index(TLast50Index::Diagnosis);
        QCOMPARE(index.entry(1).strFile, form->report.file());
        QCOMPARE(index.entry(2).strFile, first);
        QVERIFY(decoded(readReport(first)).contains(QStringLiteral("Targa Veicolo: AA111AA")));
        QVERIFY(decoded(readReport(form->report.file())).contains(QStringLiteral("Targa Veicolo: BB222BB")));
    }

    void cancelledPromptsLeaveABlank()
    {
        setQueries(true);
        globalConfig.queryoperator = 0;
        newForm();
        prompts->answers = {{QStringLiteral("99"), false}, {QString(), false}};
        form->elaborateReport(QString());
        QCOMPARE(prompts->asked.size(), 2);
        QCOMPARE(form->report.km(), QStringLiteral(" "));
        QCOMPARE(form->report.plate(), QStringLiteral(" "));
        const QString text = decoded(readReport(form->report.file()));
        QVERIFY(text.contains(QStringLiteral("Km percorsi:  </b>")));
        QVERIFY(!text.contains(QStringLiteral("Nome operatore")));
    }

    void hiddenModelAndVersionAskNothing()
    {
        setQueries(true);
        newForm();
        form->hideModel = true;
        form->hideVersion = true;
        form->elaborateReport(QString());
        QVERIFY(prompts->asked.isEmpty());
        const QString text = decoded(readReport(form->report.file())).simplified();
        QVERIFY(text.contains(QStringLiteral("VALTORO Diesel")));
        QVERIFY(!text.contains(QStringLiteral("MISTRAL")));
        QVERIFY(!text.contains(QStringLiteral("Iniezione diesel")));
        // All four hidden: no vehicle block at all.
        form->hideMaker = true;
        form->hideFuel = true;
        form->elaborateReport(QString());
        QVERIFY(readReport(form->report.file()).endsWith(QStringLiteral("</tbody></table></body></html>")));
    }

    void missingWorkshopAndOperatorFiles()
    {
        QFile::remove(QStringLiteral("officina.ini"));
        QFile::remove(QStringLiteral("operatore.ini"));
        globalConfig.queryoperator = 1;
        newForm();
        prompts->answers = {{QString(), true}};
        form->elaborateReport(QString());
        const QString html = readReport(form->report.file());
        QVERIFY(html.contains(QStringLiteral("<font size=\"4\" face=\"Arial\"><br><br> ()<br></font></td>")));
        QVERIFY(decoded(html).contains(QStringLiteral("<b>Nome operatore: </b>")));
    }

    // ---- Leaving the form ----------------------------------------------------------------

    void closeFilesTheReport_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("entry");
        QTest::newRow("diagnosis") << 0 << true;
        QTest::newRow("EOBD") << 1 << false;
        QTest::newRow("never run") << -1 << false;
    }

    void closeFilesTheReport()
    {
        QFETCH(int, mode);
        QFETCH(bool, entry);
        // Fifty reports filed before; the oldest goes with this one.
        QVERIFY(saveFullDiagnosisIndex());
        newForm();
        form->runMode = mode;
        form->report.setPending(true);
        form->report.addRow(QStringLiteral("row"));
        form->report.noteError(769);
        form->lists.listAttivazioni.addItem(QStringLiteral("501"), false);
        QVERIFY(form->endScreen(TEndReason::Back));

        QVERIFY(!form->report.pending());
        QVERIFY(QFile::exists(form->report.file()));
        QCOMPARE(form->report.filed(), entry);
        QCOMPARE(form->report.rows().count, 0);
        QCOMPARE(form->report.errorCodes().count, 0);
        QCOMPARE(form->lists.listAttivazioni.count, 0);
        QVERIFY(form->pages.txtBswReportDocum->toPlainText().isEmpty());
        const TLast50Index index(TLast50Index::Diagnosis);
        if (!entry) {
            QCOMPARE(index.entry(1).strFile, QStringLiteral("last50ad/old 50.htm"));
            return;
        }
        const TLast50Entry newest = index.entry(1);
        // The database's padding stays out of the entry, as out of the name.
        QCOMPARE(newest.strMarca, QStringLiteral("VALTORO"));
        QCOMPARE(newest.strModello, QStringLiteral("MISTRAL"));
        QVERIFY(testsupport::readFile(index.path()).contains("diagnosi1_marca=VALTORO\n"));
        QCOMPARE(newest.strVersione, QStringLiteral("1.9 JTD"));
        QCOMPARE(newest.iCarburante, 2);
        QCOMPARE(newest.iPlant, 7);
        QCOMPARE(newest.strData, QStringLiteral("01/05/2024"));
        QCOMPARE(newest.strOra, QStringLiteral("10:20:30"));
        QCOMPARE(newest.strFile, form->report.file());
        QCOMPARE(index.entry(2).strFile, QStringLiteral("last50ad/old 50.htm"));
        QCOMPARE(index.entry(50).strFile, QStringLiteral("last50ad/old 2.htm"));
        QVERIFY(!QFile::exists(QStringLiteral("last50ad/old 1.htm")));
    }

    // A diagnosis started by its system number or as EOBD names no vehicle:
    // its report is listed all the same, by its system and its date, and
    // leaves the folder when its entry leaves the index.
    void reportWithoutVehicleIsListedAndLeavesWithItsEntry()
    {
        // The record the system-number and EOBD buttons load.
        CommonArea->carDatabase = TCarDatabase::null;
        CommonArea->carDatabase.iPlantCode = 7;
        newForm();
        form->runMode = 0;
        form->report.setPending(true);
        form->report.addRow(QStringLiteral("row"));
        QVERIFY(form->endScreen(TEndReason::Back));
        QVERIFY(form->report.filed());
        const QString file = form->report.file();
        QVERIFY(QFileInfo(file).isFile());
        {
            const QList<TLast50Entry> listed = TLast50Index(TLast50Index::Diagnosis).listedEntries();
            QCOMPARE(listed.size(), 1);
            QCOMPARE(listed.first().strFile, file);
            QCOMPARE(listed.first().iPlant, 7);
            QCOMPARE(listed.first().strData, QStringLiteral("01/05/2024"));
            QVERIFY(!listed.first().hasVehicle());
        }
        // Fifty reports filed after it: its entry leaves, and its report.
        for (int n = 1; n <= TLast50Index::kEntries; ++n) {
            TLast50Index index(TLast50Index::Diagnosis);
            TLast50Entry later;
            later.strVersione = QStringLiteral("V");
            later.strFile = QStringLiteral("last50ad/later %1.htm").arg(n);
            QVERIFY(testsupport::writeFile(later.strFile, "<html></html>"));
            index.addEntry(later);
            QVERIFY(index.save());
            QCOMPARE(QFileInfo::exists(file), n < TLast50Index::kEntries);
        }
    }

    // Only Return gives an unsaved report up: Right on the question, which
    // the other boxes take as Return, leaves it open; Esc goes back to
    // trying, and the report is saved once the disk has room.
    void rightOnTheQuestionKeepsTheReport()
    {
        newForm();
        form->runMode = 0;
        form->report.setPending(true);
        form->report.addRow(QStringLiteral("row of the session"));
        auto limit = std::make_unique<testsupport::FileSizeLimit>(512);
        QVERIFY(limit->ok());
        int notSaved = 0;
        boxAnswer = [&](const QString& name) {
            if (name == QLatin1String("reportLeaveUnsaved"))
                return kByKeys;
            if (++notSaved == 1)
                return -1;
            limit.reset();
            return 1;
        };
        QStringList seen;
        QTimer keys;
        keys.setInterval(20);
        connect(&keys, &QTimer::timeout, this, [&] {
            QPointer<TMessageBox> box = qobject_cast<TMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box->objectName() != QLatin1String("reportLeaveUnsaved"))
                return;
            keys.stop();
            keypad::strike(Qt::Key_Right);
            seen << (box && box->isVisible() ? QStringLiteral("asked after Right") : QStringLiteral("gone"));
            if (box && box->isVisible())
                keypad::strike(Qt::Key_Escape);
        });
        keys.start();
        QVERIFY(form->endScreen(TEndReason::Back));
        limit.reset();
        QCOMPARE(seen, QStringList({"asked after Right"}));
        QVERIFY(form->report.written());
        QVERIFY(form->report.filed());
        QVERIFY(readReport(form->report.file()).contains(QStringLiteral("row of the session")));
    }

    void importedVehicleNamesTheEntry()
    {
        CommonArea->blTpmsFlag = 1;
        CommonArea->strReportMarca = QStringLiteral("IMPORT");
        CommonArea->strReportModello = QStringLiteral("M");
        CommonArea->strReportVersione = QStringLiteral("2019");
        newForm();
        form->runMode = 0;
        form->report.setPending(true);
        QVERIFY(form->endScreen(TEndReason::Back));
        const TLast50Entry newest = TLast50Index(TLast50Index::Diagnosis).entry(1);
        QCOMPARE(newest.strMarca, QStringLiteral("IMPORT"));
        QCOMPARE(newest.strVersione, QStringLiteral("2019"));
        QCOMPARE(newest.iPlant, 7);
    }

    // A report or an entry that could not be written is said so, with the
    // reason; a report written stays on disk. A report not written is
    // given up here: Esc on the box, then Return on the question. The tests may run as root,
    // which permissions do not stop: a file in the folder's place, a folder
    // in the index's place, and a limit on the size of what this process
    // writes stand for a folder or an index write-protected and a full disk.
    void failedFilingSaysWhy_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("box");
        const QString notSaved = QStringLiteral("Il report non è stato salvato. ");
        const QString notListed = QStringLiteral("Il report è salvato, ma non compare in \"Ultime 50 diagnosi\". ");
        const QString kept = QStringLiteral(" Il report resta in memoria: Invio per riprovare, Esc per uscire senza "
                                            "salvarlo.");
        QTest::newRow("report folder not writable")
            << "folder" << false << notSaved + QStringLiteral("La cartella last50ad non è scrivibile.") + kept;
        QTest::newRow("disk full for the report")
            << "full" << false << notSaved + QStringLiteral("Il disco è pieno.") + kept;
        QTest::newRow("index not writable")
            << "index" << true << notListed + QStringLiteral("Il file last50diagnosi.dat non è scrivibile.");
        QTest::newRow("disk full for the index") << "indexfull" << true << notListed + QStringLiteral("Il disco è pieno.");
    }

    void failedFilingSaysWhy()
    {
        QFETCH(QString, damage);
        QFETCH(bool, written);
        QFETCH(QString, box);
        if (damage == QLatin1String("folder"))
            QVERIFY(testsupport::writeFile(QStringLiteral("last50ad"), "not a folder"));
        if (damage == QLatin1String("index"))
            QVERIFY(QDir().mkpath(QStringLiteral("last50diagnosi.dat")));
        QByteArray indexBefore;
        if (damage == QLatin1String("indexfull")) {
            // An index larger than the room left, the report smaller.
            TLast50Index index(TLast50Index::Diagnosis);
            for (int n = 1; n <= TLast50Index::kEntries; ++n) {
                TLast50Entry old;
                old.strModello = QString::number(n);
                old.strVersione = QString(400, QLatin1Char('V'));
                old.strFile = QStringLiteral("last50ad/old %1.htm").arg(n);
                index.addEntry(old);
            }
            QVERIFY(index.save());
            indexBefore = testsupport::readFile(index.path());
            QVERIFY(indexBefore.size() > 16 * 1024);
        }
        newForm();
        form->runMode = 0;
        form->report.setPending(true);
        form->report.addRow(QStringLiteral("row"));
        boxAnswer = [](const QString& name) { return name == QLatin1String("reportNotSaved") ? -1 : 1; };
        {
            const bool full = damage.endsWith(QLatin1String("full"));
            std::unique_ptr<testsupport::FileSizeLimit> limit(
                full ? new testsupport::FileSizeLimit(damage == QLatin1String("full") ? 512 : 8 * 1024) : nullptr);
            QVERIFY(!limit || limit->ok());
            QVERIFY(form->endScreen(TEndReason::Back));
        }
        QCOMPARE(form->report.written(), written);
        QVERIFY(!form->report.filed());
        QStringList boxes{box};
        if (!written)
            boxes << QStringLiteral("Uscire senza salvare il report?");
        QCOMPARE(boxTexts, boxes);
        QVERIFY(!form->report.pending());
        QCOMPARE(QFileInfo(form->report.file()).isFile(), written);
        if (written)
            QVERIFY(readReport(form->report.file()).contains(QStringLiteral("row")));
        if (damage == QLatin1String("folder"))
            QVERIFY(!QFile::exists(QStringLiteral("last50diagnosi.dat")));
        if (damage == QLatin1String("index"))
            QVERIFY(QFileInfo(QStringLiteral("last50diagnosi.dat")).isDir());
        if (!indexBefore.isEmpty())
            QCOMPARE(testsupport::readFile(QStringLiteral("last50diagnosi.dat")), indexBefore);
        // A report written stays noted for its entry, listed once the index
        // can be written; one not written leaves no note.
        QCOMPARE(QFile::exists(TLast50Index::pendingPath(TLast50Index::Diagnosis)), written);
        if (written) {
            if (damage == QLatin1String("index"))
                QVERIFY(QDir(QStringLiteral("last50diagnosi.dat")).removeRecursively());
            const TLast50Index index(TLast50Index::Diagnosis);
            QCOMPARE(index.entry(1).strFile, form->report.file());
            QVERIFY(!QFile::exists(TLast50Index::pendingPath(TLast50Index::Diagnosis)));
        }
    }

    // A report that cannot be written as the form is left is kept: the box
    // says why and that it is kept, Return tries again, and Esc asks
    // before the report is given up; once the cause is mended the report,
    // with every row of the session, is written and filed (the oldest of
    // a full index goes).
    void unsavedReportIsKeptAndSavedAgain_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("escFirst");
        QTest::addColumn<QString>("cause");
        QTest::newRow("disk full") << "full" << false << QStringLiteral("Il disco è pieno.");
        QTest::newRow("folder replaced by a file")
            << "file" << false << QStringLiteral("La cartella last50ad non è scrivibile.");
        QTest::newRow("disk full, Esc then not leaving") << "full" << true << QStringLiteral("Il disco è pieno.");
    }
    void unsavedReportIsKeptAndSavedAgain()
    {
        QFETCH(QString, fault);
        QFETCH(bool, escFirst);
        QFETCH(QString, cause);
        QVERIFY(saveFullDiagnosisIndex());
        const QByteArray indexBefore = testsupport::readFile(QStringLiteral("last50diagnosi.dat"));
        newForm();
        form->runMode = 0;
        form->report.setPending(true);
        form->report.addRow(QStringLiteral("row of the session"));
        std::unique_ptr<testsupport::FileSizeLimit> limit;
        if (fault == QLatin1String("full")) {
            limit = std::make_unique<testsupport::FileSizeLimit>(512);
            QVERIFY(limit->ok());
        } else {
            QDir(QStringLiteral("last50ad-aside")).removeRecursively();
            QVERIFY(QDir().rename(QStringLiteral("last50ad"), QStringLiteral("last50ad-aside")));
            QVERIFY(testsupport::writeFile(QStringLiteral("last50ad"), "not a folder"));
        }
        // Esc first when asked to, then not leaving; then mended and tried
        // again. Mended but still not saved ends in leaving, so the test
        // ends.
        int notSaved = 0;
        boxAnswer = [&](const QString& name) {
            if (name == QLatin1String("reportLeaveUnsaved"))
                return notSaved > 2 ? 1 : -1;
            ++notSaved;
            if ((escFirst && notSaved == 1) || notSaved > (escFirst ? 2 : 1))
                return -1;
            if (fault == QLatin1String("full")) {
                limit.reset();
            } else {
                QFile::remove(QStringLiteral("last50ad"));
                QDir().rename(QStringLiteral("last50ad-aside"), QStringLiteral("last50ad"));
            }
            return 1;
        };
        QVERIFY(form->endScreen(TEndReason::Back));
        limit.reset();
        const QString retry = QStringLiteral("Il report non è stato salvato. ") + cause
                              + QStringLiteral(" Il report resta in memoria: Invio per riprovare, Esc per uscire senza "
                                               "salvarlo.");
        QStringList expected{retry};
        if (escFirst)
            expected << QStringLiteral("Uscire senza salvare il report?") << retry;
        QCOMPARE(boxTexts, expected);
        QVERIFY(form->report.written());
        QVERIFY(form->report.filed());
        QVERIFY(!form->report.pending());
        QVERIFY(readReport(form->report.file()).contains(QStringLiteral("row of the session")));
        const TLast50Index index(TLast50Index::Diagnosis);
        QCOMPARE(index.entry(1).strFile, form->report.file());
        QCOMPARE(index.entry(2).strFile, QStringLiteral("last50ad/old 50.htm"));
        QVERIFY(!QFile::exists(QStringLiteral("last50ad/old 1.htm")));
        QVERIFY(testsupport::readFile(QStringLiteral("last50diagnosi.dat")) != indexBefore);
        QVERIFY(!QFile::exists(TLast50Index::pendingPath(TLast50Index::Diagnosis)));
    }

    // The form destroyed (Inizio, the switch-off) while a box of the
    // unsaved report waits: leaving asks nothing more of a form gone, and
    // builds no box on it.
    void formDestroyedWhileAnUnsavedReportBoxWaits_data()
    {
        QTest::addColumn<QString>("at");
        QTest::newRow("kept, try again?") << "reportNotSaved";
        QTest::newRow("leave without saving?") << "reportLeaveUnsaved";
    }
    void formDestroyedWhileAnUnsavedReportBoxWaits()
    {
        QFETCH(QString, at);
        newForm();
        form->runMode = 0;
        form->report.setPending(true);
        form->report.addRow(QStringLiteral("row of the session"));
        testsupport::FileSizeLimit limit(512);
        QVERIFY(limit.ok());
        boxAnswer = [&](const QString& name) {
            if (name != at)
                return -1;   // Esc: leaving is asked about
            QTimer::singleShot(0, this, [this] {
                delete form;
                form = nullptr;
            });
            return kByKeys;
        };
        const QPointer<TDiagnosiForm> alive = form;
        QVERIFY(alive->endScreen(TEndReason::Back));
        QVERIFY(!alive);
        QCOMPARE(boxTexts.size(), at == QLatin1String("reportNotSaved") ? 1 : 2);
    }

    // A second way out while the first files, its prompts waiting (Inizio,
    // the switch-off): it asks nothing, takes nothing away and answers that
    // the screen is still there; the first asks once and files once. Once
    // ended, a way out finds nothing left to end.
    void secondEndWhileTheFirstFiles_data()
    {
        QTest::addColumn<int>("reason");
        QTest::newRow("Inizio") << int(TEndReason::Home);
        QTest::newRow("switch-off") << int(TEndReason::SwitchOff);
    }
    void secondEndWhileTheFirstFiles()
    {
        QFETCH(int, reason);
        setQueries(true);
        newForm();
        form->runMode = 0;
        form->report.setPending(true);
        form->report.addRow(QStringLiteral("row of the session"));
        prompts->answers = {{QStringLiteral("123456")}, {QStringLiteral("Luigi")}, {QStringLiteral("AB123CD")}};
        std::optional<bool> second;
        prompts->instead = [&](TInputData*) {
            if (!second)
                second = form->endScreen(TEndReason(reason));
            return false;
        };
        const QPointer<TDiagnosiForm> alive = form;
        QVERIFY(form->endScreen(TEndReason::Back));
        QVERIFY(alive);
        QCOMPARE(second, std::optional<bool>(false));
        QCOMPARE(prompts->asked.size(), 3);
        QVERIFY(form->report.filed());
        const TLast50Index index(TLast50Index::Diagnosis);
        QCOMPARE(index.entry(1).strFile, form->report.file());
        QVERIFY(index.entry(2).strFile.isEmpty());
        QVERIFY(form->endScreen(TEndReason(reason)));
        QCOMPARE(prompts->asked.size(), 3);
        QVERIFY(boxTexts.isEmpty());
    }

    // A kill at any step of the filing on leaving, or after the report
    // page wrote the report, leaves at the next start every report listed
    // and none unlisted: copies of the folder taken at each step (and
    // after the page's write) stand for the kills.
    void killedFilingIsCompletedAtTheStart()
    {
        QVERIFY(saveFullDiagnosisIndex());
        newForm();
        form->runMode = 0;
        form->report.setPending(true);
        form->report.addRow(QStringLiteral("row"));
        testsupport::FilingSteps steps(TLast50Index::Diagnosis);
        form->elaborateReport(QString());
        steps.take();
        QVERIFY(form->endScreen(TEndReason::Back));
        steps.stop();
        QVERIFY(!steps.failed());
        const QStringList copies = steps.copies();
        QVERIFY(form->report.filed());
        const QString file = form->report.file();
        // Noted and written on the page; noted again on leaving, index due,
        // written, the dropped report removed.
        QCOMPARE(copies.size(), 6);
        for (const QString& taken : std::as_const(copies)) {
            const bool written = QFile::exists(taken + QLatin1Char('/') + file);
            TLast50Index::completeFilings(taken);
            const TLast50Index index(TLast50Index::Diagnosis, taken);
            QCOMPARE(testsupport::reportsIn(taken, TLast50Index::Diagnosis), testsupport::listedFiles(index));
            QCOMPARE(index.names(file), written);
            QVERIFY(!QFile::exists(TLast50Index::pendingPath(TLast50Index::Diagnosis, taken)));
        }
    }

    // A folder that cannot be synced after the rename leaves the report and
    // its entry written: nothing to tell. The report the entry pushed out
    // stays until an index naming it can no longer come back: the filing's
    // note removes it when the index is next opened and synced.
    void unsyncedFolderStillFilesTheReport()
    {
        QVERIFY(saveFullDiagnosisIndex());
        newForm();
        form->runMode = 0;
        form->report.setPending(true);
        form->report.addRow(QStringLiteral("row"));
        {
            testsupport::FolderSyncFailure unsynced;
            QVERIFY(form->endScreen(TEndReason::Back));
        }
        QVERIFY(form->report.written());
        QVERIFY(form->report.filed());
        QVERIFY(boxTexts.isEmpty());
        QVERIFY(readReport(form->report.file()).contains(QStringLiteral("row")));
        QVERIFY(QFile::exists(QStringLiteral("last50ad/old 1.htm")));
        // The index opened again once its folder syncs is on the disk: the
        // report it dropped goes then.
        QCOMPARE(TLast50Index(TLast50Index::Diagnosis).entry(1).strFile, form->report.file());
        QVERIFY(!QFile::exists(QStringLiteral("last50ad/old 1.htm")));
    }

    // The boxes read in the language shown.
    void failedFilingInEnglish()
    {
        QTemporaryDir dir;
        const QString qm = dir.filePath(QStringLiteral("english.qm"));
        if (!testsupport::compileTranslation(testsupport::sourcePath(QStringLiteral("demo/translations/english.ts")), qm))
            QSKIP("lrelease is not installed");
        QVERIFY(QDir().mkpath(QStringLiteral("last50diagnosi.dat")));
        newForm();
        form->runMode = 0;
        form->report.setPending(true);
        TTranslator::getInstance()->installTranslator(qm);
        const bool closed = form->endScreen(TEndReason::Back);
        TTranslator::getInstance()->closeTranslator();
        QVERIFY(closed);
        QCOMPARE(boxTexts, QStringList{QStringLiteral("The report is saved but is not listed in \"Last 50 diagnoses\". "
                                                      "The file last50diagnosi.dat is not writable.")});
    }

    void damagedIndexIsRewritten()
    {
        QVERIFY(testsupport::writeFile(QStringLiteral("last50diagnosi.dat"), QByteArray("[Diagnosi1]\n\0\xff", 14)));
        newForm();
        form->runMode = 0;
        form->report.setPending(true);
        QVERIFY(form->endScreen(TEndReason::Back));
        const TLast50Index index(TLast50Index::Diagnosis);
        QVERIFY(!index.wasDamaged());
        QCOMPARE(index.listedEntries().size(), 1);
        QCOMPARE(index.entry(1).strFile, form->report.file());
    }

    void closeWithoutModuleThreadOnlyEmpties()
    {
        newForm();
        CommonArea->pKvomThread = nullptr;
        form->runMode = 0;
        form->report.setPending(true);
        form->report.addRow(QStringLiteral("row"));
        QVERIFY(form->endScreen(TEndReason::Back));
        QVERIFY(form->report.pending());
        QVERIFY(!QFile::exists(form->report.file()));
        QCOMPARE(form->report.rows().count, 0);
    }

    // ---- A whole session -------------------------------------------------------------------

    // Start rows, the first reading, a new error, saved values and a stop on
    // the emulator; the report is the golden file, byte for byte.
    void sessionReportMatchesGolden()
    {
        QVERIFY(data->writeScrambled(100, "____.sys", namedImage("EOBD", 100, 1300)));
        QVERIFY(data->writeScrambled(100, "____.zip", fixture::keyTable()));
        QVERIFY(data->writePlain(100, ".ini", fixture::listMasks()));
        link->sim.setScenario(parsedScenario(fixture::scenario()));
        t->start();
        setQueries(true);
        prompts->answers = {{QStringLiteral("123456")}, {QStringLiteral("Luigi")}, {QStringLiteral("AB123CD")}};
        newForm();
        QSignalSpy settled(form, &TDiagnosiForm::sessionSettled);
        form->runPlugin(1);
        QTRY_VERIFY_WITH_TIMEOUT(!settled.isEmpty(), 30000);
        QCOMPARE(settled.first().first().toInt(), 1);
        QVERIFY(form->report.pending());

        // Twenty (scaled) seconds after the link: the first reading.
        QTRY_VERIFY_WITH_TIMEOUT(form->report.firstReadingDone(), 30000);
        QVERIFY(rowsText(form->report.rows()).contains(QStringLiteral("#*/?05")));

        // A new error: its own rows.
        QByteArray withNewError = fixture::scenario();
        withNewError.replace("[keys]", "3=0x0420,0x00,0x00\n[keys]");
        link->sim.setScenario(parsedScenario(withNewError));
        QTRY_VERIFY_WITH_TIMEOUT(rowsText(form->report.rows()).contains(QStringLiteral("#*/?11")), 30000);

        form->saveDataToReport();
        QVERIFY(boxTexts.contains(QStringLiteral("Dati salvati nel report")));
        form->stopPlugin(0);
        QTRY_VERIFY_WITH_TIMEOUT(rowsText(form->report.rows()).contains(QStringLiteral("#*/?10")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(form->session()->step() == TDiagnosiForm::Step::Idle, 30000);

        QVERIFY(form->endScreen(TEndReason::Back));
        QCOMPARE(prompts->asked.size(), 3);
        QVERIFY(form->report.written());
        // An EOBD session (run mode 1) writes the report and files no entry.
        QVERIFY(!form->report.filed());
        QVERIFY(!QFile::exists(QStringLiteral("last50diagnosi.dat")));
        QVERIFY(!t->blSystemLoaded.load());

        const QByteArray report = testsupport::readFile(form->report.file());
        const QString golden = testsupport::sourcePath(kGolden);
        if (qEnvironmentVariableIsSet("TESTERUI_UPDATE_GOLDEN"))
            QVERIFY(testsupport::writeFile(golden, report));
        QCOMPARE(report, testsupport::readFile(golden));

        // The viewer showed it before the form emptied it; shown again for
        // the picture.
        QVERIFY(form->pages.txtBswReportDocum->setSource(form->report.file(), QString()));
        form->pages.txtBswReportDocum->setGeometry(0, 0, 320, 240);
        QVERIFY(form->pages.txtBswReportDocum->grab().save(
            testsupport::screenshotPath(QStringLiteral("diagnosis-report-view"))));

        if (const QString why = testsupport::browserSkipReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString page = QDir::current().absoluteFilePath(QStringLiteral("browser-diagnosis-report.htm"));
        QFile::remove(page);
        QVERIFY(QFile::copy(form->report.file(), page));
        const QString shot = testsupport::screenshotPath(QStringLiteral("diagnosis-report-browser"));
        QFile::remove(shot);
        QString error;
        QVERIFY2(testsupport::chromiumScreenshot(page, shot, &error), qPrintable(error));
        QVERIFY2(hasContent(QImage(shot)), qPrintable(shot));
    }
};

QTEST_MAIN(TestDiagnosisReport)
#include "tst_diagnosisreport.moc"
