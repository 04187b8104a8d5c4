// The window that holds the keyboard while it is open: a popup menu takes the keys without
// taking the focus, so the focused control stays focused and hears nothing until it closes.
#pragma once

namespace kx {

class TWinControl;

// While a window holds the keyboard, the key injector sends it WM_KEYDOWN, WM_CHAR and WM_KEYUP
// of every key instead of the focused control; nil gives the keys back. A key whose press it took
// is its own to the end: the characters and the release of a key that closed it (Escape, Alt,
// Enter) reach no control either.
void SetKeyboardGrab(TWinControl* AWindow);
TWinControl* KeyboardGrab();

// A popup menu asked to show (whether or not it has items to show) says so: the release of the
// right button that asked for it then asks for no context menu as well (one click, one menu).
void PopupMenuShown();

}  // namespace kx
