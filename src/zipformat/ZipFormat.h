#pragma once
// Signatures, sizes and flag bits of the zip records both libraries read
// and write.

#include <cstddef>
#include <cstdint>

#include "platform/FileAttributes.h"

namespace zipformat {

inline constexpr uint32_t kLocalHeaderSig = 0x04034B50;
inline constexpr uint32_t kCentralHeaderSig = 0x02014B50;
inline constexpr uint32_t kEndRecordSig = 0x06054B50;
inline constexpr uint32_t kDataDescriptorSig = 0x08074B50;
inline constexpr uint32_t kZip64EndRecordSig = 0x06064B50;
inline constexpr uint32_t kZip64LocatorSig = 0x07064B50;

inline constexpr size_t kLocalHeaderSize = 30;
inline constexpr size_t kCentralHeaderSize = 46;
inline constexpr size_t kEndRecordSize = 22;
inline constexpr size_t kZip64EndRecordSize = 56;
inline constexpr size_t kZip64LocatorSize = 20;
inline constexpr size_t kMaxEndSearch = kEndRecordSize + 65535;

inline constexpr uint16_t kFlagEncrypted = 0x0001;
inline constexpr uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr uint16_t kFlagUtf8 = 0x0800;

inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflated = 8;

inline constexpr uint16_t kExtraZip64 = 0x0001;

// Host systems in the upper byte of "version made by".
inline constexpr uint8_t kHostDos = 0;
inline constexpr uint8_t kHostUnix = 3;

// DOS attribute bits in the low byte of the external attributes: the
// platform layer's file attributes.
using platform::kDosArchive;
using platform::kDosDirectory;
using platform::kDosHidden;
using platform::kDosReadOnly;
using platform::kDosSystem;

}  // namespace zipformat
