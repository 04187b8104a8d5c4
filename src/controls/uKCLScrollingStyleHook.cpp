/*
 * Paints scroll bars and the corner between them for scrolling controls, and holds back scrolling
 * while the thumb is dragged. Messages enter at WndProc, which logs them if a log is active and
 * passes them to Handle. Handle swallows the thumb messages of a drag, and on the release of the
 * mouse button one final position is posted. Painting goes through Traced or DrawScroll, which
 * write matching log lines before and after and let exceptions pass on. FNumberMessage links the
 * log lines of a message with those of the painting around it.
 */
#include "controls/uKCLScrollingStyleHook.h"

#include <cmath>
#include <memory>

#include "app/iTollanStyleManagerACe.h"
#include "app/uLogs.h"
#include "core/KxAppServices.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/MessageQueue.h"

namespace kx {

namespace {

// Upper limit for the width and height of a bar, 1048576 pixels. IsInvalidRect still accepts a
// side of exactly this size.
constexpr int kInvalidSize = 0x100000;

TStyleHook* MakeHook(TWinControl* AControl) { return new TKCLScrollingStyleHook(AControl); }
const TStyleHookClassInfo gKCLScrollingStyleHook{u"TKCLScrollingStyleHook", &MakeHook};

// An inactive log is returned as null, so callers need just one test.
TKxCustomLog* ActiveLog() {
  TKxCustomLog* log = GridPaintMsgLog;
  return log != nullptr && log->GetActive() ? log : nullptr;
}

String Size(const TRect& R) { return u"_Width:" + IntToStr(R.Width()) + u"_Height:" + IntToStr(R.Height()); }

// The one-letter texts tell which exit DrawScroll took. A, B, V and C belong to its four checks of
// the bar's rectangle, in that order. H and D report a missing drawing handle, and X gives the
// rectangle's size after an exception.
struct TScrollTexts {
  const char16_t* Before;
  const char16_t* After;
  const char16_t* Exception;
  const char16_t* A;
  const char16_t* H;
  const char16_t* B;
  const char16_t* D;
  const char16_t* V;
  const char16_t* C;
  const char16_t* X;
};

constexpr TScrollTexts kHorz{u"TKCLScrollingStyleHook.DrawHorzScroll_Before:",
                             u"TKCLScrollingStyleHook.DrawHorzScroll_After :",
                             u"TKCLScrollingStyleHook.DrawHorzScroll.Exception:",
                             u"TKCLScrollingStyleHook.DrawHorzScroll_ExceptionA :",
                             u"TKCLScrollingStyleHook.DrawHorzScroll_ExceptionH:",
                             u"TKCLScrollingStyleHook.DrawHorzScroll_ExceptionB :",
                             u"TKCLScrollingStyleHook.DrawHorzScroll_ExceptionD:",
                             u"TKCLScrollingStyleHook.DrawHorzScroll_ExceptionV :",
                             u"TKCLScrollingStyleHook.DrawhorzScroll_ExceptionC :",
                             u"TKCLScrollingStyleHook.DrawHorzScroll_ExceptionX :"};
constexpr TScrollTexts kVert{u"TKCLScrollingStyleHook.DrawVertScroll_Before:",
                             u"TKCLScrollingStyleHook.DrawVertScroll_After :",
                             u"TKCLScrollingStyleHook.DrawVertScroll.Exception:",
                             u"TKCLScrollingStyleHook.DrawVertScroll_ExceptionA :",
                             u"TKCLScrollingStyleHook.DrawVertScroll_ExceptionH:",
                             u"TKCLScrollingStyleHook.DrawVertScroll_ExceptionB :",
                             u"TKCLScrollingStyleHook.DrawVertScroll_ExceptionD:",
                             u"TKCLScrollingStyleHook.DrawVertScroll_ExceptionV :",
                             u"TKCLScrollingStyleHook.DrawVertScroll_ExceptionC :",
                             u"TKCLScrollingStyleHook.DrawVertScroll_ExceptionX :"};

// Before, after and exception texts of the traced painting operations.
constexpr const char16_t* kPaint[3] = {u"TKCLScrollingStyleHook.Paint         _Before:",
                                       u"TKCLScrollingStyleHook.Paint         _After :",
                                       u"TKCLScrollingStyleHook.Paint.Exception:"};
constexpr const char16_t* kPaintBackground[3] = {u"TKCLScrollingStyleHook.PaintBackgroun_Before:",
                                                 u"TKCLScrollingStyleHook.PaintBackgroun_After :",
                                                 u"TKCLScrollingStyleHook.PaintBackgroun.Exception:"};
constexpr const char16_t* kPaintNC[3] = {u"TKCLScrollingStyleHook.PaintNC       _Before:",
                                         u"TKCLScrollingStyleHook.PaintNC       _After :",
                                         u"TKCLScrollingStyleHook.PaintNC.Exception:"};
constexpr const char16_t* kPaintScroll[3] = {u"TKCLScrollingStyleHook.PaintScroll   _Before:",
                                             u"TKCLScrollingStyleHook.PaintScroll   _After :",
                                             u"TKCLScrollingStyleHook.PaintScroll.Exception:"};
constexpr const char16_t* kDrawBorder[3] = {u"TKCLScrollingStyleHook.DrawBorder    _Before:",
                                            u"TKCLScrollingStyleHook.DrawBorder    _After :",
                                            u"TKCLScrollingStyleHook.DrawBorder.Exception:"};

}  // namespace

const TStyleHookClassInfo* TKCLScrollingStyleHook::Class() { return &gKCLScrollingStyleHook; }

TKCLScrollingStyleHook::TKCLScrollingStyleHook(TWinControl* AControl) : TScrollingStyleHook(AControl) {
  fOverridePaintNC = true;
}

// Runs the body between a before and an after line. Without an active log the body runs alone and
// no text is built. The texts come as an array of three: before, after, exception.
template <class TBody>
void TKCLScrollingStyleHook::Traced(const char16_t* const (&ATexts)[3], TBody ABody) {
  TKxCustomLog* log = ActiveLog();
  if (log == nullptr) {
    ABody();
    return;
  }
  // The number is read and not advanced here. WndProc has already moved it on, so painting done
  // directly within message 7 is logged with 8.
  const String number = fControl->GetName() + u"_" + IntToStr(FNumberMessage);
  log->WriteEvent(logDebug, String(ATexts[0]) + number);
  try {
    ABody();
  } catch (const Exception& E) {
    log->WriteException(String(ATexts[2]) + number, E, logError);
    // The exception goes on to the caller as if there were no trace, and the after line is left
    // out.
    throw;
  }
  log->WriteEvent(logDebug, String(ATexts[1]) + number);
}

void TKCLScrollingStyleHook::Paint(TCanvas& ACanvas) {
  Traced(kPaint, [&] { TScrollingStyleHook::Paint(ACanvas); });
}

void TKCLScrollingStyleHook::PaintBackground(TCanvas& ACanvas) {
  Traced(kPaintBackground, [&] { TScrollingStyleHook::PaintBackground(ACanvas); });
}

void TKCLScrollingStyleHook::PaintNC(TCanvas& ACanvas) {
  Traced(kPaintNC, [&] {
    TScrollingStyleHook::PaintNC(ACanvas);
    // The corner is filled after the inherited painting, so it lies on top. Being inside the
    // traced body, a failure here is logged as one of PaintNC.
    PaintCorner(ACanvas.Handle());
  });
}

void TKCLScrollingStyleHook::DrawBorder(TCanvas& ACanvas) {
  Traced(kDrawBorder, [&] { TScrollingStyleHook::DrawBorder(ACanvas); });
}

void TKCLScrollingStyleHook::PaintScroll() {
  Traced(kPaintScroll, [&] { TScrollingStyleHook::PaintScroll(); });
}

// An empty rectangle counts as valid. The test is there to keep a nonsensical size from reaching
// the bitmap.
bool TKCLScrollingStyleHook::IsInvalidRect(const TRect& R) {
  return R.Width() < 0 || R.Height() < 0 || R.Width() > kInvalidSize || R.Height() > kInvalidSize;
}

// Sends the window to the place where the thumb was let go. The slider states must still say
// pressed, so this has to run before the inherited handling of the mouse button.
void TKCLScrollingStyleHook::PostFinalThumbPosition() {
  if (!fControl->HandleAllocated()) return;
  // The position travels in the upper 16 bits of the parameter, with the scroll code below it. A
  // position of 300 gives 0x012C0004, where 4 is SB_THUMBPOSITION.
  const auto position = static_cast<WPARAM>(static_cast<std::uint16_t>(std::lround(ScrollPos())));
  if (VertSliderState() == tsThumbBtnVertPressed)
    PostMessage(fControl->Handle(), WM_VSCROLL, SB_THUMBPOSITION | (position << 16), 0);
  if (HorzSliderState() == tsThumbBtnHorzPressed)
    PostMessage(fControl->Handle(), WM_HSCROLL, SB_THUMBPOSITION | (position << 16), 0);
}

void TKCLScrollingStyleHook::WndProc(TMessage& AMessage) {
  TKxCustomLog* log = ActiveLog();
  if (log == nullptr) {
    Handle(AMessage);
    return;
  }
  // The number moves on only while a log is active, once for each message.
  const String number = fControl->GetName() + u"_" + IntToStr(FNumberMessage++);
  log->WriteWndMessage(u"TKCLScrollingStyleHook.WndProc_Before:" + number, AMessage, logDebug);
  try {
    Handle(AMessage);
  } catch (const Exception& E) {
    log->WriteWndMessage(u"TKCLScrollingStyleHook.WndProc.ExceptMessage:", AMessage, logDebug);
    log->WriteException(u"TKCLScrollingStyleHook.WndProc.Exception:", E, logError);
    throw;
  }
  log->WriteWndMessage(u"TKCLScrollingStyleHook.WndProc_After :" + number, AMessage, logDebug);
}

void TKCLScrollingStyleHook::Handle(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_HSCROLL:
    case WM_VSCROLL: {
      // The low word has the scroll code; the high word, with the position, is not needed for the
      // decision.
      const auto code = static_cast<int>(AMessage.WParam & 0xFFFF);
      const bool pressed = AMessage.Msg == WM_HSCROLL ? HorzSliderState() == tsThumbBtnHorzPressed
                                                      : VertSliderState() == tsThumbBtnVertPressed;
      if (pressed && (code == SB_THUMBPOSITION || code == SB_THUMBTRACK)) {
        // The window does not scroll while the thumb moves; it scrolls once on release, to the
        // position the thumb reached.
        FollowThumb(AMessage);
        // Returning here keeps the message from the inherited WndProc, and the cleared number
        // leaves no scroll message for code that looks at it afterwards. The after line in the log
        // therefore shows message 0.
        AMessage.Msg = 0;
        SetHandled(true);
        return;
      }
      break;
    }
    case WM_LBUTTONUP:
    // Comes before the inherited handling because it depends on the pressed state of the sliders.
    case WM_NCLBUTTONUP: PostFinalThumbPosition(); break;
    case CM_CHILDKEY:
      // The key is handled first, as it may scroll the window; the bars are then painted to match.
      // The inherited WndProc is left out for this message.
      CallDefaultProc(AMessage);
      PaintScroll();
      return;
    default: break;
  }
  TScrollingStyleHook::WndProc(AMessage);
}

void TKCLScrollingStyleHook::PaintCorner(HDC DC) {
  if (DC == nullptr || !VertScrollBarVisible() || !HorzScrollBarVisible()) return;
  const TRect vert = VertScrollRect();
  const TRect horz = HorzScrollRect();
  // The corner takes its columns from the vertical bar and its rows from the horizontal one. Bars
  // at 183 to 200 across and 83 to 100 down give the square from (183, 83) to (200, 100).
  const TRect corner = Rect(vert.Left, horz.Top, vert.Right, horz.Bottom);
  if (corner.Width() <= 0 || corner.Height() <= 0) return;
  Ref<IKxTollanStyleManagerACe> manager;
  const Ref<IKxApplicationContext> context = ApplicationContext();
  if (context) Supports<IKxTollanStyleManagerACe>(context.get(), manager);
  // The device context belongs to the caller. The empty deleter lets the canvas use it without
  // freeing it at the end.
  TCanvas canvas(std::shared_ptr<TDeviceContext>(DC, [](TDeviceContext*) {}));
  canvas.Brush().SetStyle(bsSolid);
  // Without an application context or a style manager the corner gets the system's button colour.
  canvas.Brush().SetColor(manager ? manager->GetTOLLANColor(u"acl_ScrollBarBetweenColor") : clBtnFace);
  canvas.FillRect(corner);
}

void TKCLScrollingStyleHook::DrawHorzScroll(HDC DC) { DrawScroll(DC, false); }
void TKCLScrollingStyleHook::DrawVertScroll(HDC DC) { DrawScroll(DC, true); }

// Draws a whole bar into a bitmap and copies it to the window in one step, so the parts do not
// appear one after another. The bar's rectangle is read again at several points and checked each
// time. Most early exits write a log text of their own, so the log shows where the drawing
// stopped.
void TKCLScrollingStyleHook::DrawScroll(HDC DC, bool AVertical) {
  const TScrollTexts& texts = AVertical ? kVert : kHorz;
  TKxCustomLog* log = ActiveLog();
  const String prefix = fControl->GetName() + u"_" + IntToStr(FNumberMessage);
  const auto event = [&](const char16_t* AText, const String& ARest) {
    if (log != nullptr) log->WriteEvent(logDebug, String(AText) + ARest);
  };
  event(texts.Before, prefix);
  TRect r;
  try {
    if (!fControl->HandleAllocated() || DC == nullptr) return;
    r = AVertical ? VertBarRect() : HorzBarRect();
    // The bar's thickness decides: width for a vertical bar, height for a horizontal one. A bar
    // with none is a normal end and is logged with the after text.
    if ((AVertical ? r.Width() : r.Height()) <= 0) {
      event(texts.After, prefix);
      return;
    }
    const auto bitmap = std::make_unique<TBitmap>();
    if (IsInvalidRect(r)) return event(texts.A, prefix + Size(r));
    bitmap->SetSize(r.Width(), r.Height());
    TCanvas& canvas = bitmap->Canvas();
    HDC target = canvas.Handle();
    if (target == nullptr) return event(texts.H, fControl->GetName() + u"_B.Canvas.Handle = 0");
    // Moves the origin so that the bar's corner falls on the bitmap's (0, 0). The slider, button
    // and track rectangles can then be used in window coordinates as they are.
    target->SetOrigin(Point(-r.Left, -r.Top));
    TCustomStyleServices& style = StyleServices();
    if (style.Available()) {
      r = AVertical ? VertBarRect() : HorzBarRect();
      if (IsInvalidRect(r)) return event(texts.B, prefix + Size(r));
      const TRect slider = AVertical ? VertSliderRect() : HorzSliderRect();
      const TRect up = AVertical ? VertUpButtonRect() : HorzUpButtonRect();
      const TRect down = AVertical ? VertDownButtonRect() : HorzDownButtonRect();
      // The track is what lies between the two buttons. A vertical bar from 0 to 200 with buttons
      // 17 high has its track from 17 to 183.
      TRect track = r;
      if (AVertical) {
        track.Top = up.Bottom;
        track.Bottom = down.Top;
      } else {
        track.Left = up.Right;
        track.Right = down.Left;
      }
      if (track.Height() > 0)
        style.DrawElement(target, style.GetElementDetails(AVertical ? tsUpperTrackVertNormal : tsUpperTrackHorzNormal),
                          track);
      // A slider without height means there is nothing to drag: it is left out, and both arrows
      // are drawn disabled whatever their state.
      const bool active = slider.Height() > 0;
      if (active)
        style.DrawElement(target, style.GetElementDetails(AVertical ? VertSliderState() : HorzSliderState()), slider);
      style.DrawElement(target,
                        style.GetElementDetails(active ? (AVertical ? VertUpState() : HorzUpState())
                                                       : (AVertical ? tsArrowBtnUpDisabled : tsArrowBtnLeftDisabled)),
                        up);
      style.DrawElement(target,
                        style.GetElementDetails(active ? (AVertical ? VertDownState() : HorzDownState())
                                                       : (AVertical ? tsArrowBtnDownDisabled : tsArrowBtnRightDisabled)),
                        down);
    }
    if (canvas.Handle() == nullptr || DC == nullptr)
      return event(texts.D, fControl->GetName() + u"_B.Canvas.Handle=" +
                                IntToStr(reinterpret_cast<std::intptr_t>(canvas.Handle())) + u"_DC");
    r = AVertical ? VertBarRect() : HorzBarRect();
    if (IsInvalidRect(r)) return event(texts.V, prefix + Size(r));
    // The origin goes back to zero because the copy below reads the bitmap from (0, 0); with the
    // shift still in place it would take the wrong area.
    target->SetOrigin(Point(0, 0));
    r = AVertical ? VertBarRect() : HorzBarRect();
    if (IsInvalidRect(r)) return event(texts.C, prefix + Size(r));
    TCanvas destination(std::shared_ptr<TDeviceContext>(DC, [](TDeviceContext*) {}));
    // The target takes its corner from the latest rectangle but its size from the bitmap, so the
    // copy is never stretched, even if the bar has changed its size since the bitmap was made.
    destination.CopyRect(Rect(r.Left, r.Top, r.Left + bitmap->Width(), r.Top + bitmap->Height()), canvas,
                         Rect(0, 0, bitmap->Width(), bitmap->Height()));
    event(texts.After, prefix);
  } catch (const Exception& E) {
    if (log != nullptr) {
      log->WriteException(String(texts.Exception), E, logError);
      // r is declared outside the try block so that its last value can be logged here.
      event(texts.X, prefix + Size(r));
    }
    throw;
  }
}

}  // namespace kx
