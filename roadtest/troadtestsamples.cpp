#include "roadtest/troadtestsamples.h"

namespace {
void freeItems(RoadTestSampleChain::SampleNode* sample)
{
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

RoadTestSampleChain::SampleNode* RoadTestSampleChain::append()
{
    auto* sample = new SampleNode;
    if (!m_first) {
        m_first = m_last = m_cursor = sample;
    } else {
        sample->prev = m_last;
        m_last->next = sample;
        m_last = sample;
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

void RoadTestSampleChain::moveCursor(int start)
{
    while (m_viewOffset < start) {
        if (m_cursor && m_cursor->next)
            m_cursor = m_cursor->next;
        ++m_viewOffset;
    }
    while (m_viewOffset > start) {
        if (m_cursor && m_cursor->prev)
            m_cursor = m_cursor->prev;
        --m_viewOffset;
    }
}
