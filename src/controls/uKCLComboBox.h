// The framework's combo box: a combo box that may hold, beside its captions, a parallel list of
// stored values (Values), so that a field or a caller deals in codes while the user sees
// captions. Bound to a field it shows the field's value, writes a choice through at once while
// the record is edited, and follows the data-protection rules: a hidden field shows "*****" (a
// list-style box is switched to csDropDown for it and switched back when the field shows
// again) and the box becomes read-only, cl3DLight, disabled and out of the tab order. The
// dropped list is as wide as its widest item; CorrectCaseByList makes typed text take the
// letter case of the list's item.
//
// Choices of this build: the platform's component has no ExecuteAction and UpdateAction here,
// so the link's answers to them are left out, and a grid's painted copy has no counterpart in
// this build's painting. The edit part is no window of its own: EM_SETREADONLY goes to the box,
// which refuses typing meanwhile. CorrectCaseByList searches the box's items directly (the
// live-binding observers of the platform have no counterpart here).
#pragma once

#include <cstdint>
#include <memory>

#include "controls/iControls.h"
#include "controls/iKxDataLinkControl.h"
#include "controls/uDataSetLinks.h"
#include "platform/db/DB.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/StyleHooks.h"

namespace kx {

class TKCLCustComboBox : public TCustomComboBox,
                         public IKxCorrectDataProtectionAccessible,
                         public IKxDataLinkControl {
  KX_PUBLISHED(TKCLCustComboBox)
  KX_UNCOUNTED_INTERFACES(IKxCorrectDataProtectionAccessible, IKxDataLinkControl)
 public:
  explicit TKCLCustComboBox(TComponent* AOwner);
  ~TKCLCustComboBox() override;

  // ---- The edit operations, in their fixed order ----
  virtual void EditOperationFailed() {}
  virtual void PerformEditPaste() {}
  virtual void PerformEditCut() {}
  virtual void PerformEditUndo() {}
  virtual void PerformEditClear() {}
  virtual void CheckEditCut() { CheckEditable(); }
  virtual void CheckEditPaste() { CheckEditable(); }
  virtual void CheckEditUndo() { CheckEditable(); }
  virtual void CheckEditClear() { CheckEditable(); }
  virtual void PerformEditUnbound() {}

  // ---- Data binding ----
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

  // ---- Values ----
  TStrings* Values() const { return fValues.get(); }
  void SetValues(TStrings* AValue);
  bool EnableValues() const { return fValues->Count() > 0; }
  bool IsValuesStored() const { return EnableValues(); }
  bool IsItemIndexStored() const { return !IsDBAware() && ItemIndex() >= 0; }
  int DroppedWidth() const { return fDroppedWidth; }
  void SetDroppedWidth(int AValue) { fDroppedWidth = AValue; }
  bool CorrectCaseByList() const { return fCorrectCaseByList; }
  void SetCorrectCaseByList(bool AValue) { fCorrectCaseByList = AValue; }
  TNotifyEvent OnValueChanged;

  // The value the box stands for: the text of an edit style without values, else the value (or
  // caption) of the selected item.
  String ReadComboValue() const;
  void ShowComboValue(const String& AValue, bool AForce);
  void SortItems();
  // The items with their captions replaced; the field's value is shown again.
  void SetItems(const std::vector<String>& AItems);
  TComboBoxStyle OrigComboBoxStyle() const { return fOrigComboBoxStyle; }
  using TCustomComboBox::SetText;

  void SetItemIndex(int AValue) override;
  void SetStyle(TComboBoxStyle AValue) override;
  void Loaded() override;
  void SetName(const String& ANewName) override;
  bool UseRightToLeftAlignment() const override;
  void Click() override;

 protected:
  void Dispatch(TMessage& AMessage) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void CreateWnd() override;
  void Change() override;
  void DropDown() override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  void KeyPress(char16_t& AKey) override;
  void DoValueChanged() { OnValueChanged(this); }
  // Whether an item starting with AText was found and selected (the search of CorrectCaseByList).
  bool SelectMatchingItem(const String& AText);

 private:
  void EnsureDataLink();
  void CheckEditable();
  void ShowFieldValue(void* = nullptr);
  void WriteValueToField(void*);
  void UpdateEditReadOnly(void* = nullptr);
  void ValuesChanged(void*);
  void ApplyReadOnlyColor();
  void RestoreOrigStyle();
  void CorrectCaseKeyPress(char16_t& AKey);
  void EditOperation(TMessage& AMessage, void (TKCLCustComboBox::*ACheck)(),
                     void (TKCLCustComboBox::*APerform)(), std::uint32_t APlatformMessage);
  void CMExit(TMessage& AMessage);

  TKxFieldDataLink* fDataLink = nullptr;
  bool fReadOnly = false;
  bool fBaseReadOnly = false;
  TComboBoxStyle fOrigComboBoxStyle = csDropDown;
  bool fDataProtectionChangingStyle = false;
  std::unique_ptr<TStringList> fValues;
  int fDroppedWidth = -1;
  bool fCorrectCaseByList = false;
  std::uint32_t fLastTime = 0;
  String fFilter;
};

class TKCLComboBox : public TKCLCustComboBox {
  KX_PUBLISHED(TKCLComboBox)
 public:
  explicit TKCLComboBox(TComponent* AOwner);
};

// Keeps the selected item of a list-style box when its window is re-created.
class TKxComboBox : public TKCLComboBox {
  KX_PUBLISHED(TKxComboBox)
 public:
  explicit TKxComboBox(TComponent* AOwner) : TKCLComboBox(AOwner) {}

 protected:
  void CreateWnd() override;
  void DestroyWnd() override;

 private:
  int fRestoreItemIndex = -1;
};

// Paints the framework combo box under an active style: a rounded frame in the named edit colours
// of the style's colour table and the drop-down button. This build leaves the drop-down list
// with the platform's own scroll bar; the button is drawn as an arrow, the named image list of
// the button pictures not being part of this build's image lists.
class TKCLCustComboBoxStyleHook : public TMouseTrackControlStyleHook {
 public:
  explicit TKCLCustComboBoxStyleHook(TWinControl* AControl);
  String ClassName() const override { return u"TKCLCustComboBoxStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }

  // The client rectangle less 2 pixels each side; the button is its right 15 pixels, or its left
  // 18 pixels right to left.
  TRect ButtonRect() const;
  // 0 disabled, 2 enabled, 4 with the mouse over the control (2 without a visible control); plus
  // 1 with the focus.
  int ButtonImageIndex() const;
  // The frame's fill and outline by state: a read-only box is painted as a disabled one.
  void FrameColors(TColor& AFill, TColor& AOutline) const;
  // The edit part's background: an explicit RGB Color of a framework box is kept.
  TColor EditBackColor() const;
  bool MouseOnButton() const { return fMouseOnButton; }

 protected:
  void WndProc(TMessage& AMessage) override;
  void Paint(TCanvas& ACanvas) override;
  virtual void PaintComboFrame(TCanvas& ACanvas);

 private:
  bool fMouseOnButton = false;
};

// Registers the style hook for the framework combo boxes (once; undone by the last finalisation).
void InitializeKCLComboBox();
void FinalizeKCLComboBox();

}  // namespace kx
