#pragma once
// A central header taken apart in one place for every reader of archives
// (the component's directory reader, its self-extractor and spanning
// copies, the libraries' directory reader): the 46 fixed bytes, the blocks
// of an extra field, and the real sizes and offset of a Zip64 block.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "zipformat/LeReader.h"
#include "zipformat/ZipFormat.h"

namespace zipformat {

// Where the fields that copies patch in place lie.
inline constexpr size_t kCentralDiskStartAt = 34;
inline constexpr size_t kCentralLocalOffsetAt = 42;

// The fixed part, every field as stored: sizes and offset read 0xFFFFFFFF
// where a Zip64 block of the extra field holds the value.
struct CentralHeader {
  uint32_t signature = 0;
  uint8_t versionMadeBy = 0;  // low byte of "version made by"
  uint8_t hostMadeBy = 0;     // its high byte: the host system
  uint16_t versionNeeded = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t dosDateTime = 0;
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint16_t nameLength = 0;
  uint16_t extraLength = 0;
  uint16_t commentLength = 0;
  uint16_t diskStart = 0;
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0;
  uint32_t localHeaderOffset = 0;

  // Name, extra field and comment behind the fixed part.
  size_t variableLength() const { return size_t{nameLength} + extraLength + commentLength; }
};

// The fixed part at `at`. The signature is the caller's to check; a header
// cut short goes the reader's way (failed flag or exception).
inline CentralHeader parseCentralHeader(const LeReader& r, size_t at = 0) {
  CentralHeader h;
  h.signature = r.u32(at);
  h.versionMadeBy = r.u8(at + 4);
  h.hostMadeBy = r.u8(at + 5);
  h.versionNeeded = r.u16(at + 6);
  h.flags = r.u16(at + 8);
  h.method = r.u16(at + 10);
  h.dosDateTime = r.u32(at + 12);
  h.crc = r.u32(at + 16);
  h.compressedSize = r.u32(at + 20);
  h.uncompressedSize = r.u32(at + 24);
  h.nameLength = r.u16(at + 28);
  h.extraLength = r.u16(at + 30);
  h.commentLength = r.u16(at + 32);
  h.diskStart = r.u16(at + kCentralDiskStartAt);
  h.internalAttributes = r.u16(at + 36);
  h.externalAttributes = r.u32(at + 38);
  h.localHeaderOffset = r.u32(at + kCentralLocalOffsetAt);
  return h;
}

// One block of an extra field: where its data begins in the field and how
// long it is.
struct ExtraBlock {
  size_t at = 0;
  size_t length = 0;
};

// The first block with `id`. None when the field has no such block, or when
// a block in front of it claims more bytes than are left (a torn field ends
// there).
inline std::optional<ExtraBlock> findExtraBlock(std::span<const uint8_t> extra, uint16_t id) {
  const LeReader x(extra);
  size_t at = 0;
  while (at + 4 <= extra.size()) {
    const size_t len = x.u16(at + 2);
    if (len > extra.size() - at - 4) return std::nullopt;
    if (x.u16(at) == id) return ExtraBlock{at + 4, len};
    at += 4 + len;
  }
  return std::nullopt;
}

// The real sizes and offset of an entry whose header holds `raw` values.
struct Zip64Values {
  uint64_t uncompressedSize = 0;
  uint64_t compressedSize = 0;
  uint64_t localHeaderOffset = 0;
};

// Each of the three values the header left at 0xFFFFFFFF is taken from the
// Zip64 block, 8 bytes each in this fixed order: uncompressed size,
// compressed size, offset; the others are the header's. False when a value
// is needed and the block (or its room for it) is missing.
inline bool readZip64Values(std::span<const uint8_t> extra, const CentralHeader& raw,
                            Zip64Values& out) {
  out = Zip64Values{raw.uncompressedSize, raw.compressedSize, raw.localHeaderOffset};
  const bool needed = raw.uncompressedSize == 0xFFFFFFFFu || raw.compressedSize == 0xFFFFFFFFu ||
                      raw.localHeaderOffset == 0xFFFFFFFFu;
  const std::optional<ExtraBlock> block = findExtraBlock(extra, kExtraZip64);
  if (!block) return !needed;
  const LeReader x(extra);
  size_t f = block->at;
  const size_t end = block->at + block->length;
  auto take = [&](uint32_t stored, uint64_t& value) {
    if (stored != 0xFFFFFFFFu) return true;
    if (end - f < 8) return false;
    value = x.u64(f);
    f += 8;
    return true;
  };
  return take(raw.uncompressedSize, out.uncompressedSize) &&
         take(raw.compressedSize, out.compressedSize) &&
         take(raw.localHeaderOffset, out.localHeaderOffset);
}

// The fixed part of a Zip64 end record (kZip64EndRecordSize bytes from its
// signature). The signature and the record's own length at 4 are the
// caller's to check.
struct Zip64EndRecord {
  uint64_t recordLength = 0;  // bytes after the length field itself
  uint32_t thisDisk = 0;
  uint32_t centralDisk = 0;
  uint64_t entriesOnDisk = 0;
  uint64_t totalEntries = 0;
  uint64_t centralSize = 0;
  uint64_t centralOffset = 0;
};

inline Zip64EndRecord parseZip64EndRecord(const LeReader& r) {
  Zip64EndRecord e;
  e.recordLength = r.u64(4);
  e.thisDisk = r.u32(16);
  e.centralDisk = r.u32(20);
  e.entriesOnDisk = r.u64(24);
  e.totalEntries = r.u64(32);
  e.centralSize = r.u64(40);
  e.centralOffset = r.u64(48);
  return e;
}

}  // namespace zipformat
