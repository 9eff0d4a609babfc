// The main window's start-up checks and maintenance duties: the swap-file
// restore, the start-up events, the update reminder, the language and card
// clean-ups, the update log and the PC-control poll.

#include "shell/mainform.h"

#include "core/boardcommand.h"
#include "core/guithread.h"
#include "core/globals.h"
#include "core/ttranslator.h"
#include "link/tsolvarthread.h"
#include "shell/maintenance.h"
#include "shell/shelllog.h"
#include "widgets/tmessagebox.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>

namespace {

} // namespace

// Shows the current start-up state first, then either goes straight on to checkServiceAfterSwap()
// or gets there from the end of the swap-file copy. When a copy is needed this method returns
// while it still runs, so nothing that depends on the later checks may be placed after the call.
void frmMainForm::checkService()
{
    m_keyCursor.place();   // the bars have their final places now
    executeActionForEvent(QStringLiteral("onFirstChecks"));

    const QString dir = QDir::currentPath();
    // swapRestoreNeeded() only looks at names and sizes, so on an ordinary start no box appears
    // and the checks continue in the same call.
    if (!maintenance::swapRestoreNeeded(dir)) {
        checkServiceAfterSwap();
        return;
    }
    QPointer<TMessageBox> box = maintenance::createBox(this, 750, 550, maintenance::kNoButtons, translated("Attenzione"),
                                                       translated("ripristino copia di sicurezza in corso..."));
    box->show();
    // The copy runs on a thread of its own; the checks go on at its end.
    maintenance::restoreSwapFileAsync(dir, this, [this, box](maintenance::SwapRestore outcome) {
        // Only a complete restore leads to the reboot; after a bad or failed copy a reboot would
        // just meet the same swap file again. In every case the box goes and the checks continue,
        // whatever exit code the command gave.
        if (outcome == maintenance::SwapRestore::Restored) {
            // The program's end: the board restarts on the new swap file.
            guithread::TWaitAllowed ending;
            const int status = TBoardCommand::run(QStringLiteral("reboot"), QStringList());
            qCInfo(lcShell, "swap restored; reboot: exit code %d", status);
        }
        delete box.data();
        checkServiceAfterSwap();
    });
}

// Fires the script event, shows the reminder, then chains the language choice and the card
// clean-up. While the window lives, each path ends in one startupChecked(), even when scripts are
// absent or fail to start.
void frmMainForm::checkServiceAfterSwap()
{
    if (!QFile::exists(QStringLiteral("./officina.ini")))
        executeActionForEvent(QStringLiteral("onFirstExecution"));
    else
        executeActionForEvent(QStringLiteral("onProgramReady"));

    checkWarning();

    // The clean-ups run their scripts on the event loop, one after the
    // other; the checks end with the last of them.
    const QPointer<frmMainForm> self(this);
    // Serves both as the direct next step and as the continuation of selectDefaultLanguages(),
    // which may call it long after this method has returned. That is why it holds a guarded
    // pointer and tests it first.
    const auto cardCleanup = [self] {
        if (!self)
            return;
        // Any one of these files is enough to ask for the clean-up, but it only happens if
        // delete_card.sh is there as well; otherwise control falls through to the signal.
        if (QFile::exists(QStringLiteral("swap")) || QFile::exists(QStringLiteral("../qte/lib/fonts/zeltojap.ttf"))
            || QFile::exists(QStringLiteral("sys"))) {
            if (QFile::exists(QStringLiteral("delete_card.sh"))) {
                self->deleteCard([self] {
                    if (self)
                        emit self->startupChecked();
                });
                return;
            }
            qCDebug(lcShell, "La rimozione di SWAP e zeltojap.ttf richiede la presenza del file delete_card.sh");
        }
        emit self->startupChecked();
    };
    // All three scripts must be present, or the language step is skipped and the card clean-up is
    // tried at once.
    if (QFile::exists(QStringLiteral("unifica.sh")) && QFile::exists(QStringLiteral("elimina.sh"))
        && QFile::exists(QStringLiteral("comp.sh"))) {
        selectDefaultLanguages(cardCleanup);
        return;
    }
    qCDebug(lcShell, "La procedura di cancellazione richiede i file elimina.sh, unifica.sh, comp.sh sulla memory card");
    cardCleanup();
}

void frmMainForm::checkWarning()
{
    // A missing syslang.ini does not silence the reminder: duePacks() then reports all of its
    // packs.
    const QStringList due = maintenance::duePacks(QStringLiteral("syslang.ini"), QDate::currentDate());
    if (due.isEmpty())
        return;
    QPointer<TMessageBox> box =
        maintenance::createBox(this, 800, 600, 0, translated("Attenzione"), maintenance::reminderText(due));
    box->setObjectName(QStringLiteral("updateReminder"));
    // exec() blocks until the box is closed, so the language chooser that may follow does not open
    // on top of the reminder.
    box->exec();
    delete box.data();
}

// Shows a notice, then runs delete_card.sh without blocking. The continuation is called when the
// script ends, with any exit code, and also when it could not be started.
void frmMainForm::deleteCard(std::function<void()> then)
{
    // After a language removal this reads the shortened language.ini, because
    // TDefaultLanguageChoice saves its ini files before it reports its end.
    const QStringList arguments = maintenance::cardCleanupArguments(QStringLiteral("language.ini"));

    // The text is translated first and the key name replaced afterwards, since the untranslated
    // sentence, "Return" included, is what the translation is looked up by.
    QString text = translated("Alla pressione del tasto Return sarà lanciata la procedura di ottimizzazione della card.");
    // The sign of the Return key in place of its name.
    text.replace(QLatin1String("Return"), QStringLiteral(" \"\u25C4\u2518\" "));
    text += QLatin1Char(' ') + translated("Alimentare lo strumento di diagnosi.");
    QPointer<TMessageBox> notice = maintenance::createBox(this, 750, 450, 0, translated("Attenzione"), text);
    notice->setObjectName(QStringLiteral("cardCleanupNotice"));
    notice->setWaitCursorOnShow(true);
    notice->exec();   // however it closes, the clean-up follows
    delete notice.data();

    QPointer<TMessageBox> wait = maintenance::createBox(this, 750, 450, maintenance::kNoButtons,
                                                        translated("Attendere prego"), translated("Attendere prego..."));
    wait->setObjectName(QStringLiteral("cardCleanupWait"));
    wait->setWaitCursorOnShow(true);
    // The waiting box appears only if the script can be found; otherwise it would flash up for a
    // command that ends at once as not started.
    if (!TBoardCommand::resolveProgram(QStringLiteral("./delete_card.sh"), QDir::currentPath()).isEmpty())
        wait->show();
    // The screen stays live while the script runs; its end goes on.
    TBoardCommand::start(QStringLiteral("./delete_card.sh"), arguments, QDir::currentPath(), this,
                         [wait, then = std::move(then)](int status) {
                             if (status == TBoardCommand::notStarted)
                                 qCWarning(lcShell, "delete_card.sh could not be started");
                             else
                                 qCInfo(lcShell, "delete_card.sh: exit code %d", status);
                             // The box is a child of a window that keeps handling events
                             // meanwhile, so it may already be gone.
                             if (wait) {
                                 wait->hide();
                                 delete wait.data();
                             }
                             if (then)
                                 then();
                         });
}

// The choice object can live on the stack: its run() uses it only before returning, and what the
// scripts need later is held by their own callbacks. The outcome is ignored, so the continuation
// runs after a refusal too.
void frmMainForm::selectDefaultLanguages(std::function<void()> then)
{
    maintenance::TDefaultLanguageChoice choice(this, &iLanguageIndex);
    choice.run([then = std::move(then)](maintenance::TDefaultLanguageChoice::Outcome) {
        if (then)
            then();
    });
}

// A failed write is only logged at debug level; callers get no result and carry on.
void frmMainForm::addUpdateErrorToLog(QString path)
{
    if (!maintenance::writeUpdateErrorLine(path, QDateTime::currentDateTime()))
        qCDebug(lcShell, "update log %s could not be written", qPrintable(path));
}

bool frmMainForm::startMenuExists() const
{
    return initFendraForm || initStartForm;
}

// Does nothing until PC control is on and the relay thread exists. The poll object is kept between
// timeouts because it compares each status with the one before.
void frmMainForm::pollingSolvarThread_timeout()
{
    if (!blPcControlOn || !pSolvarThread)
        return;
    if (!m_pcControlPoll) {
        TSolvarThread* relay = pSolvarThread;
        // The relay is reached through two small functions, so the poll knows it only as a number
        // to read and a mode to set.
        m_pcControlPoll = new maintenance::TPcControlPoll(
            this, [relay] { return int(relay->getStatus()); },
            [relay](bool init) {
                if (init)
                    relay->setStatusInit();
                else
                    relay->setStatusBreak();
            });
    }
    // With a start menu the relay is set to init on each tick, without one to break.
    m_pcControlPoll->tick(startMenuExists());
}
