// The combo button: a push button with an optional drop-down part at its right edge. A click on
// the main part runs the first (default) choice; the drop-down part, or Alt+Down, opens a popup
// menu built from a list of lines, nested into sub-menus by a delimiter. It is the control that
// shows a multi action: linking one copies its choices, delimiter, handlers and hint, and each
// menu item takes its short cut from the action.
//
// Choices of this build: the button draws itself (the owner-drawn look) whenever the style
// services are on; its paint builds the draw-item record and sends CN_DRAWITEM to itself, with
// ODS_SELECTED while the left mouse button holds it down and ODS_FOCUS while it has focus. The
// focused/default look follows the BM_SETSTYLE the platform button sends itself.
#pragma once

#include <cstdint>
#include <memory>

#include "controls/uKCLButton.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

namespace kx {

// procedure (Sender: TObject; Index: Integer) of object: comparable by method and object.
struct TComboButtonOnClickEvent {
  using TCode = void (*)(void* data, TObject* sender, int index);
  TCode Code = nullptr;
  void* Data = nullptr;

  constexpr TComboButtonOnClickEvent() = default;
  constexpr TComboButtonOnClickEvent(std::nullptr_t) {}
  constexpr TComboButtonOnClickEvent(TCode code, void* data) : Code(code), Data(data) {}
  template <auto Method, typename C>
  static TComboButtonOnClickEvent Of(C* object) {
    return TComboButtonOnClickEvent(&Thunk<Method, C>, static_cast<void*>(object));
  }
  explicit operator bool() const { return Code != nullptr; }
  void operator()(TObject* sender, int index) const {
    if (Code != nullptr) Code(Data, sender, index);
  }
  friend bool operator==(const TComboButtonOnClickEvent& a, const TComboButtonOnClickEvent& b) {
    return a.Code == b.Code && a.Data == b.Data;
  }

 private:
  template <auto Method, typename C>
  static void Thunk(void* data, TObject* sender, int index) {
    (static_cast<C*>(data)->*Method)(sender, index);
  }
};

// procedure (ASender: TObject) of object.
using TComboButtonOnPopupEvent = TNotifyEvent;

enum TMouseButtonPart : std::uint8_t { mbpMain, mbpPopup };

// The owner-drawn look's record and flags.
inline constexpr std::uint32_t BS_OWNERDRAW = 11;
inline constexpr std::uint32_t ODT_BUTTON = 4;
// ODS_SELECTED, ODS_FOCUS and TDrawItemStruct are the platform's owner-drawing record (StdCtrls).

class TKCLCustComboButton : public TKCLCustButton {
  KX_PUBLISHED(TKCLCustComboButton)
 public:
  explicit TKCLCustComboButton(TComponent* AOwner);
  ~TKCLCustComboButton() override;

  TStringList& Items() { return *fItems; }
  // Copies the lines (the menu is rebuilt).
  void SetItems(const TStrings& AValue) { fItems->Assign(AValue); }
  TComboButtonOnClickEvent OnClick;
  bool ForcedMenu() const { return fForcedMenu; }
  void SetForcedMenu(bool AValue) { fForcedMenu = AValue; }
  bool PopupOnly() const { return fPopupOnly; }
  void SetPopupOnly(bool AValue) { fPopupOnly = AValue; }
  String SubItemsDelimiter() const { return fSubItemsDelimiter; }
  void SetSubItemsDelimiter(const String& AValue);
  TComboButtonOnPopupEvent OnPopup;
  bool DoNotPopupMenu = false;
  int PopupWidth() const { return fPopupWidth; }
  void SetPopupWidth(int AValue);
  TPopupMenu* Popup() const { return fPopup; }
  TMouseButtonPart MouseButtonPart() const { return fMouseButtonPart; }
  bool MouseInControl() const { return fMouseInControl; }
  bool IsFocused() const { return fIsFocused; }

  // More than one line, or a forced menu.
  bool HasDropDownPart() const;
  int GetCaptionRight() override;
  int GetOptimalWidth() override;
  // A main-part click runs OnClick(Self, 0); the drop-down part (or PopupOnly) opens the menu.
  void Click() override;
  // Alt+Down's work: opens the menu unless the linked action is disabled after its update.
  void OpenChoiceMenu();

  virtual void MenuItemClicked(TObject* Sender, int Index);
  // A new menu item takes its short cut from the linked multi action.
  virtual void AssignItemShortCut(TMenuItem* Item);

 protected:
  void CreateParams(TCreateParams& AParams) override;
  void Dispatch(TMessage& AMessage) override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void MouseMove(TShiftState AShift, int X, int Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void ActionChange(TObject* ASender, bool ACheckDefaults) override;
  void PaintWindow(HDC ADC) override;
  void SetFocusedLook(bool AValue);
  void DrawItem(const TDrawItemStruct& AItem);

 private:
  void ItemsChanged(void*) { RebuildChoiceMenu(); }
  void RebuildChoiceMenu();
  void ShowChoiceMenu();
  void ItemClick(void* ASender);

  TPopupMenu* fPopup = nullptr;
  std::unique_ptr<TStringList> fItems;
  bool fForcedMenu = false;
  bool fPopupOnly = false;
  String fSubItemsDelimiter;
  int fPopupWidth = 20;
  TMouseButtonPart fMouseButtonPart = mbpMain;
  bool fMouseInControl = false;
  bool fIsFocused = false;
  bool fMousePressed = false;
};

// The button hook with the drop-down arrow.
class TKCLCustComboButtonStyleHook : public TKCLButtonStyleHook {
 public:
  explicit TKCLCustComboButtonStyleHook(TWinControl* AControl) : TKCLButtonStyleHook(AControl) {}
  String ClassName() const override { return u"TKCLCustComboButtonStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }

 protected:
  void Paint(TCanvas& ACanvas) override;
};

// The downward triangle of the drop-down part: rows 7, 5, 3 and 1 pixels wide, the widest at
// y - 3, centred on x.
void DrawComboArrow(TCanvas& ACanvas, int X, int Y);

}  // namespace kx
