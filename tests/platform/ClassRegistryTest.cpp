// The class-registry store (a REGEDIT4 text file) and the help topic address.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Scratch.h"
#include "platform/ClassRegistry.h"
#include "platform/HelpViewer.h"

namespace platform {
namespace {

namespace test = ::testsupport;
using test::TempDir;

// The first registry lives only inside the inner block, so the text read back below is what its
// writes left in the file, and the second instance sees the same data through keys spelled in
// another letter case.
TEST(ClassRegistry, ValuesRoundTripThroughTheFileInRegeditFormat) {
  TempDir dir;
  const std::string file = dir / "sub/classes.reg";  // folder made on the first write
  {
    ClassRegistry reg(file);
    // Opening succeeds although neither the file nor its "sub" folder exists yet.
    ASSERT_TRUE(reg.open());  // no file yet: an empty registry
    EXPECT_FALSE(reg.keyExists(".zip"));
    // The value holds quotes and backslashes; in the file each is escaped with a backslash, and
    // readDefault hands back the value without those escapes.
    ASSERT_TRUE(reg.writeDefault("Folder\\shell\\Files To &Zip\\command",
                                 "\"C:\\x\\vmk-atlas\" -#\"%1\""));
    ASSERT_TRUE(reg.createKey(".vmk"));
  }
  const std::string text = test::readFile(file);
  // rfind with position 0 only matches at the start, so this checks that the file begins with the
  // header, ended by CR LF.
  EXPECT_EQ(text.rfind("REGEDIT4\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("[HKEY_CLASSES_ROOT\\Folder\\shell\\Files To &Zip\\command]\r\n"
                      "@=\"\\\"C:\\\\x\\\\vmk-atlas\\\" -#\\\"%1\\\"\"\r\n"),
            std::string::npos)
      << text;

  ClassRegistry again(file);
  ASSERT_TRUE(again.open());
  // Key lookup ignores letter case: this spelling finds the key written as "Folder\\shell\\Files
  // To &Zip\\command".
  EXPECT_EQ(again.readDefault("FOLDER\\Shell\\files to &zip\\COMMAND"),
            "\"C:\\x\\vmk-atlas\" -#\"%1\"");
  EXPECT_EQ(again.readDefault(".vmk"), "");          // key without a value
  EXPECT_EQ(again.readDefault("Folder\\shell"), "");  // parents were created
  // A missing key gives no value at all, while an existing key without a default value gives an
  // empty string.
  EXPECT_EQ(again.readDefault(".zip"), std::nullopt);
}

// The file uses LF line ends and holds a comment, a named value and a key under another root, all
// of which must survive the rewrite that deleteTree causes.
TEST(ClassRegistry, KeepsLinesItDoesNotWriteAndDeletesWholeSubtreesOnly) {
  TempDir dir;
  const std::string file = test::writeFile(dir / "classes.reg",
                                           "REGEDIT4\n"
                                           "; kept comment\n"
                                           "\n"
                                           "[HKEY_CLASSES_ROOT\\.zip]\n"
                                           "@=\"Zipper\"\n"
                                           "\"Content Type\"=\"application/zip\"\n"
                                           "\n"
                                           "[HKEY_CLASSES_ROOT\\Zipper\\shell\\Restaurer\\command]\n"
                                           "@=\"zipper.exe %1\"\n"
                                           "[HKEY_CLASSES_ROOT\\Zipper\\shellex]\n"
                                           "@=\"sibling, not below\"\n"
                                           "[HKEY_CURRENT_USER\\Software\\Other]\n"
                                           "\"x\"=dword:00000001\n");
  ClassRegistry reg(file);
  ASSERT_TRUE(reg.open());
  // The path matches case-insensitively; the key and every key below it go, but "Zipper\\shellex",
  // whose name merely starts with "shell", is not below it and stays.
  ASSERT_TRUE(reg.deleteTree("zipper\\SHELL"));
  // Deleting a key that is not there still reports success.
  EXPECT_TRUE(reg.deleteTree("Zipper\\shell\\not there"));
  // subKeys gives only the direct children of the key, by name.
  EXPECT_EQ(reg.subKeys("Zipper"), std::vector<std::string>{"shellex"});

  // A fresh instance reads the file again, so these checks see the disk and not the first
  // instance's memory.
  ClassRegistry again(file);
  ASSERT_TRUE(again.open());
  EXPECT_FALSE(again.keyExists("Zipper\\shell\\Restaurer\\command"));
  EXPECT_FALSE(again.keyExists("Zipper\\shell"));
  EXPECT_EQ(again.readDefault("Zipper\\shellex"), "sibling, not below");
  EXPECT_EQ(again.readDefault(".zip"), "Zipper");
  const std::string text = test::readFile(file);
  for (const char* kept : {"; kept comment", "\"Content Type\"=\"application/zip\"",
                           "[HKEY_CURRENT_USER\\Software\\Other]", "\"x\"=dword:00000001"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
}

TEST(ClassRegistry, AReadOnlyOrUnreachableFileRefusesEveryChange) {
  TempDir dir;
  const std::string file =
      test::writeFile(dir / "ro.reg", "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\.zip]\n@=\"Zipper\"\n");
  // Mode 0444 keeps the file readable but not writable, so open succeeds while each change below
  // has to fail.
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  const std::string before = test::readFile(file);
  ClassRegistry reg(file);
  ASSERT_TRUE(reg.open());
  EXPECT_FALSE(reg.writeDefault(".zip", "zip_auto_file"));
  EXPECT_FALSE(reg.createKey("Folder\\shell"));
  EXPECT_FALSE(reg.deleteTree(".zip"));
  // A refused change leaves a nonzero error code.
  EXPECT_NE(reg.lastError(), 0u);
  EXPECT_EQ(reg.readDefault(".zip"), "Zipper");  // memory follows the file
  EXPECT_FALSE(reg.keyExists("Folder"));
  EXPECT_EQ(test::readFile(file), before);

  // A file where the registry's folder should be: nothing to open.
  test::writeFile(dir / "plain", "not a folder");
  // A regular file standing where a folder of the path should be makes open fail, unlike the
  // merely missing folder that open accepted in the first test.
  EXPECT_FALSE(ClassRegistry(dir / "plain/classes.reg").open());
}

// The topic address is the .html file beside the .hlp file, as a file URL with the blank written
// as %20 and the topic number after "#topic-"; when no such document exists the answer is empty.
TEST(HelpViewer, TopicAddressPointsIntoTheHtmlDocumentBesideTheHelpFile) {
  test::DriveTableGuard drives;
  TempDir dir;
  test::writeFile(dir / "my help/velomark.html", "<html></html>");
  EXPECT_EQ(helpTopicUrl(test::onC(dir / "my help/velomark.hlp"), 219),
            "file://" + dir.path() + "/my%20help/velomark.html#topic-219");
  EXPECT_EQ(helpTopicUrl(test::onC(dir / "velomark.hlp"), 219), "");  // no document there
}

}  // namespace
}  // namespace platform
