// The backup set: what the window derives from its argument and settings,
// the controls that change it, the start guards, the keys and menus, and the
// settings written at close.

#include <QAction>
#include <QMenu>
#include <QStatusBar>
#include <QStatusTipEvent>

#include "BackupFixture.h"
#include <QGroupBox>
#include <QTimer>

#include "platform/KeyState.h"
#include "util/PsswIni.h"

namespace backup::test {
namespace {

// Nothing is typed here: every value is derived at start from the data folder argument and the
// remembered target, so the checks below show the window's defaults. The archive name is the data
// folder's last name, and the file specification is that folder plus \*.*. The working archive
// sits in a Sas_Zip folder beside the program with a lower-case .zip, while the target keeps .Zip.
TEST_F(BackupWindow, StartDerivesTheSetFromTheArgumentAndTheSettings) {
  rememberTarget(onC(target()));  // remembered without its final backslash
  TSaveForm1& w = openOnData();
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.EndRequested());
  EXPECT_EQ(w.windowTitle(), "Daily Data Saving and compression tool.");
  EXPECT_EQ(w.size(), QSize(400, 300));
  EXPECT_EQ(w.DataPath(), onC(data()));
  EXPECT_EQ(w.EdArchiveName->text(), "data");
  EXPECT_EQ(w.FileSpecification(), onC(data()) + "\\*.*");
  // The source label and FileSpecification must agree character for character.
  EXPECT_EQ(w.LbFileRep2Sav->text().toStdString(), w.FileSpecification());
  EXPECT_EQ(w.WorkingArchive(), onC(prog()) + "\\Sas_Zip\\data.zip");
  // The window creates the Sas_Zip folder at start; the check looks at the host path, not the C:
  // form.
  EXPECT_TRUE(hostExists(prog() + "/Sas_Zip"));
  // Defaults of a missing settings file: day first, date on, no sfx.
  EXPECT_EQ(w.TargetFile(), onC(target()) + "\\0612data.Zip");
  // The destination label mirrors TargetFile exactly, including the backslash added to the
  // remembered folder.
  EXPECT_EQ(w.LbFileDest->text().toStdString(), w.TargetFile());
  EXPECT_TRUE(w.CbSubDir->isChecked());
  EXPECT_TRUE(w.CbPath->isChecked());
  // Level 1 is the compression the window shows when no level is stored.
  EXPECT_EQ(w.UpTxComp->value(), 1);
  // The window's own hint is deciphered from its stored form.
  EXPECT_EQ(w.FormHint(), "|One click folder backups.");
}

// Each row changes the set through the controls and menus as a user does.
TEST_F(BackupWindow, TargetNameFollowsDatePrefixOrderAndSelfExtractor) {
  // One row per combination: whether the date prefix is on, how many times the order item is
  // chosen, whether a self-extractor is made, and the target file name that must result.
  struct Case {
    const char* name;
    bool dateOn;
    int orderClicks;  // menu choices of an order item (each one swaps)
    bool sfx;
    const char* expected;
  };
  // An odd number of order choices leaves month first, so 0612 becomes 1206; an even number comes
  // back to day first. The self-extractor changes only the extension, .Zip to .Exe. Without a date
  // prefix the order still flips but no longer shows in the name.
  const Case cases[] = {
      {"day first", true, 0, false, "0612data.Zip"},
      {"month first after choosing the checked JJMM", true, 1, false, "1206data.Zip"},
      {"back to day first", true, 2, false, "0612data.Zip"},
      {"self-extractor", true, 0, true, "0612data.Exe"},
      {"no date prefix", false, 0, false, "data.Zip"},
      {"no date, month first, self-extractor", false, 1, true, "data.Exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from day first (dm 1), so the click count alone decides the order; the check
    // below expects dm to read 0 after one choice and 1 again after two.
    platform::IniFile(onC(ini())).writeString("general", "dm", "1");
    // Here the remembered target ends in a backslash, and the expected name still has a single one
    // between folder and file.
    rememberTarget(onC(target()) + "\\");
    TSaveForm1& w = openOnData();
    // A click toggles the box, so it is clicked only when its state differs from the row's.
    if (w.CBDatePrefix->isChecked() != c.dateOn) QTest::mouseClick(w.CBDatePrefix, Qt::LeftButton);
    for (int i = 0; i < c.orderClicks; ++i) {
      // aboutToShow is emitted before each choice, as opening the menu does, so the items are set
      // up as the user would see them.
      w.FormatDate->aboutToShow();
      w.JJMM->trigger();  // the item that is checked at first
    }
    if (w.CBExe->isChecked() != c.sfx) QTest::mouseClick(w.CBExe, Qt::LeftButton);
    EXPECT_EQ(w.TargetFile(), onC(target()) + "\\" + c.expected);
    // The working archive keeps the plain lower-case name whatever the prefix, order or extension.
    EXPECT_EQ(w.WorkingArchive(), onC(prog()) + "\\Sas_Zip\\data.zip");
    EXPECT_EQ(platform::IniFile(onC(ini())).readString("general", "dm"),
              c.orderClicks % 2 ? "0" : "1");
    // The window is destroyed so that the next row opens a fresh one, which reads the settings
    // again.
    window.reset();
  }
}

// Both item texts carry a worked example for today, the same day and month in opposite orders, so
// the user sees which order each choice gives.
TEST_F(BackupWindow, DateMenuShowsExamplesOfTodayInBothOrders) {
  TSaveForm1& w = openOnData();
  w.FormatDate->aboutToShow();
  EXPECT_EQ(w.JJMM->text(), "DayMonthArchive.zip -> 0612MyDatas.zip");
  EXPECT_EQ(w.MMJJ->text(), "MonthDayArchive.zip -> 1206MyDatas.zip");
}

// Each bad argument must end the program at start. The window stays hidden, asks to end and shows
// exactly one box, and after closing it leaves neither a settings file nor a log behind.
TEST_F(BackupWindow, WholeDiskAndMissingFolderEndTheProgramWithoutWindowOrSettings) {
  struct Case {
    std::string argument;
    std::string box;
  };
  // A drive root with its backslash gets the full refusal. The bare drive is checked only for the
  // first sentence, and a missing folder only for the text that follows its path.
  const Case cases[] = {
      {"-#C:\\",
       "Oua.. Your are a cold-blooded user ;-).\r\rSorry this tool is not made to backup your "
       "entire Hard disk."},
      {"-#C:", "Oua.. Your are a cold-blooded user ;-)."},
      {"-#" + onC(scratch / "nothing-here"), "is not an existing folder."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    // Boxes are cleared per row so the count of one belongs to this argument alone.
    ui.boxes.clear();
    TSaveForm1& w = open(c.argument);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.EndRequested());
    ASSERT_EQ(ui.boxes.size(), 1u);
    // The box text is searched, not compared, since it may hold more than the expected part; on
    // failure the whole text is printed.
    EXPECT_NE(ui.boxes[0].text.find(c.box), std::string::npos) << ui.boxes[0].text;
    // The missing files are checked only after close and destruction, since settings are written
    // at close.
    window->close();
    window.reset();
    EXPECT_FALSE(hostExists(ini()));
    EXPECT_FALSE(hostExists(logFile()));
  }
}

// Typing as the keyboard does, also characters QTest has no key for.
void typeText(QWidget* widget, const QString& text) {
  // Each character is sent to the widget as a press and a release carrying its text. Characters
  // beyond ASCII get Qt::Key_unknown, so the widget's filter has only the text to judge them by.
  for (const QChar c : text) {
    // For ASCII the key code comes from QKeySequence parsing the single character.
    QKeyEvent press(QEvent::KeyPress, c.unicode() < 128 ? QKeySequence(QString(c))[0].key() : Qt::Key_unknown,
                    Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    // The release repeats the press's key and text so the pair matches.
    QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

TEST_F(BackupWindow, KeyFilterRefusesCharactersUnsafeInNames) {
  TSaveForm1& w = openOnData();
  w.EdArchiveName->clear();
  typeText(w.EdArchiveName, QString::fromUtf8("My?(Data)_1 \u00e9t\u00e9+x~@!"));
  EXPECT_EQ(w.EdArchiveName->text(), "MyData_1 tx~@!");
  w.ComboWildCar->lineEdit()->clear();
  QTest::keyClicks(w.ComboWildCar->lineEdit(), "*.t?t;\"");
  EXPECT_EQ(w.ComboWildCar->currentText(), "*.tt");
  w.ComboPath->lineEdit()->clear();
  QTest::keyClicks(w.ComboPath->lineEdit(), "C:\\tmp/x<y>");
  EXPECT_EQ(w.ComboPath->currentText(), "C:\\tmpxy");
  // Enter adds the text to the box's history.
  QTest::keyClick(w.ComboPath->lineEdit(), Qt::Key_Return);
  EXPECT_NE(w.ComboPath->findText("C:\\tmpxy"), -1);
  // TargetDirectory follows the box text and ends it with a backslash.
  EXPECT_EQ(w.TargetDirectory(), "C:\\tmpxy\\");
}

// F5 toggles the width between 400 and 590 from whichever control has the focus, and a click on
// the details label does the same. Each press swaps the width, so every second press returns it to
// 400.
TEST_F(BackupWindow, WindowKeysAndDetailsToggleTheWidth) {
  TSaveForm1& w = openOnData();
  QTest::keyClick(w.EdArchiveName, Qt::Key_F5);
  EXPECT_EQ(w.width(), 590);
  QTest::keyClick(w.ComboWildCar->lineEdit(), Qt::Key_F5);
  EXPECT_EQ(w.width(), 400);
  QTest::mouseClick(w.Lb3Details, Qt::LeftButton);
  EXPECT_EQ(w.width(), 590);
  QTest::mouseClick(w.Lb3Details, Qt::LeftButton);
  EXPECT_EQ(w.width(), 400);
}

// The desktop opener is replaced by a script that appends each requested path as a line to a
// record file, so openings can be counted and read back.
TEST_F(BackupWindow, FunctionKeysOpenWorkingTargetAndSettingsFolders) {
  const std::string record = scratch / "opened.txt";
  const std::string opener =
      writeFile(scratch / "opener.sh", "#!/bin/sh\necho \"$1\" >> '" + record + "'\n");
  ASSERT_EQ(std::system(("chmod +x '" + opener + "'").c_str()), 0);
  testsupport::EnvGuard env("VMK_DESKTOP_OPENER", opener);
  // No program is associated with INI files here.
  testsupport::makeFolders(scratch / "xdg");
  // All four XDG variables point at the same empty folder, so nothing from the host's own desktop
  // settings is found.
  testsupport::EnvGuard configHome("XDG_CONFIG_HOME", scratch / "xdg");
  testsupport::EnvGuard configDirs("XDG_CONFIG_DIRS", scratch / "xdg");
  testsupport::EnvGuard dataHome("XDG_DATA_HOME", scratch / "xdg");
  testsupport::EnvGuard dataDirs("XDG_DATA_DIRS", scratch / "xdg");
  rememberTarget(onC(target()));
  TSaveForm1& w = openOnData();
  // The image is given a size and a place so the mouse click, aimed at its centre, lands on it.
  w.Image1->setGeometry(6, 258, 22, 22);
  // F9, F10 and F11 plus the image click make four openings, which the wait below counts.
  for (Qt::Key key : {Qt::Key_F9, Qt::Key_F10, Qt::Key_F11}) QTest::keyClick(w.EdArchiveName, key);
  QTest::mouseClick(w.Image1, Qt::LeftButton);
  auto lines = [&] {
    const std::string text = readFile(record);
    return std::count(text.begin(), text.end(), '\n');
  };
  // Opening does not wait for the opener, so the record is polled up to 100 times at 50 ms, about
  // five seconds, until it has four lines.
  for (int i = 0; i < 100 && lines() < 4; ++i) QTest::qWait(50);
  const std::string opened = readFile(record);
  // The order of openings is not checked; each expected path only has to appear somewhere in the
  // record.
  EXPECT_NE(opened.find(prog() + "/Sas_Zip"), std::string::npos) << opened;
  EXPECT_NE(opened.find(target()), std::string::npos) << opened;
  EXPECT_NE(opened.find(ini()), std::string::npos) << opened;
  // Opening the target is also written to the log with its C: path.
  EXPECT_TRUE(logHas("-Open explorer : " + onC(target())));
}

// Stored values are read into the controls at start, and the settings the controls hold are
// written back when the window closes.
TEST_F(BackupWindow, SettingsAreReadAtStartAndWrittenAtClose) {
  setExplo("level", "7");
  setExplo("sfx", "1");
  setExplo("update", "5");  // any non-zero number is true
  rememberTarget(onC(target()));
  platform::IniFile(onC(ini())).writeString("HWC", "n0", "*.txt");
  platform::IniFile(onC(ini())).writeString("HWC", "last", "*.txt");
  TSaveForm1& w = openOnData();
  EXPECT_EQ(w.UpTxComp->value(), 7);
  EXPECT_TRUE(w.CBExe->isChecked());
  EXPECT_TRUE(w.CbUpdateZip->isChecked());
  EXPECT_TRUE(w.CbSubDir->isChecked());  // missing key: on
  EXPECT_EQ(w.ComboWildCar->currentText(), "*.txt");
  // The self-extractor setting also shows as the .Exe extension label.
  EXPECT_EQ(w.LbZipExt->text(), ".Exe");

  // Between start and close: level 4, eject switched on by one click, and path storage switched
  // off.
  w.UpTxComp->setValue(4);
  QTest::mouseClick(w.CbEject, Qt::LeftButton);
  QTest::mouseClick(w.CbPath, Qt::LeftButton);
  QTest::keyClick(w.EdArchiveName, Qt::Key_Escape);  // the close action
  EXPECT_FALSE(w.isVisible());
  const platform::IniFile settings(onC(ini()));
  // "level" is the key the browser window reads for its own level too.
  EXPECT_EQ(settings.readString("explo", "level"), "4");
  EXPECT_EQ(settings.readString("explo", "eject"), "1");
  EXPECT_EQ(settings.readString("explo", "storepath"), "0");
  // Update was read as 5 but is written back as 1, so the value is saved from the check box, not
  // copied.
  EXPECT_EQ(settings.readString("explo", "update"), "1");
  // close is written as 0 although this test never set it.
  EXPECT_EQ(settings.readString("explo", "close"), "0");
  // The target is written as it was remembered, without a final backslash.
  EXPECT_EQ(settings.readString("HistoryShelDir", "last"), onC(target()));
  EXPECT_EQ(settings.readString("HWC", "last"), "*.txt");
}

// A VELOMARK.INI in the program folder wins over the fixture's settings file: SettingsFile names
// it, and the control shows its level 9.
TEST_F(BackupWindow, CompanionSettingsFileIsPreferredWhenPresent) {
  writeFile(prog() + "/VELOMARK.INI", "[explo]\nlevel=9\n");
  TSaveForm1& w = openOnData();
  EXPECT_EQ(w.SettingsFile(), onC(prog()) + "\\VELOMARK.INI");
  EXPECT_EQ(w.UpTxComp->value(), 9);
}

// A status tip event, as Qt sends on hover, puts the control's hint in the status bar. CBExe has
// no tooltip, while CbSubDir has one. Turning hints off through the menu stores vhint 0 and leaves
// the bar empty for later tips.
TEST_F(BackupWindow, HintsGoToTheStatusBarAndCanBeSwitchedOff) {
  TSaveForm1& w = openOnData();
  QStatusTipEvent tip(w.CBExe->statusTip());
  QApplication::sendEvent(w.CBExe, &tip);
  EXPECT_EQ(w.StatusBar1->currentMessage(), "Create a self-extracting zip file.");
  EXPECT_TRUE(w.CBExe->toolTip().isEmpty());
  EXPECT_EQ(w.CbSubDir->toolTip(), "Store all recursive directories.");
  w.AffichageHint->trigger();
  EXPECT_EQ(platform::IniFile(onC(ini())).readString("general", "vhint"), "0");
  QStatusTipEvent again(w.CbUpdateZip->statusTip());
  QApplication::sendEvent(w.CbUpdateZip, &again);
  EXPECT_TRUE(w.StatusBar1->currentMessage().isEmpty());
}

TEST_F(BackupWindow, FilterHistoryBrowseAndDriveReset) {
  TSaveForm1& w = openOnData();
  // Double click on "Filters :  " empties the filter history.
  w.ComboWildCar->addItem("*.doc");
  // The double click also resets the filter text to *.*.
  QTest::mouseDClick(w.LbFiltre, Qt::LeftButton);
  EXPECT_EQ(w.ComboWildCar->count(), 0);
  EXPECT_EQ(w.ComboWildCar->currentText(), "*.*");
  // Browse: the chosen folder, or C:\ when cancelled.
  dialogs.answerFolders({platform::FolderChoice{onC(target()), "target"}, std::nullopt});
  // The folder answers are queued: a chosen folder for this click, and nothing, as on cancel, for
  // the next.
  QTest::mouseClick(w.Bttn3dBrowseFolder, Qt::LeftButton);
  // The chosen folder becomes the target with a final backslash and is put in the path box.
  EXPECT_EQ(w.TargetDirectory(), onC(target()) + "\\");
  EXPECT_EQ(w.ComboPath->currentText().toStdString(), onC(target()) + "\\");
  QTest::mouseClick(w.Bttn3dBrowseFolder, Qt::LeftButton);
  EXPECT_EQ(w.TargetDirectory(), "C:\\");
  EXPECT_EQ(w.ComboPath->count(), 2);
  // "-": the history becomes the list of drives.
  QTest::mouseClick(w.Bttn3DDelComboPath, Qt::LeftButton);
  EXPECT_EQ(w.ComboPath->count(), 1);
  EXPECT_EQ(w.ComboPath->itemText(0), "C:\\");
}

// The dialog is modal, so trigger does not return until it closes. The zero timer runs inside the
// dialog's event loop, checks the dialog and rejects it so the test can go on.
TEST_F(BackupWindow, CtrlPOpensThePermanentPasswordDialog) {
  TSaveForm1& w = openOnData();
  bool shown = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    shown = dialog != nullptr;
    // For the permanent store the timeout group must be disabled.
    if (auto* store = qobject_cast<util::TFormPswIni*>(dialog))
      EXPECT_FALSE(store->TimeoutGroup()->isEnabled());
    if (dialog) dialog->reject();
  });
  w.StorePassword->trigger();
  // shown is set only inside the timer, so it proves the dialog was up while trigger ran.
  EXPECT_TRUE(shown);
  EXPECT_EQ(w.StorePassword->shortcut(), QKeySequence("Ctrl+P"));
}

}  // namespace
}  // namespace backup::test
