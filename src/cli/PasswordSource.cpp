/*
 * Finds the password for a run from --password first, then --password-file, then the environment
 * variable, giving back either the password or a problem text; neither means no password was
 * given. Each password found goes through checked, which refuses one longer than
 * kPasswordMaxBytes.
 */
#include "cli/PasswordSource.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/File.h"
#include "platform/WinPath.h"

namespace cli {

namespace {

// A password file holds one line; anything far beyond that is not one.
constexpr size_t kPasswordFileReadLimit = 4096;

PasswordLookup checked(std::string password, const std::string& from) {
  if (password.size() > kPasswordMaxBytes)
    return {std::nullopt, "the password from " + from + " is longer than " +
                              std::to_string(kPasswordMaxBytes) + " bytes"};
  return {std::move(password), {}};
}

}  // namespace

PasswordLookup readPasswordFile(const std::string& name) {
  const std::string winPath = platform::expandFileName(platform::toWindowsPath(name));
  platform::File file = platform::File::open(winPath);
  if (!file.isOpen()) return {std::nullopt, "cannot read the password file '" + name + "'"};
  // One read of at most kPasswordFileReadLimit bytes; a longer file is cut there and only its
  // first line is used.
  std::string content(kPasswordFileReadLimit, '\0');
  const int64_t n = file.read(content.data(), content.size());
  if (n < 0) return {std::nullopt, "cannot read the password file '" + name + "'"};
  content.resize(static_cast<size_t>(n));
  // With no newline, find gives npos and substr takes the whole content read.
  std::string line = content.substr(0, content.find('\n'));
  // Files written on the original system end their lines with CR LF.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return {std::nullopt, "the password file '" + name + "' holds no password"};
  return checked(std::move(line), "'" + name + "'");
}

PasswordLookup lookupPassword(const PasswordOptions& options) {
  // --password wins even when a file is given too; an empty one is an error rather than a
  // fall-through to the next source.
  if (options.password) {
    if (options.password->empty()) return {std::nullopt, "--password is empty"};
    return checked(*options.password, "--password");
  }
  if (options.passwordFile) return readPasswordFile(*options.passwordFile);
  const char* fromEnvironment = std::getenv(kPasswordVariable);
  // A set but empty variable counts as unset.
  if (fromEnvironment != nullptr && *fromEnvironment != '\0')
    return checked(fromEnvironment, kPasswordVariable);
  return {};
}

// True only when standard input itself is a terminal; piped or redirected input gives false.
bool terminalAvailable() { return ::isatty(STDIN_FILENO) == 1; }

}  // namespace cli
