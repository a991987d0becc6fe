#include "zipformat/Wildcard.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* pattern;
  const char* name;
  bool matches;
};

class WildcardTest : public ::testing::TestWithParam<Case> {};

TEST_P(WildcardTest, MatchesAsWindowsDoes) {
  const Case& c = GetParam();
  EXPECT_EQ(zipformat::matchWildcard(c.pattern, c.name), c.matches)
      << c.pattern << " vs " << c.name;
  // Folded once, for matching many names: the same answer.
  EXPECT_EQ(zipformat::WildcardPattern(c.pattern).matches(zipformat::entryNameKey(c.name)),
            c.matches)
      << c.pattern << " vs " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, WildcardTest,
    ::testing::Values(
        Case{"*.*", "readme", true},             // "*.*" also without a dot
        Case{"*.*", "a.b.c", true},
        Case{"readme.*", "README", true},
        Case{"*.txt", "notes.TXT", true},        // case ignored
        Case{"*.txt", "notes.txt.bak", false},
        Case{"*.txt", "docs/sub/a.txt", true},   // entry names: "*" spans folders
        Case{"docs\\*.txt", "docs/a.txt", true}, // "\" and "/" alike
        Case{"a?c", "abc", true},
        Case{"a?c", "ac", false},
        Case{"a?c", "a\xC3\xA9" "c", true},      // "?" is one character, not one byte
        Case{"\xC3\xA9t\xC3\xA9.*", "\xC3\x89T\xC3\x89.DOC", true},  // Unicode case
        Case{"*a*b*c*d*e*f*", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        Case{"", "", true},
        Case{"", "x", false},
        Case{"*", "", true}));

TEST(EntryNames, CompareIgnoringCaseAndSeparator) {
  EXPECT_TRUE(zipformat::sameEntryName("Docs\\A.txt", "docs/a.TXT"));
  EXPECT_FALSE(zipformat::sameEntryName("docs/a.txt", "docs/a.txt2"));
  EXPECT_EQ(zipformat::entryNameKey("a\\b.c"), "A/B.C");
  // Into a buffer used before: only the new key is left in it.
  std::string key = "a much longer key left from the name before";
  for (const char* name : {"a\\b.c", "docs/\xc3\xa9t\xc3\xa9.txt", "", "x"}) {
    zipformat::entryNameKey(name, key);
    EXPECT_EQ(key, zipformat::entryNameKey(name)) << name;
  }
  // A name compared with a key without making its own: what comparing the
  // two keys gives.
  const std::pair<const char*, const char*> pairs[] = {
      {"Docs\\A.txt", "docs/a.TXT"},   {"docs/a.txt", "docs/a.txt2"}, {"a.txt", "b.txt"},
      {"docs/\xc3\xa9t\xc3\xa9.txt", "DOCS\\\xc3\x89T\xc3\x89.TXT"}, {"\xc3\xa9", "e"}, {"", ""},
      {"", "a"}};
  for (const auto& [name, other] : pairs) {
    const std::string otherKey = zipformat::entryNameKey(other);
    EXPECT_EQ(zipformat::hasEntryNameKey(name, otherKey), zipformat::entryNameKey(name) == otherKey)
        << name << " / " << other;
    EXPECT_TRUE(zipformat::hasEntryNameKey(name, zipformat::entryNameKey(name))) << name;
  }
}

}  // namespace
