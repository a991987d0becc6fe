// The component's side of the border against the real VMKZIP.DLL and
// VMKUNZIP.DLL beside the program: what the bridge builds, the libraries
// read; what they report, the callback understands.
#include <unistd.h>

#include <filesystem>

#include "ArchiverFixture.h"
#include "archive/LibraryBridge.h"

namespace testzip {
namespace {

using archive::AddOpts;
using archive::AddOptsEnum;
using archive::LibraryKind;
using archive::ProgressType;
using archive::TZipArchiver;

using testzip::readFile;

// Fixture for the real libraries. It runs unattended, so failures arrive as messages and not as
// boxes. It loads both libraries once per test, and `started` collects the name of each file a
// library reports starting.
class RealLibraryTest : public ArchiverFixture {
 protected:
  void SetUp() override {
    ArchiverFixture::SetUp();
    zip.SetUnattended(true);
    // Only FileStarted events are kept, so `started` ends with one name per file the library
    // began, e.g. 2 after adding a.txt and b.bin.
    zip.OnProgress = [this](TZipArchiver&, ProgressType type, const std::string& name,
                            int64_t) {
      if (type == ProgressType::FileStarted) started.push_back(name);
    };
    // Both found by their plain names in the program's folder.
    zip.LoadZipLibrary();
    zip.LoadUnzipLibrary();
  }
  // The library handles are shared by every component, so both are unloaded before the base
  // teardown. A later test would otherwise find them already loaded.
  void TearDown() override {
    TZipArchiver::UnloadZipLibrary();
    TZipArchiver::UnloadUnzipLibrary();
    ArchiverFixture::TearDown();
  }

  // Builds the add block for the loaded library's version and runs it through a LibraryCall for
  // this component. It returns the library's result, which the tests compare with the number of
  // files added, or -1 when no block could be built.
  int32_t add(const std::string& archiveName) {
    auto block = archive::ZipArchiverTestAccess(zip).BuildZipParams(zip.ZipLibraryVersion(), true, archiveName);
    if (!block) return -1;
    archive::LibraryCall call(zip, archive::ZipArchiverTestAccess(zip).CallerId(),
                              LibraryKind::Zip);
    return call.exec(*block);
  }

  // Extracts everything into hostDir/destination, which becomes the
  // current folder for the call, as the extract operation arranges it.
  int32_t extractAll(const std::string& archiveName, const std::string& destination) {
    std::filesystem::create_directories(hostDir + "/" + destination);
    const std::string previous = std::filesystem::current_path().string();
    // Nothing has changed yet when chdir fails, so returning -1 here leaves the old folder in
    // place.
    if (chdir((hostDir + "/" + destination).c_str()) != 0) return -1;
    // Empty file specs mean the block asks for every entry.
    zip.FSpecArgs().clear();  // every entry
    int32_t result = -1;
    if (auto block = archive::ZipArchiverTestAccess(zip).BuildUnzipParams(zip.UnzipLibraryVersion(), archiveName)) {
      archive::LibraryCall call(zip, archive::ZipArchiverTestAccess(zip).CallerId(),
                                LibraryKind::Unzip);
      result = call.exec(*block);
    }
    // The old folder is restored even when no block was built. A failed restore gives -1 even
    // after a successful call.
    if (chdir(previous.c_str()) != 0) return -1;
    return result;
  }

  // Every message so far, for the failure output.
  std::string messageLog() const {
    std::string log;
    for (const Message& m : messages) log += std::to_string(m.code) + ": " + m.text + "\n";
    return log;
  }

  std::vector<std::string> started;
};

TEST_F(RealLibraryTest, EncryptedAddAndExtractRoundTripWithAPasswordLongerThan80) {
  ASSERT_TRUE(TZipArchiver::ZipLibraryLoaded());
  ASSERT_TRUE(TZipArchiver::UnzipLibraryLoaded());
  ASSERT_GE(zip.ZipLibraryVersion(), 151);
  ASSERT_TRUE(messages.empty());

  std::string big;
  // Shifting the product and truncating it to char gives varied bytes, including zero at i = 0,
  // over 200000 bytes. The round trip therefore checks a binary file larger than any small buffer
  // byte for byte.
  for (int i = 0; i < 200000; ++i) big += static_cast<char>((i * 7919) >> 3);
  put("a.txt", "hello, library\n");
  put("b.bin", big);
  const std::string password(100, 'q');
  zip.SetPassword(password);
  zip.SetAddOptions(AddOpts{AddOptsEnum::AddEncrypt});
  zip.FSpecArgs() = {winDir + "\\a.txt", winDir + "\\b.bin"};
  const std::string archiveName = winDir + "\\out.zip";
  // The result counts files added: two specs, two files, two FileStarted events.
  EXPECT_EQ(add(archiveName), 2);
  EXPECT_EQ(started.size(), 2u);

  zip.SetZipFileName(archiveName);
  ASSERT_EQ(zip.EntryCount(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(zip.Entry(i).Encrypted);

  // The first 80 characters are not the key: nothing comes out.
  zip.SetPassword(password.substr(0, 80));
  zip.SetPasswordReqCount(0);
  // With only the first 80 of the 100 characters, extraction yields 0 files and writes nothing
  // into "cut".
  EXPECT_EQ(extractAll(archiveName, "cut"), 0);
  EXPECT_FALSE(std::filesystem::exists(hostDir + "/cut/a.txt"));

  zip.SetPassword(password);
  EXPECT_EQ(extractAll(archiveName, "whole"), 2) << messageLog();
  EXPECT_EQ(readFile(hostDir + "/whole/a.txt"), "hello, library\n");
  EXPECT_EQ(readFile(hostDir + "/whole/b.bin"), big);
}

TEST_F(RealLibraryTest, PasswordAskedThroughTheCallbackEncryptsAndDecrypts) {
  put("c.txt", "asked for\n");
  zip.SetAddOptions(AddOpts{AddOptsEnum::AddEncrypt});
  int asked = 0;
  // No password is set, so both the add and the extract must ask. The handler answers with a fixed
  // password and repeat 1, and `asked` proves each side called it at least once.
  zip.OnPasswordError = [&](TZipArchiver&, std::string& password, const std::string&,
                            uint32_t& repeat) {
    ++asked;
    password = "from the handler";
    repeat = 1;
  };
  zip.FSpecArgs() = {winDir + "\\c.txt"};
  const std::string archiveName = winDir + "\\asked.zip";
  EXPECT_EQ(add(archiveName), 1);
  EXPECT_GE(asked, 1);

  asked = 0;
  EXPECT_EQ(extractAll(archiveName, "out"), 1) << messageLog();
  EXPECT_GE(asked, 1);
  EXPECT_EQ(readFile(hostDir + "/out/c.txt"), "asked for\n");
}

TEST_F(RealLibraryTest, NothingFoundReachesOnMessageWithItsCode) {
  zip.FSpecArgs() = {winDir + "\\missing.txt"};
  EXPECT_EQ(add(winDir + "\\none.zip"), 0);
  bool nothingFound = false;
  for (const Message& m : messages)
    nothingFound |= m.code == vmklib::kErrNothingFound && m.text.rfind("Nothing found: ", 0) == 0;
  EXPECT_TRUE(nothingFound);
  EXPECT_TRUE(ui.boxes.empty());  // library messages never get a box
}

}  // namespace
}  // namespace testzip
