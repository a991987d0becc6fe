// `vmkzip add`: files into an archive through the component's Add.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <variant>
#include <vector>

#include "archive/Messages.h"
#include "archive/ZipRecords.h"
#include "cli/ArgScanner.h"
#include "cli/Conventions.h"
#include "cli/ListOptions.h"
#include "cli/OperationCommands.h"
#include "cli/OperationSession.h"
#include "cli/PasswordSource.h"
#include "cli/TableOutput.h"
#include "cli/VerbCommandLine.h"
#include "platform/File.h"
#include "platform/WinPath.h"

namespace cli {

namespace {

// Handed to runParsed together with the parse result. The defaults it states (level 9, min-free
// 65536, hidden files taken, paths kept) match the initial values in AddCommandOptions.
const char* const kAddUsage =
    "Usage: vmkzip add ARCHIVE SPEC... [OPTIONS]\n"
    "\n"
    "Adds files to a zip archive, creating it when it does not exist.\n"
    "\n"
    "ARCHIVE and SPEC may be host paths or Windows-form paths. A SPEC names a\n"
    "file or a folder and may hold the wildcards * and ?; a relative SPEC is\n"
    "taken from the current folder and stored with the path as written.\n"
    "\n"
    "Options:\n"
    "  --level N          compression level 0 (store) to 9 (smallest, the default)\n"
    "  --no-paths         store file names only, without their folders\n"
    "  --recurse          take the files in sub-folders too\n"
    "  --no-hidden        leave out hidden files (names that start with '.') and\n"
    "                     system files; they are taken by default\n"
    "  --hidden           take hidden and system files too (the default)\n"
    "  --symlinks         store symbolic links as links (the target as data)\n"
    "                     instead of the files and folders they lead to; links\n"
    "                     that cannot be followed are left out and named\n"
    "  --update           add new files and replace entries older than their file\n"
    "  --freshen          only replace entries older than their file\n"
    "  --move             delete each file once it is in the archive\n"
    "  --encrypt          encrypt the new entries; the password is taken from\n"
    "                     --password, --password-file or VMKZIP_PASSWORD, else\n"
    "                     asked twice on the terminal\n"
    "  --aes              with --encrypt: AES-256 instead of the traditional zip\n"
    "                     encryption (which known-plaintext attacks break)\n"
    "  --password P       the password (visible to other users of this machine;\n"
    "                     prefer the two below)\n"
    "  --password-file F  the password is the first line of file F\n"
    "  --exclude PATTERN  leave out files whose name or path matches PATTERN;\n"
    "                     may be given several times\n"
    "  --separate-dirs    store an entry for each folder too\n"
    "  --archive-only     only files whose archive attribute is set\n"
    "  --reset-archive    clear the archive attribute of each file added\n"
    "  --force-dos        store names in MS-DOS 8.3 form\n"
    "  --zip-time         give the archive the date of its newest entry\n"
    "  --temp DIR         folder for the temporary archive\n"
    "  --comment TEXT     give the archive the comment TEXT; '--comment -' (or\n"
    "                     -z) reads it from standard input up to its end or a\n"
    "                     line holding only '.'\n"
    "  --dry-run          say which files would be added, and change nothing: the\n"
    "                     run is made on a private copy of the archive\n"
    "  --span             write a spanned archive: on a fixed or network drive\n"
    "                     numbered files beside ARCHIVE (data.zip gives\n"
    "                     data001.zip, data002.zip, ...); a removable drive needs\n"
    "                     someone to change the disks, which this tool refuses\n"
    "  --span-erase       --span, and format each removable disk first, without\n"
    "                     asking\n"
    "  --volume-size N    with --span: at most N bytes a volume\n"
    "  --keep-free N      with --span: leave N bytes free on the first volume\n"
    "  --min-free N       with --span: refuse a volume with less than N usable\n"
    "                     bytes (65536 unless given)\n"
    "  --json             print the outcome as one JSON object\n"
    "  -h, --help         show this help\n"
    "\n"
    "Environment: VMKZIP_PASSWORD holds the password when neither --password\n"
    "nor --password-file is given.\n"
    "\n"
    "Exit status: 0 when files were added and nothing went wrong, 1 when the\n"
    "component reported an error or added nothing, 2 for a wrong command line.\n";

// Everything parseAdd reads from the command line, with defaults already in place. add() reads it
// only, apart from the copy of options it narrows for a dry run.
struct AddCommandOptions {
  std::string archive;
  std::vector<std::string> specs;
  std::vector<std::string> excludes;
  int level = 9;
  // Hidden files are taken as zip takes them.
  archive::AddOpts options{archive::AddOptsEnum::AddDirNames, archive::AddOptsEnum::AddHiddenFiles};
  PasswordOptions password;
  std::string tempDir;
  bool json = false;
  bool aes = false;
  bool storeLinks = false;
  // Zero unless --volume-size or --keep-free is given, and passed to the component as it stands.
  int volumeSize = 0;
  int keepFree = 0;
  int minFree = 65536;
  // Set by any of the three size options. It is used only to reject them when --span is missing.
  bool spanSizesGiven = false;
  std::optional<std::string> comment;  // "-": read from standard input
  bool dryRun = false;
};

// A byte count for the spanning options: digits only, within the
// component's 32-bit properties.
bool parseByteCount(const std::string& text, int& value) {
  // Rejects an empty text, a leading '+', trailing characters ("4096k" stops at 'k'), values
  // beyond int range, and negatives such as "-5", which from_chars parses and the value check then
  // refuses.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

using ParsedAdd = std::variant<AddCommandOptions, HelpRequested, UsageError>;

// Reads every word first, then checks combinations of options, so the order of options on the line
// never matters for those checks. Operands are collected in order. The first becomes ARCHIVE and
// the rest SPECs, through takeArchiveAndSpecs.
ParsedAdd parseAdd(std::span<const std::string> args) {
  using archive::AddOptsEnum;
  AddCommandOptions o;
  std::vector<std::string> operands;
  ArgScanner scan(args);
  std::string value;
  // Flags that set one option of the component each.
  const std::pair<const char*, AddOptsEnum> kFlags[] = {
      {"--recurse", AddOptsEnum::AddRecurseDirs},    {"--hidden", AddOptsEnum::AddHiddenFiles},
      {"--update", AddOptsEnum::AddUpdate},          {"--freshen", AddOptsEnum::AddFreshen},
      {"--move", AddOptsEnum::AddMove},              {"--encrypt", AddOptsEnum::AddEncrypt},
      {"--separate-dirs", AddOptsEnum::AddSeparateDirs},
      {"--archive-only", AddOptsEnum::AddArchiveOnly},
      {"--reset-archive", AddOptsEnum::AddResetArchive},
      {"--force-dos", AddOptsEnum::AddForceDOS},     {"--zip-time", AddOptsEnum::AddZipTime},
  };
  while (scan.next()) {
    if (scan.isOperand()) {
      operands.push_back(scan.word());
      continue;
    }
    if (scan.flag("-h") || scan.flag("--help")) return HelpRequested{};
    bool known = false;
    // All table entries are tried for each word. When any of them matched, the word is done and
    // the chain below is skipped.
    for (const auto& [name, option] : kFlags) {
      if (scan.flag(name)) {
        o.options.include(option);
        known = true;
      }
    }
    if (known) continue;
    if (scan.flag("--json")) {
      o.json = true;
    } else if (scan.flag("--aes")) {
      o.aes = true;
    } else if (scan.flag("--symlinks")) {
      o.storeLinks = true;
    } else if (scan.flag("--span")) {
      o.options.include(AddOptsEnum::AddDiskSpan);
    } else if (scan.flag("--span-erase")) {
      o.options.include(AddOptsEnum::AddDiskSpan);
      o.options.include(AddOptsEnum::AddDiskSpanErase);
    } else if (int* bytes = scan.option("--volume-size", value) ? &o.volumeSize
                            : scan.option("--keep-free", value) ? &o.keepFree
                            : scan.option("--min-free", value)  ? &o.minFree
                                                                : nullptr) {
      // Each option that takes a value checks the scanner's problem before the value is used, for
      // example when the value is missing.
      if (!scan.problem().empty()) return UsageError{scan.problem()};
      if (!parseByteCount(value, *bytes))
        return UsageError{"a size for --span must be a number of bytes, not '" + value + "'"};
      o.spanSizesGiven = true;
    } else if (scan.flag("--no-hidden")) {
      o.options.exclude(AddOptsEnum::AddHiddenFiles);
    } else if (scan.flag("--dry-run")) {
      o.dryRun = true;
    } else if (scan.option("--comment", value)) {
      if (!scan.problem().empty()) return UsageError{scan.problem()};
      if (value.empty()) return UsageError{"--comment needs a text"};
      // The length is counted in bytes, so a comment in a multi-byte encoding reaches the limit
      // with fewer characters.
      if (value.size() > archive::kMaxCommentLength)
        return UsageError{"--comment: a comment holds at most " +
                          std::to_string(archive::kMaxCommentLength) + " bytes"};
      o.comment = value;
    } else if (scan.flag("--no-paths")) {
      o.options.exclude(AddOptsEnum::AddDirNames);
    } else if (scan.option("--level", value)) {
      if (!scan.problem().empty()) return UsageError{scan.problem()};
      int level = -1;
      // For example, "10" parses but fails the range check, and "5x" fails because end stops at
      // 'x'. Both give the same error.
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), level);
      if (value.empty() || ec != std::errc() || end != value.data() + value.size() || level < 0 ||
          level > 9)
        return UsageError{"--level must be a number from 0 to 9, not '" + value + "'"};
      o.level = level;
    } else if (passwordOption(scan, o.password)) {
      if (!scan.problem().empty()) return UsageError{scan.problem()};
    } else if (scan.option("--exclude", value)) {
      if (!scan.problem().empty()) return UsageError{scan.problem()};
      if (value.empty()) return UsageError{"--exclude needs a pattern"};
      o.excludes.push_back(value);
    } else if (scan.option("--temp", value)) {
      if (!scan.problem().empty()) return UsageError{scan.problem()};
      if (value.empty()) return UsageError{"--temp needs a folder"};
      o.tempDir = value;
    } else {
      return UsageError{"unknown option '" + scan.word() + "'"};
    }
  }
  // These checks come after the loop, so "--freshen --update" and "--update --freshen" are refused
  // alike.
  if (o.options.contains(AddOptsEnum::AddUpdate) && o.options.contains(AddOptsEnum::AddFreshen))
    return UsageError{"--update and --freshen exclude each other"};
  if (o.spanSizesGiven && !o.options.contains(AddOptsEnum::AddDiskSpan))
    return UsageError{"--volume-size, --keep-free and --min-free need --span"};
  if (o.aes && !o.options.contains(archive::AddOptsEnum::AddEncrypt))
    return UsageError{"--aes needs --encrypt"};
  if (operands.empty()) return UsageError{"no ARCHIVE given"};
  // At least two operands are needed: the archive and one SPEC.
  if (operands.size() < 2) return UsageError{"no SPEC given: name the files to add"};
  if (auto problem = takeArchiveAndSpecs(operands, o.archive, o.specs)) return *problem;
  return o;
}

// The comment from standard input: its lines up to the end or a line
// holding only ".", as zip reads one; asked for on a terminal.
std::optional<std::string> readComment(OperationSession& session) {
  // The prompt goes to stderr, and only when stdin is a terminal, so piped input gets no prompt.
  if (::isatty(STDIN_FILENO) == 1)
    std::fputs("Enter the archive comment; end it with a line holding only '.':\n", stderr);
  std::string comment;
  std::string line;
  int c;
  // Characters gather in line until a newline. Each full line except a lone "." is then added to
  // comment with its newline.
  while ((c = std::getchar()) != EOF) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    // Reading stops at the first lone "."; whatever follows on stdin is left unread.
    if (line == ".") break;
    comment += line + "\n";
    line.clear();
  }
  // Keeps a last line that had no newline before end of input.
  if (!line.empty() && line != ".") comment += line;
  while (!comment.empty() && (comment.back() == '\n' || comment.back() == '\r')) comment.pop_back();
  // The limit is checked after stripping. A failure is reported through the session, and add()
  // then ends with finish(false).
  if (comment.size() > archive::kMaxCommentLength) {
    session.fail("the comment from standard input is longer than " +
                 std::to_string(archive::kMaxCommentLength) + " bytes");
    return std::nullopt;
  }
  return comment;
}

// The terminal's answer for a new password, asked twice as the component's
// own prompt does; a mismatch is reported with the component's message.
std::optional<std::string> askNewPassword(OperationSession& session) {
  using archive::messageText;
  namespace msg = archive::msg;
  auto ask = [](const char* question) {
    return platform::ui().passwordDialog(question, std::string(),
                                         static_cast<int>(kPasswordMaxBytes));
  };
  std::optional<std::string> first = ask("Password for the new entries");
  // A cancelled or empty answer returns nullopt without reporting anything. A mismatch reports
  // through the component, which the caller tells apart by session.errorReported().
  if (!first || first->empty()) return std::nullopt;
  std::optional<std::string> second = ask("The same password again");
  if (!second || second->empty()) return std::nullopt;
  if (*first != *second) {
    session.zip().ReportMessage(msg::PasswordMismatch);
    return std::nullopt;
  }
  return first;
}

int add(const AddCommandOptions& o) {
  // Looked up before the session exists, so a bad password option ends the run as a usage error
  // with no archive opened.
  PasswordLookup password = lookupPassword(o.password);
  if (!password.problem.empty()) return usageError("add", password.problem);

  OperationSession session("add", o.json);
  archive::TZipArchiver& zip = session.zip();
  std::optional<std::vector<OperationReport::Planned>> planned;
  // Builds the one-line summary. One real addition gives "added 1 file to ARCHIVE". A dry run that
  // planned three files gives "3 files would be added to ARCHIVE; nothing changed (--dry-run)",
  // and its report shows a success count of 0, because the additions went only to the copy.
  auto finish = [&](bool succeeded) {
    const int added = zip.SuccessCount;
    std::string summary = added > 0 ? "added " + std::to_string(added) +
                                          (added == 1 ? " file to " : " files to ") + o.archive
                                    : "nothing added to " + o.archive;
    if (planned)
      summary = std::to_string(planned->size()) + (planned->size() == 1 ? " file" : " files") +
                " would be added to " + o.archive + "; nothing changed (--dry-run)";
    OperationReport report = session.report();
    report.planned = planned;
    if (planned) report.successCount = 0;
    return session.finish(report, succeeded, summary);
  };
  if (!session.openArchive(o.archive, false)) return finish(false);

  // A dry run adds to a private copy of the archive, which then goes: what
  // it names is what a real run would add, and nothing else is touched.
  PrivateFolder dryFolder;
  archive::AddOpts options = o.options;
  if (o.dryRun) {
    // An empty path means the private folder could not be made. errno is read at once so that it
    // still describes that failure.
    if (dryFolder.path().empty()) {
      session.fail("a temporary folder cannot be made: " + std::string(std::strerror(errno)));
      return finish(false);
    }
    const std::string real = platform::windowsToHost(session.archive());
    const std::string copy = dryFolder.path() + "/" + std::filesystem::path(real).filename().string();
    std::error_code error;
    // A missing archive is not copied. The dry run then builds a new archive in the private
    // folder, just as a real run would create one.
    if (std::filesystem::exists(real, error) &&
        !std::filesystem::copy_file(real, copy, error)) {
      session.fail(o.archive + ": cannot be copied for the dry run: " + error.message());
      return finish(false);
    }
    nameFileAs(copy, o.archive, session.archive());
    // Changing the component's file name also moves the session's name, so the real name is saved
    // and put back. Reports then name the user's archive, not the copy.
    const std::string realName = session.archive();
    zip.SetZipFileName(platform::hostToWindows(copy));
    session.setArchive(realName);
    // Nothing outside the copy may change: no files moved or marked, no
    // volumes written.
    for (auto option : {archive::AddOptsEnum::AddMove, archive::AddOptsEnum::AddResetArchive,
                        archive::AddOptsEnum::AddDiskSpan, archive::AddOptsEnum::AddDiskSpanErase})
      options.exclude(option);
    planned.emplace();
    setVerbose(false);  // the dry run names the files its own way
    // Wraps the earlier progress handler, captured by value as report, and still calls it for
    // every event. Each FileStarted adds the name to planned and prints it with '\' turned into
    // '/', unless the output is JSON or quiet.
    zip.OnProgress = [&, report = zip.OnProgress](archive::TZipArchiver& z, archive::ProgressType type,
                                                  const std::string& name, int64_t size) {
      if (type == archive::ProgressType::FileStarted) {
        planned->push_back({name, "add"});
        if (!o.json && !quiet()) {
          std::string shown = forPerson(name);
          std::replace(shown.begin(), shown.end(), '\\', '/');
          std::fprintf(personOut(), "  would add: %s\n", printable(shown, false).c_str());
        }
      }
      report(z, type, name, size);
    };
  }

  std::string tempDir;
  if (!o.tempDir.empty()) {
    // An empty Windows name means the folder could not be converted. It is reported the same way
    // as a folder that does not exist.
    tempDir = OperationSession::windowsName(o.tempDir);
    if (tempDir.empty() || !platform::directoryExists(tempDir)) {
      session.fail(o.tempDir + ": no such folder");
      return finish(false);
    }
  }
  if (o.comment) {
    // "-" reads the comment from stdin, and any other value is used as given. A stdin comment that
    // is too long ends the run here.
    std::optional<std::string> comment = *o.comment == "-" ? readComment(session) : o.comment;
    if (!comment) return finish(false);
    zip.SetNewArchiveComment(comment);
  }
  if (password.password) {
    zip.SetPassword(*password.password);
  } else if (o.dryRun && o.options.contains(archive::AddOptsEnum::AddEncrypt)) {
    // Which files go in does not depend on the password: none is asked.
    zip.SetPassword("dry-run");
  } else if (o.options.contains(archive::AddOptsEnum::AddEncrypt) && terminalAvailable()) {
    std::optional<std::string> entered = askNewPassword(session);
    // Only a mismatch stops the run. An empty or cancelled answer goes on to Add with no password.
    if (!entered && session.errorReported()) return finish(false);
    // Nothing entered: Add itself refuses to encrypt without a password.
    if (entered) zip.SetPassword(*entered);
  }

  zip.SetAddCompLevel(o.level);
  // Set on every run. parseAdd already refused --aes without --encrypt, so Aes256 only ever comes
  // with encryption.
  zip.SetEncryptMethod(o.aes ? archive::TEncryptMethod::Aes256 : archive::TEncryptMethod::Traditional);
  // Uses the local copy, which a dry run has stripped of move, reset-archive and spanning.
  zip.SetAddOptions(options);
  zip.SetAddStoreLinks(o.storeLinks);
  zip.SetTempDir(tempDir);
  zip.SetMaxVolumeSize(o.volumeSize);
  zip.SetKeepFreeOnDisk1(o.keepFree);
  zip.SetMinFreeVolumeSize(o.minFree);
  // No format dialog waits for a person here: --span-erase is the consent.
  zip.SetConfirmErase(false);
  // Writing the volumes names each entry in a "Copying: " notice.
  if (options.contains(archive::AddOptsEnum::AddDiskSpan)) session.dropCopyingNotices();
  std::vector<std::string> specs;
  // Each SPEC is converted for the library, while exclude patterns are passed unchanged.
  for (const std::string& spec : o.specs) specs.push_back(specForLibrary(spec));
  zip.SetFSpecArgs(specs);
  zip.SetFSpecArgsExcl(o.excludes);
  session.run([&] { zip.Add(); });
  // Success needs both no reported error and at least one file added. An error-free run that adds
  // nothing still counts as failure, as the usage text says.
  return finish(!session.errorReported() && zip.SuccessCount > 0);
}

}  // namespace

// runParsed receives the variant from parseAdd and calls add only when it holds AddCommandOptions.
int runAdd(std::span<const std::string> args) {
  return runParsed(parseAdd(args), "add", kAddUsage, add);
}

}  // namespace cli
