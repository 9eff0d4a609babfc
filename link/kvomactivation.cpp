// Activation channel of kvomThread: an actuator test, setup or guided
// procedure in which the module sends messages (texts, values, requests for
// keys or characters, control-unit data to read or write) and the tester
// answers what the activation dialog hands it.

#include "link/kvomrundelays.h"
#include "link/kvomcodes.h"
#include "link/leggikvom1.h"
#include "link/linklog.h"

#include <QMutexLocker>

#include <cstring>

using namespace TKvomFrame;
using namespace TKvomTiming;

namespace {

constexpr int SYSTEM_WITH_HIDDEN_ACTIVATION = 234;
constexpr int MESSAGE_BYTES = 24;  // p0 .. p23 of the message answer
constexpr int VALUES_SHORT = 12;   // unit and first value
constexpr int VALUES_LONG = 20;    // with the second and third value

float floatFromBits(unsigned int bits)
{
    float f;
    static_assert(sizeof f == sizeof bits, "32-bit float expected");
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

unsigned int be24(const unsigned char* p)
{
    return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
}

} // namespace

int kvomThread::FunzioneAttivazioni(int& subState, int activationNumber)
{
    // A reply is read under the link lock of its own exchange; the requests
    // of a step do not keep the link between them.
    switch (subState) {
    case 50: {
        dopoAttivazione = true;
        IndiceDato = 0;
        {
            QMutexLocker lock(&dataMutex);
            activationMessage.valueType = 0;
            activationMessage.entryCount = 0;
            activationMessage.answer = 0;
        }
        int number = activationNumber;
        // The hidden activation of this system is not in the tester's list:
        // the numbers after it are shifted back onto the module's list.
        const int hidden = m_iHiddenActivation.load();
        if (m_iSystem.load() == SYSTEM_WITH_HIDDEN_ACTIVATION && hidden >= 0 && number >= hidden)
            ++number;
        const int r = RequestConfronta(ROW_AX, static_cast<unsigned long>(number));
        if (r == TKvomResult::DONE || r == TKvomResult::REFUSED) {
            subState = 51;
            return TKvomResult::DONE;
        }
        return r;
    }

    case 51:
        return readActivationMessage(subState);

    case 52: {
        QMutexLocker exchangeLock(&linkMutex);
        const int r = RequestConfronta(ROW_AS, 0);
        if (r != TKvomResult::DONE && r != TKvomResult::REFUSED)
            return r;
        const unsigned char p3 = rxLength > HEAD_LENGTH + 3 ? rxBuffer[HEAD_LENGTH + 3] : 0;
        if (p3 == 3 || p3 == 4 || p3 == 128) {
            noteActivationEnd();
            subState = 4;
        } else {
            subState = 51;
        }
        return TKvomResult::DONE;
    }

    case 53: {
        const int r = RequestConfronta(ROW_AS, 128);
        subState = 4;
        if (r == TKvomResult::DONE)
            noteActivationEnd();
        return r;
    }

    case 54: {
        QMutexLocker exchangeLock(&linkMutex);
        const int r = RequestConfronta(ROW_AV, 255);
        if (r != TKvomResult::DONE)
            return r;
        const int n = rxLength - HEAD_LENGTH - 2;
        if (n < VALUES_SHORT)
            return TKvomResult::ERROR;
        const unsigned char* p = rxBuffer + HEAD_LENGTH;
        unsigned char kind;
        {
            QMutexLocker lock(&dataMutex);
            TMessage& m = activationMessage;
            m.unitCode = static_cast<int>(be16(p + 6));
            m.value1 = floatFromBits(be32(p + 8));
            const bool three = m.valueType == 1 || m.valueType == 3 || m.valueType == 4 || m.valueType == 5;
            if (three && n >= VALUES_LONG) {
                m.value3 = floatFromBits(be32(p + 12));
                m.value2 = floatFromBits(be32(p + 16));
            } else {
                m.value3 = 0;
                m.value2 = 0;
            }
            kind = m.kind;
        }
        subState = kind != 0 ? 55 : 52;
        return TKvomResult::DONE;
    }

    case 55:
        return answerActivation(subState);

    default:
        return TKvomResult::DONE;
    }
}

int kvomThread::readActivationMessage(int& subState)
{
    QMutexLocker exchangeLock(&linkMutex);
    const int r = RequestConfronta(ROW_MESSAGE, 255);
    if (r != TKvomResult::DONE)
        return r;
    const int n = rxLength - HEAD_LENGTH - 2;
    const unsigned char* p = rxBuffer + HEAD_LENGTH;
    if (n < 8)
        return TKvomResult::ERROR;
    if (p[2] == 0xFF && p[3] == 0xFF && p[6] == 0xFF && p[7] == 0xFF)
        return TKvomResult::DONE;  // no message waiting
    // A message needs all its text fields; a shorter one would be read from
    // the bytes of an earlier frame.
    if (n < MESSAGE_BYTES)
        return TKvomResult::ERROR;

    const unsigned char rawKind = p[6];
    const unsigned char requestedLength = p[4];
    int number;
    unsigned char valueType;
    unsigned char kind;
    {
        QMutexLocker lock(&dataMutex);
        TMessage& m = activationMessage;
        m.number = static_cast<int>(be16(p + 2));
        m.valueType = p[5];
        m.kind = rawKind;
        m.format = p[7];
        for (int i = 0; i < 4; ++i) {
            m.textKind[i] = p[8 + 4 * i];
            m.textCode[i] = static_cast<int>(be24(p + 9 + 4 * i));
        }
        // Data transfers keep their kind: the dialog acts on 80 and 81.
        if (rawKind != 80 && rawKind != 81)
            CorreggoTipoMessaggio(&m);
        if (m.kind == 2) {
            const int top = m.base == 55 ? 31 : 7;
            m.entryLength = (requestedLength >= 1 && requestedLength <= top) ? requestedLength : 1;
        } else if (m.kind != 3) {
            m.entryLength = 1;
        }
        number = m.number;
        valueType = m.valueType;
        kind = m.kind;
    }
    exchangeLock.unlock();

    if (rawKind == 80) {
        // Read once; a done or failed transfer waits for the dialog.
        if (m_iEcuDataState.load() <= 1) {
            int length = TKvomCapacity::ECU_DATA;
            m_iEcuDataLength = length;
            const int got = getEcuData(m_ecuDataBuffer, length);
            m_iEcuDataLength = length;
            m_iEcuDataState = got == TKvomResult::DONE ? 2 : 3;
        }
    } else if (rawKind == 81) {
        if (m_iEcuDataState.load() == 1) {
            const int length = qBound(0, m_iEcuDataLength.load(), static_cast<int>(TKvomCapacity::ECU_DATA));
            m_iEcuDataState = sendEcuData(m_ecuDataBuffer, length) == TKvomResult::DONE ? 2 : 3;
        }
    } else if (rawKind == 82) {
        if (m_iKeyTableRow.load() == 0) {
            int row = 0;
            getKeyTable(row);
            m_iKeyTableRow = row;
        }
    }

    if (number == 3) {
        subState = 56;  // the activation goes on while its values are polled
    } else if (number == 4) {
        // The module has new lists: read them before the activation stops.
        // (A load reads them too, but they are no news for its caller.)
        const int read = DomandeElenchi();
        emit listsChanged();
        if (read != TKvomResult::DONE)
            return TKvomResult::ERROR;
        subState = 53;
    } else if (valueType != 0) {
        subState = 54;
    } else if (kind != 0) {
        subState = 55;
    } else {
        subState = 52;
    }
    return TKvomResult::DONE;
}

// An end heard after the screen asked for the next activation belongs to the
// one before (a stop the worker got to late): left standing, it would end the
// new dialog at its first poll as if the module had finished it.
void kvomThread::noteActivationEnd()
{
    QMutexLocker lock(&dataMutex);
    if (!m_blStartActivation.load())
        m_iActivationEnd = 53;
}

int kvomThread::answerActivation(int& subState)
{
    int value;
    unsigned char kind;
    {
        // Read together with the caller's answer operations, which withdraw
        // the permission and store the answer under the same lock.
        QMutexLocker lock(&dataMutex);
        if (m_blAnswerAllowed.load()) {
            subState = 51;  // the user has not answered yet
            return TKvomResult::DONE;
        }
        TMessage& m = activationMessage;
        if (m_blAnswerBuffered.load()) {
            if (!m.text.isEmpty()) {
                const ushort c = m.text.at(0).unicode();
                value = c <= 255 ? c : 0;
                m.text.remove(0, 1);
            } else if (m.entryCount == 2 * m.entryLength) {
                value = '0';
            } else {
                value = m.answer;
            }
        } else {
            value = m.answer;
        }
        m.answer = value;
        kind = m.kind;
    }
    qCDebug(lcModule, "main: leggikvom: FunzioneAttivazioni(): valore inviato %d", value);

    if (RequestConfronta(ROW_AQ, static_cast<unsigned long>(value)) != TKvomResult::DONE) {
        // Not repeated: the module's next message says what it wants.
        subState = 51;
        return TKvomResult::DONE;
    }

    int count;
    {
        QMutexLocker lock(&dataMutex);
        TMessage& m = activationMessage;
        if (kind == 2 || kind == 3) {
            ++m.entryCount;
            bool complete;
            if (m_blAnswerBuffered.load())
                complete = (m.entryLength == 1 && m.entryCount == 2) || m.entryCount == 2 * m.entryLength + 1;
            else
                complete = m.entryCount >= m.entryLength;
            if (complete) {
                m.entryCount = 0;
                m_blAnswerBuffered = false;
                qCDebug(lcModule, "main: leggikvom1: FunzioneAttivazioni(): Messaggio differente, azzeramento contatore");
            }
        } else if (kind == 1) {
            m.entryCount = 0;
            m_blAnswerBuffered = false;
        }
        count = m.entryCount;
    }
    ritardo(scaled(ACTIVATION_ANSWER_PAUSE_MS));
    qCDebug(lcModule, "valore cntINS %d", count);
    {
        QMutexLocker lock(&dataMutex);
        if (!m_blAnswerBuffered.load())
            m_blAnswerAllowed = true;
    }
    subState = 51;
    return TKvomResult::DONE;
}
