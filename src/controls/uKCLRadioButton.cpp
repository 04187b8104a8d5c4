/*
 * Paints a radio button in two parts, the glyph of its state and the caption, after
 * PaintBackground has filled the control. Paint draws the glyph in GlyphRect, measures the caption
 * and lets TextRect place it. Both ask IsGlyphRight for the side, so glyph and text stay on
 * opposite sides. Without an active custom style nothing is painted.
 */
#include "controls/uKCLRadioButton.h"

#include <algorithm>

#include "controls/iDPIScaling.h"
#include "controls/iKCLFunc.h"
#include "controls/iKCLStyles.h"
#include "controls/uKCLEdit.h"
#include "platform/gfx/TextLayout.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/Messages.h"

namespace kx {

namespace {
TStyleHook* MakeKCLRadioButtonHook(TWinControl* AControl) { return new TKCLCustRadioButtonStyleHook(AControl); }
const TStyleHookClassInfo gKCLRadioButtonStyleHook{u"TKCLCustRadioButtonStyleHook", &MakeKCLRadioButtonHook};
constexpr int kRadioGlyphWidth = 13;
constexpr int kRadioGlyphHeight = 14;
// The caption's distance from the glyph's column, as the check box has it.
constexpr int kRadioTextLeft = 14 + 3;
}  // namespace

const TStyleHookClassInfo* TKCLCustRadioButtonStyleHook::Class() { return &gKCLRadioButtonStyleHook; }

TKCLCustRadioButtonStyleHook::TKCLCustRadioButtonStyleHook(TWinControl* AControl) : TRadioButtonStyleHook(AControl) {
  fDoubleBuffered = false;
}

// Right-to-left mode and the BS_LEFTTEXT style each move the glyph to the right. TextRect still
// tells the two apart when it sets the caption's left edge.
bool TKCLCustRadioButtonStyleHook::IsGlyphRight() const {
  return fControl->BiDiMode() == bdRightToLeft || (ButtonTextStyle(fControl) & BS_LEFTTEXT) != 0;
}

// The glyph's and the text's places are for 96 pixels per inch: at the control's density here.
TRect TKCLCustRadioButtonStyleHook::GlyphRect(int AWidth, int AHeight) const {
  // On the right the rectangle is a 15 wide column over the full height; on the left it is the
  // glyph's own size, centred by hand. At 96 pixels per inch a height of 20 gives a top of 3 and a
  // bottom of 17.
  if (IsGlyphRight()) return Rect(AWidth - ScaleForForm(fControl, 15), 0, AWidth, AHeight);
  const int glyphHeight = ScaleForForm(fControl, kRadioGlyphHeight);
  const int top = (AHeight - glyphHeight) / 2;
  return Rect(0, top, ScaleForForm(fControl, kRadioGlyphWidth), top + glyphHeight);
}

TRect TKCLCustRadioButtonStyleHook::TextRect(int ATextWidth, int ATextHeight) const {
  const int width = fControl->Width();
  const int height = fControl->Height();
  const int textLeft = ScaleForForm(fControl, kRadioTextLeft);
  if (!IsGlyphRight()) {
    const int top = (height - ATextHeight) / 2 - 1;
    return Rect(textLeft, top, textLeft + ATextWidth, top + ATextHeight);
  }
  const int top = (height - ATextHeight) / 2;
  // A width of 100 and a text of 40 at 96 pixels per inch give 43 to 83 in right-to-left mode,
  // just short of the glyph's column at 85. With BS_LEFTTEXT alone the text starts 3 from the left
  // edge.
  const int left = fControl->BiDiMode() == bdRightToLeft ? width - textLeft - ATextWidth : ScaleForForm(fControl, 3);
  return Rect(left, top, left + ATextWidth, top + ATextHeight);
}

void TKCLCustRadioButtonStyleHook::Paint(TCanvas& ACanvas) {
  if (!KCLCustomStyleActive()) return;
  PaintBackground(ACanvas);
  const TThemedElementDetails details = CheckDetails();
  const int width = fControl->Width();
  const int height = fControl->Height();
  StyleServices().DrawElement(ACanvas.Handle(), details, GlyphRect(width, height));

  const unsigned bidi = fControl->UseRightToLeftReading() ? DT_RTLREADING : 0;
  ACanvas.Font().Assign(&fControl->Font());
  const String caption = fControl->Caption();
  TRect measured = Rect(0, 0, width - ScaleForForm(fControl, kRadioGlyphWidth + 10), height);
  // DT_CALCRECT draws nothing and puts the caption's size into the rectangle, which TextRect then
  // needs.
  ACanvas.TextRect(measured, caption, TextFormatOf(DT_CALCRECT | DT_EXPANDTABS | bidi));
  TRect text = TextRect(measured.Width(), measured.Height());

  ACanvas.Font().SetColor(GetTOLLANColor(fControl->Enabled() ? u"acl_StyleFontColor" : u"acl_GlyphFaceEnabled"));
  ACanvas.Brush().SetStyle(bsClear);
  const bool checked = fControl->Perform(BM_GETCHECK, 0, 0) == 1;
  // The text is drawn without its accelerator underline, then DT_PREFIXONLY adds just the
  // underline. Each pass gets a copy, so the rectangle for the focus frame stays as measured.
  if (fControl->Focused() || checked || MouseInControl()) {
    TRect condensed = text;
    CFxCanvas::TextRectCondens(ACanvas, condensed, caption, TextFormatOf(DT_LEFT | DT_HIDEPREFIX | bidi));
    TRect underline = text;
    ACanvas.TextRect(underline, caption, TextFormatOf(DT_LEFT | DT_PREFIXONLY | bidi));
  } else {
    DrawControlText(ACanvas, details, caption, text, DT_VCENTER | DT_EXPANDTABS | bidi);
  }

  if (fControl->Focused()) {
    text.Inflate(2, 1);
    // The frame is grown by one pixel up and down, so a tall caption would push it outside the
    // control without these limits.
    text.Top = std::max(text.Top, 0);
    text.Bottom = std::min(text.Bottom, height);
    ACanvas.Brush().SetStyle(bsSolid);
    ACanvas.Brush().SetColor(StyleServices().GetSystemColor(clBtnFace));
    ACanvas.DrawFocusRect(text);
  }
}

}  // namespace kx
