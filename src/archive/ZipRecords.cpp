/*
 * Converts zip record bytes to and from EndRecord, and fills ZipDirEntry from a central header and
 * its Zip64 extra field. Every read goes through recordReader, so a span too short for a field
 * throws std::out_of_range. setFromCentralHeader must run before applyZip64Extra, which reads the
 * stored 32-bit fields.
 */
#include "archive/ZipRecords.h"

#include "zipformat/CentralHeader.h"

namespace archive {

// Offsets count from the record start, past the unchecked signature; a span under 22 bytes throws.
EndRecord EndRecord::parse(std::span<const uint8_t> bytes) {
  const auto r = recordReader(bytes);
  EndRecord e;
  e.thisDisk = r.u16(4);
  e.centralDisk = r.u16(6);
  e.entriesOnDisk = r.u16(8);
  e.totalEntries = r.u16(10);
  e.centralSize = r.u32(12);
  e.centralOffset = r.u32(16);
  e.commentLength = r.u16(20);
  return e;
}

// Signature plus 2+2+2+2+4+4+2 field bytes gives 22; the comment bytes are not appended.
std::string EndRecord::serialize() const {
  std::string out;
  putU32(out, kEndRecordSig);
  putU16(out, thisDisk);
  putU16(out, centralDisk);
  putU16(out, entriesOnDisk);
  putU16(out, totalEntries);
  putU32(out, centralSize);
  putU32(out, centralOffset);
  putU16(out, commentLength);
  return out;
}

void ZipDirEntry::setFromCentralHeader(std::span<const uint8_t> header) {
  const zipformat::CentralHeader h = zipformat::parseCentralHeader(recordReader(header));
  CreatorVersion = h.versionMadeBy;
  CreatorHost = h.hostMadeBy;
  ExtractVersion = static_cast<uint8_t>(h.versionNeeded & 0xFF);
  ExtractHost = static_cast<uint8_t>(h.versionNeeded >> 8);
  GeneralFlags = h.flags;
  Method = h.method;
  DosDateTime = h.dosDateTime;
  Crc = h.crc;
  PackedSize = h.compressedSize;
  UnpackedSize = h.uncompressedSize;
  NameLength = h.nameLength;
  ExtraLength = h.extraLength;
  CommentLength = h.commentLength;
  StartVolume = h.diskStart;
  InternalAttributes = h.internalAttributes;
  ExternalAttributes = h.externalAttributes;
  LocalHeaderOffset = h.localHeaderOffset;
  // The 64-bit copies start as stored; applyZip64Extra replaces them where a field reads
  // 0xFFFFFFFF.
  PackedSize64 = PackedSize;
  UnpackedSize64 = UnpackedSize;
  LocalHeaderOffset64 = LocalHeaderOffset;
}

bool ZipDirEntry::applyZip64Extra(std::span<const uint8_t> extra) {
  zipformat::CentralHeader raw;
  raw.uncompressedSize = UnpackedSize;
  raw.compressedSize = PackedSize;
  raw.localHeaderOffset = LocalHeaderOffset;
  zipformat::Zip64Values values;
  // On false the 64-bit fields keep their header values.
  if (!zipformat::readZip64Values(extra, raw, values)) return false;
  UnpackedSize64 = values.uncompressedSize;
  PackedSize64 = values.compressedSize;
  LocalHeaderOffset64 = values.localHeaderOffset;
  return true;
}

}  // namespace archive
