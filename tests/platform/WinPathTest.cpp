// Windows-form paths and host paths, both ways, over a drive table with
// nested and look-alike host folders.

#include "platform/WinPath.h"

#include <gtest/gtest.h>

#include "Scratch.h"
#include "platform/DriveTable.h"
#include "platform/Volume.h"

namespace platform {
namespace {

using testsupport::TempDir;

// The placeholders let fixed cases name the per-run temporary folder; expand() swaps them in.
struct PathCase {
  const char* name;
  const char* input;     // {T} = the temporary folder (host form)
  const char* expected;  // {T} as input; {TW} = the temporary folder on C:
};

// Makes gtest show the case name instead of the struct's raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

// Used as the test name suffix, so every name must be unique and made of letters, digits and
// underscores.
std::string caseName(const testing::TestParamInfo<PathCase>& info) { return info.param.name; }

// The table every case runs on:
//   E: <tmp>/media/STICK          (a stick)
//   F: <tmp>/media/STICK/inner    (a folder inside it: the longer prefix)
//   G: <tmp>/media/ST             (a prefix of "STICK" as text only)
// with E:\Data\Report.TXT, E:\Ärger.txt and E:\Mixed\Deep\file.BIN present.
class PathTable : public testing::Test {
 protected:
  // STICKY is created but not mapped: it starts with the text "STICK" yet is not inside E:'s
  // folder. ST is mapped as G: to check that a shorter look-alike name is its own drive.
  void SetUp() override {
    testsupport::writeFile(m_tmp / "media/STICK/Data/Report.TXT", "r");
    testsupport::writeFile(m_tmp / "media/STICK/Ärger.txt", "a");
    testsupport::writeFile(m_tmp / "media/STICK/Mixed/Deep/file.BIN", "b");
    testsupport::makeFolders(m_tmp / "media/STICK/inner");
    testsupport::makeFolders(m_tmp / "media/ST");
    testsupport::makeFolders(m_tmp / "media/STICKY");
    auto& table = DriveTable::instance();
    table.mapDrive(testsupport::realDrive('E', m_tmp / "media/STICK", DriveType::Removable));
    table.mapDrive(testsupport::realDrive('F', m_tmp / "media/STICK/inner", DriveType::Removable));
    table.mapDrive(testsupport::realDrive('G', m_tmp / "media/ST", DriveType::Fixed));
  }

  // {TW} is the temporary folder in C: form, e.g. "/tmp/vmk_platform_ab" becomes
  // "C:\tmp\vmk_platform_ab". Every occurrence of each key is replaced.
  std::string expand(std::string text) const {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{TW}", testsupport::onC(m_tmp.path())},
                                     {"{T}", m_tmp.path()}}) {
      // Searches from the start on each pass; this ends because neither value contains a key.
      for (size_t pos; (pos = text.find(key)) != std::string::npos;) text.replace(pos, key.size(), value);
    }
    return text;
  }

  testsupport::DriveTableGuard m_guard;
  TempDir m_tmp;
};

// ---- host -> Windows --------------------------------------------------------

class HostToWindows : public PathTable, public testing::WithParamInterface<PathCase> {};

TEST_P(HostToWindows, Converts) {
  // Both sides are expanded, so expected values can name the temporary folder too.
  EXPECT_EQ(hostToWindows(expand(GetParam().input)), expand(GetParam().expected));
}

// Mapping picks the longest drive root that ends at a whole path component: F: beats E: for
// inner/, and STICKY falls back to C:. Dots and repeated slashes are folded first, and a trailing
// slash survives as a backslash.
INSTANTIATE_TEST_SUITE_P(
    Table, HostToWindows,
    testing::Values(
        PathCase{"home_file_is_on_C", "/home/me/x.zip", "C:\\home\\me\\x.zip"},
        PathCase{"host_root_is_C_root", "/", "C:\\"},
        PathCase{"file_on_stick_is_on_E", "{T}/media/STICK/x.zip", "E:\\x.zip"},
        PathCase{"stick_folder_is_E_root", "{T}/media/STICK", "E:\\"},
        PathCase{"longest_prefix_wins", "{T}/media/STICK/inner/y.zip", "F:\\y.zip"},
        PathCase{"prefix_counts_whole_components", "{T}/media/STICKY/z", "{TW}\\media\\STICKY\\z"},
        PathCase{"shorter_lookalike_folder_is_its_own_drive", "{T}/media/ST/a", "G:\\a"},
        PathCase{"dots_are_folded", "/home/me/../you/./x", "C:\\home\\you\\x"},
        PathCase{"trailing_slash_is_kept", "/home/me/", "C:\\home\\me\\"},
        PathCase{"double_slashes_collapse", "//home///me", "C:\\home\\me"}),
    caseName);

// ---- Windows -> host --------------------------------------------------------

class WindowsToHost : public PathTable, public testing::WithParamInterface<PathCase> {};

TEST_P(WindowsToHost, Converts) {
  // Expanding both sides also turns an empty expected value into "", the failure result.
  EXPECT_EQ(windowsToHost(expand(GetParam().input)), expand(GetParam().expected));
}

// Existing components are matched ignoring case, including non-ASCII letters. A new name keeps its
// spelling, and once a folder is missing, everything below it is kept as written. Unmapped letters
// and UNC shares give "".
INSTANTIATE_TEST_SUITE_P(
    Table, WindowsToHost,
    testing::Values(
        PathCase{"C_is_the_host_root", "C:\\home\\me\\x.zip", "/home/me/x.zip"},
        PathCase{"lower_case_letter_works", "c:\\home", "/home"},
        PathCase{"E_is_the_stick", "E:\\x.zip", "{T}/media/STICK/x.zip"},
        PathCase{"drive_root", "E:\\", "{T}/media/STICK"},
        PathCase{"existing_names_match_ignoring_case", "E:\\DATA\\report.txt",
                 "{T}/media/STICK/Data/Report.TXT"},
        PathCase{"case_matching_is_unicode_aware", "e:\\äRGER.TXT", "{T}/media/STICK/Ärger.txt"},
        PathCase{"every_component_is_matched", "E:\\mixed\\DEEP\\File.bin",
                 "{T}/media/STICK/Mixed/Deep/file.BIN"},
        PathCase{"new_name_keeps_its_spelling_in_a_matched_folder", "E:\\data\\New.txt",
                 "{T}/media/STICK/Data/New.txt"},
        PathCase{"below_a_missing_folder_all_stays_as_written", "E:\\Missing\\DATA\\x",
                 "{T}/media/STICK/Missing/DATA/x"},
        PathCase{"dot_dot_is_folded_first", "E:\\Data\\..\\x.zip", "{T}/media/STICK/x.zip"},
        PathCase{"forward_slashes_are_accepted", "E:/Data/Report.TXT",
                 "{T}/media/STICK/Data/Report.TXT"},
        PathCase{"nested_drive", "F:\\y.zip", "{T}/media/STICK/inner/y.zip"},
        PathCase{"unknown_drive_gives_nothing", "Q:\\x.zip", ""},
        PathCase{"unknown_share_gives_nothing", "\\\\server\\share\\x.zip", ""}),
    caseName);

// error is overwritten by every call, including success, so each check only reflects the call just
// before it.
TEST_F(PathTable, ResolveHostPathNamesTheReasonOfAFailure) {
  auto& table = DriveTable::instance();
  // A simulated drive with no medium must fail with not-ready rather than invalid-drive.
  table.mapSimulatedDrive('A');
  uint32_t error = 0;
  EXPECT_EQ(resolveHostPath("Q:\\x", error), "");
  EXPECT_EQ(error, kErrorInvalidDrive);
  EXPECT_EQ(resolveHostPath("A:\\x", error), "");
  EXPECT_EQ(error, kErrorNotReady);
  // An unformatted medium changes the failure from not-ready to general failure, even though its
  // folder exists.
  table.insertMedium('A', m_tmp / "media/ST", "DISK", 1000, /*unformatted=*/true);
  EXPECT_EQ(resolveHostPath("A:\\x", error), "");
  EXPECT_EQ(error, kErrorGenFailure);
  // The file need not exist; only the drive has to resolve.
  EXPECT_EQ(resolveHostPath("E:\\x", error), m_tmp / "media/STICK/x");
  EXPECT_EQ(error, kErrorSuccess);
}

TEST_F(PathTable, RoundTripOfAnExistingFile) {
  const std::string host = m_tmp / "media/STICK/Data/Report.TXT";
  // Converting to Windows form and back must give the same host path.
  EXPECT_EQ(windowsToHost(hostToWindows(host)), host);
  EXPECT_EQ(toWindowsPath(host), "E:\\Data\\Report.TXT");
  // Windows-form input is accepted too: slashes become backslashes and ".." is folded.
  EXPECT_EQ(toWindowsPath("E:/Data/x/../Report.TXT"), "E:\\Data\\Report.TXT");
}

// ---- expandFileName and the current folder ------------------------------------

class ExpandFileName : public PathTable, public testing::WithParamInterface<PathCase> {};

// Runs in E:\Data (the stick's Data folder).
TEST_P(ExpandFileName, Expands) {
  // The ASSERT ends the case early if the current folder does not map to E:\Data, since every
  // expected value below depends on it.
  testsupport::CwdGuard cwd(m_tmp / "media/STICK/Data");
  ASSERT_EQ(currentDirectory(), "E:\\Data");
  EXPECT_EQ(expandFileName(expand(GetParam().input)), expand(GetParam().expected));
}

// Relative names and a bare "E:" prefix resolve against E:\Data. "C:rel.zip" on a drive that is
// not current resolves against C:'s root, "\root.zip" against the current drive's root, and ".."
// never climbs past a root or a UNC share. Empty input stays empty.
INSTANTIATE_TEST_SUITE_P(
    Table, ExpandFileName,
    testing::Values(
        PathCase{"relative_name_from_the_current_folder", "a.zip", "E:\\Data\\a.zip"},
        PathCase{"parent_of_the_current_folder", "..\\b.zip", "E:\\b.zip"},
        PathCase{"dots_inside", ".\\c\\..\\d.zip", "E:\\Data\\d.zip"},
        PathCase{"slashes_become_backslashes", "C:/x/y/../z", "C:\\x\\z"},
        PathCase{"leading_backslash_is_the_current_drive_root", "\\root.zip", "E:\\root.zip"},
        PathCase{"trailing_backslash_is_kept", "c:\\a\\.\\b\\", "C:\\a\\b\\"},
        PathCase{"drive_relative_on_the_current_drive", "E:rel.zip", "E:\\Data\\rel.zip"},
        PathCase{"drive_relative_on_another_drive", "C:rel.zip", "C:\\rel.zip"},
        PathCase{"unc_path_keeps_server_and_share", "\\\\server\\share\\a\\..\\b",
                 "\\\\server\\share\\b"},
        PathCase{"dot_dot_stops_at_the_root", "C:\\..\\..", "C:\\"},
        PathCase{"drive_root_stays", "C:\\", "C:\\"},
        PathCase{"empty_stays_empty", "", ""}),
    caseName);

// At a drive root the current folder keeps its backslash, so joining a name gives "E:\x", not
// "E:x".
TEST_F(PathTable, CurrentDirectoryOfADriveRootHasItsBackslash) {
  testsupport::CwdGuard cwd(m_tmp / "media/STICK");
  EXPECT_EQ(currentDirectory(), "E:\\");
  EXPECT_EQ(expandFileName("x"), "E:\\x");
}

TEST_F(PathTable, RelativeHostPathsStartInTheCurrentFolder) {
  testsupport::CwdGuard cwd(m_tmp / "media/STICK/Data");
  // A relative host path is taken from the current host folder before mapping to a drive.
  EXPECT_EQ(hostToWindows("x.zip"), "E:\\Data\\x.zip");
  // A relative Windows name is resolved in the current folder and matched to the existing
  // Report.TXT ignoring case.
  EXPECT_EQ(windowsToHost("report.txt"), m_tmp / "media/STICK/Data/Report.TXT");
}

// ---- Name parts -----------------------------------------------------------------

struct PartsCase {
  const char* name;
  const char* path;
  const char* drive;
  const char* folder;
  const char* file;
  const char* ext;
  // The result of replacing or adding the extension.
  const char* withTxt;  // changeFileExt(path, ".txt")
};

void PrintTo(const PartsCase& c, std::ostream* os) { *os << c.name; }

class NameParts : public testing::TestWithParam<PartsCase> {};

// All five functions work on the Windows text alone; none of these paths needs to exist or be
// mapped.
TEST_P(NameParts, Split) {
  const auto& c = GetParam();
  EXPECT_EQ(extractFileDrive(c.path), c.drive);
  EXPECT_EQ(extractFilePath(c.path), c.folder);
  EXPECT_EQ(extractFileName(c.path), c.file);
  EXPECT_EQ(extractFileExt(c.path), c.ext);
  EXPECT_EQ(changeFileExt(c.path, ".txt"), c.withTxt);
}

// The drive of a UNC path is "\\server\share". The folder keeps its trailing backslash. The
// extension starts at the last dot of the name part only, so "x.d" in a folder does not count. A
// path ending in a backslash has an empty name, and changeFileExt then gives "\.txt".
INSTANTIATE_TEST_SUITE_P(
    Table, NameParts,
    testing::Values(
        PartsCase{"file_in_a_folder", "C:\\x\\y.zip", "C:", "C:\\x\\", "y.zip", ".zip", "C:\\x\\y.txt"},
        PartsCase{"file_at_a_root", "E:\\a.b.zip", "E:", "E:\\", "a.b.zip", ".zip", "E:\\a.b.txt"},
        PartsCase{"no_extension", "C:\\x.d\\readme", "C:", "C:\\x.d\\", "readme", "", "C:\\x.d\\readme.txt"},
        PartsCase{"drive_relative", "C:y.zip", "C:", "C:", "y.zip", ".zip", "C:y.txt"},
        PartsCase{"unc", "\\\\srv\\share\\d\\f.exe", "\\\\srv\\share", "\\\\srv\\share\\d\\", "f.exe",
                  ".exe", "\\\\srv\\share\\d\\f.txt"},
        PartsCase{"bare_name", "name.zip", "", "", "name.zip", ".zip", "name.txt"},
        PartsCase{"folder_with_backslash", "C:\\x\\", "C:", "C:\\x\\", "", "", "C:\\x\\.txt"}),
    [](const testing::TestParamInfo<PartsCase>& info) { return std::string(info.param.name); });

// ---- Letter case ---------------------------------------------------------------

TEST(LetterCase, UpperAndLowerAreUnicode) {
  EXPECT_EQ(upperCase("abc xyz"), "ABC XYZ");
  // Case mapping covers non-ASCII letters in UTF-8, not just A–Z.
  EXPECT_EQ(upperCase("été ärger øre"), "ÉTÉ ÄRGER ØRE");
  EXPECT_EQ(lowerCase("ÉTÉ ÄRGER ØRE"), "été ärger øre");
  EXPECT_EQ(upperCase("привет"), "ПРИВЕТ");
}

TEST(LetterCase, InvalidBytesPassThrough) {
  // Bytes that are not valid UTF-8 (a lone 0xFF, a lead byte without its continuation) are copied
  // unchanged, while the ASCII letters around them are still mapped.
  EXPECT_EQ(upperCase("a\xFF" "b\xC3"), "A\xFF" "B\xC3");
  EXPECT_EQ(lowerCase("\xE9T\xC3\x28"), "\xE9t\xC3\x28");
}

TEST(LetterCase, SameTextIgnoringCase) {
  EXPECT_TRUE(sameTextIgnoringCase("X.EXE", "x.exe"));
  EXPECT_TRUE(sameTextIgnoringCase("Ärger.TXT", "ärger.txt"));
  // Only case is ignored: a trailing space still makes the texts differ, and accents are not
  // stripped, so "é" is not "e".
  EXPECT_FALSE(sameTextIgnoringCase("a.txt", "a.txt "));
  EXPECT_FALSE(sameTextIgnoringCase("é", "e"));
}

TEST(WindowsForm, IsWindowsPath) {
  EXPECT_TRUE(isWindowsPath("C:\\x"));
  EXPECT_TRUE(isWindowsPath("e:"));
  EXPECT_TRUE(isWindowsPath("\\\\server\\share"));
  EXPECT_FALSE(isWindowsPath("/home/x"));
  EXPECT_FALSE(isWindowsPath("x.zip"));
  // Only a letter before ':' counts as a drive; host paths and bare names are not Windows paths,
  // while a UNC prefix is.
  EXPECT_FALSE(isWindowsPath("1:\\x"));
}

}  // namespace
}  // namespace platform
