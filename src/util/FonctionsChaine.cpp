/*
 * Path helpers for Windows-form paths with a drive letter and backslashes. AddBackslash and
 * RemoveBackslash normalise the trailing separator that the other helpers rely on.
 * CreateDirectoryPath recurses up through parentPath to the first existing ancestor, then creates
 * each missing level on the way back down. DisplayNamePath and LongNamePath rebuild a path one
 * component at a time from the platform's stored name, keeping the typed component when none comes
 * back. ArchiveNameFromPath reduces a path to a bare name with an optional extension, and
 * IsFrenchUser picks its default from the locale variables.
 */
#include "util/FonctionsChaine.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/File.h"
#include "platform/ShellNames.h"
#include "platform/WinPath.h"
#include "util/Lg_Vmk.h"

namespace util {
namespace {

// The parent of "C:\a\b" is "C:\a"; of "C:\a" it is "C:\".
std::string parentPath(const std::string& path) {
  const size_t slash = path.rfind('\\');
  // With no backslash the path is its own parent, which callers take as the point where climbing
  // stops.
  if (slash == std::string::npos) return path;
  // In "C:\a" the only backslash sits at index 2 behind the drive colon, so the root keeps its
  // backslash and becomes "C:\"; "C:\" itself also maps to "C:\".
  if (slash == 2 && path.size() > 1 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, slash);
}

std::string storedName(const std::string& path) { return platform::displayName(path); }

bool exists(const std::string& path) {
  return platform::fileExists(path) || platform::directoryExists(path);
}

}  // namespace

std::string AddBackslash(const std::string& path) {
  if (path.empty() || path.back() == '\\') return path;
  return path + '\\';
}

std::string RemoveBackslash(const std::string& path) {
  if (!path.empty() && path.back() == '\\') return path.substr(0, path.size() - 1);
  return path;
}

bool DirectoryTest(const std::string& path) { return platform::directoryExists(path); }

void CreateDirectoryPath(const std::string& path) {
  if (path.empty()) throw std::runtime_error("Unable to create directory");
  const std::string dir = RemoveBackslash(path);
  // A result shorter than 3 characters is a bare drive ("C:") or nothing, and an existing
  // directory needs no work; either one ends the recursion.
  if (dir.size() < 3 || DirectoryTest(dir)) return;
  const std::string parent = parentPath(dir);
  // A path that cannot climb any further stops here without creating anything.
  if (parent == dir) return;
  // Parents are created first, so createDirectory always finds its parent in place; its outcome is
  // not checked here.
  CreateDirectoryPath(parent);
  platform::createDirectory(dir);
}

std::string DisplayNamePath(const std::string& path) {
  const std::string p = RemoveBackslash(path);
  // A bare "C:" is tested as "C:\" so the drive root counts as existing.
  if (p.empty() || !exists(p.size() == 2 && p[1] == ':' ? p + "\\" : p)) return p;
  if (p.find('\\') == std::string::npos) return p;
  std::string result = platform::upperCase(p.substr(0, 1)) + ":\\";
  const std::string withSlash = p + "\\";
  size_t from = withSlash.find('\\') + 1;
  for (size_t next; (next = withSlash.find('\\', from)) != std::string::npos; from = next + 1) {
    const std::string component = withSlash.substr(from, next - from);
    // Doubled backslashes yield empty components, which are skipped.
    if (component.empty()) continue;
    const std::string shown = storedName(withSlash.substr(0, next));
    result += (shown.empty() ? component : shown) + "\\";
  }
  return RemoveBackslash(result);
}

std::string LongNamePath(const std::string& path) {
  // "C:" and "C:\" are already as long as they get.
  if (path.size() <= 3) return path;
  const std::string drive = platform::extractFileDrive(path);
  const std::string rest = path.substr(drive.size());
  if (rest.empty() || rest == "\\") return RemoveBackslash(path);
  const std::string p = RemoveBackslash(path);
  const size_t slash = p.rfind('\\');
  if (slash == std::string::npos || slash < drive.size()) return p;
  const std::string parent = p.substr(0, slash);
  const std::string last = p.substr(slash + 1);
  const std::string found = storedName(p);
  // When the parent is the bare drive it gets its backslash back, so the recursion returns the
  // root as is and no extra separator is added; "C:\a\b" resolves "C:\a", then appends "\" and b's
  // stored name.
  return LongNamePath(parent.size() == drive.size() ? parent + "\\" : parent) +
         (parent.size() == drive.size() ? "" : "\\") + (found.empty() ? last : found);
}

std::string ArchiveNameFromPath(const std::string& text, bool selfExtractor, bool addExtension) {
  std::string a = text;
  if (a.empty()) a = IsFrenchUser() ? "SansNom" : kNoName;
  // A short text with a colon names a drive: "C:" and "C:\" both become "Dsk_C".
  if (a.find(':') != std::string::npos && a.size() <= 3)
    a = "Dsk_" + platform::upperCase(a.substr(0, 1));
  if (DirectoryTest(a)) a = LongNamePath(a);
  const std::string name = platform::extractFileName(a);
  // The match is case-insensitive and may fall anywhere in the name; only the last extension and
  // one leading '!' are removed.
  if (platform::upperCase(name).find(".VMK") != std::string::npos) {
    const std::string ext = platform::extractFileExt(name);
    a = name.substr(0, name.size() - ext.size());
    if (!a.empty() && a.front() == '!') a.erase(0, 1);
  }
  a = RemoveBackslash(a);
  // Only the text after the last backslash is kept.
  for (size_t slash; (slash = a.find('\\')) != std::string::npos;) a.erase(0, slash + 1);
  if (addExtension) {
    const std::string upper = platform::upperCase(a);
    if (selfExtractor) {
      // The extension test is a case-insensitive substring search, so "a.EXE.bak" gets nothing
      // added.
      if (upper.find(".EXE") == std::string::npos) a += ".exe";
    } else if (upper.find(".ZIP") == std::string::npos) {
      a += ".zip";
    }
  }
  return a;
}

bool IsFrenchUser() {
  // The first of these that is set names the language, as gettext decides.
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    const std::string v = value;
    // Accepts "fr", "fr_FR.UTF-8", "fr:en" and "fr@euro", but not "fra"; the first variable that
    // is set decides, even when it is not French.
    return v.size() >= 2 && (v[0] == 'f' || v[0] == 'F') && (v[1] == 'r' || v[1] == 'R') &&
           (v.size() == 2 || v[2] == '_' || v[2] == '.' || v[2] == ':' || v[2] == '@');
  }
  return false;
}

}  // namespace util

