#pragma once
// The bytes of the records the library writes: local header, central
// header, data descriptor, end record.

#include <cstdint>
#include <string>

#include "zipformat/CentralDirectory.h"

namespace zipdll {

// Version 2.0 covers deflate, folders and traditional encryption.
inline constexpr uint16_t kVersionNeeded = 20;
// Made by: zip 3.0 rules on a Unix host, so that other tools take the
// permission bits from the upper half of the external attributes.
inline constexpr uint8_t kVersionMadeBy = 30;

std::string localHeader(const zipformat::CentralEntry& e);
std::string centralHeader(const zipformat::CentralEntry& e, uint32_t localOffset);
std::string dataDescriptor(uint32_t crc, uint32_t compressed, uint32_t uncompressed);
std::string endRecord(uint64_t entries, uint32_t centralSize, uint32_t centralOffset,
                      const std::string& comment);

}  // namespace zipdll
