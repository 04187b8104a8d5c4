// The business panel: the framework's panel under its business name.
#pragma once

#include "controls/uKCLPanel.h"

namespace kx {

class TKxPanel : public TKCLPanel {
  KX_PUBLISHED(TKxPanel)
 public:
  explicit TKxPanel(TComponent* AOwner) : TKCLPanel(AOwner) {}
};

}  // namespace kx
