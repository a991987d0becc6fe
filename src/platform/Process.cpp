/*
 * Turns a command line into a host argv and starts it with posix_spawn, wrapping the new pid in a
 * ChildProcess that later collects its exit status. createProcess asks hostArgumentsFor, which
 * splits the line, finds the program with locateProgram (trying longer unquoted prefixes when
 * needed), and decides between running it directly or under Wine; spawnHost then starts that argv.
 * The steps report through setLastError. When no argv results, an "explorer" command with a folder
 * argument is handed to openWithDesktop instead. A ChildProcess that is dropped while its child
 * still runs passes the waitpid to a detached thread.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

#include "platform/CommandLine.h"
#include "platform/DesktopOpener.h"
#include "platform/DriveTable.h"
#include "platform/Volume.h"
#include "platform/WinPath.h"

// The current environment, passed unchanged to each spawned child.
extern char** environ;

namespace platform {
namespace {

// Follows the shell convention: a child killed by signal 9 gives 128 + 9 = 137; a status that is
// neither an exit nor a signal gives -1.
int decodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

bool isRegularFile(const std::string& hostPath) {
  struct stat st {};
  return !hostPath.empty() && ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isExecutable(const std::string& hostPath) {
  return isRegularFile(hostPath) && ::access(hostPath.c_str(), X_OK) == 0;
}

// Looks only at the first two bytes; an unreadable file or one shorter than two bytes counts as
// not a Windows program.
bool isWindowsProgram(const std::string& hostPath) {
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char magic[2] = {};
  const bool mz = ::read(fd, magic, 2) == 2 && magic[0] == 'M' && magic[1] == 'Z';
  ::close(fd);
  return mz;
}

std::string programFolder() {
  char buffer[PATH_MAX];
  // readlink writes no terminating nul, so only the n bytes it reports are used.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  std::string path(buffer, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

// A ':' counts as a folder part, so "C:x.exe" is resolved as a path and not searched for.
bool hasFolderPart(const std::string& name) {
  return name.find_first_of("\\/:") != std::string::npos;
}

// The host file a program name stands for, "" when there is none. A name
// without an extension that does not exist is tried with ".exe" as well, as
// the original system does.
std::string locateProgram(const std::string& name) {
  if (name.empty()) return {};
  std::vector<std::string> candidates{name};
  // The name as given is tried first, so ".exe" is only tried after it, e.g. "notepad" then
  // "notepad.exe"; "a.exe" is tried alone.
  if (extractFileExt(name).empty()) candidates.push_back(name + ".exe");
  for (const auto& candidate : candidates) {
    // A name with a folder part is looked up in that one place only, and it only has to be a
    // regular file; hostArgumentsFor decides later whether it can run.
    if (hasFolderPart(candidate)) {
      const std::string host = candidate.front() == '/'
                                   ? candidate
                                   : windowsToHost(expandFileName(candidate));
      if (isRegularFile(host)) return host;
      continue;
    }
    for (const std::string& folder : {programFolder(), std::string(".")}) {
      const std::string host = windowsToHost(toWindowsPath(folder + "/" + candidate));
      // In these two folders a file must also be executable or start with "MZ", so a document of
      // that name does not hide a program further along $PATH.
      if (isRegularFile(host) && (isExecutable(host) || isWindowsProgram(host))) return host;
    }
    // findInPath accepts only executable files, so a Windows program without an execute bit is
    // found only in the two folders above.
    const std::string inPath = findInPath(candidate);
    if (!inPath.empty()) return inPath;
  }
  return {};
}

// Windows-form paths on a known drive become host paths for native programs.
std::string hostArgument(const std::string& argument) {
  // Only "X:\..." and "X:/..." qualify; switches such as "/e,..." and drive-relative "C:x" pass
  // through untouched, as do unknown drives and paths the drive table cannot map.
  if (argument.size() < 3 || argument[1] != ':' || (argument[2] != '\\' && argument[2] != '/'))
    return argument;
  if (!DriveTable::instance().find(argument[0])) return argument;
  const std::string host = windowsToHost(argument);
  return host.empty() ? argument : host;
}

bool isExplorer(const std::string& program) {
  const std::string name = extractFileName(program);
  return sameTextIgnoringCase(name, "explorer.exe") || sameTextIgnoringCase(name, "explorer");
}

}  // namespace

// ---- ChildProcess -----------------------------------------------------------

ChildProcess::~ChildProcess() { release(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(other.m_pid), m_done(other.m_done), m_exitCode(other.m_exitCode) {
  // The moved-from object is left with no child, so its destructor reaps nothing.
  other.m_pid = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child this object held is handed to release first, so it is still reaped after being
    // overwritten.
    release();
    m_pid = other.m_pid;
    m_done = other.m_done;
    m_exitCode = other.m_exitCode;
    other.m_pid = -1;
  }
  return *this;
}

void ChildProcess::release() {
  // No pid or an already collected status: there is nothing left to reap.
  if (m_pid <= 0 || m_done) {
    m_pid = -1;
    return;
  }
  const pid_t pid = m_pid;
  m_pid = -1;
  // Someone must collect the status of a child nobody waits for.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

bool ChildProcess::finished() {
  if (m_done) return true;
  if (m_pid <= 0) return true;
  int status = 0;
  // A result of 0 means the child is still running; EINTR also leaves m_done false, so the next
  // call tries again.
  const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
  if (r == m_pid) {
    m_done = true;
    m_exitCode = decodeStatus(status);
  } else if (r < 0 && errno != EINTR) {
    // The exit code stays -1 in this case.
    m_done = true;  // not our child any more: nothing left to wait for
  }
  return m_done;
}

int ChildProcess::wait() {
  if (m_done || m_pid <= 0) return m_exitCode;
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(m_pid, &status, 0)) < 0 && errno == EINTR) {
  }
  m_done = true;
  // Any failure other than EINTR, for example ECHILD, ends the wait with exit code -1.
  m_exitCode = r == m_pid ? decodeStatus(status) : -1;
  return m_exitCode;
}

// ---- Starting ---------------------------------------------------------------

std::string findInPath(const std::string& name) {
  // An empty $PATH entry means the current folder; "<=" lets a trailing ':' produce that last
  // empty entry, so "/bin:" searches "/bin/x" and then "./x".
  if (name.empty() || name.find('/') != std::string::npos) return {};
  const char* path = std::getenv("PATH");
  std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string folder = list.substr(start, end - start);
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + name;
    if (isExecutable(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

std::optional<ChildProcess> spawnHost(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::nullopt;
  std::string program = argv[0];
  // posix_spawn does no search of its own, so a bare argv[0] is resolved here.
  if (program.find('/') == std::string::npos) program = findInPath(program);
  if (program.empty()) {
    setLastError(kErrorFileNotFound);
    return std::nullopt;
  }
  std::vector<char*> args;
  // posix_spawn takes non-const pointers; the strings stay alive until the call returns because
  // argv belongs to the caller.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The original system starts children without inherited handles.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Our own signal mask and dispositions are not the child's business.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // Without these flags the mask and default set above would not be applied.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    // ENOENT becomes file not found, EACCES and ENOEXEC become 193, and any other error becomes
    // access denied.
    setLastError(error == ENOENT ? kErrorFileNotFound
                 : error == EACCES || error == ENOEXEC ? kErrorBadExeFormat
                                                      : kErrorAccessDenied);
    return std::nullopt;
  }
  setLastError(kErrorSuccess);
  return ChildProcess(pid);
}

std::vector<std::string> hostArgumentsFor(const std::string& commandLine) {
  const ProgramAndArguments parts = splitProgramName(commandLine);
  std::string program = parts.program;
  std::string arguments = parts.arguments;
  std::string host = locateProgram(program);
  if (host.empty() && !parts.quoted) {
    // An unquoted name with blanks: try ever longer prefixes of the line.
    const std::string line = program + (arguments.empty() ? "" : " " + arguments);
    // For "C:\Program Files\x y.exe arg", the candidates grow at each blank until "C:\Program
    // Files\x y.exe" is found, and the arguments become "arg".
    for (size_t blank = line.find(' ', program.size()); blank != std::string::npos && host.empty();
         blank = line.find(' ', blank + 1)) {
      std::string candidate = line.substr(0, blank);
      if ((host = locateProgram(candidate)).empty()) continue;
      program = candidate;
      const size_t rest = line.find_first_not_of(" \t", blank);
      arguments = rest == std::string::npos ? "" : line.substr(rest);
    }
    if (host.empty()) {
      // The whole line is tried as one name, in which case nothing is left as arguments.
      const std::string whole = locateProgram(line);
      if (!whole.empty()) {
        host = whole;
        arguments.clear();
      }
    }
  }
  if (host.empty()) {
    setLastError(kErrorFileNotFound);
    return {};
  }
  std::vector<std::string> argv;
  const std::vector<std::string> args = splitArguments(arguments);
  // An execute bit takes precedence over "MZ"; Wine gets its arguments as written, without host
  // mapping.
  if (isExecutable(host)) {
    argv.push_back(host);
    for (const auto& a : args) argv.push_back(hostArgument(a));
  } else if (isWindowsProgram(host) && !findInPath("wine").empty()) {
    argv = {findInPath("wine"), host};
    argv.insert(argv.end(), args.begin(), args.end());
  } else {
    setLastError(kErrorBadExeFormat);
    return {};
  }
  setLastError(kErrorSuccess);
  return argv;
}

std::optional<ChildProcess> createProcess(const std::string& commandLine, int /*showMode*/) {
  const std::vector<std::string> argv = hostArgumentsFor(commandLine);
  if (!argv.empty()) return spawnHost(argv);
  // Saved because the explorer attempt below may change the last error; restoring it lets the
  // caller see why the program itself was not found or could not run.
  const uint32_t error = lastError();
  const ProgramAndArguments parts = splitProgramName(commandLine);
  if (isExplorer(parts.program)) {
    const std::string folder = explorerFolderArgument(parts.arguments);
    if (!folder.empty()) {
      const std::string host =
          folder.front() == '/' ? folder : windowsToHost(expandFileName(folder));
      if (!host.empty()) return openWithDesktop(host);
    }
  }
  setLastError(error);
  return std::nullopt;
}

}  // namespace platform
