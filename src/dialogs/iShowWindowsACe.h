// Window helpers of the dialogs: which window counts as the active form, the creation parameters
// of modal and popup forms (owner, task-bar and top-most styles), the application's task-bar
// button, the wait-window break around dialogs and the one place where the system message box is
// shown (owner, monitor and task windows handled around it).
//
// The application window is the window kernel's stand-in (platform/ui/WindowFunctions.h): it
// shows nothing on Linux, so its task-bar button and its moves are recorded, not seen. The
// application reads left to right in this build, so no box gets MB_RTLREADING.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rtl/Interfaces.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DisplayBackend.h"
#include "platform/ui/ModalResults.h"

namespace kx {

class TCustomForm;

// The two sentinel parent values: show without a popup parent, and show top-most. The first is
// also what WithoutPopupParent() answers; both stand for the same request.
TCustomForm* WithoutPopupSentinel();
TCustomForm* TopMostSentinel();
bool IsWithoutPopupSentinel(const TCustomForm* AForm);
bool IsTopMostSentinel(const TCustomForm* AForm);
bool IsParentSentinel(const TCustomForm* AForm);

class IKxShowWithoutPopupForm : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{FFCC7418-0486-4BA5-AEDE-BDC16F50930C}");
  virtual bool GetWithoutPopupForm() = 0;
  virtual void SetWithoutPopupForm(bool AValue) = 0;
};

class IKxShowTopMostForm : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{AC0CB17F-2DB7-4D56-91A7-6C9032E34827}");
  virtual bool GetTopMostForm() = 0;
  virtual void SetTopMostForm(bool AValue) = 0;
};

// The system box's flags beyond the window kernel's (ModalResults.h).
inline constexpr std::uint32_t MB_DEFBUTTON4 = 0x300;
inline constexpr std::uint32_t MB_RTLREADING = 0x100000;

class CFxShowWindows {
 public:
  CFxShowWindows() = delete;
  // Asked first by ActiveFormHandle when set (the platform application's OnGetActiveFormHandle).
  static std::function<HWND()>& OnGetActiveFormHandle();

  static HWND ActiveFormHandle();
  static TCustomForm* ActiveForm();
  static HWND ActiveWindowHandle();
  static void CreateModalFormParams(TCustomForm* AForm, TCreateParams& AParams);
  static void CreateModalFormParamsWithoutPopupForm(TCustomForm* AForm, TCreateParams& AParams);
  static void CreateModalFormTopMostForm(TCustomForm* AForm, TCreateParams& AParams);
  static void CreatePopupFormParams(TCustomForm* AForm, TCreateParams& AParams);
  static void CreateRuntimePopupFormParams(TCustomForm* AForm, TCreateParams& AParams);
  static void CreateTestingPopupFormParams(TCustomForm* AForm, TCreateParams& AParams);
  static std::intptr_t GetAppExtStyle();
  static void SetAppExtStyle(std::intptr_t AExtStyle);
  static void HideAppOnTaskBar(HWND AHandle);
  static void ShowWindowOnTaskBar(HWND AHandle);
  static void ShowAppOnTaskBar(HWND AHandle) { ShowWindowOnTaskBar(AHandle); }
  static void InitializeApplicationHandle(HWND AHandle) { ShowWindowOnTaskBar(AHandle); }
  static void SetWindowText(HWND AHandle, const String& AText);
  static void MessageBoxHandler(HWND APopupWnd, bool ABefore);
  static void ModalDialogHandler(HWND APopupWnd, bool ABefore);
  // ALabels, when given, relabel the box's buttons in their order.
  static int MessageBox(const String& AText, const String& ACaption, std::uint32_t AFlags, HWND APopupWnd,
                        const std::vector<String>& ALabels = {});
};

}  // namespace kx
