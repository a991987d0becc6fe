#include "zipformat/Wildcard.h"

#include <vector>

#include "platform/WinPath.h"

namespace zipformat {
namespace {

bool isAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Code points of a UTF-8 text; a byte that does not start a valid sequence
// stands for itself, so damaged names still match byte for byte.
std::u32string codePoints(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out.push_back(0xDC00u + c);  // lone byte, kept distinct from real characters
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (size_t k = 1; k < len; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      out.push_back(0xDC00u + c);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

// Upper case with "/" for "\"; plain ASCII skips the Unicode tables, which
// matters when thousands of entry names are matched.
void foldInto(std::string_view s, std::string& out) {
  if (isAscii(s)) {
    out.assign(s);
    for (char& c : out) c = entryNameKeyByte(c);
    return;
  }
  out = platform::upperCase(s);
  for (char& c : out)
    if (c == '\\') c = '/';
}

std::string fold(std::string_view s) {
  std::string out;
  foldInto(s, out);
  return out;
}

// Iterative glob with one back-tracking point: linear for patterns with a
// single "*", and never exponential.
template <typename Str>
bool globMatch(const Str& p, const Str& n) {
  size_t pi = 0, ni = 0, starP = Str::npos, starN = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == '*') {
      starP = pi++;
      starN = ni;
    } else if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (starP != Str::npos) {
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

bool matchFolded(const std::string& p, const std::string& n) {
  bool matched;
  if (isAscii(p) && isAscii(n)) matched = globMatch(p, n);
  else matched = globMatch(codePoints(p), codePoints(n));
  if (matched) return true;
  // "x.*" also stands for "x" without an extension.
  if (p.size() >= 2 && p.compare(p.size() - 2, 2, ".*") == 0)
    return matchFolded(p.substr(0, p.size() - 2), n);
  return false;
}

}  // namespace

bool matchWildcard(std::string_view pattern, std::string_view name) {
  return matchFolded(fold(pattern), fold(name));
}

WildcardPattern::WildcardPattern(std::string_view pattern) : m_key(fold(pattern)) {}

bool WildcardPattern::matches(const std::string& nameKey) const {
  return matchFolded(m_key, nameKey);
}

bool hasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

std::string entryNameKey(std::string_view name) { return fold(name); }

void entryNameKey(std::string_view name, std::string& out) { foldInto(name, out); }

bool hasEntryNameKey(std::string_view name, std::string_view key) {
  if (!isAscii(name)) return fold(name) == key;
  if (name.size() != key.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (entryNameKeyByte(name[i]) != key[i]) return false;
  return true;
}

bool sameEntryName(std::string_view a, std::string_view b) { return fold(a) == fold(b); }

}  // namespace zipformat
