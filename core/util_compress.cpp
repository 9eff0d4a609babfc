// Compressed and scrambled data files.
//
// Compressed file: the qCompress layout, a 4-byte big-endian length of the
// plain data followed by a zlib stream.
//
// Scrambled file: one key byte k, then a compressed block whose bytes are
// each stored as rotl(z ^ k). The compressed block does not hold the content
// P itself but T, with T[i] = rotl(P[n-1-i]) ^ A. The key byte is
// ((S + sum of T) mod 256) ^ B; readers take it from the file.
//
// Every writer goes through TAtomicFile, so a target is either replaced whole
// or left exactly as it was. A source that is not in the expected format is a
// failure: callers must not mistake a damaged archive for an empty one.

#include "core/util.h"

#include "core/atomicfile.h"
#include "core/installedfile.h"

#include <QFile>

namespace {

inline unsigned char rotl1(unsigned char b)
{
    return static_cast<unsigned char>((b << 1) | (b >> 7));
}

inline unsigned char rotr1(unsigned char b)
{
    return static_cast<unsigned char>((b >> 1) | (b << 7));
}

// Read only when it can be an archive of the installation: a larger one
// (a damaged or foreign file) would take the memory and the time of the
// screen that asked for it.
bool readWhole(const QString& path, QByteArray* data, qint64 maxBytes = kMaxPackedBytes)
{
    QFile file(path);
    if (!installedfile::open(file))
        return false;
    if (file.size() > maxBytes) {
        qWarning("%s: %lld bytes, more than an archive may hold (%lld)", qPrintable(path),
                 static_cast<long long>(file.size()), static_cast<long long>(maxBytes));
        return false;
    }
    *data = file.readAll();
    const bool ok = file.error() == QFileDevice::NoError;
    file.close();
    return ok;
}

bool writeWhole(const QString& path, const QByteArray& data)
{
    return TAtomicFile::writeFile(path, data);
}

// Decompresses a block in the qCompress layout. A block that is too short,
// does not inflate, or inflates to another length than its header announces
// is refused.
bool decompressBlock(const QByteArray& block, QByteArray* plain)
{
    if (block.size() < 4)
        return false;
    const auto* h = reinterpret_cast<const unsigned char*>(block.constData());
    const quint32 expected = (quint32(h[0]) << 24) | (quint32(h[1]) << 16)
                             | (quint32(h[2]) << 8) | quint32(h[3]);
    const qint64 body = block.size() - 4;
    if (expected == 0) {
        // qCompress writes empty data as the header alone.
        if (body != 0)
            return false;
        plain->clear();
        return true;
    }
    // zlib cannot expand by more than about 1032:1; a header beyond that
    // belongs to a file that is not compressed at all, and believing it
    // would only make us reserve a huge buffer.
    if (qint64(expected) > body * 1040 + 64)
        return false;
    // Nor is more unpacked than any data file of the installation holds.
    if (qint64(expected) > kMaxPlainBytes)
        return false;
    QByteArray out = qUncompress(block);
    if (out.size() != qint64(expected))
        return false;
    *plain = out;
    return true;
}

} // namespace

bool compressFile(const QString& source, const QString& target)
{
    QByteArray content;
    if (!readWhole(source, &content, kMaxPlainBytes))
        return false;
    return writeWhole(target, qCompress(content));
}

bool uncompressFile(const QString& source, const QString& target)
{
    QByteArray block;
    if (!readWhole(source, &block))
        return false;
    QByteArray plain;
    if (!decompressBlock(block, &plain))
        return false;
    return writeWhole(target, plain);
}

QByteArray cryptData(const QByteArray& content)
{
    const int n = content.size();
    const auto* p = reinterpret_cast<const unsigned char*>(content.constData());
    QByteArray transformed(n, Qt::Uninitialized);
    auto* t = reinterpret_cast<unsigned char*>(transformed.data());
    unsigned int sum = crypt_constants::keySumStartS;
    for (int i = 0; i < n; ++i) {
        t[i] = rotl1(p[n - 1 - i]) ^ crypt_constants::contentMaskA;
        sum += t[i];
    }
    const unsigned char key = static_cast<unsigned char>(sum & 0xFF) ^ crypt_constants::keyMaskB;

    const QByteArray block = qCompress(transformed);
    QByteArray out(block.size() + 1, Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    const auto* z = reinterpret_cast<const unsigned char*>(block.constData());
    o[0] = key;
    for (int i = 0; i < block.size(); ++i)
        o[i + 1] = rotl1(z[i] ^ key);
    return out;
}

bool uncompressCryptedData(const QByteArray& scrambled, QByteArray* plain, int mask)
{
    // The smallest scrambled file (empty content) is the key byte plus a
    // four-byte block; anything shorter is not one of ours.
    if (scrambled.size() < 5)
        return false;

    const auto* s = reinterpret_cast<const unsigned char*>(scrambled.constData());
    const unsigned char key = s[0];
    QByteArray block(scrambled.size() - 1, Qt::Uninitialized);
    auto* z = reinterpret_cast<unsigned char*>(block.data());
    for (int i = 0; i < block.size(); ++i)
        z[i] = rotr1(s[i + 1]) ^ key;

    QByteArray transformed;
    if (!decompressBlock(block, &transformed))
        return false;

    const unsigned char m = static_cast<unsigned char>(mask & 0xFF);
    const int n = transformed.size();
    const auto* t = reinterpret_cast<const unsigned char*>(transformed.constData());
    QByteArray out(n, Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    for (int i = 0; i < n; ++i)
        o[n - 1 - i] = rotr1(t[i] ^ m);
    *plain = out;
    return true;
}

bool cryptFile(const QString& source, const QString& target)
{
    QByteArray content;
    if (!readWhole(source, &content))
        return false;
    return writeWhole(target, cryptData(content));
}

bool uncompressCryptedFile(const QString& source, const QString& target, int mask)
{
    QByteArray scrambled;
    if (!readWhole(source, &scrambled))
        return false;
    QByteArray plain;
    if (!uncompressCryptedData(scrambled, &plain, mask))
        return false;
    return writeWhole(target, plain);
}
