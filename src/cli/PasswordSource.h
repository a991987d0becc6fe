#pragma once
// Where a verb's password comes from, in this order: --password, then
// --password-file, then the environment variable VMKZIP_PASSWORD. The
// terminal comes last and is asked only when a password is needed (see
// TerminalUi); the two middle sources keep passwords out of the process
// list and the shell history.

#include <optional>
#include <string>

namespace cli {

inline constexpr const char* kPasswordVariable = "VMKZIP_PASSWORD";

// The component keeps at most 255 bytes of a password and would cut a
// longer one silently, encrypting with a key the user never typed; such a
// password is refused instead.
inline constexpr size_t kPasswordMaxBytes = 255;

struct PasswordOptions {
  std::optional<std::string> password;      // --password
  std::optional<std::string> passwordFile;  // --password-file, as given
};

struct PasswordLookup {
  std::optional<std::string> password;  // nullopt: none of the sources gave one
  std::string problem;                  // non-empty: a wrong command line (exit 2)
};

PasswordLookup lookupPassword(const PasswordOptions& options);

// The first line of a file (host or Windows-form name), without its line end.
// An empty first line or an unreadable file is a problem.
PasswordLookup readPasswordFile(const std::string& name);

// A person can be asked: standard input is a terminal.
bool terminalAvailable();

}  // namespace cli
