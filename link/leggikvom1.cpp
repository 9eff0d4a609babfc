/*
 * Gives other threads a way to steer a worker thread that talks to a diagnostic module, and to
 * read back what it found. Callers leave requests in flags and in a command queue, and copy result
 * tables out as snapshots. dataMutex guards the tables and messages, wakeMutex the sleeping and
 * closing of the worker, linkMutex the exchanges on the line. Blocking operations a screen needs,
 * such as opening the port or a reset, run on short-lived threads of their own that are counted.
 * The link must outlive both kinds of thread, so the destructor stops the worker and waits for the
 * counted ones before it deletes the link.
 */
#include "link/leggikvom1.h"

#include "core/sleeper.h"
#include "core/guithread.h"
#include "link/kvomcodes.h"
#include "link/kvomtiming.h"
#include "link/seriale1.h"
#include "link/tkvomcommandlist.h"
#include "core/globals.h"
#include "link/linklog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutexLocker>

#include <atomic>
#include <cstring>

using namespace TKvomTiming;

kvomThread::kvomThread(const QString& portName, bool bluetooth)
    : strPortName(portName.isEmpty() ? QStringLiteral("/dev/ttySA2") : portName), blBluetooth(bluetooth)
{
    link = new TSeriale;
    std::memcpy(requestTemplates, TKvomFrame::REQUEST_TEMPLATES, sizeof requestTemplates);
    std::memcpy(replyHeads, TKvomFrame::REPLY_HEADS, sizeof replyHeads);
    std::memcpy(refusalHead, TKvomFrame::REFUSAL_HEAD, sizeof refusalHead);
    // Only -1 selects the default of 10; any other debug value, 0 included, is used as the delay.
    iRequestDelay = (iKvomDelayDebug == -1) ? 10 : iKvomDelayDebug;
    linkMutex.setWorker(this);
    clearTables();
    // Made in the thread that owns the globals.
    settingsCopy = Settings::fromGlobals();
}

// Reads the globals without a lock, so it belongs in the thread that owns them. Other threads go
// through settings(), which returns a copy taken under dataMutex.
kvomThread::Settings kvomThread::Settings::fromGlobals()
{
    Settings s;
    s.subDirFiles = strSubDirFiles;
    s.language = subDirLanguage;
    s.databaseType = globalConfig.type_database;
    return s;
}

kvomThread::Settings kvomThread::settings()
{
    QMutexLocker lock(&dataMutex);
    return settingsCopy;
}

// Systems are grouped fifty to a directory: system 49 gives dgn01/0049, system 50 gives dgn02/0050
// and system 123 gives dgn03/0123, each followed by the suffix.
QString kvomThread::dataFile(int system, const char* suffix)
{
    return settings().subDirFiles + QString::asprintf("kvom/kvom/dgn%02d/%04d", system / 50 + 1, system)
           + QLatin1String(suffix);
}

kvomThread::~kvomThread()
{
    // A worker still running would be torn down under its own feet.
    if (QThread::isRunning())
        stopWorker(scaled(STOP_COMM_WAIT_MS));
    // A screen's port opening or reset still under way uses the link.
    stopRequested = true;
    // There is no time limit here: the link may be closed and deleted only once no caller thread
    // can still be inside an exchange on it.
    waitForCallerOperations();
    runsEnded.load(std::memory_order_acquire);
    link->CloseRS232();
    delete link;
    link = nullptr;
}

// Runs under one lock from start to end, so a caller copying a table sees it either as it was or
// fully reset, never rows of one state with a count of the other.
void kvomThread::clearTables()
{
    QMutexLocker lock(&dataMutex);
    for (auto& p : parametri)
        p = TparametriA();
    for (auto& s : stati)
        s = TstatiA();
    for (auto& i : info)
        i = TinfoA();
    for (auto& a : attivazioni)
        a = TattivaA();
    for (auto& e : errori)
        e = TerroriA();
    for (auto& c : centraline)
        c = TecuA();
    std::memset(stateValues, 0, sizeof stateValues);
    std::memset(parChanged, 0, sizeof parChanged);
    std::memset(statiChanged, 0, sizeof statiChanged);
    // These counts start at 1 while errors and control units start at 0. A parameter list copied
    // right after a reset therefore holds one default row with the value NOT_READ.
    nPar = nStati = nInfo = nAtt = nStateValues = 1;
    nErrors = 0;
    nEcu = 0;
    iPmParCount = iPmStateCount = 0;
    scanList.clear();
}

// --- caller interface -----------------------------------------------------

int kvomThread::caricaSistema(int system, char variant, const QString& muxSetting, const Settings& settings)
{
    m_iSystem = system;
    m_chVariant = variant;
    {
        QMutexLocker lock(&dataMutex);
        strMuxSetting = muxSetting;
        settingsCopy = settings;
    }
    m_iPollingMode = 2;
    m_iGoodPollingMode = 0;
    loadKeyTableData();
    return 0;
}

// Only prepares the flags and queues the state; the run state itself is not changed here. The
// flags are reset before the command is queued, so the worker cannot begin the new run with
// leftovers of the last one, such as an apply step still marked as pending.
void kvomThread::startStopThread(TKvomTypes::ThreadRunState state)
{
    if (state == TKvomTypes::RUN_COMMUNICATE) {
        m_iStatus = TKvomStatus::STARTED;
        m_blStartActivation = false;
        m_blStopActivation = false;
        m_iApplyParams = 0;
        m_iApplyStates = 0;
        m_blParamsApplying = false;
        m_blStatesApplying = false;
        m_iActivationEnd = 0;
        m_iErrorCode = 0;
        m_iSubState = 0;
        // The locker ends with this branch, so dataMutex is free again before wake() takes
        // wakeMutex.
        QMutexLocker lock(&dataMutex);
        scanList.clear();
    } else if (state == TKvomTypes::RUN_INIT_AND_LOAD) {
        m_blSystemLoaded = false;
        m_iErrorCode = 0;
        // Commands still waiting are dropped, so that none of them runs ahead of the load.
        commands.clearCommandList();
    }
    commands.addCommand(state);
    wake();
}

TKvomTypes::ThreadRunState kvomThread::getThreadRunningState() const
{
    return static_cast<TKvomTypes::ThreadRunState>(m_iRunState.load());
}

// Tells whether the worker is busy, not whether the thread is alive: an idle worker gives false.
// It hides the method of the same name in QThread, so code that needs the thread itself must write
// QThread::isRunning().
bool kvomThread::isRunning() const
{
    return m_iRunState.load() != TKvomTypes::RUN_IDLE;
}

int kvomThread::statoComunicationCentralina() const
{
    return m_iStatus.load();
}

namespace {
// The count is read with the rows it counts, under the same lock the worker
// fills both under.
template <typename T>
int copyTable(std::atomic<int>& errorCode, QMutex& mutex, const T* table, const int& count, T* list, int& n)
{
    // Returns the error code if one is set, 0 for a null list and 1 after a copy. In the first two
    // cases neither the list nor n is touched, so a caller must look at the result before using n.
    const int code = errorCode.load();
    if (code != 0)
        return code;
    if (!list)
        return 0;
    QMutexLocker lock(&mutex);
    // count is a reference to the member. Passed by value it would be read before the lock was
    // taken and could disagree with the rows. The list needs room for the table's full capacity.
    for (int i = 0; i < count; ++i)
        list[i] = table[i];
    n = count;
    return 1;
}
}

int kvomThread::elencoParametri(TparametriA* list, int& n)
{
    return copyTable(m_iErrorCode, dataMutex, parametri, nPar, list, n);
}

int kvomThread::elencoStati(TstatiA* list, int& n)
{
    return copyTable(m_iErrorCode, dataMutex, stati, nStati, list, n);
}

// Fills only code and text; the enabled mark and the last-read fields of the caller's rows keep
// what they held. elencoInfoPolled() copies whole rows instead.
int kvomThread::elencoInfo(TinfoA* list, int& n)
{
    const int code = m_iErrorCode.load();
    if (code != 0)
        return code;
    if (!list)
        return 0;
    QMutexLocker lock(&dataMutex);
    for (int i = 0; i < nInfo; ++i) {
        list[i].code = info[i].code;
        std::memcpy(list[i].text, info[i].text, sizeof list[i].text);
    }
    n = nInfo;
    return 1;
}

int kvomThread::elencoInfoPolled(TinfoA* list, int& n)
{
    return copyTable(m_iErrorCode, dataMutex, info, nInfo, list, n);
}

// Does not look at the error code, so the infos read so far can still be fetched after an error
// has been set.
int kvomThread::elencoInfoRead(TinfoA* list, int& n)
{
    if (!list)
        return 0;
    QMutexLocker lock(&dataMutex);
    for (int i = 0; i < nInfo; ++i)
        list[i] = info[i];
    n = nInfo;
    return 1;
}

int kvomThread::elencoAttivazioni(TattivaA* list, int& n)
{
    return copyTable(m_iErrorCode, dataMutex, attivazioni, nAtt, list, n);
}

int kvomThread::elencoErrori(TerroriA* list, int& n)
{
    return copyTable(m_iErrorCode, dataMutex, errori, nErrors, list, n);
}

int kvomThread::elencoCentraline(TecuA* list, int& n)
{
    return copyTable(m_iErrorCode, dataMutex, centraline, nEcu, list, n);
}

// Takes over which parameters are wanted; the list must hold nPar rows in the table's order.
// Returns 0 and changes nothing while an earlier selection is still being applied, so the caller
// has to try again later.
int kvomThread::ParVis(const TparametriA* list, bool all, bool apply)
{
    if (m_blParamsApplying || !list)
        return 0;
    const bool polling = m_iSubState.load() == 4;
    {
        QMutexLocker lock(&dataMutex);
        iPmParCount = 0;
        // Change marks are written only while polling, that is in sub-state 4. With the table at
        // 1,0,1, a list of 1,1,0 and all false, rows 1 and 2 are marked as changed and row 0 is
        // not; with all true, the three rows are marked whatever they held.
        for (int i = 0; i < nPar; ++i) {
            const unsigned char wanted = list[i].enabled ? 1 : 0;
            if (all) {
                parametri[i].enabled = wanted;
                if (polling)
                    parChanged[i] = true;
            } else if (parametri[i].enabled != wanted) {
                parametri[i].enabled = wanted;
                if (polling)
                    parChanged[i] = true;
            } else if (polling) {
                parChanged[i] = false;
            }
        }
        // Packs the numbers of the enabled rows together: enabled marks 1,1,0 give the indexes 0
        // and 1 and a count of 2. They are stored as bytes, which the capacity of 160 rows allows;
        // a table beyond 256 rows would need a wider type.
        for (int i = 0; i < nPar; ++i) {
            if (parametri[i].enabled)
                pmParIndex[iPmParCount++] = static_cast<unsigned char>(i);
        }
    }
    // Outside a communication run the selection is just stored. The busy flag goes up before the
    // step: the other way round, a worker that finished the step at once could have its cleared
    // flag raised again, and later selections would be refused.
    if (apply && m_iRunState.load() == TKvomTypes::RUN_COMMUNICATE) {
        m_blParamsApplying = true;
        m_iApplyParams = 1;
    }
    return 1;
}

// Works on the states as ParVis() does on the parameters, with a busy flag of its own, so a
// pending change of one does not hold up the other.
int kvomThread::StatiVis(const TstatiA* list, bool all, bool apply)
{
    if (m_blStatesApplying || !list)
        return 0;
    const bool polling = m_iSubState.load() == 4;
    {
        QMutexLocker lock(&dataMutex);
        iPmStateCount = 0;
        for (int i = 0; i < nStati; ++i) {
            const unsigned char wanted = list[i].enabled ? 1 : 0;
            if (all) {
                stati[i].enabled = wanted;
                if (polling)
                    statiChanged[i] = true;
            } else if (stati[i].enabled != wanted) {
                stati[i].enabled = wanted;
                if (polling)
                    statiChanged[i] = true;
            } else if (polling) {
                statiChanged[i] = false;
            }
        }
        for (int i = 0; i < nStati; ++i) {
            if (stati[i].enabled)
                pmStateIndex[iPmStateCount++] = static_cast<unsigned char>(i);
        }
    }
    if (apply && m_iRunState.load() == TKvomTypes::RUN_COMMUNICATE) {
        m_blStatesApplying = true;
        m_iApplyStates = 1;
    }
    return 1;
}

// True means that no selection is waiting to be applied. That is also the answer when ParVis()
// stored a selection without raising the flag, so it does not prove that the module has received
// one.
bool kvomThread::parametriCambiati() const
{
    return !m_blParamsApplying.load();
}

bool kvomThread::statiCambiati() const
{
    return !m_blStatesApplying.load();
}

// A null list is accepted and still gives 1, unlike in ParVis(). Otherwise the list must hold
// nInfo rows in the table's order.
int kvomThread::InfVis(const TinfoA* list)
{
    if (!list)
        return 1;
    QMutexLocker lock(&dataMutex);
    for (int i = 0; i < nInfo; ++i)
        info[i].enabled = list[i].enabled;
    return 1;
}

void kvomThread::setAbleModifyList(bool on)
{
    m_blAbleModifyList = on;
}

void kvomThread::setEcuSelected(int index)
{
    // The index is stored before the sub-state, so a worker that sees sub-state 3 finds the new
    // selection and not the previous one.
    m_iEcuToSelect = index;
    m_iSubState = 3;
}

// Returns -1 while an earlier start has not been taken back. Otherwise the old message is wiped
// first, so that no screen shows it as part of the new activation.
int kvomThread::startAttivazione()
{
    if (m_blStartActivation.load())
        return -1;
    {
        QMutexLocker lock(&dataMutex);
        TMessage& m = activationMessage;
        m.number = 0;
        m.format = 0;
        m.kind = 0;
        m.valueType = 0;
        m.base = 0;
        for (int i = 0; i < 4; ++i) {
            m.textKind[i] = 0;
            m.textTable[i] = 0;
            m.textCode[i] = 0;
        }
        m.entryCount = 0;
        m.answer = 0;
        m.value1 = m.value2 = m.value3 = 0;
        // With the start, under the lock the worker notes an end under.
        m_iActivationEnd = 0;
        // Opens the way for one answer; pulsanteAttivazione() and inviaBufferAttivazione() both
        // use up this same permission.
        m_blAnswerAllowed = true;
        m_blStartActivation = true;
    }
    return 0;
}

void kvomThread::stopAttivazione()
{
    m_blStopActivation = true;
}

int kvomThread::valoreNewMessage(TMessage& message)
{
    int expected = 53;
    // The end mark 53 is taken away in the same step that detects it, so one call returns 0 for
    // the end and the following ones return 1 with the message again. A buffered answer is dropped
    // with it.
    if (m_iActivationEnd.compare_exchange_strong(expected, 0)) {
        m_blAnswerBuffered = false;
        return 0;
    }
    QMutexLocker lock(&dataMutex);
    const TMessage& m = activationMessage;
    message.number = m.number;
    message.kind = m.kind;
    message.valueType = m.valueType;
    message.base = m.base;
    message.decimals = m.decimals;
    for (int i = 0; i < 4; ++i) {
        message.textKind[i] = m.textKind[i];
        message.textTable[i] = m.textTable[i];
        message.textCode[i] = m.textCode[i];
    }
    message.unitCode = m.unitCode;
    message.entryLength = m.entryLength;
    message.entryCount = m.entryCount;
    message.answer = m.answer;
    message.value1 = m.value1;
    message.value2 = m.value2;
    message.value3 = m.value3;
    return 1;
}

int kvomThread::pulsanteAttivazione(unsigned int code)
{
    // The permission is withdrawn and the answer stored in one locked step,
    // so the worker never sends between the two.
    QMutexLocker lock(&dataMutex);
    bool allowed = true;
    // Of two answers to the same question only the first is stored; the second gets 0 and is lost,
    // so a caller must not take the call itself as acceptance.
    if (!m_blAnswerAllowed.compare_exchange_strong(allowed, false))
        return 0;
    activationMessage.answer = static_cast<int>(code);
    return 1;
}

int kvomThread::inviaBufferAttivazione(const QString& answer)
{
    QMutexLocker lock(&dataMutex);
    bool allowed = true;
    if (!m_blAnswerAllowed.compare_exchange_strong(allowed, false))
        return 0;
    QString text = answer;
    // A single character is doubled, so "A" becomes "AA". Other texts are filled up with character
    // 254 to 2 * entryLength - 1: with an entry length of 8, "1234" gets 11 fill characters to
    // make 15. An empty text is filled over the whole length, and a longer one is not cut.
    if (text.size() == 1) {
        text += text;
    } else {
        const int wanted = 2 * activationMessage.entryLength - 1;
        while (text.size() < wanted)
            text += QChar(254);
    }
    activationMessage.text = text;
    m_blAnswerBuffered = true;
    return 1;
}

// --- commands ---------------------------------------------------------------

bool kvomThread::takeListsChanged()
{
    // Reads and clears the mark in one step, so a change is reported to one caller only and one
    // arriving just afterwards is kept for the next call.
    return m_blListsChanged.exchange(false);
}

void kvomThread::setInfoRepeat(bool on)
{
    m_blInfoRepeat = on;
}

void kvomThread::requestScan()
{
    m_blScanRequest = true;
}

void kvomThread::setActivationCode(int code)
{
    m_iActivationCode = code;
}

// Sub-state 4 is the one that ParVis() and StatiVis() treat as polling, so selections made from
// now on are marked row by row as changed.
void kvomThread::acceptModuleActivation()
{
    m_chInitialMessage = 0;
    m_iSubState = 4;
}

void kvomThread::clearInitialMessage()
{
    m_chInitialMessage = 0;
}

void kvomThread::setActivationDialogOpen(bool open)
{
    m_chActivationDialog = open ? 1 : 0;
}

void kvomThread::setEcuDataState(int state)
{
    m_iEcuDataState = state;
}

void kvomThread::handOverEcuData(const unsigned char* bytes, int length)
{
    // Lengths outside the buffer are clamped: a negative one becomes 0 and a longer block is cut
    // at the buffer's size. No lock covers the buffer; the state set last is what passes it on, so
    // it must not be refilled while it is the worker's turn.
    const int n = qBound(0, length, static_cast<int>(sizeof m_ecuDataBuffer));
    if (bytes && n > 0)
        std::memcpy(m_ecuDataBuffer, bytes, static_cast<size_t>(n));
    m_iEcuDataLength = n;
    // Last: the worker takes the buffer over on seeing the state.
    m_iEcuDataState = 1;  // chosen: the worker's turn
}

void kvomThread::setDebugMode(bool on)
{
    m_blDebugMode = on;
}

void kvomThread::publishStatus(int status)
{
    const auto ended = [](int s) { return s == TKvomStatus::LINK_ENDED || s == TKvomStatus::LINK_ENDED_2; };
    // The exchange yields the previous status without a gap, so linkLost is emitted only on the
    // step from a live status to an ended one. Going from LINK_ENDED to LINK_ENDED_2 emits nothing
    // more.
    const int before = m_iStatus.exchange(status);
    if (ended(status) && !ended(before))
        emit linkLost();
}

// Asks for the close and returns at once; stopComunicazioneCentralina() is the form that waits.
// The mark and the count change together under wakeMutex, the lock under which idleWait() checks
// for a pending close, so the request cannot slip in between that check and the sleep.
void kvomThread::requestStopComunicazione()
{
    QMutexLocker lock(&wakeMutex);
    m_closeMark = commands.mark();
    ++m_closesAsked;
    wakeCondition.wakeAll();
}

int kvomThread::stopComunicazioneCentralina()
{
    assertNotGuiThread("kvomThread::stopComunicazioneCentralina");
    // The caller sleeps until the worker has served the request (or the
    // bound passes); the worker wakes it through closeServed.
    QMutexLocker lock(&wakeMutex);
    m_closeMark = commands.mark();
    // The count serves as a ticket. If four closes were asked before, this caller holds number 5
    // and sleeps until the served count reaches 5 or more, so a close served for an earlier
    // request does not release it.
    const quint64 mine = ++m_closesAsked;
    wakeCondition.wakeAll();
    // A deadline rather than a duration: wake-ups meant for other callers do not lengthen the
    // total wait.
    QDeadlineTimer deadline(scaled(STOP_COMM_WAIT_MS));
    while (m_closesServed.load() < mine) {
        // The count is read again after a time-out, because the close may have been served in the
        // last moment; then the result is 0 and not -1.
        if (!closeServed.wait(&wakeMutex, deadline) && m_closesServed.load() < mine) {
            // Every caller goes on as after a close: the request stays
            // pending and the worker serves it at its next look.
            qCWarning(lcModule) << "the worker did not confirm the end of the communication within"
                                << STOP_COMM_WAIT_MS << "ms; it closes at its next turn";
            return -1;
        }
    }
    return 0;
}

// Talks to the module and so blocks its caller; messaggioInizialeAsync() runs it on a separate
// thread. Returns 1 only if a message was read, and then fills just the text kinds, tables and
// codes of the record.
int kvomThread::messaggioIniziale(TMessage& message)
{
    // Each of the two exchanges holds the link for itself: the status
    // request, then the step that reads the message.
    StatoComunication(RX_STANDARD_MS);
    if (m_chInitialMessage.load() != 1)
        return 0;
    int sub = 51;
    m_iSubState = sub;
    // The step moves sub on from 51, and 52 is the outcome that counts as a message read. Whatever
    // it returns is published as the sub-state, also when the call then gives 0.
    FunzioneAttivazioni(sub, m_iActivationCode.load());
    m_iSubState = sub;
    if (sub != 52)
        return 0;
    QMutexLocker lock(&dataMutex);
    for (int i = 0; i < 4; ++i) {
        message.textKind[i] = activationMessage.textKind[i];
        message.textTable[i] = activationMessage.textTable[i];
        message.textCode[i] = activationMessage.textCode[i];
    }
    return 1;
}

int kvomThread::getEcuScanMessages(TMessage& message)
{
    const int code = m_iErrorCode.load();
    if (code != 0)
        return code;
    QMutexLocker lock(&dataMutex);
    message = scanMessage;
    return 1;
}

int kvomThread::getEcuScanList(QList<TEcuScanTypeA>& list)
{
    const int code = m_iErrorCode.load();
    if (code != 0)
        return code;
    // The worker fills the whole list under dataMutex, so taking it waits
    // for a fill under way (a few records, never a link exchange) and the
    // copy is never half a list. The settling pause after the scan's end
    // is the caller's, as a timer step (see TScanEcu::finishScan).
    QMutexLocker lock(&dataMutex);
    list.clear();
    for (const TEcuScanTypeA& e : scanList)
        list.append(e);
    return 1;
}

int kvomThread::setEcu2Launch(const TEcuScanTypeA& entry)
{
    {
        QMutexLocker lock(&dataMutex);
        ecuLaunch = entry;
    }
    // Raised after the record is complete, so whoever sees the flag finds the matching entry in
    // ecuLaunch.
    m_blEcuLaunchPending = true;
    return 1;
}

// The result alone tells whether a launch is pending; the entry is filled in either case and may
// be an earlier one. A null entry just asks for the flag.
bool kvomThread::getEcuLaunched(TEcuScanTypeA* entry)
{
    if (entry) {
        QMutexLocker lock(&dataMutex);
        *entry = ecuLaunch;
    }
    return m_blEcuLaunchPending.load();
}

void kvomThread::setResetSystemStatus(bool on)
{
    m_blResetRequest = on;
}

void kvomThread::getModuleIdentity(unsigned int words[3])
{
    QMutexLocker lock(&dataMutex);
    for (int i = 0; i < 3; ++i)
        words[i] = moduleIdentity[i];
}

QByteArray kvomThread::getSerialText()
{
    QMutexLocker lock(&dataMutex);
    // Exactly nine bytes are copied, with no stop at a zero byte, and the copy is made while the
    // lock is still held.
    return QByteArray(serialText, 9);
}

QString kvomThread::getMuxSetting()
{
    QMutexLocker lock(&dataMutex);
    return strMuxSetting;
}

void kvomThread::getMuxBytes(unsigned char bytes[5])
{
    QMutexLocker lock(&dataMutex);
    std::memcpy(bytes, muxSettings, 5);
}

QString kvomThread::serialNumberForDisplay(const QByteArray& serial)
{
    QByteArray text = serial.left(9);
    bool digits = text.size() == 9;
    for (char c : text)
        digits = digits && c >= '0' && c <= '9';
    // Nine digits with a 5 in fifth place are shown as they are: "123456789" stays, while
    // "123416789" is decoded byte by byte. A text of another length is decoded too; digits is
    // false for it, so at(4) is not reached on a short one.
    if (!(digits && text.at(4) == '5')) {
        for (char& c : text)
            c = static_cast<char>(DecriptaCharSNKV(static_cast<unsigned char>(c)));
    }
    return QString::fromLatin1(text);
}

void kvomThread::ritardo(int ms)
{
    assertNotGuiThread("kvomThread::ritardo");
    sleeper::sleep(ms);
}

int kvomThread::getTickTimer()
{
    return TTimeCounter::getTickTimer();
}

unsigned char kvomThread::DecriptaCharSNKV(unsigned char b)
{
    // Rotates the byte right by one bit, the lowest bit coming back at the top: 0x62 gives 0x31,
    // the character '1', and 0x01 gives 0x80.
    return static_cast<unsigned char>((b >> 1) | ((b & 1) << 7));
}

// --- caller operations off the GUI thread ----------------------------------

void kvomThread::openKvomComportAsync(QObject* receiver, std::function<void(int)> done)
{
    runCallerOperation(&kvomThread::openKvomComport, receiver, std::move(done));
}

void kvomThread::resetKVOMAsync(QObject* receiver, std::function<void(int)> done, int settleMs)
{
    // Cleared in the calling thread before the reset begins, so a check made right after this call
    // no longer finds the system loaded.
    m_blSystemLoaded = false;
    runCallerOperation(&kvomThread::resetKVOM, receiver, std::move(done), settleMs);
}

void kvomThread::runCallerOperation(int (kvomThread::*operation)(), QObject* receiver,
                                    std::function<void(int)> done, int settleMs)
{
    // Shared by the thread that stores the result and the queued call that reads it, since both
    // can run after this function has returned.
    auto result = std::make_shared<std::atomic<int>>(0);
    const int kind = operation == &kvomThread::openKvomComport ? TKvomOperation::OPEN_PORT : TKvomOperation::RESET;
    std::function<void()> delivered;
    if (done)
        delivered = [result, done] { done(result->load(std::memory_order_acquire)); };
    startCallerThread(
        [this, operation, result, settleMs, kind] {
            result->store((this->*operation)(), std::memory_order_release);
            // The hold-off is set before the end is announced, so a receiver that reacts to
            // operationDone finds it in force.
            if (settleMs > 0)
                linkMutex.holdOff(settleMs);
            emit operationDone(kind, result->load(std::memory_order_relaxed));
        },
        receiver, std::move(delivered));
}

QThread* kvomThread::messaggioInizialeAsync(QObject* receiver,
                                            std::function<void(int found, const TMessage& note)> done)
{
    struct Outcome
    {
        std::atomic<int> found{0};
        TMessage note{};
    };
    // The note is written before found is stored with release order, and found is read with
    // acquire order, so the receiver sees the complete note. The shared pointer keeps both alive
    // until the delivery is done or dropped.
    auto outcome = std::make_shared<Outcome>();
    std::function<void()> delivered;
    if (done)
        delivered = [outcome, done] { done(outcome->found.load(std::memory_order_acquire), outcome->note); };
    return startCallerThread(
        [this, outcome] { outcome->found.store(messaggioIniziale(outcome->note), std::memory_order_release); },
        receiver, std::move(delivered));
}

QThread* kvomThread::startCallerThread(std::function<void()> work, QObject* receiver,
                                       std::function<void()> delivered)
{
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        // Counted before the thread exists, so a wait begun right after this call already includes
        // it.
        ++callsRunning;
    }
    QThread* call = QThread::create([this, work = std::move(work)] {
        work();
        // The count falls and the waiters are notified under the lock. A destructor waiting for
        // the last call therefore cannot go on to tear down the object before notify_all() has
        // returned.
        std::lock_guard<std::mutex> lock(callsMutex);
        --callsRunning;
        callsEnded.notify_all();
    });
    // The result reaches the receiver as a queued call: a receiver deleted
    // meanwhile takes its connection with it.
    if (receiver && delivered)
        connect(call, &QThread::finished, receiver, std::move(delivered), Qt::QueuedConnection);
    // Asked from a thread without an event loop (a service run's), the call
    // would wait there for its deleteLater for good: the program's own
    // thread deletes it.
    if (QCoreApplication::instance() && call->thread() != QCoreApplication::instance()->thread())
        call->moveToThread(QCoreApplication::instance()->thread());
    // Connected before start(), since a short call could otherwise finish first and never be
    // deleted. The returned pointer is good only until the thread has finished and its deletion
    // has run, so a caller that keeps it needs a guarded pointer.
    connect(call, &QThread::finished, call, &QObject::deleteLater);
    call->start();
    return call;
}

int kvomThread::callerOperationsRunning()
{
    return callsRunning.load();
}

void kvomThread::waitForCallerOperations()
{
    // The GUI thread may pass through here when nothing is running, as when an idle object is
    // destroyed; only a real wait is forbidden to it.
    if (callsRunning.load() > 0) assertNotGuiThread("kvomThread::waitForCallerOperations");
    std::unique_lock<std::mutex> lock(callsMutex);
    callsEnded.wait(lock, [this] { return callsRunning.load() == 0; });
}

// Also returns when a stop is requested, with operations possibly still under way, so the
// destructor does its own wait before it deletes the link.
void kvomThread::letCallerOperationsEnd()
{
    // Polled, not waited on under callsMutex: a worker ended by force here
    // must not leave that lock taken.
    while (callsRunning.load() > 0 && !stopRequested.load())
        ritardo(10);
}

// --- worker ---------------------------------------------------------------

void kvomThread::wake()
{
    // The lock makes a caller wait until idleWait() is either asleep or gone, so a stop flag set
    // before this call is seen by its check or ends its sleep.
    QMutexLocker lock(&wakeMutex);
    wakeCondition.wakeAll();
}

void kvomThread::idleWait(int ms)
{
    assertNotGuiThread("kvomThread::idleWait");
    QMutexLocker lock(&wakeMutex);
    if (stopRequested.load() || closeRequestPending())
        return;
    // Can end before ms has passed, and a wake-up from before the wait is not remembered. The
    // worker has to look at its queue after every return; ms limits how long a command can go
    // unseen.
    wakeCondition.wait(&wakeMutex, static_cast<unsigned long>(ms));
}

// Refreshes the settings copy before the worker runs, so it must be called in the thread that owns
// the globals. QThread::start() is not virtual: a call through a QThread pointer would skip the
// refresh.
void kvomThread::start(QThread::Priority priority)
{
    {
        QMutexLocker lock(&dataMutex);
        settingsCopy = Settings::fromGlobals();
    }
    QThread::start(priority);
}

void kvomThread::requestStop()
{
    stopRequested = true;
    wake();
}

// True means that the worker ended by itself, false that it was terminated. ms bounds only the
// first, orderly wait; the loop after it goes on until the thread has ended or both locks were
// obtained.
bool kvomThread::stopWorker(int ms)
{
    assertNotGuiThread("kvomThread::stopWorker");
    requestStop();
    if (QThread::wait(QDeadlineTimer(ms))) {
        // The value is not used. The acquire load is there for its ordering, so that what the
        // worker wrote before a matching release is visible to the thread that now goes on.
        runsEnded.load(std::memory_order_acquire);
        return true;
    }
    // Last resort. A thread ended inside a locked section would leave its
    // lock taken for good, so it is ended only while this side holds the
    // thread's locks, that is between two exchanges; every exchange is
    // bounded by its time-out, so that moment comes.
    qCWarning(lcModule, "kvomThread: the worker did not stop in time, terminating it");
    for (;;) {
        // The locks are tried for 20 ms each and the link is given back if the data lock is not
        // free. Holding one while waiting without limit for the other could keep the worker from
        // finishing its exchange.
        if (linkMutex.tryLock(20)) {
            if (dataMutex.tryLock(20)) {
                terminate();
                const bool ended = QThread::wait(QDeadlineTimer(2000));
                // Both locks belong to this thread, so they can be released normally after the
                // termination and stay usable for clearTables() and the list copies.
                dataMutex.unlock();
                linkMutex.unlock();
                if (!ended)
                    qCWarning(lcModule, "kvomThread: the terminated worker did not end");
                return false;
            }
            linkMutex.unlock();
        }
        // Gives the worker another chance between two attempts: if it ends by itself meanwhile, it
        // is not terminated and the result is that of an orderly stop.
        if (QThread::wait(QDeadlineTimer(20))) {
            runsEnded.load(std::memory_order_acquire);
            return true;
        }
    }
}
