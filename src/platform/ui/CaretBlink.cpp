// The caret's blink (declared in Input.h): one blink for the thread's caret, following the window
// that last drew one while that window has the focus. Controls draw their carets themselves as
// they paint; they ask CaretBlinkShown whether the caret shows now, which also tells the blink
// which window to repaint at each change.
#include <cstdint>

#include "platform/rtl/SyncObjs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DisplayBackend.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"

namespace kx {

namespace {

constexpr std::uintptr_t BlinkTimer = 1;

struct TCaretBlink {
  HWND TimerWindow = 0;
  // The window whose caret blinks; 0 for none.
  HWND Window = 0;
  bool Shown = true;
  bool Running = false;
  // SetCaretBlinkTime's; 0: the display's.
  std::uint32_t ProgramTime = 0;
  int Pictures = 0;
  // The window the display gives the keyboard to (0: another program's), once it has told.
  bool DisplayFocusKnown = false;
  HWND DisplayFocus = 0;
};
TCaretBlink gBlink;

void RepaintCaretWindow() {
  if (TWinControl* control = FindControl(gBlink.Window)) control->Invalidate();
}

void StopBlink() {
  if (gBlink.Running && IsWindow(gBlink.TimerWindow)) KillTimer(gBlink.TimerWindow, BlinkTimer);
  gBlink.Running = false;
  gBlink.Shown = true;
}

void BlinkTick() {
  // The caret's window lost the focus (or went, or its window the display's keyboard): nothing
  // blinks until a caret is drawn again.
  if (gBlink.Window == 0 || !IsWindow(gBlink.Window) || GetFocus() != gBlink.Window ||
      !WindowHasDisplayFocus(gBlink.Window)) {
    StopBlink();
    gBlink.Window = 0;
    return;
  }
  gBlink.Shown = !gBlink.Shown;
  RepaintCaretWindow();
}

// Starts the blink over, the caret shown; steady without a blink time.
void StartBlink() {
  const std::uint32_t time = GetCaretBlinkTime();
  if (time == 0 || time == INFINITE) {
    StopBlink();
    return;
  }
  if (gBlink.TimerWindow == 0 || !IsWindow(gBlink.TimerWindow))
    gBlink.TimerWindow = AllocateHWnd([](TMessage& AMessage) {
      if (AMessage.Msg == WM_TIMER && AMessage.WParam == BlinkTimer) BlinkTick();
    });
  gBlink.Shown = true;
  gBlink.Running = SetTimer(gBlink.TimerWindow, BlinkTimer, time) != 0;
}

}  // namespace

std::uint32_t GetCaretBlinkTime() {
  if (gBlink.ProgramTime != 0) return gBlink.ProgramTime;
  const int display = DisplayBackend() != nullptr ? DisplayBackend()->CaretBlinkTime() : 0;
  return display > 0 ? static_cast<std::uint32_t>(display) : INFINITE;
}

bool SetCaretBlinkTime(std::uint32_t AMilliseconds) {
  gBlink.ProgramTime = AMilliseconds;
  CaretBlinkTimeChanged();
  return true;
}

void CaretBlinkTimeChanged() {
  if (!gBlink.Running && gBlink.Window == 0) return;
  const bool wasHidden = !gBlink.Shown;
  StartBlink();
  if (wasHidden) RepaintCaretWindow();
}

bool CaretBlinkShown(HWND AWindow) {
  if (gBlink.Pictures > 0) return true;
  if (!WindowHasDisplayFocus(AWindow)) return false;
  if (AWindow != gBlink.Window) {
    // A caret drawn in another window starts shown there.
    gBlink.Window = AWindow;
    StartBlink();
  } else if (!gBlink.Running) {
    StartBlink();
  }
  return gBlink.Shown;
}

void RestartCaretBlink() {
  if (!gBlink.Running) return;
  const bool wasHidden = !gBlink.Shown;
  StartBlink();
  if (wasHidden) RepaintCaretWindow();
}

TCaretPictureScope::TCaretPictureScope() { ++gBlink.Pictures; }
TCaretPictureScope::~TCaretPictureScope() { --gBlink.Pictures; }

void DisplayFocusChanged(HWND AWindow, bool AFocused) {
  const bool before = WindowHasDisplayFocus(GetFocus());
  if (AFocused) {
    gBlink.DisplayFocus = AWindow;
  } else if (!gBlink.DisplayFocusKnown || gBlink.DisplayFocus == AWindow) {
    gBlink.DisplayFocus = 0;
  }
  gBlink.DisplayFocusKnown = true;
  // The focused control shows its caret and focus border again, or hides them, at once.
  if (WindowHasDisplayFocus(GetFocus()) == before) return;
  // (A window is painted again whole, its frame too.)
  if (TWinControl* focused = FindControl(GetFocus())) focused->Invalidate();
  if (!before) RestartCaretBlink();
}

bool WindowHasDisplayFocus(HWND AWindow) {
  if (!gBlink.DisplayFocusKnown || AWindow == 0) return true;
  if (gBlink.DisplayFocus == 0) return false;
  TWinControl* control = FindControl(AWindow);
  TWinControl* focus = FindControl(gBlink.DisplayFocus);
  // A window that went meanwhile tells nothing.
  if (control == nullptr || focus == nullptr) return true;
  TWinControl* top = control->DisplayRoot();
  if (top == focus->DisplayRoot()) return true;
  // A popup of ours (a drop-down, a list) holds it for the window it dropped from; another
  // top-level window of ours (a dialog over this one) does not.
  return focus->IsPopupWindow();
}

void ResetCaretBlink() {
  if (gBlink.TimerWindow != 0 && IsWindow(gBlink.TimerWindow)) DeallocateHWnd(gBlink.TimerWindow);
  gBlink = TCaretBlink{};
}

}  // namespace kx
