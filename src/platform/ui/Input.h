// Keyboard and mouse input as the kernel delivers it: which keys are down, the key injector that
// turns key strokes into the messages a focused control receives (CN_KEYDOWN, dialog keys,
// WM_KEYDOWN, WM_CHAR or with Alt held WM_SYSCHAR, WM_KEYUP), the mouse injector (capture, enter
// and leave, double clicks within a configurable time and distance, the right button's
// WM_CONTEXTMENU), the caret and the pan gesture. Input comes from a
// display backend or from tests; either way it arrives here on the main thread.
#pragma once

#include <cstdint>

#include "platform/gfx/Types.h"
#include "platform/rtl/ShiftState.h"
#include "platform/ui/Controls.h"

namespace kx {

// Key state: the high bit set while the key is down.
std::int16_t GetKeyState(int AVirtualKey);
std::int16_t GetAsyncKeyState(int AVirtualKey);
// Shift, Ctrl and Alt as the key state has them.
TShiftState KeyboardStateToShiftState();
// From the key flags of a mouse message (and Alt from the key state).
TShiftState KeysToShiftState(WPARAM AKeys);
// From a key message's data (and the key state): Alt from bit 29, Shift and Ctrl from the state.
TShiftState KeyDataToShiftState(LPARAM AKeyData);
// Every key up again; the double-click memory and the caret forgotten.
void ResetInputState();
// Shift, Ctrl and Alt held exactly as AShift says, with no message sent: a backend that knows the
// keyboard's state (its events carry it) corrects what the kernel missed, a release that went to
// a window that took no input. A modifier held that the kernel saw no press of counts as its
// left-or-right key.
void SyncModifierKeys(TShiftState AShift);

// The key injector: what pressing keys on the focused control does.
class TKeyInjector {
 public:
  // Shift keys in AShift are held around the stroke.
  static void KeyDown(std::uint16_t AKey, TShiftState AShift = {});
  static void KeyUp(std::uint16_t AKey, TShiftState AShift = {});
  static void Char(char16_t AChar, TShiftState AShift = {});
  // Down, the character it types (when it types one) and up.
  static void KeyStroke(std::uint16_t AKey, TShiftState AShift = {});
  // Each character typed as a stroke of its own.
  static void TypeText(StringView AText);
  // Each character queued as WM_CHAR for the focused window, delivered by the pump, so a handler
  // can peek at the characters that follow.
  static void PostText(StringView AText);
};

// The filter the kernel installs: a queued key message goes to the window's CN_ handler first.
bool KeyMessageFilter(TWindowMsg& AMsg);

// The mouse injector: points are screen coordinates.
class TMouseInjector {
 public:
  static void Move(TPoint AScreen, TShiftState AShift = {});
  static void Down(TMouseButton AButton, TPoint AScreen, TShiftState AShift = {});
  static void Up(TMouseButton AButton, TPoint AScreen, TShiftState AShift = {});
  static void Click(TPoint AScreen, TShiftState AShift = {});
  static void Wheel(int ADelta, TPoint AScreen, TShiftState AShift = {});
  // The time (milliseconds on the tick clock) two clicks make a double click within; 500 at first.
  static std::uint32_t DoubleClickTime();
  static void SetDoubleClickTime(std::uint32_t AMilliseconds);
  static TPoint CursorPos();
};
// Asks the control under the pointer for its shape again (WM_SETCURSOR), as a move there would;
// nothing while a control holds the capture.
void UpdatePointerCursor();
std::uint32_t GetDoubleClickTime();

// The caret: one per thread, owned by one window.
bool CreateCaret(HWND AWindow, int AWidth, int AHeight);
bool DestroyCaret();
bool SetCaretPos(int X, int Y);
bool GetCaretPos(TPoint& APos);
bool ShowCaret(HWND AWindow);
bool HideCaret(HWND AWindow);
HWND CaretOwner();
bool CaretVisible();

// The caret's blink (CaretBlink.cpp): a caret shows for the blink time, hides for as long, and
// shows again at once on a key or a press, its blink starting over. The blink time is the one the
// program set, else the display's (the X11 backend: the desktop's, else 530 milliseconds);
// INFINITE (no blink) on the offscreen backend and without a backend, so pictures painted there
// always show the caret. The blink runs on the kernel's timers, on the tree's clock.
std::uint32_t GetCaretBlinkTime();
// 0 gives the display's blink time back.
bool SetCaretBlinkTime(std::uint32_t AMilliseconds);
// Asked by a control that draws a caret in AWindow as it paints: whether the caret shows now.
// The blink follows that window, repainting it at each change, while it has the focus.
bool CaretBlinkShown(HWND AWindow);
// The caret shows at once and its blink starts over.
void RestartCaretBlink();
// The display's blink time may have changed (the desktop's settings): a caret that blinks, or is
// steady in the focused window, takes the new time at once.
void CaretBlinkTimeChanged();
// While one lives every caret shows, whatever its blink: a picture of a window is painted.
class TCaretPictureScope {
 public:
  TCaretPictureScope();
  ~TCaretPictureScope();
  TCaretPictureScope(const TCaretPictureScope&) = delete;
  TCaretPictureScope& operator=(const TCaretPictureScope&) = delete;
};
// The blink stopped and its time forgotten (with the rest of the input state).
void ResetCaretBlink();

// Which of the program's windows the display gives the keyboard to, as its backend reports it
// (another program's window may have it: none of ours then). A caret shows, and a style draws its
// focus border, only in the top-level window that has it; focus within the program stays as it
// is meanwhile. Until a backend reports, every window counts as having it (the offscreen
// backend's windows are all active); a popup of ours with it leaves its owner active.
void DisplayFocusChanged(HWND AWindow, bool AFocused);
bool WindowHasDisplayFocus(HWND AWindow);

// A pan gesture: WM_GESTURE (wParam GID_PAN) to the window under the start point, then the
// control's OnGesture sees the begin, each step and the end with the point of each.
inline constexpr WPARAM GID_BEGIN = 1;
inline constexpr WPARAM GID_END = 2;
inline constexpr WPARAM GID_PAN = 4;
enum TInteractiveGestureFlag : std::uint8_t { gfBegin, gfInertia, gfEnd };
struct TGestureEventInfo {
  int GestureID = 0;
  TPoint Location;
  std::uint8_t Flags = 0;  // bits of TInteractiveGestureFlag
  int Distance = 0;
};
class TGestureInjector {
 public:
  // Begins at AFrom, moves by each step and ends: every message to the control under AFrom that
  // has csGestures and csPannable, the points in screen coordinates.
  static void Pan(TPoint AFrom, const std::vector<TPoint>& ASteps);
};
// The record a WM_GESTURE's lParam points to.
using PGestureEventInfo = TGestureEventInfo*;

}  // namespace kx
