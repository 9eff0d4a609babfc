#pragma once
// The road test's recorded samples: a doubly linked list of samples, each a
// singly linked list of its items, with the cursor the charts draw from and
// the counters of the recording and of the replay. The form builds and
// frees the nodes (clearRecording).

#include <cstdint>

struct RoadTestSampleChain
{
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
    };

    // The first and the last sample, and how many there are.
    SampleNode* samples = nullptr;
    SampleNode* lastSample = nullptr;
    int numSamples = 0;
    // The cursor the charts draw from, and its index.
    SampleNode* currentSample = nullptr;
    int viewOffset = 0;
    int sampleCounter = 0;
    int replayCounter = 0;
};
