#include "shell/startup.h"
#include "shell/shelllog.h"

#include "core/atomicfile.h"
#include "core/boardcommand.h"
#include "core/globals.h"
#include "core/tinifiles.h"
#include "widgets/appmainwidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPalette>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

namespace startup {

QString applicationVersion()
{
    static const char executableVersion[] = "EXEC_VERSION=7.43";
    return QString::fromLatin1(executableVersion).mid(13);
}

FirstPass firstPass(const QStringList& arguments)
{
    FirstPass pass;
    for (const QString& arg : arguments) {
        if (arg.left(11).compare(QLatin1String("-guiconfig="), Qt::CaseInsensitive) == 0) {
            pass.configGiven = true;
            pass.configDirectory = arg.section(QLatin1Char('='), 1, 1);
        }
        if (arg.compare(QLatin1String("-v"), Qt::CaseInsensitive) == 0) {
            pass.printVersion = true;
            break;
        }
    }
    return pass;
}

void settleConfigurationDirectory(const FirstPass& pass, const QString& settingsFile)
{
    if (pass.configGiven)
        strConfigurationDirectory = pass.configDirectory;
    else
        strConfigurationDirectory = configurationFromSettingsFile(settingsFile, strConfigurationDirectory);
}

QList<int> screenSaverIntervals(const QStringList& arguments)
{
    QList<int> intervals;
    for (const QString& arg : arguments) {
        if (arg.left(16).compare(QLatin1String("-scrensavertime="), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const int ms = arg.mid(16).toInt(&ok);
            intervals.append(ok ? ms : 0);
        }
    }
    return intervals;
}

bool isTrustedFile(const QString& path, bool rootMayOwn)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode))
        return false;
    const bool owner = st.st_uid == ::geteuid() || (rootMayOwn && st.st_uid == 0);
    if (!owner)
        return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QString configurationFromSettingsFile(const QString& path, const QString& current)
{
    // Anyone may put a file in the temporary folder: one this user does not
    // own, or that others could have changed, would choose the screens.
    if (!isTrustedFile(path, false))
        return current;
    TIniFiles ini(path, false);
    return ini.GetStringValue(QStringLiteral("configuration"), QStringLiteral("interface_config"), current);
}

QColor highlightColour(const QString& configurationDirectory)
{
    TIniFiles ini(configurationDirectory + QStringLiteral("/groupc.ini"), false);
    const QString section = QStringLiteral("configuration");
    const int r = ini.GetIntegerValue(section, QStringLiteral("r"), 10, 0);
    const int g = ini.GetIntegerValue(section, QStringLiteral("g"), 10, 0);
    const int b = ini.GetIntegerValue(section, QStringLiteral("b"), 10, 239);
    return QColor(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255));
}

PostInstall runPostInstallation(const QString& workingDir)
{
    const QString dir = QDir(workingDir).absolutePath();
    const QString archive = dir + QStringLiteral("/post_installation_scripts");
    QDir().mkpath(archive);
    const QString script = dir + QStringLiteral("/post_installation.sh");
    QFileInfo info(script);
    if (!info.exists() && !info.isSymLink())
        return PostInstall::None;
    // The script runs with the tester's rights: only the installation's own
    // file may, not one that someone else could have placed or changed.
    if (!isTrustedFile(script, true)) {
        qCWarning(lcShell, "post_installation.sh left alone: not a regular file of this user or root, or writable by others");
        return PostInstall::Refused;
    }
    const int status = TBoardCommand::run(script, QStringList(), -1, dir);
    if (status == TBoardCommand::notStarted)
        return PostInstall::NotRun;
    if (status == TBoardCommand::crashed)
        return PostInstall::Crashed;
    if (!copyFile(script, archive + QStringLiteral("/post_installation.sh")))
        qCWarning(lcShell, "post_installation.sh could not be archived");
    QFile::remove(script);
    return PostInstall::Archived;
}

bool copyFile(const QString& source, const QString& destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    TAtomicFile out(destination);
    if (!out.open())
        return false;
    char block[64 * 1024];
    for (;;) {
        const qint64 n = in.read(block, sizeof block);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (!out.write(block, n))
            return false;
    }
    return out.commit();
}

// ---------------------------------------------------------------------------

TIdleBlanker::TIdleBlanker(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &TIdleBlanker::blank);
    m_switch = [](bool on) {
        TBoardCommand::run(QStringLiteral("./pinctl"),
                           {QStringLiteral("-backlight"), on ? QStringLiteral("on") : QStringLiteral("off")},
                           2000);
    };
}

TIdleBlanker::~TIdleBlanker()
{
    if (m_installed && qApp)
        qApp->removeEventFilter(this);
    delete m_cover;
}

void TIdleBlanker::setInterval(int ms)
{
    m_interval = ms;
}

void TIdleBlanker::activate()
{
    if (!m_installed && qApp) {
        qApp->installEventFilter(this);
        m_installed = true;
    }
    restart();
}

void TIdleBlanker::restart()
{
    if (m_interval > 0)
        m_timer->start(m_interval);
    else
        m_timer->stop();
}

void TIdleBlanker::blank()
{
    if (m_blanked || m_interval <= 0)
        return;
    m_blanked = true;
    if (QWidget* main = appMainWidget()) {
        if (!m_cover) {
            m_cover = new QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
            m_cover->setObjectName(QStringLiteral("screenSaverCover"));
            m_cover->setAttribute(Qt::WA_ShowWithoutActivating);
            m_cover->setFocusPolicy(Qt::NoFocus);
            QPalette pal = m_cover->palette();
            pal.setColor(QPalette::Window, Qt::black);
            m_cover->setPalette(pal);
            m_cover->setAutoFillBackground(true);
        }
        m_cover->setGeometry(main->geometry());
        m_cover->show();
        m_cover->raise();
    }
    if (m_switch)
        m_switch(false);
}

void TIdleBlanker::wake()
{
    if (!m_blanked)
        return;
    m_blanked = false;
    if (m_cover)
        m_cover->hide();
    if (m_switch)
        m_switch(true);
    restart();
}

bool TIdleBlanker::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (m_blanked) {
            // The key that wakes the screen does nothing else, its release
            // included: the user could not see what it would have pressed.
            if (event->type() == QEvent::KeyPress) {
                m_wakeKey = key;
                wake();
            }
            return true;
        }
        if (event->type() == QEvent::KeyRelease && m_wakeKey == key) {
            if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
                m_wakeKey = 0;
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            if (m_wakeKey == key)
                return true;   // auto-repeat of the waking key
            restart();
        }
        break;
    }
    case QEvent::MouseButtonPress:
        if (m_blanked) {
            wake();
            return true;
        }
        restart();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace startup
