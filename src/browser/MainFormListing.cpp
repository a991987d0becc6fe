// TMainForm: the archive strip, the listing grid with its "Total" row and
// status summary, its pop-up menu, and the refill on resize.

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>
#include <optional>
#include <vector>

#include "browser/Controls3d.h"
#include "browser/MainForm.h"
#include "platform/File.h"
#include "platform/WinPath.h"
#include "util/FonctionsUtiles.h"
#include "widgets/SortSymbols.h"
#include "widgets/SortableGrid.h"

namespace browser {
namespace {

constexpr const char* kGridHint = "RIGHT mouse click for options.";

struct ColumnSpec {
  const char* title;
  int width;
};
constexpr ColumnSpec kColumns[7] = {{"Files", 170}, {"Date", 85},  {"%", 32},   {"After", 79},
                                    {"Before", 81}, {"Path", 60}, {"Type", 60}};

QString qs(const std::string& s) { return QString::fromStdString(s); }

// round((1 - packed / unpacked) x 100), halves to the even neighbour.
long long reduction(int64_t packed, int64_t unpacked) {
  // Callers must pass a non-zero unpacked size, and both callers check for zero first. For
  // example, packed 250 and unpacked 1000 give (1 - 0.25) x 100 = 75. A packed size larger than
  // the unpacked one gives a negative result, such as 1200 over 1000 giving -20.
  return std::llrint((1.0 - static_cast<double>(packed) / static_cast<double>(unpacked)) * 100.0);
}

// The entries' MS-DOS dates and times (date high, time low) as local texts:
// short date, two spaces, short time ("ddddd  t"). A large archive holds
// few distinct days and at most 43,200 distinct times, so each half is
// formatted once per listing. An invalid stamp gives an empty text rather
// than a made-up date.
class DosDateTexts {
 public:
  // The date half keeps the year offset from 1980 in bits 9 to 15, the month in bits 5 to 8 and
  // the day in bits 0 to 4. The time half keeps hours in bits 11 to 15, minutes in bits 5 to 10
  // and seconds halved in bits 0 to 4. A zero month or day makes the date invalid. A seconds field
  // of 30 or more gives 60 or more seconds, which is also invalid, so the whole text comes out
  // empty.
  QString text(uint32_t stamp) {
    const QString& date = part(m_dates, stamp >> 16, [](uint32_t d) {
      const QDate date(1980 + static_cast<int>(d >> 9), d >> 5 & 0x0F, d & 0x1F);
      return date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : QString();
    });
    const QString& time = part(m_times, stamp & 0xFFFF, [](uint32_t t) {
      // Time half 0x6000 is 12 shifted left by 11, which gives 12:00:00. A seconds field of 29
      // gives 58 seconds.
      const QTime time(t >> 11 & 0x1F, t >> 5 & 0x3F, (t & 0x1F) * 2);
      return time.isValid() ? QLocale().toString(time, QLocale::ShortFormat) : QString();
    });
    if (date.isEmpty() || time.isEmpty()) return {};
    return date + QLatin1String("  ") + time;
  }

 private:
  template <typename Format>
  static const QString& part(std::vector<std::optional<QString>>& cache, uint32_t key,
                             Format format) {
    // The key is 16 bits wide, so 65536 slots index it directly. Each cache is sized on first use
    // and never resized afterwards, so the reference returned below stays valid.
    if (cache.empty()) cache.resize(65536);
    std::optional<QString>& slot = cache[key];
    // An empty optional means the key is not formatted yet. An invalid stamp caches an empty
    // QString, so it is not formatted again.
    if (!slot) slot = format(key);
    return *slot;
  }
  std::vector<std::optional<QString>> m_dates;
  std::vector<std::optional<QString>> m_times;
};

// The two sort-direction pictures of the window's image list.
QImage directionImage(bool descending) {
  // The image is a transparent 16 by 16 square holding a filled triangle. The triangle points down
  // for descending and up for ascending.
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 90, 180));
  QPolygonF triangle;
  if (descending)
    triangle << QPointF(3, 5) << QPointF(13, 5) << QPointF(8, 12);
  else
    triangle << QPointF(3, 12) << QPointF(13, 12) << QPointF(8, 5);
  p.drawPolygon(triangle);
  return image;
}

}  // namespace

// Row 0 is the fixed title row. A row count of 2 leaves one blank data row until a listing fills
// the grid.
void TMainForm::setupGrid() {
  widgets::TSortableGrid& g = *StringGrid1;
  g.SetColCount(7);
  g.SetFixedCols(0);
  g.SetFixedRows(1);
  g.SetRowCount(2);
  g.SetDefaultRowHeight(15);
  QFont gridFont("Arial");
  gridFont.setPointSize(9);
  g.setFont(gridFont);
  g.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  g.SetOptions({widgets::goFixedVertLine, widgets::goFixedHorzLine, widgets::goVertLine,
                widgets::goHorzLine, widgets::goRangeSelect, widgets::goRowSelect,
                widgets::goRowSizing, widgets::goColSizing, widgets::goColMoving,
                widgets::goThumbTracking});
  g.SetSortOnClick(true);
  g.SetCaseSensitive(false);
  g.SetAlignmentHorz(widgets::taLeftJustify);
  g.SetAlignmentVert(widgets::taMiddle);
  // The window draws its own direction symbol over the title.
  g.SetSortSymbol(widgets::sgNone);
  // The seven entries of kColumns match the seven columns set above, in the same order.
  for (int c = 0; c < 7; ++c) g.SetColWidths(c, kColumns[c].width);
  SetHint(&g, kGridHint);
  m_gridHint = kGridHint;

  // The click handler stores the chosen column and direction, then writes them back so the grid
  // sorts with them.
  g.OnClickSort = [this](widgets::TSortableGrid&, int col, int, widgets::TSortOptions& options) {
    StringGrid1ClickSort(col, options);
  };
  // StringGrid1BeginSort drops the last row and TotalLine appends a new one. Together they keep
  // the Total row out of the sort and put it back at the bottom.
  g.OnBeginSort = [this](widgets::TSortableGrid&, int, widgets::TSortOptions&) {
    StringGrid1BeginSort();
  };
  g.OnEndSort = [this](widgets::TSortableGrid&, int) { TotalLine(); };
  g.OnDrawCell = [this](widgets::TSortableGrid&, int col, int row, const QRect& rect,
                        widgets::TGridDrawState, QPainter& canvas) {
    StringGrid1DrawCell(col, row, rect, canvas);
  };
  g.OnGetCellFormat = [this](widgets::TSortableGrid&, int col, int row, widgets::TGridDrawState,
                             widgets::TFormatOptions& format) {
    StringGrid1GetCellFormat(col, row, format);
  };
  g.OnDblClick = [this](widgets::TSortableGrid&) { StringGrid1DblClick(); };

  PopGridMenu = new QMenu(this);
  auto item = [this](const char* caption) {
    QAction* a = PopGridMenu->addAction(QString::fromUtf8(caption));
    a->setCheckable(true);
    return a;
  };
  MasquerDates1 = item("Hide Dates");
  MasquerTxComp1 = item("Hide Rate");
  MasquerTailleavant1 = item("Hide size \"Before\"");
  MasquertailleAprs1 = item("Hide size \" After\"");
  PopGridMenu->addSeparator();
  formTop = item("Always on Top.");
  // A click has already flipped the check mark when `triggered` arrives;
  // the handlers flip it themselves, so undo Qt's flip first.
  auto route = [this](QAction* a, void (TMainForm::*handler)()) {
    // The lambda captures the action and the member pointer by value, so each connection calls the
    // handler that belongs to its own item.
    connect(a, &QAction::triggered, this, [this, a, handler] {
      a->setChecked(!a->isChecked());
      (this->*handler)();
    });
  };
  route(MasquerDates1, &TMainForm::MasquerDates1Click);
  route(MasquerTxComp1, &TMainForm::MasquerTxComp1Click);
  route(MasquerTailleavant1, &TMainForm::MasquerTailleavant1Click);
  route(MasquertailleAprs1, &TMainForm::MasquertailleAprs1Click);
  route(formTop, &TMainForm::formTopClick);
  // A right click on a title sorts (the grid's own doing); anywhere else
  // it opens the menu.
  g.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&g, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QPoint cell = StringGrid1->MouseToCell(at);
    // Row 0 is the title row, which gets no menu.
    if (cell.y() == 0) return;
    PopGridMenu->popup(StringGrid1->viewport()->mapToGlobal(at));
  });
}

QString TMainForm::GridHint() const { return StringGrid1->statusTip(); }

void TMainForm::fillArchiveStrip() {
  showArchiveName();
  const std::string comment = m_zip.ArchiveComment();
  // A comment shorter than two characters, such as a single character, counts as having no
  // comment.
  SetHint(lb3dZipFileName,
          comment.size() >= 2 ? qs(comment) : QString("NO comment in this archive."));
  StringGrid1->SetRowCount(2);
  // Writing the titles and resetting the sort to column 0 ascending means a new archive starts
  // unsorted by any earlier choice.
  for (int c = 0; c < 7; ++c) StringGrid1->SetCells(c, 0, kColumns[c].title);
  m_sortColumn = 0;
  m_sortOptions = widgets::TSortOptions{};
  m_sortOptions.Kind = widgets::skAuto;
  m_sortOptions.Direction = widgets::sdAscending;
  m_sortOptions.CaseSensitive = false;
}

void TMainForm::showArchiveName() { lb3dZipFileName->setText(qs(m_zip.ZipFileName())); }

void TMainForm::ListZipFiles() {
  widgets::TSortableGrid& g = *StringGrid1;
  g.SetRowCount(2);
  // Row 1 is cleared first, so an empty archive shows only the titles and one blank row.
  for (int c = 0; c < 7; ++c) g.SetCells(c, 1, QString());
  const int count = m_zip.EntryCount();
  if (count == 0) return;

  // The count rows for the entries sit between the title row and one last row.
  g.SetRowCount(count + 2);
  m_totalPacked = 0;
  m_totalUnpacked = 0;
  DosDateTexts dates;
  for (int i = 0; i < count; ++i) {
    const archive::ZipDirEntry& e = m_zip.Entry(i);
    const int row = i + 1;
    const std::string name = e.FileName;
    // The name is split at the last backslash or slash. For example, "docs/a.txt" gives the file
    // "a.txt" and the folder "docs/", with the separator kept on the folder.
    const size_t cut = name.find_last_of("\\/");
    const std::string file = cut == std::string::npos ? name : name.substr(cut + 1);
    const std::string folder = cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
    const int64_t packed = static_cast<int64_t>(e.PackedSize64);
    const int64_t unpacked = static_cast<int64_t>(e.UnpackedSize64);
    g.SetCells(0, row, qs(file));
    g.SetCells(1, row, dates.text(e.DosDateTime));
    // A zero unpacked size shows "0% " so that reduction never divides by zero. For example, 300
    // packed over 1000 unpacked shows "70% ".
    g.SetCells(2, row,
               unpacked == 0 ? QString("0% ") : QString::number(reduction(packed, unpacked)) + "% ");
    g.SetCells(3, row, QString::number(packed));
    g.SetCells(4, row, QString::number(unpacked));
    g.SetCells(5, row, qs(folder));
    g.SetCells(6, row, qs(platform::lowerCase(platform::extractFileExt(name))));
    m_totalPacked += packed;
    m_totalUnpacked += unpacked;
  }
  // Sorting with the stored column and options keeps the user's order when a resize lists the
  // archive again.
  g.SortRows(m_sortColumn, m_sortOptions);
  g.SetSelection({0, 1, 6, 1});
  g.SetRow(1);
  g.FitColumn(0);
  // Column 4 holds the unpacked size ("Before") and column 3 holds the packed size ("After"), so
  // the menu items map to them crosswise. A checked item hides its column by giving it zero width.
  const std::pair<int, QAction*> hideable[] = {
      {1, MasquerDates1}, {2, MasquerTxComp1}, {4, MasquerTailleavant1}, {3, MasquertailleAprs1}};
  for (const auto& [column, item] : hideable) {
    if (item->isChecked())
      g.SetColWidths(column, 0);
    else
      g.FitColumn(column);
  }
  RatioFilesStatusBar();
}

void TMainForm::StringGrid1BeginSort() { StringGrid1->SetRowCount(StringGrid1->RowCount() - 1); }

void TMainForm::TotalLine() {
  widgets::TSortableGrid& g = *StringGrid1;
  // The old row count is the index of the row about to be appended, so the totals always land on
  // the last row.
  const int row = g.RowCount();
  g.SetRowCount(row + 1);
  g.SetCells(0, row, "Total");
  g.SetCells(3, row, QString::number(m_totalPacked));
  g.SetCells(4, row, QString::number(m_totalUnpacked));
  g.SetCells(2, row, m_totalUnpacked == 0
                         ? QString("0 % ")
                         : QString::number(reduction(m_totalPacked, m_totalUnpacked)) + "% ");
  g.SetCells(1, row, QString());
}

void TMainForm::RatioFilesStatusBar() {
  // The totals are summed again from the archive entries here, not taken from the m_total fields.
  // The reduction stays 0 when either sum is zero.
  int64_t packed = 0;
  int64_t unpacked = 0;
  const int count = m_zip.EntryCount();
  for (int i = 0; i < count; ++i) {
    packed += static_cast<int64_t>(m_zip.Entry(i).PackedSize64);
    unpacked += static_cast<int64_t>(m_zip.Entry(i).UnpackedSize64);
  }
  const long long r = (packed == 0 || unpacked == 0) ? 0 : reduction(packed, unpacked);
  const QString today = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
  // For example, 3 entries with 600 packed and 2000 unpacked give "3 File(s) / Reduction : 70%".
  const QString hint = "|Date : " + today + " / " + QString::number(count) + " File(s)" + " / " +
                       "Reduction : " + QString::number(r) + "%" + " / " +
                       qs(util::ShortSizeText(util::FileSizeOf(m_zip.ZipFileName())));
  SetHint(StringGrid1, hint);
  m_gridHint = hint;
}

void TMainForm::StringGrid1ClickSort(int col, widgets::TSortOptions& options) {
  // Every click flips the direction, including the first click on a different column.
  m_sortOptions.Direction = m_sortOptions.Direction == widgets::sdAscending
                                ? widgets::sdDescending
                                : widgets::sdAscending;
  m_sortColumn = col;
  m_sortOptions.Kind = widgets::skAuto;
  m_sortOptions.CaseSensitive = false;
  m_sortOptions.Compare = nullptr;
  options = m_sortOptions;
}

void TMainForm::StringGrid1DrawCell(int col, int row, const QRect& rect, QPainter& canvas) {
  // Only the title cell of the sorted column gets a picture. It is drawn 18 pixels in from the
  // cell's right edge and 1 pixel down from its top.
  if (row != 0 || col != m_sortColumn) return;
  // The static images are painted once and shared by every later draw.
  static const QImage ascending = directionImage(false);
  static const QImage descending = directionImage(true);
  canvas.drawImage(QPoint(rect.right() - 18, rect.top() + 1),
                   m_sortOptions.Direction == widgets::sdAscending ? ascending : descending);
}

void TMainForm::StringGrid1GetCellFormat(int col, int row, widgets::TFormatOptions& format) {
  if (row == 0) return;
  // Every data column except Files (0) and Path (5) is right-aligned.
  if (col != 0 && col != 5) format.AlignmentHorz = widgets::taRightJustify;
  // The last row is the Total row while the sort handlers keep it at the bottom, so it is drawn
  // bold and red.
  if (row == StringGrid1->RowCount() - 1) {
    format.Font.setBold(true);
    format.FontColor = Qt::red;
  }
}

void TMainForm::toggleColumn(QAction* item, int column, const char* key) {
  guarded([&] {
    // The action has already been flipped back by route, so this flip is the only one that sticks.
    // The new state then decides whether the column is hidden or fitted, and it is saved under the
    // "explo" section.
    item->setChecked(!item->isChecked());
    if (item->isChecked())
      StringGrid1->SetColWidths(column, 0);
    else
      StringGrid1->FitColumn(column);
    writeBoolSetting("explo", key, item->isChecked());
  });
}

// Each menu item stores its state under its own two-letter key, and each key names the column it
// hides.
void TMainForm::MasquerDates1Click() { toggleColumn(MasquerDates1, 1, "md"); }
void TMainForm::MasquerTxComp1Click() { toggleColumn(MasquerTxComp1, 2, "mt"); }
void TMainForm::MasquerTailleavant1Click() { toggleColumn(MasquerTailleavant1, 4, "mb"); }
void TMainForm::MasquertailleAprs1Click() { toggleColumn(MasquertailleAprs1, 3, "ma"); }

void TMainForm::formTopClick() {
  guarded([&] {
    formTop->setChecked(!formTop->isChecked());
    // The check mark is flipped before use, so the window's top-most state and the saved "ftop"
    // value both follow the new mark.
    applyTopmost(formTop->isChecked());
    writeBoolSetting("explo", "ftop", formTop->isChecked());
  });
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Resize events that arrive before m_created is set skip the refill.
  if (m_created) FormResize();
}

void TMainForm::FormResize() {
  // Only a window started with an argument has a listing to rebuild. Each resize lists the whole
  // archive again.
  if (!m_startedWithArgument) return;
  ListZipFiles();
  // ListZipFiles fits the columns, and then Path is set to a fixed 300 pixels after it.
  StringGrid1->SetColWidths(5, 300);
  StringGrid1->FitColumn(6);
  // Without a horizontal bar the listing always starts at its first column.
  StringGrid1->SetLeftCol(0);
}

}  // namespace browser
