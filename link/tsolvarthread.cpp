/*
 * Relays frames between a PC on one serial port and a module on another, in a thread of its own.
 * run repeats one step at a time as iRunStep says: listen, relay both ways, push a report, or
 * stand aside with the module port closed. listenStep receives the PC's frames, and handleRequest
 * either forwards them or serves load, reset and report requests itself. Callers steer the worker
 * through the atomics iRunStep, emStatus and blStop and through strings guarded by fieldMutex; the
 * worker opens, switches and closes the module port.
 */
#include "link/tsolvarthread.h"

#include "core/boardcommand.h"
#include "core/guithread.h"
#include "core/sleeper.h"
#include "core/util.h"
#include "link/kvomcodes.h"
#include "link/kvomdelays.h"
#include "link/kvomimageupload.h"
#include "link/kvomtiming.h"
#include "link/leggikvom1.h"
#include "link/seriale1.h"
#include "link/linklog.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>

#include <cstdio>
#include <cstring>

using namespace TKvomFrame;
using TKvomTiming::scaled;

// resetHwKVOM drives the reset line only when "uname -r" prints exactly this text.
const char* const TSolvarThread::RESET_KERNEL = "2.6.9-intc2";

namespace {

// Pauses of the relay loop, by run step.
constexpr int INIT_PAUSE_MS = 50;
constexpr int LISTEN_PAUSE_MS = 500;
constexpr int RELAY_PAUSE_MS = 50;
constexpr int REPORT_PAUSE_MS = 50;
constexpr int BREAK_PAUSE_MS = 1000 + 500;
constexpr int LISTEN_RECEIVE_MS = 10;
constexpr int RELAY_MODULE_RECEIVE_MS = 10;
constexpr int RELAY_PC_RECEIVE_MS = 400;
constexpr int SPEED_REPLY_MS = 3000;
constexpr int REPORT_REPLY_MS = 3000;
constexpr int RECEIVE_IDLE_SLEEP_MS = 5;
constexpr int RESET_PULSE_MS = 500;
constexpr int RESET_SETTLE_MS = 2300;
// Bounds each single board command of the reset, not the reset as a whole.
constexpr int BOARD_COMMAND_LIMIT_MS = 5000;
constexpr int STOP_WAIT_MS = 10000;
// The shortest frame the PC may send: the keep-alive of 9 bytes.
constexpr int MIN_FRAME_LENGTH = 9;

// The whole head of the module's consent to a speed change, compared byte for byte by
// askModuleSpeed. Bytes 4 and 5 hold the frame length, 0x000B = 11: nine head bytes and two
// checksum bytes, with no data. 0xEA is the request's 0xAA plus 0x40, as 0x73 answers 0x33 and
// 0x90 answers 0x50.
const unsigned char SPEED_REPLY_HEAD[HEAD_LENGTH] = {0x5B, 0x01, 0x20, 0x00, 0x00, 0x0B, 0xEA, 0x42, 0x00};


// The module's refusal, as the relay sends it for a request it will not serve.
QByteArray refusal(unsigned char service, unsigned char id1, unsigned char id2)
{
    // The refused request's service and both ids are repeated, so the PC can tell which request is
    // meant. For a refused 'C','F' request the data is 43 46 22 00.
    QByteArray data;
    data.append(static_cast<char>(id1));
    data.append(static_cast<char>(id2));
    data.append('\x22');
    data.append('\x00');
    return build(ADDR_TESTER, ADDR_MODULE, 0, 0x62, 0x7F, service, data);
}

// The image the relay prefers: the PC's part of the path lower-cased with
// ".exe" replaced by ".sys". The installation's own folders keep their case.
QString imageCandidate(const QString& path)
{
    // With the working directory /opt/app, "/opt/app/Ab/1234____.EXE" becomes
    // "/opt/app/ab/1234____.sys". A path that does not start with the working directory is
    // lower-cased as a whole.
    const QString base = QDir::currentPath() + QLatin1Char('/');
    QString head;
    QString tail = path;
    if (path.startsWith(base)) {
        head = base;
        tail = path.mid(base.size());
    }
    tail = tail.toLower();
    tail.replace(QLatin1String(".exe"), QLatin1String(".sys"));
    return head + tail;
}

} // namespace

TSolvarThread::TSolvarThread(const QString& pcPort, const QString& modulePort)
    : strPcPort(pcPort), strModulePort(modulePort)
{
    // Both links belong to this object, but only the PC port is opened here. The module port waits
    // for the first frame from the PC, so it stays free until then. A PC port that does not open
    // is only logged; pcLinkOpen tells the caller.
    pcLink = new TSeriale;
    moduleLink = new TSeriale;
    if (pcLink->OpenRS232(-1, PC_SPEED, 'N', 8, 1, strPcPort) != 0)
        qCWarning(lcRelay, "TSolvarThread: the PC port %s does not open", qPrintable(strPcPort));
}

TSolvarThread::~TSolvarThread()
{
    // The worker uses both links, so it has to end before they are closed and deleted. It is asked
    // first and terminated only when STOP_WAIT_MS runs out.
    if (QThread::isRunning()) {
        assertNotGuiThread("the relay's end");
        kill();
        if (!QThread::wait(QDeadlineTimer(STOP_WAIT_MS)))
            terminateOutsideLocks();
    }
    // Pairs with the release in run's EndMark: what the worker wrote before it ended is visible
    // here before the links are taken down.
    runsEnded.load(std::memory_order_acquire);
    pcLink->CloseRS232();
    moduleLink->CloseRS232();
    delete pcLink;
    delete moduleLink;
    pcLink = moduleLink = nullptr;
}

void TSolvarThread::terminateOutsideLocks()
{
    assertNotGuiThread("TSolvarThread::terminateOutsideLocks");
    // Last resort. A thread ended inside a locked section would leave its
    // lock taken for good, so it is ended only while this side holds the
    // relay's locks; the relay takes them only for short moments.
    qCWarning(lcRelay, "TSolvarThread: the relay did not stop in time, terminating it");
    // Both locks are only tried, for 20 ms each, and fieldMutex is given back when wakeMutex
    // cannot be had, so the relay can go on and leave its locked section. Each failed round also
    // gives the thread 20 ms to end by itself, in which case nothing is terminated.
    for (;;) {
        if (fieldMutex.tryLock(20)) {
            if (wakeMutex.tryLock(20)) {
                terminate();
                const bool ended = QThread::wait(QDeadlineTimer(2000));
                wakeMutex.unlock();
                fieldMutex.unlock();
                if (!ended)
                    qCWarning(lcRelay, "TSolvarThread: the terminated relay did not end");
                return;
            }
            fieldMutex.unlock();
        }
        if (QThread::wait(QDeadlineTimer(20)))
            return;
    }
}

// --- caller interface -------------------------------------------------------

void TSolvarThread::kill()
{
    // The flag is set before the lock is taken. pause tests it under the same lock, so the worker
    // either sees the flag or is already waiting when wakeAll comes; the wake-up cannot fall
    // between the two.
    blStop = true;
    QMutexLocker lock(&wakeMutex);
    wakeCondition.wakeAll();
}

TSolvarThread::emSolvarThreadStatus TSolvarThread::getStatus() const
{
    return static_cast<emSolvarThreadStatus>(emStatus.load());
}

void TSolvarThread::setStatusBreak()
{
    // Takes effect when the worker next reads the step, after its current step and pause; a
    // running upload is not cut short. The module port is free once moduleLinkOpen turns false.
    // The worker changes the step only by compare-exchange, so it does not overwrite a break set
    // meanwhile.
    iRunStep = STEP_BREAK;
}

void TSolvarThread::setStatusInit()
{
    if (iRunStep.load() != STEP_BREAK)
        return;
    // Stored before the step: in the other order the worker could already have reached
    // STATUS_LISTEN and would have it overwritten with STATUS_INIT. Outside a break the call does
    // nothing.
    emStatus = STATUS_INIT;
    int expected = STEP_BREAK;
    iRunStep.compare_exchange_strong(expected, STEP_INIT);
}

int TSolvarThread::requestSendReport(const QString& file)
{
    if (emStatus.load() != STATUS_LISTEN)
        return -1;
    {
        // The name is stored before the step, so a worker that sees STEP_REPORT finds the new
        // name.
        QMutexLocker lock(&fieldMutex);
        strReportFile = file;
    }
    iRunStep = STEP_REPORT;
    return 1;
}

bool TSolvarThread::moduleLinkOpen() const
{
    // An atomic copy of the link's state, kept by the worker, so that other threads need not touch
    // moduleLink while it is opened or closed.
    return blModuleOpen.load();
}

bool TSolvarThread::pcLinkOpen() const
{
    return pcLink && pcLink->isOpen();
}

QString TSolvarThread::folder() const
{
    // Returns a copy taken under the lock, since the worker replaces the string while it serves
    // requests.
    QMutexLocker lock(&fieldMutex);
    return strFolder;
}

QString TSolvarThread::fileName() const
{
    QMutexLocker lock(&fieldMutex);
    return strFileName;
}

// --- relay loop ---------------------------------------------------------------

void TSolvarThread::pause(int ms)
{
    assertNotGuiThread("TSolvarThread::pause");
    QMutexLocker lock(&wakeMutex);
    // Tested under wakeMutex, because a kill before this point has already sent its wake-up. An
    // early wake-up merely shortens the pause, so the wait needs no loop.
    if (blStop.load())
        return;
    wakeCondition.wait(&wakeMutex, static_cast<unsigned long>(scaled(ms)));
}

void TSolvarThread::run()
{
    // Counts the end of the run at whichever return leaves this function, after the last step has
    // finished.
    struct EndMark
    {
        std::atomic<int>& ended;
        ~EndMark() { ended.fetch_add(1, std::memory_order_release); }
    } endMark{runsEnded};
    for (;;) {
        const int step = iRunStep.load();
        int pauseMs = LISTEN_PAUSE_MS;
        switch (step) {
        case STEP_INIT: {
            // Exchanged rather than stored: a break requested since the step was read must
            // survive.
            int expected = STEP_INIT;
            iRunStep.compare_exchange_strong(expected, STEP_LISTEN);
            idleTimer.invalidate();
            emStatus = STATUS_LISTEN;
            pauseMs = INIT_PAUSE_MS;
            break;
        }
        case STEP_LISTEN:
            listenStep(LISTEN_RECEIVE_MS);
            pauseMs = LISTEN_PAUSE_MS;
            break;
        case STEP_RELAY: {
            int length = 0;
            // The module gets a short look of 10 ms and the PC a long one of 400 ms. Once a frame
            // has begun, RxControlla switches to the frame gap limit, so the short look does not
            // cut a frame off.
            const int r = RxControlla(moduleLink, moduleRxBuffer, RELAY_MODULE_RECEIVE_MS, &length);
            if ((r == TKvomResult::DONE || r == TKvomResult::ERROR) && length > 0) {
                // Passed on as it came: the PC judges the module's frames itself.
                sendToPc(QByteArray(reinterpret_cast<const char*>(moduleRxBuffer), length));
                idleTimer.restart();
            }
            listenStep(RELAY_PC_RECEIVE_MS);
            pauseMs = RELAY_PAUSE_MS;
            break;
        }
        case STEP_REPORT: {
            // While this status stands, requestSendReport refuses another report.
            emStatus = STATUS_REPORT;
            QString file;
            {
                QMutexLocker lock(&fieldMutex);
                file = strReportFile;
            }
            sendReport(file);
            // Listening again, and saying so: a push does not count as a
            // PC's session.
            emStatus = STATUS_LISTEN;
            int expected = STEP_REPORT;
            iRunStep.compare_exchange_strong(expected, STEP_LISTEN);
            pauseMs = REPORT_PAUSE_MS;
            break;
        }
        case STEP_BREAK:
            // Nothing is served in the break; the module port is given up so
            // that the module thread can open it.
            if (moduleLink->isOpen())
                closeModuleLink();
            idleTimer.invalidate();
            pauseMs = BREAK_PAUSE_MS;
            break;
        default:
            break;
        }
        pause(pauseMs);
        if (blStop.load())
            return;
    }
}

// One look at the PC's port. Any frame of usable length, even one with a wrong checksum, makes the
// status STATUS_RELAY and opens the module port before handleRequest runs, because the request may
// have to be forwarded at once. The status then marks the PC's session and can stay STATUS_RELAY
// while the step is STEP_LISTEN, so the idle check goes by the status and not by the step.
void TSolvarThread::listenStep(int receiveMs)
{
    int length = 0;
    const int r = RxControlla(pcLink, rxBuffer, static_cast<unsigned int>(receiveMs), &length);
    if ((r == TKvomResult::DONE || r == TKvomResult::ERROR) && length > 0) {
        emStatus = STATUS_RELAY;
        openModuleLink();
        handleRequest(rxBuffer, length, r == TKvomResult::DONE);
        // Restarted after the request is served, so a long upload does not count as idle time.
        idleTimer.restart();
    } else if (!idleTimer.isValid() && emStatus.load() == STATUS_RELAY) {
        idleTimer.start();
    }
    // Twenty seconds without a frame either way end the PC's session,
    // whichever step the last frame left the relay in.
    if (idleTimer.isValid() && emStatus.load() == STATUS_RELAY && idleTimer.elapsed() > scaled(IDLE_CLOSE_MS)) {
        closeModuleLink();
        idleTimer.invalidate();
        // Only a listening or relaying step goes back to listening; a break or report set by a
        // caller stays.
        int current = iRunStep.load();
        if (current == STEP_LISTEN || current == STEP_RELAY)
            iRunStep.compare_exchange_strong(current, STEP_LISTEN);
        // Last, so whoever sees the status finds the session ended.
        emStatus = STATUS_LISTEN;
    }
}

void TSolvarThread::openModuleLink()
{
    if (!moduleLink->isOpen())
        moduleLink->OpenRS232(-1, MODULE_SPEED, 'N', 8, 1, strModulePort);
    // Read back from the link, so a failed open shows as closed; the next PC frame tries again.
    blModuleOpen = moduleLink->isOpen();
}

void TSolvarThread::closeModuleLink()
{
    moduleLink->CloseRS232();
    blModuleOpen = false;
}

bool TSolvarThread::sendToPc(const QByteArray& frame)
{
    return pcLink->TrasmettiBufferCom(frame, true);
}

// --- the PC's requests ---------------------------------------------------------------

bool TSolvarThread::mapFolder(const QByteArray& text, QString& folder)
{
    // "MOTO_FILES/AB/01" becomes "./AB/01". The prefix goes before the check, so the pattern
    // judges what is really used as the path. On refusal folder is left untouched.
    QString t = QString::fromLatin1(text);
    if (t.contains(QLatin1String("MOTO_FILES")))
        t.remove(QLatin1String("MOTO_FILES/"));
    else if (t.contains(QLatin1String("TRUCK_FILES")))
        t.remove(QLatin1String("TRUCK_FILES/"));
    // A plain relative folder path below the working directory: names of
    // letters, digits, '_' and '-', separated by '/'. No dots, so no ".."
    // and no hidden names; no leading '/', so no absolute path. "\\z" is the
    // very end: '$' would also let a final line feed through.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+(/[A-Za-z0-9_-]+)*/?\\z"));
    if (t.size() > 255 || !plain.match(t).hasMatch())
        return false;
    folder = QStringLiteral("./") + t;
    return true;
}

// Four digits, four underscores and ".exe" in any case make the twelve characters, as in
// "1234____.EXE".
bool TSolvarThread::isValidFileName(const QByteArray& name)
{
    static const QRegularExpression image(QStringLiteral("^[0-9]{4}____\\.[Ee][Xx][Ee]\\z"));
    return name.size() == 12 && image.match(QString::fromLatin1(name)).hasMatch();
}

// The frame must hold at least nine bytes, which RxControlla ensures by refusing shorter lengths,
// so bytes 6 to 8 can be read unchecked. Services other than 0x33 and 0x50 belong to the module;
// the rest is served here and needs a good checksum. Ids that match no branch get no reply.
void TSolvarThread::handleRequest(const unsigned char* frame, int length, bool checksumGood)
{
    const unsigned char service = frame[6];
    const unsigned char id1 = frame[7];
    const unsigned char id2 = frame[8];
    const int current = iRunStep.load();
    // Moves on only from the step read at the start. If a caller has set a break or a report since
    // then, the exchange fails and that wish stands.
    auto stepTo = [&](int next) {
        int expected = current;
        if (current == STEP_LISTEN || current == STEP_RELAY)
            iRunStep.compare_exchange_strong(expected, next);
    };

    if (service != 0x33 && service != 0x50) {
        // For the module: passed on as it came, whatever its checksum says,
        // since the module judges its frames itself (its keep-alive carries
        // a sum one below the true one).
        moduleLink->TrasmettiBufferCom(static_cast<unsigned int>(length), frame, true);
        stepTo(STEP_RELAY);
        return;
    }
    // Leaves the relay step, so module frames are no longer passed to the PC until it sends the
    // next request for the module. This keeps the relay's own traffic with the module, such as an
    // upload, out of the PC's stream.
    stepTo(STEP_LISTEN);
    if (!checksumGood) {
        // The relay acts on its own requests (load, reset, names) only when
        // they arrived whole.
        qCWarning(lcRelay, "TSolvarThread: request %02X %02X %02X with a wrong checksum dropped", service, id1, id2);
        return;
    }

    if (service == 0x33) {
        if (id1 == 'C' && id2 == 'F') {
            // Eleven bytes of the frame are not text, nine of head and two of checksum: a frame of
            // 20 bytes carries 9 characters. The lower bound of zero covers frames shorter than
            // that.
            const QByteArray text(reinterpret_cast<const char*>(frame + HEAD_LENGTH), qMax(0, length - 11));
            QString mapped;
            if (!mapFolder(text, mapped)) {
                qCWarning(lcRelay, "TSolvarThread: folder refused: %s", text.toHex(' ').constData());
                {
                    // The earlier folder is forgotten too, so a load after a refusal does not run
                    // with an old choice; the file name below is handled alike.
                    QMutexLocker lock(&fieldMutex);
                    strFolder.clear();
                }
                sendToPc(refusal(service, id1, id2));
                return;
            }
            {
                QMutexLocker lock(&fieldMutex);
                strFolder = mapped;
            }
            sendToPc(buildReply(0x73, 'C', 'F'));
        } else if (id1 == 'L' && id2 == 'N') {
            // Needs 9 + 12 + 2 = 23 bytes. A shorter frame gives an empty name, which
            // isValidFileName refuses, so the checksum bytes are not taken for part of a name.
            const QByteArray name = length >= HEAD_LENGTH + 12 + 2
                                        ? QByteArray(reinterpret_cast<const char*>(frame + HEAD_LENGTH), 12)
                                        : QByteArray();
            if (!isValidFileName(name)) {
                qCWarning(lcRelay, "TSolvarThread: file name refused: %s", name.toHex(' ').constData());
                {
                    QMutexLocker lock(&fieldMutex);
                    strFileName.clear();
                }
                sendToPc(refusal(service, id1, id2));
                return;
            }
            {
                QMutexLocker lock(&fieldMutex);
                strFileName = QString::fromLatin1(name);
            }
            sendToPc(buildReply(0x73, 'L', 'N'));
        } else if (id1 == 'R') {
            handleLoad();
            sendToPc(buildReply(0x73, 'R', 'A'));
        } else if (id1 == 'S') {
            // Card ready (16), as the module's own card status says.
            sendToPc(buildReply(0x73, 'S', 0x00, QByteArray::fromHex("00000010")));
        }
        return;
    }

    // Service 0x50: reports and the module reset.
    if (id1 == 'P' && (id2 == '4' || id2 == '6' || id2 == '7')) {
        reportStep(id2);
    } else if (id1 == 'R') {
        resetHwKVOM();
        sendToPc(buildReply(0x90, 0x20, 0x00));
    }
}

// Asks the module, at the speed now in use, to change to another one. The speed travels as four
// bytes, so 115200 goes out as 00 01 C2 00. True only when the expected reply head came back
// whole; the caller then changes its own port, since doing so earlier would lose the reply.
bool TSolvarThread::askModuleSpeed(unsigned int speed)
{
    QByteArray data;
    putBe32(data, speed);
    const QByteArray frame = buildRequest(0xAA, 0x42, 0x00, data);
    if (!moduleLink->TrasmettiBufferCom(frame, true))
        return false;
    int length = 0;
    if (RxControlla(moduleLink, moduleRxBuffer, SPEED_REPLY_MS, &length) != TKvomResult::DONE || length < HEAD_LENGTH)
        return false;
    return std::memcmp(moduleRxBuffer, SPEED_REPLY_HEAD, HEAD_LENGTH) == 0;
}

// Loads the image named by the last accepted folder and file name into the module: checks where
// the files lie, raises the speed on both sides, uploads, and returns to the link speed. It runs
// in the worker, so nothing else is served until it ends.
void TSolvarThread::handleLoad()
{
    QString folderPath;
    QString name;
    {
        QMutexLocker lock(&fieldMutex);
        folderPath = strFolder;
        name = strFileName;
    }
    if (folderPath.isEmpty() || name.isEmpty()) {
        qCWarning(lcRelay, "TSolvarThread: load asked without an accepted folder and file name");
        return;
    }
    // The folder and the image are named by the PC: a symbolic link inside
    // the installation must not lead the upload to a file outside it.
    const QString base = QDir::current().canonicalPath();
    const auto inside = [&base](const QString& p) {
        // The canonical path has symbolic links resolved and is empty for a missing file. The
        // added '/' keeps /opt/app2 from passing as part of /opt/app.
        const QString c = QFileInfo(p).canonicalFilePath();
        return !c.isEmpty() && (c == base || c.startsWith(base + QLatin1Char('/')));
    };
    const QString wanted = QDir(folderPath).absolutePath() + QLatin1Char('/') + name;
    // sendSystem derives the same candidate from the same path. Both must keep using
    // imageCandidate, or the file checked here would not be the one uploaded.
    const QString preferred = imageCandidate(wanted);
    if (!inside(folderPath) || (QFileInfo::exists(wanted) && !inside(wanted))
        || (QFileInfo::exists(preferred) && !inside(preferred))) {
        qCWarning(lcRelay, "TSolvarThread: the image %s lies outside the installation", qPrintable(wanted));
        return;
    }
    // Nothing has changed yet when the module does not agree, so the port keeps its speed and no
    // upload is tried.
    if (!askModuleSpeed(TKvomTiming::UPLOAD_SPEED))
        return;
    sleeper::sleep(scaled(TKvomTiming::SPEED_SWITCH_PAUSE_MS));
    moduleLink->changeBaudRate(TKvomTiming::UPLOAD_SPEED);
    blModuleOpen = moduleLink->isOpen();
    const QString& path = wanted;
    const int uploaded = sendSystem(path, TKvomTiming::UPLOAD_BLOCK_SIZE);
    if (uploaded != TKvomResult::DONE)
        qCWarning(lcRelay, "TSolvarThread: the upload of %s failed", qPrintable(path));
    // Back to the link speed after a failed upload too: a module that still
    // answers must not be left at a speed the link no longer uses.
    sleeper::sleep(scaled(TKvomTiming::SPEED_SWITCH_PAUSE_MS));
    // The port follows only when the module has confirmed. Otherwise it keeps the upload speed
    // until the link is closed and openModuleLink opens it again at MODULE_SPEED.
    if (askModuleSpeed(TKvomTiming::LINK_SPEED))
        moduleLink->changeBaudRate(TKvomTiming::LINK_SPEED);
    blModuleOpen = moduleLink->isOpen();
}

// --- receive ---------------------------------------------------------------------------

int TSolvarThread::RxControlla(TSeriale* link, unsigned char* buffer, unsigned int timeoutMs, int* length)
{
    // Collects one frame into buffer, which must hold MAX_LENGTH bytes. DONE and a wrong checksum
    // both report the frame's length; a timeout, a stop or an impossible length leaves it at 0.
    // Callers that pass bad frames on therefore test for length above 0 as well as for ERROR.
    if (length)
        *length = 0;
    int count = 0;
    int expected = 6;
    bool started = false;
    // Clamped first, since a larger value would turn negative as an int.
    int limit = scaled(static_cast<int>(timeoutMs > 0x7FFFFFFFu ? 0x7FFFFFFFu : timeoutMs));
    QElapsedTimer since;
    since.start();
    unsigned char chunk[256];
    bool complete = false;
    while (!complete) {
        if (blStop.load())
            return TKvomResult::TIMEOUT;
        const int n = link->ReceiveBufferFromCom(chunk, sizeof chunk);
        if (n <= 0) {
            link->WaitForInput(RECEIVE_IDLE_SLEEP_MS);
        } else {
            // The limit counts silence, not the whole reception, so a long frame may take longer
            // than the limit as long as bytes keep coming.
            since.restart();
            for (int i = 0; i < n && !complete; ++i) {
                const unsigned char b = chunk[i];
                if (!started) {
                    // Bytes ahead of the start mark are skipped, which finds the next frame after
                    // line noise.
                    if (b != START)
                        continue;
                    started = true;
                    limit = scaled(TKvomTiming::RX_FRAME_GAP_MS);
                }
                buffer[count++] = b;
                if (count == 6) {
                    // The length is known only with the sixth byte. It counts the whole frame,
                    // checksum included, and is checked before more is stored, so buffer cannot
                    // overflow.
                    expected = static_cast<int>(be16(buffer + 4));
                    if (expected > MAX_LENGTH || expected < MIN_FRAME_LENGTH) {
                        qCWarning(lcRelay, "main: leggikvom: RxControlla: RECEIVE_ERR");
                        return TKvomResult::ERROR;
                    }
                }
                if (count >= 6 && count >= expected)
                    complete = true;
            }
            // Bytes after the end of the frame in the same chunk are not kept.
        }
        if (!complete && since.elapsed() > limit)
            return TKvomResult::TIMEOUT;
    }
    if (length)
        *length = expected;
    // The last two bytes hold the sum of those before them: for a length of 11, bytes 0 to 8 are
    // summed and compared with bytes 9 and 10.
    if (checksum(buffer, expected - 2) != be16(buffer + expected - 2)) {
        qCWarning(lcRelay, "main: leggikvom: RxControlla: WRONG CHECKSUM");
        return TKvomResult::ERROR;
    }
    return TKvomResult::DONE;
}

// --- upload ------------------------------------------------------------------------------

int TSolvarThread::sendSystem(const QString& path, unsigned int blockSize)
{
    // The block and 15 further bytes have to fit into one frame of MAX_LENGTH.
    if (blockSize == 0 || blockSize + 15 > static_cast<unsigned int>(MAX_LENGTH))
        return TKvomResult::ERROR;
    const QString candidate = imageCandidate(path);
    qCDebug(lcRelay, "nome del file selezionato da pc %s", qPrintable(path));
    qCDebug(lcRelay, "nome del file modificato da palm %s", qPrintable(candidate));
    qCDebug(lcRelay, "carico il sistema %s", qPrintable(candidate));

    TKvomUpload::TemporaryImage unpacked;
    QString imagePath = path;
    // The ".sys" candidate goes first and is unpacked to a temporary file. If it exists but does
    // not unpack, the load fails instead of falling back to the original path, which is sent as it
    // is only when there is no candidate.
    if (QFileInfo(candidate).isFile()) {
        unpacked.path = TKvomUpload::uniqueImagePath();
        if (unpacked.path.isEmpty() || !uncompressCryptedFile(candidate, unpacked.path, crypt_constants::contentMaskA)) {
            qCWarning(lcRelay, "TSolvarThread::sendSystem: the image %s does not unpack", qPrintable(candidate));
            return TKvomResult::ERROR;
        }
        imagePath = unpacked.path;
    }

    QFile image(imagePath);
    if (!image.open(QIODevice::ReadOnly)) {
        qCWarning(lcRelay, "TSolvarThread::sendSystem: no image %s", qPrintable(imagePath));
        return TKvomResult::ERROR;
    }
    const qint64 size = image.size();
    // An empty image would leave the module without a system.
    if (size <= 0 || size > static_cast<qint64>(0xFFFFFFFFu - TKvomTiming::UPLOAD_BASE_ADDRESS))
        return TKvomResult::ERROR;

    // Lends the upload routine this thread's stop flag, module port and receive buffer. The reply
    // pointer refers to moduleRxBuffer, so its contents last only until the next receive.
    struct Port : TKvomUpload::TUploadPort
    {
        TSolvarThread& thread;
        explicit Port(TSolvarThread& t) : thread(t) {}
        bool stopped() override { return thread.blStop.load(); }
        bool transmit(const unsigned char* frame, unsigned int length) override
        {
            if (!thread.moduleLink->TrasmettiBufferCom(length, frame, true))
                return false;
            sleeper::sleep(scaled(TKvomTiming::UPLOAD_BLOCK_PAUSE_MS));
            return true;
        }
        int receive(const unsigned char*& reply, int& length) override
        {
            reply = thread.moduleRxBuffer;
            return thread.RxControlla(thread.moduleLink, thread.moduleRxBuffer, TKvomTiming::RX_UPLOAD_BLOCK_MS,
                                      &length);
        }
        void wait(int ms) override { sleeper::sleep(ms); }
    } port(*this);
    return TKvomUpload::sendImage(image, size, blockSize, txBuffer, port, "TSolvarThread::sendSystem");
}

// --- module reset ---------------------------------------------------------------------------

bool TSolvarThread::resetHwKVOM()
{
    // Runs a fixed order: check the kernel, end poweroff_gpio, switch the reset line on and off,
    // start the daemon again, let the module settle. Before scaling, the sleeps add up to 500 +
    // 500 + 2300 = 3300 ms, during which the relay serves nothing.
    QByteArray release;
    const int gate = TBoardCommand::runCapture(QStringLiteral("uname"), {QStringLiteral("-r")}, &release,
                                               BOARD_COMMAND_LIMIT_MS);
    // The output of uname ends with a line feed, which would make the comparison below fail.
    release = release.trimmed();
    std::printf("%s\n", release.constData());
    std::fflush(stdout);
    if (gate != 0 || release != RESET_KERNEL)
        return false;
    TBoardCommand::run(QStringLiteral("killall"), {QStringLiteral("poweroff_gpio")}, BOARD_COMMAND_LIMIT_MS);
    TBoardCommand::run(QStringLiteral("./pinctl"), {QStringLiteral("-resetkvom"), QStringLiteral("on")},
                       BOARD_COMMAND_LIMIT_MS);
    sleeper::sleep(scaled(RESET_PULSE_MS));
    TBoardCommand::run(QStringLiteral("./pinctl"), {QStringLiteral("-resetkvom"), QStringLiteral("off")},
                       BOARD_COMMAND_LIMIT_MS);
    sleeper::sleep(scaled(RESET_PULSE_MS));
    // Started detached: the daemon must not hold the relay.
    TBoardCommand::startDetached(kvomThread::powerOffDaemonProgram(), {});
    sleeper::sleep(scaled(RESET_SETTLE_MS));
    return true;
}

// --- reports --------------------------------------------------------------------------------

void TSolvarThread::reportStep(unsigned char which)
{
    QString reportName;
    {
        QMutexLocker lock(&fieldMutex);
        reportName = strReportFile;
    }
    // '4' starts from the beginning, even in the middle of a transfer; '6' and '7' just take the
    // next step of the state. With a file of two and a half blocks the PC gets the name, three
    // data replies, then an empty one that ends the report. After that, or without a report, the
    // default reply is sent.
    if (which == '4')
        reportState = reportName.isEmpty() ? -1 : 0;

    switch (reportState) {
    case 0: {
        const QByteArray base = QFileInfo(reportName).fileName().toLocal8Bit();
        // Eleven bytes of head and checksum must still fit beside the name.
        sendToPc(buildReply(0x90, 'P', '4', base.left(MAX_LENGTH - 11)));
        // A transfer begun again may have left the file open, and it has to be closed before the
        // name changes.
        if (reportFile.isOpen())
            reportFile.close();
        reportFile.setFileName(reportName);
        if (!reportFile.open(QIODevice::ReadOnly))
            qCWarning(lcRelay, "TSolvarThread: the report %s does not open", qPrintable(reportName));
        reportState = 1;
        break;
    }
    case 1: {
        QByteArray data;
        if (reportFile.isOpen())
            data = reportFile.read(REPORT_BLOCK);
        sendToPc(buildReply(0x90, 'P', '6', data));
        // atEnd catches a file that is an exact multiple of the block, where the last block is
        // full. A file that did not open gives one empty reply and ends the same way.
        if (!reportFile.isOpen() || reportFile.atEnd() || data.size() < REPORT_BLOCK)
            reportState = 2;
        break;
    }
    case 2:
        sendToPc(buildReply(0x90, 'P', '6'));
        reportFile.close();
        reportState = -1;
        {
            // Forgotten once delivered, so the next '4' does not offer the same report again.
            QMutexLocker lock(&fieldMutex);
            strReportFile.clear();
        }
        break;
    default:
        sendToPc(buildReply(0x90, 'P', 0x00));
        break;
    }
}

// Pushes a report without being asked: a '4' frame with the file name, one '6' frame per block and
// a closing '7' frame, each followed by a wait for the PC. Two and a half blocks make five
// exchanges. The first failed exchange ends the push with ERROR.
int TSolvarThread::sendReport(const QString& file)
{
    QFile report(file);
    if (!report.open(QIODevice::ReadOnly)) {
        qCWarning(lcRelay, "TSolvarThread: the report %s does not open", qPrintable(file));
        return TKvomResult::ERROR;
    }
    auto frameOf = [](char step, const QByteArray& data) {
        QByteArray f;
        // Counts the start byte, two count bytes, step and data but not the checksum, unlike the
        // length RxControlla reads. Ten data bytes give 14, sent as 00 0E.
        const int count = 4 + data.size();
        f.append(static_cast<char>(START));
        f.append(static_cast<char>((count >> 8) & 0xFF));
        f.append(static_cast<char>(count & 0xFF));
        f.append(step);
        f.append(data);
        appendChecksum(f);
        return f;
    };
    // Sends one frame and waits for the PC's word on it.
    auto exchange = [&](const QByteArray& frame, const char* suffix) {
        if (!sendToPc(frame)) {
            qCDebug(lcRelay, "Stop su Spedisco il Frame%s", suffix);
            return false;
        }
        int length = 0;
        const int r = RxControlla(pcLink, rxBuffer, REPORT_REPLY_MS, &length);
        if (r == TKvomResult::TIMEOUT) {
            qCDebug(lcRelay, "Stop su Se la condizione e' falsa tutto OK%s", suffix);
            return false;
        }
        if (rxBuffer[4] == 0x7F) {
            qCDebug(lcRelay, "Stop su 0x7f%s", suffix);
            return false;
        }
        return true;
    };

    if (!exchange(frameOf('4', QFileInfo(file).fileName().toLocal8Bit().left(REPORT_BLOCK)), ""))
        return TKvomResult::ERROR;
    while (!report.atEnd()) {
        const QByteArray data = report.read(REPORT_BLOCK);
        // A read error returns nothing while atEnd may stay false; without this the loop would not
        // end.
        if (data.isEmpty())
            break;
        if (!exchange(frameOf('6', data), " 2"))
            return TKvomResult::ERROR;
    }
    if (!exchange(frameOf('7', QByteArray()), " 3"))
        return TKvomResult::ERROR;
    qCDebug(lcRelay, "RECEIVE_OK");
    return TKvomResult::DONE;
}
