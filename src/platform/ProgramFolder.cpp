#include "platform/ProgramFolder.h"

#include <unistd.h>

#include <climits>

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

}  // namespace platform
