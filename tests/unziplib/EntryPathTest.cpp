// Stored names and where they may go; link targets and whether they stay in.

#include <gtest/gtest.h>

#include "unziplib/EntryPath.h"

namespace {

using unziplib::NameVerdict;

// One row: the stored name, whether folders are kept, the expected verdict, and for Ok rows the
// folder parts and final name.
struct NameCase {
  const char* stored;
  bool keepFolders;
  NameVerdict verdict;
  std::vector<std::string> folders;
  std::string name;
};

class EntryPathTable : public testing::TestWithParam<NameCase> {};

TEST_P(EntryPathTable, ParsesOrRefuses) {
  const NameCase& c = GetParam();
  const unziplib::EntryPath p = unziplib::parseEntryPath(c.stored, c.keepFolders);
  EXPECT_EQ(p.verdict, c.verdict) << c.stored;
  // Folders and name are compared only for Ok rows, as the refused rows leave them empty in the
  // table.
  if (c.verdict == NameVerdict::Ok) {
    EXPECT_EQ(p.folders, c.folders) << c.stored;
    EXPECT_EQ(p.name, c.name) << c.stored;
  }
}

// Rows to note: "./a//b.txt" drops the "." and empty parts; "a..b/..c" shows that only a whole
// ".." part is refused; "a/.." is refused even with keepFolders false; "./" is Ok with nothing in
// it while "./." is Empty.
INSTANTIATE_TEST_SUITE_P(
    Names, EntryPathTable,
    testing::Values(
        NameCase{"a/b/c.txt", true, NameVerdict::Ok, {"a", "b"}, "c.txt"},
        NameCase{"a/b/c.txt", false, NameVerdict::Ok, {}, "c.txt"},
        NameCase{"a\\b\\c.txt", true, NameVerdict::Ok, {"a", "b"}, "c.txt"},
        NameCase{"./a//b.txt", true, NameVerdict::Ok, {"a"}, "b.txt"},
        NameCase{"docs/", true, NameVerdict::Ok, {"docs"}, ""},
        NameCase{"a..b/..c", true, NameVerdict::Ok, {"a..b"}, "..c"},
        NameCase{"../x", true, NameVerdict::ParentFolder, {}, ""},
        NameCase{"a/../x", true, NameVerdict::ParentFolder, {}, ""},
        NameCase{"a/..", false, NameVerdict::ParentFolder, {}, ""},
        NameCase{"..\\x", true, NameVerdict::ParentFolder, {}, ""},
        NameCase{"/etc/x", true, NameVerdict::Absolute, {}, ""},
        NameCase{"\\\\server\\share\\x", true, NameVerdict::Absolute, {}, ""},
        NameCase{"C:\\x", true, NameVerdict::DriveLetter, {}, ""},
        NameCase{"c:x", false, NameVerdict::DriveLetter, {}, ""},
        NameCase{"a\nb", true, NameVerdict::ControlChar, {}, ""},
        NameCase{"", true, NameVerdict::Empty, {}, ""},
        NameCase{"./", true, NameVerdict::Ok, {}, ""},
        NameCase{"./.", true, NameVerdict::Empty, {}, ""}));

// "../file" stays inside with 1 and not with 0, so the count is what lets a target step up;
// "a/../../file" nets one step up and fails at 0; absolute, drive-letter and empty targets fail,
// /etc/passwd even with 3.
TEST(LinkTarget, StaysInsideOnlyWithinTheCurrentFolder) {
  EXPECT_TRUE(unziplib::linkTargetStaysInside("sub/file", 0));
  EXPECT_TRUE(unziplib::linkTargetStaysInside("../file", 1));
  EXPECT_TRUE(unziplib::linkTargetStaysInside(".", 0));
  EXPECT_FALSE(unziplib::linkTargetStaysInside("../file", 0));
  EXPECT_FALSE(unziplib::linkTargetStaysInside("a/../../file", 0));
  EXPECT_FALSE(unziplib::linkTargetStaysInside("/etc/passwd", 3));
  EXPECT_FALSE(unziplib::linkTargetStaysInside("C:\\x", 0));
  EXPECT_FALSE(unziplib::linkTargetStaysInside("", 0));
}

}  // namespace
