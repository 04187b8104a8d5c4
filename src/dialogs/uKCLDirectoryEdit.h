// The directory edit: a file-name edit whose button opens the folder browser.
//
// Choice of this build: DialogOptions is kept and stored as the property asks, while the folder
// browser always opens with its fixed options.
#pragma once

#include "dialogs/uKCLFilenameEdit.h"
#include "platform/ui/Dialogs.h"

namespace kx {

inline constexpr StringView SSelectDirectoryCaption = u"Zvoľte príslušný adresár:";

class TKCLDirectoryEdit : public TKCLCustFileNameEdit {
  KX_PUBLISHED(TKCLDirectoryEdit)
 public:
  explicit TKCLDirectoryEdit(TComponent* AOwner) : TKCLCustFileNameEdit(AOwner) {}
  TSelectDirOpts DialogOptions() const { return fDialogOptions; }
  void SetDialogOptions(TSelectDirOpts AValue) { fDialogOptions = AValue; }
  bool ExecuteFileDialog(String& AName) override;

 private:
  TSelectDirOpts fDialogOptions;
};

void InitializeKCLDirectoryEdit();
void FinalizeKCLDirectoryEdit();

}  // namespace kx
