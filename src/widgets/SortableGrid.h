#pragma once
// TSortableGrid: a grid of text cells whose first rows and columns may be
// fixed titles (row 0 is the title row), which sorts its rows by the text of
// one column, keeps footer rows at the bottom, paints cells with per-cell
// format, bevels and a sort symbol, and offers row and column operations.
//
// Promises:
// - Rows and columns are counted from 0 including the fixed ones; Cells(c, r)
//   of a cell outside the grid is an empty text, writing one does nothing.
// - A sort reorders only the sortable rows (below the fixed rows, above the
//   footer unless SortFooter) and is stable in both directions.
// - Range and index operations refuse bad indices without any change.
// - Events are called only when set; they run on the GUI thread.

#include "widgets/GridSort.h"
#include "widgets/GridTypes.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QPainter;

namespace widgets {

class TSortableGrid : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TSortableGrid(QWidget* parent = nullptr);
  ~TSortableGrid() override;

  // ---- Events ---------------------------------------------------------------
  std::function<void(TSortableGrid& Sender, int Col, int Row, TGridDrawState State,
                     TFormatOptions& FormatOptions)>
      OnGetCellFormat;
  std::function<void(TSortableGrid& Sender, int Col, int Row, TSortOptions& SortOptions)> OnClickSort;
  std::function<void(TSortableGrid& Sender, int Col, TSortOptions& SortOptions)> OnBeginSort;
  std::function<void(TSortableGrid& Sender, int Col)> OnEndSort;
  std::function<void(TSortableGrid& Sender, int Index)> OnRowInsert;
  std::function<void(TSortableGrid& Sender, int Index)> OnRowDelete;
  std::function<void(TSortableGrid& Sender, int Index)> OnColumnInsert;
  std::function<void(TSortableGrid& Sender, int Index)> OnColumnDelete;
  std::function<void(TSortableGrid& Sender)> OnColumnWidthsChanged;
  std::function<void(TSortableGrid& Sender)> OnRowHeightsChanged;
  std::function<void(TSortableGrid& Sender, int OldColCount, int OldRowCount)> OnSizeChanged;
  std::function<void(TSortableGrid& Sender, int Col, int Row, QString& Value, bool& Valid)> OnCellValidate;
  std::function<void(TSortableGrid& Sender)> OnMouseEnter;
  std::function<void(TSortableGrid& Sender)> OnMouseLeave;
  // Raised after the grid's own painting of each cell (or instead of it
  // when DefaultDrawing is off).
  std::function<void(TSortableGrid& Sender, int Col, int Row, const QRect& Rect, TGridDrawState State,
                     QPainter& Canvas)>
      OnDrawCell;
  std::function<void(TSortableGrid& Sender, int Col, int Row, bool& CanSelect)> OnSelectCell;
  std::function<void(TSortableGrid& Sender, int FromIndex, int ToIndex)> OnColumnMoved;
  std::function<void(TSortableGrid& Sender, int FromIndex, int ToIndex)> OnRowMoved;
  std::function<void(TSortableGrid& Sender)> OnDblClick;

  // ---- The grid's own properties ------------------------------------------------
  bool CaseSensitive() const { return m_caseSensitive; }
  void SetCaseSensitive(bool value) { m_caseSensitive = value; }
  TAlignment AlignmentHorz() const { return m_alignmentHorz; }
  void SetAlignmentHorz(TAlignment value);
  TVertAlignment AlignmentVert() const { return m_alignmentVert; }
  void SetAlignmentVert(TVertAlignment value);
  TCellBevelStyle BevelStyle() const { return m_bevelStyle; }
  void SetBevelStyle(TCellBevelStyle value);
  bool ProportionalScrollBars() const { return m_proportionalScrollBars; }
  void SetProportionalScrollBars(bool value);
  bool ExtendedKeys() const { return m_extendedKeys; }
  void SetExtendedKeys(bool value) { m_extendedKeys = value; }
  TSortSymbol SortSymbol() const { return m_sortSymbol; }
  void SetSortSymbol(TSortSymbol value);
  int SortSpacingHor() const { return m_sortSpacingHor; }
  void SetSortSpacingHor(int value);
  int SortSpacingVert() const { return m_sortSpacingVert; }
  void SetSortSpacingVert(int value);
  TSortDirection SortDirection() const { return m_sortDirection; }
  void SetSortDirection(TSortDirection value);
  const QImage& SortBitMapA() const { return m_sortBitMapA; }
  void SetSortBitMapA(const QImage& value);
  const QImage& SortBitMapD() const { return m_sortBitMapD; }
  void SetSortBitMapD(const QImage& value);
  int SortColumn() const { return m_sortColumn; }
  void SetSortColumn(int value);
  bool SortOnClick() const { return m_sortOnClick; }
  void SetSortOnClick(bool value) { m_sortOnClick = value; }
  bool SortFooter() const { return m_sortFooter; }
  void SetSortFooter(bool value) { m_sortFooter = value; }
  int FooterRows() const { return m_footerRows; }
  void SetFooterRows(int value);
  QColor FooterColor() const { return m_footerColor; }
  void SetFooterColor(const QColor& value);
  QFont FooterFont() const { return m_footerFont; }
  void SetFooterFont(const QFont& value);
  QColor FooterFontColor() const { return m_footerFontColor; }
  void SetFooterFontColor(const QColor& value);
  TCellBevelStyle FooterBevelStyle() const { return m_footerBevelStyle; }
  void SetFooterBevelStyle(TCellBevelStyle value);
  // The symbol as painted now, transparency applied; null when none.
  const QImage& SortSymbolImage() const { return m_symbolImage; }

  // ---- String-grid properties -----------------------------------------------
  int ColCount() const { return m_colCount; }
  void SetColCount(int value);
  int RowCount() const { return m_rowCount; }
  void SetRowCount(int value);
  int FixedCols() const { return m_fixedCols; }
  void SetFixedCols(int value);
  int FixedRows() const { return m_fixedRows; }
  void SetFixedRows(int value);
  QString Cells(int Col, int Row) const;
  void SetCells(int Col, int Row, const QString& value);
  int ColWidths(int Col) const;
  void SetColWidths(int Col, int value);
  int RowHeights(int Row) const;
  void SetRowHeights(int Row, int value);
  int DefaultColWidth() const { return m_defaultColWidth; }
  void SetDefaultColWidth(int value);
  int DefaultRowHeight() const { return m_defaultRowHeight; }
  void SetDefaultRowHeight(int value);
  int GridLineWidth() const { return m_gridLineWidth; }
  void SetGridLineWidth(int value);
  TGridOptions Options() const { return m_options; }
  void SetOptions(TGridOptions value);
  bool DefaultDrawing() const { return m_defaultDrawing; }
  void SetDefaultDrawing(bool value);
  QColor Color() const { return m_color; }
  void SetColor(const QColor& value);
  QColor FixedColor() const { return m_fixedColor; }
  void SetFixedColor(const QColor& value);
  // The current cell.
  int Col() const { return m_col; }
  void SetCol(int value);
  int Row() const { return m_row; }
  void SetRow(int value);
  TGridRect Selection() const { return m_selection; }
  void SetSelection(const TGridRect& value);
  int TopRow() const { return m_topRow; }
  void SetTopRow(int value);
  int LeftCol() const { return m_leftCol; }
  void SetLeftCol(int value);
  int VisibleRowCount() const;
  int VisibleColCount() const;
  bool EditorMode() const;
  void SetEditorMode(bool value);
  TGridState GridState() const { return m_gridState; }
  // The edit flag that validation keeps: set when an edit changed a cell.
  bool Modified() const { return m_modified; }

  // Cell geometry in viewport coordinates; empty for a cell not on screen.
  QRect CellRect(int Col, int Row) const;
  // The cell under a viewport point; (-1, -1) when none.
  QPoint MouseToCell(const QPoint& pos) const;

  // ---- Operations -------------------------------------------------------------
  virtual void ReorderRows(int Col, TSortOptions SortOptions);
  virtual TSortKind DetectSortKind(int Col);
  virtual void AdjustScrollPage();
  virtual void RememberCell();
  virtual void GoToCell(int Col, int Row);
  virtual void ClearGrid();
  virtual void ClearFromRow(int Row);
  virtual void InsertRowAt(int Row);
  virtual void InsertColAt(int Col);
  virtual void DeleteRowAt(int Row);
  virtual void DeleteColAt(int Col);
  virtual void MoveRowTo(int From, int To);
  virtual void MoveColTo(int From, int To);
  virtual void ExchangeRows(int A, int B);
  virtual void ExchangeCols(int A, int B);
  virtual void FitColumn(int Col);
  virtual void FitAllColumns(bool IncludeFixed, int Extra);
  virtual void SortRows(int Col, TSortOptions SortOptions);
  virtual bool LocateText(const QString& Text, int& Col, int& Row) const;
  // False when the file cannot be read or written; the grid is then unchanged
  // (load) or the file incomplete (save).
  virtual bool LoadDelimited(const QString& FileName, QChar Separator);
  virtual bool SaveDelimited(const QString& FileName, QChar Separator) const;
  virtual bool OrderRecordValid();
  virtual void RestoreOrder();
  virtual void ValidateCell();
  virtual bool InsertRowsAt(int Row, int Count);
  virtual bool InsertColsAt(int Col, int Count);
  virtual bool ClearRowRange(int From, int To);
  virtual bool DeleteRowRange(int From, int To);
  virtual bool DeleteColRange(int From, int To);
  virtual bool ClearColRange(int From, int To);

  // The sort record of the last sort (empty when none or discarded).
  const TSortedList& SortedList() const { return m_sortedList; }
  // The first and last sortable rows; last < first when there is none.
  int FirstSortableRow() const { return m_fixedRows; }
  int LastSortableRow() const;
  bool IsFooterRow(int Row) const { return Row >= m_rowCount - m_footerRows; }

  QSize sizeHint() const override;

 protected:
  // Prepares the format of one cell and lets OnGetCellFormat change it.
  TFormatOptions cellFormat(int col, int row, TGridDrawState state);
  TGridDrawState drawStateOf(int col, int row) const;

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  // Layout and scrolling (SortableGridLayout.cpp).
  int fixedWidth() const;
  int fixedHeight() const;
  int colLeft(int col) const;  // viewport x of a visible column, -1 when scrolled away
  int rowTop(int row) const;
  int maxTopRow() const;
  int maxLeftCol() const;
  void updateScrollBars();
  void scrollIntoView(int col, int row);
  void layoutChanged();
  void onScrollAction(Qt::Orientation orientation, int action);

  // Painting (SortableGridPaint.cpp).
  void paintCell(QPainter& painter, int col, int row, const QRect& rect);
  void paintGridLines(QPainter& painter, int col, int row, const QRect& rect) const;
  void rebuildSymbol();

  // Current cell, selection and editing (SortableGridInput.cpp).
  bool canSelect(int col, int row);
  void focusCell(int col, int row, bool moveAnchor);
  void extendSelection(int col, int row);
  void selectionFromAnchor();
  void moveByKey(int key, Qt::KeyboardModifiers modifiers);
  void placeEditor();
  void showEditor(const QString* initialText);
  void hideEditor();
  bool editorShown() const;
  void startDrag(QMouseEvent* event, const QPoint& cell);
  void clickSort(int col, int row, Qt::MouseButton button);

  // Structure (SortableGrid.cpp).
  void resizeModel(int colCount, int rowCount);
  void afterMove(int from, int to, bool rows);
  void clampCurrent();
  void emitSizeChanged(int oldCols, int oldRows);
  bool validRowRange(int from, int to) const;
  bool validColRange(int from, int to) const;

  // Cells by [row][col]: a row moves as one vector, which is what sorting does.
  std::vector<std::vector<QString>> m_cells;
  std::vector<int> m_colWidths;
  std::vector<int> m_rowHeights;
  int m_colCount = 0;
  int m_rowCount = 0;
  int m_fixedCols = 1;
  int m_fixedRows = 1;
  int m_defaultColWidth = 64;
  int m_defaultRowHeight = 24;
  int m_gridLineWidth = 1;
  TGridOptions m_options;
  bool m_defaultDrawing = true;
  QColor m_color;
  QColor m_fixedColor;

  int m_col = 1;
  int m_row = 1;
  int m_anchorCol = 1;
  int m_anchorRow = 1;
  TGridRect m_selection{1, 1, 1, 1};
  int m_topRow = 1;
  int m_leftCol = 1;

  TGridState m_gridState = gsNormal;
  int m_sizingIndex = -1;
  int m_sizingOrigin = 0;  // viewport coordinate of the sized cell's start
  int m_moveFrom = -1;
  int m_moveTo = -1;

  std::unique_ptr<QLineEdit> m_editor;
  bool m_editorMode = false;
  QString m_editorStartText;

  bool m_modified = false;
  int m_rememberedCol = -1;
  int m_rememberedRow = -1;
  QString m_rememberedText;
  bool m_rememberedModified = false;
  bool m_validating = false;
  bool m_returningFocus = false;

  bool m_caseSensitive = false;
  TAlignment m_alignmentHorz = taLeftJustify;
  TVertAlignment m_alignmentVert = taTopJustify;
  TCellBevelStyle m_bevelStyle = cbNone;
  bool m_proportionalScrollBars = true;
  bool m_extendedKeys = false;
  TSortSymbol m_sortSymbol = sgNone;
  int m_sortSpacingHor = 2;
  int m_sortSpacingVert = 0;
  TSortDirection m_sortDirection = sdAscending;
  QImage m_sortBitMapA;
  QImage m_sortBitMapD;
  QImage m_symbolImage;
  int m_sortColumn = 1;
  bool m_sortOnClick = true;
  bool m_sortFooter = false;
  int m_footerRows = 0;
  QColor m_footerColor{0, 255, 255};
  QFont m_footerFont;
  QColor m_footerFontColor;
  TCellBevelStyle m_footerBevelStyle = cbNone;

  TSortedList m_sortedList;
};

}  // namespace widgets
