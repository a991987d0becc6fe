#pragma once
// The one reader of little-endian records held in memory: zip records in the
// archive component and both libraries, the programs and icons of
// self-extractors, shell-link files. Every read is checked against the bytes
// present; nothing ever reads outside them.
//
// What a read outside the bytes does is chosen once, when the reader is
// made. By default it sets the failed flag and yields 0 (or an empty
// string), so that a parser reads a whole record and checks once. Code
// whose errors travel as exceptions makes it with Overrun::Throw, and such a
// read raises std::out_of_range instead. has() and cString() are questions:
// they set the flag when the answer is no, in either mode, and never throw.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zipformat {

class LeReader {
 public:
  enum class Overrun { Flag, Throw };

  explicit LeReader(std::span<const uint8_t> bytes, Overrun overrun = Overrun::Flag)
      : m_bytes(bytes), m_overrun(overrun) {}
  explicit LeReader(std::string_view bytes, Overrun overrun = Overrun::Flag)
      : LeReader(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                          bytes.size()),
                 overrun) {}

  uint8_t u8(size_t at) const { return readable(at, 1) ? m_bytes[at] : 0; }
  uint16_t u16(size_t at) const {
    if (!readable(at, 2)) return 0;
    return static_cast<uint16_t>(m_bytes[at] | (m_bytes[at + 1] << 8));
  }
  uint32_t u32(size_t at) const {
    if (!readable(at, 4)) return 0;
    return static_cast<uint32_t>(m_bytes[at]) | (static_cast<uint32_t>(m_bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(m_bytes[at + 2]) << 16) |
           (static_cast<uint32_t>(m_bytes[at + 3]) << 24);
  }
  uint64_t u64(size_t at) const {
    if (!readable(at, 8)) return 0;
    return static_cast<uint64_t>(u32(at)) | (static_cast<uint64_t>(u32(at + 4)) << 32);
  }
  std::string bytes(size_t at, size_t count) const {
    if (!readable(at, count)) return {};
    return std::string(reinterpret_cast<const char*>(m_bytes.data() + at), count);
  }
  // A zero-terminated 8-bit string that starts at `at` and ends, with its
  // terminator, before `limit`; empty (and failed) when there is none.
  std::string cString(size_t at, size_t limit) const {
    if (limit > m_bytes.size() || at >= limit) return fail(), std::string();
    for (size_t end = at; end < limit; ++end)
      if (m_bytes[end] == 0) return bytes(at, end - at);
    return fail(), std::string();
  }

  bool has(size_t at, size_t count) const {
    if (at <= m_bytes.size() && count <= m_bytes.size() - at) return true;
    fail();
    return false;
  }
  bool failed() const { return m_failed; }
  size_t size() const { return m_bytes.size(); }

 private:
  bool readable(size_t at, size_t count) const {
    if (at <= m_bytes.size() && count <= m_bytes.size() - at) return true;
    if (m_overrun == Overrun::Throw) throw std::out_of_range("zip record read outside its bytes");
    fail();
    return false;
  }
  void fail() const { m_failed = true; }

  std::span<const uint8_t> m_bytes;
  Overrun m_overrun;
  mutable bool m_failed = false;
};

// Appending little-endian fields, for the writers.
inline void appendU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
inline void appendU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void appendU64(std::string& out, uint64_t v) {
  appendU32(out, static_cast<uint32_t>(v));
  appendU32(out, static_cast<uint32_t>(v >> 32));
}

// Little-endian fields written over bytes of a record already read.
inline void storeU16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
inline void storeU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void storeU64(uint8_t* at, uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace zipformat
