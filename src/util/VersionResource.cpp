// The program's version information block. The numbers come from the
// project's version at build time (VMK_VERSION), so the About box always
// names the build it belongs to.
#include "platform/VersionInfo.h"

#ifndef VMK_VERSION
#error "VMK_VERSION must be defined by the build"
#endif

namespace platform {

const VersionBlock& programVersionBlock() {
  static const VersionBlock block{{{
      0x040C,  // French (France), the program's own language
      0x04E4,  // its 8-bit code page
      {
          {"CompanyName", "VMK"},
          {"FileDescription", "VMK_ATLAS zip archive tool"},
          {"FileVersion", VMK_VERSION},
          {"InternalName", "VMK_ATLS"},
          {"LegalCopyright", "VMK"},
          {"OriginalFilename", "VMK_ATLS.EXE"},
          {"ProductName", "VMK_ATLAS"},
          {"ProductVersion", VMK_VERSION},
      },
  }}};
  return block;
}

}  // namespace platform
