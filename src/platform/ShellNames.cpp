/*
 * Gives the on-disk name of an existing Windows-form path after checking on the host that it
 * exists.
 */
#include "platform/ShellNames.h"

#include <sys/stat.h>

#include "platform/WinPath.h"

namespace platform {

std::string displayName(const std::string& winPath) {
  std::string path = winPath;
  // A root such as "C:\" (size 3) keeps its backslash and becomes "C:" below, while "C:\dir\"
  // loses it and gives "dir".
  if (path.size() > 3 && path.back() == '\\') path.pop_back();
  const std::string host = windowsToHost(path);
  struct stat st {};
  if (host.empty() || ::stat(host.c_str(), &st) != 0) return {};
  if (path.size() <= 3 && path.size() >= 2 && path[1] == ':') return upperCase(path.substr(0, 2));
  const size_t slash = host.rfind('/');
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

}  // namespace platform
