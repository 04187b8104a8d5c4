// The business action-list controller: it builds the business classes of the tool controls (the
// business control box, button, check box, panel and combo button). The business page control
// refreshes it on every change of its active page.
#pragma once

#include "controls/uKCLActionListController.h"

namespace kx {

class TKxActionListController : public TKCLActionListController {
  KX_PUBLISHED(TKxActionListController)
 public:
  explicit TKxActionListController(TComponent* AOwner) : TKCLActionListController(AOwner) {}
  TControlBoxClass GetControlBoxClass() override;
  TButtonClass GetButtonClass() override;
  TCheckBoxClass GetCheckBoxClass() override;
  TSeparatorClass GetSeparatorClass() override;
  TComboButtonClass GetComboButtonClass() override;
};

}  // namespace kx
