#pragma once
// A road-test recording as its file holds it, apart from the form: the
// shown vehicle, the recorded channels and their values sample by sample.
// The form fills one from its sample list to save it and rebuilds its list
// from one read back; the demo packer writes its sample recordings with it,
// which is why it needs nothing but this header.
//
// The file, little-endian, no padding: plant code (i32), error-list type
// (i32), the vehicle text's length L (i32) and L Latin-1 bytes; the counts
// N samples, P parameters, S states, E error slots (u16); P parameter blocks
// (code, unit, decimals as u16, then N floats); S state blocks (code as u16,
// N values as u16, then 2N bytes of 0); E error-slot blocks (N first words,
// then N second words, u32).
// Then, only when the module left acquisition ticks unanswered during the
// recording, the gap list: the tag "GAPS", a count G (u16) and G entries of
// the sample the gap comes before (u16, 1 to N - 1, each above the last) and
// the ticks missed there (u32, at least 1). A file without it has no gaps;
// readers that stop after the error blocks see the samples as before.

#include <QByteArray>
#include <QString>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

struct TRoadRecording
{
    // The limits of a recording: 30 minutes, the channels the form records.
    static constexpr int kMaxSamples = 4500;
    static constexpr int kMaxParameters = 4;
    static constexpr int kMaxStates = 4;
    static constexpr int kMaxErrorSlots = 5;

    // The ticks the module left unanswered before a sample.
    struct Gap
    {
        int sample = 0;
        std::uint32_t missed = 0;
    };
    static constexpr char kGapTag[4] = {'G', 'A', 'P', 'S'};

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
    // In sample order; empty for a recording without gaps.
    std::vector<Gap> gaps;

    // Room for the values of `samples` samples of the channels set.
    void resizeValues();
    QByteArray encode() const;
    // False, and *out untouched, for bytes that are not a whole recording:
    // counts above the limits, a negative text length, a file that ends
    // before its blocks do, a gap list that is cut short or names samples
    // out of order or outside the recording. Bytes after the blocks that
    // are no gap list are left alone.
    static bool decode(const QByteArray& data, TRoadRecording* out);

    // A state value as the file keeps it: its whole part cut to 16 bits; a
    // negative, missing or not-a-number value is 65535.
    static std::uint16_t stateWord(float value);
};

namespace troadrecording_detail {
inline void putU16(QByteArray& out, std::uint16_t v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

inline void putU32(QByteArray& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((v >> shift) & 0xFF));
}

// Little-endian numbers from a block, never past its end: the caller asks
// has() before it reads.
class RecordingReader
{
public:
    explicit RecordingReader(const QByteArray& data) : m_data(data) {}
    bool has(qint64 bytes) const { return bytes >= 0 && m_at + bytes <= m_data.size(); }
    std::uint16_t u16()
    {
        const auto* p = reinterpret_cast<const unsigned char*>(m_data.constData()) + m_at;
        m_at += 2;
        return std::uint16_t(p[0] | (p[1] << 8));
    }
    std::uint32_t u32()
    {
        const auto* p = reinterpret_cast<const unsigned char*>(m_data.constData()) + m_at;
        m_at += 4;
        return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
               | (std::uint32_t(p[3]) << 24);
    }
    QByteArray bytes(qint64 n)
    {
        const QByteArray out = m_data.mid(m_at, n);
        m_at += n;
        return out;
    }
    void skip(qint64 n) { m_at += n; }
    bool startsWith(const char* tag, qint64 n) const
    {
        return has(n) && std::memcmp(m_data.constData() + m_at, tag, size_t(n)) == 0;
    }

private:
    const QByteArray& m_data;
    qint64 m_at = 0;
};
} // namespace troadrecording_detail

inline void TRoadRecording::resizeValues()
{
    const size_t n = size_t(std::max(samples, 0));
    parameterValues.assign(n * size_t(parameters.size()), 0.0f);
    stateValues.assign(n * size_t(states.size()), 0);
    errorWords.assign(n * size_t(std::max(errorSlots, 0)) * 2, 0);
}

inline std::uint16_t TRoadRecording::stateWord(float value)
{
    if (!std::isfinite(value) || value < 0.0f || value >= 18446744073709551616.0f)
        return 0xFFFF;
    return std::uint16_t(std::uint64_t(value) & 0xFFFF);
}

inline QByteArray TRoadRecording::encode() const
{
    using namespace troadrecording_detail;
    const int n = samples;
    const int p = int(parameters.size());
    const int s = int(states.size());
    const int e = errorSlots;
    const QByteArray text = vehicle.toLatin1();
    QByteArray out;
    out.reserve(20 + text.size() + p * (6 + 4 * n) + s * (2 + 4 * n) + e * 8 * n);
    putU32(out, std::uint32_t(plant));
    putU32(out, std::uint32_t(errorListType));
    putU32(out, std::uint32_t(text.size()));
    out.append(text);
    for (int count : {n, p, s, e})
        putU16(out, std::uint16_t(count));
    for (int c = 0; c < p; ++c) {
        putU16(out, parameters[c].code);
        putU16(out, parameters[c].unit);
        putU16(out, parameters[c].decimals);
        for (int j = 0; j < n; ++j) {
            std::uint32_t bits;
            const float v = parameterValues[size_t(j) * size_t(p) + size_t(c)];
            std::memcpy(&bits, &v, sizeof bits);
            putU32(out, bits);
        }
    }
    for (int c = 0; c < s; ++c) {
        putU16(out, states[c]);
        for (int j = 0; j < n; ++j)
            putU16(out, stateValues[size_t(j) * size_t(s) + size_t(c)]);
        // Room the readers skip; it carries nothing.
        out.append(QByteArray(2 * n, '\0'));
    }
    for (int c = 0; c < e; ++c) {
        for (int word = 0; word < 2; ++word) {
            for (int j = 0; j < n; ++j)
                putU32(out, errorWords[(size_t(j) * size_t(e) + size_t(c)) * 2 + size_t(word)]);
        }
    }
    // Only what a reader takes back: a file it refused would lose the
    // whole recording for one wrong mark.
    std::vector<Gap> kept;
    for (const Gap& gap : gaps) {
        if (gap.sample >= 1 && gap.sample < n && gap.missed > 0 && (kept.empty() || gap.sample > kept.back().sample))
            kept.push_back(gap);
    }
    if (!kept.empty()) {
        out.append(kGapTag, sizeof kGapTag);
        putU16(out, std::uint16_t(kept.size()));
        for (const Gap& gap : kept) {
            putU16(out, std::uint16_t(gap.sample));
            putU32(out, gap.missed);
        }
    }
    return out;
}

inline bool TRoadRecording::decode(const QByteArray& data, TRoadRecording* out)
{
    using namespace troadrecording_detail;
    RecordingReader in(data);
    if (!in.has(12))
        return false;
    TRoadRecording r;
    r.plant = int(in.u32());
    r.errorListType = int(in.u32());
    const qint64 length = qint32(in.u32());
    if (length < 0 || !in.has(length + 8))
        return false;
    r.vehicle = QString::fromLatin1(in.bytes(length));
    const int n = in.u16();
    const int p = in.u16();
    const int s = in.u16();
    const int e = in.u16();
    if (n > kMaxSamples || p > kMaxParameters || s > kMaxStates || e > kMaxErrorSlots)
        return false;
    if (!in.has(qint64(p) * (6 + 4 * n) + qint64(s) * (2 + 4 * n) + qint64(e) * 8 * n))
        return false;
    r.samples = n;
    r.parameters.resize(p);
    r.states.resize(s);
    r.errorSlots = e;
    r.resizeValues();
    for (int c = 0; c < p; ++c) {
        r.parameters[c].code = in.u16();
        r.parameters[c].unit = in.u16();
        r.parameters[c].decimals = in.u16();
        for (int j = 0; j < n; ++j) {
            const std::uint32_t bits = in.u32();
            std::memcpy(&r.parameterValues[size_t(j) * size_t(p) + size_t(c)], &bits, sizeof bits);
        }
    }
    for (int c = 0; c < s; ++c) {
        r.states[c] = in.u16();
        for (int j = 0; j < n; ++j)
            r.stateValues[size_t(j) * size_t(s) + size_t(c)] = in.u16();
        in.skip(2 * n);
    }
    for (int c = 0; c < e; ++c) {
        for (int word = 0; word < 2; ++word) {
            for (int j = 0; j < n; ++j)
                r.errorWords[(size_t(j) * size_t(e) + size_t(c)) * 2 + size_t(word)] = in.u32();
        }
    }
    if (in.startsWith(kGapTag, sizeof kGapTag)) {
        in.skip(sizeof kGapTag);
        if (!in.has(2))
            return false;
        const int g = in.u16();
        if (!in.has(qint64(g) * 6))
            return false;
        int last = 0;
        for (int k = 0; k < g; ++k) {
            Gap gap;
            gap.sample = in.u16();
            gap.missed = in.u32();
            if (gap.sample <= last || gap.sample >= n || gap.missed == 0)
                return false;
            last = gap.sample;
            r.gaps.push_back(gap);
        }
    }
    *out = std::move(r);
    return true;
}
