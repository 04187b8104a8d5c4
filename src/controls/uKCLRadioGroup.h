// The framework's radio group: each item may carry a stored value (Values) different from its
// caption; bound to a field, the group selects the item whose value the field holds and writes
// the chosen item's value through at once while the record is edited. A field the user may not
// see selects nothing and cannot be changed. TKxRadioGroup can keep its frame at the top when
// it has no caption.
//
// Choices of this build: an item without a line of its own in Values stands for its caption, for
// a group that is not bound too (a shorter Values list never reads past its end). The platform's
// component has no ExecuteAction and UpdateAction here, so the link's answers to them are left
// out. Under a custom style the group's hook draws the frame and the caption in the maker's
// colours; without one TKxRadioGroup paints its frame itself.
#pragma once

#include <memory>

#include "controls/iControls.h"
#include "controls/iKxDataLinkControl.h"
#include "controls/uDataSetLinks.h"
#include "platform/db/DB.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StyleHooks.h"

namespace kx {

class TKCLRadioGroup : public TCustomRadioGroup,
                       public IKxCorrectDataProtectionAccessible,
                       public IKxDataLinkControl {
  KX_PUBLISHED(TKCLRadioGroup)
  KX_UNCOUNTED_INTERFACES(IKxCorrectDataProtectionAccessible, IKxDataLinkControl)
 public:
  explicit TKCLRadioGroup(TComponent* AOwner);
  ~TKCLRadioGroup() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* AValue);
  String DataField() const;
  void SetDataField(const String& AValue);
  TField* Field() const;
  TKxFieldDataLink* DataLink() const { return fDataLink; }
  bool IsDBAware() const;
  bool ReadOnly() const;
  void SetReadOnly(bool AValue);

  bool IsDataLinked() override { return IsDBAware(); }
  bool GetDataLinkEnabled() override;
  void SetDataLinkEnabled(bool AValue) override;
  void CorrectDataProtectionAccessible() override { SetReadOnly(fBaseReadOnly); }

  // The items' captions; the field's value is shown again.
  void SetGroupItems(const std::vector<String>& AItems);
  TStrings* Values() const { return fValues.get(); }
  void SetValues(TStrings* AValue);
  // The stored value of item AIndex: its line of Values when present and not empty, else its
  // caption; empty beyond the items.
  String ButtonValueAt(int AIndex) const;
  String Value() const;
  void SetValue(const String& ANewValue);
  bool GetItemEnabled(int AIndex) const;
  void SetItemEnabled(int AIndex, bool AValue);
  void SetItemFocus(int AIndex);
  TNotifyEvent OnChange;

  bool CanModify() override;
  void Click() override;
  void Loaded() override;
  void SetName(const String& ANewName) override;

 protected:
  void Dispatch(TMessage& AMessage) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void KeyPress(char16_t& AKey) override;
  virtual void Change() { OnChange(this); }

 private:
  void EnsureDataLink();
  void ReadValueFromField(void* = nullptr);
  void WriteValueToField(void*);
  void WriteThroughToField();
  void CMExit(TMessage& AMessage);

  TKxFieldDataLink* fDataLink = nullptr;
  String fValue;
  std::unique_ptr<TStringList> fValues;
  bool fInSetValue = false;
  bool fReadOnly = false;
  bool fBaseReadOnly = false;
};

class TKxRadioGroup : public TKCLRadioGroup {
  KX_PUBLISHED(TKxRadioGroup)
 public:
  explicit TKxRadioGroup(TComponent* AOwner) : TKCLRadioGroup(AOwner) {}
  bool DrawFrameFromTop() const { return fDrawFrameFromTop; }
  void SetDrawFrameFromTop(bool AValue);

 protected:
  // The frame and caption; a group without caption keeps its frame half a line down unless
  // DrawFrameFromTop.
  void Paint() override;

 private:
  bool fDrawFrameFromTop = false;
};

// Paints the radio group's frame and caption under a custom style, the caption in the maker's
// font colours between the frame's top edge.
class TKCLRadioGrouptStyleHook : public TGroupBoxStyleHook {
 public:
  explicit TKCLRadioGrouptStyleHook(TWinControl* AControl) : TGroupBoxStyleHook(AControl) {}
  String ClassName() const override { return u"TKCLRadioGrouptStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }
  // Whether a group without caption has its frame at the top.
  virtual bool DrawsFrameFromTop() const { return false; }
  TRect GetCaptionRect(TCanvas& ACanvas) override;
  TRect GetFrameRect(TCanvas& ACanvas) override;
  // The frame as the element is drawn: moved down half a line for a group without caption that
  // does not draw it from the top.
  TRect DrawnFrameRect(TCanvas& ACanvas);

 protected:
  void Paint(TCanvas& ACanvas) override;
};

class TKxRadioGrouptStyleHook : public TKCLRadioGrouptStyleHook {
 public:
  explicit TKxRadioGrouptStyleHook(TWinControl* AControl) : TKCLRadioGrouptStyleHook(AControl) {}
  String ClassName() const override { return u"TKxRadioGrouptStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }
  bool DrawsFrameFromTop() const override;
};

// Register the groups' hooks (each once; undone by the last finalisation).
void InitializeKCLRadioGroup();
void FinalizeKCLRadioGroup();
void InitializeKxRadioGroup();
void FinalizeKxRadioGroup();

}  // namespace kx
