/*
 * Supplies the temporary folder and reserves unique temporary file names by creating the files.
 * tempPath uses $TMPDIR when it names an existing directory, else /tmp, always with a trailing
 * backslash. uniqueTempFileName draws random four-hex-digit names, lets exclusive creation settle
 * clashes, and reports failures through setLastError.
 */
#include "platform/TempFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/stat.h>

#include "platform/Volume.h"
#include "platform/WinPath.h"

namespace platform {

std::string tempPath() {
  std::string host = "/tmp";
  if (const char* env = std::getenv("TMPDIR"); env && *env) {
    struct stat st {};
    if (::stat(env, &st) == 0 && S_ISDIR(st.st_mode)) host = env;
  }
  std::string win = hostToWindows(host);
  // If the host folder maps to no Windows path, C:\tmp is used instead.
  if (win.empty()) win = "C:\\tmp";
  if (win.back() != '\\') win += '\\';
  return win;
}

std::string uniqueTempFileName(const std::string& folder, const std::string& prefix) {
  const std::string hostFolder = windowsToHost(expandFileName(folder));
  if (hostFolder.empty()) {
    setLastError(kErrorPathNotFound);
    return {};
  }
  std::random_device seed;
  std::mt19937 random(seed());
  // O_EXCL makes the name ours; a clash just draws again.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    char digits[8];
    // The low 16 bits give four upper-case hex digits (0x3A7 becomes "03A7"), so each prefix has
    // at most 65536 names, and after 1000 clashes the search gives up with kErrorAlreadyExists.
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(random() & 0xFFFF));
    const std::string name = prefix + digits + ".tmp";
    const std::string host = hostFolder + (hostFolder.back() == '/' ? "" : "/") + name;
    int fd = ::open(host.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return hostToWindows(host);
    }
    // Any error other than a clash ends the search: ENOENT maps to path-not-found, and everything
    // else to access-denied.
    if (errno != EEXIST) {
      setLastError(errno == ENOENT ? kErrorPathNotFound : kErrorAccessDenied);
      return {};
    }
  }
  setLastError(kErrorAlreadyExists);
  return {};
}

}  // namespace platform
