#pragma once
// The DOS attribute bits of a file, as the layer reports them for host
// files and as zip records store them in the low byte of the external
// attributes.

#include <cstdint>

namespace platform {

inline constexpr uint32_t kDosReadOnly = 0x01;
inline constexpr uint32_t kDosHidden = 0x02;
inline constexpr uint32_t kDosSystem = 0x04;
inline constexpr uint32_t kDosDirectory = 0x10;
inline constexpr uint32_t kDosArchive = 0x20;

}  // namespace platform
