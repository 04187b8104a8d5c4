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
// so the link's answers to them are left out. A painted copy (the window painting with
// csPaintCopy) goes through the "COMBOBOX" paint control only while the box is bound to a field:
// a grid copies bound controls only, and every rendering of a form paints copies in this build.
// The edit part is no window of its own: EM_SETREADONLY goes to the box, which refuses typing
// meanwhile, and a copy of an edit style is painted with its text at once. CorrectCaseByList searches the box's items directly (the
// live-binding observers of the platform have no counterpart here). WM_CUT, WM_PASTE, WM_CLEAR and
// WM_UNDO reach the box's own handlers first: the edit part's operation runs once the check has
// let it through (the text saved before it), so a box that may not be edited is never changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "controls/iControls.h"
#include "controls/iKxDataLinkControl.h"
#include "controls/uDataSetLinks.h"
#include "controls/uKCLImageList.h"
#include "platform/db/DB.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/ExtCtrls.h"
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
  void WndProc(TMessage& AMessage) override;
  TPaintControl& PaintCopyControl() { return fPaintControl; }
  // The text a grid's copy of the box shows.
  String PaintCopyText() const;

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
  TPaintControl fPaintControl;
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
// of the style's colour table, the drop-down button as a picture of the named image list
// "ComponentImages" (an arrow while no such list is registered), the selected item of a list
// style drawn by the box itself (WM_DRAWITEM with that item's own data), and the dropped list
// with a vertical scroll bar the hook draws and works itself.
//
// Choices of this build: the edit part of a box is no window of its own, so the hook draws the
// text of an edit style itself and never learns an edit window. A hook made while the box's
// list window already exists takes that window at once (the list tells of its making only
// once). Points of mouse messages to the list are its client coordinates, as the kernel sends
// them; the scroll bar's geometry is in the list window's coordinates.
class TKCLCustComboBoxStyleHook : public TMouseTrackControlStyleHook {
 public:
  explicit TKCLCustComboBoxStyleHook(TWinControl* AControl);
  ~TKCLCustComboBoxStyleHook() override;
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
  TKCLImageList* ButtonImageList() const { return fButtonImageList; }
  HWND ListHandle() const { return fListHandle; }
  HWND EditHandle() const { return fEditHandle; }

  // ---- The dropped list's scroll bar (list window coordinates) ----
  TRect ListScrollRect() const;
  TRect ListUpRect() const;
  TRect ListDownRect() const;
  // The thumb; it also counts the items that do not fit (InvisibleCount).
  TRect ListThumbRect();
  int InvisibleCount() const { return fInvsibleCount; }
  // The pending auto-repeat action: 1 line up, 2 line down, 3 page up, 4 page down, 5 to 8 the
  // same repeating; 0 none.
  int ListTimerCode() const { return fListBoxTimerCode; }
  TThemedScrollBar SliderState() const { return fVSliderState; }

  virtual void DrawListItem(TCanvas& ACanvas, int AIndex, const TRect& ARect, bool ASelected);

 protected:
  virtual void DropDownListWndProc(TMessage& AMessage);
  virtual void PaintComboFrame(TCanvas& ACanvas);
  void WndProc(TMessage& AMessage) override;
  void Paint(TCanvas& ACanvas) override;
  void MouseLeave() override;

 private:
  TComboBoxStyle ComboStyle() const;
  bool ListDroppedDown() const;
  TWinControl* ListWindow() const;
  void HookList(HWND AList);
  void UnhookList();
  void UpdateColors();
  void CallListProc(TMessage& AMessage);
  void PaintListNC(HDC ADC);
  void ListMouseDown(TPoint AAt);
  void ListMouseMove(TPoint AAt, bool AButtonDown);
  void ListMouseUp();
  void ScrollList(int ACode);
  void StartListTimer(int ACode);
  void StopListTimer();
  void ListTimer(void*);

  TPoint fDownPos;
  TPoint fMovePos;
  int fDownSliderPos = 0;
  int fInvsibleCount = 0;
  int fSliderSize = 0;
  TThemedScrollBar fVSliderState = tsThumbBtnVertNormal;
  TThemedScrollBar fVUpState = tsArrowBtnUpNormal;
  TThemedScrollBar fVDownState = tsArrowBtnDownNormal;
  bool fMouseOnButton = false;
  HWND fListHandle = 0;
  HWND fEditHandle = 0;
  std::function<void(TMessage&)> fDefListBoxProc;
  int fListBoxTimerCode = 0;
  bool fListBoxUpBtnDown = false;
  bool fListBoxDownBtnDown = false;
  bool fListBoxTrackUpDown = false;
  bool fListBoxTrackDownDown = false;
  TKCLImageList* fButtonImageList = nullptr;
  int fButtonImageIndex = 2;
  TColor fBrushColor = clWindow;
  TColor fFontColor = clWindowText;
  std::unique_ptr<TTimer> fListTimer;
};

// Registers the style hook for the framework combo boxes (once; undone by the last finalisation).
void InitializeKCLComboBox();
void FinalizeKCLComboBox();

}  // namespace kx
