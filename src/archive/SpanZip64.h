#pragma once
// Spanned sets of 4 GiB and more, or of more entries than a 16-bit count
// holds. The records of a set keep their layouts: a value that a 32-bit
// (or 16-bit) field cannot carry is written there as 0xFFFFFFFF (0xFFFF)
// and travels in the Zip64 extra block of the central header (sizes,
// offset of the local header in its volume, volume number) or in a Zip64
// end record and its locator, which stand right in front of the end record
// on the same volume. A value is never wrapped or cut.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "zipformat/ZipFormat.h"

namespace archive::span {

inline constexpr uint32_t kSaturated32 = 0xFFFFFFFFu;
inline constexpr uint16_t kSaturated16 = 0xFFFF;
inline constexpr size_t kZip64EndSize = zipformat::kZip64EndRecordSize;
inline constexpr size_t kZip64LocatorSize = zipformat::kZip64LocatorSize;
inline constexpr size_t kDataDescriptor64Size = 24;

// What a central header (46 bytes) and its extra field say, saturated
// fields taken from the Zip64 block. Raises msg::CentralExtraReadError
// when a saturated field has no value there.
struct CentralValues {
  uint64_t unpacked = 0;
  uint64_t packed = 0;
  uint64_t offset = 0;
  uint32_t disk = 0;
};
CentralValues centralValues(std::span<const uint8_t> header, const std::string& extra);

// Points a central header at its local header: `disk` and `offset` go into
// the header's 16-bit and 32-bit fields, or into the Zip64 block where they
// do not fit. A field the header had saturated stays so (its value in the
// block), so that readers find the header as its writer made it; without
// any saturated field the extra field is left as it was. The header's
// extra-length field follows a changed extra field.
void placeCentralHeader(std::span<uint8_t> header, std::string& extra, uint32_t disk,
                        uint64_t offset);

// Whether an extra field holds a Zip64 block: a local header with one is
// followed by a 64-bit data descriptor.
bool hasZip64Block(const std::string& extra);

// What follows a local header: its packed data and its data descriptor.
// A local header leaves 0 (sizes behind the data) or 0xFFFFFFFF (sizes in
// its Zip64 block) where the central header knows the packed size; a Zip64
// block makes the descriptor the 64-bit one.
struct LocalDataLengths {
  uint64_t packed = 0;
  uint64_t descriptor = 0;
};
LocalDataLengths localDataLengths(uint16_t flags, uint32_t localPacked, const std::string& extra,
                                  uint64_t centralPacked);

// The end of a set or of a joined archive.
struct EndValues {
  uint32_t thisDisk = 0;
  uint32_t centralDisk = 0;
  uint64_t entriesOnDisk = 0;
  uint64_t totalEntries = 0;
  uint64_t centralSize = 0;
  uint64_t centralOffset = 0;
  uint16_t commentLength = 0;
  bool zip64 = false;  // the input had a Zip64 end record: the output keeps one
};

// Whether the end needs a Zip64 end record: the input had one, or a value
// does not fit the end record's field.
bool needsZip64End(const EndValues& end);
// The Zip64 end record and its locator when needed (the record at
// `recordOffset` of volume thisDisk, `disks` volumes in all), then the end
// record with saturated fields where the values do not fit; the comment is
// not included.
std::string endRecords(const EndValues& end, uint64_t recordOffset, uint32_t disks);
// The values of a Zip64 end record (56 bytes with its signature); nullopt
// when the signature or the record's size is wrong.
std::optional<EndValues> parseZip64End(std::span<const uint8_t> record);

}  // namespace archive::span
