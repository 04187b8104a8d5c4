// Runs a procedure with the redrawing (and, when asked, the alignment) of a control suspended,
// and restores them afterwards. Calls nest: only the outermost call on a control suspends and
// resumes it.
//
// Choices of this build: the container interface IKCLControlOverrideAlign of this tree has no
// operations, so suspending the alignment tells the control nothing beyond DisableAlign and
// EnableAlign. Redrawing again invalidates the control and every child window in it.
#pragma once

#include <functional>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace kx {

class TWinControl;

inline constexpr StringView SKCLSetRedrawNotSupported = u"Windows správa WM_SETREDRAW nie je podporovaná.";
KX_EXCEPTION_CLASS(EKCLSetRedraw, Exception);

struct CFxAntiFlicker {
  CFxAntiFlicker() = delete;
  using TProc = std::function<void()>;
  // Some control's redrawing is suspended now.
  static bool Active();
  static void Run(TWinControl* AControl, const TProc& AProc, bool AWithDisableRedraw, bool AWithDisableAlign);
};

void InitializeAntiFlicker();
void FinalizeAntiFlicker();

}  // namespace kx
