// The component's outer shape: defaults, property rules, option-set bits,
// the message catalogue, the two ways a message reaches the user, the
// password prompts and file removal.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ArchiverFixture.h"
#include "archive/Messages.h"
#include "platform/File.h"

namespace {

using archive::AddOpts;
using archive::AddOptsEnum;
using archive::EZipArchiver;
using archive::ExtrOpts;
using archive::ExtrOptsEnum;
using archive::SFXOpts;
using archive::SFXOptsEnum;
using archive::TZipArchiver;
using testzip::ArchiverFixture;

// Each property read on a fresh object, with the option sets compared by their stored bit forms.
TEST(ZipArchiverDefaults, EveryPropertyStartsAtItsDefault) {
  TZipArchiver z;
  EXPECT_FALSE(z.Verbose());
  EXPECT_FALSE(z.Trace());
  EXPECT_EQ(z.AddCompLevel(), 9);
  EXPECT_TRUE(z.AddOptions().empty());
  EXPECT_EQ(z.ExtrBaseDir(), "");
  EXPECT_TRUE(z.ExtrOptions().empty());
  EXPECT_EQ(z.SFXOptions().bits(), 0x10);  // SFXCheckSize
  EXPECT_TRUE(z.FSpecArgs().empty());
  EXPECT_FALSE(z.Unattended());
  EXPECT_EQ(z.ZipFileName(), "");
  EXPECT_EQ(z.Password(), "");
  EXPECT_EQ(z.SFXPath(), "VmkSFX.bin");
  EXPECT_EQ(z.DLLDirectory(), "");
  EXPECT_EQ(z.SFXOverWriteMode(), archive::OvrOpts::OvrConfirm);
  EXPECT_EQ(z.SFXCaption(), "Self-extracting Archive");
  EXPECT_EQ(z.SFXDefaultDir(), "");
  EXPECT_EQ(z.SFXCommandLine(), "");
  EXPECT_EQ(z.SFXMessage(), "");
  EXPECT_EQ(z.TempDir(), "");
  EXPECT_EQ(z.KeepFreeOnDisk1(), 0);
  EXPECT_EQ(z.MaxVolumeSize(), 0);
  EXPECT_EQ(z.MinFreeVolumeSize(), 65536);
  EXPECT_TRUE(z.ConfirmErase());
  EXPECT_EQ(z.CodePage(), archive::CodePageOpts::cpAuto);
  EXPECT_EQ(z.HowToDelete(), archive::DeleteOpts::htdAllowUndo);
  EXPECT_EQ(z.VersionInfo(), "1.60 K");
  EXPECT_TRUE(z.SFXIcon().empty());
  EXPECT_EQ(z.AddStoreSuffixes().bits(), 0x07FF);  // every suffix but EXE
  EXPECT_EQ(z.PasswordReqCount(), 1u);
  EXPECT_TRUE(z.FSpecArgsExcl().empty());
  EXPECT_EQ(z.SuccessCount, 0);
  EXPECT_EQ(z.EntryCount(), 0);
}

TEST(ZipArchiverProperties, AssignmentRules) {
  TZipArchiver z;
  // Counts above 15 are clamped to 15 while 3 is kept as given.
  z.SetPasswordReqCount(40);
  EXPECT_EQ(z.PasswordReqCount(), 15u);
  z.SetPasswordReqCount(3);
  EXPECT_EQ(z.PasswordReqCount(), 3u);

  // Only a single trailing backslash is removed.
  z.SetDLLDirectory("C:\\libs\\");
  EXPECT_EQ(z.DLLDirectory(), "C:\\libs");
  z.SetDLLDirectory("C:\\libs\\\\");
  EXPECT_EQ(z.DLLDirectory(), "C:\\libs\\");  // only one backslash goes

  // The version text ignores assignment and stays at its fixed value.
  z.SetVersionInfo("9.99");
  EXPECT_EQ(z.VersionInfo(), "1.60 K");

  // Passwords are cut to 255 bytes; the two-byte character at positions 254 and 255 would be
  // split, so it is dropped whole, leaving 254 bytes.
  z.SetPassword(std::string(300, 'x'));
  EXPECT_EQ(z.Password().size(), 255u);
  // A multi-byte character straddling the limit is dropped whole.
  z.SetPassword(std::string(254, 'x') + "\xC3\xA9");
  EXPECT_EQ(z.Password(), std::string(254, 'x'));
}

TEST(ZipArchiverOptionSets, BitsMatchTheStoredForm) {
  EXPECT_EQ(AddOpts{AddOptsEnum::AddDirNames}.bits(), 0x0001);
  EXPECT_EQ(AddOpts{AddOptsEnum::AddEncrypt}.bits(), 0x0400);
  EXPECT_EQ((AddOpts{AddOptsEnum::AddDiskSpan, AddOptsEnum::AddDiskSpanErase}.bits()), 0x3000);
  EXPECT_EQ(ExtrOpts{ExtrOptsEnum::ExtrTest}.bits(), 0x10);
  EXPECT_EQ(SFXOpts{SFXOptsEnum::SFXNoSuccessMsg}.bits(), 0x20);
  EXPECT_EQ(archive::AddStoreExts{archive::AddStoreSuffixEnum::assEXE}.bits(), 0x0800);
  // 0x0012 decodes to recurse-dirs plus update; removing update leaves 0x0002, which shows that
  // bit belongs to recurse-dirs.
  AddOpts o = AddOpts::fromBits(0x0012);
  EXPECT_TRUE(o.contains(AddOptsEnum::AddRecurseDirs));
  EXPECT_TRUE(o.contains(AddOptsEnum::AddUpdate));
  o -= AddOptsEnum::AddUpdate;
  EXPECT_EQ(o.bits(), 0x0002);
}

TEST(MessageCatalogue, TextsAndFallback) {
  struct Case {
    int id;
    const char* text;
  } cases[] = {
      {10101, "Fatal Error in VMKZIP.DLL: abort exception"},
      {10150, "Erreur - pas de mot de passe donn\xC3\xA9"},
      {10202, "Unknown error in List() function\n"},
      {10801, "Error - On or more of the 4 property strings mentioned below exceeds 255 characters!"},
      {11035, "\nin drive: %s"},
      {11047, "Central directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(archive::messageText(c.id), c.text) << c.id;
  // Every id of the catalogue's range that exists has a text; the rest fall back.
  int present = 0;
  // Counts the ids between the first and last catalogue entries that have a text of their own;
  // 10999 is one without, so messageText falls back to a text naming the missing id.
  for (int id = 10101; id <= 11047; ++id) present += archive::catalogueText(id).has_value();
  EXPECT_EQ(present, 84);
  EXPECT_EQ(archive::messageText(10999),
            "The message table is probably not linked to the executable\n"
            "Missing String ID is: 10999");
  EXPECT_EQ(archive::formatMessage(11034, 2, 5), "Please insert disk volume 2 of 5");
  // The ordinal suffix is fixed text, so 3 yields "3th".
  EXPECT_EQ(archive::formatMessage(11038, 3),
            "This is the 3th disk in a backup set,\nplease insert the last disk of this set");
  // A value with a percent sign is never taken for a format.
  EXPECT_EQ(archive::formatMessage(11003, std::string("%s%n")), "Not a valid drive: %s%n");
}

// Three constructors: an id with a display flag, an id with an int argument and an id with a text
// argument; an id outside the catalogue takes the fallback text.
TEST(EZipArchiverTest, ThreeForms) {
  EZipArchiver plain(11007, false);
  EXPECT_STREQ(plain.what(), "User canceled operation");
  EXPECT_FALSE(plain.DisplayMessage());
  EXPECT_EQ(plain.MessageId(), 11007);
  EZipArchiver withInt(11038, 4);
  EXPECT_TRUE(withInt.DisplayMessage());
  EXPECT_EQ(std::string(withInt.what()).substr(0, 19), "This is the 4th dis");
  EZipArchiver withText(11004, std::string("Q:\\"));
  EXPECT_STREQ(withText.what(), "Drive Q:\\ is NOT defined");
  EZipArchiver missing(12345, 7);
  EXPECT_EQ(std::string(missing.what()).find("Missing String ID is: 12345") != std::string::npos,
            true);
}

using ReportTest = ArchiverFixture;

// ReportMessage shows an Ok box and stores ErrorCode and MessageText; ReportException shows a box
// only when DisplayMessage is true; unattended, neither shows one, yet all five calls reach the
// message event with code 0.
TEST_F(ReportTest, MessagesReachBoxAndEventUnlessUnattended) {
  zip.ReportMessage(10105, "a.txt");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Copying: a.txt");
  EXPECT_EQ(ui.boxes[0].style & platform::mb::ButtonsMask, platform::mb::Ok);
  EXPECT_EQ(zip.ErrorCode, 10105);
  EXPECT_EQ(zip.MessageText, "Copying: a.txt");

  zip.ReportException(EZipArchiver(11007, false));  // a cancel is never shown
  EXPECT_EQ(ui.boxes.size(), 1u);
  zip.ReportException(EZipArchiver(11036, true));
  EXPECT_EQ(ui.boxes.size(), 2u);

  zip.SetUnattended(true);
  zip.ReportMessage(10204);
  zip.ReportException(EZipArchiver(11036, true));
  EXPECT_EQ(ui.boxes.size(), 2u);

  ASSERT_EQ(messages.size(), 5u);
  for (const auto& m : messages) EXPECT_EQ(m.code, 0);
  EXPECT_EQ(messageIds(), (std::vector<int>{10105, 11007, 11036, 10204, 11036}));
  EXPECT_EQ(zip.MessageText, "This archive is not a valid Zip archive");
}

using PasswordTest = ArchiverFixture;

// Two equal entries return the password; differing entries raise message 10104 and return empty; a
// cancelled or empty first entry stops after one dialog.
TEST_F(PasswordTest, AddPasswordAsksTwiceAndCompares) {
  struct Case {
    const char* name;
    std::vector<std::optional<std::string>> entries;
    std::string expected;
    std::vector<int> messageIds;
    size_t dialogs;
  } cases[] = {
      {"two equal entries", {"secret", "secret"}, "secret", {}, 2},
      {"entries differ", {"secret", "Secret"}, "", {10104}, 2},
      {"first cancelled", {std::nullopt}, "", {}, 1},
      {"first empty", {""}, "", {}, 1},
      {"second cancelled", {"secret", std::nullopt}, "", {}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui.passwordPrompts.clear();
    messages.clear();
    // Queues the answers in the order the dialogs will ask for them.
    for (const auto& e : c.entries) ui.answerPasswords({e});
    EXPECT_EQ(zip.PromptAddPassword(), c.expected);
    EXPECT_EQ(messageIds(), c.messageIds);
    ASSERT_EQ(ui.passwordPrompts.size(), c.dialogs);
    EXPECT_EQ(ui.passwordPrompts[0].caption, "Mot de Passe");
    EXPECT_EQ(ui.passwordPrompts[0].prompt, "Entrer votre mot de passe ");
    EXPECT_EQ(ui.passwordPrompts[0].maxLength, 80);
    if (c.dialogs == 2) EXPECT_EQ(ui.passwordPrompts[1].prompt, "Confirmer votre mot de passe ");
  }
  EXPECT_EQ(zip.Password(), "");  // the prompts never store the answer
}

// Unattended, each prompt returns empty without any dialog or box and records one message instead.
TEST_F(PasswordTest, UnattendedPromptsAskNothingAndSaySo) {
  zip.SetUnattended(true);
  EXPECT_EQ(zip.PromptAddPassword(), "");
  EXPECT_EQ(zip.PromptExtractPassword(), "");
  EXPECT_TRUE(ui.passwordPrompts.empty());
  EXPECT_TRUE(ui.boxes.empty());
  ASSERT_EQ(messageIds(), (std::vector<int>{10150, 10151}));
  EXPECT_EQ(messages[1].text, "Erreur - pas de mot de passe donn\xC3\xA9");
}

TEST_F(PasswordTest, ExtractPasswordAsksOnce) {
  ui.answerPasswords({"abc"});
  EXPECT_EQ(zip.PromptExtractPassword(), "abc");
  // A cancelled dialog yields an empty password.
  ui.answerPasswords({std::nullopt});
  EXPECT_EQ(zip.PromptExtractPassword(), "");
  EXPECT_EQ(ui.passwordPrompts.size(), 2u);
}

class RemoveFileTest : public ArchiverFixture {
 protected:
  // Points VMK_TRASH_HOME inside hostDir so undoable removals land in the test's own folder;
  // TearDown unsets it before the base cleanup.
  void SetUp() override {
    ArchiverFixture::SetUp();
    trash = hostDir + "/trash";
    setenv("VMK_TRASH_HOME", trash.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VMK_TRASH_HOME");
    ArchiverFixture::TearDown();
  }
  std::string trash;
};

TEST_F(RemoveFileTest, MissingUndoAndFinal) {
  // A file that does not exist gives -1.
  EXPECT_EQ(zip.RemoveFile(winDir + "\\nothing.txt", archive::DeleteOpts::htdFinal), -1);

  std::string undo = put("undo.txt", "keep me");
  // Undoable removal moves the file into the trash files folder and writes a matching .trashinfo
  // record.
  EXPECT_EQ(zip.RemoveFile(undo, archive::DeleteOpts::htdAllowUndo), 0);
  EXPECT_FALSE(std::filesystem::exists(hostDir + "/undo.txt"));
  EXPECT_TRUE(std::filesystem::exists(trash + "/files/undo.txt"));
  EXPECT_TRUE(std::filesystem::exists(trash + "/info/undo.txt.trashinfo"));

  std::string gone = put("gone.txt", "bye");
  // Final removal deletes the file without touching the trash.
  EXPECT_EQ(zip.RemoveFile(gone, archive::DeleteOpts::htdFinal), 0);
  EXPECT_FALSE(std::filesystem::exists(hostDir + "/gone.txt"));
  EXPECT_FALSE(std::filesystem::exists(trash + "/files/gone.txt"));
}

TEST_F(RemoveFileTest, BareNameIsTakenInTheCurrentFolder) {
  put("bare.txt", "x");
  auto previous = std::filesystem::current_path();
  // The bare name resolves against the current folder; the previous folder is restored before any
  // assert so a failure cannot leave it changed.
  std::filesystem::current_path(hostDir);
  int result = zip.RemoveFile("bare.txt", archive::DeleteOpts::htdFinal);
  std::filesystem::current_path(previous);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(std::filesystem::exists(hostDir + "/bare.txt"));
}

}  // namespace
