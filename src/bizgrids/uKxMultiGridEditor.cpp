/*
 * Runs the in-place cell editor of a data grid, with its two drop-down lists and the grid calls
 * that place, hide and read it. PlaceEditor creates the editor on first use and moves it over a
 * cell; Move closes any list, and UpdateContents takes the button style, mask, text and length
 * limit from the selected column. Typed keys pass through Dispatch, DoDropDownKeys, KeyDown and
 * KeyPress, with the grid given its say before the edit acts. Change then completes or formats the
 * text and hands it to the grid through UpdateText. The flag fBlock marks text set by the editor
 * itself, and FListVisible tells whether a pick or data list is open.
 */
#include "bizgrids/uKxMultiGridEditor.h"

#include <algorithm>

#include "bizgrids/uKxMultiGridRollColumns.h"
#include "bizgrids/uKxMultiGridTypedColumns.h"
#include "bizgrids/uKxNumberInput.h"
#include "app/iTollanStyleManagerACe.h"
#include "bo/uBusObjExt.h"
#include "bo/uFrameworkHelpers.h"
#include "controls/uKCLImageList.h"
#include "core/KxAppServices.h"
#include "core/iDateTime.h"
#include "core/iFormatSettings.h"
#include "core/uCoreFunc.h"
#include "data/RxMemDS.h"
#include "data/uKxCustomObjectDataSet.h"
#include "data/uKxMemoryData.h"
#include "dialogs/uKCLComboEdit.h"
#include "grids/KVclDBGrids.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/SystemServices.h"

namespace kx {

namespace {

// A gap longer than this between two typed characters starts a new search text in the pick list; a
// shorter one extends the text already typed.
constexpr std::uint32_t kSearchPauseMs = 2000;
constexpr std::size_t kSearchTextLimit = 32;

// Keeps only Shift, Alt and Ctrl. The key handlers compare the result with == against exact sets,
// so any other bit in the shift state, such as a mouse button, would make those tests fail.
TShiftState Modifiers(TShiftState AShift) {
  return TShiftState::FromBits(AShift.Bits() & TShiftState{ssShift, ssAlt, ssCtrl}.Bits());
}

}  // namespace

// GetKeyState reports a pressed key in the high bit of its result, which makes the value negative;
// hence the tests for less than zero.
TShiftState GetKeyboardShiftState() {
  TShiftState result;
  if (GetKeyState(VK_SHIFT) < 0) result.Include(ssShift);
  if (GetKeyState(VK_MENU) < 0) result.Include(ssAlt);
  if (GetKeyState(VK_CONTROL) < 0) result.Include(ssCtrl);
  return result;
}

// Removes at most one queued message of exactly this kind and does not wait when there is none.
// KeyDown uses it after handling a key itself, so that the WM_CHAR belonging to that key does not
// reach KeyPress as typed text.
void DiscardQueuedMessage(HWND AWnd, std::uint32_t AMsg) {
  TWindowMsg message;
  PeekMessage(message, AWnd, AMsg, AMsg, true);
}

// ---- The pick list ----

TKxPopupListbox::TKxPopupListbox(TComponent* AOwner) : TCustomListBox(AOwner) {}

// Style only gains a border, but ExStyle and WindowClassStyle are replaced outright, so whatever
// the base class put in those two is dropped.
void TKxPopupListbox::CreateParams(TCreateParams& AParams) {
  TCustomListBox::CreateParams(AParams);
  AParams.Style |= WS_BORDER;
  AParams.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  AParams.WindowClassStyle = CS_SAVEBITS;
}

// Searches incrementally: characters typed in quick succession gather in FSearchText and the list
// selects an item starting with that text. Typing "L" and "o" within two seconds searches for
// "Lo"; after a longer pause the "o" would search alone. Backspace and Escape clear the whole
// text, not just its last character.
void TKxPopupListbox::KeyPress(char16_t& AKey) {
  if (AKey == VK_BACK || AKey == VK_ESCAPE) {
    FSearchText.clear();
  } else if (AKey >= u' ') {
    const std::uint32_t now = GetTickCount();
    if (now - FSearchTickCount > kSearchPauseMs) FSearchText.clear();
    FSearchTickCount = now;
    // Once the limit is reached further characters are dropped, but the search still runs with the
    // text gathered so far.
    if (FSearchText.size() < kSearchTextLimit) FSearchText += AKey;
    if (HandleAllocated())
      SendMessage(Handle(), LB_SELECTSTRING, static_cast<WPARAM>(static_cast<std::uint16_t>(-1)),
                  reinterpret_cast<LPARAM>(FSearchText.c_str()));
    // The character is used up here, so the list box does not run a search of its own on the
    // single letter and move the selection away.
    AKey = 0;
  }
  TCustomListBox::KeyPress(AKey);
}

// Releasing the button inside the list accepts the item, outside it cancels. If the base call has
// already closed the list through OnMouseUp, CloseUpList sees FListVisible cleared and returns at
// once, so the value is not written twice. It relies on the editor being the list's owner, as
// SetEditStyle arranges.
void TKxPopupListbox::MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  TCustomListBox::MouseUp(AButton, AShift, X, Y);
  if (auto* editor = dynamic_cast<TKxInplaceEdit*>(Owner()))
    editor->CloseUpList(X >= 0 && X < Width() && Y >= 0 && Y < Height());
}

// ---- The editor ----

TKxInplaceEdit::TKxInplaceEdit(TComponent* AOwner) : TKCLEdit(AOwner) {
  fFS = KRLFormatSettings::New();
  SetTabStop(false);
  SetBorderStyle(bsNone);
  FLookupSource = new TDataSource(this);
  SetShowFrameOnFocus(false);
  // The button's glyphs are the application's component images, when it has them.
  Ref<IKxImageListACe> images;
  // Both the application context and its image list are optional; without them the button simply
  // keeps the images it has.
  const Ref<IKxApplicationContext> context = ApplicationContext();
  if (context && Supports<IKxImageListACe>(context.get(), images))
    if (TKCLImageList* list = images->GetImageList(u"ComponentImages")) SetImages(list);
  Button()->SetImageIndex(2);
  Button()->SetDisabledImageIndex(0);
  Button()->SetHotImageIndex(4);
  Button()->SetPressedImageIndex(4);
}

void TKxInplaceEdit::ResetColors(bool AUseTransparent) {
  if (!AUseTransparent) {
    UpdateStyleColors();
    return;
  }
  SetEditButtonColors(clFuchsia, clFuchsia, clFuchsia, EditButtonFocusedColor());
}

void TKxInplaceEdit::SetShowCaret() {
  if (!HandleAllocated()) return;
  // The caret is as tall as the whole editor and two pixels wide for a bold font. A newly created
  // caret is hidden, so ShowCaret must follow.
  CreateCaret(Handle(), Font().Style().Contains(fsBold) ? 2 : 1, Height());
  ShowCaret(Handle());
}

void TKxInplaceEdit::SetHideCaret() {
  if (HandleAllocated()) HideCaret(Handle());
}

void TKxInplaceEdit::CreateParams(TCreateParams& AParams) {
  TKCLEdit::CreateParams(AParams);
  // WS_CLIPCHILDREN keeps the edit from painting over its child windows. ES_MULTILINE also makes
  // the control claim all keys, which Dispatch takes back under WM_GETDLGCODE.
  AParams.Style |= ES_MULTILINE | WS_CLIPCHILDREN;
}

void TKxInplaceEdit::CreateWnd() {
  TKCLEdit::CreateWnd();
  FOriginalImeName = ImeName;
  FOriginalImeMode = ImeMode;
  FOriginalKbLayout = KeyboardLayout;
}

void TKxInplaceEdit::FocusIn(HWND AFrom) {
  FNeedRestoreImeName = false;
  if (HandleAllocated() && AFrom == Handle()) return;
  FOriginalImeName = ImeName;
  FOriginalImeMode = ImeMode;
  FOriginalKbLayout = KeyboardLayout;
  ImeName = FOriginalImeName;
  ImeMode = FOriginalImeMode;
  FNeedRestoreImeName = !ImeName.empty();
}

void TKxInplaceEdit::SetFocus() {
  if (!Visible()) return;
  TKCLEdit::SetFocus();
  if (FGrid != nullptr) FGrid->RepaintGrid();
}

// Sets the text without it counting as typing: while fBlock is set, Change neither completes the
// text nor passes it to the grid. The flag does not nest. It is false on return even if the caller
// had set it, so a caller that needs it longer must set it again.
void TKxInplaceEdit::InitValue(const String& AValue) {
  fBlock = true;
  try {
    SetEditText(AValue);
  } catch (...) {
    fBlock = false;
    throw;
  }
  fBlock = false;
}

// A start beyond any text with an end of -1 leaves nothing selected and the caret at the end of
// the text.
void TKxInplaceEdit::Deselect() { SetSel(0x7FFFFFFF, -1); }

// Everything that belongs to the old cell is stopped first. The list must close before
// InternalMove, because UpdateContents may switch FActiveList, by which CloseUpList tells the two
// lists apart. Clearing fIsFocusing keeps a later mouse release from selecting the whole text in
// the new cell.
void TKxInplaceEdit::Move(const TRect& ALoc) {
  StopChangeTimer();
  CloseUpList(false);
  ResetWhisperer();
  InternalMove(ALoc, true);
  fIsFocusing = false;
}

void TKxInplaceEdit::InternalMove(const TRect& ALoc, bool) {
  // A control character stands in for "no previous text": it differs from ordinary typed text, so
  // the first change in the new cell is open to completion even if it equals what was typed in the
  // last one.
  FLastText = String(1, u'\u0001');
  if (ALoc.IsEmpty()) {
    HideEditor();
    return;
  }
  UpdateContents();
  SetBoundsRect(ALoc);
  SetVisible(true);
  HandleNeeded();
  UpdateEditMargins();
  // Focus is taken over only from the grid, never from another control. The base method is called
  // directly, which skips the grid repaint done by this class's own SetFocus.
  if (FGrid != nullptr && FGrid->Focused()) TKCLEdit::SetFocus();
  Invalidate();
}

void TKxInplaceEdit::HideEditor() {
  if (!Visible()) return;
  // Focus has to be read before hiding, since a hidden window no longer holds it. It then goes
  // back to the grid so that the keyboard keeps working there.
  const bool focused = Focused();
  SetVisible(false);
  if (focused && FGrid != nullptr && FGrid->CanFocus()) FGrid->SetFocus();
}

// The sources are tried in order of authority. The float field's precision is the starting value;
// a handler for OnGetCellDecimalPlaces receives it and has the last word. Without a handler, the
// field info of the current business object or the memory dataset's own event may replace it. Any
// other dataset leaves the field's precision as it is.
std::uint8_t TKxInplaceEdit::GetDecimalPlaces(TKxMultiGridCustomColumn* AColumn) {
  auto* field = dynamic_cast<TFloatField*>(AColumn->Field());
  std::uint8_t places = field != nullptr ? static_cast<std::uint8_t>(field->Precision() & 0xFF) : 0;
  if (FGrid->OnGetCellDecimalPlaces) {
    TKxMultiGridCustomColumn* column = AColumn;
    FGrid->OnGetCellDecimalPlaces(this, column, places);
    return places;
  }
  TDataSet* data = FGrid->DataLink().DataSet();
  if (auto* objects = dynamic_cast<TKxCustomObjectDataSet*>(data)) {
    const Ref<IKxFieldInfo> info = CFxBOExt::FindFieldInfo(objects->GetCurrentObject(), AColumn->FieldName());
    if (info) places = static_cast<std::uint8_t>(info->GetPrecision());
  } else if (auto* memory = dynamic_cast<TKxMemoryDataset*>(data)) {
    std::uint8_t asked = 0;
    // The answer counts only when the handler returns true; otherwise the field's own precision
    // stays, not the zero in asked.
    if (memory->OnGetFieldPrecision && memory->OnGetFieldPrecision(this, AColumn->Field(), asked)) places = asked;
  }
  return places;
}

// Loads the editor from the selected column. The style is settled first, then mask, text, decimal
// places and length. With no column the editor is emptied and left as a plain edit. KeyPress also
// calls this on Escape to bring back the cell's text.
void TKxInplaceEdit::UpdateContents() {
  TKxMultiGridCustomColumn* column = FGrid != nullptr ? FGrid->SelectedColumn() : nullptr;
  TKxEditStyle style = TKxEditStyle::esSimple;
  if (column != nullptr) {
    switch (column->ButtonStyle()) {
      case TKxColumnButtonStyle::cbsEllipsis:
        style = TKxEditStyle::esEllipsis;
        break;
      case TKxColumnButtonStyle::cbsNone:
        style = TKxEditStyle::esSimple;
        break;
      case TKxColumnButtonStyle::cbsAuto:
        if (column->Kind() == ckLookup || column->Kind() == ckCombo) {
          style = TKxEditStyle::esPickList;
        } else if (column->Kind() == ckUser) {
          style = TKxEditStyle::esEllipsis;
        } else if (TField* field = column->Field(); field != nullptr && field->FieldKind() == fkLookup) {
          // What gets written for a lookup field is its key field, so the list is offered only if
          // that key can be modified and neither column, grid nor data link is read-only.
          // Otherwise the style stays esSimple and no button shows.
          TField* key = field->DataSet()->FieldByName(field->KeyFields());
          if (key->CanModify() && !column->ReadOnly() && !FGrid->ReadOnly() && FGrid->DataLink().Active() &&
              !FGrid->DataLink().ReadOnly())
            style = TKxEditStyle::esDataList;
        }
        break;
    }
  }
  SetEditStyle(style);
  if (column == nullptr) {
    SetEditMask(String());
    InitValue(String());
    SetMaxLength(0);
    return;
  }
  // A new mask reformats the old text: that is no change of the user's.
  fBlock = true;
  try {
    SetEditMask(column->GetEditMask());
  } catch (...) {
    fBlock = false;
    throw;
  }
  fBlock = false;
  FGrid->FEditText = FGrid->GetEditText();
  InitValue(FGrid->FEditText);
  // A value above zero turns on the number check in KeyPress. Time columns stored in a float field
  // get zero, because their text is not typed as a plain decimal number.
  fDecimalPlaces = dynamic_cast<TFloatField*>(column->Field()) != nullptr &&
                           dynamic_cast<TKxMultiGridNumericTimeColumn*>(column) == nullptr
                       ? GetDecimalPlaces(column)
                       : 0;
  SetMaxLength(column->GetEditLimit());
}

// Each list is created the first time its style is needed and then kept, hidden, for later cells.
// The editor owns both. An unchanged style returns before the button and the read-only state are
// touched, so those follow only a change of style.
void TKxInplaceEdit::SetEditStyle(TKxEditStyle AValue) {
  if (AValue == FEditStyle) return;
  FEditStyle = AValue;
  switch (AValue) {
    case TKxEditStyle::esPickList:
      if (FPickList == nullptr) {
        FPickList = new TKxPopupListbox(this);
        FPickList->SetVisible(false);
        FPickList->OnMouseUp = [this](TObject* ASender, TMouseButton AButton, TShiftState AShift, int X, int Y) {
          ListMouseUp(ASender, AButton, AShift, X, Y);
        };
        FPickList->SetItemHeight(11);
      }
      FActiveList = FPickList;
      break;
    case TKxEditStyle::esDataList:
      if (FDataList == nullptr) {
        // The popup data list closes through the mouse-up event, not through an editor of its own.
        FDataList = new TPopupDataList(this);
        FDataList->SetVisible(false);
        FDataList->OnMouseUp = [this](TObject* ASender, TMouseButton AButton, TShiftState AShift, int X, int Y) {
          ListMouseUp(ASender, AButton, AShift, X, Y);
        };
      }
      FActiveList = FDataList;
      break;
    default:
      FActiveList = nullptr;
      break;
  }
  Button()->SetVisible(AValue != TKxEditStyle::esSimple);
  TKxMultiGridCustomColumn* column = FGrid != nullptr ? FGrid->SelectedColumn() : nullptr;
  TCustomEdit::SetReadOnly(column != nullptr && column->ReadOnly());
}

// ---- Lists ----

bool TKxInplaceEdit::IsPopupVisible() {
  // For the editor's own lists the answer is FListVisible. The base class is asked only for a roll
  // cell, whose popup it manages.
  if (FEditStyle == TKxEditStyle::esPickList || FEditStyle == TKxEditStyle::esDataList) return FListVisible;
  return IsRollCell() && TKCLEdit::IsPopupVisible();
}

// There are three ways to open: the editor's own list, the base class's popup for a roll cell, or,
// for the remaining styles, the grid's button click.
void TKxInplaceEdit::DropDown(bool ADisableEdit) {
  if (FEditStyle == TKxEditStyle::esPickList || FEditStyle == TKxEditStyle::esDataList)
    DropDownList();
  else if (IsRollCell())
    TKCLEdit::DropDown(ADisableEdit);
  else if (FGrid != nullptr)
    FGrid->EditButtonClick();
}

void TKxInplaceEdit::CloseUp(bool AAccept) {
  if (FEditStyle == TKxEditStyle::esPickList || FEditStyle == TKxEditStyle::esDataList)
    CloseUpList(AAccept);
  else if (IsRollCell())
    CloseRollList(AAccept);
}

// In a roll cell the popup is accepted and closed before the grid hears the click. Elsewhere the
// button toggles the list, and closing it this way discards the choice.
void TKxInplaceEdit::DefaultButtonClick() {
  if (IsRollCell()) {
    CloseUp(true);
    FGrid->EditButtonClick();
    return;
  }
  if (IsPopupVisible())
    CloseUp(false);
  else
    DropDown(false);
}

void TKxInplaceEdit::DropDownList() {
  if (FListVisible || FActiveList == nullptr || FGrid == nullptr) return;
  TKxMultiGridCustomColumn* column = FGrid->SelectedColumn();
  if (column == nullptr) return;
  if (FActiveList == FDataList) {
    DropDownDataList(column);
    return;
  }
  // The grid takes over the typed text before the list is filled, so the preselection below is
  // made from the column after that text was handed on.
  FGrid->UpdateText();
  FPickList->SetColor(Color());
  FPickList->Font().Assign(&Font());
  FPickList->Clear();
  TStrings& items = column->PickList();
  for (int i = 0; i < items.Count(); ++i) FPickList->AddItem(items.Get(i));
  // The list is no taller than its items. With 5 items, 7 rows allowed and an item height of 11,
  // shown is 5 and the height below becomes 5 * 11 + 4 = 59.
  const int rows = static_cast<int>(column->DropDownRows());
  const int shown = FPickList->Count() < rows ? FPickList->Count() : rows;
  TField* field = column->Field();
  // A null field preselects nothing. CloseUpList then finds an index of -1 and writes nothing
  // unless the user picks an item.
  FPickList->SetItemIndex(field == nullptr || field->IsNull() ? -1 : items.IndexOf(column->Text()));
  int width = Width();
  {
    // The list has no canvas of its own; the grid's measures in the editor's font.
    TCanvas& canvas = FGrid->Canvas();
    // The canvas belongs to the grid, so its font is saved and put back; otherwise the grid would
    // go on painting in the editor's font.
    TFont saved;
    saved.Assign(&canvas.Font());
    canvas.Font().Assign(&Font());
    for (int i = 0; i < items.Count(); ++i) width = std::max(width, canvas.TextWidth(items.Get(i)) + 4);
    canvas.Font().Assign(&saved);
  }
  // The list floats over the grid's form, under the editor or above it when the form ends first.
  TWinControl* host = GetParentForm(this);
  if (host == nullptr) host = FGrid;
  FPickList->SetParent(host);
  const TPoint origin = host->ScreenToClient(ClientToScreen(Point(0, 0)));
  const int height = shown * FPickList->ItemHeight() + 4;
  int top = origin.Y + Height();
  // For an editor at Y 100 and 17 high, a list of 59 would span 117 to 176. In a form with a
  // client height of 170 that is too far, so the list goes to 100 - 59 = 41 and ends where the
  // editor begins.
  if (top + height > host->ClientHeight()) top = origin.Y - height;
  FPickList->SetBounds(origin.X, top, width, height);
  FPickList->SetVisible(true);
  FPickList->BringToFront();
  FListVisible = true;
  Invalidate();
}

void TKxInplaceEdit::DropDownDataList(TKxMultiGridCustomColumn* AColumn) {
  TField* field = AColumn->Field();
  if (field == nullptr || field->DataSet() == nullptr) return;
  FGrid->UpdateText();
  FDataList->SetWidth(Width());
  FDataList->SetColor(Color());
  FDataList->SetFont(Font());
  // The lookup dataset is attached only while the list is open; CloseUpList detaches it again. The
  // key value is set last, once key field, list field and source are in place, so the list opens
  // on the record's present key.
  FLookupSource->SetDataSet(field->LookupDataSet());
  FDataList->SetKeyField(field->LookupKeyFields());
  FDataList->SetListField(field->LookupResultField());
  FDataList->SetListSource(FLookupSource);
  FDataList->SetKeyValue(field->DataSet()->FieldByName(field->KeyFields())->Value());
  // The list is a window of its own: it goes under the editor on the screen, or above it when it
  // would pass the screen's bottom.
  const int height = static_cast<int>(AColumn->DropDownRows()) * FDataList->ItemHeight() + 4;
  const TPoint origin = ClientToScreen(Point(0, 0));
  int top = origin.Y + Height();
  if (top + height > Screen()->Height()) top = origin.Y - height;
  FDataList->SetBounds(origin.X, top, Width(), height);
  FDataList->HandleNeeded();
  FDataList->SetVisible(true);
  FListVisible = true;
  Invalidate();
}

// Closes on the left button only. A release outside the client area cancels the choice.
void TKxInplaceEdit::ListMouseUp(TObject*, TMouseButton AButton, TShiftState, int X, int Y) {
  if (AButton != mbLeft || FActiveList == nullptr) return;
  CloseUpList(FActiveList->ClientRect().Contains(Point(X, Y)));
}

// Writes the chosen key to the lookup's key field, not to the lookup field itself. The dataset
// must be in edit state before the value is set. The column text is then refreshed and shown
// through InitValue, so it does not count as typing, before the grid updates its data.
void TKxInplaceEdit::AcceptDataListValue(const Variant& AKey) {
  TKxMultiGridCustomColumn* column = FGrid != nullptr ? FGrid->SelectedColumn() : nullptr;
  TField* field = column != nullptr ? column->Field() : nullptr;
  if (field == nullptr || field->DataSet() == nullptr) return;
  TDataSet* data = field->DataSet();
  TField* key = data->FieldByName(field->KeyFields());
  if (!key->CanModify()) return;
  data->Edit();
  key->SetValue(AKey);
  column->RefreshColumnText();
  InitValue(column->Text());
  FGrid->UpdateText();
  FGrid->UpdateData();
}

void TKxInplaceEdit::CloseUpList(bool AAccept) {
  if (!FListVisible) return;
  // A control still holding the mouse is told to cancel, so that it does not go on tracking a list
  // that is about to disappear.
  if (TControl* capture = GetCaptureControl()) capture->Perform(WM_CANCELMODE, 0, 0);
  const bool dataList = FActiveList != nullptr && FActiveList == FDataList;
  // The choice is copied out of the lists before they are hidden and detached, so the writing
  // below no longer depends on their state.
  Variant key = Null();
  if (dataList) key = FDataList->KeyValue();
  String value;
  bool hasValue = false;
  if (!dataList && FPickList != nullptr && FPickList->ItemIndex() != -1) {
    value = FPickList->Items()[static_cast<std::size_t>(FPickList->ItemIndex())];
    hasValue = true;
  }
  if (FPickList != nullptr) FPickList->SetVisible(false);
  if (FDataList != nullptr) {
    FDataList->SetVisible(false);
    FDataList->SetListSource(nullptr);
  }
  // Cleared before anything is written: a further call made while the value is being stored, for
  // instance through a loss of focus, returns at the top.
  FListVisible = false;
  FLookupSource->SetDataSet(nullptr);
  Invalidate();
  // Accepting with no record chosen writes nothing: it would clear the record's key.
  if (AAccept && dataList && !VarIsNull(key)) AcceptDataListValue(key);
  // An accepted item is written only if one was selected and the cell may be modified.
  // EditCanModify also makes sure that there is a grid.
  if (AAccept && !dataList && FActiveList == FPickList && hasValue && EditCanModify()) {
    if (TDataSet* data = FGrid->DataLink().DataSet()) data->Edit();
    InitValue(value);
    FGrid->UpdateText();
    FGrid->UpdateData();
  }
}

// ---- Typing ----

bool TKxInplaceEdit::EditCanModify() { return FGrid != nullptr && FGrid->CanEditModify(); }

// Reacts to each change of the text in a fixed order: the column is told, the text is completed,
// numbers are regrouped, and only then does the grid receive the result. Moving UpdateText forward
// would hand the grid an unfinished text.
void TKxInplaceEdit::Change() {
  TKCLEdit::Change();
  if (FGrid == nullptr) return;
  TKxMultiGridCustomColumn* column = FGrid->SelectedColumn();
  if (column == nullptr) return;
  column->Change();
  const String text = Text();
  if (!fBlock && (column->Complete() || column->Kind() == ckLookup) && text != FLastText) {
    if (dynamic_cast<TKxMultiGridCustomRollColumn*>(column) != nullptr) {
      if (!FGrid->InPlaceEditUpdating()) StartWhisperer();
    } else if (FKey == VK_BACK || FKey == VK_DELETE) {
      // After a deletion the text is remembered but not completed; otherwise the ending just
      // removed would come straight back.
      FLastText = text;
    } else if (!text.empty()) {
      String completed = text;
      if (column->CompleteText(completed)) {
        fBlock = true;
        // If "Lo" is completed to "London", typed is 2 and the selection asked for is 2 to 8,
        // which the edit ends at the text's end. "ndon" is thus selected, so the next character
        // replaces it, and FLastText holds "Lo".
        const int typed = static_cast<std::uint16_t>(text.size());
        SetEditText(completed);
        SetSel(typed, typed + static_cast<int>(completed.size()));
        FLastText = completed.substr(0, static_cast<std::size_t>(typed));
        fBlock = false;
      }
    }
  }
  FormatNumber(column);
  // The grid hears what the user changed, as the parent of an edit does; a text the editor set
  // itself is the grid's already.
  if (!fBlock) FGrid->UpdateText();
}

// Regroups the digits after a change, for float fields and for integer fields whose display format
// contains a comma. Lookup columns and float time columns are left alone. FFormatting stops the
// recursion that arises when setting the text raises Change again.
void TKxInplaceEdit::FormatNumber(TKxMultiGridCustomColumn* AColumn) {
  TKxMultiGridCustomColumn* column = AColumn;
  TField* field = column->Field();
  const bool floatField = dynamic_cast<TFloatField*>(field) != nullptr;
  auto* integerField = dynamic_cast<TIntegerField*>(field);
  const bool grouped = floatField || (integerField != nullptr && integerField->DisplayFormat().find(u',') != String::npos);
  if (!grouped || FFormatting || dynamic_cast<TKxMultiGridLookupColumn*>(column) != nullptr ||
      (floatField && dynamic_cast<TKxMultiGridNumericTimeColumn*>(column) != nullptr))
    return;
  FFormatting = true;
  try {
    String formatted = Text();
    const auto length = static_cast<int>(formatted.size());
    const int caret = HandleAllocated() ? SelStart() : 0;
    if (!formatted.empty() && formatted != u"-") formatted = RemoveThousandSeparators(formatted);
    formatted = FormatNumberText(formatted, true);
    SetEditText(formatted);
    if (HandleAllocated() && Focused() && !ComponentState().Contains(csDesigning)) {
      // The caret keeps its distance from the end of the text. If "1234" with the caret at 4
      // becomes "1,234", the new position is 4 + 5 - 4 = 5, still behind the last digit.
      const int position = caret + static_cast<int>(formatted.size()) - length;
      SetSel(position, position);
    }
  } catch (...) {
    FFormatting = false;
    throw;
  }
  FFormatting = false;
}

// Tests the text as it would read after the key, with the selection replaced, rather than the key
// alone. Limits are checked only when the grid has a boundary handler; float fields compare to the
// column's decimal places, integer fields to none. Without decimal places every key passes.
bool TKxInplaceEdit::IsValidChar(char16_t AKey) {
  if (fDecimalPlaces == 0) return true;
  const String text = KxTextAfterKey(Text(), SelStart(), SelStart() + SelLength(), AKey);
  double value = 0;
  if (!KxTypedNumber(text, fDecimalPlaces, fFS, value)) return false;
  TKxMultiGridCustomColumn* column = FGrid != nullptr ? FGrid->SelectedColumn() : nullptr;
  if (!FGrid->OnGetBoundaryValues || column == nullptr) return true;
  double low = 0;
  double high = 0;
  FGrid->OnGetBoundaryValues(this, column, low, high);
  TField* field = column->Field();
  if (dynamic_cast<TFloatField*>(field) != nullptr && dynamic_cast<TKxMultiGridNumericTimeColumn*>(column) == nullptr)
    return CFxFloat::Between(low, value, high, fDecimalPlaces);
  if (dynamic_cast<TIntegerField*>(field) != nullptr) return CFxFloat::Between(low, value, high, 0);
  return true;
}

void TKxInplaceEdit::CorrectNumberKey(char16_t& AKey) {
  TKxMultiGridCustomColumn* column = FGrid->SelectedColumn();
  if (column == nullptr || column->Field() == nullptr) return;
  KxCorrectNumberKey(AKey, column->Field()->DataType(), fFS);
}

// Also true for an empty text, since zero selected characters then equal its length. The arrow
// keys and Enter therefore treat an empty editor like a fully selected one.
bool TKxInplaceEdit::WholeTextSelected() const {
  return SelStart() == 0 && SelLength() == static_cast<int>(Text().size());
}

// The key is zeroed after the grid has handled it, which tells the rest of KeyDown that nothing is
// left to do.
void TKxInplaceEdit::SendToGrid(std::uint16_t& AKey, TShiftState AShift) {
  FGrid->KeyDown(AKey, AShift);
  AKey = 0;
}

// Runs only the grid's event handler, not its KeyDown. The handler may change or zero the key, and
// callers look at the key afterwards.
void TKxInplaceEdit::RunGridKeyHandler(std::uint16_t& AKey, TShiftState AShift) {
  if (FGrid->OnKeyDown) FGrid->OnKeyDown(FGrid, AKey, AShift);
}

// The selected column must be a date column, because the cast is unchecked; both callers test this
// with dynamic_cast first. The column gets the date before the editor shows it.
void TKxInplaceEdit::PutDate(TDateTime ADate) {
  auto* column = static_cast<TKxMultiGridDateColumn*>(FGrid->SelectedColumn());
  column->ApplyDate(ADate);
  InitValue(CFxDate::DateToStr(ADate, CFxDateTime::DefDateFormat()));
  SelectAll();
}

// Returns true when the key has been used up. An open calendar gets the movement keys and the
// numeric plus and minus. With it closed, only plus and minus act here, stepping the date in a
// cell that may be modified; other keys go the normal way through KeyDown.
bool TKxInplaceEdit::DateColumnKeyDown(std::uint16_t& AKey, TShiftState AShift) {
  auto* column = dynamic_cast<TKxMultiGridDateColumn*>(FGrid->SelectedColumn());
  if (column == nullptr) return false;
  switch (AKey) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_ADD:
    case VK_SUBTRACT:
      if (column->PopupVisible()) {
        column->PopupWindow()->KeyDown(AKey, AShift);
        AKey = 0;
        return true;
      }
      break;
    default:
      break;
  }
  if ((AKey != VK_ADD && AKey != VK_SUBTRACT) || !FGrid->CanEditModify()) return false;
  TDateTime date = 0;
  // Text that is not a date does not stop the step: it starts from the current moment instead.
  try {
    date = CFxMonthCalendar::NvlDate(CFxDate::StrToDate(Text()), Now());
  } catch (const EConvertError&) {
    date = Now();
  }
  TDateTime stepped = 0;
  if (!KxDateKeyStep(date, AKey, AShift, stepped)) return false;
  PutDate(stepped);
  AKey = 0;
  return true;
}

// A key set to zero on return has been consumed, and Dispatch then drops the message. ACharacter
// marks a WM_CHAR, where the same number means something else: 40 is VK_DOWN as a key but "(" as a
// character, which must still be typed.
void TKxInplaceEdit::DoDropDownKeys(std::uint16_t& AKey, TShiftState AShift, bool ACharacter) {
  const TShiftState modifiers = Modifiers(AShift);
  const bool listStyle = FEditStyle == TKxEditStyle::esPickList || FEditStyle == TKxEditStyle::esDataList;
  const bool listKey = AKey == VK_END || AKey == VK_UP || AKey == VK_DOWN;
  if (listKey && modifiers == TShiftState{ssAlt}) {
    if (listStyle) {
      if (FListVisible)
        CloseUp(true);
      else
        DropDown(false);
    } else {
      if (RollListOpen()) CloseUp(true);
      FGrid->EditButtonClick();
    }
    AKey = 0;
  } else if (listKey && modifiers.Empty() && !ACharacter && IsRollCell()) {
    // Only a key: the characters that share these codes are typed.
    if (TKCLPopupWindow* list = GetPopup()) list->KeyDown(AKey, AShift);
    AKey = 0;
  } else if ((AKey == VK_RETURN || AKey == VK_ESCAPE) && !modifiers.Contains(ssAlt) && IsPopupVisible()) {
    // Enter accepts the open list and Escape discards it. With no popup visible both keys stay
    // untouched and keep their usual meaning in the editor.
    CloseUp(AKey == VK_RETURN);
    AKey = 0;
  }
}

// Decides whether the grid or the edit handles a key. Keys that move between rows go to the grid,
// which zeroes them; what remains passes the grid's OnKeyDown handler and then reaches the base
// edit. Date columns and Ctrl+Enter on an ellipsis cell are dealt with before that.
void TKxInplaceEdit::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  const TShiftState modifiers = Modifiers(AShift);
  // Remembered for KeyPress, where the space arrives as a plain character with no sign of Ctrl, so
  // that it is not typed.
  fWasCtrlSpace = modifiers.Contains(ssCtrl) && AKey == VK_SPACE;
  if (FGrid == nullptr) {
    TKCLEdit::KeyDown(AKey, AShift);
    return;
  }
  if (DateColumnKeyDown(AKey, AShift)) return;
  if (FEditStyle == TKxEditStyle::esEllipsis && AKey == VK_RETURN && modifiers == TShiftState{ssCtrl}) {
    FGrid->EditButtonClick();
    DiscardQueuedMessage(Handle(), WM_CHAR);
    return;
  }
  // Change reads this to tell a deletion from typing, so it must be stored before the key can
  // alter the text.
  FKey = AKey;
  auto editable = [this] { return FGrid->CanEditModify(); };
  if (modifiers == TShiftState{ssShift, ssAlt} && (AKey == VK_LEFT || AKey == VK_RIGHT)) {
    SendToGrid(AKey, AShift);
    DiscardQueuedMessage(Handle(), WM_CHAR);
  } else {
    // True at the start of the text or with all of it selected; caretRight is the same for the
    // end. In "abc" the caret at 3 gives 3 + 0 = 3, and a full selection 0 + 3 = 3. Home and End
    // leave the cell in these states if the editor is permanently shown.
    const bool caretLeft = SelStart() == 0 && (SelLength() == 0 || SelLength() == static_cast<int>(Text().size()));
    const bool caretRight = (SelStart() == 0 || SelLength() == 0) &&
                            SelStart() + SelLength() == static_cast<int>(Text().size());
    const bool alwaysEditor = FGrid->HasOption(TKxMultiGridOption::goAlwaysShowEditor);
    switch (AKey) {
      case VK_UP:
      case VK_DOWN:
      case VK_PRIOR:
      case VK_NEXT:
      case u'A':
      case u'F':
        SendToGrid(AKey, AShift);
        break;
      case VK_TAB:
        if (!modifiers.Contains(ssAlt)) SendToGrid(AKey, AShift);
        break;
      case VK_ESCAPE:
        // With changed text, Escape is kept from the grid. Its character then reaches KeyPress,
        // which reloads the cell's text; an unchanged cell leaves Escape to the grid.
        if (Modified())
          AKey = 0;
        else
          SendToGrid(AKey, AShift);
        break;
      case VK_INSERT:
        if (modifiers == TShiftState{ssAlt} && !editable())
          AKey = 0;
        else
          SendToGrid(AKey, AShift);
        break;
      case VK_DELETE:
        if (modifiers.Empty()) break;
        if (modifiers == TShiftState{ssAlt} && !editable())
          AKey = 0;
        else
          SendToGrid(AKey, AShift);
        break;
      case VK_LEFT:
      case VK_RIGHT:
        // With everything selected, an arrow first goes to the grid's handler. If that leaves the
        // key alone, the selection is dropped and the caret put at the start for Left or the end
        // for Right. The return keeps the base edit from moving it once more.
        if (WholeTextSelected()) {
          const std::uint16_t key = AKey;
          RunGridKeyHandler(AKey, AShift);
          if (AKey == key) {
            Deselect();
            const int position = key == VK_LEFT ? 0 : static_cast<int>(Text().size());
            SetSel(position, position);
          }
          return;
        }
        break;
      case VK_HOME:
        if (alwaysEditor && (modifiers.Contains(ssCtrl) || caretLeft)) SendToGrid(AKey, AShift);
        break;
      case VK_END:
        if (alwaysEditor && (modifiers.Contains(ssCtrl) || caretRight)) SendToGrid(AKey, AShift);
        break;
      case VK_F2:
        RunGridKeyHandler(AKey, AShift);
        if (AKey == VK_F2) Deselect();
        return;
      case 67:
      case 99:
        // With rows selected in the grid, Ctrl+C copies through the grid rather than from the
        // edit. The queued character is discarded so that it does not reach the edit afterwards.
        if (modifiers == TShiftState{ssCtrl} && FGrid->SelectedRows().Count() > 0) {
          SendToGrid(AKey, AShift);
          DiscardQueuedMessage(Handle(), WM_CHAR);
          return;
        }
        break;
      default:
        break;
    }
  }
  // Plain Delete was left to the edit above, so this is where it is stopped in a cell that may not
  // be modified.
  if (AKey == VK_DELETE && modifiers.Empty() && !editable()) AKey = 0;
  if (AKey != 0) {
    RunGridKeyHandler(AKey, AShift);
    TKCLEdit::KeyDown(AKey, AShift);
  }
}

void TKxInplaceEdit::KeyUp(std::uint16_t& AKey, TShiftState AShift) {
  if (FGrid != nullptr) FGrid->KeyUp(AKey, AShift);
}

void TKxInplaceEdit::DblClick() {
  if (FGrid != nullptr) FGrid->DblClick();
}

bool TKxInplaceEdit::DateColumnKeyPress(char16_t& AKey) {
  auto* column = dynamic_cast<TKxMultiGridDateColumn*>(FGrid->SelectedColumn());
  if (column == nullptr) return false;
  const bool open = column->PopupVisible();
  switch (AKey) {
    case u',':
    case u'.':
    case u'/':
      // With the calendar closed, comma, point and slash all become the configured date separator;
      // with it open they are dropped.
      if (open) {
        AKey = 0;
      } else {
        // The caret goes to the start when the whole date is selected; otherwise the separator
        // would replace the date.
        if (WholeTextSelected()) SetSel(0, 0);
        AKey = fFS.DateSeparator;
      }
      break;
    case u'\r':
      if (open) {
        column->CloseUp(true);
        AKey = 0;
      }
      break;
    case u'+':
    case u'-':
    case u'T':
    case u't':
      if (open) {
        column->PopupWindow()->Perform(WM_CHAR, AKey, 0);
      } else if ((AKey == u'T' || AKey == u't') && FGrid->CanEditModify()) {
        // The integer part of a date value is the day and the fraction the time: 45000.75 becomes
        // 45000, so today is stored without a time.
        PutDate(static_cast<TDateTime>(static_cast<int>(Now())));
      }
      // These characters are commands in a date column and are dropped even when nothing was done
      // with them.
      AKey = 0;
      break;
    default:
      break;
  }
  return true;
}

// Filters a character in steps, each seeing what the last one left: number and date corrections,
// the grid's KeyPress, then the acceptance test. Correction must precede the test, so that a
// replaced separator is judged in its final form. Zero means that nothing is typed.
void TKxInplaceEdit::KeyPress(char16_t& AKey) {
  if (FGrid == nullptr) {
    TKCLEdit::KeyPress(AKey);
    return;
  }
  if (AKey == u' ' && fWasCtrlSpace) AKey = 0;
  CorrectNumberKey(AKey);
  DateColumnKeyPress(AKey);
  FGrid->KeyPress(AKey);
  if (AKey >= u' ' && (!FGrid->CanEditAcceptKey(AKey) || (fDecimalPlaces > 0 && !IsValidChar(AKey)))) {
    AKey = 0;
    MessageBeep(0);
  }
  switch (AKey) {
    case 1:
    case u'\t':
      AKey = 0;
      break;
    case u'\r':
      // Enter types no line break in this multiline edit; it toggles between selecting the whole
      // text and selecting nothing.
      if (WholeTextSelected())
        Deselect();
      else
        SelectAll();
      AKey = 0;
      break;
    case 27:
      UpdateContents();
      SelectAll();
      AKey = 0;
      break;
    default:
      // Besides printable characters, Backspace, Ctrl+V (22) and Ctrl+X (24) change the text, so
      // they too are dropped in a cell that may not be modified.
      if ((AKey == VK_BACK || AKey == 22 || AKey == 24 || AKey >= u' ') && !FGrid->CanEditModify()) AKey = 0;
      break;
  }
  // The typed character goes in without the buttoned edit's own data-aware rules.
  if (AKey != 0) TCustomMaskEdit::KeyPress(AKey);
}

// ---- Clipboard and messages ----

void TKxInplaceEdit::CancelUnlessModifiable() {
  if (!EditCanModify()) throw EAbort(SOperationAborted);
}

// The Before call stands outside the try block, so an exception from it leaves with the text
// untouched. Afterwards the base mask edit carries out the operation and the grid gets the new
// text. If either fails, the old text is restored and selected, and ClipboardEditFailed is called.
void TKxInplaceEdit::ClipboardOperation(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_CUT: BeforeCut(); break;
    case WM_PASTE: BeforePaste(); break;
    case WM_CLEAR: BeforeClear(); break;
    default: BeforeUndo(); break;
  }
  const String saved = EditText();
  try {
    TCustomMaskEdit::Dispatch(AMessage);
    if (FGrid != nullptr) FGrid->SetEditText(FGrid->SelectedColumn(), Text());
  } catch (...) {
    SetEditText(saved);
    SelectAll();
    if (CanFocus()) TKCLEdit::SetFocus();
    ClipboardEditFailed();
  }
}

void TKxInplaceEdit::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case CM_CHILDKEY:
      // The editor's own answer for a roll cell comes first, then the grid hears the key as the
      // parent; an arrow claimed for the suggestion list goes on to the list, not to the grid.
      if (FGrid != nullptr && AMessage.LParam == reinterpret_cast<LPARAM>(static_cast<TWinControl*>(this)) &&
          RollChildKey(static_cast<std::uint16_t>(AMessage.WParam))) {
        AMessage.Result = AMessage.WParam == VK_RETURN ? 1 : 0;
        return;
      }
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
      if (FGrid != nullptr && (FEditStyle == TKxEditStyle::esEllipsis || FEditStyle == TKxEditStyle::esPickList || FEditStyle == TKxEditStyle::esDataList)) {
        auto key = static_cast<std::uint16_t>(AMessage.WParam);
        DoDropDownKeys(key, GetKeyboardShiftState(), AMessage.Msg == WM_CHAR);
        if (key == 0) return;
        // While a list is open it receives the keys that DoDropDownKeys left over, in place of the
        // edit; this is how arrows and search characters reach it.
        if (FListVisible && FActiveList != nullptr) {
          FActiveList->Dispatch(AMessage);
          return;
        }
      }
      break;
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
      ClipboardOperation(AMessage);
      return;
    case WM_SETFOCUS:
      FocusIn(static_cast<HWND>(AMessage.WParam));
      TKCLEdit::Dispatch(AMessage);
      // Set after the base handling, to mark that the next mouse release may belong to the click
      // that brought the focus. That release selects the whole text; later clicks place the caret
      // as usual.
      fIsFocusing = true;
      return;
    case WM_KILLFOCUS:
      StopChangeTimer();
      if (FGrid != nullptr) {
        if (TKxMultiGridCustomColumn* column = FGrid->SelectedColumn()) column->EditorHidden();
        // The input method would be put back here on a Far-East system only: there is none.
        const auto target = static_cast<HWND>(AMessage.WParam);
        // When focus goes anywhere but to the grid itself, edit mode is marked as suspended, and
        // the editor is hidden unless the grid shows it permanently.
        if (FGrid->EditMode() && (!FGrid->HandleAllocated() || target != FGrid->Handle())) {
          FGrid->SetSuspendedEditMode(true);
          if (!FGrid->HasOption(TKxMultiGridOption::goAlwaysShowEditor)) FGrid->HideEditorControl();
        }
      }
      // Losing the focus counts as cancelling, so an open list closes without writing its value.
      CloseUpList(false);
      Deselect();
      TKCLEdit::Dispatch(AMessage);
      if (FGrid != nullptr) {
        FGrid->RepaintCurrentRow();
        FGrid->RepaintSelectedRows();
      }
      return;
    case WM_LBUTTONUP:
      TKCLEdit::Dispatch(AMessage);
      if (fIsFocusing) SelectAll();
      fIsFocusing = false;
      return;
    case WM_GETDLGCODE:
      TKCLEdit::Dispatch(AMessage);
      // Without this the multiline edit would claim every key, and dialog navigation would not get
      // to see them.
      AMessage.Result &= ~DLGC_WANTALLKEYS;
      return;
    case CM_WANTSPECIALKEY:
      TKCLEdit::Dispatch(AMessage);
      // Enter is claimed while a list or the date popup is open, so that it closes the popup
      // instead of pressing the form's default button.
      if ((FListVisible || fDatePopupVisible) && AMessage.WParam == VK_RETURN) AMessage.Result = 1;
      return;
    default:
      break;
  }
  TKCLEdit::Dispatch(AMessage);
}

}  // namespace kx

namespace kx {

// ---- The grid's side of the editor ----

void TKxMultiGridCustomColumn::AfterSetInplaceEdit() {
  TKxInplaceEdit* editor = FGrid != nullptr ? FGrid->InplaceEdit() : nullptr;
  if (editor == nullptr) return;
  editor->Button()->SetImageIndex(2);
  editor->Button()->SetDisabledImageIndex(0);
  editor->Button()->SetHotImageIndex(4);
  editor->Button()->SetPressedImageIndex(4);
  editor->ResetColors(false);
  // PlaceEditor hides the button just before this call. If the next cell has the same style,
  // SetEditStyle returns early and does not show it again, so it has to be shown here.
  editor->Button()->SetVisible(editor->EditStyle() != TKxEditStyle::esSimple);
  editor->SetDataField(FFieldName);
}

void TKxMultiGridCustomColumn::RefreshInplaceEdit() {
  if (!FColumnLink->Active() || FGrid == nullptr || !FGrid->EditMode()) return;
  if (TKxInplaceEdit* editor = FGrid->InplaceEdit()) editor->UpdateContents();
}

String TKxMultiGrid::InplaceEditText() const { return FInplaceEdit != nullptr ? FInplaceEdit->Text() : String(); }

bool TKxMultiGrid::IsGridFocused() const {
  return Focused() || (FInplaceEdit != nullptr && FInplaceEdit->Focused());
}

// Uses the column stored by PlaceEditor, which is the one the editor was placed on, rather than
// asking for the selected column anew.
void TKxMultiGrid::UpdateText() {
  if (FSelectedColumn != nullptr && FInplaceEdit != nullptr) SetEditText(FSelectedColumn, FInplaceEdit->Text());
}

// The text is handed over while the editor is still in place. If that throws, the editor is hidden
// all the same and the exception goes on to the caller.
void TKxMultiGrid::HideEditorControl() {
  if (FInplaceEdit == nullptr) return;
  try {
    UpdateText();
  } catch (...) {
    FInplaceEdit->HideEditor();
    throw;
  }
  FInplaceEdit->HideEditor();
}

// Puts the editor over the selected column's cell, creating it on first use. A read-only column
// gets no editor, and one already shown is hidden. A negative FInplaceRow means that no row is set
// yet, and the current row is taken.
void TKxMultiGrid::PlaceEditor() {
  if (FInplaceRow < 0) FInplaceRow = FRowIndex;
  const TRect area = GetCellAreaRect(VisualRow(FInplaceRow));
  FSelectedColumn = SelectedColumn();
  TKxMultiGridCustomColumn* column = FSelectedColumn;
  if (column == nullptr) return;
  if (column->ReadOnly()) {
    if (FInplaceEdit != nullptr) FInplaceEdit->HideEditor();
    return;
  }
  if (FInplaceEdit == nullptr) {
    FInplaceEdit = new TKxInplaceEdit(this);
    FInplaceEdit->SetGrid(this);
    FInplaceEdit->SetVisible(false);
    FInplaceEdit->SetParent(this);
  }
  FInplaceEdit->Button()->SetVisible(false);
  column->AfterSetInplaceEdit();
  // Column positions are relative to the row's cell area: with the area at 20 and a column at 50
  // that is 80 wide, the editor spans 70 to 150.
  FInplaceEdit->Move(Rect(area.Left + column->Left(), area.Top + column->Top(),
                          area.Left + column->Left() + column->Width(), area.Top + column->Top() + column->Height()));
  // Must follow Move, which loads the column's edit limit through UpdateContents. A limit of -1
  // marks a cell whose text may not be changed.
  FCanEditModify = FInplaceEdit->MaxLength() != -1;
  if (IsGridFocused()) FInplaceEdit->SelectAll();
}

}  // namespace kx
