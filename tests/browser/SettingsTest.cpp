// The window's settings: defaults at a first start, what Quit writes and
// the next start reads, and a settings file that cannot be written.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMovie>
#include <QTabWidget>
#include <QSpinBox>

#include "BrowserFixture.h"
#include "platform/ProfileString.h"

namespace browser::test {
namespace {

class SettingsTest : public BrowserTest {};

// A first start uses the built-in position, width and control values, and writes no settings file
// until Quit.
TEST_F(SettingsTest, FirstStartDefaultsThenWhatQuitWrote) {
  open(onC(tmp / "a.zip"));
  EXPECT_EQ(form->pos(), QPoint(0, 0));
  EXPECT_EQ(form->width(), 567);
  EXPECT_TRUE(form->formTop->isChecked());
  EXPECT_TRUE(form->CbMsgExtract->isChecked());
  EXPECT_FALSE(form->CBExploExtr->isChecked());
  EXPECT_EQ(form->UpTxComp->value(), 1);
  EXPECT_EQ(form->ComboExtractPath->currentText(), "C:\\");
  EXPECT_EQ(form->ExtractionDirectory(), "C:\\");
  EXPECT_EQ(form->ComboTitre->currentText(), "My programm setup");
  EXPECT_EQ(form->ComboDefDirExtr->currentText(), "TEMP Dir user");
  EXPECT_FALSE(testsupport::hostExists(tmp / "VMK_ATLS.INI"));

  form->move(40, 30);
  form->resize(640, form->height());
  form->UpTxComp->setValue(6);
  form->CbMsgExtract->setChecked(false);
  form->CBExploExtr->setChecked(true);
  // "D:\\Restore" joins the history list, appended after the existing entry, while the edit text
  // is then replaced by a path that is only typed. The list entry and the typed text are saved
  // under different keys, "n1" and "last".
  form->ComboExtractPath->setEditText("D:\\Restore");
  form->ComboExtractPath->addItem("D:\\Restore");
  form->ComboExtractPath->setEditText("E:\\typed only");
  // Quit returns true once its settings are written, and hides the form.
  ASSERT_TRUE(form->Lb3QuitClick());
  EXPECT_FALSE(form->isVisible());

  const platform::IniFile ini(settingsFile());
  EXPECT_EQ(ini.readString("explo", "left"), "40");
  EXPECT_EQ(ini.readString("explo", "top"), "30");
  EXPECT_EQ(ini.readString("explo", "width"), "640");
  EXPECT_EQ(ini.readString("explo", "level"), "6");
  EXPECT_EQ(ini.readString("explo", "msgextr"), "0");
  EXPECT_EQ(ini.readString("explo", "exploextr"), "1");
  EXPECT_EQ(ini.readString("HistoryExtrDir", "n1"), "D:\\Restore");
  EXPECT_EQ(ini.readString("HistoryExtrDir", "last"), "E:\\typed only");
  EXPECT_EQ(ini.readString("HistoryDefExtrDir", "n0"), "TEMP Dir user");
  EXPECT_EQ(ini.readString("titres", "n0"), "My programm setup");

  // A second start on the same settings file restores every value Quit wrote.
  open(onC(tmp / "a.zip"));
  EXPECT_EQ(form->pos(), QPoint(40, 30));
  EXPECT_EQ(form->width(), 640);
  EXPECT_EQ(form->UpTxComp->value(), 6);
  EXPECT_FALSE(form->CbMsgExtract->isChecked());
  EXPECT_TRUE(form->CBExploExtr->isChecked());
  // The typed text comes back as the box's text without joining the list.
  EXPECT_EQ(form->ComboExtractPath->currentText(), "E:\\typed only");
  EXPECT_EQ(form->ComboExtractPath->findText("E:\\typed only"), -1);
  EXPECT_EQ(form->ExtractionDirectory(), "E:\\typed only");
}

// A plain close saves neither position nor size, so the form returns at (0, 0). A menu item's
// state was already written when it was clicked.
TEST_F(SettingsTest, ClosingOtherwiseSavesNothingButTheMenuItems) {
  open(onC(tmp / "a.zip"));
  form->move(25, 25);
  form->MasquerTxComp1->trigger();
  form->close();
  open(onC(tmp / "a.zip"));
  EXPECT_TRUE(form->MasquerTxComp1->isChecked());
  EXPECT_EQ(form->pos(), QPoint(0, 0));
}

TEST_F(SettingsTest, TheLevelIsSharedWithTheBackupWindow) {
  // The value is written before the form opens, and the form reads it from the same "explo" key.
  platform::IniFile(settingsFile()).writeString("explo", "level", "8");
  open(onC(tmp / "a.zip"));
  EXPECT_EQ(form->UpTxComp->value(), 8);
}

TEST_F(SettingsTest, AnUnwritableSettingsFileKeepsTheWindowOpen) {
  // The settings file's folder is a plain file: nothing can be written
  // there, also for a privileged user.
  testsupport::writeFile(tmp / "blocked", "");
  // A plain file named "blocked" stands where the folder should be, so any write to the settings
  // path fails.
  const std::string blocked = onC(tmp / "blocked") + "\\VMK_ATLS.INI";
  form = std::make_unique<TMainForm>(
      MainFormSetup{onC(tmp / "a.zip"), blocked, platform::programDirectory()});
  form->show();
  // A failed write makes Quit return false, keeps the window visible, and shows exactly one box
  // naming the path.
  EXPECT_FALSE(form->Lb3QuitClick());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"Unable to write to " + blocked});

  ui.boxes.clear();
  // A menu item also writes at once, so it reports the same failure.
  form->MasquerDates1->trigger();
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"Unable to write to " + blocked});
}

}  // namespace
}  // namespace browser::test

namespace browser::test {
namespace {

// A one-pixel GIF: the picture a run shows beside the commands.
const unsigned char kTinyGif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xff, 0x80,
    0x40, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

// A GIF placed in the program folder is loaded as the run's animated picture when the form starts
// with the "-!" prefix, which also opens the Extract page.
TEST_F(SettingsTest, TheRunsPictureIsShownWhenItLiesBesideTheProgram) {
  testsupport::writeFile(tmp / "prog/Zip2Files.gif",
                            std::string(reinterpret_cast<const char*>(kTinyGif), sizeof kTinyGif));
  writeZip(tmp / "p.zip", {{"a.txt", "a"}});
  const std::string programDir = onC(tmp / "prog") + "\\";
  // The program folder is given with a trailing backslash, and the picture file is looked up
  // beside it.
  form = std::make_unique<TMainForm>(
      MainFormSetup{"-!" + onC(tmp / "p.zip"), settingsFile(), programDir});
  ASSERT_NE(form->Image1->movie(), nullptr);
  EXPECT_FALSE(form->Image1->movie()->currentPixmap().isNull());
  EXPECT_EQ(form->PageControl1->currentIndex(), static_cast<int>(MainPage::Extract));
  // No default.ico there: the preview stays empty.
  EXPECT_TRUE(form->PreviewIcon().empty());

  // With the "-&" prefix the archive is still loaded with its one entry, but no picture is set.
  form = std::make_unique<TMainForm>(
      MainFormSetup{"-&" + onC(tmp / "p.zip"), settingsFile(), programDir});
  EXPECT_EQ(form->Image1->movie(), nullptr);
  EXPECT_EQ(form->ZipArchiver1().EntryCount(), 1);
}

}  // namespace
}  // namespace browser::test
