/*
 * Folds case and trims white space in C strings without changing the text given. Each copying
 * function has its own thread-local buffer, so calls to different functions can be nested, as in
 * strlwc(strcrop(text)). The text passed in must not be that same function's earlier result,
 * because the buffer is overwritten while the text is read.
 */
#include "core/strlib.h"

#include <cstring>
#include <vector>

namespace {

inline bool isBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Copies at most strlib::maxCopy bytes of text into buf (which holds
// maxCopy + 1 bytes) and answers the number copied.
std::size_t boundedCopy(char* buf, const char* text)
{
    const std::size_t len = ::strnlen(text, strlib::maxCopy);
    std::memcpy(buf, text, len);
    buf[len] = '\0';
    return len;
}

void cropTrailing(char* buf, std::size_t len)
{
    // The length test comes first, so a text of blanks only ends as an empty string.
    while (len > 0 && isBlank(static_cast<unsigned char>(buf[len - 1])))
        --len;
    buf[len] = '\0';
}

} // namespace

char* strlwc(const char* text)
{
    thread_local char buf[strlib::maxCopy + 1];
    if (!text)
        return nullptr;
    const std::size_t len = boundedCopy(buf, text);
    for (std::size_t i = 0; i < len; ++i)
        buf[i] = lower(buf[i]);
    return buf;
}

char* strlwc(const char* text, unsigned n)
{
    thread_local std::vector<char> buf;
    if (!text)
        return nullptr;
    const std::size_t len = ::strnlen(text, n);
    // The extra zero byte is the terminator; assign() may move the buffer, which ends the life of
    // the former result.
    buf.assign(len + 1, '\0');
    for (std::size_t i = 0; i < len; ++i)
        buf[i] = lower(text[i]);
    return buf.data();
}

char* strupc(const char* text)
{
    thread_local char buf[strlib::maxCopy + 1];
    if (!text)
        return nullptr;
    const std::size_t len = boundedCopy(buf, text);
    for (std::size_t i = 0; i < len; ++i)
        buf[i] = upper(buf[i]);
    return buf;
}

char* strskp(char* text)
{
    if (!text)
        return nullptr;
    while (*text && isBlank(static_cast<unsigned char>(*text)))
        ++text;
    return text;
}

const char* strskp(const char* text)
{
    // The cast is harmless because the other overload only moves the pointer and does not write.
    return strskp(const_cast<char*>(text));
}

char* strcrop(const char* text)
{
    thread_local char buf[strlib::maxCopy + 1];
    if (!text)
        return nullptr;
    cropTrailing(buf, boundedCopy(buf, text));
    return buf;
}

char* strstrip(const char* text)
{
    thread_local char buf[strlib::maxCopy + 1];
    if (!text)
        return nullptr;
    // Leading blanks are skipped before the copy, so they use up none of its length: "  ab \n"
    // gives "ab".
    cropTrailing(buf, boundedCopy(buf, strskp(text)));
    return buf;
}
