// How a label asks the container it stands on for a font colour that reads on the container's
// background.
#pragma once

#include "platform/gfx/Colors.h"
#include "platform/rtl/Interfaces.h"

namespace kx {

class IKxLabelOnPanel : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{853446DC-247F-40A9-B6C8-46041070424F}");
  // True with the colour to use; false (AColor untouched) when the label keeps its own.
  virtual bool GetLabelFontColor(TColor& AColor) = 0;
};

}  // namespace kx
