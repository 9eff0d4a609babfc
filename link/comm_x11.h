#pragma once
// One serial device in raw mode, with the process-wide list of open device
// handles and the SIGIO notification of pending input.

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <termios.h>

struct TDeviceHandle
{
    char deviceName[256] = {0};
    int fileDescriptor = -1;
    int users = 0;  // ports that share this descriptor
};

// 1 at start and after every buffered read; the SIGIO handler sets it to 0.
// One flag serves all ports.
extern std::atomic<int> wait_flag;
extern "C" void signal_handler_IO(int status);

class TCommPort
{
public:
    TCommPort();
    virtual ~TCommPort();

    // 0 on success, -1 on failure.
    int PortOpen(int index, long speed, char parity, int dataBits, int stopBits, const char* name);
    void PortClose();

    int WriteBuffer(const unsigned char* data, unsigned int n);
    int WriteChar(char c);
    int ReadChar(unsigned char& byte);
    int ReadBuffer(unsigned char* buffer, unsigned int size);
    // Waits at most ms for input on the port and answers as soon as a byte
    // is there, so a receive loop reads a reply the moment it arrives
    // instead of at its next turn: 1 input waiting, 0 none within ms, -1 the
    // port is not open. It never reads and leaves the notification flag
    // alone. A port that cannot signal input (closed, hung up) makes it sleep
    // ms, so a caller's loop keeps its pace instead of spinning.
    int WaitForInput(int ms);
    int PurgeCommPort();

    void SetDtr(bool on);
    void SetRts(bool on);
    int GetDsr();
    int GetRi();
    int GetCts();
    void getSerialPortName(char* target) const;  // target holds at least 256 bytes

    // Read by other threads too (a screen asking whether the module's port
    // is open while the worker owns it), hence atomic.
    bool isOpened() const { return opened.load(); }
    int lastOpenResult() const { return openResult; }
    int lastCount() const { return count; }
    int handle() const { return fd; }

    // Device a port opens for a given index and name: the name when given,
    // else $SERIAL_PORT_NAME followed by index - 1, else "/dev/ttySA<index>".
    static QString deviceName(int index, const QString& name);
    // The line settings a port applies on top of the device's current ones.
    static void lineSettings(struct termios& t, long speed, char parity, int dataBits, int stopBits);
    // Number of entries in the process-wide handle list.
    static int handleCount();
    // Longest device name accepted (the handle record's field less its zero).
    static constexpr int MAX_NAME = 255;

private:
    bool pendingInput() const;
    int modemLines() const;

    struct termios settings;
    int count = 0;
    std::atomic<bool> opened{false};
    int openResult = -1;
    int fd = -1;  // descriptor of the handle in use, -1 when none
    char portName[MAX_NAME + 1] = {0};

    static QList<TDeviceHandle*> m_listDeviceHandles;
};
