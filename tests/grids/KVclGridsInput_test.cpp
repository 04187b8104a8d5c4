// The grid's mouse, keyboard, touch and focus: sizing zones and sizing, row and column drags with
// their hooks, fixed-cell clicks, timer-driven selection scrolling, the key tables, the wheel, the
// pan gesture and the observers' order of calls.
#include <gtest/gtest.h>

#include "GridsTestSupport.h"
#include "grids/KVclInplaceEdit.h"
#include "platform/ui/Input.h"

namespace kx::test {
namespace {

void AddInputOptions(TKVclCustomGrid& AGrid, std::initializer_list<TGridOption> AOptions) {
  TGridOptions options = AGrid.Options();
  for (TGridOption option : AOptions) options.Include(option);
  AGrid.SetOptions(options);
}

// A grid that records its drag hooks and fixed-cell clicks, and can refuse a drop.
class TInputGrid : public TTestGrid {
 public:
  using TTestGrid::TTestGrid;
  using TKVclCustomGrid::CalcSizingState;
  using TKVclCustomGrid::KeyDown;
  std::vector<String> Calls;
  bool AcceptEnd = true;
  int RefuseCheckAt = -1;

 protected:
  bool BeginColumnDrag(int& AOrigin, int& ADestination, const TPoint&) override {
    Calls.push_back(u"BeginColumnDrag " + IntToStr(AOrigin) + u"," + IntToStr(ADestination));
    return true;
  }
  bool CheckColumnDrag(int& AOrigin, int& ADestination, const TPoint&) override {
    Calls.push_back(u"CheckColumnDrag " + IntToStr(AOrigin) + u"," + IntToStr(ADestination));
    return ADestination != RefuseCheckAt;
  }
  bool EndColumnDrag(int& AOrigin, int& ADestination, const TPoint&) override {
    Calls.push_back(u"EndColumnDrag " + IntToStr(AOrigin) + u"," + IntToStr(ADestination));
    return AcceptEnd;
  }
  bool BeginRowDrag(int& AOrigin, int& ADestination, const TPoint&) override {
    Calls.push_back(u"BeginRowDrag " + IntToStr(AOrigin) + u"," + IntToStr(ADestination));
    return true;
  }
  bool EndRowDrag(int& AOrigin, int& ADestination, const TPoint&) override {
    Calls.push_back(u"EndRowDrag " + IntToStr(AOrigin) + u"," + IntToStr(ADestination));
    return AcceptEnd;
  }
  void FixedCellClick(int ACol, int ARow) override {
    Calls.push_back(u"FixedCellClick " + IntToStr(ACol) + u"," + IntToStr(ARow));
    TTestGrid::FixedCellClick(ACol, ARow);
  }
  void RowMoved(int AFrom, int ATo) override { Calls.push_back(u"RowMoved " + IntToStr(AFrom) + u"," + IntToStr(ATo)); }
};

// Records the observers' calls in order.
class TRecordingObserver : public TKVclEditGridLinkObserver, public TKVclPositionLinkObserver {
 public:
  std::vector<String> Calls;
  bool Editing = false;
  bool CanEdit = true;
  bool FailUpdate = false;
  bool IsEditing() override {
    Calls.push_back(u"IsEditing");
    return Editing;
  }
  bool Edit() override {
    Calls.push_back(u"Edit");
    return CanEdit;
  }
  void Modified() override { Calls.push_back(u"Modified"); }
  void Update() override {
    Calls.push_back(u"Update");
    if (FailUpdate) throw Exception(u"refused");
    Editing = false;
  }
  void Reset() override { Calls.push_back(u"Reset"); }
  bool IsValidChar(char16_t AKey) override { return AKey != u'!'; }
  void SetCurrent(int ACol) override { Calls.push_back(u"SetCurrent " + IntToStr(ACol)); }
  void PosChanging() override { Calls.push_back(u"PosChanging"); }
  void PosChanged() override { Calls.push_back(u"PosChanged"); }
};

class GridInputTest : public GridsTest {
 protected:
  TInputGrid& Grid(int AWidth = 330, int AHeight = 200) {
    TInputGrid& grid = MakeGridOf<TInputGrid>(AWidth, AHeight);
    grid.SetScrollBars(TScrollStyle::ssNone);
    return grid;
  }
  TPoint At(int X, int Y) { return fGrid->ClientToScreen(Point(X, Y)); }
  void Press(int X, int Y, TShiftState AShift = {}) { TMouseInjector::Down(mbLeft, At(X, Y), AShift); }
  void MoveTo(int X, int Y) { TMouseInjector::Move(At(X, Y)); }
  void Release(int X, int Y) { TMouseInjector::Up(mbLeft, At(X, Y)); }
  void Stroke(std::uint16_t AKey, TShiftState AShift = {}) { TKeyInjector::KeyStroke(AKey, AShift); }
};

// Default layout: fixed column 0 of 64 pixels and a line of 1 (FixedBoundary 65), rows of 24.
TEST_F(GridInputTest, SizingZonesLieAroundEachDividingLine) {
  struct TCase {
    int LineWidth;
    int X;
    int Y;
    bool Sizing;
    TGridState State;
  };
  // Width 1: the line after column 1 starts at 65 + 64 = 129: 3 pixels before, 4 after.
  // Width 8: it starts at 72 + 64 = 136; the zone is the line width after it.
  const TCase cases[] = {
      {1, 126, 10, true, gsColSizing}, {1, 125, 10, false, gsNormal}, {1, 133, 10, true, gsColSizing},
      {1, 134, 10, false, gsNormal},   {8, 135, 10, false, gsNormal}, {8, 136, 10, true, gsColSizing},
      {8, 144, 10, true, gsColSizing}, {8, 145, 10, false, gsNormal},
      {1, 30, 46, true, gsRowSizing},  {1, 30, 53, true, gsRowSizing}, {1, 30, 54, false, gsNormal},
      // Columns only from the title rows, rows only from the fixed columns.
      {1, 129, 40, false, gsNormal},   {1, 100, 49, false, gsNormal},
  };
  TInputGrid& grid = Grid();
  AddInputOptions(grid, {goColSizing, goRowSizing});
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.LineWidth << " " << c.X << "," << c.Y);
    grid.SetGridLineWidth(c.LineWidth);
    EXPECT_EQ(grid.Sizing(c.X, c.Y), c.Sizing);
    TGridDrawInfo info;
    grid.CalcDrawInfo(info);
    TGridState state = gsNormal;
    int index = 0, pos = 0, ofs = 0;
    grid.CalcSizingState(c.X, c.Y, state, index, pos, ofs, info);
    EXPECT_EQ(state, c.State);
    if (state != gsNormal) {
      EXPECT_EQ(index, 1);
      EXPECT_EQ(ofs, pos - (state == gsColSizing ? c.X : c.Y));
    }
  }
  TInputGrid& plain = Grid();
  EXPECT_FALSE(plain.Sizing(129, 10));  // no sizing options
}

TEST_F(GridInputTest, DraggingADividerSizesTheColumnOrRowButNotToOneOrLess) {
  TInputGrid& grid = Grid();
  AddInputOptions(grid, {goColSizing, goRowSizing});
  Press(129, 10);
  EXPECT_EQ(grid.GridState(), gsColSizing);
  MoveTo(149, 12);
  EXPECT_EQ(grid.SizingPos(), 149);
  Release(149, 12);
  EXPECT_EQ(grid.GridState(), gsNormal);
  EXPECT_EQ(grid.GetColWidths(1), 84);

  Press(30, 49);  // the line under row 1
  EXPECT_EQ(grid.GridState(), gsRowSizing);
  MoveTo(30, 27);  // row 1 starts at 25: 2 pixels high
  Release(30, 27);
  EXPECT_EQ(grid.GetRowHeights(1), 2);
  Press(30, 27);
  MoveTo(30, 26);
  Release(30, 26);
  EXPECT_EQ(grid.GetRowHeights(1), 2);  // 1 is not applied
}

TEST_F(GridInputTest, AColumnDragRunsItsHooksMovesTheColumnAndRestoresTheEditorMode) {
  TInputGrid& grid = Grid(500, 200);
  AddInputOptions(grid, {goColMoving, goEditing});
  FocusGrid();
  grid.SetEditorMode(true);
  Press(2 * 65 + 10, 10);  // title of column 2
  EXPECT_EQ(grid.GridState(), gsColMoving);
  EXPECT_FALSE(grid.EditorMode());
  MoveTo(4 * 65 + 10, 40);  // over column 4 in a scrolling row
  EXPECT_EQ(grid.MovePos(), 4);
  Release(4 * 65 + 10, 40);
  EXPECT_EQ(grid.Calls, (std::vector<String>{u"BeginColumnDrag 2,2", u"CheckColumnDrag 2,4", u"EndColumnDrag 2,4"}));
  EXPECT_EQ(grid.ColumnMoves, (std::vector<std::pair<int, int>>{{2, 4}}));
  EXPECT_TRUE(grid.EditorMode());
  EXPECT_EQ(grid.GridState(), gsNormal);

  // EndColumnDrag False cancels the move; the editor mode still comes back.
  grid.Calls.clear();
  grid.ColumnMoves.clear();
  grid.AcceptEnd = false;
  Press(2 * 65 + 10, 10);
  MoveTo(3 * 65 + 10, 40);
  Release(3 * 65 + 10, 40);
  EXPECT_TRUE(grid.ColumnMoves.empty());
  EXPECT_TRUE(grid.EditorMode());

  // A refused drop position keeps the last one; dropping on its own position moves nothing.
  grid.AcceptEnd = true;
  grid.RefuseCheckAt = 3;
  Press(2 * 65 + 10, 10);
  MoveTo(3 * 65 + 10, 40);
  EXPECT_EQ(grid.MovePos(), 2);
  Release(3 * 65 + 10, 40);
  EXPECT_TRUE(grid.ColumnMoves.empty());
}

TEST_F(GridInputTest, ARowDragFromTheFixedColumnMovesTheRow) {
  TInputGrid& grid = Grid();
  AddInputOptions(grid, {goRowMoving});
  Press(10, 25 + 10);  // row 1 in the fixed column
  EXPECT_EQ(grid.GridState(), gsRowMoving);
  MoveTo(100, 3 * 25 + 10);
  Release(100, 3 * 25 + 10);
  EXPECT_EQ(grid.Calls, (std::vector<String>{u"BeginRowDrag 1,1", u"EndRowDrag 1,3", u"RowMoved 1,3"}));
}

TEST_F(GridInputTest, ReleasingOverAnotherFixedCellClicksTheCellUnderThePointer) {
  TInputGrid& grid = Grid();
  AddInputOptions(grid, {goFixedRowClick, goFixedHotTrack});
  std::vector<std::pair<int, int>> clicks;
  grid.OnFixedCellClick = [&](TObject*, int ACol, int ARow) { clicks.emplace_back(ACol, ARow); };
  MoveTo(2 * 65 + 10, 10);
  EXPECT_EQ(grid.HotTrackCell().Rect, GridRect(2, 0, 2, 0));
  Press(2 * 65 + 10, 10);
  EXPECT_TRUE(grid.HotTrackCell().Pressed);
  Release(3 * 65 + 10, 10);  // no move in between: a move over another cell makes it hot, not pressed
  EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{3, 0}}));
  EXPECT_FALSE(grid.HotTrackCell().Pressed);
  MoveTo(3 * 65 + 10, 60);  // leaving the fixed rows clears the hot cell
  EXPECT_EQ(grid.HotTrackCell().Rect, GridRect(-1, -1, -1, -1));

  // Releasing over a scrolling cell clicks nothing.
  MoveTo(2 * 65 + 10, 10);
  Press(2 * 65 + 10, 10);
  Release(2 * 65 + 10, 60);
  EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(GridInputTest, TheTimerScrollsTheSelectionWhileThePointerIsBeyondTheCells) {
  TInputGrid& grid = Grid(330, 120);
  grid.SetRowCount(20);
  Press(100, 30);  // cell (1, 1)
  EXPECT_EQ(grid.GridState(), gsSelecting);
  MoveTo(100, 150);  // below the grid: nothing to move the anchor to
  const int topRow = grid.TopRow();
  for (int i = 0; i < 3; ++i) grid.Perform(WM_TIMER, 1);
  EXPECT_EQ(grid.Anchor().Y, 4);
  EXPECT_GT(grid.TopRow(), topRow);
  EXPECT_EQ(grid.Selection(), GridRect(1, 1, 1, 4));
  Release(100, 150);
  EXPECT_EQ(grid.GridState(), gsNormal);
  grid.Perform(WM_TIMER, 1);  // not selecting any more
  EXPECT_EQ(grid.Anchor().Y, 4);
}

TEST_F(GridInputTest, ShiftClickExtendsAndCancelModeEndsSelecting) {
  TInputGrid& grid = Grid();
  Press(100, 30);
  Release(100, 30);
  Press(200, 80, {ssShift});
  EXPECT_EQ(grid.Selection(), GridRect(1, 1, 3, 3));
  grid.Perform(WM_CANCELMODE);
  EXPECT_EQ(grid.GridState(), gsNormal);
}

struct TKeyCase {
  const char* Name;
  std::uint16_t Key;
  TShiftState Shift;
  TGridCoord From;
  TGridCoord To;
};

TEST_F(GridInputTest, NavigationKeysMoveTheCurrentCell) {
  // 10 x 20 cells of 64 x 24 in 330 x 200: columns 1..4 and rows 1..7 fit fully.
  const TKeyCase cases[] = {
      {"Down", VK_DOWN, {}, {2, 2}, {2, 3}},
      {"Up at the top", VK_UP, {}, {2, 1}, {2, 1}},
      {"Right", VK_RIGHT, {}, {2, 2}, {3, 2}},
      {"Left at the fixed column", VK_LEFT, {}, {1, 2}, {1, 2}},
      {"Home", VK_HOME, {}, {5, 3}, {1, 3}},
      {"End", VK_END, {}, {2, 3}, {9, 3}},
      {"Ctrl+Home", VK_HOME, {ssCtrl}, {5, 6}, {1, 1}},
      {"Ctrl+End", VK_END, {ssCtrl}, {2, 3}, {9, 19}},
      {"PageDown", VK_NEXT, {}, {2, 2}, {2, 8}},
      {"Ctrl+PageDown", VK_NEXT, {ssCtrl}, {2, 2}, {2, 7}},
      {"PageUp", VK_PRIOR, {}, {2, 8}, {2, 2}},
      {"Ctrl+Right", VK_RIGHT, {ssCtrl}, {2, 2}, {5, 2}},
      {"Tab", VK_TAB, {}, {2, 2}, {3, 2}},
      {"Tab at the row end", VK_TAB, {}, {9, 2}, {1, 3}},
      {"Tab in the last cell", VK_TAB, {}, {9, 19}, {1, 1}},
      {"Shift+Tab at the row start", VK_TAB, {ssShift}, {1, 3}, {9, 2}},
      {"Shift+Tab in the first cell", VK_TAB, {ssShift}, {1, 1}, {9, 19}},
  };
  for (const TKeyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TInputGrid& grid = Grid();
    AddInputOptions(grid, {goTabs});
    grid.SetColCount(10);
    grid.SetRowCount(20);
    FocusGrid();
    grid.FocusCell(c.From.X, c.From.Y, true);
    Stroke(c.Key, c.Shift);
    EXPECT_EQ(grid.Col(), c.To.X);
    EXPECT_EQ(grid.Row(), c.To.Y);
    if (c.Key == VK_TAB) {
      EXPECT_EQ(grid.Anchor(), (TGridCoord{c.To.X, c.To.Y}));  // Shift never extends a Tab
    }
  }
}

TEST_F(GridInputTest, TabSkipsColumnsWithoutATabStopAndShiftArrowsExtend) {
  TInputGrid& grid = Grid();
  AddInputOptions(grid, {goTabs});
  FocusGrid();
  grid.SetTabStops(2, false);
  grid.SetTabStops(3, false);
  grid.FocusCell(1, 1, true);
  Stroke(VK_TAB);
  EXPECT_EQ(grid.Col(), 4);
  Stroke(VK_TAB, {ssShift});
  EXPECT_EQ(grid.Col(), 1);

  Stroke(VK_DOWN, {ssShift});
  EXPECT_EQ(grid.Selection(), GridRect(1, 1, 1, 2));
}

TEST_F(GridInputTest, CtrlUpAndDownMoveOnlyTheTopRow) {
  TInputGrid& grid = Grid();
  grid.SetRowCount(30);
  FocusGrid();
  grid.FocusCell(2, 1, true);
  Stroke(VK_DOWN, {ssCtrl});
  Stroke(VK_DOWN, {ssCtrl});
  EXPECT_EQ(grid.TopRow(), 3);
  EXPECT_EQ(grid.Row(), 1);  // scrolled out of view, still current
  Stroke(VK_UP, {ssCtrl});
  EXPECT_EQ(grid.TopRow(), 2);
  EXPECT_EQ(grid.Row(), 1);
}

TEST_F(GridInputTest, UnderRowSelectLeftAndRightMoveBetweenRows) {
  TInputGrid& grid = Grid();
  AddInputOptions(grid, {goRowSelect});
  FocusGrid();
  grid.FocusCell(1, 2, true);
  Stroke(VK_RIGHT);
  EXPECT_EQ(grid.Row(), 3);
  Stroke(VK_LEFT);
  Stroke(VK_LEFT);
  EXPECT_EQ(grid.Row(), 1);
  EXPECT_EQ(grid.Col(), 1);
  EXPECT_EQ(grid.Perform(WM_GETDLGCODE), DLGC_WANTARROWS);
}

TEST_F(GridInputTest, F2AndEnterSwitchTheEditor) {
  TInputGrid& grid = Grid();
  AddInputOptions(grid, {goEditing});
  FocusGrid();
  Stroke(VK_F2);
  EXPECT_TRUE(grid.EditorMode());
  ASSERT_NE(grid.InplaceEditor(), nullptr);
  EXPECT_TRUE(grid.InplaceEditor()->Visible());
  EXPECT_EQ(grid.InplaceEditor()->SelLength(), 0);  // F2: the caret after the text
  Stroke(VK_RETURN);  // in the editor: Enter goes to the grid first, which hides it
  EXPECT_FALSE(grid.EditorMode());
  EXPECT_FALSE(grid.InplaceEditor()->Visible());
  EXPECT_TRUE(grid.Focused());
  Stroke(VK_RETURN);
  EXPECT_TRUE(grid.EditorMode());
  EXPECT_TRUE(grid.InplaceEditor()->Visible());
  EXPECT_EQ(grid.Perform(WM_GETDLGCODE), DLGC_WANTARROWS | DLGC_WANTCHARS);
}

TEST_F(GridInputTest, TheWheelMovesTheCurrentRowOrWithoutOneTheTopRow) {
  TInputGrid& grid = Grid();
  grid.SetRowCount(30);
  FocusGrid();
  TRecordingObserver observer;
  grid.SetPositionLinkObserver(&observer);
  TMouseInjector::Wheel(-120, At(100, 100));
  EXPECT_EQ(grid.Row(), 2);
  EXPECT_EQ(grid.TopRow(), 1);
  EXPECT_EQ(observer.Calls, (std::vector<String>{u"PosChanging", u"PosChanged"}));
  TMouseInjector::Wheel(120, At(100, 100));
  TMouseInjector::Wheel(120, At(100, 100));
  EXPECT_EQ(grid.Row(), 1);

  grid.SetSelection(GridRect(-1, -1, -1, -1));  // no current cell
  TMouseInjector::Wheel(-120, At(100, 100));
  EXPECT_EQ(grid.TopRow(), 2);
  EXPECT_EQ(grid.Row(), -1);
  TMouseInjector::Wheel(120, At(100, 100));
  EXPECT_EQ(grid.TopRow(), 1);
}

TEST_F(GridInputTest, PanningScrollsWholeCellsAndCarriesTheRemainder) {
  TInputGrid& grid = Grid();
  grid.SetColCount(20);
  grid.SetRowCount(40);
  const TPoint from = At(200, 100);
  // 64 + 6 to the left: one column on, 6 pixels carried; a further 60 make 66: one more.
  TGestureInjector::Pan(from, {Point(-70, 0)});
  EXPECT_EQ(grid.LeftCol(), 2);
  EXPECT_EQ(grid.PanPoint(), Point(from.X - 64, from.Y));
  TGestureInjector::Pan(from, {Point(-1, 1)});  // under 2 pixels: nothing
  EXPECT_EQ(grid.LeftCol(), 2);
  EXPECT_EQ(grid.PanPoint(), from);
  TGestureInjector::Pan(from, {Point(0, -50)});  // rows of 24: two on
  EXPECT_EQ(grid.TopRow(), 3);
  TGestureInjector::Pan(from, {Point(70, 0)});  // to the right: one back
  EXPECT_EQ(grid.LeftCol(), 1);
  TGestureInjector::Pan(from, {Point(10, 0)});  // less than a column: nothing
  EXPECT_EQ(grid.LeftCol(), 1);
}

TEST_F(GridInputTest, ObserversHearOfEditsAndRowChangesInOrder) {
  TInputGrid& grid = Grid();
  FocusGrid();
  TRecordingObserver observer;
  grid.FocusCell(3, 1, true);
  grid.SetEditGridLinkObserver(&observer);
  grid.SetPositionLinkObserver(&observer);
  EXPECT_EQ(observer.Calls, (std::vector<String>{u"SetCurrent 3"}));
  observer.Calls.clear();
  observer.Editing = true;
  Stroke(VK_DOWN);
  EXPECT_EQ(observer.Calls, (std::vector<String>{u"IsEditing", u"Update", u"PosChanging", u"PosChanged"}));
  observer.Calls.clear();
  Stroke(VK_RIGHT);  // the same row: no position notices
  EXPECT_EQ(observer.Calls, (std::vector<String>{u"IsEditing"}));
  observer.Calls.clear();
  Stroke(VK_DELETE);
  EXPECT_EQ(observer.Calls, (std::vector<String>{u"Edit", u"Modified"}));

  // A pending edit that cannot be posted: reset, the grid keeps the focus, the error goes on.
  observer.Calls.clear();
  observer.Editing = true;
  observer.FailUpdate = true;
  std::uint16_t key = VK_DOWN;
  EXPECT_THROW(grid.KeyDown(key, {}), Exception);
  EXPECT_EQ(observer.Calls, (std::vector<String>{u"IsEditing", u"Update", u"Reset"}));
  EXPECT_EQ(grid.Row(), 2);
  EXPECT_TRUE(grid.Focused());
}

TEST_F(GridInputTest, TheCursorShowsTheSplitOverASizingLine) {
  TInputGrid& grid = Grid();
  AddInputOptions(grid, {goColSizing});
  const TPoint line = At(129, 10);
  grid.Perform(WM_NCHITTEST, 0, MakeLParam(line.X, line.Y));
  EXPECT_EQ(grid.HitTestPoint(), Point(129, 10));
  EXPECT_EQ(grid.Perform(WM_SETCURSOR, grid.Handle(), MakeLParam(HTCLIENT, WM_MOUSEMOVE)), 1);
  EXPECT_EQ(GetCursor(), Screen()->Cursors(crHSplit));
  const TPoint cell = At(100, 60);
  grid.Perform(WM_NCHITTEST, 0, MakeLParam(cell.X, cell.Y));
  grid.Perform(WM_SETCURSOR, grid.Handle(), MakeLParam(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), Screen()->Cursors(crArrow));
  // The split is the pointer's shape, never the screen's cursor, which would stay on everywhere.
  EXPECT_EQ(Screen()->Cursor(), crDefault);
  EXPECT_EQ(grid.Perform(CM_DESIGNHITTEST, 0, MakeLParam(129, 10)), -1);
}

TEST_F(GridInputTest, FocusMakesACaretAndTypingOpensTheEditorWithTheCharacter) {
  TInputGrid& grid = Grid();
  AddInputOptions(grid, {goEditing});
  FocusGrid();
  EXPECT_EQ(CaretOwner(), grid.Handle());
  TKeyInjector::TypeText(u"x");
  Application()->ProcessMessages();
  ASSERT_NE(grid.InplaceEditor(), nullptr);
  EXPECT_TRUE(grid.InplaceEditor()->Visible());
  EXPECT_EQ(grid.InplaceEditor()->Text(), u"x");
  // Leaving the grid hides the editor.
  fForm->SetActiveControl(nullptr);
  kx::SetFocus(fForm->Handle());
  EXPECT_FALSE(grid.InplaceEditor()->Visible());
}

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

// A hidden row (height -1) takes no place: the cells below it are painted where a click finds
// them, whatever the line width, also without row lines.
TEST_F(GridInputTest, CellsBelowAHiddenRowArePaintedWhereClicksFindThem) {
  struct TCase {
    int LineWidth;
    bool RowLines;
  };
  const TCase cases[] = {{1, true}, {2, true}, {1, false}, {3, false}};
  TInputGrid& grid = Grid();
  grid.SetRowHeights(2, -1);
  FocusGrid();
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.LineWidth << (c.RowLines ? " with" : " without") << " row lines");
    grid.SetGridLineWidth(c.LineWidth);
    TGridOptions options = grid.Options();
    if (c.RowLines) {
      options.Include(goHorzLine);
      options.Include(goFixedHorzLine);
    } else {
      options.Exclude(goHorzLine);
      options.Exclude(goFixedHorzLine);
    }
    grid.SetOptions(options);
    for (const int row : {3, 4}) {
      const TRect expected = grid.CellRect(2, row);
      Press(expected.Left + 3, expected.Top + 3);
      Release(expected.Left + 3, expected.Top + 3);
      ASSERT_EQ(grid.Row(), row);
      ASSERT_EQ(grid.Col(), 2);
      grid.Drawn.clear();
      PaintGrid();
      bool found = false;
      for (const TDrawnCell& cell : grid.Drawn) {
        EXPECT_NE(cell.Row, 2) << "the hidden row is not painted";
        if (cell.Col == 2 && cell.Row == row) {
          found = true;
          EXPECT_EQ(cell.Rect, expected) << "row " << row;
          EXPECT_TRUE(cell.State.Contains(gdFocused));
        }
      }
      EXPECT_TRUE(found);
    }
  }
}

}  // namespace
}  // namespace kx::test
