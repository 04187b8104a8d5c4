/*
 * Actions here put a layer of state and timing over the platform's own. A click goes through
 * StandardClickEvent, which first queues itself and runs Execute when it is called again;
 * TKCLAction's Execute then wraps the platform's execution in a per-thread depth count. Enabling
 * and disabling moves the short cut between the action and a saved copy, so the two setters
 * involved must agree on who holds it.
 */
#include "controls/uKCLAction.h"

#include "controls/iKCLFunc.h"
#include "controls/uHelperTComponent.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"

namespace kx {

namespace {
// One counter per thread, so actions running on different threads do not count as nested and no
// locking is needed.
thread_local int tExecuteDepth = 0;
}  // namespace

// TKCLCustAction

const TClassInfo& TKCLCustAction::StaticClassInfo() {
  static const TClassInfo info(
      u"TKCLCustAction", &TCustomAction::StaticClassInfo(),
      {Published(u"ShowMenuItem", &TKCLCustAction::ShowMenuItem, &TKCLCustAction::SetShowMenuItem),
       Published(u"ShowControl", &TKCLCustAction::ShowControl, &TKCLCustAction::SetShowControl),
       Published(u"ToolControl", &TKCLCustAction::ToolControl, &TKCLCustAction::SetToolControl),
       Published(u"KeepApart", &TKCLCustAction::KeepApart, &TKCLCustAction::SetKeepApart),
       Published(u"ShortCaption", &TKCLCustAction::ShortCaption, &TKCLCustAction::SetShortCaption)});
  return info;
}

TKCLCustAction::TKCLCustAction(TComponent* AOwner) : TCustomAction(AOwner) {}

TKCLCustAction::~TKCLCustAction() {
  // A click may wait for the next message to run this action: it must not run on a freed one.
  CancelDelayedEvents(this);
  // Withdraws the free notification, so the tool control does not later notify an action that is
  // gone.
  SetToolControl(nullptr);
}

void TKCLCustAction::SetToolControl(TControl* AValue) {
  if (fToolControl == AValue) return;
  if (fToolControl != nullptr) fToolControl->RemoveFreeNotification(this);
  fToolControl = AValue;
  if (AValue != nullptr) AValue->FreeNotification(this);
}

void TKCLCustAction::Notification(TComponent* AComponent, TOperation AOperation) {
  TCustomAction::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == fToolControl) fToolControl = nullptr;
}

void TKCLCustAction::SetClearShortCutWhenDisable(bool AValue) {
  if (fClearShortCutWhenDisable == AValue) return;
  fClearShortCutWhenDisable = AValue;
  // Switching the feature off while the action is disabled hands the kept short cut back, unless
  // another one has been assigned meanwhile.
  if (!AValue && fShortCut != 0 && ShortCut() == 0) {
    SetShortCut(fShortCut);
    fShortCut = 0;
  }
}

// With Ctrl+S and clearing on, disabling saves Ctrl+S and sets the short cut to 0; enabling puts
// it back and empties the saved copy. If Ctrl+T was assigned in between, enabling keeps Ctrl+T and
// drops Ctrl+S, while disabling again saves Ctrl+T instead. A call that changes nothing returns
// early and does not reach EnabledChanged.
void TKCLCustAction::SetEnabled(bool AValue) {
  const bool wasEnabled = Enabled();
  TCustomAction::SetEnabled(AValue);
  // A disabled action whose short cut came back meanwhile loses it again.
  if (wasEnabled == Enabled() && !(!AValue && fClearShortCutWhenDisable && ShortCut() != 0)) return;
  if (fClearShortCutWhenDisable) {
    if (Enabled()) {
      if (fShortCut != 0 && ShortCut() == 0) SetShortCut(fShortCut);
      fShortCut = 0;
    } else {
      fShortCut = ShortCut();
      SetShortCut(0);
    }
  }
  EnabledChanged();
}

void TKCLCustAction::SetName(const String& ANewName) {
  TCustomAction::SetName(ANewName);
  // The caption follows the name only while no client is linked to the action, so a rename does
  // not alter controls already showing it.
  if (DfmImprintNameToProperty(this, nullptr, Caption()) && ClientCount() == 0) SetCaption(ANewName);
}

bool TKCLCustAction::IsCaptionStored() const { return DfmStoreProperty(this, nullptr, Caption()); }

bool TKCLCustAction::HandleExtendedShortCuts(TShortCut, TShiftState) { return false; }

void TKCLCustAction::StandardClickEvent(TObject* Sender) {
  TObject* sender = Sender;
  // True means the call was put off and nothing runs yet. When the delayed call arrives the answer
  // is false and the action executes; StopDelayedEvent must follow on both paths, or later clicks
  // would still find this event in progress.
  if (DelayEventByIdent(StandardClickHandler(), sender, this)) return;
  try {
    Execute();
  } catch (...) {
    StopDelayedEvent(this);
    throw;
  }
  StopDelayedEvent(this);
}

Ref<IKxApplicationContext> TKCLCustAction::GetAppContext() { return OwnerAppContext(this); }

// TKCLAction

const TClassInfo& TKCLAction::StaticClassInfo() {
  static const TClassInfo info(u"TKCLAction", &TKCLCustAction::StaticClassInfo(),
                               {Published(u"Default", &TKCLAction::Default, &TKCLAction::SetDefault),
                                Published(u"Cancel", &TKCLAction::Cancel, &TKCLAction::SetCancel),
                                Published(u"TextTag", &TKCLAction::TextTag, &TKCLAction::SetTextTag)});
  return info;
}

TMenuItem* TKCLAction::CreateMenuItem() {
  auto* item = new TMenuItem(this);
  item->SetAction(this);
  // Set after SetAction, so the delayed click handler stands even if linking the action assigns a
  // handler of its own.
  item->OnClick = StandardClickHandler();
  return item;
}

// The depth is lowered on the failing path too; otherwise one exception would leave the thread's
// count too high and IsRootExecute would be false for every later outermost action.
bool TKCLAction::Execute() {
  TActionExecuteDeep::BeginExecute();
  bool result = false;
  try {
    result = TKCLCustAction::Execute();
  } catch (...) {
    TActionExecuteDeep::EndExecute();
    throw;
  }
  TActionExecuteDeep::EndExecute();
  return result;
}

// TActionExecuteDeep

void TActionExecuteDeep::BeginExecute() { ++tExecuteDepth; }
void TActionExecuteDeep::EndExecute() { --tExecuteDepth; }
// If one action runs another, the depth is 2 inside the inner one and this is false; it is also
// false at depth 0, when no action runs.
bool TActionExecuteDeep::IsRootExecute() { return tExecuteDepth == 1; }
int TActionExecuteDeep::Depth() { return tExecuteDepth; }

// TKCLActionLink

bool TKCLActionLink::DoShowHint(String& AHintStr) {
  auto* action = dynamic_cast<TKCLAction*>(fAction);
  if (action == nullptr) return true;
  TShortCut shortCut = action->ShortCut();
  if (shortCut == 0 && action->Default()) shortCut = ShortCut(VK_RETURN, TShiftState{});
  // DoHint is evaluated first because it may change the hint text that is tested and extended
  // afterwards. A hint "Save" with Ctrl+S becomes "Save (Ctrl+S)"; an empty hint stays empty.
  if (action->DoHint(AHintStr) && Application() != nullptr && Application()->HintShortCuts && shortCut != 0 &&
      !AHintStr.empty())
    AHintStr = Format(u"%s (%s)", {AHintStr, ShortCutToText(shortCut)});
  return true;
}

}  // namespace kx
