// A road-test recording reopened from the history and replayed: the packed
// file as plugins/last10road keeps it (the input's first part) and, when
// given, the curve limits of isto.txt (second part); the form reads it,
// lays out its charts and lists, then the replay steps a few windows, the
// bar jumps, the views and the error lists are switched, and the form
// closes. A refused recording leaves the form with no samples.
#include "core/util.h"
#include "fuzz/formsupport.h"
#include "roadtest/troadtestform.h"

#include <QScrollBar>

TESTERUI_FUZZ_APP(QApplication)

namespace {

// Curves for the channel codes the demo records, so a recording is drawn
// and not only listed.
const QByteArray kIsto = "1;0#8000;1\n2;-20#150;1\n3;0#100;1\n4;0#5;1\n5;0#50;1\n6;-;0\n7;-;0\n8;-;0\n"
                         "100;0#8000;1\n101;-20#150;1\n105;-;0\n";

const QByteArray kDescription = "<doc>\n<events>\nevent onPostInstance{\n"
                                "\trepositionobject(frmVS_GraficiSingoli,0,0,470,349);\n"
                                "\trepositionobject(frmGS_GraficiSingoli,0,0,470,349);\n"
                                "\trepositionobject(frmVS_GraficoMultiplo,0,0,470,349);\n"
                                "\trepositionobject(frmGM_GraficoMultiplo,0,0,470,349);\n"
                                "\trepositionobject(prlistGS_AreaStati,480,0,254,349);\n"
                                "\trepositionobject(prlistGS_AreaErrori,0,370,470,120);\n"
                                "\trepositionobject(prlistGM_AreaErrori,0,370,470,120);\n"
                                "}\n</events>\n</doc>\n";

const QString kName = QStringLiteral("rt20261214101500.dat");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    setUpForms();
    static const bool described = [] {
        const QString plain = strConfigurationDirectory + QStringLiteral("/roadtest_configuration.plain");
        writeFile(plain, kDescription);
        const bool ok = cryptFile(plain, strConfigurationDirectory + QStringLiteral("/roadtest_configuration.xml"));
        QFile::remove(plain);
        return ok;
    }();
    require(described, "the form's description cannot be written");

    const QList<QByteArray> parts = split(bytesOf(data, size));
    QDir(QStringLiteral("plugins")).removeRecursively();
    QDir().mkpath(QStringLiteral("plugins/last10road"));
    QDir().mkpath(QStringLiteral("plugins/diagnosi/text"));
    writeFile(QStringLiteral("plugins/diagnosi/text/isto.txt"), parts.size() > 1 ? parts.at(1) : kIsto);
    const QString packed = QStringLiteral("plugins/last10road/") + kName + QStringLiteral(".zip");
    writeFile(packed, parts.value(0));

    TRoadTestForm form(nullptr, QByteArray("plugins/roadtest"));
    form.resize(320, 240);
    form.setNomeFile(kName);
    form.runPlugin(1);
    require(QFile::exists(packed), "a reopened recording is gone");
    if (form.chain.count() == 0)
        return 0;

    // The replay: a few steps, then a jump of the bar to the middle and
    // to the end, both views, the error lists on and off.
    form.btnPL_PC_clicked(QString());
    for (int step = 0; step < 6; ++step)
        form.timerPlayGrafic_timeout();
    form.btnPL_PC_clicked(QString());
    const int last = std::max(0, form.chain.count() - int(form.channels.timeBaseSamples()));
    form.ScrollBar_valueChanged(last / 2);
    form.ScrollBar_valueChanged(last);
    form.btnVS_PF_single_multi_clicked(QString());
    form.visualizzaGrafico(0);
    form.btnVS_PF_show_errors_clicked(QString());
    form.btnVS_PF_single_multi_clicked(QString());
    form.btnVS_PF_show_errors_clicked(QString());
    form.grab();
    settle();
    return 0;
}
