/*
 * Turns the words after "list" into a ListOptions, a help request or a one-line usage error,
 * returned together as a ParsedList variant. The first word that does not look like an option
 * becomes the archive and each later one a SPEC, so options may sit anywhere; after "--" every
 * word counts as one of these. Valued options go through takeValue, which accepts both "--opt
 * value" and "--opt=value", and each value is checked by a small helper before it is stored. The
 * first problem found ends the parse.
 */
#include "cli/ListOptions.h"

#include <charconv>

namespace cli {

// Handed to runParsed along with the parse result; the modes and number range it describes must
// stay in step with codePageFromName and codePageNumber below.
const char* const kListUsage =
    "Usage: vmkzip list [--json] [--codepage auto|none|oem] [--oem-codepage N] ARCHIVE\n"
    "                   [SPEC...] [--exclude PATTERN]\n"
    "\n"
    "Lists the entries of a zip archive: name, sizes, compression ratio, date,\n"
    "CRC-32, and the archive comment.\n"
    "\n"
    "ARCHIVE may be a host path (/home/me/a.zip, a.zip) or a Windows-form path\n"
    "(C:\\home\\me\\a.zip). SPECs choose the entries to list (all when none is\n"
    "given); a SPEC is matched against the stored names with their paths and\n"
    "may hold * and ?. A SPEC that matches nothing is an error.\n"
    "\n"
    "Options:\n"
    "  -x, --exclude PATTERN\n"
    "                      leave out the entries that match PATTERN; may be\n"
    "                      given several times\n"
    "  --json              print one JSON object with every field of the directory\n"
    "                      and the messages the reader gave\n"
    "  --codepage MODE     when names are converted from the OEM code page:\n"
    "                        auto  for archives made on MS-DOS, OS/2 or NTFS hosts\n"
    "                              (the default)\n"
    "                        none  only for OS/2 and NTFS 5.0 hosts\n"
    "                        oem   always\n"
    "                      Names flagged as UTF-8 are never converted.\n"
    "  --oem-codepage N    the OEM code page to convert from (default: 850 for\n"
    "                      Western European locales, 437 otherwise)\n"
    "  -h, --help          show this help\n"
    "\n"
    "Exit status: 0 when the archive was listed (warnings allowed), 1 when it\n"
    "could not be read or does not exist or a SPEC matched nothing, 2 for a\n"
    "wrong command line.\n";

namespace {

// Matching is exact and case-sensitive, so "AUTO" or "Oem" gives nullopt and becomes a usage
// error.
std::optional<archive::CodePageOpts> codePageFromName(const std::string& name) {
  if (name == "auto") return archive::CodePageOpts::cpAuto;
  if (name == "none") return archive::CodePageOpts::cpNone;
  if (name == "oem") return archive::CodePageOpts::cpOEM;
  return std::nullopt;
}

// The whole text must be a decimal number from 1 to 65535: "437" passes, while "437x", "-1", "
// 437" and "0" all give nullopt.
std::optional<unsigned> codePageNumber(const std::string& text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  // from_chars takes no sign or leading space; ptr stops before trailing text, and a value too big
  // for unsigned sets ec to result_out_of_range.
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Code page numbers are 16-bit on the system the archives come from.
  if (text.empty() || ec != std::errc() || ptr != end || value == 0 || value > 65535)
    return std::nullopt;
  return value;
}

// Splits "--opt=value"; otherwise takes the next word as the value.
bool takeValue(std::span<const std::string> args, size_t& i, const std::string& name,
               std::string& value, std::string& problem) {
  const std::string& word = args[i];
  // Relies on isOption having matched `name` as a prefix; "--exclude=" yields an empty value,
  // which the caller refuses.
  if (word.size() > name.size() && word[name.size()] == '=') {
    value = word.substr(name.size() + 1);
    return true;
  }
  // A valued option as the last word has no value to take.
  if (i + 1 >= args.size()) {
    problem = "option " + name + " needs a value";
    return false;
  }
  // Advancing i makes the caller's loop skip the value, so "--exclude --json" takes "--json" as
  // the pattern and never sets json.
  value = args[++i];
  return true;
}

// A word that only shares the prefix, such as "--codepagex", does not match and ends as an unknown
// option.
bool isOption(const std::string& word, const std::string& name) {
  return word == name || (word.size() > name.size() && word.compare(0, name.size(), name) == 0 &&
                          word[name.size()] == '=');
}

}  // namespace

ParsedList parseListOptions(std::span<const std::string> args) {
  ListOptions options;
  bool haveArchive = false;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // A lone "-" is a file name here, not an option.
    bool looksLikeOption = !optionsEnded && word.size() > 1 && word[0] == '-';
    // An empty SPEC fails at once, but an empty archive word is accepted here and refused only
    // after the loop.
    if (!looksLikeOption) {
      if (haveArchive) {
        if (word.empty()) return UsageError{"a SPEC is empty"};
        options.specs.push_back(word);
        continue;
      }
      options.archive = word;
      haveArchive = true;
      continue;
    }
    std::string value;
    std::string problem;
    // After this, any later "--" is taken as the archive or a SPEC too.
    if (word == "--") {
      optionsEnded = true;
    } else if (word == "-h" || word == "--help") {
      // Returns at once, so later bad words are not reported; a problem in an earlier word has
      // already returned.
      return HelpRequested{};
    } else if (word == "--json") {
      options.json = true;
    } else if (isOption(word, "--exclude")) {
      if (!takeValue(args, i, "--exclude", value, problem)) return UsageError{problem};
      if (value.empty()) return UsageError{"--exclude needs a pattern"};
      // Patterns accumulate, whereas a repeated --codepage or --oem-codepage keeps only the last
      // value.
      options.excludes.push_back(value);
    } else if (isOption(word, "--codepage")) {
      if (!takeValue(args, i, "--codepage", value, problem)) return UsageError{problem};
      auto mode = codePageFromName(value);
      if (!mode) return UsageError{"--codepage must be auto, none or oem, not '" + value + "'"};
      options.codePage = *mode;
    } else if (isOption(word, "--oem-codepage")) {
      if (!takeValue(args, i, "--oem-codepage", value, problem)) return UsageError{problem};
      auto number = codePageNumber(value);
      if (!number)
        return UsageError{"--oem-codepage must be a code page number, not '" + value + "'"};
      options.oemCodePage = number;
    } else {
      return UsageError{"unknown option '" + word + "'"};
    }
  }
  // Checked after the loop so the archive may follow options; "" counts as given, hence the
  // separate emptiness check.
  if (!haveArchive) return UsageError{"no ARCHIVE given"};
  if (options.archive.empty()) return UsageError{"ARCHIVE is empty"};
  return options;
}

}  // namespace cli
