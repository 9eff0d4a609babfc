#pragma once
// Byte-string helpers of the ini reader and the argument parser.
//
// Every function that answers a copy keeps it in a buffer of its own that
// belongs to the calling thread: the result stays valid until the next call of
// the same function in the same thread and must not be freed. Copies are
// bounded; a longer text is cut, never written past the buffer.
//
// Casing and white space are the plain ASCII ones (A-Z, a-z; blank, tab, LF,
// VT, FF, CR), whatever the process locale says, so names fold the same way on
// every machine.

#include <cstddef>

namespace strlib {
// Longest text the fixed-size copies hold; longer texts are cut to it.
constexpr std::size_t maxCopy = 1024;
}

// Lower-case copy of at most the first 1024 characters; null for a null text.
char* strlwc(const char* text);

// Lower-case copy of the first n characters (all of a shorter text); the
// buffer grows to the length needed. Null for a null text.
char* strlwc(const char* text, unsigned n);

// Upper-case copy of at most the first 1024 characters; null for a null text.
char* strupc(const char* text);

// First character of the text that is not white space, inside the text itself.
char* strskp(char* text);
const char* strskp(const char* text);

// Copy without trailing white space (of at most the first 1024 characters).
char* strcrop(const char* text);

// Copy without leading and trailing white space (of at most the first 1024
// characters after the leading white space).
char* strstrip(const char* text);
