#pragma once
// TSolvarThread: lets a PC on a serial port of the tester drive the
// autodiagnosis module through the tester. The PC sends module frames; the
// relay answers the card requests (folder, file name, load a system,
// status), the report requests and the module-reset request itself and
// passes every other frame to the module, and the module's replies back.
//
// The main window reads the status and moves the run step (break, init)
// from its own thread; both are atomics, every other field belongs to the
// relay thread.

#include "link/kvomframe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class TSeriale;

class TSolvarThread : public QThread
{
    Q_OBJECT
public:
    enum emSolvarThreadStatus { STATUS_INIT = 0, STATUS_LISTEN = 1, STATUS_RELAY = 2, STATUS_REPORT = 3 };
    enum RunStep { STEP_INIT = 0, STEP_LISTEN = 1, STEP_RELAY = 2, STEP_REPORT = 3, STEP_BREAK = 4 };

    // Builds both links and opens the PC link at 115200 8N1 at once; the
    // module link opens on the first frame from the PC.
    TSolvarThread(const QString& pcPort, const QString& modulePort);
    ~TSolvarThread() override;

    void kill();
    emSolvarThreadStatus getStatus() const;
    void setStatusBreak();
    void setStatusInit();
    // 1 when the report push was set up (only while listening), else -1.
    int requestSendReport(const QString& file);

    int runStep() const { return iRunStep.load(); }
    bool moduleLinkOpen() const;
    bool pcLinkOpen() const;
    QString folder() const;
    QString fileName() const;

    // The relay's receive operation: one frame from either side into
    // `buffer` (MAX_LENGTH bytes), in TKvomResult words: DONE a frame whose
    // checksum holds, ERROR a frame with a wrong checksum or a length
    // outside 9..1024, TIMEOUT silence.
    // *length gets the frame's length (0 when there is none).
    int RxControlla(TSeriale* link, unsigned char* buffer, unsigned int timeoutMs, int* length = nullptr);

    // Board side of the module reset: true when the reset ran, which it
    // does only on the kernel release RESET_KERNEL.
    bool resetHwKVOM();

    // Uploads the image at `path` (lower-cased ".exe" name replaced by
    // ".sys" preferred) on the module link; DONE or ERROR.
    int sendSystem(const QString& path, unsigned int blockSize);

    // Maps a folder text from the PC to the folder kept ("./" + text
    // without the product prefixes); false when the text could lead out of
    // the installation or is not a plain folder path.
    static bool mapFolder(const QByteArray& text, QString& folder);
    // Whether a file name from the PC is a system image name ("0012____.EXE").
    static bool isValidFileName(const QByteArray& name);

    static constexpr int IDLE_CLOSE_MS = 20000;
    static constexpr int PC_SPEED = 115200;
    static constexpr int MODULE_SPEED = 38400;
    static constexpr int REPORT_BLOCK = 500;
    static const char* const RESET_KERNEL;  // "2.6.9-intc2"

protected:
    void run() override;

private:
    void listenStep(int receiveMs);
    void handleRequest(const unsigned char* frame, int length, bool checksumGood);
    void handleLoad();
    void reportStep(unsigned char which);
    int sendReport(const QString& file);
    bool askModuleSpeed(unsigned int speed);
    bool sendToPc(const QByteArray& frame);
    void openModuleLink();
    void closeModuleLink();
    void pause(int ms);
    // Ends a relay that did not stop in time, never inside one of its locks.
    void terminateOutsideLocks();

    std::atomic<int> emStatus{STATUS_INIT};
    std::atomic<int> iRunStep{STEP_INIT};
    std::atomic<bool> blStop{false};
    // Counted up as run() ends (release) and read after QThread::wait()
    // (acquire): wait() synchronises inside QtCore, unseen by
    // ThreadSanitizer, so this orders the relay's work before its owner's next step.
    std::atomic<int> runsEnded{0};
    std::atomic<bool> blModuleOpen{false};  // the module link's state, for other threads

    TSeriale* pcLink = nullptr;
    TSeriale* moduleLink = nullptr;
    unsigned char rxBuffer[TKvomFrame::MAX_LENGTH] = {0};
    unsigned char txBuffer[TKvomFrame::MAX_LENGTH] = {0};
    unsigned char moduleRxBuffer[TKvomFrame::MAX_LENGTH] = {0};

    mutable QMutex fieldMutex;  // folder, file name and report name, read by callers
    QString strFolder;
    QString strFileName;
    QString strReportFile;
    QElapsedTimer idleTimer;  // invalid while not started
    // The report transfer the PC asks for step by step.
    int reportState = -1;  // -1 nothing to send, 0 name next, 1 data next, 2 end next
    QFile reportFile;
    QString strPcPort;
    QString strModulePort;

    QMutex wakeMutex;
    QWaitCondition wakeCondition;
};
