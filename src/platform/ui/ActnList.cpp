/*
 * Carries changes of an action to the clients linked to it and runs it on their behalf. A link
 * registers itself with one action at a time; a setter of the action first offers the new value to
 * its links, then stores it and calls Change. Execution goes from link to action, from there to
 * the action's list and, if the list did not handle it, to the action's own OnExecute. Lists and
 * links hold plain pointers, so each destructor here unhooks its object from the other side.
 */
#include "platform/ui/ActnList.h"

#include <algorithm>

#include "platform/gfx/ImgList.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"

namespace kx {

// TBasicActionLink

TBasicActionLink::~TBasicActionLink() {
  if (fAction != nullptr) fAction->UnRegisterChanges(this);
}

// Unregistering before the switch keeps the link in the client list of one action at most. No
// values are copied to the client here; ReadAction does that for a control.
void TBasicActionLink::SetAction(TBasicAction* AValue) {
  if (fAction == AValue) return;
  if (fAction != nullptr) fAction->UnRegisterChanges(this);
  fAction = AValue;
  if (fAction != nullptr) fAction->RegisterChanges(this);
}

// ActionComponent is set only for the length of the run, so that a handler can ask who started the
// action. It is cleared on the normal path and on an exception alike. Without an action the result
// is false.
bool TBasicActionLink::Execute(TComponent* AComponent) {
  if (fAction == nullptr) return false;
  TBasicAction* action = fAction;
  action->SetActionComponent(AComponent);
  bool result = false;
  try {
    result = action->Execute();
  } catch (...) {
    // The action may have gone while it ran: the link lost it then.
    if (fAction != nullptr) fAction->SetActionComponent(nullptr);
    throw;
  }
  if (fAction != nullptr) fAction->SetActionComponent(nullptr);
  return result;
}

bool TBasicActionLink::Update() { return fAction != nullptr && fAction->Update(); }

// TBasicAction

const TClassInfo& TBasicAction::StaticClassInfo() {
  static const TClassInfo info(u"TBasicAction", &TComponent::StaticClassInfo());
  return info;
}

TBasicAction::~TBasicAction() {
  // The link still sees its action during Change and loses it afterwards. The field is cleared
  // directly because SetAction(nullptr) would erase from fClients while this loop walks it.
  for (TBasicActionLink* link : fClients) {
    link->Change();
    link->fAction = nullptr;
  }
  fClients.clear();
}

// The result tells whether a handler was assigned, not whether it achieved anything.
bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

void TBasicAction::RegisterChanges(TBasicActionLink* ALink) {
  if (std::find(fClients.begin(), fClients.end(), ALink) == fClients.end()) fClients.push_back(ALink);
}

void TBasicAction::UnRegisterChanges(TBasicActionLink* ALink) { std::erase(fClients, ALink); }

void TBasicAction::SetOnExecute(const TNotifyEvent& AValue) {
  if (OnExecute == AValue) return;
  // The links come first because IsOnExecuteLinked compares the control's OnClick with the
  // OnExecute still stored here. The loop runs over a copy, since a link may register or
  // unregister meanwhile. Assigning the OnExecute field directly reaches no link.
  for (TBasicActionLink* link : std::vector<TBasicActionLink*>(fClients)) link->SetOnExecute(AValue);
  OnExecute = AValue;
  Change();
}

void TBasicAction::Change() {
  for (TBasicActionLink* link : std::vector<TBasicActionLink*>(fClients)) link->Change();
}

// TContainedAction

const TClassInfo& TContainedAction::StaticClassInfo() {
  static const TClassInfo info(u"TContainedAction", &TBasicAction::StaticClassInfo());
  return info;
}

TContainedAction::~TContainedAction() {
  // Must happen before the object is gone, or the list would keep a dangling pointer. A list that
  // was destroyed earlier has already set fActionList to null.
  if (fActionList != nullptr) fActionList->RemoveAction(this);
}

// RemoveAction and AddAction write fActionList themselves, so it is not assigned here. A null
// value just detaches the action.
void TContainedAction::SetActionList(TCustomActionList* AValue) {
  if (fActionList == AValue) return;
  if (fActionList != nullptr) fActionList->RemoveAction(this);
  if (AValue != nullptr) AValue->AddAction(this);
}

int TContainedAction::Index() const { return fActionList == nullptr ? -1 : fActionList->IndexOf(this); }

bool TContainedAction::Execute() {
  // True from the list ends the matter, and the action's own OnExecute is then not called.
  if (fActionList != nullptr && fActionList->ExecuteAction(this)) return true;
  return TBasicAction::Execute();
}

bool TContainedAction::Update() {
  if (fActionList != nullptr && fActionList->UpdateAction(this)) return true;
  return TBasicAction::Update();
}

// TCustomAction

const TClassInfo& TCustomAction::StaticClassInfo() {
  // Each entry pairs a getter with the notifying setter, so a write through it reaches the links
  // too. Short cut, help context, auto-check and group index are not in the table.
  static const TClassInfo info(
      u"TCustomAction", &TContainedAction::StaticClassInfo(),
      {Published(u"Caption", &TCustomAction::Caption, &TCustomAction::SetCaption),
       Published(u"Checked", &TCustomAction::Checked, &TCustomAction::SetChecked),
       Published(u"Enabled", &TCustomAction::Enabled, &TCustomAction::SetEnabled),
       Published(u"Hint", &TCustomAction::Hint, &TCustomAction::SetHint),
       Published(u"ImageIndex", &TCustomAction::ImageIndex, &TCustomAction::SetImageIndex),
       Published(u"Visible", &TCustomAction::Visible, &TCustomAction::SetVisible)});
  return info;
}

// Every link is told before the value changes: a link compares its client with the old value.
#define KX_ACTION_SET(Field, Setter, Value)                                                  \
  if (Field == Value) return;                                                                \
  for (TBasicActionLink* link : std::vector<TBasicActionLink*>(fClients))                   \
    if (auto* actionLink = dynamic_cast<TActionLink*>(link)) actionLink->Setter(Value);     \
  Field = Value;                                                                             \
  Change()

// With the action at "Open", setting "Save" changes a control that also reads "Open", while one
// reading "Open file" keeps its text. Were the field stored first, "Open" would be compared with
// "Save" and no control would follow.
void TCustomAction::SetCaption(const String& AValue) { KX_ACTION_SET(fCaption, SetCaption, AValue); }
void TCustomAction::SetEnabled(bool AValue) { KX_ACTION_SET(fEnabled, SetEnabled, AValue); }
void TCustomAction::SetHint(const String& AValue) { KX_ACTION_SET(fHint, SetHint, AValue); }
void TCustomAction::SetVisible(bool AValue) { KX_ACTION_SET(fVisible, SetVisible, AValue); }
// TControlActionLink does not override this setter, nor those for image index, help context and
// checked, so it passes none of these values on to its control.
void TCustomAction::SetShortCut(TShortCut AValue) { KX_ACTION_SET(fShortCut, SetShortCut, AValue); }
void TCustomAction::SetImageIndex(int AValue) { KX_ACTION_SET(fImageIndex, SetImageIndex, AValue); }
void TCustomAction::SetHelpContext(int AValue) { KX_ACTION_SET(fHelpContext, SetHelpContext, AValue); }

#undef KX_ACTION_SET

// A group index of 0 or less means no group. If A is checked in group 2 and B of the same list and
// group becomes checked, B stores true first and then A gets SetChecked(false). That call skips
// the group loop, so the recursion ends there, and A's Change comes before B's.
void TCustomAction::SetChecked(bool AValue) {
  if (fChecked == AValue) return;
  for (TBasicActionLink* link : std::vector<TBasicActionLink*>(fClients))
    if (auto* actionLink = dynamic_cast<TActionLink*>(link)) actionLink->SetChecked(AValue);
  fChecked = AValue;
  // Checking one action of a group unchecks the others of its list.
  if (AValue && fGroupIndex > 0 && ActionList() != nullptr) {
    for (int i = 0; i < ActionList()->ActionCount(); ++i) {
      auto* other = dynamic_cast<TCustomAction*>(ActionList()->Actions(i));
      if (other != nullptr && other != this && other->fGroupIndex == fGroupIndex) other->SetChecked(false);
    }
  }
  Change();
}

// A checked action that enters a group wins: members already checked are unchecked. Neither links
// nor Change hear of the new index itself.
void TCustomAction::SetGroupIndex(int AValue) {
  fGroupIndex = AValue;
  if (fChecked && AValue > 0 && ActionList() != nullptr) {
    for (int i = 0; i < ActionList()->ActionCount(); ++i) {
      auto* other = dynamic_cast<TCustomAction*>(ActionList()->Actions(i));
      if (other != nullptr && other != this && other->fGroupIndex == fGroupIndex) other->SetChecked(false);
    }
  }
}

bool TCustomAction::Execute() {
  // OnUpdate may enable or disable the action, so it has to run before fEnabled is tested.
  Update();
  if (!fEnabled) return false;
  // Toggled before the handlers run, so they see the new state. The toggle stays even when nothing
  // handles the action and the result is false.
  if (fAutoCheck) SetChecked(!fChecked);
  return TContainedAction::Execute();
}

bool TCustomAction::DoHint(String& AHintStr) {
  bool canShow = true;
  if (OnHint) OnHint(AHintStr, canShow);
  return canShow;
}

const TClassInfo& TAction::StaticClassInfo() {
  static const TClassInfo info(u"TAction", &TCustomAction::StaticClassInfo());
  return info;
}

// TActionLink, TControlActionLink

TCustomAction* TActionLink::CustomAction() const { return dynamic_cast<TCustomAction*>(fAction); }

TControlActionLink::TControlActionLink(TControl* AClient) : TActionLink(AClient), fControl(AClient) {}

// Compares the control's present value with the action's, so the link needs no flag of its own. An
// action that is not a TCustomAction has no caption to compare and counts as not linked.
bool TControlActionLink::IsCaptionLinked() const {
  return TActionLink::IsCaptionLinked() && CustomAction() != nullptr && fControl->Caption() == CustomAction()->Caption();
}
bool TControlActionLink::IsEnabledLinked() const {
  return TActionLink::IsEnabledLinked() && CustomAction() != nullptr && fControl->Enabled() == CustomAction()->Enabled();
}
bool TControlActionLink::IsHintLinked() const {
  return TActionLink::IsHintLinked() && CustomAction() != nullptr && fControl->Hint() == CustomAction()->Hint();
}
bool TControlActionLink::IsVisibleLinked() const {
  return TActionLink::IsVisibleLinked() && CustomAction() != nullptr && fControl->Visible() == CustomAction()->Visible();
}
bool TControlActionLink::IsOnExecuteLinked() const {
  // Needs no TCustomAction, because OnExecute already belongs to TBasicAction.
  return fAction != nullptr && fControl->OnClick == fAction->OnExecute;
}
void TControlActionLink::ReadAction() {
  if (fAction != nullptr && fControl != nullptr) fControl->ActionChange(fAction, false);
}

bool TControlActionLink::DoShowHint(String& AHintStr) {
  TCustomAction* action = CustomAction();
  if (action == nullptr) return true;
  // DoHint stands first because its event may change or empty the text that the last test looks
  // at. A hint "Save" whose short cut reads Ctrl+S becomes "Save (Ctrl+S)".
  if (action->DoHint(AHintStr) && Application() != nullptr && Application()->HintShortCuts &&
      action->ShortCut() != scNone && !AHintStr.empty())
    AHintStr = Format(u"%s (%s)", {AHintStr, ShortCutToText(action->ShortCut())});
  return true;
}

// Called while the action still holds its old caption, which is what the linked test relies on.
void TControlActionLink::SetCaption(const String& AValue) {
  if (IsCaptionLinked()) fControl->SetCaption(AValue);
}
void TControlActionLink::SetEnabled(bool AValue) {
  if (IsEnabledLinked()) fControl->SetEnabled(AValue);
}
void TControlActionLink::SetHint(const String& AValue) {
  if (IsHintLinked()) fControl->SetHint(AValue);
}
void TControlActionLink::SetVisible(bool AValue) {
  if (IsVisibleLinked()) fControl->SetVisible(AValue);
}
void TControlActionLink::SetOnExecute(const TNotifyEvent& AValue) {
  if (IsOnExecuteLinked()) fControl->OnClick = AValue;
}

// TCustomActionList

const TClassInfo& TCustomActionList::StaticClassInfo() {
  static const TClassInfo info(u"TCustomActionList", &TComponent::StaticClassInfo());
  return info;
}

const TClassInfo& TActionList::StaticClassInfo() {
  static const TClassInfo info(u"TActionList", &TCustomActionList::StaticClassInfo());
  return info;
}

// The actions are not freed, only released: RemoveAction clears the back pointer of each, so that
// none later calls into a destroyed list.
TCustomActionList::~TCustomActionList() {
  while (!fActions.empty()) RemoveAction(fActions.back());
}

void TCustomActionList::SetImages(TCustomImageList* AValue) {
  if (fImages == AValue) return;
  if (fImages != nullptr) static_cast<TComponent*>(fImages)->RemoveFreeNotification(this);
  fImages = AValue;
  // Asks to be told when the image list is freed, so that Notification can forget the pointer.
  if (fImages != nullptr) static_cast<TComponent*>(fImages)->FreeNotification(this);
}

void TCustomActionList::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation == opRemove && static_cast<TComponent*>(fImages) == AComponent) fImages = nullptr;
}

void TCustomActionList::AddAction(TContainedAction* AAction) {
  if (AAction == nullptr || IndexOf(AAction) >= 0) return;
  // The old list must let go first: its RemoveAction sets the action's list field to null, which
  // would wipe out the new list if done after the assignment below.
  if (AAction->ActionList() != nullptr) AAction->ActionList()->RemoveAction(AAction);
  fActions.push_back(AAction);
  AAction->SetActionListField(this);
  OnChange(this);
}

// An action that is not in the list is ignored, without OnChange.
void TCustomActionList::RemoveAction(TContainedAction* AAction) {
  auto it = std::find(fActions.begin(), fActions.end(), AAction);
  if (it == fActions.end()) return;
  fActions.erase(it);
  AAction->SetActionListField(nullptr);
  OnChange(this);
}

int TCustomActionList::IndexOf(const TContainedAction* AAction) const {
  auto it = std::find(fActions.begin(), fActions.end(), AAction);
  return it == fActions.end() ? -1 : static_cast<int>(it - fActions.begin());
}

bool TCustomActionList::ExecuteAction(TBasicAction* AAction) {
  bool handled = false;
  // A disabled list answers false, so TContainedAction::Execute goes on to the action's own
  // handler; the list's state alone does not stop the action.
  if (fEnabled && OnExecute) OnExecute(AAction, handled);
  return handled;
}

bool TCustomActionList::UpdateAction(TBasicAction* AAction) {
  bool handled = false;
  if (fEnabled && OnUpdate) OnUpdate(AAction, handled);
  return handled;
}

bool TCustomActionList::IsShortCut(TShortCut AShortCut) {
  if (AShortCut == scNone || !fEnabled) return false;
  // Walks a copy because the handlers called below may add or remove actions. The search ends at
  // the first action with this short cut, whatever comes of it.
  for (TContainedAction* contained : std::vector<TContainedAction*>(fActions)) {
    auto* action = dynamic_cast<TCustomAction*>(contained);
    if (action == nullptr || action->ShortCut() != AShortCut) continue;
    // Refreshes the enabled state before it is tested. Execute updates once more, so OnUpdate can
    // run twice for one key press.
    action->Update();
    if (!action->Enabled()) return false;
    return action->Execute();
  }
  return false;
}

}  // namespace kx
