#pragma once
// The command-line habits that users of other zip tools bring: short forms
// of the common options, -q/--quiet, and `vmkzip help VERB`. Short forms
// are turned into the verbs' own long options before a verb reads its
// words, so each verb keeps one parser.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Set by -q/--quiet: no summary line and no progress bar; failures are
// still printed, and --json still prints its object.
bool quiet();
void setQuiet(bool on);

// The words of `verb` with its short options spelled out ("-r" gives
// "--recurse", "-9" gives "--level=9", "-d DIR" gives "--to DIR"), letters
// of flags grouped in one word ("-rj") taken one by one, and -q/--quiet
// taken out and noted with setQuiet. A word with a letter the verb does
// not know, and every word after "--", is kept as written, so the verb
// names it in its own usage error.
std::vector<std::string> expandShortOptions(std::string_view verb,
                                            std::span<const std::string> args);

// Runs `verb` on `words` (spelled out) through `run`. When the archive
// operand of list, test or extract is "-", the archive is read from standard
// input into a private temporary file first; when that of add is "-", the
// archive is made in a private temporary folder and then written to
// standard output, which then carries nothing else (no summary; --json is
// refused). The temporary files are removed afterwards.
int runWithStdioArchive(std::string_view verb, std::vector<std::string> words,
                        const std::function<int(std::span<const std::string>)>& run);

}  // namespace cli
