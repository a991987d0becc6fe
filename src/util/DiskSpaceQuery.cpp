/*
 * Reports a drive's free space and readiness through platform volume calls; the two functions
 * share no state.
 */
#include "util/DiskSpaceQuery.h"

#include <string>

#include "platform/DriveProbe.h"
#include "platform/Volume.h"
#include "platform/WinPath.h"

namespace util {

int64_t FreeBytesOnDrive(int drive) {
  std::string root;
  if (drive == 0) {
    // Drive 0 takes the drive part of the current directory and appends a backslash to make its
    // root.
    root = platform::extractFileDrive(platform::currentDirectory()) + "\\";
  } else {
    if (drive < 1 || drive > 26) return -1;
    // Drive 3, for example, gives "C:\".
    root = std::string(1, static_cast<char>('A' + drive - 1)) + ":\\";
  }
  if (platform::freeSpaceExAvailable()) {
    const auto space = platform::diskFreeSpaceEx(root);
    return space ? space->freeBytesAvailable : -1;
  }
  const auto clusters = platform::diskFreeSpace(root);
  if (!clusters) return -1;
  // Starting from a 64-bit value keeps the product from wrapping at 32 bits on large drives.
  return int64_t{clusters->freeClusters} * clusters->sectorsPerCluster * clusters->bytesPerSector;
}

int DriveReadiness(char letter) {
  // Critical errors fail quietly instead of prompting while the root is probed, and the previous
  // mode is restored before the result is mapped.
  const uint32_t previousMode = platform::setErrorMode(platform::kSemFailCriticalErrors);
  const uint32_t error = platform::searchDriveRoot(letter);
  platform::setErrorMode(previousMode);
  switch (error) {
    case platform::kErrorSuccess: return 3;
    case platform::kErrorFileNotFound: return 2;
    case platform::kErrorPathNotFound:
    case platform::kErrorNotReady:
    case platform::kErrorInvalidDrive: return 0;
    default: return 1;
  }
}

}  // namespace util
