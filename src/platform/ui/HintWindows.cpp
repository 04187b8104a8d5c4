#include "platform/ui/HintWindows.h"

#include <algorithm>

#include "platform/gfx/TextLayout.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "platform/ui/MessageQueue.h"

namespace kx {

namespace {

// The application's two hint timers: the pause before a hint shows, and how long it shows.
constexpr std::uintptr_t HintShowTimer = 1;
constexpr std::uintptr_t HintHideTimer = 2;
// How far below the pointer's hot spot a hint starts, at 96 pixels per inch: past the arrow.
constexpr int HintBelowPointer = 20;
// The hint window's border and the room between it and the text, at 96 pixels per inch.
constexpr int HintBorder = 1;
constexpr int HintMarginX = 4;
constexpr int HintMarginY = 3;
constexpr unsigned HintTextFlags = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX;

// The application whose hint waits or shows now (it has a hint control): the one the input path's
// key and button presses cancel.
TApplication* gHintApplication = nullptr;

// The control whose hint the pointer over AControl asks for: the first up the parents with
// ShowHint; none while designing.
TControl* HintControlOf(TControl* AControl) {
  while (AControl != nullptr && !AControl->ShowHint()) AControl = AControl->Parent();
  if (AControl != nullptr && AControl->ComponentState().Contains(csDesigning)) return nullptr;
  return AControl;
}

// A control without a hint of its own shows its parent's.
String HintOf(TControl* AControl) {
  for (; AControl != nullptr; AControl = AControl->Parent())
    if (!AControl->Hint().empty()) return AControl->Hint();
  return {};
}

// The top-level window a control shows in; 0 when it has none yet.
HWND DisplayWindowOf(TControl* AControl) {
  auto* window = dynamic_cast<TWinControl*>(AControl);
  if (window == nullptr) window = AControl->Parent();
  if (window == nullptr) return 0;
  TWinControl* root = window->DisplayRoot();
  return root != nullptr && root->HandleAllocated() ? root->Handle() : 0;
}

TRect ScreenClientRect(TControl* AControl, const TRect& AClient) {
  const TPoint origin = AControl->ClientToScreen(Point(0, 0));
  return Rect(AClient.Left + origin.X, AClient.Top + origin.Y, AClient.Right + origin.X, AClient.Bottom + origin.Y);
}

}  // namespace

String GetShortHint(const String& AHint) {
  const std::size_t bar = AHint.find(u'|');
  return bar == String::npos ? AHint : AHint.substr(0, bar);
}

String GetLongHint(const String& AHint) {
  const std::size_t bar = AHint.find(u'|');
  return bar == String::npos ? AHint : AHint.substr(bar + 1);
}

// THintWindow

const TClassInfo& THintWindow::StaticClassInfo() {
  static const TClassInfo info(u"THintWindow", &TCustomControl::StaticClassInfo());
  return info;
}

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
  SetVisible(false);
  SetColor(clInfoBk);
  Font().Assign(&Screen()->HintFont());
  Font().SetColor(clInfoText);
}

THintWindow::~THintWindow() = default;

void THintWindow::SetPixelsPerInch(int AValue) {
  if (AValue <= 0) AValue = 96;
  fPixelsPerInch = AValue;
  Font().Assign(&Screen()->HintFont());
  Font().SetColor(clInfoText);
  if (AValue != 96) Font().SetHeight((Font().Height() * AValue - 48) / 96);
  Invalidate();
}

void THintWindow::CreateParams(TCreateParams& AParams) {
  TCustomControl::CreateParams(AParams);
  AParams.Style = WS_POPUP | WS_BORDER;
  AParams.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  AParams.WindowClassStyle |= CS_SAVEBITS;
  AParams.WndParent = fOwnerWindow != 0 && IsWindow(fOwnerWindow) ? fOwnerWindow : 0;
}

void THintWindow::WndProc(TMessage& AMessage) {
  // The pointer passes through a hint to what lies beneath it.
  if (AMessage.Msg == WM_NCHITTEST) {
    AMessage.Result = HTTRANSPARENT;
    return;
  }
  TCustomControl::WndProc(AMessage);
}

TRect THintWindow::CalcHintRect(int AMaxWidth, const String& AHint, void*) {
  const int edgeX = Scaled(HintBorder) + Scaled(HintMarginX);
  const int edgeY = Scaled(HintBorder) + Scaled(HintMarginY);
  TControlCanvas canvas;
  canvas.Font().Assign(&Font());
  TRect text = Rect(0, 0, std::max(AMaxWidth - 2 * edgeX, 1), 0);
  canvas.RequiredState();
  DrawText(canvas.Handle(), AHint, text, HintTextFlags | DT_CALCRECT);
  // The text is laid out by its advance; a mark that reaches past a line's end (the caron of a
  // last "ť") still needs room inside the hint.
  TTextMetricProvider& metrics = TextMetrics();
  const TFontData& font = canvas.Handle()->Font();
  int overhang = 0;
  for (const TTextLine& line : LayoutText(metrics, font, AHint, text, HintTextFlags).Lines)
    overhang = std::max(overhang, metrics.InkExtent(font, line.Text).Right - line.Width);
  return Rect(0, 0, text.Width() + overhang + 2 * edgeX, text.Height() + 2 * edgeY);
}

void THintWindow::ActivateHint(TRect ARect, const String& AHint) {
  SetCaption(AHint);
  SetBounds(ARect.Left, ARect.Top, ARect.Width(), ARect.Height());
  Invalidate();
  // The window's description (its owner) goes to the window system as the window shows.
  if (Visible() && HandleAllocated()) UpdateWindowParams();
  SetVisible(true);
  HandleNeeded();
}

void THintWindow::ReleaseHandle() { SetVisible(false); }

void THintWindow::Paint() {
  TCanvas& canvas = Canvas();
  const TRect client = ClientRect();
  const int border = Scaled(HintBorder);
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(clWindowFrame);
  canvas.FillRect(client);
  canvas.Brush().SetColor(Color());
  canvas.FillRect(Rect(client.Left + border, client.Top + border, client.Right - border, client.Bottom - border));
  canvas.Brush().SetStyle(bsClear);
  canvas.Font().Assign(&Font());
  TRect text = Rect(client.Left + border + Scaled(HintMarginX), client.Top + border + Scaled(HintMarginY),
                    client.Right - border - Scaled(HintMarginX), client.Bottom - border - Scaled(HintMarginY));
  canvas.RequiredState();
  DrawText(canvas.Handle(), Caption(), text, HintTextFlags);
}

// The application's hints

void TApplication::SetHintControl(TControl* AControl) {
  if (fHintControl == AControl) return;
  if (fHintControl != nullptr) fHintControl->RemoveFreeNotification(this);
  fHintControl = AControl;
  if (AControl != nullptr) AControl->FreeNotification(this);
  if (AControl != nullptr)
    gHintApplication = this;
  else if (gHintApplication == this)
    gHintApplication = nullptr;
}

HWND TApplication::HintTimerWindow() {
  if (fHintTimerWindow == 0 || !IsWindow(fHintTimerWindow))
    fHintTimerWindow = AllocateHWnd([this](TMessage& AMessage) {
      if (AMessage.Msg == WM_TIMER) HintTimer(static_cast<std::uintptr_t>(AMessage.WParam));
    });
  return fHintTimerWindow;
}

void TApplication::HideHintWindow() {
  if (fHintWindow != nullptr) fHintWindow->ReleaseHandle();
  fShownHint.clear();
}

void TApplication::ResetHint() {
  if (fHintTimerWindow != 0 && IsWindow(fHintTimerWindow)) {
    KillTimer(fHintTimerWindow, HintShowTimer);
    KillTimer(fHintTimerWindow, HintHideTimer);
  }
  HideHintWindow();
  SetHintControl(nullptr);
  fHintActive = false;
  fHintCursorRect = TRect{};
}

void TApplication::CancelHint() {
  ++fHintCancels;
  ResetHint();
}

void TApplication::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  if (AComponent == fHintWindow) fHintWindow = nullptr;
  if (AComponent == fHintControl) ResetHint();
}

void TApplication::HintMouseMessage(TControl* AControl, TMessage& AMessage) {
  if (AControl == nullptr) return;
  // A held button (a column's width dragged, a selection drawn) shows no hint and hides the one
  // shown, as the pointer's own moves do.
  if (GetKeyState(VK_LBUTTON) < 0 || GetKeyState(VK_RBUTTON) < 0 || GetKeyState(VK_MBUTTON) < 0 ||
      (AMessage.Msg == WM_MOUSEMOVE && (AMessage.WParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) != 0)) {
    ResetHint();
    return;
  }
  const TPoint at = AControl->ClientToScreen(Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam)));
  TControl* control = ShowHint ? HintControlOf(AControl) : nullptr;
  if (control == nullptr) {
    ResetHint();
    return;
  }
  if (control == fHintControl && fHintCursorRect.Contains(at)) return;
  ResetHint();
  SetHintControl(control);
  ActivateHint(at);
}

void TApplication::HintPointerMoved(TControl* AUnder, TPoint AScreen) {
  TControl* control = ShowHint ? HintControlOf(AUnder) : nullptr;
  if (control == nullptr) {
    if (fHintControl != nullptr || (fHintWindow != nullptr && fHintWindow->Visible())) ResetHint();
    return;
  }
  if (control == fHintControl && fHintCursorRect.Contains(AScreen)) return;
  // From one hint straight to the next the pause is the short one.
  const bool wasActive = fHintActive;
  ResetHint();
  SetHintControl(control);
  fHintActive = wasActive;
  fHintCursorRect = ScreenClientRect(control, control->ClientRect());
  const int pause = wasActive ? HintShortPause : HintPause;
  if (pause <= 0) {
    ActivateHint(AScreen);
    return;
  }
  SetTimer(HintTimerWindow(), HintShowTimer, static_cast<std::uint32_t>(pause));
}

void TApplication::HintInputPressed() {
  if (fHintControl != nullptr || (fHintWindow != nullptr && fHintWindow->Visible())) ResetHint();
}

void TApplication::HintTimer(std::uintptr_t AId) {
  KillTimer(fHintTimerWindow, AId);
  if (AId == HintHideTimer) {
    // The control keeps its place: its hint shows again only once the pointer left it.
    HideHintWindow();
    fHintActive = false;
    return;
  }
  if (AId != HintShowTimer || fHintControl == nullptr) return;
  // The pointer may have left without a move of its own (the control under it went).
  const TPoint at = TMouseInjector::CursorPos();
  if (HintControlOf(FindControlAtPoint(at)) != fHintControl) {
    ResetHint();
    return;
  }
  ActivateHint(at);
}

void TApplication::ActivateHint(TPoint ACursorPos) {
  if (fHintTimerWindow != 0 && IsWindow(fHintTimerWindow)) {
    KillTimer(fHintTimerWindow, HintShowTimer);
    KillTimer(fHintTimerWindow, HintHideTimer);
  }
  TControl* control = fHintControl;
  if (control == nullptr) return;
  TMonitor* monitor = Screen()->MonitorFromPoint(ACursorPos);
  const int pixelsPerInch = monitor->PixelsPerInch > 0 ? monitor->PixelsPerInch : 96;
  const TRect work = monitor->WorkareaRect;
  const int below = (HintBelowPointer * pixelsPerInch + 48) / 96;
  THintInfo info;
  info.HintControl = control;
  info.HintPos = Point(ACursorPos.X, ACursorPos.Y + below);
  info.HintMaxWidth = work.Width();
  info.HintColor = HintColor;
  info.CursorRect = control->ClientRect();
  info.CursorPos = control->ScreenToClient(ACursorPos);
  info.HideTimeout = HintHidePause;
  info.HintStr = GetShortHint(HintOf(control));
  bool canShow = control->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
  if (canShow && OnShowHint) OnShowHint(info.HintStr, canShow, info);
  // A handler may have freed the control.
  if (fHintControl != control) return;
  fHintCursorRect = ScreenClientRect(control, info.CursorRect);
  fHintActive = canShow;
  if (!canShow || info.HintStr.empty()) {
    HideHintWindow();
    return;
  }
  if (fHintWindow == nullptr) fHintWindow = new THintWindow(this);
  fHintWindow->SetColor(info.HintColor);
  fHintWindow->SetPixelsPerInch(pixelsPerInch);
  fHintWindow->SetOwnerWindow(DisplayWindowOf(control));
  TRect rect = fHintWindow->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
  const int width = rect.Width();
  const int height = rect.Height();
  int x = info.HintPos.X;
  int y = info.HintPos.Y;
  // Kept on the monitor: left of the edge it would cross, above the pointer without room below.
  if (x + width > work.Right) x = work.Right - width;
  if (y + height > work.Bottom) y = ACursorPos.Y - height - (2 * pixelsPerInch + 48) / 96;
  x = std::max(x, work.Left);
  y = std::max(y, work.Top);
  fHintWindow->ActivateHint(Rect(x, y, x + width, y + height), info.HintStr);
  fShownHint = info.HintStr;
  if (info.HideTimeout > 0) {
    SetTimer(HintTimerWindow(), HintHideTimer, static_cast<std::uint32_t>(info.HideTimeout));
  }
}

// The input path's calls reach the application only where there is a hint to care about, so
// input alone makes no application.
void HintPointerMoved(TControl* AUnder, TPoint AScreen) {
  if (gHintApplication != nullptr)
    gHintApplication->HintPointerMoved(AUnder, AScreen);
  else if (HintControlOf(AUnder) != nullptr)
    Application()->HintPointerMoved(AUnder, AScreen);
}

void HintInputPressed() {
  if (gHintApplication != nullptr) gHintApplication->HintInputPressed();
}

}  // namespace kx
