#pragma once
// The settings block that sits between the stub and the archive of a
// self-extractor: what the stub shows, proposes and runs. Version V is
// written; versions U (older, no message) and V are read.
//
// Layout of V: "MPV", option bits, 0, 1, the total length (16-bit), then
// caption, default folder, command line and message, each as one length
// byte and its characters, zero-padded to a multiple of 4.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/ZipArchiver.h"

namespace archive {

inline constexpr size_t kSfxStringMax = 255;
// Four strings of at most 255 characters: 12 + 4 * 255 rounded up to 4.
inline constexpr size_t kSfxHeaderMax = 1032;

// Option bits as they travel in byte 3 of the block. Their order is not the
// order of SFXOptsEnum.
namespace sfxbit {
inline constexpr uint8_t AskCmdLine = 0x01;
inline constexpr uint8_t AskFiles = 0x02;
inline constexpr uint8_t HideOverWriteBox = 0x04;
inline constexpr uint8_t OverwriteAlways = 0x08;
inline constexpr uint8_t OverwriteNever = 0x10;
inline constexpr uint8_t NoCheckSize = 0x20;  // the inverse of SFXCheckSize
inline constexpr uint8_t AutoRun = 0x40;
inline constexpr uint8_t NoSuccessMsg = 0x80;  // version V only
}  // namespace sfxbit

struct SfxSettings {
  uint8_t optionBits = 0;
  std::string caption;
  std::string defaultDir;
  std::string commandLine;
  std::string message;
  bool hasMessage = false;  // false for version U, which carries none
};

// The option byte for the component's settings, and the settings for an
// option byte (bit 0x80 counts only in version V blocks).
uint8_t sfxOptionBits(SFXOpts options, OvrOpts overwrite);
SFXOpts sfxOptionsFromBits(uint8_t bits);
OvrOpts sfxOverwriteFromBits(uint8_t bits);

// L1+L2+L3+L4+12 rounded up to a multiple of 4.
size_t sfxHeaderLength(const SfxSettings& settings);

// The version V block; the caller checks the 255-character limit first
// (longer strings are a programming error here and throw).
std::vector<uint8_t> buildSfxHeader(const SfxSettings& settings);

// A block found in `window`: where it starts and what it says.
struct FoundSfxHeader {
  size_t position = 0;
  SfxSettings settings;
};

// Scans the window from its start for the first "MPU" or "MPV" and decodes
// the block there. Strings that would run past the window are cut at its
// end, so damaged lengths never read outside it. nullopt when there is no
// signature.
std::optional<FoundSfxHeader> findSfxHeader(std::span<const uint8_t> window);

}  // namespace archive
