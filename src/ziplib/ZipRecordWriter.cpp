#include "ziplib/ZipRecordWriter.h"

#include <algorithm>

#include "zipformat/LeReader.h"

namespace ziplib {

using zipformat::appendU16;
using zipformat::appendU32;
using zipformat::appendU64;

namespace {

uint32_t field32(uint64_t v) { return v > kMaxZip32 ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

// The extra field without its Zip64 blocks.
std::string withoutZip64(const std::string& extra) {
  std::string kept;
  size_t at = 0;
  while (at + 4 <= extra.size()) {
    const size_t len = static_cast<uint8_t>(extra[at + 2]) | static_cast<uint8_t>(extra[at + 3]) << 8;
    if (len > extra.size() - at - 4) break;
    const uint16_t id = static_cast<uint16_t>(static_cast<uint8_t>(extra[at]) |
                                              static_cast<uint8_t>(extra[at + 1]) << 8);
    if (id != zipformat::kExtraZip64) kept.append(extra, at, 4 + len);
    at += 4 + len;
  }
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
  return headerAt + zipformat::kLocalHeaderSize + e.name.size() + 4;
}

std::string centralHeader(const zipformat::CentralEntry& e, uint64_t localOffset) {
  std::string zip64;
  if (e.uncompressedSize > kMaxZip32) appendU64(zip64, e.uncompressedSize);
  if (e.compressedSize > kMaxZip32) appendU64(zip64, e.compressedSize);
  if (localOffset > kMaxZip32) appendU64(zip64, localOffset);
  std::string extra = withoutZip64(e.extra);
  if (!zip64.empty()) {
    std::string block;
    appendU16(block, zipformat::kExtraZip64);
    appendU16(block, static_cast<uint16_t>(zip64.size()));
    extra.insert(0, block + zip64);
  }
  const uint16_t needed =
      zip64.empty() && !e.zip64 ? e.versionNeeded : std::max(e.versionNeeded, kVersionZip64);
  std::string o;
  o.reserve(zipformat::kCentralHeaderSize + e.name.size() + extra.size() + e.comment.size());
  appendU32(o, zipformat::kCentralHeaderSig);
  o.push_back(static_cast<char>(e.versionMadeBy));
  o.push_back(static_cast<char>(e.hostMadeBy));
  appendU16(o, needed);
  appendU16(o, e.flags);
  appendU16(o, e.method);
  appendU32(o, e.dosDateTime);
  appendU32(o, e.crc);
  appendU32(o, field32(e.compressedSize));
  appendU32(o, field32(e.uncompressedSize));
  appendU16(o, static_cast<uint16_t>(e.name.size()));
  appendU16(o, static_cast<uint16_t>(extra.size()));
  appendU16(o, static_cast<uint16_t>(e.comment.size()));
  appendU16(o, 0);  // disk
  appendU16(o, e.internalAttributes);
  appendU32(o, e.externalAttributes);
  appendU32(o, field32(localOffset));
  o += e.name;
  o += extra;
  o += e.comment;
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
  appendU64(o, zipformat::kZip64EndRecordSize - 12);  // what follows this field
  appendU16(o, static_cast<uint16_t>(zipformat::kHostUnix << 8 | kVersionMadeBy));
  appendU16(o, kVersionZip64);
  appendU32(o, 0);  // this disk
  appendU32(o, 0);  // the disk with the central directory
  appendU64(o, entries);
  appendU64(o, entries);
  appendU64(o, centralSize);
  appendU64(o, centralOffset);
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
