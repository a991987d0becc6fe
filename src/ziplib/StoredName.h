#pragma once
// The names new entries get in the archive.

#include <string>

namespace ziplib {

// The path as the user gave it, without drive (or "\\server\share") and
// leading separators, "/" between components. "." and ".." components are
// dropped: an entry name must never lead out of the folder it is
// extracted to.
std::string storedPathOf(const std::string& givenPath);

// Each component in 8.3 form, upper case; characters DOS does not allow in
// names become "_".
std::string dosStoredName(const std::string& storedName);

// The last component of a stored name.
std::string storedFileName(const std::string& storedName);

}  // namespace ziplib
