// vmkzip: the archive component on the command line, for scripts, servers
// and checks. It runs unattended: no box ever waits for an answer. Its
// questions (a missing password, whether extract replaces a file) come only
// on a terminal.

#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "cli/Conventions.h"
#include "cli/ExitCodes.h"
#include "cli/JoinCommand.h"
#include "cli/ListCommand.h"
#include "cli/SfxCommand.h"
#include "cli/OperationCommands.h"

namespace {

// Printed to standard error with kExitUsage when no words follow the program name, and to standard
// output for -h, --help or a bare "help".
const char* const kUsage =
    "Usage: vmkzip COMMAND [OPTIONS] ARCHIVE [...]\n"
    "\n"
    "Works on zip archives with the VMK_ATLAS archive component, unattended.\n"
    "\n"
    "Commands:\n"
    "  list     list the entries of an archive (table or JSON)\n"
    "  add      add files to an archive, creating it when needed\n"
    "  extract  extract entries from an archive\n"
    "  test     test the entries of an archive\n"
    "  delete   delete entries from an archive\n"
    "  copy     copy an archive file with its date\n"
    "  join     join the volumes of a spanned archive into one archive\n"
    "  sfx      turn a zip archive into a self-extracting program\n"
    "  unsfx    turn a self-extracting program back into a zip archive\n"
    "\n"
    "Options:\n"
    "  -h, --help   show this help; 'vmkzip help COMMAND' or\n"
    "               'vmkzip COMMAND --help' shows a command's help\n"
    "  --version    show the version\n"
    "  -q, --quiet  no summary line and no progress bar (any command)\n"
    "  -v, --verbose\n"
    "               name each file or entry as it is added, extracted, tested\n"
    "               or deleted\n"
    "\n"
    "Short forms as zip and unzip know them: add -r -j -u -f -m -e -0..-9\n"
    "-x PATTERN -P PASSWORD -z (the comment from standard input); extract\n"
    "-d DIR -j -o -u -f -p (to standard output) -x PATTERN -P PASSWORD; test\n"
    "-x PATTERN -P PASSWORD; list -x PATTERN. Letters of flags may be grouped\n"
    "(-rq).\n"
    "\n"
    "An ARCHIVE of '-' is read from standard input (list, test, extract) or\n"
    "written to standard output (add): zip -r - DIR | vmkzip list -\n"
    "\n"
    "Output for a person names files in host form; --json keeps the fields'\n"
    "own forms. On a terminal the long commands show a progress bar on\n"
    "standard error.\n"
    "\n"
    "Exit status: 0 done, 1 the component reported an error or processed\n"
    "nothing, 2 wrong command line.\n";

}  // namespace

// Fixed checks come first (no words, --version, help), then short options are expanded and the
// verb's run function is chosen. Only an exception derived from std::exception is turned into an
// exit status here.
int main(int argc, char** argv) {
  // Listings of large archives are long; write them in big pieces.
  static char outputBuffer[1 << 16];
  // setvbuf has to come before anything is written to stdout. The buffer is static so that it
  // still exists while stdout is flushed at exit, after main has returned.
  std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

  // The program name is dropped, so args.front() is the verb.
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.empty()) {
      std::fputs(kUsage, stderr);
      return cli::kExitUsage;
    }
    // --version is recognised only as the first word: "vmkzip list --version" goes to list.
    if (args.front() == "--version") {
      std::printf("vmkzip (VMK_ATLAS) %s\n", VMK_VERSION);
      return cli::kExitOk;
    }
    // "help VERB" is "VERB --help".
    if (args.front() == "help" && args.size() == 2) args = {args[1], "--help"};
    // The verb is copied after the help rewrite, so "help list" runs list with --help. "help" with
    // no command or with two or more words stays "help" and shows the general usage.
    const std::string verb = args.front();
    if (verb == "-h" || verb == "--help" || verb == "help") {
      std::fputs(kUsage, stdout);
      return cli::kExitOk;
    }
    // Short forms are expanded against the verb before it is looked up, so this also runs for an
    // unknown verb.
    const std::vector<std::string> words =
        cli::expandShortOptions(args.front(), std::span(args).subspan(1));
    // Unknown verbs leave `run` null, which leads to the unknown-command message below.
    int (*run)(std::span<const std::string>) = verb == "list"      ? cli::runList
                                               : verb == "sfx"     ? cli::runSfx
                                               : verb == "unsfx"   ? cli::runUnsfx
                                               : verb == "add"     ? cli::runAdd
                                               : verb == "extract" ? cli::runExtract
                                               : verb == "test"    ? cli::runTest
                                               : verb == "delete"  ? cli::runDelete
                                               : verb == "copy"    ? cli::runCopy
                                               : verb == "join"    ? cli::runJoin
                                                                   : nullptr;
    // The chosen run function is called through runWithStdioArchive, which gets the verb and the
    // expanded words.
    if (run) return cli::runWithStdioArchive(verb, words, run);
    // An unknown verb goes to standard error, with a pointer to the general help, and exits with
    // kExitUsage.
    std::fprintf(stderr, "vmkzip: unknown command '%s'\nTry 'vmkzip --help'.\n", verb.c_str());
    return cli::kExitUsage;
  } catch (const std::exception& e) {
    // The component reports its own failures; this is for the tool's (out
    // of memory while building a listing, for one).
    std::fprintf(stderr, "vmkzip: %s\n", e.what());
    // A failure of the tool itself gives kExitError, the same status main's usage text gives when
    // the component reports an error.
    return cli::kExitError;
  }
}
