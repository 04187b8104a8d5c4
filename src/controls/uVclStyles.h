// The custom-style engine as the framework carries it: TKVclCustomStyle is the drawing library's
// custom style (a style file's colours, element colours and named objects) with the text
// operations of its style source that the maker's style calls, and TKxFriendlyCustomStyle lets
// the framework reach what the engine keeps to itself.
//
// The engine draws elements and element texts through two virtual steps, DrawStyleElement and
// DrawStyleText, so that a style built on it reaches the engine's own drawing by name. Chosen
// here, as the engine is ours: menu-item texts put a shortcut after a tab flush right; caption
// texts sit in the caption rectangle 4 pixels in (2 for small captions), vertically centred,
// cut with an ellipsis, in the style's caption font colours.
#pragma once

#include "platform/gfx/Canvas.h"
#include "platform/gfx/CustomStyles.h"
#include "platform/gfx/Themes.h"

namespace kx {

enum TKxCaptionKind : std::uint8_t { ckNormalCaption, ckSmallCaption };

class TKVclCustomStyle : public TCustomStyle {
 public:
  String ClassName() const override { return u"TKVclCustomStyle"; }

  // The style source's text operations; all draw in the canvas's font and font colour.
  // A menu item's text in ARect: its caption left, a shortcut after a tab right, centred
  // vertically on one line, the accelerator underlined.
  void DrawMenuItemText(TCanvas& ACanvas, StringView AText, const TRect& ARect, bool ARightToLeft);
  // Where a caption's text goes in the caption rectangle ACaptionRect.
  TRect GetCaptionTextRect(TKxCaptionKind AKind, const TRect& ACaptionRect) const;
  // The caption text in ARect, in the caption font colour of the kind and activity.
  void DrawCaptionText(TCanvas& ACanvas, StringView AText, const TRect& ARect, TKxCaptionKind AKind, bool AActive,
                       bool ARightToLeft);

 protected:
  bool DoDrawElement(HDC ADC, const TThemedElementDetails& ADetails, const TRect& ARect, const TRect* AClipRect,
                     int ADPI) override;
  bool DoDrawText(HDC ADC, const TThemedElementDetails& ADetails, StringView AText, TRect& ARect, TTextFormat AFormat,
                  const TStyleTextOptions& AOptions, int ADPI) override;
  // The engine's drawing of an element and of an element's text.
  virtual bool DrawStyleElement(HDC ADC, const TThemedElementDetails& ADetails, const TRect& ARect,
                                const TRect* AClipRect, int ADPI);
  virtual bool DrawStyleText(HDC ADC, const TThemedElementDetails& ADetails, StringView AText, TRect& ARect,
                             TTextFormat AFormat, const TStyleTextOptions& AOptions, int ADPI);
};

class TKxFriendlyCustomStyle : public TKVclCustomStyle {
 public:
  String ClassName() const override { return u"TKxFriendlyCustomStyle"; }
  // The engine's set-up and release of its drawing interface.
  static void CallInitStyleAPI() { InitStyleAPI(); }
  static void CallFinalizeStyleAPI() { FinalizeStyleAPI(); }
  // The object tree loaded from the style file (empty until a file is loaded).
  TStyleSource* StyleSource() { return Source(); }
  const TStyleSource* StyleSource() const { return Source(); }
};

}  // namespace kx
