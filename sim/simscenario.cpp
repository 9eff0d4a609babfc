/*
 * Turns the ini text of a scenario into a TSimScenario. parse() sorts the lines into sections by
 * name, splits off the [system N ...] ones and runs parseSectionMap() on the plain sections, then
 * once more for each system with that system's sections laid over the plain ones. Small helpers
 * read single values and return false on bad text, which ends the parse with a message. Results
 * are built in local objects and copied to the caller last. TSimFault::set() stores which requests
 * a fault hits and how often; matches() answers that for one request.
 */
#include "sim/simscenario.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <cstring>
#include <memory>

// Only answers the question: remaining is not counted down here, so the caller that applies a
// fault with a limited count has to do that itself.
bool TSimFault::matches(const QString& request) const
{
    // A fault is off when it names nothing or when remaining has reached 0; -1 is not 0, so an
    // unlimited fault stays on.
    if (!active())
        return false;
    return all || names.contains(request, Qt::CaseInsensitive);
}

// Replaces the whole fault from a comma-separated list. "ident, mux" with count 2 gives the names
// IDENT and MUX and remaining 2; an empty list or "none" leaves the fault off whatever the count.
void TSimFault::set(const QString& list, int count)
{
    // Without this, names from an earlier list would stay in force. It also puts remaining back to
    // -1, so the count has to be stored after it.
    clear();
    const QStringList parts = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString p : parts) {
        p = p.trimmed().toUpper();
        // NONE and FALSE add nothing but do not cancel their neighbours: "IDENT,NONE" still hits
        // IDENT.
        if (p.isEmpty() || p == QLatin1String("NONE") || p == QLatin1String("FALSE"))
            continue;
        // ALL wins over single names in matches(), wherever it stands in the list.
        if (p == QLatin1String("ALL") || p == QLatin1String("TRUE"))
            all = true;
        else
            names.append(p);
    }
    remaining = count;
}

namespace {

// One key=value line of a section. Sections keep their lines in a list, not a map, so a key
// written twice yields two entries and each section decides what that means.
struct Line
{
    // Counted from 1 over the whole text, blank and comment lines included, so that it agrees with
    // an editor in error messages.
    int number;
    // Trimmed and in lower case, so the key comparisons in parseSectionMap() must use lower-case
    // names.
    QString key;
    // Trimmed, but with its case kept, since info texts and serial numbers need it.
    QString value;
};

// Reads a decimal or 0x number of up to 32 bits: "0x20001" gives 131073. Spaces around it are
// allowed; empty text is refused. out is written only on success, so a default in it survives a
// failure.
bool parseUInt(const QString& text, unsigned int& out)
{
    const QString t = text.trimmed();
    bool ok = false;
    // Read as 64 bits so that a value such as 0x100000000 is still seen whole and refused by the
    // range test below.
    qulonglong v;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toULongLong(&ok, 16);
    else
        v = t.toULongLong(&ok, 10);
    if (!ok || v > 0xFFFFFFFFull)
        return false;
    out = static_cast<unsigned int>(v);
    return true;
}

// As parseUInt(), but within the range of int and with a minus sign allowed for decimals. Callers
// that want a count must refuse negative values themselves, as mux_ready_after does.
bool parseInt(const QString& text, int& out)
{
    const QString t = text.trimmed();
    // The sign has to be looked at first, because parseUInt() reads unsigned numbers. "-0x10"
    // fails, since this path reads base 10 only.
    if (t.startsWith(QLatin1Char('-'))) {
        bool ok = false;
        const int v = t.toInt(&ok, 10);
        if (ok)
            out = v;
        return ok;
    }
    unsigned int u;
    if (!parseUInt(t, u) || u > 0x7FFFFFFFu)
        return false;
    out = static_cast<int>(u);
    return true;
}

// Takes true/1/yes and false/0/no in any case and refuses other words, "on" included, so that a
// misspelt switch is reported and does not pass as false.
bool parseBool(const QString& text, bool& out)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes")) {
        out = true;
        return true;
    }
    if (t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no")) {
        out = false;
        return true;
    }
    return false;
}

// The markers stand for fixed bit patterns with four equal bytes. [infos] relies on that: it takes
// the lowest byte and fills a whole text with it. False means "not a marker", and the callers then
// try another form.
bool markerBits(const QString& text, unsigned int& bits)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("<n/a>")) {
        bits = 0xFFFFFFFFu;
        return true;
    }
    if (t == QLatin1String("<fe>")) {
        bits = 0xFEFEFEFEu;
        return true;
    }
    if (t == QLatin1String("<fd>")) {
        bits = 0xFDFDFDFDu;
        return true;
    }
    return false;
}

// Splits at commas and semicolons. "10,,11" gives two numbers, because empty parts are dropped,
// but a part of blanks only is an error. Empty text succeeds with an empty list, so a caller that
// needs a certain number of values must check the size.
bool parseUIntList(const QString& text, QList<unsigned int>& out)
{
    out.clear();
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        unsigned int v;
        if (!parseUInt(p, v))
            return false;
        out.append(v);
    }
    return true;
}

// Reads the five numbers of a message head and up to four kind:code pairs. m may already be partly
// filled when this returns false, so it must not be used then.
bool parseMessage(const QString& head, const QString& texts, TSimMessage& m)
{
    // Empty parts are kept here, so "1,2,,4,5" fails at its third field instead of moving the
    // later ones up.
    const QStringList parts = head.split(QLatin1Char(','));
    if (parts.size() != 5)
        return false;
    unsigned int v[5];
    for (int i = 0; i < 5; ++i) {
        if (!parseUInt(parts.at(i), v[i]))
            return false;
    }
    // Checked before the casts below, which would otherwise cut the numbers down silently: 256
    // would become 0 in an unsigned char.
    if (v[0] > 0xFFFF || v[1] > 255 || v[2] > 255 || v[3] > 255 || v[4] > 255)
        return false;
    m.present = true;
    // The order of the text differs from that of the struct's fields: "7,1,2,3,4" gives number 7,
    // valueType 1, kind 2, format 3 and entryLength 4.
    m.number = static_cast<int>(v[0]);
    m.valueType = static_cast<unsigned char>(v[1]);
    m.kind = static_cast<unsigned char>(v[2]);
    m.format = static_cast<unsigned char>(v[3]);
    m.entryLength = static_cast<unsigned char>(v[4]);
    // No texts is valid and leaves the pairs at their zero defaults.
    if (!texts.trimmed().isEmpty()) {
        const QStringList items = texts.split(QLatin1Char(','));
        if (items.size() > 4)
            return false;
        for (int i = 0; i < items.size(); ++i) {
            const QStringList kc = items.at(i).split(QLatin1Char(':'));
            unsigned int k, c;
            // The size test must come first: kc.at(1) may be touched only when the colon gave
            // exactly two parts. A code may take 24 bits.
            if (kc.size() != 2 || !parseUInt(kc.at(0), k) || !parseUInt(kc.at(1), c) || k > 255 || c > 0xFFFFFF)
                return false;
            m.textKind[i] = static_cast<unsigned char>(k);
            m.textCode[i] = c;
        }
    }
    return true;
}

using SectionMap = QMap<QString, QList<Line>>;

// Reads the sections of one scenario (the per-system ones taken out).
bool parseSectionMap(const SectionMap& sections, TSimScenario& out, QString* error)
{
    // Starts from the member defaults, so a key that is not given keeps the value set in the
    // struct.
    TSimScenario s;
    // Returns false so that a bad line can be reported and the parse left in one statement. error
    // may be null; the message is then dropped.
    auto fail = [&](const Line& l, const QString& what) {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(l.number).arg(what);
        return false;
    };

    // A QMap runs in the order of its keys, not of the file: [groups] is handled before
    // [parameters] and [states], so s does not hold those yet when the group keys are parsed. With
    // several bad sections, the first by name is the one reported.
    for (auto it = sections.constBegin(); it != sections.constEnd(); ++it) {
        const QString& name = it.key();
        const QList<Line>& entries = it.value();
        if (name == QLatin1String("module")) {
            for (const Line& l : entries) {
                if (l.key == QLatin1String("serial")) {
                    const QByteArray serial = l.value.toLatin1();
                    if (serial.size() != 9)
                        return fail(l, QStringLiteral("serial must have nine characters"));
                    s.serial = serial;
                } else if (l.key == QLatin1String("identity")) {
                    QList<unsigned int> words;
                    if (!parseUIntList(l.value, words) || words.size() != 3)
                        return fail(l, QStringLiteral("identity takes three numbers"));
                    for (int w = 0; w < 3; ++w)
                        s.identity[w] = words.at(w);
                } else if (l.key == QLatin1String("release")) {
                    bool ok = false;
                    const float f = l.value.toFloat(&ok);
                    if (!ok)
                        return fail(l, QStringLiteral("release must be a number"));
                    s.release = f;
                } else if (l.key == QLatin1String("mux_ready_after")) {
                    if (!parseInt(l.value, s.muxReadyAfter) || s.muxReadyAfter < 0)
                        return fail(l, QStringLiteral("mux_ready_after must be a count"));
                } else if (l.key == QLatin1String("card_file")) {
                    if (!parseBool(l.value, s.cardFile))
                        return fail(l, QStringLiteral("card_file must be true or false"));
                } else if (l.key == QLatin1String("initial_message")) {
                    if (!parseBool(l.value, s.initialMessage))
                        return fail(l, QStringLiteral("initial_message must be true or false"));
                } else if (l.key == QLatin1String("pm_status")) {
                    if (!parseBool(l.value, s.pmStatusWanted))
                        return fail(l, QStringLiteral("pm_status must be true or false"));
                } else if (l.key == QLatin1String("status")) {
                    QList<unsigned int> b;
                    // All three bytes must be given, each 0 to 255. The default -1 lies outside
                    // that range, which keeps "not set" apart from every value that can be
                    // written.
                    if (!parseUIntList(l.value, b) || b.size() != 3 || b[0] > 255 || b[1] > 255 || b[2] > 255)
                        return fail(l, QStringLiteral("status takes three bytes"));
                    for (int k = 0; k < 3; ++k)
                        s.statusOverride[k] = static_cast<int>(b.at(k));
                } else if (l.key == QLatin1String("ecu_data")) {
                    QByteArray hex = l.value.toLatin1();
                    hex.replace(' ', "");
                    const QByteArray bytes = QByteArray::fromHex(hex);
                    // fromHex() skips characters that are not hexadecimal digits, so the bytes are
                    // turned back and compared with the input. "0G" comes back as "00" and the
                    // odd-length "abc" as "0abc"; both are refused.
                    if (bytes.toHex().compare(hex, Qt::CaseInsensitive) != 0 || bytes.size() > 255)
                        return fail(l, QStringLiteral("ecu_data takes up to 255 hexadecimal bytes"));
                    s.ecuData = bytes;
                } else {
                    return fail(l, QStringLiteral("unknown key %1").arg(l.key));
                }
            }
        } else if (name == QLatin1String("ecus")) {
            for (const Line& l : entries) {
                // The key is not looked at, and the numbers of several lines add up in file order.
                QList<unsigned int> list;
                if (!parseUIntList(l.value, list))
                    return fail(l, QStringLiteral("control units are 32-bit numbers"));
                s.ecus += list;
            }
        } else if (name == QLatin1String("parameters")) {
            for (const Line& l : entries) {
                TSimParameter p;
                if (!parseInt(l.key, p.code))
                    return fail(l, QStringLiteral("parameter code must be a number"));
                const QStringList parts = l.value.split(QLatin1Char(','));
                if (parts.isEmpty() || parts.size() > 3)
                    return fail(l, QStringLiteral("parameter is value[,unit[,decimals]]"));
                // The forms are tried in turn: ramp, marker, plain number. The branch is empty
                // because the ramp parser has been handed p itself.
                if (TSimScenario::parseParameterRamp(parts.at(0), p)) {
                } else if (!markerBits(parts.at(0), p.bits)) {
                    bool ok = false;
                    const float f = parts.at(0).trimmed().toFloat(&ok);
                    if (!ok)
                        return fail(l, QStringLiteral("parameter value must be a number or a marker"));
                    // The bits of the float are copied, not its value converted: 812.5 becomes
                    // 0x444B2000, while a cast would give 812.
                    std::memcpy(&p.bits, &f, sizeof f);
                }
                if (parts.size() > 1 && !parseInt(parts.at(1), p.unit))
                    return fail(l, QStringLiteral("unit must be a number"));
                if (parts.size() > 2 && (!parseInt(parts.at(2), p.decimals) || p.decimals > 255))
                    return fail(l, QStringLiteral("decimals must be a byte"));
                s.parameters.append(p);
            }
        } else if (name == QLatin1String("states")) {
            for (const Line& l : entries) {
                TSimState st;
                if (!parseInt(l.key, st.code))
                    return fail(l, QStringLiteral("state code must be a number"));
                const QString v = l.value.trimmed();
                unsigned int n;
                // Markers and cycles come first, since the number branches below would refuse
                // them.
                if (markerBits(v, st.bits) || TSimScenario::parseStateCycle(v, st)) {
                } else if (v.startsWith(QLatin1Char('#'))) {
                    if (!parseUInt(v.mid(1), n) || n > 0x7FFFFFFFu)
                        return fail(l, QStringLiteral("raw state value must be a 31-bit number"));
                    // The top bit marks a raw value and tells it from an index, which is at most
                    // 255: "#258" gives 0x80000102. That is why only 31 bits are left for the
                    // number.
                    st.bits = 0x80000000u | n;
                } else {
                    if (!parseUInt(v, n) || n > 255)
                        return fail(l, QStringLiteral("state value is an index, #raw or a marker"));
                    st.bits = n;
                }
                s.states.append(st);
            }
        } else if (name == QLatin1String("state_values")) {
            for (const Line& l : entries) {
                QList<unsigned int> list;
                if (!parseUIntList(l.value, list))
                    return fail(l, QStringLiteral("state values are numbers"));
                s.stateValues += list;
            }
        } else if (name == QLatin1String("infos")) {
            for (const Line& l : entries) {
                TSimInfo in;
                if (!parseInt(l.key, in.code))
                    return fail(l, QStringLiteral("info code must be a number"));
                unsigned int bits;
                // A marker fills all 20 bytes, so <fe> gives twenty bytes 0xFE. Other text is cut
                // to 20 characters without an error.
                if (markerBits(l.value, bits))
                    in.text = QByteArray(20, static_cast<char>(bits & 0xFF));
                else
                    in.text = l.value.toLatin1().left(20);
                s.infos.append(in);
            }
        } else if (name == QLatin1String("activations")) {
            for (const Line& l : entries) {
                QList<unsigned int> list;
                if (!parseUIntList(l.value, list))
                    return fail(l, QStringLiteral("activations are numbers"));
                for (unsigned int a : list)
                    s.activations.append(static_cast<int>(a));
            }
        } else if (name == QLatin1String("errors")) {
            for (const Line& l : entries) {
                QList<unsigned int> v;
                // "code,...@from..until": stored only for that while after
                // the control-unit link starts (milliseconds; until may be
                // left out).
                const int at = l.value.indexOf(QLatin1Char('@'));
                const QString fields = at < 0 ? l.value : l.value.left(at);
                qint64 fromMs = 0;
                qint64 untilMs = -1;
                if (at >= 0) {
                    // "5000..12000" gives two parts. "5000.." gives two as well, the second empty,
                    // and untilMs stays -1; "5000" alone gives one and is refused below.
                    const QStringList span = l.value.mid(at + 1).split(QStringLiteral(".."));
                    bool okFrom = false;
                    // Starts as true because a missing end is allowed, while okFrom starts as
                    // false because the start is required.
                    bool okUntil = true;
                    fromMs = span.value(0).trimmed().toLongLong(&okFrom);
                    if (span.size() > 1 && !span.at(1).trimmed().isEmpty())
                        untilMs = span.at(1).trimmed().toLongLong(&okUntil);
                    if (span.size() != 2 || !okFrom || !okUntil || fromMs < 0 || (untilMs >= 0 && untilMs <= fromMs))
                        return fail(l, QStringLiteral("an error's time is @from..until in milliseconds"));
                }
                // The order of the tests matters: v[0], v[1] and v[2] are read only once the size
                // shows that they exist. The line's key is only a label, so each line adds an
                // error even when keys repeat.
                if (!parseUIntList(fields, v) || v.isEmpty() || v.size() > 3 || v[0] > 0xFFFFFF
                    || (v.size() > 1 && v[1] > 255) || (v.size() > 2 && v[2] > 255))
                    return fail(l, QStringLiteral("error is code[,status1[,status2]]"));
                TSimError e;
                e.fromMs = fromMs;
                e.untilMs = untilMs;
                e.code = v.at(0);
                // Derived from the code, not written in the file: 0x4123 is a two-byte code,
                // 0x10000 the first three-byte one.
                e.threeByte = e.code > 0xFFFF;
                e.status1 = v.size() > 1 ? static_cast<unsigned char>(v.at(1)) : 0;
                e.status2 = v.size() > 2 ? static_cast<unsigned char>(v.at(2)) : 0;
                s.errors.append(e);
            }
        } else if (name.startsWith(QLatin1String("activation "))) {
            bool ok = false;
            // 11 is the length of "activation " with its blank. The plain [activation] section has
            // no blank and so does not come here. Scripts are stored in the text order of their
            // names, [activation 10] before [activation 2].
            const int number = name.mid(11).trimmed().toInt(&ok, 10);
            if (!ok || number < 0 || number > 255) {
                if (error)
                    *error = QStringLiteral("[%1]: the activation number is 0 to 255").arg(name);
                return false;
            }
            QStringList steps;
            for (const Line& l : entries) {
                if (l.key != QLatin1String("step"))
                    return fail(l, QStringLiteral("unknown key %1 (an activation has step= lines)").arg(l.key));
                steps.append(l.value);
            }
            TSimActivationScript script;
            QString why;
            // The steps are handed over together as bare texts without their line numbers, which
            // is why the error names the section and not a line.
            if (!TSimScenario::parseActivationScript(number, steps, script, &why)) {
                if (error)
                    *error = QStringLiteral("[%1]: %2").arg(name, why);
                return false;
            }
            s.activationScripts.append(script);
        } else if (name == QLatin1String("groups")) {
            for (const Line& l : entries) {
                QString why;
                if (!TSimScenario::parseGroupKey(l.key, l.value, s, &why))
                    return fail(l, why);
            }
        } else if (name == QLatin1String("scan") || name == QLatin1String("activation")) {
            // Both sections share this code and differ in the message they fill. progress and
            // records belong to [scan] only; in [activation] they end up as unknown keys.
            TSimMessage& m = (name == QLatin1String("scan")) ? s.scanMessage : s.activationMessage;
            // Collected first and parsed after the loop, so the keys may stand in any order. Of a
            // repeated message, texts or progress line the last one counts, while records add up.
            QString head, texts, progress;
            for (const Line& l : entries) {
                if (l.key == QLatin1String("message"))
                    head = l.value;
                else if (l.key == QLatin1String("progress") && name == QLatin1String("scan"))
                    progress = l.value;
                else if (l.key == QLatin1String("texts"))
                    texts = l.value;
                else if (l.key == QLatin1String("records") && name == QLatin1String("scan")) {
                    const QStringList recs = l.value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
                    for (QString r : recs) {
                        r.remove(QLatin1Char(' '));
                        const QByteArray bytes = QByteArray::fromHex(r.toLatin1());
                        // Sixteen bytes are 32 digits once the blanks are gone. As with ecu_data,
                        // turning the bytes back exposes characters that fromHex() skipped.
                        if (bytes.size() != 16 || bytes.toHex().compare(r.toLatin1(), Qt::CaseInsensitive) != 0)
                            return fail(l, QStringLiteral("a scan record is 16 hexadecimal bytes"));
                        s.scanRecords.append(bytes);
                    }
                } else {
                    return fail(l, QStringLiteral("unknown key %1").arg(l.key));
                }
            }
            // Without message= the message stays absent and texts= has no effect.
            if (!head.isEmpty() && !parseMessage(head, texts, m)) {
                if (error)
                    *error = QStringLiteral("[%1]: message is number,valueType,kind,format,entryLength and "
                                            "texts up to four kind:code pairs").arg(name);
                return false;
            }
            if (!progress.isEmpty()) {
                if (head.isEmpty()) {
                    if (error)
                        *error = QStringLiteral("[scan]: progress needs a message");
                    return false;
                }
                // Each step takes the five numbers of the head and brings only its own texts:
                // "1:10;1:20" gives two messages that differ in textCode[0] alone. That is why
                // progress cannot do without a message.
                for (const QString& step : progress.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                    TSimMessage stepMessage;
                    if (!parseMessage(head, step, stepMessage)) {
                        if (error)
                            *error = QStringLiteral("[scan]: progress is texts (kind:code,...) separated by ;");
                        return false;
                    }
                    s.scanProgress.append(stepMessage);
                }
            }
        } else if (name == QLatin1String("faults")) {
            // Lists and counts are gathered by fault name and joined after the loop, so
            // silent_count= may stand before silent=.
            QMap<QString, int> counts;
            QMap<QString, QString> lists;
            for (const Line& l : entries) {
                if (l.key.endsWith(QLatin1String("_count"))) {
                    int c;
                    if (!parseInt(l.value, c) || c < 0)
                        return fail(l, QStringLiteral("a count must be a number"));
                    // Six is the length of "_count": "silent_count" is stored under "silent". A
                    // count whose fault has no list is not used.
                    counts[l.key.left(l.key.size() - 6)] = c;
                } else if (l.key == QLatin1String("garbage_bytes")) {
                    QByteArray hex = l.value.toLatin1();
                    hex.replace(' ', "");
                    const QByteArray bytes = QByteArray::fromHex(hex);
                    if (bytes.toHex().compare(hex, Qt::CaseInsensitive) != 0 || bytes.size() > 256)
                        return fail(l, QStringLiteral("garbage_bytes takes hexadecimal bytes"));
                    s.faults.garbageBytes = bytes;
                } else if (l.key == QLatin1String("gap_ms")) {
                    if (!parseInt(l.value, s.faults.gapMs) || s.faults.gapMs < 0)
                        return fail(l, QStringLiteral("gap_ms must be a number"));
                } else if (l.key == QLatin1String("slow_line")) {
                    if (!parseBool(l.value, s.faults.slowLine))
                        return fail(l, QStringLiteral("slow_line must be true or false"));
                } else if (l.key == QLatin1String("fail_speed_change")) {
                    bool on = false;
                    if (!parseBool(l.value, on))
                        return fail(l, QStringLiteral("fail_speed_change must be true or false"));
                    // Shorthand for naming SPEED in refuse=. It is added to the names given there,
                    // and refuse_count then limits them together.
                    if (on)
                        lists[QStringLiteral("refuse")] += QStringLiteral(",SPEED");
                } else if (l.key == QLatin1String("silent") || l.key == QLatin1String("refuse")
                           || l.key == QLatin1String("corrupt") || l.key == QLatin1String("wrong_address")
                           || l.key == QLatin1String("overlong") || l.key == QLatin1String("garbage")
                           || l.key == QLatin1String("gap")) {
                    // The comma in front lets several lines for one fault add up: "MUX" and "CARD"
                    // give ",MUX,CARD". TSimFault::set() drops the empty first part.
                    lists[l.key] += QLatin1Char(',') + l.value;
                } else {
                    return fail(l, QStringLiteral("unknown fault %1").arg(l.key));
                }
            }
            // The pointers lead into the local s, so the lists must be applied before s is copied
            // to out. A new fault needs an entry here and its key in the test above.
            const QPair<QString, TSimFault*> faults[] = {
                {QStringLiteral("silent"), &s.faults.silent},
                {QStringLiteral("refuse"), &s.faults.refuse},
                {QStringLiteral("corrupt"), &s.faults.corrupt},
                {QStringLiteral("wrong_address"), &s.faults.wrongAddress},
                {QStringLiteral("overlong"), &s.faults.overlong},
                {QStringLiteral("garbage"), &s.faults.garbage},
                {QStringLiteral("gap"), &s.faults.gap},
            };
            for (const auto& f : faults) {
                // A fault without a list keeps its inactive default; one without a count gets -1,
                // no limit.
                if (lists.contains(f.first))
                    f.second->set(lists.value(f.first), counts.value(f.first, -1));
            }
        } else if (name == QLatin1String("link")) {
            for (const Line& l : entries) {
                QString why;
                if (!TSimScenario::parseLinkKey(l.key, l.value, s, &why))
                    return fail(l, why);
            }
        } else if (name == QLatin1String("upload") || name == QLatin1String("keys")) {
            for (const Line& l : entries) {
                QString why;
                if (!TSimScenario::parseExtraKey(name, l.key, l.value, s, &why))
                    return fail(l, why);
            }
        } else {
            // An unknown section is an error, not skipped, so that a misspelt name does not
            // quietly leave the defaults in force. There is no line number, since the section may
            // be empty.
            if (error)
                *error = QStringLiteral("unknown section [%1]").arg(name);
            return false;
        }
    }
    out = s;
    return true;
}

} // namespace

// Makes the file-local parseMessage() callable as a member, so that message texts are read by the
// same rules everywhere.
bool TSimScenario::parseMessageText(const QString& head, const QString& texts, TSimMessage& m)
{
    return parseMessage(head, texts, m);
}

// Runs in two passes: all lines are sorted into sections first, because a system's scenario needs
// the complete plain sections, which may stand further down in the text.
bool TSimScenario::parse(const QByteArray& text, TSimScenario& out, QString* error)
{
    QMap<QString, QList<Line>> sections;
    QString section;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also takes off the carriage return of files with Windows line ends.
        const QString line = QString::fromLatin1(lines.at(i)).trimmed();
        // Only a whole line can be a comment. A # after the equals sign belongs to the value, as
        // in the state "202=#258".
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            // Creates the entry even if no line follows. An empty [system 3 faults] thus counts as
            // present and takes the plain faults away for system 3. A header that comes again adds
            // to its section.
            sections[section];
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Refuses a line without an equals sign, one with nothing before it, and a key ahead of
        // the first section. Only the first equals sign divides, so a value may contain more.
        if (eq <= 0 || section.isEmpty()) {
            if (error)
                *error = QStringLiteral("line %1: expected [section] or key=value").arg(i + 1);
            return false;
        }
        sections[section].append(Line{i + 1, line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed()});
    }

    // [system N <section>]: a section that replaces <section> while the image
    // of system N is loaded.
    static const QRegularExpression systemSection(QStringLiteral("^system\\s+(\\d+)\\s*(.*)$"));
    SectionMap base;
    QMap<int, SectionMap> perSystem;
    for (auto it = sections.constBegin(); it != sections.constEnd(); ++it) {
        const QRegularExpressionMatch m = systemSection.match(it.key());
        if (!m.hasMatch()) {
            base.insert(it.key(), it.value());
            continue;
        }
        bool ok = false;
        const int system = m.captured(1).toInt(&ok, 10);
        const QString inner = m.captured(2).trimmed();
        // toInt() fails on a number too large for int. A missing inner name is refused, and so is
        // one that begins with "system", which keeps system sections from being nested.
        if (!ok || system <= 0 || system > 9999 || inner.isEmpty() || inner.startsWith(QLatin1String("system"))) {
            if (error)
                *error = QStringLiteral("[%1]: a system section is [system N <section>], N 1 to 9999").arg(it.key());
            return false;
        }
        perSystem[system].insert(inner, it.value());
    }
    TSimScenario s;
    // The plain sections must be valid on their own, even if each system replaces the bad one.
    if (!parseSectionMap(base, s, error))
        return false;
    for (auto it = perSystem.constBegin(); it != perSystem.constEnd(); ++it) {
        // A section is replaced whole, not line by line: if [parameters] has 101 and 102 and
        // [system 3 parameters] only 101, system 3 has no 102. Sections it does not name are taken
        // from the plain ones.
        SectionMap merged = base;
        for (auto in = it.value().constBegin(); in != it.value().constEnd(); ++in)
            merged.insert(in.key(), in.value());
        // Held by a shared pointer, so copies of the outer scenario share the system scenarios
        // instead of duplicating them. They are const once stored in the map.
        auto own = std::make_shared<TSimScenario>();
        QString why;
        if (!parseSectionMap(merged, *own, &why)) {
            if (error)
                *error = QStringLiteral("system %1: %2").arg(it.key()).arg(why);
            return false;
        }
        // Asked of the system's own sections, not of the merged ones, where plain faults would
        // look the same.
        own->ownFaults = it.value().contains(QStringLiteral("faults"));
        s.systems.insert(it.key(), std::move(own));
    }
    // Reached only when the plain scenario and every system have parsed, so out is never left with
    // half of them.
    out = s;
    return true;
}

bool TSimScenario::load(const QString& path, TSimScenario& out, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    // At most 1 MiB (1048576 bytes) is read, which bounds the memory taken if the path names
    // something huge.
    const QByteArray text = f.read(1 << 20);
    QString inner;
    if (!parse(text, out, &inner)) {
        if (error)
            *error = path + QStringLiteral(": ") + inner;
        return false;
    }
    return true;
}

TSimScenario TSimScenario::demo()
{
    TSimScenario s;
    // Goes through the same parser as a file, so it must keep to the same format. The line break
    // after the opening bracket gives an empty first line, which parse() skips.
    const QByteArray text = R"(
[parameters]
101=812.5,3,1
102=14.2,5,1
103=<n/a>,2,0
[states]
201=1
202=#258
[state_values]
list=10,11,12
[infos]
301=WDB2030461A123456
302=SW 1037.3
[activations]
list=501,502
[errors]
1=0x0301,0x08,0x00
2=0x4123,0x28,0x01
)";
    // The result is not looked at: a mistake in the text above would leave s with the plain
    // defaults and no message. Check any edit to it by parsing it with an error string.
    parse(text, s, nullptr);
    return s;
}

QString TSimScenario::formatHelp()
{
    // Written by hand and not tied to the parser: a key added to or changed in parseSectionMap()
    // needs its line here too. The sections with parsers of their own bring their help text along
    // at the end.
    return QStringLiteral(
        "Scenario file (ini; lines starting with # or ; are comments; numbers are\n"
        "decimal or 0x hexadecimal):\n"
        "  [module]\n"
        "    serial=120456789          nine characters of the serial number\n"
        "    identity=1,0x20001,3      three identification words\n"
        "    release=1.25              release of the module software\n"
        "    mux_ready_after=0         multiplexer state polls answered 'not ready' first\n"
        "    card_file=true            the system file is found on the card\n"
        "    initial_message=false     the status answer announces an initial message, and the\n"
        "                              [activation] message waits before any activation\n"
        "    status=b10,b11,b12        fixed bytes 10 to 12 of every status answer\n"
        "    pm_status=false           the all-in-one answer asks for a status request\n"
        "    ecu_data=0011...          control-unit data read during an activation\n"
        "  [ecus]        list=0x01020304,...   control-unit list (four wire bytes each)\n"
        "  [parameters]  code=value[,unit[,decimals]]   value: number, <n/a>, <fe>, <fd>\n"
        "  [states]      code=index | #raw | <n/a> | <fe>\n"
        "  [state_values] list=10,11,12\n"
        "  [infos]       code=text (at most 20 characters) | <n/a> | <fe>\n"
        "  [activations] list=501,502\n"
        "  [errors]      any=code[,status1[,status2]]   codes above 0xFFFF are three-byte codes\n"
        "                any=code,...@5000..12000  stored only from 5 s to 12 s after the\n"
        "                                  control-unit link starts (@5000.. for good)\n"
        "  [scan]        records=<16 hex bytes>;...  message=number,valueType,kind,format,entryLength\n"
        "                texts=kind:code,...  (up to four)\n"
        "                progress=kind:code,...;kind:code,...  texts of the scan message in turn,\n"
        "                one per scan-message request since the link started, the last staying\n"
        "  [activation]  message=... texts=...   message waiting during an activation\n"
        "  [faults]      silent, refuse, corrupt, wrong_address, overlong, garbage, gap =\n"
        "                all | request names (IDENT, RELEASE, MUX, MUXSTATE, CARD, CONNECTION,\n"
        "                STATUS, ECULIST, ECUSELECT, SCANCHOICE, SCANLIST, SCANMSG, VARIANT,\n"
        "                START0..START3, SPEED, WRITE, ECUDATA, ECUDATAW, KEYROW, KEYTABLE,\n"
        "                KEEPALIVE, MSG, and the two letters of a value request such as PX, EV)\n"
        "                <fault>_count=N applies it to the next N matching requests only\n"
        "                garbage_bytes=00 11 E5   gap_ms=1500   slow_line=false\n"
        "                fail_speed_change=true   (the speed change is refused)\n")
           + extraFormatHelp() + linkFormatHelp() + activationFormatHelp() + groupsFormatHelp()
           + systemsFormatHelp();
}
