/*
 * Checks the string, path and formatting helpers against fixed expectations: backslash handling,
 * archive names made from a path, the stored spelling of existing paths, directory creation, and
 * size, duration and date text. Cases that depend on language or time zone set them with EnvGuard
 * inside the test. Cases that touch the disk work in a TempDir and pass every path through onC
 * before handing it to the function under test.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <ctime>

#include "Scratch.h"
#include "util/FonctionsChaine.h"
#include "util/FonctionsUtiles.h"

namespace util {
namespace {

using testsupport::EnvGuard;
using testsupport::onC;
using testsupport::TempDir;
using testsupport::writeFile;

// RemoveBackslash strips exactly one trailing backslash, as the doubled case shows. AddBackslash
// leaves an empty string empty rather than turning it into a lone "\".
TEST(Backslash, AddAndRemove) {
  EXPECT_EQ(AddBackslash("C:"), "C:\\");
  EXPECT_EQ(AddBackslash(""), "");
  EXPECT_EQ(AddBackslash("C:\\data\\"), "C:\\data\\");
  EXPECT_EQ(RemoveBackslash("C:\\data\\"), "C:\\data");
  EXPECT_EQ(RemoveBackslash("C:\\data\\\\"), "C:\\data\\");
  EXPECT_EQ(RemoveBackslash(""), "");
}

// When addExt is set, sfx picks ".exe" over ".zip"; expected is the whole returned name.
struct NameCase {
  const char* name;
  std::string text;
  bool sfx;
  bool addExt;
  std::string expected;
};

class ArchiveNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ArchiveNames, FromPath) {
  // Pinned to English so that an empty path gives "NoName" rather than the French "SansNom".
  const EnvGuard language("LANGUAGE", std::string("en_GB"));
  const auto& c = GetParam();
  EXPECT_EQ(ArchiveNameFromPath(c.text, c.sfx, c.addExt), c.expected);
}

// A bare drive becomes "Dsk_" plus its upper-case letter; a backup set loses its leading "!" and
// its extension; an existing ".zip" in any letter case is not added a second time.
INSTANTIATE_TEST_SUITE_P(
    Table, ArchiveNames,
    ::testing::Values(NameCase{"drive_gives_Dsk", "C:", false, false, "Dsk_C"},
                      NameCase{"drive_root_lower_case", "d:\\", false, true, "Dsk_D.zip"},
                      NameCase{"folder_gives_last_component", "D:\\Work\\Projects", false, false,
                               "Projects"},
                      NameCase{"backup_set_file_loses_bang_and_extension", "!Monthly.VMK", false,
                               false, "Monthly"},
                      NameCase{"backup_set_in_folder", "C:\\sets\\!Weekly.vmk", true, true,
                               "Weekly.exe"},
                      NameCase{"empty_gives_NoName", "", false, false, "NoName"},
                      NameCase{"zip_extension_added_once", "C:\\x\\a.zip", false, true, "a.zip"},
                      NameCase{"zip_extension_ignores_case", "C:\\x\\A.ZIP", false, true, "A.ZIP"},
                      NameCase{"exe_for_self_extractor", "C:\\x\\a", true, true, "a.exe"},
                      NameCase{"trailing_backslash_dropped", "C:\\x\\Docs\\", false, true,
                               "Docs.zip"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveNames, FrenchUserGetsSansNom) {
  {
    const EnvGuard language("LANGUAGE", std::string("fr_FR"));
    EXPECT_TRUE(IsFrenchUser());
    EXPECT_EQ(ArchiveNameFromPath("", false, true), "SansNom.zip");
  }
  // LANGUAGE, LC_ALL and LC_MESSAGES are removed so that LANG is the only language setting left
  // for the two checks below.
  const EnvGuard language("LANGUAGE", std::nullopt);
  const EnvGuard all("LC_ALL", std::nullopt);
  const EnvGuard messages("LC_MESSAGES", std::nullopt);
  {
    const EnvGuard lang("LANG", std::string("fr_CA.UTF-8"));
    EXPECT_TRUE(IsFrenchUser());
  }
  {
    // "fy" also starts with "f", so this case only passes if the language code is matched as "fr".
    const EnvGuard lang("LANG", std::string("fy_NL.UTF-8"));  // Frisian, not French
    EXPECT_FALSE(IsFrenchUser());
  }
}

TEST(ArchiveNames, ExistingFolderTakesItsStoredSpelling) {
  TempDir dir;
  testsupport::makeFolders(dir / "Projets");
  // The folder is created as "Projets" and asked for as "PROJETS", so the name comes from the
  // spelling on disk, not from the text given.
  EXPECT_EQ(ArchiveNameFromPath(onC(dir / "PROJETS"), false, true), "Projets.zip");
}

TEST(PathNames, DisplayAndLongNamesUseTheStoredSpelling) {
  TempDir dir;
  writeFile(dir / "Mixed Case/Report.TXT", "x");
  const std::string typed = onC(dir / "MIXED CASE/report.txt");
  const std::string stored = onC(dir / "Mixed Case/Report.TXT");
  // A mismatched letter case in any component is corrected to the stored spelling, with or without
  // a trailing backslash.
  EXPECT_EQ(DisplayNamePath(typed), stored);
  EXPECT_EQ(DisplayNamePath(typed + "\\"), stored);
  EXPECT_EQ(LongNamePath(typed), stored);
  EXPECT_EQ(DisplayNamePath("c:\\"), "c:");  // a drive is returned as given
  EXPECT_EQ(DisplayNamePath("C:"), "C:");
  // A path that does not exist comes back as given, less its backslash.
  EXPECT_EQ(DisplayNamePath(onC(dir / "nothing/here\\")), onC(dir / "nothing/here"));
  // An existing parent is still corrected when the last component is missing, and that component
  // is kept as typed.
  EXPECT_EQ(LongNamePath(onC(dir / "MIXED CASE/nothing")), onC(dir / "Mixed Case/nothing"));
  EXPECT_EQ(LongNamePath("C:\\"), "C:\\");
}

TEST(Directories, CreateDirectoryPathMakesEveryMissingParent) {
  TempDir dir;
  const std::string deep = onC(dir / "a/b/c");
  EXPECT_FALSE(DirectoryTest(deep));
  // A trailing backslash is accepted; every missing level, down from "a", is created.
  CreateDirectoryPath(deep + "\\");
  EXPECT_TRUE(DirectoryTest(deep));
  EXPECT_TRUE(DirectoryTest(onC(dir / "a")));
  CreateDirectoryPath(deep);  // already there: nothing happens
  CreateDirectoryPath("C:");
  // Only the empty path is an error; an existing folder or a bare drive is left alone without a
  // throw.
  EXPECT_THROW(CreateDirectoryPath(""), std::runtime_error);
  writeFile(dir / "file", "x");
  EXPECT_FALSE(DirectoryTest(onC(dir / "file")));
  EXPECT_FALSE(DirectoryTest(onC(dir / "missing")));
}

// Elapsed whole seconds shown as minutes and seconds: 1000 to 62999 ms is 61999 ms, truncated to
// 61 s, so "01:01". Minutes are not capped at 99, since 6000000 ms gives "100:00".
TEST(Formats, DurationText) {
  struct {
    int64_t start, end;
    const char* text;
  } cases[] = {{0, 0, "00:00 Sec."},           {1000, 62999, "01:01 Sec."},
               {0, 247000, "04:07 Sec."},      {0, 59999, "00:59 Sec."},
               {0, 6000000, "100:00 Sec."},    {5, 9, "00:00 Sec."}};
  for (const auto& c : cases) EXPECT_EQ(DurationText(c.start, c.end), c.text) << c.end;
}

TEST(Formats, SizeTextAndFileSizeOf) {
  TempDir dir;
  struct {
    size_t bytes;
    const char* text;
  } cases[] = {{0, "0 Octets"}, {2047, "2047 Octets"}, {2048, "2 Ko"}, {5000, "4 Ko"}};
  for (const auto& c : cases) {
    const std::string host = dir / ("f" + std::to_string(c.bytes));
    writeFile(host, std::string(c.bytes, 'x'));
    EXPECT_EQ(SizeText(onC(host)), c.text);
    EXPECT_EQ(FileSizeOf(onC(host)), static_cast<int64_t>(c.bytes));
  }
  // A missing file gives " ? " as text and 0 as its size.
  EXPECT_EQ(SizeText(onC(dir / "missing")), " ? ");
  EXPECT_EQ(FileSizeOf(onC(dir / "missing")), 0);
}

TEST(Formats, ShortSizeTextInTheCLocale) {
  // The C locale keeps the decimal point as "." in the expected texts.
  std::setlocale(LC_NUMERIC, "C");
  struct {
    int64_t bytes;
    const char* text;
  } cases[] = {{-1, ""},
               {0, "0 b"},
               {1023, "1023 b"},
               {1024, "1 Ko"},
               {1536, "1.5 Ko"},
               {10 * 1024 + 512, "10.5 Ko"},
               {1000 * 1024, "1E+03 Ko"},
               {1023 * 1024, "1.02E+03 Ko"},
               {1048576, "1 Mo"},
               {5 * 1048576 + 1048576 / 3, "5.33 Mo"},
               {1073741823, "1.02E+03 Mo"},
               {1073741824, ""}};
  for (const auto& c : cases) EXPECT_EQ(ShortSizeText(c.bytes), c.text) << c.bytes;
}

TEST(Formats, DatePrefixOfAFixedMoment) {
  // With TZ set to UTC and tzset called, the fixed moments fall on the dates in their comments.
  const EnvGuard tz("TZ", std::string("UTC"));
  tzset();
  const std::time_t march25 = 1742860800;    // 2025-03-25 00:00 UTC
  const std::time_t december3 = 1733227200;  // 2024-12-03 12:00 UTC
  // The first flag puts the day before the month ("2503" rather than "0325"); with the second flag
  // false the prefix is empty.
  EXPECT_EQ(DatePrefix(true, true, march25), "2503");
  EXPECT_EQ(DatePrefix(false, true, march25), "0325");
  EXPECT_EQ(DatePrefix(true, true, december3), "0312");
  EXPECT_EQ(DatePrefix(false, true, december3), "1203");
  EXPECT_EQ(DatePrefix(true, false, march25), "");
  EXPECT_EQ(DatePrefix(true, true).size(), 4u);
}

}  // namespace
}  // namespace util
