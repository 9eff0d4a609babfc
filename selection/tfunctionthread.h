#pragma once
// The service-function thread of the selection form. While it exists the
// shared record points at it (pFunctionThread) and the shell leaves the
// module thread alone. Its work comes with the service functions.

#include <QThread>

class TFunctionThread : public QThread
{
    Q_OBJECT
public:
    explicit TFunctionThread(QObject* parent = nullptr)
        : QThread(parent)
    {
    }

protected:
    void run() override {}
};
