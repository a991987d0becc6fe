// Not a test: shows the grid as the archive listing uses it, sorted by size
// (descending) with a total footer and the sort symbol, for a screenshot.
// Runs until closed, or for the number of milliseconds given as argument.

#include "widgets/SortableGrid.h"

#include <QApplication>
#include <QLocale>
#include <QTimer>

using namespace widgets;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  TSortableGrid grid;
  grid.setWindowTitle("Sortable grid");
  grid.resize(560, 260);
  grid.SetFixedCols(0);
  grid.SetColCount(4);
  grid.SetRowCount(8);
  grid.SetDefaultRowHeight(20);
  grid.SetAlignmentVert(taMiddle);
  grid.SetBevelStyle(cbLowered);
  grid.SetSortSymbol(sgArrow);
  grid.SetFooterRows(1);
  grid.SetOptions({goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goRowSelect,
                   goColSizing, goRowSizing, goColMoving});
  const char* rows[][4] = {{"Name", "Date", "Size", "Type"},
                           {"readme.txt", "3/1/24  10:00 AM", "1234", ".txt"},
                           {"setup.exe", "12/31/23  11:00 PM", "98304", ".exe"},
                           {"notes.doc", "3/1/24  9:59 AM", "20480", ".doc"},
                           {"logo.gif", "7/4/22  8:15 AM", "9", ".gif"},
                           {"data.csv", "1/15/24  3:30 PM", "100", ".csv"},
                           {"index.htm", "2/2/24  2:02 PM", "4096", ".htm"},
                           {"Total", "", "124247", ""}};
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 4; ++c) grid.SetCells(c, r, rows[r][c]);
  }
  QFont bold = grid.font();
  bold.setBold(true);
  grid.SetFooterFont(bold);
  grid.SetFooterFontColor(Qt::red);
  grid.OnGetCellFormat = [](TSortableGrid&, int col, int row, TGridDrawState, TFormatOptions& f) {
    if (row > 0 && col != 0) f.AlignmentHorz = taRightJustify;
  };
  TSortOptions byLargest;
  byLargest.Direction = sdDescending;
  grid.SortRows(2, byLargest);
  grid.FitAllColumns(true, 24);
  grid.GoToCell(0, 2);
  grid.show();
  if (argc > 1) QTimer::singleShot(QString(argv[1]).toInt(), &app, &QApplication::quit);
  return app.exec();
}
