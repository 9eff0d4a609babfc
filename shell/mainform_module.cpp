// The module thread of the running diagnosis and the check that runs before
// a diagnosis, EOBD, road test or service function: terms of use, choice of
// the control unit found last or a new scan, language check, hand-over of the
// chosen control unit to the module thread.

#include "shell/mainform.h"

#include "core/globals.h"
#include "core/guithread.h"
#include "core/tdbadengine.h"
#include "core/tinifiles.h"
#include "core/tparsestrings.h"
#include "core/ttranslator.h"
#include "core/util.h"
#include "link/leggikvom1.h"
#include "shell/commonarea.h"
#include "shell/genericpluginform.h"
#include "shell/shelllog.h"
#include "shell/termspage.h"
#include "widgets/tbuttonimage.h"
#include "widgets/tmessagebox.h"
#include "widgets/tselectbox.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cstring>

namespace {

const int kBuiltInSystem = 100;
const char kBuiltInVariant = '-';
const char* const kBuiltInMux = "000F00100000";
const int kResetSettleMs = 800;

// "101", or "101 A": the system text of the module and of the vehicle are
// built the same way, so that they compare equal for the same system.
QString systemText(int system, QChar variant)
{
    QString text = QString::number(system);
    if (variant != QLatin1Char('-'))
        text += QLatin1Char(' ') + variant;
    return text;
}

QChar variantOf(const QString& variant)
{
    return variant.isEmpty() ? QLatin1Char('-') : variant.at(0);
}

int code16(const TEcuScanTypeA& e, int first)
{
    const unsigned char lo = e.data[first];
    const unsigned char hi = first + 1 < 11 ? e.data[first + 1] : e.last;
    return lo | (hi << 8);
}

QString stripped(const QString& text)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char('@'));
    return t;
}

// The row of the choice list for one scan entry.
QString scanRowText(const TEcuScanTypeA& e, TParseStrings& ecuTexts, TParseStrings& scanTexts)
{
    QString row;
    const int a = code16(e, 8);
    const int b = code16(e, 10);
    if (a != 0xFFFF)
        row += QString::asprintf("%02X", a) + QLatin1Char(' ') + stripped(ecuTexts.getShortDescription(a))
            + QLatin1Char(' ');
    if (b != 0xFFFF)
        row += stripped(ecuTexts.getShortDescription((b + 256) % 65536)) + QLatin1Char(' ');
    row += scanTexts.getShortDescription(e.id);
    return row;
}

bool sameUnit(const TEcuScanTypeA& x, const TEcuScanTypeA& y)
{
    return x.flags == y.flags && std::memcmp(x.data, y.data, sizeof x.data) == 0 && x.last == y.last;
}

// The choice before a check without reuse: a row of the scan list, -1 for a
// new scan, -2 for a cancelled list.
int askForChoice(QWidget* parent, TCommonAreaA* area)
{
    TMessageBox box(parent, strImagesPath, 750, 550, scalefactory, 2, 0, true);
    box.moveCenterParentWidget(false);
    box.setCaption(translated(QStringLiteral("Attenzione")));
    box.setButtonImage(2, strImagesPath + QStringLiteral("/prip.png"));
    const bool single = area->ecuScanList.size() <= 1;
    if (single) {
        box.setText(translated(QStringLiteral("Premere il pulsante Ok per riattivare la comunicazione con la centralina. "
                                      "Premere Ripeti per rieseguire la scansione delle centraline.")),
                    false);
        if (box.getButton(1))
            box.getButton(1)->hide();
    } else {
        box.setText(translated(QStringLiteral("Premere il pulsante Ok per riattivare la comunicazione con la centralina. "
                                      "Premere il pulsante Annulla per selezionare una centralina diversa. "
                                      "Premere Ripeti per rieseguire la scansione delle centraline.")),
                    false);
    }
    box.init();
    const int answer = box.exec();
    if (answer == 1)
        return area->iEcuScanIndex;
    if (single || answer == -2)
        return -1;

    QFile::remove(getTemporanyPath() + QStringLiteral("/ecu.txt"));
    const QString language = QGenericForm::getLanguageIdAd();
    const QString ecuFolder = strSubDirFiles + QStringLiteral("plugins/diagnosi/text/") + language;
    const QString ecuFile = ecuFolder + QStringLiteral("/ecu.txt");
    if (!QFile::exists(ecuFile))
        uncompressFile(ecuFolder + QStringLiteral("/ecu.zip"), ecuFile);
    TParseParStates ecuTexts(ecuFile, false);
    TParseStrings scanTexts(strSubDirFiles + QStringLiteral("plugins/text/") + language + QStringLiteral("/scan.txt"),
                            false, 10, false);
    TSelectBox list(parent, strImagesPath, scalefactory, QString(), 1);
    for (const TEcuScanTypeA& e : std::as_const(area->ecuScanList))
        list.InserItem(scanRowText(e, ecuTexts, scanTexts));
    list.setSelected(area->iEcuScanIndex >= 0 ? area->iEcuScanIndex : 0);
    list.moveCenterParentWidget(false);
    const int row = list.exec();
    return row < 0 ? -2 : row;
}

// Module threads asked to stop and not deleted yet. Nobody waits for them:
// each is deleted once its worker and the port openings and resets it ran
// for screens have ended. Module threads share the port and the queue of
// run states, so a new one starts only when every old one is gone, and the
// run states queued for it meanwhile survive the old one's deletion.
struct ModuleThreadRetirement
{
    QList<kvomThread*> retiring;
    // Being ended by force, by the helper thread given: not deleted meanwhile.
    QHash<kvomThread*, QThread*> terminating;
    QList<QPointer<kvomThread>> waitingToStart;
    QTimer* poll = nullptr;
    bool postRoutineAdded = false;
};

ModuleThreadRetirement& retirement()
{
    static ModuleThreadRetirement r;
    return r;
}

bool moduleThreadEnded(kvomThread* thread)
{
    return !static_cast<QThread*>(thread)->isRunning() && thread->callerOperationsRunning() == 0;
}

void startWaitingModuleThreads()
{
    ModuleThreadRetirement& r = retirement();
    const QList<QPointer<kvomThread>> waiting = std::exchange(r.waitingToStart, {});
    for (const QPointer<kvomThread>& thread : waiting) {
        if (thread)
            thread->start();
    }
}

void reapModuleThreads()
{
    ModuleThreadRetirement& r = retirement();
    for (int i = r.retiring.size() - 1; i >= 0; --i) {
        kvomThread* thread = r.retiring.at(i);
        if (!r.terminating.contains(thread) && moduleThreadEnded(thread)) {
            r.retiring.removeAt(i);
            delete thread;
        }
    }
    if (!r.retiring.isEmpty())
        return;
    if (r.poll)
        r.poll->stop();
    startWaitingModuleThreads();
}

// Joins what is still running: only at the program's end, when the screens
// are gone and the shared record the threads read is about to be freed.
void joinModuleThreads()
{
    guithread::TWaitAllowed ending;
    ModuleThreadRetirement& r = retirement();
    // A forced end under way is let finish first.
    const QHash<kvomThread*, QThread*> terminating = std::exchange(r.terminating, {});
    for (QThread* ender : terminating) {
        ender->wait();
        delete ender;
    }
    const QList<kvomThread*> retiring = std::exchange(r.retiring, {});
    for (kvomThread* thread : retiring) {
        // Its destructor waits for the port openings, resets and start-note
        // reads still under way.
        thread->stopWorker(frmMainForm::kThreadStopWaitMs);
        delete thread;
    }
    delete r.poll;
    r.poll = nullptr;
    // Nothing new starts at the end.
    r.waitingToStart.clear();
}

void retireModuleThread(kvomThread* thread)
{
    ModuleThreadRetirement& r = retirement();
    r.waitingToStart.removeAll(QPointer<kvomThread>(thread));
    thread->requestStop();
    if (moduleThreadEnded(thread) && r.retiring.isEmpty()) {
        delete thread;
        startWaitingModuleThreads();
        return;
    }
    r.retiring.append(thread);
    QObject::connect(thread, &QThread::finished, qApp, &reapModuleThreads, Qt::QueuedConnection);
    // Port openings and resets end without a signal: looked at while any runs.
    if (!r.poll) {
        r.poll = new QTimer;
        r.poll->setInterval(20);
        QObject::connect(r.poll, &QTimer::timeout, &reapModuleThreads);
    }
    r.poll->start();
    // A worker that outlasts the stop limit is ended by force, and then only
    // between two exchanges, as the module thread's own stop does: by a
    // helper thread, since that stop waits for the moment to come.
    // Guarded: the thread may be reaped meanwhile and another one made at
    // its address, retired only just now.
    QTimer::singleShot(frmMainForm::kThreadStopWaitMs, qApp, [guard = QPointer<kvomThread>(thread)] {
        kvomThread* thread = guard.data();
        ModuleThreadRetirement& r = retirement();
        if (!thread || !r.retiring.contains(thread) || r.terminating.contains(thread)
            || !static_cast<QThread*>(thread)->isRunning())
            return;
        qCWarning(lcShell, "module thread did not end in time; ended by force between two exchanges");
        QThread* ender = QThread::create([thread] { thread->stopWorker(0); });
        r.terminating.insert(thread, ender);
        QObject::connect(ender, &QThread::finished, qApp, [thread, ender] {
            ModuleThreadRetirement& now = retirement();
            if (now.terminating.value(thread) != ender)
                return;  // joined and deleted at the end meanwhile
            now.terminating.remove(thread);
            ender->deleteLater();
            reapModuleThreads();
        }, Qt::QueuedConnection);
        ender->start();
    });
    if (!r.postRoutineAdded) {
        r.postRoutineAdded = true;
        qAddPostRoutine(joinModuleThreads);
    }
}

void startModuleThreadWhenPortFree(kvomThread* thread)
{
    ModuleThreadRetirement& r = retirement();
    if (r.retiring.isEmpty())
        thread->start();
    else
        r.waitingToStart.append(thread);
}

} // namespace

void frmMainForm::joinRetiredModuleThreads()
{
    joinModuleThreads();
}

void frmMainForm::createDiagnosisThread(unsigned char mode)
{
    destroyDiagnosisThread();
    if (!CommonArea)
        return;
    int system = kBuiltInSystem;
    char variant = kBuiltInVariant;
    QString mux = QString::fromLatin1(kBuiltInMux);

    QString port;
    {
        TIniFiles mainIni(QStringLiteral("main.ini"), false);
        port = mainIni.GetStringValue(QStringLiteral("public"), QStringLiteral("comport_emb"), QString());
        strCliente = mainIni.GetStringValue(QStringLiteral("personalizzazione"), QStringLiteral("cliente"), QString());
    }
    auto* thread = new kvomThread(port, false);
    CommonArea->pKvomThread = thread;
    startModuleThreadWhenPortFree(thread);

    const TCarDatabase& car = CommonArea->carDatabase;
    if (car.iSystemSelected == 0)
        return;   // a bare thread, no system
    if ((mode == 0 || mode == 2) && car.iPlantCode != 0) {
        bool ok = false;
        system = car.strNumeroSistema.toInt(&ok, 10);
        if (!ok)
            system = 0;
        variant = variantOf(car.strVariante).toLatin1();
        mux = car.strSettaggioMultiplexer;
    }
    thread->caricaSistema(system, variant, mux, kvomThread::Settings::fromGlobals());
    for (const QString& argument : QCoreApplication::arguments()) {
        if (argument.toLower() == QLatin1String("debug")) {
            thread->setDebugMode(true);
            break;
        }
    }
    if (mode != 2)
        thread->startStopThread(TKvomTypes::RUN_INIT_AND_LOAD);
}

void frmMainForm::destroyDiagnosisThread()
{
    if (!CommonArea || !CommonArea->pKvomThread)
        return;
    kvomThread* thread = CommonArea->pKvomThread;
    CommonArea->pKvomThread = nullptr;
    // Asked to stop, not waited for: deleted once it has ended.
    retireModuleThread(thread);
}

bool frmMainForm::checkForScanEcu(QWidget* parent, TCommonAreaA* area, bool reuse)
{
    // From the service-function thread the dialogs run in the GUI thread;
    // the caller waits for the answer.
    if (qApp && QThread::currentThread() != qApp->thread()) {
        bool answer = false;
        QMetaObject::invokeMethod(
            qApp, [parent, area, reuse, &answer] { answer = checkForScanEcu(parent, area, reuse); },
            Qt::BlockingQueuedConnection);
        return answer;
    }
    if (!area)
        return false;

    if (parent
        && !termspage::termsAccepted(parent, translated(QStringLiteral("Condizioni d'uso")),
                                     termspage::WithoutTerms::ShowEmpty))
        return false;

    if (area->scanCarDatabase == TCarDatabase::null) {
        area->ecuScanList.clear();
        return true;
    }

    int choice = area->iEcuScanIndex;
    if (!reuse) {
        choice = askForChoice(parent, area);
        if (choice == -2)
            return false;
    }

    kvomThread* thread = area->pKvomThread;
    if (choice == -1) {
        const TCarDatabase scanCar = area->scanCarDatabase;
        if (!checkLanguageSysCompatibility(parent, scanCar))
            return false;
        if (thread && thread->blSystemLoaded.load()) {
            const QString held = systemText(thread->iSystem.load(), QLatin1Char(thread->chVariant.load()));
            bool ok = false;
            int selected = area->carDatabase.strNumeroSistema.toInt(&ok, 10);
            if (!ok)
                selected = 0;
            if (held != systemText(selected, variantOf(area->carDatabase.strVariante)))
                thread->resetKVOMAsync(nullptr, {});
        }
        choice = TFormRegistry::runScanDialog(parent, translated(QStringLiteral("*** Ricerca centraline compatibili ***")));
        if (choice == -1)
            return false;
        area->iEcuScanIndex = -1;
    }
    // A scan that ended without a list, or a list of another scan, gives no
    // control unit to talk to.
    if (choice < 0 || choice >= area->ecuScanList.size())
        return false;
    const TEcuScanTypeA chosen = area->ecuScanList.at(choice);

    const TCarDatabase kept = area->carDatabase;
    if (area->iEcuScanIndex != choice) {
        TEcuItemA record;
        const QString folder = strSubDirFiles + QStringLiteral("plugins/veicoli/auto/db_autod") + strDirDbProduct;
        if (!TDbAdEngine::getAdDataRecordFromScanEcu(chosen.id, folder, record))
            return false;
        TCarDatabase& car = area->carDatabase;
        car.strEcuKey = record.text(0, 14);
        car.strEcuTitle2 = record.text(30, 16);
        car.strEcuText99 = record.text(99, 7);
        car.strDbRelease = record.text(181, 16);
        car.strEcuText61 = record.text(61, 15);
        car.strNumeroSistema = record.text(76, 5);
        car.strVariante = record.text(81, 2);
        car.strSettaggioMultiplexer = record.text(83, 16);
        car.strCavo = record.text(197, 16);
        car.strEcuCableType = record.text(213, 16);
    }
    const TCarDatabase selected = area->carDatabase;
    if (!checkLanguageSysCompatibility(parent, selected)) {
        area->carDatabase = kept;
        return false;
    }
    if (area->iEcuScanIndex != choice) {
        if (thread && thread->blSystemLoaded.load() && thread->iErrorCode.load() >= 0) {
            // The module settles after the reset before its next exchange;
            // nobody waits here.
            thread->resetKVOMAsync(nullptr, {}, kResetSettleMs);
        }
        area->iEcuScanIndex = choice;
    }
    if (thread) {
        TEcuScanTypeA launched;
        if (thread->getEcuLaunched(&launched))
            return true;
        if (sameUnit(launched, chosen))
            return true;
        thread->setEcu2Launch(chosen);
    }
    return true;
}
