// The multi-column grid's keys: one action dispatcher behind the keys of the grid and of its
// in-cell editor, the grid's key table, the editor's keys as child keys, Tab wrapping between
// records, and the framework messages the grid answers.
//
// Choices of this build: the wheel, the scroll bar, the
// mouse, the hints and the focus handling of the grid are not part of this unit. Leaving the grid
// marks the row bitmaps dirty by refreshing the active rows.
#include <cstdint>

#include "bizgrids/iGridFindDialog.h"
#include "bizgrids/uKxGridLink.h"
#include "bizgrids/uKxMultiGrid.h"
#include "bizgrids/uKxMultiGridEditor.h"
#include "bizgrids/uKxMultiGridTypedColumns.h"
#include "data/uFxDataset.h"
#include "platform/db/DB.h"
#include "platform/ui/Messages.h"

namespace kx {

namespace {

// Drops everything but Shift, Alt and Ctrl from the set, so that the callers can compare for
// equality: the result equals kCtrl for Ctrl alone and not for Ctrl+Shift.
TShiftState KeyModifiers(TShiftState AShift) {
  return TShiftState::FromBits(AShift.Bits() & TShiftState{ssShift, ssAlt, ssCtrl}.Bits());
}

const TShiftState kShift{ssShift};
const TShiftState kCtrl{ssCtrl};
const TShiftState kAlt{ssAlt};
const TShiftState kCtrlShift{ssShift, ssCtrl};
const TShiftState kCtrlAlt{ssCtrl, ssAlt};

}  // namespace

// Runs one numbered action for both key paths: KeyDown gets its codes from GridKeyAction, while
// ChildKey also picks some itself. Without an active dataset link nothing happens, so the cases
// below may use the dataset freely. An unknown code returns at once.
void TKxMultiGrid::GridAction(int ACode) {
  if (!FGridLink->Active()) return;
  TDataSet* data = FGridLink->DataSet();
  // A page is the number of records the link buffers, so codes 10, 11, 20, 21, 24 and 25 step by
  // that many rows.
  const int page = FGridLink->BufferCount();
  switch (ACode) {
    case 1: SetEditMode(!FEditMode); break;
    case 2: MoveColumn(false); break;
    case 3: MoveColumn(true); break;
    case 4:
    case 6: MoveRow(-1, false); break;
    case 5:
    case 7: MoveRow(1, false); break;
    case 8: MoveRow(-1, true); break;
    case 9: MoveRow(1, true); break;
    case 10: MoveRow(-page, false); break;
    case 11: MoveRow(page, false); break;
    case 12: data->First(); break;
    case 13: data->Last(); break;
    case 14:
      // Inserting needs the option, an editor that may be shown and a grid that is not read-only;
      // otherwise the action silently does nothing. The new record exists before edit mode is
      // switched on, and the edit cell then goes to the first column.
      if (HasOption(TKxMultiGridOption::goAllowInsert) && CanShowEditor() && !FReadOnly) {
        data->Insert();
        SetEditMode(true);
        SetFirstColumn();
      }
      break;
    case 15:
      if (HasOption(TKxMultiGridOption::goAllowAppend) && CanShowEditor() && !FReadOnly) {
        CFxDataset::Append(data);
        SetEditMode(true);
        SetFirstColumn();
      }
      break;
    case 16: DoDelete(); break;
    case 17:
      // The link's reset: the record is heard as changed as a whole.
      RecordChanged(nullptr);
      data->Cancel();
      if (!HasOption(TKxMultiGridOption::goAlwaysShowEditor)) SetEditMode(false);
      break;
    case 18:
    case 19: ExtendSelection(true, ACode == 18 ? -1 : 1, 2, true, kShift); break;
    case 20:
    case 21:
      ExtendSelection(true, ACode == 20 ? -page : page, 2, true, kShift);
      Invalidate();
      break;
    case 22:
    case 23: ExtendSelection(true, ACode == 22 ? -1 : 1, 1, false, kCtrlShift); break;
    case 24:
    case 25:
      ExtendSelection(true, ACode == 24 ? -page : page, 1, true, kCtrlShift);
      Invalidate();
      break;
    case 26: ExtendSelection(true, 1, 1, false, TShiftState()); break;
    case 27: SelectAll(); break;
    case 28: UnselectAll(); break;
    case 29: SaveSelectedRowsToClipboard(); break;
    default: return;
  }
  // Only the plain row moves, codes 4 to 13, set the anchor anew. The selecting codes 18 to 25 lie
  // outside the range, so no new anchor is set here after them. Keep a new plain move inside this
  // range or extend the test.
  if (ACode >= 4 && ACode <= 13) UpdateSelectionAnchor();
}

// Any value other than -1 goes to -1, and -1 goes to 0. The former line is not remembered: from 3,
// two calls lead to -1 and then 0.
void TKxMultiGrid::ToggleVisibleLines() { SetVisibleLine(fVisibleLine == -1 ? 0 : -1); }

// Translates a key into a GridAction code; 0 means the grid has no action for it, which KeyDown
// and ChildKey both test for. Left and Right give the row moves 4 and 5, not the column moves 2
// and 3.
int TKxMultiGrid::GridKeyAction(std::uint16_t AKey, TShiftState AShift) {
  const TShiftState shift = KeyModifiers(AShift);
  // Matches Shift alone and Ctrl+Shift exactly; every other combination takes the third code. Page
  // Down gives 21 with Shift, 25 with Ctrl+Shift, and 11 with no modifier, with Ctrl or with Alt.
  auto byShift = [&shift](int AShiftOnly, int ACtrlShift, int AOther) {
    return shift == kShift ? AShiftOnly : shift == kCtrlShift ? ACtrlShift : AOther;
  };
  switch (AKey) {
    case VK_ESCAPE: return 17;
    case VK_PRIOR: return byShift(20, 24, 10);
    case VK_NEXT: return byShift(21, 25, 11);
    case VK_END: return 13;
    case VK_HOME: return 12;
    case VK_LEFT: return 4;
    case VK_RIGHT: return 5;
    case VK_UP: return byShift(18, 22, 6);
    case VK_DOWN: return byShift(19, 23, 7);
    case VK_INSERT:
      if (shift.Empty()) return 26;
      if (shift == kCtrl) return 27;
      if (shift == kAlt) return 14;
      if (shift == kCtrlAlt) return 15;
      return 0;
    case VK_DELETE: return shift == kCtrl ? 28 : shift == kAlt ? 16 : 0;
    case u'A': return shift == kCtrl ? 27 : shift == kCtrlShift ? 28 : 0;
    case 67:
    case 99: return shift == kCtrl ? 29 : 0;
    case VK_F2: return 1;
    default: return 0;
  }
}

// The inherited handling runs first and shares AKey by reference, so a key it sets to 0 matches
// nothing further down. A key used while sizing is spent before any grid action is looked up.
void TKxMultiGrid::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  TCustomControl::KeyDown(AKey, AShift);
  if (SizingKeyDown(AKey, AShift)) {
    AKey = 0;
    return;
  }
  const TShiftState shift = KeyModifiers(AShift);
  if (AKey == VK_SPACE && shift == kCtrl) {
    ToggleVisibleLines();
  } else if (AKey == VK_SPACE && shift == kCtrlShift) {
    ShowVisibleLineMenu(0, 0);
  } else if (AKey == u'F' && shift == kCtrl) {
    TDataSet* data = FGridLink->DataSet();
    // Without the host's find dialog the key does nothing.
    if (FGridLink->Active() && data != nullptr && !data->IsEmpty() && CFxGridFindDialog::IsAvailable())
      FindValueInGrid();
  } else if (const int action = GridKeyAction(AKey, AShift)) {
    GridAction(action);
  }
}

void TKxMultiGrid::KeyPress(char16_t& AKey) {
  const bool always = HasOption(TKxMultiGridOption::goAlwaysShowEditor);
  // Enter writes the record before the inherited handling hears the key. With goAlwaysShowEditor
  // neither this nor the opening of the editor below takes place.
  if (AKey == u'\r' && !always) FGridLink->UpdateRecord();
  TCustomControl::KeyPress(AKey);
  // Enter opens the editor; in the editor it stays a key of the editor's own.
  if (AKey == u'\r' && !always && !FEditMode) {
    EndCellEdit(true);
    ShowEditor();
    AKey = 0;
  }
}

// True means that Tab has no editable cell left to go to: the record is at the edge of the data
// and the column search runs off its end. ChildKey then lets Tab travel on to the parents instead
// of moving the cell. The search only probes, since FInplaceCol stays as it is.
bool TKxMultiGrid::CanWrapTab(TShiftState AShift) {
  TDataSet* data = FGridLink->DataSet();
  if (!FGridLink->Active() || data == nullptr) return false;
  const bool backward = AShift.Contains(ssShift);
  const bool sequenced = data->IsSequenced();
  // A sequenced dataset is also judged by its record number, because Bof and Eof may still be
  // false while the cursor stands on the edge record. With 5 records, record 5 counts as last even
  // before a move past it was tried.
  const bool atFirst = data->Bof() || (sequenced && data->RecNo() == 1);
  const bool atLast = data->Eof() || (sequenced && data->RecNo() == data->RecordCount());
  // An inserted record nobody has touched rules out appending another, so Tab on its last editable
  // column leaves the grid rather than piling up empty records. Both the dataset and the link must
  // report no change.
  const bool unchangedInsert = data->State() == dsInsert && !data->Modified() && !GridLink().IsModified();
  const bool canAppend = HasOption(TKxMultiGridOption::goAllowAppend) && !unchangedInsert;
  int wrap = 0;
  if (backward && atFirst) {
    FindEditableColumn(false, FInplaceCol - 1, wrap);
    return wrap != 0;
  }
  if (!backward && atLast && !canAppend) {
    FindEditableColumn(true, FInplaceCol + 1, wrap);
    return wrap != 0;
  }
  return false;
}

// Ends the cell's edit, then searches for the next editable column from the one being left. If the
// search runs off the record, FWrapFlag is the row step for MoveRow; it must be back at 0 before
// UpdateEdit runs.
void TKxMultiGrid::MoveColumn(bool AForward) {
  TKxMultiGridCustomColumn* old = SelectedColumn();
  const int from = FInplaceCol;
  EndCellEdit(true);
  // The wrap flag stays up while the grid moves to the next record, so that the new row puts the
  // edit cell on its first (or, backward, its last) editable column, not on the remembered one.
  FInplaceCol = FindEditableColumn(AForward, AForward ? from + 1 : from - 1, FWrapFlag);
  if (FWrapFlag != 0) {
    MoveRow(FWrapFlag, false);
    // The anchor is set here because GridAction does it only for codes 4 to 13, and column moves
    // arrive as 2 and 3.
    UpdateSelectionAnchor();
  }
  FWrapFlag = 0;
  UpdateEdit();
  TKxMultiGridCustomColumn* now = SelectedColumn();
  // The event compares columns, not cells: wrapping to another record but landing on the same
  // column does not fire it.
  if (now != old && OnCellChange) OnCellChange(old, now);
}

// Decides whether a key pressed in a child control, usually the in-cell editor, belongs to the
// grid. True claims the key; False leaves it to the child and the parents.
bool TKxMultiGrid::ChildKey(TWinControl* AChild, std::uint16_t AKey) {
  if (AChild == this || ComponentState().Contains(csDesigning)) return false;
  const TShiftState shift = GetKeyboardShiftState();
  std::uint16_t key = AKey;
  if (OnKeyDown) OnKeyDown(AChild, key, shift);
  // A child that wants all keys keeps paging, Home, End and the arrows. Tab, Enter, Esc, Space,
  // Delete and F2 are decided without this flag.
  const bool wantsAll = (AChild->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS) != 0;
  TKxInplaceEdit* editor = FInplaceEdit;
  TKxMultiGridCustomColumn* column = FSelectedColumn;
  auto* date = dynamic_cast<TKxMultiGridDateColumn*>(column);
  const bool pickOpen = editor != nullptr && editor->ListVisible();
  const bool dateOpen = date != nullptr && date->PopupVisible();
  const bool rollCell = editor != nullptr && editor->IsRollCell();
  const bool rollOpen = rollCell && editor->RollListOpen();
  const bool listOpen = pickOpen || dateOpen || rollOpen;
  // One suggestion left: the arrow takes it and moves on.
  const bool rollSingle = rollOpen && editor->WhispererItemCount() == 1;
  int action = 0;
  switch (AKey) {
    case VK_TAB:
      if (shift.Contains(ssCtrl) || (AChild->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTTAB) != 0) return false;
      if (rollCell) editor->CloseUp(true);
      if (CanWrapTab(shift)) {
        // KeyDown may change its argument, so it gets a copy. The False that follows sends Tab on
        // up the parents.
        std::uint16_t own = AKey;
        KeyDown(own, shift);
        return false;
      }
      action = shift.Contains(ssShift) ? 2 : 3;
      break;
    case VK_RETURN:
      if (rollOpen) {
        editor->CloseUp(true);
        return true;
      }
      // Plain Enter takes the typed text over and writes the data only when the text is not blank.
      // The key is still not claimed.
      if (shift.Empty()) {
        UpdateText();
        if (!Trim(FEditText).empty()) UpdateData();
      }
      return false;
    case VK_ESCAPE:
      // Esc closes an open list first and is claimed, so that one press does not also cancel the
      // edit. With no list open it is left to the child.
      if (pickOpen) {
        editor->CloseUpList(false);
        return true;
      }
      if (dateOpen) {
        date->EditorHidden();
        return true;
      }
      if (rollOpen) {
        editor->CloseUp(false);
        return true;
      }
      return false;
    case VK_SPACE:
      if (shift == kCtrl) {
        ToggleVisibleLines();
        return true;
      }
      if (shift == kCtrlShift) {
        ShowVisibleLineMenu(0, 0);
        return true;
      }
      return false;
    case VK_PRIOR:
    case VK_NEXT:
      if (!wantsAll) action = GridKeyAction(AKey, shift);
      break;
    case VK_END:
      // Only Ctrl+End and Ctrl+Home move to the last or first record; without Ctrl the keys stay
      // with the child for its caret.
      if (!wantsAll && !rollOpen && shift == kCtrl) action = 13;
      break;
    case VK_HOME:
      if (!wantsAll && shift == kCtrl) action = 12;
      break;
    case VK_UP:
    case VK_DOWN:
      if (wantsAll) break;
      if (!listOpen) {
        // Alt+Down is left unclaimed so that the editor can drop its list.
        if (AKey == VK_UP || !shift.Contains(ssAlt)) action = GridKeyAction(AKey, shift);
      } else if (rollSingle && (AKey == VK_UP || !shift.Contains(ssAlt))) {
        // Alt+Down with a list open is the editor's: it closes the list accepting.
        editor->CloseUp(true);
        // The codes are fixed rather than looked up, so Shift+Down also makes a plain move here
        // instead of extending the selection.
        action = AKey == VK_UP ? 6 : 7;
      }
      break;
    case VK_DELETE:
      // Delete without a modifier gives 0 and remains an editing key of the child.
      action = shift == kCtrl ? 28 : shift == kAlt ? 16 : 0;
      break;
    case VK_F2:
      action = 1;
      break;
    default:
      break;
  }
  // From here the key is claimed even if GridAction finds nothing to do, for instance without an
  // active dataset.
  if (action == 0) return false;
  GridAction(action);
  return true;
}

// Answers the framework's messages; True means fully handled, False leaves the message to the
// caller's further handling.
bool TKxMultiGrid::DispatchInput(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case CM_CHILDKEY: {
      // A key the grid leaves goes on up the parents.
      auto* child = reinterpret_cast<TWinControl*>(AMessage.LParam);
      if (child == nullptr || !ChildKey(child, static_cast<std::uint16_t>(AMessage.WParam))) return false;
      AMessage.Result = 1;
      return true;
    }
    case WM_CHAR:
      // Typing on the grid opens the editor, and the character is posted on so that the first
      // keystroke is not lost. Backspace (8) and codes from 32 up qualify; others, such as Enter
      // (13), go the normal way to KeyPress.
      if (CanShowEditor() && !FReadOnly && (AMessage.WParam == 8 || AMessage.WParam >= 32)) {
        ShowEditor();
        if (FInplaceEdit != nullptr && FInplaceEdit->Visible())
          PostMessage(FInplaceEdit->Handle(), WM_CHAR, AMessage.WParam, AMessage.LParam);
        return true;
      }
      return false;
    case WM_GETDLGCODE:
      AMessage.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
      return true;
    case CM_EXIT:
      if (HasOption(TKxMultiGridOption::goClearHighlightRowOnLostFocus)) FActiveRows->Refresh();
      if (FGridLink->Active()) {
        try {
          TDataSet* data = FGridLink->DataSet();
          // With goCancelOnExit an inserted record without changes is dropped on leaving; in every
          // other case the record is written.
          if (HasOption(TKxMultiGridOption::goCancelOnExit) && data->State() == dsInsert && !data->Modified() &&
              !GridLink().IsModified())
            data->Cancel();
          else
            FGridLink->UpdateRecord();
        } catch (...) {
          // If writing or cancelling fails, the focus returns to the grid and the exception goes
          // on, so the inherited exit handling below is not reached.
          if (CanFocus()) SetFocus();
          throw;
        }
      }
      TCustomControl::Dispatch(AMessage);
      return true;
    case KxMsgSetReadOnly:
      SetReadOnly(AMessage.WParam != 0);
      AMessage.Result = 1;
      return true;
    case KxMsgRedocked:
      ReleaseRowBitmaps();
      return true;
    case KxMsgRecreateWindow:
      TCustomControl::Dispatch(AMessage);
      // Only an existing window is rebuilt; one not yet created has nothing to replace.
      if (HandleAllocated()) RecreateWnd();
      return true;
    default:
      return false;
  }
}

}  // namespace kx
