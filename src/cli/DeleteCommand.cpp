// `vmkzip delete`: entries out of an archive through the component's Delete.
#include <variant>
#include <vector>

#include "cli/ListOptions.h"
#include "cli/OperationCommands.h"
#include "cli/OperationSession.h"
#include "cli/VerbCommandLine.h"

namespace cli {

namespace {

const char* const kDeleteUsage =
    "Usage: vmkzip delete ARCHIVE SPEC... [--json]\n"
    "\n"
    "Deletes the entries that match the SPECs from a zip archive. A SPEC is\n"
    "matched against the stored names with their paths and may hold * and ?.\n"
    "\n"
    "Options:\n"
    "  --json      print the outcome as one JSON object\n"
    "  -h, --help  show this help\n"
    "\n"
    "Exit status: 0 when entries were deleted and nothing went wrong, 1 when\n"
    "the component reported an error (a SPEC that matched nothing, for one) or\n"
    "deleted nothing, 2 for a wrong command line.\n";

struct DeleteCommandOptions {
  std::string archive;
  std::vector<std::string> specs;
  bool json = false;
};

using ParsedDelete = std::variant<DeleteCommandOptions, HelpRequested, UsageError>;

ParsedDelete parseDelete(std::span<const std::string> args) {
  DeleteCommandOptions o;
  std::vector<std::string> operands;
  if (auto stop = scanOperandsAndJson<ParsedDelete>(args, o.json, operands)) return *stop;
  if (operands.empty()) return UsageError{"no ARCHIVE given"};
  if (operands.size() < 2) return UsageError{"no SPEC given: name the entries to delete"};
  if (auto problem = takeArchiveAndSpecs(operands, o.archive, o.specs)) return *problem;
  return o;
}

int deleteEntries(const DeleteCommandOptions& o) {
  OperationSession session("delete", o.json);
  archive::TZipArchiver& zip = session.zip();
  auto finish = [&](bool succeeded) {
    const int deleted = zip.SuccessCount;
    std::string summary = deleted > 0 ? "deleted " + std::to_string(deleted) +
                                            (deleted == 1 ? " entry from " : " entries from ") +
                                            o.archive
                                      : "nothing deleted from " + o.archive;
    return session.finish(session.report(), succeeded, summary);
  };
  if (!session.openArchive(o.archive, true)) return finish(false);
  zip.SetFSpecArgs(o.specs);
  session.run([&] { zip.Delete(); });
  return finish(!session.errorReported() && zip.SuccessCount > 0);
}

}  // namespace

int runDelete(std::span<const std::string> args) {
  return runParsed(parseDelete(args), "delete", kDeleteUsage, deleteEntries);
}

}  // namespace cli
