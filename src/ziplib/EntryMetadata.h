#pragma once
// What a new entry records of its file beyond the bytes: the Unix mode and
// DOS attributes in the external attributes, and the modification time in
// UTC to the second in an extended timestamp field. Small functions of one
// file's facts, so that whichever thread prepares an entry can call them.

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/HostFiles.h"

namespace ziplib {

inline constexpr uint16_t kExtraTimestamp = 0x5455;

// The Unix mode (type and permission bits) in the upper 16 bits, for
// readers that take permissions from there (the entry is made by a Unix
// host); the DOS attribute bits in the low byte, which the component, the
// windows and the record readers read.
uint32_t externalAttributesOf(const platform::FileInfo& info);

// The extended timestamp field with the modification time only, the same
// in the local and the central header. Empty for a time the field's signed
// 32-bit seconds cannot hold: the MS-DOS time is then all there is, rather
// than a wrapped one.
std::string timestampField(std::time_t modified);

}  // namespace ziplib
