#pragma once
// Builds a test screen's bars and objects from a description held in the
// test, as a form reads its own UI description file.

#include "shell/tbasewidget.h"
#include "shell/txmlparser.h"

#include <QByteArray>
#include <QtGlobal>

namespace testsupport {

inline void describeScreen(TBaseWidget* screen, const char* description)
{
    TEnviromentList envs;
    TXmlConfigHandler handler(&envs, screen->getEventList(), screen->getFunctionList(), nullptr);
    if (!handler.parse(QByteArray(description)))
        qFatal("test description does not parse");
    screen->readEnvList(&envs, screen);
}

} // namespace testsupport
