/*
 * Scratch folders and files for tests, plus guards that change process-wide state for a scope and
 * restore it in their destructors. ScratchDrives combines them: its DriveTableGuard member resets
 * the drive table first, and its ScratchDir member then holds the folders that mapFixed and
 * mapRemovable map drives onto. Members are destroyed in reverse, so that folder is removed before
 * the table is rebuilt.
 */
#include "Scratch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkdtemp overwrites the six X characters in place
  // within pattern's buffer.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed: " + pattern);
  // The tests compare host paths, so the folder is named without symbolic
  // links in it.
  char real[PATH_MAX];
  m_path = ::realpath(pattern.c_str(), real) ? std::string(real) : pattern;
}

ScratchDir::~ScratchDir() { removeTree(m_path); }

void removeTree(const std::string& hostPath) {
  std::error_code ignored;
  // Read-only files and folders must not stop the clean-up.
  for (auto it = fs::recursive_directory_iterator(hostPath, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (!it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(hostPath, ignored);
}

void makeFolders(const std::string& hostPath) {
  // Skips the root, then makes each prefix up to a slash and finally the whole path: "/tmp/a/b"
  // makes "/tmp", "/tmp/a", then "/tmp/a/b"; mkdir errors, such as an existing folder, are
  // ignored.
  for (size_t pos = 1; pos != std::string::npos;) {
    pos = hostPath.find('/', pos + 1);
    ::mkdir(hostPath.substr(0, pos).c_str(), 0777);
  }
}

std::string writeFile(const std::string& hostPath, const std::string& content) {
  makeFolders(hostPath.substr(0, hostPath.rfind('/')));
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out << content;
  return hostPath;
}

std::string readFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool hostExists(const std::string& hostPath) {
  struct stat st {};
  // lstat, so a link counts as present even when its target is missing.
  return ::lstat(hostPath.c_str(), &st) == 0;
}

std::string onC(const std::string& hostPath) {
  std::string win = "C:" + hostPath;
  std::replace(win.begin(), win.end(), '/', '\\');
  return win;
}

platform::Drive realDrive(char letter, const std::string& hostRoot, platform::DriveType type) {
  platform::Drive d;
  d.letter = letter;
  d.hostRoot = hostRoot;
  d.type = type;
  return d;
}

EnvGuard::EnvGuard(const char* name, std::optional<std::string> value) : m_name(name) {
  // An unset variable leaves m_old empty, so the destructor unsets it instead of setting an empty
  // value.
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
  if (::getcwd(buffer, sizeof buffer)) m_old = buffer;
  if (::chdir(hostPath.c_str()) != 0) throw std::runtime_error("chdir failed: " + hostPath);
}

CwdGuard::~CwdGuard() {
  if (!m_old.empty() && ::chdir(m_old.c_str()) != 0) {
    // Nothing sensible to do; the next test starts elsewhere.
  }
}

DriveTableGuard::DriveTableGuard() { platform::DriveTable::instance().resetToRootOnly(); }
DriveTableGuard::~DriveTableGuard() { platform::DriveTable::instance().reload(); }

ScratchDrives::ScratchDrives() = default;
ScratchDrives::~ScratchDrives() = default;

std::string ScratchDrives::mapFixed(char letter, platform::DriveType type) {
  const std::string folder = m_dir / (std::string("drive-") + letter);
  makeFolders(folder);
  platform::DriveTable::instance().mapDrive(realDrive(letter, folder, type));
  return folder;
}

std::string ScratchDrives::mapRemovable(char letter, int64_t capacity, const std::string& label) {
  const std::string folder = m_dir / (std::string("drive-") + letter);
  makeFolders(folder);
  auto& table = platform::DriveTable::instance();
  table.mapSimulatedDrive(letter, platform::DriveType::Removable);
  table.insertMedium(letter, folder, label, capacity);
  return folder;
}

}  // namespace testsupport
