#pragma once
// The command-line habits that users of other zip tools bring: short forms
// of the common options, -q/--quiet, and `vmkzip help VERB`. Short forms
// are turned into the verbs' own long options before a verb reads its
// words, so each verb keeps one parser.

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

}  // namespace cli
