#include "archive/ZipRecords.h"

namespace archive {

void putU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void putU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

EndRecord EndRecord::parse(std::span<const uint8_t> bytes) {
  ByteReader r(bytes);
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
  ByteReader r(header);
  CreatorVersion = r.u8(4);
  CreatorHost = r.u8(5);
  ExtractVersion = r.u8(6);
  ExtractHost = r.u8(7);
  GeneralFlags = r.u16(8);
  Method = r.u16(10);
  DosDateTime = r.u32(12);
  Crc = r.u32(16);
  PackedSize = r.u32(20);
  UnpackedSize = r.u32(24);
  NameLength = r.u16(28);
  ExtraLength = r.u16(30);
  CommentLength = r.u16(32);
  StartVolume = r.u16(34);
  InternalAttributes = r.u16(36);
  ExternalAttributes = r.u32(38);
  LocalHeaderOffset = r.u32(42);
  PackedSize64 = PackedSize;
  UnpackedSize64 = UnpackedSize;
  LocalHeaderOffset64 = LocalHeaderOffset;
}

bool ZipDirEntry::applyZip64Extra(std::span<const uint8_t> extra) {
  const bool needed = UnpackedSize == 0xFFFFFFFFu || PackedSize == 0xFFFFFFFFu ||
                      LocalHeaderOffset == 0xFFFFFFFFu;
  ByteReader x(extra);
  size_t at = 0;
  while (at + 4 <= extra.size()) {
    const uint16_t id = x.u16(at);
    const size_t len = x.u16(at + 2);
    if (len > extra.size() - at - 4) return !needed;  // a torn block ends the field
    if (id == zipformat::kExtraZip64) {
      size_t f = at + 4;
      const size_t end = f + len;
      auto take = [&](uint32_t raw, uint64_t& field) {
        if (raw != 0xFFFFFFFFu) return true;
        if (end - f < 8) return false;
        field = static_cast<uint64_t>(x.u32(f)) | (static_cast<uint64_t>(x.u32(f + 4)) << 32);
        f += 8;
        return true;
      };
      return take(UnpackedSize, UnpackedSize64) && take(PackedSize, PackedSize64) &&
             take(LocalHeaderOffset, LocalHeaderOffset64);
    }
    at += 4 + len;
  }
  return !needed;
}

}  // namespace archive
