// Polling of kvomThread: one communication step moves the control-unit link
// through its sub-states and polls parameters, states, infos and errors;
// the lists come from the module and are masked by the system's list-mask
// file.

#include "core/tinifiles.h"
#include "link/kvomcodes.h"
#include "link/kvomdelays.h"
#include "link/leggikvom1.h"
#include "core/globals.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <cstring>

using namespace TKvomFrame;
using namespace TKvomTiming;


namespace {

// End mark of IndiceEnable. The same integer otherwise holds a running position over parameters
// and states, so a position of 500 would also read as finished.
constexpr int INITIAL_ENABLE_DONE = 500;
constexpr int SYSTEM_WITHOUT_INITIAL_ENABLE = 204;
constexpr int POLLED_SYSTEM_WITH_HIDDEN_ACTIVATION = 234;
constexpr int HIDDEN_ACTIVATION_CODE = 321;

// Takes the bits as they are instead of converting the number: 0x41200000 becomes 10.0, not about
// 1.09 billion. The copy through memcpy avoids reading an integer object through a float pointer,
// which the language leaves undefined.
float polledFloatFromBits(unsigned int bits)
{
    float f;
    static_assert(sizeof f == sizeof bits, "32-bit float expected");
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

bool allBytes(const unsigned char* p, unsigned char v)
{
    return p[0] == v && p[1] == v && p[2] == v && p[3] == v;
}

// Milliseconds since the timer was started; a timer never started counts as
// long expired.
qint64 passed(const QElapsedTimer& timer)
{
    return timer.isValid() ? timer.elapsed() : (qint64(1) << 40);
}

// Tells which kind of request brought the value: one item, a whole table, or the combined answer.
// The decoders store values alike for all three but differ in when they may change the enabled
// flag.
enum ValueSource { FROM_ITEM, FROM_TABLE, FROM_ALL_IN_ONE };

// Needs four readable bytes at v. The markers are tested first because their bit patterns would
// otherwise be turned into floats. FF FF FF FF switches the parameter off after a single-item
// request, after a table only if ableModify is set, and never after the combined answer. A real
// value in a table switches it on again, while the FE and FD markers leave the flag alone.
void decodeParameter(TparametriA& p, const unsigned char* v, ValueSource source, bool ableModify)
{
    if (allBytes(v, 0xFF)) {
        p.value = TKvomValues::NOT_AVAILABLE;
        if (source == FROM_ITEM || (source == FROM_TABLE && ableModify))
            p.enabled = 0;
    } else if (allBytes(v, 0xFE)) {
        p.value = TKvomValues::MARKER_FE;
    } else if (allBytes(v, 0xFD)) {
        p.value = TKvomValues::MARKER_FD;
    } else {
        p.value = polledFloatFromBits(be32(v));
        if (source == FROM_TABLE)
            p.enabled = 1;
    }
}

void decodeState(TstatiA& s, const unsigned char* v, ValueSource source, bool ableModify,
                 const unsigned int* stateValues, int nStateValues)
{
    // Unlike a parameter, a state marked unavailable keeps its last value; only its enabled flag
    // may change. Here the combined answer switches the entry off as well, whatever ableModify
    // says.
    if (allBytes(v, 0xFF)) {
        if (source != FROM_TABLE || ableModify)
            s.enabled = 0;
        return;
    }
    // Must come before the test of the top bit: FE FE FE FE has that bit set and would pass for a
    // direct value.
    if (allBytes(v, 0xFE)) {
        s.value = TKvomValues::STATE_NO_VALUE;
        return;
    }
    // With the top bit set the other 31 bits are the value itself: 80 00 00 05 gives 5. Otherwise
    // the last byte picks an entry of stateValues: with three entries, 00 00 00 02 gives entry 2,
    // and 00 00 00 07 lies outside and falls back to entry 0.
    if (v[0] & 0x80) {
        s.value = static_cast<int>(be32(v) & 0x7FFFFFFFu);
    } else {
        const int index = v[3] < nStateValues ? v[3] : 0;
        s.value = static_cast<int>(stateValues[index]);
    }
    if (source != FROM_ITEM)
        s.enabled = 1;
}

// Four FE bytes show "#" and return early, so readText, readMark and the enabled flag stay as they
// were and the info is asked for again. Four FF bytes count as a reading of empty text. For other
// data, single FE or FF bytes become blanks and the last byte of text stays zero as terminator.
// Without repeat, one completed reading switches the info off.
void decodeInfo(TinfoA& info, const unsigned char* v, int n, bool repeat, int mark)
{
    if (n >= 4 && allBytes(v, 0xFE)) {
        std::memset(info.text, 0, sizeof info.text);
        info.text[0] = '#';
        return;
    }
    std::memset(info.text, 0, sizeof info.text);
    if (!(n >= 4 && allBytes(v, 0xFF))) {
        const int count = qMin(n, static_cast<int>(sizeof info.text) - 1);
        for (int i = 0; i < count; ++i)
            info.text[i] = static_cast<char>((v[i] == 0xFE || v[i] == 0xFF) ? ' ' : v[i]);
    }
    // Copies as many bytes as readText holds, so text must be at least that large.
    std::memcpy(info.readText, info.text, sizeof info.readText);
    info.readMark = mark;
    if (!repeat)
        info.enabled = 0;
}

// Removes the entries whose code the map does not hold (the following ones
// move up) and gives the others their mapped code.
template <typename T, typename OnMove>
void maskTable(T* table, int& count, const QMap<long, long>& map, OnMove onMove)
{
    // kept is the next place to write and never passes i, so an entry is overwritten only after it
    // has been looked at. Codes 10, 20, 30 with a map of 10 to 10 and 30 to 35 end as 10, 35 with
    // a count of 2.
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const auto found = map.constFind(static_cast<long>(table[i].code));
        if (found == map.constEnd())
            continue;
        if (kept != i) {
            table[kept] = table[i];
            onMove(table[kept]);
        }
        table[kept].code = static_cast<int>(found.value());
        ++kept;
    }
    // Clears the places left behind at the end, where stale copies of moved entries would
    // otherwise remain.
    for (int i = kept; i < count; ++i)
        table[i] = T();
    count = kept;
}

} // namespace

// Runs at the reset and again on entry to polling, so that time spent on connecting does not count
// towards the polling intervals.
void kvomThread::restartPollTimers()
{
    infoTime.start();
    errorTime.start();
    statoCommTime.start();
}

// --- one communication step ----------------------------------------------

int kvomThread::Sistema(int& subState, int activationNumber)
{
    // Each request holds the link for its own exchange only; the pauses of a
    // step leave it free for the callers.
    switch (subState) {
    // Sub-state 0 resets, 1 brings the link up, 2 waits for a unit to be chosen, 3 takes over the
    // choice and goes back to 1, and 4 polls. 6 scans units, 50 to 55 run an activation, and 57
    // polls during one. Each call does one short step and leaves the next sub-state in subState.
    case 0:
        restartPollTimers();
        dopoAttivazione = false;
        {
            QMutexLocker lock(&dataMutex);
            nEcu = 0;
        }
        IndiceEnable = 0;
        subState = 1;
        return TKvomResult::DONE;

    case 1:
    case 2: {
        IndiceDato = 0;
        const int status = StatoComunication(RX_STANDARD_MS);
        if (status == TKvomResult::ERROR)
            return TKvomResult::ERROR;
        // While a control unit waits to be chosen the callers must go on
        // seeing 45: only a refused or lost link, or a key request, is news
        // for them.
        const bool choosing = subState == 2 && (status == TKvomStatus::STARTED || status == TKvomStatus::POLLING || status == TKvomStatus::LINKED);
        // Nor is a linked unit news before the unit list has been asked
        // for: the module may yet ask which unit to talk to.
        const bool listPending =
            subState == 1 && m_chEcuSelectStep.load() == 0 && status == TKvomStatus::LINKED;
        if (!listPending)
            publishStatus(choosing ? TKvomStatus::CHOOSE_UNIT : status);
        if (status == TKvomStatus::STARTED)
            return StartComunication(0, START_COMM_MS) == TKvomResult::DONE ? TKvomResult::DONE : TKvomResult::ERROR;
        // The ended link has been published; the sub-state stays, so the next step asks for the
        // status again.
        if (status == TKvomStatus::LINK_ENDED || status == TKvomStatus::LINK_ENDED_2)
            return TKvomResult::DONE;
        // The module is waiting for a key row, so it is answered before anything else is asked.
        // The result is not used: the next step reads the status anew.
        if (status == TKvomStatus::KEY_ROW) {
            int row = 0;
            getKeyTable(row);
            return TKvomResult::DONE;
        }
        // Polling starts only when the unit is linked, the initial enabling has reached its end
        // mark and the unit selection is settled. The test stands before enableStep, so one more
        // status request passes between the last enable and the first poll.
        if (status == TKvomStatus::LINKED && IndiceEnable == INITIAL_ENABLE_DONE && m_chEcuSelectStep.load() == 100) {
            subState = 4;
            restartPollTimers();
            return TKvomResult::DONE;
        }
        if (m_blScanRequest.load()) {
            subState = 6;
            return TKvomResult::DONE;
        }
        // m_chEcuSelectStep is 0 until the unit list has been asked for, 1 when a chosen unit has
        // yet to be sent, and 100 when nothing more is to be selected. An empty unit list goes
        // straight from 0 to 100.
        if (subState == 1) {
            if (m_chEcuSelectStep.load() == 0) {
                ritardo(scaled(ECU_LIST_PAUSE_MS));
                if (ElencoCentraline() == TKvomResult::ERROR)
                    return TKvomResult::ERROR;
                int units;
                {
                    QMutexLocker lock(&dataMutex);
                    units = nEcu;
                }
                if (units > 0) {
                    // The caller chooses one with setEcuSelected.
                    publishStatus(TKvomStatus::CHOOSE_UNIT);
                    subState = 2;
                    return TKvomResult::DONE;
                }
                m_chEcuSelectStep = 100;
            } else if (m_chEcuSelectStep.load() == 1) {
                ritardo(scaled(ECU_SELECT_PAUSE_MS));
                if (SetCentraline(static_cast<unsigned char>(m_chEcuSelected.load())) != TKvomResult::DONE)
                    return TKvomResult::ERROR;
                m_chEcuSelectStep = 100;
            }
            return enableStep();
        }
        // While a choice is awaited the unit list is read again in each step. If the count
        // changed, for example from 2 to 3, the step ends there; if not, the enabling moves on by
        // one entry. The selection step is not advanced here, so the choice still has to come in
        // through sub-state 3.
        int before;
        {
            QMutexLocker lock(&dataMutex);
            before = nEcu;
        }
        if (ElencoCentraline() == TKvomResult::ERROR)
            return TKvomResult::ERROR;
        int after;
        {
            QMutexLocker lock(&dataMutex);
            after = nEcu;
        }
        if (after != before)
            return TKvomResult::DONE;
        return enableStep();
    }

    // Step 1 makes the next pass through sub-state 1 send the chosen unit with SetCentraline,
    // without asking for the list again.
    case 3:
        m_chEcuSelected = m_iEcuToSelect.load();
        m_chEcuSelectStep = 1;
        subState = 1;
        return TKvomResult::DONE;

    // In mode 2 both sub-states poll alike. Only the item-by-item way treats 57 differently, by
    // polling disabled items too and reading the activation's message.
    case 4:
    case 57:
        if (m_iPollingMode.load() == 2)
            return pollAllInOne();
        return pollItemByItem(subState);

    case 6:
        return ecuScanStep(subState);

    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 55:
        return FunzioneAttivazioni(subState, activationNumber);
    // 56 and 58 only pass on to another sub-state and send nothing themselves.
    case 56:
        subState = 57;
        return TKvomResult::DONE;
    case 58:
        subState = 53;
        return TKvomResult::DONE;

    default:
        return TKvomResult::DONE;
    }
}

int kvomThread::enableStep()
{
    IndiceEnable = AbilitaDatiIniziali(IndiceEnable);
    return TKvomResult::DONE;
}

// Handles one entry per call and returns the next position, or the end mark. Parameters come first
// and states follow in the same numbering: with 3 parameters and 2 states, position 3 is state 0,
// and position 4 returns 500. A disabled entry uses up a call without a request.
int kvomThread::AbilitaDatiIniziali(int index)
{
    if (index == INITIAL_ENABLE_DONE || m_iSystem.load() == SYSTEM_WITHOUT_INITIAL_ENABLE)
        return INITIAL_ENABLE_DONE;
    if (index < 0)
        index = 0;
    int parameters, states;
    bool enabled = false;
    {
        // Counts and flag are copied under the lock, which is then released, so dataMutex is not
        // held during the exchange with the module.
        QMutexLocker lock(&dataMutex);
        parameters = nPar;
        states = nStati;
        if (index < parameters)
            enabled = parametri[index].enabled != 0;
        else if (index - parameters < states)
            enabled = stati[index - parameters].enabled != 0;
    }
    if (index >= parameters + states)
        return INITIAL_ENABLE_DONE;
    // The answers are not examined: a refused enable shows in the values.
    if (enabled) {
        if (index < parameters)
            AttivaPar(static_cast<unsigned char>(index), true);
        else
            AttivaStati(static_cast<unsigned char>(index - parameters), true);
    }
    return index + 1 >= parameters + states ? INITIAL_ENABLE_DONE : index + 1;
}

// A refusal counts as done, so that one item the unit will not switch does not look like a broken
// link. Timeouts and errors are passed on unchanged.
int kvomThread::AttivaPar(unsigned char index, bool on)
{
    const int r = RequestConfronta(on ? ROW_PA : ROW_PB, index);
    return r == TKvomResult::REFUSED ? TKvomResult::DONE : r;
}

int kvomThread::AttivaStati(unsigned char index, bool on)
{
    const int r = RequestConfronta(on ? ROW_SA : ROW_SB, index);
    return r == TKvomResult::REFUSED ? TKvomResult::DONE : r;
}

int kvomThread::AttivaTotPar(bool on)
{
    const int r = RequestConfronta(on ? ROW_PT : ROW_PC, 255);
    return r == TKvomResult::REFUSED ? TKvomResult::DONE : r;
}

int kvomThread::AttivaTotStati(bool on)
{
    const int r = RequestConfronta(on ? ROW_ST : ROW_SC, 255);
    return r == TKvomResult::REFUSED ? TKvomResult::DONE : r;
}

// --- polling ---------------------------------------------------------------

int kvomThread::pollStatus(bool serveKeyRow)
{
    // On an error the status published before stays in place. The status returned is the one read
    // before a key row was served, so a caller that sees KEY_ROW has to ask again to learn what
    // followed.
    const int status = StatoComunication(RX_STANDARD_MS);
    if (status != TKvomResult::ERROR)
        publishStatus(status);
    ritardo(2 * iRequestDelay);
    if (status == TKvomStatus::KEY_ROW && serveKeyRow) {
        int row = 0;
        getKeyTable(row);
    }
    return status;
}

// Sends the request for the next wanted item and remembers the place after it in IndiceDato, so a
// cycle over the lists spreads over many steps. Passing the end of the list closes a cycle, and
// that is where status, activation message and errors get their turn.
int kvomThread::pollItemByItem(int& subState)
{
    // Kind 0 counts each parameter, state and info; kind 1 has two places for the whole tables,
    // followed by the infos. With 10 parameters, 4 states and 3 infos that is 17 places against 5.
    // For another kind total stays 0 and only the keep-alive request goes out.
    const int kind = m_iPollingMode.load();
    int total = 0;
    {
        QMutexLocker lock(&dataMutex);
        if (kind == 0)
            total = nPar + nStati + nInfo;
        else if (kind == 1)
            total = 2 + nInfo;
    }
    const bool everyItem = subState == 57;
    int item = IndiceDato < 0 ? 0 : IndiceDato;
    // Looks at each place at most once, so the loop ends even when nothing is enabled.
    for (int tried = 0; tried < total; ++tried) {
        if (item >= total) {
            item = 0;
            ++indiceProgressivo;
            // The status is read at the eighth wrap and the errors at the sixteenth, which resets
            // the count. A key row is served and the status asked again, up to three times;
            // POLLING or an error ends the step with the position back at the start, and another
            // status lets the cycle go on.
            if (indiceProgressivo == 8) {
                for (int ask = 0; ask < 3; ++ask) {
                    const int status = pollStatus(true);
                    if (status == TKvomStatus::POLLING) {
                        IndiceDato = 0;
                        return TKvomResult::DONE;
                    }
                    if (status == TKvomResult::ERROR) {
                        IndiceDato = 0;
                        return TKvomResult::ERROR;
                    }
                    if (status != TKvomStatus::KEY_ROW)
                        break;
                }
            }
            if (everyItem) {
                // The activation goes on while its values are polled: its
                // message is read once per cycle, its next sub-state dropped.
                int messageStep = 51;
                FunzioneAttivazioni(messageStep, m_iActivationCode.load());
            }
            if (indiceProgressivo >= 16) {
                indiceProgressivo = 0;
                IndiceDato = 0;
                return FunzioneErrori();
            }
        }
        if (everyItem || IsEnable(static_cast<unsigned long>(item))) {
            // Stored before the request, so an item that fails is not tried again at once and
            // cannot hold up the ones after it.
            IndiceDato = item + 1;
            int flags = 0;
            return AggiornaDati(static_cast<unsigned long>(item), flags);
        }
        ++item;
    }
    // Nothing was enabled, yet the step still sends one request. Here a refusal counts as an
    // error, unlike in the enabling methods.
    IndiceDato = item;
    return RequestConfronta(ROW_KEEPALIVE, 255) == TKvomResult::DONE ? TKvomResult::DONE : TKvomResult::ERROR;
}

// One combined request brings the parameters and states, and its flags say what else is due: bit 1
// a status request, bit 2 a reading of the errors. Infos are not part of that answer and are asked
// for one by one at their own interval.
int kvomThread::pollAllInOne()
{
    int flags = 0;
    bool anything;
    {
        QMutexLocker lock(&dataMutex);
        anything = iPmParCount > 0 || iPmStateCount > 0;
    }
    if (!anything) {
        // With empty index lists there is nothing to request, hence no flags from the module; both
        // bits are set so that status and errors are still read when their intervals have passed.
        flags = 3;
    } else {
        const int r = AggiornaDati(0, flags);
        if (r != TKvomResult::DONE)
            return r;
        // Refused: the next step polls by table, and nothing was answered
        // to act on now.
        if (m_iPollingMode.load() != 2)
            return TKvomResult::DONE;
    }
    if (!(flags & 2)) {
        // The module's answer says the unit has no errors.
        QMutexLocker lock(&dataMutex);
        // Counted as an error reading although no error request was sent, because the flag alone
        // has told that the list is empty.
        nErrors = 0;
        ++m_iErrorReadings;
    }
    if (dopoAttivazione) {
        dopoAttivazione = false;
        flags |= 2;
    }
    // POLLING ends the step here, so errors and infos wait for a later one. Other statuses, apart
    // from an error, let the step go on.
    if ((flags & 1) && passed(statoCommTime) > scaled(POLL_STATUS_INTERVAL_MS)) {
        const int status = pollStatus(true);
        if (status == TKvomStatus::POLLING)
            return TKvomResult::DONE;
        if (status == TKvomResult::ERROR)
            return TKvomResult::ERROR;
    }
    int result = TKvomResult::DONE;
    if ((flags & 2) && passed(errorTime) > scaled(POLL_ERROR_INTERVAL_MS)) {
        result = FunzioneErrori();
        // Restarted after the reading and whatever its result, so the interval runs from the end
        // of one reading and a failed one is not repeated at once.
        errorTime.start();
    }
    if (passed(infoTime) > scaled(POLL_INFO_INTERVAL_MS)) {
        int infos;
        {
            QMutexLocker lock(&dataMutex);
            infos = nInfo;
        }
        // The mode is checked on each turn because AggiornaDati may lower it. Index i + 1 means
        // info i only in mode 2; in mode 1 the index 1 would be the table of states.
        for (int i = 0; i < infos && m_iPollingMode.load() == 2; ++i) {
            bool enabled;
            {
                QMutexLocker lock(&dataMutex);
                // The bound is tested again because the list may have become shorter while the
                // lock was free.
                enabled = i < nInfo && info[i].enabled != 0;
            }
            if (enabled) {
                int infoFlags = 0;
                AggiornaDati(static_cast<unsigned long>(i + 1), infoFlags);
            }
        }
        infoTime.start();
    }
    return result;
}

// Turns an index into a request row and item number according to the polling kind, sends it and
// has the answer decoded. The link lock is held across both, since the decoder reads straight from
// the receive buffer and another exchange would overwrite it.
int kvomThread::AggiornaDati(unsigned long index, int& flags)
{
    QMutexLocker exchangeLock(&linkMutex);
    const int kind = m_iPollingMode.load();
    unsigned long parameters, states, infos;
    {
        QMutexLocker lock(&dataMutex);
        parameters = static_cast<unsigned long>(nPar);
        states = static_cast<unsigned long>(nStati);
        infos = static_cast<unsigned long>(nInfo);
    }
    int row;
    unsigned long number = 255;
    // For 10 parameters and 4 states, kind 0 takes index 12 as state 2 and index 14 as info 0. In
    // kind 1, index 5 is info 3; in kind 2 it is info 4. The number stays 255 for rows that cover
    // a whole table. The unsigned subtractions cannot wrap, because the smaller indices have been
    // handled by the branches before them.
    switch (kind) {
    case 0:
        if (index < parameters) {
            row = ROW_PX;
            number = index;
        } else if (index < parameters + states) {
            row = ROW_SX;
            number = index - parameters;
        } else if (index < parameters + states + infos) {
            // With these infos switched off the place counts as done without a request, and the
            // cycle moves on.
            if (!m_blInfoPollKind0.load())
                return TKvomResult::DONE;
            row = ROW_IX;
            number = index - parameters - states;
        } else {
            return TKvomResult::ERROR;
        }
        break;
    case 1:
        if (index == 0) {
            row = ROW_PV;
        } else if (index == 1) {
            row = ROW_SV;
        } else if (index - 2 < infos) {
            row = ROW_IX;
            number = index - 2;
        } else {
            return TKvomResult::ERROR;
        }
        break;
    case 2:
        if (index == 0) {
            row = ROW_PM;
        } else if (index - 1 < infos) {
            row = ROW_IX;
            number = index - 1;
        } else {
            return TKvomResult::ERROR;
        }
        break;
    default:
        return TKvomResult::ERROR;
    }

    int r = RequestConfronta(static_cast<unsigned char>(row), number);
    if (r == TKvomResult::DONE)
        r = decodeValueAnswer(row, number, flags);
    if (r == TKvomResult::DONE) {
        // Remembers the kind that last worked, which later keeps a single refusal from lowering
        // kind 1 to 0.
        m_iGoodPollingMode = kind;
        return TKvomResult::DONE;
    }
    // A module that did not answer at all (stopped, or its line gone for a
    // while) said nothing of the requests it takes: the kind stays. Fallen
    // back to the item-by-item kind, the infos would never be read again.
    if (r == TKvomResult::TIMEOUT)
        return r;
    // Fall back to a simpler kind of request.
    if (kind == 2)
        m_iPollingMode = 1;
    else if (kind == 1 && m_iGoodPollingMode.load() != 1)
        m_iPollingMode = 0;
    // Both refusals and answers that could not be decoded get here. Kind 2 drops to 1 in either
    // case, kind 1 drops only if it was not the last to work, and kind 0 has nothing below it. A
    // refusal is then reported as done, so the link is not taken for broken.
    return r == TKvomResult::REFUSED ? TKvomResult::DONE : r;
}

int kvomThread::decodeValueAnswer(int row, unsigned long item, int& flags)
{
    const unsigned char* data = rxBuffer + HEAD_LENGTH;
    // Leaves out the head and the last two bytes of the frame. The caller must still hold the link
    // lock, as data points into the receive buffer.
    const int n = rxLength - HEAD_LENGTH - 2;
    if (n < 0)
        return TKvomResult::ERROR;
    const bool ableModify = m_blAbleModifyList.load();
    QMutexLocker lock(&dataMutex);
    switch (row) {
    case ROW_PX:
        if (n < 4)
            return TKvomResult::ERROR;
        if (item < static_cast<unsigned long>(nPar))
            decodeParameter(parametri[item], data, FROM_ITEM, ableModify);
        return TKvomResult::DONE;
    case ROW_SX:
        if (n < 4)
            return TKvomResult::ERROR;
        if (item < static_cast<unsigned long>(nStati))
            decodeState(stati[item], data, FROM_ITEM, ableModify, stateValues, nStateValues);
        return TKvomResult::DONE;
    case ROW_IX:
        if (item < static_cast<unsigned long>(nInfo))
            decodeInfo(info[item], data, n, m_blInfoRepeat.load(), m_iActivationMarks.load());
        return TKvomResult::DONE;
    case ROW_PV: {
        // Bounded by both the answer and the list: 18 bytes hold 4 whole groups, the rest is
        // ignored, and entries without a group keep their earlier value.
        const int groups = qMin(n / 4, nPar);
        for (int i = 0; i < groups; ++i)
            decodeParameter(parametri[i], data + 4 * i, FROM_TABLE, ableModify);
        return TKvomResult::DONE;
    }
    case ROW_SV: {
        const int groups = qMin(n / 4, nStati);
        for (int i = 0; i < groups; ++i)
            decodeState(stati[i], data + 4 * i, FROM_TABLE, ableModify, stateValues, nStateValues);
        return TKvomResult::DONE;
    }
    case ROW_PM: {
        if (n < 2)
            return TKvomResult::ERROR;
        flags = (data[0] ? 1 : 0) | (data[1] ? 2 : 0);
        // The groups follow the index lists the request was built from.
        int groups = (n - 2) / 4;
        // Groups of parameters come first, then those of states: 14 bytes leave 3 groups after the
        // two flag bytes, so with two listed parameters the third group belongs to the first
        // listed state. The pointer moves on even when an index lies past the present list, or all
        // later values would land on the wrong entries.
        const unsigned char* v = data + 2;
        for (int i = 0; i < iPmParCount && groups > 0; ++i, --groups, v += 4) {
            const int p = pmParIndex[i];
            if (p < nPar)
                decodeParameter(parametri[p], v, FROM_ALL_IN_ONE, ableModify);
        }
        for (int i = 0; i < iPmStateCount && groups > 0; ++i, --groups, v += 4) {
            const int s = pmStateIndex[i];
            if (s < nStati)
                decodeState(stati[s], v, FROM_ALL_IN_ONE, ableModify, stateValues, nStateValues);
        }
        return TKvomResult::DONE;
    }
    default:
        return TKvomResult::ERROR;
    }
}

// --- lists -----------------------------------------------------------------

int kvomThread::DomandeElenchi()
{
    {
        // The index lists name places in the tables about to be replaced. Once they are empty,
        // pollAllInOne sends no combined request built on old places.
        QMutexLocker lock(&dataMutex);
        iPmParCount = 0;
        iPmStateCount = 0;
    }
    // The order matters: the first four rows match the flags handed to maskLists, and the units
    // and decimals come after the parameter list, whose filling resets whole entries.
    static const int rows[] = {ROW_P0, ROW_S0, ROW_I0, ROW_A0, ROW_PU, ROW_PD, ROW_SU};
    // Counted over all lists together, not for each one: two timeouts on the first list and one on
    // the third end the reading.
    int timeouts = 0;
    int result = TKvomResult::DONE;
    bool refilled[7] = {false, false, false, false, false, false, false};
    for (int k = 0; k < 7 && timeouts < 3; ++k) {
        const int row = rows[k];
        // Held from the list request to the end of its reading, released
        // for the pause before the next.
        QMutexLocker exchangeLock(&linkMutex);
        exchangeLock.unlock();
        int r;
        for (;;) {
            ritardo(iRequestDelay);
            exchangeLock.relock();
            r = RequestConfronta(static_cast<unsigned char>(row), 255);
            if (r != TKvomResult::TIMEOUT || ++timeouts >= 3)
                break;
            exchangeLock.unlock();
        }
        result = r;
        if (r == TKvomResult::TIMEOUT)
            break;  // the lists not asked yet keep what they held

        const unsigned char* data = rxBuffer + HEAD_LENGTH;
        // A refused or failed request gives no items, yet the list is still emptied below and
        // counts as refilled. Only a timeout leaves the old content.
        int items = r == TKvomResult::DONE ? (rxLength - HEAD_LENGTH - 2) / 4 : 0;
        if (items < 0)
            items = 0;
        auto item = [&](int i) { return be32(data + 4 * i); };
        refilled[k] = true;

        QMutexLocker lock(&dataMutex);
        switch (row) {
        case ROW_P0: {
            const int count = qMin(items, static_cast<int>(TKvomCapacity::PARAMETERS));
            for (auto& p : parametri)
                p = TparametriA();
            for (int i = 0; i < count; ++i)
                parametri[i].code = static_cast<int>(item(i));
            // The count is at least 1 after a reading, so an empty answer leaves one default entry
            // in the table.
            nPar = count > 0 ? count : 1;
            break;
        }
        case ROW_S0: {
            const int count = qMin(items, static_cast<int>(TKvomCapacity::STATES));
            for (auto& s : stati)
                s = TstatiA();
            for (int i = 0; i < count; ++i)
                stati[i].code = static_cast<int>(item(i));
            nStati = count > 0 ? count : 1;
            break;
        }
        case ROW_I0: {
            const int count = qMin(items, static_cast<int>(TKvomCapacity::INFOS));
            for (auto& in : info)
                in = TinfoA();
            for (int i = 0; i < count; ++i)
                info[i].code = static_cast<int>(item(i));
            nInfo = count > 0 ? count : 1;
            break;
        }
        case ROW_A0: {
            for (auto& a : attivazioni)
                a = TattivaA();
            int count = 0;
            int hidden = -1;
            // For this one system the first activation with the hidden code is left out, and its
            // place in the module's list is kept. Codes 100, 321, 400 give the table 100, 400 and
            // a hidden place of 1; -1 means that none was found.
            const bool hides = m_iSystem.load() == POLLED_SYSTEM_WITH_HIDDEN_ACTIVATION;
            for (int i = 0; i < items && count < TKvomCapacity::ACTIVATIONS; ++i) {
                const int code = static_cast<int>(item(i));
                if (hides && hidden < 0 && code == HIDDEN_ACTIVATION_CODE) {
                    hidden = i;
                    continue;
                }
                attivazioni[count++].code = code;
            }
            m_iHiddenActivation = hidden;
            nAtt = count > 0 ? count : 1;
            break;
        }
        case ROW_PU: {
            const int count = qMin(items, static_cast<int>(TKvomCapacity::PARAMETERS));
            // Units are matched to parameters by their place in the module's list, so this must
            // happen before the masking moves entries. Places beyond the answer get 0.
            for (int i = 0; i < TKvomCapacity::PARAMETERS; ++i)
                parametri[i].unit = i < count ? static_cast<int>(item(i)) : 0;
            break;
        }
        case ROW_PD: {
            const int count = qMin(items, static_cast<int>(TKvomCapacity::PARAMETERS));
            // Only the last byte of each group of four is used.
            for (int i = 0; i < TKvomCapacity::PARAMETERS; ++i)
                parametri[i].decimals = i < count ? data[4 * i + 3] : 0;
            break;
        }
        case ROW_SU: {
            const int count = qMin(items, static_cast<int>(TKvomCapacity::STATE_VALUES));
            std::memset(stateValues, 0, sizeof stateValues);
            for (int i = 0; i < count; ++i)
                stateValues[i] = item(i);
            nStateValues = count > 0 ? count : 1;
            break;
        }
        default:
            break;
        }
    }

    // Runs after a broken-off reading too, so lists that were kept also lose their old values.
    IniStructElenchi();
    // Lists kept from an earlier reading were masked then already; masking
    // them again would drop every entry whose code the mask had changed.
    if (refilled[0] || refilled[1] || refilled[2] || refilled[3]) {
        const bool wasRefilled[4] = {refilled[0], refilled[1], refilled[2], refilled[3]};
        maskLists(wasRefilled);
    }
    m_blListsChanged = true;
    // This is the result of the last list asked for; a refusal of an earlier one is not reported.
    return result;
}

void kvomThread::IniStructElenchi()
{
    QMutexLocker lock(&dataMutex);
    for (auto& p : parametri)
        p.value = TKvomValues::NOT_READ;
    for (auto& s : stati)
        s.value = TKvomValues::STATE_NO_VALUE;
    for (auto& in : info)
        std::memset(in.text, 0, sizeof in.text);
}

// Reads the items of a mask line: "12->40" keeps code 12 and renames it 40, while "12" keeps it
// unchanged. If a code is named twice, the later item wins.
QMap<long, long> kvomThread::getNewIndex(const QStringList& items)
{
    QMap<long, long> map;
    for (const QString& raw : items) {
        const QString text = raw.trimmed();
        if (text.isEmpty())
            continue;
        const int arrow = text.indexOf(QLatin1String("->"));
        bool okFrom = false;
        // Starts as true because the form without an arrow has no second number to fail.
        bool okTo = true;
        long from, to;
        if (arrow < 0) {
            from = text.toLong(&okFrom, 10);
            to = from;
        } else {
            from = text.left(arrow).trimmed().toLong(&okFrom, 10);
            to = text.mid(arrow + 2).trimmed().toLong(&okTo, 10);
        }
        // An item that is no number keeps nothing and maps nothing.
        if (okFrom && okTo)
            map.insert(from, to);
    }
    return map;
}

// Meant for lists that still carry the module's own codes, since all four are masked whatever
// their history.
void kvomThread::mascheraElenchi()
{
    const bool all[4] = {true, true, true, true};
    maskLists(all);
}

void kvomThread::maskLists(const bool which[4])
{
    // The mask file belongs to the system and its section is the single variant character. Without
    // the file the lists stay as the module gave them.
    const QString path = dataFile(m_iSystem.load(), ".ini");
    if (!QFileInfo(path).isFile())
        return;
    TIniFiles ini(path, true);
    const QString section = QString(QChar::fromLatin1(m_chVariant.load()));
    static const char* const keys[4] = {"parametri", "stati", "info", "attivazioni"};
    QMap<long, long> maps[4];
    // A list not selected keeps an empty map and is therefore left untouched further down. The
    // file is read in full before dataMutex is taken, so the threads that need the data do not
    // wait for the disk.
    for (int k = 0; k < 4; ++k) {
        if (!which[k])
            continue;
        const QString value = ini.GetStringValue(section, QLatin1String(keys[k]), QString());
        if (!value.isEmpty())
            maps[k] = getNewIndex(value.split(QLatin1Char(';'), Qt::SkipEmptyParts));
    }
    // An empty map (no key, or only separators) leaves the list as it is.
    QMutexLocker lock(&dataMutex);
    // Parameters, states and activations need nothing more when they move up; an info that moves
    // has its text cleared. A mask that matches no code brings a count down to 0, although a
    // reading leaves at least 1.
    auto keep = [](auto&) {};
    if (!maps[0].isEmpty())
        maskTable(parametri, nPar, maps[0], keep);
    if (!maps[1].isEmpty())
        maskTable(stati, nStati, maps[1], keep);
    if (!maps[2].isEmpty())
        maskTable(info, nInfo, maps[2], [](TinfoA& moved) { std::memset(moved.text, 0, sizeof moved.text); });
    if (!maps[3].isEmpty())
        maskTable(attivazioni, nAtt, maps[3], keep);
}
