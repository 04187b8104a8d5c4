/*
 * Answers a styled control's questions through the platform's TControl, its action link and its
 * owner, and carries an action's Enabled over to it. Protected members are reached by member
 * pointers named through the access structs, so no object is cast to another class.
 */
#include "controls/uHelperTControl.h"

#include "controls/uHelperTControlActionLink.h"
#include "core/iRtti.h"
#include "platform/rtl/Variants.h"
#include "platform/ui/Forms.h"

namespace kx {

namespace {
// Reaches the protected members of the platform classes the helpers stand for.
struct TControlAccess : TControl {
  using TControl::GetText;
};
struct TActionLinkAccess : TControlActionLink {
  using TControlActionLink::IsCaptionLinked;
};
}  // namespace

String GetText(const TControl* AControl) { return (AControl->*(&TControlAccess::GetText))(); }

TFont& GetFont(TControl* AControl) { return AControl->Font(); }

TColor GetColor(const TControl* AControl) { return AControl->Color(); }

bool IsCaptionLinked(const TControlActionLink* ALink) {
  return (ALink->*(&TActionLinkAccess::IsCaptionLinked))();
}

bool IsCaptionStored(const TControl* AControl) {
  return AControl->ActionLink() == nullptr || !IsCaptionLinked(AControl->ActionLink());
}

bool InProcessLoading(const TControl* AControl) {
  TComponent* owner = AControl->Owner();
  // Forms come first: a form is a TControl too, and would otherwise be judged by csLoading instead
  // of fsCreating.
  if (auto* form = dynamic_cast<TCustomForm*>(owner); form != nullptr) return form->FormState().Contains(fsCreating);
  if (auto* control = dynamic_cast<TControl*>(owner); control != nullptr)
    return control->ComponentState().Contains(csLoading);
  return false;
}

void KxActionChange(TControl* AControl, TObject* ASender, bool ACheckDefaults) {
  static constexpr StringView kEnabled = u"Enabled";
  // A nil sender fails the cast, so HasProp is asked only of a real action.
  if (dynamic_cast<TCustomAction*>(ASender) == nullptr || !CFxRTTI::HasProp(ASender, kEnabled)) return;
  if (ACheckDefaults && !AControl->Enabled()) return;
  AControl->SetEnabled(VarToBoolean(CFxRTTI::GetPropValue(ASender, kEnabled)));
}

void SetOnClick(TControl* AControl, const TNotifyEvent& AEvent) { AControl->OnClick = AEvent; }

}  // namespace kx
