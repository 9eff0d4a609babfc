// The road test's charts and lists: the default choice of the recorded
// channels, the layout of the two views, titles, axes and limits, the
// vertical auto-scale, a window of samples turned into chart data and list
// rows, the error rows with their button and indicator, the view switch,
// the measure line and the scroll bar.
//
// A window is a stretch of the time axis, one column a tick: each sample
// stands at its time, and the ticks the module left unanswered are empty
// columns. It is drawn from a walker that starts at the list's cursor; the
// cursor and the window's start (viewOffset) are kept between draws, so
// scrolling by a few ticks walks only that many records.

#include "roadtest/troadtestform.h"

#include "core/globals.h"
#include "core/tparsestrings.h"
#include "roadtest/toscilloscope.h"
#include "shell/commonarea.h"
#include "widgets/textfit.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tparameterlist.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
// Measure lines and axes are set on data sets 0..5: the charts hold up to
// four curves, the two sets past them are never shown.
constexpr uint kLineSets = 6;
// The overall scale entry; the sixth data set takes it too.
constexpr int kOverall = TRoadTestForm::kMaxCharted;

int scaleEntry(uint dataSet)
{
    return std::min<int>(int(dataSet), kOverall);
}

QColor textColour()
{
    if (CommonArea && CommonArea->styleSettings.colorText.isValid())
        return CommonArea->styleSettings.colorText;
    return Qt::white;
}

// Samples under a measure line at a position in seconds.
int lineSample(float seconds)
{
    return int(seconds * 2.5f);
}

// One row of both error lists without an error.
void blankErrorRow(const RoadTestWidgets& widgets, int row)
{
    for (TParameterList* list : {widgets.prlistGS_AreaErrori, widgets.prlistGM_AreaErrori}) {
        list->UpdateDescription(row, QString(), QString());
        list->UpdateValue(row, QString());
        list->UpdateUnit(row, QString());
    }
}

// The rows beside the single chart name a state or a parameter and show
// its text or value, with no unit. The names get the room the widest of
// them needs, never more than the list's usual share; the values get all
// the rest, so that a state's text is not cut where the names leave room
// for it. The rows are painted again only when the columns moved.
void fitListedColumns(TParameterList* list)
{
    constexpr double kNameShare = 0.62;
    const QFontMetrics metrics(list->listFont());
    int inner = list->contentsRect().width();
    if (!list->verticalScrollBar()->isHidden())
        inner -= list->verticalScrollBar()->width();
    if (inner <= 0)
        return;
    int widest = 0;
    for (int row = 0; row < list->Count(); ++row)
        widest = std::max(widest, metrics.horizontalAdvance(list->GetDescription(row).trimmed()));
    // Two blanks between a name and its value.
    const int names = widest + 2 * metrics.horizontalAdvance(QLatin1Char(' '));
    const double share = std::min(kNameShare, double(names) / double(inner));
    const int before = list->getLabelDescriptionWidth(0);
    list->setItemsDimension(share, 1.0 - share);
    if (list->getLabelDescriptionWidth(0) != before)
        list->updateBufferData(true);
}

// The chart whose frame is shown, null when neither is. Hidden by the form,
// not merely off screen: a form that is built but not shown (a bench, a
// test) still draws into its charts.
TOscilloscope* shownChart(const RoadTestWidgets& widgets)
{
    if (!widgets.frmVS_GraficoMultiplo->isHidden())
        return widgets.frmGM_GraficoMultiplo;
    if (!widgets.frmVS_GraficiSingoli->isHidden())
        return widgets.frmGS_GraficiSingoli;
    return nullptr;
}
}

// ---- The default choice and the layout ------------------------------------------

void TRoadTestForm::checkForSnap()
{
    const int n = std::clamp(lists.numAttivazioni, 0, int(lists.attivazioni.size()));
    for (int i = 0; i < n; ++i) {
        const int code = int(lists.attivazioni[size_t(i)].code);
        if (std::find(std::begin(kSnapCodes), std::end(kSnapCodes), code) != std::end(kSnapCodes)) {
            snapCode = i;
            return;
        }
    }
}

void TRoadTestForm::setupGraphicArea()
{
    const int P = std::clamp(lists.numParametri, 0, int(lists.parametri.size()));
    const int S = std::clamp(lists.numStati, 0, int(lists.stati.size()));
    int p = channels.numParametriGrafico();
    int s = channels.numStatiGrafico();
    if (snapCode != -1) {
        s = 0;
        p = std::min(P, int(kMaxCharted));
    } else {
        p = std::min(p, P);
        s = std::min(s, S);
        // Room the parameters leave goes to the states.
        if (p + s <= 3 && p <= 3 && S > 0 && s - p + 4 <= 4)
            s = s - p + 4;
        p = std::min(p, P);
        s = std::min(s, S);
    }
    p = std::max(p, 0);
    s = std::max(s, 0);
    channels.chooseFirst(P, S, p, s);
    for (int i = 0; i < P; ++i)
        lists.parametri[size_t(i)].enabled = i < p ? 1 : 0;
    for (int j = 0; j < S; ++j)
        lists.stati[size_t(j)].enabled = j < s ? 1 : 0;
    dettaglioParametriStatiGrafico(false);
    clearListeStatiErrori();
    posizionaGraficiSingoli();
    aggiornaTitoloScalaGrafico(false);
    widgets.btnST_PC->EnableButton(false);
}

void TRoadTestForm::clearListeStatiErrori()
{
    const int listed = std::min<int>(channels.layout().stateCount, kMaxCharted) + channels.layout().listedParameters;
    widgets.prlistGS_AreaStati->Clear();
    for (int i = 0; i < listed; ++i)
        widgets.prlistGS_AreaStati->InsertItem(QString(), QString(), QString(), 1);
    for (TParameterList* list : {widgets.prlistGS_AreaErrori, widgets.prlistGM_AreaErrori}) {
        list->Clear();
        for (int r = 0; r < std::min<int>(channels.layout().errorSlots, kErrorSlots); ++r)
            list->InsertItem(QString(), QString(), QString(), 1);
    }
}

void TRoadTestForm::posizionaGraficiSingoli()
{
    const int c = channels.curveCount();
    const int r = std::min<int>(channels.layout().stateCount, kMaxCharted) + channels.layout().listedParameters;
    // Clearing a chart and a new count of bands reset its settings; the
    // measure lines stay where the user left them.
    const float singleLine = widgets.frmGS_GraficiSingoli->verticalMeasureLine1Position(0);
    const float multipleLine = widgets.frmGM_GraficoMultiplo->verticalMeasureLine1Position(0);
    widgets.frmGS_GraficiSingoli->clear();
    widgets.frmGM_GraficoMultiplo->clear();
    widgets.frmGS_GraficiSingoli->setDataSets(c >= 1 && c <= 3 ? uint(c) : uint(kMaxCharted));
    widgets.frmGS_GraficiSingoli->setSize(kChartRows, std::max<int>(channels.timeBaseSamples(), 1));
    aggiornaTitoloScalaGrafico(true);
    for (const auto& [chart, line] : {std::pair{widgets.frmGS_GraficiSingoli, singleLine},
                                      std::pair{widgets.frmGM_GraficoMultiplo, multipleLine}}) {
        const QSignalBlocker quiet(chart);
        for (uint k = 0; k < kLineSets; ++k)
            chart->setVerticalMeasureLine1(line, k, Qt::white);
    }
    for (TParameterList* list : {widgets.prlistGS_AreaErrori, widgets.prlistGM_AreaErrori}) {
        if (errorsShown) {
            list->updateBufferData(false);
            list->show();
        } else {
            list->hide();
        }
    }
    widgets.prlistGS_AreaStati->setVisible(r != 0);
    widgets.frmGS_GraficiSingoli->updateGeometry();
    widgets.frmGM_GraficoMultiplo->updateGeometry();
}

// ---- Titles, descriptions and limits ------------------------------------------

void TRoadTestForm::aggiornaTitoloScalaGrafico(bool noPaint)
{
    const int recorded = std::min<int>(channels.layout().parameterCount, kMaxCharted);
    if (channels.curveCount() == 0) {
        multiChart = false;
        widgets.frmVS_GraficoMultiplo->hide();
        widgets.frmVS_GraficiSingoli->show();
        widgets.btnVS_PF_single_multi->EnableButton(false);
    } else {
        widgets.btnVS_PF_single_multi->EnableButton(true);
    }

    const auto shortText = [](TParseStrings* catalogue, qint64 code) {
        return catalogue ? catalogue->getShortDescription(code) : QString();
    };
    const auto longText = [](TParseStrings* catalogue, qint64 code) {
        return catalogue ? catalogue->getLongDescription(code) : QString();
    };

    uint j = 0;
    bool firstCurve = true;
    for (int m = 0; m < recorded; ++m) {
        const DisplayRecord& d = channels.layout().parameters[size_t(m)];
        if (!d.curve)
            continue;
        const QString title = shortText(m_session->catalogues().fileParametri, d.code);
        const uint digits = std::min<uint>(d.decimals, 9);
        widgets.frmGS_GraficiSingoli->setDataSetDigits(digits, j);
        widgets.frmGS_GraficiSingoli->setTitle(j, title);
        widgets.frmGS_GraficiSingoli->setAxisTitle(0, QStringLiteral("s"), j);
        widgets.frmGS_GraficiSingoli->setAxisTitle(1, shortText(m_session->catalogues().fileUnitaMisura, d.unit), j);
        widgets.frmGM_GraficoMultiplo->setDataSetDigits(digits, j);
        widgets.frmGM_GraficoMultiplo->setTitle(j, title);
        if (firstCurve)
            widgets.frmGM_GraficoMultiplo->setAxisTitle(0, QStringLiteral("s"), uint(m));
        firstCurve = false;
        ++j;
    }

    // States first, then the parameters shown as values.
    int row = 0;
    for (int k = 0; k < std::min<int>(channels.layout().stateCount, kMaxCharted); ++k, ++row) {
        const std::uint16_t code = channels.layout().states[size_t(k)];
        widgets.prlistGS_AreaStati->UpdateDescription(row, shortText(m_session->catalogues().fileStati, code), longText(m_session->catalogues().fileStati, code));
        widgets.prlistGS_AreaStati->UpdateUnit(row, QString());
    }
    for (int m = 0; m < recorded; ++m) {
        const DisplayRecord& d = channels.layout().parameters[size_t(m)];
        if (d.curve)
            continue;
        widgets.prlistGS_AreaStati->UpdateDescription(row, shortText(m_session->catalogues().fileParametri, d.code),
                                              longText(m_session->catalogues().fileParametri, d.code));
        widgets.prlistGS_AreaStati->UpdateUnit(row, QString());
        ++row;
    }
    fitListedColumns(widgets.prlistGS_AreaStati);

    // Limits of a curve: "low#high" in isto.txt; thousandths for units 5
    // and 23. Without a readable entry the axis runs from 0 to 1.
    for (int k = 0; k < kMaxCharted; ++k) {
        double low = 0.0;
        double high = 1.0;
        const DisplayRecord& d = channels.layout().parameters[size_t(k)];
        if (k < recorded && longText(fileIsto, d.code) == QLatin1String("1")) {
            const QString limits = shortText(fileIsto, d.code);
            low = limits.section(QLatin1Char('#'), 0, 0).toDouble();
            high = limits.section(QLatin1Char('#'), 1, 1).toDouble();
            if (d.unit == 5 || d.unit == 23) {
                low = low < 1000.0 ? 0.0 : low / 1000.0;
                high = high / 1000.0;
            }
        }
        channels.setRange(k, low, high);
    }
    channels.spanOverall();
    resettaScalaVerticale();

    const float seconds = float(channels.timeBaseSeconds());
    const QColor colour = textColour();
    for (TOscilloscope* chart : {widgets.frmGM_GraficoMultiplo, widgets.frmGS_GraficiSingoli}) {
        for (uint k = 0; k < kLineSets; ++k) {
            const int e = scaleEntry(k);
            chart->setAxisValues(1, float(channels.lowRange(e)), float(channels.topRange(e)), k);
            chart->setDataSetColor(k, colour);
        }
    }
    widgets.frmGM_GraficoMultiplo->setAxisValues(0, 0.0f, seconds, 0);
    for (uint k = 0; k < kLineSets; ++k)
        widgets.frmGS_GraficiSingoli->setAxisValues(0, 0.0f, seconds, k);

    // The limits of a parameter trigger still waiting to start.
    if (trigger.condition == TTriggerRecord::Parameter && trigger.phase == TTriggerRecord::PreTrigger
        && trigger.parameter >= 0 && trigger.parameter < recorded
        && channels.layout().parameters[size_t(trigger.parameter)].curve) {
        for (TOscilloscope* chart : {widgets.frmGM_GraficoMultiplo, widgets.frmGS_GraficiSingoli})
            chart->setLoHiThreshold(trigger.minStart, trigger.maxStart, Qt::blue, Qt::blue, uint(trigger.parameter));
    }

    if (widgets.frmGS_GraficiSingoli->isVerticalMeasureLine1Hidden(0)) {
        for (TOscilloscope* chart : {widgets.frmGM_GraficoMultiplo, widgets.frmGS_GraficiSingoli}) {
            for (uint k = 0; k < kLineSets; ++k)
                chart->showVerticalMeasureLine1(k);
        }
    }
    widgets.frmGS_GraficiSingoli->setJoinVerticalMeasureLine1(true);
    if (!noPaint) {
        widgets.frmGM_GraficoMultiplo->paint(nullptr, nullptr);
        widgets.frmGS_GraficiSingoli->paint(nullptr, nullptr);
    }
}

// ---- Vertical scale --------------------------------------------------------------

void TRoadTestForm::resettaScalaVerticale()
{
    channels.resetTops();
}

bool TRoadTestForm::calcolaScalaVerticale(int k, float x)
{
    return channels.widen(k, x);
}

void TRoadTestForm::aggiornaScalaVerticale()
{
    channels.capTops();
    uint set = 0;
    for (int k = 0; k < std::min<int>(channels.layout().parameterCount, kMaxCharted); ++k) {
        if (!channels.layout().parameters[size_t(k)].curve)
            continue;
        for (TOscilloscope* chart : {widgets.frmGM_GraficoMultiplo, widgets.frmGS_GraficiSingoli})
            chart->setAxisValues(1, float(channels.lowRange(k)), float(channels.topRange(k)), set);
        ++set;
    }
}

// ---- Drawing a window ------------------------------------------------------------

void TRoadTestForm::visualizzaGrafico(int start)
{
    drawWindow(start, true);
}

void TRoadTestForm::aggiornaListeGrafico(int start)
{
    drawWindow(start, false);
}

void TRoadTestForm::drawWindow(int start, bool feedCharts)
{
    if (drawBusy)
        return;
    drawBusy = true;

    // Columns are ticks: a sample stands at its time after the window's
    // start, and the ticks the module left unanswered stay empty columns.
    const int n = std::max<int>(channels.timeBaseSamples(), 1);
    const int span = timelineTicks();
    SampleNode* const keptCursor = chain.cursor();
    const bool few = span < n;
    int columns = n;
    if (few) {
        chain.rewind();
        columns = span;
    } else if (start < kMaxRecordedSamples || start < span) {
        chain.moveCursor(start);
    }
    const int windowStart = chain.viewOffset();

    TOscilloscope* chart = shownChart(widgets);
    const bool single = chart == widgets.frmGS_GraficiSingoli;
    if (single)
        fitListedColumns(widgets.prlistGS_AreaStati);
    if (chart) {
        const int recorded = std::min<int>(channels.layout().parameterCount, kMaxCharted);
        const int states = std::min<int>(channels.layout().stateCount, kMaxCharted);
        const int errorSlotCount = std::min<int>(channels.layout().errorSlots, kErrorSlots);
        int x = lineSample(chart->verticalMeasureLine1Position(0));
        if (few)
            x = span - 1;
        else if (x == n)
            x = n - 1;
        std::array<float, kMaxCharted> listedValues{};
        // The window's curve values, kept to be stored again when the scale
        // grows while the window is walked: the chart stores a value beyond
        // its axis as the axis end, so values stored before the growth
        // would stay on the old top.
        std::vector<std::array<float, kMaxCharted>> curveValues;
        std::vector<bool> sampled;
        if (feedCharts) {
            curveValues.resize(size_t(std::max(columns, 0)));
            sampled.resize(size_t(std::max(columns, 0)), false);
        }
        bool grew = false;
        // While the module is silent nothing the lists could say is
        // current; nor is anything where the line stands on no sample.
        bool lineOnSample = false;
        const ValueNode* item = nullptr;
        const auto next = [&item]() {
            const ValueNode* at = item;
            if (item)
                item = item->next;
            return at;
        };
        const SampleNode* walker = chain.cursor();
        // Samples before the window (a cursor left on the last sample) are
        // not in it.
        while (walker && chain.timeOf(walker) < windowStart)
            walker = walker->next;
        if (feedCharts)
            chart->clearBreaks();
        for (int j = 0; j < columns; ++j) {
            const bool here = walker && chain.timeOf(walker) - windowStart == j;
            if (!here) {
                if (feedCharts)
                    chart->setEmptyColumn(j, true);
                continue;
            }
            // Where the module left ticks unanswered the curves break.
            if (feedCharts) {
                chart->setBreakBefore(j, j > 0 && walker->missedBefore > 0);
                sampled[size_t(j)] = true;
            }
            item = walker->values;
            uint set = 0;
            for (int m = 0; m < recorded; ++m) {
                const ValueNode* at = next();
                const float v = at ? at->value : kMissingValue;
                if (channels.layout().parameters[size_t(m)].curve) {
                    if (feedCharts) {
                        chart->setData(set, j, v);
                        curveValues[size_t(j)][set] = v;
                    }
                    ++set;
                } else {
                    listedValues[size_t(m)] = v;
                }
                if (feedCharts && calcolaScalaVerticale(m, v))
                    grew = true;
            }
            if (j == x && !m_silentShown) {
                lineOnSample = true;
                int row = 0;
                for (int k = 0; k < states; ++k, ++row) {
                    const ValueNode* at = next();
                    if (!single)
                        continue;
                    const float v = at ? at->value : kMissingValue;
                    TParseStrings* const possible = m_session->catalogues().filePossibiliStati;
                    QString text = v == kStateNoValue || !possible || possible->numRecords() == 0
                                       ? QString()
                                       : possible->getShortDescription(int(v));
                    // A value the table names nothing for (the module's -1
                    // for a state it has no reading of) reads as no value,
                    // not as an empty row.
                    if (text.trimmed().isEmpty())
                        text = QStringLiteral("--------");
                    widgets.prlistGS_AreaStati->UpdateValue(k, text);
                }
                if (single) {
                    for (int m = 0; m < recorded; ++m) {
                        const DisplayRecord& d = channels.layout().parameters[size_t(m)];
                        if (d.curve)
                            continue;
                        // A mark (not available, nothing read) is no value to list.
                        const float listed = listedValues[size_t(m)];
                        widgets.prlistGS_AreaStati->UpdateValue(
                            row++, TOscilloscope::isMark(listed)
                                       ? QStringLiteral("--------")
                                       : QString::number(double(listed), 'f', std::min<int>(d.decimals, 9)));
                    }
                }
                errorUnderLine = false;
                for (int r = 0; r < errorSlotCount; ++r) {
                    const ValueNode* first = next();
                    const ValueNode* second = next();
                    if (ricavaDescrizioniErrori(first ? first->word : kMissingWord, second ? second->word : kMissingWord,
                                                uchar(r)))
                        errorUnderLine = true;
                }
            }
            walker = walker->next;
        }
        if (!lineOnSample)
            clearChannelTexts();
        if (feedCharts) {
            if (grew) {
                aggiornaScalaVerticale();
                uint sets = 0;
                for (int m = 0; m < recorded; ++m)
                    sets += channels.layout().parameters[size_t(m)].curve ? 1 : 0;
                for (size_t j = 0; j < curveValues.size(); ++j) {
                    if (!sampled[j])
                        continue;
                    for (uint set = 0; set < sets; ++set)
                        chart->setData(set, int(j), curveValues[j][set]);
                }
            }
            chart->paint(nullptr, nullptr);
        }
    }

    if (few)
        chain.setCursor(keptCursor);

    if (widgets.btnVS_PF_show_errors->isEnabled() && !errorUnderLine) {
        if (errorsShown) {
            errorsShown = false;
            posizionaGraficiSingoli();
        }
        widgets.btnVS_PF_show_errors->EnableButton(false);
        raiseEvent(QStringLiteral("onErrorUnAvailable"));
    } else if (!widgets.btnVS_PF_show_errors->isEnabled() && errorUnderLine) {
        widgets.btnVS_PF_show_errors->EnableButton(true);
        raiseEvent(QStringLiteral("onErrorAvailable"));
    }
    showAnimError(errorUnderLine);
    startStopAnimError(errorUnderLine);
    drawBusy = false;
}

int TRoadTestForm::timelineTicks() const
{
    if (chain.count() == 0)
        return 0;
    return chain.span() + int(std::min(m_answers.missed(), RoadTestSampleChain::kLongestGap));
}

void TRoadTestForm::clearChannelTexts()
{
    const int rows = std::min<int>(channels.layout().stateCount, kMaxCharted) + channels.layout().listedParameters;
    for (int row = 0; row < rows; ++row)
        widgets.prlistGS_AreaStati->UpdateValue(row, QString());
    for (int row = 0; row < std::min<int>(channels.layout().errorSlots, kErrorSlots); ++row)
        blankErrorRow(widgets, row);
    errorUnderLine = false;
}

// ---- One error row -----------------------------------------------------------------

bool TRoadTestForm::ricavaDescrizioniErrori(std::uint32_t w1, std::uint32_t w2, uchar row)
{
    TerroriA entry;
    entry.letterClass = uchar((w2 >> 16) & 0xFF);
    entry.status1 = uchar((w2 >> 24) & 0xFF);
    std::int32_t code = 0;
    std::memcpy(&code, &w1, sizeof code);
    entry.code = code;
    entry.codeLength = uchar((w2 >> 8) & 0xFF);
    entry.status2 = 0;

    QString description, copy, codeText, kindText, altCode, fullCode;
    if (CommonArea)
        CommonArea->errorSettingCode.getCodeError(entry, m_session->catalogues().fileErroriSae, m_session->catalogues().fileErroriMake, description, copy,
                                                  codeText, kindText, altCode, fullCode);
    if (entry.code < 1) {
        blankErrorRow(widgets, row);
        return false;
    }
    // Cut to each list's own value column, with the dots inside it; a
    // column narrower than the dots leaves the dots alone.
    for (TParameterList* list : {widgets.prlistGS_AreaErrori, widgets.prlistGM_AreaErrori}) {
        const QString text = fitToWidth(description, QFontMetrics(list->font()), list->getLabelValueWidth(row));
        list->UpdateDescription(row, codeText, text);
        list->UpdateValue(row, text);
        list->UpdateUnit(row, kindText);
    }
    return true;
}

// ---- Views, errors, measure line and scroll bar -----------------------------------

void TRoadTestForm::btnVS_PF_single_multi_clicked(QString)
{
    TOscilloscope* from = multiChart ? widgets.frmGM_GraficoMultiplo : widgets.frmGS_GraficiSingoli;
    TOscilloscope* to = multiChart ? widgets.frmGS_GraficiSingoli : widgets.frmGM_GraficoMultiplo;
    const float p = from->verticalMeasureLine1Position(0);
    for (uint k = 0; k < uint(kMaxCharted); ++k)
        to->setVerticalMeasureLine1(p, k, Qt::white);
    multiChart = !multiChart;
    widgets.frmVS_GraficoMultiplo->setVisible(multiChart);
    widgets.frmVS_GraficiSingoli->setVisible(!multiChart);
    if (!timerUpdateDati->isActive() && !timerPlayGrafic->isActive())
        ScrollBar_valueChanged(widgets.ScrollBar->value());
}

void TRoadTestForm::btnVS_PF_show_errors_clicked(QString)
{
    errorsShown = !errorsShown;
    // The lists are laid out again once no window is being drawn: a draw
    // never runs inside another on this thread, so the flag is clear here.
    posizionaGraficiSingoli();
}

void TRoadTestForm::movedVerticlaMeasureLine1(uint)
{
    if (timerUpdateDati && timerPlayGrafic && !timerUpdateDati->isActive() && !timerPlayGrafic->isActive())
        aggiornaListeGrafico(widgets.ScrollBar->value());
}

void TRoadTestForm::ScrollBar_valueChanged(int value)
{
    visualizzaGrafico(value);
}
