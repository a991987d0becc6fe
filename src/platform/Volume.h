#pragma once
// Drive and volume queries, with the original system's results.
//
// Roots are Windows form ("C:\", "E:\"). Failures set the thread's last
// error (lastError(), ErrorCodes.h) to the original system's codes, which
// callers test.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/DriveTable.h"
#include "platform/ErrorCodes.h"

namespace platform {

// Critical-error boxes do not exist here; the mode is kept so callers can
// save and restore it as they always did.
inline constexpr uint32_t kSemFailCriticalErrors = 0x0001;
uint32_t setErrorMode(uint32_t mode);  // returns the previous mode

// Roots: "C:\", "C:" or "C:/" (any letter case); an empty root is the
// drive of the current folder. A path below the root is not a root.
// DriveType::NoRootDir for a letter that is not in the table (or a bad root).
DriveType driveType(const std::string& root);
uint32_t logicalDrives();

// The label is the medium's for simulated drives, the map file's or the
// device's (/dev/disk/by-label) for real ones, else empty. The serial
// number comes from the device number (st_dev) of real drives and from the
// medium's folder for simulated ones, so swapped disks differ. The file
// system is named as the original system would ("FAT", "FAT32", "NTFS",
// "CDFS", "UDF", "exFAT"), other Linux types in upper case ("EXT4");
// simulated media are "FAT" (up to 2 GiB) or "FAT32".
struct VolumeInformation {
  std::string label;
  uint32_t serialNumber = 0;
  std::string fileSystem;
};
// Fails (nullopt, last error set) when the drive is unknown
// (kErrorInvalidDrive), has no medium (kErrorNotReady) or an unformatted one
// (kErrorGenFailure). `root` may also be a network path "\\server\share\".
std::optional<VolumeInformation> volumeInformation(const std::string& root);

struct FreeSpaceEx {
  int64_t freeBytesAvailable = 0;  // to the caller
  int64_t totalBytes = 0;
  int64_t totalFreeBytes = 0;
};
std::optional<FreeSpaceEx> diskFreeSpaceEx(const std::string& root);

struct FreeSpaceClusters {
  uint32_t sectorsPerCluster = 0;
  uint32_t bytesPerSector = 0;
  uint32_t freeClusters = 0;
  uint32_t totalClusters = 0;
};
// The older query, whose counts are 32-bit: 512-byte sectors and the
// smallest power-of-two cluster that keeps the counts in 32 bits; free
// clusters are those available to the caller.
std::optional<FreeSpaceClusters> diskFreeSpace(const std::string& root);

// The newer query is looked up at run time on the original system; tests
// switch it off here to exercise the fallback (diskFreeSpaceEx then fails
// with kErrorCallNotImplemented).
bool freeSpaceExAvailable();
void setFreeSpaceExAvailable(bool available);

}  // namespace platform
