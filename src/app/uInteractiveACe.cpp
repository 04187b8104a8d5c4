/*
 * Interactive mode is switched on at initialization; once it is off, each window check throws,
 * with the form's own message when a form is given.
 */
#include "app/uInteractiveACe.h"

namespace kx {

void TKxInteractiveACe::DoInitialize() {
  TKxApplicationContextExtension::DoInitialize();
  fIsInteractive = true;
}

void TKxInteractiveACe::CheckCanShowWindow(StringView AWindowInfo, IKxCannotShowFormErrorMessage* AForm) {
  if (fIsInteractive) return;
  if (AForm != nullptr) throw ECannotShowWindow(AForm->GetErrorMessage());
  throw ECannotShowWindow(SCannotShowWindow, {AWindowInfo});
}

}  // namespace kx
