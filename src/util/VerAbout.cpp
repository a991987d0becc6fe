/*
 * Looks up one standard string item in the program's version block under the block's first
 * translation, returning empty whenever a step finds nothing.
 */
#include "util/VerAbout.h"

#include <cstdio>

#include "platform/VersionInfo.h"

namespace util {

std::string ReadVersionValue(int index) {
  static constexpr const char* kItems[] = {"CompanyName",      "FileDescription", "FileVersion",
                                           "InternalName",     "LegalCopyright",  "OriginalFilename",
                                           "ProductName",      "ProductVersion"};
  // An out-of-range index gives an empty result before the block is touched.
  if (index < 0 || index >= static_cast<int>(std::size(kItems))) return {};
  const platform::VersionBlock& block = platform::programVersionBlock();
  const auto translations = platform::versionTranslations(block);
  if (translations.empty()) return {};
  char digits[9];
  // Language and code page become eight hex digits: 0x040C and 0x04E4 give "040C04E4", with the
  // ninth byte holding the terminator.
  std::snprintf(digits, sizeof digits, "%04X%04X", translations[0].first, translations[0].second);
  const auto value = platform::verQueryValue(
      block, std::string("\\StringFileInfo\\") + digits + "\\" + kItems[index]);
  return value.value_or(std::string());
}

}  // namespace util
