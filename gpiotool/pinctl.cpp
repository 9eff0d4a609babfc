#include "gpiotool/pinctl.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char usageText[] =
    "gpio handler Veltrano Spa\n"
    "gpio -shutdown: spegne strumento\n"
    "gpio -backlight [on,off]: accende/spegne backlight lcd\n"
    "gpio -charge [on,off]: fa partire la carica della batteria\n"
    "\n"
    "gpio -resetkvom [on,off]: controlla il pin di reset kvom\n"
    "\n"
    "gpio -resetlcd [on,off]: controlla il pin di reset lcd\n"
    "\n";

struct TPinOption
{
    const char* name;
    std::uint32_t mask;
    bool switchable;     // false: always written as on, no second argument read
    const char* message; // printed when the second argument is neither on nor off
};

// Looked up in this order; the names are compared exactly, case included.
const TPinOption pinOptions[] = {
    {"-shutdown", 2, false, nullptr},
    {"-backlight", 4, true, "-backlinght: need on or off\n"},
    {"-charge", 1, true, "-charge: need on or off\n"},
    {"-resetkvom", 8, true, "-resetkvom: need on or off\n"},
    {"-resetlcd", 16, true, "-resetlcd: need on or off\n"},
};

void putLittleEndian(unsigned char* to, std::uint32_t v)
{
    to[0] = static_cast<unsigned char>(v & 0xff);
    to[1] = static_cast<unsigned char>((v >> 8) & 0xff);
    to[2] = static_cast<unsigned char>((v >> 16) & 0xff);
    to[3] = static_cast<unsigned char>((v >> 24) & 0xff);
}

// The driver takes the record only as a whole, so it goes out in a single
// write; a short write is a failure, not something to complete later.
bool writeRecord(int fd, std::uint32_t mask, std::uint32_t value)
{
    unsigned char record[8];
    putLittleEndian(record, mask);
    putLittleEndian(record + 4, value);
    ssize_t n;
    do {
        n = ::write(fd, record, sizeof record);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof record);
}

} // namespace

int pinctlRun(int argc, const char* const* argv, const std::string& devicePath)
{
    return pinctlRun(argc, argv, devicePath, std::cout);
}

int pinctlRun(int argc, const char* const* argv, const std::string& devicePath, std::ostream& out)
{
    if (argc < 2 || !argv || !argv[1]) {
        out << usageText << std::flush;
        return 1;
    }

    // Never created: a missing device is an error, not a file to make.
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        out << "Error opening " << devicePath << "\n" << std::flush;
        return 1;
    }

    const char* option = argv[1];
    const char* state = argc > 2 ? argv[2] : nullptr;
    bool written = false;
    bool writeOk = true;

    for (const TPinOption& o : pinOptions) {
        if (std::strcmp(option, o.name) != 0)
            continue;
        std::uint32_t value;
        if (!o.switchable) {
            value = o.mask;
        } else if (state && std::strcmp(state, "on") == 0) {
            value = o.mask;
        } else if (state && std::strcmp(state, "off") == 0) {
            value = 0;
        } else {
            out << o.message;
            break;
        }
        written = true;
        writeOk = writeRecord(fd, o.mask, value);
        break;
    }

    if (::close(fd) != 0 && written && errno != EINTR)
        writeOk = false;

    if (written && !writeOk) {
        out << "Error writing " << devicePath << "\n" << std::flush;
        return 1;
    }
    out << std::flush;
    return 0;
}
