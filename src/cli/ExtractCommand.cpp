// `vmkzip extract`: entries out of an archive through the component's Extract.
#include <variant>
#include <vector>

#include "cli/ArgScanner.h"
#include "cli/ListOptions.h"
#include "cli/OperationCommands.h"
#include "cli/OperationSession.h"
#include "cli/PasswordSource.h"
#include "cli/VerbCommandLine.h"
#include "libabi/LibraryRecords.h"
#include "platform/File.h"
#include "platform/WinPath.h"

namespace cli {

namespace {

const char* const kExtractUsage =
    "Usage: vmkzip extract ARCHIVE [SPEC...] [OPTIONS]\n"
    "\n"
    "Extracts the entries of a zip archive that match the SPECs (all entries when\n"
    "none is given) into the current folder or the folder given with --to.\n"
    "\n"
    "ARCHIVE may be a host path or a Windows-form path. A SPEC is matched\n"
    "against the stored names with their paths and may hold * and ?.\n"
    "\n"
    "Options:\n"
    "  --to DIR           extract into DIR, creating it when it is missing\n"
    "  --no-paths         extract every entry into the folder itself, without the\n"
    "                     folders stored with it\n"
    "  --overwrite        replace existing files (kept by default)\n"
    "  --update           extract new entries and replace files older than their\n"
    "                     entry\n"
    "  --freshen          only replace existing files older than their entry\n"
    "  --password P       the password of encrypted entries (visible to other\n"
    "                     users of this machine; prefer the two below)\n"
    "  --password-file F  the password is the first line of file F\n"
    "  --keep-setuid      keep the set-user-id, set-group-id and sticky bits of\n"
    "                     entries stored with Unix permissions (dropped unless\n"
    "                     given)\n"
    "  --json             print the outcome as one JSON object\n"
    "  -h, --help         show this help\n"
    "\n"
    "Entries stored with Unix permissions get them back; others get read and\n"
    "write for everyone less the umask. A link entry is made only when its\n"
    "target stays inside the target folder.\n"
    "\n"
    "Without a password, encrypted entries make vmkzip ask on the terminal when\n"
    "standard input is one; otherwise they are skipped. VMKZIP_PASSWORD holds\n"
    "the password when neither --password nor --password-file is given.\n"
    "\n"
    "Exit status: 0 when entries were extracted or existing files kept and\n"
    "nothing went wrong, 1 when the component reported an error or extracted\n"
    "nothing, 2 for a wrong command line.\n";

struct ExtractCommandOptions {
  std::string archive;
  std::vector<std::string> specs;
  std::string to;
  archive::ExtrOpts options{archive::ExtrOptsEnum::ExtrDirNames};
  PasswordOptions password;
  bool json = false;
  bool keepSetId = false;
};

using ParsedExtract = std::variant<ExtractCommandOptions, HelpRequested, UsageError>;

ParsedExtract parseExtract(std::span<const std::string> args) {
  using archive::ExtrOptsEnum;
  ExtractCommandOptions o;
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
    } else if (scan.flag("--no-paths")) {
      o.options.exclude(ExtrOptsEnum::ExtrDirNames);
    } else if (scan.flag("--overwrite")) {
      o.options.include(ExtrOptsEnum::ExtrOverWrite);
    } else if (scan.flag("--update")) {
      o.options.include(ExtrOptsEnum::ExtrUpdate);
    } else if (scan.flag("--freshen")) {
      o.options.include(ExtrOptsEnum::ExtrFreshen);
    } else if (scan.flag("--keep-setuid")) {
      o.keepSetId = true;
    } else if (scan.option("--to", value)) {
      if (!scan.problem().empty()) return UsageError{scan.problem()};
      if (value.empty()) return UsageError{"--to needs a folder"};
      o.to = value;
    } else if (passwordOption(scan, o.password)) {
      if (!scan.problem().empty()) return UsageError{scan.problem()};
    } else {
      return UsageError{"unknown option '" + scan.word() + "'"};
    }
  }
  if (o.options.contains(ExtrOptsEnum::ExtrUpdate) && o.options.contains(ExtrOptsEnum::ExtrFreshen))
    return UsageError{"--update and --freshen exclude each other"};
  if (operands.empty()) return UsageError{"no ARCHIVE given"};
  if (auto problem = takeArchiveAndSpecs(operands, o.archive, o.specs)) return *problem;
  return o;
}

// Creates a Windows-form folder with every missing parent.
bool createFolders(std::string winPath) {
  while (winPath.size() > 3 && winPath.back() == '\\') winPath.pop_back();
  if (platform::directoryExists(winPath)) return true;
  std::string parent = platform::extractFilePath(winPath);
  if (!parent.empty() && parent != winPath && !createFolders(parent)) return false;
  return platform::createDirectory(winPath);
}

int extract(const ExtractCommandOptions& o) {
  PasswordLookup password = lookupPassword(o.password);
  if (!password.problem.empty()) return usageError("extract", password.problem);

  OperationSession session("extract", o.json);
  archive::TZipArchiver& zip = session.zip();
  int keptFiles = 0;
  zip.OnExtractSkipped = [&](archive::TZipArchiver&, const std::string&, uint8_t skipType, int) {
    if (skipType == vmklib::unz::kSkipExistingKept) ++keptFiles;
  };
  auto finish = [&](bool succeeded) {
    const int extracted = zip.SuccessCount;
    std::string summary = extracted > 0 ? "extracted " + std::to_string(extracted) +
                                              (extracted == 1 ? " file" : " files")
                                        : "nothing extracted";
    if (keptFiles > 0)
      summary += "; " + std::to_string(keptFiles) +
                 (keptFiles == 1 ? " existing file kept" : " existing files kept") +
                 " (--overwrite replaces them)";
    return session.finish(session.report(), succeeded, summary);
  };
  if (!session.openArchive(o.archive, true)) return finish(false);

  std::string baseDir;
  if (!o.to.empty()) {
    baseDir = OperationSession::windowsName(o.to);
    // Extract falls back to the current folder when its folder is missing;
    // files must never land anywhere but where the user said.
    if (baseDir.empty() || platform::fileExists(baseDir) || !createFolders(baseDir)) {
      session.fail(o.to + ": the folder cannot be created");
      return finish(false);
    }
  }
  if (password.password) zip.SetPassword(*password.password);
  session.answerPasswordRequests(password.password.has_value());
  zip.SetExtrBaseDir(baseDir);
  zip.SetExtrOptions(o.options);
  zip.SetExtrKeepSetId(o.keepSetId);
  zip.SetFSpecArgs(o.specs);
  session.run([&] { zip.Extract(); });
  // Files kept on purpose are the option doing its work, not a failure.
  return finish(!session.errorReported() && (zip.SuccessCount > 0 || keptFiles > 0));
}

}  // namespace

int runExtract(std::span<const std::string> args) {
  return runParsed(parseExtract(args), "extract", kExtractUsage, extract);
}

}  // namespace cli
