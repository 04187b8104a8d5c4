// The multi-column grid's focus and the window messages around it: gaining and losing the focus
// (the edit suspended while the focus is elsewhere, the input-method values saved and put back),
// the editor's notices, the sizing cursor over a column border, the hit-test point, the designer's
// hit test, a font change and the start of an input-method composition.
//
// Choices of this build:
// - Input methods and keyboard layouts do not exist here: the grid keeps them as values (ImeName,
//   ImeMode, KeyboardLayout). Gaining the focus from another window than the editor saves them,
//   marks them for restoring when the name is not empty, and gives the grid's name and mode to the
//   editor; losing it puts the saved ones back.
// - The platform edit sends no EN_CHANGE to its parent: the editor's own change already hands its
//   text to the grid. A notice that arrives from elsewhere runs the editor's change and the text
//   hand-over once, as asked; the edit itself never causes a second run.
// - The kernel keeps no cursor per window: over a column border the screen's cursor becomes the
//   split cursor, and anywhere else a split cursor left behind goes back to the default.
// - The right mouse button's messages keep the default handling (the line menu is MouseDown's).
// - Losing the focus to the grid's own editor leaves the edit unsuspended; only a focus that goes
//   elsewhere suspends it (the editor's own focus loss does the same towards the grid).
#include <cstdint>

#include "bizgrids/uKxMultiGrid.h"
#include "bizgrids/uKxMultiGridEditor.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Messages.h"
#include "platform/ui/StdCtrls.h"

namespace kx {

bool TKxMultiGrid::IsEditorWindow(HWND AWnd) const {
  return AWnd != 0 && FInplaceEdit != nullptr && FInplaceEdit->HandleAllocated() && AWnd == FInplaceEdit->Handle();
}

void TKxMultiGrid::FocusIn(HWND AFrom) {
  if (!IsEditorWindow(AFrom)) {
    FOriginalImeName = ImeName;
    FOriginalImeMode = ImeMode;
    FOriginalKbLayout = KeyboardLayout;
    FNeedRestoreImeName = !FOriginalImeName.empty();
    if (FInplaceEdit != nullptr) {
      FInplaceEdit->ImeName = ImeName;
      FInplaceEdit->ImeMode = ImeMode;
    }
    InvalidateRow(FRowIndex);
  }
  // After a suspended edit the editor comes back with the text typed before the focus left.
  if (!IsEditorWindow(AFrom) || FSuspendedEditMode) UpdateEdit();
  FSuspendedEditMode = false;
  if (!FEditMode) InvalidateRow(FRowIndex);
  RepaintGrid();
}

void TKxMultiGrid::FocusOut(HWND ATo) {
  const bool toEditor = IsEditorWindow(ATo);
  // The focus going into the grid's own editor suspends nothing: the pending text would otherwise
  // stand in for the stored one while the user edits (Esc would bring back the typed text).
  FSuspendedEditMode = FEditMode && !toEditor;
  if (FEditMode) {
    if (!toEditor && !HasOption(TKxMultiGridOption::goAlwaysShowEditor)) HideEditorControl();
  } else {
    InvalidateRow(FRowIndex);
  }
  ImeName = FOriginalImeName;
  ImeMode = FOriginalImeMode;
  if (FNeedRestoreImeName && !toEditor) {
    KeyboardLayout = FOriginalKbLayout;
    ImeMode = FOriginalImeMode;
  }
  RepaintCurrentRow();
  RepaintSelectedRows();
}

bool TKxMultiGrid::DispatchFocus(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_SETFOCUS:
      TCustomControl::Dispatch(AMessage);
      FocusIn(static_cast<HWND>(AMessage.WParam));
      return true;
    case WM_KILLFOCUS:
      TCustomControl::Dispatch(AMessage);
      FocusOut(static_cast<HWND>(AMessage.WParam));
      return true;
    case WM_IME_STARTCOMPOSITION:
      TCustomControl::Dispatch(AMessage);
      ShowEditor();
      return true;
    case WM_COMMAND: {
      if (!IsEditorWindow(static_cast<HWND>(AMessage.LParam))) return false;
      const auto notice = static_cast<std::uint32_t>((AMessage.WParam >> 16) & 0xFFFF);
      if (notice == EN_SETFOCUS) {
        Invalidate();
      } else if (notice == EN_CHANGE) {
        FInplaceEdit->Change();
        UpdateText();
      }
      return true;
    }
    case WM_SETCURSOR:
      if ((AMessage.LParam & 0xFFFF) == HTCLIENT) {
        TKxGridState state = fGridState;
        if (state == TKxGridState::gsNormal) {
          TKxMultiGridCustomColumn* column = nullptr;
          int position = 0;
          int size = 0;
          HitTestColumnBorder(fHitTest.X, fHitTest.Y, state, column, position, size);
        }
        if (state == TKxGridState::gsColSizing) {
          kx::SetCursor(Screen()->Cursors(crHSplit));
          AMessage.Result = 1;
          return true;
        }
      }
      return false;
    case WM_NCHITTEST:
      TCustomControl::Dispatch(AMessage);
      fHitTest = ScreenToClient(Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam)));
      return true;
    case CM_DESIGNHITTEST: {
      TKxGridState state = TKxGridState::gsNormal;
      TKxMultiGridCustomColumn* column = nullptr;
      int position = 0;
      int size = 0;
      AMessage.Result = HitTestColumnBorder(LParamX(AMessage.LParam), LParamY(AMessage.LParam), state, column,
                                            position, size)
                            ? 1
                            : 0;
      return true;
    }
    case CM_FONTCHANGED:
      TCustomControl::Dispatch(AMessage);
      fDefaultTextHeightByFont = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace kx
