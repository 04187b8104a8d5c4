// The operating system's functions on top-level windows that the dialogs layer calls: the
// application's own window (hidden unless a test shows it), the desktop window, the active
// window, extended styles read and written by number, moves and Z-order changes, window texts
// and redraw requests.
//
// What the Linux build answers: the application window is a handle of its own that no backend
// shows; its extended style and bounds are kept here, and a move of it is given to the display
// backend as new bounds. A control's window answers from its control (visible, caption, bounds).
// SetWindowPos and RedrawWindow calls are recorded for tests; a Z-order change (top-most) has
// no effect beyond the record. GetLastActivePopup knows no popups: it answers the window given.
// A window's system menu is drawn by no one: of its items only the close item's state is kept,
// which the window manager hears of (a greyed close offers no close button) and which decides
// whether SC_CLOSE closes the form.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/Types.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/DisplayBackend.h"

namespace kx {

inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWL_STYLE = -16;

inline constexpr std::uint32_t SWP_NOSIZE = 0x0001;
inline constexpr std::uint32_t SWP_NOMOVE = 0x0002;
inline constexpr std::uint32_t SWP_NOZORDER = 0x0004;
inline constexpr std::uint32_t SWP_NOREDRAW = 0x0008;
inline constexpr std::uint32_t SWP_NOACTIVATE = 0x0010;
inline constexpr std::uint32_t SWP_FRAMECHANGED = 0x0020;
inline constexpr std::uint32_t SWP_SHOWWINDOW = 0x0040;
inline constexpr std::uint32_t SWP_HIDEWINDOW = 0x0080;
inline constexpr HWND HWND_TOPMOST = static_cast<HWND>(-1);
inline constexpr HWND HWND_NOTOPMOST = static_cast<HWND>(-2);

inline constexpr std::uint32_t RDW_INVALIDATE = 0x0001;
inline constexpr std::uint32_t RDW_ERASE = 0x0004;
inline constexpr std::uint32_t RDW_ALLCHILDREN = 0x0080;
inline constexpr std::uint32_t RDW_NOINTERNALPAINT = 0x0010;
inline constexpr std::uint32_t RDW_FRAME = 0x0400;

// The application's window (the platform's Application.Handle); its visibility as a test sets it.
HWND ApplicationWindow();
void SetApplicationWindowVisible(bool AVisible);
HWND GetDesktopWindow();
// The active form's window, 0 when no form is active.
HWND GetActiveWindow();
bool SetActiveWindow(HWND AWindow);
bool IsWindowVisible(HWND AWindow);
HWND GetLastActivePopup(HWND AWindow);
std::intptr_t GetWindowLongPtr(HWND AWindow, int AIndex);
std::intptr_t SetWindowLongPtr(HWND AWindow, int AIndex, std::intptr_t AValue);
bool GetWindowRect(HWND AWindow, TRect& ARect);
bool SetWindowPos(HWND AWindow, HWND AInsertAfter, int X, int Y, int CX, int CY, std::uint32_t AFlags);
bool SetWindowText(HWND AWindow, StringView AText);
bool RedrawWindow(HWND AWindow, std::uint32_t AFlags);

// The system menu of a top-level window, as a handle for EnableMenuItem (0 for a window that is
// not one); ARevert gives the menu its first state back (the close item enabled) and answers 0.
using HMENU = std::uintptr_t;
inline constexpr std::uint32_t MF_BYCOMMAND = 0x0000;
inline constexpr std::uint32_t MF_ENABLED = 0x0000;
inline constexpr std::uint32_t MF_GRAYED = 0x0001;
inline constexpr std::uint32_t MF_DISABLED = 0x0002;
HMENU GetSystemMenu(HWND AWindow, bool ARevert);
// Greys or enables an item of a system menu by its command (SC_CLOSE is the one kept); answers
// the item's previous state (MF_ENABLED or MF_GRAYED), -1 for a menu or item that is not there.
int EnableMenuItem(HMENU AMenu, std::uint32_t AItem, std::uint32_t AEnable);
// Whether the window's system menu has its close item enabled (a window without one: true).
bool SystemMenuCloseEnabled(HWND AWindow);

struct TSetWindowPosCall {
  HWND Window = 0;
  HWND InsertAfter = 0;
  int X = 0;
  int Y = 0;
  int CX = 0;
  int CY = 0;
  std::uint32_t Flags = 0;
};
struct TRedrawWindowCall {
  HWND Window = 0;
  std::uint32_t Flags = 0;
};
const std::vector<TSetWindowPosCall>& SetWindowPosCalls();
const std::vector<TRedrawWindowCall>& RedrawWindowCalls();
// Forgets the records, the application window's state and the kept styles.
void ResetWindowFunctions();

}  // namespace kx
