#include "platform/Trash.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/HostFs.h"
#include "platform/Volume.h"
#include "platform/WinPath.h"

namespace platform {
namespace {

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid())) return pw->pw_dir;
  return "/";
}

std::string parentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// mkdir -p with the given mode for the folders it makes.
int makeFolders(const std::string& path, mode_t mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  const std::string parent = parentOf(path);
  if (parent != path) {
    if (int error = makeFolders(parent, mode)) return error;
  }
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return errno;
  return 0;
}

// Device of a folder, or of its nearest existing ancestor (the home trash
// may not exist yet).
dev_t deviceOf(std::string path) {
  struct stat st {};
  while (::stat(path.c_str(), &st) != 0) {
    if (path == "/" || path.empty()) return 0;
    path = parentOf(path);
  }
  return st.st_dev;
}

// The top folder of the file system holding `path`: walk up while the
// device stays the same.
std::string topFolder(const std::string& path, dev_t device) {
  std::string top = path;
  while (top != "/") {
    const std::string parent = parentOf(top);
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0 || st.st_dev != device) break;
    top = parent;
  }
  return top;
}

struct TrashPlace {
  std::string folder;  // holds files/ and info/
  std::string topdir;  // "" for the home trash (info holds absolute paths)
};

// The trash for a file, as the freedesktop Trash specification orders it:
// the home trash for files on its file system; else $topdir/.Trash/$uid
// when an administrator prepared $topdir/.Trash (a real folder with the
// sticky bit), else $topdir/.Trash-$uid.
int chooseTrash(const std::string& hostPath, dev_t device, TrashPlace& place) {
  if (const char* forced = std::getenv("VMK_TRASH_HOME"); forced && *forced) {
    place.folder = forced;
    return 0;
  }
  const std::string home = homeTrashFolder();
  if (deviceOf(home) == device) {
    place.folder = home;
    return 0;
  }
  const std::string uid = std::to_string(::getuid());
  const std::string top = topFolder(parentOf(hostPath), device);
  place.topdir = top;
  const std::string base = top == "/" ? std::string() : top;
  struct stat st {};
  if (::lstat((base + "/.Trash").c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    const std::string folder = base + "/.Trash/" + uid;
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
      if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
        place.folder = folder;
        return 0;
      }
    }
  }
  const std::string folder = base + "/.Trash-" + uid;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  if (::lstat(folder.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return EACCES;
  place.folder = folder;
  return 0;
}

// RFC 2396 escaping of a path for the Path= line: unreserved characters
// and '/' stay, every other byte (also of UTF-8 sequences) becomes %XX.
std::string escapePath(const std::string& path) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        std::string_view("-_.!~*'()/").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// "name", then "name.2.ext", "name.3.ext", ... for names already in the
// trash.
std::string candidateName(const std::string& name, int n) {
  if (n == 1) return name;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name + "." + std::to_string(n);
  return name.substr(0, dot) + "." + std::to_string(n) + name.substr(dot);
}

int removeTree(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return errno;
    int error = 0;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (int e = removeTree(path + "/" + name); e && !error) error = e;
    }
    ::closedir(dir);
    if (error) return error;
    return ::rmdir(path.c_str()) == 0 ? 0 : errno;
  }
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int moveToTrash(const std::string& hostPath, const struct stat& st) {
  TrashPlace place;
  if (int error = chooseTrash(hostPath, st.st_dev, place)) return error;
  const std::string files = place.folder + "/files";
  const std::string info = place.folder + "/info";
  if (int error = makeFolders(files, 0700)) return error;
  if (int error = makeFolders(info, 0700)) return error;

  // The .trashinfo file is created first and exclusively: that reserves
  // the name, as the specification asks.
  const std::string name = baseName(hostPath);
  std::string chosen, infoPath;
  int fd = -1;
  for (int n = 1; n < 100000 && fd < 0; ++n) {
    chosen = candidateName(name, n);
    infoPath = info + "/" + chosen + ".trashinfo";
    fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno != EEXIST) return errno;
      continue;
    }
    struct stat existing {};
    if (::lstat((files + "/" + chosen).c_str(), &existing) == 0) {
      ::close(fd);
      ::unlink(infoPath.c_str());
      fd = -1;
    }
  }
  if (fd < 0) return EEXIST;

  std::string path = hostPath;
  if (!place.topdir.empty()) {
    // In a volume's trash the path is relative to the top of the volume,
    // so the medium can be mounted elsewhere.
    path = place.topdir == "/" ? hostPath.substr(1) : hostPath.substr(place.topdir.size() + 1);
  }
  const std::time_t now = std::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  char date[64];
  std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  const std::string content =
      "[Trash Info]\nPath=" + escapePath(path) + "\nDeletionDate=" + date + "\n";
  const bool written = ::write(fd, content.data(), content.size()) ==
                       static_cast<ssize_t>(content.size());
  const int writeError = written ? 0 : (errno ? errno : EIO);
  ::close(fd);
  if (!written) {
    ::unlink(infoPath.c_str());
    return writeError;
  }

  const std::string target = files + "/" + chosen;
  if (::rename(hostPath.c_str(), target.c_str()) != 0) {
    int error = errno;
    // Only a trash folder forced elsewhere (VMK_TRASH_HOME) can be on
    // another file system; regular files are then copied across.
    if (error == EXDEV && S_ISREG(st.st_mode)) {
      error = host::copyRegularFile(hostPath, target);
      if (error == 0 && ::unlink(hostPath.c_str()) != 0) {
        error = errno;
        ::unlink(target.c_str());
      }
    }
    if (error) {
      ::unlink(infoPath.c_str());
      return error;
    }
  }
  return 0;
}

}  // namespace

std::string homeTrashFolder() {
  if (const char* forced = std::getenv("VMK_TRASH_HOME"); forced && *forced) return forced;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
    return std::string(data) + "/Trash";
  return homeFolder() + "/.local/share/Trash";
}

int shellDeleteFile(const std::string& winPath, bool allowUndo) {
  uint32_t error = 0;
  const std::string hostPath = resolveHostPath(winPath, error);
  if (error != kErrorSuccess) return static_cast<int>(error);
  struct stat st {};
  if (::lstat(hostPath.c_str(), &st) != 0) return errno == ENOENT ? 2 : errno;
  if (!allowUndo) return removeTree(hostPath);
  return moveToTrash(host::normalize(hostPath), st);
}

}  // namespace platform
