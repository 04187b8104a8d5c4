// The framework's popup menu: the platform's menu model (items, click handlers, actions, images,
// short cuts, radio groups, sub-menus), shown not as the native menu but as an action-bar popup
// drawn by a styled menu-item control, so that it follows the active visual style, draws the
// framework's images and breaks into further columns when it is taller than the monitor.
//
// Choices of the Linux build:
// - Executing an item runs it as the native popup list runs a command: after the menu loop has
//   ended, by the item's command number among the live framework popup menus (a menu freed by
//   then runs nothing).
// - The style compares the operating-system version of the original platform; this build
//   answers it as a current one (10), so the themed item serves under every style.
// - The platform's menus give their items no automatic hot keys and hide no lines, so there is
//   nothing to rethink before a popup; the items' actions are updated.
// - The menu's images (the platform menu's Images) are a property of this menu.
// - The image lists' "large icons" flag does not exist here: an item's glyph has the size of
//   its list.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/ActionBarPopup.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Menus.h"

namespace kx {

class TKCLCustPopupMenu;
class TKCLPopupMenu;
class TImageList;

// A menu item without an action of its own, as an action of the popup.
class TMenuAction : public TCustomAction {
  KX_PUBLISHED(TMenuAction)
 public:
  TMenuAction(TComponent* AOwner, TMenuItem* AMenuItem);
  TMenuItem* MenuItem() const { return FMenuItem; }
  // The item's click handler with the item as sender.
  bool Execute() override;

 private:
  TMenuItem* FMenuItem;
};

class TKCLCustActionPopupMenuEx : public TXPStylePopupMenu {
  KX_PUBLISHED(TKCLCustActionPopupMenuEx)
 public:
  explicit TKCLCustActionPopupMenuEx(TComponent* AOwner) : TXPStylePopupMenu(AOwner) {}
  TKCLCustPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TKCLCustPopupMenu* AValue) { FPopupMenu = AValue; }
  // Client items for the items of AMenu (sub-menus as placeholders, loaded when they open).
  void LoadMenu(TActionClients& Clients, TMenuItem* AMenu);

 protected:
  void DoPopup(TCustomActionControl* AItem) override;
  std::function<void()> ExecAction(TActionClientItem* AItem) override;

 private:
  TKCLCustPopupMenu* FPopupMenu = nullptr;
};

// The popup that breaks into columns and keeps itself (and its sub-menus) on its monitor.
class TKCLAutoBreakPopupMenu : public TKCLCustActionPopupMenuEx {
  KX_PUBLISHED(TKCLAutoBreakPopupMenu)
 public:
  explicit TKCLAutoBreakPopupMenu(TComponent* AOwner) : TKCLCustActionPopupMenuEx(AOwner) {}

 protected:
  TCustomActionPopupMenu* CreatePopup(TCustomActionControl* AItem) override;
  void BeginLayout() override;
  void PositionItem(TCustomActionControl* AControl, TRect& ABounds) override;
  void PositionPopup() override;
  void DoMenuKey(std::uint16_t& AKey) override;

 private:
  int fNextLeft = 0;
  int fNextTop = 0;
};

class TKxCorrectedPopupStyle : public TPlatformDefaultStyleActionBars {
 public:
  String ClassName() const override { return u"TKxCorrectedPopupStyle"; }
  TCustomActionControlClass GetControlClass(TCustomActionBar* ActionBar, TActionClientItem* AnItem) override;
};

// The menu item drawn with the framework's images while a custom visual style is active.
class TKxThemedMenuItem : public TThemedMenuItem {
  KX_PUBLISHED(TKxThemedMenuItem)
 public:
  explicit TKxThemedMenuItem(TComponent* AOwner) : TThemedMenuItem(AOwner) {}
  static TCustomActionControlClass Class();
  // "PopupMenuImages" of the image-list service while a custom style is active, else nil.
  TCustomImageList* SystemImageList();
  void CalcBounds() override;
  TSize GetImageSize() const override;

 protected:
  void DrawText(TRect& ARect, unsigned& AFlags, const String& AText) override;
  void DrawGlyph(TPoint ALocation) override;
  void DrawSubMenuGlyph() override;

 private:
  TCustomImageList* FSystemImageList = nullptr;
  bool FSystemImageListLooked = false;
};

class TKCLCustPopupMenu : public TPopupMenu, public TDefinesProperties {
  KX_PUBLISHED(TKCLCustPopupMenu)
 public:
  explicit TKCLCustPopupMenu(TComponent* AOwner);
  ~TKCLCustPopupMenu() override;

  // Nothing while this menu's popup is up.
  void Popup(int X, int Y) override;
  TKCLCustActionPopupMenuEx* PopupMenu() const { return FPopupMenu; }
  bool MenuActive() const { return FPopupMenu != nullptr; }
  TActionManager* ActionManager() const { return FActionManager; }
  TActionBarStyleEx* Style() const { return FActionManager->Style(); }
  void SetStyle(TActionBarStyleEx* AValue) { FActionManager->SetStyle(AValue); }
  // The images of the items; not owned.
  TCustomImageList* Images = nullptr;
  TGetControlClassEvent OnGetControlClass;
  TNotifyEvent OnExitMenu;

  // "StyleName" in the component stream.
  void DefineProperties(TPropertyFiler& AFiler) override;
  String StyleNameToWrite() const;
  bool StyleNameStored() const;
  void ReadStyleName(const String& AName);

 private:
  void ExitMenuLoop();
  void ClosePopup();

  TActionManager* FActionManager;
  TKCLCustActionPopupMenuEx* FPopupMenu = nullptr;
  std::function<void()> FFinalizePopup;
  std::unique_ptr<TKxCorrectedPopupStyle> FCorrectedStyle;
};

class TKCLPopupMenu : public TKCLCustPopupMenu {
  KX_PUBLISHED(TKCLPopupMenu)
 public:
  explicit TKCLPopupMenu(TComponent* AOwner) : TKCLCustPopupMenu(AOwner) {}
};

// Makes the controls' popup menus framework menus (and gives the platform's back).
void InitializeKCLPopupMenu();
void FinalizeKCLPopupMenu();

}  // namespace kx
