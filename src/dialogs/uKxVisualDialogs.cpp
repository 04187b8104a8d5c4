/*
 * Forwards the application layer's dialog requests to the classes that show them. The class keeps
 * no state: arguments pass through as given, and results come straight back to the caller. The
 * three wait-window methods belong together, since starting, changing the text and stopping all
 * act through WaitWinManager().
 */
#include "dialogs/uKxVisualDialogs.h"

#include "dialogs/fFileSelectionDialog.h"
#include "dialogs/fInput.h"
#include "dialogs/iKCLDialogs.h"
#include "dialogs/iKRLMessageBox.h"
#include "dialogs/uKCLMessageBoxForm.h"
#include "dialogs/uWaitWin.h"

namespace kx {

std::int32_t TKxVisualDialogs::ShowModal(TCustomForm* AForm, TCustomForm* AParentForm) {
  return KCLModalPath::ShowModal(AForm, AParentForm);
}

std::int32_t TKxVisualDialogs::MessageBox(const String& ACaption, const String& AText, TMsgDlgType AType,
                                          TMsgDlgButtons AButtons, std::int32_t ADefault, TMsgDlgParams AParams,
                                          bool AWithBeep, TCustomForm* AParentForm, std::int32_t AHelpContext) {
  return KCLMessageBoxForm::Show(ACaption, AText, AType, AButtons, ADefault, AParams, AWithBeep, AParentForm,
                                 AHelpContext);
}

void TKxVisualDialogs::ShowSimpleMessage(const String& AText, TCustomForm* AParentForm) {
  KCLMessageBoxForm::ShowSimpleMessage(AText, AParentForm);
}

// Goes to the system message box and not to the framework's form used by MessageBox. It takes no
// buttons and returns nothing, so it can inform but not ask.
void TKxVisualDialogs::ShowSystemMessage(const String& ACaption, const String& AText, TMsgDlgType AType,
                                         bool AWithBeep, TCustomForm* AParentForm) {
  KRLSystemMessageBox::ShowMessage(ACaption, AText, AType, AWithBeep, AParentForm);
}

bool TKxVisualDialogs::InputDialog(TCustomForm* AParentForm, const String& ACaption, const String& ADescription,
                                   String& AValue, std::int32_t AEditMaxLength, char16_t APasswordChar,
                                   std::int32_t AWidthAddition, std::int32_t AHeightAddition,
                                   std::int32_t AHelpContext) {
  // AValue is passed on by reference, so it carries text both into the dialog and back to the
  // caller.
  return TKxInputDialog::Execute(AParentForm, ACaption, ADescription, AValue, AEditMaxLength, APasswordChar,
                                 AWidthAddition, AHeightAddition, AHelpContext);
}

String TKxVisualDialogs::SelectFile(TCustomForm* AParentForm, const String& ACaption, const String& AFolder,
                                    const String& AMask, const TKxFileDescriptionFunc& ADescription,
                                    const String& ADefaultFileName, TKxParameters* AParameters) {
  // AParameters is only handed on; nothing here owns or frees it.
  return TKxFileSelectionDialog::Execute(AParentForm, ACaption, AFolder, AMask, ADescription, ADefaultFileName,
                                         AParameters);
}

void TKxVisualDialogs::StartWaitWin(const String& ACaption, const String& AText, std::int32_t ATimeOut) {
  // The third argument has no counterpart in this method's parameters and is fixed at -1.
  WaitWinManager()->Start(ACaption, AText, -1, ATimeOut);
}

// The manager is fetched for each call and not kept in a member, because the wait window belongs
// to the calling thread.
void TKxVisualDialogs::SetWaitWinText(const String& AText) { WaitWinManager()->SetText(AText); }

void TKxVisualDialogs::StopWaitWin(std::int32_t ATimeOut) { WaitWinManager()->Stop(ATimeOut); }

}  // namespace kx
