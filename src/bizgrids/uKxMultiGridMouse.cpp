// The multi-column grid's mouse: clicks on rows and the visible-line switch, the double click, the
// wheel, the vertical scroll bar and the header hints.
//
// Choices of this build: a click's row is found in the cell area widened to the whole client
// width; a click on a read-only column keeps the edit column when it is editable, else takes the
// next editable one (from the first when none follows). A click while the editor holds the focus
// leaves it there: the editor moves to the clicked cell focused, where taking the focus for the
// grid would strand the keys typed next on the grid, which has no Tab of its own.
#include <cstdint>

#include "bizgrids/uKxGridLink.h"
#include "bizgrids/uKxMultiGrid.h"
#include "bizgrids/uKxMultiGridEditor.h"
#include "bizgrids/uKxMultiGridTypedColumns.h"
#include "controls/uHelperTWinControl.h"
#include "platform/db/DB.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Input.h"
#include "platform/ui/ShortCuts.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace kx {

namespace {

// Keeps the vertical scroll handler from running inside itself.
int gScrollHandlerDepth = 0;

int MsgX(LPARAM AValue) { return static_cast<std::int16_t>(AValue & 0xFFFF); }
int MsgY(LPARAM AValue) { return static_cast<std::int16_t>((AValue >> 16) & 0xFFFF); }

}  // namespace

bool TKxMultiGrid::FocusGrid() {
  // The grid's own editor holding the focus is the grid holding it: a click that moves the editor
  // to another cell leaves the focus in it, so the keys typed next (Tab too) are the editor's.
  if (IsGridFocused() || !CanFocusInForm(this)) return true;
  SetFocus();
  return Focused();
}

int TKxMultiGrid::DataRowAtPos(int X, int Y) {
  for (int row = 0; row < FDataRowCount; ++row) {
    TRect area = GetCellAreaRect(VisualRow(row));
    area.Left = 0;
    area.Right = ClientWidth();
    if (area.Contains(Point(X, Y))) return row;
  }
  return -1;
}

int TKxMultiGrid::ColumnAtPos(int ARow, int X, int Y) {
  if (!FActiveRows->GetExists(ARow)) return 0;
  const Ref<IKxColumnList> layout = Layouts(FActiveRows->GetRows(ARow)->Layout());
  const TRect area = GetCellAreaRect(VisualRow(ARow));
  for (int i = 0; layout && i < layout->GetCount(); ++i) {
    TKxMultiGridCustomColumn* column = layout->GetItem(i);
    if (!column->Visible()) continue;
    TRect bounds = column->GetBoundsRect();
    bounds.Offset(area.Left, area.Top);
    if (bounds.Contains(Point(X, Y))) return i;
  }
  return 0;
}

TKxMultiGridCustomColumn* TKxMultiGrid::HeaderColumnAtPos(int X, int Y) {
  const Ref<IKxColumnList> layout = EditRowLayout();
  const TRect area = GetCellAreaRect(0);
  for (int i = 0; layout && i < layout->GetCount(); ++i) {
    TKxMultiGridCustomColumn* column = layout->GetItem(i);
    TRect bounds = column->GetBoundsRect();
    bounds.Offset(area.Left, area.Top);
    if (bounds.Contains(Point(X, Y))) return column;
  }
  return nullptr;
}

void TKxMultiGrid::LeftButtonDown(int X, int Y) {
  const bool headers = HasOption(TKxMultiGridOption::goHeaders);
  if (FGridLink->Active()) {
    if (headers && HasSeveralLines() && !ComponentState().Contains(csDesigning) &&
        GetVisibleLineButtonRect().Contains(Point(X, Y))) {
      fVisibleLineClick = true;
    } else if (headers && X >= GapSize() && Y >= 0 && Y <= FRowHeight) {
      return;
    } else {
      TKxMultiGridCustomColumn* old = SelectedColumn();
      const int row = DataRowAtPos(X, Y);
      if (row >= 0) {
        FClicking = true;
        try {
          if (row != FRowIndex) ClickRow(row);
          if (FEditMode) {
            const Ref<IKxColumnList> layout = Layouts(FActiveRows->GetRows(FRowIndex)->Layout());
            const int col = ColumnAtPos(FRowIndex, X, Y);
            TKxMultiGridCustomColumn* clicked = layout && col < layout->GetCount() ? layout->GetItem(col) : nullptr;
            const bool writable = clicked != nullptr && !clicked->ReadOnly();
            if (writable) {
              FInplaceCol = col;
            } else {
              int wrap = 0;
              FInplaceCol = FindEditableColumn(true, FInplaceCol, wrap);
              if (wrap != 0) FInplaceCol = FindEditableColumn(true, 0, wrap);
            }
            if (FInplaceEdit != nullptr && FEditTextModified && FInplaceEdit->IsRollCell()) FInplaceEdit->CloseUp(true);
            UpdateData();
            EndCellEdit(writable);
            UpdateEdit();
          }
        } catch (...) {
          FClicking = false;
          throw;
        }
        FClicking = false;
      }
      TKxMultiGridCustomColumn* now = SelectedColumn();
      if (now != old && OnCellChange) OnCellChange(old, now);
    }
  }
}

bool TKxMultiGrid::MouseWheel(bool ADown) {
  auto* date = dynamic_cast<TKxMultiGridDateColumn*>(FSelectedColumn);
  const bool listOpen = (FInplaceEdit != nullptr && (FInplaceEdit->ListVisible() || FInplaceEdit->RollListOpen())) ||
                        (date != nullptr && date->PopupVisible());
  if (listOpen) return false;
  if (IsInActiveWindow(this)) GridAction(ADown ? 7 : 6);
  return true;
}

void TKxMultiGrid::UpdateScrollBar() {
  if (!FGridLink->Active() || !HandleAllocated()) return;
  TDataSet* data = FGridLink->DataSet();
  TScrollInfo now;
  now.fMask = SIF_ALL;
  TScrollInfo old;
  old.fMask = SIF_ALL;
  GetScrollInfo(Handle(), SB_VERT, old);
  now.nPos = old.nPos;
  if (data->IsSequenced()) {
    now.nMin = 1;
    now.nMax = std::max(data->RecordCount() + FRowCount - 1, FRowCount + 1);
    now.nPage = static_cast<std::uint32_t>(FRowCount);
    const TDataSetState state = data->State();
    if (state == dsBrowse || state == dsEdit || state == dsInactive) now.nPos = data->RecNo();
  } else {
    now.nMin = 0;
    now.nMax = 4;
    now.nPage = 0;
    now.nPos = data->Bof() ? 0 : data->Eof() ? 4 : 2;
  }
  if (now.nMin != old.nMin || now.nMax != old.nMax || now.nPage != old.nPage || now.nPos != old.nPos)
    SetStyledScrollInfo(Handle(), SB_VERT, now, true);
}

void TKxMultiGrid::ScrollMessage(int ACode, int APosition) {
  if (gScrollHandlerDepth > 0) return;
  if (!FEditMode && !FocusGrid()) return;
  ++gScrollHandlerDepth;
  try {
    switch (ACode) {
      case SB_LINEUP: GridAction(8); break;
      case SB_LINEDOWN: GridAction(9); break;
      case SB_PAGEUP: GridAction(10); break;
      case SB_PAGEDOWN: GridAction(11); break;
      case SB_TOP: GridAction(12); break;
      case SB_BOTTOM: GridAction(13); break;
      case SB_THUMBPOSITION:
        if (FGridLink->Active()) {
          TDataSet* data = FGridLink->DataSet();
          if (data->IsSequenced()) {
            if (APosition <= 1)
              GridAction(12);
            else if (APosition >= data->RecordCount())
              GridAction(13);
            else {
              data->SetRecNo(APosition);
              UpdateSelectionAnchor();
            }
          } else {
            const int codes[] = {12, 10, 0, 11, 13};
            if (APosition >= 0 && APosition <= 4 && codes[APosition] != 0) GridAction(codes[APosition]);
          }
        }
        break;
      default: break;
    }
  } catch (...) {
    --gScrollHandlerDepth;
    throw;
  }
  --gScrollHandlerDepth;
}

void TKxMultiGrid::UpdateHint(TMessage& AMessage) {
  const int x = MsgX(AMessage.LParam);
  const int y = MsgY(AMessage.LParam);
  auto hintsOff = [this]() {
    SetShowHint(false);
    Application()->CancelHint();
    fHintColumn = nullptr;
  };
  auto show = [this, &AMessage](const String& AHint) {
    if (AHint == Hint()) return;
    SetHint(AHint);
    Application()->CancelHint();
    SetShowHint(true);
    Application()->HintMouseMessage(this, AMessage);
  };
  if (!HasOption(TKxMultiGridOption::goHeaders) || ComponentState().Contains(csDesigning) || y > FRowHeight) {
    hintsOff();
    return;
  }
  if (x < GapSize() && HasSeveralLines()) {
    show(Format(SKxMultiGridVisibleLineHint, {ShortCutToText(ShortCut(VK_SPACE, TShiftState{ssCtrl}))}) + u"\r\n" +
         Format(SKxMultiGridLineMenuHint, {ShortCutToText(ShortCut(VK_SPACE, TShiftState{ssCtrl, ssShift}))}));
    return;
  }
  const TRect area = GetCellAreaRect(0);
  if (!area.Contains(Point(x, y))) return;
  TKxMultiGridCustomColumn* column = HeaderColumnAtPos(x, y);
  if (column == nullptr) {
    hintsOff();
    return;
  }
  if (column == fHintColumn) return;
  fHintColumn = column;
  show(Trim(column->Hint()).empty() ? column->Caption() : column->Hint());
}

bool TKxMultiGrid::DispatchMouse(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_LBUTTONDOWN: {
      LeftButtonDown(MsgX(AMessage.LParam), MsgY(AMessage.LParam));
      if (FocusGrid()) TCustomControl::Dispatch(AMessage);
      return true;
    }
    case WM_LBUTTONUP:
      if (fVisibleLineClick) {
        fVisibleLineClick = false;
        if (GetVisibleLineButtonRect().Contains(Point(MsgX(AMessage.LParam), MsgY(AMessage.LParam))))
          ToggleVisibleLines();
        return true;
      }
      return false;
    case WM_LBUTTONDBLCLK: {
      TRect area = GetCellAreaRect(VisualRow(FRowIndex));
      if (area.Contains(Point(MsgX(AMessage.LParam), MsgY(AMessage.LParam)))) DblClick();
      TShiftState shift = KeysToShiftState(AMessage.WParam);
      shift.Include(ssDouble);
      MouseDown(mbLeft, shift, MsgX(AMessage.LParam), MsgY(AMessage.LParam));
      return true;
    }
    case WM_MOUSEWHEEL:
      // With a list open the wheel stays the default handling's.
      if (!MouseWheel(static_cast<std::int16_t>((AMessage.WParam >> 16) & 0xFFFF) < 0)) return false;
      AMessage.Result = 1;
      return true;
    case WM_VSCROLL:
    case WM_HSCROLL:
      ScrollMessage(static_cast<int>(AMessage.WParam & 0xFFFF), static_cast<std::int16_t>((AMessage.WParam >> 16) & 0xFFFF));
      return true;
    case WM_MOUSEMOVE:
      UpdateHint(AMessage);
      return false;
    case CM_HINTSHOW: {
      // The hint is the header's the pointer last moved over within the grid: it shows only
      // while the pointer rests on the header, not over a scroll bar or another part the pointer
      // reached without a move inside the grid, and goes when the pointer leaves the header.
      TCustomControl::Dispatch(AMessage);
      if (AMessage.Result != 0) return true;
      auto& info = *reinterpret_cast<THintInfo*>(AMessage.LParam);
      const TRect header = Rect(0, 0, ClientWidth(), std::min(ClientHeight(), FRowHeight + 1));
      if (!HasOption(TKxMultiGridOption::goHeaders) || !header.Contains(info.CursorPos)) {
        // Asked again at the pointer's next move: back on the header, it shows after the pause.
        info.CursorRect = TRect{};
        AMessage.Result = 1;
      } else {
        info.CursorRect = header;
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace kx
