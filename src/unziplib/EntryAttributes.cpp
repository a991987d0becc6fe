/*
 * Derives an entry's name, link flag, permissions and modification time from its central directory
 * record. Unix modes come from the upper 16 bits of the external attributes, only when the host is
 * Unix; other hosts give mode 0. The time comes from the first NTFS extra field holding a usable
 * time, else the first extended timestamp flagged as carrying one, else the DOS date and time.
 * Names not flagged UTF-8 are converted from the OEM code page for DOS, HPFS, or NTFS with
 * version-made-by 50.
 */
#include "unziplib/EntryAttributes.h"

#include <optional>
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
constexpr uint16_t kExtraNtfs = 0x000A;
constexpr uint16_t kNtfsTimesTag = 0x0001;
// NTFS times count tenths of a microsecond from 1601-01-01 (UTC).
constexpr uint64_t kNtfsTicksPerSecond = 10'000'000;
constexpr uint64_t kNtfsToUnixSeconds = 11'644'473'600;
constexpr uint32_t kSetIdAndSticky = 07000;
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixLink = 0120000;

// Mode 0 for other hosts makes isSymbolicLink false and leaves permissionsOf's bits unset.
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

Permissions permissionsOf(const zipformat::CentralEntry& entry, bool keepSetId) {
  const uint32_t mode = unixMode(entry);
  Permissions p;
  // Only a mode with some rwx bit set counts as exact; mode 0104755 gives 04755, or 0755 when
  // keepSetId is false.
  if ((mode & 0777) != 0) {
    p.bits = static_cast<mode_t>(mode & 07777);
    if (!keepSetId) p.bits &= ~static_cast<mode_t>(kSetIdAndSticky);
    p.exact = true;
  }
  // The DOS read-only bit removes write permission even from an exact Unix mode.
  if (entry.externalAttributes & zipformat::kDosReadOnly) p.bits &= ~static_cast<mode_t>(0222);
  return p;
}

namespace {

// The modification time of an NTFS field's times tag, when the field is sound.
std::optional<struct timespec> ntfsTime(zipformat::LeReader& r, size_t at, size_t size) {
  // Four reserved bytes, then tags of their own length.
  for (size_t tag = at + 4; tag + 4 <= at + size;) {
    const uint16_t id = r.u16(tag);
    const uint16_t length = r.u16(tag + 2);
    // A tag running past its field ends the scan.
    if (tag + 4 + length > at + size) break;
    if (id == kNtfsTimesTag && length >= 24) {
      const uint64_t ticks = r.u64(tag + 4);
      const uint64_t seconds = ticks / kNtfsTicksPerSecond;
      // Zero or pre-1970 times yield nothing, so the caller goes on to later fields. Ticks of
      // 11644473600 × 10^7 + 5 give tv_sec 0 and tv_nsec 500.
      if (ticks == 0 || seconds < kNtfsToUnixSeconds) return std::nullopt;
      struct timespec t {};
      t.tv_sec = static_cast<std::time_t>(seconds - kNtfsToUnixSeconds);
      t.tv_nsec = static_cast<long>(ticks % kNtfsTicksPerSecond) * 100;
      return t;
    }
    tag += 4 + length;
  }
  return std::nullopt;
}

}  // namespace

struct timespec modificationTimeOf(const zipformat::CentralEntry& entry) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(entry.extra.data());
  zipformat::LeReader r(std::span<const uint8_t>(bytes, entry.extra.size()));
  std::optional<struct timespec> extended;
  for (size_t at = 0; at + 4 <= r.size();) {
    const uint16_t id = r.u16(at);
    const uint16_t size = r.u16(at + 2);
    if (at + 4 + size > r.size()) break;
    if (id == kExtraNtfs && size >= 4) {
      // An NTFS time wins even when an extended timestamp came earlier.
      if (auto t = ntfsTime(r, at + 4, size)) return *t;
    }
    // Flag bit 0: the modification time follows; the central copy holds
    // only that one.
    if (id == kExtraTimestamp && size >= 5 && (r.u16(at + 4) & 1) && !extended) {
      struct timespec t {};
      // The 32-bit value is read as signed, so times before 1970 come out negative.
      t.tv_sec = static_cast<std::time_t>(static_cast<int32_t>(r.u32(at + 5)));
      extended = t;
    }
    at += 4 + size;
  }
  if (extended) return *extended;
  struct timespec t {};
  // The DOS fallback has no sub-second part.
  t.tv_sec = platform::dosToDateTime(entry.dosDateTime);
  return t;
}

}  // namespace unziplib
