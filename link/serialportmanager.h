#pragma once
// Registry of the port names that serial links hold open, so that no two
// links open the same device.

#include <QMutex>
#include <QObject>
#include <QStringList>

class TSerialPortManager : public QObject
{
public:
    static TSerialPortManager* getInstance();
    static void destroyInstance();

    static int registerSerialPort(const QString& name);
    static int unregisterSerialPort(const QString& name);
    static bool isOpened(const QString& name);
    static bool isRegisteredSerialPort(const QString& name, bool alreadyLocked);

    // Registers the name unless it is registered already; true when this
    // call registered it. Check and insert under one holding of the lock.
    static bool registerIfFree(const QString& name);

private:
    TSerialPortManager() = default;
    ~TSerialPortManager() override = default;

    QStringList m_registered;
    QMutex m_mutex;

    static TSerialPortManager* m_pSerialPortManager;
};
