/*
 * Keeps the current dialog services under a lock and decides by language whether controls need
 * adjusting.
 */
#include "app/uGUIServicesACe.h"

#include "core/iUserLang.h"

namespace kx {

Ref<IKxDialogServices> TKxGUIServicesACe::GetDialogServices() {
  std::lock_guard guard(fDialogServicesLock);
  return fDialogServices;
}

void TKxGUIServicesACe::SetDialogServices(const Ref<IKxDialogServices>& AValue) {
  // Declared before the guard and so destroyed after it: the old services are released with the
  // lock already free.
  Ref<IKxDialogServices> previous;
  std::lock_guard guard(fDialogServicesLock);
  previous = std::exchange(fDialogServices, AValue);
}

bool TKxGUIServicesACe::AdjustControlsNeeded() { return AdjustControlsNeededFor(CFxUserLang::UserLanguage()); }

// The match is exact, so "EN" or "en-US" gives false.
bool TKxGUIServicesACe::AdjustControlsNeededFor(StringView ALanguage) { return ALanguage == u"en" || ALanguage == u"de"; }

}  // namespace kx
