#pragma once
// The shell's file dialogs on Qt Widgets (QFileDialog). The folder browser
// starts at the root of the drive table's C: and lists only folders; the
// browse flags for computers and printers have nothing to browse here and
// give an ordinary folder browser.

#include "platform/ShellDialogs.h"

namespace platform {

class QtShellDialogs : public ShellDialogs {
 public:
  std::optional<FolderChoice> browseForFolder(void* owner, const std::string& title,
                                              unsigned flags) override;
  std::optional<std::vector<std::string>> openFileNames(void* owner, const std::string& title,
                                                        const std::string& filter,
                                                        const std::string& initialDir,
                                                        bool multiSelect) override;
};

// "Zip files (*.zip)|*.zip|All (*.*)|*.*" -> "Zip files (*.zip);;All (*)".
std::string qtNameFilter(const std::string& filter);

}  // namespace platform
