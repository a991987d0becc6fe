#pragma once
// Version information compiled into a program, read with the original
// system's queries.
//
// A program defines its block once (programVersionBlock(), defined beside
// the program) and reads it with verQueryValue, addressed as on the
// original system:
//   "\VarFileInfo\Translation"           -> language and code page pairs
//   "\StringFileInfo\040C04E4\FileVersion" -> one string item
// Language and code page in the path are 4 + 4 hexadecimal digits, matched
// ignoring case; item names match exactly.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct VersionStringTable {
  uint16_t language = 0;   // e.g. 0x040C
  uint16_t codePage = 0;   // e.g. 0x04E4
  std::vector<std::pair<std::string, std::string>> items;  // name, value
};

struct VersionBlock {
  std::vector<VersionStringTable> tables;  // the first is listed first
};

// The running program's block; defined by the program.
const VersionBlock& programVersionBlock();

// The translations of "\VarFileInfo\Translation" in order.
std::vector<std::pair<uint16_t, uint16_t>> versionTranslations(const VersionBlock& block);

// A string item for a "\StringFileInfo\LLLLCCCC\Name" path; nullopt when the
// path, the table or the item is missing.
std::optional<std::string> verQueryValue(const VersionBlock& block, std::string_view subBlock);

}  // namespace platform
