/*
 * Reproduces a push button's press, hover and split drop-down behaviour for a control that a style
 * paints. WndProc turns mouse, key and notification messages into the FPressed, FMouseDown and
 * FDropDown flags and invalidates, so that the next paint can read them. The parent hears of a
 * click through WM_COMMAND when the left button comes up while FPressed is still set. FMouseDown
 * remembers that the press began on the button itself, which lets a drag out and back in switch
 * FPressed off and on without losing the press.
 */
#include "controls/uVclButtonStyleHook.h"

#include "platform/ui/Input.h"
#include "platform/ui/Menus.h"

namespace kx {

namespace {
TStyleHook* MakeVclButtonHook(TWinControl* AControl) { return new TVclButtonStyleHook(AControl); }
const TStyleHookClassInfo gVclButtonStyleHook{u"TVclButtonStyleHook", &MakeVclButtonHook};
}  // namespace

const TStyleHookClassInfo* TVclButtonStyleHook::Class() { return &gVclButtonStyleHook; }

TVclButtonStyleHook::TVclButtonStyleHook(TWinControl* AControl) : TMouseTrackControlStyleHook(AControl) {
  fOverridePaint = true;
  fOverrideEraseBkgnd = true;
  fDoubleBuffered = true;
}

bool TVclButtonStyleHook::InternalPaint(HDC) {
  // Only a running hover animation paints here, and animations never run on this platform:
  // every paint goes to Paint.
  return false;
}

void TVclButtonStyleHook::DrawButton(TCanvas&, bool) {}

void TVclButtonStyleHook::PaintBackground(TCanvas& ACanvas) {
  if (!StyleServices().Available()) return;
  // A style whose normal push button has no transparent parts covers the whole rectangle, so no
  // backdrop is needed then.
  if (!StyleServices().HasTransparentParts(StyleServices().GetElementDetails(tbPushButtonNormal))) return;
  // The parent's background behind the button's transparent corners.
  ACanvas.Brush().SetStyle(bsSolid);
  ACanvas.Brush().SetColor(fControl->Parent() != nullptr ? fControl->Parent()->Color() : fControl->Color());
  ACanvas.FillRect(fControl->ClientRect());
}

void TVclButtonStyleHook::MouseEnter() { Invalidate(); }
void TVclButtonStyleHook::MouseLeave() { Invalidate(); }

bool TVclButtonStyleHook::OnDropDownPart(int X) const {
  auto* button = dynamic_cast<TCustomButton*>(fControl);
  if (button == nullptr || button->Style() != bsSplitButton || button->DropDownMenu() == nullptr) return false;
  TButtonSplitInfo info;
  info.Mask = BCSIF_SIZE;
  fControl->Perform(BCM_GETSPLITINFO, 0, reinterpret_cast<LPARAM>(&info));
  // The drop-down part is the strip at the right edge: with a width of 100 and a reported split
  // width of 15, X from 85 upwards belongs to it.
  return X >= fControl->Width() - info.Size.cx;
}

void TVclButtonStyleHook::WndProc(TMessage& AMessage) {
  const bool dragAutomatic = fControl->DragMode() == dmAutomatic;
  switch (AMessage.Msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      CallDefaultProc(AMessage);
      Invalidate();
      return;
    case WM_KEYDOWN:
      if (AMessage.WParam == VK_SPACE) {
        // FMouseDown stays false for a key press, so pointer moves do not cancel it.
        FPressed = true;
        SetMouseInControl(true);
        Invalidate();
      }
      break;
    case WM_KEYUP:
      if (AMessage.WParam == VK_SPACE) {
        FPressed = false;
        // The key press forced the hover state on; it is worked out again here from where the
        // pointer really is.
        const TPoint cursor = fControl->ScreenToClient(TMouseInjector::CursorPos());
        SetMouseInControl(fControl->ClientRect().Contains(cursor));
        Invalidate();
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (dragAutomatic) {
        CallDefaultProc(AMessage);
        return;
      }
      if (fControl->CanFocus() && !fControl->Focused()) fControl->SetFocus();
      fControl->SetMouseCapture(true);
      if (!OnDropDownPart(LParamX(AMessage.LParam))) {
        FPressed = true;
        FMouseDown = true;
      }
      Invalidate();
      if (AMessage.Msg == WM_LBUTTONDBLCLK) {
        SetHandled(true);
        return;
      }
      break;
    case WM_LBUTTONUP:
      if (!dragAutomatic) fControl->SetMouseCapture(false);
      FMouseDown = false;
      if (FPressed) {
        // The flag drops before the parent is told, because SendMessage runs the click handler at
        // once and a repaint from there must find the button up.
        FPressed = false;
        Invalidate();
        if (fControl->Parent() != nullptr)
          SendMessage(fControl->Parent()->Handle(), WM_COMMAND, static_cast<WPARAM>(BN_CLICKED) << 16,
                      static_cast<LPARAM>(fControl->Handle()));
      }
      SetHandled(true);
      return;
    case WM_MOUSEMOVE:
      TMouseTrackControlStyleHook::WndProc(AMessage);
      CallDefaultProc(AMessage);
      if (FMouseDown) {
        const bool pressed = fControl->ClientRect().Contains(Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam)));
        if (pressed != FPressed) {
          FPressed = pressed;
          Invalidate();
        }
      }
      return;
    case CN_NOTIFY:
      if (AMessage.LParam != 0 && *reinterpret_cast<const int*>(AMessage.LParam) == BCN_DROPDOWN) {
        // The flag holds just for the immediate Repaint and the default handling of the notice,
        // which covers the time the menu is open if it runs there.
        FDropDown = true;
        fControl->Repaint();
        CallDefaultProc(AMessage);
        FDropDown = false;
        Invalidate();
        return;
      }
      break;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      TMouseTrackControlStyleHook::WndProc(AMessage);
      SetHandled(true);
      return;
    default:
      break;
  }
  TMouseTrackControlStyleHook::WndProc(AMessage);
}

}  // namespace kx
