/*
 * Finds the program the desktop opens a document with. findExecutable turns the Windows-form path
 * into a host path and asks Qt's MIME database for the file's type. defaultApplicationFor then
 * tries that type's candidate names in order. For each name, defaultForExactType searches the
 * mimeapps.list files and then the mimeinfo.cache files, and entryFile turns each desktop-file id
 * into an installed file. The first file found is parsed, and its program is returned in Windows
 * form.
 */
#include "platform/qt/DocumentAssociation.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QStringList>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "platform/File.h"
#include "platform/Process.h"
#include "platform/Shortcut.h"
#include "platform/WinPath.h"

namespace platform {
namespace {

// An empty variable counts as unset, so XDG_DATA_HOME="" still falls back to ~/.local/share.
std::string envOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// Empty items are dropped, so "a::b:" yields {"a", "b"}.
std::vector<std::string> splitList(const std::string& list) {
  std::vector<std::string> out;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ':'))
    if (!item.empty()) out.push_back(item);
  return out;
}

std::string home() { return envOr("HOME", "/"); }

std::vector<std::string> dataDirs() {
  // The user's data folder comes first, so its entries are found before system ones.
  std::vector<std::string> dirs{envOr("XDG_DATA_HOME", home() + "/.local/share")};
  for (auto& d : splitList(envOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))) dirs.push_back(d);
  return dirs;
}

std::vector<std::string> mimeAppsLists() {
  // Search order: the user's config file, then each config folder, then each data folder's
  // applications/mimeapps.list.
  std::vector<std::string> files{envOr("XDG_CONFIG_HOME", home() + "/.config") + "/mimeapps.list"};
  for (auto& d : splitList(envOr("XDG_CONFIG_DIRS", "/etc/xdg"))) files.push_back(d + "/mimeapps.list");
  for (auto& d : dataDirs()) files.push_back(d + "/applications/mimeapps.list");
  return files;
}

// The desktop entries a list file names for a type in one of its sections.
std::vector<std::string> entriesIn(const std::string& file, const std::string& section,
                                   const std::string& mimeType) {
  // A missing file reads as no lines and gives an empty list. Section headers are compared whole,
  // brackets included.
  std::ifstream in(file);
  std::string line, current;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      current = line;
      continue;
    }
    if (current != section) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos || line.substr(0, eq) != mimeType) continue;
    std::vector<std::string> ids;
    std::stringstream values(line.substr(eq + 1));
    std::string id;
    while (std::getline(values, id, ';'))
      if (!id.empty()) ids.push_back(id);
    // The first line for the type in the section decides; a later duplicate key is never read.
    return ids;
  }
  return {};
}

// The entry file of a desktop-file id, "" when not installed. An id
// "vendor-app.desktop" may also live at "vendor/app.desktop".
std::string entryFile(const std::string& id) {
  for (const auto& dir : dataDirs()) {
    std::string candidate = dir + "/applications/" + id;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
    std::string nested = id;
    // Dashes become slashes one at a time from the left, so "a-b-c.desktop" also tries
    // "a/b-c.desktop" and then "a/b/c.desktop".
    for (size_t dash; (dash = nested.find('-')) != std::string::npos;) {
      nested[dash] = '/';
      candidate = dir + "/applications/" + nested;
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
    }
  }
  return {};
}

std::string defaultForExactType(const std::string& mimeType) {
  for (const auto& list : mimeAppsLists()) {
    // Both sections of one list file are tried before the next file. An id whose entry is not
    // installed is skipped, not returned.
    for (const char* section : {"[Default Applications]", "[Added Associations]"}) {
      for (const auto& id : entriesIn(list, section, mimeType)) {
        const std::string file = entryFile(id);
        if (!file.empty()) return file;
      }
    }
  }
  // The caches are read only when no list file names an installed entry.
  for (const auto& dir : dataDirs()) {
    for (const auto& id : entriesIn(dir + "/applications/mimeinfo.cache", "[MIME Cache]", mimeType)) {
      const std::string file = entryFile(id);
      if (!file.empty()) return file;
    }
  }
  return {};
}

}  // namespace

std::string defaultApplicationFor(const std::string& mimeType) {
  const QMimeDatabase db;
  const QMimeType type = db.mimeTypeForName(QString::fromStdString(mimeType));
  // Candidates in order: the name as given, then the canonical name, then every ancestor as Qt
  // lists them.
  std::vector<std::string> candidates{mimeType};
  if (type.isValid()) {
    // mimeTypeForName resolves aliases, so the canonical name can differ from the one passed in.
    if (type.name().toStdString() != mimeType) candidates.push_back(type.name().toStdString());
    for (const QString& parent : type.allAncestors()) candidates.push_back(parent.toStdString());
  }
  for (const auto& candidate : candidates) {
    const std::string file = defaultForExactType(candidate);
    if (!file.empty()) return file;
  }
  return {};
}

std::optional<std::string> findExecutable(const std::string& documentPath) {
  // A path with no host form gives "" and ends the search with nullopt.
  const std::string host = windowsToHost(toWindowsPath(documentPath));
  struct stat st {};
  if (host.empty() || ::stat(host.c_str(), &st) != 0) return std::nullopt;
  const QMimeDatabase db;
  const QMimeType type = db.mimeTypeForFile(QString::fromStdString(host));
  if (!type.isValid()) return std::nullopt;
  const std::string entry = defaultApplicationFor(type.name().toStdString());
  if (entry.empty()) return std::nullopt;
  std::ifstream in(entry, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const auto target = parseDesktopEntry(text.str());
  // An entry that cannot be parsed, or that names no program, counts as no association.
  if (!target || target->path.empty()) return std::nullopt;
  // A Windows-form program is returned as is. Any other program is looked up with findInPath and
  // converted back; no hit gives nullopt.
  if (isWindowsPath(target->path)) return target->path;
  const std::string inPath = findInPath(target->path);
  if (inPath.empty()) return std::nullopt;
  return hostToWindows(inPath);
}

}  // namespace platform
