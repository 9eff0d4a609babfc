#pragma once
// Stand-in for the autodiagnosis module: a pseudo-terminal whose other end
// answers module frames as the module does, driven by a scenario. It runs in
// a thread of its own; the tester opens the pty's slave (or the symlink
// published for it) like the module's serial port.

#include "sim/simbootloader.h"
#include "sim/simradio.h"
#include "sim/simscenario.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>

// One request as the answer handlers see it.
// What the emulator hands to another thread is a copy that shares no storage
// with its own lists: the emulator thread keeps appending to them, and Qt's
// implicit sharing chooses to grow a buffer in place after a relaxed test of
// its reference count, unordered with the other thread's last read of it.
namespace simcopy {
template <class T>
QList<T> unshared(const QList<T>& list)
{
    return QList<T>(list.cbegin(), list.cend());
}
inline QStringList unshared(const QStringList& list)
{
    return QStringList(list.cbegin(), list.cend());
}
inline QByteArray unshared(const QByteArray& bytes)
{
    return QByteArray(bytes.constData(), bytes.size());
}
} // namespace simcopy

namespace simwire {
// The 24 parameter bytes of a message answer (activation or scan).
QByteArray messageBytes(const TSimMessage& m);
} // namespace simwire

struct TSimRequest
{
    QByteArray frame;
    unsigned char service = 0;
    unsigned char id1 = 0;
    unsigned char id2 = 0;
    QByteArray data;              // the bytes between the head and the checksum
    unsigned char parameter = 0;  // the fourth of them: the item of most requests
};

class TModuleSimulator
{
public:
    TModuleSimulator();
    ~TModuleSimulator();

    bool loadScenario(const QString& path, QString* error = nullptr);
    TSimScenario scenario() const;
    void setScenario(const TSimScenario& scenario);
    TSimFaults faults() const;
    void setFaults(const TSimFaults& faults);

    // Opens the pseudo-terminal and starts answering. With a link name, a
    // symlink of that name is made to the pty's slave (an existing symlink is
    // replaced; any other file is left alone and the start fails).
    bool start(const QString& linkName = QString(), QString* error = nullptr);
    void stop();
    bool isRunning() const { return running.load(); }
    // The module went away by its scenario (`vanish_after`,
    // `vanish_after_polls`): its line is closed and it answers nothing more
    // until started again.
    bool vanished() const { return gone.load(); }
    // The line paused by its scenario (`pause_after`, `pause_after_polls`)
    // since the emulator started, and is answering again.
    bool pausedOnce() const { return pauseServed.load() && pauseDueMs.load() == 0; }
    // Stops the module now for ms milliseconds, as the scenario's pause
    // does, whatever the scenario says: the next request it reads is
    // answered only after the pause, so a test may pause it at the moment
    // it chooses (in the middle of a recording). It counts as the pause of
    // pausedOnce().
    void pauseNow(int ms)
    {
        pauseServed = true;
        pauseDueMs = ms;
    }
    // From pauseNow (or the scenario's pause falling due) until the module
    // answers again.
    bool pausing() const { return pauseDueMs.load() > 0; }
    // The module goes on now, as a stopped process that is let continue:
    // what was sent meanwhile is answered from here on.
    void endPause() { pauseDueMs = 0; }
    QString slavePath() const { return slave; }
    QString linkPath() const { return link; }

    // What the tester sent: every accepted frame, in order.
    QList<QByteArray> receivedFrames() const;
    void clearReceived();
    int badFrames() const { return bad.load(); }

    // Writes bytes straight to the line, bypassing the answers.
    bool sendRaw(const QByteArray& bytes);
    // When off, frames are recorded but not answered.
    void setAnswering(bool on) { answering = on; }

    QByteArray uploadedImage() const;
    void clearUploadedImage();
    int uploadWrites() const;
    // Rows the tester sent for the keys asked, in order.
    QList<QByteArray> keyRowsReceived() const;
    long currentSpeed() const { return speed.load(); }
    bool ecuLinked() const { return linked.load(); }
    QByteArray lastEcuDataWritten() const;
    // The scripted activation: its number (-1 none running) and the index of
    // the step the module is at (the step count once it has ended).
    int activationScriptNumber() const;
    int activationScriptStep() const;
    // The group of the group choice the module polls (1-based; 0 before one
    // was chosen).
    int activeGroup() const;
    // Times the erase activation (the one listed with code 0) has ended and
    // cleared the stored errors.
    int erasures() const;
    // The string answers the scripted activations took, in order.
    QList<TSimStringAnswer> stringAnswersTaken() const;
    // --- the erase held at a step (simerasehold.cpp) ---------------------
    // The erase passes faster than a test can cut it. Held at a step, the
    // module stays there, answering every request as it does at that step,
    // until released; a test may then kill or pause it exactly there. A hold
    // serves one erase: released, or at the next start, it is gone.
    enum class EraseStep {
        None,
        Started,       // the erase's start taken, none of its messages sent yet
        FirstMessage,  // its first message sent; that step does not move on
        CarriedOut,    // its last message sent and the errors erased; the end
                       // not yet reported (the status says it still runs)
    };
    void holdEraseAt(EraseStep step);
    // The step the running erase stands held at; None before it gets there
    // and once released.
    EraseStep eraseHeldAt() const;
    // The erase goes on from the step it was held at (held at CarriedOut,
    // its end is reported next).
    void releaseErase();
    // --- the codes read back after a write held (simreadbackhold.cpp) ----
    // After a write the module reads the value back from the control unit
    // before it answers it; the emulator has it at once. Held, each info a
    // scripted activation stores from now on is answered as still being
    // read (the tester shows "#") until released, so that a test can have
    // the module read the codes back at the moment it chooses.
    void holdReadBack();
    // Every info is answered as still being read, from the next request on,
    // until released: the module reads no value at all meanwhile.
    void holdAllInfos();
    // The infos held are answered with their value from the next request on.
    void releaseReadBack();
    // Info answers given as still being read by the hold so far.
    int readBackWithheld() const;
    void setVerbose(bool on) { verbose = on; }

    // Radio mode (TSimRadioDevice): the emulator is first the Bluetooth radio
    // in front of the module, answering its text dialogue and byte commands.
    void setRadioMode(bool on, const TSimRadio& radio = TSimRadio());
    bool radioMode() const;
    bool radioInCommandMode() const;
    QStringList radioConnections() const;
    QStringList radioCommands() const;      // text lines received, in order
    QList<QByteArray> radioByteCommands() const;
    int radioSpeedCode() const;
    int radioResets() const;

    // Boot loader (TSimBootloaderDevice).
    void setBootloader(const TSimBootloader& boot);
    using ProgramWrite = TSimProgramWrite;
    QList<ProgramWrite> programmingWrites() const;
    QList<int> erasedBlocks() const;
    int bootloaderAnswers() const;  // times '}' came after an announcement
    // --- link, reset and log (simlink.cpp) -------------------------------
    // Names of the requests answered, in the order the answers went out.
    QStringList answeredRequests() const;
    void clearAnswered();
    // Values the tester answered activation messages with, in order.
    QList<int> activationAnswers() const;
    // The module's reset line. Held, the module answers nothing; released,
    // it starts afresh: no image, 38400 baud, no control-unit link.
    void setResetLine(bool held);
    bool resetHeld() const { return inReset.load(); }
    int resetCount() const { return resets.load(); }
    // Follows a file that a stand-in `pinctl` appends its command lines to
    // ("... -resetkvom on" / "... -resetkvom off"); only lines written after
    // this call count. An empty path stops following.
    void watchResetFile(const QString& path);
    // The control unit drops its link: the next status answer reports it.
    void dropEcuLink();
    // The module loses the vehicle: requests for the control unit go unanswered.
    void setVehicleLinkLost(bool lost);
    bool vehicleLinkLost() const { return vehicleLost.load(); }
    // --- a module that dies (simhangup.cpp) -----------------------------
    // The module dies as a killed one does when the request of that name
    // comes (with an item of 0 or more, only the one asking for that item,
    // such as "AX" for the activation at that place): it answers nothing
    // more and hangs up its end of the line, so the tester's reads fail and
    // its port does not open again. Decided on the emulator's own thread, at
    // that frame, so a test knows what the module did before it died.
    void hangUpAt(const QString& request, int item = -1);
    // The request name that stands for whatever request comes next: the
    // module dies at once, as when it is killed in the middle of its work.
    static constexpr const char* kAnyRequest = "*";
    bool hungUp() const { return hungUpFlag.load(); }
    // The module stops for `ms` milliseconds as a stopped process does (the
    // pause of `pause_after`, and counted as that one: once per start) when
    // the request of that name (and item) comes: that request and all sent
    // meanwhile are answered afterwards.
    void pauseAt(const QString& request, int item, int ms);
    // --- systems (simsystems.cpp) ----------------------------------------
    // The system the uploaded image names (0 none, or forgotten by a reset).
    int loadedSystem() const;

    static constexpr unsigned int UPLOAD_BASE = 0xC80000;
    static constexpr int UPLOAD_MAX = 4 * 1024 * 1024;

private:
    void loop();
    void takeBytes(const unsigned char* data, int n);
    void parseFrames();
    void handleFrame(const QByteArray& frame);
    QByteArray answer(const QByteArray& frame, QString& name);
    void sendReply(QByteArray reply, const QString& name);
    // Holds the worker for a pause of the line the scenario asked for.
    void holdForPause();
    bool writeAll(const char* data, int n);
    void pace(int bytes);

    // --- answers: one handler per request kind (modulesim.cpp) -----------
    // A handler runs with the mutex held and answers the reply frame, or an
    // empty one to stay silent; `name` comes from its row and may be made
    // more precise. requestHandlers() is the table that picks them.
    using RequestHandler = QByteArray (TModuleSimulator::*)(const TSimRequest& request, QString& name);
    struct HandlerRow
    {
        int service;  // frame byte 6; -1 any
        int id1;      // frame byte 7; -1 any
        int id2;      // frame byte 8; -1 any
        const char* name;
        RequestHandler handler;
    };
    static const QList<HandlerRow>& requestHandlers();
    static QByteArray reply(const TSimRequest& r, unsigned char service, const QByteArray& data = QByteArray());
    QByteArray answerPlain(const TSimRequest& r, QString& name);
    QByteArray answerEcho(const TSimRequest& r, QString& name);
    QByteArray answerIdent(const TSimRequest& r, QString& name);
    QByteArray answerRelease(const TSimRequest& r, QString& name);
    QByteArray answerVariant(const TSimRequest& r, QString& name);
    QByteArray answerEcuList(const TSimRequest& r, QString& name);
    QByteArray answerStatus(const TSimRequest& r, QString& name);
    QByteArray answerStart(const TSimRequest& r, QString& name);
    QByteArray answerScanList(const TSimRequest& r, QString& name);
    QByteArray answerScanMessage(const TSimRequest& r, QString& name);
    QByteArray answerActivationMessage(const TSimRequest& r, QString& name);
    QByteArray answerEcuDataRead(const TSimRequest& r, QString& name);
    QByteArray answerEcuDataWrite(const TSimRequest& r, QString& name);
    QByteArray answerItemValue(const TSimRequest& r, QString& name);
    QByteArray answerInfo(const TSimRequest& r, QString& name);
    QByteArray answerErrors(const TSimRequest& r, QString& name);
    QByteArray answerList(const TSimRequest& r, QString& name);
    QByteArray answerTableValues(const TSimRequest& r, QString& name);
    QByteArray answerAllInOne(const TSimRequest& r, QString& name);
    QByteArray answerActivationStart(const TSimRequest& r, QString& name);
    QByteArray answerActivationStatus(const TSimRequest& r, QString& name);
    QByteArray answerActivationValues(const TSimRequest& r, QString& name);
    // simactivation.cpp: scripted activations.
    QByteArray answerActivationAnswer(const TSimRequest& r, QString& name);
    void startActivationScript(int number);
    void advanceActivationStep(int target);
    bool stepGoalReached(const TSimActivationGoal& goal) const;
    void keepStringAnswer(const TSimActivationStep& step, int length);
    // simgroups.cpp: the group the digits of the current step's answers
    // name (-1 until they are all there), whether it is offered, the switch.
    int askedGroup() const;
    bool groupOffered(int group) const;
    void switchGroup(int group);
    const TSimActivationStep* currentActivationStep() const;
    QByteArray answerMux(const TSimRequest& r, QString& name);
    QByteArray answerMuxState(const TSimRequest& r, QString& name);
    QByteArray answerCard(const TSimRequest& r, QString& name);
    QByteArray answerConnection(const TSimRequest& r, QString& name);
    QByteArray answerCardFile(const TSimRequest& r, QString& name);
    QByteArray answerSpeed(const TSimRequest& r, QString& name);
    // simupload.cpp and simvalues.cpp.
    QByteArray answerWrite(const TSimRequest& r, QString& name);
    QByteArray answerKeyRow(const TSimRequest& r, QString& name);
    unsigned int parameterBits(int index) const;
    unsigned int stateBits(int index) const;
    bool keyRequestPending() const;
    // A frame ends on a slow line only when its last byte has crossed it;
    // an answer of `bytes` can only end that long after it.
    void noteIncoming(int bytes);
    void waitIncoming(int bytes);
    // Bytes for the radio or the boot loader are taken out; the rest goes
    // to the frame parser (simdevices.cpp).
    QByteArray filterIncoming(const unsigned char* data, int n);
    // Periodic work of the loop: the boot loader's announcements.
    void tick();
    // simlink.cpp: link events, reset line and the answer log.
    void adjustAnswer(const QByteArray& frame, const QString& name, QByteArray& reply);
    // `count` frames of a kind answered (status answers since the link,
    // message polls of an activation): from `vanishAfter` on the module is
    // gone (true: the reply is dropped), from `pauseAfter` on it pauses once
    // for the scenario's pause; -1 never.
    bool vanishOrPause(int count, int vanishAfter, int pauseAfter, QByteArray& reply);
    void pollResetFile();
    // simhangup.cpp: whether this frame is the one to die at, and dying.
    bool hangUpDue(const QByteArray& frame, const QString& name);
    void hangUp();
    // Whether the frame is the one to stop at (pauseAt); the pause is then due.
    void notePauseAt(const QByteArray& frame, const QString& name);
    // simsystems.cpp: the image names its system (the system's sections then
    // answer); a reset forgets both.
    void noteUploadedSystem();
    void forgetSystem();

    mutable QMutex mutex;  // scenario, faults, received frames, upload image
    TSimScenario sc;
    TSimScenario base;           // the scenario as set; sc is it or one of its systems
    int imageSystemNumber = 0;   // the system the uploaded image names
    QList<QByteArray> received;
    QByteArray upload;
    QByteArray ecuDataWritten;

    QByteArray inbuf;
    qint64 partialSince = -1;
    int masterFd = -1;
    int slaveFd = -1;
    QString slave;
    QString link;
    std::thread worker;
    std::atomic<bool> running{false};
    std::atomic<bool> stopFlag{false};
    std::atomic<bool> vanishing{false};  // set while answering; the worker then closes the line
    std::atomic<bool> gone{false};
    // The pause of the line (`pause_after`): taken once per start; while
    // pauseDueMs is set the worker holds the answer it has and reads nothing.
    std::atomic<bool> pauseServed{false};
    std::atomic<int> pauseDueMs{0};
    std::atomic<bool> answering{true};
    std::atomic<bool> verbose{false};
    std::atomic<int> bad{0};
    std::atomic<long> speed{38400};
    std::atomic<bool> linked{false};
    int muxPolls = 0;
    int writes = 0;              // write frames of the current upload
    int keysAsked = 0;           // key requests handed out
    bool awaitingKeyRow = false; // a key was handed out: the next key frame is its row
    QList<QByteArray> keyRows;
    qint64 valuesSince = 0;      // origin of the values that change over time
    qint64 incomingUntilUs = 0;  // worker thread only
    long pendingSpeed = -1;  // worker thread only
    bool activationRunning = false;
    // The scripted activation running (-1 none), its step, and what the step
    // has seen: message requests and answer values. A script that has
    // passed its last step answers an empty message until the status request
    // reports the end.
    int scriptNumber = -1;
    int scriptStep = 0;
    int stepPolls = 0;
    QList<int> stepAnswers;
    QList<TSimStringAnswer> stringAnswers;
    bool scriptEnded = false;
    // An activation without a script took the cancel: it answers an empty
    // message until the status request reports the end.
    bool plainCancelled = false;
    int valuesStep = -1;  // the step whose message was answered last
    // The group the module polls (0: none chosen yet) and the full lists the
    // groups are taken from, kept at the first switch.
    int polledGroup = 0;
    bool groupPoolKept = false;
    QList<TSimParameter> groupPoolParameters;
    QList<TSimState> groupPoolStates;

    // The radio and the boot loader (under the mutex).
    TSimRadioDevice radio;
    TSimBootloaderDevice bootloader;
    // simlink.cpp; under the mutex unless atomic.
    QStringList answered;
    QList<int> aqValues;
    std::atomic<bool> inReset{false};
    std::atomic<int> resets{0};
    std::atomic<bool> vehicleLost{false};
    QString hangUpRequest;      // empty: the module lives on
    int hangUpItem = -1;
    std::atomic<bool> hungUpFlag{false};
    QString pauseAtRequest;     // empty: no pause at a request
    int pauseAtItem = -1;
    int pauseAtMs = 0;
    bool dropPending = false;
    bool noUnit = false;
    int statusSinceLink = 0;
    qint64 linkStartedMs = 0;
    // Whether a stored error is there now (its time since the link start).
    bool errorStored(const TSimError& e) const;
    // The erase activation ended: the errors stored now are cleared.
    void eraseStoredErrors();
    bool erasing = false;        // the running activation is the erase
    EraseStep eraseHoldStep = EraseStep::None;  // where the next erase is to be held
    EraseStep eraseHeld = EraseStep::None;      // where the running one stands held
    // simerasehold.cpp, with the mutex held: the erase reached a step, and
    // is held there when the test asked for it.
    bool holdErase(EraseStep step);
    bool readBackHold = false;   // the infos stored from now on are held
    bool allInfosHeld = false;   // every info is held
    QSet<int> readBackHeldInfos;  // codes of the infos answered as still being read
    int readBackWithheldCount = 0;
    // simreadbackhold.cpp, with the mutex held: a write stored the info of
    // `code`; whether the info at `place` is answered as still being read.
    void infoStored(int code);
    bool infoHeld(int place);
    bool errorsErased = false;
    qint64 erasedAtMs = 0;
    int erasedCount = 0;
    int scanBusyLeft = 0;
    int infoReadingLeft = 0;
    int scanMessagesSinceLink = 0;
    int valueRequests = 0;
    int activationStatusRequests = 0;
    int activationPolls = 0;  // message requests since the activation started
    // Message kind 6: served once the tester starts activation 255.
    bool kind6Served = false;
    QString resetFile;          // worker reads it under the mutex
    qint64 resetFileOffset = 0;
    qint64 resetFileCheckedMs = 0;  // worker thread only
    QByteArray resetFileLine;       // worker thread only: an unfinished line
};
