#pragma once
// The bytes of the records the library writes: local header, central
// header, data descriptor, end record.

#include <cstdint>
#include <string>

#include "zipformat/CentralDirectory.h"

namespace ziplib {

// Version 2.0 covers deflate, folders and traditional encryption.
inline constexpr uint16_t kVersionNeeded = 20;
// Made by: zip 3.0 rules on a Unix host, so that other tools take the
// permission bits from the upper half of the external attributes.
inline constexpr uint8_t kVersionMadeBy = 30;

// The largest value a 32-bit size or offset field holds as itself;
// 0xFFFFFFFF says "in the Zip64 extra field".
inline constexpr uint64_t kMaxZip32 = 0xFFFFFFFEu;
inline constexpr uint16_t kVersionZip64 = 45;

// With e.zip64 set the local header carries a Zip64 extra field (both sizes,
// 0xFFFFFFFF in the header), so an entry that may reach 4 GiB can get its
// sizes patched in afterwards; localZip64SizesAt is where they go.
std::string localHeader(const zipformat::CentralEntry& e);
uint64_t localZip64SizesAt(const zipformat::CentralEntry& e, uint64_t headerAt);
// Sizes and an offset past kMaxZip32 go into a Zip64 extra field, which
// replaces any the entry brought along from the archive it was copied from.
std::string centralHeader(const zipformat::CentralEntry& e, uint64_t localOffset);
// The same appended to `out`, for many headers in one buffer.
void appendCentralHeader(std::string& out, const zipformat::CentralEntry& e, uint64_t localOffset);
// 64-bit sizes when the local header has a Zip64 extra field (e.zip64).
std::string dataDescriptor(const zipformat::CentralEntry& e);
// An archive of 4 GiB and more, or with more entries than the end record can
// count (65,535), gets a zip64 end record and its locator, written at
// `recordOffset` just before the end record, which then holds 0xFFFF and
// 0xFFFFFFFF where the values do not fit.
std::string zip64EndRecords(uint64_t entries, uint64_t centralSize, uint64_t centralOffset,
                            uint64_t recordOffset);
bool needsZip64End(uint64_t entries, uint64_t centralSize, uint64_t centralOffset);
std::string endRecord(uint64_t entries, uint64_t centralSize, uint64_t centralOffset,
                      const std::string& comment);

}  // namespace ziplib
