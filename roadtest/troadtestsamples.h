#pragma once
// The road test's recorded samples: a doubly linked list of samples, each a
// singly linked list of its items, with the cursor the charts draw from and
// the counter of the replay. The chain owns its nodes: a sample leaves it
// only through dropOldest() or clear().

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
        // sample: a gap in the recording, never bridged by a curve.
        std::uint32_t missedBefore = 0;
    };

    RoadTestSampleChain() = default;
    ~RoadTestSampleChain() { clear(); }
    RoadTestSampleChain(const RoadTestSampleChain&) = delete;
    RoadTestSampleChain& operator=(const RoadTestSampleChain&) = delete;

    // The first and the last sample, and how many there are.
    SampleNode* first() const { return m_first; }
    SampleNode* last() const { return m_last; }
    int count() const { return m_count; }

    // A new last sample; the cursor follows it once the window is full
    // (it moves on while a sample stands after it).
    SampleNode* append();
    // The first sample freed; a cursor on it moves to the next.
    void dropOldest();
    // Every sample freed, the cursor and the counters back to 0.
    void clear();
    static void appendItem(SampleNode* sample, std::uint8_t kind, float value, std::uint32_t word = 0);
    // The items of one sample, in order.
    static QVector<const ValueNode*> itemsOf(const SampleNode* sample);

    // The cursor the charts draw from, and its index.
    SampleNode* cursor() const { return m_cursor; }
    int viewOffset() const { return m_viewOffset; }
    // The cursor on the first sample, its index 0.
    void rewind();
    // The index walked to `start` one sample at a time; the cursor stops at
    // either end while the index goes on.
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
