/*
 * Exercises a grid control through direct calls, window messages and injected mouse clicks, and
 * checks the results as numbers. Layout tests read pixel positions, painting tests replay the
 * calls and pixels recorded by a device context, and scrolling tests read the window's scroll bar
 * and the areas the grid moved. The fixtures supply a grid of a given client size, so expected
 * values follow from column widths, row heights and line widths; with defaults a column takes 64 +
 * 1 pixels and a row 24 + 1. Many tests build on the state left by their earlier lines, so the
 * order of calls inside a test matters. Hooks on the test grid, such as Selectable or
 * FailSizeChanged, steer it and its lists record what it did.
 */
#include "grids/KVclGrids.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <functional>
#include <string>

#include "GridsTestSupport.h"
#include "platform/ui/Input.h"
#include "controls/iDPIScaling.h"
#include "platform/gfx/GfxTestSupport.h"
#include "platform/gfx/CustomStyles.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/SystemServices.h"

namespace kx::test {
namespace {

// Narrows each character to one char without any encoding, which is exact for ASCII. The texts
// compared in these tests are ASCII, and the result is a type that the test framework can print on
// failure.
std::string Utf8(const String& AText) { return std::string(AText.begin(), AText.end()); }

// Raises EInvalidGridOperation with exactly AMessage.
void ExpectGridError(const std::function<void()>& AAction, StringView AMessage) {
  try {
    AAction();
    // Records a failure without throwing, so the remaining checks of the calling test still run.
    // An exception of another type is not caught here and ends the test.
    ADD_FAILURE() << "no EInvalidGridOperation, expected " << Utf8(String(AMessage));
  } catch (const EInvalidGridOperation& e) {
    EXPECT_EQ(Utf8(e.Message()), Utf8(String(AMessage)));
  }
}

TScrollInfo BarInfo(TWinControl& AControl, int ABar) {
  TScrollInfo info;
  // The mask selects the fields to be filled in, so it has to be set before the call; the tests
  // read both the range and the position from the result.
  info.fMask = SIF_ALL;
  GetScrollInfo(AControl.Handle(), ABar, info);
  return info;
}

// Widths from index 0; the grid gets as many columns.
void SetWidths(TKVclCustomGrid& AGrid, std::initializer_list<int> AWidths) {
  // The count comes first because setting a width at an index beyond it raises an error. With {30,
  // 40, 50} the grid gets three columns and then the widths at 0, 1 and 2.
  AGrid.SetColCount(static_cast<int>(AWidths.size()));
  int i = 0;
  for (int width : AWidths) AGrid.SetColWidths(i++, width);
}

}  // namespace

// Construction and properties

TEST_F(GridsTest, ConstructionSetsThePublishedDefaults) {
  TTestGrid grid(nullptr);
  EXPECT_EQ(grid.ColCount(), 5);
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_EQ(grid.FixedCols(), 1);
  EXPECT_EQ(grid.FixedRows(), 1);
  // Compared as a raw number, so the check pins the bit positions of the options as well as the
  // set of defaults.
  EXPECT_EQ(grid.Options().Bits(), 0x8001Fu);
  EXPECT_EQ(grid.DesignOptionsBoost(), (TGridOptions{goRowSizing, goColSizing}));
  EXPECT_EQ(grid.DefaultColWidth(), 64);
  EXPECT_EQ(grid.DefaultRowHeight(), 24);
  EXPECT_EQ(grid.GridLineWidth(), 1);
  EXPECT_EQ(grid.DrawingStyle(), gdsThemed);
  EXPECT_EQ(grid.GradientStartColor(), clWhite);
  // The end colour is checked twice: against the calculation it comes from and against the plain
  // result. Lowering 0xF0F0F0 by 25 turns each channel from 240 into 213, which is 0xD5.
  EXPECT_EQ(grid.GradientEndColor(), GetShadowColor(0xF0F0F0, -25));
  EXPECT_EQ(grid.GradientEndColor(), 0xD5D5D5);
  EXPECT_FALSE(grid.IsGradientEndColorStored());
  EXPECT_EQ(grid.FixedColor(), clBtnFace);
  EXPECT_EQ(grid.ScrollBars(), TScrollStyle::ssBoth);
  EXPECT_EQ(grid.BorderStyle(), bsSingle);
  EXPECT_EQ(grid.DefaultColAlignment(), taLeftJustify);
  EXPECT_TRUE(grid.DefaultDrawing());
  EXPECT_TRUE(grid.SaveCellExtents());
  EXPECT_TRUE(grid.TabStop());
  EXPECT_EQ(grid.Color(), clWindow);
  EXPECT_FALSE(grid.ParentColor());
  // The initial size is count times default extent, 320 by 120, with no allowance for grid lines
  // or border.
  EXPECT_EQ(grid.Width(), 5 * 64);
  EXPECT_EQ(grid.Height(), 5 * 24);
  // A rectangle of -1 stands for no cell under the mouse, since 0 is already a valid column and
  // row.
  EXPECT_EQ(grid.HotTrackCell().Rect, GridRect(-1, -1, -1, -1));
  EXPECT_EQ(grid.InternalColor(), clNone);
  EXPECT_TRUE(grid.ControlStyle().Contains(csOpaque));
  EXPECT_TRUE(grid.ControlStyle().Contains(csPannable));
  EXPECT_EQ(grid.Col(), 1);
  EXPECT_EQ(grid.Row(), 1);
  EXPECT_EQ(grid.LeftCol(), 1);
  EXPECT_EQ(grid.TopRow(), 1);
  EXPECT_EQ(grid.Selection(), GridRect(1, 1, 1, 1));
  // A new grid holds no widths per column; the block comes into being with the first width set.
  EXPECT_TRUE(grid.ColWidthsBlock().empty());
  EXPECT_EQ(Utf8(TGridRect::ToString(GridRect(1, 2, 3, 4))), "(1, 2)(3, 4)");
}

TEST_F(GridsTest, EveryMisuseRaisesTheGridOperationErrorWithItsText) {
  TTestGrid grid(nullptr);
  ExpectGridError([&] { grid.SetFixedCols(-1); }, u"Grid index out of range");
  ExpectGridError([&] { grid.SetFixedRows(-1); }, u"Grid index out of range");
  // A fixed count must stay below its count, so with five columns 4 is the largest value accepted.
  // The two checks after these calls show that a refused value leaves the old one in place.
  ExpectGridError([&] { grid.SetFixedCols(5); }, u"Fixed column count must be less than column count");
  ExpectGridError([&] { grid.SetFixedRows(5); }, u"Fixed row count must be less than row count");
  EXPECT_EQ(grid.FixedCols(), 1);
  EXPECT_EQ(grid.FixedRows(), 1);
  ExpectGridError([&] { grid.SetColWidths(5, 10); }, u"Grid index out of range");
  ExpectGridError([&] { grid.SetRowHeights(5, 10); }, u"Grid index out of range");
  ExpectGridError([&] { grid.SetColWidths(-1, 10); }, u"Grid index out of range");
  ExpectGridError([&] { grid.SetTabStops(5, false); }, u"Grid index out of range");
  ExpectGridError([&] { grid.SetColAlignments(5, taCenter); }, u"Grid index out of range");
  ExpectGridError([&] { grid.MoveCurrent(5, 1, true, false); }, u"Grid index out of range");
  ExpectGridError([&] { grid.MoveCurrent(1, -1, true, false); }, u"Grid index out of range");
  // Removing two columns from index 4 would need columns 4 and 5, but the last of the five is 4.
  // Inserting at index 7, well past the end, is refused with the same text.
  ExpectGridError([&] { grid.AdjustSize(4, -2, false); }, u"Too many rows or columns deleted");
  ExpectGridError([&] { grid.AdjustSize(7, 1, false); }, u"Too many rows or columns deleted");
  // Gives the grid a width block. With it, an insertion at index 6 of five columns is refused with
  // the range text, and the count must still be 5 afterwards.
  grid.SetColWidths(0, 10);
  ExpectGridError([&] { grid.AdjustSize(6, 1, false); }, u"Grid index out of range");
  EXPECT_EQ(grid.ColCount(), 5);
  // Moving an element of a block stays within the block.
  ExpectGridError([&] { grid.MoveColumn(1, 5); }, u"Grid index out of range");
  // The block is its count followed by one width per column. The refused move left both untouched:
  // five entries, with the 10 still at column 0.
  EXPECT_EQ(grid.ColWidthsBlock(), (std::vector<std::int32_t>{5, 10, 64, 64, 64, 64}));
  // A block at its limit refuses to grow: the check comes before any memory is taken.
  ExpectGridError([&] { grid.SetColCount(MaxCustomExtents + 1); }, u"Grid too large for operation");
  EXPECT_EQ(grid.ColCount(), 5);
  EXPECT_EQ(grid.ColWidthsBlock().size(), 6u);
  // Without a block nothing is held per column, so any count is taken.
  TTestGrid plain(nullptr);
  plain.SetColCount(MaxCustomExtents + 1);
  EXPECT_EQ(plain.ColCount(), MaxCustomExtents + 1);
}

// Because a fixed count must be less than its count, a grid cut down to one column or row cannot
// keep its fixed one: the fixed count drops from 1 to 0 without an error.
TEST_F(GridsTest, CountsBelowOneBecomeOneAndPullTheFixedCountBelowThem) {
  TTestGrid grid(nullptr);
  grid.SetColCount(0);
  EXPECT_EQ(grid.ColCount(), 1);
  EXPECT_EQ(grid.FixedCols(), 0);
  grid.SetRowCount(-3);
  EXPECT_EQ(grid.RowCount(), 1);
  EXPECT_EQ(grid.FixedRows(), 0);
}

TEST_F(GridsTest, ExtentBlocksHoldTheCountFirstAndDefaultsWhereNothingIsSet) {
  TTestGrid grid(nullptr);
  // Reading is lenient where writing is strict: an index of -1 or 5 yields the default width,
  // while setting a width there raises an error.
  EXPECT_EQ(grid.GetColWidths(2), 64);
  EXPECT_EQ(grid.GetColWidths(-1), 64);
  EXPECT_EQ(grid.GetColWidths(5), 64);
  grid.SetColWidths(2, 30);
  // The first width set creates the whole block: the count 5 in front, the default 64 for the
  // columns that have no width of their own, and 30 at column 2.
  EXPECT_EQ(grid.ColWidthsBlock(), (std::vector<std::int32_t>{5, 64, 64, 30, 64, 64}));
  grid.SetColWidths(3, -1);
  grid.SetColCount(7);
  // Growing appends default widths and keeps what was set, including the -1 of a hidden column.
  // Shrinking then cuts the entries off, so column 5 reads as the default again.
  EXPECT_EQ(grid.ColWidthsBlock(), (std::vector<std::int32_t>{7, 64, 64, 30, -1, 64, 64, 64}));
  grid.SetColCount(3);
  EXPECT_EQ(grid.ColWidthsBlock(), (std::vector<std::int32_t>{3, 64, 64, 30}));
  EXPECT_EQ(grid.GetColWidths(5), 64);
  // The same default width again still discards every column's own.
  grid.SetDefaultColWidth(64);
  EXPECT_TRUE(grid.ColWidthsBlock().empty());
  EXPECT_EQ(grid.GetColWidths(2), 64);

  grid.SetRowHeights(4, 0);
  EXPECT_EQ(grid.RowHeightsBlock(), (std::vector<std::int32_t>{5, 24, 24, 24, 24, 0}));
  grid.SetDefaultRowHeight(30);
  EXPECT_TRUE(grid.RowHeightsBlock().empty());
  EXPECT_EQ(grid.GetRowHeights(4), 30);

  EXPECT_TRUE(grid.GetTabStops(1));
  grid.SetTabStops(1, false);
  EXPECT_FALSE(grid.GetTabStops(1));
  // Tab stops use the same layout with 1 for on and 0 for off. The leading 3 is the column count,
  // which was lowered to three above.
  EXPECT_EQ(grid.TabStopsBlock(), (std::vector<std::int32_t>{3, 1, 0, 1}));
  grid.SetColAlignments(2, taRightJustify);
  EXPECT_EQ(grid.GetColAlignments(2), taRightJustify);
  EXPECT_EQ(grid.GetColAlignments(1), taLeftJustify);
  // Like a new default width, a new default alignment throws away the columns' own values, so
  // column 2 goes from right to centre.
  grid.SetDefaultColAlignment(taCenter);
  EXPECT_TRUE(grid.ColAlignmentsBlock().empty());
  EXPECT_EQ(grid.GetColAlignments(2), taCenter);
}

TEST_F(GridsTest, FixedCellsTakeTheDefaultAlignmentOnlyWhenTheirOptionSaysSo) {
  TTestGrid grid(nullptr);
  grid.SetDefaultColAlignment(taCenter);
  grid.SetColAlignments(0, taRightJustify);
  grid.SetColAlignments(2, taRightJustify);
  // goFixedRowDefAlign is in the defaults, goFixedColDefAlign is not.
  EXPECT_EQ(grid.GetCellAlignments(2, 0), taCenter);
  // Cell (0, 2) lies in the fixed column, whose option is off, so it uses the column's own right
  // alignment. Cell (2, 0) lies in the fixed row, whose option is on, and ignores its column's
  // alignment in favour of the default.
  EXPECT_EQ(grid.GetCellAlignments(0, 2), taRightJustify);
  EXPECT_EQ(grid.GetCellAlignments(2, 2), taRightJustify);
  TGridOptions options = grid.Options();
  options.Include(goFixedColDefAlign);
  options.Exclude(goFixedRowDefAlign);
  grid.SetOptions(options);
  // With the two options swapped the answers swap too, which shows that each option governs its
  // own kind of fixed cell.
  EXPECT_EQ(grid.GetCellAlignments(0, 2), taCenter);
  EXPECT_EQ(grid.GetCellAlignments(2, 0), taRightJustify);
}

// Layout

struct AxisCase {
  const char* Name;
  // A width of -1 hides a column together with its line, while a width of 0 still leaves the line.
  // With one-pixel lines, column 2 in the cases below takes nothing and column 3 takes one pixel.
  std::vector<int> Widths;
  int LineWidth;  // 0: no line options
  int ClientWidth;
  int LeftCol;
  // Expected ends in pixels, trailing lines included: of the fixed columns, of the shown cells
  // (cut at the client width) and of the last column that fits completely.
  int FixedBoundary, GridBoundary, LastFullVisibleCell, FullVisBoundary;
};

TEST_F(GridsTest, DrawingInformationSkipsHiddenColumnsAndStopsAtTheFirstThatDoesNotFit) {
  // The first case adds up as 30 + 1 = 31 for the fixed column, then 72, 72 for the hidden column,
  // 73 for the empty one and 124. The last column would end at 185, past 150, so 4 is the last
  // that fits. Where not even the first scrolling column fits, the last full cell is the fixed
  // column 0 and the boundary stays at 31.
  const AxisCase cases[] = {
      {"partly visible last column", {30, 40, -1, 0, 50, 60}, 1, 150, 1, 31, 150, 4, 124},
      {"everything fits", {30, 40, -1, 0, 50, 60}, 1, 200, 1, 31, 185, 5, 185},
      {"no lines", {30, 40, -1, 0, 50, 60}, 0, 150, 1, 30, 150, 4, 120},
      {"two-pixel lines", {30, 40, -1, 0, 50, 60}, 2, 150, 1, 32, 150, 4, 128},
      {"scrolled to a hidden first column", {30, 40, -1, 0, 50, 60}, 1, 150, 2, 31, 144, 5, 144},
      {"first scrolling column too wide", {30, 200, 50}, 1, 150, 1, 31, 150, 0, 31},
      {"hidden fixed column", {-1, 40, 40}, 1, 150, 1, 0, 82, 2, 82},
  };
  for (const AxisCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestGrid grid(nullptr);
    grid.SetBounds(0, 0, c.ClientWidth, 100);
    // Without a border the client area is as wide as the bounds, so the width of the case can also
    // be expected as the grid's extent.
    grid.SetBorderStyle(bsNone);
    grid.SetColCount(static_cast<int>(c.Widths.size()));
    for (std::size_t i = 0; i < c.Widths.size(); ++i) grid.SetColWidths(static_cast<int>(i), c.Widths[i]);
    if (c.LineWidth == 0) {
      TGridOptions options = grid.Options();
      // Both vertical options have to go to remove the space between columns; while the fixed one
      // remains, the gap stays even though goVertLine is off.
      options.Exclude(goFixedVertLine);
      options.Exclude(goVertLine);
      grid.SetOptions(options);
    } else {
      grid.SetGridLineWidth(c.LineWidth);
    }
    grid.SetLeftCol(c.LeftCol);
    TGridDrawInfo info;
    grid.CalcDrawInfo(info);
    EXPECT_EQ(info.Horz.GridBegin, 0);
    EXPECT_EQ(info.Horz.GridExtent, c.ClientWidth);
    EXPECT_EQ(info.Horz.FixedBoundary, c.FixedBoundary);
    EXPECT_EQ(info.Horz.GridBoundary, c.GridBoundary);
    EXPECT_EQ(info.Horz.LastFullVisibleCell, c.LastFullVisibleCell);
    EXPECT_EQ(info.Horz.FullVisBoundary, c.FullVisBoundary);
    EXPECT_EQ(info.Horz.FirstGridCell, c.LeftCol);
    EXPECT_EQ(info.Horz.GridCellCount, static_cast<int>(c.Widths.size()));
  }
}

// Columns 30, 40, -1, 0, 50, 60 (fixed 1) in a 150 x 100 client area, rows of 24 (fixed 1).
class GridLayoutTest : public GridsTest {
 protected:
  // Left to right, columns 0, 1, 3, 4 and 5 start at 0, 31, 72, 73 and 124, and rows start at
  // multiples of 25. The last column is cut off by the client edge at 150. The expected values of
  // the tests below follow from these positions.
  TTestGrid& Grid(bool ARightToLeft = false) {
    TTestGrid& grid = LayoutGrid(150, 100);
    grid.RightToLeft = ARightToLeft;
    SetWidths(grid, {30, 40, -1, 0, 50, 60});
    return grid;
  }
};

TEST_F(GridLayoutTest, TheHitTestFindsTheCellWhoseEndLiesBeyondThePoint) {
  struct Case {
    int X, Y;
    bool RightToLeft;
    int LeftCol;
    TGridCoord Expected;
  };
  // A trailing line belongs to the cell before it, so x = 30 still hits column 0. At 72 the hidden
  // column 2 has no pixel, and the hit is the line of the empty column 3. Right to left, a point
  // is mirrored as 150 - x: 119 becomes 31, the first pixel of column 1.
  const Case cases[] = {
      {0, 0, false, 1, {0, 0}},      {29, 10, false, 1, {0, 0}},   {30, 10, false, 1, {0, 0}},
      {31, 10, false, 1, {1, 0}},    {71, 30, false, 1, {1, 1}},   {72, 30, false, 1, {3, 1}},
      {73, 30, false, 1, {4, 1}},    {124, 30, false, 1, {5, 1}},  {149, 99, false, 1, {5, 3}},
      {31, 10, false, 4, {4, 0}},    {149, 10, true, 1, {0, 0}},   {119, 10, true, 1, {1, 0}},
      {0, 10, true, 1, {5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.X << ", " << c.Y << ") rtl " << c.RightToLeft << " left " << c.LeftCol);
    TTestGrid& grid = Grid(c.RightToLeft);
    grid.SetLeftCol(c.LeftCol);
    EXPECT_EQ(grid.MouseCoord(c.X, c.Y), c.Expected);
  }
}

TEST_F(GridLayoutTest, APointBesideOrBelowTheLastCellHitsNothing) {
  TTestGrid& grid = LayoutGrid(250, 200);
  SetWidths(grid, {30, 40, -1, 0, 50, 60});
  // The columns end at 185 and the rows at 5 × 25 = 125. A miss in one direction voids both
  // coordinates: x = 190 gives (-1, -1) although y = 10 lies in row 0.
  EXPECT_EQ(grid.MouseCoord(190, 10), (TGridCoord{-1, -1}));
  EXPECT_EQ(grid.MouseCoord(10, 130), (TGridCoord{-1, -1}));
  int col = 0, row = 0;
  grid.MouseToCell(40, 30, col, row);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 1);
}

TEST_F(GridLayoutTest, CellRectanglesFollowTheLayoutAndMirrorUnderRightToLeft) {
  struct Case {
    const char* Name;
    TGridRect Cells;
    bool RightToLeft;
    int LeftCol;
    TRect Expected;
  };
  // Cell rectangles leave out the trailing line: column 1 spans 31 to 71 and its line sits at 71.
  // With column 4 scrolled to the left, a range from 1 to 5 starts at 31 and ends at 31 + 51 + 60
  // = 142. Mirroring swaps the edges, so 31 to 71 becomes 150 - 71 = 79 to 150 - 31 = 119.
  const Case cases[] = {
      {"fixed corner", {0, 0, 0, 0}, false, 1, {0, 0, 30, 24}},
      {"first scrolling cell", {1, 1, 1, 1}, false, 1, {31, 25, 71, 49}},
      {"after hidden and empty columns", {4, 1, 4, 1}, false, 1, {73, 25, 123, 49}},
      {"zero-width column", {3, 2, 3, 2}, false, 1, {72, 50, 72, 74}},
      {"partly visible column ends at the client edge", {5, 1, 5, 1}, false, 1, {124, 25, 150, 49}},
      {"range", {1, 1, 4, 2}, false, 1, {31, 25, 123, 74}},
      {"range starting among scrolled-out cells", {1, 1, 5, 1}, false, 4, {31, 25, 142, 49}},
      {"scrolled-out cells", {1, 1, 3, 1}, false, 4, {0, 0, 0, 0}},
      {"fixed corner mirrored", {0, 0, 0, 0}, true, 1, {120, 0, 150, 24}},
      {"scrolling cell mirrored", {1, 1, 1, 1}, true, 1, {79, 25, 119, 49}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestGrid& grid = Grid(c.RightToLeft);
    grid.SetLeftCol(c.LeftCol);
    EXPECT_EQ(grid.BoxRect(c.Cells.Left, c.Cells.Top, c.Cells.Right, c.Cells.Bottom), c.Expected);
    TRect screen;
    grid.GridRectToScreenRect(c.Cells, screen, false);
    EXPECT_EQ(screen, c.Expected);
  }
  TTestGrid& grid = Grid();
  TRect withLine;
  // The last argument adds the trailing lines, moving the right and bottom edges from 71 and 49 to
  // 72 and 50.
  grid.GridRectToScreenRect(GridRect(1, 1, 1, 1), withLine, true);
  EXPECT_EQ(withLine, Rect(31, 25, 72, 50));
  TRect hidden;
  grid.GridRectToScreenRect(GridRect(2, 1, 2, 1), hidden, false);
  EXPECT_TRUE(hidden.IsEmpty());
  TRect reversed;
  // Corners in the wrong order give a zero rectangle here, whereas BoxRect puts them in order
  // first, as the check after this one shows.
  grid.GridRectToScreenRect(GridRect(2, 1, 1, 1), reversed, false);
  EXPECT_EQ(reversed, TRect{});
  EXPECT_EQ(grid.BoxRect(4, 2, 1, 1), grid.BoxRect(1, 1, 4, 2));
  TRect beyond;
  grid.GridRectToScreenRect(GridRect(1, 6, 1, 6), beyond, false);
  EXPECT_EQ(beyond, TRect{});
}

TEST_F(GridsTest, TheLargestTopLeftStillShowsTheCellAndTheScrollRangeSearchIgnoresEmptyColumns) {
  TTestGrid& grid = LayoutGrid(150, 100);
  SetWidths(grid, {30, 40, 40, -1, 0, 40, 40, 40});
  TGridDrawInfo info;
  grid.CalcDrawInfo(info);
  TKxUpdateScrollRange range(&grid);
  struct Case {
    int Start, Grid, Range;
  };
  // Start: the column asked for; the grid's answer; the scroll range's (zero width skipped).
  const Case cases[] = {{7, 6, 6}, {5, 2, 2}, {4, 1, 1}, {3, 1, 1}, {0, 0, 1}};
  // Behind the fixed column 150 - 31 = 119 pixels remain. Going back from column 7, columns 7 and
  // 6 take 82 and column 5 would make it 123, so the answer is 6. From column 5 the hidden and
  // empty columns cost 0 and 1, which lets column 2 in at 83 but not column 1 at 124. From column
  // 0 the grid answers 0, while the range search does not go below the fixed count of 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Start);
    EXPECT_EQ(grid.CalcMaxTopLeft({c.Start, 1}, info).X, c.Grid);
    EXPECT_EQ(range.CalcMaxTopLeft({c.Start, 1}, info).X, c.Range);
  }
  EXPECT_EQ(range.CalcMaxCell(info.Horz, 0), 0);
  // Everything fits behind a hidden first scrolling column: the range search answers the fixed
  // count, the grid the first column it can show.
  SetWidths(grid, {30, -1, 40, 40});
  grid.CalcDrawInfo(info);
  EXPECT_EQ(grid.CalcMaxTopLeft({3, 1}, info).X, 2);
  EXPECT_EQ(range.CalcMaxTopLeft({3, 1}, info).X, 1);
  // Rows: 24 high in 100 pixels below a fixed row of 25 show three rows.
  grid.SetRowCount(10);
  grid.CalcDrawInfo(info);
  EXPECT_EQ(grid.CalcMaxTopLeft({3, 9}, info).Y, 7);
}

// Moves

TEST_F(GridsTest, RowSelectKeepsTheCurrentColumnAtTheLeftAndTheAnchorAtTheLastColumn) {
  TTestGrid& grid = LayoutGrid(400, 200);
  grid.SetColCount(6);
  TGridOptions options = grid.Options();
  options.Include(goRowSelect);
  options.Include(goAlwaysShowEditor);
  // Row selection excludes a permanently shown editor: both options are asked for, but
  // goAlwaysShowEditor is dropped from the set that is stored.
  grid.SetOptions(options);
  EXPECT_FALSE(grid.Options().Contains(goAlwaysShowEditor));
  EXPECT_EQ(grid.Selection(), GridRect(1, 1, 5, 1));
  // The requested column 3 is not taken. The current column stays at the left column 1 and the
  // anchor goes to the last column, 5, so the selection covers the whole row.
  grid.MoveCurrent(3, 2, true, false);
  EXPECT_EQ(grid.Col(), 1);
  EXPECT_EQ(grid.Row(), 2);
  EXPECT_EQ(grid.Anchor(), (TGridCoord{5, 2}));
  // Range selection without editing extends to the new row, the anchor keeping the last column.
  grid.MoveAnchor({2, 4});
  EXPECT_EQ(grid.Selection(), GridRect(1, 2, 5, 4));
  grid.MoveCurrent(2, 3, false, false);
  EXPECT_EQ(grid.Selection(), GridRect(1, 3, 5, 4));
  // With editing the anchor moves with the current cell.
  options.Include(goEditing);
  grid.SetOptions(options);
  grid.MoveAnchor({2, 4});
  EXPECT_EQ(grid.Selection(), GridRect(1, 4, 5, 4));
}

TEST_F(GridsTest, TheAnchorStaysOnlyUnderRangeSelectionAndARefusedCellChangesNothing) {
  TTestGrid& grid = LayoutGrid(400, 200);
  // With the third argument false the anchor stays at (1, 1) and the selection stretches to (3,
  // 3). Once goRangeSelect is off, the same kind of call takes the anchor along and selects a
  // single cell.
  grid.MoveCurrent(3, 3, false, false);
  EXPECT_EQ(grid.Selection(), GridRect(1, 1, 3, 3));
  TGridOptions options = grid.Options();
  options.Exclude(goRangeSelect);
  grid.SetOptions(options);
  grid.MoveCurrent(2, 2, false, false);
  EXPECT_EQ(grid.Selection(), GridRect(2, 2, 2, 2));
  // Refuses column 4. The move there raises no error and leaves the current column at 2, so a
  // caller has to look at the position to learn that it was refused.
  grid.Selectable = [](int ACol, int) { return ACol != 4; };
  grid.MoveCurrent(4, 1, true, false);
  EXPECT_EQ(grid.Col(), 2);
  grid.SetCol(3);
  EXPECT_EQ(grid.Selection(), GridRect(3, 2, 3, 2));
}

TEST_F(GridsTest, AMovedSelectionRepaintsWhatItGainedAndLost) {
  TTestGrid& grid = LayoutGrid(400, 200);
  grid.Invalidated.clear();
  // Cell (1, 1) is selected before and after the move, so it is missing from the repainted areas.
  // The two strips meet at y = 50 without overlapping.
  grid.MoveAnchor({2, 2});
  // (1,1) to (1,1)-(2,2): the strip below and the strip to the right, lines included.
  EXPECT_EQ(grid.Invalidated, (std::vector<TRect>{Rect(65, 50, 195, 75), Rect(130, 25, 195, 50)}));
}

TEST_F(GridsTest, RepaintsCoverTheCellsWithTheirTrailingLines) {
  TTestGrid& grid = LayoutGrid(300, 200);
  // Counts the columns that fit completely beside the fixed one: they end at 130, 195 and 260,
  // while the fourth would end at 325. The grid width is cut at the client edge to 300, but the
  // five rows fit with 125.
  EXPECT_EQ(grid.VisibleColCount(), 3);
  EXPECT_EQ(grid.VisibleRowCount(), 4);
  EXPECT_EQ(grid.GridWidth(), 300);
  EXPECT_EQ(grid.GridHeight(), 125);
  grid.Invalidated.clear();
  grid.InvalidateCell(2, 1);
  grid.InvalidateCol(2);
  grid.InvalidateRow(2);
  grid.SetColAlignments(1, taCenter);
  // The row's rectangle ends at 301 because the trailing line is added to the client edge at 300.
  // The fourth area comes from the changed alignment, which repaints its whole column.
  EXPECT_EQ(grid.Invalidated, (std::vector<TRect>{Rect(130, 25, 195, 50), Rect(130, 0, 195, 125), Rect(0, 50, 301, 75),
                                                  Rect(65, 0, 130, 125)}));
  // Losing the focus repaints the selection.
  grid.Invalidated.clear();
  grid.SetSelection(GridRect(1, 1, 2, 1));
  // Setting the selection repaints by itself, so its areas are dropped here and what follows comes
  // from the lost focus alone.
  grid.Invalidated.clear();
  grid.FocusChanged(false);
  EXPECT_EQ(grid.Invalidated, (std::vector<TRect>{Rect(65, 25, 195, 50)}));
}

TEST_F(GridsTest, ShowingTheCurrentCellScrollsItIntoView) {
  TTestGrid& grid = LayoutGrid(200, 100);
  grid.SetColCount(10);
  grid.SetRowCount(10);
  grid.MoveCurrent(8, 7, true, true);
  // Columns 65 wide: two fit beside the fixed one; rows 25 high: three below the fixed one.
  EXPECT_EQ(grid.LeftCol(), 7);
  EXPECT_EQ(grid.TopRow(), 5);
  // Scrolling back makes the target itself the left column and top row. Scrolling forward moved
  // just far enough to show column 8 as the second of two and row 7 as the last of three.
  grid.MoveCurrent(2, 3, true, true);
  EXPECT_EQ(grid.LeftCol(), 2);
  EXPECT_EQ(grid.TopRow(), 3);
  // The fourth argument decides about scrolling: with false the cell becomes current while the
  // view stays at column 2.
  grid.MoveCurrent(9, 9, true, false);
  EXPECT_EQ(grid.LeftCol(), 2);
}

TEST_F(GridsTest, AFailedCountChangeRestoresTheOldCounts) {
  TTestGrid& grid = LayoutGrid(400, 200);
  grid.SetRowHeights(2, 40);
  // Makes the size change raise an error after the new count has been applied. The grid then goes
  // back to the old count, which also restores the leading 5 of the height block and calls the
  // hook a second time.
  grid.FailSizeChanged = 1;
  EXPECT_THROW(grid.SetRowCount(9), EInvalidGridOperation);
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_EQ(grid.RowHeightsBlock().front(), 5);
  EXPECT_EQ(grid.SizeChangedCalls, 2);
  grid.SetRowCount(9);
  EXPECT_EQ(grid.RowCount(), 9);
  // The repeated call succeeds: the height of 40 has survived at row 2 and the new rows get the
  // default 24.
  EXPECT_EQ(grid.RowHeightsBlock(), (std::vector<std::int32_t>{9, 24, 24, 40, 24, 24, 24, 24, 24, 24}));
}

TEST_F(GridsTest, ShrinkingBelowTheCurrentRowMovesItToTheLastRowAndCollapsesTheAnchor) {
  TTestGrid& grid = LayoutGrid(400, 300);
  grid.SetRowCount(10);
  grid.MoveCurrent(2, 8, true, false);
  grid.MoveAnchor({3, 9});
  // Rows 8 and 9, which held the current cell and the anchor, are gone. The current cell keeps
  // column 2 and lands on row 5, and the anchor gives up its own column 3 to join it.
  grid.SetRowCount(6);
  EXPECT_EQ(grid.Row(), 5);
  EXPECT_EQ(grid.Selection(), GridRect(2, 5, 2, 5));
}

TEST_F(GridsTest, MovingAColumnCarriesItsBlocksAndAdjustsThePositionsBetween) {
  struct Case {
    int From, To, Position, Expected;
  };
  // The moved column's position becomes its target. Moving right from 1 to 4 shifts positions 2 to
  // 4 down by one, and moving left from 4 to 1 shifts 1 to 3 up by one; positions outside that
  // span stay. The cell therefore remains on the column it was on.
  const Case cases[] = {{1, 4, 1, 4}, {1, 4, 3, 2}, {1, 4, 4, 3}, {1, 4, 5, 5}, {1, 4, 0, 0},
                        {4, 1, 4, 1}, {4, 1, 1, 2}, {4, 1, 3, 4}, {4, 1, 5, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.From << "->" << c.To << " at " << c.Position);
    TTestGrid& grid = LayoutGrid(600, 200);
    grid.SetColCount(6);
    grid.MoveCurrent(c.Position, 1, true, false);
    grid.MoveColumn(c.From, c.To);
    EXPECT_EQ(grid.Col(), c.Expected);
    EXPECT_EQ(grid.Anchor().X, c.Expected);
  }
  TTestGrid& grid = LayoutGrid(600, 200);
  SetWidths(grid, {10, 11, 12, 13, 14, 15});
  grid.SetTabStops(1, false);
  // Alignments travel with their column even where no column has a width of its own.
  grid.SetDefaultColWidth(64);
  grid.SetColAlignments(1, taCenter);
  grid.MoveColumn(1, 4);
  EXPECT_EQ(grid.GetColAlignments(4), taCenter);
  EXPECT_EQ(grid.GetColAlignments(1), taLeftJustify);
  EXPECT_FALSE(grid.GetTabStops(4));
  EXPECT_EQ(grid.ColumnMoves, (std::vector<std::pair<int, int>>{{1, 4}}));
  SetWidths(grid, {10, 11, 12, 13, 14, 15});
  grid.MoveColumn(4, 1);
  // The 14 of column 4 is taken out and put in at 1, pushing 11, 12 and 13 one place right. The
  // deletion that follows removes index 2, which by then holds the 11.
  EXPECT_EQ(grid.ColWidthsBlock(), (std::vector<std::int32_t>{6, 10, 14, 11, 12, 13, 15}));
  grid.DeleteColumn(2);
  EXPECT_EQ(grid.ColWidthsBlock(), (std::vector<std::int32_t>{5, 10, 14, 12, 13, 15}));
  grid.SetRowHeights(1, 30);
  grid.MoveRow(1, 3);
  EXPECT_EQ(grid.GetRowHeights(3), 30);
  EXPECT_EQ(grid.GetRowHeights(1), 24);
}

TEST_F(GridsTest, InsertingAndRemovingCellsShiftsTheBlockAndTheCurrentCell) {
  TTestGrid& grid = LayoutGrid(600, 200);
  SetWidths(grid, {10, 11, 12, 13, 14});
  grid.MoveCurrent(3, 1, true, false);
  // Two columns of default width are put in before column 1. The current column 3 follows its
  // contents to 5.
  grid.AdjustSize(1, 2, false);
  EXPECT_EQ(grid.ColCount(), 7);
  EXPECT_EQ(grid.ColWidthsBlock(), (std::vector<std::int32_t>{7, 10, 64, 64, 11, 12, 13, 14}));
  EXPECT_EQ(grid.Col(), 5);
  // Removes columns 4 and 5, whose widths are 12 and 13. The current column was one of them, so it
  // moves to 4, now the last column. The scroll distance checked below is 12 + 13 = 25.
  grid.AdjustSize(4, -2, false);
  EXPECT_EQ(grid.ColWidthsBlock(), (std::vector<std::int32_t>{5, 10, 64, 64, 11, 14}));
  EXPECT_EQ(grid.Col(), 4);
  // The cells after the removed ones move left by the removed widths.
  ASSERT_FALSE(grid.Scrolled.empty());
  EXPECT_EQ(grid.Scrolled.back().DX, -25);
}

TEST_F(GridsTest, ScalingScalesTheDefaultsAndEveryShownExtentRoundingHalvesAway) {
  TTestGrid grid(nullptr);
  grid.SetColWidths(1, 25);
  grid.SetColWidths(2, -1);
  grid.SetRowHeights(1, 15);
  // Scales by 3/2: 64 becomes 96, 25 becomes 37.5 and then 38, and 15 becomes 22.5 and then 23.
  // The -1 must pass unscaled because it marks a hidden column and is no size. Column 0 has no
  // width of its own, yet its filled-in default in the block grows with the rest.
  grid.ChangeScale(3, 2);
  EXPECT_EQ(grid.DefaultColWidth(), 96);
  EXPECT_EQ(grid.DefaultRowHeight(), 36);
  EXPECT_EQ(grid.GetColWidths(0), 96);
  EXPECT_EQ(grid.GetColWidths(1), 38);
  EXPECT_EQ(grid.GetColWidths(2), -1);
  EXPECT_EQ(grid.GetRowHeights(1), 23);
  EXPECT_EQ(grid.Width(), 480);
  EXPECT_FALSE(grid.AlignDisabled());
}

TEST_F(GridsTest, UpdatesNestAndOnlyTheLastEndUpdatesTheRangeAndRepaints) {
  TTestGrid& grid = MakeGrid(300, 200);
  // An EndUpdate without a matching BeginUpdate must not push the count below zero, or the next
  // BeginUpdate would not hold back updates.
  grid.EndUpdate();
  EXPECT_EQ(grid.UpdateCount(), 0);
  EXPECT_EQ(BarInfo(grid, SB_VERT).nMax, 0);
  grid.BeginUpdate();
  grid.BeginUpdate();
  grid.Invalidated.clear();
  grid.SetRowCount(50);
  EXPECT_EQ(BarInfo(grid, SB_VERT).nMax, 0);
  EXPECT_TRUE(grid.Invalidated.empty());
  grid.EndUpdate();
  EXPECT_EQ(BarInfo(grid, SB_VERT).nMax, 0);
  // Marks the window as painted, so the invalid state checked at the end can come only from the
  // last EndUpdate.
  ValidateWindow(grid.Handle());
  grid.EndUpdate();
  EXPECT_EQ(BarInfo(grid, SB_VERT).nMax, 127);
  EXPECT_TRUE(IsWindowInvalid(grid.Handle()));
}

TEST_F(GridsTest, ColumnWidthsRowHeightsAndAlignmentsStreamAsIntegerListsAndReadBack) {
  TTestGrid source(nullptr);
  source.SetColCount(3);
  source.SetRowCount(2);
  source.SetColWidths(1, 100);
  source.SetColWidths(2, -1);
  source.SetColAlignments(0, taRightJustify);
  source.SetRowHeights(1, 30);
  TMemoryStream stream;
  WriteComponentToStream(stream, &source);
  const std::string bytes(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  EXPECT_NE(bytes.find("ColWidths"), std::string::npos);
  EXPECT_NE(bytes.find("ColAligments"), std::string::npos);
  EXPECT_NE(bytes.find("RowHeights"), std::string::npos);
  // A list of one integer per column: list start (1), integers, list end (0).
  const std::size_t widths = bytes.find("ColWidths") + 9;
  // Each integer is a type byte 2 followed by its value: 0x40 is the default 64 of column 0, 0x64
  // is 100 and 0xFF is -1. The length is passed explicitly because the text ends in a zero byte,
  // which would otherwise cut it short.
  EXPECT_EQ(bytes.substr(widths, 8), std::string("\x01\x02\x40\x02\x64\x02\xFF\x00", 8));

  TTestGrid target(nullptr);
  // The lists hold one integer per column or row, so the target gets the source's counts before it
  // reads them.
  target.SetColCount(3);
  target.SetRowCount(2);
  // Writing left the position at the end of the stream; without going back to the start there
  // would be nothing to read.
  stream.SetPosition(0);
  ReadComponentFromStream(stream, &target);
  EXPECT_EQ(target.ColWidthsBlock(), (std::vector<std::int32_t>{3, 64, 100, -1}));
  EXPECT_EQ(target.GetColAlignments(0), taRightJustify);
  EXPECT_EQ(target.RowHeightsBlock(), (std::vector<std::int32_t>{2, 24, 30}));

  // Only the blocks that exist are written.
  TTestGrid partial(nullptr);
  partial.SetRowHeights(0, 10);
  TMemoryStream some;
  WriteComponentToStream(some, &partial);
  const std::string heights(static_cast<const char*>(some.Memory()), static_cast<std::size_t>(some.Size()));
  EXPECT_NE(heights.find("RowHeights"), std::string::npos);
  EXPECT_EQ(heights.find("ColWidths"), std::string::npos);
  EXPECT_EQ(heights.find("ColAligments"), std::string::npos);

  TTestGrid quiet(nullptr);
  quiet.SetColWidths(1, 10);
  // Switches the saving of extents off, so the width set above is left out even though its block
  // exists.
  quiet.SetSaveCellExtents(false);
  TMemoryStream empty;
  WriteComponentToStream(empty, &quiet);
  const std::string none(static_cast<const char*>(empty.Memory()), static_cast<std::size_t>(empty.Size()));
  EXPECT_EQ(none.find("ColWidths"), std::string::npos);
}

TEST_F(GridsTest, ColumnWidthForTextCountsDigitsAndTheCaption) {
  FixedMetricsScope metrics;
  TTestGrid grid(nullptr);
  // Digits and caption are measured and the wider one wins. At 7 pixels a character plus 4, five
  // digits give 39; in the next check the seven letters of the caption, 53, beat two digits, 18.
  EXPECT_EQ(grid.TextWidthToColWidth(5, u"", nullptr), 5 * 7 + 4);
  EXPECT_EQ(grid.TextWidthToColWidth(2, u"Caption", nullptr), 7 * 7 + 4);
}

// Painting

namespace {

std::vector<TCanvasCall> LineCalls(const std::shared_ptr<TDeviceContext>& AContext) {
  // Keeps the polyline calls in the order they were drawn, so a position in the result tells the
  // area and the direction of the lines. The calls are copies and remain usable after the next
  // paint.
  std::vector<TCanvasCall> result;
  for (const TCanvasCall& call : AContext->Calls())
    if (call.Operation == u"Polyline" || call.Operation == u"PolyPolyline") result.push_back(call);
  return result;
}

std::vector<TColor> PenColors(const std::vector<TCanvasCall>& ACalls) {
  std::vector<TColor> result;
  // Resolves system colours to plain values, so a pen set to a named colour compares equal to its
  // number.
  for (const TCanvasCall& call : ACalls) result.push_back(ColorToRGB(call.PenColor));
  return result;
}

bool HasCall(const std::shared_ptr<TDeviceContext>& AContext, StringView AOperation, const std::vector<int>& AArgs) {
  for (const TCanvasCall& call : AContext->Calls())
    if (call.Operation == AOperation && call.Args == AArgs) return true;
  return false;
}

const TCanvasCall* FindCall(const std::shared_ptr<TDeviceContext>& AContext, StringView AOperation,
                            const std::vector<int>& AArgs) {
  // Returns the first call with this operation and exactly these arguments, so its pen or brush
  // can be checked. The pointer leads into the context's own list: it is good while the context
  // lives and the list is unchanged.
  for (const TCanvasCall& call : AContext->Calls())
    if (call.Operation == AOperation && call.Args == AArgs) return &call;
  return nullptr;
}

TColor PixelAt(const std::shared_ptr<TDeviceContext>& AContext, int X, int Y) {
  // Reads the surface at its own coordinates, without mirroring. Tests of a right-to-left grid
  // convert x themselves.
  return PixelToColor(AContext->Surface().RawPixel(X, Y));
}

const TDrawnCell* FindDrawn(const TTestGrid& AGrid, int ACol, int ARow) {
  // Gives null for a cell that was not painted, which some tests expect. The pointer leads into
  // the grid's list, so it should be used before the next paint.
  for (const TDrawnCell& cell : AGrid.Drawn)
    if (cell.Col == ACol && cell.Row == ARow) return &cell;
  return nullptr;
}

}  // namespace

// The system look without its style services: the drawing styles' own colours.
class GridPaintTest : public GridsTest {
 protected:
  void SetUp() override {
    GridsTest::SetUp();
    TStyleManager::SystemStyle().SetEnabled(false);
  }
  TTestGrid& Grid(TGridDrawingStyle AStyle, int AWidth = 300, int AHeight = 200) {
    TTestGrid& grid = LayoutGrid(AWidth, AHeight);
    grid.SetDrawingStyle(AStyle);
    return grid;
  }
};

TEST_F(GridPaintTest, TheFourLineAreasDrawInTheirColourPairs) {
  TTestGrid& grid = Grid(gdsClassic);
  auto context = PaintGrid();
  const TColor black = 0x000000, silver = 0xC0C0C0;
  // Corner, fixed rows, scrolling cells, fixed columns; vertical lines first while the
  // horizontal option of the area is on.
  EXPECT_EQ(PenColors(LineCalls(context)), (std::vector<TColor>{black, black, silver, silver, silver, silver, black, black}));
  EXPECT_TRUE(CallsNamed(context, u"ExtCreatePen").empty());
  // The vertical lines of the scrolling cells without their option erase in the background.
  TGridOptions options = grid.Options();
  options.Exclude(goVertLine);
  grid.SetOptions(options);
  context = PaintGrid();
  const TColor window = ColorToRGB(clWindow);
  EXPECT_EQ(PenColors(LineCalls(context)), (std::vector<TColor>{black, black, silver, silver, window, silver, black, black}));
  // Switching off goVertLine changes the colour of the lines but not the layout: the fixed
  // vertical option still reserves the gap, and column 2 starts at 2 × 65 = 130.
  EXPECT_EQ(grid.CellRect(2, 1).Left, 130);
  // Without horizontal options rows get no lines at all.
  options.Exclude(goHorzLine);
  options.Exclude(goFixedHorzLine);
  grid.SetOptions(options);
  context = PaintGrid();
  // Four calls remain, the vertical lines of each of the four areas.
  EXPECT_EQ(LineCalls(context).size(), 4u);
}

TEST_F(GridPaintTest, ClassicGradientAndThemedStylesChooseTheirColours) {
  TTestGrid& grid = Grid(gdsClassic);
  // A themed grid that cannot be themed paints classic.
  grid.SetDrawingStyle(gdsThemed);
  EXPECT_EQ(grid.InternalDrawingStyle(), gdsClassic);
  // Silver lines would vanish on silver cells, so the lines switch to gray for this cell colour.
  grid.SetColor(clSilver);
  auto context = PaintGrid();
  EXPECT_EQ(PenColors(LineCalls(context))[2], clGray);
  const TCanvasCall* corner = FindCall(context, u"FillRect", {0, 0, 64, 24});
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(corner->BrushColor, clBtnFace);

  grid.SetColor(clWindow);
  grid.SetDrawingStyle(gdsGradient);
  context = PaintGrid();
  const std::vector<TColor> lines = PenColors(LineCalls(context));
  EXPECT_EQ(lines[0], 0xC0C0C0);
  EXPECT_EQ(lines[2], 0xF0F0F0);
  const TCanvasCall* title = FindCall(context, u"GradientFillCanvas", {65, 0, 129, 24, clWhite, 0xD5D5D5, gdVertical});
  EXPECT_NE(title, nullptr);
  // The hot cell alone changes nothing visible; the highlight also needs goFixedHotTrack, which is
  // switched on below. A hot title then has both ends of its gradient lightened by 19.
  grid.SetHotTrack(GridRect(2, 0, 2, 0), false);
  TGridOptions options = grid.Options();
  options.Include(goFixedHotTrack);
  grid.SetOptions(options);
  context = PaintGrid();
  EXPECT_TRUE(HasCall(context, u"GradientFillCanvas",
                      {130, 0, 194, 24, GetHighLightColor(clWhite, 19), GetHighLightColor(0xD5D5D5, 19), gdVertical}));
  grid.SetHotTrack(GridRect(2, 0, 2, 0), true);
  context = PaintGrid();
  // A pressed title is drawn with its two gradient colours exchanged. Its contents move one pixel
  // right and down, so the cell is handed out as (131, 1) to (195, 25) instead of (130, 0) to
  // (194, 24).
  EXPECT_TRUE(HasCall(context, u"GradientFillCanvas", {130, 0, 194, 24, 0xD5D5D5, clWhite, gdVertical}));
  const TDrawnCell* pressed = FindDrawn(grid, 2, 0);
  ASSERT_NE(pressed, nullptr);
  EXPECT_TRUE(pressed->State.Contains(gdPressed));
  EXPECT_EQ(pressed->Rect, Rect(131, 1, 195, 25));
}

TEST_F(GridsTest, ThemedTitlesAreHeaderItemsAndFixedColumnsAFlatFillAcrossAllOfThem) {
  TTestGrid& grid = LayoutGrid(400, 200);
  // The expected header elements exist only in the themed look, so the test stops here if the grid
  // fell back to another style.
  ASSERT_EQ(grid.InternalDrawingStyle(), gdsThemed);
  grid.SetFixedCols(2);
  auto context = PaintGrid();
  const std::vector<TColor> lines = PenColors(LineCalls(context));
  EXPECT_EQ(lines[0], ColorToRGB(clBtnShadow));
  EXPECT_EQ(lines[2], ColorToRGB(clBtnFace));
  // The title cell grows by one above, below and to the right, clipped to itself.
  EXPECT_TRUE(HasCall(context, u"DrawElement", {teHeader, 0, thHeaderItemNormal, 130, -1, 195, 25}));
  // Row 1 lies at 25 to 49. The fill starts one pixel higher, covers the line below and spans both
  // fixed columns at once, 2 × 65 = 130.
  const TCanvasCall* fixed = FindCall(context, u"FillRect", {0, 24, 130, 50});
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->BrushColor, ColorToRGB(clBtnFace));
  // A sorted title is drawn pressed.
  grid.TitleSortState = {sstKxUp};
  context = PaintGrid();
  EXPECT_TRUE(HasCall(context, u"DrawElement", {teHeader, 0, thHeaderItemPressed, 130, -1, 195, 25}));
  EXPECT_FALSE(HasCall(context, u"DrawElement", {teHeader, 0, thHeaderItemNormal, 130, -1, 195, 25}));
}

TEST_F(GridPaintTest, CellsCarryTheirStatesAndTheFocusedCellItsFocusRectangle) {
  TTestGrid& grid = Grid(gdsClassic);
  grid.SetSelection(GridRect(1, 1, 2, 2));
  // Takes the focus away first, to show that selected cells carry gdSelected alone and no focus
  // rectangle is drawn.
  fForm->SetActiveControl(nullptr);
  ASSERT_FALSE(grid.IsActiveControl());
  auto context = PaintGrid();
  EXPECT_EQ(FindDrawn(grid, 0, 0)->State, TGridDrawState{gdFixed});
  EXPECT_EQ(FindDrawn(grid, 1, 0)->State, TGridDrawState{gdFixed});
  EXPECT_EQ(FindDrawn(grid, 0, 3)->State, TGridDrawState{gdFixed});
  EXPECT_EQ(FindDrawn(grid, 1, 1)->State, TGridDrawState{gdSelected});
  EXPECT_EQ(FindDrawn(grid, 2, 2)->State, TGridDrawState{gdSelected});
  EXPECT_EQ(FindDrawn(grid, 3, 3)->State, TGridDrawState{});
  EXPECT_TRUE(CallsNamed(context, u"DrawFocusRect").empty());

  FocusGrid();
  ASSERT_TRUE(grid.IsActiveControl());
  context = PaintGrid();
  // The cell at the end of the selection, (2, 2), is the current one, so it alone gains gdFocused
  // once the grid is active.
  EXPECT_EQ(FindDrawn(grid, 2, 2)->State, (TGridDrawState{gdSelected, gdFocused}));
  // The focused cell paints as a background, the other selected ones highlighted.
  const TCanvasCall* highlight = FindCall(context, u"FillRect", {65, 25, 129, 49});
  ASSERT_NE(highlight, nullptr);
  EXPECT_EQ(highlight->BrushColor, clHighlight);
  const TCanvasCall* focusedFill = FindCall(context, u"FillRect", {130, 50, 194, 74});
  ASSERT_NE(focusedFill, nullptr);
  EXPECT_EQ(focusedFill->BrushColor, clWindow);
  EXPECT_EQ(CallsNamed(context, u"DrawFocusRect").size(), 1u);
  EXPECT_TRUE(HasCall(context, u"DrawFocusRect", {130, 50, 194, 74}));

  // The themed style shrinks the focus rectangle by one pixel.
  TStyleManager::SystemStyle().SetEnabled(true);
  grid.SetDrawingStyle(gdsThemed);
  context = PaintGrid();
  EXPECT_TRUE(HasCall(context, u"DrawFocusRect", {131, 51, 193, 73}));
}

TEST_F(GridPaintTest, TheCurrentCellStaysUnpaintedWhileEditingAndUnframedWithTheEditorAlwaysOn) {
  TTestGrid& grid = Grid(gdsClassic);
  FocusGrid();
  TGridOptions options = grid.Options();
  options.Include(goEditing);
  grid.SetOptions(options);
  grid.SetEditorMode(true);
  auto context = PaintGrid();
  // The cell under the editor is skipped altogether, while its neighbour is painted as usual.
  EXPECT_EQ(FindDrawn(grid, 1, 1), nullptr);
  EXPECT_NE(FindDrawn(grid, 2, 1), nullptr);
  EXPECT_TRUE(CallsNamed(context, u"DrawFocusRect").empty());

  options.Include(goAlwaysShowEditor);
  grid.SetOptions(options);
  // With the editor closed the cell is painted again, but goAlwaysShowEditor still suppresses its
  // focus rectangle.
  grid.SetEditorMode(false);
  context = PaintGrid();
  EXPECT_NE(FindDrawn(grid, 1, 1), nullptr);
  EXPECT_TRUE(CallsNamed(context, u"DrawFocusRect").empty());
}

TEST_F(GridPaintTest, ARowSelectionGetsOneFocusRectangleAroundTheSelectedCells) {
  TTestGrid& grid = Grid(gdsClassic);
  TGridOptions options = grid.Options();
  options.Include(goRowSelect);
  grid.SetOptions(options);
  FocusGrid();
  auto context = PaintGrid();
  ASSERT_EQ(CallsNamed(context, u"DrawFocusRect").size(), 1u);
  // The rectangle runs from the first scrolling column at 65 to the client edge. The columns would
  // end at 325, so it is cut at 300. The cells themselves carry no focus state, as the next check
  // shows for column 3.
  EXPECT_TRUE(HasCall(context, u"DrawFocusRect", {65, 25, 300, 49}));
  EXPECT_EQ(FindDrawn(grid, 3, 1)->State, (TGridDrawState{gdSelected}));
}

TEST_F(GridPaintTest, EmptyAreasRowFramesAndTheGripCornerFill) {
  TTestGrid& grid = Grid(gdsClassic, 400, 200);
  grid.SetColCount(3);
  grid.EmptyAreaColor = clGray;
  grid.FrameRows = true;
  auto context = PaintGrid();
  // Three columns end at 195 and five rows at 125. The area beside them is filled over the full
  // height and the area below over the full width, so the two fills overlap in the lower right.
  const TCanvasCall* beside = FindCall(context, u"FillRect", {195, 0, 400, 200});
  ASSERT_NE(beside, nullptr);
  EXPECT_EQ(beside->BrushColor, clGray);
  const TCanvasCall* below = FindCall(context, u"FillRect", {0, 125, 400, 200});
  ASSERT_NE(below, nullptr);
  EXPECT_EQ(below->BrushColor, clGray);
  // The selected row framed across the grid, one line above and below.
  const TCanvasCall* frame = FindCall(context, u"RoundRect", {0, 24, 195, 50, 2, 2});
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->PenColor, clBlack);
  EXPECT_EQ(frame->BrushColor, clNone);

  auto erase = TDeviceContext::Create(400, 200);
  erase->SetRecording(true);
  // The message carries the device context as its first parameter. The fill covers the 17 by 17
  // corner between the two scroll bars: 400 - 17 = 383 and 200 - 17 = 183.
  EXPECT_EQ(grid.Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(erase.get())), 1);
  EXPECT_TRUE(HasCall(erase, u"FillRect", {383, 183, 400, 200}));
}

TEST_F(GridPaintTest, WideLinesUseTheGeometricPenAndHiddenColumnsLeaveNoGap) {
  TTestGrid& grid = Grid(gdsClassic);
  grid.SetGridLineWidth(2);
  auto context = PaintGrid();
  // Each line call needs a pen of its own kind once lines are wider than one pixel; at one pixel
  // no such pen is created.
  EXPECT_EQ(CallsNamed(context, u"ExtCreatePen").size(), LineCalls(context).size());
  // Column 0 covers 0..63, its line 64..65 and column 1 starts at 66.
  EXPECT_EQ(PixelAt(context, 64, 60), 0x000000);
  EXPECT_EQ(PixelAt(context, 65, 60), 0x000000);
  EXPECT_EQ(PixelAt(context, 66, 60), ColorToRGB(clBtnHighlight));
  // Column 1 covers 66 to 129, so its two-pixel line lies at 130 and 131 and column 2 starts at
  // 132.
  EXPECT_EQ(PixelAt(context, 130, 60), 0xC0C0C0);
  EXPECT_EQ(PixelAt(context, 131, 60), 0xC0C0C0);
  EXPECT_EQ(PixelAt(context, 132, 60), 0xFFFFFF);

  grid.SetGridLineWidth(1);
  SetWidths(grid, {64, 30, -1, 30});
  context = PaintGrid();
  EXPECT_EQ(grid.CellRect(3, 1).Left, 96);
  // The scrolling cells' vertical lines: after column 1 and after column 3, none for column 2.
  const std::vector<TCanvasCall> lines = LineCalls(context);
  ASSERT_GE(lines.size(), 5u);
  // The arguments are start and end points in turn. Column 1 covers 65 to 94 with its line at 95;
  // column 3 follows directly at 96 and has its line at 126. Index 4 is the vertical part of the
  // scrolling cells, after two calls each for the corner and the fixed rows.
  EXPECT_EQ(lines[4].Args, (std::vector<int>{95, 25, 95, 125, 126, 25, 126, 125}));
}

TEST_F(GridPaintTest, PixelsOfLinesFixedCellsSelectionAndTheMirroredGrid) {
  TTestGrid& grid = Grid(gdsClassic);
  grid.SetSelection(GridRect(2, 2, 2, 2));
  // Moves the current cell while the anchor stays at (2, 2), so both cells belong to the
  // selection. Cell (1, 1) is then read as plain white, being current, and (2, 2) as highlighted.
  grid.MoveCurrent(1, 1, false, false);
  auto context = PaintGrid();
  EXPECT_EQ(PixelAt(context, 64, 10), 0x000000);
  EXPECT_EQ(PixelAt(context, 63, 10), ColorToRGB(clBtnShadow));
  EXPECT_EQ(PixelAt(context, 0, 10), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(PixelAt(context, 30, 10), ColorToRGB(clBtnFace));
  EXPECT_EQ(PixelAt(context, 129, 60), 0xC0C0C0);
  EXPECT_EQ(PixelAt(context, 100, 35), 0xFFFFFF);
  EXPECT_EQ(PixelAt(context, 150, 60), ColorToRGB(clHighlight));

  grid.RightToLeft = true;
  context = PaintGrid();
  // On a surface 300 pixels wide, pixel x of the left-to-right picture is found at 299 - x.
  EXPECT_EQ(PixelAt(context, 299 - 64, 10), 0x000000);
  EXPECT_EQ(PixelAt(context, 299 - 30, 10), ColorToRGB(clBtnFace));
  EXPECT_EQ(PixelAt(context, 299 - 150, 60), ColorToRGB(clHighlight));
  EXPECT_EQ(PixelAt(context, 299 - 100, 35), 0xFFFFFF);
}

TEST_F(GridPaintTest, SizingAndMovingLinesEraseThemselvesWhenDrawnAgain) {
  TTestGrid& grid = Grid(gdsClassic);
  auto context = TDeviceContext::Create(300, 200);
  grid.Canvas().SetContext(context);
  TGridDrawInfo info;
  grid.CalcDrawInfo(info);
  grid.SetSizing(gsColSizing, 100);
  context->SetRecording(true);
  grid.DrawSizingLine(info);
  EXPECT_TRUE(HasCall(context, u"LineTo", {100, 125}));
  EXPECT_NE(PixelAt(context, 100, 0), 0xFFFFFF);
  EXPECT_EQ(PixelAt(context, 101, 0), 0xFFFFFF);
  // The line is drawn so that a second pass over the same pixels restores them. The grid therefore
  // has to draw it again at the same position before moving it, and the pen is back in copy mode
  // afterwards.
  grid.DrawSizingLine(info);
  EXPECT_EQ(PixelAt(context, 100, 0), 0xFFFFFF);
  EXPECT_EQ(grid.Canvas().Pen().Mode(), pmCopy);
  grid.SetSizing(gsRowSizing, 40);
  context->Calls().clear();
  grid.DrawSizingLine(info);
  EXPECT_TRUE(HasCall(context, u"MoveTo", {0, 40}));
  EXPECT_TRUE(HasCall(context, u"LineTo", {300, 40}));
  grid.DrawSizingLine(info);
  // Moving a column to the right: a five-pixel line at the right of the drop column.
  grid.SetMoving(gsColMoving, 1, 2);
  context->Calls().clear();
  grid.DrawMove();
  EXPECT_EQ(CallsNamed(context, u"LineTo").size(), 5u);
  EXPECT_TRUE(HasCall(context, u"MoveTo", {192, 0}));
  EXPECT_TRUE(HasCall(context, u"MoveTo", {196, 0}));
  grid.DrawMove();
  EXPECT_EQ(PixelAt(context, 194, 0), 0xFFFFFF);
  grid.SetMoving(gsRowMoving, 3, 2);
  context->Calls().clear();
  grid.DrawMove();
  // Dragging a row upwards puts the mark at the top of the drop row instead: row 2 begins at 50.
  EXPECT_TRUE(HasCall(context, u"MoveTo", {0, 50}));
  grid.Canvas().SetContext(nullptr);
}

TEST_F(GridPaintTest, EdgeMarginsGetTheirStripsAndTheirFill) {
  TTestGrid& grid = Grid(gdsClassic);
  grid.Edge = 5;
  TGridDrawInfo info;
  grid.CalcDrawInfo(info);
  // The margin is taken off both sides: the cells begin at 5 and may reach 300 - 5 = 295, and
  // column 0 moves to 5 to 69.
  EXPECT_EQ(info.Horz.GridBegin, 5);
  EXPECT_EQ(info.Horz.GridExtent, 295);
  EXPECT_EQ(grid.CellRect(0, 0), Rect(5, 0, 69, 24));
  auto context = PaintGrid();
  // Beside the title row each margin is filled as a strip of its own, 25 pixels high, so the
  // title's line is included.
  EXPECT_TRUE(HasCall(context, u"FillRect", {0, 0, 5, 25}));
  EXPECT_TRUE(HasCall(context, u"FillRect", {295, 0, 300, 25}));
  // Rows from the top row: a left and a right strip each.
  EXPECT_EQ(grid.RowEdges, (std::vector<std::pair<int, bool>>{{1, true}, {1, false}, {2, true}, {2, false},
                                                               {3, true}, {3, false}, {4, true}, {4, false}}));
}

TEST_F(GridsTest, ACustomStyleTakesTheVerticalLinesAndTheirGapAway) {
  TTestGrid& grid = LayoutGrid(300, 200);
  static const char kStyle[] = "[Style]\r\nName=Grid test\r\n";
  TCustomStyle style;
  // The terminating zero of the literal is left out, so the stream holds just the text of the
  // style.
  TBytesStream stream(TBytes(kStyle, kStyle + sizeof kStyle - 1));
  style.LoadFromStream(stream);
  TStyleManager::SetStyle(&style);
  TGridDrawInfo info;
  grid.CalcDrawInfo(info);
  // A custom style sets the vertical line width to 0 while horizontal lines keep their pixel.
  // Column 2 thus starts at 2 × 64 = 128, and of the eight line calls the four horizontal ones
  // remain.
  EXPECT_EQ(info.Horz.EffectiveLineWidth, 0);
  EXPECT_EQ(info.Vert.EffectiveLineWidth, 1);
  EXPECT_EQ(grid.CellRect(2, 1).Left, 128);
  auto context = PaintGrid();
  EXPECT_EQ(LineCalls(context).size(), 4u);
  // The manager was given the address of a local object, so the style is withdrawn before it goes
  // out of scope.
  TStyleManager::UnRegisterStyle(&style);
}

TEST_F(GridsTest, AThemedRowSelectionDrawsLeftCentreAndRightElementsWidenedByFour) {
  TTestGrid& grid = LayoutGrid(400, 200);
  TGridOptions options = grid.Options();
  options.Include(goRowSelect);
  grid.SetOptions(options);
  auto context = PaintGrid();
  // Each element is widened by 4 on the sides where the row continues: the left cell 65 to 129
  // ends at 133, a middle cell 130 to 194 becomes 126 to 198, and the last cell 260 to 324 starts
  // at 256. The overlap hides the seams between the cells.
  EXPECT_TRUE(HasCall(context, u"DrawElement", {teGrid, 0, tgCellRowSelectedLeft, 65, 25, 133, 49}));
  EXPECT_TRUE(HasCall(context, u"DrawElement", {teGrid, 0, tgCellRowSelectedCenter, 126, 25, 198, 49}));
  EXPECT_TRUE(HasCall(context, u"DrawElement", {teGrid, 0, tgCellRowSelectedRight, 256, 25, 324, 49}));
}

// Scrolling

TEST_F(GridsTest, ScrollRangesAre0To127WhenCellsAreHiddenAnd0To0WhenAllFit) {
  TTestGrid& grid = MakeGrid(300, 200);
  grid.SetColCount(3);
  EXPECT_EQ(BarInfo(grid, SB_HORZ).nMax, 0);
  EXPECT_EQ(BarInfo(grid, SB_VERT).nMax, 0);
  EXPECT_FALSE(IsScrollBarVisible(grid.Handle(), SB_VERT));
  EXPECT_EQ(grid.ClientWidth(), 300);
  EXPECT_EQ(grid.LeftCol(), 1);
  EXPECT_EQ(grid.TopRow(), 1);
  grid.SetRowCount(50);
  EXPECT_EQ(BarInfo(grid, SB_VERT).nMin, 0);
  EXPECT_EQ(BarInfo(grid, SB_VERT).nMax, 127);
  EXPECT_TRUE(IsScrollBarVisible(grid.Handle(), SB_VERT));
  EXPECT_EQ(grid.ClientWidth(), 300 - GetSystemMetrics(SM_CXVSCROLL));
  // A hidden first scrolling column with everything fitting leaves the range empty.
  SetWidths(grid, {30, -1, 40, 40});
  EXPECT_EQ(BarInfo(grid, SB_HORZ).nMax, 0);
  grid.SetColWidths(1, 0);
  EXPECT_EQ(BarInfo(grid, SB_HORZ).nMax, 0);
}

TEST_F(GridsTest, TheHorizontalRangeIsComputedAgainWhenTheVerticalBarTakesItsWidth) {
  TTestGrid& grid = MakeGrid(300, 200);
  // Four columns of 72 + 1 take 292 pixels and fit into 300. When fifty rows bring up the vertical
  // bar, its width no longer leaves enough room, so the horizontal range has to be worked out
  // again.
  SetWidths(grid, {72, 72, 72, 72});
  EXPECT_EQ(BarInfo(grid, SB_HORZ).nMax, 0);
  grid.SetRowCount(50);
  EXPECT_TRUE(IsScrollBarVisible(grid.Handle(), SB_VERT));
  EXPECT_EQ(BarInfo(grid, SB_HORZ).nMax, 127);
  EXPECT_TRUE(IsScrollBarVisible(grid.Handle(), SB_HORZ));
  // Border and bars lie outside the client area.
  grid.SetBorderStyle(bsSingle);
  // The border takes two pixels on each side, which is the 4 in both directions.
  EXPECT_EQ(grid.ClientWidth(), 300 - 4 - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(grid.ClientHeight(), 200 - 4 - GetSystemMetrics(SM_CYHSCROLL));
}

// Three fitting columns and ten rows of which seven show below the fixed one: the largest top
// row is 3.
class GridScrollTest : public GridsTest {
 protected:
  TTestGrid& Grid(int ARowCount = 10) {
    TTestGrid& grid = MakeGrid(300, 200);
    grid.SetScrollBars(TScrollStyle::ssVertical);
    grid.SetColCount(3);
    grid.SetRowCount(ARowCount);
    return grid;
  }
};

TEST_F(GridScrollTest, PositionsFollowTheTopRowByMulDivAndTheThumbBack) {
  TTestGrid& grid = Grid();
  EXPECT_EQ(BarInfo(grid, SB_VERT).nPos, 0);
  grid.SetTopRow(2);
  // The top row runs from 1 to 3, so row 2 is one step of two: 1 × 127 / 2 = 63.5, rounded to 64.
  EXPECT_EQ(BarInfo(grid, SB_VERT).nPos, 64);
  grid.SetTopRow(3);
  EXPECT_EQ(BarInfo(grid, SB_VERT).nPos, 127);
  struct Case {
    int Pos, TopRow;
  };
  for (const Case& c : {Case{0, 1}, Case{63, 2}, Case{64, 2}, Case{127, 3}}) {
    // The message holds the scroll code in its low word and the thumb position in the high word.
    // Going back, 63 × 2 / 127 is just under 1 and 64 just over, and both round to one step, row
    // 2.
    grid.Perform(WM_VSCROLL, static_cast<WPARAM>(SB_THUMBPOSITION | (c.Pos << 16)));
    EXPECT_EQ(grid.TopRow(), c.TopRow) << c.Pos;
  }
}

TEST_F(GridScrollTest, ScrollCodesMoveTheTopRowSkippingRowsWithoutHeight) {
  struct Case {
    const char* Name;
    int Start, Code, Pos;
    bool ThumbTracking;
    int Expected;
  };
  // Twenty rows: the largest top row is 13, seven rows show.
  const Case cases[] = {
      {"line down", 1, SB_LINEDOWN, 0, false, 2},     {"line up at the first", 1, SB_LINEUP, 0, false, 1},
      {"line up", 5, SB_LINEUP, 0, false, 4},         {"page down", 1, SB_PAGEDOWN, 0, false, 7},
      {"page up", 10, SB_PAGEUP, 0, false, 4},        {"page down at the end", 12, SB_PAGEDOWN, 0, false, 13},
      {"bottom", 1, SB_BOTTOM, 0, false, 13},         {"top", 9, SB_TOP, 0, false, 1},
      {"thumb", 1, SB_THUMBPOSITION, 127, false, 13}, {"track ignored", 1, SB_THUMBTRACK, 127, false, 1},
      {"track followed", 1, SB_THUMBTRACK, 127, true, 13}, {"end scroll", 4, SB_ENDSCROLL, 0, false, 4},
  };
  // A page is the seven visible rows less one, so one row stays in view: 1 goes to 7 and 10 goes
  // back to 4. Targets are held between 1 and 13, which is why a page down from 12 ends at 13.
  // Dragging the thumb counts only with goThumbTracking; without it the release sets the position.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestGrid& grid = Grid(20);
    if (c.ThumbTracking) {
      TGridOptions options = grid.Options();
      options.Include(goThumbTracking);
      grid.SetOptions(options);
    }
    grid.SetTopRow(c.Start);
    grid.ModifyScrollBar(SB_VERT, c.Code, c.Pos, true);
    EXPECT_EQ(grid.TopRow(), c.Expected);
  }
  TTestGrid& grid = Grid(20);
  grid.SetRowHeights(2, 0);
  grid.SetRowHeights(3, -1);
  grid.ModifyScrollBar(SB_VERT, SB_LINEDOWN, 0, true);
  // The empty row 2 and the hidden row 3 are passed over in one step, since stopping at either
  // would show no movement.
  EXPECT_EQ(grid.TopRow(), 4);
}

// The user's path to the window's bar: presses on its parts through the mouse injector. The bar
// is no part of the client area, so two quick clicks on an arrow are no double click of the grid.
TEST_F(GridScrollTest, ClicksOnTheBarsArrowTrackAndThumbScrollTheGrid) {
  TTestGrid& grid = Grid(20);
  int doubleClicks = 0;
  grid.OnDblClick = TNotifyEvent([](void* ACount, void*) { ++*static_cast<int*>(ACount); }, &doubleClicks);
  TScrollBarLayout layout;
  ASSERT_TRUE(GetScrollBarLayout(grid.Handle(), SB_VERT, layout));
  // Window points to screen points: the client area's origin less the frame.
  const TRect edges = grid.NonClientEdges();
  const TPoint origin = grid.ClientOrigin();
  // The bar's layout is relative to the window, while the client origin is a screen position
  // inside the frame. Subtracting the left and top edges gives the window's own corner.
  auto screen = [&](TPoint AWindow) { return Point(origin.X - edges.Left + AWindow.X, origin.Y - edges.Top + AWindow.Y); };
  auto centre = [](const TRect& ARect) { return Point((ARect.Left + ARect.Right) / 2, (ARect.Top + ARect.Bottom) / 2); };
  // Time enough between presses that are no pair.
  std::uint64_t ticks = 1000000;
  // Sets the clock a full second ahead, so that the next press is not paired with the previous
  // one.
  auto later = [&] { PinTickCount(ticks += 1000); };

  TMouseInjector::Click(screen(centre(layout.LineDown)));
  EXPECT_EQ(grid.TopRow(), 2);
  // The clock is deliberately not advanced here: the second press follows at once and must still
  // scroll a row instead of counting as a double click.
  TMouseInjector::Click(screen(centre(layout.LineDown)));
  EXPECT_EQ(grid.TopRow(), 3);
  EXPECT_EQ(doubleClicks, 0);

  later();
  // The thumb has moved with the top row, so the layout is read again before the next press.
  ASSERT_TRUE(GetScrollBarLayout(grid.Handle(), SB_VERT, layout));
  // Two pixels above the lower arrow lies the track below the thumb, so the click scrolls one
  // page: from 3 by six rows to 9.
  TMouseInjector::Click(screen(Point(centre(layout.Bar).X, layout.LineDown.Top - 2)));
  EXPECT_EQ(grid.TopRow(), 9);

  // The thumb dragged to the end of the track: the last rows show.
  later();
  ASSERT_TRUE(GetScrollBarLayout(grid.Handle(), SB_VERT, layout));
  TMouseInjector::Down(mbLeft, screen(centre(layout.Thumb)));
  // Pulls the thumb 40 pixels past the end of the track; the position is held at the end, which is
  // top row 13.
  TMouseInjector::Move(screen(Point(centre(layout.Thumb).X, layout.LineDown.Top + 40)));
  TMouseInjector::Up(mbLeft, screen(Point(centre(layout.Thumb).X, layout.LineDown.Top + 40)));
  EXPECT_EQ(grid.TopRow(), 13);
  EXPECT_EQ(doubleClicks, 0);
}

// A grid with both of its window's bars, on a form shown at 96 and at 144 pixels per inch: the
// bars are painted in the grid's frame (the thumb a raised face on the track), 17 and 26 pixels
// wide, as a person sees them. KX_RENDER_KEEP names a folder to keep the pictures in.
TEST_F(GridsTest, AGridWithItsScrollBarsRendersAtTwoDensities) {
  for (int ppi : {96, 144}) {
    SCOPED_TRACE(ppi);
    fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040), true, ppi}});
    // The old form goes first, so that the next one is created on the monitor density just set.
    fForm.reset();
    TTestGrid& grid = *new TTestGrid(PrepareForm(300, 200));
    grid.SetScrollBars(TScrollStyle::ssBoth);
    grid.SetColCount(12);
    grid.SetRowCount(40);
    PlaceGrid(&grid, 300, 200);
    fForm->SetCaption(u"Grid");
    fForm->SetColor(clBtnFace);
    grid.SetTopRow(5);
    ASSERT_TRUE(IsScrollBarVisible(grid.Handle(), SB_VERT));
    ASSERT_TRUE(IsScrollBarVisible(grid.Handle(), SB_HORZ));
    const char* keep = std::getenv("KX_RENDER_KEEP");
    const std::string name = "kx-grid-scroll-bars-" + std::to_string(ppi) + ".png";
    const std::string file = ((keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) / name).string();
    RenderFormToPng(*fForm, String(file.begin(), file.end()));
    ASSERT_TRUE(std::filesystem::exists(file));
    // The same picture in memory: the thumb, darker than the track, and the track beside it.
    auto context = TDeviceContext::Create(fForm->Width(), fForm->Height());
    fForm->PaintTo(context.get(), 0, 0);
    TScrollBarLayout layout;
    ASSERT_TRUE(GetScrollBarLayout(grid.Handle(), SB_VERT, layout));
    // The grid window's corner within the painted form: from its client origin on the screen the
    // frame edges and the form's own position are taken off. The bar's layout is added to this
    // point to read a pixel.
    const TPoint window = Point(grid.ClientOrigin().X - grid.NonClientEdges().Left - fForm->Left(),
                                grid.ClientOrigin().Y - grid.NonClientEdges().Top - fForm->Top());
    auto color = [&](int X, int Y) { return PixelToColor(context->Surface().RawPixel(window.X + X, window.Y + Y)); };
    const TPoint thumb = Point((layout.Thumb.Left + layout.Thumb.Right) / 2, (layout.Thumb.Top + layout.Thumb.Bottom) / 2);
    EXPECT_EQ(color(thumb.X, thumb.Y), ColorToRGB(clBtnShadow));
    EXPECT_EQ(color(thumb.X, layout.LineDown.Top - 2), ColorToRGB(clScrollBar));
    // The bars are as wide as the density makes them, and the grid's last column ends at them.
    EXPECT_EQ(layout.Bar.Width(), ppi == 96 ? 17 : 26);
    EXPECT_EQ(grid.ClientWidth(), grid.Width() - grid.NonClientEdges().Left - grid.NonClientEdges().Right - layout.Bar.Width());
    // The picture is deleted after the check unless a folder to keep it in was named.
    if (keep == nullptr) std::filesystem::remove(file);
  }
}

TEST_F(GridsTest, TheHorizontalThumbIsMirroredUnderRightToLeft) {
  TTestGrid& grid = MakeGrid(300, 200);
  grid.RightToLeft = true;
  grid.SetScrollBars(TScrollStyle::ssHorizontal);
  grid.SetColCount(20);
  grid.UpdateScrollRange();
  TGridDrawInfo info;
  grid.CalcDrawInfo(info);
  const int largest = grid.CalcMaxTopLeft({19, 0}, info).X;
  // Mirrored, the first column lies at the right end of the bar, so left column 1 gives position
  // 127, and position 0 leads to the largest left column.
  EXPECT_EQ(BarInfo(grid, SB_HORZ).nPos, 127);
  grid.ModifyScrollBar(SB_HORZ, SB_THUMBPOSITION, 0, true);
  EXPECT_EQ(grid.LeftCol(), largest);
  EXPECT_EQ(BarInfo(grid, SB_HORZ).nPos, 0);
  // The step towards the right end of the bar lowers the left column by one, for the same reason.
  grid.ModifyScrollBar(SB_HORZ, SB_LINEDOWN, 0, true);
  EXPECT_EQ(grid.LeftCol(), largest - 1);
  grid.ModifyScrollBar(SB_HORZ, SB_THUMBPOSITION, 127, true);
  EXPECT_EQ(grid.LeftCol(), 1);
}

TEST_F(GridsTest, ASingleColumnScrollsByPixelsBetweenZeroAndItsOverhang) {
  FixedMetricsScope metrics;
  TTestGrid& grid = MakeGrid(200, 100);
  grid.SetScrollBars(TScrollStyle::ssHorizontal);
  grid.SetColCount(1);
  grid.SetColWidths(0, 300);
  // With one column the range is counted in pixels: the column's 300 less the client width of 200
  // leaves an overhang of 100.
  EXPECT_EQ(BarInfo(grid, SB_HORZ).nMax, 100);
  struct Case {
    int Code, Pos, Offset;
  };
  const Case steps[] = {{SB_PAGEDOWN, 0, 100}, {SB_TOP, 0, 0},  {SB_LINEDOWN, 0, 7},
                        {SB_LINEUP, 0, 0},     {SB_THUMBPOSITION, 40, 40}, {SB_BOTTOM, 0, 100}};
  // The steps run on the same grid and each starts from the offset the one before left, so their
  // order matters. The line step is 7 pixels, and a page down is stopped at the overhang of 100.
  for (const Case& step : steps) {
    grid.Scrolled.clear();
    const int before = grid.ColOffset();
    grid.ModifyScrollBar(SB_HORZ, step.Code, step.Pos, true);
    EXPECT_EQ(grid.ColOffset(), step.Offset) << step.Code;
    EXPECT_EQ(BarInfo(grid, SB_HORZ).nPos, step.Offset);
    if (before != step.Offset) {
      ASSERT_EQ(grid.Scrolled.size(), 1u);
      // The contents move against the offset: going from 0 to 100 shifts them by -100.
      EXPECT_EQ(grid.Scrolled[0].DX, before - step.Offset);
    }
  }
  // The cells paint shifted left by the offset.
  auto context = PaintGrid();
  EXPECT_EQ(grid.Drawn.front().Rect.Left, -100);
  grid.RightToLeft = true;
  grid.ModifyScrollBar(SB_HORZ, SB_THUMBPOSITION, 30, true);
  // Right to left the thumb counts from the other end: position 30 of 100 gives an offset of 70.
  EXPECT_EQ(grid.ColOffset(), 70);
}

TEST_F(GridsTest, MovingTheTopLeftScrollsTheAreasThatShowScrollingCells) {
  TTestGrid& grid = LayoutGrid(300, 200);
  grid.SetColCount(20);
  grid.SetRowCount(20);
  grid.Scrolled.clear();
  grid.SetTopRow(3);
  // Going from row 1 to row 3 moves the cells up by 2 × 25 pixels. The area starts below the fixed
  // row at y = 25 and includes the fixed column, which scrolls with the rows.
  EXPECT_EQ(grid.Scrolled, (std::vector<TScrolledArea>{{0, -50, Rect(0, 25, 300, 200), SW_INVALIDATE}}));
  grid.Scrolled.clear();
  grid.SetLeftCol(2);
  EXPECT_EQ(grid.Scrolled, (std::vector<TScrolledArea>{{-65, 0, Rect(65, 0, 300, 200), SW_INVALIDATE}}));
  grid.Scrolled.clear();
  grid.SetDefaultDrawing(false);
  // Both directions change at once, so three areas move separately: the titles sideways, the fixed
  // column downwards and the scrolling cells diagonally. With default drawing off, the uncovered
  // parts are also erased.
  grid.MoveTopLeft(1, 2);
  const unsigned erase = SW_INVALIDATE | SW_ERASE;
  EXPECT_EQ(grid.Scrolled, (std::vector<TScrolledArea>{{65, 0, Rect(65, 0, 300, 25), erase},
                                                       {0, 25, Rect(0, 25, 65, 200), erase},
                                                       {65, 25, Rect(65, 25, 300, 200), erase}}));
  // Further than the grid shows: the whole grid repaints instead.
  grid.Scrolled.clear();
  const int changes = grid.TopLeftChangedCalls;
  grid.SetTopRow(15);
  EXPECT_TRUE(grid.Scrolled.empty());
  // The change is still announced once, although nothing was scrolled.
  EXPECT_EQ(grid.TopLeftChangedCalls, changes + 1);
  grid.RightToLeft = true;
  grid.SetLeftCol(2);
  // Mirrored, the fixed column sits at the right, so the moving area is 0 to 300 - 65 = 235, and
  // the cells move right instead of left.
  EXPECT_EQ(grid.Scrolled, (std::vector<TScrolledArea>{{65, 0, Rect(0, 0, 235, 200), erase}}));
}

TEST_F(GridsTest, ATallerGridMovesATopRowBeyondItsNewLargestBack) {
  TTestGrid& grid = MakeGrid(300, 200);
  grid.SetColCount(3);
  grid.SetRowCount(20);
  grid.ModifyScrollBar(SB_VERT, SB_BOTTOM, 0, true);
  const int bottom = grid.TopRow();
  // At 25 pixels a row, seven rows show below the fixed one at a height of 200 and fifteen at 400.
  // The largest top row thus falls from 13 to 5, and the grid has to move back or it would show
  // empty space below row 19.
  grid.SetBounds(10, 10, 300, 400);
  TGridDrawInfo info;
  grid.CalcDrawInfo(info);
  const int largest = grid.CalcMaxTopLeft({2, 19}, info).Y;
  EXPECT_LT(largest, bottom);
  EXPECT_EQ(grid.TopRow(), largest);
  EXPECT_EQ(BarInfo(grid, SB_VERT).nPos, 127);
}

TEST_F(GridsTest, AGridShownWithItsFormGetsItsScrollRange) {
  TForm* form = PrepareForm(300, 200);
  auto* grid = new TTestGrid(form);
  // The count is set before the grid has a parent, so the range cannot be set on a window yet; it
  // has to be made up for when the form is shown.
  grid->SetRowCount(50);
  grid->SetParent(form);
  grid->SetBounds(10, 10, 300, 200);
  form->Show();
  EXPECT_EQ(BarInfo(*grid, SB_VERT).nMax, 127);
}

TEST_F(GridsTest, RendersWithFixedCellsASelectionAFocusedCellAndScrolled) {
  struct Look {
    const char* File;
    TGridDrawingStyle Style;
    bool RightToLeft;
  };
  for (const Look& look : {Look{"kx-grid-themed.png", gdsThemed, false}, Look{"kx-grid-classic.png", gdsClassic, false},
                           Look{"kx-grid-gradient.png", gdsGradient, false},
                           Look{"kx-grid-rtl.png", gdsClassic, true}}) {
    TTextGrid& grid = MakeGridOf<TTextGrid>(360, 220);
    grid.RightToLeft = look.RightToLeft;
    grid.SetBorderStyle(bsSingle);
    grid.SetDrawingStyle(look.Style);
    grid.SetColCount(12);
    grid.SetRowCount(30);
    grid.SetFixedCols(2);
    grid.SetColWidths(3, 90);
    grid.SetLeftCol(4);
    grid.SetTopRow(6);
    grid.SetSelection(GridRect(5, 7, 6, 9));
    FocusGrid();
    RenderFormToPng(*fForm, Utf8ToString(::testing::TempDir() + look.File));
    auto context = PaintGrid();
    // The current cell is the lower right corner of the selected range, so (6, 9) is both selected
    // and focused. The check uses a paint of its own, after the picture has been written.
    EXPECT_EQ(FindDrawn(grid, 6, 9)->State, (TGridDrawState{gdSelected, gdFocused}));
  }
}

}  // namespace kx::test
