// The business combo button: menu choices run through the business multi action's ExecuteItem,
// so they are reported to the profiler.
#pragma once

#include "controls/uKCLComboButton.h"

namespace kx {

class TKxComboButton : public TKCLComboButton {
  KX_PUBLISHED(TKxComboButton)
 public:
  explicit TKxComboButton(TComponent* AOwner) : TKCLComboButton(AOwner) {}
  void MenuItemClicked(TObject* Sender, int Index) override;
};

void InitializeKxComboButton();
void FinalizeKxComboButton();

}  // namespace kx
