#pragma once
// The command-line habits that users of other zip tools bring: short forms
// of the common options, -q/--quiet, and `vmkzip help VERB`. Short forms
// are turned into the verbs' own long options before a verb reads its
// words, so each verb keeps one parser.

#include <cstdio>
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

// Set by -v/--verbose: the verbs that go through entries or files name each
// one as they reach it.
bool verbose();
void setVerbose(bool on);

// Set while standard output carries data (the archive of `add -`, the
// entries of `extract --stdout`): the lines meant for a person then go to
// standard error, and nothing else is written to standard output.
bool stdoutCarriesData();
void setStdoutCarriesData(bool on);
// Where the lines for a person that are not failures go (summary, names).
std::FILE* personOut();

// Text for a person: every Windows-form path in it ("C:\dir\file", up to a
// character no such name holds) in host form with "/", and the private file
// that stands for an archive of "-" named "standard input" or "standard
// output".
std::string forPerson(std::string_view text);
// A private file the tool works on in place of another: messages name it
// `forPerson` (after forPerson's conversion) and `forScript` in --json.
void nameFileAs(const std::string& hostPath, const std::string& forPerson,
                const std::string& forScript);
// Text for a script (--json): the private file standing for "-" named "-";
// Windows-form names otherwise kept.
std::string forScript(std::string_view text);

// The words of `verb` with its short options spelled out ("-r" gives
// "--recurse", "-9" gives "--level=9", "-d DIR" gives "--to DIR"), letters
// of flags grouped in one word ("-rj") taken one by one, and -q/--quiet
// taken out and noted with setQuiet. A word with a letter the verb does
// not know, and every word after "--", is kept as written, so the verb
// names it in its own usage error.
std::vector<std::string> expandShortOptions(std::string_view verb,
                                            std::span<const std::string> args);

// A folder only this user may open (in TMPDIR or /tmp), removed with its
// content at the end; path() is empty when it could not be made.
class PrivateFolder {
 public:
  PrivateFolder();
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// Runs `verb` on `words` (spelled out) through `run`. When the archive
// operand of list, test or extract is "-", the archive is read from standard
// input into a private temporary file first; when that of add is "-", the
// archive is made in a private temporary folder and then written to
// standard output, which then carries nothing else (no summary; --json is
// refused). The temporary files are removed afterwards.
int runWithStdioArchive(std::string_view verb, std::vector<std::string> words,
                        const std::function<int(std::span<const std::string>)>& run);

}  // namespace cli
