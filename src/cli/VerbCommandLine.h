#pragma once
// What the verbs share on the way from their words to their run: the walk
// over the words of a verb whose one option is --json, the password
// options, the operands ARCHIVE SPEC..., and the step from a parsed command
// line to its help, a usage error or the verb itself.

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/ArgScanner.h"
#include "cli/ExitCodes.h"
#include "cli/ListOptions.h"
#include "cli/PasswordSource.h"

namespace cli {

// Walks the words of a verb whose only option is --json: operands go to
// `operands` in their order, --json sets `json`. Returns HelpRequested for
// -h or --help and a UsageError for any other option, as the verb's parse
// result `Parsed`; nothing when every word was taken.
template <typename Parsed>
std::optional<Parsed> scanOperandsAndJson(std::span<const std::string> args, bool& json,
                                          std::vector<std::string>& operands) {
  ArgScanner scan(args);
  while (scan.next()) {
    if (scan.isOperand()) {
      operands.push_back(scan.word());
    } else if (scan.flag("-h") || scan.flag("--help")) {
      return Parsed{HelpRequested{}};
    } else if (scan.flag("--json")) {
      json = true;
    } else {
      return Parsed{UsageError{"unknown option '" + scan.word() + "'"}};
    }
  }
  return std::nullopt;
}

// True when the current word is --password or --password-file: its value
// goes to `password`, or, when the value is missing, scan.problem() says so
// and `password` stays as it was.
inline bool passwordOption(ArgScanner& scan, PasswordOptions& password) {
  std::string value;
  if (scan.option("--password", value)) {
    if (scan.problem().empty()) password.password = value;
    return true;
  }
  if (scan.option("--password-file", value)) {
    if (scan.problem().empty()) password.passwordFile = value;
    return true;
  }
  return false;
}

// The operands ARCHIVE SPEC... of add, delete and extract, of which there is
// at least one: the first is the archive, the rest are the specs. A
// UsageError when the archive or a spec is empty.
inline std::optional<UsageError> takeArchiveAndSpecs(const std::vector<std::string>& operands,
                                                     std::string& archive,
                                                     std::vector<std::string>& specs) {
  archive = operands.front();
  if (archive.empty()) return UsageError{"ARCHIVE is empty"};
  for (size_t i = 1; i < operands.size(); ++i) {
    if (operands[i].empty()) return UsageError{"a SPEC is empty"};
    specs.push_back(operands[i]);
  }
  return std::nullopt;
}

// The end of every verb's run: `usage` printed for help (exit 0), the
// problem of a wrong command line reported for `verbName` (exit 2), and
// otherwise `verb` called with the options, answering its exit status.
template <typename Options, typename Verb>
int runParsed(const std::variant<Options, HelpRequested, UsageError>& parsed,
              std::string_view verbName, const char* usage, Verb&& verb) {
  if (std::holds_alternative<HelpRequested>(parsed)) {
    std::fputs(usage, stdout);
    return kExitOk;
  }
  if (const auto* error = std::get_if<UsageError>(&parsed))
    return usageError(verbName, error->problem);
  return verb(std::get<Options>(parsed));
}

}  // namespace cli
