// The dialogs that the application, driver and backend layers show through the visual layer: the
// single modal path, the framework and system message boxes, the input dialog and the
// file-selection dialog. Callers use the free operations below; they go to the installed dialogs
// object, which the visual layer supplies. Until then the headless one answers every dialog as
// cancelled and shows no message; tests install the scripted one (KxScriptedDialogs.h).
//
// Forms are the visual layer's; here they are opaque pointers, nil for "no parent form".
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SearchRec.h"
#include "platform/rtl/Sets.h"
#include "platform/ui/ModalResults.h"

namespace kx {

class TCustomForm;
class TKxParameters;

// The parent-form value that means no popup parent and no owner window.
TCustomForm* WithoutPopupParent();

enum TMsgDlgType : std::uint8_t { mdError, mdWarning, mdConfirm, mdInformation, mdExclamation, mdStop };
enum TMsgDlgButtons : std::uint8_t {
  mdbOk,
  mdbOkCancel,
  mdbRetryCancel,
  mdbYesNo,
  mdbYesNoCancel,
  mdbAbortRetryIgnore,
  mdbYesYesAllCancel
};
enum TMsgDlgParam : std::uint8_t { mdpHelp, mdpSystemModal };
using TMsgDlgParams = TSet<TMsgDlgParam, std::uint8_t>;


// The description the file-selection dialog shows beside a file; none hides the column.
using TKxFileDescriptionFunc = std::function<String(const String& AFileName, const TSearchRec& AFileInfo)>;

class IKxDialogs : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{AF958969-8178-4704-A9AA-A75FD6004F83}");
  // The modal result of showing AForm modally over AParentForm.
  virtual std::int32_t ShowModal(TCustomForm* AForm, TCustomForm* AParentForm) = 0;
  // The framework message box: the modal result of the pressed button. ADefault is the 1-based
  // position of the default button in the set (0: the box's own default).
  virtual std::int32_t MessageBox(const String& ACaption, const String& AText, TMsgDlgType AType,
                                  TMsgDlgButtons AButtons, std::int32_t ADefault, TMsgDlgParams AParams,
                                  bool AWithBeep, TCustomForm* AParentForm, std::int32_t AHelpContext) = 0;
  // The framework's information message with one OK button, titled with the application's title
  // (which the visual layer owns).
  virtual void ShowSimpleMessage(const String& AText, TCustomForm* AParentForm) = 0;
  // The system message box with one OK button.
  virtual void ShowSystemMessage(const String& ACaption, const String& AText, TMsgDlgType AType, bool AWithBeep,
                                 TCustomForm* AParentForm) = 0;
  // True on OK with the edited value in AValue; AValue unchanged otherwise.
  virtual bool InputDialog(TCustomForm* AParentForm, const String& ACaption, const String& ADescription, String& AValue,
                           std::int32_t AEditMaxLength, char16_t APasswordChar, std::int32_t AWidthAddition,
                           std::int32_t AHeightAddition, std::int32_t AHelpContext) = 0;
  // The full path of the chosen file, or the empty text on Cancel or when no file is offered.
  virtual String SelectFile(TCustomForm* AParentForm, const String& ACaption, const String& AFolder,
                            const String& AMask, const TKxFileDescriptionFunc& ADescription,
                            const String& ADefaultFileName, TKxParameters* AParameters) = 0;
  // The calling thread's wait windows, without a progress bar: a start shows one over the others
  // (after ATimeOut ms; 0 at once), the text goes to the innermost, a stop closes the innermost
  // (its display lingering ATimeOut ms when it was the last).
  virtual void StartWaitWin(const String& ACaption, const String& AText, std::int32_t ATimeOut) = 0;
  virtual void SetWaitWinText(const String& AText) = 0;
  virtual void StopWaitWin(std::int32_t ATimeOut) = 0;
};

// The installed dialogs; the headless ones when none is installed (or after SetDialogs(nullptr)).
Ref<IKxDialogs> Dialogs();
void SetDialogs(Ref<IKxDialogs> ADialogs);

// Answers every dialog as cancelled: modal result mrCancel, no input, no file; messages vanish.
class TKxHeadlessDialogs : public TInterfacedObject, public IKxDialogs {
  KX_IMPLEMENTS(TInterfacedObject, IKxDialogs)
 public:
  String ClassName() const override { return u"TKxHeadlessDialogs"; }
  std::int32_t ShowModal(TCustomForm*, TCustomForm*) override { return mrCancel; }
  std::int32_t MessageBox(const String&, const String&, TMsgDlgType, TMsgDlgButtons, std::int32_t, TMsgDlgParams, bool,
                          TCustomForm*, std::int32_t) override {
    return mrCancel;
  }
  void ShowSimpleMessage(const String&, TCustomForm*) override {}
  void ShowSystemMessage(const String&, const String&, TMsgDlgType, bool, TCustomForm*) override {}
  bool InputDialog(TCustomForm*, const String&, const String&, String&, std::int32_t, char16_t, std::int32_t,
                   std::int32_t, std::int32_t) override {
    return false;
  }
  String SelectFile(TCustomForm*, const String&, const String&, const String&, const TKxFileDescriptionFunc&,
                    const String&, TKxParameters*) override {
    return String();
  }
  void StartWaitWin(const String&, const String&, std::int32_t) override {}
  void SetWaitWinText(const String&) override {}
  void StopWaitWin(std::int32_t) override {}
};

// --- What callers use -------------------------------------------------------------------------------

// The framework's single modal path.
struct KCLDialog {
  KCLDialog() = delete;
  static std::int32_t ShowModal(TCustomForm* AForm, TCustomForm* AParentForm);
};

// The framework message box.
struct KCLMessageBox {
  KCLMessageBox() = delete;
  static std::int32_t Show(const String& ACaption, const String& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                           std::int32_t ADefault, TMsgDlgParams AParams, bool AWithBeep, TCustomForm* AParentForm,
                           std::int32_t AHelpContext);
  // Show with one OK button, default button 0 and no parameters.
  static void ShowMessage(const String& ACaption, const String& AText, TMsgDlgType AType, bool AWithBeep,
                          TCustomForm* AParentForm, std::int32_t AHelpContext);
  // An information message titled with the application's title, without beep, help context 0.
  static void ShowSimpleMessage(const String& AText, TCustomForm* AParentForm);
};

struct KRLMessageBox {
  KRLMessageBox() = delete;
  // The system message box; the parent WithoutPopupParent() gives a box without an owner window.
  static void ShowMessage(const String& ACaption, const String& AText, TMsgDlgType AType, bool AWithBeep,
                          TCustomForm* AParentForm);
};

// The message shortcuts: they take the parent form before the beep flag and forward to
// KCLDialog and KCLMessageBox, whose order is the other way round, unchanged otherwise.
// KCLDialog::ShowModal's result (mrOk when confirmed).
std::int32_t ShowModalForm(TCustomForm* AForm, TCustomForm* AParentForm);
// KCLMessageBox::Show's result: the pressed button.
std::int32_t MessageBoxShow(const String& ACaption, const String& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                            std::int32_t ADefault, TMsgDlgParams AParams, TCustomForm* AParentForm, bool AWithBeep,
                            std::int32_t AHelpContext);
void ShowMessageEx(const String& ACaption, const String& AText, TMsgDlgType AType, TCustomForm* AParentForm,
                   bool AWithBeep, std::int32_t AHelpContext);
void ShowSimpleMessage(const String& AText, TCustomForm* AParentForm);
bool KxInputDialog(TCustomForm* AParentForm, const String& ACaption, const String& ADescription, String& AValue,
                   std::int32_t AEditMaxLength = 0, char16_t APasswordChar = 0, std::int32_t AWidthAddition = 0,
                   std::int32_t AHeightAddition = 0, std::int32_t AHelpContext = 0);
String KxSelectFile(TCustomForm* AParentForm, const String& ACaption, const String& AFolder, const String& AMask,
                    const TKxFileDescriptionFunc& ADescription, const String& ADefaultFileName,
                    TKxParameters* AParameters);

// The wait window of the calling thread, through the installed dialogs.
void StartWaitWin(const String& ACaption, const String& AText, std::int32_t ATimeOut);
void SetWaitWinText(const String& AText);
void StopWaitWin(std::int32_t ATimeOut);

// The files the file-selection dialog offers: the regular files of AFolder whose names match one
// of the ";"-separated masks without regard to case, sorted by name.
std::vector<TSearchRec> KxSelectFileList(const String& AFolder, const String& AMask);
// AFolder with a trailing path delimiter, followed by AFileName.
String KxSelectFilePath(const String& AFolder, const String& AFileName);

}  // namespace kx
