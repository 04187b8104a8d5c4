/*
 * Builds, draws and runs popup menus made from a tree of client items. A bar asks its manager's
 * style for a control class per visible item, creates the controls, stacks them and sizes itself
 * around them. A popup adds a menu loop: the root popup holds the keyboard and mouse and hands
 * input to the popup concerned, and each popup owns the sub-menu opened from it. Closing a
 * sub-menu frees it, and the exit event may free the root, so code that closes or executes must
 * not touch the popup afterwards. The styles have to be initialised before a manager is created
 * for it to find its default.
 */
#include "platform/ui/ActionBarPopup.h"

#include <algorithm>
#include <utility>

#include "platform/gfx/ImgList.h"
#include "platform/gfx/TextLayout.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"
#include "platform/ui/InputGrab.h"
#include "platform/ui/Messages.h"

namespace kx {

// Client items

TActionClients::~TActionClients() = default;

// Items are held through unique_ptr, so the returned address stays good while the list grows. The
// list keeps ownership, and the pointer ends with Delete, Clear or the list itself.
TActionClientItem* TActionClients::Add() {
  fItems.push_back(std::make_unique<TActionClientItem>(this));
  return fItems.back().get();
}

void TActionClients::Delete(int AIndex) {
  if (AIndex < 0 || AIndex >= Count()) throw EListError(u"List index out of bounds (" + IntToStr(AIndex) + u")");
  fItems.erase(fItems.begin() + AIndex);
}

void TActionClients::Clear() { fItems.clear(); }

// Compares addresses, not contents; an item from another list gives -1.
int TActionClients::IndexOf(const TActionClientItem* AItem) const {
  for (std::size_t i = 0; i < fItems.size(); ++i)
    if (fItems[i].get() == AItem) return static_cast<int>(i);
  return -1;
}

// Colour maps and styles

const TClassInfo& TCustomActionBarColorMap::StaticClassInfo() {
  // Built on the first call rather than at program start, so the parent's class info is made
  // before this one whatever the order in which files are initialised.
  static const TClassInfo info(u"TCustomActionBarColorMap", &TComponent::StaticClassInfo());
  return info;
}

const TClassInfo& TXPColorMap::StaticClassInfo() {
  static const TClassInfo info(u"TXPColorMap", &TCustomActionBarColorMap::StaticClassInfo());
  return info;
}

TXPColorMap::TXPColorMap(TComponent* AOwner) : TCustomActionBarColorMap(AOwner) {
  Color = clWindow;
  MenuColor = clWindow;
  SelectedColor = TColor(0xEED2C1);
  SelectedFontColor = clMenuText;
  FrameColor = TColor(0x808080);
  BtnFrameColor = TColor(0xC56A31);
}

TCustomActionControlClass TActionBarStyleEx::GetControlClass(TCustomActionBar* ActionBar, TActionClientItem*) {
  if (dynamic_cast<TCustomActionPopupMenu*>(ActionBar) != nullptr) return TXPStyleMenuItem::Class();
  return TXPStyleMenuItem::Class();
}

TCustomActionBarColorMap* TActionBarStyleEx::CreateColorMap(TComponent* AOwner) { return new TXPColorMap(AOwner); }

TCustomActionControlClass TPlatformDefaultStyleActionBars::GetControlClass(TCustomActionBar* ActionBar,
                                                                          TActionClientItem* AnItem) {
  // Popup menus, descendants included, get the themed item; other bars, or a null one, take the
  // inherited answer.
  if (dynamic_cast<TCustomActionPopupMenu*>(ActionBar) != nullptr) return TThemedMenuItem::Class();
  return TActionBarStyleEx::GetControlClass(ActionBar, AnItem);
}

// The list stores plain pointers and owns nothing, so a style must be removed before it is
// destroyed. Adding the same style twice keeps one entry.
void TActionBarStyleList::Add(TActionBarStyleEx* AStyle) {
  if (std::find(fStyles.begin(), fStyles.end(), AStyle) == fStyles.end()) fStyles.push_back(AStyle);
}

void TActionBarStyleList::Remove(TActionBarStyleEx* AStyle) {
  fStyles.erase(std::remove(fStyles.begin(), fStyles.end(), AStyle), fStyles.end());
}

// Ignores case and returns the first match in the order of registration, or null.
TActionBarStyleEx* TActionBarStyleList::Find(StringView AName) const {
  for (TActionBarStyleEx* style : fStyles)
    if (SameText(style->GetStyleName(), AName)) return style;
  return nullptr;
}

namespace {
// The list points at the two styles beside it, so they are kept in one object and go away
// together.
struct TRegisteredStyles {
  TActionBarStyleList List;
  TPlatformDefaultStyleActionBars PlatformDefault;
  TXPStyleActionBars XP;
};
// Empty before InitializeActionBarStyles and again after FinalizeActionBarStyles, which is why
// ActionBarStyles can return null.
std::unique_ptr<TRegisteredStyles>& RegisteredStyles() {
  static std::unique_ptr<TRegisteredStyles> styles;
  return styles;
}
}  // namespace

TActionBarStyleList* ActionBarStyles() { return RegisteredStyles() ? &RegisteredStyles()->List : nullptr; }

String DefaultActionBarStyle() { return String(SPlatformDefaultStyle); }

void InitializeActionBarStyles() {
  // A repeated call keeps the existing styles, so pointers already handed out stay valid.
  if (RegisteredStyles()) return;
  RegisteredStyles() = std::make_unique<TRegisteredStyles>();
  RegisteredStyles()->List.Add(&RegisteredStyles()->PlatformDefault);
  RegisteredStyles()->List.Add(&RegisteredStyles()->XP);
}

// A manager keeps a plain pointer to its style, so bars must not ask for control classes through a
// manager that still refers to a style destroyed here.
void FinalizeActionBarStyles() { RegisteredStyles().reset(); }

// Action manager

const TClassInfo& TActionManager::StaticClassInfo() {
  static const TClassInfo info(u"TActionManager", &TCustomActionList::StaticClassInfo());
  return info;
}

TActionManager::TActionManager(TComponent* AOwner) : TCustomActionList(AOwner) {
  // Looked up once, at construction. A manager made before the styles exist does not pick the
  // default up later by itself, and a bar whose manager has no style falls back to the XP item.
  if (ActionBarStyles() != nullptr) fStyle = ActionBarStyles()->Find(DefaultActionBarStyle());
}

TActionManager::~TActionManager() { ClearActionBars(); }

// The manager owns the new entry and the bar only refers to it. With a null bar the entry is still
// added, just not linked.
TActionBarItem* TActionManager::AddActionBar(TCustomActionBar* ABar) {
  fActionBars.push_back(std::make_unique<TActionBarItem>());
  TActionBarItem* item = fActionBars.back().get();
  item->ActionBar = ABar;
  if (ABar != nullptr) {
    ABar->SetActionManager(this);
    ABar->SetActionClient(item);
  }
  return item;
}

void TActionManager::ClearActionBars() { fActionBars.clear(); }

// Action bar

const TClassInfo& TCustomActionBar::StaticClassInfo() {
  static const TClassInfo info(u"TCustomActionBar", &TCustomControl::StaticClassInfo());
  return info;
}

TCustomActionBar::TCustomActionBar(TComponent* AOwner) : TCustomControl(AOwner) {}

TCustomActionBar::~TCustomActionBar() { ClearItemControls(); }

TActionBarStyleEx* TCustomActionBar::Style() const {
  return fActionManager != nullptr ? fActionManager->Style() : nullptr;
}

TCustomActionControlClass TCustomActionBar::GetControlClass(TActionClientItem* AnItem) {
  TActionBarStyleEx* style = Style();
  TCustomActionControlClass result =
      style != nullptr ? style->GetControlClass(this, AnItem) : TXPStyleMenuItem::Class();
  // The event has the last word and may replace the class or set it to null, in which case
  // RecreateControls makes no control for the item.
  if (OnGetControlClass) OnGetControlClass(this, AnItem, result);
  return result;
}

// The controls are created without an owner, so the bar has to delete them itself. Each control's
// destructor also clears the link its client item holds to it.
void TCustomActionBar::ClearItemControls() {
  for (TCustomActionControl* control : fItemControls) delete control;
  fItemControls.clear();
}

// Hidden items and items without a usable class get no control, so positions in fItemControls can
// differ from those in the client list: with items A, hidden B and C, entry 1 is the control for
// C. Pointers to earlier controls are invalid after this call.
void TCustomActionBar::RecreateControls() {
  ClearItemControls();
  if (fActionClient == nullptr) return;
  TActionClients& clients = fActionClient->Items();
  for (int i = 0; i < clients.Count(); ++i) {
    TActionClientItem* item = clients.Items(i);
    if (!item->Visible) continue;
    TCustomActionControlClass controlClass = GetControlClass(item);
    if (controlClass == nullptr || !controlClass->Create) continue;
    TCustomActionControl* control = controlClass->Create(nullptr);
    control->SetActionClient(item);
    control->SetParent(this);
    fItemControls.push_back(control);
  }
  AlignItems();
}

// Takes the bar's client coordinates. Null means the point is on the frame or outside the items.
TCustomActionControl* TCustomActionBar::FindItemAt(TPoint APoint) const {
  for (TCustomActionControl* control : fItemControls)
    if (control->BoundsRect().Contains(APoint)) return control;
  return nullptr;
}

// Uses only the size of the incoming bounds and puts the item below the previous one. AlignItems
// sets fNextTop to 0 before the first call, and the calls must follow item order.
void TCustomActionBar::PositionItem(TCustomActionControl*, TRect& ABounds) {
  ABounds = Bounds(0, fNextTop, ABounds.Width(), ABounds.Height());
  fNextTop = ABounds.Bottom;
}

// The first pass measures, the second gives every item the greatest width. With border 1 and items
// of 80x20 and 120x20, the items land at (1,1)-(121,21) and (1,21)-(121,41), and an auto-sized bar
// becomes 122x42.
void TCustomActionBar::AlignItems() {
  int width = 0;
  for (TCustomActionControl* control : fItemControls) {
    control->CalcBounds();
    width = std::max(width, control->Width());
  }
  fNextTop = 0;
  BeginLayout();
  TRect extent;
  for (TCustomActionControl* control : fItemControls) {
    TRect bounds = Bounds(0, 0, width, control->Height());
    PositionItem(control, bounds);
    // The items stand inside the bar's frame.
    bounds = Bounds(bounds.Left + fBorder, bounds.Top + fBorder, bounds.Width(), bounds.Height());
    control->SetBoundsRect(bounds);
    extent.Right = std::max(extent.Right, bounds.Right);
    extent.Bottom = std::max(extent.Bottom, bounds.Bottom);
  }
  // At least 1 by 1, so a bar with neither items nor border does not end up with an empty size.
  if (AutoSize) SetBounds(Left(), Top(), std::max(extent.Right + fBorder, 1), std::max(extent.Bottom + fBorder, 1));
}

void TCustomActionBar::Paint() {
  TCanvas& canvas = Canvas();
  canvas.Brush().SetColor(fColorMap != nullptr ? fColorMap->MenuColor : clMenu);
  canvas.FillRect(ClientRect());
  if (fColorMap != nullptr) {
    canvas.Brush().SetColor(fColorMap->FrameColor);
    canvas.FrameRect(ClientRect());
  }
}

// Item controls

const TClassInfo& TCustomActionControl::StaticClassInfo() {
  static const TClassInfo info(u"TCustomActionControl", &TGraphicControl::StaticClassInfo());
  return info;
}

TCustomActionControl::TCustomActionControl(TComponent* AOwner) : TGraphicControl(AOwner) {}

TCustomActionControl::~TCustomActionControl() {
  // The link is cleared only if it still points here, because the client item may since have been
  // given to another control.
  if (fActionClient != nullptr && fActionClient->Control == this) fActionClient->Control = nullptr;
}

void TCustomActionControl::SetActionClient(TActionClientItem* AValue) {
  if (fActionClient != nullptr && fActionClient->Control == this) fActionClient->Control = nullptr;
  fActionClient = AValue;
  if (fActionClient != nullptr) fActionClient->Control = this;
}

// Null without a parent or under a parent that is not an action bar; the painting code then falls
// back to system colours.
TCustomActionBar* TCustomActionControl::ActionBar() const { return dynamic_cast<TCustomActionBar*>(Parent()); }

void TCustomActionControl::SetSelected(bool AValue) {
  if (fSelected == AValue) return;
  fSelected = AValue;
  Invalidate();
}

// An item without an action counts as enabled, whereas IsChecked takes the same case as unchecked.
bool TCustomActionControl::IsEnabled() const {
  auto* action = dynamic_cast<TCustomAction*>(Action());
  return action == nullptr || action->Enabled();
}

bool TCustomActionControl::IsChecked() const {
  auto* action = dynamic_cast<TCustomAction*>(Action());
  return action != nullptr && action->Checked();
}

// AIndex is set even when no list is returned, and it is not checked against the list's size, so
// callers test the list and the range before drawing.
TCustomImageList* TCustomActionControl::FindImageList(bool, int& AIndex) const {
  AIndex = fActionClient != nullptr ? fActionClient->ImageIndex : -1;
  TCustomActionBar* bar = ActionBar();
  return bar != nullptr && bar->ActionManager() != nullptr ? bar->ActionManager()->Images() : nullptr;
}

bool TCustomActionControl::HasGlyph() const {
  int index = -1;
  TCustomImageList* images = FindImageList(true, index);
  return images != nullptr && index >= 0 && index < images->Count();
}

// The size comes from the manager's list even for an item without an image, so glyphs and check
// marks share one box; 16 by 16 stands in when there is no list.
TSize TCustomActionControl::GetImageSize() const {
  TCustomActionBar* bar = ActionBar();
  TCustomImageList* images =
      bar != nullptr && bar->ActionManager() != nullptr ? bar->ActionManager()->Images() : nullptr;
  return images != nullptr ? TSize{images->Width(), images->Height()} : TSize{16, 16};
}

void TCustomActionControl::CalcBounds() {
  TControlCanvas canvas;
  canvas.SetControl(this);
  const TSize text = canvas.TextExtent(ItemCaption());
  // Changes the size and keeps the position: text of 50x13 gives 58x19. AlignItems later widens
  // the control to match its neighbours.
  SetBounds(Left(), Top(), text.cx + 8, text.cy + 6);
}

TColor TCustomActionControl::FontColor() const {
  TCustomActionBar* bar = ActionBar();
  TCustomActionBarColorMap* map = bar != nullptr ? bar->ColorMap() : nullptr;
  // Disabled wins over selected, so a greyed item keeps its grey text while the selection is on
  // it.
  if (!IsEnabled()) return map != nullptr ? map->DisabledFontColor : clGrayText;
  if (fSelected) return map != nullptr ? map->SelectedFontColor : clHighlightText;
  return map != nullptr ? map->FontColor : clMenuText;
}

void TCustomActionControl::DrawBackground(TRect& ARect) {
  TCustomActionBar* bar = ActionBar();
  TCustomActionBarColorMap* map = bar != nullptr ? bar->ColorMap() : nullptr;
  TColor color = map != nullptr ? map->MenuColor : clMenu;
  // The keyboard can select a disabled item, which then keeps the plain menu colour and gets no
  // frame.
  if (fSelected && IsEnabled()) color = map != nullptr ? map->SelectedColor : clHighlight;
  Canvas().Brush().SetColor(color);
  Canvas().FillRect(ARect);
  if (fSelected && IsEnabled() && map != nullptr) {
    Canvas().Brush().SetColor(map->BtnFrameColor);
    Canvas().FrameRect(ARect);
  }
}

void TCustomActionControl::DrawGlyph(TPoint ALocation) {
  int index = -1;
  TCustomImageList* images = FindImageList(IsEnabled(), index);
  // An image takes precedence: a checked item that has one shows no tick or dot from here.
  if (images != nullptr && index >= 0 && index < images->Count()) {
    images->Draw(Canvas(), ALocation.X, ALocation.Y, index, IsEnabled());
    return;
  }
  // The system's mark of a checked item without an image: a dot for a radio item of a group,
  // else a tick.
  if (!IsChecked()) return;
  auto* action = dynamic_cast<TCustomAction*>(Action());
  const TSize box = GetImageSize();
  // The mark is centred in the image box. At x 4 with a 16 pixel box cx is 12, and the dot runs
  // from 9 to 16.
  const int cx = ALocation.X + box.cx / 2;
  const int cy = ALocation.Y + box.cy / 2;
  Canvas().Pen().SetColor(FontColor());
  // DrawText sets a clear brush on this canvas; with that style the dot would come out hollow.
  Canvas().Brush().SetStyle(bsSolid);
  Canvas().Brush().SetColor(FontColor());
  if (action != nullptr && action->GroupIndex() > 0)
    Canvas().Ellipse(cx - 3, cy - 3, cx + 4, cy + 4);
  else
    Canvas().Polyline({Point(cx - 4, cy), Point(cx - 1, cy + 3), Point(cx + 5, cy - 3)});
}

// Serves both the caption and the shortcut text, so a default item has both in bold. CalcBounds of
// the menu item measures with the same font choice, and the two have to stay in step or text no
// longer fits.
void TCustomActionControl::DrawText(TRect& ARect, unsigned& AFlags, const String& AText) {
  Canvas().Font().Assign(&Screen()->MenuFont());
  if (fActionClient != nullptr && fActionClient->Default) {
    TFontStyles style = Canvas().Font().Style();
    style.Include(fsBold);
    Canvas().Font().SetStyle(style);
  }
  Canvas().Font().SetColor(FontColor());
  // A clear brush lets the highlight drawn earlier show through behind the letters.
  Canvas().Brush().SetStyle(bsClear);
  Canvas().TextRect(ARect, AText, TextFormatOf(AFlags));
}

void TCustomActionControl::DrawSubMenuGlyph() {
  // In an item 200 wide the arrow spans 188 to 192, while Paint ends the shortcut text at 180, so
  // the two do not meet.
  const int x = Width() - 12;
  const int y = Height() / 2;
  Canvas().Pen().SetColor(FontColor());
  Canvas().Brush().SetColor(FontColor());
  Canvas().Polygon({Point(x, y - 4), Point(x + 4, y), Point(x, y + 4)});
}

void TCustomActionControl::DrawSeparator(const TRect& ARect) {
  const int y = ARect.Top + ARect.Height() / 2;
  Canvas().Pen().SetColor(clBtnShadow);
  Canvas().MoveTo(ARect.Left + TCustomMenuItem::cGlyphColumn, y);
  Canvas().LineTo(ARect.Right - 2, y);
}

void TCustomActionControl::Paint() {
  TRect rect = ClientRect();
  TCustomActionBar* bar = ActionBar();
  TCustomActionBarColorMap* map = bar != nullptr ? bar->ColorMap() : nullptr;
  Canvas().Brush().SetColor(map != nullptr ? map->MenuColor : clMenu);
  Canvas().FillRect(rect);
  // A separator leaves before DrawBackground, so it is never drawn highlighted.
  if (fActionClient != nullptr && fActionClient->Separator()) {
    DrawSeparator(rect);
    return;
  }
  TRect back = rect;
  DrawBackground(back);
  const TSize image = GetImageSize();
  DrawGlyph(Point(4, (Height() - image.cy) / 2));
  TRect text = Rect(TCustomMenuItem::cGlyphColumn, 0, Width() - 4, Height());
  // DrawText takes the rectangle and flags by reference and may change them, hence separate
  // variables for the caption and the shortcut.
  unsigned flags = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
  DrawText(text, flags, ItemCaption());
  if (fActionClient != nullptr && fActionClient->ShortCut != 0) {
    TRect shortCut = Rect(TCustomMenuItem::cGlyphColumn, 0, Width() - 20, Height());
    unsigned right = DT_SINGLELINE | DT_VCENTER | DT_RIGHT;
    DrawText(shortCut, right, ShortCutToText(fActionClient->ShortCut));
  }
  if (fActionClient != nullptr && fActionClient->HasItems()) DrawSubMenuGlyph();
}

const TClassInfo& TCustomMenuItem::StaticClassInfo() {
  static const TClassInfo info(u"TCustomMenuItem", &TCustomActionControl::StaticClassInfo());
  return info;
}

void TCustomMenuItem::CalcBounds() {
  if (ActionClient() != nullptr && ActionClient()->Separator()) {
    // The width is only a minimum, as AlignItems stretches the line to the widest item. A height
    // of 9 puts the line at y 4.
    SetBounds(Left(), Top(), cGlyphColumn + 8, 9);
    return;
  }
  TControlCanvas canvas;
  canvas.Font().Assign(&Screen()->MenuFont());
  if (ActionClient() != nullptr && ActionClient()->Default) {
    TFontStyles style = canvas.Font().Style();
    style.Include(fsBold);
    canvas.Font().SetStyle(style);
  }
  const TSize text = canvas.TextExtent(ItemCaption());
  // Adds up what Paint lays out. A caption of 60 and a shortcut of 40 give cGlyphColumn + 60 + 16
  // + 40 + 16 + 16, that is cGlyphColumn + 148. The shortcut then starts at cGlyphColumn + 88, 28
  // pixels after the caption.
  int width = cGlyphColumn + text.cx + 16;
  if (ActionClient() != nullptr && ActionClient()->ShortCut != 0)
    width += canvas.TextWidth(ShortCutToText(ActionClient()->ShortCut)) + 16;
  width += 16;
  const TSize image = GetImageSize();
  SetBounds(Left(), Top(), width, std::max(text.cy + 8, image.cy + 4));
}

const TClassInfo& TXPStyleMenuItem::StaticClassInfo() {
  static const TClassInfo info(u"TXPStyleMenuItem", &TCustomMenuItem::StaticClassInfo());
  return info;
}

TCustomActionControlClass TXPStyleMenuItem::Class() {
  // One static record per class, so the pointer handed out stays valid after the call. Its Create
  // makes the control without the bar having to know the concrete type.
  static const TActionControlClassInfo info{u"TXPStyleMenuItem",
                                            [](TComponent* AOwner) { return new TXPStyleMenuItem(AOwner); }};
  return &info;
}

const TClassInfo& TThemedMenuItem::StaticClassInfo() {
  static const TClassInfo info(u"TThemedMenuItem", &TCustomMenuItem::StaticClassInfo());
  return info;
}

TCustomActionControlClass TThemedMenuItem::Class() {
  static const TActionControlClassInfo info{u"TThemedMenuItem",
                                            [](TComponent* AOwner) { return new TThemedMenuItem(AOwner); }};
  return &info;
}

// Popup menus

const TClassInfo& TCustomActionPopupMenu::StaticClassInfo() {
  static const TClassInfo info(u"TCustomActionPopupMenu", &TCustomActionBar::StaticClassInfo());
  return info;
}

const TClassInfo& TXPStylePopupMenu::StaticClassInfo() {
  static const TClassInfo info(u"TXPStylePopupMenu", &TCustomActionPopupMenu::StaticClassInfo());
  return info;
}

TCustomActionPopupMenu::TCustomActionPopupMenu(TComponent* AOwner) : TCustomActionBar(AOwner) {
  Orientation = boTopToBottom;
  // AutoSize lets AlignItems fit the window to its items, and the border of 1 leaves room for the
  // frame that Paint draws.
  AutoSize = true;
  fBorder = 1;
  SetVisible(false);
}

TCustomActionPopupMenu::~TCustomActionPopupMenu() {
  // Input is released first, so that no message is sent to a popup being destroyed. The child goes
  // before the item controls because its fParentControl points at one of them.
  if (KeyboardGrab() == this) SetKeyboardGrab(nullptr);
  if (GetCaptureControl() == this) SetCaptureControl(nullptr);
  fChildMenu.reset();
  ClearItemControls();
}

TCustomActionPopupMenu* TCustomActionPopupMenu::RootMenu() {
  TCustomActionPopupMenu* menu = this;
  while (menu->fParentMenu != nullptr) menu = menu->fParentMenu;
  return menu;
}

// Takes screen coordinates. Controls from an earlier showing are reused and only realigned, so
// after a change of the client items RecreateControls has to be called. PositionPopup comes after
// the layout, when the size is known.
void TCustomActionPopupMenu::Popup(int X, int Y) {
  SetBounds(X, Y, Width(), Height());
  if (ItemCount() == 0) RecreateControls();
  else AlignItems();
  PositionPopup();
  fInMenuLoop = true;
  SetVisible(true);
  // A window of its own on the screen, holding the keyboard and the mouse while the loop runs.
  HandleNeeded();
  // Sub-menus take no grab of their own; their input arrives through the root's WndProc.
  if (fParentMenu == nullptr) {
    SetKeyboardGrab(this);
    SetCaptureControl(this);
  }
}

void TCustomActionPopupMenu::CreateParams(TCreateParams& AParams) {
  TCustomActionBar::CreateParams(AParams);
  // The style is replaced outright, while the other two keep the inherited bits. With
  // WS_EX_NOACTIVATE a click on the popup does not activate it, so keys have to come through the
  // keyboard grab.
  AParams.Style = WS_POPUP | WS_CLIPCHILDREN;
  AParams.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  AParams.WindowClassStyle |= CS_SAVEBITS;
}

// Walks from the root to the deepest popup and keeps the last hit, so a sub-menu overlapping its
// parent wins.
TCustomActionPopupMenu* TCustomActionPopupMenu::PopupAt(TPoint AScreen) {
  TCustomActionPopupMenu* found = nullptr;
  for (TCustomActionPopupMenu* menu = RootMenu(); menu != nullptr; menu = menu->fChildMenu.get())
    if (menu->Visible() && menu->BoundsRect().Contains(AScreen)) found = menu;
  return found;
}

// The root holds the mouse: each message goes to the popup under the pointer. A press outside
// all of them ends the loop; a release on an item executes it.
void TCustomActionPopupMenu::MenuMouse(TMessage& AMessage) {
  // The coordinates are relative to the root, which has the capture, so they go to screen
  // coordinates first and then into the popup that was hit.
  const TPoint screen = ClientToScreen(Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam)));
  TCustomActionPopupMenu* menu = PopupAt(screen);
  // The second of two quick presses arrives as a double-click message, so it has to count as a
  // press too.
  const bool press = AMessage.Msg == WM_LBUTTONDOWN || AMessage.Msg == WM_RBUTTONDOWN ||
                     AMessage.Msg == WM_LBUTTONDBLCLK || AMessage.Msg == WM_RBUTTONDBLCLK;
  if (menu == nullptr) {
    if (press) CloseMenu();  // may free this popup
    return;
  }
  TCustomActionControl* item = menu->FindItemAt(menu->ScreenToClient(screen));
  if (AMessage.Msg == WM_MOUSEMOVE) {
    // Moving within the selected item does nothing; otherwise its sub-menu would be closed and
    // rebuilt with each mouse move. Going back to the item that opened a sub-menu also leaves it
    // open.
    if (item != nullptr && item != menu->fSelected) {
      if (item->ActionClient() != nullptr && item->ActionClient()->HasItems())
        menu->OpenSubMenu(item);
      else {
        menu->CloseSubMenu();
        menu->SelectItem(item);
      }
      menu->Invalidate();
    }
    return;
  }
  if (AMessage.Msg == WM_LBUTTONUP || AMessage.Msg == WM_RBUTTONUP) menu->ExecuteItem(item);  // may free it
}

void TCustomActionPopupMenu::WndProc(TMessage& AMessage) {
  // Only the root intercepts, and only while the loop runs. Messages handled here do not reach the
  // base class; the mouse wheel does.
  if (fParentMenu == nullptr && fInMenuLoop) {
    if (AMessage.Msg >= WM_MOUSEFIRST && AMessage.Msg <= WM_MOUSELAST && AMessage.Msg != WM_MOUSEWHEEL) {
      MenuMouse(AMessage);
      return;
    }
    if (AMessage.Msg == WM_KEYDOWN || AMessage.Msg == WM_SYSKEYDOWN) {
      // The deepest open popup has the keys.
      TCustomActionPopupMenu* menu = this;
      while (menu->fChildMenu) menu = menu->fChildMenu.get();
      // The call may free popups, the root included, so the method returns without touching a
      // member.
      menu->MenuKeyDown(static_cast<std::uint16_t>(AMessage.WParam));
      return;
    }
    if (AMessage.Msg == WM_CHAR) {
      TCustomActionPopupMenu* menu = this;
      while (menu->fChildMenu) menu = menu->fChildMenu.get();
      menu->HotKey(static_cast<char16_t>(AMessage.WParam));
      return;
    }
    if (AMessage.Msg == WM_KEYUP || AMessage.Msg == WM_SYSKEYUP) return;
  }
  TCustomActionBar::WndProc(AMessage);
}

// The item whose caption has the letter after '&' runs (or opens its sub-menu).
void TCustomActionPopupMenu::HotKey(char16_t AChar) {
  const String key = AnsiUpperCase(String(1, AChar));
  for (int i = 0; i < ItemCount(); ++i) {
    TCustomActionControl* item = ItemControls(i);
    const String caption = item->ItemCaption();
    // Looks for the first single '&' and skips doubled ones. In "Save && E&xit" the pair at 5 and
    // 6 is passed over and the '&' at 9 makes X the key. A '&' at the very end is ignored.
    for (std::size_t at = 0; at + 1 < caption.size(); ++at) {
      if (caption[at] != u'&') continue;
      if (caption[at + 1] == u'&') {
        ++at;
        continue;
      }
      if (AnsiUpperCase(String(1, caption[at + 1])) == key) {
        SelectItem(item);
        ExecuteItem(item);  // may free this popup
        return;
      }
      // Only the first mark of a caption counts; if it does not match, the next item is tried.
      break;
    }
  }
}

// Closes the deepest popup first, then frees the child, so pointers to popups below this one are
// invalid afterwards.
void TCustomActionPopupMenu::CloseSubMenu() {
  if (!fChildMenu) return;
  fChildMenu->CloseSubMenu();
  fChildMenu.reset();
}

void TCustomActionPopupMenu::CloseMenu() {
  TCustomActionPopupMenu* root = RootMenu();
  // Called on a sub-menu, this frees the very object the method runs on, so everything below goes
  // through the local root.
  root->CloseSubMenu();
  if (!root->fInMenuLoop) return;
  // Cleared before the rest, so that a nested or second CloseMenu returns at the check above and
  // the exit event fires once per loop.
  root->fInMenuLoop = false;
  if (KeyboardGrab() == root) SetKeyboardGrab(nullptr);
  if (GetCaptureControl() == root) SetCaptureControl(nullptr);
  root->SetVisible(false);
  // A copy is called because the handler may free the root, and the event member with it.
  auto exitEvent = root->OnExitMenuLoop;
  if (exitEvent) exitEvent(root);
}

// Keeps at most one item highlighted; null clears the selection.
void TCustomActionPopupMenu::SelectItem(TCustomActionControl* AItem) {
  if (fSelected == AItem) return;
  if (fSelected != nullptr) fSelected->SetSelected(false);
  fSelected = AItem;
  if (fSelected != nullptr) fSelected->SetSelected(true);
}

TCustomActionPopupMenu* TCustomActionPopupMenu::CreatePopup(TCustomActionControl*) {
  // Created without an owner: OpenSubMenu puts the result in fChildMenu, which then owns it.
  return new TXPStylePopupMenu(nullptr);
}

void TCustomActionPopupMenu::DoPopup(TCustomActionControl*) {}

// AItem must belong to this popup, since the old sub-menu and its controls are freed first.
// Returns the opened child, or null when the item has nothing to open.
TCustomActionPopupMenu* TCustomActionPopupMenu::OpenSubMenu(TCustomActionControl* AItem) {
  CloseSubMenu();
  if (AItem == nullptr || AItem->ActionClient() == nullptr) return nullptr;
  SelectItem(AItem);
  // Runs before HasItems is asked, so items added at this point still count.
  DoPopup(AItem);
  if (!AItem->ActionClient()->HasItems()) return nullptr;
  fChildMenu.reset(CreatePopup(AItem));
  TCustomActionPopupMenu* child = fChildMenu.get();
  // The links, manager, colour map and event must be in place before RecreateControls, which uses
  // the manager's style and the event to choose the control classes.
  child->fParentMenu = this;
  child->fParentControl = AItem;
  child->SetActionManager(ActionManager());
  child->SetColorMap(ColorMap());
  child->OnGetControlClass = OnGetControlClass;
  child->AnimationStyle = AnimationStyle;
  child->SetActionClient(AItem->ActionClient());
  child->RecreateControls();
  // The child starts at the item's top right corner; AlignItems then settles its size before
  // PositionPopup runs.
  const TPoint at = AItem->ClientToScreen(Point(AItem->Width(), 0));
  child->SetBounds(at.X, at.Y, child->Width(), child->Height());
  child->AlignItems();
  child->PositionPopup();
  child->fInMenuLoop = true;
  child->SetVisible(true);
  child->HandleNeeded();
  return child;
}

// Runs the action at once, while the menu is still open, and returns an empty function. A function
// returned instead would run after the menu has closed, so it must not rely on the popup.
std::function<void()> TCustomActionPopupMenu::ExecAction(TActionClientItem* AItem) {
  if (AItem->Action != nullptr) AItem->Action->Execute();
  return {};
}

void TCustomActionPopupMenu::ExecuteItem(TCustomActionControl* AItem) {
  // A disabled item does nothing, not even open its sub-menu. Null is accepted, so callers can
  // pass the result of a failed hit test or an empty selection.
  if (AItem == nullptr || AItem->ActionClient() == nullptr || !AItem->IsEnabled()) return;
  if (AItem->ActionClient()->HasItems()) {
    OpenSubMenu(AItem);
    return;
  }
  if (AItem->ActionClient()->Separator()) return;
  // Held in a local variable, so it outlives the popup that CloseMenu may free.
  std::function<void()> command = ExecAction(AItem->ActionClient());
  CloseMenu();  // may free this popup
  if (command) command();
}

void TCustomActionPopupMenu::SelectNext(int ADirection) {
  const int count = ItemCount();
  if (count == 0) return;
  int index = -1;
  for (int i = 0; i < count; ++i)
    if (ItemControls(i) == fSelected) index = i;
  // Wraps round: of 3 items, 2 goes down to (2 + 1 + 3) % 3 = 0, and 0 goes up to 2. With no
  // selection, down gives 0, while up needs its own case, as the formula would give 1. Separators
  // are skipped and disabled items are not; at most count steps are made, so a menu of separators
  // ends the loop.
  for (int step = 0; step < count; ++step) {
    index = index < 0 && ADirection < 0 ? count - 1 : (index + ADirection + count) % count;
    TCustomActionControl* control = ItemControls(index);
    if (control->ActionClient() != nullptr && !control->ActionClient()->Separator()) {
      SelectItem(control);
      return;
    }
  }
}

void TCustomActionPopupMenu::MenuKeyDown(std::uint16_t AKey) { DoMenuKey(AKey); }

void TCustomActionPopupMenu::DoMenuKey(std::uint16_t& AKey) {
  switch (AKey) {
    case VK_DOWN:
      SelectNext(1);
      break;
    case VK_UP:
      SelectNext(-1);
      break;
    case VK_RIGHT:
      if (fSelected != nullptr && fSelected->ActionClient() != nullptr && fSelected->ActionClient()->HasItems()) {
        TCustomActionPopupMenu* child = OpenSubMenu(fSelected);
        // Opened by key, the sub-menu starts with its first item selected; opened by the mouse, it
        // starts with none.
        if (child != nullptr) child->SelectNext(1);
      }
      break;
    case VK_LEFT:
      if (fParentMenu != nullptr) fParentMenu->CloseSubMenu();  // frees this popup
      break;
    case VK_RETURN:
      ExecuteItem(fSelected);
      break;
    case VK_ESCAPE:
      // Escape goes back one level and ends the loop only at the root, whereas Left does nothing
      // there.
      if (fParentMenu != nullptr) fParentMenu->CloseSubMenu();
      else CloseMenu();
      break;
    // As the kernel's menus: Alt and F10 leave the whole menu.
    case VK_MENU:
    case VK_F10:
      CloseMenu();
      break;
    default:
      break;
  }
}

}  // namespace kx
