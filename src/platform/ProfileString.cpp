#include "platform/ProfileString.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/WinPath.h"

namespace platform {
namespace {

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// The file as lines (without their line ends) plus the line end it uses, so
// that a rewrite keeps a file written elsewhere byte for byte outside the
// lines we change.
struct IniText {
  std::vector<std::string> lines;
  std::string newline = "\n";
  bool existed = false;
};

std::string hostPathOf(const std::string& fileName) {
  return windowsToHost(toWindowsPath(fileName));
}

IniText load(const std::string& hostPath) {
  IniText text;
  if (hostPath.empty()) return text;
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return text;
  text.existed = true;
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string all = buffer.str();
  if (all.find("\r\n") != std::string::npos) text.newline = "\r\n";
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text.lines.push_back(std::move(line));
    start = end + 1;
  }
  return text;
}

// "[name]" -> name; nullopt-like empty flag for other lines.
bool sectionName(const std::string& line, std::string& name) {
  const std::string t = trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  const auto close = t.find(']');
  if (close == std::string::npos) return false;
  name = trim(std::string_view(t).substr(1, close - 1));
  return true;
}

bool keyLine(const std::string& line, std::string& key, std::string& value) {
  const std::string t = trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '[') return false;
  const auto eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = trim(std::string_view(t).substr(0, eq));
  value = trim(std::string_view(t).substr(eq + 1));
  return !key.empty();
}

// Lines [begin, end) of a section's body; begin = npos when absent.
struct SectionRange {
  size_t header = std::string::npos;
  size_t end = 0;
};

SectionRange findSection(const IniText& text, const std::string& section) {
  SectionRange range;
  std::string name;
  for (size_t i = 0; i < text.lines.size(); ++i) {
    if (!sectionName(text.lines[i], name)) continue;
    if (range.header != std::string::npos) {
      range.end = i;
      return range;
    }
    if (sameTextIgnoringCase(name, section)) range.header = i;
  }
  range.end = text.lines.size();
  return range;
}

size_t findKey(const IniText& text, const SectionRange& range, const std::string& key) {
  if (range.header == std::string::npos) return std::string::npos;
  std::string k, v;
  for (size_t i = range.header + 1; i < range.end; ++i) {
    if (keyLine(text.lines[i], k, v) && sameTextIgnoringCase(k, key)) return i;
  }
  return std::string::npos;
}

constexpr mode_t kOwnerOnly = 0600;

bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Stores the lines. A read-only file is not replaced behind the user's back:
// the original system refuses such writes too. The new text goes to a
// temporary file beside the old one and replaces it by rename, so a full disk
// cannot leave half a settings file; when the folder refuses new files but
// the file itself is writable, the file is rewritten in place.
bool store(const std::string& hostPath, const IniText& text) {
  if (hostPath.empty()) return false;
  std::string data;
  for (const auto& line : text.lines) data += line + text.newline;

  struct stat st {};
  const bool exists = ::stat(hostPath.c_str(), &st) == 0;
  // Read-only is the permission bits, as the layer reports it elsewhere;
  // root's right to write anyway does not count.
  if (exists && (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 ||
                 ::access(hostPath.c_str(), W_OK) != 0))
    return false;
  struct stat lst {};
  const bool plainFile = exists && ::lstat(hostPath.c_str(), &lst) == 0 && !S_ISLNK(lst.st_mode) &&
                         lst.st_nlink == 1;

  if (!exists || plainFile) {
    std::string temp = hostPath + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd >= 0) {
      // A settings file may hold the scrambled permanent password, which
      // anyone who can read the file can unscramble: a new one is its
      // owner's alone.
      const mode_t mode = exists ? (st.st_mode & 07777) : kOwnerOnly;
      ::fchmod(fd, mode);
      const bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
      ::close(fd);
      if (ok && ::rename(temp.c_str(), hostPath.c_str()) == 0) return true;
      ::unlink(temp.c_str());
      return false;
    }
    if (!exists) return false;
  }
  const int fd = ::open(hostPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = writeAll(fd, data);
  return ::close(fd) == 0 && ok;
}

std::string unquote(std::string value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

IniFile::IniFile(std::string fileName) : m_fileName(std::move(fileName)) {}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
  const IniText text = load(hostPathOf(m_fileName));
  const size_t line = findKey(text, findSection(text, section), key);
  if (line == std::string::npos) return defaultValue;
  std::string k, v;
  keyLine(text.lines[line], k, v);
  return unquote(v);
}

int IniFile::readInteger(const std::string& section, const std::string& key,
                         int defaultValue) const {
  const std::string value = readString(section, key);
  if (value.empty()) return defaultValue;
  const char* begin = value.c_str();
  char* end = nullptr;
  errno = 0;
  long n;
  if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X'))
    n = std::strtol(begin + 2, &end, 16);
  else
    n = std::strtol(begin, &end, 10);
  if (end == begin || errno == ERANGE || n < INT32_MIN || n > INT32_MAX) return defaultValue;
  return static_cast<int>(n);
}

bool IniFile::readBool(const std::string& section, const std::string& key,
                       bool defaultValue) const {
  return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::vector<std::string> IniFile::readSectionKeys(const std::string& section) const {
  const IniText text = load(hostPathOf(m_fileName));
  const SectionRange range = findSection(text, section);
  std::vector<std::string> keys;
  if (range.header == std::string::npos) return keys;
  std::string k, v;
  for (size_t i = range.header + 1; i < range.end; ++i)
    if (keyLine(text.lines[i], k, v)) keys.push_back(k);
  return keys;
}

std::vector<std::string> IniFile::readSections() const {
  const IniText text = load(hostPathOf(m_fileName));
  std::vector<std::string> sections;
  std::string name;
  for (const auto& line : text.lines)
    if (sectionName(line, name)) sections.push_back(name);
  return sections;
}

bool IniFile::sectionExists(const std::string& section) const {
  const IniText text = load(hostPathOf(m_fileName));
  return findSection(text, section).header != std::string::npos;
}

bool IniFile::valueExists(const std::string& section, const std::string& key) const {
  const IniText text = load(hostPathOf(m_fileName));
  return findKey(text, findSection(text, section), key) != std::string::npos;
}

bool IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value) {
  // A line break in a value would start a line of its own and corrupt the
  // section, so the value ends at the first one.
  const std::string clean = value.substr(0, value.find_first_of("\r\n"));
  const std::string host = hostPathOf(m_fileName);
  IniText text = load(host);
  SectionRange range = findSection(text, section);
  const std::string line = key + "=" + clean;
  if (range.header == std::string::npos) {
    if (!text.lines.empty() && !trim(text.lines.back()).empty()) text.lines.emplace_back();
    text.lines.push_back("[" + section + "]");
    text.lines.push_back(line);
    return store(host, text);
  }
  const size_t existing = findKey(text, range, key);
  if (existing != std::string::npos) {
    // The key keeps the spelling it has in the file.
    std::string storedKey, oldValue;
    keyLine(text.lines[existing], storedKey, oldValue);
    text.lines[existing] = storedKey + "=" + clean;
    return store(host, text);
  }
  // After the section's last non-blank line, so the blank line that
  // separates it from the next section stays where it is.
  size_t at = range.end;
  while (at > range.header + 1 && trim(text.lines[at - 1]).empty()) --at;
  text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(at), line);
  return store(host, text);
}

bool IniFile::restrictToOwner() {
  const std::string host = hostPathOf(m_fileName);
  struct stat st {};
  if (host.empty() || ::stat(host.c_str(), &st) != 0) return errno == ENOENT && !host.empty();
  if ((st.st_mode & 07777 & ~kOwnerOnly) == 0) return true;
  return ::chmod(host.c_str(), st.st_mode & kOwnerOnly) == 0;
}

bool IniFile::writeInteger(const std::string& section, const std::string& key, int value) {
  return writeString(section, key, std::to_string(value));
}

bool IniFile::writeBool(const std::string& section, const std::string& key, bool value) {
  return writeString(section, key, value ? "1" : "0");
}

bool IniFile::deleteKey(const std::string& section, const std::string& key) {
  const std::string host = hostPathOf(m_fileName);
  IniText text = load(host);
  const size_t line = findKey(text, findSection(text, section), key);
  if (line == std::string::npos) return text.existed || !host.empty();
  text.lines.erase(text.lines.begin() + static_cast<std::ptrdiff_t>(line));
  return store(host, text);
}

bool IniFile::eraseSection(const std::string& section) {
  const std::string host = hostPathOf(m_fileName);
  IniText text = load(host);
  bool changed = false;
  for (;;) {
    const SectionRange range = findSection(text, section);
    if (range.header == std::string::npos) break;
    text.lines.erase(text.lines.begin() + static_cast<std::ptrdiff_t>(range.header),
                     text.lines.begin() + static_cast<std::ptrdiff_t>(range.end));
    changed = true;
  }
  if (!changed) return !host.empty();
  return store(host, text);
}

}  // namespace platform
