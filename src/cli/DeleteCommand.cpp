// `vmkzip delete`: entries out of an archive through the component's Delete.
#include <variant>
#include <vector>

#include "cli/Conventions.h"
#include "cli/EntrySelection.h"
#include "cli/ListOptions.h"
#include "cli/OperationCommands.h"
#include "cli/OperationSession.h"
#include "cli/TableOutput.h"
#include "cli/VerbCommandLine.h"

namespace cli {

namespace {

const char* const kDeleteUsage =
    "Usage: vmkzip delete ARCHIVE SPEC... [--dry-run] [--json]\n"
    "\n"
    "Deletes the entries that match the SPECs from a zip archive. A SPEC is\n"
    "matched against the stored names with their paths and may hold * and ?.\n"
    "\n"
    "Options:\n"
    "  --dry-run   say which entries would be deleted, and change nothing\n"
    "  --json      print the outcome as one JSON object\n"
    "  -h, --help  show this help\n"
    "\n"
    "Exit status: 0 when entries were deleted and nothing went wrong, 1 when\n"
    "the component reported an error (a SPEC that matched nothing, for one) or\n"
    "deleted nothing, 2 for a wrong command line.\n";

// dryRun is picked out by parseDelete itself before the remaining words go to scanOperandsAndJson.
struct DeleteCommandOptions {
  std::string archive;
  std::vector<std::string> specs;
  bool json = false;
  bool dryRun = false;
};

using ParsedDelete = std::variant<DeleteCommandOptions, HelpRequested, UsageError>;

ParsedDelete parseDelete(std::span<const std::string> args) {
  DeleteCommandOptions o;
  std::vector<std::string> operands;
  std::vector<std::string> words;
  for (const std::string& word : args) {
    // Options end at "--"; a later "--dry-run" is a SPEC.
    if (word == "--") {
      // Copies "--" itself and every word after it unchanged, so the scanner still sees where
      // options end.
      words.insert(words.end(), &word, args.data() + args.size());
      break;
    }
    if (word == "--dry-run") {
      o.dryRun = true;
    } else {
      words.push_back(word);
    }
  }
  if (auto stop = scanOperandsAndJson<ParsedDelete>(words, o.json, operands)) return *stop;
  if (operands.empty()) return UsageError{"no ARCHIVE given"};
  // ARCHIVE plus at least one SPEC is required, so "delete a.zip" stops here.
  if (operands.size() < 2) return UsageError{"no SPEC given: name the entries to delete"};
  if (auto problem = takeArchiveAndSpecs(operands, o.archive, o.specs)) return *problem;
  return o;
}

int deleteEntries(const DeleteCommandOptions& o) {
  OperationSession session("delete", o.json);
  archive::TZipArchiver& zip = session.zip();
  // The summary follows the component's SuccessCount: 1 gives "deleted 1 entry from a.zip", 0
  // gives "nothing deleted from a.zip".
  auto finish = [&](bool succeeded) {
    const int deleted = zip.SuccessCount;
    std::string summary = deleted > 0 ? "deleted " + std::to_string(deleted) +
                                            (deleted == 1 ? " entry from " : " entries from ") +
                                            o.archive
                                      : "nothing deleted from " + o.archive;
    return session.finish(session.report(), succeeded, summary);
  };
  // An archive that cannot be opened still ends through finish, so the outcome is reported with
  // the usual summary and a failed status.
  if (!session.openArchive(o.archive, true)) return finish(false);
  if (o.dryRun) {
    // As Delete matches: a leading separator ignored, a folder also by its
    // name without the trailing one.
    const EntrySelection selection = selectEntries(zip, o.specs, {}, true);
    // Each SPEC that matched no entry is reported like the component's own "Nothing found"
    // message, which counts as a reported error.
    for (const std::string& spec : selection.unmatched) session.failAsLibrary(nothingFound(spec));
    std::vector<OperationReport::Planned> planned;
    for (int i : selection.indices) {
      planned.push_back({zip.Entry(i).FileName, "delete"});
      // Lines for a person appear only without --json and -q, and go to personOut so they never
      // mix with data on standard output.
      if (!o.json && !quiet())
        std::fprintf(personOut(), "  would delete: %s\n",
                     printable(hostEntryName(zip.Entry(i).FileName), false).c_str());
    }
    OperationReport report = session.report();
    report.planned = planned;
    const size_t n = planned.size();
    // A dry run succeeds only when no error was reported, unmatched SPECs included, and at least
    // one entry would be deleted.
    return session.finish(report, !session.errorReported() && n > 0,
                          std::to_string(n) + (n == 1 ? " entry" : " entries") +
                              " would be deleted from " + o.archive + "; nothing changed (--dry-run)");
  }
  // The real deletion hands the SPECs to the component, which does its own matching.
  zip.SetFSpecArgs(o.specs);
  session.run([&] { zip.Delete(); });
  // Success needs both no reported error and at least one deleted entry, matching the exit status
  // in kDeleteUsage.
  return finish(!session.errorReported() && zip.SuccessCount > 0);
}

}  // namespace

int runDelete(std::span<const std::string> args) {
  return runParsed(parseDelete(args), "delete", kDeleteUsage, deleteEntries);
}

}  // namespace cli
