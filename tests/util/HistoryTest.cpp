// History lists on real combo boxes (offscreen).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "Scratch.h"
#include "platform/DriveTable.h"
#include "platform/ProfileString.h"
#include "util/ComboIniStock.h"

namespace util {
namespace {

using testsupport::onC;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// Lists the box's item texts in order, so a whole list can be compared in one expectation.
QStringList items(const QComboBox& box) {
  QStringList list;
  for (int i = 0; i < box.count(); ++i) list << box.itemText(i);
  return list;
}

class History : public ::testing::Test {
 protected:
  // An editable box has edit text of its own, so the current text can differ from every item.
  History() { m_box.setEditable(true); }
  // Writes h.ini in the test's folder and returns its path in the form the history functions take.
  std::string ini(const std::string& content) { return onC(writeFile(m_dir / "h.ini", content)); }
  TempDir m_dir;
  QComboBox m_box;
};

struct LoadCase {
  const char* name;
  std::string content;
  // Only used when the section is missing from the file.
  std::optional<std::string> defaultEntry;
  QStringList items;
  QString text;
};

class HistoryLoad : public History, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(HistoryLoad, FillsTheBox) {
  const auto& c = GetParam();
  // The "kept" item and text show which cases leave the box untouched and which replace its
  // contents.
  m_box.addItem("kept");
  m_box.setEditText("kept text");
  LoadHistory(m_box, ini(c.content), "HWC", c.defaultEntry);
  EXPECT_EQ(items(m_box), c.items);
  EXPECT_EQ(m_box.currentText(), c.text);
}

// Section and key names ignore letter case, and empty nN values are dropped. An empty "last"
// selects the first item, and a section holding only "last" is treated like a missing one.
INSTANTIATE_TEST_SUITE_P(
    Table, HistoryLoad,
    ::testing::Values(
        LoadCase{"two_entries_and_last", "[HWC]\nn0=A:\\\nn1=D:\\Backup\nlast=D:\\Backup\n",
                 std::nullopt, {"A:\\", "D:\\Backup"}, "D:\\Backup"},
        LoadCase{"section_and_keys_ignore_case", "[hwc]\nN0=x\nLAST=y\n", std::nullopt, {"x"},
                 "y"},
        LoadCase{"empty_last_gives_first_item", "[HWC]\nn0=one\nn1=two\nlast=\n", std::nullopt,
                 {"one", "two"}, "one"},
        LoadCase{"empty_values_are_dropped", "[HWC]\nn0=one\nn1=\nn2=three\nlast=three\n",
                 std::nullopt, {"one", "three"}, "three"},
        LoadCase{"missing_section_takes_default", "[Other]\nn0=z\n", std::string("C:\\"),
                 {"C:\\"}, "C:\\"},
        LoadCase{"missing_section_without_default_keeps_box", "", std::nullopt, {"kept"},
                 "kept text"},
        LoadCase{"only_last_keeps_box", "[HWC]\nlast=lonely\n", std::nullopt, {"kept"},
                 "kept text"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(History, DriveRootGetsTheCaretAtItsEnd) {
  LoadHistory(m_box, ini("[H]\nn0=E:\\\nlast=E:\\\n"), "H");
  // "E:\" is three characters long, so the caret sits after its backslash.
  EXPECT_EQ(m_box.lineEdit()->cursorPosition(), 3);
}

TEST_F(History, TypedEntryIsSavedAfterTheOthers) {
  const std::string file = ini("[HWC]\nn0=A:\\\nn1=D:\\Backup\nlast=D:\\Backup\n[Keep]\nk=v\n");
  LoadHistory(m_box, file, "HWC");
  m_box.setEditText("e:\\save");
  // The typed text is appended as a new item, saved as n2 after the older entries and again as
  // "last". The [Keep] section is left as it was.
  AddToHistory(m_box);
  SaveHistory(m_box, file, "HWC");
  const platform::IniFile settings(file);
  EXPECT_EQ(settings.readSectionKeys("HWC"),
            (std::vector<std::string>{"n0", "n1", "n2", "last"}));
  EXPECT_EQ(settings.readString("HWC", "n2"), "e:\\save");
  EXPECT_EQ(settings.readString("HWC", "last"), "e:\\save");
  EXPECT_EQ(settings.readString("Keep", "k"), "v");
}

TEST_F(History, AddToHistoryIgnoresLetterCase) {
  m_box.addItems({"A:\\", "D:\\Backup"});
  m_box.setEditText("d:\\backup");
  // The check ignores letter case, so "d:\backup" matches "D:\Backup" and adds nothing;
  // "D:\Backup2" is new and goes to the end.
  AddToHistory(m_box);
  EXPECT_EQ(m_box.count(), 2);
  m_box.setEditText("D:\\Backup2");
  AddToHistory(m_box);
  EXPECT_EQ(items(m_box), (QStringList{"A:\\", "D:\\Backup", "D:\\Backup2"}));
}

TEST_F(History, EmptiedListLeavesTheStoredSectionAlone) {
  const std::string content = "[HWC]\nn0=A:\\\nn1=D:\\Backup\nlast=D:\\Backup\n";
  const std::string file = ini(content);
  LoadHistory(m_box, file, "HWC");
  m_box.clear();
  // Saving an empty box writes nothing, so the file stays byte for byte the same and a later load
  // still finds the old entries.
  SaveHistory(m_box, file, "HWC");
  EXPECT_EQ(readFile(m_dir / "h.ini"), content);
  QComboBox next;
  next.setEditable(true);
  LoadHistory(next, file, "HWC");
  EXPECT_EQ(items(next), (QStringList{"A:\\", "D:\\Backup"}));
}

TEST_F(History, BlankItemsAreNotSaved) {
  const std::string file = ini("[HWC]\nn0=old\nn5=stale\nlast=old\n");
  m_box.addItems({"first", "   ", "second", ""});
  m_box.setEditText("second");
  // The section is given as "hwc" and still replaces "[HWC]". Blank and whitespace-only items are
  // removed from the box, the rest are renumbered without gaps, and the stale n5 disappears.
  SaveHistory(m_box, file, "hwc");
  const platform::IniFile settings(file);
  EXPECT_EQ(settings.readSectionKeys("HWC"), (std::vector<std::string>{"n0", "n1", "last"}));
  EXPECT_EQ(settings.readString("HWC", "n1"), "second");
  EXPECT_EQ(settings.readString("HWC", "n5", "gone"), "gone");
  EXPECT_EQ(items(m_box), (QStringList{"first", "second"}));
}

TEST_F(History, ResetToDrivesListsTheDriveRoots) {
  testsupport::DriveTableGuard guard;
  auto& table = platform::DriveTable::instance();
  m_box.addItem("old");
  // The drive table starts with C: alone. Resetting replaces every item, "old" included, with the
  // drive roots in letter order, and C: stays current.
  ResetHistoryToDrives(m_box);
  EXPECT_EQ(items(m_box), QStringList{"C:\\"});
  EXPECT_EQ(m_box.currentText(), "C:\\");
  table.mapSimulatedDrive('A');
  table.mapSimulatedDrive('E');
  ResetHistoryToDrives(m_box);
  EXPECT_EQ(items(m_box), (QStringList{"A:\\", "C:\\", "E:\\"}));
  EXPECT_EQ(m_box.currentText(), "C:\\");
}

}  // namespace
}  // namespace util
