// The demo's built documents as the packer installs them: the records name
// installed documents, every code of a description has its text in both
// languages, the pages show the pictures drawn beside them, and the step
// procedure's STEP links lead to pages it has.

#include "demo/packer/packer.h"
#include "services/tcreatehtml.h"
#include "services/techdata.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Has the packer install the demo's technical data into a temporary folder once, then checks
// records, pages and built documents there. The tests share m_install and m_info, which
// initTestCase sets, so it has to succeed first. demoUnresolved and demoParagraphs both read a
// description through demoEntries: the first shows that its codes have texts, the second how many
// pages to expect. The building tests make the text check before TCreateHtml writes the pages,
// then inspect the files it left.
const QStringList kDemoLanguages = {QStringLiteral("ita"), QStringLiteral("eng")};

struct DemoEntry
{
    QString section;
    QString key;
    QString value;
};

// The entries of a description in file order, names as written.
QList<DemoEntry> demoEntries(const QByteArray& description)
{
    QList<DemoEntry> entries;
    QString section;
    for (const QByteArray& raw : description.split('\n')) {
        const QString line = QString::fromLatin1(raw);
        if (line.startsWith(QLatin1Char('['))) {
            section = line.mid(1, line.indexOf(QLatin1Char(']')) - 1);
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Drops lines with nothing before or after the first '=', so "KEY=" gives no entry and a
        // later '=' stays in the value: "A=B=C" gives key A, value B=C.
        if (eq > 0 && eq < line.size() - 1)
            entries.append({section, line.left(eq), line.mid(eq + 1)});
    }
    return entries;
}

// The codes a description names that give no text.
QStringList demoUnresolved(const QByteArray& description, const TCreateHtml& builder)
{
    static const QRegularExpression rowTitle(QStringLiteral("^PAR\\d+PARAMETRO\\d+$"));
    // TITOLO is listed although it has its own branch below: a title that branch turns down, such
    // as IMMAGINE, reaches the last branch and must not be looked up there.
    static const QStringList structural = {"NUMERO", "LAYOUT", "VALORE", "IMMAGINE", "TITOLO"};
    QStringList missing;
    for (const DemoEntry& e : demoEntries(description)) {
        const bool blank = e.value.isEmpty() || e.value == QLatin1String(";");
        // The placeholder stands for entries that need no text; only a lookup that comes back
        // empty or all spaces makes an entry missing.
        QString text = QStringLiteral("-");
        if (e.key.startsWith(QLatin1String("TITOLO")) && e.value != QLatin1String("IMMAGINE") && !blank)
            text = builder.CercaTraduzione(e.value, false);
        else if (rowTitle.match(e.key).hasMatch() && e.value != QLatin1String("IMMAGINE;") && !blank)
            text = builder.FormattaTitoloParametro(e.value);
        else if (std::none_of(structural.begin(), structural.end(), [&](const QString& w) { return e.key.startsWith(w); })
                 && !rowTitle.match(e.key).hasMatch()) {
            // STR is tried first, so a key holding both STR and UM is looked up with the flag
            // false. A value of ";" is not skipped here, unlike in the two branches above.
            if (e.key.contains(QLatin1String("STR")))
                text = builder.CercaTraduzione(e.value, false);
            else if (e.key.contains(QLatin1String("UM")))
                text = builder.CercaTraduzione(e.value, true);
        }
        if (text.trimmed().isEmpty())
            missing << e.section + QLatin1Char('/') + e.key + QLatin1Char('=') + e.value;
    }
    return missing;
}

// Takes the first such entry in any section. Gives 0 when there is none or its value is no number,
// which both callers' tests then fail on.
int demoParagraphs(const QByteArray& description)
{
    for (const DemoEntry& e : demoEntries(description)) {
        if (e.key == QLatin1String("NUMERO PARAGRAFI"))
            return e.value.toInt();
    }
    return 0;
}

} // namespace

class TestDemoDocuments : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_install;
    // Ends in a slash, so document and text folders are appended to it directly.
    QString m_info;

private slots:
    void initTestCase()
    {
        QVERIFY(m_install.isValid());
        QCOMPARE(packer::runCommand("techdata", {testsupport::sourcePath("demo"), m_install.path()}), 0);
        m_info = m_install.filePath("plugins/info/infotecn/");
    }

    // The first record of the demo car in each file names a built document
    // that is installed.
    void recordsNameDocuments_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("document");
        QTest::newRow("general data") << "generali.dat" << "gc0001" << "datigene/gc0001";
        QTest::newRow("maintenance") << "ord.dat" << "mc0001" << "manutenz/mc0001";
        // The name in the record and the folder on disk may differ: here the record holds cx0001
        // while the document lies in datitpm/tp0001. Hence the two columns.
        QTest::newRow("tpms") << "tpms.dat" << "cx0001" << "datitpm/tp0001";
    }
    void recordsNameDocuments()
    {
        QFETCH(QString, file);
        QFETCH(QString, folder);
        QFETCH(QString, document);
        const QByteArray records = testsupport::readFile(m_install.filePath("plugins/veicoli/auto/db_autod/" + file));
        // The loop below steps by whole records, so a size that is no multiple means a truncated
        // or misaligned file.
        QCOMPARE(records.size() % techdata::kRecordSize, 0);
        QByteArray record;
        for (int at = 0; at < records.size(); at += techdata::kRecordSize) {
            // The isEmpty test keeps the first match, since the loop runs on to the end and later
            // records of the same car would replace it.
            if (records.mid(at, techdata::kKeySize).startsWith("AU00000000001001") && record.isEmpty())
                record = records.mid(at, techdata::kRecordSize);
        }
        QVERIFY(!record.isEmpty());
        // Compares the whole 16-byte field, padding included: gc0001 must be followed by ten zero
        // bytes, so leftovers after the name fail too.
        QCOMPARE(record.mid(24, 16), folder.toLatin1().leftJustified(16, '\0'));
        QCOMPARE(record.mid(40, 14), QByteArray("169A4.000").leftJustified(14, '\0'));
        // The key text fills bytes 0 to 15; the byte right after it must be zero.
        QCOMPARE(record.at(16), '\0');
        QVERIFY(QFile::exists(m_info + document + "/index.dat"));
    }

    // The language documents the second engine's records name, and the belts
    // index page: in both languages, but the maintenance page in the
    // reserve language only.
    void languagePages()
    {
        for (const QString& language : kDemoLanguages) {
            const QString root = m_install.filePath("plugins/info/" + language + "/infotecn/");
            QVERIFY(QFile::exists(root + "datigene/gd0201/index.htm"));
            QVERIFY(QFile::exists(root + "cinghie/index.htm"));
            QVERIFY(QFile::exists(root + "schemi/index.htm"));
            // Compares both ways: the page must exist for eng and must be absent for ita.
            QCOMPARE(QFile::exists(root + "manutenz/m0105/index.htm"), language == QLatin1String("eng"));
            QVERIFY(!testsupport::readFile(root + "cinghie/index.htm").contains('#'));
        }
    }

    // Three documents in two languages give six rows, named like "datigene/gc0001 ita".
    void documents_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("language");
        for (const char* document : {"datigene/gc0001", "manutenz/mc0001", "datitpm/tp0001"})
            for (const QString& language : kDemoLanguages)
                QTest::addRow("%s %s", document, qPrintable(language)) << QString(document) << language;
    }
    void documents()
    {
        QFETCH(QString, document);
        QFETCH(QString, language);
        const QString folder = m_info + document;
        const QByteArray description = testsupport::readFile(folder + "/index.dat");
        QVERIFY(!description.contains('#'));
        // The texts are loaded here for the check of the codes, which comes before create so that
        // a missing text is reported by section, key and value.
        TCreateHtml builder;
        builder.caricaTesti(m_info + "text/" + language);
        const QStringList missing = demoUnresolved(description, builder);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));

        QCOMPARE(builder.create(folder, m_info + "text/" + language), folder + "/index0.htm");
        const int paragraphs = demoParagraphs(description);
        QVERIFY(paragraphs > 1);
        // Pages are numbered from 0, one for each paragraph: with 3 paragraphs index2.htm must
        // exist and index3.htm must not.
        QVERIFY(QFile::exists(folder + QStringLiteral("/index%1.htm").arg(paragraphs - 1)));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/index%1.htm").arg(paragraphs)));
        static const QRegularExpression picture(QStringLiteral("<img src=\"([^\"]+)\""));
        int pictures = 0;
        for (int page = 0; page < paragraphs; ++page) {
            const QString text = QString::fromLatin1(testsupport::readFile(folder + QStringLiteral("/index%1.htm").arg(page)));
            // The count goes up in the loop header, after the picture's file has been found beside
            // the page.
            for (auto it = picture.globalMatch(text); it.hasNext(); ++pictures) {
                const QString name = it.next().captured(1);
                QVERIFY2(QFile::exists(folder + "/" + name), qPrintable(name));
            }
        }
        // Without a picture the loop above would have checked nothing and still passed.
        QVERIFY(pictures > 0);
    }

    void stepProcedure_data()
    {
        QTest::addColumn<QString>("language");
        for (const QString& language : kDemoLanguages)
            QTest::newRow(qPrintable(language)) << language;
    }
    void stepProcedure()
    {
        QFETCH(QString, language);
        // The pages are built in a folder of their own, so the source tree is only read.
        QTemporaryDir work;
        QVERIFY(work.isValid());
        // The source in UTF-8, as the diagnosis data carry it: Latin-1.
        const QByteArray source = testsupport::readFile(testsupport::sourcePath("demo/infotecn/faultanalysis/index.dat"));
        // demoEntries reads bytes as Latin-1, so an accented letter left as two UTF-8 bytes would
        // turn into two wrong characters and its code would not match.
        const QByteArray description = QString::fromUtf8(source).toLatin1();
        QVERIFY(testsupport::writeFile(work.filePath("index.dat"), description));
        // This procedure takes its texts from the diagnosis folder, not from the one under m_info.
        const QString text = m_install.filePath("plugins/diagnosi/vq/vqe/text/" + language);
        TCreateHtml builder;
        builder.caricaTesti(text);
        const QStringList missing = demoUnresolved(description, builder);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));

        builder.create_VQ_INSIDE(work.path(), text);
        const int paragraphs = demoParagraphs(description);
        // Captures the target page of a link whose text begins with STEP; other links are not
        // counted.
        static const QRegularExpression step(QStringLiteral("<A href=\"(index\\d+\\.htm)\"><font size=\"3\" >STEP"));
        int links = 0;
        for (int page = 0; page < paragraphs; ++page) {
            const QString html = QString::fromLatin1(testsupport::readFile(work.filePath(QStringLiteral("index%1.htm").arg(page))));
            QVERIFY(html.startsWith("<BODY>\n"));
            for (auto it = step.globalMatch(html); it.hasNext(); ++links) {
                const QString target = it.next().captured(1);
                QVERIFY2(QFile::exists(work.filePath(target)), qPrintable(target));
            }
        }
        // Also catches a paragraph count of 0, with which the loop would have looked at no page.
        QVERIFY(links >= 3);
        QVERIFY(!QFile::exists(work.filePath(QStringLiteral("index%1.htm").arg(paragraphs))));
    }
};

QTEST_GUILESS_MAIN(TestDemoDocuments)
#include "tst_demodocuments.moc"
