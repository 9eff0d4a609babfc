// Searching a dBASE table through its index file and by reading every
// record, over the same rows, at 1,000, 10,000 and 100,000 rows, so that the
// growth of each with the table shows; and reading every field of every row,
// beside python3-dbfread reading the same table (when it is installed).
//
// The tables are dated a minute back, as a table written earlier is: an
// index built within the file system's time resolution of the table's last
// write is not trusted until it is built again.
//
// Goals, printed after the run: through the index at 100k rows within 3x its
// time at 1k and at least 50x faster than a scan at 100k; every row read no
// slower than python3-dbfread.

#include "core/tdbfengine.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <vector>

namespace {

QString keyOf(int n)
{
    return QStringLiteral("CAR%1").arg(n, 7, 10, QLatin1Char('0'));
}

void putLe16(QByteArray& b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

void putLe32(QByteArray& b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// ID_CAR C 10, ID_PROVA N 10; the keys in shuffled order.
QByteArray tableBytes(const std::vector<int>& order)
{
    const int hdr = 32 + 2 * 32 + 1;
    const int rec = 1 + 10 + 10;
    QByteArray b(hdr, '\0');
    const QDate today = QDate::currentDate();
    b[0] = 0x03;
    b[1] = char(today.year() - 1900);
    b[2] = char(today.month());
    b[3] = char(today.day());
    putLe32(b, 4, quint32(order.size()));
    putLe16(b, 8, hdr);
    putLe16(b, 10, rec);
    const char* names[2] = {"ID_CAR", "ID_PROVA"};
    const char types[2] = {'C', 'N'};
    for (int i = 0; i < 2; ++i) {
        char* d = b.data() + 32 + 32 * i;
        memcpy(d, names[i], strlen(names[i]));
        d[11] = types[i];
        d[16] = 10;
    }
    b[hdr - 1] = 0x0D;
    b.reserve(hdr + int(order.size()) * rec + 1);
    for (size_t r = 0; r < order.size(); ++r) {
        b.append(' ');
        b.append(keyOf(order[r]).toLatin1().leftJustified(10, ' '));
        b.append(QByteArray::number(qlonglong(r + 1)).rightJustified(10, ' '));
    }
    b.append(char(0x1A));
    return b;
}

struct Tables
{
    QTemporaryDir dir;
    QString indexed;
    QString plain;
    std::vector<QString> probes;

    explicit Tables(int rows)
    {
        std::vector<int> order(rows);
        std::iota(order.begin(), order.end(), 0);
        QRandomGenerator rng(20240501);
        std::shuffle(order.begin(), order.end(), rng);
        const QByteArray bytes = tableBytes(order);
        indexed = dir.filePath(QStringLiteral("indexed.dbf"));
        plain = dir.filePath(QStringLiteral("plain.dbf"));
        const QDateTime written = QDateTime::currentDateTime().addSecs(-60);
        for (const QString& path : {indexed, plain}) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
            f.setFileTime(written, QFileDevice::FileModificationTime);
        }
        TDbfEngine(indexed).makeIndex("ID_CAR", true);
        for (int i = 0; i < 64; ++i)
            probes.push_back(keyOf(int(rng.bounded(rows))));
    }
};

Tables& tables(int rows)
{
    static std::map<int, std::unique_ptr<Tables>> made;
    auto& t = made[rows];
    if (!t)
        t = std::make_unique<Tables>(rows);
    return *t;
}

void search(benchmark::State& state, bool indexed)
{
    const int rows = int(state.range(0));
    Tables& t = tables(rows);
    TDbfEngine table(indexed ? t.indexed : t.plain);
    const auto& probes = t.probes;
    size_t i = 0;
    for (auto _ : state) {
        const int r = table.selectRecordsetByValue("ID_CAR", true, probes[i++ % probes.size()]);
        if (r < 0)
            state.SkipWithError("key not found");
        benchmark::DoNotOptimize(r);
    }
    state.counters["rows"] = rows;
    state.SetComplexityN(rows);
}

void BM_SearchThroughIndex(benchmark::State& state)
{
    search(state, true);
}

void BM_SearchByScanning(benchmark::State& state)
{
    search(state, false);
}

void BM_BuildIndex(benchmark::State& state)
{
    const int rows = int(state.range(0));
    TDbfEngine table(tables(rows).plain);
    for (auto _ : state)
        table.makeIndex("ID_PROVA", false);
    state.counters["rows"] = rows;
    state.SetComplexityN(rows);
}

// Every field of every row as text, as a reader of the whole table takes it.
void BM_ReadEveryRow(benchmark::State& state)
{
    const int rows = int(state.range(0));
    TDbfEngine table(tables(rows).plain);
    for (auto _ : state) {
        qsizetype total = 0;
        for (int r = 0; r < rows; ++r) {
            total += table.getRecord("ID_CAR", r).size();
            total += table.getRecord("ID_PROVA", r).size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["rows"] = rows;
}

// python3-dbfread over the same table, every row as a record of decoded
// values; the time is measured inside the interpreter, without its start.
const char kDbfread[] = R"(
import sys, time
from dbfread import DBF
best = None
for _ in range(int(sys.argv[2])):
    t = time.perf_counter()
    n = 0
    for rec in DBF(sys.argv[1], encoding='latin-1', load=False):
        n += len(rec)
    t = time.perf_counter() - t
    best = t if best is None or t < best else best
print(best)
)";

// The python3 that has dbfread: the system's (where the Debian package puts
// it), else the first on PATH; empty when neither has it.
QString dbfreadPython()
{
    static const QString found = [] {
        for (const QString& python : {QStringLiteral("/usr/bin/python3"),
                                      QStandardPaths::findExecutable(QStringLiteral("python3"))}) {
            if (python.isEmpty() || !QFile::exists(python))
                continue;
            QProcess p;
            p.start(python, {QStringLiteral("-c"), QStringLiteral("import dbfread")});
            if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
                return python;
        }
        return QString();
    }();
    return found;
}

bool dbfreadInstalled()
{
    return !dbfreadPython().isEmpty();
}

void BM_ReadEveryRowDbfread(benchmark::State& state)
{
    const int rows = int(state.range(0));
    if (!dbfreadInstalled()) {
        state.SkipWithError("python3-dbfread is not installed");
        return;
    }
    const QString path = tables(rows).plain;
    for (auto _ : state) {
        QProcess p;
        p.start(dbfreadPython(), {QStringLiteral("-c"), QString::fromLatin1(kDbfread), path,
                                            QStringLiteral("3")});
        if (!p.waitForFinished(300000) || p.exitCode() != 0) {
            state.SkipWithError("python3-dbfread failed");
            return;
        }
        bool ok = false;
        const double seconds = p.readAllStandardOutput().trimmed().toDouble(&ok);
        if (!ok) {
            state.SkipWithError("python3-dbfread gave no time");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["rows"] = rows;
}

} // namespace

BENCHMARK(BM_SearchThroughIndex)->RangeMultiplier(10)->Range(1000, 100000)->Complexity()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchByScanning)->RangeMultiplier(10)->Range(1000, 100000)->Complexity()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildIndex)->RangeMultiplier(10)->Range(1000, 100000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEveryRow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// Compared where python3-dbfread is installed: a machine without it has no
// such figure to measure, which is no failure.
void registerDbfread()
{
    if (dbfreadInstalled())
        benchmark::RegisterBenchmark("BM_ReadEveryRowDbfread", BM_ReadEveryRowDbfread)
            ->Arg(10000)
            ->Arg(100000)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    registerDbfread();
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.ratio("index, 100k rows against 1k", "BM_SearchThroughIndex/100000", "BM_SearchThroughIndex/1000",
                   true, 3);
    reporter.ratio("scan against index, 100k rows", "BM_SearchByScanning/100000", "BM_SearchThroughIndex/100000",
                   false, 50);
    if (dbfreadInstalled()) {
        for (const char* rows : {"10000", "100000"})
            reporter.ratio("every row, against python3-dbfread", std::string("BM_ReadEveryRow/") + rows,
                           std::string("BM_ReadEveryRowDbfread/") + rows, true, 1);
    } else {
        std::printf("every row, against python3-dbfread: not compared, python3-dbfread is not installed\n");
    }
    benchmark::Shutdown();
    return reporter.exitCode();
}
