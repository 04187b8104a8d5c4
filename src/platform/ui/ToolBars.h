// The platform's tool bar as a plain model: a row of tool buttons (push, check, drop-down,
// separator, text buttons) with their state, style, image index, caption and rectangle, laid
// out from the button size or, with captions, from the captions (below the image, or beside it
// in list layout); flat or raised faces and a plain or gradient background; normal, hot and
// disabled image lists; edge borders around the bar; the bar's own hot item; and the drop-down
// notice (CN_NOTIFY with TBN_DROPDOWN) that runs a button's menu and returns when it closes.
//
// What the Linux build answers: the bar lays its buttons out in one row (no wrapping, no
// chevron); the common control's queries are plain member functions (ButtonInfo, ItemRect,
// HotItem); the bar's own hot item follows the mouse over enabled buttons of a flat bar and
// TB_SETHOTITEM; a button's arrow part is DropDownWidth wide (15 when the bar is not told).
#pragma once

#include <cstdint>

#include "platform/gfx/ImgList.h"
#include "platform/rtl/Sets.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menus.h"

namespace kx {

// The common control's messages and notices that the model answers.
inline constexpr std::uint32_t TB_GETHOTITEM = WM_USER + 71;
inline constexpr std::uint32_t TB_SETHOTITEM = WM_USER + 72;
inline constexpr int TBN_FIRST = -700;
inline constexpr int TBN_DROPDOWN = TBN_FIRST - 10;
// A button's state and style bits as the common control reports them.
inline constexpr std::uint8_t TBSTATE_CHECKED = 0x01;
inline constexpr std::uint8_t TBSTATE_PRESSED = 0x02;
inline constexpr std::uint8_t TBSTATE_ENABLED = 0x04;
inline constexpr std::uint8_t TBSTATE_HIDDEN = 0x08;
inline constexpr std::uint8_t TBSTATE_INDETERMINATE = 0x10;
inline constexpr std::uint8_t TBSTATE_MARKED = 0x80;
inline constexpr std::uint8_t BTNS_BUTTON = 0x00;
inline constexpr std::uint8_t BTNS_SEP = 0x01;
inline constexpr std::uint8_t BTNS_CHECK = 0x02;
inline constexpr std::uint8_t BTNS_GROUP = 0x04;
inline constexpr std::uint8_t BTNS_DROPDOWN = 0x08;
inline constexpr std::uint8_t BTNS_AUTOSIZE = 0x10;
inline constexpr std::uint8_t BTNS_SHOWTEXT = 0x40;
inline constexpr std::uint8_t BTNS_WHOLEDROPDOWN = 0x80;
// The arrow part of a drop-down button when the bar is not told otherwise.
inline constexpr int kDefaultDropDownWidth = 15;

// The notice of TBN_DROPDOWN, pointed to by lParam: the index of the button.
struct TNMToolBar {
  int code = 0;
  int iItem = -1;
};

// What the bar tells of one button.
struct TTBButtonInfo {
  std::uint8_t State = 0;
  std::uint8_t Style = 0;
  int Image = -1;
  String Text;
};

enum TToolButtonStyle : std::uint8_t { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider, tbsTextButton };
enum TEdgeBorder : std::uint8_t { ebLeft, ebTop, ebRight, ebBottom };
using TEdgeBorders = TSet<TEdgeBorder, std::uint8_t>;
enum TEdgeStyle : std::uint8_t { esNone, esRaised, esLowered };
enum TTBDrawingStyle : std::uint8_t { dsNormal, dsGradient };

class TToolBar;

// One button; the bar places and paints it, so the button itself paints nothing.
class TToolButton : public TGraphicControl {
  KX_PUBLISHED(TToolButton)
 public:
  explicit TToolButton(TComponent* AOwner);
  ~TToolButton() override;

  TToolButtonStyle Style() const { return fStyle; }
  void SetStyle(TToolButtonStyle AValue);
  int ImageIndex() const { return fImageIndex; }
  void SetImageIndex(int AValue);
  // Checked (a check button that is down).
  bool Down() const { return fDown; }
  void SetDown(bool AValue);
  bool Grouped() const { return fGrouped; }
  void SetGrouped(bool AValue) { fGrouped = AValue; }
  bool Indeterminate() const { return fIndeterminate; }
  void SetIndeterminate(bool AValue);
  bool Marked() const { return fMarked; }
  void SetMarked(bool AValue);
  // The whole button drops its menu down (no separate arrow part).
  bool EnableDropdown() const { return fEnableDropdown; }
  void SetEnableDropdown(bool AValue);
  TPopupMenu* DropdownMenu() const { return fDropdownMenu; }
  void SetDropdownMenu(TPopupMenu* AValue);
  // Its place in the bar's buttons; -1 outside a bar.
  int Index() const;
  TToolBar* ToolBar() const;
  void SetParent(TWinControl* AParent) override;
  // Shows the drop-down menu below the button; whether there was one.
  bool CheckMenuDropdown();
  void WndProc(TMessage& AMessage) override;

 protected:
  void SetText(const String& AValue) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  void Changed();
  TToolButtonStyle fStyle = tbsButton;
  int fImageIndex = -1;
  bool fDown = false;
  bool fGrouped = false;
  bool fIndeterminate = false;
  bool fMarked = false;
  bool fEnableDropdown = false;
  TPopupMenu* fDropdownMenu = nullptr;
};

class TToolBar : public TWinControl {
  KX_PUBLISHED(TToolBar)
 public:
  explicit TToolBar(TComponent* AOwner);
  ~TToolBar() override;

  int ButtonCount() const { return static_cast<int>(fButtons.size()); }
  TToolButton* Buttons(int AIndex) const { return fButtons.at(static_cast<std::size_t>(AIndex)); }
  TTBButtonInfo ButtonInfo(int AIndex) const;
  String ButtonText(int AIndex) const;
  // The button's rectangle in client coordinates (empty for a hidden one).
  TRect ItemRect(int AIndex) const;
  // The button at a client point; -1 for none.
  int ButtonAtPos(TPoint APos) const;
  int HotItem() const { return fHotItem; }
  // The width of a drop-down button's arrow part; 0: not told.
  int DropDownWidth() const { return fDropDownWidth; }
  void SetDropDownWidth(int AValue);

  int ButtonWidth() const { return fButtonWidth; }
  void SetButtonWidth(int AValue);
  int ButtonHeight() const { return fButtonHeight; }
  void SetButtonHeight(int AValue);
  int Indent() const { return fIndent; }
  void SetIndent(int AValue);
  bool ShowCaptions() const { return fShowCaptions; }
  void SetShowCaptions(bool AValue);
  bool List() const { return fList; }
  void SetList(bool AValue);
  bool AllowTextButtons() const { return fAllowTextButtons; }
  void SetAllowTextButtons(bool AValue);
  bool Flat() const { return fFlat; }
  void SetFlat(bool AValue);
  TTBDrawingStyle DrawingStyle() const { return fDrawingStyle; }
  void SetDrawingStyle(TTBDrawingStyle AValue);
  TColor GradientStartColor() const { return fGradientStartColor; }
  void SetGradientStartColor(TColor AValue);
  TColor GradientEndColor() const { return fGradientEndColor; }
  void SetGradientEndColor(TColor AValue);
  TEdgeBorders EdgeBorders() const { return fEdgeBorders; }
  void SetEdgeBorders(TEdgeBorders AValue);
  TEdgeStyle EdgeInner() const { return fEdgeInner; }
  void SetEdgeInner(TEdgeStyle AValue);
  TEdgeStyle EdgeOuter() const { return fEdgeOuter; }
  void SetEdgeOuter(TEdgeStyle AValue);
  TCustomImageList* Images() const { return fImages; }
  void SetImages(TCustomImageList* AValue);
  TCustomImageList* HotImages() const { return fHotImages; }
  void SetHotImages(TCustomImageList* AValue);
  TCustomImageList* DisabledImages() const { return fDisabledImages; }
  void SetDisabledImages(TCustomImageList* AValue);
  // The size of one image: the images' when the bar has a list, else 16 by 16.
  TSize ImageSize() const;

  TRect NonClientEdges() const override;
  void Dispatch(TMessage& AMessage) override;

 protected:
  friend class TToolButton;
  void PaintWindow(HDC ADC) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void InsertButton(TToolButton* AButton);
  void RemoveButton(TToolButton* AButton);
  // Places the buttons anew and repaints.
  void UpdateButtons();

 private:
  void SetHotItem(int AValue);
  void HandleMouse(const TMessage& AMessage);
  void MouseMoveOver(TPoint APos);
  void MouseDownOn(TPoint APos);
  void MouseUpOn(TPoint APos);
  void PaintButton(TCanvas& ACanvas, int AIndex);
  TSize ButtonSize(const TToolButton* AButton);

  std::vector<TToolButton*> fButtons;
  int fHotItem = -1;
  int fPressedItem = -1;
  int fDropDownWidth = 0;
  int fButtonWidth = 23;
  int fButtonHeight = 22;
  int fIndent = 0;
  bool fShowCaptions = false;
  bool fList = false;
  bool fAllowTextButtons = false;
  bool fFlat = true;
  TTBDrawingStyle fDrawingStyle = dsNormal;
  TColor fGradientStartColor = clWindow;
  TColor fGradientEndColor = clBtnFace;
  TEdgeBorders fEdgeBorders{ebTop};
  TEdgeStyle fEdgeInner = esRaised;
  TEdgeStyle fEdgeOuter = esLowered;
  TCustomImageList* fImages = nullptr;
  TCustomImageList* fHotImages = nullptr;
  TCustomImageList* fDisabledImages = nullptr;
  bool fUpdating = false;
};

}  // namespace kx
