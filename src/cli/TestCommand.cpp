// `vmkzip test`: every entry decoded and checked, nothing written, through
// the component's Extract with ExtrTest.
#include <variant>
#include <vector>

#include "cli/ArgScanner.h"
#include "cli/ListOptions.h"
#include "cli/OperationCommands.h"
#include "cli/OperationSession.h"
#include "cli/PasswordSource.h"
#include "cli/VerbCommandLine.h"

namespace cli {

namespace {

const char* const kTestUsage =
    "Usage: vmkzip test ARCHIVE [--password P | --password-file F] [--json]\n"
    "\n"
    "Tests every entry of a zip archive: decompresses and decrypts it and checks\n"
    "its CRC-32, writing nothing.\n"
    "\n"
    "Options:\n"
    "  --password P       the password of encrypted entries (visible to other\n"
    "                     users of this machine; prefer the one below)\n"
    "  --password-file F  the password is the first line of file F\n"
    "  --json             print the outcome as one JSON object\n"
    "  -h, --help         show this help\n"
    "\n"
    "Without a password, encrypted entries make vmkzip ask on the terminal when\n"
    "standard input is one. VMKZIP_PASSWORD holds the password when neither\n"
    "--password nor --password-file is given.\n"
    "\n"
    "Exit status: 0 when every entry tested good, 1 otherwise, 2 for a wrong\n"
    "command line.\n";

struct TestCommandOptions {
  std::string archive;
  PasswordOptions password;
  bool json = false;
};

using ParsedTest = std::variant<TestCommandOptions, HelpRequested, UsageError>;

ParsedTest parseTest(std::span<const std::string> args) {
  TestCommandOptions o;
  std::vector<std::string> operands;
  ArgScanner scan(args);
  while (scan.next()) {
    if (scan.isOperand()) {
      operands.push_back(scan.word());
    } else if (scan.flag("-h") || scan.flag("--help")) {
      return HelpRequested{};
    } else if (scan.flag("--json")) {
      o.json = true;
    } else if (passwordOption(scan, o.password)) {
      if (!scan.problem().empty()) return UsageError{scan.problem()};
    } else {
      return UsageError{"unknown option '" + scan.word() + "'"};
    }
  }
  if (operands.empty()) return UsageError{"no ARCHIVE given"};
  if (operands.size() > 1) return UsageError{"only one ARCHIVE may be given"};
  o.archive = operands.front();
  if (o.archive.empty()) return UsageError{"ARCHIVE is empty"};
  return o;
}

int test(const TestCommandOptions& o) {
  PasswordLookup password = lookupPassword(o.password);
  if (!password.problem.empty()) return usageError("test", password.problem);

  OperationSession session("test", o.json);
  archive::TZipArchiver& zip = session.zip();
  auto finish = [&](bool succeeded) {
    const int good = zip.SuccessCount;
    const int all = zip.EntryCount();
    std::string summary = "nothing tested";
    if (all > 0) {
      summary = "tested " + std::to_string(all) + (all == 1 ? " entry: " : " entries: ");
      summary += good == all ? "all good"
                             : std::to_string(good) + " good, " + std::to_string(all - good) +
                                   " not";
    }
    return session.finish(session.report(), succeeded, summary);
  };
  if (!session.openArchive(o.archive, true)) return finish(false);

  if (password.password) zip.SetPassword(*password.password);
  session.answerPasswordRequests(password.password.has_value());
  zip.SetExtrOptions(archive::ExtrOpts{archive::ExtrOptsEnum::ExtrTest});
  // The browser window tests the same way: one spec for every entry, and the
  // archive is good when every entry passed.
  zip.SetFSpecArgs({"*.*"});
  session.run([&] { zip.Extract(); });
  return finish(!session.errorReported() && zip.EntryCount() > 0 &&
                zip.SuccessCount == zip.EntryCount());
}

}  // namespace

int runTest(std::span<const std::string> args) {
  return runParsed(parseTest(args), "test", kTestUsage, test);
}

}  // namespace cli
