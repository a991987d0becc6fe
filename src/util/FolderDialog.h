#pragma once
// TBrowseForFolderDialog: the shell's folder browser as a component.

#include <cstdint>
#include <string>

namespace util {

enum class TBrowseFlag : unsigned {
  bfoDriveServerOnly,
  bfoDriveOnly,
  bfoDontGoBelowDomain,
  bfoComputerOnly,
  bfoPrinterOnly,
  bfoStatusText,
};

class TBrowseForFolderDialog {
 public:
  explicit TBrowseForFolderDialog(void* owner = nullptr) : m_owner(owner) {}

  const std::string& Title() const { return m_title; }
  void SetTitle(const std::string& title) { m_title = title; }
  // Value i of TBrowseFlag in bit i.
  uint32_t Options() const { return m_options; }
  void SetOptions(uint32_t options) { m_options = options; }
  void SetOption(TBrowseFlag flag, bool on);

  // Shows the browser; true with FolderName set when a folder was chosen,
  // false with FolderName empty when cancelled.
  bool Execute();
  const std::string& FolderName() const { return m_folderName; }
  const std::string& DisplayName() const { return m_displayName; }

  // The shell's browse flags for the options, in the options' order.
  unsigned ShellFlags() const;

 private:
  void* m_owner;
  std::string m_title;
  uint32_t m_options = 0;
  std::string m_folderName;
  std::string m_displayName;
};

}  // namespace util
