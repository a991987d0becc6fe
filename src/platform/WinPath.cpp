#include "platform/WinPath.h"

#include <unistd.h>

#include <dirent.h>
#include <locale.h>
#include <sys/stat.h>
#include <wctype.h>

#include <algorithm>
#include <vector>

#include "platform/DriveTable.h"
#include "platform/HostFs.h"
#include "platform/Utf8.h"
#include "platform/Volume.h"

namespace platform {
namespace {

// ---- Unicode case ---------------------------------------------------------

// Case mapping must not depend on the user's LC_CTYPE (a "C" locale would
// leave "é" alone), so it uses a UTF-8 locale of its own. C.UTF-8 is built
// into glibc; when it is missing only ASCII letters change case.
locale_t caseLocale() {
  static const locale_t locale = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      if (locale_t l = ::newlocale(LC_CTYPE_MASK, name, locale_t(nullptr))) return l;
    }
    return locale_t(nullptr);
  }();
  return locale;
}

// Decodes one code point at text[i]; invalid bytes come back as -1 with a
// length of one, so they pass through unchanged.
long decode(std::string_view text, size_t i, size_t& length) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  length = 1;
  if (b0 < 0x80) return b0;
  int extra;
  long cp;
  if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; }
  else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; }
  else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; }
  else return -1;
  if (i + extra >= text.size()) return -1;
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr long kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  length = static_cast<size_t>(extra) + 1;
  return cp;
}

template <typename Map>
std::string mapCase(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t length;
    const long cp = decode(text, i, length);
    if (cp < 0) {
      out += text[i];
    } else {
      appendUtf8(static_cast<uint32_t>(map(cp)), out);
    }
    i += length;
  }
  return out;
}

long upper(long cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
  const locale_t l = caseLocale();
  return l ? static_cast<long>(::towupper_l(static_cast<wint_t>(cp), l)) : cp;
}

long lower(long cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  const locale_t l = caseLocale();
  return l ? static_cast<long>(::towlower_l(static_cast<wint_t>(cp), l)) : cp;
}

// ---- Windows-form helpers -------------------------------------------------

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool hasDriveLetter(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' &&
         ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

bool isUnc(std::string_view p) {
  return p.size() >= 2 && isSeparator(p[0]) && isSeparator(p[1]);
}

char upperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::vector<std::string> splitComponents(std::string_view rest) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < rest.size()) {
    size_t j = i;
    while (j < rest.size() && !isSeparator(rest[j])) ++j;
    if (j > i) parts.emplace_back(rest.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// prefix ("C:" or "\\server\share") + rest with "." and ".." folded.
std::string fold(const std::string& prefix, std::string_view rest, bool trailing) {
  std::vector<std::string> parts;
  for (auto& part : splitComponents(rest)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  std::string out = prefix;
  out += '\\';
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '\\';
    out += parts[k];
  }
  if (trailing && !parts.empty()) out += '\\';
  return out;
}

// Length of "\\server\share" at the start of a UNC path (0 when the share is
// missing).
size_t uncPrefixLength(std::string_view p) {
  size_t i = 2;
  while (i < p.size() && !isSeparator(p[i])) ++i;  // server
  if (i == 2 || i >= p.size()) return 0;
  size_t j = i + 1;
  while (j < p.size() && !isSeparator(p[j])) ++j;  // share
  if (j == i + 1) return 0;
  return j;
}

std::string joinHost(const std::string& folder, const std::string& name) {
  if (folder == "/") return "/" + name;
  return folder + "/" + name;
}

// The entry of `folder` that matches `name` except for case; "" when none.
// With several candidates the first in byte order wins, so the choice does
// not depend on the order of the directory.
std::string findIgnoringCase(const std::string& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return {};
  std::string best;
  const std::string wanted = upperCase(name);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (upperCase(candidate) == wanted && (best.empty() || candidate < best)) best = candidate;
  }
  ::closedir(dir);
  return best;
}

}  // namespace

// ---- Public ---------------------------------------------------------------

std::string upperCase(std::string_view text) { return mapCase(text, upper); }
std::string lowerCase(std::string_view text) { return mapCase(text, lower); }

bool sameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin())) return true;
  return upperCase(a) == upperCase(b);
}

bool isWindowsPath(std::string_view path) { return hasDriveLetter(path) || isUnc(path); }

std::string hostToWindows(std::string_view hostPath) {
  const std::string normalized = host::normalize(hostPath);
  const bool trailing = !hostPath.empty() && hostPath.back() == '/' && normalized != "/";
  const auto drive = DriveTable::instance().driveForHostPath(normalized);
  // Outside every drive (only when C: was taken away): there is no
  // Windows form for it.
  if (!drive) return {};
  std::string rest = normalized.substr(drive->hostRoot == "/" ? 1 : drive->hostRoot.size());
  if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  std::replace(rest.begin(), rest.end(), '/', '\\');
  std::string out;
  out += drive->letter;
  out += ":\\";
  out += rest;
  if (trailing && !rest.empty()) out += '\\';
  return out;
}

std::string resolveHostPath(std::string_view winPath, uint32_t& error) {
  error = kErrorSuccess;
  const std::string full = expandFileName(winPath);
  if (full.empty()) {
    error = kErrorPathNotFound;
    return {};
  }
  std::string root;
  std::string_view rest;
  DriveTable& table = DriveTable::instance();
  if (isUnc(full)) {
    // A share is known when a network mount of it ("//server/share", as
    // cifs reports it) is in the table.
    const size_t length = uncPrefixLength(full);
    std::string share = full.substr(0, length);
    std::replace(share.begin(), share.end(), '\\', '/');
    for (const auto& d : table.drives()) {
      if (d.type == DriveType::Remote && !d.device.empty() && sameTextIgnoringCase(d.device, share)) {
        root = d.hostRoot;
        break;
      }
    }
    if (root.empty()) {
      error = kErrorInvalidDrive;  // the original says "bad network path" here
      return {};
    }
    rest = std::string_view(full).substr(length);
  } else {
    const auto drive = table.find(upperLetter(full[0]));
    if (!drive) {
      error = kErrorInvalidDrive;
      return {};
    }
    // Only a drive whose medium can be missing is looked at here.
    const bool removable = drive->simulated || drive->type == DriveType::Removable ||
                           drive->type == DriveType::CdRom;
    struct stat st {};
    if (removable && (drive->hostRoot.empty() || ::stat(drive->hostRoot.c_str(), &st) != 0 ||
                      !S_ISDIR(st.st_mode))) {
      error = kErrorNotReady;
      return {};
    }
    if (drive->simulated && drive->unformatted) {
      error = kErrorGenFailure;
      return {};
    }
    root = drive->hostRoot;
    rest = std::string_view(full).substr(2);
  }

  const std::vector<std::string> components = splitComponents(rest);
  // A path that exists as written is what the walk below would find, one
  // component at a time: one look instead of one per component, for the
  // many files of an add or an extraction.
  std::string exact = root;
  for (const auto& component : components) exact = joinHost(exact, component);
  if (struct stat st {}; ::lstat(exact.c_str(), &st) == 0) return exact;

  std::string current = root;
  bool exists = true;  // once a folder is missing there is nothing to match
  for (const auto& component : components) {
    const std::string next = joinHost(current, component);
    if (exists) {
      struct stat st {};
      if (::lstat(next.c_str(), &st) == 0) {
        current = next;
        continue;
      }
      const std::string match = findIgnoringCase(current, component);
      if (!match.empty()) {
        current = joinHost(current, match);
        continue;
      }
      exists = false;
    }
    current = next;
  }
  return current;
}

std::string windowsToHost(std::string_view winPath) {
  uint32_t error = 0;
  return resolveHostPath(winPath, error);
}

std::string toWindowsPath(std::string_view anyPath) {
  if (anyPath.empty()) return {};
  if (isWindowsPath(anyPath)) return expandFileName(anyPath);
  // No drive: a host path unless it is written with backslashes only.
  if (anyPath.find('/') == std::string_view::npos && anyPath.find('\\') != std::string_view::npos)
    return expandFileName(anyPath);
  return hostToWindows(anyPath);
}

std::string currentDirectory() {
  const std::string cwd = host::currentFolder();
  std::string win = cwd.empty() ? std::string() : hostToWindows(cwd);
  // An unreadable current folder (deleted, or outside every drive) is
  // taken as the root of C:, where a fresh process would start.
  if (win.empty()) return "C:\\";
  if (win.size() > 3 && win.back() == '\\') win.pop_back();
  return win;
}

bool setCurrentDirectory(std::string_view winPath) {
  const std::string host = windowsToHost(expandFileName(winPath));
  return !host.empty() && ::chdir(host.c_str()) == 0;
}

std::string expandFileName(std::string_view path) {
  if (path.empty()) return {};
  std::string p(path);
  std::replace(p.begin(), p.end(), '/', '\\');
  const bool trailing = p.back() == '\\';

  if (isUnc(p)) {
    const size_t length = uncPrefixLength(p);
    if (length == 0) return p;  // "\\server" alone: nothing to fold
    return fold(p.substr(0, length), std::string_view(p).substr(length), trailing);
  }
  if (hasDriveLetter(p)) {
    const std::string prefix{upperLetter(p[0]), ':'};
    if (p.size() > 2 && p[2] == '\\') return fold(prefix, std::string_view(p).substr(2), trailing);
    // "X:name" is relative to the current folder when that is on X:, and
    // to the root of X: otherwise (there is one current folder, not one
    // per drive).
    const std::string cwd = currentDirectory();
    if (upperLetter(cwd[0]) == prefix[0])
      return fold(prefix, cwd.substr(2) + "\\" + p.substr(2), trailing);
    return fold(prefix, p.substr(2), trailing);
  }
  const std::string cwd = currentDirectory();
  if (p.front() == '\\') {
    // Root of the current drive.
    return fold(extractFileDrive(cwd), p, trailing);
  }
  const std::string drive = extractFileDrive(cwd);
  return fold(drive, cwd.substr(drive.size()) + "\\" + p, trailing);
}

std::string extractFileDrive(std::string_view path) {
  if (hasDriveLetter(path)) return std::string(path.substr(0, 2));
  if (isUnc(path)) {
    const size_t length = uncPrefixLength(path);
    if (length) return std::string(path.substr(0, length));
  }
  return {};
}

namespace {
// Position after the last "\", "/" or ":" (0 when there is none). "/" counts
// so that a host path or a zip entry name that slipped through still splits.
size_t nameStart(std::string_view path) {
  const size_t pos = path.find_last_of("\\/:");
  return pos == std::string_view::npos ? 0 : pos + 1;
}
}  // namespace

std::string extractFilePath(std::string_view path) {
  return std::string(path.substr(0, nameStart(path)));
}

std::string extractFileName(std::string_view path) {
  return std::string(path.substr(nameStart(path)));
}

std::string extractFileExt(std::string_view path) {
  const std::string_view name = path.substr(nameStart(path));
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string changeFileExt(std::string_view path, std::string_view ext) {
  const size_t start = nameStart(path);
  const size_t dot = path.substr(start).rfind('.');
  std::string out(dot == std::string_view::npos ? path : path.substr(0, start + dot));
  out += ext;
  return out;
}

}  // namespace platform
