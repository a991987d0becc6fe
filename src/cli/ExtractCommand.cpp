// `vmkzip extract`: entries out of an archive through the component's Extract.
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <variant>
#include <vector>

#include "cli/ArgScanner.h"
#include "cli/Conventions.h"
#include "cli/EntrySelection.h"
#include "cli/ListOptions.h"
#include "cli/OperationCommands.h"
#include "cli/OperationSession.h"
#include "cli/PasswordSource.h"
#include "cli/TableOutput.h"
#include "cli/TerminalUi.h"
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
    "  --exclude PATTERN  leave out the entries that match PATTERN; may be given\n"
    "                     several times\n"
    "  --stdout           write the data of the entries to standard output, one\n"
    "                     after the other in archive order, and nothing else\n"
    "  --dry-run          say what would be extracted, replaced or kept, and\n"
    "                     change nothing\n"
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
    "An existing file is kept unless --overwrite, --update or --freshen says\n"
    "otherwise; on a terminal vmkzip asks instead: yes, no, all (replace every\n"
    "one from then on), none (keep every one) or rename (extract under a new\n"
    "name, taken from the extraction folder).\n"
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
  std::vector<std::string> excludes;
  bool toStdout = false;
  bool dryRun = false;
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
    } else if (scan.flag("--stdout")) {
      o.toStdout = true;
    } else if (scan.flag("--dry-run")) {
      o.dryRun = true;
    } else if (scan.option("--exclude", value)) {
      if (!scan.problem().empty()) return UsageError{scan.problem()};
      if (value.empty()) return UsageError{"--exclude needs a pattern"};
      o.excludes.push_back(value);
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
  if (o.toStdout && (o.json || !o.to.empty() || o.dryRun))
    return UsageError{"--stdout keeps standard output for the data: no --json, --to or --dry-run"};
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

// What extracting the entry would do to the file at `hostPath`, as the
// library decides it: "extract" (no file there), "replace", "keep", or
// "skip" (freshen without a file).
const char* plannedAction(const archive::ZipDirEntry& e, const std::string& hostPath,
                          archive::ExtrOpts options) {
  using archive::ExtrOptsEnum;
  struct stat st {};
  if (::lstat(hostPath.c_str(), &st) != 0)
    return options.contains(ExtrOptsEnum::ExtrFreshen) ? "skip" : "extract";
  const bool older = platform::dateTimeToDos(st.st_mtime) < e.DosDateTime;
  if (options.contains(ExtrOptsEnum::ExtrUpdate) || options.contains(ExtrOptsEnum::ExtrFreshen))
    return older ? "replace" : "keep";
  return options.contains(ExtrOptsEnum::ExtrOverWrite) ? "replace" : "keep";
}

bool isFolderEntry(const archive::ZipDirEntry& e) {
  return !e.FileName.empty() && (e.FileName.back() == '\\' || e.FileName.back() == '/');
}

// The extracted file of an entry, with the folders stored with it.
std::string extractedPath(const std::string& base, const archive::ZipDirEntry& e) {
  return base + "/" + hostEntryName(e.FileName);
}

// Writes each selected entry's file from `base` to standard output in
// archive order and removes it. False when writing failed.
bool sendToStdout(OperationSession& session, const std::string& base,
                  const EntrySelection& selection) {
  for (int i : selection.indices) {
    const archive::ZipDirEntry& e = session.zip().Entry(i);
    if (isFolderEntry(e)) continue;
    const std::string path = extractedPath(base, e);
    struct stat st {};
    // The library has said why an entry it did not write is missing.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) continue;
    char buffer[1 << 16];
    size_t n;
    bool written = true;
    while (written && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
      written = std::fwrite(buffer, 1, n, stdout) == n;
    std::fclose(in);
    std::remove(path.c_str());
    if (!written || std::fflush(stdout) != 0) {
      session.fail("writing to standard output: " + std::string(std::strerror(errno)));
      return false;
    }
  }
  return true;
}

// The terminal's answers to "replace FILE?", as unzip asks: yes, no, all
// (every one from then on), none (keep every one) or rename. A rename is
// answered "keep" to the library and noted, to be extracted afterwards
// under the new name.
class OverwriteQuestion {
 public:
  // `shownBase`: the extraction folder as the person gave it ("" for the
  // current one).
  OverwriteQuestion(OperationSession& session, std::string hostBase, std::string shownBase,
                    bool dirNames)
      : m_session(session),
        m_hostBase(std::move(hostBase)),
        m_shownBase(std::move(shownBase)),
        m_dirNames(dirNames) {
    while (m_shownBase.size() > 1 && m_shownBase.back() == '/') m_shownBase.pop_back();
  }

  bool replace(const std::string& entryName) {
    if (m_mode != Mode::Ask) return m_mode == Mode::All;
    m_session.clearProgress();
    const std::string target = targetOf(entryName);
    while (true) {
      std::optional<std::string> answer = askOnTerminal(
          "replace " + printable(target, false) + "? [y]es, [n]o, [A]ll, [N]one, [r]ename: ");
      // Input ended: nobody is there to answer, so nothing more is replaced.
      if (!answer) {
        m_mode = Mode::None;
        return false;
      }
      const std::string& a = *answer;
      if (a == "y" || a == "Y" || a == "yes") return true;
      if (a == "n" || a == "no") return false;
      if (a == "A" || a == "a" || a == "all") {
        m_mode = Mode::All;
        return true;
      }
      if (a == "N" || a == "none") {
        m_mode = Mode::None;
        return false;
      }
      if ((a == "r" || a == "rename") && askNewName(entryName)) return false;
    }
  }

  // Entry name and the host path it is to be extracted to.
  const std::vector<std::pair<std::string, std::string>>& renames() const { return m_renames; }

 private:
  enum class Mode { Ask, All, None };

  // The file the entry would replace, as the person knows it.
  std::string targetOf(const std::string& entryName) const {
    std::string name = hostEntryName(entryName);
    if (!m_dirNames) name = name.substr(name.find_last_of('/') + 1);
    return m_shownBase.empty() ? name : m_shownBase + "/" + name;
  }

  // True when a new name was given and noted; false sends the question back.
  bool askNewName(const std::string& entryName) {
    while (true) {
      std::optional<std::string> name = askOnTerminal("new name: ");
      if (!name || name->empty()) return false;
      // A relative name is taken from the extraction folder.
      const std::string path = name->front() == '/' ? *name : m_hostBase + "/" + *name;
      struct stat st {};
      const bool taken = ::lstat(path.c_str(), &st) == 0 ||
                         std::any_of(m_renames.begin(), m_renames.end(),
                                     [&](const auto& r) { return r.second == path; });
      if (!taken) {
        m_renames.emplace_back(entryName, path);
        return true;
      }
      std::fprintf(stderr, "vmkzip: %s exists\n", printable(path, false).c_str());
    }
  }

  OperationSession& m_session;
  std::string m_hostBase;
  std::string m_shownBase;
  bool m_dirNames;
  Mode m_mode = Mode::Ask;
  std::vector<std::pair<std::string, std::string>> m_renames;
};

// Extracts each renamed entry into a private folder beside its target and
// moves it to its new name; the number of entries placed.
int extractRenamed(OperationSession& session, const std::string& hostBase,
                   const std::vector<std::pair<std::string, std::string>>& renames) {
  archive::TZipArchiver& zip = session.zip();
  int placed = 0;
  zip.OnExtractOverwrite = nullptr;
  for (const auto& [entryName, path] : renames) {
    std::error_code error;
    std::string pattern = std::filesystem::absolute(hostBase, error).string() + "/.vmkzip-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      session.fail(entryName + ": not extracted under its new name: " + std::strerror(errno));
      continue;
    }
    zip.SetExtrBaseDir(platform::hostToWindows(pattern));
    zip.SetExtrOptions(archive::ExtrOpts{archive::ExtrOptsEnum::ExtrDirNames});
    zip.SetFSpecArgs({entryName});
    session.run([&] { zip.Extract(); });
    const std::string extracted = pattern + "/" + hostEntryName(entryName);
    std::filesystem::path target(path);
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
    struct stat st {};
    if (::lstat(extracted.c_str(), &st) == 0 && ::lstat(path.c_str(), &st) != 0 &&
        ::rename(extracted.c_str(), path.c_str()) == 0) {
      ++placed;
    } else if (zip.SuccessCount > 0) {
      session.fail(path + ": cannot be written: " + std::strerror(errno));
    }
    std::filesystem::remove_all(pattern, error);
  }
  return placed;
}

int extract(const ExtractCommandOptions& o) {
  PasswordLookup password = lookupPassword(o.password);
  if (!password.problem.empty()) return usageError("extract", password.problem);
  if (o.toStdout) {
    setStdoutCarriesData(true);
    // A reader that goes away early makes the write fail, which is said.
    std::signal(SIGPIPE, SIG_IGN);
  }

  OperationSession session("extract", o.json);
  archive::TZipArchiver& zip = session.zip();
  int keptFiles = 0;
  std::optional<std::vector<OperationReport::Planned>> planned;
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
    if (planned) {
      summary = std::to_string(planned->size()) + (planned->size() == 1 ? " entry" : " entries") +
                " looked at; nothing changed (--dry-run)";
    }
    OperationReport report = session.report();
    report.planned = planned;
    // --stdout: standard output carries the data alone.
    return session.finish(report, succeeded, o.toStdout ? std::string() : summary);
  };
  if (!session.openArchive(o.archive, true)) return finish(false);

  // The entries asked for, found before anything is made on disk: a
  // command that matches nothing leaves no folder behind.
  const EntrySelection selection = selectEntries(zip, o.specs, o.excludes);
  if (selection.indices.empty() || !o.excludes.empty()) {
    for (const std::string& spec : selection.unmatched) session.failAsLibrary(nothingFound(spec));
  }
  if (selection.indices.empty()) return finish(false);
  std::string clash;
  const auto specs = specsForLibrary(zip, selection, o.specs, o.excludes, clash);
  if (!specs) {
    session.fail(hostEntryName(clash) + ": this name holds a wildcard that also takes an entry "
                 "left out by --exclude; extract it by itself");
    return finish(false);
  }

  std::string baseDir;
  std::string hostBase = ".";
  if (!o.to.empty()) {
    baseDir = OperationSession::windowsName(o.to);
    if (baseDir.empty()) {
      session.fail(o.to + ": no drive holds this path");
      return finish(false);
    }
    hostBase = platform::windowsToHost(baseDir);
  }

  if (o.dryRun) {
    planned.emplace();
    for (int i : selection.indices) {
      const archive::ZipDirEntry& e = zip.Entry(i);
      std::string stored = hostEntryName(e.FileName);
      std::string target = o.options.contains(archive::ExtrOptsEnum::ExtrDirNames)
                               ? stored
                               : stored.substr(stored.find_last_of('/') + 1);
      const char* action = isFolderEntry(e) ? "extract" : plannedAction(e, hostBase + "/" + target, o.options);
      planned->push_back({e.FileName, action});
      if (!o.json && !quiet())
        std::fprintf(personOut(), "  would %s: %s\n", action, printable(stored, false).c_str());
    }
    return finish(true);
  }

  PrivateFolder privateFolder;
  if (o.toStdout) {
    if (privateFolder.path().empty()) {
      session.fail("a temporary folder cannot be made: " + std::string(std::strerror(errno)));
      return finish(false);
    }
    baseDir = platform::hostToWindows(privateFolder.path());
  } else if (!baseDir.empty()) {
    // Extract falls back to the current folder when its folder is missing;
    // files must never land anywhere but where the user said.
    if (platform::fileExists(baseDir) || !createFolders(baseDir)) {
      session.fail(o.to + ": the folder cannot be created");
      return finish(false);
    }
  }
  if (password.password) zip.SetPassword(*password.password);
  session.answerPasswordRequests(password.password.has_value());
  // Without an option that says what to do with existing files, a person at
  // the terminal is asked; a script keeps them.
  using archive::ExtrOptsEnum;
  const bool asks = !o.toStdout && !o.json && terminalAvailable() &&
                    !o.options.contains(ExtrOptsEnum::ExtrOverWrite) &&
                    !o.options.contains(ExtrOptsEnum::ExtrUpdate) &&
                    !o.options.contains(ExtrOptsEnum::ExtrFreshen);
  OverwriteQuestion question(session, hostBase, o.to,
                             o.options.contains(ExtrOptsEnum::ExtrDirNames));
  if (asks) {
    zip.OnExtractOverwrite = [&](archive::TZipArchiver&, const std::string& forFile, bool,
                                 bool& doOverwrite) { doOverwrite = question.replace(forFile); };
  }
  zip.SetExtrBaseDir(baseDir);
  archive::ExtrOpts options = o.options;
  // Every entry in its own place in the private folder, so that each is
  // found there by its stored name.
  if (o.toStdout) options = archive::ExtrOpts{archive::ExtrOptsEnum::ExtrDirNames};
  zip.SetExtrOptions(options);
  zip.SetExtrKeepSetId(o.keepSetId);
  zip.SetFSpecArgs(*specs);
  session.run([&] { zip.Extract(); });
  if (o.toStdout) {
    const bool sent = sendToStdout(session, privateFolder.path(), selection);
    return finish(sent && !session.errorReported() && zip.SuccessCount > 0);
  }
  if (!question.renames().empty()) {
    const int extracted = zip.SuccessCount;
    const int placed = extractRenamed(session, hostBase, question.renames());
    zip.SuccessCount = extracted + placed;
    keptFiles -= placed;
  }
  // Files kept on purpose are the option doing its work, not a failure.
  return finish(!session.errorReported() && (zip.SuccessCount > 0 || keptFiles > 0));
}

}  // namespace

int runExtract(std::span<const std::string> args) {
  return runParsed(parseExtract(args), "extract", kExtractUsage, extract);
}

}  // namespace cli
