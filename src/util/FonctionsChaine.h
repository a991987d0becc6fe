#pragma once
// Path and name operations of both windows. Paths are in Windows form.

#include <string>

namespace util {

// "C:" -> "C:\"; "" stays "".
std::string AddBackslash(const std::string& path);
// Removes one trailing backslash.
std::string RemoveBackslash(const std::string& path);
// True when the path exists and is a directory.
bool DirectoryTest(const std::string& path);
// Creates the directory and its missing parents. Throws std::runtime_error
// "Unable to create directory" for an empty path; other failures show when
// the directory is used.
void CreateDirectoryPath(const std::string& path);
// Each component replaced by the name the desktop shows, which here is the
// name as stored (letter case as on disk). A missing path comes back without
// its trailing backslash; a path without a backslash unchanged.
std::string DisplayNamePath(const std::string& path);
// Each component replaced by its name as stored on disk.
std::string LongNamePath(const std::string& path);
// The archive file name a path suggests: "C:" -> "Dsk_C", "D:\Work\Projects"
// -> "Projects", "!Monthly.VMK" -> "Monthly", "" -> "NoName" ("SansNom" for
// French users); ".zip" or ".exe" appended when asked and missing.
std::string ArchiveNameFromPath(const std::string& text, bool selfExtractor, bool addExtension);
// The user's language is French (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
bool IsFrenchUser();

}  // namespace util
