// Where the program writes what it keeps beside itself: its own folder when
// that may be written, else a per-user folder that only its owner can open.

#include "platform/ProgramFolder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Scratch.h"

namespace platform {
namespace {

using testsupport::EnvGuard;
using testsupport::onC;
using testsupport::ScratchDir;

mode_t modeOf(const std::string& host) {
  struct stat st {};
  return ::stat(host.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class ProgramDataTest : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::makeFolders(m_programHost);
    ::chmod(m_programHost.c_str(), 0555);  // an installed copy
  }
  testsupport::DriveTableGuard m_drives;  // only C: on "/"
  ScratchDir m_tmp;
  std::string m_programHost = m_tmp / "lib/vmk-atlas";
  std::string m_program = onC(m_programHost) + "\\";
  EnvGuard m_home{"HOME", m_tmp / "home"};
  EnvGuard m_data{"XDG_DATA_HOME", std::nullopt};
};

TEST_F(ProgramDataTest, WritableProgramFolderIsUsedAsItIs) {
  ::chmod(m_programHost.c_str(), 0755);
  EXPECT_EQ(programDataDirectory(m_program), m_program);
  EXPECT_FALSE(testsupport::hostExists(m_tmp / "home/.local/share/vmk_atlas"));
}

TEST_F(ProgramDataTest, ReadOnlyProgramFolderFallsBackToOwnerOnlyUserFolder) {
  // HOME and every level below it are made, the last ones for the owner only.
  const std::string user = m_tmp / "home/.local/share/vmk_atlas";
  EXPECT_EQ(programDataDirectory(m_program), onC(user) + "\\");
  EXPECT_EQ(modeOf(user), 0700u);
  EXPECT_EQ(modeOf(m_tmp / "home/.local/share"), 0700u);
  // A wider folder found there is narrowed.
  ::chmod(user.c_str(), 0755);
  EXPECT_EQ(programDataDirectory(m_program), onC(user) + "\\");
  EXPECT_EQ(modeOf(user), 0700u);
}

TEST_F(ProgramDataTest, DataHomeIsFollowedAndUnusableFolderLeavesProgramFolder) {
  EnvGuard data("XDG_DATA_HOME", m_tmp / "data");
  EXPECT_EQ(programDataDirectory(m_program), onC(m_tmp / "data/vmk_atlas") + "\\");
  EXPECT_EQ(modeOf(m_tmp / "data/vmk_atlas"), 0700u);

  // A file where the folder should be is not taken for it.
  EnvGuard other("XDG_DATA_HOME", m_tmp / "other");
  testsupport::writeFile(m_tmp / "other/vmk_atlas", "x");
  EXPECT_EQ(programDataDirectory(m_program), m_program);
  EnvGuard none("HOME", std::nullopt);
  EnvGuard relative("XDG_DATA_HOME", "relative/data");
  EXPECT_EQ(programDataDirectory(m_program), m_program);
}

}  // namespace
}  // namespace platform
