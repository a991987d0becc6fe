#pragma once
// UTF-8 text as the layers above the bytes need it: a code point encoded,
// and text cut to a byte limit without splitting a character.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Appends code point `cp` (at most U+10FFFF) to `out` as UTF-8, in one to
// four bytes. Surrogates are not checked here: callers pass only code points
// they decoded or mapped themselves.
void appendUtf8(uint32_t cp, std::string& out);

// At most `maxBytes` of `text`, cut before a character rather than inside
// one (continuation bytes are never the first ones left out).
std::string utf8Prefix(const std::string& text, size_t maxBytes);

// Whether `text` is well-formed UTF-8: shortest forms only, no surrogates,
// nothing above U+10FFFF. Host file names are bytes and need not be.
bool isValidUtf8(const std::string& text);

}  // namespace platform
