// The road test's charts, channel choice, replay and time base on a form
// that reads recordings written by the test: the vertical auto-scale and its
// cap, the limits of isto.txt, the layout by the number of curves, the lists
// and error rows under the measure line, missing items; the channel choice
// by keys against its budget; the replay stepped on the virtual clock; the
// time base during a live recording and in a replay. Screens of both views,
// the channel dialog and the time-base dialog are saved.

#include "core/globals.h"
#include "core/tclock.h"
#include "core/tparsestrings.h"
#include "core/ttavixlogger.h"
#include "core/util.h"
#include "demo/packer/packer.h"
#include "roadtest/tbasetempiform.h"
#include "roadtest/toscilloscope.h"
#include "roadtest/troadrecording.h"
#include "roadtest/troadtestform.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "tests/support/catalogues.h"
#include "tests/support/keypad.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/roadform.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tlabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tparameterlist.h"
#include "widgets/tselectbox.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSpinBox>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {
// Codes 100-104 are curves, 105-108 listed as values.
const QByteArray kIsto = "100;0#8000;1\n101;-20#150;1\n102;0#100;1\n103;0#5;1\n104;0#50;1\n"
                         "105;-;0\n106;-;0\n107;-;0\n108;-;0\n";

const QByteArray kDescription = "<doc>\n<events>\nevent onPostInstance{\n"
                                "\trepositionobject(frmVS_GraficiSingoli,0,0,470,349);\n"
                                "\trepositionobject(frmGS_GraficiSingoli,0,0,470,349);\n"
                                "\trepositionobject(frmVS_GraficoMultiplo,0,0,470,349);\n"
                                "\trepositionobject(frmGM_GraficoMultiplo,0,0,470,349);\n"
                                "\trepositionobject(prlistGS_AreaStati,480,0,254,349);\n"
                                "\trepositionobject(prlistGS_AreaErrori,0,370,470,120);\n"
                                "\trepositionobject(prlistGM_AreaErrori,0,370,470,120);\n"
                                "}\n</events>\n</doc>\n";

const QString kTooMany = QStringLiteral("Attenzione il numero\ndi elementi selezionabili\nè stato superato");

class ProbeForm : public TRoadTestForm
{
public:
    using TRoadTestForm::TRoadTestForm;
    bool threadRunning = false;

protected:
    bool moduleThreadRunning() const override { return threadRunning; }
};

struct Channel
{
    std::uint16_t code;
    std::uint16_t unit;
    std::uint16_t decimals;
};

// A recording of the channels: parameter c of sample j is value(j, c);
// state k of sample j is j + k; error slot 0 holds errorCode from sample
// errorFrom on.
TRoadRecording makeRecording(int samples, const QVector<Channel>& parameters, int states,
                             std::function<float(int, int)> value, int errorFrom = -1, int errorCode = 0x0300)
{
    TRoadRecording r;
    r.plant = 101;
    r.vehicle = QStringLiteral("AURELIA CIVETTA");
    r.samples = samples;
    for (const Channel& c : parameters)
        r.parameters.append({c.code, c.unit, c.decimals});
    for (int k = 0; k < states; ++k)
        r.states.append(std::uint16_t(200 + k));
    r.errorSlots = TRoadRecording::kMaxErrorSlots;
    r.resizeValues();
    for (int j = 0; j < samples; ++j) {
        for (int c = 0; c < parameters.size(); ++c)
            r.parameterValues[size_t(j * parameters.size() + c)] = value(j, c);
        for (int k = 0; k < states; ++k)
            r.stateValues[size_t(j * states + k)] = std::uint16_t(j + k);
        if (errorFrom >= 0 && j >= errorFrom)
            r.errorWords[size_t(j * r.errorSlots * 2)] = std::uint32_t(errorCode);
    }
    return r;
}

float ramp(int j, int c)
{
    return float(j % 40) * 10.0f + float(c);
}
}

class TestRoadTestGraphs : public QObject
{
    Q_OBJECT
    roadtest::FormEnvironment env;
    std::unique_ptr<ProbeForm> form;
    std::shared_ptr<TVirtualClock> clock;
    QStringList boxes;
    // What the test does with the next select box or time-base dialog.
    std::function<void(QWidget*)> onChoice;
    std::function<void(QWidget*)> onTimeBase;

    // A replay of the recording, opened as the report history opens one.
    ProbeForm& replay(const TRoadRecording& r)
    {
        const QString name = QStringLiteral("rt20261214101500.dat");
        QDir().mkpath(QStringLiteral("plugins/last10road"));
        QFile file(QStringLiteral("plugins/last10road/") + name + QStringLiteral(".zip"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(qCompress(r.encode()));
        file.close();
        form = std::make_unique<ProbeForm>(nullptr, QByteArray("plugins/roadtest"));
        testsupport::withCatalogues(form.get());
        form->resize(320, 240);
        form->setNomeFile(name);
        form->runPlugin(1);
        return *form;
    }

    // A live form whose module lists hold `parameters` parameters (codes
    // from 100) and `states` states, with the default choice made.
    ProbeForm& live(int parameters, int states, int shown = 4)
    {
        form = std::make_unique<ProbeForm>(nullptr, QByteArray("plugins/roadtest"));
        testsupport::withCatalogues(form.get());
        form->resize(320, 240);
        form->runMode = 0;
        form->threadRunning = true;
        form->lists.numParametri = parameters;
        form->lists.numStati = states;
        for (int i = 0; i < parameters; ++i) {
            form->lists.parametri[size_t(i)].code = 100 + i;
            form->lists.parametri[size_t(i)].unit = 3;
            form->lists.parametri[size_t(i)].decimals = 1;
        }
        for (int j = 0; j < states; ++j)
            form->lists.stati[size_t(j)].code = 200 + j;
        form->channels.setShownCounts(shown, 0);
        form->setupGraphicArea();
        form->widgets.frmVS_GraficiSingoli->show();
        return *form;
    }

    // Samples appended as the sampling step leaves them.
    static void addSamples(TRoadTestForm& f, int n)
    {
        for (int j = 0; j < n; ++j) {
            TRoadTestForm::SampleNode* s = f.chain.append();
            for (int c = 0; c < f.channels.layout().parameterCount + f.channels.layout().stateCount; ++c)
                RoadTestSampleChain::appendItem(s, c < f.channels.layout().parameterCount ? 0 : 1, float(j));
            for (int w = 0; w < 2 * f.channels.layout().errorSlots; ++w)
                RoadTestSampleChain::appendItem(s, 2, 0.0f, 0);
        }
    }

    static QStringList chosenCodes(const TRoadTestForm& f)
    {
        QStringList out;
        for (int i = 0; i < f.channels.numParametriGrafico(); ++i)
            out << QString::number(f.lists.parametri[size_t(f.channels.sceltaParametri().at(i).index)].code);
        return out;
    }

private slots:
    void initTestCase()
    {
        const bool ready = env.setUp([this](QGenericFormModal* d) -> TModalAnswer {
            if (auto* box = qobject_cast<TSelectBox*>(d)) {
                if (box->objectName() == QLatin1String("channelChoice") && onChoice) {
                    dialogtest::whenModal(onChoice, 0, box);
                    return {};
                }
            } else if (auto* base = qobject_cast<TBaseTempiForm*>(d)) {
                if (onTimeBase) {
                    dialogtest::whenModal(onTimeBase, 0, base);
                    return {};
                }
            } else if (auto* box = qobject_cast<TMessageBox*>(d)) {
                boxes << box->getTextLabel()->text();
                return {true, 1, 0};
            }
            return {true, -1, 0};
        });
        QVERIFY(ready);
    }

    void init()
    {
        clock = std::make_shared<TVirtualClock>();
        TClock::setCurrent(clock);
        boxes.clear();
        QVERIFY(testsupport::writeFile(QStringLiteral("plugins/diagnosi/text/isto.txt"), kIsto));
        QVERIFY(roadtest::writeDescription(kDescription));
    }

    void cleanup()
    {
        form.reset();
        onChoice = nullptr;
        onTimeBase = nullptr;
        dialogtest::dropPendingModalActions();
        QDir(QStringLiteral("plugins")).removeRecursively();
        TClock::setCurrent(nullptr);
        clock.reset();
    }

    void cleanupTestCase() { env.tearDown(); }

    // ---- Vertical scale and limits ----------------------------------------------

    void verticalScale_data()
    {
        QTest::addColumn<double>("top");
        QTest::addColumn<float>("value");
        QTest::addColumn<bool>("grew");
        QTest::addColumn<double>("grown");
        QTest::addColumn<double>("applied");
        QTest::newRow("7000 on 1.0: 10500, capped") << 1.0 << 7000.0f << true << 10500.0 << 10000.0;
        QTest::newRow("6 on 5.0: 7") << 5.0 << 6.0f << true << 7.0 << 7.0;
        QTest::newRow("30 on 5.0: 45, past 1.5 times the top") << 5.0 << 30.0f << true << 45.0 << 45.0;
        QTest::newRow("below the top: unchanged") << 5.0 << 3.0f << false << 5.0 << 5.0;
        QTest::newRow("a top at the ceiling stays") << 10000.0 << 20000.0f << false << 10000.0 << 10000.0;
        // Values no int holds once widened, and values that are no number:
        // the first stop at the int range before the ceiling caps them, the
        // others are left out of the scale.
        const double intTop = double(std::numeric_limits<int>::max());
        QTest::newRow("3e38: the int range, capped") << 1.0 << 3.0e38f << true << intTop << 10000.0;
        QTest::newRow("2e9: the int range, capped") << 5.0 << 2.0e9f << true << intTop << 10000.0;
        QTest::newRow("+inf: left out") << 5.0 << std::numeric_limits<float>::infinity() << false << 5.0 << 5.0;
        QTest::newRow("NaN: left out") << 5.0 << std::numeric_limits<float>::quiet_NaN() << false << 5.0 << 5.0;
    }

    void verticalScale()
    {
        QFETCH(double, top);
        QFETCH(float, value);
        QFETCH(bool, grew);
        QFETCH(double, grown);
        QFETCH(double, applied);
        ProbeForm& f = replay(makeRecording(10, {{100, 3, 0}, {105, 3, 0}}, 0, ramp));
        f.channels.m_topRange[0] = top;
        f.channels.m_topRange[TRoadTestForm::kMaxCharted] = top;
        QCOMPARE(f.calcolaScalaVerticale(0, value), grew);
        QCOMPARE(f.channels.topRange(0), grown);
        QCOMPARE(f.channels.topRange(TRoadTestForm::kMaxCharted), grown);
        f.aggiornaScalaVerticale();
        QCOMPARE(f.channels.topRange(0), applied);
        float lo = 0, hi = 0;
        f.widgets.frmGS_GraficiSingoli->axisValues(1, lo, hi, 0);
        QCOMPARE(hi, float(applied));
        // A listed parameter widens its highest value, never an axis.
        const double listedTop = f.channels.highRange(1);
        QVERIFY(!f.calcolaScalaVerticale(1, 5000.0f));
        QVERIFY(f.channels.highRange(1) > listedTop);
    }

    // A recording that holds NaN, +inf and 3e38 for a curve (the fuzzer's
    // find): the axis keeps a sane range and the curve is drawn, the odd
    // values at the edge of the band.
    void oddValuesInARecording()
    {
        const QByteArray packed = testsupport::readFile(
            testsupport::sourcePath(QStringLiteral("tests/data/damaged/recording/rec-odd-values.zip")));
        QVERIFY(!packed.isEmpty());
        TRoadRecording r;
        QVERIFY(TRoadRecording::decode(qUncompress(packed), &r));
        ProbeForm& f = replay(r);
        QCOMPARE(f.chain.count(), 60);
        f.visualizzaGrafico(0);
        float lo = 0, hi = 0;
        f.widgets.frmGS_GraficiSingoli->axisValues(1, lo, hi, 0);
        QCOMPARE(hi, 10000.0f);
        QVERIFY(std::isfinite(lo) && lo < hi);
        QCOMPARE(f.channels.topRange(TRoadTestForm::kMaxCharted), 10000.0);
        // Samples 40 on hold 3e38: stored, and placed at the top of the band.
        QCOMPARE(*f.widgets.frmGS_GraficiSingoli->data(0, 45), 10000.0f);
        // Live values take the same way.
        for (const float v : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::infinity(), 3.0e38f, -3.0e38f}) {
            f.resettaScalaVerticale();
            f.calcolaScalaVerticale(0, v);
            f.calcolaScalaVerticale(1, v);
            f.aggiornaScalaVerticale();
            for (int k = 0; k <= TRoadTestForm::kMaxCharted; ++k)
                QVERIFY2(std::isfinite(f.channels.topRange(k)) && f.channels.topRange(k) >= 1.0
                             && f.channels.topRange(k) <= 10000.0,
                         qPrintable(QString::number(double(v))));
        }
    }

    // The first window of a replay is stored against the scale it grew to,
    // not against the top it started from (where every value would have
    // been stored as that top); its curves are drawn in a colour that is
    // not the chart's background, with the state a table names no text
    // for shown as no value.
    void firstWindowIsReadable()
    {
        ProbeForm& f = replay(makeRecording(80, {{100, 3, 0}, {101, 3, 0}}, 1, ramp));
        QCOMPARE(f.chain.count(), 80);
        for (int c : {0, 5, 20, 39})
            QCOMPARE(*f.widgets.frmGS_GraficiSingoli->data(0, c), ramp(c, 0));
        QCOMPARE(*f.widgets.frmGS_GraficiSingoli->data(1, 20), ramp(20, 1));
        for (TOscilloscope* chart : {f.widgets.frmGS_GraficiSingoli, f.widgets.frmGM_GraficoMultiplo}) {
            for (uint s = 0; s < 2; ++s) {
                QColor curve;
                chart->getDataSetColor(curve, s);
                QVERIFY(curve != chart->params().backgroundColor());
            }
        }
        // A state value the table has a text for, and one it has none for.
        QVERIFY(testsupport::writeFile(QStringLiteral("plugins/posst.txt"), "Spento\nAcceso\n"));
        f.session()->replaceCatalogue(&TModuleSession::Catalogues::filePossibiliStati,
                                      new TParseStrings(QStringLiteral("plugins/posst.txt"), true, 10, false));
        f.visualizzaGrafico(1);   // the state of sample n is n
        QCOMPARE(f.widgets.prlistGS_AreaStati->GetValue(0).trimmed(),
                 f.session()->catalogues().filePossibiliStati->getShortDescription(1).trimmed());
        QVERIFY(!f.widgets.prlistGS_AreaStati->GetValue(0).trimmed().isEmpty());
        f.visualizzaGrafico(5);
        QCOMPARE(f.widgets.prlistGS_AreaStati->GetValue(0).trimmed(), QStringLiteral("--------"));
    }

    void limitsFromIsto()
    {
        // 100 in thousandths (unit 5): "0#8000" is 0 to 8; 101 plain with a
        // negative bottom; 105 listed: 0 to 1.
        ProbeForm& f = replay(makeRecording(10, {{100, 5, 0}, {101, 3, 0}, {105, 3, 0}}, 0, ramp));
        // Drawn windows widen the listed one's highest value; the titles
        // start again from the file.
        f.aggiornaTitoloScalaGrafico(true);
        QCOMPARE(f.channels.lowRange(0), 0.0);
        QCOMPARE(f.channels.highRange(0), 8.0);
        QCOMPARE(f.channels.lowRange(1), -20.0);
        QCOMPARE(f.channels.highRange(1), 150.0);
        QCOMPARE(f.channels.lowRange(2), 0.0);
        QCOMPARE(f.channels.highRange(2), 1.0);
        QCOMPARE(f.channels.lowRange(4), -20.0);
        QCOMPARE(f.channels.highRange(4), 150.0);
        float lo = 0, hi = 0;
        f.widgets.frmGS_GraficiSingoli->axisValues(1, lo, hi, 1);
        QCOMPARE(lo, -20.0f);
        // The sixth data set, never shown, takes the overall entry.
        f.widgets.frmGS_GraficiSingoli->axisValues(1, lo, hi, 5);
        QCOMPARE(lo, float(f.channels.lowRange(4)));
        QCOMPARE(hi, float(f.channels.topRange(4)));
    }

    void missingCataloguesGiveEmptyTitlesAndUnitLimits()
    {
        QFile::remove(QStringLiteral("plugins/diagnosi/text/isto.txt"));
        ProbeForm& f = replay(makeRecording(10, {{100, 5, 0}, {101, 3, 0}}, 1, ramp));
        f.aggiornaTitoloScalaGrafico(true);
        // Without isto.txt nothing is a curve.
        QCOMPARE(f.channels.curveCount(), 0);
        QCOMPARE(f.widgets.frmGS_GraficiSingoli->title(0), QString());
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(f.channels.lowRange(k), 0.0);
            QCOMPARE(f.channels.highRange(k), 1.0);
        }
        QCOMPARE(f.widgets.prlistGS_AreaStati->GetDescription(0), QString());
    }

    // ---- Layout by curves ------------------------------------------------------

    void layoutByCurves_data()
    {
        QTest::addColumn<QVector<int>>("codes");
        QTest::addColumn<int>("dataSets");
        QTest::addColumn<bool>("multiple");
        QTest::newRow("no curve") << QVector<int>{105, 106} << 4 << false;
        QTest::newRow("one curve") << QVector<int>{100, 105} << 1 << true;
        QTest::newRow("three curves") << QVector<int>{100, 101, 102, 106} << 3 << true;
        QTest::newRow("four curves") << QVector<int>{100, 101, 102, 103} << 4 << true;
    }

    void layoutByCurves()
    {
        QFETCH(QVector<int>, codes);
        QFETCH(int, dataSets);
        QFETCH(bool, multiple);
        QVector<Channel> channels;
        for (int code : codes)
            channels.append({std::uint16_t(code), 3, 1});
        ProbeForm& f = replay(makeRecording(20, channels, 0, ramp));
        QCOMPARE(int(f.widgets.frmGS_GraficiSingoli->dataSets()), dataSets);
        QCOMPARE(f.widgets.btnVS_PF_single_multi->isEnabled(), multiple);
        if (!multiple) {
            QVERIFY(!f.multiChart);
            QVERIFY(f.widgets.frmVS_GraficoMultiplo->isHidden());
        }
        // The value list holds the listed parameters.
        QCOMPARE(f.widgets.prlistGS_AreaStati->isHidden(), int(f.channels.layout().listedParameters) == 0);
    }

    // ---- The window, its lists and error rows ------------------------------------

    void listsShowTheSampleUnderTheLine()
    {
        // Fewer samples than the window: the lists show the last one.
        ProbeForm& f = replay(makeRecording(10, {{100, 3, 0}, {105, 3, 2}}, 2,
                                            [](int j, int c) { return c == 1 ? 1.5f + j : float(j); }, 9));
        QCOMPARE(f.widgets.prlistGS_AreaStati->Count(), 3);
        // Without a posst table a state shows the mark; the value its decimals.
        QCOMPARE(f.widgets.prlistGS_AreaStati->GetValue(0), QStringLiteral("--------"));
        QCOMPARE(f.widgets.prlistGS_AreaStati->GetValue(2), QStringLiteral("10.50"));
        QVERIFY(f.errorUnderLine);
        QVERIFY(f.widgets.btnVS_PF_show_errors->isEnabled());
        QVERIFY(f.raisedEvents().contains(QStringLiteral("onErrorAvailable")));
        QVERIFY(!f.widgets.prlistGS_AreaErrori->GetValue(0).isEmpty()
                || !f.widgets.prlistGS_AreaErrori->GetDescription(0).isEmpty());

        // With a whole window the line picks the sample: the error list
        // shows, then goes when the line stands on a sample without an error.
        ProbeForm& g = replay(makeRecording(100, {{100, 3, 0}, {105, 3, 2}}, 2,
                                            [](int j, int c) { return c == 1 ? 1.5f + j : float(j); }, 50));
        g.widgets.frmGS_GraficiSingoli->setVerticalMeasureLine1(30.0f, 0, Qt::white);
        g.visualizzaGrafico(0);
        QVERIFY(g.errorUnderLine);
        g.btnVS_PF_show_errors_clicked(QString());
        QVERIFY(!g.widgets.prlistGS_AreaErrori->isHidden());
        g.widgets.frmGS_GraficiSingoli->setVerticalMeasureLine1(0.0f, 0, Qt::white);
        QVERIFY(!g.errorUnderLine);
        QVERIFY(!g.errorsShown);
        QVERIFY(g.widgets.prlistGS_AreaErrori->isHidden());
        QVERIFY(!g.widgets.btnVS_PF_show_errors->isEnabled());
        QCOMPARE(g.raisedEvents().last(), QStringLiteral("onErrorUnAvailable"));
        QCOMPARE(g.widgets.prlistGS_AreaStati->GetValue(2), QStringLiteral("1.50"));
    }

    // A replay's error lists are unpacked off the screen's thread: opening
    // it returns first, its error row shows the code, and the text comes
    // when the lists are in.
    void errorRowsTakeTheirTextsWhenTheListsAreIn()
    {
        const QString folder = QStringLiteral("plugins/diagnosi/text/") + QGenericForm::getLanguageIdAd();
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(testsupport::writeFile(folder + QStringLiteral("/errsae.txt"),
                                       testsupport::catalogueRecord("0300", "Sensore pressione", 71, 82)));
        QVERIFY(cryptFile(folder + QStringLiteral("/errsae.txt"), folder + QStringLiteral("/errsae.zip")));
        QVERIFY(QFile::remove(folder + QStringLiteral("/errsae.txt")));

        ProbeForm& f = replay(makeRecording(10, {{100, 3, 0}}, 0, ramp, 0));
        QVERIFY(f.session()->cataloguesLoading());
        QVERIFY(f.errorUnderLine);
        QVERIFY(!f.widgets.prlistGS_AreaErrori->GetValue(0).contains(QStringLiteral("Sensore")));
        QVERIFY(f.widgets.prlistGS_AreaErrori->GetValue(0).contains(QStringLiteral("0300")));
        QVERIFY(testsupport::cataloguesIn(&f));
        QCOMPARE(f.widgets.prlistGS_AreaErrori->GetValue(0).trimmed(), QStringLiteral("Sensore pressione"));
    }

    // A freeze-frame error with a long text: in the single and the multiple
    // chart's list alike, the text ends with its dots inside its column and
    // the kind column shows "FREEZE" whole.
    void errorRowShowsItsTextAndKindWhole()
    {
        const QString folder = QStringLiteral("plugins/diagnosi/text/") + QGenericForm::getLanguageIdAd();
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(testsupport::writeFile(
            folder + QStringLiteral("/errsae.txt"),
            testsupport::catalogueRecord("0420", "Efficienza catalizzatore sotto soglia (banco 1)", 71, 82)));
        QVERIFY(cryptFile(folder + QStringLiteral("/errsae.txt"), folder + QStringLiteral("/errsae.zip")));
        QVERIFY(QFile::remove(folder + QStringLiteral("/errsae.txt")));
        TRoadRecording r = makeRecording(10, {{100, 3, 0}}, 0, ramp, 0, 0x0420);
        for (int j = 0; j < r.samples; ++j)
            r.errorWords[size_t(j * r.errorSlots * 2 + 1)] = std::uint32_t(3) << 24;
        ProbeForm& f = replay(r);
        QVERIFY(testsupport::cataloguesIn(&f));
        for (TParameterList* list : {f.widgets.prlistGS_AreaErrori, f.widgets.prlistGM_AreaErrori}) {
            const QFontMetrics metrics(list->font());
            const QString text = list->GetValue(0);
            QVERIFY2(text.startsWith(QStringLiteral("Efficienza")), qPrintable(text));
            QVERIFY2(metrics.horizontalAdvance(text) <= list->getLabelValueWidth(0),
                     qPrintable(QStringLiteral("%1: %2 wider than %3")
                                    .arg(list->objectName(), text)
                                    .arg(list->getLabelValueWidth(0))));
            QCOMPARE(list->GetUnit(0), QStringLiteral("FREEZE"));
            QVERIFY2(metrics.horizontalAdvance(QStringLiteral("FREEZE")) <= list->getLabelUnitWidth(0),
                     qPrintable(QStringLiteral("%1: FREEZE in %2 px").arg(list->objectName()).arg(list->getLabelUnitWidth(0))));
        }
    }

    void lineAtTheRightEndShowsTheWindowsLastSample()
    {
        ProbeForm& f = replay(makeRecording(200, {{100, 3, 0}, {105, 3, 0}}, 0,
                                            [](int j, int c) { return c == 1 ? float(j) : 1.0f; }));
        f.widgets.frmGS_GraficiSingoli->setVerticalMeasureLine1(30.0f, 0, Qt::white);
        f.visualizzaGrafico(20);
        QCOMPARE(f.widgets.prlistGS_AreaStati->GetValue(0), QStringLiteral("94"));
        QCOMPARE(f.chain.viewOffset(), 20);
        // Past the last window nothing was recorded: the columns past the
        // last sample are empty and the lists read nothing there.
        f.visualizzaGrafico(190);
        QCOMPARE(f.widgets.prlistGS_AreaStati->GetValue(0), QString());
        QVERIFY(!f.widgets.frmGS_GraficiSingoli->emptyColumn(9));
        QVERIFY(f.widgets.frmGS_GraficiSingoli->emptyColumn(10));
        QVERIFY(f.widgets.frmGS_GraficiSingoli->emptyColumn(74));
        // 4500 or more draws at the cursor without moving it.
        f.visualizzaGrafico(4500);
        QCOMPARE(f.chain.viewOffset(), 190);
    }

    void missingItemsDrawAsTheMark()
    {
        ProbeForm& f = live(2, 0, 2);
        f.widgets.frmGS_GraficiSingoli->setAutoScaleMin(true, 0);
        // A sample without items, between two whole ones.
        addSamples(f, 1);
        f.chain.append();
        addSamples(f, 1);
        f.visualizzaGrafico(0);
        QCOMPARE(*f.widgets.frmGS_GraficiSingoli->data(0, 1), TRoadTestForm::kMissingValue);
        QCOMPARE(*f.widgets.frmGS_GraficiSingoli->data(0, 2), 0.0f);
    }

    void viewsSwitchAndScreens()
    {
        ProbeForm& f = replay(makeRecording(150, {{100, 3, 0}, {101, 3, 0}, {102, 3, 1}, {105, 3, 1}}, 2,
                                            [](int j, int c) { return 20.0f + 15.0f * c + 10.0f * std::sin(j * 0.1f + c); },
                                            40));
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.widgets.frmGS_GraficiSingoli->setVerticalMeasureLine1(24.0f, 0, Qt::white);
        f.widgets.ScrollBar->setValue(10);
        f.btnVS_PF_show_errors_clicked(QString());
        QVERIFY(dialogtest::saveScreen(&f, QStringLiteral("roadtest-single-view")));
        f.btnVS_PF_single_multi_clicked(QString());
        QVERIFY(f.multiChart);
        QVERIFY(!f.widgets.frmVS_GraficoMultiplo->isHidden());
        QCOMPARE(f.widgets.frmGM_GraficoMultiplo->verticalMeasureLine1Position(0), 24.0f);
        QVERIFY(dialogtest::saveScreen(&f, QStringLiteral("roadtest-multiple-view")));
        f.btnVS_PF_single_multi_clicked(QString());
        QVERIFY(!f.multiChart);
        QVERIFY(f.widgets.frmVS_GraficoMultiplo->isHidden());
    }

    // The replay of a recording with four curves and two states, as the
    // demo's drive in the hills holds them, on the small screen with the
    // demo's catalogues of each language: the value under the measure line
    // of each band stands clear of that band's unit and of every other text
    // of the chart, whatever its number of digits, and the names and texts
    // of the states fit their columns of the list, every text a state can
    // take.
    void fourCurvesReadWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Italian") << QStringLiteral("ita");
        QTest::newRow("English") << QStringLiteral("eng");
    }

    void fourCurvesReadWhole()
    {
        QFETCH(QString, language);
        const QString keptLanguage = subDirLanguage;
        const auto restore = qScopeGuard([keptLanguage] { subDirLanguage = keptLanguage; });
        subDirLanguage = language;
        QCOMPARE(packer::runCommand(QStringLiteral("catalogues"),
                                    {testsupport::sourcePath(QStringLiteral("demo")), QDir::currentPath()}),
                 0);
        // Engine speed, coolant, manifold pressure and battery as curves;
        // the engine state and the fault lamp, each sample a state's next
        // text.
        const int stateTexts = TParseStrings(QStringLiteral("plugins/diagnosi/text/") + language
                                                 + QStringLiteral("/posst.txt"),
                                             true, 10, false)
                                   .numRecords();
        QVERIFY(stateTexts > 2);
        const auto value = [](int j, int c) {
            switch (c) {
            case 0: return 800.0f + 300.0f * float(j);
            case 1: return 70.0f + 0.5f * float(j);
            case 2: return 35.0f + 7.0f * float(j);
            default: return 13.8f;
            }
        };
        TRoadRecording r = makeRecording(150, {{1, 0, 0}, {2, 1, 1}, {4, 2, 0}, {5, 3, 1}}, 2, value);
        r.states = {1, 3};
        for (int j = 0; j < r.samples; ++j) {
            r.stateValues[size_t(j * 2)] = std::uint16_t(j % stateTexts);
            r.stateValues[size_t(j * 2 + 1)] = std::uint16_t((j + 1) % stateTexts);
        }
        ProbeForm& f = replay(r);
        QVERIFY(testsupport::cataloguesIn(&f));
        QCOMPARE(f.channels.curveCount(), 4);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        TOscilloscope* chart = f.widgets.frmGS_GraficiSingoli;
        TParameterList* list = f.widgets.prlistGS_AreaStati;
        const QFontMetrics rows(list->listFont());
        const auto quoted = [](const TPaintedText& t) {
            return QStringLiteral("\"%1\" at %2,%3 %4x%5")
                .arg(t.text.trimmed())
                .arg(t.rect.x())
                .arg(t.rect.y())
                .arg(t.rect.width())
                .arg(t.rect.height());
        };
        // The measure line at the window's start: sample `start` under it.
        for (int start = 0; start < std::max(stateTexts, 12); ++start) {
            f.visualizzaGrafico(start);
            QCOMPARE(chart->measureTexts().size(), 4);
            const QList<TPaintedText> texts = chart->paintedTexts();
            for (const TOscilloscope::MeasureText& label : chart->measureTexts()) {
                const auto drawn = std::find_if(texts.cbegin(), texts.cend(), [&](const TPaintedText& t) {
                    return t.text == label.text && label.box.contains(t.rect.center());
                });
                QVERIFY2(drawn != texts.cend(), qPrintable(label.text));
                for (const TPaintedText& other : texts) {
                    if (&other != &*drawn)
                        QVERIFY2(!drawn->rect.intersects(other.rect),
                                 qPrintable(QStringLiteral("sample %1: %2 lies over %3")
                                                .arg(start)
                                                .arg(quoted(*drawn), quoted(other))));
                }
            }
            QCOMPARE(list->Count(), 2);
            for (int row = 0; row < list->Count(); ++row) {
                const QString name = list->GetDescription(row).trimmed();
                const QString state = list->GetValue(row).trimmed();
                QVERIFY(!name.isEmpty() && !state.isEmpty());
                const int names = list->getLabelDescriptionWidth(row);
                const int values = list->contentsRect().width() - 1 - names;
                QVERIFY2(rows.horizontalAdvance(name) <= names,
                         qPrintable(QStringLiteral("%1 wider than %2 px").arg(name).arg(names)));
                QVERIFY2(rows.horizontalAdvance(state) <= values,
                         qPrintable(QStringLiteral("%1: %2 wider than %3 px").arg(name, state).arg(values)));
            }
            for (const TPaintedText& t : list->paintedTexts())
                QVERIFY2(!t.cut, qPrintable(quoted(t)));
        }
        QVERIFY(dialogtest::saveScreen(&f, QStringLiteral("roadtest-four-curves-") + language));
    }

    // ---- Channel choice ------------------------------------------------------------

    void channelChoiceByKeys_data()
    {
        // Rows: 100-103 shown (curves), then 104 (a curve), 105-108 (values).
        // The cursor opens on the first row.
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<bool>("confirmed");
        const int D = Qt::Key_Down;
        const int T = Qt::Key_Space;
        QTest::newRow("four curves kept") << QList<int>{Qt::Key_Return} << false
                                          << QStringList{"100", "101", "102", "103"} << true;
        QTest::newRow("a fifth curve refused")
            << QList<int>{D, D, D, D, T, Qt::Key_Return} << true << QStringList{"100", "101", "102", "103"} << true;
        QTest::newRow("three curves and four values")
            << QList<int>{D, D, D, T, D, D, T, D, T, D, T, D, T, Qt::Key_Return} << false
            << QStringList{"100", "101", "102", "105", "106", "107", "108"} << true;
        QTest::newRow("cancelled") << QList<int>{T, Qt::Key_Escape} << false
                                   << QStringList{"100", "101", "102", "103"} << false;
    }

    void channelChoiceByKeys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(bool, refused);
        QFETCH(QStringList, chosen);
        QFETCH(bool, confirmed);
        dialogtest::ModalWatchdog watchdog;
        ProbeForm& f = live(9, 0);
        addSamples(f, 30);
        f.widgets.ScrollBar->show();
        bool shot = false;
        onChoice = [&](QWidget* w) {
            if (!shot)
                shot = dialogtest::saveScreen(w, QStringLiteral("roadtest-channel-choice"));
            for (int key : keys)
                keypad::keyClick(w, Qt::Key(key));
        };
        f.selectParStati();
        QVERIFY(!watchdog.fired);
        QCOMPARE(boxes.contains(kTooMany.simplified()), refused);
        QCOMPARE(chosenCodes(f), chosen);
        if (confirmed) {
            QCOMPARE(f.chain.count(), 0);
            QVERIFY(f.widgets.ScrollBar->isHidden());
            QVERIFY(!f.widgets.btnST_PC->isEnabled());
        } else {
            QCOMPARE(f.chain.count(), 30);
        }
        // The module polls exactly what is shown.
        int enabled = 0;
        for (int i = 0; i < 9; ++i)
            enabled += f.lists.parametri[size_t(i)].enabled;
        QCOMPARE(enabled, chosen.size());
    }

    void defaultChoiceGivesRoomToStates()
    {
        // Two parameters leave room for states: 2 + (0 - 2 + 4).
        ProbeForm& f = live(2, 5, 4);
        QCOMPARE(f.channels.numParametriGrafico(), 2);
        QCOMPARE(f.channels.numStatiGrafico(), 2);
        QCOMPARE(int(f.channels.layout().stateCount), 2);
        // A system with a group choice shows four parameters and no state.
        f.lists.numAttivazioni = 3;
        f.lists.attivazioni[2].code = 461;
        f.checkForSnap();
        QCOMPARE(f.snapCode, 2);
        f.lists.numParametri = 9;
        f.setupGraphicArea();
        QCOMPARE(f.channels.numParametriGrafico(), 4);
        QCOMPARE(f.channels.numStatiGrafico(), 0);
    }

    // ---- Replay --------------------------------------------------------------------

    void replaySteps_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("windows");
        QTest::newRow("100 samples: windows 0 to 25") << 100 << 26;
        QTest::newRow("as long as the window: no replay") << 75 << 0;
    }

    void replaySteps()
    {
        QFETCH(int, samples);
        QFETCH(int, windows);
        ProbeForm& f = replay(makeRecording(samples, {{100, 3, 0}}, 0, ramp));
        QVector<int> starts;
        connect(f.timerPlayGrafic, &TClockTimer::timeout, this, [&] { starts << f.chain.viewOffset(); });
        f.btnPL_PC_clicked(QString());
        if (windows == 0) {
            QVERIFY(!f.timerPlayGrafic->isActive());
            QVERIFY(!f.raisedEvents().contains(QStringLiteral("onStartPlay")));
            return;
        }
        QVERIFY(f.raisedEvents().contains(QStringLiteral("onStartPlay")));
        QVERIFY(!f.widgets.ScrollBar->isEnabled());
        QVERIFY(!f.widgets.btnRC_PC->isEnabled());
        for (int step = 0; step < windows + 1; ++step) {
            clock->advance(TRoadTestForm::kReplayStepMs - 1);
            QCOMPARE(starts.size(), step);
            clock->advance(1);
        }
        // The slot saw each window start before it drew the next.
        QVector<int> expected;
        for (int w = 0; w < windows; ++w)
            expected << w;
        expected << windows - 1;
        QCOMPARE(starts, expected);
        QCOMPARE(f.chain.viewOffset(), windows - 1);
        QCOMPARE(f.widgets.ScrollBar->value(), windows - 1);
        // Ended by itself: idle, the bar and the history button back.
        QVERIFY(!f.timerPlayGrafic->isActive());
        QCOMPARE(f.chain.replayCounter(), 0);
        QVERIFY(f.widgets.ScrollBar->isEnabled());
        QVERIFY(f.widgets.btnRC_PC->isEnabled());
        clock->advance(5 * TRoadTestForm::kReplayStepMs);
        QCOMPARE(starts.size(), windows + 1);
    }

    // Silences of 5.2 s and 8 s in the file (13 and 20 ticks before samples
    // 40 and 50): every sample stands at its time, so the silences are
    // empty columns that no curve crosses; the bar runs over the time; the
    // lists read nothing where the measure line stands in a silence.
    void silencesTakeTheirTimeOnTheAxis()
    {
        const auto value = [](int j, int c) { return c == 0 ? 5.0f + float(j % 7) * 10.0f : float(j); };
        TRoadRecording r = makeRecording(120, {{100, 3, 0}, {105, 3, 0}}, 1, value);
        r.gaps = {{40, 13}, {50, 20}};
        ProbeForm& f = replay(r);
        QCOMPARE(f.chain.count(), 120);
        QCOMPARE(f.widgets.ScrollBar->maximum(), 120 + 13 + 20 - 75);
        TOscilloscope* chart = f.widgets.frmGS_GraficiSingoli;
        f.widgets.frmGS_GraficiSingoli->setVerticalMeasureLine1(2.0f, 0, Qt::white);
        f.widgets.ScrollBar->setValue(30);
        // Samples 30-39 in columns 0-9, silence, 40-49 in 23-32, silence,
        // 50-71 in 53-74.
        QString columns;
        for (int col = 0; col < 75; ++col)
            columns += chart->emptyColumn(col) ? QLatin1Char('.') : QLatin1Char('x');
        QCOMPARE(columns, QString(10, 'x') + QString(13, '.') + QString(10, 'x') + QString(20, '.') + QString(22, 'x'));
        for (const auto& [col, j] : {std::pair{0, 30}, {9, 39}, {23, 40}, {32, 49}, {53, 50}, {74, 71}})
            QCOMPARE(*chart->data(0, col), value(j, 0));
        QVERIFY(chart->breakBefore(23) && chart->breakBefore(53));
        // The line at 2 s stands on sample 35; at 6 s in the first silence.
        QCOMPARE(f.widgets.prlistGS_AreaStati->GetValue(1), QStringLiteral("35"));
        chart->setVerticalMeasureLine1(6.0f, 0, Qt::white);
        f.visualizzaGrafico(30);
        QCOMPARE(f.widgets.prlistGS_AreaStati->GetValue(0), QString());
        QCOMPARE(f.widgets.prlistGS_AreaStati->GetValue(1), QString());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.visualizzaGrafico(30);
        QVERIFY(dialogtest::saveScreen(&f, QStringLiteral("roadtest-silences")));
        chart->setVerticalMeasureLine1(10.0f, 0, Qt::white);
        f.visualizzaGrafico(30);
        QCOMPARE(f.widgets.prlistGS_AreaStati->GetValue(1), QStringLiteral("42"));
        // The last window ends on the last sample.
        f.widgets.ScrollBar->setValue(f.widgets.ScrollBar->maximum());
        QCOMPARE(*chart->data(0, 74), value(119, 0));
        QVERIFY(!chart->emptyColumn(74));
    }

    // The replay steps through the time, a tick a step; a silence longer
    // than the window is not waited out: the empty window gives way to the
    // one the next sample enters on the right.
    void replayStepsThroughTheTime_data()
    {
        QTest::addColumn<int>("missed");
        QTest::addColumn<QVector<int>>("starts");
        QVector<int> shortGap;
        for (int w = 0; w <= 100 + 20 - 75; ++w)
            shortGap << w;
        QVector<int> longGap;
        for (int w = 0; w < 50; ++w)
            longGap << w;
        // Samples 50 on stand at 150 on: the window that shows 150 last.
        for (int w = 150 - 74; w <= 200 - 75; ++w)
            longGap << w;
        QTest::newRow("8 s") << 20 << shortGap;
        QTest::newRow("40 s, longer than the window") << 100 << longGap;
    }

    void replayStepsThroughTheTime()
    {
        QFETCH(int, missed);
        QFETCH(QVector<int>, starts);
        TRoadRecording r = makeRecording(100, {{100, 3, 0}}, 0, ramp);
        r.gaps = {{50, std::uint32_t(missed)}};
        ProbeForm& f = replay(r);
        QVector<int> drawn;
        f.btnPL_PC_clicked(QString());
        QVERIFY(f.timerPlayGrafic->isActive());
        while (f.timerPlayGrafic->isActive() && drawn.size() <= starts.size()) {
            clock->advance(TRoadTestForm::kReplayStepMs);
            if (f.timerPlayGrafic->isActive())
                drawn << f.widgets.ScrollBar->value();
        }
        QCOMPARE(drawn, starts);
        QVERIFY(!f.timerPlayGrafic->isActive());
    }

    void replayStopsOnTheSecondPress()
    {
        ProbeForm& f = replay(makeRecording(120, {{100, 3, 0}}, 0, ramp));
        f.btnPL_PC_clicked(QString());
        clock->advance(3 * TRoadTestForm::kReplayStepMs);
        QCOMPARE(f.chain.replayCounter(), 3);
        f.btnPL_PC_clicked(QString());
        QVERIFY(!f.timerPlayGrafic->isActive());
        QCOMPARE(f.chain.replayCounter(), 0);
        QCOMPARE(f.raisedEvents().last(), QStringLiteral("onPause"));
        // Nothing plays while the module thread runs.
        f.threadRunning = true;
        f.btnPL_PC_clicked(QString());
        QVERIFY(!f.timerPlayGrafic->isActive());
    }

    // ---- Time base ------------------------------------------------------------------

    void timeBaseDuringALiveRecording()
    {
        dialogtest::ModalWatchdog watchdog;
        ProbeForm& f = live(4, 0);
        addSamples(f, 120);
        f.widgets.ScrollBar->show();
        for (TOscilloscope* chart : {f.widgets.frmGS_GraficiSingoli, f.widgets.frmGM_GraficoMultiplo})
            chart->setVerticalMeasureLine1(25.0f, 0, Qt::white);
        bool shot = false;
        onTimeBase = [&](QWidget* w) {
            auto* dialog = static_cast<TBaseTempiForm*>(w);
            QCOMPARE(dialog->spboxBaseTempi->value(), 30);
            QCOMPARE(dialog->spboxBaseTempi->minimum(), 10);
            QCOMPARE(dialog->spboxBaseTempi->maximum(), 60);
            QCOMPARE(dialog->spboxBaseTempi->singleStep(), 10);
            dialog->spboxBaseTempi->setValue(10);
            shot = dialogtest::saveScreen(w, QStringLiteral("roadtest-time-base"));
            keypad::keyClick(w, Qt::Key_Return);
        };
        f.btnVS_PF_base_tempi_clicked(QString());
        QVERIFY(!watchdog.fired);
        QVERIFY(shot);
        QCOMPARE(int(f.channels.timeBaseSeconds()), 10);
        QCOMPARE(int(f.channels.timeBaseSamples()), 25);
        QCOMPARE(f.chain.count(), 0);
        QVERIFY(f.widgets.ScrollBar->isHidden());
        QCOMPARE(f.widgets.frmGS_GraficiSingoli->verticalMeasureLine1Position(0), 10.0f);
        QCOMPARE(f.widgets.frmGM_GraficoMultiplo->verticalMeasureLine1Position(3), 10.0f);
        QVERIFY(f.timerUpdateDati->isActive());

        // Cancelled: nothing changes but the acquisition timer runs again.
        addSamples(f, 40);
        f.timerUpdateDati->stop();
        onTimeBase = [](QWidget* w) { keypad::keyClick(w, Qt::Key_Escape); };
        f.btnVS_PF_base_tempi_clicked(QString());
        QCOMPARE(int(f.channels.timeBaseSamples()), 25);
        QCOMPARE(f.chain.count(), 40);
        QVERIFY(f.timerUpdateDati->isActive());
        f.timerUpdateDati->stop();
    }

    void timeBaseInAReplayKeepsTheSamples()
    {
        ProbeForm& f = replay(makeRecording(100, {{100, 3, 0}}, 0, ramp));
        QVERIFY(!f.widgets.ScrollBar->isHidden());
        onTimeBase = [](QWidget* w) {
            static_cast<TBaseTempiForm*>(w)->spboxBaseTempi->setValue(60);
            keypad::keyClick(w, Qt::Key_Return);
        };
        f.btnVS_PF_base_tempi_clicked(QString());
        QCOMPARE(int(f.channels.timeBaseSamples()), 150);
        QCOMPARE(f.chain.count(), 100);
        // Fewer samples than the new window: no bar, no play.
        QVERIFY(f.widgets.ScrollBar->isHidden());
        QVERIFY(!f.widgets.btnPL_PC->isEnabled());
        QCOMPARE(f.raisedEvents().last(), QStringLiteral("onPlayUnAvailable"));

        onTimeBase = [](QWidget* w) {
            static_cast<TBaseTempiForm*>(w)->spboxBaseTempi->setValue(20);
            keypad::keyClick(w, Qt::Key_Return);
        };
        f.btnVS_PF_base_tempi_clicked(QString());
        QCOMPARE(int(f.channels.timeBaseSamples()), 50);
        QVERIFY(!f.widgets.ScrollBar->isHidden());
        QCOMPARE(f.widgets.ScrollBar->maximum(), 50);
        QVERIFY(f.widgets.btnPL_PC->isEnabled());
        // Drawn from ten samples after the bar.
        QCOMPARE(f.chain.viewOffset(), 10);
    }
};

QTEST_MAIN(TestRoadTestGraphs)
#include "tst_roadtestgraphs.moc"
