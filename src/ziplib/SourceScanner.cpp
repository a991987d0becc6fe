#include "ziplib/SourceScanner.h"

#include "platform/WinPath.h"
#include "ziplib/StoredName.h"
#include "zipformat/Wildcard.h"
#include "zipformat/ZipFormat.h"

namespace ziplib {
namespace {

// Deep enough for any real tree, and a stop for folder loops the host may
// build with bind mounts.
constexpr int kMaxDepth = 256;

std::string joinStored(const std::string& prefix, const std::string& name) {
  if (prefix.empty()) return name;
  return prefix.back() == '/' ? prefix + name : prefix + "/" + name;
}

std::string withBackslash(const std::string& folder) {
  return !folder.empty() && folder.back() == '\\' ? folder : folder + "\\";
}

}  // namespace

SourceScanner::SourceScanner(const ZipRequest& request, std::vector<std::string> skipPaths)
    : m_request(request), m_skipPaths(std::move(skipPaths)) {
  for (const std::string& path : m_skipPaths)
    if (auto info = platform::fileInfo(path)) m_skipFiles.push_back(*info);
}

std::string SourceScanner::finalName(const std::string& stored) const {
  std::string name = stored;
  if (m_request.stripPaths) name = storedFileName(stored);
  if (m_request.forceDos) name = dosStoredName(name);
  return name;
}

bool SourceScanner::excluded(const std::string& winPath, const std::string& stored,
                             const std::string& name) const {
  for (const std::string& pattern : m_request.excludes) {
    if (zipformat::matchWildcard(pattern, name) || zipformat::matchWildcard(pattern, stored) ||
        zipformat::matchWildcard(pattern, winPath))
      return true;
  }
  return false;
}

void SourceScanner::addFile(const std::string& winPath, const std::string& stored,
                            const platform::FileInfo& info, bool named, std::vector<SourceItem>& out) {
  using namespace zipformat;
  if (!named && !m_request.hiddenFiles && (info.dosAttributes & (kDosHidden | kDosSystem)))
    return;
  if (m_request.archiveOnly && !(info.dosAttributes & kDosArchive)) return;
  if (excluded(winPath, stored, info.name)) return;
  for (const std::string& skip : m_skipPaths)
    if (platform::sameTextIgnoringCase(skip, winPath)) return;
  for (const platform::FileInfo& skip : m_skipFiles)
    if (skip.device == info.device && skip.inode == info.inode) return;
  out.push_back(SourceItem{winPath, finalName(stored), info});
}

void SourceScanner::addFolder(const std::string& winPath, const std::string& stored,
                              const platform::FileInfo& info, std::vector<SourceItem>& out) {
  if (m_request.noDirEntries || m_request.stripPaths || stored.empty()) return;
  if (excluded(winPath, stored, info.name)) return;
  out.push_back(SourceItem{winPath, finalName(stored) + "/", info});
}

void SourceScanner::walk(const std::string& folder, const std::string& storedPrefix,
                         const std::string& pattern, std::vector<SourceItem>& out, int depth) {
  using namespace zipformat;
  const std::vector<platform::FileInfo> items = platform::listFolder(folder);
  for (const platform::FileInfo& f : items) {
    if (f.isDirectory || !matchWildcard(pattern, f.name)) continue;
    addFile(folder + f.name, joinStored(storedPrefix, f.name), f, false, out);
  }
  if (!m_request.recurse || depth >= kMaxDepth) return;
  for (const platform::FileInfo& f : items) {
    // Linked folders are not followed: they may lead back up the tree.
    if (!f.isDirectory || f.isSymlink) continue;
    if (!m_request.hiddenFiles && (f.dosAttributes & (kDosHidden | kDosSystem))) continue;
    const std::string sub = folder + f.name;
    const std::string stored = joinStored(storedPrefix, f.name);
    if (excluded(sub, stored, f.name)) continue;
    addFolder(sub, stored, f, out);
    walk(sub + "\\", stored, pattern, out, depth + 1);
  }
}

std::vector<SourceItem> SourceScanner::scan(const std::string& spec) {
  std::vector<SourceItem> out;
  std::string given = spec;
  for (char& c : given)
    if (c == '/') c = '\\';
  while (given.size() > 1 && given.back() == '\\' &&
         !(given.size() == 3 && given[1] == ':'))
    given.pop_back();
  const std::string full = platform::expandFileName(given);
  const std::string name = platform::extractFileName(full);
  if (zipformat::hasWildcards(name)) {
    const size_t cut = given.find_last_of('\\');
    const std::string givenFolder = cut == std::string::npos ? "" : given.substr(0, cut + 1);
    walk(platform::extractFilePath(full), storedPathOf(givenFolder), name, out, 0);
    return out;
  }
  const std::optional<platform::FileInfo> info = platform::fileInfo(full);
  if (!info) return out;
  const std::string stored = storedPathOf(given);
  if (info->isDirectory) {
    addFolder(full, stored, *info, out);
    walk(withBackslash(full), stored, "*", out, 0);
  } else {
    addFile(full, stored, *info, true, out);
  }
  return out;
}

}  // namespace ziplib
