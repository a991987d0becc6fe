// Sorting on the real widget: what is detected, what moves, which events
// come, and what a sort must leave alone.

#include "GridFixture.h"

#include <QLocale>

namespace widgets {
namespace {

// One column under test: its raw cell values, the kind OnBeginSort must be told, and the expected
// ascending order; name becomes the generated test name's suffix.
struct ColumnCase {
  const char* name;
  QStringList values;
  TSortKind kind;
  QStringList ascending;
};

class SortColumn : public GridFixture, public ::testing::WithParamInterface<ColumnCase> {};

// Column 1 ("Was") holds each value's original index, so after any sort a row's Was cell tells
// which value it started with and the final loop can prove the row moved whole.
TEST_P(SortColumn, DetectsTheKindAndSortsBothWays) {
  const ColumnCase& c = GetParam();
  std::vector<QStringList> rows{{"Key", "Was"}};
  for (int i = 0; i < c.values.size(); ++i) rows.push_back({c.values[i], QString::number(i)});
  fill(rows);

  TSortKind seen = skAuto;
  grid->OnBeginSort = [&](TSortableGrid&, int col, TSortOptions& options) {
    EXPECT_EQ(col, 0);
    seen = options.Kind;
  };
  grid->SortRows(0, {});
  EXPECT_EQ(seen, c.kind);
  EXPECT_EQ(column(0), c.ascending);
  EXPECT_EQ(grid->SortColumn(), 0);
  EXPECT_EQ(grid->SortDirection(), sdAscending);

  TSortOptions descending;
  descending.Direction = sdDescending;
  grid->SortRows(0, descending);
  // Exact reversal is expected because no case has two equal keys.
  EXPECT_EQ(column(0), QStringList(c.ascending.rbegin(), c.ascending.rend()));
  EXPECT_EQ(grid->SortDirection(), sdDescending);
  // Whole rows move, not just the key cells.
  for (int r = 1; r < grid->RowCount(); ++r) {
    // Example: in the numbers case sorted descending, row 1 holds "100" with Was "2", and
    // values[2] is "100".
    EXPECT_EQ(grid->Cells(0, r), c.values[grid->Cells(1, r).toInt()]);
  }
}

// One empty cell turns the numbers into text, which falls in character order ("", "10", "100",
// "9"). The dates put 9:59 AM before 10:00 AM on the same day, which character order would
// reverse. The times mix AM/PM with a 24-hour "11:15".
INSTANTIATE_TEST_SUITE_P(
    Table, SortColumn,
    ::testing::Values(ColumnCase{"numbers", {"10", "9", "100"}, skNumber, {"9", "10", "100"}},
                      ColumnCase{"numbers_and_an_empty_cell_are_text",
                                 {"10", "9", "", "100"},
                                 skText,
                                 {"", "10", "100", "9"}},
                      ColumnCase{"dates", {"3/1/24  10:00 AM", "12/31/23  11:00 PM", "3/1/24  9:59 AM"}, skDateTime,
                                 {"12/31/23  11:00 PM", "3/1/24  9:59 AM", "3/1/24  10:00 AM"}},
                      ColumnCase{"times", {"1:00 PM", "9:30 AM", "11:15"}, skTime, {"9:30 AM", "11:15", "1:00 PM"}}),
    [](const auto& info) { return std::string(info.param.name); });

// "a", "A" and "a" (Ids 2, 4, 5) rank as equal keys and keep their original order in both
// directions: descending moves the group after the "b" rows without reversing it.
TEST_F(GridFixture, EqualKeysKeepTheirOrderInBothDirections) {
  fill({{"Key", "Id"}, {"b", "1"}, {"a", "2"}, {"b", "3"}, {"A", "4"}, {"a", "5"}});
  grid->SortRows(0, {});
  EXPECT_EQ(column(1), (QStringList{"2", "4", "5", "1", "3"}));
  TSortOptions descending;
  descending.Direction = sdDescending;
  grid->SortRows(0, descending);
  EXPECT_EQ(column(1), (QStringList{"1", "3", "2", "4", "5"}));
}

struct FooterCase {
  const char* name;
  bool sortFooter;
  QStringList expected;
};

class Footer : public GridFixture, public ::testing::WithParamInterface<FooterCase> {};

// With one footer row kept, "5" stays last while the rest sort numerically, and SortedList holds 3
// entries instead of 4.
TEST_P(Footer, IsKeptLastOrSortedWithTheRest) {
  fill({{"Size"}, {"30"}, {"10"}, {"20"}, {"5"}});
  grid->SetFooterRows(1);
  grid->SetSortFooter(GetParam().sortFooter);
  grid->SortRows(0, {});
  EXPECT_EQ(column(0), GetParam().expected);
  EXPECT_EQ(grid->SortedList().size(), static_cast<std::size_t>(GetParam().expected.size() - !GetParam().sortFooter));
}

INSTANTIATE_TEST_SUITE_P(Table, Footer,
                         ::testing::Values(FooterCase{"kept", false, {"10", "20", "30", "5"}},
                                           FooterCase{"sorted", true, {"5", "10", "20", "30"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Title plus two data rows: a footer count of 2 covers every non-fixed row and is accepted; 3 and
// -1 are rejected and leave it at 2.
TEST_F(GridFixture, FooterRowsOutsideTheNonFixedRowsAreIgnored) {
  fill({{"T"}, {"a"}, {"b"}});
  grid->SetFooterRows(2);
  EXPECT_EQ(grid->FooterRows(), 2);
  grid->SetFooterRows(3);
  grid->SetFooterRows(-1);
  EXPECT_EQ(grid->FooterRows(), 2);
}

// The sort column is valid, so the single data row is what stops the sort: no events, the
// requested descending direction is not stored, SortedList stays empty.
TEST_F(GridFixture, AGridWithOneRowBelowTheTitlesDoesNotSortNorRaiseEvents) {
  fill({{"Size"}, {"7"}});
  int events = 0;
  grid->OnBeginSort = [&](TSortableGrid&, int, TSortOptions&) { ++events; };
  grid->OnEndSort = [&](TSortableGrid&, int) { ++events; };
  TSortOptions descending;
  descending.Direction = sdDescending;
  grid->SetSortColumn(0);
  grid->SortRows(0, descending);
  EXPECT_EQ(events, 0);
  EXPECT_EQ(grid->SortDirection(), sdAscending);
  EXPECT_TRUE(grid->SortedList().empty());
}

// The grid has one column, so 1 and -1 are both out of range and the rows keep their order.
TEST_F(GridFixture, BadSortColumnRaisesNoEvents) {
  fill({{"A"}, {"2"}, {"1"}});
  int events = 0;
  grid->OnBeginSort = [&](TSortableGrid&, int, TSortOptions&) { ++events; };
  grid->SortRows(1, {});
  grid->SortRows(-1, {});
  EXPECT_EQ(events, 0);
  EXPECT_EQ(column(0), (QStringList{"2", "1"}));
}

// Begin runs before rows move (row 1 still "b"). The descending it sets takes effect, so end sees
// "C" on row 1.
TEST_F(GridFixture, EventsComeInOrderAndTheBeginHandlerMayChangeTheOptions) {
  fill({{"A"}, {"b"}, {"a"}, {"C"}});
  QStringList log;
  grid->OnBeginSort = [&](TSortableGrid& g, int, TSortOptions& options) {
    log << QStringLiteral("begin %1").arg(g.Cells(0, 1));
    options.Direction = sdDescending;
  };
  grid->OnEndSort = [&](TSortableGrid& g, int) { log << QStringLiteral("end %1").arg(g.Cells(0, 1)); };
  grid->SortRows(0, {});
  EXPECT_EQ(log, (QStringList{"begin b", "end C"}));
  EXPECT_EQ(grid->SortDirection(), sdDescending);
}

// The archive listing drops a spare or total row in OnBeginSort. Detecting
// on the rows before that would make an empty spare cell turn a column of
// sizes into text; the kind is found again on the rows that are sorted.
TEST_F(GridFixture, KindIsFoundAgainWhenTheBeginHandlerRemovesRows) {
  // The trailing empty cell makes the kind text when begin is called. Once the handler drops that
  // row, the rest sort as numbers: 9, 10, 100 instead of 10, 100, 9.
  fill({{"Size"}, {"10"}, {"9"}, {"100"}, {""}});
  TSortKind kind = skAuto;
  grid->OnBeginSort = [&](TSortableGrid& g, int, TSortOptions& options) {
    kind = options.Kind;
    g.SetRowCount(g.RowCount() - 1);
  };
  grid->SortRows(0, {});
  EXPECT_EQ(kind, skText);  // what the handler was told
  EXPECT_EQ(column(0), (QStringList{"9", "10", "100"}));
}

// The current row follows its row: "c" moves from row 1 to row 3 when sorted and back to row 1 on
// restore. A restore uses up the order record.
TEST_F(GridFixture, RestoreOrderUndoesTheLastSortAndTheCurrentRowFollows) {
  fill({{"K", "Id"}, {"c", "1"}, {"a", "2"}, {"b", "3"}});
  grid->GoToCell(1, 1);  // the "c" row
  grid->SortRows(0, {});
  EXPECT_EQ(column(1), (QStringList{"2", "3", "1"}));
  EXPECT_EQ(grid->Row(), 3);
  ASSERT_TRUE(grid->OrderRecordValid());
  grid->RestoreOrder();
  EXPECT_EQ(column(1), (QStringList{"1", "2", "3"}));
  EXPECT_EQ(grid->Row(), 1);
  EXPECT_FALSE(grid->OrderRecordValid());
}

// Changing the row count after a sort invalidates the record and empties SortedList, so
// RestoreOrder leaves a, b, c sorted with the new Total row last.
TEST_F(GridFixture, RestoreOrderDoesNothingWhenRowsWereAddedSinceTheSort) {
  fill({{"K"}, {"c"}, {"a"}, {"b"}});
  grid->SortRows(0, {});
  grid->SetRowCount(5);
  grid->SetCells(0, 4, "Total");
  EXPECT_FALSE(grid->OrderRecordValid());
  EXPECT_TRUE(grid->SortedList().empty());
  grid->RestoreOrder();
  EXPECT_EQ(column(0), (QStringList{"a", "b", "c", "Total"}));
}

TEST_F(GridFixture, SortColumnAcceptsOnlyColumnsOfTheGrid) {
  fill({{"A", "B"}, {"1", "2"}});
  grid->SetSortColumn(0);
  grid->SetSortColumn(2);
  grid->SetSortColumn(-1);
  EXPECT_EQ(grid->SortColumn(), 0);
}

}  // namespace
}  // namespace widgets
