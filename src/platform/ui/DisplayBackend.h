// The one narrow interface between the window kernel and whatever shows windows: top-level
// windows, paint requests, input events, waiting with a wake-up from other threads, monitors,
// the cursor, popup menus, the modal loop, the system message box and the file dialogs. A backend draws nothing of its own and knows no control: it shows
// the surfaces the kernel paints and hands the input it receives back as injected events.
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

struct TMonitorInfo {
  TRect Bounds;
  TRect WorkArea;
  bool Primary = false;
  int PixelsPerInch = 96;
};

enum class TFileDialogKind : std::uint8_t { Open, Save, Folder };

// What a save, open or folder dialog is asked to show.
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
};

class TDisplayBackend {
 public:
  virtual ~TDisplayBackend() = default;

  // A top-level window appears, changes its bounds (screen coordinates) or caption, or goes.
  virtual void CreateWindow(HWND AWindow, const TRect& ABounds, StringView ACaption) = 0;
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
  virtual void SetCursor(int ACursor) = 0;
  // Shows a popup menu at a screen point; the 1-based position of the caption chosen, 0 for none.
  virtual int TrackPopupMenu(const std::vector<String>& AItems, TPoint AAt) = 0;

  // The modal loop of AWindow: delivers input and messages until ADone answers true. A backend
  // that must end the loop itself (nothing left to deliver) answers the result the form gets
  // then; mrNone when ADone ended it. Without a loop of its own the form is answered mrCancel.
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
};

// The installed backend (nil: none); the kernel does not own it.
TDisplayBackend* DisplayBackend();
void SetDisplayBackend(TDisplayBackend* ABackend);

// What the kernel answers about the screen: the backend's monitors, or the fixed one.
std::vector<TMonitorInfo> DisplayMonitors();

}  // namespace kx
