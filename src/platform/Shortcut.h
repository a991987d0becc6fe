#pragma once
// Shortcut files: shell links (.lnk, the binary shell-link layout) and
// freedesktop desktop entries (.desktop), which play the same part here.
//
// Of a shell link we read the target path and the arguments. The target is
// taken from the link-information block (network form preferred: share name
// plus path suffix, else local base path plus suffix); a link without that
// block falls back to its relative path, taken from the link's own folder.
// Strings are UTF-16 or ANSI as the link's flags say. Every offset and count
// is checked against the bytes read; a damaged link gives nullopt.
//
// Of a desktop entry we read Exec (program and arguments, field codes
// removed; a host program path is turned into Windows form) or, for a Link
// entry, URL.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct ShortcutTarget {
  std::string path;       // Windows form for files, as stored for URLs/network
  std::string arguments;
};

// By file name extension: ".desktop" is read as a desktop entry, anything
// else as a shell link.
std::optional<ShortcutTarget> readShortcut(const std::string& winPath);

std::optional<ShortcutTarget> parseShellLink(std::string_view bytes);
// `linkFolder` (Windows form, with trailing backslash) resolves relative
// targets.
std::optional<ShortcutTarget> parseShellLink(std::string_view bytes, const std::string& linkFolder);
std::optional<ShortcutTarget> parseDesktopEntry(std::string_view text);

}  // namespace platform
