#pragma once
// Copy of the tester's reports (or of the page shown last) to a USB key:
// the key's first partition is mounted, the files copied, the key
// unmounted. Every board program runs with an argument list through the
// command runner; nothing is handed to a shell, so a page name taken from
// HTML data is only ever one argument of cp. The key itself (presence,
// mount, unmount) is TUsbKey's.

#include "shell/usbkey.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TUsbKeyCopy : public TUsbKey
{
public:
    // What is copied to the root of the key.
    enum Kind {
        AllReports = 0,        // last50ad, last50td and last50ck
        DiagnosisReports = 1,  // last50ad
        ServiceReports = 2,    // last50td
        CheckReports = 3,      // last50ck
        ShownPage = 4          // the HTML page shown last (strFileActive)
    };

    explicit TUsbKeyCopy(TCommandRunner runner = boardCommandRunner());

    QString installDirectory = QStringLiteral("/mnt/flash/tavix/");
    // Names the copied page; the current date and time unless set.
    std::function<QDateTime()> clock;

    // The commands that copy one kind. infotecnForm: the technical-information
    // form exists (its page is copied); manualProcForm: the function and
    // manual-procedure form exists (its page and picture folders are
    // copied). pageOk is false when kind 4 names a form but no page was
    // shown, or the page's cleaned path leaves the installation folder, so
    // there is nothing sound to copy.
    QList<Command> copyCommands(int kind, bool infotecnForm, bool manualProcForm, const QString& subDir,
                                const QString& fileActive, bool* pageOk = nullptr) const;
    // Runs them all; true when every one answered 0 (and the page was known).
    bool copy(int kind, bool infotecnForm, bool manualProcForm, const QString& subDir, const QString& fileActive);

    // "info_" or "man_" + yyMMdd_hhmmss + ".htm".
    static QString pageName(const QString& prefix, const QDateTime& when);
};
