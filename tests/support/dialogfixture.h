#pragma once
// What the dialog tests share: a 320 x 240 tester (scale 0.4) working in a
// private folder, with a shared record, a font collector and button pictures;
// answering a modal dialog the Qt way (a key sent from a single-shot timer to
// the active modal widget); screen grabs; and a test class that sets it up.

#include "demo/packer/images.h"
#include "shell/commonarea.h"
#include "core/globals.h"
#include "tests/support/testsupport.h"
#include "widgets/tfontcollector.h"

#include <QApplication>
#include <QDir>
#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace dialogtest {

class Environment
{
public:
    // styleType 0 takes backgrounds from pictures, other types paint them.
    bool setUp(int styleType = 1)
    {
        if (!m_dir.isValid())
            return false;
        m_previousDir = QDir::currentPath();
        // Files named relative to the working folder (language.ini, the font
        // matches) are the test's own.
        QDir::setCurrent(m_dir.path());
        scalefactory = 0.4f;
        imageType = QStringLiteral(".png");
        imageDir = m_dir.filePath(QStringLiteral("img320"));
        QDir().mkpath(imageDir);
        strImagesPath = imageDir;
        strConfigurationDirectory = m_dir.filePath(QStringLiteral("default_configuration"));
        const bool pictures =
            packer::writePng(imageDir + QStringLiteral("/pok.png"),
                             packer::makeButtonStrip(30, 24, packer::StripSymbol::Check, QColor(40, 140, 60)))
            && packer::writePng(imageDir + QStringLiteral("/pa.png"),
                                packer::makeButtonStrip(30, 24, packer::StripSymbol::Cross, QColor(190, 50, 40)))
            && packer::writePng(imageDir + QStringLiteral("/prip.png"),
                                packer::makeButtonStrip(30, 24, packer::StripSymbol::Retry, QColor(60, 90, 180)));
        CommonArea = new TCommonAreaA();
        CommonArea->styleSettings.type = styleType;
        fc = new TFontCollector(nullptr, "fontcollector");
        fc->loadSettings();
        return pictures;
    }

    ~Environment()
    {
        delete CommonArea;
        CommonArea = nullptr;
        delete fc;
        fc = nullptr;
        if (!m_previousDir.isEmpty())
            QDir::setCurrent(m_previousDir);
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QString imageDir;

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
};

// A test class of dialogs with the environment set up once, backgrounds
// painted. A test that prepares more defines its own initTestCase, which
// QtTest then calls instead of this one.
// Actions queued for a modal dialog belong to the test that queued them: a
// dialog that ends before its later keys come (sooner than their delay, as
// under emulation) must not leave them to the next test's dialog.
inline QPointer<QObject>& pendingModalActions()
{
    static QPointer<QObject> holder;
    if (!holder)
        holder = new QObject(qApp);
    return holder;
}

inline void dropPendingModalActions()
{
    delete pendingModalActions().data();
}

class DialogTest : public QObject
{
    Q_OBJECT
protected:
    Environment env;

private slots:
    void initTestCase() { QVERIFY(env.setUp(1)); }
    void cleanup() { dropPendingModalActions(); }
};

// Runs fn on the active modal widget once the dialog's event loop runs.
// Given the dialog, the stroke belongs to it: it is dropped with the dialog
// and never reaches another modal widget (a box of a later test), also when
// the dialog closed before the timer ran.
inline void whenModal(std::function<void(QWidget*)> fn, int delayMs = 0, QWidget* dialog = nullptr)
{
    // Without a dialog the stroke still belongs to the running test: the
    // fixture drops what is left when the test ends.
    QObject* context = dialog ? static_cast<QObject*>(dialog)
                              : static_cast<QObject*>(pendingModalActions().data());
    const QPointer<QWidget> expected(dialog);
    const bool bound = dialog != nullptr;
    QTimer::singleShot(delayMs, context, [fn, expected, bound]() {
        QWidget* w = QApplication::activeModalWidget();
        if (w && (!bound || w == expected.data()))
            fn(w);
    });
}

// A full key stroke (press and release) to the active modal widget.
inline void keyToModal(int key, int delayMs = 0, QWidget* dialog = nullptr)
{
    whenModal([key](QWidget* w) { QTest::keyClick(w, static_cast<Qt::Key>(key)); }, delayMs, dialog);
}

// A key stroke as the keypad gives it: to the focused child of the dialog,
// from which unhandled keys go up to the dialog.
inline void keyTo(QWidget* dialog, int key)
{
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QTest::keyClick(target, static_cast<Qt::Key>(key));
}

// The dialog becomes the active window first, as on the tester, so that
// widgets that move the focus among themselves (radio buttons) find it.
inline void keysToModal(const QList<int>& keys, int delayMs = 0)
{
    whenModal(
        [keys](QWidget* w) {
            w->activateWindow();
            // Returns as soon as it is; the limit only ends a hang.
            if (!QTest::qWaitForWindowActive(w, 30000))
                qWarning("dialog not active");
            for (int key : keys)
                keyTo(w, key);
        },
        delayMs);
}

inline bool saveScreen(QWidget* w, const QString& name)
{
    return w && w->grab().save(testsupport::screenshotPath(name));
}

// The time QtTest gives one test function before it ends the whole program
// (QTEST_FUNCTION_TIMEOUT, in milliseconds; five minutes unless set). Runs
// that are slow by nature (sanitizers, emulation) set it longer.
inline int functionTimeLimitMs()
{
    bool ok = false;
    const int set = qEnvironmentVariableIntValue("QTEST_FUNCTION_TIMEOUT", &ok);
    return ok && set > 0 ? set : 5 * 60 * 1000;
}

// Ends a test hanging on a modal dialog nobody answers: once the test
// function has nearly used up the time QtTest gives it, whatever modal is
// still open is closed, so the test's own checks fail (and its cleanup runs)
// instead of the program being aborted. Lives for one test.
//
// It measures no speed: the bound is the harness's own, which a slow run
// lengthens, and it falls in the last tenth of it, so a test it fails is one
// QtTest would end anyway a moment later. A loaded or emulated machine that
// takes long over a healthy test never sees it fire.
class ModalWatchdog
{
public:
    ModalWatchdog()
    {
        const int limit = functionTimeLimitMs();
        m_timer.setSingleShot(true);
        m_timer.setInterval(limit - limit / 10);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() {
            fired = true;
            for (int i = 0; i < 10; ++i) {
                QWidget* w = QApplication::activeModalWidget();
                if (!w)
                    break;
                w->close();
                w->hide();
            }
        });
        m_timer.start();
    }
    bool fired = false;

private:
    QTimer m_timer;
};

} // namespace dialogtest
