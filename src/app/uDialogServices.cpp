/*
 * Makes a fresh TKxParentForm for the given form at each call; none is kept.
 */
#include "app/uDialogServices.h"

#include "app/uParentForms.h"

namespace kx {

Ref<IKxParentForm> TKxDialogServices::NewParentForm(TCustomForm* AParentForm) {
  return MakeRef<TKxParentForm>(AParentForm);
}

}  // namespace kx
