#pragma once
// Progress of a module software update (firmware or boot loader), told to
// whoever listens. The module thread emits from its worker; receivers that
// live in the screens' thread are called there (queued). The programming
// question is asked the same way: the screen answers with answerProgramming
// from its own thread while the worker waits for that answer with a bound.

#include <QMutex>
#include <QObject>
#include <QWaitCondition>

#include <atomic>

class TKvomEventManager : public QObject
{
    Q_OBJECT
public:
    enum KvomProgrammingError {
        CHECKSUM_ERROR = 0,      // the file's check sum is wrong
        FILE_OPEN_ERROR = 1,     // the file cannot be opened
        BOOTLOADER_RESET_ERROR = 2,
        REQUEST_ERROR = 3,       // stay-alive, speed change, erasing, writing or end of writing failed
        BOOTLOADER_SILENT = 4    // the boot loader did not announce itself
    };
    Q_ENUM(KvomProgrammingError)

    static TKvomEventManager* getInstance();
    // Deletes the manager and forgets it; harmless without one.
    static void destroyInstance();

    // Worker side: asks whether programming may start and waits up to `ms`
    // for the answer. False when the answer is no or none came in time (a
    // late answer is kept for the next question).
    bool askProgramming(int ms);
    // Screen side, from any thread: the answer to the last question.
    void answerProgramming(bool go);
    void sendStartProgramming();
    void sendErasingFlashEvent(unsigned char block);
    void sendErasingFlashDoneEvent(unsigned char block);
    void sendWritingBlockEvent(unsigned int written, unsigned int total);
    void sendProgrammingErrorEvent(KvomProgrammingError error);
    void sendProgrammingDoneEvent();

signals:
    void queryProgramming();
    void startProgramming();
    void erasingFlash(unsigned char block);
    void erasingDone(unsigned char block);
    void writingBlock(unsigned int written, unsigned int total);
    void programmingError(TKvomEventManager::KvomProgrammingError error);
    void programmingDone();

private:
    TKvomEventManager();
    ~TKvomEventManager() override = default;

    static TKvomEventManager* m_pKvomEventManager;

    QMutex answerMutex;  // the answer is set and taken under it
    QWaitCondition answered;
    std::atomic<bool> hasAnswer{false};
    std::atomic<bool> answerGo{false};
};
