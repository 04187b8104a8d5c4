/*
 * Lays a form over a control as its child: Cover sets the look, bounds and parent, then its
 * closing WM_SETREDRAW reaches Dispatch, which makes the form visible.
 */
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
  // Comes last because the handler shows the window, which by then has its parent and bounds.
  SendMessage(Handle(), WM_SETREDRAW, 1, 0);
}

void TBluringForm::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_SETREDRAW:
      TCustomForm::Dispatch(AMessage);
      if (AMessage.WParam != 0) SetVisible(true);
      return;
    case CM_VISIBLECHANGED:
      // A child window that appears; no form showing, placing or activation.
      TWinControl::Dispatch(AMessage);
      return;
    default:
      TCustomForm::Dispatch(AMessage);
  }
}

}  // namespace kx
