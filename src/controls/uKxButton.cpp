/*
 * Gives the business button its class information, its action link and its style hook
 * registration. The registration asks the style engine for the present count instead of keeping a
 * counter, so repeated initialisation adds nothing.
 */
#include "controls/uKxButton.h"

#include "controls/uKCLAction.h"

namespace kx {

const TClassInfo& TKxButton::StaticClassInfo() {
  static const TClassInfo info(u"TKxButton", &TKCLButton::StaticClassInfo());
  return info;
}

std::unique_ptr<TControlActionLink> TKxButton::CreateActionLink() { return std::make_unique<TKCLActionLink>(this); }

void InitializeKxButton() {
  if (TStyleEngine::RegistrationCount(u"TKxButton", TKCLButtonStyleHook::Class()) == 0)
    TStyleEngine::RegisterStyleHook(u"TKxButton", TKCLButtonStyleHook::Class());
}

void FinalizeKxButton() { TStyleEngine::UnRegisterStyleHook(u"TKxButton", TKCLButtonStyleHook::Class()); }

}  // namespace kx
