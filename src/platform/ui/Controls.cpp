/*
 * Runs the control tree: parents own their children, and windowed controls also have a kernel
 * handle that maps back to the control. Messages enter at MainWndProc or Perform, pass through
 * WindowProc and WndProc, where a style hook or graphic child may take them, and then reach
 * Dispatch and DefaultHandler. Property setters store a value and announce it by a CM_ message,
 * which parents hand down to children. Geometry changes lead to an alignment pass, and paint
 * requests draw on the surface of the top-level window. Focus, capture, scroll bars and the scroll
 * drag are state shared by the whole process.
 */
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/gfx/Themes.h"
#include "platform/rtl/Locale.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Forms.h"
#include "platform/ui/HintWindows.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StyleHooks.h"
#include "platform/ui/SystemServices.h"
#include "platform/ui/WindowFunctions.h"
#include "platform/ui/WindowMetrics.h"

namespace kx {

namespace {

// The controls of the kernel's handles; the UI is used from the main thread only.
std::map<HWND, TWinControl*>& HandleControls() {
  // Kept inside the function so that the map exists from its first use, whatever the order in
  // which static objects of the program are built. CreateWindowHandle adds an entry, and
  // WM_NCDESTROY or DestroyWnd erases it, so a handle found here leads to a control that still
  // counts the handle as its own.
  static std::map<HWND, TWinControl*> controls;
  return controls;
}
std::vector<TWinControl*>& TopLevels() {
  // The order is the stacking order: the last entry lies on top. FindControlAtPoint searches from
  // the end, and a popup that is shown moves itself there. A top-level window that is no popup
  // keeps its entry while its handle is recreated, which is why CreateWindowHandle looks for an
  // entry before adding one.
  static std::vector<TWinControl*> list;
  return list;
}
// Holds the handle with the focus, or 0. It is the kernel's view; each focus root also remembers a
// control in fFocusedControl, which SetFocusedControl brings into line when WM_SETFOCUS arrives.
HWND gFocus = 0;
// The control that receives the mouse wherever the pointer is. It is a plain pointer, so ~TControl
// and RemoveControl clear it; otherwise IsControlMouseMsg would go on to use a control that has
// been freed or has left the tree.
TControl* gCapture = nullptr;
TControl* gMouseControl = nullptr;

// What the kernel knows of one standard bar of a window. DisabledArrows holds the ESB_ bits of the
// arrows that are off, so the start value means that both work. A bar starts hidden and appears
// through ShowScrollBar or once SetScrollInfo finds it needed.
struct TScrollBarState {
  bool Visible = false;
  TScrollInfo Info;
  unsigned DisabledArrows = ESB_ENABLE_BOTH;
};
// The two states of a window are indexed directly by SB_HORZ and SB_VERT, so SB_BOTH or another
// value must be filtered out before indexing. Indexing the map creates a pair of hidden bars for a
// new handle; code that only wants to look uses find instead.
std::map<HWND, TScrollBarState[2]>& ScrollBars() {
  static std::map<HWND, TScrollBarState[2]> bars;
  return bars;
}

// A context the canvas may use for the length of one paint; the caller keeps owning it.
std::shared_ptr<TDeviceContext> Borrow(HDC ADC) { return std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {}); }

PTypeInfo AlignTypeInfo() { return TypeInfoOf<TAlign>(); }

}  // namespace

template <>
PTypeInfo TypeInfoOf<TAlign>() {
  static const TTypeInfo info =
      EnumTypeInfo(u"TAlign", {u"alNone", u"alTop", u"alBottom", u"alLeft", u"alRight", u"alClient", u"alCustom"});
  return &info;
}

// Lets code that holds just a TObject send it a message. An object that is no TMessageHandler is
// passed over, and the message keeps the result it came with.
void Dispatch(TObject* AObject, TMessage& AMessage) {
  if (auto* handler = dynamic_cast<TMessageHandler*>(AObject)) handler->Dispatch(AMessage);
}

// TMargins, TSizeConstraints

void TMargins::Set(int& AField, int AValue) {
  // An equal value ends here without OnChange, so setting a margin to what it already is starts no
  // alignment.
  if (AField == AValue) return;
  AField = AValue;
  if (OnChange) OnChange();
}

// Writes the four fields directly and reports once at the end. Going through Set would call
// OnChange up to four times, and each call may align the parent with a half-changed set of
// margins. OnChange runs here even when no value differs.
void TMargins::SetBounds(int ALeft, int ATop, int ARight, int ABottom) {
  fLeft = ALeft;
  fTop = ATop;
  fRight = ARight;
  fBottom = ABottom;
  if (OnChange) OnChange();
}

void TMargins::Assign(const TPersistent* ASource) {
  // Another class is left to TPersistent::Assign. Copying through SetBounds makes the owner hear
  // of the new margins as one change.
  if (auto* source = dynamic_cast<const TMargins*>(ASource)) {
    SetBounds(source->fLeft, source->fTop, source->fRight, source->fBottom);
    return;
  }
  TPersistent::Assign(ASource);
}

void TSizeConstraints::Assign(const TPersistent* ASource) {
  if (auto* source = dynamic_cast<const TSizeConstraints*>(ASource)) {
    MinWidth = source->MinWidth;
    MinHeight = source->MinHeight;
    MaxWidth = source->MaxWidth;
    MaxHeight = source->MaxHeight;
    return;
  }
  TPersistent::Assign(ASource);
}

// TControl

// Caption is the control's own but published only by the classes that show one (labels, buttons,
// check and radio boxes, panels, group boxes, forms, sheets, tool bars and their buttons): code
// that asks a control for a published Caption (a connected caption, a stored form) sees the
// platform's answer.
const TClassInfo& TControl::StaticClassInfo() {
  static const TClassInfo info(
      u"TControl", &TComponent::StaticClassInfo(),
      {Published(u"Left", &TControl::Left, &TControl::SetLeft), Published(u"Top", &TControl::Top, &TControl::SetTop),
       Published(u"Width", &TControl::Width, &TControl::SetWidth),
       Published(u"Height", &TControl::Height, &TControl::SetHeight),
       Published(u"Align", &TControl::Align, &TControl::SetAlign, AlignTypeInfo()),
       Published(u"Color", &TControl::Color, &TControl::SetColor),
       Published(u"Enabled", &TControl::Enabled, &TControl::SetEnabled),
       Published(u"Font", &TControl::FontObject, &TControl::SetFontObject),
       Published(u"Hint", &TControl::Hint, &TControl::SetHint),
       Published(u"ParentColor", &TControl::ParentColor, &TControl::SetParentColor),
       Published(u"ParentFont", &TControl::ParentFont, &TControl::SetParentFont),
       Published(u"ShowHint", &TControl::ShowHint, &TControl::SetShowHint),
       Published(u"Visible", &TControl::Visible, &TControl::SetVisible)});
  return info;
}

// Wires the control to its parts: messages go through the replaceable WindowProc, a change of the
// font object arrives in FontChanged, and a change of the margins asks the parent for a new layout
// only while AlignWithMargins makes them count.
TControl::TControl(TComponent* AOwner) : TComponent(AOwner), fFont(std::make_unique<TFont>()) {
  WindowProc = [this](TMessage& AMessage) { WndProc(AMessage); };
  fFont->OnChange = TNotifyEvent::Of<&TControl::FontChanged>(this);
  fMargins.OnChange = [this] {
    if (fAlignWithMargins) RequestAlign();
  };
}

TControl::~TControl() {
  // The global pointers go first, so nothing that happens while the control leaves its parent can
  // reach it through them. A windowed control has already left its parent in ~TWinControl, so the
  // RemoveControl here serves controls without a window.
  if (gCapture == this) gCapture = nullptr;
  if (gMouseControl == this) gMouseControl = nullptr;
  if (fParent != nullptr) fParent->RemoveControl(this);
  fActionLink.reset();
}

TComponent* TControl::GetParentComponent() const { return fParent; }

// The parents do the work: RemoveControl clears fParent and InsertControl sets it, so for a moment
// the control has no parent at all. Null just takes the control out of the tree. Naming the
// present parent again changes nothing, not even the place among the siblings.
void TControl::SetParent(TWinControl* AParent) {
  if (fParent == AParent) return;
  if (AParent == this) throw EInvalidOperation(SControlParentSetToSelf);
  if (fParent != nullptr) fParent->RemoveControl(this);
  if (AParent != nullptr) AParent->InsertControl(this);
}

// A direct call that returns the result at once: it needs no window handle and passes no queue. It
// enters at WindowProc, so code that replaced WindowProc sees these messages as it sees those from
// the kernel.
LRESULT TControl::Perform(std::uint32_t AMsg, WPARAM AWParam, LPARAM ALParam) {
  TMessage message = MakeMessage(AMsg, AWParam, ALParam);
  if (WindowProc)
    WindowProc(message);
  else
    WndProc(message);
  return message.Result;
}

// Prepares the mouse state before Dispatch runs the handlers. A left press, double or not, marks
// the control csClicked if its style has click events, and the release in Dispatch turns the mark
// into Click. Capture taken on the press brings the release here even when the pointer has left
// the control.
void TControl::WndProc(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (fControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
      if (fControlStyle.Contains(csClickEvents)) fControlState.Include(csClicked);
      break;
    case WM_LBUTTONUP:
      if (fControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
      break;
    default:
      break;
  }
  Dispatch(AMessage);
}

void TControl::HandleMouse(TMessage& AMessage, TMouseButton AButton, bool ADown) {
  TShiftState shift = KeysToShiftState(AMessage.WParam);
  const int x = LParamX(AMessage.LParam);
  const int y = LParamY(AMessage.LParam);
  if (ADown) {
    MouseDown(AButton, shift, x, y);
  } else {
    MouseUp(AButton, shift, x, y);
  }
}

void TControl::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_PAINT:
      // The context to paint on comes in WParam, put there by the parent in PaintControls. Without
      // one a control that has no window has nowhere to draw, so the message ends.
      if (AMessage.WParam != 0) PaintControl(reinterpret_cast<HDC>(AMessage.WParam));
      return;
    case WM_LBUTTONDOWN:
      HandleMouse(AMessage, mbLeft, true);
      return;
    case WM_LBUTTONDBLCLK: {
      // DblClick comes before the second MouseDown, which carries ssDouble in its shift state.
      // WndProc has set csClicked for this press as well, so its release can give another Click
      // after the one of the first press.
      if (fControlStyle.Contains(csDoubleClicks)) DblClick();
      TShiftState shift = KeysToShiftState(AMessage.WParam);
      shift.Include(ssDouble);
      MouseDown(mbLeft, shift, LParamX(AMessage.LParam), LParamY(AMessage.LParam));
      return;
    }
    case WM_LBUTTONUP: {
      // The mark is read and cleared before any handler runs, so one press gives at most one
      // Click. MouseUp comes before Click, and a release outside the client area gives MouseUp
      // alone: dragging off a button cancels the click.
      const bool clicked = fControlState.Contains(csClicked);
      fControlState.Exclude(csClicked);
      HandleMouse(AMessage, mbLeft, false);
      if (clicked && ClientRect().Contains(Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam)))) Click();
      return;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      HandleMouse(AMessage, mbRight, true);
      return;
    case WM_RBUTTONUP:
      HandleMouse(AMessage, mbRight, false);
      return;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      HandleMouse(AMessage, mbMiddle, true);
      return;
    case WM_MBUTTONUP:
      HandleMouse(AMessage, mbMiddle, false);
      return;
    case WM_MOUSEMOVE:
      MouseMove(KeysToShiftState(AMessage.WParam), LParamX(AMessage.LParam), LParamY(AMessage.LParam));
      return;
    case CM_MOUSEENTER:
      if (AMessage.LParam == 0) OnMouseEnter(this);
      return;
    case CM_MOUSELEAVE:
      if (AMessage.LParam == 0) OnMouseLeave(this);
      return;
    case CM_PARENTFONTCHANGED:
      CMParentFontChanged();
      return;
    case CM_PARENTCOLORCHANGED:
      CMParentColorChanged();
      return;
    case CM_HINTSHOW:
      // An action's hint may add its short cut, or refuse to show.
      if (fActionLink && AMessage.LParam != 0 &&
          !fActionLink->DoShowHint(reinterpret_cast<THintInfo*>(AMessage.LParam)->HintStr))
        AMessage.Result = 1;
      return;
    case CM_PARENTSHOWHINTCHANGED:
      // Taken from the parent, and passed on to the children that take theirs from here.
      if (fParentShowHint && fParent != nullptr && fShowHint != fParent->ShowHint()) {
        fShowHint = fParent->ShowHint();
        Perform(CM_SHOWHINTCHANGED);
      }
      return;
    case CM_ENABLEDCHANGED:
    case CM_TEXTCHANGED:
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
      Invalidate();
      return;
    case CM_CURSORCHANGED:
      // The pointer resting on the control takes the new shape at once.
      if (GetCaptureControl() == nullptr && FindControlAtPoint(TMouseInjector::CursorPos()) == this)
        UpdatePointerCursor();
      return;
    case WM_CONTEXTMENU:
      if (fPopupMenu != nullptr && fPopupMenu->AutoPopup) {
        // Asked by the keyboard (no point), the menu opens at the control's top left.
        const TPoint at = AMessage.LParam == -1 ? ClientToScreen(Point(0, 0))
                                                : Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam));
        fPopupMenu->PopupComponent = this;
        fPopupMenu->Popup(at.X, at.Y);
        AMessage.Result = 1;
        return;
      }
      // A window without a menu leaves the request to its parent, as the window system does; a
      // graphic control was asked by its parent.
      AMessage.Result = fParent != nullptr && dynamic_cast<TWinControl*>(this) != nullptr
                            ? fParent->Perform(WM_CONTEXTMENU, AMessage.WParam, AMessage.LParam)
                            : 0;
      return;
    default:
      DefaultHandler(AMessage);
  }
}

void TControl::DefaultHandler(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_GETTEXT: {
      // WParam is the room in the buffer with the closing null counted in. For the text Hello and
      // room for 4, three characters and a null are written and the result is 3. With no room or
      // no buffer nothing is written and the result is 0.
      auto* buffer = reinterpret_cast<char16_t*>(AMessage.LParam);
      const String text = GetText();
      if (buffer == nullptr || AMessage.WParam == 0) {
        AMessage.Result = 0;
        return;
      }
      const std::size_t count = std::min<std::size_t>(text.size(), AMessage.WParam - 1);
      std::copy_n(text.data(), count, buffer);
      buffer[count] = 0;
      AMessage.Result = static_cast<LRESULT>(count);
      return;
    }
    case WM_GETTEXTLENGTH:
      AMessage.Result = static_cast<LRESULT>(GetText().size());
      return;
    case WM_CANCELMODE:
      if (MouseCapture()) SetMouseCapture(false);
      return;
    // Stores the text without comparing it, so CM_TEXTCHANGED goes out even for an equal one;
    // SetText is the way that skips equal texts. A null pointer means the empty text.
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<const char16_t*>(AMessage.LParam);
      fText = text == nullptr ? String() : String(text);
      Perform(CM_TEXTCHANGED);
      AMessage.Result = 1;
      return;
    }
    default:
      return;
  }
}

void TControl::SetAutoSize(bool AValue) {
  if (fAutoSize == AValue) return;
  fAutoSize = AValue;
  if (AValue) AdjustSize();
}

void TControl::SetStyleElements(TStyleElements AValue) {
  if (fStyleElements == AValue) return;
  fStyleElements = AValue;
  Invalidate();
}

void TControl::SetText(const String& AValue) {
  if (GetText() == AValue) return;
  fText = AValue;
  Perform(CM_TEXTCHANGED);
}

// Applies the constraints first, where 0 means no limit. The maximum is applied last, so it wins
// where the two contradict each other: with a minimum of 50 and a maximum of 40 the width becomes
// 40. The comparison that follows uses the limited size, so a request that the constraints turn
// back into the present bounds does nothing.
void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (fConstraints.MinWidth > 0) AWidth = std::max(AWidth, fConstraints.MinWidth);
  if (fConstraints.MaxWidth > 0) AWidth = std::min(AWidth, fConstraints.MaxWidth);
  if (fConstraints.MinHeight > 0) AHeight = std::max(AHeight, fConstraints.MinHeight);
  if (fConstraints.MaxHeight > 0) AHeight = std::min(AHeight, fConstraints.MaxHeight);
  if (ALeft == fLeft && ATop == fTop && AWidth == fWidth && AHeight == fHeight) return;
  Invalidate();
  fLeft = ALeft;
  fTop = ATop;
  fWidth = AWidth;
  fHeight = AHeight;
  Invalidate();
  // While the parent is laying out its children, the new bounds are its own doing. Taking them as
  // a new anchor base would let the rounding of each pass add up, and asking for another pass
  // would be pointless, as the parent is already in one. At other times the move becomes the new
  // base.
  if (fParent == nullptr || !fParent->fControlState.Contains(csAligning)) {
    UpdateAnchorRules();
    RequestAlign();
  }
  if (auto* window = dynamic_cast<TWinControl*>(this)) window->FrameChanged();
  Perform(WM_WINDOWPOSCHANGED);
}

// Adds up positions and frame edges from the control to the top of its tree, ending early at a
// popup. The result is the corner of the client area and not of the window, so a point relative to
// the window must have the edges added, as WindowPoint does.
TPoint TControl::ClientOrigin() const {
  const TRect edges = NonClientEdges();
  // A popup window's bounds are screen coordinates, whatever its parent in the control tree.
  const auto* win = dynamic_cast<const TWinControl*>(this);
  if (fParent == nullptr || (win != nullptr && win->fPopupWindow)) return Point(fLeft + edges.Left, fTop + edges.Top);
  const TPoint origin = fParent->ClientOrigin();
  return Point(origin.X + fLeft + edges.Left, origin.Y + fTop + edges.Top);
}

TPoint TControl::ClientToScreen(TPoint APoint) const {
  const TPoint origin = ClientOrigin();
  return Point(APoint.X + origin.X, APoint.Y + origin.Y);
}

TPoint TControl::ScreenToClient(TPoint APoint) const {
  const TPoint origin = ClientOrigin();
  return Point(APoint.X - origin.X, APoint.Y - origin.Y);
}

void TControl::RequestAlign() {
  if (fParent != nullptr) fParent->AlignControl(this);
}

// Records the place, the size and the parent's client size at the same moment. AlignControls
// computes anchored positions from this base and not from the last result. It has to be renewed
// whenever the bounds change for a reason other than the parent's layout.
void TControl::UpdateAnchorRules() {
  if (fParent == nullptr) return;
  fAnchorRules = Point(fLeft, fTop);
  fBaseWidth = fWidth;
  fBaseHeight = fHeight;
  fOriginalParentSize = TSize{fParent->ClientWidth(), fParent->ClientHeight()};
}

void TControl::SetAlign(TAlign AValue) {
  if (fAlign == AValue) return;
  const TAlign old = fAlign;
  fAlign = AValue;
  // Each docked alignment brings the anchors of the edges it touches. Going back to alNone or
  // alCustom from a docked one restores left and top, while a change between those two keeps the
  // anchors that were set by hand.
  switch (AValue) {
    case alTop: fAnchors = TAnchors{akLeft, akTop, akRight}; break;
    case alBottom: fAnchors = TAnchors{akLeft, akRight, akBottom}; break;
    case alLeft: fAnchors = TAnchors{akLeft, akTop, akBottom}; break;
    case alRight: fAnchors = TAnchors{akRight, akTop, akBottom}; break;
    case alClient: fAnchors = TAnchors{akLeft, akTop, akRight, akBottom}; break;
    default:
      if (old != alNone && old != alCustom) fAnchors = TAnchors{akLeft, akTop};
      break;
  }
  RequestAlign();
}

void TControl::SetAnchors(TAnchors AValue) {
  fAnchors = AValue;
  UpdateAnchorRules();
}

void TControl::SetAlignWithMargins(bool AValue) {
  if (fAlignWithMargins == AValue) return;
  fAlignWithMargins = AValue;
  RequestAlign();
}

// Scales from a remembered first value with the whole ratio so far, so rounding does not add up.
// Take 7 with M 96 and D 144: the ratio is 2/3 and 4.67 gives 5. Back with 144 and 96 the ratio
// reduces to 1/1 and gives 7, where scaling the 5 alone would give 7.5 and so 8. A value changed
// from outside no longer equals Produced and starts a new run.
int TScaledValue::Scale(int ANow, int M, int D) {
  if (!Valid || ANow != Produced) {
    Origin = ANow;
    Numerator = 1;
    Denominator = 1;
    Valid = true;
  }
  Numerator *= M;
  Denominator *= D;
  const std::int64_t common = std::gcd(Numerator, Denominator);
  if (common > 1) {
    Numerator /= common;
    Denominator /= common;
  }
  const double value = static_cast<double>(Origin) * static_cast<double>(Numerator) / static_cast<double>(Denominator);
  Produced = static_cast<int>(std::lround(value));
  // A ratio that no longer reduces (densities that never come back) starts a new run here.
  if (Numerator > (1 << 20) || Denominator > (1 << 20)) Valid = false;
  return Produced;
}

// Made on the first scaling, so a control that is never scaled carries no memory for it.
TScaleMemory& TControl::ScaleMemory() {
  if (!fScaleMemory) fScaleMemory = std::make_unique<TScaleMemory>();
  return *fScaleMemory;
}

// Multiplies places, margins, constraints and an own font by M/D, each through its own
// TScaledValue. The constraints are set before the bounds, because SetBounds applies them at once
// and the old limits could cut the new size. A font taken from the parent is left alone here.
void TControl::ChangeScale(int M, int D) {
  if (M == D) return;
  TScaleMemory& memory = ScaleMemory();
  // A form's place is in the screen's pixels, not its own: only its size scales (a window moved
  // there and back would make a window manager place it twice). Its frame is drawn at the
  // density too: the inside grows by the ratio, the frame by its own, and the window is asked
  // for that size alone (a window manager may answer an earlier request after a later one).
  auto* form = fParent == nullptr ? dynamic_cast<TCustomForm*>(this) : nullptr;
  int left = fLeft, top = fTop, width = 0, height = 0;
  if (form != nullptr) {
    const TRect was = form->NonClientEdgesForDpi(D);
    const TRect edges = form->NonClientEdgesForDpi(M);
    width = memory.ClientWidth.Scale(fWidth - was.Left - was.Right, M, D) + edges.Left + edges.Right;
    height = memory.ClientHeight.Scale(fHeight - was.Top - was.Bottom, M, D) + edges.Top + edges.Bottom;
  } else {
    left = memory.Left.Scale(fLeft, M, D);
    top = memory.Top.Scale(fTop, M, D);
    // The right edge is scaled, not the width, so that neighbours that touched still touch. With a
    // ratio of 5/4, a control from 3 to 6 becomes 4 to 8, and one that starts at 6 starts at 8
    // too. Scaling the width of 3 on its own would give 4 here, but with other numbers it can
    // leave a gap or an overlap of a pixel.
    width = memory.Right.Scale(fLeft + fWidth, M, D) - left;
    height = memory.Bottom.Scale(fTop + fHeight, M, D) - top;
  }
  fMargins.SetBounds(memory.Margins[0].Scale(fMargins.Left(), M, D), memory.Margins[1].Scale(fMargins.Top(), M, D),
                     memory.Margins[2].Scale(fMargins.Right(), M, D),
                     memory.Margins[3].Scale(fMargins.Bottom(), M, D));
  fConstraints.MinWidth = memory.Constraints[0].Scale(fConstraints.MinWidth, M, D);
  fConstraints.MinHeight = memory.Constraints[1].Scale(fConstraints.MinHeight, M, D);
  fConstraints.MaxWidth = memory.Constraints[2].Scale(fConstraints.MaxWidth, M, D);
  fConstraints.MaxHeight = memory.Constraints[3].Scale(fConstraints.MaxHeight, M, D);
  if (!fParentFont) {
    fFont->SetHeight(memory.FontHeight.Scale(fFont->Height(), M, D));
    fParentFont = false;
  }
  SetBounds(left, top, width, height);
}

void TControl::SetVisible(bool AValue) {
  // VisibleChanging runs while the old value still holds. The message comes next, then the
  // parent's layout, which leaves out hidden controls. Invalidate of a control without a window
  // does nothing once it is hidden, so the parent is told through ExposeChildArea to paint the
  // place again.
  if (fVisible == AValue) return;
  VisibleChanging();
  fVisible = AValue;
  Perform(CM_VISIBLECHANGED, AValue ? 1 : 0);
  RequestAlign();
  Invalidate();
  // Hidden, the control's place is the parent's to paint again, and of the windows beneath it.
  if (!AValue && fParent != nullptr && fParent->HandleAllocated()) fParent->ExposeChildArea(BoundsRect(), this);
}

// A control without a parent is not showing by this rule. TWinControl answers for itself, so that
// a top-level window can show.
bool TControl::Showing() const { return fVisible && fParent != nullptr && fParent->Showing(); }

void TControl::SetEnabled(bool AValue) {
  if (fEnabled == AValue) return;
  fEnabled = AValue;
  Perform(CM_ENABLEDCHANGED);
}

// Any direct change of the font object makes it the control's own, so it no longer follows the
// parent's. CM_FONTCHANGED then repaints the control, and a windowed one passes the news to its
// children.
void TControl::FontChanged(void*) {
  fParentFont = false;
  Perform(CM_FONTCHANGED);
}

void TControl::SetParentFont(bool AValue) {
  if (fParentFont == AValue) return;
  fParentFont = AValue;
  if (AValue && fParent != nullptr) CMParentFontChanged();
}

void TControl::CMParentFontChanged() {
  if (!fParentFont || fParent == nullptr) return;
  // Copying the font fires its change event, and FontChanged then clears fParentFont. The flag is
  // therefore set again afterwards; without that the control would follow its parent once and then
  // never again.
  fFont->Assign(&fParent->Font());
  fParentFont = true;
}

void TControl::SetColor(TColor AValue) {
  // Setting a colour marks it as the control's own even if it equals the one taken from the
  // parent. In that case there is nothing to paint, so only the flag changes.
  if (fColor == AValue) {
    fParentColor = false;
    return;
  }
  fColor = AValue;
  fParentColor = false;
  Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool AValue) {
  if (fParentColor == AValue) return;
  fParentColor = AValue;
  if (AValue && fParent != nullptr) CMParentColorChanged();
}

void TControl::CMParentColorChanged() {
  if (!fParentColor || fParent == nullptr) return;
  // SetColor clears fParentColor, so the flag is restored after it. When the control has children,
  // its CM_COLORCHANGED takes the colour further down the tree before this line returns.
  SetColor(fParent->Color());
  fParentColor = true;
}

void TControl::SetCursor(TCursor AValue) {
  if (fCursor == AValue) return;
  fCursor = AValue;
  Perform(CM_CURSORCHANGED);
}

void TControl::SetShowHint(bool AValue) {
  fShowHint = AValue;
  fParentShowHint = false;
  Perform(CM_SHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool AValue) {
  if (fParentShowHint == AValue) return;
  fParentShowHint = AValue;
  if (AValue) Perform(CM_PARENTSHOWHINTCHANGED);
}

TBasicAction* TControl::Action() const { return fActionLink ? fActionLink->Action() : nullptr; }

// One link serves the control and is pointed at each new action; null drops it. The request for a
// notice makes Notification run when the action is freed, which removes the link before it can
// point at nothing. While the control is loading, ActionChange keeps the values that are already
// set.
void TControl::SetAction(TBasicAction* AValue) {
  if (AValue == nullptr) {
    fActionLink.reset();
    return;
  }
  if (!fActionLink) fActionLink = CreateActionLink();
  fActionLink->SetAction(AValue);
  AValue->FreeNotification(this);
  ActionChange(AValue, ComponentState().Contains(csLoading));
}

std::unique_ptr<TControlActionLink> TControl::CreateActionLink() { return std::make_unique<TControlActionLink>(this); }

// Copies the action's properties into the control. With ACheckDefaults a property is taken only
// while it still looks untouched: an empty caption or one equal to the name, enabled, visible, an
// empty hint, no OnClick. A disabled control therefore stays disabled when its stored action is
// attached during loading.
void TControl::ActionChange(TObject* ASender, bool ACheckDefaults) {
  auto* action = dynamic_cast<TCustomAction*>(ASender);
  if (action == nullptr) return;
  if (!ACheckDefaults || Caption().empty() || Caption() == GetName()) SetCaption(action->Caption());
  if (!ACheckDefaults || Enabled()) SetEnabled(action->Enabled());
  if (!ACheckDefaults || fHint.empty()) SetHint(action->Hint());
  if (!ACheckDefaults || Visible()) SetVisible(action->Visible());
  if (!ACheckDefaults || !OnClick) OnClick = action->OnExecute;
}

void TControl::SetPopupMenu(TPopupMenu* AValue) {
  fPopupMenu = AValue;
  if (AValue != nullptr) AValue->FreeNotification(this);
}

// The popup menu and the action belong to someone else. When either is being removed the control
// forgets it here, so that a later right click or Click does not reach a freed object.
void TControl::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  if (AComponent == fPopupMenu) fPopupMenu = nullptr;
  if (fActionLink && AComponent == fActionLink->Action()) fActionLink.reset();
}

bool TControl::MouseCapture() const { return gCapture == this; }

void TControl::SetMouseCapture(bool AValue) {
  if (MouseCapture() == AValue) return;
  SetCaptureControl(AValue ? this : nullptr);
}

// A control without a window has nothing of its own to mark, so the whole window of the parent is
// marked for painting. Nothing happens while the control is hidden or the parent has no handle
// yet.
void TControl::Invalidate() {
  if (fParent != nullptr && fVisible && fParent->HandleAllocated()) InvalidateWindow(fParent->fHandle);
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

void TControl::Update() {
  if (fParent != nullptr) fParent->Update();
}

// The list of controls is the stacking order, painted from the first to the last and searched for
// the mouse from the last to the first. The end of the list is therefore the front. The tab order
// lives in its own list and is not touched.
void TControl::BringToFront() {
  if (fParent == nullptr) return;
  auto& list = fParent->fControls;
  std::erase(list, this);
  list.push_back(this);
  Invalidate();
}

void TControl::SendToBack() {
  if (fParent == nullptr) return;
  auto& list = fParent->fControls;
  std::erase(list, this);
  list.insert(list.begin(), this);
  Invalidate();
}

void TControl::Click() {
  // A handler of the control's own goes before the action. Is OnClick the same as the action's
  // OnExecute, as after ActionChange, the link executes the action instead, so the handler is not
  // run on a second path. At design time the link is not used.
  TBasicAction* action = Action();
  if (OnClick && action != nullptr && !(OnClick == action->OnExecute)) {
    OnClick(this);
  } else if (fActionLink && !ComponentState().Contains(csDesigning)) {
    fActionLink->Execute(this);
  } else if (OnClick) {
    OnClick(this);
  }
}

void TControl::DblClick() { OnDblClick(this); }

void TControl::MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  if (OnMouseDown) OnMouseDown(this, AButton, AShift, X, Y);
}

void TControl::MouseMove(TShiftState AShift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, AShift, X, Y);
}

void TControl::MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, AButton, AShift, X, Y);
}

// Brushes answered to WM_CTLCOLOR...

namespace {
// Bit 32 tells an answer made by CtlColorBrush from one that a handler left at 0. Black has the
// value 0, so without the mark it would look like no answer. The colour lies in the low 32 bits.
constexpr LRESULT kCtlColorBrushMark = LRESULT{1} << 32;
}

LRESULT CtlColorBrush(TColor AColor) {
  // The cast through an unsigned 32-bit value keeps the upper half clear: a colour with its top
  // bit set would otherwise be sign-extended and fill the bits above it.
  return kCtlColorBrushMark | static_cast<LRESULT>(static_cast<std::uint32_t>(AColor));
}

// Leaves AColor alone and answers false when the mark is missing, so a caller can put its default
// colour there beforehand.
bool CtlColorBrushColor(LRESULT AAnswer, TColor& AColor) {
  if ((AAnswer & kCtlColorBrushMark) == 0) return false;
  AColor = static_cast<TColor>(static_cast<std::uint32_t>(AAnswer & 0xFFFFFFFF));
  return true;
}

// Scroll bars

namespace {

// A bar that appears or goes changes the window's client area and frame: it paints again.
void ScrollBarShownChanged(HWND AWindow) {
  if (TWinControl* control = FindControl(AWindow)) control->Invalidate();
}

// Repaints only when the bar really appears or goes. ClientRect reads the flag each time, so the
// client area has its new size as soon as the flag is set.
void SetScrollBarShown(HWND AWindow, TScrollBarState& ABar, bool AShow) {
  if (ABar.Visible == AShow) return;
  ABar.Visible = AShow;
  ScrollBarShownChanged(AWindow);
}

}  // namespace

bool ShowScrollBar(HWND AWindow, int ABar, bool AShow) {
  if (!IsWindow(AWindow)) return false;
  auto& bars = ScrollBars()[AWindow];
  if (ABar == SB_HORZ || ABar == SB_BOTH) SetScrollBarShown(AWindow, bars[SB_HORZ], AShow);
  if (ABar == SB_VERT || ABar == SB_BOTH) SetScrollBarShown(AWindow, bars[SB_VERT], AShow);
  return true;
}

bool EnableScrollBar(HWND AWindow, int ABar, unsigned AArrows) {
  if (!IsWindow(AWindow)) return false;
  auto& bars = ScrollBars()[AWindow];
  bool changed = false;
  for (int bar : {SB_HORZ, SB_VERT}) {
    // SB_BOTH covers the two bars, any other value just the one it names. The comparison stands
    // before the assignment because the result tells whether a state really changed, and an
    // unchanged one needs no painting.
    if (ABar != bar && ABar != SB_BOTH) continue;
    changed = changed || bars[bar].DisabledArrows != (AArrows & ESB_DISABLE_BOTH);
    bars[bar].DisabledArrows = AArrows & ESB_DISABLE_BOTH;
  }
  if (changed) ScrollBarShownChanged(AWindow);
  return changed;
}

bool IsScrollBarVisible(HWND AWindow, int ABar) {
  auto it = ScrollBars().find(AWindow);
  return it != ScrollBars().end() && (ABar == SB_HORZ || ABar == SB_VERT) && it->second[ABar].Visible;
}

// Takes over the fields that the mask names, brings the position into its range and then decides
// whether the bar shows. The result is the position from before the call, and 0 also stands for a
// window or bar that does not exist.
int SetScrollInfo(HWND AWindow, int ABar, const TScrollInfo& AInfo, bool ARedraw) {
  if (!IsWindow(AWindow) || (ABar != SB_HORZ && ABar != SB_VERT)) return 0;
  TScrollBarState& bar = ScrollBars()[AWindow][ABar];
  TScrollInfo& info = bar.Info;
  const int previous = info.nPos;
  if (AInfo.fMask & SIF_RANGE) {
    info.nMin = AInfo.nMin;
    info.nMax = AInfo.nMax;
  }
  if (AInfo.fMask & SIF_PAGE) info.nPage = AInfo.nPage;
  if (AInfo.fMask & SIF_POS) info.nPos = AInfo.nPos;
  // The position stays where a whole page still fits.
  const int page = static_cast<int>(info.nPage);
  // With a range of 0 to 99 and a page of 10 the highest position is 99 - 9 = 90, where the last
  // page starts. A page larger than the range gives a value below nMin, so the outer max keeps the
  // limits in order, as std::clamp requires.
  const int highest = std::max(info.nMin, info.nMax - std::max(page - 1, 0));
  info.nPos = std::clamp(info.nPos, info.nMin, highest);
  if (AInfo.fMask & SIF_TRACKPOS) info.nTrackPos = AInfo.nTrackPos;
  // The platform's rule for a window's own bars: a new range or page shows the bar while the
  // range exceeds the page, and hides it (or, asked to, disables it) when everything fits.
  if (AInfo.fMask & (SIF_RANGE | SIF_PAGE)) {
    // For a range of 0 to 99 a page of 99 still needs the bar, as 99 <= 99, while a page of 100
    // shows everything and needs none. Without a page any range longer than one position counts as
    // needing it.
    const bool needed = page == 0 ? info.nMax > info.nMin : page <= info.nMax - info.nMin;
    if (AInfo.fMask & SIF_DISABLENOSCROLL) {
      // Under SIF_DISABLENOSCROLL a bar that is visible stays in place and has its arrows turned
      // off, so the client area keeps its width. A bar that is hidden and not needed stays hidden.
      if (needed || bar.Visible) {
        const unsigned arrows = needed ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH;
        if (bar.DisabledArrows != arrows) ScrollBarShownChanged(AWindow);
        bar.DisabledArrows = arrows;
      }
      if (needed) SetScrollBarShown(AWindow, bar, true);
    } else {
      SetScrollBarShown(AWindow, bar, needed);
    }
  }
  if (ARedraw && previous != info.nPos && bar.Visible) ScrollBarShownChanged(AWindow);
  return previous;
}

bool GetScrollInfo(HWND AWindow, int ABar, TScrollInfo& AInfo) {
  auto it = ScrollBars().find(AWindow);
  if (!IsWindow(AWindow) || (ABar != SB_HORZ && ABar != SB_VERT)) return false;
  const std::uint32_t mask = AInfo.fMask;
  // A window that never had a bar answers with the defaults. The mask is put back so the caller's
  // structure keeps it, but it does not choose fields here: the whole record is copied whatever
  // was asked for.
  if (it == ScrollBars().end()) {
    AInfo = TScrollInfo{};
  } else {
    AInfo = it->second[ABar].Info;
  }
  AInfo.fMask = mask;
  return true;
}

// Moves no pixels. The distances are not used and the whole window is marked for painting, so what
// is drawn next must already follow the new scroll position. An empty area, or one outside the
// clip, needs no painting.
bool ScrollWindowEx(HWND AWindow, int, int, const TRect* AScroll, const TRect* AClip, unsigned) {
  if (!IsWindow(AWindow)) return false;
  // Nothing moved shows nothing new.
  if (AScroll != nullptr && AScroll->IsEmpty()) return true;
  if (AScroll != nullptr && AClip != nullptr && IntersectRect(*AScroll, *AClip).IsEmpty()) return true;
  InvalidateWindow(AWindow);
  return true;
}

bool ScrollWindow(HWND AWindow, int DX, int DY, const TRect* AScroll, const TRect* AClip) {
  return ScrollWindowEx(AWindow, DX, DY, AScroll, AClip, SW_INVALIDATE);
}

namespace {

// The thumb of a bar being dragged, and the part held down.
struct TScrollTracking {
  // While Active is set, Window, Bar and Part tell what is held down. At most one bar in the
  // process is tracked at a time, since there is a single record of this kind.
  bool Active = false;
  HWND Window = 0;
  int Bar = SB_VERT;
  TScrollBarPart Part = TScrollBarPart::None;
  TPoint Cursor;
  int Grab = 0;  // where within the thumb it was taken, along the bar
  // The position that the dragged thumb stands for. It can differ from nPos until the window's own
  // handler takes it over, and the thumb is drawn from it during the drag.
  int TrackPos = 0;
  HWND Repeater = 0;
};
TScrollTracking gTracking;

// How far along the bar a window point lies.
int AlongBar(int ABar, TPoint APoint) { return ABar == SB_VERT ? APoint.Y : APoint.X; }

// The track between the arrows and the thumb's length and reach along it.
struct TThumbMetrics {
  int TrackStart = 0;
  int TrackLength = 0;
  int ThumbLength = 0;
  int Lowest = 0;   // the least position
  int Highest = 0;  // the greatest position a whole page allows
  // False when everything fits, when the thumb has no length or when it would fill the track.
  // TrackScrollBarMove and GetScrollBarLayout divide by Highest - Lowest and by the free part of
  // the track, so they ask here first.
  bool Usable() const { return Highest > Lowest && ThumbLength > 0 && ThumbLength < TrackLength; }
};

// Turns the range into pixels along the track between the arrows. The highest position follows the
// same rule as in SetScrollInfo, so the thumb touches the far arrow exactly when the last page
// shows.
TThumbMetrics ThumbMetrics(const TScrollInfo& AInfo, const TScrollBarLayout& ALayout, int ABar, int ADpi) {
  TThumbMetrics m;
  const bool vertical = ABar == SB_VERT;
  m.TrackStart = vertical ? ALayout.LineUp.Bottom : ALayout.LineUp.Right;
  m.TrackLength = (vertical ? ALayout.LineDown.Top : ALayout.LineDown.Left) - m.TrackStart;
  // The range includes both ends, so 0 to 99 spans 100 positions. On a track of 200 pixels a page
  // of 10 gives a thumb of 200 * 10 / 100 = 20. The product is formed in 64 bits, as a long track
  // times a large page can exceed an int.
  const int span = AInfo.nMax - AInfo.nMin + 1;
  const int page = static_cast<int>(AInfo.nPage);
  const int thickness = vertical ? ALayout.Bar.Width() : ALayout.Bar.Height();
  m.Lowest = AInfo.nMin;
  m.Highest = std::max(AInfo.nMin, AInfo.nMax - std::max(page - 1, 0));
  if (span <= 0 || m.TrackLength <= 0) return m;
  // A page shows as its share of the track, never shorter than the least thumb; without a page
  // the thumb is square.
  const int least = GetSystemMetricsForDpi(vertical ? SM_CYVTHUMB : SM_CXHTHUMB, ADpi) / 2;
  m.ThumbLength = page > 0 ? std::max(least, static_cast<int>(static_cast<long long>(m.TrackLength) * page / span))
                           : thickness;
  return m;
}

HWND gScrollRepeater = 0;

void SendScroll(HWND AWindow, int ABar, int ACode, int APos) {
  // Only the low 16 bits of the position fit into the message, so 70000 arrives as 4464. During a
  // drag the full value is in nTrackPos, which TrackScrollBarMove stores before it sends.
  const WPARAM wparam = (static_cast<WPARAM>(static_cast<std::uint16_t>(APos)) << 16) | static_cast<std::uint16_t>(ACode);
  SendMessage(AWindow, ABar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, wparam, 0);
}

int PartCode(TScrollBarPart APart) {
  switch (APart) {
    case TScrollBarPart::LineUp: return SB_LINEUP;
    case TScrollBarPart::PageUp: return SB_PAGEUP;
    case TScrollBarPart::PageDown: return SB_PAGEDOWN;
    case TScrollBarPart::LineDown: return SB_LINEDOWN;
    default: return -1;
  }
}

// The window point of a screen point.
TPoint WindowPoint(HWND AWindow, TPoint AScreen) {
  // Turns a screen point into one relative to the window's outer corner, the system in which
  // GetScrollBarLayout places the bars. A handle without a control gives the point back unchanged.
  TWinControl* control = FindControl(AWindow);
  if (control == nullptr) return AScreen;
  const TPoint origin = control->ClientOrigin();
  const TRect edges = control->NonClientEdges();
  return Point(AScreen.X - origin.X + edges.Left, AScreen.Y - origin.Y + edges.Top);
}

// The held part acts again while the pointer stays on it; a page stops where the thumb reaches
// the pointer, as the part under the pointer is then another.
void RepeatScroll() {
  // Runs on each tick of the repeat timer. If the pointer has left the held part nothing is sent,
  // but the timer keeps going, so coming back resumes the scrolling. The handler of the scroll
  // message may end the tracking, hence the second look at Active before the timer is set again,
  // now with the shorter interval.
  if (!gTracking.Active || !IsWindow(gTracking.Window)) return;
  TScrollBarLayout layout;
  if (!GetScrollBarLayout(gTracking.Window, gTracking.Bar, layout)) return;
  const TScrollBarPart now = ScrollBarPartAt(layout, WindowPoint(gTracking.Window, gTracking.Cursor));
  if (now == gTracking.Part) SendScroll(gTracking.Window, gTracking.Bar, PartCode(gTracking.Part), 0);
  if (gTracking.Active && gScrollRepeater != 0) SetTimer(gScrollRepeater, 1, ScrollRepeatInterval);
}

HWND ScrollRepeater() {
  // One hidden window serves every bar as the target of the timer. It is made at the first need
  // and again if it has gone since.
  if (gScrollRepeater == 0 || !IsWindow(gScrollRepeater))
    gScrollRepeater = AllocateHWnd([](TMessage& AMessage) {
      if (AMessage.Msg == WM_TIMER) RepeatScroll();
    });
  return gScrollRepeater;
}

// Bars as the platform draws them: a track with an arrow button at both ends and a thumb.
void PaintScrollBar(TCanvas& ACanvas, HDC ADC, HWND AWindow, int ABar) {
  TScrollBarLayout layout;
  if (!GetScrollBarLayout(AWindow, ABar, layout)) return;
  const bool vertical = ABar == SB_VERT;
  // Pressed parts are drawn only for the bar being tracked. The shape comes from
  // GetScrollBarLayout, which the hit test also uses, so what is drawn is what the mouse finds.
  const bool tracking = gTracking.Active && gTracking.Window == AWindow && gTracking.Bar == ABar;
  ACanvas.Brush().SetColor(clScrollBar);
  ACanvas.FillRect(layout.Bar);
  auto button = [&](const TRect& ARect, bool APressed) {
    ACanvas.Brush().SetColor(clBtnFace);
    ACanvas.FillRect(ARect);
    TRect edge = ARect;
    if (APressed) {
      ACanvas.Brush().SetColor(clBtnShadow);
      ACanvas.FrameRect(edge);
    } else {
      DrawEdge(ADC, edge, EDGE_RAISED, BF_RECT);
    }
  };
  auto arrow = [&](const TRect& ARect, int ADirection, bool AEnabled, bool APressed) {
    // Draws a triangle whose tip points up or left for -1 and down or right for 1. In a button of
    // 16 by 16 at the origin the size is 4 and the centre 8, 8: the upward arrow has its tip at y
    // 4 and its base at y 10 from x 4 to 12. A pressed arrow moves one pixel right and down.
    const int shift = APressed ? 1 : 0;
    const int cx = (ARect.Left + ARect.Right) / 2 + shift, cy = (ARect.Top + ARect.Bottom) / 2 + shift;
    const int size = std::max(2, std::min(ARect.Width(), ARect.Height()) / 4);
    const TColor color = AEnabled ? clBtnText : clBtnShadow;
    ACanvas.Pen().SetColor(color);
    ACanvas.Brush().SetColor(color);
    std::vector<TPoint> points;
    if (vertical)
      points = {Point(cx, cy + size * ADirection / 2 + (ADirection < 0 ? -size / 2 : size / 2)),
                Point(cx - size, cy - size * ADirection / 2), Point(cx + size, cy - size * ADirection / 2)};
    else
      points = {Point(cx + size * ADirection / 2 + (ADirection < 0 ? -size / 2 : size / 2), cy),
                Point(cx - size * ADirection / 2, cy - size), Point(cx - size * ADirection / 2, cy + size)};
    ACanvas.Polygon(points);
  };
  const bool upPressed = tracking && gTracking.Part == TScrollBarPart::LineUp;
  const bool downPressed = tracking && gTracking.Part == TScrollBarPart::LineDown;
  button(layout.LineUp, upPressed);
  button(layout.LineDown, downPressed);
  arrow(layout.LineUp, -1, layout.LineUpEnabled, upPressed);
  arrow(layout.LineDown, 1, layout.LineDownEnabled, downPressed);
  // The page part held down shows dark.
  if (tracking && (gTracking.Part == TScrollBarPart::PageUp || gTracking.Part == TScrollBarPart::PageDown) &&
      !layout.Thumb.IsEmpty()) {
    TRect page = layout.Bar;
    if (gTracking.Part == TScrollBarPart::PageUp) {
      if (vertical) page = Rect(page.Left, layout.LineUp.Bottom, page.Right, layout.Thumb.Top);
      else page = Rect(layout.LineUp.Right, page.Top, layout.Thumb.Left, page.Bottom);
    } else {
      if (vertical) page = Rect(page.Left, layout.Thumb.Bottom, page.Right, layout.LineDown.Top);
      else page = Rect(layout.Thumb.Right, page.Top, layout.LineDown.Left, page.Bottom);
    }
    ACanvas.Brush().SetColor(cl3DDkShadow);
    ACanvas.FillRect(page);
  }
  // The thumb a shade darker than the track, as the platform's later bars show it: a raised face
  // of the button colour is hardly told from the track; darker still while it is dragged.
  if (!layout.Thumb.IsEmpty()) {
    TRect thumb = layout.Thumb;
    if (vertical)
      thumb = Rect(thumb.Left + 1, thumb.Top, thumb.Right - 1, thumb.Bottom);
    else
      thumb = Rect(thumb.Left, thumb.Top + 1, thumb.Right, thumb.Bottom - 1);
    ACanvas.Brush().SetColor(tracking && gTracking.Part == TScrollBarPart::Thumb ? cl3DDkShadow : clBtnShadow);
    ACanvas.FillRect(thumb);
  }
}

}  // namespace

int GetDpiForWindow(HWND AWindow) {
  // The density of the form comes first, so that a control measures as its form is scaled, not as
  // the monitor would have it. 96 is the answer when neither a form nor a display window with a
  // monitor is found, including for a handle without a control.
  TWinControl* control = FindControl(AWindow);
  const TCustomForm* form = control != nullptr ? GetParentForm(control) : nullptr;
  if (form != nullptr) return form->PixelsPerInch();
  // A window on no form (a popup and its children) has the density of the monitor its top-level
  // window lies on.
  TWinControl* top = control;
  while (top != nullptr && top->Parent() != nullptr) top = top->Parent();
  if (top != nullptr && top->IsDisplayWindow() && Screen()->MonitorCount() > 0)
    return Screen()->MonitorFromRect(top->BoundsRect())->PixelsPerInch;
  return 96;
}

// Works out where the parts of a bar lie, relative to the window's outer corner. False means that
// there is no visible bar. True may still come with an empty thumb, when everything fits or the
// bar is disabled, so callers test the thumb before using it.
bool GetScrollBarLayout(HWND AWindow, int ABar, TScrollBarLayout& ALayout) {
  ALayout = TScrollBarLayout{};
  TWinControl* control = FindControl(AWindow);
  if (control == nullptr || (ABar != SB_HORZ && ABar != SB_VERT) || !IsScrollBarVisible(AWindow, ABar)) return false;
  const TRect edges = control->NonClientEdges();
  const TRect client = control->ClientRect();
  // ClientRect starts at 0, 0 and already leaves out visible bars. Moved by the frame edges it
  // gives the client area within the window, and the bars are laid directly against its right and
  // lower sides.
  const TRect inWindow = Rect(edges.Left, edges.Top, edges.Left + client.Width(), edges.Top + client.Height());
  const bool vertical = ABar == SB_VERT;
  const int dpi = GetDpiForWindow(AWindow);
  ALayout.Vertical = vertical;
  if (vertical)
    ALayout.Bar = Rect(inWindow.Right, inWindow.Top, inWindow.Right + GetSystemMetricsForDpi(SM_CXVSCROLL, dpi),
                       inWindow.Bottom);
  else
    ALayout.Bar = Rect(inWindow.Left, inWindow.Bottom, inWindow.Right,
                       inWindow.Bottom + GetSystemMetricsForDpi(SM_CYHSCROLL, dpi));
  const TRect& bar = ALayout.Bar;
  // The arrows are square; on a bar too short for two squares they share its length.
  const int length = vertical ? bar.Height() : bar.Width();
  // On a bar 17 wide and 300 high the arrows are 17 long. With a height of only 20 they get 10
  // each and no track is left, which then leads to a layout without a thumb.
  const int arrow = std::min(vertical ? bar.Width() : bar.Height(), length / 2);
  ALayout.LineUp = vertical ? Rect(bar.Left, bar.Top, bar.Right, bar.Top + arrow)
                            : Rect(bar.Left, bar.Top, bar.Left + arrow, bar.Bottom);
  ALayout.LineDown = vertical ? Rect(bar.Left, bar.Bottom - arrow, bar.Right, bar.Bottom)
                              : Rect(bar.Right - arrow, bar.Top, bar.Right, bar.Bottom);
  const TScrollBarState& state = ScrollBars()[AWindow][ABar];
  TScrollInfo info = state.Info;
  const TThumbMetrics m = ThumbMetrics(info, ALayout, ABar, dpi);
  ALayout.LineUpEnabled = (state.DisabledArrows & ESB_DISABLE_LTUP) == 0 && m.Highest > m.Lowest;
  ALayout.LineDownEnabled = (state.DisabledArrows & ESB_DISABLE_RTDN) == 0 && m.Highest > m.Lowest;
  if (!m.Usable() || state.DisabledArrows == ESB_DISABLE_BOTH) return true;
  // A thumb being dragged shows where it is dragged to.
  const bool dragged = gTracking.Active && gTracking.Window == AWindow && gTracking.Bar == ABar &&
                       gTracking.Part == TScrollBarPart::Thumb;
  const int pos = std::clamp(dragged ? gTracking.TrackPos : info.nPos, m.Lowest, m.Highest);
  // Spreads the positions over the free part of the track. With a track of 200, a thumb of 20 and
  // positions from 0 to 90, position 45 gives 180 * 45 / 90 = 90 pixels. The 64-bit product avoids
  // an overflow with large ranges, and Usable has ruled out a division by zero.
  const int offset = static_cast<int>(static_cast<long long>(m.TrackLength - m.ThumbLength) * (pos - m.Lowest) /
                                      (m.Highest - m.Lowest));
  const int start = m.TrackStart + offset;
  ALayout.Thumb = vertical ? Rect(bar.Left, start, bar.Right, start + m.ThumbLength)
                           : Rect(start, bar.Top, start + m.ThumbLength, bar.Bottom);
  return true;
}

// Tests the arrows before the thumb and takes what remains of the track as a page part, before or
// after the thumb. RepeatScroll relies on this: once the thumb has moved under the pointer, the
// part there is no longer the page part that is held.
TScrollBarPart ScrollBarPartAt(const TScrollBarLayout& ALayout, TPoint AWindowPoint) {
  if (!ALayout.Bar.Contains(AWindowPoint)) return TScrollBarPart::None;
  if (ALayout.LineUp.Contains(AWindowPoint)) return TScrollBarPart::LineUp;
  if (ALayout.LineDown.Contains(AWindowPoint)) return TScrollBarPart::LineDown;
  // Without a thumb the track pages nowhere.
  if (ALayout.Thumb.IsEmpty()) return TScrollBarPart::None;
  if (ALayout.Thumb.Contains(AWindowPoint)) return TScrollBarPart::Thumb;
  const bool vertical = ALayout.Vertical;
  const int at = vertical ? AWindowPoint.Y : AWindowPoint.X;
  const int thumb = vertical ? ALayout.Thumb.Top : ALayout.Thumb.Left;
  return at < thumb ? TScrollBarPart::PageUp : TScrollBarPart::PageDown;
}

void BeginScrollBarTracking(HWND AWindow, int ABar, TPoint AScreen) {
  // A tracking still under way is finished first, so that its window receives its closing messages
  // before the record is overwritten.
  if (gTracking.Active) EndScrollBarTracking(gTracking.Cursor);
  TScrollBarLayout layout;
  if (!GetScrollBarLayout(AWindow, ABar, layout)) return;
  const TPoint at = WindowPoint(AWindow, AScreen);
  const TScrollBarPart part = ScrollBarPartAt(layout, at);
  if (part == TScrollBarPart::None) return;
  // A press on an arrow that is off does nothing, not even start tracking, so it is not drawn as
  // pressed.
  if ((part == TScrollBarPart::LineUp && !layout.LineUpEnabled) ||
      (part == TScrollBarPart::LineDown && !layout.LineDownEnabled))
    return;
  // The record is complete before the first message goes out, since the handler of that message
  // may ask which part is held or may set new scroll values and so cause painting.
  gTracking = TScrollTracking{true, AWindow, ABar, part, AScreen, 0, 0, 0};
  TScrollInfo info;
  info.fMask = SIF_ALL;
  GetScrollInfo(AWindow, ABar, info);
  gTracking.TrackPos = info.nPos;
  if (part == TScrollBarPart::Thumb) {
    // Remembers how far into the thumb it was taken, so it does not jump to the pointer. A thumb
    // that starts at 107 and is pressed at 112 gives 5.
    gTracking.Grab = AlongBar(ABar, at) - AlongBar(ABar, Point(layout.Thumb.Left, layout.Thumb.Top));
  } else {
    // The first step happens on the press itself. The timer then waits for the longer delay before
    // the first repeat, so that a short click scrolls once. If the handler ended the tracking, no
    // timer is started.
    SendScroll(AWindow, ABar, PartCode(part), 0);
    if (gTracking.Active) SetTimer(ScrollRepeater(), 1, ScrollRepeatDelay);
  }
  if (TWinControl* control = FindControl(AWindow)) control->Invalidate();
}

bool ScrollBarTracking() { return gTracking.Active; }

// Leaves APos untouched when the answer is false, which is also the case while an arrow or a page
// part of the same bar is held.
bool ScrollThumbDragged(HWND AWindow, int ABar, int& APos) {
  if (!gTracking.Active || gTracking.Window != AWindow || gTracking.Bar != ABar ||
      gTracking.Part != TScrollBarPart::Thumb)
    return false;
  APos = gTracking.TrackPos;
  return true;
}

TScrollBarPart ScrollBarHeldPart(HWND AWindow, int ABar) {
  if (!gTracking.Active || gTracking.Window != AWindow || gTracking.Bar != ABar) return TScrollBarPart::None;
  return gTracking.Part;
}

void TrackScrollBarMove(TPoint AScreen) {
  if (!gTracking.Active) return;
  // The pointer is remembered for every part, because RepeatScroll checks it against the held one.
  // What follows concerns the thumb alone.
  gTracking.Cursor = AScreen;
  if (gTracking.Part != TScrollBarPart::Thumb || !IsWindow(gTracking.Window)) return;
  TScrollBarLayout layout;
  if (!GetScrollBarLayout(gTracking.Window, gTracking.Bar, layout)) return;
  TScrollInfo info;
  info.fMask = SIF_ALL;
  GetScrollInfo(gTracking.Window, gTracking.Bar, info);
  const TThumbMetrics m = ThumbMetrics(info, layout, gTracking.Bar, GetDpiForWindow(gTracking.Window));
  if (!m.Usable()) return;
  // The reverse of the placing in GetScrollBarLayout. With a track from 17, a length of 200, a
  // thumb of 20 and a grab of 5, a pointer at 112 gives 112 - 5 - 17 = 90, and 90 * 90 / 180 = 45
  // in a range of 0 to 90. Beyond the ends the offset stays at the limit.
  const int offset = std::clamp(AlongBar(gTracking.Bar, WindowPoint(gTracking.Window, AScreen)) - gTracking.Grab -
                                    m.TrackStart,
                                0, m.TrackLength - m.ThumbLength);
  const int pos = m.Lowest + static_cast<int>(std::lround(static_cast<double>(offset) * (m.Highest - m.Lowest) /
                                                          (m.TrackLength - m.ThumbLength)));
  // Moves that do not reach another position end here, so a handler gets SB_THUMBTRACK once per
  // position and not once per pixel.
  if (pos == gTracking.TrackPos) return;
  gTracking.TrackPos = pos;
  TScrollInfo track;
  track.fMask = SIF_TRACKPOS;
  track.nTrackPos = pos;
  // Stores the position in full before the message is sent, as the message carries only its lower
  // half. The mask leaves the range, the page and the real position to the window's handler.
  SetScrollInfo(gTracking.Window, gTracking.Bar, track, false);
  SendScroll(gTracking.Window, gTracking.Bar, SB_THUMBTRACK, pos);
  if (TWinControl* control = FindControl(gTracking.Window)) control->Invalidate();
}

void EndScrollBarTracking(TPoint AScreen) {
  if (!gTracking.Active) return;
  // Takes the last movement into account first, so that the closing position is the one where the
  // button was let go.
  TrackScrollBarMove(AScreen);
  // Works from a copy after the record has been reset: the handlers called below then see no
  // tracking and may start a new one. The window is tested again before each further message,
  // because a handler may have destroyed it.
  const TScrollTracking ended = gTracking;
  gTracking = TScrollTracking{};
  if (gScrollRepeater != 0 && IsWindow(gScrollRepeater)) KillTimer(gScrollRepeater, 1);
  if (!IsWindow(ended.Window)) return;
  if (ended.Part == TScrollBarPart::Thumb) SendScroll(ended.Window, ended.Bar, SB_THUMBPOSITION, ended.TrackPos);
  if (IsWindow(ended.Window)) SendScroll(ended.Window, ended.Bar, SB_ENDSCROLL, 0);
  if (TWinControl* control = FindControl(ended.Window)) control->Invalidate();
}

// TWinControl

const TClassInfo& TWinControl::StaticClassInfo() {
  static const TClassInfo info(u"TWinControl", &TControl::StaticClassInfo(),
                               {Published(u"TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder),
                                Published(u"TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop)});
  return info;
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {
  fPadding.OnChange = [this] { Realign(); };
}

TWinControl::~TWinControl() {
  // The window goes before the children are freed, and DestroyHandle takes down their windows
  // first. RemoveControl stands ahead of the delete in the loop, so the list shrinks even though
  // the child's destructor then finds no parent to leave.
  Destroying();
  DestroyHandle();
  // Leaves the parent while still a windowed control, so focus within it is taken back.
  if (Parent() != nullptr) Parent()->RemoveControl(this);
  // A parent frees its children; each leaves its owner's list as it goes.
  while (!fControls.empty()) {
    TControl* child = fControls.back();
    RemoveControl(child);
    delete child;
  }
  fStyleHook.reset();
  std::erase(TopLevels(), this);
}

HWND TWinControl::Handle() {
  if (fHandle == 0) {
    // Creating the parent's handle also creates those of its windowed children, this control among
    // them. The handle is therefore looked at again before it is created here.
    if (Parent() != nullptr) Parent()->HandleNeeded();
    if (fHandle == 0) CreateHandle();
  }
  return fHandle;
}

void TWinControl::CreateParams(TCreateParams& AParams) {
  // Starts from an empty description and derives it from the present properties, so a recreated
  // window matches the control as it is now. The parent's handle is read directly and may be 0;
  // CreateWnd decides whether that is allowed.
  AParams = TCreateParams{};
  AParams.Caption = fText;
  AParams.Style = WS_CLIPCHILDREN;
  if (Parent() != nullptr) AParams.Style |= WS_CHILD | WS_CLIPSIBLINGS;
  if (Visible()) AParams.Style |= WS_VISIBLE;
  if (!Enabled()) AParams.Style |= WS_DISABLED;
  if (fTabStop) AParams.Style |= WS_TABSTOP;
  AParams.X = fLeft;
  AParams.Y = fTop;
  AParams.Width = fWidth;
  AParams.Height = fHeight;
  AParams.WndParent = Parent() != nullptr ? Parent()->fHandle : 0;
  if (fControlStyle.Contains(csDoubleClicks)) AParams.WindowClassStyle |= CS_DBLCLKS;
  AParams.WinClassName = ClassName();
}

void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  // A child window cannot exist without the window of its parent. Handle avoids the error by
  // asking the parent for its handle first.
  if ((params.Style & WS_CHILD) != 0 && params.WndParent == 0) throw EInvalidOperation(SParentRequired, {GetName()});
  CreateWindowHandle(params);
}

void TWinControl::CreateWindowHandle(const TCreateParams& AParams) {
  // A top-level window's parent window is its owner, which the backend hears of; the kernel's
  // window tree holds the children of controls only.
  const HWND parent = Parent() != nullptr ? AParams.WndParent : 0;
  fHandle = kx::CreateWindowHandle(parent, [this](TMessage& AMessage) { MainWndProc(AMessage); });
  HandleControls()[fHandle] = this;
  // A message-only window (its parent window HWND_MESSAGE) is never shown: no display window.
  fMessageOnly = Parent() == nullptr && AParams.WndParent == HWND_MESSAGE;
  // A popup (a drop-down, a calendar, a list, a hint) is a top-level window at screen
  // coordinates, wherever it is in the control tree; its owner is its parent's window.
  fPopupWindow = (AParams.Style & WS_POPUP) != 0 && !fMessageOnly;
  fClassCursor = AParams.ClassCursor;
  if (IsDisplayWindow()) {
    // The entry may be there already, as DestroyWnd removes only popups. The check keeps a window
    // from appearing twice, which would make FindControlAtPoint examine it twice.
    if (std::find(TopLevels().begin(), TopLevels().end(), this) == TopLevels().end()) TopLevels().push_back(this);
    if (DisplayBackend() != nullptr) {
      TWindowParams params;
      // Here fHandle is already set, so GetWindowParams can ask whether the close command of this
      // very window is enabled. The backend first learns of the window and then whether it shows.
      GetWindowParams(AParams, params);
      DisplayBackend()->CreateWindow(fHandle, params);
      DisplayBackend()->ShowWindow(fHandle, Visible() && Showing());
    }
  }
  SendMessage(fHandle, WM_CREATE, 0, 0);
  // A new window has everything to paint.
  InvalidateWindow(fHandle);
}

void TWinControl::GetWindowParams(const TCreateParams& ACreate, TWindowParams& AParams) {
  AParams = TWindowParams{};
  AParams.Bounds = BoundsRect();
  AParams.Caption = ACreate.Caption;
  AParams.Style = ACreate.Style;
  AParams.ExStyle = ACreate.ExStyle;
  AParams.Owner = ACreate.WndParent;
  AParams.Popup = (ACreate.Style & WS_POPUP) != 0;
  AParams.ClassName = ACreate.WinClassName;
  // A popup's owner is the top-level window its parent shows in.
  if (Parent() != nullptr) {
    TWinControl* owner = Parent()->DisplayRoot();
    // A top-level window without a handle yields owner 0. The handle is not created here, since
    // that would start the creation of a whole tree while another window is just being described.
    AParams.Owner = owner->HandleAllocated() ? owner->fHandle : 0;
  }
  const TSizeConstraints& constraints = Constraints();
  AParams.Constraints =
      TWindowSizeConstraints{constraints.MinWidth, constraints.MinHeight, constraints.MaxWidth, constraints.MaxHeight};
  // The platform's rule: an application window always, a tool window never, else an unowned one.
  AParams.ShowInTaskBar = (ACreate.ExStyle & WS_EX_APPWINDOW) != 0 ||
                          ((ACreate.ExStyle & WS_EX_TOOLWINDOW) == 0 && !AParams.Popup && AParams.Owner == 0);
  AParams.CloseEnabled = fHandle == 0 || SystemMenuCloseEnabled(fHandle);
}

TWindowParams TWinControl::WindowParams() {
  // Describes the window from scratch each time, so the backend gets the present style, caption
  // and constraints and not those from the creation.
  TCreateParams create;
  CreateParams(create);
  TWindowParams params;
  GetWindowParams(create, params);
  return params;
}

String TWinControl::WindowClassName() {
  TCreateParams create;
  CreateParams(create);
  return create.WinClassName;
}

void TWinControl::UpdateWindowParams() {
  FrameChanged();
  if (!IsDisplayWindow() || DisplayBackend() == nullptr) return;
  DisplayBackend()->SetWindowParams(fHandle, WindowParams());
}

void TWinControl::FrameChanged() {
  if (fHandle == 0) return;
  // The rectangle is only a carrier for the message and is dropped afterwards. What counts is that
  // every handler of WM_NCCALCSIZE, a style hook among them, hears that the frame or the size is
  // new.
  TRect area = BoundsRect();
  Perform(WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&area));
}

void TWinControl::CreateHandle() {
  if (fHandle != 0) return;
  // The order matters: the window must exist before the hook is attached, and the children come
  // after it because their windows need this one as parent. The layout runs last, when ClientRect
  // can take the window's bars into account. The child list is copied, as creating a window may
  // run handlers that change it.
  CreateWnd();
  UpdateStyleHook();
  FrameChanged();
  for (TControl* child : std::vector<TControl*>(fControls))
    if (auto* win = dynamic_cast<TWinControl*>(child)) win->CreateHandle();
  Realign();
}

void TWinControl::MainWndProc(TMessage& AMessage) {
  if (WindowProc)
    WindowProc(AMessage);
  else
    WndProc(AMessage);
}

void TWinControl::DestroyWnd() {
  const HWND handle = fHandle;
  // Focus is dropped before the window goes, so no message about losing it is sent to a window
  // half taken down. The backend forgets the window before the kernel does, while the handle is
  // still valid.
  if (gFocus == handle) gFocus = 0;
  if (IsDisplayWindow() && DisplayBackend() != nullptr) DisplayBackend()->DestroyWindow(handle);
  if (fPopupWindow) std::erase(TopLevels(), this);
  kx::DestroyWindow(handle);
  // The window's own WM_NCDESTROY forgot the handle; a handler that kept it loses it here.
  if (fHandle == handle) {
    HandleControls().erase(handle);
    ScrollBars().erase(handle);
    fHandle = 0;
  }
}

void TWinControl::DestroyHandle() {
  if (fHandle == 0) return;
  // Children go before their parent. While the state is set, a control that leaves through
  // RemoveControl does not cause a new layout of a window that is just disappearing.
  fControlState.Include(csDestroyingHandle);
  for (TControl* child : std::vector<TControl*>(fControls))
    if (auto* win = dynamic_cast<TWinControl*>(child)) win->DestroyHandle();
  DestroyWnd();
  fControlState.Exclude(csDestroyingHandle);
}

void TWinControl::RecreateWnd() {
  // Without a handle there is nothing to renew: the next creation uses the present properties
  // anyway.
  if (HandleAllocated()) Perform(CM_RECREATEWND);
}

bool TWinControl::ContainsControl(const TControl* AControl) const {
  // A control counts as containing itself, on which the focus code relies. Null gives false.
  for (const TControl* c = AControl; c != nullptr; c = c->Parent())
    if (c == this) return true;
  return false;
}

TControl* TWinControl::ControlAtPos(TPoint APos, bool AAllowDisabled, bool AAllowWinControls) const {
  // Goes from the last child to the first, so that of two overlapping ones the upper is found.
  // APos is in this control's client coordinates, the same as the bounds of the children.
  for (auto it = fControls.rbegin(); it != fControls.rend(); ++it) {
    TControl* control = *it;
    auto* win = dynamic_cast<TWinControl*>(control);
    if (!AAllowWinControls && win != nullptr) continue;
    // A popup lies at screen coordinates, not in this client area.
    if (win != nullptr && win->fPopupWindow) continue;
    if (!control->Visible() || (!AAllowDisabled && !control->Enabled())) continue;
    if (control->BoundsRect().Contains(APos)) return control;
  }
  return nullptr;
}

void TWinControl::InsertControl(TControl* AControl) {
  // The child is in the list and knows its parent before its window is made, as CreateParams reads
  // the parent. Colour, font and hint settings follow, then the anchor base, and the layout comes
  // last so that it works with the final font.
  fControls.push_back(AControl);
  AControl->fParent = this;
  if (auto* win = dynamic_cast<TWinControl*>(AControl)) {
    fTabList.push_back(win);
    if (win->HandleAllocated()) {
      // A child that brings its own window is moved under this one. Without a handle here the
      // child's window cannot stay, so it is destroyed and made again together with this
      // control's. In both cases the child leaves the list of top-level windows.
      kx::SetParent(win->fHandle, fHandle);
      if (fHandle == 0) win->DestroyHandle();
      std::erase(TopLevels(), win);
    } else if (fHandle != 0) {
      win->CreateHandle();
    }
  }
  AControl->Perform(CM_PARENTCOLORCHANGED);
  AControl->Perform(CM_PARENTFONTCHANGED);
  AControl->Perform(CM_PARENTSHOWHINTCHANGED);
  AControl->UpdateAnchorRules();
  AControl->fOriginalParentSize = TSize{ClientWidth(), ClientHeight()};
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
  AlignControl(AControl);
  AControl->Invalidate();
}

void TWinControl::ExposeChildArea(const TRect& ABounds, const TControl* AGone) {
  InvalidateWindow(fHandle);
  // A popup lay at screen coordinates, over no sibling.
  if (const auto* gone = dynamic_cast<const TWinControl*>(AGone); gone != nullptr && gone->fPopupWindow) return;
  for (TControl* child : fControls)
    if (auto* win = dynamic_cast<TWinControl*>(child); win != nullptr && child != AGone && !win->fPopupWindow &&
                                                       !IntersectRect(win->BoundsRect(), ABounds).IsEmpty())
      win->InvalidateAll();
}

void TWinControl::RemoveControl(TControl* AControl) {
  // Everything that needs the child still attached is done first: painting, focus and capture look
  // at fParent or at the tree. The lists and the pointer are cleared only after that. The control
  // itself is not freed, so whoever removes it decides what becomes of it.
  AControl->Invalidate();
  // A window that goes uncovers what lay beneath it.
  if (auto* win = dynamic_cast<TWinControl*>(AControl);
      win != nullptr && win->Visible() && !win->fPopupWindow && HandleAllocated())
    ExposeChildArea(win->BoundsRect(), win);
  // Focus within the leaving control goes back to its parent's root.
  TWinControl* root = FocusRoot();
  if (auto* win = dynamic_cast<TWinControl*>(AControl)) {
    if (root->fFocusedControl != nullptr && win->ContainsControl(root->fFocusedControl)) root->fFocusedControl = this;
    if (gFocus != 0 && win->HandleAllocated()) {
      const TWinControl* focused = FindControl(gFocus);
      if (focused != nullptr && win->ContainsControl(focused)) gFocus = 0;
    }
    std::erase(fTabList, win);
  }
  if (gCapture != nullptr && (gCapture == AControl || (dynamic_cast<TWinControl*>(AControl) != nullptr &&
                                                       static_cast<TWinControl*>(AControl)->ContainsControl(gCapture))))
    gCapture = nullptr;
  std::erase(fControls, AControl);
  AControl->fParent = nullptr;
  // A parent that is being torn down needs neither the notice nor a layout.
  if (!fControlState.Contains(csDestroyingHandle) && !ComponentState().Contains(csDestroying)) {
    Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
    Realign();
  }
}

bool TWinControl::CanFocus() const {
  // One hidden or disabled control on the way up is enough to refuse the focus. The control's own
  // window need not exist yet.
  for (const TWinControl* c = this; c != nullptr; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

bool TWinControl::Focused() const { return fHandle != 0 && gFocus == fHandle; }

TWinControl* TWinControl::DisplayRoot() {
  // Stops at a popup, because that is a window with its own surface. FocusRoot goes on to the very
  // top instead: a popup belongs to the focus of the tree it hangs in, although it is painted
  // apart from it.
  TWinControl* control = this;
  while (control->Parent() != nullptr && !control->fPopupWindow) control = control->Parent();
  return control;
}

bool TWinControl::IsDisplayWindow() const {
  // True for a window that the display backend knows: one at the top of its tree or a popup, but
  // not a message-only one. The calls to DisplayBackend for a single window are guarded by this.
  return fHandle != 0 && !fMessageOnly && (Parent() == nullptr || fPopupWindow);
}

TWinControl* TWinControl::FocusRoot() {
  TWinControl* root = this;
  while (root->Parent() != nullptr) root = root->Parent();
  return root;
}

void TWinControl::SetFocus() { FocusRoot()->FocusControl(this); }

void TWinControl::FocusControl(TWinControl* AControl) {
  // Raises instead of ignoring the request, so code that is not sure asks CanFocus first. Handle
  // creates the window if need be, and kx::SetFocus then sends the message that makes the root
  // remember the control.
  if (!AControl->CanFocus()) throw EInvalidOperation(SCannotFocus);
  kx::SetFocus(AControl->Handle());
}

bool TWinControl::IsShortCut(TShortCut AShortCut) {
  // Looks only at the components that this control owns, in their order, and stops at the first
  // action list or main menu that takes the key. Later ones do not see it.
  for (int i = 0; i < ComponentCount(); ++i) {
    TComponent* component = Components(i);
    if (auto* list = dynamic_cast<TCustomActionList*>(component)) {
      if (list->IsShortCut(AShortCut)) return true;
    } else if (auto* menu = dynamic_cast<TMainMenu*>(component)) {
      if (menu->IsShortCut(AShortCut)) return true;
    }
  }
  return false;
}

void TWinControl::SetFocusedControl(TWinControl* AControl) {
  if (fFocusedControl == AControl) return;
  // A control that takes the focus back while it hears that it loses it keeps it: the change
  // ends there.
  const HWND focus = gFocus;
  // Climbs from the old control to the nearest one that also contains the new one, with CM_EXIT at
  // each step, and then descends with CM_ENTER. From an edit in panel A to one in panel B the edit
  // and A are left, then B and the new edit are entered; their common parent hears neither.
  TWinControl* current = fFocusedControl != nullptr ? fFocusedControl : this;
  while (current != nullptr && !current->ContainsControl(AControl)) {
    current->Perform(CM_EXIT);
    if (gFocus != focus) return;
    current = current->Parent();
  }
  if (current == nullptr) current = this;
  while (current != AControl) {
    TWinControl* next = AControl;
    while (next->Parent() != current) next = next->Parent();
    current = next;
    next->Perform(CM_ENTER);
  }
  fFocusedControl = AControl;
  Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(AControl));
}

int TWinControl::TabOrder() const {
  if (Parent() == nullptr) return -1;
  const auto& list = Parent()->fTabList;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int AValue) {
  if (Parent() == nullptr) return;
  auto& list = Parent()->fTabList;
  // Takes the control out before counting, so the new index refers to the list of the others. In a
  // list of four, 3 is the last place, and -1 or 9 lead there as well.
  std::erase(list, this);
  const int count = static_cast<int>(list.size());
  if (AValue < 0 || AValue > count) AValue = count;
  list.insert(list.begin() + AValue, this);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& AList) const {
  // Depth first: a container stands directly before its children, so the tab key walks through a
  // panel before it goes on to the panel's next sibling.
  for (TWinControl* control : fTabList) {
    AList.push_back(control);
    control->GetTabOrderList(AList);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* ACurControl, bool AGoForward, bool ACheckTabStop,
                                          bool ACheckParent) const {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  const int count = static_cast<int>(list.size());
  auto found = std::find(list.begin(), list.end(), ACurControl);
  // The search starts one step after this index. With no known control it is therefore the last
  // going forward, so that entry 0 is tried first, and 0 going backward, so that the last is. The
  // loop tests the start itself at the end, so a lone candidate is its own successor.
  int start = found == list.end() ? (AGoForward ? count - 1 : 0) : static_cast<int>(found - list.begin());
  int i = start;
  do {
    if (AGoForward) {
      if (++i == count) i = 0;
    } else {
      if (i == 0) i = count;
      --i;
    }
    TWinControl* candidate = list[static_cast<std::size_t>(i)];
    if (candidate->CanFocus() && (!ACheckTabStop || candidate->TabStop()) &&
        (!ACheckParent || candidate->Parent() == this))
      return candidate;
  } while (i != start);
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* ACurControl, bool AGoForward, bool ACheckTabStop) {
  // The two conditions are opposites: a move by tab stops covers the whole tree below, while one
  // that ignores them stays among the direct children. This is the difference between the tab key
  // and the arrows in MoveFocusByKey.
  TWinControl* next = FindNextControl(ACurControl, AGoForward, ACheckTabStop, !ACheckTabStop);
  if (next != nullptr) next->SetFocus();
}

void TWinControl::SelectFirst() {
  // Prefers a tab stop and takes any control that can have the focus only if there is none.
  TWinControl* first = FindNextControl(nullptr, true, true, false);
  if (first == nullptr) first = FindNextControl(nullptr, true, false, false);
  if (first != nullptr) first->SetFocus();
}

void TWinControl::EnableAlign() {
  // Calls may be nested, and only the outermost one runs the layout. It does so once, and just
  // when something asked for it in the meantime.
  if (fAlignLevel > 0) --fAlignLevel;
  if (fAlignLevel == 0 && fAlignPending) {
    fAlignPending = false;
    Realign();
  }
}

void TWinControl::Realign() { AlignControl(nullptr); }

void TWinControl::AlignControl(TControl* AControl) {
  // A request that comes at the wrong time is remembered, not lost, and EnableAlign makes up for
  // it. AControl is not kept: the later pass has no preferred control.
  if (AlignDisabled() || ComponentState().Contains(csDestroying)) {
    fAlignPending = true;
    return;
  }
  // The pass moves children, whose messages may ask for a layout again. Such a request is dropped,
  // for otherwise the passes would call each other. The state is also cleared when a handler
  // raises, as the control would never align again after that.
  if (fControlState.Contains(csAligning)) return;
  TRect rect = ClientRect();
  AdjustClientRect(rect);
  fControlState.Include(csAligning);
  try {
    AlignControls(AControl, rect);
  } catch (...) {
    fControlState.Exclude(csAligning);
    throw;
  }
  fControlState.Exclude(csAligning);
}

void TWinControl::AdjustClientRect(TRect& ARect) {
  // The border width and the padding shrink the area on each side for docked controls. The
  // anchored ones further below work with the whole client size instead.
  ARect.Left += fBorderWidth + fPadding.Left();
  ARect.Top += fBorderWidth + fPadding.Top();
  ARect.Right -= fBorderWidth + fPadding.Right();
  ARect.Bottom -= fBorderWidth + fPadding.Bottom();
}

// Docks the children side by side, and each takes its strip from what is left. In a client area
// 100 high, two top controls of 20 land at 0 and 20, and the controls at the left and right then
// get a height of 60. The client control comes last and fills the rest.
void TWinControl::AlignControls(TControl* AControl, TRect& ARect) {
  auto place = [&](TAlign AAlign) {
    std::vector<TControl*> list;
    for (TControl* c : fControls)
      if (c->Align() == AAlign && c->Visible()) list.push_back(c);
    auto key = [&](const TControl* c) {
      switch (AAlign) {
        // Smaller keys are placed first and so lie nearer to the edge. For the bottom and the
        // right the far edge is negated, so the lowest or rightmost control comes first. Dragging
        // a docked control past its neighbour thus swaps their order.
        case alTop: return c->Top();
        case alBottom: return -(c->Top() + c->Height());
        case alLeft: return c->Left();
        case alRight: return -(c->Left() + c->Width());
        default: return 0;
      }
    };
    // The control that asked for the pass comes first among equals.
    std::stable_sort(list.begin(), list.end(), [&](const TControl* a, const TControl* b) {
      const int ka = key(a);
      const int kb = key(b);
      if (ka != kb) return ka < kb;
      return a == AControl && b != AControl;
    });
    for (TControl* c : list) {
      int ml = 0, mt = 0, mr = 0, mb = 0;
      if (c->AlignWithMargins()) {
        ml = c->Margins().Left();
        mt = c->Margins().Top();
        mr = c->Margins().Right();
        mb = c->Margins().Bottom();
      }
      int left = c->Left(), top = c->Top(), width = c->Width(), height = c->Height();
      switch (AAlign) {
        case alTop:
          left = ARect.Left + ml;
          top = ARect.Top + mt;
          width = ARect.Width() - ml - mr;
          break;
        case alBottom:
          left = ARect.Left + ml;
          top = ARect.Bottom - mb - height;
          width = ARect.Width() - ml - mr;
          break;
        case alLeft:
          left = ARect.Left + ml;
          top = ARect.Top + mt;
          height = ARect.Height() - mt - mb;
          break;
        case alRight:
          left = ARect.Right - mr - width;
          top = ARect.Top + mt;
          height = ARect.Height() - mt - mb;
          break;
        case alClient:
          left = ARect.Left + ml;
          top = ARect.Top + mt;
          width = ARect.Width() - ml - mr;
          height = ARect.Height() - mt - mb;
          break;
        default:
          break;
      }
      // Negative sizes arise when the docked controls need more room than there is, so they are
      // cut to 0. The call does not start another pass, because the parent is in the state
      // csAligning.
      c->SetBounds(left, top, std::max(width, 0), std::max(height, 0));
      // Constraints may have kept another size: the space taken is what the control has.
      switch (AAlign) {
        case alTop: ARect.Top += c->Height() + mt + mb; break;
        case alBottom: ARect.Bottom -= c->Height() + mt + mb; break;
        case alLeft: ARect.Left += c->Width() + ml + mr; break;
        case alRight: ARect.Right -= c->Width() + ml + mr; break;
        default: break;
      }
    }
  };
  place(alTop);
  place(alBottom);
  place(alLeft);
  place(alRight);
  place(alClient);
  // Anchored controls keep their distances to the anchored edges as the client area changes.
  const int clientWidth = ClientWidth();
  const int clientHeight = ClientHeight();
  for (TControl* c : fControls) {
    if (c->Align() != alNone || !c->Visible()) continue;
    // Without a recorded parent size there is no base. The whole client size would count as growth
    // and throw the control far off its place.
    if (c->fOriginalParentSize.cx == 0 && c->fOriginalParentSize.cy == 0) continue;
    const TAnchors a = c->Anchors();
    // Growth is measured from the recorded size and not from the last pass. A control at 10 with
    // width 80 in a parent of 100 that grows to 150 has dx 50: anchored on both sides it becomes
    // 130 wide, on the right alone it moves to 60, and on neither side to 35.
    const int dx = clientWidth - c->fOriginalParentSize.cx;
    const int dy = clientHeight - c->fOriginalParentSize.cy;
    int left = c->fAnchorRules.X, top = c->fAnchorRules.Y, width = c->Width(), height = c->Height();
    if (a.Contains(akRight)) {
      if (a.Contains(akLeft))
        width = c->fBaseWidth + dx;
      else
        left += dx;
    } else if (!a.Contains(akLeft)) {
      left += dx / 2;
    }
    if (a.Contains(akBottom)) {
      if (a.Contains(akTop))
        height = c->fBaseHeight + dy;
      else
        top += dy;
    } else if (!a.Contains(akTop)) {
      top += dy / 2;
    }
    c->SetBounds(left, top, std::max(width, 0), std::max(height, 0));
  }
}

TRect TWinControl::NonClientEdges() const {
  if (fBevelKind == bkNone) return TRect{};
  // Each of the two rings counts only if it is drawn, and the sum applies to the chosen edges
  // alone. With a width of 2, both rings and only the top edge, the frame is 4 at the top and 0
  // elsewhere.
  int size = 0;
  if (fBevelInner != bvNone) size += fBevelWidth;
  if (fBevelOuter != bvNone) size += fBevelWidth;
  return TRect{fBevelEdges.Contains(beLeft) ? size : 0, fBevelEdges.Contains(beTop) ? size : 0,
               fBevelEdges.Contains(beRight) ? size : 0, fBevelEdges.Contains(beBottom) ? size : 0};
}

TRect TWinControl::ClientRect() const {
  const TRect edges = NonClientEdges();
  // The window's standard bars lie inside its frame, right of and below the client area.
  int right = edges.Right;
  int bottom = edges.Bottom;
  if (fHandle != 0) {
    auto it = ScrollBars().find(fHandle);
    if (it != ScrollBars().end()) {
      if (it->second[SB_VERT].Visible) right += GetSystemMetricsForDpi(SM_CXVSCROLL, GetDpiForWindow(fHandle));
      if (it->second[SB_HORZ].Visible) bottom += GetSystemMetricsForDpi(SM_CYHSCROLL, GetDpiForWindow(fHandle));
    }
  }
  // Sizes are relative, so the rectangle starts at 0, 0 whatever the frame. A window smaller than
  // its frame and bars has an empty client area, not a negative one.
  return Rect(0, 0, std::max(fWidth - edges.Left - right, 0), std::max(fHeight - edges.Top - bottom, 0));
}

void TWinControl::NonClientChanged() {
  Realign();
  Invalidate();
}

// Each ring of the bevel, the outer first: a raised one light at the left and top and dark at
// the right and bottom, a lowered one the other way round.
void TWinControl::PaintBevels(HDC ADC) {
  // Both rings are painted in the coordinates of the whole window, the second inside the first.
  // Right and bottom are filled after left and top, so the corners they share take the dark colour
  // of the later ones.
  if (fBevelKind == bkNone) return;
  TCanvas canvas(Borrow(ADC));
  TRect ring = Rect(0, 0, fWidth, fHeight);
  for (TBevelCut cut : {fBevelOuter, fBevelInner}) {
    if (cut == bvNone) continue;
    const TColor light = cut == bvRaised ? clBtnHighlight : cut == bvLowered ? clBtnShadow : Color();
    const TColor dark = cut == bvRaised ? clBtnShadow : cut == bvLowered ? clBtnHighlight : Color();
    const int w = fBevelWidth;
    auto fill = [&](TColor AColor, const TRect& ARect) {
      canvas.Brush().SetColor(AColor);
      canvas.FillRect(ARect);
    };
    if (fBevelEdges.Contains(beLeft)) fill(light, Rect(ring.Left, ring.Top, ring.Left + w, ring.Bottom));
    if (fBevelEdges.Contains(beTop)) fill(light, Rect(ring.Left, ring.Top, ring.Right, ring.Top + w));
    if (fBevelEdges.Contains(beRight)) fill(dark, Rect(ring.Right - w, ring.Top, ring.Right, ring.Bottom));
    if (fBevelEdges.Contains(beBottom)) fill(dark, Rect(ring.Left, ring.Bottom - w, ring.Right, ring.Bottom));
    if (fBevelEdges.Contains(beLeft)) ring.Left += w;
    if (fBevelEdges.Contains(beTop)) ring.Top += w;
    if (fBevelEdges.Contains(beRight)) ring.Right -= w;
    if (fBevelEdges.Contains(beBottom)) ring.Bottom -= w;
  }
}

void TWinControl::PaintScrollBars(HDC ADC) {
  if (fHandle == 0) return;
  auto it = ScrollBars().find(fHandle);
  if (it == ScrollBars().end() || (!it->second[SB_VERT].Visible && !it->second[SB_HORZ].Visible)) return;
  TCanvas canvas(Borrow(ADC));
  // Each call ends at once for a bar that is hidden, so one visible bar is enough to get here.
  PaintScrollBar(canvas, ADC, fHandle, SB_VERT);
  PaintScrollBar(canvas, ADC, fHandle, SB_HORZ);
  TScrollBarLayout vert, horz;
  if (GetScrollBarLayout(fHandle, SB_VERT, vert) && GetScrollBarLayout(fHandle, SB_HORZ, horz)) {
    // The corner where both bars meet.
    canvas.Brush().SetColor(clBtnFace);
    canvas.FillRect(Rect(vert.Bar.Left, horz.Bar.Top, vert.Bar.Right, horz.Bar.Bottom));
  }
}

void TWinControl::SetBorderWidth(int AValue) {
  if (fBorderWidth == AValue) return;
  fBorderWidth = AValue;
  Realign();
}

void TWinControl::SetParentBackground(bool AValue) {
  if (AValue)
    fControlStyle.Include(csParentBackground);
  else
    fControlStyle.Exclude(csParentBackground);
  Invalidate();
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  const int oldWidth = fWidth;
  const int oldHeight = fHeight;
  const TRect oldBounds = BoundsRect();
  // The inherited method applies the constraints and may leave everything as it was. The old
  // bounds are therefore compared with what the control has now and not with the arguments.
  TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (IsDisplayWindow() && DisplayBackend() != nullptr)
    DisplayBackend()->SetWindowBounds(fHandle, BoundsRect());
  if (BoundsRect() != oldBounds) {
    if (Parent() != nullptr && !fPopupWindow) {
      // The place it left is the parent's to paint again.
      if (Visible() && Parent()->HandleAllocated()) InvalidateWindow(Parent()->fHandle);
      // Moved, it paints again at its new place, and so does every window within it: each of
      // them paints only itself, so the places they moved to would keep what lay there before
      // (a scrolling box moves its content so).
      if (Visible() && (fLeft != oldBounds.Left || fTop != oldBounds.Top)) InvalidateAll();
    } else if (fWidth != oldWidth || fHeight != oldHeight) {
      // A top-level window of a new size may have a new surface: everything in it paints again.
      InvalidateAll();
    }
  }
  if (fWidth != oldWidth || fHeight != oldHeight) {
    // WM_SIZE carries the client size and not the window's. A control without a handle gets no
    // message, so the layout is asked for here as well.
    if (fHandle != 0) SendMessage(fHandle, WM_SIZE, 0, MakeLParam(ClientWidth(), ClientHeight()));
    Realign();
  }
}

void TWinControl::ChangeScale(int M, int D) {
  if (M == D) return;
  // Scales the children first, then the control itself, with the layout held back. Otherwise each
  // step would dock and stretch children that are already scaled against a parent that is not.
  DisableAlign();
  for (TControl* child : std::vector<TControl*>(fControls)) child->ChangeScale(M, D);
  TScaleMemory& memory = ScaleMemory();
  fPadding.SetBounds(memory.Padding[0].Scale(fPadding.Left(), M, D), memory.Padding[1].Scale(fPadding.Top(), M, D),
                     memory.Padding[2].Scale(fPadding.Right(), M, D),
                     memory.Padding[3].Scale(fPadding.Bottom(), M, D));
  TControl::ChangeScale(M, D);
  // The children now have their scaled bounds and the parent its scaled size, and this pair
  // becomes the new anchor base. It must happen before EnableAlign runs the waiting pass: with the
  // old base a control anchored at the right would be widened a second time by the parent's
  // growth.
  for (TControl* child : fControls) child->UpdateAnchorRules();
  EnableAlign();
}

bool TWinControl::Showing() const {
  if (!Visible()) return false;
  // At the top of a tree a window shows when it has a handle and is not message-only. Below that
  // the answer is the parent's, so one hidden control hides everything in it. A popup must have a
  // handle of its own besides.
  if (Parent() == nullptr) return fHandle != 0 && !fMessageOnly;
  if (fPopupWindow) return fHandle != 0 && Parent()->Showing();
  return Parent()->Showing();
}

void TWinControl::Invalidate() {
  if (fHandle != 0) InvalidateWindow(fHandle);
}

void TWinControl::InvalidateAll() {
  if (fHandle == 0) return;
  // Each window paints only itself, so marking a parent does not mark the windows in it. This
  // walks down the tree and marks them one by one.
  InvalidateWindow(fHandle);
  for (TControl* child : fControls)
    if (auto* win = dynamic_cast<TWinControl*>(child)) win->InvalidateAll();
}

void TWinControl::Update() {
  if (fHandle != 0) UpdateWindow(fHandle);
}

void TWinControl::UpdateStyleHook() {
  // Looks the hook up by the class name, and only while a custom style is active. A hook of the
  // right class is kept, since replacing it would lose whatever state it holds.
  TStyleHookClass hookClass = TStyleManager::IsCustomStyleActive() ? TStyleEngine::FindStyleHook(ClassName()) : nullptr;
  if (hookClass == nullptr) {
    fStyleHook.reset();
    return;
  }
  if (fStyleHook && fStyleHook->HookClass() == hookClass) return;
  fStyleHook.reset(hookClass->Create(this));
}

bool TWinControl::DoHandleStyleMessage(TMessage& AMessage) {
  return fStyleHook && fStyleHook->HandleMessage(AMessage);
}

void TWinControl::WndProc(TMessage& AMessage) {
  // The order decides who gets a message: the style hook, then for the mouse a child without a
  // window, then the control itself. The wheel is not handed to such a child but handled by the
  // control.
  if (DoHandleStyleMessage(AMessage)) return;
  if (AMessage.Msg >= WM_MOUSEFIRST && AMessage.Msg <= WM_MOUSELAST && AMessage.Msg != WM_MOUSEWHEEL &&
      IsControlMouseMsg(AMessage))
    return;
  TControl::WndProc(AMessage);
}

bool TWinControl::IsControlMouseMsg(TMessage& AMessage) {
  TControl* control = nullptr;
  const TPoint pos = Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam));
  // A captured child without a window receives the mouse even when the pointer is outside it,
  // since its parent's window gets the messages in its place. If a control elsewhere holds the
  // capture, no child is looked for.
  if (gCapture != nullptr && gCapture->Parent() == this && dynamic_cast<TWinControl*>(gCapture) == nullptr) {
    control = gCapture;
  } else if (gCapture == nullptr || gCapture == this) {
    control = ControlAtPos(pos, false);
  }
  if (control == nullptr) return false;
  // The point is changed to the child's coordinates: 50, 30 on a child placed at 40, 20 becomes
  // 10, 10. The result is handed back as if this control had answered.
  AMessage.Result =
      control->Perform(AMessage.Msg, AMessage.WParam, MakeLParam(pos.X - control->Left(), pos.Y - control->Top()));
  return true;
}

void TWinControl::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_PAINT:
      PaintHandler(AMessage);
      return;
    case WM_ERASEBKGND:
      // Fills the client area with the control's colour on the given context. The answer 1 says
      // that the background is done, and it is given even when there was no context.
      if (AMessage.WParam != 0) {
        TCanvas canvas(Borrow(reinterpret_cast<HDC>(AMessage.WParam)));
        canvas.Brush().SetColor(Color());
        canvas.FillRect(ClientRect());
      }
      AMessage.Result = 1;
      return;
    case WM_SETFOCUS:
      // kx::SetFocus has already moved the kernel's focus when this arrives. The root then
      // compares it with the control it remembers and sends the exit and enter messages.
      DefaultHandler(AMessage);
      FocusRoot()->SetFocusedControl(this);
      return;
    case WM_KILLFOCUS:
      DefaultHandler(AMessage);
      return;
    case WM_NCDESTROY:
      DefaultHandler(AMessage);
      // The last message of the window: every table that is keyed by the handle forgets it here.
      // DestroyWnd relies on this and repeats the work only if a handler kept the message from
      // coming this far.
      if (fHandle != 0) {
        HandleControls().erase(fHandle);
        ScrollBars().erase(fHandle);
        if (gFocus == fHandle) gFocus = 0;
        fHandle = 0;
      }
      return;
    case CM_RECREATEWND: {
      // Asked before the old window goes, because DestroyWnd gives up the focus. The new window
      // has another handle, so the focus must be set anew. A handle kept from before the message
      // is no longer valid afterwards.
      const bool focused = Focused();
      fControlState.Include(csRecreating);
      try {
        DestroyHandle();
        CreateHandle();
      } catch (...) {
        fControlState.Exclude(csRecreating);
        throw;
      }
      fControlState.Exclude(csRecreating);
      if (focused) kx::SetFocus(fHandle);
      return;
    }
    case CM_ENTER:
      DoEnter();
      return;
    case CM_EXIT:
      DoExit();
      return;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN:
      CNKeyDown(AMessage);
      return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      // Handlers get a copy of the key that they may set to 0 to take it. Only a key that nobody
      // took reaches DefaultHandler, where Shift+F10, F10 and Alt+F4 have their meaning.
      auto key = static_cast<std::uint16_t>(AMessage.WParam);
      if (!DoKeyDown(key, KeyDataToShiftState(AMessage.LParam))) DefaultHandler(AMessage);
      return;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      auto key = static_cast<std::uint16_t>(AMessage.WParam);
      if (!DoKeyUp(key, KeyDataToShiftState(AMessage.LParam))) DefaultHandler(AMessage);
      return;
    }
    case WM_CHAR: {
      auto ch = static_cast<char16_t>(AMessage.WParam);
      if (!DoKeyPress(ch)) DefaultHandler(AMessage);
      return;
    }
    case CN_CHAR:
      // A character the control does not take may be another control's accelerator.
      AMessage.Result = 0;
      if ((Perform(WM_GETDLGCODE) & DLGC_WANTCHARS) == 0 &&
          FocusRoot()->Perform(CM_DIALOGCHAR, AMessage.WParam, AMessage.LParam) != 0)
        AMessage.Result = 1;
      return;
    case CN_SYSCHAR:
      // Alt+Space is the window menu's, which the Linux build has none of.
      AMessage.Result =
          AMessage.WParam == VK_SPACE ? 0 : FocusRoot()->Perform(CM_DIALOGCHAR, AMessage.WParam, AMessage.LParam);
      return;
    case CM_FOCUSCHANGED:
      // Every control of the focus root hears where the focus went (the push buttons move the
      // default look to a focused one).
      Broadcast(AMessage);
      AMessage.Result = 0;
      return;
    case CM_CHILDKEY:
      // A key of a child goes up the parents until one takes it.
      AMessage.Result = Parent() != nullptr ? Parent()->Perform(CM_CHILDKEY, AMessage.WParam, AMessage.LParam) : 0;
      return;
    case CM_DIALOGKEY:
      // A root that is no form moves the focus as a form does; then each control sees the key.
      if (Parent() == nullptr && MoveFocusByKey(static_cast<std::uint16_t>(AMessage.WParam))) {
        AMessage.Result = 1;
        return;
      }
      Broadcast(AMessage);
      return;
    case CM_DIALOGCHAR:
      Broadcast(AMessage);
      return;
    case WM_CHANGEUISTATE: {
      // A change travels up to the root, which holds the state for the whole tree. It comes down
      // again as WM_UPDATEUISTATE only if a bit really changes, so the many key presses of a user
      // do not repaint everything each time.
      if (Parent() != nullptr) {
        Parent()->Perform(WM_CHANGEUISTATE, AMessage.WParam, AMessage.LParam);
        return;
      }
      const auto action = static_cast<std::uint16_t>(AMessage.WParam & 0xFFFF);
      const auto cues = static_cast<std::uint16_t>((AMessage.WParam >> 16) & (UISF_HIDEFOCUS | UISF_HIDEACCEL));
      // The kernel does not tell the last input's kind: initialising shows the cues.
      const std::uint16_t state = action == UIS_SET ? fUIState | cues : fUIState & ~cues;
      if (action >= UIS_SET && action <= UIS_INITIALIZE && state != fUIState)
        Perform(WM_UPDATEUISTATE, AMessage.WParam, AMessage.LParam);
      return;
    }
    case WM_UPDATEUISTATE: {
      const auto action = static_cast<std::uint16_t>(AMessage.WParam & 0xFFFF);
      const auto cues = static_cast<std::uint16_t>((AMessage.WParam >> 16) & (UISF_HIDEFOCUS | UISF_HIDEACCEL));
      // Only the root stores the bits, and WM_QUERYUISTATE reads them there. The other windows
      // just repaint and pass the message on, so a control that changes its parent follows the new
      // tree at once.
      if (Parent() == nullptr) fUIState = action == UIS_SET ? fUIState | cues : fUIState & ~cues;
      // Whatever draws a cue draws it again.
      Invalidate();
      for (TControl* child : std::vector<TControl*>(fControls))
        if (auto* windowed = dynamic_cast<TWinControl*>(child))
          windowed->Perform(WM_UPDATEUISTATE, AMessage.WParam, AMessage.LParam);
      return;
    }
    case WM_QUERYUISTATE: {
      const TWinControl* top = this;
      while (top->Parent() != nullptr) top = top->Parent();
      AMessage.Result = top->fUIState;
      return;
    }
    case WM_SETCURSOR:
      // The window under the pointer: the Cursor of the graphic child there, else its own.
      if (static_cast<HWND>(AMessage.WParam) == fHandle && fHandle != 0 &&
          static_cast<std::int16_t>(AMessage.LParam & 0xFFFF) == HTCLIENT) {
        TCursor cursor = crDefault;
        if (const TControl* child = ControlAtPos(ScreenToClient(TMouseInjector::CursorPos()), false))
          cursor = child->Cursor();
        if (cursor == crDefault) cursor = Cursor();
        if (cursor != crDefault) {
          kx::SetCursor(static_cast<HCURSOR>(cursor));
          AMessage.Result = 1;
          return;
        }
      }
      DefaultHandler(AMessage);
      return;
    case WM_CONTEXTMENU:
      // A point on a graphic child is the child's menu first.
      if (AMessage.LParam != -1) {
        const TPoint at = ScreenToClient(Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam)));
        if (TControl* child = ControlAtPos(at, false)) {
          AMessage.Result = child->Perform(WM_CONTEXTMENU, AMessage.WParam, AMessage.LParam);
          if (AMessage.Result != 0) return;
        }
      }
      TControl::Dispatch(AMessage);
      return;
    case CM_FONTCHANGED:
      // Each child decides by its own flag whether to follow. The list is copied because handlers
      // of the children may add or remove controls during the loop.
      for (TControl* child : std::vector<TControl*>(fControls)) child->Perform(CM_PARENTFONTCHANGED);
      Invalidate();
      return;
    case CM_COLORCHANGED:
      for (TControl* child : std::vector<TControl*>(fControls)) child->Perform(CM_PARENTCOLORCHANGED);
      Invalidate();
      return;
    case CM_SHOWHINTCHANGED:
      for (TControl* child : std::vector<TControl*>(fControls)) child->Perform(CM_PARENTSHOWHINTCHANGED);
      return;
    case CM_STYLECHANGED:
      UpdateStyleHook();
      for (TControl* child : std::vector<TControl*>(fControls)) child->Perform(CM_STYLECHANGED);
      Invalidate();
      return;
    case CM_VISIBLECHANGED:
      // A popup shown lies above every other window: the mouse finds it first.
      if (fPopupWindow && fHandle != 0 && Visible()) {
        std::erase(TopLevels(), this);
        TopLevels().push_back(this);
      }
      if (IsDisplayWindow() && DisplayBackend() != nullptr) {
        // The description first (a form made modal, new constraints), so it shows as it is now.
        DisplayBackend()->SetWindowParams(fHandle, WindowParams());
        DisplayBackend()->ShowWindow(fHandle, Visible());
      }
      // A window shown paints whole, as a window system exposes it; a child hidden leaves its
      // place to the parent.
      if (Visible()) InvalidateAll();
      // Both directions need the parent: a child that is hidden uncovers it, and one that is shown
      // takes part of its area away.
      if (Parent() != nullptr && Parent()->HandleAllocated()) InvalidateWindow(Parent()->fHandle);
      // Focus inside a control that disappears is given up, also when it lies in a child several
      // levels down. The test by handle matters because the focus may belong to a window outside
      // this tree, which must keep it.
      if (!Visible() && fHandle != 0 && gFocus != 0) {
        const TWinControl* focused = FindControl(gFocus);
        if (focused != nullptr && ContainsControl(focused)) kx::SetFocus(0);
      }
      // The control and its shown windowed children appear or vanish with it.
      if (fHandle != 0 && (Parent() == nullptr || Parent()->Showing())) ShowingChanged();
      return;
    case CM_ENABLEDCHANGED:
      // A disabled window keeps no focus, and a top-level one takes no input (WS_DISABLED).
      if (!Enabled() && fHandle != 0 && gFocus != 0) {
        const TWinControl* focused = FindControl(gFocus);
        if (focused != nullptr && ContainsControl(focused)) kx::SetFocus(0);
      }
      // The backend learns of the new WS_DISABLED bit through a fresh description. The inherited
      // handling then marks the control for painting, as most controls look different when
      // disabled.
      UpdateWindowParams();
      TControl::Dispatch(AMessage);
      return;
    case CM_TEXTCHANGED:
      if (IsDisplayWindow() && DisplayBackend() != nullptr)
        DisplayBackend()->SetWindowCaption(fHandle, fText);
      Invalidate();
      return;
    case WM_SIZE:
      Realign();
      DefaultHandler(AMessage);
      return;
    default:
      TControl::Dispatch(AMessage);
  }
}

void TWinControl::DefaultHandler(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_NCCALCSIZE:
      // The window's rectangle becomes its client area's.
      if (AMessage.LParam != 0) {
        // Works in place on the sender's rectangle. With a frame of 2 all round, the rectangle 10,
        // 10, 110, 60 becomes 12, 12, 108, 58. The standard scroll bars are not taken off here;
        // ClientRect accounts for them.
        auto* area = reinterpret_cast<TRect*>(AMessage.LParam);
        const TRect edges = NonClientEdges();
        *area = TRect{area->Left + edges.Left, area->Top + edges.Top, area->Right - edges.Right,
                      area->Bottom - edges.Bottom};
      }
      AMessage.Result = 0;
      return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Shift+F10 asks for the context menu; the context-menu key does when it is let go.
      if (AMessage.WParam == VK_F10 && KeyboardStateToShiftState().Contains(ssShift) && fHandle != 0)
        Perform(WM_CONTEXTMENU, static_cast<WPARAM>(fHandle), -1);
      // F10 alone is the window's way into its menu bar.
      else if (AMessage.WParam == VK_F10 && !KeyboardStateToShiftState().Contains(ssShift) &&
               !KeyboardStateToShiftState().Contains(ssCtrl))
        FocusRoot()->Perform(WM_SYSCOMMAND, SC_KEYMENU, 0);
      // Alt+F4 asks the window to close, as its frame's close button does.
      else if (AMessage.WParam == VK_F4 && AMessage.Msg == WM_SYSKEYDOWN && (AMessage.LParam & (LPARAM{1} << 29)) != 0)
        FocusRoot()->Perform(WM_SYSCOMMAND, SC_CLOSE, 0);
      AMessage.Result = 0;
      return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (AMessage.WParam == VK_APPS && fHandle != 0) Perform(WM_CONTEXTMENU, static_cast<WPARAM>(fHandle), -1);
      AMessage.Result = 0;
      return;
    case WM_GETDLGCODE:
      AMessage.Result = 0;
      return;
    case WM_SETCURSOR:
      // The parent has the first say; then the window under the pointer takes its class's shape
      // over its client area (a disabled one, which takes no input, the arrow), the arrow
      // elsewhere.
      AMessage.Result = 0;
      if (Parent() != nullptr && Parent()->HandleAllocated() &&
          Parent()->Perform(WM_SETCURSOR, AMessage.WParam, AMessage.LParam) != 0) {
        AMessage.Result = 1;
        return;
      }
      if (static_cast<HWND>(AMessage.WParam) == fHandle && fHandle != 0)
        kx::SetCursor(static_cast<HCURSOR>(
            static_cast<std::int16_t>(AMessage.LParam & 0xFFFF) == HTCLIENT && Enabled() ? fClassCursor : crArrow));
      return;
    case WM_SETREDRAW:
      // Only PaintHandler looks at this. A paint request that arrives while drawing is off is
      // marked as done and lost, so whoever turns it on again has to invalidate the window.
      fRedraw = AMessage.WParam != 0;
      return;
    case WM_NCPAINT:
      // Values of 0 and 1 are no context to draw on, so painting of the frame starts only above
      // them.
      if (AMessage.WParam > 1) {
        PaintBevels(reinterpret_cast<HDC>(AMessage.WParam));
        PaintScrollBars(reinterpret_cast<HDC>(AMessage.WParam));
      }
      return;
    case WM_NCHITTEST: {
      // The standard bars are the window's own; the rest of it counts as client area.
      AMessage.Result = HTCLIENT;
      if (fHandle == 0) return;
      const TPoint at = WindowPoint(fHandle, Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam)));
      TScrollBarLayout layout;
      if (GetScrollBarLayout(fHandle, SB_VERT, layout) && layout.Bar.Contains(at))
        AMessage.Result = HTVSCROLL;
      else if (GetScrollBarLayout(fHandle, SB_HORZ, layout) && layout.Bar.Contains(at))
        AMessage.Result = HTHSCROLL;
      return;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      // A second press on a bar acts as the first: a double click there scrolls twice.
      if (fHandle != 0 && (AMessage.WParam == static_cast<WPARAM>(HTVSCROLL) ||
                           AMessage.WParam == static_cast<WPARAM>(HTHSCROLL)))
        BeginScrollBarTracking(fHandle, AMessage.WParam == static_cast<WPARAM>(HTVSCROLL) ? SB_VERT : SB_HORZ,
                               Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam)));
      return;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMMAND:
      // A child's notice goes back to the child that sent it (its handle in lParam), as CN_.
      if (AMessage.LParam != 0 && FindControl(static_cast<HWND>(AMessage.LParam)) != nullptr) {
        // Sends the message back to the window it is about, moved up by CN_BASE. A control can
        // thus answer for its own colour or react to its own command without the parent knowing
        // its class.
        AMessage.Result = SendMessage(static_cast<HWND>(AMessage.LParam), CN_BASE + AMessage.Msg, AMessage.WParam,
                                      AMessage.LParam);
        return;
      }
      AMessage.Result = 0;
      return;
    case CN_BASE + WM_CTLCOLORMSGBOX:
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORLISTBOX:
    case CN_CTLCOLORBTN:
    case CN_BASE + WM_CTLCOLORDLG:
    case CN_BASE + WM_CTLCOLORSCROLLBAR:
    case CN_CTLCOLORSTATIC:
      // The child's own colours: its font's for the text, its colour for the background.
      if (AMessage.WParam != 0) {
        // The colours are set on the context, while the background comes back as a marked brush
        // value that CtlColorBrushColor can read. Without a context the brush alone is the answer.
        auto* context = reinterpret_cast<HDC>(AMessage.WParam);
        context->SetTextColor(Font().Color());
        context->SetBkColor(Color());
      }
      AMessage.Result = CtlColorBrush(Color());
      return;
    default:
      TControl::DefaultHandler(AMessage);
  }
}

// Decides, before the control sees a key, whether somebody else takes it; a result of 1 means
// taken. Asked in turn are the root's short cuts, the application, the parents by CM_CHILDKEY and
// at last the root's dialog handling.
void TWinControl::CNKeyDown(TMessage& AMessage) {
  const auto key = static_cast<std::uint16_t>(AMessage.WParam);
  LRESULT mask = 0;
  // The mask names the dialog code by which a control claims the key for itself. Keys without a
  // mask are not offered as dialog keys: an ordinary letter ends with result 0 and goes on to the
  // control.
  switch (key) {
    case VK_TAB: mask = DLGC_WANTTAB; break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: mask = DLGC_WANTARROWS; break;
    case VK_RETURN:
    case VK_ESCAPE: mask = DLGC_WANTALLKEYS; break;
    default: break;
  }
  AMessage.Result = 0;
  if (FocusRoot()->IsShortCut(ShortCut(key, KeyDataToShiftState(AMessage.LParam)))) {
    AMessage.Result = 1;
    return;
  }
  // What the form leaves goes to the application (its short-cut filter, then the main form's),
  // still before the focused control sees the key.
  if (Application()->IsShortCut(AMessage)) {
    AMessage.Result = 1;
    return;
  }
  // The parents hear the key before the control decides whether it is a dialog key.
  if (Perform(CM_CHILDKEY, key, reinterpret_cast<LPARAM>(this)) != 0) {
    AMessage.Result = 1;
    return;
  }
  // The tests stand in the order of their say: the control can claim the key by CM_WANTSPECIALKEY
  // or by its dialog code, and only if it does neither is the root asked. A multi-line edit that
  // wants the tab key therefore keeps it from moving the focus.
  if (mask != 0 && Perform(CM_WANTSPECIALKEY, key, AMessage.LParam) == 0 && (Perform(WM_GETDLGCODE) & mask) == 0 &&
      FocusRoot()->Perform(CM_DIALOGKEY, key, AMessage.LParam) != 0)
    AMessage.Result = 1;
}

void TWinControl::Broadcast(TMessage& AMessage) {
  AMessage.Result = 0;
  // Asks the children in turn until one answers with something other than 0, and that answer is
  // the result. The loop runs over a copy, so a freed child could still stand in it; it is
  // compared by address and never touched.
  for (TControl* child : std::vector<TControl*>(fControls)) {
    // A control freed by an earlier child's answer is no longer a child.
    if (std::find(fControls.begin(), fControls.end(), child) == fControls.end()) continue;
    AMessage.Result = child->Perform(AMessage.Msg, AMessage.WParam, AMessage.LParam);
    if (AMessage.Result != 0) return;
  }
}

void TWinControl::ShowingChanged() {
  // Tells the control first and then its children. Hidden ones are left out with all they contain,
  // because their showing does not change with that of the parent.
  Perform(CM_SHOWINGCHANGED);
  for (TControl* child : std::vector<TControl*>(fControls))
    if (auto* window = dynamic_cast<TWinControl*>(child); window != nullptr && window->Visible() && window->fHandle != 0)
      window->ShowingChanged();
}

bool TWinControl::MoveFocusByKey(std::uint16_t AKey) {
  const TShiftState shift = KeyboardStateToShiftState();
  // Tab with Ctrl and any key with Alt are left to others. The result tells that the key was
  // handled, also when no other control could take the focus.
  if (shift.Contains(ssAlt)) return false;
  switch (AKey) {
    case VK_TAB:
      if (shift.Contains(ssCtrl)) return false;
      // Moving by the keyboard shows where the focus is, as a dialog of the platform does.
      Perform(WM_CHANGEUISTATE, static_cast<WPARAM>(UIS_CLEAR | (UISF_HIDEFOCUS << 16)));
      SelectNext(fFocusedControl, !shift.Contains(ssShift), true);
      return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      // The arrows move among the focused control's siblings, tab stops or not.
      if (fFocusedControl == nullptr || fFocusedControl == this || fFocusedControl->Parent() == nullptr) return false;
      Perform(WM_CHANGEUISTATE, static_cast<WPARAM>(UIS_CLEAR | (UISF_HIDEFOCUS << 16)));
      fFocusedControl->Parent()->SelectNext(fFocusedControl, AKey == VK_RIGHT || AKey == VK_DOWN, false);
      return true;
    default: return false;
  }
}

void TWinControl::DoEnter() { OnEnter(this); }
void TWinControl::DoExit() { OnExit(this); }

bool TWinControl::DoKeyDown(std::uint16_t& AKey, TShiftState AShift) {
  TWinControl* root = FocusRoot();
  // A root that previews keys is asked first and may take the key before the control's own handler
  // runs. The key is passed by reference, so a preview that changes it without taking it changes
  // it for the control too. Setting it to 0 takes it.
  if (root != this && root->PreviewsKeys() && root->DoKeyDown(AKey, AShift)) return true;
  if (!fControlStyle.Contains(csNoStdEvents)) {
    KeyDown(AKey, AShift);
    if (AKey == 0) return true;
  }
  return false;
}

bool TWinControl::DoKeyUp(std::uint16_t& AKey, TShiftState AShift) {
  TWinControl* root = FocusRoot();
  if (root != this && root->PreviewsKeys() && root->DoKeyUp(AKey, AShift)) return true;
  if (!fControlStyle.Contains(csNoStdEvents)) {
    KeyUp(AKey, AShift);
    if (AKey == 0) return true;
  }
  return false;
}

bool TWinControl::DoKeyPress(char16_t& AKey) {
  TWinControl* root = FocusRoot();
  if (root != this && root->PreviewsKeys() && root->DoKeyPress(AKey)) return true;
  if (!fControlStyle.Contains(csNoStdEvents)) {
    KeyPress(AKey);
    if (AKey == 0) return true;
  }
  return false;
}

void TWinControl::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  if (OnKeyDown) OnKeyDown(this, AKey, AShift);
}
void TWinControl::KeyUp(std::uint16_t& AKey, TShiftState AShift) {
  if (OnKeyUp) OnKeyUp(this, AKey, AShift);
}
void TWinControl::KeyPress(char16_t& AKey) {
  if (OnKeyPress) OnKeyPress(this, AKey);
}

void TWinControl::Notification(TComponent* AComponent, TOperation AOperation) {
  TControl::Notification(AComponent, AOperation);
  // The root's remembered control is freed or removed: the pointer must go, or the next change of
  // focus would start climbing from an object that no longer exists.
  if (AOperation == opRemove && AComponent == fFocusedControl) fFocusedControl = nullptr;
}

void TWinControl::PaintWindow(HDC) {}

void TWinControl::PaintControls(HDC ADC, TControl* AFirst) {
  // Without AFirst painting starts at the first child; otherwise those before it are skipped and
  // AFirst itself is painted. Children with a window are left out, as they paint themselves.
  bool started = AFirst == nullptr;
  for (TControl* control : std::vector<TControl*>(fControls)) {
    if (!started) {
      started = control == AFirst;
      if (!started) continue;
    }
    if (dynamic_cast<TWinControl*>(control) != nullptr) continue;
    if (!control->Visible()) continue;
    // Each child finds its own corner at 0, 0 and cannot draw outside its bounds. Restoring the
    // context afterwards keeps its clip and its settings from affecting the next child.
    // IntersectClipRect comes after SetOrigin, as its rectangle is meant in the child's
    // coordinates.
    const int saved = ADC->SaveDC();
    const TPoint origin = ADC->Origin();
    ADC->SetOrigin(Point(origin.X + control->Left(), origin.Y + control->Top()));
    ADC->IntersectClipRect(Rect(0, 0, control->Width(), control->Height()));
    control->Perform(WM_PAINT, reinterpret_cast<WPARAM>(ADC));
    ADC->RestoreDC(saved);
  }
}

// Gives the outer corner of the window on the surface of ARoot, whose own position on the screen
// does not count. A window at 5, 5 in a panel with a frame of 2 that lies at 10, 10 in a frameless
// root is at 17, 17.
TPoint TWinControl::SurfaceOrigin(TWinControl* ARoot) const {
  TPoint at = Point(0, 0);
  for (const TWinControl* control = this; control != ARoot && control->Parent() != nullptr;
       control = control->Parent()) {
    const TRect edges = control->Parent()->NonClientEdges();
    at = Point(at.X + edges.Left + control->Left(), at.Y + edges.Top + control->Top());
  }
  return at;
}

std::shared_ptr<TDeviceContext> TWinControl::WindowSurface(TPoint& AAt) {
  TWinControl* root = DisplayRoot();
  if (DisplayBackend() == nullptr || !root->HandleAllocated()) return nullptr;
  std::shared_ptr<TDeviceContext> dc = DisplayBackend()->WindowContext(root->fHandle);
  if (!dc) return nullptr;
  // Every caller that gets a context has to undo this with RestoreDC(-1), as the surface is shared
  // by all windows of the tree. EndWindowSurface does it for a normal paint,
  // RepaintTranslucentAbove for its own.
  dc->SaveDC();
  // Outward from the window: at each level, within the parent's client area and around the
  // siblings painted after it, which lie above it (a cover over the parent among them).
  for (TWinControl* control = this; control != root; control = control->Parent()) {
    TWinControl* parent = control->Parent();
    const TPoint client = parent->SurfaceOrigin(root);
    const TRect edges = parent->NonClientEdges();
    dc->SetOrigin(Point(client.X + edges.Left, client.Y + edges.Top));
    dc->IntersectClipRect(parent->ClientRect());
    const auto& siblings = parent->fControls;
    // Starts at the window itself and goes to the end of the list, so it meets only the siblings
    // above. Windows below it are not cut out, because this one covers them.
    for (auto it = std::find(siblings.begin(), siblings.end(), control); it != siblings.end(); ++it) {
      auto* win = dynamic_cast<TWinControl*>(*it);
      if (win != nullptr && win != control && !win->fPopupWindow && win->Visible())
        dc->ExcludeClipRect(win->BoundsRect());
    }
  }
  // The clip built so far stays, while the origin moves to the window's outer corner. Its own size
  // is cut in last.
  AAt = SurfaceOrigin(root);
  dc->SetOrigin(AAt);
  dc->IntersectClipRect(Rect(0, 0, fWidth, fHeight));
  return dc;
}

void TWinControl::PaintOnSurface(HDC ADC, TPoint AAt) {
  // Child windows are cut out first, while the origin is still the window's corner. Their bounds
  // count from the client area, hence the shift by the frame. The frame is drawn next, and only
  // then does the origin move inward for the background and the content.
  const TRect edges = NonClientEdges();
  for (TControl* child : fControls)
    if (auto* win = dynamic_cast<TWinControl*>(child); win != nullptr && !win->fPopupWindow && child->Visible()) {
      TRect place = child->BoundsRect();
      place.Offset(edges.Left, edges.Top);
      ADC->ExcludeClipRect(place);
    }
  Perform(WM_NCPAINT, reinterpret_cast<WPARAM>(ADC));
  ADC->SetOrigin(Point(AAt.X + edges.Left, AAt.Y + edges.Top));
  ADC->IntersectClipRect(ClientRect());
  Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(ADC));
  // Through the message, so a style hook that paints the control sees it.
  Perform(WM_PAINT, reinterpret_cast<WPARAM>(ADC));
}

void TWinControl::PaintTranslucent(HDC ADC) {
  // The surface under the window holds its own last picture: what it covers is painted again
  // first, the parent's content and the sibling windows beneath it, so the blend never stacks.
  TWinControl* parent = Parent();
  // A control may invalidate another as it paints (an edit its button); here everything beneath
  // paints in this one pass, so such a request is met already, and kept it would bring this
  // paint back for ever.
  std::vector<HWND> valid;
  std::function<void(TWinControl*)> collect = [&](TWinControl* AControl) {
    // Notes the windows that are valid before the pass. Only these are validated at the end: one
    // that was already waiting for its paint keeps its request.
    if (AControl->fHandle != 0 && !IsWindowInvalid(AControl->fHandle)) valid.push_back(AControl->fHandle);
    for (TControl* child : AControl->fControls)
      if (auto* win = dynamic_cast<TWinControl*>(child); win != nullptr && !win->fPopupWindow) collect(win);
  };
  collect(parent);
  // The context must have its origin at the parent's client corner, since the bounds used below
  // count from there. The clip to this control's place keeps the parent and the siblings from
  // being drawn anywhere else.
  const int saved = ADC->SaveDC();
  ADC->IntersectClipRect(BoundsRect());
  parent->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(ADC));
  parent->Perform(WM_PAINT, reinterpret_cast<WPARAM>(ADC));
  for (TControl* child : std::vector<TControl*>(parent->fControls)) {
    // The list runs from the bottom up, so reaching this control means that everything beneath it
    // has been painted. Siblings after it lie above and have no part in the blend.
    if (child == this) break;
    auto* win = dynamic_cast<TWinControl*>(child);
    if (win != nullptr && win->Visible() && !win->fPopupWindow &&
        !IntersectRect(win->BoundsRect(), BoundsRect()).IsEmpty())
      win->PaintTo(ADC, win->Left(), win->Top());
  }
  PaintTo(ADC, fLeft, fTop);
  ADC->RestoreDC(saved);
  for (HWND window : valid) ValidateWindow(window);
}

void TWinControl::RepaintTranslucentAbove(TWinControl* ARoot, TWinControl* AWindow) {
  TRect area = Bounds(0, 0, AWindow->fWidth, AWindow->fHeight);
  const TPoint at = AWindow->SurfaceOrigin(ARoot);
  area.Offset(at.X, at.Y);
  // In painting order, which is the order from the bottom up: what comes after the window and
  // overlaps it lies above it.
  bool passed = false;
  std::vector<TWinControl*> covers;
  // Passed turns true once the walk reaches AWindow, and what comes later lies above it. A
  // translucent cover is noted and not entered, as its own paint includes its children. One that
  // holds AWindow is entered all the same, to find covers beyond it.
  std::function<void(TWinControl*)> walk = [&](TWinControl* AControl) {
    if (AControl == AWindow) passed = true;
    for (TControl* child : AControl->fControls) {
      auto* win = dynamic_cast<TWinControl*>(child);
      if (win == nullptr || win->fPopupWindow || !win->Visible()) continue;
      if (passed && win->Translucent()) {
        TRect place = Bounds(0, 0, win->fWidth, win->fHeight);
        const TPoint origin = win->SurfaceOrigin(ARoot);
        place.Offset(origin.X, origin.Y);
        // Its own picture holds everything within it.
        if (!IntersectRect(place, area).IsEmpty()) covers.push_back(win);
        if (win != AWindow && !win->ContainsControl(AWindow)) continue;
      }
      walk(win);
    }
  };
  walk(ARoot);
  for (TWinControl* cover : covers) {
    TPoint coverAt;
    const std::shared_ptr<TDeviceContext> dc = cover->WindowSurface(coverAt);
    if (!dc) continue;
    // Only where the window painted.
    dc->SetOrigin(Point(0, 0));
    dc->IntersectClipRect(area);
    dc->SetOrigin(Point(coverAt.X - cover->fLeft, coverAt.Y - cover->fTop));
    cover->PaintTranslucent(dc.get());
    dc->RestoreDC(-1);
  }
}

void TWinControl::EndWindowSurface(const std::shared_ptr<TDeviceContext>& ASurface) {
  // Takes back the SaveDC of WindowSurface first, so the translucent windows above start from a
  // clean state. The picture is presented only after they have been blended again; otherwise the
  // screen would briefly show the window without its covers.
  ASurface->RestoreDC(-1);
  TWinControl* root = DisplayRoot();
  RepaintTranslucentAbove(root, this);
  PresentWindow(root->fHandle, BoundsRect());
}

void TWinControl::PaintHandler(TMessage& AMessage) {
  auto* dc = reinterpret_cast<HDC>(AMessage.WParam);
  if (dc == nullptr) {
    // A paint request: the backend's surface of the top-level window, at this window's place.
    ValidateWindow(fHandle);
    if (!fRedraw) return;
    TWinControl* root = DisplayRoot();
    if (DisplayBackend() == nullptr || !root->HandleAllocated()) return;
    // A hidden child shows nothing; showing it asks for its paint again.
    for (TWinControl* control = this; control != root; control = control->Parent())
      if (!control->Visible()) return;
    // A window within a translucent one shows only through it: the outermost such paints whole.
    TWinControl* painter = this;
    for (TWinControl* control = this; control != root; control = control->Parent())
      if (control->Translucent()) painter = control;
    TPoint at;
    const std::shared_ptr<TDeviceContext> window = painter->WindowSurface(at);
    if (!window) return;
    // The surface holds the whole top-level window, its frame included. A window paints within
    // the client areas of all its parents, beneath the windows above it and around its visible
    // child windows, which paint themselves: so the surface after any paint is what PaintTo
    // draws.
    if (painter->Translucent()) {
      window->SetOrigin(Point(at.X - painter->fLeft, at.Y - painter->fTop));
      painter->PaintTranslucent(window.get());
    } else {
      PaintOnSurface(window.get(), at);
    }
    painter->EndWindowSurface(window);
    return;
  }
  // Here the caller supplied the context with origin and clip in place. The control draws first,
  // and its children without a window lie on top of it.
  PaintWindow(dc);
  PaintControls(dc, nullptr);
}

void TWinControl::PaintTo(HDC ADC, int X, int Y) {
  // PaintAlpha counts only for a translucent control. At full alpha the layer would change
  // nothing, so the control paints directly.
  const std::uint8_t alpha = Translucent() ? PaintAlpha() : 255;
  if (alpha == 255) {
    PaintOpaqueTo(ADC, X, Y);
    return;
  }
  if (fWidth <= 0 || fHeight <= 0) return;
  // Painted whole on a layer of its own (transparent where it paints nothing), which then goes
  // over ADC at the window's alpha.
  TDeviceContext layer(TSurfaceRef::Create(fWidth, fHeight));
  PaintOpaqueTo(&layer, 0, 0);
  // Cairo may hold back drawing, so the layer is flushed before it serves as a source. The new
  // cairo context knows nothing of the clip of ADC, so that clip is applied by hand together with
  // the window's rectangle.
  cairo_surface_flush(layer.Surface().get());
  const TPoint at = Point(ADC->Origin().X + X, ADC->Origin().Y + Y);
  cairo_t* cr = cairo_create(ADC->Surface().get());
  ADC->ApplyClip(cr);
  cairo_rectangle(cr, at.X, at.Y, fWidth, fHeight);
  cairo_clip(cr);
  cairo_set_source_surface(cr, layer.Surface().get(), at.X, at.Y);
  // An alpha of 128 becomes about 0.5 and acts on the finished picture. Overlapping parts within
  // the control are therefore not blended with each other.
  cairo_paint_with_alpha(cr, alpha / 255.0);
  cairo_destroy(cr);
  cairo_surface_mark_dirty(ADC->Surface().get());
}

void TWinControl::PaintOpaqueTo(HDC ADC, int X, int Y) {
  // Paints the control with all that is visible in it onto any context: frame, background,
  // content, then the child windows through their own PaintTo, so each can be translucent. The
  // state csPaintCopy tells handlers during this time that they are drawing a copy.
  fControlState.Include(csPaintCopy);
  const int saved = ADC->SaveDC();
  const TPoint origin = ADC->Origin();
  ADC->SetOrigin(Point(origin.X + X, origin.Y + Y));
  ADC->IntersectClipRect(Rect(0, 0, fWidth, fHeight));
  Perform(WM_NCPAINT, reinterpret_cast<WPARAM>(ADC));
  const TRect edges = NonClientEdges();
  ADC->SetOrigin(Point(origin.X + X + edges.Left, origin.Y + Y + edges.Top));
  ADC->IntersectClipRect(ClientRect());
  Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(ADC));
  Perform(WM_PAINT, reinterpret_cast<WPARAM>(ADC));
  for (TControl* child : std::vector<TControl*>(fControls)) {
    auto* win = dynamic_cast<TWinControl*>(child);
    // A popup is a window of its own: it paints into its parent's picture only composited.
    if (win != nullptr && win->Visible() && !win->fPopupWindow) win->PaintTo(ADC, win->Left(), win->Top());
  }
  ADC->RestoreDC(saved);
  fControlState.Exclude(csPaintCopy);
}

// TCustomControl, TGraphicControl

namespace {

// The control's canvas draws on the context only while its Paint runs, also when Paint raises:
// the context belongs to the caller.
template <class TPaint>
void PaintOnContext(TCanvas& ACanvas, HDC ADC, const TFont& AFont, TPaint APaint) {
  ACanvas.SetContext(Borrow(ADC));
  ACanvas.Font().Assign(&AFont);
  try {
    APaint();
  } catch (...) {
    ACanvas.SetContext(nullptr);
    throw;
  }
  ACanvas.SetContext(nullptr);
}

}  // namespace

const TClassInfo& TCustomControl::StaticClassInfo() {
  static const TClassInfo info(u"TCustomControl", &TWinControl::StaticClassInfo());
  return info;
}

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner), fCanvas(std::make_unique<TCanvas>()) {}
TCustomControl::~TCustomControl() = default;

void TCustomControl::PaintWindow(HDC ADC) {
  // The font is copied to the canvas at every paint, so Paint starts with the control's font even
  // if the last run left another one there.
  PaintOnContext(*fCanvas, ADC, Font(), [this] { Paint(); });
}

const TClassInfo& TGraphicControl::StaticClassInfo() {
  static const TClassInfo info(u"TGraphicControl", &TControl::StaticClassInfo());
  return info;
}

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), fCanvas(std::make_unique<TCanvas>()) {}
TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::PaintControl(HDC ADC) {
  PaintOnContext(*fCanvas, ADC, Font(), [this] { Paint(); });
}

// Has a context of one pixel from the start, so the canvas is usable before it has been given a
// control.
TControlCanvas::TControlCanvas() : TCanvas(TDeviceContext::Create(1, 1)) {}

void TControlCanvas::SetControl(TControl* AControl) {
  fControl = AControl;
  // Copies the font once. A later change of the control's font does not reach this canvas until
  // SetControl is called again.
  if (AControl != nullptr) Font().Assign(&AControl->Font());
}

// Handles, focus, capture

TWinControl* FindControl(HWND AWindow) {
  // Looks without creating an entry, so 0 or a handle that has gone gives null. Callers use this
  // to tell whether a window still belongs to a control.
  auto it = HandleControls().find(AWindow);
  return it == HandleControls().end() ? nullptr : it->second;
}

// Returns a copy, so a caller can loop over it while windows open or close. It does not notice
// windows freed in the meantime.
std::vector<TWinControl*> TopLevelControls() { return TopLevels(); }

TControl* FindControlAtPoint(TPoint AScreenPoint) {
  // Finds the uppermost window at the point and then descends: each round looks for a child there
  // and goes on inside it if that is a window. The last one found is the answer. Disabled controls
  // count too, so they cover what lies beneath them.
  const auto& tops = TopLevels();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    TWinControl* top = *it;
    if (!top->Visible() || !top->HandleAllocated() || !top->BoundsRect().Contains(AScreenPoint)) continue;
    // A popup the pointer passes through (a hint) is no place of input.
    if (top->IsPopupWindow() && top->Perform(WM_NCHITTEST, 0, MakeLParam(AScreenPoint.X, AScreenPoint.Y)) == HTTRANSPARENT)
      continue;
    TControl* found = top;
    for (;;) {
      auto* win = dynamic_cast<TWinControl*>(found);
      if (win == nullptr) break;
      TControl* child = win->ControlAtPos(win->ScreenToClient(AScreenPoint), true, true);
      if (child == nullptr) break;
      found = child;
    }
    return found;
  }
  return nullptr;
}

HWND GetFocus() { return gFocus; }

HWND SetFocus(HWND AWindow) {
  const HWND old = gFocus;
  if (AWindow == old) return old;
  if (AWindow != 0 && !IsWindow(AWindow)) return 0;
  // The new focus is in place before either window hears of it, so GetFocus gives the right answer
  // in the handlers. If the handler of WM_KILLFOCUS moves the focus elsewhere, AWindow is no
  // longer the holder and gets no WM_SETFOCUS.
  gFocus = AWindow;
  if (old != 0 && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, AWindow, 0);
  if (AWindow != 0 && gFocus == AWindow) SendMessage(AWindow, WM_SETFOCUS, old, 0);
  return old;
}

bool ShowsFocus(TWinControl& AControl) {
  // The control must hold the kernel's focus, its display window must be the active one, and the
  // tree must not hide the cues. Controls ask this before drawing a focus rectangle, so it
  // disappears when the user goes to another window.
  return AControl.Focused() && WindowHasDisplayFocus(AControl.Handle()) &&
         (AControl.Perform(WM_QUERYUISTATE) & UISF_HIDEFOCUS) == 0;
}

TControl* GetCaptureControl() { return gCapture; }

void SetCaptureControl(TControl* AControl) {
  if (gCapture == AControl) return;
  TControl* old = gCapture;
  // Changed before the old holder is told, so its handler already sees the new state and a request
  // to release the capture there does not take it from the new holder.
  gCapture = AControl;
  if (old != nullptr) old->Perform(WM_CAPTURECHANGED);
}

TControl* MouseControl() { return gMouseControl; }

bool IsAccel(char16_t AChar, StringView ACaption) {
  // Only the first single ampersand counts, and the comparison ignores case. In Save && E&xit the
  // pair is skipped as a literal sign and the x is the accelerator, so both x and X match. An
  // ampersand at the very end marks nothing.
  for (std::size_t i = 0; i + 1 < ACaption.size(); ++i) {
    if (ACaption[i] != u'&') continue;
    if (ACaption[i + 1] == u'&') {
      ++i;
      continue;
    }
    return AnsiUpperCase(ACaption.substr(i + 1, 1)) == AnsiUpperCase(StringView(&AChar, 1));
  }
  return false;
}

void NotifyStyleChanged() {
  // Tells the top-level controls, and each passes the message down its tree, where hooks are
  // exchanged. The copy of the list is needed because a handler may recreate or close a window on
  // the way.
  for (TWinControl* top : std::vector<TWinControl*>(TopLevels())) top->Perform(CM_STYLECHANGED);
}

namespace ui_input {
void SetMouseControl(TControl* AControl) { gMouseControl = AControl; }
}  // namespace ui_input

}  // namespace kx
