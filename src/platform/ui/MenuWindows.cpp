/*
 * Shows menus as popup windows and measures, hit-tests and paints a form's menu bar. Popup lays
 * out the visible items, places the window and, for the root of a chain of sub-menus, takes the
 * keyboard and mouse grabs. All menu input therefore arrives at the root's WndProc, which passes
 * keys to the deepest open menu and mouse messages to the window under the pointer. Whatever
 * closes the menu goes through EndLoop, which tears down the chain and reports the command, 0 for
 * none, through OnCloseMenu. That handler may free the window, so nothing may touch members
 * afterwards.
 */
#include "platform/ui/MenuWindows.h"

#include <algorithm>

#include "platform/gfx/TextLayout.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/InputGrab.h"
#include "platform/ui/Messages.h"
#include "platform/ui/ShortCuts.h"
#include "platform/ui/SystemServices.h"

namespace kx {

namespace {

// The column left of the captions (check marks), the one right of them (sub-menu arrows), the
// frame and the height of a separator.
constexpr int cCheckColumn = 24;
constexpr int cArrowColumn = 20;
constexpr int cFrame = 2;
constexpr int cSeparatorHeight = 8;

// Double clicks count too, since the second press of a quick pair arrives as a double-click
// message in place of a button-down.
bool IsPress(std::uint32_t AMsg) {
  return AMsg == WM_LBUTTONDOWN || AMsg == WM_RBUTTONDOWN || AMsg == WM_MBUTTONDOWN || AMsg == WM_LBUTTONDBLCLK ||
         AMsg == WM_RBUTTONDBLCLK || AMsg == WM_MBUTTONDBLCLK;
}

// Disabled items pass, so the arrow keys can stop on them; Choose does its own check of Enabled.
bool Choosable(const TMenuItem* AItem) { return !AItem->IsLine(); }

// A caption as shown: "&&" is an ampersand, a single "&" only marks the accelerator.
String ShownCaption(StringView ACaption) {
  // "Save && E&xit" becomes "Save & Exit". Widths are measured on this form, as the marks take no
  // room on screen.
  String shown;
  for (std::size_t i = 0; i < ACaption.size(); ++i) {
    if (ACaption[i] == u'&') {
      if (i + 1 < ACaption.size() && ACaption[i + 1] == u'&') {
        shown += u'&';
        ++i;
      }
      continue;
    }
    shown += ACaption[i];
  }
  return shown;
}

// The menu font at the window's density.
void UseMenuFont(TCanvas& ACanvas, const TMenuItem* AItem, int APixelsPerInch) {
  ACanvas.Font().Assign(&Screen()->MenuFont());
  // Subtracting 48 rounds to nearest for a negative height: -11 at 144 dpi gives (-1584 - 48) / 96
  // = -17. The font is assigned afresh on each call, so neither this scaling nor a bold style
  // carries over from the item before.
  if (APixelsPerInch != 96) ACanvas.Font().SetHeight((ACanvas.Font().Height() * APixelsPerInch - 48) / 96);
  if (AItem != nullptr && AItem->Default()) {
    TFontStyles style = ACanvas.Font().Style();
    style.Include(fsBold);
    ACanvas.Font().SetStyle(style);
  }
}

}  // namespace

const TClassInfo& TMenuWindow::StaticClassInfo() {
  static const TClassInfo info(u"TMenuWindow", &TCustomControl::StaticClassInfo());
  return info;
}

namespace {
// The menu windows in being, so that a changed item finds the windows that show it.
std::vector<TMenuWindow*>& MenuWindows() {
  static std::vector<TMenuWindow*> windows;
  return windows;
}
}  // namespace

// Starts hidden, because size and position are known only once Popup has run. Registering here
// lets ItemChanged find the window.
TMenuWindow::TMenuWindow(TMenuItem* AParentItem) : TCustomControl(nullptr), fParentItem(AParentItem) {
  SetVisible(false);
  MenuWindows().push_back(this);
}

// Leaves the registry and gives up the grabs it still holds, so that none of them is left pointing
// at a freed window.
TMenuWindow::~TMenuWindow() {
  std::erase(MenuWindows(), this);
  if (KeyboardGrab() == this) SetKeyboardGrab(nullptr);
  if (GetCaptureControl() == this) SetCaptureControl(nullptr);
  fChildMenu.reset();
}

void TMenuWindow::CreateParams(TCreateParams& AParams) {
  TCustomControl::CreateParams(AParams);
  // The style is replaced outright while the extended style is only added to. With
  // WS_EX_NOACTIVATE the form keeps the activation, which is why the keyboard reaches the menu by
  // a grab.
  AParams.Style = WS_POPUP | WS_CLIPCHILDREN;
  AParams.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  AParams.WindowClassStyle |= CS_SAVEBITS;
  // The platform's class of menu windows, by which a window system knows a popup menu.
  AParams.WinClassName = u"#32768";
}

// An open menu is ended before its item is exchanged. The lists are emptied because fItems holds
// plain pointers to the old item's children; the next Popup fills them again.
void TMenuWindow::SetParentItem(TMenuItem* AValue) {
  if (fInMenuLoop) EndLoop(0);
  CloseSubMenu();
  SetVisible(false);
  fParentItem = AValue;
  fItems.clear();
  fItemRects.clear();
  fSelected = -1;
}

// Converts a length at 96 dpi to the window's density, rounded to nearest: 20 at 110 dpi is (2200
// + 48) / 96 = 23.
int TMenuWindow::Scaled(int AValue) const { return (AValue * fPixelsPerInch + 48) / 96; }

// Works in two passes: the first finds the widest caption, the widest shortcut and the tallest
// row, the second stacks the rows. fItems and fItemRects are filled in step, so an index is good
// for both.
void TMenuWindow::Layout() {
  fItems.clear();
  fItemRects.clear();
  if (fParentItem != nullptr)
    for (int i = 0; i < fParentItem->Count(); ++i)
      if (fParentItem->Items(i)->Visible()) fItems.push_back(fParentItem->Items(i));
  TControlCanvas canvas;
  int captionWidth = 0;
  int shortCutWidth = 0;
  int itemHeight = 0;
  for (TMenuItem* item : fItems) {
    if (item->IsLine()) continue;
    // The font is set for each item because the default one is bold and so wider.
    UseMenuFont(canvas, item, fPixelsPerInch);
    const TSize text = canvas.TextExtent(ShownCaption(item->Caption()));
    captionWidth = std::max(captionWidth, text.cx);
    itemHeight = std::max(itemHeight, text.cy + Scaled(8));
    if (item->ShortCut() != 0)
      shortCutWidth = std::max(shortCutWidth, canvas.TextWidth(ShortCutToText(item->ShortCut())));
  }
  // At 96 dpi a caption of 100 and a shortcut of 40 give 4 + 24 + 100 + (40 + 24) + 20 = 212.
  // Without any shortcut its column and gap fall away.
  const int width = cFrame * 2 + Scaled(cCheckColumn) + captionWidth +
                    (shortCutWidth > 0 ? shortCutWidth + Scaled(24) : 0) + Scaled(cArrowColumn);
  int y = cFrame;
  for (TMenuItem* item : fItems) {
    const int height = item->IsLine() ? Scaled(cSeparatorHeight) : itemHeight;
    fItemRects.push_back(Rect(cFrame, y, width - cFrame, y + height));
    y += height;
  }
  SetBounds(Left(), Top(), std::max(width, 40), y + cFrame);
}

void TMenuWindow::ItemChanged(TMenuItem* AItem, bool ARebuild) {
  // Walks a copy, since Relayout may close a sub-menu, whose destructor erases it from the
  // registry.
  for (TMenuWindow* window : std::vector<TMenuWindow*>(MenuWindows())) {
    // A window laid out before may have closed its sub-menu's window.
    if (std::find(MenuWindows().begin(), MenuWindows().end(), window) == MenuWindows().end()) continue;
    if (!window->Visible() || window->fParentItem == nullptr) continue;
    // A window is concerned when the item is the one it opens from or one of its rows.
    if (window->fParentItem != AItem && window->fParentItem != AItem->Parent()) continue;
    if (ARebuild)
      window->Relayout();
    else
      window->Invalidate();
  }
}

void TMenuWindow::Relayout() {
  // The selection is kept by item, not by index, as rows may shift, and must be read before Layout
  // replaces fItems. Afterwards the pointer is only compared.
  TMenuItem* selected = fSelected >= 0 ? Item(fSelected) : nullptr;
  Layout();
  const auto at = std::find(fItems.begin(), fItems.end(), selected);
  fSelected = selected != nullptr && at != fItems.end() ? static_cast<int>(at - fItems.begin()) : -1;
  // An open sub-menu whose item went stays no longer.
  if (fChildMenu && std::find(fItems.begin(), fItems.end(), fChildMenu->fParentItem) == fItems.end()) CloseSubMenu();
  Invalidate();
}

void TMenuWindow::Popup(TPoint AAt, TPopupAlignment AAlignment) {
  // A mark left from an earlier closing would swallow the first release over the new menu.
  fEatRelease = false;
  // A menu takes the density of the monitor it opens on (a sub-menu its parent's, a bar's
  // drop-down its form's).
  if (fParentMenu != nullptr)
    fPixelsPerInch = fParentMenu->fPixelsPerInch;
  else if (BarForm != nullptr)
    fPixelsPerInch = BarForm->PixelsPerInch();
  else
    fPixelsPerInch = Screen()->MonitorFromPoint(AAt)->PixelsPerInch;
  // Has to follow the choice of density, which Scaled and the menu font depend on.
  Layout();
  fSelected = -1;
  if (fItems.empty()) {
    // An empty root menu still reports its end, so that OnCloseMenu is called; an empty sub-menu
    // just stays hidden.
    if (fParentMenu == nullptr) EndLoop(0);  // may free this window
    return;
  }
  int x = AAt.X;
  if (AAlignment == paRight)
    x -= Width();
  else if (AAlignment == paCenter)
    x -= Width() / 2;
  int y = AAt.Y;
  const TRect work = Screen()->MonitorFromPoint(AAt)->WorkareaRect;
  // Past the right or bottom edge the window opens the other way from the point (a sub-menu:
  // left of its parent), and never beyond the work area.
  if (x + Width() > work.Right && fParentMenu != nullptr)
    x = fParentMenu->Left() - Width();
  else if (x + Width() > work.Right && AAlignment == paLeft)
    x = AAt.X - Width();
  // A root menu flips to above the point, while a sub-menu slides up until it rests on the bottom
  // edge.
  if (y + Height() > work.Bottom) y = fParentMenu != nullptr ? work.Bottom - Height() : AAt.Y - Height();
  // The left and top limits are applied last, so a window too large for the work area keeps its
  // top left corner in view.
  x = std::max(work.Left, std::min(x, work.Right - Width()));
  y = std::max(work.Top, y);
  // With a work area from 0 to 1000, a menu 1200 high opened at 500 flips to -700, is moved to 0
  // and cut to 1000.
  if (y + Height() > work.Bottom) SetBounds(Left(), Top(), Width(), work.Bottom - y);
  SetBounds(x, y, Width(), Height());
  fInMenuLoop = true;
  SetVisible(true);
  HandleNeeded();
  // Only the root takes the grabs; sub-menus get their input through it.
  if (fParentMenu == nullptr) {
    SetKeyboardGrab(this);
    SetCaptureControl(this);
  }
  Invalidate();
}

TMenuWindow* TMenuWindow::RootMenu() {
  TMenuWindow* menu = this;
  while (menu->fParentMenu != nullptr) menu = menu->fParentMenu;
  return menu;
}

// A sub-menu without visible items exists but stays hidden, hence the test of Visible.
TMenuWindow* TMenuWindow::DeepestMenu() {
  TMenuWindow* menu = this;
  while (menu->fChildMenu && menu->fChildMenu->Visible()) menu = menu->fChildMenu.get();
  return menu;
}

// Goes on after a hit so that the deepest window wins, as a sub-menu overlaps its parent's edge.
TMenuWindow* TMenuWindow::MenuAt(TPoint AScreen) {
  TMenuWindow* found = nullptr;
  for (TMenuWindow* menu = RootMenu(); menu != nullptr; menu = menu->fChildMenu.get())
    if (menu->Visible() && menu->BoundsRect().Contains(AScreen)) found = menu;
  return found;
}

// Answers -1 on the frame. Separators do have an index here; Choose turns them away.
int TMenuWindow::ItemAt(TPoint AClient) const {
  for (int i = 0; i < ItemCount(); ++i)
    if (fItemRects[static_cast<std::size_t>(i)].Contains(AClient)) return i;
  return -1;
}

void TMenuWindow::Select(int AIndex) {
  if (AIndex < -1 || AIndex >= ItemCount()) AIndex = -1;
  if (fSelected == AIndex) return;
  fSelected = AIndex;
  Invalidate();
}

// ADirection is 1 or -1 and the index wraps: of 4 rows, down from 3 goes to 0. With nothing
// selected, up must be set to the last row, since the formula would give (-1 - 1 + 4) % 4 = 2. At
// most count steps are tried, so a menu of separators alone ends the loop with the selection
// unchanged.
void TMenuWindow::SelectNext(int ADirection) {
  const int count = ItemCount();
  int index = fSelected;
  for (int step = 0; step < count; ++step) {
    index = index < 0 && ADirection < 0 ? count - 1 : (index + ADirection + count) % count;
    if (Choosable(Item(index))) {
      Select(index);
      return;
    }
  }
}

// Replaces any open sub-menu and selects the row even when it has none to open. The answer is null
// for no row, a disabled item or one without children.
TMenuWindow* TMenuWindow::OpenSubMenu(int AIndex) {
  CloseSubMenu();
  Select(AIndex);
  if (AIndex < 0 || !Item(AIndex)->Enabled() || Item(AIndex)->Count() == 0) return nullptr;
  fChildMenu = std::make_unique<TMenuWindow>(Item(AIndex));
  // Must be set before Popup, which reads it for the density and the placing and to leave the
  // grabs with the root.
  fChildMenu->fParentMenu = this;
  const TRect item = ItemRect(AIndex);
  // One frame up and left of the row's right end, so the first row of the sub-menu lines up with
  // the row it opens from.
  fChildMenu->Popup(ClientToScreen(Point(Width() - cFrame, item.Top - cFrame)));
  return fChildMenu.get();
}

// Closes from the innermost window outwards and frees them; code running in one of those windows
// must return straight after.
void TMenuWindow::CloseSubMenu() {
  if (!fChildMenu) return;
  fChildMenu->CloseSubMenu();
  fChildMenu.reset();
}

void TMenuWindow::CloseMenu() { RootMenu()->EndLoop(0); }

// May be called on any window of the chain. The root is looked up first because closing the
// sub-menus can free this one, and from there on only root is used.
void TMenuWindow::EndLoop(int ACommand) {
  TMenuWindow* root = RootMenu();
  root->CloseSubMenu();
  const bool wasOpen = root->fInMenuLoop;
  root->fInMenuLoop = false;
  root->fSelected = -1;
  if (KeyboardGrab() == root) SetKeyboardGrab(nullptr);
  // The press that closed the menu keeps the mouse until its release, which nothing hears.
  if (GetCaptureControl() == root && !root->fEatRelease) SetCaptureControl(nullptr);
  root->SetVisible(false);
  // Closing a menu that is already closed is not reported twice. A choice still is, and so is the
  // empty menu from Popup, which never got as far as opening.
  if (!wasOpen && ACommand == 0 && !root->fItems.empty()) return;
  // Runs a copy of the handler, because the original goes with the window if the handler frees it.
  auto done = root->OnCloseMenu;
  if (done) done(ACommand);  // may free the window
}

// An item with children opens them with the first row selected; any other ends the whole menu with
// its command. Separators and disabled items do nothing and leave the menu open.
void TMenuWindow::Choose(int AIndex) {
  if (AIndex < 0 || AIndex >= ItemCount()) return;
  TMenuItem* item = Item(AIndex);
  if (!Choosable(item) || !item->Enabled()) return;
  if (item->Count() > 0) {
    if (TMenuWindow* child = OpenSubMenu(AIndex)) child->SelectNext(1);
    return;
  }
  EndLoop(item->Command());  // may free this window
}

namespace {
// The bar item next to the open one, by the arrows of the drop-down.
void MoveAlongBar(TMenuWindow* ARoot, int ADirection) {
  TCustomForm* form = ARoot->BarForm;
  if (form == nullptr || form->Menu() == nullptr) return;
  TMenuItem* items = form->Menu()->Items();
  // Steps through visible items only: with 0, 2 and 3 shown and 3 open, right gives (2 + 1 + 3) %
  // 3 = 0, the first item. The position found is turned back into an index among all items for the
  // call.
  std::vector<int> shown;
  for (int i = 0; i < items->Count(); ++i)
    if (items->Items(i)->Visible()) shown.push_back(i);
  if (shown.empty()) return;
  const int current = items->IndexOf(ARoot->ParentItem());
  auto at = std::find(shown.begin(), shown.end(), current);
  int index = at == shown.end() ? 0 : static_cast<int>(at - shown.begin());
  index = (index + ADirection + static_cast<int>(shown.size())) % static_cast<int>(shown.size());
  form->DropDownMenuBarItem(shown[static_cast<std::size_t>(index)], true);
}
}  // namespace

// Runs on the deepest open menu. Left and Escape close one level, Alt and F10 the whole chain;
// Right on an item it can't open moves along the bar, even from within a sub-menu.
void TMenuWindow::MenuKeyDown(std::uint16_t AKey) {
  TMenuWindow* root = RootMenu();
  switch (AKey) {
    case VK_DOWN:
      SelectNext(1);
      return;
    case VK_UP:
      SelectNext(-1);
      return;
    case VK_RIGHT:
      if (fSelected >= 0 && Item(fSelected)->Count() > 0 && Item(fSelected)->Enabled()) {
        if (TMenuWindow* child = OpenSubMenu(fSelected)) child->SelectNext(1);
      } else {
        MoveAlongBar(root, 1);
      }
      return;
    case VK_LEFT:
      if (fParentMenu != nullptr)
        fParentMenu->CloseSubMenu();  // frees this window
      else
        MoveAlongBar(root, -1);
      return;
    case VK_RETURN:
      Choose(fSelected);  // may free this window
      return;
    case VK_ESCAPE:
      if (fParentMenu != nullptr)
        fParentMenu->CloseSubMenu();
      else
        EndLoop(0);
      return;
    case VK_MENU:
    case VK_F10:
      root->EndLoop(0);
      return;
    default:
      return;
  }
}

// The item whose caption has the letter after '&' is chosen.
void TMenuWindow::MenuChar(char16_t AChar) {
  for (int i = 0; i < ItemCount(); ++i)
    if (Choosable(Item(i)) && IsAccel(AChar, Item(i)->Caption())) {
      // The first match wins. A disabled item is selected, but Choose then refuses it and the menu
      // stays open.
      Select(i);
      Choose(i);  // may free this window
      return;
    }
}

void TMenuWindow::MenuMouse(const TMessage& AMessage) {
  // The capture delivers points relative to this window, the root, while the pointer may be over a
  // sub-menu or the bar, so the search is done in screen coordinates.
  const TPoint screen = ClientToScreen(Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam)));
  TMenuWindow* menu = MenuAt(screen);
  if (menu == nullptr) {
    // On the bar the menu came from: another item opens, the same one pressed again closes.
    if (BarForm != nullptr) {
      const int barItem = MenuBarItemAt(*BarForm, screen);
      const int current = BarForm->Menu() != nullptr ? BarForm->Menu()->Items()->IndexOf(fParentItem) : -1;
      if (barItem >= 0 && barItem != current && (AMessage.Msg == WM_MOUSEMOVE || IsPress(AMessage.Msg))) {
        BarForm->DropDownMenuBarItem(barItem, false);
        return;
      }
    }
    if (IsPress(AMessage.Msg)) {
      // Set before EndLoop, which reads it to decide whether to keep the capture until the button
      // comes up.
      fEatRelease = true;
      EndLoop(0);  // may free this window
    }
    return;
  }
  const int index = menu->ItemAt(menu->ScreenToClient(screen));
  if (AMessage.Msg == WM_MOUSEMOVE) {
    // Moving within the selected row does nothing, which spares its open sub-menu from being
    // rebuilt at each move. On the frame the selection stays.
    if (index >= 0 && index != menu->fSelected) {
      if (menu->Item(index)->Count() > 0)
        menu->OpenSubMenu(index);
      else {
        menu->CloseSubMenu();
        menu->Select(index);
      }
    }
    return;
  }
  // Items are chosen on release, so pressing, dragging to an item and letting go works as well as
  // a click.
  if (AMessage.Msg == WM_LBUTTONUP || AMessage.Msg == WM_RBUTTONUP) menu->Choose(index);  // may free this window
}

void TMenuWindow::WndProc(TMessage& AMessage) {
  // Comes before the test of fInMenuLoop, as the release arrives when the menu has already closed;
  // only then is the capture given back.
  if (fEatRelease && (AMessage.Msg == WM_LBUTTONUP || AMessage.Msg == WM_RBUTTONUP || AMessage.Msg == WM_MBUTTONUP)) {
    fEatRelease = false;
    if (GetCaptureControl() == this) SetCaptureControl(nullptr);
    return;
  }
  if (fParentMenu == nullptr && fInMenuLoop) {
    // The wheel is left to the inherited handling.
    if (AMessage.Msg >= WM_MOUSEFIRST && AMessage.Msg <= WM_MOUSELAST && AMessage.Msg != WM_MOUSEWHEEL) {
      MenuMouse(AMessage);
      return;
    }
    switch (AMessage.Msg) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        DeepestMenu()->MenuKeyDown(static_cast<std::uint16_t>(AMessage.WParam));
        return;
      case WM_CHAR:
      case WM_SYSCHAR:
        DeepestMenu()->MenuChar(static_cast<char16_t>(AMessage.WParam));
        return;
      // Releases of keys are dropped while the menu is open, as the presses have done the work.
      case WM_KEYUP:
      case WM_SYSKEYUP:
        return;
      case CM_CANCELMODE:
        EndLoop(0);
        return;
      default:
        break;
    }
  }
  TCustomControl::WndProc(AMessage);
}

void TMenuWindow::Paint() {
  TCanvas& canvas = Canvas();
  const TRect client = ClientRect();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(clMenu);
  canvas.FillRect(client);
  canvas.Brush().SetColor(clBtnShadow);
  canvas.FrameRect(client);
  for (int i = 0; i < ItemCount(); ++i) {
    TMenuItem* item = Item(i);
    const TRect rect = ItemRect(i);
    if (item->IsLine()) {
      const int y = rect.Top + rect.Height() / 2;
      canvas.Pen().SetColor(clBtnShadow);
      canvas.MoveTo(rect.Left + Scaled(cCheckColumn), y);
      canvas.LineTo(rect.Right - 4, y);
      continue;
    }
    const bool selected = i == fSelected;
    // Disabled outranks selected: such a row keeps grey text and gets a frame instead of the
    // highlight.
    TColor text = !item->Enabled() ? clGrayText : selected ? clHighlightText : clMenuText;
    if (selected) {
      canvas.Brush().SetStyle(bsSolid);
      canvas.Brush().SetColor(item->Enabled() ? clHighlight : clMenu);
      canvas.FillRect(rect);
      if (!item->Enabled()) {
        canvas.Brush().SetColor(clBtnShadow);
        canvas.FrameRect(rect);
      }
    }
    const int cy = rect.Top + rect.Height() / 2;
    canvas.Pen().SetColor(text);
    // The dot and the arrow are filled with the text colour, so they follow the highlight and the
    // grey of the row.
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(text);
    if (item->Checked()) {
      // A dot marks the checked item of a radio group, a tick any other.
      const int cx = rect.Left + Scaled(cCheckColumn) / 2;
      if (item->RadioItem())
        canvas.Ellipse(cx - 3, cy - 3, cx + 4, cy + 4);
      else
        canvas.Polyline({Point(cx - 4, cy), Point(cx - 1, cy + 3), Point(cx + 5, cy - 3)});
    }
    if (item->Count() > 0) {
      const int x = rect.Right - Scaled(cArrowColumn) / 2 - 2;
      canvas.Polygon({Point(x, cy - 4), Point(x + 4, cy), Point(x, cy + 4)});
    }
    UseMenuFont(canvas, item, fPixelsPerInch);
    canvas.Font().SetColor(text);
    // A clear brush lets the highlight show behind the text; code that fills must set bsSolid
    // again.
    canvas.Brush().SetStyle(bsClear);
    TRect caption = Rect(rect.Left + Scaled(cCheckColumn), rect.Top, rect.Right - Scaled(cArrowColumn), rect.Bottom);
    // Takes the caption with its '&', which the text drawing turns into the underline. The
    // shortcut below is drawn with tfNoPrefix, so an '&' in it stays as it is.
    canvas.TextRect(caption, item->Caption(), TTextFormat{tfSingleLine, tfVerticalCenter, tfLeft});
    if (item->ShortCut() != 0) {
      TRect shortCut = caption;
      canvas.TextRect(shortCut, ShortCutToText(item->ShortCut()),
                      TTextFormat{tfSingleLine, tfVerticalCenter, tfRight, tfNoPrefix});
    }
  }
}

// The main-menu bar

TRect MenuBarRect(TCustomForm& AForm) {
  // An empty rectangle stands for no bar, and the functions below test for it before they use the
  // form's Menu.
  if (!AForm.HasMenuBar()) return TRect{};
  const TRect edges = AForm.NonClientEdges();
  // The bar is the lowest strip of the top edge, in coordinates of the whole window: with a top
  // edge of 50 and a bar height of 20 it runs from 30 to 50.
  return Rect(edges.Left, edges.Top - GetSystemMetrics(SM_CYMENU), AForm.Width() - edges.Right, edges.Top);
}

std::vector<TRect> MenuBarItemRects(TCustomForm& AForm) {
  std::vector<TRect> rects;
  const TRect strip = MenuBarRect(AForm);
  if (strip.IsEmpty()) return rects;
  TControlCanvas canvas;
  canvas.Font().Assign(&Screen()->MenuFont());
  TMenuItem* items = AForm.Menu()->Items();
  int x = strip.Left;
  for (int i = 0; i < items->Count(); ++i) {
    TMenuItem* item = items->Items(i);
    if (!item->Visible()) {
      // An invisible item gets an empty rectangle, so that positions here stay equal to indices in
      // the menu's Items.
      rects.push_back(TRect{});
      continue;
    }
    // The 14 pixels leave 7 on either side of the caption, which PaintMenuBar centres.
    const int width = canvas.TextWidth(ShownCaption(item->Caption())) + 14;
    rects.push_back(Rect(x, strip.Top, x + width, strip.Bottom));
    x += width;
  }
  return rects;
}

int MenuBarItemAt(TCustomForm& AForm, TPoint AScreen) {
  // Taking off the form's position gives coordinates of the whole window, in which the item
  // rectangles are measured.
  const TPoint at = Point(AScreen.X - AForm.Left(), AScreen.Y - AForm.Top());
  const std::vector<TRect> rects = MenuBarItemRects(AForm);
  for (std::size_t i = 0; i < rects.size(); ++i)
    if (rects[i].Contains(at)) return static_cast<int>(i);
  return -1;
}

// AOpenIndex counts all items, hidden ones included; an index that matches none leaves the bar
// without a highlight.
void PaintMenuBar(TCustomForm& AForm, TCanvas& ACanvas, int AOpenIndex) {
  const TRect strip = MenuBarRect(AForm);
  if (strip.IsEmpty()) return;
  ACanvas.Brush().SetStyle(bsSolid);
  ACanvas.Brush().SetColor(clMenuBar);
  ACanvas.FillRect(strip);
  const std::vector<TRect> rects = MenuBarItemRects(AForm);
  TMenuItem* items = AForm.Menu()->Items();
  ACanvas.Font().Assign(&Screen()->MenuFont());
  for (std::size_t i = 0; i < rects.size(); ++i) {
    TMenuItem* item = items->Items(static_cast<int>(i));
    if (rects[i].IsEmpty()) continue;
    TRect rect = rects[i];
    const bool open = static_cast<int>(i) == AOpenIndex;
    if (open) {
      ACanvas.Brush().SetStyle(bsSolid);
      ACanvas.Brush().SetColor(clHighlight);
      ACanvas.FillRect(rect);
    }
    ACanvas.Font().SetColor(!item->Enabled() ? clGrayText : open ? clHighlightText : clMenuText);
    ACanvas.Brush().SetStyle(bsClear);
    ACanvas.TextRect(rect, item->Caption(), TTextFormat{tfSingleLine, tfVerticalCenter, tfCenter});
  }
}

}  // namespace kx
