// Initialisation of the module by kvomThread: the port is reopened and the
// module checked (with a hardware reset when it is asked for or the module
// does not answer), the multiplexer set, the system uploaded at 115200 baud,
// the system file on the module's card confirmed, and the variant, lists and
// release asked.

#include "core/boardcommand.h"
#include "link/kvomcodes.h"
#include "link/kvomdelays.h"
#include "link/kvomrundelays.h"
#include "link/leggikvom1.h"
#include "link/seriale1.h"
#include "link/linklog.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstring>

using namespace TKvomTiming;

namespace {

// The release of the board's kernel whose module has no reset line to pulse.
const QByteArray KERNEL_WITHOUT_RESET("2.6.9-intc1");

QMutex daemonMutex;
QString& daemonProgram()
{
    static QString program = QStringLiteral("/usr/sbin/poweroff_gpio");
    return program;
}

} // namespace

void kvomThread::setPowerOffDaemonProgram(const QString& program)
{
    QMutexLocker lock(&daemonMutex);
    daemonProgram() = program;
}

QString kvomThread::powerOffDaemonProgram()
{
    QMutexLocker lock(&daemonMutex);
    return daemonProgram();
}

void kvomThread::SetupDefault()
{
    QMutexLocker lock(&dataMutex);
    static const unsigned char defaults[5] = {32, 0, 17, 0, 1};
    std::memcpy(muxSettings, defaults, sizeof muxSettings);
    moduleIdentity[0] = 0;
    moduleIdentity[1] = 0;
    m_fRelease = 0.0f;
}

int kvomThread::initFail(int code, int cause)
{
    m_iErrorCause = cause;
    m_iErrorCode = code;
    // A pending module update keeps the port for the programming.
    if (code != TKvomError::UPDATE_PENDING) {
        QMutexLocker exchangeLock(&linkMutex);
        link->CloseRS232();
    }
    m_blSystemLoaded = false;
    return code;
}

int kvomThread::InitKVOM()
{
    // No lock is held across the steps: each request takes the link for its
    // own exchange, so a screen's request waits for one exchange at most,
    // not for the reset, the upload or the pauses between them.
    m_chEcuSelectStep = 0;
    m_chEcuSelected = 0;
    m_blScanRequest = false;
    m_iUploadBlocks = 0;
    m_iUploadBlock = 0;
    m_iErrorCode = 0;
    m_iErrorCause = TKvomCause::NONE;
    SetupDefault();
    {
        QMutexLocker lock(&dataMutex);
        scanList.clear();
    }

    if (m_blDebugMode.load()) {
        // A module under a debugger: it runs its system already, so the
        // port is only opened.
        QMutexLocker exchangeLock(&linkMutex);
        link->CloseRS232();
        if (link->OpenRS232(LINK_SPEED, 'N', 8, 1, strPortName) != 0) {
            m_iErrorCode = TKvomError::PORT_OPEN;
            return TKvomError::PORT_OPEN;
        }
    } else {
        const int opened = openKvomComport();
        if (opened < 0) {
            m_iErrorCode = opened;
            return opened;
        }
        if (opened == 1 || opened == 4)
            return initFail(TKvomError::MODULE_SILENT, TKvomCause::SILENT);
        if (opened == TKvomError::UPDATE_PENDING)
            return initFail(TKvomError::UPDATE_PENDING);

        // Multiplexer: a module that only ever answers with an error cannot
        // reach the control unit.
        bool answered = false;
        bool refused = false;
        for (int i = 0; i < MUX_TRIES && !answered; ++i) {
            const int r = SetMux();
            if (r == TKvomResult::DONE) {
                answered = true;
                for (int k = 0; k < MUX_STATE_POLLS; ++k) {
                    if (StatoMux() == TKvomResult::DONE)
                        break;
                    pauseUnlessStopped(scaled(MUX_STATE_POLL_MS));
                }
            } else if (r == TKvomResult::ERROR) {
                refused = true;
            }
        }
        if (!answered && refused)
            return initFail(TKvomError::MODULE_SILENT, TKvomCause::REFUSED);

        int uploadCause = TKvomCause::NONE;
        const int uploaded = uploadSystem(&uploadCause);
        if (uploaded != 0)
            return initFail(uploaded, uploadCause);

        pauseUnlessStopped(scaled(CARD_CHECK_PAUSE_MS));
        bool card = false;
        bool cardAnswered = false;
        for (int i = 0; i < CARD_CHECK_TRIES && !card; ++i) {
            const int r = FileAtaCard(11);
            card = r == TKvomResult::DONE;
            cardAnswered = cardAnswered || r != TKvomResult::TIMEOUT;
        }
        // A card check the module never answered says nothing of its card.
        if (!card)
            return initFail(TKvomError::CARD_FILE, cardAnswered ? TKvomCause::REFUSED : TKvomCause::SILENT);
    }

    pauseUnlessStopped(scaled(INIT_TAIL_PAUSE_MS));

    // The step that failed last tells a silent module from a refusing one.
    int last = TKvomResult::DONE;
    const auto step = [&last](int r) {
        last = r;
        return r == TKvomResult::DONE;
    };
    bool ok = true;
    if (m_blEcuLaunchPending.load()) {
        unsigned char flags;
        {
            QMutexLocker lock(&dataMutex);
            flags = ecuLaunch.flags;
        }
        if (flags & 0x80) {
            // The choice stays pending until the module has taken it.
            if (step(setEcuScan()))
                m_blEcuLaunchPending = false;
            else
                ok = false;
        } else {
            m_blEcuLaunchPending = false;
        }
    }
    if (ok)
        ok = step(SetVariante());
    if (ok) {
        ok = step(DomandeElenchi());
        if (ok)
            m_blListsChanged = false;
    }
    if (ok)
        ok = step(ReleaseSW());
    if (!ok)
        return initFail(TKvomError::MODULE_SILENT,
                        last == TKvomResult::TIMEOUT ? TKvomCause::SILENT : TKvomCause::REFUSED);

    m_blSystemLoaded = true;
    m_iErrorCode = 0;
    return 0;
}

int kvomThread::openKvomComport()
{
    int opened;
    {
        QMutexLocker exchangeLock(&linkMutex);
        link->CloseRS232();
        opened = link->OpenRS232(LINK_SPEED, 'N', 8, 1, strPortName);
    }
    if (opened != 0) {
        // The radio's own failures of the opening (TSeriale::openRadio).
        switch (opened) {
        case -2: return TKvomError::TESTER_RADIO;
        case -3: return TKvomError::MODULE_RADIO;
        case -4: return TKvomError::TESTER_RADIO_MISSING;
        default: return TKvomError::PORT_OPEN;
        }
    }

    // A pass succeeds when the module answered a start request or was reset
    // by hardware; a reset already asked for is carried out once, not again
    // in the same pass.
    bool failed = true;
    for (int pass = 0; pass < PORT_PASSES && failed; ++pass) {
        failed = false;
        pauseUnlessStopped(scaled(PORT_PASS_PAUSE_MS));
        bool reset = false;
        if (m_blResetRequest.load()) {
            if (resetHwKVOM())
                reset = true;
            else
                m_blResetRequest = false;
        }
        if (!reset) {
            if (!m_blResetRequest.load()) {
                int r = StartComunication(3, START_COMM_MS);
                if (r != TKvomResult::DONE) {
                    pauseUnlessStopped(scaled(START_RETRY_PAUSE_MS));
                    r = StartComunication(2, START_COMM_MS);
                }
                if (r == TKvomResult::DONE)
                    pauseUnlessStopped(scaled(AFTER_START_MS));
                else
                    m_blResetRequest = true;
            }
            if (m_blResetRequest.load() && !resetHwKVOM())
                failed = true;
        }
        m_blResetRequest = false;
    }
    if (failed)
        return 1;

    int result = 4;
    for (int i = 0; i < IDENTIFICATION_TRIES; ++i) {
        if (getInfoMad() == TKvomResult::DONE) {
            result = 0;
            break;
        }
    }
    if (moduleUpdatePending())
        result = TKvomError::UPDATE_PENDING;
    return result;
}

bool kvomThread::resetHwKVOM()
{
    // A worker asked to stop starts no board command.
    if (stopRequested.load())
        return false;
    // A stop asked meanwhile kills the command under way: the worker ends now.
    const TBoardCommand::StopAsked stop = [this] { return stopRequested.load(); };
    QByteArray release;
    TBoardCommand::runCapture(QStringLiteral("uname"), {QStringLiteral("-r")}, &release, BOARD_COMMAND_BOUND_MS,
                              QString(), stop);
    release = release.trimmed();
    qCDebug(lcModule, "%s", release.constData());
    if (release == KERNEL_WITHOUT_RESET || stopRequested.load())
        return false;

    // The power-off daemon watches the same lines; it is stopped while the
    // reset line is pulsed. Exit codes are not read: a reset that did not
    // happen shows as a module that does not answer.
    QByteArray ignored;
    TBoardCommand::runCapture(QStringLiteral("killall"), {QStringLiteral("poweroff_gpio")}, &ignored,
                              BOARD_COMMAND_BOUND_MS, QString(), stop);
    TBoardCommand::run(QStringLiteral("./pinctl"), {QStringLiteral("-resetkvom"), QStringLiteral("on")},
                       BOARD_COMMAND_BOUND_MS, QString(), stop);
    pauseUnlessStopped(scaled(RESET_PULSE_MS));
    // Once begun, the reset lets the line go and the daemon start again,
    // stop or not: the module would stay held in reset otherwise.
    TBoardCommand::run(QStringLiteral("./pinctl"), {QStringLiteral("-resetkvom"), QStringLiteral("off")},
                       BOARD_COMMAND_BOUND_MS);
    pauseUnlessStopped(scaled(RESET_PULSE_MS));
    // Started detached: a daemon that does not return cannot hold the thread.
    if (!TBoardCommand::startDetached(powerOffDaemonProgram(), {}))
        qCWarning(lcModule, "kvomThread: the power-off daemon %s did not start", qPrintable(powerOffDaemonProgram()));
    pauseUnlessStopped(scaled(RESET_SETTLE_MS));
    return true;
}
