#pragma once
// The zip records the component reads and writes, and how their bytes are
// taken apart: through the one bounded little-endian reader of zipformat.
// Nothing casts a struct over file bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "archive/ZipDirEntry.h"
#include "zipformat/LeReader.h"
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

// Records are read through the one little-endian reader; a read outside a
// record's bytes raises std::out_of_range, which the operations' edges
// report, so a damaged length can never reach outside the bytes.
inline zipformat::LeReader recordReader(std::span<const uint8_t> bytes) {
  return zipformat::LeReader(bytes, zipformat::LeReader::Overrun::Throw);
}

// Appends little-endian numbers (for the writers and for test fixtures).
inline void putU16(std::string& out, uint16_t v) { zipformat::appendU16(out, v); }
inline void putU32(std::string& out, uint32_t v) { zipformat::appendU32(out, v); }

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
