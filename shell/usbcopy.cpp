#include "shell/usbcopy.h"

#include "core/offthread.h"
#include "shell/shelllog.h"
#include "widgets/tkeyrouter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>

#include <cstdio>

namespace {
const QString kCp = QStringLiteral("cp");
const QStringList kCpFlags = {QStringLiteral("-r"), QStringLiteral("-f")};
const QString kMkdir = QStringLiteral("mkdir");

// Moves source to target: a file by one rename that replaces one of the same
// name at once, a folder whole when target has none yet, else entry by entry.
bool moveInto(const QString& source, const QString& target, const std::atomic<bool>* stop)
{
    if (stop && stop->load())
        return false;
    const QFileInfo from(source);
    const QFileInfo to(target);
    if (from.isDir() && to.isDir()) {
        bool ok = true;
        const QStringList entries =
            QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : entries)
            ok = moveInto(source + QLatin1Char('/') + name, target + QLatin1Char('/') + name, stop) && ok;
        return ok;
    }
    if (from.isDir() && to.exists() && !to.isDir()) {
        qCWarning(lcShell, "usb key: %s is a file where a folder is copied", qPrintable(target));
        return false;
    }
    // rename(2) replaces a file in place: the name never stands for half a copy.
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0) {
        qCWarning(lcShell, "usb key: %s could not take its place", qPrintable(target));
        return false;
    }
    return true;
}

} // namespace

TUsbKeyCopy::TUsbKeyCopy(TCommandRunner runner)
    : TUsbKey(std::move(runner))
{
}

QString TUsbKeyCopy::pageName(const QString& prefix, const QDateTime& when)
{
    return prefix + when.toString(QStringLiteral("yyMMdd_hhmmss")) + QStringLiteral(".htm");
}

QList<TUsbKeyCopy::Command> TUsbKeyCopy::copyCommands(int kind, bool infotecnForm, bool manualProcForm,
                                                       const QString& subDir, const QString& fileActive,
                                                       bool* pageOk) const
{
    if (pageOk)
        *pageOk = true;
    const QString target = stagingPath() + QLatin1Char('/');
    const auto cp = [&](const QString& from, const QString& to) {
        return Command{kCp, kCpFlags + QStringList{from, to}};
    };
    const auto report = [&](const char* folder) { return cp(installDirectory + QLatin1String(folder), target); };

    switch (kind) {
    case AllReports:
        return {report("last50ad"), report("last50td"), report("last50ck")};
    case DiagnosisReports:
        return {report("last50ad")};
    case ServiceReports:
        return {report("last50td")};
    case CheckReports:
        return {report("last50ck")};
    case ShownPage:
        break;
    default:
        return {};
    }

    if (!infotecnForm && !manualProcForm)
        return {};
    if (fileActive.isEmpty()) {
        // No page was shown: the folder itself would be copied under the
        // page's name.
        if (pageOk)
            *pageOk = false;
        return {};
    }
    // The page name comes from HTML data: once cleaned it must still name
    // a file inside the installation, never one elsewhere on the board.
    const QString root = QDir::cleanPath(installDirectory);
    const QString page = QDir::cleanPath(installDirectory + subDir + fileActive);
    if (!page.startsWith(root + QLatin1Char('/')) || page.size() == root.size() + 1) {
        if (pageOk)
            *pageOk = false;
        return {};
    }
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    if (infotecnForm)
        return {cp(page, target + pageName(QStringLiteral("info_"), now))};

    const QString printFolder = target + QStringLiteral("print-manp");
    const QString pictures = installDirectory + subDir + QStringLiteral("plugins/man_proc/");
    return {Command{kMkdir, {QStringLiteral("-p"), printFolder}},
            cp(page, printFolder + QLatin1Char('/') + pageName(QStringLiteral("man_"), now)),
            cp(pictures + QStringLiteral("png3"), target), cp(pictures + QStringLiteral("png2"), target),
            cp(pictures + QStringLiteral("png1"), target)};
}

bool TUsbKeyCopy::prepareStaging(const QString& staging)
{
    QDir dir(staging);
    if (dir.exists() && !dir.removeRecursively())
        return false;
    return QDir().mkpath(staging);
}

bool TUsbKeyCopy::publishStaging(const QString& staging, const QString& target, const std::atomic<bool>* stop)
{
    bool ok = true;
    if (QFileInfo(staging).isDir()) {
        const QStringList entries =
            QDir(staging).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : entries)
            ok = moveInto(staging + QLatin1Char('/') + name, target + QLatin1Char('/') + name, stop) && ok;
        ok = QDir(staging).removeRecursively() && ok;
    }
    return ok && !(stop && stop->load());
}

// ---------------------------------------------------------------------------

TUsbCopyJob::TUsbCopyJob(const TUsbKeyCopy& key, const Request& request, QObject* parent)
    : QObject(parent)
    , m_key(key)
    , m_request(request)
{
}

TUsbCopyJob::~TUsbCopyJob()
{
    if (m_filtering)
        if (TKeyRouter* router = TKeyRouter::instance())
            router->remove(this);
    // A program still running stops with its process, a child of this job;
    // a thread on the key runs to its end by itself.
    m_cancelled->store(true);
}

void TUsbCopyJob::start(std::function<void(Outcome)> done)
{
    m_done = std::move(done);
    m_running = true;
    // A holder of the keys: the idle blanker still sees them first, so a
    // screen blanked during a long copy wakes on a key as ever.
    if (TKeyRouter* router = TKeyRouter::instance()) {
        router->add(TKeyRouter::Holders, this,
                    [this](QObject* watched, QEvent* event) { return takeKey(watched, event); });
        m_filtering = true;
    }
    bool pageOk = true;
    m_commands = m_key.copyCommands(m_request.kind, m_request.infotecnForm, m_request.manualProcForm,
                                    m_request.subDir, m_request.fileActive, &pageOk);
    // Nothing to copy is no copy: it never reads as a success.
    m_copied = pageOk && !m_commands.isEmpty();
    m_key.mountKeyAsync(this, [this](bool mounted) {
        if (!mounted) {
            finish(m_cancelled->load() ? Cancelled : Failed);
            return;
        }
        if (m_cancelled->load()) {
            unmountAndFinish();
            return;
        }
        const QString staging = m_key.stagingPath();
        offScreen([staging] { return TUsbKeyCopy::prepareStaging(staging); },
                  [this](bool prepared) {
                      if (!prepared) {
                          qCWarning(lcShell, "usb key: no room for the copy on the key");
                          m_copied = false;
                          unmountAndFinish();
                          return;
                      }
                      copyNext(0);
                  });
    });
}

void TUsbCopyJob::copyNext(int index)
{
    if (m_cancelled->load() || index >= m_commands.size()) {
        publish();
        return;
    }
    // Every command runs, so what can be copied is copied.
    m_stop = m_key.start(m_commands.at(index), this, [this, index](int status, const QByteArray&) {
        m_stop = nullptr;
        m_copied = status == 0 && m_copied;
        copyNext(index + 1);
    });
}

void TUsbCopyJob::publish()
{
    const QString staging = m_key.stagingPath();
    const QString target = m_key.mountPoint;
    const std::shared_ptr<std::atomic<bool>> cancelled = m_cancelled;
    offScreen(
        [staging, target, cancelled] {
            if (cancelled->load()) {
                // Broken off: nothing of this copy takes a name.
                QDir(staging).removeRecursively();
                return false;
            }
            return TUsbKeyCopy::publishStaging(staging, target, cancelled.get());
        },
        [this](bool published) {
            m_copied = published && m_copied;
            unmountAndFinish();
        });
}

void TUsbCopyJob::unmountAndFinish()
{
    // Unmounted whatever was copied: a key pulled out while mounted may lose
    // what was written.
    m_key.unmountKeyAsync(this, [this](bool unmounted) {
        if (m_cancelled->load())
            finish(Cancelled);
        else
            finish(m_copied && unmounted ? Copied : Failed);
    });
}

void TUsbCopyJob::finish(Outcome outcome)
{
    m_running = false;
    if (m_filtering)
        if (TKeyRouter* router = TKeyRouter::instance())
            router->remove(this);
    m_filtering = false;
    const std::function<void(Outcome)> done = std::exchange(m_done, nullptr);
    deleteLater();
    if (done)
        done(outcome);
}

void TUsbCopyJob::cancel()
{
    if (!m_running || m_cancelled->exchange(true))
        return;
    qCInfo(lcShell, "usb key: copy broken off");
    if (m_stop)
        m_stop();
}

void TUsbCopyJob::offScreen(std::function<bool()> work, std::function<void(bool)> then)
{
    offthread::run(this, std::move(work), std::move(then));
}

bool TUsbCopyJob::takeKey(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        // Eaten wherever it goes (the window, the widget with the focus):
        // nothing else may start meanwhile.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::KeyRelease && key->key() == Qt::Key_Escape && !key->isAutoRepeat())
            cancel();
        return true;
    }
    default:
        return false;
    }
}
