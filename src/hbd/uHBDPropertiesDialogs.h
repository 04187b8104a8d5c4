// The settings of the driver's two properties dialogs as the driver sees them: which values each
// loads from the properties blob and saves back, and when OK is refused. The values live here, in
// these non-visual holders; the dialogs subsystem's forms (which carry the dialogs' own class
// names) show and edit them, made by the form maker that subsystem installs at its start. Until
// one is installed a dialog is shown through the dialogs seam without a form, so the headless seam
// answers it as cancelled and tests script the answer.
//
// Choices where the behaviour is left open:
// - The modal-dialog base keeps the size it loaded ("FH", "FW") and the remembered combo lists
//   ("RollComboEdits") and writes them back as loaded: with no form there is no size to change.
// - A refused OK leaves the dialog open: it is shown again, as a real form would stay on screen.
// - The question about a default import file name without an extension is never asked: both
//   dialogs switch the default import file name off, which hides that control.
// - OK asks first what the dialog asks of itself: with the move action, a move folder (the
//   question about the default file's extension, asked before it, is the form's). Then it refuses
//   a folder that is filled and that every transfer refuses (HBDFolderFault): the export and
//   import folders, and the move folder when statements are moved. An empty export or import
//   folder is saved: that direction is not used, and its transfer says so when it runs. A leading
//   "~" is the home folder, as in the folder chooser. A control character anywhere in a folder,
//   its ends too, is refused (see HBDFolderFault), so that what OK saves as typed is what the
//   transfers read trimmed; so is a folder longer than the system takes for a path. A move folder
//   that is the import folder (HBDSameFolder, as the receive compares them) is refused too: every
//   receive would refuse to move into it. A box quotes a folder as QuotedInput shows it.
// - One form per holder, made when first asked for and freed with the holder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/KxDialogs.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Objects.h"

namespace kx {

inline constexpr StringView SHBDMoveFolderMissingCaption = u"Upozornenie";
inline constexpr StringView SHBDMoveFolderMissing =
    u"Nie je vyplnená zložka na presunutie súboru výpisu po spracovaní. ";
// A filled folder field OK refuses, as every transfer would: the field's name, then the folder.
inline constexpr StringView SHBDFolderNotAbsolute =
    u"Zložka \"%s\" nie je úplná cesta: %s\r\nÚplná cesta sa začína znakom \"/\" (alebo \"~/\", domovskou "
    u"zložkou); inú by každý prenos odmietol.";
// A control character (the field, then its code): the transfers trim such characters at the ends
// of a folder only in part, and none can be seen in the field.
inline constexpr StringView SHBDFolderControl =
    u"Zložka \"%s\" obsahuje riadiaci znak (%s), ktorý sa v poli nedá vidieť; taký názov by každý prenos "
    u"odmietol.";
// A folder longer than the system takes for a path (the field, its bytes, the most there may be).
inline constexpr StringView SHBDFolderTooLong =
    u"Zložka \"%s\" má %s bajtov, viac, ako systém pripúšťa pre cestu (najviac %s bajtov); taký názov by "
    u"každý prenos odmietol.";
// The move folder that is the import folder (the two fields' names, then the folder).
inline constexpr StringView SHBDMoveFolderIsImport =
    u"Zložka \"%s\" je zložka \"%s\": %s\r\nVýpis presunutý do nej by ďalší príjem prijal znova; zadajte inú "
    u"zložku.";
inline constexpr StringView SHBDExportFolderField = u"Cesta na ukladanie vygenerovaného platobného príkazu";
inline constexpr StringView SHBDImportFolderField = u"Cesta k dátam bankového výpisu";
inline constexpr StringView SHBDMoveFolderField = u"Zložka na presunutie súboru výpisu po spracovaní";
inline constexpr StringView SOrvanoPropertiesCaption = u"%s - nastavenie parametrov";
inline constexpr StringView SOrvanoProductName = u"Orvano";

class TKxCustomModalDialogSettings;

// Makes the visual layer's form of a dialog's settings (Make; nil: none) and frees it (Free). The
// form shows the values of the settings it is made for and writes them back when accepted.
struct TKxSettingsFormMaker {
  std::function<TCustomForm*(TKxCustomModalDialogSettings& ASettings)> Make;
  std::function<void(TCustomForm* AForm)> Free;
};
// The installed maker (empty: none); the dialogs subsystem installs one at its initialisation.
const TKxSettingsFormMaker& SettingsFormMaker();
void SetSettingsFormMaker(TKxSettingsFormMaker AMaker);

// The base of the framework's modal dialogs, as far as the properties blob is concerned.
class TKxCustomModalDialogSettings : public TObject {
 public:
  TKxCustomModalDialogSettings() = default;
  ~TKxCustomModalDialogSettings() override;
  TKxCustomModalDialogSettings(const TKxCustomModalDialogSettings&) = delete;
  TKxCustomModalDialogSettings& operator=(const TKxCustomModalDialogSettings&) = delete;
  String ClassName() const override { return u"TKxCustomModalDialogSettings"; }

  virtual void LoadingProperties(TKxParameters& AParams);
  virtual void SavingProperties(TKxParameters& AParams);
  // Whether the values may be accepted; a refusal tells the user why.
  virtual bool CanAccept() { return true; }
  // Shows the dialog through the single modal path until it is cancelled or accepted; the modal
  // result (mrOk only when the values were accepted).
  virtual std::int32_t ShowModal(TCustomForm* AParentForm);
  // The visual layer's form of these settings, made by the installed maker when first asked for;
  // nil without a maker.
  virtual TCustomForm* Form();

  String Caption;

 private:
  TCustomForm* fForm = nullptr;
  std::function<void(TCustomForm*)> fFreeForm;
  bool fHasSize = false;
  std::int32_t fHeight = 0;
  std::int32_t fWidth = 0;
  std::unique_ptr<TKxParameters> fRollComboEdits;
};

// The common properties dialog of the home-banking drivers.
class TKxCustomHBPropertiesDialogSettings : public TKxCustomModalDialogSettings {
 public:
  TKxCustomHBPropertiesDialogSettings();
  String ClassName() const override { return u"TKxCustomHBPropertiesDialogSettings"; }

  void LoadingProperties(TKxParameters& AParams) override;
  void SavingProperties(TKxParameters& AParams) override;
  // The move folder the move action needs, then the folders (AcceptFolders).
  bool CanAccept() override;
  // The default button: the controls as an empty blob gives them.
  void LoadDefaults();

  // The three switches; a control they switch off is hidden and saved as false.
  virtual bool SupportEncoding() const { return false; }
  virtual bool SupportDefaultImportFileName() const { return false; }
  virtual bool SupportExportSignature() const { return false; }
  // The move folder is editable only for the move action.
  bool MoveFolderEnabled() const { return StatementFileAfterProcess == 1; }
  // The key of the folder setting the last refused OK refused ("StatementFileMoveToDirectory",
  // "ExportPath", "ImportPath"); empty when none was, or the refusal was about something else.
  String RefusedFolder;

  // The values of the controls.
  std::vector<String> EncodingItems;
  std::int32_t ImportEncoding = 0;
  std::int32_t ExportEncoding = 0;
  String DefaultImportFileName;
  std::vector<String> AfterProcessItems;
  std::int32_t StatementFileAfterProcess = 0;
  String StatementFileMoveToDirectory;

 protected:
  // Takes the folder AFolder as typed ("~" is the home folder, and is saved as that folder) and
  // refuses it where the transfers would, telling the user in a box naming the field (AField) and
  // why; RefusedFolder names AKey then.
  bool AcceptFolder(String& AFolder, StringView AKey, StringView AField);
  // The folders OK holds to the transfers' rule, after the dialog's own checks (see the header).
  virtual bool AcceptFolders();
};

// The XML driver's dialog: the export and import folders and their commands.
class TKxOrvanoPropertiesDialogSettings : public TKxCustomHBPropertiesDialogSettings {
 public:
  TKxOrvanoPropertiesDialogSettings();
  String ClassName() const override { return u"TKxOrvanoPropertiesDialogSettings"; }

  void LoadingProperties(TKxParameters& AParams) override;
  void SavingProperties(TKxParameters& AParams) override;

  String ExportPath;
  String RunAfterExport;
  String ImportPath;
  String RunBeforeImport;

 protected:
  // The export and import folders, when filled, as every transfer needs them, then the move folder.
  bool AcceptFolders() override;
};

}  // namespace kx
