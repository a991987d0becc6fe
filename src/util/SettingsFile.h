#pragma once
// The settings file both windows share, chosen once when a window is
// created: the companion backup product's VELOMARK.INI when it lies in the
// program's directory, so that both tools keep one set of settings, else
// our own VMK_ATLS.INI there (which need not exist yet).

#include <string>

namespace util {

inline constexpr const char* kCompanionSettingsName = "VELOMARK.INI";
inline constexpr const char* kOwnSettingsName = "VMK_ATLS.INI";

// `programDir`: Windows form, with or without its trailing backslash.
std::string SettingsFileName(const std::string& programDir);
// The same in the folder where the program keeps its files
// (platform::programDataDirectory).
std::string SettingsFileName();

}  // namespace util
