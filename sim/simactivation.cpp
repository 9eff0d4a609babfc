// The activation channel of the emulator: starting an activation, its
// messages, values and status, the answers the tester gives, and scripted
// activations that go from message to message as the tester answers.

#include "link/kvomframe.h"
#include "sim/modulesim.h"

#include <QMutexLocker>

#include <cstring>

using namespace TKvomFrame;

namespace {

// Message kinds on the wire (byte 6 of the message answer).
constexpr unsigned char WIRE_KEYS = 1;
constexpr unsigned char WIRE_HEX_ENTRY = 2;
constexpr unsigned char WIRE_DIGIT_ENTRY = 0x12;
constexpr unsigned char WIRE_STRING = 0x22;
constexpr unsigned char WIRE_NO_ENTRY_SHOWN = 0x32;
// These two are decimal, 0x50 and 0x51 on the wire, unlike the hexadecimal entry kinds above.
constexpr unsigned char WIRE_SAVE_DATA = 80;
constexpr unsigned char WIRE_LOAD_DATA = 81;
constexpr unsigned char FIRST_DIRECT_FORMAT = 10;  // formats below pick kind and values from a table
// Message requests answered before a message with texts only moves on, when its step names no
// goal.
constexpr int DEFAULT_POLLS = 5;

// Reads decimal or 0x numbers: "12" gives 12, "0x12" gives 18, and "010" gives 10, as a leading
// zero does not mean octal. Negative numbers pass, so callers check the range themselves. out is
// overwritten even when the text is no number; only the result tells whether it counts.
bool number(const QString& text, int& out)
{
    const QString t = text.trimmed();
    bool ok = false;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        out = t.mid(2).toInt(&ok, 16);
    else
        out = t.toInt(&ok, 10);
    return ok;
}

// Gives the 32 bits a value has on the wire: "1.5" becomes the float pattern 0x3FC00000, which
// "bits:0x3fc00000" gives too. The bits: form reaches patterns no number text yields, and <n/a> is
// the pattern with all bits set.
bool valueBits(const QString& text, unsigned int& bits)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("<n/a>")) {
        bits = 0xFFFFFFFFu;
        return true;
    }
    bool ok = false;
    if (t.startsWith(QLatin1String("bits:"))) {
        const QString raw = t.mid(5).trimmed();
        bits = raw.startsWith(QLatin1String("0x")) ? raw.mid(2).toUInt(&ok, 16) : raw.toUInt(&ok, 10);
        return ok;
    }
    const float f = t.toFloat(&ok);
    if (!ok)
        return false;
    std::memcpy(&bits, &f, sizeof bits);
    return true;
}

// Takes the target off behind the '>' first, then splits the rest at the colon. "key:5>3" gives
// kind Key, value 5 and target 2. Without a '>' the target keeps its default. why must not be null
// here, and g may be half filled when the result is false.
bool parseGoal(const QString& text, TSimActivationGoal& g, QString* why)
{
    QString body = text.trimmed().toLower();
    const int arrow = body.indexOf(QLatin1Char('>'));
    if (arrow >= 0) {
        const QString target = body.mid(arrow + 1).trimmed();
        body = body.left(arrow).trimmed();
        int step = 0;
        if (target == QLatin1String("end")) {
            // -2 is the mark advanceActivationStep() reads as the end of the script; -1 there
            // means the next step.
            g.target = -2;
        } else if (number(target, step) && step >= 1) {
            // Scripts count steps from 1, the list from 0. Whether the step exists cannot be told
            // yet; parseActivationScript() checks it once the whole script is read.
            g.target = step - 1;
        } else {
            *why = QStringLiteral("a goal's target is a step number from 1 or end");
            return false;
        }
    }
    const int colon = body.indexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? body : body.left(colon).trimmed();
    int value = 0;
    // A value of 0 is allowed at this point because key:0 is a real goal, the cancel key. The
    // counting goals below ask for more than 0, since a count of 0 would be met at once.
    const bool hasValue = colon >= 0 && number(body.mid(colon + 1), value) && value >= 0;
    if (name == QLatin1String("any") && colon < 0) {
        g.kind = TSimActivationGoal::Any;
    } else if (name == QLatin1String("stay") && colon < 0) {
        g.kind = TSimActivationGoal::Stay;
    } else if (name == QLatin1String("key") && hasValue) {
        g.kind = TSimActivationGoal::Key;
    } else if (name == QLatin1String("answers") && hasValue && value > 0) {
        g.kind = TSimActivationGoal::Answers;
    } else if (name == QLatin1String("string") && hasValue && value > 0) {
        g.kind = TSimActivationGoal::String;
    } else if (name == QLatin1String("polls") && hasValue && value > 0) {
        g.kind = TSimActivationGoal::Polls;
    } else if (name == QLatin1String("group") && colon < 0) {
        g.kind = TSimActivationGoal::Group;
    } else if (name == QLatin1String("nogroup") && colon < 0) {
        g.kind = TSimActivationGoal::NoGroup;
    } else {
        *why = QStringLiteral("unknown goal '%1' (key:N, any, answers:N, string:N, polls:N, stay, group, nogroup)").arg(text.trimmed());
        return false;
    }
    g.value = value;
    return true;
}

// What moves a message on when its step names nothing.
TSimActivationGoal defaultGoal(const TSimMessage& m)
{
    TSimActivationGoal g;
    // Keeps the count usable whatever the message announces: an entry length of 0 becomes 1, and
    // 40 becomes 31.
    const int length = qBound(1, static_cast<int>(m.entryLength), 31);
    // Below the direct formats the kind byte does not decide what is asked, so it is not looked at
    // and one answer of any value is enough.
    if (m.format < FIRST_DIRECT_FORMAT) {
        g.kind = TSimActivationGoal::Any;
        return g;
    }
    switch (m.kind) {
    case WIRE_HEX_ENTRY:
    case WIRE_DIGIT_ENTRY:
        g.kind = TSimActivationGoal::Answers;
        // A numeric entry waits for at most 7 answers: an entry length of 4 gives answers:4, a
        // length of 12 gives answers:7.
        g.value = qMin(length, 7);
        break;
    case WIRE_STRING:
        g.kind = TSimActivationGoal::String;
        g.value = length;
        break;
    case WIRE_KEYS:
    case WIRE_NO_ENTRY_SHOWN:
    case WIRE_SAVE_DATA:
    case WIRE_LOAD_DATA:
        g.kind = TSimActivationGoal::Any;
        break;
    // With neither keys nor an entry there is no answer to wait for, so the message moves on after
    // a number of requests instead.
    case 0:
        g.kind = TSimActivationGoal::Polls;
        g.value = DEFAULT_POLLS;
        break;
    default:
        g.kind = TSimActivationGoal::Any;
        break;
    }
    return g;
}

// The module's cancel: the key the key maps bind to ESC (a token without a
// number) reaches the module as 0.
constexpr int CANCEL_KEY = 0;

// Whether a message without a script asks for an entry (digits or a
// string), whose answers are values, not keys: formats below the direct
// ones name the kind by a table, where 5 is the one entry.
bool asksEntry(const TSimMessage& m)
{
    // Decides whether answerActivationAnswer() may take a 0 as the cancel: in an entry the same 0
    // is a value and must not end the activation.
    if (m.format < FIRST_DIRECT_FORMAT)
        return m.format == 5;
    return m.kind == WIRE_HEX_ENTRY || m.kind == WIRE_DIGIT_ENTRY || m.kind == WIRE_STRING
           || m.kind == WIRE_NO_ENTRY_SHOWN;
}

// After the last step: a message without texts or entry, so that the tester
// asks for the status, which then reports the end.
TSimMessage endMessage()
{
    TSimMessage m;
    m.present = true;
    m.format = 0x20;
    return m;
}

} // namespace

// --- scenario ----------------------------------------------------------------

bool TSimScenario::parseActivationStep(const QString& text, TSimActivationStep& out, QString* why)
{
    // Stands in for a null why, so the code below can write its reason without testing the
    // pointer.
    QString dummy;
    if (!why)
        why = &dummy;
    // The step is built in a local and copied to out at the very end, so a failed parse leaves the
    // caller's step untouched. A field given twice replaces the earlier one.
    TSimActivationStep step;
    QString head, texts, goals;
    for (const QString& field : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = field.indexOf(QLatin1Char('='));
        // Blank fields are skipped, so a trailing "; " does no harm; text without '=' or with
        // nothing before it is an error.
        if (eq <= 0) {
            if (field.trimmed().isEmpty())
                continue;
            *why = QStringLiteral("a step field is name=value: '%1'").arg(field.trimmed());
            return false;
        }
        const QString name = field.left(eq).trimmed().toLower();
        const QString value = field.mid(eq + 1).trimmed();
        if (name == QLatin1String("message")) {
            head = value;
        } else if (name == QLatin1String("texts")) {
            texts = value;
        } else if (name == QLatin1String("values")) {
            const QStringList parts = value.split(QLatin1Char(','));
            // The bound keeps the loop within the three value fields. With fewer numbers the
            // remaining fields keep their defaults, and an empty place as in "1,,3" fails because
            // it is no number.
            if (parts.isEmpty() || parts.size() > 3) {
                *why = QStringLiteral("values are up to three numbers");
                return false;
            }
            for (int i = 0; i < parts.size(); ++i) {
                if (!valueBits(parts.at(i), step.valueBits[i])) {
                    *why = QStringLiteral("a value is a number, <n/a> or bits:0x...");
                    return false;
                }
            }
            step.hasValues = true;
        } else if (name == QLatin1String("unit")) {
            if (!number(value, step.unit) || step.unit < 0 || step.unit > 0xFFFF) {
                *why = QStringLiteral("unit is a line number of the unit catalogue");
                return false;
            }
        } else if (name == QLatin1String("data")) {
            QByteArray hex = value.toLatin1();
            hex.replace(' ', "");
            const QByteArray bytes = QByteArray::fromHex(hex);
            // fromHex() skips characters that are no hex digits and pads an odd count, so its
            // result alone shows no error. Turning the bytes back into text does: "123" becomes 01
            // 23, which reads "0123" and differs. An empty value passes and means a block of no
            // bytes.
            if (bytes.toHex().compare(hex, Qt::CaseInsensitive) != 0 || bytes.size() > 255) {
                *why = QStringLiteral("data takes up to 255 hexadecimal bytes");
                return false;
            }
            step.ecuData = bytes;
            step.hasEcuData = true;
        } else if (name == QLatin1String("on")) {
            goals = value;
        } else if (name == QLatin1String("store")) {
            const int colon = value.indexOf(QLatin1Char(':'));
            const QString where = value.left(colon).trimmed().toLower();
            int code = -1;
            if (colon < 0 || !number(value.mid(colon + 1), code) || code < 0
                || (where != QLatin1String("info") && where != QLatin1String("parameter"))) {
                *why = QStringLiteral("store is info:CODE or parameter:CODE");
                return false;
            }
            step.store = where == QLatin1String("info") ? TSimActivationStep::Store::Info
                                                        : TSimActivationStep::Store::Parameter;
            step.storeCode = code;
        } else {
            *why = QStringLiteral("unknown step field %1").arg(name);
            return false;
        }
    }
    // Parsed after the loop because message and texts may stand in either order but are read
    // together.
    if (head.isEmpty() || !parseMessageText(head, texts, step.message)) {
        *why = QStringLiteral("a step needs message=number,valueType,kind,format,entryLength and texts up to "
                              "four kind:code pairs");
        return false;
    }
    // The order of the goals is kept and matters: the answer methods go through them from the
    // front and act on the first one reached.
    for (const QString& g : goals.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        TSimActivationGoal goal;
        if (!parseGoal(g, goal, why))
            return false;
        step.on.append(goal);
    }
    // Needs the parsed message, as the default depends on its format, kind and entry length. An
    // empty on= gets the default too.
    if (step.on.isEmpty())
        step.on.append(defaultGoal(step.message));
    out = step;
    return true;
}

bool TSimScenario::parseActivationScript(int number, const QStringList& steps, TSimActivationScript& out,
                                         QString* why)
{
    TSimActivationScript script;
    script.number = number;
    for (int i = 0; i < steps.size(); ++i) {
        TSimActivationStep step;
        QString inner;
        if (!parseActivationStep(steps.at(i), step, &inner)) {
            if (why)
                *why = QStringLiteral("step %1: %2").arg(i + 1).arg(inner);
            return false;
        }
        script.steps.append(step);
    }
    // A goal may point forward, so targets are checked only when the number of steps is known.
    // With three steps, ">4" was stored as 3, which is not below 3, and is refused as step 4. The
    // negative marks for next and end pass.
    for (int i = 0; i < script.steps.size(); ++i) {
        for (const TSimActivationGoal& g : std::as_const(script.steps.at(i).on)) {
            if (g.target >= script.steps.size()) {
                if (why)
                    *why = QStringLiteral("step %1: no step %2 to go to").arg(i + 1).arg(g.target + 1);
                return false;
            }
        }
    }
    out = script;
    return true;
}

// With two scripts of one number the first is used. The pointer leads into activationScripts and
// holds only as long as that list is not changed.
const TSimActivationScript* TSimScenario::activationScript(int number) const
{
    for (const TSimActivationScript& s : activationScripts) {
        if (s.number == number)
            return &s;
    }
    return nullptr;
}

QString TSimScenario::activationFormatHelp()
{
    return QStringLiteral(
        "  [activation N]  the script of activation N (the number the tester starts, 0 to 255):\n"
        "    step=message=number,valueType,kind,format,entryLength; texts=kind:code,...;\n"
        "         values=v1,v2,v3; unit=U; data=0011...; on=goal|goal...; store=info:C\n"
        "                one line per message, in order; the module sends the message until a goal\n"
        "                is met, then goes on to the next step (after the last one it ends the\n"
        "                activation). kind as sent: 1 keys, 2 hexadecimal entry, 0x12 decimal\n"
        "                entry, 0x22 string answer, 0x32 no entry shown, 80 save and 81 load the\n"
        "                control-unit data (data= is the block read, else [module] ecu_data),\n"
        "                0 texts only; format 0x20 or above takes kind and valueType as given\n"
        "                (valueType: display type, decimals in its high nibble). values: the\n"
        "                first, second and third value field (numbers, <n/a> or bits:0x...);\n"
        "                unit: line of the unit catalogue.\n"
        "    goals:      key:N (the answer N), any (any answer), answers:N (N answers: a numeric\n"
        "                entry), string:N (a string answer of N characters), polls:N (N message\n"
        "                requests), stay, group / nogroup (the entry's digits name a group of\n"
        "                [groups] the module offers / does not offer; group switches the lists);\n"
        "                each may end in >S (go to step S, from 1) or >end.\n"
        "                Default: any for keys and data, answers:length and string:length for\n"
        "                entries, polls:5 for texts only.\n"
        "    store:      info:C or parameter:C: a string answer that moves the step on becomes\n"
        "                the text of info C (the value of parameter C), as a coding stores a code.\n");
}

// --- the module's side ---------------------------------------------------------

const TSimActivationStep* TModuleSimulator::currentActivationStep() const
{
    // Null stands for no script, a script that has ended or a step outside the list, so callers
    // need just one test. The pointer leads into the scenario's own list.
    if (scriptNumber < 0 || scriptEnded)
        return nullptr;
    const TSimActivationScript* script = sc.activationScript(scriptNumber);
    if (!script || scriptStep < 0 || scriptStep >= script->steps.size())
        return nullptr;
    return &script->steps.at(scriptStep);
}

void TModuleSimulator::startActivationScript(int number)
{
    const TSimActivationScript* script = sc.activationScript(number);
    // -1 marks an activation without a script; the message and answer methods then fall back to
    // the scenario's single activation message.
    scriptNumber = script ? number : -1;
    scriptStep = 0;
    valuesStep = -1;
    stepPolls = 0;
    stepAnswers.clear();
    // A script without steps is over as soon as it starts, so the first message request gets the
    // end message and the next status reports the end.
    scriptEnded = script && script->steps.isEmpty();
    plainCancelled = false;
}

void TModuleSimulator::advanceActivationStep(int target)
{
    // Moves to another step: target -1 is the next one, -2 the end, any other number an index from
    // 0. Going past the last step also ends the script. Polls and answers are cleared on each way
    // out, so what was given for one message does not count for the next, even when a goal leads
    // back to the same step.
    const TSimActivationScript* script = sc.activationScript(scriptNumber);
    const int count = script ? script->steps.size() : 0;
    const int next = target == -1 ? scriptStep + 1 : target;
    if ((target == -2 || next >= count) && erasing && holdErase(EraseStep::CarriedOut)) {
        // Held before its end: the errors are erased, the message it was
        // at stands and the status says the erase still runs.
        eraseStoredErrors();
        // The errors are gone already; with the flag cleared, a later status answer does not erase
        // them a second time.
        erasing = false;
        stepPolls = 0;
        stepAnswers.clear();
        return;
    }
    scriptStep = next;
    stepPolls = 0;
    stepAnswers.clear();
    if (target == -2 || scriptStep >= count) {
        // One past the last step, also when a goal jumped to the end from an earlier one, so
        // activationScriptStep() then gives the number of steps.
        scriptStep = count;
        scriptEnded = true;
    }
}

// Judges a goal by what has gathered since the step began: the answers in stepAnswers or the
// requests counted in stepPolls. It changes nothing; moving on is left to the caller.
bool TModuleSimulator::stepGoalReached(const TSimActivationGoal& goal) const
{
    switch (goal.kind) {
    case TSimActivationGoal::Key:
        // Only the latest answer counts, so 3 followed by 5 reaches key:5 and earlier wrong keys
        // do no harm.
        return !stepAnswers.isEmpty() && stepAnswers.last() == goal.value;
    case TSimActivationGoal::Any:
        return !stepAnswers.isEmpty();
    case TSimActivationGoal::Answers:
        return stepAnswers.size() >= goal.value;
    case TSimActivationGoal::String:
        // Goes by stringAnswers() and not by the bare length, because answers that close the
        // string follow its characters.
        return stepAnswers.size() >= TSimActivationGoal::stringAnswers(goal.value);
    case TSimActivationGoal::Polls:
        return stepPolls >= goal.value;
    case TSimActivationGoal::Stay:
        return false;
    case TSimActivationGoal::Group:
    case TSimActivationGoal::NoGroup: {
        const int group = askedGroup();
        // As long as the answers name no group, neither goal is met; otherwise nogroup would fire
        // on a half-typed entry.
        if (group < 0)
            return false;
        // One comparison serves both goals: an offered group meets Group, one not offered meets
        // NoGroup.
        return (goal.kind == TSimActivationGoal::Group) == groupOffered(group);
    }
    }
    return false;
}

int TModuleSimulator::activationScriptNumber() const
{
    QMutexLocker lock(&mutex);
    return activationRunning ? scriptNumber : -1;
}

int TModuleSimulator::activationScriptStep() const
{
    QMutexLocker lock(&mutex);
    // Counts from 0, unlike the scenario text. It is not reset when the activation ends, so the
    // place reached can still be read afterwards.
    return scriptStep;
}

QByteArray TModuleSimulator::answerActivationStart(const TSimRequest& r, QString&)
{
    // The request's parameter is used twice: as the place in the activation list, which tells
    // whether this is the erase, and as the number of the script. A start during a running
    // activation begins afresh.
    activationRunning = true;
    // The tester starts an entry of the module's activation list by its
    // place; the entry listed with code 0 erases the stored errors.
    erasing = r.parameter < sc.activations.size() && sc.activations.at(r.parameter) == 0;
    startActivationScript(r.parameter);
    // Cleared before holdErase() is asked, so a hold left from an earlier erase does not carry
    // over, and one set at the start of this erase is not wiped.
    eraseHeld = EraseStep::None;
    if (erasing)
        holdErase(EraseStep::Started);
    return reply(r, 0x62, r.data);
}

QByteArray TModuleSimulator::answerActivationMessage(const TSimRequest& r, QString&)
{
    // Answers with the current step's message, then counts the request, so a polls goal takes
    // effect one request later: with polls:5 the fifth request still gets this message and the
    // sixth gets the next one. A script that has ended, or an erase held at its start, gives the
    // end message instead.
    if (activationRunning && scriptNumber >= 0) {
        // Held at its start, the erase has sent none of its messages.
        const TSimActivationStep* step = eraseHeld == EraseStep::Started ? nullptr : currentActivationStep();
        if (!step)
            return reply(r, 0x62, simwire::messageBytes(endMessage()));
        const QByteArray out = simwire::messageBytes(step->message);
        // The values request that follows belongs to this message, also
        // when the polls below move the script on.
        valuesStep = scriptStep;
        // Held at one of its messages, the erase stays there.
        if (eraseHeld != EraseStep::None)
            return reply(r, 0x62, out);
        ++stepPolls;
        if (erasing && scriptStep == 0 && holdErase(EraseStep::FirstMessage))
            return reply(r, 0x62, out);
        // Polls count the requests the message has been answered to.
        for (const TSimActivationGoal& g : step->on) {
            // Answer goals are left to answerActivationAnswer(). The first polls goal reached
            // decides, and the loop must stop there because advancing resets the poll count.
            if (g.kind == TSimActivationGoal::Polls && stepGoalReached(g)) {
                advanceActivationStep(g.target);
                break;
            }
        }
        return reply(r, 0x62, out);
    }
    // After a cancel the end message leads the tester to ask for the status, where the end is
    // reported.
    if (activationRunning && plainCancelled)
        return reply(r, 0x62, simwire::messageBytes(endMessage()));
    // Without a script the same message is sent on each request and no count is kept. When nothing
    // runs, initialMessage decides between that message and an empty default one.
    return reply(r, 0x62, simwire::messageBytes((activationRunning || sc.initialMessage) ? sc.activationMessage
                                                                                          : TSimMessage()));
}

QByteArray TModuleSimulator::answerActivationAnswer(const TSimRequest& r, QString&)
{
    // Collects the answer and moves the script on if that reaches a goal. While an erase is held,
    // answers are acknowledged but not collected, so the script stays where it is. The reply
    // repeats the request's data in each case, so it does not tell whether the answer had an
    // effect.
    if (activationRunning && scriptNumber >= 0 && eraseHeld == EraseStep::None) {
        if (const TSimActivationStep* step = currentActivationStep()) {
            stepAnswers.append(r.parameter);
            for (const TSimActivationGoal& g : step->on) {
                // Polls goals are skipped because their count changes with message requests, not
                // with answers.
                if (g.kind != TSimActivationGoal::Polls && stepGoalReached(g)) {
                    // The group switch and the storing of a string both read stepAnswers, so they
                    // have to come before advanceActivationStep(), which clears it.
                    if (g.kind == TSimActivationGoal::Group)
                        switchGroup(askedGroup());
                    if (g.kind == TSimActivationGoal::String)
                        keepStringAnswer(*step, g.value);
                    advanceActivationStep(g.target);
                    break;
                }
            }
        }
    } else if (activationRunning && scriptNumber < 0 && r.parameter == CANCEL_KEY && !asksEntry(sc.activationMessage)) {
        // An activation the scenario gives no script takes the cancel, as
        // every module does: it ends (the answer is kept all the same).
        plainCancelled = true;
    }
    return reply(r, 0x62, r.data);
}

// Reports whether the activation still runs and does the clean-up when it does not. This is also
// where an erase without a hold takes effect: the stored errors go when its end is reported, not
// at its last message.
QByteArray TModuleSimulator::answerActivationStatus(const TSimRequest& r, QString&)
{
    // The tester's stop (128) breaks a running activation off: an erase
    // stopped so erases nothing, only one the module ran to its end does.
    // A cancelled one neither.
    const bool stopped =
        (r.parameter == 128 && activationRunning && !(scriptNumber >= 0 && scriptEnded)) || plainCancelled;
    // Has to follow the computation of stopped, which still needs to know whether the activation
    // was running. A 128 that comes after the script has ended is not a break-off, so the erase
    // still counts.
    if (r.parameter == 128)
        activationRunning = false;
    if (activationRunning && ((scriptNumber >= 0 && scriptEnded) || plainCancelled))
        activationRunning = false;  // reported once: the tester ends its side
    QByteArray out(4, '\0');
    // The last of the four bytes carries the state: 0 while the activation runs, 3 when it is over
    // or none was started.
    out[3] = static_cast<char>(activationRunning ? 0 : 3);
    if (!activationRunning) {
        scriptNumber = -1;
        plainCancelled = false;
        eraseHeld = EraseStep::None;
        if (erasing) {
            // Cleared before the errors are erased, so further status requests do not erase again.
            erasing = false;
            if (!stopped)
                eraseStoredErrors();
        }
    }
    return reply(r, 0x62, out);
}

QByteArray TModuleSimulator::answerActivationValues(const TSimRequest& r, QString&)
{
    // On the wire: the value of the second field (the only one of display
    // type 2), then the first field's, then the third field's.
    unsigned int wire[3];
    // Line of the unit catalogue sent when the step brings no values of its own.
    int unit = 3;
    const TSimActivationStep* step = currentActivationStep();
    if (const TSimActivationScript* script = scriptNumber >= 0 ? sc.activationScript(scriptNumber) : nullptr) {
        // The step whose message was sent last goes before the current one. If the fifth poll of
        // step 1 moved the script to step 2, the tester still shows step 1 and gets its values.
        // Before any message was sent valuesStep is -1 and the current step is used.
        if (valuesStep >= 0 && valuesStep < script->steps.size())
            step = &script->steps.at(valuesStep);
    }
    if (step && step->hasValues) {
        // Scenario order becomes wire order: values=10,20,30 goes out as 20, 10, 30.
        wire[0] = step->valueBits[1];
        wire[1] = step->valueBits[0];
        wire[2] = step->valueBits[2];
        unit = step->unit;
    } else {
        // Already in wire order: the first field shows 3.5, the second 1.5 and the third 2.5.
        const float v[3] = {1.5f, 3.5f, 2.5f};
        for (int i = 0; i < 3; ++i)
            std::memcpy(&wire[i], &v[i], sizeof wire[i]);
    }
    // Six zero bytes, two for the unit with the high byte first, and three values of four bytes
    // make 20 bytes. A unit of 258 is sent as 01 02.
    QByteArray out(6, '\0');
    out.append(static_cast<char>((unit >> 8) & 0xFF));
    out.append(static_cast<char>(unit & 0xFF));
    for (unsigned int bits : wire)
        putBe32(out, bits);
    return reply(r, 0x62, out);
}

QByteArray TModuleSimulator::answerEcuDataRead(const TSimRequest& r, QString&)
{
    // A step's own block goes before the module's, even when it is empty, as hasEcuData and not
    // the size decides. With no current step the module's block is sent.
    const TSimActivationStep* step = currentActivationStep();
    return reply(r, 0x62, step && step->hasEcuData ? step->ecuData : sc.ecuData);
}

// Turns the collected answers into text, records it with the number of the activation and, if the
// step says so, stores it as an info or a parameter. Must run while stepAnswers still holds this
// step's answers.
void TModuleSimulator::keepStringAnswer(const TSimActivationStep& step, int length)
{
    // The characters come first, padded to the length with 0xFE; what
    // follows them only closes the answer.
    TSimStringAnswer answer;
    answer.activation = scriptNumber;
    for (int i = 0; i < length && i < stepAnswers.size(); ++i) {
        const int c = stepAnswers.at(i);
        // Drops the 0xFE padding as well as 0 and 0xFF. With length 5, the answers 'A', 'B', 0xFE,
        // 0xFE, 0xFE give "AB".
        if (c > 0 && c < 0xFE)
            answer.text.append(static_cast<char>(c));
    }
    // Recorded whether or not the step stores the text anywhere.
    stringAnswers.append(answer);
    if (step.store == TSimActivationStep::Store::Info) {
        for (TSimInfo& item : sc.infos) {
            if (item.code == step.storeCode)
                item.text = answer.text.left(20);
        }
        infoStored(step.storeCode);
    } else if (step.store == TSimActivationStep::Store::Parameter) {
        bool ok = false;
        const float value = QString::fromLatin1(answer.text).toFloat(&ok);
        for (TSimParameter& p : sc.parameters) {
            // A text that is no number leaves the parameter as it was. "12.5" is stored as the
            // float pattern 0x41480000.
            if (p.code != step.storeCode || !ok)
                continue;
            std::memcpy(&p.bits, &value, sizeof p.bits);
            p.periodMs = 0;
        }
    }
}

QList<TSimStringAnswer> TModuleSimulator::stringAnswersTaken() const
{
    QMutexLocker lock(&mutex);
    // The entries stay in the simulator, so a second call returns them again together with any
    // that came since.
    return simcopy::unshared(stringAnswers);
}
