// The grid as the user drives it: title clicks, dragging titles, keys and
// the validation of edited cells. The window is shown and active on the
// offscreen platform, so focus rules hold as on a desktop.

#include "GridFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace widgets {
namespace {

class ShownGrid : public GridFixture {
 protected:
  // Two columns and three body rows. The Size column starts as 20, 3, 100, which a number sort
  // puts as 3, 20, 100. A failing ASSERT here stops the test before its body, so no test runs on a
  // window without focus.
  void SetUp() override {
    GridFixture::SetUp();
    fill({{"Name", "Size"}, {"b", "20"}, {"c", "3"}, {"a", "100"}});
    grid->show();
    grid->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(grid.get()));
    grid->setFocus();
    ASSERT_TRUE(grid->hasFocus());
  }
  // Cell centres are in viewport coordinates, which is where the mouse events are sent.
  QPoint centre(int col, int row) const { return grid->CellRect(col, row).center(); }
  void click(Qt::MouseButton button, QPoint pos, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(grid->viewport(), button, mods, pos);
  }
};

// One title click: the button and modifiers, whether column moving is on, whether the handler
// flips the offered direction, whether a sort must happen and the direction it must end in.
struct ClickCase {
  const char* name;
  Qt::MouseButton button;
  bool columnMoving;
  bool handlerFlips;
  Qt::KeyboardModifiers modifiers;
  bool sorts;
  TSortDirection direction;
};

class TitleClick : public ShownGrid, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(TitleClick, ButtonChoosesTheDirectionUnlessTheHandlerChangesIt) {
  const ClickCase& c = GetParam();
  if (c.columnMoving) grid->SetOptions(TGridOptions(grid->Options()).include(goColMoving));
  int clickEvents = 0;
  TSortDirection offered = sdAscending;
  // The handler receives the clicked title cell and options prefilled with skAuto and a direction
  // taken from the button. Whatever direction it leaves in options is the one the sort uses.
  grid->OnClickSort = [&](TSortableGrid&, int col, int row, TSortOptions& options) {
    ++clickEvents;
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(options.Kind, skAuto);
    offered = options.Direction;
    if (c.handlerFlips) options.Direction = options.Direction == sdAscending ? sdDescending : sdAscending;
  };
  int sorts = 0;
  // OnEndSort counts completed sorts. A click that does not sort must raise neither this event nor
  // OnClickSort.
  grid->OnEndSort = [&](TSortableGrid&, int) { ++sorts; };
  click(c.button, centre(1, 0), c.modifiers);
  EXPECT_EQ(sorts, c.sorts ? 1 : 0);
  EXPECT_EQ(clickEvents, c.sorts ? 1 : 0);
  if (c.sorts) {
    EXPECT_EQ(offered, c.button == Qt::RightButton ? sdDescending : sdAscending);
    EXPECT_EQ(grid->SortDirection(), c.direction);
    // The Size texts sort as numbers under skAuto, so ascending gives 3, 20, 100 rather than text
    // order.
    EXPECT_EQ(column(1), c.direction == sdAscending ? (QStringList{"3", "20", "100"}) : (QStringList{"100", "20", "3"}));
  } else {
    // Unsorted: the rows stay as SetUp filled them.
    EXPECT_EQ(column(1), (QStringList{"20", "3", "100"}));
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the hourglass is gone
}

// With column moving on, a left press on a title belongs to the move, so only the right button
// still sorts. Shift or Ctrl with a click never sorts.
INSTANTIATE_TEST_SUITE_P(
    Table, TitleClick,
    ::testing::Values(ClickCase{"left_ascending", Qt::LeftButton, false, false, {}, true, sdAscending},
                      ClickCase{"right_descending", Qt::RightButton, false, false, {}, true, sdDescending},
                      ClickCase{"handler_turns_right_into_ascending", Qt::RightButton, false, true, {}, true,
                                sdAscending},
                      ClickCase{"handler_turns_left_into_descending", Qt::LeftButton, false, true, {}, true,
                                sdDescending},
                      ClickCase{"left_with_column_moving_starts_a_move", Qt::LeftButton, true, false, {}, false,
                                sdAscending},
                      ClickCase{"right_with_column_moving_sorts", Qt::RightButton, true, false, {}, true,
                                sdDescending},
                      ClickCase{"shift_click_does_not_sort", Qt::LeftButton, false, false, Qt::ShiftModifier, false,
                                sdAscending},
                      ClickCase{"ctrl_click_does_not_sort", Qt::RightButton, false, false, Qt::ControlModifier,
                                false, sdAscending}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShownGrid, ClicksOutsideTheTitlesOrWithSortOnClickOffDoNotSort) {
  int sorts = 0;
  grid->OnBeginSort = [&](TSortableGrid&, int, TSortOptions&) { ++sorts; };
  // A body click moves the current row to 2 instead of sorting, and a right click there does not
  // sort either. The last click is on a title, but SortOnClick is off.
  click(Qt::LeftButton, centre(1, 2));
  EXPECT_EQ(grid->Row(), 2);
  click(Qt::RightButton, centre(1, 2));
  grid->SetSortOnClick(false);
  click(Qt::RightButton, centre(1, 0));
  EXPECT_EQ(sorts, 0);
}

TEST_F(ShownGrid, DraggingATitleMovesTheColumnWithoutSorting) {
  grid->SetOptions(TGridOptions(grid->Options()).include(goColMoving));
  int sorts = 0;
  grid->OnBeginSort = [&](TSortableGrid&, int, TSortOptions&) { ++sorts; };
  int from = -1, to = -1;
  grid->OnColumnMoved = [&](TSortableGrid&, int f, int t) { from = f, to = t; };
  // Press on the Name title, move onto the Size title while held, then release there. The grid is
  // in gsColMoving during the drag.
  QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, centre(0, 0));
  QTest::mouseMove(grid->viewport(), centre(1, 0));
  EXPECT_EQ(grid->GridState(), gsColMoving);
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, centre(1, 0));
  EXPECT_EQ(sorts, 0);
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 1);
  // The titles are swapped, and column 1 now holds the names in their original, unsorted order.
  EXPECT_EQ(grid->Cells(0, 0), "Size");
  EXPECT_EQ(column(1), (QStringList{"b", "c", "a"}));
}

TEST_F(ShownGrid, DraggingATitleEdgeSizesTheColumn) {
  grid->SetOptions(TGridOptions(grid->Options()).include(goColSizing));
  int changed = 0;
  grid->OnColumnWidthsChanged = [&](TSortableGrid&) { ++changed; };
  const QRect title = grid->CellRect(0, 0);
  // One pixel right of the title's right edge is the column border, where a press starts sizing
  // instead of a move or a sort.
  const QPoint edge(title.right() + 1, title.center().y());
  QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, edge);
  QTest::mouseMove(grid->viewport(), edge + QPoint(30, 0));
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, edge + QPoint(30, 0));
  EXPECT_EQ(grid->ColWidths(0), title.width() + 30);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(grid->SortDirection(), sdAscending);
  // SortDirection still at its default and an empty sorted list show that the release ending the
  // sizing was not taken as a title click.
  EXPECT_TRUE(grid->SortedList().empty());  // the release after sizing did not sort
}

TEST_F(ShownGrid, RowSelectionWithRangesSpansWholeRows) {
  grid->SetOptions(TGridOptions(grid->Options()).include(goRowSelect));
  click(Qt::LeftButton, centre(1, 1));
  // Shift-click from row 1 in column 1 to row 3 in column 0 selects rows 1 to 3 across both
  // columns, because goRowSelect widens the selection to whole rows.
  click(Qt::LeftButton, centre(0, 3), Qt::ShiftModifier);
  EXPECT_EQ(grid->Selection(), (TGridRect{0, 1, 1, 3}));
  QTest::keyClick(grid.get(), Qt::Key_Up);
  // Up moves from row 3 to row 2, and the selection collapses to that single row.
  EXPECT_EQ(grid->Selection(), (TGridRect{0, 2, 1, 2}));
}

TEST_F(ShownGrid, ExtendedKeysInsertAndDeleteButKeepOneRow) {
  grid->SetExtendedKeys(true);
  grid->GoToCell(0, 2);
  int inserted = -1;
  grid->OnRowInsert = [&](TSortableGrid&, int index) { inserted = index; };
  // Ctrl+Insert inserts an empty row at the current row 2 and pushes "c" and "a" down.
  QTest::keyClick(grid.get(), Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(inserted, 2);
  EXPECT_EQ(column(0), (QStringList{"b", "", "c", "a"}));
  for (int i = 0; i < 5; ++i) QTest::keyClick(grid.get(), Qt::Key_Delete, Qt::ControlModifier);
  // Five Ctrl+Delete presses against four body rows leave the title plus one row, because the last
  // body row is not deleted.
  EXPECT_EQ(grid->RowCount(), 2);
  // Ctrl+Shift+Insert inserts a column instead, taking the count from 2 to 3.
  QTest::keyClick(grid.get(), Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(grid->ColCount(), 3);
  grid->SetExtendedKeys(false);
  // With extended keys off, the same key does nothing.
  QTest::keyClick(grid.get(), Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(grid->RowCount(), 2);
}

// handlerValue, when set, is written into Value by the handler. stored is the cell text expected
// after Enter, and modifiedAfter is the Modified flag expected then.
struct ValidateCase {
  const char* name;
  bool valid;
  const char* handlerValue;  // null: the handler leaves Value alone
  const char* stored;
  bool modifiedAfter;
};

class Validation : public ShownGrid, public ::testing::WithParamInterface<ValidateCase> {};

TEST_P(Validation, EnterChecksTheEditedCell) {
  const ValidateCase& c = GetParam();
  grid->SetOptions(TGridOptions(grid->Options()).include(goEditing));
  int calls = 0;
  grid->OnCellValidate = [&](TSortableGrid&, int col, int row, QString& value, bool& valid) {
    ++calls;
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(value, "3x");
    valid = c.valid;
    if (c.handlerValue) value = c.handlerValue;
  };
  click(Qt::LeftButton, centre(1, 2));
  QTest::keyClick(grid.get(), Qt::Key_End);  // stays in the last column
  // F2 opens the editor on cell (1,2), whose text is "3". Typing "x" at its end gives "3x", the
  // value the handler must receive.
  QTest::keyClick(grid.get(), Qt::Key_F2);
  ASSERT_TRUE(grid->EditorMode());
  QLineEdit* editor = grid->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_End);
  QTest::keyClicks(editor, "x");
  EXPECT_TRUE(grid->Modified());
  // Enter ends the edit and calls OnCellValidate once. An accepted value is stored, as rewritten
  // if the handler changed it. A refused one puts back the old text or the handler's replacement,
  // and clears Modified.
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(grid->Cells(1, 2), c.stored);
  EXPECT_EQ(grid->Modified(), c.modifiedAfter);
  QTest::keyClick(grid.get(), Qt::Key_Return);  // nothing changed since: no second call
  EXPECT_EQ(calls, 1);
}

// A refused value ends with Modified false even when the handler supplied a replacement.
INSTANTIATE_TEST_SUITE_P(Table, Validation,
                         ::testing::Values(ValidateCase{"accepted", true, nullptr, "3x", true},
                                           ValidateCase{"accepted_and_rewritten", true, "33", "33", true},
                                           ValidateCase{"refused_puts_the_old_text_back", false, nullptr, "3", false},
                                           ValidateCase{"refused_with_a_replacement", false, "0", "0", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An edit in a cell that is left by the keyboard is checked too.
TEST_F(ShownGrid, LeavingAnEditedCellValidatesIt) {
  grid->SetOptions(TGridOptions(grid->Options()).include(goEditing));
  int calls = 0;
  grid->OnCellValidate = [&](TSortableGrid&, int, int, QString&, bool& valid) {
    ++calls;
    valid = false;
  };
  click(Qt::LeftButton, centre(0, 1));
  QTest::keyClicks(grid.get(), "z");  // typing opens the editor with the key
  ASSERT_TRUE(grid->EditorMode());
  EXPECT_EQ(grid->Cells(0, 1), "z");
  QLineEdit* editor = grid->viewport()->findChild<QLineEdit*>();
  // Down leaves the cell while the editor is open, which triggers the validation. The refusal
  // restores "b", yet the move to row 2 still happens.
  QTest::keyClick(editor, Qt::Key_Down);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(grid->Cells(0, 1), "b");
  EXPECT_EQ(grid->Row(), 2);
}

TEST_F(ShownGrid, MouseEnterAndLeaveAreReported) {
  QStringList log;
  grid->OnMouseEnter = [&](TSortableGrid&) { log << "enter"; };
  grid->OnMouseLeave = [&](TSortableGrid&) { log << "leave"; };
  // The events are sent straight to the grid, so the handlers are tested without moving a real
  // pointer.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(grid.get(), &enter);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(grid.get(), &leave);
  EXPECT_EQ(log, (QStringList{"enter", "leave"}));
}

}  // namespace
}  // namespace widgets

namespace widgets {
namespace {

TEST_F(ShownGrid, NoSortWhileTheEditorIsShown) {
  grid->SetOptions(TGridOptions(grid->Options()).include(goEditing));
  int events = 0;
  grid->OnBeginSort = [&](TSortableGrid&, int, TSortOptions&) { ++events; };
  grid->GoToCell(0, 1);
  // While the editor is shown, SortRows does nothing, not even raise OnBeginSort.
  grid->SetEditorMode(true);
  ASSERT_TRUE(grid->EditorMode());
  grid->SortRows(1, {});
  EXPECT_EQ(events, 0);
  grid->SetEditorMode(false);
  // Once the editor is closed, the same call sorts and raises OnBeginSort.
  grid->SortRows(1, {});
  EXPECT_EQ(events, 1);
}

TEST_F(ShownGrid, GoToCellClampsToTheBodyAndAsksOnSelectCell) {
  // Out-of-range coordinates are clamped to the first column and the last body row, 3.
  grid->GoToCell(-5, 99);
  EXPECT_EQ(grid->Col(), 0);
  EXPECT_EQ(grid->Row(), 3);
  grid->OnSelectCell = [](TSortableGrid&, int, int row, bool& can) { can = row != 1; };
  // The handler refuses row 1, so the current cell stays on row 3. Row 2 is allowed.
  grid->GoToCell(1, 1);
  EXPECT_EQ(grid->Row(), 3);
  grid->GoToCell(1, 2);
  EXPECT_EQ(grid->Col(), 1);
  EXPECT_EQ(grid->Row(), 2);
}

}  // namespace
}  // namespace widgets
