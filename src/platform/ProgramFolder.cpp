/*
 * Finds the running executable through /proc/self/exe and reports its path and folder in Windows
 * form. The data folder is the program folder when that folder is writable, and otherwise a
 * per-user "vmk_atlas" folder under the XDG data home, created on demand. The folders returned end
 * in a backslash.
 */
#include "platform/ProgramFolder.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/WinPath.h"

namespace platform {

namespace {

std::string runningExecutable() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace

std::string programPath() {
  const std::string host = runningExecutable();
  return host.empty() ? std::string() : hostToWindows(host);
}

std::string programDirectory() {
  std::string host = runningExecutable();
  if (host.empty()) return {};
  // The trailing '/' is kept, so "/opt/app/bin/tool" becomes "/opt/app/bin/".
  host.erase(host.rfind('/') + 1);
  std::string folder = hostToWindows(host);
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

std::string programDataDirectory() {
  const std::string folder = programDirectory();
  const std::string host = windowsToHost(folder);
  if (!host.empty() && ::access(host.c_str(), W_OK) == 0) return folder;
  std::string data;
  // XDG_DATA_HOME counts only when it is an absolute path; with neither it nor HOME set, the
  // program folder is returned even though it is not writable.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    data = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    data = std::string(home) + "/.local/share";
  } else {
    return folder;
  }
  data += "/vmk_atlas/";
  std::error_code ignored;
  // Errors are ignored: the folder is returned even when it could not be created.
  std::filesystem::create_directories(data, ignored);
  std::string win = hostToWindows(data);
  if (!win.empty() && win.back() != '\\') win += '\\';
  return win;
}

}  // namespace platform
