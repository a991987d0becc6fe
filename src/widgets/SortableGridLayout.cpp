// Geometry and scrolling of the grid: where cells are on screen, which cell
// is under a point, and the scroll bars that move the non-fixed part.
//
// Scrolling is by whole cells, like a string grid: the scroll bars hold the
// first non-fixed row and column that is shown (0 = right below the titles).

#include "widgets/SortableGrid.h"

#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace widgets {

// Width of all fixed columns, each counted with the grid line to its right; the scrolled part of
// the view starts at this x.
int TSortableGrid::fixedWidth() const {
  int w = 0;
  for (int c = 0; c < m_fixedCols; ++c) w += m_colWidths[c] + m_gridLineWidth;
  return w;
}

// Height of the fixed rows, each with the grid line below it; the first scrolled row begins here.
int TSortableGrid::fixedHeight() const {
  int h = 0;
  for (int r = 0; r < m_fixedRows; ++r) h += m_rowHeights[r] + m_gridLineWidth;
  return h;
}

// Viewport x of a column's left edge, or -1 when the column is out of range or scrolled off to the
// left. Fixed columns count from 0; other columns start after fixedWidth() and add each column
// from m_leftCol on.
int TSortableGrid::colLeft(int col) const {
  if (col < 0 || col >= m_colCount) return -1;
  int x = 0;
  if (col < m_fixedCols) {
    for (int c = 0; c < col; ++c) x += m_colWidths[c] + m_gridLineWidth;
    return x;
  }
  if (col < m_leftCol) return -1;
  x = fixedWidth();
  const int limit = viewport()->width();
  for (int c = m_leftCol; c < col; ++c) {
    x += m_colWidths[c] + m_gridLineWidth;
    if (x > limit) return x;  // beyond the edge; callers stop here
  }
  return x;
}

// Row counterpart of colLeft: -1 for rows out of range or above m_topRow, otherwise the y counted
// down from the fixed rows, cut short once it is past the viewport.
int TSortableGrid::rowTop(int row) const {
  if (row < 0 || row >= m_rowCount) return -1;
  int y = 0;
  if (row < m_fixedRows) {
    for (int r = 0; r < row; ++r) y += m_rowHeights[r] + m_gridLineWidth;
    return y;
  }
  if (row < m_topRow) return -1;
  y = fixedHeight();
  const int limit = viewport()->height();
  for (int r = m_topRow; r < row; ++r) {
    y += m_rowHeights[r] + m_gridLineWidth;
    if (y > limit) return y;
  }
  return y;
}

// Returns an empty QRect for cells that are out of range, scrolled off, or starting at or past the
// viewport's right or bottom edge. A cell that starts inside the view but reaches past its edge
// keeps its full size.
QRect TSortableGrid::CellRect(int Col, int Row) const {
  const int x = colLeft(Col);
  const int y = rowTop(Row);
  if (x < 0 || y < 0 || x >= viewport()->width() || y >= viewport()->height()) return {};
  return {x, y, m_colWidths[Col], m_rowHeights[Row]};
}

// Maps a viewport point to {col, row}, or {-1, -1} if either coordinate falls on no cell. The
// lambda walks the fixed cells first and then jumps to the first shown one, so scrolled-away cells
// are skipped. Each cell owns the grid line after it, so a point on the line after column 2 gives
// column 2. The search does not stop at the viewport's edge.
QPoint TSortableGrid::MouseToCell(const QPoint& pos) const {
  auto find = [&](int p, int count, int fixed, int first, const std::vector<int>& sizes) {
    if (p < 0) return -1;
    int edge = 0;
    for (int i = 0; i < fixed; ++i) {
      edge += sizes[i] + m_gridLineWidth;
      if (p < edge) return i;
    }
    for (int i = first; i < count; ++i) {
      edge += sizes[i] + m_gridLineWidth;
      if (p < edge) return i;
    }
    return -1;
  };
  const int col = find(pos.x(), m_colCount, m_fixedCols, m_leftCol, m_colWidths);
  const int row = find(pos.y(), m_rowCount, m_fixedRows, m_topRow, m_rowHeights);
  if (col < 0 || row < 0) return {-1, -1};
  return {col, row};
}

int TSortableGrid::VisibleRowCount() const {
  int count = 0;
  int y = fixedHeight();
  for (int r = m_topRow; r < m_rowCount; ++r) {
    y += m_rowHeights[r];
    if (y > viewport()->height()) break;
    y += m_gridLineWidth;
    ++count;
  }
  return count;
}

// Same as VisibleRowCount across columns; a column cut by the right edge is not counted.
int TSortableGrid::VisibleColCount() const {
  int count = 0;
  int x = fixedWidth();
  for (int c = m_leftCol; c < m_colCount; ++c) {
    x += m_colWidths[c];
    if (x > viewport()->width()) break;
    x += m_gridLineWidth;
    ++count;
  }
  return count;
}

// The highest first row that still fills the view down to the last row.
int TSortableGrid::maxTopRow() const {
  // Walks back from the last row, adding each row with its line, and keeps the highest row whose
  // block fits without its final line. Example: 79 px free, rows of 20 + 1: rows 9, 8 and 7 fit
  // (62 px), row 6 would make 83, so the result is 7. With no scrollable rows, the result is
  // m_fixedRows.
  const int available = viewport()->height() - fixedHeight();
  int used = 0;
  int top = m_rowCount - 1;
  for (int r = m_rowCount - 1; r >= m_fixedRows; --r) {
    used += m_rowHeights[r] + m_gridLineWidth;
    if (used - m_gridLineWidth > available) break;
    top = r;
  }
  return std::max(m_fixedRows, top);
}

// Column counterpart of maxTopRow: the highest m_leftCol that still fills the width up to the last
// column, never below m_fixedCols.
int TSortableGrid::maxLeftCol() const {
  const int available = viewport()->width() - fixedWidth();
  int used = 0;
  int left = m_colCount - 1;
  for (int c = m_colCount - 1; c >= m_fixedCols; --c) {
    used += m_colWidths[c] + m_gridLineWidth;
    if (used - m_gridLineWidth > available) break;
    left = c;
  }
  return std::max(m_fixedCols, left);
}

// Clamps first, since a resize or a smaller grid can leave m_topRow or m_leftCol beyond the new
// maximum; std::clamp needs low ≤ high, which the std::max in maxTopRow and maxLeftCol gives. A
// bar's value is 0 at the first non-fixed row or column.
void TSortableGrid::updateScrollBars() {
  m_topRow = std::clamp(m_topRow, m_fixedRows, maxTopRow());
  m_leftCol = std::clamp(m_leftCol, m_fixedCols, maxLeftCol());
  QScrollBar* v = verticalScrollBar();
  QScrollBar* h = horizontalScrollBar();
  v->setRange(0, maxTopRow() - m_fixedRows);
  v->setValue(m_topRow - m_fixedRows);
  h->setRange(0, maxLeftCol() - m_fixedCols);
  h->setValue(m_leftCol - m_fixedCols);
  // The page step is worked out from the new range, so it has to come after the ranges are set.
  AdjustScrollPage();
}

// Qt's thumb shows page / (range + page); the page is worked out from the
// share of rows (columns) in view, so the thumb's size tells how much of the
// grid is visible. Without proportional bars the thumb keeps its least size.
void TSortableGrid::AdjustScrollPage() {
  // Example: 10 rows, 1 fixed, 3 in view, range 0..6: span 7, page round(4 / 10 * 7) = 3. Bars set
  // to always off are left alone. With proportional bars the page is at least 1, so it never
  // becomes the 0 that onScrollAction takes as "page by the rows in view".
  auto adjust = [&](QScrollBar* bar, Qt::ScrollBarPolicy policy, int visible, int fixed, int count) {
    if (policy == Qt::ScrollBarAlwaysOff) return;
    if (!m_proportionalScrollBars || count <= 0) {
      bar->setPageStep(0);
      return;
    }
    const double span = static_cast<double>(bar->maximum()) - bar->minimum() + 1;
    const int page = static_cast<int>(std::lround((visible + fixed) / static_cast<double>(count) * span));
    bar->setPageStep(std::max(1, page));
  };
  adjust(verticalScrollBar(), verticalScrollBarPolicy(), VisibleRowCount(), m_fixedRows, m_rowCount);
  adjust(horizontalScrollBar(), horizontalScrollBarPolicy(), VisibleColCount(), m_fixedCols, m_colCount);
}

// With a page of 0 a click in the track would not move; it pages by the
// rows (columns) in view instead.
void TSortableGrid::onScrollAction(Qt::Orientation orientation, int action) {
  // Example: 3 rows in view, value 2, a page-add click moves the slider to 5; QAbstractSlider
  // keeps the position inside its range.
  QScrollBar* bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
  if (bar->pageStep() != 0) return;
  const int step = std::max(1, orientation == Qt::Vertical ? VisibleRowCount() : VisibleColCount());
  if (action == QAbstractSlider::SliderPageStepAdd) bar->setSliderPosition(bar->value() + step);
  if (action == QAbstractSlider::SliderPageStepSub) bar->setSliderPosition(bar->value() - step);
}

// QAbstractScrollArea's deltas are ignored; the first shown row and column are read back from the
// bar values, so every way a bar can move ends in the same state.
void TSortableGrid::scrollContentsBy(int, int) {
  m_topRow = m_fixedRows + verticalScrollBar()->value();
  m_leftCol = m_fixedCols + horizontalScrollBar()->value();
  placeEditor();
  viewport()->update();
}

// Clamped to the scrollable range, and the bar is set to match so the bar and m_topRow agree; the
// editor is then moved to follow its cell.
void TSortableGrid::SetTopRow(int value) {
  m_topRow = std::clamp(value, m_fixedRows, maxTopRow());
  verticalScrollBar()->setValue(m_topRow - m_fixedRows);
  placeEditor();
  viewport()->update();
}

// As SetTopRow, for the first shown column.
void TSortableGrid::SetLeftCol(int value) {
  m_leftCol = std::clamp(value, m_fixedCols, maxLeftCol());
  horizontalScrollBar()->setValue(m_leftCol - m_fixedCols);
  placeEditor();
  viewport()->update();
}

// Scrolls only as far as needed to show the cell in full; for fixed or out-of-range indices that
// direction is left unchanged. A cell above the view becomes the top row. For a cell below, the
// top is advanced until the span from it down to the row fits. Example: 79 px free, rows of 21 px
// with their lines, row 8 from top 1: the spans are 167, 146, 125, 104, 83 and then 62, so the top
// becomes 6. A row taller than the view ends up as the top.
void TSortableGrid::scrollIntoView(int col, int row) {
  if (row >= m_fixedRows && row < m_rowCount) {
    int top = std::min(m_topRow, row);
    const int available = viewport()->height() - fixedHeight();
    auto spanTo = [&](int from) {
      int h = 0;
      for (int r = from; r <= row; ++r) h += m_rowHeights[r] + m_gridLineWidth;
      return h - m_gridLineWidth;
    };
    while (top < row && spanTo(top) > available) ++top;
    if (top != m_topRow) SetTopRow(top);
  }
  if (col >= m_fixedCols && col < m_colCount) {
    int left = std::min(m_leftCol, col);
    const int available = viewport()->width() - fixedWidth();
    auto spanTo = [&](int from) {
      int w = 0;
      for (int c = from; c <= col; ++c) w += m_colWidths[c] + m_gridLineWidth;
      return w - m_gridLineWidth;
    };
    while (left < col && spanTo(left) > available) ++left;
    if (left != m_leftCol) SetLeftCol(left);
  }
}

// The order matters: the editor is placed from the m_topRow and m_leftCol that updateScrollBars
// has just clamped.
void TSortableGrid::layoutChanged() {
  updateScrollBars();
  placeEditor();
  viewport()->update();
}

void TSortableGrid::resizeEvent(QResizeEvent* event) {
  // The base handler runs first, so viewport() already has its new size when the maxima are
  // recomputed.
  QAbstractScrollArea::resizeEvent(event);
  layoutChanged();
}

QSize TSortableGrid::sizeHint() const {
  int w = 2 * frameWidth();
  // Adds whole columns until the width reaches 800 (and rows until the height reaches 600), so the
  // hint can go past that by one cell and its line; the frame is counted on both sides.
  for (int c = 0; c < m_colCount && w < 800; ++c) w += m_colWidths[c] + m_gridLineWidth;
  int h = 2 * frameWidth();
  for (int r = 0; r < m_rowCount && h < 600; ++r) h += m_rowHeights[r] + m_gridLineWidth;
  return {w, h};
}

}  // namespace widgets
