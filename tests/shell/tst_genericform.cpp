// The plug-in form base: shared description tables loaded per language and
// only when their file changes, the plant text's fallback to the reserve
// language, the language of technical-information packages, a close request
// of the window system refused, and one language change per notice burst.

#include "core/globals.h"
#include "core/tparsestrings.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "shell/languagestate.h"
#include "tests/support/testscreen.h"
#include "tests/support/testsupport.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Counts calls to languageChange. It adds no signals or slots of its own, so it does without
// Q_OBJECT.
class TCountingForm : public QGenericForm
{
public:
    explicit TCountingForm(QWidget* parent = nullptr)
        : QGenericForm(parent, "countingform", QStringLiteral("plugins/prova"))
    {
    }
    int changes = 0;
    // Counts first, then hands over to the base, so the form under test still does its real work
    // on a language change.
    void languageChange() override
    {
        ++changes;
        QGenericForm::languageChange();
    }
};

} // namespace

// The test functions share the files in m_dir, the global language settings and the static tables
// of QGenericForm. Qt Test runs the slots in the order they are declared, so a test that changes
// any of these must put back what later ones rely on.
class TestGenericForm : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_root;

    // Writes one language's tables with the language tag inside each text, so a lookup such as
    // "Benzina eng" shows which file it came from. Without withFuel, carb.txt is left out, which
    // is the case that sends a form to the reserve language.
    void writeTables(const QString& language, const QByteArray& tag, bool withFuel)
    {
        const QString text = m_root + QStringLiteral("plugins/text/") + language;
        QVERIFY(QDir().mkpath(text + QStringLiteral("/misure")));
        // The blanks around the first entry are deliberate: the lookups expect "Benzina eng"
        // without them.
        if (withFuel)
            QVERIFY(testsupport::writeFile(text + "/carb.txt", "1; Benzina " + tag + " ;\n2;Gasolio " + tag + ";\n"));
        QVERIFY(testsupport::writeFile(text + "/impianti.txt", "10;Iniezione " + tag + ";\n"));
        QVERIFY(testsupport::writeFile(text + "/misure/componenti.txt", "3;Sonda " + tag + ";\n"));
        QVERIFY(testsupport::writeFile(text + "/misure/modalita.txt", "4;Tensione " + tag + ";\n"));
        QVERIFY(testsupport::writeFile(text + "/db.txt", "5;Motore " + tag + ";\n"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The closing slash matters, because paths are built by plain concatenation here.
        m_root = m_dir.path() + QLatin1Char('/');
        writeTables(QStringLiteral("ita"), "ita", true);
        writeTables(QStringLiteral("eng"), "eng", true);
        writeTables(QStringLiteral("deu"), "deu", false);
        // Only the reserve language knows plant 11.
        QVERIFY(testsupport::writeFile(m_root + "plugins/text/ita/impianti.txt",
                                       "10;Iniezione ita;\n11;Airbag ita;\n"));
        // Bulletin texts exist for ita and eng only; deu has none, and a later test relies on
        // that.
        QVERIFY(QDir().mkpath(m_root + "plugins/diagnosi/infoservice"));
        QVERIFY(testsupport::writeFile(m_root + "plugins/diagnosi/infoservice/ita.txt", "7;Richiamo;\n"));
        QVERIFY(testsupport::writeFile(m_root + "plugins/diagnosi/infoservice/eng.txt", "7;Recall;\n"));
        strSubDirFiles = m_root;
        subDirLanguage = QStringLiteral("eng");
        strReserveLanguage = QStringLiteral("ita");
        blUseReserveLanguage = false;
    }

    void cleanupTestCase()
    {
        // The tables are static and outlive every form, so they are released here and not by a
        // form's destructor.
        QGenericForm::destroyCommonParsers();
        strSubDirFiles.clear();
        releaseSharedRecord();
    }

    // Has to stay the first test: once a form has been created the shared tables are loaded, and
    // the pointer would no longer be null.
    void lookupsWithoutTablesAreEmpty()
    {
        QVERIFY(!QGenericForm::parseDescrizioneCarburante);
        QCOMPARE(QGenericForm::descrizioneCarburante(1), QString());
        QCOMPARE(QGenericForm::descrizioneImpianto(10), QString());
    }

    void tablesOfTheLanguageAndNoRereadForASecondForm()
    {
        {
            // Creating the form is what fills the tables; the static lookups below it depend on
            // that.
            QGenericForm first(nullptr, "first", QStringLiteral("plugins/prova"));
            QCOMPARE(QGenericForm::descrizioneCarburante(1), QStringLiteral("Benzina eng"));
            QCOMPARE(QGenericForm::descrizioneComponente(3), QStringLiteral("Sonda eng"));
            QCOMPARE(QGenericForm::descrizioneMisura(4), QStringLiteral("Tensione eng"));
            QCOMPARE(QGenericForm::nomePlant(5), QStringLiteral("Motore eng"));
            QCOMPARE(QGenericForm::descrizioneBollettini(7), QStringLiteral("Recall"));
            QCOMPARE(QGenericForm::descrizioneImpianto(10), QStringLiteral("Iniezione eng"));
            // The fallback works per entry: eng has a plant table, but 11 is missing from it, so
            // the text comes from ita.
            QCOMPARE(QGenericForm::descrizioneImpianto(11), QStringLiteral("Airbag ita"));
            QCOMPARE(QGenericForm::descrizioneCarburante(99), QString());
            QCOMPARE(first.getDataDirectory(), QStringLiteral("plugins/prova"));
        }
        // The files change under it: a second form in the same language
        // reads none of them, so it still sees what the first one loaded.
        const QString fuel = m_root + "plugins/text/eng/carb.txt";
        const QString plants = m_root + "plugins/text/eng/db.txt";
        // Kept so that both files can be restored at the end; the next test goes back to eng and
        // expects fuel 2, which the changed file lacks.
        const QByteArray keptFuel = testsupport::readFile(fuel);
        const QByteArray keptPlants = testsupport::readFile(plants);
        QVERIFY(testsupport::writeFile(fuel, "1;changed;\n"));
        QVERIFY(QFile::remove(plants));
        {
            QGenericForm second(nullptr, "second", QStringLiteral("plugins/altro"));
            QCOMPARE(QGenericForm::descrizioneCarburante(1), QStringLiteral("Benzina eng"));
            QCOMPARE(QGenericForm::nomePlant(5), QStringLiteral("Motore eng"));
        }
        QVERIFY(testsupport::writeFile(fuel, keptFuel));
        QVERIFY(testsupport::writeFile(plants, keptPlants));
    }

    void missingFuelTableTakesTheReserveLanguage()
    {
        QGenericForm form(nullptr, "form", QStringLiteral("plugins/prova"));
        // Setting the global alone reloads nothing; the languageChange call that follows makes the
        // form act on it.
        subDirLanguage = QStringLiteral("deu");
        form.languageChange();
        QCOMPARE(QGenericForm::descrizioneCarburante(1), QStringLiteral("Benzina ita"));
        // The deu folder does have its own db.txt and componenti.txt, yet ita is expected: a
        // missing fuel table moves these tables to the reserve language too.
        QCOMPARE(QGenericForm::nomePlant(5), QStringLiteral("Motore ita"));
        QCOMPARE(QGenericForm::parseDescrizioneComponente->fileName(),
                 m_root + QStringLiteral("plugins/text/ita/misure/componenti.txt"));
        // The bulletins follow the autodiagnosis language, which has none.
        QCOMPARE(QGenericForm::descrizioneBollettini(7), QString());
        // With this flag set the autodiagnosis language becomes ita, so after the next
        // languageChange the bulletins are found again.
        blUseReserveLanguage = true;
        QCOMPARE(QGenericForm::getLanguageIdAd(), QStringLiteral("ita"));
        form.languageChange();
        QCOMPARE(QGenericForm::descrizioneBollettini(7), QStringLiteral("Richiamo"));
        blUseReserveLanguage = false;
        subDirLanguage = QStringLiteral("eng");
        form.languageChange();
        QCOMPARE(QGenericForm::descrizioneCarburante(2), QStringLiteral("Gasolio eng"));
    }

    // Versions compare as numbers: "10.00" beats "3.5", though as text it would sort lower. The
    // current language wins if its release is at least the version, then the reserve; otherwise
    // the answer is the word "none". In the last row the reserve is returned although its release
    // 0 is below 3.5, since asking for it skips the comparison.
    void zorLanguage_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("reserve");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("reserveAsked");
        QTest::addColumn<QString>("answer");
        QTest::newRow("ten beats three and a half") << "10.00" << "0" << "3.5" << false << "eng";
        QTest::newRow("equal") << "3.5" << "0" << "3.50" << false << "eng";
        QTest::newRow("reserve has it") << "3.4" << "3.6" << "3.5" << false << "ita";
        QTest::newRow("neither") << "3.4" << "3.4" << "3.5" << false << "none";
        QTest::newRow("not a number is 0") << "abc" << "x" << "0" << false << "eng";
        QTest::newRow("reserve asked") << "10" << "0" << "3.5" << true << "ita";
    }

    void zorLanguage()
    {
        QFETCH(QString, current);
        QFETCH(QString, reserve);
        QFETCH(QString, version);
        QFETCH(bool, reserveAsked);
        QFETCH(QString, answer);
        // Both languages are set again for each row, so the result doesn't depend on what earlier
        // tests left in the globals.
        subDirLanguage = QStringLiteral("eng");
        strReserveLanguage = QStringLiteral("ita");
        strReleaseZorAd = current;
        strReleaseZorAdReserve = reserve;
        QCOMPARE(QGenericForm::getLanguageIdZor(version, reserveAsked), answer);
    }

    void windowSystemCloseLeavesTheForm()
    {
        QGenericForm form(nullptr, "form", QStringLiteral("plugins/prova"));
        QSignalSpy closing(&form, &QGenericForm::ClosePlugin);
        form.show();
        // QWidget::close returns false when the close event is ignored. The form only emits
        // ClosePlugin and stays visible.
        QVERIFY(!form.close());
        QCOMPARE(closing.count(), 1);
        QVERIFY(form.isVisible());
        QVERIFY(form.endScreen(TEndReason::Back));
        form.runPlugin(1);
        form.stopPlugin(1);
    }

    void oneLanguageChangePerBurst()
    {
        TCountingForm form;
        form.show();
        // Counting starts here, so changes made while the form was built or shown are left out.
        form.changes = 0;
        QEvent first(QEvent::LanguageChange);
        QEvent second(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&form, &first);
        QCoreApplication::sendEvent(&form, &second);
        // sendEvent delivers at once, so a count still at 0 shows that the work is put off until
        // the event loop runs.
        QCOMPARE(form.changes, 0);
        QTRY_COMPARE(form.changes, 1);
        // Gives a second queued call the chance to run; the count must stay at 1.
        QCoreApplication::processEvents();
        QCOMPARE(form.changes, 1);
        // A later change is answered again.
        QCoreApplication::sendEvent(&form, &first);
        QTRY_COMPARE(form.changes, 2);
    }

    // The euro sign lies outside Latin-1, so it must be gone from the encoded text, and decoding
    // must bring back the exact original.
    void characterReferences()
    {
        QGenericForm form(nullptr, "form", QStringLiteral("plugins/prova"));
        const QString text = QStringLiteral("Qualità €");
        const QString ascii = form.getAsciiUnicodedString(text);
        QVERIFY(!ascii.contains(QChar(0x20AC)));
        QCOMPARE(form.getUnicodedStringFromAscii(ascii), text);
    }
};

// Supplies main with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestGenericForm)
#include "tst_genericform.moc"
