#pragma once
// Copy of the tester's reports (or of the page shown last) to a USB key:
// the key's first partition is mounted, the files copied, the key
// unmounted. Every board program runs with an argument list; nothing is
// handed to a shell, so a page name taken from HTML data is only ever one
// argument of cp. The key itself (presence, mount, unmount) is TUsbKey's.
//
// The files are copied into a folder of their own on the key first and
// take their names only once copied whole, by a rename on the key: a copy
// broken off (Escape, a key pulled out) never leaves a half-written file
// under a report's or a page's name.

#include "shell/usbkey.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class TUsbKeyCopy : public TUsbKey
{
public:
    // What is copied to the root of the key.
    enum Kind {
        AllReports = 0,        // last50ad, last50td and last50ck
        DiagnosisReports = 1,  // last50ad
        ServiceReports = 2,    // last50td
        CheckReports = 3,      // last50ck
        ShownPage = 4          // the HTML page in front (technical page or manual procedure)
    };

    // The folder on the key where the copies are made before they are
    // named: it shares the key's file system, so the naming is a rename.
    static constexpr const char* kStagingFolder = ".tester-copy";

    explicit TUsbKeyCopy(TCommandRunner runner = boardCommandRunner());

    QString installDirectory = QStringLiteral("/mnt/flash/tavix/");
    // Names the copied page; the current date and time unless set.
    std::function<QDateTime()> clock;

    QString stagingPath() const { return mountPoint + QLatin1Char('/') + QLatin1String(kStagingFolder); }

    // The commands that copy one kind into the staging folder, laid out as
    // they are to stand at the key's root. infotecnForm: the
    // technical-information form exists (its page is copied);
    // manualProcForm: the function and manual-procedure form exists (its
    // page and picture folders are copied). pageOk is false when kind 4
    // names a form but no page was shown, or the page's cleaned path leaves
    // the installation folder, so there is nothing sound to copy.
    QList<Command> copyCommands(int kind, bool infotecnForm, bool manualProcForm, const QString& subDir,
                                const QString& fileActive, bool* pageOk = nullptr) const;

    // "info_" or "man_" + yyMMdd_hhmmss + ".htm".
    static QString pageName(const QString& prefix, const QDateTime& when);

    // The staging folder emptied and made (a copy broken off earlier may
    // have left one). Touches the key: run off the screen's thread.
    static bool prepareStaging(const QString& staging);
    // Everything in staging renamed to its place under target (a file of
    // the same name replaced, a folder merged), then staging removed. Stops
    // between two renames when stop is set; what was not yet renamed goes
    // with staging. True when all took. Off the screen's thread too.
    static bool publishStaging(const QString& staging, const QString& target, const std::atomic<bool>* stop);
};

// One copy to the key, from the mount to the unmount, each step at the
// answer of the one before: the screen stays live meanwhile. While it runs
// the keys go to it alone: Escape breaks the copy off (the program running
// is stopped, what it was copying dropped, the key unmounted); the others
// are ignored, so nothing else starts on the key meanwhile.
class TUsbCopyJob : public QObject
{
public:
    enum Outcome { Copied, Failed, Cancelled };

    struct Request {
        int kind = TUsbKeyCopy::AllReports;
        bool infotecnForm = false;
        bool manualProcForm = false;
        QString subDir;
        QString fileActive;
    };

    TUsbCopyJob(const TUsbKeyCopy& key, const Request& request, QObject* parent);
    ~TUsbCopyJob() override;

    // Starts the copy; done(outcome) comes once, later, and the job then
    // deletes itself.
    void start(std::function<void(Outcome)> done);
    // As Escape does.
    void cancel();
    bool running() const { return m_running; }

private:
    // Every key while the copy runs, at the key router's holders' stage:
    // nothing else may start meanwhile; the release of Escape breaks it off.
    bool takeKey(QObject* watched, QEvent* event);
    void copyNext(int index);
    void publish();
    void unmountAndFinish();
    void finish(Outcome outcome);
    // work runs on a thread of its own; then(ok) follows here.
    void offScreen(std::function<bool()> work, std::function<void(bool)> then);

    TUsbKeyCopy m_key;
    Request m_request;
    QList<TUsbKey::Command> m_commands;
    std::function<void(Outcome)> m_done;
    TCommandStop m_stop;
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
    bool m_copied = true;
    bool m_running = false;
    bool m_filtering = false;
};
