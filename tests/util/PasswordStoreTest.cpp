// The permanent password: the dialog on real widgets and the password step,
// with the scripted user interface answering every box.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QGroupBox>
#include <cstdio>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "Scratch.h"
#include "archive/ZipArchiver.h"
#include "platform/KeyState.h"
#include "platform/ProfileString.h"
#include "platform/ScriptedUi.h"
#include "util/Encryp.h"
#include "util/PasswordStep.h"
#include "util/PsswIni.h"

namespace util {
namespace {

using archive::AddOptsEnum;
using testsupport::onC;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// "permanent" scrambled by hand (password routine, empty key).
const std::string kPermanentScrambled = "FA20CE0A3CD60E38ED29";

class PasswordStore : public ::testing::Test {
 protected:
  // Members are built in declaration order, so m_dir exists before the settings path is formed
  // from it, and m_ui exists before m_scoped takes it. From then on, the message boxes and
  // password prompts of the code under test land in m_ui, where the tests count and answer them.
  PasswordStore() : m_scoped(m_ui), m_ini(onC(m_dir / "velomark.ini")) {}
  std::string stored() const { return m_ini.readString("div", "dateinstall", "<none>"); }

  TempDir m_dir;
  platform::ScriptedUi m_ui;
  platform::ScopedUi m_scoped;
  platform::IniFile m_ini;
};

TEST_F(PasswordStore, DialogShowsTheStoredPasswordAndDelay) {
  // The file is written under an upper-case name while the dialog is given the lower-case one, and
  // the values are still expected to be read back. The stored value is the one the Ok test below
  // stores for "secret".
  writeFile(m_dir / "VELOMARK.INI", "[div]\ndateinstall=FA25C16EAB5A85\n[general]\ntimeoutsec=7\n");
  TFormPswIni dialog(onC(m_dir / "velomark.ini"));
  EXPECT_EQ(dialog.windowTitle(), "Type in Zip Password / AutoClose delay");
  EXPECT_EQ(dialog.size(), QSize(360, 304));
  // Both edits show the unscrambled stored password, and the delay comes from timeoutsec.
  EXPECT_EQ(dialog.PasswordEdit()->text(), "secret");
  EXPECT_EQ(dialog.CheckingEdit()->text(), "secret");
  EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dialog.PasswordEdit()->maxLength(), 80);
  EXPECT_EQ(dialog.TimeoutUpDown()->value(), 7);
  EXPECT_EQ(dialog.TimeoutUpDown()->minimum(), 1);
  EXPECT_EQ(dialog.TimeoutUpDown()->maximum(), 60);
  EXPECT_EQ(dialog.OkButton()->text(), "Ok");
  EXPECT_EQ(dialog.EscButton()->text(), "Esc");
}

TEST_F(PasswordStore, ShortOrMissingStoredValueGivesEmptyEditsAndDefaultDelay) {
  // An empty value and two values too short to hold a scrambled password all leave the edits
  // empty. With no timeoutsec key the delay falls back to 20. Unlike a damaged value, none of them
  // raises a box.
  for (const std::string value : {"", "FA", "FA1"}) {
    writeFile(m_dir / "velomark.ini", "[div]\ndateinstall=" + value + "\n");
    TFormPswIni dialog(onC(m_dir / "velomark.ini"));
    EXPECT_EQ(dialog.PasswordEdit()->text(), "") << value;
    EXPECT_EQ(dialog.TimeoutUpDown()->value(), 20);
  }
  EXPECT_TRUE(m_ui.boxes.empty());
}

TEST_F(PasswordStore, OkStoresTheScrambledPasswordAndDelay) {
  // Starts from no settings file at all. The Ok click must create it, store the scrambled form of
  // "secret" and the delay of 45, and accept the dialog without a box.
  TFormPswIni dialog(onC(m_dir / "velomark.ini"));
  dialog.PasswordEdit()->setText("secret");
  dialog.CheckingEdit()->setText("secret");
  dialog.TimeoutUpDown()->setValue(45);
  dialog.OkButton()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(stored(), "FA25C16EAB5A85");
  EXPECT_EQ(m_ini.readInteger("general", "timeoutsec", 0), 45);
  EXPECT_TRUE(m_ui.boxes.empty());
}

TEST_F(PasswordStore, SettingsFileThatReceivesThePasswordIsItsOwnersAlone) {
  // A new file, and one that others could read before.
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "existing file" : "new file");
    // Each pass removes the file first, so the new-file pass never sees what an earlier pass
    // wrote.
    const std::string host = m_dir / "velomark.ini";
    std::remove(host.c_str());
    if (existing) {
      writeFile(host, "[general]\ntimeoutsec=20\n");
      ::chmod(host.c_str(), 0644);
    }
    TFormPswIni dialog(onC(host));
    dialog.PasswordEdit()->setText("secret");
    dialog.CheckingEdit()->setText("secret");
    dialog.OkButton()->click();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(stored(), "FA25C16EAB5A85");
    struct stat st {};
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    // Masking with 07777 keeps every permission bit, set-id and sticky included. The file must end
    // up readable and writable by its owner only, even when it was group- and world-readable
    // before.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
}

TEST_F(PasswordStore, DifferentEntriesAreRefusedAndNothingIsWritten) {
  TFormPswIni dialog(onC(m_dir / "velomark.ini"));
  // The entries differ only in the case of one letter, so the comparison is case-sensitive. After
  // the Ok-only box both edits are cleared, the dialog stays open and no file is created.
  dialog.PasswordEdit()->setText("Secret");
  dialog.CheckingEdit()->setText("secret");
  dialog.BttnOkClick();
  ASSERT_EQ(m_ui.boxes.size(), 1u);
  EXPECT_EQ(m_ui.boxes[0].text, "Inputs differents, resume please.");
  EXPECT_EQ(m_ui.boxes[0].style & platform::mb::ButtonsMask, platform::mb::Ok);
  EXPECT_EQ(dialog.PasswordEdit()->text(), "");
  EXPECT_EQ(dialog.CheckingEdit()->text(), "");
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(testsupport::hostExists(m_dir / "velomark.ini"));
}

TEST_F(PasswordStore, PasswordsTooShortToScrambleAreRefused) {
  TFormPswIni dialog(onC(m_dir / "velomark.ini"));
  // Two characters are refused with a message naming the minimum of three, before anything reaches
  // the disk.
  dialog.PasswordEdit()->setText("ab");
  dialog.CheckingEdit()->setText("ab");
  dialog.BttnOkClick();
  ASSERT_EQ(m_ui.boxes.size(), 1u);
  EXPECT_NE(m_ui.boxes[0].text.find("at least 3"), std::string::npos);
  // Never stored readable.
  EXPECT_FALSE(testsupport::hostExists(m_dir / "velomark.ini"));
}

TEST_F(PasswordStore, EmptyEntriesDeleteThePasswordAndTheNextStepAsks) {
  writeFile(m_dir / "velomark.ini", "[div]\ndateinstall=FA25C16EAB5A85\n");
  {
    TFormPswIni dialog(onC(m_dir / "velomark.ini"));
    dialog.PasswordEdit()->clear();
    dialog.CheckingEdit()->clear();
    dialog.BttnOkClick();
  }
  EXPECT_TRUE(m_ini.valueExists("div", "dateinstall"));
  EXPECT_EQ(stored(), "");

  archive::TZipArchiver zip;
  // With an empty stored value the step falls back to asking. The scripted No answers its one
  // Yes/No box, and the step still succeeds but leaves encryption off and the password empty.
  m_ui.answerBoxes({platform::id::No});
  EXPECT_TRUE(PasswordStep(onC(m_dir / "velomark.ini"), zip));
  ASSERT_EQ(m_ui.boxes.size(), 1u);
  EXPECT_EQ(m_ui.boxes[0].text, "Do you want a password for this archive ?");
  EXPECT_EQ(m_ui.boxes[0].style & platform::mb::ButtonsMask, platform::mb::YesNo);
  EXPECT_FALSE(zip.AddOptions().contains(AddOptsEnum::AddEncrypt));
  EXPECT_EQ(zip.Password(), "");
}

TEST_F(PasswordStore, EscWritesNothingAndADisabledDelayStaysAsStored) {
  // Only a delay of 33 is stored, no password.
  writeFile(m_dir / "velomark.ini", "[general]\ntimeoutsec=33\n");
  {
    TFormPswIni dialog(onC(m_dir / "velomark.ini"));
    dialog.PasswordEdit()->setText("changed");
    dialog.CheckingEdit()->setText("changed");
    dialog.EscButton()->click();
    // Esc rejects the dialog and stores nothing, not even the password typed into both edits.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
  EXPECT_EQ(stored(), "<none>");
  TFormPswIni dialog(onC(m_dir / "velomark.ini"));
  dialog.TimeoutGroup()->setEnabled(false);  // as the backup window opens it
  EXPECT_FALSE(dialog.TimeoutUpDown()->isEnabled());
  dialog.PasswordEdit()->setText("abc");
  dialog.CheckingEdit()->setText("abc");
  // With the delay group disabled, Ok writes the password but leaves timeoutsec at the stored 33
  // instead of taking the spin box value.
  dialog.BttnOkClick();
  EXPECT_EQ(m_ini.readInteger("general", "timeoutsec", 0), 33);
  EXPECT_EQ(stored(), "FA1732DE");
}

TEST_F(PasswordStore, UnwritableSettingsFileIsReportedAndTheDialogStaysOpen) {
  // The folder does not exist, so writing the settings must fail.
  TFormPswIni dialog(onC(m_dir / "no/such/folder/velomark.ini"));
  dialog.PasswordEdit()->setText("abc");
  dialog.CheckingEdit()->setText("abc");
  dialog.BttnOkClick();
  ASSERT_EQ(m_ui.boxes.size(), 1u);
  EXPECT_NE(m_ui.boxes[0].text.find("could not be written"), std::string::npos);
  // The failure is shown in a box and the dialog is not accepted, so the user can try again.
  EXPECT_NE(dialog.result(), QDialog::Accepted);
}

TEST_F(PasswordStore, StoredPasswordIsUsedWithoutAQuestion) {
  // Writes the scrambled form of "permanent" straight into the settings file, without the dialog.
  m_ini.writeString("div", "dateinstall", kPermanentScrambled);
  archive::TZipArchiver zip;
  // For this scope the Ctrl probe reports the key as up, so the stored password is taken as it is.
  const platform::ScopedCtrlKeyProbe ctrl([] { return false; });
  EXPECT_TRUE(PasswordStep(onC(m_dir / "velomark.ini"), zip));
  EXPECT_TRUE(m_ui.boxes.empty());
  EXPECT_TRUE(m_ui.passwordPrompts.empty());
  EXPECT_TRUE(zip.AddOptions().contains(AddOptsEnum::AddEncrypt));
  EXPECT_EQ(zip.Password(), "permanent");
}

TEST_F(PasswordStore, StoredPasswordIsCutTo255Characters) {
  const std::string longOne(300, 'p');
  // CryptPassword's result is dereferenced, so it must succeed for 300 characters. The step then
  // hands the archiver only the first 255.
  m_ini.writeString("div", "dateinstall", *CryptPassword(longOne, "", true));
  archive::TZipArchiver zip;
  EXPECT_TRUE(PasswordStep(onC(m_dir / "velomark.ini"), zip));
  EXPECT_EQ(zip.Password(), std::string(255, 'p'));
}

TEST_F(PasswordStore, CtrlHeldAsksForAnotherPasswordTwice) {
  m_ini.writeString("div", "dateinstall", kPermanentScrambled);
  archive::TZipArchiver zip;
  // With Ctrl held the stored password is set aside. One box, answered Yes, and two password
  // prompts, both answered "once", decide the password for this archive alone.
  const platform::ScopedCtrlKeyProbe ctrl([] { return true; });
  m_ui.answerBoxes({platform::id::Yes});
  m_ui.answerPasswords({std::string("once"), std::string("once")});
  EXPECT_TRUE(PasswordStep(onC(m_dir / "velomark.ini"), zip));
  ASSERT_EQ(m_ui.boxes.size(), 1u);
  EXPECT_EQ(m_ui.passwordPrompts.size(), 2u);
  EXPECT_TRUE(zip.AddOptions().contains(AddOptsEnum::AddEncrypt));
  EXPECT_EQ(zip.Password(), "once");
  // The stored one is untouched.
  EXPECT_EQ(stored(), kPermanentScrambled);
}

TEST_F(PasswordStore, YesWithoutAPasswordLeavesEncryptionOnWithAnEmptyPassword) {
  archive::TZipArchiver zip;
  m_ui.answerBoxes({platform::id::Yes});
  // The only password prompt is answered with no value. Encryption stays on with an empty
  // password, and the step still succeeds.
  m_ui.answerPasswords({std::nullopt});
  EXPECT_TRUE(PasswordStep(onC(m_dir / "velomark.ini"), zip));
  EXPECT_TRUE(zip.AddOptions().contains(AddOptsEnum::AddEncrypt));
  EXPECT_EQ(zip.Password(), "");
}

TEST_F(PasswordStore, DamagedStoredValueStopsTheAdd) {
  // The value is not a readable scrambled password, so the step shows a box saying it is damaged,
  // returns false and leaves encryption off.
  m_ini.writeString("div", "dateinstall", "FAXYZ1");
  archive::TZipArchiver zip;
  EXPECT_FALSE(PasswordStep(onC(m_dir / "velomark.ini"), zip));
  ASSERT_EQ(m_ui.boxes.size(), 1u);
  EXPECT_NE(m_ui.boxes[0].text.find("damaged"), std::string::npos);
  EXPECT_FALSE(zip.AddOptions().contains(AddOptsEnum::AddEncrypt));
  // The dialog says so too, and lets the user store a new one.
  TFormPswIni dialog(onC(m_dir / "velomark.ini"));
  // The step's box is still recorded, so the dialog's own box about the damaged value is the
  // second one.
  EXPECT_EQ(m_ui.boxes.size(), 2u);
  EXPECT_EQ(dialog.PasswordEdit()->text(), "");
}

}  // namespace
}  // namespace util
