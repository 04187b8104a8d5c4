// The code editor bound to one field of a data set: it shows the field's text (a BLOB field as
// UTF-16 lines) and writes the edited text back, honours data protection ("*****" and read-only
// for a field the user may not see) and the framework's read-only rules, and can be switched on
// and off through its data link. Typing or any other editing command puts the data set into edit
// mode; Escape resets the link and with it the text.
//
// Choices of this build: the platform has no drag-and-drop machinery, so DragDrop is reached only
// by a direct call; the text of a BLOB is written back as UTF-16 of the lines joined by the
// lines' own break, as the platform's lines save it. Text put in from the field (a load, the
// hidden-field stars) does not tell the link of a modification, so a reload while the data set
// edits never writes the field's own value back through its validation.
#pragma once

#include <cstdint>

#include "controls/iControls.h"
#include "controls/iKxDataLinkControl.h"
#include "controls/uDataSetLinks.h"
#include "platform/db/DB.h"
#include "platform/ui/SynEdit.h"

namespace kx {

class TKALSynEdit : public TCustomSynEdit, public IKxDataLinkControl {
  KX_PUBLISHED(TKALSynEdit)
  KX_UNCOUNTED_INTERFACES(IKxDataLinkControl)
 public:
  explicit TKALSynEdit(TComponent* AOwner);
  ~TKALSynEdit() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* AValue);
  String DataField() const;
  void SetDataField(const String& AValue);
  TField* Field() const;
  TKxFieldDataLink* DataLink() const { return FDataLink; }
  bool IsDBAware() const;
  // Called after the text was loaded from the field.
  TNotifyEvent OnLoadData;

  bool IsDataLinked() override { return IsDBAware(); }
  bool GetDataLinkEnabled() override;
  void SetDataLinkEnabled(bool AValue) override;

  void Loaded() override;
  void ExecuteCommand(int ACommand, char16_t AChar, void* AData) override;
  void DragDrop(TObject* ASource, int X, int Y) override;

 protected:
  void Dispatch(TMessage& AMessage) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void DoChange() override;
  bool GetReadOnly() const override;
  void LinesChanged() override;
  void SetReadOnlyValue(bool AValue) override;
  virtual void LoadMemo();

 private:
  void EnsureDataLink();
  void DataChange(void* = nullptr);
  void EditingChange(void* = nullptr);
  void UpdateData(void* = nullptr);
  void SetEditing(bool AValue);
  void CMExit(TMessage& AMessage);

  TKxFieldDataLink* FDataLink = nullptr;
  bool FBeginEdit = false;
  bool fEditing = false;
  bool fLoading = false;
};

void InitializeKALSynEdit();
void FinalizeKALSynEdit();

}  // namespace kx
