/*
 * Draws a tool bar in the active style and tracks the state that the drawing needs. WndProc turns
 * mouse moves and drop-down notices into a hot index and an open-arrow index, reset to -1 when
 * there is none, and invalidates. Paint then fills the background and calls PaintButton for each
 * button, which combines those indices with the bar's own button states. The tool bar classes add
 * only caption handling. InitializeKCLToolBar ties the hook to the class name, and
 * FinalizeKCLToolBar removes that tie.
 */
#include "controls/uKCLToolBar.h"

#include <algorithm>
#include <memory>

#include "controls/uHelperTComponent.h"
#include "controls/uHelperTControl.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/TextLayout.h"

namespace kx {

namespace {
TStyleHook* MakeToolBarHook(TWinControl* AControl) { return new TKCLToolBarStyleHook(AControl); }
const TStyleHookClassInfo gKCLToolBarStyleHook{u"TKCLToolBarStyleHook", &MakeToolBarHook};

TThemedElementDetails Details(TThemedToolBar AState) { return StyleServices().GetElementDetails(AState); }
}  // namespace

const TStyleHookClassInfo* TKCLToolBarStyleHook::Class() { return &gKCLToolBarStyleHook; }

TKCLToolBarStyleHook::TKCLToolBarStyleHook(TWinControl* AControl)
    : TMouseTrackControlStyleHook(AControl), FRuntimeThemesEnabled(TStyleManager::SystemStyle().Enabled()) {
  // The hook takes over client and frame painting, so Paint and PaintNC must draw everything the
  // user sees of the bar.
  fOverridePaint = true;
  fOverridePaintNC = true;
  fDoubleBuffered = true;
}

TKCLToolBarStyleHook::~TKCLToolBarStyleHook() = default;

// The tests run in order of precedence: disabled, pressed, checked, hot, normal. While a split
// button's arrow is open, the press belongs to the arrow part, so an unchecked face shows as hot
// and not as pressed.
TThemedToolBar TKCLToolBarStyleHook::ButtonElementState(std::uint8_t AStyle, bool ADisabled, bool APressed,
                                                        bool AChecked, bool AHot, bool AArrowDown) {
  if ((AStyle & BTNS_WHOLEDROPDOWN) != 0) {
    if (ADisabled) return ttbDropDownButtonDisabled;
    if (APressed) return ttbDropDownButtonPressed;
    if (AChecked) return APressed || AHot ? ttbDropDownButtonCheckedHot : ttbDropDownButtonChecked;
    if (AHot) return ttbDropDownButtonHot;
    return ttbDropDownButtonNormal;
  }
  const bool arrowDown = (AStyle & BTNS_DROPDOWN) != 0 && AArrowDown;
  if (ADisabled) return ttbButtonDisabled;
  if (APressed && !arrowDown) return ttbButtonPressed;
  if (AChecked) return APressed || AHot ? ttbButtonCheckedHot : ttbButtonChecked;
  if (AHot || arrowDown) return ttbButtonHot;
  return ttbButtonNormal;
}

// Two nested rings, sunken outside and raised one pixel further in, give an etched frame. A bar
// without edge borders gets none.
void TKCLToolBarStyleHook::PaintNC(TCanvas& ACanvas) {
  auto* bar = dynamic_cast<TToolBar*>(fControl);
  if (bar == nullptr || bar->EdgeBorders().Empty()) return;
  TRect outer = Rect(0, 0, fControl->Width(), fControl->Height());
  DrawEdge(ACanvas.Handle(), outer, BDR_SUNKENOUTER, BF_RECT);
  TRect inner = Rect(1, 1, fControl->Width() - 1, fControl->Height() - 1);
  DrawEdge(ACanvas.Handle(), inner, BDR_RAISEDINNER, BF_RECT);
}

void TKCLToolBarStyleHook::MouseLeave() {
  FHotButtonIndex = -1;
  TMouseTrackControlStyleHook::MouseLeave();
}

void TKCLToolBarStyleHook::WndProc(TMessage& AMessage) {
  auto* bar = dynamic_cast<TToolBar*>(fControl);
  switch (AMessage.Msg) {
    case WM_SIZE:
      // The frame follows the outer size, so a resize has to repaint it whole.
      if (bar != nullptr && !bar->EdgeBorders().Empty()) fControl->Invalidate();
      break;
    // A nonzero result tells Windows that the background is done, which avoids a fill that would
    // flicker before Paint.
    case WM_ERASEBKGND:
      // The painting covers the whole client area.
      AMessage.Result = 1;
      SetHandled(true);
      return;
    case WM_MOUSEMOVE: {
      TMouseTrackControlStyleHook::WndProc(AMessage);
      if (bar == nullptr) return;
      const TPoint at = Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam));
      int hot = -1;
      // The scan stops at the first enabled button under the mouse; a disabled one never becomes
      // hot. Repainting only when the index changes keeps plain mouse moves cheap.
      for (int i = 0; i < bar->ButtonCount() && hot < 0; ++i)
        if (bar->ItemRect(i).Contains(at) && (bar->ButtonInfo(i).State & TBSTATE_ENABLED) != 0) hot = i;
      if (hot >= 0) {
        if (hot != FHotButtonIndex) {
          FHotButtonIndex = hot;
          Invalidate();
        }
      } else if (FHotButtonIndex >= 0) {
        FHotButtonIndex = -1;
        Invalidate();
      }
      return;
    }
    case TB_SETHOTITEM:
      // The control must take the new hot item first, because PaintButton reads it back through
      // HotItem.
      CallDefaultProc(AMessage);
      Invalidate();
      return;
    case CN_NOTIFY: {
      const auto* notice = reinterpret_cast<const TNMToolBar*>(AMessage.LParam);
      if (notice == nullptr || notice->code != TBN_DROPDOWN) break;
      // The mark is set before the default processing, so that paintings during it show the arrow
      // as pressed. It is cleared on both ways out; left set after an exception, the arrow would
      // stay drawn as pressed.
      FArrowDownButtonIndex = notice->iItem;
      Invalidate();
      FHotButtonIndex = -1;
      try {
        CallDefaultProc(AMessage);
      } catch (...) {
        FArrowDownButtonIndex = -1;
        Invalidate();
        throw;
      }
      FArrowDownButtonIndex = -1;
      Invalidate();
      return;
    }
    default:
      break;
  }
  TMouseTrackControlStyleHook::WndProc(AMessage);
}

void TKCLToolBarStyleHook::Paint(TCanvas& ACanvas) {
  TCustomStyleServices& style = StyleServices();
  if (!style.Available()) return;
  auto* bar = dynamic_cast<TToolBar*>(fControl);
  const TRect client = fControl->ClientRect();
  if (bar != nullptr && bar->DrawingStyle() == dsGradient) {
    GradientFillCanvas(ACanvas, style.GetStyleColor(scToolBarGradientBase), style.GetStyleColor(scToolBarGradientEnd),
                       client, gdVertical);
  } else {
    const TThemedElementDetails background{teToolBar, 0, 0};
    // A background with transparent parts would let old pixels through, so the parent's colour,
    // translated by the style, goes under it.
    if (style.HasTransparentParts(background)) {
      TWinControl* parent = fControl->Parent();
      ACanvas.Brush().SetColor(style.GetSystemColor(parent != nullptr ? parent->Color() : clBtnFace));
      ACanvas.FillRect(client);
    }
    style.DrawElement(ACanvas.Handle(), background, client);
  }
  if (bar == nullptr) return;
  // Built once, at the first painting that finds the bar's image list with a handle. The private
  // list works on that same handle, and ShareImages keeps it from freeing images that belong to
  // the bar's list.
  if (!FImages && bar->Images() != nullptr && bar->Images()->HandleAllocated()) {
    FImages = std::make_unique<TCustomImageList>(nullptr);
    FImages->SetShareImages(true);
    FImages->SetHandle(bar->Images()->Handle());
  }
  for (int i = 0; i < bar->ButtonCount(); ++i) PaintButton(ACanvas, *bar, i);
}

void TKCLToolBarStyleHook::PaintButton(TCanvas& ACanvas, TToolBar& ABar, int AIndex) {
  TCustomStyleServices& style = StyleServices();
  // Either source makes a button hot: the index tracked here, which counts only while the mouse is
  // inside, or the bar's own hot item.
  const bool hot = (AIndex == FHotButtonIndex && MouseInControl()) || AIndex == ABar.HotItem();
  TTBButtonInfo info = ABar.ButtonInfo(AIndex);
  if (!FRuntimeThemesEnabled) info.Text = ABar.ButtonText(AIndex).substr(0, 255);
  const TRect rect = ABar.ItemRect(AIndex);
  if ((info.State & TBSTATE_HIDDEN) != 0) return;

  const bool disabled = (info.State & TBSTATE_ENABLED) == 0;
  const bool pressed = (info.State & TBSTATE_PRESSED) != 0;
  const bool checked = (info.State & TBSTATE_CHECKED) != 0;
  const bool arrowDown = AIndex == FArrowDownButtonIndex;
  const bool separator = (info.Style & BTNS_SEP) != 0;
  const TThemedElementDetails details =
      Details(ButtonElementState(info.Style, disabled, pressed, checked, hot, arrowDown));
  // On a gradient bar an idle button draws no face, so the gradient stays visible behind it.
  const bool face = ABar.DrawingStyle() != dsGradient || pressed || checked || hot || arrowDown;

  TRect content = rect;
  HDC dc = ACanvas.Handle();
  // The order of these tests matters where styles combine: a check button that also has the
  // drop-down style is drawn as one face, without a separate arrow part.
  if ((info.Style & BTNS_WHOLEDROPDOWN) != 0) {
    style.DrawElement(dc, details, rect);
  } else if ((info.Style & BTNS_CHECK) != 0) {
    if (face) style.DrawElement(dc, details, rect);
  } else if ((info.Style & BTNS_DROPDOWN) != 0) {
    const int width = ABar.DropDownWidth() > 0 ? ABar.DropDownWidth() : kDefaultDropDownWidth;
    // Only the face gives up the arrow's width. Image and caption are laid out in content and so
    // are centred on the face, not on the whole button.
    content.Right -= width;
    if (face) style.DrawElement(dc, details, content);
    TRect part = Rect(content.Right, rect.Top, rect.Right, rect.Bottom);
    TThemedToolBar partState = ttbSplitButtonDropDownNormal;
    if (arrowDown || pressed)
      partState = ttbSplitButtonDropDownPressed;
    else if (disabled)
      partState = ttbSplitButtonDropDownDisabled;
    else if (hot)
      partState = ttbSplitButtonDropDownHot;
    // An idle arrow on a gradient bar is drawn as a bare glyph, one pixel further left, to match
    // the missing face.
    if (ABar.DrawingStyle() == dsGradient &&
        (partState == ttbSplitButtonDropDownNormal || partState == ttbSplitButtonDropDownDisabled)) {
      part.Offset(-1, 0);
      style.DrawElement(dc, Details(ttbDropDownButtonGlyphNormal), part);
    } else {
      style.DrawElement(dc, Details(partState), part);
    }
  } else if (separator) {
    style.DrawElement(dc, Details(ttbSeparatorNormal), rect);
  } else if (face) {
    style.DrawElement(dc, details, rect);
  }

  const TSize image = ABar.ImageSize();
  const bool hasImage = !separator && info.Image >= 0 && FImages != nullptr;
  // Centred for now; the caption layout below may still move the image.
  TPoint imageAt = Point(content.Left + (content.Width() - image.cx) / 2, content.Top + (content.Height() - image.cy) / 2);
  const bool showText = !info.Text.empty() && !separator &&
                        (ABar.ShowCaptions() || (ABar.AllowTextButtons() && (info.Style & BTNS_SHOWTEXT) != 0));
  if (showText) {
    ACanvas.Font().Assign(&fControl->Font());
    const int textHeight = ACanvas.TextHeight(info.Text);
    TRect textRect = content;
    unsigned format = DT_WORDBREAK;
    if (ABar.List()) {
      // In list style the image sits 5 pixels in and the caption 3 pixels after it: an image 16
      // wide puts the text at 5 + 16 + 3 = 24.
      imageAt.X = content.Left + 5;
      textRect.Left = imageAt.X + image.cx + 3;
      textRect.Top = content.Top + (content.Height() - textHeight) / 2;
      format |= DT_LEFT;
    } else {
      // The caption goes below the middle by half the image, the image above it by half the text.
      textRect.Top = content.Top + (content.Height() - textHeight) / 2 + image.cy / 2;
      // With content 40 high, an image of 16 and text of 12, the caption starts at 14 + 8 = 22 and
      // the image at 12 - 6 = 6. The image thus ends at 22, just where the text begins.
      imageAt.Y -= textHeight / 2;
      format |= DT_CENTER;
    }
    style.DrawText(dc, details, info.Text, textRect, TextFormatOf(format));
  }
  if (!hasImage) return;
  TCustomImageList* list = FImages.get();
  bool enabled = !disabled;
  // Images from the disabled list already look disabled and are drawn as enabled; without a
  // matching entry the chosen list draws its image in the disabled state. The count checks matter
  // because the extra lists may be shorter than the main one.
  if (disabled && ABar.DisabledImages() != nullptr && info.Image < ABar.DisabledImages()->Count()) {
    list = ABar.DisabledImages();
    enabled = true;
  } else if (hot && ABar.HotImages() != nullptr && info.Image < ABar.HotImages()->Count()) {
    list = ABar.HotImages();
  }
  list->Draw(ACanvas, imageAt.X, imageAt.Y, info.Image, enabled);
}

// TKCLCustToolBar

const TClassInfo& TKCLCustToolBar::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustToolBar", &TToolBar::StaticClassInfo());
  return info;
}

void TKCLCustToolBar::SetName(const String& ANewName) {
  TToolBar::SetName(ANewName);
  // The name changes first; the helper then judges from the current caption whether the caption
  // should follow it.
  if (DfmImprintNameToProperty(this, nullptr, Caption())) SetCaption(ANewName);
}

bool TKCLCustToolBar::IsCaptionStored() const {
  // The kx:: prefix is needed: inside the class the plain name finds this member, which hides the
  // free function. Both tests must agree before the caption is stored.
  return DfmStoreProperty(this, nullptr, Caption()) && kx::IsCaptionStored(this);
}

const TClassInfo& TKCLToolBar::StaticClassInfo() {
  static const TClassInfo info(u"TKCLToolBar", &TKCLCustToolBar::StaticClassInfo());
  return info;
}

void InitializeKCLToolBar() {
  // The count check makes repeated calls harmless, since the hook is registered only once for the
  // class name.
  if (TStyleEngine::RegistrationCount(u"TKCLToolBar", TKCLToolBarStyleHook::Class()) == 0)
    TStyleEngine::RegisterStyleHook(u"TKCLToolBar", TKCLToolBarStyleHook::Class());
}

void FinalizeKCLToolBar() { TStyleEngine::UnRegisterStyleHook(u"TKCLToolBar", TKCLToolBarStyleHook::Class()); }

}  // namespace kx
