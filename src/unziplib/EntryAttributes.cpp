#include "unziplib/EntryAttributes.h"

#include <span>

#include "platform/CodePage.h"
#include "platform/File.h"
#include "zipformat/LeReader.h"
#include "zipformat/ZipFormat.h"

namespace unziplib {
namespace {

constexpr uint8_t kHostHpfs = 6;
constexpr uint8_t kHostNtfs = 11;
constexpr uint16_t kExtraTimestamp = 0x5455;
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixLink = 0120000;

uint32_t unixMode(const zipformat::CentralEntry& entry) {
  return entry.hostMadeBy == zipformat::kHostUnix ? entry.externalAttributes >> 16 : 0;
}

}  // namespace

std::string entryNameOf(const zipformat::CentralEntry& entry) {
  if (entry.utf8()) return entry.name;
  const bool oem = entry.hostMadeBy == zipformat::kHostDos || entry.hostMadeBy == kHostHpfs ||
                   (entry.hostMadeBy == kHostNtfs && entry.versionMadeBy == 50);
  return oem ? platform::oemToAnsi(entry.name) : entry.name;
}

bool isSymbolicLink(const zipformat::CentralEntry& entry) {
  return (unixMode(entry) & kUnixTypeMask) == kUnixLink;
}

mode_t permissionsOf(const zipformat::CentralEntry& entry) {
  const uint32_t mode = unixMode(entry);
  mode_t bits = (mode & 0777) != 0 ? static_cast<mode_t>(mode & 0777) : 0666;
  if (entry.externalAttributes & zipformat::kDosReadOnly) bits &= ~static_cast<mode_t>(0222);
  return bits;
}

std::time_t modificationTimeOf(const zipformat::CentralEntry& entry) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(entry.extra.data());
  zipformat::LeReader r(std::span<const uint8_t>(bytes, entry.extra.size()));
  for (size_t at = 0; at + 4 <= r.size();) {
    const uint16_t id = r.u16(at);
    const uint16_t size = r.u16(at + 2);
    if (at + 4 + size > r.size()) break;
    // Flag bit 0: the modification time follows; the central copy holds
    // only that one.
    if (id == kExtraTimestamp && size >= 5 && (r.u16(at + 4) & 1)) {
      return static_cast<std::time_t>(static_cast<int32_t>(r.u32(at + 5)));
    }
    at += 4 + size;
  }
  return platform::dosToDateTime(entry.dosDateTime);
}

}  // namespace unziplib
