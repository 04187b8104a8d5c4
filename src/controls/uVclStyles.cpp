/*
 * Draws menu-item and caption text for a custom style and routes element drawing through two
 * overridable steps. The base class's virtual entry points, DoDrawElement and DoDrawText, forward
 * to DrawStyleElement and DrawStyleText, which by default return to the base class's own drawing.
 * The text operations work directly on the caller's canvas and leave its brush clear; caption
 * drawing also leaves its font colour changed.
 */
#include "controls/uVclStyles.h"

#include "platform/gfx/TextLayout.h"

namespace kx {

void TKVclCustomStyle::DrawMenuItemText(TCanvas& ACanvas, StringView AText, const TRect& ARect, bool ARightToLeft) {
  const std::size_t tab = AText.find(u'\t');
  // Without a tab, find gives npos and substr takes the whole text; "Open\tCtrl+O" gives "Open".
  const StringView caption = AText.substr(0, tab);
  TTextFormat format{tfSingleLine, tfVerticalCenter};
  if (ARightToLeft) {
    format.Include(tfRight);
    format.Include(tfRtlReading);
  }
  TRect r = ARect;
  ACanvas.Brush().SetStyle(bsClear);
  ACanvas.TextRect(r, caption, format);
  if (tab == StringView::npos) return;
  // The shortcut takes the side opposite the caption, so the two swap under right-to-left;
  // tfNoPrefix keeps an "&" in it literal.
  TTextFormat shortcut{tfSingleLine, tfVerticalCenter, ARightToLeft ? tfLeft : tfRight, tfNoPrefix};
  r = ARect;
  ACanvas.TextRect(r, AText.substr(tab + 1), shortcut);
}

// Only the sides move: a normal caption from 10 to 110 gives 14 to 106. DrawCaptionText does not
// apply this inset itself.
TRect TKVclCustomStyle::GetCaptionTextRect(TKxCaptionKind AKind, const TRect& ACaptionRect) const {
  const int margin = AKind == ckSmallCaption ? 2 : 4;
  TRect r = ACaptionRect;
  r.Left += margin;
  r.Right -= margin;
  return r;
}

void TKVclCustomStyle::DrawCaptionText(TCanvas& ACanvas, StringView AText, const TRect& ARect, TKxCaptionKind AKind,
                                       bool AActive, bool ARightToLeft) {
  const TStyleFont font = AKind == ckSmallCaption ? (AActive ? sfSmCaptionTextNormal : sfSmCaptionTextInactive)
                                                  : (AActive ? sfCaptionTextNormal : sfCaptionTextInactive);
  ACanvas.Font().SetColor(GetStyleFontColor(font));
  ACanvas.Brush().SetStyle(bsClear);
  TTextFormat format{tfSingleLine, tfVerticalCenter, tfEndEllipsis, tfNoPrefix};
  if (ARightToLeft) {
    format.Include(tfRight);
    format.Include(tfRtlReading);
  }
  TRect r = ARect;
  ACanvas.TextRect(r, AText, format);
}

bool TKVclCustomStyle::DoDrawElement(HDC ADC, const TThemedElementDetails& ADetails, const TRect& ARect,
                                     const TRect* AClipRect, int ADPI) {
  return DrawStyleElement(ADC, ADetails, ARect, AClipRect, ADPI);
}

bool TKVclCustomStyle::DoDrawText(HDC ADC, const TThemedElementDetails& ADetails, StringView AText, TRect& ARect,
                                  TTextFormat AFormat, const TStyleTextOptions& AOptions, int ADPI) {
  return DrawStyleText(ADC, ADetails, AText, ARect, AFormat, AOptions, ADPI);
}

bool TKVclCustomStyle::DrawStyleElement(HDC ADC, const TThemedElementDetails& ADetails, const TRect& ARect,
                                        const TRect* AClipRect, int ADPI) {
  // The qualified call bypasses virtual dispatch; an unqualified DoDrawElement would come back
  // here and recurse without end. DrawStyleText relies on the same.
  return TCustomStyle::DoDrawElement(ADC, ADetails, ARect, AClipRect, ADPI);
}

bool TKVclCustomStyle::DrawStyleText(HDC ADC, const TThemedElementDetails& ADetails, StringView AText, TRect& ARect,
                                     TTextFormat AFormat, const TStyleTextOptions& AOptions, int ADPI) {
  return TCustomStyle::DoDrawText(ADC, ADetails, AText, ARect, AFormat, AOptions, ADPI);
}

}  // namespace kx
