#include "cli/Conventions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "cli/ArgScanner.h"
#include "cli/ExitCodes.h"
#include "platform/WinPath.h"

namespace cli {

namespace {

bool g_quiet = false;
bool g_verbose = false;
bool g_stdoutCarriesData = false;

// A private file that stands for another (the archive of "-", the copy a
// dry run works on), in both forms, and how a person and a script are told
// of it.
struct PrivateFile {
  std::string host;
  std::string windows;
  std::string personLabel;
  std::string scriptLabel;
};
std::vector<PrivateFile> g_private;

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// No name of a Windows-form path holds one of these; a path in a message
// ends at the first of them.
bool endsWindowsPath(unsigned char c) {
  return c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '*';
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isWordCharacter(char c) {
  return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_';
}

struct ShortForm {
  char letter;
  const char* longForm;
  bool takesValue;
};

// The letters follow zip for adding and unzip for extracting.
const ShortForm kAddForms[] = {
    {'r', "--recurse", false}, {'j', "--no-paths", false}, {'u', "--update", false},
    {'f', "--freshen", false}, {'m', "--move", false},     {'e', "--encrypt", false},
    {'x', "--exclude", true},  {'P', "--password", true},
};
const ShortForm kExtractForms[] = {
    {'d', "--to", true},       {'j', "--no-paths", false}, {'o', "--overwrite", false},
    {'u', "--update", false},  {'f', "--freshen", false},  {'P', "--password", true},
    {'x', "--exclude", true},  {'p', "--stdout", false},
};
const ShortForm kTestForms[] = {{'P', "--password", true}, {'x', "--exclude", true}};
const ShortForm kListForms[] = {{'x', "--exclude", true}};

std::span<const ShortForm> formsOf(std::string_view verb) {
  if (verb == "add") return kAddForms;
  if (verb == "extract") return kExtractForms;
  if (verb == "test") return kTestForms;
  if (verb == "list") return kListForms;
  return {};
}

// The long options of those verbs that take the next word as their value,
// which is then never read as short options ("--password -rj").
bool takesValue(const std::string& word) {
  for (const char* name : {"--level", "--password", "--password-file", "--exclude", "--temp", "--comment",
                           "--volume-size", "--keep-free", "--min-free", "--to", "--codepage",
                           "--oem-codepage"})
    if (word == name) return true;
  return false;
}

const ShortForm* find(std::span<const ShortForm> forms, char letter) {
  for (const ShortForm& f : forms)
    if (f.letter == letter) return &f;
  return nullptr;
}

// The long words for one grouped word such as "-rj9" or "-d/tmp"; nothing
// when a letter is unknown. A letter that takes a value takes the rest of
// the word, or else the next word (`next`, advanced when used).
std::optional<std::vector<std::string>> expandWord(std::string_view verb, const std::string& word,
                                                   std::span<const std::string> args, size_t& next) {
  const auto forms = formsOf(verb);
  std::vector<std::string> out;
  for (size_t i = 1; i < word.size(); ++i) {
    const char c = word[i];
    if (c == 'q') {
      out.emplace_back("--quiet");
    } else if (c == 'v') {
      out.emplace_back("--verbose");
    } else if (verb == "add" && c == 'z') {
      // As zip's -z: the comment comes from standard input.
      out.emplace_back("--comment");
      out.emplace_back("-");
    } else if (verb == "add" && c >= '0' && c <= '9') {
      out.push_back(std::string("--level=") + c);
    } else if (const ShortForm* f = find(forms, c)) {
      out.emplace_back(f->longForm);
      if (f->takesValue) {
        if (i + 1 < word.size()) {
          out.push_back(word.substr(i + 1));
        } else if (next < args.size()) {
          out.push_back(args[next++]);
        }  // else the verb says the value is missing
        break;
      }
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// The index of the archive operand (the first operand), or words.size().
size_t archiveOperand(const std::vector<std::string>& words) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "--") return i + 1 < words.size() ? i + 1 : words.size();
    if (takesValue(w)) {
      ++i;
    } else if (w == "-" || w.empty() || w[0] != '-') {
      return i;
    }
  }
  return words.size();
}

bool copyStream(std::FILE* from, std::FILE* to) {
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, from)) > 0)
    if (std::fwrite(buffer, 1, n, to) != n) return false;
  return !std::ferror(from) && std::fflush(to) == 0;
}

}  // namespace

int runWithStdioArchive(std::string_view verb, std::vector<std::string> words,
                        const std::function<int(std::span<const std::string>)>& run) {
  const bool reads = verb == "list" || verb == "test" || verb == "extract";
  const bool writes = verb == "add";
  const size_t at = archiveOperand(words);
  if ((!reads && !writes) || at >= words.size() || words[at] != "-") return run(words);
  for (const std::string& w : words) {
    if (w == "-h" || w == "--help") return run(words);
    if (writes && w == "--json")
      return usageError(verb, "--json cannot share standard output with the archive '-'");
  }
  PrivateFolder folder;
  if (folder.path().empty()) {
    std::perror("vmkzip: making a temporary folder");
    return kExitError;
  }
  const std::string archive = folder.path() + (writes ? "/stdout.zip" : "/stdin.zip");
  words[at] = archive;
  nameFileAs(archive, writes ? "standard output" : "standard input", "-");
  if (reads) {
    std::FILE* out = std::fopen(archive.c_str(), "wbx");
    bool copied = out != nullptr;
    if (out) {
      copied = copyStream(stdin, out);
      copied = std::fclose(out) == 0 && copied;
    }
    if (!copied) {
      std::perror("vmkzip: reading the archive from standard input");
      return kExitError;
    }
    return run(words);
  }
  setStdoutCarriesData(true);  // standard output carries the archive alone
  // A reader that goes away early must not kill the tool before it removes
  // its temporary folder: the write fails and says so instead.
  std::signal(SIGPIPE, SIG_IGN);
  const int status = run(words);
  if (std::FILE* in = std::fopen(archive.c_str(), "rb")) {
    const bool copied = copyStream(in, stdout);
    std::fclose(in);
    if (!copied) {
      std::perror("vmkzip: writing the archive to standard output");
      return kExitError;
    }
  }
  return status;
}

PrivateFolder::PrivateFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/vmkzip-XXXXXX";
  if (::mkdtemp(pattern.data())) m_path = pattern;
}

PrivateFolder::~PrivateFolder() {
  std::error_code ignored;
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
}

bool quiet() { return g_quiet; }
void setQuiet(bool on) { g_quiet = on; }
bool verbose() { return g_verbose; }
void setVerbose(bool on) { g_verbose = on; }
bool stdoutCarriesData() { return g_stdoutCarriesData; }
void setStdoutCarriesData(bool on) { g_stdoutCarriesData = on; }
std::FILE* personOut() { return g_stdoutCarriesData ? stderr : stdout; }

std::string forPerson(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // A drive-letter path starts here: "X:\" not inside a word.
  auto startsPath = [&](size_t i) {
    return i + 2 < text.size() && isAsciiLetter(text[i]) && text[i + 1] == ':' &&
           text[i + 2] == '\\' && (i == 0 || !isWordCharacter(text[i - 1]));
  };
  size_t i = 0;
  while (i < text.size()) {
    std::string root = startsPath(i) ? platform::windowsToHost(text.substr(i, 3)) : std::string();
    if (root.empty()) {
      out += text[i++];
      continue;
    }
    // The drive's folder, then the rest of the path with "/" separators.
    if (root.back() == '/') root.pop_back();
    out += root;
    size_t end = i + 2;
    while (end < text.size() && !endsWindowsPath(static_cast<unsigned char>(text[end])) &&
           !startsPath(end))
      ++end;
    for (size_t k = i + 2; k < end; ++k) out += text[k] == '\\' ? '/' : text[k];
    i = end;
  }
  for (const PrivateFile& f : g_private) replaceAll(out, f.host, f.personLabel);
  return out;
}

void nameFileAs(const std::string& hostPath, const std::string& forPerson,
                const std::string& forScript) {
  g_private.push_back({hostPath, platform::hostToWindows(hostPath), forPerson, forScript});
}

std::string forScript(std::string_view text) {
  std::string out(text);
  for (const PrivateFile& f : g_private) {
    replaceAll(out, f.windows, f.scriptLabel);
    replaceAll(out, f.host, f.scriptLabel);
  }
  return out;
}

std::vector<std::string> expandShortOptions(std::string_view verb,
                                            std::span<const std::string> args) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < args.size()) {
    const std::string& word = args[i++];
    if (word == "--") {
      out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(i - 1), args.end());
      break;
    }
    std::vector<std::string> words{word};
    if (takesValue(word) && i < args.size()) {
      words.push_back(args[i++]);
    } else if (word.size() >= 2 && word[0] == '-' && word[1] != '-' && word != "-h") {
      size_t next = i;
      if (auto expanded = expandWord(verb, word, args, next)) {
        words = std::move(*expanded);
        i = next;
      }
    }
    for (std::string& w : words) {
      if (w == "--quiet") {
        setQuiet(true);
      } else if (w == "--verbose") {
        setVerbose(true);
      } else {
        out.push_back(std::move(w));
      }
    }
  }
  return out;
}

}  // namespace cli
