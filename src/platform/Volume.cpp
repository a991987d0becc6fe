#include "platform/Volume.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/HostFs.h"
#include "platform/WinPath.h"

namespace platform {
namespace {

std::atomic<uint32_t> g_errorMode{0};
std::atomic<bool> g_freeSpaceExAvailable{true};

char upperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The drive a root names: "C:\", "C:", "c:/" or "\\server\share\" (a
// network mount in the table). An empty root is the current drive, as on
// the original system.
std::optional<Drive> driveOfRoot(const std::string& root) {
  const std::string r = root.empty() ? extractFileDrive(currentDirectory()) + "\\" : root;
  DriveTable& table = DriveTable::instance();
  if (r.size() >= 2 && (r[0] == '\\' || r[0] == '/') && (r[1] == '\\' || r[1] == '/')) {
    std::string share = extractFileDrive(r);
    for (auto& c : share)
      if (c == '\\') c = '/';
    if (share.empty()) return std::nullopt;
    for (const auto& d : table.drives())
      if (d.type == DriveType::Remote && sameTextIgnoringCase(d.device, share)) return d;
    return std::nullopt;
  }
  if (r.size() < 2 || r[1] != ':') return std::nullopt;
  // Only the root itself is a root: "C:\data" is not.
  if (r.size() > 3 || (r.size() == 3 && r[2] != '\\' && r[2] != '/')) return std::nullopt;
  return table.find(upperLetter(r[0]));
}

bool folderExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The checks every query makes before it looks at the medium: sets the last
// error and returns false when the drive cannot answer.
bool driveReady(const std::optional<Drive>& drive) {
  if (!drive) {
    setLastError(kErrorInvalidDrive);
    return false;
  }
  if (!folderExists(drive->hostRoot)) {
    setLastError(kErrorNotReady);
    return false;
  }
  if (drive->simulated && drive->unformatted) {
    setLastError(kErrorGenFailure);
    return false;
  }
  return true;
}

// File system names as the original system spells them.
std::string fileSystemName(const std::string& fsType, int64_t totalBytes) {
  if (fsType == "msdos") return "FAT";
  if (fsType == "vfat") return totalBytes > int64_t{2} * 1024 * 1024 * 1024 ? "FAT32" : "FAT";
  if (fsType == "exfat") return "exFAT";
  if (fsType == "ntfs" || fsType == "ntfs3" || fsType == "fuseblk") return "NTFS";
  if (fsType == "iso9660") return "CDFS";
  if (fsType == "udf") return "UDF";
  std::string upper = upperCase(fsType);
  return upper.empty() ? std::string("UNKNOWN") : upper;
}

uint32_t hashText(const std::string& text) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

std::optional<FreeSpaceEx> freeSpaceOf(const Drive& drive) {
  FreeSpaceEx out;
  if (drive.simulated && drive.capacity >= 0) {
    const int64_t used = host::bytesUsed(drive.hostRoot);
    out.totalBytes = drive.capacity;
    out.totalFreeBytes = std::max<int64_t>(0, drive.capacity - used);
    out.freeBytesAvailable = out.totalFreeBytes;
    return out;
  }
  struct statvfs vfs {};
  if (::statvfs(drive.hostRoot.c_str(), &vfs) != 0) {
    setLastError(host::errorFromErrno(errno));
    return std::nullopt;
  }
  const auto unit = static_cast<int64_t>(vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize);
  out.totalBytes = static_cast<int64_t>(vfs.f_blocks) * unit;
  out.totalFreeBytes = static_cast<int64_t>(vfs.f_bfree) * unit;
  out.freeBytesAvailable = static_cast<int64_t>(vfs.f_bavail) * unit;
  // A map file may give a real folder a smaller size than its file system.
  if (drive.capacity >= 0 && drive.capacity < out.totalBytes) {
    out.totalBytes = drive.capacity;
    out.totalFreeBytes = std::min(out.totalFreeBytes, drive.capacity);
    out.freeBytesAvailable = std::min(out.freeBytesAvailable, drive.capacity);
  }
  return out;
}

}  // namespace

uint32_t setErrorMode(uint32_t mode) { return g_errorMode.exchange(mode); }

DriveType driveType(const std::string& root) {
  const auto drive = driveOfRoot(root);
  return drive ? drive->type : DriveType::NoRootDir;
}

uint32_t logicalDrives() { return DriveTable::instance().logicalDriveMask(); }

std::optional<VolumeInformation> volumeInformation(const std::string& root) {
  const auto drive = driveOfRoot(root);
  if (!driveReady(drive)) return std::nullopt;
  VolumeInformation info;
  info.label = drive->label;
  if (drive->simulated) {
    // The serial number belongs to the medium, so a swapped disk reads a
    // different one.
    info.serialNumber = hashText(drive->hostRoot);
    info.fileSystem = drive->capacity > int64_t{2} * 1024 * 1024 * 1024 ? "FAT32" : "FAT";
  } else {
    struct stat st {};
    if (::stat(drive->hostRoot.c_str(), &st) != 0) {
      setLastError(host::errorFromErrno(errno));
      return std::nullopt;
    }
    const auto dev = static_cast<uint64_t>(st.st_dev);
    info.serialNumber = static_cast<uint32_t>(dev ^ (dev >> 32));
    host::Mount mount;
    int64_t total = 0;
    if (auto space = freeSpaceOf(*drive)) total = space->totalBytes;
    info.fileSystem = fileSystemName(host::mountFor(drive->hostRoot, mount) ? mount.fsType : "", total);
  }
  setLastError(kErrorSuccess);
  return info;
}

std::optional<FreeSpaceEx> diskFreeSpaceEx(const std::string& root) {
  if (!freeSpaceExAvailable()) {
    setLastError(kErrorCallNotImplemented);
    return std::nullopt;
  }
  const auto drive = driveOfRoot(root);
  if (!driveReady(drive)) return std::nullopt;
  auto out = freeSpaceOf(*drive);
  if (out) setLastError(kErrorSuccess);
  return out;
}

std::optional<FreeSpaceClusters> diskFreeSpace(const std::string& root) {
  const auto drive = driveOfRoot(root);
  if (!driveReady(drive)) return std::nullopt;
  const auto space = freeSpaceOf(*drive);
  if (!space) return std::nullopt;
  // 512-byte sectors, and the smallest power-of-two cluster that keeps the
  // cluster counts within 32 bits (a floppy gets one sector a cluster).
  FreeSpaceClusters out;
  out.bytesPerSector = 512;
  uint64_t sectorsPerCluster = 1;
  const auto total = static_cast<uint64_t>(space->totalBytes);
  while (total / (sectorsPerCluster * 512) > 0xFFFFFFFFull && sectorsPerCluster < (1ull << 31))
    sectorsPerCluster *= 2;
  const uint64_t clusterBytes = sectorsPerCluster * 512;
  out.sectorsPerCluster = static_cast<uint32_t>(sectorsPerCluster);
  out.totalClusters = static_cast<uint32_t>(std::min<uint64_t>(total / clusterBytes, 0xFFFFFFFFull));
  out.freeClusters = static_cast<uint32_t>(std::min<uint64_t>(
      static_cast<uint64_t>(space->freeBytesAvailable) / clusterBytes, 0xFFFFFFFFull));
  setLastError(kErrorSuccess);
  return out;
}

bool freeSpaceExAvailable() { return g_freeSpaceExAvailable.load(); }
void setFreeSpaceExAvailable(bool available) { g_freeSpaceExAvailable.store(available); }

}  // namespace platform
