#pragma once
// A grid filled from a table of texts, title row first, and ways to read it
// back, for the widget tests.

#include "widgets/SortableGrid.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace widgets {

class GridFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    grid = std::make_unique<TSortableGrid>();
    grid->resize(480, 320);
  }

  // rows[0] is the title row; no fixed column, as the archive listing has.
  void fill(const std::vector<QStringList>& rows) {
    grid->SetFixedCols(0);
    grid->SetColCount(static_cast<int>(rows[0].size()));
    grid->SetRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      for (int c = 0; c < rows[r].size(); ++c) grid->SetCells(c, r, rows[r][c]);
    }
  }

  // One column below the title row, top to bottom.
  QStringList column(int col) const {
    QStringList out;
    for (int r = grid->FixedRows(); r < grid->RowCount(); ++r) out << grid->Cells(col, r);
    return out;
  }

  // Everything a refused operation must leave as it was.
  struct Snapshot {
    int cols, rows, footer;
    std::vector<QStringList> cells;
    std::vector<int> widths;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };
  Snapshot snapshot() const {
    Snapshot s{grid->ColCount(), grid->RowCount(), grid->FooterRows(), {}, {}};
    for (int r = 0; r < grid->RowCount(); ++r) {
      QStringList row;
      for (int c = 0; c < grid->ColCount(); ++c) row << grid->Cells(c, r);
      s.cells.push_back(row);
    }
    for (int c = 0; c < grid->ColCount(); ++c) s.widths.push_back(grid->ColWidths(c));
    return s;
  }

  std::unique_ptr<TSortableGrid> grid;
};

}  // namespace widgets
