// The last-fifty report indexes: the add rule with its fifty-entry limit,
// each entry keeping its own keys (Plant included), the road-test rule,
// free slots, damaged or missing files, padded vehicle texts, and the
// folder synced before a dropped report goes.

#include "core/tinifiles.h"
#include "services/last50index.h"
#include "tests/support/foldersyncfailure.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

// Every fsync of this program passes here first, so a test sees when a
// folder was synced and whether a watched file was still there then.
#if !defined(__SANITIZE_THREAD__)
namespace {
QString g_watched;
QList<bool> g_folderSyncs;
} // namespace

extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat st;
    if (!g_watched.isEmpty() && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        g_folderSyncs << QFileInfo::exists(g_watched);
    return real ? real(fd) : (errno = ENOSYS, -1);
}
#endif

namespace {

TLast50Entry report(const QString& marca, const QString& file, int plant = -1)
{
    TLast50Entry e;
    e.strMarca = marca;
    e.iCarburante = 2;
    e.strModello = QStringLiteral("M");
    e.strVersione = QStringLiteral("V 1.0");
    e.strData = QStringLiteral("01/05/2024");
    e.strOra = QStringLiteral("10:20:30");
    e.iPlant = plant;
    e.strFile = file;
    return e;
}

QStringList files(const QList<TLast50Entry>& entries)
{
    QStringList list;
    for (const TLast50Entry& e : entries)
        list << e.strFile;
    return list;
}

} // namespace

class TestLast50Index : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QString path(TLast50Index::Kind kind) const { return m_dir.filePath(TLast50Index::fileName(kind)); }

    // A full check index saved, its fifty reports (r1 the oldest) written in
    // last50ck/; false when a report or the index was not written.
    bool saveFullCheckIndex()
    {
        TLast50Index index(TLast50Index::Check, m_dir.path());
        for (int n = 1; n <= 50; ++n) {
            const QString name = QStringLiteral("last50ck/r%1.htm").arg(n);
            if (!testsupport::writeFile(m_dir.filePath(name), "x"))
                return false;
            index.addEntry(report(QStringLiteral("K"), name));
        }
        return index.save();
    }

private slots:
    void init()
    {
        for (int k = TLast50Index::Diagnosis; k <= TLast50Index::RoadTest; ++k)
            QFile::remove(path(TLast50Index::Kind(k)));
    }

    void kindsByFunction_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("kind");
        QTest::newRow("5") << 5 << "last50diagnosi.dat" << "last50ad/" << 1;
        QTest::newRow("10") << 10 << "last50tagliandi.dat" << "last50td/" << 2;
        QTest::newRow("11") << 11 << "last50tagliandi.dat" << "last50td/" << 2;
        QTest::newRow("12") << 12 << "last50check.dat" << "last50ck/" << 3;
        QTest::newRow("15") << 15 << "last50check.dat" << "last50ck/" << 3;
        QTest::newRow("0") << 0 << "last50diagnosi.dat" << "last50ad/" << 1;
    }
    void kindsByFunction()
    {
        QFETCH(int, function);
        QFETCH(QString, file);
        QFETCH(QString, folder);
        QFETCH(int, kind);
        const TLast50Index::Kind k = TLast50Index::kindOfFunction(function);
        QCOMPARE(TLast50Index::fileName(k), file);
        QCOMPARE(TLast50Index::reportFolder(k), folder);
        QCOMPARE(int(k), kind);
    }

    void firstEntryOfMissingFile()
    {
        {
            TLast50Index index(TLast50Index::Service, m_dir.path());
            QVERIFY(!index.wasDamaged());
            QVERIFY(index.listedEntries().isEmpty());
            index.addEntry(report(QStringLiteral("A/B"), QStringLiteral("last50td/A-B M.htm")));
            QVERIFY(index.save());
        }
        TIniFiles ini(path(TLast50Index::Service), false);
        QCOMPARE(ini.GetStringValue("Diagnosi1", "Marca", "?"), QStringLiteral("A/B"));
        QCOMPARE(ini.GetStringValue("Diagnosi1", "File", "?"), QStringLiteral("last50td/A-B M.htm"));
        QCOMPARE(ini.GetStringValue("Diagnosi1", "Ora", "?"), QStringLiteral("10:20:30"));
        QCOMPARE(ini.GetIntegerValue("Diagnosi1", "Carburante", 10, 99), 2);
        QVERIFY(!ini.existsKey("Diagnosi1", "Plant"));
        // Every other position is a free slot holding only its fuel.
        const QByteArray text = testsupport::readFile(path(TLast50Index::Service));
        for (int p = 2; p <= 50; ++p) {
            const QByteArray slot = "[diagnosi" + QByteArray::number(p) + "]\ndiagnosi" + QByteArray::number(p)
                                    + "_carburante=-1\n";
            QVERIFY2(text.contains(slot + "\n") || text.endsWith(slot), slot.constData());
        }
        QVERIFY(!ini.existsSection("Diagnosi51"));
        QVERIFY(text.startsWith("[diagnosi1]\n"));
        QVERIFY(text.contains("diagnosi1_marca=A/B\n"));

        TLast50Index again(TLast50Index::Service, m_dir.path());
        QCOMPARE(files(again.listedEntries()), QStringList{"last50td/A-B M.htm"});
        QCOMPARE(again.entry(2).iCarburante, -1);
        QCOMPARE(again.entry(2).strMarca, QString());
    }

    void fiftyFirstDropsOldestAndPlantsStay()
    {
        // Diagnosis entries carry the system; service reports filed into the
        // same index carry none and must not take one over.
        for (int n = 1; n <= 51; ++n) {
            TLast50Index index(TLast50Index::Diagnosis, m_dir.path());
            const bool diagnosis = n % 3 == 1;
            index.addEntry(report(QString::number(n), QStringLiteral("last50ad/%1.htm").arg(n), diagnosis ? 100 + n : -1));
            QVERIFY(index.save());
        }
        TLast50Index index(TLast50Index::Diagnosis, m_dir.path());
        const QList<TLast50Entry> all = index.entries();
        QCOMPARE(all.size(), 50);
        for (int p = 1; p <= 50; ++p) {
            const int n = 52 - p;
            QCOMPARE(all.at(p - 1).strMarca, QString::number(n));
            QCOMPARE(all.at(p - 1).iPlant, n % 3 == 1 ? 100 + n : -1);
        }
        QVERIFY(!TIniFiles(path(TLast50Index::Diagnosis), false).existsSection("Diagnosi51"));
        QVERIFY(!TIniFiles(path(TLast50Index::Diagnosis), false).existsKey("Diagnosi1", "Plant"));
    }

    // An entry that names a file is listed, with or without a vehicle; a
    // free slot (no file) is not.
    void freeSlotsAreNotListed()
    {
        TLast50Index index(TLast50Index::Check, m_dir.path());
        TLast50Entry noVersion = report(QStringLiteral("X"), QStringLiteral("last50ck/x.htm"));
        noVersion.strVersione.clear();
        index.addEntry(report(QStringLiteral("Y"), QStringLiteral("last50ck/y.htm")));
        index.addEntry(report(QStringLiteral("Z"), QString()));
        index.addEntry(noVersion);
        QCOMPARE(files(index.listedEntries()), QStringList({"last50ck/x.htm", "last50ck/y.htm"}));
        QVERIFY(index.save());
        QVERIFY(!TIniFiles(path(TLast50Index::Check), false).existsKey("Diagnosi1", "Versione"));
    }

    // Damage of every kind, in the diagnosis index and the road test's:
    // every line it did not touch is read (keys whose section line it took
    // go to the entry their names give), the file is kept aside as it was
    // before the save writes the index again, the entries read stay in the
    // history, and no report or recording leaves the disk for it. "@" stands
    // for the report folder of the kind; reports r1 to r6 are on the disk.
    void damagedFileIsReadAsFarAsItCanBe_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("read");
        QTest::addColumn<bool>("damaged");
        QByteArray three;
        for (int p = 1; p <= 3; ++p) {
            const QByteArray n = QByteArray::number(p);
            three += "[diagnosi" + n + "]\ndiagnosi" + n + "_versione=V\ndiagnosi" + n + "_file=@r" + n + ".htm\n";
        }
        const QStringList all{"r1.htm", "r2.htm", "r3.htm"};
        const QStringList four = all + QStringList{"r4.htm"};
        auto replaced = [&three](const QByteArray& line, const QByteArray& by) {
            QByteArray text = three;
            return text.replace(line, by);
        };
        QByteArray highBits;
        for (int i = 0; i < 11; ++i)
            highBits += char(0x80 + i * 12);

        QTest::newRow("whole") << three << all << false;
        QTest::newRow("comments, blank lines, CR LF")
            << "; kept by hand\n\n" + QByteArray(three).replace("\n", "\r\n") + "  \n# end\n" << all << false;

        // A carriage return alone is a line end, and damage.
        QTest::newRow("a carriage return alone inside a line")
            << replaced("diagnosi2_versione=V\n", "diagnosi2_versione=V\r") << all << true;
        QTest::newRow("lines ended by carriage returns alone") << QByteArray(three).replace('\n', '\r') << all << true;
        QTest::newRow("four zeros appended") << three + QByteArray(4, '\0') << all << true;
        QByteArray noBreak = three;
        noBreak.chop(1);
        QTest::newRow("zeros on the last line") << noBreak + QByteArray(4, '\0') << all.mid(0, 2) << true;
        QByteArray block = three;
        // Zeros over the end of entry 1's file line and entry 2's section
        // line: entry 2's keys still name their entry.
        const qsizetype from = block.indexOf("r1.htm");
        block.replace(from, block.indexOf("diagnosi2_versione") - 1 - from, QByteArray(20, '\0'));
        QTest::newRow("a block of zeros") << block << all.mid(1) << true;

        QTest::newRow("high-bit bytes over a section line") << replaced("[diagnosi2]", highBits) << all << true;
        QTest::newRow("high-bit bytes over a key line")
            << replaced("diagnosi2_file=@r2.htm", highBits) << QStringList{"r1.htm", "r3.htm"} << true;
        QTest::newRow("a section line lost") << replaced("[diagnosi2]\n", "") << all << true;
        QTest::newRow("a line of no entry") << replaced("[diagnosi2]\n", "[diagnosi2]\nnote=x\n") << all << true;
        QTest::newRow("a cut section line") << replaced("[diagnosi2]", "[diagno") << all << true;

        // A cut last line is read only when what it names is there.
        QTest::newRow("cut in a report's name")
            << three + "[diagnosi4]\ndiagnosi4_versione=V\ndiagnosi4_file=@r4" << all << true;
        QTest::newRow("cut after a report's name")
            << three + "[diagnosi4]\ndiagnosi4_versione=V\ndiagnosi4_file=@r4.htm" << four << true;
        QTest::newRow("cut in a version")
            << three + "[diagnosi4]\ndiagnosi4_file=@r4.htm\ndiagnosi4_versione=V 1.9 JT" << four << true;

        // What the rewrite would not give back is damage as well.
        QTest::newRow("a value of 64 KB")
            << replaced("diagnosi2_versione=V\n", "diagnosi2_versione=V\ndiagnosi2_commento=" + QByteArray(65536, 'x') + "\n")
            << all << true;
        QTest::newRow("a second copy of an entry")
            << three + "[diagnosi2]\ndiagnosi2_versione=W\ndiagnosi2_file=@r4.htm\n" << all << true;
        QTest::newRow("a key given twice") << replaced("diagnosi2_versione=V\n", "diagnosi2_file=@r4.htm\ndiagnosi2_versione=V\n")
                                           << QStringList{"r1.htm", "r4.htm", "r3.htm"} << true;
        QTest::newRow("sections beyond and before the fifty")
            << three + "[diagnosi51]\ndiagnosi51_versione=V\ndiagnosi51_file=@r4.htm\n"
                       "[diagnosi0]\ndiagnosi0_versione=V\ndiagnosi0_file=@r5.htm\n"
                       "[diagnosi-1]\ndiagnosi-1_versione=V\ndiagnosi-1_file=@r6.htm\n"
            << all << true;
    }
    void damagedFileIsReadAsFarAsItCanBe()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, read);
        QFETCH(bool, damaged);
        for (const auto kind : {TLast50Index::Diagnosis, TLast50Index::RoadTest}) {
            const QString file = path(kind);
            const QString folder = kind == TLast50Index::RoadTest ? QString() : TLast50Index::reportFolder(kind);
            // Where the reports and recordings lie, and the name each is
            // found by on the disk.
            const QString onDisk = m_dir.filePath(kind == TLast50Index::RoadTest ? TLast50Index::recordingFolder()
                                                                                  : folder);
            const QString suffix = kind == TLast50Index::RoadTest ? QStringLiteral(".zip") : QString();
            QVERIFY(QDir().mkpath(onDisk));
            QStringList reports;
            for (int n = 1; n <= 6; ++n) {
                reports << onDisk + QStringLiteral("/r%1.htm").arg(n) + suffix;
                QVERIFY(testsupport::writeFile(reports.last(), "x"));
            }
            QStringList expected;
            for (const QString& name : read)
                expected << folder + name;
            const QByteArray text = QByteArray(content).replace('@', folder.toLatin1());
            QVERIFY(testsupport::writeFile(file, text));

            TLast50Index index(kind, m_dir.path());
            QCOMPARE(index.wasDamaged(), damaged);
            QCOMPARE(files(index.listedEntries()), expected);
            TLast50Entry newest = report(QStringLiteral("N"), folder + QStringLiteral("new.htm"));
            if (kind == TLast50Index::RoadTest)
                QVERIFY(index.addRoadTest(newest));
            else
                index.addEntry(newest);
            QVERIFY(index.save());
            QCOMPARE(index.droppedFiles(), QStringList());
            for (const QString& report : std::as_const(reports))
                QVERIFY2(QFileInfo::exists(report), qPrintable(report));
            if (damaged) {
                QVERIFY2(index.keptAside().startsWith(file + QStringLiteral(".damaged-")), qPrintable(index.keptAside()));
                QCOMPARE(testsupport::readFile(index.keptAside()), text);
                QVERIFY(QFile::remove(index.keptAside()));
            } else {
                QCOMPARE(index.keptAside(), QString());
            }
            QCOMPARE(QDir(m_dir.path()).entryList({TLast50Index::fileName(kind) + QStringLiteral(".damaged-*")}),
                     QStringList());
            QVERIFY(!testsupport::readFile(file).contains('\0'));
            const TLast50Index again(kind, m_dir.path());
            QVERIFY(!again.wasDamaged());
            QCOMPARE(files(again.listedEntries()), QStringList{folder + QStringLiteral("new.htm")} + expected);
            QVERIFY(QDir(onDisk).removeRecursively());
        }
    }

    // A value longer than an ini line is cut so the entry can be written
    // again, wherever it moves; the whole value is in the copy kept aside.
    void overlongValueIsCutToFit()
    {
        const QByteArray comment = QByteArray(2025, 'c') + "%5B";
        QVERIFY(testsupport::writeFile(path(TLast50Index::RoadTest),
                                       "[diagnosi1]\ndiagnosi1_versione=V\ndiagnosi1_file=r1.dat\ndiagnosi1_commento="
                                           + comment + QByteArray(40, 'd') + "\n"));
        TLast50Index index(TLast50Index::RoadTest, m_dir.path());
        QVERIFY(index.wasDamaged());
        // Cut before the escape it would split, to fit "diagnosi50_commento=".
        QCOMPARE(index.entry(1).strCommento, QString(2025, QLatin1Char('c')));
        for (int n = 2; n <= 10; ++n)
            QVERIFY(index.addRoadTest(report(QStringLiteral("N"), QStringLiteral("n%1.dat").arg(n))));
        QVERIFY(index.save());
        QCOMPARE(TLast50Index(TLast50Index::RoadTest, m_dir.path()).entry(10).strCommento, index.entry(10).strCommento);
        QVERIFY(QFile::remove(index.keptAside()));
    }

    // A report goes with its entry, also one that names no vehicle (a
    // diagnosis started by its system number or as EOBD); one that only a
    // section beyond the fifty named stays.
    void everyNamedReportLeavesWithItsEntry()
    {
        const QString folder = m_dir.filePath(QStringLiteral("last50ad"));
        QVERIFY(QDir().mkpath(folder));
        QByteArray text;
        for (int n = 1; n <= 51; ++n) {
            const QByteArray s = "diagnosi" + QByteArray::number(n);
            text += "[" + s + "]\n" + s + "_file=last50ad/r" + QByteArray::number(n) + ".htm\n";
            if (n != 50)
                text += s + "_marca=M\n" + s + "_versione=V\n";
            else
                text += s + "_carburante=-1\n" + s + "_data=01/05/2024\n" + s + "_plant=101\n";
            QVERIFY(testsupport::writeFile(folder + QStringLiteral("/r%1.htm").arg(n), "x"));
        }
        QVERIFY(testsupport::writeFile(path(TLast50Index::Diagnosis), text));
        TLast50Index index(TLast50Index::Diagnosis, m_dir.path());
        QCOMPARE(index.listedEntries().size(), 50);
        QCOMPARE(index.listedEntries().at(49).iPlant, 101);
        QVERIFY(!index.listedEntries().at(49).hasVehicle());
        index.addEntry(report(QStringLiteral("N"), QStringLiteral("last50ad/new.htm")));
        QVERIFY(index.save());
        QCOMPARE(index.droppedFiles(), QStringList{"last50ad/r50.htm"});
        for (int n = 1; n <= 51; ++n)
            QVERIFY2(QFileInfo::exists(folder + QStringLiteral("/r%1.htm").arg(n)) == (n != 50),
                     qPrintable(QString::number(n)));
        QVERIFY(QFile::remove(index.keptAside()));
        QDir(folder).removeRecursively();
    }

    // A report's name that damage changed (bytes over its end, the name
    // cut) is read as the one unnamed report it fits, and the file is kept
    // aside at the next save; a name that fits none or two stays as read.
    void damagedReportNames_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("read");
        QTest::newRow("bytes over the end") << QByteArray("last50ck/r2.htm\x01\xE7zz") << "last50ck/r2.htm";
        QTest::newRow("name cut") << QByteArray("last50ck/r2.h") << "last50ck/r2.htm";
        QTest::newRow("cut to two reports") << QByteArray("last50ck/r") << "last50ck/r";
        QTest::newRow("cut to the folder") << QByteArray("last50ck/") << "last50ck/";
    }

    void damagedReportNames()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, read);
        const QString folder = m_dir.filePath(QStringLiteral("last50ck"));
        QVERIFY(QDir().mkpath(folder));
        for (const char* name : {"r1.htm", "r2.htm"})
            QVERIFY(testsupport::writeFile(folder + QLatin1Char('/') + QLatin1String(name), "x"));
        if (read == QLatin1String("last50ck/r"))
            QVERIFY(testsupport::writeFile(folder + QStringLiteral("/r2b.htm"), "x"));
        const QByteArray text = "[diagnosi1]\ndiagnosi1_versione=V\ndiagnosi1_file=last50ck/r1.htm\n"
                                "[diagnosi2]\ndiagnosi2_versione=V\ndiagnosi2_file="
                                + stored + "\n";
        QVERIFY(testsupport::writeFile(path(TLast50Index::Check), text));
        QString aside;
        {
            TLast50Index index(TLast50Index::Check, m_dir.path());
            QVERIFY(index.wasDamaged());
            QCOMPARE(files(index.listedEntries()), QStringList({"last50ck/r1.htm", read}));
            index.addEntry(report(QStringLiteral("N"), QStringLiteral("last50ck/r4.htm")));
            QVERIFY(index.save());
            QCOMPARE(testsupport::readFile(index.keptAside()), text);
            aside = index.keptAside();
        }
        {
            // A name that fits no report stays as read: the damage it shows
            // was kept once, and later saves keep nothing more aside.
            TLast50Index again(TLast50Index::Check, m_dir.path());
            QCOMPARE(again.entry(3).strFile, read);
            QVERIFY(!again.wasDamaged());
            again.addEntry(report(QStringLiteral("M"), QStringLiteral("last50ck/r5.htm")));
            QVERIFY(again.save());
            QVERIFY(again.keptAside().isEmpty());
        }
        QVERIFY(QFile::remove(aside));
        QDir(folder).removeRecursively();
    }

    // A damaged name is shown as a report only where it certainly named
    // it, and never makes that report the entry's: when the entry leaves
    // the index, a technician's file that merely begins like the name, and
    // the report it was shown as, both stay.
    void damagedNamesAdoptNoReport_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("onDisk");
        QTest::addColumn<QString>("shown");
        QTest::newRow("cut before the extension, a technician's file") << QByteArray("last50ck/r5") << "r5-notes.htm"
                                                                     << "last50ck/r5";
        QTest::newRow("cut to a name's start") << QByteArray("last50ck/r") << "r5-notes.htm" << "last50ck/r";
        QTest::newRow("cut in the extension") << QByteArray("last50ck/r5.h") << "r5.htm" << "last50ck/r5.htm";
    }

    void damagedNamesAdoptNoReport()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, onDisk);
        QFETCH(QString, shown);
        const QString folder = m_dir.filePath(QStringLiteral("last50ck"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(testsupport::writeFile(folder + QLatin1Char('/') + onDisk, "kept"));
        QVERIFY(testsupport::writeFile(path(TLast50Index::Check),
                                       "[diagnosi1]\ndiagnosi1_versione=V\ndiagnosi1_file=" + stored + "\n"));
        {
            TLast50Index index(TLast50Index::Check, m_dir.path());
            QCOMPARE(files(index.listedEntries()), QStringList({shown}));
            // Fifty newer reports: the damaged entry leaves the index.
            for (int n = 1; n <= TLast50Index::kEntries; ++n) {
                const QString name = QStringLiteral("last50ck/n%1.htm").arg(n);
                QVERIFY(testsupport::writeFile(m_dir.filePath(name), "x"));
                index.addEntry(report(QStringLiteral("N"), name));
            }
            QVERIFY(index.save());
            QVERIFY(!index.names(shown));
        }
        QCOMPARE(testsupport::readFile(folder + QLatin1Char('/') + onDisk), QByteArray("kept"));
        QDir(folder).removeRecursively();
        for (const QString& name : QDir(m_dir.path()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files))
            QFile::remove(m_dir.filePath(name));
    }

    // A damaged index is kept aside with no wider rights than the file
    // read: an index that is a link to another's file is copied with that
    // file's rights, and the file itself is not written through the link.
    void keptAsideNoWiderThanTheFileItCopies_data()
    {
        QTest::addColumn<bool>("link");
        QTest::addColumn<int>("mode");
        QTest::newRow("link to a 0600 file") << true << 0600;
        QTest::newRow("link to a 0640 file") << true << 0640;
        QTest::newRow("link to a 0400 file") << true << 0400;
        QTest::newRow("0600 file") << false << 0600;
    }

    void keptAsideNoWiderThanTheFileItCopies()
    {
        QFETCH(bool, link);
        QFETCH(int, mode);
        const QString index = path(TLast50Index::RoadTest);
        const QString target = link ? m_dir.filePath(QStringLiteral("private.txt")) : index;
        const QByteArray text("[diagnosi1]\ndiagnosi1_file=r.dat\nsecret=1\n");
        QVERIFY(testsupport::writeFile(target, text));
        QVERIFY(::chmod(QFile::encodeName(target).constData(), mode_t(mode)) == 0);
        if (link)
            QVERIFY(QFile::link(target, index));
        QString aside;
        {
            TLast50Index last50(TLast50Index::RoadTest, m_dir.path());
            QVERIFY(last50.wasDamaged());
            QVERIFY(last50.addRoadTest(report(QStringLiteral("N"), QStringLiteral("n.dat"))));
            QVERIFY(last50.save());
            aside = last50.keptAside();
        }
        QVERIFY(!QFileInfo(aside).isSymLink());
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(aside).constData(), &st) == 0);
        QVERIFY2((st.st_mode & 0777 & ~mode_t(mode)) == 0, qPrintable(QString::number(st.st_mode & 0777, 8)));
        QCOMPARE(testsupport::readFile(aside), text);
        if (link)
            QCOMPARE(testsupport::readFile(target), text);
        QVERIFY(QFile::remove(aside));
        QFile::remove(target);
        QFile::remove(index);
    }

    // A second damaged file saved in the same second keeps its own copy.
    void keptAsideUnderNamesOfTheirOwn()
    {
        const QString file = path(TLast50Index::RoadTest);
        QStringList aside;
        for (int i = 0; i < 2; ++i) {
            QVERIFY(testsupport::writeFile(file, QByteArray("[diagnosi1]\ndiagnosi1_file=r.dat\n\0", 34)));
            TLast50Index index(TLast50Index::RoadTest, m_dir.path());
            QVERIFY(index.addRoadTest(report(QStringLiteral("N"), QStringLiteral("n%1.dat").arg(i))));
            QVERIFY(index.save());
            aside << index.keptAside();
        }
        QVERIFY(aside.at(0) != aside.at(1));
        for (const QString& kept : aside)
            QVERIFY(QFile::remove(kept));
    }

    // The vehicle database pads its texts: they are stored without the
    // padding, and an entry an older writer stored padded reads without it.
    void paddingIsNoPartOfTheTexts()
    {
        QVERIFY(testsupport::writeFile(path(TLast50Index::RoadTest),
                                       "[diagnosi1]\ndiagnosi1_marca=AURELIA           \n"
                                       "diagnosi1_modello=  SPRINT   \ndiagnosi1_versione=1.3 \n"
                                       "diagnosi1_file=r1.dat\ndiagnosi1_commento= giro \n"));
        TLast50Index index(TLast50Index::RoadTest, m_dir.path());
        QCOMPARE(index.entry(1).strMarca, QStringLiteral("AURELIA"));
        QCOMPARE(index.entry(1).strModello, QStringLiteral("SPRINT"));
        QCOMPARE(index.entry(1).strVersione, QStringLiteral("1.3"));
        QCOMPARE(index.entry(1).strCommento, QStringLiteral(" giro "));   // typed by the user: as typed
        TLast50Entry padded = report(QStringLiteral("VALTORO            "), QStringLiteral("r2.dat"));
        padded.strModello = QStringLiteral("MISTRAL        ");
        QVERIFY(index.addRoadTest(padded));
        QVERIFY(index.save());
        const QByteArray text = testsupport::readFile(path(TLast50Index::RoadTest));
        QVERIFY(text.contains("diagnosi1_marca=VALTORO\n"));
        QVERIFY(text.contains("diagnosi1_modello=MISTRAL\n"));
    }

    // The report an entry took out of the index is removed only once the
    // folder that holds the new index is synced: a power cut before then
    // would bring back an index that names a report no longer there.
    // The slot is there in every build, as moc (which does not see the
    // compiler's sanitizer macros) lists it.
    void folderIsSyncedBeforeTheDroppedReportGoes()
    {
#if defined(__SANITIZE_THREAD__)
        QSKIP("the thread sanitizer keeps fsync for itself");
#else
        const QString folder = m_dir.filePath(QStringLiteral("last50ck"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(saveFullCheckIndex());
        const QString dropped = m_dir.filePath(QStringLiteral("last50ck/r1.htm"));
        TLast50Index index(TLast50Index::Check, m_dir.path());
        index.addEntry(report(QStringLiteral("K"), QStringLiteral("last50ck/new.htm")));
        g_folderSyncs.clear();
        g_watched = dropped;
        const bool saved = index.save();
        g_watched.clear();
        QVERIFY(saved);
        QVERIFY(!QFileInfo::exists(dropped));
        QCOMPARE(g_folderSyncs, QList<bool>{true});   // one sync of the index's folder, the report still there
        QDir(folder).removeRecursively();
#endif
    }

    // An index whose folder cannot be synced after the rename is saved: it
    // lists its entries. The report it dropped stays, and nobody is told to
    // remove it, while a power cut could still bring the old index back.
    void unsyncedFolderSavesTheIndexAndKeepsTheDroppedReport()
    {
        const QString folder = m_dir.filePath(QStringLiteral("last50ck"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(saveFullCheckIndex());
        TLast50Index index(TLast50Index::Check, m_dir.path());
        index.addEntry(report(QStringLiteral("K"), QStringLiteral("last50ck/new.htm")));
        bool saved = false;
        {
            testsupport::FolderSyncFailure unsynced;
            saved = index.save();
        }
        QVERIFY(saved);
        QVERIFY(index.droppedFiles().isEmpty());
        QVERIFY(QFileInfo::exists(m_dir.filePath(QStringLiteral("last50ck/r1.htm"))));
        const TLast50Index read(TLast50Index::Check, m_dir.path());
        QCOMPARE(read.entry(1).strFile, QStringLiteral("last50ck/new.htm"));
        QCOMPARE(read.entry(50).strFile, QStringLiteral("last50ck/r2.htm"));
        QDir(folder).removeRecursively();
    }

    void sameRecordingIsNotAddedTwice()
    {
        TLast50Index index(TLast50Index::RoadTest, m_dir.path());
        TLast50Entry first = report(QStringLiteral("A"), QStringLiteral("rec1.dat"), 1);
        first.strCommento = QStringLiteral("giro prova");
        QVERIFY(index.addRoadTest(first));
        QVERIFY(index.addRoadTest(report(QStringLiteral("B"), QStringLiteral("rec2.dat"), 1)));
        QVERIFY(!index.addRoadTest(report(QStringLiteral("B"), QStringLiteral("rec2.dat"), 1)));
        QVERIFY(index.save());
        TLast50Index read(TLast50Index::RoadTest, m_dir.path());
        QCOMPARE(files(read.listedEntries()), QStringList({"rec2.dat", "rec1.dat"}));
        QCOMPARE(read.entry(2).strCommento, QStringLiteral("giro prova"));
        QCOMPARE(read.entry(2).iPlant, 1);
    }

    // Only "diagnosi1" to "diagnosi50" are entries; any other section is
    // left out (and dropped at the next save).
    void otherSectionsAreNoEntries_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<int>("position");
        QTest::newRow("first") << QByteArray("diagnosi1") << 1;
        QTest::newRow("two digits") << QByteArray("diagnosi37") << 37;
        QTest::newRow("last") << QByteArray("diagnosi50") << 50;
        QTest::newRow("beyond") << QByteArray("diagnosi51") << 0;
        QTest::newRow("zero") << QByteArray("diagnosi0") << 0;
        QTest::newRow("leading zero") << QByteArray("diagnosi07") << 0;
        QTest::newRow("three digits") << QByteArray("diagnosi100") << 0;
        QTest::newRow("bare") << QByteArray("diagnosi") << 0;
        QTest::newRow("suffix") << QByteArray("diagnosi2x") << 0;
        QTest::newRow("prefix") << QByteArray("xdiagnosi2") << 0;
    }
    void otherSectionsAreNoEntries()
    {
        QFETCH(QByteArray, section);
        QFETCH(int, position);
        QVERIFY(testsupport::writeFile(path(TLast50Index::Service),
                                       "[" + section + "]\n" + section + "_file=last50td/a.htm\n" + section
                                           + "_versione=V\n"));
        TLast50Index index(TLast50Index::Service, m_dir.path());
        for (int p = 1; p <= 50; ++p)
            QCOMPARE(index.entry(p).strFile, p == position ? QStringLiteral("last50td/a.htm") : QString());
    }

    // A report goes when its entry leaves the fifty, by the name the entry
    // gave, whatever the case of ".htm"; a file no entry names stays, even
    // when the index is missing and so names none.
    void savingRemovesTheDroppedReportOnly()
    {
        const QString folder = m_dir.filePath(QStringLiteral("last50ck"));
        QVERIFY(QDir().mkpath(folder));
        auto at = [&folder](const QString& name) { return folder + QLatin1Char('/') + name; };
        const QStringList unnamed{"stray.htm", "logopnt.png", "page.html"};
        for (const QString& name : unnamed)
            QVERIFY(testsupport::writeFile(at(name), "x"));
        QStringList reports;
        for (int n = 1; n <= 50; ++n) {
            reports << QStringLiteral("r%1.%2").arg(n).arg(n == 1 ? "HTM" : "htm");
            QVERIFY(testsupport::writeFile(at(reports.last()), "x"));
        }
        {
            TLast50Index index(TLast50Index::Check, m_dir.path());
            for (const QString& name : reports)
                index.addEntry(report(QStringLiteral("K"), QStringLiteral("last50ck/") + name));
            QVERIFY(index.save());
            QVERIFY(index.droppedFiles().isEmpty());
        }
        for (const QString& name : reports + unnamed)
            QVERIFY2(QFileInfo::exists(at(name)), qPrintable(name));

        // Two saves: r1.HTM leaves the index, then r2.htm, which a newer
        // entry names again and so stays.
        TLast50Index index(TLast50Index::Check, m_dir.path());
        index.addEntry(report(QStringLiteral("K"), QStringLiteral("last50ck/new.htm")));
        QVERIFY(index.save());
        QCOMPARE(index.droppedFiles(), QStringList{"last50ck/r1.HTM"});
        index.addEntry(report(QStringLiteral("K"), QStringLiteral("last50ck/r2.htm")));
        QVERIFY(index.save());
        QCOMPARE(index.droppedFiles(), QStringList{});
        QVERIFY(!QFileInfo::exists(at(QStringLiteral("r1.HTM"))));
        for (const QString& name : reports.mid(1) + unnamed)
            QVERIFY2(QFileInfo::exists(at(name)), qPrintable(name));
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            QFile::remove(at(name));
    }

    // Texts with brackets (a vehicle text such as "1.9 JTD [85KW]") are
    // stored so that no line of the index reads as a section line, and read
    // back as written, in every index.
    void bracketedTextsReadBackAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("bracketed word") << "1.9 JTD [85KW]";
        QTest::newRow("whole text") << "[85KW]";
        QTest::newRow("two words") << "[x] [y]";
        QTest::newRow("reversed") << "a]b[c";
        QTest::newRow("empty brackets") << "[]";
        QTest::newRow("percent inside") << "[100%]";
        QTest::newRow("escape-like text") << "%5B85KW%5D";
        QTest::newRow("section name") << "[diagnosi3]";
    }
    void bracketedTextsReadBackAsWritten()
    {
        QFETCH(QString, text);
        for (int k = TLast50Index::Diagnosis; k <= TLast50Index::RoadTest; ++k) {
            const auto kind = TLast50Index::Kind(k);
            TLast50Entry e = report(text, QStringLiteral("f1.dat"));
            e.strVersione = text;
            e.strCommento = text;
            {
                TLast50Index index(kind, m_dir.path());
                index.addEntry(e);
                QVERIFY(index.save());
            }
            const QByteArray file = testsupport::readFile(path(kind));
            for (const QByteArray& line : file.split('\n'))
                QVERIFY2(line.startsWith('[') || !TIniFiles::sectionOfLine(line), line.constData());
            const TLast50Entry read = TLast50Index(kind, m_dir.path()).entry(1);
            QCOMPARE(read.strMarca, text);
            QCOMPARE(read.strVersione, text);
            QCOMPARE(read.strCommento, text);
            QCOMPARE(read.strFile, QStringLiteral("f1.dat"));
        }
    }

    // An entry line that an older writer left with a bracketed word in its
    // value is read as that key, so the keys after it stay in their entry;
    // a line that names no key of the entry it stands in still opens a
    // section, as the ini reads it.
    void olderBracketedLines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("versione");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("bracketed word")
            << QByteArray("[Diagnosi1]\ndiagnosi1_versione=1.9 JTD [85KW]\ndiagnosi1_file=r1.dat\n") << "1.9 JTD [85KW]"
            << "r1.dat" << false;
        QTest::newRow("line breaks CR LF")
            << QByteArray("[diagnosi1]\r\nDIAGNOSI1_Versione=[85KW]\r\ndiagnosi1_file=r1.dat\r\n") << "[85KW]"
            << "r1.dat" << false;
        QTest::newRow("percent kept as written")
            << QByteArray("[diagnosi1]\ndiagnosi1_versione=50%5B [x]\ndiagnosi1_file=r1.dat\n") << "50%5B [x]"
            << "r1.dat" << false;
        // A carriage return alone ends its line: the key after it is read,
        // and the file, which no writer here leaves so, is kept aside.
        QTest::newRow("carriage return inside")
            << QByteArray("[diagnosi1]\ndiagnosi1_versione=a\rdiagnosi1_file=r1.dat\n") << "a" << "r1.dat" << true;
        // A key outside its entry's section is no line these writers wrote:
        // it goes to its entry, and the file is kept aside.
        QTest::newRow("key of another entry")
            << QByteArray("[diagnosi1]\ndiagnosi1_versione=V\ndiagnosi2_versione=[x]\ndiagnosi1_file=r1.dat\n") << "V"
            << "r1.dat" << true;
        QTest::newRow("before any section")
            << QByteArray("diagnosi1_versione=[diagnosi1]\ndiagnosi1_file=r1.dat\n") << "[diagnosi1]" << "r1.dat" << true;
        QTest::newRow("section line") << QByteArray("[diagnosi1]\ndiagnosi1_versione=V\n[x]\ndiagnosi1_file=r1.dat\n")
                                      << "V" << "r1.dat" << true;
    }
    void olderBracketedLines()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, versione);
        QFETCH(QString, file);
        QFETCH(bool, damaged);
        QVERIFY(testsupport::writeFile(path(TLast50Index::RoadTest), content));
        {
            TLast50Index index(TLast50Index::RoadTest, m_dir.path());
            QCOMPARE(index.wasDamaged(), damaged);
            QCOMPARE(index.entry(1).strVersione, versione);
            QCOMPARE(index.entry(1).strFile, file);
            index.addEntry(report(QStringLiteral("N"), QStringLiteral("r0.dat")));
            QVERIFY(index.save());
            if (damaged)
                QVERIFY(QFile::remove(index.keptAside()));
        }
        // Written back so that it reads the same.
        const TLast50Index again(TLast50Index::RoadTest, m_dir.path());
        QVERIFY(!again.wasDamaged());
        QCOMPARE(again.entry(2).strVersione, versione);
        QCOMPARE(again.entry(2).strFile, file);
    }

    void roadTestListEndsAtFirstEntryWithoutFile()
    {
        QVERIFY(testsupport::writeFile(path(TLast50Index::RoadTest),
                                       "[diagnosi1]\ndiagnosi1_file=r1.dat\ndiagnosi1_versione=V\n"
                                       "[diagnosi2]\ndiagnosi2_versione=V\n"
                                       "[diagnosi3]\ndiagnosi3_file=r3.dat\ndiagnosi3_versione=V\n"));
        TLast50Index index(TLast50Index::RoadTest, m_dir.path());
        QVERIFY(!index.wasDamaged());
        QVERIFY(index.addRoadTest(report(QStringLiteral("N"), QStringLiteral("r0.dat"))));
        // The free slot takes the moved entry; what lies beyond it stays.
        QCOMPARE(files(index.listedEntries()), QStringList({"r0.dat", "r1.dat", "r3.dat"}));
    }
};

QTEST_GUILESS_MAIN(TestLast50Index)
#include "tst_last50index.moc"
