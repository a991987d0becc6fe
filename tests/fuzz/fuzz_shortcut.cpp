// Shortcut files come from anywhere on the disk: the shell-link reader and
// the desktop-entry reader must answer any bytes without reading outside
// them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Shortcut.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto target = platform::parseShellLink(bytes, "C:\\links\\")) {
    (void)target->path.size();
    (void)target->arguments.size();
  }
  if (auto entry = platform::parseDesktopEntry(bytes)) (void)entry->path.size();
  return 0;
}
