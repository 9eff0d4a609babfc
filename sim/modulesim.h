#pragma once
// Stand-in for the autodiagnosis module: a pseudo-terminal whose other end
// answers module frames as the module does, driven by a scenario. It runs in
// a thread of its own; the tester opens the pty's slave (or the symlink
// published for it) like the module's serial port.

#include "sim/simradio.h"
#include "sim/simscenario.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>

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
    void setVerbose(bool on) { verbose = on; }

    // Radio mode (simradio.cpp): the emulator is first the Bluetooth radio
    // in front of the module, answering its text dialogue and byte commands.
    void setRadioMode(bool on, const TSimRadio& radio = TSimRadio());
    bool radioMode() const;
    bool radioInCommandMode() const;
    QStringList radioConnections() const;
    QStringList radioCommands() const;      // text lines received, in order
    QList<QByteArray> radioByteCommands() const;
    int radioSpeedCode() const;
    int radioResets() const;

    // Boot loader (simbootloader.cpp).
    void setBootloader(const TSimBootloader& boot);
    struct ProgramWrite
    {
        unsigned int address;
        QByteArray data;
    };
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

    static constexpr unsigned int UPLOAD_BASE = 0xC80000;
    static constexpr int UPLOAD_MAX = 4 * 1024 * 1024;

private:
    void loop();
    void takeBytes(const unsigned char* data, int n);
    void parseFrames();
    void handleFrame(const QByteArray& frame);
    QByteArray answer(const QByteArray& frame, QString& name);
    void sendReply(QByteArray reply, const QString& name);
    bool writeAll(const char* data, int n);
    void pace(int bytes);
    // simupload.cpp and simvalues.cpp; called with the mutex held.
    QByteArray answerWrite(const QByteArray& data, QString& name);
    QByteArray answerKeyRow(const QByteArray& data, QString& name);
    unsigned int parameterBits(int index) const;
    unsigned int stateBits(int index) const;
    bool keyRequestPending() const;
    // A frame ends on a slow line only when its last byte has crossed it;
    // an answer of `bytes` can only end that long after it.
    void noteIncoming(int bytes);
    void waitIncoming(int bytes);
    // Bytes for the radio or the boot loader are taken out; the rest goes
    // to the frame parser (simradio.cpp).
    QByteArray filterIncoming(const unsigned char* data, int n);
    void radioLine(const QByteArray& line, QByteArray& out);
    void radioByteCommand(const QByteArray& command, QByteArray& out);
    // Periodic work of the loop: the boot loader's announcements.
    void tick();
    // A programming frame's echo reply, or empty when the frame is not one
    // (simbootloader.cpp); called with the mutex held.
    QByteArray answerProgramming(const QByteArray& frame, QString& name, bool& handled);
    // simlink.cpp: link events, reset line and the answer log.
    void adjustAnswer(const QByteArray& frame, const QString& name, QByteArray& reply);
    void pollResetFile();

    mutable QMutex mutex;  // scenario, faults, received frames, upload image
    TSimScenario sc;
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

    // Radio (under the mutex).
    bool radioOn = false;
    TSimRadio radio;
    bool radioCommandMode = true;
    QByteArray radioText;     // the command line being received
    QByteArray radioBinary;   // a byte command being received
    QList<QPair<int, QString>> radioLinks;  // link id, address
    QStringList radioLog;
    QList<QByteArray> radioBytes;
    int radioSpeed = 7;
    int radioResetCount = 0;

    // Boot loader (under the mutex).
    TSimBootloader boot;
    qint64 announceUntil = 0;  // '[' is sent until then (ms, steady clock)
    qint64 nextAnnounce = 0;
    int braces = 0;
    int eraseBusyLeft = 0;
    int programWriteCount = 0;
    QList<ProgramWrite> programWrites;
    QList<int> erased;
    // simlink.cpp; under the mutex unless atomic.
    QStringList answered;
    QList<int> aqValues;
    std::atomic<bool> inReset{false};
    std::atomic<int> resets{0};
    std::atomic<bool> vehicleLost{false};
    bool dropPending = false;
    int statusSinceLink = 0;
    int scanBusyLeft = 0;
    int valueRequests = 0;
    int activationStatusRequests = 0;
    QString resetFile;          // worker reads it under the mutex
    qint64 resetFileOffset = 0;
    qint64 resetFileCheckedMs = 0;  // worker thread only
    QByteArray resetFileLine;       // worker thread only: an unfinished line
};
