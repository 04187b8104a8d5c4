/*
 * Shows a popup menu as an action-bar popup instead of a native one. Popup builds a bar from the
 * menu items, LoadMenu turns one level of them into action clients, and deeper levels are loaded
 * when they open. A chosen item travels back as a command number, which is looked up in the list
 * of live menus. The themed item class draws glyphs, check marks and arrows from a system image
 * list when a custom style is active, and otherwise leaves the work to its base class. An opened
 * popup lives until its finalizer runs, on leaving the menu loop or in the menu's destructor.
 */
#include "dialogs/uKCLPopupMenu.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/iTollanStyleManagerACe.h"
#include "controls/iDPIScaling.h"
#include "controls/uKCLImageList.h"
#include "controls/uKCLPopupMenu.h"
#include "core/KxAppServices.h"
#include "platform/gfx/ImgList.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Messages.h"

namespace kx {

namespace {

// The operating-system version the style compares, answered as a current one.
constexpr int cWindowsMajorVersion = 10;
// The group of a radio item that has none.
constexpr std::uint8_t cRadioGroup = 255;
constexpr StringView cShortenedSuffix = u" ..";

// The live framework popup menus: where an executed command finds its item.
std::vector<TKCLCustPopupMenu*>& PopupList() {
  // A function-local static is built at first use, so a menu made early still finds the list. The
  // pointers are not owned: the menu's constructor adds itself and its destructor takes itself
  // out.
  static std::vector<TKCLCustPopupMenu*> list;
  return list;
}

void RunMenuCommand(int ACommand) {
  // The loop walks a copy because a command's handler may create or destroy menus. Each pointer is
  // looked up in the live list before it is used, so a menu that died meanwhile is skipped.
  const std::vector<TKCLCustPopupMenu*> menus = PopupList();
  for (TKCLCustPopupMenu* menu : menus)
    if (std::find(PopupList().begin(), PopupList().end(), menu) != PopupList().end() && menu->DispatchCommand(ACommand))
      return;
}

// Null when there is no application context or it does not offer the service; callers test the
// result before using it.
Ref<IKxImageListACe> ImageListService() {
  Ref<IKxImageListACe> service;
  Ref<IKxApplicationContext> context = ApplicationContext();
  if (context) Supports<IKxImageListACe>(context.get(), service);
  return service;
}

}  // namespace

// Menu action

const TClassInfo& TMenuAction::StaticClassInfo() {
  static const TClassInfo info(u"TMenuAction", &TCustomAction::StaticClassInfo());
  return info;
}

TMenuAction::TMenuAction(TComponent* AOwner, TMenuItem* AMenuItem) : TCustomAction(AOwner), FMenuItem(AMenuItem) {}

bool TMenuAction::Execute() {
  // The handler gets the menu item as its sender, not this action.
  if (FMenuItem != nullptr) FMenuItem->OnClick(FMenuItem);
  return true;
}

// Action popup

const TClassInfo& TKCLCustActionPopupMenuEx::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustActionPopupMenuEx", &TXPStylePopupMenu::StaticClassInfo());
  return info;
}

// Loads a single level. Each client keeps its menu item in Tag, which DoPopup and ExecAction use
// to find the way back.
void TKCLCustActionPopupMenuEx::LoadMenu(TActionClients& Clients, TMenuItem* AMenu) {
  if (AMenu == nullptr) return;
  const bool autoHotKeys = Clients.AutoHotKeys;
  // Automatic hot keys stay off while the clients are added, and the earlier setting returns at
  // the end.
  Clients.AutoHotKeys = false;
  for (int i = 0; i < AMenu->Count(); ++i) {
    TMenuItem* item = AMenu->Items(i);
    TActionClientItem* client = Clients.Add();
    client->Caption = item->Caption();
    client->Tag = item;
    client->Action = item->Action();
    if (item->Count() > 0 && item->Visible()) {
      // A placeholder: the sub-menu is loaded when it opens.
      client->Items().Add();
    } else if (!item->Caption().empty() && item->Action() == nullptr && item->Caption() != cLineCaption) {
      // Reached by captioned items that are not separators and bring no action of their own; the
      // action made here carries the item's state, so the bar can treat them like the others.
      auto* action = new TMenuAction(this, item);
      if (FPopupMenu != nullptr) action->SetActionList(FPopupMenu->ActionManager());
      action->SetTag(item->GetTag());
      action->SetHelpContext(item->HelpContext());
      action->SetAutoCheck(item->AutoCheck());
      action->SetOnExecute(item->OnClick);
      action->SetImageIndex(item->ImageIndex());
      action->SetVisible(item->Visible());
      action->SetChecked(item->Checked());
      action->SetHint(item->Hint());
      // A radio item in group 0 gets 255, since DrawGlyph takes a group above 0 as the sign of a
      // radio mark. A radio item in group 3 keeps 3, and a plain item in group 0 keeps 0.
      action->SetGroupIndex(item->RadioItem() && item->GroupIndex() == 0 ? cRadioGroup : item->GroupIndex());
      action->SetShortCut(item->ShortCut());
      action->SetEnabled(item->Enabled());
      client->Action = action;
      client->ImageIndex = item->ImageIndex();
      client->ShortCut = item->ShortCut();
      client->Default = item->Default();
    }
    String caption = item->Caption();
    if (client->Action != nullptr) {
      // The length is tested first because the subtraction is unsigned and would wrap for a
      // caption under three characters. "Sort .." becomes "Sort", and its action moves from group
      // 0 to 255, so it is marked as a radio item when checked.
      if (caption.size() >= cShortenedSuffix.size() &&
          StringView(caption).substr(caption.size() - cShortenedSuffix.size()) == cShortenedSuffix) {
        caption.resize(caption.size() - cShortenedSuffix.size());
        if (auto* action = dynamic_cast<TCustomAction*>(client->Action); action != nullptr && action->GroupIndex() == 0)
          action->SetGroupIndex(cRadioGroup);
      }
      // The action may be the menu item's own, not one made above, and then the shortened caption
      // is written to that shared action too.
      if (auto* action = dynamic_cast<TCustomAction*>(client->Action)) action->SetCaption(caption);
    }
    client->Caption = caption;
    client->ShortCut = item->ShortCut();
    client->HelpContext = item->HelpContext();
    client->ImageIndex = item->ImageIndex();
    client->Visible = item->Visible();
  }
  Clients.AutoHotKeys = autoHotKeys;
}

void TKCLCustActionPopupMenuEx::DoPopup(TCustomActionControl* AItem) {
  TXPStylePopupMenu::DoPopup(AItem);
  TActionClientItem* client = AItem->ActionClient();
  // A first child without a Tag is the placeholder from LoadMenu. Loaded children carry their menu
  // item there, so opening the same sub-menu again does not load it twice.
  if (client == nullptr || !client->HasItems() || client->Items().Items(0)->Tag != nullptr) return;
  auto* menuItem = dynamic_cast<TMenuItem*>(client->Tag);
  // The item may fill its sub-items now, as it would for the native menu.
  if (menuItem != nullptr) menuItem->OnClick(menuItem);
  // The placeholder goes after the click handler has run and before loading, so the items the
  // handler added are the ones shown.
  client->Items().Delete(0);
  LoadMenu(client->Items(), menuItem);
}

std::function<void()> TKCLCustActionPopupMenuEx::ExecAction(TActionClientItem* AItem) {
  auto* menuItem = dynamic_cast<TMenuItem*>(AItem->Tag);
  if (menuItem == nullptr) return TXPStylePopupMenu::ExecAction(AItem);
  // The closure holds the command number and not the item pointer, so it stays valid if the item
  // is gone by the time it runs; RunMenuCommand then simply finds no menu that takes the command.
  const int command = menuItem->Command();
  return [command] { RunMenuCommand(command); };
}

// Auto break

const TClassInfo& TKCLAutoBreakPopupMenu::StaticClassInfo() {
  static const TClassInfo info(u"TKCLAutoBreakPopupMenu", &TKCLCustActionPopupMenuEx::StaticClassInfo());
  return info;
}

// Sub-menus get the same class, so they break into columns as well, and the same popup menu,
// through which LoadMenu reaches the action manager.
TCustomActionPopupMenu* TKCLAutoBreakPopupMenu::CreatePopup(TCustomActionControl*) {
  auto* popup = new TKCLAutoBreakPopupMenu(nullptr);
  popup->SetPopupMenu(PopupMenu());
  return popup;
}

// Must run before each pass of PositionItem, which continues from the corner left by the previous
// item.
void TKCLAutoBreakPopupMenu::BeginLayout() {
  fNextLeft = 0;
  fNextTop = 0;
}

void TKCLAutoBreakPopupMenu::PositionItem(TCustomActionControl*, TRect& ABounds) {
  const TMonitor* monitor = Screen()->MonitorFromPoint(Point(Left(), Top()));
  const int width = ABounds.Width();
  const int height = ABounds.Height();
  // An item taller than the monitor stays in the column it begins.
  if (fNextTop > 0 && fNextTop + height > monitor->Height()) {
    fNextLeft += width;
    fNextTop = 0;
  }
  ABounds = Bounds(fNextLeft, fNextTop, width, height);
  fNextTop += height;
}

void TKCLAutoBreakPopupMenu::PositionPopup() {
  TKCLCustActionPopupMenuEx::PositionPopup();
  int left = Left();
  int top = Top();
  if (ParentControl() != nullptr) {
    auto* parentMenu = dynamic_cast<TKCLCustActionPopupMenuEx*>(ParentControl()->ActionBar());
    if (parentMenu != nullptr && parentMenu->Selected() != nullptr) {
      TCustomActionControl* selected = parentMenu->Selected();
      // A sub-menu overlaps its parent item by 6 pixels. With the item's right edge at 1800 and a
      // width of 200 it would span 1794 to 1994; on a monitor ending at 1920 it flips to the
      // parent's left side, so a parent at 1600 gives 1600 - 200 + 3 = 1403.
      left = selected->ClientToScreen(Point(selected->Width(), 0)).X - 6;
      const TMonitor* monitor = Screen()->MonitorFromPoint(Point(left, top));
      if (left + Width() > monitor->BoundsRect.Right) left = parentMenu->Left() - Width() + 3;
    }
  }
  // The monitor is looked up again because the flip may have moved the corner to another one.
  // Right and bottom are corrected before left and top, so a popup larger than the monitor shows
  // its upper left part. With a bottom of 1080, a popup 400 high at 900 moves to 679.
  const TRect area = Screen()->MonitorFromPoint(Point(left, top))->BoundsRect;
  if (left + Width() > area.Right) left = area.Right - Width() - 1;
  left = std::max(left, area.Left);
  if (top + Height() > area.Bottom) top = area.Bottom - Height() - 1;
  top = std::max(top, area.Top);
  SetBounds(left, top, Width(), Height());
}

void TKCLAutoBreakPopupMenu::DoMenuKey(std::uint16_t& AKey) {
  TCustomActionControl* selected = Selected();
  // Left and right move between columns by probing one pixel beside the selected item, level with
  // its top. Items with a sub-menu are left to the base class, and so is a key press with no
  // neighbour on that side.
  if ((AKey == VK_LEFT || AKey == VK_RIGHT) && selected != nullptr && selected->ActionClient() != nullptr &&
      !selected->ActionClient()->HasItems()) {
    const TRect bounds = selected->BoundsRect();
    const TPoint at = AKey == VK_LEFT ? Point(bounds.Left - 1, bounds.Top) : Point(bounds.Right + 1, bounds.Top);
    if (TCustomActionControl* next = FindItemAt(at); next != nullptr) {
      SelectItem(next);
      return;
    }
  }
  TKCLCustActionPopupMenuEx::DoMenuKey(AKey);
}

// Style

TCustomActionControlClass TKxCorrectedPopupStyle::GetControlClass(TCustomActionBar* ActionBar,
                                                                 TActionClientItem* AnItem) {
  // Bars that are not popups keep the platform's default item classes.
  if (dynamic_cast<TCustomActionPopupMenu*>(ActionBar) == nullptr)
    return TPlatformDefaultStyleActionBars::GetControlClass(ActionBar, AnItem);
  if (StyleServices().IsSystemStyle() && cWindowsMajorVersion < 6) return TXPStyleMenuItem::Class();
  return TKxThemedMenuItem::Class();
}

// Themed item

const TClassInfo& TKxThemedMenuItem::StaticClassInfo() {
  static const TClassInfo info(u"TKxThemedMenuItem", &TThemedMenuItem::StaticClassInfo());
  return info;
}

TCustomActionControlClass TKxThemedMenuItem::Class() {
  static const TActionControlClassInfo info{u"TKxThemedMenuItem",
                                            [](TComponent* AOwner) { return new TKxThemedMenuItem(AOwner); }};
  return &info;
}

TCustomImageList* TKxThemedMenuItem::SystemImageList() {
  // The style is tested on each call, ahead of the cached list, so a null answer sends the drawing
  // methods to their base versions whenever the system style is active.
  if (!StyleServices().Available() || StyleServices().IsSystemStyle()) return nullptr;
  if (!FSystemImageListLooked) {
    // Set before the lookup, so a missing service or list is not searched for again at each paint.
    FSystemImageListLooked = true;
    Ref<IKxImageListACe> service = ImageListService();
    if (service && service->ImageListExists(u"PopupMenuImages")) FSystemImageList = service->GetImageList(u"PopupMenuImages");
  }
  return FSystemImageList;
}

void TKxThemedMenuItem::CalcBounds() {
  // A default item is measured with the screen's menu font in bold, so its width has room for bold
  // text.
  if (ActionClient() != nullptr && ActionClient()->Default) {
    TFontStyles style = Screen()->MenuFont().Style();
    style.Include(fsBold);
    Screen()->MenuFont().SetStyle(style);
  }
  TThemedMenuItem::CalcBounds();
  SetBounds(Left(), Top(), Width() + 25, Height());
}

void TKxThemedMenuItem::DrawText(TRect& ARect, unsigned& AFlags, const String& AText) {
  // Takes bold off the screen's menu font, where CalcBounds puts it for a default item, before the
  // base class draws.
  TFontStyles style = Screen()->MenuFont().Style();
  style.Exclude(fsBold);
  Screen()->MenuFont().SetStyle(style);
  TThemedMenuItem::DrawText(ARect, AFlags, AText);
}

TSize TKxThemedMenuItem::GetImageSize() const {
  // The cast is needed because the lookup fills its cache on first use.
  if (const_cast<TKxThemedMenuItem*>(this)->SystemImageList() != nullptr) return TSize{20, 20};
  return TThemedMenuItem::GetImageSize();
}

void TKxThemedMenuItem::DrawGlyph(TPoint ALocation) {
  TCustomImageList* system = SystemImageList();
  if (system == nullptr) {
    TThemedMenuItem::DrawGlyph(ALocation);
    return;
  }
  auto* action = dynamic_cast<TCustomAction*>(Action());
  bool drawn = false;
  if (action != nullptr && action->ImageIndex() >= 0) {
    const String hint = action->Hint();
    // A hint can name image lists after a tilde: "Open~ListA~ListB" draws from ListA, or from
    // ListB while the item is selected. "Open~ListA" uses ListA in both states.
    const std::size_t first = hint.find(u'~');
    if (first != String::npos) {
      String listName = hint.substr(first + 1);
      const std::size_t second = listName.find(u'~');
      if (second != String::npos) listName = Selected() ? listName.substr(second + 1) : listName.substr(0, second);
      Ref<IKxImageListACe> service = ImageListService();
      TCustomImageList* list = service && service->ImageListExists(listName) ? service->GetImageList(listName) : nullptr;
      if (list != nullptr) {
        // The image is centred in a square as wide as the row is high, plus a scaled margin of 2.
        // Unscaled, a row of 30 and an image of 20 give x = 2 + 5 = 7 and y = 5.
        const int x = CFxDPIScaling::ScaleValue(2) + (Height() - list->Width()) / 2;
        const int y = (Height() - list->Height()) / 2;
        if (action->ImageIndex() < list->Count()) list->Draw(Canvas(), x, y, action->ImageIndex(), IsEnabled());
        // Finding the list is enough to hold back the check mark below, even when the index lies
        // past its end and nothing was painted.
        drawn = true;
      }
    }
  }
  if (!drawn && action != nullptr && action->Checked()) {
    const bool radio = action->GroupIndex() > 0 || GetTag() == cRadioGroup || action->GetTag() == cRadioGroup;
    // A checked radio item takes image 8, or 10 when selected; a plain check takes 4, or 6 when
    // selected.
    const int index = radio ? (Selected() ? 10 : 8) : (Selected() ? 6 : 4);
    const int x = CFxDPIScaling::ScaleValue(2) + (Height() - system->Width()) / 2;
    const int y = (Height() - system->Height()) / 2;
    if (index < system->Count()) system->Draw(Canvas(), x, y, index, true);
  }
  if (HasGlyph()) {
    int index = -1;
    TCustomImageList* images = FindImageList(IsEnabled(), index);
    TActionManager* manager = ActionBar() != nullptr ? ActionBar()->ActionManager() : nullptr;
    // A list other than the manager's main one is drawn as enabled, so images already meant for
    // the disabled state are not greyed a second time.
    const bool disabledList = manager != nullptr && images != manager->Images();
    const bool asEnabled =
        disabledList || (IsEnabled() && index >= 0) || ComponentState().Contains(csDesigning);
    const int y = (Height() - images->Height()) / 2;
    images->Draw(Canvas(), 10, y, index, asEnabled);
  }
}

void TKxThemedMenuItem::DrawSubMenuGlyph() {
  TCustomImageList* system = SystemImageList();
  if (system == nullptr) {
    TThemedMenuItem::DrawSubMenuGlyph();
    return;
  }
  // The arrow needs at least one visible child. Until DoPopup replaces it, the placeholder counts
  // as a child like any other.
  bool visibleItems = false;
  if (ActionClient() != nullptr)
    for (int i = 0; i < ActionClient()->Items().Count(); ++i) visibleItems |= ActionClient()->Items().Items(i)->Visible;
  if (!visibleItems) return;
  const int index = Selected() ? 2 : 0;
  if (index < system->Count())
    system->Draw(Canvas(), Width() - system->Width() - 2, (Height() - system->Height()) / 2, index, true);
}

// The menu

const TClassInfo& TKCLCustPopupMenu::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustPopupMenu", &TPopupMenu::StaticClassInfo());
  return info;
}

const TClassInfo& TKCLPopupMenu::StaticClassInfo() {
  static const TClassInfo info(u"TKCLPopupMenu", &TKCLCustPopupMenu::StaticClassInfo());
  return info;
}

TKCLCustPopupMenu::TKCLCustPopupMenu(TComponent* AOwner)
    : TPopupMenu(AOwner), FActionManager(new TActionManager(this)) {
  PopupList().push_back(this);
  // While designing or loading, or with no registered styles, FCorrectedStyle stays null and the
  // manager's style is left alone.
  const TComponentState state = ComponentState();
  if (!state.Contains(csDesigning) && !state.Contains(csLoading) && ActionBarStyles() != nullptr) {
    FActionManager->SetStyle(ActionBarStyles()->Find(DefaultActionBarStyle()));
    FCorrectedStyle = std::make_unique<TKxCorrectedPopupStyle>();
    FActionManager->SetStyle(FCorrectedStyle.get());
  }
}

TKCLCustPopupMenu::~TKCLCustPopupMenu() {
  if (FPopupMenu != nullptr) {
    // The hook is cleared before closing, so the dying menu does not raise OnExitMenu; ClosePopup
    // then frees the popup directly.
    FPopupMenu->OnExitMenuLoop = nullptr;
    FPopupMenu->CloseMenu();
    ClosePopup();
  }
  PopupList().erase(std::remove(PopupList().begin(), PopupList().end(), this), PopupList().end());
  // The corrected style is destroyed with this object's members, so the manager must let go of it
  // first.
  if (FActionManager->Style() == FCorrectedStyle.get()) FActionManager->SetStyle(nullptr);
}

void TKCLCustPopupMenu::ClosePopup() {
  // The finalizer is moved out and the field emptied before it runs, so a second or nested call
  // finds nothing to free.
  std::function<void()> finalize = std::move(FFinalizePopup);
  FFinalizePopup = nullptr;
  if (finalize) finalize();
}

void TKCLCustPopupMenu::ExitMenuLoop() {
  // The popup is freed first, so a handler of OnExitMenu can already open the menu again; Popup
  // returns at once while FPopupMenu is set.
  ClosePopup();
  OnExitMenu(this);
}

void TKCLCustPopupMenu::Popup(int X, int Y) {
  if (FPopupMenu != nullptr) return;
  PopupPoint = Point(X, Y);
  // The handler runs before anything is read from the items, so it can still change them. The
  // actions are updated next, so LoadMenu copies their current state.
  OnPopup(this);
  if (!Items()->ComponentState().Contains(csDestroying))
    for (int i = 0; i < Items()->Count(); ++i)
      if (TBasicAction* action = Items()->Items(i)->Action(); action != nullptr) action->Update();
  auto* popup = new TKCLAutoBreakPopupMenu(nullptr);
  TCustomActionBarColorMap* colorMap = nullptr;
  // Until the finalizer is set, this block owns the popup and the colour map: any failure frees
  // both, empties the manager's bars and passes the exception on.
  try {
    FActionManager->ClearActionBars();
    popup->Designable = false;
    popup->AnimationStyle = asNone;
    popup->SetPopupMenu(this);
    popup->OnGetControlClass = OnGetControlClass;
    FActionManager->SetImages(Images);
    TActionBarItem* bar = FActionManager->AddActionBar(popup);
    bar->Orientation = boTopToBottom;
    bar->AutoSize = false;
    popup->AutoSize = true;
    // Loading needs the client that links the popup to its bar, so a missing one stops here with
    // the menu's name in the message.
    if (popup->ActionClient() == nullptr) throw EActionBarError(Format(SActionManagerNotAssigned, {GetName()}));
    colorMap = Style() != nullptr ? Style()->CreateColorMap(nullptr) : new TXPColorMap(nullptr);
    popup->SetColorMap(colorMap);
    popup->ActionClient()->Items().Clear();
    popup->LoadMenu(popup->ActionClient()->Items(), Items());
    popup->RecreateControls();
  } catch (...) {
    delete popup;
    delete colorMap;
    FActionManager->ClearActionBars();
    throw;
  }
  FPopupMenu = popup;
  // From here the closure owns both objects. FPopupMenu is cleared first, so nobody reaches a
  // popup being deleted, and the popup goes before the colour map it uses.
  FFinalizePopup = [this, popup, colorMap] {
    FPopupMenu = nullptr;
    delete popup;
    delete colorMap;
    FActionManager->ClearActionBars();
  };
  // Set before the popup opens, since leaving the menu loop is what frees it.
  popup->OnExitMenuLoop = [this](TObject*) { ExitMenuLoop(); };
  popup->Popup(X, Y);
}

// Without a style of its own the menu answers the first registered style's name, or an empty
// string when there is none, which ReadStyleName ignores.
String TKCLCustPopupMenu::StyleNameToWrite() const {
  if (Style() != nullptr) return Style()->GetStyleName();
  TActionBarStyleList* styles = ActionBarStyles();
  return styles != nullptr && styles->Count() > 0 ? styles->Style(0)->GetStyleName() : String();
}

bool TKCLCustPopupMenu::StyleNameStored() const {
  TActionBarStyleList* styles = ActionBarStyles();
  if (styles == nullptr) return Style() != nullptr;
  // The name is stored when the style differs from the default one, so menus with the default
  // follow it if it changes.
  return Style() != styles->Find(DefaultActionBarStyle());
}

void TKCLCustPopupMenu::ReadStyleName(const String& AName) {
  if (AName.empty()) return;
  try {
    TActionBarStyleList* styles = ActionBarStyles();
    TActionBarStyleEx* style = styles != nullptr ? styles->Find(AName) : nullptr;
    if (style == nullptr) throw EActionBarError(Format(SStyleNotFound, {AName}));
    SetStyle(style);
  } catch (const Exception& E) {
    // In the designer an unknown style is reported and reading goes on with the style unchanged;
    // at run time the exception reaches the caller.
    if (!ComponentState().Contains(csDesigning)) throw;
    Application()->HandleException(this, E);
  }
}

void TKCLCustPopupMenu::DefineProperties(TPropertyFiler& AFiler) {
  AFiler.DefineProperty(
      u"StyleName", [this](TComponentReader& AReader) { ReadStyleName(AReader.ReadString()); },
      [this](TComponentWriter& AWriter) { AWriter.WriteString(StyleNameToWrite()); }, StyleNameStored());
}

void InitializeKCLPopupMenu() {
  // Code that asks the factory for a popup menu gets this class without depending on it;
  // FinalizeKCLPopupMenu takes the factory away again.
  SetKCLPopupMenuFactory([](TComponent* AOwner) -> TPopupMenu* { return new TKCLPopupMenu(AOwner); });
}

void FinalizeKCLPopupMenu() { SetKCLPopupMenuFactory(nullptr); }

}  // namespace kx
