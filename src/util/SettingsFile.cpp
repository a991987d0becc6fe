/*
 * Builds the settings path in the given folder, preferring the companion file when it exists and
 * falling back to the program's own name; AddBackslash makes "C:\Prog" and "C:\Prog\" give the
 * same result.
 */
#include "util/SettingsFile.h"

#include "platform/File.h"
#include "platform/ProgramFolder.h"
#include "util/FonctionsChaine.h"

namespace util {

std::string SettingsFileName(const std::string& programDir) {
  const std::string folder = AddBackslash(programDir);
  const std::string companion = folder + kCompanionSettingsName;
  if (platform::fileExists(companion)) return companion;
  return folder + kOwnSettingsName;
}

std::string SettingsFileName() { return SettingsFileName(platform::programDataDirectory()); }

}  // namespace util
