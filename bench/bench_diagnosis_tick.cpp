// The diagnosis refresh tick at full size: 160 parameters, 160 states, 100
// errors and 100 infos in the module thread's tables, 17 rows in the text
// view and a simple page of 160 labels. Each tick reads every list, rewrites
// the rows and labels and runs the error and info passes; the module's
// values change between ticks (a ramp), as they do on the road. Printed: the
// median and the worst tick, and the rows and labels that an unchanged tick
// repaints. Goals: under 20 ms, a tenth of the 200 ms period, and none.

#include "core/buzzer.h"
#include "core/globals.h"
#include "diagnosis/timagelabels.h"
#include "diagnosis/tdiagnosiform.h"
#include "link/kvomcodes.h"
#include "link/kvomtestrig.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "widgets/tfontcollector.h"
#include "widgets/tparameterlist.h"

#include "ratio_reporter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kBenchParameters = 160;
constexpr int kBenchStates = 160;
constexpr int kBenchErrors = 100;
constexpr int kBenchInfos = 100;

// The texts a repaint would follow: every row of the four lists and every
// label of the simple page.
QStringList benchScreenTexts(TDiagnosiForm& form)
{
    QStringList texts;
    for (TParameterList* list :
         {form.pages.prlistPS_AreaText, form.pages.prlistER_AreaErrori, form.pages.prlistIN_AreaInfo})
        for (int row = 0; row < list->Count(); ++row)
            texts << list->GetDescription(row) + QChar(1) + list->GetValue(row) + QChar(1) + list->GetUnit(row);
    for (QLabel* label : form.pages.frmSimplePageFrame->labelItems())
        texts << label->text();
    return texts;
}

int benchChanged(const QStringList& before, const QStringList& after)
{
    int n = 0;
    for (int i = 0; i < std::min(before.size(), after.size()); ++i)
        n += before.at(i) != after.at(i) ? 1 : 0;
    return n + int(std::abs(before.size() - after.size()));
}

void benchFill(kvomThread& t, int step)
{
    QMutexLocker lock(&t.tableMutex());
    t.nPar = kBenchParameters;
    t.nStati = kBenchStates;
    t.nErrors = kBenchErrors;
    t.nInfo = kBenchInfos;
    for (int i = 0; i < kBenchParameters; ++i) {
        t.parametri[i].code = 1 + i;
        t.parametri[i].unit = i % 5;
        t.parametri[i].decimals = static_cast<unsigned char>(i % 3);
        t.parametri[i].enabled = 1;
        t.parametri[i].value = float(i * 10 + step % 97) / 7.0f;
    }
    for (int i = 0; i < kBenchStates; ++i) {
        t.stati[i].code = 1 + i;
        t.stati[i].enabled = 1;
        t.stati[i].value = (i + step) % 3;
    }
    for (int i = 0; i < kBenchErrors; ++i) {
        t.errori[i] = TerroriA();
        t.errori[i].code = 0x0100 + i;
        t.errori[i].status1 = 0x08;
    }
    for (int i = 0; i < kBenchInfos; ++i) {
        t.info[i] = TinfoA();
        t.info[i].code = 1 + i;
        std::snprintf(t.info[i].text, sizeof t.info[i].text, "INFO %d", i);
        t.info[i].enabled = 1;
    }
}

void benchTick(TDiagnosiForm& form)
{
    QMetaObject::invokeMethod(&form, "timerUpdateDati_timeout", Qt::DirectConnection);
}

void diagnosisTick(benchmark::State& state, int view)
{
    QTemporaryDir dir;
    strSubDirFiles = dir.path() + QStringLiteral("/");
    setBuzzerDevice(dir.filePath(QStringLiteral("buzzer")));
    if (!CommonArea)
        CommonArea = new TCommonAreaA();
    if (!fc)
        fc = new TFontCollector(nullptr, "fontcollector");

    kvomThread module(QString(), false);
    KvomTestRig(module).blSystemLoaded() = true;
    KvomTestRig(module).iRunState() = TKvomTypes::RUN_COMMUNICATE;
    KvomTestRig(module).iStatus() = TKvomStatus::LINKED;
    benchFill(module, 0);
    CommonArea->pKvomThread = &module;

    TDiagnosiForm form(nullptr, QByteArray("plugins/diagnosi"));
    form.resize(734, 580);
    form.runMode = 0;
    form.lists.numRowsParametri = 10;
    form.lists.numRowsStati = 7;
    form.setupOutputParameters(true, false);
    KvomTestRig(module).blParamsApplying() = false;
    KvomTestRig(module).blStatesApplying() = false;
    // The simple page: a label per parameter, its cells spread over the grid.
    form.pages.frmSimplePageFrame->setGeometry(0, 40, 734, 500);
    form.lists.numRowsParametriSp = 0;
    for (int i = 0; i < kBenchParameters; ++i) {
        const QString name = QString::number(form.lists.parametriSp[i].code) + QStringLiteral("_pr");
        form.pages.frmSimplePageFrame->addLabelItem(name, i % 20, (i / 20) % 10);
        form.lists.parametriSp[i].enabled = 1;
        form.lists.rowsParametriSp[form.lists.numRowsParametriSp++] = {i, true};
    }
    form.lists.numRowsStatiSp = 0;
    form.lists.numRowsInfoSp = 0;
    form.lists.useSpLists = view;
    form.pages.currentPage = 2;

    std::vector<double> ms;
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        benchFill(module, ++step);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        benchTick(form);
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    // An unchanged tick: the same tables twice.
    benchTick(form);
    const QStringList before = benchScreenTexts(form);
    benchTick(form);
    const int repainted = benchChanged(before, benchScreenTexts(form));

    std::sort(ms.begin(), ms.end());
    const double median = ms.empty() ? 0.0 : ms[ms.size() / 2];
    const double worst = ms.empty() ? 0.0 : ms.back();
    state.counters["median_ms"] = median;
    state.counters["worst_ms"] = worst;
    state.counters["repainted_unchanged"] = repainted;
    std::printf("diagnosis tick (%s): median %.2f ms, worst %.2f ms (goal under 20 ms); rows and labels "
                "repainted in an unchanged tick: %d (goal 0)\n",
                view == 0 ? "text view" : "simple page", median, worst, repainted);
    CommonArea->pKvomThread = nullptr;
}

} // namespace

BENCHMARK_CAPTURE(diagnosisTick, text_view, 0)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(diagnosisTick, simple_page, 1)->Iterations(200)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.exitCode();
}
