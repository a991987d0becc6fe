/*
 * Resolves a drive letter's root to a host folder, opens it, and reports success at the first
 * entry other than "." or "..". A resolution error passes through; an empty path with no error
 * becomes path-not-found.
 */
#include "platform/DriveProbe.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/HostFs.h"
#include "platform/Volume.h"
#include "platform/WinPath.h"

namespace platform {

uint32_t searchDriveRoot(char letter) {
  uint32_t error = kErrorSuccess;
  const std::string host = resolveHostPath(std::string(1, letter) + ":\\", error);
  if (host.empty()) return error == kErrorSuccess ? kErrorPathNotFound : error;
  // The unique_ptr closes the folder on every return.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(host.c_str()), ::closedir);
  if (!dir) {
    // A simulated drive whose medium folder vanished has no medium.
    return errno == ENOENT ? kErrorNotReady : host::errorFromErrno(errno);
  }
  while (const dirent* entry = ::readdir(dir.get()))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      return kErrorSuccess;
  return kErrorFileNotFound;
}

}  // namespace platform
