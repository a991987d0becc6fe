/*
 * Wraps the shell's folder browser. Options are a bit set indexed by TBrowseFlag, which ShellFlags
 * turns into the shell's flags when Execute shows the browser. Execute then fills FolderName and
 * DisplayName from the choice.
 */
#include "util/FolderDialog.h"

#include "platform/ShellDialogs.h"

namespace util {

void TBrowseForFolderDialog::SetOption(TBrowseFlag flag, bool on) {
  const uint32_t bit = 1u << static_cast<unsigned>(flag);
  m_options = on ? (m_options | bit) : (m_options & ~bit);
}

unsigned TBrowseForFolderDialog::ShellFlags() const {
  // Entry i is the shell flag for TBrowseFlag value i, so the table must follow the enum's order.
  static constexpr unsigned kFlags[] = {
      platform::bif::ReturnFsAncestors, platform::bif::ReturnOnlyFsDirs,
      platform::bif::DontGoBelowDomain, platform::bif::BrowseForComputer,
      platform::bif::BrowseForPrinter,  platform::bif::StatusText,
  };
  unsigned flags = 0;
  // Option bits beyond the table's six entries are ignored.
  for (unsigned i = 0; i < std::size(kFlags); ++i)
    if (m_options & (1u << i)) flags |= kFlags[i];
  return flags;
}

bool TBrowseForFolderDialog::Execute() {
  const auto choice = platform::shellDialogs().browseForFolder(m_owner, m_title, ShellFlags());
  // A cancel clears both names.
  m_folderName = choice ? choice->path : std::string();
  m_displayName = choice ? choice->displayName : std::string();
  return choice.has_value();
}

}  // namespace util
