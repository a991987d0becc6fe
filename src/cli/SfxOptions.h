#pragma once
// The command lines of `vmkzip sfx` and `vmkzip unsfx`, taken apart and
// checked.

#include <optional>
#include <span>
#include <string>
#include <variant>

#include "archive/ZipArchiver.h"
#include "cli/ListOptions.h"

namespace cli {

struct SfxOptions {
  bool json = false;
  std::string archive;  // as given: host or Windows form
  // Only what the command line names; the rest keeps the component's
  // defaults.
  std::optional<std::string> caption;
  std::optional<std::string> defaultDir;
  std::optional<std::string> commandLine;
  std::optional<std::string> message;
  std::optional<std::string> icon;  // an .ico file
  std::optional<std::string> stub;  // the stub to build from instead of VMKSFX.BIN
  std::optional<archive::OvrOpts> overwrite;
  archive::SFXOpts addedOptions;  // switched on by flags
};

struct UnsfxOptions {
  bool json = false;
  std::string program;
};

using ParsedSfx = std::variant<SfxOptions, HelpRequested, UsageError>;
using ParsedUnsfx = std::variant<UnsfxOptions, HelpRequested, UsageError>;

// The words after "sfx" / "unsfx". Options may come before or after the
// file; "--" ends the options; values as "--opt value" or "--opt=value".
ParsedSfx parseSfxOptions(std::span<const std::string> args);
ParsedUnsfx parseUnsfxOptions(std::span<const std::string> args);

extern const char* const kSfxUsage;
extern const char* const kUnsfxUsage;

}  // namespace cli
