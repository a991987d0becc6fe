// The listing: the grid filled from the archive's entries, the "Total"
// row, the sort on title clicks, the status summary, hidden columns.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>

#include "BrowserFixture.h"
#include "platform/ProfileString.h"

namespace browser::test {
namespace {

// Fixture helpers for the listing tests: an archive whose entries hit each reduction case, a right
// click on a title cell, and a count of "Total" rows so sorting and refills can be checked against
// duplicating or moving it.
class ListingTest : public BrowserTest {
 protected:
  // Four entries covering the reduction cases.
  std::string fourEntries() {
    // The two trailing numbers set the recorded sizes; the expected rows below show them as
    // "after" and "before", so ReadMe.txt shrinks 100 to 50, grow.DAT grows 100 to 120, and
    // entries without numbers keep their content length for both.
    const std::string path = tmp / "four.zip";
    writeZip(path, {{"Doc\\ReadMe.txt", std::string(50, 'r'), 50, 100},
                    {"a.bin", std::string(100, 'a')},
                    {"grow.DAT", std::string(120, 'g'), 120, 100},
                    {"empty.txt", ""}});
    return path;
  }
  // Focus comes first so the click reaches the grid; row 0 is the title row, and the click lands
  // at the centre of column col's title cell.
  void rightClickTitle(int col) {
    widgets::TSortableGrid& g = *form->StringGrid1;
    g.setFocus();
    const QRect r = g.CellRect(col, 0);
    QTest::mouseClick(g.viewport(), Qt::RightButton, {}, r.center());
  }
  int totalRows() const {
    int n = 0;
    for (int r = 0; r < rows(); ++r) n += cell(0, r) == "Total";
    return n;
  }
};

// Six rows are one title row, four entries and the "Total" row. The order sorts on the name column
// without its folder, so ReadMe.txt comes after grow.DAT (r after g).
TEST_F(ListingTest, EveryColumnIsFilledAndTheTotalRowCloses) {
  openArchive(fourEntries());
  // Sorted by name, ascending, letter case ignored; one "Total" row last.
  ASSERT_EQ(rows(), 6);
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"a.bin", "empty.txt", "grow.DAT",
                                                     "Doc\\ReadMe.txt"}));
  struct Row {
    const char* files;
    const char* rate;
    const char* after;
    const char* before;
    const char* path;
    const char* type;
  };
  // Rate is (before - after) / before with a trailing space: grow.DAT gives (100 - 120) / 100 =
  // -20%, and Total gives (300 - 270) / 300 = 10%. The type column is lowercased (".DAT" becomes
  // ".dat"), and the folder sits in its own column.
  const Row expected[] = {{"a.bin", "0% ", "100", "100", "", ".bin"},
                          {"empty.txt", "0% ", "0", "0", "", ".txt"},
                          {"grow.DAT", "-20% ", "120", "100", "", ".dat"},
                          {"ReadMe.txt", "50% ", "50", "100", "Doc\\", ".txt"},
                          {"Total", "10% ", "270", "300", "", ""}};
  for (int i = 0; i < 5; ++i) {
    const Row& e = expected[i];
    const int r = i + 1;
    EXPECT_EQ(cell(0, r), e.files) << r;
    EXPECT_EQ(cell(2, r), e.rate) << r;
    EXPECT_EQ(cell(3, r), e.after) << r;
    EXPECT_EQ(cell(4, r), e.before) << r;
    EXPECT_EQ(cell(5, r), e.path) << r;
    EXPECT_EQ(cell(6, r), e.type) << r;
  }
  // The "Total" row leaves the date column empty.
  EXPECT_EQ(cell(1, 5), "");
  // Short date, two spaces, short time (the fixed locale's formats).
  EXPECT_EQ(cell(1, 1), "4/17/24  11:16 AM");
  // The label shows the archive path with its extension in upper case.
  EXPECT_EQ(form->lb3dZipFileName->text().toStdString(), onC(tmp / "four.ZIP"));
  EXPECT_EQ(form->lb3dZipFileName->toolTip(), "NO comment in this archive.");
  // The summary goes to the status bar only.
  EXPECT_TRUE(form->StringGrid1->toolTip().isEmpty());
  // The summary counts the four entries, repeats the total reduction and ends with a byte count.
  EXPECT_TRUE(QRegularExpression("^Date : .+ / 4 File\\(s\\) / Reduction : 10% / \\d+ b$")
                  .match(form->GridHint())
                  .hasMatch())
      << form->GridHint().toStdString();
}

// Rows 1 and 2 hold a.txt and b.txt, so row 3 is "Total". A zero "before" total is written as "0 %
// ", with a space the other rates lack.
TEST_F(ListingTest, TotalsOfEmptyEntriesAndOfAnEmptyArchive) {
  writeZip(tmp / "zero.zip", {{"a.txt", ""}, {"b.txt", ""}}, "x");
  openArchive(tmp / "zero.zip");
  EXPECT_EQ(cell(0, 3), "Total");
  EXPECT_EQ(cell(2, 3), "0 % ");
  // A comment of one character counts as none.
  EXPECT_EQ(form->lb3dZipFileName->toolTip(), "NO comment in this archive.");

  // An archive with no entries keeps one blank row and no "Total" row, and the summary falls back
  // to the options hint.
  writeZip(tmp / "none.zip", {}, "Our monthly backup");
  openArchive(tmp / "none.zip");
  EXPECT_EQ(rows(), 2);
  EXPECT_EQ(cell(0, 1), "");
  EXPECT_EQ(form->GridHint(), "RIGHT mouse click for options.");
  EXPECT_EQ(form->lb3dZipFileName->toolTip(), "Our monthly backup");
}

// Each entry records 0xF0000000 = 4026531840 after and 0xFFFFFFF0 = 4294967280 before, so both
// totals exceed 2^32. Rate = (8589934560 - 8053063680) / 8589934560 = 6.25%, shown as 6%.
TEST_F(ListingTest, TotalsPastFourGigabytesStayPositive) {
  writeZip(tmp / "big.zip", {{"one.iso", "1", 0xF0000000, 0xFFFFFFF0},
                             {"two.iso", "2", 0xF0000000, 0xFFFFFFF0}});
  openArchive(tmp / "big.zip");
  EXPECT_EQ(cell(0, 3), "Total");
  EXPECT_EQ(cell(3, 3), "8053063680");
  EXPECT_EQ(cell(4, 3), "8589934560");
  EXPECT_EQ(cell(2, 3), "6% ");
  EXPECT_TRUE(form->GridHint().contains("Reduction : 6%")) << form->GridHint().toStdString();
}

TEST_F(ListingTest, EachSortingTitleClickFlipsTheDirection) {
  openArchive(fourEntries());
  // Sorted descending on "before", three entries at 100 come before empty.txt at 0 in row 4, and
  // "Total" stays last.
  rightClickTitle(4);  // "Before", first click: descending
  EXPECT_EQ(form->SortColumnIndex(), 4);
  EXPECT_EQ(form->SortOptions().Direction, widgets::sdDescending);
  EXPECT_EQ(cell(4, 1), "100");
  EXPECT_EQ(cell(4, 4), "0");
  EXPECT_EQ(totalRows(), 1);
  EXPECT_EQ(cell(0, rows() - 1), "Total");

  // The direction flips on every title click, even when the column changes: descending becomes
  // ascending.
  rightClickTitle(0);  // another column still flips: ascending
  EXPECT_EQ(form->SortOptions().Direction, widgets::sdAscending);
  EXPECT_EQ(cell(0, 1), "a.bin");
  rightClickTitle(0);
  EXPECT_EQ(form->SortOptions().Direction, widgets::sdDescending);
  EXPECT_EQ(cell(0, 1), "ReadMe.txt");
  EXPECT_EQ(totalRows(), 1);

  // A resize sorts again with the same options and keeps one "Total".
  form->resize(form->width() + 40, form->height());
  EXPECT_EQ(cell(0, 1), "ReadMe.txt");
  EXPECT_EQ(totalRows(), 1);
  EXPECT_EQ(form->StringGrid1->ColWidths(5), 300);
}

// Hiding a column sets its width to 0. The width survives a refill through ListZipFiles, and the
// item's state is written at once under "explo", key "mt".
TEST_F(ListingTest, HiddenColumnsSurviveRefillsAndRestarts) {
  const std::string archive = fourEntries();
  openArchive(archive);
  EXPECT_GT(form->StringGrid1->ColWidths(2), 0);
  form->MasquerTxComp1->trigger();
  EXPECT_TRUE(form->MasquerTxComp1->isChecked());
  EXPECT_EQ(form->StringGrid1->ColWidths(2), 0);
  form->ListZipFiles();
  EXPECT_EQ(form->StringGrid1->ColWidths(2), 0);
  EXPECT_EQ(platform::IniFile(settingsFile()).readString("explo", "mt"), "1");

  // Closed without Quit: the item was saved when it was clicked.
  form->close();
  // Reopening reads the saved key back, so the item is checked and the rate column is hidden
  // again.
  openArchive(archive);
  EXPECT_TRUE(form->MasquerTxComp1->isChecked());
  EXPECT_EQ(form->StringGrid1->ColWidths(2), 0);
  form->MasquerTxComp1->trigger();
  EXPECT_GT(form->StringGrid1->ColWidths(2), 0);
  EXPECT_EQ(platform::IniFile(settingsFile()).readString("explo", "mt"), "0");

  // The other three items and their keys.
  const std::tuple<QAction*, int, const char*> items[] = {{form->MasquerDates1, 1, "md"},
                                                          {form->MasquerTailleavant1, 4, "mb"},
                                                          {form->MasquertailleAprs1, 3, "ma"}};
  // Each remaining item hides its own column: dates 1 under "md", before 4 under "mb", after 3
  // under "ma".
  for (const auto& [item, column, key] : items) {
    item->trigger();
    EXPECT_EQ(form->StringGrid1->ColWidths(column), 0) << key;
    EXPECT_EQ(platform::IniFile(settingsFile()).readString("explo", key), "1") << key;
  }
}

// On by default. Changing window flags in Qt hides a shown widget, so the visibility check makes
// sure the form is shown again after the toggle; the new state is written under "ftop".
TEST_F(ListingTest, AlwaysOnTopFollowsItsItem) {
  openArchive(fourEntries());
  EXPECT_TRUE(form->formTop->isChecked());
  EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  form->formTop->trigger();
  EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(platform::IniFile(settingsFile()).readString("explo", "ftop"), "0");
}

}  // namespace
}  // namespace browser::test
