// What the user does to the grid: the current cell and selection, the mouse
// (selecting, sizing, moving titles, the click sort), the keyboard, the
// in-place editor and the validation of edited cells.

#include "widgets/SortableGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <algorithm>

namespace widgets {

namespace {

// Half-width in pixels of the band around a title cell's right or bottom edge where a press starts
// sizing and the cursor becomes a split arrow; a column edge at x=120 catches presses from 117 to
// 123.
constexpr int kSizingMargin = 3;

// The hourglass for the length of a sort, put back however the sort ends.
class WaitCursor {
 public:
  // Pushes the wait cursor onto the application's override stack; the destructor pops it, so the
  // cursor comes back however the scope is left.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  // Copying is deleted so each push is popped exactly once.
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

// ---- Current cell and selection ---------------------------------------------------

bool TSortableGrid::canSelect(int col, int row) {
  // A cell may be selected unless OnSelectCell, when set, clears the flag.
  bool can = true;
  if (OnSelectCell) OnSelectCell(*this, col, row, can);
  return can;
}

// Derives m_selection from the anchor and the current cell. Without range or row select the anchor
// follows the current cell, so only that cell is selected. With row select the rows span the full
// scrollable width, and the anchor row is kept only with range select. Otherwise the rectangle
// spans both corners: anchor (2,5) and current (4,3) give Left 2, Top 3, Right 4, Bottom 5.
void TSortableGrid::selectionFromAnchor() {
  if (!m_options.contains(goRangeSelect) && !m_options.contains(goRowSelect)) {
    m_anchorCol = m_col;
    m_anchorRow = m_row;
  }
  if (m_options.contains(goRowSelect)) {
    m_anchorRow = m_options.contains(goRangeSelect) ? m_anchorRow : m_row;
    m_selection = {std::min(m_fixedCols, m_colCount - 1), std::min(m_anchorRow, m_row), m_colCount - 1,
                   std::max(m_anchorRow, m_row)};
    return;
  }
  m_selection = {std::min(m_anchorCol, m_col), std::min(m_anchorRow, m_row), std::max(m_anchorCol, m_col),
                 std::max(m_anchorRow, m_row)};
}

void TSortableGrid::focusCell(int col, int row, bool moveAnchor) {
  // The lower bound uses min() so it never exceeds the upper bound when every column is fixed.
  col = std::clamp(col, std::min(m_fixedCols, m_colCount - 1), m_colCount - 1);
  row = std::clamp(row, std::min(m_fixedRows, m_rowCount - 1), m_rowCount - 1);
  if (col != m_col || row != m_row) {
    // A veto leaves the current cell, anchor and selection untouched.
    if (!canSelect(col, row)) return;
    // An edit is checked when its cell is left, before another cell is current.
    ValidateCell();
    // With goAlwaysShowEditor the editor stays up and placeEditor moves it onto the new cell.
    if (!m_options.contains(goAlwaysShowEditor)) hideEditor();
    m_col = col;
    m_row = row;
  }
  if (moveAnchor) {
    m_anchorCol = col;
    m_anchorRow = row;
  }
  selectionFromAnchor();
  scrollIntoView(m_col, m_row);
  // The new cell's text becomes the baseline that the next ValidateCell compares against.
  RememberCell();
  // A shown editor takes the new cell's text, and Escape restores that text.
  if (m_editorMode) {
    m_editor->setText(Cells(m_col, m_row));
    m_editorStartText = m_editor->text();
  }
  placeEditor();
  viewport()->update();
}

void TSortableGrid::GoToCell(int Col, int Row) {
  Col = std::clamp(Col, std::min(m_fixedCols, m_colCount - 1), m_colCount - 1);
  Row = std::clamp(Row, std::min(m_fixedRows, m_rowCount - 1), m_rowCount - 1);
  // For a changed cell OnSelectCell runs here, and focusCell asks it again.
  if ((Col != m_col || Row != m_row) && !canSelect(Col, Row)) return;
  focusCell(Col, Row, true);
}

void TSortableGrid::SetCol(int value) {
  // Values in the fixed columns or past the end are ignored; the anchor moves too, so the
  // selection collapses to one cell.
  if (value >= m_fixedCols && value < m_colCount) focusCell(value, m_row, true);
}

void TSortableGrid::SetRow(int value) {
  if (value >= m_fixedRows && value < m_rowCount) focusCell(m_col, value, true);
}

// Rejects rectangles that reach into fixed cells, leave the grid or are inverted. The current cell
// goes to the top-left corner and the anchor to the bottom-right, so {2,3,4,5} with goRangeSelect
// selects columns 2 to 4 of rows 3 to 5. Without range or row select, selectionFromAnchor resets
// the anchor and only the corner cell stays selected.
void TSortableGrid::SetSelection(const TGridRect& value) {
  if (value.Left < m_fixedCols || value.Top < m_fixedRows || value.Right >= m_colCount ||
      value.Bottom >= m_rowCount || value.Left > value.Right || value.Top > value.Bottom) {
    return;
  }
  focusCell(value.Left, value.Top, false);
  m_anchorCol = value.Right;
  m_anchorRow = value.Bottom;
  selectionFromAnchor();
  viewport()->update();
}

void TSortableGrid::extendSelection(int col, int row) {
  // With range select the anchor stays put and the selection stretches; otherwise this is a plain
  // move.
  if (m_options.contains(goRangeSelect)) {
    focusCell(col, row, false);
  } else {
    focusCell(col, row, true);
  }
}

// ---- Editing and validation -----------------------------------------------------------

bool TSortableGrid::editorShown() const { return m_editorMode; }

bool TSortableGrid::EditorMode() const { return m_editorMode; }

void TSortableGrid::SetEditorMode(bool value) {
  if (value) {
    showEditor(nullptr);
  } else {
    hideEditor();
  }
}

// Refused without goEditing or when the current cell is fixed. A typed first character replaces
// the cell's text at once and sets m_modified, while m_editorStartText keeps the earlier text for
// Escape. Focus moves to the editor only if the grid had it.
void TSortableGrid::showEditor(const QString* initialText) {
  if (!m_options.contains(goEditing) || m_col < m_fixedCols || m_row < m_fixedRows) return;
  m_editorMode = true;
  m_editorStartText = Cells(m_col, m_row);
  m_editor->setFont(font());
  m_editor->setText(m_editorStartText);
  if (initialText) {
    m_editor->setText(*initialText);
    m_cells[m_row][m_col] = *initialText;
    m_modified = true;
  }
  placeEditor();
  if (hasFocus()) m_editor->setFocus();
}

// When the editor had focus, focus goes back to the grid with m_returningFocus set, so
// focusInEvent does not take a new snapshot. That snapshot would adopt the edited text as its
// baseline and let the edit skip validation.
void TSortableGrid::hideEditor() {
  if (!m_editorMode) return;
  m_editorMode = false;
  const bool hadFocus = m_editor->hasFocus();
  m_editor->hide();
  if (hadFocus) {
    m_returningFocus = true;
    setFocus();
    m_returningFocus = false;
  }
  viewport()->update();
}

// Lays the editor over the current cell, and hides it outside editor mode or while CellRect is
// empty because the cell is scrolled away.
void TSortableGrid::placeEditor() {
  if (!m_editor) return;
  if (!m_editorMode) {
    m_editor->hide();
    return;
  }
  const QRect rect = CellRect(m_col, m_row);
  if (rect.isEmpty()) {
    m_editor->hide();
    return;
  }
  m_editor->setGeometry(rect);
  m_editor->show();
}

// Snapshot of position, text and edit flag that ValidateCell compares against and falls back to.
void TSortableGrid::RememberCell() {
  m_rememberedCol = m_col;
  m_rememberedRow = m_row;
  m_rememberedText = Cells(m_col, m_row);
  m_rememberedModified = m_modified;
}

// The m_validating guard stops re-entry from whatever the handler triggers, such as focus changes
// or SetCells.
void TSortableGrid::ValidateCell() {
  if (m_validating) return;
  const int col = m_rememberedCol;
  const int row = m_rememberedRow;
  // The remembered cell may have been removed since the snapshot, so its indices are checked
  // against the current size.
  if (col >= 0 && col < m_colCount && row >= 0 && row < m_rowCount) {
    const QString current = m_cells[row][col];
    if (current != m_rememberedText) {
      QString value = current;
      bool valid = true;
      if (OnCellValidate) {
        m_validating = true;
        OnCellValidate(*this, col, row, value, valid);
        m_validating = false;
      }
      // A valid result is written back only when the handler changed it. An invalid one writes the
      // handler's replacement, or else restores the old text and edit flag: remembered "10", typed
      // "abc" and rejected unchanged gives "10" again.
      if (valid) {
        if (value != current) SetCells(col, row, value);
      } else {
        SetCells(col, row, value != current ? value : m_rememberedText);
        m_modified = m_rememberedModified;
      }
    }
  }
  // Taking a new snapshot stops the same edit from being validated twice.
  RememberCell();
}

// ---- Keyboard ---------------------------------------------------------------------

void TSortableGrid::moveByKey(int key, Qt::KeyboardModifiers modifiers) {
  const bool ctrl = modifiers & Qt::ControlModifier;
  const bool shift = modifiers & Qt::ShiftModifier;
  int col = m_col;
  int row = m_row;
  // Targets are computed unclamped and focusCell clamps them, so Up from the first scrollable row
  // stays there. Page keys step by at least one row.
  switch (key) {
    case Qt::Key_Up: --row; break;
    case Qt::Key_Down: ++row; break;
    case Qt::Key_Left: --col; break;
    case Qt::Key_Right: ++col; break;
    case Qt::Key_PageUp: row -= std::max(1, VisibleRowCount()); break;
    case Qt::Key_PageDown: row += std::max(1, VisibleRowCount()); break;
    // Home goes to the first scrollable column, and Ctrl+Home also goes to the first scrollable
    // row.
    case Qt::Key_Home:
      if (ctrl) row = m_fixedRows;
      col = m_fixedCols;
      break;
    case Qt::Key_End:
      if (ctrl) row = m_rowCount - 1;
      col = m_colCount - 1;
      break;
    // Tab wraps past the last column to the next row, and from the last row back to the first
    // scrollable row. With 5 columns, 1 fixed, Tab at (4,2) goes to (1,3).
    case Qt::Key_Tab:
      if (++col >= m_colCount) {
        col = m_fixedCols;
        row = row + 1 < m_rowCount ? row + 1 : m_fixedRows;
      }
      break;
    case Qt::Key_Backtab:
      if (--col < m_fixedCols) {
        col = m_colCount - 1;
        row = row - 1 >= m_fixedRows ? row - 1 : m_rowCount - 1;
      }
      break;
    default: return;
  }
  // Qt reports Shift+Tab as Backtab with Shift held, so Backtab is left out of extending.
  const bool extend = shift && key != Qt::Key_Backtab && m_options.contains(goRangeSelect);
  if (extend) {
    extendSelection(col, row);
  } else {
    focusCell(col, row, true);
  }
}

void TSortableGrid::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool ctrl = mods & Qt::ControlModifier;
  const bool shift = mods & Qt::ShiftModifier;
  const int key = event->key();

  // Ctrl+Insert inserts a row, or a column with Shift, at the current cell; Ctrl+Delete deletes
  // one. Deleting refuses to remove the last scrollable row or column: with 2 rows and 1 fixed,
  // 2-1 is not above 1.
  if (m_extendedKeys && !m_editorMode && ctrl && (key == Qt::Key_Insert || key == Qt::Key_Delete)) {
    if (key == Qt::Key_Insert) {
      if (shift) {
        InsertColAt(m_col);
      } else {
        InsertRowAt(m_row);
      }
    } else if (shift) {
      if (m_colCount - m_fixedCols > 1) DeleteColAt(m_col);
    } else if (m_rowCount - m_fixedRows > 1) {
      DeleteRowAt(m_row);
    }
    return;
  }

  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // The pending edit is checked before the editor is toggled.
      ValidateCell();
      if (m_options.contains(goEditing) && !m_options.contains(goAlwaysShowEditor)) {
        if (m_editorMode) {
          hideEditor();
        } else {
          showEditor(nullptr);
        }
      }
      return;
    case Qt::Key_Escape:
      if (m_editorMode) {
        // Writes m_cells directly and restores the edit flag from the snapshot. Without an editor,
        // Escape falls through to the base class.
        m_cells[m_row][m_col] = m_editorStartText;
        m_editor->setText(m_editorStartText);
        m_modified = m_rememberedModified;
        if (!m_options.contains(goAlwaysShowEditor)) hideEditor();
        viewport()->update();
        return;
      }
      break;
    case Qt::Key_F2:
      if (m_options.contains(goEditing)) showEditor(nullptr);
      return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      moveByKey(key, mods);
      return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      if (m_options.contains(goTabs)) {
        moveByKey(key, mods);
        return;
      }
      break;
    default: {
      // A printable character without Ctrl or Alt opens the editor with that character as the new
      // text.
      const QString text = event->text();
      if (m_options.contains(goEditing) && !m_editorMode && !text.isEmpty() && text.at(0).isPrint() && !ctrl &&
          !(mods & Qt::AltModifier)) {
        showEditor(&text);
        return;
      }
      break;
    }
  }
  QAbstractScrollArea::keyPressEvent(event);
}

bool TSortableGrid::focusNextPrevChild(bool next) {
  // Returning false keeps Tab inside the grid, so keyPressEvent gets it for cell moves.
  if (m_options.contains(goTabs)) return false;
  return QAbstractScrollArea::focusNextPrevChild(next);
}

bool TSortableGrid::eventFilter(QObject* watched, QEvent* event) {
  // Commit, cancel and vertical keys pressed in the editor go to the grid and are consumed. Left,
  // Right, Home and End stay in the editor to move the caret.
  if (watched == m_editor.get()) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
          keyPressEvent(key);
          return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
          if (m_options.contains(goTabs)) {
            keyPressEvent(key);
            return true;
          }
          break;
        default: break;
      }
    } else if (event->type() == QEvent::FocusOut) {
      // Focus passing back to the grid is not the end of the edit; the grid validates when it
      // loses focus itself.
      if (QApplication::focusWidget() != this) ValidateCell();
    }
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

void TSortableGrid::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // Coming back from our own editor is not entering the grid: the pending
  // edit still has to be checked against the text before it.
  if (!m_editorMode && !m_returningFocus) {
    RememberCell();
  }
  viewport()->update();
}

void TSortableGrid::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  // Focus moving into the grid's own editor keeps the edit open; the editor's FocusOut handles
  // validation later.
  if (QApplication::focusWidget() != m_editor.get()) ValidateCell();
  viewport()->update();
}

// ---- Mouse --------------------------------------------------------------------------

void TSortableGrid::enterEvent(QEnterEvent* event) {
  QAbstractScrollArea::enterEvent(event);
  if (OnMouseEnter) OnMouseEnter(*this);
}

void TSortableGrid::leaveEvent(QEvent* event) {
  QAbstractScrollArea::leaveEvent(event);
  if (OnMouseLeave) OnMouseLeave(*this);
}

// Tried in order, and the first hit wins: column sizing, row sizing, column move, row move, then
// selection.
void TSortableGrid::startDrag(QMouseEvent* event, const QPoint& cell) {
  const QPoint pos = event->position().toPoint();
  // Sizing: near the right edge of a column inside the title rows, or near
  // the bottom edge of a row inside the title columns.
  if (m_options.contains(goColSizing) && pos.y() < fixedHeight()) {
    for (int c = 0; c < m_colCount; ++c) {
      const int left = colLeft(c);
      // Columns scrolled away return -1 and are skipped; the loop stops at the first column that
      // starts past the viewport.
      if (left < 0) continue;
      if (left > viewport()->width()) break;
      const int edge = left + m_colWidths[c];
      if (std::abs(pos.x() - edge) <= kSizingMargin) {
        m_gridState = gsColSizing;
        m_sizingIndex = c;
        // The origin is the cell's left edge, so while dragging the width is the pointer x minus
        // this value.
        m_sizingOrigin = left;
        return;
      }
    }
  }
  if (m_options.contains(goRowSizing) && pos.x() < fixedWidth()) {
    for (int r = 0; r < m_rowCount; ++r) {
      const int top = rowTop(r);
      if (top < 0) continue;
      if (top > viewport()->height()) break;
      const int edge = top + m_rowHeights[r];
      if (std::abs(pos.y() - edge) <= kSizingMargin) {
        m_gridState = gsRowSizing;
        m_sizingIndex = r;
        m_sizingOrigin = top;
        return;
      }
    }
  }
  if (cell.x() < 0) return;
  const int col = cell.x();
  const int row = cell.y();
  // A title press with goColMoving enters gsColMoving, which blocks the click sort on release.
  // Without it, the state stays gsNormal and the release may sort.
  if (row < m_fixedRows && col >= m_fixedCols && m_options.contains(goColMoving)) {
    m_gridState = gsColMoving;
    m_moveFrom = m_moveTo = col;
    return;
  }
  if (col < m_fixedCols && row >= m_fixedRows && m_options.contains(goRowMoving)) {
    m_gridState = gsRowMoving;
    m_moveFrom = m_moveTo = row;
    return;
  }
  if (row >= m_fixedRows && col >= m_fixedCols) {
    const bool again = col == m_col && row == m_row;
    if ((event->modifiers() & Qt::ShiftModifier) && m_options.contains(goRangeSelect)) {
      extendSelection(col, row);
    } else {
      focusCell(col, row, true);
    }
    m_gridState = gsSelecting;
    // A second press on the current cell opens the editor.
    if (again && m_options.contains(goEditing) && !m_editorMode) showEditor(nullptr);
  }
}

void TSortableGrid::mousePressEvent(QMouseEvent* event) {
  // A focused grid validates the pending edit; when neither the grid nor the editor has focus, the
  // grid takes it.
  if (hasFocus()) {
    ValidateCell();
  } else if (!m_editor->hasFocus()) {
    setFocus(Qt::MouseFocusReason);
  }
  if (event->button() == Qt::LeftButton) {
    startDrag(event, MouseToCell(event->position().toPoint()));
  }
  event->accept();
}

void TSortableGrid::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  switch (m_gridState) {
    case gsSelecting: {
      const QPoint cell = MouseToCell(pos);
      if (cell.x() >= m_fixedCols && cell.y() >= m_fixedRows) extendSelection(cell.x(), cell.y());
      break;
    }
    case gsColSizing:
      // The size is the distance from the cell's start to the pointer, floored at 0: origin 80 and
      // pointer 150 give 70.
      m_colWidths[m_sizingIndex] = std::max(0, pos.x() - m_sizingOrigin);
      layoutChanged();
      break;
    case gsRowSizing:
      m_rowHeights[m_sizingIndex] = std::max(0, pos.y() - m_sizingOrigin);
      layoutChanged();
      break;
    case gsColMoving: {
      // Probes at y=0, in the title row, to find the target column; fixed columns are never
      // targets, and the move is applied on release.
      const QPoint cell = MouseToCell(QPoint(pos.x(), 0));
      if (cell.x() >= m_fixedCols) m_moveTo = cell.x();
      viewport()->update();
      break;
    }
    case gsRowMoving: {
      const QPoint cell = MouseToCell(QPoint(0, pos.y()));
      if (cell.y() >= m_fixedRows) m_moveTo = cell.y();
      viewport()->update();
      break;
    }
    default: {
      Qt::CursorShape shape = Qt::ArrowCursor;
      if (m_options.contains(goColSizing) && pos.y() < fixedHeight()) {
        for (int c = 0; c < m_colCount; ++c) {
          const int left = colLeft(c);
          if (left < 0) continue;
          if (left > viewport()->width()) break;
          // The row check runs after the column check, so where both match, the row cursor wins.
          if (std::abs(pos.x() - (left + m_colWidths[c])) <= kSizingMargin) shape = Qt::SplitHCursor;
        }
      }
      if (m_options.contains(goRowSizing) && pos.x() < fixedWidth()) {
        for (int r = 0; r < m_rowCount; ++r) {
          const int top = rowTop(r);
          if (top < 0) continue;
          if (top > viewport()->height()) break;
          if (std::abs(pos.y() - (top + m_rowHeights[r])) <= kSizingMargin) shape = Qt::SplitVCursor;
        }
      }
      viewport()->setCursor(shape);
      break;
    }
  }
}

void TSortableGrid::clickSort(int col, int row, Qt::MouseButton button) {
  TSortOptions options;
  options.Kind = skAuto;
  // The right button sorts descending and any other button ascending; OnClickSort may change the
  // options first.
  options.Direction = button == Qt::RightButton ? sdDescending : sdAscending;
  options.CaseSensitive = m_caseSensitive;
  if (OnClickSort) OnClickSort(*this, col, row, options);
  // The wait cursor lasts until SortRows returns.
  WaitCursor hourglass;
  SortRows(col, options);
}

void TSortableGrid::mouseReleaseEvent(QMouseEvent* event) {
  const Qt::KeyboardModifiers blocking = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
  // Sorts only for a focused grid, with no drag in progress and no modifier, on release over a
  // title row. The check runs before the state is reset, so a release that ends sizing or moving
  // never sorts.
  if (hasFocus() && m_sortOnClick && m_gridState == gsNormal && m_fixedRows > 0 &&
      !(event->modifiers() & blocking)) {
    const QPoint cell = MouseToCell(event->position().toPoint());
    if (cell.y() >= 0 && cell.y() < m_fixedRows && cell.x() >= 0 && cell.x() < m_colCount) {
      clickSort(cell.x(), cell.y(), event->button());
    }
  }

  const TGridState state = m_gridState;
  // The state is reset before the handlers and moves run, so they see gsNormal.
  m_gridState = gsNormal;
  switch (state) {
    case gsColSizing:
      if (OnColumnWidthsChanged) OnColumnWidthsChanged(*this);
      break;
    case gsRowSizing:
      if (OnRowHeightsChanged) OnRowHeightsChanged(*this);
      break;
    case gsColMoving:
      // Dropping the title back where it started moves nothing.
      if (m_moveTo != m_moveFrom) MoveColTo(m_moveFrom, m_moveTo);
      break;
    case gsRowMoving:
      if (m_moveTo != m_moveFrom) MoveRowTo(m_moveFrom, m_moveTo);
      break;
    default: break;
  }
  m_moveFrom = m_moveTo = -1;
  viewport()->update();
  event->accept();
}

void TSortableGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  // Raises OnDblClick and does nothing else.
  if (OnDblClick) OnDblClick(*this);
  event->accept();
}

}  // namespace widgets
