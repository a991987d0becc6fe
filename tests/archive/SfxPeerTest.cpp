// Self-extractors made by the component against real programs: other zip
// tools must read the program as an archive with a prefix and the archive
// given back; the stub, run under Wine, must extract what was packed byte
// for byte and fail loudly on damage. The archives are made by the `zip`
// tool, so nothing of ours writes the data the stub reads.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "ArchiverFixture.h"

namespace {

namespace fs = std::filesystem;
using testzip::file;
using testzip::readFile;

void writeHost(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string shellQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Exit status of a shell command (output to the log), -1 when it did not run.
int run(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool have(const char* tool) { return run(std::string("command -v ") + tool) == 0; }

// The peers are installed by scripts/install-deps.sh: one that is missing is
// a broken test machine, which fails the test instead of letting its checks
// drop out unseen.
::testing::AssertionResult installed(const char* tool) {
  if (have(tool)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << tool << " is not installed (scripts/install-deps.sh installs it)";
}

// Every regular file below root, relative name -> bytes.
std::map<std::string, std::string> tree(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = readFile(e.path());
  return files;
}

class SfxPeers : public testzip::ArchiverFixture {
 protected:
  void SetUp() override {
    ArchiverFixture::SetUp();
    if (!fs::exists(VMK_SFX_STUB)) GTEST_SKIP() << "VMKSFX.BIN was not built (no mingw-w64)";
    ASSERT_TRUE(installed("zip"));
    zip.SetUnattended(true);
    zip.SetHowToDelete(archive::DeleteOpts::htdFinal);
    zip.SetSFXPath(platform::hostToWindows(VMK_SFX_STUB));

    // Folders, a stored entry, deflated text and incompressible bytes.
    std::mt19937 random(6);
    std::string noise(150000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string text;
    for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i) + "\r\n";
    source = hostDir + "/src";
    writeHost(source + "/readme.txt", "Read me first.\r\n");
    writeHost(source + "/docs/manual.txt", text);
    writeHost(source + "/docs/deep/noise.bin", noise);
    writeHost(source + "/empty.txt", "");
    ASSERT_EQ(run("cd " + shellQuoted(source) + " && zip -q -r -X ../pack.zip docs empty.txt && " +
                  "zip -q -0 -X ../pack.zip readme.txt"),
              0);
    original = readFile(hostDir + "/pack.zip");
  }

  // Converts pack.zip (or `name`) and returns the program's host path.
  std::string makeProgram(const std::string& name = "pack.zip") {
    zip.SetZipFileName(winDir + "\\" + name);
    EXPECT_EQ(zip.ZipToSfx(), 0) << zip.MessageText;
    return hostDir + "/" + fs::path(name).replace_extension(".exe").string();
  }

  std::string source;
  std::string original;
};

TEST_F(SfxPeers, OtherToolsReadTheProgramAndTheArchiveGivenBack) {
  for (const char* tool : {"unzip", "7zz", "python3"}) ASSERT_TRUE(installed(tool));
  const std::string program = makeProgram();
  EXPECT_EQ(run("unzip -t " + shellQuoted(program)), 0);
  EXPECT_EQ(run("7zz t " + shellQuoted(program)), 0);

  ASSERT_EQ(zip.SfxToZip(), 0) << zip.MessageText;
  const std::string archive = hostDir + "/pack.zip";
  EXPECT_EQ(readFile(archive), original);
  EXPECT_EQ(run("unzip -t " + shellQuoted(archive)), 0);
  EXPECT_EQ(run("7zz t " + shellQuoted(archive)), 0);
  EXPECT_EQ(run("python3 -c 'import sys, zipfile; "
                "sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)' " +
                shellQuoted(archive)),
            0);

  // Zip64 form: a record and locator between directory and end record, the
  // end record's offset saturated; their offsets move too.
  ASSERT_EQ(run("cd " + shellQuoted(source) + " && zip -q -r -X -fz ../wide.zip ."), 0);
  const std::string wide = readFile(hostDir + "/wide.zip");
  const std::string wideProgram = makeProgram("wide.zip");
  EXPECT_EQ(run("unzip -t " + shellQuoted(wideProgram)), 0);
  EXPECT_EQ(run("7zz t " + shellQuoted(wideProgram)), 0);
  ASSERT_EQ(zip.SfxToZip(), 0) << zip.MessageText;
  EXPECT_EQ(readFile(hostDir + "/wide.zip"), wide);
}

// Wine starts slowly the first time (it makes its prefix), so every case
// runs in this one test, in one prefix kept in the build tree.
TEST_F(SfxPeers, StubExtractsUnderWine) {
  ASSERT_TRUE(installed("wine")) << "(Debian's wine32 is needed)";
  setenv("WINEPREFIX", VMK_WINE_PREFIX, 1);
  setenv("WINEDEBUG", "-all", 1);
  // No offer to install Mono or Gecko when the prefix is made: a display
  // would show it and wait.
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  fs::create_directories(VMK_WINE_PREFIX);
  auto wine = [&](const std::string& program, const std::string& folder,
                  const std::string& more = "") {
    // Wine maps the host root to Z:.
    std::string target = "Z:" + folder;
    std::replace(target.begin(), target.end(), '/', '\\');
    return run("wine " + shellQuoted(program) + " --silent " + shellQuoted(target) + more);
  };

  SCOPED_TRACE("folders, stored and deflated entries");
  zip.SetSFXCaption("Peer test");
  zip.SetSFXDefaultDir("><\\peer");
  const std::string program = makeProgram();
  ASSERT_EQ(wine(program, hostDir + "/out"), 0);
  EXPECT_EQ(tree(hostDir + "/out"), tree(source));

  SCOPED_TRACE("the same files in Zip64 form");
  ASSERT_EQ(run("cd " + shellQuoted(source) + " && zip -q -r -X -fz ../wide.zip ."), 0);
  ASSERT_EQ(wine(makeProgram("wide.zip"), hostDir + "/wide"), 0);
  EXPECT_EQ(tree(hostDir + "/wide"), tree(source));

  SCOPED_TRACE("a damaged entry fails the run and is not left behind");
  std::string damaged = readFile(program);
  const size_t at = damaged.find("docs/deep/noise.bin");
  ASSERT_NE(at, std::string::npos);
  damaged[at + 19 + 5000] ^= 0x5A;  // inside the first local entry's data
  writeHost(hostDir + "/damaged.exe", damaged);
  EXPECT_NE(wine(hostDir + "/damaged.exe", hostDir + "/damaged"), 0);
  EXPECT_FALSE(fs::exists(hostDir + "/damaged/docs/deep/noise.bin"));

  SCOPED_TRACE("traditional encryption, with and without the password");
  ASSERT_EQ(run("cd " + shellQuoted(source) + " && zip -q -r -X -P s3cret ../locked.zip docs"), 0);
  const std::string locked = makeProgram("locked.zip");
  EXPECT_EQ(wine(locked, hostDir + "/unlocked", " --password s3cret"), 0);
  auto docsOnly = tree(source);
  docsOnly.erase("readme.txt");
  docsOnly.erase("empty.txt");
  EXPECT_EQ(tree(hostDir + "/unlocked"), docsOnly);
  EXPECT_NE(wine(locked, hostDir + "/wrong", " --password nope"), 0);
  EXPECT_NE(wine(locked, hostDir + "/none"), 0);

  SCOPED_TRACE("started as \"!name\" with auto-run: the proposed folder, then the command");
  ASSERT_EQ(run("cd " + shellQuoted(source) + " && zip -q -r -X ../auto.zip ."), 0);
  std::string autoFolder = "Z:" + hostDir + "/auto";
  std::replace(autoFolder.begin(), autoFolder.end(), '/', '\\');
  zip.SetSFXOptions(archive::SFXOpts{archive::SFXOptsEnum::SFXAutoRun});
  zip.SetSFXOverWriteMode(archive::OvrOpts::OvrAlways);
  zip.SetSFXDefaultDir(autoFolder);
  zip.SetSFXCommandLine("cmd /c copy ><\\readme.txt ><\\copied.txt");
  fs::rename(makeProgram("auto.zip"), hostDir + "/!auto.exe");
  EXPECT_EQ(run("wine " + shellQuoted(hostDir + "/!auto.exe")), 0);
  // The command runs on its own, after the stub has returned: wait until its
  // copy is whole. The bound only catches a command that never runs.
  auto withCopy = tree(source);
  withCopy["copied.txt"] = withCopy["readme.txt"];
  for (int i = 0; i < 1200 && tree(hostDir + "/auto") != withCopy; ++i) usleep(100000);
  EXPECT_EQ(tree(hostDir + "/auto"), withCopy);
  zip.SetSFXOptions(archive::SFXOpts{archive::SFXOptsEnum::SFXCheckSize});
  zip.SetSFXCommandLine("");

  SCOPED_TRACE("a name leaving the target folder is refused");
  testzip::Builder evil;
  evil.entries = {file("ok.txt", "fine"), file("../escaped.txt", "outside")};
  put("evil.zip", evil.build());
  const std::string evilProgram = makeProgram("evil.zip");
  fs::create_directories(hostDir + "/jail");
  EXPECT_NE(wine(evilProgram, hostDir + "/jail/in"), 0);
  EXPECT_EQ(readFile(hostDir + "/jail/in/ok.txt"), "fine");
  EXPECT_FALSE(fs::exists(hostDir + "/jail/escaped.txt"));
}

}  // namespace
