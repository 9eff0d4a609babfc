/*
 * Keeps recorded samples in time order and frees them. Appending gives each sample an absolute
 * tick, and times are read relative to the first sample still held, so dropping the oldest shifts
 * the rest without rewriting them. The cursor must point into the list or be null, so each removal
 * repairs it.
 */
#include "roadtest/troadtestsamples.h"

#include <algorithm>
#include <limits>

namespace {
void freeItems(RoadTestSampleChain::SampleNode* sample)
{
    // Leaves lastValue and count stale, so the sample must be deleted straight afterwards.
    while (sample->values) {
        RoadTestSampleChain::ValueNode* next = sample->values->next;
        delete sample->values;
        sample->values = next;
    }
}
}

void RoadTestSampleChain::appendItem(SampleNode* sample, std::uint8_t kind, float value, std::uint32_t word)
{
    auto* item = new ValueNode{value, nullptr, kind, word};
    if (sample->lastValue)
        sample->lastValue->next = item;
    else
        sample->values = item;
    sample->lastValue = item;
    ++sample->count;
}

RoadTestSampleChain::SampleNode* RoadTestSampleChain::append(std::uint32_t missedBefore)
{
    auto* sample = new SampleNode;
    sample->missedBefore = missedBefore;
    // After tick 4 with 3 missed, the new sample gets 8; in an empty chain it starts at 0,
    // whatever was missed.
    if (m_last)
        sample->tick = m_last->tick + 1 + std::min(missedBefore, kLongestGap);
    if (!m_first) {
        m_first = m_last = m_cursor = sample;
    } else {
        sample->prev = m_last;
        m_last->next = sample;
        m_last = sample;
        // Linked first, so even a cursor on the former last sample steps onto the new one.
        if (m_cursor && m_cursor->next)
            m_cursor = m_cursor->next;
    }
    ++m_count;
    return sample;
}

void RoadTestSampleChain::dropOldest()
{
    SampleNode* oldest = m_first;
    if (!oldest)
        return;
    m_first = oldest->next;
    freeItems(oldest);
    delete oldest;
    --m_count;
    if (!m_first) {
        m_last = m_cursor = nullptr;
        return;
    }
    if (m_cursor == oldest)
        m_cursor = m_first;
    m_first->prev = nullptr;
}

void RoadTestSampleChain::clear()
{
    while (m_first) {
        SampleNode* next = m_first->next;
        freeItems(m_first);
        delete m_first;
        m_first = next;
    }
    m_last = nullptr;
    m_cursor = nullptr;
    m_viewOffset = 0;
    m_count = 0;
    m_replayCounter = 0;
}

QVector<const RoadTestSampleChain::ValueNode*> RoadTestSampleChain::itemsOf(const SampleNode* sample)
{
    QVector<const ValueNode*> items;
    for (const ValueNode* v = sample ? sample->values : nullptr; v; v = v->next)
        items.append(v);
    return items;
}

void RoadTestSampleChain::rewind()
{
    m_cursor = m_first;
    m_viewOffset = 0;
}

int RoadTestSampleChain::timeOf(const SampleNode* sample) const
{
    if (!sample || !m_first)
        return 0;
    return int(std::clamp<std::int64_t>(sample->tick - m_first->tick, 0, std::numeric_limits<int>::max()));
}

void RoadTestSampleChain::moveCursor(int start)
{
    m_viewOffset = start;
    if (!m_cursor)
        return;
    // Back first, then forward: with times 0, 1, 5, 6 and start 3, either end leads to 5; start 9
    // stops at 6.
    while (m_cursor->prev && timeOf(m_cursor->prev) >= start)
        m_cursor = m_cursor->prev;
    while (m_cursor->next && timeOf(m_cursor) < start)
        m_cursor = m_cursor->next;
}
