#pragma once
// What every suite needs around a test: a scratch folder removed with
// everything in it, files in it, drives mapped onto folders of it, and
// guards that put the environment, the current folder and the drive table
// back as they were. No Qt here, so the suites without a display use it too.

#include <optional>
#include <string>

#include "platform/DriveTable.h"

namespace testsupport {

// A fresh folder under $TMPDIR (or /tmp), named without symbolic links in
// it, removed with everything in it (read-only files and folders too).
class ScratchDir {
 public:
  // `prefix` names the folder ("vmk_" by default) for whoever finds one left
  // behind by a crashed test.
  explicit ScratchDir(const std::string& prefix = "vmk_");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return m_path; }
  // path() + "/" + relative
  std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

 private:
  std::string m_path;
};

// The name the older suites know it by.
using TempDir = ScratchDir;

// Removes a folder and everything in it, read-only parts included; quiet
// when it is not there.
void removeTree(const std::string& hostPath);

// Writes a file (making its folders); returns its host path.
std::string writeFile(const std::string& hostPath, const std::string& content);
// The whole content of a host file; "" when it cannot be read.
std::string readFile(const std::string& hostPath);
bool hostExists(const std::string& hostPath);
void makeFolders(const std::string& hostPath);

// The Windows form of a host path while only C: maps "/": "C:\tmp\x".
std::string onC(const std::string& hostPath);

// A drive entry for mapDrive.
platform::Drive realDrive(char letter, const std::string& hostRoot,
                          platform::DriveType type = platform::DriveType::Fixed);

// Sets (or with nullopt unsets) an environment variable for the scope.
class EnvGuard {
 public:
  EnvGuard(const char* name, std::optional<std::string> value);
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

// Changes the current folder for the scope.
class CwdGuard {
 public:
  explicit CwdGuard(const std::string& hostPath);
  ~CwdGuard();
  CwdGuard(const CwdGuard&) = delete;
  CwdGuard& operator=(const CwdGuard&) = delete;

 private:
  std::string m_old;
};

// Starts from a table with only C: on "/" and rebuilds the process-wide
// table from the system afterwards, as every test that changes it must.
class DriveTableGuard {
 public:
  DriveTableGuard();
  ~DriveTableGuard();
  DriveTableGuard(const DriveTableGuard&) = delete;
  DriveTableGuard& operator=(const DriveTableGuard&) = delete;
};

// The drive map pointed at scratch drives: only C: on "/" while it lives,
// and every drive it maps a folder of its own scratch folder, so that no
// test sees a real mount. The table is rebuilt from the system afterwards.
class ScratchDrives {
 public:
  ScratchDrives();
  ~ScratchDrives();
  ScratchDrives(const ScratchDrives&) = delete;
  ScratchDrives& operator=(const ScratchDrives&) = delete;

  // A fixed (or other real) drive on the folder "drive-<letter>"; returns
  // its host folder.
  std::string mapFixed(char letter, platform::DriveType type = platform::DriveType::Fixed);
  // A simulated removable drive with a blank medium of `capacity` bytes in
  // the folder "drive-<letter>" (-1: the file system's free space); returns
  // the medium's host folder.
  std::string mapRemovable(char letter, int64_t capacity = -1, const std::string& label = "");
  const std::string& root() const { return m_dir.path(); }

 private:
  DriveTableGuard m_table;
  ScratchDir m_dir{"vmk_drives_"};
};

}  // namespace testsupport
