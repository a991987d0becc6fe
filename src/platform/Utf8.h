#pragma once
// UTF-8 encoding shared inside the platform layer (not for code above it).

#include <cstdint>
#include <string>

namespace platform {

// Appends code point `cp` (at most U+10FFFF) to `out` as UTF-8, in one to
// four bytes. Surrogates are not checked here: callers pass only code points
// they decoded or mapped themselves.
void appendUtf8(uint32_t cp, std::string& out);

}  // namespace platform
