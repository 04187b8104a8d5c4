/*
 * Gives a panel its background, frames and caption, and lays out a panel that serves as the button
 * bar of a modal dialog. The panel colour kind is the central state: the background, the caption
 * colour and the reaction to style messages all follow from it. Bar layout works on a tree of
 * snapshots taken from the live controls; defaults are applied first, then widths and positions
 * are worked out from the innermost panels outwards. Size, font and scale changes start that
 * layout again, and a flag stops it from re-entering itself. Overlap requests are handed to an
 * executor object created on first use.
 */
#include "controls/uKCLPanel.h"

#include <algorithm>

#include "controls/iDPIScaling.h"
#include "controls/iKCLFunc.h"
#include "controls/iKCLStyles.h"
#include "controls/uHelperTComponent.h"
#include "controls/uHelperTControl.h"
#include "controls/uHelperTWinControl.h"
#include "controls/uKCLButton.h"
#include "controls/uKCLOverlapControl.h"

namespace kx {

namespace {

// Unit name handed to Assert, so a failed check names its source.
constexpr StringView kKCLPanelUnit = u"kx/kcl/uKCLPanel";
// The bar's gap beside each button and its own margin at 96 pixels per inch.
constexpr int kButtonGap = 6;
constexpr int kBarMargin = 42;

// Together these two tell three cases apart: styles off, styles on with the system look, and
// styles on with a custom style. SystemLook alone does not say that styles are enabled, so callers
// test both.
bool StylesEnabled() { return StyleServices().Enabled(); }
bool SystemLook() { return StyleServices().IsSystemStyle(); }

// Tie-breaker for controls with the same Left: left-aligned ones come first, right-aligned ones
// last, and all other alignments share the middle rank.
int AlignmentRank(TAlign AAlign) {
  if (AAlign == alLeft) return 0;
  if (AAlign == alRight) return 2;
  return 1;
}

// Controls aligned to top, bottom or client take their width from the parent, so they neither add
// to a bar's width nor have their own width set by Arrange.
bool WidthCounts(TAlign AAlign) { return AAlign == alNone || AAlign == alLeft || AAlign == alRight; }

bool IsPanel(const TControl* AControl) { return dynamic_cast<const TKCLCustPanel*>(AControl) != nullptr; }

}  // namespace

// TAdjustInModalDialog

TKCLCustPanel::TAdjustInModalDialog::TAdjustInModalDialog(TControl* AControl, bool AHasParent)
    : FHasParent(AHasParent),
      FAlign(AControl->Align()),
      FTop(AControl->Top()),
      FLeft(AControl->Left()),
      FWidth(AControl->Width()),
      FHeight(AControl->Height()),
      FControl(AControl) {
  // A control without a window has no children and stays a leaf of the tree.
  auto* windowed = dynamic_cast<TWinControl*>(AControl);
  if (windowed == nullptr) return;
  for (int i = 0; i < windowed->ControlCount(); ++i)
    FControls.push_back(std::make_unique<TAdjustInModalDialog>(windowed->Controls(i), true));
  // The order is fixed here from the recorded positions, before any control moves, so the layout
  // keeps the buttons in their existing left-to-right sequence. Two controls at Left 0 are ordered
  // by alignment, then by width; full ties keep the parent's child order.
  std::stable_sort(FControls.begin(), FControls.end(), [](const auto& A, const auto& B) {
    if (A->FLeft != B->FLeft) return A->FLeft < B->FLeft;
    if (AlignmentRank(A->FAlign) != AlignmentRank(B->FAlign)) return AlignmentRank(A->FAlign) < AlignmentRank(B->FAlign);
    return A->FWidth < B->FWidth;
  });
}

// Flattens the panels and gives the buttons their standard size. It must run before Arrange, which
// adds up the widths set here.
void TKCLCustPanel::TAdjustInModalDialog::ApplyDefaults() {
  for (auto& child : FControls) child->ApplyDefaults();
  if (auto* panel = dynamic_cast<TKCLPanel*>(FControl)) {
    panel->SetPanelColor(pcFormTitleBackground);
    panel->SetBevelInner(bvNone);
    panel->SetBevelKind(bkNone);
    panel->SetBevelOuter(bvNone);
    panel->SetBorderWidth(0);
    // Only the root bar gets the fixed height; nested panels keep theirs.
    if (!FHasParent) panel->SetHeight(ScaleForForm(FControl, 33));
  } else if (auto* button = dynamic_cast<TKCLCustButton*>(FControl)) {
    // The caption may widen a button but never shrink it below 75 scaled pixels: an optimal width
    // of 60 gives 75 at 96 pixels per inch, 110 stays 110.
    button->SetBounds(button->Left(), button->Top(), std::max(button->GetOptimalWidth(), ScaleForForm(FControl, 75)),
                      ScaleForForm(FControl, 25));
  }
}

// Adds up the visible children that have a width of their own, with one gap for each that is not a
// panel, since a nested panel already contains its gaps. Only the root adds the bar margin. Two
// 75-pixel buttons at 96 pixels per inch need 2 * (75 + 6) = 162 in a nested panel and 162 + 42 =
// 204 in the root.
int TKCLCustPanel::TAdjustInModalDialog::OptimalWidth() const {
  const int gap = ScaleForForm(FControl, kButtonGap);
  int width = 0;
  for (const auto& child : FControls) {
    TControl* control = child->FControl;
    if (!control->Visible() || !WidthCounts(control->Align())) continue;
    width += control->Width();
    if (!IsPanel(control)) width += gap;
  }
  return FHasParent ? width : width + ScaleForForm(FControl, kBarMargin);
}

void TKCLCustPanel::TAdjustInModalDialog::Arrange() {
  // Children go first because OptimalWidth reads their current widths; a nested panel must have
  // its final width before its parent is measured.
  for (auto& child : FControls) child->Arrange();
  if (!IsPanel(FControl)) return;
  if (WidthCounts(FControl->Align())) FControl->SetWidth(OptimalWidth());
  // Only a nested left-aligned panel fills from the left. The root fills from the right whatever
  // its alignment.
  if (FHasParent && FControl->Align() == alLeft)
    ArrangeLeftToRight();
  else
    ArrangeRightToLeft();
}

void TKCLCustPanel::TAdjustInModalDialog::ArrangeRightToLeft() {
  const int gap = ScaleForForm(FControl, kButtonGap);
  int x = FControl->Width();
  // Right-aligned children keep the right edge, so their widths are taken off before the unaligned
  // ones are placed.
  for (const auto& child : FControls)
    if (child->FControl->Visible() && child->FControl->Align() == alRight) x -= child->FControl->Width();
  // Walks backwards so that the last control in order ends up rightmost. In a bar 300 wide, two
  // 75-pixel buttons land at 300 - 75 - 6 = 219 and 219 - 75 - 6 = 138, each with its gap on the
  // right.
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    TControl* control = (*it)->FControl;
    if (!control->Visible() || control->Align() != alNone) continue;
    x -= control->Width();
    if (!IsPanel(control)) x -= gap;
    control->SetBounds(x, (FControl->Height() - control->Height()) / 2, control->Width(), control->Height());
  }
}

void TKCLCustPanel::TAdjustInModalDialog::ArrangeLeftToRight() {
  const int gap = ScaleForForm(FControl, kButtonGap);
  int x = 0;
  for (const auto& child : FControls)
    if (child->FControl->Visible() && child->FControl->Align() == alLeft) x += child->FControl->Width();
  // The mirror case puts the gap on the left of each button: two 75-pixel buttons start at 6 and
  // 87 and end at 162, exactly the width OptimalWidth gives.
  for (const auto& child : FControls) {
    TControl* control = child->FControl;
    if (!control->Visible() || control->Align() != alNone) continue;
    if (!IsPanel(control)) x += gap;
    // Centred vertically: a 25-pixel button in a 33-pixel bar gets top (33 - 25) / 2 = 4.
    control->SetBounds(x, (FControl->Height() - control->Height()) / 2, control->Width(), control->Height());
    x += control->Width();
  }
}

// The tree lives for this one pass only, since its recorded order is valid only for the controls
// as they stand now.
void TKCLCustPanel::TAdjustInModalDialog::Adjust(TControl* AControl) {
  TAdjustInModalDialog tree(AControl, false);
  tree.ApplyDefaults();
  tree.Arrange();
}

// Measures the controls at their present widths; no defaults are applied and nothing is moved.
int TKCLCustPanel::TAdjustInModalDialog::GetOptimalWidth(TControl* AControl) {
  return TAdjustInModalDialog(AControl, false).OptimalWidth();
}

// TKCLCustPanel

const TClassInfo& TKCLCustPanel::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustPanel", &TCustomPanel::StaticClassInfo());
  return info;
}

// The published properties start at this class; TKCLCustPanel registers none, so its other
// descendants choose their own.
const TClassInfo& TKCLPanel::StaticClassInfo() {
  static const TClassInfo info(
      u"TKCLPanel", &TKCLCustPanel::StaticClassInfo(),
      {Published(u"ColorStyleDefName", &TKCLCustPanel::ColorStyleDefName, &TKCLCustPanel::SetColorStyleDefName),
       Published(u"PaintBorder", &TKCLCustPanel::PaintBorder, &TKCLCustPanel::SetPaintBorder),
       Published(u"BottomInModalDialog", &TKCLCustPanel::BottomInModalDialog, &TKCLCustPanel::SetBottomInModalDialog)});
  return info;
}

TKCLCustPanel::TKCLCustPanel(TComponent* AOwner) : TCustomPanel(AOwner) {
  SetBevelInner(bvNone);
  SetBevelOuter(bvNone);
  SetDoubleBuffered(false);
  SetParentBackground(false);
}

TKCLCustPanel::~TKCLCustPanel() = default;

void TKCLCustPanel::SetPanelColor(TKCLPanelColor AValue) {
  // This build's reader marks what it reads as loading.
  const TComponentState state = ComponentState();
  // While loading at run time, pcCustom combined with the standard button-face colour is turned
  // into pcTransparent. The test uses Color as it stands at that moment, so it depends on the
  // colour having been read already. pcCustomStrict is never converted.
  const bool reading = state.Contains(csReading) || state.Contains(csLoading);
  if (reading && !state.Contains(csDesigning) && AValue == pcCustom && Color() == clBtnFace)
    AValue = pcTransparent;
  if (fPanelColor == AValue) return;
  fPanelColor = AValue;
  PanelColorChanged();
  Invalidate();
}

void TKCLCustPanel::SetColorStyleDefName(const String& AValue) {
  if (fColorStyleDefName == AValue) return;
  fColorStyleDefName = AValue;
  UpdateStyleDefColor();
  Invalidate();
}

void TKCLCustPanel::UpdateStyleDefColor() {
  // An empty name leaves the last resolved colour in place.
  if (!fColorStyleDefName.empty()) fStyleDefColor = GetTOLLANColor(fColorStyleDefName);
}

// Resolves the colour name again after a style change; panels of another colour kind ignore the
// call.
void TKCLCustPanel::UpdateStyleDefinedColor() {
  if (fPanelColor != pcStyleDefined) return;
  UpdateStyleDefColor();
  Invalidate();
}

void TKCLCustPanel::SetPaintBorder(bool AValue) {
  if (fPaintBorder == AValue) return;
  fPaintBorder = AValue;
  // The border is an extended window style set in CreateParams, so an existing window has to be
  // recreated to show it. Without a handle the new value is simply picked up at creation.
  if (HandleAllocated()) RecreateWnd();
}

void TKCLCustPanel::CreateParams(TCreateParams& AParams) {
  TCustomPanel::CreateParams(AParams);
  if (fPaintBorder && Ctl3D() && BorderStyle() == bsSingle) AParams.ExStyle |= WS_EX_CLIENTEDGE;
}

// A panel that is not a dialog bar reports its current width.
int TKCLCustPanel::GetOptimalWidth() {
  return fBottomInModalDialog ? TAdjustInModalDialog::GetOptimalWidth(this) : Width();
}

void TKCLCustPanel::BottomInModalDialogAdjust() {
  if (!fBottomInModalDialog || fAdjusting) return;
  // Placing the bar's children resizes the bar, which asks for a layout again.
  fAdjusting = true;
  // The flag has to be cleared on the exception path too, or this panel would never be laid out
  // again.
  try {
    TAdjustInModalDialog::Adjust(this);
  } catch (...) {
    fAdjusting = false;
    throw;
  }
  fAdjusting = false;
}

void TKCLCustPanel::ChangeScale(int M, int D) {
  TCustomPanel::ChangeScale(M, D);
  // Equal M and D mean no change of scale, so the layout is left alone.
  if (M != D) BottomInModalDialogAdjust();
}

bool TKCLCustPanel::IsCaptionStored() const {
  // The kx:: prefix selects the free function; an unqualified call would find this method instead.
  return DfmStoreProperty(this, nullptr, Caption()) && kx::IsCaptionStored(this);
}

void TKCLCustPanel::ActionChange(TObject* ASender, bool ACheckDefaults) {
  TCustomPanel::ActionChange(ASender, ACheckDefaults);
  KxActionChange(this, ASender, ACheckDefaults);
}

void TKCLCustPanel::DrawParentBackground(TCanvas& ACanvas, const TRect& ARect) {
  TWinControl* parent = Parent();
  HDC dc = ACanvas.Handle();
  // With no parent or no device context there is nothing to borrow, so a plain fill stands in.
  if (parent == nullptr || dc == nullptr) {
    ACanvas.Brush().SetStyle(bsSolid);
    ACanvas.Brush().SetColor(ParentColorOf());
    ACanvas.FillRect(ARect);
    return;
  }
  // The parent paints its client area (its background, its own drawing and its graphic
  // controls) shifted so that this panel's place in it lands on ARect.
  const TRect edges = NonClientEdges();
  const int saved = dc->SaveDC();
  const TPoint origin = dc->Origin();
  // ARect is in this panel's coordinates, so the clip is set before the origin moves. For a panel
  // at 20, 10 without edges the origin shifts by -20, -10, which brings the parent's point 20, 10
  // to the panel's 0, 0.
  dc->IntersectClipRect(ARect);
  dc->SetOrigin(Point(origin.X - Left() - edges.Left, origin.Y - Top() - edges.Top));
  try {
    parent->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc));
    parent->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc));
  } catch (...) {
    dc->RestoreDC(saved);
    throw;
  }
  dc->RestoreDC(saved);
}

// A parent that answers the background interface is asked for the colour it resolves; others give
// their Color. Without a parent the result is 0, which is black.
TColor TKCLCustPanel::ParentColorOf() {
  if (Parent() == nullptr) return 0;
  Ref<IKCLCustPanelBackgroundColor> background;
  if (Supports<IKCLCustPanelBackgroundColor>(Parent(), background)) return background->GetBackgroundColor();
  return Parent()->Color();
}

TColor TKCLCustPanel::GetBackgroundColor() {
  Assert(fPanelColor <= pcCustomStrict, kKCLPanelUnit, 620);
  if (StylesEnabled()) {
    switch (fPanelColor) {
      case pcCustom:
      case pcCustomStrict: return Color();
      case pcWizardWhite: return GetTOLLANColor(u"acl_PanelColorWizardWhite");
      case pcTabSheetGray: return GetTOLLANColor(u"acl_PanelTabSheetGrayColor");
      case pcStyleDefined: return fStyleDefColor;
      case pcTransparent: return ParentColorOf();
      // These two kinds leave the switch because their colour depends on the look: the system look
      // uses the tab-sheet or button-face colour, a custom style one of its named colours.
      case pcDefault:
      case pcFormTitleBackground: break;
    }
    if (SystemLook()) return CFxTheme::CheckTabSheetParent(this) ? CFxTheme::GetTabSheetColor() : clBtnFace;
    return GetTOLLANColor(fBottomInModalDialog || fPanelColor == pcFormTitleBackground ? u"acl_PanelBottomInModalDialog"
                                                                                      : u"acl_PanelColorDefault");
  }
  switch (fPanelColor) {
    case pcWizardWhite: return 0xFFFFFF;
    case pcTabSheetGray: return clAppWorkSpace;
    case pcStyleDefined: return fStyleDefColor;
    case pcTransparent: return ParentColorOf();
    // With styles off, pcDefault and pcFormTitleBackground also end here and use the panel's own
    // Color.
    default: return Color();
  }
}

// False means the panel has no wish for its labels' colour, and AColor is left untouched.
bool TKCLCustPanel::GetLabelFontColor(TColor& AColor) {
  if (fPanelColor != pcTabSheetGray) return false;
  AColor = !StylesEnabled() || SystemLook() ? clWindowText : StyleServices().GetSystemColor(clWindowText);
  return true;
}

void TKCLCustPanel::Loaded() {
  TCustomPanel::Loaded();
  // Only a panel still at pcDefault has its kind derived from the loaded Color, and not in the
  // designer, where the property would otherwise change under the user.
  if (fPanelColor != pcDefault || ComponentState().Contains(csDesigning)) return;
  if (Color() == clWhite || Color() == clWindow)
    SetPanelColor(pcWizardWhite);
  else if (Color() == clAppWorkSpace)
    SetPanelColor(pcTabSheetGray);
  if (StylesEnabled() && SystemLook() && CFxTheme::CheckTabSheetParent(this)) SetColor(CFxTheme::GetTabSheetColor());
}

void TKCLCustPanel::Paint() {
  TCanvas& canvas = Canvas();
  TRect r = ClientRect();
  // The 3-D frames: outer bevel, border, inner bevel, each narrowing R.
  const auto frames = [&](TColor AShadow, TColor AHighlight, TColor ABorder) {
    const auto bevel = [&](TBevelCut ACut) {
      if (ACut == bvNone) return;
      const TColor topLeft = ACut == bvLowered ? AShadow : AHighlight;
      const TColor bottomRight = ACut == bvLowered ? AHighlight : AShadow;
      for (int i = 0; i < BevelWidth(); ++i) {
        canvas.Pen().SetColor(topLeft);
        canvas.MoveTo(r.Left, r.Bottom - 1);
        canvas.LineTo(r.Left, r.Top);
        canvas.LineTo(r.Right - 1, r.Top);
        canvas.Pen().SetColor(bottomRight);
        canvas.LineTo(r.Right - 1, r.Bottom - 1);
        canvas.LineTo(r.Left, r.Bottom - 1);
        r = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
      }
    };
    bevel(BevelOuter());
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(ABorder);
    for (int i = 0; i < BorderWidth(); ++i) {
      canvas.FrameRect(r);
      r = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    }
    bevel(BevelInner());
  };
  if (StylesEnabled()) {
    // The background first, under the whole client area; the style's border over it.
    const TRect whole = r;
    if (fPanelColor == pcTransparent) {
      DrawParentBackground(canvas, whole);
    } else {
      canvas.Brush().SetStyle(bsSolid);
      canvas.Brush().SetColor(GetBackgroundColor());
      canvas.FillRect(whole);
    }
    const TThemedElementDetails details = StyleServices().GetElementDetails(tpPanelBevel);
    TColor shadow = clNone, highlight = clNone;
    // A style need not define these edge colours; the system colours of the style fill in.
    if (!StyleServices().GetElementColor(details, ecEdgeShadowColor, shadow))
      shadow = ColorToRGB(StyleServices().GetSystemColor(clBtnShadow));
    if (!StyleServices().GetElementColor(details, ecEdgeHighLightColor, highlight))
      highlight = ColorToRGB(StyleServices().GetSystemColor(clBtnHighlight));
    frames(shadow, highlight, fPanelColor == pcTransparent ? ParentColorOf() : GetBackgroundColor());
  } else {
    frames(clBtnShadow, clBtnHighlight, Color());
    // R has already been narrowed by the frames, so this fill leaves them intact. A transparent
    // panel is not filled at all.
    if (fPanelColor != pcTransparent) {
      canvas.Brush().SetColor(GetBackgroundColor());
      canvas.FillRect(r);
    }
  }
  if (ShowCaption && !Caption().empty()) {
    canvas.Brush().SetStyle(bsClear);
    canvas.Font().Assign(&Font());
    // pcCustom keeps the font's own colour under a custom style. pcCustomStrict does not, although
    // its background is its own Color as well.
    if (StylesEnabled() && !SystemLook() && fPanelColor != pcCustom)
      canvas.Font().SetColor(StyleServices().GetSystemColor(clWindowText));
    // Measuring a fixed letter keeps the text line at the same height whatever the caption
    // contains. In a 33-pixel area a 13-pixel line runs from 10 to 23.
    const int height = canvas.TextHeight(u"W");
    TRect text = r;
    text.Top = (r.Top + r.Bottom - height) / 2;
    text.Bottom = text.Top + height;
    unsigned flags = DT_EXPANDTABS | DT_VCENTER | DT_SINGLELINE;
    // Left and right change places when the control is aligned right to left; centred text is
    // unaffected.
    switch (Alignment()) {
      case taLeftJustify: flags |= UseRightToLeftAlignment() ? DT_RIGHT : DT_LEFT; break;
      case taRightJustify: flags |= UseRightToLeftAlignment() ? DT_LEFT : DT_RIGHT; break;
      case taCenter: flags |= DT_CENTER; break;
    }
    if (UseRightToLeftReading()) flags |= DT_RTLREADING;
    canvas.TextRect(text, Caption(), TextFormatOf(flags));
  }
  if (ComponentState().Contains(csDesigning) && fDesignFrame) {
    canvas.Pen().SetStyle(psDot);
    canvas.Pen().SetColor(static_cast<TColor>(0xC8C8C8));
    canvas.Brush().SetStyle(bsClear);
    canvas.Rectangle(ClientRect());
    canvas.Pen().SetStyle(psSolid);
  }
}

void TKCLCustPanel::WndProc(TMessage& AMessage) {
  // The event handler runs after the message has been processed, so it sees the finished Result.
  TCustomPanel::WndProc(AMessage);
  if (OnWndProc) OnWndProc(AMessage);
}

void TKCLCustPanel::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_KX_STYLECOLORSCHANGED:
      // The inherited handling comes first; the style-defined colour is looked up again after it.
      TCustomPanel::Dispatch(AMessage);
      UpdateStyleDefinedColor();
      return;
    case WM_KX_FORMACTIVE:
      fFormActive = AMessage.WParam == 1;
      if (fPanelColor == pcFormTitleBackground && StylesEnabled() && !SystemLook()) Invalidate();
      TCustomPanel::Dispatch(AMessage);
      return;
    case WM_ERASEBKGND:
      if (AMessage.WParam != 0) {
        // The empty deleter is needed because the context belongs to the sender; the canvas must
        // not free it.
        TCanvas canvas(std::shared_ptr<TDeviceContext>(reinterpret_cast<HDC>(AMessage.WParam), [](TDeviceContext*) {}));
        canvas.Brush().SetColor(CFxTheme::CheckTabSheetParent(this) ? CFxTheme::GetTabSheetColor() : GetBackgroundColor());
        canvas.FillRect(ClientRect());
      }
      // Reports the background as erased even when no context came with the message, and the
      // inherited handler is not called.
      AMessage.Result = 1;
      return;
    case WM_NCPAINT:
      TCustomPanel::Dispatch(AMessage);
      Executor().ResetOverlaps();
      return;
    case WM_PRINTCLIENT:
      if (AMessage.Result != 1 && ((AMessage.LParam & PRF_CHECKVISIBLE) == 0 || Visible())) {
        // The message's context is dropped: the panel paints through its own window.
        AMessage.WParam = 0;
        Perform(WM_PAINT);
        return;
      }
      TCustomPanel::Dispatch(AMessage);
      return;
    case CM_FONTCHANGED:
    case WM_SIZE: {
      // A new font (the form's, scaled after its controls at a density change) makes the
      // buttons' captions wider or narrower: the bar is laid out again for it.
      TCustomPanel::Dispatch(AMessage);
      const TComponentState state = ComponentState();
      // While the panel is being read, written, designed or destroyed its children may be
      // incomplete or must keep their stored bounds, so no layout runs.
      if (!state.Contains(csLoading) && !state.Contains(csReading) && !state.Contains(csWriting) &&
          !state.Contains(csDestroying) && !state.Contains(csDesigning) && !state.Contains(csDesignInstance))
        BottomInModalDialogAdjust();
      return;
    }
    default: TCustomPanel::Dispatch(AMessage);
  }
}

IKCLOverlappedControl& TKCLCustPanel::Executor() {
  // Created on the first request and reused afterwards; the panel passes itself as the source of
  // origin, strip and colour.
  if (!fOverlappedExecutor)
    fOverlappedExecutor = MakeRef<TKCLOverlappedExecutor>(Ref<IKCLOverlappedControlInfo>(this));
  return *fOverlappedExecutor;
}

bool TKCLCustPanel::Overlap(HWND AHWND, TRect& ARect, TKCLOverlappingDirection ADirection, TColor AColor) {
  return Executor().Overlap(AHWND, ARect, ADirection, AColor);
}

void TKCLCustPanel::RemoveOverlap(HWND AHWND, TKCLOverlappingDirection ADirection) {
  Executor().RemoveOverlap(AHWND, ADirection);
}

void TKCLCustPanel::ResetOverlaps() { Executor().ResetOverlaps(); }

TPoint TKCLCustPanel::GetScreenOrigin() { return OverlapScreenOrigin(this); }

// The strip is worked out from the panel's current size, so a result kept across a resize would be
// out of date.
TRect TKCLCustPanel::GetOverlapStrip(const TRect& ARect, TKCLOverlappingDirection ADirection) {
  return OverlapStripBeside(ARect, ADirection, Width(), Height());
}

TRect TKCLCustPanel::GetClientRectInWindow() { return ClientRectInWindowOf(this, GetScreenOrigin()); }

String TKCLCustPanel::TabbedParentPath() { return kx::TabbedParentPath(this); }
bool TKCLCustPanel::IsOnVisiblePage() { return kx::IsOnVisiblePage(this); }

}  // namespace kx
