#pragma once
// Starting programs from a command line, the way the original system's
// process creation does it, on Linux.
//
// The command line is split by the original rules (CommandLine.h). When the
// program name is not quoted and holds blanks, the shortest prefix that names
// an existing program wins ("C:\Program Files\x y.exe arg" finds the folder
// with the blank). The program is looked up as a Windows-form path (mapped to
// the host through the drive table), or, for a bare name, in the program's
// folder, the current folder and then $PATH. A host file with an execute bit
// runs directly; a Windows program ("MZ" at its start) runs under Wine when
// Wine is installed; anything else does not start (a document is not a
// program), which the caller answers by looking for the associated program.
//
// Arguments that are Windows-form paths on a known drive reach native
// programs as host paths, since a Linux program cannot open "C:\x.txt";
// Wine gets them as written.
//
// "explorer.exe" with "/e,/idlist,/root,<folder>" (or any of those switches,
// or a bare folder) opens the folder in the desktop's file manager
// (DesktopOpener.h) when no program of that name exists.
//
// Children inherit no descriptors beyond standard input, output and error.
// The show mode (hidden, normal, minimised, maximised) has no portable
// counterpart for a child's first window and is not applied.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {

// A started child. Destroying one that was not waited for leaves the child
// running and collects its exit status in the background, so no zombie stays
// behind.
class ChildProcess {
 public:
  explicit ChildProcess(pid_t pid) : m_pid(pid) {}
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return m_pid; }
  // Non-blocking: true once the child has ended (its exit code is then kept).
  bool finished();
  // Blocks until the child ends; its exit code (128 + signal when killed).
  int wait();
  // Valid once finished() returned true or wait() returned.
  int exitCode() const { return m_exitCode; }

 private:
  void release();
  pid_t m_pid = -1;
  bool m_done = false;
  int m_exitCode = -1;
};

// Host argv for a command line, or empty with the last error set
// (kErrorFileNotFound when no program is found, 193 when the file found is
// not a program this system can run).
std::vector<std::string> hostArgumentsFor(const std::string& commandLine);

// Starts a host argv (argv[0] a path or a name looked up in $PATH).
std::optional<ChildProcess> spawnHost(const std::vector<std::string>& argv);

// Starts the program of a command line; nullopt with the last error set when
// it cannot be started.
std::optional<ChildProcess> createProcess(const std::string& commandLine, int showMode = 1);

inline constexpr uint32_t kErrorBadExeFormat = 193;

// The host path of a program looked up by name in $PATH; "" when absent.
std::string findInPath(const std::string& name);

}  // namespace platform
