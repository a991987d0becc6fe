#pragma once
// Temporary folders and unique temporary file names, the way the original
// system handed them out: the folder comes with a trailing backslash, and a
// unique name is made by creating the file, so nobody else can take it.

#include <string>

namespace platform {

// The user's temporary folder in Windows form with a trailing backslash:
// $TMPDIR when set and present, else /tmp.
std::string tempPath();

// Creates a new empty file "<prefix>XXXX.tmp" in `folder` (Windows form)
// and returns its Windows-form name; "" (last error set) when the folder
// cannot take one.
std::string uniqueTempFileName(const std::string& folder, const std::string& prefix);

}  // namespace platform
