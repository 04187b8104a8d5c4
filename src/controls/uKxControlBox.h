// The business control box: the framework's control box under its business name.
#pragma once

#include "controls/uKCLControlBox.h"

namespace kx {

class TKxControlBox : public TKCLControlBox {
  KX_PUBLISHED(TKxControlBox)
 public:
  explicit TKxControlBox(TComponent* AOwner) : TKCLControlBox(AOwner) {}
};

}  // namespace kx
