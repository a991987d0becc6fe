// Finding, loading, asking the version of and freeing the two libraries,
// and the module loader underneath.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "BridgeFixture.h"
#include "platform/Module.h"

namespace testzip {
namespace {

using archive::LibraryKind;
using archive::TZipArchiver;

using VersionFn = int32_t (*)();

int32_t versionOf(platform::ModuleHandle module, const char* entry = "GetZipLibVersion") {
  auto fn = reinterpret_cast<VersionFn>(platform::getProcAddress(module, entry));
  return fn != nullptr ? fn() : -1;
}

// ---- The module loader -------------------------------------------------------

class ModuleLoaderTest : public ArchiverFixture {};

TEST_F(ModuleLoaderTest, BareNameIsFoundInTheProgramsFolderWhateverItsCase) {
  // Beside the test program lies "vmkzip.dll", a fake reporting 155.
  platform::ModuleHandle h = platform::loadLibrary("VMKZIP.DLL");
  ASSERT_GT(h, 32u);
  EXPECT_EQ(versionOf(h), 155);
  // The same module again, also without its extension: the same handle,
  // one free per load.
  EXPECT_EQ(platform::loadLibrary("VmkZip"), h);
  EXPECT_TRUE(platform::freeLibrary(h));
  EXPECT_TRUE(platform::freeLibrary(h));
  EXPECT_FALSE(platform::freeLibrary(h));
  EXPECT_EQ(platform::getProcAddress(h, "GetZipLibVersion"), nullptr);
}

TEST_F(ModuleLoaderTest, BareNameIsNeverTakenFromTheCurrentFolder) {
  // Files planted in the current folder, one by a name found nowhere else
  // and one by the name the program's folder also holds.
  std::filesystem::copy_file(fakeFolder("unzip152") + "/VMKUNZIP.DLL", hostDir + "/Other.Dll");
  std::filesystem::copy_file(fakeFolder("zip150") + "/VMKZIP.DLL", hostDir + "/VMKZIP.DLL");
  const std::string previous = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(hostDir.c_str()), 0);
  platform::ModuleHandle other = platform::loadLibrary("OTHER.DLL");
  platform::ModuleHandle exact = platform::loadLibrary("Other.Dll");
  platform::ModuleHandle zipLib = platform::loadLibrary("VMKZIP.DLL");
  // With a folder part the same file is an explicit path and loads.
  platform::ModuleHandle explicitPath = platform::loadLibrary(".\\Other.Dll");
  ASSERT_EQ(chdir(previous.c_str()), 0);

  EXPECT_EQ(other, 0u);
  EXPECT_EQ(exact, 0u);
  ASSERT_GT(zipLib, 32u);
  EXPECT_EQ(versionOf(zipLib), 155);
  ASSERT_GT(explicitPath, 32u);
  EXPECT_EQ(versionOf(explicitPath, "GetUnzipLibVersion"), 152);
  platform::freeLibrary(zipLib);
  platform::freeLibrary(explicitPath);
}

TEST_F(ModuleLoaderTest, RelativeLibraryPathEntriesDoNotBringTheCurrentFolderBack) {
  // The system's libc is found by the loader's search; with "." among the
  // library folders a file of its name in the current folder would be
  // loaded instead, so the name is refused rather than handed on.
  const char* given = std::getenv("LD_LIBRARY_PATH");
  const std::string saved = given != nullptr ? given : "";
  unsetenv("LD_LIBRARY_PATH");
  put("libc.so.6", "planted");
  const std::string previous = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(hostDir.c_str()), 0);
  platform::ModuleHandle withoutDot = platform::loadLibrary("libc.so.6");
  setenv("LD_LIBRARY_PATH", "/nowhere::", 1);
  platform::ModuleHandle withEmptyEntry = platform::loadLibrary("libc.so.6");
  setenv("LD_LIBRARY_PATH", "/nowhere:.", 1);
  platform::ModuleHandle withDot = platform::loadLibrary("libc.so.6");
  if (given != nullptr)
    setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
  else
    unsetenv("LD_LIBRARY_PATH");
  ASSERT_EQ(chdir(previous.c_str()), 0);

  EXPECT_GT(withoutDot, 32u);
  EXPECT_EQ(withEmptyEntry, 0u);
  EXPECT_EQ(withDot, 0u);
  platform::freeLibrary(withoutDot);
}

TEST_F(ModuleLoaderTest, ExplicitPathIsLoadedFromThereOnly) {
  // Windows form with the name in another case.
  std::string winPath = platform::hostToWindows(fakeFolder("zip150")) + "\\vmkZIP.dll";
  platform::ModuleHandle h = platform::loadLibrary(winPath);
  ASSERT_GT(h, 32u);
  EXPECT_EQ(versionOf(h), 150);
  EXPECT_NE(platform::getProcAddress(h, "ZipLibExec"), nullptr);
  EXPECT_EQ(platform::getProcAddress(h, "NoSuchEntry"), nullptr);
  platform::freeLibrary(h);

  // Host form.
  h = platform::loadLibrary(fakeFolder("zip151") + "/VMKZIP.DLL");
  ASSERT_GT(h, 32u);
  EXPECT_EQ(versionOf(h), 151);
  platform::freeLibrary(h);

  // A folder without the file: no search elsewhere, although the program's
  // folder has one.
  EXPECT_EQ(platform::loadLibrary(winDir + "\\VMKZIP.DLL"), 0u);
  EXPECT_EQ(platform::loadLibrary(hostDir + "/vmkzip.dll"), 0u);
}

TEST_F(ModuleLoaderTest, MissingOrUnloadableFilesGiveHandleZero) {
  put("BROKEN.DLL", "MZ this is no shared object");
  EXPECT_EQ(platform::loadLibrary(winDir + "\\BROKEN.DLL"), 0u);
  EXPECT_EQ(platform::loadLibrary("NO_SUCH_LIBRARY.DLL"), 0u);
  EXPECT_EQ(platform::loadLibrary(""), 0u);
  EXPECT_EQ(platform::getProcAddress(0, "ZipLibExec"), nullptr);
  EXPECT_FALSE(platform::freeLibrary(0));
}

// ---- Loading the libraries -----------------------------------------------------

class LibraryLoadTest : public BridgeFixture {
 protected:
  // DLLDirectory with files by both names that are no libraries. The plain
  // names are no help for "cannot be loaded": the system's search may find
  // the real libraries through the build tree's run path.
  void useBrokenLibraries() {
    put("VMKZIP.DLL", "not a shared object");
    put("VMKUNZIP.DLL", "MZ not a shared object either");
    zip.SetDLLDirectory(winDir);
  }
};

TEST_F(LibraryLoadTest, DllDirectoryHoldingTheLibraryIsLoadedFromThere) {
  zip.SetDLLDirectory(platform::hostToWindows(fakeFolder("zip150")) + "\\");
  zip.LoadZipLibrary();
  EXPECT_TRUE(TZipArchiver::ZipLibraryLoaded());
  EXPECT_EQ(zip.ZipLibraryVersion(), 150);
  TZipArchiver::UnloadZipLibrary();
  // A host folder, as a hand-written settings file may hold it.
  zip.SetDLLDirectory(fakeFolder("zip151"));
  EXPECT_EQ(zip.ZipLibraryVersion(), 151);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(LibraryLoadTest, DllDirectoryWithoutTheLibraryFallsBackToThePlainNameSilently) {
  zip.SetDLLDirectory(winDir);  // exists, but holds no library
  zip.LoadZipLibrary();
  ASSERT_TRUE(TZipArchiver::ZipLibraryLoaded());
  EXPECT_EQ(zip.ZipLibraryVersion(), 155);  // the copy beside the program
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(LibraryLoadTest, TraceReportsTheLoad) {
  zip.SetTrace(true);
  zip.SetDLLDirectory(platform::hostToWindows(fakeFolder("zip151")));
  zip.LoadZipLibrary();
  zip.SetDLLDirectory(platform::hostToWindows(fakeFolder("unzip152")));
  zip.LoadUnzipLibrary();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, "VMKZIP.DLL Loaded");
  EXPECT_EQ(messages[1].text, "VMKUNZIP.DLL Loaded!");
  EXPECT_EQ(messageIds(), (std::vector<int>{10601, 10701}));
}

TEST_F(LibraryLoadTest, LibraryThatCannotBeLoadedIsReportedAndLeavesNoHandle) {
  useBrokenLibraries();
  zip.LoadZipLibrary();
  zip.LoadUnzipLibrary();
  EXPECT_FALSE(TZipArchiver::ZipLibraryLoaded());
  EXPECT_FALSE(TZipArchiver::UnzipLibraryLoaded());
  EXPECT_EQ(messageIds(), (std::vector<int>{10604, 10704}));
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0].text, "VMKZIP.DLL not found!");
  EXPECT_EQ(ui.boxes[1].text, "VMKUNZIP.DLL not found!");
  for (const Message& m : messages) EXPECT_EQ(m.code, 0);
}

TEST_F(LibraryLoadTest, UnattendedReportsWithoutBoxes) {
  zip.SetUnattended(true);
  useBrokenLibraries();
  zip.LoadUnzipLibrary();
  EXPECT_EQ(messageIds(), (std::vector<int>{10704}));
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(LibraryLoadTest, MissingEntryPointIsReportedTheModuleStaysAndIsNeverCalled) {
  fake::State& zipFake = loadFake(LibraryKind::Zip, "zip-noexec");
  fake::State& unzipFake = loadFake(LibraryKind::Unzip, "unzip-nover");
  EXPECT_TRUE(TZipArchiver::ZipLibraryLoaded());
  EXPECT_TRUE(TZipArchiver::UnzipLibraryLoaded());
  ASSERT_EQ(messageIds(), (std::vector<int>{10602, 10703}));
  EXPECT_EQ(messages[0].text, "ZipLibExec function not found in VMKZIP.DLL!");
  EXPECT_EQ(messages[1].text, "GetUnzipLibVersion function not found in VMKUNZIP.DLL!");
  EXPECT_EQ(zip.UnzipLibraryVersion(), 0);

  // Neither library is called: one lacks its entry, the other cannot tell
  // which layout it reads.
  zip.SuccessCount = 7;
  zip.FSpecArgs() = {"*.*"};
  EXPECT_EQ(execZip(), 0);
  EXPECT_EQ(execUnzip(), 0);
  EXPECT_EQ(zip.SuccessCount, 0);
  EXPECT_EQ(zipFake.execCalls, 0);
  EXPECT_EQ(unzipFake.execCalls, 0);
  EXPECT_EQ(messages.size(), 2u);  // nothing reported twice
}

TEST_F(LibraryLoadTest, VersionQueryLoadsAndFreesOnlyWhatItLoadedItself) {
  const std::string file = fakeFolder("unzip151") + "/VMKUNZIP.DLL";
  zip.SetDLLDirectory(platform::hostToWindows(fakeFolder("unzip151")));
  EXPECT_EQ(zip.UnzipLibraryVersion(), 151);
  EXPECT_FALSE(TZipArchiver::UnzipLibraryLoaded());
  EXPECT_EQ(loadedFake(file), nullptr) << "the module is still mapped";

  zip.LoadUnzipLibrary();
  EXPECT_EQ(zip.UnzipLibraryVersion(), 151);
  EXPECT_TRUE(TZipArchiver::UnzipLibraryLoaded());
  EXPECT_NE(loadedFake(file), nullptr);

  // A second load is no second reference: one unload frees the module.
  zip.LoadUnzipLibrary();
  TZipArchiver::UnloadUnzipLibrary();
  EXPECT_FALSE(TZipArchiver::UnzipLibraryLoaded());
  EXPECT_EQ(loadedFake(file), nullptr);
  TZipArchiver::UnloadUnzipLibrary();  // harmless at handle 0

  // Nothing to load: version 0, and the load said why.
  useBrokenLibraries();
  EXPECT_EQ(zip.UnzipLibraryVersion(), 0);
  EXPECT_EQ(messageIds(), (std::vector<int>{10704}));
}

TEST_F(LibraryLoadTest, HandlesAreSharedByEveryComponent) {
  zip.SetDLLDirectory(platform::hostToWindows(fakeFolder("zip151")));
  zip.LoadZipLibrary();
  TZipArchiver other;
  other.SetDLLDirectory(platform::hostToWindows(fakeFolder("zip150")));
  EXPECT_EQ(other.ZipLibraryVersion(), 151);  // the loaded one, not its own folder's
  TZipArchiver::UnloadZipLibrary();
  EXPECT_EQ(other.ZipLibraryVersion(), 150);
}

TEST_F(LibraryLoadTest, OperationsOwnLoadIsFreedAtItsEndAWindowsLoadIsNot) {
  zip.SetDLLDirectory(platform::hostToWindows(fakeFolder("zip160")));
  {
    archive::ScopedLibraryLoad load(zip, LibraryKind::Zip);
    EXPECT_TRUE(load.loaded());
    EXPECT_TRUE(TZipArchiver::ZipLibraryLoaded());
  }
  EXPECT_FALSE(TZipArchiver::ZipLibraryLoaded());

  zip.LoadZipLibrary();
  {
    archive::ScopedLibraryLoad load(zip, LibraryKind::Zip);
    EXPECT_TRUE(load.loaded());
  }
  EXPECT_TRUE(TZipArchiver::ZipLibraryLoaded());

  useBrokenLibraries();
  archive::ScopedLibraryLoad missing(zip, LibraryKind::Unzip);
  EXPECT_FALSE(missing.loaded());
  EXPECT_EQ(messageIds(), (std::vector<int>{10704}));
}

}  // namespace
}  // namespace testzip
