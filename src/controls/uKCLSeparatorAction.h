// The separator action: stands for a separator line in menus and tool bars built from action
// lists.
#pragma once

#include "controls/uKCLAction.h"

namespace kx {

class TKCLCustSeparatorAction : public TKCLCustAction {
  KX_PUBLISHED(TKCLCustSeparatorAction)
 public:
  explicit TKCLCustSeparatorAction(TComponent* AOwner) : TKCLCustAction(AOwner) {}
  // A line ("-") owned by the action.
  TMenuItem* CreateMenuItem() override;
};

}  // namespace kx
