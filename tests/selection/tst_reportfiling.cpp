// Filing a report keeps the history whole: any text is stored so that the
// index (and the vehicle history) reads it back unchanged, a report whose
// entry cannot be written is not left behind, an index with more than
// fifty entries keeps the newest fifty, and only the reports of listed
// entries that left the index are deleted at the save. The damaged inputs that once lost entries are kept
// under tests/data/damaged.

#include "core/tinifiles.h"
#include "selection/vehiclehistory.h"
#include "services/functionreport.h"
#include "services/last50index.h"
#include "services/pokayoke_types.h"
#include "tests/support/damagedinput.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QDateTime kWhen(QDate(2024, 5, 1), QTime(10, 20, 30));

TReportData reportData(const QString& marca, const QString& modello)
{
    TReportData d;
    d.iFunction = 5;
    d.strMarca = marca;
    d.strModello = modello;
    d.strVersione = QStringLiteral("1.6");
    d.iCarburante = 1;
    d.when = kWhen;
    d.strDateFormat = QStringLiteral("dd/MM/yyyy");
    return d;
}

QStringList reportsIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.htm")}, QDir::Files, QDir::Name);
}

} // namespace

class TestReportFiling : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_previous;

    QString base() const { return m_dir.path(); }
    QString ad() const { return m_dir.filePath(QStringLiteral("last50ad")); }

private slots:
    void init()
    {
        QDir(ad()).removeRecursively();
        QVERIFY(QDir().mkpath(ad()));
        QFile::remove(m_dir.filePath(TLast50Index::fileName(TLast50Index::Diagnosis)));
    }

    void storedTextReadsBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("stored"); // empty: not checked
        QTest::newRow("plain") << QStringLiteral("VALTORO 1.6 16V") << QByteArray("VALTORO 1.6 16V");
        QTest::newRow("brackets") << QStringLiteral("MISTRAL [W204]") << QByteArray("MISTRAL %5BW204%5D");
        QTest::newRow("percent") << QStringLiteral("50% %25 %u0100") << QByteArray("50%25 %2525 %25u0100");
        QTest::newRow("line break and tab") << QStringLiteral("a\nb\tc\r") << QByteArray("a%0Ab%09c%0D");
        QTest::newRow("latin-1") << QString::fromUtf8("Citroën ß") << QByteArray("Citro\xEBn \xDF");
        QTest::newRow("beyond latin-1") << QString::fromUtf8("€ Ω 🚗") << QByteArray();
        QTest::newRow("empty") << QString() << QByteArray();
    }
    void storedTextReadsBack()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, stored);
        const QByteArray s = TLast50Index::storedText(text);
        if (!stored.isEmpty())
            QCOMPARE(s, stored);
        QCOMPARE(TLast50Index::readText(s), text);
        // The ini keeps it: written, saved and loaded, it is the same.
        const QString path = m_dir.filePath(QStringLiteral("round.ini"));
        {
            TIniFiles ini(false);
            QVERIFY(ini.writeKey(QStringLiteral("Diagnosi1"), QStringLiteral("Modello"), s) || s.isEmpty());
            QVERIFY(ini.WriteToFile(path));
        }
        const TIniFiles again(path, false);
        const TIniKey* key = again.getKey(QStringLiteral("Diagnosi1"), QStringLiteral("Modello"));
        QCOMPARE(TLast50Index::readText(key ? key->value() : QByteArray()), text);
    }

    void olderTextsReadAsTheyWere()
    {
        // A "%" that no store made stays as it is.
        QCOMPARE(TLast50Index::readText("100% %zz %4"), QStringLiteral("100% %zz %4"));
        QCOMPARE(TLast50Index::readText("%41%u00e9"), QStringLiteral("%41%u00e9"));
    }

    void bracketInModelIsFiledAndListed()
    {
        // maker, model, engine and date format, as the fuzzer found them
        const QList<QByteArray> parts = damagedinput::split(testsupport::readFile(
            testsupport::sourcePath(QStringLiteral("tests/data/damaged/report/bracket-in-model"))));
        QVERIFY(parts.size() >= 6);
        TReportData d = reportData(QString::fromLatin1(parts.at(2)), QString::fromLatin1(parts.at(3)));
        d.strVersione = QString::fromLatin1(parts.at(4));
        d.strDateFormat = QString::fromLatin1(parts.at(5));
        QCOMPARE(d.strModello, QStringLiteral("MISTRAL [W204]"));

        bool written = false;
        const QString relative = TFunctionReport::file(TLast50Index::Diagnosis, d, QStringLiteral("<html></html>"),
                                                       &written, base());
        QVERIFY(written);
        QVERIFY(QFileInfo::exists(m_dir.filePath(relative)));
        const QList<TLast50Entry> listed = TLast50Index(TLast50Index::Diagnosis, base()).listedEntries();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().strFile, relative);
        QCOMPARE(listed.first().strModello, QStringLiteral("MISTRAL [W204]"));
        QCOMPARE(listed.first().strMarca, d.strMarca);
        QCOMPARE(listed.first().strData, QStringLiteral("01/05/2024"));
    }

    void entryThatCannotBeStoredFailsTheSave()
    {
        // Longer than an ini line can hold: the save says so and leaves no
        // report the history does not know.
        bool written = true;
        const TReportData d = reportData(QStringLiteral("LONG"), QString(3000, QLatin1Char('M')));
        const QString relative =
            TFunctionReport::file(TLast50Index::Diagnosis, d, QStringLiteral("<html></html>"), &written, base());
        QVERIFY(!written);
        QVERIFY(relative.isEmpty());
        QVERIFY(reportsIn(ad()).isEmpty());
        QVERIFY(TLast50Index(TLast50Index::Diagnosis, base()).listedEntries().isEmpty());
    }

    void vehicleHistoryNameReadsBack()
    {
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(base()));
        {
            TIniFiles history(QStringLiteral("last50cr.dat"), false);
            QVERIFY(history.WriteStringValue(QStringLiteral("auto1"), QStringLiteral("idVettura"), QStringLiteral("42")));
            QVERIFY(history.writeKey(QStringLiteral("auto1"), QStringLiteral("name"),
                                     TLast50Index::storedText(QStringLiteral("VALTORO MISTRAL [W204]"))));
            QVERIFY(history.WriteStringValue(QStringLiteral("auto2"), QStringLiteral("idVettura"), QStringLiteral("7")));
            QVERIFY(history.WriteStringValue(QStringLiteral("auto2"), QStringLiteral("name"), QStringLiteral("OLD 100%")));
        }
        const QVector<TVehicleHistoryEntry> entries = vehiclehistory::read();
        QFile::remove(QStringLiteral("last50cr.dat"));
        QVERIFY(QDir::setCurrent(previous));
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).name, QStringLiteral("VALTORO MISTRAL [W204]"));
        QCOMPARE(entries.at(1).name, QStringLiteral("OLD 100%"));
    }

    void moreThanFiftyKeepsTheNewest()
    {
        // Sixty sections, a foreign one, and reports for each.
        QByteArray text;
        for (int p = 1; p <= 60; ++p) {
            const QByteArray n = QByteArray::number(p);
            text += "[diagnosi" + n + "]\ndiagnosi" + n + "_versione=v\ndiagnosi" + n + "_file=last50ad/r" + n + ".htm\n";
            QVERIFY(testsupport::writeFile(ad() + QStringLiteral("/r%1.htm").arg(p), "r"));
        }
        text += "[other]\nother_x=1\n";
        QVERIFY(testsupport::writeFile(m_dir.filePath(TLast50Index::fileName(TLast50Index::Diagnosis)), text));

        TLast50Index index(TLast50Index::Diagnosis, base());
        // The next save would leave sections out: the file is kept aside.
        QVERIFY(index.wasDamaged());
        QCOMPARE(index.listedEntries().size(), 50);
        QCOMPARE(index.entry(50).strFile, QStringLiteral("last50ad/r50.htm"));
        QVERIFY(index.save());
        QCOMPARE(testsupport::readFile(index.keptAside()), text);
        QVERIFY(QFile::remove(index.keptAside()));
        // Entries 51 to 60 are gone from the index; their reports, never
        // listed, stay.
        QStringList expected;
        for (int p = 1; p <= 60; ++p)
            expected << QStringLiteral("r%1.htm").arg(p);
        expected.sort();
        QCOMPARE(reportsIn(ad()), expected);
        const QByteArray saved = testsupport::readFile(index.path());
        QVERIFY(!saved.contains("diagnosi51"));
        QVERIFY(!saved.contains("other"));
    }

    void droppedReportIsDeleted()
    {
        // Fifty filed reports, then a stray one (a save stopped between
        // report and index, or one a lost index no longer names), the logo,
        // and a file outside the folder that a damaged entry names.
        for (int n = 1; n <= 50; ++n) {
            TReportData d = reportData(QStringLiteral("M"), QString::number(n));
            bool written = false;
            TFunctionReport::file(TLast50Index::Diagnosis, d, QStringLiteral("<html></html>"), &written, base());
            QVERIFY(written);
        }
        QCOMPARE(reportsIn(ad()).size(), 50);
        QVERIFY(testsupport::writeFile(ad() + QStringLiteral("/stray.htm"), "x"));
        QVERIFY(testsupport::writeFile(ad() + QStringLiteral("/logopnt.png"), "png"));
        QVERIFY(testsupport::writeFile(m_dir.filePath(QStringLiteral("outside.htm")), "x"));

        const QString oldest = TLast50Index(TLast50Index::Diagnosis, base()).entry(50).strFile;
        QVERIFY(QFileInfo::exists(m_dir.filePath(oldest)));
        bool written = false;
        const QString newest = TFunctionReport::file(TLast50Index::Diagnosis, reportData(QStringLiteral("M"), QStringLiteral("51")),
                                                     QStringLiteral("<html></html>"), &written, base());
        QVERIFY(written);
        // The index names reports that exist; only the one of the entry
        // that left it is gone, and the stray one is not deleted on a guess.
        const TLast50Index index(TLast50Index::Diagnosis, base());
        QStringList named{QStringLiteral("stray.htm")};
        for (const TLast50Entry& e : index.listedEntries()) {
            QVERIFY2(QFileInfo::exists(m_dir.filePath(e.strFile)), qPrintable(e.strFile));
            named << QFileInfo(e.strFile).fileName();
        }
        named.sort();
        QCOMPARE(reportsIn(ad()), named);
        QVERIFY(!QFileInfo::exists(m_dir.filePath(oldest)));
        QVERIFY(named.contains(QFileInfo(newest).fileName()));
        QVERIFY(QFileInfo::exists(ad() + QStringLiteral("/logopnt.png")));
        QVERIFY(QFileInfo::exists(m_dir.filePath(QStringLiteral("outside.htm"))));
    }

    void damagedIndexDeletesNoReport()
    {
        QVERIFY(testsupport::writeFile(ad() + QStringLiteral("/kept.htm"), "x"));
        QVERIFY(testsupport::writeFile(m_dir.filePath(TLast50Index::fileName(TLast50Index::Diagnosis)),
                                       QByteArray("[diagnosi1]\ndiagnosi1_file=last50ad/kept.htm\n") + '\0'));
        TLast50Index index(TLast50Index::Diagnosis, base());
        QVERIFY(index.wasDamaged());
        TLast50Entry e;
        e.strVersione = QStringLiteral("v");
        e.strFile = QStringLiteral("last50ad/new.htm");
        index.addEntry(e);
        QVERIFY(index.save());
        QVERIFY(QFileInfo::exists(ad() + QStringLiteral("/kept.htm")));
    }

    void planCountIsCapped()
    {
        const QString path = testsupport::sourcePath(QStringLiteral("tests/data/damaged/plan/huge-count"));
        TIniFiles functionFile(path, true);
        QCOMPARE(functionFile.GetIntegerValue(QStringLiteral("plant"), QStringLiteral("count"), 10, 0), 2000000000);
        const TScanPlantList plan(&functionFile);
        QCOMPARE(plan.count(), 1000);
        QCOMPARE(plan.at(0)->plantNumber(), 1);
    }
};

QTEST_GUILESS_MAIN(TestReportFiling)
#include "tst_reportfiling.moc"
