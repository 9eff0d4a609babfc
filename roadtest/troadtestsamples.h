#pragma once
// The road test's recorded samples: a doubly linked list of samples, each a
// singly linked list of its items, with the cursor the charts draw from and
// the counter of the replay. The chain owns its nodes: a sample leaves it
// only through dropOldest() or clear().
//
// Every sample has its time, in acquisition ticks after the first sample
// held: one tick after the sample before it, and as many more as the module
// left unanswered in between. A recording without gaps has each sample at
// the tick of its index.

#include <QVector>

#include <cstdint>

class RoadTestSampleChain
{
public:
    // One item of a recorded sample: a parameter's value (kind 0), a
    // state's value (kind 1) or an error word (kind 2, in word).
    struct ValueNode
    {
        float value = 0.0f;
        ValueNode* next = nullptr;
        std::uint8_t kind = 0;
        std::uint32_t word = 0;
    };
    // One recorded sample: its items in order (parameters, states, then two
    // words per error slot), linked to the samples before and after it.
    struct SampleNode
    {
        ValueNode* values = nullptr;
        SampleNode* next = nullptr;
        SampleNode* prev = nullptr;
        ValueNode* lastValue = nullptr;
        int count = 0;
        // Acquisition ticks the module left unanswered just before this
        // sample: a gap in the recording, never bridged by a curve. Given to
        // append(), which places the sample in time after it.
        std::uint32_t missedBefore = 0;
        // Ticks since the chain's first sample ever (dropped ones included).
        std::int64_t tick = 0;
    };

    // A gap longer than this (about 29 hours of ticks) is placed as this
    // long: 4500 samples with such gaps still fit an int of ticks.
    static constexpr std::uint32_t kLongestGap = 1u << 18;

    RoadTestSampleChain() = default;
    ~RoadTestSampleChain() { clear(); }
    RoadTestSampleChain(const RoadTestSampleChain&) = delete;
    RoadTestSampleChain& operator=(const RoadTestSampleChain&) = delete;

    // The first and the last sample, and how many there are.
    SampleNode* first() const { return m_first; }
    SampleNode* last() const { return m_last; }
    int count() const { return m_count; }

    // A new last sample, `missedBefore` ticks after the tick that follows
    // the last one; the cursor follows it once the window is full (it moves
    // on while a sample stands after it).
    SampleNode* append(std::uint32_t missedBefore = 0);
    // The first sample freed; a cursor on it moves to the next.
    void dropOldest();
    // Every sample freed, the cursor and the counters back to 0.
    void clear();
    static void appendItem(SampleNode* sample, std::uint8_t kind, float value, std::uint32_t word = 0);
    // The items of one sample, in order.
    static QVector<const ValueNode*> itemsOf(const SampleNode* sample);

    // A sample's time: ticks after the first sample held.
    int timeOf(const SampleNode* sample) const;
    // Ticks from the first sample to the last, both included; 0 when empty.
    int span() const { return m_last ? timeOf(m_last) + 1 : 0; }

    // The window start the charts draw from, in ticks (the view offset), and
    // the cursor: the first sample at or after it, the last sample when none
    // is. Without gaps the offset is the cursor's index.
    SampleNode* cursor() const { return m_cursor; }
    int viewOffset() const { return m_viewOffset; }
    // The cursor on the first sample, the offset 0.
    void rewind();
    // The offset set to `start`, the cursor walked there one sample at a
    // time from where it stands; it stops at either end while the offset
    // goes on.
    void moveCursor(int start);
    // A cursor kept across a draw put back, its index as it is now.
    void setCursor(SampleNode* sample) { m_cursor = sample; }
    void setViewOffset(int offset) { m_viewOffset = offset; }

    // The window start of a running replay; 0 while none runs.
    int replayCounter() const { return m_replayCounter; }
    void setReplayCounter(int counter) { m_replayCounter = counter; }

private:
    SampleNode* m_first = nullptr;
    SampleNode* m_last = nullptr;
    int m_count = 0;
    SampleNode* m_cursor = nullptr;
    int m_viewOffset = 0;
    int m_replayCounter = 0;
};
