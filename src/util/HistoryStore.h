#pragma once
// History lists kept in one INI section per list: keys n0, n1, ... for the
// entries in order and `last` for the text last chosen. Storage only; the
// combo boxes that show the lists are in ComboIniStock.h.

#include <optional>
#include <string>
#include <vector>

namespace util {

struct HistoryList {
  std::vector<std::string> entries;  // none blank, each cut to 1023 bytes
  std::string last;                  // the text to show; entries[0] when none was kept
};

// The list of the section. A missing or empty section gives [defaultEntry]
// when one is given; nullopt when there is nothing to load.
std::optional<HistoryList> ReadHistory(const std::string& iniFile, const std::string& section,
                                       const std::optional<std::string>& defaultEntry);
// Writes the section anew: the entries in order, then `last`.
void WriteHistory(const std::string& iniFile, const std::string& section,
                  const std::vector<std::string>& entries, const std::string& last);
// The roots of the defined drives ("A:\", "C:\", ...), in letter order.
std::vector<std::string> DriveRootHistory();

}  // namespace util
