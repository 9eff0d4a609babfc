#pragma once
// Stand-in for the autodiagnosis module: a pseudo-terminal whose other end
// answers module frames as the module does, driven by a scenario. It runs in
// a thread of its own; the tester opens the pty's slave (or the symlink
// published for it) like the module's serial port.

#include "sim/simscenario.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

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
    // A frame ends on a slow line only when its last byte has crossed it.
    void noteIncoming(int bytes);
    void waitIncoming();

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
};
