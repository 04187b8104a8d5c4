// The business layer's check box: the framework's check box under a class name of its own, so
// that the style engine paints it with the check box's hook too.
#pragma once

#include "controls/uKCLCheckBox.h"

namespace kx {

class TKxCheckBox : public TKCLCheckBox {
  KX_PUBLISHED(TKxCheckBox)
 public:
  explicit TKxCheckBox(TComponent* AOwner) : TKCLCheckBox(AOwner) {}
};

// Registers the check box's hook for TKxCheckBox (once; undone by the last finalisation).
void InitializeKxCheckBox();
void FinalizeKxCheckBox();

}  // namespace kx
