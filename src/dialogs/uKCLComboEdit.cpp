/*
 * Shows and enables the button from construction on, adds the multi-line style when the window is
 * created, and selects the whole text when the edit is entered without the left mouse button held.
 */
#include "dialogs/uKCLComboEdit.h"

#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"

namespace kx {

const TClassInfo& TKCLCustComboEdit::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustComboEdit", &TKCLCustButtonedEdit::StaticClassInfo());
  return info;
}

TKCLCustComboEdit::TKCLCustComboEdit(TComponent* AOwner) : TKCLCustButtonedEdit(AOwner) {
  Button()->SetVisible(true);
  Button()->SetEnabled(true);
}

void TKCLCustComboEdit::CreateParams(TCreateParams& AParams) {
  TKCLCustButtonedEdit::CreateParams(AParams);
  // Added after the base has filled the parameters, so its own style bits stay.
  AParams.Style |= ES_MULTILINE;
}

void TKCLCustComboEdit::SetDefaultButtonImages() {
  TKCLCustButtonedEdit::SetDefaultButtonImages();
  Button()->SetImageIndex(2);
  Button()->SetDisabledImageIndex(0);
  Button()->SetHotImageIndex(4);
  Button()->SetPressedImageIndex(4);
}

// The selection is made before the base sees the message; the base still gets every message.
void TKCLCustComboEdit::Dispatch(TMessage& AMessage) {
  // Entered with the mouse, the click places the caret itself; selecting everything would undo it.
  if (AMessage.Msg == CM_ENTER && AutoSelect && GetKeyState(VK_LBUTTON) >= 0) SelectAll();
  TKCLCustButtonedEdit::Dispatch(AMessage);
}

}  // namespace kx
