#include "platform/ProgramFolder.h"

#include <unistd.h>

#include <climits>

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
  host.erase(host.rfind('/') + 1);
  std::string folder = hostToWindows(host);
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

}  // namespace platform
