// The catalogues of a session are unpacked and read off the GUI thread: the
// call returns before they are in, the event loop turns while the largest
// archives the size bound lets through are unpacked and read (the longest
// gap between the ticks of a GUI timer is printed as the figure), the held
// catalogues serve until the new ones take their place, the steps that
// wait for them run in the order they were asked, and error lists set
// directly meanwhile are not undone by the load's end.

#include "core/tparsestrings.h"
#include "core/util.h"
#include "services/errorcatalogues.h"
#include "session/tmodulesession.h"
#include "tests/support/catalogues.h"
#include "tests/support/guigap.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <memory>

using testsupport::catalogueRecord;
using testsupport::largestCatalogue;

class TestCatalogueLoad : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_small;
    QString m_large;

    static bool packed(const QString& folder, const char* name, const QByteArray& text, bool scrambled)
    {
        const QString plain = folder + QStringLiteral("/src-") + QLatin1String(name) + QStringLiteral(".txt");
        const QString archive = folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".zip");
        return testsupport::writeFile(plain, text)
               && (scrambled ? cryptFile(plain, archive) : compressFile(plain, archive)) && QFile::remove(plain);
    }

    static TModuleSession::ErrorCatalogueReader errorsOf(const QString& folder, int type)
    {
        return [folder, type] {
            const TErrorCatalogues errors = readErrorCatalogues(folder, type);
            return std::make_pair(errors.sae, errors.maker);
        };
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_small = m_dir.filePath(QStringLiteral("small"));
        m_large = m_dir.filePath(QStringLiteral("large"));
        for (const QString& folder : {m_small, m_large}) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(packed(folder, "errlist", "87;marca;\n", false));
            QVERIFY(packed(folder, "marca", catalogueRecord("0100", "Errore della marca", 71, 82), true));
        }
        QVERIFY(packed(m_small, "ecu", catalogueRecord("7", "Centralina piccola", 26, 107), false));
        QVERIFY(packed(m_small, "errsae", catalogueRecord("0100", "Errore piccolo", 71, 82), true));
        // The largest the bound lets through, for the largest of each kind.
        QVERIFY(packed(m_large, "ecu", largestCatalogue(26, 107, false, "Centralina"), false));
        QVERIFY(packed(m_large, "param", largestCatalogue(26, 107, false, "Parametro"), false));
        QVERIFY(packed(m_large, "errsae", largestCatalogue(71, 82, true, "Errore"), true));
    }

    void largestArchivesLeaveTheLoopTurning()
    {
        QWidget form;
        TModuleSession session(&form, [] { return static_cast<kvomThread*>(nullptr); }, TModuleSession::Timing());
        bool done = false;
        const TGuiGapProbe gaps;
        session.loadCataloguesAsync(m_large, errorsOf(m_large, 87), [&done] { done = true; });
        // Returned before the work ended.
        QVERIFY(session.cataloguesLoading());
        QVERIFY(!done);
        QVERIFY(!session.catalogues().fileEcu);
        QTRY_VERIFY_WITH_TIMEOUT(done, 120000);
        qInfo("catalogues of the largest allowed archives: longest gap of the GUI event loop %lld ms",
              gaps.longestMs());
        QVERIFY(!session.cataloguesLoading());
        const TModuleSession::Catalogues& c = session.catalogues();
        QCOMPARE(c.fileEcu->getShortDescription(150000).trimmed(), QStringLiteral("Centralina 150000"));
        QCOMPARE(c.fileParametri->getShortDescription(3).trimmed(), QStringLiteral("Parametro 3"));
        QCOMPARE(c.fileErroriSae->getShortDescription(0x1A2B0).trimmed(), QStringLiteral("Errore 107184"));
        QCOMPARE(c.fileErroriMake->getShortDescription(0x100).trimmed(), QStringLiteral("Errore della marca"));
        QVERIFY(c.fileErroriMake != c.fileErroriSae);
    }

    // The catalogues held serve until the new ones are in; a load asked
    // while one runs is the one that counts, and every step waiting runs
    // after it, in the order asked.
    void heldCataloguesServeUntilTheNewOnesAreIn()
    {
        QWidget form;
        TModuleSession session(&form, [] { return static_cast<kvomThread*>(nullptr); }, TModuleSession::Timing());
        QStringList steps;
        session.loadCataloguesAsync(m_small, errorsOf(m_small, 0), [&steps] { steps << "first"; });
        QTRY_COMPARE_WITH_TIMEOUT(steps, QStringList{"first"}, 60000);
        TParseParStates* small = session.catalogues().fileEcu;
        QCOMPARE(small->getShortDescription(7).trimmed(), QStringLiteral("Centralina piccola"));
        QCOMPARE(session.catalogues().fileErroriMake, session.catalogues().fileErroriSae);

        session.loadCataloguesAsync(m_large, errorsOf(m_large, 87), [&steps] { steps << "large"; });
        session.afterCatalogues([&steps] { steps << "after large"; });
        session.loadCataloguesAsync(m_small, errorsOf(m_small, 0), [&steps] { steps << "small again"; });
        QCOMPARE(session.catalogues().fileEcu, small);
        QCOMPARE(steps, QStringList{"first"});
        QTRY_COMPARE_WITH_TIMEOUT(steps.size(), 4, 120000);
        QCOMPARE(steps, (QStringList{"first", "large", "after large", "small again"}));
        QCOMPARE(session.catalogues().fileEcu->getShortDescription(7).trimmed(), QStringLiteral("Centralina piccola"));
        QCOMPARE(session.catalogues().fileEcu->getShortDescription(150000), QString());

        // Nothing under way: the step runs at once.
        session.afterCatalogues([&steps] { steps << "now"; });
        QCOMPARE(steps.last(), QStringLiteral("now"));
    }

    // Error lists set directly while a load runs (a recording's maker list)
    // were asked after the ones the load reads: they stay when it ends. A
    // load asked after them brings its own again.
    void directErrorListsOutliveARunningLoad()
    {
        QWidget form;
        TModuleSession session(&form, [] { return static_cast<kvomThread*>(nullptr); }, TModuleSession::Timing());
        int done = 0;
        session.loadCataloguesAsync(m_large, errorsOf(m_large, 87), [&done] { ++done; });
        const TErrorCatalogues direct = readErrorCatalogues(m_small, 0);
        session.setErrorCatalogues(direct.sae, direct.maker);
        QTRY_COMPARE_WITH_TIMEOUT(done, 1, 120000);
        const TModuleSession::Catalogues& c = session.catalogues();
        QVERIFY(c.fileEcu && c.fileParametri);
        QCOMPARE(c.fileErroriSae, direct.sae);
        QCOMPARE(c.fileErroriMake, direct.sae);
        QCOMPARE(c.fileErroriSae->getShortDescription(0x100).trimmed(), QStringLiteral("Errore piccolo"));

        session.loadCataloguesAsync(m_small, errorsOf(m_small, 87), [&done] { ++done; });
        QTRY_COMPARE_WITH_TIMEOUT(done, 2, 60000);
        QVERIFY(c.fileErroriMake != c.fileErroriSae);
        QCOMPARE(c.fileErroriMake->getShortDescription(0x100).trimmed(), QStringLiteral("Errore della marca"));
    }

    // A recording's error lists alone, asked while the form's tables still
    // load: the tables of the earlier load are put in place all the same,
    // its lists are not (the recording's were asked after them), and until
    // the recording's are in no list of another vehicle is held.
    void errorListsAloneLeaveTheTablesOfAnEarlierLoad()
    {
        QWidget form;
        TModuleSession session(&form, [] { return static_cast<kvomThread*>(nullptr); }, TModuleSession::Timing());
        QStringList steps;
        session.loadCataloguesAsync(m_small, errorsOf(m_small, 87), [&steps] { steps << "tables"; });
        QTRY_COMPARE_WITH_TIMEOUT(steps.size(), 1, 60000);
        QVERIFY(session.catalogues().fileErroriSae);

        session.loadCataloguesAsync(m_large, errorsOf(m_large, 87), [&steps] { steps << "large"; });
        session.loadErrorCataloguesAsync(errorsOf(m_small, 0), [&steps] { steps << "recording"; });
        QVERIFY(session.cataloguesLoading());
        QVERIFY(!session.catalogues().fileErroriSae);
        QVERIFY(!session.catalogues().fileErroriMake);
        QTRY_COMPARE_WITH_TIMEOUT(steps.size(), 3, 120000);
        QCOMPARE(steps, (QStringList{"tables", "large", "recording"}));
        const TModuleSession::Catalogues& c = session.catalogues();
        QCOMPARE(c.fileEcu->getShortDescription(150000).trimmed(), QStringLiteral("Centralina 150000"));
        QCOMPARE(c.fileParametri->getShortDescription(3).trimmed(), QStringLiteral("Parametro 3"));
        QCOMPARE(c.fileErroriMake, c.fileErroriSae);
        QCOMPARE(c.fileErroriSae->getShortDescription(0x100).trimmed(), QStringLiteral("Errore piccolo"));

        // Lists alone do not hold back the tables of a load asked after them.
        session.loadErrorCataloguesAsync(errorsOf(m_large, 87), {});
        session.loadCataloguesAsync(m_small, {}, [&steps] { steps << "small tables"; });
        QTRY_COMPARE_WITH_TIMEOUT(steps.size(), 4, 120000);
        QCOMPARE(c.fileEcu->getShortDescription(7).trimmed(), QStringLiteral("Centralina piccola"));
        QCOMPARE(c.fileErroriMake->getShortDescription(0x100).trimmed(), QStringLiteral("Errore della marca"));
        QCOMPARE(c.fileErroriSae->getShortDescription(0x1A2B0).trimmed(), QStringLiteral("Errore 107184"));
    }
};

QTEST_MAIN(TestCatalogueLoad)
#include "tst_catalogueload.moc"
