// The harness itself: what a scratch folder leaves behind, and the drive
// map while scratch drives live and after.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <cstdlib>

#include <QApplication>
#include <QLocale>

#include "QtHarness.h"
#include "Scratch.h"
#include "platform/DriveTable.h"
#include "platform/UserInterface.h"
#include "platform/WinPath.h"

namespace testsupport {
namespace {

TEST(Harness, ScratchFolderGoesWithReadOnlyContents) {
  std::string path;
  {
    ScratchDir dir("vmk_harness_");
    path = dir.path();
    writeFile(dir / "locked/inner/file.txt", "x");
    ::chmod((dir / "locked/inner/file.txt").c_str(), 0400);
    ::chmod((dir / "locked/inner").c_str(), 0500);
    ::chmod((dir / "locked").c_str(), 0500);
    EXPECT_EQ(readFile(dir / "locked/inner/file.txt"), "x");
  }
  EXPECT_FALSE(hostExists(path));
}

TEST(Harness, ScratchDrivesReplaceTheMapAndGiveItBack) {
  const auto before = platform::DriveTable::instance().drives().size();
  std::string fixed, removable;
  {
    ScratchDrives drives;
    fixed = drives.mapFixed('D');
    removable = drives.mapRemovable('A', 1457664, "DISK1");
    auto& table = platform::DriveTable::instance();
    ASSERT_EQ(table.drives().size(), 3u);  // C: on "/", A: and D:
    EXPECT_EQ(platform::windowsToHost("D:\\x.zip"), fixed + "/x.zip");
    const auto a = table.find('A');
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->hostRoot, removable);
    EXPECT_EQ(a->label, "DISK1");
    EXPECT_EQ(a->capacity, 1457664);
    EXPECT_TRUE(hostExists(fixed));
  }
  EXPECT_FALSE(hostExists(fixed));
  EXPECT_EQ(platform::DriveTable::instance().drives().size(), before);
}

TEST(Harness, QtApplicationIsOffscreenWithFixedLocaleAndScriptedUi) {
  ASSERT_NE(qApp, nullptr);
  EXPECT_EQ(QApplication::platformName(), "offscreen");
  EXPECT_EQ(QLocale().name(), "en_US");
  EXPECT_EQ(QLocale().toString(1234567), "1,234,567");
  EXPECT_EQ(&platform::ui(), static_cast<platform::UserInterface*>(&QtHarness::ui()));
  tm moment{};
  const time_t zero = 0;
  ASSERT_NE(localtime_r(&zero, &moment), nullptr);
  EXPECT_EQ(moment.tm_hour, 0);  // UTC
}

// Every test is registered with home, the XDG folders and the drive map on
// empty folders of the build tree: none of the user's settings, drives or
// desktop programs (the editor a text file opens with, say) is reachable.
TEST(Harness, TestsRunAwayFromTheUsersHomeAndDesktop) {
  const char* pinned = std::getenv("VMK_TEST_HOME");
  ASSERT_NE(pinned, nullptr) << "the test was registered without the test environment";
  const std::string root = pinned;
  const passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS",
                           "XDG_CONFIG_DIRS", "XDG_CACHE_HOME", "VMK_DRIVE_MAP"}) {
    SCOPED_TRACE(name);
    const char* value = std::getenv(name);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::string(value).rfind(root + "/", 0), 0u) << value;
    EXPECT_EQ(std::string(value).find(':'), std::string::npos) << value;
    EXPECT_NE(std::string(value), std::string(pw->pw_dir));
  }
  // What Qt finds for a document: no desktop entry of the machine's.
  for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
    EXPECT_TRUE(folder.startsWith(QString::fromStdString(root))) << folder.toStdString();
}

}  // namespace
}  // namespace testsupport
