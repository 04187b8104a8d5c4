/*
 * Gives the group box its name and caption rules and draws it under a visual style. The style hook
 * measures the caption first, derives the frame from that measurement, and paints background,
 * frame and text in that order. Registration with the style engine is counted, so calls to the
 * initialise and finalise functions must be paired.
 */
#include "controls/uKCLGroupBox.h"

#include <algorithm>

#include "controls/iKCLFunc.h"
#include "controls/iKCLStyles.h"
#include "controls/uHelperTComponent.h"
#include "controls/uHelperTControl.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/TextLayout.h"
#include "platform/gfx/Themes.h"

namespace kx {

const TClassInfo& TKCLCustGroupBox::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustGroupBox", &TCustomGroupBox::StaticClassInfo());
  return info;
}

const TClassInfo& TKCLGroupBox::StaticClassInfo() {
  static const TClassInfo info(u"TKCLGroupBox", &TKCLCustGroupBox::StaticClassInfo());
  return info;
}

// The caption is read after the inherited rename, so the test sees whatever that rename left in
// it.
void TKCLCustGroupBox::SetName(const String& ANewName) {
  TCustomGroupBox::SetName(ANewName);
  if (DfmImprintNameToProperty(this, nullptr, Caption())) SetCaption(ANewName);
}

bool TKCLCustGroupBox::IsCaptionStored() const {
  // The kx:: prefix is required: a plain IsCaptionStored would find this member, which takes no
  // argument, instead of the free function.
  return DfmStoreProperty(this, nullptr, Caption()) && kx::IsCaptionStored(this);
}

namespace {

TStyleHook* MakeKCLGroupBoxHook(TWinControl* AControl) { return new TKCLGroupBoxStyleHook(AControl); }
const TStyleHookClassInfo gKCLGroupBoxStyleHook{u"TKCLGroupBoxStyleHook", &MakeKCLGroupBoxHook};
int gKCLGroupBoxInitCount = 0;

}  // namespace

const TStyleHookClassInfo* TKCLGroupBoxStyleHook::Class() { return &gKCLGroupBoxStyleHook; }

// Selects the control's font before measuring, because the size depends on it. A 40 pixel wide
// caption in a 200 pixel wide control spans 10 to 50, or 150 to 190 when read right to left.
TRect TKCLGroupBoxStyleHook::GetCaptionRect(TCanvas& ACanvas) {
  ACanvas.Font().Assign(&Control()->Font());
  const String caption = Control()->Caption();
  const int width = caption.empty() ? 0 : ACanvas.TextWidth(caption);
  // An empty caption borrows the height of sample letters, so the frame's top still follows the
  // font.
  const int height = ACanvas.TextHeight(caption.empty() ? StringView(u"Wy") : StringView(caption));
  const int controlWidth = Control()->Width();
  if (Control()->BiDiMode() == bdRightToLeft) return Rect(controlWidth - width - 10, 0, controlWidth - 10, height);
  return Rect(10, 0, width + 10, height);
}

TRect TKCLGroupBoxStyleHook::GetFrameRect(TCanvas& ACanvas) {
  const TRect caption = GetCaptionRect(ACanvas);
  return Rect(0, caption.Height() / 2 + 1, Control()->Width(), Control()->Height());
}

void TKCLGroupBoxStyleHook::PaintBackground(TCanvas& ACanvas) { TGroupBoxStyleHook::PaintBackground(ACanvas); }

void TKCLGroupBoxStyleHook::Paint(TCanvas& ACanvas) {
  if (!StyleServices().Available()) return;
  PaintBackground(ACanvas);
  const TRect caption = GetCaptionRect(ACanvas);
  TRect frame = GetFrameRect(ACanvas);
  const bool enabled = Control()->Enabled();
  const TThemedElementDetails details = StyleServices().GetElementDetails(enabled ? tbGroupBoxNormal : tbGroupBoxDisabled);
  const String text = Control()->Caption();
  HDC context = ACanvas.Handle();
  const int saved = context->SaveDC();
  // A caption of blanks only counts as none and leaves the line unbroken. A caption from 10 to 50
  // cuts out 5 to 55; the limits keep the cut inside the control.
  if (!Trim(text).empty()) {
    // The frame line stops beside the caption.
    context->ExcludeClipRect(
        Rect(std::max(caption.Left - 5, 0), caption.Top, std::min(caption.Right + 5, frame.Right - 5), caption.Bottom));
  } else {
    frame.Top += caption.Height() / 2;
  }
  StyleServices().DrawElement(context, details, frame);
  // The clip must be undone before the text is drawn, since the excluded area is where the caption
  // goes.
  context->RestoreDC(saved);

  ACanvas.Font().Assign(&Control()->Font());
  ACanvas.Font().SetColor(GetTOLLANColor(enabled ? u"acl_StyleFontColor" : u"acl_GlyphFaceEnabled"));
  ACanvas.Brush().SetStyle(bsClear);
  CFxCanvas::TextRectCondens(ACanvas, caption, text, TTextFormat{tfCenter, tfSingleLine, tfHidePrefix});
  TRect underline = caption;
  // The first pass drew the text without its accelerator underline; this one adds only the
  // underline.
  ACanvas.TextRect(underline, text, TTextFormat{tfCenter, tfSingleLine, tfPrefixOnly});
}

void InitializeKCLGroupBox() {
  if (gKCLGroupBoxInitCount++ == 0) TStyleEngine::RegisterStyleHook(u"TKCLGroupBox", TKCLGroupBoxStyleHook::Class());
}

void FinalizeKCLGroupBox() {
  // A surplus call stops at zero without decrementing, so the count never turns negative.
  if (gKCLGroupBoxInitCount == 0 || --gKCLGroupBoxInitCount != 0) return;
  TStyleEngine::UnRegisterStyleHook(u"TKCLGroupBox", TKCLGroupBoxStyleHook::Class());
}

}  // namespace kx
