// The framework's plain business edit: the published buttoned edit that also asks the data set
// of its field whether a typed character may go into that field.
//
// Choice of this build: the edit is registered in the component class registry under its class
// name while the unit is initialised, so search panels and form files can create it by name.
#pragma once

#include "controls/uKCLEdit.h"

namespace kx {

class TKxEdit : public TKCLEdit {
  KX_PUBLISHED(TKxEdit)
 public:
  explicit TKxEdit(TComponent* AOwner) : TKCLEdit(AOwner) {}
  bool IsValidChar(char16_t AKey) override;
};

// The per-field character check that the business edits share: true unless the control is
// bound to a field and the data set of its link refuses the character for that field.
bool FieldAcceptsChar(TKCLCustEdit& AEdit, char16_t AKey);

void InitializeKxEdit();
void FinalizeKxEdit();

}  // namespace kx
