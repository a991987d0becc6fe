/*
 * Answers version queries from a program's in-memory block. It lists each table's language and
 * code-page pair, and it finds a string item by a "\StringFileInfo\LLLLCCCC\Name" path.
 */
#include "platform/VersionInfo.h"

#include <cstdio>

#include "platform/WinPath.h"

namespace platform {

std::vector<std::pair<uint16_t, uint16_t>> versionTranslations(const VersionBlock& block) {
  std::vector<std::pair<uint16_t, uint16_t>> out;
  for (const auto& table : block.tables) out.emplace_back(table.language, table.codePage);
  return out;
}

std::optional<std::string> verQueryValue(const VersionBlock& block, std::string_view subBlock) {
  constexpr std::string_view kPrefix = "\\StringFileInfo\\";
  // The length must exceed the prefix plus 9, which leaves room for 8 digits, a backslash and at
  // least one name character. This makes rest[8] safe to read.
  if (subBlock.size() <= kPrefix.size() + 9 ||
      !sameTextIgnoringCase(subBlock.substr(0, kPrefix.size()), kPrefix))
    return std::nullopt;
  const std::string_view rest = subBlock.substr(kPrefix.size());
  if (rest[8] != '\\') return std::nullopt;
  const std::string_view translation = rest.substr(0, 8);
  const std::string_view name = rest.substr(9);
  for (const auto& table : block.tables) {
    char digits[9];
    // Language 0x040C with code page 0x04E4 gives "040C04E4". Nine bytes hold the eight digits and
    // the terminator.
    std::snprintf(digits, sizeof digits, "%04X%04X", table.language, table.codePage);
    if (!sameTextIgnoringCase(translation, digits)) continue;
    // If no item matches, the search goes on to later tables with the same pair.
    for (const auto& [itemName, value] : table.items)
      if (itemName == name) return value;
  }
  return std::nullopt;
}

}  // namespace platform
