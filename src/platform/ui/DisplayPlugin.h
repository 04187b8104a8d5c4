// Display backends that live in plugins (shared objects loaded with dlopen), so the module links
// no window-system library and loads on a host that has none. The kernel may sit in a module that
// exports nothing but its own entry points: a plugin therefore finds no kernel function by
// symbol. It is handed a TDisplayHost instead and calls the kernel through it only; the backend
// it answers is called through TDisplayBackend's virtual functions. Both sides must be built from
// the same headers (the plugin checks KX_DISPLAY_PLUGIN_VERSION).
//
// A plugin exports one C function, kx_display_plugin_create: it answers a new backend for the
// display named (nil: the environment's) or nil with the reason in AError when it cannot open it.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Types.h"
#include "platform/rtl/ShiftState.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/DisplayBackend.h"

namespace kx {

inline constexpr int KX_DISPLAY_PLUGIN_VERSION = 5;

enum class TDisplayMouseButton : std::uint8_t { Left, Right, Middle };

// The window kernel as a plugin sees it. Every call is made on the main thread.
class TDisplayHost {
 public:
  virtual ~TDisplayHost() = default;
  virtual std::shared_ptr<TDeviceContext> CreateContext(int AWidth, int AHeight) = 0;
  virtual cairo_surface_t* ContextSurface(TDeviceContext& AContext) = 0;
  // The widths of the frame the kernel paints around a top-level window's client area (left, top,
  // right, bottom); the window system draws its own frame instead.
  virtual TRect FrameEdges(HWND AWindow) = 0;

  // Input, points in screen coordinates as the kernel places its windows.
  virtual void KeyDown(std::uint16_t AKey) = 0;
  virtual void KeyUp(std::uint16_t AKey) = 0;
  virtual void Char(char16_t AChar) = 0;
  // Shift, Ctrl and Alt as the window system holds them now (from an input event's state, or
  // asked of it): the kernel's key state follows, and no message is sent. A release that reached
  // no window of the kernel (another program's, or one a modal loop disabled) so leaves nothing
  // held down.
  virtual void ModifiersChanged(TShiftState AShift) = 0;
  virtual void MouseMove(TPoint AScreen, TShiftState AShift) = 0;
  virtual void MouseDown(TDisplayMouseButton AButton, TPoint AScreen, TShiftState AShift) = 0;
  virtual void MouseUp(TDisplayMouseButton AButton, TPoint AScreen, TShiftState AShift) = 0;
  // ADelta in the platform's steps (120 a notch, positive away from the user).
  virtual void MouseWheel(int ADelta, TPoint AScreen, TShiftState AShift) = 0;
  // The pointer left every window of the process.
  virtual void MouseLeave() = 0;

  // The window system asks to close the window (its close button).
  virtual void CloseRequested(HWND AWindow) = 0;
  // Another client destroyed the window or withdrew it (unmapped it for good): nobody can answer
  // it any more. The backend holds a new window for it, not shown, until the kernel hides it.
  virtual void WindowGone(HWND AWindow) = 0;
  // The window got or lost the keyboard focus.
  virtual void FocusChanged(HWND AWindow, bool AFocused) = 0;
  // The window system moved or sized the window: its new bounds, frame included.
  virtual void WindowMoved(HWND AWindow, const TRect& ABounds) = 0;
  // The window system maximised the window (its frame's button, a pager) or restored it: the form
  // follows, and restored it asks for the bounds it stood at, scaled for any density change
  // meanwhile. ARestore: the bounds it had before it was maximised, frame included.
  virtual void WindowMaximized(HWND AWindow, bool AMaximized, const TRect& ARestore) = 0;
  // The monitors changed since the kernel last asked (their pixels per inch, say).
  virtual void DisplayChanged() = 0;
  // Pumps and waits in a message loop (one that serves main-thread calls) until ADone answers
  // true; exceptions of handlers and of ADone go to the application.
  virtual void RunLoop(HWND AWindow, const std::function<bool()>& ADone) = 0;
  // The connection is gone: the kernel moves its windows to another backend. The backend stays
  // alive until the application ends, as calls of it may still be on the stack.
  virtual void ConnectionLost() = 0;

  // The plain dialogs, built of the standard controls and shown modally on this backend.
  virtual int MessageBox(HWND AOwner, StringView AText, StringView ACaption, std::uint32_t AFlags,
                         const std::vector<String>& ALabels) = 0;
  virtual bool FileDialog(const TFileDialogRequest& ARequest, std::vector<String>& AFiles) = 0;

  virtual void Log(StringView AText) = 0;
};

// The function a plugin exports.
using TDisplayPluginCreate = TDisplayBackend* (*)(int AVersion, TDisplayHost* AHost, const char* ADisplay,
                                                 std::string* AError);
inline constexpr const char* KX_DISPLAY_PLUGIN_ENTRY = "kx_display_plugin_create";

// The kernel's host for plugins (one per process).
TDisplayHost* DisplayPluginHost();

// Loads the plugin file: its create function, or nil with the reason in AError when the file
// cannot be loaded or is no display plugin. The plugin stays loaded to the end of the process.
TDisplayPluginCreate LoadDisplayPlugin(const std::string& APath, std::string& AError);
// Loads the plugin and makes a backend for ADisplay (nil: the environment's); nil with the reason
// in AError when either fails (a display that does not answer included).
TDisplayBackend* CreatePluginBackend(const std::string& APath, const char* ADisplay, std::string& AError);

// The file of a named plugin ("x11": kx-display-x11.so) in the plugin folder: the folder of the
// file the kernel was loaded from, unless SetDisplayPluginFolder named another (empty: default).
std::string DisplayPluginPath(const std::string& AName);
void SetDisplayPluginFolder(const std::string& AFolder);

}  // namespace kx
