/*
 * Converts between the component's self-extractor options and the option byte, and writes and
 * reads the settings block that sits in front of the archive. buildSfxHeader lays out a version V
 * block whose length sfxHeaderLength computes, so the caller can reserve that space in the offsets
 * first. findSfxHeader goes the other way: it takes a byte window read from in front of the
 * archive and decodes the first U or V block in it. Every read there is clamped to the window's
 * end.
 */
#include "archive/SfxHeader.h"

#include <stdexcept>

namespace archive {
namespace {

constexpr size_t kFixedLength = 12;  // 8 header bytes and four length bytes

// One length-prefixed string at `at`, cut at the end of the window; `at`
// moves past it.
std::string takeString(std::span<const uint8_t> window, size_t& at) {
  // A position at or past the window's end yields an empty string and leaves `at` unchanged.
  if (at >= window.size()) return {};
  size_t length = window[at++];
  // A length byte that overruns the window is cut: in a 20-byte window with the length byte at 17
  // and a stored length of 5, `at` is 18 and only 2 characters are taken.
  if (length > window.size() - at) length = window.size() - at;
  std::string text(reinterpret_cast<const char*>(window.data() + at), length);
  at += length;
  return text;
}

// Version U keeps the three lengths together in front of the strings.
std::string takeUString(std::span<const uint8_t> window, size_t& at, size_t length) {
  if (at >= window.size()) return {};
  if (length > window.size() - at) length = window.size() - at;
  std::string text(reinterpret_cast<const char*>(window.data() + at), length);
  at += length;
  return text;
}

}  // namespace

uint8_t sfxOptionBits(SFXOpts options, OvrOpts overwrite) {
  uint8_t bits = 0;
  // Each component option maps to its own bit. SFXCheckSize is stored inverted, so an option byte
  // of 0 means size checking is on.
  if (options.contains(SFXOptsEnum::SFXAskCmdLine)) bits |= sfxbit::AskCmdLine;
  if (options.contains(SFXOptsEnum::SFXAskFiles)) bits |= sfxbit::AskFiles;
  if (options.contains(SFXOptsEnum::SFXHideOverWriteBox)) bits |= sfxbit::HideOverWriteBox;
  if (overwrite == OvrOpts::OvrAlways) bits |= sfxbit::OverwriteAlways;
  if (overwrite == OvrOpts::OvrNever) bits |= sfxbit::OverwriteNever;
  if (!options.contains(SFXOptsEnum::SFXCheckSize)) bits |= sfxbit::NoCheckSize;
  if (options.contains(SFXOptsEnum::SFXAutoRun)) bits |= sfxbit::AutoRun;
  if (options.contains(SFXOptsEnum::SFXNoSuccessMsg)) bits |= sfxbit::NoSuccessMsg;
  return bits;
}

SFXOpts sfxOptionsFromBits(uint8_t bits) {
  SFXOpts options;
  options.set(SFXOptsEnum::SFXAskCmdLine, (bits & sfxbit::AskCmdLine) != 0);
  options.set(SFXOptsEnum::SFXAskFiles, (bits & sfxbit::AskFiles) != 0);
  options.set(SFXOptsEnum::SFXHideOverWriteBox, (bits & sfxbit::HideOverWriteBox) != 0);
  options.set(SFXOptsEnum::SFXCheckSize, (bits & sfxbit::NoCheckSize) == 0);
  options.set(SFXOptsEnum::SFXAutoRun, (bits & sfxbit::AutoRun) != 0);
  options.set(SFXOptsEnum::SFXNoSuccessMsg, (bits & sfxbit::NoSuccessMsg) != 0);
  return options;
}

OvrOpts sfxOverwriteFromBits(uint8_t bits) {
  // Both bits set cannot come from us; "never" is the safer reading.
  if (bits & sfxbit::OverwriteNever) return OvrOpts::OvrNever;
  if (bits & sfxbit::OverwriteAlways) return OvrOpts::OvrAlways;
  return OvrOpts::OvrConfirm;
}

size_t sfxHeaderLength(const SfxSettings& s) {
  size_t raw = s.caption.size() + s.defaultDir.size() + s.commandLine.size() + s.message.size() +
               kFixedLength;
  // Rounds up to the next multiple of 4: a raw length of 13 gives 16, and 12 stays 12.
  return (raw + 3) & ~size_t{3};
}

std::vector<uint8_t> buildSfxHeader(const SfxSettings& s) {
  // Each string's length must fit in its single length byte, so the check comes before anything is
  // written.
  for (const std::string* text : {&s.caption, &s.defaultDir, &s.commandLine, &s.message})
    if (text->size() > kSfxStringMax) throw std::length_error("SFX string over 255 characters");
  const size_t total = sfxHeaderLength(s);
  std::vector<uint8_t> block(total, 0);
  block[0] = 'M';
  block[1] = 'P';
  block[2] = 'V';
  block[3] = s.optionBits;
  block[4] = 0;
  block[5] = 1;
  // The total is stored low byte first; at most kSfxHeaderMax, it fits the two bytes.
  block[6] = static_cast<uint8_t>(total & 0xFF);
  block[7] = static_cast<uint8_t>(total >> 8);
  size_t at = 8;
  // Writes 4 length bytes plus the characters after the 8 header bytes, exactly kFixedLength plus
  // the string lengths, so it stays within `total`. Padding keeps the zeros from the vector's
  // construction.
  for (const std::string* text : {&s.caption, &s.defaultDir, &s.commandLine, &s.message}) {
    block[at++] = static_cast<uint8_t>(text->size());
    for (char c : *text) block[at++] = static_cast<uint8_t>(c);
  }
  return block;
}

std::optional<FoundSfxHeader> findSfxHeader(std::span<const uint8_t> window) {
  if (window.size() < 3) return std::nullopt;
  // The earliest "MPU" or "MPV" in the window is the one decoded; later ones are not looked at.
  for (size_t i = 0; i + 3 <= window.size(); ++i) {
    if (window[i] != 'M' || window[i + 1] != 'P') continue;
    const uint8_t version = window[i + 2];
    if (version != 'U' && version != 'V') continue;

    FoundSfxHeader found;
    found.position = i;
    std::span<const uint8_t> block = window.subspan(i);
    SfxSettings& s = found.settings;
    // A block cut off before byte 3 reads as option byte 0.
    s.optionBits = block.size() > 3 ? block[3] : 0;
    if (version == 'V') {
      size_t at = 8;
      s.caption = takeString(block, at);
      s.defaultDir = takeString(block, at);
      s.commandLine = takeString(block, at);
      s.message = takeString(block, at);
      s.hasMessage = true;
    } else {
      // Version U keeps its three lengths in bytes 4 to 6, and its strings start at byte 7. A
      // length byte lying past the window counts as 0.
      auto lengthAt = [&](size_t k) -> size_t { return block.size() > k ? block[k] : 0; };
      size_t at = 7;
      s.caption = takeUString(block, at, lengthAt(4));
      s.defaultDir = takeUString(block, at, lengthAt(5));
      s.commandLine = takeUString(block, at, lengthAt(6));
      // The old block has no message; bit 0x80 means nothing there.
      s.optionBits &= static_cast<uint8_t>(~sfxbit::NoSuccessMsg);
    }
    return found;
  }
  return std::nullopt;
}

}  // namespace archive
