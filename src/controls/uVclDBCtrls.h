// The field data link of the data-aware controls: the platform's data link bound to one field
// by name, with four overridable operations through which every notice reaches the control
// (data, editing, update and active changes), the editing and modified state as the control sees
// it, and the rule by which a field's alignment is mirrored in right-to-left locales.
//
// This build has no right-to-left reading order (the locale never reads right to left and
// controls carry no bidirectional mode), so no window is re-created for its alignment.
#pragma once

#include "platform/db/DB.h"
#include "platform/rtl/Events.h"

namespace kx {

class TFieldDataLink : public TDataLink {
 public:
  TFieldDataLink();
  String ClassName() const override { return u"TFieldDataLink"; }

  // Puts the data set into edit mode when the link may modify; the link's editing state then.
  bool Edit();
  // The control changed its value.
  void Modified() { FModified = true; }
  // Sends the record to the control again, dropping its change.
  void Reset() { RecordChanged(nullptr); }

  bool CanModify() const;
  bool IsModified() const { return FModified; }
  TComponent* Control() const { return FControl; }
  void SetControl(TComponent* AValue) { FControl = AValue; }
  bool Editing() const { return FEditing; }
  TField* Field() const { return FField; }
  String FieldName() const { return FFieldName; }
  void SetFieldName(const String& AValue);

  TNotifyEvent OnDataChange;
  TNotifyEvent OnEditingChange;
  TNotifyEvent OnUpdateData;
  TNotifyEvent OnActiveChange;

 protected:
  virtual void DoDataChange();
  virtual void DoEditingChange();
  virtual void DoUpdateData();
  virtual void DoActiveChange();

  void ActiveChanged() override;
  void DataEvent(TDataEvent AEvent, std::intptr_t AInfo) override;
  void EditingChanged() override;
  void FocusControl(TField** AField) override;
  void LayoutChanged() override;
  void RecordChanged(TField* AField) override;
  void UpdateData() override;

  void UpdateField();
  void SetField(TField* AValue);
  void UpdateRightToLeft() {}

 private:
  TField* FField = nullptr;
  String FFieldName;
  TComponent* FControl = nullptr;
  bool FEditing = false;
  bool FModified = false;
};

// Whether a control bound to AField mirrors its alignment: only in a right-to-left locale, for a
// right-to-left control, and a field type that allows it (without a field, any alignment but
// centred allows it).
bool FieldAlignmentMirrored(bool AControlRightToLeft, const TField* AField, TAlignment AAlignment);
bool FieldTypeAllowsMirroring(TFieldType AType);

}  // namespace kx
