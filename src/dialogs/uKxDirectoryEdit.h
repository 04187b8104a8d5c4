// The business directory edit: the directory edit that also asks the data set of its field
// whether a typed character may go into that field.
#pragma once

#include "dialogs/uKCLDirectoryEdit.h"

namespace kx {

class TKxDirectoryEdit : public TKCLDirectoryEdit {
  KX_PUBLISHED(TKxDirectoryEdit)
 public:
  explicit TKxDirectoryEdit(TComponent* AOwner) : TKCLDirectoryEdit(AOwner) {}
  bool IsValidChar(char16_t AKey) override;
};

void InitializeKxDirectoryEdit();
void FinalizeKxDirectoryEdit();

}  // namespace kx
