#pragma once
// Writing a file in place of another without ever leaving it half written:
// every archive write goes through here (adding, deleting, converting,
// copying, joining, writing volumes).
//
// begin() resolves the target through symbolic links, so the real file is
// the one replaced and the link stays; it refuses anything but a regular
// file (or a missing one), so a device, a named pipe or a folder is left
// alone; it takes an advisory lock (flock) on the target, so that a second
// writer waits for the first instead of losing its update; and it creates
// a temporary file beside the target with O_EXCL, under the name
// ".<name>.vmk-XXXXXX.tmp", private (0600) while it is written. commit()
// flushes and syncs it, gives it the old file's mode, owner and group
// (where permitted) and extended attributes, and renames it over the
// target in one step. A target that did not exist has nothing to lock:
// it is created only if it still does not exist then, so that of two
// programs making the same new file the second fails instead of
// overwriting the first's (two programs making different files in one
// folder never wait for each other). Until then the target is not
// touched; an unfinished replace removes its temporary file.
//
// A temporary file left by a run that was killed is recognised by its name
// and removed by the next replace in that folder that finds it unlocked
// and older than the running program.
//
// The wait for the lock is bounded: $VMK_LOCK_WAIT seconds (default 10,
// 0 = do not wait), after which begin() fails and says that another
// program is changing the file.

#include <functional>
#include <string>

#include "platform/File.h"

namespace platform {

// An advisory lock on a file, held until destruction. A missing file, one
// we may not read and a file system without locks give no lock (held()
// false) and no failure: there is nothing another writer could lose.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Locks the host path (no links are followed: pass the resolved path).
  // False with reason() when the wait ran out.
  bool acquire(const std::string& hostPath, const std::string& shownName);
  // The same by Windows-form name; a link is followed to its file.
  bool acquireFile(const std::string& winPath);
  bool held() const { return m_fd >= 0; }
  void release();
  // release() with the file closed on a helper thread, nobody waiting for
  // it: the lock on a file just replaced is the last hold on the old file,
  // and closing it frees that file's blocks, which takes a while on a disk
  // told of every freed block (tens of milliseconds for tens of megabytes).
  void releaseInBackground();
  const std::string& reason() const { return m_reason; }

 private:
  int m_fd = -1;
  std::string m_reason;
};

// Why a replace failed.
enum class ReplaceProblem { None, Path, NotRegular, Locked, TempFile, Sync, Rename };

// When commit() makes the rename itself reach the disk (a sync of the
// folder): at once, or with the release of the replaced file, on a helper
// thread, so that the caller need not wait for it. Either way the new file
// is on the disk before it takes the old one's place: a crash meanwhile
// leaves the old file or the new one, whole.
enum class RenameSync { Now, OnRelease };

// The steps of a replace at which the fault seam can make it fail.
enum class ReplaceStep { CreateTemp, Write, Sync, Rename };

// Test seam: when set, asked before each such step of every replace in this
// process; a non-zero errno value makes the step fail as the system would
// with that error. An empty function removes it.
void setReplaceFaultHook(std::function<int(ReplaceStep)> hook);
// The seam's answer for a step (0 when no hook is set).
int replaceFault(ReplaceStep step);

class SafeReplace {
 public:
  SafeReplace() = default;
  ~SafeReplace();  // an unfinished replace is abandoned
  SafeReplace(SafeReplace&& other) noexcept;
  SafeReplace& operator=(SafeReplace&& other) noexcept;
  SafeReplace(const SafeReplace&) = delete;
  SafeReplace& operator=(const SafeReplace&) = delete;

  // Prepares the replacement of winTarget. False, with reason(), when the
  // target is not a regular file, cannot be locked or the temporary file
  // cannot be made; nothing is changed then.
  bool begin(const std::string& winTarget);

  // The temporary file, open for reading and writing at position 0. It may
  // be moved out (the replace keeps its own hold on the file); it must be
  // closed or flushed before commit().
  File& file() { return m_file; }
  // The real file that is replaced (links resolved), Windows form.
  const std::string& target() const { return m_target; }
  // The temporary file, Windows form.
  const std::string& temporary() const { return m_temp; }
  bool targetExisted() const { return m_existed; }

  // Syncs the temporary file, gives it the target's mode, owner, group and
  // extended attributes and renames it over the target. False, with
  // reason(), when a step fails: the temporary file is then removed and
  // the target is as it was. The lock stays until destruction. With
  // RenameSync::OnRelease the folder is synced by releaseInBackground(), or
  // at the latest by the next begin() or the destruction.
  bool commit(RenameSync renameSync = RenameSync::Now);
  // Removes the temporary file; the target stays as it was.
  void abandon();
  // After a commit: the locks go now (another writer may go on with the
  // new file), the replaced file is let go on a helper thread
  // (FileLock::releaseInBackground) and a folder sync the commit left is
  // made on another. Nothing before a commit.
  void releaseInBackground();

  const std::string& reason() const { return m_reason; }
  ReplaceProblem problem() const { return m_problem; }

 private:
  bool fail(ReplaceProblem problem, const std::string& text);
  void syncFolderNow();

  std::string m_target;
  std::string m_hostTarget;
  std::string m_temp;
  std::string m_hostTemp;
  bool m_existed = false;
  bool m_active = false;  // a temporary file exists that commit() has not placed
  File m_file;
  int m_tempFd = -1;  // our own hold on the temporary file, locked
  int m_folderFd = -1;  // the target's folder, still to be synced after a rename
  FileLock m_lock;
  std::string m_reason;
  ReplaceProblem m_problem = ReplaceProblem::None;
};

// What the named path is when something is there that is not a regular
// file (links followed): "a device", "a named pipe", "a socket", "a
// folder"; "" for a regular file or nothing at all.
std::string specialFileKind(const std::string& winPath);

// Removes leftover temporary files of replaces in hostFolder: those whose
// name a replace gives, that nobody holds locked and that are older than
// this program run. Returns how many were removed.
int removeReplaceLeftovers(const std::string& hostFolder);

}  // namespace platform
