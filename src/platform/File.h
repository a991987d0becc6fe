#pragma once
// Files by Windows-form name, plain POSIX underneath.
//
// A File owns its descriptor (closed by the destructor). Reads are buffered
// when the file is opened with `buffered`, for readers that take small
// pieces (central headers, names); seeks and sizes stay exact.
//
// Share modes: an Exclusive open fails with kErrorSharingViolation when
// another process has the file open (a descriptor or its program image in
// /proc; root sees every process, others their own) or holds a record lock
// or flock on it. A successful Exclusive open keeps a flock, so a second
// Exclusive open (in this process or another) fails too; plain opens in
// this process are not seen.
//
// On a simulated medium with a capacity a file may grow only into the free
// space the medium had when it was opened: a write past it writes short
// (possibly 0 bytes) and sets kErrorDiskFull, like a full disk.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class OpenMode { Read, Write, ReadWrite };
enum class ShareMode {
  DenyNone,
  DenyWrite,  // advisory here: a plain open
  Exclusive,  // fails when another process has the file open or locked
};
enum class SeekFrom { Begin, Current, End };

// What tells a file's content apart over time: its size and modification
// time to the nanosecond.
struct FileStamp {
  uint64_t size = 0;
  std::time_t modified = 0;
  int64_t modifiedNs = 0;
};

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file. Not open (isOpen() false) on failure, with the
  // last error set.
  static File open(const std::string& winPath, OpenMode mode = OpenMode::Read,
                   ShareMode share = ShareMode::DenyNone,
                   bool buffered = false);
  // Opens a file for reading by the host path a folder listing found it
  // under: no name is matched or looked up but by the open itself, and
  // nothing else is asked of the system. The fault seam applies.
  static File openFound(const std::string& hostPath);
  // Creates or truncates; an existing name that differs only in case is
  // reused.
  static File create(const std::string& winPath);
  // Takes over the descriptor of a temporary file made by a safe replace
  // (hostPath gives the medium whose free space bounds it); its writes
  // pass the replace's fault seam.
  static File adopt(int fd, const std::string& hostPath);

  bool isOpen() const { return m_fd >= 0; }
  void close();

  // Bytes read (0 at the end), or -1 on an error.
  int64_t read(void* buffer, size_t count);
  // Reads exactly count bytes unless the file ends or fails; returns the
  // number read.
  size_t readFully(void* buffer, size_t count);
  // Bytes written, or -1 on an error (a full disk writes short).
  int64_t write(const void* buffer, size_t count);
  // Copies `count` bytes of `source` from `sourceOffset` to this file's
  // position, inside the kernel (copy_file_range) where the two file
  // systems allow it and through a buffer where they do not; `source`'s own
  // position stays. A capacity and the write fault seam apply as to
  // write(). Returns the bytes copied (short for a full disk, with the last
  // error set) or -1; `readFailed` tells whether reading `source` was what
  // failed or ended early.
  int64_t copyFrom(File& source, int64_t sourceOffset, uint64_t count, bool& readFailed);
  // New position, or -1 on failure (also for a position before the start).
  int64_t seek(int64_t offset, SeekFrom from = SeekFrom::Begin);
  int64_t position() const;
  // -1 on failure.
  int64_t size() const;
  // The open file's stamp, taken from the descriptor (no name is looked up
  // again); nullopt on failure.
  std::optional<FileStamp> stamp() const;
  bool truncate(int64_t length);
  bool flush();

  int descriptor() const { return m_fd; }

 private:
  explicit File(int fd, bool buffered);
  void dropBuffer();

  int m_fd = -1;
  bool m_buffered = false;
  std::vector<unsigned char> m_buffer;
  size_t m_bufPos = 0;
  size_t m_bufLen = 0;
  int64_t m_filePos = 0;  // position of the descriptor
  // The host path the fault seam is asked about at each read; set only
  // while a seam is installed.
  std::string m_faultPath;
  // Largest size the file may reach on a simulated medium with a capacity
  // (its size at open plus the free space then); -1 = no limit.
  int64_t m_sizeLimit = -1;
  bool m_replacing = false;  // a safe replace's temporary file
};

bool fileExists(const std::string& winPath);       // a file, not a folder
bool directoryExists(const std::string& winPath);
bool deleteFile(const std::string& winPath);       // final, unlinks
bool createDirectory(const std::string& winPath);
bool renameFile(const std::string& from, const std::string& to);
// Puts `from` in the place of `to` in one step, replacing an existing `to`:
// a reader sees either the old file or the new one, never a mix. Both must
// lie in one folder (one file system); false otherwise, `to` untouched.
bool replaceFile(const std::string& from, const std::string& to);
// The files other processes hold open at one moment, looked up once: a
// caller that tests many files in a row (the files in use of a backup) asks
// this instead of looking through every process for every file.
class OpenFileCensus {
 public:
  static OpenFileCensus take();
  bool holds(uint64_t device, uint64_t inode) const;

 private:
  std::set<std::pair<uint64_t, uint64_t>> m_files;
};
// What an Exclusive open would refuse: a file that another process holds
// open (per `census`) or locked, or that we may not read or open at all.
bool fileInUse(const std::string& winPath, const OpenFileCensus& census);

// -1 when missing.
int64_t fileSize(const std::string& winPath);
// Modification time, local, as time_t; nullopt when missing.
std::optional<std::time_t> fileModificationTime(const std::string& winPath);
bool setFileModificationTime(const std::string& winPath, std::time_t when);

// The file operations at which the fault seam can make a call fail.
// KernelCopy is the in-kernel copy of copyFrom (asked with the source's
// path): an error there makes the copy go through a buffer, as on file
// systems that cannot copy inside the kernel.
enum class FileStep { Open, Create, Read, Delete, Rename, KernelCopy };

// Test seam: when set, asked before each such step on a file of this
// process with the step and the file's host path (for Rename, the target);
// a non-zero errno value makes the step fail as the system would with that
// error (as root, refused permissions cannot be made any other way). An
// empty function removes it. Not for use while files are being worked on.
void setFileFaultHook(std::function<int(FileStep, const std::string& hostPath)> hook);
// The seam's answer for a step (0 when no hook is set).
int fileFault(FileStep step, const std::string& hostPath);

// MS-DOS date and time: time in the low 16 bits, date in the high 16 bits,
// local time, two-second resolution, years 1980 to 2107. Odd seconds round
// down; times before 1980 give 1980-01-01 00:00:00 and after 2107 give
// 2107-12-31 23:59:58. Reading, fields out of range are clamped (month and
// day 0 read as 1, hour at most 23, minute and second at most 59).
uint32_t dateTimeToDos(std::time_t when);
std::time_t dosToDateTime(uint32_t dosDateTime);

}  // namespace platform
