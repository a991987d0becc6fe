// `vmkzip copy`: an archive file copied with its date through the
// component's CopyArchiveFile, as the backup window copies to a medium.
#include <variant>
#include <vector>

#include "cli/ListOptions.h"
#include "cli/OperationCommands.h"
#include "cli/OperationSession.h"
#include "cli/VerbCommandLine.h"
#include "platform/WinPath.h"

namespace cli {

namespace {

const char* const kCopyUsage =
    "Usage: vmkzip copy SOURCE DEST [--json]\n"
    "\n"
    "Copies an archive file to DEST and gives the copy the source's date. An\n"
    "existing DEST is moved to the Trash first. SOURCE and DEST may be host\n"
    "paths or Windows-form paths.\n"
    "\n"
    "Options:\n"
    "  --json      print the outcome as one JSON object: \"archive\" is SOURCE,\n"
    "              \"result\" the copy's code: 0 copied, -1 DEST cannot be\n"
    "              created, -2 reading or writing failed, -3 SOURCE missing or\n"
    "              unreadable, -4 copied but the date not set, -9 the sizes\n"
    "              differ\n"
    "  -h, --help  show this help\n"
    "\n"
    "Exit status: 0 when the copy is complete with its date, 1 otherwise, 2 for\n"
    "a wrong command line.\n";

// Filled by parseCopy; both paths are kept as typed and turned into Windows form only in copy().
struct CopyCommandOptions {
  std::string source;
  std::string destination;
  bool json = false;
};

using ParsedCopy = std::variant<CopyCommandOptions, HelpRequested, UsageError>;

ParsedCopy parseCopy(std::span<const std::string> args) {
  CopyCommandOptions o;
  std::vector<std::string> operands;
  // A help request or a scanning problem returns at once; otherwise json is set and the operands
  // are collected.
  if (auto stop = scanOperandsAndJson<ParsedCopy>(args, o.json, operands)) return *stop;
  // Exactly two operands are needed, so "a.zip b.zip c.zip" is refused here.
  if (operands.size() != 2) return UsageError{"give SOURCE and DEST"};
  if (operands[0].empty() || operands[1].empty()) return UsageError{"SOURCE or DEST is empty"};
  o.source = operands[0];
  o.destination = operands[1];
  return o;
}

// Turns the codes of CopyArchiveFile into the sentences listed in kCopyUsage; any other code reads
// as a plain failure.
std::string copyFailure(int result) {
  switch (result) {
    case -1: return "the destination cannot be created";
    case -2: return "reading or writing failed during the copy";
    case -3: return "the source does not exist or cannot be opened";
    case -4: return "copied, but the date could not be set";
    case -9: return "the sizes of source and copy differ";
    default: return "the copy failed";
  }
}

int copy(const CopyCommandOptions& o) {
  OperationSession session("copy", o.json);
  archive::TZipArchiver& zip = session.zip();
  const std::string source = OperationSession::windowsName(o.source);
  const std::string destination = OperationSession::windowsName(o.destination);
  session.setArchive(source);

  std::optional<int> result;
  // windowsName yields an empty name when a path lies on no drive; the message names the operand
  // as the user typed it.
  if (source.empty() || destination.empty()) {
    session.fail("no drive holds " + (source.empty() ? o.source : o.destination));
  } else if (platform::sameTextIgnoringCase(source, destination)) {
    // The copy removes an existing destination first: that would be the
    // source itself.
    session.fail("SOURCE and DEST are the same file");
  } else {
    // The source is registered under its host path and its typed name before the copy starts.
    session.followReading(platform::windowsToHost(source), o.source);
    session.run([&] { result = zip.CopyArchiveFile(source, destination); });
    // A non-zero code becomes a failure naming the source, the sentence, the number, and the
    // component's file problem when there is one.
    if (*result != 0)
      session.fail(o.source + ": " + copyFailure(*result) + " (" + std::to_string(*result) + ")" +
                   (zip.FileProblem().empty() ? std::string() : ": " + zip.FileProblem()));
  }

  OperationReport report = session.report();
  // Stays empty when the copy never ran, as when SOURCE and DEST name the same file.
  report.result = result;
  // One file asked for; it counts as copied when its bytes are all there.
  report.entryCount = 1;
  // Code -4 still counts as one success because all bytes were copied. Only 0 makes the run
  // succeed and prints the summary, matching the exit status in kCopyUsage.
  report.successCount = result && (*result == 0 || *result == -4) ? 1 : 0;
  const bool copied = result && *result == 0;
  return session.finish(report, copied,
                        copied ? "copied " + o.source + " to " + o.destination : std::string());
}

}  // namespace

int runCopy(std::span<const std::string> args) {
  // Hands the parse outcome, the verb name and its usage text to runParsed, with copy() as the
  // action for parsed options.
  return runParsed(parseCopy(args), "copy", kCopyUsage, copy);
}

}  // namespace cli
