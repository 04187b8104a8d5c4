/*
 * Binds a data link to one named field and keeps the state its control sees. A new name, an
 * activation or a layout change leads to UpdateField, which looks the field up and passes it to
 * SetField; that announces editing state and data through the overridable Do methods. FEditing
 * caches whether the data set is editing and the field may change, and FModified marks a change
 * that UpdateData has yet to hand over.
 */
#include "controls/uVclDBCtrls.h"

#include "platform/ui/Controls.h"

namespace kx {

TFieldDataLink::TFieldDataLink() { SetVisualControl(true); }

bool TFieldDataLink::Edit() {
  if (CanModify()) TDataLink::Edit();
  return FEditing;
}

bool TFieldDataLink::CanModify() const { return !ReadOnly() && FField != nullptr && FField->CanModify(); }

void TFieldDataLink::SetFieldName(const String& AValue) {
  if (FFieldName == AValue) return;
  FFieldName = AValue;
  UpdateField();
}

void TFieldDataLink::DoDataChange() { OnDataChange(this); }
void TFieldDataLink::DoEditingChange() { OnEditingChange(this); }
void TFieldDataLink::DoUpdateData() { OnUpdateData(this); }
void TFieldDataLink::DoActiveChange() { OnActiveChange(this); }

void TFieldDataLink::UpdateField() {
  TField* field = nullptr;
  if (Active() && !FFieldName.empty()) {
    if (FControl != nullptr) {
      // The field of the control's property: a missing one is reported with the control's name.
      field = DataSet()->FindField(FFieldName);
      if (field == nullptr) DatabaseErrorFmt(SFieldNotFound, {FFieldName}, FControl);
    } else {
      field = DataSet()->FieldByName(FFieldName);
    }
  }
  SetField(field);
}

void TFieldDataLink::SetField(TField* AValue) {
  if (FField == AValue) return;
  FField = AValue;
  // While controls are disabled the field is stored without any notice to the control.
  if (DataSet() != nullptr && DataSet()->ControlsDisabled()) return;
  EditingChanged();
  RecordChanged(nullptr);
  UpdateRightToLeft();
}

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  DoActiveChange();
}

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::DataEvent(TDataEvent AEvent, std::intptr_t AInfo) {
  TDataLink::DataEvent(AEvent, AInfo);
  // Disabling drops the field, so that on enabling SetField sees a different pointer and sends its
  // notices instead of returning early.
  if (AEvent != deDisabledStateChange) return;
  // The platform's data set sends 0 when its controls are enabled again, 1 when disabled.
  if (AInfo == 0)
    UpdateField();
  else
    FField = nullptr;
}

void TFieldDataLink::EditingChanged() {
  const bool editing = TDataLink::Editing() && CanModify();
  if (editing == FEditing) return;
  FEditing = editing;
  FModified = false;
  DoEditingChange();
}

void TFieldDataLink::RecordChanged(TField* AField) {
  // A null field stands for the whole record.
  if (AField != nullptr && AField != FField) return;
  DoDataChange();
  FModified = false;
}

void TFieldDataLink::UpdateData() {
  if (!FModified) return;
  // If the handler throws, FModified stays set and the change is still pending.
  if (FField != nullptr) DoUpdateData();
  FModified = false;
}

void TFieldDataLink::FocusControl(TField** AField) {
  if (AField == nullptr || *AField == nullptr || *AField != FField) return;
  auto* control = dynamic_cast<TWinControl*>(FControl);
  if (control == nullptr || !control->CanFocus()) return;
  *AField = nullptr;
  control->SetFocus();
}

bool FieldTypeAllowsMirroring(TFieldType AType) {
  switch (AType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftAutoInc:
    case ftTimeStamp:
    case ftFMTBcd:
    case ftOraTimeStamp:
    case ftOraInterval:
    case ftLongWord:
    case ftShortint:
    case ftByte:
    case ftExtended:
    case ftTimeStampOffset:
    case ftSingle:
      return false;
    default:
      return true;
  }
}

bool FieldAlignmentMirrored(bool AControlRightToLeft, const TField* AField, TAlignment AAlignment) {
  if (!SysLocaleMiddleEast() || !AControlRightToLeft) return false;
  // With a field its type decides and the alignment is ignored: ftInteger does not mirror even
  // when centred or left-aligned.
  return AField != nullptr ? FieldTypeAllowsMirroring(AField->DataType()) : AAlignment != taCenter;
}

}  // namespace kx
