// Packed and scrambled data files: unpacked and unscrambled; a good pack of
// the result must give it back.
#include "core/util.h"
#include "fuzz/fuzzsupport.h"

// Runs the input through both unpackers, then carries whatever the scrambled one accepted through
// cryptFile and back, comparing bytes. Refused input ends the run quietly.
TESTERUI_FUZZ_APP(QCoreApplication)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace fuzzsupport;
    const QString dir = freshFolder(QStringLiteral("packs"));
    const QString in = dir + QStringLiteral("/in");
    const QString out = dir + QStringLiteral("/out");
    writeFile(in, bytesOf(data, size));
    uncompressFile(in, out);
    // The plain unpacker's result is not checked; its output goes so that the next call starts
    // without it.
    QFile::remove(out);
    if (uncompressCryptedFile(in, out, crypt_constants::contentMaskA)) {
        QFile plain(out);
        require(plain.open(QIODevice::ReadOnly), "unscrambled file unreadable");
        const QByteArray bytes = plain.readAll();
        plain.close();
        const QString again = dir + QStringLiteral("/again");
        require(cryptFile(out, again), "scrambling failed");
        // Removed so that the bytes compared below can only come from the second unpacking.
        QFile::remove(out);
        require(uncompressCryptedFile(again, out, crypt_constants::contentMaskA), "own scrambled file refused");
        QFile back(out);
        require(back.open(QIODevice::ReadOnly) && back.readAll() == bytes, "scrambling does not round-trip");
    }
    return 0;
}
