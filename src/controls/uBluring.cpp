#include "controls/uBluring.h"

#include "platform/ui/MessageQueue.h"

namespace kx {

void TBluringForm::Cover(TWinControl* AControl, TColor AColor, std::uint8_t ABlendValue) {
  SetName(u"_blurer");
  SetBorderStyle(bsNone);
  SetBoundsRect(AControl->ClientRect());
  SetColor(AColor);
  SetAlphaBlend(true);
  SetAlphaBlendValue(ABlendValue);
  SetParent(AControl);
  SendMessage(Handle(), WM_SETREDRAW, 1, 0);
}

}  // namespace kx
