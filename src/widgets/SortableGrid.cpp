// The grid's model: counts, cells, sizes, properties, the row and column
// operations and the sort itself. Geometry, painting and input live beside it.

#include "widgets/SortableGrid.h"

#include "widgets/SortSymbols.h"

#include <QFile>
#include <QLineEdit>
#include <QSaveFile>
#include <QScrollBar>

#include <algorithm>

namespace widgets {

namespace {

// Rows and columns may not be moved or deleted under an editor that the
// options keep open; the option is off for the length of the change.
class AlwaysShowEditorOff {
 public:
  // Turning the option off through SetOptions keeps the editor from being reopened during the
  // change. A nested guard sees the option already off, leaves m_had false and restores nothing,
  // so only the outermost guard turns it back on.
  explicit AlwaysShowEditorOff(TSortableGrid& grid) : m_grid(grid) {
    m_had = grid.Options().contains(goAlwaysShowEditor);
    if (m_had) m_grid.SetOptions(TGridOptions(grid.Options()).exclude(goAlwaysShowEditor));
  }
  ~AlwaysShowEditorOff() {
    // Restoring goes through SetOptions, which reopens the editor when goEditing is also set.
    if (m_had) m_grid.SetOptions(TGridOptions(m_grid.Options()).include(goAlwaysShowEditor));
  }
  AlwaysShowEditorOff(const AlwaysShowEditorOff&) = delete;
  AlwaysShowEditorOff& operator=(const AlwaysShowEditorOff&) = delete;

 private:
  TSortableGrid& m_grid;
  bool m_had = false;
};

template <typename T>
void moveElement(std::vector<T>& v, int from, int to) {
  if (from < to) {
    // Moving forward rotates [from, to] left by one. Example: [a,b,c,d] with from 1 and to 3 gives
    // [a,c,d,b]; from 3 and to 1 gives [a,d,b,c].
    std::rotate(v.begin() + from, v.begin() + from + 1, v.begin() + to + 1);
  } else {
    std::rotate(v.begin() + to, v.begin() + from, v.begin() + from + 1);
  }
}

// Where index `index` ends up when the element at `from` moves to `to`.
int movedIndex(int index, int from, int to) {
  if (index == from) return to;
  // Elements between the two positions shift one step toward the gap. Example: from 1 to 3 sends
  // index 2 to 1 and index 3 to 2, while index 0 stays.
  if (from < to && index > from && index <= to) return index - 1;
  if (from > to && index >= to && index < from) return index + 1;
  return index;
}

}  // namespace

TSortableGrid::TSortableGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  m_options = {goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
  m_color = palette().color(QPalette::Base);
  m_fixedColor = palette().color(QPalette::Button);
  m_footerFont = font();
  m_footerFontColor = palette().color(QPalette::Text);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  setMouseTracking(true);

  // The editor is one line edit that lives on the viewport and is hidden until editing starts. The
  // event filter routes its events through the grid.
  m_editor = std::make_unique<QLineEdit>(viewport());
  m_editor->setFrame(false);
  m_editor->hide();
  m_editor->installEventFilter(this);
  connect(m_editor.get(), &QLineEdit::textEdited, this, [this](const QString& text) {
    // Each keystroke is written straight into the current cell. The bounds check skips the write
    // if the counts shrank under the editor.
    if (m_row < m_rowCount && m_col < m_colCount) {
      m_cells[m_row][m_col] = text;
      m_modified = true;
    }
  });
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int action) { onScrollAction(Qt::Vertical, action); });
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int action) { onScrollAction(Qt::Horizontal, action); });

  // This starts the grid at 5 by 5, with default sizes and empty cells, before the first layout.
  resizeModel(5, 5);
  layoutChanged();
}

TSortableGrid::~TSortableGrid() = default;

// ---- Properties -----------------------------------------------------------------

void TSortableGrid::SetAlignmentHorz(TAlignment value) {
  m_alignmentHorz = value;
  viewport()->update();
}

void TSortableGrid::SetAlignmentVert(TVertAlignment value) {
  m_alignmentVert = value;
  viewport()->update();
}

void TSortableGrid::SetBevelStyle(TCellBevelStyle value) {
  m_bevelStyle = value;
  viewport()->update();
}

void TSortableGrid::SetProportionalScrollBars(bool value) {
  m_proportionalScrollBars = value;
  AdjustScrollPage();
}

void TSortableGrid::SetSortSymbol(TSortSymbol value) {
  m_sortSymbol = value;
  rebuildSymbol();
}

void TSortableGrid::SetSortSpacingHor(int value) {
  m_sortSpacingHor = value;
  viewport()->update();
}

void TSortableGrid::SetSortSpacingVert(int value) {
  m_sortSpacingVert = value;
  viewport()->update();
}

void TSortableGrid::SetSortDirection(TSortDirection value) {
  // An unchanged direction returns early, so the symbol image is rebuilt only when it must change.
  if (value == m_sortDirection) return;
  m_sortDirection = value;
  rebuildSymbol();
}

void TSortableGrid::SetSortBitMapA(const QImage& value) {
  m_sortBitMapA = value;
  rebuildSymbol();
}

void TSortableGrid::SetSortBitMapD(const QImage& value) {
  m_sortBitMapD = value;
  rebuildSymbol();
}

void TSortableGrid::SetSortColumn(int value) {
  // Out-of-range columns are ignored. This setter only repaints; ReorderRows assigns the field
  // directly.
  if (value < 0 || value >= m_colCount) return;
  m_sortColumn = value;
  viewport()->update();
}

void TSortableGrid::SetFooterRows(int value) {
  // Footers may take every row below the fixed ones, so 0 to m_rowCount - m_fixedRows is accepted.
  if (value < 0 || value > m_rowCount - m_fixedRows) return;
  m_footerRows = value;
  viewport()->update();
}

void TSortableGrid::SetFooterColor(const QColor& value) {
  m_footerColor = value;
  viewport()->update();
}

void TSortableGrid::SetFooterFont(const QFont& value) {
  m_footerFont = value;
  viewport()->update();
}

void TSortableGrid::SetFooterFontColor(const QColor& value) {
  m_footerFontColor = value;
  viewport()->update();
}

void TSortableGrid::SetFooterBevelStyle(TCellBevelStyle value) {
  m_footerBevelStyle = value;
  viewport()->update();
}

// ---- Counts and cells -------------------------------------------------------------

void TSortableGrid::resizeModel(int colCount, int rowCount) {
  // New columns and rows get the current default size, and existing ones keep theirs. Every row of
  // cells is then resized to the new column count.
  m_colWidths.resize(static_cast<std::size_t>(colCount), m_defaultColWidth);
  m_rowHeights.resize(static_cast<std::size_t>(rowCount), m_defaultRowHeight);
  m_cells.resize(static_cast<std::size_t>(rowCount));
  for (auto& row : m_cells) row.resize(static_cast<std::size_t>(colCount));
  m_colCount = colCount;
  m_rowCount = rowCount;
  clampCurrent();
}

void TSortableGrid::clampCurrent() {
  const int lastCol = m_colCount - 1;
  const int lastRow = m_rowCount - 1;
  // The current cell and the anchor are kept off the fixed titles. The min guards the lower bound
  // so it never exceeds the last index.
  m_col = std::clamp(m_col, std::min(m_fixedCols, lastCol), lastCol);
  m_row = std::clamp(m_row, std::min(m_fixedRows, lastRow), lastRow);
  m_anchorCol = std::clamp(m_anchorCol, std::min(m_fixedCols, lastCol), lastCol);
  m_anchorRow = std::clamp(m_anchorRow, std::min(m_fixedRows, lastRow), lastRow);
  selectionFromAnchor();
  // The first scrolled row and column start at the first non-fixed one and never pass the last.
  m_topRow = std::clamp(m_topRow, m_fixedRows, std::max(m_fixedRows, lastRow));
  m_leftCol = std::clamp(m_leftCol, m_fixedCols, std::max(m_fixedCols, lastCol));
  // This keeps the sort column a valid index after columns are removed.
  if (m_sortColumn > lastCol) m_sortColumn = lastCol;
}

void TSortableGrid::emitSizeChanged(int oldCols, int oldRows) {
  layoutChanged();
  // Layout is redone every time, but OnSizeChanged fires only when a count really changed, and it
  // receives the old counts.
  if (OnSizeChanged && (oldCols != m_colCount || oldRows != m_rowCount)) {
    OnSizeChanged(*this, oldCols, oldRows);
  }
}

void TSortableGrid::SetColCount(int value) {
  if (value < 1 || value == m_colCount) return;
  const int oldCols = m_colCount;
  // At least one column is kept scrollable. Example: shrinking to 2 columns with 3 fixed leaves 1
  // fixed.
  if (m_fixedCols >= value) m_fixedCols = value - 1;
  resizeModel(value, m_rowCount);
  emitSizeChanged(oldCols, m_rowCount);
}

void TSortableGrid::SetRowCount(int value) {
  if (value < 1 || value == m_rowCount) return;
  const int oldRows = m_rowCount;
  if (m_fixedRows >= value) m_fixedRows = value - 1;
  resizeModel(m_colCount, value);
  emitSizeChanged(m_colCount, oldRows);
}

void TSortableGrid::SetFixedCols(int value) {
  if (value < 0 || value >= m_colCount) return;
  m_fixedCols = value;
  clampCurrent();
  layoutChanged();
}

void TSortableGrid::SetFixedRows(int value) {
  if (value < 0 || value >= m_rowCount) return;
  m_fixedRows = value;
  // Fixed and footer rows together may not exceed the row count, so footers shrink when more rows
  // become fixed.
  if (m_footerRows > m_rowCount - m_fixedRows) m_footerRows = m_rowCount - m_fixedRows;
  clampCurrent();
  layoutChanged();
}

QString TSortableGrid::Cells(int Col, int Row) const {
  if (Col < 0 || Col >= m_colCount || Row < 0 || Row >= m_rowCount) return {};
  return m_cells[Row][Col];
}

void TSortableGrid::SetCells(int Col, int Row, const QString& value) {
  if (Col < 0 || Col >= m_colCount || Row < 0 || Row >= m_rowCount) return;
  m_cells[Row][Col] = value;
  // An open editor on this cell is updated so that it does not show or later write back stale
  // text.
  if (m_editorMode && Col == m_col && Row == m_row) m_editor->setText(value);
  viewport()->update();
}

int TSortableGrid::ColWidths(int Col) const {
  return Col >= 0 && Col < m_colCount ? m_colWidths[Col] : 0;
}

void TSortableGrid::SetColWidths(int Col, int value) {
  if (Col < 0 || Col >= m_colCount || value < 0) return;
  m_colWidths[Col] = value;
  layoutChanged();
  if (OnColumnWidthsChanged) OnColumnWidthsChanged(*this);
}

int TSortableGrid::RowHeights(int Row) const {
  return Row >= 0 && Row < m_rowCount ? m_rowHeights[Row] : 0;
}

void TSortableGrid::SetRowHeights(int Row, int value) {
  if (Row < 0 || Row >= m_rowCount || value < 0) return;
  m_rowHeights[Row] = value;
  layoutChanged();
  if (OnRowHeightsChanged) OnRowHeightsChanged(*this);
}

void TSortableGrid::SetDefaultColWidth(int value) {
  if (value < 0) return;
  m_defaultColWidth = value;
  // A new default overwrites every existing width, not just the widths of columns added later.
  std::fill(m_colWidths.begin(), m_colWidths.end(), value);
  layoutChanged();
  if (OnColumnWidthsChanged) OnColumnWidthsChanged(*this);
}

void TSortableGrid::SetDefaultRowHeight(int value) {
  if (value < 0) return;
  m_defaultRowHeight = value;
  std::fill(m_rowHeights.begin(), m_rowHeights.end(), value);
  layoutChanged();
  if (OnRowHeightsChanged) OnRowHeightsChanged(*this);
}

void TSortableGrid::SetGridLineWidth(int value) {
  if (value < 0) return;
  m_gridLineWidth = value;
  layoutChanged();
}

void TSortableGrid::SetOptions(TGridOptions value) {
  m_options = value;
  selectionFromAnchor();
  // The editor opens only when both options are set and it is not already open.
  if (m_options.contains(goAlwaysShowEditor) && m_options.contains(goEditing)) {
    if (!m_editorMode) showEditor(nullptr);
  }
  viewport()->update();
}

void TSortableGrid::SetDefaultDrawing(bool value) {
  m_defaultDrawing = value;
  viewport()->update();
}

void TSortableGrid::SetColor(const QColor& value) {
  m_color = value;
  viewport()->update();
}

void TSortableGrid::SetFixedColor(const QColor& value) {
  m_fixedColor = value;
  viewport()->update();
}

// ---- Row and column operations ----------------------------------------------------------

void TSortableGrid::afterMove(int from, int to, bool rows) {
  if (rows) {
    // The current cell and the anchor follow the moved line. clampCurrent then rebuilds the
    // selection from them, and RememberCell records the cell at its new position.
    m_row = movedIndex(m_row, from, to);
    m_anchorRow = movedIndex(m_anchorRow, from, to);
  } else {
    m_col = movedIndex(m_col, from, to);
    m_anchorCol = movedIndex(m_anchorCol, from, to);
  }
  clampCurrent();
  RememberCell();
  layoutChanged();
}

void TSortableGrid::MoveRowTo(int From, int To) {
  if (From < 0 || From >= m_rowCount || To < 0 || To >= m_rowCount || From == To) return;
  AlwaysShowEditorOff editorOff(*this);
  // The editor is closed before the data moves, so it cannot stay attached to a cell that has
  // changed place.
  hideEditor();
  moveElement(m_cells, From, To);
  moveElement(m_rowHeights, From, To);
  afterMove(From, To, true);
  if (OnRowMoved) OnRowMoved(*this, From, To);
}

void TSortableGrid::MoveColTo(int From, int To) {
  if (From < 0 || From >= m_colCount || To < 0 || To >= m_colCount || From == To) return;
  AlwaysShowEditorOff editorOff(*this);
  hideEditor();
  for (auto& row : m_cells) moveElement(row, From, To);
  moveElement(m_colWidths, From, To);
  // A sort column that is itself moved keeps marking the same data.
  if (m_sortColumn == From) m_sortColumn = To;
  afterMove(From, To, false);
  if (OnColumnMoved) OnColumnMoved(*this, From, To);
}

void TSortableGrid::ExchangeRows(int A, int B) {
  if (A < 0 || A >= m_rowCount || B < 0 || B >= m_rowCount || A == B) return;
  const int low = std::min(A, B);
  const int high = std::max(A, B);
  // Two moves make the exchange. Example: rows A B C D with 0 and 3 become D A B C, then D B C A.
  MoveRowTo(high, low);
  MoveRowTo(low + 1, high);
}

void TSortableGrid::ExchangeCols(int A, int B) {
  if (A < 0 || A >= m_colCount || B < 0 || B >= m_colCount || A == B) return;
  const int low = std::min(A, B);
  const int high = std::max(A, B);
  MoveColTo(high, low);
  MoveColTo(low + 1, high);
}

void TSortableGrid::InsertRowAt(int Row) {
  if (Row < 0 || Row > m_rowCount) return;
  // The row is appended first and then moved into place. Row equal to the old count means append,
  // and then the move is skipped because From equals To.
  SetRowCount(m_rowCount + 1);
  MoveRowTo(m_rowCount - 1, Row);
  std::fill(m_cells[Row].begin(), m_cells[Row].end(), QString());
  viewport()->update();
  if (OnRowInsert) OnRowInsert(*this, Row);
}

void TSortableGrid::InsertColAt(int Col) {
  if (Col < 0 || Col > m_colCount) return;
  SetColCount(m_colCount + 1);
  MoveColTo(m_colCount - 1, Col);
  for (auto& row : m_cells) row[Col].clear();
  viewport()->update();
  if (OnColumnInsert) OnColumnInsert(*this, Col);
}

void TSortableGrid::DeleteRowAt(int Row) {
  // A grid keeps at least one row below its titles.
  if (Row < 0 || Row >= m_rowCount || m_rowCount - 1 <= m_fixedRows) return;
  AlwaysShowEditorOff editorOff(*this);
  // The row is emptied, carried to the end, and then cut off by shrinking the count. Everything
  // below it moves up one place.
  std::fill(m_cells[Row].begin(), m_cells[Row].end(), QString());
  MoveRowTo(Row, m_rowCount - 1);
  SetRowCount(m_rowCount - 1);
  // Footer rows are kept within the non-fixed rows that remain.
  if (m_footerRows > m_rowCount - m_fixedRows) m_footerRows = m_rowCount - m_fixedRows;
  if (OnRowDelete) OnRowDelete(*this, Row);
}

void TSortableGrid::DeleteColAt(int Col) {
  if (Col < 0 || Col >= m_colCount || m_colCount - 1 <= m_fixedCols) return;
  AlwaysShowEditorOff editorOff(*this);
  for (auto& row : m_cells) row[Col].clear();
  MoveColTo(Col, m_colCount - 1);
  SetColCount(m_colCount - 1);
  if (OnColumnDelete) OnColumnDelete(*this, Col);
}

bool TSortableGrid::validRowRange(int from, int to) const {
  return from >= 0 && from <= to && to < m_rowCount;
}

bool TSortableGrid::validColRange(int from, int to) const {
  return from >= 0 && from <= to && to < m_colCount;
}

bool TSortableGrid::InsertRowsAt(int Row, int Count) {
  if (Row < 0 || Row > m_rowCount || Count < 0) return false;
  // Each insert at the same index pushes the previous ones down, so Count rows end up starting at
  // Row. A Count of 0 changes nothing but still returns true.
  for (int i = 0; i < Count; ++i) InsertRowAt(Row);
  return true;
}

bool TSortableGrid::InsertColsAt(int Col, int Count) {
  if (Col < 0 || Col > m_colCount || Count < 0) return false;
  for (int i = 0; i < Count; ++i) InsertColAt(Col);
  return true;
}

bool TSortableGrid::ClearRowRange(int From, int To) {
  if (!validRowRange(From, To)) return false;
  for (int r = From; r <= To; ++r) std::fill(m_cells[r].begin(), m_cells[r].end(), QString());
  // Clearing marks the grid unmodified and resets the sort direction to ascending.
  m_modified = false;
  // The symbol follows at the next paint, which clearing the cells asks for.
  m_sortDirection = sdAscending;
  m_symbolImage = sortSymbolImage(m_sortSymbol, m_sortDirection, m_sortBitMapA, m_sortBitMapD);
  if (m_editorMode) m_editor->setText(Cells(m_col, m_row));
  RememberCell();
  viewport()->update();
  return true;
}

bool TSortableGrid::ClearColRange(int From, int To) {
  if (!validColRange(From, To)) return false;
  for (auto& row : m_cells) {
    for (int c = From; c <= To; ++c) row[c].clear();
  }
  if (m_editorMode) m_editor->setText(Cells(m_col, m_row));
  RememberCell();
  viewport()->update();
  return true;
}

bool TSortableGrid::DeleteRowRange(int From, int To) {
  // The whole range is checked first, because DeleteRowAt would refuse single rows partway
  // through. Example: with 10 rows and 1 fixed, deleting 1..9 would leave 1 row and is refused;
  // 2..9 is allowed.
  if (!validRowRange(From, To) || m_rowCount - (To - From + 1) <= m_fixedRows) return false;
  // Deleting from the bottom up keeps the indices of the rows not yet deleted unchanged.
  for (int r = To; r >= From; --r) DeleteRowAt(r);
  return true;
}

bool TSortableGrid::DeleteColRange(int From, int To) {
  if (!validColRange(From, To) || m_colCount - (To - From + 1) <= m_fixedCols) return false;
  for (int c = To; c >= From; --c) DeleteColAt(c);
  return true;
}

void TSortableGrid::ClearGrid() { ClearRowRange(0, m_rowCount - 1); }

void TSortableGrid::ClearFromRow(int Row) { ClearRowRange(Row, m_rowCount - 1); }

bool TSortableGrid::LocateText(const QString& Text, int& Col, int& Row) const {
  for (int c = 0; c < m_colCount; ++c) {
    for (int r = 0; r < m_rowCount; ++r) {
      // The search goes column by column and matches whole text exactly. Col and Row are written
      // only on a match.
      if (m_cells[r][c] == Text) {
        Col = c;
        Row = r;
        return true;
      }
    }
  }
  return false;
}

bool TSortableGrid::LoadDelimited(const QString& FileName, QChar Separator) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return false;
  // The whole file is decoded with the local 8-bit codec. A trailing newline gives no extra empty
  // row, and a CR before each LF is dropped.
  QStringList lines = QString::fromLocal8Bit(bytes).split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  std::vector<QStringList> rows;
  rows.reserve(static_cast<std::size_t>(lines.size()));
  // Starting at the current count means loading never removes columns.
  int widest = m_colCount;
  for (QString& line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    rows.push_back(line.split(Separator));
    widest = std::max(widest, static_cast<int>(rows.back().size()));
  }
  // Clearing first empties every cell that the file does not cover and resets the modified flag
  // and sort direction.
  ClearGrid();
  SetColCount(widest);
  // The row count follows the file, with at least one row below the fixed ones. Fixed rows are
  // filled from the file's first lines like any others.
  SetRowCount(std::max(static_cast<int>(rows.size()), m_fixedRows + 1));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (qsizetype c = 0; c < rows[r].size(); ++c) m_cells[r][c] = rows[r][c];
  }
  RememberCell();
  viewport()->update();
  return true;
}

bool TSortableGrid::SaveDelimited(const QString& FileName, QChar Separator) const {
  // QSaveFile writes to a temporary file and replaces the target only on commit. An early return
  // on a failed write leaves the old file unchanged.
  QSaveFile file(FileName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // Every row is written, fixed and footer rows included, with one separator between each pair of
  // columns.
  for (const auto& row : m_cells) {
    QString line;
    for (int c = 0; c < m_colCount; ++c) {
      if (c > 0) line += Separator;
      line += row[c];
    }
    line += QLatin1Char('\n');
    if (file.write(line.toLocal8Bit()) < 0) return false;
  }
  return file.commit();
}

// ---- Sorting ---------------------------------------------------------------------------

int TSortableGrid::LastSortableRow() const {
  // Footer rows take part in a sort only when m_sortFooter is set.
  const int excluded = m_sortFooter ? 0 : m_footerRows;
  return m_rowCount - excluded - 1;
}

TSortKind TSortableGrid::DetectSortKind(int Col) {
  if (Col < 0 || Col >= m_colCount) return skText;
  const int first = FirstSortableRow();
  // An empty or inverted range gives a count of 0 rather than a negative one.
  const int count = std::max(0, LastSortableRow() - first + 1);
  const SortConverter converter{QLocale()};
  return detectSortKind(
      count, [&](int i) -> const QString& { return m_cells[first + i][Col]; }, converter);
}

void TSortableGrid::SortRows(int Col, TSortOptions SortOptions) {
  // No sort happens while a cell is being edited, or when fewer than two rows lie below the
  // titles.
  if (m_editorMode || m_rowCount - m_fixedRows <= 1) return;
  if (Col < 0 || Col >= m_colCount) return;
  const bool automatic = SortOptions.Kind == skAuto;
  if (automatic) SortOptions.Kind = DetectSortKind(Col);
  const TSortKind detected = SortOptions.Kind;
  const int rowsBefore = m_rowCount;
  const int lastBefore = LastSortableRow();
  if (OnBeginSort) OnBeginSort(*this, Col, SortOptions);
  // A handler that drops rows (a spare or total row) would otherwise leave
  // the kind decided by a cell that is no longer sorted; unless it chose a
  // kind itself, the kind is found again on the rows that remain.
  if (automatic && SortOptions.Kind == detected && (m_rowCount != rowsBefore || LastSortableRow() != lastBefore)) {
    SortOptions.Kind = DetectSortKind(Col);
  }
  ReorderRows(Col, SortOptions);
  if (OnEndSort) OnEndSort(*this, Col);
}

void TSortableGrid::ReorderRows(int Col, TSortOptions SortOptions) {
  // The old record is dropped first, so an early return also makes RestoreOrder do nothing.
  m_sortedList.clear();
  if (Col < 0 || Col >= m_colCount) return;
  SetSortDirection(SortOptions.Direction);
  m_sortColumn = Col;

  const int first = FirstSortableRow();
  const int last = LastSortableRow();
  if (last < first) {
    viewport()->update();
    return;
  }
  m_sortedList.reserve(static_cast<std::size_t>(last - first + 1));
  // Each entry pairs the sort column's text with the row it came from. After sorting, entry i
  // names the old row that now belongs at first + i.
  for (int r = first; r <= last; ++r) m_sortedList.push_back({m_cells[r][Col], r});
  sortEntries(m_sortedList, SortOptions, QLocale());

  // Only the small entries were sorted; the rows themselves move once into
  // the scratch rows and once back.
  const std::size_t n = m_sortedList.size();
  std::vector<std::vector<QString>> scratch(n);
  std::vector<int> newRowOf(n);
  for (std::size_t i = 0; i < n; ++i) {
    const int oldRow = m_sortedList[i].Row;
    scratch[i] = std::move(m_cells[oldRow]);
    // newRowOf is the inverse map. Example: with first 1 and rows 1, 2, 3 sorted into the order 3,
    // 1, 2, old row 3 goes to 1, old row 1 to 2 and old row 2 to 3.
    newRowOf[oldRow - first] = first + static_cast<int>(i);
  }
  for (std::size_t i = 0; i < n; ++i) m_cells[first + i] = std::move(scratch[i]);

  if (m_row >= first && m_row <= last) {
    // The current cell stays on its data, and the selection collapses to that single cell.
    m_row = newRowOf[m_row - first];
    m_anchorRow = m_row;
    m_anchorCol = m_col;
    selectionFromAnchor();
  }
  // A pending edit is checked against the cell it was made in.
  if (m_rememberedRow >= first && m_rememberedRow <= last) m_rememberedRow = newRowOf[m_rememberedRow - first];
  viewport()->update();
}

bool TSortableGrid::OrderRecordValid() {
  const int sortable = std::max(0, LastSortableRow() - FirstSortableRow() + 1);
  // The record is trusted only when it still has one entry per sortable row. Otherwise it is
  // dropped, so later restores also fail.
  if (!m_sortedList.empty() && static_cast<int>(m_sortedList.size()) == sortable) return true;
  m_sortedList.clear();
  return false;
}

void TSortableGrid::RestoreOrder() {
  if (!OrderRecordValid()) return;
  const int first = FirstSortableRow();
  const int last = LastSortableRow();
  const std::size_t n = m_sortedList.size();
  std::vector<std::vector<QString>> scratch(n);
  for (std::size_t i = 0; i < n; ++i) scratch[i] = std::move(m_cells[first + i]);
  // The row now at first + i goes back to the old row recorded in entry i, which undoes
  // ReorderRows.
  for (std::size_t i = 0; i < n; ++i) m_cells[m_sortedList[i].Row] = std::move(scratch[i]);
  if (m_row >= first && m_row <= last) {
    // The current row follows its data back, using the same entries as the mapping from new row to
    // old row.
    m_row = m_sortedList[m_row - first].Row;
    m_anchorRow = m_row;
    m_anchorCol = m_col;
    selectionFromAnchor();
  }
  if (m_rememberedRow >= first && m_rememberedRow <= last) {
    m_rememberedRow = m_sortedList[m_rememberedRow - first].Row;
  }
  // The record is used once, so a second RestoreOrder does nothing.
  m_sortedList.clear();
  viewport()->update();
}

}  // namespace widgets
