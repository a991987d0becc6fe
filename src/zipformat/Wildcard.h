#pragma once
// Windows wildcard matching of names and archive entry names.
//
// "*" matches any run of characters (also none, and also across "/" in
// entry names, so "*.txt" matches "docs/a.txt" as zip tools do), "?" exactly
// one character (one UTF-8 character, not one byte). Case is ignored
// (Unicode upper case). "\" and "/" are the same separator. A pattern ending
// in ".*" also matches names without that dot, so "*.*" matches every name
// and "readme.*" matches "README".

#include <string>
#include <string_view>

namespace zipformat {

bool matchWildcard(std::string_view pattern, std::string_view name);

// One pattern matched against many names: folded once, and each name folded
// once by its caller with entryNameKey(). matches(entryNameKey(name)) gives
// what matchWildcard(pattern, name) gives.
class WildcardPattern {
 public:
  explicit WildcardPattern(std::string_view pattern);
  bool matches(const std::string& nameKey) const;
  // The folded pattern: for a pattern without wildcards, the one key it
  // matches.
  const std::string& key() const { return m_key; }

 private:
  std::string m_key;
};

// True when the text holds "*" or "?".
bool hasWildcards(std::string_view text);

// Names compared as Windows does: case ignored, "\" equal to "/".
bool sameEntryName(std::string_view a, std::string_view b);

// The key under which sameEntryName-equal names compare equal (upper case,
// "/" separators); for maps of entry names.
std::string entryNameKey(std::string_view name);
// The same into `out`, whose storage is reused: for keys of many names.
void entryNameKey(std::string_view name, std::string& out);
// What a plain ASCII byte (below 0x80) of a name is in its entryNameKey;
// other bytes go through the platform's upper case with the whole name.
inline char entryNameKeyByte(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return c == '\\' ? '/' : c;
}
// Whether entryNameKey(name) is `key`, mostly without making it: for
// names compared with keys made once.
bool hasEntryNameKey(std::string_view name, std::string_view key);

}  // namespace zipformat
