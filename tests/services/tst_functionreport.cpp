// The report of a service-function run and the lubrication-service
// certificate, built from a plan made by hand: the documents byte for byte
// against golden files, the encoding of every outside text, the mileage
// rows, the file names, the filing with its index entry, and the failures
// (a folder that cannot be written, a missing workshop file).

#include "core/tinifiles.h"
#include "core/ttranslator.h"
#include "services/functionreport.h"
#include "services/last50index.h"
#include "services/pokayoke_types.h"
#include "tests/support/headlessbrowser.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QScopeGuard>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

namespace {

// Many expected strings derive from this moment: 01/05/2024 and 10:20 in the pages, 10:20:30 in
// the index, 2024-05-01 10-20-30 in the file names. Day and month differ, so a swapped order shows
// up. Changing it means changing all of those and the golden files.
const QDateTime kWhen(QDate(2024, 5, 1), QTime(10, 20, 30));

// A translator that knows two texts, so the golden files show which texts
// pass through it.
QString twoTextsTranslated(const QString& text)
{
    // The match is on the whole text, so a caption that merely contains one of the two words comes
    // back untouched.
    if (text == QStringLiteral("OK"))
        return QStringLiteral("Corretto");
    if (text == QStringLiteral("Iniezione"))
        return QStringLiteral("Injection");
    return text;
}

// Builds a unit and hangs it on the given system. Part number and motor code are the same for each
// unit, which is why later tests look for lines such as "DT 15C PN1 MC :". The list keeps the
// pointer itself, so a caller may still set fields on the returned unit after this call and the
// report will see them.
TScanEcuItem* addUnit(TScanPlantType* plant, const QString& description, int result,
                      const QStringList& errors = {}, bool skip = false)
{
    auto* unit = new TScanEcuItem;
    unit->pPlant = plant;
    unit->strEcuDescription = description;
    unit->strEcuPartNumber = QStringLiteral("PN1");
    unit->strEcuMotorCode = QStringLiteral("MC");
    unit->iResult = result;
    unit->blSkip = skip;
    // With erChecked as the result, it is these rows that tell a failed unit from a passed one: no
    // rows reads as OK, one or more as not OK.
    for (const QString& e : errors)
        unit->lstErrorResults.append(new TScanResultItem(pokayokeError, e, -1, -1));
    plant->pEcuList->append(unit);
    return unit;
}

// Two systems: one with a passed unit, a failed unit with error rows (one
// holding markup) and a skipped unit; one whose only unit is skipped.
void buildPlan(TScanPlantList& plan)
{
    auto* engine = new TScanPlantType(1, 0, false);
    engine->strDescription = QStringLiteral("Iniezione");
    addUnit(engine, QStringLiteral("Centralina <A>"), erChecked);
    addUnit(engine, QStringLiteral("Centralina B"), erChecked,
            {QStringLiteral("P0100 Debimetro"), QStringLiteral("P0200 <b>iniettore</b> & co")});
    // The result is the same as that of the passed unit, so the skip flag alone decides how the
    // report treats this one.
    addUnit(engine, QStringLiteral("Nascosta"), erChecked, {}, true);
    plan.append(engine);
    auto* abs = new TScanPlantType(5, 1, false);
    abs->strDescription = QStringLiteral("ABS");
    addUnit(abs, QStringLiteral("Saltata"), erSkipUser, {}, true);
    plan.append(abs);
}

// Gives complete data for a run of the given function, which each test then alters in the one or
// two fields it is about. The text fields for mileage, oil type and oil quantity and the stop time
// are left at their defaults, and tests of empty inputs and of runs without a stop rely on that.
TReportData baseData(int function)
{
    TReportData d;
    d.iFunction = function;
    d.strTitle = QStringLiteral("Tagliando");
    d.strOwner = QStringLiteral("Officina Ré");
    d.blCarSelected = true;
    // The slash is deliberate input: the index must keep it as "A/B" while the file name turns it
    // into "A-B".
    d.strMarca = QStringLiteral("A/B");
    d.strModello = QStringLiteral("M");
    d.strVersione = QStringLiteral("1.6 16V");
    d.iCarburante = 1;
    d.strFuel = QStringLiteral("Benzina");
    d.workshop.strRagioneSociale = QStringLiteral("Autofficina Süd");
    d.workshop.strIndirizzo = QStringLiteral("Via Roma 1");
    d.workshop.strCitta = QStringLiteral("Torino");
    d.workshop.strProvincia = QStringLiteral("TO");
    d.workshop.strTelefono = QStringLiteral("011 123");
    d.strPlate = QStringLiteral("AB123CD");
    // The number feeds the report's mileage row. The certificate's Km cell is filled from the text
    // field instead, so it can show "-" while this holds 120000.
    d.iMileage = 120000;
    d.when = kWhen;
    d.strDateFormat = QStringLiteral("dd/MM/yyyy");
    d.strFont = QStringLiteral("Liberation Sans");
    return d;
}

// A translator of another script, with a character beyond the Basic
// Multilingual Plane in every caption.
QString translatedBeyondThePlane(const QString& text)
{
    // The first sequence is four bytes of UTF-8 and becomes two QChars in the string. An encoder
    // that went QChar by QChar would write two references for it instead of one, which is what the
    // browser test is there to catch.
    return QString::fromUtf8("\xF0\x9F\x94\xA7 ") + text + QString::fromUtf8(" \xE6\x96\x87");
}

QString golden(const QString& name)
{
    return QString::fromUtf8(testsupport::readFile(testsupport::sourcePath(QStringLiteral("tests/services/data/") + name)));
}

// Writes what was built next to the test's output when it differs, so a
// reviewer can compare the two files.
bool sameAsGolden(const QString& built, const QString& name)
{
    // The comparison covers the whole text, so one changed space or line break in the markup is
    // enough to fail.
    if (built == golden(name))
        return true;
    // The target folder is made once in initTestCase. The file has the golden file's name, so
    // accepting an intended change means copying it over the one in the source tree.
    testsupport::writeFile(testsupport::buildPath(QStringLiteral("screens/") + name), built.toUtf8());
    return false;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with a _data partner
// once for each row. The two members are shared by all of them: the temporary folder for written
// pages and input files, and the hand-made plan. A test that needs other units builds a plan of
// its own, because changing the shared one would alter the golden comparisons.
class TestFunctionReport : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    TScanPlantList m_plan;

private slots:
    // Runs once before the first test. A failed check here stops the whole class, so no test has
    // to check the temporary folder again.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QDir().mkpath(testsupport::buildPath(QStringLiteral("screens")));
        buildPlan(m_plan);
    }

    // Runs after each test and each data row, even when a check failed and left the test early. A
    // null time lets the clock run again, so a time fixed by one test cannot leak into the next.
    void cleanup() { TReportClock::setFixed(QDateTime()); }

    // Function 10 is one of those that get a mileage row, so the golden file covers that row as
    // well.
    void reportMatchesGolden()
    {
        const TFunctionReport report(m_plan, twoTextsTranslated);
        QVERIFY(sameAsGolden(report.buildReport(baseData(10)), QStringLiteral("functionreport.htm")));
    }

    void certificateMatchesGolden()
    {
        const TFunctionReport report(m_plan, twoTextsTranslated);
        TReportData d = baseData(11);
        // Markup in the mileage and quotes in the oil type would break the page if they were
        // copied in as they are, so the golden file pins their encoded form too.
        d.strMileage = QStringLiteral("120<i>");
        d.strOilType = QStringLiteral("5W-30 \"Longlife\"");
        d.strOilQuantity = QStringLiteral("4,5");
        QVERIFY(sameAsGolden(report.buildCertificate(d), QStringLiteral("certificate.htm")));
    }

    void everyOutsideTextIsEncoded()
    {
        const TScanPlantList empty;
        const TFunctionReport report(empty, twoTextsTranslated);
        TReportData d = baseData(5);
        // Two letters keep the expected references short enough to write by hand: A is 65 and b is
        // 98, hence "&#65;&#98;" further down.
        d.strOwner = QStringLiteral("Ab");
        d.strPlate = TFunctionReport::kBlankLine;
        const QString html = report.buildReport(d);
        QVERIFY(html.startsWith(QStringLiteral("<html><head></head><body><table width=\"100%\" border=\"0\"><tbody>"
                                               "<tr><td width=\"70%\"><font size=\"5\" face=\"")));
        QVERIFY(html.endsWith(QStringLiteral("</font></td></body></html>")));
        QVERIFY(html.contains(QStringLiteral("<b>&#65;&#98;</b>")));
        // The blank line for a plate is an ordinary text as well: its 14 underscores, code 95,
        // come out as 14 references, directly followed by the end of the cell.
        QVERIFY(html.contains(QStringLiteral("&#95;").repeated(14) + QStringLiteral("</font></td><td")));
        // An empty plan leaves an empty table.
        QVERIFY(html.contains(QStringLiteral("<table width=\"100%\" border=\"0\"><tbody></tbody></table><br><br><br>")));
        // Nothing but references and markup of our own: the date (in the
        // language's format) and the time are texts too.
        QVERIFY(!html.contains(QStringLiteral("Ab")));
        QVERIFY(!html.contains(QStringLiteral("Torino")));
        // The leading "> ties the match to the start of a font element's content, so the date has
        // to stand alone in its element. The time below is checked the same way and has no
        // seconds: 10:20:30 gives 10:20.
        QVERIFY(html.contains(QStringLiteral("\">") + TFunctionReport::encode(QStringLiteral("01/05/2024")) + QStringLiteral("</font>")));
        QVERIFY(html.contains(QStringLiteral("\">") + TFunctionReport::encode(QStringLiteral("10:20")) + QStringLiteral("</font>")));
        // The workshop's name holds a "ü", so a text that slipped past the encoder would show here
        // as a character of 0x80 or more.
        for (const QChar c : html)
            QVERIFY(c.unicode() < 0x80);
    }

    // What a PC browser builds from the written pages: each character one
    // code point (a pair of surrogates is no two characters), no U+FFFD, the
    // captions translated, the font's name and the date in the language's
    // own script.
    void pagesShowEveryCharacterInABrowser()
    {
        // The reason is fetched first but acted on only after the loop. Without a browser the
        // pages are still written and their bytes checked, and only then is the test reported as
        // skipped.
        const QString skip = testsupport::browserSkipReason();
        TReportData d = baseData(10);
        d.strOwner = QString::fromUtf8("Officina \xF0\x9F\x98\x80 R\xC3\xA9");
        d.strModello = QString::fromUtf8("\xF0\x9D\x84\x9E M");
        // The font name ends up inside a face attribute, where a raw quote would close the
        // attribute early. The quotes in this name test that.
        d.strFont = QString::fromUtf8("\xE5\xAE\x8B\xE4\xBD\x93 \"Sans\"");
        // The literal is split before the "d" because a hex escape takes in every hex digit that
        // follows: "\x88d" would be read as one number. The split before "5" in the expected date
        // below has the same reason.
        d.strDateFormat = QString::fromUtf8("yyyy\xE5\xB9\xB4M\xE6\x9C\x88" "d\xE6\x97\xA5");
        const TFunctionReport report(m_plan, translatedBeyondThePlane);
        const QList<QPair<QString, QString>> pages = {{QStringLiteral("report.htm"), report.buildReport(d)},
                                                      {QStringLiteral("certificate.htm"), report.buildCertificate(d)}};
        for (const auto& [name, html] : pages) {
            const QString page = m_dir.filePath(name);
            QVERIFY(TFunctionReport::writeDocument(page, html));
            // Nothing raw: the page reads the same whatever the browser
            // takes its encoding to be.
            for (const char c : testsupport::readFile(page))
                QVERIFY2(uchar(c) < 0x80, qPrintable(name));
            if (!skip.isEmpty())
                continue;
            QByteArray bytes;
            QString error;
            QVERIFY2(testsupport::chromiumDumpDom(page, &bytes, &error), qPrintable(error));
            const QString dom = QString::fromUtf8(bytes);
            // An HTML parser turns a reference to half of a surrogate pair into U+FFFD, so this
            // finds characters that were encoded as two halves.
            QVERIFY2(!dom.contains(QChar(QChar::ReplacementCharacter)), qPrintable(name));
            QVERIFY2(dom.contains(QString::fromUtf8("Officina \xF0\x9F\x98\x80 R\xC3\xA9")), qPrintable(name));
            QVERIFY2(dom.contains(QString::fromUtf8("\xF0\x9D\x84\x9E M")), qPrintable(name));
            // The format has single M and d, so May 1 is written as 5 and 1 without leading zeros.
            QVERIFY2(dom.contains(QString::fromUtf8("2024\xE5\xB9\xB4" "5\xE6\x9C\x88" "1\xE6\x97\xA5")), qPrintable(name));
            // The browser writes its DOM out again as markup and escapes quotes in attribute
            // values, hence &quot; here whatever form the page itself used.
            QVERIFY2(dom.contains(QString::fromUtf8("face=\"\xE5\xAE\x8B\xE4\xBD\x93 &quot;Sans&quot;\"")),
                     qPrintable(name));
            // The colon comes straight after the translated caption, so it is not part of the text
            // handed to the translator.
            QVERIFY2(dom.contains(translatedBeyondThePlane(QStringLiteral("Data")) + QLatin1Char(':')), qPrintable(name));
        }
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
    }

    // The tester's viewer on its narrow screen: the date and the time each
    // stay on one line.
    void dateAndTimeOnOneLineEach()
    {
        const TScanPlantList empty;
        const TReportData d = baseData(10);
        QTextDocument doc;
        QFont font(QStringLiteral("Arial"));
        // A size in pixels keeps the line widths from depending on the screen's resolution, which
        // a size in points would not.
        font.setPixelSize(11);
        doc.setDefaultFont(font);
        doc.setHtml(TFunctionReport(empty, twoTextsTranslated).buildReport(d));
        doc.setTextWidth(290);
        // Drawn once, so every block is laid out.
        QImage page(290, int(doc.size().height()) + 1, QImage::Format_RGB32);
        QPainter painter(&page);
        doc.drawContents(&painter);
        QStringList found;
        // Visits each block by position, including those inside table cells, which share the
        // document's one range of positions. A block's length counts its separator, so the
        // position always moves forward and the loop ends.
        for (int p = 0; p < doc.characterCount();) {
            const QTextBlock block = doc.findBlock(p);
            if (block.text() == QStringLiteral("01/05/2024") || block.text() == QStringLiteral("10:20")) {
                found << block.text();
                QCOMPARE(block.layout()->lineCount(), 1);
            }
            p = block.position() + block.length();
        }
        // Needed besides the line counts: if neither block were found, the loop would pass without
        // having checked anything. It also requires each text exactly once, the date before the
        // time.
        QCOMPARE(found, QStringList({"01/05/2024", "10:20"}));
    }

    // A run the module left half-way: every unit says in the report what
    // became of it, none reads as checked or done.
    void unitsNotReadSayWhy()
    {
        TScanPlantList plan;
        auto* engine = new TScanPlantType(1, 0, false);
        engine->strDescription = QStringLiteral("Iniezione diesel");
        addUnit(engine, QStringLiteral("DT 15C"), erNotRecognized);
        addUnit(engine, QStringLiteral("DT 16C"), erNoAnswer);
        addUnit(engine, QStringLiteral("DT 16C bis"), erNotChecked);
        plan.append(engine);
        auto* airbag = new TScanPlantType(12, 1, false);
        airbag->strDescription = QStringLiteral("Airbag");
        addUnit(airbag, QStringLiteral("SV 3"), erNotChecked);
        plan.append(airbag);

        QTextDocument doc;
        doc.setHtml(TFunctionReport(plan, twoTextsTranslated).buildReport(baseData(10)));
        const QString text = doc.toPlainText();
        for (const QString& line : {QStringLiteral("DT 15C PN1 MC :NOT recognized"), QStringLiteral("DT 16C PN1 MC :no answer"),
                                    QStringLiteral("DT 16C bis PN1 MC :Not checked"), QStringLiteral("SV 3 PN1 MC :Not checked")})
            QVERIFY2(text.contains(line), qPrintable(line + QStringLiteral(" in:\n") + text));
        QVERIFY(!text.contains(QStringLiteral("already checked")));
    }

    // In an Italian session the demo's Italian catalogue gives every unit's
    // result in Italian: the report of a plan holding each result shows no
    // English one.
    void resultsReadInItalianInAnItalianSession()
    {
        const QString qm = m_dir.filePath(QStringLiteral("italiano.qm"));
        QVERIFY(testsupport::compileTranslation(testsupport::sourcePath(QStringLiteral("demo/translations/italiano.ts")),
                                                qm));
        // The translator is a single object for the whole process, so from here on other tests
        // would get Italian texts as well.
        TTranslator::getInstance()->installTranslator(qm);
        // A failed check returns from the test at once. The guard closes the catalogue on that
        // path too.
        const auto closed = qScopeGuard([] { TTranslator::getInstance()->closeTranslator(); });
        TScanPlantList plan;
        auto* engine = new TScanPlantType(1, 0, false);
        engine->strDescription = QStringLiteral("Iniezione");
        QStringList english;
        for (int result : {erNotChecked, erSystemNotEnabled, erAlreadyChecked, erSkipCable, erSkipNote,
                           erSkipImpulsive, erSkipUser, erSkip, erNotOk, erNoAnswer, erNotRecognized,
                           erSkipManualProcedure, erModuleFault}) {
            // The unit's name carries the number of its result, so a failure message points at the
            // result concerned, and "U0" at the end is the unit with erNotChecked. The strings
            // collected here are the ones that must not turn up in the report.
            english << addUnit(engine, QStringLiteral("U%1").arg(result), result)->resultAsString();
        }
        TScanEcuItem* failed = addUnit(engine, QStringLiteral("UF"), erChecked, {QStringLiteral("P0100")});
        english << failed->resultAsString();
        // A checked unit with an error whose reading was cut short has a result text of its own,
        // so it needs its own entry beside the plain failure above.
        TScanEcuItem* cut = addUnit(engine, QStringLiteral("UC"), erChecked, {QStringLiteral("P0200")});
        cut->blReadingIncomplete = true;
        english << cut->resultAsString();
        plan.append(engine);

        QTextDocument doc;
        // No translator is passed here, unlike in the other tests: the texts have to come from the
        // catalogue installed above.
        doc.setHtml(TFunctionReport(plan).buildReport(baseData(10)));
        const QString text = doc.toPlainText();
        // The colon before and the line break after make this a match on the whole result, so an
        // English word inside a longer Italian text does not count.
        for (const QString& result : std::as_const(english))
            QVERIFY2(!text.contains(QStringLiteral(" :") + result + QLatin1Char('\n')),
                     qPrintable(result + QStringLiteral(" in:\n") + text));
        // The loop above only proves that texts are absent and would pass on an empty page. This
        // line proves that the units are there and translated.
        QVERIFY2(text.contains(QStringLiteral("U0 PN1 MC :Non verificato")), qPrintable(text));
    }

    // What the mechanic answered and a stop the mechanic asked are filed:
    // the answer after the units, and a stopped run's line with its time,
    // in the report and in the certificate's summary. A run that went to its
    // end and asked nothing has neither.
    void answersAndTheStopAreFiled_data()
    {
        QTest::addColumn<bool>("certificate");
        QTest::newRow("report") << false;
        QTest::newRow("certificate") << true;
    }

    void answersAndTheStopAreFiled()
    {
        QFETCH(bool, certificate);
        TScanPlantList plan;
        auto* engine = new TScanPlantType(1, 0, false);
        engine->strDescription = QStringLiteral("Iniezione");
        addUnit(engine, QStringLiteral("DT 15C"), erChecked);
        addUnit(engine, QStringLiteral("DT 16C"), erNotChecked);
        plan.append(engine);
        // Takes the plan and the flag by reference and makes a new report on each call, so answers
        // added to the plan between calls show up in the next text.
        const auto build = [&](const TReportData& data) {
            const TFunctionReport report(plan);
            QTextDocument doc;
            doc.setHtml(certificate ? report.buildCertificate(data) : report.buildReport(data));
            return doc.toPlainText();
        };
        // The control case: without answers and with no stop time set, neither line may appear. It
        // has to run before the answer is added to the plan.
        const QString plain = build(baseData(10));
        QVERIFY2(!plain.contains(QStringLiteral("INTERROTTA")), qPrintable(plain));
        QVERIFY2(!plain.contains(QStringLiteral("reset")), qPrintable(plain));

        // The question is stored with the line breaks it had on the screen. The report joins it
        // into one line with spaces and puts the answer after it, NO for false and SI for true.
        plan.lstAnswers.append({QStringLiteral("L'operazione di reset è\nandata a buon\nfine?"), false});
        TReportData data = baseData(10);
        // Only hours and minutes are filed, with a leading zero: 9:41:30 becomes 09:41.
        data.stoppedAt = QDateTime(QDate(2026, 12, 17), QTime(9, 41, 30));
        const QString text = build(data);
        QVERIFY2(text.contains(QStringLiteral("L'operazione di reset è andata a buon fine? NO")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("FUNZIONE INTERROTTA DALL'UTENTE 09:41")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("DT 16C PN1 MC :Not checked")), qPrintable(text));
        // Only the answer's flag changes, so the switch from NO to SI can come from nothing else.
        plan.lstAnswers.first().blYes = true;
        QVERIFY(build(data).contains(QStringLiteral("L'operazione di reset è andata a buon fine? SI")));
    }

    // A module fault and a reading the link interrupted: the unit's line
    // says so, the reason follows it in the report and in the certificate's
    // summary, and nothing reads as skipped or OK.
    void faultsAndIncompleteReadingsGiveTheirReason()
    {
        TScanPlantList plan;
        auto* engine = new TScanPlantType(1, 0, false);
        engine->strDescription = QStringLiteral("Iniezione diesel");
        TScanEcuItem* card = addUnit(engine, QStringLiteral("DT 15C"), erModuleFault);
        // The line breaks in the reason are expected as spaces, so that it reads as one line under
        // its unit.
        card->strResultReason = QStringLiteral("File su card\nmodulo autodiagnosi\ncorrotta.\nContattare service.");
        TScanEcuItem* paused = addUnit(engine, QStringLiteral("DT 16C"), erChecked,
                                       {QStringLiteral("P0300 Mancata accensione")});
        // The error alone would make the unit "NOT OK". This flag is what adds "(incomplete)" to
        // it.
        paused->blReadingIncomplete = true;
        paused->strResultReason = QStringLiteral("Lettura interrotta");
        plan.append(engine);
        // The brackets show in the page which texts went through the translator, and that each
        // went through as a whole.
        const auto translatedMark = [](const QString& text) { return QStringLiteral("[") + text + QStringLiteral("]"); };

        for (bool certificate : {false, true}) {
            const TFunctionReport report(plan, translatedMark);
            QTextDocument doc;
            doc.setHtml(certificate ? report.buildCertificate(baseData(11)) : report.buildReport(baseData(10)));
            const QString text = doc.toPlainText();
            const QStringList lines = {
                QStringLiteral("DT 15C PN1 MC :[module fault]"),
                QStringLiteral("[File su card modulo autodiagnosi corrotta. Contattare service.]"),
                QStringLiteral("DT 16C PN1 MC :[NOT OK (incomplete)]"),
                QStringLiteral("[Lettura interrotta]"),
                QStringLiteral("P0300 Mancata accensione"),
            };
            // In this order: each reason under its unit, before its errors.
            int at = 0;
            for (const QString& line : lines) {
                // The search starts where the previous match ended. A reason printed before its
                // unit, or after the unit's errors, is therefore not found and gives -1.
                const int found = text.indexOf(line, at);
                QVERIFY2(found >= 0, qPrintable(line + QStringLiteral(" after ") + QString::number(at)
                                                + QStringLiteral(" in:\n") + text));
                at = found + line.size();
            }
            QVERIFY(!text.contains(QStringLiteral("skip")));
            QVERIFY(!text.contains(QStringLiteral(":[OK]")));
        }
    }

    // An empty row text means that the page must have no mileage at all. Zero is still printed, as
    // ":0", while -1 leaves the row out, so the two must not be merged into one "no mileage" test.
    // Function 5 gets no row even with a valid number.
    void mileageRows_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("mileage");
        QTest::addColumn<QString>("row");
        QTest::newRow("service with mileage") << 10 << 1234 << ":1234";
        QTest::newRow("oil service, not a number") << 11 << 0 << ":0";
        QTest::newRow("cancelled") << 10 << -1 << "";
        QTest::newRow("other function") << 5 << 1234 << "";
    }
    void mileageRows()
    {
        QFETCH(int, function);
        QFETCH(int, mileage);
        QFETCH(QString, row);
        const TScanPlantList empty;
        TReportData d = baseData(function);
        d.iMileage = mileage;
        const QString html = TFunctionReport(empty, twoTextsTranslated).buildReport(d);
        const QString km = TFunctionReport::encode(QStringLiteral("Km percorsi"));
        // Checks both directions at once: the caption is there when a row is expected and absent
        // when it is not. It is looked up in encoded form, since the plain words never appear in
        // the page.
        QCOMPARE(html.contains(km), !row.isEmpty());
        if (!row.isEmpty())
            QVERIFY(html.contains(QStringLiteral("face=\"Arial\">") + row + QStringLiteral("</font></td></tr><br><br>")));
    }

    // The fuel and version are still filled in, so only the flag can keep them out of the page.
    void vehicleBlockOnlyForASelectedCar()
    {
        const TScanPlantList empty;
        TReportData d = baseData(5);
        d.blCarSelected = false;
        const QString html = TFunctionReport(empty, twoTextsTranslated).buildReport(d);
        QVERIFY(!html.contains(TFunctionReport::encode(QStringLiteral("Benzina"))));
        QVERIFY(!html.contains(TFunctionReport::encode(QStringLiteral("1.6 16V"))));
    }

    void certificateWithEmptyInputs()
    {
        const TScanPlantList empty;
        TReportData d = baseData(11);
        // An empty plate is shown in two ways: "-" in the table of vehicle data, but nothing at
        // all in the cell beside the signature.
        d.strPlate.clear();
        const QString html = TFunctionReport(empty, twoTextsTranslated).buildCertificate(d);
        // Translated captions are encoded as every other text.
        const auto enc = [](const char* text) { return TFunctionReport::encode(QString::fromUtf8(text)); };
        QVERIFY(html.startsWith(QStringLiteral("<table border=\"1\" width=\"100%\"><tr><td>") + enc("Timbro")));
        QVERIFY(html.endsWith(QStringLiteral("</td></tr></table>")));
        QVERIFY(html.contains(QStringLiteral("<tr><td>") + enc("Targa") + QStringLiteral("</td><td>-</td></tr>")));
        // The caption Km stands in the page as plain letters, unlike the encoded captions around
        // it. The dash appears although the numeric mileage is 120000.
        QVERIFY(html.contains(QStringLiteral("<tr><td>Km</td><td>-</td></tr>")));
        QVERIFY(html.contains(QStringLiteral("<td width=\"40%\">-</td><td width=\"15%\">-</td>")));
        QVERIFY(html.contains(enc("registarto")));
        // The signature's plate cell stays empty, the mileage row too.
        QVERIFY(html.contains(QStringLiteral("<tr><td width=\"60%\"></td><td width=\"40%\">")));
        QVERIFY(html.contains(QStringLiteral("face=\"Arial\"></font></td></tr>")));
    }

    // The name is make, model, date and time joined by single spaces. Slashes, backslashes, line
    // breaks and leading dots each become one hyphen, so "../x" gives "---x" and cannot point to
    // another folder. With no vehicle the two joining spaces remain at the front. Padding is cut
    // from each field before joining.
    void fileNames_data()
    {
        QTest::addColumn<QString>("marca");
        QTest::addColumn<QString>("modello");
        QTest::addColumn<QString>("name");
        QTest::newRow("slash") << "A/B" << "M" << "A-B M 2024-05-01 10-20-30.htm";
        QTest::newRow("backslash") << "A\\B" << "C/D" << "A-B C-D 2024-05-01 10-20-30.htm";
        QTest::newRow("leading dots") << "../x" << "M" << "---x M 2024-05-01 10-20-30.htm";
        QTest::newRow("line break") << "A\nB" << "M" << "A-B M 2024-05-01 10-20-30.htm";
        QTest::newRow("no vehicle") << "" << "" << "  2024-05-01 10-20-30.htm";
        // The vehicle database pads its fields.
        QTest::newRow("padded") << "VALTORO            " << "MISTRAL                         "
                                << "VALTORO MISTRAL 2024-05-01 10-20-30.htm";
    }
    void fileNames()
    {
        QFETCH(QString, marca);
        QFETCH(QString, modello);
        QFETCH(QString, name);
        QCOMPARE(TFunctionReport::fileName(marca, modello, kWhen), name);
    }

    void filingByFunction_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("index");
        QTest::newRow("10") << 10 << "last50td/" << "last50tagliandi.dat";
        QTest::newRow("12") << 12 << "last50ck/" << "last50check.dat";
        QTest::newRow("5") << 5 << "last50ad/" << "last50diagnosi.dat";
    }
    void filingByFunction()
    {
        QFETCH(int, function);
        QFETCH(QString, folder);
        QFETCH(QString, index);
        QTemporaryDir base;
        // The folder has to exist beforehand: filing into a missing one fails, as
        // unwritableFolderAddsNoEntry shows.
        QVERIFY(QDir(base.path()).mkpath(folder));
        const TReportData d = baseData(function);
        const TLast50Index::Kind kind = TLast50Index::kindOfFunction(function);
        // Starts at the opposite of the expected value, so the call itself must set it.
        bool written = false;
        const QString path = TFunctionReport::file(kind, d, QStringLiteral("<html>é</html>"), &written, base.path());
        QVERIFY(written);
        // The returned path is relative to the base folder, and the index stores this same text,
        // so the base folder can be moved as a whole.
        QCOMPARE(path, folder + QStringLiteral("A-B M 2024-05-01 10-20-30.htm"));
        QCOMPARE(testsupport::readFile(base.filePath(path)), QByteArray("<html>\xc3\xa9</html>"));
        TIniFiles ini(base.filePath(index), false);
        // The fallback "?" differs from each expected value, as 99 does for the fuel, so a key
        // that was not written fails the comparison instead of passing by chance.
        QCOMPARE(ini.GetStringValue("Diagnosi1", "Marca", "?"), QStringLiteral("A/B"));
        QCOMPARE(ini.GetStringValue("Diagnosi1", "File", "?"), path);
        QCOMPARE(ini.GetStringValue("Diagnosi1", "Ora", "?"), QStringLiteral("10:20:30"));
        QCOMPARE(ini.GetStringValue("Diagnosi1", "Data", "?"), QStringLiteral("01/05/2024"));
        QCOMPARE(ini.GetStringValue("Diagnosi1", "Versione", "?"), QStringLiteral("1.6 16V"));
        QCOMPARE(ini.GetIntegerValue("Diagnosi1", "Carburante", 10, 99), 1);
        // Reads the raw bytes as well, because the lookups above would not show how the key is
        // spelled on disk: lower case, with the section's name in front.
        QVERIFY(testsupport::readFile(base.filePath(index)).contains("diagnosi1_file=" + path.toLatin1() + "\n"));
    }

    void twoReportsInOneSecondKeepBothFiles()
    {
        QTemporaryDir base;
        QVERIFY(QDir(base.path()).mkpath(QStringLiteral("last50td")));
        const TReportData d = baseData(10);
        bool written = false;
        // The same data and moment give the same name three times. The first file keeps it and the
        // later ones get a number before the extension, starting at (2), so no report overwrites
        // another.
        const QString first = TFunctionReport::file(TLast50Index::Service, d, QStringLiteral("one"), &written, base.path());
        const QString second = TFunctionReport::file(TLast50Index::Service, d, QStringLiteral("two"), &written, base.path());
        const QString third = TFunctionReport::file(TLast50Index::Service, d, QStringLiteral("three"), &written, base.path());
        QCOMPARE(second, QStringLiteral("last50td/A-B M 2024-05-01 10-20-30 (2).htm"));
        QCOMPARE(third, QStringLiteral("last50td/A-B M 2024-05-01 10-20-30 (3).htm"));
        QCOMPARE(testsupport::readFile(base.filePath(first)), QByteArray("one"));
        QCOMPARE(testsupport::readFile(base.filePath(second)), QByteArray("two"));
        const TLast50Index index(TLast50Index::Service, base.path());
        // Entries count from 1 with the newest first, so the third report is entry 1 and the first
        // has moved down to entry 3.
        QCOMPARE(index.entry(1).strFile, third);
        QCOMPARE(index.entry(3).strFile, first);
    }

    void unwritableFolderAddsNoEntry()
    {
        QTemporaryDir base;
        // No report folder at all, and the index as it was.
        QVERIFY(testsupport::writeFile(base.filePath(QStringLiteral("last50check.dat")),
                                       "[diagnosi1]\ndiagnosi1_file=last50ck/old.htm\ndiagnosi1_versione=V\n"));
        // Starts at true so that the failure has to be reported by the call.
        bool written = true;
        const QString path =
            TFunctionReport::file(TLast50Index::Check, baseData(12), QStringLiteral("x"), &written, base.path());
        QVERIFY(!written);
        QVERIFY(path.isEmpty());
        const TLast50Index index(TLast50Index::Check, base.path());
        // A failed filing must not touch the index at all: the old entry is still alone and still
        // in first place, so nothing was moved down to make room.
        QCOMPARE(index.listedEntries().size(), 1);
        QCOMPARE(index.entry(1).strFile, QStringLiteral("last50ck/old.htm"));
    }

    void workshopLines()
    {
        const QString file = m_dir.filePath(QStringLiteral("officina.ini"));
        QVERIFY(testsupport::writeFile(file, "[dati_officina]\ndati_officina_ragione_sociale=Officina P\xc3\xb2\n"
                                             "dati_officina_citta=Cant\xc3\xb9\n"));
        // The file is read as UTF-8, and a key that is absent, here the telephone, gives an empty
        // string.
        const TWorkshopLines lines = TWorkshopLines::read(file);
        QCOMPARE(lines.strRagioneSociale, QStringLiteral("Officina Pò"));
        QCOMPARE(lines.strCitta, QStringLiteral("Cantù"));
        QVERIFY(lines.strTelefono.isEmpty());

        const TScanPlantList empty;
        TReportData d = baseData(5);
        d.workshop = TWorkshopLines::read(m_dir.filePath(QStringLiteral("missing.ini")));
        const QString html = TFunctionReport(empty, twoTextsTranslated).buildReport(d);
        // With no workshop data the block keeps its fixed parts: the line breaks and the
        // parentheses around the province, here empty.
        QVERIFY(html.contains(QStringLiteral("face=\"Liberation Sans\"><br><br> ()<br></font></td></tr>")));
    }

    void oilList()
    {
        const QString file = m_dir.filePath(QStringLiteral("oli.txt"));
        // The literal is split before "co" because "c" is a hex digit and would be taken into the
        // escape. The sample covers a comment line, an empty line and spaces at both ends, which
        // leaves two names out of four lines.
        QVERIFY(testsupport::writeFile(file, "# commento\n5W-30\n\n  0W-20 \xc3\xa9" "co \n"));
        QCOMPARE(TFunctionReport::oilNames(file), QStringList({"5W-30", "0W-20 éco"}));
        QVERIFY(TFunctionReport::oilNames(m_dir.filePath(QStringLiteral("none.txt"))).isEmpty());
    }

    // Both conditions are needed: function 11 and the owner's exact name. The last check shows
    // that the name is compared with regard to case.
    void certificateOnlyForItsOwnerAndFunction()
    {
        QVERIFY(TFunctionReport::certificateInstead(11, QStringLiteral("Kelvaro")));
        QVERIFY(!TFunctionReport::certificateInstead(10, QStringLiteral("Kelvaro")));
        QVERIFY(!TFunctionReport::certificateInstead(11, QStringLiteral("Altro")));
        QVERIFY(!TFunctionReport::certificateInstead(11, QStringLiteral("kelvaro")));
    }

    void clockCanBeFixed()
    {
        TReportClock::setFixed(kWhen);
        QCOMPARE(TReportClock::now(), kWhen);
        TReportClock::setFixed(QDateTime());
        // The margin of an hour only has to tell the running clock from the fixed moment in 2024,
        // so a slow machine cannot make this fail.
        QVERIFY(qAbs(TReportClock::now().secsTo(QDateTime::currentDateTime())) < 3600);
    }
};

// Supplies main and creates the application object before the tests run, which the fonts, text
// layout and painting used above depend on. The moc file has to be included below because the
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestFunctionReport)
#include "tst_functionreport.moc"
