// Deleting like the desktop shell: to the freedesktop Trash with undo,
// unlinked without. VMK_TRASH_HOME keeps the tests away from the user's
// trash.

#include "platform/Trash.h"

#include <gtest/gtest.h>

#include <regex>

#include "Scratch.h"
#include "platform/WinPath.h"

namespace platform {
namespace {

using testsupport::TempDir;

// Members are built in declaration order: drive guard, temporary folder, then the VMK_TRASH_HOME
// guard, whose initializer reads m_tmp and so must come after it. W: maps to the temporary folder,
// so the Windows paths in the tests reach it.
class TrashTest : public testing::Test {
 protected:
  void SetUp() override { DriveTable::instance().mapDrive(testsupport::realDrive('W', m_tmp.path())); }

  // trash("files/x") gives <tmp>/trash/files/x.
  std::string trash(const std::string& relative) const { return m_tmp / ("trash/" + relative); }

  testsupport::DriveTableGuard m_guard;
  TempDir m_tmp;
  testsupport::EnvGuard m_trashHome{"VMK_TRASH_HOME", m_tmp / "trash"};
};

TEST_F(TrashTest, HomeTrashFolderFollowsTheEnvironment) {
  EXPECT_EQ(homeTrashFolder(), m_tmp / "trash");
  // The guards below are undone in reverse order at the end of the test, restoring the fixture's
  // VMK_TRASH_HOME last.
  testsupport::EnvGuard off("VMK_TRASH_HOME", std::nullopt);
  testsupport::EnvGuard data("XDG_DATA_HOME", "/somewhere/data");
  EXPECT_EQ(homeTrashFolder(), "/somewhere/data/Trash");
  // With the relative value rejected, the folder is taken from HOME.
  testsupport::EnvGuard relative("XDG_DATA_HOME", "not/absolute");  // ignored: the XDG rules take absolute paths only
  testsupport::EnvGuard home("HOME", "/home/me");
  EXPECT_EQ(homeTrashFolder(), "/home/me/.local/share/Trash");
}

TEST_F(TrashTest, DeleteWithUndoMovesTheFileToTheTrashWithItsInfo) {
  const std::string file = testsupport::writeFile(m_tmp / "work/report 1.txt", "contents");
  // The Windows name differs in case from the host file "work/report 1.txt" yet still resolves to
  // it; 0 is success.
  ASSERT_EQ(shellDeleteFile("W:\\WORK\\Report 1.TXT", /*allowUndo=*/true), 0);
  EXPECT_FALSE(testsupport::hostExists(file));
  EXPECT_EQ(testsupport::readFile(trash("files/report 1.txt")), "contents");

  const std::string info = testsupport::readFile(trash("info/report 1.txt.trashinfo"));
  // The stored Path is the host path with the space written as %20.
  std::string escaped = m_tmp / "work/report%201.txt";
  // The info file must be exactly a header line, Path and a DeletionDate with seconds and no time
  // zone, each ending in a newline.
  const std::regex form("\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(info, match, form)) << info;
  EXPECT_EQ(match[1].str(), escaped);
}

TEST_F(TrashTest, SameNameTwiceGetsAUniqueTrashName) {
  testsupport::writeFile(m_tmp / "a/x.zip", "first");
  testsupport::writeFile(m_tmp / "b/x.zip", "second");
  ASSERT_EQ(shellDeleteFile("W:\\a\\x.zip", true), 0);
  ASSERT_EQ(shellDeleteFile("W:\\b\\x.zip", true), 0);
  EXPECT_EQ(testsupport::readFile(trash("files/x.zip")), "first");
  // The second file of the same name gets ".2" before its extension, and its info file takes that
  // name too.
  EXPECT_EQ(testsupport::readFile(trash("files/x.2.zip")), "second");
  EXPECT_NE(testsupport::readFile(trash("info/x.2.zip.trashinfo")).find("Path=" + m_tmp / "b/x.zip"),
            std::string::npos);
}

TEST_F(TrashTest, PathIsEscapedByteByByte) {
  testsupport::writeFile(m_tmp / "été#1%.txt", "x");
  ASSERT_EQ(shellDeleteFile("W:\\été#1%.txt", true), 0);
  const std::string info = testsupport::readFile(trash("info/été#1%.txt.trashinfo"));
  // Each byte of the UTF-8 "é" is escaped on its own (C3, A9), '#' becomes %23 and '%' becomes
  // %25, while '/' separators stay.
  EXPECT_NE(info.find("Path=" + m_tmp / "%C3%A9t%C3%A9%231%25.txt\n"), std::string::npos) << info;
}

TEST_F(TrashTest, FoldersGoWholeToTheTrash) {
  testsupport::writeFile(m_tmp / "dir/inner/f.txt", "f");
  ASSERT_EQ(shellDeleteFile("W:\\dir", true), 0);
  EXPECT_EQ(testsupport::readFile(trash("files/dir/inner/f.txt")), "f");
  // A folder gets one info file, named after the folder.
  EXPECT_TRUE(testsupport::hostExists(trash("info/dir.trashinfo")));
}

TEST_F(TrashTest, DeleteWithoutUndoUnlinks) {
  const std::string file = testsupport::writeFile(m_tmp / "gone.txt", "x");
  testsupport::writeFile(m_tmp / "tree/a/b.txt", "b");
  ASSERT_EQ(shellDeleteFile("W:\\gone.txt", /*allowUndo=*/false), 0);
  EXPECT_FALSE(testsupport::hostExists(file));
  ASSERT_EQ(shellDeleteFile("W:\\tree", false), 0);
  EXPECT_FALSE(testsupport::hostExists(m_tmp / "tree"));
  // Unlinking without undo must not even create the trash folder.
  EXPECT_FALSE(testsupport::hostExists(m_tmp / "trash"));
}

TEST_F(TrashTest, MissingFileGivesFileNotFound) {
  // A missing file gives 2 both with and without undo; an unmapped drive only has to give a
  // nonzero result.
  EXPECT_EQ(shellDeleteFile("W:\\nothing.txt", true), 2);
  EXPECT_EQ(shellDeleteFile("W:\\nothing.txt", false), 2);
  EXPECT_NE(shellDeleteFile("Q:\\x.txt", true), 0);
  EXPECT_FALSE(testsupport::hostExists(m_tmp / "trash/info/nothing.txt.trashinfo"));
}

}  // namespace
}  // namespace platform
