/*
 * Implements a page control and its tab sheets, which draw their own tabs while a custom style is
 * active and let overlap strips run through their frames. The style hook's Paint fills the
 * background, draws the tabs, asks the containers above to continue the tab strip, and finally has
 * the windows whose strips lie in this control paint them again. Page control and sheet each keep
 * a lazily made executor, which calls back for their geometry and background colour. The hook
 * takes effect through InitializeKCLPageControl, which registers it by class name, and
 * FinalizeKCLPageControl withdraws it.
 */
#include "controls/uKCLPageControl.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

#include "controls/iDPIScaling.h"
#include "controls/iKCLFunc.h"
#include "controls/iKCLStyles.h"
#include "controls/iModalDialogLook.h"
#include "controls/uHelperTCanvas.h"
#include "controls/uHelperTControl.h"
#include "controls/uHelperTWinControl.h"
#include "controls/uKCLOverlapControl.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/TextLayout.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"

namespace kx {

namespace {

// The style properties hold unscaled sizes and are scaled at the point of use; a scaled value
// stored back into one would be scaled twice.
int S(int AValue) { return CFxDPIScaling::ScaleValue(AValue); }

bool CustomStyle() { return TStyleManager::IsCustomStyleActive(); }

// Halves to even, as the drawing's rounding has it.
int RoundHalfEven(double AValue) { return static_cast<int>(std::nearbyint(AValue)); }

// The class info takes a plain function pointer, so each hook class gets its factory by
// instantiating this template.
template <class THook>
TStyleHook* MakeHook(TWinControl* AControl) {
  return new THook(AControl);
}
const TStyleHookClassInfo gPageControlHook{u"TKCLPageControlStyleHook", &MakeHook<TKCLPageControlStyleHook>};

// Gives null for a sheet without a page control and for one that sits in another kind of page
// control.
TKCLPageControl* PageControlOf(const TKvclTabSheet* ASheet) {
  return dynamic_cast<TKCLPageControl*>(ASheet->PageControl());
}

// Searches the whole tree below AControl, not just its direct children. Children that are not
// window controls are skipped.
bool HasPageControlInside(const TWinControl* AControl) {
  for (int i = 0; i < AControl->ControlCount(); ++i) {
    auto* child = dynamic_cast<TWinControl*>(AControl->Controls(i));
    if (child == nullptr) continue;
    if (dynamic_cast<TKVclPageControl*>(child) != nullptr || HasPageControlInside(child)) return true;
  }
  return false;
}

}  // namespace

// Example: a text 60 wide with 10 percent overlap gives a length of 66; in a tab that starts at 20
// and is 100 wide, the marker starts at 17 + 20 = 37. A text too wide for the tab gets a marker as
// long as the tab. Halves go to the even number: 82.5 becomes 82.
TTabMarker StyledTabMarker(int ATextWidth, int ATabStart, int ATabExtent, int AOverlapPct) {
  const int length = std::min(RoundHalfEven(ATextWidth * (AOverlapPct + 100) / 100.0), ATabExtent);
  return {RoundHalfEven(ATabExtent / 2.0 - length / 2.0) + ATabStart, length};
}

// ---- TKCLCustPageControl ----

const TClassInfo& TKCLCustPageControl::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustPageControl", &TKVclPageControl::StaticClassInfo());
  return info;
}

// Each hidden page met on the way pushes the limit one page further. With page 1 of three hidden,
// visible index 1 first sets the limit to 1, then to 2, and gives page 2. A negative index, or one
// past the last visible page, gives -1.
int TKCLCustPageControl::VisibleIndexToPageIndex(int AIndex) {
  if (AIndex < 0) return -1;
  int limit = AIndex;
  for (int i = 0; i <= limit; ++i) {
    if (i >= PageCount()) return -1;
    if (!Pages(i)->TabVisible()) ++limit;
  }
  return limit < PageCount() ? limit : -1;
}

// Tab indexes count visible pages only, so they must not be used on Pages directly. The result is
// null when there is no such tab.
TKvclTabSheet* TKCLCustPageControl::PageOfTab(int ATabIndex) {
  const int page = VisibleIndexToPageIndex(ATabIndex);
  return page >= 0 ? Pages(page) : nullptr;
}

// ---- TKCLPageControl ----

const TClassInfo& TKCLPageControl::StaticClassInfo() {
  static const TClassInfo info(
      u"TKCLPageControl", &TKCLCustPageControl::StaticClassInfo(),
      {Published(u"ExpandTabsToTop", &TKCLPageControl::ExpandTabsToTop, &TKCLPageControl::SetExpandTabsToTop),
       Published(u"StyledTabHeight", &TKCLPageControl::StyledTabHeight, &TKCLPageControl::SetStyledTabHeight),
       Published(u"StyledTabPadding", &TKCLPageControl::StyledTabPadding, &TKCLPageControl::SetStyledTabPadding),
       Published(u"StyledTabFontSize", &TKCLPageControl::StyledTabFontSize, &TKCLPageControl::SetStyledTabFontSize)});
  return info;
}

TKCLPageControl::TKCLPageControl(TComponent* AOwner) : TKCLCustPageControl(AOwner) {}

TKCLPageControl::~TKCLPageControl() = default;

HRESULT TKCLPageControl::QueryInterface(const TGUID& AIID, void** AObject) {
  if (FindInterface<TKCLPageControl, IKCLPageControl, IKCLOverlappedControlInfo, IKCLOverlappedControl>(this, AIID,
                                                                                                        AObject))
    return S_OK;
  *AObject = nullptr;
  return E_NOINTERFACE;
}

// Zero means that no special colour is set; StripColor, GetBackgroundColor and the hook's
// background all test for it.
void TKCLPageControl::SetTabSpecialColor(TColor AValue) {
  if (fTabSpecialColor == AValue) return;
  fTabSpecialColor = AValue;
  Invalidate();
}

// Repainting is enough: DrawTab reads the flag, and the tabs keep their size.
void TKCLPageControl::SetExpandTabsToTop(bool AValue) {
  if (fExpandTabsToTop == AValue) return;
  fExpandTabsToTop = AValue;
  Invalidate();
}

void TKCLPageControl::SetStyledTabHeight(int AValue) {
  if (fStyledTabHeight == AValue) return;
  fStyledTabHeight = AValue;
  // Before the window exists there are no tabs to resize, so just the field changes.
  if (HandleAllocated()) UpdateTabSize();
}

void TKCLPageControl::SetStyledTabPadding(int AValue) {
  if (fStyledTabPadding == AValue) return;
  fStyledTabPadding = AValue;
  // The low word of the message parameter is the horizontal padding, the high word the vertical
  // one. Without a custom style DetermineTabPadding ignores this property, so there is nothing to
  // send.
  if (HandleAllocated() && CustomStyle()) Perform(TCM_SETPADDING, 0, MakeLParam(DetermineTabPadding(), 7));
}

std::int16_t TKCLPageControl::DetermineTabHeight() {
  return CustomStyle() ? static_cast<std::int16_t>(S(fStyledTabHeight)) : TKCLCustPageControl::DetermineTabHeight();
}

int TKCLPageControl::DetermineTabPadding() {
  return CustomStyle() ? S(fStyledTabPadding) : TKCLCustPageControl::DetermineTabPadding();
}

TKvclTabSheet* TKCLPageControl::GetTabSheetClass(TComponent* AOwner) { return new TKCLTabSheet(AOwner); }

// The requested index is compared with the one read before the change, so asking for the page that
// is already active announces nothing.
void TKCLPageControl::SetActivePageIndex(int AValue) {
  const int before = ActivePageIndex();
  TKCLCustPageControl::SetActivePageIndex(AValue);
  if (AValue != before) PageActivated();
}

// The search starts at the parent, so the control itself does not count, and a page control at any
// depth above does.
bool TKCLPageControl::IsNested() const {
  for (const TWinControl* parent = Parent(); parent != nullptr; parent = parent->Parent())
    if (dynamic_cast<const TKVclPageControl*>(parent) != nullptr) return true;
  return false;
}

// Looks downwards, not upwards: true when the active page holds no page control at any depth, and
// also when there is no active page.
bool TKCLPageControl::Uppermost() const { return ActivePage() == nullptr || !HasPageControlInside(ActivePage()); }

bool TKCLPageControl::ActivePageTabHidden() const { return ActivePage() != nullptr && !ActivePage()->TabVisible(); }

bool TKCLPageControl::InModalDialogLook() const {
  for (TWinControl* parent = Parent(); parent != nullptr; parent = parent->Parent())
    if (Supports<IKxModalDialogLook>(parent)) return true;
  return false;
}

// Without any row the strip still has the height of one; two rows of 30 give 60.
int TKCLPageControl::StripHeight() { return S(fStyledTabHeight) * std::max(1, RowCount()); }

// For tabs at the side, the strip's height is measured across the control, so it becomes the
// rectangle's width.
TRect TKCLPageControl::StripRect() {
  const int strip = StripHeight();
  switch (TabPosition()) {
    case tpTop: return Rect(0, 0, Width(), strip);
    case tpBottom: return Rect(0, Height() - strip, Width(), Height());
    case tpLeft: return Rect(0, 0, strip, Height());
    case tpRight: break;
  }
  return Rect(Width() - strip, 0, Width(), Height());
}

TColor TKCLPageControl::StripColor() {
  return fTabSpecialColor != 0 ? fTabSpecialColor : GetTOLLANColor(u"acl_UnfocusedControlHighlightLight");
}

// The change is put to CanChange first and reported through OnChange afterwards; false means that
// it was refused. The page that is already active counts as success and raises neither.
bool TKCLPageControl::KxSetActivePage(TKCLTabSheet* APage) {
  if (APage == ActivePage()) return true;
  const bool allow = CanChange();
  if (allow) {
    TKCLCustPageControl::SetActivePage(APage);
    OnChange(this);
  }
  return allow;
}

String TKCLPageControl::TabbedParentPath() { return kx::TabbedParentPath(this); }
bool TKCLPageControl::IsOnVisiblePage() { return kx::IsOnVisiblePage(this); }

// An empty reference clears the active page. A reference to anything but a TKCLTabSheet throws
// before CanChange is asked.
bool TKCLPageControl::KxSetActivePage(const Ref<IKCLTabSheet>& APage) {
  auto* sheet = APage ? dynamic_cast<TKCLTabSheet*>(APage->GetControl()) : nullptr;
  if (APage && sheet == nullptr) throw EInvalidCast(SInvalidCast);
  return KxSetActivePage(sheet);
}

// The result is also empty when the active page exists but is not a TKCLTabSheet.
Ref<IKCLTabSheet> TKCLPageControl::GetActivePage() {
  auto* sheet = dynamic_cast<TKCLTabSheet*>(ActivePage());
  return sheet != nullptr ? Ref<IKCLTabSheet>(sheet) : Ref<IKCLTabSheet>();
}

// Unlike KxSetActivePage, this neither asks CanChange nor calls OnChange itself, and an object
// that is not a tab sheet is treated like an empty reference.
void TKCLPageControl::SetActivePage(const Ref<IKCLTabSheet>& AValue) {
  TKCLCustPageControl::SetActivePage(AValue ? dynamic_cast<TKvclTabSheet*>(AValue->GetControl()) : nullptr);
}

TPoint TKCLPageControl::GetScreenOrigin() { return OverlapScreenOrigin(this); }

TRect TKCLPageControl::GetOverlapStrip(const TRect& ARect, TKCLOverlappingDirection ADirection) {
  TRect r = OverlapStripBeside(ARect, ADirection, Width(), Height());
  // The strip never runs over the tabs.
  const int tabs = DetermineTabHeight();
  // With tabs 30 high at the top, a left strip for rows 10 to 60 is cut to rows 30 to 60.
  switch (TabPosition()) {
    case tpTop: r.Top = std::max(r.Top, tabs); break;
    case tpBottom: r.Bottom = std::min(r.Bottom, Height() - tabs); break;
    case tpLeft: r.Left = std::max(r.Left, tabs); break;
    case tpRight: r.Right = std::min(r.Right, Width() - tabs); break;
  }
  return r;
}

// The executor refuses strips that share area with this rectangle, so it decides where strips may
// run. A nested control protects its active page, any other control its own client area less the
// inset.
TRect TKCLPageControl::GetClientRectInWindow() {
  TWinControl* area = IsNested() && ActivePage() != nullptr ? static_cast<TWinControl*>(ActivePage()) : this;
  TRect r = ClientRectInWindowOf(area, GetScreenOrigin());
  const int inset = S(4);
  const int tabs = S(fStyledTabHeight);
  r = Rect(r.Left + inset, r.Top + inset, r.Right - inset, r.Bottom - inset);
  // The inset already taken off is given back on the tab side: with an inset of 4 and tabs of 30,
  // the top moves by 4 + 26 = 30 in all.
  switch (TabPosition()) {
    case tpTop: r.Top += tabs - inset; break;
    case tpBottom: r.Bottom -= tabs - inset; break;
    case tpLeft: r.Left += tabs - inset; break;
    case tpRight: r.Right -= tabs - inset; break;
  }
  return r;
}

// Erased strips are filled with this colour, so it has to follow the same choice as the back
// colour in the style hook's PaintBackground.
TColor TKCLPageControl::GetBackgroundColor() {
  if (fTabSpecialColor != 0) return fTabSpecialColor;
  if (ActivePageTabHidden() || IsNested()) return GetTOLLANColor(u"acl_BlankColor");
  return GetTOLLANColor(u"acl_UnfocusedControlHighlightLight");
}

// Made on first use and then kept, because its caches have to last from one call to the next.
IKCLOverlappedControl& TKCLPageControl::Executor() {
  if (!fOverlappedExecutor)
    fOverlappedExecutor = MakeRef<TKCLOverlappedExecutor>(Ref<IKCLOverlappedControlInfo>(this));
  return *fOverlappedExecutor;
}

bool TKCLPageControl::Overlap(HWND AHWND, TRect& ARect, TKCLOverlappingDirection ADirection, TColor AColor) {
  return Executor().Overlap(AHWND, ARect, ADirection, AColor);
}

void TKCLPageControl::RemoveOverlap(HWND AHWND, TKCLOverlappingDirection ADirection) {
  Executor().RemoveOverlap(AHWND, ADirection);
}

void TKCLPageControl::ResetOverlaps() { Executor().ResetOverlaps(); }

// The strip goes out in screen coordinates, which each container converts to its own. The
// containers file it under this control's handle, and that is how WM_KCL_OVERLAPAGAIN finds its
// way back here.
void TKCLPageControl::OverlapStrip(TKCLOverlappingDirection ADirection) {
  const TRect strip = StripRect();
  const TPoint origin = ClientToScreen(Point(0, 0));
  TKCLOverlapper overlapper(Handle(), Rect(strip.Left + origin.X, strip.Top + origin.Y, strip.Right + origin.X,
                                           strip.Bottom + origin.Y));
  overlapper.Overlap(this, ADirection, StripColor());
}

// Scrolls the tabs when the wheel turns within a band along the tab edge. The message carries
// screen coordinates, so they are converted before the test. When nothing is scrolled, Result
// keeps its value and Dispatch can pass the message on.
void TKCLPageControl::MouseWheel(TMessage& AMessage) {
  const TPoint cursor = ScreenToClient(Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam)));
  const int band = S(45);
  bool inBand = false;
  switch (TabPosition()) {
    case tpTop: inBand = cursor.X >= 0 && cursor.X <= Width() && cursor.Y >= 0 && cursor.Y <= band; break;
    case tpBottom:
      inBand = cursor.X >= 0 && cursor.X <= Width() && cursor.Y >= Height() - band && cursor.Y <= Height();
      break;
    case tpLeft: inBand = cursor.Y >= 0 && cursor.Y <= Height() && cursor.X >= 0 && cursor.X <= band; break;
    case tpRight:
      inBand = cursor.Y >= 0 && cursor.Y <= Height() && cursor.X >= Width() - band && cursor.X <= Width();
      break;
  }
  if (!inBand || MultiLine()) return;
  int total = 0;
  for (int i = 0; i < Tabs().Count(); ++i) total += TabRect(i).Width();
  // When the tabs fit, there is nothing to scroll and the wheel is left to others.
  if (total <= Width()) return;
  // The wheel delta is the signed high word: 0xFF88 has to be read as -120. Without the cast it
  // would be 65416, and turning down would scroll the same way as turning up.
  const auto delta = static_cast<std::int16_t>((AMessage.WParam >> 16) & 0xFFFF);
  ScrollTabs(delta < 0 ? 1 : -1);
  Invalidate();
  AMessage.Result = 1;
}

void TKCLPageControl::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_KX_STYLECOLORSCHANGED:
      // The tab height depends on whether a custom style is active, so it is set again before the
      // base class handles the change.
      if (HandleAllocated()) UpdateTabSize();
      TKCLCustPageControl::Dispatch(AMessage);
      return;
    case WM_MOUSEWHEEL:
      MouseWheel(AMessage);
      if (AMessage.Result == 0) TKCLCustPageControl::Dispatch(AMessage);
      return;
    case WM_KCL_OVERLAPAGAIN:
      // LParam holds the direction that ResetOverlaps put there when it posted the message.
      OverlapStrip(static_cast<TKCLOverlappingDirection>(AMessage.LParam));
      return;
    case WM_DESTROY: {
      const bool sideTabs = TabPosition() == tpLeft || TabPosition() == tpRight;
      // Containers above file the strips under this handle, so they are removed before the base
      // class handles the destruction. The empty rectangle will do, since removal does not read
      // it. The directions are the pair that Paint uses for the same tab position.
      TKCLOverlapper overlapper(fHandle, TRect{});
      overlapper.RemoveOverlap(this, sideTabs ? odTop : odLeft);
      overlapper.RemoveOverlap(this, sideTabs ? odBottom : odRight);
      TKCLCustPageControl::Dispatch(AMessage);
      return;
    }
    default: TKCLCustPageControl::Dispatch(AMessage);
  }
}

// ---- TKCLTabSheet ----

const TClassInfo& TKCLTabSheet::StaticClassInfo() {
  static const TClassInfo info(u"TKCLTabSheet", &TKvclTabSheet::StaticClassInfo());
  return info;
}

TKCLTabSheet::TKCLTabSheet(TComponent* AOwner) : TKvclTabSheet(AOwner) {}

TKCLTabSheet::~TKCLTabSheet() {
  // Both calls are made here, while the object is still a TKCLTabSheet; from a base destructor,
  // overrides of this class would no longer be reached.
  Destroying();
  DetachFromPageControl();
}

HRESULT TKCLTabSheet::QueryInterface(const TGUID& AIID, void** AObject) {
  if (FindInterface<TKCLTabSheet, IKCLTabSheet, IKCLOverlappedControlInfo, IKCLOverlappedControl,
                    IKxFrameControllerTabSheet>(this, AIID, AObject))
    return S_OK;
  *AObject = nullptr;
  return E_NOINTERFACE;
}

// Gives the page a gap on each side except the one that meets the tabs. Pages of nested controls,
// pages with a hidden tab and pages in a modal dialog look fill their space without margins.
void TKCLTabSheet::ApplyMargins() {
  TKCLPageControl* pages = PageControlOf(this);
  if (pages == nullptr || ComponentState().Contains(csDesigning)) return;
  if (pages->IsNested() || pages->ActivePageTabHidden() || pages->InModalDialogLook()) {
    SetAlignWithMargins(false);
    return;
  }
  // The hook's PaintBackground adds S(4) to these margins, which makes S(10) in all: unscaled, 4 +
  // 6 = 10.
  const int m = S(10) - S(4);
  switch (pages->TabPosition()) {
    case tpTop: Margins().SetBounds(m, 0, m, m); break;
    case tpBottom: Margins().SetBounds(m, m, m, 0); break;
    case tpLeft: Margins().SetBounds(0, m, m, m); break;
    case tpRight: Margins().SetBounds(m, m, 0, m); break;
  }
  SetAlignWithMargins(true);
}

String TKCLTabSheet::TabbedParentPath() { return kx::TabbedParentPath(this); }
bool TKCLTabSheet::IsOnVisiblePage() { return kx::IsOnVisiblePage(this); }

Ref<IKCLPageControl> TKCLTabSheet::GetPageControl() {
  TKCLPageControl* pages = PageControlOf(this);
  return pages != nullptr ? Ref<IKCLPageControl>(pages) : Ref<IKCLPageControl>();
}

TPoint TKCLTabSheet::GetScreenOrigin() { return OverlapScreenOrigin(this); }

TRect TKCLTabSheet::GetOverlapStrip(const TRect& ARect, TKCLOverlappingDirection ADirection) {
  return OverlapStripBeside(ARect, ADirection, Width(), Height());
}

// The sheet's whole client area is closed to strips, without the inset that the page control
// applies.
TRect TKCLTabSheet::GetClientRectInWindow() { return ClientRectInWindowOf(this, GetScreenOrigin()); }

TColor TKCLTabSheet::GetBackgroundColor() { return GetTOLLANColor(u"acl_BlankColor"); }

IKCLOverlappedControl& TKCLTabSheet::Executor() {
  if (!fOverlappedExecutor)
    fOverlappedExecutor = MakeRef<TKCLOverlappedExecutor>(Ref<IKCLOverlappedControlInfo>(this));
  return *fOverlappedExecutor;
}

bool TKCLTabSheet::Overlap(HWND AHWND, TRect& ARect, TKCLOverlappingDirection ADirection, TColor AColor) {
  return Executor().Overlap(AHWND, ARect, ADirection, AColor);
}

void TKCLTabSheet::RemoveOverlap(HWND AHWND, TKCLOverlappingDirection ADirection) {
  Executor().RemoveOverlap(AHWND, ADirection);
}

void TKCLTabSheet::ResetOverlaps() { Executor().ResetOverlaps(); }

void TKCLTabSheet::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case CM_VISIBLECHANGED:
      // The margins are worked out anew whenever the page is shown, because nesting, tab position
      // and the hidden tab may have changed meanwhile. This comes before the base class handles
      // the change.
      if (Visible()) ApplyMargins();
      TKvclTabSheet::Dispatch(AMessage);
      return;
    case WM_NCPAINT:
      TKvclTabSheet::Dispatch(AMessage);
      // The base class has just painted the frame, and with it any strips there, so the windows
      // that own them are asked to paint again. Done earlier, the reset would be followed by that
      // painting.
      Executor().ResetOverlaps();
      return;
    default: TKvclTabSheet::Dispatch(AMessage);
  }
}

// ---- TKCLPageControlStyleHook ----

const TStyleHookClassInfo* TKCLPageControlStyleHook::Class() { return &gPageControlHook; }

// Paints in layers, each over the one before: the back colour everywhere, then the tab strip or a
// blank band beside it, then the forced borders.
void TKCLPageControlStyleHook::PaintBackground(TCanvas& ACanvas) {
  TKCLPageControl* pages = PageControl();
  if (pages == nullptr || !StyleServices().Available() || !CustomStyle()) {
    TTabControlStyleHook::PaintBackground(ACanvas);
    return;
  }
  const TColor blank = GetTOLLANColor(u"acl_BlankColor");
  const TColor highlight = GetTOLLANColor(u"acl_UnfocusedControlHighlightLight");
  TColor back = highlight;
  TColor frame = highlight;
  // A special colour serves for both back and frame. Otherwise a nested control, or one whose
  // active tab is hidden, gets a blank back while its frame keeps the highlight colour.
  if (pages->TabSpecialColor() != 0) {
    back = frame = pages->TabSpecialColor();
  } else if (pages->ActivePageTabHidden() || pages->IsNested()) {
    back = blank;
  }
  const int width = pages->Width();
  const int height = pages->Height();
  ACanvas.Brush().SetStyle(bsSolid);
  ACanvas.Brush().SetColor(back);
  ACanvas.FillRect(Rect(0, 0, width, height));
  const TTabPosition position = pages->TabPosition();
  const int strip = pages->StripHeight();
  TKvclTabSheet* active = pages->ActivePage();
  // On the blank back of a nested control the tab strip needs a fill of its own. In the other case
  // the back already has the strip's colour, and a blank band is laid between strip and page.
  if (pages->IsNested() && !pages->ActivePageTabHidden()) {
    ACanvas.Brush().SetColor(frame);
    ACanvas.FillRect(pages->StripRect());
  } else {
    const int band = S(6);
    const bool margins = active != nullptr && active->AlignWithMargins();
    TRect r;
    if (position == tpTop || position == tpBottom) {
      const int left = S(4) + (margins ? active->Margins().Left() : 0);
      const int right = S(4) + (margins ? active->Margins().Right() : 0);
      // Unscaled, with a strip of 30, a width of 400 and margins of 6, the band for tabs at the
      // top is (10, 30, 390, 36), in line with the page below it.
      r = position == tpTop ? Rect(left, strip, width - right, strip + band)
                            : Rect(left, height - strip - band, width - right, height - strip);
    } else {
      const int top = S(4) + (margins ? active->Margins().Top() : 0);
      const int bottom = S(4) + (margins ? active->Margins().Bottom() : 0);
      r = position == tpLeft ? Rect(strip, top, strip + band, height - bottom)
                             : Rect(width - strip - band, top, width - strip, height - bottom);
    }
    ACanvas.Brush().SetColor(blank);
    ACanvas.FillRect(r);
  }
  // The forced borders run along the area left when the tab side is shortened twice.
  TRect area = Rect(0, 0, width, height);
  const int shorten = 2 * S(pages->StyledTabHeight());
  switch (position) {
    case tpTop: area.Top += shorten; break;
    case tpBottom: area.Bottom -= shorten; break;
    case tpLeft: area.Left += shorten; break;
    case tpRight: area.Right -= shorten; break;
  }
  const int border = S(4);
  ACanvas.Brush().SetColor(frame);
  if (pages->ForcedBorderLeft()) ACanvas.FillRect(Rect(area.Left, area.Top, area.Left + border, area.Bottom));
  if (pages->ForcedBorderRight()) ACanvas.FillRect(Rect(area.Right - border, area.Top, area.Right, area.Bottom));
  if (pages->ForcedBorderTop()) ACanvas.FillRect(Rect(area.Left, area.Top, area.Right, area.Top + border));
  if (pages->ForcedBorderBottom()) ACanvas.FillRect(Rect(area.Left, area.Bottom - border, area.Right, area.Bottom));
}

void TKCLPageControlStyleHook::Paint(TCanvas& ACanvas) {
  TKCLPageControl* pages = PageControl();
  if (pages == nullptr || !StyleServices().Available() || !CustomStyle()) {
    TTabControlStyleHook::Paint(ACanvas);
    return;
  }
  // The clip holds for this paint only: the pages paint into the same context afterwards.
  const int saved = ACanvas.Handle()->SaveDC();
  // Leaves the page area out, since PaintBackground fills the control's whole rectangle.
  ACanvas.ExcludeClipRect(pages->DisplayRect());
  PaintBackground(ACanvas);
  // DrawTab widens the tab rectangles by a few pixels, so neighbours can overlap; drawn last, the
  // selected tab stays on top. An index of -1 means no tab is selected.
  const int selected = TabIndex();
  for (int i = 0; i < TabCount(); ++i)
    if (i != selected) DrawTab(ACanvas, i);
  if (selected >= 0 && selected < TabCount()) DrawTab(ACanvas, selected);
  pages->PaintScrollArrows(ACanvas);
  ACanvas.Handle()->RestoreDC(saved);
  if (pages->ActivePage() != nullptr && pages->ActivePage()->TabVisible() && !pages->InModalDialogLook()) {
    // The strip is continued along its own length: to the left and right for tabs at the top or
    // bottom, upwards and downwards for tabs at the side.
    const bool sideTabs = pages->TabPosition() == tpLeft || pages->TabPosition() == tpRight;
    pages->OverlapStrip(sideTabs ? odTop : odLeft);
    pages->OverlapStrip(sideTabs ? odBottom : odRight);
  }
  // OverlapStrip deals with this control's strip in the containers above. This call deals with the
  // reverse, the strips of inner controls that the background has just covered here.
  pages->ResetOverlaps();
}

// Draws one tab: focus fill and marker bar for the selected tab, then the icon, then the caption.
// The rectangle is adjusted first, and everything after that is measured from it.
void TKCLPageControlStyleHook::DrawTab(TCanvas& ACanvas, int AIndex) {
  TKCLPageControl* pages = PageControl();
  if (pages == nullptr) {
    TTabControlStyleHook::DrawTab(ACanvas, AIndex);
    return;
  }
  // The pixel distances are scaled here. P is a font size in points and Q a percentage, so neither
  // goes through S.
  const int U = S(pages->StyledTabUnderlineThickness());
  const int O = S(pages->StyledTabUnderlineToClientOffset());
  const int T = S(pages->StyledTabHighlightTopOffset());
  const int X = S(pages->StyledTabTextTopOffset());
  const int H = S(pages->StyledTabHeight());
  const int P = pages->StyledTabFontSize();
  const int Q = pages->StyledTabUnderlineOverLapPct();
  const bool styled = StyleServices().Available() && CustomStyle();
  const TTabPosition position = pages->TabPosition();

  TCustomImageList* images = pages->Images();
  TKvclTabSheet* page = pages->PageOfTab(AIndex);
  const int image = page != nullptr ? page->ImageIndex() : -1;
  const bool hasImage = images != nullptr && image >= 0 && image < images->Count();
  const int gap = 3;

  TRect r = TabRect(AIndex);
  // The test on r.Top limits the extra two pixels to the row nearest the top edge; further rows
  // keep their height.
  if (styled && position == tpTop && pages->ExpandTabsToTop() && r.Top < pages->TabHeight()) r.Top -= 2;
  // A tab whose left edge lies outside the control is not drawn at all.
  if (r.Left < 0) return;
  switch (position) {
    case tpTop: r.Right += 2; break;
    case tpBottom:
      r.Bottom = r.Top + r.Height() + 3;
      r.Top += 1;
      break;
    case tpLeft:
      r.Left = std::max(0, r.Left - 2);
      r.Top += 2;
      r.Bottom += 2;
      break;
    case tpRight:
      r.Right += 2;
      r.Left -= 2;
      r.Top += 2;
      r.Bottom += 2;
      break;
  }
  TRect text = r;
  const bool selected = AIndex == TabIndex();
  const bool hot = AIndex == HotTabIndex() && MouseInControl();
  const bool emphasised = selected || hot;
  // The caption's points are at the page control's density, as its tabs' heights are.
  if (styled) {
    ACanvas.Font().SetPixelsPerInch(FormPPIOf(pages));
    ACanvas.Font().SetSize(P);
  }

  // The row is picked by the tab position's enum value, so the rows must stay in that enum's
  // order. The columns are selected with focus, selected, hot and neither.
  static constexpr int kElements[4][4] = {{3, 4, 3, 6}, {18, 19, 18, 21}, {8, 9, 8, 11}, {13, 14, 13, 16}};
  const int* kinds = kElements[position];
  // The focus shows only while the window has the display's keyboard, as an edit's border.
  const bool focused = pages->Focused() && WindowHasDisplayFocus(pages->Handle());
  const int kind = selected ? (focused ? kinds[0] : kinds[1]) : hot ? kinds[2] : kinds[3];
  const TThemedElementDetails details = StyleServices().GetElementDetails(static_cast<TThemedTab>(kind));
  // For tabs at the side, clNone leaves the caption's colour to the style element, with the canvas
  // font's colour as the last resort.
  TColor captionColor = clNone;
  if (!selected && !hot) captionColor = GetTOLLANColor(u"acl_TabControlFontColorNormal");

  const String caption = pages->Tabs().Get(AIndex);
  const String shown = TabDisplayText(caption);
  if (selected && styled) {
    const bool vertical = position == tpLeft || position == tpRight;
    // The marker is centred along the tab's length, which runs from top to bottom when the tabs
    // are at the side.
    const TTabMarker marker = StyledTabMarker(ACanvas.TextWidth(shown), vertical ? r.Top : r.Left,
                                              vertical ? r.Height() : r.Width(), Q);
    const int s0 = marker.Start;
    const int length = marker.Length;
    if (focused) {
      const TColor focus = pages->TabSpecialColor() == GetTOLLANColor(u"acl_BlankColor")
                               ? GetTOLLANColor(u"acl_PageControlFocusLight")
                               : GetTOLLANColor(u"acl_PageControlFocusDark");
      ACanvas.Brush().SetStyle(bsSolid);
      ACanvas.Brush().SetColor(focus);
      ACanvas.Pen().SetColor(focus);
      ACanvas.Pen().SetWidth(1);
      switch (position) {
        case tpTop: ACanvas.RoundRect(s0, r.Bottom + T - H, s0 + length, r.Bottom - O, 2, 2); break;
        case tpBottom: ACanvas.RoundRect(s0, r.Bottom + T - H, s0 + length, r.Bottom - T, 2, 2); break;
        case tpLeft: ACanvas.RoundRect(r.Right + T - H, s0, r.Right - O, s0 + length, 2, 2); break;
        case tpRight: ACanvas.RoundRect(r.Right + T - H, s0, r.Right - T, s0 + length, 2, 2); break;
      }
    }
    ACanvas.Pen().SetColor(GetTOLLANColor(u"acl_PageControlMarker"));
    ACanvas.Pen().SetWidth(1);
    // Draws one line per pixel of thickness, counted from the edge that faces the page: with O at
    // 3 and U at 2, the lines lie 3 and 4 pixels from that edge. Coming after the focus fill, the
    // bar stays visible on it.
    for (int d = O; d < O + U; ++d) {
      switch (position) {
        case tpTop:
          ACanvas.MoveTo(s0, r.Bottom - d);
          ACanvas.LineTo(s0 + length, r.Bottom - d);
          break;
        case tpBottom:
          ACanvas.MoveTo(s0, r.Top + d);
          ACanvas.LineTo(s0 + length, r.Top + d);
          break;
        case tpLeft:
          ACanvas.MoveTo(r.Right - d, s0);
          ACanvas.LineTo(r.Right - d, s0 + length);
          break;
        case tpRight:
          ACanvas.MoveTo(r.Left + d, s0);
          ACanvas.LineTo(r.Left + d, s0 + length);
          break;
      }
    }
  }

  if (hasImage) {
    const int iw = images->Width();
    const int ih = images->Height();
    TRect icon;
    switch (position) {
      case tpTop:
      case tpBottom: {
        int y = r.Top + (r.Height() - ih) / 2;
        // The selected tab's icon moves one pixel away from the page, up for tabs at the top and
        // down for tabs at the bottom.
        if (selected) y += position == tpTop ? -1 : 1;
        icon = Bounds(r.Left + gap, y, iw, ih);
        text.Left = icon.Right;
        break;
      }
      case tpLeft:
        // A caption on the left reads upwards, so the icon belongs at the tab's lower end, ahead
        // of the text. On the right the caption reads downwards and the icon sits at the top.
        icon = Bounds(r.Left + (r.Width() - iw) / 2, r.Bottom - gap - ih, iw, ih);
        text.Bottom = icon.Top;
        break;
      case tpRight:
        icon = Bounds(r.Left + (r.Width() - iw) / 2, r.Top + gap, iw, ih);
        text.Top = icon.Bottom;
        break;
    }
    StyleServices().DrawIcon(ACanvas.Handle(), details, icon, *images, image);
  }

  if (!StyleServices().Available()) return;
  ACanvas.Brush().SetStyle(bsClear);
  if (position == tpLeft || position == tpRight) {
    TColor color = captionColor;
    if (color == clNone && !StyleServices().GetElementColor(details, ecTextColor, color)) color = ACanvas.Font().Color();
    ACanvas.Font().SetColor(color);
    const TSize extent = ACanvas.TextExtent(shown);
    // Turned by 90 degrees, the text's width runs along y and its height along x. In an area 30
    // wide and 100 high, a text of 60 by 16 starts at x 7 and y 80 and runs up to y 20.
    if (position == tpLeft) {
      const int x = text.Left + (text.Width() - extent.cy) / 2;
      const int y = text.Top + (text.Height() + extent.cx) / 2;
      if (emphasised)
        CFxCanvas::AngleTextOutCondens(ACanvas, 900, x, y, shown);
      else
        TextOutAngle(ACanvas, 900, x, y, shown);
    } else {
      // Turned the other way, the same text starts at x 23 and y 20 and runs down to y 80.
      const int x = text.Left + (text.Width() + extent.cy) / 2;
      const int y = text.Top + (text.Height() - extent.cx) / 2;
      if (emphasised)
        CFxCanvas::AngleTextOutCondens(ACanvas, -900, x, y, shown);
      else
        TextOutAngle(ACanvas, -900, x, y, shown);
    }
    return;
  }
  text = r;
  text.Top = r.Bottom - (H - X);
  // The selected tab's bar lies in the rows above the strip's bottom: every caption keeps above
  // them, descenders included (at 192 pixels per inch they ran into it).
  if (styled) {
    text.Bottom = r.Bottom - O - U;
    // "Wg" has both a tall letter and a descender, so it stands for a full line. With H 30, X 10,
    // O 3 and U 2 the caption has 15 pixels; if a line needs 17, the top moves up by 2 and the
    // bottom stays above the bar.
    const int line = ACanvas.TextHeight(u"Wg");
    if (text.Height() < line) text.Top = text.Bottom - line;
  }
  // The caption is drawn in two passes with the same layout: DT_HIDEPREFIX draws the text without
  // the underline of its access key, and DT_PREFIXONLY then adds just that underline.
  const unsigned centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  if (emphasised)
    CFxCanvas::TextRectCondens(ACanvas, text, caption, TextFormatOf(centred | DT_HIDEPREFIX));
  else
    ACanvas.TextRect(text, caption, TextFormatOf(centred | DT_HIDEPREFIX));
  TRect underline = text;
  ACanvas.TextRect(underline, caption, TextFormatOf(centred | DT_PREFIXONLY));
}

void InitializeKCLPageControl() {
  // The count keeps a repeated call from registering the hook a second time.
  if (TStyleEngine::RegistrationCount(u"TKCLPageControl", TKCLPageControlStyleHook::Class()) == 0)
    TStyleEngine::RegisterStyleHook(u"TKCLPageControl", TKCLPageControlStyleHook::Class());
}

void FinalizeKCLPageControl() {
  TStyleEngine::UnRegisterStyleHook(u"TKCLPageControl", TKCLPageControlStyleHook::Class());
}

}  // namespace kx
