// Window messages by the platform's numbers: the system's WM_ numbers as the Windows headers
// have them, the control messages CM_ from 0xB000 and the notices reflected to a child CN_ at
// 0xBC00 plus the WM_ number. Every message travels in the one TMessage record of the core; the
// keyboard and mouse views, the virtual-key codes and the dialog codes are here too.
#pragma once

#include <cstdint>

#include "core/iKRLTypeCast.h"

namespace kx {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr std::uint32_t WM_NULL = 0x0000;
inline constexpr std::uint32_t WM_CREATE = 0x0001;
inline constexpr std::uint32_t WM_DESTROY = 0x0002;
inline constexpr std::uint32_t WM_MOVE = 0x0003;
inline constexpr std::uint32_t WM_SIZE = 0x0005;
inline constexpr std::uint32_t WM_ACTIVATE = 0x0006;
inline constexpr std::uint32_t WM_SETFOCUS = 0x0007;
inline constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr std::uint32_t WM_ENABLE = 0x000A;
inline constexpr std::uint32_t WM_SETREDRAW = 0x000B;
inline constexpr std::uint32_t WM_SETTEXT = 0x000C;
inline constexpr std::uint32_t WM_GETTEXT = 0x000D;
inline constexpr std::uint32_t WM_GETTEXTLENGTH = 0x000E;
inline constexpr std::uint32_t WM_PAINT = 0x000F;
inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_QUIT = 0x0012;
inline constexpr std::uint32_t WM_ERASEBKGND = 0x0014;
inline constexpr std::uint32_t WM_SHOWWINDOW = 0x0018;
inline constexpr std::uint32_t WM_CANCELMODE = 0x001F;
inline constexpr std::uint32_t WM_SETCURSOR = 0x0020;
inline constexpr std::uint32_t WM_MOUSEACTIVATE = 0x0021;
inline constexpr std::uint32_t WM_DRAWITEM = 0x002B;
inline constexpr std::uint32_t WM_SETFONT = 0x0030;
inline constexpr std::uint32_t WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr std::uint32_t WM_NOTIFY = 0x004E;
// wParam: the window clicked or keyed; lParam: the screen point, or -1 when the keyboard asked.
inline constexpr std::uint32_t WM_CONTEXTMENU = 0x007B;
inline constexpr std::uint32_t WM_NCCREATE = 0x0081;
inline constexpr std::uint32_t WM_NCDESTROY = 0x0082;
inline constexpr std::uint32_t WM_NCCALCSIZE = 0x0083;
inline constexpr std::uint32_t WM_NCHITTEST = 0x0084;
// The hit-test code of the client area (WM_NCHITTEST's answer, WM_SETCURSOR's low word of lParam).
inline constexpr LRESULT HTCLIENT = 1;
inline constexpr std::uint32_t WM_NCPAINT = 0x0085;
inline constexpr std::uint32_t WM_NCACTIVATE = 0x0086;
inline constexpr std::uint32_t WM_GETDLGCODE = 0x0087;
inline constexpr std::uint32_t WM_NCMOUSEMOVE = 0x00A0;
inline constexpr std::uint32_t WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr std::uint32_t WM_NCLBUTTONUP = 0x00A2;
inline constexpr std::uint32_t WM_NCLBUTTONDBLCLK = 0x00A3;
inline constexpr std::uint32_t WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr std::uint32_t WM_NCRBUTTONUP = 0x00A5;
// More hit-test codes: nowhere, the standard horizontal and vertical scroll bars, a border.
inline constexpr LRESULT HTNOWHERE = 0;
// The main-menu bar in a form's frame.
inline constexpr LRESULT HTMENU = 5;
inline constexpr LRESULT HTHSCROLL = 6;
inline constexpr LRESULT HTVSCROLL = 7;
inline constexpr LRESULT HTBORDER = 18;
inline constexpr std::uint32_t WM_KEYDOWN = 0x0100;
inline constexpr std::uint32_t WM_KEYUP = 0x0101;
inline constexpr std::uint32_t WM_CHAR = 0x0102;
inline constexpr std::uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr std::uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr std::uint32_t WM_SYSCHAR = 0x0106;
// No input method exists here: nothing sends it, a control may still be told it from outside.
inline constexpr std::uint32_t WM_IME_STARTCOMPOSITION = 0x010D;
inline constexpr std::uint32_t WM_COMMAND = 0x0111;
inline constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;
// WM_SYSCOMMAND's wParam (its low four bits aside) asking for the menu bar by the keyboard; lParam:
// the accelerator typed with Alt, 0 for F10.
inline constexpr WPARAM SC_KEYMENU = 0xF100;
// WM_SYSCOMMAND's wParam asking the window to close (its frame's close button, Alt+F4).
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr std::uint32_t WM_TIMER = 0x0113;
inline constexpr std::uint32_t WM_HSCROLL = 0x0114;
inline constexpr std::uint32_t WM_VSCROLL = 0x0115;
inline constexpr std::uint32_t WM_GESTURE = 0x0119;
// The keyboard cues of a top-level window and its children: wParam's low word is the action,
// its high word the cues acted on. A child's change goes up to its top-level window, which
// tells every control of the new state.
inline constexpr std::uint32_t WM_CHANGEUISTATE = 0x0127;
inline constexpr std::uint32_t WM_UPDATEUISTATE = 0x0128;
inline constexpr std::uint32_t WM_QUERYUISTATE = 0x0129;
inline constexpr std::uint16_t UIS_SET = 1;
inline constexpr std::uint16_t UIS_CLEAR = 2;
inline constexpr std::uint16_t UIS_INITIALIZE = 3;
inline constexpr std::uint16_t UISF_HIDEFOCUS = 0x1;
inline constexpr std::uint16_t UISF_HIDEACCEL = 0x2;
inline constexpr std::uint32_t WM_CTLCOLORMSGBOX = 0x0132;
inline constexpr std::uint32_t WM_CTLCOLOREDIT = 0x0133;
inline constexpr std::uint32_t WM_CTLCOLORLISTBOX = 0x0134;
inline constexpr std::uint32_t WM_CTLCOLORBTN = 0x0135;
inline constexpr std::uint32_t WM_CTLCOLORDLG = 0x0136;
inline constexpr std::uint32_t WM_CTLCOLORSCROLLBAR = 0x0137;
inline constexpr std::uint32_t WM_CTLCOLORSTATIC = 0x0138;
inline constexpr std::uint32_t WM_MOUSEFIRST = 0x0200;
inline constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr std::uint32_t WM_RBUTTONDBLCLK = 0x0206;
inline constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr std::uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr std::uint32_t WM_MBUTTONDBLCLK = 0x0209;
inline constexpr std::uint32_t WM_MOUSEWHEEL = 0x020A;
inline constexpr std::uint32_t WM_MOUSELAST = 0x020E;
inline constexpr std::uint32_t WM_PARENTNOTIFY = 0x0210;
inline constexpr std::uint32_t WM_CAPTURECHANGED = 0x0215;
inline constexpr std::uint32_t WM_MOUSELEAVE = 0x02A3;
// The monitor's pixels per inch changed under a top-level window: the new value in both halves of
// wParam, a pointer to the suggested bounds (TRect, screen coordinates) in lParam.
inline constexpr std::uint32_t WM_DPICHANGED = 0x02E0;
// Sent to each windowed control of a top-level form before the form and everything in it scale
// for a new density: what a control shows (its top row, its selection in view) is taken here and
// given back at WM_DPICHANGED_AFTERPARENT, not clamped to the passing sizes of the scaling.
inline constexpr std::uint32_t WM_DPICHANGED_BEFOREPARENT = 0x02E2;
// Sent to each windowed control of a top-level form once the form and everything in it were
// scaled for a new density (sizes, fonts and margins all final).
inline constexpr std::uint32_t WM_DPICHANGED_AFTERPARENT = 0x02E3;
inline constexpr std::uint32_t WM_CUT = 0x0300;
inline constexpr std::uint32_t WM_COPY = 0x0301;
inline constexpr std::uint32_t WM_PASTE = 0x0302;
inline constexpr std::uint32_t WM_CLEAR = 0x0303;
inline constexpr std::uint32_t WM_UNDO = 0x0304;
inline constexpr std::uint32_t WM_PRINTCLIENT = 0x0318;
// WM_PRINTCLIENT's lParam: print only a visible window; the client area.
inline constexpr LPARAM PRF_CHECKVISIBLE = 0x1;
inline constexpr LPARAM PRF_CLIENT = 0x4;
inline constexpr std::uint32_t WM_USER = 0x0400;
inline constexpr std::uint32_t WM_APP = 0x8000;

inline constexpr std::uint32_t EM_SETSEL = 0x00B1;
inline constexpr std::uint32_t EM_SETREADONLY = 0x00CF;
inline constexpr std::uint32_t BM_GETCHECK = 0x00F0;
inline constexpr std::uint32_t BM_SETCHECK = 0x00F1;
inline constexpr std::uint32_t BM_SETSTYLE = 0x00F4;

// The control messages.
inline constexpr std::uint32_t CM_BASE = 0xB000;
inline constexpr std::uint32_t CM_ACTIVATE = CM_BASE + 0;
inline constexpr std::uint32_t CM_DEACTIVATE = CM_BASE + 1;
inline constexpr std::uint32_t CM_GOTFOCUS = CM_BASE + 2;
inline constexpr std::uint32_t CM_LOSTFOCUS = CM_BASE + 3;
inline constexpr std::uint32_t CM_CANCELMODE = CM_BASE + 4;
inline constexpr std::uint32_t CM_DIALOGKEY = CM_BASE + 5;
inline constexpr std::uint32_t CM_DIALOGCHAR = CM_BASE + 6;
inline constexpr std::uint32_t CM_FOCUSCHANGED = CM_BASE + 7;
inline constexpr std::uint32_t CM_PARENTFONTCHANGED = CM_BASE + 8;
inline constexpr std::uint32_t CM_PARENTCOLORCHANGED = CM_BASE + 9;
inline constexpr std::uint32_t CM_HITTEST = CM_BASE + 10;
inline constexpr std::uint32_t CM_VISIBLECHANGED = CM_BASE + 11;
inline constexpr std::uint32_t CM_ENABLEDCHANGED = CM_BASE + 12;
inline constexpr std::uint32_t CM_COLORCHANGED = CM_BASE + 13;
inline constexpr std::uint32_t CM_FONTCHANGED = CM_BASE + 14;
inline constexpr std::uint32_t CM_CURSORCHANGED = CM_BASE + 15;
inline constexpr std::uint32_t CM_CTL3DCHANGED = CM_BASE + 16;
inline constexpr std::uint32_t CM_PARENTCTL3DCHANGED = CM_BASE + 17;
inline constexpr std::uint32_t CM_TEXTCHANGED = CM_BASE + 18;
inline constexpr std::uint32_t CM_MOUSEENTER = CM_BASE + 19;
inline constexpr std::uint32_t CM_MOUSELEAVE = CM_BASE + 20;
inline constexpr std::uint32_t CM_MENUCHANGED = CM_BASE + 21;
inline constexpr std::uint32_t CM_APPKEYDOWN = CM_BASE + 22;
inline constexpr std::uint32_t CM_APPSYSCOMMAND = CM_BASE + 23;
inline constexpr std::uint32_t CM_BUTTONPRESSED = CM_BASE + 24;
inline constexpr std::uint32_t CM_SHOWINGCHANGED = CM_BASE + 25;
inline constexpr std::uint32_t CM_ENTER = CM_BASE + 26;
inline constexpr std::uint32_t CM_EXIT = CM_BASE + 27;
inline constexpr std::uint32_t CM_DESIGNHITTEST = CM_BASE + 28;
inline constexpr std::uint32_t CM_ICONCHANGED = CM_BASE + 29;
inline constexpr std::uint32_t CM_WANTSPECIALKEY = CM_BASE + 30;
inline constexpr std::uint32_t CM_INVOKEHELP = CM_BASE + 31;
inline constexpr std::uint32_t CM_WINDOWHOOK = CM_BASE + 32;
inline constexpr std::uint32_t CM_RELEASE = CM_BASE + 33;
inline constexpr std::uint32_t CM_SHOWHINTCHANGED = CM_BASE + 34;
inline constexpr std::uint32_t CM_PARENTSHOWHINTCHANGED = CM_BASE + 35;
inline constexpr std::uint32_t CM_SYSCOLORCHANGE = CM_BASE + 36;
inline constexpr std::uint32_t CM_WININICHANGE = CM_BASE + 37;
inline constexpr std::uint32_t CM_FONTCHANGE = CM_BASE + 38;
inline constexpr std::uint32_t CM_TIMECHANGE = CM_BASE + 39;
inline constexpr std::uint32_t CM_TABSTOPCHANGED = CM_BASE + 40;
inline constexpr std::uint32_t CM_UIACTIVATE = CM_BASE + 41;
inline constexpr std::uint32_t CM_UIDEACTIVATE = CM_BASE + 42;
inline constexpr std::uint32_t CM_DOCWINDOWACTIVATE = CM_BASE + 43;
inline constexpr std::uint32_t CM_CONTROLLISTCHANGE = CM_BASE + 44;
inline constexpr std::uint32_t CM_GETDATALINK = CM_BASE + 45;
inline constexpr std::uint32_t CM_CHILDKEY = CM_BASE + 46;
inline constexpr std::uint32_t CM_DRAG = CM_BASE + 47;
inline constexpr std::uint32_t CM_HINTSHOW = CM_BASE + 48;
inline constexpr std::uint32_t CM_DIALOGHANDLE = CM_BASE + 49;
inline constexpr std::uint32_t CM_ISTOOLCONTROL = CM_BASE + 50;
inline constexpr std::uint32_t CM_RECREATEWND = CM_BASE + 51;
inline constexpr std::uint32_t CM_INVALIDATE = CM_BASE + 52;
inline constexpr std::uint32_t CM_SYSFONTCHANGED = CM_BASE + 53;
inline constexpr std::uint32_t CM_CONTROLCHANGE = CM_BASE + 54;
inline constexpr std::uint32_t CM_CHANGED = CM_BASE + 55;
inline constexpr std::uint32_t CM_MOUSEWHEEL = CM_BASE + 67;
inline constexpr std::uint32_t CM_PARENTBIDIMODECHANGED = CM_BASE + 61;
inline constexpr std::uint32_t CM_BIDIMODECHANGED = CM_BASE + 60;
inline constexpr std::uint32_t CM_ACTIONUPDATE = CM_BASE + 63;
inline constexpr std::uint32_t CM_ACTIONEXECUTE = CM_BASE + 64;
inline constexpr std::uint32_t CM_STYLECHANGED = CM_BASE + 88;

// Notices the parent reflects back to the child that caused them.
inline constexpr std::uint32_t CN_BASE = 0xBC00;
inline constexpr std::uint32_t CN_CHAR = CN_BASE + WM_CHAR;
inline constexpr std::uint32_t CN_COMMAND = CN_BASE + WM_COMMAND;
inline constexpr std::uint32_t CN_CTLCOLORBTN = CN_BASE + WM_CTLCOLORBTN;
inline constexpr std::uint32_t CN_CTLCOLOREDIT = CN_BASE + WM_CTLCOLOREDIT;
inline constexpr std::uint32_t CN_CTLCOLORLISTBOX = CN_BASE + WM_CTLCOLORLISTBOX;
inline constexpr std::uint32_t CN_CTLCOLORSTATIC = CN_BASE + WM_CTLCOLORSTATIC;
inline constexpr std::uint32_t CN_DRAWITEM = CN_BASE + WM_DRAWITEM;
inline constexpr std::uint32_t CN_HSCROLL = CN_BASE + WM_HSCROLL;
inline constexpr std::uint32_t CN_KEYDOWN = CN_BASE + WM_KEYDOWN;
inline constexpr std::uint32_t CN_KEYUP = CN_BASE + WM_KEYUP;
inline constexpr std::uint32_t CN_NOTIFY = CN_BASE + WM_NOTIFY;
inline constexpr std::uint32_t CN_SYSCHAR = CN_BASE + WM_SYSCHAR;
inline constexpr std::uint32_t CN_SYSKEYDOWN = CN_BASE + WM_SYSKEYDOWN;
inline constexpr std::uint32_t CN_VSCROLL = CN_BASE + WM_VSCROLL;

// Virtual-key codes.
inline constexpr std::uint16_t VK_LBUTTON = 0x01;
inline constexpr std::uint16_t VK_RBUTTON = 0x02;
inline constexpr std::uint16_t VK_MBUTTON = 0x04;
inline constexpr std::uint16_t VK_BACK = 0x08;
inline constexpr std::uint16_t VK_TAB = 0x09;
inline constexpr std::uint16_t VK_RETURN = 0x0D;
inline constexpr std::uint16_t VK_SHIFT = 0x10;
inline constexpr std::uint16_t VK_CONTROL = 0x11;
inline constexpr std::uint16_t VK_MENU = 0x12;
inline constexpr std::uint16_t VK_PAUSE = 0x13;
inline constexpr std::uint16_t VK_CAPITAL = 0x14;
inline constexpr std::uint16_t VK_ESCAPE = 0x1B;
inline constexpr std::uint16_t VK_SPACE = 0x20;
inline constexpr std::uint16_t VK_PRIOR = 0x21;
inline constexpr std::uint16_t VK_NEXT = 0x22;
inline constexpr std::uint16_t VK_END = 0x23;
inline constexpr std::uint16_t VK_HOME = 0x24;
inline constexpr std::uint16_t VK_LEFT = 0x25;
inline constexpr std::uint16_t VK_UP = 0x26;
inline constexpr std::uint16_t VK_RIGHT = 0x27;
inline constexpr std::uint16_t VK_DOWN = 0x28;
inline constexpr std::uint16_t VK_INSERT = 0x2D;
inline constexpr std::uint16_t VK_DELETE = 0x2E;
// The context-menu key.
inline constexpr std::uint16_t VK_APPS = 0x5D;
inline constexpr std::uint16_t VK_NUMPAD0 = 0x60;
inline constexpr std::uint16_t VK_MULTIPLY = 0x6A;
inline constexpr std::uint16_t VK_ADD = 0x6B;
inline constexpr std::uint16_t VK_SUBTRACT = 0x6D;
inline constexpr std::uint16_t VK_DECIMAL = 0x6E;
inline constexpr std::uint16_t VK_DIVIDE = 0x6F;
inline constexpr std::uint16_t VK_F1 = 0x70;
inline constexpr std::uint16_t VK_F2 = 0x71;
inline constexpr std::uint16_t VK_F3 = 0x72;
inline constexpr std::uint16_t VK_F4 = 0x73;
inline constexpr std::uint16_t VK_F5 = 0x74;
inline constexpr std::uint16_t VK_F10 = 0x79;
inline constexpr std::uint16_t VK_F12 = 0x7B;
inline constexpr std::uint16_t VK_LSHIFT = 0xA0;
inline constexpr std::uint16_t VK_RSHIFT = 0xA1;
inline constexpr std::uint16_t VK_LCONTROL = 0xA2;
inline constexpr std::uint16_t VK_RCONTROL = 0xA3;

// The dialog codes a control answers WM_GETDLGCODE with.
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_HASSETSEL = 0x0008;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;

// WM_MOUSEACTIVATE's answers: activate the window or not, and whether the click is kept.
inline constexpr LRESULT MA_ACTIVATE = 1;
inline constexpr LRESULT MA_ACTIVATEANDEAT = 2;
inline constexpr LRESULT MA_NOACTIVATE = 3;
inline constexpr LRESULT MA_NOACTIVATEANDEAT = 4;

// Mouse-message key flags.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;

// A message record with its fields filled.
inline TMessage MakeMessage(std::uint32_t AMsg, WPARAM AWParam = 0, LPARAM ALParam = 0) {
  return TMessage{AMsg, 0, AWParam, ALParam, 0};
}
inline LPARAM MakeLParam(int ALow, int AHigh) {
  return static_cast<LPARAM>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(ALow)) |
                             (static_cast<std::uint32_t>(static_cast<std::uint16_t>(AHigh)) << 16));
}
inline int LParamX(LPARAM AValue) { return static_cast<std::int16_t>(AValue & 0xFFFF); }
inline int LParamY(LPARAM AValue) { return static_cast<std::int16_t>((AValue >> 16) & 0xFFFF); }

}  // namespace kx
