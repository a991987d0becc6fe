#pragma once
// Icons inside the resources of a 32-bit Windows program, read from its
// bytes: where the stub's 32x32 16-colour icon lies (to overwrite it with
// the user's), and the program's first icon as .ico bytes (to give it back
// when a self-extractor becomes a plain archive again).
//
// Every read is bounded by the bytes given; a damaged header, a resource
// tree pointing outside the file or a data entry running past it answers
// "no icon", never a read or a write elsewhere.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace archive {

// Size of the image of a 32x32 icon with 16 colours (header, palette, colour
// and mask bits), and of the .ico file that holds exactly one such image.
inline constexpr size_t kSfxIconImageSize = 744;
inline constexpr size_t kSfxIconFileSize = 766;
inline constexpr size_t kIcoHeaderSize = 22;  // directory and one entry

// File position of the data of icon resource 1 (type RT_ICON, any
// language) whose size is exactly 744 bytes; nullopt when the bytes are not
// a PE program, have no ".rsrc" section or no such icon. Named entries are
// passed over; the first qualifying entry in stored order wins.
std::optional<size_t> findReplaceableIcon(std::span<const uint8_t> program);

// The program's first icon (first icon group, its 32x32 image when it has
// one, else its first) as the bytes of a one-image .ico file; nullopt when
// the program carries no icon.
std::optional<std::vector<uint8_t>> extractFirstIcon(std::span<const uint8_t> program);

// The same for the program's icon number `index` (its icon groups counted
// in stored order from 0); nullopt past the last one.
std::optional<std::vector<uint8_t>> extractIcon(std::span<const uint8_t> program, size_t index);

}  // namespace archive
