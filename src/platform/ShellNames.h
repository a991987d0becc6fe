#pragma once
// Names as the desktop shows them. Linux file managers show names as they
// are stored, extensions included, so the display name of a file or folder
// is its stored name (with the letter case found on disk).

#include <string>

namespace platform {

// The stored name of the last component of an existing Windows-form path;
// "" when the path does not exist. A drive root gives "X:".
std::string displayName(const std::string& winPath);

}  // namespace platform
