#include "controls/uKCLRadioGroup.h"

#include "controls/uHelperTComponent.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Messages.h"
#include "platform/ui/StdCtrls.h"

namespace kx {

namespace {
constexpr char16_t kRadioBackspace = 8;
constexpr char16_t kRadioEscape = 27;
constexpr StringView kRadioHiddenText = u"*****";
}  // namespace

const TClassInfo& TKCLRadioGroup::StaticClassInfo() {
  static const TClassInfo info(
      u"TKCLRadioGroup", &TCustomRadioGroup::StaticClassInfo(),
      {Published(u"DataField", &TKCLRadioGroup::DataField, &TKCLRadioGroup::SetDataField),
       Published(u"DataSource", &TKCLRadioGroup::DataSource, &TKCLRadioGroup::SetDataSource),
       Published(u"ReadOnly", &TKCLRadioGroup::ReadOnly, &TKCLRadioGroup::SetReadOnly),
       Published(u"ItemIndex", &TCustomRadioGroup::ItemIndex, &TCustomRadioGroup::SetItemIndex),
       Published(u"Columns", &TCustomRadioGroup::Columns, &TCustomRadioGroup::SetColumns)});
  return info;
}

const TClassInfo& TKxRadioGroup::StaticClassInfo() {
  static const TClassInfo info(
      u"TKxRadioGroup", &TKCLRadioGroup::StaticClassInfo(),
      {Published(u"DrawFrameFromTop", &TKxRadioGroup::DrawFrameFromTop, &TKxRadioGroup::SetDrawFrameFromTop)});
  return info;
}

TKCLRadioGroup::TKCLRadioGroup(TComponent* AOwner)
    : TCustomRadioGroup(AOwner), fValues(std::make_unique<TStringList>()) {}

TKCLRadioGroup::~TKCLRadioGroup() {
  TKxFieldDataLink* link = fDataLink;
  fDataLink = nullptr;
  delete link;
}

void TKCLRadioGroup::EnsureDataLink() {
  if (fDataLink != nullptr) return;
  fDataLink = new TKxFieldDataLink();
  fDataLink->SetControl(this);
  fDataLink->OnDataChange = TNotifyEvent::Of<&TKCLRadioGroup::ReadValueFromField>(this);
  fDataLink->OnUpdateData = TNotifyEvent::Of<&TKCLRadioGroup::WriteValueToField>(this);
}

bool TKCLRadioGroup::IsDBAware() const { return kx::IsDBAware(this, fDataLink); }

TDataSource* TKCLRadioGroup::DataSource() const { return fDataLink != nullptr ? fDataLink->DataSource() : nullptr; }

void TKCLRadioGroup::SetDataSource(TDataSource* AValue) {
  EnsureDataLink();
  RebindDataSource(this, *fDataLink, AValue);
}

String TKCLRadioGroup::DataField() const { return fDataLink != nullptr ? fDataLink->FieldName() : String(); }

void TKCLRadioGroup::SetDataField(const String& AValue) {
  EnsureDataLink();
  fDataLink->SetFieldName(AValue);
}

TField* TKCLRadioGroup::Field() const { return IsDBAware() ? fDataLink->Field() : nullptr; }

void TKCLRadioGroup::Notification(TComponent* AComponent, TOperation AOperation) {
  TCustomRadioGroup::Notification(AComponent, AOperation);
  if (AOperation == opRemove && fDataLink != nullptr && AComponent == fDataLink->DataSource())
    SetDataSource(nullptr);
}

bool TKCLRadioGroup::GetDataLinkEnabled() { return DBAwareGetEnabled(this, fDataLink); }
void TKCLRadioGroup::SetDataLinkEnabled(bool AValue) { DBAwareSetEnabled(this, fDataLink, AValue); }

bool TKCLRadioGroup::ReadOnly() const { return DBAwareGetReadOnly(this, fDataLink, fReadOnly); }

void TKCLRadioGroup::SetReadOnly(bool AValue) {
  fBaseReadOnly = AValue;
  fReadOnly = AValue || !DataProtectionAccessible(this, fDataLink);
  SetEnabled(!fReadOnly);
  DBAwareSetReadOnlyRegardCL(this, fDataLink, fReadOnly);
}

void TKCLRadioGroup::Loaded() {
  TCustomRadioGroup::Loaded();
  DBAwareSetReadOnly(this, fDataLink, fReadOnly);
}

void TKCLRadioGroup::SetName(const String& ANewName) {
  TCustomRadioGroup::SetName(ANewName);
  if (DfmImprintNameToProperty(this, fDataLink, Caption())) SetCaption(ANewName);
}

void TKCLRadioGroup::SetGroupItems(const std::vector<String>& AItems) {
  SetItems(AItems);
  ReadValueFromField();
}

void TKCLRadioGroup::SetValues(TStrings* AValue) {
  if (AValue != nullptr) fValues->Assign(*AValue);
  ReadValueFromField();
}

String TKCLRadioGroup::ButtonValueAt(int AIndex) const {
  if (AIndex >= 0 && AIndex < fValues->Count() && !(*fValues)[AIndex].empty()) return (*fValues)[AIndex];
  if (AIndex >= 0 && AIndex < static_cast<int>(Items().size())) return Items()[static_cast<std::size_t>(AIndex)];
  return String();
}

String TKCLRadioGroup::Value() const {
  if (IsDBAware()) return fValue;
  return ItemIndex() < 0 ? String() : ButtonValueAt(ItemIndex());
}

void TKCLRadioGroup::SetValue(const String& ANewValue) {
  if (ANewValue == fValue) return;
  fInSetValue = true;
  try {
    const bool wasFocused = ItemIndex() >= 0 && Buttons(ItemIndex())->Focused();
    int index = -1;
    for (int i = 0; i < static_cast<int>(Items().size()); ++i)
      if (ButtonValueAt(i) == ANewValue) {
        index = i;
        break;
      }
    SetItemIndex(index);
    if (wasFocused && ItemIndex() >= 0 && Buttons(ItemIndex())->CanFocus()) Buttons(ItemIndex())->SetFocus();
  } catch (...) {
    fInSetValue = false;
    throw;
  }
  fInSetValue = false;
  fValue = ANewValue;
  Change();
}

bool TKCLRadioGroup::GetItemEnabled(int AIndex) const { return Buttons(AIndex)->Enabled(); }

void TKCLRadioGroup::SetItemEnabled(int AIndex, bool AValue) {
  if (AIndex == ItemIndex() && !AValue) SetItemIndex(-1);
  Buttons(AIndex)->SetEnabled(AValue);
}

void TKCLRadioGroup::SetItemFocus(int AIndex) { Buttons(AIndex)->SetFocus(); }

bool TKCLRadioGroup::CanModify() {
  if (IsDBAware()) return fDataLink->Edit();
  return !ReadOnly();
}

void TKCLRadioGroup::ReadValueFromField(void*) {
  TField* field = IsDBAware() ? fDataLink->Field() : nullptr;
  if (field == nullptr) {
    SetValue(String());
    return;
  }
  SetValue(DataProtectionAccessible(this, fDataLink) ? field->Text() : String(kRadioHiddenText));
}

void TKCLRadioGroup::WriteValueToField(void*) {
  if (!IsDBAware() || fDataLink->Field() == nullptr) return;
  if (!DataProtectionAccessible(this, fDataLink)) return;
  fDataLink->Field()->SetText(Value());
}

void TKCLRadioGroup::WriteThroughToField() {
  if (!IsDBAware() || !fDataLink->Editing()) return;
  fDataLink->Modified();
  fDataLink->UpdateRecord();
}

void TKCLRadioGroup::Click() {
  if (fInSetValue) return;
  if (ItemIndex() >= 0) SetValue(ButtonValueAt(ItemIndex()));
  WriteThroughToField();
  TCustomRadioGroup::Click();
}

void TKCLRadioGroup::KeyPress(char16_t& AKey) {
  const char16_t key = AKey;
  TCustomRadioGroup::KeyPress(AKey);
  if (!IsDBAware()) return;
  if (key == kRadioBackspace || key == u' ') {
    (void)fDataLink->Edit();
  } else if (key == kRadioEscape) {
    fDataLink->Reset();
  } else {
    WriteThroughToField();
  }
}

void TKCLRadioGroup::CMExit(TMessage& AMessage) {
  TDataSet* dataSet = fDataLink != nullptr ? fDataLink->DataSet() : nullptr;
  if (IsDBAware() && dataSet != nullptr && IsEditMode(dataSet->State()) && !ReadOnly()) {
    try {
      fDataLink->UpdateRecord();
    } catch (const EAbort&) {
    }
  }
  TCustomRadioGroup::Dispatch(AMessage);
}

void TKCLRadioGroup::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case CM_EXIT: CMExit(AMessage); return;
    case CM_GETDATALINK:
      AMessage.Result = IsDBAware() ? reinterpret_cast<LRESULT>(static_cast<TDataLink*>(fDataLink)) : 0;
      return;
    default: TCustomRadioGroup::Dispatch(AMessage);
  }
}

void TKxRadioGroup::SetDrawFrameFromTop(bool AValue) {
  if (fDrawFrameFromTop == AValue) return;
  fDrawFrameFromTop = AValue;
  Invalidate();
}

}  // namespace kx
