/*
 * Holds the usage texts of the sfx and unsfx verbs and parses their words after the verb. Both
 * parsers go through one template loop that takes the single file operand, --json, --help and
 * "--", and hands every other option word to a verb-specific lambda. The lambda reports whether it
 * knew the word and may consume the next word as a value. The result is the filled options, a help
 * request, or a usage error whose text is shown for exit status 2.
 */
#include "cli/SfxOptions.h"

namespace cli {

// The options listed here must match kTexts and kFlags in parseSfxOptions; a name changed in one
// place is unknown in the other.
const char* const kSfxUsage =
    "Usage: vmkzip sfx ARCHIVE.zip [--caption T] [--default-dir D] [--command C]\n"
    "                  [--message M] [--icon FILE.ico] [--stub FILE]\n"
    "                  [--overwrite confirm|always|never] [--ask-files] [--ask-command]\n"
    "                  [--auto-run] [--hide-overwrite-box] [--no-success-msg] [--json]\n"
    "\n"
    "Turns a zip archive into a self-extracting Windows program ARCHIVE.exe made\n"
    "from the stub VMKSFX.BIN, which is looked for beside vmkzip only, never in\n"
    "the current folder; --stub names another one. The archive is replaced by\n"
    "the program. Prints the result code and the settings read back from the\n"
    "program; a failure also gets a line on standard error that says why. An\n"
    "existing ARCHIVE.exe is never overwritten: the conversion is refused.\n"
    "\n"
    "Options:\n"
    "  --caption T            title of the program's window\n"
    "  --default-dir D        folder it proposes (\"><\" stands for the user's\n"
    "                         temporary folder)\n"
    "  --command C            command run after extraction (\"><\" stands for the\n"
    "                         extraction folder)\n"
    "  --message M            shown before extraction; a leading 1 asks OK/Cancel,\n"
    "                         a leading 2 asks Yes/No\n"
    "  --icon FILE.ico        a 32x32 16-colour icon (766 bytes) for the program\n"
    "  --stub FILE            build the program from this stub (a 32-bit Windows\n"
    "                         program) instead of VMKSFX.BIN beside vmkzip\n"
    "  --overwrite MODE       existing files: confirm (default), always, never\n"
    "  --ask-files            let the user choose the files\n"
    "  --ask-command          let the user edit the command\n"
    "  --auto-run             a program named \"!...\" extracts and runs at once\n"
    "  --hide-overwrite-box   do not offer the overwrite choice\n"
    "  --no-success-msg       no message after a successful extraction\n"
    "  Each of the four texts may have at most 255 characters.\n"
    "  --json                 print one JSON object\n"
    "  -h, --help             show this help\n"
    "\n"
    "Exit status: 0 converted, 1 not converted (the result code says why),\n"
    "2 wrong command line.\n";

// Besides the program, unsfx accepts only --json and --help.
const char* const kUnsfxUsage =
    "Usage: vmkzip unsfx PROGRAM.exe [--json]\n"
    "\n"
    "Turns a self-extracting program back into the zip archive PROGRAM.zip; the\n"
    "program is replaced by the archive. Prints the result code and the settings\n"
    "the program carried; a failure also gets a line on standard error that\n"
    "says why. An existing PROGRAM.zip is never overwritten: the conversion is\n"
    "refused.\n"
    "\n"
    "Options:\n"
    "  --json      print one JSON object\n"
    "  -h, --help  show this help\n"
    "\n"
    "Exit status: 0 converted, 1 not converted (the result code says why),\n"
    "2 wrong command line.\n";

namespace {

bool isOption(const std::string& word, const std::string& name) {
  // Matches the exact name or the name followed by '=': "--caption=x" matches "--caption",
  // "--captions" does not.
  return word == name || (word.size() > name.size() && word.compare(0, name.size(), name) == 0 &&
                          word[name.size()] == '=');
}

// Splits "--opt=value"; otherwise takes the next word as the value.
std::optional<std::string> takeValue(std::span<const std::string> args, size_t& i,
                                     const std::string& name) {
  const std::string& word = args[i];
  // The attached form may give an empty value ("--caption=" sets ""), which still counts as given.
  if (word.size() > name.size() && word[name.size()] == '=') return word.substr(name.size() + 1);
  if (i + 1 >= args.size()) return std::nullopt;
  // The next word is taken whatever it is, so "--caption --json" sets the caption to "--json"; i
  // is advanced so the outer loop skips it.
  return args[++i];
}

// The loop both verbs share: the one file, --json, --help and "--"; every
// other option goes to `other`, which answers false for an unknown one.
template <typename Options, typename Other>
std::variant<Options, HelpRequested, UsageError> parse(std::span<const std::string> args,
                                                       std::string Options::*file, const char* what,
                                                       Other other) {
  Options options;
  bool haveFile = false;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // A lone "-" or any word not starting with '-' is the file operand; after "--" every word is.
    if (optionsEnded || word.size() <= 1 || word[0] != '-') {
      if (haveFile) return UsageError{std::string("only one ") + what + " may be given"};
      options.*file = word;
      haveFile = true;
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word == "-h" || word == "--help") {
      // Returns at once: words after --help are not checked, but an unknown option before it has
      // already produced a usage error.
      return HelpRequested{};
    } else if (word == "--json") {
      options.json = true;
    } else {
      std::string problem;
      // The handler may advance i past a value it consumed; an empty problem means the option was
      // not known.
      if (!other(options, args, i, problem))
        return UsageError{problem.empty() ? "unknown option '" + word + "'" : problem};
    }
  }
  // An empty word sets the operand to "" and is then reported as no file given.
  if (!haveFile || (options.*file).empty()) return UsageError{std::string("no ") + what + " given"};
  return options;
}

}  // namespace

ParsedSfx parseSfxOptions(std::span<const std::string> args) {
  using archive::SFXOptsEnum;
  // Returns true when the word was one of the sfx options, false with problem set for a bad or
  // missing value, false with it empty for an unknown word.
  auto other = [](SfxOptions& o, std::span<const std::string> a, size_t& i, std::string& problem) {
    const std::string& word = a[i];
    struct Text {
      const char* name;
      std::optional<std::string> SfxOptions::*field;
    };
    static const Text kTexts[] = {
        {"--caption", &SfxOptions::caption},     {"--default-dir", &SfxOptions::defaultDir},
        {"--command", &SfxOptions::commandLine}, {"--message", &SfxOptions::message},
        {"--icon", &SfxOptions::icon},           {"--stub", &SfxOptions::stub},
        {"--overwrite", nullptr}};
    for (const Text& t : kTexts) {
      // Text options take both "--name value" and "--name=value"; a repeated one keeps the last
      // value.
      if (!isOption(word, t.name)) continue;
      auto value = takeValue(a, i, t.name);
      if (!value) {
        problem = std::string("option ") + t.name + " needs a value";
        return false;
      }
      if (t.field) {
        o.*(t.field) = *value;
        return true;
      }
      // Only the exact lower-case words are accepted: "Always" is a usage error.
      if (*value == "confirm")
        o.overwrite = archive::OvrOpts::OvrConfirm;
      else if (*value == "always")
        o.overwrite = archive::OvrOpts::OvrAlways;
      else if (*value == "never")
        o.overwrite = archive::OvrOpts::OvrNever;
      else {
        problem = "--overwrite must be confirm, always or never, not '" + *value + "'";
        return false;
      }
      return true;
    }
    struct Flag {
      const char* name;
      SFXOptsEnum option;
    };
    static const Flag kFlags[] = {{"--ask-files", SFXOptsEnum::SFXAskFiles},
                                  {"--ask-command", SFXOptsEnum::SFXAskCmdLine},
                                  {"--auto-run", SFXOptsEnum::SFXAutoRun},
                                  {"--hide-overwrite-box", SFXOptsEnum::SFXHideOverWriteBox},
                                  {"--no-success-msg", SFXOptsEnum::SFXNoSuccessMsg}};
    for (const Flag& f : kFlags) {
      // Flags must match exactly, so "--auto-run=1" falls through and is unknown.
      if (word != f.name) continue;
      o.addedOptions += f.option;
      return true;
    }
    return false;
  };
  // The member pointer names the field that receives the operand, and "ARCHIVE" names it in the
  // error texts.
  return parse<SfxOptions>(args, &SfxOptions::archive, "ARCHIVE", other);
}

ParsedUnsfx parseUnsfxOptions(std::span<const std::string> args) {
  // unsfx has no options of its own, so every other option word is reported as unknown.
  auto other = [](UnsfxOptions&, std::span<const std::string>, size_t&, std::string&) {
    return false;
  };
  return parse<UnsfxOptions>(args, &UnsfxOptions::program, "PROGRAM", other);
}

}  // namespace cli
