#pragma once
// Compression method numbers of zip entries, and the names people know them
// by.

#include <cstdint>
#include <string>

namespace zipformat {

inline constexpr uint16_t kMethodDeflate64 = 9;
inline constexpr uint16_t kMethodBzip2 = 12;
inline constexpr uint16_t kMethodLzma = 14;
inline constexpr uint16_t kMethodZstandard = 93;
inline constexpr uint16_t kMethodXz = 95;
inline constexpr uint16_t kMethodPpmd = 98;
inline constexpr uint16_t kMethodAes = 99;

// The method's name, or "method N" for a number nobody uses.
inline std::string methodName(uint16_t method) {
  switch (method) {
    case 0: return "Stored";
    case 1: return "Shrunk";
    case 2:
    case 3:
    case 4:
    case 5: return "Reduced";
    case 6: return "Imploded";
    case 8: return "Deflated";
    case kMethodDeflate64: return "Deflate64";
    case 10: return "TERSE";
    case kMethodBzip2: return "bzip2";
    case kMethodLzma: return "LZMA";
    case 16: return "z/OS CMPSC";
    case 18: return "TERSE";
    case 19: return "LZ77";
    case kMethodZstandard: return "Zstandard";
    case 94: return "MP3";
    case kMethodXz: return "xz";
    case 96: return "JPEG";
    case 97: return "WavPack";
    case kMethodPpmd: return "PPMd";
    case kMethodAes: return "AES";
    default: return "method " + std::to_string(method);
  }
}

}  // namespace zipformat
