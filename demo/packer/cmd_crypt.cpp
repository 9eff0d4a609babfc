// Commands that turn a file into a compressed or scrambled data file and
// back, with the same functions the tester reads them with.
//
//   demopack crypt <in> <out>        scramble (compress, then scramble)
//   demopack uncrypt <in> <out>      unscramble with the installation's mask
//   demopack compress <in> <out>     compress (qCompress layout)
//   demopack uncompress <in> <out>   decompress

#include "demo/packer/packer.h"

#include "core/util.h"

#include <QFileInfo>

namespace {

int runPair(const QStringList& args, const char* verb, bool (*fn)(const QString&, const QString&))
{
    if (args.size() != 2)
        return 2;
    if (!QFileInfo::exists(args[0])) {
        packer::fail(QStringLiteral("%1: %2 does not exist").arg(QLatin1String(verb), args[0]));
        return 1;
    }
    if (!fn(args[0], args[1])) {
        packer::fail(QStringLiteral("%1: cannot turn %2 into %3").arg(QLatin1String(verb), args[0], args[1]));
        return 1;
    }
    return 0;
}

bool uncryptWithMask(const QString& in, const QString& out)
{
    return uncompressCryptedFile(in, out, crypt_constants::contentMaskA);
}

const packer::CommandRegistrar crypt("crypt", "<in> <out>   scramble a data file",
                                     [](const QStringList& a) { return runPair(a, "crypt", cryptFile); });
const packer::CommandRegistrar uncrypt("uncrypt", "<in> <out>   unscramble a data file",
                                       [](const QStringList& a) { return runPair(a, "uncrypt", uncryptWithMask); });
const packer::CommandRegistrar compress("compress", "<in> <out>   compress a data file",
                                        [](const QStringList& a) { return runPair(a, "compress", compressFile); });
const packer::CommandRegistrar uncompress("uncompress", "<in> <out>   decompress a data file",
                                          [](const QStringList& a) { return runPair(a, "uncompress", uncompressFile); });

} // namespace
