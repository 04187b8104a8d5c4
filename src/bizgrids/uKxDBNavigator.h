// The dataset navigator bar: seven small move buttons (first, prior, next, last, up, down, find)
// and captioned action links (insert, append, delete, nine user buttons) above a list of records.
// It enables its buttons from the data set's state and performs a pressed button's action on the
// data set, or hands find and delete to a linked business data grid or multi-column grid. Action
// buttons that do not fit move into the menu of a "Viac" button.
//
// Choices of this build:
// - The framework's speed button adds nothing to the styled one, so the bar's buttons derive from
//   the styled speed button directly.
// - With a linked multi-column grid the find button opens that grid's find dialog and the delete
//   button runs the grid's own delete of its selected rows. Its selected rows move together:
//   their IDs are read from its selected bookmarks, a row's position is its record number in the
//   data set, and the moved rows are selected again by bookmark.
// - Events are plain callables: nothing compares handlers.
// - The kernel sends no size message when a window is made; the bar lays itself out once its
//   window exists, as the size message at creation would have made it do.
// - The theme's margins in a button's optimal width are measured on the smallest button (25 x 18)
//   while the button has no size yet: the first layout, made before any button has one, would
//   otherwise give the "Viac" button a width without margins and later layouts a wider one.
// - BtnMoveWidth (24), the gap after the move buttons (35) and that smallest button are sizes for
//   96 pixels per inch, kept as given and laid out at the bar's density, as its glyphs and text
//   are: at 192 the move buttons are 48 wide.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "controls/uDataSetLinks.h"
#include "controls/iKxDataLinkControl.h"
#include "controls/uKCLPanel.h"
#include "controls/uKxPageControl.h"
#include "controls/uKCLSpeedButton.h"
#include "platform/rtl/Sets.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"

namespace kx {

class TKxDBGrid;
class TKxMultiGrid;
class TKxPopupMenu;
class TKxDBNavigator;

enum TKxNavigateBtn : std::uint8_t {
  kxnbFirst,
  kxnbPrior,
  kxnbNext,
  kxnbLast,
  kxnbUp,
  kxnbDown,
  kxnbFind,
  kxnbInsert,
  kxnbAppend,
  kxnbDelete,
  kxnbUser1,
  kxnbUser2,
  kxnbUser3,
  kxnbUser4,
  kxnbUser5,
  kxnbUser6,
  kxnbUser7,
  kxnbUser8,
  kxnbUser9
};
inline constexpr int KxNavigateBtnCount = 19;
using TKxButtonSet = TSet<TKxNavigateBtn, std::uint32_t>;

enum TKxNavButtonCaptionType : std::uint8_t { kxnbtText, kxnbtGlypth };
enum TKxNavButtonStyleItem : std::uint8_t { nsAllowTimer, nsFocusRect };
using TKxNavButtonStyle = TSet<TKxNavButtonStyleItem, std::uint8_t>;

using EKxNavClick = std::function<void(TObject* Sender, TKxNavigateBtn Button)>;
using EKxNavClickAllow = std::function<void(TObject* Sender, TKxNavigateBtn Button, bool& Allow)>;
using EKxChangeEnabled = std::function<void(TObject* Sender)>;

struct NavPosRec {
  String fOID;
  std::int32_t fPos = 0;
  static NavPosRec Make(const String& AOID, std::int32_t APos) { return NavPosRec{AOID, APos}; }
};

// The framework message after which the bar takes its panel colour from the style again.
inline constexpr std::uint32_t WM_KX_NAVIGATORSTYLE = 0x440F;

inline constexpr StringView SKxNavMoreCaption = u"Viac";
inline constexpr StringView SKxNavMoreHint = u"Ďalšie voľby ...";
inline constexpr StringView SKxNavConfirmCaption = u"Potvrdenie";
inline constexpr StringView SKxNavConfirmDelete = u"Vymazať riadok?";
inline constexpr StringView SKxNavImageList = u"DBNavigatorImages2020";

// The default caption and hint of each button.
String KxNavDefaultCaption(TKxNavigateBtn AButton);
String KxNavDefaultHint(TKxNavigateBtn AButton);

class TKxNavButton : public TKCLSpeedButton {
  KX_PUBLISHED(TKxNavButton)
 public:
  explicit TKxNavButton(TComponent* AOwner);
  ~TKxNavButton() override;

  TKxNavigateBtn Index() const { return fIndex; }
  void SetIndex(TKxNavigateBtn AValue) { fIndex = AValue; }
  TKxNavButtonStyle NavStyle() const { return fNavStyle; }
  void SetNavStyle(TKxNavButtonStyle AValue) { fNavStyle = AValue; }
  // The caption's width in the button's font (the theme's measure under the system style) with
  // room around it, and the drop-down marker's when it shows one.
  int GetOptimalWidth();
  void SetEnabled(bool AValue) override;
  // Nil until the first press of a repeating button.
  TTimer* RepeatTimer() const { return fRepeatTimer; }

  TNotifyEvent OnEnabledChange;

 protected:
  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void Paint() override;

 private:
  void TimerExpired(void* Sender);
  TKxDBNavigator* Navigator() const;

  TKxNavigateBtn fIndex = kxnbFirst;
  TKxNavButtonStyle fNavStyle;
  TTimer* fRepeatTimer = nullptr;
};

class TKxNavMenuItem : public TMenuItem {
  KX_PUBLISHED(TKxNavMenuItem)
 public:
  using TMenuItem::TMenuItem;
  ~TKxNavMenuItem() override;
  void BindNavButton(TKxNavButton* ANavButton);
  void UnbindNavButton();
  TKxNavButton* NavButton() const { return fNavButton; }

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  void NavButtonEnabledChange(void* Sender);
  TKxNavButton* fNavButton = nullptr;
};

class TKxNavDataLink : public TKxDataLink {
 public:
  explicit TKxNavDataLink(TKxDBNavigator* ANavigator) : FNavigator(ANavigator) {}
  String ClassName() const override { return u"TKxNavDataLink"; }

 protected:
  void EditingChanged() override;
  void DataSetChanged() override;
  void ActiveChanged() override;

 private:
  TKxDBNavigator* FNavigator;
};

class TKxDBNavigator : public TKxCustomDBNavigator, public IKxDataLinkControl {
  KX_PUBLISHED(TKxDBNavigator)
  KX_UNCOUNTED_INTERFACES(IKxDataLinkControl)
 public:
  explicit TKxDBNavigator(TComponent* AOwner);
  ~TKxDBNavigator() override;

  void Loaded() override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void SetEnabled(bool AValue) override;

  // A button's action; what a click on the button calls.
  void BtnClick(TKxNavigateBtn Index);
  TKxNavButton* GetButton(TKxNavigateBtn AIndex) const { return Buttons[AIndex]; }
  TKxNavButton* DropDownButton() const { return fDropDownButton; }

  // IKxDataLinkControl
  bool IsDataLinked() override { return true; }
  bool GetDataLinkEnabled() override { return FDataLink->GetEnabled(); }
  void SetDataLinkEnabled(bool AValue) override { FDataLink->SetEnabled(AValue); }

  TDataSource* DataSource() const { return FDataLink->DataSource(); }
  void SetDataSource(TDataSource* AValue);
  TKxButtonSet VisibleButtons() const { return FVisibleButtons; }
  void SetVisibleButtons(TKxButtonSet AValue);
  TKxNavButtonCaptionType BtnCaptionType() const { return FBtnCaptionType; }
  void SetBtnCaptionType(TKxNavButtonCaptionType AValue);
  TKxNavButtonCaptionType BtnMoveCaptionType() const { return FBtnMoveCaptionType; }
  void SetBtnMoveCaptionType(TKxNavButtonCaptionType AValue);
  int BtnWidth() const { return FBtnWidth; }
  void SetBtnWidth(int AValue);
  int BtnMoveWidth() const { return FBtnMoveWidth; }
  void SetBtnMoveWidth(int AValue);
  bool ConfirmDelete() const { return FConfirmDelete; }
  void SetConfirmDelete(bool AValue) { FConfirmDelete = AValue; }
  String ConfirmText() const { return fConfirmText; }
  void SetConfirmText(const String& AValue) { fConfirmText = AValue; }
  bool ConfirmTextStored() const { return fConfirmText != SKxNavConfirmDelete; }
  bool ReadOnly() const { return fReadOnly; }
  void SetReadOnly(bool AValue);
  TKxMultiGrid* KxMultiGrid() const { return fKxMultiGrid; }
  void SetKxMultiGrid(TKxMultiGrid* AValue);
  TKxDBGrid* KxDBGrid() const { return fKxDBGrid; }
  void SetKxDBGrid(TKxDBGrid* AValue);
  // The caption and hint of a button; written to a form file only when not the default.
  String ButtonCaption(TKxNavigateBtn AButton) const { return fCaptions[AButton]; }
  void SetButtonCaption(TKxNavigateBtn AButton, const String& AValue);
  bool ButtonCaptionStored(TKxNavigateBtn AButton) const { return fCaptions[AButton] != KxNavDefaultCaption(AButton); }
  String ButtonHint(TKxNavigateBtn AButton) const { return fHints[AButton]; }
  void SetButtonHint(TKxNavigateBtn AButton, const String& AValue);
  bool ButtonHintStored(TKxNavigateBtn AButton) const { return fHints[AButton] != KxNavDefaultHint(AButton); }
  // AUser 1 to 9.
  bool AllwaysEnabledUser(int AUser) const { return fAllwaysEnabledUser[AUser - 1]; }
  void SetAllwaysEnabledUser(int AUser, bool AValue) { fAllwaysEnabledUser[AUser - 1] = AValue; }
  TKxNavigateBtn FocusedButton() const { return FocusedButtonIndex; }
  TPoint MinBtnSize() const { return fMinBtnSize; }

  EKxNavClick OnClick;
  EKxNavClick OnBeforeClick;
  EKxNavClickAllow BeforeAction;
  EKxChangeEnabled OnChangeEnabled;
  TNotifyEvent OnMoveUp;
  TNotifyEvent OnMoveDown;

  // The data link's notices.
  void DataSetChanged();
  void EditingChanged();
  void ActiveChanged();
  void AdjustButtonLayout();

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void WndProc(TMessage& AMessage) override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  // The window gets its first size: the layout that waited for it runs.
  void CreateWnd() override;

 private:
  friend class TKxNavButton;
  void CreateButtons();
  void CreateDropDownButton();
  void UpdateButtonTexts();
  int LayoutMoveButtons();
  int LayoutActionButtons(int AStart);
  void MoveOverflowToMenu(int AStart);
  void AddMenuItem(TKxNavButton* AButton);
  void MenuItemClick(void* Sender);
  void DropDownClick(void* Sender);
  void ButtonClick(void* Sender);
  void ButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void MoveUp();
  void MoveDown();
  void MoveRecords(bool ADown);
  void Delete();
  void Find();
  bool IsMoveButton(TKxNavigateBtn AButton) const { return AButton <= kxnbFind; }
  bool Designing() const { return ComponentState().Contains(csDesigning); }

  String fCaptions[KxNavigateBtnCount];
  String fHints[KxNavigateBtnCount];
  bool fAllwaysEnabledUser[9] = {};
  bool fReadOnly = false;
  std::unique_ptr<TKxNavDataLink> FDataLink;
  TKxButtonSet FVisibleButtons;
  TKxNavButtonCaptionType FBtnCaptionType = kxnbtText;
  TKxNavButtonCaptionType FBtnMoveCaptionType = kxnbtGlypth;
  int FBtnWidth = 50;
  int FBtnMoveWidth = 24;
  String fConfirmText;
  TPoint fMinBtnSize{25, 18};
  TKxNavigateBtn FocusedButtonIndex = kxnbFirst;
  bool FConfirmDelete = true;
  TKxMultiGrid* fKxMultiGrid = nullptr;
  TKxDBGrid* fKxDBGrid = nullptr;
  TKxNavButton* Buttons[KxNavigateBtnCount] = {};
  TKxNavButton* fDropDownButton = nullptr;
  TKxPopupMenu* fDropDownMenu = nullptr;
};

}  // namespace kx
