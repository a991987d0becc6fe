/*
 * Reads and rewrites the Zip64 parts of a spanned set. centralValues takes each saturated 32-bit
 * or 16-bit central-header field from the extra field's Zip64 block. placeCentralHeader calls
 * centralValues before it overwrites the disk and offset fields, so the old sizes can be copied
 * into the rebuilt block. localDataLengths sizes what follows a local header. endRecords and
 * parseZip64End move end-of-set values between EndValues and the Zip64 end record, its locator and
 * the classic end record.
 */
#include "archive/SpanZip64.h"

#include "archive/MessageIds.h"
#include "archive/ZipArchiverError.h"
#include "archive/ZipRecords.h"
#include "zipformat/CentralHeader.h"
#include "zipformat/LeReader.h"
#include "zipformat/ZipFormat.h"

namespace archive::span {
namespace {

// Byte offsets into the fixed 46-byte central header, as the ZIP format lays it out: packed size
// at 20, unpacked size at 24, extra-field length at 30, starting volume at 34 and local-header
// offset at 42.
constexpr size_t kUnpackedAt = 24;
constexpr size_t kPackedAt = 20;
constexpr size_t kExtraLengthAt = 30;
constexpr size_t kDiskAt = 34;
constexpr size_t kOffsetAt = 42;
// Version 4.5, the ZIP format's version for Zip64, written as both "made by" and "needed" in the
// Zip64 end record.
constexpr uint16_t kVersionZip64 = 45;

// Where the Zip64 block of `extra` lies: its data from `at`, `length` long
// (its 4-byte head in front of that).
std::optional<zipformat::ExtraBlock> findZip64(const std::string& extra) {
  return zipformat::findExtraBlock(
      {reinterpret_cast<const uint8_t*>(extra.data()), extra.size()}, zipformat::kExtraZip64);
}

}  // namespace

bool hasZip64Block(const std::string& extra) { return findZip64(extra).has_value(); }

LocalDataLengths localDataLengths(uint16_t flags, uint32_t localPacked, const std::string& extra,
                                  uint64_t centralPacked) {
  LocalDataLengths lengths;
  // The local value 0 means the sizes come after the data, and 0xFFFFFFFF means they are in the
  // Zip64 block; in both cases the central packed size is used. For example, local 0 with central
  // 5000 gives 5000.
  lengths.packed = localPacked != 0 && localPacked != kSaturated32 ? localPacked : centralPacked;
  if ((flags & kFlagDataDescriptor) != 0)
    lengths.descriptor = hasZip64Block(extra) ? kDataDescriptor64Size : kDataDescriptorSize;
  return lengths;
}

CentralValues centralValues(std::span<const uint8_t> header, const std::string& extra) {
  const auto h = recordReader(header);
  CentralValues v;
  v.unpacked = h.u32(kUnpackedAt);
  v.packed = h.u32(kPackedAt);
  v.offset = h.u32(kOffsetAt);
  v.disk = h.u16(kDiskAt);
  // When no field is saturated, the extra field is never examined, so a missing or malformed Zip64
  // block goes unnoticed.
  const bool any = v.unpacked == kSaturated32 || v.packed == kSaturated32 ||
                   v.offset == kSaturated32 || v.disk == kSaturated16;
  if (!any) return v;
  const std::optional<zipformat::ExtraBlock> block = findZip64(extra);
  if (!block) throw EZipArchiver(msg::CentralExtraReadError, true);
  const auto x = recordReader(
      {reinterpret_cast<const uint8_t*>(extra.data()) + block->at, block->length});
  // The block holds only the saturated fields, packed in the format's fixed order: unpacked,
  // packed, offset, disk. For example, with unpacked and offset saturated, unpacked is read from 0
  // and offset from 8. The disk number, when saturated, is 4 bytes.
  size_t f = 0;
  auto take64 = [&](uint64_t& field) {
    if (field != kSaturated32) return;
    // The check uses subtraction because f never passes block->length, so the subtraction cannot
    // wrap.
    if (block->length - f < 8) throw EZipArchiver(msg::CentralExtraReadError, true);
    field = x.u64(f);
    f += 8;
  };
  take64(v.unpacked);
  take64(v.packed);
  take64(v.offset);
  if (v.disk == kSaturated16) {
    if (block->length - f < 4) throw EZipArchiver(msg::CentralExtraReadError, true);
    v.disk = x.u32(f);
  }
  return v;
}

void placeCentralHeader(std::span<uint8_t> header, std::string& extra, uint32_t disk,
                        uint64_t offset) {
  // This runs before the stores below because centralValues reads the header's own fields to
  // decide what is saturated.
  const CentralValues old = centralValues(header, extra);
  const auto h = recordReader(header);
  // The sizes are saturated here only if the header already had them so. The offset and disk are
  // also saturated when the new value does not fit: an offset of 5 GiB (5368709120) is at least
  // 0xFFFFFFFF, so the header gets 0xFFFFFFFF and the block gets the 8-byte value.
  const bool unpackedOut = h.u32(kUnpackedAt) == kSaturated32;
  const bool packedOut = h.u32(kPackedAt) == kSaturated32;
  const bool offsetOut = h.u32(kOffsetAt) == kSaturated32 || offset >= kSaturated32;
  const bool diskOut = h.u16(kDiskAt) == kSaturated16 || disk >= kSaturated16;
  zipformat::storeU16(header.data() + kDiskAt, diskOut ? kSaturated16 : static_cast<uint16_t>(disk));
  zipformat::storeU32(header.data() + kOffsetAt, offsetOut ? kSaturated32 : static_cast<uint32_t>(offset));
  // With nothing saturated, the extra field and its length stay untouched, even if they hold an
  // old Zip64 block.
  if (!unpackedOut && !packedOut && !offsetOut && !diskOut) return;

  // The block in the order its fields are defined, first in the extra
  // field (where it was, if anywhere), the other blocks kept.
  std::string data;
  // This order must match the order centralValues reads in, or the values land in the wrong
  // fields.
  if (unpackedOut) zipformat::appendU64(data, old.unpacked);
  if (packedOut) zipformat::appendU64(data, old.packed);
  if (offsetOut) zipformat::appendU64(data, offset);
  if (diskOut) putU32(data, disk);
  std::string block;
  putU16(block, zipformat::kExtraZip64);
  putU16(block, static_cast<uint16_t>(data.size()));
  block += data;
  std::string rest = extra;
  if (const std::optional<zipformat::ExtraBlock> found = findZip64(extra))
    rest.erase(found->at - 4, 4 + found->length);
  // The header's extra-length field is 16 bits, so the new extra field cannot pass 65535 bytes.
  if (block.size() + rest.size() > 0xFFFF) throw EZipArchiver(msg::CentralExtraReadError, true);
  extra = block + rest;
  zipformat::storeU16(header.data() + kExtraLengthAt, static_cast<uint16_t>(extra.size()));
}

bool needsZip64End(const EndValues& e) {
  // The tests use >=, not >, because a value equal to the saturation mark would read back as "look
  // in the Zip64 record".
  return e.zip64 || e.thisDisk >= kSaturated16 || e.centralDisk >= kSaturated16 ||
         e.entriesOnDisk >= kSaturated16 || e.totalEntries >= kSaturated16 ||
         e.centralSize >= kSaturated32 || e.centralOffset >= kSaturated32;
}

std::string endRecords(const EndValues& e, uint64_t recordOffset, uint32_t disks) {
  std::string out;
  if (needsZip64End(e)) {
    putU32(out, kZip64EndRecordSig);
    // The record-length field counts the bytes after itself, which excludes the 4-byte signature
    // and the 8-byte length.
    zipformat::appendU64(out, kZip64EndSize - 12);
    putU16(out, kVersionZip64);
    putU16(out, kVersionZip64);
    putU32(out, e.thisDisk);
    putU32(out, e.centralDisk);
    zipformat::appendU64(out, e.entriesOnDisk);
    zipformat::appendU64(out, e.totalEntries);
    zipformat::appendU64(out, e.centralSize);
    zipformat::appendU64(out, e.centralOffset);
    // The locator follows: it names the volume holding the Zip64 end record, the record's offset
    // on it, and the total number of volumes.
    putU32(out, kZip64LocatorSig);
    putU32(out, e.thisDisk);
    zipformat::appendU64(out, recordOffset);
    putU32(out, disks);
  }
  // The classic fields saturate rather than wrap. For example, 70000 entries become 0xFFFF here,
  // and 70000 is stored in the Zip64 record.
  auto fit16 = [](uint64_t v) { return v >= kSaturated16 ? kSaturated16 : static_cast<uint16_t>(v); };
  auto fit32 = [](uint64_t v) { return v >= kSaturated32 ? kSaturated32 : static_cast<uint32_t>(v); };
  EndRecord end;
  end.thisDisk = fit16(e.thisDisk);
  end.centralDisk = fit16(e.centralDisk);
  end.entriesOnDisk = fit16(e.entriesOnDisk);
  end.totalEntries = fit16(e.totalEntries);
  end.centralSize = fit32(e.centralSize);
  end.centralOffset = fit32(e.centralOffset);
  end.commentLength = e.commentLength;
  out += end.serialize();
  return out;
}

std::optional<EndValues> parseZip64End(std::span<const uint8_t> record) {
  // The size is checked before anything is read, so the reader stays within the span.
  if (record.size() < kZip64EndSize) return std::nullopt;
  const auto r = recordReader(record);
  const zipformat::Zip64EndRecord stored = zipformat::parseZip64EndRecord(r);
  if (r.u32(0) != kZip64EndRecordSig || stored.recordLength < kZip64EndSize - 12)
    return std::nullopt;
  EndValues e;
  // zip64 is set, so needsZip64End keeps a Zip64 record when this end is written again;
  // commentLength stays 0 because the Zip64 record carries none.
  e.zip64 = true;
  e.thisDisk = stored.thisDisk;
  e.centralDisk = stored.centralDisk;
  e.entriesOnDisk = stored.entriesOnDisk;
  e.totalEntries = stored.totalEntries;
  e.centralSize = stored.centralSize;
  e.centralOffset = stored.centralOffset;
  return e;
}

}  // namespace archive::span
