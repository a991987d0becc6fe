// `vmkzip test`: every entry decoded and checked, nothing written, through
// the component's Extract with ExtrTest.
#include <algorithm>
#include <variant>
#include <vector>

#include "cli/ArgScanner.h"
#include "cli/EntrySelection.h"
#include "cli/ListOptions.h"
#include "cli/OperationCommands.h"
#include "cli/OperationSession.h"
#include "cli/PasswordSource.h"
#include "cli/VerbCommandLine.h"

namespace cli {

namespace {

// Printed to standard output by runParsed when -h or --help is among the words; the run then ends
// with kExitOk and nothing else is read.
const char* const kTestUsage =
    "Usage: vmkzip test ARCHIVE [SPEC...] [--password P | --password-file F] [--json]\n"
    "\n"
    "Tests the entries of a zip archive that match the SPECs (every entry when\n"
    "none is given): decompresses and decrypts each and checks its CRC-32,\n"
    "writing nothing. A SPEC is matched against the stored names with their\n"
    "paths and may hold * and ?.\n"
    "\n"
    "Options:\n"
    "  --exclude PATTERN  leave out the entries that match PATTERN; may be given\n"
    "                     several times\n"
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
    "Exit status: 0 when every entry tested good, 1 otherwise (a SPEC that\n"
    "matched nothing, for one), 2 for a wrong command line.\n";

// Filled only by parseTest: `archive` is the first operand and `specs` the rest, in their order;
// `excludes` keeps each --exclude value in the order given.
struct TestCommandOptions {
  std::string archive;
  std::vector<std::string> specs;
  std::vector<std::string> excludes;
  PasswordOptions password;
  bool json = false;
};

using ParsedTest = std::variant<TestCommandOptions, HelpRequested, UsageError>;

// Options and operands may be mixed in any order, and the first bad word ends the parse. For
// example, "a.zip --json x*" gives archive "a.zip", specs {"x*"} and json set.
ParsedTest parseTest(std::span<const std::string> args) {
  TestCommandOptions o;
  std::vector<std::string> operands;
  ArgScanner scan(args);
  std::string value;
  while (scan.next()) {
    if (scan.isOperand()) {
      operands.push_back(scan.word());
    } else if (scan.flag("-h") || scan.flag("--help")) {
      return HelpRequested{};
    } else if (scan.flag("--json")) {
      o.json = true;
    } else if (passwordOption(scan, o.password)) {
      // passwordOption returns true even when the value is missing and reports that only through
      // scan.problem(), so a trailing "--password" becomes a usage error here.
      if (!scan.problem().empty()) return UsageError{scan.problem()};
    } else if (scan.option("--exclude", value)) {
      if (!scan.problem().empty()) return UsageError{scan.problem()};
      if (value.empty()) return UsageError{"--exclude needs a pattern"};
      o.excludes.push_back(value);
    } else {
      return UsageError{"unknown option '" + scan.word() + "'"};
    }
  }
  // takeArchiveAndSpecs reads operands.front() without checking, so the empty case has to be
  // refused before it is called.
  if (operands.empty()) return UsageError{"no ARCHIVE given"};
  if (auto problem = takeArchiveAndSpecs(operands, o.archive, o.specs)) return *problem;
  return o;
}

int test(const TestCommandOptions& o) {
  PasswordLookup password = lookupPassword(o.password);
  // A password that cannot be looked up, such as an unreadable --password-file, is reported as a
  // usage error before any session or archive is opened.
  if (!password.problem.empty()) return usageError("test", password.problem);

  OperationSession session("test", o.json);
  archive::TZipArchiver& zip = session.zip();
  // The entries to test: every one, or those the SPECs choose.
  int all = 0;
  // `all` is captured by reference, so a finish before the selection reports "nothing tested".
  // With all = 5 and SuccessCount = 3 the summary reads "tested 5 entries: 3 good, 2 not".
  auto finish = [&](bool succeeded) {
    const int good = zip.SuccessCount;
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
  const EntrySelection selection = selectEntries(zip, o.specs, o.excludes);
  all = static_cast<int>(selection.indices.size());
  for (const std::string& spec : selection.unmatched) session.failAsLibrary(nothingFound(spec));
  // Without SPECs an empty selection still goes on to the library run, and the final check fails
  // it through all > 0. With SPECs, nothing matched ends the run here.
  if (selection.indices.empty() && !o.specs.empty()) return finish(false);
  std::string clash;
  // Fails when a wildcard SPEC would also take an entry that --exclude left out; `clash` then
  // holds that SPEC.
  const auto specs = specsForLibrary(zip, selection, o.specs, o.excludes, clash);
  if (!specs) {
    session.fail(hostEntryName(clash) + ": this name holds a wildcard that also takes an entry "
                 "left out by --exclude; test it by itself");
    return finish(false);
  }

  // The password is set before answerPasswordRequests is told whether one was given.
  if (password.password) zip.SetPassword(*password.password);
  session.answerPasswordRequests(password.password.has_value());
  zip.SetExtrOptions(archive::ExtrOpts{archive::ExtrOptsEnum::ExtrTest});
  // The browser window tests the same way: one spec for every entry, and the
  // archive is good when every entry passed.
  zip.SetFSpecArgs(specs->empty() ? std::vector<std::string>{"*.*"} : *specs);
  // The SPECs' misses are said above; the library need not say them again.
  if (!o.specs.empty() && o.excludes.empty()) {
    // This list replaces the spec list set just above. With no --exclude the library gets only the
    // SPECs that matched, so it does not report "Nothing found" a second time: SPECs {a*, b*} with
    // b* unmatched become {a*}.
    std::vector<std::string> found;
    for (const std::string& spec : o.specs)
      if (std::find(selection.unmatched.begin(), selection.unmatched.end(), spec) ==
          selection.unmatched.end())
        found.push_back(spec);
    zip.SetFSpecArgs(found);
  }
  session.run([&] { zip.Extract(); });
  // Success needs no reported error, at least one selected entry, and every selected entry counted
  // good by the component.
  return finish(!session.errorReported() && all > 0 && zip.SuccessCount == all);
}

}  // namespace

// This is the entry that main dispatches to for "test".
int runTest(std::span<const std::string> args) {
  return runParsed(parseTest(args), "test", kTestUsage, test);
}

}  // namespace cli
