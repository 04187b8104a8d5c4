/*
 * Runs one action that carries a list of items and shows them as a menu. The menu control rebuilds
 * its menu item's children from that list and puts each item's index in the tag of its entry. A
 * click takes the tag back to an index and goes to the control's click handler or to the action's
 * ExecuteItem, which tries the action list, the application, the action's own handlers and then
 * the active form. An event holder can feed the list from a popup menu and turn an executed index
 * back into a click on the popup's entry.
 */
#include "controls/uKCLMultiAction.h"

#include <cstdint>

#include "controls/iKCLFunc.h"
#include "core/iKRLStrings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Messages.h"

namespace kx {

namespace {

// The child of AParent captioned ACaption (without '&', ignoring case), or a new one added.
TMenuItem* SubMenu(TMenuItem* AParent, const String& ACaption, TComponent* AOwner) {
  if (TMenuItem* found = AParent->Find(ACaption)) return found;
  auto* item = new TMenuItem(AOwner);
  item->SetCaption(ACaption);
  AParent->Add(item);
  return item;
}

// The first line of a text (up to the first CR or LF).
String FirstLine(const String& AText) {
  String rest = AText;
  // A leading line break means that the first line is empty, so the answer is empty and not the
  // text of the second line.
  if (rest.empty() || rest[0] == u'\r' || rest[0] == u'\n') return String();
  return KRLToken::GetToken(rest, u"\r\n");
}

}  // namespace

// TKCLShortCutList

void TKCLShortCutList::InsertItem(int AIndex, StringView AText, TStringsObject) {
  // The object slot of each line holds the parsed shortcut as a number, never a pointer, and the
  // object passed in is ignored. An empty text stores 0, so the line still counts and keeps later
  // lines at their index.
  const TShortCut shortCut = AText.empty() ? 0 : TextToShortCut(AText);
  TStringList::InsertItem(AIndex, AText, reinterpret_cast<TStringsObject>(static_cast<std::uintptr_t>(shortCut)));
}

TShortCut TKCLShortCutList::GetShortCuts(int AIndex) const {
  return static_cast<TShortCut>(reinterpret_cast<std::uintptr_t>(GetObject(AIndex)));
}

// TMenuItemAction

const TClassInfo& TMenuItemAction::StaticClassInfo() {
  static const TClassInfo info(u"TMenuItemAction", &TAction::StaticClassInfo());
  return info;
}

TMenuItemAction::TMenuItemAction(TComponent* AOwner) : TAction(AOwner) {
  OnExecute = TNotifyEvent::Of<&TMenuItemAction::OnExecuteEvent>(this);
}

// TKCLCustMultiAction

const TClassInfo& TKCLCustMultiAction::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustMultiAction", &TKCLAction::StaticClassInfo());
  return info;
}

TKCLCustMultiAction::TKCLCustMultiAction(TComponent* AOwner)
    : TKCLAction(AOwner), fItems(std::make_unique<TStringList>()), fExtendedShortCuts(std::make_unique<TKCLShortCutList>()) {
  fItems->OnChange = TNotifyEvent::Of<&TKCLCustMultiAction::ItemsChanged>(this);
}

TKCLCustMultiAction::~TKCLCustMultiAction() {
  // Unhooked first, so that a change of the list during destruction cannot call into a half
  // destroyed action.
  fItems->OnChange = nullptr;
  if (fControl != nullptr) fControl->RemoveFreeNotification(this);
}

void TKCLCustMultiAction::Notification(TComponent* AComponent, TOperation AOperation) {
  TKCLAction::Notification(AComponent, AOperation);
  // The menu control goes with its menu item; the action must not keep it past that.
  if (AOperation == opRemove && AComponent == fControl) fControl = nullptr;
}

TKCLMultiMenuControl* TKCLCustMultiAction::CreateMultiMenuControl(TComponent* AOwner) {
  return new TKCLMultiMenuControl(AOwner);
}

// The control is owned by the new menu item and goes with it. The action follows only the latest
// control: an earlier one is dropped from notification but not freed. The item needs its
// TMenuItemAction before the control gets this action, because the control copies caption, hint
// and states into it. OnClick is set last, since taking over the action may also write OnClick.
TMenuItem* TKCLCustMultiAction::CreateMenuItem() {
  auto* item = new TMenuItem(this);
  item->SetAction(new TMenuItemAction(this));
  if (fControl != nullptr) fControl->RemoveFreeNotification(this);
  fControl = CreateMultiMenuControl(item);
  fControl->FreeNotification(this);
  fControl->SetBounds(-1, -1, 0, 0);
  fControl->SetAction(this);
  fControl->OnClick = StandardMultiClickHandler();
  return item;
}

void TKCLCustMultiAction::RefreshClients() {
  // The loop runs over a copy of the client list, so a link that joins or leaves during ReadAction
  // does not disturb the iteration.
  for (TBasicActionLink* link : std::vector<TBasicActionLink*>(fClients))
    if (auto* controlLink = dynamic_cast<TControlActionLink*>(link)) controlLink->ReadAction();
}

void TKCLCustMultiAction::EnabledChanged() {
  if (!ClearShortCutWhenDisable() || fControl == nullptr) return;
  fControl->SetShortCut(ShortCut());
  // The menu entries hold their own copies of the shortcut, so they must be rebuilt after the
  // control's value has changed.
  fControl->ItemsChanged(nullptr);
  RefreshClients();
}

void TKCLCustMultiAction::StandardMultiClickEvent(TObject* Sender, int Index) {
  // Kept in a field because StandardClickEvent takes only a sender and has no parameter for the
  // index.
  fDelayedIndex = Index;
  StandardClickEvent(Sender);
}

void TKCLCustMultiAction::StandardClickEvent(TObject* Sender) {
  TObject* sender = Sender;
  if (DelayEventByIdent(StandardClickHandler(), sender, this)) return;
  try {
    // A click on the tool control itself means the first item, whatever index an earlier menu
    // click left behind.
    if (sender != nullptr && sender == ToolControl()) fDelayedIndex = 0;
    ExecuteItem(fDelayedIndex, false);
  } catch (...) {
    // The delay is ended on the failing path too, otherwise a handler that throws would leave it
    // open for this action.
    StopDelayedEvent(this);
    throw;
  }
  StopDelayedEvent(this);
}

// Takes the first receiver that answers; the empty branches below just end the chain. With
// AWithoutActionListCheck only the action's own handlers are run, and neither the lists nor the
// form are asked.
void TKCLCustMultiAction::ExecuteItem(int AIndex, bool AWithoutActionListCheck) {
  TActionExecuteDeep::BeginExecute();
  try {
    // OnExecute and the ExecuteAction calls get only the action, so the index is left here for
    // them.
    fExecuteItem_Index = AIndex;
    const auto runHandlers = [&] {
      // OnExecuteItem wins over OnExecute; the two are never both called for one run.
      if (OnExecuteItem) {
        OnExecuteItem(this, AIndex);
        return true;
      }
      if (OnExecute) {
        OnExecute(this);
        return true;
      }
      return false;
    };
    if (AWithoutActionListCheck) {
      runHandlers();
    } else if (ActionList() != nullptr && ActionList()->ExecuteAction(this)) {
    } else if (Application()->ExecuteAction(this)) {
    } else if (runHandlers()) {
    } else if (TCustomForm* form = Screen()->ActiveForm()) {
      // The message carries a bare number, so the pointer is first cast to TBasicAction, the type
      // the receiver has to cast it back to.
      form->Perform(CM_ACTIONEXECUTE, 0, reinterpret_cast<LPARAM>(static_cast<TBasicAction*>(this)));
    }
  } catch (...) {
    // Every BeginExecute needs its EndExecute, also when a handler throws.
    TActionExecuteDeep::EndExecute();
    throw;
  }
  TActionExecuteDeep::EndExecute();
}

// When the base class has not handled the call, an enabled action runs item 0 through its own
// handlers only. The result is then true even if no handler is assigned.
bool TKCLCustMultiAction::Execute() {
  if (TKCLAction::Execute()) return true;
  if (!Enabled()) return false;
  ExecuteItem(0, true);
  return true;
}

bool TKCLCustMultiAction::HandleExtendedShortCuts(TShortCut AShortCut, TShiftState AShiftState) {
  if (TKCLAction::HandleExtendedShortCuts(AShortCut, AShiftState)) return true;
  if (!Enabled()) return false;
  for (int i = 0; i < fExtendedShortCuts->Count(); ++i)
    if (fExtendedShortCuts->ShortCuts(i) == AShortCut) {
      ExecuteItem(i, false);
      return true;
    }
  return false;
}

// Builds the hint in two steps. With hint "Save", no shortcut, Default set and shortcut hints on,
// the text becomes "Save (Enter)"; a first item "&Copy" then makes it "Save (Enter) - Copy". An
// empty hint stays empty, and a forced menu leaves the item out.
String TKCLCustMultiAction::GetControlHint() {
  String text = FirstLine(Hint());
  if (Application()->HintShortCuts && !text.empty() && ShortCut() == 0 && Default())
    text = Format(u"%s (%s)", {text, ShortCutToText(::kx::ShortCut(VK_RETURN, TShiftState{}))});
  if (!text.empty() && fItems->Count() > 0 && !fItems->Get(0).empty() && !fForcedMenu)
    text = Format(u"%s - %s", {text, KRLString::SearchReplace(fItems->Get(0), u"&", u"", TKRLSROptions{srAll})});
  return text;
}

TKCLCustMultiAction* TKCLCustMultiAction::CreatePopupMenuAction(TComponent* AOwner, const String& ACaption,
                                                                TPopupMenu* AMenu) {
  auto* action = new TKCLCustMultiAction(AOwner);
  action->SetCaption(ACaption);
  if (AMenu != nullptr && AMenu->Items()->Count() > 0) action->SetHint(AMenu->Items()->Items(0)->Hint());
  // The action owns the holder, so the caller frees only the action. Connecting the two does not
  // fill the items: that happens when the popup changes or the action is prepared.
  auto* holder = new TKCLPopupMenuActionEventHolder(action);
  holder->SetAction(action);
  holder->SetMenu(AMenu);
  if (AMenu != nullptr) action->OnPopup = AMenu->OnPopup;
  return action;
}

const TClassInfo& TKCLMultiAction::StaticClassInfo() {
  static const TClassInfo info(u"TKCLMultiAction", &TKCLCustMultiAction::StaticClassInfo());
  return info;
}

// TKCLMultiMenuControl

const TClassInfo& TKCLMultiMenuControl::StaticClassInfo() {
  static const TClassInfo info(u"TKCLMultiMenuControl", &TControl::StaticClassInfo());
  return info;
}

// With an owner that is not a menu item fMenuItem stays null, and ItemsChanged then does nothing.
TKCLMultiMenuControl::TKCLMultiMenuControl(TComponent* AOwner)
    : TControl(AOwner), fItems(std::make_unique<TStringList>()), fMenuItem(dynamic_cast<TMenuItem*>(AOwner)) {
  fItems->OnChange = TNotifyEvent::Of<&TKCLMultiMenuControl::ItemsChanged>(this);
  SetBounds(-1, -1, 0, 0);
}

TKCLMultiMenuControl::~TKCLMultiMenuControl() { fItems->OnChange = nullptr; }

std::unique_ptr<TControlActionLink> TKCLMultiMenuControl::CreateActionLink() {
  return std::make_unique<TKCLMultiMenuActionLink>(this);
}

// Rebuilds the whole menu from the items, the shortcut and the action's options. Call it again
// whenever one of these changes, as the entries keep copies.
void TKCLMultiMenuControl::ItemsChanged(void*) {
  TMenuItem* root = fMenuItem;
  if (root == nullptr) return;
  TShortCut shortCut = fShortCut;
  root->Clear();
  const TNotifyEvent click = TNotifyEvent::Of<&TKCLMultiMenuControl::MenuItemClick>(this);
  // A single item needs no submenu: the root entry itself becomes clickable and takes the
  // shortcut.
  if (fItems->Count() == 1) {
    root->OnClick = click;
    root->SetShortCut(shortCut);
    root->SetTag(0);
    return;
  }
  // The root now only opens the submenu, so its handler and shortcut are cleared and the entries
  // below carry them.
  root->OnClick = nullptr;
  root->SetShortCut(0);
  auto* multi = dynamic_cast<TKCLCustMultiAction*>(Action());
  const bool ctrlNumbers = multi != nullptr && multi->ShortCutCtrlNumber();
  const String delimiter = multi != nullptr ? multi->SubItemsDelimiter() : String();
  TMenuItem* hidden = nullptr;
  for (int i = 0; i < fItems->Count(); ++i) {
    TMenuItem* parent = root;
    String caption = fItems->Get(i);
    if (!delimiter.empty()) {
      String rest = caption;
      String part = KRLToken::GetToken(rest, delimiter);
      // Each token followed by more text is a submenu, the last one the caption. With delimiter
      // "\", "File\Open" gives submenu "File" and entry "Open"; a later "File\Close" reuses the
      // same "File".
      while (!rest.empty()) {
        parent = SubMenu(parent, part, root);
        part = KRLToken::GetToken(rest, delimiter);
      }
      caption = part;
    }
    auto* leaf = new TMenuItem(root);
    Assert(leaf != nullptr, u"kx/kcl/uKCLMultiAction", 494);
    leaf->SetCaption(caption);
    leaf->SetTag(i);
    leaf->OnClick = click;
    if (ctrlNumbers) {
      // The first entry gets Ctrl+1 here, and an entry holds just one shortcut. An invisible twin
      // with the same tag therefore carries the action's own shortcut.
      if (i == 0) {
        hidden = new TMenuItem(root);
        hidden->SetCaption(fItems->Get(0));
        hidden->SetTag(0);
        hidden->OnClick = click;
        hidden->SetShortCut(shortCut);
        hidden->SetVisible(false);
      }
      if (shortCut != 0) leaf->SetShortCut(TextToShortCut(u"Ctrl+" + IntToStr(i + 1)));
    } else if (i == 0) {
      leaf->SetShortCut(shortCut);
    }
    Assert(ActionLink() != nullptr, u"kx/kcl/uKCLMultiAction", 495);
    Assert(ActionLink()->Action() != nullptr, u"kx/kcl/uKCLMultiAction", 496);
    if (multi != nullptr) {
      TKCLShortCutList& extended = multi->ExtendedShortCuts();
      // Comes after the other assignments, so a non-empty extended shortcut replaces them, while
      // an empty line leaves them as they are.
      if (i < extended.Count() && !extended.Get(i).empty()) leaf->SetShortCut(extended.ShortCuts(i));
    }
    parent->Add(leaf);
  }
  auto* kclAction = dynamic_cast<TKCLAction*>(Action());
  // Enter stands in only for the entry below, which becomes Shift+Enter; the item entries are
  // already built without it.
  if (shortCut == 0 && kclAction != nullptr && kclAction->Default()) shortCut = TextToShortCut(u"Enter");
  if (shortCut != 0 && multi != nullptr && multi->EnableShiftModify()) {
    auto* line = new TMenuItem(root);
    line->SetCaption(u"-");
    root->Add(line);
    auto* all = new TMenuItem(root);
    all->SetCaption(root->Caption() + u"...");
    // Ctrl+S becomes Ctrl+Shift+S. If the shortcut already has Shift, nothing is left to tell the
    // two apart, so this entry gets none.
    all->SetShortCut((shortCut & scShift) != 0 ? 0 : static_cast<TShortCut>(shortCut | scShift));
    // The tag -1 is outside the item range, which makes MenuItemClick call Choice.
    all->SetTag(-1);
    all->OnClick = click;
    root->Add(all);
  }
  if (hidden != nullptr) root->Add(hidden);
}

void TKCLMultiMenuControl::Choice() { throw Exception(String(SChoiceNotSupported)); }

void TKCLMultiMenuControl::MenuItemClick(void* ASender) {
  auto* item = static_cast<TMenuItem*>(ASender);
  // The root stands for item 0 whatever its tag; other entries name their item by the tag.
  const int index = item == fMenuItem ? 0 : static_cast<int>(item->GetTag());
  if (index < 0 || index >= fItems->Count()) {
    Choice();
    return;
  }
  DoClick(item, index);
}

// A handler of the control's own is called directly. If OnClick is merely the action's
// OnExecuteItem, the click goes through ExecuteItem instead, so that the action list and the
// application are asked first. At design time, or without a multi action, OnClick is all that
// runs.
void TKCLMultiMenuControl::DoClick(TObject* Sender, int Index) {
  auto* multi = dynamic_cast<TKCLCustMultiAction*>(Action());
  if (OnClick && multi != nullptr && !(OnClick == multi->OnExecuteItem)) {
    OnClick(Sender, Index);
  } else if (!ComponentState().Contains(csDesigning) && multi != nullptr) {
    multi->ExecuteItem(Index, false);
  } else if (OnClick) {
    OnClick(Sender, Index);
  }
}

// With ACheckDefaults only values still at their default are overwritten, so settings made on the
// menu item or control survive.
void TKCLMultiMenuControl::ActionChange(TObject* ASender, bool ACheckDefaults) {
  TControl::ActionChange(ASender, ACheckDefaults);
  if (fMenuItem != nullptr) {
    if (auto* itemAction = dynamic_cast<TMenuItemAction*>(fMenuItem->Action())) {
      itemAction->SetCaption(Caption());
      itemAction->SetEnabled(Enabled());
      itemAction->SetHint(Hint());
      itemAction->SetVisible(Visible());
    }
  }
  if (auto* action = dynamic_cast<TCustomAction*>(ASender)) {
    if (fMenuItem != nullptr) {
      if (!ACheckDefaults || !fMenuItem->Checked()) fMenuItem->SetChecked(action->Checked());
      if (!ACheckDefaults || fMenuItem->HelpContext() == 0) fMenuItem->SetHelpContext(action->HelpContext());
      if (!ACheckDefaults || fMenuItem->ImageIndex() == -1) fMenuItem->SetImageIndex(action->ImageIndex());
    }
    // Taken before the items, because a change of the items rebuilds the menu with the shortcut
    // held at that moment.
    if (!ACheckDefaults || fShortCut == 0) fShortCut = action->ShortCut();
  }
  if (auto* multi = dynamic_cast<TKCLCustMultiAction*>(ASender)) {
    SetItems(multi->Items());
    if (!ACheckDefaults || !OnClick) OnClick = multi->OnExecuteItem;
  }
}

// TKCLMultiMenuActionLink

TMenuItemAction* TKCLMultiMenuActionLink::ItemAction() const {
  // Null when the client is another kind of control or its menu item has no TMenuItemAction; the
  // setters below then change the control alone.
  auto* control = dynamic_cast<TKCLMultiMenuControl*>(fControl);
  if (control == nullptr || control->MenuItem() == nullptr) return nullptr;
  return dynamic_cast<TMenuItemAction*>(control->MenuItem()->Action());
}

void TKCLMultiMenuActionLink::SetCaption(const String& AValue) {
  TControlActionLink::SetCaption(AValue);
  // The value is read back from the control, since the base link may leave the control's own
  // caption in place. The other setters do the same.
  if (TMenuItemAction* action = ItemAction()) action->SetCaption(fControl->Caption());
}

void TKCLMultiMenuActionLink::SetEnabled(bool AValue) {
  TControlActionLink::SetEnabled(AValue);
  if (TMenuItemAction* action = ItemAction()) action->SetEnabled(fControl->Enabled());
}

void TKCLMultiMenuActionLink::SetHint(const String& AValue) {
  TControlActionLink::SetHint(AValue);
  if (TMenuItemAction* action = ItemAction()) action->SetHint(fControl->Hint());
}

void TKCLMultiMenuActionLink::SetVisible(bool AValue) {
  TControlActionLink::SetVisible(AValue);
  if (TMenuItemAction* action = ItemAction()) action->SetVisible(fControl->Visible());
}

// TKCLPopupMenuActionEventHolder

const TClassInfo& TKCLPopupMenuActionEventHolder::StaticClassInfo() {
  static const TClassInfo info(u"TKCLPopupMenuActionEventHolder", &TComponent::StaticClassInfo());
  return info;
}

TKCLPopupMenuActionEventHolder::~TKCLPopupMenuActionEventHolder() {
  // The setters take off the handlers that point to this holder, so menu and action can outlive
  // it.
  SetMenu(nullptr);
  SetAction(nullptr);
}

void TKCLPopupMenuActionEventHolder::SetMenu(TPopupMenu* AValue) {
  if (fMenu == AValue) return;
  if (fMenu != nullptr) {
    // The holder occupies the menu's single OnChange slot: a handler set there before is replaced
    // and not restored.
    fMenu->OnChange = nullptr;
    fMenu->RemoveFreeNotification(this);
  }
  fMenu = AValue;
  if (fMenu != nullptr) {
    fMenu->FreeNotification(this);
    fMenu->OnChange = [this](TMenuItem*, bool) { MenuChanged(); };
  }
}

void TKCLPopupMenuActionEventHolder::SetAction(TKCLCustMultiAction* AValue) {
  if (fAction == AValue) return;
  if (fAction != nullptr) {
    fAction->OnPrepare = nullptr;
    fAction->OnExecuteItem = nullptr;
    fAction->RemoveFreeNotification(this);
  }
  fAction = AValue;
  if (fAction != nullptr) {
    fAction->FreeNotification(this);
    fAction->OnPrepare = [this](TObject* ASender, TContainedAction* AAction, bool& AActive) {
      Prepare(ASender, AAction, AActive);
    };
    fAction->OnExecuteItem = TComboButtonOnClickEvent::Of<&TKCLPopupMenuActionEventHolder::ExecuteItem>(this);
  }
}

void TKCLPopupMenuActionEventHolder::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  // Only the pointer is dropped, as the component is already being destroyed and its handlers need
  // no reset.
  if (AComponent == fMenu) fMenu = nullptr;
  if (AComponent == fAction) fAction = nullptr;
}

// Flattens the popup into lines, one for each entry without children. "Edit" with a child "Copy"
// yields "Edit\Copy"; "Edit" itself gets no line. The line's object is the popup's entry, which
// ExecuteItem needs to find it again.
void TKCLPopupMenuActionEventHolder::MenuChanged() {
  if (fAction == nullptr || fMenu == nullptr) return;
  TStringList lines;
  std::function<void(TMenuItem*, const String&)> leaves = [&](TMenuItem* AItem, const String& APath) {
    for (int j = 0; j < AItem->Count(); ++j) {
      TMenuItem* child = AItem->Items(j);
      const String path = APath + u"\\" + child->Caption();
      if (child->Count() == 0) {
        lines.AddObject(path, child);
      } else {
        leaves(child, path);
      }
    }
  };
  TMenuItem* root = fMenu->Items();
  for (int i = 0; i < root->Count(); ++i) {
    TMenuItem* item = root->Items(i);
    if (item->Count() == 0) {
      lines.AddObject(item->Caption(), item);
    } else {
      // Set only once a submenu is met, and before SetItems, so the paths can be split when the
      // lines arrive.
      fAction->SetSubItemsDelimiter(u"\\");
      leaves(item, item->Caption());
    }
  }
  fAction->SetItems(lines);
}

void TKCLPopupMenuActionEventHolder::Prepare(TObject*, TContainedAction*, bool& Active) {
  // Can turn the action off when there is no menu, but never turns it on against an earlier
  // answer.
  Active = Active && fMenu != nullptr;
  MenuChanged();
}

void TKCLPopupMenuActionEventHolder::ExecuteItem(TObject*, int Index) {
  if (fAction == nullptr || Index < 0 || Index >= fAction->Items().Count()) return;
  auto* item = static_cast<TMenuItem*>(fAction->Items().GetObject(Index));
  // The click runs the popup entry's own handler; a disabled entry is passed over.
  if (item != nullptr && item->Enabled()) item->Click();
}

}  // namespace kx
