#include <algorithm>

#include "cli/OperationCommands.h"
#include "platform/WinPath.h"

namespace cli {

std::string specForLibrary(const std::string& spec) {
  if (platform::isWindowsPath(spec)) return spec;
  if (!spec.empty() && spec.front() == '/') return platform::toWindowsPath(spec);
  // Kept relative: the zip library stores a relative spec's path as given,
  // where an absolute one would store the whole path from the root.
  std::string relative = spec;
  std::replace(relative.begin(), relative.end(), '/', '\\');
  return relative;
}

}  // namespace cli
