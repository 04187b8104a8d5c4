// The kernel's own menu windows: one level of a menu (the items under a menu item) drawn in a
// top-level popup window at screen coordinates, the menu loop that the first of them runs, and
// the main-menu bar a form draws in its frame. A popup menu and a drop-down of the bar are such
// windows on every backend; no backend draws a menu of its own.
//
// Choices of the Linux build: the menu loop does not block. Popup shows the window and returns;
// while the loop runs the first window holds the keyboard (the focused control keeps the focus)
// and the mouse. Up and Down move among the items (separators skipped), Right opens a sub-menu
// (on the bar: the next bar item's drop-down), Left closes one (on the bar: the previous item),
// Enter chooses, Escape closes the deepest level, F10 and Alt close the whole menu, a letter
// chooses the item whose caption has it after '&'. The pointer selects the item under it and
// opens its sub-menu at once; a release on an item chooses it; a press outside every window of
// the menu closes it and is not passed on. Choosing closes the whole menu first and then hands
// the item's command to the owner (the popup menu or the form's main menu), as a command posted
// after the loop would arrive. A menu taller than its monitor is cut at the monitor's edge. A
// menu's font and columns follow the density of the monitor it opens on; the bar in a form's
// frame keeps the platform's fixed height (SM_CYMENU) and the menu font at every density.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Menus.h"

namespace kx {

class TCustomForm;

class TMenuWindow : public TCustomControl {
  KX_PUBLISHED(TMenuWindow)
 public:
  // The window of the items under AParentItem (nil: none yet); it neither owns nor frees them.
  explicit TMenuWindow(TMenuItem* AParentItem);
  ~TMenuWindow() override;

  TMenuItem* ParentItem() const { return fParentItem; }
  // Another level's items; an open window closes first.
  void SetParentItem(TMenuItem* AValue);
  // Lays the visible items out and shows the window at the screen point, kept on the monitor
  // (AAlignment says which edge of the window the point is); the first window of a menu starts
  // the loop. A menu without visible items shows nothing and ends at once.
  void Popup(TPoint AAt, TPopupAlignment AAlignment = paLeft);
  bool InMenuLoop() const { return fInMenuLoop; }
  // Ends the loop without a choice.
  void CloseMenu();

  // The shown items and where each lies in the window.
  int ItemCount() const { return static_cast<int>(fItems.size()); }
  TMenuItem* Item(int AIndex) const { return fItems.at(static_cast<std::size_t>(AIndex)); }
  TRect ItemRect(int AIndex) const { return fItemRects.at(static_cast<std::size_t>(AIndex)); }
  // The selected item's index, -1 for none.
  int Selected() const { return fSelected; }
  void Select(int AIndex);
  // The next choosable item down (1) or up (-1), round the end.
  void SelectNext(int ADirection);
  TMenuWindow* ChildMenu() const { return fChildMenu.get(); }
  TMenuWindow* ParentMenu() const { return fParentMenu; }

  // The end of the loop: the command chosen, 0 for none. Called once the windows are hidden; it
  // may free this window.
  std::function<void(int ACommand)> OnCloseMenu;
  // The form whose main-menu bar this window drops down from (nil for a popup menu): Left and
  // Right move along the bar, and the pointer on another bar item opens that one instead.
  TCustomForm* BarForm = nullptr;

  // Told by an item that changed (ARebuild: its caption, visibility, size or its items changed):
  // every shown window of its level, or of its items, is laid out again in place, keeping the
  // selected item, or repainted.
  static void ItemChanged(TMenuItem* AItem, bool ARebuild);

 protected:
  void CreateParams(TCreateParams& AParams) override;
  void WndProc(TMessage& AMessage) override;
  void Paint() override;

 private:
  void Layout();
  void Relayout();
  int Scaled(int AValue) const;
  TMenuWindow* RootMenu();
  TMenuWindow* DeepestMenu();
  TMenuWindow* MenuAt(TPoint AScreen);
  int ItemAt(TPoint AClient) const;
  TMenuWindow* OpenSubMenu(int AIndex);
  void CloseSubMenu();
  void Choose(int AIndex);
  void EndLoop(int ACommand);
  void MenuKeyDown(std::uint16_t AKey);
  void MenuChar(char16_t AChar);
  void MenuMouse(const TMessage& AMessage);

  TMenuItem* fParentItem;
  TMenuWindow* fParentMenu = nullptr;
  std::unique_ptr<TMenuWindow> fChildMenu;
  std::vector<TMenuItem*> fItems;
  std::vector<TRect> fItemRects;
  int fSelected = -1;
  bool fInMenuLoop = false;
  bool fEatRelease = false;
  int fPixelsPerInch = 96;
};

// The main-menu bar in a form's frame: where its strip and each visible top item lie (window
// coordinates; nothing without a bar), the item at a screen point (-1 for none), and the strip
// painted with the items' captions, their accelerators underlined and the open one highlighted.
TRect MenuBarRect(TCustomForm& AForm);
std::vector<TRect> MenuBarItemRects(TCustomForm& AForm);
int MenuBarItemAt(TCustomForm& AForm, TPoint AScreen);
void PaintMenuBar(TCustomForm& AForm, TCanvas& ACanvas, int AOpenIndex);

}  // namespace kx
