#pragma once
// The command line of `vmkzip list`, taken apart and checked.

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "archive/ZipArchiver.h"

namespace cli {

struct ListOptions {
  bool json = false;
  archive::CodePageOpts codePage = archive::CodePageOpts::cpAuto;
  std::optional<unsigned> oemCodePage;  // unset: the locale's choice
  std::string archive;                  // as given: host or Windows form
  std::vector<std::string> specs;       // entries to list; all when empty
  std::vector<std::string> excludes;    // entries left out
};

struct HelpRequested {};
struct UsageError {
  std::string problem;  // one line, without the program name
};

using ParsedList = std::variant<ListOptions, HelpRequested, UsageError>;

// `args` are the words after "list". Options may come before or after the
// archive; "--" ends the options. Values are given as "--opt value" or
// "--opt=value".
ParsedList parseListOptions(std::span<const std::string> args);

extern const char* const kListUsage;

}  // namespace cli
