#pragma once
// The road test's channels and charts: the parameters and states the charts
// show, the display choice they come from, the channel layout of the
// recording on show, the time base and the vertical scale of every band.
// The layout changes only as a whole (built from the choice, read from a
// recording, reset); the recording's file is written from it and read
// back into it here.

#include "roadtest/troadtestlists.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

class RoadTestSampleChain;
class TParseStrings;

class RoadTestChannels
{
public:
    static constexpr int kMaxCharted = 4;
    // Scale entries: one per display record and the overall one.
    static constexpr int kScaleEntries = kMaxCharted + 1;
    // An axis top never grows past this.
    static constexpr double kScaleCeiling = 10000.0;
    // The error slots every sample holds, two words each.
    static constexpr std::uint16_t kErrorSlots = 5;
    // A recording holds at most this many samples (30 minutes).
    static constexpr std::uint16_t kMaxRecordedSamples = 4500;
    // Stored for a value the sample does not hold.
    static constexpr float kMissingValue = -1000000.0f;
    static constexpr std::uint32_t kMissingWord = 0xC9742400u;

    // One charted parameter, by chart position.
    struct ChartedParameter
    {
        std::uint16_t code = 0;
        QString unit;
        int digits = 0;
    };
    // The display choice: every module parameter (state) once, as an index
    // into its module list; the shown ones first, numParametriGrafico
    // (numStatiGrafico) of them.
    struct ChoiceEntry
    {
        int index = 0;
        std::uint8_t shown = 0;
    };
    // What a recording holds: its channels and counts, as written with it.
    struct DisplayRecord
    {
        std::uint16_t code = 0;
        std::uint16_t unit = 0;
        std::uint16_t decimals = 0;
        std::uint16_t curve = 1;
    };
    struct ChannelLayout
    {
        std::array<DisplayRecord, kMaxCharted> parameters{};
        std::array<std::uint16_t, kMaxCharted> states{};
        std::uint16_t samples = 0;
        std::uint16_t parameterCount = 0;
        std::uint16_t stateCount = 0;
        std::uint16_t errorSlots = 0;
        std::uint16_t listedParameters = 0;
    };
    // The shown recording's header: its vehicle text, plant code and
    // error-list type.
    struct RecordingHeader
    {
        int plant = 0;
        int errorListType = 0;
        QString vehicle;
    };
    // Whether a parameter is drawn as a curve (else listed), by its code.
    using CurveTest = std::function<bool(std::uint16_t code)>;
    // The curves as isto.txt marks them (the long text "1"); none without it.
    static CurveTest curvesOf(TParseStrings* isto);

    // ---- The display choice ---------------------------------------------
    int numParametriGrafico() const { return m_numParametriGrafico; }
    int numStatiGrafico() const { return m_numStatiGrafico; }
    const QVector<ChoiceEntry>& sceltaParametri() const { return m_sceltaParametri; }
    const QVector<ChoiceEntry>& sceltaStati() const { return m_sceltaStati; }
    // How many of each the charts show.
    void setShownCounts(int parameters, int states);
    void setChoice(QVector<ChoiceEntry> parameters, QVector<ChoiceEntry> states);
    void clearChoice();
    // Every item of the lists in their order, the first ones shown.
    void chooseFirst(int parameters, int states, int shownParameters, int shownStates);
    // The module lists' enable flags: the shown entries on, all else off.
    void enableShown(RoadTestLists& lists) const;

    // ---- The recorded channels ------------------------------------------
    const ChannelLayout& layout() const { return m_layout; }
    const ChartedParameter& parametriGrafico(int position) const { return m_parametriGrafico.at(size_t(position)); }
    // Curve parameters of the recorded channels.
    int curveCount() const;
    // No channels.
    void resetLayout();
    // The channels of a recording from the display choice (until a choice
    // is made, every module item in its list's order, the first shown).
    void buildLayout(const RoadTestLists& lists, const CurveTest& isCurve);
    void setRecordedSamples(std::uint16_t samples) { m_layout.samples = samples; }

    // ---- The time base ----------------------------------------------------
    // The seconds and the samples a chart window spans.
    std::uint16_t timeBaseSeconds() const { return m_timeBaseSeconds; }
    std::uint16_t timeBaseSamples() const { return m_timeBaseSamples; }
    void setTimeBase(std::uint16_t seconds, std::uint16_t samples);

    // ---- The vertical scale -----------------------------------------------
    double lowRange(int entry) const { return m_lowRange[entry]; }
    double highRange(int entry) const { return m_highRange[entry]; }
    double topRange(int entry) const { return m_topRange[entry]; }
    const double* lowRanges() const { return m_lowRange; }
    const double* highRanges() const { return m_highRange; }
    // A band's range; the overall one spans them all.
    void setRange(int entry, double low, double high);
    void spanOverall();
    // The axis tops back to just above their lows.
    void resetTops();
    // A band's scale widened for a value: true when a curve's axis top grew.
    bool widen(int entry, float value);
    // No axis top past the ceiling.
    void capTops();

    // ---- The recording's file -----------------------------------------------
    // The recording as its file holds it: the header, the recorded channels
    // and the samples of `chain`.
    QByteArray encode(const RoadTestSampleChain& chain, const RecordingHeader& header) const;
    // A file read back into the layout, the header and `chain`; false (the
    // chain empty) for a file that is not a whole recording.
    bool decode(const QByteArray& data, RoadTestSampleChain& chain, RecordingHeader& header,
                const CurveTest& isCurve);

private:
    friend class TestRoadTestForm;
    friend class TestRoadTestGraphs;
    friend class TestRoadTestRecording;
    friend class TestRoadTestSampling;

    int m_numParametriGrafico = 0;
    int m_numStatiGrafico = 0;
    std::array<ChartedParameter, kMaxCharted> m_parametriGrafico{};
    QVector<ChoiceEntry> m_sceltaParametri;
    QVector<ChoiceEntry> m_sceltaStati;
    ChannelLayout m_layout;
    std::uint16_t m_timeBaseSeconds = 0;
    std::uint16_t m_timeBaseSamples = 0;
    double m_lowRange[kScaleEntries] = {};
    double m_highRange[kScaleEntries] = {};
    double m_topRange[kScaleEntries] = {};
};
