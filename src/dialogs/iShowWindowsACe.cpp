/*
 * Finds the window that counts as active, adjusts the owner and extended styles of forms, and
 * shows the system message box. The box ties these together: it takes its default owner from
 * ActiveFormHandle, asks the application context for permission, then disables the task windows
 * for as long as it is open. The one piece of state kept here is the handler behind
 * OnGetActiveFormHandle; styles are read from and written to the windows themselves. Log lines go
 * to WindowsInfoLog and are dropped when there is no log.
 */
#include "dialogs/iShowWindowsACe.h"

#include "app/KxDialogs.h"
#include "app/iInteractiveACe.h"
#include "app/uLogs.h"
#include "core/KxAppServices.h"
#include "dialogs/uWaitWin.h"
#include "controls/uHelperTControl.h"
#include "controls/uHelperTWinControl.h"
#include "platform/ui/Forms.h"
#include "platform/ui/WindowFunctions.h"

namespace kx {

namespace {

// These two numbers travel in place of a form pointer or window handle. They are there to be
// compared, never dereferenced, so code that accepts a parent form must test IsParentSentinel
// before using it.
constexpr std::uintptr_t WithoutPopupValue = 0xEFFFFFFF;
constexpr std::uintptr_t TopMostValue = 0xDFFFFFFF;
constexpr StringView SClassName = u"CFxShowWindows";

void LogEnter(StringView AMethod) {
  if (WindowsInfoLog != nullptr) WindowsInfoLog->EnterSectionEvent(String(SClassName) + u"." + String(AMethod));
}
void LogLeave(StringView AMethod) {
  if (WindowsInfoLog != nullptr) WindowsInfoLog->LeaveSectionEvent(String(SClassName) + u"." + String(AMethod));
}
void LogDebug(StringView AFormat, FormatArgs AArgs) {
  if (WindowsInfoLog != nullptr) WindowsInfoLog->DebugEvent(AFormat, AArgs);
}

// Gives the host a chance to object before a window opens. When the application context does not
// offer IKxInteractiveACe the check is skipped and the window may open.
void CheckCanShowWindow(const String& AWindowInfo) {
  Ref<IKxInteractiveACe> interactive;
  if (Supports<IKxInteractiveACe>(static_cast<IInterface*>(ApplicationContext().get()), interactive))
    interactive->CheckCanShowWindow(AWindowInfo, nullptr);
}

// The window's top-left corner alone decides the monitor, so a window that straddles two counts
// for the one holding that corner. If the rectangle cannot be read, the point (0, 0) is used.
TRect MonitorRectOf(HWND AWindow) {
  TRect bounds;
  if (!GetWindowRect(AWindow, bounds)) bounds = Rect(0, 0, 0, 0);
  return Screen()->MonitorFromPoint(TPoint{bounds.Left, bounds.Top})->BoundsRect;
}

}  // namespace

TCustomForm* WithoutPopupSentinel() { return reinterpret_cast<TCustomForm*>(WithoutPopupValue); }
TCustomForm* TopMostSentinel() { return reinterpret_cast<TCustomForm*>(TopMostValue); }
// Two different values mean the same request, so both are accepted: the local sentinel and
// whatever WithoutPopupParent() answers.
bool IsWithoutPopupSentinel(const TCustomForm* AForm) {
  return reinterpret_cast<std::uintptr_t>(AForm) == WithoutPopupValue || AForm == WithoutPopupParent();
}
bool IsTopMostSentinel(const TCustomForm* AForm) { return reinterpret_cast<std::uintptr_t>(AForm) == TopMostValue; }
bool IsParentSentinel(const TCustomForm* AForm) { return IsWithoutPopupSentinel(AForm) || IsTopMostSentinel(AForm); }

std::function<HWND()>& CFxShowWindows::OnGetActiveFormHandle() {
  static std::function<HWND()> handler;
  return handler;
}

// Tries three sources in turn: the installed handler, the active window, then the application's
// last active popup. A candidate that is not visible is reset to 0, which is what lets the next
// source run. The result is 0 when none of them yields a visible window.
HWND CFxShowWindows::ActiveFormHandle() {
  constexpr StringView method = u"ActiveFormHandle";
  LogEnter(method);
  HWND result = 0;
  if (OnGetActiveFormHandle()) result = OnGetActiveFormHandle()();
  if (!IsWindowVisible(result)) result = 0;
  LogDebug(u"%s - event - %d", {String(method), static_cast<std::int64_t>(result)});
  if (result == 0) {
    result = GetActiveWindow();
    if (!IsWindowVisible(result)) result = 0;
    LogDebug(u"%s - GetActiveWindow - %d", {String(method), static_cast<std::int64_t>(result)});
  }
  if (result == 0) {
    const HWND app = ApplicationWindow();
    result = GetLastActivePopup(app);
    // GetLastActivePopup answers the window it was given when that window has no popup, so the
    // application window itself is not accepted as a result here.
    if (result == app || !IsWindowVisible(result)) result = 0;
    LogDebug(u"%s - GetLastActivePopup - %d", {String(method), static_cast<std::int64_t>(result)});
  }
  LogLeave(method);
  return result;
}

// Null also when the active window belongs to a control that is not a form.
TCustomForm* CFxShowWindows::ActiveForm() {
  return dynamic_cast<TCustomForm*>(FindControl(ActiveFormHandle()));
}

// The controls' helper holds the one rule, which IsInActiveWindow follows too.
HWND CFxShowWindows::ActiveWindowHandle() { return ::kx::ActiveWindowHandle(); }

void CFxShowWindows::CreateModalFormParams(TCustomForm*, TCreateParams&) {}

// Only a form that implements IKxShowWithoutPopupForm and currently answers true is moved to the
// desktop as owner; for other forms the parameters stay as they came.
void CFxShowWindows::CreateModalFormParamsWithoutPopupForm(TCustomForm* AForm, TCreateParams& AParams) {
  Ref<IKxShowWithoutPopupForm> form;
  if (Supports<IKxShowWithoutPopupForm>(AForm, form) && form->GetWithoutPopupForm())
    AParams.WndParent = GetDesktopWindow();
}

void CFxShowWindows::CreateModalFormTopMostForm(TCustomForm* AForm, TCreateParams& AParams) {
  Ref<IKxShowTopMostForm> form;
  if (Supports<IKxShowTopMostForm>(AForm, form) && form->GetTopMostForm()) {
    AParams.WndParent = GetDesktopWindow();
    AParams.ExStyle |= WS_EX_TOPMOST;
  }
}

// The desktop as owner keeps the popup independent of the application's forms. The tool-window bit
// has to go as well, because it would keep the window off the task bar.
void CFxShowWindows::CreatePopupFormParams(TCustomForm*, TCreateParams& AParams) {
  AParams.ExStyle |= WS_EX_APPWINDOW;
  AParams.ExStyle &= ~WS_EX_TOOLWINDOW;
  AParams.WndParent = GetDesktopWindow();
}

void CFxShowWindows::CreateRuntimePopupFormParams(TCustomForm* AForm, TCreateParams& AParams) {
  CreatePopupFormParams(AForm, AParams);
  // The main form keeps no list of popup children in this build: nothing more to remove.
}

void CFxShowWindows::CreateTestingPopupFormParams(TCustomForm*, TCreateParams& AParams) {
  AParams.ExStyle &= ~WS_EX_APPWINDOW;
  AParams.ExStyle |= WS_EX_NOACTIVATE;
}

std::intptr_t CFxShowWindows::GetAppExtStyle() { return GetWindowLongPtr(ApplicationWindow(), GWL_EXSTYLE); }

void CFxShowWindows::SetAppExtStyle(std::intptr_t AExtStyle) {
  SetWindowLongPtr(ApplicationWindow(), GWL_EXSTYLE, AExtStyle);
}

void CFxShowWindows::HideAppOnTaskBar(HWND AHandle) {
  SetWindowLongPtr(AHandle, GWL_EXSTYLE, GetWindowLongPtr(AHandle, GWL_EXSTYLE) & ~std::intptr_t{WS_EX_APPWINDOW});
  // A changed extended style needs SWP_FRAMECHANGED to take effect on an existing window. The zero
  // position and size are ignored because of the NOMOVE and NOSIZE flags; the same call also hides
  // the window.
  SetWindowPos(AHandle, 0, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_HIDEWINDOW);
}

void CFxShowWindows::ShowWindowOnTaskBar(HWND AHandle) {
  auto style = GetWindowLongPtr(AHandle, GWL_EXSTYLE);
  style &= ~std::intptr_t{WS_EX_TOOLWINDOW};
  style |= WS_EX_APPWINDOW;
  SetWindowLongPtr(AHandle, GWL_EXSTYLE, style);
}

void CFxShowWindows::SetWindowText(HWND AHandle, const String& AText) { kx::SetWindowText(AHandle, AText); }

// Calls must come in pairs, first with ABefore true and then with false; otherwise the wait
// window's break is never ended.
void CFxShowWindows::MessageBoxHandler(HWND, bool ABefore) {
  if (ABefore) {
    WaitWinManager()->Break();
  } else {
    WaitWinManager()->UnBreak();
  }
}

void CFxShowWindows::ModalDialogHandler(HWND, bool ABefore) {
  if (ABefore) {
    WaitWinManager()->Break();
  } else {
    WaitWinManager()->UnBreak();
  }
}

int CFxShowWindows::MessageBox(const String& AText, const String& ACaption, std::uint32_t AFlags, HWND APopupWnd,
                               const std::vector<String>& ALabels) {
  constexpr StringView method = u"MessageBox";
  LogEnter(method);
  struct TLeave {
    ~TLeave() { LogLeave(u"MessageBox"); }
  } leave;
  const HWND active = ActiveFormHandle();
  LogDebug(u"ShowWindows.MessageBox: ActiveWindow - %d", {static_cast<std::int64_t>(active)});
  const HWND app = ApplicationWindow();
  HWND owner;
  // An explicit owner wins over the active form, and the application window is the last resort.
  // The top-most sentinel becomes 0 here, while the without-popup sentinel passes through as if it
  // were a handle and is turned into 0 further down.
  if (APopupWnd == TopMostValue) {
    owner = 0;
  } else if (APopupWnd != 0) {
    owner = APopupWnd;
  } else if (active != 0) {
    owner = active;
  } else {
    owner = app;
  }
  LogDebug(u"ShowWindows.MessageBox: TaskActiveWindow - %d", {static_cast<std::int64_t>(owner)});
  CheckCanShowWindow(ACaption + u" " + AText);

  // The system centres its box on the application window's monitor: move that window onto the
  // active window's monitor for the length of the box.
  bool moved = false;
  TRect saved;
  constexpr std::uint32_t moveFlags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE;
  if (active != 0) {
    const TRect activeMonitor = MonitorRectOf(active);
    if (activeMonitor != MonitorRectOf(app)) {
      GetWindowRect(app, saved);
      // The target is the centre of the active monitor. For a monitor at left 1920, top 0, sized
      // 1920 by 1080, the application window goes to (2880, 540).
      SetWindowPos(app, 0, activeMonitor.Left + activeMonitor.Width() / 2,
                   activeMonitor.Top + activeMonitor.Height() / 2, 0, 0, moveFlags);
      moved = true;
    }
  }
  const auto disabled = DisableTaskWindows(active);
  TWinControl* focused = Screen()->ActiveControl();
  struct TRestore {
    std::function<void()> Run;
    // Runs on every way out, including an exception or the early return without a backend, so the
    // task windows do not stay disabled. Being declared earlier than the message loop scope, it
    // runs after that scope has ended.
    ~TRestore() { Run(); }
  } restore{[&] {
    if (moved)
      SetWindowPos(app, 0, saved.Left + saved.Width() / 2, saved.Top + saved.Height() / 2, 0, 0, moveFlags);
    // The windows must be enabled before activation and focus, since a disabled window cannot take
    // the keyboard focus.
    EnableTaskWindows(disabled);
    SetActiveWindow(active);
    if (focused != nullptr && focused->CanFocus()) focused->SetFocus();
  }};

  std::uint32_t flags = AFlags;
  // From here both sentinels have become owner 0. A box without an owner could open behind other
  // windows, hence MB_TOPMOST.
  if (owner == WithoutPopupValue) owner = 0;
  if (owner == 0) flags |= MB_TOPMOST;
  auto* backend = DisplayBackend();
  // Without a display backend nothing is shown and the caller gets the same answer as for a
  // cancelled box.
  if (backend == nullptr) return IDCANCEL;
  TMessageLoopScope loop;
  return backend->MessageBox(owner, AText, ACaption, flags, ALabels);
}

}  // namespace kx
