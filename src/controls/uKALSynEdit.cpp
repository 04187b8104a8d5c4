/*
 * Keeps the editor's text and one data set field in step through a data link that is created on
 * demand. The link's events drive one direction: DataChange loads the text and UpdateData writes
 * it back. The editor's own change notices drive the other by marking the link modified and asking
 * it to update the record. Two flags keep these paths from feeding each other: fLoading marks text
 * that comes from the field, and FBeginEdit makes the next DataChange leave the text alone after
 * the data set has merely entered edit mode.
 */
#include "controls/uKALSynEdit.h"

#include "controls/uHelperTComponent.h"
#include "controls/uKCLScrollingStyleHook.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/StyleHooks.h"

namespace kx {

namespace {
constexpr StringView kSynEditHiddenText = u"*****";
constexpr char16_t kSynEditEscape = 27;
}  // namespace

const TClassInfo& TKALSynEdit::StaticClassInfo() {
  static const TClassInfo info(u"TKALSynEdit", &TCustomSynEdit::StaticClassInfo(),
                               {Published(u"DataField", &TKALSynEdit::DataField, &TKALSynEdit::SetDataField),
                                Published(u"DataSource", &TKALSynEdit::DataSource, &TKALSynEdit::SetDataSource)});
  return info;
}

TKALSynEdit::TKALSynEdit(TComponent* AOwner) : TCustomSynEdit(AOwner) {}

// The member is cleared before the link is deleted, so a call that reaches the editor during the
// deletion sees no link instead of a half-destroyed one.
TKALSynEdit::~TKALSynEdit() {
  TKxFieldDataLink* link = FDataLink;
  FDataLink = nullptr;
  delete link;
}

// Runs before a data source or field name is set; until then FDataLink is null, which is why the
// getters test IsDBAware before they use it.
void TKALSynEdit::EnsureDataLink() {
  if (FDataLink != nullptr) return;
  FDataLink = new TKxFieldDataLink();
  FDataLink->SetControl(this);
  FDataLink->OnDataChange = TNotifyEvent::Of<&TKALSynEdit::DataChange>(this);
  FDataLink->OnEditingChange = TNotifyEvent::Of<&TKALSynEdit::EditingChange>(this);
  FDataLink->OnUpdateData = TNotifyEvent::Of<&TKALSynEdit::UpdateData>(this);
}

bool TKALSynEdit::IsDBAware() const { return kx::IsDBAware(this, FDataLink); }

TDataSource* TKALSynEdit::DataSource() const { return IsDBAware() ? FDataLink->DataSource() : nullptr; }

void TKALSynEdit::SetDataSource(TDataSource* AValue) {
  EnsureDataLink();
  RebindDataSource(this, *FDataLink, AValue);
}

String TKALSynEdit::DataField() const { return IsDBAware() ? FDataLink->FieldName() : String(); }

void TKALSynEdit::SetDataField(const String& AValue) {
  EnsureDataLink();
  FDataLink->SetFieldName(AValue);
}

TField* TKALSynEdit::Field() const { return IsDBAware() ? FDataLink->Field() : nullptr; }

// Lets go of the data source when it is being removed, so the link does not keep a dangling
// pointer. The null test covers notices that arrive before a link exists or after the destructor
// has cleared it.
void TKALSynEdit::Notification(TComponent* AComponent, TOperation AOperation) {
  TCustomSynEdit::Notification(AComponent, AOperation);
  if (AOperation == opRemove && FDataLink != nullptr && AComponent == FDataLink->DataSource())
    SetDataSource(nullptr);
}

bool TKALSynEdit::GetDataLinkEnabled() { return DBAwareGetEnabled(this, FDataLink); }
void TKALSynEdit::SetDataLinkEnabled(bool AValue) { DBAwareSetEnabled(this, FDataLink, AValue); }

bool TKALSynEdit::GetReadOnly() const {
  return DBAwareGetReadOnly(this, FDataLink, TCustomSynEdit::GetReadOnly());
}

// A request to make the editor writable is overruled while the field is protected. During loading
// the link is left alone, since its source and field may not be set yet; Loaded applies the state
// afterwards.
void TKALSynEdit::SetReadOnlyValue(bool AValue) {
  const bool effective = AValue || !DataProtectionAccessible(this, FDataLink);
  TCustomSynEdit::SetReadOnlyValue(effective);
  if (!ComponentState().Contains(csLoading)) DBAwareSetReadOnlyRegardCL(this, FDataLink, effective);
}

void TKALSynEdit::Loaded() {
  TCustomSynEdit::Loaded();
  DBAwareSetReadOnly(this, FDataLink, TCustomSynEdit::GetReadOnly());
  if (ComponentState().Contains(csDesigning)) DataChange();
}

// ---- The field ----

void TKALSynEdit::DataChange(void*) {
  // The order of the cases matters: no field gives an empty text (the component's name at design
  // time), a pending FBeginEdit is used up without touching the text, a protected field shows the
  // stars, and only then is the real value loaded.
  if (!IsDBAware()) return;
  TField* field = FDataLink->Field();
  if (field == nullptr) {
    SetText(ComponentState().Contains(csDesigning) ? GetName() : String());
    return;
  }
  if (FBeginEdit) {
    // The data set has only gone into edit mode: the text and the caret stay as they are.
    FBeginEdit = false;
    return;
  }
  if (!DataProtectionAccessible(this, FDataLink)) {
    fLoading = true;
    if (field->IsBlob())
      Lines().SetTextStr(kSynEditHiddenText);
    else
      SetText(String(kSynEditHiddenText));
    fLoading = false;
    return;
  }
  // Replacing the text can move the caret, so its position is saved here and put back before
  // OnLoadData runs.
  const TBufferCoord caret = CaretXY();
  if (field->IsBlob()) {
    LoadMemo();
  } else {
    fLoading = true;
    try {
      SetText(field->Text());
    } catch (...) {
      fLoading = false;
      throw;
    }
    fLoading = false;
  }
  SetCaretXY(caret);
  OnLoadData(this);
}

// Loads a BLOB field with fLoading set throughout, so that neither the clearing nor the new lines
// count as an edit. A null stream leaves the editor empty. BeginUpdate and fLoading are both
// undone on the failing paths too.
void TKALSynEdit::LoadMemo() {
  TField* field = FDataLink->Field();
  fLoading = true;
  try {
    Lines().BeginUpdate();
    try {
      Lines().Clear();
      std::unique_ptr<TStream> stream = field->DataSet()->CreateBlobStream(field, bmRead);
      if (stream != nullptr) Lines().LoadFromStream(*stream, &TEncoding::Unicode());
    } catch (...) {
      Lines().EndUpdate();
      throw;
    }
    Lines().EndUpdate();
    // The loaded text becomes the unmodified starting point; with the undo list emptied, undo
    // cannot bring back the text of an earlier record.
    SetModified(false);
    ClearUndo();
  } catch (const EInvalidOperation& e) {
    // A load refused with EInvalidOperation does not propagate: its message is shown in
    // parentheses in place of the text, still under fLoading, so it is not taken for user input.
    SetText(u"(" + e.Message() + u")");
  } catch (...) {
    fLoading = false;
    throw;
  }
  fLoading = false;
  EditingChange();
}

void TKALSynEdit::EditingChange(void*) {
  // Insert mode is left out because a new record's values must still be loaded by the DataChange
  // that follows, whereas on entering edit mode a reload would only overwrite the text and caret.
  if (!IsDBAware()) return;
  TDataSet* dataSet = FDataLink->DataSet();
  if (FDataLink->Editing() && dataSet != nullptr && dataSet->State() != dsInsert) FBeginEdit = true;
}

void TKALSynEdit::UpdateData(void*) {
  if (!IsDBAware()) return;
  TField* field = FDataLink->Field();
  // A protected field is never written, otherwise the stars shown in its place would end up as its
  // value.
  if (field == nullptr || !DataProtectionAccessible(this, FDataLink)) return;
  if (!field->IsBlob()) {
    field->SetText(GetText());
    return;
  }
  // The byte order mark is switched off for this save only, so the field receives bare UTF-16
  // text; the lines' own setting is restored on success and on failure.
  std::unique_ptr<TStream> stream = field->DataSet()->CreateBlobStream(field, bmWrite);
  const bool writeBOM = Lines().WriteBOM();
  Lines().SetWriteBOM(false);
  try {
    Lines().SaveToStream(*stream, &TEncoding::Unicode());
  } catch (...) {
    Lines().SetWriteBOM(writeBOM);
    throw;
  }
  Lines().SetWriteBOM(writeBOM);
}

// ---- The editor's notices and commands ----

void TKALSynEdit::DoChange() {
  if (IsDBAware() && !fLoading) FDataLink->Modified();
  TCustomSynEdit::DoChange();
}

void TKALSynEdit::LinesChanged() {
  // Text put in from the field is not an edit of it: writing it back while the data set edits
  // would only validate the field's own value again.
  if (IsDBAware() && !fLoading) {
    // Modified goes first, so that UpdateRecord finds a pending change and calls UpdateData. While
    // the data set is not editing, the change is only marked.
    FDataLink->Modified();
    if (FDataLink->Editing()) FDataLink->UpdateRecord();
  }
  TCustomSynEdit::LinesChanged();
}

// The link is handled before the inherited command, so the data set is already in edit mode when
// the text changes. Edit raises FBeginEdit through EditingChange, which keeps the following
// DataChange from reloading the text. Escape takes the first branch and so does not start an edit.
void TKALSynEdit::ExecuteCommand(int ACommand, char16_t AChar, void* AData) {
  if (IsDBAware()) {
    if (ACommand == ecChar && AChar == kSynEditEscape)
      FDataLink->Reset();
    else if (ACommand >= ecEditCommandFirst && ACommand <= ecEditCommandLast)
      (void)FDataLink->Edit();
  }
  TCustomSynEdit::ExecuteCommand(ACommand, AChar, AData);
}

void TKALSynEdit::DragDrop(TObject* ASource, int X, int Y) {
  if (IsDBAware()) (void)FDataLink->Edit();
  TCustomSynEdit::DragDrop(ASource, X, Y);
}

// ---- Focus ----

void TKALSynEdit::SetEditing(bool AValue) {
  // A change of focus resets the link for plain fields only; a BLOB keeps the text it has instead
  // of being loaded again.
  if (fEditing == AValue) return;
  fEditing = AValue;
  if (IsDBAware() && (FDataLink->Field() == nullptr || !FDataLink->Field()->IsBlob())) FDataLink->Reset();
}

// The text is written to the record before SetEditing(false), whose Reset would reload a plain
// field over it. EAbort is swallowed and the exit goes on. Any other exception puts the focus back
// and is passed on, so the editor still counts as editing and the base never sees the exit.
void TKALSynEdit::CMExit(TMessage& AMessage) {
  TDataSet* dataSet = FDataLink != nullptr ? FDataLink->DataSet() : nullptr;
  if (IsDBAware() && dataSet != nullptr && IsEditMode(dataSet->State()) && !ReadOnly()) {
    try {
      FDataLink->UpdateRecord();
    } catch (const EAbort&) {
    } catch (...) {
      if (CanFocus()) SetFocus();
      throw;
    }
  }
  SetEditing(false);
  TCustomSynEdit::Dispatch(AMessage);
}

void TKALSynEdit::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case CM_ENTER:
      SetEditing(true);
      TCustomSynEdit::Dispatch(AMessage);
      return;
    case CM_EXIT: CMExit(AMessage); return;
    case CM_GETDATALINK:
      // Converted to TDataLink* before it becomes a number, so a receiver can cast the result
      // straight back to that type. The result is null while no link has been made.
      AMessage.Result = reinterpret_cast<LRESULT>(static_cast<TDataLink*>(FDataLink));
      return;
    default: TCustomSynEdit::Dispatch(AMessage);
  }
}

void InitializeKALSynEdit() {
  // The count is checked first, so repeated initialization leaves a single registration.
  if (TStyleEngine::RegistrationCount(u"TKALSynEdit", TKCLScrollingStyleHook::Class()) == 0)
    TStyleEngine::RegisterStyleHook(u"TKALSynEdit", TKCLScrollingStyleHook::Class());
}

void FinalizeKALSynEdit() { TStyleEngine::UnRegisterStyleHook(u"TKALSynEdit", TKCLScrollingStyleHook::Class()); }

}  // namespace kx
