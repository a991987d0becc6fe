/*
 * Answers file questions about Windows-form paths by mapping each to a host path with
 * windowsToHost and asking lstat, stat, readlink or readdir. DOS attributes combine the text kept
 * in the user.DOSATTRIB extended attribute with what the name and mode imply. describe builds
 * every FileInfo from a single stat result and is shared by fileInfo, linkInfo and listFolder.
 * setArchiveAttribute writes that same attribute back in the format parseDosAttr reads.
 * currentUmask and startWriteback are separate host calls.
 */
#include "platform/HostFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/FileAttributes.h"
#include "platform/Volume.h"
#include "platform/WinPath.h"

namespace platform {
namespace {

constexpr const char* kDosAttrName = "user.DOSATTRIB";

// The attribute holds the DOS bits as text, "0x20" style. A file without it
// has never been through a backup, so its archive bit counts as set, as on
// the original system for a new file.
std::optional<uint32_t> parseDosAttr(const char* buf, ssize_t n) {
  // Covers getxattr's -1 (no attribute, no support for it, value longer than the buffer) as well
  // as an empty value.
  if (n <= 0) return std::nullopt;
  char text[64] = {};
  // At most 63 bytes go into a zeroed buffer, so strtoul always meets a terminating zero even when
  // the attribute text has none.
  std::memcpy(text, buf, static_cast<size_t>(std::min<ssize_t>(n, sizeof text - 1)));
  char* end = nullptr;
  // Base 0 takes "0x20" as hex (32), a leading 0 as octal and anything else as decimal.
  const unsigned long v = std::strtoul(text, &end, 0);
  // Text with no leading number counts as no stored attributes.
  if (end == text) return std::nullopt;
  return static_cast<uint32_t>(v);
}

std::optional<uint32_t> readDosAttr(const std::string& host) {
  char buf[64] = {};
  return parseDosAttr(buf, ::getxattr(host.c_str(), kDosAttrName, buf, sizeof buf - 1));
}

// host is used only to read the stored attributes, so listFolder passes an empty string when it
// does not read them.
FileInfo describe(const std::string& host, const std::string& name, const struct stat& st,
                  bool isLink, bool storedAttributes = true) {
  FileInfo f;
  f.name = name;
  f.isDirectory = S_ISDIR(st.st_mode);
  f.isSymlink = isLink;
  // Folders report size 0 whatever st_size holds.
  f.size = f.isDirectory ? 0 : static_cast<uint64_t>(st.st_size);
  f.modified = st.st_mtime;
  f.modifiedNs = st.st_mtim.tv_nsec;
  f.unixMode = st.st_mode;
  f.device = st.st_dev;
  f.inode = st.st_ino;
  f.storedAttributesUnread = !storedAttributes;
  // The path lookup follows links, so a link reports the stored attributes of its target.
  f.dosAttributes =
      dosAttributesOf(name, st.st_mode, storedAttributes ? readDosAttr(host) : std::nullopt);
  return f;
}

std::string lastComponent(const std::string& host) {
  const size_t slash = host.find_last_of('/');
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

}  // namespace

// Only the hidden, system and archive bits are taken from the stored value; read-only and folder
// always come from the mode. Example: ".profile", mode 0444, nothing stored gives archive, hidden
// and read-only.
uint32_t dosAttributesOf(const std::string& name, uint32_t unixMode, std::optional<uint32_t> stored) {
  uint32_t a = stored ? (*stored & (kDosHidden | kDosSystem | kDosArchive)) : kDosArchive;
  if (!name.empty() && name[0] == '.') a |= kDosHidden;
  if (!(unixMode & S_IWUSR)) a |= kDosReadOnly;
  // A folder never keeps the archive bit.
  if (S_ISDIR(unixMode)) a = (a & ~kDosArchive) | kDosDirectory;
  return a;
}

std::optional<uint32_t> storedDosAttributes(int descriptor) {
  char buf[64] = {};
  return parseDosAttr(buf, ::fgetxattr(descriptor, kDosAttrName, buf, sizeof buf - 1));
}

std::optional<uint32_t> storedDosAttributes(const std::string& winPath) {
  const std::string host = platform::windowsToHost(winPath);
  if (host.empty()) return std::nullopt;
  return readDosAttr(host);
}

std::optional<FileInfo> fileInfo(const std::string& winPath) {
  const std::string host = platform::windowsToHost(winPath);
  if (host.empty()) return std::nullopt;
  struct stat lst {}, st {};
  // lstat only tells whether the path itself is a link; stat then follows it, so a link that leads
  // nowhere gives nullopt here.
  if (::lstat(host.c_str(), &lst) != 0) return std::nullopt;
  const bool isLink = S_ISLNK(lst.st_mode);
  if (::stat(host.c_str(), &st) != 0) return std::nullopt;
  return describe(host, lastComponent(host), st, isLink);
}

std::optional<FileInfo> linkInfo(const std::string& winPath) {
  const std::string host = platform::windowsToHost(winPath);
  if (host.empty()) return std::nullopt;
  struct stat lst {}, st {};
  if (::lstat(host.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) return std::nullopt;
  // Described from the link's own lstat, so size is st_size of the link, the length of its target
  // text.
  FileInfo f = describe(host, lastComponent(host), lst, true);
  // The error of following it is kept, e.g. ENOENT for a target that does not exist or ELOOP for a
  // loop.
  if (::stat(host.c_str(), &st) != 0) f.linkError = errno;
  return f;
}

std::optional<std::string> linkTarget(const std::string& winPath) {
  const std::string host = platform::windowsToHost(winPath);
  if (host.empty()) return std::nullopt;
  std::string target(256, '\0');
  for (;;) {
    // readlink neither terminates nor reports truncation, so a result that fills the whole buffer
    // may be cut. Example: a 300-byte target returns 256, the buffer grows to 512, the next call
    // returns 300.
    const ssize_t n = ::readlink(host.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

std::vector<FileInfo> listFolder(const std::string& winFolder, bool storedAttributes) {
  std::vector<FileInfo> out;
  const std::string host = platform::windowsToHost(winFolder);
  if (host.empty()) return out;
  DIR* dir = ::opendir(host.c_str());
  if (!dir) return out;
  // Keeps the root from giving "//name".
  const std::string base = host == "/" ? host : host + "/";
  // Each name is looked up in the open folder, not walked to from the root.
  const int folder = ::dirfd(dir);
  while (const dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    // The path is wanted only where stored attributes are read by name: not
    // made for every file of a listing that does without them.
    auto path = [&base, &name] { return base + name; };
    struct stat lst {}, st {};
    // The entry itself, a link not followed.
    if (::fstatat(folder, d->d_name, &lst, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const bool isLink = S_ISLNK(lst.st_mode);
    // Only a link needs a second look, at what it points to.
    if (!isLink) {
      st = lst;
    } else if (::fstatat(folder, d->d_name, &st, 0) != 0) {
      // A link that cannot be followed is listed from its own lstat and skips the type filter
      // below.
      FileInfo broken = describe(path(), name, lst, true);
      broken.linkError = errno;
      out.push_back(std::move(broken));
      continue;
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;  // devices, pipes
    // describe reads stored attributes only when asked, so the path is built only then.
    out.push_back(describe(storedAttributes ? path() : std::string(), name, st, isLink, storedAttributes));
  }
  ::closedir(dir);
  // Plain byte order of the names: "Zeta" sorts before "alpha".
  std::sort(out.begin(), out.end(),
            [](const FileInfo& a, const FileInfo& b) { return a.name < b.name; });
  return out;
}

bool setArchiveAttribute(const std::string& winPath, bool set) {
  const std::string host = platform::windowsToHost(winPath);
  if (host.empty()) return false;
  // With nothing stored, the start is archive set, as dosAttributesOf assumes; every other stored
  // bit is kept unchanged.
  uint32_t a = readDosAttr(host).value_or(kDosArchive);
  a = set ? (a | kDosArchive) : (a & ~kDosArchive);
  char text[16];
  // Same "0x..." text that parseDosAttr reads back; 16 bytes hold "0x" and eight hex digits.
  const int n = std::snprintf(text, sizeof text, "0x%x", a);
  // Flags 0: the attribute is created or replaced.
  return ::setxattr(host.c_str(), kDosAttrName, text, static_cast<size_t>(n), 0) == 0;
}

std::optional<unsigned> currentUmask() {
  std::FILE* status = std::fopen("/proc/self/status", "re");
  if (!status) return std::nullopt;
  std::optional<unsigned> mask;
  char line[256];
  unsigned value = 0;
  while (std::fgets(line, sizeof line, status)) {
    // The kernel line reads like "Umask:\t0022"; the blank in the format matches the tab and %o
    // gives 022.
    if (std::sscanf(line, "Umask: %o", &value) == 1) {
      mask = value & 0777;
      break;
    }
  }
  std::fclose(status);
  return mask;
}

void startWriteback(int descriptor, uint64_t offset, uint64_t length) {
  // Only a hint: a file system without it simply writes later.
  ::sync_file_range(descriptor, static_cast<off64_t>(offset), static_cast<off64_t>(length),
                    SYNC_FILE_RANGE_WRITE);
}

}  // namespace platform
