/*
 * Runs an installed Chromium headless on a local page and hands back its DOM, a screenshot or
 * both. The three page functions differ only in the switches they pass to one runner, which finds
 * the program, waits for its end and returns false with a text in error on failure. An empty skip
 * reason means a build without sanitizers and a browser found.
 */
#include "tests/support/headlessbrowser.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

namespace testsupport {

namespace {

bool runChromium(const QStringList& arguments, const QString& page, QByteArray* output, QString* error)
{
    const QString program = chromiumProgram();
    if (program.isEmpty()) {
        *error = QStringLiteral("no chromium installed");
        return false;
    }
    // Declared before the process, so destroyed after it: the profile folder outlives the browser
    // using it.
    QTemporaryDir profile;
    QProcess process;
    // A leak checker preloaded into the test is not the browser's business.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LD_PRELOAD"));
    process.setProcessEnvironment(environment);
    QStringList all = {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                       QStringLiteral("--no-first-run"), QStringLiteral("--user-data-dir=") + profile.path()};
    all << arguments << QUrl::fromLocalFile(page).toString();
    process.start(program, all);
    if (!process.waitForStarted()) {
        *error = process.errorString();
        return false;
    }
    if (!process.waitForFinished(300000)) {
        process.kill();
        // Reaps the killed browser, so that the QProcess is not destroyed while it still runs.
        process.waitForFinished();
        *error = QStringLiteral("the browser did not finish");
        return false;
    }
    *output = process.readAllStandardOutput();
    // The exit code means something only after a normal exit, so a crash is tested first. The
    // output is already set by now, even when this fails.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("the browser ended with %1: %2")
                     .arg(process.exitCode())
                     .arg(QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    return true;
}

} // namespace

QString chromiumProgram()
{
    // The first name found on the PATH wins; with neither, the result is empty.
    for (const char* name : {"chromium", "chromium-browser"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESTSUPPORT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Nested, as a compiler lacking __has_feature could not parse these calls in the #elif itself.
#define TESTSUPPORT_SANITIZED 1
#endif
#endif

bool sanitizedBuild()
{
#ifdef TESTSUPPORT_SANITIZED
    return true;
#else
    return false;
#endif
}

QString browserSkipReason()
{
#ifdef TESTSUPPORT_SANITIZED
    return QStringLiteral("a sanitizer build: the plain build's run checks the pages in a browser");
#else
    return chromiumProgram().isEmpty() ? QStringLiteral("no chromium installed") : QString();
#endif
}

bool chromiumScreenshot(const QString& page, const QString& shot, QString* error)
{
    QByteArray output;
    // The picture goes to the file shot; standard output is read but dropped.
    return runChromium({QStringLiteral("--window-size=800,1000"), QStringLiteral("--screenshot=") + shot}, page,
                       &output, error);
}

bool chromiumDumpDom(const QString& page, QByteArray* dom, QString* error)
{
    return runChromium({QStringLiteral("--dump-dom")}, page, dom, error);
}

bool chromiumDumpDomAndScreenshot(const QString& page, QByteArray* dom, const QString& shot, QString* error)
{
    // One browser run gives both, so the DOM and the picture come from the same page load.
    return runChromium({QStringLiteral("--window-size=800,1000"), QStringLiteral("--screenshot=") + shot,
                        QStringLiteral("--dump-dom")},
                       page, dom, error);
}

} // namespace testsupport
