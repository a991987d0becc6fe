/*
 * Places extracted files under the process's current folder, opened once at construction, by
 * walking paths with descriptor-relative calls that refuse to follow links, except where a link is
 * followed on purpose and its real path, read from /proc, is checked to lie inside the root. Each
 * folder has a NameIndex mapping upper-cased names to their real spelling; it is read from disk
 * lazily, shared by device and inode, and updated as names are placed, so names are matched
 * regardless of case. openFolder reuses a most-recent list and the chain of the previous walk, and
 * folders dropped from both may release their index. Files are written either at once by placeNew,
 * or as a PendingFile under a random temporary name that commit renames into place and discard
 * removes.
 */
#include "unziplib/TargetFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

#include "platform/HostFiles.h"
#include "platform/WinPath.h"

namespace unziplib {
namespace {

constexpr int kTempAttempts = 64;

// Returns the path the descriptor refers to, or "" when the link cannot be read; readlink adds no
// closing zero, so its length is used.
std::string realPathOfFd(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink(link, buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

// The index is marked read before listing, so a folder that cannot be listed is treated afterwards
// as holding only the names added later.
void readNames(int folderFd, NameIndex& index) {
  index.read = true;
  // A separate descriptor, because closedir closes the one handed to fdopendir while the caller
  // keeps folderFd.
  const int dupFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dupFd < 0) return;
  DIR* dir = ::fdopendir(dupFd);
  if (!dir) {
    ::close(dupFd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // emplace keeps the first spelling seen when two names differ only in case.
    if (name != "." && name != "..") index.namesByUpper.emplace(platform::upperCase(name), name);
  }
  ::closedir(dir);
}

// The name as it exists, exact spelling first, then a match ignoring case
// among the folder's names; "" when nothing matches. A kept name that is
// gone meanwhile counts as no match; a name the kept names lack is not
// looked for on the disk.
std::string existingSpelling(int folderFd, NameIndex& index, const std::string& name,
                             struct stat& st) {
  const std::string upper = platform::upperCase(name);
  // A read index that lacks the name settles the answer without touching the disk.
  if (index.read && index.namesByUpper.count(upper) == 0) return {};
  if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
  // The folder is listed only once an exact-spelling lookup has failed.
  if (!index.read) readNames(folderFd, index);
  auto it = index.namesByUpper.find(upper);
  if (it != index.namesByUpper.end() &&
      ::fstatat(folderFd, it->second.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return it->second;
  }
  return {};
}

// Example: ".vmkunz-" followed by 16 hex digits and ".tmp", 28 characters within the 40-byte
// buffer.
std::string temporaryName() {
  // One per thread: files too big for memory are written on workers.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  char name[40];
  std::snprintf(name, sizeof name, ".vmkunz-%016llx.tmp",
                static_cast<unsigned long long>(generator()));
  return name;
}

}  // namespace

// Repeats short writes and retries on EINTR; a write of zero bytes is turned into ENOSPC so the
// caller can rely on errno. False always leaves errno set.
bool writeFully(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

void NameIndex::added(const std::string& name) {
  // An unread index is left alone because it will find the name on disk once read;
  // insert_or_assign lets the new spelling replace one that differs only in case.
  if (read) namesByUpper.insert_or_assign(platform::upperCase(name), name);
}

void UniqueFd::reset() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

// ---- PendingFile ------------------------------------------------------------

PendingFile::~PendingFile() { discard(); }

void PendingFile::discard() {
  // The descriptor is closed before the name is removed; clearing the name makes a second call,
  // such as the destructor after an explicit discard, do nothing.
  if (!m_committed && !m_tempName.empty() && m_folderFd >= 0) {
    m_fd.reset();
    ::unlinkat(m_folderFd, m_tempName.c_str(), 0);
  }
  m_tempName.clear();
}

PendingFile::PendingFile(PendingFile&& other) noexcept { *this = std::move(other); }

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    // The file this one held is dropped first; clearing other's name keeps its destructor from
    // removing the file now owned here.
    discard();
    m_folder = std::move(other.m_folder);
    m_folderFd = other.m_folderFd;
    m_tempName = std::move(other.m_tempName);
    other.m_tempName.clear();
    m_fd = std::move(other.m_fd);
    m_committed = other.m_committed;
  }
  return *this;
}

bool PendingFile::write(const uint8_t* bytes, size_t count) { return writeFully(m_fd.get(), bytes, count); }

int PendingFile::commit(const std::string& finalName, const struct timespec& modified,
                        std::optional<mode_t> exactMode) {
  // Access time becomes now, modification time the given one; both, and the mode, are set through
  // the descriptor before it is closed.
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_NOW;
  times[1] = modified;
  if (::futimens(m_fd.get(), times) != 0) return errno;
  if (exactMode && ::fchmod(m_fd.get(), *exactMode) != 0) return errno;
  // A close that fails (a full remote disk) means the data may not be there.
  if (::close(m_fd.release()) != 0) return errno;
  // The final name appears only after a successful close; on any earlier failure m_committed stays
  // false, so discard removes the temporary file.
  if (::renameat(m_folderFd, m_tempName.c_str(), m_folderFd, finalName.c_str()) != 0) {
    return errno;
  }
  m_committed = true;
  // Recorded so case-insensitive lookups in this folder see the new name.
  if (m_folder) m_folder->names->added(finalName);
  return 0;
}

// ---- TargetFolder -----------------------------------------------------------

TargetFolder::TargetFolder() {
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // m_error keeps the reason and m_root stays invalid.
    m_error = errno;
    return;
  }
  m_root = UniqueFd(fd);
  m_rootPath = realPathOfFd(fd);
  if (m_rootPath.empty()) {
    // errno may still be 0 here, hence the ENOENT fallback.
    m_error = errno ? errno : ENOENT;
    m_root.reset();
  }
  // When the umask cannot be learned, m_umask stays empty and modeToSet always asks for fchmod.
  if (const std::optional<unsigned> mask = platform::currentUmask()) m_umask = static_cast<mode_t>(*mask);
}

std::optional<mode_t> TargetFolder::modeToSet(mode_t exactMode) const {
  // Set-id and sticky bits are left to fchmod: creation may drop them.
  if (m_umask && (exactMode & ~mode_t{0777}) == 0 && (exactMode & *m_umask) == 0) return std::nullopt;
  return exactMode;
}

bool TargetFolder::pathIsInside(const std::string& realPath) const {
  if (realPath.empty()) return false;
  // With "/" as root every absolute path is inside.
  if (m_rootPath == "/") return realPath.front() == '/';
  // Example with root /a/b: /a/b and /a/b/c are inside, /a/bc is not, because the character after
  // the prefix must be '/'.
  return realPath == m_rootPath ||
         (realPath.size() > m_rootPath.size() && realPath.compare(0, m_rootPath.size(), m_rootPath) == 0 &&
          realPath[m_rootPath.size()] == '/');
}

bool TargetFolder::isInside(int fd) const { return pathIsInside(realPathOfFd(fd)); }

namespace {

std::string folderIdentity(const struct stat& folder) {
  // Device and inode numbers, as in "2049:131073", name the folder however it is reached.
  return std::to_string(folder.st_dev) + ":" + std::to_string(folder.st_ino);
}

}  // namespace

std::shared_ptr<NameIndex> TargetFolder::namesOf(const std::string& identity) {
  // By identity: the same folder reached through a link or in another
  // spelling shares its names.
  auto& names = m_names[identity];
  if (!names) names = std::make_shared<NameIndex>();
  return names;
}

void TargetFolder::forgetNamesOf(std::shared_ptr<FolderState> state) {
  // Many folders' names would grow with every file placed (a million
  // entries, a million names): past a number of folders, one that leaves
  // the open ones lets its names go, unless someone still writes there.
  // The disk holds them all, so they are read again if it comes back.
  if (m_names.size() <= kKeptNameIndexes || !state || state.use_count() != 1) return;
  const auto it = m_names.find(state->identity);
  // A count of 2 is the map entry plus this state; any other state sharing the index keeps it.
  if (it != m_names.end() && it->second == state->names && it->second.use_count() == 2)
    m_names.erase(it);
}

std::string TargetFolder::keyOf(const std::vector<std::string>& folders) {
  std::string key;
  // Example: {"a", "b"} gives "a/b/".
  for (const auto& component : folders) key += component + "/";
  return key;
}

std::optional<OutputFolder> TargetFolder::openedFolder(const std::vector<std::string>& folders) {
  const std::string key = keyOf(folders);
  // A hit moves to the front, so the list stays in order of last use and openFolder evicts from
  // the back.
  for (auto it = m_recent.begin(); it != m_recent.end(); ++it) {
    if (it->first != key) continue;
    auto state = it->second;
    if (it != m_recent.begin()) {
      m_recent.erase(it);
      m_recent.emplace_front(key, state);
    }
    return OutputFolder(std::move(state));
  }
  return std::nullopt;
}

TargetStatus TargetFolder::enter(const FolderState& parent, const std::string& name, bool made,
                                 const struct stat* known, std::shared_ptr<FolderState>& next, int& error) {
  UniqueFd fd;
  if (made) {
    fd = UniqueFd(::openat(parent.fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  } else {
    struct stat st {};
    if (known) {
      st = *known;
    } else if (::fstatat(parent.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      error = errno;
      return TargetStatus::Failed;
    }
    if (S_ISDIR(st.st_mode)) {
      fd = UniqueFd(::openat(parent.fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    } else if (S_ISLNK(st.st_mode)) {
      // Follow it, then judge where it arrived: that is the place a write
      // would really go, whatever chain of links led there.
      fd = UniqueFd(::openat(parent.fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!fd.valid()) {
        error = errno;
        // ENOTDIR means the link leads to something that is not a folder; any other failure, such
        // as a dangling link, is treated as leading out.
        return errno == ENOTDIR ? TargetStatus::NotAFolder : TargetStatus::LeadsOut;
      }
      if (!isInside(fd.get())) return TargetStatus::LeadsOut;
    } else {
      return TargetStatus::NotAFolder;
    }
  }
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
    error = errno;
    return TargetStatus::Failed;
  }
  std::string identity = folderIdentity(st);
  std::shared_ptr<NameIndex> names;
  if (made) {
    // A folder made just now holds nothing: its names need no reading.
    names = std::make_shared<NameIndex>();
    names->read = true;
    // Assigned rather than looked up, so an index left under the same device and inode gives way
    // to this empty one.
    m_names[identity] = names;
  } else {
    names = namesOf(identity);
  }
  next = std::make_shared<FolderState>(std::move(fd), std::move(names), std::move(identity));
  return TargetStatus::Ok;
}

TargetStatus TargetFolder::openFolder(const std::vector<std::string>& folders, bool create,
                                      std::optional<OutputFolder>& out, int& error, bool settledOnly) {
  // Walks from the root or from the shared part of the previous walk, opening each component with
  // its exact spelling first, then a case-insensitive match, then making it if create allows.
  error = 0;
  if (auto opened = openedFolder(folders)) {
    out.emplace(std::move(*opened));
    return TargetStatus::Ok;
  }
  // The root's state is made once, on the first call, from a fresh descriptor of the root.
  if (!m_rootState) {
    UniqueFd root(::openat(m_root.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!root.valid() || ::fstat(root.get(), &st) != 0) {
      error = errno;
      return TargetStatus::Failed;
    }
    std::string identity = folderIdentity(st);
    auto names = namesOf(identity);
    m_rootState = std::make_shared<FolderState>(std::move(root), std::move(names), std::move(identity));
  }
  // The walk starts below the deepest folder it shares with the last one.
  size_t common = 0;
  while (common < m_chain.size() && common < folders.size() && m_chain[common].first == folders[common])
    ++common;
  while (m_chain.size() > common) {
    std::shared_ptr<FolderState> left = std::move(m_chain.back().second);
    m_chain.pop_back();
    forgetNamesOf(std::move(left));
  }
  std::shared_ptr<FolderState> current = common > 0 ? m_chain.back().second : m_rootState;
  for (size_t i = common; i < folders.size(); ++i) {
    const std::string& component = folders[i];
    NameIndex& parentNames = *current->names;
    const std::string upper = platform::upperCase(component);
    // A read index lacking the name means the component must be made, so the exact-spelling open
    // is skipped.
    const bool knownFree = parentNames.read && parentNames.namesByUpper.count(upper) == 0;
    std::shared_ptr<FolderState> next;
    if (!knownFree) {
      // Most folders on the way are there, spelt as written: one call.
      UniqueFd fd(::openat(current->fd.get(), component.c_str(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      struct stat st {};
      if (fd.valid()) {
        if (::fstat(fd.get(), &st) != 0) {
          error = errno;
          return TargetStatus::Failed;
        }
        std::string identity = folderIdentity(st);
        auto names = namesOf(identity);
        next = std::make_shared<FolderState>(std::move(fd), std::move(names), std::move(identity));
      }
    }
    if (!next) {
      struct stat st {};
      std::string name =
          knownFree ? std::string() : existingSpelling(current->fd.get(), parentNames, component, st);
      bool made = false;
      const bool found = !name.empty();
      if (!found) {
        // Named among the folder's names but not on the disk: a file being
        // placed whose turn has not come, or one that went meanwhile.
        if (settledOnly && !knownFree && parentNames.read && parentNames.namesByUpper.count(upper) != 0)
          return TargetStatus::Unsettled;
        if (!create) {
          error = ENOENT;
          return TargetStatus::Failed;
        }
        name = component;
        // Mode 0777 leaves the permissions to the umask. EEXIST means something appeared since the
        // lookup; made stays false and enter then stats and judges it.
        made = ::mkdirat(current->fd.get(), name.c_str(), 0777) == 0;
        if (!made && errno != EEXIST) {
          error = errno;
          return TargetStatus::Failed;
        }
        parentNames.added(name);
      }
      // A found name passes the stat from existingSpelling, so enter does not stat again.
      const TargetStatus status = enter(*current, name, made, found ? &st : nullptr, next, error);
      if (status != TargetStatus::Ok) return status;
    }
    // Extending the chain lets the next call share this prefix.
    m_chain.emplace_back(component, next);
    current = std::move(next);
  }
  m_recent.emplace_front(keyOf(folders), current);
  // The entry falling off the back may release its name index through forgetNamesOf.
  if (m_recent.size() > kRecentFolders) {
    std::shared_ptr<FolderState> left = std::move(m_recent.back().second);
    m_recent.pop_back();
    forgetNamesOf(std::move(left));
  }
  out.emplace(std::move(current));
  return TargetStatus::Ok;
}

ExistingName TargetFolder::lookup(const OutputFolder& folder, const std::string& name) const {
  ExistingName result;
  struct stat st {};
  result.name = existingSpelling(folder.fd(), *folder.state().names, name, st);
  // Nothing matched: the requested spelling is returned and the kind is left as it was.
  if (result.name.empty()) {
    result.name = name;
    return result;
  }
  result.modified = st.st_mtime;
  if (S_ISREG(st.st_mode)) {
    result.kind = ExistingName::Kind::File;
  } else if (S_ISDIR(st.st_mode)) {
    result.kind = ExistingName::Kind::Folder;
  } else if (S_ISLNK(st.st_mode)) {
    result.kind = ExistingName::Kind::Link;
    // O_PATH without O_NOFOLLOW follows the link; a missing, unreadable or outside destination
    // marks it as leading out, otherwise the destination's modification time is reported.
    UniqueFd target(::openat(folder.fd(), result.name.c_str(), O_PATH | O_CLOEXEC));
    struct stat targetSt {};
    if (!target.valid() || !isInside(target.get()) || ::fstat(target.get(), &targetSt) != 0) {
      result.leadsOut = true;
    } else {
      result.modified = targetSt.st_mtime;
    }
  } else {
    result.kind = ExistingName::Kind::Other;
  }
  return result;
}

bool TargetFolder::knownFree(const OutputFolder& folder, const std::string& name) const {
  const NameIndex& names = *folder.state().names;
  // An unread index gives false: the name might exist.
  return names.read && names.namesByUpper.count(platform::upperCase(name)) == 0;
}

void TargetFolder::reserve(const OutputFolder& folder, const std::string& name) const {
  // Reserving before the file exists is what lets openFolder answer Unsettled for that name.
  folder.state().names->added(name);
}

PlacedFile TargetFolder::placeNew(const OutputFolder& folder, const std::string& name, mode_t mode,
                                  const uint8_t* bytes, size_t count, size_t piece,
                                  const struct timespec& modified, std::optional<mode_t> exactMode) {
  PlacedFile placed;
  // O_EXCL with O_NOFOLLOW never replaces an entry or writes through a link; EEXIST is reported as
  // nameTaken.
  UniqueFd fd(::openat(folder.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       mode));
  if (!fd.valid()) {
    placed.error = errno;
    placed.nameTaken = errno == EEXIST;
    return placed;
  }
  // After creation every failure closes and removes the file; an errno of 0 is reported as EIO.
  auto failed = [&](int error) {
    placed.error = error ? error : EIO;
    fd.reset();
    ::unlinkat(folder.fd(), name.c_str(), 0);
    return placed;
  };
  // Example: count 10 with piece 4 writes 4, 4 and 2 bytes; written counts what has reached the
  // file. A count of 0 leaves an empty file.
  for (size_t at = 0; at < count; at += piece) {
    const size_t n = std::min(piece, count - at);
    if (!writeFully(fd.get(), bytes + at, n)) return failed(errno);
    placed.written += n;
  }
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_NOW;
  times[1] = modified;
  if (::futimens(fd.get(), times) != 0) return failed(errno);
  if (exactMode && ::fchmod(fd.get(), *exactMode) != 0) return failed(errno);
  // A close that fails (a full remote disk) means the data may not be there.
  if (::close(fd.release()) != 0) return failed(errno);
  return placed;
}

void TargetFolder::unplace(const OutputFolder& folder, const std::string& name) {
  ::unlinkat(folder.fd(), name.c_str(), 0);
}

PendingFile TargetFolder::underTemporaryName(const OutputFolder& folder, int& error,
                                             const std::function<int(const std::string&)>& place) {
  PendingFile file;
  error = 0;
  // place returns a descriptor, or -1 with errno set; only EEXIST moves on to another random name,
  // and 64 names all taken give EEXIST. On failure the PendingFile has no temporary name, so
  // discarding it does nothing.
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    std::string name = temporaryName();
    const int fd = place(name);
    if (fd >= 0) {
      // Holding the shared state keeps the folder and its descriptor alive as long as the pending
      // file.
      file.m_folder = folder.shared();
      file.m_folderFd = folder.fd();
      file.m_tempName = std::move(name);
      file.m_fd = UniqueFd(fd);
      return file;
    }
    if (errno != EEXIST) {
      error = errno;
      return file;
    }
  }
  error = EEXIST;
  return file;
}

PendingFile TargetFolder::createPending(const OutputFolder& folder, mode_t mode, int& error) {
  // O_EXCL ensures the random name was free.
  return underTemporaryName(folder, error, [&](const std::string& name) {
    return ::openat(folder.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    mode);
  });
}

bool TargetFolder::holdsNothing() const {
  const int fd = ::openat(m_root.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A root that cannot be listed does not count as empty.
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  bool empty = true;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  ::closedir(dir);
  return empty;
}

UniqueFd TargetFolder::createUnnamed(mode_t mode, int& error) const {
  // O_TMPFILE makes a file with no name in the root; adopt gives it one later.
  UniqueFd fd(::openat(m_root.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
  error = fd.valid() ? 0 : errno;
  return fd;
}

PendingFile TargetFolder::adopt(const OutputFolder& folder, UniqueFd& unnamed, int& error) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", unnamed.get());
  // The unnamed file is linked in through its /proc path; on success the descriptor moves into the
  // PendingFile and unnamed is left empty, on failure unnamed keeps it.
  return underTemporaryName(folder, error, [&](const std::string& name) {
    return ::linkat(AT_FDCWD, path, folder.fd(), name.c_str(), AT_SYMLINK_FOLLOW) == 0
               ? unnamed.release()
               : -1;
  });
}

TargetStatus TargetFolder::placeLink(const OutputFolder& folder, const std::string& name,
                                     const std::string& target, int& error) const {
  error = 0;
  std::string temp;
  // The link is made under a free random name first, checked, and only then renamed over the
  // wanted name.
  for (int attempt = 0; attempt < kTempAttempts && temp.empty(); ++attempt) {
    std::string candidate = temporaryName();
    if (::symlinkat(target.c_str(), folder.fd(), candidate.c_str()) == 0) {
      temp = std::move(candidate);
    } else if (errno != EEXIST) {
      error = errno;
      return TargetStatus::Failed;
    }
  }
  if (temp.empty()) {
    error = EEXIST;
    return TargetStatus::Failed;
  }
  // The text of the target was checked already; what it resolves to now,
  // through links placed earlier, is checked here. A target that does not
  // exist yet is allowed: nothing is ever written through a link without
  // the check in openFolder.
  UniqueFd resolved(::openat(folder.fd(), temp.c_str(), O_PATH | O_CLOEXEC));
  if (resolved.valid() && !isInside(resolved.get())) {
    ::unlinkat(folder.fd(), temp.c_str(), 0);
    return TargetStatus::LeadsOut;
  }
  // rename replaces an existing non-folder entry in one step; an existing folder under that name
  // fails with EISDIR and is reported as IsAFolder, and the temporary link is removed on every
  // failure.
  if (::renameat(folder.fd(), temp.c_str(), folder.fd(), name.c_str()) != 0) {
    error = errno;
    ::unlinkat(folder.fd(), temp.c_str(), 0);
    return error == EISDIR ? TargetStatus::IsAFolder : TargetStatus::Failed;
  }
  folder.state().names->added(name);
  return TargetStatus::Ok;
}

}  // namespace unziplib
