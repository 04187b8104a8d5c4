#include "platform/ui/Input.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <set>

#include "platform/rtl/Clock.h"
#include "platform/ui/HintWindows.h"
#include "platform/ui/DisplayBackend.h"
#include "platform/ui/InputGrab.h"
#include "platform/ui/SystemServices.h"

namespace kx {

namespace ui_input {
void SetMouseControl(TControl* AControl);
}  // namespace ui_input

namespace {

std::set<int> gKeysDown;
// The key pressed last (and not yet let go) was taken before the focused control saw it (a short
// cut, a dialog key): as the platform does not translate such a key, the characters its press
// types are dropped.
bool gCharEaten = false;
// The window the key now down went to: its characters go there too, even where handling the key
// moved the focus (a progress window shown and closed by a copy, say), as the platform's
// translation posts them to the key's own window.
HWND gCharWindow = 0;
TPoint gCursor;
std::uint32_t gDoubleClickTime = 500;
// The top-level window under the pointer, where the shape SetCursor sets shows (0: none of ours),
// and that shape.
HWND gPointerWindow = 0;
HCURSOR gShape = static_cast<HCURSOR>(crDefault);

struct TLastClick {
  bool Valid = false;
  TMouseButton Button = mbLeft;
  TPoint At;
  std::uint64_t Tick = 0;
  // Where the press landed: a press on a scroll bar and one in the client area are no pair.
  HWND Window = 0;
  LRESULT HitTest = HTCLIENT;
};
TLastClick gLastClick;
// The window whose non-client part (a standard scroll bar) the button was pressed on: its
// release goes there too, never to the client.
HWND gNonClientPress = 0;

struct TCaret {
  HWND Owner = 0;
  int Width = 0;
  int Height = 0;
  TPoint Pos;
  int HideCount = 1;  // a new caret is hidden
};
TCaret gCaret;

// Shift keys in AShift are held for the length of one injected event.
class THeldShift {
 public:
  explicit THeldShift(TShiftState AShift) {
    Hold(AShift.Contains(ssShift), VK_SHIFT);
    Hold(AShift.Contains(ssCtrl), VK_CONTROL);
    Hold(AShift.Contains(ssAlt), VK_MENU);
  }
  ~THeldShift() {
    for (int key : fAdded) gKeysDown.erase(key);
  }
  THeldShift(const THeldShift&) = delete;
  THeldShift& operator=(const THeldShift&) = delete;

 private:
  void Hold(bool AHold, int AKey) {
    if (AHold && gKeysDown.insert(AKey).second) fAdded.push_back(AKey);
  }
  std::vector<int> fAdded;
};

LPARAM KeyData(bool AUp) {
  LPARAM data = 1;
  if (gKeysDown.contains(VK_MENU)) data |= LPARAM{1} << 29;
  if (AUp) data |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
  return data;
}

TWinControl* FocusedControl() { return FindControl(GetFocus()); }

TWinControl* gKeyboardGrab = nullptr;
// The keys whose press a window holding the keyboard took (a popup menu's Escape, Alt, Enter):
// the press was the popup's, so are the characters it types and its release, even where the key
// closed the popup. Else Escape that closed a menu would go on, as its character or its release,
// to the control under the menu and cancel the dialog there.
std::set<int> gGrabbedKeys;
// How many popup menus were asked to show so far.
std::uint64_t gPopupMenus = 0;

// A window that holds the keyboard gets the key itself, with nothing of the dialog keys.
bool SendToGrab(std::uint32_t AMsg, WPARAM AWParam, LPARAM ALParam) {
  if (gKeyboardGrab == nullptr) return false;
  if (!gKeyboardGrab->HandleAllocated()) {
    gKeyboardGrab = nullptr;
    return false;
  }
  gKeyboardGrab->Perform(AMsg, AWParam, ALParam);
  return true;
}

// The character a key types on its own; 0 for none. Alt does not change it (the character
// then goes as WM_SYSCHAR); Ctrl types none.
char16_t KeyChar(std::uint16_t AKey, TShiftState AShift) {
  if (AShift.Contains(ssCtrl)) return 0;
  if (AKey >= 'A' && AKey <= 'Z') return static_cast<char16_t>(AShift.Contains(ssShift) ? AKey : AKey + 32);
  if (AKey >= '0' && AKey <= '9') return static_cast<char16_t>(AKey);
  switch (AKey) {
    case VK_SPACE: return u' ';
    case VK_RETURN: return u'\r';
    case VK_BACK: return u'\b';
    case VK_ESCAPE: return 0x1B;
    case VK_TAB: return u'\t';
    default: return 0;
  }
}

WPARAM MouseKeys(TShiftState AShift) {
  WPARAM keys = 0;
  if (AShift.Contains(ssShift)) keys |= MK_SHIFT;
  if (AShift.Contains(ssCtrl)) keys |= MK_CONTROL;
  if (gKeysDown.contains(VK_LBUTTON)) keys |= MK_LBUTTON;
  if (gKeysDown.contains(VK_RBUTTON)) keys |= MK_RBUTTON;
  if (gKeysDown.contains(VK_MBUTTON)) keys |= MK_MBUTTON;
  return keys;
}

// The control that receives mouse input at a screen point: the capture, or the windowed control
// under the point (its graphic children are found by the control itself).
TWinControl* MouseTarget(TPoint AScreen, TControl*& AUnder) {
  AUnder = FindControlAtPoint(AScreen);
  TControl* capture = GetCaptureControl();
  TControl* target = capture != nullptr ? capture : AUnder;
  while (target != nullptr && dynamic_cast<TWinControl*>(target) == nullptr) target = target->Parent();
  return static_cast<TWinControl*>(target);
}

void SendMouse(TWinControl* ATarget, std::uint32_t AMsg, WPARAM AKeys, TPoint AScreen) {
  if (ATarget == nullptr) return;
  const TPoint client = ATarget->ScreenToClient(AScreen);
  ATarget->Perform(AMsg, AKeys, MakeLParam(client.X, client.Y));
}

// Which part of the target window a point is on, when nothing holds the capture.
LRESULT HitTest(TWinControl* ATarget, TPoint AScreen) {
  if (ATarget == nullptr || GetCaptureControl() != nullptr || !ATarget->HandleAllocated()) return HTCLIENT;
  return ATarget->Perform(WM_NCHITTEST, 0, MakeLParam(AScreen.X, AScreen.Y));
}

// The window's own parts that the client never hears of: the standard bars and the menu bar.
bool IsNonClientHit(LRESULT AHit) { return AHit == HTVSCROLL || AHit == HTHSCROLL || AHit == HTMENU; }

// The window under the pointer chooses the pointer's shape (WM_SETCURSOR, lParam: the hit-test
// code and the mouse message that moved it), unless a control holds the capture: the shape then
// stays as it was when the capture began.
void AskCursor(TWinControl* ATarget, LRESULT AHit, std::uint32_t AMouseMsg) {
  if (GetCaptureControl() != nullptr) return;
  TWinControl* root = ATarget != nullptr && ATarget->HandleAllocated() ? ATarget->DisplayRoot() : nullptr;
  gPointerWindow = root != nullptr && root->HandleAllocated() ? root->Handle() : 0;
  if (gPointerWindow == 0) return;
  ATarget->Perform(WM_SETCURSOR, static_cast<WPARAM>(ATarget->Handle()),
                   MakeLParam(static_cast<int>(AHit), static_cast<int>(AMouseMsg)));
}

void TrackEnterLeave(TControl* AUnder) {
  TControl* old = MouseControl();
  if (old == AUnder) return;
  ui_input::SetMouseControl(AUnder);
  if (old != nullptr) old->Perform(CM_MOUSELEAVE);
  if (AUnder != nullptr) AUnder->Perform(CM_MOUSEENTER);
}

int ButtonKey(TMouseButton AButton) {
  switch (AButton) {
    case mbRight: return VK_RBUTTON;
    case mbMiddle: return VK_MBUTTON;
    default: return VK_LBUTTON;
  }
}

}  // namespace

std::int16_t GetKeyState(int AVirtualKey) {
  bool down = gKeysDown.contains(AVirtualKey);
  if (AVirtualKey == VK_SHIFT) down = down || gKeysDown.contains(VK_LSHIFT) || gKeysDown.contains(VK_RSHIFT);
  if (AVirtualKey == VK_CONTROL) down = down || gKeysDown.contains(VK_LCONTROL) || gKeysDown.contains(VK_RCONTROL);
  return down ? static_cast<std::int16_t>(0x8000) : 0;
}

std::int16_t GetAsyncKeyState(int AVirtualKey) { return GetKeyState(AVirtualKey); }

TShiftState KeyboardStateToShiftState() {
  TShiftState shift;
  if (GetKeyState(VK_SHIFT) < 0) shift.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) shift.Include(ssCtrl);
  if (GetKeyState(VK_MENU) < 0) shift.Include(ssAlt);
  return shift;
}

TShiftState KeysToShiftState(WPARAM AKeys) {
  TShiftState shift;
  if (AKeys & MK_SHIFT) shift.Include(ssShift);
  if (AKeys & MK_CONTROL) shift.Include(ssCtrl);
  if (AKeys & MK_LBUTTON) shift.Include(ssLeft);
  if (AKeys & MK_RBUTTON) shift.Include(ssRight);
  if (AKeys & MK_MBUTTON) shift.Include(ssMiddle);
  if (GetKeyState(VK_MENU) < 0) shift.Include(ssAlt);
  return shift;
}

TShiftState KeyDataToShiftState(LPARAM AKeyData) {
  TShiftState shift;
  if (GetKeyState(VK_SHIFT) < 0) shift.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) shift.Include(ssCtrl);
  if ((AKeyData & (LPARAM{1} << 29)) != 0) shift.Include(ssAlt);
  return shift;
}

void SetKeyboardGrab(TWinControl* AWindow) { gKeyboardGrab = AWindow; }
TWinControl* KeyboardGrab() { return gKeyboardGrab; }
void PopupMenuShown() { ++gPopupMenus; }

void ResetInputState() {
  gKeysDown.clear();
  gCharEaten = false;
  gCharWindow = 0;
  gKeyboardGrab = nullptr;
  gGrabbedKeys.clear();
  gLastClick = TLastClick{};
  gNonClientPress = 0;
  if (ScrollBarTracking()) EndScrollBarTracking(gCursor);
  gCaret = TCaret{};
  ResetCaretBlink();
  gCursor = TPoint{};
  gDoubleClickTime = 500;
  gPointerWindow = 0;
  gShape = static_cast<HCURSOR>(crDefault);
  ui_input::SetMouseControl(nullptr);
  SetCaptureControl(nullptr);
}

void SyncModifierKeys(TShiftState AShift) {
  const auto follow = [](bool AHeld, std::initializer_list<int> AKeys) {
    const int any = *AKeys.begin();
    if (!AHeld) {
      for (int key : AKeys) gKeysDown.erase(key);
    } else if (std::none_of(AKeys.begin(), AKeys.end(), [](int AKey) { return gKeysDown.contains(AKey); })) {
      gKeysDown.insert(any);
    }
  };
  follow(AShift.Contains(ssShift), {VK_SHIFT, VK_LSHIFT, VK_RSHIFT});
  follow(AShift.Contains(ssCtrl), {VK_CONTROL, VK_LCONTROL, VK_RCONTROL});
  follow(AShift.Contains(ssAlt), {VK_MENU});
}

void TKeyInjector::KeyDown(std::uint16_t AKey, TShiftState AShift) {
  THeldShift held(AShift);
  HintInputPressed();
  RestartCaretBlink();
  gKeysDown.insert(AKey);
  gCharEaten = false;
  gCharWindow = 0;
  if (SendToGrab(WM_KEYDOWN, AKey, KeyData(false))) {
    gGrabbedKeys.insert(AKey);
    // The popup hears the characters while it holds the keyboard; once closed, none go on.
    gCharEaten = true;
    return;
  }
  gGrabbedKeys.erase(AKey);
  TWinControl* target = FocusedControl();
  if (target == nullptr) return;
  const LPARAM data = KeyData(false);
  const bool alt = gKeysDown.contains(VK_MENU);
  if (target->Perform(alt ? CN_SYSKEYDOWN : CN_KEYDOWN, AKey, data) != 0) {
    gCharEaten = true;
    return;
  }
  // The dialog key may have moved the focus: the key goes where focus is now.
  target = FocusedControl();
  if (target == nullptr) return;
  gCharWindow = target->Handle();
  target->Perform(alt ? WM_SYSKEYDOWN : WM_KEYDOWN, AKey, data);
}

void TKeyInjector::KeyUp(std::uint16_t AKey, TShiftState AShift) {
  THeldShift held(AShift);
  gKeysDown.erase(AKey);
  gCharEaten = false;
  gCharWindow = 0;
  if (SendToGrab(WM_KEYUP, AKey, KeyData(true))) {
    gGrabbedKeys.erase(AKey);
    return;
  }
  if (gGrabbedKeys.erase(AKey) != 0) return;
  TWinControl* target = FocusedControl();
  if (target == nullptr) return;
  const bool alt = gKeysDown.contains(VK_MENU);
  target->Perform(alt ? WM_SYSKEYUP : WM_KEYUP, AKey, KeyData(true));
}

void TKeyInjector::Char(char16_t AChar, TShiftState AShift) {
  THeldShift held(AShift);
  if (SendToGrab(WM_CHAR, AChar, KeyData(false))) return;
  if (gCharEaten) return;
  TWinControl* target = gCharWindow != 0 ? FindControl(gCharWindow) : nullptr;
  if (target == nullptr) target = FocusedControl();
  if (target == nullptr) return;
  // With Alt held (and not Ctrl: Ctrl+Alt is how some layouts type their third level) the
  // character is a system character: an accelerator, not text.
  const bool system = gKeysDown.contains(VK_MENU) && GetKeyState(VK_CONTROL) >= 0;
  if (target->Perform(system ? CN_SYSCHAR : CN_CHAR, AChar, KeyData(false)) != 0) return;
  target->Perform(system ? WM_SYSCHAR : WM_CHAR, AChar, KeyData(false));
}

void TKeyInjector::KeyStroke(std::uint16_t AKey, TShiftState AShift) {
  // A key that closes the popup holding the keyboard (Enter, Esc) ends there: its character and
  // release never reach the control that gets the keys back (see KeyDown).
  KeyDown(AKey, AShift);
  const char16_t ch = KeyChar(AKey, AShift);
  if (ch != 0 && AKey != VK_TAB) Char(ch, AShift);
  KeyUp(AKey, AShift);
}

void TKeyInjector::TypeText(StringView AText) {
  for (char16_t ch : AText) {
    std::uint16_t key = 0;
    TShiftState shift;
    if (ch >= 'a' && ch <= 'z') {
      key = static_cast<std::uint16_t>(ch - 32);
    } else if (ch >= 'A' && ch <= 'Z') {
      key = ch;
      shift.Include(ssShift);
    } else if (ch >= '0' && ch <= '9') {
      key = ch;
    } else if (ch == u' ') {
      key = VK_SPACE;
    }
    if (key != 0) {
      KeyStroke(key, shift);
    } else {
      Char(ch);
    }
  }
}

void TKeyInjector::PostText(StringView AText) {
  const HWND focus = GetFocus();
  if (focus == 0) return;
  for (char16_t ch : AText) PostMessage(focus, WM_CHAR, ch, 1);
}

bool KeyMessageFilter(TWindowMsg& AMsg) {
  std::uint32_t reflected = 0;
  switch (AMsg.message) {
    case WM_KEYDOWN: reflected = CN_KEYDOWN; break;
    case WM_SYSKEYDOWN: reflected = CN_SYSKEYDOWN; break;
    case WM_CHAR: reflected = CN_CHAR; break;
    case WM_SYSCHAR: reflected = CN_SYSCHAR; break;
    default: return false;
  }
  TWinControl* target = FindControl(AMsg.hwnd);
  return target != nullptr && target->Perform(reflected, AMsg.wParam, AMsg.lParam) != 0;
}

void TMouseInjector::Move(TPoint AScreen, TShiftState AShift) {
  THeldShift held(AShift);
  gCursor = AScreen;
  // A held scroll bar keeps the pointer until the button is released.
  if (ScrollBarTracking()) {
    TrackScrollBarMove(AScreen);
    return;
  }
  TControl* under = nullptr;
  TWinControl* target = MouseTarget(AScreen, under);
  TrackEnterLeave(under);
  const LRESULT hit = HitTest(target, AScreen);
  AskCursor(target, hit, WM_MOUSEMOVE);
  if (IsNonClientHit(hit))
    target->Perform(WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), MakeLParam(AScreen.X, AScreen.Y));
  else
    SendMouse(target, WM_MOUSEMOVE, MouseKeys(AShift), AScreen);
  // The hint follows where the pointer rests once the control under it has seen the move (it may
  // change its hint there); a held button shows none.
  if (!gKeysDown.contains(VK_LBUTTON) && !gKeysDown.contains(VK_RBUTTON) && !gKeysDown.contains(VK_MBUTTON))
    HintPointerMoved(FindControlAtPoint(AScreen), AScreen);
}

void TMouseInjector::Down(TMouseButton AButton, TPoint AScreen, TShiftState AShift) {
  THeldShift held(AShift);
  gCursor = AScreen;
  HintInputPressed();
  RestartCaretBlink();
  TControl* under = nullptr;
  TWinControl* target = MouseTarget(AScreen, under);
  TrackEnterLeave(under);
  const std::uint64_t now = GetTickCount64();
  const LRESULT hit = HitTest(target, AScreen);
  const HWND window = target != nullptr && target->HandleAllocated() ? target->Handle() : 0;
  AskCursor(target, hit, AButton == mbLeft ? WM_LBUTTONDOWN : AButton == mbRight ? WM_RBUTTONDOWN : WM_MBUTTONDOWN);
  const bool doubled = gLastClick.Valid && gLastClick.Button == AButton && now - gLastClick.Tick <= gDoubleClickTime &&
                       std::abs(AScreen.X - gLastClick.At.X) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                       std::abs(AScreen.Y - gLastClick.At.Y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2 &&
                       gLastClick.Window == window && gLastClick.HitTest == hit;
  // A third click starts a new pair.
  gLastClick = doubled ? TLastClick{} : TLastClick{true, AButton, AScreen, now, window, hit};
  gKeysDown.insert(ButtonKey(AButton));
  // Only a window whose class asks for double clicks receives them; others get a second press.
  TControl* receiver = under != nullptr ? under : target;
  const bool asDouble = doubled && receiver != nullptr && receiver->ControlStyle().Contains(csDoubleClicks);
  // A press anywhere but on the focused control tells it to leave the mode it is in (a list or
  // calendar dropped down closes), naming the control pressed. What it closes is no target.
  if (TWinControl* focused = FocusedControl(); focused != nullptr && focused != receiver) {
    focused->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(receiver));
    target = MouseTarget(AScreen, under);
    if (target == nullptr || !target->HandleAllocated() || target->Handle() != window) return;
  }
  if (IsNonClientHit(hit)) {
    // The bar is the window's own part: the client hears nothing of the press.
    gNonClientPress = window;
    std::uint32_t ncMsg = AButton == mbLeft ? WM_NCLBUTTONDOWN : AButton == mbRight ? WM_NCRBUTTONDOWN : 0;
    if (ncMsg == WM_NCLBUTTONDOWN && asDouble) ncMsg = WM_NCLBUTTONDBLCLK;
    if (ncMsg != 0) target->Perform(ncMsg, static_cast<WPARAM>(hit), MakeLParam(AScreen.X, AScreen.Y));
    return;
  }
  std::uint32_t msg = AButton == mbLeft ? WM_LBUTTONDOWN : AButton == mbRight ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
  if (asDouble) msg += 2;
  SendMouse(target, msg, MouseKeys(AShift), AScreen);
}

void TMouseInjector::Up(TMouseButton AButton, TPoint AScreen, TShiftState AShift) {
  THeldShift held(AShift);
  gCursor = AScreen;
  gKeysDown.erase(ButtonKey(AButton));
  if (AButton == mbLeft && ScrollBarTracking()) EndScrollBarTracking(AScreen);
  if (gNonClientPress != 0) {
    const HWND window = gNonClientPress;
    gNonClientPress = 0;
    if (TWinControl* pressed = FindControl(window); pressed != nullptr && AButton != mbMiddle)
      pressed->Perform(AButton == mbLeft ? WM_NCLBUTTONUP : WM_NCRBUTTONUP, static_cast<WPARAM>(HitTest(pressed, AScreen)),
                       MakeLParam(AScreen.X, AScreen.Y));
    return;
  }
  TControl* under = nullptr;
  TWinControl* target = MouseTarget(AScreen, under);
  const std::uint32_t msg = AButton == mbLeft ? WM_LBUTTONUP : AButton == mbRight ? WM_RBUTTONUP : WM_MBUTTONUP;
  const TWinControl* grabBefore = gKeyboardGrab;
  const std::uint64_t menusBefore = gPopupMenus;
  SendMouse(target, msg, MouseKeys(AShift), AScreen);
  // The right button let go asks the window under it for its context menu, unless the release
  // itself popped a menu up (a grid column's own menu): one click, one menu.
  const bool popupOpened = gPopupMenus != menusBefore || (gKeyboardGrab != nullptr && gKeyboardGrab != grabBefore);
  if (AButton == mbRight && !popupOpened && target != nullptr && target->HandleAllocated())
    target->Perform(WM_CONTEXTMENU, static_cast<WPARAM>(target->Handle()), MakeLParam(AScreen.X, AScreen.Y));
}

void TMouseInjector::Click(TPoint AScreen, TShiftState AShift) {
  Down(mbLeft, AScreen, AShift);
  Up(mbLeft, AScreen, AShift);
}

void TMouseInjector::Wheel(int ADelta, TPoint AScreen, TShiftState AShift) {
  THeldShift held(AShift);
  HintInputPressed();
  const WPARAM wparam = (static_cast<WPARAM>(static_cast<std::uint16_t>(ADelta)) << 16) | MouseKeys(AShift);
  const LPARAM at = MakeLParam(AScreen.X, AScreen.Y);
  // The focused control has it first; one that leaves it unanswered lets it go to the window under
  // the pointer and on up its parents, as the platform passes a wheel on, so that a box that
  // scrolls answers the wheel over it while a button of its dialog has the keyboard. A disabled
  // window (one a modal run holds) takes none, nor do its parents.
  TWinControl* focused = FocusedControl();
  if (focused != nullptr && focused->Perform(WM_MOUSEWHEEL, wparam, at) != 0) return;
  TControl* under = nullptr;
  for (TWinControl* window = MouseTarget(AScreen, under); window != nullptr; window = window->Parent()) {
    if (!window->Enabled() || !window->HandleAllocated()) return;
    if (window != focused && window->Perform(WM_MOUSEWHEEL, wparam, at) != 0) return;
  }
}

std::uint32_t TMouseInjector::DoubleClickTime() { return gDoubleClickTime; }
void TMouseInjector::SetDoubleClickTime(std::uint32_t AMilliseconds) { gDoubleClickTime = AMilliseconds; }
TPoint TMouseInjector::CursorPos() { return gCursor; }

HCURSOR SetCursor(HCURSOR ACursor) {
  const HCURSOR previous = gShape;
  gShape = ACursor;
  if (gPointerWindow != 0 && DisplayBackend() != nullptr)
    DisplayBackend()->SetWindowCursor(gPointerWindow, static_cast<int>(ACursor));
  return previous;
}

HCURSOR GetCursor() { return gShape; }

void UpdatePointerCursor() {
  TControl* under = nullptr;
  TWinControl* target = MouseTarget(gCursor, under);
  AskCursor(target, HitTest(target, gCursor), WM_MOUSEMOVE);
}
std::uint32_t GetDoubleClickTime() { return gDoubleClickTime; }

bool CreateCaret(HWND AWindow, int AWidth, int AHeight) {
  if (!IsWindow(AWindow)) return false;
  gCaret = TCaret{AWindow, AWidth, AHeight, TPoint{}, 1};
  return true;
}

bool DestroyCaret() {
  if (gCaret.Owner == 0) return false;
  gCaret = TCaret{};
  return true;
}

bool SetCaretPos(int X, int Y) {
  if (gCaret.Owner == 0) return false;
  gCaret.Pos = Point(X, Y);
  return true;
}

bool GetCaretPos(TPoint& APos) {
  if (gCaret.Owner == 0) return false;
  APos = gCaret.Pos;
  return true;
}

bool ShowCaret(HWND AWindow) {
  if (gCaret.Owner == 0 || (AWindow != 0 && AWindow != gCaret.Owner)) return false;
  if (gCaret.HideCount > 0) --gCaret.HideCount;
  return true;
}

bool HideCaret(HWND AWindow) {
  if (gCaret.Owner == 0 || (AWindow != 0 && AWindow != gCaret.Owner)) return false;
  ++gCaret.HideCount;
  return true;
}

HWND CaretOwner() { return gCaret.Owner; }
bool CaretVisible() { return gCaret.Owner != 0 && gCaret.HideCount == 0; }

void TGestureInjector::Pan(TPoint AFrom, const std::vector<TPoint>& ASteps) {
  TControl* target = FindControlAtPoint(AFrom);
  while (target != nullptr && !(target->ControlStyle().Contains(csGestures) &&
                                target->ControlStyle().Contains(csPannable)))
    target = target->Parent();
  if (target == nullptr) return;
  auto send = [&](TPoint AAt, std::uint8_t AFlags, WPARAM AKind) {
    TGestureEventInfo info;
    info.GestureID = static_cast<int>(GID_PAN);
    info.Location = AAt;
    info.Flags = AFlags;
    target->Perform(WM_GESTURE, AKind, reinterpret_cast<LPARAM>(&info));
  };
  send(AFrom, 1u << gfBegin, GID_BEGIN);
  TPoint at = AFrom;
  for (const TPoint& step : ASteps) {
    at = Point(at.X + step.X, at.Y + step.Y);
    send(at, 0, GID_PAN);
  }
  send(at, 1u << gfEnd, GID_END);
}

}  // namespace kx
