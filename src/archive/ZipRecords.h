#pragma once
// The zip records the component reads and writes, and the one bounded
// little-endian reader through which their bytes are taken apart. Nothing
// casts a struct over file bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "archive/ZipDirEntry.h"
#include "zipformat/ZipFormat.h"

namespace archive {

// Signatures, sizes and flag bits: the ones the libraries use.
using zipformat::kCentralHeaderSig;
using zipformat::kDataDescriptorSig;  // also the spanned-set marker
using zipformat::kEndRecordSig;
using zipformat::kLocalHeaderSig;
using zipformat::kZip64EndRecordSig;
using zipformat::kZip64LocatorSig;

using zipformat::kCentralHeaderSize;
using zipformat::kEndRecordSize;
using zipformat::kLocalHeaderSize;
inline constexpr size_t kDataDescriptorSize = 16;
inline constexpr size_t kMaxCommentLength = 65535;

using zipformat::kFlagDataDescriptor;
using zipformat::kFlagEncrypted;
using zipformat::kFlagUtf8;

// Reads little-endian numbers from a span; reading past its end throws
// std::out_of_range, so a damaged length can never reach outside the bytes.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
  uint8_t u8(size_t at) const { return m_bytes[check(at, 1)]; }
  uint16_t u16(size_t at) const {
    size_t i = check(at, 2);
    return static_cast<uint16_t>(m_bytes[i] | (m_bytes[i + 1] << 8));
  }
  uint32_t u32(size_t at) const {
    size_t i = check(at, 4);
    return static_cast<uint32_t>(m_bytes[i]) | (static_cast<uint32_t>(m_bytes[i + 1]) << 8) |
           (static_cast<uint32_t>(m_bytes[i + 2]) << 16) |
           (static_cast<uint32_t>(m_bytes[i + 3]) << 24);
  }
  size_t size() const { return m_bytes.size(); }

 private:
  size_t check(size_t at, size_t width) const {
    if (at > m_bytes.size() || width > m_bytes.size() - at)
      throw std::out_of_range("zip record read outside its bytes");
    return at;
  }
  std::span<const uint8_t> m_bytes;
};

// Appends little-endian numbers (for the writers and for test fixtures).
void putU16(std::string& out, uint16_t v);
void putU32(std::string& out, uint32_t v);

// The end-of-central-directory record.
struct EndRecord {
  uint16_t thisDisk = 0;
  uint16_t centralDisk = 0;
  uint16_t entriesOnDisk = 0;
  uint16_t totalEntries = 0;
  uint32_t centralSize = 0;
  uint32_t centralOffset = 0;
  uint16_t commentLength = 0;

  static EndRecord parse(std::span<const uint8_t> bytes);  // 22 bytes, signature not checked
  std::string serialize() const;                             // 22 bytes with signature
};

}  // namespace archive
