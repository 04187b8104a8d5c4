// The grid's in-place editors and the grid's side of them.
#include "grids/KVclInplaceEdit.h"

#include <algorithm>

#include "platform/gfx/Themes.h"
#include "platform/rtl/Clock.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/InputMethods.h"
#include "platform/ui/SystemServices.h"

namespace kx {

namespace {

// The canvas only borrows the context: the shared pointer's deleter is empty, so destroying the
// canvas leaves the DC to the code that passed it in.
void BindEditorCanvas(TCanvas& ACanvas, HDC ADC) { ACanvas.SetContext(std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {})); }

bool EditorStyleEnabled() { return StyleServices().Enabled(); }

}  // namespace

// The grid's side

TKVclInplaceEdit* TKVclCustomGrid::CreateEditor() { return new TKVclInplaceEdit(this); }

// Row selection rules the editor out, and FEditorMode must be set first. Unless goAlwaysShowEditor
// is on, the grid must also be the active control.
bool TKVclCustomGrid::CanShowEditor() {
  return FOptions.Contains(goEditing) && !FOptions.Contains(goRowSelect) && FEditorMode &&
         !ComponentState().Contains(csDesigning) && HandleAllocated() &&
         (FOptions.Contains(goAlwaysShowEditor) || IsActiveControl());
}

// Setting the mode is only a request. UpdateEdit asks CanShowEditor and may leave the editor
// hidden, or not even created, while FEditorMode stays true.
void TKVclCustomGrid::ShowEditor() {
  FEditorMode = true;
  UpdateEdit();
}

// The mode is cleared before HideEdit writes the text back, so it stays off even when that write
// throws.
void TKVclCustomGrid::HideEditor() {
  FEditorMode = false;
  HideEdit();
}

void TKVclCustomGrid::ShowEditorChar(char16_t ACh) {
  ShowEditor();
  // The editor may be missing here, because ShowEditor can decline. The character is posted, not
  // sent, so it is handled from the queue after the current message and replaces the text
  // UpdateEditor selected.
  if (FInplaceEdit != nullptr && FInplaceEdit->HandleAllocated())
    PostMessage(FInplaceEdit->Handle(), WM_CHAR, static_cast<WPARAM>(ACh), 0);
}

void TKVclCustomGrid::DeselectEditor() {
  if (FInplaceEdit != nullptr) FInplaceEdit->Deselect();
}

// Position -1 does two jobs. UpdateEdit sees a cell change and reloads the editor, and UpdateText
// inside HideEdit skips its write, so the editor's old text is dropped instead of stored in the
// cell.
void TKVclCustomGrid::InvalidateEditor() {
  FInplaceCol = -1;
  FInplaceRow = -1;
  UpdateEdit();
}

// UpdateContents must come before the limit is read, because it fetches that limit from the grid.
// A limit of -1 makes FCanEditModify false; any other value, 0 included, makes it true. SelectAll
// comes last so that it covers the newly loaded text.
void TKVclCustomGrid::UpdateEditor() {
  FInplaceCol = Col();
  FInplaceRow = Row();
  FInplaceEdit->UpdateContents();
  FCanEditModify = FInplaceEdit->EditLimit() != -1;
  FInplaceEdit->SetColor(Color());
  FInplaceEdit->SetFont(Font());
  FInplaceEdit->SetStyleElements(StyleElements());
  FInplaceEdit->SelectAll();
}

// There are three cases: no editor yet, so one is made and loaded; another cell is current, so the
// old text is stored and the new cell loaded; or the same cell, where the editor is only placed
// again and the user's text stays.
void TKVclCustomGrid::UpdateEdit() {
  if (!CanShowEditor()) return;
  if (FInplaceEdit == nullptr) {
    FInplaceEdit = CreateEditor();
    FInplaceEdit->SetGrid(this);
    FInplaceEdit->SetParent(this);
    UpdateEditor();
  } else if (Col() != FInplaceCol || Row() != FInplaceRow) {
    // This must run before UpdateEditor, while FInplaceCol and FInplaceRow still name the old
    // cell. In the other order the old text would be overwritten before it was stored.
    HideEdit();
    UpdateEditor();
  }
  // The condition is tested again because the steps above write text back and can move the focus,
  // and either may change the answer.
  if (CanShowEditor()) FInplaceEdit->Move(CellRect(Col(), Row()));
}

void TKVclCustomGrid::HideEdit() {
  if (FInplaceEdit == nullptr) return;
  // When the grid refuses the text, the editor is still detached from the cell and hidden before
  // the exception goes on. With the position at -1, a later HideEdit does not try the same text
  // again.
  try {
    UpdateText();
  } catch (...) {
    FInplaceCol = -1;
    FInplaceRow = -1;
    FInplaceEdit->Hide();
    if (DoubleBuffered()) InvalidateGrid();
    throw;
  }
  FInplaceCol = -1;
  FInplaceRow = -1;
  FInplaceEdit->Hide();
  if (DoubleBuffered()) InvalidateGrid();
}

// Writes to the cell the editor was loaded for, which need not be the grid's current cell. A
// position of -1 means no cell is loaded, and nothing is written.
void TKVclCustomGrid::UpdateText() {
  if (FInplaceCol != -1 && FInplaceRow != -1) SetEditText(FInplaceCol, FInplaceRow, FInplaceEdit->Text());
}

// These base versions keep no cell text: reads give an empty string and writes are dropped.
String TKVclCustomGrid::GetEditText(int, int) { return String(); }
String TKVclCustomGrid::GetEditMask(int, int) { return String(); }
void TKVclCustomGrid::SetEditText(int, int, const String&) {}

// TKVclInplaceEdit

const TClassInfo& TKVclInplaceEdit::StaticClassInfo() {
  static const TClassInfo info(u"TKVclInplaceEdit", &TCustomMaskEdit::StaticClassInfo());
  return info;
}

TKVclInplaceEdit::TKVclInplaceEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner) {
  SetCtl3D(false);
  SetTabStop(false);
  SetDoubleBuffered(false);
  AutoSelect = false;
  // Only the grid shows it, where the current cell is.
  TControl::SetVisible(false);
}

// Skips the masked edit's own edges and takes those of the plain window control, in step with
// WM_NCPAINT in Dispatch.
TRect TKVclInplaceEdit::NonClientEdges() const { return TWinControl::NonClientEdges(); }

void TKVclInplaceEdit::Deselect() { SetSel(static_cast<int>(Text().size()), static_cast<int>(Text().size())); }

// Repaints the grid area under the editor as well. Code that needs only the editor redrawn calls
// TCustomMaskEdit::Invalidate directly.
void TKVclInplaceEdit::Invalidate() {
  TCustomMaskEdit::Invalidate();
  if (FGrid != nullptr && HandleAllocated()) FGrid->InvalidateGridArea(BoundsRect());
}

bool TKVclInplaceEdit::Visible() const { return HandleAllocated() && TControl::Visible(); }

// Only the window is hidden here; the text is not stored. TKVclCustomGrid::HideEdit calls
// UpdateText first for that reason.
void TKVclInplaceEdit::Hide() {
  if (!HandleAllocated() || !TControl::Visible()) return;
  if (FGrid != nullptr) FGrid->InvalidateGridArea(BoundsRect());
  // The grid takes the focus before the window goes, so the kernel does not drop it meanwhile.
  if (Focused() && FGrid != nullptr && FGrid->HandleAllocated()) kx::SetFocus(FGrid->Handle());
  TControl::SetVisible(false);
}

bool TKVclInplaceEdit::PosEqual(const TRect& ARect) const { return BoundsRect() == ARect; }

// An empty rectangle means the cell has no area to edit in, so the editor is hidden instead of
// moved.
void TKVclInplaceEdit::InternalMove(const TRect& ALoc, bool ARedraw) {
  if (ALoc.IsEmpty()) {
    Hide();
    return;
  }
  HandleNeeded();
  // Read before the editor is shown, so that one that was hidden is repainted even when ARedraw is
  // false.
  const bool wasVisible = Visible();
  // Uses the old bounds, so it must precede SetBounds; otherwise the grid would not be told to
  // repaint the place the editor leaves.
  if (FGrid != nullptr) FGrid->InvalidateGridArea(BoundsRect());
  SetBounds(ALoc.Left, ALoc.Top, ALoc.Width(), ALoc.Height());
  TControl::SetVisible(true);
  BoundsChanged();
  if (ARedraw || !wasVisible) Invalidate();
  // The editor takes the keyboard only from the grid. If another control has the focus, moving the
  // editor does not steal it.
  if (FGrid != nullptr && FGrid->Focused()) kx::SetFocus(Handle());
}

// UpdateLoc repaints only an editor that was hidden, while Move always repaints.
void TKVclInplaceEdit::UpdateLoc(const TRect& ALoc) { InternalMove(ALoc, false); }
void TKVclInplaceEdit::Move(const TRect& ALoc) { InternalMove(ALoc, true); }

void TKVclInplaceEdit::SetFocus() {
  if (Visible()) kx::SetFocus(Handle());
}

// Must run after each size change, since the text area follows the width and height: an editor of
// 100 by 20 gets the area (2, 2, 98, 20).
void TKVclInplaceEdit::BoundsChanged() {
  SetTextArea(Rect(2, 2, Width() - 2, Height()));
  Perform(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MakeLParam(1, 2));
  // The caret scrolled into view: the whole text fits here, so nothing moves.
}

void TKVclInplaceEdit::UpdateContents() {
  const bool saved = FSettingText;
  // SetText guards only its own call. Holding the flag over the whole load also covers
  // SetEditMask, so Change cannot write half-loaded text into the grid.
  FSettingText = true;
  try {
    // The old text goes first, so that the new cell's mask is never applied to the previous cell's
    // text.
    SetText(String());
    SetEditMask(FGrid->GetEditMask(FGrid->Col(), FGrid->Row()));
    SetText(FGrid->GetEditText(FGrid->Col(), FGrid->Row()));
  } catch (...) {
    FSettingText = saved;
    throw;
  }
  FSettingText = saved;
  FEditLimit = FGrid->GetEditLimit();
  SetMaxLength(FEditLimit);
}

// Each edit by the user reaches the grid at once through UpdateText, not only when the editor is
// hidden.
void TKVclInplaceEdit::Change() {
  TCustomMaskEdit::Change();
  if (FGrid != nullptr && !FSettingText) FGrid->UpdateText();
}

// The earlier flag value is put back, not plain false: inside UpdateContents it must still be true
// after this returns. Callers that want the grid to store the new text must tell it themselves.
void TKVclInplaceEdit::SetText(const String& AValue) {
  const bool saved = FSettingText;
  FSettingText = true;
  try {
    TCustomMaskEdit::SetText(AValue);
  } catch (...) {
    FSettingText = saved;
    throw;
  }
  FSettingText = saved;
}

void TKVclInplaceEdit::DblClick() {
  if (FGrid != nullptr) FGrid->DblClick();
}

void TKVclInplaceEdit::GridKeyEvent(std::uint16_t& AKey, TShiftState AShift) {
  if (FGrid->OnKeyDown) FGrid->OnKeyDown(FGrid, AKey, AShift);
}

void TKVclInplaceEdit::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  // Zeroing the key marks it as used up, so the block at the end neither raises the grid's event a
  // second time nor passes the key to the edit.
  const auto sendToParent = [&] {
    FGrid->KeyDown(AKey, AShift);
    AKey = 0;
  };
  const bool forwardMovement = FGrid->Options().Contains(goAlwaysShowEditor);
  const int length = static_cast<int>(Text().size());
  const int selStart = SelStart();
  const int selStop = SelStart() + SelLength();
  // The caret is at the start with nothing or everything selected. For "abc", a selection of 0 to
  // 3 with the caret at 0 counts, but 0 to 2 does not, so Left then works inside the text. The
  // next line is the mirror image for the end.
  const bool leftSide = CaretPos() == 0 && selStart == 0 && (selStop == 0 || selStop == length);
  const bool rightSide = CaretPos() == length && (selStart == 0 || selStart == selStop) && selStop == length;
  const bool ctrl = AShift.Contains(ssCtrl);
  switch (AKey) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_ESCAPE:
      sendToParent();
      break;
    // Insert alone belongs to the grid. Shift+Insert pastes, so it is swallowed when the cell
    // cannot be modified.
    case VK_INSERT:
      if (AShift.Empty())
        sendToParent();
      else if (AShift == TShiftState{ssShift} && !FGrid->CanEditModify())
        AKey = 0;
      break;
    case VK_LEFT:
    case VK_HOME:
      // Without goAlwaysShowEditor these keys stay in the edit, even at the edge of the text.
      if (forwardMovement && (ctrl || leftSide)) sendToParent();
      break;
    case VK_RIGHT:
    case VK_END:
      if (forwardMovement && (ctrl || rightSide)) sendToParent();
      break;
    case VK_F2:
      // The grid's handler sees F2 first. If it changes the key, the caret is not moved; if it
      // leaves it, the key ends here and never reaches the edit.
      GridKeyEvent(AKey, AShift);
      if (AKey == VK_F2) {
        Deselect();
        return;
      }
      break;
    case VK_TAB:
      if (!AShift.Contains(ssAlt)) sendToParent();
      break;
    case VK_DELETE:
      if (ctrl)
        sendToParent();
      else if (!FGrid->CanEditModify())
        AKey = 0;
      break;
    default:
      break;
  }
  // Keys still unclaimed go to the grid's OnKeyDown handler, which can stop them by setting the
  // key to 0, and only then to the edit.
  if (AKey != 0) {
    GridKeyEvent(AKey, AShift);
    if (AKey != 0) TCustomMaskEdit::KeyDown(AKey, AShift);
  }
}

// The key passes the grid, then its character filter, then the control keys, then the modifiable
// test. Each stage can set it to 0, which ends the handling. Only characters from space upwards
// are put to CanEditAcceptKey.
void TKVclInplaceEdit::KeyPress(char16_t& AKey) {
  FGrid->KeyPress(AKey);
  if (AKey >= u' ' && !FGrid->CanEditAcceptKey(AKey)) {
    AKey = 0;
    MessageBeep(0);
  }
  switch (AKey) {
    case 0:
      return;
    case u'\t':
    case 27:
      AKey = 0;
      return;
    // Enter switches between all selected and the caret at the end, and types nothing. Empty text
    // counts as all selected.
    case u'\r': {
      const int length = static_cast<int>(Text().size());
      if (SelStart() == 0 && SelLength() == length)
        Deselect();
      else
        SelectAll();
      AKey = 0;
      return;
    }
    default:
      break;
  }
  // The control characters that edit nothing pass; every other one needs a modifiable cell.
  const bool passes = AKey <= 7 || (AKey >= 10 && AKey <= 12) || (AKey >= 14 && AKey <= 21) || AKey == 23 ||
                      AKey == 25 || AKey == 26 || (AKey >= 28 && AKey <= 31);
  // Backspace (8), Ctrl+V (22) and Ctrl+X (24) fall in the gaps of the ranges above, so a
  // read-only cell drops them, while Ctrl+C (3) still copies.
  if (!passes && !FGrid->CanEditModify()) AKey = 0;
  if (AKey != 0) TCustomMaskEdit::KeyPress(AKey);
}

void TKVclInplaceEdit::KeyUp(std::uint16_t& AKey, TShiftState AShift) { FGrid->KeyUp(AKey, AShift); }

void TKVclInplaceEdit::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_NCPAINT:
      TWinControl::Dispatch(AMessage);
      return;
    case WM_GETDLGCODE:
      TCustomMaskEdit::Dispatch(AMessage);
      // Asks for Tab as an ordinary key, so that KeyDown can hand it to the grid instead of the
      // form moving the focus.
      if (FGrid != nullptr && FGrid->Options().Contains(goTabs)) AMessage.Result |= DLGC_WANTTAB;
      return;
    case WM_PASTE:
    case WM_CUT:
    case WM_CLEAR:
      // Clipboard messages can arrive without a key stroke, so the test in the key handlers is not
      // enough and is made here too.
      if (FGrid != nullptr && FGrid->CanEditModify()) TCustomMaskEdit::Dispatch(AMessage);
      return;
    case WM_LBUTTONDOWN:
      // The grid can hand over the time of the press that opened the editor. With 1000 handed
      // over, a press at 1300 and a double-click time of 500, 300 is less than 500 and the press
      // becomes a double click.
      if (FClickTime != 0 && GetTickCount() - FClickTime < GetDoubleClickTime()) AMessage.Msg = WM_LBUTTONDBLCLK;
      // The handed-over time serves one press only; the next one is judged normally.
      FClickTime = 0;
      TCustomMaskEdit::Dispatch(AMessage);
      return;
    case WM_MOUSEWHEEL:
      if (FGrid != nullptr) AMessage.Result = FGrid->Perform(WM_MOUSEWHEEL, AMessage.WParam, AMessage.LParam);
      return;
    case WM_SETFOCUS:
      // The form keeps the grid as its focused control while its editor has the keyboard.
      if (FGrid != nullptr) {
        if (TCustomForm* form = GetParentForm(this)) {
          form->SetFocusedControl(FGrid);
          // If the form ended up with another active control, the editor does not complete taking
          // the focus.
          if (form->ActiveControl() != FGrid) return;
        }
      }
      TWinControl::DefaultHandler(AMessage);
      TCustomMaskEdit::Invalidate();
      return;
    case CM_SHOWINGCHANGED:
      return;
    default:
      TCustomMaskEdit::Dispatch(AMessage);
  }
}

void TKVclInplaceEdit::PaintWindow(HDC ADC) { TCustomMaskEdit::PaintWindow(ADC); }

// TPopupListbox

const TClassInfo& TPopupListbox::StaticClassInfo() {
  static const TClassInfo info(u"TPopupListbox", &TCustomListBox::StaticClassInfo());
  return info;
}

TPopupListbox::TPopupListbox(TComponent* AOwner) : TCustomListBox(AOwner) { TControl::SetVisible(false); }

// The no-activate style matters to the editor: the list can open without taking the focus, whose
// loss would close it again through WM_KILLFOCUS.
void TPopupListbox::CreateParams(TCreateParams& AParams) {
  TCustomListBox::CreateParams(AParams);
  AParams.Style |= WS_POPUP | WS_BORDER;
  AParams.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  AParams.WndParent = 0;
}

void TPopupListbox::KeyPress(char16_t& AKey) {
  switch (AKey) {
    case VK_BACK:
    case 27:
      FSearchText.clear();
      break;
    default:
      if (AKey >= u' ') {
        const std::uint32_t now = GetTickCount();
        if (now - FSearchTickCount > 2000) FSearchText.clear();
        FSearchTickCount = now;
        if (FSearchText.size() < 32) FSearchText += AKey;
        for (int i = 0; i < Count(); ++i) {
          // A case-sensitive match of the beginning: after "b" and "e", the first item starting
          // with "be" is selected. When nothing matches, the selection stays where it was.
          if (Items()[static_cast<std::size_t>(i)].compare(0, FSearchText.size(), FSearchText) == 0) {
            SetItemIndex(i);
            break;
          }
        }
        AKey = 0;
      }
  }
  TCustomListBox::KeyPress(AKey);
}

void TPopupListbox::MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  TCustomListBox::MouseUp(AButton, AShift, X, Y);
  // Releasing the left button inside the list takes the selected item; releasing it outside closes
  // the list and leaves the text alone.
  if (FEditor != nullptr && AButton == mbLeft) FEditor->CloseUp(X >= 0 && Y >= 0 && X < Width() && Y < Height());
}

// TKVclInplaceEditList

const TClassInfo& TKVclInplaceEditList::StaticClassInfo() {
  static const TClassInfo info(u"TKVclInplaceEditList", &TKVclInplaceEdit::StaticClassInfo());
  return info;
}

TKVclInplaceEditList::TKVclInplaceEditList(TComponent* AOwner) : TKVclInplaceEdit(AOwner) {
  FButtonWidth = GetSystemMetrics(SM_CXVSCROLL);
}

TKVclInplaceEditList::~TKVclInplaceEditList() = default;

// The width holds only until the next cell is loaded or the scale changes, as both set it back to
// the system's scroll bar width.
void TKVclInplaceEditList::SetButtonWidth(int AValue) {
  FButtonWidth = AValue;
  BoundsChanged();
  TCustomMaskEdit::Invalidate();
}

TCustomListBox* TKVclInplaceEditList::PickList() {
  if (FPickList == nullptr) {
    FPickList = new TPopupListbox(this);
    FPickList->SetEditor(this);
    FPickList->HandleNeeded();
  }
  return FPickList;
}

// With a client width of 100 and a button of 17 the button spans 83 to 100, or 0 to 17 in
// right-to-left layout. The simple style gives an empty rectangle, which makes PaintButton stop.
TRect TKVclInplaceEditList::ButtonRect() {
  if (FEditStyle == esSimple) return TRect{};
  if (UseRightToLeftAlignment()) return Rect(0, 0, FButtonWidth, ClientHeight());
  return Rect(ClientWidth() - FButtonWidth, 0, ClientWidth(), ClientHeight());
}

bool TKVclInplaceEditList::OverButton(const TPoint& APoint) {
  return FEditStyle != esSimple && ButtonRect().Contains(APoint);
}

// Narrows the area the base set so that text stays clear of the button. With a width of 100 and a
// button of 17, the right side goes from 98 to 79, short of the button at 83; right to left, the
// left side goes from 2 to 17.
void TKVclInplaceEditList::BoundsChanged() {
  TKVclInplaceEdit::BoundsChanged();
  if (FEditStyle == esSimple) return;
  TRect area = TextArea();
  if (UseRightToLeftAlignment())
    area.Left += FButtonWidth - 2;
  else
    area.Right -= FButtonWidth + 2;
  SetTextArea(area);
  Perform(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MakeLParam(1, FButtonWidth + 2));
}

// Everything belonging to the old cell is dropped first. Clearing FPickListLoaded makes the next
// drop-down ask for items again, since they may differ from cell to cell.
void TKVclInplaceEditList::UpdateContents() {
  FActiveList = nullptr;
  FPickListLoaded = false;
  FButtonWidth = GetSystemMetrics(SM_CXVSCROLL);
  FEditStyle = FGrid->GetEditStyle(FGrid->Col(), FGrid->Row());
  if (FEditStyle == esPickList) FActiveList = PickList();
  TKVclInplaceEdit::UpdateContents();
}

void TKVclInplaceEditList::ChangeScale(int M, int D) {
  TKVclInplaceEdit::ChangeScale(M, D);
  FButtonWidth = GetSystemMetrics(SM_CXVSCROLL);
}

void TKVclInplaceEditList::PaintButton(TCanvas& ACanvas) {
  TRect button = ButtonRect();
  if (button.IsEmpty()) return;
  if (FEditStyle == esEllipsis) {
    if (EditorStyleEnabled()) {
      const TThemedElementDetails details = StyleServices().GetElementDetails(
          FPressed ? tbPushButtonPressed : FMouseInControl ? tbPushButtonHot : tbPushButtonNormal);
      StyleServices().DrawElement(ACanvas.Handle(), details, button);
    } else {
      TRect edge = button;
      DrawEdge(ACanvas.Handle(), edge, FPressed ? BDR_SUNKENOUTER : EDGE_RAISED,
               BF_RECT | BF_MIDDLE | (FPressed ? BF_FLAT : 0));
    }
    // Three dots and two gaps, each one side wide. A button 17 wide gives side 2 and a total of
    // 10, so the dots start 3, 7 and 11 pixels from its left edge.
    const int side = std::max(1, FButtonWidth / 8);
    int x = button.Left + (button.Width() - 5 * side) / 2;
    const int y = button.Top + (button.Height() - side) / 2 + (FPressed ? 1 : 0);
    if (FPressed) ++x;
    ACanvas.Brush().SetStyle(bsSolid);
    ACanvas.Brush().SetColor(TStyleManager::IsCustomStyleActive() ? clBtnText : clBlack);
    for (int i = 0; i < 3; ++i) ACanvas.FillRect(Rect(x + i * 2 * side, y, x + i * 2 * side + side, y + side));
    return;
  }
  if (EditorStyleEnabled()) {
    const TThemedElementDetails details = StyleServices().GetElementDetails(
        FActiveList == nullptr ? tcDropDownButtonDisabled
        : FPressed             ? tcDropDownButtonPressed
        : FMouseInControl      ? tcDropDownButtonHot
                               : tcDropDownButtonNormal);
    StyleServices().DrawElement(ACanvas.Handle(), details, button);
  } else {
    TRect edge = button;
    DrawEdge(ACanvas.Handle(), edge, FPressed ? BDR_SUNKENOUTER : EDGE_RAISED,
             BF_RECT | BF_MIDDLE | (FPressed ? BF_FLAT : 0));
  }
  // The arrow: the style's element is a plain face here.
  const int cx = button.Left + button.Width() / 2 + (FPressed ? 1 : 0);
  const int cy = button.Top + button.Height() / 2 - 1 + (FPressed ? 1 : 0);
  const TColor arrow = FActiveList == nullptr ? clGrayText : clBtnText;
  ACanvas.Brush().SetStyle(bsSolid);
  ACanvas.Brush().SetColor(arrow);
  ACanvas.Pen().SetColor(arrow);
  ACanvas.Polygon({Point(cx - 3, cy - 1), Point(cx + 3, cy - 1), Point(cx, cy + 2)});
}

// The button is painted after the text, so it lies on top.
void TKVclInplaceEditList::PaintWindow(HDC ADC) {
  TKVclInplaceEdit::PaintWindow(ADC);
  TCanvas canvas;
  BindEditorCanvas(canvas, ADC);
  if (!TStyleManager::IsCustomStyleActive() && FEditStyle == esSimple) return;
  PaintButton(canvas);
}

// AKey set to 0 tells Dispatch that the key is used up. Alt+Up and Alt+Down open the list, or
// close it and take the item. Enter and Escape count only while the list is open; otherwise they
// go on to the edit.
bool TKVclInplaceEditList::DoDropDownKeys(std::uint16_t& AKey, TShiftState AShift) {
  bool handled = false;
  if (FActiveList == nullptr) return handled;
  if ((AKey == VK_UP || AKey == VK_DOWN) && AShift.Contains(ssAlt)) {
    if (FListVisible)
      CloseUp(true);
    else
      DropDown();
    AKey = 0;
    handled = true;
  } else if ((AKey == VK_RETURN || AKey == VK_ESCAPE) && !AShift.Contains(ssAlt)) {
    if (FListVisible) {
      CloseUp(AKey == VK_RETURN);
      AKey = 0;
      handled = true;
    }
  }
  return handled;
}

void TKVclInplaceEditList::DoEditButtonClick() {
  if (OnEditButtonClick) OnEditButtonClick(FGrid);
}

void TKVclInplaceEditList::DoGetPickListItems() {
  if (FPickListLoaded) return;
  PickList()->Clear();
  if (OnGetPickListitems) {
    std::unique_ptr<TStringList> items = std::make_unique<TStringList>();
    OnGetPickListitems(FGrid->Col(), FGrid->Row(), *items);
    for (int i = 0; i < items->Count(); ++i) PickList()->AddItem(items->Get(i));
  }
  // An empty result does not count as loaded, so the handler is asked again the next time.
  FPickListLoaded = PickList()->Count() > 0;
}

void TKVclInplaceEditList::DropDown() {
  if (FListVisible || FActiveList == nullptr) return;
  FActiveList->SetWidth(Width());
  // A list set through SetActiveList skips this part: its items, height and selection are its
  // owner's concern, and it is only given a width, placed and shown.
  if (FActiveList == FPickList) {
    DoGetPickListItems();
    FPickList->SetColor(Color());
    FPickList->SetFont(Font());
    FPickList->SetStyleElements(StyleElements());
    // With 8 rows and items 16 high, 20 items give a height of 132 and 5 items give 84. A row
    // count of 0, the default, makes room for every item.
    if (FDropDownRows > 0 && FPickList->Count() >= FDropDownRows)
      FPickList->SetHeight(FDropDownRows * FPickList->ItemHeight() + 4);
    else
      FPickList->SetHeight(FPickList->Count() * FPickList->ItemHeight() + 4);
    const String text = Text();
    int index = -1;
    if (!text.empty())
      for (int i = 0; i < FPickList->Count(); ++i)
        if (FPickList->Items()[static_cast<std::size_t>(i)] == text) {
          index = i;
          break;
        }
    FPickList->SetItemIndex(index);
    // At least as wide as its widest item.
    TControlCanvas* canvas = new TControlCanvas();
    canvas->SetControl(FPickList);
    int widest = 0;
    for (const String& item : FPickList->Items()) widest = std::max(widest, canvas->TextWidth(item) + 4);
    delete canvas;
    // The difference between outer and client width is the frame. With 100 outside, 96 inside and
    // a widest item of 150, the list becomes 154 wide.
    if (FPickList->ClientWidth() < widest)
      FPickList->SetWidth(widest + FPickList->Width() - FPickList->ClientWidth());
  }
  TPoint at = FGrid->ClientToScreen(Point(Left(), Top()));
  const int below = at.Y + Height();
  const TRect screen = Screen()->MonitorFromPoint(at)->BoundsRect;
  int y = below;
  // The list flips above the cell when it would pass the monitor's bottom. For a cell at 1000 with
  // height 20, a list of 132 and a bottom of 1080, 1152 is too far, so the list starts at 868.
  if (below + FActiveList->Height() > screen.Bottom) y = at.Y - FActiveList->Height();
  FActiveList->SetBounds(at.X, y, FActiveList->Width(), FActiveList->Height());
  FActiveList->HandleNeeded();
  FActiveList->SetVisible(true);
  FListVisible = true;
  TCustomMaskEdit::Invalidate();
  // The keyboard stays with the editor while the list is open; Dispatch passes the keys on to the
  // list.
  kx::SetFocus(Handle());
}

void TKVclInplaceEditList::CloseUp(bool AAccept) {
  // Only the editor's own pick list is closed here; with any other active list the call returns at
  // once.
  if (!FListVisible || FActiveList == nullptr || FActiveList != FPickList) return;
  if (GetCaptureControl() != nullptr) SetCaptureControl(nullptr);
  String listValue;
  bool taken = false;
  if (FPickList->ItemIndex() != -1) {
    listValue = FPickList->Items()[static_cast<std::size_t>(FPickList->ItemIndex())];
    taken = true;
  }
  FPickList->SetVisible(false);
  FListVisible = false;
  TCustomMaskEdit::Invalidate();
  if (AAccept && taken && listValue != Text()) {
    SetText(listValue);
    SetModified(true);
    // SetText does not report to the grid, so the value is stored explicitly.
    FGrid->SetEditText(FGrid->Col(), FGrid->Row(), listValue);
  }
}

void TKVclInplaceEditList::DblClick() {
  // A double-click handler on the grid takes precedence over the button and the list.
  if (FEditStyle == esSimple || FGrid->OnDblClick) {
    FGrid->DblClick();
    return;
  }
  if (FEditStyle == esPickList) {
    DoGetPickListItems();
    if (FPickList->Count() == 0) return;
    int index = FPickList->ItemIndex();
    if (index < 0) {
      const String text = Text();
      for (int i = 0; i < FPickList->Count(); ++i)
        if (FPickList->Items()[static_cast<std::size_t>(i)] == text) index = i;
    }
    // Steps to the next item and wraps round: with 3 items, index 2 goes to 0. An index of -1,
    // when the text is not in the list, also leads to the first item.
    index = index + 1 >= FPickList->Count() ? 0 : index + 1;
    FPickList->SetItemIndex(index);
    const String value = FPickList->Items()[static_cast<std::size_t>(index)];
    SetText(value);
    SetModified(true);
    FGrid->SetEditText(FGrid->Col(), FGrid->Row(), value);
    SelectAll();
    return;
  }
  DoEditButtonClick();
}

void TKVclInplaceEditList::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  // Ctrl+Enter and Alt+Down are the keyboard's way to press the ellipsis button.
  if (FEditStyle == esEllipsis &&
      ((AKey == VK_RETURN && AShift == TShiftState{ssCtrl}) || (AKey == VK_DOWN && AShift == TShiftState{ssAlt}))) {
    DoEditButtonClick();
    // The character the stroke would type is not wanted.
    TWindowMsg pending;
    (void)PeekMessage(pending, Handle(), WM_CHAR, WM_CHAR, true);
    AKey = 0;
    return;
  }
  TKVclInplaceEdit::KeyDown(AKey, AShift);
}

void TKVclInplaceEditList::KeyPress(char16_t& AKey) { TKVclInplaceEdit::KeyPress(AKey); }

void TKVclInplaceEditList::MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  if (AButton == mbLeft && OverButton(Point(X, Y))) {
    if (FListVisible) {
      CloseUp(false);
    } else {
      SetMouseCapture(true);
      FTracking = true;
      TrackButton(X, Y);
      // An ellipsis cell has no active list, so here the button is only tracked and its click
      // waits for MouseUp.
      if (FActiveList != nullptr) DropDown();
    }
  }
  TKVclInplaceEdit::MouseDown(AButton, AShift, X, Y);
}

void TKVclInplaceEditList::TrackButton(int X, int Y) {
  const bool pressed = OverButton(Point(X, Y));
  if (FPressed != pressed) {
    FPressed = pressed;
    TCustomMaskEdit::Invalidate();
  }
}

void TKVclInplaceEditList::StopTracking() {
  if (!FTracking) return;
  // The point (-1, -1) is outside the button in both layouts, so this releases it and repaints if
  // it was down.
  TrackButton(-1, -1);
  FTracking = false;
  SetMouseCapture(false);
}

void TKVclInplaceEditList::MouseMove(TShiftState AShift, int X, int Y) {
  if (FTracking) {
    TrackButton(X, Y);
    if (FListVisible) {
      const TPoint screen = ClientToScreen(Point(X, Y));
      const TPoint inList = FActiveList->ScreenToClient(screen);
      if (FActiveList->ClientRect().Contains(inList)) {
        // Dragging from the button into the open list hands the press over: the editor gives up
        // the mouse capture first, then the list gets a button-down at its own coordinates, so one
        // drag can pick an item.
        StopTracking();
        FActiveList->Perform(WM_LBUTTONDOWN, 0, MakeLParam(inList.X, inList.Y));
        return;
      }
    }
  }
  TKVclInplaceEdit::MouseMove(AShift, X, Y);
}

void TKVclInplaceEditList::MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  // Must be read before StopTracking, which clears FPressed. If the mouse was dragged off the
  // button, the value is already false and no click follows.
  const bool wasPressed = FPressed;
  StopTracking();
  if (AButton == mbLeft && FEditStyle == esEllipsis && wasPressed) DoEditButtonClick();
  TKVclInplaceEdit::MouseUp(AButton, AShift, X, Y);
}

void TKVclInplaceEditList::SaveIme() {
  FOriginalImeName = ImeName;
  FOriginalImeMode = ImeMode;
  FOriginalKbLayout = GetKeyboardLayout();
}

void TKVclInplaceEditList::RestoreIme(HWND AFocusTo) {
  ImeName = FOriginalImeName;
  ImeMode = FOriginalImeMode;
  // The layout stays as it is when the focus merely returns to the grid. The name and mode above
  // are put back in every case.
  if (FNeedRestoreImeName && (FGrid == nullptr || !FGrid->HandleAllocated() || AFocusTo != FGrid->Handle())) {
    ActivateKeyboardLayout(FOriginalKbLayout);
    FActivatedKbLayout = FOriginalKbLayout;
  }
}

void TKVclInplaceEditList::RestoreContents() {
  Undo();
  FGrid->UpdateText();
}

void TKVclInplaceEditList::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
      // The pick list sees the keys before the edit: the drop-down keys, then, while it is open,
      // every other key.
      if (FEditStyle == esPickList) {
        // Works on a copy, so the message itself keeps its key if it goes on to the list or the
        // edit.
        auto key = static_cast<std::uint16_t>(AMessage.WParam);
        DoDropDownKeys(key, KeyDataToShiftState(AMessage.LParam));
        if (key == 0) return;
        if (FListVisible) {
          FPickList->Perform(AMessage.Msg, AMessage.WParam, AMessage.LParam);
          return;
        }
      }
      TKVclInplaceEdit::Dispatch(AMessage);
      return;
    case WM_SETFOCUS:
      // When the focus comes from this same window, the values saved earlier are kept.
      if (static_cast<HWND>(AMessage.WParam) != Handle()) SaveIme();
      TKVclInplaceEdit::Dispatch(AMessage);
      return;
    case WM_KILLFOCUS:
      TKVclInplaceEdit::Dispatch(AMessage);
      RestoreIme(static_cast<HWND>(AMessage.WParam));
      CloseUp(false);
      return;
    case CM_CANCELMODE:
      // The message carries the control concerned: the editor itself and its list leave the list
      // open, any other control closes it without taking an item.
      if (reinterpret_cast<TControl*>(AMessage.LParam) != this &&
          reinterpret_cast<TControl*>(AMessage.LParam) != FActiveList)
        CloseUp(false);
      return;
    case WM_CANCELMODE:
      // Lets go of the button without a click, since only MouseUp raises one.
      StopTracking();
      TKVclInplaceEdit::Dispatch(AMessage);
      return;
    case WM_SETCURSOR: {
      const TPoint at = ScreenToClient(TMouseInjector::CursorPos());
      if (OverButton(at)) {
        kx::SetCursor(Screen()->Cursors(crArrow));
        AMessage.Result = 1;
        return;
      }
      TKVclInplaceEdit::Dispatch(AMessage);
      return;
    }
    case WM_LBUTTONDBLCLK:
      // Dropped so that a quick second press on the button does not also count as a double click
      // on the cell.
      if (OverButton(Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam)))) return;
      TKVclInplaceEdit::Dispatch(AMessage);
      return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      TKVclInplaceEdit::Dispatch(AMessage);
      // The hot look exists only in the styled drawing, so without style services there is nothing
      // to track or repaint.
      if (EditorStyleEnabled()) {
        FMouseInControl = AMessage.Msg == CM_MOUSEENTER;
        TCustomMaskEdit::Invalidate();
      }
      return;
    default:
      TKVclInplaceEdit::Dispatch(AMessage);
  }
}

}  // namespace kx
