/*
 * Stands in for real dialogs by turning each call into a record and, where a result is due, taking
 * one answer from a queue. A dialog method fills a TKxDialogCall, hands it to Record and only then
 * asks Next, so a call is logged even when the script has run out. Calls and answers share one
 * lock, but it is taken separately for each step. Dialogs run from several threads at once may
 * therefore take answers in a different order from the recorded calls.
 */
#include "app/KxScriptedDialogs.h"

#include <utility>

namespace kx {

void TKxScriptedDialogs::Answer(TKxDialogAnswer AAnswer) {
  std::lock_guard<std::mutex> guard(fLock);
  fAnswers.push_back(std::move(AAnswer));
}

// Returns a copy, so later dialogs don't change it. The form and parameter pointers inside are the
// raw ones passed in, and nothing here keeps those objects alive.
std::vector<TKxDialogCall> TKxScriptedDialogs::Calls() {
  std::lock_guard<std::mutex> guard(fLock);
  return fCalls;
}

std::size_t TKxScriptedDialogs::PendingAnswers() {
  std::lock_guard<std::mutex> guard(fLock);
  return fAnswers.size();
}

// Takes fLock itself, and the mutex is not recursive, so it must not be called with the lock held;
// the same goes for Record.
TKxDialogAnswer TKxScriptedDialogs::Next() {
  std::lock_guard<std::mutex> guard(fLock);
  // Must come before front(), which is undefined on an empty deque.
  if (fAnswers.empty()) return {mrCancel, String()};
  TKxDialogAnswer answer = std::move(fAnswers.front());
  fAnswers.pop_front();
  return answer;
}

void TKxScriptedDialogs::Record(TKxDialogCall ACall) {
  std::lock_guard<std::mutex> guard(fLock);
  fCalls.push_back(std::move(ACall));
}

// AForm is stored but never dereferenced, so none of the form's own code runs here.
std::int32_t TKxScriptedDialogs::ShowModal(TCustomForm* AForm, TCustomForm* AParentForm) {
  TKxDialogCall call;
  call.Kind = TKxDialogKind::ShowModal;
  call.Form = AForm;
  call.ParentForm = AParentForm;
  Record(std::move(call));
  return Next().ModalResult;
}

std::int32_t TKxScriptedDialogs::MessageBox(const String& ACaption, const String& AText, TMsgDlgType AType,
                                            TMsgDlgButtons AButtons, std::int32_t ADefault, TMsgDlgParams AParams,
                                            bool AWithBeep, TCustomForm* AParentForm, std::int32_t AHelpContext) {
  TKxDialogCall call;
  call.Kind = TKxDialogKind::MessageEx;
  call.Caption = ACaption;
  call.Text = AText;
  call.Type = AType;
  call.Buttons = AButtons;
  call.DefaultButton = ADefault;
  call.Params = AParams;
  call.WithBeep = AWithBeep;
  call.ParentForm = AParentForm;
  call.HelpContext = AHelpContext;
  Record(std::move(call));
  // Next is not reached for an OK-only box: with mrCancel queued, the box returns mrOk and the
  // mrCancel is left for the next dialog that asks.
  return AButtons == mdbOk ? mrOk : Next().ModalResult;
}

void TKxScriptedDialogs::ShowSimpleMessage(const String& AText, TCustomForm* AParentForm) {
  TKxDialogCall call;
  call.Kind = TKxDialogKind::SimpleMessage;
  call.Text = AText;
  call.ParentForm = AParentForm;
  Record(std::move(call));
}

void TKxScriptedDialogs::ShowSystemMessage(const String& ACaption, const String& AText, TMsgDlgType AType,
                                           bool AWithBeep, TCustomForm* AParentForm) {
  TKxDialogCall call;
  call.Kind = TKxDialogKind::SystemMessage;
  call.Caption = ACaption;
  call.Text = AText;
  call.Type = AType;
  call.WithBeep = AWithBeep;
  call.ParentForm = AParentForm;
  Record(std::move(call));
}

bool TKxScriptedDialogs::InputDialog(TCustomForm* AParentForm, const String& ACaption, const String& ADescription,
                                     String& AValue, std::int32_t AEditMaxLength, char16_t APasswordChar,
                                     std::int32_t AWidthAddition, std::int32_t AHeightAddition,
                                     std::int32_t AHelpContext) {
  TKxDialogCall call;
  call.Kind = TKxDialogKind::InputDialog;
  call.ParentForm = AParentForm;
  call.Caption = ACaption;
  call.Text = ADescription;
  call.Value = AValue;
  call.EditMaxLength = AEditMaxLength;
  call.PasswordChar = APasswordChar;
  call.WidthAddition = AWidthAddition;
  call.HeightAddition = AHeightAddition;
  call.HelpContext = AHelpContext;
  Record(std::move(call));
  TKxDialogAnswer answer = Next();
  // On a cancel AValue keeps what the caller passed in. On OK the scripted value is stored as it
  // is, without being cut to AEditMaxLength.
  if (answer.ModalResult != mrOk) return false;
  AValue = std::move(answer.Value);
  return true;
}

String TKxScriptedDialogs::SelectFile(TCustomForm* AParentForm, const String& ACaption, const String& AFolder,
                                      const String& AMask, const TKxFileDescriptionFunc& ADescription,
                                      const String& ADefaultFileName, TKxParameters* AParameters) {
  TKxDialogCall call;
  call.Kind = TKxDialogKind::SelectFile;
  call.ParentForm = AParentForm;
  call.Caption = ACaption;
  call.Folder = AFolder;
  call.Mask = AMask;
  call.DefaultFileName = ADefaultFileName;
  call.Parameters = AParameters;
  // Listing and describing run without fLock, so ADescription may call back into this object
  // without deadlock.
  const std::vector<TSearchRec> files = KxSelectFileList(AFolder, AMask);
  for (const TSearchRec& file : files) {
    call.Offered.push_back(file.Name);
    if (ADescription) call.Descriptions.push_back(ADescription(file.Name, file));
  }
  // Copied rather than moved, because call.Offered is still searched below.
  Record(call);
  // Returns before Next, so an empty list uses up no answer.
  if (files.empty()) return String();
  const TKxDialogAnswer answer = Next();
  if (answer.ModalResult != mrOk) return String();
  const String& wanted = answer.Value.empty() ? ADefaultFileName : answer.Value;
  // Returns the listed spelling: with b.txt offered and B.TXT wanted, the path is built from
  // b.txt.
  for (const String& name : call.Offered)
    if (SameText(name, wanted)) return KxSelectFilePath(AFolder, name);
  // No name given and no default offered: the first file is selected.
  if (answer.Value.empty()) return KxSelectFilePath(AFolder, call.Offered.front());
  return String();
}

void TKxScriptedDialogs::StartWaitWin(const String& ACaption, const String& AText, std::int32_t ATimeOut) {
  TKxDialogCall call;
  call.Kind = TKxDialogKind::StartWaitWin;
  call.Caption = ACaption;
  call.Text = AText;
  call.TimeOut = ATimeOut;
  Record(std::move(call));
}

void TKxScriptedDialogs::SetWaitWinText(const String& AText) {
  TKxDialogCall call;
  call.Kind = TKxDialogKind::SetWaitWinText;
  call.Text = AText;
  Record(std::move(call));
}

// The time-out is recorded, not waited for, and no matching StartWaitWin is required.
void TKxScriptedDialogs::StopWaitWin(std::int32_t ATimeOut) {
  TKxDialogCall call;
  call.Kind = TKxDialogKind::StopWaitWin;
  call.TimeOut = ATimeOut;
  Record(std::move(call));
}

}  // namespace kx
