#pragma once
// Little-endian fields of a record held in memory. Every read is checked
// against the bytes present; a read outside them sets the failed flag and
// yields 0, so a parser reads a whole record and checks once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zipformat {

class LeReader {
 public:
  explicit LeReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

  uint16_t u16(size_t at) {
    if (!has(at, 2)) return 0;
    return static_cast<uint16_t>(m_bytes[at] | (m_bytes[at + 1] << 8));
  }
  uint32_t u32(size_t at) {
    if (!has(at, 4)) return 0;
    return static_cast<uint32_t>(m_bytes[at]) | (static_cast<uint32_t>(m_bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(m_bytes[at + 2]) << 16) |
           (static_cast<uint32_t>(m_bytes[at + 3]) << 24);
  }
  uint64_t u64(size_t at) {
    if (!has(at, 8)) return 0;
    return static_cast<uint64_t>(u32(at)) | (static_cast<uint64_t>(u32(at + 4)) << 32);
  }
  std::string bytes(size_t at, size_t count) {
    if (!has(at, count)) return {};
    return std::string(reinterpret_cast<const char*>(m_bytes.data() + at), count);
  }
  bool has(size_t at, size_t count) {
    if (at > m_bytes.size() || count > m_bytes.size() - at) {
      m_failed = true;
      return false;
    }
    return true;
  }
  bool failed() const { return m_failed; }
  size_t size() const { return m_bytes.size(); }

 private:
  std::span<const uint8_t> m_bytes;
  bool m_failed = false;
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

}  // namespace zipformat
