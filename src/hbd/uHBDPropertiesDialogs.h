// The driver's two properties dialogs as the driver sees them: which settings each loads from the
// properties blob and saves back, and when OK is refused. The values live here, in the dialog
// objects; the visual layer's forms show and edit them later. Until that layer exists a dialog is
// shown through the dialogs seam without a form, so the headless seam answers it as cancelled and
// tests script the answer.
//
// Choices where the behaviour is left open:
// - The modal-dialog base keeps the size it loaded ("FH", "FW") and the remembered combo lists
//   ("RollComboEdits") and writes them back as loaded: with no form there is no size to change.
// - A refused OK leaves the dialog open: it is shown again, as a real form would stay on screen.
// - The question about a default import file name without an extension is never asked: both
//   dialogs switch the default import file name off, which hides that control.
#pragma once

#include <cstdint>
#include <vector>

#include "app/KxDialogs.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Objects.h"

namespace kx {

inline constexpr StringView SHBDMoveFolderMissingCaption = u"Upozornenie";
inline constexpr StringView SHBDMoveFolderMissing =
    u"Nie je vyplnená zložka na presunutie súboru výpisu po spracovaní. ";
inline constexpr StringView SOrvanoPropertiesCaption = u"%s - nastavenie parametrov";
inline constexpr StringView SOrvanoProductName = u"Orvano";

// The base of the framework's modal dialogs, as far as the properties blob is concerned.
class TKxCustomModalDialog : public TObject {
 public:
  String ClassName() const override { return u"TKxCustomModalDialog"; }

  virtual void LoadingProperties(TKxParameters& AParams);
  virtual void SavingProperties(TKxParameters& AParams);
  // Whether the values may be accepted; a refusal tells the user why.
  virtual bool CanAccept() { return true; }
  // Shows the dialog through the single modal path until it is cancelled or accepted; the modal
  // result (mrOk only when the values were accepted).
  virtual std::int32_t ShowModal(TCustomForm* AParentForm);
  // The visual layer's form of this dialog; none until that layer exists.
  virtual TCustomForm* Form() { return nullptr; }

  String Caption;

 private:
  bool fHasSize = false;
  std::int32_t fHeight = 0;
  std::int32_t fWidth = 0;
  std::unique_ptr<TKxParameters> fRollComboEdits;
};

// The common properties dialog of the home-banking drivers.
class TKxCustomHBPropertiesDialog : public TKxCustomModalDialog {
 public:
  TKxCustomHBPropertiesDialog();
  String ClassName() const override { return u"TKxCustomHBPropertiesDialog"; }

  void LoadingProperties(TKxParameters& AParams) override;
  void SavingProperties(TKxParameters& AParams) override;
  bool CanAccept() override;
  // The default button: the controls as an empty blob gives them.
  void LoadDefaults();

  // The three switches; a control they switch off is hidden and saved as false.
  virtual bool SupportEncoding() const { return false; }
  virtual bool SupportDefaultImportFileName() const { return false; }
  virtual bool SupportExportSignature() const { return false; }
  // The move folder is editable only for the move action.
  bool MoveFolderEnabled() const { return StatementFileAfterProcess == 1; }

  // The values of the controls.
  std::vector<String> EncodingItems;
  std::int32_t ImportEncoding = 0;
  std::int32_t ExportEncoding = 0;
  String DefaultImportFileName;
  std::vector<String> AfterProcessItems;
  std::int32_t StatementFileAfterProcess = 0;
  String StatementFileMoveToDirectory;
};

// The XML driver's dialog: the export and import folders and their commands.
class TKxOrvanoPropertiesDialog : public TKxCustomHBPropertiesDialog {
 public:
  TKxOrvanoPropertiesDialog();
  String ClassName() const override { return u"TKxOrvanoPropertiesDialog"; }

  void LoadingProperties(TKxParameters& AParams) override;
  void SavingProperties(TKxParameters& AParams) override;

  String ExportPath;
  String RunAfterExport;
  String ImportPath;
  String RunBeforeImport;
};

}  // namespace kx
