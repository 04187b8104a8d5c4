// The business check box: the framework's check box under its business name.
#pragma once

#include "controls/uKCLCheckBox.h"

namespace kx {

class TKxCheckBox : public TKCLCheckBox {
  KX_PUBLISHED(TKxCheckBox)
 public:
  explicit TKxCheckBox(TComponent* AOwner) : TKCLCheckBox(AOwner) {}
};

}  // namespace kx
