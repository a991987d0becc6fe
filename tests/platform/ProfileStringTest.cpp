/*
 * Exercises IniFile against real files in a scratch folder. The tests cover reading with section,
 * key and file names matched regardless of letter case, writing that creates the file and section
 * and edits lines in place, erasing sections and deleting keys, writes that fail and report it,
 * and how file permissions are kept or narrowed. Each test hands IniFile the path in C: form
 * through onC. It then checks the result either through IniFile itself or by reading the host file
 * directly with readFile.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Scratch.h"
#include "platform/ProfileString.h"

namespace platform {
namespace {

using testsupport::onC;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// The file is written as Settings.INI but opened as settings.ini, and every read still succeeds,
// so finding the file ignores letter case as well.
TEST(IniFile, SectionsAndKeysIgnoreLetterCase) {
  TempDir dir;
  // The lines cover several cases: spaces around "TimeOut = 20 " are trimmed, the quotes around
  // Name are dropped, and "bad=abc" is not a number.
  writeFile(dir / "Settings.INI",
            "; comment\n[General]\nTimeOut = 20 \nName=\"quoted value\"\nflag=1\n"
            "[Other]\nTimeOut=5\nhex=0x1F\nbad=abc\n");
  const IniFile ini(onC(dir / "settings.ini"));
  EXPECT_EQ(ini.readString("GENERAL", "timeout"), "20");
  EXPECT_EQ(ini.readString("general", "NAME"), "quoted value");
  EXPECT_EQ(ini.readInteger("other", "TIMEOUT", 0), 5);
  // The 0x prefix is read as hexadecimal: 0x1F is 16 + 15 = 31.
  EXPECT_EQ(ini.readInteger("other", "hex", 0), 31);
  // A value that is not a number falls back to the default, just as a missing key does.
  EXPECT_EQ(ini.readInteger("other", "bad", 7), 7);
  EXPECT_EQ(ini.readInteger("other", "missing", 7), 7);
  EXPECT_TRUE(ini.readBool("general", "flag", false));
  EXPECT_EQ(ini.readString("nosection", "x", "dflt"), "dflt");
  // Keys come back in file order, spelled as the file spells them, whatever case the section was
  // asked in.
  EXPECT_EQ(ini.readSectionKeys("GENERAL"), (std::vector<std::string>{"TimeOut", "Name", "flag"}));
  EXPECT_EQ(ini.readSections(), (std::vector<std::string>{"General", "Other"}));
  EXPECT_TRUE(ini.sectionExists("other"));
  // flag is in General, so valueExists searches only the section it is given.
  EXPECT_FALSE(ini.valueExists("other", "flag"));
}

TEST(IniFile, WritingCreatesFileAndSectionAndKeepsTheRest) {
  TempDir dir;
  IniFile ini(onC(dir / "new.ini"));
  EXPECT_TRUE(ini.writeString("div", "dateinstall", "FA1732DE"));
  EXPECT_EQ(readFile(dir / "new.ini"), "[div]\ndateinstall=FA1732DE\n");
  EXPECT_TRUE(ini.writeInteger("General", "timeoutsec", 20));
  EXPECT_TRUE(ini.writeString("DIV", "other", "x"));
  // Writing an empty value keeps the key with nothing after the "=" rather than removing it.
  EXPECT_TRUE(ini.writeString("div", "DATEINSTALL", ""));
  // A new section is added after a blank line. A key written to an existing section goes at the
  // end of that section. An existing key keeps the spelling it was first written with, here
  // dateinstall and not DATEINSTALL.
  EXPECT_EQ(readFile(dir / "new.ini"),
            "[div]\ndateinstall=\nother=x\n\n[General]\ntimeoutsec=20\n");
  EXPECT_TRUE(ini.valueExists("div", "dateinstall"));
  // A line break cannot smuggle in a key of its own.
  EXPECT_TRUE(ini.writeString("div", "other", "a\n[evil]\nk=v"));
  EXPECT_FALSE(ini.sectionExists("evil"));
  EXPECT_EQ(ini.readString("div", "other"), "a");
}

TEST(IniFile, EraseSectionAndDeleteKey) {
  TempDir dir;
  writeFile(dir / "h.ini", "[A]\nk=1\r\n[HWC]\r\nn0=x\r\nlast=x\r\n\r\n[B]\r\nk=2\r\n");
  IniFile ini(onC(dir / "h.ini"));
  // The expected file at the end shows that the blank line after HWC goes away with the section.
  EXPECT_TRUE(ini.eraseSection("hwc"));
  EXPECT_FALSE(ini.sectionExists("HWC"));
  EXPECT_EQ(ini.readString("B", "k"), "2");
  EXPECT_TRUE(ini.deleteKey("a", "K"));
  EXPECT_EQ(ini.readSectionKeys("A"), std::vector<std::string>{});
  // Erasing a section that does not exist still succeeds.
  EXPECT_TRUE(ini.eraseSection("never there"));
  // The file keeps the line ends it had.
  EXPECT_EQ(readFile(dir / "h.ini"), "[A]\r\n[B]\r\nk=2\r\n");
}

TEST(IniFile, FailedWritesSayso) {
  TempDir dir;
  IniFile missingFolder(onC(dir / "no/such/dir/x.ini"));
  // Missing folders are not created, so the write reports failure.
  EXPECT_FALSE(missingFolder.writeString("s", "k", "v"));
  writeFile(dir / "ro.ini", "[s]\nk=old\n");
  ::chmod((dir / "ro.ini").c_str(), 0444);
  IniFile readOnly(onC(dir / "ro.ini"));
  EXPECT_FALSE(readOnly.writeString("s", "k", "new"));
  // A failed write leaves the old value in place and readable.
  EXPECT_EQ(readOnly.readString("s", "k"), "old");
  EXPECT_FALSE(readOnly.eraseSection("s"));
}

TEST(IniFile, RewriteKeepsPermissions) {
  TempDir dir;
  writeFile(dir / "p.ini", "[s]\nk=1\n");
  ::chmod((dir / "p.ini").c_str(), 0600);
  IniFile ini(onC(dir / "p.ini"));
  // Rewriting the file does not widen 0600 to the umask default.
  EXPECT_TRUE(ini.writeString("s", "k", "2"));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "p.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(IniFile, NewFileIsItsOwnersAloneAndCanBeTightened) {
  TempDir dir;
  struct stat st {};
  auto mode = [&](const std::string& name) {
    return ::stat((dir / name).c_str(), &st) == 0 ? st.st_mode & 07777 : 07777u;
  };
  // The usual umask would leave a new file readable by everyone.
  const mode_t previous = ::umask(022);
  IniFile fresh(onC(dir / "new.ini"));
  // With no file yet, restrictToOwner still returns true. Under umask 022, the file that the write
  // creates is then expected to be 0600.
  EXPECT_TRUE(fresh.restrictToOwner());  // nothing there yet
  EXPECT_TRUE(fresh.writeString("div", "dateinstall", "FA1732DE"));
  ::umask(previous);
  EXPECT_EQ(mode("new.ini"), 0600u);

  writeFile(dir / "shared.ini", "[s]\nk=1\n");
  ::chmod((dir / "shared.ini").c_str(), 0664);
  IniFile shared(onC(dir / "shared.ini"));
  EXPECT_TRUE(shared.writeString("s", "k", "2"));
  EXPECT_EQ(mode("shared.ini"), 0664u);  // an ordinary write keeps the rights
  // An existing 0664 file is narrowed to 0600, and its content stays readable.
  EXPECT_TRUE(shared.restrictToOwner());
  EXPECT_EQ(mode("shared.ini"), 0600u);
  EXPECT_EQ(shared.readString("s", "k"), "2");
}

}  // namespace
}  // namespace platform
