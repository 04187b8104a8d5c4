// The dialogs the application, driver and backend layers reach through the application layer's
// seam once this layer is started: the modal show path, the framework's message-box form, the
// system message box, the calling thread's wait window, the input dialog and the file-selection
// dialog.
#pragma once

#include "app/KxDialogs.h"

namespace kx {

class TKxVisualDialogs : public TKxHeadlessDialogs {
 public:
  String ClassName() const override { return u"TKxVisualDialogs"; }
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
};

}  // namespace kx
