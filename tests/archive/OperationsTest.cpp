// Add, Delete, Extract and CopyArchiveFile: their preconditions and
// messages, what reaches the library's record, the lists they empty or keep,
// and whole runs through the real libraries beside the test program.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "BridgeFixture.h"
#include "platform/File.h"

namespace {

using archive::AddOpts;
using archive::AddOptsEnum;
using archive::ExtrOpts;
using archive::ExtrOptsEnum;
using archive::LibraryKind;
using testzip::BridgeFixture;

using testzip::readFile;

class OperationsTest : public BridgeFixture {
 protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    // Saved because Extract with a base folder and the real-library runs change the current
    // folder; TearDown puts it back for later tests.
    previousFolder = std::filesystem::current_path();
  }
  void TearDown() override {
    std::filesystem::current_path(previousFolder);
    BridgeFixture::TearDown();
  }
  // Reads a 32-bit value at byte offset at in the record the fake library captured.
  int32_t field(const fake::State& s, size_t at) { return vmklib::get32(s.record.data(), at); }

  std::filesystem::path previousFolder;
};

// Each case breaks one precondition: exactly one message with the expected ErrorCode, SuccessCount
// stays 0, one box appears unless the run is unattended, and neither library gets loaded.
TEST_F(OperationsTest, PreconditionsReportAndCallNothing) {
  std::string existing = put("a.zip", testzip::Builder{}.build());
  using archive::TZipArchiver;
  struct Case {
    const char* name;
    std::function<void(TZipArchiver&)> run;
    int id;
    bool listsKept;
  } cases[] = {
      {"add without files", [&](TZipArchiver& z) { z.Add(); }, 10301, true},
      {"add without archive name",
       [&](TZipArchiver& z) {
         z.SetFSpecArgs({"x"});
         z.Add();
       },
       10102, true},
      {"unattended encrypted add without password",
       [&](TZipArchiver& z) {
         z.SetUnattended(true);
         z.SetZipFileName(existing);
         z.SetFSpecArgs({"x"});
         z.SetAddOptions(AddOpts{AddOptsEnum::AddEncrypt});
         z.Add();
       },
       10302, true},
      {"spanned add with freshen",
       [&](TZipArchiver& z) {
         z.SetZipFileName(existing);
         z.SetFSpecArgs({"x"});
         z.SetAddOptions(AddOpts{AddOptsEnum::AddDiskSpan, AddOptsEnum::AddFreshen});
         z.Add();
       },
       10303, true},
      {"spanned add onto a program name",
       [&](TZipArchiver& z) {
         z.SetZipFileName(winDir + "\\setup.Exe");
         z.SetFSpecArgs({"x"});
         z.SetAddOptions(AddOpts{AddOptsEnum::AddDiskSpan});
         z.Add();
       },
       11041, true},
      {"delete without files",
       [&](TZipArchiver& z) {
         z.SetZipFileName(existing);
         z.Delete();
       },
       10401, true},
      {"delete from a missing archive",
       [&](TZipArchiver& z) {
         z.SetZipFileName(winDir + "\\missing.zip");
         z.SetFSpecArgs({"x"});
         z.Delete();
       },
       10102, true},
      {"extract from a missing archive",
       [&](TZipArchiver& z) {
         z.SetZipFileName(winDir + "\\missing.zip");
         z.SetFSpecArgs({"x"});
         z.Extract();
       },
       10102, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TZipArchiver z;
    std::vector<int> ids;
    // Records the sender's ErrorCode, not the message arguments, so ids holds the codes that were
    // reported.
    z.OnMessage = [&](TZipArchiver& sender, int, const std::string&) {
      ids.push_back(sender.ErrorCode);
    };
    ui.boxes.clear();
    c.run(z);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids.back(), c.id);
    EXPECT_EQ(z.SuccessCount, 0);
    // Only the unattended case expects no box.
    EXPECT_EQ(ui.boxes.size(), z.Unattended() ? 0u : 1u);
    EXPECT_FALSE(archive::TZipArchiver::ZipLibraryLoaded());
    EXPECT_FALSE(archive::TZipArchiver::UnzipLibraryLoaded());
  }
}

TEST_F(OperationsTest, AddHandsItsOptionsToTheLibraryAndEmptiesBothLists) {
  std::string archiveName = put("a.zip", testzip::Builder{}.build());
  zip.SetUnattended(true);
  zip.SetZipFileName(archiveName);
  fake::State& lib = loadFake(LibraryKind::Zip, "zip160");
  lib.result = 0;  // the library rejects everything
  zip.SetFSpecArgs({"C:\\docs\\*.txt", "b.bin"});
  zip.SetFSpecArgsExcl({"*.tmp"});
  zip.SetAddOptions(AddOpts{AddOptsEnum::AddDirNames, AddOptsEnum::AddRecurseDirs,
                            AddOptsEnum::AddFreshen, AddOptsEnum::AddUpdate});
  // dirUpdates counts how many times the archive's directory is read again.
  const int updatesBefore = dirUpdates;
  zip.Add();

  ASSERT_EQ(lib.execCalls, 1);
  EXPECT_EQ(lib.strings[vmklib::zip::ArchiveName], archiveName);
  EXPECT_EQ(lib.specs, (std::vector<std::string>{"C:\\docs\\*.txt", "b.bin"}));
  EXPECT_EQ(lib.excludes, (std::vector<std::string>{"*.tmp"}));
  // Flags are sent as -1 for set and 0 for clear; the recurse flag is 16 bits wide, so set means
  // 0xFFFF.
  EXPECT_EQ(field(lib, vmklib::zip::AddModeFlag), -1);
  EXPECT_EQ(field(lib, vmklib::zip::DeleteModeFlag), 0);
  EXPECT_EQ(field(lib, vmklib::zip::StripPathsFlag), 0);
  EXPECT_EQ(vmklib::get16(lib.record.data(), vmklib::zip::RecurseFlag), 0xFFFF);
  EXPECT_EQ(field(lib, vmklib::zip::UpdateFlag), -1);
  // Freshen and Update were both requested, but only Update reaches the record.
  EXPECT_EQ(field(lib, vmklib::zip::FreshenFlag), 0);
  // Add empties both the include and the exclude lists even when nothing was added.
  EXPECT_TRUE(zip.FSpecArgs().empty());
  EXPECT_TRUE(zip.FSpecArgsExcl().empty());
  // Nothing added: the directory is not read again.
  EXPECT_EQ(dirUpdates, updatesBefore);
  EXPECT_FALSE(zip.ZipRunning);
}

TEST_F(OperationsTest, DeleteSendsDeleteSettingsAndRelistsAfterSuccess) {
  std::string archiveName = put("a.zip", testzip::Builder{}.build());
  zip.SetZipFileName(archiveName);
  fake::State& lib = loadFake(LibraryKind::Zip, "zip160");
  // The library's result becomes SuccessCount, so 2 here means two deleted entries.
  lib.result = 2;
  zip.SetFSpecArgs({"a.txt", "b\\c.txt"});
  zip.SetAddOptions(AddOpts{AddOptsEnum::AddMove, AddOptsEnum::AddUpdate,
                            AddOptsEnum::AddRecurseDirs, AddOptsEnum::AddEncrypt});
  const int updatesBefore = dirUpdates;
  zip.Delete();
  EXPECT_EQ(zip.SuccessCount, 2);
  EXPECT_EQ(field(lib, vmklib::zip::DeleteModeFlag), -1);
  // Delete clears every add-related flag, whatever AddOptions holds.
  for (size_t at : {vmklib::zip::AddModeFlag, vmklib::zip::StripPathsFlag, vmklib::zip::MoveFlag,
                    vmklib::zip::UpdateFlag, vmklib::zip::FreshenFlag, vmklib::zip::EncryptFlag})
    EXPECT_EQ(field(lib, at), 0) << "offset " << at;
  EXPECT_EQ(vmklib::get16(lib.record.data(), vmklib::zip::RecurseFlag), 0);
  // A successful delete reads the directory again exactly once.
  EXPECT_EQ(dirUpdates, updatesBefore + 1);
  EXPECT_TRUE(zip.FSpecArgs().empty());
}

TEST_F(OperationsTest, UnattendedExtractWithoutPasswordAsksForNone) {
  std::string archiveName = put("a.zip", testzip::Builder{}.build());
  zip.SetUnattended(true);
  zip.SetZipFileName(archiveName);
  zip.SetPasswordReqCount(5);
  fake::State& lib = loadFake(LibraryKind::Unzip, "unzip160");
  lib.result = 1;
  zip.SetFSpecArgs({"*.*"});
  zip.SetFSpecArgsExcl({"kept"});
  zip.Extract();
  // Unattended with no OnPasswordError handler, Extract reports 10502 and sends 0 password
  // requests, while the property keeps its value of 5.
  EXPECT_EQ(messageIds(), std::vector<int>{10502});
  EXPECT_EQ(field(lib, vmklib::unzip::PasswordRequests), 0);
  EXPECT_EQ(zip.PasswordReqCount(), 5u);
  EXPECT_EQ(zip.SuccessCount, 1);
  EXPECT_TRUE(zip.FSpecArgs().empty());
  // Extract empties the include list but keeps the exclusions, unlike Add, which empties both.
  EXPECT_EQ(zip.FSpecArgsExcl(), std::vector<std::string>{"kept"});

  // With a handler that can answer, nothing is held back.
  messages.clear();
  // Once a handler is set, no message is reported and the full count of 5 is sent.
  zip.OnPasswordError = [](archive::TZipArchiver&, std::string&, const std::string&, uint32_t&) {};
  zip.Extract();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(field(lib, vmklib::unzip::PasswordRequests), 5);
}

TEST_F(OperationsTest, ExtractBaseDirBecomesTheCurrentFolderOnlyWhenItExists) {
  std::string archiveName = put("a.zip", testzip::Builder{}.build());
  zip.SetZipFileName(archiveName);
  loadFake(LibraryKind::Unzip, "unzip160");
  std::filesystem::create_directories(hostDir + "/out");
  const auto before = std::filesystem::current_path();
  zip.SetExtrBaseDir(winDir + "\\nowhere");
  zip.Extract();
  // A base folder that does not exist leaves the current folder unchanged.
  EXPECT_EQ(std::filesystem::current_path(), before);
  zip.SetExtrBaseDir(winDir + "\\OUT");  // found whatever its case
  zip.Extract();
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(hostDir + "/out"));
}

class CopyArchiveFileTest : public OperationsTest {
 protected:
  void SetUp() override {
    OperationsTest::SetUp();
    // Points the trash into the test's own folder so the old destination can be inspected;
    // TearDown unsets it.
    setenv("VMK_TRASH_HOME", (hostDir + "/trash").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VMK_TRASH_HOME");
    OperationsTest::TearDown();
  }
};

TEST_F(CopyArchiveFileTest, ResultCodes) {
  // A missing source returns -3 and creates no destination.
  EXPECT_EQ(zip.CopyArchiveFile(winDir + "\\missing.zip", winDir + "\\copy.zip"), -3);
  EXPECT_FALSE(std::filesystem::exists(hostDir + "/copy.zip"));

  std::string content(50000, 'z');
  // Every seventh byte is set to the low byte of its index, so the content is not one repeated
  // byte.
  for (size_t i = 0; i < content.size(); i += 7) content[i] = static_cast<char>(i);
  std::string source = put("source.zip", content);
  platform::setFileModificationTime(source, 1700000000);
  std::string destination = put("dest.zip", "old contents");
  EXPECT_EQ(zip.CopyArchiveFile(source, destination), 0);
  EXPECT_EQ(readFile(hostDir + "/dest.zip"), content);
  // The modification time is copied along with the contents.
  EXPECT_EQ(platform::fileModificationTime(destination), std::optional<std::time_t>(1700000000));
  // The old destination went to the trash first (the default way to delete).
  EXPECT_EQ(readFile(hostDir + "/trash/files/dest.zip"), "old contents");

  // A destination in a folder that does not exist returns -1.
  EXPECT_EQ(zip.CopyArchiveFile(source, winDir + "\\no\\such\\folder\\x.zip"), -1);
}

// Whole runs through VMKZIP.DLL and VMKUNZIP.DLL, found beside the program.
class RealLibrariesTest : public OperationsTest {};

TEST_F(RealLibrariesTest, AddDeleteExtractAndTest) {
  zip.SetUnattended(true);
  std::filesystem::create_directories(hostDir + "/src/sub");
  testzip::writeFile(hostDir + "/src/one.txt", std::string(3000, 'a'));
  testzip::writeFile(hostDir + "/src/two.txt", "second file");
  testzip::writeFile(hostDir + "/src/sub/three.txt", "third");
  // The relative specs below are resolved against this folder.
  std::filesystem::current_path(hostDir);

  zip.SetZipFileName(winDir + "\\new.zip");
  zip.SetAddOptions(AddOpts{AddOptsEnum::AddDirNames, AddOptsEnum::AddRecurseDirs});
  zip.SetFSpecArgs({"src\\*.*"});
  zip.Add();
  ASSERT_EQ(zip.SuccessCount, 3) << (messages.empty() ? "" : messages.back().text);
  ASSERT_EQ(zip.EntryCount(), 3);

  zip.SetFSpecArgs({"src\\one.txt", "src\\sub\\three.txt"});
  zip.Delete();
  EXPECT_EQ(zip.SuccessCount, 2);
  ASSERT_EQ(zip.EntryCount(), 1);
  // Only the one file that was not deleted remains, stored under its relative path.
  EXPECT_EQ(zip.Entry(0).FileName, "src\\two.txt");

  std::filesystem::create_directories(hostDir + "/out");
  zip.SetExtrBaseDir(winDir + "\\out");
  zip.SetExtrOptions(ExtrOpts{ExtrOptsEnum::ExtrDirNames});
  zip.Extract();
  EXPECT_EQ(zip.SuccessCount, 1);
  EXPECT_EQ(readFile(hostDir + "/out/src/two.txt"), "second file");

  zip.SetExtrOptions(ExtrOpts{ExtrOptsEnum::ExtrTest});
  zip.SetFSpecArgs({"*.*"});
  zip.Extract();
  // In test mode every entry counts as a success.
  EXPECT_EQ(zip.SuccessCount, zip.EntryCount());
}

TEST_F(RealLibrariesTest, AddOntoANewProgramNameMakesASelfExtractor) {
  // The stub is looked for next to the test program via /proc/self/exe, and the test is skipped
  // when it is missing.
  const std::filesystem::path stub =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "VMKSFX.BIN";
  if (!std::filesystem::exists(stub)) GTEST_SKIP() << "the stub is not built (no cross compiler)";
  zip.SetUnattended(true);
  testzip::writeFile(hostDir + "/a.txt", std::string(5000, 'a'));
  std::filesystem::current_path(hostDir);
  zip.SetZipFileName(winDir + "\\setup.EXE");
  zip.SetFSpecArgs({"a.txt"});
  zip.Add();
  ASSERT_EQ(zip.SuccessCount, 1) << (messages.empty() ? "" : messages.back().text);
  ASSERT_EQ(zip.EntryCount(), 1);
  EXPECT_EQ(zip.Entry(0).FileName, "a.txt");
  const uint32_t sfxOffset = zip.SfxOffset();
  // Archive data starts after the stub, so the offset is at least the stub's size.
  EXPECT_GE(sfxOffset, std::filesystem::file_size(stub));
  EXPECT_TRUE(messages.empty());

  // Adding to the program keeps its stub and settings in front.
  testzip::writeFile(hostDir + "/b.txt", "bee");
  zip.SetFSpecArgs({"b.txt"});
  zip.Add();
  ASSERT_EQ(zip.EntryCount(), 2);
  // A second add keeps the same offset and the executable header at the front.
  EXPECT_EQ(zip.SfxOffset(), sfxOffset);
  EXPECT_EQ(readFile(hostDir + "/setup.EXE").substr(0, 2), "MZ");
}

TEST_F(RealLibrariesTest, SpannedAddOnNumberedFilesAndExtractOfTheSet) {
  zip.SetUnattended(true);
  std::string content;
  // Stored uncompressed (level 0) in 2500-byte volumes, 6000 bytes need at least three volumes,
  // which is why set003.zip must exist.
  for (int i = 0; i < 6000; ++i) content += static_cast<char>((i * 7919) % 251);
  testzip::writeFile(hostDir + "/noise.bin", content);
  testzip::writeFile(hostDir + "/small.txt", "small");
  std::filesystem::current_path(hostDir);
  zip.SetZipFileName(winDir + "\\set.zip");
  zip.SetAddOptions(AddOpts{AddOptsEnum::AddDiskSpan});
  zip.SetAddCompLevel(0);
  zip.SetMaxVolumeSize(2500);
  zip.SetMinFreeVolumeSize(0);
  zip.SetFSpecArgs({"noise.bin", "small.txt"});
  zip.Add();
  ASSERT_EQ(zip.SuccessCount, 2) << (messages.empty() ? "" : messages.back().text);
  EXPECT_TRUE(std::filesystem::exists(hostDir + "/set001.zip"));
  EXPECT_TRUE(std::filesystem::exists(hostDir + "/set003.zip"));
  // Only the volumes stay: no temporary archive in the temporary folder.
  EXPECT_FALSE(std::filesystem::exists(hostDir + "/set.zip"));

  std::string last;
  // Walks set001, set002 and so on to find the last volume and opens the set from it; the "00"
  // prefix only covers up to set009.
  for (int n = 1; std::filesystem::exists(hostDir + "/set00" + std::to_string(n) + ".zip"); ++n)
    last = winDir + "\\set00" + std::to_string(n) + ".zip";
  zip.SetZipFileName(last);
  ASSERT_EQ(zip.EntryCount(), 2);
  EXPECT_GT(zip.LastVolumeNumber(), 0);
  std::filesystem::create_directories(hostDir + "/out");
  zip.SetExtrBaseDir(winDir + "\\out");
  // An empty spec list still extracts both entries, as the count of 2 checks.
  zip.SetFSpecArgs({});
  zip.Extract();
  EXPECT_EQ(zip.SuccessCount, 2) << (messages.empty() ? "" : messages.back().text);
  EXPECT_EQ(readFile(hostDir + "/out/noise.bin"), content);
  EXPECT_EQ(readFile(hostDir + "/out/small.txt"), "small");
}

}  // namespace
