/*
 * Passes each request for a dialog, message or wait window to one installed object, and lists the
 * files that a file selection offers. The free functions and the message structs hold no state of
 * their own: they reorder or fill in arguments and call Dialogs(), which reads the slot that
 * SetDialogs writes. The object is looked up anew on each call, so replacing it between
 * StartWaitWin and StopWaitWin sends the two to different objects.
 */
#include "app/KxDialogs.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/KxInstalled.h"
#include "core/iKRLFileUtils.h"
#include "platform/rtl/Locale.h"

namespace kx {

namespace {

// The slot is built on first use, so it does not depend on the order in which static objects of
// other units are constructed.
TKxInstalled<Ref<IKxDialogs>>& InstalledDialogs() {
  static TKxInstalled<Ref<IKxDialogs>> dialogs;
  return dialogs;
}

}  // namespace

TCustomForm* WithoutPopupParent() {
  // A sentinel that is never a form: the address of a private object.
  static char sentinel;
  // The pointer is only good for comparing and must not be dereferenced, as no form lies behind
  // it. Null cannot serve here because it already means no parent form.
  return reinterpret_cast<TCustomForm*>(&sentinel);
}

Ref<IKxDialogs> Dialogs() {
  Ref<IKxDialogs> dialogs = InstalledDialogs().Get();
  // Callers use the result without a null check. The headless object has no state, so a new one
  // for each call behaves like a shared one.
  return dialogs ? dialogs : MakeRef<TKxHeadlessDialogs>();
}

void SetDialogs(Ref<IKxDialogs> ADialogs) { InstalledDialogs().Set(std::move(ADialogs)); }

std::int32_t KCLDialog::ShowModal(TCustomForm* AForm, TCustomForm* AParentForm) {
  return Dialogs()->ShowModal(AForm, AParentForm);
}

std::int32_t KCLMessageBox::Show(const String& ACaption, const String& AText, TMsgDlgType AType,
                                 TMsgDlgButtons AButtons, std::int32_t ADefault, TMsgDlgParams AParams, bool AWithBeep,
                                 TCustomForm* AParentForm, std::int32_t AHelpContext) {
  return Dialogs()->MessageBox(ACaption, AText, AType, AButtons, ADefault, AParams, AWithBeep, AParentForm,
                               AHelpContext);
}

void KCLMessageBox::ShowMessage(const String& ACaption, const String& AText, TMsgDlgType AType, bool AWithBeep,
                                TCustomForm* AParentForm, std::int32_t AHelpContext) {
  // With a single button the result tells nothing, so it is dropped.
  Show(ACaption, AText, AType, mdbOk, 0, TMsgDlgParams(), AWithBeep, AParentForm, AHelpContext);
}

void KCLMessageBox::ShowSimpleMessage(const String& AText, TCustomForm* AParentForm) {
  Dialogs()->ShowSimpleMessage(AText, AParentForm);
}

void KRLMessageBox::ShowMessage(const String& ACaption, const String& AText, TMsgDlgType AType, bool AWithBeep,
                                TCustomForm* AParentForm) {
  // This goes to the system message box of the dialogs object, not through Show and MessageBox as
  // the framework messages do.
  Dialogs()->ShowSystemMessage(ACaption, AText, AType, AWithBeep, AParentForm);
}

std::int32_t ShowModalForm(TCustomForm* AForm, TCustomForm* AParentForm) {
  return KCLDialog::ShowModal(AForm, AParentForm);
}

std::int32_t MessageBoxShow(const String& ACaption, const String& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                            std::int32_t ADefault, TMsgDlgParams AParams, TCustomForm* AParentForm, bool AWithBeep,
                            std::int32_t AHelpContext) {
  return KCLMessageBox::Show(ACaption, AText, AType, AButtons, ADefault, AParams, AWithBeep, AParentForm, AHelpContext);
}

void ShowMessageEx(const String& ACaption, const String& AText, TMsgDlgType AType, TCustomForm* AParentForm,
                   bool AWithBeep, std::int32_t AHelpContext) {
  KCLMessageBox::ShowMessage(ACaption, AText, AType, AWithBeep, AParentForm, AHelpContext);
}

void ShowSimpleMessage(const String& AText, TCustomForm* AParentForm) {
  KCLMessageBox::ShowSimpleMessage(AText, AParentForm);
}

void StartWaitWin(const String& ACaption, const String& AText, std::int32_t ATimeOut) {
  Dialogs()->StartWaitWin(ACaption, AText, ATimeOut);
}

void SetWaitWinText(const String& AText) { Dialogs()->SetWaitWinText(AText); }

void StopWaitWin(std::int32_t ATimeOut) { Dialogs()->StopWaitWin(ATimeOut); }

bool KxInputDialog(TCustomForm* AParentForm, const String& ACaption, const String& ADescription, String& AValue,
                   std::int32_t AEditMaxLength, char16_t APasswordChar, std::int32_t AWidthAddition,
                   std::int32_t AHeightAddition, std::int32_t AHelpContext) {
  // AValue is handed on by reference, so the dialogs object changes the caller's own text.
  return Dialogs()->InputDialog(AParentForm, ACaption, ADescription, AValue, AEditMaxLength, APasswordChar,
                                AWidthAddition, AHeightAddition, AHelpContext);
}

String KxSelectFile(TCustomForm* AParentForm, const String& ACaption, const String& AFolder, const String& AMask,
                    const TKxFileDescriptionFunc& ADescription, const String& ADefaultFileName,
                    TKxParameters* AParameters) {
  return Dialogs()->SelectFile(AParentForm, ACaption, AFolder, AMask, ADescription, ADefaultFileName, AParameters);
}

std::vector<TSearchRec> KxSelectFileList(const String& AFolder, const String& AMask) {
  std::vector<TSearchRec> files;
  std::error_code error;
  // The error_code form makes a missing or unreadable folder, or an empty AFolder, give an empty
  // list instead of an exception.
  std::filesystem::directory_iterator it(StringToUtf8(AFolder), error);
  if (error) return files;
  for (const auto& entry : it) {
    // The test follows symbolic links, so a link to a regular file is offered, while folders,
    // FIFOs and entries whose status cannot be read are skipped.
    if (!entry.is_regular_file(error)) continue;
    const String name = Utf8ToString(entry.path().filename().string());
    // The masks see the bare file name, without the folder.
    if (!KRLFile::MatchesMasks(name, AMask)) continue;
    TSearchRec rec;
    if (GetSearchRec(KxSelectFilePath(AFolder, name), rec)) files.push_back(std::move(rec));
  }
  // A directory is read in no defined order, so the list is sorted here. Names that compare equal
  // may come out either way round.
  std::sort(files.begin(), files.end(),
            [](const TSearchRec& A, const TSearchRec& B) { return AnsiCompareText(A.Name, B.Name) < 0; });
  return files;
}

String KxSelectFilePath(const String& AFolder, const String& AFileName) {
  String path = AFolder;
  // The delimiter is added only where it is lacking: "/in" and "/in/" both give "/in/a.xml" for
  // "a.xml". An empty folder stays empty, so the result is the bare name and not a path from the
  // root.
  if (!path.empty() && path.back() != u'/') path += u'/';
  return path + AFileName;
}

}  // namespace kx
