/*
 * Packs a file's Unix mode and DOS attribute bits into an entry's external attributes, and builds
 * an extended timestamp extra field that holds only the modification time.
 */
#include "ziplib/EntryMetadata.h"

#include <limits>

#include "zipformat/LeReader.h"

namespace ziplib {
namespace {

constexpr uint8_t kTimestampHasModified = 0x01;
constexpr uint32_t kDosAttributeBits = 0x3F;

}  // namespace

uint32_t externalAttributesOf(const platform::FileInfo& info) {
  return (static_cast<uint32_t>(info.unixMode & 0xFFFF) << 16) |
         (info.dosAttributes & kDosAttributeBits);
}

std::string timestampField(std::time_t modified) {
  if (modified < std::numeric_limits<int32_t>::min() ||
      modified > std::numeric_limits<int32_t>::max())
    return {};
  std::string o;
  zipformat::appendU16(o, kExtraTimestamp);
  // The data size is 5: one flag byte plus the four-byte seconds that follow.
  zipformat::appendU16(o, 5);
  o += static_cast<char>(kTimestampHasModified);
  zipformat::appendU32(o, static_cast<uint32_t>(static_cast<int32_t>(modified)));
  return o;
}

}  // namespace ziplib
