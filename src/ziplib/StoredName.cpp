/*
 * Derives entry names from the paths a user gives. storedPathOf strips a drive or share prefix and
 * any "." or ".." components. dosStoredName turns each component into upper-case 8.3 form, and
 * storedFileName keeps only the last component; all three split paths with components.
 */
#include "ziplib/StoredName.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/WinPath.h"

namespace ziplib {
namespace {

// Splits on both "/" and "\" and drops empty components, so "a//b\" gives just "a" and "b".
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

std::string dosComponent(const std::string& name) {
  std::string upper = platform::upperCase(name);
  std::string clean;
  for (unsigned char c : upper) {
    const bool bad = c < 0x20 || c >= 0x80 || std::string("\"*+,/:;<=>?[\\]| ").find(static_cast<char>(c)) != std::string::npos;
    clean.push_back(bad ? '_' : static_cast<char>(c));
  }
  // Collapse the bytes of a replaced UTF-8 character into one "_".
  std::string collapsed;
  // Each non-ASCII byte became "_" above. Continuation bytes (10xxxxxx) are skipped here, so a
  // two-byte UTF-8 character leaves a single "_".
  for (size_t i = 0; i < upper.size() && i < clean.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(upper[i]);
    if (c >= 0x80 && (c & 0xC0) == 0x80) continue;  // continuation byte
    collapsed.push_back(clean[i]);
  }
  // Only the last dot starts the extension, and earlier dots become "_". For example,
  // "report.final.txt" gives base "REPORT_FINAL", cut to "REPORT_F", then "REPORT_F.TXT".
  const size_t dot = collapsed.find_last_of('.');
  std::string base = dot == std::string::npos ? collapsed : collapsed.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : collapsed.substr(dot + 1);
  for (char& c : base)
    if (c == '.') c = '_';
  // A name whose only dot comes first, such as ".profile", has no base and becomes "_.PRO".
  if (base.empty()) base = "_";
  base.resize(std::min<size_t>(base.size(), 8));
  ext.resize(std::min<size_t>(ext.size(), 3));
  return ext.empty() ? base : base + "." + ext;
}

bool isDriveOrShare(const std::string& path, size_t& skip) {
  skip = 0;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    skip = 2;
    return true;
  }
  // For "\\srv\share\a" the second search stops at the "\" after "share". The skip then covers
  // "\\srv\share", leaving "\a"; with no separator after the share, the whole path is skipped.
  if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) {
    // \\server\share
    size_t at = path.find_first_of("\\/", 2);
    if (at != std::string::npos) at = path.find_first_of("\\/", at + 1);
    skip = at == std::string::npos ? path.size() : at;
    return true;
  }
  return false;
}

}  // namespace

std::string storedPathOf(const std::string& givenPath) {
  size_t skip = 0;
  // Only skip matters here; without a prefix it stays 0.
  isDriveOrShare(givenPath, skip);
  std::string out;
  for (const std::string& c : components(givenPath.substr(skip))) {
    if (c == "." || c == "..") continue;
    if (!out.empty()) out += '/';
    out += c;
  }
  return out;
}

std::string dosStoredName(const std::string& storedName) {
  const bool dir = !storedName.empty() && storedName.back() == '/';
  std::string out;
  for (const std::string& c : components(storedName)) {
    if (!out.empty()) out += '/';
    out += dosComponent(c);
  }
  return dir ? out + "/" : out;
}

std::string storedFileName(const std::string& storedName) {
  std::string s = storedName;
  while (!s.empty() && s.back() == '/') s.pop_back();
  const size_t slash = s.find_last_of('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

}  // namespace ziplib
