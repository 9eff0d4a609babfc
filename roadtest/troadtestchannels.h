#pragma once
// The road test's channels and charts: the parameters and states the charts
// show, the display choice they come from, the channel layout of the
// recording on show, the time base and the vertical scale of every band.

#include <QString>
#include <QVector>

#include <algorithm>
#include <array>
#include <cstdint>

struct RoadTestChannels
{
    static constexpr int kMaxCharted = 4;
    // Scale entries: one per display record and the overall one.
    static constexpr int kScaleEntries = kMaxCharted + 1;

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

    int numParametriGrafico = 0;
    int numStatiGrafico = 0;
    std::array<ChartedParameter, kMaxCharted> parametriGrafico{};
    QVector<ChoiceEntry> sceltaParametri;
    QVector<ChoiceEntry> sceltaStati;
    ChannelLayout layout;
    // The time base: the seconds and the samples a chart window spans.
    std::uint16_t timeBaseSeconds = 0;
    std::uint16_t timeBaseSamples = 0;
    // The vertical scale of each band and of the overall plot.
    double lowRange[kScaleEntries] = {};
    double highRange[kScaleEntries] = {};
    double topRange[kScaleEntries] = {};

    // Curve parameters of the recorded channels.
    int curveCount() const
    {
        int c = 0;
        for (int m = 0; m < std::min<int>(layout.parameterCount, kMaxCharted); ++m)
            c += layout.parameters[size_t(m)].curve ? 1 : 0;
        return c;
    }
};
