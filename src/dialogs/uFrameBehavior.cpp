/*
 * Holds the two focus paths of the behaviours: straight to the content, or through the owning
 * frame after activating it.
 */
#include "dialogs/uFrameBehavior.h"

#include "platform/ui/Forms.h"

namespace kx {

void TKxFrameBehavior::DoFocusControl(IKxFrame*, IKxFrame* AFrame, TDataSource* ADataSource, const String& AFieldName,
                                      bool& AFocused) {
  AFrame->FocusControl(ADataSource, AFieldName, AFocused);
}

void TKxFrameBehavior::ActivateAndTry(IKxFrame* ASender, TDataSource* ADataSource, const String& AFieldName,
                                      bool& AFocused) {
  if (AFocused) return;
  ASender->Activate();
  // Read after Activate, so focus moved by the activation itself does not count; only a move made
  // by FocusControl keeps the frame shown.
  TWinControl* before = Screen()->ActiveControl();
  try {
    ASender->FocusControl(ADataSource, AFieldName, AFocused);
  } catch (...) {
    if (Screen()->ActiveControl() == before) ASender->Deactivate();
    throw;
  }
  if (Screen()->ActiveControl() == before) ASender->Deactivate();
}

}  // namespace kx
