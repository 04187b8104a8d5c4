// Dialogs that answer from a script, for tests and scripted hosts: answers are queued in order,
// each dialog takes the next one, and every call is recorded with its arguments. A message box
// with only an OK button takes no answer and answers mrOk; one with other buttons takes the next
// answer's modal result. With no answer queued a dialog answers as cancelled.
//
// The file-selection dialog lists the folder as the real one does (KxSelectFileList), records the
// offered names and their descriptions, and takes an answer only when it offers a file: an
// answer of mrOk picks the file named by its Value (without regard to case), or with an empty
// Value the default file when it is offered, else the first one; a Value naming no offered file
// picks nothing.
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "app/KxDialogs.h"

namespace kx {

// MessageEx is the framework message box (KCLMessageBox::Show), whichever shortcut called it.
// The wait-window calls take no answer; they are recorded with their caption, text and time-out.
enum class TKxDialogKind : std::uint8_t {
  ShowModal,
  MessageEx,
  SystemMessage,
  InputDialog,
  SelectFile,
  SimpleMessage,
  StartWaitWin,
  SetWaitWinText,
  StopWaitWin
};

struct TKxDialogCall {
  TKxDialogKind Kind = TKxDialogKind::ShowModal;
  TCustomForm* Form = nullptr;
  TCustomForm* ParentForm = nullptr;
  String Caption;
  // The message, or the input dialog's description.
  String Text;
  TMsgDlgType Type = mdError;
  TMsgDlgButtons Buttons = mdbOk;
  std::int32_t DefaultButton = 0;
  TMsgDlgParams Params;
  bool WithBeep = false;
  std::int32_t HelpContext = 0;
  // The wait window's time-out.
  std::int32_t TimeOut = 0;
  // The input dialog's value as it came in.
  String Value;
  std::int32_t EditMaxLength = 0;
  char16_t PasswordChar = 0;
  std::int32_t WidthAddition = 0;
  std::int32_t HeightAddition = 0;
  String Folder;
  String Mask;
  String DefaultFileName;
  TKxParameters* Parameters = nullptr;
  // The files offered and, when a description function was given, their descriptions.
  std::vector<String> Offered;
  std::vector<String> Descriptions;
};

struct TKxDialogAnswer {
  // ShowModal's result; the input and file dialogs treat mrOk as OK and anything else as Cancel.
  std::int32_t ModalResult = mrOk;
  // The input dialog's edited value, or the name of the file to pick.
  String Value;
};

class TKxScriptedDialogs : public TInterfacedObject, public IKxDialogs {
  KX_IMPLEMENTS(TInterfacedObject, IKxDialogs)
 public:
  String ClassName() const override { return u"TKxScriptedDialogs"; }

  void Answer(TKxDialogAnswer AAnswer);
  void AnswerModal(std::int32_t AModalResult) { Answer({AModalResult, String()}); }
  void AnswerOk(const String& AValue = String()) { Answer({mrOk, AValue}); }
  void AnswerCancel() { Answer({mrCancel, String()}); }

  std::vector<TKxDialogCall> Calls();
  std::size_t PendingAnswers();

  std::int32_t ShowModal(TCustomForm* AForm, TCustomForm* AParentForm) override;
  std::int32_t MessageBox(const String& ACaption, const String& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                          std::int32_t ADefault, TMsgDlgParams AParams, bool AWithBeep, TCustomForm* AParentForm,
                          std::int32_t AHelpContext) override;
  void ShowSimpleMessage(const String& AText, TCustomForm* AParentForm) override;
  void ShowSystemMessage(const String& ACaption, const String& AText, TMsgDlgType AType, bool AWithBeep,
                         TCustomForm* AParentForm) override;
  bool InputDialog(TCustomForm* AParentForm, const String& ACaption, const String& ADescription, String& AValue,
                   std::int32_t AEditMaxLength, char16_t APasswordChar, std::int32_t AWidthAddition,
                   std::int32_t AHeightAddition, std::int32_t AHelpContext) override;
  String SelectFile(TCustomForm* AParentForm, const String& ACaption, const String& AFolder, const String& AMask,
                    const TKxFileDescriptionFunc& ADescription, const String& ADefaultFileName,
                    TKxParameters* AParameters) override;
  void StartWaitWin(const String& ACaption, const String& AText, std::int32_t ATimeOut) override;
  void SetWaitWinText(const String& AText) override;
  void StopWaitWin(std::int32_t ATimeOut) override;

 private:
  // The next answer, or a cancel when none is queued.
  TKxDialogAnswer Next();
  void Record(TKxDialogCall ACall);

  std::mutex fLock;
  std::deque<TKxDialogAnswer> fAnswers;
  std::vector<TKxDialogCall> fCalls;
};

}  // namespace kx
