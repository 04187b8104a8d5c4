// The one narrow interface between the window kernel and whatever shows windows, in the manner
// of a platform integration layer: the kernel owns every window's state and paints every pixel
// (frame and caption included) into a surface the backend hands out; the backend only makes
// those surfaces visible, reports input back through the kernel's injectors, waits for events
// with a wake-up from other threads, and answers what the kernel cannot: the monitors, the
// cursor, the modal loop, the system message box and the file dialogs.
//
// What it is for: top-level windows only (child windows are the kernel's own and never reach a
// backend), described once at creation by TWindowParams with everything a real window system
// needs to create them right (styles, owner, popup or framed, border style, modal state, size
// constraints, task-bar presence), and again by SetWindowParams when that description changes.
// What it is not for: drawing (a backend draws nothing of its own and knows no control),
// layout, focus within a window, or any widget of a toolkit; those stay in the kernel, so every
// backend shows the same pixels that RenderFormToPng writes.
//
// With no backend installed, windows live in memory only: nothing is shown, waiting is the
// kernel's own, the monitor is one fixed 1920x1080 screen at 96 pixels per inch.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Types.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/ModalResults.h"

namespace kx {

using HWND = std::uintptr_t;

// Window styles as a window's creation parameters carry them (the platform's values).
inline constexpr std::uint32_t WS_POPUP = 0x80000000;
inline constexpr std::uint32_t WS_CHILD = 0x40000000;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t WS_DISABLED = 0x08000000;
inline constexpr std::uint32_t WS_CLIPSIBLINGS = 0x04000000;
inline constexpr std::uint32_t WS_CLIPCHILDREN = 0x02000000;
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000;
inline constexpr std::uint32_t WS_BORDER = 0x00800000;
inline constexpr std::uint32_t WS_DLGFRAME = 0x00400000;
inline constexpr std::uint32_t WS_VSCROLL = 0x00200000;
inline constexpr std::uint32_t WS_HSCROLL = 0x00100000;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000;
inline constexpr std::uint32_t WS_THICKFRAME = 0x00040000;
inline constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000;
inline constexpr std::uint32_t WS_TABSTOP = 0x00010000;
inline constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000;
inline constexpr std::uint32_t WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr std::uint32_t WS_EX_TOPMOST = 0x00000008;
inline constexpr std::uint32_t WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr std::uint32_t WS_EX_WINDOWEDGE = 0x00000100;
inline constexpr std::uint32_t WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr std::uint32_t WS_EX_RIGHT = 0x00001000;
inline constexpr std::uint32_t WS_EX_APPWINDOW = 0x00040000;
inline constexpr std::uint32_t WS_EX_COMPOSITED = 0x02000000;
inline constexpr std::uint32_t WS_EX_NOACTIVATE = 0x08000000;
inline constexpr std::uint32_t CS_VREDRAW = 0x0001;
inline constexpr std::uint32_t CS_HREDRAW = 0x0002;
inline constexpr std::uint32_t CS_DBLCLKS = 0x0008;
// The window keeps what it covers and puts it back when hidden (a hint for drop-downs).
inline constexpr std::uint32_t CS_SAVEBITS = 0x0800;

// How a form's frame looks and behaves: none, a fixed frame, a sizeable one, a dialog's, and
// the two tool-window frames with a short caption.
enum TFormBorderStyle : std::uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

// The least and greatest outer size of a window (0: no limit).
struct TWindowSizeConstraints {
  int MinWidth = 0;
  int MinHeight = 0;
  int MaxWidth = 0;
  int MaxHeight = 0;
  bool operator==(const TWindowSizeConstraints&) const = default;
};

// Everything a window system needs to make a top-level window right, decided by the kernel:
// - Style and ExStyle: the window's creation parameters (WS_..., WS_EX_...), unchanged;
// - Owner: the window it belongs to (its creation parameters' parent window): it stays above
//   its owner and goes with it; 0 for an independent window;
// - Popup: a window the window manager must leave alone (drop-downs, hints, popup lists): no
//   frame of the system's, no task-bar button, placed exactly at Bounds, never activated by a
//   click of its own; a form is never one, whatever its border;
// - BorderStyle: the form's border (bsNone for a window that is no form); the kernel paints the
//   frame and caption itself, so a backend uses it only for how the window may be moved and
//   sized (bsSizeable and bsSizeToolWin: by the user; others keep Bounds' size) and what kind
//   of window it announces (bsDialog: a dialog; the tool windows: a utility window);
// - Modal: the window runs a modal loop now; its owner and the task windows are disabled;
// - Constraints: the least and greatest outer size the user may give it;
// - ShowInTaskBar: whether it has a task-bar button of its own (WS_EX_APPWINDOW, or an
//   unowned window that is no tool window and no popup);
// - Maximized: the form's window state is maximised.
struct TWindowParams {
  TRect Bounds;  // screen coordinates, the frame included
  String Caption;
  std::uint32_t Style = 0;
  std::uint32_t ExStyle = 0;
  HWND Owner = 0;
  bool Popup = false;
  TFormBorderStyle BorderStyle = bsNone;
  bool Modal = false;
  TWindowSizeConstraints Constraints;
  bool ShowInTaskBar = false;
  // The window class's name, which tells a window system what kind of popup it is.
  String ClassName;
  // The close item of the window's system menu is not greyed: the frame may offer to close it.
  bool CloseEnabled = true;
  // The form is maximised: a window manager shows it so (and tells when it restores it, or
  // maximises a window of its own accord, through TDisplayHost::WindowMaximized).
  bool Maximized = false;
};

struct TMonitorInfo {
  TRect Bounds;
  TRect WorkArea;
  bool Primary = false;
  int PixelsPerInch = 96;
};

enum class TFileDialogKind : std::uint8_t { Open, Save, Folder };

// The window system's shared texts: the clipboard, and the primary selection (the text selected
// last, pasted with the middle button).
enum class TSelectionKind : std::uint8_t { Clipboard, Primary };
// What the window system holds in a selection: no such thing on this backend, the process's own
// text, another program's text, or nothing (no owner, or one that has no text).
enum class TSelectionState : std::uint8_t { Unsupported, Ours, Foreign, Empty };

// What a save, open or folder dialog is asked to show. A folder request starts at FileName (the
// folder the caller has now), else at InitialDir.
struct TFileDialogRequest {
  TFileDialogKind Kind = TFileDialogKind::Open;
  HWND Owner = 0;
  String Title;
  String InitialDir;
  String FileName;
  String Filter;
  String DefaultExt;
  int FilterIndex = 1;
  bool MultiSelect = false;
  // Asks before a save replaces a file that exists (ofOverwritePrompt); an open takes only a
  // file that exists (ofFileMustExist); a folder typed must exist (sdValidateDir).
  bool OverwritePrompt = false;
  bool FileMustExist = false;
  bool ValidateDir = false;
  // Where a dialog that shows the filters writes the one chosen (1-based) when it ends with a
  // file; nil: nobody asks.
  int* ChosenFilterIndex = nullptr;
};

class TDisplayBackend {
 public:
  virtual ~TDisplayBackend() = default;

  // A top-level window appears (hidden), changes its bounds (screen coordinates) or caption, is
  // shown or hidden, or goes.
  virtual void CreateWindow(HWND AWindow, const TWindowParams& AParams) = 0;
  // The window's description changed since it was made: sent before the window is shown or
  // hidden, and when a form's border style changes; AParams is the whole description again.
  virtual void SetWindowParams(HWND AWindow, const TWindowParams& AParams) {
    (void)AWindow, (void)AParams;
  }
  virtual void SetWindowBounds(HWND AWindow, const TRect& ABounds) = 0;
  virtual void SetWindowCaption(HWND AWindow, StringView ACaption) = 0;
  virtual void ShowWindow(HWND AWindow, bool AVisible) = 0;
  virtual void DestroyWindow(HWND AWindow) = 0;

  // The surface a top-level window's painting goes to; the kernel paints, then presents it.
  virtual std::shared_ptr<TDeviceContext> WindowContext(HWND AWindow) = 0;
  virtual void Present(HWND AWindow, const TRect& ADirty) = 0;

  // Delivers pending input (through the kernel's injectors) and returns; WaitForEvents blocks
  // until input arrives, WakeUp is called or the timeout (milliseconds, -1 none) passes. WakeUp
  // may be called from any thread.
  virtual void ProcessEvents() = 0;
  virtual void WaitForEvents(int ATimeoutMs) = 0;
  virtual void WakeUp() = 0;

  virtual std::vector<TMonitorInfo> Monitors() const = 0;
  // How long the caret shows and then hides, in milliseconds; 0: the display shows it steady
  // (offscreen, a window's picture always shows its caret).
  virtual int CaretBlinkTime() const { return 0; }
  // The screen's cursor (one of the platform's crXxx values): any but crDefault (0) shows over
  // every window of the process, whatever their own shapes; crDefault gives each its own back.
  virtual void SetCursor(int ACursor) = 0;
  // The shape the pointer takes over a top-level window (crDefault: the arrow), as the control
  // under the pointer answered the kernel's WM_SETCURSOR. Every window has one of its own from
  // its creation on: the arrow until told otherwise.
  virtual void SetWindowCursor(HWND AWindow, int ACursor) { (void)AWindow, (void)ACursor; }
  // Rings the bell for a beep of the kind given (MessageBeep's type: MB_OK, MB_ICONHAND ...;
  // 0xFFFFFFFF for a plain Beep). Called from any thread. A backend without a loudspeaker of the
  // user's (the offscreen one) rings nothing; the kernel records every beep anyway.
  virtual void Bell(std::uint32_t AType) { (void)AType; }

  // A modal window AActiveWindow is about to run (0: none yet): the kernel disabled AWindows, the
  // visible and enabled top-level windows of the main thread but that one; the backend keeps
  // the user's input from them until EnableTaskWindows gives the same list back.
  virtual void DisableTaskWindows(HWND AActiveWindow, const std::vector<HWND>& AWindows) {
    (void)AActiveWindow, (void)AWindows;
  }
  virtual void EnableTaskWindows(const std::vector<HWND>& AWindows) { (void)AWindows; }

  // The modal loop of AWindow: delivers input and messages until ADone answers true. A backend
  // that must end the loop itself (nothing left to deliver) answers the result the form gets
  // then; mrNone when ADone ended it. Without a loop of its own the form is answered mrCancel.
  // The kernel holds a message-loop scope (TMessageLoopScope) around the call, so other
  // threads' main-thread calls wait for the loop's passes; a backend that runs further loops of
  // its own (a message box, a file dialog) holds one around each.
  virtual TModalResult RunModalLoop(HWND AWindow, const std::function<bool()>& ADone) {
    (void)AWindow;
    (void)ADone;
    return mrCancel;
  }
  // The system message box: the id of the button chosen (IDOK ...). ALabels, when given, replace
  // the captions of the buttons in their order. Answered IDCANCEL by a backend that shows none.
  virtual int MessageBox(HWND AOwner, StringView AText, StringView ACaption, std::uint32_t AFlags,
                         const std::vector<String>& ALabels) {
    (void)AOwner, (void)AText, (void)ACaption, (void)AFlags, (void)ALabels;
    return IDCANCEL;
  }
  // A file or folder dialog: true with the chosen paths in AFiles, false when cancelled.
  virtual bool FileDialog(const TFileDialogRequest& ARequest, std::vector<String>& AFiles) {
    (void)ARequest, (void)AFiles;
    return false;
  }

  // The process's text becomes the selection's, for other programs to paste; served until
  // another program takes the selection.
  virtual void SetSelectionText(TSelectionKind AKind, StringView AText) { (void)AKind, (void)AText; }
  // Asks the selection's owner for its text (AText when Foreign); waits a little for a program
  // that is slow to answer, handing no input to the kernel meanwhile. The backend bounds the
  // wait and the size: an owner past either answers Empty.
  virtual TSelectionState SelectionText(TSelectionKind AKind, String& AText) {
    (void)AKind, (void)AText;
    return TSelectionState::Unsupported;
  }
};

// The installed backend (nil: none); the kernel does not own it.
TDisplayBackend* DisplayBackend();
void SetDisplayBackend(TDisplayBackend* ABackend);

// What the kernel answers about the screen: the backend's monitors, or the fixed one.
std::vector<TMonitorInfo> DisplayMonitors();

}  // namespace kx
