// How the data-aware grid moves through its data set and answers keys, clicks, the wheel and the
// vertical scroll bar. Rows are buffered records, so every row move is a move of the data set;
// the Shift-extended selection lives in the bookmark list.
#include <algorithm>

#include "grids/KVclDBGrids.h"
#include "platform/rtl/Clock.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Input.h"
#include "platform/ui/SystemServices.h"

namespace kx {

namespace {

constexpr StringView SDeleteRecordQuestion = u"Delete record?";
constexpr StringView SDeleteMultipleRecordsQuestion = u"Delete all selected records?";

}  // namespace

// Both flags are needed: the data set knows about changed fields, while the link knows about an
// edit that has not reached the data set yet.
bool TKVclCustomDBGrid::UnchangedInsert() const {
  TDataSet* dataSet = FDataLink->DataSet();
  return dataSet != nullptr && dataSet->State() == dsInsert && !dataSet->Modified() && !FDataLink->IsModified();
}

// Resetting FSelecting also ends the current Shift run, so the next Shift move takes a new anchor.
// Without dgMultiSelect nothing happens.
void TKVclCustomDBGrid::ClearSelection() {
  if (!FOptions.Contains(dgMultiSelect)) return;
  FBookmarks->Clear();
  FSelecting = false;
}

// Moves by ADirection and adjusts the marks on the way. From record 5, Shift+Down anchors and
// marks 5, moves and marks 6; a second one marks 7. Shift+Up then unmarks 7 and moves to 6, and
// another unmarks 6 and returns to 5. There the comparison is zero, so one more Shift+Up marks 4,
// on the other side of the anchor.
void TKVclCustomDBGrid::DoSelection(bool ASelect, int ADirection, TShiftState AShift) {
  BeginUpdate();
  try {
    bool addAfter = false;
    if (FOptions.Contains(dgMultiSelect) && FDataLink->Active()) {
      if (ASelect && AShift.Contains(ssShift)) {
        if (!FSelecting) {
          FSelectionAnchor = FBookmarks->CurrentRow();
          FBookmarks->SetCurrentRowSelected(true);
          FSelecting = true;
          addAfter = true;
        } else {
          const int compare = FDataLink->DataSet()->CompareBookmarks(FBookmarks->CurrentRow(), FSelectionAnchor);
          // Moving back toward the anchor gives the record up instead of taking the next one.
          if ((compare < 0 && ADirection < 0) || (compare > 0 && ADirection > 0)) {
            addAfter = true;
          } else if (compare != 0) {
            FBookmarks->SetCurrentRowSelected(false);
          } else {
            addAfter = true;
          }
        }
      } else {
        ClearSelection();
      }
    }
    // The marks work on the current record, so unmarking has to come before this move and marking
    // the new record after it. The move itself does not depend on the selection options.
    FDataLink->DataSet()->MoveBy(ADirection);
    if (addAfter) FBookmarks->SetCurrentRowSelected(true);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Leaving an untouched insert by cancelling it takes the place of the move, since the record below
// then becomes current. If that insert is already at the end, nothing happens, which keeps
// repeated Down keys from stacking up empty records.
void TKVclCustomDBGrid::NextRow(bool ASelect, TShiftState AShift) {
  TDataSet* dataSet = FDataLink->DataSet();
  if (UnchangedInsert()) {
    if (FDataLink->Eof()) return;
    dataSet->Cancel();
  } else {
    DoSelection(ASelect, 1, AShift);
  }
  // Eof becomes true when a move tries to pass the last record, not on arriving there. Down onto
  // the last record therefore stays on it, and the next Down appends.
  if (FDataLink->Eof() && dataSet->CanModify() && !FReadOnly && FOptions.Contains(dgEditing)) dataSet->Append();
}

// For an untouched record appended at the end, cancelling is itself the step up, because the last
// real record becomes current. An insert elsewhere goes through the normal move.
void TKVclCustomDBGrid::PriorRow(bool ASelect, TShiftState AShift) {
  if (UnchangedInsert() && FDataLink->Eof())
    FDataLink->DataSet()->Cancel();
  else
    DoSelection(ASelect, -1, AShift);
}

// Passing an edge changes the record and continues from the other side. With FIndicatorOffset 1
// and 4 columns, going forward from column 3 gives 4, which calls NextRow and restarts at 1.
void TKVclCustomDBGrid::Tab(bool AGoForward) {
  BeginUpdate();
  try {
    const int start = Col();
    int col = start;
    while (true) {
      if (AGoForward) {
        ++col;
        if (col >= ColCount()) {
          NextRow(false, TShiftState());
          col = FIndicatorOffset;
        }
      } else {
        --col;
        if (col < FIndicatorOffset) {
          PriorRow(false, TShiftState());
          col = ColCount() - 1;
        }
      }
      // Coming back to the starting column ends the search, so a grid without other tab stops
      // cannot loop forever. With a single data column the record has changed by then and the
      // column stays.
      if (col == start) break;
      if (GetTabStops(col)) {
        MoveCol(col, 0);
        break;
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Without dgConfirmDelete the answer is yes and nothing is asked. Otherwise only mrCancel means
// no. The plural question appears from two bookmarks on.
bool TKVclCustomDBGrid::DeletePrompt() {
  if (!FOptions.Contains(dgConfirmDelete)) return true;
  const String text(FBookmarks->Count() > 1 ? SDeleteMultipleRecordsQuestion : SDeleteRecordQuestion);
  return MessageDlg(text, mtConfirmation, TMsgDlgBtns{mbOK, mbCancel}) != mrCancel;
}

void TKVclCustomDBGrid::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  // The inherited handler runs first and receives the key by reference, so the tests below see any
  // change it made.
  TCustomControl::KeyDown(AKey, AShift);
  if (!FDataLink->Active() || !CanGridAcceptKey(AKey, AShift)) return;
  // Left and right are swapped once here, so the code below can treat right as the next column in
  // both reading directions.
  if (UseRightToLeftAlignment()) {
    if (AKey == VK_LEFT)
      AKey = VK_RIGHT;
    else if (AKey == VK_RIGHT)
      AKey = VK_LEFT;
  }
  TDataSet* dataSet = FDataLink->DataSet();
  const bool rowSelect = FOptions.Contains(dgRowSelect);
  if (AShift.Contains(ssCtrl)) {
    switch (AKey) {
      case VK_UP:
      case VK_PRIOR:
        ClearSelection();
        // This goes to the first record in the buffer, not in the data set: with ActiveRecord at 3
        // it moves by -3. Ctrl+Down is the counterpart: with a buffer of 10 it moves by 10 - 3 - 1
        // = 6, to the last buffered slot.
        FDataLink->DataSet()->MoveBy(-FDataLink->ActiveRecord());
        break;
      case VK_DOWN:
      case VK_NEXT:
        ClearSelection();
        FDataLink->DataSet()->MoveBy(FDataLink->BufferCount() - FDataLink->ActiveRecord() - 1);
        break;
      case VK_HOME:
        ClearSelection();
        dataSet->First();
        break;
      case VK_END:
        ClearSelection();
        dataSet->Last();
        break;
      case VK_LEFT:
        MoveCol(FIndicatorOffset, 1);
        break;
      case VK_RIGHT:
        MoveCol(ColCount() - 1, -1);
        break;
      case VK_DELETE:
        // The question comes last in the condition, so the user is asked only when a deletion is
        // possible at all. Marked records take precedence over the current one.
        if (!FReadOnly && !dataSet->IsEmpty() && dataSet->CanModify() && DeletePrompt()) {
          if (FBookmarks->Count() > 0)
            FBookmarks->Delete();
          else
            dataSet->Delete();
        }
        break;
      default:
        break;
    }
    // Ctrl combinations end here, so an unhandled one does not act as the plain key.
    return;
  }
  switch (AKey) {
    case VK_UP:
      PriorRow(true, AShift);
      break;
    case VK_DOWN:
      NextRow(true, AShift);
      break;
    case VK_LEFT:
      // With whole rows selected there is no column to move to, so left and right change the
      // record. Passing false makes DoSelection clear the marks even while Shift is held.
      if (rowSelect)
        PriorRow(false, AShift);
      else
        MoveCol(Col() - 1, -1);
      break;
    case VK_RIGHT:
      if (rowSelect)
        NextRow(false, AShift);
      else
        MoveCol(Col() + 1, 1);
      break;
    case VK_HOME:
      // With one data column or row selection, Home has no column to go to and means the first
      // record instead; End does the same with the last.
      if (ColCount() == FIndicatorOffset + 1 || rowSelect) {
        ClearSelection();
        dataSet->First();
      } else {
        MoveCol(FIndicatorOffset, 1);
      }
      break;
    case VK_END:
      if (ColCount() == FIndicatorOffset + 1 || rowSelect) {
        ClearSelection();
        dataSet->Last();
      } else {
        MoveCol(ColCount() - 1, -1);
      }
      break;
    case VK_PRIOR:
      ClearSelection();
      FDataLink->DataSet()->MoveBy(-VisibleRowCount());
      break;
    case VK_NEXT:
      ClearSelection();
      FDataLink->DataSet()->MoveBy(VisibleRowCount());
      break;
    case VK_INSERT:
      if (dataSet->CanModify() && !FReadOnly && FOptions.Contains(dgEditing)) {
        ClearSelection();
        dataSet->Insert();
      }
      break;
    case VK_TAB:
      if (!AShift.Contains(ssAlt)) Tab(!AShift.Contains(ssShift));
      break;
    case VK_ESCAPE:
      // The flag stays set until the next KeyPress clears it. An editor that is always shown is
      // not hidden by Escape.
      FIsESCKey = true;
      FDataLink->Reset();
      ClearSelection();
      if (!FOptions.Contains(dgAlwaysShowEditor)) HideEditor();
      break;
    case VK_F2:
      SetEditorMode(true);
      break;
    default:
      break;
  }
}

// Enter hands the edited value to the data set before the base grid handles the key. With
// dgAlwaysShowEditor this step is skipped.
void TKVclCustomDBGrid::KeyPress(char16_t& AKey) {
  FIsESCKey = false;
  if (!FOptions.Contains(dgAlwaysShowEditor) && AKey == u'\r') FDataLink->UpdateData();
  TKVclCustomGrid::KeyPress(AKey);
}

// The title row number is compared with column depth: a point in row 0 over a column of depth 2
// climbs two parents to the title drawn there. AMasterCol is set once a wide enough expandable
// title is found, even if the point then misses the button, so callers should rely on it only when
// the result is true.
bool TKVclCustomDBGrid::PtInExpandButton(int X, int Y, TColumn*& AMasterCol) {
  AMasterCol = nullptr;
  const TGridCoord cell = MouseCoord(X, Y);
  const int dataCol = RawToDataColumn(cell.X);
  if (cell.Y < 0 || cell.Y >= FTitleOffset || dataCol < 0 || dataCol >= FColumns->Count()) return false;
  TColumn* column = FColumns->Items(dataCol);
  TColumn* master = column;
  while (master != nullptr && master->Depth() > cell.Y) master = master->ParentColumn();
  if (master == nullptr || !master->Expandable()) return false;
  const TRect rect = CalcTitleRect(column, cell.Y, master);
  const int width = GetSystemMetrics(SM_CXHSCROLL);
  // A title no wider than the button has no button. With a width of 17 and a right edge at 200, X
  // from 183 hits it; in right-to-left layout the button is at the left edge.
  if (rect.Width() <= width) return false;
  AMasterCol = master;
  return UseRightToLeftAlignment() ? X < rect.Left + width : X >= rect.Right - width;
}

// With several title rows, the highlight covers a whole title band instead of one cell. Over the
// indicator it covers the whole corner; data cells and single-row titles keep the base grid's
// rectangle.
TGridRect TKVclCustomDBGrid::CalcHotTrackRect(const TGridCoord& ACoord) {
  const TGridRect own = TKVclCustomGrid::CalcHotTrackRect(ACoord);
  if (FTitleOffset <= 1 || ACoord.Y < 0 || ACoord.Y >= FTitleOffset) return own;
  if (ACoord.X < FIndicatorOffset) return GridRect(0, 0, FIndicatorOffset - 1, FTitleOffset - 1);
  const int dataCol = RawToDataColumn(ACoord.X);
  if (dataCol < 0 || dataCol >= FColumns->Count()) return own;
  TColumn* column = FColumns->Items(dataCol);
  TColumn* master = column;
  while (master != nullptr && master->Depth() > ACoord.Y) master = master->ParentColumn();
  if (master == nullptr) return own;
  // A column's descendants follow it directly in the list, so the band ends at the first column
  // that does not climb back to master. With master at 2, children at 3 and 4 and a sibling at 5,
  // last becomes 4.
  int last = master->Index();
  for (int i = master->Index() + 1; i < FColumns->Count(); ++i) {
    TColumn* other = FColumns->Items(i);
    while (other != nullptr && other->Depth() > master->Depth()) other = other->ParentColumn();
    if (other != master) break;
    last = i;
  }
  // A title with nothing below it reaches down to the last title row, as it is drawn.
  const int top = master->Depth();
  const int bottom = master == column && column->Depth() < FTitleOffset - 1 ? FTitleOffset - 1 : top;
  return GridRect(DataToRawColumn(master->Index()), top, DataToRawColumn(last), bottom);
}

// A column can be sized only from its own title row or below. At a column of depth 1, row 0 shows
// the parent's band, so sizing is turned back to gsNormal there.
void TKVclCustomDBGrid::CalcSizingState(int X, int Y, TGridState& AState, int& AIndex, int& ASizingPos,
                                        int& ASizingOfs, TGridDrawInfo& ADrawInfo) {
  TKVclCustomGrid::CalcSizingState(X, Y, AState, AIndex, ASizingPos, ASizingOfs, ADrawInfo);
  if (AState != gsColSizing || FTitleOffset <= 1) return;
  const int dataCol = RawToDataColumn(AIndex);
  if (dataCol < 0 || dataCol >= FColumns->Count()) return;
  const int row = MouseCoord(X, Y).Y;
  if (row >= 0 && row < FColumns->Items(dataCol)->Depth()) AState = gsNormal;
}

namespace {

// AColumn, or its ancestor at ADepth when it lies deeper.
TColumn* ColumnAtDepth(TColumn* AColumn, int ADepth) {
  while (AColumn != nullptr && AColumn->Depth() > ADepth) AColumn = AColumn->ParentColumn();
  return AColumn;
}

}  // namespace

// FDragCol is cleared first so that a refused drag leaves no column from an earlier one. It stays
// null without an object view, and CheckColumnDrag then accepts the base grid's answer as it is.
bool TKVclCustomDBGrid::BeginColumnDrag(int& AOrigin, int& ADestination, const TPoint& AMousePt) {
  FDragCol = nullptr;
  if (!TKVclCustomGrid::BeginColumnDrag(AOrigin, ADestination, AMousePt)) return false;
  TDataSet* dataSet = FDataLink->DataSet();
  if (dataSet == nullptr || !dataSet->ObjectView()) return true;
  TColumn* column = ColumnOfRaw(AOrigin);
  if (column == nullptr) return false;
  // The title row pressed names the column: a parent's band drags the parent with its children.
  const int row = MouseCoord(AMousePt.X, AMousePt.Y).Y;
  // MouseCoord can give a negative row, which is treated as the top title row. The origin then
  // becomes the index of the dragged column, which may be a parent left of the cell pressed.
  FDragCol = ColumnAtDepth(column, std::max(row, 0));
  AOrigin = DataToRawColumn(FDragCol->Index());
  ADestination = AOrigin;
  return true;
}

// Keeps a dragged column among its siblings. The target is first raised to the depth of the
// dragged column, so dropping on a grandchild counts as dropping on its ancestor.
bool TKVclCustomDBGrid::CheckColumnDrag(int& AOrigin, int& ADestination, const TPoint& AMousePt) {
  if (!TKVclCustomGrid::CheckColumnDrag(AOrigin, ADestination, AMousePt)) return false;
  if (FDragCol == nullptr || ADestination == AOrigin) return true;
  TColumn* target = ColumnAtDepth(ColumnOfRaw(ADestination), FDragCol->Depth());
  if (target == nullptr) return false;
  TColumn* parent = FDragCol->ParentColumn();
  if (target->ParentColumn() != parent) {
    // Outside the parent's children: the drop stops at the first or the last sibling.
    if (ADestination < AOrigin) {
      // The first child comes directly after its parent in the list. The parent is not null here
      // as long as top-level columns have depth 0, because two top-level columns share a null
      // parent and never enter this branch.
      target = FColumns->Items(parent->Index() + 1);
    } else {
      // Walks left to the nearest direct child of the parent. With the parent at 1, children at 2
      // and 3, and 4 below 3, dragging 2 out to 6 passes 5 and 4 and stops at 3. The step below
      // then extends the destination to 4, so the column lands after the whole group.
      int index = target->Index();
      while (index > 0 && target->ParentColumn() != parent) target = FColumns->Items(--index);
    }
  }
  if (target->Index() > FDragCol->Index()) {
    // Moving right lands after everything below the column dropped on.
    const int depth = FDragCol->Depth();
    int last = target->Index();
    while (last + 1 < FColumns->Count() && ColumnAtDepth(FColumns->Items(last + 1), depth) == target) ++last;
    target = FColumns->Items(last);
  }
  ADestination = DataToRawColumn(target->Index());
  return true;
}

bool TKVclCustomDBGrid::EndColumnDrag(int& AOrigin, int& ADestination, const TPoint& AMousePt) {
  const bool result = TKVclCustomGrid::EndColumnDrag(AOrigin, ADestination, AMousePt);
  FDragCol = nullptr;
  return result;
}

// The order of the tests decides what a press means: double click, sizing, empty area, float
// handle, expand button, title and finally a data cell. Each earlier case returns, so the record
// moves only in the last one.
void TKVclCustomDBGrid::MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  if (!AcquireFocus()) return;
  if (AButton == mbLeft && AShift.Contains(ssDouble)) {
    DblClick();
    return;
  }
  if (Sizing(X, Y)) {
    FDataLink->UpdateData();
    TKVclCustomGrid::MouseDown(AButton, AShift, X, Y);
    return;
  }
  const TGridCoord cell = MouseCoord(X, Y);
  if (cell.X < 0 && cell.Y < 0) {
    if (FDataLink->Active() && FDataLink->Editing()) FDataLink->UpdateData();
    TKVclCustomGrid::MouseDown(AButton, AShift, X, Y);
    return;
  }
  if (AButton == mbLeft && cell.X == 0 && cell.Y == 0 && FixedCols() > 0 && FixedRows() > 0 &&
      !ComponentState().Contains(csDesigning)) {
    if (TCustomForm* form = FloatingForm()) {
      FDraggingFloat = true;
      // Both start points are kept in screen coordinates. Client coordinates would shift with the
      // form while it follows the mouse.
      FFloatDragStart = ClientToScreen(Point(X, Y));
      FFloatFormStart = Point(form->Left(), form->Top());
      SetMouseCapture(true);
      return;
    }
  }
  TColumn* master = nullptr;
  // The expand button is tested before the general title case, which would otherwise take the
  // press as the start of a title click or column drag.
  if (PtInExpandButton(X, Y, master)) {
    master->SetExpanded(!master->Expanded());
    SetMouseCapture(false);
    UpdateDesigner();
    return;
  }
  if (cell.Y < FTitleOffset && (ComponentState().Contains(csDesigning) || FOptions.Contains(dgColumnResize) ||
                                FOptions.Contains(dgTitleClick))) {
    FDataLink->UpdateData();
    TKVclCustomGrid::MouseDown(AButton, AShift, X, Y);
    return;
  }
  if (!FDataLink->Active()) return;
  BeginUpdate();
  try {
    FDataLink->UpdateData();
    HideEditor();
    // The old position is saved before the record and column move. Further down, a left click on
    // the cell that was already current opens the editor, while a click elsewhere just goes there.
    const int oldCol = Col();
    const int oldRow = Row();
    if (cell.Y >= FTitleOffset && cell.Y != Row()) {
      // Leaving an untouched insert at row 3 for row 6 gives 3, reduced to 2 because the rows
      // below close the gap. Leaving an appended one at row 6 for row 4 gives -2, changed to -1
      // because its removal already steps up one record.
      int distance = cell.Y - Row();
      // A new record nobody touched goes away when the user leaves it: the rows below it move up.
      if (UnchangedInsert()) {
        if (distance > 0)
          --distance;
        else if (FDataLink->Eof())
          ++distance;
      }
      FDataLink->DataSet()->MoveBy(distance);
    }
    if (!FOptions.Contains(dgRowSelect) && cell.X >= FIndicatorOffset) MoveCol(cell.X, 0);
    if (AButton == mbLeft && FOptions.Contains(dgMultiSelect)) {
      // Ending the Shift run makes the clicked record the anchor of the next one. Ctrl toggles the
      // record and keeps the other marks; a plain click leaves it as the only marked one.
      FSelecting = false;
      if (AShift.Contains(ssCtrl)) {
        FBookmarks->SetCurrentRowSelected(!FBookmarks->CurrentRowSelected());
      } else {
        FBookmarks->Clear();
        FBookmarks->SetCurrentRowSelected(true);
      }
    }
    if ((AButton == mbLeft && cell.X == oldCol && cell.Y == oldRow) || FOptions.Contains(dgAlwaysShowEditor))
      ShowEditor();
    else
      InvalidateEditor();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Returns null for an ordinary grid, and this is how MouseDown tells whether the top-left corner
// works as a handle for moving the form.
TCustomForm* TKVclCustomDBGrid::FloatingForm() {
  auto* owner = dynamic_cast<TKVclCustomDBGrid*>(Owner());
  if (owner == nullptr) return nullptr;
  for (const TChildGrid& child : owner->FChildGrids)
    if (child.Grid == this) return child.Form;
  return nullptr;
}

// The form's offset is always computed from the start of the drag, so rounding or missed moves do
// not add up. With the form at 100, a press at 400 and the mouse now at 430, it goes to 130. The
// base grid sees no moves meanwhile.
void TKVclCustomDBGrid::MouseMove(TShiftState AShift, int X, int Y) {
  if (FDraggingFloat) {
    if (TCustomForm* form = FloatingForm()) {
      const TPoint at = ClientToScreen(Point(X, Y));
      form->SetBounds(FFloatFormStart.X + at.X - FFloatDragStart.X, FFloatFormStart.Y + at.Y - FFloatDragStart.Y,
                      form->Width(), form->Height());
    }
    return;
  }
  TKVclCustomGrid::MouseMove(AShift, X, Y);
}

void TKVclCustomDBGrid::MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  if (FDraggingFloat) {
    // The last move must come before the flag is cleared, since MouseMove repositions the form
    // only while it is set.
    MouseMove(AShift, X, Y);
    FDraggingFloat = false;
    SetMouseCapture(false);
    return;
  }
  // The state is read before the inherited handler, which can end the operation. This way the
  // release that finishes a sizing is not taken as a title or cell click.
  const TGridState state = GridState();
  TKVclCustomGrid::MouseUp(AButton, AShift, X, Y);
  if (state == gsRowSizing || state == gsColSizing) return;
  if (InplaceEditor() != nullptr && InplaceEditor()->Visible()) {
    const TRect editor = InplaceEditor()->BoundsRect();
    if (X >= editor.Left && X < editor.Right && Y >= editor.Top && Y < editor.Bottom) return;
  }
  const TGridCoord cell = MouseCoord(X, Y);
  const int dataCol = RawToDataColumn(cell.X);
  if (dataCol < 0 || dataCol >= FColumns->Count() || cell.Y < 0) return;
  TColumn* column = FColumns->Items(dataCol);
  if (AButton == mbLeft) {
    if (cell.Y < FTitleOffset)
      TitleClick(column);
    else
      CellClick(column);
  } else if (AButton == mbRight && column->PopupMenu() != nullptr && column->PopupMenu()->AutoPopup) {
    SetMouseCapture(false);
    // The menu's handlers can find the grid through PopupComponent, so it is set before the menu
    // opens. Popup expects screen coordinates.
    column->PopupMenu()->PopupComponent = this;
    const TPoint screen = ClientToScreen(TPoint{X, Y});
    column->PopupMenu()->Popup(screen.X, screen.Y);
  }
}

// The platform has no wheel events of its own to ask first: the wheel always moves a record.
bool TKVclCustomDBGrid::DoMouseWheelDown(TShiftState, TPoint) {
  // The result is true even when the link is inactive and nothing moved, so the wheel counts as
  // handled.
  if (FDataLink->Active()) FDataLink->DataSet()->MoveBy(1);
  return true;
}

bool TKVclCustomDBGrid::DoMouseWheelUp(TShiftState, TPoint) {
  if (FDataLink->Active()) FDataLink->DataSet()->MoveBy(-1);
  return true;
}

void TKVclCustomDBGrid::VerticalScroll(int ACode, int APos) {
  if (!AcquireFocus() || !FDataLink->Active()) return;
  TDataSet* dataSet = FDataLink->DataSet();
  switch (ACode) {
    case SB_LINEUP:
      // The line buttons scroll the view at once, wherever the current record is in it. With
      // ActiveRecord at 4, moving by -5 reaches the record just above the first buffered one; with
      // 10 buffered records, line down moves by 6 to the one just below the last.
      FDataLink->DataSet()->MoveBy(-FDataLink->ActiveRecord() - 1);
      break;
    case SB_LINEDOWN:
      FDataLink->DataSet()->MoveBy(FDataLink->RecordCount() - FDataLink->ActiveRecord());
      break;
    case SB_PAGEUP:
      FDataLink->DataSet()->MoveBy(-VisibleRowCount());
      break;
    case SB_PAGEDOWN:
      FDataLink->DataSet()->MoveBy(VisibleRowCount());
      break;
    case SB_THUMBPOSITION: {
      // The unsigned difference stays right when the tick counter wraps around. With a
      // double-click time of 500 ms, positions within 1000 ms of the last accepted one are
      // dropped, and dropped ones do not restart the wait.
      const std::uint32_t now = GetTickCount();
      // A dragged thumb sends its positions faster than a data set can follow them.
      if (now - FLastScrollTime < 2 * GetDoubleClickTime()) break;
      // For a sequenced data set the thumb position is a record number: of 200 records, 50 goes to
      // record 50 and 200 to the last.
      if (dataSet->IsSequenced()) {
        if (APos <= 1)
          dataSet->First();
        else if (APos < dataSet->RecordCount())
          dataSet->SetRecNo(APos);
        else
          dataSet->Last();
      } else {
        // Without record numbers the thumb has only the positions 0 to 4. Both ends go to the
        // first or last record, 1 pages up and 3 pages down. At the beginning or end of the data a
        // page that could not move goes the other way, and 2 does nothing in the middle.
        switch (APos) {
          case 0:
            dataSet->First();
            break;
          case 1:
            FDataLink->DataSet()->MoveBy(dataSet->Bof() ? VisibleRowCount() : -VisibleRowCount());
            break;
          case 2:
            if (dataSet->Bof())
              FDataLink->DataSet()->MoveBy(VisibleRowCount());
            else if (dataSet->Eof())
              FDataLink->DataSet()->MoveBy(-VisibleRowCount());
            break;
          case 3:
            FDataLink->DataSet()->MoveBy(dataSet->Eof() ? -VisibleRowCount() : VisibleRowCount());
            break;
          case 4:
            dataSet->Last();
            break;
          default:
            break;
        }
      }
      FLastScrollTime = now;
      break;
    }
    case SB_TOP:
      dataSet->First();
      break;
    case SB_BOTTOM:
      dataSet->Last();
      break;
    default:
      break;
  }
}

// Directions handled here are removed from the set, so the base grid does not scroll the rows a
// second time. Left and right still go to it, as does everything when the link is inactive.
void TKVclCustomDBGrid::TimedScroll(TGridScrollDirections ADirection) {
  if (FDataLink->Active()) {
    if (ADirection.Contains(sdUp)) {
      FDataLink->DataSet()->MoveBy(-FDataLink->ActiveRecord() - 1);
      ADirection.Exclude(sdUp);
    }
    if (ADirection.Contains(sdDown)) {
      FDataLink->DataSet()->MoveBy(FDataLink->RecordCount() - FDataLink->ActiveRecord());
      ADirection.Exclude(sdDown);
    }
  }
  if (!ADirection.Empty()) TKVclCustomGrid::TimedScroll(ADirection);
}

// If cancelling or writing the pending edit throws, the focus returns to the grid and the error
// goes on to the caller. The inherited exit then does not run, and the user can correct the value.
void TKVclCustomDBGrid::DoExit() {
  try {
    if (!FReadOnly && FDataLink->Active()) {
      if (FOptions.Contains(dgCancelOnExit) && UnchangedInsert())
        FDataLink->DataSet()->Cancel();
      else
        FDataLink->UpdateData();
    }
  } catch (...) {
    SetFocus();
    throw;
  }
  TKVclCustomGrid::DoExit();
}

}  // namespace kx
