// The emulator's side of the control-unit link and of the module's reset
// line: a scan that runs for a few status answers, a control unit that drops
// its link, a vehicle that stops answering, the reset pulsed by a stand-in
// pinctl, and the log of what was answered.

#include "link/kvomframe.h"
#include "sim/modulesim.h"

#include <QFile>
#include <QMutexLocker>

#include <chrono>

using namespace TKvomFrame;

namespace {

// The clock is monotonic, so setting the system time does not shift a pause or the polling
// interval. A single value means nothing by itself; the code here works with differences between
// two readings.
qint64 linkNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Requests the module passes on to the control unit.
bool forControlUnit(const QString& name)
{
    // STATUS is not in the list, so a module whose vehicle is lost still answers status requests,
    // while START0, KEEPALIVE and the value requests go unanswered.
    static const QStringList names = {
        QStringLiteral("START0"), QStringLiteral("PX"), QStringLiteral("SX"), QStringLiteral("IX"),
        QStringLiteral("EV"), QStringLiteral("PV"), QStringLiteral("SV"), QStringLiteral("PM"),
        QStringLiteral("PA"), QStringLiteral("SA"), QStringLiteral("PB"), QStringLiteral("SB"),
        QStringLiteral("PT"), QStringLiteral("ST"), QStringLiteral("PC"), QStringLiteral("SC"),
        QStringLiteral("AX"), QStringLiteral("AS"), QStringLiteral("AV"), QStringLiteral("AQ"),
        QStringLiteral("MSG"), QStringLiteral("ECUDATA"), QStringLiteral("ECUDATAW"),
        QStringLiteral("KEEPALIVE"),
    };
    return names.contains(name);
}

bool isValueRequest(const QString& name)
{
    // These names stand in the list of forControlUnit too. That is why the request that passes the
    // vehicle_lost_after limit is itself left without an answer. MSG and the activation requests
    // do not count towards the limit.
    static const QStringList names = {
        QStringLiteral("PX"), QStringLiteral("SX"), QStringLiteral("IX"), QStringLiteral("EV"),
        QStringLiteral("PV"), QStringLiteral("SV"), QStringLiteral("PM"),
    };
    return names.contains(name);
}

// The message answer of a step at which pause_in_step pauses: the tester
// has had the step's message (and its values) before.
constexpr int kPauseStepAnswer = 3;

// Writes one byte and renews the checksum: the last two bytes are cut off and calculated again
// over the changed frame, or the tester would get a frame whose checksum does not fit. The index
// must lie ahead of those two bytes; the callers check the size first.
void setByte(QByteArray& reply, int at, unsigned char value)
{
    reply[at] = static_cast<char>(value);
    reply.chop(2);
    appendChecksum(reply);
}

} // namespace

// Answers true only when the module vanishes; the reply is then empty and the caller has to return
// without touching it. A pause answers false and leaves the reply whole, so the caller goes on
// adjusting it. A negative limit switches its case off.
bool TModuleSimulator::vanishOrPause(int count, int vanishAfter, int pauseAfter, QByteArray& reply)
{
    // The count includes the present request: with vanish_after=8 seven status requests are
    // answered and the eighth is not. Vanishing is tested first, so it wins when both limits are
    // reached together.
    if (vanishAfter >= 0 && count >= vanishAfter) {
        // The worker closes the line once this frame is done.
        vanishing = true;
        reply.clear();
        return true;
    }
    // The worker holds this answer for the pause (holdForPause).
    if (pauseAfter >= 0 && count >= pauseAfter && sc.pauseMs > 0 && !pauseServed.exchange(true))
        pauseDueMs = sc.pauseMs;
    return false;
}

// Edits the finished reply just before it goes out, to play the faults of the scenario. The order
// matters: START0 first resets the counters of the link, then a lost vehicle silences requests,
// then the activation and status cases count and change what is left. An empty reply means no
// answer. The mutex is held throughout, as the tester's thread may change the same state.
void TModuleSimulator::adjustAnswer(const QByteArray& frame, const QString& name, QByteArray& reply)
{
    QMutexLocker lock(&mutex);
    if (name == QLatin1String("START0")) {
        // The limits of the scenario count from the start of a link, so each START0 begins them
        // anew. This also ends an earlier noUnit state and lets message kind 6 be announced again.
        statusSinceLink = 0;
        scanBusyLeft = sc.scanBusy;
        infoReadingLeft = sc.infoReading;
        scanMessagesSinceLink = 0;
        dropPending = false;
        noUnit = false;
        kind6Served = false;
        linkStartedMs = linkNowMs();
    }
    // Starting activation 255 is what message kind 6 asks for, so from here on the status no
    // longer announces it until the next START0.
    if (name == QLatin1String("AX") && frame.size() > 12 && static_cast<unsigned char>(frame.at(12)) == 255)
        kind6Served = true;
    if (name == QLatin1String("IX") && infoReadingLeft > 0 && linked.load() && reply.size() > 11) {
        // The size test guarantees at least one data byte: in a reply of 12 bytes the loop fills
        // index 9 alone, and bytes 10 and 11 are the checksum, which is then made anew.
        --infoReadingLeft;
        // The module has not read the value yet: every data byte 0xFE.
        for (int i = 9; i < reply.size() - 2; ++i)
            reply[i] = static_cast<char>(0xFE);
        reply.chop(2);
        appendChecksum(reply);
    }
    // The counter is raised before it is compared, and only while the limit is set. With
    // vehicle_lost_after=50 fifty value requests are answered; the 51st sets the flag and falls
    // into the next test, which empties its reply.
    if (isValueRequest(name) && sc.vehicleLostAfter >= 0 && ++valueRequests > sc.vehicleLostAfter)
        vehicleLost = true;
    if (vehicleLost.load() && forControlUnit(name)) {
        // Returning here also keeps the activation counters and the AQ list below unchanged: a
        // request that never reached the control unit has no effect there.
        reply.clear();
        return;
    }
    // The limit keeps the list from growing without end in a long run; later values are dropped
    // until clearAnswered empties it.
    if (name == QLatin1String("AQ") && frame.size() > 12 && aqValues.size() < 100000)
        aqValues.append(static_cast<unsigned char>(frame.at(12)));
    if (name == QLatin1String("AX")) {
        // Both counters belong to one activation, so a new AX must set them back, or the second
        // activation would end or pause too early.
        activationStatusRequests = 0;
        activationPolls = 0;
    }
    // The counter is raised inside the call, after the test for a running activation, so message
    // requests outside an activation do not count.
    if (name == QLatin1String("MSG") && activationRunning
        && vanishOrPause(++activationPolls, sc.vanishAfterPolls, sc.pauseAfterPolls, reply))
        return;
    // Requests with 128 in byte 12 are not counted. With activation_ends_after=3 the third counted
    // request finds its reply changed to report the end, and activationRunning goes false, so this
    // happens once per activation.
    if (name == QLatin1String("AS") && frame.size() > 12 && static_cast<unsigned char>(frame.at(12)) != 128
        && activationRunning && reply.size() > 12 && sc.activationEndsAfter >= 0
        && ++activationStatusRequests >= sc.activationEndsAfter) {
        activationRunning = false;
        setByte(reply, 12, 3);  // the activation has ended
        // Stored errors are erased when the activation ends here, not when it starts; clearing the
        // flag first keeps a later activation from erasing again.
        if (erasing) {
            erasing = false;
            eraseStoredErrors();
        }
    }

    // The pauses at a moment of the live reading or of an activation step.
    if (sc.pauseMs > 0 && !reply.isEmpty() && !pauseServed.load()) {
        // The time runs from the last START0. Nothing wakes up at that moment: the pause falls on
        // the first answer made once the time is over.
        const bool afterMs = sc.pauseAfterMs >= 0 && linked.load() && linkNowMs() - linkStartedMs >= sc.pauseAfterMs;
        // The scenario counts steps from 1, valuesStep from 0: pause_in_step=2 matches valuesStep
        // 1, and there the pause waits until stepPolls has reached 3.
        const bool inStep = sc.pauseInStep > 0 && name == QLatin1String("MSG") && scriptNumber >= 0
                            && valuesStep == sc.pauseInStep - 1 && stepPolls >= kPauseStepAnswer;
        // The exchange comes last, so the single pause is used up only when one of the two moments
        // has really come. The same flag serves vanishOrPause and pauseAt, so whichever comes
        // first takes it.
        if ((afterMs || inStep) && !pauseServed.exchange(true))
            pauseDueMs = sc.pauseMs;
    }

    // Fifteen bytes are the least that hold bytes 10 to 12 ahead of the two checksum bytes at 13
    // and 14.
    if (name == QLatin1String("STATUS") && reply.size() >= 15) {
        if (linked.load()) {
            // The counter rises with each status answer while linked, even when neither limit is
            // set, because the cases below compare against it.
            if (vanishOrPause(++statusSinceLink, sc.vanishAfter, sc.pauseAfter, reply))
                return;
            // The comparison is for equality, so the drop happens once per link. With
            // drop_after=20 the twentieth status request sets both flags, and the same answer goes
            // on to report the end below.
            if (sc.dropLinkAfter >= 0 && statusSinceLink == sc.dropLinkAfter) {
                dropPending = true;
                linked = false;
            }
            if (sc.noUnitAfter >= 0 && statusSinceLink >= sc.noUnitAfter)
                noUnit = true;
        }
        const unsigned char ended = sc.dropStatus == 44 ? 0x81 : 0x80;
        // The window is half open: with unit_drop_after=10 and unit_back_after=5 the answers 10 to
        // 14 report the unit as away, and the 15th is normal again.
        const bool unitAway = linked.load() && sc.unitDropAfter >= 0 && statusSinceLink >= sc.unitDropAfter
                              && statusSinceLink < sc.unitDropAfter + sc.unitBackAfter;
        // The first matching case wins. The end of a link is reported once, as the flag is cleared
        // here; dropEcuLink sets the same flag, so its drop is reported by the next status answer
        // too. A missing unit, by contrast, is reported until START0 or a reset.
        if (dropPending) {
            dropPending = false;
            setByte(reply, 12, ended);  // the control-unit link has ended
        } else if (noUnit) {
            setByte(reply, 12, ended);  // no control unit answers
        } else if (unitAway) {
            // Byte 11 is written before setByte, so the new checksum covers it as well.
            reply[11] = 0;
            setByte(reply, 12, 1);  // the unit does not answer for the moment
        } else if (scanBusyLeft > 0 && linked.load()) {
            // The scan counts down only in answers that reach this case; while the unit is away
            // its remaining busy answers are kept for later.
            --scanBusyLeft;
            reply[11] = 0;
            setByte(reply, 12, 1);  // still searching
        } else if (linked.load() && !kind6Served && sc.messageKind6After >= 0
                   && statusSinceLink >= sc.messageKind6After) {
            // Message kind 6: the module wants the tester to run activation 255.
            setByte(reply, 10, static_cast<unsigned char>(reply.at(10)) | 1);
            setByte(reply, 12, 6);
        }
    }
}

QStringList TModuleSimulator::answeredRequests() const
{
    QMutexLocker lock(&mutex);
    return simcopy::unshared(answered);
}

void TModuleSimulator::clearAnswered()
{
    QMutexLocker lock(&mutex);
    answered.clear();
    aqValues.clear();
}

QList<int> TModuleSimulator::activationAnswers() const
{
    QMutexLocker lock(&mutex);
    return simcopy::unshared(aqValues);
}

// Holding the line twice changes nothing, and a release without a hold returns early, so the reset
// counter counts complete pulses. The scenario itself is not reset here.
void TModuleSimulator::setResetLine(bool held)
{
    QMutexLocker lock(&mutex);
    if (held) {
        inReset = true;
        return;
    }
    if (!inReset.load())
        return;
    // Out of reset the module starts from nothing.
    forgetSystem();
    muxPolls = 0;
    activationRunning = false;
    scriptNumber = -1;
    dropPending = false;
    scanBusyLeft = 0;
    infoReadingLeft = 0;
    noUnit = false;
    speed = 38400;
    linked = false;
    resets++;
    // Cleared last, so that whoever reads the flag without the mutex does not see the module
    // running before its state is back at the start.
    inReset = false;
}

void TModuleSimulator::watchResetFile(const QString& path)
{
    QMutexLocker lock(&mutex);
    resetFile = path;
    // Reading begins at the present end of the file, so resets logged before the watch started are
    // not played again. A file that does not exist yet has size 0 and is read from its beginning.
    resetFileOffset = path.isEmpty() ? 0 : QFile(path).size();
}

void TModuleSimulator::dropEcuLink()
{
    QMutexLocker lock(&mutex);
    dropPending = true;
    linked = false;
}

// Bringing the vehicle back also switches off vehicle_lost_after; otherwise the scenario could
// lose it again after the same number of value requests.
void TModuleSimulator::setVehicleLinkLost(bool lost)
{
    QMutexLocker lock(&mutex);
    vehicleLost = lost;
    valueRequests = 0;
    if (!lost)
        sc.vehicleLostAfter = -1;
}

void TModuleSimulator::pollResetFile()
{
    const qint64 now = linkNowMs();
    // Limits looking at the file to once in 10 ms, however often the caller comes by.
    if (now - resetFileCheckedMs < 10)
        return;
    resetFileCheckedMs = now;

    QString path;
    qint64 offset;
    {
        // Path and offset are copied under the mutex and the file is read without it, so slow file
        // access does not block the other methods.
        QMutexLocker lock(&mutex);
        path = resetFile;
        offset = resetFileOffset;
    }
    if (path.isEmpty())
        return;
    QFile file(path);
    const qint64 size = file.size();
    if (size < offset) {
        offset = 0;  // the file was started again
        resetFileLine.clear();
    }
    if (size == offset || !file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return;
    // At most 65536 bytes are taken per pass. The offset moves by what was really read, so the
    // rest follows at the next poll.
    const QByteArray added = file.read(qMin<qint64>(size - offset, 1 << 16));
    {
        QMutexLocker lock(&mutex);
        resetFileOffset = offset + added.size();
    }
    // A line may arrive in two pieces; the part without its line end stays here until the rest has
    // been read.
    resetFileLine += added;
    for (;;) {
        const int end = resetFileLine.indexOf('\n');
        if (end < 0)
            break;
        const QList<QByteArray> words = resetFileLine.left(end).simplified().split(' ');
        resetFileLine.remove(0, end + 1);
        const int at = words.indexOf("-resetkvom");
        // For '... -resetkvom on' the word after the key decides. A line without the key, or with
        // nothing behind it, is passed over.
        if (at < 0 || at + 1 >= words.size())
            continue;
        // setResetLine locks the mutex itself, so it must not be held here. Pulses are played in
        // file order, even when on and off arrive in one read.
        if (words.at(at + 1) == "on")
            setResetLine(true);
        else if (words.at(at + 1) == "off")
            setResetLine(false);
    }
    if (resetFileLine.size() > 4096)
        resetFileLine.clear();
}

// Reads one key of the scenario's link section. On a false answer the reason is in why, if the
// caller passed one.
bool TSimScenario::parseLinkKey(const QString& key, const QString& value, TSimScenario& s, QString* why)
{
    // The target is written only when the whole text is a decimal number not below the limit.
    // Negative values are refused, so a case that -1 switches off stays off by leaving its key
    // out.
    auto number = [&](int& out, int lowest) {
        bool ok = false;
        const int v = value.trimmed().toInt(&ok, 10);
        if (!ok || v < lowest) {
            if (why)
                *why = QStringLiteral("%1 takes a number").arg(key);
            return false;
        }
        out = v;
        return true;
    };
    if (key == QLatin1String("scan_busy"))
        return number(s.scanBusy, 0);
    if (key == QLatin1String("info_reading"))
        return number(s.infoReading, 0);
    if (key == QLatin1String("no_unit_after"))
        return number(s.noUnitAfter, 1);
    if (key == QLatin1String("drop_after"))
        return number(s.dropLinkAfter, 1);
    // The counters are raised before they are compared, so the first answer is number 1 and a
    // limit of 0 would name no answer.
    if (key == QLatin1String("vanish_after"))
        return number(s.vanishAfter, 1);
    if (key == QLatin1String("pause_after"))
        return number(s.pauseAfter, 1);
    if (key == QLatin1String("pause_ms"))
        return number(s.pauseMs, 1);
    if (key == QLatin1String("vanish_after_polls"))
        return number(s.vanishAfterPolls, 1);
    if (key == QLatin1String("pause_after_polls"))
        return number(s.pauseAfterPolls, 1);
    // Zero is allowed here: the pause then comes with the first answer once the link is up.
    if (key == QLatin1String("pause_after_ms"))
        return number(s.pauseAfterMs, 0);
    if (key == QLatin1String("pause_in_step"))
        return number(s.pauseInStep, 1);
    if (key == QLatin1String("drop_status")) {
        if (!number(s.dropStatus, 43) || s.dropStatus > 44) {
            // This text replaces the one that number() may have set, so 42, 45 and a word all get
            // the same message.
            if (why)
                *why = QStringLiteral("drop_status is 43 or 44");
            return false;
        }
        return true;
    }
    if (key == QLatin1String("unit_drop_after"))
        return number(s.unitDropAfter, 1);
    if (key == QLatin1String("unit_back_after"))
        return number(s.unitBackAfter, 1);
    if (key == QLatin1String("apply_latency_ms"))
        return number(s.applyLatencyMs, 0);
    if (key == QLatin1String("errors_back_after"))
        return number(s.errorsBackAfterMs, 0);
    if (key == QLatin1String("vehicle_lost_after"))
        return number(s.vehicleLostAfter, 0);
    if (key == QLatin1String("activation_ends_after"))
        return number(s.activationEndsAfter, 1);
    if (key == QLatin1String("message_kind6_after"))
        return number(s.messageKind6After, 0);
    if (key == QLatin1String("close_unconfirmed")) {
        const QString v = value.trimmed().toLower();
        if (v != QLatin1String("true") && v != QLatin1String("false")) {
            if (why)
                *why = QStringLiteral("close_unconfirmed must be true or false");
            return false;
        }
        s.closeUnconfirmed = v == QLatin1String("true");
        return true;
    }
    if (key == QLatin1String("no_link")) {
        const QString v = value.trimmed().toLower();
        if (v != QLatin1String("true") && v != QLatin1String("false")) {
            if (why)
                *why = QStringLiteral("no_link must be true or false");
            return false;
        }
        s.noLink = v == QLatin1String("true");
        return true;
    }
    if (why)
        *why = QStringLiteral("unknown key %1").arg(key);
    return false;
}

// Describes the keys that parseLinkKey accepts; a key added or changed there needs its lines here.
QString TSimScenario::linkFormatHelp()
{
    return QStringLiteral(
        "  [link]        scan_busy=3       status answers that report a running scan (41) after\n"
        "                                  the control-unit link starts; then the list is ready\n"
        "                info_reading=2    info answers after the link starts that report the\n"
        "                                  value as still being read (shown as #)\n"
        "                drop_after=20     status answers after which the control unit drops\n"
        "                                  the link (the next answer reports it, status 43)\n"
        "                drop_status=44    drops and missing units report status 44, not 43\n"
        "                vanish_after=8    at this status answer the module is gone, as if its\n"
        "                                  process were killed: no answer, the line closes\n"
        "                pause_after=8     at this status answer the module stops for pause_ms,\n"
        "                pause_ms=20000    as a stopped process: nothing is read or answered\n"
        "                                  meanwhile, then it answers all it was sent (once)\n"
        "                vanish_after_polls=5  the same at this message request of a running\n"
        "                pause_after_polls=5   activation (counted from its start): the module\n"
        "                                  is gone, or stops for pause_ms, in the middle of it\n"
        "                pause_after_ms=3000  the same pause at the first answer this long after\n"
        "                                  the control-unit link starts (live values on show)\n"
        "                pause_in_step=2   the same pause at the third message answer of this\n"
        "                                  step of a scripted activation (its message on show)\n"
        "                unit_drop_after=10  status answers after which the unit does not answer\n"
        "                                  for a while (status 41), then answers again (42)\n"
        "                unit_back_after=5 status answers the unit stays away (41)\n"
        "                apply_latency_ms=300  each enable-list request (PT, PC, ST, SC) is\n"
        "                                  answered this much later\n"
        "                errors_back_after=3000  milliseconds after the erase activation (the\n"
        "                                  activation listed with code 0) ended, the errors it\n"
        "                                  cleared are stored again; without it they stay away\n"
        "                no_unit_after=5   status answers after which every status answer reports\n"
        "                                  that no control unit answers (status 43)\n"
        "                vehicle_lost_after=50  value requests after which the vehicle is lost:\n"
        "                                  requests for the control unit go unanswered\n"
        "                activation_ends_after=3  activation status requests after which the\n"
        "                                  module ends the activation on its own\n"
        "                message_kind6_after=2  status answers after the link starts from which\n"
        "                                  the status announces message kind 6 (run activation\n"
        "                                  255), until the tester starts activation 255\n"
        "                no_link=true      the control unit never answers the link start: every\n"
        "                                  status answer stays 'not linked' (status 40)\n"
        "                close_unconfirmed=true  the request that ends the control-unit link is\n"
        "                                  never answered: the tester's wait for it runs out\n"
        "  Reset line: with --reset-file, lines '... -resetkvom on' hold the module in reset\n"
        "  (it answers nothing) and '... -resetkvom off' start it afresh (no image, 38400).\n");
}
