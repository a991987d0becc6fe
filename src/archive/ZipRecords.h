#pragma once
// The zip records the component reads and writes, and the one bounded
// little-endian reader through which their bytes are taken apart. Nothing
// casts a struct over file bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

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

// One archive entry as read from its central header. The first seventeen
// fields are the central header's bytes 4 to 45, in order and width.
struct ZipDirEntry {
  uint8_t CreatorVersion = 0;
  uint8_t CreatorHost = 0;
  uint8_t ExtractVersion = 0;
  uint8_t ExtractHost = 0;
  uint16_t GeneralFlags = 0;
  uint16_t Method = 0;
  uint32_t DosDateTime = 0;
  uint32_t Crc = 0;
  uint32_t PackedSize = 0;
  uint32_t UnpackedSize = 0;
  uint16_t NameLength = 0;
  uint16_t ExtraLength = 0;
  uint16_t CommentLength = 0;
  uint16_t StartVolume = 0;
  uint16_t InternalAttributes = 0;
  uint32_t ExternalAttributes = 0;
  uint32_t LocalHeaderOffset = 0;
  std::string FileName;     // converted, "\" as separator
  std::string FileComment;  // converted
  bool Encrypted = false;
  // The real sizes and offset. The three 32-bit fields above keep the
  // header's bytes as stored, so they read 0xFFFFFFFF where an entry or an
  // archive of 4 GiB and more moved the value into the Zip64 extra field;
  // these carry the value in every case.
  uint64_t PackedSize64 = 0;
  uint64_t UnpackedSize64 = 0;
  uint64_t LocalHeaderOffset64 = 0;

  // Fills the first seventeen fields (and the 64-bit ones from them) from a
  // 46-byte central header.
  void setFromCentralHeader(std::span<const uint8_t> header);
  // Takes the values the header left at 0xFFFFFFFF from a Zip64 extra field
  // found in `extra` (the central extra field). False when one of them is
  // missing or the extra field's blocks are inconsistent.
  bool applyZip64Extra(std::span<const uint8_t> extra);
};

}  // namespace archive
