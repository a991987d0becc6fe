// `vmkzip join`: a spanned set joined into one plain archive with
// ReadSpan, then read back to count its entries.
#include "cli/JoinCommand.h"

#include <string>
#include <variant>
#include <vector>

#include "archive/MessageIds.h"
#include "cli/ListOptions.h"
#include "cli/OperationSession.h"
#include "cli/VerbCommandLine.h"
#include "platform/File.h"
#include "platform/WinPath.h"

namespace cli {

namespace {

// Built as a std::string rather than a literal because the message number is joined in through
// std::to_string; runJoin hands its c_str() on, so the text lives as long as the program.
const std::string kJoinUsage =
    "Usage: vmkzip join SET OUT [--json]\n"
    "\n"
    "Joins the volumes of a spanned archive into one zip archive. SET is the\n"
    "last volume of a set of numbered files (data003.zip of data001.zip,\n"
    "data002.zip, data003.zip); the others are found beside it by their\n"
    "numbers. OUT is the archive to write; its extension becomes .zip, and an\n"
    "existing file of that name is moved to the Trash first. An OUT that ends\n"
    "in a separator is a folder, in which a new name \"zipXXXX.zip\" is made.\n"
    "SET and OUT may be host paths or Windows-form paths.\n"
    "\n"
    "A set on removable disks needs someone to change the disks, so the tool,\n"
    "which never waits for a person, refuses it (message " +
    std::to_string(archive::msg::UnattendedSpanning) + ").\n"
    "\n"
    "Options:\n"
    "  --json      print the outcome as one JSON object; \"archive\" names the\n"
    "              archive written, \"result\" is ReadSpan's\n"
    "              code: 0 joined, -7 an error reported in \"messages\", -8 out\n"
    "              of memory, -9 an unexpected error\n"
    "  -h, --help  show this help\n"
    "\n"
    "Exit status: 0 when the set was joined, 1 otherwise, 2 for a wrong command\n"
    "line.\n";

// SET and OUT are kept as the person typed them, in host or Windows form; join converts them and
// still uses these words in its messages.
struct JoinCommandOptions {
  std::string set;
  std::string out;
  bool json = false;
};

using ParsedJoin = std::variant<JoinCommandOptions, HelpRequested, UsageError>;

// The shared scanner takes --json and the help flags, and any other option stops the parse there.
// What remains must be exactly two non-empty words, so "join data003.zip" is answered "give SET
// and OUT".
ParsedJoin parseJoin(std::span<const std::string> args) {
  JoinCommandOptions o;
  std::vector<std::string> operands;
  if (auto stop = scanOperandsAndJson<ParsedJoin>(args, o.json, operands)) return *stop;
  if (operands.size() != 2) return UsageError{"give SET and OUT"};
  if (operands[0].empty() || operands[1].empty()) return UsageError{"SET or OUT is empty"};
  o.set = operands[0];
  o.out = operands[1];
  return o;
}

// Both separators count, since OUT may be written in host or Windows form.
bool endsInSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

// Each check below stops the command before ReadSpan runs. When one fails, `result` stays unset,
// so the report carries no ReadSpan code and the exit status is 1.
int join(const JoinCommandOptions& o) {
  OperationSession session("join", o.json);
  archive::TZipArchiver& zip = session.zip();
  // ReadSpan names each entry in a "Copying: " notice as it goes.
  session.dropCopyingNotices();
  const std::string set = OperationSession::windowsName(o.set);
  std::string out = OperationSession::windowsName(o.out);
  // A folder keeps its trailing separator: ReadSpan makes a name in it.
  if (!out.empty() && endsInSeparator(o.out) && out.back() != '\\') out += '\\';
  // SET stands as the archive in the report until a join succeeds; then the joined archive takes
  // its place.
  session.setArchive(set);

  std::optional<int> result;
  if (set.empty() || out.empty()) {
    session.fail("no drive holds " + (set.empty() ? o.set : o.out));
  } else if (!platform::fileExists(set)) {
    session.fail(o.set + ": no such file");
  } else if (endsInSeparator(o.out) && !platform::directoryExists(out)) {
    session.fail(o.out + ": no such folder");
  } else if (!endsInSeparator(o.out) &&
             platform::sameTextIgnoringCase(platform::changeFileExt(out, ".zip"), set)) {
    // The output replaces an existing file of its name: that would be the
    // volume being read.
    session.fail("OUT would replace SET");
  } else {
    session.run([&] { result = zip.ReadSpan(set, out); });
  }

  // Only ReadSpan's 0 counts as joined. A -7, -8 or -9, or no call at all, leaves the joined
  // archive unread and its count at zero.
  const bool joined = result && *result == 0;
  if (joined) {
    // The joined archive read back: its entries are what was joined.
    zip.SetZipFileName(out);
    session.setArchive(out);
  }
  OperationReport report = session.report();
  report.result = result;
  // The count comes from OUT read back through SetZipFileName, not from ReadSpan, so it is the
  // number of entries in the archive that was written.
  report.successCount = joined ? zip.EntryCount() : 0;
  // A join that returned 0 still fails when the session reported an error. A failure prints no
  // summary line.
  return session.finish(report, joined && !session.errorReported(),
                        joined ? "joined " + std::to_string(zip.EntryCount()) + " entries into " +
                                     platform::windowsToHost(out)
                               : std::string());
}

}  // namespace

// The words after "join" go in, and the exit status of parsing or joining comes out.
int runJoin(std::span<const std::string> args) {
  return runParsed(parseJoin(args), "join", kJoinUsage.c_str(), join);
}

}  // namespace cli
