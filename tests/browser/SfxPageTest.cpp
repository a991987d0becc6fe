// The self-extractor pages: the conversion's properties filled from the
// controls, both conversions with their questions, and the icon preview.

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "BrowserFixture.h"
#include "archive/PeIcon.h"
#include "browser/IconSource.h"
#include "platform/File.h"

namespace browser::test {
namespace {

using platform::id::No;
using platform::id::Yes;
using archive::SFXOptsEnum;

class SfxPageTest : public BrowserTest {
 protected:
  // The path of the self-extractor stub beside the program; tests that convert or read icons from
  // it skip when it is absent.
  std::string stub() const { return platform::programDirectory() + "VMKSFX.BIN"; }
  // Two entries, one inside folder Doc, so a command line can include a folder.
  std::string archiveWithDoc(const std::string& name) {
    const std::string path = tmp / name;
    writeZip(path, {{"Doc\\ReadMe.txt", "read me"}, {"setup.ini", "[x]"}});
    return path;
  }
  // Rows between the title and "Total" are searched by name; the match becomes the current row
  // before the double-click handler runs. With no match, the handler uses whatever row is current.
  void doubleClickRow(const std::string& file) {
    for (int r = 1; r < rows() - 1; ++r)
      if (cell(0, r).toStdString() == file) form->StringGrid1->SetRow(r);
    form->StringGrid1DblClick();
  }
};

// The "TEMP Dir user" token anywhere in the default folder text becomes "><", and a typed folder
// is kept as given. The command line is "><" plus the double-clicked file's upper-cased path, only
// when run-after is on. The message is empty when its group is off, gets a leading control byte
// for Yes/No and Ok/Esc, and has none for plain Ok.
TEST_F(SfxPageTest, ThePropertiesComeFromTheControls) {
  struct Case {
    const char* name;
    const char* defaultDir;
    bool runAfter;
    bool doubleClick;
    bool messageGroup;
    // A pointer to the TMainForm member holding the message button each case selects.
    QCheckBox* TMainForm::*buttons;
    const char* expectedDir;
    const char* expectedCommand;
    const char* expectedMessage;
  };
  const Case cases[] = {
      {"temp folder token, run after a double-clicked file, Yes No message", "TEMP Dir user",
       true, true, true, &TMainForm::CbYesNo, "><", "><DOC\\README.TXT", "\x02Proceed?"},
      {"token also inside a longer text; run after without a double click", "in TEMP Dir user!",
       true, false, true, &TMainForm::CbOkEsc, "><", "", "\x01Proceed?"},
      {"a typed folder as it is; no run after; group off", "C:\\Programs\\Mine", false, true,
       false, &TMainForm::CbYesNo, "C:\\Programs\\Mine", "", ""},
      {"plain Ok message", "D:\\", false, false, true, &TMainForm::CbOk, "D:\\", "",
       "Proceed?"},
  };
  int n = 0;
  for (const auto& c : cases) {
    openArchive(archiveWithDoc("case" + std::to_string(n++) + ".zip"));
    form->ComboDefDirExtr->setEditText(c.defaultDir);
    form->CbRunAFile->setChecked(c.runAfter);
    if (c.doubleClick) doubleClickRow("ReadMe.txt");
    form->GbMsgSfx->setChecked(c.messageGroup);
    (form.get()->*(c.buttons))->click();
    if (!(form.get()->*(c.buttons))->isChecked()) (form.get()->*(c.buttons))->click();
    form->EdMsgSfx->setText("Proceed?");
    form->ComboTitre->setEditText("Our setup");
    // ZipToExe copies the page's controls into the archiver's SFX properties, which the checks
    // below read.
    form->ZipToExe();
    const archive::TZipArchiver& z = form->ZipArchiver1();
    EXPECT_EQ(z.SFXDefaultDir(), c.expectedDir) << c.name;
    EXPECT_EQ(z.SFXCommandLine(), c.expectedCommand) << c.name;
    EXPECT_EQ(z.SFXMessage(), c.expectedMessage) << c.name;
    EXPECT_EQ(z.SFXCaption(), "Our setup") << c.name;
    // Defaults: ask-files is set while its box is unchecked, size checking is off, the success
    // message is kept, and overwrites are confirmed.
    EXPECT_EQ(z.SFXOptions().contains(SFXOptsEnum::SFXAskCmdLine), c.runAfter) << c.name;
    EXPECT_TRUE(z.SFXOptions().contains(SFXOptsEnum::SFXAskFiles)) << c.name;
    EXPECT_FALSE(z.SFXOptions().contains(SFXOptsEnum::SFXCheckSize)) << c.name;
    EXPECT_FALSE(z.SFXOptions().contains(SFXOptsEnum::SFXNoSuccessMsg)) << c.name;
    EXPECT_EQ(z.SFXOverWriteMode(), archive::OvrOpts::OvrConfirm) << c.name;
  }
  EXPECT_EQ(form->EDCmdLn->text(), "Double click on file to run after extraction.");

  // The other boxes, all turned the other way.
  openArchive(archiveWithDoc("other.zip"));
  form->CbAskFiles->setChecked(true);
  form->CbAutoRun->setChecked(true);
  form->CbSuccesMsg->setChecked(false);
  form->CBForceOverWrite->setChecked(true);
  form->ZipToExe();
  const archive::SFXOpts o = form->ZipArchiver1().SFXOptions();
  EXPECT_FALSE(o.contains(SFXOptsEnum::SFXAskFiles));
  EXPECT_TRUE(o.contains(SFXOptsEnum::SFXAutoRun));
  EXPECT_TRUE(o.contains(SFXOptsEnum::SFXNoSuccessMsg));
  EXPECT_TRUE(o.contains(SFXOptsEnum::SFXHideOverWriteBox));
  EXPECT_EQ(form->ZipArchiver1().SFXOverWriteMode(), archive::OvrOpts::OvrAlways);
}

// The buttons act as one group, but clicking the checked one leaves none checked; turning the
// group off disables the message text.
TEST_F(SfxPageTest, MessageButtonsAreExclusiveButMayAllBeOff) {
  openArchive(archiveWithDoc("m.zip"));
  form->GbMsgSfx->setChecked(true);
  EXPECT_TRUE(form->CbOk->isChecked());
  form->CbYesNo->click();
  EXPECT_FALSE(form->CbOk->isChecked());
  EXPECT_TRUE(form->CbYesNo->isChecked());
  form->CbYesNo->click();
  EXPECT_FALSE(form->CbOk->isChecked() || form->CbOkEsc->isChecked() || form->CbYesNo->isChecked());
  form->GbMsgSfx->setChecked(false);
  EXPECT_FALSE(form->EdMsgSfx->isEnabled());
}

TEST_F(SfxPageTest, ToExeAndBackWithTheirQuestions) {
  if (!platform::fileExists(stub())) GTEST_SKIP() << "no VMKSFX.BIN in this build";
  const std::string zip = archiveWithDoc("conv.zip");
  openArchive(zip);
  // "No" declines the test run offered once the conversion finishes.
  ui.answerBoxes({No});  // no test run now
  form->Bttn3dEXE->click();
  EXPECT_EQ(boxTexts(), std::vector<std::string>{
                            "Your file is now a self-extracting archive.\rMake a test now ?"});
  // The archive becomes conv.EXE, with the name shown in upper case. The zip is removed and both
  // entries are still read from the program.
  EXPECT_EQ(form->ZipArchiver1().ZipFileName(), onC(tmp / "conv.EXE"));
  EXPECT_EQ(form->lb3dZipFileName->text().toStdString(), onC(tmp / "conv.EXE"));
  EXPECT_TRUE(testsupport::hostExists(tmp / "conv.exe"));
  EXPECT_FALSE(testsupport::hostExists(zip));
  EXPECT_EQ(form->ZipArchiver1().EntryCount(), 2);

  // The .exe exists now: declining its overwrite converts nothing.
  ui.boxes.clear();
  ui.answerBoxes({No});
  // With conv.exe present, declining the overwrite question leaves the archiver on the same
  // program.
  form->ClicBtn3dEXE();
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"[ " + onC(tmp / "conv.exe") +
                                                 " ] already exist. Do you want to overwrite ?"});
  EXPECT_EQ(form->ZipArchiver1().ZipFileName(), onC(tmp / "conv.EXE"));

  // Opened on the program, as "Exe To Zip" does: back to a zip.
  open("-&" + onC(tmp / "conv.exe"));
  EXPECT_EQ(form->PageControl1->currentIndex(), static_cast<int>(MainPage::ZipExe));
  ui.boxes.clear();
  form->Bttn3dZIP->click();
  EXPECT_EQ(boxTexts(), std::vector<std::string>{" ZIP format restauration done."});
  EXPECT_EQ(ui.boxes[0].style, platform::mb::Ok | platform::mb::IconInformation);
  EXPECT_TRUE(platform::fileExists(onC(tmp / "conv.ZIP")));
  EXPECT_EQ(form->ZipArchiver1().ZipFileName(), onC(tmp / "conv.ZIP"));
  EXPECT_EQ(form->ZipArchiver1().EntryCount(), 2);
}

TEST_F(SfxPageTest, TheIconPreviewFromIconFilesAndPrograms) {
  if (!platform::fileExists(stub())) GTEST_SKIP() << "no VMKSFX.BIN in this build";
  openArchive(archiveWithDoc("i.zip"));
  // default.ico beside the program is shown from the start.
  EXPECT_FALSE(form->PreviewIcon().empty());
  EXPECT_FALSE(form->Image2->pixmap().isNull());

  // A program: its icon number 0, then one past its last icon.
  dialogs.answerFiles({std::vector<std::string>{stub()}});
  form->BrowseIcoClick();
  EXPECT_EQ(dialogs.requests.back().filter,
            "All files with icons|*.ico;*.dll;*.exe;*.cur;*.ani;*.icl;*.ica");
  EXPECT_TRUE(form->IconIndexUD->isEnabled());
  ASSERT_FALSE(form->PreviewIcon().empty());
  form->IconIndexUD->setValue(5);
  EXPECT_TRUE(form->PreviewIcon().empty());
  EXPECT_TRUE(form->Image2->pixmap().isNull());
  form->ZipToExe();
  EXPECT_TRUE(form->ZipArchiver1().SFXIcon().empty());

  // An .ico file: index box back to 0 and disabled; the icon is what the
  // stub can carry.
  dialogs.answerFiles({std::vector<std::string>{platform::programDirectory() + "default.ico"}});
  form->BrowseIcoClick();
  EXPECT_EQ(form->IconIndexUD->value(), 0);
  EXPECT_FALSE(form->IconIndexUD->isEnabled());
  EXPECT_EQ(form->ZipArchiver1().SFXIcon().size(), archive::kSfxIconFileSize);
}

// ToSfxIcon turns a 48x48 true-colour icon into a 32x32 image that keeps its colour, returns an
// icon already in that form unchanged, and returns nothing for bytes that are not an icon.
TEST_F(SfxPageTest, AnyIconIsBroughtToTheStubsForm) {
  // A 48x48 true-colour icon drawn here becomes one 32x32 16-colour image.
  QImage image(48, 48, QImage::Format_ARGB32);
  image.fill(QColor(255, 0, 0));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "ICO"));
  const archive::TIcon icon(bytes.begin(), bytes.end());
  const archive::TIcon sfx = ToSfxIcon(icon);
  ASSERT_EQ(sfx.size(), archive::kSfxIconFileSize);
  QImage back;
  ASSERT_TRUE(back.loadFromData(sfx.data(), static_cast<int>(sfx.size()), "ICO"));
  EXPECT_EQ(back.size(), QSize(32, 32));
  EXPECT_EQ(QColor(back.pixel(10, 10)), QColor(255, 0, 0));
  EXPECT_EQ(ToSfxIcon(sfx), sfx);
  EXPECT_TRUE(ToSfxIcon({1, 2, 3}).empty());
}

}  // namespace
}  // namespace browser::test
