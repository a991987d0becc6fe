#include "platform/ProgramFolder.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/WinPath.h"

namespace platform {

std::string programDirectory() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  std::string host(buffer, static_cast<size_t>(n));
  host.erase(host.rfind('/') + 1);
  std::string folder = hostToWindows(host);
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

std::string programDataDirectory() {
  const std::string folder = programDirectory();
  if (!folder.empty()) {
    const std::string host = windowsToHost(folder);
    if (!host.empty() && ::access(host.c_str(), W_OK) == 0) return folder;
  }
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/share";
  } else {
    return folder;
  }
  const std::string own = base + "/vmk_atlas/";
  std::error_code ignored;
  std::filesystem::create_directories(own, ignored);
  std::string result = hostToWindows(own);
  if (!result.empty() && result.back() != '\\') result += '\\';
  return result;
}

}  // namespace platform
