/*
 * Keeps one process-wide pointer to the dialog service that shellDialogs() hands out; while that
 * pointer is null, a built-in service answers nullopt (cancelled) to every dialog. setShellDialogs
 * replaces the pointer outright. ScopedShellDialogs saves the previous pointer when built and puts
 * it back when destroyed, so nested guards must end in reverse order. ScriptedShellDialogs logs
 * each call into requests, then pops answers queued by answerFolders or answerFiles in first-in,
 * first-out order, and cancels once its queue runs dry.
 */
#include "platform/ShellDialogs.h"

namespace platform {
namespace {

class CancellingDialogs : public ShellDialogs {
 public:
  std::optional<FolderChoice> browseForFolder(void*, const std::string&, unsigned) override {
    return std::nullopt;
  }
  std::optional<std::vector<std::string>> openFileNames(void*, const std::string&,
                                                        const std::string&, const std::string&,
                                                        bool) override {
    return std::nullopt;
  }
};

CancellingDialogs g_cancelling;
// Not owned: an installed service must outlive its installation.
ShellDialogs* g_current = nullptr;

}  // namespace

ShellDialogs& shellDialogs() { return g_current ? *g_current : g_cancelling; }
void setShellDialogs(ShellDialogs* service) { g_current = service; }

ScopedShellDialogs::ScopedShellDialogs(ShellDialogs& service) : m_previous(g_current) {
  g_current = &service;
}
ScopedShellDialogs::~ScopedShellDialogs() { g_current = m_previous; }

void ScriptedShellDialogs::answerFolders(std::initializer_list<std::optional<FolderChoice>> answers) {
  m_folders.insert(m_folders.end(), answers.begin(), answers.end());
}

void ScriptedShellDialogs::answerFiles(
    std::initializer_list<std::optional<std::vector<std::string>>> answers) {
  m_files.insert(m_files.end(), answers.begin(), answers.end());
}

std::optional<FolderChoice> ScriptedShellDialogs::browseForFolder(void*, const std::string& title,
                                                                  unsigned flags) {
  // Logged before the script is checked, so a dialog cancelled because the script ran dry still
  // shows up in requests.
  requests.push_back({"folder", title, flags, {}, {}});
  if (m_folders.empty()) return std::nullopt;
  auto answer = m_folders.front();
  m_folders.pop_front();
  return answer;
}

std::optional<std::vector<std::string>> ScriptedShellDialogs::openFileNames(
    void*, const std::string& title, const std::string& filter, const std::string& initialDir,
    bool) {
  // Open requests always record flags as 0, and the multiSelect argument is not recorded.
  requests.push_back({"open", title, 0, filter, initialDir});
  if (m_files.empty()) return std::nullopt;
  auto answer = m_files.front();
  m_files.pop_front();
  return answer;
}

}  // namespace platform
