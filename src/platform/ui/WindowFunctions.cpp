/*
 * Answers window calls from two places: the application window from records held in one shared
 * state, other handles from the control that FindControl gives for them. SetWindowPos and
 * RedrawWindow add their arguments to that state before they look for the window, so calls on
 * unknown handles are recorded too. Greyed close items are kept there as a set of handles, written
 * by EnableMenuItem and read by SystemMenuCloseEnabled. One mutex covers the changes to the state,
 * and ResetWindowFunctions puts it back to its first values.
 */
#include "platform/ui/WindowFunctions.h"

#include <map>
#include <set>
#include <mutex>

#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"

namespace kx {

namespace {

struct TState {
  HWND AppWindow = 0;
  bool AppVisible = false;
  TRect AppBounds{0, 0, 0, 0};
  std::map<HWND, std::intptr_t> ExStyles;
  std::vector<TSetWindowPosCall> PosCalls;
  std::vector<TRedrawWindowCall> RedrawCalls;
  // The windows whose system menu's close item is greyed (handles are never used again).
  std::set<HWND> ClosesGreyed;
};

// Recursive because SetWindowPos keeps it locked while it calls the control or the backend; a call
// from there back into these functions on the same thread must not deadlock.
std::recursive_mutex& Lock() {
  static std::recursive_mutex lock;
  return lock;
}

TState& State() {
  static TState state;
  return state;
}

// The desktop is no window of the kernel: a value no handle takes.
constexpr HWND DesktopWindow = static_cast<HWND>(0x10010);

}  // namespace

HWND ApplicationWindow() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  auto& s = State();
  // The handle is made on first use and again once it is no longer a window. Bounds and visibility
  // carry over to the new handle; its extended style starts at 0.
  if (s.AppWindow == 0 || !IsWindow(s.AppWindow)) {
    s.AppWindow = AllocateHWnd([](TMessage&) {});
    s.ExStyles[s.AppWindow] = 0;
  }
  return s.AppWindow;
}

void SetApplicationWindowVisible(bool AVisible) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  State().AppVisible = AVisible;
}

HWND GetDesktopWindow() { return DesktopWindow; }

HWND GetActiveWindow() {
  auto* form = Screen()->ActiveForm();
  return form != nullptr && form->HandleAllocated() ? form->Handle() : 0;
}

bool SetActiveWindow(HWND AWindow) {
  auto* control = FindControl(AWindow);
  if (auto* form = dynamic_cast<TCustomForm*>(control)) {
    // A hidden form is not activated, yet the answer is still true; false means the handle belongs
    // to no form.
    if (form->Visible()) form->Activate();
    return true;
  }
  return false;
}

bool IsWindowVisible(HWND AWindow) {
  // AppWindow is 0 until first asked for, so without this test handle 0 would match it and answer
  // AppVisible.
  if (AWindow == 0) return false;
  {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (AWindow == State().AppWindow) return State().AppVisible;
  }
  auto* control = FindControl(AWindow);
  return control != nullptr && control->Visible();
}

HWND GetLastActivePopup(HWND AWindow) { return AWindow; }

std::intptr_t GetWindowLongPtr(HWND AWindow, int AIndex) {
  if (AIndex != GWL_EXSTYLE) return 0;
  std::lock_guard<std::recursive_mutex> guard(Lock());
  auto it = State().ExStyles.find(AWindow);
  return it == State().ExStyles.end() ? 0 : it->second;
}

std::intptr_t SetWindowLongPtr(HWND AWindow, int AIndex, std::intptr_t AValue) {
  if (AIndex != GWL_EXSTYLE) return 0;
  std::lock_guard<std::recursive_mutex> guard(Lock());
  // Indexing creates a missing entry as 0, so the first write to a window answers 0 as its old
  // style.
  auto& slot = State().ExStyles[AWindow];
  const auto old = slot;
  slot = AValue;
  return old;
}

bool GetWindowRect(HWND AWindow, TRect& ARect) {
  {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (AWindow == State().AppWindow && AWindow != 0) {
      ARect = State().AppBounds;
      return true;
    }
  }
  auto* control = FindControl(AWindow);
  if (control == nullptr) return false;
  ARect = control->BoundsRect();
  return true;
}

bool SetWindowPos(HWND AWindow, HWND AInsertAfter, int X, int Y, int CX, int CY, std::uint32_t AFlags) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  auto& s = State();
  s.PosCalls.push_back({AWindow, AInsertAfter, X, Y, CX, CY, AFlags});
  if (AWindow != 0 && AWindow == s.AppWindow) {
    // The move comes first because the size step builds on the new Left and Top. From empty
    // bounds, X 10, Y 20, CX 300, CY 200 with no flags gives (10, 20, 10, 20), then (10, 20, 310,
    // 220).
    if ((AFlags & SWP_NOMOVE) == 0) s.AppBounds = Rect(X, Y, X + s.AppBounds.Width(), Y + s.AppBounds.Height());
    if ((AFlags & SWP_NOSIZE) == 0) s.AppBounds = Rect(s.AppBounds.Left, s.AppBounds.Top, s.AppBounds.Left + CX,
                                                       s.AppBounds.Top + CY);
    if ((AFlags & SWP_HIDEWINDOW) != 0) s.AppVisible = false;
    if ((AFlags & SWP_SHOWWINDOW) != 0) s.AppVisible = true;
    if (auto* backend = DisplayBackend()) backend->SetWindowBounds(AWindow, s.AppBounds);
    return true;
  }
  auto* control = FindControl(AWindow);
  if (control == nullptr) return false;
  if ((AFlags & SWP_NOMOVE) == 0) control->SetBounds(X, Y, control->Width(), control->Height());
  if ((AFlags & SWP_NOSIZE) == 0) control->SetBounds(control->Left(), control->Top(), CX, CY);
  return true;
}

bool SetWindowText(HWND AWindow, StringView AText) {
  auto* control = FindControl(AWindow);
  if (control == nullptr) return false;
  control->SetCaption(String(AText));
  return true;
}

bool RedrawWindow(HWND AWindow, std::uint32_t AFlags) {
  {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    State().RedrawCalls.push_back({AWindow, AFlags});
  }
  if (auto* control = FindControl(AWindow)) control->Invalidate();
  return true;
}

HMENU GetSystemMenu(HWND AWindow, bool ARevert) {
  auto* control = FindControl(AWindow);
  if (control == nullptr || control->Parent() != nullptr) return 0;
  if (ARevert) {
    // Goes through EnableMenuItem so that the window's frame is updated too, and only if the item
    // was greyed.
    EnableMenuItem(static_cast<HMENU>(AWindow), SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    return 0;
  }
  return static_cast<HMENU>(AWindow);
}

int EnableMenuItem(HMENU AMenu, std::uint32_t AItem, std::uint32_t AEnable) {
  const auto window = static_cast<HWND>(AMenu);
  auto* control = FindControl(window);
  // The mask drops the low four bits of the command before comparing it.
  if (control == nullptr || control->Parent() != nullptr || (AItem & 0xFFF0) != SC_CLOSE) return -1;
  bool changed = false;
  bool wasGreyed = false;
  {
    // The lock ends with this block, before UpdateWindowParams runs. Greying an enabled item
    // answers MF_ENABLED and updates the frame; repeating the call answers MF_GRAYED and updates
    // nothing.
    std::lock_guard<std::recursive_mutex> guard(Lock());
    auto& greyed = State().ClosesGreyed;
    wasGreyed = greyed.contains(window);
    const bool grey = (AEnable & (MF_GRAYED | MF_DISABLED)) != 0;
    if (grey != wasGreyed) {
      changed = true;
      if (grey)
        greyed.insert(window);
      else
        greyed.erase(window);
    }
  }
  // The frame the window manager draws follows.
  if (changed) control->UpdateWindowParams();
  return wasGreyed ? static_cast<int>(MF_GRAYED) : static_cast<int>(MF_ENABLED);
}

bool SystemMenuCloseEnabled(HWND AWindow) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  return !State().ClosesGreyed.contains(AWindow);
}

// The reference is to the live list: later calls lengthen it and a reset empties it, so copy what
// must outlast them.
const std::vector<TSetWindowPosCall>& SetWindowPosCalls() { return State().PosCalls; }
const std::vector<TRedrawWindowCall>& RedrawWindowCalls() { return State().RedrawCalls; }

void ResetWindowFunctions() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  State() = TState();
}

}  // namespace kx
