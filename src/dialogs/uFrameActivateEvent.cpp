/*
 * Carries out the replay side of the activate event: the Switch and Turn methods record a request
 * with its value, and the methods taking a frame pass it on if its flag is set. Callers choose the
 * replay order, since no method here calls another kind's replay.
 */
#include "dialogs/uFrameActivateEvent.h"

namespace kx {

void TKxFrameActivateEvent::SwitchRefreshOn() {
  // A refresh reloads everything, so a pending resynchronisation is not needed any more.
  fRefreshIsOn = true;
  fResyncIsOn = false;
}

void TKxFrameActivateEvent::Refresh(IKxFrame* AFrame) {
  if (!fRefreshIsOn) return;
  AFrame->Refresh();
  // Cleared only after the call returns, so a refresh that raises stays pending for the next
  // activation.
  fRefreshIsOn = false;
}

void TKxFrameActivateEvent::SwitchLoadPropertiesOn(TKxParameters* ACrate) {
  fLoadPropertiesIsOn = true;
  // The copy lets the caller change or free its crate before the replay; null is itself a request,
  // replayed as LoadProperties(nullptr).
  fLoadCrate.reset(ACrate != nullptr ? ACrate->Clone() : nullptr);
}

void TKxFrameActivateEvent::LoadProperties(IKxFrame* AFrame) {
  if (!fLoadPropertiesIsOn) return;
  AFrame->LoadProperties(fLoadCrate.get());
  fLoadPropertiesIsOn = false;
}

void TKxFrameActivateEvent::SaveProperties(TKxParameters* ACrate) {
  // Properties handed to a frame whose content never existed go back unchanged.
  if (fLoadCrate != nullptr) ACrate->Assign(fLoadCrate.get());
}

void TKxFrameActivateEvent::SwitchSetNameOn(const String& AName) {
  fSetNameIsOn = true;
  fName = AName;
}

void TKxFrameActivateEvent::SetName(IKxFrame* AFrame) {
  if (!fSetNameIsOn) return;
  AFrame->SetName(fName);
  fSetNameIsOn = false;
}

void TKxFrameActivateEvent::TurnSetReadOnlyOn(bool AReadOnly) {
  fTurnReadOnlyOn = true;
  fReadOnly = AReadOnly;
}

void TKxFrameActivateEvent::SetReadOnly(IKxFrame* AFrame) {
  if (!fTurnReadOnlyOn) return;
  AFrame->SetReadOnly(fReadOnly);
  fTurnReadOnlyOn = false;
}

void TKxFrameActivateEvent::Resync(IKxFrame* AFrame) {
  if (!fResyncIsOn) return;
  AFrame->Resync();
  fResyncIsOn = false;
}

void TKxFrameActivateEvent::SetFirstFocus(IKxFrame* AFrame) {
  if (!fSetFocusIsOn) return;
  AFrame->SetFirstFocus();
  fSetFocusIsOn = false;
}

}  // namespace kx
