// Values of the emulator that change over time, and the key rows the module
// asks the tester for, with the scenario keys that describe them.

#include "link/kvomframe.h"
#include "sim/modulesim.h"

#include <QMutexLocker>
#include <QRegularExpression>

#include <chrono>
#include <cmath>
#include <cstring>

using namespace TKvomFrame;

namespace {

// Milliseconds of the monotonic clock, so a change of the system time moves no ramp or cycle. The
// number means something only as a difference, taken below against valuesSince.
qint64 valuesNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The float's own bytes read as an integer, not its rounded value: 1.0 gives 0x3F800000. memcpy is
// used because reading a float through an integer pointer is undefined in C++.
unsigned int bitsOf(float f)
{
    unsigned int bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Turns one item of a state cycle into the bits sent for it. Capitals are accepted, since the text
// is lowered first; bits is written only when the item is valid.
bool stateItem(const QString& text, unsigned int& bits)
{
    const QString t = text.trimmed().toLower();
    bool ok = false;
    if (t == QLatin1String("<n/a>")) {
        bits = 0xFFFFFFFFu;
        return true;
    }
    if (t == QLatin1String("<fe>")) {
        bits = 0xFEFEFEFEu;
        return true;
    }
    if (t.startsWith(QLatin1Char('#'))) {
        const unsigned int raw = t.mid(1).toUInt(&ok, 10);
        // The number has to leave bit 31 free, because that bit marks this form: #5 becomes
        // 0x80000005, while a plain 5 stays 5.
        if (!ok || raw > 0x7FFFFFFFu)
            return false;
        bits = 0x80000000u | raw;
        return true;
    }
    const unsigned int index = t.toUInt(&ok, 10);
    if (!ok || index > 255)
        return false;
    bits = index;
    return true;
}

// Empty parts are skipped, so "1,,4" gives 1 and 4, and an empty text gives an empty list and
// true. After a false return, out still holds the numbers read before the bad one.
bool intList(const QString& text, QList<int>& out)
{
    out.clear();
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int v = part.trimmed().toInt(&ok, 10);
        if (!ok || v < 0)
            return false;
        out.append(v);
    }
    return true;
}

} // namespace

unsigned int TModuleSimulator::parameterBits(int index) const
{
    if (index < 0 || index >= sc.parameters.size())
        return 0xFFFFFFFFu;
    const TSimParameter& p = sc.parameters.at(index);
    // A parameter without a period is constant. This return also keeps a zero out of the remainder
    // and the division below.
    if (p.periodMs <= 0)
        return p.bits;
    // Up from rampFrom to rampTo in the first half of the period, back down
    // in the second.
    const double phase = static_cast<double>((valuesNowMs() - valuesSince) % p.periodMs) / p.periodMs;
    // With 10..20 over 4000 ms, 1000 ms gives phase 0.25, part 0.5 and the value 15; 2000 ms gives
    // the peak of 20, and 3000 ms gives 15 again on the way down.
    const double part = phase < 0.5 ? 2 * phase : 2 - 2 * phase;
    return bitsOf(static_cast<float>(p.rampFrom + (p.rampTo - p.rampFrom) * part));
}

unsigned int TModuleSimulator::stateBits(int index) const
{
    if (index < 0 || index >= sc.states.size())
        return 0xFFFFFFFFu;
    const TSimState& st = sc.states.at(index);
    // Both tests are needed: an empty cycle would make the remainder below divide by zero, and so
    // would a zero period the division.
    if (st.cycle.isEmpty() || st.periodMs <= 0)
        return st.bits;
    // Three items of 500 ms each: at 1700 ms the step is 3, and 3 % 3 is 0, the first item again.
    const qint64 step = (valuesNowMs() - valuesSince) / st.periodMs;
    return st.cycle.at(static_cast<int>(step % st.cycle.size()));
}

bool TModuleSimulator::keyRequestPending() const
{
    return keysAsked < sc.keyRequests.size();
}

// Calls alternate while keys are left: one hands out a key and sets awaitingKeyRow, the next is
// taken as the row for it and clears the flag.
QByteArray TModuleSimulator::answerKeyRow(const TSimRequest& r, QString& name)
{
    const QByteArray& d = r.data;
    // Row request and an empty row look alike on the wire; which one comes
    // is known from whether a key was handed out.
    if (awaitingKeyRow) {
        name = QStringLiteral("KEYTABLE");
        awaitingKeyRow = false;
        // The first data byte is left out of the stored row. Past 1000 rows nothing more is
        // stored, yet the tester still gets status 1.
        if (keyRows.size() < 1000)
            keyRows.append(d.mid(1));
        return buildReply(0x62, 0x41, 0x4B, QByteArray(1, '\x01'));
    }
    name = QStringLiteral("KEYROW");
    // With no key left the reply carries no data and the flag stays clear, so the next call is
    // again read as a row request.
    if (!keyRequestPending())
        return buildReply(0x62, 0x41, 0x4B);
    awaitingKeyRow = true;
    return buildReply(0x62, 0x41, 0x4B, sc.keyRequests.at(keysAsked++));
}

QList<QByteArray> TModuleSimulator::keyRowsReceived() const
{
    QMutexLocker lock(&mutex);
    return simcopy::unshared(keyRows);
}

// Accepts "10..20/4000" and nothing after the period, so a unit or decimals must be cut off before
// the call. p is untouched unless the whole text is valid.
bool TSimScenario::parseParameterRamp(const QString& text, TSimParameter& p)
{
    // The number class admits the dot, so the first group gives characters back until two dots
    // remain for the separator. It also lets through texts such as "e-", which the conversions
    // below reject.
    static const QRegularExpression ramp(
        QStringLiteral("^\\s*([-+0-9.eE]+)\\s*\\.\\.\\s*([-+0-9.eE]+)\\s*/\\s*([0-9]+)\\s*$"));
    const QRegularExpressionMatch m = ramp.match(text);
    if (!m.hasMatch())
        return false;
    bool okFrom = false, okTo = false, okPeriod = false;
    const float from = m.captured(1).toFloat(&okFrom);
    const float to = m.captured(2).toFloat(&okTo);
    const int period = m.captured(3).toInt(&okPeriod);
    if (!okFrom || !okTo || !okPeriod || period <= 0 || !std::isfinite(from) || !std::isfinite(to))
        return false;
    p.rampFrom = from;
    p.rampTo = to;
    p.periodMs = period;
    p.bits = bitsOf(from);
    return true;
}

bool TSimScenario::parseStateCycle(const QString& text, TSimState& st)
{
    // The last slash, because an item may hold one itself: in "1|<n/a>/500" the first slash
    // belongs to <n/a>.
    const int slash = text.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || !text.contains(QLatin1Char('|')))
        return false;
    bool ok = false;
    const int period = text.mid(slash + 1).trimmed().toInt(&ok, 10);
    if (!ok || period <= 0)
        return false;
    QList<unsigned int> cycle;
    // Empty items are kept by this split and then refused by stateItem, so "1||2/500" fails. A
    // split gives at least one part, hence first() below has an item.
    for (const QString& item : text.left(slash).split(QLatin1Char('|'))) {
        unsigned int bits;
        if (!stateItem(item, bits))
            return false;
        cycle.append(bits);
    }
    st.cycle = cycle;
    st.periodMs = period;
    st.bits = cycle.first();
    return true;
}

// Reads one key of [upload] or [keys] into s. On failure the reason goes to why, which may be
// null.
bool TSimScenario::parseExtraKey(const QString& section, const QString& key, const QString& value,
                                 TSimScenario& s, QString* why)
{
    auto fail = [&](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    if (section == QLatin1String("upload")) {
        // The number of a key, no less than `least`.
        auto number = [&](int& to, int least, const char* what) {
            bool ok = false;
            // The target is written before the check, so a refused value still changes it: "abc"
            // leaves 0.
            to = value.trimmed().toInt(&ok, 10);
            if (ok && to >= least)
                return true;
            return fail(key + QStringLiteral(" takes ") + QLatin1String(what));
        };
        if (key == QLatin1String("zero_status")) {
            if (!intList(value, s.uploadZeroStatus))
                return fail(QStringLiteral("zero_status takes write numbers"));
        } else if (key == QLatin1String("refuse_at")) {
            return number(s.uploadRefuseAt, 0, "a write number");
        } else if (key == QLatin1String("silent_from")) {
            return number(s.uploadSilentFrom, 0, "a write number");
        } else if (key == QLatin1String("pause_at")) {
            return number(s.uploadPauseAt, 0, "a write number");
        } else if (key == QLatin1String("pause_ms")) {
            return number(s.uploadPauseMs, 1, "a number of milliseconds");
        } else {
            return fail(QStringLiteral("unknown key %1").arg(key));
        }
        return true;
    }
    if (section == QLatin1String("keys")) {
        if (key != QLatin1String("requests"))
            return fail(QStringLiteral("unknown key %1").arg(key));
        static const QRegularExpression hexText(QStringLiteral("^[0-9A-Fa-f]{1,16}$"));
        QList<QByteArray> keys;
        // The digits are kept as text, not converted: "1A" is sent as the two characters 0x31
        // 0x41. The list reaches s only once each part has passed, and an empty value means no key
        // is asked for.
        for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString k = part.trimmed();
            if (!hexText.match(k).hasMatch())
                return fail(QStringLiteral("a key is up to 16 hexadecimal digits"));
            keys.append(k.toLatin1());
        }
        s.keyRequests = keys;
        return true;
    }
    return fail(QStringLiteral("unknown section [%1]").arg(section));
}

QString TSimScenario::extraFormatHelp()
{
    // This text is kept by hand beside the parsers above; a key or form changed there has to be
    // changed here too.
    return QStringLiteral(
        "  Values that change over time:\n"
        "    [parameters] code=from..to/periodMs[,unit[,decimals]]  up and back down in each period\n"
        "    [states]     code=a|b|c/periodMs                       each value in turn for periodMs\n"
        "  [upload]      zero_status=1,4   write frames (from 0, counted since the speed change to\n"
        "                                  115200) answered with status 0\n"
        "                refuse_at=2       write frame answered with the refusal reply\n"
        "                silent_from=3     no answer from this write frame on\n"
        "                pause_at=2        at this write frame the module stops for pause_ms, as\n"
        "                pause_ms=3000     a stopped process: then it answers all it was sent (once)\n"
        "  [keys]        requests=1A,2B    keys the module asks the key table for (status 47)\n");
}
