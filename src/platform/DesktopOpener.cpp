/*
 * Starts the desktop's opener on a target and extracts the folder from explorer-style arguments.
 * Finding a program on the path and starting it go through findInPath and spawnHost.
 */
#include "platform/DesktopOpener.h"

#include <cstdlib>

#include "platform/Volume.h"

namespace platform {

std::optional<ChildProcess> openWithDesktop(const std::string& target) {
  if (target.empty()) return std::nullopt;
  if (const char* opener = std::getenv("VMK_DESKTOP_OPENER"); opener && *opener)
    return spawnHost({opener, target});
  if (const std::string xdg = findInPath("xdg-open"); !xdg.empty()) return spawnHost({xdg, target});
  if (const std::string gio = findInPath("gio"); !gio.empty())
    return spawnHost({gio, "open", target});
  // When no opener exists, the caller sees file-not-found as the last error.
  setLastError(kErrorFileNotFound);
  return std::nullopt;
}

std::string explorerFolderArgument(const std::string& arguments) {
  std::string rest = arguments;
  // Switches come first, each followed by a comma; what remains is the
  // folder, which may itself hold commas.
  for (;;) {
    const size_t start = rest.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    rest.erase(0, start);
    // Each leading part that starts with '/' or ':' is removed up to its comma. Trace:
    // "/e,/select,C:\a,b" leaves "C:\a,b". A switch with no comma after it leaves no folder, so
    // the result is "".
    if (rest.front() != '/' && rest.front() != ':') break;
    const size_t comma = rest.find(',');
    if (comma == std::string::npos) return {};
    rest.erase(0, comma + 1);
  }
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
  // Quotes are stripped only when both ends hold one.
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
    rest = rest.substr(1, rest.size() - 2);
  return rest;
}

}  // namespace platform
