/*
 * Builds the byte records of a zip archive from CentralEntry values: local and central headers,
 * data descriptors and the end records, all little-endian. The Zip64 blocks are always written
 * here from the entry's own values, so a Zip64 block already in an entry's extra field is dropped
 * and the other blocks are kept.
 */
#include "ziplib/ZipRecordWriter.h"

#include <algorithm>

#include "zipformat/LeReader.h"

namespace ziplib {

using zipformat::appendU16;
using zipformat::appendU32;
using zipformat::appendU64;

namespace {

// A value above kMaxZip32 becomes 0xFFFFFFFF, the zip marker that sends readers to the Zip64 block
// for it.
uint32_t field32(uint64_t v) { return v > kMaxZip32 ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

// Appends the extra field without its Zip64 blocks (and without what
// follows a block whose length runs past the field).
void appendWithoutZip64(std::string& out, const std::string& extra) {
  // Each block is a 2-byte id, a 2-byte length and its data. Fewer than four bytes left also ends
  // the walk.
  size_t at = 0;
  while (at + 4 <= extra.size()) {
    const size_t len = static_cast<uint8_t>(extra[at + 2]) | static_cast<uint8_t>(extra[at + 3]) << 8;
    if (len > extra.size() - at - 4) break;
    const uint16_t id = static_cast<uint16_t>(static_cast<uint8_t>(extra[at]) |
                                              static_cast<uint8_t>(extra[at + 1]) << 8);
    if (id != zipformat::kExtraZip64) out.append(extra, at, 4 + len);
    at += 4 + len;
  }
}

std::string withoutZip64(const std::string& extra) {
  std::string kept;
  appendWithoutZip64(kept, extra);
  return kept;
}

}  // namespace

std::string localHeader(const zipformat::CentralEntry& e) {
  std::string o;
  o.reserve(zipformat::kLocalHeaderSize + e.name.size());
  appendU32(o, zipformat::kLocalHeaderSig);
  appendU16(o, e.versionNeeded);
  appendU16(o, e.flags);
  appendU16(o, e.method);
  appendU32(o, e.dosDateTime);
  appendU32(o, e.crc);
  // With zip64 set, both sizes read 0xFFFFFFFF and the real ones go in the 20-byte block after the
  // name. Without it the sizes are cut to 32 bits, so zip64 has to be set whenever they may not
  // fit.
  appendU32(o, e.zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(e.compressedSize));
  appendU32(o, e.zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(e.uncompressedSize));
  appendU16(o, static_cast<uint16_t>(e.name.size()));
  const std::string extra = withoutZip64(e.extra);
  appendU16(o, static_cast<uint16_t>((e.zip64 ? 20 : 0) + extra.size()));
  o += e.name;
  // The Zip64 block first: its sizes are patched at a fixed place after the name.
  if (e.zip64) {
    appendU16(o, zipformat::kExtraZip64);
    appendU16(o, 16);
    appendU64(o, e.uncompressedSize);
    appendU64(o, e.compressedSize);
  }
  o += extra;
  return o;
}

uint64_t localZip64SizesAt(const zipformat::CentralEntry& e, uint64_t headerAt) {
  // Skips the fixed header, the name, and the block's id and length. For a 5-byte name this lands
  // on the uncompressed size, at headerAt + kLocalHeaderSize + 9, with the compressed size 8 bytes
  // on.
  return headerAt + zipformat::kLocalHeaderSize + e.name.size() + 4;
}

void appendCentralHeader(std::string& o, const zipformat::CentralEntry& e, uint64_t localOffset) {
  const bool bigUnpacked = e.uncompressedSize > kMaxZip32;
  const bool bigPacked = e.compressedSize > kMaxZip32;
  const bool bigOffset = localOffset > kMaxZip32;
  // Only the fields that overflow get 8 bytes, in the order uncompressed, compressed, offset. A
  // small entry whose local header lies past kMaxZip32 gets an 8-byte block holding just the
  // offset.
  const size_t zip64Size = 8 * (bigUnpacked + bigPacked + bigOffset);
  // An entry marked zip64 still needs kVersionZip64 even with no central Zip64 block, since its
  // local header carries one.
  const uint16_t needed =
      zip64Size == 0 && !e.zip64 ? e.versionNeeded : std::max(e.versionNeeded, kVersionZip64);
  const size_t headerAt = o.size();
  // The fixed part made whole, then appended in one go: a directory of a
  // hundred thousand entries is written byte field by byte field otherwise.
  uint8_t fixed[zipformat::kCentralHeaderSize];
  using zipformat::storeU16;
  using zipformat::storeU32;
  storeU32(fixed, zipformat::kCentralHeaderSig);
  fixed[4] = e.versionMadeBy;
  fixed[5] = e.hostMadeBy;
  storeU16(fixed + 6, needed);
  storeU16(fixed + 8, e.flags);
  storeU16(fixed + 10, e.method);
  storeU32(fixed + 12, e.dosDateTime);
  storeU32(fixed + 16, e.crc);
  storeU32(fixed + 20, field32(e.compressedSize));
  storeU32(fixed + 24, field32(e.uncompressedSize));
  storeU16(fixed + 28, static_cast<uint16_t>(e.name.size()));
  storeU16(fixed + 30, 0);  // the extra field's length, known once it is written
  storeU16(fixed + 32, static_cast<uint16_t>(e.comment.size()));
  storeU16(fixed + 34, 0);  // disk
  storeU16(fixed + 36, e.internalAttributes);
  storeU32(fixed + 38, e.externalAttributes);
  storeU32(fixed + 42, field32(localOffset));
  o.append(reinterpret_cast<const char*>(fixed), sizeof fixed);
  o += e.name;
  const size_t extraAt = o.size();
  if (zip64Size > 0) {
    appendU16(o, zipformat::kExtraZip64);
    appendU16(o, static_cast<uint16_t>(zip64Size));
    if (bigUnpacked) appendU64(o, e.uncompressedSize);
    if (bigPacked) appendU64(o, e.compressedSize);
    if (bigOffset) appendU64(o, localOffset);
  }
  appendWithoutZip64(o, e.extra);
  // The extra length is known only now. It goes little-endian into bytes 30 and 31 of this header,
  // which may not be at the start of o.
  const auto extraLength = static_cast<uint16_t>(o.size() - extraAt);
  o[headerAt + 30] = static_cast<char>(extraLength & 0xFF);
  o[headerAt + 31] = static_cast<char>(extraLength >> 8);
  o += e.comment;
}

std::string centralHeader(const zipformat::CentralEntry& e, uint64_t localOffset) {
  std::string o;
  // The 28 bytes cover the largest Zip64 block: 4 bytes of id and length plus three 8-byte values.
  o.reserve(zipformat::kCentralHeaderSize + e.name.size() + 28 + e.extra.size() + e.comment.size());
  appendCentralHeader(o, e, localOffset);
  return o;
}

std::string dataDescriptor(const zipformat::CentralEntry& e) {
  std::string o;
  appendU32(o, zipformat::kDataDescriptorSig);
  appendU32(o, e.crc);
  if (e.zip64) {
    appendU64(o, e.compressedSize);
    appendU64(o, e.uncompressedSize);
  } else {
    appendU32(o, static_cast<uint32_t>(e.compressedSize));
    appendU32(o, static_cast<uint32_t>(e.uncompressedSize));
  }
  return o;
}

std::string zip64EndRecords(uint64_t entries, uint64_t centralSize, uint64_t centralOffset,
                            uint64_t recordOffset) {
  std::string o;
  appendU32(o, zipformat::kZip64EndRecordSig);
  // The size field counts only the bytes after itself, so the 4-byte signature and this 8-byte
  // field are left out.
  appendU64(o, zipformat::kZip64EndRecordSize - 12);  // what follows this field
  appendU16(o, static_cast<uint16_t>(zipformat::kHostUnix << 8 | kVersionMadeBy));
  appendU16(o, kVersionZip64);
  appendU32(o, 0);  // this disk
  appendU32(o, 0);  // the disk with the central directory
  appendU64(o, entries);
  appendU64(o, entries);
  appendU64(o, centralSize);
  appendU64(o, centralOffset);
  // The locator follows the record directly and points back to it through recordOffset, the
  // record's own position.
  appendU32(o, zipformat::kZip64LocatorSig);
  appendU32(o, 0);  // the disk with the zip64 end record
  appendU64(o, recordOffset);
  appendU32(o, 1);  // disks in all
  return o;
}

bool needsZip64End(uint64_t entries, uint64_t centralSize, uint64_t centralOffset) {
  return entries > 0xFFFF || centralSize > kMaxZip32 || centralOffset > kMaxZip32;
}

std::string endRecord(uint64_t entries, uint64_t centralSize, uint64_t centralOffset,
                      const std::string& comment) {
  std::string o;
  // A count above 65535 is clamped to 0xFFFF, and the real count is in the Zip64 end record. The
  // comment is cut to 65535 bytes so its length fits 16 bits.
  const uint16_t n = static_cast<uint16_t>(std::min<uint64_t>(entries, 0xFFFF));
  const size_t commentLen = std::min<size_t>(comment.size(), 0xFFFF);
  appendU32(o, zipformat::kEndRecordSig);
  appendU16(o, 0);
  appendU16(o, 0);
  appendU16(o, n);
  appendU16(o, n);
  appendU32(o, field32(centralSize));
  appendU32(o, field32(centralOffset));
  appendU16(o, static_cast<uint16_t>(commentLen));
  o.append(comment, 0, commentLen);
  return o;
}

}  // namespace ziplib
