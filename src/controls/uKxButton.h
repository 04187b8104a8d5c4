// The business push button: the framework's button whose action link shows the action's short
// cut (or Enter for a default action) in its hint.
#pragma once

#include <memory>

#include "controls/uKCLButton.h"

namespace kx {

class TKxButton : public TKCLButton {
  KX_PUBLISHED(TKxButton)
 public:
  explicit TKxButton(TComponent* AOwner) : TKCLButton(AOwner) {}

 protected:
  std::unique_ptr<TControlActionLink> CreateActionLink() override;
};

void InitializeKxButton();
void FinalizeKxButton();

}  // namespace kx
