#pragma once
// A road-test recording as its file holds it, apart from the form: the
// shown vehicle, the recorded channels and their values sample by sample.
// The form fills one from its sample list to save it and rebuilds its list
// from one read back; the demo packer writes its sample recordings with it.
//
// The file, little-endian, no padding: plant code (i32), error-list type
// (i32), the vehicle text's length L (i32) and L Latin-1 bytes; the counts
// N samples, P parameters, S states, E error slots (u16); P parameter blocks
// (code, unit, decimals as u16, then N floats); S state blocks (code as u16,
// N values as u16, then 2N bytes of 0); E error-slot blocks (N first words,
// then N second words, u32).

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>
#include <vector>

struct TRoadRecording
{
    // The limits of a recording: 30 minutes, the channels the form records.
    static constexpr int kMaxSamples = 4500;
    static constexpr int kMaxParameters = 4;
    static constexpr int kMaxStates = 4;
    static constexpr int kMaxErrorSlots = 5;

    struct Parameter
    {
        std::uint16_t code = 0;
        std::uint16_t unit = 0;
        std::uint16_t decimals = 0;
    };

    int plant = 0;
    int errorListType = 0;
    QString vehicle;
    int samples = 0;
    QVector<Parameter> parameters;
    QVector<std::uint16_t> states;
    int errorSlots = 0;
    // Sample by sample: parameterValues[sample * P + p], stateValues[sample
    // * S + s], errorWords[(sample * E + slot) * 2 + word].
    std::vector<float> parameterValues;
    std::vector<std::uint16_t> stateValues;
    std::vector<std::uint32_t> errorWords;

    // Room for the values of `samples` samples of the channels set.
    void resizeValues();
    QByteArray encode() const;
    // False, and *out untouched, for bytes that are not a whole recording:
    // counts above the limits, a negative text length, a file that ends
    // before its blocks do.
    static bool decode(const QByteArray& data, TRoadRecording* out);

    // A state value as the file keeps it: its whole part cut to 16 bits; a
    // negative, missing or not-a-number value is 65535.
    static std::uint16_t stateWord(float value);
};
