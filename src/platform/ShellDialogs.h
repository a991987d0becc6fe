#pragma once
// The shell's file dialogs as a service: the folder browser and the
// open-file dialog. The desktop session installs the Qt implementation
// (QtShellDialogs.h); tests install ScriptedShellDialogs, which records each
// request and answers from a script. Results are Windows-form paths; host
// paths from a real dialog are converted at this border.

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The browse flags the program may pass, with the original values.
namespace bif {
inline constexpr unsigned ReturnFsAncestors = 0x0008;
inline constexpr unsigned ReturnOnlyFsDirs = 0x0001;
inline constexpr unsigned DontGoBelowDomain = 0x0002;
inline constexpr unsigned BrowseForComputer = 0x1000;
inline constexpr unsigned BrowseForPrinter = 0x2000;
inline constexpr unsigned StatusText = 0x0004;
}  // namespace bif

struct FolderChoice {
  std::string path;         // Windows form
  std::string displayName;  // the folder's name as shown
};

class ShellDialogs {
 public:
  virtual ~ShellDialogs() = default;
  // nullopt when cancelled. `owner` is the owning window (may be null).
  virtual std::optional<FolderChoice> browseForFolder(void* owner, const std::string& title,
                                                      unsigned flags) = 0;
  // `filter` in the original form "Zip files (*.zip)|*.zip|All (*.*)|*.*".
  virtual std::optional<std::vector<std::string>> openFileNames(void* owner,
                                                                const std::string& title,
                                                                const std::string& filter,
                                                                const std::string& initialDir,
                                                                bool multiSelect) = 0;
};

ShellDialogs& shellDialogs();
// Not owned; nullptr goes back to the default, which cancels every dialog.
void setShellDialogs(ShellDialogs* service);

class ScopedShellDialogs {
 public:
  explicit ScopedShellDialogs(ShellDialogs& service);
  ~ScopedShellDialogs();
  ScopedShellDialogs(const ScopedShellDialogs&) = delete;
  ScopedShellDialogs& operator=(const ScopedShellDialogs&) = delete;

 private:
  ShellDialogs* m_previous;
};

class ScriptedShellDialogs : public ShellDialogs {
 public:
  struct Request {
    std::string kind;  // "folder" or "open"
    std::string title;
    unsigned flags = 0;
    std::string filter;
    std::string initialDir;
  };
  // nullopt stands for Cancel; with the script empty the dialog is cancelled.
  void answerFolders(std::initializer_list<std::optional<FolderChoice>> answers);
  void answerFiles(std::initializer_list<std::optional<std::vector<std::string>>> answers);

  std::optional<FolderChoice> browseForFolder(void* owner, const std::string& title,
                                              unsigned flags) override;
  std::optional<std::vector<std::string>> openFileNames(void* owner, const std::string& title,
                                                        const std::string& filter,
                                                        const std::string& initialDir,
                                                        bool multiSelect) override;

  std::vector<Request> requests;

 private:
  std::deque<std::optional<FolderChoice>> m_folders;
  std::deque<std::optional<std::vector<std::string>>> m_files;
};

}  // namespace platform
