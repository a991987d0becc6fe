#pragma once
// Helpers for the platform tests: a temporary folder, files in it, and
// guards that put the environment, the current folder and the drive table
// back as they were.

#include <optional>
#include <string>

#include "platform/DriveTable.h"

namespace platform::test {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }
  // path() + "/" + relative
  std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

 private:
  std::string m_path;
};

// Writes a file (making its folders); returns its host path.
std::string writeFile(const std::string& hostPath, const std::string& content);
std::string readFile(const std::string& hostPath);
bool hostExists(const std::string& hostPath);
void makeFolders(const std::string& hostPath);

// The Windows form of a host path while only C: maps "/": "C:\tmp\x".
std::string onC(const std::string& hostPath);

// A drive entry for mapDrive.
Drive realDrive(char letter, const std::string& hostRoot,
                DriveType type = DriveType::Fixed);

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

}  // namespace platform::test
