/*
 * Gives the published combo button its class information and attaches the arrow-painting style
 * hook to its class name; a registration count keeps repeated initialisation from adding it twice,
 * and finalisation removes it.
 */
#include "controls/uKCLComboButton.h"

#include "platform/ui/StyleHooks.h"

namespace kx {

const TClassInfo& TKCLComboButton::StaticClassInfo() {
  static const TClassInfo info(u"TKCLComboButton", &TKCLCustComboButton::StaticClassInfo());
  return info;
}

void InitializeKCLComboButton() {
  if (TStyleEngine::RegistrationCount(u"TKCLComboButton", TKCLCustComboButtonStyleHook::Class()) == 0)
    TStyleEngine::RegisterStyleHook(u"TKCLComboButton", TKCLCustComboButtonStyleHook::Class());
}

void FinalizeKCLComboButton() {
  TStyleEngine::UnRegisterStyleHook(u"TKCLComboButton", TKCLCustComboButtonStyleHook::Class());
}

}  // namespace kx
