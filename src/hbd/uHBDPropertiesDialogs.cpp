/*
 * Moves dialog values between a parameter list and plain fields, and decides whether OK may close
 * the dialog. Loading and saving run from the base class outwards, each level adding its own keys.
 * ShowModal shows the form and calls CanAccept on OK; that checks for a missing move folder and
 * then runs the virtual AcceptFolders, which passes single folders to AcceptFolder. These checks
 * also rewrite the folder fields, so saving is meant to follow an accepted OK. The form maker is
 * shared by all holders.
 */
#include "hbd/uHBDPropertiesDialogs.h"

#include <algorithm>

#include "core/aConsts.h"
#include "hbd/uMixFunc.h"
#include "hbd/uMixFuncHBD.h"
#include "platform/rtl/Format.h"

namespace kx {

namespace {

void SetString(TKxParameters& AParams, StringView AName, StringView AValue) {
  AParams.GetOrCreateParam(dtString, AName)->SetAsString(AValue);
}

void SetInteger(TKxParameters& AParams, StringView AName, std::int32_t AValue) {
  AParams.GetOrCreateParam(dtInteger, AName)->SetAsInteger(AValue);
}

void SetBoolean(TKxParameters& AParams, StringView AName, bool AValue) {
  AParams.GetOrCreateParam(dtBoolean, AName)->SetAsBoolean(AValue);
}

// A function-local static is built on first use, so a maker can be installed during another unit's
// static initialisation.
TKxSettingsFormMaker& Maker() {
  static TKxSettingsFormMaker maker;
  return maker;
}

}  // namespace

const TKxSettingsFormMaker& SettingsFormMaker() { return Maker(); }
void SetSettingsFormMaker(TKxSettingsFormMaker AMaker) { Maker() = std::move(AMaker); }

// ---------------------------------------------------------------------------------------------

TKxCustomModalDialogSettings::~TKxCustomModalDialogSettings() {
  // Both are set together in Form, so a holder whose form was never asked for frees nothing.
  if (fForm != nullptr && fFreeForm) fFreeForm(fForm);
}

TCustomForm* TKxCustomModalDialogSettings::Form() {
  if (fForm == nullptr && Maker().Make) {
    fForm = Maker().Make(*this);
    // Freed the way it was made, even if another maker is installed meanwhile.
    fFreeForm = Maker().Free;
  }
  return fForm;
}

void TKxCustomModalDialogSettings::LoadingProperties(TKxParameters& AParams) {
  // The size counts only as a pair: with FH alone, fHasSize is false and saving writes neither
  // key.
  fHasSize = AParams.ParamExist(u"FH") && AParams.ParamExist(u"FW");
  fHeight = AParams.ParamAsInteger(u"FH", 0);
  fWidth = AParams.ParamAsInteger(u"FW", 0);
  // Dropped first, so that loading a blob without the list does not keep the one from an earlier
  // load.
  fRollComboEdits.reset();
  if (auto* roll = AParams.ParamByName(u"RollComboEdits"); roll != nullptr && roll->DataType() == dtList)
    fRollComboEdits.reset(static_cast<TKxParameters*>(roll->Clone()));
}

void TKxCustomModalDialogSettings::SavingProperties(TKxParameters& AParams) {
  if (fHasSize) {
    SetInteger(AParams, u"FH", fHeight);
    SetInteger(AParams, u"FW", fWidth);
  }
  if (fRollComboEdits) {
    // A clone goes into AParams while the holder keeps its own list, so a later save can write it
    // again.
    auto* roll = fRollComboEdits->Clone();
    roll->SetName(u"RollComboEdits");
    AParams.Add(roll);
  } else {
    AParams.NewFromDataType(dtList, u"RollComboEdits");
  }
}

std::int32_t TKxCustomModalDialogSettings::ShowModal(TCustomForm* AParentForm) {
  for (;;) {
    // Any result but mrOk ends the loop without a check. After a refused OK, Form returns the same
    // form again, and the values are whatever CanAccept left in the fields.
    const std::int32_t result = ShowModalForm(Form(), AParentForm);
    if (result != mrOk || CanAccept()) return result;
  }
}

// ---------------------------------------------------------------------------------------------

TKxCustomHBPropertiesDialogSettings::TKxCustomHBPropertiesDialogSettings() {
  TStringList encodings;
  CFxHBDEncoding::FillList(encodings);
  for (int i = 0; i < encodings.Count(); ++i) EncodingItems.push_back(encodings[i]);
  for (StringView item : StatementFileActionCaptions) AfterProcessItems.emplace_back(item);
}

void TKxCustomHBPropertiesDialogSettings::LoadingProperties(TKxParameters& AParams) {
  TKxCustomModalDialogSettings::LoadingProperties(AParams);
  ImportEncoding = AParams.ParamAsInteger(u"ImportEncoding", 0);
  ExportEncoding = AParams.ParamAsInteger(u"ExportEncoding", 0);
  DefaultImportFileName = AParams.ParamAsString(u"DefaultImportFileName", u"");
  // Unlike the reads around it, this one adds the parameter to AParams when it is missing, so
  // loading can change the list it is given.
  StatementFileAfterProcess = AParams.GetOrCreateParam(dtInteger, u"StatementFileAfterProcess")->GetAsInteger();
  StatementFileMoveToDirectory = Trim(AParams.ParamAsString(u"StatementFileMoveToDirectory", u""));
}

void TKxCustomHBPropertiesDialogSettings::SavingProperties(TKxParameters& AParams) {
  TKxCustomModalDialogSettings::SavingProperties(AParams);
  // The Support flags are written from the virtual switches and never read back in
  // LoadingProperties: the class decides them, not the blob.
  SetBoolean(AParams, u"SupportEncoding", SupportEncoding());
  SetInteger(AParams, u"ImportEncoding", ImportEncoding);
  SetInteger(AParams, u"ExportEncoding", ExportEncoding);
  SetBoolean(AParams, u"SupportDefaultImportFileName", SupportDefaultImportFileName());
  SetString(AParams, u"DefaultImportFileName", Trim(DefaultImportFileName));
  SetBoolean(AParams, u"SupportExportSignature", SupportExportSignature());
  SetInteger(AParams, u"StatementFileAfterProcess", StatementFileAfterProcess);
  SetString(AParams, u"StatementFileMoveToDirectory", Trim(StatementFileMoveToDirectory));
}

bool TKxCustomHBPropertiesDialogSettings::CanAccept() {
  // Cleared on every attempt, so a key from an earlier refusal does not outlive it.
  RefusedFolder.clear();
  // AcceptFolder lets an empty folder pass, so the move action's need for one has to be checked
  // here. Trimming makes a folder of spaces count as empty.
  if (StatementFileAfterProcess == 1 && Trim(StatementFileMoveToDirectory).empty()) {
    RefusedFolder = u"StatementFileMoveToDirectory";
    ShowMessageEx(String(SHBDMoveFolderMissingCaption), String(SHBDMoveFolderMissing), mdWarning, Form(), false, 0);
    return false;
  }
  return AcceptFolders();
}

bool TKxCustomHBPropertiesDialogSettings::AcceptFolders() {
  // A folder kept while statements stay where they are is no transfer's: it is taken as typed.
  if (StatementFileAfterProcess != 1) {
    StatementFileMoveToDirectory = HBDTypedFolder(StatementFileMoveToDirectory);
    return true;
  }
  return AcceptFolder(StatementFileMoveToDirectory, u"StatementFileMoveToDirectory", SHBDMoveFolderField);
}

bool TKxCustomHBPropertiesDialogSettings::AcceptFolder(String& AFolder, StringView AKey, StringView AField) {
  // The caller's field is rewritten even when the folder is then refused, so the dialog shown
  // again holds the expanded folder.
  AFolder = HBDTypedFolder(AFolder);
  const String folder = Trim(AFolder);
  String text;
  // The untrimmed text is tested, so that a control character at either end is still found; the
  // trimmed copy serves only the message.
  switch (HBDFolderFault(AFolder)) {
    // An empty folder is a direction not used: its transfer says so when it runs.
    case THBDFolderFault::None:
    case THBDFolderFault::Empty: return true;
    case THBDFolderFault::TooLong:
      text = Format(SHBDFolderTooLong, {AField, IntToStr(static_cast<std::int64_t>(HBDFolderBytes(AFolder))),
                                        IntToStr(static_cast<std::int64_t>(kHBDFolderMaxBytes))});
      break;
    case THBDFolderFault::NotAbsolute: text = Format(SHBDFolderNotAbsolute, {AField, QuotedInput(folder)}); break;
    case THBDFolderFault::Control: {
      // The iterator is dereferenced without an end check, which relies on HBDFolderFault
      // reporting Control only for text in which HBDFolderControl matches a character. A character
      // of value 9 is shown as U+0009.
      const auto control = std::find_if(AFolder.begin(), AFolder.end(), HBDFolderControl);
      text = Format(SHBDFolderControl, {AField, Format(u"U+%.4X", {static_cast<int>(*control)})});
      break;
    }
  }
  // Reached only with a fault that set text, since None and Empty have already returned.
  RefusedFolder = String(AKey);
  ShowMessageEx(String(SHBDMoveFolderMissingCaption), text, mdWarning, Form(), false, 0);
  return false;
}

void TKxCustomHBPropertiesDialogSettings::LoadDefaults() {
  // LoadingProperties is virtual, so a derived dialog's fields are reset too, as are the
  // remembered size and combo lists.
  TKxParameters empty;
  LoadingProperties(empty);
}

// ---------------------------------------------------------------------------------------------

TKxOrvanoPropertiesDialogSettings::TKxOrvanoPropertiesDialogSettings() { Caption = Format(SOrvanoPropertiesCaption, {SOrvanoProductName}); }

void TKxOrvanoPropertiesDialogSettings::LoadingProperties(TKxParameters& AParams) {
  TKxCustomHBPropertiesDialogSettings::LoadingProperties(AParams);
  ExportPath = AParams.ParamAsString(u"ExportPath", u"");
  RunAfterExport = AParams.ParamAsString(u"RunAfterExport", u"");
  ImportPath = AParams.ParamAsString(u"ImportPath", u"");
  RunBeforeImport = AParams.ParamAsString(u"RunBeforeImport", u"");
}

// The first refusal ends the chain, so the user sees one box per OK, and folders accepted before
// it stay rewritten. The comparison of the move and import folders comes last because both have
// then had a leading "~" expanded. It is skipped unless the action is 1.
bool TKxOrvanoPropertiesDialogSettings::AcceptFolders() {
  // In the order the dialog shows them: the orders' page first.
  if (!AcceptFolder(ExportPath, u"ExportPath", SHBDExportFolderField) ||
      !AcceptFolder(ImportPath, u"ImportPath", SHBDImportFolderField) ||
      !TKxCustomHBPropertiesDialogSettings::AcceptFolders())
    return false;
  // A statement moved into the folder it is read from would be received again by the next run.
  if (StatementFileAfterProcess != 1 ||
      !HBDSameFolder(StringToUtf8(Trim(StatementFileMoveToDirectory)), StringToUtf8(Trim(ImportPath))))
    return true;
  RefusedFolder = u"StatementFileMoveToDirectory";
  ShowMessageEx(String(SHBDMoveFolderMissingCaption),
                Format(SHBDMoveFolderIsImport,
                       {SHBDMoveFolderField, SHBDImportFolderField, QuotedInput(StatementFileMoveToDirectory)}),
                mdWarning, Form(), false, 0);
  return false;
}

void TKxOrvanoPropertiesDialogSettings::SavingProperties(TKxParameters& AParams) {
  TKxCustomHBPropertiesDialogSettings::SavingProperties(AParams);
  // These four strings are written exactly as the fields hold them, without the trimming the base
  // class applies to its own.
  SetString(AParams, u"ExportPath", ExportPath);
  SetString(AParams, u"RunAfterExport", RunAfterExport);
  SetString(AParams, u"ImportPath", ImportPath);
  SetString(AParams, u"RunBeforeImport", RunBeforeImport);
}

}  // namespace kx
