#pragma once
// The program's own version information.

#include <string>

namespace util {

// Index of the standard string items: 0 CompanyName, 1 FileDescription,
// 2 FileVersion, 3 InternalName, 4 LegalCopyright, 5 OriginalFilename,
// 6 ProductName, 7 ProductVersion. Empty when anything is missing.
std::string ReadVersionValue(int index);

}  // namespace util
