#pragma once
// A screen for the tests of the screen base and the action language: it
// records every instruction that reaches its own verbs and knows a few test
// verbs of its own.
//   fileexists(yes) true, fileexists(anything else) false
//   fail()          false
//   show(text)      true; recorded with its whole line
//   any other verb  true when it is a single letter, false otherwise
// A verb with a hook runs it (to open a loop, click, delete) and answers true.

#include "core/ttavixlogger.h"
#include "shell/commonarea.h"
#include "shell/tbasewidget.h"

#include <QMap>
#include <QStringList>

#include <functional>

class TTestScreen : public TBaseWidget
{
public:
    explicit TTestScreen(QWidget* parent = nullptr, const QString& dataDirectory = QString())
        : TBaseWidget(parent, "testscreen", screenFlags, dataDirectory)
    {
    }

    QStringList calls;
    QMap<QString, std::function<void()>> hooks;

    using TBaseWidget::enviroment_button_clicked;
    using TBaseWidget::eventList;
    using TBaseWidget::functionList;

    bool executeAction(QString line) override
    {
        if (TBaseWidget::executeAction(line))
            return true;
        QString verb;
        QString arguments;
        splitInstruction(line, &verb, &arguments);
        calls << (verb == QLatin1String("show") ? line : verb);
        if (hooks.contains(verb)) {
            const std::function<void()> hook = hooks.value(verb);
            hook();   // may delete this screen: only locals from here on
            return true;
        }
        if (verb == QLatin1String("fileexists"))
            return arguments == QLatin1String("yes");
        if (verb == QLatin1String("fail"))
            return false;
        if (verb == QLatin1String("show"))
            return true;
        return verb.size() == 1 && verb.at(0).isLetter();
    }
};

// The first screen a test makes also makes the shared record and the usage
// logger, which the main window frees in the program; tests free them here.
inline void releaseSharedRecord()
{
    if (CommonArea) {
        delete CommonArea->pLogger;
        delete CommonArea;
        CommonArea = nullptr;
    }
}
