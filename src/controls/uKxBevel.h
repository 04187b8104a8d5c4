// The business layer's bevel: the framework's bevel under its own class name.
#pragma once

#include "controls/uKCLBevel.h"

namespace kx {

class TKxBevel : public TKCLBevel {
  KX_PUBLISHED(TKxBevel)
 public:
  explicit TKxBevel(TComponent* AOwner) : TKCLBevel(AOwner) {}
};

}  // namespace kx
