#pragma once
// Turning a stored entry name into the place it is extracted to.
//
// Every name is checked here and nowhere else: a name is either a list of
// plain components below the current folder or refused with the reason.
// "\" counts as a separator like "/", since the names come from a system
// where both separate folders.

#include <string>
#include <string_view>
#include <vector>

namespace unziplib {

enum class NameVerdict {
  Ok,
  Empty,          // nothing left to name a file
  Absolute,       // starts with a separator (also "\\server\share")
  DriveLetter,    // "C:..."
  ParentFolder,   // a ".." component
  ControlChar,    // a zero byte or another control character
};

struct EntryPath {
  NameVerdict verdict = NameVerdict::Empty;
  std::vector<std::string> folders;  // below the current folder
  std::string name;                  // the file; empty for a folder entry
  bool isFolder = false;
};

// `storedName` is already in UTF-8. With `keepFolders` false only the last
// component is kept (and a folder entry names nothing to create).
EntryPath parseEntryPath(std::string_view storedName, bool keepFolders);

// A sentence for the refusal, without the entry name.
const char* verdictText(NameVerdict verdict);

// Whether a link target, read as a relative path from the folder `linkFolders`
// deep below the current folder, stays inside it (lexically).
bool linkTargetStaysInside(std::string_view target, size_t linkFolderDepth);

}  // namespace unziplib
