/*
 * Routes a menu choice of the combo button either to its own click handler, to the multi action or
 * to the framework's handling, and registers its style hook.
 */
#include "controls/uKxComboButton.h"

#include "controls/uKxMultiAction.h"
#include "platform/ui/StyleHooks.h"

namespace kx {

const TClassInfo& TKxComboButton::StaticClassInfo() {
  static const TClassInfo info(u"TKxComboButton", &TKCLComboButton::StaticClassInfo());
  return info;
}

void TKxComboButton::MenuItemClicked(TObject* Sender, int Index) {
  auto* multi = dynamic_cast<TKxMultiAction*>(Action());
  // A handler equal to the action's OnExecuteItem is not called directly; it falls through, so at
  // run time the choice goes through ExecuteItem and its profiling.
  if (OnClick && multi != nullptr && !(OnClick == multi->OnExecuteItem)) {
    // The handler sees the chosen menu item, not the button.
    OnClick(Sender, Index);
  } else if (!ComponentState().Contains(csDesigning) && multi != nullptr) {
    multi->ExecuteItem(Index, false);
  } else {
    // Reached without a multi action, or at design time when no separate handler is set.
    TKCLComboButton::MenuItemClicked(Sender, Index);
  }
}

void InitializeKxComboButton() {
  if (TStyleEngine::RegistrationCount(u"TKxComboButton", TKCLCustComboButtonStyleHook::Class()) == 0)
    TStyleEngine::RegisterStyleHook(u"TKxComboButton", TKCLCustComboButtonStyleHook::Class());
}

void FinalizeKxComboButton() {
  TStyleEngine::UnRegisterStyleHook(u"TKxComboButton", TKCLCustComboButtonStyleHook::Class());
}

}  // namespace kx
