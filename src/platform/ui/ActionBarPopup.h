// The least of the platform's action-bar family that a styled popup menu needs: client items
// (caption, tag, action, image, short cut, visibility, children), an action manager that holds
// the actions, the images, the style and the action bars, the registered action-bar styles with
// a default one, a colour map, item controls with bounds that measure and paint themselves, and
// the popup menu bar with its sub-menus and its menu loop.
//
// Choices of the Linux build: the menu loop does not block. Popup places and shows the bar and
// returns; the loop runs until the popup is closed (Escape, Alt or F10, CloseMenu, a press
// outside every popup of the menu) or an item is executed, and then the exit event fires. A popup is a top-
// level popup window at screen coordinates; while the loop runs the root popup holds the
// keyboard (the focused control keeps the focus) and the mouse: keys reach the loop through
// MenuKeyDown (an item's hot key, the letter after '&', runs it), the pointer selects the item
// under it and a release on an item executes it. Executing an item closes the whole loop first
// and then runs what ExecAction handed back, as a command posted to a window would run after the
// loop; the bar's own ExecAction runs the action at once, because its actions may belong to the
// bar.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/Colors.h"
#include "platform/gfx/Types.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ShortCuts.h"

namespace kx {

inline constexpr StringView SActionManagerNotAssigned = u"%s ActionManager property has not been assigned";
inline constexpr StringView SStyleNotFound = u"A style named %s has not been registered";
inline constexpr StringView SPlatformDefaultStyle = u"Platform Default";
inline constexpr StringView SXPStyle = u"XP Style";

KX_EXCEPTION_CLASS(EActionBarError, Exception);

class TActionClientItem;
class TCustomActionBar;
class TCustomActionControl;
class TCustomActionPopupMenu;

// The client items of one level.
class TActionClients {
 public:
  explicit TActionClients(TActionClientItem* AParentItem) : fParentItem(AParentItem) {}
  TActionClients(const TActionClients&) = delete;
  TActionClients& operator=(const TActionClients&) = delete;
  ~TActionClients();

  TActionClientItem* Add();
  void Delete(int AIndex);
  void Clear();
  int Count() const { return static_cast<int>(fItems.size()); }
  TActionClientItem* Items(int AIndex) const { return fItems.at(static_cast<std::size_t>(AIndex)).get(); }
  int IndexOf(const TActionClientItem* AItem) const;
  TActionClientItem* ParentItem() const { return fParentItem; }
  // Whether the clients give their captions hot keys of their own (nothing changes the captions here).
  bool AutoHotKeys = true;

 private:
  TActionClientItem* fParentItem;
  std::vector<std::unique_ptr<TActionClientItem>> fItems;
};

class TActionClientItem : public TObject {
 public:
  explicit TActionClientItem(TActionClients* ACollection) : fCollection(ACollection), fItems(this) {}
  String ClassName() const override { return u"TActionClientItem"; }

  TActionClients* Collection() const { return fCollection; }
  TActionClients& Items() { return fItems; }
  const TActionClients& Items() const { return fItems; }
  bool HasItems() const { return fItems.Count() > 0; }
  int Index() const { return fCollection != nullptr ? fCollection->IndexOf(this) : -1; }
  // A separator: the caption "-".
  bool Separator() const { return Caption == u"-"; }

  String Caption;
  TObject* Tag = nullptr;  // not owned
  TBasicAction* Action = nullptr;  // not owned
  int ImageIndex = -1;
  TShortCut ShortCut = 0;
  bool Visible = true;
  int HelpContext = 0;
  bool Default = false;
  // The control that shows the item while a bar has one; not owned.
  TCustomActionControl* Control = nullptr;

 private:
  TActionClients* fCollection;
  TActionClients fItems;
};

// The colours an action bar draws in.
class TCustomActionBarColorMap : public TComponent {
  KX_PUBLISHED(TCustomActionBarColorMap)
 public:
  explicit TCustomActionBarColorMap(TComponent* AOwner) : TComponent(AOwner) {}
  TColor Color = clMenu;
  TColor MenuColor = clMenu;
  TColor FontColor = clMenuText;
  TColor SelectedColor = clHighlight;
  TColor SelectedFontColor = clHighlightText;
  TColor DisabledFontColor = clGrayText;
  TColor FrameColor = clBtnShadow;
  TColor BtnFrameColor = clBtnShadow;
};

class TXPColorMap : public TCustomActionBarColorMap {
  KX_PUBLISHED(TXPColorMap)
 public:
  explicit TXPColorMap(TComponent* AOwner);
};

// A class of item control: compared by identity, made through Create.
struct TActionControlClassInfo {
  String Name;
  std::function<TCustomActionControl*(TComponent* AOwner)> Create;
};
using TCustomActionControlClass = const TActionControlClassInfo*;

// The event that may choose another control class for an item.
using TGetControlClassEvent =
    std::function<void(TCustomActionBar* Sender, TActionClientItem* AnItem, TCustomActionControlClass& ControlClass)>;

class TActionBarStyleEx : public TObject {
 public:
  String ClassName() const override { return u"TActionBarStyleEx"; }
  virtual String GetStyleName() const = 0;
  // The control of an item of that bar.
  virtual TCustomActionControlClass GetControlClass(TCustomActionBar* ActionBar, TActionClientItem* AnItem);
  // A new colour map for a bar of this style.
  virtual TCustomActionBarColorMap* CreateColorMap(TComponent* AOwner);
};

class TXPStyleActionBars : public TActionBarStyleEx {
 public:
  String ClassName() const override { return u"TXPStyleActionBars"; }
  String GetStyleName() const override { return String(SXPStyle); }
};

// The platform's default style: themed menu items.
class TPlatformDefaultStyleActionBars : public TActionBarStyleEx {
 public:
  String ClassName() const override { return u"TPlatformDefaultStyleActionBars"; }
  String GetStyleName() const override { return String(SPlatformDefaultStyle); }
  TCustomActionControlClass GetControlClass(TCustomActionBar* ActionBar, TActionClientItem* AnItem) override;
};

// The registered styles, in the order of registration; the list does not own them.
class TActionBarStyleList {
 public:
  void Add(TActionBarStyleEx* AStyle);
  void Remove(TActionBarStyleEx* AStyle);
  int Count() const { return static_cast<int>(fStyles.size()); }
  TActionBarStyleEx* Style(int AIndex) const { return fStyles.at(static_cast<std::size_t>(AIndex)); }
  // By name, case-insensitively; nil when none is registered so.
  TActionBarStyleEx* Find(StringView AName) const;

 private:
  std::vector<TActionBarStyleEx*> fStyles;
};

// The list of registered styles: nil before InitializeActionBarStyles and after the finalisation.
TActionBarStyleList* ActionBarStyles();
// The name of the style new action managers take.
String DefaultActionBarStyle();
// Registers the platform's default and XP styles; the finalisation drops the list and them.
void InitializeActionBarStyles();
void FinalizeActionBarStyles();

enum TBarOrientation : std::uint8_t { boLeftToRight, boRightToLeft, boTopToBottom, boBottomToTop };

// The client item of one action bar: its items are the bar's items.
class TActionBarItem : public TActionClientItem {
 public:
  TActionBarItem() : TActionClientItem(nullptr) {}
  String ClassName() const override { return u"TActionBarItem"; }
  TCustomActionBar* ActionBar = nullptr;
  bool AutoSize = true;
  TBarOrientation Orientation = boLeftToRight;
};

class TActionManager : public TCustomActionList {
  KX_PUBLISHED(TActionManager)
 public:
  explicit TActionManager(TComponent* AOwner);
  ~TActionManager() override;

  // Not owned (a registered style or one the owner keeps).
  TActionBarStyleEx* Style() const { return fStyle; }
  void SetStyle(TActionBarStyleEx* AValue) { fStyle = AValue; }
  // A bar item for ABar; the bar takes it as its action client.
  TActionBarItem* AddActionBar(TCustomActionBar* ABar);
  // Frees the bar items with their client items; a bar still showing them must be gone first.
  void ClearActionBars();
  int ActionBarCount() const { return static_cast<int>(fActionBars.size()); }
  TActionBarItem* ActionBars(int AIndex) const { return fActionBars.at(static_cast<std::size_t>(AIndex)).get(); }

 private:
  TActionBarStyleEx* fStyle = nullptr;
  std::vector<std::unique_ptr<TActionBarItem>> fActionBars;
};

class TCustomActionBar : public TCustomControl {
  KX_PUBLISHED(TCustomActionBar)
 public:
  explicit TCustomActionBar(TComponent* AOwner);
  ~TCustomActionBar() override;

  TActionManager* ActionManager() const { return fActionManager; }
  void SetActionManager(TActionManager* AValue) { fActionManager = AValue; }
  TActionClientItem* ActionClient() const { return fActionClient; }
  void SetActionClient(TActionClientItem* AValue) { fActionClient = AValue; }
  // Not owned.
  TCustomActionBarColorMap* ColorMap() const { return fColorMap; }
  void SetColorMap(TCustomActionBarColorMap* AValue) { fColorMap = AValue; }
  TBarOrientation Orientation = boLeftToRight;
  bool Designable = true;
  TGetControlClassEvent OnGetControlClass;

  // The style of the manager; nil without one.
  TActionBarStyleEx* Style() const;
  // The control class of an item: the style's choice, which the event may change.
  virtual TCustomActionControlClass GetControlClass(TActionClientItem* AnItem);
  // Frees the item controls and makes one for each visible client, then lays them out.
  void RecreateControls();
  int ItemCount() const { return static_cast<int>(fItemControls.size()); }
  TCustomActionControl* ItemControls(int AIndex) const { return fItemControls.at(static_cast<std::size_t>(AIndex)); }
  // The item control at a point of the bar; nil when none.
  TCustomActionControl* FindItemAt(TPoint APoint) const;
  // Measures the controls and places them; an auto-sized bar takes their extent.
  void AlignItems();
  bool AutoSize = false;

 protected:
  virtual void BeginLayout() {}
  // Where a measured control goes (ABounds holds its size); by default under the previous one.
  virtual void PositionItem(TCustomActionControl* AControl, TRect& ABounds);
  void Paint() override;
  void ClearItemControls();
  int fNextTop = 0;
  // The frame around the items (a popup has one).
  int fBorder = 0;

 private:
  TActionManager* fActionManager = nullptr;
  TActionClientItem* fActionClient = nullptr;
  TCustomActionBarColorMap* fColorMap = nullptr;
  std::vector<TCustomActionControl*> fItemControls;
};

class TCustomActionControl : public TGraphicControl {
  KX_PUBLISHED(TCustomActionControl)
 public:
  explicit TCustomActionControl(TComponent* AOwner);
  ~TCustomActionControl() override;

  TActionClientItem* ActionClient() const { return fActionClient; }
  void SetActionClient(TActionClientItem* AValue);
  TBasicAction* Action() const { return fActionClient != nullptr ? fActionClient->Action : nullptr; }
  TCustomActionBar* ActionBar() const;
  bool Selected() const { return fSelected; }
  void SetSelected(bool AValue);
  // Enabled unless its action is a disabled custom action.
  bool IsEnabled() const;
  bool IsChecked() const;
  String ItemCaption() const { return fActionClient != nullptr ? fActionClient->Caption : String(); }
  // Whether the item shows an image of its own (an image list and an index).
  bool HasGlyph() const;
  // The list an item image comes from and the index in it; a bar without disabled images
  // always answers the images of the manager.
  TCustomImageList* FindImageList(bool AEnabled, int& AIndex) const;
  // The size the control wants.
  virtual void CalcBounds();
  virtual TSize GetImageSize() const;

 protected:
  void Paint() override;
  virtual void DrawBackground(TRect& ARect);
  virtual void DrawGlyph(TPoint ALocation);
  virtual void DrawText(TRect& ARect, unsigned& AFlags, const String& AText);
  virtual void DrawSubMenuGlyph();
  virtual void DrawSeparator(const TRect& ARect);
  TColor FontColor() const;

 private:
  TActionClientItem* fActionClient = nullptr;
  bool fSelected = false;
};

// An item of a popup menu: glyph column, caption, short cut and the sub-menu arrow.
class TCustomMenuItem : public TCustomActionControl {
  KX_PUBLISHED(TCustomMenuItem)
 public:
  explicit TCustomMenuItem(TComponent* AOwner) : TCustomActionControl(AOwner) {}
  void CalcBounds() override;
  static constexpr int cGlyphColumn = 28;
};

class TXPStyleMenuItem : public TCustomMenuItem {
  KX_PUBLISHED(TXPStyleMenuItem)
 public:
  explicit TXPStyleMenuItem(TComponent* AOwner) : TCustomMenuItem(AOwner) {}
  static TCustomActionControlClass Class();
};

class TThemedMenuItem : public TCustomMenuItem {
  KX_PUBLISHED(TThemedMenuItem)
 public:
  explicit TThemedMenuItem(TComponent* AOwner) : TCustomMenuItem(AOwner) {}
  static TCustomActionControlClass Class();
};

enum TAnimationStyle : std::uint8_t { asNone, asDefault, asUnFold, asSlide, asFade };

class TCustomActionPopupMenu : public TCustomActionBar {
  KX_PUBLISHED(TCustomActionPopupMenu)
 public:
  explicit TCustomActionPopupMenu(TComponent* AOwner);
  ~TCustomActionPopupMenu() override;

  // Places the bar at the screen point, lays it out, keeps it on its monitor and shows it; the
  // menu loop runs from here.
  void Popup(int X, int Y);
  bool InMenuLoop() const { return fInMenuLoop; }
  // Ends the menu loop of the root popup (sub-menus close first); the exit event fires last,
  // and may free the popup.
  void CloseMenu();
  TCustomActionPopupMenu* RootMenu();
  TCustomActionPopupMenu* ParentMenu() const { return fParentMenu; }
  TCustomActionControl* ParentControl() const { return fParentControl; }
  TCustomActionPopupMenu* ChildMenu() const { return fChildMenu.get(); }
  TCustomActionControl* Selected() const { return fSelected; }
  void SelectItem(TCustomActionControl* AItem);
  // Opens the sub-menu of an item with client items; the new popup.
  TCustomActionPopupMenu* OpenSubMenu(TCustomActionControl* AItem);
  void CloseSubMenu();
  // An item with sub-items opens them; another one ends the loop and runs.
  void ExecuteItem(TCustomActionControl* AItem);
  // A key of the menu loop.
  void MenuKeyDown(std::uint16_t AKey);
  TAnimationStyle AnimationStyle = asDefault;
  std::function<void(TObject* Sender)> OnExitMenuLoop;

 protected:
  // A new popup for the sub-menu of AItem.
  virtual TCustomActionPopupMenu* CreatePopup(TCustomActionControl* AItem);
  // Before a sub-menu of AItem is made from its client items.
  virtual void DoPopup(TCustomActionControl* AItem);
  // After the popup has been placed: the last word on its position.
  virtual void PositionPopup() {}
  virtual void DoMenuKey(std::uint16_t& AKey);
  void CreateParams(TCreateParams& AParams) override;
  void WndProc(TMessage& AMessage) override;
  // Runs (or hands back to be run after the loop) what the item does.
  virtual std::function<void()> ExecAction(TActionClientItem* AItem);
  void SelectNext(int ADirection);

 private:
  TCustomActionPopupMenu* fParentMenu = nullptr;
  TCustomActionControl* fParentControl = nullptr;
  std::unique_ptr<TCustomActionPopupMenu> fChildMenu;
  TCustomActionControl* fSelected = nullptr;
  bool fInMenuLoop = false;
  // The popup of the menu (this or a sub-menu) at a screen point; nil outside all of them.
  TCustomActionPopupMenu* PopupAt(TPoint AScreen);
  void MenuMouse(TMessage& AMessage);
  void HotKey(char16_t AChar);
};

class TXPStylePopupMenu : public TCustomActionPopupMenu {
  KX_PUBLISHED(TXPStylePopupMenu)
 public:
  explicit TXPStylePopupMenu(TComponent* AOwner) : TCustomActionPopupMenu(AOwner) {}
};

}  // namespace kx
