#pragma once
// Progress of a module software update (firmware or boot loader), told to
// whoever listens. The module thread emits from its worker, so receivers are
// called in that thread unless they ask for a queued connection; the
// programming question needs a direct connection to answer through its
// reference.

#include <QObject>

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

    void sendQueryProgramming(bool& go);
    void sendStartProgramming();
    void sendErasingFlashEvent(unsigned char block);
    void sendErasingFlashDoneEvent(unsigned char block);
    void sendWritingBlockEvent(unsigned int written, unsigned int total);
    void sendProgrammingErrorEvent(KvomProgrammingError error);
    void sendProgrammingDoneEvent();

signals:
    void queryProgramming(bool& go);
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
};
