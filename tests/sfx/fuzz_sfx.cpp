// The self-extractor readers of outside bytes: the resource walk of a
// program (the icon to replace, the icon to give back) and the settings
// block search, on arbitrary bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "archive/PeIcon.h"
#include "archive/SfxHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  if (auto at = archive::findReplaceableIcon(bytes)) {
    // The position must leave room for the whole image inside the bytes.
    if (*at + archive::kSfxIconImageSize > size) __builtin_trap();
  }
  if (auto icon = archive::extractFirstIcon(bytes)) {
    if (icon->size() < archive::kIcoHeaderSize) __builtin_trap();
  }
  (void)archive::findSfxHeader(bytes.first(std::min(size, archive::kSfxHeaderMax)));
  return 0;
}
