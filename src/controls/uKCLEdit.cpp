/*
 * Implements a masked single-line edit that works alone or bound to a data set field, its buttoned
 * descendant that opens a popup, and the style hook that paints both under a custom style. Keys
 * and messages enter through KeyDown, KeyPress and Dispatch; for a data-aware edit they first ask
 * the data link for edit mode, and the link calls back to load the text from the field or store it
 * there. The link and the popup are created on demand, so either pointer may be null. Read-only
 * state is held both in the base edit and in the link, and has to stay in step with the
 * data-protection rule. InitializeKCLEdit and FinalizeKCLEdit register and remove the hook by a
 * counted pair of calls.
 */
#include "controls/uKCLEdit.h"

#include "app/iProfilerACe.h"
#include "app/iTollanStyleManagerACe.h"
#include "controls/iDPIScaling.h"
#include "controls/iKCLFunc.h"
#include "controls/uHelperTComponent.h"
#include "controls/uHelperTWinControl.h"
#include "controls/uKCLImageList.h"
#include "core/KxAppServices.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Themes.h"
#include "controls/uVclDBCtrls.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/SystemServices.h"

namespace kx {

namespace {
constexpr StringView kKCLEditUnit = u"uKCLEdit";
constexpr char16_t kEnter = 13;
constexpr char16_t kEscape = 27;
constexpr char16_t kCtrlEnter = 10;
}  // namespace

const TClassInfo& TKCLCustEdit::StaticClassInfo() {
  // ReadOnly through the edit's own setter, so a form file applies the data-protection rule.
  static const TClassInfo info(u"TKCLCustEdit", &TCustomMaskEdit::StaticClassInfo(),
                               {Published(u"ReadOnly", &TKCLCustEdit::ReadOnly, &TKCLCustEdit::SetReadOnly)});
  return info;
}

TKCLCustEdit::TKCLCustEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner) {
  fControlStyle.Include(csReplicatable);
  fAutoSelectOnEnter = false;
  fShowFrameOnFocus = true;
  fDisableWhispererWindowUpdate = false;
  fForcedFocusOnPopupClose = true;
}

TKCLCustEdit::~TKCLCustEdit() {
  // The member is cleared before the delete, so whatever the link's destruction triggers finds no
  // link instead of a half-destroyed one. FreePopup follows the same order.
  TKxFieldDataLink* link = fDataLink;
  fDataLink = nullptr;
  delete link;
  fCanvas.reset();
  FreePopup();
}

// ---- Popup ----

TKCLPopupWindow* TKCLCustEdit::GetPopup() {
  if (fPopup == nullptr) {
    fPopup = CreatePopup();
    if (fPopup != nullptr) fPopup->OnCloseUp = [this](bool AAccept) { CloseUp(AAccept); };
  }
  return fPopup;
}

void TKCLCustEdit::FreePopup() {
  TKCLPopupWindow* popup = fPopup;
  fPopup = nullptr;
  delete popup;
}

bool TKCLCustEdit::IsPopupVisible() { return fPopup != nullptr && fPopup->Visible(); }

// The result of Edit is ignored: the popup may open even when the data set refuses edit mode.
// ADisableEdit is stored before DoDropDown, which reads it once the popup is shown.
void TKCLCustEdit::DropDown(bool ADisableEdit) {
  if (IsDBAware()) (void)fDataLink->Edit();
  fDisableEditOnPopup = ADisableEdit;
  DoDropDown();
}

void TKCLCustEdit::DoDropDown() {
  TKCLPopupWindow* popup = GetPopup();
  // The popup opens just for a writable, enabled and focused edit, and not twice. CloseUp relies
  // on the writable part when it lifts the read-only state again.
  if (popup == nullptr || ReadOnly() || !Enabled() || popup->Visible() || !Focused()) return;
  BeforeDropDown();
  if (CanFocus()) SetFocus();
  // Placed by the size it has at the density it opens with.
  popup->ScaleForPixelsPerInch(popup->PixelsPerInchAt(ClientToScreen(Point(0, Height()))));
  popup->Show(PopupPosition());
  // The base setter is used on purpose: it blocks typing while the popup is open but leaves
  // fBaseReadOnly and the data link alone, so the bound field can still be changed from the popup.
  if (fDisableEditOnPopup) {
    TCustomEdit::SetReadOnly(true);
    HideCaret(Handle());
  }
}

// Works out the screen rectangle of the edit and lets the helper find a place for the popup beside
// it. fPopup must exist and already have its final scale, because its width and height are read
// here.
TPoint TKCLCustEdit::PopupPosition() {
  const TRect bounds = KCLRect::SetPoint(ClientToScreen(Point(0, 0)), ClientToScreen(Point(Width(), Height())));
  return KCLRect::GetHappyPosition(bounds, fPopup->Width(), fPopup->Height(), false);
}

void TKCLCustEdit::CloseUp(bool AAccept) {
  // Without a visible popup there is nothing to close, but an accepted pending change still
  // selects the text. The order of the tests matters: EditCanModify can switch the data set to
  // edit mode and SelectAfterCloseUp selects text, so both run after the cheap checks.
  if (!IsPopupVisible()) {
    if (IsChangePending() && AAccept && EditCanModify() && SelectAfterCloseUp() && Focused()) SelectAll();
    return;
  }
  if (TControl* capture = GetCaptureControl()) capture->Perform(WM_CANCELMODE);
  BeforeCloseUp();
  // Hidden before the focus moves: a CloseUp that arrives again during the steps below finds no
  // visible popup and takes the short branch above.
  fPopup->Hide();
  try {
    // WM_KILLFOCUS clears fForcedFocusOnPopupClose before it calls here, so an edit that is losing
    // the focus does not pull it back. The flag is set again below for the next closing.
    if (CanFocus() && fForcedFocusOnPopupClose) {
      SetFocus();
      // The caret is made anew only if the focus really arrived, since a caret belongs to the
      // window that has the keyboard focus. This also undoes the HideCaret of DoDropDown.
      if (GetFocus() == Handle()) RecreateCaret();
    }
  } catch (...) {
    // Giving the focus back is a courtesy; the popup is closed either way.
  }
  fForcedFocusOnPopupClose = true;
  // Lifts the read-only state DoDropDown may have set. The edit was writable when the popup
  // opened, so false restores that state, and the edit's own setter still keeps it read-only where
  // data protection denies access.
  SetReadOnly(false);
  Repaint();
  // The flag is raised just for the selection that follows, and the catch block lowers it too, so
  // an exception from EditCanModify or SelectAll cannot leave it set.
  fDisableWhispererWindowUpdate = true;
  try {
    if (AAccept && EditCanModify() && SelectAfterCloseUp() && Focused()) SelectAll();
  } catch (...) {
    fDisableWhispererWindowUpdate = false;
    throw;
  }
  fDisableWhispererWindowUpdate = false;
}

// Not a pure test: when SelectAllAfterCloseUp agrees, the text is selected here as a side effect
// and true tells CloseUp to go on.
bool TKCLCustEdit::SelectAfterCloseUp() {
  if (!SelectAllAfterCloseUp()) return false;
  SelectAllForEditing();
  return true;
}

void TKCLCustEdit::SelectAllForEditing() {
  if (IsDBAware()) (void)fDataLink->Edit();
  BeforeSelectAll();
  SelectAll();
}

int TKCLCustEdit::GetCaretHeight() {
  TControlCanvas canvas;
  canvas.SetControl(this);
  return canvas.TextHeight(u"Wg");
}

void TKCLCustEdit::RecreateCaret() {
  // The caret is two pixels wide for a bold font and one otherwise, and as tall as a line of text.
  CreateCaret(Handle(), Font().Style().Contains(fsBold) ? 2 : 1, GetCaretHeight());
  ShowCaret(Handle());
}

// The search starts at the parent of AControl, so the edit is not its own parent and null gives
// false. The button's glyph is a child of the edit and gives true.
bool TKCLCustEdit::IsParentOf(const TControl* AControl) const {
  for (const TControl* control = AControl != nullptr ? AControl->Parent() : nullptr; control != nullptr;
       control = control->Parent())
    if (control == this) return true;
  return false;
}

// ---- Keyboard ----

void TKCLCustEdit::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  // An open popup gets the keys in place of the edit, so arrows and the like move within the popup
  // and leave the text alone.
  if (IsPopupVisible()) {
    fPopup->KeyDown(AKey, AShift);
    return;
  }
  // Delete and Shift+Insert change the text without passing KeyPress as a character, so edit mode
  // has to be requested here.
  if (IsDBAware() && (AKey == VK_DELETE || (AKey == VK_INSERT && AShift.Contains(ssShift)))) (void)fDataLink->Edit();
  TCustomMaskEdit::KeyDown(AKey, AShift);
}

void TKCLCustEdit::KeyPress(char16_t& AKey) {
  // Enter and Escape go first, because they may close the popup or store the field. A handled key
  // comes back as 0 and falls through the tests below without effect.
  HandleEnterEsc(AKey);
  const bool valid = IsValidChar(AKey);
  if (IsDBAware()) {
    // Only printable characters are refused by the field's own rule; control characters below the
    // space must get through to the branches that follow.
    if (AKey >= u' ' && !valid) {
      MessageBeep(0);
      AKey = 0;
    }
    // Escape reaches this point only when no popup was open, since HandleEnterEsc clears it
    // otherwise. The reset drops the typed text in favour of the field's value.
    if (AKey == kEscape) {
      fDataLink->Reset();
      SelectAll();
      AKey = 0;
    } else if (AKey == VK_BACK || AKey == 22 || AKey == 24 || AKey >= u' ') {
      // Keys that would alter the text need the data set in edit mode. If it refuses, the key is
      // dropped before the base edit can apply it.
      if (!fDataLink->Edit()) AKey = 0;
    }
  }
  TCustomMaskEdit::KeyPress(AKey);
}

// With a popup, Enter and Ctrl+Enter accept and Escape cancels, and the key is used up. Without
// one, Enter and Escape are passed to the form as a dialog key; Ctrl+Enter is then left as an
// ordinary key.
void TKCLCustEdit::HandleEnterEsc(char16_t& AKey) {
  const bool popup = IsPopupVisible();
  if (AKey != kEnter && AKey != kEscape && !(AKey == kCtrlEnter && popup)) return;
  if (popup) {
    CloseUp(AKey != kEscape);
    AKey = 0;
    return;
  }
  // The edit claims every key in WM_GETDLGCODE, so the form would not see Enter and Escape by
  // itself. The message is posted, not sent: the form handles it after this key press is finished.
  if (TCustomForm* form = GetParentForm(this)) PostMessage(form->Handle(), CM_DIALOGKEY, AKey, 0);
  // Escape is returned unchanged, so that KeyPress can still reset a data-aware edit with it.
  if (AKey == kEscape) return;
  if (!ReadOnly()) {
    (void)CanExit();
    // Enter stores the text in the field at once, without waiting for the focus to leave. ReadOnly
    // is asked again because CanExit has run in between.
    if (IsDBAware() && DataSetEditing() && !ReadOnly()) fDataLink->UpdateRecord();
  }
  TCustomMaskEdit::KeyPress(AKey);
  AKey = 0;
}

// The field decides which characters it takes, for example digits for a numeric field. Without a
// bound field every character is valid.
bool TKCLCustEdit::IsValidChar(char16_t AKey) {
  if (IsDBAware() && fDataLink->Field() != nullptr) return fDataLink->Field()->IsValidChar(AKey);
  return true;
}

// ---- Focus ----

void TKCLCustEdit::SetFocused(bool Value) {
  if (fFocused == Value) return;
  fFocused = Value;
  // A repaint is needed only for centred or right-aligned text without a mask; in the other cases
  // the change of focus is not followed by a redraw.
  if (Alignment() != taLeftJustify && EditMask().empty()) Invalidate();
}

void TKCLCustEdit::TakeFocusBack() {
  SelectAll();
  if (CanFocus()) SetFocus();
}

void TKCLCustEdit::CMEnter(TMessage& AMessage) {
  SetFocused(true);
  UpdateAppearance();
  TCustomMaskEdit::Dispatch(AMessage);
  // A field that cannot be modified locks the text when the edit is entered. The base setter is
  // used, so the value requested through SetReadOnly stays as it was.
  if (IsDBAware() && !fDataLink->CanModify()) TCustomEdit::SetReadOnly(true);
  // The selection is posted so that it comes after the messages already being handled for
  // entering; 0 and -1 select the whole text.
  if (fAutoSelectOnEnter && !ReadOnly()) PostMessage(Handle(), EM_SETSEL, 0, -1);
}

void TKCLCustEdit::CMExit(TMessage& AMessage) {
  // A read-only edit is left without any exit handling.
  if (ReadOnly()) return;
  bool ok = false;
  try {
    ok = CanExit();
    // CanExit runs before the text is stored, but its answer is looked at only afterwards: a
    // refusal still passes through BeforeExitUpdate and the update.
    BeforeExitUpdate();
    if (IsDBAware() && DataSetEditing() && !ReadOnly()) {
      try {
        // A silent abort from the update is swallowed and the exit goes on by the result of
        // CanExit. Any other exception reaches the outer handler, which takes the focus back and
        // raises it again.
        fDataLink->UpdateRecord();
      } catch (const EAbort&) {
      }
    }
  } catch (...) {
    TakeFocusBack();
    throw;
  }
  if (!ok) {
    TakeFocusBack();
    return;
  }
  // From here the exit is certain. A refused exit returns earlier, so the edit still counts as
  // focused and the base class never hears of the leaving.
  SetFocused(false);
  CheckCursor();
  UpdateAppearance();
  TCustomMaskEdit::Dispatch(AMessage);
}

// ---- Clipboard ----

void TKCLCustEdit::BeforePaste() {
  if (ReadOnly()) throw EAbort(SOperationAborted);
}
void TKCLCustEdit::BeforeCut() {
  if (ReadOnly()) throw EAbort(SOperationAborted);
}
void TKCLCustEdit::BeforeUndo() {
  if (ReadOnly()) throw EAbort(SOperationAborted);
}
void TKCLCustEdit::BeforeClear() {
  if (ReadOnly()) throw EAbort(SOperationAborted);
}

// Runs one clipboard message between a before and an after hook. The before hook is called outside
// the try block, so its EAbort on a read-only edit goes to the caller. After that, a failure
// restores the saved text and ends in ClipboardEditFailed instead of an exception. AAfter is
// called just for a data-aware edit.
void TKCLCustEdit::ClipboardMessage(TMessage& AMessage, void (TKCLCustEdit::*ABefore)(),
                                    void (TKCLCustEdit::*AAfter)(), bool ATellPlainChange) {
  (this->*ABefore)();
  const String saved = EditText();
  try {
    if (!IsDBAware()) {
      TCustomMaskEdit::Dispatch(AMessage);
      if (ATellPlainChange) {
        AfterTextChangedByClipboard();
        UpdateAppearance();
      }
    } else if (fDataLink->Edit()) {
      TCustomMaskEdit::Dispatch(AMessage);
      (this->*AAfter)();
    }
  } catch (...) {
    SetEditText(saved);
    TakeFocusBack();
    ClipboardEditFailed();
  }
}

// ---- Messages ----

void TKCLCustEdit::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_PASTE: ClipboardMessage(AMessage, &TKCLCustEdit::BeforePaste, &TKCLCustEdit::AfterPaste, true); return;
    case WM_CUT: ClipboardMessage(AMessage, &TKCLCustEdit::BeforeCut, &TKCLCustEdit::AfterCut, true); return;
    case WM_UNDO: ClipboardMessage(AMessage, &TKCLCustEdit::BeforeUndo, &TKCLCustEdit::AfterUndo, true); return;
    case WM_CLEAR: ClipboardMessage(AMessage, &TKCLCustEdit::BeforeClear, &TKCLCustEdit::AfterClear, true); return;
    case CM_ENTER: CMEnter(AMessage); return;
    case CM_EXIT: CMExit(AMessage); return;
    case CM_GETDATALINK:
      // Cast to TDataLink first, because the receiver gets a bare number and has to turn it back
      // into that same base type; another pointer type could have a different address.
      AMessage.Result = IsDBAware() ? reinterpret_cast<LRESULT>(static_cast<TDataLink*>(fDataLink)) : 0;
      return;
    case CM_CANCELMODE:
      TCustomMaskEdit::Dispatch(AMessage);
      // A click on a child of the edit, such as the button's glyph, leaves the popup open here.
      // The button's own click then closes it; closing it already at this point would make that
      // click open it again.
      if (IsPopupVisible() && !IsParentOf(reinterpret_cast<TControl*>(AMessage.LParam)))
        CloseUp(DefaultCloseUpAccept());
      return;
    case WM_KILLFOCUS:
      TCustomMaskEdit::Dispatch(AMessage);
      ValidateEdit();
      // Must come before CloseUp, which would otherwise set the focus back to the edit that is
      // just losing it.
      fForcedFocusOnPopupClose = false;
      CloseUp(DefaultCloseUpAccept());
      return;
    // Claims all keys, so that Enter and Escape arrive in KeyPress instead of being used by the
    // dialog handling; HandleEnterEsc passes them on to the form.
    case WM_GETDLGCODE: AMessage.Result = DLGC_WANTARROWS | DLGC_WANTALLKEYS | DLGC_WANTCHARS; return;
    default: TCustomMaskEdit::Dispatch(AMessage);
  }
}

// ---- Data binding ----

void TKCLCustEdit::EnsureDataLink() {
  if (fDataLink != nullptr) return;
  fDataLink = new TKxFieldDataLink();
  fDataLink->SetControl(this);
  fDataLink->OnUpdateData = TNotifyEvent::Of<&TKCLCustEdit::LinkUpdateData>(this);
  fDataLink->OnActiveChange = TNotifyEvent::Of<&TKCLCustEdit::LinkActiveChange>(this);
  fDataLink->OnDataChange = TNotifyEvent::Of<&TKCLCustEdit::LinkDataChange>(this);
  fDataLink->OnEditingChange = TNotifyEvent::Of<&TKCLCustEdit::LinkEditingChange>(this);
}

void TKCLCustEdit::LinkUpdateData(void*) {
  Assert(IsDBAware(), u"TKCLCustEdit: the edit is not data-aware", kKCLEditUnit, __LINE__);
  // Validation comes first: an exception raised there keeps the text from reaching the field.
  UpdateDataValidate();
  UpdateData();
}

void TKCLCustEdit::LinkActiveChange(void*) {
  BeforeActiveChange();
  if (IsDBAware() && fDataLink->Active()) ActiveChange();
}

void TKCLCustEdit::LinkDataChange(void*) {
  BeforeDataChange();
  if (IsDBAware()) {
    DataChange();
  } else if (fShowsField && (fDataLink == nullptr || fDataLink->Field() == nullptr)) {
    // A freed data source or data set tells the link only after it is gone, when the edit no
    // longer counts as data-aware: the field's value must not stay behind.
    ShowUnbound();
  }
}

void TKCLCustEdit::LinkEditingChange(void*) {
  BeforeEditingChange();
  if (IsDBAware()) EditingChange();
}

bool TKCLCustEdit::IsDBAware() const { return kx::IsDBAware(this, fDataLink); }

// Inserting and key search count as editing too, since in those states the text also has to be
// written to the field.
bool TKCLCustEdit::DataSetEditing() const {
  TDataSet* dataSet = fDataLink != nullptr ? fDataLink->DataSet() : nullptr;
  if (dataSet == nullptr) return false;
  const TDataSetState state = dataSet->State();
  return state == dsEdit || state == dsInsert || state == dsSetKey;
}

String TKCLCustEdit::DataField() const { return fDataLink != nullptr ? fDataLink->FieldName() : String(); }

void TKCLCustEdit::SetDataField(const String& AValue) {
  EnsureDataLink();
  fDataLink->SetFieldName(AValue);
  DataFieldChanged();
}

TDataSource* TKCLCustEdit::DataSource() const { return fDataLink != nullptr ? fDataLink->DataSource() : nullptr; }

void TKCLCustEdit::SetDataSource(TDataSource* AValue) {
  EnsureDataLink();
  RebindDataSource(this, *fDataLink, AValue);
  DataSourceChanged();
}

TField* TKCLCustEdit::Field() const { return IsDBAware() ? fDataLink->Field() : nullptr; }

void TKCLCustEdit::Notification(TComponent* AComponent, TOperation AOperation) {
  TCustomMaskEdit::Notification(AComponent, AOperation);
  // The popup is being destroyed elsewhere, so the pointer is just forgotten; deleting it in
  // FreePopup as well would free it twice.
  if (AOperation == opRemove && AComponent == fPopup) fPopup = nullptr;
  if (AOperation == opRemove && fDataLink != nullptr && AComponent == fDataLink->DataSource()) {
    // Goes through the setter so that the link lets go of the dying data source and
    // DataSourceChanged is told.
    SetDataSource(nullptr);
  }
}

// Puts the edit back to its state without a field: left-aligned, no mask, empty text, or the
// component's name in the designer. Clearing fShowsField keeps LinkDataChange from doing this
// again and wiping text typed later.
void TKCLCustEdit::ShowUnbound() {
  fShowsField = false;
  SetAlignment(taLeftJustify);
  SetEditMask(String());
  SetEditTextQuietly(ComponentState().Contains(csDesigning) ? GetName() : String());
}

bool TKCLCustEdit::GetDataLinkEnabled() { return DBAwareGetEnabled(this, fDataLink); }
void TKCLCustEdit::SetDataLinkEnabled(bool AValue) { DBAwareSetEnabled(this, fDataLink, AValue); }

// While fQuiet is set, Change returns at once, so text set by the program neither marks the link
// as modified nor raises a change event. The flag is lowered on an exception too, or later typing
// would go unnoticed.
void TKCLCustEdit::SetEditTextQuietly(const String& AValue) {
  fQuiet = true;
  try {
    SetEditText(AValue);
  } catch (...) {
    fQuiet = false;
    throw;
  }
  fQuiet = false;
}

void TKCLCustEdit::DataChange() {
  TField* field = fDataLink != nullptr ? fDataLink->Field() : nullptr;
  if (field == nullptr) {
    ShowUnbound();
    return;
  }
  // Remembered so that LinkDataChange can tell later whether the text on show came from a field.
  fShowsField = true;
  // Denied access shows a fixed row of asterisks and returns before the field's text is read.
  if (!DataProtectionAccessible(this, fDataLink)) {
    SetEditText(u"*****");
    return;
  }
  if (Alignment() != field->Alignment()) {
    SetEditText(String());
    SetAlignment(field->Alignment());
  }
  SetEditMask(field->EditMask());
  // A string field's size becomes the length limit only while none is set: with MaxLength 0 and a
  // field of size 30, at most 30 characters can be typed. A limit set before is kept.
  if (!ComponentState().Contains(csDesigning) && (field->DataType() == ftString || field->DataType() == ftWideString) &&
      MaxLength() == 0)
    SetMaxLength(field->Size());
  // A focused, modifiable edit gets the raw text for editing, while otherwise the formatted
  // display text is shown. An amount could thus read 1,234.50 at rest and 1234.5 while it is
  // edited.
  if (fFocused && fDataLink->CanModify()) {
    SetMaskedText(field->Text());
  } else {
    SetEditText(field->DisplayText());
    if (fDataLink->Editing()) SetModified(true);
  }
}

void TKCLCustEdit::UpdateData() {
  Assert(IsDBAware() && fDataLink->Field() != nullptr, u"TKCLCustEdit.UpdateData: no field", kKCLEditUnit,
         __LINE__);
  // The counterpart of SetMaskedText in DataChange: the field gets the text in its editing form
  // and converts it itself.
  fDataLink->Field()->SetText(MaskedText());
}

void TKCLCustEdit::EditingChange() { TCustomEdit::SetReadOnly(fDataLink->ReadOnly()); }

// Has a side effect when data-aware: asking switches the data set to edit mode, and the answer is
// whether that worked.
bool TKCLCustEdit::EditCanModify() {
  if (IsDBAware()) return fDataLink->Edit();
  return TCustomMaskEdit::EditCanModify();
}

void TKCLCustEdit::Reset() {
  if (IsDBAware()) {
    fDataLink->Reset();
    SelectAll();
    return;
  }
  TCustomMaskEdit::Reset();
}

void TKCLCustEdit::Change() {
  if (fQuiet) return;
  // The link is told before the change event, so handlers already find the record marked as
  // modified.
  if (IsDBAware()) fDataLink->Modified();
  TCustomMaskEdit::Change();
}

// With a data source the link's state counts, not the base edit's, so both have to be set
// together, as SetReadOnly does.
bool TKCLCustEdit::ReadOnly() const {
  if (HasDataSource(this, fDataLink)) return fDataLink->ReadOnly();
  return TCustomEdit::ReadOnly();
}

void TKCLCustEdit::SetReadOnly(bool Value) {
  // Keeps the value that was asked for, apart from the effective one: data protection can make the
  // edit read-only although false was requested.
  fBaseReadOnly = Value;
  const bool effective = Value || !DataProtectionAccessible(this, fDataLink);
  TCustomEdit::SetReadOnly(effective);
  if (fDataLink != nullptr) DBAwareSetReadOnlyRegardCL(this, fDataLink, effective);
}

void TKCLCustEdit::SetEnabled(bool AValue) {
  // Protected data keeps the edit disabled, whatever the caller asks for.
  TCustomMaskEdit::SetEnabled(AValue && DataProtectionAccessible(this, fDataLink));
}

bool TKCLCustEdit::UseRightToLeftAlignment() const {
  return FieldAlignmentMirrored(BiDiMode() == bdRightToLeft, Field(), Alignment());
}

void TKCLCustEdit::Loaded() {
  TCustomMaskEdit::Loaded();
  // ReadOnly answers from the link once there is a data source, so the state loaded into the base
  // edit is copied over when loading is complete.
  if (HasDataSource(this, fDataLink)) fDataLink->SetReadOnly(TCustomEdit::ReadOnly());
  if (ComponentState().Contains(csDesigning)) LinkDataChange(this);
}

void TKCLCustEdit::SetName(const String& ANewName) {
  TCustomMaskEdit::SetName(ANewName);
  if (DfmImprintNameToProperty(this, fDataLink, Text())) SetEditText(ANewName);
}

bool TKCLCustEdit::IsTextStored() const { return DfmStoreProperty(this, fDataLink, Text()); }

}  // namespace kx

// ---- The buttoned edit ----

namespace kx {

namespace {

TStyleHook* MakeKCLCustEditHook(TWinControl* AControl) { return new TKCLCustEditStyleHook(AControl); }
const TStyleHookClassInfo gKCLCustEditStyleHook{u"TKCLCustEditStyleHook", &MakeKCLCustEditHook};
int gKCLEditInitCount = 0;

// The style manager must be there under a custom style: the interface cast raises otherwise.
Ref<IKxTollanStyleManagerACe> RequiredStyleManager() {
  const Ref<IKxApplicationContext> context = ApplicationContext();
  return As<IKxTollanStyleManagerACe>(static_cast<IInterface*>(context.get()));
}

// Returns an empty reference when there is no application context or it offers no style manager,
// so callers must test the result. ComponentProfiler behaves the same way.
Ref<IKxTollanStyleManagerACe> OptionalStyleManager() {
  Ref<IKxTollanStyleManagerACe> manager;
  const Ref<IKxApplicationContext> context = ApplicationContext();
  if (context) Supports<IKxTollanStyleManagerACe>(context.get(), manager);
  return manager;
}

Ref<IKxProfiler> ComponentProfiler() {
  Ref<IKxProfilerACe> service;
  const Ref<IKxApplicationContext> context = ApplicationContext();
  if (context && Supports<IKxProfilerACe>(context.get(), service)) return service->GetCPNTProfiler();
  return Ref<IKxProfiler>();
}

}  // namespace

bool KCLCustomStyleActive() { return StyleServices().Available() && !StyleServices().IsSystemStyle(); }

// TKCLEditButton::TGlyph

const TClassInfo& TKCLEditButton::TGlyph::StaticClassInfo() {
  static const TClassInfo info(u"TGlyph", &TCustomControl::StaticClassInfo());
  return info;
}

TKCLEditButton::TGlyph::TGlyph(TKCLEditButton* AButton)
    : TCustomControl(nullptr), fButton(AButton), fBitMap(std::make_unique<TKxBitmap>()) {
  fBitMap->SetPixelFormat(pf32bit);
}

// Picks the image for the current state, or -1 for none. For an enabled button the chosen index is
// raised by one, for a disabled one it is used as it stands. With the default images, ImageIndex 2
// draws image 3, hot and pushed 4 draw image 5, and disabled 0 draws image 0.
int TKCLEditButton::TGlyph::CurrentImageIndex() const {
  TKCLCustButtonedEdit* edit = fButton->EditControl();
  if (edit->Images() == nullptr || !Visible()) return -1;
  int index = fButton->ImageIndex();
  if (Enabled()) {
    if (fState == bsHot && fButton->HotImageIndex() != -1) index = fButton->HotImageIndex();
    if (fState == bsPushed && fButton->PressedImageIndex() != -1) index = fButton->PressedImageIndex();
    ++index;
  } else if (fButton->DisabledImageIndex() != -1) {
    index = fButton->DisabledImageIndex();
  }
  return index;
}

void TKCLEditButton::TGlyph::Click() {
  // As the platform's click, with the edit as the sender.
  TKCLCustButtonedEdit* edit = fButton->EditControl();
  if (OnClick) OnClick(static_cast<TObject*>(edit));
}

void TKCLEditButton::TGlyph::CreateParams(TCreateParams& AParams) {
  TCustomControl::CreateParams(AParams);
  // The button is no tab stop, so Tab goes from the edit to the next control. The composited style
  // draws the window through a buffer and avoids flicker.
  AParams.Style &= ~WS_TABSTOP;
  AParams.ExStyle |= WS_EX_COMPOSITED;
}

void TKCLEditButton::TGlyph::CreateWnd() {
  TCustomControl::CreateWnd();
  if (!Visible()) return;
  TKCLCustButtonedEdit* edit = fButton->EditControl();
  // The edit's right margin depends on the glyph, so it is set again when the glyph's window comes
  // into being.
  edit->UpdateEditMargins();
  if (!edit->ReadOnly()) fButton->SetEnabled(true);
}

void TKCLEditButton::TGlyph::LoadBitmap() {
  const int index = CurrentImageIndex();
  // The bitmap is kept between paints and redrawn only when another image is needed. A change of
  // size or style must reset the index, otherwise the old picture stays.
  if (index < 0 || index == fBitMapIndexLoaded) return;
  TCustomImageList* images = fButton->EditControl()->Images();
  fBitMap->SetSize(ClientWidth(), ClientHeight());
  TCanvas& canvas = fBitMap->Canvas();
  canvas.Brush().SetStyle(bsSolid);
  // Fuchsia is the bitmap's transparent colour: what the image leaves uncovered lets the button's
  // background through.
  canvas.Brush().SetColor(clFuchsia);
  canvas.FillRect(Rect(0, 0, ClientWidth(), ClientHeight()));
  fBitMap->SetTransparentColor(clFuchsia);
  fBitMap->SetTransparent(true);
  // An index beyond the end of the list fills the button with red instead of asking the list for a
  // missing image.
  if (index >= images->Count()) {
    canvas.Brush().SetColor(clRed);
    canvas.FillRect(Rect(0, 0, ClientWidth(), ClientHeight()));
  } else {
    // The images at the edit's density, as its button's width is.
    const int dpi = FormPPIOf(this);
    // The image is centred: a client width of 20 with a 16 pixel image gives a left edge of (20 -
    // 16) / 2 = 2. A larger image gets a negative offset and is cut on both sides.
    images->DrawForDpi(canvas, (ClientWidth() - images->WidthForDpi(dpi)) / 2,
                       (ClientHeight() - images->HeightForDpi(dpi)) / 2, index, true, dpi);
  }
  fBitMapIndexLoaded = index;
}

void TKCLEditButton::TGlyph::Paint() {
  TCustomControl::Paint();
  if (fButton->EditControl()->Images() != nullptr && Visible()) PaintGlyph(ClientRect());
}

void TKCLEditButton::TGlyph::PaintGlyph(const TRect& ARect) {
  if (!Visible()) return;
  TKCLCustButtonedEdit* edit = fButton->EditControl();
  if (KCLCustomStyleActive()) {
    TColor font = clWindowText;
    TColor back = clWindow;
    TKCLCustEditStyleHook::GetEditColors(edit, font, back);
    if (Color() != back) SetColor(back);
  }
  LoadBitmap();
  TColor color;
  // The first match wins: read-only or disabled, then hot, then focused, then normal. The
  // pointer's position is checked as well, because fState returns to normal on button release
  // while the pointer may still be over the button.
  if (edit->ReadOnly() || !edit->Enabled()) {
    color = edit->EditButtonDisabledColor();
  } else if (fState == bsHot || ClientRect().Contains(ScreenToClient(TMouseInjector::CursorPos()))) {
    color = edit->EditButtonHotColor();
  } else {
    color = edit->Focused() ? edit->EditButtonFocusedColor() : edit->EditButtonNormalColor();
  }
  TCanvas& canvas = Canvas();
  // Fuchsia serves here as the mark for no fill; UpdateStyleColors sets it when no custom style is
  // active.
  if (color != clFuchsia) {
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(color);
    canvas.FillRect(ClientRect());
  }
  if (fBitMapIndexLoaded >= 0 && !fBitMap->Empty()) canvas.Draw(ARect.Left, ARect.Top, *fBitMap);
}

void TKCLEditButton::TGlyph::WndProc(TMessage& AMessage) {
  TKCLCustButtonedEdit* edit = fButton->EditControl();
  // Without a popup menu on the edit the message ends here, so a right click on the button brings
  // up no menu.
  if (AMessage.Msg == WM_CONTEXTMENU && edit->PopupMenu() == nullptr) return;
  if (AMessage.Msg == CM_STYLECHANGED) ResetBitmapIndex();
  // The inherited handling runs first, then the state changes and the repaint follows. Messages
  // not listed below return without repainting.
  TCustomControl::WndProc(AMessage);
  switch (AMessage.Msg) {
    case WM_LBUTTONDOWN:
      if (fButton->DropDownMenu() != nullptr) {
        if (!edit->ComponentState().Contains(csDesigning)) {
          // The menu opens at the left edge of the button, one edit height below its top.
          const TPoint at = ClientToScreen(Point(0, edit->Height()));
          fButton->DropDownMenu()->Popup(at.X, at.Y);
        }
      } else {
        fState = bsPushed;
      }
      break;
    case WM_LBUTTONUP:
    case CM_MOUSELEAVE: fState = bsNormal; break;
    case CM_MOUSEENTER: fState = bsHot; break;
    case CM_VISIBLECHANGED: fButton->UpdateBounds(); break;
    default: return;
  }
  Invalidate();
}

// TKCLEditButton

TKCLEditButton::TKCLEditButton(TKCLCustButtonedEdit* AEditControl)
    : fEditControl(AEditControl), fGlyph(std::make_unique<TGlyph>(this)) {
  fGlyph->SetParent(AEditControl);
}

TKCLEditButton::~TKCLEditButton() {
  if (fGlyph) fGlyph->SetParent(nullptr);
}

void TKCLEditButton::Assign(const TPersistent* ASource) {
  const auto* source = dynamic_cast<const TKCLEditButton*>(ASource);
  if (source == nullptr) {
    TPersistent::Assign(ASource);
    return;
  }
  // Everything is copied through the setters, so repainting, margins and the menu's free
  // notification are handled for this button's own edit.
  SetImageIndex(source->fImageIndex);
  SetDisabledImageIndex(source->fDisabledImageIndex);
  SetHotImageIndex(source->fHotImageIndex);
  SetPressedImageIndex(source->fPressedImageIndex);
  SetDropDownMenu(source->fDropDownMenu);
  SetImageWidth(source->fImageWidth);
  SetHint(source->Hint());
  SetEnabled(source->Enabled());
  SetVisible(source->Visible());
}

TPersistent* TKCLEditButton::GetOwner() const { return fEditControl; }

int TKCLEditButton::Width() const { return fGlyph->Visible() ? fGlyph->Width() : 0; }

// The index setters repaint only when the changed index belongs to the state on show; an image for
// another state is picked up when that state comes.
void TKCLEditButton::RepaintIf(bool AShows) {
  if (AShows) fGlyph->Invalidate();
}

void TKCLEditButton::SetImageIndex(TImageIndex AValue) {
  if (AValue == fImageIndex) return;
  fImageIndex = AValue;
  RepaintIf(fGlyph->Enabled() && fGlyph->State() == bsNormal);
}

void TKCLEditButton::SetHotImageIndex(TImageIndex AValue) {
  if (AValue == fHotImageIndex) return;
  fHotImageIndex = AValue;
  RepaintIf(fGlyph->Enabled() && fGlyph->State() == bsHot);
}

void TKCLEditButton::SetPressedImageIndex(TImageIndex AValue) {
  if (AValue == fPressedImageIndex) return;
  fPressedImageIndex = AValue;
  RepaintIf(fGlyph->Enabled() && fGlyph->State() == bsPushed);
}

void TKCLEditButton::SetDisabledImageIndex(TImageIndex AValue) {
  if (AValue == fDisabledImageIndex) return;
  fDisabledImageIndex = AValue;
  RepaintIf(!fGlyph->Enabled());
}

void TKCLEditButton::SetImageWidth(int AValue) {
  if (AValue == fImageWidth) return;
  fImageWidth = AValue;
  UpdateBounds();
}

void TKCLEditButton::SetEnabled(bool AValue) {
  if (AValue == fGlyph->Enabled()) return;
  fGlyph->SetEnabled(AValue);
  fGlyph->Invalidate();
}

void TKCLEditButton::SetVisible(bool AValue) {
  if (AValue == fGlyph->Visible()) return;
  fGlyph->SetVisible(AValue);
  // Showing or hiding the button changes the room left for text, so the margins follow.
  fEditControl->UpdateEditMargins();
}

void TKCLEditButton::SetDropDownMenu(TPopupMenu* AValue) {
  if (AValue == fDropDownMenu) return;
  // The edit, not the button, is registered with the menu, because it is the component that
  // receives notifications; its Notification then clears fDropDownMenu.
  if (fDropDownMenu != nullptr) fDropDownMenu->RemoveFreeNotification(fEditControl);
  fDropDownMenu = AValue;
  if (AValue != nullptr) AValue->FreeNotification(fEditControl);
}

void TKCLEditButton::UpdateBounds() {
  if (!fGlyph) return;
  TKCLCustButtonedEdit* edit = fEditControl;
  // The image's width is for 96 pixels per inch; the button is as wide at the edit's density.
  const int width = ScaleForForm(edit, fImageWidth);
  // Places the glyph at the right edge inside the border and bevels. For an edit 121 wide and 21
  // high with a 16 pixel image at 96 pixels per inch, left is 121 - 16 - 3 = 102 and height 19. A
  // border makes that 101 and 17. Inner and outer bevels of width 1 on the right, top and bottom
  // edges then give 99 and 13.
  int height = edit->Height() - 2;
  int left = edit->Width() - width - 3;
  if (edit->BorderStyle() != bsNone) {
    left -= 1;
    height -= 2;
  }
  if (edit->BevelKind() != bkNone) {
    int bevel = 0;
    if (edit->BevelInner() != bvNone) bevel += edit->BevelWidth();
    if (edit->BevelOuter() != bvNone) bevel += edit->BevelWidth();
    if (edit->BevelEdges().Contains(beRight)) left -= bevel;
    if (edit->BevelEdges().Contains(beTop)) height -= bevel;
    if (edit->BevelEdges().Contains(beBottom)) height -= bevel;
  }
  fGlyph->SetBounds(left, 0, width, height);
  // The kept bitmap has the size of the old client area, so it must be drawn anew.
  fGlyph->ResetBitmapIndex();
}

// TKCLCustButtonedEdit

const TClassInfo& TKCLCustButtonedEdit::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustButtonedEdit", &TKCLCustEdit::StaticClassInfo());
  return info;
}

const TClassInfo& TKCLEdit::StaticClassInfo() {
  static const TClassInfo info(u"TKCLEdit", &TKCLCustButtonedEdit::StaticClassInfo());
  return info;
}

TKCLCustButtonedEdit::TKCLCustButtonedEdit(TComponent* AOwner)
    : TKCLCustEdit(AOwner), fOwnCanvas(std::make_unique<TControlCanvas>()), fImageChangeLink(std::make_unique<TChangeLink>()) {
  fClickKey = scAlt | VK_DOWN;
  fOwnCanvas->SetControl(this);
  fImageChangeLink->OnChange = TNotifyEvent::Of<&TKCLCustButtonedEdit::ImageListChange>(this);
  fButton = std::make_unique<TKCLEditButton>(this);
  fButton->Glyph()->OnClick = TNotifyEvent::Of<&TKCLCustButtonedEdit::GlyphClick>(this);
  // Needs the button to be in place, and its click is connected before it can be used. CreateWnd
  // repeats the placing once the window exists.
  fButton->UpdateBounds();
  UpdateStyleColors();
}

void TKCLCustButtonedEdit::CreateWnd() {
  TKCLCustEdit::CreateWnd();
  fButton->UpdateBounds();
}

TKCLCustButtonedEdit::~TKCLCustButtonedEdit() {
  fOwnCanvas.reset();
  // The list may outlive the edit, so its references to the change link and to this component are
  // withdrawn before either is gone.
  if (fImages != nullptr) {
    fImages->UnRegisterChanges(fImageChangeLink.get());
    fImages->RemoveFreeNotification(this);
  }
  fImageChangeLink.reset();
  if (fButton && fButton->DropDownMenu() != nullptr) fButton->DropDownMenu()->RemoveFreeNotification(this);
  fButton.reset();
}

void TKCLCustButtonedEdit::SetDefaultButtonImages() {
  fButton->SetImageIndex(2);
  fButton->SetDisabledImageIndex(0);
  fButton->SetHotImageIndex(4);
  fButton->SetPressedImageIndex(4);
}

void TKCLCustButtonedEdit::UpdateStyleColors() {
  // Under a custom style the hot and focused colours equal the normal one, so the button's fill
  // changes only for the disabled state. Without one nothing is filled, except the hot state when
  // a style manager is present.
  if (KCLCustomStyleActive()) {
    const Ref<IKxTollanStyleManagerACe> manager = RequiredStyleManager();
    fEditButtonNormalColor = manager->GetTOLLANColor(u"acl_EditBackEnabled");
    fEditButtonDisabledColor = manager->GetTOLLANColor(u"acl_EditBackDisabled");
    fEditButtonHotColor = manager->GetTOLLANColor(u"acl_EditBackEnabled");
    fEditButtonFocusedColor = manager->GetTOLLANColor(u"acl_EditBackEnabled");
    return;
  }
  fEditButtonNormalColor = clFuchsia;
  fEditButtonDisabledColor = clFuchsia;
  fEditButtonFocusedColor = clFuchsia;
  const Ref<IKxTollanStyleManagerACe> manager = OptionalStyleManager();
  fEditButtonHotColor = manager ? manager->GetTOLLANColor(u"acl_EditButtonHot") : clFuchsia;
}

void TKCLCustButtonedEdit::ButtonClick() {
  if (IsDBAware()) (void)DataLink()->Edit();
  // An assigned handler replaces the default action; the popup then opens only if the handler sees
  // to it.
  if (OnButtonClick) {
    OnButtonClick(static_cast<TObject*>(this));
  } else {
    DefaultButtonClick();
  }
}

void TKCLCustButtonedEdit::DefaultButtonClick() {
  if (IsPopupVisible()) {
    CloseUp(true);
  } else {
    DropDown(true);
  }
}

void TKCLCustButtonedEdit::GlyphClick(void*) {
  if (!fProfiler) fProfiler = ComponentProfiler();
  if (fProfiler) fProfiler->EnterProc(GetName(), u"OnGlyphButtonClick", Ref<IKxMethodData>());
  // The local object's destructor reports the end of the call, so it is reported even when the
  // click raises an exception.
  struct TExit {
    TKCLCustButtonedEdit* edit;
    ~TExit() {
      if (!edit->fProfiler) edit->fProfiler = ComponentProfiler();
      if (edit->fProfiler) edit->fProfiler->ExitProc(edit->GetName(), u"OnGlyphButtonClick", Ref<IKxMethodData>());
    }
  } exit{this};
  RevealAndFocusControl(this);
  ButtonClick();
}

// Not a plain getter: under a custom style the first call without a list takes the shared one from
// the application's service, registers for its changes and sets default indexes and width. If the
// service or the list is missing, the result is null.
TCustomImageList* TKCLCustButtonedEdit::Images() {
  if (fImages != nullptr || !KCLCustomStyleActive()) return fImages;
  Ref<IKxImageListACe> service;
  const Ref<IKxApplicationContext> context = ApplicationContext();
  if (!context || !Supports<IKxImageListACe>(context.get(), service)) return fImages;
  TCustomImageList* list = service->GetImageList(u"ComponentImages");
  if (list == nullptr) return fImages;
  fImages = list;
  list->RegisterChanges(fImageChangeLink.get());
  list->FreeNotification(this);
  SetDefaultButtonImages();
  fButton->SetImageWidth(list->Width());
  return fImages;
}

void TKCLCustButtonedEdit::SetImages(TCustomImageList* AValue) {
  if (AValue == fImages) return;
  if (fImages != nullptr) {
    TCustomImageList* previous = fImages;
    // Cleared before the old list goes, so Notification does not match it. A list owned by this
    // edit is deleted; a foreign one is only released.
    fImages = nullptr;
    if (previous->Owner() == this) {
      delete previous;
    } else {
      previous->UnRegisterChanges(fImageChangeLink.get());
      previous->RemoveFreeNotification(this);
    }
  }
  fImages = AValue;
  if (AValue != nullptr) {
    AValue->RegisterChanges(fImageChangeLink.get());
    AValue->FreeNotification(this);
    fButton->SetImageWidth(AValue->Width());
  }
  // The bounds come first, because UpdateEditMargins reads the glyph's new width.
  fButton->UpdateBounds();
  UpdateEditMargins();
}

void TKCLCustButtonedEdit::ImageListChange(void*) {
  if (HandleAllocated()) UpdateEditMargins();
}

void TKCLCustButtonedEdit::SetBorderStyle(TFormBorderStyle AValue) {
  if (AValue == fBorderStyle) return;
  fBorderStyle = AValue;
  Perform(CM_BORDERCHANGED);
}

void TKCLCustButtonedEdit::UpdateEditMargins() {
  if (!HandleAllocated()) return;
  // Keeps the text clear of the button: a glyph 16 wide gives a right margin of 17, a hidden
  // button 0. The left margin is set to 0 in the same message.
  const int right = fButton && fButton->Visible() ? fButton->Glyph()->Width() + 1 : 0;
  Perform(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MakeLParam(0, right));
  DoSetTextHint();
  Invalidate();
}

void TKCLCustButtonedEdit::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  // Checked before the inherited handler, which would give the key to an open popup. The same key
  // can thus open the popup and close it again.
  if (fButton->Visible() && ShortCut(AKey, AShift) == fClickKey) {
    fButton->Click();
    AKey = 0;
    return;
  }
  TKCLCustEdit::KeyDown(AKey, AShift);
}

void TKCLCustButtonedEdit::Notification(TComponent* AComponent, TOperation AOperation) {
  TKCLCustEdit::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  if (fImages != nullptr && AComponent == fImages) {
    fImages = nullptr;
    if (fButton) {
      fButton->UpdateBounds();
      UpdateEditMargins();
    }
  }
  // The field is cleared directly, since the setter would call RemoveFreeNotification on a menu
  // that is being destroyed.
  if (fButton && AComponent == fButton->fDropDownMenu) fButton->fDropDownMenu = nullptr;
}

void TKCLCustButtonedEdit::Dispatch(TMessage& AMessage) {
  const bool loading = ComponentState().Contains(csLoading);
  switch (AMessage.Msg) {
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORSTATIC: {
      auto* context = reinterpret_cast<TDeviceContext*>(AMessage.WParam);
      TKCLEditButton::TGlyph* glyph = fButton->Glyph();
      if (fButton->Visible() && context != nullptr) {
        const bool styled = KCLCustomStyleActive();
        // The button's area is taken out of the clip, so the edit's own painting does not cover
        // the glyph. The edges differ by one pixel between a custom style and none.
        context->ExcludeClipRect(Rect(glyph->Left(), glyph->Top() + (styled ? 1 : 2),
                                      glyph->Left() + glyph->Width() - (styled ? 0 : 1), glyph->Height()));
      }
      TKCLCustEdit::Dispatch(AMessage);
      if (AMessage.Msg == CN_CTLCOLOREDIT) glyph->Invalidate();
      return;
    }
    case WM_SIZE:
      TKCLCustEdit::Dispatch(AMessage);
      fButton->UpdateBounds();
      return;
    case CM_CTL3DCHANGED:
    case CM_BORDERCHANGED:
      TKCLCustEdit::Dispatch(AMessage);
      // Skipped while the form is loading, when the properties are still incomplete; CreateWnd
      // places the button later.
      if (!loading) fButton->UpdateBounds();
      return;
    case CM_FONTCHANGED:
      TKCLCustEdit::Dispatch(AMessage);
      if (!loading) UpdateEditMargins();
      return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      TKCLCustEdit::Dispatch(AMessage);
      Invalidate();
      fButton->Glyph()->Invalidate();
      return;
    case EM_SETREADONLY:
      TKCLCustEdit::Dispatch(AMessage);
      // The message carries the new read-only state: 0 means writable, and the button follows it.
      fButton->SetEnabled(AMessage.WParam == 0);
      return;
    case CM_STYLECHANGED:
      TKCLCustEdit::Dispatch(AMessage);
      // Drops the list of the old style. Under a custom style the next call of Images fetches the
      // shared one again.
      SetImages(nullptr);
      return;
    default: TKCLCustEdit::Dispatch(AMessage);
  }
}

}  // namespace kx

// ---- The edit style hook ----

namespace kx {

const TStyleHookClassInfo* TKCLCustEditStyleHook::Class() { return &gKCLCustEditStyleHook; }

TKCLCustEditStyleHook::TKCLCustEditStyleHook(TWinControl* AControl) : TEditStyleHook(AControl) {
  fOverridePaintNC = true;
  fOverrideEraseBkgnd = true;
  if (KCLCustomStyleActive()) UpdateColors();
}

void TKCLCustEditStyleHook::GetEditColors(TWinControl* AControl, TColor& AFontColor, TColor& ABackColor) {
  auto* edit = dynamic_cast<TKCLCustEdit*>(AControl);
  const bool disabled = !AControl->Enabled() || (edit != nullptr && edit->ReadOnly());
  TCustomStyleServices& style = StyleServices();
  if (disabled) {
    ABackColor = style.GetStyleColor(scEditDisabled);
    AFontColor = style.GetStyleFontColor(sfEditBoxTextDisabled);
  } else if (edit != nullptr) {
    // Read as a signed number, a plain RGB colour is not negative, while system colours such as
    // clWindow have the top bit set and are. An explicitly chosen colour is therefore kept and a
    // system colour gives way to the style's.
    ABackColor = static_cast<std::int32_t>(edit->Color()) >= 0 ? edit->Color() : style.GetStyleColor(scEdit);
    AFontColor = static_cast<std::int32_t>(edit->Font().Color()) >= 0 ? edit->Font().Color()
                                                                       : style.GetStyleFontColor(sfEditBoxTextNormal);
  } else {
    ABackColor = style.GetStyleColor(scEdit);
    AFontColor = style.GetStyleFontColor(sfEditBoxTextNormal);
  }
}

// Disabled or read-only takes precedence over focus, and the focus frame also needs
// ShowFrameOnFocus. Controls other than TKCLCustEdit get the unfocused frame.
StringView TKCLCustEditStyleHook::FrameColorName(TWinControl* AControl) {
  auto* edit = dynamic_cast<TKCLCustEdit*>(AControl);
  if (edit == nullptr) return u"acl_EditFrameUnfocused";
  const bool writable = !edit->ReadOnly() && edit->Enabled();
  if (!writable) return u"acl_EditFrameDisabled";
  // Focused as the user sees it: in the window the display gives the keyboard to.
  const bool focused = edit->Focused() && WindowHasDisplayFocus(edit->Handle());
  return focused && edit->ShowFrameOnFocus() ? u"acl_EditFocusFrame" : u"acl_EditFrameUnfocused";
}

void TKCLCustEditStyleHook::UpdateColors() { GetEditColors(fControl, fFontColor, fBrushColor); }

void TKCLCustEditStyleHook::WndProc(TMessage& AMessage) {
  const std::uint32_t msg = AMessage.Msg;
  // An edit the style shows as disabled (read-only too) takes no typing: over its text the
  // pointer is the arrow, as over a disabled control, not the I-beam.
  if (msg == WM_SETCURSOR && KCLCustomStyleActive() && fControl->HandleAllocated() &&
      static_cast<HWND>(AMessage.WParam) == fControl->Handle() &&
      static_cast<std::int16_t>(AMessage.LParam & 0xFFFF) == HTCLIENT) {
    auto* edit = dynamic_cast<TKCLCustEdit*>(fControl);
    if (!fControl->Enabled() || (edit != nullptr && edit->ReadOnly())) {
      kx::SetCursor(static_cast<HCURSOR>(crArrow));
      AMessage.Result = 1;
      SetHandled(true);
      return;
    }
  }
  const bool colorMessage = msg == EM_SETREADONLY || msg == 0x014E || (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) ||
                            msg == CM_ENABLEDCHANGED || msg == CM_COLORCHANGED || msg == CM_FONTCHANGED ||
                            (msg >= CN_BASE + WM_CTLCOLORMSGBOX && msg <= CN_BASE + WM_CTLCOLORSTATIC);
  // These messages can change the edit's state or colours, so the colours are worked out again
  // before anything is painted. They do not go on to the inherited hook while a custom style is
  // active.
  if (colorMessage && KCLCustomStyleActive()) {
    UpdateColors();
    // The edit asking for its colours gets the style's: its text is then drawn in the style's
    // text colour for its state (the disabled one when read-only), not in its font's.
    if ((msg == CN_CTLCOLOREDIT || msg == CN_CTLCOLORSTATIC) && AMessage.WParam != 0) {
      auto* context = reinterpret_cast<HDC>(AMessage.WParam);
      context->SetTextColor(fFontColor);
      context->SetBkColor(fBrushColor);
      AMessage.Result = CtlColorBrush(fBrushColor);
      SetHandled(true);
    }
  } else {
    TEditStyleHook::WndProc(AMessage);
  }
  // The frame is painted again after every erase: the control's own painting may cover it.
  if (msg == WM_ERASEBKGND) fControl->Invalidate();
}

void TKCLCustEditStyleHook::PaintBackground(TCanvas& ACanvas) {
  HDC context = ACanvas.Handle();
  // The clip is saved here and restored at the end, so leaving out the button's area affects this
  // fill alone.
  const int saved = context != nullptr ? context->SaveDC() : 0;
  if (KCLCustomStyleActive()) {
    auto* buttoned = dynamic_cast<TKCLCustButtonedEdit*>(fControl);
    if (buttoned != nullptr && buttoned->Button()->Visible()) ACanvas.ExcludeClipRect(buttoned->Button()->Glyph()->BoundsRect());
  }
  // The platform's edit hook fills the client area with the hook's brush.
  ACanvas.Brush().SetStyle(bsSolid);
  ACanvas.Brush().SetColor(fBrushColor);
  ACanvas.FillRect(fControl->ClientRect());
  if (context != nullptr) context->RestoreDC(saved);
}

void TKCLCustEditStyleHook::PaintNC(TCanvas& ACanvas) {
  if (!KCLCustomStyleActive()) {
    TEditStyleHook::PaintNC(ACanvas);
    return;
  }
  UpdateColors();
  // The context is shared with the client painting that follows: its clip comes back afterwards.
  HDC context = ACanvas.Handle();
  const int saved = context != nullptr ? context->SaveDC() : 0;
  const int width = fControl->Width();
  const int height = fControl->Height();
  ACanvas.Brush().SetStyle(bsSolid);
  ACanvas.Brush().SetColor(fBrushColor);
  TRect r = Rect(0, 0, width, height);
  // Two one-pixel frames in the background colour clear the border before the coloured frame is
  // drawn over it.
  ACanvas.FrameRect(r);
  ACanvas.FrameRect(Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1));
  // Shields the inside from the frame drawing. For an edit of 100 by 21 the excluded area runs
  // from 2,2 to 98,15, so the border and a strip of four pixels above its lower edge can still be
  // painted.
  ACanvas.ExcludeClipRect(Rect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2 - 4));
  const TColor frame = RequiredStyleManager()->GetTOLLANColor(FrameColorName(fControl));
  // The pen and brush of the context come back as they were.
  const TColor oldPen = ACanvas.Pen().Color();
  const TBrushStyle oldBrushStyle = ACanvas.Brush().Style();
  ACanvas.Pen().SetColor(frame);
  ACanvas.Brush().SetStyle(bsClear);
  // Drawn with a clear brush, so only the outline appears, one pixel inside the window's edge.
  ACanvas.RoundRect(1, 1, width - 1, height - 1, 2, 2);
  ACanvas.Brush().SetStyle(bsSolid);
  ACanvas.Pen().SetColor(oldPen);
  ACanvas.Brush().SetStyle(oldBrushStyle);
  if (context != nullptr) context->RestoreDC(saved);
}

void InitializeKCLEdit() {
  // Only the first call registers the hook; later ones just raise the count, so several users can
  // initialize independently.
  if (gKCLEditInitCount++ == 0) TStyleEngine::RegisterStyleHook(u"TKCLEdit", TKCLCustEditStyleHook::Class());
}

void FinalizeKCLEdit() {
  // A call without a matching initialization does nothing, so the count never drops below zero.
  // The hook is removed with the last user.
  if (gKCLEditInitCount == 0 || --gKCLEditInitCount != 0) return;
  TStyleEngine::UnRegisterStyleHook(u"TKCLEdit", TKCLCustEditStyleHook::Class());
}

}  // namespace kx
