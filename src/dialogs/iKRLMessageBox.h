// The framework's message box drawn by the system: for code that must not depend on the
// framework's own forms. It is logged, checked against the interactive mode, kept clear of the
// thread's wait window, and for the yes / yes-to-all / cancel set the system buttons are
// relabelled. The message types, button sets and parameters are the application layer's
// (app/KxDialogs.h), shared with the framework's message-box form.
//
// The system box of this build is the display backend's MessageBox; the thread hook that
// relabels the buttons on activation becomes the labels handed to it, in button order.
#pragma once

#include <cstdint>
#include <vector>

#include "app/KxDialogs.h"
#include "platform/rtl/Format.h"

namespace kx {

inline constexpr StringView SMessageBoxTip =
    u"Tip: Viete, že text hlásenia je možné skopírovať do schránky pomocou Ctrl+C?";

struct KRLSystemMessageBox {
  KRLSystemMessageBox() = delete;
  // The pressed button's identifier (IDOK ...; relabelled yes to all answers IDNO).
  static std::int32_t Show(const String& ACaption, const String& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                           std::int32_t ADefault, TMsgDlgParams AParams, bool AWithBeep, TCustomForm* AParentForm);
  static std::int32_t ShowFmt(const String& ACaption, const String& AText, FormatArgs AArgs, TMsgDlgType AType,
                              TMsgDlgButtons AButtons, std::int32_t ADefault, TMsgDlgParams AParams, bool AWithBeep,
                              TCustomForm* AParentForm);
  static void ShowMessage(const String& ACaption, const String& AText, TMsgDlgType AType, bool AWithBeep,
                          TCustomForm* AParentForm);
  static void ShowSimpleMessage(const String& AText, TCustomForm* AParentForm);

  // The system flags of a box: icon by type, buttons by set, default button, parameters.
  static std::uint32_t Flags(TMsgDlgType AType, TMsgDlgButtons AButtons, std::int32_t ADefault,
                             TMsgDlgParams AParams);
  // The text as shown: errors and stops end with a line break and carry the copy tip.
  static String BoxText(const String& AText, TMsgDlgType AType);
};

}  // namespace kx
