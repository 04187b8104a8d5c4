// The offscreen display backend: each top-level window is a cairo image surface in memory, so
// tests and headless hosts see what a window shows without any display. Its modal loop runs the
// test's script (steps that act on the modal form, messages handled after each) and ends with
// mrCancel when the script is used up or absent, even if the form refuses to close then; message
// boxes and file dialogs answer from their scripts (cancel without one) and record every call.
// Monitors are what a test sets: one 1920 x 1080 monitor at 96 pixels per inch unless it does.
// Each window's description (owner, styles, border, modal state, constraints, task bar), its
// cursor, and the task windows disabled and enabled again are recorded for tests. It has no bell:
// beeps ring nothing (the kernel records them).
// A window's surface is made when it is first asked for (WindowContext) and dropped when the
// window's size changes: only top-level windows are painted into, and a dialog being built
// changes its size many times, so making a surface for every window and every size cost more than
// the paint itself.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/ui/DisplayBackend.h"

namespace kx {

class TCustomForm;
class TWinControl;

class TOffscreenBackend : public TDisplayBackend {
 public:
  struct TWindow {
    TRect Bounds;
    String Caption;
    bool Visible = false;
    // Nil until WindowContext makes it, and again after a change of size.
    std::shared_ptr<TDeviceContext> Context;
    // The description as last given (at creation or by SetWindowParams); whether the window
    // takes input (false between DisableTaskWindows and EnableTaskWindows).
    TWindowParams Params;
    bool Enabled = true;
    // The window's own cursor as the kernel last set it (crDefault: none set, the arrow).
    int Cursor = 0;
  };
  // One DisableTaskWindows (Disable) or EnableTaskWindows call.
  struct TTaskWindowsCall {
    bool Disable = false;
    HWND ActiveWindow = 0;
    std::vector<HWND> Windows;
  };
  using TModalStep = std::function<void(TCustomForm& AForm)>;
  struct TMessageBoxCall {
    HWND Owner = 0;
    String Text;
    String Caption;
    std::uint32_t Flags = 0;
    std::vector<String> Labels;
    int Answer = 0;
  };
  struct TFileDialogCall {
    TFileDialogRequest Request;
    bool Accepted = false;
    std::vector<String> Files;
  };

  TOffscreenBackend();

  // The script of the modal loops to come: the steps run in order, across loops.
  void AddModalStep(TModalStep AStep) { fSteps.push_back(std::move(AStep)); }
  std::size_t PendingModalSteps() const { return fSteps.size(); }
  // The windows each modal loop ran for, in order.
  const std::vector<HWND>& ModalLoops() const { return fModalLoops; }
  // The answers of the next boxes (IDOK ...), in order.
  void AddMessageBoxAnswer(int AAnswer) { fBoxAnswers.push_back(AAnswer); }
  const std::vector<TMessageBoxCall>& MessageBoxCalls() const { return fBoxCalls; }
  // The answer of the next file dialog: the paths chosen; none cancels it.
  void AddFileDialogAnswer(std::vector<String> AFiles) { fFileAnswers.push_back(std::move(AFiles)); }
  const std::vector<TFileDialogCall>& FileDialogCalls() const { return fFileCalls; }
  // File dialogs run the plain choosers (their forms on the scripted modal loop, as a user meets
  // them on a display), not the answers above; still recorded.
  void SetPlainFileDialogs(bool AValue) { fPlainFileDialogs = AValue; }
  void SetMonitors(std::vector<TMonitorInfo> AMonitors) { fMonitors = std::move(AMonitors); }
  // The same while windows are open, as a user's change of the display's scale: the kernel hears
  // of it (DisplayChanged) and its forms follow their monitors' pixels per inch.
  void ChangeMonitors(std::vector<TMonitorInfo> AMonitors);
  // The window as the backend keeps it (nil for an unknown one).
  const TWindow* Window(HWND AWindow) const;
  // The screen's cursor as the kernel last set it.
  int Cursor() const { return fCursor; }
  // The cursor a pointer over the window would show: the screen's while set, else the window's.
  int ShownCursor(HWND AWindow) const;
  const std::vector<TTaskWindowsCall>& TaskWindowsCalls() const { return fTaskWindowsCalls; }

  void CreateWindow(HWND AWindow, const TWindowParams& AParams) override;
  void SetWindowParams(HWND AWindow, const TWindowParams& AParams) override;
  void DisableTaskWindows(HWND AActiveWindow, const std::vector<HWND>& AWindows) override;
  void EnableTaskWindows(const std::vector<HWND>& AWindows) override;
  void SetWindowBounds(HWND AWindow, const TRect& ABounds) override;
  void SetWindowCaption(HWND AWindow, StringView ACaption) override;
  void ShowWindow(HWND AWindow, bool AVisible) override;
  void DestroyWindow(HWND AWindow) override;
  std::shared_ptr<TDeviceContext> WindowContext(HWND AWindow) override;
  void Present(HWND, const TRect&) override {}
  void ProcessEvents() override {}
  void WaitForEvents(int ATimeoutMs) override;
  void WakeUp() override;
  std::vector<TMonitorInfo> Monitors() const override { return fMonitors; }
  void SetCursor(int ACursor) override { fCursor = ACursor; }
  void SetWindowCursor(HWND AWindow, int ACursor) override;
  TModalResult RunModalLoop(HWND AWindow, const std::function<bool()>& ADone) override;
  int MessageBox(HWND AOwner, StringView AText, StringView ACaption, std::uint32_t AFlags,
                 const std::vector<String>& ALabels) override;
  bool FileDialog(const TFileDialogRequest& ARequest, std::vector<String>& AFiles) override;

 private:
  std::map<HWND, TWindow> fWindows;
  std::vector<TMonitorInfo> fMonitors;
  std::deque<TModalStep> fSteps;
  std::vector<HWND> fModalLoops;
  std::deque<int> fBoxAnswers;
  std::vector<TMessageBoxCall> fBoxCalls;
  std::deque<std::vector<String>> fFileAnswers;
  std::vector<TFileDialogCall> fFileCalls;
  std::vector<TTaskWindowsCall> fTaskWindowsCalls;
  int fCursor = 0;
  bool fPlainFileDialogs = false;
  std::mutex fLock;
  std::condition_variable fWake;
  bool fWoken = false;
};

// Paints the control (a form with its frame and caption) into a new image and writes it as a
// PNG file; raises EInOutError "Cannot write image '%s'" when the file cannot be written.
inline constexpr StringView SCannotWriteImage = u"Cannot write image '%s'";
void RenderFormToPng(TWinControl& AControl, const String& AFileName);

}  // namespace kx
