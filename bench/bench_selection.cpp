// Vehicle selection on a large generated database (200 makers, 20,000
// versions, written by the packer's database writer): the time from the
// release of Return on a list row to the next list on screen, for each step
// from the makers to the systems, and for each step from the system list to
// the connector screen on systems of 5, 50 and 500 control units with 10
// part numbers of 5 engine types each (250, 2,500 and 25,000 records); and
// the version step of a form whose description declares 50 function menus,
// with technical-data files of 20,000 records each. Goal: under 20 ms per
// step, and a control-unit step at 25,000 records within 2x of the same step
// at 250 (printed after the run). Each step is timed by hand and repeated,
// so the report gives its median and worst time.

#include "core/globals.h"
#include "core/runstate.h"
#include "core/util.h"
#include "services/techdata.h"
#include "demo/packer/vehicledb_writer.h"
#include "selection/tselfendra.h"
#include "shell/commonarea.h"
#include "core/ttavixlogger.h"
#include "widgets/tfontcollector.h"
#include "widgets/tkeyselectlistbox.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kMakers = 200;
constexpr int kFuels = 2;
constexpr int kModels = 5;
constexpr int kVersions = 10;   // 200 x 2 x 5 x 10 = 20,000 versions
constexpr int kPartNumbers = 10;
constexpr int kEngineTypes = 5;
// Cars of the control-unit steps: units x 10 x 5 records in their system.
struct UnitCar
{
    const char* id;
    int units;
};
constexpr UnitCar kUnitCars[] = {{"UNITS00000000001", 5}, {"UNITS00000000002", 50}, {"UNITS00000000003", 500}};

QTemporaryDir* tempDir = nullptr;
TSelFendraForm* form = nullptr;
TSelFendraForm* menuForm = nullptr;
constexpr int kMenus = 50;
constexpr int kTechRecords = kMakers * kFuels * kModels * kVersions;

QByteArray versionId(int id)
{
    return "ID" + QByteArray::number(id).rightJustified(14, '0');
}

// 50 menus: the main one leads to the other 49, each of which offers the
// three technical pages, a system and the road test.
bool writeMenus(const QString& root)
{
    QByteArray xml = "<doc>\n";
    const auto add = [&xml](int menu, int entry, const char* kind, const QByteArray& value) {
        xml += "<characteristic type=\"functional_menu_" + QByteArray::number(menu) + "_" + QByteArray::number(entry)
               + "_" + kind + "\" value=\"" + value + "\"/>\n";
    };
    for (int m = 0; m < kMenus; ++m) {
        xml += "<characteristic type=\"functional_menu_" + QByteArray::number(m) + "_count\" value=\""
               + QByteArray::number(m == 0 ? kMenus : 5) + "\"/>\n";
        if (m == 0) {
            for (int i = 1; i < kMenus; ++i) {
                add(0, i, "caption", "Menu " + QByteArray::number(i));
                add(0, i, "action", "MENU" + QByteArray::number(i));
            }
            add(0, kMenus, "caption", "Diagnosi");
            add(0, kMenus, "action", "SEL");
            continue;
        }
        const char* const actions[] = {"HTML1", "HTML2", "HTML3", "PLANT5", "ROAD"};
        for (int i = 1; i <= 5; ++i) {
            add(m, i, "caption", "Voce " + QByteArray::number(i));
            add(m, i, "action", actions[i - 1]);
        }
    }
    xml += "</doc>\n";
    QFile plain(root + QStringLiteral("menus.xml"));
    if (!plain.open(QIODevice::WriteOnly) || plain.write(xml) != xml.size())
        return false;
    plain.close();
    if (!cryptFile(plain.fileName(), root + QStringLiteral("selfendra_configuration.xml")))
        return false;
    // Every version has a record in each file, the first versions last, so
    // the chosen car's record is looked for through the whole file.
    QByteArray records;
    records.reserve(kTechRecords * techdata::kRecordSize);
    for (int id = kTechRecords; id >= 1; --id)
        records += techdata::makeRecord(QString::fromLatin1(versionId(id)), "dati");
    for (int kind = 1; kind <= 3; ++kind) {
        QFile file(root + QStringLiteral("plugins/veicoli/auto/db_autod/") + techdata::fileName(kind));
        if (!file.open(QIODevice::WriteOnly) || file.write(records) != records.size())
            return false;
    }
    return true;
}

QByteArray makeDatabase()
{
    QByteArray text;
    int id = 0;
    for (int m = 0; m < kMakers; ++m) {
        text += "maker MAKER " + QByteArray::number(m) + "\n";
        for (int f = 1; f <= kFuels; ++f) {
            text += "fuel " + QByteArray::number(f) + "\n";
            for (int mo = 0; mo < kModels; ++mo) {
                text += "model MODEL " + QByteArray::number(m) + "-" + QByteArray::number(f) + "-"
                        + QByteArray::number(mo) + "\n";
                for (int v = 0; v < kVersions; ++v) {
                    ++id;
                    text += "version V " + QByteArray::number(v) + " | id=" + versionId(id) + " | n2=1\n";
                    text += "system 1 | text=Iniezione\nsystem 5 | text=ABS\nsystem 12 | text=Airbag | cable=#2\n";
                }
            }
        }
    }
    // The cars of the control-unit steps: system 5 with every unit split by
    // part number and engine type.
    text += "maker ZZ UNITS\nfuel 1\nmodel BENCH\n";
    for (const UnitCar& car : kUnitCars) {
        text += "version UNITS " + QByteArray::number(car.units) + " | id=" + QByteArray(car.id) + " | n2=1\n";
        text += "system 5 | text=ABS\n";
        for (int u = 0; u < car.units; ++u)
            for (int p = 0; p < kPartNumbers; ++p)
                for (int t = 0; t < kEngineTypes; ++t)
                    text += "ecu maker=BENCH | name=UNIT " + QByteArray::number(u) + " | version=V1 | pn=PN"
                            + QByteArray::number(u * 100 + p) + " | motor=E1 | type=TYPE " + QByteArray::number(t)
                            + " | sys=205 | variant=A | mux=000F00100000 | connpos=105 | posimage=3 | cable=641\n";
    }
    return text;
}

bool setUp()
{
    tempDir = new QTemporaryDir();
    if (!tempDir->isValid())
        return false;
    const QString root = tempDir->path() + QLatin1Char('/');
    QDir::setCurrent(root);
    strSubDirFiles = root;
    strDbDir = QStringLiteral("plugins/veicoli/");
    strSubDirFilesProduct = QStringLiteral("auto");
    strDirDbProduct.clear();
    strConfigurationDirectory = root;
    scalefactory = 0.4f;
    QString error;
    if (!vehicledb::writeDatabase(makeDatabase(), root + QStringLiteral("plugins/veicoli/auto/db_autod"), &error)) {
        std::fprintf(stderr, "database: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

void release(QWidget* target, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &up);
}

// Brings the form to the list of the given step, with rows chosen near the
// middle of the database, then times one Return on it.
void BM_SelectionStep(benchmark::State& state)
{
    const int step = int(state.range(0));
    int pass = 0;
    for (auto _ : state) {
        form->runPlugin(0);
        const int maker = (kMakers / 2 + pass++) % kMakers;
        TKeySelectListBox* list = form->lstbxSelectBox;
        list->setCurrentRow(maker);
        for (int s = 0; s < step; ++s) {
            list->setCurrentRow(qMin(1, list->count() - 1));
            release(list, Qt::Key_Return);
        }
        list->setCurrentRow(qMin(1, list->count() - 1));
        QElapsedTimer timer;
        timer.start();
        release(list, Qt::Key_Return);
        QCoreApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (form->iStep != step + 1)
            state.SkipWithError("the step did not move on");
        // The chosen vehicle is no selection for the next pass.
        CommonArea->carDatabase.iCarSelected = 0;
    }
}
BENCHMARK(BM_SelectionStep)
    ->ArgName("step")
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(60)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond);

// The version step of the form with 50 function menus, on the cars of
// BM_SelectionStep (row 1 of each list): the vehicle is chosen, its menus
// filtered against the technical-data files and the main menu shown.
void BM_MenuVersionStep(benchmark::State& state)
{
    for (auto _ : state) {
        menuForm->runPlugin(0);
        TKeySelectListBox* list = menuForm->lstbxSelectBox;
        for (int s = 0; s < 3; ++s) {
            list->setCurrentRow(qMin(1, list->count() - 1));
            release(list, Qt::Key_Return);
        }
        list->setCurrentRow(qMin(1, list->count() - 1));
        QElapsedTimer timer;
        timer.start();
        release(list, Qt::Key_Return);
        QCoreApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (menuForm->iFunctionMenuCount != kMenus || menuForm->lstbxSelectBoxFunction->count() != kMenus)
            state.SkipWithError("the menus were not shown");
        CommonArea->carDatabase.iCarSelected = 0;
        iSequenceFunction = 0;
    }
}
BENCHMARK(BM_MenuVersionStep)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(30)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond);

// From the system list of a unit car to the connector screen: one Return
// timed on the list of the given step (4 systems, 5 control units, 6 part
// numbers, 7 engine types and the completion), for the car whose system
// holds the given number of records.
void BM_UnitStep(benchmark::State& state)
{
    const int step = int(state.range(0));
    const int records = int(state.range(1));
    const UnitCar* car = nullptr;
    for (const UnitCar& c : kUnitCars)
        if (c.units * kPartNumbers * kEngineTypes == records)
            car = &c;
    if (!car) {
        state.SkipWithError("no car of that many records");
        return;
    }
    int pass = 0;
    for (auto _ : state) {
        form->runPlugin(0);
        form->selectCarData(QString::fromLatin1(car->id));
        TKeySelectListBox* list = form->lstbxSelectBox;
        const int row = car->units / 2 + (pass++ % 5);
        for (int s = 4; s < step; ++s) {
            list->setCurrentRow(qMin(s == 4 ? 0 : row % 5, list->count() - 1));
            release(list, Qt::Key_Return);
        }
        list->setCurrentRow(qMin(step == 4 ? 0 : row % 5, list->count() - 1));
        QElapsedTimer timer;
        timer.start();
        release(list, Qt::Key_Return);
        QCoreApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        const int expected = step == 7 ? 9 : step + 1;
        if (form->iStep != expected)
            state.SkipWithError("the step did not move on");
        CommonArea->carDatabase.iCarSelected = 0;
    }
}
// Each step at its three sizes one after the other, so the sizes a ratio
// compares are timed close together on a machine whose load changes.
void unitStepArgs(benchmark::internal::Benchmark* b)
{
    for (const int step : {4, 5, 6, 7})
        for (const int records : {250, 2500, 25000})
            b->Args({step, records});
}
BENCHMARK(BM_UnitStep)
    ->ArgNames({"step", "records"})
    ->Apply(unitStepArgs)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(30)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!setUp())
        return 1;
    TFontCollector fonts(nullptr, "fontcollector");
    fc = &fonts;
    form = new TSelFendraForm(nullptr, QByteArray("plugins/selplant"));
    form->setGeometry(0, 0, 294, 232);
    form->show();
    if (!writeMenus(strConfigurationDirectory))
        return 1;
    menuForm = new TSelFendraForm(nullptr, QByteArray("plugins/selplant"));
    menuForm->setGeometry(0, 0, 294, 232);
    menuForm->show();
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (int step = 4; step <= 7; ++step) {
        const std::string at = "BM_UnitStep/step:" + std::to_string(step) + "/records:";
        reporter.limit("control-unit step at 25,000 records", at + "25000", 0.020);
        reporter.ratio("control-unit step, 25,000 records against 250", at + "25000", at + "250", true, 2);
    }
    benchmark::Shutdown();
    delete menuForm;
    delete form;
    fc = nullptr;
    if (CommonArea) {
        delete CommonArea->pLogger;
        delete CommonArea;
        CommonArea = nullptr;
    }
    QDir::setCurrent(QDir::rootPath());
    delete tempDir;
    return reporter.exitCode();
}
