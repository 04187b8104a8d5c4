#include "controls/uKCLEdit.h"

#include "controls/iKCLFunc.h"
#include "controls/uHelperTComponent.h"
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

void TKCLCustEdit::DropDown(bool ADisableEdit) {
  if (IsDBAware()) (void)fDataLink->Edit();
  fDisableEditOnPopup = ADisableEdit;
  DoDropDown();
}

void TKCLCustEdit::DoDropDown() {
  TKCLPopupWindow* popup = GetPopup();
  if (popup == nullptr || ReadOnly() || !Enabled() || popup->Visible() || !Focused()) return;
  BeforeDropDown();
  if (CanFocus()) SetFocus();
  popup->Show(PopupPosition());
  if (fDisableEditOnPopup) {
    TCustomEdit::SetReadOnly(true);
    HideCaret(Handle());
  }
}

TPoint TKCLCustEdit::PopupPosition() {
  const TRect bounds = KCLRect::SetPoint(ClientToScreen(Point(0, 0)), ClientToScreen(Point(Width(), Height())));
  return KCLRect::GetHappyPosition(bounds, fPopup->Width(), fPopup->Height(), false);
}

void TKCLCustEdit::CloseUp(bool AAccept) {
  if (!IsPopupVisible()) {
    if (IsChangePending() && AAccept && EditCanModify() && SelectAfterCloseUp() && Focused()) SelectAll();
    return;
  }
  if (TControl* capture = GetCaptureControl()) capture->Perform(WM_CANCELMODE);
  BeforeCloseUp();
  fPopup->Hide();
  try {
    if (CanFocus() && fForcedFocusOnPopupClose) {
      SetFocus();
      if (GetFocus() == Handle()) RecreateCaret();
    }
  } catch (...) {
    // Giving the focus back is a courtesy; the popup is closed either way.
  }
  fForcedFocusOnPopupClose = true;
  SetReadOnly(false);
  Repaint();
  fDisableWhispererWindowUpdate = true;
  try {
    if (AAccept && EditCanModify() && SelectAfterCloseUp() && Focused()) SelectAll();
  } catch (...) {
    fDisableWhispererWindowUpdate = false;
    throw;
  }
  fDisableWhispererWindowUpdate = false;
}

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
  CreateCaret(Handle(), Font().Style().Contains(fsBold) ? 2 : 1, GetCaretHeight());
  ShowCaret(Handle());
}

bool TKCLCustEdit::IsParentOf(const TControl* AControl) const {
  for (const TControl* control = AControl != nullptr ? AControl->Parent() : nullptr; control != nullptr;
       control = control->Parent())
    if (control == this) return true;
  return false;
}

// ---- Keyboard ----

void TKCLCustEdit::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  if (IsPopupVisible()) {
    fPopup->KeyDown(AKey, AShift);
    return;
  }
  if (IsDBAware() && (AKey == VK_DELETE || (AKey == VK_INSERT && AShift.Contains(ssShift)))) (void)fDataLink->Edit();
  TCustomMaskEdit::KeyDown(AKey, AShift);
}

void TKCLCustEdit::KeyPress(char16_t& AKey) {
  HandleEnterEsc(AKey);
  const bool valid = IsValidChar(AKey);
  if (IsDBAware()) {
    if (AKey >= u' ' && !valid) {
      MessageBeep(0);
      AKey = 0;
    }
    if (AKey == kEscape) {
      fDataLink->Reset();
      SelectAll();
      AKey = 0;
    } else if (AKey == VK_BACK || AKey == 22 || AKey == 24 || AKey >= u' ') {
      if (!fDataLink->Edit()) AKey = 0;
    }
  }
  TCustomMaskEdit::KeyPress(AKey);
}

void TKCLCustEdit::HandleEnterEsc(char16_t& AKey) {
  const bool popup = IsPopupVisible();
  if (AKey != kEnter && AKey != kEscape && !(AKey == kCtrlEnter && popup)) return;
  if (popup) {
    CloseUp(AKey != kEscape);
    AKey = 0;
    return;
  }
  if (TCustomForm* form = GetParentForm(this)) PostMessage(form->Handle(), CM_DIALOGKEY, AKey, 0);
  if (AKey == kEscape) return;
  if (!ReadOnly()) {
    (void)CanExit();
    if (IsDBAware() && DataSetEditing() && !ReadOnly()) fDataLink->UpdateRecord();
  }
  TCustomMaskEdit::KeyPress(AKey);
  AKey = 0;
}

bool TKCLCustEdit::IsValidChar(char16_t AKey) {
  if (IsDBAware() && fDataLink->Field() != nullptr) return fDataLink->Field()->IsValidChar(AKey);
  return true;
}

// ---- Focus ----

void TKCLCustEdit::SetFocused(bool Value) {
  if (fFocused == Value) return;
  fFocused = Value;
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
  if (IsDBAware() && !fDataLink->CanModify()) TCustomEdit::SetReadOnly(true);
  if (fAutoSelectOnEnter && !ReadOnly()) PostMessage(Handle(), EM_SETSEL, 0, -1);
}

void TKCLCustEdit::CMExit(TMessage& AMessage) {
  // A read-only edit is left without any exit handling.
  if (ReadOnly()) return;
  bool ok = false;
  try {
    ok = CanExit();
    BeforeExitUpdate();
    if (IsDBAware() && DataSetEditing() && !ReadOnly()) {
      try {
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
      AMessage.Result = IsDBAware() ? reinterpret_cast<LRESULT>(static_cast<TDataLink*>(fDataLink)) : 0;
      return;
    case CM_CANCELMODE:
      TCustomMaskEdit::Dispatch(AMessage);
      if (IsPopupVisible() && !IsParentOf(reinterpret_cast<TControl*>(AMessage.LParam)))
        CloseUp(DefaultCloseUpAccept());
      return;
    case WM_KILLFOCUS:
      TCustomMaskEdit::Dispatch(AMessage);
      ValidateEdit();
      fForcedFocusOnPopupClose = false;
      CloseUp(DefaultCloseUpAccept());
      return;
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
  if (TDataSource* old = fDataLink->DataSource(); old != nullptr) old->RemoveFreeNotification(this);
  fDataLink->SetDataSource(AValue);
  if (AValue != nullptr) AValue->FreeNotification(this);
  DataSourceChanged();
}

TField* TKCLCustEdit::Field() const { return IsDBAware() ? fDataLink->Field() : nullptr; }

void TKCLCustEdit::Notification(TComponent* AComponent, TOperation AOperation) {
  TCustomMaskEdit::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == fPopup) fPopup = nullptr;
  if (AOperation == opRemove && fDataLink != nullptr && AComponent == fDataLink->DataSource()) {
    SetDataSource(nullptr);
  }
}

void TKCLCustEdit::ShowUnbound() {
  fShowsField = false;
  SetAlignment(taLeftJustify);
  SetEditMask(String());
  SetEditTextQuietly(ComponentState().Contains(csDesigning) ? GetName() : String());
}

bool TKCLCustEdit::GetDataLinkEnabled() { return DBAwareGetEnabled(this, fDataLink); }
void TKCLCustEdit::SetDataLinkEnabled(bool AValue) { DBAwareSetEnabled(this, fDataLink, AValue); }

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
  fShowsField = true;
  if (!DataProtectionAccessible(this, fDataLink)) {
    SetEditText(u"*****");
    return;
  }
  if (Alignment() != field->Alignment()) {
    SetEditText(String());
    SetAlignment(field->Alignment());
  }
  SetEditMask(field->EditMask());
  if (!ComponentState().Contains(csDesigning) && (field->DataType() == ftString || field->DataType() == ftWideString) &&
      MaxLength() == 0)
    SetMaxLength(field->Size());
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
  fDataLink->Field()->SetText(MaskedText());
}

void TKCLCustEdit::EditingChange() { TCustomEdit::SetReadOnly(fDataLink->ReadOnly()); }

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
  if (IsDBAware()) fDataLink->Modified();
  TCustomMaskEdit::Change();
}

bool TKCLCustEdit::ReadOnly() const {
  if (HasDataSource(this, fDataLink)) return fDataLink->ReadOnly();
  return TCustomEdit::ReadOnly();
}

void TKCLCustEdit::SetReadOnly(bool Value) {
  fBaseReadOnly = Value;
  const bool effective = Value || !DataProtectionAccessible(this, fDataLink);
  TCustomEdit::SetReadOnly(effective);
  if (fDataLink != nullptr) DBAwareSetReadOnlyRegardCL(this, fDataLink, effective);
}

void TKCLCustEdit::SetEnabled(bool AValue) {
  TCustomMaskEdit::SetEnabled(AValue && DataProtectionAccessible(this, fDataLink));
}

bool TKCLCustEdit::UseRightToLeftAlignment() const {
  return FieldAlignmentMirrored(BiDiMode() == bdRightToLeft, Field(), Alignment());
}

void TKCLCustEdit::Loaded() {
  TCustomMaskEdit::Loaded();
  if (HasDataSource(this, fDataLink)) fDataLink->SetReadOnly(TCustomEdit::ReadOnly());
  if (ComponentState().Contains(csDesigning)) LinkDataChange(this);
}

void TKCLCustEdit::SetName(const String& ANewName) {
  TCustomMaskEdit::SetName(ANewName);
  if (DfmImprintNameToProperty(this, fDataLink, Text())) SetEditText(ANewName);
}

bool TKCLCustEdit::IsTextStored() const { return DfmStoreProperty(this, fDataLink, Text()); }

}  // namespace kx
