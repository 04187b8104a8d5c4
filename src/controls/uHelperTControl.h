// The questions every styled control asks of itself and its surroundings, as operations over the
// platform's TControl: its text, font and colour, whether its caption is stored, whether it is
// still being loaded, how an action's change reaches it, and which interface its owners or
// parents offer. The helpers keep no state of their own.
//
// The platform's interface tests by class (a class as a value) have no counterpart here: a class
// value of this build carries no table of interfaces, so only instances are asked.
#pragma once

#include <concepts>

#include "platform/gfx/Colors.h"
#include "platform/gfx/Fonts.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Interfaces.h"
#include "platform/ui/Controls.h"

namespace kx {

// The interface tests on an object: an object that is not also an interface answers nothing.
// (The forms on an interface are the platform's own Supports.)
template <typename T, typename O>
  requires std::derived_from<O, TObject>
bool Supports(O* AInstance, Ref<T>& AIntf) {
  auto* object = static_cast<TObject*>(AInstance);
  if (auto* intf = dynamic_cast<IInterface*>(object)) return Supports<T>(intf, AIntf);
  // An object with several interfaces has several IInterface parts: ask through the one sought.
  if (auto* direct = dynamic_cast<T*>(object)) return Supports<T>(static_cast<IInterface*>(direct), AIntf);
  AIntf = nullptr;
  return false;
}
template <typename T, typename O>
  requires std::derived_from<O, TObject>
bool Supports(O* AInstance) {
  Ref<T> intf;
  return Supports<T, O>(AInstance, intf);
}

// The control's text (its caption), font and colour.
String GetText(const TControl* AControl);
TFont& GetFont(TControl* AControl);
TColor GetColor(const TControl* AControl);

// True when the control has no action link or the link does not supply the caption.
bool IsCaptionStored(const TControl* AControl);

// The owner is a form being created, or a control being loaded.
bool InProcessLoading(const TControl* AControl);

// An action (a TCustomAction publishing "Enabled") decides the control's Enabled; with
// ACheckDefaults only a control that is enabled now is changed.
void KxActionChange(TControl* AControl, TObject* ASender, bool ACheckDefaults);

void SetOnClick(TControl* AControl, const TNotifyEvent& AEvent);

// The first of the control, its owners (while they are controls) and then its parents that
// answers T: the owner chain before the parent chain at every step. Nil for a nil control.
template <typename T>
Ref<T> FindInterface(TControl* AControl) {
  Ref<T> intf;
  if (AControl == nullptr) return intf;
  if (Supports<T>(AControl, intf)) return intf;
  if (auto* owner = dynamic_cast<TControl*>(AControl->Owner()); owner != nullptr) {
    intf = FindInterface<T>(owner);
    if (intf) return intf;
  }
  return FindInterface<T>(static_cast<TControl*>(AControl->Parent()));
}

}  // namespace kx
