// Building a screen from its stored UI description: unscrambling in memory,
// reading the records and scripts, and making the bars with their buttons,
// pictures and labels. The description is of the size of a full main screen
// (nested bars, about a hundred items, scripts of a few hundred lines); set
// TESTERUI_UI_DESCRIPTION to a plain description file to measure that one
// instead. Goal: the whole road under 20 ms.

#include "core/globals.h"
#include "core/util.h"
#include "demo/packer/images.h"
#include "shell/commonarea.h"
#include "shell/tbasewidget.h"
#include "core/ttavixlogger.h"

#include "ratio_reporter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Made by setUp and deleted at the end of main. Both benchmarks read the stored description from
// this directory, so it has to outlive every run.
QTemporaryDir* tempDir = nullptr;
// Starts with a slash because it is appended directly to strConfigurationDirectory.
// BM_UnscrambleParseAndBuild passes only this part, without the directory.
QString storedFile;

// Builds the text by plain concatenation, with the loop counts setting its size: 96 buttons (8
// bars of 10, plus 2 in each nested bar), 8 images and 10 labels, then 60 events of ten lines and
// 30 functions of four.
QByteArray makeDescription()
{
    QByteArray x = "<?xml version=\"1.0\"?>\n<doc>\n";
    for (int c = 0; c < 12; ++c)
        x += "<characteristic type=\"key" + QByteArray::number(c) + "\" value=\"value " + QByteArray::number(c) + "\"/>\n";
    x += "<enviroment name=\"mainscreen\" visible=\"true\" geometry=\"0,0,800,600\" "
         "imagefile=\"widgetorigin:style(eStyleRadialGradient)\" direction=\"verticaldirection\">\n";
    x += "\t<enviroment name=\"titlebar\" visible=\"true\" geometry=\"80,10,720,130\" direction=\"verticaldirection\">\n"
         "\t\t<label name=\"lblTitle\" labeltext=\"Tester [APPLICATION_VERSION]\" labelsize=\"640,80\" "
         "labelfont=\"Arial,44,75,false\" labeltextalignment=\"alignhcenter|alignvcenter\"/>\n"
         "\t\t<label name=\"lblSub\" labeltext=\"Scegliere con le frecce\\+[VEHICLE_MODEL]\" labelsize=\"640,40\" "
         "labelfont=\"Arial,24,50,false\" labelwordwraptext=\"true,4\"/>\n\t</enviroment>\n";
    // Only bars 0 to 2 start visible. Tops are 50 apart and each bar is 120 high, so neighbours
    // overlap: bar 1 starts at 200 while bar 0 runs from 150 to 270.
    for (int b = 0; b < 8; ++b) {
        const QByteArray bar = "bar" + QByteArray::number(b);
        x += "\t<enviroment name=\"" + bar + "\" visible=\"" + (b < 3 ? "true" : "false")
             + "\" geometry=\"20," + QByteArray::number(150 + b * 50) + ",760,120\" imagefile=\":color=10;20;30\" "
               "alignment=\"centeralignment\" spacebetween=\"8\" setupbuttons=\"true\">\n";
        // Buttons 0, 3, 6 and 9 of each bar get the "root/" prefix, so both forms of picture name
        // occur. The modulo in the script wraps round: the buttons of bar 7 show bar 0, so every
        // script names a bar that exists.
        for (int i = 0; i < 10; ++i) {
            const QByteArray n = bar + "btn" + QByteArray::number(i);
            x += "\t\t<button name=\"" + n + "\" imagefile=\"" + (i % 3 == 0 ? "root/" : "")
                 + "strip.png\" tooltip=\"Funzione " + QByteArray::number(i) + "\\+[VEHICLE_MAKER]\">\n"
                 "\t\t\thideenviroment(" + bar + ");\n\t\t\tshowenviroment(bar" + QByteArray::number((b + 1) % 8)
                 + ");\n\t\t\texecutefunction f" + QByteArray::number(i) + ";\n\t\t</button>\n";
        }
        x += "\t\t<image name=\"" + bar + "pic\" imagefile=\"pic.png\"/>\n";
        x += "\t\t<label name=\"" + bar + "lbl\" labeltext=\"Barra " + QByteArray::number(b)
             + "\" labelsize=\"200,30\" labelfont=\"Arial,20,50,false\"/>\n";
        x += "\t\t<enviroment name=\"" + bar + "sub\" visible=\"true\" geometry=\"0,90,760,30\">\n"
             "\t\t\t<button name=\"" + bar + "subA\" imagefile=\"strip.png\">a();</button>\n"
             "\t\t\t<button name=\"" + bar + "subB\" imagefile=\"strip.png\">b();</button>\n"
             "\t\t</enviroment>\n\t</enviroment>\n";
    }
    x += "</enviroment>\n<events>\n";
    for (int e = 0; e < 60; ++e) {
        x += "\tevent onEvent" + QByteArray::number(e) + "{\n"
             "\t\tif(fileexists(/tmp/flag" + QByteArray::number(e) + ")==true){\n"
             "\t\t\tshowenviroment(bar1);\n\t\t\thideenviroment(bar2);\n"
             "\t\t}else{\n\t\t\tdisplaymessage(Titolo,Testo del messaggio " + QByteArray::number(e) + ",0,0);\n\t\t}\n"
             "\t\tenablebutton(bar0->bar0btn1,executelocal enablediagnosys);\n"
             "\t\tsetlabeltext(bar0->bar0lbl,Testo\\C con virgola);\n\t}\n";
    }
    x += "</events>\n<functions>\n";
    for (int f = 0; f < 30; ++f)
        x += "\tfunction f" + QByteArray::number(f) + "{\n\t\tlaunchapplication(./prog" + QByteArray::number(f)
             + ",wait);\n\t\trefreshlabel(bar0->bar0lbl);\n\t}\n";
    x += "</functions>\n</doc>\n";
    return x;
}

// Has to run before the benchmarks, which rely on the globals, pictures and stored file it leaves
// behind.
void setUp()
{
    tempDir = new QTemporaryDir;
    // strImagesPath below is relative, so this must come before mkpath and writePng for the
    // pictures to land in the temporary directory.
    QDir::setCurrent(tempDir->path());
    scalefactory = 0.4f;
    strImagesPath = QStringLiteral("img320");
    QDir().mkpath(strImagesPath);
    // The file names here and below must match the imagefile values in makeDescription, strip.png
    // for the buttons and pic.png for the images.
    packer::writePng(strImagesPath + QStringLiteral("/strip.png"),
                     packer::makeButtonStrip(30, 24, packer::StripSymbol::Check, QColor(40, 140, 60)));
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    packer::writePng(strImagesPath + QStringLiteral("/pic.png"), picture);

    QByteArray plain;
    const QByteArray given = qgetenv("TESTERUI_UI_DESCRIPTION");
    // The current directory has already changed, so a relative path in the variable is looked up
    // in the temporary directory; give an absolute one. A file that cannot be opened or is empty
    // falls back to the generated description, and the size printed at the end helps tell which
    // was used.
    if (!given.isEmpty()) {
        QFile file(QString::fromLocal8Bit(given));
        if (file.open(QIODevice::ReadOnly))
            plain = file.readAll();
    }
    if (plain.isEmpty())
        plain = makeDescription();
    strConfigurationDirectory = tempDir->path();
    storedFile = QStringLiteral("/mainform_configuration.xml");
    QFile out(strConfigurationDirectory + storedFile);
    out.open(QIODevice::WriteOnly);
    // Stored through cryptData because parseScrambledFile expects the scrambled form.
    out.write(cryptData(plain));
    out.close();
    std::fprintf(stderr, "description: %lld bytes plain, %lld stored\n", static_cast<long long>(plain.size()),
                 static_cast<long long>(out.size()));
}

void BM_UnscrambleAndParse(benchmark::State& state)
{
    // The lists are new in each iteration, so records never pile up from one to the next. They are
    // declared before the handler that holds their addresses, and so outlive it. Reading the file
    // from disk is part of the measured time.
    for (auto _ : state) {
        TEnviromentList envs;
        QStringList events, functions, characteristics;
        TXmlConfigHandler handler(&envs, &events, &functions, &characteristics);
        handler.parseScrambledFile(strConfigurationDirectory + storedFile);
        benchmark::DoNotOptimize(envs.size());
    }
}
BENCHMARK(BM_UnscrambleAndParse)->Unit(benchmark::kMillisecond);

void BM_UnscrambleParseAndBuild(benchmark::State& state)
{
    // readUiDescription fills envs and readEnvList then makes the widgets from it, so the order is
    // fixed. Destroying the screen at the end of the iteration is timed too. This is the figure to
    // set against the 20 ms goal.
    for (auto _ : state) {
        auto screen = std::make_unique<TBaseWidget>(nullptr, "bench", TBaseWidget::screenFlags);
        TEnviromentList envs;
        QStringList characteristics;
        screen->readUiDescription(storedFile, &envs, &characteristics);
        screen->readEnvList(&envs, screen.get());
        benchmark::DoNotOptimize(screen->getEnviromentList().size());
    }
}
BENCHMARK(BM_UnscrambleParseAndBuild)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // QApplication chooses its platform when constructed, so the variable must be set before it. A
    // value already in the environment is kept, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setUp();
    benchmark::Initialize(&argc, argv);
    benchratio::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Null if nothing has created it. The logger is reached through CommonArea, so it is deleted
    // first.
    if (CommonArea) {
        delete CommonArea->pLogger;
        delete CommonArea;
        CommonArea = nullptr;
    }
    // The destructor of QTemporaryDir removes the directory with the pictures and the stored
    // description.
    delete tempDir;
    return reporter.exitCode();
}
