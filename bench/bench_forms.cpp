// Asking the main window for a form by name (instanceform) on the demo
// installation: the first request builds the selection form from its stored
// description (wait box, construction, connections, placing); the second
// finds it. Goals: under 50 ms the first time, under 20 ms the second.

#include "app/screens.h"
#include "core/globals.h"
#include "demo/packer/packer.h"
#include "shell/formregistry.h"
#include "shell/mainform.h"

#include "ratio_reporter.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

frmMainForm* mainForm = nullptr;

void BM_InstanceFormFirstTime(benchmark::State& state)
{
    for (auto _ : state) {
        bool built = mainForm->executeAction(QStringLiteral("instanceform(selfendraform)"));
        benchmark::DoNotOptimize(built);
        state.PauseTiming();
        mainForm->executeAction(QStringLiteral("destroyforms(selfendraform)"));
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InstanceFormFirstTime)->Unit(benchmark::kMillisecond);

void BM_InstanceFormSecondTime(benchmark::State& state)
{
    mainForm->executeAction(QStringLiteral("instanceform(selfendraform)"));
    for (auto _ : state) {
        bool found = mainForm->executeAction(QStringLiteral("instanceform(selfendraform)"));
        benchmark::DoNotOptimize(found);
    }
    mainForm->executeAction(QStringLiteral("destroyforms(selfendraform)"));
}
BENCHMARK(BM_InstanceFormSecondTime)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir install;
    if (!packer::buildInstallation(QStringLiteral(TESTERUI_SOURCE_DIR "/demo"), install.path()))
        return 1;
    QDir::setCurrent(install.path());
    strConfigurationDirectory = QStringLiteral("default_configuration");
    installScreens();
    mainForm = new frmMainForm(nullptr, nullptr, Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    mainForm->show();
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    delete mainForm;
    TFormRegistry::clear();
    return reporter.exitCode();
}
