/*
 * Lays out, scrolls and paints a grid whose column and row sizes are one default or a block with a
 * value per index. CalcDrawInfo turns the client size, the fixed cells and FTopLeft into a
 * TGridDrawInfo, which hit testing, painting, repaint rectangles and the scroll range read. Moves
 * go through MoveCurrent or MoveAnchor, which set the selection corners FCurrent and FAnchor,
 * bring the cell into view and ask for repaints. Scrolling sets FTopLeft and then calls
 * TopLeftMoved, which must come after the change because it places the scroll bars, shifts the
 * pixels and notifies from the new position. BeginUpdate holds the scroll range back until the
 * matching EndUpdate.
 */
#include "grids/KVclGrids.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "controls/iDPIScaling.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/SystemServices.h"
#include "platform/ui/WindowMetrics.h"

namespace kx {

namespace {

// The platform's version checks answer "6 or later" in this build.
constexpr bool kWindows6OrLater = true;

[[noreturn]] void InvalidOp(StringView AMessage) { throw EInvalidGridOperation(AMessage); }

bool CustomStyleActive() { return TStyleManager::IsCustomStyleActive(); }

bool StyleEnabled() { return StyleServices().Enabled(); }

// The element colour when the style has one that is not clNone.
bool ElementColor(const TThemedElementDetails& ADetails, TElementColor AWhich, TColor& AColor) {
  TColor color = clNone;
  if (!StyleServices().GetElementColor(ADetails, AWhich, color) || color == clNone) return false;
  AColor = color;
  return true;
}

// Extent blocks: element 0 the count n, elements 1..n the values of indices 0..n-1.
int BlockCount(const std::vector<std::int32_t>& ABlock) { return ABlock.empty() ? 0 : ABlock[0]; }

// Grows or shrinks the block at its end: {3, a, b, c} with ADelta 2 and default d becomes {5, a,
// b, c, d, d}. The sum is taken in 64 bits so it cannot overflow before the limits are checked,
// and both checks come before the block is touched. A new size of 0 frees the block, which puts
// the axis back on its default.
void ModifyExtents(std::vector<std::int32_t>& ABlock, int ADelta, int ADefault) {
  if (ADelta == 0) return;
  const std::int64_t oldSize = BlockCount(ABlock);
  const std::int64_t newSize = oldSize + ADelta;
  if (newSize < 0) InvalidOp(STooManyDeleted);
  if (newSize > MaxCustomExtents) InvalidOp(SGridTooLarge);
  if (newSize == 0) {
    std::vector<std::int32_t>().swap(ABlock);
    return;
  }
  // One more element than cells, for the count in front.
  ABlock.resize(static_cast<std::size_t>(newSize) + 1, ADefault);
  ABlock[0] = static_cast<std::int32_t>(newSize);
}

// Sets the count to ANewSize. An empty block counts as 0, so this also creates one, with ANewSize
// elements of the default.
void UpdateExtents(std::vector<std::int32_t>& ABlock, int ANewSize, int ADefault) {
  if (ANewSize == BlockCount(ABlock) && !ABlock.empty()) return;
  ModifyExtents(ABlock, ANewSize - BlockCount(ABlock), ADefault);
}

// Moves element AFrom (an index) to ATo, the elements between shifting by one.
void MoveExtent(std::vector<std::int32_t>& ABlock, int AFrom, int ATo) {
  // Without a block the cells share the default, so there is nothing to move; the indices are then
  // not checked either.
  if (ABlock.empty()) return;
  const int count = ABlock[0];
  if (AFrom < 0 || AFrom >= count || ATo < 0 || ATo >= count) InvalidOp(SGridIndexOutOfRange);
  const auto from = ABlock.begin() + 1 + AFrom;
  const auto to = ABlock.begin() + 1 + ATo;
  // With a, b, c, d a move from 1 to 3 gives a, c, d, b, and a move from 3 to 1 gives a, d, b, c.
  // The target is the final index of the moved element, in both directions.
  if (AFrom < ATo)
    std::rotate(from, from + 1, to + 1);
  else
    std::rotate(to, from, from + 1);
}

// Inserts AAmount default elements at AIndex, or removes -AAmount from there.
void ChangeExtents(std::vector<std::int32_t>& ABlock, int AIndex, int AAmount, int ADefault) {
  const int count = BlockCount(ABlock);
  if (AIndex < 0 || AIndex > count) InvalidOp(SGridIndexOutOfRange);
  const std::int64_t newCount = static_cast<std::int64_t>(count) + AAmount;
  // The removed stretch has to lie inside the block: with 5 elements, removing 3 from index 3
  // would need 3 + 3 = 6 and is refused, though 2 would be left over.
  if (newCount < 0 || (AAmount < 0 && AIndex - AAmount > count)) InvalidOp(STooManyDeleted);
  if (newCount > MaxCustomExtents) InvalidOp(SGridTooLarge);
  if (ABlock.empty()) return;
  if (AAmount > 0) {
    ABlock.insert(ABlock.begin() + 1 + AIndex, static_cast<std::size_t>(AAmount), ADefault);
  } else {
    ABlock.erase(ABlock.begin() + 1 + AIndex, ABlock.begin() + 1 + AIndex - AAmount);
  }
  if (newCount == 0) {
    std::vector<std::int32_t>().swap(ABlock);
    return;
  }
  ABlock[0] = static_cast<std::int32_t>(newCount);
}

// Keeps a position on the same cell after a move. For a move from 2 to 5, position 2 becomes 5,
// position 4 becomes 3, and 1 and 6 stay. For a move from 5 to 2, position 4 becomes 5.
void MoveAdjust(int& ACellPos, int AFromIndex, int AToIndex) {
  if (ACellPos == AFromIndex) {
    ACellPos = AToIndex;
  } else if (ACellPos > std::min(AFromIndex, AToIndex) - 1 && ACellPos <= std::max(AFromIndex, AToIndex)) {
    ACellPos += AToIndex < AFromIndex ? 1 : -1;
  }
}

TGridRect Normalized(TGridCoord A, TGridCoord B) {
  return {std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y)};
}

// The cells of one axis walked from AFirst: the position after each, line widths included.
int AxisCoordFromPoint(int N, const TGridAxisDrawInfo& AAxis) {
  // Points before FixedBoundary are looked up among the fixed cells from GridBegin; others start
  // at the first scrolled cell, which sits right behind the fixed ones.
  int line = AAxis.FixedBoundary;
  int first = AAxis.FirstGridCell;
  if (N < AAxis.FixedBoundary) {
    line = AAxis.GridBegin;
    first = 0;
  }
  for (int i = first; i < AAxis.GridCellCount; ++i) {
    const int extent = AAxis.GetExtent(i);
    // A hidden cell takes no pixels, as the layout gives it none.
    if (extent < 0) continue;
    // The line after a cell belongs to that cell. With FixedBoundary 65, first cell 3, extents of
    // 64 and lines of 1, cell 3 ends at 130: a point at 129 gives 3 and one at 130 gives 4. Past
    // the last cell the result is -1.
    line += extent + AAxis.EffectiveLineWidth;
    if (N < line) return i;
  }
  return -1;
}

// Where cell ALine of the axis starts; false when it lies beyond the grid's extent or is scrolled
// out of view.
bool LinePos(const TGridAxisDrawInfo& AAxis, int ALine, int& APos) {
  // A fixed cell is measured from GridBegin, a scrolled one from FixedBoundary starting at
  // FirstGridCell. Whenever the result is false APos is GridBegin, and CalcScreenAxis uses it in
  // that case too.
  APos = AAxis.GridBegin;
  int start = 0;
  if (ALine >= AAxis.FixedCellCount) {
    if (ALine < AAxis.FirstGridCell) return false;
    APos = AAxis.FixedBoundary;
    start = AAxis.FirstGridCell;
  }
  for (int i = start; i < ALine; ++i) {
    const int extent = AAxis.GetExtent(i);
    if (extent == -1) continue;
    APos += extent + AAxis.EffectiveLineWidth;
    if (APos > AAxis.GridExtent) {
      APos = AAxis.GridBegin;
      return false;
    }
  }
  return true;
}

bool CalcScreenAxis(const TGridAxisDrawInfo& AAxis, int AMin, int AMax, bool AIncludeLine, int& AScreenMin,
                    int& AScreenMax) {
  // A range that begins among the cells scrolled out of view is cut to the first visible cell; if
  // it ends there as well, nothing of it is on screen.
  if (AMin >= AAxis.FixedCellCount && AMin < AAxis.FirstGridCell) {
    if (AMax < AAxis.FirstGridCell) return false;
    AMin = AAxis.FirstGridCell;
  }
  int pos = 0;
  // A range that runs past the last whole cell is cut to the cell after it, which may show in
  // part. When that cell has no place within the extent, the last whole cell is the end.
  if (AMax > AAxis.LastFullVisibleCell) {
    AMax = AAxis.LastFullVisibleCell;
    if (AMax < AAxis.GridCellCount - 1) ++AMax;
    if (!LinePos(AAxis, AMax, pos)) --AMax;
  }
  LinePos(AAxis, AMin, AScreenMin);
  LinePos(AAxis, AMax, pos);
  // The far edge is the start of the last cell plus its extent, held inside the grid's extent. The
  // line width is added after that limit, so it may reach beyond it.
  AScreenMax = std::max(pos, AScreenMin) + AAxis.GetExtent(AMax);
  AScreenMax = std::min(AScreenMax, AAxis.GridBegin + AAxis.GridExtent);
  if (AIncludeLine) AScreenMax += AAxis.EffectiveLineWidth;
  return true;
}

// The largest first cell that still shows AStart. ASkipZero leaves cells without a positive
// extent out of the walk (the scroll range's search); else only hidden cells are left out.
int MaxCellSearch(const TGridAxisDrawInfo& AAxis, int AStart, bool ASkipZero, bool& ALastWasEmpty) {
  int result = AStart;
  ALastWasEmpty = false;
  if (AStart < AAxis.FixedCellCount) return AStart;
  // Walks back from AStart and uses up the space from the far edge. One line width is added
  // because the last cell's line may fall outside. With GridExtent 300, FixedBoundary 65, extents
  // of 64 and lines of 1, a start at cell 9 leaves 236, 171 and 106 for cells 9, 8 and 7; cell 6
  // would leave 41, less than 65, so the result is 7.
  int line = AAxis.GridExtent + AAxis.EffectiveLineWidth;
  bool taken = false;
  for (int i = AStart; i >= AAxis.FixedCellCount; --i) {
    const int extent = AAxis.GetExtent(i);
    // Tells about the cell at which the walk ended, not about the result. CalcMaxCellX depends on
    // this.
    ALastWasEmpty = extent <= 0;
    if (extent < 0 || (ASkipZero && extent == 0)) continue;
    line -= extent + AAxis.EffectiveLineWidth;
    if (line < AAxis.FixedBoundary) {
      // When AStart itself takes no space and the next cell with an extent is too large to fit,
      // that cell becomes the first one, as otherwise the view would start on a cell that shows
      // nothing.
      if (!taken && AAxis.GetExtent(AStart) <= 0) result = i;
      break;
    }
    result = i;
    taken = true;
  }
  return result;
}

// The four rectangles that make up the symmetric difference of two rectangles.
void XorRects(const TRect& A, const TRect& B, TRect (&AOut)[4]) {
  for (TRect& r : AOut) r = TRect{};
  const TRect common = IntersectRect(A, B);
  // Rectangles that do not meet are returned whole. Otherwise the strips above, below, left and
  // right of the common part are returned, and strips without area come out empty: (0, 0, 10, 10)
  // against (0, 0, 10, 6) leaves just (0, 6, 10, 10).
  if (common.IsEmpty()) {
    AOut[0] = A;
    AOut[1] = B;
    return;
  }
  const TRect& upper = A.Top <= B.Top ? A : B;
  const TRect& lower = A.Bottom >= B.Bottom ? A : B;
  const TRect& lefter = A.Left <= B.Left ? A : B;
  const TRect& righter = A.Right >= B.Right ? A : B;
  AOut[0] = Rect(upper.Left, upper.Top, upper.Right, common.Top);
  AOut[1] = Rect(lower.Left, common.Bottom, lower.Right, lower.Bottom);
  AOut[2] = Rect(lefter.Left, common.Top, common.Left, common.Bottom);
  AOut[3] = Rect(common.Right, common.Top, righter.Right, common.Bottom);
}

}  // namespace

String TGridRect::ToString(const TGridRect& ARect) {
  return Format(u"(%d, %d)(%d, %d)", {ARect.Left, ARect.Top, ARect.Right, ARect.Bottom});
}

// Both ends belong to a grid rectangle, unlike the right and bottom of a pixel rectangle. A
// rectangle of -1 in its four fields therefore holds no real cell.
bool PointInGridRect(int ACol, int ARow, const TGridRect& ARect) {
  return ACol >= ARect.Left && ACol <= ARect.Right && ARow >= ARect.Top && ARow <= ARect.Bottom;
}

// TKxUpdateScrollRange

void TKxUpdateScrollRange::CalcDrawInfoXY(TGridDrawInfo& ADrawInfo, int AUseWidth, int AUseHeight) {
  fGrid->CalcDrawInfoXY(ADrawInfo, AUseWidth, AUseHeight);
}

int TKxUpdateScrollRange::GetColCount() { return fGrid->ColCount(); }

int TKxUpdateScrollRange::GetRowCount() { return fGrid->RowCount(); }

HWND TKxUpdateScrollRange::GetHandle() { return fGrid->Handle(); }

void TKxUpdateScrollRange::DoUpdate() { fGrid->Update(); }

int TKxUpdateScrollRange::CalcMaxCell(const TGridAxisDrawInfo& AAxis, int AStart) {
  bool lastEmpty = false;
  return MaxCellSearch(AAxis, AStart, true, lastEmpty);
}

// The horizontal search falls back to the first scrollable column when AStart is fixed or when the
// walk ended on a column without width. SetAxisRange then sees no room to scroll and sets an empty
// range.
int TKxUpdateScrollRange::CalcMaxCellX(const TGridAxisDrawInfo& AAxis, int AStart) {
  if (AStart < AAxis.FixedCellCount) return AAxis.FixedCellCount;
  bool lastEmpty = false;
  const int result = MaxCellSearch(AAxis, AStart, true, lastEmpty);
  return lastEmpty ? AAxis.FixedCellCount : result;
}

TGridCoord TKxUpdateScrollRange::CalcMaxTopLeft(const TGridCoord& ACoord, const TGridDrawInfo& ADrawInfo) {
  return {CalcMaxCellX(ADrawInfo.Horz, ACoord.X), CalcMaxCell(ADrawInfo.Vert, ACoord.Y)};
}

// CalcDrawInfoXY adds GridBegin to the size it is given, so the extents are passed less GridBegin
// and come out as the caller set them. The caller must have filled in GridBegin and GridExtent for
// both axes.
void TKxUpdateScrollRange::CalcSizeInfo(TGridDrawInfo& ADrawInfo, TGridCoord& AMaxTopLeft) {
  CalcDrawInfoXY(ADrawInfo, ADrawInfo.Horz.GridExtent - ADrawInfo.Horz.GridBegin,
                 ADrawInfo.Vert.GridExtent - ADrawInfo.Vert.GridBegin);
  AMaxTopLeft = CalcMaxTopLeft({GetColCount() - 1, GetRowCount() - 1}, ADrawInfo);
}

void TKxUpdateScrollRange::SetAxisRange(int& AMax, int& AOld, int& ACurrent, int ACode, int AFixeds,
                                        TGridDrawInfo& ADrawInfo, TGridCoord& AMaxTopLeft, bool& AUpdated) {
  CalcSizeInfo(ADrawInfo, AMaxTopLeft);
  AMax = ACode == SB_HORZ ? AMaxTopLeft.X : AMaxTopLeft.Y;
  // The bar runs from 0 to 127 whatever the number of cells; UpdateScrollPos and ModifyScrollBar
  // convert with the same 127. A range of 0 means that there is nothing to scroll.
  fGrid->SetScrollRange(ACode, AFixeds < AMax ? 127 : 0);
  // The grid is scrolled further than the new largest first cell, so the position is pulled back.
  // Pending painting is done before the first such change, while the screen still matches the old
  // position, and AUpdated keeps the second axis from doing it again. AOld stays as it is for the
  // caller's comparison.
  if (AMax < AOld) {
    if (!AUpdated) {
      DoUpdate();
      AUpdated = true;
    }
    ACurrent = AMax;
  }
}

// TKVclCustomGrid: construction and properties

const TClassInfo& TKVclCustomGrid::StaticClassInfo() {
  static const TClassInfo info(u"TKVclCustomGrid", &TCustomControl::StaticClassInfo());
  return info;
}

TKVclCustomGrid::TKVclCustomGrid(TComponent* AOwner) : TCustomControl(AOwner) {
  // Exactly these: the grid clicks and double-clicks by itself (MouseDown, MouseUp).
  TControlStyle style;
  for (TControlStyleItem item : {csCaptureMouse, csOpaque, csDoubleClicks, csNeedsBorderPaint, csPannable, csGestures})
    style.Include(item);
  SetControlStyle(style);
  FOptions = {goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goFixedRowDefAlign};
  FDesignOptionsBoost = {goRowSizing, goColSizing};
  // IsGradientEndColorStored computes this same value to recognise the default, so the two have to
  // change together.
  FGradientEndColor = GetShadowColor(static_cast<TColor>(0xF0F0F0), -25);
  SetColor(clWindow);
  SetParentColor(false);
  SetTabStop(true);
  SetBounds(Left(), Top(), FColCount * FDefaultColWidth, FRowCount * FDefaultRowHeight);
  // No cell lies in this rectangle, so nothing is drawn hot until a real cell is set.
  FHotTrackCell.Rect = GridRect(-1, -1, -1, -1);
  FInternalColor = clNone;
  UpdateInternalDrawingStyle();
  Initialize();
}

// The editor is one of the grid's components and goes with them; the blocks are the grid's own.
TKVclCustomGrid::~TKVclCustomGrid() = default;

// Puts the view and the selection back on the first cell that is not fixed, without asking
// SelectCell. With row select the anchor takes the last column, so that the selection spans the
// row.
void TKVclCustomGrid::Initialize() {
  FTopLeft = {FFixedCols, FFixedRows};
  FCurrent = FTopLeft;
  FAnchor = FCurrent;
  if (FOptions.Contains(goRowSelect)) FAnchor.X = FColCount - 1;
}

// There is always at least one column, and at least one that is not fixed: with 3 fixed columns a
// new count of 2 leaves 1 fixed, and a count of 1 leaves none.
void TKVclCustomGrid::SetColCount(int AValue) {
  if (AValue <= 0) AValue = 1;
  if (AValue == FColCount) return;
  if (FFixedCols >= AValue) FFixedCols = AValue - 1;
  ChangeSize(AValue, FRowCount);
  // The selected row has to reach the new last column.
  if (FOptions.Contains(goRowSelect)) {
    FAnchor.X = FColCount - 1;
    Invalidate();
  }
}

void TKVclCustomGrid::SetRowCount(int AValue) {
  if (AValue <= 0) AValue = 1;
  if (AValue == FRowCount) return;
  if (FFixedRows >= AValue) FFixedRows = AValue - 1;
  ChangeSize(FColCount, AValue);
}

// Both checks come before any change. Initialize then drops the scroll position and the selection,
// since the old top-left cell may now be a fixed one.
void TKVclCustomGrid::SetFixedCols(int AValue) {
  if (AValue < 0) InvalidOp(SGridIndexOutOfRange);
  if (AValue >= FColCount) InvalidOp(SFixedColTooBig);
  FFixedCols = AValue;
  Initialize();
  InvalidateGrid();
}

void TKVclCustomGrid::SetFixedRows(int AValue) {
  if (AValue < 0) InvalidOp(SGridIndexOutOfRange);
  if (AValue >= FRowCount) InvalidOp(SFixedRowTooBig);
  FFixedRows = AValue;
  Initialize();
  InvalidateGrid();
}

// Drops the individual widths even when AValue equals the present default. SetDefaultRowHeight
// differs: it returns early for an equal value and so keeps the individual heights.
void TKVclCustomGrid::SetDefaultColWidth(int AValue) {
  std::vector<std::int32_t>().swap(FColWidths);
  FDefaultColWidth = AValue;
  ColWidthsChanged();
  InvalidateGrid();
}

void TKVclCustomGrid::SetDefaultRowHeight(int AValue) {
  if (AValue == FDefaultRowHeight) return;
  std::vector<std::int32_t>().swap(FRowHeights);
  FDefaultRowHeight = AValue;
  RowHeightsChanged();
  InvalidateGrid();
}

void TKVclCustomGrid::SetDefaultColAlignment(TAlignment AValue) {
  std::vector<std::int32_t>().swap(FColAlignments);
  FDefaultColAlignment = AValue;
  InvalidateGrid();
}

// An index outside the block gives the default and does not throw. DrawAxisLines relies on that
// when its walk reads the cell after the last one.
int TKVclCustomGrid::GetColWidths(int AIndex) const {
  if (AIndex < 0 || AIndex >= BlockCount(FColWidths)) return FDefaultColWidth;
  return FColWidths[static_cast<std::size_t>(AIndex) + 1];
}

void TKVclCustomGrid::SetColWidths(int AIndex, int AValue) {
  // The first individual width fills the block with the default for the present columns; from then
  // on the other columns no longer follow a member default but their own elements.
  if (FColWidths.empty()) UpdateExtents(FColWidths, FColCount, FDefaultColWidth);
  if (AIndex < 0 || AIndex >= BlockCount(FColWidths)) InvalidOp(SGridIndexOutOfRange);
  std::int32_t& slot = FColWidths[static_cast<std::size_t>(AIndex) + 1];
  if (AValue == slot) return;
  ResizeCol(AIndex, slot, AValue);
  // Looked up again instead of written through slot, which would dangle if ResizeCol made the
  // block reallocate. ResizeCol runs before the store, so it sees the old layout.
  FColWidths[static_cast<std::size_t>(AIndex) + 1] = AValue;
  ColWidthsChanged();
}

int TKVclCustomGrid::GetRowHeights(int AIndex) const {
  if (AIndex < 0 || AIndex >= BlockCount(FRowHeights)) return FDefaultRowHeight;
  return FRowHeights[static_cast<std::size_t>(AIndex) + 1];
}

void TKVclCustomGrid::SetRowHeights(int AIndex, int AValue) {
  if (FRowHeights.empty()) UpdateExtents(FRowHeights, FRowCount, FDefaultRowHeight);
  if (AIndex < 0 || AIndex >= BlockCount(FRowHeights)) InvalidOp(SGridIndexOutOfRange);
  std::int32_t& slot = FRowHeights[static_cast<std::size_t>(AIndex) + 1];
  if (AValue == slot) return;
  ResizeRow(AIndex, slot, AValue);
  FRowHeights[static_cast<std::size_t>(AIndex) + 1] = AValue;
  RowHeightsChanged();
}

// Columns without an element take part in tabbing. When there is an element, its low byte decides.
bool TKVclCustomGrid::GetTabStops(int AIndex) const {
  if (AIndex < 0 || AIndex >= BlockCount(FTabStops)) return true;
  return (FTabStops[static_cast<std::size_t>(AIndex) + 1] & 0xFF) != 0;
}

void TKVclCustomGrid::SetTabStops(int AIndex, bool AValue) {
  if (FTabStops.empty()) UpdateExtents(FTabStops, FColCount, 1);
  if (AIndex < 0 || AIndex >= BlockCount(FTabStops)) InvalidOp(SGridIndexOutOfRange);
  FTabStops[static_cast<std::size_t>(AIndex) + 1] = AValue ? 1 : 0;
}

TAlignment TKVclCustomGrid::GetColAlignments(int AIndex) const {
  if (AIndex < 0 || AIndex >= BlockCount(FColAlignments)) return FDefaultColAlignment;
  return static_cast<TAlignment>(FColAlignments[static_cast<std::size_t>(AIndex) + 1] & 0xFF);
}

void TKVclCustomGrid::SetColAlignments(int AIndex, TAlignment AValue) {
  if (FColAlignments.empty()) UpdateExtents(FColAlignments, FColCount, static_cast<int>(FDefaultColAlignment));
  if (AIndex < 0 || AIndex >= BlockCount(FColAlignments)) InvalidOp(SGridIndexOutOfRange);
  FColAlignments[static_cast<std::size_t>(AIndex) + 1] = static_cast<std::int32_t>(AValue);
  InvalidateCol(AIndex);
}

// The default alignment overrides a column's own in the fixed columns or fixed rows when the
// matching option is set. The constructor sets the option for rows, so headings start out with the
// default alignment, whereas a fixed column uses its own.
TAlignment TKVclCustomGrid::GetCellAlignments(int ACol, int ARow) const {
  if (ACol < FFixedCols && FOptions.Contains(goFixedColDefAlign)) return FDefaultColAlignment;
  if (ARow < FFixedRows && FOptions.Contains(goFixedRowDefAlign)) return FDefaultColAlignment;
  return GetColAlignments(ACol);
}

void TKVclCustomGrid::ResizeCol(int, int, int) {
  if (!AlignDisabled()) InvalidateGrid();
}

void TKVclCustomGrid::ResizeRow(int, int, int) {
  if (!AlignDisabled()) InvalidateGrid();
}

// While alignment is disabled the scroll range is left alone. ChangeScale uses this to change many
// extents and calls UpdateScrollRange once at its end.
void TKVclCustomGrid::ColWidthsChanged() {
  if (!AlignDisabled()) UpdateScrollRange();
  UpdateEdit();
}

void TKVclCustomGrid::RowHeightsChanged() {
  if (!AlignDisabled()) UpdateScrollRange();
  UpdateEdit();
}

void TKVclCustomGrid::SetGridLineWidth(int AValue) {
  if (AValue == FGridLineWidth) return;
  FGridLineWidth = AValue;
  if (!AlignDisabled()) UpdateScrollRange();
  InvalidateEditor();
  InvalidateGrid();
}

void TKVclCustomGrid::SetCol(int AValue) {
  if (AValue != Col()) FocusCell(AValue, Row(), true);
}

void TKVclCustomGrid::SetRow(int AValue) {
  if (AValue != Row()) FocusCell(Col(), AValue, true);
}

void TKVclCustomGrid::SetLeftCol(int AValue) {
  if (AValue != FTopLeft.X) MoveTopLeft(AValue, FTopLeft.Y);
}

void TKVclCustomGrid::SetTopRow(int AValue) {
  if (AValue != FTopLeft.Y) MoveTopLeft(FTopLeft.X, AValue);
}

// FCurrent and FAnchor are opposite corners in any order; after a selection dragged upwards
// FCurrent is the upper one.
TGridRect TKVclCustomGrid::Selection() const { return Normalized(FCurrent, FAnchor); }

// The corners are stored directly: SelectCell is not asked, the view does not scroll and the
// editor is left as it is. The old rectangle has to be taken first for SelectionMoved.
void TKVclCustomGrid::SetSelection(const TGridRect& AValue) {
  const TGridRect oldSel = Selection();
  FAnchor = AValue.TopLeft();
  FCurrent = AValue.BottomRight();
  SelectionMoved(oldSel);
}

// Counts from the first scrolled column to the last whole one, without the fixed columns: LeftCol
// 3 and last whole column 7 give 5. Hidden columns in between are counted.
int TKVclCustomGrid::VisibleColCount() {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  return info.Horz.LastFullVisibleCell - LeftCol() + 1;
}

int TKVclCustomGrid::VisibleRowCount() {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  return info.Vert.LastFullVisibleCell - TopRow() + 1;
}

int TKVclCustomGrid::GridWidth() {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  return info.Horz.GridBoundary;
}

int TKVclCustomGrid::GridHeight() {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  return info.Vert.GridBoundary;
}

void TKVclCustomGrid::SetOptions(TGridOptions AValue) {
  if (AValue == FOptions) return;
  // Row select and a permanently shown editor exclude each other; row select wins.
  if (AValue.Contains(goRowSelect)) AValue.Exclude(goAlwaysShowEditor);
  FOptions = AValue;
  if (!FEditorMode) {
    if (FOptions.Contains(goAlwaysShowEditor))
      ShowEditor();
    else
      HideEditor();
  }
  // A move to the cell that is already current. It is done for its side effects: the anchor goes
  // to the last column and FCurrent.X to LeftCol, which makes the selection a whole row.
  if (FOptions.Contains(goRowSelect)) MoveCurrent(Col(), Row(), true, false);
  InvalidateGrid();
}

// The themed look needs an enabled style and is drawn as classic without one. FDrawingStyle keeps
// the choice, so a later call, such as the one in CreateWnd, can return to the themed look.
void TKVclCustomGrid::UpdateInternalDrawingStyle() {
  FInternalDrawingStyle = FDrawingStyle == gdsThemed && !StyleEnabled() ? gdsClassic : FDrawingStyle;
}

void TKVclCustomGrid::SetDrawingStyle(TGridDrawingStyle AValue) {
  FDrawingStyle = AValue;
  UpdateInternalDrawingStyle();
  InvalidateGrid();
}

void TKVclCustomGrid::SetFixedColor(TColor AValue) {
  if (AValue == FFixedColor) return;
  FFixedColor = AValue;
  InvalidateGrid();
}

void TKVclCustomGrid::SetGradientStartColor(TColor AValue) {
  if (AValue == FGradientStartColor) return;
  FGradientStartColor = AValue;
  InvalidateGrid();
}

void TKVclCustomGrid::SetGradientEndColor(TColor AValue) {
  if (AValue == FGradientEndColor) return;
  FGradientEndColor = AValue;
  InvalidateGrid();
}

bool TKVclCustomGrid::IsGradientEndColorStored() const {
  return FGradientEndColor != GetShadowColor(static_cast<TColor>(0xF0F0F0), -25);
}

void TKVclCustomGrid::SetBorderStyle(TFormBorderStyle AValue) {
  if (AValue == FBorderStyle) return;
  FBorderStyle = AValue;
  // The border is a window style that CreateParams sets, so an existing window has to be made
  // anew.
  if (HandleAllocated()) RecreateWnd();
}

void TKVclCustomGrid::SetScrollBars(TScrollStyle AValue) {
  if (AValue == FScrollBars) return;
  FScrollBars = AValue;
  if (HandleAllocated()) RecreateWnd();
}

void TKVclCustomGrid::SetDefaultDrawing(bool AValue) {
  if (AValue == FDefaultDrawing) return;
  FDefaultDrawing = AValue;
  InvalidateGrid();
}

void TKVclCustomGrid::SetEditorMode(bool AValue) {
  if (AValue) {
    ShowEditor();
    DeselectEditor();
  } else {
    HideEditor();
  }
}

void TKVclCustomGrid::BeginUpdate() { ++FUpdateCount; }

// An extra call is ignored, which keeps the count from going below zero. The outermost call
// catches up on the scroll range, which UpdateScrollRange skips while the count is above zero, and
// repaints.
void TKVclCustomGrid::EndUpdate() {
  if (FUpdateCount <= 0) return;
  if (--FUpdateCount == 0) {
    UpdateScrollRange();
    InvalidateGrid();
  }
}

// Layout

void TKVclCustomGrid::CalcFixedInfo(TGridDrawInfo& ADrawInfo) {
  auto fixedAxis = [](TGridAxisDrawInfo& AAxis, int ABegin, int ALineWidth, int AFixedCount, int AFirstCell,
                      int ACellCount, TGetExtentsFunc AGetExtent) {
    AAxis.GridBegin = ABegin;
    AAxis.EffectiveLineWidth = ALineWidth;
    AAxis.FixedBoundary = ABegin;
    // Two fixed columns of 64 with lines of 1 and GridBegin 0 put FixedBoundary at 130. A hidden
    // cell, extent -1, adds neither its extent nor a line.
    for (int i = 0; i < AFixedCount; ++i) {
      const int extent = AGetExtent(i);
      if (extent == -1) continue;
      AAxis.FixedBoundary += extent + ALineWidth;
    }
    AAxis.FixedCellCount = AFixedCount;
    AAxis.FirstGridCell = AFirstCell;
    AAxis.GridCellCount = ACellCount;
    AAxis.GetExtent = std::move(AGetExtent);
  };
  // One line width holds for the whole axis. If lines are wanted just in the fixed part or just in
  // the cells, the space is kept in both, and DrawLines fills the unwanted ones with the cell
  // colour.
  const bool vertLines = ShowVertLines() && (FOptions.Contains(goFixedVertLine) || FOptions.Contains(goVertLine));
  const bool horzLines = FOptions.Contains(goFixedHorzLine) || FOptions.Contains(goHorzLine);
  fixedAxis(ADrawInfo.Horz, EdgeHorizontal(), vertLines ? FGridLineWidth : 0, FFixedCols, LeftCol(), FColCount,
            [this](int AIndex) { return GetColWidths(AIndex); });
  fixedAxis(ADrawInfo.Vert, EdgeVertical(), horzLines ? FGridLineWidth : 0, FFixedRows, TopRow(), FRowCount,
            [this](int AIndex) { return GetRowHeights(AIndex); });
}

void TKVclCustomGrid::CalcDrawInfo(TGridDrawInfo& ADrawInfo) {
  CalcDrawInfoXY(ADrawInfo, ClientWidth() - 2 * EdgeHorizontal(), ClientHeight() - 2 * EdgeVertical());
}

void TKVclCustomGrid::CalcDrawInfoXY(TGridDrawInfo& ADrawInfo, int AUseWidth, int AUseHeight) {
  // Walks from the first scrolled cell to find the last one that fits whole and where the cells
  // end. CalcFixedInfo must have filled in the axis before, as the walk begins at its
  // FixedBoundary.
  auto calcAxis = [](TGridAxisDrawInfo& AAxis, int AExtent) {
    AAxis.GridExtent = AExtent;
    AAxis.GridBoundary = AAxis.FixedBoundary;
    AAxis.FullVisBoundary = AAxis.FixedBoundary;
    AAxis.LastFullVisibleCell = AAxis.FirstGridCell;
    for (int i = AAxis.FirstGridCell; i < AAxis.GridCellCount; ++i) {
      const int extent = AAxis.GetExtent(i);
      if (extent < 0) continue;
      AAxis.GridBoundary += extent + AAxis.EffectiveLineWidth;
      // A cell still counts as whole when just its line falls outside. With FixedBoundary 65,
      // extents of 64 and lines of 1, the third cell ends at 260 and is whole for an extent of 259
      // or more. If the very first cell does not fit, LastFullVisibleCell is one less than
      // FirstGridCell.
      if (AAxis.GridBoundary > AAxis.GridExtent + AAxis.EffectiveLineWidth) {
        AAxis.LastFullVisibleCell = i - 1;
        AAxis.GridBoundary = AAxis.GridExtent;
        break;
      }
      AAxis.LastFullVisibleCell = i;
      AAxis.FullVisBoundary = AAxis.GridBoundary;
    }
  };
  CalcFixedInfo(ADrawInfo);
  calcAxis(ADrawInfo.Horz, AUseWidth + ADrawInfo.Horz.GridBegin);
  calcAxis(ADrawInfo.Vert, AUseHeight + ADrawInfo.Vert.GridBegin);
}

TGridCoord TKVclCustomGrid::CalcCoordFromPoint(int X, int Y, const TGridDrawInfo& ADrawInfo) {
  // The layout is kept left to right, so a right-to-left point is mirrored first: in a client area
  // 200 wide, 10 becomes 190.
  if (UseRightToLeftAlignment()) X = ClientWidth() - X;
  return {AxisCoordFromPoint(X, ADrawInfo.Horz), AxisCoordFromPoint(Y, ADrawInfo.Vert)};
}

TGridCoord TKVclCustomGrid::MouseCoord(int X, int Y) {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  TGridCoord result = CalcCoordFromPoint(X, Y, info);
  // A miss on one axis makes the whole cell a miss, so callers can test either coordinate.
  if (result.X < 0 || result.Y < 0) result = {-1, -1};
  return result;
}

void TKVclCustomGrid::MouseToCell(int X, int Y, int& ACol, int& ARow) {
  const TGridCoord coord = MouseCoord(X, Y);
  ACol = coord.X;
  ARow = coord.Y;
}

// Gives the client pixels of a range of cells, cut to what is visible. The result is empty for an
// inverted range and for one that lies wholly out of view. AIncludeLine adds the line after the
// last cell, which repaints need and drawing inside the cells does not.
void TKVclCustomGrid::GridRectToScreenRect(const TGridRect& AGridRect, TRect& AScreenRect, bool AIncludeLine) {
  AScreenRect = TRect{};
  if (AGridRect.Left > AGridRect.Right || AGridRect.Top > AGridRect.Bottom) return;
  TGridDrawInfo info;
  CalcDrawInfo(info);
  // One cell more than the last whole one is let through, because it may be visible in part.
  if (AGridRect.Left > info.Horz.LastFullVisibleCell + 1 || AGridRect.Top > info.Vert.LastFullVisibleCell + 1) return;
  TRect result;
  if (!CalcScreenAxis(info.Horz, AGridRect.Left, AGridRect.Right, AIncludeLine, result.Left, result.Right)) return;
  if (!CalcScreenAxis(info.Vert, AGridRect.Top, AGridRect.Bottom, AIncludeLine, result.Top, result.Bottom)) return;
  // Right to left, 10 to 50 in a client area 200 wide becomes 150 to 190. During the mirrored pass
  // this is skipped, since PaintMirrored turns the finished picture around and a second mirroring
  // would undo it.
  if (UseRightToLeftAlignment() && !FPaintingMirrored) {
    const int left = result.Left;
    result.Left = ClientWidth() - result.Right;
    result.Right = ClientWidth() - left;
  }
  AScreenRect = result;
}

TRect TKVclCustomGrid::BoxRect(int ALeft, int ATop, int ARight, int ABottom) {
  TRect result;
  GridRectToScreenRect(Normalized({ALeft, ATop}, {ARight, ABottom}), result, false);
  return result;
}

TRect TKVclCustomGrid::CellRect(int ACol, int ARow) { return BoxRect(ACol, ARow, ACol, ARow); }

TGridCoord TKVclCustomGrid::CalcMaxTopLeft(const TGridCoord& ACoord, const TGridDrawInfo& ADrawInfo) {
  bool lastEmpty = false;
  return {MaxCellSearch(ADrawInfo.Horz, ACoord.X, false, lastEmpty),
          MaxCellSearch(ADrawInfo.Vert, ACoord.Y, false, lastEmpty)};
}

bool TKVclCustomGrid::IsActiveControl() {
  // Inside a form the grid must be the active control of the active form. Without a form, the
  // focused window or one of its parents has to be the grid's window, so a focused editor inside
  // the grid counts too.
  if (TCustomForm* form = GetParentForm(this)) return form->ActiveControl() == this && Screen()->ActiveForm() == form;
  if (!HandleAllocated()) return false;
  for (HWND window = GetFocus(); window != 0; window = GetParent(window))
    if (window == Handle()) return true;
  return false;
}

// No form designer runs in this build: there is nobody to tell.
void TKVclCustomGrid::UpdateDesigner() {}

int TKVclCustomGrid::CalcColWidth(int ATextLength, const String& ACaption, TObject*) {
  TControlCanvas canvas;
  canvas.SetControl(this);
  // The canvas's fonts have no overhang.
  const int overhang = 0;
  // Ten characters with a zero 7 pixels wide give 74; a caption 90 wide raises that to 94. The 4
  // pixels are added to either measure.
  int result = ATextLength * (canvas.TextWidth(u"0") - overhang) + overhang + 4;
  if (!ACaption.empty()) result = std::max(result, canvas.TextWidth(ACaption) + 4);
  return result;
}

int TKVclCustomGrid::TextWidthToColWidth(int ATextLength, const String& ACaption, TObject* AColumnObj) {
  return CalcColWidth(ATextLength, ACaption, AColumnObj);
}

// Moves

void TKVclCustomGrid::MoveCurrent(int ACol, int ARow, bool AMoveAnchor, bool AShow) {
  // An index out of range throws, while a refusal by SelectCell returns quietly. Nothing has been
  // changed at either point.
  if (ACol < 0 || ARow < 0 || ACol >= FColCount || ARow >= FRowCount) InvalidOp(SGridIndexOutOfRange);
  if (!SelectCell(ACol, ARow)) return;
  const TGridRect oldSel = Selection();
  const TGridCoord oldCurrent = FCurrent;
  FCurrent = {ACol, ARow};
  if (!FOptions.Contains(goAlwaysShowEditor)) HideEditor();
  // The anchor follows the current cell unless a range is being stretched, which needs
  // goRangeSelect. With row select it then goes to the last column.
  if (AMoveAnchor || !FOptions.Contains(goRangeSelect)) {
    FAnchor = FCurrent;
    if (FOptions.Contains(goRowSelect)) FAnchor.X = FColCount - 1;
  }
  // With row select the requested column is not kept: FCurrent.X is the first visible column, and
  // ScrollDataInfo moves it along when the grid scrolls sideways. This comes before ClampInView so
  // that a row move does not scroll sideways.
  if (FOptions.Contains(goRowSelect)) FCurrent.X = LeftCol();
  if (AShow) ClampInView(FCurrent);
  SelectionMoved(oldSel);
  // SelectionMoved covers the difference between the two selections. The old and new current cells
  // are added because their focus look can change while they stay selected.
  InvalidateCell(oldCurrent.X, oldCurrent.Y);
  InvalidateCell(FCurrent.X, FCurrent.Y);
}

void TKVclCustomGrid::MoveAnchor(const TGridCoord& ANewAnchor) {
  // While editing, or without range selection, there is no range to stretch, so the current cell
  // moves and takes the anchor with it.
  if (!FOptions.Contains(goRangeSelect) || FOptions.Contains(goEditing)) {
    MoveCurrent(ANewAnchor.X, ANewAnchor.Y, true, true);
    return;
  }
  const TGridRect oldSel = Selection();
  FAnchor = ANewAnchor;
  if (FOptions.Contains(goRowSelect)) FAnchor.X = FColCount - 1;
  ClampInView(ANewAnchor);
  SelectionMoved(oldSel);
}

void TKVclCustomGrid::MoveColRow(int ACol, int ARow, bool AMoveAnchor, bool AShow) {
  MoveCurrent(ACol, ARow, AMoveAnchor, AShow);
}

// Click runs after the move even when SelectCell refused it, as MoveCurrent does not report a
// refusal. An index out of range throws before that.
void TKVclCustomGrid::FocusCell(int ACol, int ARow, bool AMoveAnchor) {
  MoveCurrent(ACol, ARow, AMoveAnchor, true);
  UpdateEdit();
  Click();
}

// AOldSel must have been taken before the corners changed. Cells in both selections keep their
// look, so just the strips by which the two rectangles differ are handed on for repainting.
void TKVclCustomGrid::SelectionMoved(const TGridRect& AOldSel) {
  if (!HandleAllocated()) return;
  TRect oldRect, newRect;
  GridRectToScreenRect(AOldSel, oldRect, true);
  GridRectToScreenRect(Selection(), newRect, true);
  TRect parts[4];
  XorRects(oldRect, newRect, parts);
  for (const TRect& part : parts)
    if (!part.IsEmpty()) InvalidateGridArea(part);
}

void TKVclCustomGrid::ChangeSize(int ANewColCount, int ANewRowCount) {
  TGridDrawInfo oldInfo;
  const bool hadHandle = HandleAllocated();
  // The old layout has to be taken before the counts change; doChange compares it with the new
  // one.
  if (hadHandle) CalcDrawInfo(oldInfo);
  const int oldColCount = FColCount;
  const int oldRowCount = FRowCount;
  FColCount = ANewColCount;
  FRowCount = ANewRowCount;
  if (FFixedCols > ANewColCount) FFixedCols = ANewColCount - 1;
  if (FFixedRows > ANewRowCount) FFixedRows = ANewRowCount - 1;

  // Reads the counts from the fields, so the same steps serve for the change and, after a failure,
  // for the way back. Blocks that do not exist are left out and their cells keep using the
  // default.
  auto doChange = [&] {
    if (!FColWidths.empty()) UpdateExtents(FColWidths, FColCount, FDefaultColWidth);
    if (!FTabStops.empty()) UpdateExtents(FTabStops, FColCount, 1);
    if (!FColAlignments.empty()) UpdateExtents(FColAlignments, FColCount, static_cast<int>(FDefaultColAlignment));
    if (!FRowHeights.empty()) UpdateExtents(FRowHeights, FRowCount, FDefaultRowHeight);
    TGridCoord newCurrent = FCurrent;
    newCurrent.X = std::min(newCurrent.X, FColCount - 1);
    newCurrent.Y = std::min(newCurrent.Y, FRowCount - 1);
    if (!(newCurrent == FCurrent)) MoveCurrent(newCurrent.X, newCurrent.Y, true, true);
    // A selected range ends here: if the anchor differs from the current cell, it is moved to it.
    // With row select MoveAnchor stretches it to the last column again.
    if (!(newCurrent == FAnchor)) MoveAnchor(newCurrent);
    if (!IsUpdating()) {
      // If bringing the current cell into the new bounds scrolled the view, the whole grid is
      // repainted. Otherwise the part from the last column and row that were whole both before and
      // after is enough.
      if (VirtualView || (hadHandle && !(FTopLeft == TGridCoord{oldInfo.Horz.FirstGridCell, oldInfo.Vert.FirstGridCell}))) {
        InvalidateGrid();
      } else if (hadHandle && HandleAllocated()) {
        TGridDrawInfo newInfo;
        CalcDrawInfo(newInfo);
        const int firstCol = std::min(oldInfo.Horz.LastFullVisibleCell, newInfo.Horz.LastFullVisibleCell);
        TRect area = CellRect(firstCol, 0);
        InvalidateGridArea(Rect(area.Left, 0, ClientWidth(), ClientHeight()));
        const int firstRow = std::min(oldInfo.Vert.LastFullVisibleCell, newInfo.Vert.LastFullVisibleCell);
        area = CellRect(0, firstRow);
        InvalidateGridArea(Rect(0, area.Top, ClientWidth(), ClientHeight()));
      }
      UpdateScrollRange();
    }
    SizeChanged(oldColCount, oldRowCount);
  };
  try {
    doChange();
  } catch (...) {
    // The counts go back first, then doChange resizes the blocks to match them, and the error is
    // passed on. Without the second run the blocks could differ in length from the counts.
    FColCount = oldColCount;
    FRowCount = oldRowCount;
    doChange();
    InvalidateGrid();
    throw;
  }
}

// Inserts AAmount rows or columns at AIndex, or removes -AAmount of them from there. The extent
// blocks, the count, the current cell and the pixels on screen are moved along in turn;
// SizeChanged is told the old counts.
void TKVclCustomGrid::AdjustSize(int AIndex, int AAmount, bool ARows) {
  if (AAmount == 0) return;
  int& count = ARows ? FRowCount : FColCount;
  if (count + AAmount < AIndex) InvalidOp(STooManyDeleted);
  const int oldColCount = FColCount;
  const int oldRowCount = FRowCount;
  std::vector<std::int32_t>& block = ARows ? FRowHeights : FColWidths;
  const int defaultExtent = ARows ? FDefaultRowHeight : FDefaultColWidth;
  // How far the cells behind the change move on screen. Removing rows of 30 and 40 gives -70, and
  // a hidden one adds 0. It has to be summed before ChangeExtents removes the values.
  int distance = 0;
  if (AAmount < 0 && !block.empty()) {
    // The cells after the removed ones move back by the removed extents.
    for (int i = AIndex; i < AIndex - AAmount; ++i) distance -= std::max(ARows ? GetRowHeights(i) : GetColWidths(i), 0);
  } else {
    distance = AAmount * defaultExtent;
  }
  ChangeExtents(block, AIndex, AAmount, defaultExtent);
  if (!ARows) {
    if (!FTabStops.empty()) ChangeExtents(FTabStops, AIndex, AAmount, 1);
    if (!FColAlignments.empty()) ChangeExtents(FColAlignments, AIndex, AAmount, static_cast<int>(FDefaultColAlignment));
  }
  count += AAmount;
  TGridCoord newCurrent = FCurrent;
  int& coord = ARows ? newCurrent.Y : newCurrent.X;
  // Removing 3 from index 2 takes position 4 to 2, because the cell itself is gone, and position 6
  // to 3. Inserting 2 at index 2 takes position 4 to 6.
  if (coord >= AIndex) coord = AAmount < 0 && coord < AIndex - AAmount ? AIndex : coord + AAmount;
  coord = std::clamp(coord, 0, std::max(count - 1, 0));
  if (HandleAllocated()) {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    const TGridAxisDrawInfo& axis = ARows ? info.Vert : info.Horz;
    int last = count - 1;
    if (axis.FirstGridCell - AIndex >= std::abs(AAmount)) last = axis.FirstGridCell - 1;
    TRect area = ARows ? BoxRect(0, AIndex, FColCount - 1, last) : BoxRect(AIndex, 0, last, FRowCount - 1);
    if (ARows)
      area.Bottom = ClientHeight();
    else
      area.Right = ClientWidth();
    ScrollGridArea(ARows ? 0 : distance, ARows ? distance : 0, area, SW_INVALIDATE);
    Update();
  }
  SizeChanged(oldColCount, oldRowCount);
  // Last, since MoveCurrent checks the cell against the new count and may scroll the view.
  if (!(newCurrent == FCurrent)) MoveCurrent(newCurrent.X, newCurrent.Y, true, true);
}

void TKVclCustomGrid::MoveColumn(int AFromIndex, int AToIndex) {
  if (AFromIndex == AToIndex) return;
  const bool hasWidths = !FColWidths.empty();
  MoveExtent(FColWidths, AFromIndex, AToIndex);
  MoveExtent(FTabStops, AFromIndex, AToIndex);
  MoveExtent(FColAlignments, AFromIndex, AToIndex);
  // The current cell, the anchor and the cell of the editor follow their column to its new place.
  MoveAdjust(FCurrent.X, AFromIndex, AToIndex);
  MoveAdjust(FAnchor.X, AFromIndex, AToIndex);
  MoveAdjust(FInplaceCol, AFromIndex, AToIndex);
  InvalidateGridRect(GridRect(std::min(AFromIndex, AToIndex), 0, std::max(AFromIndex, AToIndex), VisibleRowCount()));
  // Called when widths, tab stops, alignments and selection are already in the new order, so a
  // descendant that moves its data here finds the grid consistent with it.
  ColumnMoved(AFromIndex, AToIndex);
  // With default widths throughout, the order makes no difference to the scroll range.
  if (hasWidths) ColWidthsChanged();
  InvalidateEditor();
}

void TKVclCustomGrid::MoveRow(int AFromIndex, int AToIndex) {
  if (AFromIndex == AToIndex) return;
  const bool hasHeights = !FRowHeights.empty();
  MoveExtent(FRowHeights, AFromIndex, AToIndex);
  MoveAdjust(FCurrent.Y, AFromIndex, AToIndex);
  MoveAdjust(FAnchor.Y, AFromIndex, AToIndex);
  MoveAdjust(FInplaceRow, AFromIndex, AToIndex);
  RowMoved(AFromIndex, AToIndex);
  if (hasHeights) RowHeightsChanged();
  InvalidateEditor();
}

// The column is first moved to the end, where the smaller count cuts it off. Going through
// MoveColumn keeps widths, selection and, by way of ColumnMoved, a descendant's data in step.
void TKVclCustomGrid::DeleteColumn(int ACol) {
  MoveColumn(ACol, FColCount - 1);
  SetColCount(FColCount - 1);
}

void TKVclCustomGrid::DeleteRow(int ARow) {
  MoveRow(ARow, FRowCount - 1);
  SetRowCount(FRowCount - 1);
}

void TKVclCustomGrid::ChangeScale(int M, int D) {
  if (M != D) {
    // A hidden column or row (-1) stays hidden at any scale.
    auto scale = [&](int AValue, TScaledValue& AMemory) { return AValue < 0 ? AValue : AMemory.Scale(AValue, M, D); };
    // Holds back the scroll range and the repaints of the single resizes. Both ways out must
    // enable alignment again, and the range is brought up to date below.
    DisableAlign();
    try {
      FDefaultColWidth = scale(FDefaultColWidth, FDefaultColWidthScale);
      // Element i of the scale list belongs to element i of the block. The loop starts at 1,
      // because element 0 is the count and must not be scaled.
      FColWidthScales.resize(FColWidths.size());
      for (std::size_t i = 1; i < FColWidths.size(); ++i) FColWidths[i] = scale(FColWidths[i], FColWidthScales[i]);
      FDefaultRowHeight = scale(FDefaultRowHeight, FDefaultRowHeightScale);
      FRowHeightScales.resize(FRowHeights.size());
      for (std::size_t i = 1; i < FRowHeights.size(); ++i)
        FRowHeights[i] = scale(FRowHeights[i], FRowHeightScales[i]);
      TCustomControl::ChangeScale(M, D);
      InvalidateEditor();
    } catch (...) {
      EnableAlign();
      throw;
    }
    EnableAlign();
  }
  UpdateScrollRange();
  InvalidateGrid();
}

// Streaming

void TKVclCustomGrid::DefineProperties(TPropertyFiler& AFiler) {
  if (!FSaveCellExtents) return;
  auto define = [&](StringView AName, std::vector<std::int32_t>& ABlock, std::function<int()> ACount,
                    std::function<int(int)> AGet, std::function<void(int, int)> ASet) {
    // A list is written when its block exists, so a grid with default sizes stores none. Reading
    // takes as many values as the grid has columns or rows at that moment, so the counts must have
    // been set before these lists are read.
    AFiler.DefineProperty(
        AName,
        [ACount, ASet](TComponentReader& AReader) {
          AReader.ReadListBegin();
          for (int i = 0; i < ACount(); ++i) ASet(i, AReader.ReadInteger());
          AReader.ReadListEnd();
        },
        [ACount, AGet](TComponentWriter& AWriter) {
          AWriter.WriteListBegin();
          for (int i = 0; i < ACount(); ++i) AWriter.WriteInteger(static_cast<std::int32_t>(AGet(i)));
          AWriter.WriteListEnd();
        },
        !ABlock.empty());
  };
  define(u"ColWidths", FColWidths, [this] { return FColCount; }, [this](int i) { return GetColWidths(i); },
         [this](int i, int v) { SetColWidths(i, v); });
  define(u"RowHeights", FRowHeights, [this] { return FRowCount; }, [this](int i) { return GetRowHeights(i); },
         [this](int i, int v) { SetRowHeights(i, v); });
  // The string is the name in the stream; with another spelling, stored alignments would no longer
  // be found.
  define(u"ColAligments", FColAlignments, [this] { return FColCount; },
         [this](int i) { return static_cast<int>(GetColAlignments(i)); },
         [this](int i, int v) { SetColAlignments(i, static_cast<TAlignment>(v & 0xFF)); });
}

// Repaints

void TKVclCustomGrid::InvalidateGridArea(const TRect& ARect) {
  if (!HandleAllocated() || ARect.IsEmpty()) return;
  // The window is invalidated without passing the rectangle on, so ARect decides just whether a
  // repaint happens at all: an empty area causes none.
  InvalidateWindow(Handle());
}

void TKVclCustomGrid::ScrollGridArea(int DX, int DY, const TRect& ARect, unsigned AFlags) {
  if (!HandleAllocated()) return;
  // The area is passed both as the part to move and as the clip, so pixels outside it stay
  // untouched.
  ScrollWindowEx(Handle(), DX, DY, &ARect, &ARect, AFlags);
}

void TKVclCustomGrid::InvalidateCell(int ACol, int ARow) { InvalidateGridRect(GridRect(ACol, ARow, ACol, ARow)); }

void TKVclCustomGrid::InvalidateCol(int ACol) {
  if (!HandleAllocated()) return;
  InvalidateGridRect(GridRect(ACol, 0, ACol, VisibleRowCount() + 1));
}

void TKVclCustomGrid::InvalidateRow(int ARow) {
  if (!HandleAllocated()) return;
  InvalidateGridRect(GridRect(0, ARow, VisibleColCount() + 1, ARow));
  InvalidateRowEdges(GridRect(0, ARow, 0, ARow));
}

void TKVclCustomGrid::InvalidateGridRect(const TGridRect& AGridRect) {
  if (!HandleAllocated()) return;
  TRect area;
  GridRectToScreenRect(AGridRect, area, true);
  InvalidateGridArea(area);
}

void TKVclCustomGrid::InvalidateGrid() { Invalidate(); }

// The margins beside the cells lie outside the rectangles that GridRectToScreenRect gives, so they
// are repainted separately, including the line above the first row. Without margins there is
// nothing to do.
void TKVclCustomGrid::InvalidateRowEdges(const TGridRect& AGridRect) {
  if (!HandleAllocated()) return;
  const int edge = EdgeHorizontal();
  if (edge <= 0) return;
  TRect rows;
  GridRectToScreenRect(AGridRect, rows, true);
  InvalidateGridArea(Rect(0, rows.Top - FGridLineWidth, edge, rows.Bottom));
  InvalidateGridArea(Rect(ClientWidth() - edge, rows.Top - FGridLineWidth, ClientWidth(), rows.Bottom));
}

// The frame goes around the selected rows from the left edge through the margin behind the last
// column, also when single cells are selected. It is one line width taller at the top and at the
// bottom, so it lies on the lines and not on the cells.
TRect TKVclCustomGrid::CalcRowFrameRect(const TGridDrawInfo& ADrawInfo) {
  TGridRect rows = Selection();
  if (!FOptions.Contains(goRowSelect)) {
    rows.Left = 0;
    rows.Right = FColCount - 1;
  }
  TRect frame;
  GridRectToScreenRect(rows, frame, false);
  frame.Top -= ADrawInfo.Vert.EffectiveLineWidth;
  frame.Bottom += ADrawInfo.Vert.EffectiveLineWidth;
  frame.Left = 0;
  frame.Right = ADrawInfo.Horz.GridBoundary + ADrawInfo.Horz.GridBegin;
  return frame;
}

void TKVclCustomGrid::InvalidateRowFrame() {
  if (!HandleAllocated()) return;
  TGridDrawInfo info;
  CalcDrawInfo(info);
  TRect frame = CalcRowFrameRect(info);
  frame.Left = 0;
  frame.Right = ClientWidth();
  InvalidateGridArea(frame);
}

void TKVclCustomGrid::FocusChanged(bool) {
  if (CustomStyleActive())
    Invalidate();
  else
    InvalidateGridRect(Selection());
}

// Window

void TKVclCustomGrid::CreateParams(TCreateParams& AParams) {
  TCustomControl::CreateParams(AParams);
  AParams.Style |= WS_TABSTOP;
  // The bars are window styles fixed at creation, which is why SetScrollBars makes the window
  // anew.
  if (FScrollBars == TScrollStyle::ssVertical || FScrollBars == TScrollStyle::ssBoth) AParams.Style |= WS_VSCROLL;
  if (FScrollBars == TScrollStyle::ssHorizontal || FScrollBars == TScrollStyle::ssBoth) AParams.Style |= WS_HSCROLL;
  // Assigned and not added, so class styles set by the base do not remain.
  AParams.WindowClassStyle = CS_DBLCLKS;
  if (FBorderStyle == bsSingle) {
    if (Ctl3D())
      AParams.ExStyle |= WS_EX_CLIENTEDGE;
    else
      AParams.Style |= WS_BORDER;
  }
}

void TKVclCustomGrid::CreateWnd() {
  TCustomControl::CreateWnd();
  UpdateInternalDrawingStyle();
  UpdateScrollRange();
}

// Only the bars ScrollBars allows are ever shown, and a new ScrollBars makes a new window.
bool TKVclCustomGrid::ScrollBarShown(int ABar) const { return fHandle != 0 && IsScrollBarVisible(fHandle, ABar); }

TRect TKVclCustomGrid::NonClientEdges() const {
  TRect edges = TCustomControl::NonClientEdges();
  if (FBorderStyle == bsSingle) {
    // Must match the frame that PaintNonClient draws: 2 pixels for the sunken edge, 1 for the
    // plain line. Otherwise the client area would overlap the frame or leave a gap.
    const int border = Ctl3D() ? 2 : 1;
    edges.Left += border;
    edges.Top += border;
    edges.Right += border;
    edges.Bottom += border;
  }
  // The window's scroll bars are the kernel's: they lie inside this frame.
  return edges;
}

// The frame: a sunken client edge (a plain line without Ctl3D); the kernel paints the window's
// scroll bars inside it.
void TKVclCustomGrid::PaintNonClient(HDC ADC) {
  if (FBorderStyle != bsSingle) return;
  TRect frame = Rect(0, 0, Width(), Height());
  if (Ctl3D()) {
    DrawEdge(ADC, frame, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  } else {
    // The device context belongs to the caller; the empty deleter keeps the canvas from destroying
    // it.
    TCanvas canvas(std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {}));
    canvas.Brush().SetColor(clWindowFrame);
    canvas.FrameRect(frame);
  }
}

void TKVclCustomGrid::EraseBackgroundMessage(TMessage& AMessage) {
  auto* dc = reinterpret_cast<HDC>(AMessage.WParam);
  if (dc != nullptr) {
    TCanvas canvas(std::shared_ptr<TDeviceContext>(dc, [](TDeviceContext*) {}));
    const int dpi = GetDpiForWindow(Handle());
    const int width = GetSystemMetricsForDpi(SM_CXVSCROLL, dpi), height = GetSystemMetricsForDpi(SM_CYHSCROLL, dpi);
    // The square where the two scroll bars would meet, at the lower right or, right to left, at
    // the lower left.
    TRect grip = UseRightToLeftAlignment() ? Rect(0, ClientHeight() - height, width, ClientHeight())
                                           : Rect(ClientWidth() - width, ClientHeight() - height, ClientWidth(),
                                                  ClientHeight());
    canvas.Brush().SetColor(Color());
    canvas.FillRect(grip);
    EraseBackground(canvas);
  }
  // Tells the system that the background has been erased.
  AMessage.Result = 1;
}

void TKVclCustomGrid::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    // The base goes first, so the frame is drawn over whatever it painted.
    case WM_NCPAINT:
      TCustomControl::Dispatch(AMessage);
      if (AMessage.WParam != 0) PaintNonClient(reinterpret_cast<HDC>(AMessage.WParam));
      return;
    case WM_ERASEBKGND:
      EraseBackgroundMessage(AMessage);
      return;
    case WM_HSCROLL:
      ModifyScrollBar(SB_HORZ, static_cast<int>(AMessage.WParam & 0xFFFF), static_cast<int>((AMessage.WParam >> 16) & 0xFFFF),
                      true);
      return;
    case WM_VSCROLL:
      ModifyScrollBar(SB_VERT, static_cast<int>(AMessage.WParam & 0xFFFF), static_cast<int>((AMessage.WParam >> 16) & 0xFFFF),
                      true);
      return;
    case WM_SIZE:
      // The base has to process the new size first, because the scroll range is computed from the
      // client area.
      TCustomControl::Dispatch(AMessage);
      UpdateScrollRange();
      InvalidateGrid();
      return;
    case WM_DPICHANGED_BEFOREPARENT:
      if (!FScalingView) {
        FScalingView = true;
        // If the view and the current cell are still where the last density change left them, the
        // place saved before that change is kept. A window dragged back and forth between
        // densities thus returns to its first place and does not drift by a little on each change.
        const bool runGoesOn = FScalingPlaceValid && FTopLeft.X == FScalingProducedTopLeft.X &&
                               FTopLeft.Y == FScalingProducedTopLeft.Y && FCurrent.X == FScalingProducedCurrent.X &&
                               FCurrent.Y == FScalingProducedCurrent.Y;
        if (!runGoesOn) {
          FScalingTopLeft = FTopLeft;
          FScalingCurrentShown = false;
          if (HandleAllocated()) {
            TGridDrawInfo info;
            CalcDrawInfo(info);
            FScalingCurrentShown = FCurrent.X >= LeftCol() && FCurrent.X <= info.Horz.LastFullVisibleCell &&
                                   FCurrent.Y >= TopRow() && FCurrent.Y <= info.Vert.LastFullVisibleCell;
          }
        }
        // Holds the scroll range back until the matching message after the change. FScalingView
        // pairs the two, so a repeated message neither opens a second update nor closes one too
        // many.
        BeginUpdate();
      }
      return;
    case WM_DPICHANGED_AFTERPARENT:
      // As a grid opened at the density and scrolled to the same top-left cell: the range from
      // the final sizes, and the current cell in view when it was.
      if (FScalingView) {
        FScalingView = false;
        // The saved cell is limited to the present counts: at least the first cell that is not
        // fixed, at most the last one.
        MoveTopLeft(std::clamp(FScalingTopLeft.X, FFixedCols, std::max(FFixedCols, FColCount - 1)),
                    std::clamp(FScalingTopLeft.Y, FFixedRows, std::max(FFixedRows, FRowCount - 1)));
        // Ending the update computes the scroll range from the final sizes and may pull the view
        // back. The current cell is therefore brought into view after it, and the place reached is
        // remembered last.
        EndUpdate();
        if (FScalingCurrentShown) ClampInView(FCurrent);
        FScalingProducedTopLeft = FTopLeft;
        FScalingProducedCurrent = FCurrent;
        FScalingPlaceValid = true;
      }
      return;
    case CM_SHOWINGCHANGED:
    case CM_VISIBLECHANGED:
      TCustomControl::Dispatch(AMessage);
      UpdateScrollRange();
      return;
    case CM_CTL3DCHANGED:
      TCustomControl::Dispatch(AMessage);
      // The kind of border depends on Ctl3D and is set when the window is created.
      if (HandleAllocated()) RecreateWnd();
      return;
    default:
      // Input is offered to the grid first; the base gets what InputMessage does not take.
      if (!InputMessage(AMessage)) TCustomControl::Dispatch(AMessage);
  }
}

// Painting

TColor TKVclCustomGrid::GetThemedLineColor() {
  TColor color = clNone;
  ElementColor(StyleServices().GetElementDetails(tgCellNormal), ecBorderColor, color);
  return color;
}

TColor TKVclCustomGrid::GetThemedCellColor() {
  TColor color = clNone;
  ElementColor(StyleServices().GetElementDetails(tgCellNormal), ecFillColor, color);
  return color;
}

TColor TKVclCustomGrid::GetThemedFixedLineColor() {
  TColor color = clNone;
  ElementColor(StyleServices().GetElementDetails(tgFixedCellNormal), ecBorderColor, color);
  return color;
}

TColor TKVclCustomGrid::GetThemedFixedColor() {
  TColor color = clNone;
  ElementColor(StyleServices().GetElementDetails(tgFixedCellNormal), ecFillColor, color);
  return color;
}

bool TKVclCustomGrid::ShowVertLines() { return !CustomStyleActive(); }

TColor TKVclCustomGrid::GetHighlightColor() {
  switch (FInternalDrawingStyle) {
    case gdsThemed:
      return CustomStyleActive() ? StyleServices().GetStyleColor(scGrid) : clHighlight;
    case gdsGradient:
      return StyleServices().GetSystemColor(clHighlight);
    default:
      return clHighlight;
  }
}

// Cells outside the clip are skipped, so a small repaint does not run DrawCell for the whole view.
bool TKVclCustomGrid::RectVisible(const TRect& ARect) {
  return !IntersectRect(ARect, Canvas().ClipRect()).IsEmpty();
}

void TKVclCustomGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  DrawCellWithSortState(ACol, ARow, ARect, AState, {sstKxNone});
}

void TKVclCustomGrid::Paint() {
  if (UseRightToLeftAlignment())
    PaintMirrored();
  else
    PaintPass();
}

// Right to left: the pass paints left to right into a surface of the client's size, which is
// copied back mirrored, as the canvas's mirrored mapping would place each pixel.
void TKVclCustomGrid::PaintMirrored() {
  const std::shared_ptr<TDeviceContext> target = Canvas().Context();
  const int width = ClientWidth(), height = ClientHeight();
  if (!target || width <= 0 || height <= 0) return;
  auto mirror = TDeviceContext::Create(width, height);
  mirror->SetRecording(target->Recording());
  // The canvas is pointed at the off-screen surface for the length of the pass, and the target is
  // put back on both ways out. FPaintingMirrored tells the pass to keep left-to-right coordinates
  // and to collect the cells instead of drawing their contents.
  Canvas().SetContext(mirror);
  FPaintingMirrored = true;
  FDeferredCells.clear();
  try {
    PaintPass();
  } catch (...) {
    FPaintingMirrored = false;
    FDeferredCells.clear();
    Canvas().SetContext(target);
    throw;
  }
  FPaintingMirrored = false;
  Canvas().SetContext(target);
  const TPoint origin = target->Origin();
  TSurfaceRef surface = target->Surface();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Column 0 of the surface goes to the last client column: with a width of 200, x 0 lands on
      // 199. Pixels the target does not show are left alone, so the copy respects its clip.
      const int dx = origin.X + width - 1 - x, dy = origin.Y + y;
      if (target->DevicePixelVisible(dx, dy)) surface.SetRawPixel(dx, dy, mirror->Surface().RawPixel(x, y));
    }
  if (target->Recording())
    for (TCanvasCall& call : mirror->Calls()) target->Calls().push_back(std::move(call));
  const std::vector<TDeferredCell> cells = std::move(FDeferredCells);
  FDeferredCells.clear();
  // The contents are drawn after the copy, straight onto the target, since text drawn during the
  // pass would come out reversed. A cell from 10 to 50 is drawn at 150 to 190 for a width of 200,
  // with the font that its background or highlight had chosen.
  for (const TDeferredCell& cell : cells) {
    Canvas().Font().SetData(cell.Font);
    DrawCell(cell.Col, cell.Row, Rect(width - cell.Rect.Right, cell.Rect.Top, width - cell.Rect.Left, cell.Rect.Bottom),
             cell.State);
  }
}

// Paints in layers: margins, lines, the four blocks of cells, row edges, focus rectangle, empty
// area and row frame. Later layers cover earlier ones, so the order matters; the backgrounds of
// the cells, for instance, may reach over lines drawn before.
void TKVclCustomGrid::PaintPass() {
  TCanvas& canvas = Canvas();
  FInternalColor = Color();
  TColor lineColor = clSilver, fixedColor = FFixedColor, fixedBorderColor = clBlack;
  TColor color = clNone;
  // Chooses the line and cell colours for the look. In the gradient and classic looks a style
  // replaces a fallback colour just where it defines one itself, which is why ElementColor leaves
  // its output alone on failure.
  switch (FInternalDrawingStyle) {
    case gdsThemed:
      lineColor = GetThemedLineColor();
      if (StyleElements().Contains(seClient)) FInternalColor = GetThemedCellColor();
      fixedBorderColor = GetThemedFixedLineColor();
      fixedColor = GetThemedFixedColor();
      break;
    case gdsGradient: {
      const TColor light = static_cast<TColor>(0xF0F0F0);
      // Lines in the colour of the background would vanish, so a darker shade is taken then.
      lineColor = ColorToRGB(light) == ColorToRGB(Color()) ? GetShadowColor(light, -45) : light;
      fixedColor = Color();
      fixedBorderColor = GetShadowColor(light, -45);
      if (StyleEnabled()) {
        const TThemedElementDetails cell = StyleServices().GetElementDetails(tgGradientCellNormal);
        const TThemedElementDetails fixed = StyleServices().GetElementDetails(tgGradientFixedCellNormal);
        if (ElementColor(cell, ecBorderColor, color)) lineColor = color;
        if (ElementColor(cell, ecFillColor, color)) FInternalColor = color;
        if (ElementColor(fixed, ecBorderColor, color)) fixedBorderColor = color;
        if (ElementColor(fixed, ecFillColor, color)) fixedColor = color;
      }
      break;
    }
    default:
      lineColor = ColorToRGB(clSilver) == ColorToRGB(Color()) ? GetShadowColor(clSilver, -45) : clSilver;
      fixedColor = FFixedColor;
      fixedBorderColor = clBlack;
      if (StyleEnabled()) {
        const TThemedElementDetails cell = StyleServices().GetElementDetails(tgClassicCellNormal);
        const TThemedElementDetails fixed = StyleServices().GetElementDetails(tgClassicFixedCellNormal);
        if (ElementColor(cell, ecBorderColor, color)) lineColor = color;
        if (ElementColor(cell, ecFillColor, color)) FInternalColor = color;
        TColor border = clNone;
        StyleServices().GetElementColor(fixed, ecBorderColor, border);
        fixedBorderColor = border == clNone ? clBlack : border;
        if (ElementColor(fixed, ecFillColor, color)) fixedColor = color;
      }
      break;
  }

  TGridDrawInfo info;
  CalcDrawInfo(info);
  const TGridAxisDrawInfo& horz = info.Horz;
  const TGridAxisDrawInfo& vert = info.Vert;

  // The edge margins.
  canvas.Brush().SetColor(FInternalColor);
  for (const TRect& edge : {Rect(0, 0, horz.GridBegin, vert.FixedBoundary),
                            Rect(horz.GridExtent, 0, ClientWidth(), vert.FixedBoundary), Rect(0, 0, ClientWidth(), vert.GridBegin),
                            Rect(0, vert.GridExtent, ClientWidth(), ClientHeight())})
    if (!edge.IsEmpty()) canvas.FillRect(edge);

  if (horz.EffectiveLineWidth > 0 || vert.EffectiveLineWidth > 0) {
    // An upper limit for the strokes in one DrawAxisLines call: the larger number of visible cells
    // on either axis with some to spare.
    const int maxStroke = std::max(horz.LastFullVisibleCell - LeftCol() + FFixedCols,
                                   vert.LastFullVisibleCell - TopRow() + FFixedRows) + 3;
    if (ColorToRGB(FInternalColor) == ColorToRGB(clSilver)) lineColor = clGray;
    const bool fixedHorz = FOptions.Contains(goFixedHorzLine), fixedVert = FOptions.Contains(goFixedVertLine);
    // Four blocks: the fixed corner, the heading rows, the cells and the fixed columns. They start
    // at the same cells and boundaries as the DrawCells calls below, so that lines and cells meet.
    DrawLines(info, fixedHorz, fixedVert, 0, 0, Rect(horz.GridBegin, vert.GridBegin, horz.FixedBoundary, vert.FixedBoundary),
              fixedBorderColor, fixedColor, maxStroke);
    DrawLines(info, fixedHorz, fixedVert, LeftCol(), 0,
              Rect(horz.FixedBoundary, vert.GridBegin, horz.GridBoundary, vert.FixedBoundary), lineColor, FInternalColor,
              maxStroke);
    DrawLines(info, FOptions.Contains(goHorzLine), FOptions.Contains(goVertLine) && ShowVertLines(), LeftCol(), TopRow(),
              Rect(horz.FixedBoundary, vert.FixedBoundary, horz.GridBoundary, vert.GridBoundary), lineColor,
              FInternalColor, maxStroke);
    DrawLines(info, fixedHorz, fixedVert, 0, TopRow(),
              Rect(horz.GridBegin, vert.FixedBoundary, horz.FixedBoundary, vert.GridBoundary), fixedBorderColor,
              fixedColor, maxStroke);
  }

  // The first set holds the right and bottom edges, the second the left and top ones. DrawCells
  // draws the raised edge of a fixed cell in two steps from them, and sides without lines get no
  // edge.
  unsigned frameFlags1 = 0, frameFlags2 = 0;
  if (FOptions.Contains(goFixedVertLine)) {
    frameFlags1 |= BF_RIGHT;
    frameFlags2 |= BF_LEFT;
  }
  if (FOptions.Contains(goFixedHorzLine)) {
    frameFlags1 |= BF_BOTTOM;
    frameFlags2 |= BF_TOP;
  }
  const TGridDrawState fixedState{gdFixed};
  DrawCells(info, 0, 0, horz.GridBegin, vert.GridBegin, horz.FixedBoundary, vert.FixedBoundary, fixedColor, fixedState,
            frameFlags1, frameFlags2);
  // FColOffset is the pixel shift of a grid with a single column. The block starts that far to the
  // left of its boundary, so the column's beginning is scrolled away.
  DrawCells(info, LeftCol(), 0, horz.FixedBoundary - FColOffset, vert.GridBegin, horz.GridBoundary, vert.FixedBoundary,
            fixedColor, fixedState, frameFlags1, frameFlags2);
  DrawCells(info, 0, TopRow(), horz.GridBegin, vert.FixedBoundary, horz.FixedBoundary, vert.GridBoundary, fixedColor,
            fixedState, frameFlags1, frameFlags2);
  DrawCells(info, LeftCol(), TopRow(), horz.FixedBoundary - FColOffset, vert.FixedBoundary, horz.GridBoundary,
            vert.GridBoundary, FInternalColor, TGridDrawState{}, frameFlags1, frameFlags2);

  DrawRowEdges(info);

  const bool designing = ComponentState().Contains(csDesigning);
  // With row select the focus is shown once around the whole row; DrawCells leaves out the
  // rectangle around the single cell in that case.
  if (!designing && FOptions.Contains(goRowSelect) && FDefaultDrawing && Focused() && ShowRowSelectFocusRect()) {
    TRect focus;
    GridRectToScreenRect(Selection(), focus, false);
    DrawFocusRectangle(focus, FInternalDrawingStyle == gdsThemed && kWindows6OrLater && !CustomStyleActive());
  }

  if (!StyleElements().Contains(seClient)) FInternalColor = Color();

  // Fills what lies behind the last column and below the last row, when the cells end before the
  // grid's extent.
  canvas.Brush().SetColor(FInternalDrawingStyle == gdsThemed ? GetThemedCellColor() : GetEmptyAreaColor());
  if (horz.GridBoundary < horz.GridExtent) {
    const int edge = EdgeHorizontal();
    canvas.FillRect(Rect(edge + horz.GridBoundary, 0, edge + horz.GridExtent, ClientHeight()));
    if (horz.GridBegin > 0 && vert.FixedBoundary > 0) canvas.FillRect(Rect(0, 0, horz.GridBegin, vert.FixedBoundary));
    canvas.FillRect(Rect(horz.GridBoundary, 0, ClientWidth(), vert.FixedBoundary));
  }
  if (vert.GridBoundary < vert.GridExtent) canvas.FillRect(Rect(0, vert.GridBoundary, ClientWidth(), ClientHeight()));

  // Drawn last so that neither cells nor empty area cover it.
  if (HasRowFrame()) DrawRowFrame(info);
}

void TKVclCustomGrid::DrawFocusRectangle(const TRect& ARect, bool AShrink) {
  TRect focus = ARect;
  if (AShrink) focus.Inflate(-1, -1);
  if (CustomStyleActive() && DoubleBuffered() && UseRightToLeftAlignment() && !FPaintingMirrored) focus.Offset(1, 0);
  Canvas().DrawFocusRect(focus);
}

void TKVclCustomGrid::DrawLines(const TGridDrawInfo& ADrawInfo, bool ADoHorz, bool ADoVert, int ACol, int ARow,
                                const TRect& ABounds, TColor AOnColor, TColor AOffColor, int AMaxStroke) {
  if (ABounds.Left == ABounds.Right || ABounds.Top == ABounds.Bottom) return;
  auto vertical = [&] {
    if (ShowVertLines())
      DrawAxisLines(ADrawInfo, ADrawInfo.Horz, ACol, true, ABounds, ADoVert ? AOnColor : AOffColor, AMaxStroke);
  };
  auto horizontal = [&] {
    DrawAxisLines(ADrawInfo, ADrawInfo.Vert, ARow, false, ABounds, ADoHorz ? AOnColor : AOffColor, AMaxStroke);
  };
  // At a crossing the direction drawn last wins. Horizontal lines that are switched on go last;
  // switched off they are painted in the cell colour and go first, so that they do not cut through
  // the vertical ones.
  if (ADoHorz) {
    vertical();
    horizontal();
  } else {
    horizontal();
    vertical();
  }
}

void TKVclCustomGrid::DrawAxisLines(const TGridDrawInfo&, const TGridAxisDrawInfo& AAxis, int ACell, bool AVertical,
                                    const TRect& ABounds, TColor AColor, int AMaxStroke) {
  if (AAxis.EffectiveLineWidth == 0) return;
  TCanvas& canvas = Canvas();
  // A mirrored mapping puts a line one pixel off from the cells it divides; the pass mirrors by
  // copying pixels instead, which needs no such shift.
  const bool rtl = UseRightToLeftAlignment() && !FPaintingMirrored;
  canvas.Pen().SetWidth(FGridLineWidth);
  canvas.Pen().SetColor(AColor);
  canvas.Pen().SetStyle(psSolid);
  const int majorStart = AVertical ? ABounds.Left : ABounds.Top;
  const int majorStop = (AVertical ? ABounds.Right : ABounds.Bottom) + AAxis.EffectiveLineWidth;
  const int minorStart = AVertical ? ABounds.Top : ABounds.Left;
  int minorStop = AVertical ? ABounds.Bottom : ABounds.Right;
  if (rtl) ++minorStop;
  // The centre of the line after the first cell: with the bounds at 0, an extent of 64 and lines
  // of 1 it is 64, the pixel right behind the cell's 0 to 63.
  int line = majorStart + AAxis.EffectiveLineWidth / 2 + AAxis.GetExtent(ACell);
  if (rtl && AVertical) ++line;
  std::vector<TPoint> points;
  std::vector<int> counts;
  int cell = ACell;
  // Collects two points per stroke and steps from line to line by the extent of the next cell. The
  // walk ends at the bounds, after the last whole cell or at AMaxStroke, whichever comes first.
  do {
    points.push_back(AVertical ? Point(line, minorStart) : Point(minorStart, line));
    points.push_back(AVertical ? Point(line, minorStop) : Point(minorStop, line));
    counts.push_back(2);
    int step = 0;
    // Hidden cells have no stroke of their own.
    do {
      ++cell;
      const int extent = AAxis.GetExtent(cell);
      step = extent == -1 ? 0 : extent + AAxis.EffectiveLineWidth;
    } while (step <= 0 && cell <= AAxis.LastFullVisibleCell);
    line += step;
  } while (line <= majorStop && cell <= AAxis.LastFullVisibleCell && static_cast<int>(counts.size()) <= AMaxStroke);
  if (FGridLineWidth <= 1) {
    canvas.PolyPolyline(points, counts);
    return;
  }
  // A geometric solid pen with flat ends and mitred joins: each stroke covers exactly its line
  // width across and its length along.
  constexpr int kGeometricFlatPen = 0x00010000 | 0x00000200 | 0x00002000;
  canvas.Record(u"ExtCreatePen", {kGeometricFlatPen, FGridLineWidth, static_cast<int>(AColor)});
  std::vector<int> args;
  for (const TPoint& p : points) {
    args.push_back(p.X);
    args.push_back(p.Y);
  }
  canvas.Record(u"PolyPolyline", args);
  HDC dc = canvas.Handle();
  // The wide lines are filled as rectangles, but the recording already holds them as one polyline
  // call. Recording is off meanwhile so they do not appear twice, and the earlier setting is
  // restored.
  const bool recording = dc->Recording();
  dc->SetRecording(false);
  const TColor savedBrush = canvas.Brush().Color();
  canvas.Brush().SetColor(AColor);
  // With a width of 3 the half is 1, so a line at 64 covers the pixels 63 to 65.
  const int half = FGridLineWidth / 2;
  for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
    const TPoint a = points[i], b = points[i + 1];
    if (AVertical)
      canvas.FillRect(Rect(a.X - half, std::min(a.Y, b.Y), a.X - half + FGridLineWidth, std::max(a.Y, b.Y)));
    else
      canvas.FillRect(Rect(std::min(a.X, b.X), a.Y - half, std::max(a.X, b.X), a.Y - half + FGridLineWidth));
  }
  canvas.Brush().SetColor(savedBrush);
  dc->SetRecording(recording);
}

// Paints one block of cells from ACol, ARow until the stop position or the last cell is reached.
// For a visible cell it gathers the state, paints the background or the highlight, hands the
// contents to DrawCell and adds edge and focus rectangle. Positions advance also for cells outside
// the clip, since the following ones depend on them.
void TKVclCustomGrid::DrawCells(const TGridDrawInfo& ADrawInfo, int ACol, int ARow, int AStartX, int AStartY,
                                int AStopX, int AStopY, TColor AColor, TGridDrawState AIncludeDrawState,
                                unsigned AFrameFlags1, unsigned AFrameFlags2) {
  TCanvas& canvas = Canvas();
  const bool designing = ComponentState().Contains(csDesigning);
  const bool focusedGrid = IsActiveControl();
  const TGridRect selection = Selection();
  const bool custom = CustomStyleActive();
  int top = AStartY;
  for (int row = ARow; top < AStopY && row < FRowCount; ++row) {
    // A hidden row takes no place, as the layout and the hit test count it.
    if (GetRowHeights(row) == -1) continue;
    const int bottom = top + GetRowHeights(row);
    int left = AStartX;
    for (int col = ACol; left < AStopX && col < FColCount; ++col) {
      const int width = GetColWidths(col);
      if (width == -1) continue;
      const TRect where = Rect(left, top, left + width, bottom);
      if (where.Right > where.Left && RectVisible(where)) {
        TGridDrawState state = AIncludeDrawState;
        if (FOptions.Contains(goFixedHotTrack) && PointInGridRect(col, row, FHotTrackCell.Rect)) {
          state.Include(gdHotTrack);
          if (FHotTrackCell.Pressed) state.Include(gdPressed);
        }
        if (focusedGrid && row == Row() && col == Col()) {
          SetCaretPos(where.Left, where.Top);
          state.Include(gdFocused);
        }
        if (PointInGridRect(col, row, selection)) state.Include(gdSelected);
        // The cell under an open editor is not painted, as the editor covers it.
        const bool editing = state.Contains(gdFocused) && FOptions.Contains(goEditing) && FEditorMode && !designing;
        if (!editing) {
          // Backgrounds and highlights change the font colour, so the grid's font is restored for
          // each cell.
          canvas.Font().Assign(&Font());
          if (FDefaultDrawing || designing) {
            // A selected cell that also has the focus gets the plain background, which sets it
            // apart from the rest of the range, unless an option asks for the highlight there too.
            if (state.Contains(gdSelected) &&
                (!state.Contains(gdFocused) || FOptions.Contains(goDrawFocusSelected) || FOptions.Contains(goRowSelect)))
              DrawCellHighlight(where, state, col, row);
            else
              DrawCellBackground(where, AColor, state, col, row, {sstKxNone});
          }
          TRect cellRect = where;
          // The contents of a pressed cell shift by a pixel to the right and down; the background
          // stays in place.
          if (state.Contains(gdPressed)) cellRect.Offset(1, 1);
          if (FPaintingMirrored)
            FDeferredCells.push_back({col, row, cellRect, state, canvas.Font().Data()});
          else
            DrawCell(col, row, cellRect, state);
          // The raised edge belongs to the classic look without a custom style and is left out for
          // a pressed cell, which DrawCellBackground draws sunken.
          if (FDefaultDrawing && state.Contains(gdFixed) && Ctl3D() && (AFrameFlags1 | AFrameFlags2) != 0 &&
              FInternalDrawingStyle == gdsClassic && !state.Contains(gdPressed) && !custom) {
            TRect edge = where;
            // Where no edge is drawn on the right, the rectangle takes in the line's width, so the
            // remaining edges run on without gaps between neighbours. The same goes for the bottom
            // when just that edge is missing.
            if ((AFrameFlags1 & BF_RIGHT) == 0)
              edge.Right += ADrawInfo.Horz.EffectiveLineWidth;
            else if ((AFrameFlags1 & BF_BOTTOM) == 0)
              edge.Bottom += ADrawInfo.Vert.EffectiveLineWidth;
            TRect first = edge;
            DrawEdge(canvas.Handle(), first, BDR_RAISEDINNER, AFrameFlags1);
            TRect second = edge;
            DrawEdge(canvas.Handle(), second, BDR_RAISEDINNER, AFrameFlags2);
            canvas.Record(u"DrawEdge", {edge.Left, edge.Top, edge.Right, edge.Bottom, static_cast<int>(AFrameFlags1),
                                        static_cast<int>(AFrameFlags2)});
          }
          const bool editorAlways = FOptions.Contains(goEditing) && FOptions.Contains(goAlwaysShowEditor);
          if (FDefaultDrawing && !designing && state.Contains(gdFocused) && !editorAlways &&
              !FOptions.Contains(goRowSelect) && (!custom || !FOptions.Contains(goDrawFocusSelected)))
            DrawFocusRectangle(where, FInternalDrawingStyle == gdsThemed && kWindows6OrLater && !custom);
        }
      }
      left = where.Right + ADrawInfo.Horz.EffectiveLineWidth;
    }
    top = bottom + ADrawInfo.Vert.EffectiveLineWidth;
  }
}

// Walks the scrolled rows exactly as DrawCells does, with the same steps for hidden rows and
// lines, so the pieces in the left and right margins stay level with their rows.
void TKVclCustomGrid::DrawRowEdges(const TGridDrawInfo& ADrawInfo) {
  const int edge = EdgeHorizontal();
  int top = ADrawInfo.Vert.FixedBoundary;
  for (int row = TopRow(); top < ADrawInfo.Vert.GridBoundary && row < FRowCount; ++row) {
    if (GetRowHeights(row) == -1) continue;
    const int bottom = top + GetRowHeights(row);
    const TRect left = Rect(0, top, edge, bottom);
    const TRect right = Rect(ADrawInfo.Horz.GridBoundary, top, ADrawInfo.Horz.GridBoundary + edge, bottom);
    if (!left.IsEmpty() && RectVisible(left)) DrawRowEdge(left, row, true, ADrawInfo.Vert.EffectiveLineWidth);
    if (!right.IsEmpty() && RectVisible(right)) DrawRowEdge(right, row, false, ADrawInfo.Vert.EffectiveLineWidth);
    top = bottom + ADrawInfo.Vert.EffectiveLineWidth;
  }
}

void TKVclCustomGrid::DrawRowFrame(const TGridDrawInfo& ADrawInfo) {
  const TRect frame = CalcRowFrameRect(ADrawInfo);
  TCanvas& canvas = Canvas();
  canvas.Pen().SetColor(GetRowFrameColor());
  canvas.Pen().SetWidth(1);
  canvas.Brush().SetStyle(bsClear);
  canvas.RoundRect(frame.Left, frame.Top, frame.Right, frame.Bottom, 2, 2);
}

void TKVclCustomGrid::DrawCellBackground(const TRect& ARect, TColor AColor, TGridDrawState AState, int ACol, int ARow,
                                         TKxSortState ASortState) {
  TCanvas& canvas = Canvas();
  const bool custom = CustomStyleActive();
  const bool hot = AState.Contains(gdHotTrack), pressed = AState.Contains(gdPressed);
  TRect rect = ARect;
  TColor color = clNone;
  if (FInternalDrawingStyle == gdsThemed && AState.Contains(gdFixed)) {
    // The heading is painted a pixel beyond its cell, over the lines around it.
    if (!custom) {
      rect.Top -= 1;
      rect.Bottom += 1;
    }
    rect.Left = std::max(rect.Left, 0);
    rect.Right += 1;
    if (ARow == 0) {
      if (custom) rect.Bottom += 1;
      static constexpr TThemedHeader kHeader[2][2] = {{thHeaderItemNormal, thHeaderItemPressed},
                                                      {thHeaderItemHot, thHeaderItemPressed}};
      // A sorted column's heading looks pressed, whether the mouse is on it or not.
      const TThemedHeader item = ASortState.Contains(sstKxUp) || ASortState.Contains(sstKxDown)
                                     ? thHeaderItemPressed
                                     : kHeader[hot ? 1 : 0][pressed ? 1 : 0];
      const TThemedElementDetails details = StyleServices().GetElementDetails(item);
      HDC dc = canvas.Handle();
      // The device context is saved around the call so that changes made while drawing the element
      // do not reach the cells that follow.
      const int saved = dc->SaveDC();
      StyleServices().DrawElement(dc, details, rect, &ARect);
      dc->RestoreDC(saved);
      if (ElementColor(details, ecTextColor, color)) canvas.Font().SetColor(color);
    } else {
      // The first cell fills the width of the fixed columns together, lines included: columns of
      // 20 and 30 with lines of 1 give 52. Hidden columns add nothing.
      if (ACol == 0) {
        int total = 0;
        for (int i = 0; i < FFixedCols; ++i) {
          const int width = GetColWidths(i);
          if (width > 0) total += width + (ShowVertLines() ? FGridLineWidth : 0);
        }
        rect.Right = std::max(rect.Right, rect.Left + total);
      }
      canvas.Brush().SetStyle(bsSolid);
      canvas.Brush().SetColor(AColor);
      canvas.FillRect(rect);
    }
  } else if (FInternalDrawingStyle == gdsGradient && AState.Contains(gdFixed)) {
    // Without a line between the cells the fill reaches one pixel further to the right or down.
    if (!FOptions.Contains(goFixedVertLine)) rect.Right += 1;
    if (!FOptions.Contains(goFixedHorzLine)) rect.Bottom += 1;
    TColor start = FGradientStartColor, end = FGradientEndColor;
    // A pressed cell runs the gradient the other way round; a hot one uses lighter colours.
    // Colours defined by the style replace either of them.
    if (pressed) std::swap(start, end);
    if (hot && !pressed) {
      start = GetHighLightColor(start, 19);
      end = GetHighLightColor(end, 19);
    }
    if (StyleEnabled()) {
      static constexpr TThemedGrid kFixed[2][2] = {{tgGradientFixedCellNormal, tgGradientFixedCellPressed},
                                                   {tgGradientFixedCellHot, tgGradientFixedCellPressed}};
      const TThemedElementDetails details = StyleServices().GetElementDetails(kFixed[hot ? 1 : 0][pressed ? 1 : 0]);
      if (ElementColor(details, ecGradientColor1, color)) start = color;
      if (ElementColor(details, ecGradientColor2, color)) end = color;
      if (ElementColor(details, ecTextColor, color)) canvas.Font().SetColor(color);
    }
    GradientFillCanvas(canvas, start, end, rect, gdVertical);
  } else {
    TThemedElementDetails details;
    bool haveDetails = false;
    if (StyleEnabled()) {
      if (FInternalDrawingStyle == gdsClassic && AState.Contains(gdFixed)) {
        static constexpr TThemedGrid kFixed[2][2] = {{tgClassicFixedCellNormal, tgClassicFixedCellPressed},
                                                     {tgClassicFixedCellHot, tgClassicFixedCellPressed}};
        details = StyleServices().GetElementDetails(kFixed[hot ? 1 : 0][pressed ? 1 : 0]);
      } else {
        const bool selectedLook = AState.Contains(gdSelected) && FOptions.Contains(goDrawFocusSelected);
        // Indexed by FInternalDrawingStyle, so the rows must stay in the order of its values:
        // classic, themed, gradient. The tables in DrawCellHighlight depend on the same order.
        static constexpr TThemedGrid kNormal[3][2] = {{tgClassicCellNormal, tgClassicCellSelected},
                                                      {tgCellNormal, tgCellSelected},
                                                      {tgGradientCellNormal, tgGradientCellSelected}};
        details = StyleServices().GetElementDetails(kNormal[FInternalDrawingStyle][selectedLook ? 1 : 0]);
      }
      haveDetails = true;
      if (StyleElements().Contains(seClient) && ElementColor(details, ecFillColor, color)) AColor = color;
    }
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(AColor);
    canvas.FillRect(rect);
    if (pressed && !custom) {
      TRect sunken = rect;
      sunken.Right -= 1;
      sunken.Bottom -= 1;
      DrawEdge(canvas.Handle(), sunken, BDR_SUNKENINNER, BF_TOPLEFT);
      // Rebuilt for the second call, so that it starts from the same rectangle as the first.
      sunken = Rect(rect.Left, rect.Top, rect.Right - 1, rect.Bottom - 1);
      DrawEdge(canvas.Handle(), sunken, BDR_SUNKENINNER, BF_BOTTOMRIGHT);
    }
    if (haveDetails && StyleElements().Contains(seFont) && ElementColor(details, ecTextColor, color))
      canvas.Font().SetColor(color);
  }
  // Left clear so that text drawn next does not fill its own background over this one.
  canvas.Brush().SetStyle(bsClear);
}

void TKVclCustomGrid::DrawCellHighlight(const TRect& ARect, TGridDrawState AState, int ACol, int) {
  TCanvas& canvas = Canvas();
  const bool custom = CustomStyleActive();
  static constexpr TThemedGrid kSelected[3] = {tgClassicCellSelected, tgCellSelected, tgGradientCellSelected};
  static constexpr TThemedGrid kLeft[3] = {tgClassicCellRowSelectedLeft, tgCellRowSelectedLeft,
                                           tgGradientCellRowSelectedLeft};
  static constexpr TThemedGrid kCenter[3] = {tgClassicCellRowSelectedCenter, tgCellRowSelectedCenter,
                                             tgGradientCellRowSelectedCenter};
  static constexpr TThemedGrid kRight[3] = {tgClassicCellRowSelectedRight, tgCellRowSelectedRight,
                                            tgGradientCellRowSelectedRight};
  const int style = FInternalDrawingStyle;
  const bool rowLook = FOptions.Contains(goRowSelect) || AState.Contains(gdRowSelected);
  TThemedGrid element = kSelected[style];
  TRect wide = ARect;
  if (StyleEnabled() && rowLook) {
    // In a selected row the element is drawn 4 pixels wider than the cell on the sides where the
    // row goes on, and clipped to the cell in the themed look. Its ends thus fall outside and the
    // cells read as one bar. The first column after the fixed ones keeps its left end, the last
    // one its right end.
    if (ACol > FFixedCols && ACol < FColCount - 1) {
      element = kCenter[style];
      wide.Left -= 4;
      wide.Right += 4;
    } else if (ACol == FFixedCols) {
      element = kLeft[style];
      wide.Right += 4;
    } else if (ACol == FColCount - 1) {
      element = kRight[style];
      wide.Left -= 4;
    }
  }
  const TThemedElementDetails details = StyleServices().GetElementDetails(element);
  TColor color = clNone;
  switch (FInternalDrawingStyle) {
    case gdsThemed:
      canvas.Brush().SetStyle(bsSolid);
      if (custom)
        canvas.Brush().SetColor(StyleServices().GetStyleColor(scGrid));
      else if (!kWindows6OrLater)
        canvas.Brush().SetColor(clHighlight);
      canvas.FillRect(ARect);
      if (custom) {
        // With a custom style the cell has been filled with the style's colour and no element is
        // drawn over it.
        if (UseRightToLeftAlignment()) wide.Offset(1, 0);
        break;
      }
      StyleServices().DrawElement(canvas.Handle(), details, wide, &ARect);
      canvas.Font().SetColor(ElementColor(details, ecTextColor, color) ? color : clHighlightText);
      break;
    case gdsGradient: {
      canvas.Brush().SetColor(StyleServices().GetSystemColor(clHighlight));
      canvas.FrameRect(ARect);
      TRect inner = ARect;
      // In a row the border is kept free above and below, and at the sides just at the two ends of
      // the row. A single cell keeps its border on all four sides.
      if (rowLook) {
        inner.Top += 1;
        inner.Bottom -= 1;
        if (ACol == FFixedCols) inner.Left += 1;
        if (ACol == FColCount - 1) inner.Right -= 1;
      } else {
        inner.Inflate(-1, -1);
      }
      TColor start = GetShadowColor(clHighlight, -45), end = GetShadowColor(clHighlight, -10);
      if (ElementColor(details, ecGradientColor1, color)) start = color;
      if (ElementColor(details, ecGradientColor2, color)) end = color;
      canvas.Font().SetColor(ElementColor(details, ecTextColor, color) ? color : clHighlightText);
      GradientFillCanvas(canvas, start, end, inner, gdVertical);
      break;
    }
    default: {
      TColor brush = clHighlight, font = clHighlightText;
      if (StyleEnabled()) {
        if (ElementColor(details, ecFillColor, color)) brush = color;
        if (ElementColor(details, ecTextColor, color)) font = color;
      }
      canvas.Brush().SetStyle(bsSolid);
      canvas.Brush().SetColor(brush);
      canvas.Font().SetColor(font);
      canvas.FillRect(ARect);
      // Returns with the brush still solid, whereas the other two looks leave it clear.
      return;
    }
  }
  canvas.Brush().SetStyle(bsClear);
}

// A dotted exclusive-or line AWidth pixels wide, as strokes of one pixel side by side (the
// canvas draws exclusive-or pens one pixel wide). Without a paint in progress the line goes to
// the window's surface, at the client area's place in it.
void TKVclCustomGrid::DrawXorLine(TPoint AFrom, TPoint ATo, int AWidth) {
  TCanvas& canvas = Canvas();
  std::shared_ptr<TDeviceContext> window;
  TWinControl* root = this;
  while (root->Parent() != nullptr) root = root->Parent();
  // Outside a paint the canvas has no context and borrows the window's. Its origin is moved to the
  // client area and its clip set to it, so the same coordinates work in both cases and the line
  // cannot reach beyond the grid.
  const bool borrowed = !canvas.HandleAllocated();
  if (borrowed) {
    if (!HandleAllocated() || DisplayBackend() == nullptr || !root->HandleAllocated()) return;
    window = DisplayBackend()->WindowContext(root->Handle());
    if (!window) return;
    window->SaveDC();
    const TPoint client = ClientOrigin();
    window->SetOrigin(Point(client.X - root->Left(), client.Y - root->Top()));
    window->IntersectClipRect(ClientRect());
    canvas.SetContext(window);
  }
  const TPenData saved = canvas.Pen().Data();
  canvas.Pen().SetStyle(psDot);
  canvas.Pen().SetMode(pmXor);
  canvas.Pen().SetColor(clWhite);
  canvas.Pen().SetWidth(1);
  const bool vertical = AFrom.X == ATo.X;
  const int width = std::max(AWidth, 1);
  // Spreads the strokes around the given line: a width of 5 runs from -2 to 2, a width of 2 from
  // -1 to 0.
  for (int i = -(width / 2); i < width - width / 2; ++i) {
    canvas.MoveTo(AFrom.X + (vertical ? i : 0), AFrom.Y + (vertical ? 0 : i));
    canvas.LineTo(ATo.X + (vertical ? i : 0), ATo.Y + (vertical ? 0 : i));
  }
  canvas.Pen().SetStyle(saved.Style);
  canvas.Pen().SetMode(saved.Mode);
  canvas.Pen().SetColor(saved.Color);
  canvas.Pen().SetWidth(saved.Width);
  if (borrowed) {
    // The context is given back before its state is restored, and the window is presented at once
    // because no paint will follow to show the line.
    canvas.SetContext(nullptr);
    window->RestoreDC(-1);
    DisplayBackend()->Present(root->Handle(), root->BoundsRect());
  }
}

// The line is drawn by exclusive or, so a second call with the same position and layout removes
// it. FSizingPos must not change between the two.
void TKVclCustomGrid::DrawSizingLine(const TGridDrawInfo& ADrawInfo) {
  const TCustomForm* form = GetParentForm(this);
  // One pixel at 96 per inch; at 144 the 1.5 is rounded to 2.
  const int width = MulDiv(1, form != nullptr ? form->PixelsPerInch() : Screen()->PixelsPerInch(), 96);
  if (FGridState == gsRowSizing) {
    if (UseRightToLeftAlignment())
      DrawXorLine(Point(ADrawInfo.Horz.GridExtent, FSizingPos),
                  Point(ADrawInfo.Horz.GridExtent - ADrawInfo.Horz.GridBoundary, FSizingPos), width);
    else
      DrawXorLine(Point(0, FSizingPos), Point(ADrawInfo.Horz.GridBoundary, FSizingPos), width);
  } else {
    DrawXorLine(Point(FSizingPos, 0), Point(FSizingPos, ADrawInfo.Vert.GridBoundary), width);
  }
}

// The bar stands on the edge where the moved row or column will go in: behind the target when
// moving to a higher index, before it otherwise. As with the sizing line, drawing it again with
// unchanged positions removes it.
void TKVclCustomGrid::DrawMove() {
  constexpr int kWidth = 5;
  if (FGridState == gsRowMoving) {
    const TRect cell = CellRect(0, FMovePos);
    const int y = FMoveIndex < FMovePos ? cell.Bottom : cell.Top;
    DrawXorLine(Point(0, y), Point(ClientWidth(), y), kWidth);
  } else {
    const TRect cell = CellRect(FMovePos, 0);
    bool after = FMoveIndex < FMovePos;
    // Right to left, the far edge of a column is its left one.
    if (UseRightToLeftAlignment()) after = !after;
    const int x = after ? cell.Right : cell.Left;
    DrawXorLine(Point(x, 0), Point(x, ClientHeight()), kWidth);
  }
}

// Scrolling

void TKVclCustomGrid::MoveTopLeft(int ALeft, int ATop) {
  if (ALeft == FTopLeft.X && ATop == FTopLeft.Y) return;
  // Pending painting is finished with the old position, because TopLeftMoved shifts the pixels on
  // screen and would carry outdated ones along.
  Update();
  const TGridCoord oldTopLeft = FTopLeft;
  FTopLeft = {ALeft, ATop};
  TopLeftMoved(oldTopLeft);
}

// Scrolls no further than needed. A cell before the view becomes the first one. For a cell behind
// it CalcMaxTopLeft finds the first cell that still shows it whole: with the numbers in
// MaxCellSearch, going to cell 9 makes 7 the first. Each axis is decided on its own.
void TKVclCustomGrid::ClampInView(const TGridCoord& ACoord) {
  if (!HandleAllocated()) return;
  TGridDrawInfo info;
  CalcDrawInfo(info);
  if (ACoord.X > info.Horz.LastFullVisibleCell || ACoord.Y > info.Vert.LastFullVisibleCell || ACoord.X < LeftCol() ||
      ACoord.Y < TopRow()) {
    const TGridCoord oldTopLeft = FTopLeft;
    const TGridCoord maxTopLeft = CalcMaxTopLeft(ACoord, info);
    Update();
    if (ACoord.X < LeftCol())
      FTopLeft.X = ACoord.X;
    else if (ACoord.X > info.Horz.LastFullVisibleCell)
      FTopLeft.X = maxTopLeft.X;
    if (ACoord.Y < TopRow())
      FTopLeft.Y = ACoord.Y;
    else if (ACoord.Y > info.Vert.LastFullVisibleCell)
      FTopLeft.Y = maxTopLeft.Y;
    TopLeftMoved(oldTopLeft);
  }
}

void TKVclCustomGrid::TopLeftMoved(const TGridCoord& AOldTopLeft) {
  UpdateScrollPos();
  TGridDrawInfo info;
  CalcDrawInfo(info);
  auto calcScroll = [&](const TGridAxisDrawInfo& AAxis, int AOld, int ACurrent, int& AAmount) {
    AAmount = 0;
    if (AOld == ACurrent) return true;
    // Sums the extents between the old and the new first cell. Going from 3 to 5 with 65 pixels
    // per cell gives 130 and, as the contents move back, -130.
    for (int i = std::min(AOld, ACurrent); i < std::max(AOld, ACurrent); ++i) {
      const int extent = AAxis.GetExtent(i);
      if (extent >= 0) AAmount += extent + AAxis.EffectiveLineWidth;
    }
    // More than the scrolled part holds: no old pixel can be reused, so the grid is repainted and
    // ScrollDataInfo is not called for either axis.
    if (AAmount > AAxis.GridBoundary - AAxis.FixedBoundary) {
      InvalidateGrid();
      return false;
    }
    if (AOld < ACurrent) AAmount = -AAmount;
    return true;
  };
  int dx = 0, dy = 0;
  const bool horz = calcScroll(info.Horz, AOldTopLeft.X, FTopLeft.X, dx);
  const bool vert = calcScroll(info.Vert, AOldTopLeft.Y, FTopLeft.Y, dy);
  if (horz && vert) ScrollDataInfo(dx, dy, info);
  TopLeftChanged();
}

void TKVclCustomGrid::TopLeftChanged() {
  if (FEditorMode) InvalidateEditor();
}

void TKVclCustomGrid::ScrollData(int DX, int DY) {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  ScrollDataInfo(DX, DY, info);
}

void TKVclCustomGrid::ScrollDataInfo(int DX, int DY, const TGridDrawInfo& ADrawInfo) {
  const TGridAxisDrawInfo& horz = ADrawInfo.Horz;
  const TGridAxisDrawInfo& vert = ADrawInfo.Vert;
  const unsigned flags = SW_INVALIDATE | (FDefaultDrawing ? 0u : SW_ERASE);
  const int edge = EdgeHorizontal();
  // A move on both axes needs three areas: the heading rows shift sideways, the fixed columns up
  // or down, and the cells both ways. The fixed corner stays.
  if (DX != 0 && DY != 0) {
    ScrollGridArea(DX, 0, Rect(horz.FixedBoundary, 0, edge + horz.GridExtent, vert.FixedBoundary), flags);
    ScrollGridArea(0, DY, Rect(0, vert.FixedBoundary, horz.FixedBoundary, vert.GridExtent), flags);
    ScrollGridArea(DX, DY, Rect(horz.FixedBoundary, vert.FixedBoundary, edge + horz.GridExtent, vert.GridExtent), flags);
  } else if (DY != 0) {
    ScrollGridArea(0, DY, Rect(0, vert.FixedBoundary, edge + horz.GridExtent, vert.GridExtent), flags);
  } else if (DX != 0) {
    if (UseRightToLeftAlignment()) {
      // Right to left, the area is mirrored and the contents move the opposite way.
      ScrollGridArea(-DX, 0, Rect(ClientWidth() - horz.GridExtent, 0, ClientWidth() - horz.FixedBoundary, vert.GridExtent),
                     flags);
    } else {
      ScrollGridArea(DX, 0, Rect(horz.FixedBoundary, 0, horz.GridExtent, vert.GridExtent), flags);
      // The columns that the edge margin covered show again.
      int sum = 0, first = FColCount;
      for (int col = FColCount - 1; col >= 0; --col) {
        sum += std::max(GetColWidths(col), 0);
        if (sum > edge) {
          first = col + 1;
          break;
        }
      }
      if (first <= FColCount - 1) {
        InvalidateGridRect(GridRect(first, 0, FColCount - 1, FRowCount - 1));
        InvalidateRowEdges(GridRect(first, 0, FColCount - 1, FRowCount - 1));
      }
    }
  }
  if (FOptions.Contains(goRowSelect) && DX != 0) {
    // Keeps the rule set in MoveCurrent that with row select the current column is the first
    // visible one. The row is then repainted, since its look depends on the columns in view.
    FCurrent.X = LeftCol();
    if (HasRowFrame()) {
      InvalidateRowFrame();
    } else {
      TRect selection;
      GridRectToScreenRect(Selection(), selection, false);
      InvalidateGridArea(selection);
    }
  }
}

void TKVclCustomGrid::SetScrollRange(int ABar, int AMax) {
  if (!HandleAllocated()) return;
  TScrollInfo info;
  info.fMask = SIF_RANGE;
  info.nMin = 0;
  info.nMax = AMax;
  SetScrollInfo(Handle(), ABar, info, true);
  // An empty range hides the bar, as the platform's window scroll bars do.
  ShowScrollBar(Handle(), ABar, AMax > 0);
}

void TKVclCustomGrid::SetScrollPosition(int ABar, int APos) {
  TScrollInfo info;
  info.fMask = SIF_POS;
  GetScrollInfo(Handle(), ABar, info);
  // An unchanged position is not set again, which spares the bar a redraw.
  if (info.nPos == APos) return;
  info.fMask = SIF_POS;
  info.nPos = APos;
  SetScrollInfo(Handle(), ABar, info, true);
  if (CustomStyleActive()) Invalidate();
}

// Decides which bars are needed and pulls FTopLeft back when the cells now fit with less
// scrolling. One bar takes space from the other axis, so the horizontal range is set first, then
// the vertical one, and the horizontal one again if the width turned out different.
void TKVclCustomGrid::UpdateScrollRange() {
  if (FScrollBars == TScrollStyle::ssNone || !HandleAllocated() || !Showing() || IsUpdating()) return;
  TGridDrawInfo info;
  info.Horz.GridBegin = EdgeHorizontal();
  // The bars are as wide as the window's density makes them.
  const int dpi = GetDpiForWindow(Handle());
  // Starts from the width without a vertical bar: if one is shown at the moment, its width is
  // added back. The height is treated likewise.
  info.Horz.GridExtent =
      ClientWidth() - EdgeHorizontal() + (ScrollBarShown(SB_VERT) ? GetSystemMetricsForDpi(SM_CXVSCROLL, dpi) : 0);
  info.Vert.GridBegin = EdgeVertical();
  info.Vert.GridExtent =
      ClientHeight() - EdgeVertical() + (ScrollBarShown(SB_HORZ) ? GetSystemMetricsForDpi(SM_CYHSCROLL, dpi) : 0);
  const int horzExtentUsed = info.Horz.GridExtent;
  TGridCoord oldTopLeft = FTopLeft;
  const TScrollStyle oldScrollBars = FScrollBars;
  const bool horzBar = oldScrollBars == TScrollStyle::ssHorizontal || oldScrollBars == TScrollStyle::ssBoth;
  const bool vertBar = oldScrollBars == TScrollStyle::ssVertical || oldScrollBars == TScrollStyle::ssBoth;
  bool updated = false;
  TGridCoord maxTopLeft;
  int max = 0;
  auto horizontal = [&] {
    // A single column scrolls by pixels, so its range is the part that does not fit and not 127.
    if (FColCount == 1) {
      SetScrollRange(SB_HORZ, std::max(0, GetColWidths(0) - ClientWidth()));
    } else {
      TKxUpdateScrollRange range(this);
      range.SetAxisRange(max, oldTopLeft.X, FTopLeft.X, SB_HORZ, FFixedCols, info, maxTopLeft, updated);
    }
  };
  // Showing or hiding a bar changes the client size, and WM_SIZE calls this method again. With no
  // bars set the nested call returns at once. The field must be restored on both ways out.
  FScrollBars = TScrollStyle::ssNone;
  try {
    if (horzBar) horizontal();
    // The horizontal bar is settled by now, so the real client height counts.
    info.Vert.GridExtent = ClientHeight() - EdgeVertical();
    if (vertBar) {
      CalcDrawInfoXY(info, info.Horz.GridExtent - info.Horz.GridBegin, info.Vert.GridExtent - info.Vert.GridBegin);
      maxTopLeft = CalcMaxTopLeft({FColCount - 1, FRowCount - 1}, info);
      SetScrollRange(SB_VERT, FFixedRows < maxTopLeft.Y ? 127 : 0);
      if (maxTopLeft.Y < oldTopLeft.Y) {
        if (!updated) {
          Update();
          updated = true;
        }
        FTopLeft.Y = maxTopLeft.Y;
      }
    }
    if (horzBar && horzExtentUsed != ClientWidth() - EdgeHorizontal()) {
      info.Horz.GridBegin = EdgeHorizontal();
      info.Horz.GridExtent = ClientWidth() - EdgeHorizontal();
      info.Vert.GridBegin = EdgeVertical();
      info.Vert.GridExtent = ClientHeight() - EdgeVertical();
      horizontal();
    }
  } catch (...) {
    FScrollBars = oldScrollBars;
    throw;
  }
  // Restored before UpdateScrollPos, which does nothing while no bars are set.
  FScrollBars = oldScrollBars;
  UpdateScrollPos();
  if (!(FTopLeft == oldTopLeft)) TopLeftMoved(oldTopLeft);
}

void TKVclCustomGrid::UpdateScrollPos() {
  if (!HandleAllocated() || FScrollBars == TScrollStyle::ssNone) return;
  TGridDrawInfo info;
  CalcDrawInfo(info);
  const TGridCoord maxTopLeft = CalcMaxTopLeft({FColCount - 1, FRowCount - 1}, info);
  const bool rtl = UseRightToLeftAlignment();
  if (FScrollBars == TScrollStyle::ssHorizontal || FScrollBars == TScrollStyle::ssBoth) {
    if (FColCount == 1) {
      const int width = GetColWidths(0);
      const int space = ClientWidth() - info.Horz.FixedBoundary;
      // The column or the window has changed so that empty space would show behind the shifted
      // column. The offset is set back to its largest useful value through the thumb code, which
      // updates the position as well.
      if (FColOffset > 0 && width - FColOffset < space) {
        ModifyScrollBar(SB_HORZ, SB_THUMBPOSITION, width - space, false);
      } else {
        SetScrollPosition(SB_HORZ, rtl ? std::max(0, width - space) - FColOffset : FColOffset);
      }
    } else {
      // Maps the first cell to 0 to 127. With 1 fixed column, a largest first column of 9 and
      // LeftCol 3, it is 2 * 127 / 8, rounded to 32; right to left the bar stands at 95.
      const int pos = MulDiv(LeftCol() - FFixedCols, 127, maxTopLeft.X - FFixedCols);
      SetScrollPosition(SB_HORZ, rtl ? 127 - pos : pos);
    }
  }
  if (FScrollBars == TScrollStyle::ssVertical || FScrollBars == TScrollStyle::ssBoth)
    SetScrollPosition(SB_VERT, MulDiv(TopRow() - FFixedRows, 127, maxTopLeft.Y - FFixedRows));
}

int TKVclCustomGrid::ZeroWidth() {
  TControlCanvas canvas;
  canvas.SetControl(this);
  return canvas.TextWidth(u"0");
}

void TKVclCustomGrid::ModifyPixelScrollBar(int AScrollCode, int APos, int ADirection) {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  const int space = ClientWidth() - info.Horz.FixedBoundary;
  // The part of the column that does not fit: 500 wide in a space of 300 gives 200. It is negative
  // when everything fits, and the clamp below then holds the offset at 0.
  const int maxOffset = GetColWidths(0) - space;
  int offset = FColOffset;
  switch (AScrollCode) {
    case SB_LINEUP: offset -= ZeroWidth() * ADirection; break;
    case SB_LINEDOWN: offset += ZeroWidth() * ADirection; break;
    case SB_PAGEUP: offset -= space * ADirection; break;
    case SB_PAGEDOWN: offset += space * ADirection; break;
    case SB_THUMBTRACK:
      // Without goThumbTracking the offset stays until the thumb is released and SB_THUMBPOSITION
      // arrives.
      if (!FOptions.Contains(goThumbTracking)) break;
      [[fallthrough]];
    case SB_THUMBPOSITION: offset = ADirection < 0 ? maxOffset - APos : APos; break;
    case SB_TOP: offset = 0; break;
    case SB_BOTTOM: offset = maxOffset; break;
    default: break;
  }
  offset = std::clamp(offset, 0, std::max(0, maxOffset));
  if (offset == FColOffset) return;
  const int old = FColOffset;
  FColOffset = offset;
  // A larger offset moves the contents to the left, hence old minus new. FColOffset has to be set
  // before, as the painting that follows reads it.
  ScrollData(old - offset, 0);
  InvalidateGridArea(Rect(0, 0, ClientWidth(), info.Vert.FixedBoundary));
  Update();
  UpdateScrollPos();
}

void TKVclCustomGrid::ModifyScrollBar(int AScrollBar, int AScrollCode, int APos, bool AUseRightToLeft) {
  // Right to left, the horizontal bar counts the other way, so the steps are turned round.
  // UpdateScrollPos passes false because its position is already an offset in the grid's own
  // direction.
  const int direction = AScrollBar == SB_HORZ && UseRightToLeftAlignment() && AUseRightToLeft ? -1 : 1;
  if (Visible() && CanFocus() && TabStop() && !ComponentState().Contains(csDesigning)) SetFocus();
  TGridDrawInfo info;
  CalcDrawInfo(info);
  if (AScrollBar == SB_HORZ && FColCount == 1) {
    ModifyPixelScrollBar(AScrollCode, APos, direction);
    return;
  }
  const TGridCoord maxTopLeft = CalcMaxTopLeft({FColCount - 1, FRowCount - 1}, info);
  const bool horizontal = AScrollBar == SB_HORZ;
  const TGridAxisDrawInfo& axis = horizontal ? info.Horz : info.Vert;
  const int fixed = horizontal ? FFixedCols : FFixedRows;
  const int largest = horizontal ? maxTopLeft.X : maxTopLeft.Y;
  auto step = [&](int AValue) {
    switch (AScrollCode) {
      case SB_LINEUP: return AValue - direction;
      case SB_LINEDOWN: return AValue + direction;
      case SB_PAGEUP: {
        // The cell that was first becomes the last whole one: if 9 is the first and 7 the earliest
        // cell that still shows it, the view goes back by 2. At least one cell is always stepped.
        const TGridCoord back = CalcMaxTopLeft(FTopLeft, info);
        const int first = horizontal ? FTopLeft.X : FTopLeft.Y;
        return AValue - direction * std::max(1, first - (horizontal ? back.X : back.Y));
      }
      case SB_PAGEDOWN:
        // The last whole cell becomes the first: with 3 to 7 in view the step is 4.
        return AValue + direction * std::max(1, axis.LastFullVisibleCell - (horizontal ? FTopLeft.X : FTopLeft.Y));
      case SB_THUMBTRACK:
        if (!FOptions.Contains(goThumbTracking)) return AValue;
        [[fallthrough]];
      case SB_THUMBPOSITION:
        // Turns 0 to 127 back into a cell, the reverse of UpdateScrollPos: position 64 with 1
        // fixed and a largest first cell of 9 gives 1 + 4 = 5. Right to left it is counted from
        // the largest cell.
        if (horizontal && direction < 0) return largest - MulDiv(APos, largest - fixed, 127);
        return fixed + MulDiv(APos, largest - fixed, 127);
      case SB_TOP: return fixed;
      case SB_BOTTOM: return largest;
      default: return AValue;
    }
  };
  TGridCoord newTopLeft = FTopLeft;
  int& value = horizontal ? newTopLeft.X : newTopLeft.Y;
  int previous = 0;
  // Cells without extent are stepped over.
  do {
    // The step is repeated while it lands on a cell without extent. Codes that name a fixed place,
    // such as the thumb, give the same value twice, and the comparison with previous ends the loop
    // for them.
    previous = value;
    value = step(value);
  } while (value > fixed && value < largest && (axis.GetExtent(value) < 1) && value != previous);
  // The upper limit is kept at or above the lower one, as the largest first cell may fall below
  // the fixed count, and clamp needs its limits in order.
  newTopLeft.X = std::clamp(newTopLeft.X, FFixedCols, std::max(FFixedCols, maxTopLeft.X));
  newTopLeft.Y = std::clamp(newTopLeft.Y, FFixedRows, std::max(FFixedRows, maxTopLeft.Y));
  if (!(newTopLeft == FTopLeft)) MoveTopLeft(newTopLeft.X, newTopLeft.Y);
}

}  // namespace kx
