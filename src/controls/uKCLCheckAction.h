// The check action: a framework action that the action-list controller shows as a check box.
#pragma once

#include "controls/uKCLAction.h"

namespace kx {

class TKCLCustCheckAction : public TKCLAction {
  KX_PUBLISHED(TKCLCustCheckAction)
 public:
  explicit TKCLCustCheckAction(TComponent* AOwner) : TKCLAction(AOwner) {}
};

}  // namespace kx
