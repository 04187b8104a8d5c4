#include "dialogs/uKCLFormStyleHook.h"

#include <algorithm>
#include <cmath>

#include "controls/iDPIScaling.h"
#include "dialogs/uKCLForm.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Messages.h"
#include "platform/ui/SystemServices.h"

namespace kx {

namespace {

TStyleHook* MakeKCLFormStyleHook(TWinControl* AControl) { return new TKCLFormStyleHook(AControl); }
const TStyleHookClassInfo gKCLFormStyleHook{u"TKCLFormStyleHook", &MakeKCLFormStyleHook};

// Accelerators of the main menu act only while Alt is held (bit 29 of the key data).
constexpr LPARAM kAltHeld = LPARAM(1) << 29;
// The bands along the side and bottom edges painted in the caption colour.
constexpr int kEdgeBand = 6;
// Whether the system's major version is above 5 (the frames of later systems grow by density).
constexpr bool kSystemAboveVersion5 = true;

}  // namespace

const TStyleHookClassInfo* TKCLFormStyleHook::Class() { return &gKCLFormStyleHook; }

TKCLFormStyleHook::TKCLFormStyleHook(TWinControl* AControl) : TFormStyleHook(AControl) { fOverridePaintNC = true; }

void TKCLFormStyleHook::FreeMainMenuBarHook() {
  delete fMainMenuBarHook;
  fMainMenuBarHook = nullptr;
}

TRect TKCLFormStyleHook::GetBorderSize() {
  TRect result{};
  TCustomForm* form = Form();
  if (form->BorderStyle() == bsNone || !StyleServices().Available()) return result;
  const int ppi = form->PixelsPerInch();
  // The frame's 96-PPI sizes, scaled here once (the form's own edges are already at its density).
  const TRect edges = form->NonClientEdgesForDpi(96);
  // The caption element takes in the frame above the caption.
  result.Top = MulDiv(edges.Left + form->CaptionHeightForDpi(96), ppi, 96);
  result.Left = MulDiv(edges.Left, ppi, 96);
  result.Right = MulDiv(edges.Right, ppi, 96);
  result.Bottom = MulDiv(edges.Bottom, ppi, 96);
  fYOffset = 0;
  fXOffset = 0;
  const TWindowState state = form->WindowState();
  const bool minimizedToMaximized = state == wsMinimized && form->Placement().RestoreToMaximized;
  if (form->ComponentState().Contains(csDesigning) || form->BorderStyle() == bsNone ||
      (state != wsMaximized && !minimizedToMaximized))
    return result;
  int h = 0;
  int v = 0;
  int captionHeight = 0;
  if (kSystemAboveVersion5 && TStyleManager::SystemStyle().Enabled()) {
    const int screenPPI = Screen()->PixelsPerInch();
    h = static_cast<int>(std::lround(ppi * 5.0 / screenPPI + 0.01)) + 3;
    v = h;
    captionHeight = MulDiv(GetSystemMetrics(SM_CYCAPTION), ppi, screenPPI);
  } else {
    const bool sizeable = form->BorderStyle() == bsSizeable || form->BorderStyle() == bsSizeToolWin;
    h = GetSystemMetrics(sizeable ? SM_CXFRAME : SM_CXDLGFRAME);
    v = GetSystemMetrics(sizeable ? SM_CYFRAME : SM_CYDLGFRAME);
    captionHeight = GetSystemMetrics(SM_CYCAPTION);
  }
  result.Left = std::max(result.Left, h);
  result.Right = std::max(result.Right, h);
  result.Bottom = std::max(result.Bottom, v);
  if (form->FormStyle() == fsMDIChild) {
    result.Top = v + captionHeight;
  } else if (state == wsMinimized) {
    result.Top += v - 1;
  } else {
    result.Top += v - 1;
    fYOffset = std::max(v - 1, 0);
    fXOffset = h;
  }
  return result;
}

bool TKCLFormStyleHook::SuppressesIconAndTitle() const {
  const auto* form = dynamic_cast<const TKCLForm*>(Form());
  return StyleServices().Available() && !StyleServices().IsSystemStyle() && form != nullptr &&
         form->SuppressIconAndTitle();
}

TRect TKCLFormStyleHook::CaptionTextRect() const {
  TRect text = fCaptionRect;
  if (!fSysMenuButtonRect.IsEmpty()) text.Left = fSysMenuButtonRect.Right;
  for (const TRect& button : {fCloseButtonRect, fMaxButtonRect, fMinButtonRect, fHelpButtonRect})
    if (!button.IsEmpty()) text.Right = std::min(text.Right, button.Left);
  return text;
}

void TKCLFormStyleHook::PaintNC(TCanvas& ACanvas) {
  if (!SuppressesIconAndTitle()) {
    TFormStyleHook::PaintNC(ACanvas);
    return;
  }
  TCustomForm* form = Form();
  const TRect border = GetBorderSize();
  const bool ownWidth = form->WindowState() == wsMinimized && Application()->MainForm() != form;
  TBitmap bitmap;
  bitmap.SetSize(ownWidth ? form->Width() : fWidth, border.Top);
  bitmap.Canvas().Font().Assign(&form->Font());
  TFormStyleHook::PaintNC(bitmap.Canvas());
  const TColor color = bitmap.Canvas().Pixel(CFxDPIScaling::ScaleByPPI(7), CFxDPIScaling::ScaleByPPI(7));
  bitmap.Canvas().Brush().SetStyle(bsSolid);
  bitmap.Canvas().Brush().SetColor(color);
  bitmap.Canvas().FillRect(CaptionTextRect());
  bitmap.Canvas().FillRect(fSysMenuButtonRect);
  ACanvas.Draw(0, 0, bitmap);
  ACanvas.Brush().SetStyle(bsSolid);
  ACanvas.Brush().SetColor(color);
  const int width = form->Width();
  const int height = form->Height();
  ACanvas.FillRect(Rect(0, 0, kEdgeBand, height));
  ACanvas.FillRect(Rect(width - kEdgeBand, 0, width, height));
  ACanvas.FillRect(Rect(0, height - kEdgeBand, width, height));
}

void TKCLFormStyleHook::WndProc(TMessage& AMessage) {
  // While the form is being destroyed its window still gets messages; they are no frame's business.
  const auto* form = dynamic_cast<const TCustomForm*>(fControl);
  if (form == nullptr) return;
  const TWindowState state = form->WindowState();
  if ((state == wsNormal && (AMessage.Msg == WM_NCHITTEST || AMessage.Msg == WM_NCMOUSEMOVE)) ||
      (state == wsMaximized && (AMessage.Msg == WM_SYSCOMMAND || AMessage.Msg == WM_NCLBUTTONDOWN))) {
    // The caption buttons' hot look follows the mouse.
    InvalidateNC();
    SetHandled(false);
  }
  switch (AMessage.Msg) {
    case WM_NCCALCSIZE: WMNCCalcSize(AMessage); return;
    case WM_SETTEXT: WMSetText(AMessage); return;
    case WM_SIZE: WMSize(AMessage); return;
    case CM_DIALOGCHAR: CMDialogChar(AMessage); return;
    default: TFormStyleHook::WndProc(AMessage);
  }
}

bool TKCLFormStyleHook::HandleMessage(TMessage& AMessage) {
  if (AMessage.Msg != WM_NCACTIVATE) return TFormStyleHook::HandleMessage(AMessage);
  // Activation reaches the hook even while the message is on its way to the control, so the
  // caption's active look is never missed.
  SetHandled(false);
  if (StyleServices().Available()) WndProc(AMessage);
  return Handled();
}

void TKCLFormStyleHook::WMNCCalcSize(TMessage& AMessage) {
  TCustomForm* form = Form();
  TMainMenu* menu = form->Menu();
  if (form->FormStyle() == fsMDIChild || menu == nullptr || menu->Items()->Count() == 0) FreeMainMenuBarHook();
  TFormStyleHook::WndProc(AMessage);
}

void TKCLFormStyleHook::WMSetText(TMessage& AMessage) {
  CallDefaultProc(AMessage);
  if (!Form()->FormState().Contains(fsShowing)) InvalidateNC();
  SetHandled(true);
}

void TKCLFormStyleHook::WMSize(TMessage& AMessage) {
  // A module has no main form: its minimised windows keep the size the system gave them.
  if (Form()->WindowState() == wsMinimized && Application()->MainForm() == nullptr) return;
  TFormStyleHook::WndProc(AMessage);
}

void TKCLFormStyleHook::CMDialogChar(TMessage& AMessage) {
  if ((AMessage.LParam & kAltHeld) != 0) TFormStyleHook::WndProc(AMessage);
}

}  // namespace kx
