// The grid core's mouse, keyboard, touch and focus handling: selecting, sizing and dragging with
// the mouse (timer 1 scrolls while selecting or dragging), hot tracking and clicking of fixed
// cells, the navigation keys, the editor switches, the wheel, the pan gesture and the focus
// messages that keep the caret and the in-place editor in step.
#include <algorithm>
#include <cstdlib>

#include "grids/KVclGrids.h"
#include "grids/KVclInplaceEdit.h"
#include "platform/rtl/Clock.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/SystemServices.h"

namespace kx {

namespace {

// SetTimer, KillTimer and the WM_TIMER test in InputMessage all have to use this one id, or the
// scrolling would neither run nor stop.
constexpr std::uintptr_t kScrollTimer = 1;
// In milliseconds. TimedScroll moves the anchor by at most one cell per axis on each tick, so a
// held selection grows by about 16 cells a second.
constexpr std::uint32_t kScrollInterval = 60;
constexpr int kWheelDelta = 120;

bool Designing(const TComponent& AComponent) { return AComponent.ComponentState().Contains(csDesigning); }

// The lower bound is applied last and wins when the bounds cross: with AMinX 1 and AMaxX 0 the
// result is 1, so a grid without data cells yields the first data index, not a smaller one.
void Restrict(TGridCoord& ACoord, int AMinX, int AMinY, int AMaxX, int AMaxY) {
  ACoord.X = std::max(AMinX, std::min(ACoord.X, AMaxX));
  ACoord.Y = std::max(AMinY, std::min(ACoord.Y, AMaxY));
}

}  // namespace

// Only the pointer is stored and nothing here deletes it, so the observer has to stay alive until
// another one or null is set. Null detaches it, and the keyboard code tests for that.
void TKVclCustomGrid::SetEditGridLinkObserver(TKVclEditGridLinkObserver* AObserver) {
  FEditGridLink = AObserver;
  if (FEditGridLink != nullptr) FEditGridLink->SetCurrent(Col());
}

// Has to run before the current cell changes. When Update throws, the edit is dropped, focus comes
// back to the grid and the exception goes on to the caller, so KeyDown never reaches its FocusCell
// and the current cell stays.
void TKVclCustomGrid::PostObserverEdit() {
  if (FEditGridLink == nullptr || !FEditGridLink->IsEditing()) return;
  try {
    FEditGridLink->Update();
  } catch (...) {
    FEditGridLink->Reset();
    SetFocus();
    throw;
  }
}

// Sizing

void TKVclCustomGrid::CalcSizingState(int X, int Y, TGridState& AState, int& AIndex, int& ASizingPos,
                                      int& ASizingOfs, TGridDrawInfo& ADrawInfo) {
  AState = gsNormal;
  AIndex = -1;
  TGridOptions options = FOptions;
  // The design-time extras go into the local copy only, so FOptions keeps what was set on the
  // grid.
  if (Designing(*this))
    for (int item = 0; item <= goFixedRowDefAlign; ++item)
      if (FDesignOptionsBoost.Contains(static_cast<TGridOption>(item))) options.Include(static_cast<TGridOption>(item));
  if (!options.Contains(goRowSizing) && !options.Contains(goColSizing)) return;
  ADrawInfo.Horz.GridBegin = EdgeHorizontal();
  ADrawInfo.Horz.GridExtent = ClientWidth() - EdgeHorizontal();
  ADrawInfo.Vert.GridBegin = EdgeVertical();
  ADrawInfo.Vert.GridExtent = ClientHeight() - EdgeVertical();

  const auto calcAxisState = [&](const TGridAxisDrawInfo& AAxis, int APos, TGridState ANewState) {
    const int width = AAxis.EffectiveLineWidth;
    const int back = width > 6 ? 0 : (7 - width) / 2;
    const int range = std::max(width, 7);
    int line = AAxis.FixedBoundary;
    for (int i = AAxis.FirstGridCell; i < AAxis.GridCellCount; ++i) {
      const int extent = AAxis.GetExtent(i);
      // A hidden cell takes no pixels and has no line to size.
      if (extent < 0) continue;
      // After this step line is the pixel where the line behind cell i starts. With a fixed
      // boundary of 20, extents 50 and 30 and a line width of 1, it is 70 for the first cell and
      // 101 for the second.
      line += extent;
      if (line > AAxis.GridBoundary) break;
      if (APos >= line - back && APos <= line - back + range) {
        AState = ANewState;
        ASizingPos = line;
        // The distance from pointer to line is kept so that the line doesn't jump on the first
        // move: a row line at 70 pressed at 68 gives 2, and MouseMove at 90 then puts the line at
        // 92.
        ASizingOfs = line - APos;
        AIndex = i;
        return;
      }
      line += width;
    }
    // When the cells reach the edge of the client area, the line of a cell cut off there can't be
    // seen. The edge itself then serves as the line of the cell after the last fully visible one,
    // limited to the last cell.
    if (AAxis.GridBoundary == AAxis.GridExtent && APos >= AAxis.GridExtent - back && APos <= AAxis.GridExtent) {
      AState = ANewState;
      ASizingPos = AAxis.GridExtent;
      ASizingOfs = AAxis.GridExtent - APos;
      AIndex = std::min(AAxis.LastFullVisibleCell + 1, AAxis.GridCellCount - 1);
    }
  };

  // Right-to-left grids are measured from the right edge, so the axis code needs no second form.
  // The column position returned is mirrored too, and MouseDown turns it back into client pixels.
  const int x = UseRightToLeftAlignment() ? ClientWidth() - X : X;
  // Columns are sized from the fixed rows and rows from the fixed columns. The corner where both
  // meet fits neither test.
  if (options.Contains(goColSizing) && x > ADrawInfo.Horz.FixedBoundary && Y < ADrawInfo.Vert.FixedBoundary)
    calcAxisState(ADrawInfo.Horz, x, gsColSizing);
  if (AState == gsNormal && options.Contains(goRowSizing) && Y > ADrawInfo.Vert.FixedBoundary &&
      x < ADrawInfo.Horz.FixedBoundary)
    calcAxisState(ADrawInfo.Vert, Y, gsRowSizing);
}

// Works on a local copy, so asking never starts a sizing. While the grid is in another state than
// gsNormal, such as selecting, the answer is true without looking at the point.
bool TKVclCustomGrid::Sizing(int X, int Y) {
  TGridState state = FGridState;
  if (state == gsNormal) {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    int index = 0, pos = 0, ofs = 0;
    CalcSizingState(X, Y, state, index, pos, ofs, info);
  }
  return state != gsNormal;
}

TGridRect TKVclCustomGrid::CalcHotTrackRect(const TGridCoord& ACoord) { return GridRect(ACoord, ACoord); }

void TKVclCustomGrid::FixedCellClick(int ACol, int ARow) {
  if (OnFixedCellClick) OnFixedCellClick(this, ACol, ARow);
}

// A Left of -1 marks that no cell is hot; MouseMove and CM_MOUSELEAVE set it.
void TKVclCustomGrid::InvalidateHotTrack() {
  if (FHotTrackCell.Rect.Left != -1) InvalidateGridRect(FHotTrackCell.Rect);
}

// The mouse

void TKVclCustomGrid::MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  // The work sits in a lambda so that its early returns leave only the lambda. The inherited
  // MouseDown then runs on every path, also before an exception is passed on.
  const auto body = [&] {
    HideEdit();
    if (!Designing(*this) && (CanFocus() || GetParentForm(this) == nullptr)) {
      SetFocus();
      // If another control kept the focus, the press is dropped and the capture released, so no
      // selection or drag starts in a grid that isn't active.
      if (!IsActiveControl()) {
        SetMouseCapture(false);
        return;
      }
    }
    // The second press of a double click ends here, before it could start a selection, a sizing or
    // a drag.
    if (AButton == mbLeft && AShift.Contains(ssDouble)) {
      DblClick();
      return;
    }
    if (AButton != mbLeft) return;
    TGridDrawInfo info;
    CalcDrawInfo(info);
    // The members are passed as results, so a hit puts the grid straight into a sizing state,
    // which MouseMove and MouseUp then carry on.
    CalcSizingState(X, Y, FGridState, FSizingIndex, FSizingPos, FSizingOfs, info);
    if (FGridState != gsNormal) {
      if (FGridState == gsColSizing && UseRightToLeftAlignment()) FSizingPos = ClientWidth() - FSizingPos;
      DrawSizingLine(info);
      return;
    }
    const TGridCoord cell = CalcCoordFromPoint(X, Y, info);
    if (cell.X >= FFixedCols && cell.Y >= FFixedRows) {
      // With goEditing a press on the current cell opens the editor and a press elsewhere moves
      // there. Neither sets gsSelecting nor starts the timer, so dragging on doesn't extend a
      // selection.
      if (FOptions.Contains(goEditing)) {
        if (cell.X == Col() && cell.Y == Row()) {
          ShowEditor();
        } else {
          MoveCurrent(cell.X, cell.Y, true, true);
          UpdateEdit();
        }
        Click();
      } else {
        FGridState = gsSelecting;
        // The timer goes on extending the selection while the pointer rests outside the cells and
        // sends no mouse moves.
        SetTimer(Handle(), kScrollTimer, kScrollInterval);
        if (AShift.Contains(ssShift))
          MoveAnchor(cell);
        else
          MoveCurrent(cell.X, cell.Y, true, true);
      }
      return;
    }
    // Saved before HideEditor so that the mode can be put back: at the end of this method when no
    // drag starts, otherwise in MouseUp.
    FEditorModeBeforeMoving = FEditorMode;
    HideEditor();
    if (FHotTrackCell.Rect.Left != -1) {
      // Marks the hot cell as pressed. MouseUp reports a fixed cell click only if this is still
      // set, and MouseMove clears it once the pointer goes to another cell.
      FHotTrackCell.Pressed = true;
      FHotTrackCell.Button = AButton;
      InvalidateHotTrack();
    }
    bool dragging = false;
    const TPoint mouse = Point(X, Y);
    if (FOptions.Contains(goRowMoving) && cell.X >= 0 && cell.X < FFixedCols && cell.Y >= FFixedRows) {
      FMoveIndex = cell.Y;
      FMovePos = FMoveIndex;
      // A false result refuses the drag; FGridState then stays gsNormal and the editor mode is
      // restored below.
      if (BeginRowDrag(FMoveIndex, FMovePos, mouse)) {
        FGridState = gsRowMoving;
        // Pending painting is done before the move mark is drawn, since a later paint could cover
        // it.
        Update();
        DrawMove();
        dragging = true;
        SetTimer(Handle(), kScrollTimer, kScrollInterval);
      }
    } else if (FOptions.Contains(goColMoving) && cell.Y >= 0 && cell.Y < FFixedRows && cell.X >= FFixedCols) {
      FMoveIndex = cell.X;
      FMovePos = FMoveIndex;
      if (BeginColumnDrag(FMoveIndex, FMovePos, mouse)) {
        FGridState = gsColMoving;
        Update();
        DrawMove();
        dragging = true;
        SetTimer(Handle(), kScrollTimer, kScrollInterval);
      }
    }
    if (!dragging) {
      SetEditorMode(FEditorModeBeforeMoving);
      UpdateEdit();
    }
  };
  try {
    body();
  } catch (...) {
    TCustomControl::MouseDown(AButton, AShift, X, Y);
    throw;
  }
  TCustomControl::MouseDown(AButton, AShift, X, Y);
}

void TKVclCustomGrid::MouseMove(TShiftState AShift, int X, int Y) {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  switch (FGridState) {
    case gsSelecting:
    case gsRowMoving:
    case gsColMoving: {
      const TGridCoord cell = CalcCoordFromPoint(X, Y, info);
      // One cell beyond the last fully visible one is accepted, so that a partly shown cell can be
      // reached. Points further out are left to TimerMessage, which scrolls.
      if (cell.X >= FFixedCols && cell.Y >= FFixedRows && cell.X <= info.Horz.LastFullVisibleCell + 1 &&
          cell.Y <= info.Vert.LastFullVisibleCell + 1) {
        if (FGridState == gsSelecting) {
          if (!(cell == FAnchor)) MoveAnchor(cell);
        } else if (FGridState == gsColMoving) {
          MoveAndScroll(X, cell.X, info, info.Horz, SB_HORZ, Point(X, Y));
        } else {
          MoveAndScroll(Y, cell.Y, info, info.Vert, SB_VERT, Point(X, Y));
        }
      }
      break;
    }
    case gsRowSizing:
    case gsColSizing:
      // The line is drawn once at the old position and once at the new one. FSizingPos may change
      // only between the two calls, or the first would no longer match the line on screen.
      DrawSizingLine(info);
      FSizingPos = (FGridState == gsRowSizing ? Y : X) + FSizingOfs;
      DrawSizingLine(info);
      break;
    default: {
      if (Designing(*this)) return;
      const TGridCoord cell = CalcCoordFromPoint(X, Y, info);
      const bool overFixedRow = FOptions.Contains(goFixedRowClick) && cell.X >= 0 && cell.Y >= 0 && cell.Y < FFixedRows;
      const bool overFixedCol = FOptions.Contains(goFixedColClick) && cell.X >= 0 && cell.Y >= 0 && cell.X < FFixedCols;
      if (overFixedRow || overFixedCol) {
        // The old rectangle is invalidated before it is replaced; afterwards nothing would know
        // which cell has to lose its hot look.
        InvalidateHotTrack();
        if (!PointInGridRect(cell.X, cell.Y, FHotTrackCell.Rect)) {
          FHotTrackCell.Rect = CalcHotTrackRect(cell);
          FHotTrackCell.Pressed = false;
          InvalidateHotTrack();
        }
      } else if (FHotTrackCell.Rect.Left != -1) {
        InvalidateHotTrack();
        FHotTrackCell.Rect = GridRect(-1, -1, -1, -1);
        FHotTrackCell.Pressed = false;
      }
      break;
    }
  }
  TCustomControl::MouseMove(AShift, X, Y);
}

// Moves the drop target FMovePos of a drag, scrolling at the edges. AAxis has to be a part of
// ADrawInfo, as the callers pass it: CalcDrawInfo after a scroll then refreshes AAxis as well, and
// the cell indexes read below are the new ones.
void TKVclCustomGrid::MoveAndScroll(int AMouse, int ACellHit, TGridDrawInfo& ADrawInfo, TGridAxisDrawInfo& AAxis,
                                    int AScrollBar, const TPoint& AMousePt) {
  if (UseRightToLeftAlignment() && AScrollBar == SB_HORZ) AMouse = ClientWidth() - AMouse;
  if (ACellHit == FMovePos) return;
  // The target is already the first or last cell that can move and the pointer is beyond it, so
  // there is nothing to scroll or redraw.
  if (FMovePos == AAxis.FixedCellCount && AMouse < AAxis.FixedBoundary) return;
  if (FMovePos == AAxis.GridCellCount - 1 && AMouse > AAxis.GridBoundary) return;
  // Pairs with the DrawMove at the end: the first call goes with the old FMovePos, the second with
  // the new, so no path between them may return.
  DrawMove();
  if (AMouse < AAxis.FixedBoundary) {
    if (FMovePos > AAxis.FixedCellCount) {
      ModifyScrollBar(AScrollBar, SB_LINEUP, 0, false);
      Update();
      CalcDrawInfo(ADrawInfo);
    }
    ACellHit = AAxis.FirstGridCell;
  } else if (AMouse >= AAxis.FullVisBoundary) {
    // Scrolling starts only when the target is already the last fully visible cell. With cell 9
    // last and the target at 5, the first call just moves the target to 9 and the next one scrolls
    // by a line.
    if (FMovePos == AAxis.LastFullVisibleCell && FMovePos < AAxis.GridCellCount - 1) {
      ModifyScrollBar(AScrollBar, SB_LINEDOWN, 0, false);
      Update();
      CalcDrawInfo(ADrawInfo);
    }
    ACellHit = AAxis.LastFullVisibleCell;
  } else if (ACellHit < 0) {
    ACellHit = FMovePos;
  }
  // The check may refuse a target, and FMovePos then keeps the last accepted one. FMoveIndex stays
  // the cell the drag began with.
  if ((FGridState == gsColMoving && CheckColumnDrag(FMoveIndex, ACellHit, AMousePt)) ||
      (FGridState == gsRowMoving && CheckRowDrag(FMoveIndex, ACellHit, AMousePt)))
    FMovePos = ACellHit;
  DrawMove();
}

void TKVclCustomGrid::MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  const auto body = [&] {
    TGridDrawInfo info;
    switch (FGridState) {
      case gsSelecting:
        // One more move at the release point lets the selection reach the cell there; it has to
        // run while the state is still gsSelecting.
        MouseMove(AShift, X, Y);
        KillTimer(Handle(), kScrollTimer);
        UpdateEdit();
        Click();
        break;
      case gsRowSizing:
      case gsColSizing: {
        CalcDrawInfo(info);
        DrawSizingLine(info);
        // Mirrored again, because the sum below runs from the fixed boundary as in a left-to-right
        // grid. The sizing line above still needs the client position.
        if (FGridState == gsColSizing && UseRightToLeftAlignment()) FSizingPos = ClientWidth() - FSizingPos;
        const TGridAxisDrawInfo& axis = FGridState == gsColSizing ? info.Horz : info.Vert;
        int start = axis.FixedBoundary;
        for (int i = axis.FirstGridCell; i < FSizingIndex; ++i) {
          const int extent = axis.GetExtent(i);
          if (extent >= 0) start += extent + axis.EffectiveLineWidth;
        }
        // The new size is the distance from the cell's start to the line. With a fixed boundary of
        // 20, one visible cell of 50 before it and a line width of 1, start is 71, and a line
        // dropped at 111 gives 40.
        const int newSize = FSizingPos - start;
        // Sizes of 1 and below are discarded, so dragging a line back over its cell leaves the old
        // size.
        if (newSize > 1) {
          if (FGridState == gsColSizing)
            SetColWidths(FSizingIndex, newSize);
          else
            SetRowHeights(FSizingIndex, newSize);
          UpdateDesigner();
        }
        break;
      }
      case gsRowMoving:
      case gsColMoving: {
        DrawMove();
        KillTimer(Handle(), kScrollTimer);
        const TPoint mouse = Point(X, Y);
        if (FGridState == gsColMoving) {
          // The end of the drag is asked first, so EndColumnDrag also runs when the column is
          // dropped where it was; only then are the indexes compared.
          if (EndColumnDrag(FMoveIndex, FMovePos, mouse) && FMoveIndex != FMovePos) {
            MoveColumn(FMoveIndex, FMovePos);
            UpdateDesigner();
          }
        } else if (EndRowDrag(FMoveIndex, FMovePos, mouse) && FMoveIndex != FMovePos) {
          MoveRow(FMoveIndex, FMovePos);
          UpdateDesigner();
        }
        SetEditorMode(FEditorModeBeforeMoving);
        UpdateEdit();
        break;
      }
      default: {
        UpdateEdit();
        if (AButton == mbLeft && FHotTrackCell.Pressed) {
          CalcDrawInfo(info);
          const TGridCoord cell = CalcCoordFromPoint(X, Y, info);
          if ((FOptions.Contains(goFixedColClick) && cell.X >= 0 && cell.X < FFixedCols && cell.Y >= 0) ||
              (FOptions.Contains(goFixedRowClick) && cell.Y >= 0 && cell.Y < FFixedRows && cell.X >= 0))
            FixedCellClick(cell.X, cell.Y);
        }
        break;
      }
    }
    TCustomControl::MouseUp(AButton, AShift, X, Y);
  };
  // Runs after success and failure alike, so an exception from an event can't leave the grid in a
  // drag state. Pressed is cleared before the repaint is requested.
  const auto finish = [this] {
    FGridState = gsNormal;
    FHotTrackCell.Pressed = false;
    InvalidateHotTrack();
  };
  try {
    body();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// Each direction is tested by itself, so a pointer beyond a corner moves the anchor diagonally.
// The anchor stays within the data cells, and at an edge nothing is called.
void TKVclCustomGrid::TimedScroll(TGridScrollDirections ADirection) {
  TGridCoord anchor = FAnchor;
  if (ADirection.Contains(sdLeft) && anchor.X > FFixedCols) --anchor.X;
  if (ADirection.Contains(sdRight) && anchor.X < FColCount - 1) ++anchor.X;
  if (ADirection.Contains(sdUp) && anchor.Y > FFixedRows) --anchor.Y;
  if (ADirection.Contains(sdDown) && anchor.Y < FRowCount - 1) ++anchor.Y;
  if (!(anchor == FAnchor)) MoveAnchor(anchor);
}

void TKVclCustomGrid::TimerMessage() {
  // A tick may still be waiting in the queue when the drag has ended, so other states are ignored.
  if (FGridState != gsSelecting && FGridState != gsRowMoving && FGridState != gsColMoving) return;
  // The timer message tells nothing about the mouse, and a resting pointer sends no moves, so the
  // position is read afresh.
  const TPoint point = ScreenToClient(TMouseInjector::CursorPos());
  TGridDrawInfo info;
  CalcDrawInfo(info);
  const TGridCoord cell = CalcCoordFromPoint(point.X, point.Y, info);
  switch (FGridState) {
    case gsSelecting: {
      TGridScrollDirections direction;
      const int x = UseRightToLeftAlignment() ? ClientWidth() - point.X : point.X;
      if (x < info.Horz.FixedBoundary)
        direction.Include(sdLeft);
      else if (x > info.Horz.GridBoundary)
        direction.Include(sdRight);
      if (point.Y < info.Vert.FixedBoundary)
        direction.Include(sdUp);
      else if (point.Y > info.Vert.GridBoundary)
        direction.Include(sdDown);
      if (!direction.Empty()) TimedScroll(direction);
      break;
    }
    case gsColMoving:
      MoveAndScroll(point.X, cell.X, info, info.Horz, SB_HORZ, point);
      break;
    default:
      MoveAndScroll(point.Y, cell.Y, info, info.Vert, SB_VERT, point);
      break;
  }
}

// Ends a drag without its result: no size is set and no row or column moved. With the state back
// at gsNormal, a later MouseUp takes its default branch.
void TKVclCustomGrid::CancelMode() {
  switch (FGridState) {
    case gsSelecting:
      KillTimer(Handle(), kScrollTimer);
      break;
    case gsRowSizing:
    case gsColSizing: {
      TGridDrawInfo info;
      CalcDrawInfo(info);
      DrawSizingLine(info);
      break;
    }
    case gsRowMoving:
    case gsColMoving:
      DrawMove();
      KillTimer(Handle(), kScrollTimer);
      break;
    default:
      break;
  }
  FGridState = gsNormal;
}

// The keyboard

void TKVclCustomGrid::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  TCustomControl::KeyDown(AKey, AShift);
  if (FEditGridLink != nullptr && (AKey == VK_DELETE || (AKey == VK_INSERT && AShift.Contains(ssShift))) &&
      FEditGridLink->Edit())
    FEditGridLink->Modified();
  // A refused key becomes 0, which matches no case below, so nothing moves.
  if (!CanGridAcceptKey(AKey, AShift)) AKey = 0;
  const bool rowSelect = FOptions.Contains(goRowSelect);
  // In a right-to-left grid the left arrow leads to higher column numbers.
  const int d = UseRightToLeftAlignment() ? -1 : 1;
  TGridDrawInfo info;
  CalcDrawInfo(info);
  // At least one cell, so the page keys still move when a single row or column fills the view.
  // With top row 3 and row 9 the last fully visible, a page is 6 rows.
  const int pageWidth = std::max(1, info.Horz.LastFullVisibleCell - LeftCol());
  const int pageHeight = std::max(1, info.Vert.LastFullVisibleCell - TopRow());
  TGridCoord newCurrent = FCurrent;
  TGridCoord newTopLeft = FTopLeft;
  bool tabMove = false;
  bool repaintAll = false;
  // A step of the arrow keys passes over cells without extent.
  int stepX = 0, stepY = 0;
  if (AShift.Contains(ssCtrl)) {
    switch (AKey) {
      // Ctrl with up or down scrolls the view by a row and leaves the current cell alone.
      case VK_UP: --newTopLeft.Y; break;
      case VK_DOWN: ++newTopLeft.Y; break;
      case VK_LEFT:
        if (!rowSelect) {
          newCurrent.X -= d * pageWidth;
          newTopLeft.X -= d * pageWidth;
        }
        break;
      case VK_RIGHT:
        if (!rowSelect) {
          newCurrent.X += d * pageWidth;
          newTopLeft.X += d * pageWidth;
        }
        break;
      case VK_PRIOR: newCurrent.Y = TopRow(); break;
      case VK_NEXT: newCurrent.Y = info.Vert.LastFullVisibleCell; break;
      case VK_HOME:
        newCurrent = {FFixedCols, FFixedRows};
        repaintAll = UseRightToLeftAlignment();
        break;
      case VK_END:
        newCurrent = {FColCount - 1, FRowCount - 1};
        repaintAll = UseRightToLeftAlignment();
        break;
      default: break;
    }
  } else {
    switch (AKey) {
      case VK_UP: --newCurrent.Y; stepY = -1; break;
      case VK_DOWN: ++newCurrent.Y; stepY = 1; break;
      case VK_LEFT:
        // With whole rows selected there is no column to step through, so left and right go to the
        // previous and next row.
        if (rowSelect) {
          newCurrent.Y -= d;
          stepY = -d;
        } else {
          newCurrent.X -= d;
          stepX = -d;
        }
        break;
      case VK_RIGHT:
        if (rowSelect) {
          newCurrent.Y += d;
          stepY = d;
        } else {
          newCurrent.X += d;
          stepX = d;
        }
        break;
      case VK_NEXT:
        newCurrent.Y += pageHeight;
        newTopLeft.Y += pageHeight;
        break;
      case VK_PRIOR:
        newCurrent.Y -= pageHeight;
        newTopLeft.Y -= pageHeight;
        break;
      case VK_HOME:
        if (rowSelect)
          newCurrent.Y = FFixedRows;
        else
          newCurrent.X = FFixedCols;
        break;
      case VK_END:
        if (rowSelect)
          newCurrent.Y = FRowCount - 1;
        else
          newCurrent.X = FColCount - 1;
        break;
      case VK_F2: SetEditorMode(true); break;
      case VK_TAB:
        if (!AShift.Contains(ssAlt)) {
          tabMove = true;
          const bool back = AShift.Contains(ssShift);
          // Steps through the cells, wrapping at the end of a row and from the last row to the
          // first. Coming back to the starting column also ends the loop, so without any tab stop
          // it doesn't run forever: Tab then lands in the same column of the next row.
          do {
            if (back) {
              if (--newCurrent.X < FFixedCols) {
                newCurrent.X = FColCount - 1;
                if (--newCurrent.Y < FFixedRows) newCurrent.Y = FRowCount - 1;
              }
            } else if (++newCurrent.X >= FColCount) {
              newCurrent.X = FFixedCols;
              if (++newCurrent.Y >= FRowCount) newCurrent.Y = FFixedRows;
            }
          } while (!GetTabStops(newCurrent.X) && newCurrent.X != FCurrent.X);
        }
        break;
      default: break;
    }
  }
  // The loop ends at the first or last column whatever its width, which keeps the index within
  // range.
  while (stepX != 0 && newCurrent.X > FFixedCols && newCurrent.X < FColCount - 1 && GetColWidths(newCurrent.X) < 1)
    newCurrent.X += stepX;
  while (stepY != 0 && newCurrent.Y > FFixedRows && newCurrent.Y < FRowCount - 1 && GetRowHeights(newCurrent.Y) < 1)
    newCurrent.Y += stepY;

  const TGridCoord maxTopLeft = CalcMaxTopLeft({FColCount - 1, FRowCount - 1}, info);
  Restrict(newTopLeft, FFixedCols, FFixedRows, maxTopLeft.X, maxTopLeft.Y);
  if (!(newTopLeft == FTopLeft)) MoveTopLeft(newTopLeft.X, newTopLeft.Y);
  Restrict(newCurrent, FFixedCols, FFixedRows, FColCount - 1, FRowCount - 1);
  if (!(newCurrent == FCurrent)) {
    // A pending edit is stored while FCurrent is still the old cell. If that throws, neither the
    // link is told nor the cell changed.
    PostObserverEdit();
    const bool rowChange = newCurrent.Y != FCurrent.Y;
    if (rowChange && FPositionLink != nullptr) FPositionLink->PosChanging();
    // Shift keeps the anchor and so extends the selection, except with Tab, where it only means
    // going backwards.
    FocusCell(newCurrent.X, newCurrent.Y, tabMove || !AShift.Contains(ssShift));
    if (rowChange && FPositionLink != nullptr) FPositionLink->PosChanged();
  }
  if (repaintAll) InvalidateGrid();
}

void TKVclCustomGrid::KeyPress(char16_t& AKey) {
  TCustomControl::KeyPress(AKey);
  if (FEditGridLink != nullptr && FEditorMode) {
    // A rejected character becomes 0 and then falls through the switch without reaching the
    // observer.
    if (AKey > 31 && !FEditGridLink->IsValidChar(AKey)) {
      MessageBeep(0);
      AKey = 0;
    }
    switch (AKey) {
      case u'\r':
        PostObserverEdit();
        break;
      case 27:
        if (FEditGridLink->IsEditing()) FEditGridLink->Reset();
        AKey = 0;
        break;
      // Backspace, Ctrl+V and Ctrl+X change the text like typed characters do, so they too need
      // the observer's consent through Edit, and are swallowed without it.
      case 8:
      case 22:
      case 24:
        if (!FEditGridLink->Edit())
          AKey = 0;
        else
          FEditGridLink->Modified();
        break;
      default:
        if (AKey >= u' ') {
          if (!FEditGridLink->Edit())
            AKey = 0;
          else
            FEditGridLink->Modified();
        }
        break;
    }
  }
  // Enter switches the editor on and off. When an edit was under way, the switch above has already
  // stored it; if storing failed, the exception keeps the editor open.
  if (!FOptions.Contains(goAlwaysShowEditor) && AKey == u'\r') {
    if (FEditorMode)
      HideEditor();
    else
      ShowEditor();
    AKey = 0;
  }
}

// The wheel moves the current row, and scrolls only when there is no current cell. It reports true
// even at the last row, so the message counts as handled there.
bool TKVclCustomGrid::DoMouseWheelDown(TShiftState, TPoint) {
  if (Row() < 0 || Col() < 0) {
    if (TopRow() < FRowCount - 1) SetTopRow(TopRow() + 1);
  } else if (Row() < FRowCount - 1) {
    if (FPositionLink != nullptr) FPositionLink->PosChanging();
    SetRow(Row() + 1);
    if (FPositionLink != nullptr) FPositionLink->PosChanged();
  }
  return true;
}

bool TKVclCustomGrid::DoMouseWheelUp(TShiftState, TPoint) {
  if (Row() < 0 || Col() < 0) {
    if (TopRow() > FFixedRows) SetTopRow(TopRow() - 1);
  } else if (Row() > FFixedRows) {
    if (FPositionLink != nullptr) FPositionLink->PosChanging();
    SetRow(Row() - 1);
    if (FPositionLink != nullptr) FPositionLink->PosChanged();
  }
  return true;
}

void TKVclCustomGrid::DoExit() {
  // Comes first because it may throw; the inherited exit and the hiding of the editor are then
  // skipped.
  PostObserverEdit();
  TCustomControl::DoExit();
  if (!FOptions.Contains(goAlwaysShowEditor)) HideEditor();
}

// Touch

void TKVclCustomGrid::GestureMessage(TMessage& AMessage) {
  const auto* info = reinterpret_cast<const TGestureEventInfo*>(AMessage.LParam);
  AMessage.Result = 1;
  if (info == nullptr || info->GestureID != static_cast<int>(GID_PAN)) return;
  if (info->Flags & (1u << gfBegin)) {
    FPanPoint = info->Location;
    return;
  }
  if (info->Flags & (1u << gfEnd)) return;
  const auto panAxis = [&](int ADistance, int AFirst, int ACount, const std::function<int(int)>& AExtent, int ABar,
                           int& APanCoord, int ALocation) {
    if (std::abs(ADistance) < 2) return;
    int step = 0;
    // The first cell with a positive extent sets the line size for the whole distance, since
    // hidden cells would give a step of 0 and a division by zero.
    for (int i = AFirst; i < ACount && step == 0; ++i) step = std::max(0, AExtent(i));
    if (step == 0) return;
    const int lines = std::abs(ADistance) / step;
    const int remainder = std::abs(ADistance) % step;
    // The pan point stays put when the way is shorter than a line, so slow movements add up until
    // one is full.
    if (lines == 0) return;
    for (int i = 0; i < lines; ++i) ModifyScrollBar(ABar, ADistance > 0 ? SB_LINEUP : SB_LINEDOWN, 0, true);
    // The unused rest is carried over. A pan from 200 to 130 with a step of 30 scrolls two lines
    // down and sets the point to 140, so the next message starts with the 10 pixels left.
    APanCoord = ALocation - (ADistance > 0 ? remainder : -remainder);
  };
  const int dx = info->Location.X - FPanPoint.X;
  const int dy = info->Location.Y - FPanPoint.Y;
  if (std::abs(dx) < 2 && std::abs(dy) < 2) return;
  panAxis(dx, LeftCol(), FColCount, [this](int i) { return GetColWidths(i); }, SB_HORZ, FPanPoint.X,
          info->Location.X);
  panAxis(dy, TopRow(), FRowCount, [this](int i) { return GetRowHeights(i); }, SB_VERT, FPanPoint.Y,
          info->Location.Y);
}

// Messages

void TKVclCustomGrid::SetCursorMessage(TMessage& AMessage) {
  if ((AMessage.LParam & 0xFFFF) == HTCLIENT) {
    TGridState state = FGridState;
    if (state == gsNormal) {
      TGridDrawInfo info;
      CalcDrawInfo(info);
      int index = 0, pos = 0, ofs = 0;
      // WM_SETCURSOR carries no position, so the point stored by the last WM_NCHITTEST is used.
      // During a sizing this test is skipped and the cursor stays, even away from the line.
      CalcSizingState(FHitTest.X, FHitTest.Y, state, index, pos, ofs, info);
    }
    if (state == gsRowSizing || state == gsColSizing) {
      kx::SetCursor(Screen()->Cursors(state == gsRowSizing ? crVSplit : crHSplit));
      AMessage.Result = 1;
      return;
    }
  }
  TCustomControl::Dispatch(AMessage);
}

// True means the message is finished, false leaves it to the caller. Cases that also need the
// inherited handling call Dispatch themselves, and its place before or after their own work
// matters.
bool TKVclCustomGrid::InputMessage(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_CHAR: {
      const auto ch = static_cast<char16_t>(AMessage.WParam);
      if (FOptions.Contains(goEditing) && (ch == 8 || ch >= u' ')) {
        ShowEditorChar(ch);
        return true;
      }
      return false;
    }
    case WM_GETDLGCODE:
      AMessage.Result = DLGC_WANTARROWS;
      // With whole rows selected neither Tab nor characters are asked for, as no single cell is
      // edited.
      if (!FOptions.Contains(goRowSelect)) {
        if (FOptions.Contains(goTabs)) AMessage.Result |= DLGC_WANTTAB;
        if (FOptions.Contains(goEditing)) AMessage.Result |= DLGC_WANTCHARS;
      }
      return true;
    case CM_WANTSPECIALKEY:
      // Claims Enter for the grid, so that it reaches KeyPress and switches the editor instead of
      // pressing a form's default button.
      if (FOptions.Contains(goEditing) && AMessage.WParam == VK_RETURN) {
        AMessage.Result = 1;
        return true;
      }
      return false;
    case WM_SETCURSOR:
      SetCursorMessage(AMessage);
      return true;
    case WM_NCHITTEST:
      TCustomControl::Dispatch(AMessage);
      FHitTest = ScreenToClient(Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam)));
      return true;
    case WM_SETFOCUS:
      TCustomControl::Dispatch(AMessage);
      CreateCaret(Handle(), 0, 0);
      // Focus coming back from the in-place editor is a move within the grid, so it isn't reported
      // as a change.
      if (FInplaceEdit == nullptr || !FInplaceEdit->HandleAllocated() ||
          static_cast<HWND>(AMessage.WParam) != FInplaceEdit->Handle()) {
        FocusChanged(true);
        UpdateEdit();
      }
      return true;
    case WM_KILLFOCUS:
      TCustomControl::Dispatch(AMessage);
      DestroyCaret();
      FocusChanged(false);
      // The editor stays visible when it is the one receiving the focus; hiding it then would take
      // away the window about to be used.
      if (FInplaceEdit != nullptr &&
          (!FInplaceEdit->HandleAllocated() || static_cast<HWND>(AMessage.WParam) != FInplaceEdit->Handle()))
        HideEdit();
      return true;
    case WM_LBUTTONDOWN:
      TCustomControl::Dispatch(AMessage);
      // Tested after Dispatch, because the press handled there may show the editor.
      if (FInplaceEdit != nullptr) FInplaceEdit->SetClickTime(GetTickCount());
      return true;
    case WM_LBUTTONDBLCLK: {
      // The grid tells a double click by the shift state MouseDown gets (it runs DblClick itself).
      TShiftState shift = KeysToShiftState(AMessage.WParam);
      shift.Include(ssDouble);
      MouseDown(mbLeft, shift, LParamX(AMessage.LParam), LParamY(AMessage.LParam));
      return true;
    }
    case WM_CANCELMODE:
      CancelMode();
      TCustomControl::Dispatch(AMessage);
      return true;
    case CM_CANCELMODE:
      if (FInplaceEdit != nullptr) FInplaceEdit->Perform(CM_CANCELMODE, AMessage.WParam, AMessage.LParam);
      TCustomControl::Dispatch(AMessage);
      CancelMode();
      return true;
    case WM_TIMER:
      if (AMessage.WParam == kScrollTimer) TimerMessage();
      return true;
    case WM_UPDATEUISTATE:
      AMessage.Result = 1;
      return true;
    case CM_DESIGNHITTEST:
      // A nonzero answer lets the grid have the mouse in the designer, so its lines can be dragged
      // there.
      AMessage.Result = Sizing(LParamX(AMessage.LParam), LParamY(AMessage.LParam)) ? -1 : 0;
      return true;
    case CM_MOUSELEAVE:
      TCustomControl::Dispatch(AMessage);
      // No further MouseMove comes once the pointer has left, so the hot cell has to be cleared
      // here.
      if (!Designing(*this) && FHotTrackCell.Rect.Left != -1) {
        InvalidateHotTrack();
        FHotTrackCell.Rect = GridRect(-1, -1, -1, -1);
        FHotTrackCell.Pressed = false;
      }
      return true;
    case CM_FONTCHANGED:
      TCustomControl::Dispatch(AMessage);
      if (FInplaceEdit != nullptr) FInplaceEdit->SetFont(Font());
      return true;
    case WM_MOUSEWHEEL: {
      // The high word is signed: rolling towards the user gives a negative delta, which the cast
      // to 16 bits preserves.
      const auto delta = static_cast<std::int16_t>((AMessage.WParam >> 16) & 0xFFFF);
      const TShiftState shift = KeysToShiftState(AMessage.WParam & 0xFFFF);
      const TPoint at = Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam));
      // A delta of 240 makes two steps, and a fine wheel's 30 still makes one. A delta of 0 runs
      // no step and leaves the message unhandled.
      const int steps = std::max(1, std::abs(static_cast<int>(delta)) / kWheelDelta);
      bool handled = false;
      for (int i = 0; i < steps && delta != 0; ++i)
        handled = (delta < 0 ? DoMouseWheelDown(shift, at) : DoMouseWheelUp(shift, at)) || handled;
      AMessage.Result = handled ? 1 : 0;
      return true;
    }
    case WM_GESTURE:
      GestureMessage(AMessage);
      return true;
    default:
      return false;
  }
}

}  // namespace kx
