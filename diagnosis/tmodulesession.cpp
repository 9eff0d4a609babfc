/*
 * Takes a module session through system load, control-unit link, unit choice and start note in
 * short steps. A form calls LoadWait::begin once and then look until the kind is Done, and calls
 * lookAtLink for as long as the answer is pending, passing in the time itself. What a wait
 * remembers lives in LoadWait or in the box's result; the module thread is asked anew at each
 * look. The activation request differs: it holds the caller in a modal dialog.
 */
#include "diagnosis/tmodulesession.h"

#include "core/tclock.h"
#include "core/tparsestrings.h"
#include "core/util.h"
#include "dialogs/activationsetup.h"
#include "dialogs/tactivationform.h"
#include "dialogs/tscanecu.h"
#include "link/kvomcodes.h"
#include "link/leggikvom1.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"

#include <QFile>
#include <QThread>

#include <memory>

namespace modulesession {

QString loadText()
{
    return QStringLiteral("Attendere prego.\nAbilitazione in corso...");
}

QString loadWaitText(qint64 busyMs)
{
    // At 27999 ms the first text still stands; at 28000 ms the second replaces it.
    return busyMs >= kFinalizingFromMs ? QStringLiteral("Finalizzazione in corso...") : loadText();
}

bool linkPending(int status)
{
    return status == 12 || status == TKvomStatus::STARTED || status == TKvomStatus::POLLING
           || status == TKvomStatus::KEY_ROW;
}

int LoadWait::begin(kvomThread* module, int system, char variant, const QString& file, qint64 now)
{
    queued = false;
    busySeen = false;
    start = now;
    if (!module->blSystemLoaded.load() && module->getThreadRunningState() == TKvomTypes::RUN_IDLE) {
        module->caricaSistema(system, variant, file, kvomThread::Settings::fromGlobals());
        module->startStopThread(TKvomTypes::RUN_INIT_AND_LOAD);
        queued = true;
        return kLoadSettleMs;
    }
    return 0;
}

LoadWait::Look LoadWait::look(kvomThread* module, qint64 now)
{
    // A fresh Look has kind Done, so the paths below that set just the word end the wait.
    Look answer;
    if (!module) {
        answer.word = kModuleSilent;
        return answer;
    }
    // Tested before the running state, so a pending update ends the wait even while the thread is
    // busy.
    if (module->iErrorCode.load() == kUpdatePending) {
        answer.word = kUpdatePending;
        return answer;
    }
    if (module->getThreadRunningState() != TKvomTypes::RUN_IDLE) {
        answer.firstBusy = !busySeen;
        if (!busySeen) {
            busySeen = true;
            // The limit and the wait text count from the first busy look, not from the queueing:
            // busy first seen at 5000 and looked at again at 9000 gives 4000 ms.
            start = now;
        }
        answer.busyMs = now - start;
        if (answer.busyMs > TScanEcu::MODULE_IDLE_LIMIT_MS) {
            // The thread is told to go idle before the module is reported silent, so the load is
            // not left requested.
            module->startStopThread(TKvomTypes::RUN_IDLE);
            answer.word = kModuleSilent;
            return answer;
        }
        answer.kind = Look::Busy;
        return answer;
    }
    // Idle: before the thread took the load up, wait for it to start, to
    // fail or to have loaded; bounded like the busy wait.
    if (queued && !busySeen && module->iErrorCode.load() == 0 && !module->blSystemLoaded.load()) {
        if (now - start > TScanEcu::MODULE_IDLE_LIMIT_MS) {
            answer.word = kModuleSilent;
            return answer;
        }
        answer.kind = Look::Again;
        return answer;
    }
    // Also reached when begin queued nothing because a system was already loaded; the word is then
    // 0 unless the module has an error.
    answer.word = module->iErrorCode.load();
    return answer;
}

LinkLook lookAtLink(kvomThread* module, TMessageBox* box, qint64 elapsed, TinfoA* infos, int& count)
{
    LinkLook look;
    const int answer = box->result();
    // The box starts at -2 (prepareLinkWaitBox), so neither value can match before the user has
    // answered. Giving up leaves infos and count untouched.
    if (answer == 1 || answer == -1) {
        look.gaveUp = true;
        return look;
    }
    look.infoResult = module->elencoInfo(infos, count);
    // Past the limit the link counts as ended without asking the module, and pending stays false.
    if (elapsed > kLinkLimitMs) {
        look.status = TKvomStatus::LINK_ENDED;
        return look;
    }
    if (elapsed > kGiveUpButtonMs - 1)
        if (TButtonImage* giveUp = box->getButton(1))
            giveUp->show();
    look.status = module->statoComunicationCentralina();
    // A negative result of the info read ends the wait even when the status alone would keep it
    // going.
    look.pending = linkPending(look.status) && look.infoResult >= 0;
    return look;
}

void prepareLinkWaitBox(TMessageBox* box, const QString& imagesPath)
{
    box->setButtonImage(1, imagesPath + QStringLiteral("/pa.png"));
    box->setResult(-2);
    for (int i = 0; i < 2; ++i)
        if (TButtonImage* button = box->getButton(i))
            button->hide();
}

TSelectBox* openUnitChoice(QWidget* parent, const QString& imagesPath, float scale, const QString& caption)
{
    auto* box = new TSelectBox(parent, imagesPath, scale, caption, 1);
    box->moveCenterParentWidget(false);
    // The empty rows are made here because fillUnitRows just rewrites rows that exist; it never
    // adds one.
    for (int i = 0; i < 17; ++i)
        box->InserItem(QString());
    box->setSelected(0);
    box->show();
    return box;
}

void fillUnitRows(TSelectBox* box, kvomThread* module, TParseParStates* names)
{
    // Static, so every call shares this one array: calls must not overlap.
    static TecuA units[TKvomCapacity::ECUS];
    int count = 0;
    module->elencoCentraline(units, count);
    for (int i = 0; i < count && i < box->count(); ++i)
        box->lstbxItems->UpdateDescription(i, unitRowText(units[i], names), QString());
}

QString unitRowText(const TecuA& unit, TParseParStates* names)
{
    // Byte 0 is the low part and byte 2 the high part: 0x34 and 0x12 give 0x1234, shown as "1234".
    const int number = unit.bytes[0] | (unit.bytes[2] << 8);
    const auto nameOf = [names](long code) {
        return names ? names->getShortDescription(code).trimmed() : QString();
    };
    QString a = QString::number(number, 16) + QLatin1Char(' ') + nameOf(number);
    // Takes off the last character of the name or, when no name was found, the blank after the
    // number.
    a.chop(1);
    // The second name is looked up from code 256 on: a byte of 5 asks for 261.
    QString b = nameOf(256 + unit.bytes[3]);
    b.chop(1);
    return a + QLatin1Char(' ') + b;
}

QThread* readStartNote(QObject* owner, kvomThread* module, std::function<void(int, const TMessage&)> done)
{
    // Both lambdas share these two, so they live until the later one is gone. The reader writes
    // them and the owner reads them after finished, so they need no lock.
    auto note = std::make_shared<TMessage>();
    auto found = std::make_shared<int>(0);
    QThread* reader = QThread::create([module, note, found] { *found = module->messaggioIniziale(*note); });
    // As a child of owner the thread would be deleted with it, so owner must outlive the run. The
    // returned pointer is not to be used once done has been called.
    reader->setParent(owner);
    QObject::connect(reader, &QThread::finished, owner, [reader, note, found, done = std::move(done)] {
        reader->deleteLater();
        done(*found, *note);
    });
    reader->start();
    return reader;
}

QString startNoteText(const TMessage& note, const QString& textDir, TParseStrings* saeErrors,
                      TParseStrings* makerErrors)
{
    QString texts[4];
    QString keys;
    // All four references of the note are resolved into the same four lines; the key map that
    // comes with them is not used here.
    for (int i = 0; i < 4; ++i)
        TActivationForm::GetStringMessage(note.textCode[i], note.textKind[i], note.textTable[i], texts[0], texts[1],
                                          texts[2], texts[3], keys, textDir, saeErrors, makerErrors, nullptr,
                                          nullptr);
    return texts[0] + QLatin1Char(' ') + texts[1] + QLatin1Char(' ') + texts[2] + QLatin1Char(' ') + texts[3];
}

ActivationRequest runRequestedActivation(QWidget* parent, kvomThread* module, TClockTimer* tick, int period,
                                         const QString& textDir, const QString& imagesPath, float scale)
{
    if (module->chInitialMessage.load() != 6)
        return ActivationRequest::None;
    module->acceptModuleActivation();
    // The dialog runs its own event loop, in which a running tick would go on firing.
    tick->stop();
    {
        TActivationForm dialog(parent, textDir, imagesPath, scale, QString());
        TActivationSetup setup;
        setup.module = module;
        setUpActivationDialog(dialog, setup);
        // A code other than -1 makes exec start the activation and run modally; with -1 it would
        // return at once. The module must already be bound, as exec answers -1 without one.
        dialog.setActivationCode(255);
        dialog.exec();
    }
    module->clearInitialMessage();
    if (module->blListsChanged.load())
        return ActivationRequest::ListsChanged;
    tick->setSingleShot(false);
    tick->start(period);
    return ActivationRequest::Resumed;
}

Catalogues loadCatalogues(const QString& folder)
{
    for (const char* name : {"/ecu", "/attiva", "/info", "/param", "/posst", "/stati", "/umis"}) {
        // An archive is unpacked just when its text file is absent, so a newer archive does not
        // replace a text file already there. This has to come before the tables below, which read
        // the text files.
        const QString plain = folder + QLatin1String(name) + QStringLiteral(".txt");
        if (!QFile::exists(plain))
            uncompressFile(folder + QLatin1String(name) + QStringLiteral(".zip"), plain);
    }
    Catalogues c;
    c.ecu = new TParseParStates(folder + QStringLiteral("/ecu.txt"), false);
    c.activations = new TParseParStates(folder + QStringLiteral("/attiva.txt"), false);
    c.infos = new TParseParStates(folder + QStringLiteral("/info.txt"), false);
    c.parameters = new TParseParStates(folder + QStringLiteral("/param.txt"), false);
    c.states = new TParseParStates(folder + QStringLiteral("/stati.txt"), false);
    c.possibleStates = new TParseStrings(folder + QStringLiteral("/posst.txt"), true, 10, false);
    c.units = new TParseStrings(folder + QStringLiteral("/umis.txt"), true, 10, false);
    return c;
}

} // namespace modulesession
