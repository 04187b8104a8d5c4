/*
 * Implements simple standard controls: a timer, panels, an image, a splitter, a bevel, group boxes
 * with their style hook, and a radio group. The visual ones share a pattern: setters store a value
 * and invalidate or lay out again, and Paint later draws from the stored state. Containers shrink
 * the client rectangle in AdjustClientRect, so their children stay off the border that Paint
 * draws. The splitter keeps its drag state from MouseDown through MouseMove to MouseUp. The radio
 * group owns one button per item, and a user's choice travels from the button through ButtonChosen
 * to SetItemIndex, which updates all buttons and then raises Click.
 */
#include "platform/ui/ExtCtrls.h"

#include <algorithm>

#include "platform/gfx/Themes.h"
#include "platform/ui/StdCtrls.h"

namespace kx {

namespace {
// Interval is an unsigned 32-bit value. Published as a signed 64-bit one, an interval above
// 2147483647 stays positive.
PTypeInfo CardinalTypeInfo() { return TypeInfoOf<std::int64_t>(); }
}  // namespace

// The static local is built on the first call and lives to the end of the process, so the address
// of a class's info can serve as the parent link of its descendants.
const TClassInfo& TTimer::StaticClassInfo() {
  static const TClassInfo info(u"TTimer", &TComponent::StaticClassInfo(),
                               {Published(u"Enabled", &TTimer::Enabled, &TTimer::SetEnabled),
                                Published(u"Interval", &TTimer::Interval, &TTimer::SetInterval, CardinalTypeInfo())});
  return info;
}

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  // The callback captures this, so the window must not outlive the timer; the destructor frees it.
  fWindow = AllocateHWnd([this](TMessage& AMessage) {
    if (AMessage.Msg == WM_TIMER) {
      Timer();
      AMessage.Result = 0;
    }
  });
}

// The order matters: with fEnabled cleared first, a WM_TIMER that still arrives during teardown
// does not reach the handler, and the timer is killed while the window it belongs to still exists.
TTimer::~TTimer() {
  fEnabled = false;
  KillTimer(fWindow, 1);
  DeallocateHWnd(fWindow);
}

// The one place that arms the timer. It first drops the running one, so each call starts a full
// new period, and it arms again only when there is an interval, the timer is enabled and a handler
// is assigned. An interval of 0 therefore means stopped, even while Enabled is true.
void TTimer::UpdateTimer() {
  KillTimer(fWindow, 1);
  if (fInterval != 0 && fEnabled && fOnTimer) SetTimer(fWindow, 1, fInterval);
}

void TTimer::SetEnabled(bool AValue) {
  if (fEnabled == AValue) return;
  fEnabled = AValue;
  UpdateTimer();
}

void TTimer::SetInterval(std::uint32_t AValue) {
  if (fInterval == AValue) return;
  fInterval = AValue;
  UpdateTimer();
}

// A handler is one of the conditions for running, so assigning one can start the timer and
// clearing it stops it. There is no check for an equal value: assigning the same handler again
// restarts the period.
void TTimer::SetOnTimer(const TNotifyEvent& AValue) {
  fOnTimer = AValue;
  UpdateTimer();
}

// The check covers a WM_TIMER that is delivered after SetEnabled(false) has already killed the
// timer.
void TTimer::Timer() {
  if (fEnabled) fOnTimer(this);
}

// TCustomPanel

const TClassInfo& TCustomPanel::StaticClassInfo() {
  static const TClassInfo info(u"TCustomPanel", &TCustomControl::StaticClassInfo(), {Published(u"Caption", &TControl::Caption, &TControl::SetCaption)});
  return info;
}

const TClassInfo& TPanel::StaticClassInfo() {
  static const TClassInfo info(u"TPanel", &TCustomPanel::StaticClassInfo());
  return info;
}

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  fControlStyle.Include(csAcceptsControls);
  SetBevelInner(bvNone);
  SetBevelOuter(bvRaised);
  SetColor(clBtnFace);
  SetBounds(0, 0, 185, 41);
}

int TCustomPanel::BevelsWidth() const {
  // A bevel kind draws the bevels in the frame instead; the panel then draws none of its own.
  if (BevelKind() != bkNone) return 0;
  // Each bevel that is not bvNone takes BevelWidth pixels on every side. With BevelWidth 2 and
  // both bevels set this is (1 + 1) * 2 = 4; with the constructor's raised outer bevel alone it is
  // 2.
  return ((BevelOuter() != bvNone ? 1 : 0) + (BevelInner() != bvNone ? 1 : 0)) * BevelWidth();
}

// Takes off the same width that Paint uses up with its bevel rings, so aligned children do not
// cover them. The two must change together.
void TCustomPanel::AdjustClientRect(TRect& ARect) {
  TCustomControl::AdjustClientRect(ARect);
  const int inset = BevelsWidth();
  ARect = Rect(ARect.Left + inset, ARect.Top + inset, ARect.Right - inset, ARect.Bottom - inset);
}

void TCustomPanel::Paint() {
  TCanvas& canvas = Canvas();
  const TRect client = ClientRect();
  canvas.Brush().SetColor(Color());
  canvas.FillRect(client);
  // What is left inside the bevels drawn so far. Each pass of the inner loop draws one ring a
  // pixel wide and shrinks it by one on each side: a 185 by 41 panel with one bevel of width 1
  // ends with (1, 1, 184, 40).
  TRect edge = client;
  // The outer bevel must come first, as the inner one is drawn in the rectangle the outer leaves.
  for (TBevelCut cut : {BevelOuter(), BevelInner()}) {
    if (cut == bvNone || BevelKind() != bkNone) continue;
    for (int i = 0; i < BevelWidth(); ++i) {
      // Light falls from the top left: a raised bevel has its left and top edges bright and the
      // other two dark, and any other cut that gets here swaps the two.
      const TColor light = cut == bvRaised ? clBtnHighlight : clBtnShadow;
      const TColor dark = cut == bvRaised ? clBtnShadow : clBtnHighlight;
      canvas.Pen().SetColor(light);
      canvas.MoveTo(edge.Left, edge.Bottom - 1);
      canvas.LineTo(edge.Left, edge.Top);
      canvas.LineTo(edge.Right - 1, edge.Top);
      canvas.Pen().SetColor(dark);
      canvas.LineTo(edge.Right - 1, edge.Bottom - 1);
      canvas.LineTo(edge.Left, edge.Bottom - 1);
      edge = Rect(edge.Left + 1, edge.Top + 1, edge.Right - 1, edge.Bottom - 1);
    }
  }
  if (!ShowCaption) return;
  canvas.Font().Assign(&Font());
  // A clear brush keeps the text from painting a background box over the filled panel.
  canvas.Brush().SetStyle(bsClear);
  const String caption = Caption();
  const int width = canvas.TextWidth(caption);
  // Left and right alignment keep 2 pixels off the inner bevel edge. Centring uses the whole
  // client width, which gives the same middle because the bevels are equally wide on both sides.
  const int x = fAlignment == taLeftJustify    ? edge.Left + 2
                : fAlignment == taRightJustify ? edge.Right - 2 - width
                                               : (client.Width() - width) / 2;
  const int height = canvas.TextHeight(caption);
  const int y = fVerticalAlignment == taAlignTop      ? edge.Top + 2
                : fVerticalAlignment == taAlignBottom ? edge.Bottom - 2 - height
                                                      : (client.Height() - height) / 2;
  canvas.TextOut(x, y, caption);
}

// TImage

const TClassInfo& TImage::StaticClassInfo() {
  static const TClassInfo info(u"TImage", &TGraphicControl::StaticClassInfo());
  return info;
}

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), fPicture(std::make_unique<TPicture>()) {
  SetBounds(0, 0, 105, 105);
  fPicture->OnChange = TNotifyEvent::Of<&TImage::PictureChanged>(this);
}

// The picture is a member and is destroyed after this body has run. Without the handler cleared, a
// change it reports while going away would call into an image already being torn down.
TImage::~TImage() { fPicture->OnChange = nullptr; }

// The size is adjusted before the repaint is asked for, so the next Paint works with the new
// bounds.
void TImage::PictureChanged(void*) {
  if (AutoSize()) AdjustSize();
  Invalidate();
}

void TImage::SetStretch(bool AValue) {
  fStretch = AValue;
  Invalidate();
}

void TImage::SetCenter(bool AValue) {
  fCenter = AValue;
  Invalidate();
}

void TImage::SetProportional(bool AValue) {
  fProportional = AValue;
  Invalidate();
}

void TImage::SetTransparent(bool AValue) {
  fTransparent = AValue;
  if (TGraphic* graphic = fPicture->Graphic()) graphic->SetTransparent(AValue);
  Invalidate();
}

// An empty picture leaves the bounds as they are; otherwise clearing the picture would shrink the
// control to nothing.
void TImage::AdjustSize() {
  if (!AutoSize() || fPicture->Width() <= 0 || fPicture->Height() <= 0) return;
  SetBounds(Left(), Top(), fPicture->Width(), fPicture->Height());
}

// Computes where the picture goes, in the control's own coordinates. Stretch fits it to the
// control in either direction, while Proportional alone only shrinks a picture that is too large
// and leaves a smaller one at its own size. With neither, the picture keeps its size.
TRect TImage::DestRect() const {
  int width = fPicture->Width();
  int height = fPicture->Height();
  const int client = Width();
  const int clientHeight = Height();
  if (fStretch || (fProportional && (width > client || height > clientHeight))) {
    if (fProportional && width > 0 && height > 0) {
      // Compares the aspect ratios by cross-multiplying, in 64 bits so that large sizes do not
      // overflow. A 200 by 200 picture in a 100 by 50 control gives 20000 > 10000: the height is
      // the limit, and the result is 200 * 50 / 200 = 50 wide and 50 high.
      if (static_cast<long long>(client) * height > static_cast<long long>(clientHeight) * width) {
        width = static_cast<int>(static_cast<long long>(width) * clientHeight / height);
        height = clientHeight;
      } else {
        height = static_cast<int>(static_cast<long long>(height) * client / width);
        width = client;
      }
    } else {
      width = client;
      height = clientHeight;
    }
  }
  TRect r = Rect(0, 0, width, height);
  // For a picture larger than the control the offsets are negative, so its middle stays in view:
  // 200 pixels in a width of 100 start at -50.
  if (fCenter) r = Bounds((client - width) / 2, (clientHeight - height) / 2, width, height);
  return r;
}

void TImage::Paint() {
  TGraphic* graphic = fPicture->Graphic();
  if (graphic == nullptr || graphic->Empty()) return;
  Canvas().StretchDraw(DestRect(), *graphic);
}

// TSplitter

const TClassInfo& TSplitter::StaticClassInfo() {
  static const TClassInfo info(u"TSplitter", &TGraphicControl::StaticClassInfo(),
                               {Published(u"AutoSnap", &TSplitter::AutoSnap, &TSplitter::SetAutoSnap),
                                Published(u"Beveled", &TSplitter::Beveled, &TSplitter::SetBeveled),
                                Published(u"MinSize", &TSplitter::MinSize, &TSplitter::SetMinSize)});
  return info;
}

TSplitter::TSplitter(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetAlign(alLeft);
  SetWidth(3);
}

void TSplitter::SetBeveled(bool AValue) {
  fBeveled = AValue;
  Invalidate();
}

// True when the bar itself lies across the parent from left to right; dragging it then changes
// heights instead of widths.
bool TSplitter::Horizontal() const { return Align() == alTop || Align() == alBottom; }

// Finds the control a drag resizes: the first visible sibling with the splitter's own alignment
// whose edge touches it exactly. A left-aligned splitter at Left 120 takes the control whose Right
// is 120. A gap of even one pixel yields nil, and then MouseDown starts no drag.
TControl* TSplitter::ResizeControl() const {
  TWinControl* parent = Parent();
  if (parent == nullptr) return nullptr;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* control = parent->Controls(i);
    if (control == this || !control->Visible() || control->Align() != Align()) continue;
    const TRect r = control->BoundsRect();
    switch (Align()) {
      case alLeft:
        if (r.Right == Left()) return control;
        break;
      case alRight:
        if (r.Left == Left() + Width()) return control;
        break;
      case alTop:
        if (r.Bottom == Top()) return control;
        break;
      case alBottom:
        if (r.Top == Top() + Height()) return control;
        break;
      default:
        break;
    }
  }
  return nullptr;
}

void TSplitter::Dispatch(TMessage& AMessage) {
  TGraphicControl::Dispatch(AMessage);
  if (AMessage.Msg == CM_MOUSEENTER && AMessage.LParam == 0) MouseEnter();
  if (AMessage.Msg == CM_MOUSELEAVE && AMessage.LParam == 0) MouseLeave();
}

void TSplitter::Paint() {
  TCanvas& canvas = Canvas();
  TRect r = ClientRect();
  canvas.Brush().SetColor(Color());
  canvas.FillRect(r);
  // The rectangle is made longer than the splitter so that the short ends of both frames fall
  // outside it and only the long lines show. For a vertical bar 3 by 100, the inflated (1, -2, 2,
  // 102) is moved to (2, -1, 3, 103), a bright line at x = 2, and then to (0, -3, 1, 101), a dark
  // line at x = 0.
  if (fBeveled) {
    if (Horizontal())
      r.Inflate(2, -1);
    else
      r.Inflate(-1, 2);
    r.Offset(1, 1);
    canvas.Brush().SetColor(clBtnHighlight);
    canvas.FrameRect(r);
    r.Offset(-2, -2);
    canvas.Brush().SetColor(clBtnShadow);
    canvas.FrameRect(r);
  }
  OnPaint(this);
}

// Turns a pointer position into a size for fControl without changing anything. It works from the
// size and point stored by MouseDown, not from the last move, so errors do not add up over a drag.
int TSplitter::NewSize(TPoint AScreenPoint) const {
  int delta = Horizontal() ? AScreenPoint.Y - fDownAt.Y : AScreenPoint.X - fDownAt.X;
  // A control on the right or bottom grows when the pointer moves towards the left or top.
  if (Align() == alRight || Align() == alBottom) delta = -delta;
  int size = fDownSize + delta;
  // The other side keeps MinSize too: what the parent has left beside the resized control.
  if (TWinControl* parent = Parent()) {
    const int room = Horizontal() ? parent->ClientHeight() : parent->ClientWidth();
    int others = 0;
    for (int i = 0; i < parent->ControlCount(); ++i) {
      TControl* control = parent->Controls(i);
      // The splitter itself is counted among the others, since only fControl and hidden controls
      // are left out. A client-aligned control is not counted either, as it takes the space that
      // remains.
      if (control == fControl || !control->Visible()) continue;
      const bool across = Horizontal() ? (control->Align() == alTop || control->Align() == alBottom)
                                       : (control->Align() == alLeft || control->Align() == alRight);
      if (across) others += Horizontal() ? control->Height() : control->Width();
    }
    // With 400 pixels of room, a splitter of 3 and a MinSize of 30, the control can grow to 400 -
    // 3 - 30 = 367. This limit comes before the minimum below, so in a parent too small for both
    // sides the minimum has the last word.
    size = std::min(size, std::max(0, room - others - fMinSize));
  }
  // With AutoSnap a size under half of MinSize collapses the control to 0. For MinSize 30, a size
  // of 14 becomes 0 and a size of 20 becomes 30; without AutoSnap both become 30.
  if (size < fMinSize) size = fAutoSnap && size < fMinSize / 2 ? 0 : fMinSize;
  return std::max(0, size);
}

void TSplitter::ApplySize(int ASize) {
  if (fControl == nullptr) return;
  if (Horizontal())
    fControl->SetHeight(ASize);
  else
    fControl->SetWidth(ASize);
  OnMoved(this);
}

void TSplitter::MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  TGraphicControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft) return;
  // A non-null fControl is what marks a drag in progress: MouseMove and MouseUp do nothing without
  // it, and MouseUp clears it.
  fControl = ResizeControl();
  if (fControl == nullptr) return;
  // Kept in screen coordinates, because client coordinates would shift under the pointer whenever
  // the splitter moves during the drag.
  fDownAt = ClientToScreen(Point(X, Y));
  fDownSize = Horizontal() ? fControl->Height() : fControl->Width();
}

void TSplitter::MouseMove(TShiftState AShift, int X, int Y) {
  TGraphicControl::MouseMove(AShift, X, Y);
  // Only rsUpdate resizes while the mouse moves. With the other styles the size is applied once,
  // in MouseUp.
  if (fControl == nullptr || fResizeStyle != rsUpdate) return;
  const int size = NewSize(ClientToScreen(Point(X, Y)));
  if (size != (Horizontal() ? fControl->Height() : fControl->Width())) ApplySize(size);
}

void TSplitter::MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  TGraphicControl::MouseUp(AButton, AShift, X, Y);
  if (AButton != mbLeft || fControl == nullptr) return;
  const int size = NewSize(ClientToScreen(Point(X, Y)));
  // An unchanged size is not applied, so a click without a drag does not raise OnMoved.
  if (size != (Horizontal() ? fControl->Height() : fControl->Width())) ApplySize(size);
  fControl = nullptr;
}

// TBevel

const TClassInfo& TBevel::StaticClassInfo() {
  static const TClassInfo info(u"TBevel", &TGraphicControl::StaticClassInfo());
  return info;
}

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {
  fControlStyle.Include(csReplicatable);
  SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape AValue) {
  fShape = AValue;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle AValue) {
  fStyle = AValue;
  Invalidate();
}

void TBevel::Paint() {
  TCanvas& canvas = Canvas();
  const int w = Width();
  const int h = Height();
  // A spacer is visible only in the designer, as a dotted outline; at run time it reaches the
  // switch below and draws nothing.
  if (ComponentState().Contains(csDesigning) && fShape == bsSpacer) {
    canvas.Pen().SetStyle(psDot);
    canvas.Pen().SetMode(pmXor);
    canvas.Pen().SetColor(clDesignOutline);
    canvas.Brush().SetStyle(bsClear);
    canvas.Rectangle(0, 0, w, h);
    return;
  }
  canvas.Pen().SetWidth(1);
  TColor shadow = clBtnShadow;
  TColor highlight = clBtnHighlight;
  TCustomStyleServices& style = StyleServices();
  // A custom style supplies its own colours only if the control lets styles draw its border;
  // otherwise the plain button colours stay.
  if (style.Enabled() && !style.IsSystemStyle() && StyleElements().Contains(seBorder)) {
    shadow = style.GetSystemColor(clBtnShadow);
    highlight = style.GetSystemColor(clBtnHighlight);
  }
  TColor first = fStyle == bsLowered ? shadow : highlight;
  TColor second = fStyle == bsLowered ? highlight : shadow;
  // Draws the left and top sides in A and the right and bottom sides in B. R and Bt are the
  // coordinates of the last lines, not one past them, hence the w - 1 and h - 1 of the callers.
  auto box = [&](TColor A, TColor B, int L, int T, int R, int Bt) {
    canvas.Pen().SetColor(A);
    canvas.Polyline({Point(L, Bt), Point(L, T), Point(R, T)});
    canvas.Pen().SetColor(B);
    canvas.Polyline({Point(R, T), Point(R, Bt), Point(L, Bt)});
  };
  auto line = [&](TColor C, int X1, int Y1, int X2, int Y2) {
    canvas.Pen().SetColor(C);
    canvas.MoveTo(X1, Y1);
    canvas.LineTo(X2, Y2);
  };
  switch (fShape) {
    case bsBox:
      box(first, second, 0, 0, w - 1, h - 1);
      break;
    case bsFrame:
      // Two single-colour boxes one pixel apart give a groove or a ridge. At 50 by 50 they span
      // (1, 1) to (49, 49) and (0, 0) to (48, 48). They cross at (48, 1) and (1, 48), where the
      // later one shows, so the order counts.
      box(second, second, 1, 1, w - 1, h - 1);
      box(first, first, 0, 0, w - 2, h - 2);
      break;
    case bsTopLine:
      line(first, 0, 0, w, 0);
      line(second, 0, 1, w, 1);
      break;
    case bsBottomLine:
      line(first, 0, h - 2, w, h - 2);
      line(second, 0, h - 1, w, h - 1);
      break;
    case bsLeftLine:
      line(first, 0, 0, 0, h);
      line(second, 1, 0, 1, h);
      break;
    case bsRightLine:
      line(first, w - 2, 0, w - 2, h);
      line(second, w - 1, 0, w - 1, h);
      break;
    case bsSpacer:
      break;
  }
}

// TCustomGroupBox, TCustomRadioGroup

const TClassInfo& TCustomGroupBox::StaticClassInfo() {
  static const TClassInfo info(u"TCustomGroupBox", &TCustomControl::StaticClassInfo(), {Published(u"Caption", &TControl::Caption, &TControl::SetCaption)});
  return info;
}

const TClassInfo& TGroupBox::StaticClassInfo() {
  static const TClassInfo info(u"TGroupBox", &TCustomGroupBox::StaticClassInfo());
  return info;
}

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
  TControlStyle style = ControlStyle();
  style.Include(csAcceptsControls);
  SetControlStyle(style);
  SetBounds(0, 0, 185, 105);
}

void TCustomGroupBox::AdjustClientRect(TRect& ARect) {
  TCustomControl::AdjustClientRect(ARect);
  // Layout can run outside of Paint, so the text is measured on a temporary canvas bound to this
  // control.
  TControlCanvas canvas;
  canvas.SetControl(this);
  ARect.Top += canvas.TextHeight(u"0");
  ARect.Left += 1;
  ARect.Right -= 1;
  ARect.Bottom -= 1;
}

void TCustomGroupBox::Dispatch(TMessage& AMessage) {
  // The caption's accelerator focuses the box's first control.
  if (AMessage.Msg == CM_DIALOGCHAR && IsAccel(static_cast<char16_t>(AMessage.WParam), Caption()) && CanFocus()) {
    SelectFirst();
    AMessage.Result = 1;
    return;
  }
  TCustomControl::Dispatch(AMessage);
}

void TCustomGroupBox::Paint() {
  TCanvas& canvas = Canvas();
  canvas.Font().Assign(&Font());
  const int textHeight = canvas.TextHeight(u"0");
  canvas.Brush().SetColor(Color());
  canvas.FillRect(ClientRect());
  canvas.Brush().SetStyle(bsClear);
  canvas.Pen().SetColor(clBtnShadow);
  // The frame's top line runs through the middle of the caption. For a text height of 13 the dark
  // rectangle starts at y = 5 and the bright one, shifted by a pixel both ways, at y = 6, which
  // makes the line look etched.
  canvas.Rectangle(0, textHeight / 2 - 1, Width() - 1, Height() - 1);
  canvas.Pen().SetColor(clBtnHighlight);
  canvas.Rectangle(1, textHeight / 2, Width(), Height());
  const String caption = Caption();
  if (caption.empty()) return;
  // The solid background behind the text cuts the gap into the frame lines already drawn, so the
  // caption has to come after them.
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(Color());
  if (!Enabled()) canvas.Font().SetColor(clGrayText);
  canvas.TextRect(Rect(8, 0, 8 + canvas.TextWidth(caption), textHeight), 8, 0, caption);
}

namespace {
TStyleHook* MakeGroupBoxHook(TWinControl* AControl) { return new TGroupBoxStyleHook(AControl); }
const TStyleHookClassInfo gGroupBoxStyleHook{u"TGroupBoxStyleHook", &MakeGroupBoxHook};
}  // namespace

const TStyleHookClassInfo* TGroupBoxStyleHook::Class() { return &gGroupBoxStyleHook; }

TGroupBoxStyleHook::TGroupBoxStyleHook(TWinControl* AControl) : TMouseTrackControlStyleHook(AControl) {
  fOverridePaint = true;
  fOverrideEraseBkgnd = true;
  fDoubleBuffered = true;
}

// Measures with whatever font the canvas holds, so Paint assigns the font first. An empty caption
// has no width but still the height of a line of text, which keeps the frame's top line at its
// place. Read from right to left, a caption 40 wide in a box of 185 covers 137 to 177.
TRect TGroupBoxStyleHook::GetCaptionRect(TCanvas& ACanvas) {
  const String caption = fControl->Caption();
  const int width = caption.empty() ? 0 : ACanvas.TextWidth(caption);
  const int height = ACanvas.TextHeight(caption.empty() ? StringView(u"Wy") : StringView(caption));
  if (fControl->BiDiMode() == bdRightToLeft) return Rect(fControl->Width() - 8 - width, 0, fControl->Width() - 8, height);
  return Rect(8, 0, 8 + width, height);
}

TRect TGroupBoxStyleHook::GetFrameRect(TCanvas& ACanvas) {
  const TRect caption = GetCaptionRect(ACanvas);
  return Rect(0, caption.Height() / 2, fControl->Width(), fControl->Height());
}

void TGroupBoxStyleHook::PaintBackground(TCanvas& ACanvas) {
  ACanvas.Brush().SetStyle(bsSolid);
  ACanvas.Brush().SetColor(StyleServices().GetSystemColor(fControl->Color()));
  ACanvas.FillRect(fControl->ClientRect());
}

void TGroupBoxStyleHook::Paint(TCanvas& ACanvas) {
  PaintBackground(ACanvas);
  ACanvas.Font().Assign(&fControl->Font());
  const TThemedElementDetails details =
      StyleServices().GetElementDetails(fControl->Enabled() ? tbGroupBoxNormal : tbGroupBoxDisabled);
  TRect caption = GetCaptionRect(ACanvas);
  const TRect frame = GetFrameRect(ACanvas);
  HDC context = ACanvas.Handle();
  // The caption's area, with 2 pixels to either side, is clipped out so that the frame leaves a
  // gap there and the background shows through. The clip must be restored before the caption is
  // drawn, or the text would be clipped away as well.
  const int saved = context->SaveDC();
  if (!fControl->Caption().empty())
    context->ExcludeClipRect(Rect(std::max(caption.Left - 2, 0), caption.Top, caption.Right + 2, caption.Bottom));
  StyleServices().DrawElement(context, details, frame);
  context->RestoreDC(saved);
  if (!fControl->Caption().empty())
    DrawControlText(ACanvas, details, fControl->Caption(), caption, DT_LEFT | DT_SINGLELINE);
}

namespace {
// A radio button that tells its group when the user chooses it, and moves along the group on the
// arrow keys.
class TGroupButton : public TRadioButton {
 public:
  TGroupButton(TCustomRadioGroup* AGroup) : TRadioButton(AGroup), fGroup(AGroup) {}
  // The button does not check itself. It reports to the group, whose SetItemIndex sets the checks
  // of all buttons, so the buttons and ItemIndex stay in step. A click on the checked button
  // changes nothing.
  void Click() override {
    if (!Checked() && fGroup->CanModify()) fGroup->ButtonChosen(this);
  }

 protected:
  void Dispatch(TMessage& AMessage) override {
    if (AMessage.Msg == WM_GETDLGCODE) {
      // Asks for the arrow keys, which dialog navigation would otherwise use up before KeyDown
      // sees them.
      AMessage.Result = DLGC_WANTARROWS;
      return;
    }
    TRadioButton::Dispatch(AMessage);
  }
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override {
    TRadioButton::KeyDown(AKey, AShift);
    int step = 0;
    if (AKey == VK_UP || AKey == VK_LEFT) step = -1;
    if (AKey == VK_DOWN || AKey == VK_RIGHT) step = 1;
    if (step == 0) return;
    // The key counts as used even when there is no button to move to, so an arrow at either end of
    // the group does nothing else.
    AKey = 0;
    int index = -1;
    for (int i = 0; i < fGroup->ButtonCount(); ++i)
      if (fGroup->Buttons(i) == this) index = i;
    // Passes over disabled and hidden buttons and stops at the ends without wrapping round. With
    // three buttons and the middle one disabled, Down on the first tries 1, skips it, then focuses
    // and chooses 2.
    for (int i = index + step; i >= 0 && i < fGroup->ButtonCount(); i += step) {
      TRadioButton* next = fGroup->Buttons(i);
      if (!next->Enabled() || !next->Visible()) continue;
      if (next->CanFocus()) next->SetFocus();
      next->Click();
      return;
    }
  }

 private:
  TCustomRadioGroup* fGroup;
};
}  // namespace

const TClassInfo& TCustomRadioGroup::StaticClassInfo() {
  static const TClassInfo info(u"TCustomRadioGroup", &TCustomGroupBox::StaticClassInfo());
  return info;
}

const TClassInfo& TRadioGroup::StaticClassInfo() {
  static const TClassInfo info(u"TRadioGroup", &TCustomRadioGroup::StaticClassInfo());
  return info;
}

TCustomRadioGroup::TCustomRadioGroup(TComponent* AOwner) : TCustomGroupBox(AOwner) {
  SetTabStop(false);
}

TCustomRadioGroup::~TCustomRadioGroup() = default;

void TCustomRadioGroup::SetItems(const std::vector<String>& AItems) {
  fItems = AItems;
  // An index past the end of the new list becomes -1, no selection. It is written directly, so
  // replacing the items does not raise Click through SetItemIndex.
  if (fItemIndex >= static_cast<int>(fItems.size())) fItemIndex = -1;
  UpdateButtons();
}

void TCustomRadioGroup::AddItem(const String& AItem) {
  fItems.push_back(AItem);
  UpdateButtons();
}

void TCustomRadioGroup::SetColumns(int AValue) {
  AValue = std::clamp(AValue, 1, 16);
  if (fColumns == AValue) return;
  fColumns = AValue;
  ArrangeButtons();
}

// Any index out of range means no selection. Click is raised for a change made by code as well as
// by the user, but not when the selection is cleared or stays the same. It comes last, so a
// handler finds the buttons already updated.
void TCustomRadioGroup::SetItemIndex(int AValue) {
  if (AValue < -1 || AValue >= static_cast<int>(fItems.size())) AValue = -1;
  if (fItemIndex == AValue) return;
  fItemIndex = AValue;
  fUpdating = true;
  for (std::size_t i = 0; i < fButtons.size(); ++i) fButtons[i]->SetChecked(static_cast<int>(i) == AValue);
  fUpdating = false;
  if (AValue >= 0) Click();
}

void TCustomRadioGroup::ButtonChosen(TRadioButton* AButton) {
  for (std::size_t i = 0; i < fButtons.size(); ++i)
    if (fButtons[i] == AButton) SetItemIndex(static_cast<int>(i));
}

void TCustomRadioGroup::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  TCustomGroupBox::SetBounds(ALeft, ATop, AWidth, AHeight);
  ArrangeButtons();
}

// Brings the buttons in line with fItems, one for each at the same index. Existing buttons are
// reused and only the surplus at the end is deleted, so a change of texts alone creates and
// destroys none.
void TCustomRadioGroup::UpdateButtons() {
  while (fButtons.size() > fItems.size()) {
    delete fButtons.back();
    fButtons.pop_back();
  }
  while (fButtons.size() < fItems.size()) {
    auto* button = new TGroupButton(this);
    button->SetParent(this);
    fButtons.push_back(button);
  }
  for (std::size_t i = 0; i < fButtons.size(); ++i) {
    fButtons[i]->SetCaption(fItems[i]);
    fButtons[i]->SetChecked(static_cast<int>(i) == fItemIndex);
  }
  ArrangeButtons();
}

void TCustomRadioGroup::ArrangeButtons() {
  if (fButtons.empty()) return;
  TControlCanvas canvas;
  canvas.SetControl(this);
  const int fontHeight = canvas.TextHeight(u"0");
  const int count = static_cast<int>(fButtons.size());
  // Rounded up, so that all items fit in the columns, which fill from top to bottom. Five items in
  // 2 columns give (5 + 1) / 2 = 3 rows, and item 4 lands in column 1, row 1. SetColumns keeps the
  // divisor at 1 or more.
  const int perColumn = (count + fColumns - 1) / fColumns;
  const int buttonWidth = (Width() - 10) / fColumns;
  const int inner = Height() - fontHeight - 5;
  const int buttonHeight = inner / perColumn;
  // Half of the pixels left over by the division go above the first row. At a height of 105 with
  // text 13 high, inner is 87; four rows get 21 each, 3 remain, and the first row starts at 14 + 1
  // = 15.
  const int topMargin = fontHeight + 1 + (inner % perColumn) / 2;
  for (int i = 0; i < count; ++i)
    fButtons[static_cast<std::size_t>(i)]->SetBounds((i / perColumn) * buttonWidth + 8,
                                                     (i % perColumn) * buttonHeight + topMargin, buttonWidth,
                                                     buttonHeight);
}

}  // namespace kx
