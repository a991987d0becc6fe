/*
 * Turns the caller's file specs into a compact SourceList of files, links and folder entries to
 * add. scan() resolves one spec: a wildcard name walks its folder with that pattern, a named
 * folder is walked with "*", and a named file or link is added directly. walk() lists a folder,
 * adds its matching files, then decides each subfolder once and recurses depth-first, while up to
 * kMaxAhead subfolder listings run ahead on the WorkerPool. SourceList keeps small records with
 * their names packed in a block pool, and keeps stored names, Windows paths and link targets in
 * side maps only where they differ from what the folder and name derive.
 */
#include "ziplib/SourceScanner.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>

#include "platform/WinPath.h"
#include "libabi/LibraryRecords.h"
#include "ziplib/StoredName.h"
#include "ziplib/ZipLibraryError.h"
#include "zipformat/Wildcard.h"
#include "zipformat/WorkerPool.h"
#include "zipformat/ZipFormat.h"

namespace ziplib {
namespace {

// Deep enough for any real tree, and a stop for folder loops the host may
// build with bind mounts.
constexpr int kMaxDepth = 256;

// Folders listed ahead at most: enough to keep the workers busy while the
// calling thread takes in a listing, few enough that their listings cost
// little memory whatever the tree.
constexpr size_t kMaxAhead = 8;

// A stored name in a folder's stored prefix, into `out` (whose storage is
// reused).
void joinStoredInto(std::string_view prefix, std::string_view name, std::string& out) {
  // An empty prefix gives the name alone; "a" + "b" and "a/" + "b" both give "a/b".
  out.assign(prefix);
  if (!prefix.empty() && prefix.back() != '/') out += '/';
  out += name;
}

std::string joinStored(std::string_view prefix, std::string_view name) {
  std::string s;
  s.reserve(prefix.size() + 1 + name.size() + 1);
  joinStoredInto(prefix, name, s);
  return s;
}

std::string withBackslash(const std::string& folder) {
  // "C:\x" becomes "C:\x\"; an empty folder becomes "\".
  return !folder.empty() && folder.back() == '\\' ? folder : folder + "\\";
}

bool isAscii(const std::string& s) {
  // True for an empty string as well.
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether `path` (`ascii` when it is) upper-cased is `key`. Checked for
// every file listed, so an ASCII path (which keeps its length when
// upper-cased) is compared in place, and only other paths are upper-cased
// whole.
bool upperCaseIs(const std::string& path, bool ascii, const std::string& key) {
  // Upper-casing a non-ASCII path may change its length, so it is compared only after a full
  // conversion.
  if (!ascii) return platform::upperCase(path) == key;
  if (path.size() != key.size()) return false;
  for (size_t i = 0; i < path.size(); ++i) {
    // Only a to z are mapped; the keys were upper-cased whole by platform::upperCase in the
    // constructor.
    const char c = path[i] >= 'a' && path[i] <= 'z' ? static_cast<char>(path[i] - 'a' + 'A') : path[i];
    if (c != key[i]) return false;
  }
  return true;
}

std::string withSlash(std::string host) {
  // An empty host path becomes "/".
  if (host.empty() || host.back() != '/') host += '/';
  return host;
}

}  // namespace

// ---- SourceList --------------------------------------------------------------

uint32_t SourceList::NamePool::add(std::string_view name) {
  // A name that does not fit in the rest of the current block starts a new block, so no name
  // straddles two blocks, and the returned offset is block index times kBlock plus the position
  // within the block.
  if (m_used + name.size() > kBlock) {
    // kMaxBlocks bounds the memory the names take; beyond it the whole add fails with a write
    // error.
    if (m_blocks.size() == kMaxBlocks)
      throw ZipLibraryError(vmklib::zp::kErrWrite, "Too many files to add in one go.");
    m_blocks.push_back(std::make_unique<char[]>(kBlock));
    m_used = 0;
  }
  const auto where = static_cast<uint32_t>((m_blocks.size() - 1) * kBlock + m_used);
  std::memcpy(m_blocks.back().get() + m_used, name.data(), name.size());
  m_used += name.size();
  return where;
}

uint32_t SourceList::addFolder(std::string winPath, std::string hostPath, std::string storedPrefix) {
  m_folders.push_back(Folder{std::move(winPath), std::move(hostPath), std::move(storedPrefix)});
  // The returned index is what records store as their folder.
  return static_cast<uint32_t>(m_folders.size() - 1);
}

std::string SourceList::derivedStoredName(const Record& r) const {
  std::string s;
  derivedStoredName(r, s);
  return s;
}

void SourceList::derivedStoredName(const Record& r, std::string& out) const {
  // Folders get a trailing '/', as their stored names in the archive need it.
  joinStoredInto(m_folders[r.folder].storedPrefix, name(r), out);
  if (r.dosAttributes & kFolderBit) out += '/';
}

void SourceList::add(uint32_t folder, const platform::FileInfo& info, const std::string& winPath,
                     const std::string& storedName, std::string linkTarget) {
  // nameLength is held in eight bits, so longer names are rejected rather than truncated.
  if (info.name.size() > UINT8_MAX)
    throw ZipLibraryError(vmklib::zp::kErrSourceOpen, "A name longer than 255 bytes: " + winPath);
  // Record indexes are the uint32 keys of the side maps.
  if (m_records.size() >= UINT32_MAX - 1)
    throw ZipLibraryError(vmklib::zp::kErrWrite, "Too many files to add in one go.");
  Record r;
  r.nameAt = m_names.add(info.name);
  r.nameLength = static_cast<uint8_t>(info.name.size());
  r.size = info.size;
  r.modified = static_cast<int64_t>(info.modified);
  r.modifiedNs = static_cast<int32_t>(info.modifiedNs);
  r.folder = folder;
  r.unixMode = static_cast<uint16_t>(info.unixMode);
  // The attributes keep eight bits; whatever the listing set in kFolderBit and kUnreadBit is
  // cleared, and those bits are reused for the directory flag and the unread flag, which item()
  // splits out again.
  r.dosAttributes = static_cast<uint8_t>((info.dosAttributes & ~(kFolderBit | kUnreadBit)) |
                                         (info.isDirectory ? kFolderBit : 0) |
                                         (info.storedAttributesUnread ? kUnreadBit : 0));
  const auto index = static_cast<uint32_t>(m_records.size());
  m_records.push_back(r);
  derivedStoredName(r, m_scratch);
  // m_scratch is reused for every file, and the map gets an entry only when the given name differs
  // from the derived one.
  if (storedName != m_scratch) m_storedNames[index] = storedName;
  const std::string& folderWin = m_folders[folder].winPath;
  // A path is kept only when it is not exactly the folder's path plus the name: folder "C:\a\" and
  // name "b.txt" with path "C:\a\b.txt" store nothing.
  if (winPath.size() != folderWin.size() + info.name.size() ||
      winPath.compare(0, folderWin.size(), folderWin) != 0 ||
      winPath.compare(folderWin.size(), std::string::npos, info.name) != 0)
    m_winPaths[index] = winPath;
  if (!linkTarget.empty()) m_linkTargets[index] = std::move(linkTarget);
}

std::string SourceList::storedName(size_t i) const {
  auto it = m_storedNames.find(static_cast<uint32_t>(i));
  return it != m_storedNames.end() ? it->second : derivedStoredName(m_records[i]);
}

void SourceList::storedName(size_t i, std::string& out) const {
  auto it = m_storedNames.find(static_cast<uint32_t>(i));
  if (it != m_storedNames.end())
    out.assign(it->second);
  else
    derivedStoredName(m_records[i], out);
}

std::string SourceList::winPath(size_t i) const {
  auto it = m_winPaths.find(static_cast<uint32_t>(i));
  if (it != m_winPaths.end()) return it->second;
  const Record& r = m_records[i];
  std::string s = m_folders[r.folder].winPath;
  s += name(r);
  return s;
}

void SourceList::setStoredName(size_t i, std::string storedName) {
  // Erasing an override equal to the derived name keeps the rule that the map holds only
  // differences.
  if (storedName == derivedStoredName(m_records[i]))
    m_storedNames.erase(static_cast<uint32_t>(i));
  else
    m_storedNames[static_cast<uint32_t>(i)] = std::move(storedName);
}

SourceItem SourceList::item(size_t i) const {
  const Record& r = m_records[i];
  SourceItem item;
  item.winPath = winPath(i);
  item.hostPath = m_folders[r.folder].hostPath;
  // The host path is always the folder's host path plus the record's name; it is never overridden.
  item.hostPath += name(r);
  item.storedName = storedName(i);
  item.info.name = name(r);
  item.info.isDirectory = r.dosAttributes & kFolderBit;
  item.info.size = r.size;
  item.info.modified = static_cast<std::time_t>(r.modified);
  item.info.modifiedNs = r.modifiedNs;
  // The unread bit is taken out of the attributes and handed on as its own flag.
  item.info.dosAttributes = r.dosAttributes & ~kUnreadBit;
  item.info.storedAttributesUnread = r.dosAttributes & kUnreadBit;
  item.info.unixMode = r.unixMode;
  auto link = m_linkTargets.find(static_cast<uint32_t>(i));
  if (link != m_linkTargets.end()) item.linkTarget = link->second;
  return item;
}

void SourceList::moveDown(size_t from, size_t to) {
  const auto at = static_cast<uint32_t>(from), into = static_cast<uint32_t>(to);
  for (auto* map : {&m_storedNames, &m_winPaths, &m_linkTargets}) {
    // An entry already at `to` belongs to the overwritten record and is dropped first, so it
    // cannot outlive it.
    map->erase(into);
    auto it = map->find(at);
    if (it == map->end()) continue;
    std::string value = std::move(it->second);
    map->erase(it);
    (*map)[into] = std::move(value);
  }
  // The record at `from` stays in place as a copy, but its side-map entries have moved to `to`.
  m_records[to] = m_records[from];
}

void SourceList::truncate(size_t count) {
  // A count at or beyond the size leaves the list as it is.
  if (count >= m_records.size()) return;
  for (auto* map : {&m_storedNames, &m_winPaths, &m_linkTargets})
    for (auto it = map->begin(); it != map->end();)
      it = it->first >= count ? map->erase(it) : std::next(it);
  m_records.resize(count);
}

// ---- SourceScanner -------------------------------------------------------------

// Made by whichever comes first: a worker that picks it up, or the walk
// when it needs the listing before any worker did (it then lists the folder
// itself rather than wait for a worker to be free).
class SourceScanner::Listing {
 public:
  Listing(std::string winFolder, bool storedAttributes)
      : m_winFolder(std::move(winFolder)), m_storedAttributes(storedAttributes) {}

  // A worker's part.
  void makeAhead() {
    // The first of the worker and the walk to get here claims the listing; a worker that comes
    // second returns without signalling, because then the walk lists the folder itself and never
    // waits.
    if (m_claimed.exchange(true)) return;
    try {
      m_items = platform::listFolder(m_winFolder, m_storedAttributes);
    } catch (...) {
      // A failure is kept and rethrown by take() on the walk's thread.
      m_error = std::current_exception();
    }
    {
      // m_done is set under the mutex so that take() cannot miss the notification.
      std::lock_guard lock(m_mutex);
      m_done = true;
    }
    m_ready.notify_one();
  }

  // The walk's part; once.
  std::vector<platform::FileInfo> take() {
    // Claiming first here means listing on the walk's own thread; otherwise a worker has claimed
    // it, and take() waits for it to finish.
    if (!m_claimed.exchange(true)) return platform::listFolder(m_winFolder, m_storedAttributes);
    std::unique_lock lock(m_mutex);
    m_ready.wait(lock, [this] { return m_done; });
    if (m_error) std::rethrow_exception(m_error);
    return std::move(m_items);
  }

 private:
  const std::string m_winFolder;
  const bool m_storedAttributes;
  std::atomic<bool> m_claimed{false};
  std::mutex m_mutex;
  std::condition_variable m_ready;
  bool m_done = false;
  std::vector<platform::FileInfo> m_items;
  std::exception_ptr m_error;
};

SourceScanner::SourceScanner(const ZipRequest& request, std::vector<std::string> skipPaths,
                             UnfollowableLink onUnfollowable, zipformat::WorkerPool* workers)
    : m_request(request), m_onUnfollowable(std::move(onUnfollowable)), m_workers(workers) {
  // Each skip path is matched both by its file identity, when it exists, and by its upper-cased
  // path, which still matches when it does not.
  for (const std::string& path : skipPaths) {
    if (auto info = platform::fileInfo(path)) m_skipFiles.push_back(*info);
    m_skipKeys.push_back(platform::upperCase(path));
  }
}

std::shared_ptr<SourceScanner::Listing> SourceScanner::listAhead(const std::string& winFolder) {
  // The stored DOS attributes are asked for only where they choose files;
  // otherwise the writer reads them from the open file, on its workers.
  const bool attributesChoose = !m_request.hiddenFiles || m_request.archiveOnly;
  auto listing = std::make_shared<Listing>(winFolder, attributesChoose);
  if (m_workers) {
    // Counts listings handed to workers, which startAhead() holds at kMaxAhead.
    ++m_ahead;
    m_workers->submit([listing] { listing->makeAhead(); });
  }
  return listing;
}

std::vector<platform::FileInfo> SourceScanner::listing(const std::string& winFolder,
                                                       const std::shared_ptr<Listing>& ahead) {
  // With nothing listed ahead, a listing is made and taken at once; the walk then usually claims
  // it before any worker.
  if (!ahead) return listAhead(winFolder)->take();
  --m_ahead;
  return ahead->take();
}

std::string SourceScanner::finalName(const std::string& stored) const {
  // Stripping comes before the DOS conversion, so only the file name is converted.
  std::string name = stored;
  if (m_request.stripPaths) name = storedFileName(stored);
  if (m_request.forceDos) name = dosStoredName(name);
  return name;
}

bool SourceScanner::excluded(const std::string& winPath, const std::string& stored,
                             const std::string& name) const {
  // A pattern excludes an item when it matches its file name, its stored name or its Windows path.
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
  // Hidden and system files are left out unless named outright or asked for; archiveOnly applies
  // even to named files.
  if (!named && !m_request.hiddenFiles && (info.dosAttributes & (kDosHidden | kDosSystem)))
    return false;
  if (m_request.archiveOnly && !(info.dosAttributes & kDosArchive)) return false;
  if (excluded(winPath, stored, info.name)) return false;
  if (!m_skipKeys.empty()) {
    const bool ascii = isAscii(winPath);
    for (const std::string& key : m_skipKeys)
      if (upperCaseIs(winPath, ascii, key)) return false;
  }
  // Matching by device and inode catches a skipped file reached under another path.
  for (const platform::FileInfo& skip : m_skipFiles)
    if (skip.device == info.device && skip.inode == info.inode) return false;
  return true;
}

void SourceScanner::addFile(uint32_t folder, const std::string& winPath, const std::string& stored,
                            const platform::FileInfo& info, bool named, SourceList& out) {
  if (!takes(winPath, stored, info, named)) return;
  if (m_request.stripPaths || m_request.forceDos)
    out.add(folder, info, winPath, finalName(stored));
  else
    out.add(folder, info, winPath, stored);  // finalName would copy it as it is
}

bool SourceScanner::handledAsLink(uint32_t folder, const std::string& winPath,
                                  const std::string& stored, const platform::FileInfo& info,
                                  bool named, SourceList& out) {
  // False hands the item back to be treated as a plain file or folder; a followed link then stands
  // for its target.
  if (!info.isSymlink) return false;
  if (!m_request.storeLinks && info.linkError == 0) return false;
  // What the link itself is: for a followed link `info` describes its target.
  std::optional<platform::FileInfo> self =
      info.linkError != 0 ? std::optional<platform::FileInfo>(info) : platform::linkInfo(winPath);
  // Returning true with nothing added drops the item.
  if (!self) return true;  // gone meanwhile
  if (!takes(winPath, stored, *self, named)) return true;
  // A link that cannot be followed and is not stored as a link is only passed to the callback.
  if (!m_request.storeLinks) {
    if (m_onUnfollowable) m_onUnfollowable(winPath, self->linkError);
    return true;
  }
  std::optional<std::string> target = platform::linkTarget(winPath);
  if (!target || target->empty()) return true;
  // The entry's size is the target text's length, and its name is the one the listing gave.
  self->linkError = 0;
  self->size = target->size();
  self->name = info.name;
  out.add(folder, *self, winPath, finalName(stored), std::move(*target));
  return true;
}

void SourceScanner::addFolderItem(uint32_t folder, const std::string& winPath,
                                  const std::string& stored, const platform::FileInfo& info,
                                  SourceList& out) {
  // No folder entry is made when folder entries are off, when paths are stripped, or when the
  // stored name is empty.
  if (m_request.noDirEntries || m_request.stripPaths || stored.empty()) return;
  if (excluded(winPath, stored, info.name)) return;
  out.add(folder, info, winPath, finalName(stored) + "/");
}

SourceScanner::Subfolder SourceScanner::subfolder(const platform::FileInfo& f,
                                                  const std::string& sub,
                                                  const std::string& stored) const {
  using namespace zipformat;
  // Only real, followable folders are walked; a folder link that is stored as a link was already
  // handled as a link.
  if (!f.isDirectory || f.linkError != 0) return Subfolder::Skip;
  if (f.isSymlink && m_request.storeLinks) return Subfolder::Skip;  // stored as a link, when it matched
  if (!m_request.hiddenFiles && (f.dosAttributes & (kDosHidden | kDosSystem))) return Subfolder::Skip;
  if (excluded(sub, stored, f.name)) return Subfolder::Skip;
  // A linked folder leading back up the tree.
  const std::pair<uint64_t, uint64_t> identity{f.device, f.inode};
  // m_walkPath holds the device and inode of every folder from the start of the walk down to here,
  // so meeting one again means a loop.
  if (std::find(m_walkPath.begin(), m_walkPath.end(), identity) != m_walkPath.end())
    return Subfolder::Loop;
  return Subfolder::Walk;
}

void SourceScanner::walk(uint32_t folder, const std::string& pattern, SourceList& out, int depth,
                         const std::shared_ptr<Listing>& ahead) {
  using namespace zipformat;
  // Copies: the list's folders may move as subfolders are added.
  const std::string winFolder = out.folderWinPath(folder);
  const std::string hostFolder = out.folderHostPath(folder);
  const std::string storedPrefix = out.folderStoredPrefix(folder);
  const std::vector<platform::FileInfo> items = listing(winFolder, ahead);
  const bool everyName = pattern == "*";  // what a folder named outright takes
  for (const platform::FileInfo& f : items) {
    // The pattern filters only files; subfolders are walked whatever their names, and the same
    // pattern applies inside them.
    if (!everyName && !matchWildcard(pattern, f.name)) continue;
    const std::string winPath = winFolder + f.name;
    const std::string stored = joinStored(storedPrefix, f.name);
    if (handledAsLink(folder, winPath, stored, f, false, out)) continue;
    // Folders get their entries in the second loop, just before their contents are walked, so each
    // folder's entry comes before its files.
    if (f.isDirectory) continue;
    addFile(folder, winPath, stored, f, false, out);
  }
  // Subfolders beyond kMaxDepth are left out without a message.
  if (!m_request.recurse || depth >= kMaxDepth) return;
  // The walk path is the same for every subfolder of this one, so what
  // becomes of each is known now, once: the listings of those walked can
  // start ahead.
  std::vector<Subfolder> what(items.size(), Subfolder::Skip);
  std::vector<size_t> walked;
  for (size_t i = 0; i < items.size(); ++i) {
    const platform::FileInfo& f = items[i];
    if (!f.isDirectory) continue;
    what[i] = subfolder(f, winFolder + f.name, joinStored(storedPrefix, f.name));
    if (what[i] == Subfolder::Walk) walked.push_back(i);
  }
  std::vector<std::shared_ptr<Listing>> listings(m_workers ? walked.size() : 0);
  size_t started = 0;
  auto startAhead = [&] {
    // m_ahead is shared by every level of the walk, so no more than kMaxAhead listings are in
    // flight at once, started in the order the folders will be walked.
    while (m_workers && started < walked.size() && m_ahead < kMaxAhead) {
      listings[started] = listAhead(winFolder + items[walked[started]].name + "\\");
      ++started;
    }
  };
  startAhead();
  size_t next = 0;  // in `walked`
  for (size_t i = 0; i < items.size(); ++i) {
    if (what[i] == Subfolder::Skip) continue;
    const platform::FileInfo& f = items[i];
    const std::string sub = winFolder + f.name;
    if (what[i] == Subfolder::Loop) {
      if (m_onUnfollowable) m_onUnfollowable(sub, ELOOP);
      continue;
    }
    const std::string stored = joinStored(storedPrefix, f.name);
    std::shared_ptr<Listing> inner;
    // A folder whose listing was never started gets a null `inner`, and walk() then lists it
    // itself.
    if (next < listings.size()) inner = std::move(listings[next]);
    ++next;
    // Moving `started` past the folder now taken means startAhead() never begins a listing that
    // has already been taken; with started 2 and next 3, started becomes 3.
    started = std::max(started, next);  // one not started is listed in turn
    addFolderItem(folder, sub, stored, f, out);
    // The new folder's Windows path ends in '\' and its host path ends in '/', as names are
    // appended directly to them.
    const uint32_t at = out.addFolder(sub + "\\", hostFolder + f.name + "/", stored);
    // Pushed before the recursion and popped after, so the walk path is always the chain of
    // folders being walked.
    m_walkPath.emplace_back(f.device, f.inode);
    walk(at, pattern, out, depth + 1, inner);
    m_walkPath.pop_back();
    // The subtree used up slots while it was walked, so the remaining listings are topped up here.
    startAhead();
  }
}

uint32_t SourceScanner::parentFolder(const std::string& fullPath, SourceList& out) {
  const std::string winFolder = platform::extractFilePath(fullPath);
  std::string host = platform::windowsToHost(fullPath);
  const size_t slash = host.find_last_of('/');
  // The host folder keeps everything up to and including the last '/'; with no '/' it is empty.
  host = slash == std::string::npos ? std::string() : host.substr(0, slash + 1);
  // The stored prefix is empty, because a named item's stored name is given in full.
  return out.addFolder(winFolder, host, {});
}

void SourceScanner::scan(const std::string& spec, SourceList& out) {
  std::string given = spec;
  for (char& c : given)
    if (c == '/') c = '\\';
  // Slashes become backslashes and trailing backslashes go, but a drive root such as "C:\" keeps
  // its own; "C:\data\\" becomes "C:\data".
  while (given.size() > 1 && given.back() == '\\' &&
         !(given.size() == 3 && given[1] == ':'))
    given.pop_back();
  const std::string full = platform::expandFileName(given);
  const std::string name = platform::extractFileName(full);
  m_walkPath.clear();
  m_ahead = 0;
  // A wildcard in the last part walks its folder with that pattern, and the stored prefix comes
  // from the folder as given, not as expanded, so a relative spec stores relative names.
  if (zipformat::hasWildcards(name)) {
    const size_t cut = given.find_last_of('\\');
    const std::string givenFolder = cut == std::string::npos ? "" : given.substr(0, cut + 1);
    const std::string folder = platform::extractFilePath(full);
    // The start folder's identity seeds the walk path, so a link leading back to it counts as a
    // loop.
    if (auto start = platform::fileInfo(folder)) m_walkPath.emplace_back(start->device, start->inode);
    const uint32_t at =
        out.addFolder(folder, withSlash(platform::windowsToHost(folder)), storedPathOf(givenFolder));
    walk(at, name, out, 0);
    return;
  }
  const std::string stored = storedPathOf(given);
  std::optional<platform::FileInfo> info = platform::fileInfo(full);
  if (!info) {
    // Perhaps a link that cannot be followed: it is named, not missing.
    info = platform::linkInfo(full);
    // A missing item that is not a broken link adds nothing, without a message.
    if (!info || info->linkError == 0) return;
  }
  const uint32_t parent = parentFolder(full, out);
  // Named items pass `named` as true, so they are taken even when hidden or system.
  if (handledAsLink(parent, full, stored, *info, true, out)) return;
  if (info->isDirectory) {
    addFolderItem(parent, full, stored, *info, out);
    // The named folder's own identity starts the walk path before its contents are walked with
    // "*".
    m_walkPath.emplace_back(info->device, info->inode);
    const uint32_t at =
        out.addFolder(withBackslash(full), withSlash(platform::windowsToHost(full)), stored);
    walk(at, "*", out, 0);
  } else {
    addFile(parent, full, stored, *info, true, out);
  }
}

}  // namespace ziplib
