// Whole backup runs through the window: a click on Zip on a small data
// folder, to a plain folder and to simulated removable drives, checked with
// other zip tools, the window's lists and report, and the log.

#include <QProcess>
#include <QStatusBar>
#include <algorithm>

#include "BackupFixture.h"
#include "platform/KeyState.h"
#include "util/Encryp.h"

namespace backup::test {
namespace {

using platform::DriveTable;

// unzip -Z1 prints one entry name per line. The tests search this text rather than splitting it.
std::string names(const std::string& hostArchive) {
  return commandOutput("unzip -Z1 '" + hostArchive + "'");
}

TEST_F(BackupWindow, RunToAFolderMakesTheDatedArchiveAndReportsSuccess) {
  rememberTarget(onC(target()));
  TSaveForm1& w = openOnData();
  clickZip();
  // The archive name is the date prefix from the frozen clock, day first, then the data folder's
  // name and .Zip.
  const std::string made = target() + "/0612data.Zip";
  ASSERT_TRUE(hostExists(made));
  EXPECT_TRUE(zipTestsOk(made));
  const std::string listed = names(made);
  for (const char* name : {"alpha.txt", "beta.txt", "sub/gamma.txt"})
    EXPECT_NE(listed.find(name), std::string::npos) << listed;
  // The copy to the target is made under a .part name, and none may remain after success.
  EXPECT_FALSE(hostExists(target() + "/0612data.Zip.part"));
  // Update is off: the working archive is gone.
  EXPECT_FALSE(hostExists(prog() + "/Sas_Zip/data.zip"));

  EXPECT_EQ(w.windowTitle(), "Data saving : End.");
  // A successful run leaves the window at 400 by 330. Runs with list lines widen it to 590, and
  // runs stopped before archiving stay 300 high.
  EXPECT_EQ(w.height(), 330);
  EXPECT_EQ(w.width(), 400);
  EXPECT_EQ(w.LbFileNbProcess->text(), "Processed files : 3/3");
  EXPECT_EQ(w.ProcessedCount(), 3);
  const auto processed = items(w.ListBox3);
  ASSERT_EQ(processed.size(), 3u);
  EXPECT_TRUE(std::is_sorted(processed.begin(), processed.end()));
  EXPECT_NE(processed[0].find("alpha.txt"), std::string::npos);
  EXPECT_TRUE(items(w.ListBox1).empty());
  EXPECT_TRUE(items(w.ListBox2).empty());
  EXPECT_EQ(w.LbResult->text(), "- End of process.    You may quit.");
  EXPECT_EQ(w.LbFileDest->text().toStdString(),
            onC(target()) + "\\0612data.Zip  [ " +
                std::to_string(testsupport::readFile(made).size()) + " Octets ]");
  // The first box's text is streamed only on failure, when boxes is not empty.
  EXPECT_TRUE(ui.boxes.empty()) << ui.boxes[0].text;

  // Log lines carry the Windows form of each path, as onC gives it.
  EXPECT_TRUE(logHas("  Inclusion filter : " + onC(data()) + "\\*.*"));
  EXPECT_TRUE(logHas("-Archive(s) Creation(s) in Sas_zip dir : " + onC(prog()) + "\\Sas_Zip\\"));
  EXPECT_TRUE(logHas(onC(prog()) + "\\Sas_Zip\\data.zip ["));
  EXPECT_TRUE(logHas("-End copy on medium : " + onC(target()) + "\\"));
  EXPECT_TRUE(logHas("   Free space on disk : "));
  EXPECT_TRUE(logHas("   Creation of : " + onC(target()) + "\\0612data.Zip ["));
  EXPECT_TRUE(logHas("   Info Zip : [ 3 / "));
  EXPECT_TRUE(logHas("-DATA saving finished : Ok"));
  // The run summary: count, reduction and time.
  EXPECT_TRUE(QString::fromStdString(w.RunSummary())
                  .contains(QRegularExpression(R"(^\[ 3 / \d+% / \d\d:\d\d Sec\.\]$)")))
      << w.RunSummary();
  // The form's hint repeats the run summary's count, reduction and time in words.
  EXPECT_TRUE(QString::fromStdString(w.FormHint())
                  .contains(QRegularExpression(
                      R"(^\|Date : .+ / 3 Processed files / Reduction : \d+% / Time : \d\d:\d\d Sec\.$)")))
      << w.FormHint();
}

// Each row is one run with a stored set: date prefix and its order,
// self-extractor, store directory names.
TEST_F(BackupWindow, RunsNameTheTargetAsTheSetSays) {
  struct Case {
    const char* name;
    const char* date;
    const char* dm;
    const char* sfx;
    const char* storepath;
    const char* expected;
    const char* entry;
  };
  // dm 1 puts the day first and dm 0 the month. Date 0 drops the prefix. Storepath 1 keeps the
  // data folder's name in entry paths, while storepath 0 stores paths relative to it.
  const Case cases[] = {
      {"day first", "1", "1", "0", "1", "0612data.Zip", "data/alpha.txt"},
      {"month first", "1", "0", "0", "1", "1206data.Zip", "data/alpha.txt"},
      {"no prefix, paths relative to the data folder", "0", "1", "0", "0", "data.Zip",
       "sub/gamma.txt"},
      {"self-extractor", "1", "1", "1", "0", "0612data.Exe", "alpha.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setExplo("date", c.date);
    setExplo("sfx", c.sfx);
    setExplo("storepath", c.storepath);
    platform::IniFile(onC(ini())).writeString("general", "dm", c.dm);
    rememberTarget(onC(target()));
    TSaveForm1& w = openOnData();
    clickZip();
    const std::string made = target() + "/" + c.expected;
    ASSERT_TRUE(hostExists(made));
    // The self-extractor is still tested with unzip, which accepts bytes in front of the archive.
    EXPECT_TRUE(zipTestsOk(made));
    EXPECT_NE(names(made).find(c.entry), std::string::npos) << names(made);
    EXPECT_EQ(w.windowTitle(), "Data saving : End.");
    // Neither the .zip nor the .exe working copy stays without update.
    EXPECT_FALSE(hostExists(prog() + "/Sas_Zip/data.zip"));
    EXPECT_FALSE(hostExists(prog() + "/Sas_Zip/data.exe"));
    if (std::string(c.sfx) == "1") EXPECT_TRUE(logHas("SFX Conversion : "));
    // Each case rewrites all four settings, so a fresh window sees only this row's set.
    window.reset();
  }
}

// With update on, the working archive stays in Sas_Zip. The first run has nothing to update, so
// AddUpdate is off. The second run sets it and picks up the new file.
TEST_F(BackupWindow, UpdateKeepsTheWorkingArchiveAndTheSecondRunUpdatesIt) {
  setExplo("update", "1");
  rememberTarget(onC(target()));
  TSaveForm1& w = openOnData();
  clickZip();
  ASSERT_TRUE(hostExists(prog() + "/Sas_Zip/data.zip"));
  EXPECT_FALSE(w.ZipArchiver1().AddOptions().contains(archive::AddOptsEnum::AddUpdate));
  const std::string firstSummary = w.RunSummary();

  writeFile(data() + "/delta.txt", "a new file for the second run\n");
  clickZip();
  EXPECT_TRUE(w.ZipArchiver1().AddOptions().contains(archive::AddOptsEnum::AddUpdate));
  EXPECT_NE(names(target() + "/0612data.Zip").find("delta.txt"), std::string::npos);
  EXPECT_TRUE(hostExists(prog() + "/Sas_Zip/data.zip"));
  // The archive line of the second run carries the first run's summary.
  EXPECT_TRUE(logHas("] " + firstSummary + " ---> OK "));
}

TEST_F(BackupWindow, FileHeldOpenByAnotherProgramIsListedInUseAndStillArchived) {
  rememberTarget(onC(target()));
  const std::string held = data() + "/beta.txt";
  QProcess holder;
  // The shell opens the file on descriptor 3 before printing ready, so waiting for output means
  // the file is already held when the run starts.
  holder.start("/bin/sh", {"-c", "exec 3<'" + QString::fromStdString(held) + "'; echo ready; sleep 60"});
  ASSERT_TRUE(holder.waitForReadyRead(10000));
  TSaveForm1& w = openOnData();
  clickZip();
  holder.kill();
  holder.waitForFinished();

  const auto inUse = items(w.ListBox2);
  // The held file is listed in use once and still reaches the archive.
  ASSERT_EQ(inUse.size(), 1u) << ::testing::PrintToString(inUse);
  EXPECT_NE(inUse[0].find("beta.txt"), std::string::npos);
  EXPECT_NE(names(target() + "/0612data.Zip").find("beta.txt"), std::string::npos);
  EXPECT_EQ(w.windowTitle(), "Data saving : Failure or Warning message(s)");
  EXPECT_EQ(w.LbResult->text(), " WARNING...File(s) used by an other software.");
  // A line in the in-use list widens the window to 590, and the success line is not logged.
  EXPECT_EQ(w.width(), 590);
  EXPECT_FALSE(logHas("-DATA saving finished : Ok"));
}

TEST_F(BackupWindow, SmallRemovableDriveWithoutRoomGetsNothing) {
  // A simulated stick of 1200 bytes with an old backup on it.
  const std::string stick = scratch / "stick";
  writeFile(stick + "/old.zip", std::string(1000, 'o'));
  // 1200 bytes with 1000 taken leaves 200 free, too little for the archive. The old backup must
  // come through untouched.
  DriveTable::instance().insertMedium('E', stick, "STICK", 1200);
  rememberTarget("E:\\");
  setExplo("level", "1");
  TSaveForm1& w = openOnData();
  clickZip();
  ASSERT_EQ(boxTexts().size(), 1u);
  EXPECT_EQ(boxTexts()[0],
            "Not enough free space on selected disk.\rUse VELOMARK 4.1 to split files easy in "
            "one process.");
  EXPECT_TRUE(logHas("Not enough space on disk. Cancel..."));
  EXPECT_FALSE(hostExists(stick + "/0612data.Zip"));
  EXPECT_EQ(readFile(stick + "/old.zip"), std::string(1000, 'o'));
  EXPECT_FALSE(hostExists(prog() + "/Sas_Zip/data.zip"));
  // Only the log tells: the report is the success one.
  EXPECT_EQ(w.windowTitle(), "Data saving : End.");
  EXPECT_EQ(w.LbResult->text(), "WARNING...Make a new data saving on REMOVABLE medium.");
}

TEST_F(BackupWindow, RemovableTargetWaitsForItsMediumOrStopsOnCancel) {
  const std::string stick = scratch / "stick";
  testsupport::makeFolders(stick);
  DriveTable::instance().insertMedium('E', stick, "STICK", 64 * 1024 * 1024);
  // Inserted and then removed, so drive E exists with no medium in it.
  DriveTable::instance().removeMedium('E');
  rememberTarget("E:\\");
  const std::string prompt =
      "Insert a floppy disk.\r\nIf you cancel (ESC key),\r\nnothing will be saved.";

  TSaveForm1& w = openOnData();
  // The queued Cancel answers the medium prompt. The run stops before any archiving: 300 high, no
  // working archive, and no inclusion filter line.
  ui.answerBoxes({platform::id::Cancel});
  clickZip();
  ASSERT_EQ(boxTexts(), std::vector<std::string>{prompt});
  EXPECT_EQ(ui.boxes[0].style & platform::mb::ButtonsMask, platform::mb::OkCancel);
  EXPECT_EQ(w.height(), 300);  // ended before the archive step
  EXPECT_FALSE(hostExists(prog() + "/Sas_Zip/data.zip"));
  EXPECT_FALSE(logHas("Inclusion filter"));

  // The user puts the stick in while the prompt is up and answers OK.
  ui.boxes.clear();
  // The medium comes back while the prompt is up, so the check after OK finds the drive ready.
  ui.onBox = [&](const platform::ScriptedUi::Box&) -> std::optional<int> {
    DriveTable::instance().reinsertMedium('E', stick);
    return platform::id::Ok;
  };
  clickZip();
  EXPECT_EQ(boxTexts(), std::vector<std::string>{prompt});
  EXPECT_TRUE(zipTestsOk(stick + "/0612data.Zip"));
  // A removable target gets this warning even after a good copy.
  EXPECT_EQ(w.LbResult->text(), "WARNING...Make a new data saving on REMOVABLE medium.");
}

TEST_F(BackupWindow, FloppyTargetShowsTheWorkingArchiveSize) {
  // On A: and B: the label gives the working archive's size, which is gone
  // without update.
  for (const char* update : {"0", "1"}) {
    SCOPED_TRACE(update);
    const std::string floppy = scratch / (std::string("floppy") + update);
    testsupport::makeFolders(floppy);
    DriveTable::instance().insertMedium('A', floppy, "FLOPPY", 1457664);
    setExplo("update", update);
    rememberTarget("A:\\");
    TSaveForm1& w = openOnData();
    clickZip();
    ASSERT_TRUE(zipTestsOk(floppy + "/0612data.Zip"));
    // Without update the working archive is gone, so the label shows " ? " for the size.
    const std::string size =
        *update == '1' ? std::to_string(readFile(prog() + "/Sas_Zip/data.zip").size()) + " Octets"
                       : " ? ";
    EXPECT_EQ(w.LbFileDest->text().toStdString(), "A:\\0612data.Zip  [ " + size + " ]");
    window.reset();
  }
}

TEST_F(BackupWindow, EscapeDuringTheAddAsksAndCancelsOnlyOnYes) {
  for (int answer : {platform::id::No, platform::id::Yes}) {
    SCOPED_TRACE(answer == platform::id::Yes ? "Yes" : "No");
    // An earlier backup of the same name, which a cancelled run must keep.
    writeFile(target() + "/0612data.Zip", "the earlier backup");
    rememberTarget(onC(target()));
    TSaveForm1& w = openOnData();
    bool pressed = false;
    // The hook runs while the window processes events during the run. Escape is pressed once, only
    // while the add is running. The answer is queued first so the question box takes it.
    ui.onProcessMessages = [&] {
      if (!pressed && w.ZipArchiver1().ZipRunning) {
        pressed = true;
        ui.answerBoxes({answer});
        QTest::keyClick(w.EdArchiveName, Qt::Key_Escape);
      }
    };
    clickZip();
    ui.onProcessMessages = nullptr;
    ASSERT_TRUE(pressed);
    ASSERT_FALSE(ui.boxes.empty());
    EXPECT_EQ(ui.boxes[0].text, "Cancel this compression process ?");
    EXPECT_EQ(ui.boxes[0].style & platform::mb::ButtonsMask, platform::mb::YesNo);
    EXPECT_TRUE(w.isVisible());
    // No lets the run finish and replace the earlier file. Yes leaves the earlier backup
    // untouched.
    if (answer == platform::id::No) {
      EXPECT_TRUE(zipTestsOk(target() + "/0612data.Zip"));
      EXPECT_EQ(w.windowTitle(), "Data saving : End.");
    } else {
      EXPECT_EQ(readFile(target() + "/0612data.Zip"), "the earlier backup");
      EXPECT_EQ(w.windowTitle(), "Data saving : Failure or Warning message(s)");
    }
    ui.boxes.clear();
    window.reset();
  }
}

// With close on, a clean run hides the window and still writes the closing banner. A line in the
// in-use list keeps it open.
TEST_F(BackupWindow, AutoCloseOnlyAfterARunWithoutListLines) {
  setExplo("close", "1");
  rememberTarget(onC(target()));
  {
    TSaveForm1& w = openOnData();
    clickZip();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(platform::IniFile(onC(ini())).readString("explo", "close"), "1");
    EXPECT_NE(readFile(logFile()).find("Close VMK_ATLAS"), std::string::npos);
    window.reset();
  }
  QProcess holder;
  holder.start("/bin/sh", {"-c", "exec 3<'" + QString::fromStdString(data() + "/alpha.txt") +
                                     "'; echo ready; sleep 60"});
  ASSERT_TRUE(holder.waitForReadyRead(10000));
  TSaveForm1& w = openOnData();
  clickZip();
  holder.kill();
  holder.waitForFinished();
  EXPECT_EQ(items(w.ListBox2).size(), 1u);
  EXPECT_TRUE(w.isVisible());
}

// With eject on, quitting ejects only the removable E:. DriveReadiness returning 0 means that
// drive is no longer ready. The fixed F: and remote G: stay ready.
TEST_F(BackupWindow, CloseEjectsARemovableTargetAndNeverAFixedOrNetworkOne) {
  const std::string stick = scratch / "stick";
  testsupport::makeFolders(stick);
  DriveTable::instance().insertMedium('E', stick, "STICK", 64 * 1024 * 1024);
  DriveTable::instance().mapDrive(testsupport::realDrive('F', scratch / "fixed"));
  testsupport::makeFolders(scratch / "fixed");
  DriveTable::instance().mapDrive(
      testsupport::realDrive('G', scratch / "share", platform::DriveType::Remote));
  testsupport::makeFolders(scratch / "share");
  setExplo("eject", "1");
  struct Case {
    const char* target;
    char letter;
    bool ejected;
  };
  for (const Case& c :
       {Case{"E:\\", 'E', true}, Case{"F:\\", 'F', false}, Case{"G:\\", 'G', false}}) {
    SCOPED_TRACE(c.target);
    rememberTarget(c.target);
    TSaveForm1& w = openOnData();
    clickZip();
    QTest::mouseClick(w.Lb3Quit, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(util::DriveReadiness(c.letter) == 0, c.ejected);
    window.reset();
  }
  // With the option off, nothing is ejected.
  DriveTable::instance().reinsertMedium('E', stick);
  setExplo("eject", "0");
  rememberTarget("E:\\");
  openOnData();
  window->close();
  EXPECT_NE(util::DriveReadiness('E'), 0);
}

TEST_F(BackupWindow, FailedCopyKeepsThePreviousBackupWhole) {
  writeFile(target() + "/0612data.Zip", "the earlier backup");
  // The passing name of the copy is taken by a folder: the copy cannot be
  // made.
  testsupport::makeFolders(target() + "/0612data.Zip.part");
  rememberTarget(onC(target()));
  TSaveForm1& w = openOnData();
  clickZip();
  EXPECT_EQ(readFile(target() + "/0612data.Zip"), "the earlier backup");
  EXPECT_EQ(items(w.ListBox1), std::vector<std::string>{"Error copy on medium. : -1"});
  EXPECT_EQ(w.LbResult->text(), "WARNING... Error on storage unit. Make a new data saving !");
  EXPECT_EQ(w.width(), 590);
}

// With no date prefix, the target in Sas_Zip gets the working archive's own name, differing only
// in case. The copy is refused with the same error.
TEST_F(BackupWindow, TargetThatIsTheWorkingArchiveIsRefused) {
  setExplo("date", "0");
  rememberTarget(onC(prog()) + "\\Sas_Zip\\");
  TSaveForm1& w = openOnData();
  clickZip();
  EXPECT_EQ(items(w.ListBox1), std::vector<std::string>{"Error copy on medium. : -1"});
  EXPECT_EQ(w.LbResult->text(), "WARNING... Error on storage unit. Make a new data saving !");
}

TEST_F(BackupWindow, PasswordStepUsesTheStoredPasswordUnlessCtrlIsDown) {
  setExplo("pass", "1");
  setExplo("storepath", "0");
  rememberTarget(onC(target()));
  // The stored password is kept encrypted under div/dateinstall. With pass on, it is used without
  // a question.
  platform::IniFile(onC(ini()))
      .writeString("div", "dateinstall", *util::CryptPassword("secret1", "", true));
  TSaveForm1& w = openOnData();
  clickZip();
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(w.ZipArchiver1().Password(), "secret1");
  EXPECT_FALSE(logHas(" Type of a password by user"));
  const std::string made = target() + "/0612data.Zip";
  EXPECT_EQ(commandOutput("unzip -P secret1 -p '" + made + "' beta.txt"),
            "beta beta beta beta\n");

  // The probe makes Ctrl read as down for the rest of the test. The run then asks whether to set a
  // password and takes two typed entries.
  platform::ScopedCtrlKeyProbe ctrl([] { return true; });
  ui.answerBoxes({platform::id::Yes});
  ui.answerPasswords({std::string("other22"), std::string("other22")});
  clickZip();
  ASSERT_FALSE(ui.boxes.empty());
  EXPECT_EQ(ui.boxes[0].text, "Do you want a password for this archive ?");
  EXPECT_TRUE(logHas(" Type of a password by user"));
  EXPECT_EQ(commandOutput("unzip -P other22 -p '" + made + "' beta.txt"),
            "beta beta beta beta\n");
}

// No target was remembered, so the run stops at the first check: one box, no working archive, and
// the window still 300 high.
TEST_F(BackupWindow, EmptyTargetIsRefusedBeforeAnythingIsArchived) {
  TSaveForm1& w = openOnData();
  clickZip();
  ASSERT_EQ(boxTexts().size(), 1u);
  EXPECT_EQ(boxTexts()[0], "Choose a target unit or directory first (box 3).");
  EXPECT_FALSE(hostExists(prog() + "/Sas_Zip/data.zip"));
  EXPECT_EQ(w.height(), 300);
}

TEST_F(BackupWindow, MissingTargetFolderIsCreatedAndLogged) {
  // Both folder levels are missing; the run creates them and logs the creation.
  const std::string deep = scratch / "new/backups";
  rememberTarget(onC(deep));
  openOnData();
  clickZip();
  EXPECT_TRUE(zipTestsOk(deep + "/0612data.Zip"));
  EXPECT_TRUE(logHas(" Create new dir : " + onC(deep) + "\\ ---> OK "));
}

}  // namespace
}  // namespace backup::test
