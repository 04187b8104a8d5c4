// The grid's in-place editors: TKVclInplaceEdit, the borderless masked edit the grid places over
// its current cell, which forwards navigation keys, the wheel and double clicks to the grid;
// TKVclInplaceEditList, which adds an ellipsis button or a drop-down pick list on the cell's
// right edge; and TPopupListbox, the pick list: a list box without parent, a top-level tool
// window that is no form and is never activated.
//
// Choices of this build:
// - Input methods do not exist on Linux: the list editor keeps the saved input-method name and
//   mode as values and puts them back when it loses the focus, with no other effect; the keyboard
//   layout it saves and activates again is the kernel's one layout of the process.
// - The platform edit has no negative length limit: the editor remembers the limit the grid
//   gave it, so -1 still makes the cell read-only.
// - The press time the grid hands over and the double-click test run on the kernel's tick clock;
//   a press with no time handed over is never a double click.
// - The drop-down button is drawn as the style's combo-box button when the style services are
//   enabled and as a raised button with an arrow otherwise.
#pragma once

#include <cstdint>
#include <functional>

#include "grids/KVclGrids.h"
#include "platform/ui/Mask.h"
#include "platform/ui/StdCtrls.h"

namespace kx {

using TOnGetPickListItems = std::function<void(int ACol, int ARow, TStrings& Items)>;
using TImeName = String;
enum TImeMode : std::uint8_t { imDisable, imClose, imOpen, imDontCare, imSAlpha, imAlpha, imHira, imSKata, imKata,
                               imChinese, imSHanguel, imHanguel };

class TKVclInplaceEdit : public TCustomMaskEdit {
  KX_PUBLISHED(TKVclInplaceEdit)
 public:
  explicit TKVclInplaceEdit(TComponent* AOwner);

  TKVclCustomGrid* Grid() const { return FGrid; }
  void SetGrid(TKVclCustomGrid* AGrid) { FGrid = AGrid; }
  // The caret after the last character, nothing selected.
  void Deselect();
  void Invalidate() override;
  void Hide();
  bool PosEqual(const TRect& ARect) const;
  void UpdateLoc(const TRect& ALoc);
  // Whether the editor's window is shown.
  bool Visible() const;
  void Move(const TRect& ALoc);
  void SetFocus() override;
  int EditLimit() const { return FEditLimit; }
  std::uint32_t ClickTime() const { return FClickTime; }
  void SetClickTime(std::uint32_t AValue) { FClickTime = AValue; }
  TRect NonClientEdges() const override;
  void DblClick() override;
  // Text set by code is no edit: the grid is not told (the platform's multi-line edit sends no
  // change notice for it).
  void SetText(const String& AValue) override;
  // The area the text is drawn in, in client coordinates.
  const TRect& TextArea() const { return FTextArea; }

  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  void KeyPress(char16_t& AKey) override;
  void KeyUp(std::uint16_t& AKey, TShiftState AShift) override;

 protected:
  virtual void BoundsChanged();
  virtual void UpdateContents();
  void Dispatch(TMessage& AMessage) override;
  void Change() override;
  void PaintWindow(HDC ADC) override;
  void SetTextArea(const TRect& ARect) { FTextArea = ARect; }
  // The grid's own key-down event (not its handler).
  void GridKeyEvent(std::uint16_t& AKey, TShiftState AShift);

  TKVclCustomGrid* FGrid = nullptr;
  std::uint32_t FClickTime = 0;
  int FEditLimit = 0;

 private:
  friend class TKVclCustomGrid;
  void InternalMove(const TRect& ALoc, bool ARedraw);
  TRect FTextArea;
  bool FSettingText = false;
};

class TKVclInplaceEditList;

// The pick list: typing searches its items (32 characters at most, forgotten after 2000 ms).
class TPopupListbox : public TCustomListBox {
  KX_PUBLISHED(TPopupListbox)
 public:
  explicit TPopupListbox(TComponent* AOwner);
  const String& SearchText() const { return FSearchText; }
  TKVclInplaceEditList* Editor() const { return FEditor; }
  void SetEditor(TKVclInplaceEditList* AEditor) { FEditor = AEditor; }
  void KeyPress(char16_t& AKey) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) override;

 protected:
  void CreateParams(TCreateParams& AParams) override;

 private:
  String FSearchText;
  std::uint32_t FSearchTickCount = 0;
  TKVclInplaceEditList* FEditor = nullptr;
};

class TKVclInplaceEditList : public TKVclInplaceEdit {
  KX_PUBLISHED(TKVclInplaceEditList)
 public:
  explicit TKVclInplaceEditList(TComponent* AOwner);
  ~TKVclInplaceEditList() override;

  // Undoes the user's changes and gives the text back to the grid.
  void RestoreContents();
  virtual void CloseUp(bool AAccept);
  virtual void DropDown();
  TEditStyle EditStyle() const { return FEditStyle; }
  int DropDownRows() const { return FDropDownRows; }
  void SetDropDownRows(int AValue) { FDropDownRows = AValue; }
  int ButtonWidth() const { return FButtonWidth; }
  void SetButtonWidth(int AValue);
  // Made on first use.
  TCustomListBox* PickList();
  TWinControl* ActiveList() const { return FActiveList; }
  void SetActiveList(TWinControl* AValue) { FActiveList = AValue; }
  bool ListVisible() const { return FListVisible; }
  void SetListVisible(bool AValue) { FListVisible = AValue; }
  bool PickListLoaded() const { return FPickListLoaded; }
  void SetPickListLoaded(bool AValue) { FPickListLoaded = AValue; }
  bool Pressed() const { return FPressed; }
  bool Tracking() const { return FTracking; }
  // The button's rectangle in client coordinates.
  TRect ButtonRect();
  // The input-method values saved and put back (no other effect here).
  const TImeName& OriginalImeName() const { return FOriginalImeName; }
  TImeMode OriginalImeMode() const { return FOriginalImeMode; }
  std::uintptr_t OriginalKbLayout() const { return FOriginalKbLayout; }
  TImeName ImeName;
  TImeMode ImeMode = imDontCare;
  // Whether losing the focus activates the saved keyboard layout again.
  bool NeedRestoreImeName() const { return FNeedRestoreImeName; }
  void SetNeedRestoreImeName(bool AValue) { FNeedRestoreImeName = AValue; }
  std::uintptr_t ActivatedKbLayout() const { return FActivatedKbLayout; }

  TOnGetPickListItems OnGetPickListitems;
  TNotifyEvent OnEditButtonClick;

  void DblClick() override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  void KeyPress(char16_t& AKey) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void MouseMove(TShiftState AShift, int X, int Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) override;

 protected:
  virtual bool DoDropDownKeys(std::uint16_t& AKey, TShiftState AShift);
  virtual void DoEditButtonClick();
  virtual void DoGetPickListItems();
  void BoundsChanged() override;
  void UpdateContents() override;
  void Dispatch(TMessage& AMessage) override;
  void PaintWindow(HDC ADC) override;
  void ChangeScale(int M, int D) override;

 private:
  bool OverButton(const TPoint& APoint);
  void StopTracking();
  void TrackButton(int X, int Y);
  void SaveIme();
  void RestoreIme(HWND AFocusTo);
  void PaintButton(TCanvas& ACanvas);

  int FButtonWidth = 0;
  TPopupListbox* FPickList = nullptr;  // owned as a component of the editor
  TWinControl* FActiveList = nullptr;
  TEditStyle FEditStyle = esSimple;
  int FDropDownRows = 0;
  bool FListVisible = false;
  bool FTracking = false;
  bool FPressed = false;
  bool FPickListLoaded = false;
  bool FMouseInControl = false;
  TImeName FOriginalImeName;
  TImeMode FOriginalImeMode = imDontCare;
  std::uintptr_t FOriginalKbLayout = 0;
  bool FNeedRestoreImeName = false;
  std::uintptr_t FActivatedKbLayout = 0;
};

}  // namespace kx
