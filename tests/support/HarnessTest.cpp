// The harness itself: what a scratch folder leaves behind, and the drive
// map while scratch drives live and after.
#include <gtest/gtest.h>

#include <sys/stat.h>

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

}  // namespace
}  // namespace testsupport
