/*
 * Turns the display choice into the channel layout of a recording, keeps the scale of every chart
 * band, and converts between the sample chain and the recording's file form. The choice is an
 * ordered list of indexes into the module lists; buildLayout copies its leading entries into the
 * layout, and decode fills the same layout from a file instead. encode walks each sample's items
 * in layout order (parameters, states, error words) and decode appends them in that order, so the
 * two must change together. The scale starts from the ranges set per band, and widen then grows it
 * as values arrive.
 */
#include "roadtest/troadtestchannels.h"

#include "core/tparsestrings.h"
#include "roadtest/troadrecording.h"
#include "roadtest/troadtestsamples.h"

#include <cmath>
#include <iterator>
#include <limits>

namespace {
// A scale step truncated towards zero as an int would hold it; a product
// beyond the int range (a value read as 3e38 or a wild low limit) stops at
// that range instead of being converted, and the ceiling caps it later.
double truncatedScaleStep(double v)
{
    // Both limits of a 32-bit int are exact in a double, so the comparisons below are exact and
    // the cast at the end stays within range.
    constexpr double kIntTop = double(std::numeric_limits<int>::max());
    constexpr double kIntBottom = double(std::numeric_limits<int>::min());
    if (v >= kIntTop)
        return kIntTop;
    if (v <= kIntBottom)
        return kIntBottom;
    // The cast drops the fraction: 187.5 becomes 187 and -2.7 becomes -2.
    return double(int(v));
}

// The bands take entries 0 to 3, so the overall entry is 4, the last of the kScaleEntries.
constexpr int kOverallEntry = RoadTestChannels::kMaxCharted;

// Index and position are equal here: 3 items with 2 shown give {0,1}, {1,1}, {2,0}. A shown count
// above the item count marks all of them.
QVector<RoadTestChannels::ChoiceEntry> firstShown(int items, int shown)
{
    QVector<RoadTestChannels::ChoiceEntry> choice(items);
    for (int i = 0; i < items; ++i)
        choice[i] = {i, std::uint8_t(i < shown ? 1 : 0)};
    return choice;
}
} // namespace

// The returned test keeps the bare pointer and looks the code up at each call, so the catalogue
// must outlive it. With a null catalogue each parameter counts as listed.
RoadTestChannels::CurveTest RoadTestChannels::curvesOf(TParseStrings* isto)
{
    return [isto](std::uint16_t code) {
        return isto && isto->getLongDescription(code) == QLatin1String("1");
    };
}

// ---- The display choice ---------------------------------------------------------

void RoadTestChannels::setShownCounts(int parameters, int states)
{
    // The counts are kept apart from the choice and not checked against it; buildLayout takes the
    // smaller of the two.
    m_numParametriGrafico = parameters;
    m_numStatiGrafico = states;
}

void RoadTestChannels::setChoice(QVector<ChoiceEntry> parameters, QVector<ChoiceEntry> states)
{
    m_sceltaParametri = std::move(parameters);
    m_sceltaStati = std::move(states);
}

// The shown counts stay as they are. An empty choice makes the next buildLayout offer the module's
// items in list order again.
void RoadTestChannels::clearChoice()
{
    m_sceltaParametri.clear();
    m_sceltaStati.clear();
}

void RoadTestChannels::chooseFirst(int parameters, int states, int shownParameters, int shownStates)
{
    setShownCounts(shownParameters, shownStates);
    setChoice(firstShown(parameters, shownParameters), firstShown(states, shownStates));
}

void RoadTestChannels::enableShown(RoadTestLists& lists) const
{
    // All flags are cleared before any is set, so an item dropped from the choice does not stay
    // enabled from an earlier call.
    for (TparametriA& p : lists.parametri)
        p.enabled = 0;
    for (TstatiA& s : lists.stati)
        s.enabled = 0;
    for (const ChoiceEntry& e : m_sceltaParametri) {
        // An index outside the list is skipped, as the choice may have been made for a longer
        // list.
        if (e.shown && e.index >= 0 && e.index < int(lists.parametri.size()))
            lists.parametri[size_t(e.index)].enabled = 1;
    }
    for (const ChoiceEntry& e : m_sceltaStati) {
        if (e.shown && e.index >= 0 && e.index < int(lists.stati.size()))
            lists.stati[size_t(e.index)].enabled = 1;
    }
}

// ---- The recorded channels ----------------------------------------------------

int RoadTestChannels::curveCount() const
{
    int c = 0;
    for (int m = 0; m < std::min<int>(m_layout.parameterCount, kMaxCharted); ++m)
        c += m_layout.parameters[size_t(m)].curve ? 1 : 0;
    return c;
}

// The display choice, the time base and the scale are left alone; the layout and the charted
// parameters that mirror it go together.
void RoadTestChannels::resetLayout()
{
    m_layout = ChannelLayout();
    m_parametriGrafico.fill(ChartedParameter());
}

void RoadTestChannels::buildLayout(const RoadTestLists& lists, const CurveTest& isCurve)
{
    // Until a choice is made every module item is offered in its list's
    // order, the first ones shown, so a recording never starts without
    // channels the module has.
    const auto defaultChoice = [](QVector<ChoiceEntry>& choice, int items, int shown) {
        // The default is stored in the choice itself, so it stays in force for later recordings
        // until it is replaced or cleared.
        if (!choice.isEmpty())
            return;
        for (int i = 0; i < items; ++i)
            choice.append({i, std::uint8_t(i < shown ? 1 : 0)});
    };
    defaultChoice(m_sceltaParametri, lists.numParametri, m_numParametriGrafico);
    defaultChoice(m_sceltaStati, lists.numStati, m_numStatiGrafico);

    // The smallest of the wanted count, the choice's size and kMaxCharted wins: 4 wanted from a
    // module with 2 items gives 2. The lower bound turns a negative count into 0.
    m_layout.parameterCount = std::uint16_t(std::clamp<qsizetype>(
        std::min<qsizetype>(m_numParametriGrafico, m_sceltaParametri.size()), 0, kMaxCharted));
    m_layout.stateCount = std::uint16_t(
        std::clamp<qsizetype>(std::min<qsizetype>(m_numStatiGrafico, m_sceltaStati.size()), 0, kMaxCharted));
    m_layout.errorSlots = kErrorSlots;
    // The layout is rewritten in place, so this tally has to start again from 0. Positions past
    // the new counts keep what they held, and readers must go by the counts.
    m_layout.listedParameters = 0;
    for (int i = 0; i < m_layout.parameterCount; ++i) {
        // Entries are taken by position without a look at their shown flag, which works because
        // the shown ones stand first in the choice.
        const int index = m_sceltaParametri.at(i).index;
        // An index outside the list yields a default record, so the channels after it keep their
        // positions.
        const TparametriA p = index >= 0 && index < int(lists.parametri.size()) ? lists.parametri[size_t(index)]
                                                                                : TparametriA();
        DisplayRecord& record = m_layout.parameters[size_t(i)];
        record.code = std::uint16_t(p.code);
        record.unit = std::uint16_t(p.unit);
        record.decimals = std::uint16_t(p.decimals);
        record.curve = isCurve(record.code) ? 1 : 0;
        if (record.curve == 0)
            ++m_layout.listedParameters;
        // The charts read code and digits from this copy, so it has to follow the record at the
        // same position.
        m_parametriGrafico[size_t(i)].code = record.code;
        m_parametriGrafico[size_t(i)].digits = record.decimals;
    }
    for (int j = 0; j < m_layout.stateCount; ++j) {
        const int index = m_sceltaStati.at(j).index;
        m_layout.states[size_t(j)] =
            index >= 0 && index < int(lists.stati.size()) ? std::uint16_t(lists.stati[size_t(index)].code) : 0;
    }
}

// ---- The time base and the vertical scale ------------------------------------------

void RoadTestChannels::setTimeBase(std::uint16_t seconds, std::uint16_t samples)
{
    m_timeBaseSeconds = seconds;
    m_timeBaseSamples = samples;
}

// The entry is used unchecked and must lie in 0 to kScaleEntries - 1. The overall range does not
// follow by itself; spanOverall does that afterwards.
void RoadTestChannels::setRange(int entry, double low, double high)
{
    m_lowRange[entry] = low;
    m_highRange[entry] = high;
}

void RoadTestChannels::spanOverall()
{
    // Starting from 0 to 1 keeps the overall range from being narrower than that. Bands of -40 to
    // 215 and 0 to 100 give -40 to 215.
    m_lowRange[kOverallEntry] = 0.0;
    m_highRange[kOverallEntry] = 1.0;
    for (int k = 0; k < kMaxCharted; ++k) {
        m_lowRange[kOverallEntry] = std::min(m_lowRange[kOverallEntry], m_lowRange[k]);
        m_highRange[kOverallEntry] = std::max(m_highRange[kOverallEntry], m_highRange[k]);
    }
}

void RoadTestChannels::resetTops()
{
    // A low of 0 or -40 gives a top of 1, a low of 20 gives 21. The overall entry is included, so
    // its low must be set by then.
    for (int k = 0; k < kScaleEntries; ++k)
        m_topRange[k] = m_lowRange[k] < 1.0 ? 1.0 : m_lowRange[k] + 1.0;
}

// The overall entry is refused here; it follows from the bands further down.
bool RoadTestChannels::widen(int k, float x)
{
    if (k < 0 || k >= kMaxCharted)
        return false;
    // A curve grows its axis top, while a listed parameter or an unused position grows its high
    // range.
    const bool curve = k < m_layout.parameterCount && m_layout.parameters[size_t(k)].curve;
    // A value that is no number or infinite has no place on a scale: it is
    // left out, and the chart draws the others.
    if (!std::isfinite(x))
        return false;
    double& target = curve ? m_topRange[k] : m_highRange[k];
    // Nothing changes when the value already fits or the limit has reached the ceiling.
    if (!(target < x && target < kScaleCeiling))
        return false;
    // Growth goes by half: from 100, a value of 120 gives 150. A value of 200 lies beyond that
    // step, so the limit becomes 300, half above the value itself.
    const double grown = truncatedScaleStep(target * 1.5);
    if (float(grown) < x)
        target = truncatedScaleStep(double(x) * 1.5);
    else
        target = grown > kScaleCeiling ? kScaleCeiling : grown;
    if (!curve)
        return false;
    // The overall entry takes part in its own maximum, so it does not shrink here; resetTops
    // brings it back down.
    m_topRange[kOverallEntry] = *std::max_element(std::begin(m_topRange), std::end(m_topRange));
    return true;
}

void RoadTestChannels::capTops()
{
    // A jump straight to a value can pass the ceiling: 9000 gives 13500, cut to 10000 here. The
    // high ranges are not touched.
    for (double& top : m_topRange)
        top = std::min(top, kScaleCeiling);
}

// ---- The recording's file ------------------------------------------------------------

QByteArray RoadTestChannels::encode(const RoadTestSampleChain& chain, const RecordingHeader& header) const
{
    using SampleNode = RoadTestSampleChain::SampleNode;
    using ValueNode = RoadTestSampleChain::ValueNode;
    TRoadRecording r;
    r.plant = header.plant;
    r.errorListType = header.errorListType;
    r.vehicle = header.vehicle;
    r.samples = std::clamp(chain.count(), 0, int(kMaxRecordedSamples));
    for (int c = 0; c < std::min<int>(m_layout.parameterCount, kMaxCharted); ++c) {
        const DisplayRecord& d = m_layout.parameters[size_t(c)];
        r.parameters.append({d.code, d.unit, d.decimals});
    }
    for (int c = 0; c < std::min<int>(m_layout.stateCount, kMaxCharted); ++c)
        r.states.append(m_layout.states[size_t(c)]);
    r.errorSlots = std::min<int>(m_layout.errorSlots, kErrorSlots);
    // The channels, the sample count and the error slots are set by now; the value arrays must
    // have their size before the loops index them.
    r.resizeValues();

    // Each sample's items in order; what a sample does not hold is missing.
    const int p = int(r.parameters.size());
    const int s = int(r.states.size());
    const int e = r.errorSlots;
    int j = 0;
    for (const SampleNode* sample = chain.first(); sample && j < r.samples; sample = sample->next, ++j) {
        // One cursor runs through all three groups: with 2 parameters, 1 state and 5 error slots,
        // items 0 and 1 are parameters, 2 is the state and 3 to 12 are error words. Once it is
        // null it stays null, and the rest is stored as missing.
        const ValueNode* v = sample->values;
        for (int c = 0; c < p; ++c, v = v ? v->next : nullptr)
            r.parameterValues[size_t(j) * size_t(p) + size_t(c)] = v ? v->value : kMissingValue;
        for (int c = 0; c < s; ++c, v = v ? v->next : nullptr)
            r.stateValues[size_t(j) * size_t(s) + size_t(c)] = TRoadRecording::stateWord(v ? v->value : kMissingValue);
        for (size_t w = 0; w < size_t(2 * e); ++w, v = v ? v->next : nullptr)
            r.errorWords[size_t(j) * size_t(2 * e) + w] = v ? v->word : kMissingWord;
        // A gap before the first sample kept separates it from nothing.
        if (j > 0 && sample->missedBefore > 0)
            r.gaps.push_back({j, sample->missedBefore});
    }
    return r.encode();
}

bool RoadTestChannels::decode(const QByteArray& data, RoadTestSampleChain& chain, RecordingHeader& header,
                              const CurveTest& isCurve)
{
    using SampleNode = RoadTestSampleChain::SampleNode;
    // Emptied before the file is read, so a failed read leaves no old samples behind. Header and
    // layout are still untouched at that point.
    chain.clear();
    TRoadRecording r;
    if (!TRoadRecording::decode(data, &r))
        return false;
    header.plant = r.plant;
    header.errorListType = r.errorListType;
    header.vehicle = r.vehicle;

    const int p = int(r.parameters.size());
    const int s = int(r.states.size());
    const int e = r.errorSlots;
    m_layout = ChannelLayout();
    m_layout.samples = std::uint16_t(r.samples);
    m_layout.parameterCount = std::uint16_t(p);
    m_layout.stateCount = std::uint16_t(s);
    m_layout.errorSlots = std::uint16_t(e);
    // All four positions are visited, so the charted parameters past the file's count are cleared
    // of the previous recording.
    for (int c = 0; c < kMaxCharted; ++c) {
        DisplayRecord& d = m_layout.parameters[size_t(c)];
        if (c < p) {
            d.code = r.parameters[c].code;
            d.unit = r.parameters[c].unit;
            d.decimals = r.parameters[c].decimals;
            // The recording carries no curve mark; it is worked out again from the code.
            d.curve = isCurve(d.code) ? 1 : 0;
            if (d.curve == 0)
                ++m_layout.listedParameters;
        }
        m_layout.states[size_t(c)] = c < s ? r.states[c] : 0;
        m_parametriGrafico[size_t(c)].code = d.code;
        m_parametriGrafico[size_t(c)].digits = d.decimals;
    }
    // The gaps are consumed in one pass, which needs them in rising sample order, as encode writes
    // them. With gaps at samples 3 and 7, the index moves on only when j reaches 3, then 7.
    size_t gap = 0;
    for (int j = 0; j < r.samples; ++j) {
        const std::uint32_t missed = gap < r.gaps.size() && r.gaps[gap].sample == j ? r.gaps[gap++].missed : 0;
        SampleNode* sample = chain.append(missed);
        for (int c = 0; c < p; ++c)
            RoadTestSampleChain::appendItem(sample, 0, r.parameterValues[size_t(j) * size_t(p) + size_t(c)]);
        for (int c = 0; c < s; ++c)
            RoadTestSampleChain::appendItem(sample, 1, float(r.stateValues[size_t(j) * size_t(s) + size_t(c)]));
        for (size_t w = 0; w < size_t(2 * e); ++w)
            RoadTestSampleChain::appendItem(sample, 2, 0.0f, r.errorWords[size_t(j) * size_t(2 * e) + w]);
    }
    chain.rewind();
    return true;
}
