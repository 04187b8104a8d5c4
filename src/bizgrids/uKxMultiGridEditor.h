// The multi-column grid's in-cell editor: the one buttoned edit the grid lays over the cell being
// edited. It types; the grid and the selected column decide what may change and write it. The
// editor knows the edit style of the cell (plain, with a button, with a pick list, with a lookup
// list), drops its lists, completes typed text from it, puts live thousand separators into number cells,
// checks typed numbers against the allowed decimals and bounds, steps dates with the numeric
// keypad, guards clipboard operations by the grid, and hands every navigation key to the grid.
//
// Choices of this build where the behaviour is left open or the platform differs:
// - The editor is placed and hidden through the control's own bounds and visibility; the
//   platform draws no window frames, so the formatting rectangle is the edit's margins.
// - The lookup drop-down is the grids library's popup data list, a top-level window that cannot
//   have a parent window: the editor owns it but does not parent it, and places it in screen
//   coordinates. Its height is DropDownRows rows whatever the number of records.
// - Accepting a lookup record writes its key into the record's key field, the field the editor
//   checked as modifiable; the editor then shows the lookup field's new text, which the grid takes
//   and writes. (Writing the key's text into the lookup field alone would be recalculated away
//   from the unchanged key field, silently dropping the choice.)
// - Input methods and keyboard layouts do not exist here: the editor keeps the input-method name
//   and mode and the keyboard layout as values, saved when it is created and when it takes the
//   focus from another window. The branch for Far-East system locales is never taken, so losing
//   the focus does not put them back.
// - Suggestions of roll cells: a suggestion picked in a roll cell is written whatever list the
//   shared editor served before (a lookup column's list once shown would otherwise drop every
//   later choice silently). Closing a roll cell's list while a search is pending ends that search,
//   so the list does not open again after the choice. A key the suggestion list claims from the
//   grid (Up or Down over several suggestions) moves within the list. Without the client
//   configuration service the pause before a search is 600 ms.
// - The bounds of OnGetBoundaryValues start as 0 and 0; a handler sets both.
// - A WM_QUIT cannot come out of a peek filtered to WM_CHAR, so none is posted again.
#pragma once

#include <cstdint>

#include "app/iProfiler.h"
#include "bizgrids/uKxMultiGrid.h"
#include "controls/uKCLEdit.h"
#include "dialogs/Roll.Interfaces.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/ui/StdCtrls.h"

namespace kx {

// Scoped: the grid foundations use the same names for their own edit styles.
enum class TKxEditStyle : std::uint8_t { esSimple, esEllipsis, esPickList, esDataList };

class TKxInplaceEdit;
class TTimer;
class TDBLookupListBox;

// The pick list's drop-down: a bordered list that searches its items as the user types.
class TKxPopupListbox : public TCustomListBox {
 public:
  explicit TKxPopupListbox(TComponent* AOwner);
  String ClassName() const override { return u"TKxPopupListbox"; }
  const String& SearchText() const { return FSearchText; }
  void KeyPress(char16_t& AKey) override;

 protected:
  void CreateParams(TCreateParams& AParams) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) override;

 private:
  String FSearchText;
  std::uint32_t FSearchTickCount = 0;
};

// The shift state read from the keyboard at the moment of the call.
TShiftState GetKeyboardShiftState();
// Drops one queued AMsg of AWnd, so that a key handed to the grid types no character.
void DiscardQueuedMessage(HWND AWnd, std::uint32_t AMsg);

class TKxInplaceEdit : public TKCLEdit {
 public:
  explicit TKxInplaceEdit(TComponent* AOwner);
  String ClassName() const override { return u"TKxInplaceEdit"; }

  void SetGrid(TKxMultiGrid* AGrid) { FGrid = AGrid; }
  TKxMultiGrid* Grid() const { return FGrid; }
  // Places the editor on a new cell, closing a list and loading the cell's contents.
  void Move(const TRect& ALoc);
  void UpdateLoc(const TRect& ALoc) { InternalMove(ALoc, false); }
  void HideEditor();
  bool PosEqual(const TRect& ARect) const { return BoundsRect() == ARect; }
  void SetFocus() override;
  // Sets the text without completion.
  void InitValue(const String& AValue);
  // No selection, the caret at the end.
  void Deselect();
  // Style, mask, text, decimals and limit from the selected column.
  virtual void UpdateContents();
  TKxEditStyle EditStyle() const { return FEditStyle; }
  void SetEditStyle(TKxEditStyle AValue);
  std::uint8_t DecimalPlaces() const { return fDecimalPlaces; }
  std::uint8_t GetDecimalPlaces(TKxMultiGridCustomColumn* AColumn);
  TKxPopupListbox* PickList() const { return FPickList; }
  // The lookup drop-down, made on the first switch to the data-list style; nil before.
  TDBLookupListBox* DataList() const { return FDataList; }
  TDataSource* LookupSource() const { return FLookupSource; }
  TWinControl* ActiveList() const { return FActiveList; }
  bool ListVisible() const { return FListVisible; }
  void DropDownList();
  void CloseUpList(bool AAccept);
  // Both lists' mouse-up: a left-button release closes the list, accepting inside its client area.
  void ListMouseUp(TObject* ASender, TMouseButton AButton, TShiftState AShift, int X, int Y);
  // The input-method name and mode and the keyboard layout the editor's window is in (values
  // only), and those saved when it took the focus from another window.
  TImeName ImeName;
  TImeMode ImeMode = imDontCare;
  std::uintptr_t KeyboardLayout = 0;
  const TImeName& OriginalImeName() const { return FOriginalImeName; }
  TImeMode OriginalImeMode() const { return FOriginalImeMode; }
  std::uintptr_t OriginalKbLayout() const { return FOriginalKbLayout; }
  bool NeedRestoreImeName() const { return FNeedRestoreImeName; }
  // The edit button's colours: the transparent ones a date cell's calendar button needs, or the
  // style's.
  void ResetColors(bool AUseTransparent);
  // A caret as high as the editor (two pixels wide in a bold font), shown; or hidden.
  void SetShowCaret();
  void SetHideCaret();
  bool DatePopupVisible() const { return fDatePopupVisible; }
  void SetDatePopupVisible(bool AValue) { fDatePopupVisible = AValue; }

  // Suggestions of roll cells (a roll column edited with the button style).
  bool IsRollCell();
  // The suggestion list of a roll cell is shown.
  bool RollListOpen();
  // Items of the suggestion list while it is shown, else 0.
  int WhispererItemCount();
  TTimer* ChangeTimer() const { return fChangeTimer; }
  void StartWhisperer();
  void PrepareWhisperer();
  void StartChangeTimer();
  void StopChangeTimer();
  // The search; a nil sender (a forced search) takes a single suggestion at once.
  void ProcessChangeTimer(void* Sender);
  void ProcessWhisperer(bool ASingleAccept);
  void ApplyWhispererItem(const Ref<IKxWhispererItem>& AItem);
  void ResetWhisperer();
  void SetTextToEdit(TObject* Sender, const String& AText);
  int GetWhispererDelay();
  // The editor's own answer to a key before the grid hears it; True when it claims the key.
  bool RollChildKey(std::uint16_t AKey);

  bool EditCanModify() override;
  bool IsPopupVisible() override;
  void DropDown(bool ADisableEdit) override;
  void CloseUp(bool AAccept) override;
  TKCLPopupWindow* CreatePopup() override;
  bool SelectAllAfterCloseUp() override { return true; }
  void BeforeSelectAll() override;
  bool IsValidChar(char16_t AKey) override;
  void DefaultButtonClick() override;
  void BeforePaste() override { CancelUnlessModifiable(); }
  void BeforeCut() override { CancelUnlessModifiable(); }
  void BeforeUndo() override { CancelUnlessModifiable(); }
  void BeforeClear() override { CancelUnlessModifiable(); }

  void Change() override;
  void DblClick() override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  void KeyUp(std::uint16_t& AKey, TShiftState AShift) override;
  void KeyPress(char16_t& AKey) override;

 protected:
  void Dispatch(TMessage& AMessage) override;
  void CreateParams(TCreateParams& AParams) override;
  void CreateWnd() override;

 private:
  void FocusIn(HWND AFrom);
  void DropDownDataList(TKxMultiGridCustomColumn* AColumn);
  void AcceptDataListValue(const Variant& AKey);
  void InternalMove(const TRect& ALoc, bool ARedraw);
  void CancelUnlessModifiable();
  void ClipboardOperation(TMessage& AMessage);
  void DoDropDownKeys(std::uint16_t& AKey, TShiftState AShift, bool ACharacter);
  // The grid's KeyDown with the key, then the key is spent.
  void SendToGrid(std::uint16_t& AKey, TShiftState AShift);
  void RunGridKeyHandler(std::uint16_t& AKey, TShiftState AShift);
  bool WholeTextSelected() const;
  bool DateColumnKeyDown(std::uint16_t& AKey, TShiftState AShift);
  bool DateColumnKeyPress(char16_t& AKey);
  void PutDate(TDateTime ADate);
  void CorrectNumberKey(char16_t& AKey);
  // Live thousand separators in number cells.
  void FormatNumber(TKxMultiGridCustomColumn* AColumn);
  void CloseRollList(bool AAccept);
  IKxBusinessObject* CurrentDataObject();
  Ref<IKxProfiler> Profiler();

  String FLastText;
  TKxMultiGrid* FGrid = nullptr;
  std::uint16_t FKey = 0;
  bool fBlock = false;
  TDBLookupListBox* FDataList = nullptr;
  TKxPopupListbox* FPickList = nullptr;
  TWinControl* FActiveList = nullptr;
  TDataSource* FLookupSource = nullptr;
  TKxEditStyle FEditStyle = TKxEditStyle::esSimple;
  bool FListVisible = false;
  std::uint8_t fDecimalPlaces = 0;
  bool fWasCtrlSpace = false;
  bool FFormatting = false;
  bool fDatePopupVisible = false;
  TFormatSettings fFS;
  TImeName FOriginalImeName;
  TImeMode FOriginalImeMode = imDontCare;
  std::uintptr_t FOriginalKbLayout = 0;
  bool FNeedRestoreImeName = false;
  bool fIsFocusing = true;
  Ref<IKxProfiler> fProfiler;
  TTimer* fChangeTimer = nullptr;
  // A timer stopped inside its own handler is freed once the handler has returned.
  TTimer* fRetiredTimer = nullptr;
  bool fInChangeTimer = false;
};

}  // namespace kx
