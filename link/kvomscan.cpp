// Automatic control-unit scan of kvomThread: the module searches the vehicle
// for control units while the thread reports its progress, and finally reads
// the list of the units it found.

#include "link/kvomrundelays.h"
#include "link/kvomcodes.h"
#include "link/leggikvom1.h"

#include <QMutexLocker>

using namespace TKvomFrame;
using namespace TKvomTiming;

namespace {
constexpr int SCAN_RECORD = 16;
}

int kvomThread::ecuScanStep(int& subState)
{
    (void)subState;  // the scan lasts until the caller changes the run state
    // Every request below takes the link for its own exchange.

    const int status = StatoComunication(RX_STANDARD_MS);
    ritardo(iRequestDelay);
    if (status == TKvomResult::ERROR)
        return TKvomResult::ERROR;
    if (status == TKvomStatus::POLLING) {
        // Still searching.
        publishStatus(TKvomStatus::LINKED);
        iRetriesScanDone = 0;
    } else if (++iRetriesScanDone < SCAN_STATUS_BEFORE_LIST) {
        publishStatus(TKvomStatus::LINKED);
    } else if (status == TKvomStatus::LINKED) {
        ritardo(iRequestDelay);
        const int r = elencoScan(scanList);
        if (r != TKvomResult::DONE)
            return r;
        publishStatus(TKvomStatus::SCAN_DONE);
    } else {
        publishStatus(status);
    }

    // One info item per step, from the first info to the last and round again.
    ritardo(iRequestDelay);
    int first;
    int count;
    {
        QMutexLocker lock(&dataMutex);
        count = nInfo;
        switch (m_iPollingMode.load()) {
        case 0: first = nPar + nStati; break;
        case 1: first = 2; break;
        default: first = 1; break;
        }
    }
    if (IndiceDato < first || IndiceDato >= first + count)
        IndiceDato = first;
    int flags = 0;
    const int r = AggiornaDati(static_cast<unsigned long>(IndiceDato), flags);
    if (r != TKvomResult::DONE)
        return r;
    if (++IndiceDato >= first + count)
        IndiceDato = first;

    ritardo(iRequestDelay);
    TMessage message;
    {
        QMutexLocker lock(&dataMutex);
        message = scanMessage;
    }
    const int m = ecuScanMessages(message);
    if (m == TKvomResult::DONE) {
        QMutexLocker lock(&dataMutex);
        scanMessage = message;
    }
    return m;
}

int kvomThread::elencoScan(QList<TEcuScanTypeA>& list)
{
    QMutexLocker exchangeLock(&linkMutex);
    if (sendFrame(buildRequest(0x22, 0x3F, 0x51)) != TKvomResult::DONE)
        return TKvomResult::ERROR;
    const int r = RxControlla(RX_STANDARD_MS);
    if (r != TKvomResult::DONE)
        return r;
    static const unsigned char head[] = {0x5B, 0x01, 0x20, 0x00, 0x00, 0x00, 0x62, 0x3F, 0x51};
    if (!headIs(head, HEAD_LENGTH, 5))
        return TKvomResult::ERROR;

    // The whole frame length counts: a list of more than fifteen units
    // passes 255 bytes, whose low byte alone would lose them.
    int records = (rxLength - HEAD_LENGTH - 2) / SCAN_RECORD;
    if (records < 0)
        records = 0;
    m_blScanListFilling = true;
    {
        QMutexLocker lock(&dataMutex);
        list.clear();
        for (int i = 0; i < records; ++i) {
            const unsigned char* rec = rxBuffer + HEAD_LENGTH + SCAN_RECORD * i;
            TEcuScanTypeA e;
            e.flags = rec[0];
            e.id = unsigned(rec[1]) | (unsigned(rec[2]) << 8) | (unsigned(rec[3]) << 16);
            for (int k = 0; k < 11; ++k)
                e.data[k] = rec[4 + k];
            e.last = rec[15];
            list.append(e);
        }
    }
    m_blScanListFilling = false;
    return TKvomResult::DONE;
}
