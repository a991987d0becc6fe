#include "ziplib/ZipRecordWriter.h"

#include <algorithm>

#include "zipformat/LeReader.h"

namespace ziplib {

using zipformat::appendU16;
using zipformat::appendU32;
using zipformat::appendU64;

std::string localHeader(const zipformat::CentralEntry& e) {
  std::string o;
  o.reserve(zipformat::kLocalHeaderSize + e.name.size());
  appendU32(o, zipformat::kLocalHeaderSig);
  appendU16(o, e.versionNeeded);
  appendU16(o, e.flags);
  appendU16(o, e.method);
  appendU32(o, e.dosDateTime);
  appendU32(o, e.crc);
  appendU32(o, static_cast<uint32_t>(e.compressedSize));
  appendU32(o, static_cast<uint32_t>(e.uncompressedSize));
  appendU16(o, static_cast<uint16_t>(e.name.size()));
  appendU16(o, static_cast<uint16_t>(e.extra.size()));
  o += e.name;
  o += e.extra;
  return o;
}

std::string centralHeader(const zipformat::CentralEntry& e, uint32_t localOffset) {
  std::string o;
  o.reserve(zipformat::kCentralHeaderSize + e.name.size() + e.extra.size() + e.comment.size());
  appendU32(o, zipformat::kCentralHeaderSig);
  o.push_back(static_cast<char>(e.versionMadeBy));
  o.push_back(static_cast<char>(e.hostMadeBy));
  appendU16(o, e.versionNeeded);
  appendU16(o, e.flags);
  appendU16(o, e.method);
  appendU32(o, e.dosDateTime);
  appendU32(o, e.crc);
  appendU32(o, static_cast<uint32_t>(e.compressedSize));
  appendU32(o, static_cast<uint32_t>(e.uncompressedSize));
  appendU16(o, static_cast<uint16_t>(e.name.size()));
  appendU16(o, static_cast<uint16_t>(e.extra.size()));
  appendU16(o, static_cast<uint16_t>(e.comment.size()));
  appendU16(o, 0);  // disk
  appendU16(o, e.internalAttributes);
  appendU32(o, e.externalAttributes);
  appendU32(o, localOffset);
  o += e.name;
  o += e.extra;
  o += e.comment;
  return o;
}

std::string dataDescriptor(uint32_t crc, uint32_t compressed, uint32_t uncompressed) {
  std::string o;
  appendU32(o, zipformat::kDataDescriptorSig);
  appendU32(o, crc);
  appendU32(o, compressed);
  appendU32(o, uncompressed);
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

std::string endRecord(uint64_t entries, uint32_t centralSize, uint32_t centralOffset,
                      const std::string& comment) {
  std::string o;
  const uint16_t n = static_cast<uint16_t>(std::min<uint64_t>(entries, 0xFFFF));
  const size_t commentLen = std::min<size_t>(comment.size(), 0xFFFF);
  appendU32(o, zipformat::kEndRecordSig);
  appendU16(o, 0);
  appendU16(o, 0);
  appendU16(o, n);
  appendU16(o, n);
  appendU32(o, centralSize);
  appendU32(o, centralOffset);
  appendU16(o, static_cast<uint16_t>(commentLen));
  o.append(comment, 0, commentLen);
  return o;
}

}  // namespace ziplib
