#pragma once
// What the tests of the main window's function menu share: a private
// working folder with a main UI description whose event scripts record
// themselves, a main window that records every instruction it runs and
// answers which forms exist as the test says, a recording board-command
// runner, and a chain of strokes for the modal boxes that open one after
// the other.

#include "core/globals.h"
#include "demo/packer/packer.h"
#include "shell/mainform.h"
#include "tests/support/dialogfixture.h"
#include "tests/support/keypad.h"
#include "tests/support/testscreen.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace menutest {

// Events of the main description: each records itself through the
// one-letter-free verb "seen", which no screen knows.
inline const QByteArray kEvents =
    "<events>\n"
    "event onSelFendraForm_requestToClose{\n\tseen(home);\n}\n"
    "event onQueryShowAbout{\n\tseen(about);\n}\n"
    "event onLaunchConfig{\n\tseen(config);\n}\n"
    "event onCloseApplication{\n\tseen(close);\n}\n"
    "</events>\n";

class Installation
{
public:
    explicit Installation(const QByteArray& extraDescription = QByteArray())
    {
        m_saved = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        QDir().mkpath(QStringLiteral("default_configuration"));
        strConfigurationDirectory = QStringLiteral("default_configuration");
        strSubDirFiles.clear();
        strImagesPath.clear();
        const QString plain = m_dir.filePath(QStringLiteral("plain.xml"));
        m_ok = testsupport::writeFile(plain, "<?xml version=\"1.0\"?>\n<doc>\n"
                                                 "<characteristic type=\"applicationtitle\" value=\"Tester \"/>\n"
                                                 + extraDescription + kEvents + "</doc>\n")
            && packer::packUiDescription(
                   plain, m_dir.filePath(QStringLiteral("default_configuration/mainform_configuration.xml")))
            // Data packs of today, so no update reminder opens in the middle.
            && testsupport::writeCurrentDataPacks(m_dir.filePath(QStringLiteral("syslang.ini")));
    }
    ~Installation()
    {
        QDir::setCurrent(m_saved);
        strConfigurationDirectory = QStringLiteral("default_configuration");
    }

    bool ok() const { return m_ok && m_dir.isValid(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    bool file(const QString& name, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(m_dir.filePath(name)).path());
        return testsupport::writeFile(m_dir.filePath(name), text);
    }
    QByteArray read(const QString& name) const { return testsupport::readFile(m_dir.filePath(name)); }

private:
    QTemporaryDir m_dir;
    QString m_saved;
    bool m_ok = false;
};

// One call of a board program.
struct Call {
    QString program;
    QStringList args;
};

// Records every program it is asked to run; answers 0 unless told
// otherwise per program, and hands out the output given per program.
class RecordingRunner
{
public:
    QList<Call> calls;
    QMap<QString, int> status;
    QMap<QString, QByteArray> output;

    TCommandRunner runner()
    {
        return [this](const QString& program, const QStringList& args, QByteArray* out) {
            calls.append({program, args});
            if (out)
                *out = output.value(program);
            return status.value(program, 0);
        };
    }
    QStringList lines() const
    {
        QStringList list;
        for (const Call& c : calls)
            list << (QStringList{c.program} + c.args).join(QLatin1Char(' '));
        return list;
    }
};

// The main window with what the tests observe.
class MenuMainForm : public frmMainForm
{
public:
    MenuMainForm() { commandStarter = starterFromRunner(recorder.runner()); }

    RecordingRunner recorder;
    QStringList actions;
    // What pageInFront answers.
    FrontPage front = FrontPage::None;
    QString frontFile;

    bool executeAction(QString line) override
    {
        actions << line;
        return frmMainForm::executeAction(line);
    }
    FrontPage pageInFront(QString* file) const override
    {
        if (file)
            *file = frontFile;
        return front;
    }

    // The instructions seen that begin with prefix.
    QStringList actionsStartingWith(const QString& prefix) const
    {
        QStringList list;
        for (const QString& a : actions)
            if (a.startsWith(prefix, Qt::CaseInsensitive))
                list << a;
        return list;
    }
};

// Strokes for modal boxes that open one after the other: each runs once on
// the next modal box that shows up, in turn. A box's keys may end it and
// open the next one; the walk waits for that one to be on screen. The walk
// belongs to the running test (dropped with its pending strokes).
using Stroke = std::function<void(QWidget*)>;

inline void chain(const QList<Stroke>& strokes)
{
    if (strokes.isEmpty())
        return;
    auto* timer = new QTimer(dialogtest::pendingModalActions().data());
    auto remaining = std::make_shared<QList<Stroke>>(strokes);
    auto last = std::make_shared<QPointer<QWidget>>();
    QObject::connect(timer, &QTimer::timeout, [timer, remaining, last]() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == last->data())
            return;
        *last = w;
        const Stroke stroke = remaining->takeFirst();
        if (remaining->isEmpty())
            timer->deleteLater();
        stroke(w);
    });
    timer->start(10);
}

inline Stroke keys(const QList<int>& list)
{
    return [list](QWidget* w) {
        for (int key : list)
            keypad::keyClick(w, static_cast<Qt::Key>(key));
    };
}

} // namespace menutest
