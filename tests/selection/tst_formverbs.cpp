// The verb tables of the selection forms walked row by row: the selection
// form's system choice and launches, the start form's technical-data browser;
// every name walked, none twice, and what a form does not know accepted
// without effect, as before.

#include "core/globals.h"
#include "selection/tinitstart.h"
#include "selection/tselfendra.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "tests/support/selectionfixture.h"
#include "tests/support/testscreen.h"
#include "tests/support/testsupport.h"
#include "widgets/qgenericformmodal.h"
#include "widgets/tfontcollector.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"

#include <QDir>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Turns a list into a set so that names compare without regard to order. Repeats collapse on the
// way, so a comparison made through it can't notice a verb listed twice.
QSet<QString> namesOf(const QStringList& names)
{
    return QSet<QString>(names.cbegin(), names.cend());
}

} // namespace

// Each test builds its own form on the stack and drives it through executeAction, then reads the
// outcome from signals, the shared CommonArea record or the texts in m_boxes. The folders, the
// font collector and the box answerer are set up once for all tests.
class TestFormVerbs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_root;
    // Working folder to return to in cleanupTestCase.
    QString m_saved;
    // Owns the collector; the global fc only borrows the pointer.
    std::unique_ptr<TFontCollector> m_fonts;
    QStringList m_boxes;   // texts of the boxes the forms showed

private slots:
    void initTestCase()
    {
        QVERIFY(selectionfixture::enterFolders(m_dir, m_root, m_saved));
        m_fonts = std::make_unique<TFontCollector>(nullptr, "fontcollector");
        fc = m_fonts.get();
        // Every box answers at once, noting its text.
        QGenericFormModal::setModalAnswerer([this](QGenericFormModal* dialog) {
            // Only message boxes leave an entry. Any other dialog is answered too but doesn't
            // count in m_boxes.
            if (auto* box = qobject_cast<TMessageBox*>(dialog))
                m_boxes << box->getTextLabel()->text();
            return TModalAnswer{true, 1, 0};
        });
    }

    void cleanupTestCase()
    {
        // The installed lambda captures this, so it must not outlive the test object.
        QGenericFormModal::setModalAnswerer(TModalAnswerer());
        // Cleared before the reset below, so that fc never points at a destroyed collector.
        fc = nullptr;
        m_fonts.reset();
        QGenericForm::destroyCommonParsers();
        releaseSharedRecord();
        QDir::setCurrent(m_saved);
    }

    // Runs before every data row as well as every test, so each row counts its boxes from zero.
    void init() { m_boxes.clear(); }

    // selectsystem writes into the shared record, which outlives the form. Without this reset the
    // row after "SelectSystem(205,,,3)" would still find a system selected and fail its "-" check.
    void cleanup()
    {
        if (CommonArea) {
            CommonArea->carDatabase = TCarDatabase::null;
            CommonArea->applyScanRequestRule();
        }
    }

    // ---- selection form -------------------------------------------------------

    void selectionVerbs_data()
    {
        // The column names and types must match the QFETCH lines in selectionVerbs.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("system");  // the selected system after; "-" none selected
        QTest::addColumn<int>("diagnoses");
        QTest::addColumn<int>("roadTests");
        QTest::newRow("selectsystem") << "selectsystem(101,@A,000F00100000,1,1.0)" << "101" << 0 << 0;
        QTest::newRow("selectsystem, mixed case, no variant")
            << "SelectSystem(205,,,3)" << "205" << 0 << 0;
        // An empty first argument selects nothing, yet the line still counts as accepted.
        QTest::newRow("selectsystem without a number") << "selectsystem(,@A)" << "-" << 0 << 0;
        QTest::newRow("launchdiagnosis") << "launchdiagnosis()" << "-" << 1 << 0;
        // Written without parentheses, which this form takes as well; the start form compares the
        // whole line instead.
        QTest::newRow("launchroadtest") << "launchroadtest" << "-" << 0 << 1;
        QTest::newRow("unknown verb, accepted") << "nosuchverb(1,2)" << "-" << 0 << 0;
    }

    void selectionVerbs()
    {
        QFETCH(QString, line);
        QFETCH(QString, system);
        QFETCH(int, diagnoses);
        QFETCH(int, roadTests);
        TSelFendraForm form(nullptr, QByteArray("plugins/selplant"));
        // The spies must exist before the action runs, since they count only signals emitted after
        // their creation.
        QSignalSpy diagnosis(&form, &TSelFendraForm::launchDiagnosis);
        QSignalSpy roadTest(&form, &TSelFendraForm::launchRoadTest);
        // True for unknown verbs too, so this alone proves little; the checks below tell whether
        // the verb took effect.
        QVERIFY(form.executeAction(line));
        const TCarDatabase& car = CommonArea->carDatabase;
        if (system == QLatin1String("-")) {
            QCOMPARE(car.iSystemSelected, 0);
        } else {
            QCOMPARE(car.strNumeroSistema, system);
            QCOMPARE(car.iSystemSelected, 1);
            QCOMPARE(car.iCarSelected, 1);
        }
        QCOMPARE(diagnosis.count(), diagnoses);
        QCOMPARE(roadTest.count(), roadTests);
    }

    void selectSystemKeepsItsFields()
    {
        TSelFendraForm form(nullptr, QByteArray("plugins/selplant"));
        // Set after the form is built and before the verb runs, to show that selectsystem leaves
        // the category alone.
        CommonArea->carDatabase.strCategoria = QStringLiteral("moto");
        // By position: 205 is the system number, the empty second argument becomes the variant
        // "-", 0F the multiplexer setting, 3 the plant code and 2.1 the database release.
        QVERIFY(form.executeAction(QStringLiteral("selectsystem(205,,0F,3,2.1)")));
        const TCarDatabase& car = CommonArea->carDatabase;
        QCOMPARE(car.strCategoria, QStringLiteral("moto"));
        QCOMPARE(car.strVariante, QStringLiteral("-"));
        QCOMPARE(car.strSettaggioMultiplexer, QStringLiteral("0F"));
        QCOMPARE(car.iPlantCode, 3);
        QCOMPARE(car.strDbRelease, QStringLiteral("2.1"));
    }

    // ---- start form -----------------------------------------------------------

    // Its one verb is the whole line as written: no parentheses, no other
    // case; anything else is accepted without effect. Without the browser's
    // level files, opening it says the database is damaged.
    void startVerbs_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("boxes");
        QTest::newRow("showipdata") << "showipdata" << 1;
        QTest::newRow("with parentheses") << "showipdata()" << 0;
        QTest::newRow("with its semicolon") << "showipdata;" << 0;
        QTest::newRow("capitals") << "SHOWIPDATA" << 0;
        QTest::newRow("unknown verb, accepted") << "nosuchverb(1)" << 0;
    }

    void startVerbs()
    {
        QFETCH(QString, line);
        QFETCH(int, boxes);
        TInitStartForm form(nullptr, QByteArray("plugins/initfendra"));
        QVERIFY(form.executeAction(line));
        // The damaged-database box stands as the sign that the verb ran: one box for the exact
        // line, none for the variants.
        QCOMPARE(m_boxes.size(), boxes);
    }

    void everyFormVerbIsWalked()
    {
        // A verb added to a form fails here until its name is listed. Nothing ties this list to
        // the data rows above, so a new verb needs a row there as well.
        QCOMPARE(namesOf(TSelFendraForm::formVerbs().names()),
                 (QSet<QString>{"selectsystem", "launchdiagnosis", "launchroadtest"}));
        QCOMPARE(TInitStartForm::formVerbs().names(), QStringList{"showipdata"});
        // Needed beside the set comparison, which would pass with a name entered twice.
        QVERIFY(TSelFendraForm::formVerbs().duplicates().isEmpty());
        QVERIFY(TInitStartForm::formVerbs().duplicates().isEmpty());
        // A form verb never shadows a verb every screen knows.
        for (const QStringList& names : {TSelFendraForm::formVerbs().names(), TInitStartForm::formVerbs().names()}) {
            QVERIFY(!namesOf(names).intersects(namesOf(TBaseWidget::genericVerbs().names())));
            QVERIFY(!namesOf(names).intersects(namesOf(TBaseWidget::messageVerbs().names())));
        }
    }
};

QTEST_MAIN(TestFormVerbs)
#include "tst_formverbs.moc"
