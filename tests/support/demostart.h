#pragma once
// The demo main window of the default configuration, shown, after its start
// box has come and closed by itself: where every walk over the demo
// installation by keys begins. A void function, so that the QTRY_ checks end
// the test; the caller checks QTest::currentTestFailed() or the out pointer.

#include "app/screens.h"
#include "core/globals.h"
#include "shell/mainform.h"
#include "shell/startup.h"

#include <QApplication>
#include <QtTest>

namespace demostart {

inline void openPastStartBox(frmMainForm** out)
{
    *out = nullptr;
    installScreens();
    strConfigurationDirectory = QStringLiteral("default_configuration");
    frmMainForm* main = startup::createMainWindow(startup::highlightColour(strConfigurationDirectory));
    *out = main;
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 20000);
}

} // namespace demostart
