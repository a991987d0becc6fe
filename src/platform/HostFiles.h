#pragma once
// Host file services beside File.h: listing a folder with sizes, times and
// DOS attributes, setting the archive attribute, and early write-back. The
// zip library and the backup window use them.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct FileInfo {
  std::string name;           // as on disk
  bool isDirectory = false;
  bool isSymlink = false;     // a link (followed for files, not for folders)
  uint64_t size = 0;
  std::time_t modified = 0;
  int64_t modifiedNs = 0;     // its nanoseconds: a rewrite within the second shows
  uint32_t dosAttributes = 0; // read-only, hidden, system, folder, archive
  uint32_t unixMode = 0;
  uint64_t device = 0;        // with inode: the file's identity
  uint64_t inode = 0;
  // A link that cannot be followed (it leads nowhere, or round in a loop):
  // the system's error number; the other fields then describe the link.
  int linkError = 0;
  // Listed without looking at the stored DOS attributes: dosAttributes is
  // what name and mode give, with the archive bit of a file that has none.
  bool storedAttributesUnread = false;
};

// Nullopt when the path does not exist. Links are followed.
std::optional<FileInfo> fileInfo(const std::string& winPath);
// The path itself when it is a symbolic link, not followed: its own mode
// and times, `size` the length of its target, linkError set when it cannot
// be followed. Nullopt for anything else.
std::optional<FileInfo> linkInfo(const std::string& winPath);
// The target a symbolic link holds, as stored; nullopt when it is none.
std::optional<std::string> linkTarget(const std::string& winPath);
// The entries of a folder (without "." and ".."), in name order; empty when
// it cannot be read. Links are followed; links that cannot be followed are
// listed with linkError set, so that callers can name them.
//
// Without `storedAttributes` the stored DOS attributes are not read (a
// call per file that fails for nearly every file): for a caller that needs
// neither hidden, system nor archive bit to choose files, and reads them
// from the open file later with storedDosAttributes.
std::vector<FileInfo> listFolder(const std::string& winFolder, bool storedAttributes = true);
// The DOS attributes a file has by its name, mode and stored attributes
// (nullopt: none stored), as fileInfo and listFolder give them.
uint32_t dosAttributesOf(const std::string& name, uint32_t unixMode,
                         std::optional<uint32_t> stored);
// The DOS attributes stored with an open file, or with a path (links
// followed); nullopt when none are stored.
std::optional<uint32_t> storedDosAttributes(int descriptor);
std::optional<uint32_t> storedDosAttributes(const std::string& winPath);
// Sets or clears the DOS archive attribute (kept in user.DOSATTRIB).
bool setArchiveAttribute(const std::string& winPath, bool set);
// Asks the system to start writing [offset, offset + length) of an open
// file to its disk now, without waiting: the flush that must precede
// putting a new archive in place then finds little left to do.
void startWriteback(int descriptor, uint64_t offset, uint64_t length);

// The process's umask as the kernel shows it (/proc/self/status); nullopt
// when it cannot be read. Unlike umask(), which sets it to read it, this
// leaves it alone under the process's other threads.
std::optional<unsigned> currentUmask();

}  // namespace platform
