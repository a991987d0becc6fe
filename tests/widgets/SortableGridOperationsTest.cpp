// Row and column operations, fitting, files and the picture the grid paints.

#include "GridFixture.h"
#include "Scratch.h"

#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QScrollBar>

#include <functional>

namespace widgets {
namespace {


// A named operation that the grid must refuse. op returns the operation's own result.
struct BadRange {
  const char* name;
  std::function<bool(TSortableGrid&)> op;
};

class RefusedRange : public GridFixture, public ::testing::WithParamInterface<BadRange> {};

// 4 columns, 5 rows (title + 4), footer 1.
TEST_P(RefusedRange, ReturnsFalseAndChangesNothing) {
  fill({{"A", "B", "C", "D"}, {"1", "2", "3", "4"}, {"5", "6", "7", "8"}, {"9", "10", "11", "12"}, {"t", "u", "v", "w"}});
  grid->SetFooterRows(1);
  int events = 0;
  // The chained assignment gives all four row and column handlers the same counting lambda.
  // OnSizeChanged takes two ints, so it gets its own.
  grid->OnRowDelete = grid->OnRowInsert = grid->OnColumnDelete = grid->OnColumnInsert =
      [&](TSortableGrid&, int) { ++events; };
  grid->OnSizeChanged = [&](TSortableGrid&, int, int) { ++events; };
  const Snapshot before = snapshot();
  EXPECT_FALSE(GetParam().op(*grid));
  // Snapshot compares sizes, footer count, every cell and every width, so a refused call must
  // leave all of them as they were.
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(events, 0);
}

// Here rows run 0 to 4 and columns 0 to 3, so 5 for a row and 4 for a column are past the end.
// Deleting rows 1 to 4 or columns 0 to 3 would leave no body row or no column, and is refused as
// well.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedRange,
    ::testing::Values(
        BadRange{"clear_rows_negative_from", [](TSortableGrid& g) { return g.ClearRowRange(-1, 1); }},
        BadRange{"clear_rows_from_after_to", [](TSortableGrid& g) { return g.ClearRowRange(3, 2); }},
        BadRange{"clear_rows_to_past_end", [](TSortableGrid& g) { return g.ClearRowRange(0, 5); }},
        BadRange{"clear_cols_to_past_end", [](TSortableGrid& g) { return g.ClearColRange(1, 4); }},
        BadRange{"clear_cols_negative", [](TSortableGrid& g) { return g.ClearColRange(-2, -1); }},
        BadRange{"delete_rows_to_past_end", [](TSortableGrid& g) { return g.DeleteRowRange(2, 5); }},
        BadRange{"delete_rows_from_after_to", [](TSortableGrid& g) { return g.DeleteRowRange(2, 1); }},
        BadRange{"delete_every_row_below_titles", [](TSortableGrid& g) { return g.DeleteRowRange(1, 4); }},
        BadRange{"delete_cols_negative", [](TSortableGrid& g) { return g.DeleteColRange(-1, 0); }},
        BadRange{"delete_every_col", [](TSortableGrid& g) { return g.DeleteColRange(0, 3); }},
        BadRange{"insert_rows_past_end", [](TSortableGrid& g) { return g.InsertRowsAt(6, 1); }},
        BadRange{"insert_rows_negative_index", [](TSortableGrid& g) { return g.InsertRowsAt(-1, 1); }},
        BadRange{"insert_rows_negative_count", [](TSortableGrid& g) { return g.InsertRowsAt(1, -1); }},
        BadRange{"insert_cols_past_end", [](TSortableGrid& g) { return g.InsertColsAt(5, 2); }},
        BadRange{"single_ops_with_bad_indices",
                 [](TSortableGrid& g) {
                   // Each single-index call uses an index outside the grid, and their results are
                   // not checked. The case returns false itself, so only the unchanged snapshot
                   // and the zero event count are tested.
                   g.DeleteRowAt(5);
                   g.DeleteColAt(-1);
                   g.InsertRowAt(7);
                   g.InsertColAt(-3);
                   g.MoveRowTo(1, 5);
                   g.MoveColTo(-1, 2);
                   g.ExchangeRows(0, 9);
                   g.ExchangeCols(4, 0);
                   g.FitColumn(4);
                   g.SetCells(4, 0, "x");
                   return false;
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridFixture, RangeOperationsWorkOnGoodRanges) {
  // Three columns, a title and four more rows, three of them declared footer.
  fill({{"A", "B", "C"}, {"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}, {"t", "u", "v"}});
  grid->SetFooterRows(3);
  std::vector<int> deleted;
  grid->OnRowDelete = [&](TSortableGrid&, int index) { deleted.push_back(index); };
  // Deleting rows 1 and 2 leaves "7" and "t" below the title.
  EXPECT_TRUE(grid->DeleteRowRange(1, 2));
  EXPECT_EQ(deleted, (std::vector<int>{2, 1}));  // from the end of the range down
  EXPECT_EQ(column(0), (QStringList{"7", "t"}));
  EXPECT_EQ(grid->FooterRows(), 2);  // lowered to the rows left below the title

  std::vector<int> inserted;
  grid->OnRowInsert = [&](TSortableGrid&, int index) { inserted.push_back(index); };
  // Two rows inserted at 1 raise OnRowInsert twice with index 1, each insert landing above the one
  // before.
  EXPECT_TRUE(grid->InsertRowsAt(1, 2));
  EXPECT_EQ(inserted, (std::vector<int>{1, 1}));
  EXPECT_EQ(column(0), (QStringList{"", "", "7", "t"}));

  // The range includes the title row, so column 1's title "B" is emptied while column 2 keeps "C".
  EXPECT_TRUE(grid->ClearColRange(0, 1));
  EXPECT_EQ(grid->Cells(1, 0), "");
  EXPECT_EQ(grid->Cells(2, 0), "C");
  // Deleting columns 0 and 1 leaves only the former column 2, titled "C".
  EXPECT_TRUE(grid->DeleteColRange(0, 1));
  EXPECT_EQ(grid->ColCount(), 1);
  EXPECT_EQ(grid->Cells(0, 0), "C");
}

TEST_F(GridFixture, ClearRowRangeResetsTheDirectionAndEmptiesOnlyItsRows) {
  fill({{"A"}, {"2"}, {"1"}, {"3"}});
  TSortOptions descending;
  descending.Direction = sdDescending;
  // Sorting descending gives 3, 2, 1 below the title.
  grid->SortRows(0, descending);
  // Rows 2 and 3 now hold "2" and "1". Clearing them leaves "3" on top and resets the direction to
  // ascending.
  EXPECT_TRUE(grid->ClearRowRange(2, 3));
  EXPECT_EQ(grid->SortDirection(), sdAscending);
  EXPECT_EQ(column(0), (QStringList{"3", "", ""}));
}

TEST_F(GridFixture, ExchangeAndMoveKeepEveryRowOnce) {
  fill({{"T"}, {"a"}, {"b"}, {"c"}, {"d"}});
  // Trace: a b c d, then swapping rows 1 and 4 gives d b c a, then swapping 3 and 2 gives d c b a.
  grid->ExchangeRows(1, 4);
  EXPECT_EQ(column(0), (QStringList{"d", "b", "c", "a"}));
  grid->ExchangeRows(3, 2);
  EXPECT_EQ(column(0), (QStringList{"d", "c", "b", "a"}));
  grid->GoToCell(0, 1);
  // Row 1 ("d") moves to row 3 and "c" and "b" shift up, giving c b d a. The current row follows
  // it to 3.
  grid->MoveRowTo(1, 3);
  EXPECT_EQ(column(0), (QStringList{"c", "b", "d", "a"}));
  EXPECT_EQ(grid->Row(), 3);  // the current row went with its row
}

TEST_F(GridFixture, FitColumnMeasuresWithTheFormatOfTheColumnBeingFitted) {
  fill({{"Name", "Size"}, {"readme.txt", "1234"}, {"a-much-longer-name.dat", "5"}, {"Total", "1239"}});
  QFont big = grid->font();
  big.setBold(true);
  big.setPointSize(big.pointSize() * 2);
  std::vector<int> askedCols;
  int askedRows = 0;
  // As the listing does: numbers right-aligned, the total row bold and large.
  grid->OnGetCellFormat = [&](TSortableGrid& g, int col, int row, TGridDrawState, TFormatOptions& f) {
    askedCols.push_back(col);
    ++askedRows;
    // Only the last cell of column 1, "1239", gets the large bold font.
    if (col == 1 && row == g.RowCount() - 1) f.Font = big;
  };
  grid->FitColumn(1);
  // The format is asked once for each row of the fitted column, title included, and never for
  // another column.
  EXPECT_EQ(askedRows, grid->RowCount());
  EXPECT_TRUE(std::all_of(askedCols.begin(), askedCols.end(), [](int c) { return c == 1; }));
  const QFontMetrics bigMetrics(big);
  const QFontMetrics plain(grid->font());
  const int widest = std::max({plain.horizontalAdvance("Size"), plain.horizontalAdvance("1234"),
                               bigMetrics.horizontalAdvance("1239")});
  // The expected width is the widest text, measured in its own cell's font, plus one 'x' advance
  // of the large font.
  EXPECT_EQ(grid->ColWidths(1), widest + bigMetrics.horizontalAdvance('x'));

  grid->FitColumn(0);  // the format above leaves column 0 alone
  EXPECT_EQ(grid->ColWidths(0), plain.horizontalAdvance("a-much-longer-name.dat") + plain.horizontalAdvance('x'));

  int changed = 0;
  grid->OnColumnWidthsChanged = [&](TSortableGrid&) { ++changed; };
  // FitAllColumns with 5 adds 5 pixels to each fitted width, and at least two width-change events
  // follow.
  grid->FitAllColumns(true, 5);
  EXPECT_EQ(grid->ColWidths(0), plain.horizontalAdvance("a-much-longer-name.dat") + plain.horizontalAdvance('x') + 5);
  EXPECT_GE(changed, 2);
}

TEST_F(GridFixture, DelimitedFilesKeepEmptyFieldsAndGrowTheColumns) {
  const testsupport::ScratchDir dir;
  const QString path = QString::fromStdString(dir / "grid.txt");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The header line has two fields, the next line four with an empty second field, and the last
  // line two.
  file.write("Name;Size\r\na;;c;d\r\nb;2\r\n");
  file.close();
  fill({{"old"}, {"x"}, {"y"}, {"z"}, {"w"}});
  ASSERT_TRUE(grid->LoadDelimited(path, ';'));
  // The load replaces the earlier five rows. Three lines give three rows and the widest line gives
  // four columns, with missing fields left empty.
  EXPECT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(grid->ColCount(), 4);
  EXPECT_EQ(grid->Cells(1, 1), "");
  EXPECT_EQ(grid->Cells(3, 1), "d");
  EXPECT_EQ(grid->Cells(2, 2), "");

  const QString copy = QString::fromStdString(dir / "copy.txt");
  // Saving and reloading into a fresh grid must give back every cell, empty fields included.
  ASSERT_TRUE(grid->SaveDelimited(copy, ';'));
  TSortableGrid other;
  ASSERT_TRUE(other.LoadDelimited(copy, ';'));
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(other.Cells(c, r), grid->Cells(c, r)) << c << "," << r;
  }
  EXPECT_FALSE(grid->LoadDelimited(QString::fromStdString(dir / "missing.txt"), ';'));
  // A failed load leaves the grid as it was.
  EXPECT_EQ(grid->Cells(3, 1), "d");
  EXPECT_FALSE(grid->SaveDelimited(QString::fromStdString(dir / "no/such/dir/file.txt"), ';'));
}

TEST_F(GridFixture, LocateTextFindsTheLeftmostColumnThenTheTopRow) {
  fill({{"A", "B", "C"}, {"x", "k", "k"}, {"k", "y", "z"}});
  int col = -1, row = -1;
  // "k" is at (1,1), (2,1) and (0,2). The answer (0,2) shows that columns are searched left to
  // right first, and rows only within a column.
  ASSERT_TRUE(grid->LocateText("k", col, row));
  EXPECT_EQ(col, 0);
  EXPECT_EQ(row, 2);
  // The match is case-sensitive.
  EXPECT_FALSE(grid->LocateText("K", col, row));
}

TEST_F(GridFixture, PaintsTheSortSymbolBesideTheTitleAndTheFooterInItsColour) {
  fill({{"Name", "Size"}, {"b", "20"}, {"a", "10"}, {"Total", "30"}});
  // The last row, "Total", is a footer and stays at the bottom after the sort.
  grid->SetFooterRows(1);
  grid->SetSortSymbol(sgArrow);
  grid->SetSortSpacingHor(4);
  TSortOptions descending;
  descending.Direction = sdDescending;
  grid->SortRows(1, descending);
  const QImage image = grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);

  // The descending arrow's grey, right of the title text "Size".
  const QFontMetrics metrics(grid->font());
  const QRect title = grid->CellRect(1, 0);
  // The symbol starts right of the title text: the cell's left edge, an offset of 2, the width of
  // "Size" and the spacing of 4 set above.
  const int symbolLeft = title.left() + 2 + metrics.horizontalAdvance("Size") + 4;
  int grey = 0;
  for (int y = title.top(); y <= title.bottom(); ++y) {
    // Counts mid-grey pixels in an 8-pixel strip where the descending arrow is painted.
    for (int x = symbolLeft; x < symbolLeft + 8; ++x) grey += image.pixel(x, y) == qRgb(128, 128, 128);
  }
  EXPECT_GT(grey, 10);
  // Nothing of the symbol is left of where it belongs in the other title.
  EXPECT_EQ(image.pixel(symbolLeft - 3, title.top() + 4), image.pixel(symbolLeft - 3, title.top() + title.height() - 4));

  const QRect footer = grid->CellRect(0, 3);
  // The footer cell is painted cyan and a body cell is not.
  EXPECT_EQ(image.pixel(footer.right() - 2, footer.top() + 2), qRgb(0, 255, 255));
  const QRect body = grid->CellRect(0, 1);
  EXPECT_NE(image.pixel(body.right() - 2, body.top() + 2), qRgb(0, 255, 255));
  EXPECT_EQ(grid->Cells(0, 3), "Total");
}

TEST_F(GridFixture, CustomSymbolTakesItsTransparentColourFromTheTopLeftPixel) {
  QImage up(6, 6, QImage::Format_RGB32);
  // The whole image is magenta except one pixel, so the top-left pixel makes magenta the colour
  // turned transparent.
  up.fill(qRgb(255, 0, 255));
  up.setPixel(3, 3, qRgb(10, 20, 30));
  grid->SetSortBitMapA(up);
  grid->SetSortSymbol(sgCustom);
  const QImage& symbol = grid->SortSymbolImage();
  ASSERT_FALSE(symbol.isNull());
  EXPECT_EQ(qAlpha(symbol.pixel(0, 0)), 0);
  // The other pixel keeps its colour with full alpha.
  EXPECT_EQ(symbol.pixel(3, 3), qRgba(10, 20, 30, 255));
  grid->SetSortDirection(sdDescending);  // no descending bitmap: no symbol
  EXPECT_TRUE(grid->SortSymbolImage().isNull());
}

TEST_F(GridFixture, ScrollBarThumbsFollowTheVisibleShare) {
  std::vector<QStringList> rows{{"N"}};
  for (int i = 0; i < 100; ++i) rows.push_back({QString::number(i)});
  fill(rows);
  // 101 rows of 20 pixels in a 230-pixel-high grid cannot all show, so the vertical bar has a
  // range.
  grid->SetDefaultRowHeight(20);
  grid->resize(200, 230);
  QScrollBar* bar = grid->verticalScrollBar();
  const double span = bar->maximum() - bar->minimum() + 1;
  // The expected thumb is the visible share of the 101 rows, title row counted, scaled to the
  // bar's span and rounded, with a minimum of 1.
  const int expected = static_cast<int>(std::lround((grid->VisibleRowCount() + 1) / 101.0 * span));
  EXPECT_GT(grid->VisibleRowCount(), 5);
  EXPECT_EQ(bar->pageStep(), std::max(1, expected));
  grid->SetProportionalScrollBars(false);
  // With proportional thumbs off, the page step is 0.
  EXPECT_EQ(bar->pageStep(), 0);
  grid->SetTopRow(1000);
  // A top row of 1000 is clamped, and the largest top row is the bar's maximum plus one.
  EXPECT_EQ(grid->TopRow(), bar->maximum() + 1);
  // y 25 lies below the 20-pixel title row, in the first scrolled row, which is TopRow.
  EXPECT_EQ(grid->MouseToCell(QPoint(5, 25)), QPoint(0, grid->TopRow()));
}

}  // namespace
}  // namespace widgets
