// The information page builder: which pages a description gives, every
// line of both variants against golden pages, the code lookup, and a build
// from bad input (no description, no text lists, a folder that refuses
// the pages) that still answers the first page and keeps no file open.

#include "services/filerecord.h"
#include "services/tcreatehtml.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString goldenSource(const QString& relative)
{
    return testsupport::sourcePath(QStringLiteral("tests/services/data/") + relative);
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

// What a folder holds besides the builder's record of its pages (pageSet
// reads that).
QStringList pagesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(TCreateHtml::kPagesRecord);
    names.sort();
    return names;
}

// A description of n paragraphs, each with one titled row and a value.
QByteArray smallDescription(int paragraphs, int pictureParagraph = 0)
{
    QByteArray text = "[INTESTAZIONE]\nNUMERO PARAGRAFI=" + QByteArray::number(paragraphs) + "\nTITOLO PRINCIPALE=1;\n";
    for (int p = 1; p <= qMax(paragraphs, 2); ++p) {
        const QByteArray n = QByteArray::number(p);
        text += "TITOLO PARAGRAFO" + n + "=" + (p == pictureParagraph ? QByteArray("IMMAGINE") : "1" + n + ";") + "\n";
    }
    for (int p = 1; p <= qMax(paragraphs, 2); ++p) {
        const QByteArray n = QByteArray::number(p);
        text += "[PARAGRAFO" + n + "]\nNUMERO PARAMETRIPAR" + n + "=2\nPAR" + n + "PARAMETRO1=2" + n + ";\nPAR" + n
            + "PARAMETRO2=2" + n + ";\nVALORE PAR" + n + "PARAMETRO2=V;\nV=valore " + n + "\n";
    }
    return text;
}

QByteArray smallTexts()
{
    QByteArray text = "1$Documento$\n";
    for (int p = 1; p <= 3; ++p) {
        const QByteArray n = QByteArray::number(p);
        text += "1" + n + "$Paragrafo " + n + "$\n2" + n + "$Riga " + n + ":$\n";
    }
    return text;
}

} // namespace

class TestCreateHtml : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir* m_dir = nullptr;
    QString m_doc;
    QString m_text;

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        m_doc = m_dir->filePath(QStringLiteral("doc"));
        m_text = m_dir->filePath(QStringLiteral("text"));
        QVERIFY(QDir().mkpath(m_doc));
        QVERIFY(QDir().mkpath(m_text));
        // The four lists are there, empty unless a test fills them.
        for (const char* list : {"generici.txt", "paragrafi.txt", "parametri.txt", "unita_misura.txt"})
            QVERIFY(testsupport::writeFile(m_text + "/" + list, QByteArray()));
    }

    void cleanup()
    {
        if (m_dir)
            QFile::setPermissions(m_doc, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        delete m_dir;
        m_dir = nullptr;
    }

    void pageSet_data()
    {
        QTest::addColumn<bool>("steps");
        QTest::addColumn<int>("paragraphs");
        QTest::addColumn<int>("pictureParagraph");
        QTest::addColumn<QStringList>("pages");
        const QStringList three = {"index0.htm", "index1.htm", "index2.htm"};
        QTest::newRow("info, 3") << false << 3 << 0 << three;
        QTest::newRow("info, 1") << false << 1 << 0 << QStringList{"index0.htm"};
        QTest::newRow("info, 0") << false << 0 << 0 << QStringList{"index0.htm"};
        QTest::newRow("info, picture paragraph") << false << 3 << 2 << three;
        QTest::newRow("steps, 3") << true << 3 << 0 << three;
        QTest::newRow("steps, 1") << true << 1 << 0 << QStringList{"index0.htm", "index1.htm"};
        QTest::newRow("steps, 0") << true << 0 << 0 << QStringList{"index0.htm", "index1.htm"};
        QTest::newRow("steps, picture paragraph") << true << 3 << 3 << three;
    }
    void pageSet()
    {
        QFETCH(bool, steps);
        QFETCH(int, paragraphs);
        QFETCH(int, pictureParagraph);
        QFETCH(QStringList, pages);
        QVERIFY(testsupport::writeFile(m_doc + "/index.dat", smallDescription(paragraphs, pictureParagraph)));
        QVERIFY(testsupport::writeFile(m_text + "/generici.txt", smallTexts()));
        TCreateHtml builder;
        const QString first = steps ? builder.create_VQ_INSIDE(m_doc, m_text) : builder.create(m_doc, m_text);
        QCOMPARE(first, m_doc + "/index0.htm");
        QCOMPARE(pagesIn(m_doc), QStringList(QStringList{"index.dat"} + pages));
        QCOMPARE(filerecord::read(m_doc, TCreateHtml::kPagesRecord), pages);
        for (const QString& page : pages)
            QVERIFY2(testsupport::readFile(m_doc + "/" + page).startsWith("<BODY>\n"), qPrintable(page));
        // A paragraph left out as a picture still has its page, empty.
        if (pictureParagraph > 0)
            QCOMPARE(testsupport::readFile(m_doc + QStringLiteral("/index%1.htm").arg(pictureParagraph - 1)),
                     QByteArray("<BODY>\n"));
        if (paragraphs != 3 || pictureParagraph)
            return;
        const QByteArray page0 = testsupport::readFile(m_doc + "/index0.htm");
        QVERIFY(page0.contains("<h3><A href=\"index1.htm\"><font size=\"5\" >"));
        QVERIFY(page0.contains("<h3><A href=\"index2.htm\"><font size=\"5\" >"));
        if (steps) {
            // The head shows paragraph 1's rows; each step is headed by its
            // title and its first row.
            QVERIFY(page0.contains("<p> Riga 1:</P>"));
            QVERIFY(page0.contains("<h3><A href=\"index1.htm\"><font size=\"5\" > Paragrafo 2 Riga 2</font></a></h3>"));
            QVERIFY(!page0.contains("<A name="));
            QVERIFY(testsupport::readFile(m_doc + "/index1.htm").contains("<h2> Paragrafo 2 -  Riga 2:<A name=\"1\"></A></h2>"));
            QVERIFY(testsupport::readFile(m_doc + "/index2.htm").contains("<h2> Paragrafo 3 -  Riga 3:<A name=\"2\"></A></h2>"));
        } else {
            QVERIFY(page0.contains("<h3><A href=\"#0\"><font size=\"5\" > Paragrafo 1</font></a><h3>"));
            QVERIFY(page0.contains("<h2> Paragrafo 1<A name=\"0\"></A></h2>"));
            QVERIFY(testsupport::readFile(m_doc + "/index1.htm").contains("<h2> Paragrafo 2<A name=\"1\"></A></h2>"));
            QVERIFY(testsupport::readFile(m_doc + "/index2.htm").contains("<h2> Paragrafo 3<A name=\"2\"></A></h2>"));
        }
    }

    // One description with every kind of row, built in both variants; the
    // pages must match the kept ones byte for byte (texts in Latin-1).
    void golden_data()
    {
        QTest::addColumn<bool>("steps");
        QTest::addColumn<QString>("expected");
        QTest::newRow("info") << false << "golden/info";
        QTest::newRow("steps") << true << "golden/steps";
    }
    void golden()
    {
        QFETCH(bool, steps);
        QFETCH(QString, expected);
        QVERIFY(QFile::copy(goldenSource("golden/index.dat"), m_doc + "/index.dat"));
        TCreateHtml builder;
        const QString text = goldenSource("text");
        QCOMPARE(steps ? builder.create_VQ_INSIDE(m_doc, text) : builder.create(m_doc, text), m_doc + "/index0.htm");
        const QString kept = goldenSource(expected);
        QCOMPARE(pagesIn(m_doc), QStringList{"index.dat"} + pagesIn(kept));
        for (const QString& page : pagesIn(kept)) {
            const QByteArray actual = testsupport::readFile(m_doc + "/" + page);
            const QByteArray wanted = testsupport::readFile(kept + "/" + page);
            if (actual != wanted && qEnvironmentVariableIsSet("TESTERUI_UPDATE_GOLDEN"))
                QVERIFY(testsupport::writeFile(kept + "/" + page, actual));
            const QList<QByteArray> a = actual.split('\n');
            const QList<QByteArray> w = wanted.split('\n');
            for (int i = 0; i < qMin(a.size(), w.size()); ++i)
                QVERIFY2(a.at(i) == w.at(i), qPrintable(QStringLiteral("%1 line %2: %3").arg(page).arg(i + 1).arg(QString::fromLatin1(a.at(i)))));
            QCOMPARE(actual, wanted);
        }
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("codes");
        QTest::addColumn<bool>("unit");
        QTest::addColumn<bool>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("one code") << "1203;" << false << false << " Milleduecento";
        QTest::newRow("two codes") << "1203+14;" << false << false << " Milleduecento Quattordici";
        QTest::newRow("two codes, other order") << "14+1203;" << false << false << " Quattordici Milleduecento";
        QTest::newRow("after the semicolon ignored") << "14;1203" << false << false << " Quattordici";
        QTest::newRow("without semicolon") << "14" << false << false << " Quattordici";
        QTest::newRow("code of a longer code's line") << "5;" << false << false << " Cinque";
        QTest::newRow("code only in a later line") << "15;" << false << false << " Quindici";
        QTest::newRow("unknown code empties the list") << "1203+77;" << false << false << "";
        QTest::newRow("unknown first code") << "77+1203;" << false << false << "";
        QTest::newRow("empty") << "" << false << false << "";
        QTest::newRow("semicolon alone") << ";" << false << false << "";
        QTest::newRow("empty element") << "14+;" << false << false << "";
        QTest::newRow("first list wins") << "30;" << false << false << " Generico";
        QTest::newRow("later lists") << "31+32;" << false << false << " Paragrafo Parametro";
        QTest::newRow("unit to line end") << "40;" << true << false << " Nm$ (serraggio)";
        QTest::newRow("unit only from units") << "14;" << true << false << "";
        QTest::newRow("units not in text lists") << "40;" << false << false << "";
        QTest::newRow("empty text") << "16+14;" << false << false << "  Quattordici";
        QTest::newRow("code holding a dollar") << "A$B;" << false << false << " Dollaro";
        QTest::newRow("case matters") << "abc;" << false << false << "";
        QTest::newRow("title constant then code") << "(bar)+14;" << false << true << "bar Quattordici";
        QTest::newRow("title code then constant") << "14+(max);" << false << true << " Quattordicimax";
        QTest::newRow("title constant cut") << "x(bar);" << false << true << "bar)";
        QTest::newRow("title unknown code") << "(bar)+77;" << false << true << "";
        QTest::newRow("title blank") << ";" << false << true << "";
    }
    void lookup()
    {
        QFETCH(QString, codes);
        QFETCH(bool, unit);
        QFETCH(bool, title);
        QFETCH(QString, text);
        QVERIFY(testsupport::writeFile(m_text + "/generici.txt",
                                       "15$Quindici$\n5$Cinque$\n16$\n\n1203$Milleduecento$\n14$Quattordici$\n30$Generico$\nABC$x$\nA$B$Dollaro$\n"));
        QVERIFY(testsupport::writeFile(m_text + "/paragrafi.txt", "30$Paragrafo 30$\n31$Paragrafo$\n"));
        QVERIFY(testsupport::writeFile(m_text + "/parametri.txt", "31$Parametro 31$\n32$Parametro$ coda\n"));
        QVERIFY(testsupport::writeFile(m_text + "/unita_misura.txt", "140$x\n40$Nm$ (serraggio)\n"));
        TCreateHtml builder;
        builder.caricaTesti(m_text);
        QCOMPARE(title ? builder.FormattaTitoloParametro(codes) : builder.CercaTraduzione(codes, unit), text);
    }

    // Values, steps and divided cells read keys of the description.
    void values()
    {
        QVERIFY(testsupport::writeFile(m_doc + "/index.dat",
                                       "[P]\nSTR1=101789;\nS1=S:4\nUM2=9;\nX=testo\nSTRX=8;\n"
                                       "A1=a\nB2=b\nC1=c\nD=d\nE3=e\nFCONST9=f\nCONST5=g\n"));
        QVERIFY(testsupport::writeFile(m_text + "/generici.txt", "8$Otto$\n101789$Vai$\n"));
        QVERIFY(testsupport::writeFile(m_text + "/unita_misura.txt", "9$bar\n"));
        TCreateHtml builder;
        builder.caricaTesti(m_text);
        builder.apriIndice(m_doc + "/index.dat");
        QCOMPARE(builder.FormattaValoreParametro("P", "X+UM2+STRX;"), QString(" testo  bar  Otto"));
        QVERIFY(!builder.stepAttivo);
        QCOMPARE(builder.FormattaValoreParametro("P", "STR1+S1;"), QString("  Vai S:4"));
        QVERIFY(builder.stepAttivo);
        QCOMPARE(builder.testoStep, QString("4"));
        // The step key must come before the last one.
        QCOMPARE(builder.FormattaValoreParametro("P", "S1+STR1;"), QString(" S:4  Vai"));
        QVERIFY(!builder.stepAttivo);
        QVERIFY(builder.testoStep.isEmpty());
        QCOMPARE(builder.FormattaValoreParametro("P", ";"), QString());

        struct Divided { const char* keys; QStringList cells; };
        const Divided divided[] = {
            {"A1+B2+C1;", {"a c", "b"}},
            {"A1+E3;", {"a", "e"}},            // a column beyond the cells opens the next one
            {"A1+FCONST9+B2;", {"a f", "b"}},  // CONST joins the last cell
            {"CONST5+A1;", {"g a"}},           // CONST at the start of the name is no CONST
            {"D+B2;", {"d", "b"}},             // no digit: column 1
            {"B2+D;", {"b d"}},
            {"STRX+UM2;", {" Otto", " bar"}},
            {"", {}},
        };
        for (const Divided& d : divided) {
            builder.FormattaValoreParametroDiviso("P", QString::fromLatin1(d.keys));
            QVERIFY2(builder.celle == d.cells, d.keys);
        }
    }

    // A damaged count cannot make a build run on: paragraphs and rows stop at 999.
    void damagedCounts()
    {
        QVERIFY(testsupport::writeFile(m_doc + "/index.dat",
                                       "[INTESTAZIONE]\nNUMERO PARAGRAFI=2000000000\n"
                                       "[PARAGRAFO999]\nNUMERO PARAMETRIPAR999=99999999\nPAR999PARAMETRO1=(x)\n"));
        TCreateHtml builder;
        builder.apriIndice(m_doc + "/index.dat");
        builder.altrePagine = true;
        builder.ParagrafiHTML(997);
        QVERIFY(builder.altrePagine);
        builder.righe.clear();
        builder.ParagrafiHTML(998);
        QVERIFY(!builder.altrePagine);
        QCOMPARE(builder.righe.count("<Tr>"), TCreateHtml::kMaxCount);
    }

    void missingDescription_data()
    {
        QTest::addColumn<bool>("steps");
        QTest::addColumn<QStringList>("pages");
        QTest::newRow("info") << false << QStringList{"index0.htm"};
        QTest::newRow("steps") << true << QStringList{"index0.htm", "index1.htm"};
    }
    void missingDescription()
    {
        QFETCH(bool, steps);
        QFETCH(QStringList, pages);
        QVERIFY(testsupport::writeFile(m_text + "/generici.txt", smallTexts()));
        const int before = openDescriptors();
        TCreateHtml builder;
        QCOMPARE(steps ? builder.create_VQ_INSIDE(m_doc, m_text) : builder.create(m_doc, m_text), m_doc + "/index0.htm");
        QCOMPARE(openDescriptors(), before);
        QCOMPARE(pagesIn(m_doc), pages);
        const QByteArray page0 = testsupport::readFile(m_doc + "/index0.htm");
        QVERIFY(page0.contains("\n    <h1></h1>\n"));
        QVERIFY(!page0.contains("<h3>"));
        if (!steps)
            QVERIFY(page0.contains("\n<h2> <A name=\"0\"></A></h2>\n"));
        else
            QCOMPARE(testsupport::readFile(m_doc + "/index1.htm").split('\n').at(5),
                     QByteArray("<h2>  -  <A name=\"1\"></A></h2>"));
        QVERIFY(!builder.indice);
    }

    // A page whose text lists are not all there: its first page alone,
    // saying which lists are missing and where, without a value or picture
    // of the description, in both variants; pages of an earlier build are
    // not written again.
    void missingTextLists_data()
    {
        QTest::addColumn<bool>("steps");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("said");
        QTest::newRow("none") << false << QStringList() << "generici.txt, paragrafi.txt, parametri.txt, unita_misura.txt";
        QTest::newRow("none, steps") << true << QStringList() << "generici.txt, paragrafi.txt, parametri.txt, unita_misura.txt";
        QTest::newRow("units") << false << QStringList{"generici.txt", "paragrafi.txt", "parametri.txt"} << "unita_misura.txt";
        QTest::newRow("two") << true << QStringList{"paragrafi.txt", "unita_misura.txt"} << "generici.txt, parametri.txt";
    }

    void missingTextLists()
    {
        QFETCH(bool, steps);
        QFETCH(QStringList, present);
        QFETCH(QString, said);
        // The description of the damaged installation, and a text folder
        // without some lists.
        QVERIFY(QFile::copy(goldenSource("page-missing/index.dat"), m_doc + "/index.dat"));
        const QString text = m_dir->filePath("partial");
        QVERIFY(QDir().mkpath(text));
        for (const QString& list : present)
            QVERIFY(QFile::copy(m_text + "/" + list, text + "/" + list));
        TCreateHtml builder;
        QCOMPARE(steps ? builder.create_VQ_INSIDE(m_doc, text) : builder.create(m_doc, text), m_doc + "/index0.htm");
        QCOMPARE(pagesIn(m_doc), QStringList({"index.dat", "index0.htm"}));
        QCOMPARE(builder.listeMancanti.join(QStringLiteral(", ")), said);
        const QString page0 = QString::fromLatin1(testsupport::readFile(m_doc + "/index0.htm"));
        QVERIFY2(page0.startsWith(QLatin1String("<BODY>\n")), qPrintable(page0));
        QVERIFY2(page0.contains(said) && page0.contains(QDir::toNativeSeparators(text)), qPrintable(page0));
        QVERIFY2(page0.contains(QLatin1String("<h1>Pagina non disponibile</h1>")), qPrintable(page0));
        for (const char* fromDescription : {"169A4.000", "1242", "NGK", "<img", "motore.png", "href"})
            QVERIFY2(!page0.contains(QLatin1String(fromDescription)), fromDescription);
        QVERIFY(!builder.indice);

        // With the lists back the page set is built again in full.
        QVERIFY(builder.create(m_doc, m_text).endsWith(QLatin1String("/index0.htm")));
        QVERIFY(builder.listeMancanti.isEmpty());
        QCOMPARE(pagesIn(m_doc), QStringList({"index.dat", "index0.htm", "index1.htm", "index2.htm"}));
        QVERIFY(testsupport::readFile(m_doc + "/index0.htm").contains("169A4.000"));
    }

    // A page that cannot be written is left out, the others follow, and
    // no half-written copy or open file stays behind.
    void refusedPages()
    {
        QVERIFY(testsupport::writeFile(m_doc + "/index.dat", smallDescription(3)));
        QVERIFY(QDir(m_doc).mkdir("index0.htm"));
        // A copy left by a build stopped half-way goes too; a technician's
        // own copy of a page stays.
        QVERIFY(testsupport::writeFile(m_doc + "/.index1.htm.testerui-Ab12Cd", "<BODY>\n"));
        QVERIFY(testsupport::writeFile(m_doc + "/index1.htm.backup", "<BODY>\n"));
        const int before = openDescriptors();
        TCreateHtml builder;
        QCOMPARE(builder.create(m_doc, m_text), m_doc + "/index0.htm");
        QCOMPARE(openDescriptors(), before);
        QCOMPARE(pagesIn(m_doc),
                 QStringList({"index.dat", "index0.htm", "index1.htm", "index1.htm.backup", "index2.htm"}));
        QVERIFY(QFileInfo(m_doc + "/index0.htm").isDir());
        QCOMPARE(filerecord::read(m_doc, TCreateHtml::kPagesRecord), QStringList({"index1.htm", "index2.htm"}));
        QVERIFY(testsupport::readFile(m_doc + "/index2.htm").contains("<A name=\"2\">"));

        // A folder that does not exist gets nothing and the same answer.
        const QString absent = m_dir->filePath("absent");
        QCOMPARE(builder.create_VQ_INSIDE(absent, m_text), absent + "/index0.htm");
        QVERIFY(!QFileInfo::exists(absent));
        QCOMPARE(openDescriptors(), before);
    }

    // A page a build wrote is written again by the next one (also after a
    // run killed before it removed it); a file someone else put under a
    // page's name, also in place of a page built, is not written over, and
    // removing the pages built leaves it, and the record goes with the
    // last page.
    void onlyItsOwnPagesAreWrittenOver()
    {
        QVERIFY(testsupport::writeFile(m_doc + "/index.dat", smallDescription(3)));
        QVERIFY(testsupport::writeFile(m_text + "/generici.txt", smallTexts()));
        QVERIFY(testsupport::writeFile(m_doc + "/index1.htm", "a technician's page"));
        TCreateHtml first;
        first.create(m_doc, m_text);
        QCOMPARE(first.writtenPages(), QStringList({m_doc + "/index0.htm", m_doc + "/index2.htm"}));
        // Left as a killed run leaves them: built again.
        TCreateHtml again;
        again.create(m_doc, m_text);
        QCOMPARE(again.writtenPages(), first.writtenPages());
        QVERIFY(testsupport::readFile(m_doc + "/index2.htm").contains("<A name=\"2\">"));
        QCOMPARE(testsupport::readFile(m_doc + "/index1.htm"), QByteArray("a technician's page"));
        // A page put in place of one built is somebody else's.
        QVERIFY(QFile::remove(m_doc + "/index2.htm"));
        QVERIFY(testsupport::writeFile(m_doc + "/index2.htm", "a technician's copy"));
        TCreateHtml third;
        third.create(m_doc, m_text);
        QCOMPARE(third.writtenPages(), QStringList({m_doc + "/index0.htm"}));
        TCreateHtml::removePages(again.writtenPages());
        QCOMPARE(QDir(m_doc).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 QStringList({"index.dat", "index1.htm", "index2.htm"}));
        QCOMPARE(testsupport::readFile(m_doc + "/index2.htm"), QByteArray("a technician's copy"));
    }

    // A build killed after it recorded a page's name and before the page
    // took it left the name recorded (the record as a build that records
    // names alone left it): a technician's file that has the name since is
    // not written over, and not removed with the pages built.
    void aRecordedNameIsNoProofOfAPage()
    {
        QVERIFY(testsupport::writeFile(m_doc + "/index.dat", smallDescription(3)));
        QVERIFY(testsupport::writeFile(m_text + "/generici.txt", smallTexts()));
        QVERIFY(testsupport::writeFile(m_doc + "/" + TCreateHtml::kPagesRecord, "index0.htm\nindex1.htm\n"));
        QVERIFY(testsupport::writeFile(m_doc + "/index1.htm", "a technician's page"));
        TCreateHtml builder;
        builder.create(m_doc, m_text);
        QCOMPARE(builder.writtenPages(), QStringList({m_doc + "/index0.htm", m_doc + "/index2.htm"}));
        TCreateHtml::removePages({m_doc + "/index0.htm", m_doc + "/index1.htm", m_doc + "/index2.htm"});
        QCOMPARE(QDir(m_doc).entryList(QDir::Files | QDir::Hidden, QDir::Name), QStringList({"index.dat", "index1.htm"}));
        QCOMPARE(testsupport::readFile(m_doc + "/index1.htm"), QByteArray("a technician's page"));
    }

    void readOnlyFolder()
    {
        QVERIFY(testsupport::writeFile(m_doc + "/index.dat", smallDescription(2)));
        QVERIFY(QFile::setPermissions(m_doc, QFile::ReadOwner | QFile::ExeOwner));
        if (testsupport::writeFile(m_doc + "/probe", "x"))
            QSKIP("this user writes into read-only folders");
        const int before = openDescriptors();
        TCreateHtml builder;
        QCOMPARE(builder.create(m_doc, m_text), m_doc + "/index0.htm");
        QCOMPARE(openDescriptors(), before);
        QCOMPARE(pagesIn(m_doc), QStringList({"index.dat"}));
    }
};

QTEST_GUILESS_MAIN(TestCreateHtml)
#include "tst_createhtml.moc"
