#pragma once
// What the walker's rule tests share: F5 planting a row's fault wherever it
// goes, and the walker started with an emulator that is ready at once and
// answers nothing (the rules look at the screens, not at the module).
// The pieces are void functions, so that the checks in them end the test; a
// caller checks QTest::currentTestFailed() after them.

#include "explore/explorerwalk.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <utility>

namespace explorewalks {

// Runs the row's fault once as F5 is pressed; F5 reaches the program
// neither pressed nor released.
class F5Plant : public QObject
{
public:
    std::function<void()> plant;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F5) {
            if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->isAutoRepeat() && plant) {
                const std::function<void()> once = std::exchange(plant, nullptr);
                once();
            }
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The walker's options with an emulator written into `folder` that says it
// is ready at once and answers nothing, on the folder's port; no turn of the
// GUI thread measured.
inline void quietEmulator(const QTemporaryDir& folder, TExplorerWalk::Options* options)
{
    QVERIFY(folder.isValid());
    const QString sim = folder.filePath(QStringLiteral("sim.sh"));
    QVERIFY(testsupport::writeFile(sim, "#!/bin/sh\necho ready\nexec sleep 600\n"));
    QVERIFY(QFile::setPermissions(sim, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    options->simProgram = sim;
    options->link = folder.filePath(QStringLiteral("ttyKVOM"));
    options->gapMs = 0;
}

// Starts the walker's emulator and waits until it says it is ready.
inline void startEmulator(TExplorerWalk* walker)
{
    bool ready = false;
    const QMetaObject::Connection heard =
        QObject::connect(walker, &TExplorerWalk::emulatorReady, walker, [&ready] { ready = true; });
    walker->startEmulator();
    const bool started = QTest::qWaitFor([&ready] { return ready; }, 30000);
    QObject::disconnect(heard);
    QVERIFY2(started, "the walker's emulator did not say it was ready");
}

} // namespace explorewalks
