#include "platform/ui/OffscreenBackend.h"

#include <chrono>

#include "platform/rtl/Format.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/PlainDialogs.h"

namespace kx {

TOffscreenBackend::TOffscreenBackend() {
  TMonitorInfo monitor;
  monitor.Bounds = Rect(0, 0, 1920, 1080);
  monitor.WorkArea = Rect(0, 0, 1920, 1040);
  monitor.Primary = true;
  monitor.PixelsPerInch = 96;
  fMonitors.push_back(monitor);
}

const TOffscreenBackend::TWindow* TOffscreenBackend::Window(HWND AWindow) const {
  auto it = fWindows.find(AWindow);
  return it == fWindows.end() ? nullptr : &it->second;
}

int TOffscreenBackend::ShownCursor(HWND AWindow) const {
  if (fCursor != 0) return fCursor;
  const TWindow* window = Window(AWindow);
  return window != nullptr ? window->Cursor : 0;
}

void TOffscreenBackend::SetWindowCursor(HWND AWindow, int ACursor) {
  if (auto it = fWindows.find(AWindow); it != fWindows.end()) it->second.Cursor = ACursor;
}

void TOffscreenBackend::ChangeMonitors(std::vector<TMonitorInfo> AMonitors) {
  fMonitors = std::move(AMonitors);
  if (DisplayBackend() == this) DisplayChanged();
}

void TOffscreenBackend::CreateWindow(HWND AWindow, const TWindowParams& AParams) {
  TWindow window;
  window.Bounds = AParams.Bounds;
  window.Caption = AParams.Caption;
  window.Params = AParams;
  fWindows[AWindow] = std::move(window);
}

void TOffscreenBackend::SetWindowParams(HWND AWindow, const TWindowParams& AParams) {
  auto it = fWindows.find(AWindow);
  if (it != fWindows.end()) it->second.Params = AParams;
}

void TOffscreenBackend::DisableTaskWindows(HWND AActiveWindow, const std::vector<HWND>& AWindows) {
  fTaskWindowsCalls.push_back(TTaskWindowsCall{true, AActiveWindow, AWindows});
  for (HWND window : AWindows)
    if (auto it = fWindows.find(window); it != fWindows.end()) it->second.Enabled = false;
}

void TOffscreenBackend::EnableTaskWindows(const std::vector<HWND>& AWindows) {
  fTaskWindowsCalls.push_back(TTaskWindowsCall{false, 0, AWindows});
  for (HWND window : AWindows)
    if (auto it = fWindows.find(window); it != fWindows.end()) it->second.Enabled = true;
}

void TOffscreenBackend::SetWindowBounds(HWND AWindow, const TRect& ABounds) {
  auto it = fWindows.find(AWindow);
  if (it == fWindows.end()) return;
  // A window of a new size gets a new surface when it is next asked for; the next paint fills it.
  if (ABounds.Width() != it->second.Bounds.Width() || ABounds.Height() != it->second.Bounds.Height())
    it->second.Context.reset();
  it->second.Bounds = ABounds;
}

void TOffscreenBackend::SetWindowCaption(HWND AWindow, StringView ACaption) {
  auto it = fWindows.find(AWindow);
  if (it != fWindows.end()) it->second.Caption = String(ACaption);
}

void TOffscreenBackend::ShowWindow(HWND AWindow, bool AVisible) {
  auto it = fWindows.find(AWindow);
  if (it != fWindows.end()) it->second.Visible = AVisible;
}

void TOffscreenBackend::DestroyWindow(HWND AWindow) { fWindows.erase(AWindow); }

std::shared_ptr<TDeviceContext> TOffscreenBackend::WindowContext(HWND AWindow) {
  auto it = fWindows.find(AWindow);
  if (it == fWindows.end()) return nullptr;
  TWindow& window = it->second;
  if (!window.Context)
    window.Context = TDeviceContext::Create(std::max(window.Bounds.Width(), 1), std::max(window.Bounds.Height(), 1));
  return window.Context;
}

void TOffscreenBackend::WaitForEvents(int ATimeoutMs) {
  std::unique_lock lock(fLock);
  auto woken = [&] { return fWoken; };
  if (ATimeoutMs < 0)
    fWake.wait(lock, woken);
  else
    fWake.wait_for(lock, std::chrono::milliseconds(ATimeoutMs), woken);
  fWoken = false;
}

void TOffscreenBackend::WakeUp() {
  {
    std::lock_guard lock(fLock);
    fWoken = true;
  }
  fWake.notify_all();
}

TModalResult TOffscreenBackend::RunModalLoop(HWND AWindow, const std::function<bool()>& ADone) {
  // A loop between its passes too: a worker's main-thread call waits for the next pass.
  TMessageLoopScope loop;
  fModalLoops.push_back(AWindow);
  auto* form = dynamic_cast<TCustomForm*>(FindControl(AWindow));
  const auto done = [&] {
    bool result = false;
    HandleExceptions(form, [&] { result = ADone(); });
    return result;
  };
  for (;;) {
    Application()->ProcessMessages();
    if (done()) return mrNone;
    // Nobody is left to answer the form: it is cancelled, as a headless dialog is.
    if (fSteps.empty() || form == nullptr) return mrCancel;
    TModalStep step = std::move(fSteps.front());
    fSteps.pop_front();
    HandleExceptions(form, [&] { step(*form); });
  }
}

int TOffscreenBackend::MessageBox(HWND AOwner, StringView AText, StringView ACaption, std::uint32_t AFlags,
                                  const std::vector<String>& ALabels) {
  int answer = IDCANCEL;
  if (!fBoxAnswers.empty()) {
    answer = fBoxAnswers.front();
    fBoxAnswers.pop_front();
  }
  fBoxCalls.push_back(TMessageBoxCall{AOwner, String(AText), String(ACaption), AFlags, ALabels, answer});
  return answer;
}

bool TOffscreenBackend::FileDialog(const TFileDialogRequest& ARequest, std::vector<String>& AFiles) {
  if (fPlainFileDialogs) {
    std::vector<String> chosen;
    const bool accepted = ShowPlainFileDialog(ARequest, chosen);
    if (accepted) AFiles = chosen;
    fFileCalls.push_back(TFileDialogCall{ARequest, accepted, std::move(chosen)});
    return accepted;
  }
  std::vector<String> answer;
  if (!fFileAnswers.empty()) {
    answer = std::move(fFileAnswers.front());
    fFileAnswers.pop_front();
  }
  const bool accepted = !answer.empty();
  if (accepted) AFiles = answer;
  fFileCalls.push_back(TFileDialogCall{ARequest, accepted, std::move(answer)});
  return accepted;
}

void RenderFormToPng(TWinControl& AControl, const String& AFileName) {
  // What the user sees: the open popups of the window (drop-downs, calendars, menus) over it,
  // the last shown on top; the picture grows to hold a popup that reaches beyond the window.
  std::vector<TWinControl*> popups;
  // A popup inside the window's control tree is its own; one without a parent (a menu, a list)
  // shows over the active form, one the window owns (a hint) over that window.
  const bool active = Screen()->ActiveForm() == &AControl;
  const auto owned = [&](TWinControl* APopup) {
    return AControl.HandleAllocated() && APopup->WindowParams().Owner == AControl.Handle();
  };
  for (TWinControl* popup : TopLevelControls())
    if (popup != &AControl && popup->IsPopupWindow() && popup->Showing() &&
        (AControl.ContainsControl(popup) || (popup->Parent() == nullptr && (active || owned(popup)))))
      popups.push_back(popup);
  // The caret shows in a picture whatever its blink.
  TCaretPictureScope caretShown;
  TRect area = Bounds(AControl.Left(), AControl.Top(), std::max(AControl.Width(), 1), std::max(AControl.Height(), 1));
  // A control inside a window has its bounds in its parent's client area: only a window's
  // popups lie on the same screen.
  if (AControl.Parent() != nullptr) popups.clear();
  for (TWinControl* popup : popups) {
    const TRect bounds = popup->BoundsRect();
    area = Rect(std::min(area.Left, bounds.Left), std::min(area.Top, bounds.Top), std::max(area.Right, bounds.Right),
                std::max(area.Bottom, bounds.Bottom));
  }
  auto context = TDeviceContext::Create(area.Width(), area.Height());
  AControl.PaintTo(context.get(), AControl.Left() - area.Left, AControl.Top() - area.Top);
  for (TWinControl* popup : popups) popup->PaintTo(context.get(), popup->Left() - area.Left, popup->Top() - area.Top);
  cairo_surface_flush(context->Surface().get());
  if (cairo_surface_write_to_png(context->Surface().get(), StringToUtf8(AFileName).c_str()) != CAIRO_STATUS_SUCCESS)
    throw EInOutError(Format(SCannotWriteImage, {AFileName}));
}

}  // namespace kx
