// The diagnosis form's verb table walked row by row: each verb answers true
// whatever its code, opens nothing while no system is loaded, and every
// verb the form does not know still answers false. The activations, the
// group choice and the freeze frame are driven through the form's own
// operations in tst_diagnosisactivations and tst_diagnosissnap, the page
// verbs in tst_diagnosispages.

#include "core/globals.h"
#include "diagnosis/tdiagnosiform.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "tests/support/testscreen.h"

#include <QApplication>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

class TestDiagnosisVerbs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_configuration;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // No description: a bare form with the form's own verbs.
        m_configuration = strConfigurationDirectory;
        strConfigurationDirectory = m_dir.path();
    }

    void cleanupTestCase()
    {
        strConfigurationDirectory = m_configuration;
        QGenericForm::destroyCommonParsers();
        releaseSharedRecord();
    }

    void verbs_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("answer");
        // The verbs of the first shape are gone.
        QTest::newRow("attivazione") << "attivazione(3)" << false;
        QTest::newRow("sceltagruppo") << "sceltagruppo(40)" << false;
        QTest::newRow("freezeframe") << "FreezeFrame(41)" << false;
        QTest::newRow("page verb, any case") << "SwitchToPage(2)" << true;
        QTest::newRow("page verb, broken brackets") << "switchtopage(2" << true;
        QTest::newRow("report verb") << "elaboratereport(first_start)" << true;
        QTest::newRow("selected activation, no number") << "executeselectedactivation(x)" << true;
        QTest::newRow("unknown verb") << "nosuchverb(1)" << false;
        QTest::newRow("a generic verb still answers") << "beep()" << true;
    }

    void verbs()
    {
        QFETCH(QString, line);
        QFETCH(bool, answer);
        TDiagnosiForm form(nullptr, QByteArray("plugins/diagnosi"));
        QVERIFY(!CommonArea->pKvomThread);
        QCOMPARE(form.executeAction(line), answer);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void tableIsWalked()
    {
        const QStringList names = TDiagnosiForm::formVerbs().names();
        QCOMPARE(QSet<QString>(names.cbegin(), names.cend()),
                 (QSet<QString>{"switchtopage", "saveinfotoreport",
                                "elaboratereport", "loaddocumentation", "startstopacquiredata", "reloadecuinfos",
                                "showsnapselection", "showparametersstatesselection", "savedatatoreport",
                                "showfreezeframe", "showeraseecuerrors", "executeselectedactivation",
                                "executemoreactivations", "executeselectedsetup"}));
        QVERIFY(TDiagnosiForm::formVerbs().duplicates().isEmpty());
        const QStringList generic = TBaseWidget::genericVerbs().names();
        for (const QString& name : names)
            QVERIFY(!generic.contains(name));
    }
};

QTEST_MAIN(TestDiagnosisVerbs)
#include "tst_diagnosisverbs.moc"
