// Key tables of kvomThread: while it talks to a control unit the module may
// ask for a row of the system's key table, which the tester holds.

#include "core/tparsestrings.h"
#include "core/util.h"
#include "link/kvomcodes.h"
#include "link/kvomdelays.h"
#include "link/leggikvom1.h"
#include "link/linklog.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <cctype>

using namespace TKvomFrame;
using namespace TKvomTiming;

namespace {

// The key as the module writes it: hexadecimal digits, possibly ended by a
// zero byte or followed by blanks; the digits up to the first other
// character count, as a C reader of the text would take them.
qint64 keyFromText(const QByteArray& data, bool& ok)
{
    const int end = data.indexOf('\0');
    QByteArray text = (end < 0 ? data : data.left(end)).trimmed();
    if (text.startsWith("0x") || text.startsWith("0X"))
        text = text.mid(2);
    int digits = 0;
    while (digits < text.size() && std::isxdigit(static_cast<unsigned char>(text.at(digits))))
        ++digits;
    return text.left(digits).toLongLong(&ok, 16);
}

} // namespace

void kvomThread::loadKeyTableData()
{
    const int system = m_iSystem.load();
    const QString scrambled = dataFile(system, "____.zip");
    const QString plain = getTemporanyPath() + QLatin1Char('/') + QString::number(system) + QStringLiteral(".bin");

    std::shared_ptr<TParseStrings> table;
    if (QFileInfo(scrambled).isFile()) {
        QFile::remove(plain);
        if (uncompressCryptedFile(scrambled, plain, crypt_constants::contentMaskA)) {
            auto loaded = std::make_shared<TParseStrings>(false);
            loaded->iBase = 16;
            loaded->blLineNumberMode = false;
            if (loaded->loadFromFile(plain))
                table = loaded;
            QFile::remove(plain);
        }
        if (!table)
            qCWarning(lcModule, "kvomThread::loadKeyTableData: the key table %s cannot be read", qPrintable(scrambled));
    }
    // A system without a key table of its own must not be answered with the
    // rows of the system loaded before it.
    QMutexLocker lock(&dataMutex);
    keyTable = table;
}

bool kvomThread::hasKeyTable()
{
    QMutexLocker lock(&dataMutex);
    return keyTable != nullptr;
}

int kvomThread::getKeyTable(int& row)
{
    QMutexLocker exchangeLock(&linkMutex);
    static const unsigned char head[] = {0x5B, 0x01, 0x20, 0x00};
    const QByteArray request = buildRequest(0x22, 0x41, 0x4B, QByteArray(1, static_cast<char>(row & 0xFF)));
    if (exchange(request, KEY_TABLE_RX_MS) != TKvomResult::DONE || !headIs(head, 4))
        return TKvomResult::ERROR;
    if (rxLength <= 11) {
        row = 1;
        return TKvomResult::DONE;
    }

    bool ok = false;
    const qint64 key = keyFromText(QByteArray(reinterpret_cast<const char*>(rxBuffer + 9), rxLength - 11), ok);

    QString text;
    if (ok) {
        std::shared_ptr<TParseStrings> table;
        {
            QMutexLocker lock(&dataMutex);
            table = keyTable;
        }
        // No table, or a key it does not hold: a row of no bytes.
        if (table)
            text = table->getShortDescription(key);
    }

    // The row as pairs of hexadecimal digits; an odd last digit is dropped,
    // and the row is cut where the frame would pass its limit.
    const int maxBytes = MAX_LENGTH - 12;
    const int count = qMin(static_cast<int>(text.size() / 2), maxBytes);
    QByteArray bytes;
    bytes.reserve(count);
    for (int i = 0; i < count; ++i) {
        const unsigned int value = text.mid(2 * i, 2).toLower().toUInt(&ok, 16);
        bytes.append(static_cast<char>(ok ? value : 0));
    }
    return sendKeyTable(bytes);
}

int kvomThread::sendKeyTable(const QByteArray& bytes)
{
    QMutexLocker exchangeLock(&linkMutex);
    static const unsigned char head[] = {0x5B, 0x01, 0x20, 0x00, 0x00, 0x0C, 0x62, 0x41, 0x4B};
    const QByteArray frame = buildRequest(0x22, 0x41, 0x4B, QByteArray(1, '\x01') + bytes);
    if (frame.isEmpty() || exchange(frame, KEY_TABLE_RX_MS) != TKvomResult::DONE || !headIs(head, 9))
        return TKvomResult::ERROR;
    return TKvomResult::DONE;
}
