// The program's entry: which run an argument starts, which archive and page
// the window opens on, and which settings file is used.

#include <gtest/gtest.h>

#include "Scratch.h"
#include "browser/MainForm.h"
#include "browser/StartUp.h"
#include "platform/WinPath.h"
#include "util/SettingsFile.h"

namespace browser::test {
namespace {

using testsupport::onC;

struct DispatchCase {
  const char* name;
  std::optional<std::string> argument;
  RunKind expected;
};

// Traced rules: no argument registers. "#DEL#!" anywhere, in any case, de-registers, even ahead of
// an archive. An argument containing ".zip" or ".exe" anywhere, in any case, opens the main
// window. Everything else, including an empty argument, opens the backup window; ".zi" is not
// ".zip".
TEST(StartUpTest, TheFirstArgumentDecidesTheRun) {
  const DispatchCase cases[] = {
      {"no argument registers the verbs", std::nullopt, RunKind::Registration},
      {"the removal marker anywhere, any case", "C:\\x\\#del#!", RunKind::Deregistration},
      {"the removal marker wins over an archive", "#DEL#!C:\\a.zip", RunKind::Deregistration},
      {"an archive from Zip To Files", "-!C:\\Data\\a.zip", RunKind::MainWindow},
      {"a program from Exe To Zip", "-&C:\\Data\\setup.EXE", RunKind::MainWindow},
      {"a folder whose path holds .zip", "-#C:\\My.Zip.Folder", RunKind::MainWindow},
      {"a folder whose name has .exe inside", "-#C:\\old.exe.parts\\", RunKind::MainWindow},
      {"a plain folder", "-#C:\\Docs", RunKind::BackupWindow},
      {"an empty argument", "", RunKind::BackupWindow},
      {"an extension only looks alike", "-#C:\\a.zi", RunKind::BackupWindow},
  };
  for (const auto& c : cases) EXPECT_EQ(DispatchRun(c.argument), c.expected) << c.name;
}

// A host path, after an optional two-character marker, becomes a C: path with backslashes; Windows
// paths and the removal marker pass through unchanged.
TEST(StartUpTest, HostPathsAreTurnedIntoWindowsFormBehindTheirMarker) {
  EXPECT_EQ(ArgumentFromHost("-!/tmp/a.zip"), "-!C:\\tmp\\a.zip");
  EXPECT_EQ(ArgumentFromHost("/tmp/b.zip"), "C:\\tmp\\b.zip");
  EXPECT_EQ(ArgumentFromHost("-&C:\\x.exe"), "-&C:\\x.exe");
  EXPECT_EQ(ArgumentFromHost("#DEL#!"), "#DEL#!");
}

// VMK_ATLS.INI is the name when the folder has no VELOMARK.INI; once that file exists it is used
// instead.
TEST(StartUpTest, TheCompanionSettingsFileIsPreferredWhenItExists) {
  testsupport::TempDir tmp;
  const std::string folder = onC(tmp.path()) + "\\";
  EXPECT_EQ(util::SettingsFileName(folder), folder + "VMK_ATLS.INI");
  testsupport::writeFile(tmp / "VELOMARK.INI", "[explo]\n");
  EXPECT_EQ(util::SettingsFileName(folder), folder + "VELOMARK.INI");
}

// Traced: "-!" on a name without extension finds the existing "withzip.ZIP" and keeps its case.
// "-&" with no such file gets ".EXE" appended, while a full name stays as given. A plain path has
// only its last extension replaced by ".ZIP". No argument gives C:\NoName.ZIP on the Add page with
// no picture.
TEST(StartUpTest, TheArgumentNamesTheArchiveAndThePage) {
  testsupport::TempDir tmp;
  testsupport::writeFile(tmp / "withzip.ZIP", "");
  testsupport::writeFile(tmp / "onlyexe.exe", "");
  const std::string dir = onC(tmp.path()) + "\\";
  struct Case {
    const char* name;
    std::optional<std::string> argument;
    std::string archive;
    MainPage page;
    std::string picture;
  };
  const Case cases[] = {
      {"Zip To Files on a name shown without extension", "-!" + dir + "withzip",
       dir + "withzip.ZIP", MainPage::Extract, "Zip2Files.gif"},
      {"Exe To Zip where no such zip exists", "-&" + dir + "onlyexe", dir + "onlyexe.EXE",
       MainPage::ZipExe, "Zip2Exe.gif"},
      {"a marker with a full name keeps it", "-&" + dir + "onlyexe.exe", dir + "onlyexe.exe",
       MainPage::ZipExe, "Zip2Exe.gif"},
      {"a plain program names the zip beside it", dir + "onlyexe.exe", dir + "onlyexe.ZIP",
       MainPage::Add, ""},
      {"only the last extension is replaced", "C:\\Docs\\report.zip.txt",
       "C:\\Docs\\report.zip.ZIP", MainPage::Add, ""},
      {"no argument", std::nullopt, "C:\\NoName.ZIP", MainPage::Add, ""},
  };
  for (const auto& c : cases) {
    const ArgumentChoice choice = InterpretArgument(c.argument);
    EXPECT_EQ(choice.archivePath, c.archive) << c.name;
    EXPECT_EQ(choice.page, c.page) << c.name;
    EXPECT_EQ(choice.picture, c.picture) << c.name;
  }
}

}  // namespace
}  // namespace browser::test
