/*
 * Keeps menus as trees of items and turns a short cut or a command number into a click on one
 * item. A parent owns its children, and a hidden root item ties each tree to its menu. The setters
 * here drop a value that is already set; a real change goes to the shown menu windows first and
 * then to OnChange of the menu found at the root. A linked action feeds its values into an item
 * until the item gets a value of its own. A popup menu reuses one window, whose closing brings the
 * chosen command back to be dispatched.
 */
#include "platform/ui/Menus.h"

#include <algorithm>
#include <atomic>

#include "platform/rtl/Strings.h"
#include "platform/ui/InputGrab.h"
#include "platform/ui/MenuWindows.h"

namespace kx {

namespace {
// Counts from 1, since the closing window answers 0 when nothing was chosen. Atomic, so items made
// on two threads at once still get different numbers.
std::atomic<int> gNextCommand{1};

// A single '&' marks the hot key and is dropped, also at the very end; a doubled one stands for a
// real '&'. So "&Save && Exit" gives "Save & Exit".
String StripHotkey(StringView AText) {
  String result;
  for (std::size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] == u'&') {
      if (i + 1 < AText.size() && AText[i + 1] == u'&') {
        result += u'&';
        ++i;
      }
      continue;
    }
    result += AText[i];
  }
  return result;
}

}  // namespace

// TMenuActionLink

TMenuActionLink::TMenuActionLink(TMenuItem* AClient) : TActionLink(AClient), fItem(AClient) {}

// A property counts as linked only while the item's value equals the action's, so an item given
// its own caption keeps it. The setters below test this first and therefore have to run before the
// action holds the new value; afterwards the two would differ and nothing would be copied. The
// other tests work the same way.
bool TMenuActionLink::IsCaptionLinked() const {
  return TActionLink::IsCaptionLinked() && CustomAction() != nullptr && fItem->Caption() == CustomAction()->Caption();
}
bool TMenuActionLink::IsCheckedLinked() const {
  return TActionLink::IsCheckedLinked() && CustomAction() != nullptr && fItem->Checked() == CustomAction()->Checked();
}
bool TMenuActionLink::IsEnabledLinked() const {
  return TActionLink::IsEnabledLinked() && CustomAction() != nullptr && fItem->Enabled() == CustomAction()->Enabled();
}
bool TMenuActionLink::IsHintLinked() const {
  return TActionLink::IsHintLinked() && CustomAction() != nullptr && fItem->Hint() == CustomAction()->Hint();
}
bool TMenuActionLink::IsVisibleLinked() const {
  return TActionLink::IsVisibleLinked() && CustomAction() != nullptr && fItem->Visible() == CustomAction()->Visible();
}
bool TMenuActionLink::IsShortCutLinked() const {
  return TActionLink::IsShortCutLinked() && CustomAction() != nullptr &&
         fItem->ShortCut() == CustomAction()->ShortCut();
}
bool TMenuActionLink::IsImageIndexLinked() const {
  return TActionLink::IsImageIndexLinked() && CustomAction() != nullptr &&
         fItem->ImageIndex() == CustomAction()->ImageIndex();
}
bool TMenuActionLink::IsHelpContextLinked() const {
  return TActionLink::IsHelpContextLinked() && CustomAction() != nullptr &&
         fItem->HelpContext() == CustomAction()->HelpContext();
}
// Compares the handlers themselves and, unlike the tests above, does not ask the base class.
bool TMenuActionLink::IsOnExecuteLinked() const { return fAction != nullptr && fItem->OnClick == fAction->OnExecute; }
void TMenuActionLink::SetCaption(const String& AValue) {
  if (IsCaptionLinked()) fItem->SetCaption(AValue);
}
void TMenuActionLink::SetChecked(bool AValue) {
  if (IsCheckedLinked()) fItem->SetChecked(AValue);
}
void TMenuActionLink::SetEnabled(bool AValue) {
  if (IsEnabledLinked()) fItem->SetEnabled(AValue);
}
void TMenuActionLink::SetHint(const String& AValue) {
  if (IsHintLinked()) fItem->SetHint(AValue);
}
void TMenuActionLink::SetVisible(bool AValue) {
  if (IsVisibleLinked()) fItem->SetVisible(AValue);
}
void TMenuActionLink::SetShortCut(TShortCut AValue) {
  if (IsShortCutLinked()) fItem->SetShortCut(AValue);
}
void TMenuActionLink::SetImageIndex(int AValue) {
  if (IsImageIndexLinked()) fItem->SetImageIndex(AValue);
}
void TMenuActionLink::SetHelpContext(int AValue) {
  if (IsHelpContextLinked()) fItem->SetHelpContext(AValue);
}
void TMenuActionLink::SetOnExecute(const TNotifyEvent& AValue) {
  if (IsOnExecuteLinked()) fItem->OnClick = AValue;
}

// TMenuItem

const TClassInfo& TMenuItem::StaticClassInfo() {
  static const TClassInfo info(
      u"TMenuItem", &TComponent::StaticClassInfo(),
      {Published(u"Caption", &TMenuItem::Caption, &TMenuItem::SetCaption),
       Published(u"Checked", &TMenuItem::Checked, &TMenuItem::SetChecked),
       Published(u"Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled),
       Published(u"Hint", &TMenuItem::Hint, &TMenuItem::SetHint),
       Published(u"ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex),
       Published(u"RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem),
       Published(u"Visible", &TMenuItem::Visible, &TMenuItem::SetVisible)});
  return info;
}

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), fCommand(gNextCommand++) {}

TMenuItem::~TMenuItem() {
  fActionLink.reset();
  // Each child removes itself from this item as it dies, and that change is reported up through
  // fParent, so the children go before this item leaves its own parent.
  Clear();
  if (fParent != nullptr) fParent->Remove(this);
}

void TMenuItem::MenuChanged(bool ARebuild) {
  // A menu shown now shows the change at once.
  TMenuWindow::ItemChanged(this, ARebuild);
  // Only the root knows its menu; an item in a tree without one has no OnChange to call.
  TMenu* menu = GetParentMenu();
  if (menu != nullptr && menu->OnChange) menu->OnChange(this, ARebuild);
}

void TMenuItem::SetCaption(const String& AValue) {
  if (fCaption == AValue) return;
  fCaption = AValue;
  MenuChanged(true);
}

void TMenuItem::SetChecked(bool AValue) {
  if (fChecked == AValue) return;
  fChecked = AValue;
  // fChecked is already set here. The siblings get SetChecked(false), which never comes back to
  // this branch, so the calls end after one level. Unchecking a radio item checks no other in its
  // place.
  if (AValue && fRadioItem) TurnSiblingsOff();
  MenuChanged(false);
}

void TMenuItem::TurnSiblingsOff() {
  if (fParent == nullptr) return;
  for (TMenuItem* sibling : fParent->fItems)
    if (sibling != this && sibling->fRadioItem && sibling->fGroupIndex == fGroupIndex) sibling->SetChecked(false);
}

void TMenuItem::SetEnabled(bool AValue) {
  if (fEnabled == AValue) return;
  fEnabled = AValue;
  MenuChanged(false);
}

void TMenuItem::SetVisible(bool AValue) {
  if (fVisible == AValue) return;
  fVisible = AValue;
  MenuChanged(true);
}

void TMenuItem::SetDefault(bool AValue) {
  if (fDefault == AValue) return;
  // One default item per menu level.
  if (AValue && fParent != nullptr)
    for (TMenuItem* sibling : fParent->fItems) sibling->fDefault = false;
  // Has to follow the loop, which clears this item's flag along with its siblings'. The loop
  // writes the fields directly, so the whole switch sends a single notice.
  fDefault = AValue;
  MenuChanged(true);
}

void TMenuItem::SetRadioItem(bool AValue) {
  if (fRadioItem == AValue) return;
  fRadioItem = AValue;
  if (fChecked && fRadioItem) TurnSiblingsOff();
  MenuChanged(false);
}

void TMenuItem::SetGroupIndex(std::uint8_t AValue) {
  if (fGroupIndex == AValue) return;
  fGroupIndex = AValue;
  // A checked radio item that moves into a group wins there: going from group 1 to group 2, it
  // unchecks the radio item checked in group 2.
  if (fChecked && fRadioItem) TurnSiblingsOff();
  MenuChanged(false);
}

void TMenuItem::SetImageIndex(int AValue) {
  if (fImageIndex == AValue) return;
  fImageIndex = AValue;
  MenuChanged(true);
}

void TMenuItem::SetShortCut(TShortCut AValue) {
  if (fShortCut == AValue) return;
  fShortCut = AValue;
  MenuChanged(true);
}

void TMenuItem::SetBreak(TMenuBreak AValue) {
  if (fBreak == AValue) return;
  fBreak = AValue;
  MenuChanged(true);
}

void TMenuItem::SetAction(TBasicAction* AValue) {
  if (AValue == nullptr) {
    // Only the link goes; the item keeps the values it took from the action.
    fActionLink.reset();
    return;
  }
  if (!fActionLink) fActionLink = std::make_unique<TMenuActionLink>(this);
  fActionLink->SetAction(AValue);
  // Asks the action to announce its end, upon which Notification drops the link before it can
  // point at a freed action.
  AValue->FreeNotification(this);
  // While the item is being loaded, the values it has already read take precedence over the
  // action's.
  ActionChange(AValue, ComponentState().Contains(csLoading));
}

// With ACheckDefaults only properties still at their default are overwritten: an empty caption
// takes the action's, while a loaded "Open" stays, and an item loaded as disabled stays disabled.
void TMenuItem::ActionChange(TObject* ASender, bool ACheckDefaults) {
  auto* action = dynamic_cast<TCustomAction*>(ASender);
  if (action == nullptr) return;
  if (!ACheckDefaults || fCaption.empty()) SetCaption(action->Caption());
  if (!ACheckDefaults || !fChecked) SetChecked(action->Checked());
  if (!ACheckDefaults || fEnabled) SetEnabled(action->Enabled());
  if (!ACheckDefaults || fHelpContext == 0) SetHelpContext(action->HelpContext());
  if (!ACheckDefaults || fHint.empty()) SetHint(action->Hint());
  if (!ACheckDefaults || fImageIndex == -1) SetImageIndex(action->ImageIndex());
  if (!ACheckDefaults || fShortCut == 0) SetShortCut(action->ShortCut());
  if (!ACheckDefaults || fVisible) SetVisible(action->Visible());
  if (!ACheckDefaults || fAutoCheck == false) SetAutoCheck(action->AutoCheck());
  if (!ACheckDefaults || !OnClick) OnClick = action->OnExecute;
}

void TMenuItem::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation == opRemove && fActionLink && AComponent == fActionLink->Action()) fActionLink.reset();
}

TMenuItem* TMenuItem::Items(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw EMenuError(SMenuIndexError);
  return fItems[static_cast<std::size_t>(AIndex)];
}

int TMenuItem::MenuIndex() const { return fParent == nullptr ? -1 : fParent->IndexOf(this); }

void TMenuItem::SetMenuIndex(int AValue) {
  if (fParent == nullptr) return;
  TMenuItem* parent = fParent;
  const int count = parent->Count();
  // The index is the place after the move. With A, B, C, moving A to 2 first leaves B, C and then
  // inserts at 2, giving B, C, A; count - 1 is thus the end of the shortened list.
  AValue = std::clamp(AValue, 0, count - 1);
  if (AValue == MenuIndex()) return;
  std::erase(parent->fItems, this);
  parent->fItems.insert(parent->fItems.begin() + AValue, this);
  parent->MenuChanged(true);
}

void TMenuItem::Add(TMenuItem* AItem) { Insert(Count(), AItem); }

void TMenuItem::Insert(int AIndex, TMenuItem* AItem) {
  // Both checks come before any change, so a refused item leaves the tree as it was. An index
  // equal to Count() appends.
  if (AItem->fParent != nullptr) throw EMenuError(SMenuReinserted);
  if (AIndex < 0 || AIndex > Count()) throw EMenuError(SMenuIndexError);
  fItems.insert(fItems.begin() + AIndex, AItem);
  AItem->fParent = this;
  // Needs fParent set, as the siblings are found through it. The newcomer keeps its check and the
  // others of its group lose theirs.
  if (AItem->fChecked && AItem->fRadioItem) AItem->TurnSiblingsOff();
  MenuChanged(true);
}

void TMenuItem::Delete(int AIndex) {
  // Items throws on a bad index, so the erase below it always has a valid one.
  TMenuItem* item = Items(AIndex);
  fItems.erase(fItems.begin() + AIndex);
  // The item is detached, not freed. Without a parent it can be inserted again, and its destructor
  // won't try to remove it a second time.
  item->fParent = nullptr;
  MenuChanged(true);
}

void TMenuItem::Remove(TMenuItem* AItem) {
  const int index = IndexOf(AItem);
  if (index < 0) throw EMenuError(SMenuNotFound);
  Delete(index);
}

// The loop ends because each deleted child takes itself out of fItems through Remove.
void TMenuItem::Clear() {
  while (!fItems.empty()) delete fItems.back();
}

int TMenuItem::IndexOf(const TMenuItem* AItem) const {
  auto it = std::find(fItems.begin(), fItems.end(), AItem);
  return it == fItems.end() ? -1 : static_cast<int>(it - fItems.begin());
}

TMenuItem* TMenuItem::Find(StringView ACaption) const {
  const String wanted = StripHotkey(ACaption);
  for (TMenuItem* item : fItems)
    if (SameText(StripHotkey(item->fCaption), wanted)) return item;
  return nullptr;
}

// Searches depth first and includes this item itself, so a search from the root can return the
// root.
TMenuItem* TMenuItem::FindCommand(int ACommand) {
  if (fCommand == ACommand) return this;
  for (TMenuItem* item : fItems)
    if (TMenuItem* found = item->FindCommand(ACommand)) return found;
  return nullptr;
}

TMenuItem* TMenuItem::FindShortCut(TShortCut AShortCut) {
  // 0 means no short cut; without this test the first item lacking one would match.
  if (AShortCut == 0) return nullptr;
  for (TMenuItem* item : fItems) {
    if (item->fShortCut == AShortCut) return item;
    if (TMenuItem* found = item->FindShortCut(AShortCut)) return found;
  }
  return nullptr;
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* item = this;
  while (item->fParent != nullptr) item = item->fParent;
  return item->fMenu;
}

TComponent* TMenuItem::GetParentComponent() const {
  // A top-level item names the menu as its parent, so the hidden root never shows up as a
  // component's parent.
  if (fParent != nullptr && fParent->fMenu != nullptr) return fParent->fMenu;
  return fParent;
}

void TMenuItem::Click() {
  if (!fEnabled) return;
  // With an action linked, the check mark is left to the action. Otherwise it flips before the
  // handler runs, which then sees the new state.
  if (fAutoCheck && !(fActionLink && fActionLink->Action() != nullptr)) SetChecked(!fChecked);
  TBasicAction* action = Action();
  // A handler of the item's own wins over the action. If OnClick is just the action's OnExecute,
  // the action is executed instead, except at design time, when the last branch calls the handler
  // directly.
  if (OnClick && action != nullptr && !(OnClick == action->OnExecute)) {
    OnClick(this);
  } else if (fActionLink && action != nullptr && !ComponentState().Contains(csDesigning)) {
    fActionLink->Execute(this);
  } else if (OnClick) {
    OnClick(this);
  }
}

// TMenu

const TClassInfo& TMenu::StaticClassInfo() {
  static const TClassInfo info(u"TMenu", &TComponent::StaticClassInfo());
  return info;
}
const TClassInfo& TMainMenu::StaticClassInfo() {
  static const TClassInfo info(u"TMainMenu", &TMenu::StaticClassInfo());
  return info;
}
const TClassInfo& TPopupMenu::StaticClassInfo() {
  static const TClassInfo info(u"TPopupMenu", &TMenu::StaticClassInfo());
  return info;
}

// The root has no owner, so the destructor has to delete it. Its fMenu is the link GetParentMenu
// climbs to.
TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), fItems(new TMenuItem(nullptr)) { fItems->fMenu = this; }

TMenu::~TMenu() {
  // A menu that is going tells nobody of the items it frees.
  OnChange = nullptr;
  delete fItems;
}

bool TMenu::IsShortCut(TShortCut AShortCut) {
  TMenuItem* item = fItems->FindShortCut(AShortCut);
  if (item == nullptr) return false;
  // A disabled item anywhere on the way up blocks the short cut; Click itself looks only at its
  // own item.
  for (TMenuItem* p = item; p != nullptr; p = p->Parent())
    if (!p->Enabled()) return false;
  item->Click();
  return true;
}

bool TMenu::DispatchCommand(int ACommand) {
  TMenuItem* item = fItems->FindCommand(ACommand);
  // The root has a command number too but is no choice. For a disabled item the result is still
  // true, although Click does nothing.
  if (item == nullptr || item == fItems) return false;
  item->Click();
  return true;
}

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}

// The window points at the items, which the base destructor frees afterwards, so it has to go
// first.
TPopupMenu::~TPopupMenu() { fWindow.reset(); }

void TPopupMenu::Popup(int X, int Y) {
  PopupPoint = Point(X, Y);
  PopupMenuShown();
  // Runs before the window is given the items, so the handler can still change them, and also
  // PopupPoint and Alignment, which are read only in the last line.
  OnPopup(this);
  if (!fWindow) {
    fWindow = std::make_unique<TMenuWindow>(Items());
    // Capturing this holds because the menu owns the window. The chosen item's click comes before
    // OnClose; a close without a choice fires OnClose alone.
    fWindow->OnCloseMenu = [this](int ACommand) {
      if (ACommand != 0) DispatchCommand(ACommand);
      OnClose(this);
    };
  }
  // A menu still open from before closes first, as another one opens.
  if (fWindow->InMenuLoop()) fWindow->CloseMenu();
  fWindow->SetParentItem(Items());
  fWindow->Popup(PopupPoint, Alignment);
}

}  // namespace kx
