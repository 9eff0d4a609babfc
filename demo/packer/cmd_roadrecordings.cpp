// Build step "road-test recordings": each roadtests/<name>.ini describes a
// recording sample by sample (see the comment at the head of
// roadtests/rt20261105170541.ini); it is made into the recording file and
// packed as plugins/last10road/<name>.dat.zip, where the road test's list of
// the last recordings and the report history find it through the entries
// of history/last50road.dat.

#include "demo/packer/packer.h"
#include "roadtest/troadrecording.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSaveFile>

#include <cmath>

namespace packer {
namespace {

// The sections of a small ini file: keys in file order, '#' comments.
using Section = QList<QPair<QString, QString>>;

// Collects the entries per section. A section named twice goes on filling the same list, and a
// repeated key is kept as a further entry, not overwritten.
bool readSections(const QString& path, QMap<QString, Section>* sections)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(QStringLiteral("cannot read %1").arg(path));
    QString current;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // '#' starts a comment only at the head of a line; later in a line it belongs to the
        // value.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // An empty name, as in "[]", leaves no current section, so the next entry is refused.
            current = line.mid(1, line.size() - 2).trimmed();
            (*sections)[current];
            continue;
        }
        // Only the first '=' divides, so a=b=c gives the key a with the value b=c. An empty key is
        // refused, and so is an entry ahead of the first section.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || current.isEmpty())
            return fail(QStringLiteral("%1: not a key: %2").arg(path, line));
        (*sections)[current].append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return true;
}

// The first entry of that key wins. A missing key gives an empty text, which toInt turns into 0:
// makeRecording refuses that for the samples but accepts it for the error slots.
QString valueOf(const Section& section, const char* key)
{
    for (const auto& pair : section) {
        if (pair.first == QLatin1String(key))
            return pair.second;
    }
    return QString();
}

// A value at a sample: a number, from..to/period (up and back down every
// period samples) or a|b|c/period (each for period samples in turn).
bool valueAt(const QString& text, int sample, double* out)
{
    bool ok = false;
    const int slash = text.indexOf(QLatin1Char('/'));
    // Without a period the number holds for every sample.
    if (slash < 0) {
        *out = text.toDouble(&ok);
        return ok;
    }
    // A period of 0 must stop here, since the sample is divided by it below.
    const int period = text.mid(slash + 1).toInt(&ok);
    if (!ok || period <= 0)
        return false;
    const QString body = text.left(slash);
    const int dots = body.indexOf(QStringLiteral(".."));
    if (dots >= 0) {
        bool okFrom = false;
        bool okTo = false;
        const double from = body.left(dots).toDouble(&okFrom);
        const double to = body.mid(dots + 2).toDouble(&okTo);
        // The first half of the period climbs and the second falls. With 0..100/10, sample 2 has
        // phase 0.2 and gives 40, sample 5 gives 100 and sample 7 gives 60.
        const double phase = double(sample % period) / period;
        const double part = phase < 0.5 ? 2 * phase : 2 - 2 * phase;
        *out = from + (to - from) * part;
        return okFrom && okTo;
    }
    // With 1|2|3/4, samples 0 to 3 give 1, 4 to 7 give 2, 8 to 11 give 3, and 12 starts again at
    // 1. split returns at least one step, so the remainder is always defined.
    const QStringList steps = body.split(QLatin1Char('|'));
    *out = steps.at((sample / period) % steps.size()).toDouble(&ok);
    return ok;
}

// Fills the recording in a fixed order: counts, parameter and state codes, value arrays, gaps,
// samples, errors. Each stage relies on the ones before it. On failure the recording is left
// partly filled and must not be used.
bool makeRecording(const QString& path, TRoadRecording* r)
{
    QMap<QString, Section> ini;
    if (!readSections(path, &ini))
        return false;
    const Section head = ini.value(QStringLiteral("recording"));
    r->plant = valueOf(head, "plant").toInt();
    r->errorListType = valueOf(head, "errorlist").toInt();
    r->vehicle = valueOf(head, "vehicle");
    r->samples = valueOf(head, "samples").toInt();
    r->errorSlots = valueOf(head, "errorslots").toInt();
    const Section parameters = ini.value(QStringLiteral("parameters"));
    const Section states = ini.value(QStringLiteral("states"));
    // Checked before anything is sized or indexed by these counts. A recording needs at least one
    // sample, but may have no parameters, states or error slots.
    if (r->samples <= 0 || r->samples > TRoadRecording::kMaxSamples || parameters.size() > TRoadRecording::kMaxParameters
        || states.size() > TRoadRecording::kMaxStates || r->errorSlots < 0
        || r->errorSlots > TRoadRecording::kMaxErrorSlots)
        return fail(QStringLiteral("%1: counts beyond a recording's").arg(path));

    QStringList parameterValues;
    // The key is the parameter's code. As commas divide the fields, the value's own text cannot
    // hold one.
    for (const auto& [code, text] : parameters) {
        const QStringList fields = text.split(QLatin1Char(','));
        if (fields.size() != 3)
            return fail(QStringLiteral("%1: parameter %2 wants unit,decimals,value").arg(path, code));
        r->parameters.append({std::uint16_t(code.toUInt()), std::uint16_t(fields[0].toUInt()),
                              std::uint16_t(fields[1].toUInt())});
        parameterValues.append(fields[2]);
    }
    // Only the codes are stored here; the value texts stay in the section, which has the same
    // order and is read by index below.
    for (const auto& pair : states)
        r->states.append(std::uint16_t(pair.first.toUInt()));
    // Has to follow the counts and codes above, because the loops below write into the value
    // arrays by index.
    r->resizeValues();

    // Where the module was silent: the ticks missed before a sample.
    for (const auto& [sampleText, missedText] : ini.value(QStringLiteral("gaps"))) {
        bool okSample = false;
        bool okMissed = false;
        const int sample = sampleText.toInt(&okSample);
        const uint missed = missedText.toUInt(&okMissed);
        // A gap lies before its sample, so sample 0 cannot have one. The strict order also rules
        // out two gaps at one sample, and the loop below depends on it.
        if (!okSample || !okMissed || sample < 1 || sample >= r->samples || missed == 0
            || (!r->gaps.empty() && sample <= r->gaps.back().sample))
            return fail(QStringLiteral("%1: gap %2 wants sample=ticks, samples 1 to samples - 1 in order")
                            .arg(path, sampleText));
        r->gaps.push_back({sample, std::uint32_t(missed)});
    }

    const int p = int(r->parameters.size());
    const int s = int(r->states.size());
    size_t gap = 0;
    int ticks = 0;   // the tick of sample j: the values ran on through the gaps
    for (int j = 0; j < r->samples; ++j, ++ticks) {
        // One index is enough because the gaps ascend. With the gap 10=5, sample 9 is at tick 9,
        // sample 10 at tick 15 and sample 11 at tick 16, so a curve jumps ahead where the module
        // was silent.
        if (gap < r->gaps.size() && r->gaps[gap].sample == j)
            ticks += int(r->gaps[gap++].missed);
        double v = 0.0;
        for (int c = 0; c < p; ++c) {
            if (!valueAt(parameterValues[c], ticks, &v))
                return fail(QStringLiteral("%1: bad value %2").arg(path, parameterValues[c]));
            // All values of one sample lie together: with three parameters, parameter 1 of sample
            // 2 is at index 7. The value is rounded to one decimal, whatever the decimals field
            // says, so 12.34 is stored as 12.3.
            r->parameterValues[size_t(j) * size_t(p) + size_t(c)] = float(std::round(v * 10.0) / 10.0);
        }
        for (int c = 0; c < s; ++c) {
            if (!valueAt(states[c].second, ticks, &v))
                return fail(QStringLiteral("%1: bad value %2").arg(path, states[c].second));
            // Same layout as the parameters, with the value turned into the word form the
            // recording uses for states.
            r->stateValues[size_t(j) * size_t(s) + size_t(c)] = TRoadRecording::stateWord(float(v));
        }
    }
    for (const auto& [slotText, text] : ini.value(QStringLiteral("errors"))) {
        const int slot = slotText.toInt();
        const QStringList fields = text.split(QLatin1Char(','));
        bool okCode = false;
        // Base 0 lets the prefix decide, so a code can be written as 0x1F or as 31; a leading 0
        // alone means octal.
        const std::uint32_t code = fields.value(0).toUInt(&okCode, 0);
        if (fields.size() != 4 || !okCode || slot < 0 || slot >= r->errorSlots)
            return fail(QStringLiteral("%1: error slot %2 wants code,kind,letterclass,from..until").arg(path, slotText));
        // The second word: lowest byte first 0, the raw-code flag (0 here),
        // the letter class and the kind.
        const std::uint32_t second =
            (fields[2].toUInt(nullptr, 0) & 0xFF) << 16 | (fields[1].toUInt(nullptr, 0) & 0xFF) << 24;
        // The end is not included: 5..20 marks samples 5 to 19. Both "5.." and a bare 5 run to the
        // last sample.
        const QStringList span = fields[3].split(QStringLiteral(".."));
        const int from = span.value(0).toInt();
        const int until = span.value(1).isEmpty() ? r->samples : span.value(1).toInt();
        // Clamped at both ends, so a span that reaches beyond the recording cannot write outside
        // the array.
        for (int j = std::max(from, 0); j < std::min(until, r->samples); ++j) {
            // Each slot takes two words. With four slots, slot 1 of sample 3 begins at (3 * 4 + 1)
            // * 2 = 26. Where two entries share a slot and a sample, the later one stays.
            const size_t at = (size_t(j) * size_t(r->errorSlots) + size_t(slot)) * 2;
            r->errorWords[at] = code;
            r->errorWords[at + 1] = second;
        }
    }
    return true;
}

// The first bad source ends the step, and recordings already written remain. With no sources, only
// the target folder is made.
bool buildRoadRecordings(const QString& srcDir, const QString& installDir)
{
    const QDir sources(srcDir + QStringLiteral("/roadtests"));
    const QString target = installDir + QStringLiteral("/plugins/last10road");
    if (!QDir().mkpath(target))
        return fail(QStringLiteral("cannot create %1").arg(target));
    for (const QFileInfo& info : sources.entryInfoList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name)) {
        // A new object for each file, because makeRecording appends to its lists and would
        // otherwise add to the previous recording's.
        TRoadRecording recording;
        if (!makeRecording(info.filePath(), &recording))
            return false;
        // completeBaseName drops only the last suffix, so a.b.ini becomes a.b.dat.zip. Despite
        // that ending the content is qCompress data, zlib behind a four-byte length, which
        // qUncompress reads and a zip tool does not.
        QSaveFile out(target + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".dat.zip"));
        if (!out.open(QIODevice::WriteOnly) || out.write(qCompress(recording.encode())) < 0 || !out.commit())
            return fail(QStringLiteral("cannot write %1").arg(out.fileName()));
    }
    return true;
}

const BuildStepRegistrar roadRecordingsStep("road-test recordings", 67, buildRoadRecordings);

} // namespace
} // namespace packer
