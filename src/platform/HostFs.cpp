/*
 * Reads the kernel's mount table, or a test file named by VMK_MOUNT_INFO, into Mount records, and
 * classifies each as optical, network or removable from its file system type, mount point and
 * sysfs entries. drivesFromMounts turns the classified mounts into lettered drives with labels
 * from /dev/disk/by-label. mountFor combines readMounts with the lexical helpers normalize and
 * isUnder to find the mount holding a path. The rest are separate host helpers: errno translation,
 * the current folder, a recursive size sum and a file copy that keeps permissions and times.
 */
#include "platform/HostFs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/Volume.h"

namespace platform::host {
namespace {

// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
std::string unescapeMountField(const std::string& field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    // Needs three more characters after the backslash; a shorter tail is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
      if (a >= '0' && a <= '7' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        // Three octal digits: "\040" gives 4*8 = 32, a blank.
        out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

std::string realPath(const std::string& path) {
  char buffer[PATH_MAX];
  // realpath resolves links and relative parts; any failure gives "".
  return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

std::string readFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  // "" when the file cannot be opened or is empty.
  std::getline(in, line);
  return line;
}

bool startsWith(const std::string& s, const char* prefix) {
  // rfind from position 0 can only match at the very start.
  return s.rfind(prefix, 0) == 0;
}

// Removable when the kernel says so for the disk of the partition: sysfs has
// /sys/class/block/<part> as a subfolder of the disk's own folder.
bool isRemovableDevice(const std::string& source) {
  // Only device nodes are tested, so network and virtual sources never count as removable here.
  if (!startsWith(source, "/dev/")) return false;
  // Resolves links such as /dev/disk/by-uuid/... to the node itself, e.g. /dev/sdb1.
  const std::string device = realPath(source);
  if (device.empty()) return false;
  const std::string name = device.substr(device.rfind('/') + 1);
  std::string sys = realPath("/sys/class/block/" + name);
  if (sys.empty()) return false;
  struct stat st {};
  // A partition's folder has a "partition" file and sits inside its disk's folder (.../sdb/sdb1 ->
  // .../sdb), which holds the "removable" flag.
  if (::stat((sys + "/partition").c_str(), &st) == 0) sys = sys.substr(0, sys.rfind('/'));
  return readFirstLine(sys + "/removable") == "1";
}

// udev names the links in /dev/disk/by-label with \xHH escapes for blanks
// and other awkward bytes.
std::string unescapeUdev(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
      // "\x20" gives 0x20, a blank.
      out += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += name[i];
    }
  }
  return out;
}

std::string labelOfDevice(const std::string& source) {
  if (!startsWith(source, "/dev/")) return {};
  const std::string device = realPath(source);
  if (device.empty()) return {};
  DIR* dir = ::opendir("/dev/disk/by-label");
  if (!dir) return {};
  std::string label;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Both sides are resolved, so a label link matches whatever spelling of the device the mount
    // table used; the first match wins.
    if (realPath("/dev/disk/by-label/" + name) == device) {
      label = unescapeUdev(name);
      break;
    }
  }
  ::closedir(dir);
  return label;
}

}  // namespace

std::optional<DriveType> classifyMount(const Mount& m) {
  static const char* const kOptical[] = {"iso9660", "udf"};
  static const char* const kNetwork[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs"};
  // File system type is checked before the mount point, so an iso9660 disc under /media is CdRom,
  // not Removable.
  for (const char* t : kOptical)
    if (m.fsType == t) return DriveType::CdRom;
  for (const char* t : kNetwork)
    if (m.fsType == t) return DriveType::Remote;
  // Desktop automounters put media under /media/<user>/ or /run/media/<user>/.
  if (startsWith(m.mountPoint, "/media/") || startsWith(m.mountPoint, "/run/media/"))
    return DriveType::Removable;
  if (isRemovableDevice(m.source)) return DriveType::Removable;
  return std::nullopt;
}

std::vector<Drive> drivesFromMounts(const std::vector<Mount>& mounts, uint32_t takenMask) {
  std::vector<Drive> drives;
  for (const auto& m : mounts) {
    if (m.mountPoint == "/") continue;
    const auto type = classifyMount(m);
    if (!type) continue;
    Drive drive;
    drive.hostRoot = m.mountPoint;
    drive.type = *type;
    drive.device = m.source;
    // Network mounts get no label lookup.
    if (*type != DriveType::Remote) drive.label = labelOfDevice(m.source);
    auto same = std::find_if(drives.begin(), drives.end(),
                             [&](const Drive& d) { return d.hostRoot == m.mountPoint; });
    // A point mounted again replaces the earlier drive in place, keeping its letter and position
    // in the list.
    if (same != drives.end()) {
      drive.letter = same->letter;
      *same = drive;
      continue;
    }
    // The lowest free letter from D; bit 0 of takenMask stands for A. Example: D and E taken gives
    // F.
    char letter = 'D';
    while (letter <= 'Z' && (takenMask & (uint32_t{1} << (letter - 'A')))) ++letter;
    // With D to Z all taken, this mount and every later one are left out.
    if (letter > 'Z') break;
    // Marks the letter so the next new mount gets the one after it.
    takenMask |= uint32_t{1} << (letter - 'A');
    drive.letter = letter;
    drives.push_back(drive);
  }
  return drives;
}

std::vector<Mount> readMounts() {
  // VMK_MOUNT_INFO: a file in the same format read instead, so that tests
  // see the mounts they set out and none of the machine's.
  const char* forced = std::getenv("VMK_MOUNT_INFO");
  // An empty VMK_MOUNT_INFO counts as unset; an unreadable file leaves the stream failed and the
  // result empty.
  std::ifstream in(forced && *forced ? forced : "/proc/self/mountinfo");
  return parseMountInfo(in);
}

std::vector<Mount> parseMountInfo(std::istream& in) {
  std::vector<Mount> mounts;
  std::string line;
  while (std::getline(in, line)) {
    // id parent major:minor root mountpoint options [optional...] - type source super
    std::istringstream fields(line);
    std::string id, parent, devno, root, mountPoint, options;
    // Lines with fewer than six fields are skipped.
    if (!(fields >> id >> parent >> devno >> root >> mountPoint >> options)) continue;
    std::string word;
    bool separator = false;
    // Optional fields of any count are passed over up to the "-" separator.
    while (fields >> word) {
      if (word == "-") {
        separator = true;
        break;
      }
    }
    if (!separator) continue;
    Mount m;
    // The file system type is required; a missing source is left empty.
    if (!(fields >> m.fsType)) continue;
    fields >> m.source;
    m.mountPoint = unescapeMountField(mountPoint);
    m.source = unescapeMountField(m.source);
    // "8:17" gives major 8 and minor 17; without a colon both stay 0.
    const auto colon = devno.find(':');
    if (colon != std::string::npos) {
      m.major = static_cast<unsigned>(std::strtoul(devno.c_str(), nullptr, 10));
      m.minor = static_cast<unsigned>(std::strtoul(devno.c_str() + colon + 1, nullptr, 10));
    }
    mounts.push_back(std::move(m));
  }
  return mounts;
}

bool mountFor(const std::string& hostPath, Mount& out) {
  // Lexical only: a path through a symbolic link is matched by its spelling, not by where the link
  // leads.
  const std::string path = normalize(hostPath);
  size_t best = 0;
  bool found = false;
  // Later mounts hide earlier ones on the same point, so ">=" keeps the last.
  for (auto& m : readMounts()) {
    // isUnder compares whole components, so /mnt/database is not under a mount at /mnt/data.
    if (isUnder(path, m.mountPoint) && (!found || m.mountPoint.size() >= best)) {
      best = m.mountPoint.size();
      out = m;
      found = true;
    }
  }
  return found;
}

// Any errno value not listed becomes kErrorGenFailure.
uint32_t errorFromErrno(int error) {
  switch (error) {
    case 0: return kErrorSuccess;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return kErrorAccessDenied;
    case EEXIST: return kErrorAlreadyExists;
    case EBUSY:
    case ETXTBSY: return kErrorSharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kErrorDiskFull;
    case ENAMETOOLONG: return kErrorFilenameExcedRange;
    case EINVAL: return kErrorInvalidParameter;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case ENOMEM: return kErrorNotEnoughMemory;
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV: return kErrorNotReady;
    case EXDEV: return kErrorNotSameDevice;
    default: return kErrorGenFailure;
  }
}

std::string currentFolder() {
  std::string buffer(PATH_MAX, '\0');
  // getcwd fails with ERANGE only when the buffer is too short, so only then does it grow and
  // retry.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  // Cuts the string at getcwd's terminating zero.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

// Example: "/a/./b//../c" gives "/a/c".
std::string normalize(std::string_view path) {
  std::string full;
  if (path.empty() || path.front() != '/') {
    full = currentFolder();
    full += '/';
  }
  full += path;
  std::vector<std::string_view> parts;
  std::string_view rest(full);
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // ".." at the root stays at the root: "/../x" gives "/x".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (auto part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? std::string("/") : out;
}

bool isUnder(const std::string& path, const std::string& root) {
  if (root.empty()) return false;
  // The root holds every absolute path.
  if (root == "/") return !path.empty() && path.front() == '/';
  if (path.compare(0, root.size(), root) != 0) return false;
  // Example with root "/mnt": "/mnt" and "/mnt/x" are under it, "/mnt2" is not.
  return path.size() == root.size() || path[root.size()] == '/';
}

int64_t bytesUsed(const std::string& folder) {
  int64_t total = 0;
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened adds 0, also inside the recursion.
  if (!dir) return 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string child = folder + "/" + name;
    struct stat st {};
    // lstat: links are neither followed nor counted; devices and pipes add nothing either.
    if (::lstat(child.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      total += bytesUsed(child);
    } else if (S_ISREG(st.st_mode)) {
      total += st.st_size;
    }
  }
  ::closedir(dir);
  return total;
}

int copyRegularFile(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    const int error = errno;
    ::close(in);
    return error;
  }
  // O_EXCL makes an existing target fail with EEXIST; the source's permission bits are requested,
  // subject to the umask.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return error;
  }
  std::vector<char> buffer(64 * 1024);
  int error = 0;
  while (error == 0) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      // A read interrupted by a signal is retried; any other error stops the copy.
      if (errno != EINTR) error = errno;
      continue;
    }
    if (n == 0) break;
    ssize_t written = 0;
    // write may take fewer bytes than asked, so the rest of the block is written in further calls.
    while (written < n) {
      const ssize_t w = ::write(out, buffer.data() + written, static_cast<size_t>(n - written));
      if (w < 0) {
        if (errno == EINTR) continue;
        error = errno;
        break;
      }
      written += w;
    }
  }
  ::close(in);
  // Delayed write errors can surface only at close, so they too fail the copy.
  if (::close(out) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(to.c_str());
    return error;
  }
  // Access and modification times are set only after all bytes are written and the file is closed,
  // since writing would change the modification time again.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::utimensat(AT_FDCWD, to.c_str(), times, 0);
  return 0;
}

}  // namespace platform::host
