#include "shell/startup.h"
#include "shell/shelllog.h"

#include "core/atomicfile.h"
#include "core/boardcommand.h"
#include "core/globals.h"
#include "core/targs.h"
#include "core/tinifiles.h"
#include "core/util.h"
#include "core/tclock.h"
#include "shell/txmlparser.h"
#include "widgets/appmainwidget.h"
#include "widgets/tkeyrouter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace startup {

QString applicationVersion()
{
    static const char executableVersion[] = "EXEC_VERSION=7.43";
    return QString::fromLatin1(executableVersion).mid(13);
}

bool isVersionArgument(const QString& arg)
{
    return arg.compare(QLatin1String("-v"), Qt::CaseInsensitive) == 0 || arg == QLatin1String("--version");
}

FirstPass firstPass(const QStringList& arguments)
{
    FirstPass pass;
    for (const QString& arg : arguments) {
        if (arg.left(11).compare(QLatin1String("-guiconfig="), Qt::CaseInsensitive) == 0) {
            pass.configGiven = true;
            pass.configDirectory = arg.section(QLatin1Char('='), 1, 1);
        }
        if (isVersionArgument(arg)) {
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

const char* const kInstallationMarker = "main.ini";
const char* const kMainDescription = "/mainform_configuration.xml";

bool isInstallation(const QString& workingDir)
{
    return QFileInfo(QDir(workingDir).filePath(QString::fromLatin1(kInstallationMarker))).isFile();
}

QString productConfigurationDirectory(const QString& workingDir, const QString& current)
{
    // The same choice the main window makes when it builds its screen.
    const QString path = QDir(workingDir).filePath(QStringLiteral("les.ini"));
    if (!QFileInfo(path).isFile())
        return current;
    TIniFiles les(path, false);
    const QString configuration =
        rot13(les.GetStringValue(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("default_configuration")));
    const int product = rot13(les.GetStringValue(QStringLiteral("1"), QStringLiteral("2"), QString())).toInt();
    return product != 0 ? configuration : current;
}

InstallationState checkInstallation(const QString& workingDir, const QString& configurationDirectory)
{
    InstallationState state;
    const QDir dir(workingDir);
    state.directory = dir.absolutePath();
    if (!isInstallation(state.directory)) {
        state.problem = InstallationState::NotInstallation;
        state.file = dir.absoluteFilePath(QString::fromLatin1(kInstallationMarker));
        state.detail = QStringLiteral("missing");
        return state;
    }
    const QString configuration = productConfigurationDirectory(state.directory, configurationDirectory);
    state.file = QDir::cleanPath(dir.absoluteFilePath(configuration + QString::fromLatin1(kMainDescription)));
    if (!QFileInfo(state.file).isFile()) {
        state.problem = InstallationState::DescriptionMissing;
        state.detail = QStringLiteral("missing");
        return state;
    }
    // Read once here, records only: a description that does not read to its
    // end would give a main screen without a way on.
    TXmlConfigHandler handler(nullptr, nullptr, nullptr, nullptr);
    if (!handler.parseScrambledFile(state.file)) {
        state.problem = InstallationState::DescriptionDamaged;
        state.detail = handler.errorString();
    } else if (handler.getEnviroments()->isEmpty()) {
        // Its scripts may lead the start without bars (a verb on a missing
        // bar does nothing): the screen starts, and the log says why it may
        // look bare.
        qCWarning(lcShell, "the main UI description %s names no button bar; starting without one",
                  qPrintable(state.file));
    }
    return state;
}

namespace {

// The file as the user knows it: inside the installation, relative to it.
QString shownFile(const InstallationState& state)
{
    const QString relative = QDir(state.directory).relativeFilePath(state.file);
    return relative.startsWith(QLatin1String("..")) ? state.file : relative;
}

// Long paths have no blanks: a break is allowed after each separator.
QString breakable(QString path)
{
    return path.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
}

} // namespace

QString installationMessage(const InstallationState& state, bool english)
{
    const QString file = shownFile(state);
    switch (state.problem) {
    case InstallationState::Usable:
        return QString();
    case InstallationState::NotInstallation:
        return english ? QStringLiteral("This folder holds no installation of the tester: %1 is missing.\n\n%2\n\n"
                                        "Start the tester in its installation's folder.")
                               .arg(file, state.directory)
                       : QStringLiteral("In questa cartella non c'è un'installazione del tester: manca %1.\n\n%2\n\n"
                                        "Avviare il tester nella cartella della sua installazione.")
                               .arg(file, state.directory);
    case InstallationState::DescriptionMissing:
        return english ? QStringLiteral("The description of the main screen is missing:\n%1\n\nInstall the software again.").arg(file)
                       : QStringLiteral("Manca la descrizione della schermata principale:\n%1\n\nReinstallare il software.").arg(file);
    case InstallationState::DescriptionDamaged:
        return english ? QStringLiteral("The description of the main screen is damaged:\n%1\n\nInstall the software again.").arg(file)
                       : QStringLiteral("La descrizione della schermata principale è danneggiata:\n%1\n\nReinstallare il software.").arg(file);
    }
    return QString();
}

QString installationLogLine(const InstallationState& state)
{
    switch (state.problem) {
    case InstallationState::Usable:
        return QString();
    case InstallationState::NotInstallation:
        return QStringLiteral("no installation in %1: %2 is missing; nothing started, nothing written")
            .arg(state.directory, QString::fromLatin1(kInstallationMarker));
    case InstallationState::DescriptionMissing:
        return QStringLiteral("damaged installation in %1: the main UI description %2 is missing").arg(state.directory, state.file);
    case InstallationState::DescriptionDamaged:
        return QStringLiteral("damaged installation in %1: the main UI description %2 is damaged (%3)")
            .arg(state.directory, state.file, state.detail);
    }
    return QString();
}

bool englishRequested(const QStringList& arguments)
{
    const TArgs args(arguments);
    return args.GetStringValue(QStringLiteral("language"), QString()).compare(QLatin1String("eng"), Qt::CaseInsensitive) == 0;
}

TInstallationProblemPage::TInstallationProblemPage(const InstallationState& state, bool english, QWidget* parent)
    : QWidget(parent, parent ? Qt::WindowFlags() : (Qt::CustomizeWindowHint | Qt::FramelessWindowHint))
    , m_message(installationMessage(state, english))
{
    setObjectName(QStringLiteral("installationProblem"));
    setGeometry(0, 0, 320, 240);
    setFocusPolicy(Qt::StrongFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    // Plain fonts of the window system: the installation's fonts and font
    // settings may be what is missing, and the font collector would write
    // its size matches into this folder.
    auto* title = new QLabel(state.problem == InstallationState::NotInstallation
                                 ? (english ? QStringLiteral("No installation") : QStringLiteral("Installazione mancante"))
                                 : (english ? QStringLiteral("Damaged installation") : QStringLiteral("Installazione danneggiata")),
                             this);
    title->setObjectName(QStringLiteral("installationProblemTitle"));
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAutoFillBackground(true);
    QPalette titlePal = title->palette();
    titlePal.setColor(QPalette::Window, QColor(0, 0, 160));
    titlePal.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(titlePal);
    title->setContentsMargins(8, 4, 8, 4);

    QString shown = m_message;
    shown.replace(state.directory, breakable(state.directory));
    shown.replace(shownFile(state), breakable(shownFile(state)));
    auto* text = new QLabel(shown, this);
    text->setObjectName(QStringLiteral("installationProblemText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont textFont(QStringLiteral("Arial"));
    textFont.setPixelSize(12);
    text->setFont(textFont);
    text->setContentsMargins(8, 6, 8, 0);

    auto* keys = new QLabel(english ? QStringLiteral("Esc: exit") : QStringLiteral("Esc: esci"), this);
    keys->setObjectName(QStringLiteral("installationProblemKeys"));
    keys->setFont(textFont);
    keys->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    keys->setContentsMargins(8, 0, 8, 6);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addWidget(text, 1);
    layout->addWidget(keys);
}

void TInstallationProblemPage::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit leave();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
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
    , m_timer(new TClockTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &TClockTimer::timeout, this, &TIdleBlanker::blank);
    // Started, never waited for: a blank and a wake in quick turn would
    // otherwise hold the keypad for pinctl's time each. One pinctl at a
    // time, so a wake can never be overtaken by the blank before it: a
    // change asked for meanwhile is sent at the answer, the last one only.
    struct Backlight {
        bool busy = false;
        int wanted = -1;
        int sent = -1;
    };
    auto state = std::make_shared<Backlight>();
    auto send = std::make_shared<std::function<void()>>();
    const std::weak_ptr<std::function<void()>> weakSend = send;
    *send = [this, state, weakSend] {
        if (state->busy || state->wanted == state->sent || state->wanted < 0)
            return;
        state->busy = true;
        const int value = state->wanted;
        TBoardCommand::startCapture(QStringLiteral("./pinctl"),
                                    {QStringLiteral("-backlight"), value ? QStringLiteral("on") : QStringLiteral("off")},
                                    QString(), this, 2000, [state, value, weakSend](int, const QByteArray&) {
                                        state->busy = false;
                                        state->sent = value;
                                        if (const auto next = weakSend.lock())
                                            (*next)();
                                    });
    };
    m_switch = [state, send](bool on) {
        state->wanted = on ? 1 : 0;
        (*send)();
    };
}

TIdleBlanker::~TIdleBlanker()
{
    if (TKeyRouter* router = TKeyRouter::instance())
        router->remove(this);
    delete m_cover;
}

void TIdleBlanker::setInterval(int ms)
{
    m_interval = ms;
}

void TIdleBlanker::activate()
{
    // The first stage of the keys: a screen that takes every key for a
    // while (a load, a copy) still wakes on one, and its keys still count
    // as the user's.
    if (!m_installed) {
        if (TKeyRouter* router = TKeyRouter::instance()) {
            router->add(TKeyRouter::Idle, this,
                        [this](QObject* watched, QEvent* event) { return takeInput(watched, event); });
            m_installed = true;
        }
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

qint64 TIdleBlanker::msToBlank() const
{
    if (m_blanked || !m_timer->isActive())
        return -1;
    return qMax<qint64>(0, m_timer->deadline() - TClock::current()->now());
}

void TIdleBlanker::blank()
{
    if (m_blanked || m_interval <= 0)
        return;
    m_blanked = true;
    if (QWidget* main = appMainWidget()) {
        if (!m_cover) {
            m_cover = new QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
            m_cover->setObjectName(QLatin1String(kScreenSaverCoverName));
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

bool TIdleBlanker::takeInput(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (m_blanked) {
            // The key that wakes the screen does nothing else, its repeats
            // and its release included: the user could not see what it
            // would have pressed.
            if (event->type() == QEvent::KeyPress) {
                m_wakeKey = key->key();
                m_wakeReleased = false;
                m_wakeStamp = key->timestamp();
                wake();
            }
            return true;
        }
        if (m_wakeKey != 0 && key->key() == m_wakeKey) {
            if (takeWakeKey(key))
                return true;
            m_wakeKey = 0;   // pressed anew: a key of its own
        }
        if (event->type() == QEvent::KeyPress)
            restart();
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
    return false;
}

// Whether an event of the waking key still belongs to the stroke that woke
// the screen. The repeat marks alone cannot tell: a window system short of
// time sends a held key's repeats as a plain release and a plain press with
// one timestamp, and a press without a release between is the key still
// down; only a press made later, after a release, is the user's next one.
bool TIdleBlanker::takeWakeKey(const QKeyEvent* key)
{
    const quint64 stamp = key->timestamp();
    switch (key->type()) {
    case QEvent::ShortcutOverride:
        // The check before a press: the press itself is judged.
        return true;
    case QEvent::KeyRelease:
        if (!key->isAutoRepeat())
            m_wakeReleased = true;
        if (stamp != 0)
            m_wakeStamp = stamp;
        return true;
    default:
        break;
    }
    bool repeat = key->isAutoRepeat();
    if (!repeat && stamp != 0) {
        if (m_wakeReleased)
            repeat = stamp == m_wakeStamp;
        else
            // Still down: a plain repeat, unless its release was lost long
            // ago (sent to a window that closed) and this is a new press.
            repeat = stamp >= m_wakeStamp && stamp - m_wakeStamp <= kWakeRepeatGapMs;
    }
    if (!repeat)
        return false;
    m_wakeReleased = false;
    if (stamp != 0)
        m_wakeStamp = stamp;
    return true;
}

} // namespace startup
