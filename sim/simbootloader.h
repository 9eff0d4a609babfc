#pragma once
// The module's boot loader as the emulator plays it: it answers the
// programming frames of a module reprogramming with their echo, announces
// itself with '[' after its reset until the tester answers '}', keeps
// erased blocks busy for a few status polls and keeps what is written.
// Not locked itself: the emulator calls it under its own mutex.

#include <QByteArray>
#include <QList>
#include <QString>

// What the boot loader does.
struct TSimBootloader
{
    bool announce = true;    // sends '[' after a boot-loader reset until '}' comes
    int eraseBusyPolls = 2;  // status polls answered "busy" after each erase
    int busyWriteAt = -1;    // this programming write answers "busy" once
    int silentWriteAt = -1;  // this programming write is not answered
};

struct TSimProgramWrite
{
    unsigned int address;
    QByteArray data;
};

class TSimBootloaderDevice
{
public:
    // New settings; what was written and erased is forgotten.
    void configure(const TSimBootloader& settings);

    // The echo of a programming frame; `handled` is false (and the answer
    // empty) when the frame is not one of the boot loader's.
    QByteArray answer(const QByteArray& frame, QString& name, bool& handled);
    // Bytes outside frames: '}' answers an announcement.
    void takeBytes(const unsigned char* data, int n);
    // Whether an announcement byte is due at `nowMs` (steady clock).
    bool announceDue(qint64 nowMs);

    QList<TSimProgramWrite> writes() const { return programWrites; }
    QList<int> erasedBlocks() const { return erased; }
    int answers() const { return braces; }

private:
    TSimBootloader boot;
    qint64 announceUntil = 0;  // '[' is sent until then (ms, steady clock)
    qint64 nextAnnounce = 0;
    int braces = 0;
    int eraseBusyLeft = 0;
    int programWriteCount = 0;
    QList<TSimProgramWrite> programWrites;
    QList<int> erased;
};
