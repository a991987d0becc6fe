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

std::string localHeader(const zipformat::CentralEntry& e);
std::string centralHeader(const zipformat::CentralEntry& e, uint32_t localOffset);
std::string dataDescriptor(uint32_t crc, uint32_t compressed, uint32_t uncompressed);
// More entries than the end record can count (65,535) are counted by a
// zip64 end record and its locator, written at `recordOffset` just before
// the end record, which then holds 0xFFFF.
inline constexpr uint16_t kVersionZip64 = 45;
std::string zip64EndRecords(uint64_t entries, uint64_t centralSize, uint64_t centralOffset,
                            uint64_t recordOffset);
std::string endRecord(uint64_t entries, uint32_t centralSize, uint32_t centralOffset,
                      const std::string& comment);

}  // namespace ziplib
