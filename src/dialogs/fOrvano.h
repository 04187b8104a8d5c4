// The form of the XML driver's properties dialog: the common home-banking pages with the export
// and import folders and the commands run after an export and before an import.
#pragma once

#include "dialogs/fHBPropertiesDialog.h"

namespace kx {

class TKxOrvanoPropertiesDialogSettings;

class TKxOrvanoPropertiesDialog : public TKxCustomHBPropertiesDialog {
 public:
  TKxOrvanoPropertiesDialog(TComponent* AOwner, TKxOrvanoPropertiesDialogSettings& ASettings);
  String ClassName() const override { return u"TKxOrvanoPropertiesDialog"; }

  void LoadFromSettings() override;
  void SaveToSettings() override;
  TWinControl* FolderEdit(StringView AKey) override;

  TKCLLabel* lblExportPath = nullptr;
  TKxDirectoryEdit* edExportPath = nullptr;
  TKCLLabel* lblRunAfterExport = nullptr;
  TKxEdit* edRunAfterExport = nullptr;
  TKCLLabel* lblImportPath = nullptr;
  TKxDirectoryEdit* edImportPath = nullptr;
  TKCLLabel* lblRunBeforeImport = nullptr;
  TKxEdit* edRunBeforeImport = nullptr;

 private:
  TKxOrvanoPropertiesDialogSettings& fOrvanoSettings;
};

// Installs the form maker of the driver's dialog objects (and removes it).
void InstallPropertiesDialogForms();
void UninstallPropertiesDialogForms();

}  // namespace kx
