// The About box and the version reader, the folder browser component.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <chrono>
#include <thread>

#include "Scratch.h"
#include "platform/ShellDialogs.h"
#include "util/EXPL_AboutBoxUnit.h"
#include "util/FolderDialog.h"
#include "util/VerAbout.h"

namespace util {
namespace {

using testsupport::EnvGuard;
using testsupport::readFile;
using testsupport::TempDir;

// Items 2 and 7 both return the version, and out-of-range indices such as -1 and 8 return an empty
// string.
TEST(Version, ReadsTheItemsCompiledIntoTheProgram) {
  EXPECT_EQ(ReadVersionValue(2), VMK_VERSION);
  EXPECT_EQ(ReadVersionValue(7), VMK_VERSION);
  EXPECT_EQ(ReadVersionValue(6), "VMK_ATLAS");
  EXPECT_EQ(ReadVersionValue(5), "VMK_ATLS.EXE");
  EXPECT_EQ(ReadVersionValue(-1), "");
  EXPECT_EQ(ReadVersionValue(8), "");
}

TEST(AboutBox, ShowsNameAndVersionAndAnswersItsButtons) {
  TempDir dir;
  // Both variables last only for this test, so the link opens the probe, which logs its arguments
  // to opened.log.
  const EnvGuard opener("VMK_DESKTOP_OPENER", std::string(VMK_LAUNCH_PROBE));
  const EnvGuard out("VMK_PROBE_OUT", dir / "opened.log");
  TEXPL_AboutBox box;
  EXPECT_EQ(box.windowTitle(), "About");
  EXPECT_EQ(box.VersionLabel()->text(), QString("VMK_ATLAS ") + VMK_VERSION);
  EXPECT_EQ(box.CloseButton()->text(), "Close");

  int topic = 0;
  box.OnHelp = [&topic](int t) { topic = t; };
  box.HelpButton()->click();
  // The help button hands topic 219 to OnHelp.
  EXPECT_EQ(topic, 219);

  // The link goes to the desktop opener (here the probe program).
  emit box.LinkLabel()->linkActivated(kProductPage);
  // The opener runs on its own; the bound only catches one that never ends.
  for (int i = 0; i < 6000 && readFile(dir / "opened.log").find("done") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The probe writes its argument line and then "done", so the full log shows exactly one launch
  // with the product page.
  EXPECT_EQ(readFile(dir / "opened.log"), std::string("args|") + kProductPage + "\ndone\n");

  box.show();
  box.CloseButton()->click();
  EXPECT_EQ(box.result(), QDialog::Accepted);
  EXPECT_FALSE(box.isVisible());
}

TEST(FolderBrowser, PassesTitleAndFlagsAndReturnsTheChoice) {
  platform::ScriptedShellDialogs dialogs;
  const platform::ScopedShellDialogs scoped(dialogs);
  // Two answers are queued: a folder for the first Execute and nullopt, which acts as a cancel,
  // for the second.
  dialogs.answerFolders({platform::FolderChoice{"C:\\data\\Backup", "Backup"}, std::nullopt});
  TBrowseForFolderDialog browse;
  browse.SetTitle("Choose the folder");
  browse.SetOption(TBrowseFlag::bfoDriveOnly, true);
  browse.SetOption(TBrowseFlag::bfoStatusText, true);
  // bfoDriveOnly is bit 1 and bfoStatusText is bit 5, giving 2 + 32 = 34.
  EXPECT_EQ(browse.Options(), (1u << 1) | (1u << 5));
  EXPECT_TRUE(browse.Execute());
  EXPECT_EQ(browse.FolderName(), "C:\\data\\Backup");
  EXPECT_EQ(browse.DisplayName(), "Backup");
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].title, "Choose the folder");
  // bfoDriveOnly becomes ReturnOnlyFsDirs in the request passed to the shell.
  EXPECT_EQ(dialogs.requests[0].flags, platform::bif::ReturnOnlyFsDirs | platform::bif::StatusText);
  // Cancel empties the result.
  EXPECT_FALSE(browse.Execute());
  EXPECT_EQ(browse.FolderName(), "");
}

TEST(FolderBrowser, EveryOptionMapsToItsShellFlag) {
  TBrowseForFolderDialog browse;
  const unsigned expected[] = {platform::bif::ReturnFsAncestors, platform::bif::ReturnOnlyFsDirs,
                               platform::bif::DontGoBelowDomain, platform::bif::BrowseForComputer,
                               platform::bif::BrowseForPrinter,  platform::bif::StatusText};
  // Option bit i is set alone and must map to expected[i], so the array's order follows the bit
  // order.
  for (unsigned i = 0; i < 6; ++i) {
    browse.SetOptions(1u << i);
    EXPECT_EQ(browse.ShellFlags(), expected[i]) << i;
  }
}

}  // namespace
}  // namespace util
