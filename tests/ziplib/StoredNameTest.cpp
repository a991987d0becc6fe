/*
 * Table-driven tests of two name conversions: storedPathOf, which turns a given path into a
 * forward-slash archive path without drive, share, leading separator or dot segments, and
 * dosStoredName, which gives an upper-case eight-dot-three name.
 */
#include "ziplib/StoredName.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
  const char* given;
  const char* stored;
};

class StoredPath : public ::testing::TestWithParam<NameCase> {};

TEST_P(StoredPath, DropsDriveLeadingSeparatorAndDots) {
  EXPECT_EQ(ziplib::storedPathOf(GetParam().given), GetParam().stored);
}

// The last case drops both the server and the share of a UNC path.
INSTANTIATE_TEST_SUITE_P(
    Names, StoredPath,
    ::testing::Values(NameCase{"C:\\data\\docs\\a.txt", "data/docs/a.txt"},
                      NameCase{"\\data\\a.txt", "data/a.txt"},
                      NameCase{"docs/sub\\a.txt", "docs/sub/a.txt"},
                      NameCase{"..\\..\\etc\\passwd", "etc/passwd"},  // never leads out
                      NameCase{".\\a\\.\\b", "a/b"},
                      NameCase{"\\\\server\\share\\x\\y.txt", "x/y.txt"}));

class DosName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DosName, IsEightDotThreeUpperCase) {
  EXPECT_EQ(ziplib::dosStoredName(GetParam().given), GetParam().stored);
}

// In "archive.tar.gz" only the last dot starts the extension: the earlier dot becomes "_", and
// "archive_tar" is cut to eight characters, giving "ARCHIVE_".
INSTANTIATE_TEST_SUITE_P(
    Names, DosName,
    ::testing::Values(NameCase{"docs/readme.txt", "DOCS/README.TXT"},
                      NameCase{"Long File Name.text", "LONG_FIL.TEX"},
                      NameCase{"archive.tar.gz", "ARCHIVE_.GZ"},
                      NameCase{"caf\xC3\xA9.txt", "CAF_.TXT"},
                      NameCase{"my folder/", "MY_FOLDE/"}));

}  // namespace
