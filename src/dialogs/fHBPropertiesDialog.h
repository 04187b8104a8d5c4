// The form of the home-banking drivers' properties dialog: pages for payment orders, bank
// statements and signatures, the encoding choice, a default import file name and what to do with
// a statement file after it was processed. It edits the driver's dialog object (its values and
// its switches) and calls that object's key logic: the driver loads the object from the
// properties blob before the form is shown and saves it after OK.
//
// Choices of this build:
// - the labels are the controls layer's styled labels;
// - the folder edits carry no dialog options;
// - the values go into the dialog object when OK is validated and come from it each time the
//   form is shown, so the object's own checks see what the user typed;
// - the certificate stores of the signature page are not opened: no driver here switches
//   signatures on.
#pragma once

#include "dialogs/fModalDialog.h"

namespace kx {

class TKxDirectoryEdit;
class TKxEdit;
class TKCLLabel;
class TKxComboBox;
class TKxCustomHBPropertiesDialogSettings;
class TKxPageControl;
class TKxTabSheet;

inline constexpr StringView SHBDNoExtensionCaption = u"Upozornenie";
inline constexpr StringView SHBDNoExtension =
    u"Meno defaultného importného súboru neobsahuje príponu. Želáte si napriek tomu parametre uložiť?";
inline constexpr StringView SHBDMoveItem = u"Presunúť do vybranej zložky";

class TKxCustomHBPropertiesDialog : public TModalDialog {
 public:
  TKxCustomHBPropertiesDialog(TComponent* AOwner, TKxCustomHBPropertiesDialogSettings& ASettings);
  String ClassName() const override { return u"TKxCustomHBPropertiesDialog"; }
  bool UsesStoredProperties() override { return false; }
  bool Validate() override;

  // The switches are the dialog object's.
  bool SupportEncoding() const;
  bool SupportDefaultImportFileName() const;
  bool SupportExportSignature() const;

  // The controls from the dialog object's values, and back.
  virtual void LoadFromSettings();
  virtual void SaveToSettings();
  // The move folder is editable only while the move action is chosen.
  void ApplyReadOnlyRule();
  // The edit of the folder setting AKey (nil: none here).
  virtual TWinControl* FolderEdit(StringView AKey);

  TKxPageControl* pgcMain = nullptr;
  TKxTabSheet* tabExport = nullptr;
  TKxPanel* pnExport = nullptr;
  TKCLLabel* lblExportEncoding = nullptr;
  TKxComboBox* cbExportEncoding = nullptr;
  TKxTabSheet* tabImport = nullptr;
  TKxPanel* pnImport = nullptr;
  TKCLLabel* lblImportEncoding = nullptr;
  TKCLLabel* lblDefaultImportFileName = nullptr;
  TKCLLabel* lblFileAfterProcess = nullptr;
  TKCLLabel* lblStatementFileMoveToDirectory = nullptr;
  TKxComboBox* cbImportEncoding = nullptr;
  TKxEdit* edDefaultImportFileName = nullptr;
  TKxComboBox* cbStatementFileAfterProcess = nullptr;
  TKxDirectoryEdit* edStatementFileMoveToDirectory = nullptr;
  TKxTabSheet* tabSignature = nullptr;
  TKxPageControl* pgcSignature = nullptr;
  TKxTabSheet* tabExportSignature = nullptr;
  TKxPanel* pnExportSignature = nullptr;
  TKxPanel* pnButtonsLeft = nullptr;
  TKxButton* btnDefault = nullptr;

 protected:
  void DoShow() override;
  TKCLLabel* NewLabel(TWinControl* AParent, int ALeft, int ATop, StringView ACaption, StringView AHint = {});
  TKxEdit* NewEdit(TWinControl* AParent, int ALeft, int ATop, int AWidth, int ATabOrder);
  TKxDirectoryEdit* NewDirectoryEdit(TWinControl* AParent, int ALeft, int ATop, int AWidth, int ATabOrder);
  TKxComboBox* NewComboBox(TWinControl* AParent, int ALeft, int ATop, int AWidth, int ATabOrder);
  TKxCustomHBPropertiesDialogSettings& fSettings;

 private:
  void DefaultClick(void* ASender);
  void AfterProcessChange(void* ASender);
};

}  // namespace kx
