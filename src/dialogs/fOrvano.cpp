/*
 * Extends the common properties dialog with two folders and two commands, placed on the export and
 * import pages that the base class provides. Values travel between the edits and a settings object
 * held by reference, the base class handling its own share first in both directions. The functions
 * at the end register the callbacks that choose, create and delete the form for a given settings
 * object.
 */
#include "dialogs/fOrvano.h"

#include "controls/uKCLLabel.h"
#include "controls/uKCLComboBox.h"
#include "controls/uKxPageControl.h"
#include "controls/uKxPanel.h"
#include "dialogs/uKxDirectoryEdit.h"
#include "dialogs/uKxEdit.h"
#include "hbd/uHBDPropertiesDialogs.h"
#include "platform/rtl/Format.h"

namespace kx {

// The base class and fOrvanoSettings refer to the same object, which must outlive the dialog
// because saving writes straight into it.
TKxOrvanoPropertiesDialog::TKxOrvanoPropertiesDialog(TComponent* AOwner, TKxOrvanoPropertiesDialogSettings& ASettings)
    : TKxCustomHBPropertiesDialog(AOwner, ASettings), fOrvanoSettings(ASettings) {
  SetWidth(388 + Width() - ClientWidth());
  SetHeight(326 + Height() - ClientHeight());

  lblExportPath = NewLabel(pnExport, 8, 8, u"Cesta na ukladanie vygenerovaného platobného príkazu:");
  edExportPath = NewDirectoryEdit(pnExport, 8, 24, 353, 0);
  lblRunAfterExport = NewLabel(pnExport, 8, 48, u"Po exporte spustiť:");
  edRunAfterExport = NewEdit(pnExport, 8, 64, 353, 1);
  cbExportEncoding->SetTabOrder(2);

  lblImportPath = NewLabel(pnImport, 8, 8, u"Cesta k dátam bankového výpisu:");
  edImportPath = NewDirectoryEdit(pnImport, 8, 24, 353, 0);
  lblRunBeforeImport = NewLabel(pnImport, 8, 48, u"Pred importom spustiť:");
  edRunBeforeImport = NewEdit(pnImport, 8, 64, 353, 1);
  // These controls come from the base class and are moved down to clear the two rows added above,
  // the lower of which has its edit at 64.
  lblImportEncoding->SetLeft(7);
  lblImportEncoding->SetTop(115);
  cbImportEncoding->SetTop(110);
  cbImportEncoding->SetTabOrder(4);
  lblDefaultImportFileName->SetLeft(8);
  lblDefaultImportFileName->SetTop(140);
  edDefaultImportFileName->SetTop(135);
  edDefaultImportFileName->SetTabOrder(5);
  lblFileAfterProcess->SetLeft(8);
  lblFileAfterProcess->SetTop(164);
  cbStatementFileAfterProcess->SetTop(160);
  lblStatementFileMoveToDirectory->SetLeft(8);
  lblStatementFileMoveToDirectory->SetTop(183);
  edStatementFileMoveToDirectory->SetLeft(8);
  edStatementFileMoveToDirectory->SetTop(197);

  SetCaption(Format(SOrvanoPropertiesCaption, {SOrvanoProductName}));
}

void TKxOrvanoPropertiesDialog::LoadFromSettings() {
  TKxCustomHBPropertiesDialog::LoadFromSettings();
  edExportPath->SetText(fOrvanoSettings.ExportPath);
  edRunAfterExport->SetText(fOrvanoSettings.RunAfterExport);
  edImportPath->SetText(fOrvanoSettings.ImportPath);
  edRunBeforeImport->SetText(fOrvanoSettings.RunBeforeImport);
}

void TKxOrvanoPropertiesDialog::SaveToSettings() {
  TKxCustomHBPropertiesDialog::SaveToSettings();
  fOrvanoSettings.ExportPath = edExportPath->Text();
  fOrvanoSettings.RunAfterExport = edRunAfterExport->Text();
  fOrvanoSettings.ImportPath = edImportPath->Text();
  fOrvanoSettings.RunBeforeImport = edRunBeforeImport->Text();
}

// Only the two folders added here are matched; other keys go to the base class, which knows its
// own edits.
TWinControl* TKxOrvanoPropertiesDialog::FolderEdit(StringView AKey) {
  if (AKey == u"ExportPath") return edExportPath;
  if (AKey == u"ImportPath") return edImportPath;
  return TKxCustomHBPropertiesDialog::FolderEdit(AKey);
}

void InstallPropertiesDialogForms() {
  SetSettingsFormMaker(TKxSettingsFormMaker{
      [](TKxCustomModalDialogSettings& ASettings) -> TCustomForm* {
        // The more specific settings are tested first. They also serve as common settings, so the
        // reverse order would open the common form without the four added fields.
        if (auto* orvano = dynamic_cast<TKxOrvanoPropertiesDialogSettings*>(&ASettings))
          return new TKxOrvanoPropertiesDialog(nullptr, *orvano);
        if (auto* common = dynamic_cast<TKxCustomHBPropertiesDialogSettings*>(&ASettings))
          return new TKxCustomHBPropertiesDialog(nullptr, *common);
        // Settings of another kind get no form, so the user of the maker must expect null. Forms
        // are made without an owner, which leaves their deletion to the second callback.
        return nullptr;
      },
      [](TCustomForm* AForm) { delete AForm; }});
}

void UninstallPropertiesDialogForms() { SetSettingsFormMaker({}); }

}  // namespace kx
