#include "platform/SafeReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/HostFiles.h"
#include "platform/HostFs.h"
#include "platform/Volume.h"
#include "platform/WinPath.h"

namespace platform {
namespace {

// Folder syncs left to helper threads. The program does not end before
// they have: a rename reported done must reach the disk even when the
// caller exits at once.
class FolderSyncs {
 public:
  static FolderSyncs& instance() {
    static FolderSyncs syncs;
    return syncs;
  }
  ~FolderSyncs() {
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_running == 0; });
  }
  void started() {
    std::lock_guard lock(m_mutex);
    ++m_running;
  }
  void ended() {
    std::lock_guard lock(m_mutex);
    if (--m_running == 0) m_done.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_done;
  size_t m_running = 0;
};

constexpr const char* kTempMarker = ".vmk-";
constexpr const char* kTempSuffix = ".tmp";
constexpr size_t kTempRandomDigits = 6;
// Names longer than this are left out of the temporary name, which must
// stay within the file system's limit of 255 bytes.
constexpr size_t kTempNameKeep = 200;
constexpr int kDefaultLockWaitSeconds = 10;
constexpr auto kLockPoll = std::chrono::milliseconds(50);

std::function<int(ReplaceStep)>& faultHook() {
  static std::function<int(ReplaceStep)> hook;
  return hook;
}

// When this program run began, on the clock file times come from: a
// temporary file older than this cannot belong to a replace of this run,
// nor to one that started after it.
const struct timespec kRunStart = [] {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}();

std::string systemText(int error) { return error ? std::strerror(error) : "unknown error"; }

std::string parentOf(const std::string& hostPath) {
  const auto slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

std::string nameOf(const std::string& hostPath) {
  const auto slash = hostPath.rfind('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

std::string joinHost(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string shown(const std::string& hostPath) {
  const std::string win = hostToWindows(hostPath);
  return win.empty() ? hostPath : win;
}

// What a file that is not a regular one is, for the refusal.
std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::chrono::milliseconds lockWait() {
  int seconds = kDefaultLockWaitSeconds;
  if (const char* env = std::getenv("VMK_LOCK_WAIT"); env && *env) {
    char* end = nullptr;
    const long v = std::strtol(env, &end, 10);
    if (*end == '\0' && v >= 0 && v <= 24 * 3600) seconds = static_cast<int>(v);
  }
  return std::chrono::seconds(seconds);
}

mode_t umaskForNewFiles() {
  if (const std::optional<unsigned> mask = currentUmask()) return static_cast<mode_t>(*mask);
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

bool isTempName(const std::string& name) {
  // ".<name>.vmk-XXXXXX.tmp" or ".vmk-XXXXXX.tmp"
  const std::string suffix = kTempSuffix;
  const size_t tail = std::strlen(kTempMarker) + kTempRandomDigits + suffix.size();
  if (name.size() < tail || name[0] != '.') return false;
  const size_t at = name.size() - tail;
  if (name.compare(at, std::strlen(kTempMarker), kTempMarker) != 0) return false;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  for (size_t i = 0; i < kTempRandomDigits; ++i) {
    const char c = name[at + std::strlen(kTempMarker) + i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

bool olderThanRun(const struct stat& st) {
  return st.st_mtim.tv_sec < kRunStart.tv_sec ||
         (st.st_mtim.tv_sec == kRunStart.tv_sec && st.st_mtim.tv_nsec < kRunStart.tv_nsec);
}

// Copies the extended attributes of one open file to another. Those the
// destination refuses (security attributes for an ordinary user, a file
// system without them) are skipped: they are the file system's to give.
void copyAttributes(int from, int to) {
  ssize_t size = ::flistxattr(from, nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<size_t>(size));
  size = ::flistxattr(from, names.data(), names.size());
  if (size <= 0) return;
  std::vector<char> value;
  for (size_t at = 0; at < static_cast<size_t>(size);) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    const ssize_t length = ::fgetxattr(from, name, nullptr, 0);
    if (length < 0) continue;
    value.resize(static_cast<size_t>(length));
    if (::fgetxattr(from, name, value.data(), value.size()) != length) continue;
    ::fsetxattr(to, name, value.data(), value.size(), 0);
  }
}

// Renames a new file into a place that must still be free: a file that
// another program created there meanwhile is never overwritten (EEXIST).
// 0 or an errno value.
int placeNew(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without the flag: a hard link cannot replace either.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  // Nor hard links (FAT media): one last look, then the plain rename.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

void setReplaceFaultHook(std::function<int(ReplaceStep)> hook) { faultHook() = std::move(hook); }

int replaceFault(ReplaceStep step) {
  const auto& hook = faultHook();
  return hook ? hook(step) : 0;
}

// --- FileLock ---------------------------------------------------------------

FileLock::~FileLock() { release(); }

FileLock::FileLock(FileLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_reason(std::move(other.m_reason)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    m_fd = std::exchange(other.m_fd, -1);
    m_reason = std::move(other.m_reason);
  }
  return *this;
}

void FileLock::release() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

void FileLock::releaseInBackground() {
  if (m_fd < 0) return;
  // The lock goes with the descriptor's last close, on the helper as here;
  // without a thread to spare, the close is made in turn.
  const int fd = std::exchange(m_fd, -1);
  try {
    std::thread([fd] { ::close(fd); }).detach();
  } catch (const std::system_error&) {
    ::close(fd);
  }
}

bool FileLock::acquire(const std::string& hostPath, const std::string& shownName) {
  release();
  m_reason.clear();
  const auto deadline = std::chrono::steady_clock::now() + lockWait();
  for (;;) {
    // A missing file has nothing to lock; one we may not read cannot be
    // changed by us anyway (its reading fails with its own message).
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error != EWOULDBLOCK) return true;  // a file system without locks
      if (std::chrono::steady_clock::now() >= deadline) {
        m_reason = shownName +
                   ": another program is changing this file (it is locked); it is left as it "
                   "was, try again when that program has finished";
        return false;
      }
      std::this_thread::sleep_for(kLockPoll);
      continue;
    }
    // The holder before us may have put a new file in the place of the
    // one we locked: lock that one.
    struct stat now {};
    struct stat locked {};
    if (::lstat(hostPath.c_str(), &now) != 0 ||
        (::fstat(fd, &locked) == 0 && locked.st_dev == now.st_dev && locked.st_ino == now.st_ino)) {
      m_fd = fd;
      return true;
    }
    ::close(fd);
  }
}

bool FileLock::acquireFile(const std::string& winPath) {
  uint32_t error = 0;
  const std::string given = resolveHostPath(winPath, error);
  if (given.empty() || error != kErrorSuccess) {
    m_reason = winPath + ": no drive holds this path";
    return false;
  }
  char* resolved = ::realpath(given.c_str(), nullptr);
  const std::string real = resolved ? std::string(resolved) : given;
  std::free(resolved);
  return acquire(real, winPath);
}

// --- SafeReplace ------------------------------------------------------------

SafeReplace::~SafeReplace() {
  abandon();
  syncFolderNow();
  if (m_tempFd >= 0) ::close(m_tempFd);
}

void SafeReplace::syncFolderNow() {
  if (m_folderFd < 0) return;
  ::fsync(m_folderFd);
  ::close(std::exchange(m_folderFd, -1));
}

SafeReplace::SafeReplace(SafeReplace&& other) noexcept { *this = std::move(other); }

SafeReplace& SafeReplace::operator=(SafeReplace&& other) noexcept {
  if (this != &other) {
    abandon();
    syncFolderNow();
    if (m_tempFd >= 0) ::close(m_tempFd);
    m_target = std::move(other.m_target);
    m_hostTarget = std::move(other.m_hostTarget);
    m_temp = std::move(other.m_temp);
    m_hostTemp = std::move(other.m_hostTemp);
    m_existed = other.m_existed;
    m_active = std::exchange(other.m_active, false);
    m_file = std::move(other.m_file);
    m_tempFd = std::exchange(other.m_tempFd, -1);
    m_folderFd = std::exchange(other.m_folderFd, -1);
    m_lock = std::move(other.m_lock);
    m_reason = std::move(other.m_reason);
    m_problem = other.m_problem;
  }
  return *this;
}

bool SafeReplace::fail(ReplaceProblem problem, const std::string& text) {
  m_problem = problem;
  m_reason = text;
  return false;
}

bool SafeReplace::begin(const std::string& winTarget) {
  abandon();
  syncFolderNow();
  // A replace used again lets go of the file it placed last time.
  if (m_tempFd >= 0) ::close(m_tempFd);
  m_tempFd = -1;
  m_lock.release();
  m_temp.clear();
  m_reason.clear();
  m_problem = ReplaceProblem::None;
  uint32_t error = 0;
  const std::string given = resolveHostPath(winTarget, error);
  if (given.empty() || error != kErrorSuccess) {
    setLastError(error ? error : kErrorPathNotFound);
    return fail(ReplaceProblem::Path, winTarget + ": no drive holds this path");
  }

  // The real file behind any links; a link is kept and what it points to
  // is replaced.
  struct stat st {};
  std::string real;
  if (::lstat(given.c_str(), &st) == 0) {
    char* resolved = ::realpath(given.c_str(), nullptr);
    if (!resolved) {
      setLastError(kErrorFileNotFound);
      return fail(ReplaceProblem::Path, winTarget +
                                            ": is a symbolic link to a file that does not exist (" +
                                            systemText(errno) + ")");
    }
    real = resolved;
    std::free(resolved);
  } else if (errno == ENOENT) {
    char* folder = ::realpath(parentOf(given).c_str(), nullptr);
    if (!folder) {
      setLastError(kErrorPathNotFound);
      return fail(ReplaceProblem::Path,
                  winTarget + ": the folder cannot be reached (" + systemText(errno) + ")");
    }
    real = joinHost(folder, nameOf(given));
    std::free(folder);
  } else {
    setLastError(host::errorFromErrno(errno));
    return fail(ReplaceProblem::Path, winTarget + ": " + systemText(errno));
  }
  m_hostTarget = real;
  m_target = shown(real);

  if (::stat(real.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    setLastError(kErrorAccessDenied);
    return fail(ReplaceProblem::NotRegular,
                m_target + ": is " + kindOf(st.st_mode) + ", not a regular file; it is left alone");
  }
  // Looked at again under the lock: the previous holder may have changed
  // it, or somebody created it meanwhile (then that file is locked).
  for (int attempt = 0;; ++attempt) {
    if (!m_lock.acquire(real, m_target)) {
      setLastError(kErrorSharingViolation);
      return fail(ReplaceProblem::Locked, m_lock.reason());
    }
    m_existed = ::stat(real.c_str(), &st) == 0;
    if (!m_existed || m_lock.held() || attempt == 3) break;
  }
  if (m_existed && !S_ISREG(st.st_mode)) {
    setLastError(kErrorAccessDenied);
    return fail(ReplaceProblem::NotRegular,
                m_target + ": is " + kindOf(st.st_mode) + ", not a regular file; it is left alone");
  }

  const std::string folder = parentOf(real);
  removeReplaceLeftovers(folder);

  const std::string name = nameOf(real);
  const std::string stem =
      "." + (name.size() <= kTempNameKeep ? name + kTempMarker : std::string(kTempMarker + 1));
  std::random_device seed;
  std::mt19937 random(seed());
  int fd = -1;
  int lastError = EEXIST;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char digits[kTempRandomDigits + 1];
    std::snprintf(digits, sizeof digits, "%06X", static_cast<unsigned>(random() & 0xFFFFFF));
    m_hostTemp = joinHost(folder, stem + digits + kTempSuffix);
    if (const int injected = replaceFault(ReplaceStep::CreateTemp)) {
      lastError = injected;
      break;
    }
    fd = ::open(m_hostTemp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      lastError = errno;
      if (lastError != EEXIST) break;
    }
  }
  if (fd < 0) {
    setLastError(host::errorFromErrno(lastError));
    m_hostTemp.clear();
    m_lock.release();
    return fail(ReplaceProblem::TempFile, "Cannot create the temporary file in " + shown(folder) +
                                              " for " + m_target + ": " + systemText(lastError));
  }
  // Locked while it is written: the clean-up of leftovers leaves it alone.
  ::flock(fd, LOCK_EX | LOCK_NB);
  m_tempFd = ::dup(fd);
  m_temp = shown(m_hostTemp);
  m_file = File::adopt(fd, m_hostTemp);
  m_active = true;
  setLastError(kErrorSuccess);
  return true;
}

void SafeReplace::releaseInBackground() {
  if (m_active) return;
  if (m_tempFd >= 0) ::close(m_tempFd);
  m_tempFd = -1;
  m_lock.releaseInBackground();
  if (m_folderFd >= 0) {
    // Apart from the close of the replaced file: the sync waits for the
    // disk, the close works for the processor.
    const int folder = std::exchange(m_folderFd, -1);
    FolderSyncs& syncs = FolderSyncs::instance();
    syncs.started();
    const auto sync = [folder, &syncs] {
      ::fsync(folder);
      ::close(folder);
      syncs.ended();
    };
    try {
      std::thread(sync).detach();
    } catch (const std::system_error&) {
      sync();  // without a thread to spare, in turn
    }
  }
}

bool SafeReplace::commit(RenameSync renameSync) {
  if (!m_active) return fail(ReplaceProblem::Rename, m_target + ": nothing to put in place");
  auto failStep = [this](ReplaceProblem problem, const std::string& what, int error) {
    abandon();
    setLastError(host::errorFromErrno(error));
    return fail(problem,
                m_target + ": " + what + ": " + systemText(error) + "; it is left as it was");
  };
  m_file.close();
  int error = replaceFault(ReplaceStep::Sync);
  if (!error && ::fsync(m_tempFd) != 0) error = errno;
  if (error)
    return failStep(ReplaceProblem::Sync, "the new file cannot be written to the disk", error);

  struct stat old {};
  if (m_existed && ::stat(m_hostTarget.c_str(), &old) == 0) {
    // Owner and group only where the system lets us; a group we belong to
    // is kept even when the owner cannot be.
    if (::fchown(m_tempFd, old.st_uid, old.st_gid) != 0)
      ::fchown(m_tempFd, static_cast<uid_t>(-1), old.st_gid);
    ::fchmod(m_tempFd, old.st_mode & 07777);
    const int from = ::open(m_hostTarget.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (from >= 0) {
      copyAttributes(from, m_tempFd);
      ::close(from);
    }
  } else {
    ::fchmod(m_tempFd, 0666 & ~umaskForNewFiles());
  }

  error = replaceFault(ReplaceStep::Rename);
  if (!error)
    error = m_existed ? (::rename(m_hostTemp.c_str(), m_hostTarget.c_str()) == 0 ? 0 : errno)
                      : placeNew(m_hostTemp, m_hostTarget);
  if (error == EEXIST && !m_existed) {
    abandon();
    setLastError(kErrorAlreadyExists);
    return fail(ReplaceProblem::Rename,
                m_target +
                    ": another program created this file meanwhile; its file is kept "
                    "and nothing was written, try again");
  }
  if (error) return failStep(ReplaceProblem::Rename, "the new file cannot take its place", error);
  m_active = false;
  // The rename itself must reach the disk too.
  m_folderFd = ::open(parentOf(m_hostTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (renameSync == RenameSync::Now) syncFolderNow();
  setLastError(kErrorSuccess);
  return true;
}

void SafeReplace::abandon() {
  m_file.close();
  if (m_active) ::unlink(m_hostTemp.c_str());
  m_active = false;
}

std::string specialFileKind(const std::string& winPath) {
  uint32_t error = 0;
  const std::string host = resolveHostPath(winPath, error);
  struct stat st {};
  if (host.empty() || ::stat(host.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  return kindOf(st.st_mode);
}

int removeReplaceLeftovers(const std::string& hostFolder) {
  DIR* dir = ::opendir(hostFolder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!isTempName(name)) continue;
    const std::string path = joinHost(hostFolder, name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !olderThanRun(st)) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {};
    // A live writer holds its temporary file locked.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
        held.st_ino == st.st_ino && held.st_dev == st.st_dev && ::unlink(path.c_str()) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

}  // namespace platform
