#include "platform/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/DriveTable.h"
#include "platform/HostFs.h"
#include "platform/SafeReplace.h"
#include "platform/Volume.h"
#include "platform/WinPath.h"

namespace platform {
namespace {

constexpr size_t kBufferSize = 64 * 1024;

std::string parentOf(const std::string& hostPath) {
  const auto slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

// errno of a failed open/stat on hostPath -> the original code: a missing
// file in an existing folder is "file not found", a missing folder "path
// not found".
uint32_t pathError(const std::string& hostPath, int error) {
  if (error == ENOENT) {
    struct stat st {};
    const std::string parent = parentOf(hostPath);
    if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kErrorPathNotFound;
    return kErrorFileNotFound;
  }
  return host::errorFromErrno(error);
}

}  // namespace

namespace detail {
// Outside the anonymous namespace on purpose: a library that carries its
// own copy of this layer binds to the program's, so one seam serves both.
std::function<int(FileStep, const std::string&)>& fileFaultHook();
std::function<int(FileStep, const std::string&)>& fileFaultHook() {
  static std::function<int(FileStep, const std::string&)> hook;
  return hook;
}
}  // namespace detail

namespace {

// Host path for a Windows-form name, with the last error set on failure.
bool resolve(const std::string& winPath, std::string& hostPath) {
  uint32_t error = 0;
  hostPath = resolveHostPath(winPath, error);
  if (error != kErrorSuccess) {
    setLastError(error);
    return false;
  }
  return true;
}

bool statWin(const std::string& winPath, struct stat& st) {
  std::string hostPath;
  if (!resolve(winPath, hostPath)) return false;
  if (::stat(hostPath.c_str(), &st) != 0) {
    setLastError(pathError(hostPath, errno));
    return false;
  }
  return true;
}

// Calls visit(device, inode) for each file another process has open (a
// descriptor, or its running program image), as fuser would see them, until
// visit answers true. Only processes of our own user are visible to an
// ordinary user anyway; root sees every process, as fuser run by root
// would. Memory mappings are not looked at.
template <typename Visit>
bool anyOpenElsewhere(Visit visit) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return false;
  const pid_t self = ::getpid();
  const uid_t me = ::geteuid();
  bool found = false;
  while (!found) {
    const dirent* entry = ::readdir(proc);
    if (!entry) break;
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid == self) continue;
    const std::string base = std::string("/proc/") + entry->d_name;
    struct stat owner {};
    if (::stat(base.c_str(), &owner) != 0) continue;
    if (me != 0 && owner.st_uid != me) continue;
    struct stat st {};
    if (::stat((base + "/exe").c_str(), &st) == 0 && visit(st.st_dev, st.st_ino)) {
      found = true;
      break;
    }
    const std::string fdFolder = base + "/fd";
    DIR* fds = ::opendir(fdFolder.c_str());
    if (!fds) continue;
    while (const dirent* fd = ::readdir(fds)) {
      if (fd->d_name[0] == '.') continue;
      if (::stat((fdFolder + "/" + fd->d_name).c_str(), &st) == 0 && visit(st.st_dev, st.st_ino)) {
        found = true;
        break;
      }
    }
    ::closedir(fds);
  }
  ::closedir(proc);
  return found;
}

bool openElsewhere(const struct stat& file) {
  return anyOpenElsewhere([&file](dev_t device, ino_t inode) {
    return device == file.st_dev && inode == file.st_ino;
  });
}

// A record lock (POSIX or open-file-description) or a flock held by someone
// else. On success the exclusive open keeps a flock of its own, so that a
// second exclusive open, here or in another instance, sees the file in use.
bool lockedElsewhere(int fd) {
  struct flock query {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  query.l_start = 0;
  query.l_len = 0;
  if (::fcntl(fd, F_GETLK, &query) == 0 && query.l_type != F_UNLCK) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return true;
  return false;
}

// The largest size a file on a simulated medium with a capacity may grow
// to: what it has now plus the medium's free space. -1 elsewhere.
int64_t sizeLimitFor(const std::string& hostPath, int64_t currentSize) {
  const auto drive = DriveTable::instance().driveForHostPath(hostPath);
  if (!drive || !drive->simulated || drive->capacity < 0) return -1;
  const int64_t free = std::max<int64_t>(0, drive->capacity - host::bytesUsed(drive->hostRoot));
  return currentSize + free;
}

// The seam's answer as the call's failure: the last error set from it.
bool faulted(FileStep step, const std::string& hostPath) {
  const int error = fileFault(step, hostPath);
  if (error == 0) return false;
  setLastError(pathError(hostPath, error));
  return true;
}

}  // namespace

void setFileFaultHook(std::function<int(FileStep, const std::string& hostPath)> hook) {
  detail::fileFaultHook() = std::move(hook);
}

int fileFault(FileStep step, const std::string& hostPath) {
  const auto& hook = detail::fileFaultHook();
  return hook ? hook(step, hostPath) : 0;
}

File::File(int fd, bool buffered) : m_fd(fd), m_buffered(buffered) {}

File::~File() { close(); }

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    m_fd = std::exchange(other.m_fd, -1);
    m_buffered = other.m_buffered;
    m_buffer = std::move(other.m_buffer);
    m_bufPos = std::exchange(other.m_bufPos, 0);
    m_bufLen = std::exchange(other.m_bufLen, 0);
    m_filePos = std::exchange(other.m_filePos, 0);
    m_sizeLimit = std::exchange(other.m_sizeLimit, -1);
    m_replacing = std::exchange(other.m_replacing, false);
    m_faultPath = std::move(other.m_faultPath);
    other.m_faultPath.clear();
  }
  return *this;
}

File File::open(const std::string& winPath, OpenMode mode, ShareMode share, bool buffered) {
  std::string hostPath;
  if (!resolve(winPath, hostPath)) return File();
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::Read: flags |= O_RDONLY; break;
    case OpenMode::Write: flags |= O_WRONLY; break;
    case OpenMode::ReadWrite: flags |= O_RDWR; break;
  }
  if (faulted(FileStep::Open, hostPath)) return File();
  const int fd = ::open(hostPath.c_str(), flags);
  if (fd < 0) {
    setLastError(pathError(hostPath, errno));
    return File();
  }
  File file(fd, buffered);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    setLastError(host::errorFromErrno(errno));
    return File();
  }
  // Folders open for reading here, but not on the original system.
  if (S_ISDIR(st.st_mode)) {
    setLastError(kErrorAccessDenied);
    return File();
  }
  if (share == ShareMode::Exclusive && (lockedElsewhere(fd) || openElsewhere(st))) {
    setLastError(kErrorSharingViolation);
    return File();
  }
  if (mode != OpenMode::Read) file.m_sizeLimit = sizeLimitFor(hostPath, st.st_size);
  if (detail::fileFaultHook()) file.m_faultPath = hostPath;
  setLastError(kErrorSuccess);
  return file;
}

File File::openFound(const std::string& hostPath) {
  if (faulted(FileStep::Open, hostPath)) return File();
  // Not blocking: a pipe put in a listed file's place must not stall the
  // caller (a regular file ignores the flag).
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    setLastError(pathError(hostPath, errno));
    return File();
  }
  File file(fd, false);
  if (detail::fileFaultHook()) file.m_faultPath = hostPath;
  return file;
}

File File::create(const std::string& winPath) {
  // resolveHostPath matches the name case-insensitively, so an existing
  // "X.EXE" is reused (and truncated) for "x.exe".
  std::string hostPath;
  if (!resolve(winPath, hostPath)) return File();
  if (faulted(FileStep::Create, hostPath)) return File();
  const int fd = ::open(hostPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    setLastError(pathError(hostPath, errno));
    return File();
  }
  File file(fd, false);
  file.m_sizeLimit = sizeLimitFor(hostPath, 0);
  setLastError(kErrorSuccess);
  return file;
}

File File::adopt(int fd, const std::string& hostPath) {
  File file(fd, false);
  file.m_sizeLimit = sizeLimitFor(hostPath, 0);
  file.m_replacing = true;
  return file;
}

void File::close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_bufPos = m_bufLen = 0;
  m_filePos = 0;
  m_sizeLimit = -1;
  m_replacing = false;
}

void File::dropBuffer() {
  // Puts the descriptor where the reader is, so writes and unbuffered calls
  // start at the logical position.
  if (m_bufPos < m_bufLen) {
    const int64_t logical = m_filePos - static_cast<int64_t>(m_bufLen - m_bufPos);
    if (::lseek(m_fd, logical, SEEK_SET) >= 0) m_filePos = logical;
  }
  m_bufPos = m_bufLen = 0;
}

namespace {
// read(2) until count bytes or the end; -1 on an error before any byte.
int64_t readRaw(int fd, unsigned char* out, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      setLastError(host::errorFromErrno(errno));
      return done ? static_cast<int64_t>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}
}  // namespace

int64_t File::read(void* buffer, size_t count) {
  if (m_fd < 0) {
    setLastError(kErrorInvalidHandle);
    return -1;
  }
  if (!m_faultPath.empty() && faulted(FileStep::Read, m_faultPath)) return -1;
  auto* out = static_cast<unsigned char*>(buffer);
  if (!m_buffered) {
    const int64_t n = readRaw(m_fd, out, count);
    if (n > 0) m_filePos += n;
    return n;
  }
  size_t done = 0;
  while (done < count) {
    if (m_bufPos < m_bufLen) {
      const size_t n = std::min(count - done, m_bufLen - m_bufPos);
      std::memcpy(out + done, m_buffer.data() + m_bufPos, n);
      m_bufPos += n;
      done += n;
      continue;
    }
    m_bufPos = m_bufLen = 0;
    const size_t remaining = count - done;
    if (remaining >= kBufferSize) {
      // Large reads go straight to the caller's memory.
      const int64_t n = readRaw(m_fd, out + done, remaining);
      if (n < 0) return done ? static_cast<int64_t>(done) : -1;
      m_filePos += n;
      done += static_cast<size_t>(n);
      break;
    }
    m_buffer.resize(kBufferSize);
    ssize_t n;
    do {
      n = ::read(m_fd, m_buffer.data(), kBufferSize);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      setLastError(host::errorFromErrno(errno));
      return done ? static_cast<int64_t>(done) : -1;
    }
    if (n == 0) break;
    m_bufLen = static_cast<size_t>(n);
    m_filePos += n;
  }
  return static_cast<int64_t>(done);
}

size_t File::readFully(void* buffer, size_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const int64_t n = read(out + done, count - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

int64_t File::write(const void* buffer, size_t count) {
  if (m_fd < 0) {
    setLastError(kErrorInvalidHandle);
    return -1;
  }
  dropBuffer();
  bool full = false;
  if (m_sizeLimit >= 0) {
    // A simulated medium fills up like a real one: the write stops short.
    const int64_t room = std::max<int64_t>(0, m_sizeLimit - m_filePos);
    if (static_cast<int64_t>(count) > room) {
      count = static_cast<size_t>(room);
      full = true;
    }
  }
  const auto* in = static_cast<const unsigned char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const int injected = m_replacing ? replaceFault(ReplaceStep::Write) : 0;
    const ssize_t n = injected ? -1 : ::write(m_fd, in + done, count - done);
    if (injected) errno = injected;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      setLastError(host::errorFromErrno(error));
      m_filePos += static_cast<int64_t>(done);
      if (error == ENOSPC || error == EDQUOT || error == EFBIG) return static_cast<int64_t>(done);
      return done ? static_cast<int64_t>(done) : -1;
    }
    done += static_cast<size_t>(n);
  }
  m_filePos += static_cast<int64_t>(done);
  setLastError(full ? kErrorDiskFull : kErrorSuccess);
  return static_cast<int64_t>(done);
}

namespace {
// Errors after which an in-kernel copy is given up for this job and the
// bytes go through a buffer instead: the file systems (or the kernel)
// cannot copy between these files, but reading and writing may still work.
// A full disk or a failing medium is reported as it is.
bool kernelCopyUnsupported(int error) {
  return error != ENOSPC && error != EDQUOT && error != EFBIG && error != EIO;
}
}  // namespace

int64_t File::copyFrom(File& source, int64_t sourceOffset, uint64_t count, bool& readFailed) {
  readFailed = false;
  if (m_fd < 0 || source.m_fd < 0 || sourceOffset < 0) {
    setLastError(m_fd < 0 || source.m_fd < 0 ? kErrorInvalidHandle : kErrorInvalidParameter);
    if (source.m_fd < 0) readFailed = true;
    return -1;
  }
  dropBuffer();
  bool full = false;
  if (m_sizeLimit >= 0) {
    const uint64_t room = static_cast<uint64_t>(std::max<int64_t>(0, m_sizeLimit - m_filePos));
    if (count > room) {
      count = room;
      full = true;
    }
  }
  // The source's read seam applies to the copy as to its reads.
  if (!source.m_faultPath.empty() && faulted(FileStep::Read, source.m_faultPath)) {
    readFailed = true;
    return -1;
  }
  bool inKernel = true;
  if (!source.m_faultPath.empty()) {
    if (const int error = fileFault(FileStep::KernelCopy, source.m_faultPath)) {
      if (!kernelCopyUnsupported(error)) {
        setLastError(host::errorFromErrno(error));
        return -1;
      }
      inKernel = false;
    }
  }
  loff_t from = sourceOffset;
  uint64_t done = 0;
  auto failedAfter = [&](int error) -> int64_t {
    setLastError(host::errorFromErrno(error));
    m_filePos += static_cast<int64_t>(done);
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) return static_cast<int64_t>(done);
    return done ? static_cast<int64_t>(done) : -1;
  };
  std::vector<unsigned char> buffer;
  while (done < count) {
    const size_t step = static_cast<size_t>(std::min<uint64_t>(count - done, 1u << 30));
    if (m_replacing) {
      if (const int injected = replaceFault(ReplaceStep::Write)) return failedAfter(injected);
    }
    if (inKernel) {
      const ssize_t n = ::copy_file_range(source.m_fd, &from, m_fd, nullptr, step, 0);
      if (n > 0) {
        done += static_cast<uint64_t>(n);
        continue;
      }
      if (n == 0) {  // the source ended before the stretch did
        readFailed = true;
        break;
      }
      if (errno == EINTR) continue;
      if (!kernelCopyUnsupported(errno)) return failedAfter(errno);
      inKernel = false;
      continue;
    }
    if (buffer.empty()) buffer.resize(static_cast<size_t>(std::min<uint64_t>(count - done, 1u << 20)));
    const size_t want = std::min(step, buffer.size());
    const ssize_t got = ::pread(source.m_fd, buffer.data(), want, from);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      readFailed = true;
      if (got < 0) return failedAfter(errno);
      break;
    }
    size_t written = 0;
    while (written < static_cast<size_t>(got)) {
      const ssize_t n = ::write(m_fd, buffer.data() + written, static_cast<size_t>(got) - written);
      if (n < 0) {
        if (errno == EINTR) continue;
        done += written;
        return failedAfter(errno);
      }
      written += static_cast<size_t>(n);
    }
    from += got;
    done += static_cast<uint64_t>(got);
  }
  m_filePos += static_cast<int64_t>(done);
  setLastError(full ? kErrorDiskFull : readFailed ? kErrorHandleEof : kErrorSuccess);
  return static_cast<int64_t>(done);
}

int64_t File::seek(int64_t offset, SeekFrom from) {
  if (m_fd < 0) {
    setLastError(kErrorInvalidHandle);
    return -1;
  }
  int64_t base = 0;
  if (from == SeekFrom::Current) {
    base = position();
  } else if (from == SeekFrom::End) {
    base = size();
    if (base < 0) return -1;
  }
  const int64_t target = base + offset;
  if (target < 0) {
    setLastError(kErrorNegativeSeek);
    return -1;
  }
  if (m_buffered && m_bufLen > 0) {
    const int64_t start = m_filePos - static_cast<int64_t>(m_bufLen);
    if (target >= start && target <= m_filePos) {
      m_bufPos = static_cast<size_t>(target - start);
      return target;
    }
  }
  m_bufPos = m_bufLen = 0;
  const off_t result = ::lseek(m_fd, target, SEEK_SET);
  if (result < 0) {
    setLastError(host::errorFromErrno(errno));
    return -1;
  }
  m_filePos = result;
  return result;
}

int64_t File::position() const {
  if (m_fd < 0) return -1;
  if (!m_buffered) return ::lseek(m_fd, 0, SEEK_CUR);
  return m_filePos - static_cast<int64_t>(m_bufLen - m_bufPos);
}

int64_t File::size() const {
  struct stat st {};
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
    setLastError(m_fd < 0 ? kErrorInvalidHandle : host::errorFromErrno(errno));
    return -1;
  }
  return st.st_size;
}

std::optional<FileStamp> File::stamp() const {
  struct stat st {};
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return std::nullopt;
  return FileStamp{static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

bool File::truncate(int64_t length) {
  if (m_fd < 0 || length < 0) {
    setLastError(m_fd < 0 ? kErrorInvalidHandle : kErrorInvalidParameter);
    return false;
  }
  dropBuffer();
  if (m_sizeLimit >= 0 && length > m_sizeLimit) {
    setLastError(kErrorDiskFull);
    return false;
  }
  if (::ftruncate(m_fd, length) != 0) {
    setLastError(host::errorFromErrno(errno));
    return false;
  }
  return true;
}

bool File::flush() {
  if (m_fd < 0) {
    setLastError(kErrorInvalidHandle);
    return false;
  }
  // Descriptors that cannot be synced (pipes, some special files) have
  // nothing to flush.
  if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) {
    setLastError(host::errorFromErrno(errno));
    return false;
  }
  return true;
}

bool fileExists(const std::string& winPath) {
  struct stat st {};
  return statWin(winPath, st) && S_ISREG(st.st_mode);
}

bool directoryExists(const std::string& winPath) {
  struct stat st {};
  return statWin(winPath, st) && S_ISDIR(st.st_mode);
}

bool deleteFile(const std::string& winPath) {
  std::string hostPath;
  if (!resolve(winPath, hostPath)) return false;
  struct stat st {};
  if (::lstat(hostPath.c_str(), &st) != 0) {
    setLastError(pathError(hostPath, errno));
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    setLastError(kErrorAccessDenied);
    return false;
  }
  if (faulted(FileStep::Delete, hostPath)) return false;
  if (::unlink(hostPath.c_str()) != 0) {
    setLastError(host::errorFromErrno(errno));
    return false;
  }
  setLastError(kErrorSuccess);
  return true;
}

bool createDirectory(const std::string& winPath) {
  std::string hostPath;
  if (!resolve(winPath, hostPath)) return false;
  if (::mkdir(hostPath.c_str(), 0777) != 0) {
    setLastError(pathError(hostPath, errno));
    return false;
  }
  setLastError(kErrorSuccess);
  return true;
}

namespace {
// Copy and unlink, for a rename between file systems (the original moves
// files across volumes too).
bool moveAcross(const std::string& from, const std::string& to) {
  if (const int error = host::copyRegularFile(from, to)) {
    setLastError(host::errorFromErrno(error));
    return false;
  }
  ::unlink(from.c_str());
  return true;
}
}  // namespace

bool renameFile(const std::string& from, const std::string& to) {
  std::string fromHost, toResolved;
  if (!resolve(from, fromHost) || !resolve(to, toResolved)) return false;
  struct stat source {};
  if (::lstat(fromHost.c_str(), &source) != 0) {
    setLastError(pathError(fromHost, errno));
    return false;
  }
  // The target keeps the caller's spelling of its name (so "a.txt" ->
  // "A.TXT" changes the case), but must not be another existing entry.
  struct stat target {};
  if (::lstat(toResolved.c_str(), &target) == 0 &&
      !(target.st_dev == source.st_dev && target.st_ino == source.st_ino)) {
    setLastError(kErrorAlreadyExists);
    return false;
  }
  const std::string toHost = parentOf(toResolved) == "/"
                                 ? "/" + extractFileName(expandFileName(to))
                                 : parentOf(toResolved) + "/" + extractFileName(expandFileName(to));
  if (::rename(fromHost.c_str(), toHost.c_str()) != 0) {
    if (errno == EXDEV && S_ISREG(source.st_mode)) {
      if (!moveAcross(fromHost, toHost)) return false;
    } else {
      setLastError(pathError(toHost, errno));
      return false;
    }
  }
  setLastError(kErrorSuccess);
  return true;
}

bool replaceFile(const std::string& from, const std::string& to) {
  std::string fromHost, toHost;
  if (!resolve(from, fromHost) || !resolve(to, toHost)) return false;
  if (faulted(FileStep::Rename, toHost)) return false;
  if (::rename(fromHost.c_str(), toHost.c_str()) != 0) {
    setLastError(pathError(toHost, errno));
    return false;
  }
  setLastError(kErrorSuccess);
  return true;
}

OpenFileCensus OpenFileCensus::take() {
  OpenFileCensus census;
  anyOpenElsewhere([&census](dev_t device, ino_t inode) {
    census.m_files.insert({static_cast<uint64_t>(device), static_cast<uint64_t>(inode)});
    return false;
  });
  return census;
}

bool OpenFileCensus::holds(uint64_t device, uint64_t inode) const {
  return m_files.count({device, inode}) != 0;
}

bool fileInUse(const std::string& winPath, const OpenFileCensus& census) {
  std::string hostPath;
  if (!resolve(winPath, hostPath)) return true;
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    setLastError(pathError(hostPath, errno));
    return true;
  }
  struct stat st {};
  const bool inUse = ::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || lockedElsewhere(fd) ||
                     census.holds(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
  ::close(fd);
  return inUse;
}

int64_t fileSize(const std::string& winPath) {
  struct stat st {};
  if (!statWin(winPath, st)) return -1;
  return st.st_size;
}

std::optional<std::time_t> fileModificationTime(const std::string& winPath) {
  struct stat st {};
  if (!statWin(winPath, st)) return std::nullopt;
  return st.st_mtime;
}

bool setFileModificationTime(const std::string& winPath, std::time_t when) {
  std::string hostPath;
  if (!resolve(winPath, hostPath)) return false;
  struct timespec times[2] {};
  times[0].tv_nsec = UTIME_OMIT;  // access time stays
  times[1].tv_sec = when;
  if (::utimensat(AT_FDCWD, hostPath.c_str(), times, 0) != 0) {
    setLastError(pathError(hostPath, errno));
    return false;
  }
  setLastError(kErrorSuccess);
  return true;
}

// Times before 1980 become 1980-01-01 00:00:00 and times after 2107 become
// 2107-12-31 23:59:58, the ends of the range (as zip tools do), rather than
// wrapping round; odd seconds round down.
uint32_t dateTimeToDos(std::time_t when) {
  struct tm local {};
  if (!::localtime_r(&when, &local)) return (1u << 21) | (1u << 16);
  const int year = local.tm_year + 1900;
  if (year < 1980) return (1u << 21) | (1u << 16);
  if (year > 2107) return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  const uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) |
                        (static_cast<uint32_t>(local.tm_mon + 1) << 5) |
                        static_cast<uint32_t>(local.tm_mday);
  const uint32_t time = (static_cast<uint32_t>(local.tm_hour) << 11) |
                        (static_cast<uint32_t>(local.tm_min) << 5) |
                        static_cast<uint32_t>(local.tm_sec / 2);
  return (date << 16) | time;
}

// Fields out of range (month 0, day 0 in zero dates, hour 31, ...) are
// clamped into range instead of failing, so every stored value reads as
// some time; mktime takes care of days past the end of a month.
std::time_t dosToDateTime(uint32_t dosDateTime) {
  const uint32_t date = dosDateTime >> 16;
  const uint32_t time = dosDateTime & 0xFFFF;
  struct tm local {};
  local.tm_year = static_cast<int>((date >> 9) & 0x7F) + 80;
  local.tm_mon = std::clamp(static_cast<int>((date >> 5) & 0x0F), 1, 12) - 1;
  local.tm_mday = std::max(static_cast<int>(date & 0x1F), 1);
  local.tm_hour = std::min(static_cast<int>((time >> 11) & 0x1F), 23);
  local.tm_min = std::min(static_cast<int>((time >> 5) & 0x3F), 59);
  local.tm_sec = std::min(static_cast<int>(time & 0x1F) * 2, 59);
  local.tm_isdst = -1;
  return ::mktime(&local);
}

}  // namespace platform
