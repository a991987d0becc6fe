/*
 * Reads and writes history lists through the platform INI object. ReadHistory fetches as many
 * n-indexed keys as the section has, drops blank values and cuts long ones, and then picks `last`.
 * WriteHistory erases the section first, so the keys of an earlier, longer list do not linger.
 * DriveRootHistory turns the logical-drive bit mask into root paths.
 */
#include "util/HistoryStore.h"

#include "platform/ProfileString.h"
#include "platform/Volume.h"

namespace util {
namespace {

constexpr size_t kMaxValueLength = 1023;

void cut(std::string& value) {
  if (value.size() > kMaxValueLength) value.resize(kMaxValueLength);
}

}  // namespace

std::optional<HistoryList> ReadHistory(const std::string& iniFile, const std::string& section,
                                       const std::optional<std::string>& defaultEntry) {
  const platform::IniFile ini(iniFile);
  const std::vector<std::string> keys = ini.readSectionKeys(section);
  HistoryList list;
  if (keys.empty() && defaultEntry) {
    list.entries.push_back(*defaultEntry);
  } else {
    // `last` is among the keys, so this tries one index past the entries.
    for (size_t i = 0; i < keys.size(); ++i) {
      std::string value = ini.readString(section, "n" + std::to_string(i));
      cut(value);
      if (!value.empty()) list.entries.push_back(value);
    }
  }
  if (list.entries.empty()) return std::nullopt;
  // `last` is read only when the section had keys; a list made from the default entry falls back
  // to that entry.
  if (!keys.empty()) list.last = ini.readString(section, "last");
  cut(list.last);
  if (list.last.empty()) list.last = list.entries.front();
  return list;
}

void WriteHistory(const std::string& iniFile, const std::string& section,
                  const std::vector<std::string>& entries, const std::string& last) {
  platform::IniFile ini(iniFile);
  // Without the erase, n5 from an earlier six-entry list would survive a write of three entries.
  ini.eraseSection(section);
  for (size_t i = 0; i < entries.size(); ++i)
    ini.writeString(section, "n" + std::to_string(i), entries[i]);
  ini.writeString(section, "last", last);
}

std::vector<std::string> DriveRootHistory() {
  std::vector<std::string> roots;
  const uint32_t mask = platform::logicalDrives();
  for (int bit = 0; bit < 26; ++bit)
    if (mask & (1u << bit)) roots.push_back(std::string(1, static_cast<char>('A' + bit)) + ":\\");
  return roots;
}

}  // namespace util
