// Painting of the grid and the measuring that shares its cell format: one
// TFormatOptions per cell, prepared here and offered to OnGetCellFormat.

#include "widgets/SortableGrid.h"

#include <unordered_map>
#include <algorithm>
#include <vector>

#include "widgets/SortSymbols.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace widgets {

// Fixed cells get only gdFixed and are never marked focused or selected; the focus mark also needs
// the widget to hold keyboard focus.
TGridDrawState TSortableGrid::drawStateOf(int col, int row) const {
  TGridDrawState state;
  if (row < m_fixedRows || col < m_fixedCols) {
    state.include(gdFixed);
    return state;
  }
  if (hasFocus() && col == m_col && row == m_row) state.include(gdFocused);
  if (m_selection.contains(col, row)) state.include(gdSelected);
  return state;
}

// Builds the default look of one cell and then offers it to OnGetCellFormat, whose changes win.
// Painting and FitColumn both go through here, so a font set by the handler also counts when a
// column is fitted. A selected cell that is also focused is highlighted only with
// goDrawFocusSelected or goRowSelect; otherwise the focus frame alone marks it. Footer rows take
// the footer brush, font and font colour whatever their state.
TFormatOptions TSortableGrid::cellFormat(int col, int row, TGridDrawState state) {
  TFormatOptions options;
  const bool footer = IsFooterRow(row);
  const bool highlighted =
      state.contains(gdSelected) &&
      (!state.contains(gdFocused) || m_options.contains(goDrawFocusSelected) || m_options.contains(goRowSelect));
  if (footer) {
    options.Brush = QBrush(m_footerColor);
    options.Font = m_footerFont;
    options.FontColor = m_footerFontColor;
  } else {
    if (state.contains(gdFixed)) {
      options.Brush = QBrush(m_fixedColor);
    } else if (highlighted) {
      options.Brush = QBrush(palette().color(QPalette::Highlight));
    } else {
      options.Brush = QBrush(m_color);
    }
    options.Font = font();
    options.FontColor = palette().color(highlighted ? QPalette::HighlightedText : QPalette::Text);
  }
  options.AlignmentHorz = m_alignmentHorz;
  options.AlignmentVert = m_alignmentVert;
  options.Bevel = footer ? m_footerBevelStyle : m_bevelStyle;
  // The colours follow the cell's own bevel, so a footer bevel shows even
  // when the other cells have none.
  switch (options.Bevel) {
    case cbRaised:
      options.HighlightColor = palette().color(QPalette::Light);
      options.ShadowColor = palette().color(QPalette::Dark);
      break;
    case cbLowered:
      options.HighlightColor = palette().color(QPalette::Dark);
      options.ShadowColor = palette().color(QPalette::Light);
      break;
    default:
      options.HighlightColor = m_color;
      options.ShadowColor = m_color;
      break;
  }
  if (OnGetCellFormat) OnGetCellFormat(*this, col, row, state, options);
  return options;
}

// Keeps the sort symbol as a ready image, so paintCell draws it without building it for each cell;
// the repaint shows the new image.
void TSortableGrid::rebuildSymbol() {
  m_symbolImage = sortSymbolImage(m_sortSymbol, m_sortDirection, m_sortBitMapA, m_sortBitMapD);
  viewport()->update();
}

void TSortableGrid::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  // The background is filled first, so the area right of the last column and below the last row
  // shows m_color.
  painter.fillRect(viewport()->rect(), m_color);
  const int width = viewport()->width();
  const int height = viewport()->height();

  // Each row paints the fixed columns from x = 0, then the columns from m_leftCol on until x
  // reaches the width. A cell cut by the edge is still painted in full and is clipped at the
  // viewport. Each step returns the next edge, which is the cell size plus its grid line.
  auto paintRow = [&](int row, int y) {
    auto paintCol = [&](int col, int x) {
      const QRect rect(x, y, m_colWidths[col], m_rowHeights[row]);
      // Zero-size cells skip the cell itself but still get their grid lines, so a zero-width
      // column still leaves a line.
      if (rect.width() > 0 && rect.height() > 0) paintCell(painter, col, row, rect);
      paintGridLines(painter, col, row, rect);
      return x + m_colWidths[col] + m_gridLineWidth;
    };
    int x = 0;
    for (int c = 0; c < m_fixedCols; ++c) x = paintCol(c, x);
    for (int c = m_leftCol; c < m_colCount && x < width; ++c) x = paintCol(c, x);
    return y + m_rowHeights[row] + m_gridLineWidth;
  };
  int y = 0;
  for (int r = 0; r < m_fixedRows; ++r) y = paintRow(r, y);
  for (int r = m_topRow; r < m_rowCount && y < height; ++r) y = paintRow(r, y);

  // Where a dragged title will land.
  if (m_gridState == gsColMoving && m_moveTo != m_moveFrom && m_moveTo >= 0) {
    // A 3 px bar centred on the target's left edge, or on its right edge when moving rightwards;
    // it spans only the fixed rows. Example: target at x 100, 60 wide, moving right: the bar
    // covers 159 to 161.
    int x = colLeft(m_moveTo);
    if (m_moveTo > m_moveFrom) x += m_colWidths[m_moveTo];
    painter.fillRect(QRect(x - 1, 0, 3, fixedHeight()), palette().color(QPalette::Highlight));
  }
  if (m_gridState == gsRowMoving && m_moveTo != m_moveFrom && m_moveTo >= 0) {
    // Same marker for rows; it spans only the fixed columns.
    int top = rowTop(m_moveTo);
    if (m_moveTo > m_moveFrom) top += m_rowHeights[m_moveTo];
    painter.fillRect(QRect(0, top - 1, fixedWidth(), 3), palette().color(QPalette::Highlight));
  }
}

// Each cell draws its own lines to the right and below. They are extended by the line width, so
// the lines of neighbouring cells meet at the corners. rect.right() + 1 is the first pixel past
// the cell. Fixed cells use the fixed line options and the Shadow colour.
void TSortableGrid::paintGridLines(QPainter& painter, int col, int row, const QRect& rect) const {
  if (m_gridLineWidth <= 0) return;
  const bool fixed = row < m_fixedRows || col < m_fixedCols;
  const QColor colour = palette().color(fixed ? QPalette::Shadow : QPalette::Mid);
  const bool vert = m_options.contains(fixed ? goFixedVertLine : goVertLine);
  const bool horz = m_options.contains(fixed ? goFixedHorzLine : goHorzLine);
  if (vert) painter.fillRect(QRect(rect.right() + 1, rect.top(), m_gridLineWidth, rect.height() + m_gridLineWidth), colour);
  if (horz) painter.fillRect(QRect(rect.left(), rect.bottom() + 1, rect.width() + m_gridLineWidth, m_gridLineWidth), colour);
}

// With m_defaultDrawing off, only OnDrawCell paints; otherwise OnDrawCell runs after the default
// painting and can draw on top of it.
void TSortableGrid::paintCell(QPainter& painter, int col, int row, const QRect& rect) {
  const TGridDrawState state = drawStateOf(col, row);
  if (m_defaultDrawing) {
    const TFormatOptions options = cellFormat(col, row, state);
    painter.fillRect(rect, options.Brush);
    // The button edges are drawn on fixed cells whatever Brush the format gave; footer rows get
    // none.
    if (state.contains(gdFixed) && !IsFooterRow(row)) {
      // Titles look like buttons.
      painter.setPen(palette().color(QPalette::Light));
      painter.drawLine(rect.topLeft(), rect.topRight());
      painter.drawLine(rect.topLeft(), rect.bottomLeft());
      painter.setPen(palette().color(QPalette::Dark));
      painter.drawLine(rect.bottomLeft(), rect.bottomRight());
      painter.drawLine(rect.topRight(), rect.bottomRight());
    }

    // m_cells is indexed row first.
    const QString& text = m_cells[row][col];
    const QFontMetrics metrics(options.Font);
    const int textWidth = metrics.horizontalAdvance(text);
    const int textHeight = metrics.height();
    // Text keeps 2 px off the left, top and right edges and 3 px off the bottom. Example: rect at
    // x 10, 50 wide, text 30 wide: right-justified x = 10 + 49 + 1 - 2 - 30 = 28, so the text ends
    // 2 px short of 60; centred x = 10 + 10 = 20.
    int x = rect.left() + 2;
    if (options.AlignmentHorz == taRightJustify) x = rect.right() + 1 - 2 - textWidth;
    if (options.AlignmentHorz == taCenter) x = rect.left() + (rect.width() - textWidth) / 2;
    int y = rect.top() + 2;
    if (options.AlignmentVert == taBottomJustify) y = rect.bottom() + 1 - 3 - textHeight;
    if (options.AlignmentVert == taMiddle) y = rect.top() + (rect.height() - textHeight) / 2;

    // The clip keeps long text and the sort symbol inside the cell; restore drops the clip again
    // before the bevel and the focus frame are drawn.
    painter.save();
    painter.setClipRect(rect);
    if (!options.HideText) {
      painter.setFont(options.Font);
      painter.setPen(options.FontColor);
      // drawText with a point takes the baseline, hence y plus the ascent.
      painter.drawText(QPoint(x, y + metrics.ascent()), text);
    }
    // The sort symbol appears only in row 0 and only when that row is fixed; it is placed after
    // the title text, moved by the spacing values.
    if (row == 0 && col == m_sortColumn && m_sortSymbol != sgNone && m_fixedRows > 0 && !m_symbolImage.isNull()) {
      painter.drawImage(QPoint(x + textWidth + m_sortSpacingHor, y + m_sortSpacingVert), m_symbolImage);
    }
    painter.restore();

    // Fixed cells already have the button edges, so the bevel is drawn only on other cells, in the
    // colours chosen by cellFormat or the handler.
    if (!state.contains(gdFixed) && options.Bevel != cbNone) {
      painter.setPen(options.HighlightColor);
      painter.drawLine(rect.topLeft(), rect.topRight());
      painter.drawLine(rect.topLeft(), rect.bottomLeft());
      painter.setPen(options.ShadowColor);
      painter.drawLine(rect.bottomLeft(), rect.bottomRight());
      painter.drawLine(rect.topRight(), rect.bottomRight());
    }
    // With goRowSelect no focus frame is drawn; the -1 adjustment keeps the frame's right and
    // bottom lines inside the cell.
    if (state.contains(gdFocused) && !m_options.contains(goRowSelect)) {
      QPen pen(palette().color(QPalette::Text));
      pen.setStyle(Qt::DotLine);
      painter.setPen(pen);
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
  }
  if (OnDrawCell) OnDrawCell(*this, col, row, rect, state, painter);
}

namespace {

// Measuring texts is the costly part of fitting a long column. Each font's
// widths are kept for the length of one fit: a text met again is not
// measured again, and in a font whose ten digits share one advance (the
// usual tabular figures) texts that differ only in their digits (sizes,
// dates, numbered names) are measured once for all.
class TextWidths {
 public:
  // m_widths is built from m_metrics, which works only because m_metrics is declared before
  // m_widths and so is already set up. The map starts with 64 buckets and uses Shape for both
  // hashing and equality.
  explicit TextWidths(const QFont& font)
      : m_font(font),
        m_metrics(font),
        m_widths(64, Shape{tabularDigits(m_metrics)}, Shape{tabularDigits(m_metrics)}) {}
  const QFont& font() const { return m_font; }
  const QFontMetrics& metrics() const { return m_metrics; }
  // Returns the kept width of any text with the same shape, otherwise measures the text and keeps
  // the result. Example: with tabular digits, "Row 17" and "Row 42" are equal keys, so the second
  // gets the first one's width without being measured.
  int width(const QString& text) {
    auto it = m_widths.find(text);
    if (it != m_widths.end()) return it->second;
    const int w = m_metrics.horizontalAdvance(text);
    m_widths.emplace(text, w);
    return w;
  }

 private:
  // True when '1' to '9' all have the advance of '0'; only then may texts differing in digits
  // share one width.
  static bool tabularDigits(const QFontMetrics& metrics) {
    const int zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char d = '1'; d <= '9'; ++d)
      if (metrics.horizontalAdvance(QLatin1Char(d)) != zero) return false;
    return true;
  }
  // Hash and equality of a text's shape: with tabular digits every digit
  // counts as "0". Both work on the texts as they are, without a copy.
  struct Shape {
    bool digitsAlike;
    // Only when digitsAlike is set are '1' to '9' read as '0'; every other unit stays as it is.
    char16_t unit(QChar c) const {
      const char16_t u = c.unicode();
      return digitsAlike && u >= u'1' && u <= u'9' ? u'0' : u;
    }
    // Hashes the shape units one by one, each with an xor and then a multiply over 64 bits, so
    // texts that operator() below finds equal also hash alike, as unordered_map needs.
    size_t operator()(const QString& text) const {
      uint64_t h = 1469598103934665603ull;
      for (QChar c : text) h = (h ^ unit(c)) * 1099511628211ull;
      return static_cast<size_t>(h);
    }
    // Texts of different lengths never match; equal lengths are compared unit by unit on their
    // shape.
    bool operator()(const QString& a, const QString& b) const {
      if (a.size() != b.size()) return false;
      for (qsizetype i = 0; i < a.size(); ++i)
        if (unit(a[i]) != unit(b[i])) return false;
      return true;
    }
  };
  QFont m_font;
  QFontMetrics m_metrics;
  std::unordered_map<QString, int, Shape, Shape> m_widths;
};

}  // namespace

// Sets the column to the widest text among its cells plus the width of an 'x' in the font of the
// last row. Each row's format comes from cellFormat, so footer fonts and fonts set by a handler
// count. Out-of-range columns are ignored; with no rows, the width is just the 'x'.
void TSortableGrid::FitColumn(int Col) {
  if (Col < 0 || Col >= m_colCount) return;
  int widest = 0;
  std::vector<TextWidths> fonts;
  fonts.emplace_back(font());
  TextWidths* last = &fonts.front();
  for (int row = 0; row < m_rowCount; ++row) {
    const TFormatOptions options = cellFormat(Col, row, drawStateOf(Col, row));
    // Neighbouring rows mostly share a font, so the last one is checked first; isCopyOf skips the
    // full comparison when the font shares its data.
    if (!options.Font.isCopyOf(last->font()) && options.Font != last->font()) {
      auto known = std::find_if(fonts.begin(), fonts.end(),
                                [&](const TextWidths& t) { return t.font() == options.Font; });
      if (known == fonts.end()) {
        // emplace_back may move the vector's elements, so last is set again from the new element
        // right after.
        fonts.emplace_back(options.Font);
        known = fonts.end() - 1;
      }
      last = &*known;
    }
    widest = std::max(widest, last->width(m_cells[row][Col]));
  }
  SetColWidths(Col, widest + last->metrics().horizontalAdvance(QLatin1Char('x')));
}

// Fits every column, or only those from the first non-fixed one when IncludeFixed is false, and
// then widens each by Extra pixels (a negative Extra narrows them).
void TSortableGrid::FitAllColumns(bool IncludeFixed, int Extra) {
  for (int c = IncludeFixed ? 0 : m_fixedCols; c < m_colCount; ++c) {
    FitColumn(c);
    if (Extra != 0) SetColWidths(c, ColWidths(c) + Extra);
  }
}

}  // namespace widgets
