/*
 * Keeps the list of registered port names in one lazily created instance behind static methods.
 * getInstance creates it under a mutex of its own; the list is then read or changed under m_mutex.
 * No other thread may be using the list when destroyInstance runs, since methods keep the pointer
 * after the instance mutex is released.
 */
#include "link/serialportmanager.h"

#include <QMutexLocker>

TSerialPortManager* TSerialPortManager::m_pSerialPortManager = nullptr;

namespace {
QMutex& instanceMutex()
{
    static QMutex m;
    return m;
}
}

TSerialPortManager* TSerialPortManager::getInstance()
{
    QMutexLocker lock(&instanceMutex());
    if (!m_pSerialPortManager)
        m_pSerialPortManager = new TSerialPortManager;
    return m_pSerialPortManager;
}

void TSerialPortManager::destroyInstance()
{
    QMutexLocker lock(&instanceMutex());
    delete m_pSerialPortManager;
    m_pSerialPortManager = nullptr;
}

int TSerialPortManager::registerSerialPort(const QString& name)
{
    registerIfFree(name);
    return 1;
}

bool TSerialPortManager::registerIfFree(const QString& name)
{
    TSerialPortManager* self = getInstance();
    QMutexLocker lock(&self->m_mutex);
    // The flag says m_mutex is already held here; locking this non-recursive mutex again would
    // deadlock.
    if (isRegisteredSerialPort(name, true))
        return false;
    self->m_registered.append(name);
    self->m_registered.sort(Qt::CaseSensitive);
    return true;
}

int TSerialPortManager::unregisterSerialPort(const QString& name)
{
    TSerialPortManager* self = getInstance();
    QMutexLocker lock(&self->m_mutex);
    self->m_registered.removeOne(name);
    return 0;
}

bool TSerialPortManager::isOpened(const QString& name)
{
    return isRegisteredSerialPort(name, false);
}

bool TSerialPortManager::isRegisteredSerialPort(const QString& name, bool alreadyLocked)
{
    TSerialPortManager* self = getInstance();
    // getInstance above may run with m_mutex held, so code holding the instance mutex must not
    // take m_mutex.
    if (alreadyLocked)
        return self->m_registered.contains(name, Qt::CaseSensitive);
    QMutexLocker lock(&self->m_mutex);
    return self->m_registered.contains(name, Qt::CaseSensitive);
}
