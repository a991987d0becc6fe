/*
 * Builds host-side fixtures for the platform tests: a unique temporary folder deleted recursively
 * on destruction, helpers to write, read and test files, a host-to-C: path former, a drive entry
 * builder, and scope guards. Each guard records the old state in its constructor and puts it back
 * in its destructor, so guards declared later in a scope are undone first.
 */
#include "TestSupport.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/DriveTable.h"

namespace platform::test {

TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable
  // std::string; an empty TMPDIR counts as unset.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vmk_platform_XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  // The tests compare host paths, so the folder is named without symbolic
  // links in it.
  char real[PATH_MAX];
  // If realpath fails, the unresolved name from mkdtemp is kept.
  m_path = ::realpath(pattern.c_str(), real) ? std::string(real) : pattern;
}

// FTW_DEPTH visits entries before their folder, so each folder is already empty when remove
// reaches it; FTW_PHYS removes a symbolic link itself, not its target.
TempDir::~TempDir() {
  ::nftw(
      m_path.c_str(),
      [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

// Creates every prefix that ends before a '/' and then the whole path; the search starts at index
// 2 so a leading '/' is not a prefix. For "/a/b/c" this makes "/a", "/a/b", "/a/b/c". mkdir errors
// such as an existing folder are ignored.
void makeFolders(const std::string& hostPath) {
  for (size_t pos = 1; pos != std::string::npos;) {
    pos = hostPath.find('/', pos + 1);
    ::mkdir(hostPath.substr(0, pos).c_str(), 0777);
  }
}

std::string writeFile(const std::string& hostPath, const std::string& content) {
  // The parent folder is everything before the last '/', so hostPath should contain one.
  makeFolders(hostPath.substr(0, hostPath.rfind('/')));
  // The stream is not checked; the path is returned even if the file could not be opened.
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out << content;
  return hostPath;
}

std::string readFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  std::ostringstream text;
  // Copies every byte; a file that cannot be opened gives an empty string.
  text << in.rdbuf();
  return text.str();
}

bool hostExists(const std::string& hostPath) {
  struct stat st {};
  // lstat, so a dangling symbolic link still counts as existing.
  return ::lstat(hostPath.c_str(), &st) == 0;
}

std::string onC(const std::string& hostPath) {
  // "/tmp/x" becomes "C:\tmp\x"; this is right only while C: maps "/".
  std::string win = "C:" + hostPath;
  std::replace(win.begin(), win.end(), '/', '\\');
  return win;
}

Drive realDrive(char letter, const std::string& hostRoot, DriveType type) {
  Drive d;
  d.letter = letter;
  d.hostRoot = hostRoot;
  d.type = type;
  return d;
}

EnvGuard::EnvGuard(const char* name, std::optional<std::string> value) : m_name(name) {
  // m_old stays empty when the variable was unset, so the destructor unsets it again.
  if (const char* old = std::getenv(name)) m_old = old;
  if (value) ::setenv(name, value->c_str(), 1);
  else ::unsetenv(name);
}

EnvGuard::~EnvGuard() {
  if (m_old) ::setenv(m_name.c_str(), m_old->c_str(), 1);
  else ::unsetenv(m_name.c_str());
}

CwdGuard::CwdGuard(const std::string& hostPath) {
  char buffer[PATH_MAX];
  // If getcwd fails, m_old stays empty and the destructor does not change folder.
  if (::getcwd(buffer, sizeof buffer)) m_old = buffer;
  if (::chdir(hostPath.c_str()) != 0) throw std::runtime_error("chdir failed: " + hostPath);
}

CwdGuard::~CwdGuard() {
  if (!m_old.empty() && ::chdir(m_old.c_str()) != 0) {
    // Nothing sensible to do; the next test starts elsewhere.
  }
}

DriveTableGuard::DriveTableGuard() { DriveTable::instance().resetToRootOnly(); }
DriveTableGuard::~DriveTableGuard() { DriveTable::instance().reload(); }

}  // namespace platform::test
