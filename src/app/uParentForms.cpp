#include "app/uParentForms.h"

#include "app/KxDialogs.h"

namespace kx {

std::int32_t TKxParentForm::ShowModalOnMe(TCustomForm* ADialog) { return KCLDialog::ShowModal(ADialog, GetParentForm()); }

}  // namespace kx
