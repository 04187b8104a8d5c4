/*
 * Messages enter through HandleMessage, run down the overridden WndProc chain from the most
 * derived hook to TStyleHook, and come back as one flag that says whether the control still gets
 * them. The derived hooks update their own state first (mouse inside, part states of the scroll
 * bars, hot tab) and then call the inherited WndProc, where the painting messages are turned into
 * calls of the paint virtuals. Scroll bar geometry is not stored: each rectangle is worked out
 * anew from the control's size, the system metrics and the scroll info, and both hit testing and
 * drawing rest on the same functions. The class records at the top let a hook be created through a
 * plain function pointer.
 */
#include "platform/ui/StyleHooks.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "platform/ui/SystemServices.h"
#include "platform/ui/WindowMetrics.h"

namespace kx {

namespace {
// Each instantiation is an ordinary function, so its address fits the record of a hook class. The
// hook comes from a bare new, so whoever calls the function takes over ownership.
template <class THook>
TStyleHook* MakeHook(TWinControl* AControl) {
  return new THook(AControl);
}
const TStyleHookClassInfo gStyleHook{u"TStyleHook", &MakeHook<TStyleHook>};
const TStyleHookClassInfo gMouseTrackHook{u"TMouseTrackControlStyleHook", &MakeHook<TMouseTrackControlStyleHook>};
const TStyleHookClassInfo gScrollingHook{u"TScrollingStyleHook", &MakeHook<TScrollingStyleHook>};
const TStyleHookClassInfo gListBoxHook{u"TListBoxStyleHook", &MakeHook<TListBoxStyleHook>};
const TStyleHookClassInfo gTabControlHook{u"TTabControlStyleHook", &MakeHook<TTabControlStyleHook>};
}  // namespace

const TStyleHookClassInfo* TStyleHook::Class() { return &gStyleHook; }
const TStyleHookClassInfo* TMouseTrackControlStyleHook::Class() { return &gMouseTrackHook; }
const TStyleHookClassInfo* TScrollingStyleHook::Class() { return &gScrollingHook; }
const TStyleHookClassInfo* TListBoxStyleHook::Class() { return &gListBoxHook; }
const TStyleHookClassInfo* TTabControlStyleHook::Class() { return &gTabControlHook; }

bool TStyleHook::HandleMessage(TMessage& AMessage) {
  // A message the hook passes on reaches the control, not the hook again; other messages that
  // arrive meanwhile (a paint while a drop-down menu runs) still go through the hook.
  for (const TMessage* passed : fPassedOn)
    if (passed == &AMessage) return false;
  // WndProc only ever has to set the flag, so it is cleared here; otherwise the answer for the
  // previous message would stick to this one.
  fHandled = false;
  WndProc(AMessage);
  return fHandled;
}

namespace {
// A canvas on the message's context, with the control's font, let go when the painting ends.
template <class TPaint>
void PaintOn(TWinControl* AControl, WPARAM AContext, TPaint APaint) {
  // The context belongs to the sender of the message. The empty deleter lets the canvas hold it
  // through a shared pointer without destroying it when the canvas goes out of scope.
  TCanvas canvas(std::shared_ptr<TDeviceContext>(reinterpret_cast<HDC>(AContext), [](TDeviceContext*) {}));
  canvas.Font().Assign(&AControl->Font());
  APaint(canvas);
}
}  // namespace

// A case that returns before setting fHandled leaves the message to the control. That is how a
// hook with an override flag off, or a message without a usable context, falls back to the
// control's own painting.
void TStyleHook::WndProc(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_PAINT:
      if (!fOverridePaint || AMessage.WParam == 0) return;
      // When InternalPaint returns true the window is already drawn and Paint is skipped, but the
      // message counts as handled either way.
      if (!InternalPaint(reinterpret_cast<HDC>(AMessage.WParam)))
        PaintOn(fControl, AMessage.WParam, [this](TCanvas& ACanvas) { Paint(ACanvas); });
      AMessage.Result = 0;
      fHandled = true;
      return;
    case WM_ERASEBKGND:
      if (!fOverrideEraseBkgnd) return;
      // Without a context nothing is drawn, yet the message is still answered with 1, so the
      // control does not erase its background behind the hook's back.
      if (AMessage.WParam != 0) PaintOn(fControl, AMessage.WParam, [this](TCanvas& ACanvas) { PaintBackground(ACanvas); });
      AMessage.Result = 1;
      fHandled = true;
      return;
    case WM_NCPAINT:
      // The values 0 and 1 are not contexts; only a larger value is taken for one and drawn on.
      if (!fOverridePaintNC || AMessage.WParam <= 1) return;
      PaintOn(fControl, AMessage.WParam, [this](TCanvas& ACanvas) { PaintNC(ACanvas); });
      fHandled = true;
      return;
    default:
      return;
  }
}

void TStyleHook::DrawControlText(TCanvas& ACanvas, const TThemedElementDetails& ADetails, StringView AText,
                                 TRect& ARect, unsigned AFlags) {
  ACanvas.Font().Assign(&fControl->Font());
  TColor textColor = clNone;
  ACanvas.RequiredState();
  if (StyleServices().GetElementColor(ADetails, ecTextColor, textColor)) {
    // A disabled control takes the style's colour even when seFont is not among its style
    // elements. Otherwise the font keeps the control's own colour, and that is what the font
    // colour handed to DrawText then carries.
    if (!fControl->Enabled() || fControl->StyleElements().Contains(seFont)) ACanvas.Font().SetColor(textColor);
    ACanvas.RequiredState();
    StyleServices().DrawText(ACanvas.Handle(), ADetails, AText, ARect, TextFormatOf(AFlags), ACanvas.Font().Color());
  } else {
    StyleServices().DrawText(ACanvas.Handle(), ADetails, AText, ARect, TextFormatOf(AFlags));
  }
}

// The message's address goes on the stack for the length of the call, so HandleMessage recognises
// it if the control's WndProc offers it to the hook again. Calls nest, so the last one pushed is
// always the first one popped.
void TStyleHook::CallDefaultProc(TMessage& AMessage) {
  fPassedOn.push_back(&AMessage);
  try {
    fControl->WndProc(AMessage);
  } catch (...) {
    // The entry has to go on an exception too: a later message could occupy the same address and
    // would then be mistaken for one that was passed on.
    fPassedOn.pop_back();
    throw;
  }
  fPassedOn.pop_back();
  // This is set after the call because messages that arrive during it pass through HandleMessage,
  // which clears the same flag.
  fHandled = true;
}

// The flag changes before the virtual call, so an override of MouseEnter or MouseLeave already
// sees the new state. A repeated enter or leave is ignored, and the message goes on to the
// inherited handling in every case.
void TMouseTrackControlStyleHook::WndProc(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case CM_MOUSEENTER:
      if (!fMouseInControl) {
        fMouseInControl = true;
        MouseEnter();
      }
      break;
    case CM_MOUSELEAVE:
      if (fMouseInControl) {
        fMouseInControl = false;
        MouseLeave();
      }
      break;
    default:
      break;
  }
  TStyleHook::WndProc(AMessage);
}

TScrollingStyleHook::TScrollingStyleHook(TWinControl* AControl) : TMouseTrackControlStyleHook(AControl) {}

bool TScrollingStyleHook::VertScrollBarVisible() const {
  return fControl->HandleAllocated() && IsScrollBarVisible(fControl->Handle(), SB_VERT);
}

bool TScrollingStyleHook::HorzScrollBarVisible() const {
  return fControl->HandleAllocated() && IsScrollBarVisible(fControl->Handle(), SB_HORZ);
}

namespace {
// A bar's size at the density of the window it belongs to.
int BarMetric(TWinControl* AControl, int AIndex) {
  // A control without a window has no density of its own yet, so 96, the standard density, is
  // assumed.
  return GetSystemMetricsForDpi(AIndex, AControl->HandleAllocated() ? GetDpiForWindow(AControl->Handle()) : 96);
}
}  // namespace

// The bar takes the right edge of the bounds and stops above a visible horizontal bar. For a
// control of 200 by 100 with both bars 17 thick, the result is (183, 0, 200, 83). An empty
// rectangle stands for no bar, and the part functions below pass that on.
TRect TScrollingStyleHook::VertScrollRect() const {
  if (!VertScrollBarVisible()) return TRect{};
  const int bottom = fControl->Height() - (HorzScrollBarVisible() ? BarMetric(fControl, SM_CYHSCROLL) : 0);
  return Rect(fControl->Width() - BarMetric(fControl, SM_CXVSCROLL), 0, fControl->Width(), bottom);
}

TRect TScrollingStyleHook::VertUpButtonRect() const {
  TRect r = VertScrollRect();
  if (r.IsEmpty()) return TRect{};
  // The button is cut at the end of the bar when the bar is shorter than one button.
  r.Bottom = std::min(r.Bottom, r.Top + BarMetric(fControl, SM_CYVSCROLL));
  return r;
}

TRect TScrollingStyleHook::VertDownButtonRect() const {
  TRect r = VertScrollRect();
  if (r.IsEmpty()) return TRect{};
  r.Top = std::max(r.Top, r.Bottom - BarMetric(fControl, SM_CYVSCROLL));
  return r;
}

// The track is what remains between the buttons. In a bar 20 high with buttons of 17, the upper
// one ends at 17 and the lower one starts at 3, so no track is left and the result is empty, which
// also means no thumb.
TRect TScrollingStyleHook::VertTrackRect() const {
  TRect r = VertScrollRect();
  if (r.IsEmpty()) return TRect{};
  r.Top = VertUpButtonRect().Bottom;
  r.Bottom = VertDownButtonRect().Top;
  return r.Bottom <= r.Top ? TRect{} : r;
}

// With both bars visible each stops short of the other, which leaves the corner square to neither.
TRect TScrollingStyleHook::HorzScrollRect() const {
  if (!HorzScrollBarVisible()) return TRect{};
  const int right = fControl->Width() - (VertScrollBarVisible() ? BarMetric(fControl, SM_CXVSCROLL) : 0);
  return Rect(0, fControl->Height() - BarMetric(fControl, SM_CYHSCROLL), right, fControl->Height());
}

// For the horizontal bar, "up" is the left button and "down" the right one.
TRect TScrollingStyleHook::HorzUpButtonRect() const {
  TRect r = HorzScrollRect();
  if (r.IsEmpty()) return TRect{};
  r.Right = std::min(r.Right, r.Left + BarMetric(fControl, SM_CXHSCROLL));
  return r;
}

TRect TScrollingStyleHook::HorzDownButtonRect() const {
  TRect r = HorzScrollRect();
  if (r.IsEmpty()) return TRect{};
  r.Left = std::max(r.Left, r.Right - BarMetric(fControl, SM_CXHSCROLL));
  return r;
}

TRect TScrollingStyleHook::HorzTrackRect() const {
  TRect r = HorzScrollRect();
  if (r.IsEmpty()) return TRect{};
  r.Left = HorzUpButtonRect().Right;
  r.Right = HorzDownButtonRect().Left;
  return r.Right <= r.Left ? TRect{} : r;
}

// The thumb is as long as the page is of the range (at least the system's thumb size) and
// stands where the position is between the least and the greatest position.
TRect TScrollingStyleHook::SliderRect(int ABar, const TRect& ATrack) const {
  if (ATrack.IsEmpty()) return TRect{};
  const bool vertical = ABar == SB_VERT;
  // Where the style's bar lies on the kernel's, the thumb is the kernel's: a press hits what is
  // drawn, and a dragged thumb stays under the pointer.
  if (TScrollBarLayout layout; GetScrollBarLayout(fControl->Handle(), ABar, layout)) {
    const TRect kernelTrack = vertical ? Rect(layout.Bar.Left, layout.LineUp.Bottom, layout.Bar.Right, layout.LineDown.Top)
                                       : Rect(layout.LineUp.Right, layout.Bar.Top, layout.LineDown.Left, layout.Bar.Bottom);
    // All four edges have to agree. If the tracks differ at all, the kernel's thumb would not fit
    // the one given here, and the thumb is calculated below instead.
    if (kernelTrack == ATrack) return layout.Thumb;
  }
  TScrollInfo info;
  info.fMask = SIF_ALL;
  GetScrollInfo(fControl->Handle(), ABar, info);
  const int length = vertical ? ATrack.Height() : ATrack.Width();
  // Both ends belong to the range, so 0 to 99 makes 100. A page that covers the whole range leaves
  // nothing to scroll and gives no thumb; a page of 0 means no page size is known and gets the
  // smallest thumb.
  const int range = info.nMax - info.nMin + 1;
  if (range <= 0 || (info.nPage != 0 && static_cast<int>(info.nPage) >= range)) return TRect{};
  const int minimum = BarMetric(fControl, vertical ? SM_CYVTHUMB : SM_CXHTHUMB);
  // The product is formed in 64 bits because track length times page can exceed an int. With a
  // track of 166, a range of 100 and a page of 20 the thumb is 33 long.
  int thumb = info.nPage == 0 ? minimum : static_cast<int>(static_cast<long long>(length) * info.nPage / range);
  // The track length has the last word, so a short track gets a thumb that fills it rather than
  // one that sticks out.
  thumb = std::min(std::max(thumb, minimum), length);
  // This is the number of steps between the first and last reachable position; a page of 0 counts
  // as 1. Going on with the example there are 80 steps, and position 40 puts the thumb at (166 -
  // 33) * 40 / 80 = 66 from the start of the track.
  const int positions = range - static_cast<int>(std::max(info.nPage, 1u));
  // A thumb the kernel drags stands where it is dragged to, whether or not the control follows it
  // before the release.
  int pos = info.nPos;
  // The dragged position is held within the reachable ones. The inner max keeps the upper bound
  // from falling below nMin, which std::clamp requires.
  if (int dragged = 0; ScrollThumbDragged(fControl->Handle(), ABar, dragged))
    pos = std::clamp(dragged, info.nMin, info.nMin + std::max(positions, 0));
  const int offset =
      positions <= 0 ? 0 : static_cast<int>(static_cast<long long>(length - thumb) * (pos - info.nMin) / positions);
  TRect r = ATrack;
  if (vertical) {
    r.Top += offset;
    r.Bottom = r.Top + thumb;
  } else {
    r.Left += offset;
    r.Right = r.Left + thumb;
  }
  return r;
}

TRect TScrollingStyleHook::VertSliderRect() const { return SliderRect(SB_VERT, VertTrackRect()); }
TRect TScrollingStyleHook::HorzSliderRect() const { return SliderRect(SB_HORZ, HorzTrackRect()); }

int TScrollingStyleHook::VertThumbOffset() const {
  // No thumb and a thumb at the very start both give 0; callers that must tell them apart have to
  // look at the slider rectangle.
  const TRect slider = VertSliderRect();
  return slider.IsEmpty() ? 0 : slider.Top - VertTrackRect().Top;
}

int TScrollingStyleHook::HorzThumbOffset() const {
  const TRect slider = HorzSliderRect();
  return slider.IsEmpty() ? 0 : slider.Left - HorzTrackRect().Left;
}

// The client messages carry client points; the states are kept in window points.
TPoint TScrollingStyleHook::WindowPointOf(LPARAM AClientPoint) const {
  const TRect edges = fControl->NonClientEdges();
  return Point(LParamX(AClientPoint) + edges.Left, LParamY(AClientPoint) + edges.Top);
}

// All six states are worked out from a single point in window coordinates. Callers pass (-1, -1),
// which lies outside every bar, to put all parts back to normal, or to disabled when the control
// is disabled.
void TScrollingStyleHook::UpdateStates(TPoint APoint, bool APressed) {
  auto pick = [&](const TRect& ARect, TThemedScrollBar ANormal) {
    // Normal, hot, pressed and disabled follow each other in the enumeration.
    if (!fControl->Enabled()) return static_cast<TThemedScrollBar>(ANormal + 3);
    if (!ARect.Contains(APoint)) return ANormal;
    return static_cast<TThemedScrollBar>(ANormal + (APressed ? 2 : 1));
  };
  const TThemedScrollBar before[] = {fVertUpState, fVertDownState, fVertSliderState,
                                     fHorzUpState, fHorzDownState, fHorzSliderState};
  fVertUpState = pick(VertUpButtonRect(), tsArrowBtnUpNormal);
  fVertDownState = pick(VertDownButtonRect(), tsArrowBtnDownNormal);
  fVertSliderState = pick(VertSliderRect(), tsThumbBtnVertNormal);
  fHorzUpState = pick(HorzUpButtonRect(), tsArrowBtnLeftNormal);
  fHorzDownState = pick(HorzDownButtonRect(), tsArrowBtnRightNormal);
  fHorzSliderState = pick(HorzSliderRect(), tsThumbBtnHorzNormal);
  // The bars show the states they now have: a thumb let go under the pointer is drawn hot, and
  // drawn at rest as soon as the pointer moves off it onto the client area, which repaints
  // nothing of the frame by itself.
  const TThemedScrollBar after[] = {fVertUpState, fVertDownState, fVertSliderState,
                                    fHorzUpState, fHorzDownState, fHorzSliderState};
  // Painting only on a change matters because PaintScroll invalidates the whole window, and this
  // runs on mouse moves.
  if (!std::equal(std::begin(before), std::end(before), std::begin(after))) PaintScroll();
}

// The cases only keep the hook's states and position up to date. None of them marks the message
// handled, so the control still receives it and does the actual scrolling.
void TScrollingStyleHook::WndProc(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCLBUTTONUP: {
      // The bars' own messages carry screen points; the states are kept in window points.
      const TPoint client = fControl->ScreenToClient(Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam)));
      const TRect edges = fControl->NonClientEdges();
      const TPoint at = Point(client.X + edges.Left, client.Y + edges.Top);
      // The second press of a quick pair arrives as a double click instead of a button-down, so it
      // has to count as a press as well.
      const bool pressed = AMessage.Msg == WM_NCLBUTTONDOWN || AMessage.Msg == WM_NCLBUTTONDBLCLK;
      // This is read before UpdateStates changes the states. A move carries no pressed flag here,
      // so updating during a drag would turn the pressed thumb hot or normal; moves are therefore
      // skipped until another button message comes.
      const bool wasThumb = fVertSliderState == tsThumbBtnVertPressed || fHorzSliderState == tsThumbBtnHorzPressed;
      if (AMessage.Msg != WM_NCMOUSEMOVE || !wasThumb) UpdateStates(at, pressed);
      // A thumb pressed on the bar starts from the position it shows.
      if (pressed && !wasThumb &&
          (fVertSliderState == tsThumbBtnVertPressed || fHorzSliderState == tsThumbBtnHorzPressed)) {
        TScrollInfo info;
        info.fMask = SIF_ALL;
        GetScrollInfo(fControl->Handle(), fVertSliderState == tsThumbBtnVertPressed ? SB_VERT : SB_HORZ, info);
        fScrollPos = static_cast<float>(info.nPos);
      }
      break;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      FollowThumb(AMessage);
      break;
    case WM_MOUSEMOVE: {
      const TPoint at = WindowPointOf(AMessage.LParam);
      // While a thumb is dragged it stays pressed, and the position follows the mouse.
      if ((AMessage.WParam & MK_LBUTTON) != 0 &&
          (fVertSliderState == tsThumbBtnVertPressed || fHorzSliderState == tsThumbBtnHorzPressed)) {
        const bool vertical = fVertSliderState == tsThumbBtnVertPressed;
        const TRect track = vertical ? VertTrackRect() : HorzTrackRect();
        const TRect slider = vertical ? VertSliderRect() : HorzSliderRect();
        TScrollInfo info;
        info.fMask = SIF_ALL;
        GetScrollInfo(fControl->Handle(), vertical ? SB_VERT : SB_HORZ, info);
        const int thumb = vertical ? slider.Height() : slider.Width();
        const int length = (vertical ? track.Height() : track.Width()) - thumb;
        const int positions = info.nMax - info.nMin + 1 - static_cast<int>(std::max(info.nPage, 1u));
        // Half the thumb is taken off so that its middle follows the pointer. With the track at
        // 17, 149 long, a thumb of 29 and 80 steps, a pointer at 91 gives 91 - 17 - 14 = 60, and
        // 60 * 80 / 120 is position 40.
        const int offset = (vertical ? at.Y - track.Top : at.X - track.Left) - thumb / 2;
        // Without room to move or positions to reach, the last position stays and the division by
        // zero is avoided.
        if (length > 0 && positions > 0) {
          const float pos = static_cast<float>(info.nMin) + static_cast<float>(offset) * positions / length;
          // The pointer may be dragged past either end of the track, so the result is limited to
          // the reachable positions.
          fScrollPos = std::min(std::max(pos, static_cast<float>(info.nMin)), static_cast<float>(info.nMin + positions));
        }
        // Leaving here skips UpdateStates, which would release the thumb as soon as the pointer
        // strays off it.
        break;
      }
      UpdateStates(at, (AMessage.WParam & MK_LBUTTON) != 0);
      break;
    }
    case WM_LBUTTONDOWN:
      UpdateStates(WindowPointOf(AMessage.LParam), true);
      if (fVertSliderState == tsThumbBtnVertPressed || fHorzSliderState == tsThumbBtnHorzPressed) {
        TScrollInfo info;
        info.fMask = SIF_ALL;
        GetScrollInfo(fControl->Handle(), fVertSliderState == tsThumbBtnVertPressed ? SB_VERT : SB_HORZ, info);
        fScrollPos = static_cast<float>(info.nPos);
      }
      break;
    case WM_LBUTTONUP:
      UpdateStates(WindowPointOf(AMessage.LParam), false);
      break;
    case CM_ENABLEDCHANGED:
      // No pointer position comes with this message, so every part is simply set to disabled or
      // normal.
      UpdateStates(Point(-1, -1), false);
      break;
    default:
      break;
  }
  TMouseTrackControlStyleHook::WndProc(AMessage);
}

void TScrollingStyleHook::FollowThumb(const TMessage& AMessage) {
  // The low word holds the scroll code and the high word the position, so the position read below
  // lies between 0 and 65535.
  const auto code = static_cast<int>(AMessage.WParam & 0xFFFF);
  if (code != SB_THUMBTRACK && code != SB_THUMBPOSITION) return;
  const bool pressed = AMessage.Msg == WM_HSCROLL ? fHorzSliderState == tsThumbBtnHorzPressed
                                                  : fVertSliderState == tsThumbBtnVertPressed;
  if (pressed) fScrollPos = static_cast<float>((AMessage.WParam >> 16) & 0xFFFF);
}

void TScrollingStyleHook::PaintScroll() {
  if (fControl->HandleAllocated()) fControl->Invalidate();
}

// The window's own frame painting may include its bars, so it has to come first; the style's bars
// are then drawn over it.
void TScrollingStyleHook::PaintNC(TCanvas& ACanvas) {
  DrawBorder(ACanvas);
  HDC context = ACanvas.Handle();
  DrawHorzScroll(context);
  DrawVertScroll(context);
}

void TScrollingStyleHook::DrawBorder(TCanvas& ACanvas) {
  // The message is passed on through CallDefaultProc rather than sent afresh: its address is then
  // on the stack, and HandleMessage does not lead it back into PaintNC without end.
  TMessage message = MakeMessage(WM_NCPAINT, reinterpret_cast<WPARAM>(ACanvas.Handle()), 0);
  CallDefaultProc(message);
}

void TScrollingStyleHook::MouseLeave() {
  UpdateStates(Point(-1, -1), false);
  TMouseTrackControlStyleHook::MouseLeave();
}

// ---- TTabControlStyleHook ----

TTabControlStyleHook::TTabControlStyleHook(TWinControl* AControl) : TMouseTrackControlStyleHook(AControl) {
  fOverridePaint = true;
  fOverrideEraseBkgnd = true;
}

// The accessors ask the control anew each time and fall back to neutral answers when it has no
// strip: no tabs, none selected, tabs on top, the full client area.
int TTabControlStyleHook::TabCount() const { return Source() != nullptr ? Source()->TabStripCount() : 0; }
TRect TTabControlStyleHook::TabRect(int AIndex) const {
  return Source() != nullptr ? Source()->TabStripRect(AIndex) : TRect{};
}
int TTabControlStyleHook::TabIndex() const { return Source() != nullptr ? Source()->TabStripSelected() : -1; }
TTabPosition TTabControlStyleHook::TabPosition() const {
  return Source() != nullptr ? Source()->TabStripPosition() : tpTop;
}
TRect TTabControlStyleHook::DisplayRect() const {
  return Source() != nullptr ? Source()->TabStripDisplayRect() : fControl->ClientRect();
}
TCustomImageList* TTabControlStyleHook::Images() const {
  return Source() != nullptr ? Source()->TabStripImages() : nullptr;
}

void TTabControlStyleHook::WndProc(TMessage& AMessage) {
  if (AMessage.Msg == WM_MOUSEMOVE && Source() != nullptr) {
    const int hot = Source()->TabStripIndexAt(LParamX(AMessage.LParam), LParamY(AMessage.LParam));
    // Moving within one tab repaints nothing; only a change of the hot tab does.
    if (hot != fHotTabIndex) {
      fHotTabIndex = hot;
      Invalidate();
    }
  }
  TMouseTrackControlStyleHook::WndProc(AMessage);
}

void TTabControlStyleHook::MouseLeave() {
  // This is cleared first because the inherited method invalidates the control, and the repaint
  // must no longer find a hot tab.
  fHotTabIndex = -1;
  TMouseTrackControlStyleHook::MouseLeave();
}

void TTabControlStyleHook::PaintBackground(TCanvas& ACanvas) {
  ACanvas.Brush().SetStyle(bsSolid);
  ACanvas.Brush().SetColor(StyleServices().GetSystemColor(clBtnFace));
  ACanvas.FillRect(fControl->ClientRect());
  TRect pane = DisplayRect();
  // The pane is drawn 2 pixels beyond the page area on each side, so its border lies around the
  // pages and not under them.
  pane = Rect(pane.Left - 2, pane.Top - 2, pane.Right + 2, pane.Bottom + 2);
  StyleServices().DrawElement(ACanvas.Handle(), StyleServices().GetElementDetails(ttPane), pane);
}

void TTabControlStyleHook::Paint(TCanvas& ACanvas) {
  PaintBackground(ACanvas);
  const int selected = TabIndex();
  for (int i = 0; i < TabCount(); ++i)
    if (i != selected) DrawTab(ACanvas, i);
  // The selected tab is drawn larger than its rectangle, over the edges of its neighbours, so they
  // have to be there already. The check keeps out -1 and an index beyond the tabs.
  if (selected >= 0 && selected < TabCount()) DrawTab(ACanvas, selected);
  if (Source() != nullptr) Source()->TabStripPaintScrollArrows(ACanvas);
}

void TTabControlStyleHook::DrawTab(TCanvas& ACanvas, int AIndex) {
  TRect r = TabRect(AIndex);
  if (r.Left < 0) return;
  const bool selected = AIndex == TabIndex();
  // The first match wins: selected comes before hot, and hot before disabled.
  const TThemedTab kind = selected                   ? ttTabItemSelected
                          : AIndex == fHotTabIndex   ? ttTabItemHot
                          : !fControl->Enabled()     ? ttTabItemDisabled
                                                     : ttTabItemNormal;
  if (selected) r = Rect(r.Left - 2, r.Top - 2, r.Right + 2, r.Bottom);
  const TThemedElementDetails details = StyleServices().GetElementDetails(kind);
  StyleServices().DrawElement(ACanvas.Handle(), details, r);
  TRect text = r;
  TCustomImageList* images = Images();
  const int image = Source() != nullptr ? Source()->TabStripImageIndex(AIndex) : -1;
  // An index outside the list leaves the tab with its caption alone.
  if (images != nullptr && image >= 0 && image < images->Count()) {
    // The icon stands 3 pixels in and is centred in height: in a tab 24 high, a 16 pixel image
    // starts 4 below the top. The caption is then centred in what remains to the right of it.
    const TRect icon = Bounds(r.Left + 3, r.Top + (r.Height() - images->Height()) / 2, images->Width(), images->Height());
    StyleServices().DrawIcon(ACanvas.Handle(), details, icon, *images, image);
    text.Left = icon.Right;
  }
  ACanvas.Brush().SetStyle(bsClear);
  DrawControlText(ACanvas, details, Source() != nullptr ? Source()->TabStripCaption(AIndex) : String(), text,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The keyboard's focus on the selected tab, unless the cues are hidden.
  if (selected && ShowsFocus(*fControl)) {
    const int inset = ScaleForDpi(3, fControl->HandleAllocated() ? GetDpiForWindow(fControl->Handle()) : 96);
    ACanvas.Brush().SetStyle(bsSolid);
    ACanvas.DrawFocusRect(Rect(r.Left + inset, r.Top + inset, r.Right - inset, r.Bottom - inset));
  }
}

}  // namespace kx
