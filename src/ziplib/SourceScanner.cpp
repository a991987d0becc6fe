#include "ziplib/SourceScanner.h"

#include <algorithm>
#include <cerrno>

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

SourceScanner::SourceScanner(const ZipRequest& request, std::vector<std::string> skipPaths,
                             UnfollowableLink onUnfollowable)
    : m_request(request), m_skipPaths(std::move(skipPaths)),
      m_onUnfollowable(std::move(onUnfollowable)) {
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

bool SourceScanner::takes(const std::string& winPath, const std::string& stored,
                          const platform::FileInfo& info, bool named) const {
  using namespace zipformat;
  if (!named && !m_request.hiddenFiles && (info.dosAttributes & (kDosHidden | kDosSystem)))
    return false;
  if (m_request.archiveOnly && !(info.dosAttributes & kDosArchive)) return false;
  if (excluded(winPath, stored, info.name)) return false;
  for (const std::string& skip : m_skipPaths)
    if (platform::sameTextIgnoringCase(skip, winPath)) return false;
  for (const platform::FileInfo& skip : m_skipFiles)
    if (skip.device == info.device && skip.inode == info.inode) return false;
  return true;
}

void SourceScanner::addFile(const std::string& winPath, const std::string& stored,
                            const platform::FileInfo& info, bool named, std::vector<SourceItem>& out) {
  if (takes(winPath, stored, info, named)) out.push_back(SourceItem{winPath, finalName(stored), info, {}});
}

bool SourceScanner::handledAsLink(const std::string& winPath, const std::string& stored,
                                  const platform::FileInfo& info, bool named,
                                  std::vector<SourceItem>& out) {
  if (!info.isSymlink) return false;
  if (!m_request.storeLinks && info.linkError == 0) return false;
  // What the link itself is: for a followed link `info` describes its target.
  std::optional<platform::FileInfo> self =
      info.linkError != 0 ? std::optional<platform::FileInfo>(info) : platform::linkInfo(winPath);
  if (!self) return true;  // gone meanwhile
  if (!takes(winPath, stored, *self, named)) return true;
  if (!m_request.storeLinks) {
    if (m_onUnfollowable) m_onUnfollowable(winPath, self->linkError);
    return true;
  }
  std::optional<std::string> target = platform::linkTarget(winPath);
  if (!target || target->empty()) return true;
  self->linkError = 0;
  self->size = target->size();
  out.push_back(SourceItem{winPath, finalName(stored), *self, std::move(*target)});
  return true;
}

void SourceScanner::addFolder(const std::string& winPath, const std::string& stored,
                              const platform::FileInfo& info, std::vector<SourceItem>& out) {
  if (m_request.noDirEntries || m_request.stripPaths || stored.empty()) return;
  if (excluded(winPath, stored, info.name)) return;
  out.push_back(SourceItem{winPath, finalName(stored) + "/", info, {}});
}

void SourceScanner::walk(const std::string& folder, const std::string& storedPrefix,
                         const std::string& pattern, std::vector<SourceItem>& out, int depth) {
  using namespace zipformat;
  const std::vector<platform::FileInfo> items = platform::listFolder(folder);
  for (const platform::FileInfo& f : items) {
    if (!matchWildcard(pattern, f.name)) continue;
    if (handledAsLink(folder + f.name, joinStored(storedPrefix, f.name), f, false, out)) continue;
    if (f.isDirectory) continue;
    addFile(folder + f.name, joinStored(storedPrefix, f.name), f, false, out);
  }
  if (!m_request.recurse || depth >= kMaxDepth) return;
  for (const platform::FileInfo& f : items) {
    if (!f.isDirectory || f.linkError != 0) continue;
    if (f.isSymlink && m_request.storeLinks) continue;  // stored above as a link, when it matched
    if (!m_request.hiddenFiles && (f.dosAttributes & (kDosHidden | kDosSystem))) continue;
    const std::string sub = folder + f.name;
    const std::string stored = joinStored(storedPrefix, f.name);
    if (excluded(sub, stored, f.name)) continue;
    const std::pair<uint64_t, uint64_t> identity{f.device, f.inode};
    if (std::find(m_walkPath.begin(), m_walkPath.end(), identity) != m_walkPath.end()) {
      // A linked folder leading back up the tree.
      if (m_onUnfollowable) m_onUnfollowable(sub, ELOOP);
      continue;
    }
    addFolder(sub, stored, f, out);
    m_walkPath.push_back(identity);
    walk(sub + "\\", stored, pattern, out, depth + 1);
    m_walkPath.pop_back();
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
  m_walkPath.clear();
  if (zipformat::hasWildcards(name)) {
    const size_t cut = given.find_last_of('\\');
    const std::string givenFolder = cut == std::string::npos ? "" : given.substr(0, cut + 1);
    const std::string folder = platform::extractFilePath(full);
    if (auto start = platform::fileInfo(folder)) m_walkPath.emplace_back(start->device, start->inode);
    walk(folder, storedPathOf(givenFolder), name, out, 0);
    return out;
  }
  const std::string stored = storedPathOf(given);
  std::optional<platform::FileInfo> info = platform::fileInfo(full);
  if (!info) {
    // Perhaps a link that cannot be followed: it is named, not missing.
    info = platform::linkInfo(full);
    if (!info || info->linkError == 0) return out;
  }
  if (handledAsLink(full, stored, *info, true, out)) return out;
  if (info->isDirectory) {
    addFolder(full, stored, *info, out);
    m_walkPath.emplace_back(info->device, info->inode);
    walk(withBackslash(full), stored, "*", out, 0);
  } else {
    addFile(full, stored, *info, true, out);
  }
  return out;
}

}  // namespace ziplib
