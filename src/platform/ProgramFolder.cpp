#include "platform/ProgramFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/WinPath.h"

namespace platform {

namespace {

std::string runningExecutable() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

// The permission bits decide, not access(): the superuser may write
// everywhere, yet a copy whose folder was made read-only (an installed
// package, a read-only prefix) must not receive settings and logs.
bool folderWritable(const std::string& host) {
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (::access(host.c_str(), W_OK) != 0) return false;  // read-only mount, or no right
  if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) != 0;
  if (st.st_gid == ::getegid()) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0 || ::geteuid() != 0;
}

// One folder level made for the owner only; an existing one is kept.
bool makeOwnerFolder(const std::string& host) {
  return ::mkdir(host.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string userDataFolder() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    base = std::string(home) + "/.local/share";
  } else {
    return {};
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // Missing levels of the data home are made as the XDG rules ask (0700).
  for (size_t slash = base.find('/', 1); slash != std::string::npos;
       slash = base.find('/', slash + 1)) {
    if (!makeOwnerFolder(base.substr(0, slash))) return {};
  }
  if (!makeOwnerFolder(base)) return {};
  const std::string folder = base + "/vmk_atlas";
  if (!makeOwnerFolder(folder)) return {};
  // A folder left wider by an earlier version, or made by hand, is narrowed;
  // one that is not ours, or not a folder, is not used.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return {};
  }
  if ((st.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return {};
  return folder + "/";
}

std::string withBackslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

}  // namespace

std::string programPath() {
  const std::string host = runningExecutable();
  return host.empty() ? std::string() : hostToWindows(host);
}

std::string programDirectory() {
  std::string host = runningExecutable();
  if (host.empty()) return {};
  host.erase(host.rfind('/') + 1);
  return withBackslash(hostToWindows(host));
}

std::string programDataDirectory() { return programDataDirectory(programDirectory()); }

std::string programDataDirectory(const std::string& programDir) {
  if (!programDir.empty()) {
    const std::string host = windowsToHost(programDir);
    if (!host.empty() && folderWritable(host)) return withBackslash(programDir);
  }
  // Without a per-user folder the program's directory is still named, so
  // that a write there fails and says so instead of landing elsewhere.
  const std::string user = userDataFolder();
  return user.empty() ? withBackslash(programDir) : withBackslash(hostToWindows(user));
}

}  // namespace platform
