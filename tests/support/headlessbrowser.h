#pragma once
// A headless Chromium for the tests that check a page the program writes in
// a real browser: a screenshot of it, or the document the browser built
// from it. Tests skip when no Chromium is installed.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

namespace headlessbrowser {

// The browser's program, or empty when none is installed.
inline QString program()
{
    for (const char* name : {"chromium", "chromium-browser"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

struct Result
{
    bool ok = false;     // started, ended normally with exit code 0
    QByteArray output;   // standard output
    QString message;     // why not, with the browser's error output
};

// Opens the local page with the extra arguments (a fresh profile each time)
// and waits for the browser to end. Only a hang ends the wait early: the
// browser decides its own pace.
inline Result run(const QString& page, const QStringList& extra)
{
    Result result;
    const QString browser = program();
    if (browser.isEmpty()) {
        result.message = QStringLiteral("no chromium installed");
        return result;
    }
    QTemporaryDir profile;
    QProcess process;
    // A leak checker preloaded into the test is not the browser's business.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LD_PRELOAD"));
    process.setProcessEnvironment(environment);
    QStringList args = {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                        QStringLiteral("--no-first-run"), QStringLiteral("--user-data-dir=") + profile.path()};
    args << extra << QUrl::fromLocalFile(page).toString();
    process.start(browser, args);
    if (!process.waitForStarted()) {
        result.message = process.errorString();
        return result;
    }
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        result.message = QStringLiteral("the browser did not finish");
        return result;
    }
    result.output = process.readAllStandardOutput();
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!result.ok)
        result.message = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// The page as a PNG screenshot of the given window size.
inline Result screenshot(const QString& page, const QString& shot, int width, int height)
{
    return run(page, {QStringLiteral("--window-size=%1,%2").arg(width).arg(height),
                      QStringLiteral("--screenshot=") + shot});
}

// The document the browser built from the page, as HTML on the output.
inline Result dumpDom(const QString& page)
{
    return run(page, {QStringLiteral("--dump-dom")});
}

} // namespace headlessbrowser
